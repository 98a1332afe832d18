// The per-frame update of sequence elements: the head advances and wraps, every track's node is
// evaluated when its head moved, transforms compose down the tree, and each track kind acts on
// the world (sprites, nested sequences, sounds, spawned instances).
#include <algorithm>
#include <cmath>

#include "audio/audio_engine.h"
#include "audio/emitter.h"
#include "audio/playback_props.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/gc.h"
#include "value/method_call.h"
#include "value/script_ref.h"

namespace {

// Tested against the evaluated present mask ORed with the element's dirty flags, these bits decide
// whether a driven instance gets its position, angle or scale pushed in HandleInstanceTrackUpdate.
constexpr uint32_t kChangedPosition = 0x4000;
constexpr uint32_t kChangedAngle = 0x100;
constexpr uint32_t kChangedScale = 0x8000;
constexpr float kDegreesToRadians = 0.017453292519943295f;

// Used to turn per-second speeds into per-frame steps and, in PoseInstanceFrame, per-frame sprite
// speeds into per-second ones.
float FrameRate()
{
    return static_cast<float>(g_GameTimer.GetFPS());
}

// Values already in [0, length) and non-positive lengths pass through; otherwise the double fmod
// folds negatives upward, e.g. v = -1, length 10: fmod gives -1, plus 10 is 9, fmod again 9; v =
// 25 gives 5.
float Fwrap(float v, float length)
{
    if (length <= 0.0f || (v >= 0.0f && v < length)) return v;
    return std::fmod(std::fmod(v, length) + length, length);
}

// In application order: minus the origin, the scale, the rotation, the position; written out,
// since every node evaluation builds one.
void TrackMatrix(vxMatrix& m, float x, float y, float sx, float sy, float c, float s, float ox, float oy)
{
    m.SetIdentity();
    m.m[0] = sx * c;
    m.m[1] = -sx * s;
    m.m[4] = sy * s;
    m.m[5] = sy * c;
    // Translation is the position minus the scaled, rotated origin, so the origin lands on (x, y);
    // e.g. unit scale, no rotation, origin (8, 4), position (100, 50) gives m[12] = 92, m[13] =
    // 46.
    m.m[12] = -ox * m.m[0] - oy * m.m[4] + x;
    m.m[13] = -ox * m.m[1] - oy * m.m[5] + y;
}

// a x b for the 2D affine matrices the tracks make (z and w untouched).
void AffineMultiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b)
{
    // Points are row vectors, so the result applies a first and then b; HandleUpdateTracks relies
    // on this to apply a track's local matrix before its parent's.
    const float* p = a.m;
    const float* q = b.m;
    // Built in a temporary so out may be the same object as a or b.
    vxMatrix r;
    r.SetIdentity();
    r.m[0] = p[0] * q[0] + p[1] * q[4];
    r.m[1] = p[0] * q[1] + p[1] * q[5];
    r.m[4] = p[4] * q[0] + p[5] * q[4];
    r.m[5] = p[4] * q[1] + p[5] * q[5];
    r.m[12] = p[12] * q[0] + p[13] * q[4] + q[12];
    r.m[13] = p[12] * q[1] + p[13] * q[5] + q[13];
    out = r;
}

// An origin counts as keyed when its override bit (1 for x, 2 for y) is set or the origin track is
// present; keyed origins are not shifted by sprite or nested-sequence origins.
bool OriginKeyedX(const TrackEval& e)
{
    return (e.overrides & 1) != 0 || (e.presentMask & Bit(eT_Origin)) != 0;
}
bool OriginKeyedY(const TrackEval& e)
{
    return (e.overrides & 2) != 0 || (e.presentMask & Bit(eT_Origin)) != 0;
}

TrackEvalNode* GetOrEmplaceTrackEvalNode(CSequenceBaseClass* owner, TrackEvalNode**& cursor)
{
    // Nodes are matched to tracks by position in the sibling list: the node under the cursor is
    // reused if present, else created with owner as parent when owner is itself a node.
    TrackEvalNode* node = *cursor;
    if (node == nullptr) {
        TrackEvalNode* parent =
            owner->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(owner) : nullptr;
        node = new TrackEvalNode(parent);
        DeterminePotentialRoot(owner, node);
        *cursor = node;
    }
    // Advancing the cursor makes the next call return the next sibling, so callers call once per
    // handled track, in track order.
    cursor = &node->m_pNext;
    return node;
}

