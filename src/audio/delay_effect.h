// The delay: an interpolated tap from a five-second ring per channel, fed back into the ring.
#pragma once

#include <vector>
#include "audio/audio_buffer.h"
#include "audio/audio_effect.h"
#include "audio/effect_kit.h"

// One ring of samples per channel, interleaved by frame as every audio buffer.
class DelayLine : public AudioBuffer {
public:
    void ExpandToFit(uint64_t channels, uint64_t frames) override;
    // Advances the channel's write position by one and stores the value there.
    void Write(uint64_t channel, float value);
    // The tap seconds x sample rate frames behind the channel's latest write, interpolated.
    float Read(uint64_t channel, float seconds) const;

    std::vector<uint64_t> m_writePositions;
    int64_t m_sampleRate = 48000;
};

class DelayEffect : public AudioEffect {
public:
    explicit DelayEffect(const float* params);
    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    void SetTime(float seconds) { UpdateParam(1, seconds); }
    void SetFeedback(float feedback) { UpdateParam(2, feedback); }
    void SetMix(float mix) { UpdateParam(3, mix); }

    LinearRamp m_time;
    LinearRamp m_feedback;
    LinearRamp m_mix;
    DelayLine m_line;
};

class DelayEffectStruct : public AudioEffectStruct {
public:
    static DelayEffectStruct* New(VXObjectBase* options);
    ParamDescriptorTable GetParamDescriptors() const override;

private:
    DelayEffectStruct() : AudioEffectStruct(AudioEffect::Delay) {}
};

VX_DECLARE_EFFECT_PARAM_ACCESSORS(Delay, Time);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Delay, Feedback);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Delay, Mix);
