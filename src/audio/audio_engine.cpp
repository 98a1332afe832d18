/*
 * Runs the audio engine over a fixed pool of OpenAL sources: Audio_Init opens the device, names
 * g_NumSources sources and starts the Ogg decoder, and Audio_Quit takes them down again. Each
 * voice (CNoise) in playingsounds uses the source at its own position; Audio_GetSoundSourceToPlay
 * reuses, adds or steals a voice, and Audio_PlaySound then starts it through StartSoundNoise. A
 * stop without immediate is a fade: the voice is muted and marked, and Audio_Tick completes the
 * stop two ticks later. Audio_Tick also ramps gains, moves emitter voices, unqueues play-queue
 * buffers and drives the Ogg decoder, and returns at once while suspended.
 */
#include "audio/audio_engine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/audio_recorder.h"
#include "audio/emitter.h"
#include "audio/end_of_playback.h"
#include "audio/listener.h"
#include "audio/ogg_audio.h"
#include "audio/play_queue.h"
#include "buffer/load_save.h"
#include "platform/console.h"
#include "platform/timing.h"
#include "value/ref_string.h"

// Set by the runner; when true every start, query and stop returns its empty value, and Audio_Init
// turns g_UseNewAudio off.
bool g_fNoAudio = false;
bool g_UseNewAudio = false;
// Set by Audio_Suspend and cleared by Audio_Unsuspend; while set Audio_Tick returns without doing
// anything.
bool g_bAudioInterupt = false;
// Default pool size, restored by Audio_Quit. Audio_Init recomputes it as g_MaxNumPlayingSounds +
// 1, so the defaults give 128 sources.
int32_t g_NumSources = 128;
// Cap on the length of playingsounds; once reached, a new play must steal a lower-priority voice.
int32_t g_MaxNumPlayingSounds = 127;
// Holds g_NumSources source names, indexed by a voice's mSource.
uint32_t* g_pAudioSources = nullptr;
// Next voice id to hand out; starts just above BASE_SOUND_INDEX, so every voice id tests true in
// Audio_IsVoiceId.
int32_t g_NoiseHandleIndex = BASE_SOUND_INDEX + 1;

SoundTable mSounds;
SoundTable mBufferSounds;
SoundTable mQueueSounds;
SoundTable mStreamSounds;
std::vector<std::optional<std::string>> g_AudioNames;
// Owns its voices; DeleteVoices deletes them, and a voice's index here is its source index.
std::vector<CNoise*> playingsounds;

namespace {

// Given to fading voices so that stealing in Audio_GetSoundSourceToPlay takes them before any
// voice with a normal priority.
constexpr float kStoppingPriority = -1000000000.0f;

// Lets the compiler check Say's format string against its arguments like printf.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...)
{
    // Output is dropped when there is no debug console; longer text is truncated to 511
    // characters.
    if (dbg_csol == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dbg_csol->Output("%s", text);
}

// Play-queue ids run from 200,000 to 299,999.
bool IsQueueId(int id) { return id >= kQueueSoundBase && id < kStreamSoundBase; }

bool IsQueueSound(const cAudio_Sound* sound) { return sound != nullptr && sound->m_bIsQueue; }

// Sources left from a pool: generated in one go, named in g_pAudioSources.
void GenerateSources(int count)
{
    // Value-initialised so the array holds zeros until alGenSources fills it.
    g_pAudioSources = new uint32_t[static_cast<size_t>(count)]();
    alGenSources(count, g_pAudioSources);
    checkAL("Generating AL sources");
}

// Uses the current g_NumSources as the count, so callers must call it before they change
// g_NumSources.
void DeleteSources(bool detachBuffers)
{
    if (g_pAudioSources == nullptr) return;
    // Unbinding buffers first lets them be freed later while the sources are deleted; Audio_Quit
    // skips this step.
    if (detachBuffers)
        for (int i = 0; i < g_NumSources; ++i) alSourcei(g_pAudioSources[i], AL_BUFFER, 0);
    alDeleteSources(g_NumSources, g_pAudioSources);
    checkAL("Deleting AL sources");
    delete[] g_pAudioSources;
    g_pAudioSources = nullptr;
}

void DeleteVoices()
{
    for (CNoise* voice : playingsounds) delete voice;
    playingsounds.clear();
}

void StopAllImmediately()
{
    for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, true);
}

// Starts from AL_INITIAL, which callers treat the same as stopped.
int SourceState(const CNoise* voice)
{
    int state = AL_INITIAL;
    alGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &state);
    return state;
}

