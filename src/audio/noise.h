// One voice: a play of a sound, bound for life to one device source of the pool.
#pragma once

#include <cstdint>
#include "audio/time_ramp.h"

class CEmitter;
struct AudioPlaybackProperties;

class CNoise {
public:
    CNoise();

    // Takes a play request: a fresh voice id, the request's settings and the sound's loop
    // section; joins the emitter's list for an emitter play; then configures the source.
    void LoadProps(AudioPlaybackProperties& props);
    // Sets the source's buffer, offset, loop, gain, pitch, bus, mask and placement for the play.
    void ConfigureSource(AudioPlaybackProperties& props);

    // The loop section: setters act, and getters answer, only for an active, not stopping voice
    // with a source.
    bool GetLoopState() const;
    void SetLoopState(bool loop);
    double GetLoopStart() const;
    void SetLoopStart(double seconds);
    double GetLoopEnd() const;
    void SetLoopEnd(double seconds);
    double GetTrueLoopEnd() const;
    double GetLoopLength() const;

    bool IsLive() const { return mActive && mStopCounter == 0; }
    bool HasSource() const { return mSource >= 0; }
    // The device name of the voice's source; 0 without one.
    uint32_t SourceName() const;

    bool mActive = false;
    int32_t mStopCounter = 0;     // 1 to 3 during a soft stop
    bool mbOggSound = false;
    bool mStopRequested = false;  // an Ogg stop not yet confirmed by the stream
    int32_t mSource = -1;
    int32_t mVoiceId = 0;
    int32_t mSoundId = -1;
    float mPriority = 0.0f;
    bool mLoop = false;
    TimeRampedParamLinear mGain{1.0f};
    float mOffset = -1.0f;  // -1: the sound's track position
    float mPitch = 1.0f;
    uint32_t mListenerMask = 1;
    CEmitter* mEmitter = nullptr;
    double mLoopStart = 0.0;
    double mLoopEnd = 0.0;
};
