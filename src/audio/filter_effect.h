// Second-order filters (biquads) on a bus: high-pass, low-pass, peaking band, high shelf and low
// shelf, each a direct-form-I recursion per channel with coefficients from the cookbook formulas.
#pragma once

#include "audio/audio_effect.h"
#include "audio/effect_kit.h"

// The recursion and histories the five filters share; coefficients are divided by a0.
class BiquadEffect : public AudioEffect {
public:
    static constexpr size_t kMaxChannels = 8;

    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    virtual void CalculateCoeffs() = 0;

    float m_b0 = 1.0f, m_b1 = 0.0f, m_b2 = 0.0f, m_a1 = 0.0f, m_a2 = 0.0f;
    float m_x1[kMaxChannels] = {}, m_x2[kMaxChannels] = {};
    float m_y1[kMaxChannels] = {}, m_y2[kMaxChannels] = {};

protected:
    // Stores parameter index (1 frequency, 2 q, 3 gain) clamped, without recomputing.
    virtual void StoreParam(size_t index, float value) = 0;
};

// Low-pass and high-pass: cutoff and q.
class PassFilterEffect : public BiquadEffect {
public:
    void SetCutoff(float cutoff);
    void SetQ(float q);

    float m_cutoff = 1000.0f;
    float m_q = 1.0f;

protected:
    PassFilterEffect(Type type, const float* params);
    void StoreParam(size_t index, float value) override;

private:
    Type m_type;
};

class HPF2Effect : public PassFilterEffect {
public:
    explicit HPF2Effect(const float* params);
    void CalculateCoeffs() override;
};

class LPF2Effect : public PassFilterEffect {
public:
    explicit LPF2Effect(const float* params);
    void CalculateCoeffs() override;
};

// Peaking band and shelves: frequency, q and a linear gain.
class BandFilterEffect : public BiquadEffect {
public:
    void SetFreq(float freq);
    void SetQ(float q);
    void SetGain(float gain);

    float m_freq = 1000.0f;
    float m_q = 1.0f;
    float m_gain = 1.0f;

protected:
    BandFilterEffect(Type type, const float* params);
    void StoreParam(size_t index, float value) override;

private:
    Type m_type;
};

class PeakEQEffect : public BandFilterEffect {
public:
    explicit PeakEQEffect(const float* params);
    void CalculateCoeffs() override;
};

class HiShelfEffect : public BandFilterEffect {
public:
    explicit HiShelfEffect(const float* params);
    void CalculateCoeffs() override;
};

class LoShelfEffect : public BandFilterEffect {
public:
    explicit LoShelfEffect(const float* params);
    void CalculateCoeffs() override;
};

// A filter frequency clamped to its descriptor and to half the engine's sample rate.
float ClampFilterFrequency(AudioEffect::Type type, float value);

// Structs of the five filters: the frequency (index 1) is also held to half the sample rate.
class FilterEffectStruct : public AudioEffectStruct {
public:
    void SetParam(size_t index, float value) override;
    ParamDescriptorTable GetParamDescriptors() const override { return AudioEffect_GetParamDescriptors(m_type); }

protected:
    using AudioEffectStruct::AudioEffectStruct;
};

class HPF2EffectStruct : public FilterEffectStruct {
public:
    static HPF2EffectStruct* New(VXObjectBase* options);
    void SetCutoff(float cutoff) { SetParam(1, cutoff); }

private:
    HPF2EffectStruct() : FilterEffectStruct(AudioEffect::HPF2) {}
};

class LPF2EffectStruct : public FilterEffectStruct {
public:
    static LPF2EffectStruct* New(VXObjectBase* options);
    void SetCutoff(float cutoff) { SetParam(1, cutoff); }

private:
    LPF2EffectStruct() : FilterEffectStruct(AudioEffect::LPF2) {}
};

class PeakEQEffectStruct : public FilterEffectStruct {
public:
    static PeakEQEffectStruct* New(VXObjectBase* options);
    void SetFreq(float freq) { SetParam(1, freq); }

private:
    PeakEQEffectStruct() : FilterEffectStruct(AudioEffect::PeakEQ) {}
};

class HiShelfEffectStruct : public FilterEffectStruct {
public:
    static HiShelfEffectStruct* New(VXObjectBase* options);
    void SetFreq(float freq) { SetParam(1, freq); }

private:
    HiShelfEffectStruct() : FilterEffectStruct(AudioEffect::HiShelf) {}
};

class LoShelfEffectStruct : public FilterEffectStruct {
public:
    static LoShelfEffectStruct* New(VXObjectBase* options);
    void SetFreq(float freq) { SetParam(1, freq); }

private:
    LoShelfEffectStruct() : FilterEffectStruct(AudioEffect::LoShelf) {}
};

VX_DECLARE_EFFECT_PARAM_ACCESSORS(HPF2, Cutoff);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(HPF2, Q);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(LPF2, Cutoff);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(LPF2, Q);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(PeakEQ, Freq);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(PeakEQ, Q);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(PeakEQ, Gain);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(HiShelf, Freq);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(HiShelf, Q);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(HiShelf, Gain);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(LoShelf, Freq);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(LoShelf, Q);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(LoShelf, Gain);
