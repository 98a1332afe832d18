// The eight-band equaliser: a struct that owns eight band structs (a high-pass, a low shelf, four
// peaking bands, a high shelf and a low-pass) and an instance that runs the bands' own instances
// one after another.
#pragma once

#include <memory>
#include "audio/audio_buffer.h"
#include "audio/audio_effect.h"

class EQEffect : public AudioEffect {
public:
    enum Band : int { LOCUT = 0, LOSHELF, EQ1, EQ2, EQ3, EQ4, HISHELF, HICUT, NUM_BANDS };

    explicit EQEffect(bool bypass) { m_bypass = bypass; }
    void Process(float* buffer, size_t channels, size_t frames) override;
    void UpdateParam(size_t index, float value) override;
    // Observes (does not own) the band's instance, which its band struct holds.
    void RegisterBand(int band, const std::shared_ptr<AudioEffect>& instance);

    std::weak_ptr<AudioEffect> m_bands[NUM_BANDS];
    AudioBuffer m_dry;
};

class EQEffectStruct : public AudioEffectStruct {
public:
    static EQEffectStruct* New(VXObjectBase* options);

    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    std::shared_ptr<AudioEffect> CreateInstance() override;
    ParamDescriptorTable GetParamDescriptors() const override;
    AudioEffectStruct* GetBand(int band) const { return m_bandStructs[band]; }

    AudioEffectStruct* m_bandStructs[EQEffect::NUM_BANDS] = {};

private:
    EQEffectStruct() : AudioEffectStruct(AudioEffect::EQ) {}
    void MakeBands(VXObjectBase* options);
};

class CInstance;
class VXRValue;
VXRValue& EQ_prop_GetLocut(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetLoshelf(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetEQ1(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetEQ2(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetEQ3(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetEQ4(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetHishelf(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& EQ_prop_GetHicut(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
