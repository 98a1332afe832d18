/*
 * Keeps one posed Spine skeleton per instance, built from shared skeleton data, and maps game
 * frame numbers onto Spine animation time. SetupSkeletonData must run first to create the
 * skeleton, animation state and bounds; most other methods return early without them.
 * SetAnimationTransform is the pose step: it advances or rewinds the animation state, applies it,
 * and stores position, scale and angle. It then refreshes the world transform and the rotated
 * bounds that the collision and box queries read. Links to game instances go through optional
 * function pointers in g_SkeletonInstanceHooks, and animation events reach scripts as ds maps
 * through EventCallback.
 */
#include "sprite/skeleton/skeleton_instance.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include "datafile/header.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "platform/console.h"
#include "platform/mutex.h"
#include "platform/timing.h"
#include "script/event_data.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "value/vx_rvalue.h"

// Any hook may be null, and each use checks before calling.
SkeletonInstanceHooks g_SkeletonInstanceHooks;

namespace {

float GameFps() { return static_cast<float>(g_GameTimer.GetFPS()); }

// Wraps v into [0, w) for a positive width. A width that is zero, negative or NaN, or a value
// already in range, returns v unchanged. Wrap(-5, 30): fmod(-5, 30) is -5, plus 30 gives 25.
float Wrap(float v, float w)
{
    if (!(w > 0) || (v >= 0 && v < w)) return v;
    return std::fmod(std::fmod(v, w) + w, w);
}

// Room speed from the hook, or 30 when the hook is missing or reports zero or less.
float RoomOr30()
{
    const float speed = g_SkeletonInstanceHooks.roomSpeed != nullptr ? g_SkeletonInstanceHooks.roomSpeed() : 0;
    return speed > 0 ? speed : 30.0f;
}

void WarnNoAnimation(const char* name)
{
    dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
}

}  // namespace

// Frames per second used to turn seconds into frames. It is the sprite's own playback speed unless
// the sprite plays per game frame; otherwise, and for a null sprite, it is the game's fps.
float Skeleton_PoseRate(const CSprite* sprite)
{
    if (sprite != nullptr && sprite->m_playbackspeedtype != SPRITE_SPEED_PER_GAME_FRAME) return sprite->m_playbackspeed;
    return GameFps();
}

// Spine listener. rendererObject holds the owning instance, set in SetupSkeletonData, and events
// without an entry are reported on track 0.
void _spAnimationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event)
{
    auto* self = static_cast<CSkeletonInstance*>(state->rendererObject);
    if (self != nullptr) self->EventCallback(entry != nullptr ? entry->trackIndex : 0, type, event);
}

// Builds an instance from the sprite's skeleton data; with no sprite or no data every Spine member
// stays unset.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite)
{
    if (sprite != nullptr && sprite->m_pSkeletonData != nullptr) SetupSkeletonData(sprite->m_pSkeletonData);
}

// Clones another instance. Each non-empty track is replayed by name, then the skin, cloned
// attachments, slot attachments and mix table are copied. The pose is then rebuilt at source's
// last frame and angle, using the source root bone's scale.
CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance* source)
{
    if (source == nullptr || source->m_pSkeletonData == nullptr) return;
    SetupSkeletonData(source->m_pSkeletonData);
    if (m_pSpineSkeleton == nullptr || source->m_pSpineSkeleton == nullptr) return;
    const spAnimationState* from = source->m_pAnimationState;
    for (int t = 0; from != nullptr && t < from->tracksCount; ++t) {
        const spTrackEntry* e = spAnimationState_getCurrent(from, t);
        if (e != nullptr && e->animation != spAnimation_empty())
            SelectAnimationExt(e->animation->name.c_str(), t, true, nullptr);
    }
    // A skin object held by source takes priority over the name of the skin its skeleton wears.
    if (source->m_pSkin != nullptr) SelectSkin(source->m_pSkin);
    else if (source->m_pSpineSkeleton->skin != nullptr) SelectSkin(source->m_pSpineSkeleton->skin->name.c_str());
    for (size_t i = 0; i < source->m_pAttachments.size(); ++i)
        CloneAttachment(source->m_pAttachments[i], source->m_pAttachmentAtlases[i]);
    for (const auto& slot : source->m_pSpineSkeleton->slots)
        if (slot->attachment != nullptr)
            SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str(), false);
    if (source->m_pAnimationStateData != nullptr && m_pAnimationStateData != nullptr)
        m_pAnimationStateData->mixes = source->m_pAnimationStateData->mixes;
    m_drawCollision = source->m_drawCollision;
    const spSkeleton* s = source->m_pSpineSkeleton;
    m_pSpineSkeleton->x = -s->x;  // differs, so the pose below recomputes
    const spBone* root = s->bones.empty() ? nullptr : s->bones[0].get();
    SetAnimationTransform(source->m_lastFrame, s->x, s->y, root != nullptr ? root->scaleX : 1,
                          root != nullptr ? root->scaleY : 1, source->m_lastAngle, nullptr, nullptr);
    // Direction is cleared so the next frame change is not treated as a wrap past the loop end.
    m_lastDirection = 0;
    m_forceUpdate = false;
}

