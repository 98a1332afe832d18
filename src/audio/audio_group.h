// Audio groups: group 0 lives in the data file and is always loaded; every other group keeps
// its wave data in "audiogroup%d.dat" of the bundle and is loaded on a thread of its own and
// unloaded at the game's request. Each group's gain multiplies into its voices' gain.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include "audio/time_ramp.h"

class CThread;
class cAudio_Sound;

class CAudioGroup {
public:
    enum State : int32_t { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3 };

    CAudioGroup();
    // Waits for a loading thread still running, then frees the thread, file and name.
    ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    void SetName(const char* name);
    float GetGain() const { return m_gain.Get(); }
    // Ramps to max(gain, 0) over max(ms, 0) milliseconds.
    void SetGain(float gain, int ms);
    // One more sound prepared by the current load (loading thread).
    void IncLoadCount();
    // Percent prepared by the current load, read under the thread's mutex.
    int ReadProgress();
    // Prints the change as "Audio group %d -> %s\n".
    void SetState(State state);

    int32_t m_state = Unloaded;
    int32_t m_index = 0;
    int32_t m_soundCount = 0;
    int32_t m_soundsListed = 0;
    int32_t m_soundsPrepared = 0;
    int32_t m_progress = 0;
    bool m_threadStarted = false;
    uint8_t* m_pFileData = nullptr;
    char* m_pName = nullptr;
    CThread* m_pThread = nullptr;
    std::vector<cAudio_Sound*> m_sounds;
    TimeRampedParamLinear m_gain{1.0f};
};

class CAudioGroupMan {
public:
    CAudioGroupMan() = default;
    ~CAudioGroupMan() { Finalise(); }
    CAudioGroupMan(const CAudioGroupMan&) = delete;
    CAudioGroupMan& operator=(const CAudioGroupMan&) = delete;

    // n groups, indices 0 to n - 1, unloaded, gain 1, no sounds.
    void CreateGroups(int n);
    // Counts each group's assets and lists them in asset order (sounds may be null).
    void InitSoundLists(cAudio_Sound* const* sounds, int count);
    // Starts loading a group from its file; false when it does not start.
    bool LoadGroup(int group);
    // Starts unloading a loaded group (1 and up): its voices stop softly.
    bool UnloadGroup(int group);
    bool IsGroupLoaded(int group) const;
    int GetLoadProgress(int group) const;
    // The name, null for a group without one, "<undefined>" out of range.
    const char* GetGroupName(int group) const;
    CAudioGroup* GetGroup(int group) const;
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    // Per tick: finished loads become loaded (event 72), unloads complete once the group's voices
    // have stopped, gains ramp.
    void Update();
    // Deletes every group.
    void Finalise();

private:
    std::vector<CAudioGroup*> m_groups;
};

extern CAudioGroupMan g_AudioGroups;

void Audio_SetGainGroup(int group, float gain, int ms);
// 1 for a missing group.
float Audio_GetGainGroup(int group);
// Soft stop of every live voice of the group's sounds (engine on).
void Audio_StopAllGroup(int group);
// No active voice plays a sound of the group; voices in a soft stop still count.
bool Audio_AllGroupSoundsStopped(int group);
// The asset indices of the group, ascending.
std::vector<int> Audio_GroupGetAssetIndices(int group);
// The group of a sound, or of the sound a voice plays; -1 for none.
int Audio_SoundGetAudioGroupIndex(int id);
