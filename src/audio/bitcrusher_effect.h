// The bitcrusher: holds a captured sample for a number of frames and quantises it to a signed grid
// of a number of bits, mixed with the dry input.
#pragma once

#include <cstdint>
#include "audio/audio_effect.h"
#include "audio/effect_kit.h"

class BitcrusherEffect : public AudioEffect {
public:
    static constexpr size_t kMaxChannels = 8;

    explicit BitcrusherEffect(const float* params);
    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    void SetGain(float gain);
    void SetFactor(float factor);
    void SetResolution(float bits);
    void SetMix(float mix);

    OnePoleGlide m_gain;
    int32_t m_factor = 1;
    int32_t m_resolution = 16;
    LinearRamp m_mix;
    float m_held[kMaxChannels] = {};
    uint64_t m_counter = 0;
};

class BitcrusherEffectStruct : public AudioEffectStruct {
public:
    static BitcrusherEffectStruct* New(VXObjectBase* options);
    ParamDescriptorTable GetParamDescriptors() const override;

private:
    BitcrusherEffectStruct() : AudioEffectStruct(AudioEffect::Bitcrusher) {}
};

VX_DECLARE_EFFECT_PARAM_ACCESSORS(Bitcrusher, Gain);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Bitcrusher, Factor);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Bitcrusher, Resolution);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Bitcrusher, Mix);
