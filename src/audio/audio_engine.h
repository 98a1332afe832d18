// The audio engine: the sound tables, the voices on the fixed pool of device sources, the
// per-frame tick, and every operation on voices and sounds by id.
//
// Ids: 0 to 99,999 sound assets, 100,000 to 199,999 buffer sounds, 200,000 to 299,999 play
// queues, 300,000 to 399,999 streams, BASE_SOUND_INDEX and above voices. Voice ids start at
// BASE_SOUND_INDEX + 1 and are never reused during a run.
//
// When the engine is off (no new-audio flag, or -noaudio) every operation returns its empty
// value at once: play -1, queries false or 0, pitch 1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "audio/audio_sound.h"
#include "audio/noise.h"
#include "audio/playback_props.h"

// ---- Switches and counters (g_fNoAudio and g_UseNewAudio are set by the runner) ----
extern bool g_fNoAudio;
extern bool g_UseNewAudio;
extern bool g_bAudioInterupt;
extern int32_t g_NumSources;
extern int32_t g_MaxNumPlayingSounds;
extern uint32_t* g_pAudioSources;
constexpr int32_t BASE_SOUND_INDEX = 400000;
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueSoundBase = 200000;
constexpr int32_t kStreamSoundBase = 300000;
extern int32_t g_NoiseHandleIndex;
constexpr float g_Audio_Max_Distance = 100000.0f;

// The engine is in use and audio is not disabled.
inline bool Audio_IsOn() { return g_UseNewAudio && !g_fNoAudio; }
inline bool Audio_IsVoiceId(int id) { return id >= BASE_SOUND_INDEX; }

// ---- Tables: slot number plus the table's base is the sound's id; slots may be empty ----
using SoundTable = std::vector<std::unique_ptr<cAudio_Sound>>;
extern SoundTable mSounds;
extern SoundTable mBufferSounds;
extern SoundTable mQueueSounds;
extern SoundTable mStreamSounds;
// The assets' names by index; none for an empty slot.
extern std::vector<std::optional<std::string>> g_AudioNames;
// Owned voices. A voice's position is its source index; the table only grows until the pool is
// rebuilt.
extern std::vector<CNoise*> playingsounds;

// ---- Lifecycle ----
void Audio_Init();
void Audio_Quit();
void Audio_Tick();
void Audio_SubTick();
void Audio_SetNumChannels(int count);
void Audio_Suspend();
void Audio_Unsuspend();
bool Audio_Model();
bool Audio_SystemIsAvailable();
void Audio_PauseMusic();
void Audio_ResumeMusic();

// ---- Voices and sounds ----
// The voice id, or -1.
int Audio_PlaySound(AudioPlaybackProperties& props);
CNoise* Audio_GetSoundSourceToPlay(int soundId, float priority);
void Audio_StopSound(int id);
void Audio_StopAll(bool immediate);
void Audio_StopSoundNoise(CNoise* voice, bool immediate);
void Audio_PauseSound(int id);
void Audio_ResumeSound(int id);
void Audio_PauseSoundNoise(CNoise* voice);
void Audio_ResumeSoundNoise(CNoise* voice);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SoundGain(int id, float gain, int milliseconds);
float Audio_GetSoundGain(int id);
bool Audio_Exists(int id);
bool Audio_SoundIsPlaying(int id);
bool Audio_SoundIsPaused(int id);
bool Audio_NoiseIsPlaying(const CNoise* voice);
int Audio_GetSoundType(int id);
const char* Audio_GetName(int id);
const char* Audio_Name(int index);
cAudio_Sound* Audio_GetSound(int id);
void Audio_SetNoiseInactive(CNoise* voice);
// The first active, not stopping voice with the voice id, or null.
CNoise* Audio_GetNoiseFromID(int voiceId);
// Prints a pending device error ("OpenAL error: %d (%s)\n") and returns it.
int checkAL(const char* text);

// ---- Pitch, position, loop sections and length ----
void Audio_SoundPitch(int id, float pitch);
float Audio_GetSoundPitch(int id);
float Audio_SoundLength(int id);
void Audio_SetTrackPos(int id, float seconds);
float Audio_GetTrackPos(int id);
bool Audio_GetLoopState(int voiceId);
void Audio_SetLoopState(int voiceId, bool loop);
double Audio_GetLoopStart(int id);
double Audio_GetLoopEnd(int id);
void Audio_SetLoopStart(int id, double seconds);
void Audio_SetLoopEnd(int id, double seconds);