// The skin object and attachments are released before the Spine objects, and the animation state
// is disposed before the state data it was created from.
CSkeletonInstance::~CSkeletonInstance()
{
    ReleaseSkinObject();
    DisposeAttachments();
    spAnimationState_dispose(m_pAnimationState);
    spAnimationStateData_dispose(m_pAnimationStateData);
    spSkeletonBounds_dispose(m_pBounds);
    spSkeleton_dispose(m_pSpineSkeleton);
}

// Each creation depends on the one before it. A failure stops here, leaving the later members
// unset and the bounds uncreated.
void CSkeletonInstance::SetupSkeletonData(spSkeletonData* data)
{
    m_pSkeletonData = data;
    m_pSpineSkeleton = spSkeleton_create(data);
    if (m_pSpineSkeleton == nullptr) return;
    m_pAnimationStateData = spAnimationStateData_create(data);
    if (m_pAnimationStateData == nullptr) return;
    m_pAnimationState = spAnimationState_create(m_pAnimationStateData);
    if (m_pAnimationState == nullptr) return;
    m_pAnimationState->rendererObject = this;
    m_pAnimationState->listener = _spAnimationCallback;
    // Track 0 starts on the skeleton data's first animation, when there is one.
    if (!data->animations.empty()) SelectAnimationExt(nullptr, 0, true, nullptr);
    SelectSkin(static_cast<const char*>(nullptr));
    m_pBounds = spSkeletonBounds_create();
}

// A null name picks the data's default skin. The held skin object is released even when the name
// is not found. A missing skin, or the one already worn, leaves the slots as they are.
void CSkeletonInstance::SelectSkin(const char* name)
{
    if (m_pSpineSkeleton == nullptr) return;
    ReleaseSkinObject();
    spSkin* skin = name != nullptr ? spSkeletonData_findSkin(m_pSkeletonData, name) : m_pSkeletonData->defaultSkin;
    if (skin == nullptr || skin == m_pSpineSkeleton->skin) return;
    spSkeleton_setSkin(m_pSpineSkeleton, skin);
    // Setting a skin resets the slots to the setup pose so the attachments match the new skin.
    spSkeleton_setSlotsToSetupPose(m_pSpineSkeleton);
    m_forceUpdate = true;
}

bool CSkeletonInstance::SelectAnimation(const char* name, bool loop, CInstance* instance)
{
    return SelectAnimationExt(name, 0, loop, instance);
}

// Sets an animation on a track; a null name means the first animation and is accepted only on
// track 0. The result is true only on track 0 when the new entry blends from the old one. Other
// tracks, failures and instant changes return false.
bool CSkeletonInstance::SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance)
{
    if (m_pSkeletonData == nullptr || m_pAnimationState == nullptr) return false;
    spAnimation* animation = nullptr;
    if (name == nullptr) {
        if (track != 0 || m_pSkeletonData->animations.empty()) return false;
        animation = m_pSkeletonData->animations.front().get();
    } else {
        animation = spSkeletonData_findAnimation(m_pSkeletonData, name);
    }
    if (animation == nullptr) return false;
    const spTrackEntry* current = spAnimationState_getCurrent(m_pAnimationState, track);
    if (current != nullptr && spAnimationStateData_getMix(m_pAnimationStateData, current->animation, animation) == 0) {
        // Replace without blending: through the empty animation.
        spAnimationState_setEmptyAnimation(m_pAnimationState, track, 0);
        // When the instance's image speed is 0, the state is also advanced by 0.001 seconds right
        // after the empty animation is set.
        if (instance != nullptr && g_SkeletonInstanceHooks.imageSpeed != nullptr &&
            g_SkeletonInstanceHooks.imageSpeed(instance) == 0)
            spAnimationState_update(m_pAnimationState, 0.001f);
    }
    spTrackEntry* e = spAnimationState_setAnimation(m_pAnimationState, track, animation, loop ? 1 : 0);
    if (track != 0 || e == nullptr) return false;
    // m_pAnimation follows track 0 only.
    m_pAnimation = animation;
    // An instant change restarts the frame at 0 and forces the next pose.
    if (e->mixDuration == 0) {
        m_lastFrame = 0;
        m_forceUpdate = true;
    }
    return e->mixDuration != 0;
}

