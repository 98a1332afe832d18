/*
 * Crushes audio: each frame's input is scaled by a gliding gain, clamped to [-1, 1], captured once
 * every factor frames, held between captures, snapped to a grid of resolution bits and blended
 * with the dry input by a ramped mix. Indices 0 to 4 (bypass, gain, factor, resolution, mix) mean
 * the same in the constructor's array and in UpdateParam, and every value is clamped by the
 * descriptor table the struct reports.
 */
#include "audio/bitcrusher_effect.h"

#include <cmath>
#include "value/vx_rvalue.h"

namespace {

VXObjectBase* g_pBitcrusherEffectPrototype = nullptr;

const PropListEntry kBitcrusherProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"gain", Bitcrusher_prop_GetGain, Bitcrusher_prop_SetGain},
    {"factor", Bitcrusher_prop_GetFactor, Bitcrusher_prop_SetFactor},
    {"resolution", Bitcrusher_prop_GetResolution, Bitcrusher_prop_SetResolution},
    {"mix", Bitcrusher_prop_GetMix, Bitcrusher_prop_SetMix},
};

// h on the grid of l0 - 1 steps above zero and l0 below (halves away from zero).
float Quantise(float h, int32_t l0)
{
    // With l0 = 4 (3 bits), 0.5 uses 3 levels: round(1.5) = 2, giving 0.667. -0.5 uses 4 levels
    // and stays -0.5, and 1.0 stays 1.0.
    const float levels = static_cast<float>(h > 0.0f ? l0 - 1 : l0);
    return std::round(h * levels) / levels;
}

}  // namespace

BitcrusherEffect::BitcrusherEffect(const float* params)
    : m_gain(ClampToDescriptor(Bitcrusher, 1, params[1])), m_mix(ClampToDescriptor(Bitcrusher, 4, params[4]))
{
    m_bypass = params[0] != 0.0f;
    m_factor = static_cast<int32_t>(ClampToDescriptor(Bitcrusher, 2, params[2]));
    m_resolution = static_cast<int32_t>(ClampToDescriptor(Bitcrusher, 3, params[3]));
}

void BitcrusherEffect::Process(float* buffer, size_t channels, size_t frames)
{
    const size_t c = std::min(channels, kMaxChannels);
    // The glide runs on a local copy that is stored back after the block, so it carries on across
    // blocks.
    float g = m_gain.current;
    for (size_t f = 0; f < frames; ++f) {
        g = m_gain.Step(g);
        const float m = m_mix.Advance();
        const int32_t l0 = int32_t{1} << (m_resolution - 1);
        float* frame = buffer + f * c;
        // Factor 1 keeps the counter at 0, so every frame is captured. Factor 4 captures frames 0,
        // 4 and 8 and holds each for three more.
        if (m_counter == 0) {
            for (size_t k = 0; k < c; ++k) {
                const float x = frame[k];
                const float h = ClampParam(x * g, -1.0f, 1.0f);
                if (m_bypass) {
                    // Bypassed, it keeps capturing (unquantised) and counting.
                    m_held[k] = h;
                } else {
                    m_held[k] = Quantise(h, l0);
                    frame[k] = m_held[k] * m + x * (1.0f - m);
                }
            }
        } else if (!m_bypass) {
            for (size_t k = 0; k < c; ++k) {
                const float x = frame[k];
                m_held[k] = Quantise(m_held[k], l0);
                frame[k] = m_held[k] * m + x * (1.0f - m);
            }
        }
        m_counter = (m_counter + 1) % static_cast<uint64_t>(m_factor);
    }
    m_gain.current = g;
}

void BitcrusherEffect::UpdateParam(size_t index, float value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetGain(value); break;
    case 2: SetFactor(value); break;
    case 3: SetResolution(value); break;
    case 4: SetMix(value); break;
    default: break;
    }
}

// Only the target moves, and Process glides toward it. A new mix ramps over 720 frames, while
// factor and resolution apply at once.
void BitcrusherEffect::SetGain(float gain) { m_gain.target = ClampToDescriptor(Bitcrusher, 1, gain); }
void BitcrusherEffect::SetFactor(float factor) { m_factor = static_cast<int32_t>(ClampToDescriptor(Bitcrusher, 2, factor)); }
void BitcrusherEffect::SetResolution(float bits)
{
    m_resolution = static_cast<int32_t>(ClampToDescriptor(Bitcrusher, 3, bits));
}
void BitcrusherEffect::SetMix(float mix) { m_mix.Set(ClampToDescriptor(Bitcrusher, 4, mix)); }

BitcrusherEffectStruct* BitcrusherEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new BitcrusherEffectStruct(), [&](BitcrusherEffectStruct* s) {
        s->Construct(&g_pBitcrusherEffectPrototype, "BitcrusherEffect", "BitcrusherEffectPrototype",
                     kBitcrusherProperties, static_cast<int>(std::size(kBitcrusherProperties)), options);
    });
}

ParamDescriptorTable BitcrusherEffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::Bitcrusher);
}

VX_EFFECT_PARAM_ACCESSORS(Bitcrusher, Gain, 1)
VX_EFFECT_PARAM_ACCESSORS(Bitcrusher, Factor, 2)
VX_EFFECT_PARAM_ACCESSORS(Bitcrusher, Resolution, 3)
VX_EFFECT_PARAM_ACCESSORS(Bitcrusher, Mix, 4)
