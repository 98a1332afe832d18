// Broadcast messages, moments and sprite messages: collected while the heads move, raised at
// fixed points of the frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/timing.h"
#include "room/room.h"
#include "script/event_data.h"
#include "sequence/seq_player.h"
#include "sprite/sprite.h"
#include "value/method_call.h"
#include "value/script_ref.h"

namespace {

// These two values index the object event tables for the broadcast-message event.
constexpr int kEventOther = 7;
constexpr int kBroadcastMessage = 76;

struct MessageEvent {
    Keyframe<CMessageEventKey*>* keyframe;
    int id;
};
struct MomentEvent {
    Keyframe<CMomentEventKey*>* keyframe;
    CSequenceInstance* instance;
};

// These are queues filled by the Handle functions while heads move. The Process functions raise
// them, and the Reset functions drop them.
std::vector<MessageEvent> g_MessageEvents;
std::vector<MomentEvent> g_MomentEvents;
std::vector<MessageEvent> g_SpriteMessageEvents;

// The keys a head crossed, in the order crossed.
template <typename Visit>
void CrossedKeys(IKeyframeStore* store, const CSequence* sequence, float v, float lastHead, float head, float direction,
                 bool wrapped, Visit&& visit)
{
    // A head that did not move crosses nothing. The store receives the frame time per step, 1 / v.
    if (store == nullptr || store->getKeyframeCount() == 0 || v == 0.0f) return;
    int32_t starts[2] = {-1, -1}, ends[2] = {-1, -1};
    if (!store->GetKeyframeIndexRanges(sequence->m_loopmode, 1.0f / v, sequence->m_length, lastHead, head, direction,
                                       starts, ends, true, wrapped))
        return;
    for (int r = 0; r < 2; ++r) {
        if (starts[r] == -1) continue;
        // A range whose end lies before its start is walked downward, visiting keys in the order a
        // reversed head meets them. Indices outside the store are stepped over without ending the
        // walk.
        const int step = ends[r] >= starts[r] ? 1 : -1;
        for (int i = starts[r];; i += step) {
            if (i >= 0 && i < store->getKeyframeCount()) visit(store->KeyframeAt(i));
            if (i == ends[r]) break;
        }
    }
}

// Speed and direction of an instance's head for the crossing search.
void HeadStep(const CSequenceInstance* instance, const CSequence* sequence, float frameRate, float* v, float* d)
{
    // A per-second speed becomes a per-frame speed, so 30 per second at 60 fps gives 0.5. A speed
    // scale of 0 counts as 1. A negative result flips the direction, and only the magnitude is
    // kept.
    float inc = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) inc /= frameRate;
    *v = instance->m_speedScale != 0.0f ? inc * instance->m_speedScale : inc;
    *d = *v < 0.0f ? -instance->m_headDirection : instance->m_headDirection;
    *v = std::fabs(*v);
}

void Broadcast(const std::vector<MessageEvent>& list, const char* kind)
{
    // Read live: what the events append is raised in the same pass.
    for (size_t r = 0; r < list.size(); ++r) {
        Keyframe<CMessageEventKey*>* keyframe = list[r].keyframe;
        const int id = list[r].id;
        if (keyframe == nullptr) continue;
        const CMessageEventKey* key = keyframe->m_pChannels->First();
        if (key == nullptr) continue;
        // The loop runs over a copy of the pointer list, not the key's own vector.
        const std::vector<char*> texts = key->m_events;
        for (const char* text : texts) {
            const int map = CreateDsMap(3, "event_type", 0.0, kind, "element_id", static_cast<double>(id), nullptr,
                                        "message", 0.0, text != nullptr ? text : "");
            {
                const EventDataScope data(map);
                PerformInstanceEvents(Run_Room, kEventOther, kBroadcastMessage);
                // Instances whose create counter is above the stamp are skipped, so instances
                // created by these handlers do not receive this message.
                const uint64_t stamp = CInstance::ms_CurrentCreateCounter++;
                for (int k = 0; k < obj_numb_event[kEventOther][kBroadcastMessage]; ++k) {
                    const CObjectQS* object = Object_Data(obj_has_event[kEventOther][kBroadcastMessage].m_pIndices[k]);
                    if (object == nullptr) continue;
                    for (const SLinkedListNode* node = object->m_Instances.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
                        // The next node is taken before the event runs, because the event may
                        // destroy the current instance.
                        const SLinkedListNode* next = node->m_pNext;
                        CInstance* inst = node->m_pObj;
                        if ((inst->m_Instflags & 0x100003u) == 0 && inst->m_CreateCounter <= stamp)
                            Perform_Event(inst, inst, kEventOther, kBroadcastMessage);
                        node = next;
                    }
                }
            }
            // The data map is destroyed under the data-structure lock, after the event-data scope
            // has closed.
            const DS_AutoMutex lock;
            DestroyDsMap(map);
        }
    }
}

}  // namespace

void ResetMessageEvents()
{
    g_MessageEvents.clear();
}
void ResetMomentEvents()
{
    g_MomentEvents.clear();
}
void ResetSpriteMessageEvents()
{
    g_SpriteMessageEvents.clear();
}
int NumMessageEvents()
{
    return static_cast<int>(g_MessageEvents.size());
}
int NumMomentEvents()
{
    return static_cast<int>(g_MomentEvents.size());
}
int NumSpriteMessageEvents()
{
    return static_cast<int>(g_SpriteMessageEvents.size());
}