void Inherit(TrackEval& node, const TrackEval& parent)
{
    // Bits the parent has and the node lacks; for these the parent's value is copied, while
    // properties the node already had are combined with the parent's value.
    const uint32_t inherited = parent.presentMask & ~node.presentMask;
    node.presentMask |= parent.presentMask;
    const uint32_t set = node.presentMask;
    // Multiplicative properties combine by product, colourAdd and imageIndex by sum; e.g. node
    // gain 0.5 under parent gain 0.8 becomes 0.4, while a node without gain takes 0.8.
    auto copyOr = [&](int builtin, auto&& combine) {
        const uint32_t b = Bit(builtin);
        if ((set & b) != 0) combine((inherited & b) != 0);
    };
    copyOr(eT_BlendMultiply, [&](bool copy) {
        for (int i = 0; i < 4; ++i) node.colourMultiply[i] = copy ? parent.colourMultiply[i] : node.colourMultiply[i] * parent.colourMultiply[i];
    });
    copyOr(eT_BlendAdd, [&](bool copy) {
        for (int i = 0; i < 4; ++i) node.colourAdd[i] = copy ? parent.colourAdd[i] : node.colourAdd[i] + parent.colourAdd[i];
    });
    copyOr(eT_Gain, [&](bool copy) { node.gain = copy ? parent.gain : node.gain * parent.gain; });
    copyOr(eT_Pitch, [&](bool copy) { node.pitch = copy ? parent.pitch : node.pitch * parent.pitch; });
    copyOr(eT_Falloff, [&](bool copy) { node.falloff = copy ? parent.falloff : node.falloff * parent.falloff; });
    copyOr(eT_ImageSpeed, [&](bool copy) { node.imageSpeed = copy ? parent.imageSpeed : node.imageSpeed * parent.imageSpeed; });
    copyOr(eT_ImageIndex, [&](bool copy) { node.imageIndex = copy ? parent.imageIndex : node.imageIndex + parent.imageIndex; });
}

// A key's span for nested and sprite sequences: a stretched key runs to the next key (the
// sequence's end for the last).
float KeySpan(const IKeyframeStore* store, int i, float length)
{
    const CKeyframeBase* k = store->KeyframeAt(i);
    // Example: keys at 0 and 10 in a sequence of length 30, both stretched: key 0 spans 10, key 1
    // spans 20.
    if (!k->m_stretch) return k->m_length;
    const int n = static_cast<int>(store->m_keyframes.size());
    return (i + 1 < n ? store->m_keys[static_cast<size_t>(i) + 1] : length) - k->m_key;
}

// Frames counted in the last whole second.
float MeasuredFrameRate()
{
    // Without a registered callback this is 0.
    return g_pfnSequenceMeasuredFps != nullptr ? static_cast<float>(g_pfnSequenceMeasuredFps()) : 0.0f;
}

void HandleSpriteTrackUpdate(TrackEvalNode* node, CSequenceInstance* instance, CSequenceBaseTrack* track, float head,
                             float lastHead, float direction, float length)
{
    // Cleared first so a missing key or a deleted sprite leaves the node with no sprite.
    node->m_spriteIndex = -1;
    IKeyframeStore* store = TrackStore(track);
    const int k = FindKeyAt(store, head, length);
    const CGraphicTrackKey* key = FirstKey<CGraphicTrackKey>(store, k);
    if (key == nullptr || !Sprite_Exists(key->m_spriteIndex)) return;
    node->m_spriteIndex = key->m_spriteIndex;
    const CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    // The sprite's own origin shifts the track origin unless the origin is keyed; this runs before
    // TrackMatrix uses the origin.
    if (!OriginKeyedX(node->m_eval)) node->m_eval.xorigin += static_cast<float>(sprite->m_xorigin);
    if (!OriginKeyedY(node->m_eval)) node->m_eval.yorigin += static_cast<float>(sprite->m_yorigin);
    // Message events inside the sprite's own sequence are handled against the measured frame rate.
    HandleSpriteSequenceMessageEvents(node, instance, MeasuredFrameRate(), head, lastHead, direction,
                                      sprite->m_sequence, sprite, store);
}

// Carried unchanged into nested sequence handling, except depth, which grows by one per nesting
// level.
struct UpdateContext {
    CLayerSequenceElement* element;
    CSequenceInstance* instance;
    int depth;
};