void CSkeletonInstance::ClearAnimation(int track)
{
    // Out-of-range tracks are ignored.
    if (m_pAnimationState == nullptr || track < 0 || track >= m_pAnimationState->tracksCount) return;
    spAnimationState_clearTrack(m_pAnimationState, track);
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration)
{
    if (m_pAnimationStateData != nullptr) spAnimationStateData_setMixByName(m_pAnimationStateData, from, to, duration);
}

// Poses the skeleton for frame f and returns true when a new pose was applied. Frames become
// seconds at the pose rate of sprite, or of the instance's sprite when sprite is null. When frame,
// position, scale and angle all match the last pose and no update is forced, nothing is reapplied.
bool CSkeletonInstance::SetAnimationTransform(float f, float x, float y, float xs, float ys, float angle,
                                              CInstance* instance, CSprite* sprite)
{
    spSkeleton* sk = m_pSpineSkeleton;
    if (sk == nullptr || m_pAnimationState == nullptr) return false;
    const bool unchanged = !m_forceUpdate &&
                           std::fabs(static_cast<double>(m_lastFrame) - static_cast<double>(f)) <= g_QSLMathEpsilon &&
                           x == sk->x && y == sk->y && xs == sk->scaleX && ys == sk->scaleY && angle == m_lastAngle;
    bool posed = false;
    if (unchanged) {
        // Without an instance, an unchanged pose returns at once and skips even the world
        // transform refresh.
        if (instance == nullptr) return false;
        if (g_SkeletonInstanceHooks.raiseOther != nullptr) g_SkeletonInstanceHooks.raiseOther(instance, kSkeletonPoseEvent);
    } else {
        if (sprite == nullptr && instance != nullptr && g_SkeletonInstanceHooks.instanceSprite != nullptr)
            sprite = g_SkeletonInstanceHooks.instanceSprite(instance);
        const float r = Skeleton_PoseRate(sprite);
        const spTrackEntry* first = spAnimationState_getCurrent(m_pAnimationState, 0);
        // w is the length of track 0's animation in frames, or 0 when track 0 is empty.
        const float w = first != nullptr ? first->animation->duration * r : 0;
        float a = Wrap(f, w), b = Wrap(m_lastFrame, w);
        // A forced update on a zero-length animation steps the state by one second.
        if (m_forceUpdate && w == 0) {
            spAnimationState_update(m_pAnimationState, 1);
        } else if (std::fabs(static_cast<double>(m_lastFrame) - static_cast<double>(f)) > g_QSLMathEpsilon && a != b) {
            // d records the direction of a short step; a jump of half the loop or more counts as
            // 0. A step in the previous direction may cross the loop end. With w = 60, a forward
            // last direction, b = 58 and a = 2, a becomes 62, so the state steps 4 frames forward
            // instead of 56 back.
            const int d = std::fabs(a - b) < w / 2 ? (a > b ? 1 : -1) : 0;
            if (m_lastDirection > 0 && a < b) a += w;
            else if (m_lastDirection < 0 && b < a) b += w;
            // Frames become seconds by dividing by the rate: 4 frames at 60 fps is about 0.067
            // seconds.
            const float dt = (a - b) * (1 / r);
            if (dt >= 0) {
                spAnimationState_update(m_pAnimationState, dt);
            } else {
                // Backward steps rewrite times by hand. Each current entry's track time moves by
                // dt. Then each entry it mixes from, oldest first, moves by dt scaled by its time
                // scale and is kept at 0 or above, while mix times still grow by the step's size.
                for (spTrackEntry* e : m_pAnimationState->tracks) {
                    if (e == nullptr) continue;
                    assert(e->next == nullptr && "track->next == NULL");
                    assert(e->delay == 0.0f && "track->delay == 0.0f");
                    e->trackTime += dt;
                    std::vector<spTrackEntry*> chain;
                    for (spTrackEntry* m = e; m->mixingFrom != nullptr; m = m->mixingFrom) chain.push_back(m);
                    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                        spTrackEntry* from = (*it)->mixingFrom;
                        from->trackTime = std::max(0.0f, from->trackTime + from->timeScale * dt);
                        (*it)->mixTime += std::fabs(dt);
                    }
                    // A track rewound below 0 wraps from the end when looping: duration 2 and
                    // trackTime -0.5 give 1.5. A non-looping or zero-length track stops at 0.
                    if (e->trackTime < 0) {
                        const float dur = e->animation->duration;
                        e->trackTime = e->loop != 0 && dur > 0 ? dur - std::fmod(-e->trackTime, dur) : 0;
                    }
                }
                // A zero-time update lets the state process the rewritten times.
                spAnimationState_update(m_pAnimationState, 0);
            }
            // The last frame and direction are stored only when time actually moved.
            m_lastFrame = f;
            m_lastDirection = d;
        }
        // The angle is not put on the skeleton; it is kept in m_lastAngle for the bounds rotation,
        // and DrawSkeleton rotates vertices by it.
        spAnimationState_apply(m_pAnimationState, sk);
        sk->x = x;
        sk->y = y;
        sk->scaleX = xs;
        sk->scaleY = ys;
        m_lastAngle = angle;
        m_forceUpdate = false;
        posed = true;
        if (instance != nullptr && g_SkeletonInstanceHooks.raiseOther != nullptr)
            g_SkeletonInstanceHooks.raiseOther(instance, kSkeletonPoseEvent);
    }
    UpdateWorldTransformAndBounds();
    return posed;
}

