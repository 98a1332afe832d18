/*
 * Implements five second-order filters that share one direct-form-I recursion in BiquadEffect.
 * Each filter has its own coefficient design from a frequency and q, plus a linear gain for the
 * peaking and shelf filters. Parameters arrive by index (0 bypass, 1 frequency, 2 q, 3 gain)
 * through UpdateParam, which stores them clamped and then recomputes the coefficients. Frequencies
 * are also held to half the engine's sample rate, both on the instances and on the scripting
 * structs. Each struct type registers its own property table and prototype through
 * ConstructEffectStruct.
 */
#include "audio/filter_effect.h"

#include <cmath>
#include "audio/alc_device.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

namespace {

// 2π in single precision.
constexpr float kTwoPi = 6.2831855f;

struct Trig {
    // cos(w0).
    float cs;
    // sin(w0) / 2Q; a smaller q gives a larger alpha and a wider transition.
    float alpha;
};

// Designed at most this close to half the sample rate: at w0 = pi single precision puts both poles
// on the unit circle (sin(w0) even comes out negative), and rounding noise then grows without bound
// within seconds. The clamp to half the rate only bites on devices below 40 kHz.
constexpr float kMaxW0 = 0.99f * 3.14159265f;

// cos(w0) and alpha = sin(w0) / 2Q at the engine's current rate.
Trig Angles(float freq, float q)
{
    // The rate is read at each design, so coefficients follow the engine's rate at the time of the
    // call.
    const float fs = static_cast<float>(Audio_GetEngineSampleRate());
    // Example: 1000 Hz at 48000 Hz gives w0 ≈ 0.1309, well under kMaxW0; with q = 1 that gives cos
    // ≈ 0.99144 and alpha ≈ 0.06526.
    const float w0 = std::min((freq * kTwoPi) / fs, kMaxW0);
    return {std::cos(w0), std::sin(w0) / (2.0f * q)};
}

// One prototype slot per filter type, passed to Construct by address.
VXObjectBase* g_pHPF2EffectPrototype = nullptr;
VXObjectBase* g_pLPF2EffectPrototype = nullptr;
VXObjectBase* g_pPeakEQEffectPrototype = nullptr;
VXObjectBase* g_pHiShelfEffectPrototype = nullptr;
VXObjectBase* g_pLoShelfEffectPrototype = nullptr;

// The filter-specific getters and setters come from VX_EFFECT_PARAM_ACCESSORS at the end of the
// file.
const PropListEntry kHPF2Properties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"cutoff", HPF2_prop_GetCutoff, HPF2_prop_SetCutoff},
    {"q", HPF2_prop_GetQ, HPF2_prop_SetQ},
};
const PropListEntry kLPF2Properties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"cutoff", LPF2_prop_GetCutoff, LPF2_prop_SetCutoff},
    {"q", LPF2_prop_GetQ, LPF2_prop_SetQ},
};
const PropListEntry kPeakEQProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"freq", PeakEQ_prop_GetFreq, PeakEQ_prop_SetFreq},
    {"q", PeakEQ_prop_GetQ, PeakEQ_prop_SetQ},
    {"gain", PeakEQ_prop_GetGain, PeakEQ_prop_SetGain},
};
const PropListEntry kHiShelfProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"freq", HiShelf_prop_GetFreq, HiShelf_prop_SetFreq},
    {"q", HiShelf_prop_GetQ, HiShelf_prop_SetQ},
    {"gain", HiShelf_prop_GetGain, HiShelf_prop_SetGain},
};
const PropListEntry kLoShelfProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"freq", LoShelf_prop_GetFreq, LoShelf_prop_SetFreq},
    {"q", LoShelf_prop_GetQ, LoShelf_prop_SetQ},
    {"gain", LoShelf_prop_GetGain, LoShelf_prop_SetGain},
};

}  // namespace

float ClampFilterFrequency(AudioEffect::Type type, float value)
{
    // entries[1] is that type's frequency descriptor.
    const ParamDescriptor& d = AudioEffect_GetParamDescriptors(type).entries[1];
    const float half = static_cast<float>(Audio_GetEngineSampleRate()) * 0.5f;
    // The minimum is tested first, so a value below d.minimum returns d.minimum even above half
    // the rate. Example: 20000 Hz on a 32000 Hz device, with a maximum of 20000, gives min(20000,
    // 16000, 20000) = 16000.
    return value < d.minimum ? d.minimum : std::min(std::min(d.maximum, half), value);
}

