/*
 * Manages the audio groups: CAudioGroupMan holds one CAudioGroup per index, and group 0 always
 * counts as loaded. LoadGroup reads and checks the group's audiogroupN.dat, keeps its data and
 * starts a load thread that prepares the sounds, running the same work inline if the thread fails
 * to start; IncLoadCount tracks progress under the thread's mutex. Update, run from Audio_Tick,
 * marks a group Loaded once its thread is no longer running and posts an async event. UnloadGroup
 * fades the group's voices, and Update frees its buffers and data once none of them is active.
 */
#include "audio/audio_group.h"

#include <cstdio>
#include <cstring>
#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "audio/audio_sound.h"
#include "audio/noise.h"
#include "buffer/load_save.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "value/ref_string.h"

CAudioGroupMan g_AudioGroups;

namespace {

// Event kind posted with the group_id map when a group finishes loading.
constexpr int kAudioGroupLoadedEvent = 72;
// Indexed by the State value in SetState, so the order follows the states Unloaded, Loading,
// Loaded, Unloading.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

intptr_t LoadThread(CThread* thread)
{
    // The group index travels through the thread's user argument pointer.
    Audio_PrepareGroup(static_cast<int>(reinterpret_cast<intptr_t>(thread->m_pUserArgs)));
    return 0;
}

}  // namespace

CAudioGroup::CAudioGroup() = default;

CAudioGroup::~CAudioGroup()
{
    if (m_pThread != nullptr) {
        // A load still running reads the file data freed below.
        m_pThread->WaitForExit();
        // The mutex belongs to the group and is freed before the thread that holds it.
        if (m_pThread->m_pTermMutex != nullptr) delete m_pThread->m_pTermMutex;
        delete m_pThread;
    }
    MemoryManager::Free(m_pFileData);
    VXStrFree(m_pName);
}

void CAudioGroup::SetName(const char* name)
{
    VXStrFree(m_pName);
    m_pName = VXStrDup(name);
}

void CAudioGroup::SetGain(float gain, int ms)
{
    // Negative gains and times become 0.
    m_gain.Set(gain > 0.0f ? gain : 0.0f, ms > 0 ? ms : 0);
}

void CAudioGroup::IncLoadCount()
{
    ++m_soundsPrepared;
    if (m_pThread != nullptr && m_pThread->m_pTermMutex != nullptr) m_pThread->m_pTermMutex->Lock();
    // Progress is an integer percentage: 3 of 8 sounds prepared gives 37.
    m_progress = m_soundCount > 0 ? m_soundsPrepared * 100 / m_soundCount : 0;
    if (m_pThread != nullptr && m_pThread->m_pTermMutex != nullptr) m_pThread->m_pTermMutex->Unlock();
}

int CAudioGroup::ReadProgress()
{
    // Reads 0 when there is no load thread or mutex.
    if (m_pThread == nullptr || m_pThread->m_pTermMutex == nullptr) return 0;
    m_pThread->m_pTermMutex->Lock();
    const int progress = m_progress;
    m_pThread->m_pTermMutex->Unlock();
    return progress;
}

void CAudioGroup::SetState(State state)
{
    m_state = state;
    dbg_csol->Output("Audio group %d -> %s\n", m_index, kStateNames[state]);
}

void CAudioGroupMan::CreateGroups(int n)
{
    // Existing groups are deleted first; each new group's index is its position.
    Finalise();
    for (int i = 0; i < n; ++i) {
        auto* group = new CAudioGroup();
        group->m_index = i;
        m_groups.push_back(group);
    }
}

void CAudioGroupMan::InitSoundLists(cAudio_Sound* const* sounds, int count)
{
    if (m_groups.empty() || sounds == nullptr || count <= 0) return;
    const int groups = GetGroupCount();
    auto groupOf = [&](int i) { return sounds[i] != nullptr ? sounds[i]->m_nGroup : -1; };
    // Counts are reset and the lists rebuilt, so calling this again leaves no stale entries.
    for (CAudioGroup* group : m_groups) {
        group->m_soundCount = 0;
        group->m_soundsListed = 0;
        group->m_sounds.clear();
    }
    for (int i = 0; i < count; ++i) {
        const int g = groupOf(i);
        // Null sounds and group numbers outside the range belong to no group; m_soundCount and
        // m_soundsListed end equal.
        if (g >= 0 && g < groups) ++m_groups[g]->m_soundCount;
    }
    for (int i = 0; i < count; ++i) {
        const int g = groupOf(i);
        if (g < 0 || g >= groups) continue;
        m_groups[g]->m_sounds.push_back(sounds[i]);
        ++m_groups[g]->m_soundsListed;
    }
}