void HandleSequenceTrackUpdate(const UpdateContext& ctx, CSequence* sequence, TrackEvalNode* node, vxMatrix* matrix,
                               CSequenceBaseTrack* track, float head, float lastHead, float direction, bool secondPass,
                               bool evaluated)
{
    // The track is visited twice per frame: the first pass, before the node's matrix is built,
    // only adds the nested sequence's origin; the second, after composing, recurses into it and
    // starts by clearing the node's nested-sequence link so a head outside every key leaves none.
    if (secondPass) {
        node->m_sequenceID = -1;
        node->m_pSequence = nullptr;
    }
    IKeyframeStore* store = TrackStore(track);
    if (store == nullptr || sequence == nullptr) return;
    float v = sequence->m_playbackSpeed;
    // A negative playback speed flips the direction used to find the keys crossed between lastHead
    // and head, and only the speed's magnitude is passed on.
    const float d = v < 0.0f ? -direction : direction;
    v = std::fabs(v);
    int32_t starts[2] = {-1, -1}, ends[2] = {-1, -1};
    if (!store->GetKeyframeIndexRanges(sequence->m_loopmode, v, sequence->m_length, lastHead, head, d, starts, ends,
                                       false, false))
        return;
    const float truncated = std::trunc(head);
    for (int r = 0; r < 2; ++r) {
        // Up to two index ranges come back; each is skipped when its start is negative or past its
        // end.
        if (starts[r] < 0 || starts[r] > ends[r]) continue;
        for (int i = starts[r]; i <= ends[r] && i < store->getKeyframeCount(); ++i) {
            const CSequenceTrackKey* key = FirstKey<CSequenceTrackKey>(store, i);
            CSequence* nested = key != nullptr ? g_SequenceManager.GetSequenceFromID(key->m_sequenceID) : nullptr;
            if (nested == nullptr) continue;
            CKeyframeBase* keyframe = store->KeyframeAt(i);
            const float position = keyframe->m_key;
            const float span = KeySpan(store, i, sequence->m_length);
            // Only a key whose span holds the whole-frame head is active, e.g. position 10, span
            // 5: heads 10.0 to 14.9 match, 15.0 does not.
            if (position > truncated || truncated >= position + span) continue;
            if (!secondPass) {
                if (!OriginKeyedX(node->m_eval)) node->m_eval.xorigin += nested->m_xorigin;
                if (!OriginKeyedY(node->m_eval)) node->m_eval.yorigin += nested->m_yorigin;
                continue;
            }
            // Nesting at kMaxSequenceNesting or deeper is not recursed into.
            if (ctx.depth >= kMaxSequenceNesting) continue;
            // Keyframe, key and nested sequence are pushed so snapshots taken below identify this
            // nesting path; they are popped after the recursion.
            g_SeqStack.Push(keyframe);
            g_SeqStack.Push(const_cast<CSequenceTrackKey*>(key));
            g_SeqStack.Push(nested);
            node->m_sequenceID = nested->m_id;
            node->m_pSequence = nested;
            DeterminePotentialRoot(node, nested);
            // Rate is 1 when the parent speed is 0; otherwise the nested speed, divided by the
            // parent's when the parent is per-second, e.g. parent 30, nested 60 gives 2, so head
            // 15 in a key starting at 10 maps to local 10.
            float rate = 1.0f;
            if (sequence->m_playbackSpeed != 0.0f) {
                rate = nested->m_playbackSpeed;
                if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) rate /= sequence->m_playbackSpeed;
            }
            float localDir = lastHead > head ? -1.0f : 1.0f;
            // Both heads are clamped into the key's span before scaling, so a head past the span
            // maps to its end; only the current position is wrapped by the nested loop mode, which
            // may also turn localDir.
            const float local =
                WrapNestedPosition(nested->m_loopmode, nested->m_length,
                                   (std::clamp(head, position, position + span) - position) * rate, &localDir);
            const float localLast = (std::clamp(lastHead, position, position + span) - position) * rate;
            HandleUpdateTracks(ctx.element, nested, ctx.instance, &node->m_pFirstChild, node, matrix, track,
                               nested->m_pTracksHead, local, localLast, localDir, evaluated, ctx.depth + 1);
            g_SeqStack.Pop();
            g_SeqStack.Pop();
            g_SeqStack.Pop();
        }
    }
}

template <typename K, typename Visit> void EachKeyOnPath(IKeyframeStore* store, Visit&& visit)
{
    // Every keyframe and every non-null channel entry is pushed onto g_SeqStack, so
    // CurrentSnapshot yields a path unique to that key and channel; visit gets the key index,
    // entry and path, and the pops leave the stack as it was.
    for (int i = 0; i < store->getKeyframeCount(); ++i) {
        auto* keyframe = static_cast<Keyframe<K*>*>(store->KeyframeAt(i));
        g_SeqStack.Push(keyframe);
        for (auto& e : keyframe->m_pChannels->m_entries) {
            if (e.second == nullptr) continue;
            g_SeqStack.Push(e.second);
            visit(i, e.second, CurrentSnapshot());
            g_SeqStack.Pop();
        }
        g_SeqStack.Pop();
    }
}

template <typename V, typename Map> V* FindByPath(Map& map, const CSeqStackSnapshot& key)
{
    // Returns null when no entry has this path.
    const int p = map.FindPositionCheckKey(key);
    return p >= 0 ? &map.m_elements[p].v : nullptr;
}

void HandleAudioTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                            const vxMatrix& matrix, CSequenceBaseTrack* track, float head, float lastHead,
                            float direction)
{
    // Both reset first so a track with no playing voice reports none.
    node->m_emitterIndex = node->m_soundIndex = -1;
    IKeyframeStore* store = TrackStore(track);
    if (store == nullptr) return;
    // Paused, finished or hidden makes no key active, so every voice of the track is stopped
    // below.
    const int active = instance->m_paused || instance->m_finished || !track->visible()
                           ? -1
                           : FindKeyAt(store, head, sequence->m_length);
    EachKeyOnPath<CAudioTrackKey>(store, [&](int i, CAudioTrackKey* key, const CSeqStackSnapshot& path) {
        CSeqTrackAudioInfo* info = FindByPath<CSeqTrackAudioInfo>(instance->m_audio, path);
        if (info == nullptr) return;
        if (i != active) {
            if (info->voice != -1) Audio_StopSound(info->voice);
            info->voice = -1;
            return;
        }
        // A head that turned or stands still restarts the voice, seeking to where the head is.
        if (info->voice != -1 && (static_cast<float>(info->startDirection) * direction <= 0.0f ||
                                  static_cast<float>(info->startDirection) * (head - lastHead) <= 0.0f)) {
            Audio_StopSound(info->voice);
            info->voice = -1;
        }
        if (info->voice == -1) {
            // The direction is recorded so the next frame can detect a turn.
            info->startDirection = static_cast<int32_t>(direction);
            AudioPlaybackProperties props(info->emitter, key->m_soundIndex, key->m_playbackMode == 0, 1.0);
            const int voice = props.Invalid() ? -1 : Audio_PlaySound(props);
            if (voice < 0) return;
            info->voice = voice;
            const CKeyframeBase* k = store->KeyframeAt(i);
            // Forward starts seek from the key start to the head; backward starts from the key's
            // end minus one down to the head, floored at 0, e.g. key at 10 of length 20 with head
            // 25 gives 15 forward and 4 backward.
            const float offset = info->startDirection >= 1 ? head - k->m_key
                                                           : std::max(0.0f, k->m_key + k->m_length - 1.0f - head);
            // The seek is divided by the effective playback speed when that is positive, e.g.
            // offset 15 at speed 30 gives 0.5.
            const float f = sequence->m_playbackSpeed * instance->m_speedScale;
            Audio_SetTrackPos(voice, f > 0.0f ? offset / f : offset);
        }
        // The emitter follows the evaluated gain times instance and sequence volume, the evaluated
        // pitch, and the track's composed translation.
        if (Audio_EmitterExists(info->emitter)) {
            Audio_SetEmitterGain(info->emitter, node->m_eval.gain * instance->m_volume * sequence->m_volume);
            Audio_SetEmitterPitch(info->emitter, node->m_eval.pitch);
            Audio_SetEmitterPosition(info->emitter, matrix.m[12], matrix.m[13], 0.0);
        }
        // Recorded only for the active key; inactive keys return earlier.
        node->m_emitterIndex = info->emitter;
        node->m_soundIndex = info->voice;
    });
}

void PoseInstanceColour(CInstance* inst, const CLayerSequenceElement* element, const TrackEval& e)
{
    // A white element tint (low 24 bits all set) lets the multiply colour pass through; otherwise
    // each channel scales the element's, e.g. element red 128 with multiply 0.5 gives 64.
    const bool white = (element->m_imageBlend & 0xFFFFFFu) == 0xFFFFFFu;
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        const float elementChannel = static_cast<float>((element->m_imageBlend >> (8 * c)) & 0xFFu);
        const float v = white ? e.colourMultiply[c] * 255.0f : elementChannel / 255.0f * e.colourMultiply[c] * 255.0f;
        // Each channel is truncated to an integer and masked to one byte before packing.
        packed |= (static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu) << (8 * c);
    }
    inst->i_imageblend = packed;
    inst->i_imagealpha = e.colourMultiply[3] * element->m_imageAlpha;
    // The untransformed flag is kept only for unit scale, zero angle, white blend and full alpha,
    // and cleared otherwise.
    const bool plain = inst->i_imagescalex == 1.0f && inst->i_imagescaley == 1.0f && inst->i_imageangle == 0.0f &&
                       inst->i_imageblend == 0xFFFFFFu && inst->i_imagealpha == 1.0f;
    if (plain) inst->m_Instflags |= INSTANCE_FLAG_UNTRANSFORMED;
    else inst->m_Instflags &= ~INSTANCE_FLAG_UNTRANSFORMED;
}

void PoseInstanceFrame(CInstance* inst, const CSequence* sequence, const TrackEval& e)
{
    const uint32_t set = e.presentMask;
    // Keyed image speed is copied; if image index is not keyed, the frame is derived from the
    // sprite's own sequence over animDistance.
    if ((set & Bit(eT_ImageSpeed)) != 0) {
        inst->i_imagespeed = e.imageSpeed;
        const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
        if ((set & Bit(eT_ImageIndex)) == 0 && sprite != nullptr && sprite->m_sequence != nullptr &&
            e.animDistance >= 0.0f && sequence->m_playbackSpeed != 0.0f) {
            CSequence* own = sprite->m_sequence;
            // Sprite speed is made per-second by multiplying per-frame speeds by the frame rate,
            // then divided by the parent speed, e.g. 15 per second under a parent speed of 30
            // gives 0.5, so animDistance 20 reaches position 10.
            float rate = own->m_playbackSpeed;
            if (own->m_playbackSpeedType != SEQUENCE_SPEED_PER_SECOND) rate *= FrameRate();
            rate /= sequence->m_playbackSpeed;
            float dir = 1.0f;
            const float p = WrapNestedPosition(own->m_loopmode, own->m_length, rate * e.animDistance, &dir);
            CSequenceBaseTrack* first = own->m_pTracksHead;
            // Only a sprite-frames first track gives a frame; a missing key sets index -1.
            if (first != nullptr && first->m_type == eSTT_SpriteFrames) {
                const IKeyframeStore* store = first->getKeyframeStore();
                const CSpriteFramesTrackKey* key = FirstKey<CSpriteFramesTrackKey>(store, FindKeyAt(store, p, own->m_length));
                inst->SetImageIndex(key != nullptr ? static_cast<float>(key->m_imageIndex) : -1.0f);
            }
        }
    }
    // A keyed image index is applied last and wins over the derived frame.
    if ((set & Bit(eT_ImageIndex)) != 0) inst->SetImageIndex(e.imageIndex);
}

void HandleInstanceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                               TrackEvalNode* node, const vxMatrix& m, CSequenceBaseTrack* track, float head)
{
    node->m_instanceID = -4;
    IKeyframeStore* store = TrackStore(track);
    if (store == nullptr || store->getKeyframeCount() == 0) return;
    // The composed matrix is decomposed: row lengths give the scales, and the first row gives the
    // angle, negated and converted to degrees.
    const float* r0 = &m.m[0];
    const float* r1 = &m.m[4];
    float angle = std::atan2(r0[1], r0[0]) * -57.2957763671875f;
    float sx = std::sqrt(r0[0] * r0[0] + r0[1] * r0[1]);
    float sy = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1]);
    // A negative determinant means a mirror: if the decomposed angle differs from the evaluated
    // rotation it is taken as an x flip with the angle less 180, else as a y flip; e.g. scale (1,
    // -1) with rotation 0 gives angle 0, so sy becomes -1.
    if (r0[0] * r1[1] - r0[1] * r1[0] < 0.0f) {
        if (std::fabs(angle - node->m_eval.rotation) > 0.0001f) {
            sx = -sx;
            angle -= 180.0f;
        } else {
            sy = -sy;
        }
    }
    const float px = m.m[12], py = m.m[13];
    const int active = FindKeyAt(store, head, sequence->m_length);
    const uint32_t set = node->m_eval.presentMask;
    const uint32_t changed = element->m_dirtyflags;
    const CLayer* layer = element->m_pLayer;
    // A non-zero layer offset forces the position push on every pass.
    const bool layerOffset = layer != nullptr && (layer->m_xoffset != 0.0f || layer->m_yoffset != 0.0f);
    EachKeyOnPath<CInstanceTrackKey>(store, [&](int i, CInstanceTrackKey*, const CSeqStackSnapshot& path) {
        const CSeqTrackInstanceInfo* info = FindByPath<CSeqTrackInstanceInfo>(instance->m_instances, path);
        // Keys without a spawned instance, or whose instance is gone, are skipped.
        if (info == nullptr || info->instanceID < 0) return;
        CInstance* inst = g_ID2Instance.Find(info->instanceID);
        if (inst == nullptr) return;
        // Every spawned instance of the track is marked sequence-driven and linked to this
        // sequence instance; those of inactive keys are hidden.
        inst->m_Instflags |= INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
        inst->m_pSequenceInstance = instance;
        DeterminePotentialRoot(inst, instance);
        if (i != active) {
            inst->m_Instflags &= ~INSTANCE_FLAG_VISIBLE;
            return;
        }
        node->m_instanceID = inst->i_id;
        inst->m_Instflags |= INSTANCE_FLAG_VISIBLE;
        if (((set | changed) & kChangedPosition) != 0 || layerOffset) inst->SetPosition(px, py);
        if (((set | changed) & kChangedAngle) != 0) inst->SetImageAngle(angle);
        if (((set | changed) & kChangedScale) != 0) {
            inst->SetImageScaleX(sx);
            inst->SetImageScaleY(sy);
        }
        // Colour is posed only when the blend multiply is keyed or the element has a non-white
        // tint or non-unit alpha.
        if ((set & Bit(eT_BlendMultiply)) != 0 || (element->m_imageBlend & 0xFFFFFFu) != 0xFFFFFFu ||
            element->m_imageAlpha != 1.0f)
            PoseInstanceColour(inst, element, node->m_eval);
        PoseInstanceFrame(inst, sequence, node->m_eval);
    });
}

void HandleParticleTrackUpdate(CSequence* sequence, CSequenceInstance* instance, CSequenceBaseTrack* track, float head)
{
    const IKeyframeStore* store = TrackStore(track);
    // Nothing happens unless a key lies at the head.
    if (FirstKey<CParticleTrackKey>(store, FindKeyAt(store, head, sequence->m_length)) == nullptr) return;
    const int p = instance->m_particles.FindPositionCheckKey(track->m_trackID);
    if (p < 0) return;
    // The system is found by track ID; -1 skips it.
    const int system = instance->m_particles.m_elements[p].v;
    if (system == -1) return;
    const SequenceParticleHooks& hooks = g_SequenceParticleHooks;
    // A burst fires on frames where the instance's head wrapped, before the update; either hook
    // may be unset.
    if (instance->m_wrappedThisFrame && hooks.burst != nullptr) hooks.burst(system);
    if (hooks.update != nullptr) hooks.update(system);
}

}  // namespace

