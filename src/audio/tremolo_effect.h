// The tremolo: each channel's level swung by a table-driven low-frequency oscillator, with the odd
// channels' oscillators shifted in phase against the even ones.
#pragma once

#include <cstdint>
#include "audio/audio_effect.h"
#include "audio/effect_kit.h"

namespace LFO {
enum Shape : int32_t { RampDown = 0, RampUp = 1, Sine = 2, Square = 3, Triangle = 4 };
}

// A table of 512 values over [0, 1), read with linear interpolation.
class Wavetable {
public:
    static constexpr int kSize = 512;

    Wavetable() = default;
    ~Wavetable() { DeInit(); }
    Wavetable(const Wavetable&) = delete;
    Wavetable& operator=(const Wavetable&) = delete;

    // Entry i = function(i / 512); false when the table cannot be allocated.
    bool Init(float (*function)(float));
    // The interpolated value at position (clamped to [0, 1]); 1 without a table.
    float Read(float position) const;
    bool IsInitialised() const { return m_table != nullptr; }
    const float* Data() const { return m_table; }
    void DeInit();

private:
    float* m_table = nullptr;
};

class WavetableLFO {
public:
    // Builds the five shared shape tables on first use.
    WavetableLFO();
    void SetFs(uint64_t sampleRate);
    void SetFreq(float hz);
    void UpdatePhaseInc();
    void SetPhaseOffset(float offset);
    void SetShape(int32_t shape);
    // The value at the current phase; then the phase advances one frame. 1 when the shape's table
    // is missing.
    float Read();

    // The shared table of a shape, or null while it could not be built.
    static const float* Table(int32_t shape);

    uint64_t m_sampleRate = 48000;
    int32_t m_shape = LFO::RampDown;
    float m_freq = 1.0f;
    float m_phase = 0.0f;
    float m_phaseInc = 0.0f;
    float m_phaseOffset = 0.0f;
};

class TremoloEffect : public AudioEffect {
public:
    static constexpr size_t kMaxChannels = 8;

    explicit TremoloEffect(const float* params);
    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    void SetRate(float hz);
    void SetIntensity(float intensity);
    void SetOffset(float offset);
    void SetShape(float shape);

    OnePoleGlide m_intensity;
    WavetableLFO m_lfos[kMaxChannels];
};

class TremoloEffectStruct : public AudioEffectStruct {
public:
    static TremoloEffectStruct* New(VXObjectBase* options);
    ParamDescriptorTable GetParamDescriptors() const override;

private:
    TremoloEffectStruct() : AudioEffectStruct(AudioEffect::Tremolo) {}
};

VX_DECLARE_EFFECT_PARAM_ACCESSORS(Tremolo, Rate);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Tremolo, Intensity);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Tremolo, Offset);
VX_DECLARE_EFFECT_PARAM_ACCESSORS(Tremolo, Shape);