bool StartSoundNoise(cAudio_Sound* sound, CNoise* voice)
{
    if (g_fNoAudio) return false;
    bool started = true;
    // Branches are checked in order: queue, streamed, compressed, then a plain PCM buffer; a sound
    // with none of these, or with no buffer, fails to start.
    if (sound->m_bIsQueue) {
        // The listener mask is set just before play so the source is heard only by the voice's
        // listeners.
        alcSetListenerMask(voice->mListenerMask);
        alSourcePlay(voice->SourceName());
    } else if (sound->m_bStreamed) {
        // The bundle path is resolved once and cached on the sound, so later plays skip the file
        // lookup.
        if (sound->m_pBundlePath == nullptr && sound->m_pFileName != nullptr &&
            LoadSave::BundleFileExists(sound->m_pFileName)) {
            char path[LoadSave::kPathSize];
            LoadSave::_GetBundleFileName(path, sizeof path, sound->m_pFileName);
            sound->m_pBundlePath = VXStrDup(path);
        }
        // The Ogg decoder returns -1 when it cannot take the voice.
        started = g_OggAudio.Play_Sound(sound, voice, -1) != -1;
    } else if (sound->m_bCompressed) {
        started = g_OggAudio.Play_Sound(sound, voice, -1) != -1;
    } else if (sound->m_nALBuffer >= 1) {
        alBufferDebugName(static_cast<uint32_t>(sound->m_nALBuffer), sound->m_pFileName);
        alSourcePlay(voice->SourceName());
    } else {
        started = false;
    }
    // A failed start detaches the voice from its emitter so the emitter does not go on moving a
    // silent source.
    if (!started) {
        if (voice->mEmitter != nullptr) voice->mEmitter->RemoveNoiseFromEmitter(voice);
        return false;
    }
    // Only a started voice is marked active and has its stop request cleared; mbOggSound tells
    // later queries to skip the AL source state.
    voice->mStopRequested = false;
    voice->mbOggSound = sound->IsOgg();
    voice->mActive = true;
    return true;
}

// Calls f on the first live voice of a voice id, or on every voice of a sound id passing keep.
template <typename F, typename K> void ForVoices(int id, K keep, F f)
{
    // A voice id reaches only its first live voice; a sound id reaches every voice of that sound
    // that keep accepts.
    if (Audio_IsVoiceId(id)) {
        if (CNoise* voice = Audio_GetNoiseFromID(id)) f(voice);
        return;
    }
    for (CNoise* voice : playingsounds)
        if (voice->mSoundId == id && keep(voice)) f(voice);
}

}  // namespace

int checkAL(const char* text)
{
    // alGetError also clears the pending error, so each call reports an error only once; 0 means
    // none.
    const int error = static_cast<int>(alGetError());
    if (error != 0) {
        if (text != nullptr)
            Say("OpenAL error: %d (%s)\n", error, text);
        else
            Say("OpenAL error: %d\n", error);
    }
    return error;
}

// ---- Lookup ----

cAudio_Sound* Audio_GetSound(int id)
{
    // The table comes from id / 100000 and the slot from id % 100000; for example 200005 is slot 5
    // of mQueueSounds. Any kind other than 1, 2 or 3 reads mSounds.
    if (id < 0) return nullptr;
    const int kind = id / 100000;
    const size_t index = static_cast<size_t>(id % 100000);
    const SoundTable* table = &mSounds;
    if (kind == 1) table = &mBufferSounds;
    if (kind == 2) table = &mQueueSounds;
    if (kind == 3) table = &mStreamSounds;
    if (index >= table->size()) return nullptr;
    cAudio_Sound* sound = (*table)[index].get();
    // A destroyed stream still fills its slot but reads as missing.
    if (sound != nullptr && kind == 3 && sound->m_bDestroyed) return nullptr;
    return sound;
}

