/*
 * Builds the per-channel comb and all-pass banks of Reverb1Effect, runs them over interleaved
 * frames and maps script parameters onto them. The constructor creates every filter before calling
 * SetSize and SetDamp, because those reach only filters already in the vectors. Process reads
 * channel k's eight combs and four all-passes at fixed offsets k * 8 and k * 4.
 */
#include "audio/reverb_effect.h"

#include "value/vx_rvalue.h"

namespace {

// Comb and all-pass lengths in samples, whatever the sample rate; odd channels take the second set.
constexpr size_t kCombLengths[2][8] = {
    {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
    {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
};
constexpr size_t kAllPassLengths[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

VXObjectBase* g_pReverb1EffectPrototype = nullptr;

const PropListEntry kReverb1Properties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"size", Reverb1_prop_GetSize, Reverb1_prop_SetSize},
    {"damp", Reverb1_prop_GetDamp, Reverb1_prop_SetDamp},
    {"mix", Reverb1_prop_GetMix, Reverb1_prop_SetMix},
};

}  // namespace

LowPassFeedbackCombFilter::LowPassFeedbackCombFilter(size_t size)
    : m_buffer(std::max<size_t>(size, 1), 0.0f), m_size(std::max<size_t>(size, 1))
{
}

AllPassFilter::AllPassFilter(size_t size) : m_buffer(std::max<size_t>(size, 1), 0.0f), m_size(std::max<size_t>(size, 1)) {}

Reverb1Effect::Reverb1Effect(const float* params) : m_mix(ClampToDescriptor(Reverb1, 3, params[3]))
{
    m_combs.reserve(kMaxChannels * kCombsPerChannel);
    m_allPasses.reserve(kMaxChannels * kAllPassesPerChannel);
    // Each pass adds one even channel's set and then one odd channel's, so four passes give 64
    // combs and 32 all-passes in channel order, as reserved.
    for (size_t pair = 0; pair < kMaxChannels / 2; ++pair) {
        for (const auto& set : kCombLengths)
            for (size_t length : set) m_combs.push_back(std::make_unique<LowPassFeedbackCombFilter>(length));
        for (const auto& set : kAllPassLengths)
            for (size_t length : set) {
                m_allPasses.push_back(std::make_unique<AllPassFilter>(length));
                m_allPasses.back()->SetFeedback(0.5f);
            }
    }
    m_bypass = params[0] != 0.0f;
    SetSize(params[1]);
    SetDamp(params[2]);
}

void Reverb1Effect::Process(float* buffer, size_t channels, size_t frames)
{
    const size_t c = std::min(channels, kMaxChannels);
    for (size_t f = 0; f < frames; ++f) {
        float m = m_mix.Advance();
        // With m at 0 the blend below returns exactly the input x.
        if (m_bypass) m = 0.0f;  // the filters still ring on
        float* frame = buffer + f * c;
        for (size_t k = 0; k < c; ++k) {
            const float x = frame[k];
            // Each comb takes the input scaled by 0.015; their eight outputs are summed and then
            // passed through the all-passes in series.
            const float in = x * 0.015f;
            float sum = 0.0f;
            for (size_t i = 0; i < kCombsPerChannel; ++i) sum += m_combs[k * kCombsPerChannel + i]->Process(in);
            float y = sum;
            for (size_t i = 0; i < kAllPassesPerChannel; ++i) y = m_allPasses[k * kAllPassesPerChannel + i]->Process(y);
            // A linear blend: mix 0.25 gives a quarter wet and three quarters dry.
            frame[k] = y * m + x * (1.0f - m);
        }
    }
}

// Indices follow the params order of the constructor: 0 bypass, 1 size, 2 damp, 3 mix.
void Reverb1Effect::UpdateParam(size_t index, float value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetSize(value); break;
    case 2: SetDamp(value); break;
    case 3: SetMix(value); break;
    default: break;
    }
}

void Reverb1Effect::SetSize(float size)
{
    // Maps [0, 1] onto comb feedback 0.7 to 0.98; size 0.5 gives 0.84.
    m_roomSize = ClampParam(size, 0.0f, 1.0f) * 0.28f + 0.7f;
    for (auto& comb : m_combs) comb->SetFeedback(m_roomSize);
}

void Reverb1Effect::SetDamp(float damp)
{
    // Damping spans 0 to 0.4; damp 1 leaves each comb's low-pass at 0.4 of its old state and 0.6
    // of the new sample.
    m_damping = ClampParam(damp, 0.0f, 1.0f) * 0.4f;
    for (auto& comb : m_combs) comb->SetDamp(m_damping);
}

void Reverb1Effect::SetMix(float mix)
{
    // The mix is ramped by m_mix, which Process advances once per frame.
    m_mix.Set(ClampParam(mix, 0.0f, 1.0f));
}

Reverb1EffectStruct* Reverb1EffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new Reverb1EffectStruct(), [&](Reverb1EffectStruct* s) {
        s->Construct(&g_pReverb1EffectPrototype, "Reverb1Effect", "Reverb1EffectPrototype", kReverb1Properties,
                     static_cast<int>(std::size(kReverb1Properties)), options);
    });
}

ParamDescriptorTable Reverb1EffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::Reverb1);
}

// The indices match the cases of UpdateParam.
VX_EFFECT_PARAM_ACCESSORS(Reverb1, Size, 1)
VX_EFFECT_PARAM_ACCESSORS(Reverb1, Damp, 2)
VX_EFFECT_PARAM_ACCESSORS(Reverb1, Mix, 3)