bool CAudioGroupMan::LoadGroup(int g)
{
    // Group 0 cannot be loaded here; a group also needs at least one sound and must be Unloaded.
    if (g < 1 || g >= GetGroupCount()) return false;
    CAudioGroup* group = m_groups[g];
    if (group == nullptr || group->m_soundCount < 1 || group->m_state != CAudioGroup::Unloaded) return false;

    char name[64];
    std::snprintf(name, sizeof(name), "audiogroup%d.dat", g);
    int length = 0;
    uint8_t* file = LoadSave::ReadBundleFile(name, &length);
    if (file == nullptr) {
        dbg_csol->Output("Failed to load %s\n", name);
        return false;
    }
    // A negative length is treated as an empty file.
    const WadSpan span{file, static_cast<size_t>(length > 0 ? length : 0)};
    uint32_t chunkSize = 0;
    // A damaged file (entries outside it, images the device cannot take) changes no sound.
    if (AudioGroupFile_Header(span, chunkSize) != AudioGroupHeader::Ok || !Audio_WAVs(span, file + 16, chunkSize, g)) {
        dbg_csol->Output("Format error loading %s\n", name);
        MemoryManager::Free(file);
        return false;
    }

    // The file data stays with the group until the group is unloaded or destroyed.
    group->m_pFileData = file;
    group->SetState(CAudioGroup::Loading);
    group->m_soundsPrepared = 0;
    group->m_progress = 0;

    // The thread and its mutex are made once per group and reused for later loads.
    if (group->m_pThread == nullptr) {
        group->m_pThread = new CThread();
        group->m_pThread->m_pTermMutex = new Mutex("TermMutex");
    }
    // A previous run is joined before the thread is started again.
    group->m_pThread->WaitForExit();
    group->m_threadStarted = group->m_pThread->Start(LoadThread, reinterpret_cast<void*>(intptr_t(g)),
                                                     "Audio group load thread", CThread::ePriority_Normal);
    // Preparing inline still leaves the group Loading; Update then sees no running thread and
    // marks it Loaded.
    if (!group->m_threadStarted) Audio_PrepareGroup(g);
    return true;
}

bool CAudioGroupMan::UnloadGroup(int g)
{
    // Only a Loaded group can start unloading.
    if (g < 1 || g >= GetGroupCount() || m_groups[g]->m_state != CAudioGroup::Loaded) return false;
    m_groups[g]->SetState(CAudioGroup::Unloading);
    Audio_StopAllGroup(g);
    return true;
}

bool CAudioGroupMan::IsGroupLoaded(int g) const
{
    // Group 0 is always loaded and at 100 percent.
    if (g == 0) return true;
    if (g < 0 || g >= GetGroupCount()) return false;
    return m_groups[g]->m_state == CAudioGroup::Loaded;
}

int CAudioGroupMan::GetLoadProgress(int g) const
{
    if (g == 0) return 100;
    if (g < 0 || g >= GetGroupCount()) return 0;
    CAudioGroup* group = m_groups[g];
    if (group->m_state == CAudioGroup::Loaded) return 100;
    if (group->m_state == CAudioGroup::Loading) return group->ReadProgress();
    return 0;
}

const char* CAudioGroupMan::GetGroupName(int g) const
{
    if (g < 0 || g >= GetGroupCount()) return "<undefined>";
    return m_groups[g]->m_pName;
}

CAudioGroup* CAudioGroupMan::GetGroup(int g) const
{
    return g >= 0 && g < GetGroupCount() ? m_groups[g] : nullptr;
}

void CAudioGroupMan::Update()
{
    // Group 0 is never loaded or unloaded, so its state is not checked.
    for (int g = 1; g < GetGroupCount(); ++g) {
        CAudioGroup* group = m_groups[g];
        if (group->m_state == CAudioGroup::Loading && group->m_pThread != nullptr && !group->m_pThread->IsRunning()) {
            group->SetState(CAudioGroup::Loaded);
            // Only a thread that was started is joined.
            if (group->m_threadStarted) group->m_pThread->WaitForExit();
            const int map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(g), nullptr);
            CreateAsynEventWithDSMap(map, kAudioGroupLoadedEvent);
        } else if (group->m_state == CAudioGroup::Unloading && Audio_AllGroupSoundsStopped(g)) {
            for (cAudio_Sound* sound : group->m_sounds)
                if (sound != nullptr) sound->FreeALBuffer();
            MemoryManager::Free(group->m_pFileData);
            group->m_pFileData = nullptr;
            group->SetState(CAudioGroup::Unloaded);
        }
    }
    // Every group's gain ramps here, group 0 included.
    for (CAudioGroup* group : m_groups) group->m_gain.Update();
}

void CAudioGroupMan::Finalise()
{
    for (CAudioGroup* group : m_groups) delete group;
    m_groups.clear();
}

void Audio_SetGainGroup(int group, float gain, int ms)
{
    if (CAudioGroup* g = g_AudioGroups.GetGroup(group)) g->SetGain(gain, ms);
}

float Audio_GetGainGroup(int group)
{
    CAudioGroup* g = g_AudioGroups.GetGroup(group);
    // An unknown group reads as gain 1.
    return g != nullptr ? g->GetGain() : 1.0f;
}

namespace {

int GroupOfSound(int soundId)
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    return sound != nullptr ? sound->m_nGroup : -1;
}

}  // namespace

// Fades out every live voice whose sound is in the group.
void Audio_StopAllGroup(int group)
{
    if (!Audio_IsOn()) return;
    for (CNoise* voice : playingsounds)
        if (voice != nullptr && voice->IsLive() && GroupOfSound(voice->mSoundId) == group) Audio_StopSoundNoise(voice, false);
}

bool Audio_AllGroupSoundsStopped(int group)
{
    for (const CNoise* voice : playingsounds)
        if (voice != nullptr && voice->mActive && GroupOfSound(voice->mSoundId) == group) return false;
    return true;
}

// Only asset sounds in mSounds are listed, by their slot index.
std::vector<int> Audio_GroupGetAssetIndices(int group)
{
    std::vector<int> indices;
    for (size_t i = 0; i < mSounds.size(); ++i)
        if (mSounds[i] != nullptr && mSounds[i]->m_nGroup == group) indices.push_back(static_cast<int>(i));
    return indices;
}

int Audio_SoundGetAudioGroupIndex(int id)
{
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        // A voice id resolves to its sound; an unknown voice gives -1.
        id = voice != nullptr ? voice->mSoundId : -1;
    }
    return GroupOfSound(id);
}