CNoise* Audio_GetNoiseFromID(int voiceId)
{
    for (CNoise* voice : playingsounds)
        if (voice->IsLive() && voice->mVoiceId == voiceId) return voice;
    return nullptr;
}

// ---- Lifecycle ----

void Audio_Init()
{
    // With audio disabled the engine stays off, so every other entry point sees Audio_IsOn false.
    if (g_fNoAudio) {
        g_UseNewAudio = false;
        return;
    }
    if (!g_UseNewAudio) return;
    // The device mixes from the moment it opens: the mixer it mixes with is complete and
    // published first.
    if (g_pAudioMixer.load() == nullptr) g_pAudioMixer.store(new AudioMixer(), std::memory_order_release);
    // The mixer is published with release ordering before alutInit, so the device thread sees a
    // complete mixer from its first mix.
    alutInit(nullptr, nullptr);
    checkAL("Initialising AL");
    if (g_pAudioListener == nullptr) g_pAudioListener = new CListener();
    // A second start without a quit between (a game loaded again in one process) gives back the
    // sources of the first before it names new ones.
    DeleteSources(true);
    // With the default cap of 127 this gives 128 sources and then raises the cap to 128, one voice
    // per source.
    g_NumSources = g_MaxNumPlayingSounds + 1;
    GenerateSources(g_NumSources);
    g_OggAudio.Init(4, g_NumSources);
    g_MaxNumPlayingSounds = g_NumSources;
    alDistanceModel(AL_INVERSE_DISTANCE);
    // The listener starts at the origin facing +z with +y up.
    g_pAudioListener->x = g_pAudioListener->y = g_pAudioListener->z = 0.0f;
    g_pAudioListener->at[0] = 0.0f;
    g_pAudioListener->at[1] = 0.0f;
    g_pAudioListener->at[2] = 1.0f;
    g_pAudioListener->up[0] = 0.0f;
    g_pAudioListener->up[1] = 1.0f;
    g_pAudioListener->up[2] = 0.0f;
    g_pAudioListener->Update();
    checkAL("Audio_Init");
}

void Audio_SetNumChannels(int n)
{
    if (!g_UseNewAudio) return;
    // Counts below 3 become 2, then count % 4 is added: 5 becomes 6, 6 becomes 8, and 2 becomes 4.
    int count = n < 3 ? 2 : n;
    count += count % 4;
    if (count == g_NumSources) return;
    Say("Audio setting channel count to %d\n", count);
    // Voices are stopped, decoder and sources released and voices deleted before the count
    // changes, because DeleteSources uses the old g_NumSources and every voice's mSource indexes
    // the old pool.
    if (!g_fNoAudio) StopAllImmediately();
    g_OggAudio.Quit();
    DeleteSources(true);
    DeleteVoices();
    // Pending end-of-playback records name old sources and voices, so they are dropped.
    g_EndOfPlaybackManager.Reset();
    g_NumSources = count;
    g_MaxNumPlayingSounds = count - 1;
    GenerateSources(count);
    g_OggAudio.Init(4, count);
    g_MaxNumPlayingSounds = count;
}

void Audio_Quit()
{
    if (!g_UseNewAudio) return;
    if (!g_fNoAudio) StopAllImmediately();
    g_OggAudio.Quit();
    // The device stops mixing first; the context goes with it at the end.
    if (ALCcontext_struct* context = alcGetCurrentContext())
        if (ALCdevice_struct* device = alcGetContextsDevice(context)) device->stopPlayback();
    Audio_StopAllRecorders();
    DeleteSources(false);
    delete g_pAudioListener;
    g_pAudioListener = nullptr;
    g_AudioGroups.Finalise();
    // Emitters are unlinked from their buses before the list is cleared so no bus keeps a pointer
    // to a freed emitter.
    for (auto& emitter : emitters)
        if (emitter && emitter->GetBus() != nullptr) emitter->GetBus()->UnlinkEmitter(emitter.get());
    emitters.clear();
    mSounds.clear();
    mBufferSounds.clear();
    mQueueSounds.clear();
    mStreamSounds.clear();
    g_AudioNames.clear();
    DeleteVoices();
    alutExit();
    // The device stopped in alutExit, before its mixer goes.
    delete g_pAudioMixer.exchange(nullptr);
    // Defaults and timestamps are restored so a later Audio_Init starts as if for the first time
    // and Audio_Tick seeds the mixer timestamp again.
    g_NumSources = 128;
    g_MaxNumPlayingSounds = 127;
    g_mixerTimestamp = 0;
    g_audioTimestamp = 0;
}