// Converts seconds into a frame of track 0's animation at the game's fps, rounded to nearest. For
// a 2 second animation at 60 fps, t = 0.5 gives frame 30. With no animation, or a zero duration,
// frame 0 is used.
bool CSkeletonInstance::SetAnimationTransformTime(float t, float x, float y, float xs, float ys, float angle)
{
    float frame = 0;
    const spTrackEntry* first =
        m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, 0) : nullptr;
    if (m_pAnimation != nullptr && m_pAnimation->duration > 0) {
        const float frames = first != nullptr ? first->animation->duration * GameFps() : 0;
        frame = std::floor(t / m_pAnimation->duration * frames + 0.5f);
    }
    return SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
}

// When g_isOstrel is set, TrackRate uses the game's fps truncated and ScriptRate uses it as is;
// otherwise both use the room speed.
float CSkeletonInstance::TrackRate() const { return g_isOstrel ? std::trunc(GameFps()) : RoomOr30(); }
float CSkeletonInstance::ScriptRate() const { return g_isOstrel ? GameFps() : RoomOr30(); }

const char* CSkeletonInstance::GetAnimation(int track) const
{
    const spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    // Returns the empty string when the track has no entry.
    return e != nullptr && e->animation != nullptr ? e->animation->name.c_str() : "";
}

// Length of the track's current animation in frames at the pose rate, or 0 when the track is
// empty.
float CSkeletonInstance::FrameCount(const CSprite* sprite, int track) const
{
    const spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    return e != nullptr ? e->animation->duration * Skeleton_PoseRate(sprite) : 0;
}

float CSkeletonInstance::FrameDuration(const CSprite* sprite) const { return 1 / Skeleton_PoseRate(sprite); }

// Current frame of the track: its time in frames at TrackRate, wrapped into the animation length.
// Rates below 1 give 0.
float CSkeletonInstance::ImageIndex(int track) const
{
    const spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    const float rate = TrackRate();
    if (e == nullptr || rate < 1) return 0;
    return Wrap(e->trackTime * rate, e->animation->duration * rate);
}

// Sets the track time from a frame wrapped into the animation length and returns the new time in
// seconds. The forced update makes the next pose apply it.
float CSkeletonInstance::SetImageIndex(int track, float frame)
{
    spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    const float rate = TrackRate();
    if (e == nullptr || rate < 1) return 0;
    e->trackTime = Wrap(frame, e->animation->duration * rate) / rate;
    m_forceUpdate = true;
    return e->trackTime;
}

bool CSkeletonInstance::Looping(int track) const
{
    const spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    return e != nullptr && e->loop != 0;
}

bool CSkeletonInstance::Finished(int track) const
{
    const spTrackEntry* e = m_pAnimationState != nullptr ? spAnimationState_getCurrent(m_pAnimationState, track) : nullptr;
    // Looping tracks never count as finished.
    return e != nullptr && e->loop == 0 && e->trackTime >= e->animation->duration;
}

