// The reverb: each channel through eight parallel low-pass feedback combs and four all-passes in
// series, odd channels with lengths 23 samples longer than even ones.
#pragma once

#include <memory>
#include <vector>
#include "audio/audio_effect.h"
#include "audio/effect_kit.h"

// A delay line of m_size samples whose output is low-pass filtered, scaled by m_feedback and added
// to the new input as it is written back.
class LowPassFeedbackCombFilter {
public:
    explicit LowPassFeedbackCombFilter(size_t size);
    float Process(float x)
    {
        // The sample written m_size calls ago; the constructor's minimum size of 1 keeps the
        // buffer non-empty.
        const float out = m_buffer[m_index];
        // One-pole low-pass: m_damp1 weights the previous state and m_damp2 the new sample, the
        // two summing to 1.
        m_filterStore = out * m_damp2 + m_filterStore * m_damp1;
        m_buffer[m_index] = m_filterStore * m_feedback + x;
        if (++m_index == m_size) m_index = 0;
        return out;
    }
    void SetFeedback(float feedback) { m_feedback = ClampParam(feedback, 0.0f, 1.0f); }
    void SetDamp(float damp)
    {
        m_damp1 = ClampParam(damp, 0.0f, 1.0f);
        m_damp2 = 1.0f - m_damp1;
    }

    float m_damp1 = 0.0f;
    float m_damp2 = 1.0f;
    float m_feedback = 0.0f;
    float m_filterStore = 0.0f;
    std::vector<float> m_buffer;
    size_t m_index = 0;
    size_t m_size;
};

// A delay line whose stored sample is fed back at m_feedback; Process returns the delayed sample
// minus the input.
class AllPassFilter {
public:
    explicit AllPassFilter(size_t size);
    float Process(float x)
    {
        const float b = m_buffer[m_index];
        m_buffer[m_index] = b * m_feedback + x;
        if (++m_index == m_size) m_index = 0;
        return b - x;
    }
    void SetFeedback(float feedback) { m_feedback = ClampParam(feedback, 0.0f, 1.0f); }

    float m_feedback = 0.0f;
    std::vector<float> m_buffer;
    size_t m_index = 0;
    size_t m_size;
};

// Channel k reads combs k * 8 to k * 8 + 7 and all-passes k * 4 to k * 4 + 3, for up to eight
// channels.
class Reverb1Effect : public AudioEffect {
public:
    static constexpr size_t kMaxChannels = 8;
    static constexpr size_t kCombsPerChannel = 8;
    static constexpr size_t kAllPassesPerChannel = 4;

    explicit Reverb1Effect(const float* params);
    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    void SetSize(float size);
    void SetDamp(float damp);
    void SetMix(float mix);

    // The feedback and damping last given to every comb, already mapped from the script ranges.
    float m_roomSize = 0.0f;
    float m_damping = 0.0f;
    LinearRamp m_mix;
    std::vector<std::unique_ptr<LowPassFeedbackCombFilter>> m_combs;
    std::vector<std::unique_ptr<AllPassFilter>> m_allPasses;
};

class Reverb1EffectStruct : public AudioEffectStruct {
public:
    static Reverb1EffectStruct* New(VXObjectBase* options);
    ParamDescriptorTable GetParamDescriptors() const override;

private:
    Reverb1EffectStruct() : AudioEffectStruct(AudioEffect::Reverb1) {}
};

VX_DECLARE_EFFECT_PARAM_ACCESSORS(Reverb1, Size);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Reverb1, Damp);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Reverb1, Mix);
