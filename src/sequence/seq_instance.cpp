// Sequence instances: the play head and state of one playback, the evaluation nodes, and what the
// playback made in the world (instances, emitters), keyed by the track path of the key.
#include <algorithm>
#include <cstring>

#include "audio/audio_engine.h"
#include "audio/emitter.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/instance_map.h"
#include "platform/memory_manager.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"

namespace {

template <typename V, typename Map> V* FindByPath(Map& map, const CSeqStackSnapshot& key)
{
    // The result points into the map's storage, or is nullptr when the path has no entry.
    const int p = map.FindPositionCheckKey(key);
    return p >= 0 ? &map.m_elements[p].v : nullptr;
}

template <typename Map, typename Visit> void EachEntry(Map& map, Visit&& visit)
{
    // A hash of 0 marks an empty slot. Entries are passed by reference so visitors can edit them.
    for (int i = 0; i < map.m_curSize; ++i)
        if (map.m_elements[i].hash != 0) visit(map.m_elements[i].v);
}

CInstance* LiveInstance(int id)
{
    // Ids below 0 mark an entry with no instance.
    return id >= 0 ? g_ID2Instance.Find(id) : nullptr;
}

void SetSequenceOwner(CInstance* inst, CSequenceInstance* owner)
{
    inst->m_pSequenceInstance = owner;
    if (owner != nullptr) DeterminePotentialRoot(inst, owner);
}

}  // namespace

// The current track path is the key of the per-instance maps. The same key reached through two
// nested sequences has two paths, and so two entries. The static_assert ensures each stack slot
// fits one uint64_t word.
CSeqStackSnapshot CurrentSnapshot()
{
    static_assert(sizeof(VXObjectBase*) == sizeof(uint64_t));
    return {g_SeqStack.m_count, reinterpret_cast<uint64_t*>(g_SeqStack.m_pStack)};
}

// ---- Evaluation nodes ----

TrackEvalNode::TrackEvalNode(TrackEvalNode* parent) : m_pParent(parent)
{
    m_kind = OBJECT_KIND_TRACK_EVAL_NODE;
    JS_EvalNodeObjectConstructor(this);
}

namespace {

// Siblings are deleted in a loop, not by recursion along the list.
void DeleteNodeList(TrackEvalNode* node)
{
    while (node != nullptr) {
        // m_pNext is cleared before deleting, and each node's destructor removes only its
        // children. The recursion therefore follows depth, not list length.
        TrackEvalNode* next = node->m_pNext;
        node->m_pNext = nullptr;
        delete node;
        node = next;
    }
}

}  // namespace

TrackEvalNode::~TrackEvalNode()
{
    // With garbage collection on, the children are left to the collector, which reaches them
    // through Mark4GC.
    if (!g_fGarbageCollection) DeleteNodeList(m_pFirstChild);
}

bool TrackEvalNode::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Stops without reporting references when the base mark returns false.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    if (m_pFirstChild != nullptr) AddGCRefObj(m_pFirstChild, false, this);
    if (m_pNext != nullptr) AddGCRefObj(m_pNext, false, this);
    if (m_pTrack != nullptr) AddGCRefObj(m_pTrack, false, this);
    if (m_pSequence != nullptr) AddGCRefObj(m_pSequence, false, this);
    return true;
}

// ---- Sequence instances ----

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    JS_SequenceInstanceObjectConstructor(this);
}

CSequenceInstance::~CSequenceInstance()
{
    if (!g_fGarbageCollection) DeleteNodeList(m_pActiveTracks);
    m_pActiveTracks = nullptr;
}

bool CSequenceInstance::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // The sequence is looked up by index at each mark. Spawned instances are reported only while
    // still live.
    if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(m_sequenceIndex)) AddGCRefObj(sequence, false, this);
    if (m_pActiveTracks != nullptr) AddGCRefObj(m_pActiveTracks, false, this);
    EachEntry(m_instances, [&](CSeqTrackInstanceInfo& info) {
        if (CInstance* inst = LiveInstance(info.instanceID)) AddGCRefObj(inst, false, this);
    });
    return true;
}

void CSequenceInstance::Play()
{
    // Play and Pause do nothing when already in the requested state. Only voices in the opposite
    // state are touched.
    if (!m_paused) return;
    m_paused = false;
    EachEntry(m_audio, [](CSeqTrackAudioInfo& info) {
        if (info.voice != -1 && Audio_SoundIsPaused(info.voice)) Audio_ResumeSound(info.voice);
    });
}

