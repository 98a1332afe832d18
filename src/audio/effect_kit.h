// Pieces the effect types share: the linear parameter ramp, the construction of a struct with its
// class prototype, and the property accessors of one parameter.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include "audio/audio_effect.h"
#include "value/struct_builtins.h"

// A parameter that glides to each new value over 720 frames, advanced once per frame.
struct LinearRamp {
    static constexpr uint64_t kLength = 720;

    explicit LinearRamp(float value = 0.0f) : target(value), current(value) {}
    void Set(float value)
    {
        target = value;
        step = (target - current) / static_cast<float>(kLength);
        remaining = kLength;
    }
    float Advance()
    {
        if (remaining > 0) {
            current += step;
            --remaining;
        } else {
            current = target;
            step = 0.0f;
        }
        return current;
    }

    float target;
    float current;
    float step = 0.0f;
    uint64_t remaining = 0;
    uint64_t length = kLength;
};

// A parameter that glides to its target by one pole, e^(-pi/360) of the gap left per frame.
struct OnePoleGlide {
    static constexpr float kA = 0.99131131f;  // e^(-pi/360)
    static constexpr float kB = 0.0086886883f;

    explicit OnePoleGlide(float value = 1.0f) : target(value), current(value) {}
    // The value after one more frame, from the value before it.
    float Step(float value) const { return value * kA + target * kB; }

    float target;
    float current;
};

inline float ClampParam(float value, float lo, float hi) { return value < lo ? lo : std::min(hi, value); }

// value clamped to descriptor index of type (integer parameters rounded down): a DSP instance
// clamps again what its struct already clamped, so it always starts within range.
inline float ClampToDescriptor(AudioEffect::Type type, size_t index, float value)
{
    const ParamDescriptorTable table = AudioEffect_GetParamDescriptors(type);
    if (index >= table.count) return value;
    const ParamDescriptor& d = table.entries[index];
    const float v = ClampParam(value, d.minimum, d.maximum);
    return d.integer ? std::floor(v) : v;
}

// Runs construct on a new struct; a script error raised by an option destroys the half-built
// struct and passes on.
template <typename S, typename F> S* ConstructEffectStruct(S* s, F&& construct)
{
    try {
        construct(s);
    } catch (...) {
        VXObjectBase::Free(s, false);
        throw;
    }
    return s;
}

// The getter and setter Prefix_prop_GetName / Prefix_prop_SetName of parameter index.
#define VX_EFFECT_PARAM_ACCESSORS(Prefix, Name, Index)                                                              \
    VXRValue& Prefix##_prop_Get##Name(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)               \
    {                                                                                                               \
        return AudioEffect_GetParamProperty(self, result, Index);                                                   \
    }                                                                                                               \
    VXRValue& Prefix##_prop_Set##Name(CInstance* self, CInstance*, VXRValue& result, int, VXRValue** args)          \
    {                                                                                                               \
        return AudioEffect_SetParamProperty(self, result, args, Index);                                             \
    }

#define VX_DECLARE_EFFECT_PARAM_ACCESSORS(Prefix, Name)                                                             \
    VXRValue& Prefix##_prop_Get##Name(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args); \
    VXRValue& Prefix##_prop_Set##Name(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
