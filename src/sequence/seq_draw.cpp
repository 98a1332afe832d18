// Drawing a sequence element from the nodes its last evaluation left: sprites of graphic tracks,
// nested sequences, clip masks through the stencil buffer, spawned instances, particle systems
// and text.
#include <algorithm>
#include <cmath>

#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "draw/shape_vertices.h"
#include "draw/text_box.h"
#include "draw/text_layout.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "sequence/seq_player.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

// Marks a ClippingMaskState slot that Apply leaves unchanged.
constexpr unsigned kLeave = 0xCAFEBABEu;
// Event type passed with subtype 0 to HasEventRecursive and Perform_Event when drawing spawned
// instances.
constexpr int kEventDraw = 8;

// Per-call context passed down the track tree. depth counts nested sequence levels and is checked
// against kMaxSequenceNesting.
struct DrawCall {
    const tagVXRECT* rect;
    CLayer* layer;
    CLayerSequenceElement* element;
    int depth;
};

// Counts the clip-mask passes in progress and serves as the stencil reference of the current mask
// pass. At 0 the clip mask is the outermost one, which saves and restores render states.
int g_SeqClippingMaskDepth = 0;

void SetState(eRenderState state, unsigned value)
{
    g_States.SetRenderState(state, value);
}

// The element's colour through the node's multiply and add; alpha capped at 1.
void ElementColour(const CLayerSequenceElement* element, const TrackEval& e, uint32_t* colour, float* alpha)
{
    uint32_t packed = 0;
    // Each of the three low bytes of m_imageBlend is scaled by multiply + add for its channel and
    // clamped to 0..255. For example, byte 200 with multiply 0.5 and add 0.1 becomes 120.
    for (int c = 0; c < 3; ++c) {
        const float byte = static_cast<float>((element->m_imageBlend >> (8 * c)) & 0xFFu);
        const float v = std::clamp(byte * (e.colourMultiply[c] + e.colourAdd[c]), 0.0f, 255.0f);
        packed |= static_cast<uint32_t>(v) << (8 * c);
    }
    *colour = packed;
    *alpha = std::min((e.colourMultiply[3] + e.colourAdd[3]) * element->m_imageAlpha, 1.0f);
}

// Saves the world matrix and sets it to first × saved, or to identity when first is null, for the
// scope's life, then restores the saved one on exit. DirtyRoomExtents follows each change, and
// copying is deleted so the restore happens exactly once.
class WorldMatrixScope {
public:
    explicit WorldMatrixScope(const vxMatrix* first)
    {
        Graphics::GetMatrix(eMatrix_World, m_saved.m);
        vxMatrix world;
        if (first != nullptr) vxMatrix::Multiply(world, *first, m_saved);
        else world.SetIdentity();
        Graphics::SetMatrix(eMatrix_World, world.m);
        DirtyRoomExtents();
    }
    ~WorldMatrixScope()
    {
        Graphics::SetMatrix(eMatrix_World, m_saved.m);
        DirtyRoomExtents();
    }
    WorldMatrixScope(const WorldMatrixScope&) = delete;
    WorldMatrixScope& operator=(const WorldMatrixScope&) = delete;

private:
    vxMatrix m_saved;
};

void DrawTrackList(const DrawCall& call, TrackEvalNode* node, float head, float lastHead, float direction,
                   CSequenceBaseTrack* first, CSequence* sequence);

// A stretched keyframe reaches to the next key's position, or to the sequence length after the
// last key, minus 1. For example, a key at 10 with the next at 25 gives 14. An unstretched
// keyframe returns its own length.
float SpanMinusOne(const IKeyframeStore* store, int i, float length)
{
    const CKeyframeBase* k = store->KeyframeAt(i);
    if (!k->m_stretch) return k->m_length;
    const int n = static_cast<int>(store->m_keyframes.size());
    return (i + 1 < n ? store->m_keys[static_cast<size_t>(i) + 1] : length) - k->m_key - 1.0f;
}