void CSequenceInstance::Pause()
{
    if (m_paused) return;
    m_paused = true;
    EachEntry(m_audio, [](CSeqTrackAudioInfo& info) {
        if (info.voice != -1 && !Audio_SoundIsPaused(info.voice)) Audio_PauseSound(info.voice);
    });
    // Pausing also clears the in-sequence flag and the owner of every live spawned instance.
    SetInstanceInSequenceStatus(false);
}

void CSequenceInstance::SetInstanceInSequenceStatus(bool status)
{
    EachEntry(m_instances, [&](CSeqTrackInstanceInfo& info) {
        CInstance* inst = LiveInstance(info.instanceID);
        if (inst == nullptr) return;
        if (status) inst->m_Instflags |= INSTANCE_FLAG_IN_SEQUENCE;
        else inst->m_Instflags &= ~INSTANCE_FLAG_IN_SEQUENCE;
        SetSequenceOwner(inst, status ? this : nullptr);
    });
}

template <typename Act>
void CSequenceInstance::WalkKeys(CSequenceBaseTrack* tracks, int kind, int depth, Act&& act)
{
    // depth counts nested sequences only; sub-tracks share their parent's depth. The limit bounds
    // a sequence that contains itself.
    if (depth > kMaxSequenceNesting) return;
    for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->m_pNext) {
        // Each push is matched by a pop, so the callback always sees the full path from the root
        // track down to the key.
        g_SeqStack.Push(track);
        // A clip mask's mask and subject are among its sub-tracks, walked below.
        if (track->m_type == eSTT_Sequence) {
            auto* store = static_cast<CSequenceSequenceTrack*>(track)->Keyframes();
            for (int k = 0; store != nullptr && k < store->getKeyframeCount(); ++k) {
                Keyframe<CSequenceTrackKey*>* keyframe = store->GetKeyframe(k);
                g_SeqStack.Push(keyframe);
                for (auto& e : keyframe->m_pChannels->m_entries) {
                    if (e.second == nullptr || e.second->m_sequenceID == -1) continue;
                    g_SeqStack.Push(e.second);
                    if (CSequence* nested = g_SequenceManager.GetSequenceFromID(e.second->m_sequenceID)) {
                        g_SeqStack.Push(nested);
                        WalkKeys(nested->m_pTracksHead, kind, depth + 1, act);
                        g_SeqStack.Pop();
                    }
                    g_SeqStack.Pop();
                }
                g_SeqStack.Pop();
            }
        } else if (track->m_type == kind) {
            IKeyframeStore* store = track->getKeyframeStore();
            for (int k = 0; store != nullptr && k < store->getKeyframeCount(); ++k) {
                CKeyframeBase* keyframe = store->KeyframeAt(k);
                g_SeqStack.Push(keyframe);
                std::vector<CTrackKeyBase*> keys;
                keyframe->ChannelData(keys);
                for (CTrackKeyBase* key : keys) {
                    g_SeqStack.Push(key);
                    act(key);
                    g_SeqStack.Pop();
                }
                g_SeqStack.Pop();
            }
        }
        WalkKeys(track->m_pSubTracksHead, kind, depth, act);
        g_SeqStack.Pop();
    }
}