// ---------------------------------------------------------------------------------------------
// The recursion

void BiquadEffect::Process(float* buffer, size_t channels, size_t frames)
{
    // The history arrays hold kMaxChannels entries, so no more channels than that are filtered.
    const size_t c = std::min(channels, kMaxChannels);
    if (frames == 0 || c == 0) return;
    // Coefficients are read once per block, so a concurrent update takes effect at the next block
    // boundary.
    const float b0 = m_b0, b1 = m_b1, b2 = m_b2, a1 = m_a1, a2 = m_a2;
    for (size_t k = 0; k < c; ++k) {
        // Histories are kept in locals for the block and written back afterwards, so the next
        // block continues the recursion without a click.
        float x1 = m_x1[k], x2 = m_x2[k], y1 = m_y1[k], y2 = m_y2[k];
        // The buffer is interleaved: channel k starts at offset k and steps by c.
        float* sample = buffer + k;
        for (size_t f = 0; f < frames; ++f, sample += c) {
            const float x = *sample;
            // y[n] = b0·x[n] + b1·x[n-1] + b2·x[n-2] - a1·y[n-1] - a2·y[n-2], with a0 already
            // divided out.
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            // Bypassed, the histories run on over the dry input so that clearing it continues.
            if (!m_bypass) *sample = y;
        }
        m_x1[k] = x1;
        m_x2[k] = x2;
        m_y1[k] = y1;
        m_y2[k] = y2;
    }
}

void BiquadEffect::UpdateParam(size_t index, float value)
{
    // Bypass alone leaves coefficients and histories as they are.
    if (index == 0) {
        SetBypassState(value);
        return;
    }
    // Indices above 3 are ignored. Index 3 on a pass filter is dropped by StoreParam but still
    // triggers a recompute.
    if (index > 3) return;
    StoreParam(index, value);
    // Runs after the store, so the design reads the new clamped value.
    CalculateCoeffs();
}

PassFilterEffect::PassFilterEffect(Type type, const float* params) : m_type(type)
{
    // params holds bypass, cutoff and q at indices 0 to 2, and they pass through the same clamps
    // as later updates.
    m_bypass = params[0] != 0.0f;
    StoreParam(1, params[1]);
    StoreParam(2, params[2]);
}

void PassFilterEffect::StoreParam(size_t index, float value)
{
    if (index == 1)
        m_cutoff = ClampFilterFrequency(m_type, value);
    else if (index == 2)
        m_q = ClampToDescriptor(m_type, 2, value);
}

void PassFilterEffect::SetCutoff(float cutoff) { UpdateParam(1, cutoff); }
void PassFilterEffect::SetQ(float q) { UpdateParam(2, q); }

// CalculateCoeffs is called in the derived constructor because a virtual call from the base
// constructor would not reach this class.
HPF2Effect::HPF2Effect(const float* params) : PassFilterEffect(HPF2, params) { CalculateCoeffs(); }

void HPF2Effect::CalculateCoeffs()
{
    const Trig t = Angles(m_cutoff, m_q);
    const float a0 = 1.0f + t.alpha;
    m_b0 = ((1.0f + t.cs) / 2.0f) / a0;
    m_b1 = -(1.0f + t.cs) / a0;
    // The numerator sums to (1+cs)/2 - (1+cs) + (1+cs)/2 = 0, so DC is fully removed.
    m_b2 = m_b0;
    m_a1 = (-2.0f * t.cs) / a0;
    m_a2 = (1.0f - t.alpha) / a0;
}

LPF2Effect::LPF2Effect(const float* params) : PassFilterEffect(LPF2, params) { CalculateCoeffs(); }