// Turns the head's offset m into the keyframe into a sprite frame. m is scaled by t, the sprite's
// speed relative to the sequence's. Then an image-index override wins, or a sprite with its own
// sequence looks up its frames track at m, or m wraps modulo the frame count. Sprites with fewer
// than 2 frames show frame 0.
int GraphicFrame(const CSprite* sprite, const TrackEvalNode* node, const IKeyframeStore* store, int k, float head,
                 float lastHead, const CSequence* sequence)
{
    if (sprite->m_numb < 2) return 0;
    const TrackEval& e = node->m_eval;
    const float key = store->m_keys[static_cast<size_t>(k)];
    // m is clamped to the keyframe's span, so a head past its end holds the last offset.
    float m = std::clamp(head, key, key + SpanMinusOne(store, k, sequence->m_length)) - key;
    const CSequence* own = sprite->m_sequence;
    float t = 1.0f;
    if (own == nullptr) {
        // A plain sprite's speed of 0 counts as 1, and a per-game-frame speed (type 0) is divided
        // by the sequence's speed.
        t = sprite->m_playbackspeed != 0.0f ? sprite->m_playbackspeed : 1.0f;
        if (sprite->m_playbackspeed != 0.0f && sprite->m_playbackspeedtype == 0) t /= sequence->m_playbackSpeed;
    } else if (own->m_playbackSpeedType != 0) {
        // A sprite sequence with a non-zero speed type scales by FPS / outer speed × own speed. At
        // 60 FPS, with outer 30 and own 15, t = 30.
        t = static_cast<float>(g_GameTimer.GetFPS() / static_cast<double>(sequence->m_playbackSpeed) *
                               static_cast<double>(own->m_playbackSpeed));
    } else {
        t = own->m_playbackSpeed / sequence->m_playbackSpeed;
    }
    m *= t;
    // An image-speed override replaces the offset with the evaluated animation distance, still
    // times t, while a negative distance leaves m as it was.
    if ((e.overrides & kEvalOverrideImageSpeed) != 0 && e.animDistance >= 0.0f) m = t * e.animDistance;
    if ((e.overrides & kEvalOverrideImageIndex) != 0)
        return std::clamp(static_cast<int>(e.imageIndex), 0, sprite->m_numb - 1);
    if (own != nullptr) {
        float dir = lastHead > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        HandleSequenceWrapping(own, &m, &dir, &finished, &wrapped);
        CSequenceBaseTrack* newest = own->m_pTracksHead;
        if (newest == nullptr || newest->m_type != eSTT_SpriteFrames || newest->getKeyframeStore() == nullptr) return 0;
        const IKeyframeStore* frames = newest->getKeyframeStore();
        const CSpriteFramesTrackKey* data = FirstKey<CSpriteFramesTrackKey>(frames, FindKeyAt(frames, m, own->m_length));
        return data != nullptr ? data->m_imageIndex : -1;
    }
    const int n = sprite->m_numb;
    // The double modulo keeps negative offsets in range: m = -1 with 4 frames gives frame 3.
    return ((static_cast<int>(std::trunc(m)) % n) + n) % n;
}

// Draws the graphic key under the head at the sprite origin plus the layer offset. It uses the
// world matrix the caller set from the node, the element's tinted colour, and alpha floored at 0.
// A missing key or sprite draws nothing.
void HandleSequenceGraphic(const DrawCall& call, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                           float lastHead, const CSequence* sequence)
{
    const IKeyframeStore* store = TrackStore(track);
    const int k = FindKeyAt(store, head, sequence->m_length);
    const CGraphicTrackKey* key = FirstKey<CGraphicTrackKey>(store, k);
    if (key == nullptr || !Sprite_Exists(key->m_spriteIndex)) return;
    CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    const int frame = GraphicFrame(sprite, node, store, k, head, lastHead, sequence);
    uint32_t colour = 0;
    float alpha = 0.0f;
    ElementColour(call.element, node->m_eval, &colour, &alpha);
    alpha = std::max(alpha, 0.0f);
    const float lx = call.layer != nullptr ? call.layer->m_xoffset : 0.0f;
    const float ly = call.layer != nullptr ? call.layer->m_yoffset : 0.0f;
    if (sprite->m_pNineSlice != nullptr && sprite->m_pNineSlice->m_enabled) {
        // A scaled nine-slice sprite is drawn at its size unscaled, so its borders keep their width.
        const float* nm = node->m_eval.matrix.m;
        // Scales are read from the node matrix's first two axes, and anything within 0.999..1.001
        // takes the plain draw below.
        const float sx = std::hypot(nm[0], nm[1]);
        const float sy = std::hypot(nm[4], nm[5]);
        if (sx < 0.999f || sx > 1.001f || sy < 0.999f || sy > 1.001f) {
            if (sx == 0.0f || sy == 0.0f) return;  // nothing to see, and no matrix to divide by
            // The scale is divided out of the world matrix and handed to Draw instead, with the
            // origin scaled to match. The saved matrix is then put back.
            vxMatrix saved;
            Graphics::GetMatrix(eMatrix_World, saved.m);
            vxMatrix world = saved;
            world.m[0] /= sx;
            world.m[1] /= sx;
            world.m[4] /= sy;
            world.m[5] /= sy;
            Graphics::SetMatrix(eMatrix_World, world.m);
            DirtyRoomExtents();
            sprite->Draw(static_cast<float>(frame), static_cast<float>(sprite->m_xorigin) * sx + lx,
                         static_cast<float>(sprite->m_yorigin) * sy + ly, sx, sy, 0.0f, colour, alpha);
            Graphics::SetMatrix(eMatrix_World, saved.m);
            DirtyRoomExtents();
            return;
        }
    }
    sprite->Draw(static_cast<float>(frame), static_cast<float>(sprite->m_xorigin) + lx,
                 static_cast<float>(sprite->m_yorigin) + ly, 1.0f, 1.0f, 0.0f, colour, alpha);
}