// Null hooks are skipped by their callers here.
SequenceParticleHooks g_SequenceParticleHooks;
int (*g_pfnSequenceMeasuredFps)() = nullptr;

float WrapNestedPosition(int loopmode, float length, float position, float* direction)
{
    const bool outside = position < 0.0f || position >= length;
    // Loop mode 0 clamps into [0, length], 1 wraps, 2 ping-pongs; other modes return position
    // unchanged, and only mode 2 writes direction.
    switch (loopmode) {
    case 0: return std::clamp(position, 0.0f, std::max(length, 0.0f));
    case 1: return outside ? Fwrap(position, length) : position;
    case 2: {
        if (!outside || length <= 0.0f) return position;
        const float p = position < 0.0f ? -position : position;
        // n counts whole lengths in the position's magnitude; odd n reflects and runs backward,
        // e.g. length 10: 25 gives n 2 and 5 forward, 15 gives n 1 and 10 - 5 = 5 backward.
        const auto n = static_cast<int64_t>(p / length);
        const float w = Fwrap(p, length);
        if ((n & 1) != 0) {
            *direction = -1.0f;
            return length - w;
        }
        *direction = 1.0f;
        return w;
    }
    default: return position;
    }
}

void HandleSequenceWrapping(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped)
{
    if (sequence == nullptr) return;
    *finished = false;
    const float length = sequence->m_length;
    switch (sequence->m_loopmode) {
    case 0:
        // Mode 0 clamps at either end and finishes only when the head is moving toward the end it
        // reached.
        if (*head <= 0.0f) {
            *head = 0.0f;
            if (*direction < 0.0f) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0.0f) *finished = *wrapped = true;
        }
        break;
    case 1:
        if (*head < 0.0f || *head >= length) {
            *wrapped = true;
            *head = Fwrap(*head, length);
        }
        break;
    case 2:
        if (*head < 0.0f || *head >= length) {
            *head = WrapNestedPosition(2, length, *head, direction);
            *wrapped = true;
        }
        break;
    default: break;
    }
}

void HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                        TrackEvalNode** nodeList, CSequenceBaseClass* owner, vxMatrix* matrix,
                        CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head, float lastHead,
                        float direction, bool forced, int depth)
{
    const UpdateContext ctx{element, instance, depth};
    TrackEvalNode** cursor = nodeList;
    const TrackEvalNode* parentNode =
        owner->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(owner) : nullptr;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->m_pNext) {
        // Tracks of the types from eSTT_Real to eSTT_String and disabled tracks get no node, so
        // node positions follow only the handled tracks.
        if ((track->m_type >= eSTT_Real && track->m_type <= eSTT_String) || !track->enabled()) continue;
        // The track stays on g_SeqStack while it and its children run, so key paths include it.
        g_SeqStack.Push(track);
        TrackEvalNode* node = GetOrEmplaceTrackEvalNode(owner, cursor);
        // A reused node whose track changed, e.g. after an earlier track was disabled, is rebound.
        if (node->m_pTrack != track) {
            node->m_pTrack = track;
            DeterminePotentialRoot(node, track);
        }
        TrackEval& e = node->m_eval;
        // Evaluation is skipped when this node already saw this head, unless the parent
        // re-evaluated and forced it.
        const bool evaluated = forced || head != e.lastHead;
        if (evaluated) {
            // The root evaluates every property; below, only those the parent lacks plus the
            // parent's onceMask bits.
            const uint32_t mask = parentNode == nullptr ? ~0u : ~parentNode->m_eval.presentMask | parentNode->m_eval.onceMask;
            EvaluateTrack(track, head, sequence->m_length, &e, mask);
            e.lastHead = head;
        }
        // This first sequence-track pass and the sprite track run before the matrix is built,
        // since both may shift the origin it uses.
        if (track->m_type == eSTT_Sequence)
            HandleSequenceTrackUpdate(ctx, sequence, node, matrix, track, head, lastHead, direction, false, evaluated);
        else if (track->m_type == eSTT_Graphic)
            HandleSpriteTrackUpdate(node, instance, track, head, lastHead, direction, sequence->m_length);
        if (evaluated) {
            // Sine and cosine are recomputed only when the rotation differs from the one last
            // built.
            if (e.rotation != e.builtAngle) {
                const float radians = e.rotation * kDegreesToRadians;
                e.builtCos = std::cos(radians);
                e.builtSin = std::sin(radians);
                e.builtAngle = e.rotation;
            }
            TrackMatrix(e.matrix, e.x, e.y, e.scalex, e.scaley, e.builtCos, e.builtSin, e.xorigin, e.yorigin);
            if (parentNode != nullptr) {
                // The parent's origin is added to the translation unless the parent track has
                // traits bit 1 set.
                if (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0) {
                    e.matrix.m[12] += parentNode->m_eval.xorigin;
                    e.matrix.m[13] += parentNode->m_eval.yorigin;
                }
                Inherit(e, parentNode->m_eval);
            }
        }
        // The accumulated matrix becomes local times parent for this track and its children, and
        // is restored afterwards so each sibling starts from the parent's matrix.
        const vxMatrix saved = *matrix;
        AffineMultiply(*matrix, e.matrix, saved);
        // Meeting any of these kinds marks the pass as not passive, which keeps
        // EvaluateLayerSequenceElement from skipping later passes.
        if (track->m_type == eSTT_Audio || track->m_type == eSTT_Instance || track->m_type == eSTT_Sequence ||
            track->m_type == eSTT_Particle)
            instance->m_passMetActiveKind = true;
        switch (track->m_type) {
        case eSTT_Audio:
            HandleAudioTrackUpdate(sequence, instance, node, *matrix, track, head, lastHead, direction);
            break;
        case eSTT_Instance:
            HandleInstanceTrackUpdate(element, sequence, instance, node, *matrix, track, head);
            break;
        case eSTT_Sequence:
            HandleSequenceTrackUpdate(ctx, sequence, node, matrix, track, head, lastHead, direction, true, evaluated);
            break;
        case eSTT_Particle: HandleParticleTrackUpdate(sequence, instance, track, head); break;
        default: break;
        }
        // Children use this node as owner and are forced when it was evaluated; depth stays the
        // same, since only nested sequences deepen it.
        if (track->m_pSubTracksHead != nullptr)
            HandleUpdateTracks(element, sequence, instance, &node->m_pFirstChild, node, matrix, track,
                               track->m_pSubTracksHead, head, lastHead, direction, evaluated, depth);
        *matrix = saved;
        g_SeqStack.Pop();
    }
}

