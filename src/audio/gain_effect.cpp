/*
 * Applies one gain level to interleaved sample frames and exposes it to scripts as a struct with
 * type, bypass and gain properties. Parameter index 0 is bypass and index 1 is gain, both in the
 * constructor's array and in UpdateParam, and the gain property reads and writes index 1.
 */
#include "audio/gain_effect.h"

#include <algorithm>
#include <cfloat>
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

namespace {

// Negative values and NaN become 0, and positive infinity becomes the largest finite float.
float ClampGain(float gain)
{
    // NaN reads as no gain rather than spreading through the bus.
    if (!(gain >= 0.0f)) return 0.0f;
    return std::min(gain, FLT_MAX);
}

VXObjectBase* g_pGainEffectPrototype = nullptr;

const PropListEntry kGainProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"gain", Gain_prop_GetGain, Gain_prop_SetGain},
};

}  // namespace

GainEffect::GainEffect(const float* params)
{
    m_bypass = params[0] != 0.0f;
    m_gainTarget = m_smoothedGain = ClampGain(params[1]);
}

void GainEffect::Process(float* buffer, size_t channels, size_t frames)
{
    // One-pole smoothing per frame, s = s*a + target*b, where a + b is about 1, so s settles on
    // the target; going from s = 0 toward a target of 1, the first frame gives about 0.0258.
    const float a = m_a;
    const float bt = m_gainTarget * m_b;
    float s = m_smoothedGain;
    // Bypass, or zero channels, still advances the smoothed gain but leaves the buffer untouched.
    if (m_bypass || channels == 0) {
        for (size_t f = 0; f < frames; ++f) s = s * a + bt;
    } else if (channels == 2) {
        for (size_t f = 0; f < frames; ++f) {
            s = s * a + bt;
            buffer[2 * f] *= s;
            buffer[2 * f + 1] *= s;
        }
    } else {
        for (size_t f = 0; f < frames; ++f) {
            s = s * a + bt;
            float* frame = buffer + f * channels;
            for (size_t c = 0; c < channels; ++c) frame[c] *= s;
        }
    }
    m_smoothedGain = s;
}

void GainEffect::UpdateParam(size_t index, float value)
{
    if (index == 0)
        SetBypassState(value);
    else if (index == 1)
        SetGain(value);
}

void GainEffect::SetGain(float gain)
{
    m_gainTarget = m_smoothedGain = ClampGain(gain);
}

GainEffectStruct* GainEffectStruct::New(VXObjectBase* options)
{
    auto* s = new GainEffectStruct();
    // If Construct throws, the half-built struct is freed and the exception passes on to the
    // caller.
    try {
        s->Construct(&g_pGainEffectPrototype, "GainEffect", "GainEffectPrototype", kGainProperties,
                     static_cast<int>(std::size(kGainProperties)), options);
    } catch (...) {
        VXObjectBase::Free(s, false);
        throw;
    }
    return s;
}

ParamDescriptorTable GainEffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::Gain);
}

VXRValue& Gain_prop_GetGain(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return AudioEffect_GetParamProperty(self, result, 1);
}

VXRValue& Gain_prop_SetGain(CInstance* self, CInstance*, VXRValue& result, int, VXRValue** args)
{
    return AudioEffect_SetParamProperty(self, result, args, 1);
}
