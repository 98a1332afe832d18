/*
 * Builds the equaliser from eight separate filter structs, one per band. Each band is made from
 * its own options struct when the options object holds one under the band's property name, and
 * otherwise from that band's defaults in kBandSpecs. The equaliser struct marks its band structs
 * during collection and exposes them as getter-only properties. Each EQ instance it creates
 * receives one instance per band, observed weakly, and runs them in series over the buffer. When
 * bypassed, it copies the dry signal back afterwards.
 */
#include "audio/eq_effect.h"

#include <cmath>
#include <cstring>
#include "audio/effect_kit.h"
#include "value/gc.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/vx_rvalue.h"

namespace {

VXObjectBase* g_pEQEffectPrototype = nullptr;

// Band entries have getters only, so the band objects cannot be replaced, though their own
// property tables carry setters.
const PropListEntry kEQProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"locut", EQ_prop_GetLocut, nullptr},
    {"loshelf", EQ_prop_GetLoshelf, nullptr},
    {"eq1", EQ_prop_GetEQ1, nullptr},
    {"eq2", EQ_prop_GetEQ2, nullptr},
    {"eq3", EQ_prop_GetEQ3, nullptr},
    {"eq4", EQ_prop_GetEQ4, nullptr},
    {"hishelf", EQ_prop_GetHishelf, nullptr},
    {"hicut", EQ_prop_GetHicut, nullptr},
};

// What a band is made of and what it gets when the options hold no struct for it.
struct BandSpec {
    // Name looked up in the options object and used by the band's getter.
    const char* property;
    AudioEffect::Type type;
    // In Hz, set as parameter 1.
    float freq;
    float q;            // 0: left at the band type's default
    bool hasGain;
    double gainDb;      // without an options struct; with one every gain is 0 dB
};

// Order must match the Band enum, since MakeBands indexes both by the same b. Example: loshelf at
// 12 dB becomes 10^0.6 ≈ 3.981 linear, and eq1 at -24 dB becomes ≈ 0.0631.
const BandSpec kBandSpecs[EQEffect::NUM_BANDS] = {
    {"locut", AudioEffect::HPF2, 10.0f, 1.0f, false, 0.0},
    {"loshelf", AudioEffect::LoShelf, 200.0f, 0.0f, true, 12.0},
    {"eq1", AudioEffect::PeakEQ, 500.0f, 0.0f, true, -24.0},
    {"eq2", AudioEffect::PeakEQ, 1000.0f, 0.0f, true, 0.0},
    {"eq3", AudioEffect::PeakEQ, 2000.0f, 0.0f, true, 0.0},
    {"eq4", AudioEffect::PeakEQ, 3000.0f, 0.0f, true, 0.0},
    {"hishelf", AudioEffect::HiShelf, 5000.0f, 0.0f, true, 18.0},
    // The low-pass descriptor's largest cutoff; the frequency clamp then holds it to half the rate.
    {"hicut", AudioEffect::LPF2, 20000.0f, 1.0f, false, 0.0},
};

// Null unless self is an audio-effect object of type EQ, so getters on any other object leave
// result untouched.
EQEffectStruct* AsEQ(CInstance* self)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_AUDIO_EFFECT) return nullptr;
    auto* s = static_cast<AudioEffectStruct*>(obj);
    return s->GetType() == AudioEffect::EQ ? static_cast<EQEffectStruct*>(s) : nullptr;
}

VXRValue& BandProperty(CInstance* self, VXRValue& result, int band)
{
    EQEffectStruct* eq = AsEQ(self);
    // When there is no EQ or no band struct, result is returned as the caller passed it.
    if (eq == nullptr || eq->GetBand(band) == nullptr) return result;
    RValue v = ObjectRValue(eq->GetBand(band));
    COPY_RValue(&result, &v);
    return result;
}