// Each crossed message keyframe is queued with elementId. Raising waits for ProcessMessageEvents.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int elementId, float frameRate)
{
    if (instance == nullptr || sequence == nullptr) return;
    float v = 0.0f, d = 0.0f;
    HeadStep(instance, sequence, frameRate, &v, &d);
    CrossedKeys(sequence->m_pMessageEventKeyframes, sequence, v, instance->m_lastHeadPosition,
                instance->m_headPosition, d, instance->m_wrappedThisFrame, [&](CKeyframeBase* k) {
                    g_MessageEvents.push_back({static_cast<Keyframe<CMessageEventKey*>*>(k), elementId});
                });
}

void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, float frameRate)
{
    if (instance == nullptr || sequence == nullptr) return;
    float v = 0.0f, d = 0.0f;
    HeadStep(instance, sequence, frameRate, &v, &d);
    CrossedKeys(sequence->m_pMomentsKeyframes, sequence, v, instance->m_lastHeadPosition, instance->m_headPosition,
                d, instance->m_wrappedThisFrame, [&](CKeyframeBase* k) {
                    g_MomentEvents.push_back({static_cast<Keyframe<CMomentEventKey*>*>(k), instance});
                });
}

// Same step computation as HeadStep, from explicit values. A wrap is never reported here.
void HandleSpriteMessageEvents(CSequence* sequence, int id, float frameRate, float speedScale, float direction,
                               float lastHead, float head)
{
    if (sequence == nullptr) return;
    float inc = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) inc /= frameRate;
    float v = speedScale != 0.0f ? inc * speedScale : inc;
    const float d = v < 0.0f ? -direction : direction;
    v = std::fabs(v);
    CrossedKeys(sequence->m_pMessageEventKeyframes, sequence, v, lastHead, head, d, false, [&](CKeyframeBase* k) {
        g_SpriteMessageEvents.push_back({static_cast<Keyframe<CMessageEventKey*>*>(k), id});
    });
}

// Queues a sprite sequence's messages at the head's local time within the covering key. Nothing is
// done when the image index is overridden or the sprite has fewer than two frames.
void HandleSpriteSequenceMessageEvents(const TrackEvalNode* node, CSequenceInstance* instance, float frameRate,
                                       float head, float lastHead, float direction, CSequence* spriteSequence,
                                       const CSprite* sprite, IKeyframeStore* store)
{
    const TrackEval& e = node->m_eval;
    if (spriteSequence == nullptr || (e.overrides & kEvalOverrideImageIndex) != 0 || store == nullptr ||
        store->getKeyframeCount() == 0 || sprite->m_numb < 2)
        return;
    const int k = FindKeyAt(store, head, spriteSequence->m_length);
    if (k < 0) return;
    const CKeyframeBase* key = store->KeyframeAt(k);
    float span = key->m_length;
    // A stretched key runs to one frame before the next key or the sequence length. A key at 10
    // with the next at 30 gets span 19, so head 40 clamps to local 19.
    if (key->m_stretch) {
        const bool last = k + 1 >= store->getKeyframeCount();
        span = (last ? spriteSequence->m_length : store->m_keys[static_cast<size_t>(k) + 1]) - key->m_key - 1.0f;
    }
    float local = std::clamp(head, key->m_key, key->m_key + span) - key->m_key;
    // When an image speed track set the speed, the distance it integrated replaces the elapsed
    // time.
    if ((e.overrides & kEvalOverrideImageSpeed) != 0 && e.animDistance >= 0.0f) local = e.animDistance;
    if (spriteSequence->m_playbackSpeedType != SEQUENCE_SPEED_PER_SECOND)
        local *= static_cast<float>(g_GameTimer.GetFPS());
    float localDirection = direction;
    const float p = WrapNestedPosition(spriteSequence->m_loopmode, spriteSequence->m_length, local, &localDirection);
    const CSequenceBaseTrack* first = spriteSequence->m_pTracksHead;
    if (first == nullptr || first->m_type != eSTT_SpriteFrames) return;
    // The last head stays the outer sequence's, as the sprites' own timing has always had it.
    HandleSpriteMessageEvents(spriteSequence, instance->m_id, frameRate, spriteSequence->m_playbackSpeed, direction,
                              lastHead, p);
}

void ProcessMessageEvents()
{
    Broadcast(g_MessageEvents, "sequence event");
}

void ProcessSpriteMessageEvents()
{
    Broadcast(g_SpriteMessageEvents, "sprite event");
}

// Each entry is copied by value. A method call can append and reallocate the list, and appended
// moments are raised in the same pass.
void ProcessMomentEvents()
{
    for (size_t r = 0; r < g_MomentEvents.size(); ++r) {
        const MomentEvent e = g_MomentEvents[r];
        if (e.keyframe == nullptr || e.instance == nullptr) continue;
        CMomentEventKey* key = e.keyframe->m_pChannels->First();
        if (key != nullptr) CallSequenceMethod(e.instance, key->FindValue("event"));
    }
}