void LPF2Effect::CalculateCoeffs()
{
    const Trig t = Angles(m_cutoff, m_q);
    const float a0 = 1.0f + t.alpha;
    // Example: 1000 Hz, q 1 at 48000 Hz gives b0 ≈ 0.004016, b1 ≈ 0.008031, a1 ≈ -1.86141 and a2 ≈
    // 0.87747. The DC gain (b0+b1+b2)/(1+a1+a2) ≈ 0.016063/0.016061 ≈ 1.
    m_b0 = ((1.0f - t.cs) / 2.0f) / a0;
    m_b1 = (1.0f - t.cs) / a0;
    m_b2 = m_b0;
    m_a1 = (-2.0f * t.cs) / a0;
    m_a2 = (1.0f - t.alpha) / a0;
}

BandFilterEffect::BandFilterEffect(Type type, const float* params) : m_type(type)
{
    m_bypass = params[0] != 0.0f;
    StoreParam(1, params[1]);
    StoreParam(2, params[2]);
    StoreParam(3, params[3]);
}

void BandFilterEffect::StoreParam(size_t index, float value)
{
    if (index == 1)
        m_freq = ClampFilterFrequency(m_type, value);
    else if (index == 2)
        m_q = ClampToDescriptor(m_type, 2, value);
    else if (index == 3)
        m_gain = ClampToDescriptor(m_type, 3, value);
}

void BandFilterEffect::SetFreq(float freq) { UpdateParam(1, freq); }
void BandFilterEffect::SetQ(float q) { UpdateParam(2, q); }
void BandFilterEffect::SetGain(float gain) { UpdateParam(3, gain); }

PeakEQEffect::PeakEQEffect(const float* params) : BandFilterEffect(PeakEQ, params) { CalculateCoeffs(); }

void PeakEQEffect::CalculateCoeffs()
{
    const Trig t = Angles(m_freq, m_q);
    // A is the square root of the linear gain, so the centre frequency is scaled by A² = gain; a
    // gain of 4 gives A = 2, about +12 dB.
    const float A = std::sqrt(m_gain);
    // With gain 1, A = 1 and the numerator equals the denominator, so the band passes unchanged.
    const float a0 = 1.0f + t.alpha / A;
    m_b0 = (1.0f + t.alpha * A) / a0;
    m_b1 = (-2.0f * t.cs) / a0;
    m_b2 = (1.0f - t.alpha * A) / a0;
    // In the peaking design, a1 equals b1.
    m_a1 = m_b1;
    m_a2 = (1.0f - t.alpha / A) / a0;
}

HiShelfEffect::HiShelfEffect(const float* params) : BandFilterEffect(HiShelf, params) { CalculateCoeffs(); }

void HiShelfEffect::CalculateCoeffs()
{
    const Trig t = Angles(m_freq, m_q);
    const float A = std::sqrt(m_gain);
    const float sA2 = 2.0f * std::sqrt(A) * t.alpha;
    // With gain 1, A = 1 and b0, b1, b2 equal 1, a1, a2, so the filter is flat. Otherwise the
    // response tends to the gain near half the rate.
    const float a0 = (A + 1.0f) - (A - 1.0f) * t.cs + sA2;
    m_b0 = (A * ((A + 1.0f) + (A - 1.0f) * t.cs + sA2)) / a0;
    m_b1 = (-2.0f * A * ((A - 1.0f) + (A + 1.0f) * t.cs)) / a0;
    m_b2 = (A * ((A + 1.0f) + (A - 1.0f) * t.cs - sA2)) / a0;
    m_a1 = (2.0f * ((A - 1.0f) - (A + 1.0f) * t.cs)) / a0;
    m_a2 = ((A + 1.0f) - (A - 1.0f) * t.cs - sA2) / a0;
}

LoShelfEffect::LoShelfEffect(const float* params) : BandFilterEffect(LoShelf, params) { CalculateCoeffs(); }

void LoShelfEffect::CalculateCoeffs()
{
    const Trig t = Angles(m_freq, m_q);
    const float A = std::sqrt(m_gain);
    const float sA2 = 2.0f * std::sqrt(A) * t.alpha;
    // Mirrors the high shelf with the signs of the cs terms swapped, so the gain applies toward DC
    // instead.
    const float a0 = (A + 1.0f) + (A - 1.0f) * t.cs + sA2;
    m_b0 = (A * ((A + 1.0f) - (A - 1.0f) * t.cs + sA2)) / a0;
    m_b1 = (2.0f * A * ((A - 1.0f) - (A + 1.0f) * t.cs)) / a0;
    m_b2 = (A * ((A + 1.0f) - (A - 1.0f) * t.cs - sA2)) / a0;
    m_a1 = (-2.0f * ((A - 1.0f) + (A + 1.0f) * t.cs)) / a0;
    m_a2 = ((A + 1.0f) + (A - 1.0f) * t.cs - sA2) / a0;
}

