// The audio effect framework: DSP instances (AudioEffect) that a bus runs over its mix buffer,
// and the script-visible effect structs (AudioEffectStruct) that carry an effect's type and
// parameters, make one DSP instance per bus slot that holds them and push every parameter change
// to each of their instances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "value/object_base.h"

class AudioEffect {
public:
    enum Type : int32_t {
        Bitcrusher = 0,
        Delay = 1,
        Gain = 2,
        HPF2 = 3,
        LPF2 = 4,
        Reverb1 = 5,
        Tremolo = 6,
        PeakEQ = 7,
        HiShelf = 8,
        LoShelf = 9,
        EQ = 10,
    };
    static constexpr int kNumTypes = 11;

    virtual ~AudioEffect() = default;
    // Processes one block of interleaved float frames in place.
    virtual void Process(float* buffer, size_t channels, size_t frames) = 0;
    // Applies a new value of parameter index.
    virtual void UpdateParam(size_t index, float value) = 0;
    void SetBypassState(float value) { m_bypass = value != 0.0f; }

    // A DSP instance of type from a parameter array in descriptor order; null for a type without
    // one here (the equaliser makes its instances itself; types whose DSP is not built yet).
    static std::shared_ptr<AudioEffect> Create(Type type, const float* params);

    bool m_bypass = false;
};

// One parameter of an effect type: its name (also the property name), range, default and whether
// it holds whole numbers.
struct ParamDescriptor {
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    bool integer;
};

struct ParamDescriptorTable {
    const ParamDescriptor* entries;
    size_t count;
};
// The descriptor table of a type (index 0 is always "bypass"); empty for a value outside 0 to 10.
ParamDescriptorTable AudioEffect_GetParamDescriptors(int32_t type);

class AudioEffectStruct : public VXObjectBase {
public:
    ~AudioEffectStruct() override;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // A DSP instance from the current params, kept in the instance list; a second share returned.
    virtual std::shared_ptr<AudioEffect> CreateInstance();
    // Clamps value to the parameter's descriptor (integer parameters rounded down), stores it and
    // hands it to every instance.
    virtual void SetParam(size_t index, float value);
    virtual ParamDescriptorTable GetParamDescriptors() const = 0;

    // Drops the list's share of the instance that effect names; nothing when it is not listed.
    void DestroyInstance(const std::shared_ptr<AudioEffect>& effect);
    // UpdateParam(index, value) on every instance, in creation order.
    void UpdateEffects(size_t index, float value);
    float GetParam(size_t index) const { return index < m_params.size() ? m_params[index] : 0.0f; }
    AudioEffect::Type GetType() const { return m_type; }
    size_t GetInstanceCount() const { return m_instances.size(); }

    // A struct of type with its parameters from the options struct (null allowed); null for a type
    // whose effect is not available. A script error raised by an option's conversion destroys the
    // half-built struct and passes on.
    static AudioEffectStruct* Create(int32_t type, VXObjectBase* options);
    // The numeric option name of options, or def when there is none.
    static float GetParamOrDefault(VXObjectBase* options, const char* name, float def);

    AudioEffect::Type m_type;
    std::vector<float> m_params;
    std::vector<std::shared_ptr<AudioEffect>> m_instances;

protected:
    explicit AudioEffectStruct(AudioEffect::Type type);
    // Links the class's shared prototype and sets every parameter from the options.
    void Construct(VXObjectBase** protoSlot, const char* className, const char* protoClassName,
                   const struct PropListEntry* props, int propCount, VXObjectBase* options);

private:
    void Release();
};

// The prototype accessors every struct shares.
class CInstance;
class VXRValue;
VXRValue& AudioEffect_prop_GetType(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioEffect_prop_GetBypass(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioEffect_prop_SetBypass(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

// Parameter accessors: read params[index] as a real; write a value converted to a number.
VXRValue& AudioEffect_GetParamProperty(CInstance* self, VXRValue& result, size_t index);
VXRValue& AudioEffect_SetParamProperty(CInstance* self, VXRValue& result, VXRValue** args, size_t index);
