/*
 * Plays skeleton animations by sampling keyed timelines into bone and slot poses, with an
 * animation state that keeps one current entry per track, each possibly mixing from a chain of
 * older entries. spAnimationState_update advances track and mix times and drops finished mixes.
 * spAnimationState_apply then poses the skeleton track by track, the deepest old entry first.
 * Start, interrupt, end, complete, dispose and key events go to the state's listener. Entries are
 * heap-allocated by the state and deleted through DisposeChain.
 */
#include <algorithm>
#include <cmath>
#include "sprite/skeleton/runtime.h"

namespace {

// The last key at or before time; -1 before the first key.
int KeyAt(const std::vector<float>& times, float time)
{
    // upper_bound finds the first key later than time, so the one before it is the last key at or
    // before it. With times {0, 1, 2}: time 1.5 gives 1, time 2 gives 2, and time -0.5 gives -1.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(it - times.begin()) - 1;
}

// The timeline's `width` values at time, interpolated between keys.
void Sample(const spTimeline& t, float time, int width, float* out)
{
    const int k = KeyAt(t.times, time);
    if (k < 0) {
        // Before the first key, the first key's values are held.
        for (int i = 0; i < width; ++i) out[i] = t.values[static_cast<size_t>(i)];
        return;
    }
    const size_t n = t.times.size();
    // Values are stored flat, width floats per key, so key k starts at k * width.
    const float* a = &t.values[static_cast<size_t>(k) * static_cast<size_t>(width)];
    // Past the last key, or on a stepped key, the key's values are held without blending.
    if (static_cast<size_t>(k) + 1 >= n || t.curves[static_cast<size_t>(k)] == SP_CURVE_STEPPED) {
        for (int i = 0; i < width; ++i) out[i] = a[i];
        return;
    }
    const float* b = a + width;
    const float t0 = t.times[static_cast<size_t>(k)], t1 = t.times[static_cast<size_t>(k) + 1];
    // Two keys at the same time would divide by zero, so the earlier key wins. With t0 = 1, t1 = 3
    // and time 2, f is 0.5.
    const float f = t1 > t0 ? (time - t0) / (t1 - t0) : 0;
    for (int i = 0; i < width; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}

void FireEvents(const spTimeline& t, float lastTime, float time, std::vector<const spEvent*>* events)
{
    if (events == nullptr) return;
    // Fires keys in the half-open range (lastTime, time]. A lastTime of -1 therefore includes a
    // key at 0, and a key exactly at lastTime is not fired twice.
    for (size_t i = 0; i < t.times.size(); ++i)
        if (t.times[i] > lastTime && t.times[i] <= time) events->push_back(&t.events[i]);
}

spTrackEntry* NewEntry(spAnimationState* state, int track, spAnimation* animation, int loop, spTrackEntry* last)
{
    auto* e = new spTrackEntry;
    e->animation = animation;
    e->trackIndex = track;
    e->loop = loop;
    // The mix duration is looked up between the entry being replaced and the new animation. A
    // track with no entry gets no mix.
    e->mixDuration = last != nullptr ? spAnimationStateData_getMix(state->data, last->animation, animation) : 0;
    return e;
}

void Notify(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event = nullptr)
{
    if (state->listener != nullptr) state->listener(state, type, entry, event);
}

void DisposeChain(spAnimationState* state, spTrackEntry* entry)
{
    while (entry != nullptr) {
        // The next entry is read before this one is deleted.
        spTrackEntry* from = entry->mixingFrom;
        Notify(state, SP_ANIMATION_DISPOSE, entry);
        delete entry;
        entry = from;
    }
}

float AnimationTime(const spTrackEntry* e)
{
    const float d = e->animation->duration;
    // A looping entry with a positive duration wraps, and any other entry is clamped to the end.
    // With duration 2 and trackTime 5, looping gives 1 and not looping gives 2.
    if (e->loop != 0 && d > 0) return std::fmod(e->trackTime, d);
    return std::min(e->trackTime, d);
}

// Applies an entry with its events between its last application and now.
void ApplyEntry(spAnimationState* state, spTrackEntry* e, spSkeleton* skeleton, float alpha, bool fromSetup)
{
    std::vector<const spEvent*> events;
    const float d = e->animation->duration;
    const float time = AnimationTime(e);
    bool completed = false;
    if (e->trackLast < 0) {
        // On the first application, lastTime -1 lets keys at time 0 fire.
        spAnimation_apply(e->animation, skeleton, -1, time, e->loop, &events, alpha, fromSetup);
    } else if (e->trackTime >= e->trackLast) {
        // Forwards: fire the keys passed, across each loop boundary crossed.
        const float lastRaw = e->trackLast;
        // Splits the pass at the loop end. With d = 2, trackLast 1.5 and trackTime 2.5, keys in
        // (1.5, 2] fire, then keys in (-1, 0.5]. The second pass sets the final pose.
        if (e->loop != 0 && d > 0 && std::floor(e->trackTime / d) > std::floor(lastRaw / d)) {
            spAnimation_apply(e->animation, skeleton, std::fmod(lastRaw, d), d, 1, &events, alpha, fromSetup);
            spAnimation_apply(e->animation, skeleton, -1, time, 1, &events, alpha, fromSetup);
        } else {
            const float last = e->loop != 0 && d > 0 ? std::fmod(lastRaw, d) : std::min(lastRaw, d);
            spAnimation_apply(e->animation, skeleton, last, time, e->loop, &events, alpha, fromSetup);
        }
        // A looping entry completes each time it crosses a loop boundary. A non-looping entry
        // completes only on the step that first reaches its duration.
        completed = d > 0 && (e->loop != 0 ? std::floor(e->trackTime / d) > std::floor(lastRaw / d)
                                           : lastRaw < d && e->trackTime >= d);
    } else {
        // Played backwards: pose only; events fire forwards.
        spAnimation_apply(e->animation, skeleton, time, time, e->loop, nullptr, alpha, fromSetup);
    }
    // The entry is marked as applied before the listener runs. Queued events are announced only
    // after the pose is set.
    e->trackLast = e->trackTime;
    for (const spEvent* ev : events) Notify(state, SP_ANIMATION_EVENT, e, const_cast<spEvent*>(ev));
    if (completed) Notify(state, SP_ANIMATION_COMPLETE, e);
}

// The deepest entry mixed from first, each at full weight; returns the weight of `to` over them.
float ApplyMixingFrom(spAnimationState* state, spTrackEntry* to, spSkeleton* skeleton, bool fromSetup)
{
    spTrackEntry* from = to->mixingFrom;
    // The recursion poses the older entries first. Its returned weight is discarded, and this
    // entry's own mix progress is recomputed as inner.
    if (from->mixingFrom != nullptr) ApplyMixingFrom(state, from, skeleton, fromSetup);
    else ApplyEntry(state, from, skeleton, 1, fromSetup);
    if (from->mixingFrom != nullptr) {
        // Each intermediate entry blends over what lies below it by its own mix progress. A
        // zero-length mix counts as complete.
        const float inner = from->mixDuration > 0 ? std::min(1.0f, from->mixTime / from->mixDuration) : 1;
        ApplyEntry(state, from, skeleton, inner, false);
    }
    // This is the weight of to over the chain. With mixTime 0.1 and mixDuration 0.4 it is 0.25.
    return to->mixDuration > 0 ? std::min(1.0f, to->mixTime / to->mixDuration) : 1;
}

}  // namespace

void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       std::vector<const spEvent*>* events, float alpha, bool fromSetup)
{
    (void)loop;
    for (const spTimeline& t : animation->timelines) {
        if (t.type == SP_TIMELINE_EVENT) {
            // Event timelines are handled before the empty and not-yet-reached check, so they fire
            // on any range.
            FireEvents(t, lastTime, time, events);
            continue;
        }
        // Timelines with no keys, or not yet at their first key, leave the skeleton as it is.
        if (t.times.empty() || time < t.times.front()) continue;
        if (t.type == SP_TIMELINE_ATTACHMENT || t.type == SP_TIMELINE_COLOR) {
            spSlot* slot = skeleton->slots[static_cast<size_t>(t.index)].get();
            if (t.type == SP_TIMELINE_ATTACHMENT) {
                // Attachments switch, they do not blend: the stronger side of a mix shows.
                if (alpha < 0.5f) continue;
                // time is at or after the first key here, so KeyAt is never -1. An empty name
                // clears the attachment.
                const std::string& name = t.names[static_cast<size_t>(KeyAt(t.times, time))];
                slot->attachment = name.empty() ? nullptr
                                                : spSkeleton_getAttachmentForSlotIndex(skeleton, t.index, name.c_str());
            } else {
                float c[4];
                Sample(t, time, 4, c);
                // Track 0 blends from the setup pose, while other tracks blend over the current
                // pose.
                const spColor base = fromSetup ? slot->data->color : slot->color;
                slot->color = spColor{base.r + (c[0] - base.r) * alpha, base.g + (c[1] - base.g) * alpha,
                                      base.b + (c[2] - base.b) * alpha, base.a + (c[3] - base.a) * alpha};
            }
            continue;
        }
        spBone* bone = skeleton->bones[static_cast<size_t>(t.index)].get();
        const spBoneData* d = bone->data;
        float v[2];
        if (t.type == SP_TIMELINE_ROTATE) {
            Sample(t, time, 1, v);
            const float base = fromSetup ? d->rotation : bone->rotation;
            // Rotation keys are offsets from the setup rotation.
            float target = d->rotation + v[0];
            // Blend the short way round.
            float diff = target - base;
            // Wraps diff into [-180, 180). From base 170 to target -170, diff is -340 and becomes
            // 20, so the bone turns 20 degrees through 180.
            diff -= 360.0f * std::floor((diff + 180.0f) / 360.0f);
            bone->rotation = base + diff * alpha;
        } else if (t.type == SP_TIMELINE_TRANSLATE) {
            Sample(t, time, 2, v);
            const float bx = fromSetup ? d->x : bone->x, by = fromSetup ? d->y : bone->y;
            // Translate keys are offsets added to the setup position.
            bone->x = bx + (d->x + v[0] - bx) * alpha;
            bone->y = by + (d->y + v[1] - by) * alpha;
        } else {
            Sample(t, time, 2, v);
            const float bx = fromSetup ? d->scaleX : bone->scaleX, by = fromSetup ? d->scaleY : bone->scaleY;
            // Scale keys multiply the setup scale.
            bone->scaleX = bx + (d->scaleX * v[0] - bx) * alpha;
            bone->scaleY = by + (d->scaleY * v[1] - by) * alpha;
        }
    }
}

