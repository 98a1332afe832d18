/*
 * Holds the parameter tables of every effect type and the code that ties script-side effect
 * structs to their DSP instances. Create picks the type's New, and Construct fills m_params from
 * the options through SetParam, so every stored value is clamped to its descriptor. Each bus slot
 * that holds a struct gets its own instance from CreateInstance; each later SetParam reaches all
 * those instances through UpdateEffects under the mixer lock. The property accessors read and
 * write m_params by index once AsEffectStruct has confirmed that self is an effect struct.
 */
#include "audio/audio_effect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "audio/audio_bus.h"
#include "audio/gain_effect.h"
#include "audio/bitcrusher_effect.h"
#include "audio/delay_effect.h"
#include "audio/eq_effect.h"
#include "audio/filter_effect.h"
#include "audio/reverb_effect.h"
#include "audio/tremolo_effect.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/vx_rvalue.h"

namespace {

constexpr float kMaxFloat = FLT_MAX;
// Every table starts with this entry, so parameter 0 of any type is the bypass flag; as an integer
// in 0 to 1, a value of 0.7 floors to 0.
constexpr ParamDescriptor kBypass{"bypass", 0.0f, 1.0f, 0.0f, true};

// As a worked case, resolution accepts 2 to 16 in whole numbers, so 7.9 is stored as 7 and 1 as 2.
const ParamDescriptor kBitcrusher[] = {kBypass, {"gain", 0.0f, kMaxFloat, 1.0f, false}, {"factor", 1.0f, 100.0f, 20.0f, true},
                                       {"resolution", 2.0f, 16.0f, 8.0f, true}, {"mix", 0.0f, 1.0f, 0.8f, false}};
const ParamDescriptor kDelay[] = {kBypass, {"time", 0.0f, 5.0f, 0.2f, false}, {"feedback", 0.0f, 1.0f, 0.5f, false},
                                  {"mix", 0.0f, 1.0f, 0.35f, false}};
const ParamDescriptor kGain[] = {kBypass, {"gain", 0.0f, kMaxFloat, 0.5f, false}};
const ParamDescriptor kHPF2[] = {kBypass, {"cutoff", 10.0f, 20000.0f, 1500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
const ParamDescriptor kLPF2[] = {kBypass, {"cutoff", 10.0f, 20000.0f, 500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
const ParamDescriptor kReverb1[] = {kBypass, {"size", 0.0f, 1.0f, 0.7f, false}, {"damp", 0.0f, 1.0f, 0.1f, false},
                                    {"mix", 0.0f, 1.0f, 0.35f, false}};
const ParamDescriptor kTremolo[] = {kBypass, {"rate", 0.0f, 20.0f, 5.0f, false}, {"intensity", 0.0f, 1.0f, 1.0f, false},
                                    {"offset", 0.0f, 1.0f, 0.0f, false}, {"shape", 0.0f, 4.0f, 0.0f, true}};
const ParamDescriptor kPeakEQ[] = {kBypass, {"freq", 10.0f, 20000.0f, 1500.0f, false}, {"q", 1.0f, 100.0f, 1.0f, false},
                                   {"gain", 0.000001f, kMaxFloat, 0.01f, false}};
const ParamDescriptor kHiShelf[] = {kBypass, {"freq", 10.0f, 20000.0f, 5000.0f, false}, {"q", 1.0f, 100.0f, 1.0f, false},
                                    {"gain", 0.000001f, kMaxFloat, 0.01f, false}};
const ParamDescriptor kLoShelf[] = {kBypass, {"freq", 10.0f, 20000.0f, 500.0f, false}, {"q", 1.0f, 100.0f, 1.0f, false},
                                    {"gain", 0.000001f, kMaxFloat, 0.01f, false}};
// The equaliser type carries only the bypass parameter here.
const ParamDescriptor kEQ[] = {kBypass};

// The count comes from the array's length, so a table cannot disagree with its entries.
template <size_t N> constexpr ParamDescriptorTable Table(const ParamDescriptor (&entries)[N]) { return {entries, N}; }

// Indexed by AudioEffect::Type, so the order must follow the enum values, from Bitcrusher at 0 to
// EQ at 10.
const ParamDescriptorTable kTables[AudioEffect::kNumTypes] = {
    Table(kBitcrusher), Table(kDelay), Table(kGain), Table(kHPF2), Table(kLPF2), Table(kReverb1),
    Table(kTremolo), Table(kPeakEQ), Table(kHiShelf), Table(kLoShelf), Table(kEQ),
};

AudioEffectStruct* AsEffectStruct(CInstance* self)
{
    // Script callbacks pass the struct as a CInstance pointer; only the kind tag set in the
    // constructor lets the downcast go ahead, and anything else yields null.
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_AUDIO_EFFECT) return nullptr;
    return static_cast<AudioEffectStruct*>(obj);
}

// A property value as a float: a real's payload as it is, anything else through the conversion
// that raises the script error for a value that is no number.
float ToFloat(const RValue* v)
{
    return static_cast<float>(KIND_RValue(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v));
}

}  // namespace

ParamDescriptorTable AudioEffect_GetParamDescriptors(int32_t type)
{
    // An out-of-range type yields a table with no entries, so loops over it do nothing.
    if (type < 0 || type >= AudioEffect::kNumTypes) return {nullptr, 0};
    return kTables[type];
}

std::shared_ptr<AudioEffect> AudioEffect::Create(Type type, const float* params)
{
    switch (type) {
    case Gain: return std::make_shared<GainEffect>(params);
    case Bitcrusher: return std::make_shared<BitcrusherEffect>(params);
    case Delay: return std::make_shared<DelayEffect>(params);
    case HPF2: return std::make_shared<HPF2Effect>(params);
    case LPF2: return std::make_shared<LPF2Effect>(params);
    case Reverb1: return std::make_shared<Reverb1Effect>(params);
    case Tremolo: return std::make_shared<TremoloEffect>(params);
    case PeakEQ: return std::make_shared<PeakEQEffect>(params);
    case HiShelf: return std::make_shared<HiShelfEffect>(params);
    case LoShelf: return std::make_shared<LoShelfEffect>(params);
    // EQ and any value outside the enum fall through to null.
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Structs

AudioEffectStruct::AudioEffectStruct(AudioEffect::Type type) : VXObjectBase(0, VALUE_UNSET), m_type(type)
{
    // This tag is what AsEffectStruct checks before treating a script object as an effect struct.
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_AUDIO_EFFECT;
}

AudioEffectStruct::~AudioEffectStruct() = default;

void AudioEffectStruct::Construct(VXObjectBase** protoSlot, const char* className, const char* protoClassName,
                                  const PropListEntry* props, int propCount, VXObjectBase* options)
{
    JS_SharedPrototypeObjectConstructor(this, protoSlot, className, protoClassName, props, propCount);
    const ParamDescriptorTable table = GetParamDescriptors();
    // Zero-filled first because SetParam ignores an index not below m_params' size; no instance
    // exists yet, so the updates reach none.
    m_params.assign(table.count, 0.0f);
    // Each option passes SetParam's clamp: a Delay built with time 9 stores 5, and one without a
    // time option stores 0.2.
    for (size_t i = 0; i < table.count; ++i)
        SetParam(i, GetParamOrDefault(options, table.entries[i].name, table.entries[i].defaultValue));
}

AudioEffectStruct* AudioEffectStruct::Create(int32_t type, VXObjectBase* options)
{
    switch (type) {
    case AudioEffect::Gain: return GainEffectStruct::New(options);
    case AudioEffect::Bitcrusher: return BitcrusherEffectStruct::New(options);
    case AudioEffect::Delay: return DelayEffectStruct::New(options);
    case AudioEffect::HPF2: return HPF2EffectStruct::New(options);
    case AudioEffect::LPF2: return LPF2EffectStruct::New(options);
    case AudioEffect::Reverb1: return Reverb1EffectStruct::New(options);
    case AudioEffect::Tremolo: return TremoloEffectStruct::New(options);
    case AudioEffect::PeakEQ: return PeakEQEffectStruct::New(options);
    case AudioEffect::HiShelf: return HiShelfEffectStruct::New(options);
    case AudioEffect::LoShelf: return LoShelfEffectStruct::New(options);
    case AudioEffect::EQ: return EQEffectStruct::New(options);
    // An unknown type makes no struct.
    default: return nullptr;
    }
}

float AudioEffectStruct::GetParamOrDefault(VXObjectBase* options, const char* name, float def)
{
    // A missing options object or property yields the descriptor's default.
    if (options == nullptr || !JS_HasProperty(options, name)) return def;
    // A data property comes back borrowed, an accessor's result owned.
    RValue stored;
    // Read only to learn whether the property is an accessor, which decides who owns the value
    // fetched next.
    JS_GetProperty(options, &stored, name);
    const bool owned = JS_IsAccessorDescriptor(&stored);
    RValue value;
    SetUnset(&value);
    F_JS_Object_Get(options, &value, name);
    if (!owned) return ToFloat(&value);
    HeldRValue held;
    // The accessor's owned result goes to held, which keeps it through the conversion.
    held.value = value;
    return ToFloat(&held.value);
}

void AudioEffectStruct::SetParam(size_t index, float value)
{
    const ParamDescriptorTable table = GetParamDescriptors();
    // An index past the table or the stored array is ignored, and no instance hears of it.
    if (index >= table.count || index >= m_params.size()) return;
    const ParamDescriptor& d = table.entries[index];
    // For q in 1 to 100, 0.5 becomes 1 and 250 becomes 100; a NaN fails the minimum test and
    // std::min then returns its first argument, so NaN stores the maximum.
    float v = value < d.minimum ? d.minimum : std::min(d.maximum, value);
    // Flooring after the clamp keeps whole-number limits: factor 20.9 becomes 20.
    if (d.integer) v = std::floor(v);
    m_params[index] = v;
    // The clamped value, not the raw one, is what the instances receive.
    UpdateEffects(index, v);
}

void AudioEffectStruct::UpdateEffects(size_t index, float value)
{
    // Instances run on the device thread under the mixer lock; changing them under it too means a
    // period never sees half a change, and every instance has it before the next block.
    AudioMixerLock lock;
    for (const auto& instance : m_instances) instance->UpdateParam(index, value);
}

std::shared_ptr<AudioEffect> AudioEffectStruct::CreateInstance()
{
    // The instance starts from the current parameters in descriptor order; a type without a DSP
    // yields null, which is not listed.
    std::shared_ptr<AudioEffect> instance = AudioEffect::Create(m_type, m_params.data());
    if (instance != nullptr) m_instances.push_back(instance);
    return instance;
}

void AudioEffectStruct::DestroyInstance(const std::shared_ptr<AudioEffect>& effect)
{
    // Only the first matching share is removed, so an instance listed twice needs two calls.
    auto it = std::find(m_instances.begin(), m_instances.end(), effect);
    if (it != m_instances.end()) m_instances.erase(it);
}

bool AudioEffectStruct::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Only the base object is marked; the instance and parameter lists are plain C++ members.
    return VXObjectBase::Mark4GC(bitmap, bitCount);
}

void AudioEffectStruct::Release()
{
    // While instances exist, the mixer first empties every bus slot this struct fills; with no
    // mixer this step is skipped.
    if (!m_instances.empty() && g_pAudioMixer != nullptr) g_pAudioMixer.load()->RemoveEffectsFromStruct(this);
    // Cleared under the mixer lock so the change cannot overlap a period the device thread mixes
    // under that lock.
    AudioMixerLock lock;
    m_instances.clear();
    m_params.clear();
}

void AudioEffectStruct::Free(bool keepMap)
{
    // Variables go first, then instances and params, and the object deletes itself, so nothing may
    // use it after this call.
    FreeVars(this, keepMap, nullptr);
    Release();
    delete this;
}

void AudioEffectStruct::ThreadFree(bool keepMap, GCContext* ctx)
{
    // Same order as Free, with the collector context passed to FreeVars.
    FreeVars(this, keepMap, ctx);
    Release();
    delete this;
}

// ---------------------------------------------------------------------------------------------
// Property accessors

VXRValue& AudioEffect_prop_GetType(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    // The previous result is released and the payload zeroed, so a self that is no effect struct
    // reads as int32 0.
    FREE_RValue(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_INT32;
    if (AudioEffectStruct* s = AsEffectStruct(self)) result.v32 = s->GetType();
    return result;
}

VXRValue& AudioEffect_prop_GetBypass(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    AudioEffectStruct* s = AsEffectStruct(self);
    // Parameter 0 is the bypass flag; anything that is no effect struct reads false.
    result = VXRValue(s != nullptr && s->GetParam(0) != 0.0f);
    return result;
}

VXRValue& AudioEffect_prop_SetBypass(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    AudioEffectStruct* s = AsEffectStruct(self);
    // Without a struct or an argument the result is left as it came.
    if (s == nullptr || argc < 1) return result;
    const bool bypass = BOOL_RValue(args[0]);
    // Going through SetParam stores exactly 1 or 0 and forwards index 0 to every instance.
    s->SetParam(0, bypass ? 1.0f : 0.0f);
    return result;
}

VXRValue& AudioEffect_GetParamProperty(CInstance* self, VXRValue& result, size_t index)
{
    AudioEffectStruct* s = AsEffectStruct(self);
    // The float parameter is widened to a double real; a self that is no effect struct reads 0.
    result = VXRValue(static_cast<double>(s != nullptr ? s->GetParam(index) : 0.0f));
    return result;
}

VXRValue& AudioEffect_SetParamProperty(CInstance* self, VXRValue& result, VXRValue** args, size_t index)
{
    AudioEffectStruct* s = AsEffectStruct(self);
    if (s == nullptr || args == nullptr) return result;
    // Converted first: a value that is no number raises before anything changes.
    const float value = ToFloat(args[0]);
    s->SetParam(index, value);
    return result;
}