// A nested sequence key draws only while the truncated head lies inside the key's span. The head
// is mapped into the nested sequence's local time and the track list recurses one depth deeper. An
// unknown sequence ID or reaching kMaxSequenceNesting stops here. The keyframe, key and nested
// sequence stay on g_SeqStack for the inner draw and are popped afterwards whether or not anything
// drew.
void HandleSequenceSequence(const DrawCall& call, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                            float lastHead, const CSequence* sequence)
{
    const IKeyframeStore* store = TrackStore(track);
    const int k = FindKeyAt(store, head, sequence->m_length);
    CSequenceTrackKey* key = FirstKey<CSequenceTrackKey>(store, k);
    CSequence* nested = key != nullptr ? g_SequenceManager.GetSequenceFromID(key->m_sequenceID) : nullptr;
    if (nested == nullptr || call.depth >= kMaxSequenceNesting) return;
    g_SeqStack.Push(store->KeyframeAt(k));
    g_SeqStack.Push(key);
    g_SeqStack.Push(nested);
    const CKeyframeBase* keyframe = store->KeyframeAt(k);
    const float position = keyframe->m_key;
    // A stretched key adds back the 1 that SpanMinusOne took off. For a key at 10 with the next at
    // 25 this gives span 15, so truncated heads 10..24 draw.
    const float span = SpanMinusOne(store, k, sequence->m_length) + (keyframe->m_stretch ? 1.0f : 0.0f);
    const float truncated = std::trunc(head);
    if (position <= truncated && truncated < position + span) {
        DirtyRoomExtents();
        float w = 1.0f;
        // w is the local time scale: the nested speed, divided by the outer speed when the outer
        // is per second. An outer speed of zero keeps w at 1.
        if (sequence->m_playbackSpeed != 0.0f) {
            w = nested->m_playbackSpeed;
            if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) w /= sequence->m_playbackSpeed;
        }
        if ((node->m_eval.overrides & kEvalOverrideImageSpeed) != 0) w *= node->m_eval.imageSpeed;
        // The offset into the key is clamped to its last frame and multiplied by w. Head 14.5 for
        // a key at 10 with w 2 gives local 9.
        float local = (std::clamp(head, position, position + span - 1.0f) - position) * w;
        // Direction comes from comparing the two heads, not from a direction argument, and the
        // wrap may then change both local and dir.
        float dir = lastHead > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        HandleSequenceWrapping(nested, &local, &dir, &finished, &wrapped);
        const float localLast = (std::clamp(lastHead, position, position + span - 1.0f) - position) * w;
        DrawCall inner = call;
        ++inner.depth;
        DrawTrackList(inner, node->m_pFirstChild, local, localLast, dir, nested->m_pTracksHead, nested);
    }
    g_SeqStack.Pop();
    g_SeqStack.Pop();
    g_SeqStack.Pop();
}