void CSequenceInstance::SetupInstances(CSequenceBaseTrack* tracks, int filterObject, int replacement, int layerId)
{
    // A replacement below 10000 is taken as an object index, anything else as an instance id. 5
    // sets overrideObject 5, while 100123 sets overrideInstance 100123.
    const int overrideObject = replacement < 10000 ? replacement : -1;
    const int overrideInstance = replacement < 10000 ? -1 : replacement;
    auto make = [&](int object) -> int {
        auto* owner = reinterpret_cast<CInstance*>(static_cast<VXObjectBase*>(this));
        CInstance* inst = layerId != -1 ? Command_Create_Layer(object, 0.0f, 0.0f, layerId, owner, nullptr)
                                        : Command_Create_Depth(object, 0.0f, 0.0f, 0, owner, nullptr);
        if (inst == nullptr) return -1;
        DeterminePotentialRoot(this, inst);
        return inst->i_id;
    };
    WalkKeys(tracks, eSTT_Instance, 0, [&](CTrackKeyBase* base) {
        auto* key = static_cast<CInstanceTrackKey*>(base);
        if (key->m_objectIndex == -1) return;
        const CSeqStackSnapshot path = CurrentSnapshot();
        CSeqTrackInstanceInfo* entry = FindByPath<CSeqTrackInstanceInfo>(m_instances, path);
        // A filter of -3 matches every key. A matching key drops any previous entry, destroying an
        // instance it had created, and stores the override without creating anything now.
        if (filterObject == -3 || key->m_objectIndex == filterObject) {
            if (entry != nullptr) {
                if (entry->created)
                    if (CInstance* inst = LiveInstance(entry->instanceID)) Command_Destroy(inst);
                m_instances.DeleteCheckKey(path);
            }
            m_instances.Insert(path, {key, overrideObject, overrideInstance, replacement < 10000});
        } else if (entry != nullptr) {
            // An existing entry with an override object but no instance gets that object created.
            if (entry->overrideObject != -1 && entry->instanceID == -1) {
                const int id = make(entry->overrideObject);
                if (id != -1) entry->instanceID = id;
            }
        } else {
            // A key without an entry gets its own object created and recorded.
            const int id = make(key->m_objectIndex);
            if (id != -1) m_instances.Insert(path, {key, -1, id, true});
        }
    });
}

void CSequenceInstance::SetupAudioEmitters(CSequenceBaseTrack* tracks)
{
    WalkKeys(tracks, eSTT_Audio, 0, [&](CTrackKeyBase* base) {
        if (static_cast<CAudioTrackKey*>(base)->m_soundIndex == -1) return;
        const CSeqStackSnapshot path = CurrentSnapshot();
        // One emitter is kept per audio key path, so repeated setup reuses the existing one.
        if (FindByPath<CSeqTrackAudioInfo>(m_audio, path) != nullptr) return;
        const int emitter = Audio_CreateEmitter();
        if (emitter >= 0 && Audio_EmitterExists(emitter)) m_audio.Insert(path, {-1, 1, emitter});
    });
}

void CSequenceInstance::CleanUpInstances()
{
    EachEntry(m_instances, [&](CSeqTrackInstanceInfo& info) {
        CInstance* inst = LiveInstance(info.instanceID);
        if (inst == nullptr) return;
        inst->m_Instflags &= ~(INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN);
        SetSequenceOwner(inst, nullptr);
        if (info.created) Command_Destroy(inst);
        // Entries stay in the map with no instance. Only instances the playback created are
        // destroyed.
        info.instanceID = -1;
    });
}

void CSequenceInstance::CleanupAudioEmitters()
{
    EachEntry(m_audio, [](CSeqTrackAudioInfo& info) {
        if (!Audio_EmitterExists(info.emitter)) return;
        if (info.voice != -1) Audio_StopSound(info.voice);
        Audio_ReleaseEmitter(info.emitter);
        // Entries stay in the map with voice and emitter both set to -1.
        info.voice = info.emitter = -1;
    });
}

void CSequenceInstance::CleanUpParticles()
{
    EachEntry(m_particles, [](int& system) {
        // A system is destroyed only through the hook, when one is set. The maps are cleared
        // afterwards.
        if (system != -1 && g_SequenceParticleHooks.destroy != nullptr) g_SequenceParticleHooks.destroy(system);
        system = -1;
    });
    m_particles.Clear();
    m_particleKeys.Clear();
}

void CSequenceInstance::StopAllSoundsAndKeepEmitters()
{
    EachEntry(m_audio, [](CSeqTrackAudioInfo& info) {
        if (info.voice != -1) Audio_StopSound(info.voice);
        // Emitters stay for reuse; only the voices end.
        info.voice = -1;
    });
}

// ---- Objects a sequence spawns ----