spAnimation* spAnimation_empty()
{
    // A single shared animation with no timelines and zero duration. Because it is one object,
    // mixes set for it by pointer apply to every empty animation.
    static spAnimation empty{"<empty>", 0, {}};
    return &empty;
}

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data)
{
    if (data == nullptr) return nullptr;
    auto* d = new spAnimationStateData;
    d->skeletonData = data;
    return d;
}

void spAnimationStateData_dispose(spAnimationStateData* data) { delete data; }

void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to, float duration)
{
    // Keyed by the ordered pair of animation pointers. Setting a pair again overwrites its
    // duration.
    data->mixes[{from, to}] = duration;
}

int spAnimationStateData_setMixByName(spAnimationStateData* data, const char* from, const char* to, float duration)
{
    const spAnimation* a = spSkeletonData_findAnimation(data->skeletonData, from);
    const spAnimation* b = spSkeletonData_findAnimation(data->skeletonData, to);
    // Nothing is stored unless both animations are found.
    if (a == nullptr || b == nullptr) return 0;
    spAnimationStateData_setMix(data, a, b, duration);
    return 1;
}

float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to)
{
    const auto it = data->mixes.find({from, to});
    // Pairs without their own entry use defaultMix.
    return it != data->mixes.end() ? it->second : data->defaultMix;
}

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    if (data == nullptr) return nullptr;
    auto* s = new spAnimationState;
    s->data = data;
    return s;
}