// 10^(dB/20) in double precision, as a float.
float DecibelsToLinear(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The instance

void EQEffect::Process(float* buffer, size_t channels, size_t frames)
{
    // At most eight channels are handled; zero channels or zero frames do nothing.
    const size_t c = std::min<size_t>(channels, 8);
    if (c == 0 || frames == 0) return;
    m_dry.ExpandToFit(c, frames);
    // The dry copy is taken before the bands run. The bands then run even when bypassed, which
    // keeps their filter histories current while the copy is restored at the end.
    std::memcpy(m_dry.GetData(), buffer, c * frames * sizeof(float));
    for (const std::weak_ptr<AudioEffect>& band : m_bands) {
        // A band struct freed on the collector's thread meanwhile cannot take the instance away
        // during its block.
        if (std::shared_ptr<AudioEffect> instance = band.lock()) instance->Process(buffer, c, frames);
    }
    if (m_bypass) std::memcpy(buffer, m_dry.GetData(), c * frames * sizeof(float));
}

void EQEffect::UpdateParam(size_t index, float value)
{
    // Only parameter 0, bypass, applies to the equaliser instance; other indices are ignored here.
    if (index == 0) SetBypassState(value);
}

void EQEffect::RegisterBand(int band, const std::shared_ptr<AudioEffect>& instance)
{
    // band must be below NUM_BANDS; CreateInstance passes each index once.
    m_bands[band] = instance;
}

// ---------------------------------------------------------------------------------------------
// The struct

EQEffectStruct* EQEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new EQEffectStruct(), [&](EQEffectStruct* s) {
        s->Construct(&g_pEQEffectPrototype, "EQEffect", "EQEffectPrototype", kEQProperties,
                     static_cast<int>(std::size(kEQProperties)), options);
        // Bands are made only after Construct has set up the struct they belong to.
        s->MakeBands(options);
    });
}

void EQEffectStruct::MakeBands(VXObjectBase* options)
{
    // A null entry means the band takes its values from kBandSpecs.
    VXObjectBase* bandOptions[EQEffect::NUM_BANDS] = {};
    if (options != nullptr) {
        for (int b = 0; b < EQEffect::NUM_BANDS; ++b) {
            RValue v;
            JS_GetOwnProperty(options, &v, kBandSpecs[b].property);
            // Only a non-null object value counts; any other value leaves the band on its
            // defaults.
            if (KIND_RValue(&v) == VALUE_OBJECT && v.pObj != nullptr) bandOptions[b] = v.pObj;
        }
    }
    for (int b = 0; b < EQEffect::NUM_BANDS; ++b)
        m_bandStructs[b] = AudioEffectStruct::Create(kBandSpecs[b].type, bandOptions[b]);
    for (int b = 0; b < EQEffect::NUM_BANDS; ++b) {
        const BandSpec& spec = kBandSpecs[b];
        AudioEffectStruct* band = m_bandStructs[b];
        // A band built from its own options keeps the values Create gave it.
        if (bandOptions[b] != nullptr) continue;
        band->SetParam(1, spec.freq);
        // A spec q of 0 leaves the band type's own default, as for the peaking and shelf bands.
        if (spec.q != 0.0f) band->SetParam(2, spec.q);
        // Example: with no options, loshelf gets 12 dB, which is 3.981 linear; with an options
        // object lacking loshelf, it gets 0 dB, which is 1.0, a flat shelf.
        if (spec.hasGain) band->SetParam(3, DecibelsToLinear(options != nullptr ? 0.0 : spec.gainDb));
    }
    // Called for each band only after all eight exist.
    for (AudioEffectStruct* band : m_bandStructs) DeterminePotentialRoot(this, band);
}

bool EQEffectStruct::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Band structs are added as references only when the base marking returns true.
    const bool marked = AudioEffectStruct::Mark4GC(bitmap, bitCount);
    if (marked) {
        for (AudioEffectStruct* band : m_bandStructs)
            if (band != nullptr) AddGCRefObj(band, false);
    }
    return marked;
}

std::shared_ptr<AudioEffect> EQEffectStruct::CreateInstance()
{
    // Bypass comes from parameter 0. The EQ instance is kept in m_instances, and each band struct
    // makes its own instance, which the EQ only observes.
    auto eq = std::make_shared<EQEffect>(GetParam(0) != 0.0f);
    m_instances.push_back(eq);
    for (int b = 0; b < EQEffect::NUM_BANDS; ++b)
        if (m_bandStructs[b] != nullptr) eq->RegisterBand(b, m_bandStructs[b]->CreateInstance());
    return eq;
}

ParamDescriptorTable EQEffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::EQ);
}

VXRValue& EQ_prop_GetLocut(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    // Each getter returns its band struct as an object value, or leaves result as given.
    return BandProperty(self, result, EQEffect::LOCUT);
}
VXRValue& EQ_prop_GetLoshelf(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::LOSHELF);
}
VXRValue& EQ_prop_GetEQ1(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::EQ1);
}
VXRValue& EQ_prop_GetEQ2(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::EQ2);
}
VXRValue& EQ_prop_GetEQ3(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::EQ3);
}
VXRValue& EQ_prop_GetEQ4(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::EQ4);
}
VXRValue& EQ_prop_GetHishelf(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::HISHELF);
}
VXRValue& EQ_prop_GetHicut(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    return BandProperty(self, result, EQEffect::HICUT);
}