void ElementRootMatrix(const CLayerSequenceElement* element, const CSequence* sequence, vxMatrix* root)
{
    root->SetIdentity();
    const CLayer* layer = element->m_pLayer;
    // A layer offset is added to the element's position.
    const float lx = layer != nullptr ? layer->m_xoffset : 0.0f, ly = layer != nullptr ? layer->m_yoffset : 0.0f;
    // Built only when something moves, scales, turns or has an origin.
    if (sequence->m_xorigin != 0.0f || sequence->m_yorigin != 0.0f || element->m_x != 0.0f || element->m_y != 0.0f ||
        element->m_imageAngle != 0.0f || element->m_imageScaleX != 1.0f || element->m_imageScaleY != 1.0f ||
        lx != 0.0f || ly != 0.0f)
    {
        const float radians = element->m_imageAngle * kDegreesToRadians;
        TrackMatrix(*root, element->m_x + lx, element->m_y + ly, element->m_imageScaleX, element->m_imageScaleY,
                    std::cos(radians), std::sin(radians), sequence->m_xorigin, sequence->m_yorigin);
    }
}

void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly)
{
    if (element == nullptr) return;
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr) return;
    // Nothing runs when the element is clean and it is drawing only, paused after set-up, or
    // finished.
    if (element->m_dirtyflags == 0 && (drawOnly || (instance->m_paused && instance->m_setUp) || instance->m_finished))
        return;
    const float fps = FrameRate();
    instance->m_wrappedThisFrame = false;
    const int layerId = element->m_pLayer != nullptr ? element->m_pLayer->m_id : -1;
    // Set-up runs once with the sequence on g_SeqStack so spawned instances and emitters get
    // paths; m_setUp is set even when the sequence is missing.
    if (!instance->m_setUp) {
        if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex)) {
            g_SeqStack.Push(sequence);
            instance->SetupInstances(sequence->m_pTracksHead, -1, -1, layerId);
            instance->SetupAudioEmitters(sequence->m_pTracksHead);
            g_SeqStack.Pop();
        }
        instance->m_setUp = true;
    }
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    g_SeqStack.Push(sequence);
    // The previous head is kept for key-crossing and audio direction checks.
    instance->m_lastHeadPosition = instance->m_headPosition;
    const bool moving = !drawOnly && !instance->m_paused && !instance->m_finished;
    if (moving) {
        float increment = sequence->m_playbackSpeed;
        // Per-second speeds are divided by the frame rate, e.g. 30 per second at 60 fps with
        // direction 1 and scale 1 advances the head by 0.5.
        if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) increment /= fps;
        instance->m_headPosition += instance->m_headDirection * instance->m_speedScale * increment;
    }
    bool finished = false, wrapped = false;
    // Wrapping runs even when not moving, so a head set outside the length is brought back.
    HandleSequenceWrapping(sequence, &instance->m_headPosition, &instance->m_headDirection, &finished, &wrapped);
    instance->m_wrappedThisFrame = wrapped;

    vxMatrix root;
    ElementRootMatrix(element, sequence, &root);
    const bool still = element->m_dirtyflags == 0 && instance->m_headPosition == instance->m_lastHeadPosition;
    // The track pass is skipped only when nothing is dirty, the head did not move, the last pass
    // met no audio, instance, sequence or particle track, it ran at this head, and the track tree
    // stamp is unchanged.
    if (!still || !instance->m_passIsPassive || instance->m_passHead != instance->m_headPosition ||
        instance->m_passStamp != g_SeqTrackTreeStamp) {
        instance->m_passMetActiveKind = false;
        HandleUpdateTracks(element, sequence, instance, &instance->m_pActiveTracks, instance, &root, nullptr,
                           sequence->m_pTracksHead, instance->m_headPosition, instance->m_lastHeadPosition,
                           instance->m_headDirection, false, 0);
        instance->m_passIsPassive = !instance->m_passMetActiveKind;
        instance->m_passHead = instance->m_headPosition;
        instance->m_passStamp = g_SeqTrackTreeStamp;
    }
    // Message and moment events are gathered only while the head moves.
    if (moving) {
        HandleMessageEvents(instance, sequence, element->m_id, fps);
        HandleMomentEvents(instance, sequence, fps);
    }
    // On finishing, instances leave the sequence and sounds stop while emitters are kept.
    if (finished) {
        instance->SetInstanceInSequenceStatus(false);
        instance->StopAllSoundsAndKeepEmitters();
    }
    instance->m_finished = finished;
    // Dirty flags are consumed by this pass.
    element->m_dirtyflags = 0;
    g_SeqStack.Pop();
}