void spAnimationState_dispose(spAnimationState* state)
{
    if (state == nullptr) return;
    // Clearing the tracks first sends end and dispose for every live entry before the state is
    // deleted.
    spAnimationState_clearTracks(state);
    delete state;
}

void spAnimationState_update(spAnimationState* state, float delta)
{
    // The state's scale applies to all tracks, and each entry's own scale applies on top.
    delta *= state->timeScale;
    for (spTrackEntry* e : state->tracks) {
        if (e == nullptr) continue;
        e->trackTime += delta * e->timeScale;
        for (spTrackEntry* to = e; to->mixingFrom != nullptr; to = to->mixingFrom) {
            spTrackEntry* from = to->mixingFrom;
            from->trackTime += delta * from->timeScale;
            // mixTime uses the state-scaled delta, not the entry's own scale.
            to->mixTime += delta;
            // A finished mix (or one of no length, once shown) drops what it mixed from.
            if (to->mixTime >= to->mixDuration && from->trackLast >= 0 && to->trackLast >= 0) {
                to->mixingFrom = nullptr;
                Notify(state, SP_ANIMATION_END, from);
                DisposeChain(state, from);
                // Everything below this point has been freed, so the walk stops.
                break;
            }
        }
    }
}

int spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton)
{
    int applied = 0;
    for (size_t i = 0; i < state->tracks.size(); ++i) {
        spTrackEntry* e = state->tracks[i];
        if (e == nullptr) continue;
        // Track 0 poses from the setup pose. Higher tracks layer over what lower tracks left.
        const bool fromSetup = i == 0;
        float alpha = 1;
        if (e->mixingFrom != nullptr) {
            alpha = ApplyMixingFrom(state, e, skeleton, fromSetup);
            // The new entry is blended at its mix weight over the pose the older chain left.
            ApplyEntry(state, e, skeleton, alpha, false);
        } else {
            ApplyEntry(state, e, skeleton, alpha, fromSetup);
        }
        // The return value is 1 when at least one track held an entry, and 0 otherwise.
        applied = 1;
    }
    return applied;
}

spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int track, spAnimation* animation, int loop)
{
    // A null animation, or a track outside 0..1000, is refused with null.
    if (animation == nullptr || track < 0 || track > 1000) return nullptr;
    if (static_cast<size_t>(track) >= state->tracks.size()) {
        // New slots between the old end and track are filled with null.
        state->tracks.resize(static_cast<size_t>(track) + 1, nullptr);
        state->tracksCount = static_cast<int>(state->tracks.size());
    }
    spTrackEntry* current = state->tracks[static_cast<size_t>(track)];
    spTrackEntry* e = NewEntry(state, track, animation, loop, current);
    if (current != nullptr) {
        if (current->trackLast < 0) {
            // Never shown: replaced outright, its own mix handed on.
            e->mixingFrom = current->mixingFrom;
            current->mixingFrom = nullptr;
            Notify(state, SP_ANIMATION_INTERRUPT, current);
            Notify(state, SP_ANIMATION_END, current);
            DisposeChain(state, current);
        } else {
            // The shown entry stays alive as the source of the new mix until update drops it.
            e->mixingFrom = current;
            Notify(state, SP_ANIMATION_INTERRUPT, current);
        }
    }
    // The new entry is installed before the start event, so a listener that reads the track sees
    // it.
    state->tracks[static_cast<size_t>(track)] = e;
    Notify(state, SP_ANIMATION_START, e);
    return e;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* state, int track, const char* name, int loop)
{
    // A null result from the name lookup makes this return null.
    return spAnimationState_setAnimation(state, track, spSkeletonData_findAnimation(state->data->skeletonData, name),
                                         loop);
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* state, int track, float mixDuration)
{
    spTrackEntry* e = spAnimationState_setAnimation(state, track, spAnimation_empty(), 0);
    // The given duration replaces the mix that was looked up.
    if (e != nullptr) e->mixDuration = mixDuration;
    return e;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int track)
{
    // Negative or out-of-range tracks give null.
    if (track < 0 || static_cast<size_t>(track) >= state->tracks.size()) return nullptr;
    return state->tracks[static_cast<size_t>(track)];
}

void spAnimationState_clearTrack(spAnimationState* state, int track)
{
    spTrackEntry* e = spAnimationState_getCurrent(state, track);
    if (e == nullptr) return;
    // The slot is emptied before the listener runs. The track vector keeps its size.
    state->tracks[static_cast<size_t>(track)] = nullptr;
    Notify(state, SP_ANIMATION_END, e);
    DisposeChain(state, e);
}

void spAnimationState_clearTracks(spAnimationState* state)
{
    // Every slot is visited, and empty ones return at once.
    for (size_t i = 0; i < state->tracks.size(); ++i) spAnimationState_clearTrack(state, static_cast<int>(i));
}