void Audio_Tick()
{
    if (!g_UseNewAudio || g_bAudioInterupt) return;
    // End-of-playback events are handled before this tick's gains and stops change voice state.
    g_EndOfPlaybackManager.ProcessQueue();
    const int64_t now = Timing_Time();
    // The mixer timestamp is seeded only on the first tick after start or quit.
    if (g_mixerTimestamp.load() == 0) g_mixerTimestamp = now;
    g_audioTimestamp = now;
    g_AudioGroups.Update();
    if (g_pAudioListener != nullptr) g_pAudioListener->Update();
    checkAL("Audio_Tick Start");
    g_OggAudio.Tick(playingsounds);
    // Only asset, buffer and queue sound gains ramp here; stream sounds are not updated.
    for (SoundTable* table : {&mSounds, &mBufferSounds, &mQueueSounds})
        for (auto& sound : *table)
            if (sound) sound->m_gain.Update();
    for (CNoise* voice : playingsounds) {
        if (!voice->mActive) continue;
        // A fade sets the counter to 1; the next tick makes it 2 and the one after makes it 3,
        // which stops the voice at once. A voice that stays active after that (an Ogg stop leaves
        // the counter at 3) has the counter reset to 0 on the following tick.
        if (voice->mStopCounter != 0) {
            const int was = voice->mStopCounter++;
            if (was >= 3) voice->mStopCounter = 0;
            if (voice->mStopCounter == 3) Audio_StopSoundNoise(voice, true);
            continue;
        }
        voice->mGain.Update();
        // The device gain is pushed only for live voices that have a source, after the voice's own
        // ramp has moved.
        if (voice->IsLive() && voice->HasSource())
            alSourcef(voice->SourceName(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
    }
    for (size_t e = 0; e < emitters.size(); ++e) {
        CEmitter* emitter = emitters[e].get();
        if (emitter == nullptr || !emitter->active) continue;
        for (CNoise*& voice : emitter->voices) {
            if (voice == nullptr) continue;
            if (Audio_NoiseIsPlaying(voice)) {
                const uint32_t source = voice->SourceName();
                alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
                alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
                if (const uint32_t error = alGetError()) Say("Error updating audio emitter %d\n", static_cast<int>(error));
            } else {
                // A voice that finished is cleared and its slot in the emitter set to null through
                // the reference, so the emitter stops tracking it.
                voice->mActive = false;
                voice->mStopCounter = 0;
                voice->mStopRequested = false;
                voice->mEmitter = nullptr;
                voice = nullptr;
            }
        }
    }
    Audio_RecordingTick();
    for (size_t q = 0; q < mQueueSounds.size(); ++q) {
        if (!mQueueSounds[q]) continue;
        const int id = kQueueSoundBase + static_cast<int>(q);
        CNoise* queueVoice = nullptr;
        for (CNoise* voice : playingsounds)
            if (voice->mStopCounter == 0 && voice->mSoundId == id) {
                queueVoice = voice;
                break;
            }
        Audio_Unqueue_Processed_Buffers(queueVoice, id, false);
    }
    checkAL("Audio_Tick End");
}

void Audio_SubTick()
{
    // The decoder is driven between ticks only when it is polled on the main thread.
    if (COggThread::ms_bMainThreadPolling) g_OggAudio.Tick(playingsounds);
}

void Audio_Suspend()
{
    Say("Suspending Audio...\n");
    g_bAudioInterupt = true;
    g_OggAudio.Suspend();
    Say("Audio Suspended\n");
}

void Audio_Unsuspend()
{
    // A second unsuspend without a suspend is a no-op.
    if (!g_bAudioInterupt) return;
    g_bAudioInterupt = false;
    g_OggAudio.Unsuspend();
}

bool Audio_Model() { return g_UseNewAudio; }
bool Audio_SystemIsAvailable() { return true; }
void Audio_PauseMusic() {}
void Audio_ResumeMusic() {}

// ---- Voices ----

CNoise* Audio_GetSoundSourceToPlay(int soundId, float priority)
{
    // The voice is chosen in order: an idle voice of the same play queue, a free or finished
    // voice, a new voice while under the cap, or a stolen voice.
    if (g_fNoAudio) return nullptr;
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool ogg = sound != nullptr && sound->IsOgg();
    const size_t n = playingsounds.size();
    // A queue keeps reusing its own voice so its queued buffers stay on one source; if that voice
    // is still playing, the general search runs.
    if (IsQueueSound(sound) || IsQueueId(soundId)) {
        for (CNoise* voice : playingsounds)
            if (voice->mStopCounter == 0 && voice->mSoundId == soundId) {
                if (!Audio_NoiseIsPlaying(voice)) return voice;
                break;
            }
    }
    for (size_t i = 0; i < n; ++i) {
        CNoise* voice = playingsounds[i];
        // A voice still holding queued buffers belongs to a live queue and is never reused here.
        if (IsQueueId(voice->mSoundId)) {
            int queued = 0;
            alGetSourcei(voice->SourceName(), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!voice->mActive) return voice;
        // Ogg voices are skipped because their AL source state does not show whether the decoder
        // is done.
        if (voice->mbOggSound) continue;
        const int state = SourceState(voice);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            Audio_SetNoiseInactive(voice);
            return voice;
        }
    }
    if (static_cast<int>(n) < g_MaxNumPlayingSounds) {
        auto* voice = new CNoise();
        // A new voice takes the next source index, which matches its position in playingsounds.
        voice->mSource = static_cast<int32_t>(n);
        playingsounds.push_back(voice);
        return voice;
    }
    CNoise* chosen = nullptr;
    // The victim is the voice with the lowest priority strictly below the request, and an Ogg
    // voice is taken only for an Ogg sound. For example, with priorities 5, 2 and 8, a request at
    // 4 stops the 2; a request at 2 finds none and returns null.
    for (size_t i = 0; i < n; ++i) {
        CNoise* voice = playingsounds[i];
        if (voice->mbOggSound && !ogg) continue;
        if (voice->mPriority >= priority) continue;
        if (chosen == nullptr || voice->mPriority < chosen->mPriority) chosen = voice;
    }
    if (chosen != nullptr) Audio_StopSoundNoise(chosen, true);
    return chosen;
}

int Audio_PlaySound(AudioPlaybackProperties& props)
{
    // Returns -1 for invalid properties, no free voice, or a failed start.
    if (props.Invalid()) return -1;
    CNoise* voice = Audio_GetSoundSourceToPlay(props.soundId, props.priority);
    if (voice == nullptr) return -1;
    checkAL("Before playing sound");
    voice->LoadProps(props);
    if (!StartSoundNoise(props.sound, voice)) return -1;
    checkAL("After playing sound");
    // Queue sounds are not registered for end-of-playback events.
    if (!props.sound->m_bIsQueue) g_EndOfPlaybackManager.RegisterPlayback(voice->mSource, voice->mVoiceId, voice->mSoundId);
    return voice->mVoiceId;
}

void Audio_SetNoiseInactive(CNoise* voice)
{
    if (voice == nullptr) return;
    voice->mActive = false;
    voice->mStopCounter = 0;
    voice->mStopRequested = false;
    if (voice->mEmitter != nullptr) voice->mEmitter->RemoveNoiseFromEmitter(voice);
    voice->mEmitter = nullptr;
    // A queue voice drops its processed buffers before its buffer binding is cleared.
    if (IsQueueId(voice->mSoundId)) Audio_Unqueue_Processed_Buffers(voice, voice->mSoundId, true);
    alSourcei(voice->SourceName(), AL_BUFFER, 0);
}

void Audio_StopSoundNoise(CNoise* voice, bool immediate)
{
    if (g_fNoAudio || voice == nullptr) return;
    // Queue voices are stopped even when marked inactive, since their source may still hold queued
    // buffers.
    const bool queue = IsQueueId(voice->mSoundId);
    if (!voice->mActive && !queue) return;
    if (!immediate) {
        // Only the first fade request counts; the gain drops to 0 at once and Audio_Tick completes
        // the stop.
        if (voice->mStopCounter != 0) return;
        voice->mStopCounter = 1;
        voice->mGain.Set(0.0f, 0);
        voice->mPriority = kStoppingPriority;
        alSourcef(voice->SourceName(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
        if (!queue) g_EndOfPlaybackManager.RegisterStoppage(voice->mSource);
        return;
    }
    // A voice that already faded registered its stoppage then, so it is not registered again.
    if (!queue && voice->mStopCounter <= 0) g_EndOfPlaybackManager.RegisterStoppage(voice->mSource);
    voice->mStopRequested = true;
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    // Ogg voices are stopped by the decoder and are not made inactive here.
    if (sound != nullptr && sound->IsOgg()) {
        g_OggAudio.Stop_Sound(voice->mSource);
        return;
    }
    alSourceStop(voice->SourceName());
    if (const uint32_t error = alGetError()) Say("Error stopping sound %d error code %d\n", voice->mSoundId, static_cast<int>(error));
    Audio_SetNoiseInactive(voice);
}

void Audio_StopSound(int id)
{
    if (!Audio_IsOn()) return;
    if (Audio_IsVoiceId(id)) {
        Audio_StopSoundNoise(Audio_GetNoiseFromID(id), false);
        return;
    }
    for (CNoise* voice : playingsounds)
        if (voice->mSoundId == id && !voice->mStopRequested) Audio_StopSoundNoise(voice, false);
}

void Audio_StopAll(bool immediate)
{
    if (!Audio_IsOn()) return;
    for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, immediate);
}

void Audio_PauseSoundNoise(CNoise* voice)
{
    if (g_fNoAudio || voice == nullptr || !voice->mActive) return;
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    if (sound == nullptr) return;
    if (sound->IsOgg()) {
        g_OggAudio.Pause_Sound(voice->mSource);
        return;
    }
    // Only a playing AL source is paused, so pausing twice does nothing.
    if (SourceState(voice) != AL_PLAYING) return;
    alSourcePause(voice->SourceName());
    if (const uint32_t error = alGetError()) Say("Error pausing sound %d error code %d\n", voice->mSoundId, static_cast<int>(error));
}

void Audio_ResumeSoundNoise(CNoise* voice)
{
    if (g_fNoAudio || voice == nullptr || !voice->mActive) return;
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    if (sound == nullptr) return;
    if (sound->IsOgg()) {
        g_OggAudio.Resume_Sound(voice->mSource, voice);
        return;
    }
    // Only a paused AL source resumes; the listener mask is set before play, as at start.
    if (SourceState(voice) != AL_PAUSED) return;
    alcSetListenerMask(voice->mListenerMask);
    alSourcePlay(voice->SourceName());
    if (const uint32_t error = alGetError()) Say("Error resuming sound %d error code %d\n", voice->mSoundId, static_cast<int>(error));
}

void Audio_PauseSound(int id)
{
    if (!Audio_IsOn()) return;
    ForVoices(id, [](CNoise*) { return true; }, Audio_PauseSoundNoise);
}

void Audio_ResumeSound(int id)
{
    if (!Audio_IsOn()) return;
    ForVoices(id, [](CNoise*) { return true; }, Audio_ResumeSoundNoise);
}

void Audio_PauseAll()
{
    if (!Audio_IsOn()) return;
    for (CNoise* voice : playingsounds)
        if (voice->mActive) Audio_PauseSoundNoise(voice);
}

void Audio_ResumeAll()
{
    if (!Audio_IsOn()) return;
    for (CNoise* voice : playingsounds)
        if (voice->mActive) Audio_ResumeSoundNoise(voice);
}

void Audio_SoundGain(int id, float gain, int milliseconds)
{
    if (!Audio_IsOn()) return;
    // A negative gain becomes 0.
    gain = std::max(gain, 0.0f);
    auto applyNow = [](CNoise* voice) {
        if (voice->IsLive() && voice->HasSource()) alSourcef(voice->SourceName(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
    };
    if (Audio_IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr) return;
        voice->mGain.Set(gain, milliseconds);
        // With 0 ms the device gain is set now; otherwise the ramp moves each tick and Audio_Tick
        // pushes it.
        if (milliseconds == 0) applyNow(voice);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    // A sound's gain ramps in Audio_Tick; with 0 ms every voice of the sound is updated now.
    sound->m_gain.Set(gain, milliseconds);
    if (milliseconds != 0) return;
    for (CNoise* voice : playingsounds)
        if (voice->mSoundId == id) applyNow(voice);
}

float Audio_GetSoundGain(int id)
{
    if (!Audio_IsOn()) return 0.0f;
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr ? voice->mGain.Get() : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->m_gain.Get() : 0.0f;
}

bool Audio_NoiseIsPlaying(const CNoise* voice)
{
    if (voice == nullptr || !voice->mActive) return false;
    // An active Ogg voice always counts as playing; for AL sources a paused voice counts as well.
    if (voice->mbOggSound) return true;
    const int state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_Exists(int id)
{
    if (g_fNoAudio) return false;
    // A voice id exists only while its voice plays; a sound id exists while its slot is filled.
    if (Audio_IsVoiceId(id)) return Audio_NoiseIsPlaying(Audio_GetNoiseFromID(id));
    return Audio_GetSound(id) != nullptr;
}

bool Audio_SoundIsPlaying(int id)
{
    if (!Audio_IsOn()) return false;
    if (Audio_IsVoiceId(id)) return Audio_NoiseIsPlaying(Audio_GetNoiseFromID(id));
    for (const CNoise* voice : playingsounds)
        if (voice->mSoundId == id && voice->mStopCounter == 0 && Audio_NoiseIsPlaying(voice)) return true;
    return false;
}

bool Audio_SoundIsPaused(int id)
{
    if (!Audio_IsOn()) return false;
    auto paused = [](const CNoise* voice) { return voice->HasSource() && SourceState(voice) == AL_PAUSED; };
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr && paused(voice);
    }
    for (const CNoise* voice : playingsounds)
        if (voice->mSoundId == id && voice->mActive && paused(voice)) return true;
    return false;
}

int Audio_GetSoundType(int id)
{
    if (g_fNoAudio || id < 0) return -1;
    const cAudio_Sound* sound = Audio_GetSound(id);
    // Returns 1 for a streamed sound, 0 for any other, -1 when there is none.
    return sound != nullptr ? (sound->m_bStreamed ? 1 : 0) : -1;
}

const char* Audio_GetName(int id)
{
    static const char kUndefined[] = "<undefined>";
    if (!g_UseNewAudio) return kUndefined;
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr) return kUndefined;
        // A voice id resolves to its sound id; names are indexed by that raw id, so only ids below
        // g_AudioNames.size() have names.
        id = voice->mSoundId;
    }
    if (id >= 0 && static_cast<size_t>(id) < g_AudioNames.size() && g_AudioNames[static_cast<size_t>(id)])
        return g_AudioNames[static_cast<size_t>(id)]->c_str();
    return kUndefined;
}

const char* Audio_Name(int index)
{
    // Out-of-range or empty slots give an empty string, unlike Audio_GetName.
    if (index < 0 || static_cast<size_t>(index) >= g_AudioNames.size() || !g_AudioNames[static_cast<size_t>(index)]) return "";
    return g_AudioNames[static_cast<size_t>(index)]->c_str();
}