// Finds the first mask and first subject sub-tracks and their eval nodes, then draws in three
// passes. First the mask with stencil pass action 7 at the current depth, then the subject with
// stencil ref one higher, then the mask again with action 8. A missing track or node draws
// nothing. Only the outermost mask saves render states first and restores them at the end.
void HandleSequenceClipMask(const DrawCall& call, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                            float lastHead, float direction, CSequence* sequence)
{
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* child = node->m_pFirstChild;
    // Nodes are walked in step with the sub-tracks, so each found track gets the node at its own
    // position.
    for (CSequenceBaseTrack* sub = track->m_pSubTracksHead; sub != nullptr; sub = sub->m_pNext) {
        if (sub->m_type == eSTT_ClipMask_Mask && mask == nullptr) mask = sub, maskNode = child;
        if (sub->m_type == eSTT_ClipMask_Subject && subject == nullptr) subject = sub, subjectNode = child;
        // The player gives nodes only to enabled tracks that are not parameters.
        if (child != nullptr && sub->enabled() && (sub->m_type < eSTT_Real || sub->m_type > eSTT_String))
            child = child->m_pNext;
    }
    if (mask == nullptr || subject == nullptr || maskNode == nullptr || subjectNode == nullptr) return;
    if (g_SeqClippingMaskDepth == 0) g_States.SaveStates();
    auto maskPass = [&](unsigned action) {
        SetState(eRS_AlphaTestEnable, 1);
        SetState(eRS_AlphaRef, 0);
        SetState(eRS_AlphaFunc, 5);
        SetState(eRS_StencilEnable, 1);
        SetState(eRS_StencilFunc, 3);
        SetState(eRS_ColorWriteEnable, 0);
        SetState(eRS_ZWriteEnable, 0);
        SetState(eRS_StencilRef, static_cast<unsigned>(g_SeqClippingMaskDepth));
        SetState(eRS_StencilPass, action);
        // Depth stays raised while the mask's own tracks draw, so a clip mask inside it uses the
        // next stencil ref.
        ++g_SeqClippingMaskDepth;
        g_SeqStack.Push(mask);
        DrawTrackList(call, maskNode->m_pFirstChild, head, lastHead, direction, mask->m_pSubTracksHead, sequence);
        g_SeqStack.Pop();
        --g_SeqClippingMaskDepth;
    };
    maskPass(7);
    // At the outermost level the subject draws with the saved colour, depth and alpha-test states,
    // while nested levels keep the mask pass settings.
    if (g_SeqClippingMaskDepth == 0) {
        for (eRenderState s : {eRS_ColorWriteEnable, eRS_ZWriteEnable, eRS_AlphaTestEnable, eRS_AlphaRef, eRS_AlphaFunc})
            SetState(s, g_States.PeekPrevState(s));
    }
    SetState(eRS_StencilRef, static_cast<unsigned>(g_SeqClippingMaskDepth + 1));
    SetState(eRS_StencilPass, 1);
    g_SeqStack.Push(subject);
    DrawTrackList(call, subjectNode->m_pFirstChild, head, lastHead, direction, subject->m_pSubTracksHead, sequence);
    g_SeqStack.Pop();
    // The unmask pass takes the mask's count back off, so nested and later masks start clean.
    maskPass(8);
    if (g_SeqClippingMaskDepth == 0) g_States.RestoreStates(false);
}

// For the instance key under the head, each channel's spawned instance is looked up in the
// sequence instance's map. The lookup key is CurrentSnapshot(), taken with that channel pushed on
// g_SeqStack. Each instance passing the flag test draws through its draw event if its object has
// one, otherwise through its sprite.
void HandleSequenceInstance(const DrawCall& call, CSequenceBaseTrack* track, float head, const CSequence* sequence)
{
    const IKeyframeStore* store = TrackStore(track);
    const int k = FindKeyAt(store, head, sequence->m_length);
    if (k < 0) return;
    auto* keyframe = static_cast<Keyframe<CInstanceTrackKey*>*>(store->KeyframeAt(k));
    g_SeqStack.Push(keyframe);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(call.element->m_instanceIndex);
    if (instance != nullptr) {
        // With an identity world matrix, spawned instances draw untouched by the element and track
        // matrices.
        const WorldMatrixScope identity(nullptr);
        for (auto& entry : keyframe->m_pChannels->m_entries) {
            if (entry.second == nullptr) continue;
            g_SeqStack.Push(entry.second);
            const int p = instance->m_instances.FindPositionCheckKey(CurrentSnapshot());
            g_SeqStack.Pop();
            if (p < 0) continue;
            const int id = instance->m_instances.m_elements[p].v.instanceID;
            CInstance* inst = id >= 0 ? g_ID2Instance.Find(id) : nullptr;
            if (inst == nullptr || (inst->m_Instflags & 0x1100013u) != 0x1000010u) continue;
            const CObjectQS* object = Instance_Object(inst);
            if (object == nullptr) continue;
            if (object->HasEventRecursive(kEventDraw, 0)) {
                Perform_Event(inst, inst, kEventDraw, 0);
            } else if (CSprite* sprite = Sprite_Data(inst->i_spriteindex)) {
                if ((inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED) != 0) sprite->DrawSimple(inst);
                else sprite->Draw(inst);
            }
        }
    }
    g_SeqStack.Pop();
}

