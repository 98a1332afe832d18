// Pitch, play position, loop sections and length of voices and sounds by id.
#include <algorithm>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "audio/ogg_audio.h"
#include "platform/console.h"

namespace {

// Pitches set by id are clamped to this range.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

bool IsQueueId(int id) { return id >= kQueueSoundBase && id < kStreamSoundBase; }

// Only voices with a source receive the pitch; the value sent is what CalcPitch derives for the
// voice.
void ApplyPitch(CNoise* voice)
{
    if (voice->HasSource()) alSourcef(voice->SourceName(), AL_PITCH, AudioPropsCalc::CalcPitch(voice));
}

// The sound a voice or sound id names, with the voice for a voice id.
cAudio_Sound* SoundOf(int id, CNoise** voiceOut = nullptr)
{
    // voiceOut is written only for a voice id, so callers start it at null; a non-null result for
    // a voice id means the voice is non-null too.
    if (Audio_IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voiceOut != nullptr) *voiceOut = voice;
        return voice != nullptr ? Audio_GetSound(voice->mSoundId) : nullptr;
    }
    return Audio_GetSound(id);
}

float VoicePosition(CNoise* voice)
{
    cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    if (sound == nullptr) return 0.0f;
    // AL sources report their own offset in seconds.
    if (!sound->IsOgg()) {
        float offset = 0.0f;
        alGetSourcef(voice->SourceName(), AL_SEC_OFFSET, &offset);
        return offset;
    }
    // A voice with a stop pending reads as position 0.
    if (voice->mStopRequested) return 0.0f;
    // The sample rate is worked out on first use; without a channel, a thread or a sample rate of
    // at least 1 the position is 0.
    if (sound->m_nSampleRate < 1) g_OggAudio.CalcSoundInfo(sound);
    int channelIndex = 0;
    SOggChannel* channel = g_OggAudio.GetOggChannel(voice->mSource, -1);
    COggThread* thread = g_OggAudio.GetThreadForChannel(voice->mSource, &channelIndex);
    if (channel == nullptr || thread == nullptr || sound->m_nSampleRate < 1) return 0.0f;
    return static_cast<float>(OggChannelPlayPosition(channel, thread, sound->m_nSampleRate));
}

}  // namespace