float CSkeletonInstance::GetDuration(const char* name) const
{
    const spAnimation* a = m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, name) : nullptr;
    if (a == nullptr) {
        WarnNoAnimation(name);
        return 0;
    }
    return a->duration;
}

// Frame count at the track rate, rounded to nearest: 1.25 seconds at 30 gives 37.5, which rounds
// to 38.
int CSkeletonInstance::GetFrames(const char* name) const
{
    const spAnimation* a = m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, name) : nullptr;
    if (a == nullptr) {
        WarnNoAnimation(name);
        return 0;
    }
    const float rate = g_isOstrel ? std::trunc(GameFps()) : RoomOr30();
    return static_cast<int>(rate * a->duration + 0.5f);
}

// Collects the frame of every event with the given name in the animation's first event timeline,
// at ScriptRate. frames is cleared first, so it is empty on any failure. A null event name matches
// nothing and fails with a warning.
bool CSkeletonInstance::GetAnimationEventFrames(const char* animation, const char* event,
                                                std::vector<float>* frames) const
{
    frames->clear();
    const spAnimation* a =
        m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, animation) : nullptr;
    if (a == nullptr) {
        WarnNoAnimation(animation);
        return false;
    }
    if (a->timelines.empty()) {
        dbg_csol->Output("WARNING: Animation \"%s\" has no timelines\n", animation);
        return false;
    }
    const spTimeline* events = nullptr;
    for (const spTimeline& t : a->timelines)
        if (t.type == SP_TIMELINE_EVENT) {
            events = &t;
            break;
        }
    if (events == nullptr) {
        dbg_csol->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return false;
    }
    const float rate = ScriptRate();
    for (const spEvent& e : events->events)
        if (event != nullptr && e.data->name == event) frames->push_back(e.time * rate);
    if (frames->empty()) {
        dbg_csol->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                         event != nullptr ? event : "", animation);
        return false;
    }
    return true;
}

// Forwards animation events to the instance being drawn as a ds map. Other event types, events
// without data, and events arriving while no instance is being drawn are dropped.
void CSkeletonInstance::EventCallback(int track, spEventType type, spEvent* event)
{
    CInstance* target = CSkeletonSprite::ms_drawInstance;
    if (type != SP_ANIMATION_EVENT || event == nullptr || event->data == nullptr || target == nullptr) return;
    const int map = dsMapCreate();
    dsMapAddString(map, "name", event->data->name.c_str());
    dsMapAddInt(map, "track", track);
    dsMapAddInt(map, "integer", event->intValue);
    dsMapAddDouble(map, "float", event->floatValue);
    // The event's own string is used when it has one, else the string from its event data.
    dsMapAddString(map, "string", event->hasString ? event->stringValue.c_str() : event->data->stringValue.c_str());
    // The map id is published in g_Generic_EventData only while the event is raised. The map is
    // then destroyed under the ds mutex and the id reset to -1.
    g_Generic_EventData = map;
    if (g_SkeletonInstanceHooks.raiseOther != nullptr) g_SkeletonInstanceHooks.raiseOther(target, kSkeletonAnimationEvent);
    {
        if (g_DsMutex != nullptr) g_DsMutex->Lock();
        DestroyDsMap(map);
        if (g_DsMutex != nullptr) g_DsMutex->Unlock();
    }
    g_Generic_EventData = -1;
}

void CSkeletonInstance::GetScreenOrigin(float* x, float* y) const
{
    *x = m_pSpineSkeleton != nullptr ? m_pSpineSkeleton->x : 0;
    *y = m_pSpineSkeleton != nullptr ? m_pSpineSkeleton->y : 0;
}

// ---- bounds and collision ----

void CSkeletonInstance::RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float cx, float cy)
{
    // Rotates every bounds vertex in place by angle degrees about (cx, cy) and rebuilds the box
    // from the rotated points, seeded from the first point. With no vertices the box is left as it
    // was.
    const float r = angle * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    bool first = true;
    for (int p = 0; p < bounds->count; ++p) {
        spPolygon& poly = bounds->polygons[static_cast<size_t>(p)];
        for (int i = 0; i + 1 < poly.count; i += 2) {
            float& x = poly.vertices[static_cast<size_t>(i)];
            float& y = poly.vertices[static_cast<size_t>(i) + 1];
            const float nx = (x - cx) * c - (y - cy) * s + cx, ny = (y - cy) * c + (x - cx) * s + cy;
            x = nx;
            y = ny;
            if (first) {
                bounds->minX = bounds->maxX = x;
                bounds->minY = bounds->maxY = y;
                first = false;
            }
            bounds->minX = std::min(bounds->minX, x);
            bounds->maxX = std::max(bounds->maxX, x);
            bounds->minY = std::min(bounds->minY, y);
            bounds->maxY = std::max(bounds->maxY, y);
        }
    }
}

