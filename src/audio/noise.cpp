/*
 * Binds one play request to a pooled device source and keeps that voice's loop section. LoadProps
 * copies the request into the voice, takes a fresh voice id and joins the emitter's list. It then
 * calls ConfigureSource, which writes buffer, offset, looping, gain, pitch, bus and placement to
 * the source. The loop getters and setters work only while the voice is active, not stopping and
 * bound to a source. Streamed Ogg voices forward their changes to the Ogg manager by source index.
 * Other voices set the source's own loop properties.
 */
#include "audio/noise.h"

#include <algorithm>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "audio/emitter.h"
#include "audio/ogg_audio.h"

// The mask starts from the global listener mask, and LoadProps replaces it with the request's
// mask.
CNoise::CNoise() : mListenerMask(g_GlobalListenerMask) {}

uint32_t CNoise::SourceName() const
{
    // Both a missing source and an index outside the pool give 0, so callers pass name 0 to the
    // device instead of reading outside g_pAudioSources.
    if (mSource < 0 || mSource >= g_NumSources || g_pAudioSources == nullptr) return 0;
    return g_pAudioSources[mSource];
}

void CNoise::LoadProps(AudioPlaybackProperties& props)
{
    const cAudio_Sound* sound = props.sound;
    mStopCounter = 0;
    // Post-increments a global counter, so a reused CNoise gets a new id on each load. SoundLength
    // looks lengths up by this id.
    mVoiceId = g_NoiseHandleIndex++;
    mSoundId = props.soundId;
    mPriority = props.priority;
    mOffset = props.offset;
    mPitch = props.pitch;
    mListenerMask = props.listenerMask;
    // Only emitter plays keep the emitter. For other kinds the request's emitter pointer is
    // ignored and the voice joins no list.
    mEmitter = props.kind == AudioPlaybackProperties::OnEmitter ? props.emitter : nullptr;
    // A queue sound never loops, even when the request asks for looping.
    mLoop = props.loop && !(sound != nullptr && sound->m_bIsQueue);
    mGain.Set(props.gain, 0);
    // With no sound both ends are 0, and a loop end of 0 stands for the sound's end (see
    // GetTrueLoopEnd).
    mLoopStart = sound != nullptr ? sound->m_dLoopStart : 0.0;
    mLoopEnd = sound != nullptr ? sound->m_dLoopEnd : 0.0;
    if (mEmitter != nullptr) mEmitter->AddNoiseToEmitter(this);
    ConfigureSource(props);
}

void CNoise::ConfigureSource(AudioPlaybackProperties& props)
{
    const cAudio_Sound* sound = props.sound;
    const uint32_t source = SourceName();
    // An Ogg stream loops by wrapping its decode (FillOggBuffer), so the source itself must not
    // loop and no buffer is attached here.
    if (sound != nullptr && sound->IsOgg()) {
        alSourcei(source, AL_LOOPING, 0);
    } else if (sound != nullptr && !sound->m_bIsQueue) {
        // Queue sounds skip this branch. In it the sound is not a queue, so props.loop equals
        // mLoop as LoadProps set it.
        alSourcei(source, AL_BUFFER, sound->m_nALBuffer > 0 ? sound->m_nALBuffer : 0);
        alSourcef(source, AL_SEC_OFFSET, AudioPropsCalc::CalcOffset(this));
        alSourcei(source, AL_LOOPING, props.loop ? 1 : 0);
        alSourced(source, AL_LOOP_START, mLoopStart);
        alSourced(source, AL_LOOP_END, mLoopEnd);
    }
    alSourcef(source, AL_GAIN, AudioPropsCalc::CalcGain(this));
    alSourcef(source, AL_PITCH, AudioPropsCalc::CalcPitch(this));
    alSourceBus(source, AudioPropsCalc::CalcBus(this));
    alcSetListenerMask(mListenerMask);
    switch (props.kind) {
    // Emitter plays take position, velocity and falloff from the emitter, placed in world space.
    case AudioPlaybackProperties::OnEmitter: {
        const CEmitter* e = props.emitter;
        alSourcef(source, AL_MAX_DISTANCE, e->falloffMax);
        alSourcei(source, AL_SOURCE_RELATIVE, 0);
        alSource3f(source, AL_POSITION, e->x, e->y, e->z);
        alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
        alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffRef);
        alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
        alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFallOffModel());
        break;
    }
    case AudioPlaybackProperties::AtPosition:
        alSourcef(source, AL_MAX_DISTANCE, props.falloffMax);
        alSourcei(source, AL_SOURCE_RELATIVE, 0);
        alSource3f(source, AL_POSITION, props.x, props.y, props.z);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, props.falloffRef);
        alSourcef(source, AL_ROLLOFF_FACTOR, props.falloffFactor);
        alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFallOffModel());
        break;
    // Any other kind plays relative to the listener at its position, so distance does not change
    // its level.
    default:
        alSourcef(source, AL_MAX_DISTANCE, g_Audio_Max_Distance);
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        break;
    }
}