namespace {

// Object indices of instance keys, depth first; each sequence is walked once, so one that
// contains itself ends.
void CollectObjects(const CSequenceBaseTrack* tracks, std::vector<int32_t>& out, std::vector<const CSequence*>& walked)
{
    for (const CSequenceBaseTrack* track = tracks; track != nullptr; track = track->m_pNext) {
        if (track->m_type == eSTT_Instance) {
            auto* store = static_cast<const CSequenceInstanceTrack*>(track)->Keyframes();
            for (int k = 0; k < store->getKeyframeCount(); ++k)
                for (const auto& e : store->GetKeyframe(k)->m_pChannels->m_entries)
                    if (e.second != nullptr && e.second->m_objectIndex != -1 &&
                        std::find(out.begin(), out.end(), e.second->m_objectIndex) == out.end())
                        out.push_back(e.second->m_objectIndex);
        } else if (track->m_type == eSTT_Sequence) {
            auto* store = static_cast<const CSequenceSequenceTrack*>(track)->Keyframes();
            for (int k = 0; k < store->getKeyframeCount(); ++k)
                for (const auto& e : store->GetKeyframe(k)->m_pChannels->m_entries) {
                    const CSequence* nested =
                        e.second != nullptr ? g_SequenceManager.GetSequenceFromID(e.second->m_sequenceID) : nullptr;
                    // A nested sequence already walked is skipped.
                    if (nested == nullptr || std::find(walked.begin(), walked.end(), nested) != walked.end()) continue;
                    walked.push_back(nested);
                    CollectObjects(nested->m_pTracksHead, out, walked);
                }
        } else if (track->m_type == eSTT_ClipMask) {
            auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
            // A clip mask's mask and subject tracks are walked unless they point back at the clip
            // itself.
            if (clip->m_pMaskTrack != nullptr && clip->m_pMaskTrack != clip)
                CollectObjects(clip->m_pMaskTrack->m_pSubTracksHead, out, walked);
            if (clip->m_pSubjectTrack != nullptr && clip->m_pSubjectTrack != clip)
                CollectObjects(clip->m_pSubjectTrack->m_pSubTracksHead, out, walked);
        }
        CollectObjects(track->m_pSubTracksHead, out, walked);
    }
}

}  // namespace

std::vector<int32_t> CSequence::GetObjectIDs() const
{
    std::vector<int32_t> out;
    // The sequence starts out as walked, so a nested reference back to it is not descended.
    std::vector<const CSequence*> walked{this};
    CollectObjects(m_pTracksHead, out, walked);
    return out;
}

// ---- The instance table ----

CSequenceInstance* CSequenceManager::GetNewInstance()
{
    auto* instance = new CSequenceInstance();
    if (m_numInstances == m_maxInstances) {
        // The table doubles when full: 0, then 1, 2, 4. The old pointers are copied across before
        // the old block is freed.
        const int32_t grown = m_maxInstances == 0 ? 1 : m_maxInstances * 2;
        auto** bigger = static_cast<CSequenceInstance**>(
            VX_MM_ALLOC(sizeof(CSequenceInstance*) * static_cast<size_t>(grown), true));
        for (int32_t i = 0; i < m_maxInstances; ++i) bigger[i] = m_instances[i];
        if (m_instances != nullptr) MemoryManager::Free(m_instances);
        m_instances = bigger;
        m_maxInstances = grown;
    }
    for (int32_t i = 0; i < m_maxInstances; ++i) {
        if (m_instances[i] != nullptr) continue;
        m_instances[i] = instance;
        // The slot index becomes the instance's id.
        instance->m_id = i;
        ++m_numInstances;
        if (g_fGarbageCollection) AddGlobalObject(instance);
        return instance;
    }
    // When no slot is free, the new instance is deleted and nullptr returned.
    delete instance;
    return nullptr;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance)
{
    if (instance == nullptr) return;
    // The world state the playback made is cleared before the slot is.
    instance->CleanUpInstances();
    instance->CleanupAudioEmitters();
    instance->CleanUpParticles();
    for (int32_t i = 0; i < m_maxInstances; ++i)
        if (m_instances[i] == instance) m_instances[i] = nullptr;
    --m_numInstances;
    if (g_fGarbageCollection) RemoveGlobalObject(instance);
    else delete instance;
}

void CSequenceManager::CleanInstances()
{
    // Instances are dropped without the cleanup calls FreeInstance makes. Afterwards the table is
    // freed and both counts are 0.
    for (int32_t i = 0; i < m_maxInstances; ++i) {
        CSequenceInstance* instance = m_instances[i];
        m_instances[i] = nullptr;
        if (instance == nullptr) continue;
        if (g_fGarbageCollection) RemoveGlobalObject(instance);
        else delete instance;
    }
    if (m_instances != nullptr) MemoryManager::Free(m_instances);
    m_instances = nullptr;
    m_numInstances = m_maxInstances = 0;
}