// Overwrites the value at key if present and inserts it otherwise, so each track ID keeps one
// entry.
template <typename V> void Record(CHashMap<int, V, 7>& map, int key, V value)
{
    const int p = map.FindPositionCheckKey(key);
    if (p >= 0) map.m_elements[p].v = value;
    else map.Insert(key, value);
}

// A particle track's system is made when its key comes under the head and goes when the key does.
void HandleSequenceParticle(const DrawCall& call, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                            const CSequence* sequence)
{
    const IKeyframeStore* store = TrackStore(track);
    CParticleTrackKey* key = FirstKey<CParticleTrackKey>(store, FindKeyAt(store, head, sequence->m_length));
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(call.element->m_instanceIndex);
    if (instance == nullptr) return;
    const SequenceParticleHooks& hooks = g_SequenceParticleHooks;
    const int id = track->m_trackID;
    const int shown = instance->m_particleKeys.FindPositionCheckKey(id);
    const int at = instance->m_particles.FindPositionCheckKey(id);
    int system = at >= 0 ? instance->m_particles.m_elements[at].v : -1;
    // m_particleKeys holds the key last drawn for this track. When a different key, or none, is
    // now under the head, the old system is destroyed and its entry set to -1.
    if (shown >= 0 && instance->m_particleKeys.m_elements[shown].v != key) {
        if (system != -1 && hooks.destroy != nullptr) hooks.destroy(system);
        system = -1;
        Record(instance->m_particles, id, -1);
    }
    uint32_t colour = 0;
    float alpha = 0.0f;
    ElementColour(call.element, node->m_eval, &colour, &alpha);
    // A new system is made only when none is live and the key names one, and make's result is
    // recorded as returned.
    if (system == -1 && key != nullptr && key->m_particleSystemIndex != -1 && hooks.make != nullptr) {
        system = hooks.make(key->m_particleSystemIndex);
        Record(instance->m_particles, id, system);
    }
    if (system != -1 && hooks.draw != nullptr) hooks.draw(system, colour, alpha);
    // The key is stored after drawing, so the next call compares against this step's key, null
    // included.
    Record(instance->m_particleKeys, id, key);
}

// ---- Text and its stencil clip ----

struct ClippingMaskState {
    unsigned v[9];  // stencil ref, enable, function, pass, colour write, depth write, alpha test, ref, function
};
// Render states in ClippingMaskState's slot order; Apply sets each slot that is not kLeave.
constexpr eRenderState kClipStates[9] = {eRS_StencilRef,     eRS_StencilEnable, eRS_StencilFunc,
                                         eRS_StencilPass,    eRS_ColorWriteEnable, eRS_ZWriteEnable,
                                         eRS_AlphaTestEnable, eRS_AlphaRef,       eRS_AlphaFunc};

void Apply(const ClippingMaskState& s)
{
    for (int i = 0; i < 9; ++i)
        if (s.v[i] != kLeave) SetState(kClipStates[i], s.v[i]);
}

// Text clips in push order; an empty stack means no text clip is active.
std::vector<ClippingMaskState> g_clippingMaskStack;
// The nine clip render states captured at the first push and reapplied once the stack empties.
ClippingMaskState g_globalClippingMaskState;

// Exactly (0, 0) to (w + 1, h + 1): a filled rectangle would widen its far edges by a pixel.
void FrameQuad(float w, float h)
{
    Vertex_PosColour* v = shape_vertices::Alloc16(ePrim_TriangleStrip, 4);
    shape_vertices::Put(v[0], 0.0f, 0.0f, 0xFFFFFFFFu);
    shape_vertices::Put(v[1], w + 1.0f, 0.0f, 0xFFFFFFFFu);
    shape_vertices::Put(v[2], 0.0f, h + 1.0f, 0xFFFFFFFFu);
    shape_vertices::Put(v[3], w + 1.0f, h + 1.0f, 0xFFFFFFFFu);
    // The quad is flushed at once, before the caller changes the stencil states again.
    Graphics::Flush();
}

