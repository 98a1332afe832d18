/*
 * Delays audio through a ring per channel. Each frame reads an interpolated tap time seconds
 * behind the latest write, writes the input plus feedback times that tap, and outputs the dry and
 * tapped signals blended by mix. The constructor sizes the ring for the engine's rate and output
 * channels. Parameters 0 bypass, 1 time, 2 feedback and 3 mix are clamped by the descriptor table
 * and ramp over 720 frames.
 */
#include "audio/delay_effect.h"

#include <algorithm>
#include "audio/alc_device.h"
#include "value/vx_rvalue.h"

namespace {

VXObjectBase* g_pDelayEffectPrototype = nullptr;

const PropListEntry kDelayProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"time", Delay_prop_GetTime, Delay_prop_SetTime},
    {"feedback", Delay_prop_GetFeedback, Delay_prop_SetFeedback},
    {"mix", Delay_prop_GetMix, Delay_prop_SetMix},
};

}  // namespace

void DelayLine::ExpandToFit(uint64_t channels, uint64_t frames)
{
    // Keeps at least one channel. New write positions start at 0, and existing ones are kept.
    const uint64_t c = std::max<uint64_t>(channels, 1);
    if (m_writePositions.size() < c) m_writePositions.resize(c, 0);
    AudioBuffer::ExpandToFit(c, frames);
}

void DelayLine::Write(uint64_t channel, float value)
{
    // The position moves before the store, so it always names the latest written frame.
    uint64_t& pos = m_writePositions[channel];
    pos = (pos + 1) % m_frames;
    m_data[pos * m_channels + channel] = value;
}

float DelayLine::Read(uint64_t channel, float seconds) const
{
    const float d = static_cast<float>(m_sampleRate) * seconds;
    const int whole = static_cast<int>(d);
    // Example: with write position 5, a ring of 100 and a tap of 10.25 frames, r0 wraps from -5 to
    // 95 and r1 is 94, one frame older. The result is s0 plus a quarter of the way to s1.
    const int64_t n = static_cast<int64_t>(static_cast<int32_t>(m_writePositions[channel])) - whole;
    const int64_t size = static_cast<int64_t>(m_frames);
    int64_t r0 = n;
    while (r0 < 0) r0 += size;
    int64_t r1 = n - 1;
    while (r1 < 0) r1 += size;
    const float s0 = m_data[r0 * m_channels + channel];
    const float s1 = m_data[r1 * m_channels + channel];
    return s0 + (s1 - s0) * (d - static_cast<float>(whole));
}

DelayEffect::DelayEffect(const float* params)
    : m_time(ClampToDescriptor(Delay, 1, params[1])),
      m_feedback(ClampToDescriptor(Delay, 2, params[2])),
      m_mix(ClampToDescriptor(Delay, 3, params[3]))
{
    m_bypass = params[0] != 0.0f;
    const uint32_t fs = Audio_GetEngineSampleRate();
    m_line.m_sampleRate = fs;
    // Five seconds of frames plus one, which is 240001 at 48000 Hz.
    const auto frames = static_cast<uint64_t>(static_cast<float>(fs) * 5.0f + 1.0f);
    m_line.ExpandToFit(std::max<uint32_t>(Audio_GetEngineOutputChannels(), 1), frames);
}

void DelayEffect::Process(float* buffer, size_t channels, size_t frames)
{
    // The bus hands blocks of the engine's channel count, which the line was made with; a wider
    // block keeps its extra channels dry rather than reading past the line.
    const size_t lineChannels = std::min<size_t>(channels, m_line.GetNumChannels());
    for (size_t f = 0; f < frames; ++f) {
        const float t = m_time.Advance();
        const float g = m_feedback.Advance();
        float m = m_mix.Advance();
        if (m_bypass) m = 0.0f;  // the line still takes input and feedback: echoes go on
        float* frame = buffer + f * channels;
        for (size_t k = 0; k < lineChannels; ++k) {
            const float x = frame[k];
            // Reading before writing puts a zero-second tap on the previous frame's write, so the
            // shortest echo is one frame.
            const float y = m_line.Read(k, t);
            // With feedback 0.5, one impulse returns at 1, 0.5, 0.25 and so on.
            m_line.Write(k, g * y + x);
            frame[k] = x * (1.0f - m) + y * m;
        }
    }
}

void DelayEffect::UpdateParam(size_t index, float value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    // Each clamped value starts a 720-frame ramp from wherever the parameter stands.
    case 1: m_time.Set(ClampToDescriptor(Delay, 1, value)); break;
    case 2: m_feedback.Set(ClampToDescriptor(Delay, 2, value)); break;
    case 3: m_mix.Set(ClampToDescriptor(Delay, 3, value)); break;
    default: break;
    }
}

DelayEffectStruct* DelayEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new DelayEffectStruct(), [&](DelayEffectStruct* s) {
        s->Construct(&g_pDelayEffectPrototype, "DelayEffect", "DelayEffectPrototype", kDelayProperties,
                     static_cast<int>(std::size(kDelayProperties)), options);
    });
}

ParamDescriptorTable DelayEffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::Delay);
}

VX_EFFECT_PARAM_ACCESSORS(Delay, Time, 1)
VX_EFFECT_PARAM_ACCESSORS(Delay, Feedback, 2)
VX_EFFECT_PARAM_ACCESSORS(Delay, Mix, 3)