namespace {

// Every loop accessor below is gated by this check, so a stopping, inactive or sourceless voice
// reads 0 or false and ignores changes.
bool Settable(const CNoise& voice) { return voice.IsLive() && voice.HasSource(); }

double SoundLength(const CNoise& voice)
{
    // Non-positive lengths are read as 0, so callers never see a negative bound.
    const float length = Audio_SoundLength(voice.mVoiceId);
    return length > 0.0f ? length : 0.0;
}

}  // namespace

bool CNoise::GetLoopState() const { return Settable(*this) && mLoop; }
double CNoise::GetLoopStart() const { return Settable(*this) ? mLoopStart : 0.0; }
double CNoise::GetLoopEnd() const { return Settable(*this) ? mLoopEnd : 0.0; }

double CNoise::GetTrueLoopEnd() const
{
    if (!Settable(*this)) return 0.0;
    // A loop end of 0 means the sound's end: with end 0 and length 12.5 s the answer is 12.5.
    return mLoopEnd > 0.0 ? mLoopEnd : SoundLength(*this);
}

double CNoise::GetLoopLength() const
{
    if (!Settable(*this)) return 0.0;
    // Start 2 s with end 0 on a 10 s sound gives a length of 8 s.
    return GetTrueLoopEnd() - mLoopStart;
}

void CNoise::SetLoopState(bool loop)
{
    if (!Settable(*this)) return;
    mLoop = loop;
    // An Ogg voice's loop is kept by its streaming channel, addressed by source index. Any other
    // voice sets the source's loop flag directly.
    if (mbOggSound)
        g_OggAudio.SetLoopState(mSource, loop);
    else
        alSourcei(SourceName(), AL_LOOPING, loop ? 1 : 0);
}

void CNoise::SetLoopStart(double seconds)
{
    if (!Settable(*this)) return;
    // The start is kept between 0 and the loop end, or the sound's length when no end is set. With
    // end 5, a request of 7 gives 5 and -1 gives 0. An unknown length (0) forces the start to 0.
    const double limit = mLoopEnd > 0.0 ? mLoopEnd : SoundLength(*this);
    mLoopStart = std::clamp(seconds, 0.0, std::max(limit, 0.0));
    if (mbOggSound)
        g_OggAudio.SetLoopStart(mSource, mLoopStart);
    else
        alSourced(SourceName(), AL_LOOP_START, mLoopStart);
}

void CNoise::SetLoopEnd(double seconds)
{
    if (!Settable(*this)) return;
    // Zero or negative requests give a lower bound of 0, so an end of 0 (the sound's end) can be
    // set. Positive requests are raised to the loop start and then capped at the length. With
    // start 3 on a 10 s sound, 2 gives 3 and 15 gives 10.
    const double lower = seconds <= 0.0 ? 0.0 : mLoopStart;
    mLoopEnd = std::min(std::max(seconds, lower), SoundLength(*this));
    if (mbOggSound)
        g_OggAudio.SetLoopEnd(mSource, mLoopEnd);
    else
        alSourced(SourceName(), AL_LOOP_END, mLoopEnd);
}