// The alpha test is set for the quad only when it was off at the first push; a test already on is
// left as it was.
void AlphaTestForQuad()
{
    if (g_globalClippingMaskState.v[6] != 0) return;
    SetState(eRS_AlphaTestEnable, 1);
    SetState(eRS_AlphaRef, 0);
    SetState(eRS_AlphaFunc, 5);
}

// The first push captures the nine clip states and enables stencil. Each push draws the frame quad
// with stencil ref equal to the new stack depth and colour and depth writes off. It then sets pass
// action 7 and function 4 for the first clip or 3 for nested ones. Colour and depth writes return
// to the captured values only for the first clip.
void PushTextClip(float w, float h)
{
    if (g_clippingMaskStack.empty()) {
        for (int i = 0; i < 9; ++i) g_globalClippingMaskState.v[i] = g_States.GetRenderState(kClipStates[i]);
        SetState(eRS_StencilEnable, 1);
    }
    const auto count = static_cast<unsigned>(g_clippingMaskStack.size());
    // kLeave slots keep the enable and alpha-test states as they are; the third nested clip, for
    // example, uses ref 3.
    const ClippingMaskState s{{count + 1, kLeave, 5, 3, 0, 0, kLeave, kLeave, kLeave}};
    Apply(s);
    g_clippingMaskStack.push_back(s);
    AlphaTestForQuad();
    FrameQuad(w, h);
    const size_t n = g_clippingMaskStack.size();
    SetState(eRS_StencilPass, 7);
    SetState(eRS_StencilFunc, n < 2 ? 4 : 3);
    SetState(eRS_ColorWriteEnable, n <= 1 ? g_globalClippingMaskState.v[4] : 0);
    SetState(eRS_ZWriteEnable, n <= 1 ? g_globalClippingMaskState.v[5] : 0);
    // The alpha test is turned back off, with its ref and function restored, only if it was off at
    // the first push.
    if (g_globalClippingMaskState.v[6] == 0) {
        SetState(eRS_AlphaTestEnable, 0);
        SetState(eRS_AlphaRef, g_globalClippingMaskState.v[7]);
        SetState(eRS_AlphaFunc, g_globalClippingMaskState.v[8]);
    }
}

// Draws the frame quad again with pass action 2 and writes off, then removes the stack's front
// entry and re-applies it. Once the stack is empty the captured global states come back.
void PopTextClip(float w, float h)
{
    AlphaTestForQuad();
    SetState(eRS_StencilPass, 2);
    SetState(eRS_StencilFunc, 3);
    SetState(eRS_ColorWriteEnable, 0);
    SetState(eRS_ZWriteEnable, 0);
    FrameQuad(w, h);
    // The stack's first state goes, as the clip that pushed last expects of its own.
    const ClippingMaskState first = g_clippingMaskStack.front();
    g_clippingMaskStack.erase(g_clippingMaskStack.begin());
    Apply(first);
    if (g_clippingMaskStack.empty()) Apply(g_globalClippingMaskState);
}

