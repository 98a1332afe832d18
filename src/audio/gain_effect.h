// The gain effect: one level applied to every sample of a bus. Also the gain stage every bus runs
// after its effect slots.
#pragma once

#include "audio/audio_effect.h"

class GainEffect : public AudioEffect {
public:
    // A bus's gain stage: gain 1.
    GainEffect() = default;
    // From a parameter array: bypass, gain.
    explicit GainEffect(const float* params);

    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    // Clamped to [0, the largest float]; applies in full from the next frame.
    void SetGain(float gain);
    float GetGain() const { return m_gainTarget; }

    float m_gainTarget = 1.0f;
    float m_b = 0.025840223f;
    float m_a = 0.97415978f;  // e^(-pi/120)
    float m_smoothedGain = 1.0f;
};

class GainEffectStruct : public AudioEffectStruct {
public:
    // Registers the new struct with the collector; parameters from options (null allowed).
    static GainEffectStruct* New(VXObjectBase* options);
    ParamDescriptorTable GetParamDescriptors() const override;

private:
    GainEffectStruct() : AudioEffectStruct(AudioEffect::Gain) {}
};

VXRValue& Gain_prop_GetGain(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& Gain_prop_SetGain(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