// ---------------------------------------------------------------------------------------------
// Structs

void FilterEffectStruct::SetParam(size_t index, float value)
{
    // Only the frequency gets the extra clamp to half the rate; other indices take the base path.
    if (index != 1) {
        AudioEffectStruct::SetParam(index, value);
        return;
    }
    const float v = ClampFilterFrequency(m_type, value);
    m_params[1] = v;
    // The clamped value is both stored and passed to UpdateEffects, and instances clamp it again
    // in StoreParam.
    UpdateEffects(1, v);
}

HPF2EffectStruct* HPF2EffectStruct::New(VXObjectBase* options)
{
    // Each New differs only in its prototype slot, names and property table.
    return ConstructEffectStruct(new HPF2EffectStruct(), [&](HPF2EffectStruct* s) {
        s->Construct(&g_pHPF2EffectPrototype, "HPF2Effect", "HPF2EffectPrototype", kHPF2Properties,
                     static_cast<int>(std::size(kHPF2Properties)), options);
    });
}

LPF2EffectStruct* LPF2EffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new LPF2EffectStruct(), [&](LPF2EffectStruct* s) {
        s->Construct(&g_pLPF2EffectPrototype, "LPF2Effect", "LPF2EffectPrototype", kLPF2Properties,
                     static_cast<int>(std::size(kLPF2Properties)), options);
    });
}

PeakEQEffectStruct* PeakEQEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new PeakEQEffectStruct(), [&](PeakEQEffectStruct* s) {
        s->Construct(&g_pPeakEQEffectPrototype, "PeakEQEffect", "PeakEQEffectPrototype", kPeakEQProperties,
                     static_cast<int>(std::size(kPeakEQProperties)), options);
    });
}

HiShelfEffectStruct* HiShelfEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new HiShelfEffectStruct(), [&](HiShelfEffectStruct* s) {
        s->Construct(&g_pHiShelfEffectPrototype, "HiShelfEffect", "HiShelfEffectPrototype", kHiShelfProperties,
                     static_cast<int>(std::size(kHiShelfProperties)), options);
    });
}

LoShelfEffectStruct* LoShelfEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new LoShelfEffectStruct(), [&](LoShelfEffectStruct* s) {
        s->Construct(&g_pLoShelfEffectPrototype, "LoShelfEffect", "LoShelfEffectPrototype", kLoShelfProperties,
                     static_cast<int>(std::size(kLoShelfProperties)), options);
    });
}

// The number matches the indices StoreParam uses: 1 for frequency or cutoff, 2 for q and 3 for
// gain.
VX_EFFECT_PARAM_ACCESSORS(HPF2, Cutoff, 1)
VX_EFFECT_PARAM_ACCESSORS(HPF2, Q, 2)
VX_EFFECT_PARAM_ACCESSORS(LPF2, Cutoff, 1)
VX_EFFECT_PARAM_ACCESSORS(LPF2, Q, 2)
VX_EFFECT_PARAM_ACCESSORS(PeakEQ, Freq, 1)
VX_EFFECT_PARAM_ACCESSORS(PeakEQ, Q, 2)
VX_EFFECT_PARAM_ACCESSORS(PeakEQ, Gain, 3)
VX_EFFECT_PARAM_ACCESSORS(HiShelf, Freq, 1)
VX_EFFECT_PARAM_ACCESSORS(HiShelf, Q, 2)
VX_EFFECT_PARAM_ACCESSORS(HiShelf, Gain, 3)
VX_EFFECT_PARAM_ACCESSORS(LoShelf, Freq, 1)
VX_EFFECT_PARAM_ACCESSORS(LoShelf, Q, 2)
VX_EFFECT_PARAM_ACCESSORS(LoShelf, Gain, 3)