void Audio_SoundPitch(int id, float pitch)
{
    if (!Audio_IsOn()) return;
    // For example 0 becomes 0.0039 and 1000 becomes 256.
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (Audio_IsVoiceId(id)) {
        if (CNoise* voice = Audio_GetNoiseFromID(id)) {
            voice->mPitch = pitch;
            ApplyPitch(voice);
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    // A sound's pitch is stored on the sound and pushed to its live voices, whose own mPitch stays
    // as it was.
    sound->m_fPitch = pitch;
    for (CNoise* voice : playingsounds)
        if (voice->mSoundId == id && voice->IsLive()) ApplyPitch(voice);
}

float Audio_GetSoundPitch(int id)
{
    // Only the new-audio flag is checked, so stored pitches can still be read with audio disabled;
    // 1 is returned for anything missing.
    if (!g_UseNewAudio) return 1.0f;
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr ? voice->mPitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->m_fPitch : 1.0f;
}

float Audio_SoundLength(int id)
{
    if (!Audio_IsOn()) return -1.0f;
    cAudio_Sound* sound = SoundOf(id);
    if (sound == nullptr) return -1.0f;
    // A positive length is cached and returned without asking the device again.
    if (sound->m_fLengthInSeconds > 0.0f) return sound->m_fLengthInSeconds;
    if (sound->IsOgg()) {
        g_OggAudio.CalcSoundInfo(sound);
        return sound->m_fLengthInSeconds;
    }
    // A sound with no buffer returns its stored length, which is not positive here.
    if (sound->m_nALBuffer < 1) return sound->m_fLengthInSeconds;
    const uint32_t buffer = static_cast<uint32_t>(sound->m_nALBuffer);
    int size = 0, bits = 0, channels = 0, frequency = 0;
    // Clears any older error so the check below sees only these four queries.
    alGetError();
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    if (alGetError() != 0 || channels < 1 || bits < 8 || frequency < 1) return -1.0f;
    // Frames are bytes divided by channels and by bytes per sample: 176,400 bytes of 16-bit stereo
    // is 44,100 frames, which at 44,100 Hz gives 1.0 second.
    const int frames = size / channels / (bits / 8);
    sound->m_fLengthInSeconds = static_cast<float>(frames) / static_cast<float>(frequency);
    return sound->m_fLengthInSeconds;
}

void Audio_SetTrackPos(int id, float seconds)
{
    if (!Audio_IsOn()) return;
    // A negative position becomes 0.
    seconds = std::max(seconds, 0.0f);
    if (Audio_IsVoiceId(id)) {
        CNoise* voice = nullptr;
        const cAudio_Sound* sound = SoundOf(id, &voice);
        if (sound == nullptr) return;
        if (sound->IsOgg()) {
            g_OggAudio.Seek_Sound(voice->mSource, seconds);
        } else if (Audio_NoiseIsPlaying(voice)) {
            alSourcef(voice->SourceName(), AL_SEC_OFFSET, seconds);
            checkAL("Set track position failed");
        }
        return;
    }
    if (IsQueueId(id)) {
        if (dbg_csol) dbg_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    // For a sound id only the stored start position changes, and only when it lies before the end:
    // with a 3.0 second sound, 3.0 is ignored.
    if (sound != nullptr && seconds < Audio_SoundLength(id)) sound->m_fTrackPosition = seconds;
}

float Audio_GetTrackPos(int id)
{
    if (!Audio_IsOn()) return 0.0f;
    if (Audio_IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr ? VoicePosition(voice) : 0.0f;
    }
    // A queue's position is read from its first voice that is not fading.
    if (IsQueueId(id)) {
        for (CNoise* voice : playingsounds)
            if (voice->mStopCounter == 0 && voice->mSoundId == id) return VoicePosition(voice);
        return 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->m_fTrackPosition : 0.0f;
}

bool Audio_GetLoopState(int voiceId)
{
    // Loop state exists only on voices; a sound id reads as false.
    if (!Audio_IsOn() || !Audio_IsVoiceId(voiceId)) return false;
    const CNoise* voice = Audio_GetNoiseFromID(voiceId);
    return voice != nullptr && voice->GetLoopState();
}

void Audio_SetLoopState(int voiceId, bool loop)
{
    if (!Audio_IsOn() || !Audio_IsVoiceId(voiceId)) return;
    CNoise* voice = nullptr;
    const cAudio_Sound* sound = SoundOf(voiceId, &voice);
    // Queue voices are not given a loop state.
    if (sound != nullptr && !sound->m_bIsQueue) voice->SetLoopState(loop);
}

// Missing voices or sounds read as 0.
double Audio_GetLoopStart(int id)
{
    if (!Audio_IsOn()) return 0.0;
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr ? voice->GetLoopStart() : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->GetLoopStart() : 0.0;
}

double Audio_GetLoopEnd(int id)
{
    if (!Audio_IsOn()) return 0.0;
    if (Audio_IsVoiceId(id)) {
        const CNoise* voice = Audio_GetNoiseFromID(id);
        return voice != nullptr ? voice->GetLoopEnd() : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->GetLoopEnd() : 0.0;
}

namespace {

// A loop point of a voice, or of a sound and then each of its voices. A sound whose length
// cannot be found keeps its loop section.
template <typename SetSound, typename SetVoice> void SetLoopPoint(int id, SetSound setSound, SetVoice setVoice)
{
    if (!Audio_IsOn()) return;
    CNoise* voice = nullptr;
    cAudio_Sound* sound = SoundOf(id, &voice);
    if (sound == nullptr || sound->m_bIsQueue) return;
    if (Audio_IsVoiceId(id)) {
        setVoice(voice);
        return;
    }
    // A sound with no cached length gets one computed; if it still is not positive, nothing
    // changes.
    if (!(sound->m_fLengthInSeconds > 0.0f) && !(Audio_SoundLength(id) > 0.0f)) return;
    // The sound is set first so that its voices copy the value the sound stored.
    setSound(sound);
    for (CNoise* v : playingsounds)
        if (v->mSoundId == id) setVoice(v);
}

}  // namespace

void Audio_SetLoopStart(int id, double seconds)
{
    SetLoopPoint(
        id, [seconds](cAudio_Sound* s) { s->SetLoopStart(seconds); },
        [id, seconds](CNoise* v) {
            // A voice id has no sound here, so its voice takes the seconds as given; a sound id
            // gives each voice the sound's stored start.
            const cAudio_Sound* s = Audio_IsVoiceId(id) ? nullptr : Audio_GetSound(id);
            v->SetLoopStart(s != nullptr ? s->m_dLoopStart : seconds);
        });
}

void Audio_SetLoopEnd(int id, double seconds)
{
    SetLoopPoint(
        id, [seconds](cAudio_Sound* s) { s->SetLoopEnd(seconds); },
        [id, seconds](CNoise* v) {
            const cAudio_Sound* s = Audio_IsVoiceId(id) ? nullptr : Audio_GetSound(id);
            v->SetLoopEnd(s != nullptr ? s->m_dLoopEnd : seconds);
        });
}