void UpdateInstancesForRoom(CRoom* room)
{
    if (room == nullptr) return;
    // Event queues are reset, every sequence element is evaluated, then all gathered events are
    // processed together.
    ResetMessageEvents();
    ResetMomentEvents();
    for (int i = 0; i < room->m_SeqInstances.m_Count; ++i) {
        CLayerElementBase* e = CLayerManager::GetElementFromID(room, room->m_SeqInstances.m_pData[i], nullptr);
        if (e != nullptr && e->m_type == eLayerElementType_Sequence)
            EvaluateLayerSequenceElement(static_cast<CLayerSequenceElement*>(e), false);
    }
    ProcessMessageEvents();
    ProcessMomentEvents();
}

// ---- Event functions ----

namespace {

const char* EventName(int type, int subtype)
{
    if (type == 0) return "event_create";
    if (type == 1) return "event_destroy";
    if (type == 12) return "event_clean_up";
    if (type == 3) {
        static const char* const kStep[3] = {"event_step", "event_step_begin", "event_step_end"};
        return subtype >= 0 && subtype <= 2 ? kStep[subtype] : nullptr;
    }
    return nullptr;
}

}  // namespace

void CallSequenceMethod(CSequenceInstance* instance, RValue* value)
{
    // Only script-reference objects are called.
    if (value == nullptr || KIND_RValue(value) != VALUE_OBJECT || value->pObj == nullptr ||
        value->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return;
    auto* method = static_cast<CScriptRef*>(value->pObj);
    // The method's bound self is freed and unset, then a copy of the value is called with the
    // instance and no arguments; the copy and result are freed.
    FREE_RValue(&method->m_boundThis);
    SetUnset(&method->m_boundThis);
    RValue result;
    SetUnset(&result);
    RValue fn;
    COPY_RValue(&fn, value);
    Call_RValue(instance, &result, &fn, 0, nullptr);
    FREE_RValue(&fn);
    FREE_RValue(&result);
}

namespace {

void CallNamed(CSequenceInstance* instance, const char* name)
{
    if (instance == nullptr || name == nullptr) return;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    CallSequenceMethod(instance, sequence->FindValue(name));
}

}  // namespace

void HandleInstanceEvent(CSequenceInstance* instance, int type, int subtype)
{
    CallNamed(instance, EventName(type, subtype));
}

void PerformInstanceEvents(CRoom* room, int type, int subtype)
{
    if (room == nullptr) return;
    const char* name = nullptr;
    // Step events map by subtype; type 7 subtypes 75 and 76 map to the async-system and
    // broadcast-message methods; others call nothing.
    if (type == 3) name = EventName(3, subtype);
    else if (type == 7 && subtype == 75) name = "event_async_system";
    else if (type == 7 && subtype == 76) name = "event_broadcast_message";
    if (name == nullptr) return;
    for (int i = 0; i < room->m_SeqInstances.m_Count; ++i) {
        CLayerElementBase* e = CLayerManager::GetElementFromID(room, room->m_SeqInstances.m_pData[i], nullptr);
        if (e == nullptr || e->m_type != eLayerElementType_Sequence) continue;
        CSequenceInstance* instance =
            g_SequenceManager.GetInstanceFromID(static_cast<CLayerSequenceElement*>(e)->m_instanceIndex);
        // Paused and finished instances get no room-wide events.
        if (instance == nullptr || instance->m_paused || instance->m_finished) continue;
        CallNamed(instance, name);
    }
}