void CSkeletonInstance::UpdateWorldTransformAndBounds()
{
    if (m_pSpineSkeleton == nullptr) return;
    spSkeleton_updateWorldTransform(m_pSpineSkeleton);
    if (m_pBounds == nullptr) return;
    spSkeletonBounds_update(m_pBounds, m_pSpineSkeleton, 1);
    // The negated last angle matches the rotation DrawSkeleton gives vertices, so the bounds line
    // up with what is drawn.
    RotateSkeletonBounds(m_pBounds, -m_lastAngle, m_pSpineSkeleton->x, m_pSpineSkeleton->y);
}

bool CSkeletonInstance::ComputeBoundingBox(float box[4], float frame, float x, float y, float xs, float ys, float angle)
{
    // This check uses the bounds count from the previous pose, before this call poses again.
    if (m_pBounds == nullptr || m_pBounds->count == 0) return false;
    CInstance* drawn = CSkeletonSprite::ms_drawInstance;
    CSprite* sprite = drawn != nullptr && g_SkeletonInstanceHooks.instanceSprite != nullptr
                          ? g_SkeletonInstanceHooks.instanceSprite(drawn)
                          : nullptr;
    // Uses the playback rate of the sprite of the instance being drawn, if any.
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, sprite);
    box[0] = m_pBounds->minX;
    box[1] = m_pBounds->minY;
    box[2] = m_pBounds->maxX;
    box[3] = m_pBounds->maxY;
    return true;
}

bool CSkeletonInstance::GetBoundingBox(float* left, float* top, float* right, float* bottom)
{
    // Refreshes the world transform and bounds without posing again.
    UpdateWorldTransformAndBounds();
    if (m_pBounds == nullptr || m_pBounds->count == 0) return false;
    *left = m_pBounds->minX;
    *top = m_pBounds->minY;
    *right = m_pBounds->maxX;
    *bottom = m_pBounds->maxY;
    return true;
}

int CSkeletonInstance::GetNumBoundingBoxAttachments()
{
    UpdateWorldTransformAndBounds();
    return m_pBounds != nullptr ? m_pBounds->count : 0;
}

// Each collision test poses at the given frame and transform first, then queries the rotated
// bounds.
bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xs, float ys, float angle, float px, float py)
{
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    return m_pBounds != nullptr && spSkeletonBounds_containsPoint(m_pBounds, px, py) != nullptr;
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xs, float ys, float angle, float x1, float y1,
                                      float x2, float y2)
{
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    return m_pBounds != nullptr && spSkeletonBounds_intersectsSegment(m_pBounds, x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                           float y1, float x2, float y2)
{
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    if (m_pBounds == nullptr) return false;
    // Tests the rectangle's diagonal and its four edges against the bounds polygons; the first hit
    // returns true.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments)
        if (spSkeletonBounds_intersectsSegment(m_pBounds, s[0], s[1], s[2], s[3]) != nullptr) return true;
    return false;
}

bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xs, float ys, float angle,
                                          CSkeletonInstance* other, float oframe, float ox, float oy, float oxs,
                                          float oys, float oangle)
{
    if (other == nullptr) return false;
    // Both instances are posed before their bounds are compared.
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    other->SetAnimationTransform(oframe, ox, oy, oxs, oys, oangle, nullptr, nullptr);
    if (m_pBounds == nullptr || other->m_pBounds == nullptr) return false;
    // Each edge of the other skeleton's polygons is tested as a segment, and the last edge wraps
    // to vertex 0. A 6-float triangle tests 0–2, 2–4 and 4–0.
    for (int p = 0; p < other->m_pBounds->count; ++p) {
        const spPolygon& poly = other->m_pBounds->polygons[static_cast<size_t>(p)];
        if (poly.count < 2) continue;
        const float* v = poly.vertices.data();
        for (int j = 0; j + 1 < poly.count; j += 2) {
            const int k = j + 2 < poly.count ? j + 2 : 0;
            if (spSkeletonBounds_intersectsSegment(m_pBounds, v[j], v[j + 1], v[k], v[k + 1]) != nullptr) return true;
        }
    }
    return false;
}