// Draws the text key under the head with the key's font and the element's tinted colour and alpha.
// Spacing values apply only where the eval marks them present. The font, draw colour and alpha in
// force before are restored afterwards.
void HandleSequenceText(const DrawCall& call, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                        const CSequence* sequence)
{
    const IKeyframeStore* store = TrackStore(track);
    const CTextTrackKey* key = FirstKey<CTextTrackKey>(store, FindKeyAt(store, head, sequence->m_length));
    if (key == nullptr || key->m_pText == nullptr) return;
    const int font = GR_Text_Get_Font();
    const uint32_t colour = GR_Draw_Get_Color();
    const float drawAlpha = GR_Draw_Get_Alpha();
    GR_Text_Set_Font(key->m_fontIndex);
    uint32_t c = 0;
    float alpha = 0.0f;
    ElementColour(call.element, node->m_eval, &c, &alpha);
    VXQSL_draw_set_colour(static_cast<int>(c));
    VXQSL_draw_set_alpha(alpha);
    const TrackEval& e = node->m_eval;
    const bool framed = (e.presentMask & Bit(eT_FrameSize)) != 0;
    // Frame size is truncated to whole pixels; without a frame size, w and h are -1.
    const float w = framed ? std::trunc(e.frameWidth) : -1.0f;
    const float h = framed ? std::trunc(e.frameHeight) : -1.0f;
    const float cs = (e.presentMask & Bit(eT_CharacterSpacing)) != 0 ? e.characterSpacing : 0.0f;
    const float ls = (e.presentMask & Bit(eT_LineSpacing)) != 0 ? e.lineSpacing : 0.0f;
    const float ps = (e.presentMask & Bit(eT_ParagraphSpacing)) != 0 ? e.paragraphSpacing : 0.0f;
    SetFont();
    TStringList lines;
    float outW = 0.0f, outH = 0.0f;
    Split_TextBlock_IDEstyle(key->m_pText, &lines, w, h, key->m_alignment, key->m_wrap, cs, ls, ps, &outW, &outH);
    // Only wrapped text whose laid-out size exceeds the frame by more than 2 pixels on either axis
    // is clipped. A 100-wide frame clips text 103 wide but not 102.
    const bool clip = key->m_wrap && (outW > w + 2.0f || outH > h + 2.0f);
    if (clip) PushTextClip(w, h);
    GR_StringList_Draw_IDEstyle(0.0f, 0.0f, &lines, cs, 0.0f, w);
    if (clip) PopTextClip(w, h);
    GR_Text_Set_Font(font);
    // Only the low 24 bits of the saved colour are set back.
    VXQSL_draw_set_colour(static_cast<int>(colour & 0xFFFFFFu));
    VXQSL_draw_set_alpha(drawAlpha);
}

// Walks a track list in step with its eval nodes. Parameter and disabled tracks have no node and
// are skipped without advancing. Invisible tracks consume a node. Each other track is drawn by
// type under its node's matrix, then its sub-tracks with the node's children. Once the nodes run
// out, nothing more in the list is drawn.
void DrawTrackList(const DrawCall& call, TrackEvalNode* node, float head, float lastHead, float direction,
                   CSequenceBaseTrack* first, CSequence* sequence)
{
    if (sequence == nullptr) return;
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_pNext) {
        const bool parameter = track->m_type >= eSTT_Real && track->m_type <= eSTT_String;
        if (parameter || !track->enabled()) continue;
        if (!track->visible()) {
            if (node != nullptr) node = node->m_pNext;
            continue;
        }
        g_SeqStack.Push(track);
        // Mask and subject tracks are drawn only from HandleSequenceClipMask; here they are just
        // pushed, popped and given their node.
        if (node != nullptr && track->m_type != eSTT_ClipMask_Mask && track->m_type != eSTT_ClipMask_Subject) {
            // World becomes node matrix × current world for the handler and the sub-tracks, and is
            // restored after them.
            const WorldMatrixScope world(&node->m_eval.matrix);
            switch (track->m_type) {
            case eSTT_Graphic: HandleSequenceGraphic(call, node, track, head, lastHead, sequence); break;
            case eSTT_Sequence: HandleSequenceSequence(call, node, track, head, lastHead, sequence); break;
            case eSTT_ClipMask: HandleSequenceClipMask(call, node, track, head, lastHead, direction, sequence); break;
            case eSTT_Instance: HandleSequenceInstance(call, track, head, sequence); break;
            case eSTT_Text: HandleSequenceText(call, node, track, head, sequence); break;
            case eSTT_Particle: HandleSequenceParticle(call, node, track, head, sequence); break;
            default: break;
            }
            if (track->m_pSubTracksHead != nullptr)
                DrawTrackList(call, node->m_pFirstChild, head, lastHead, direction, track->m_pSubTracksHead, sequence);
        }
        g_SeqStack.Pop();
        if (node != nullptr) node = node->m_pNext;
    }
}

}  // namespace

// Draws a layer's sequence element. It looks up the element's sequence instance and sequence,
// pushes the sequence on g_SeqStack and sets the world matrix from ElementRootMatrix. It then
// draws the top track list with the instance's active eval nodes and head positions. An unknown
// instance or sequence draws nothing.
void DrawSequence(const tagVXRECT* rect, CLayer* layer, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr) return;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    g_SeqStack.Push(sequence);
    const DrawCall call{rect, layer, element, 0};
    vxMatrix root;
    ElementRootMatrix(element, sequence, &root);
    const WorldMatrixScope world(&root);
    DrawTrackList(call, instance->m_pActiveTracks, instance->m_headPosition, instance->m_lastHeadPosition,
                  instance->m_headDirection, sequence->m_pTracksHead, sequence);
    g_SeqStack.Pop();
}
