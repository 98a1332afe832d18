/*
 * Builds five shared waveform tables once per process, drives one table-reading oscillator per
 * channel and scales each sample by a blend of 1 and the oscillator's value. Building and lookup
 * share a mutex until the set is complete; after that, lookups skip the lock through the acquire
 * load of g_shapeTablesComplete. The effect sets its oscillators from the params array. Process
 * then steps the intensity glide and every oscillator once per frame, bypassed or not.
 */
#include "audio/tremolo_effect.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include "audio/alc_device.h"
#include "platform/memory_manager.h"
#include "value/vx_rvalue.h"

namespace {

constexpr int kNumShapes = 5;

float RampDown(float u) { return 1.0f - u; }
float RampUp(float u) { return u; }
float Sine(float u) { return (std::sin(u * 6.2831855f - 1.5707964f) + 1.0f) * 0.5f; }
float Square(float u) { return u < 0.5f ? 0.0f : 1.0f; }
float Triangle(float u) { return u < 0.5f ? 2.0f * u : 2.0f - 2.0f * u; }

// All five map [0, 1) into [0, 1], so the gain 1 - s + l * s stays within [0, 1] for s in [0, 1].
constexpr float (*kShapeFunctions[kNumShapes])(float) = {RampDown, RampUp, Sine, Square, Triangle};

// One set for the process, freed at exit by the tables' destructors; read-only once complete.
Wavetable g_shapeTables[kNumShapes];
std::atomic<bool> g_shapeTablesComplete{false};
std::mutex g_shapeTablesMutex;

void BuildShapeTables()
{
    // This is the fast path once the set is complete; otherwise the lock keeps building and
    // Table's partial reads from overlapping.
    if (g_shapeTablesComplete.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(g_shapeTablesMutex);
    for (int s = 0; s < kNumShapes; ++s) {
        // A failed allocation leaves the set incomplete for a later LFO to try again.
        if (!g_shapeTables[s].IsInitialised() && !g_shapeTables[s].Init(kShapeFunctions[s])) return;
    }
    // Release pairs with the acquire loads, so a reader that sees true also sees every table's
    // entries.
    g_shapeTablesComplete.store(true, std::memory_order_release);
}

// Linear interpolation at p in [0, 512], the entry after 511 being entry 0.
float Interpolate(const float* table, float p)
{
    // A p of 511.5 blends entries 511 and 0 equally; a p of 512 wraps to entry 0.
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    const float lo = table[i % Wavetable::kSize];
    const float hi = table[(i + 1) % Wavetable::kSize];
    return lo + (hi - lo) * f;
}

VXObjectBase* g_pTremoloEffectPrototype = nullptr;

const PropListEntry kTremoloProperties[] = {
    {"type", AudioEffect_prop_GetType, nullptr},
    {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass},
    {"rate", Tremolo_prop_GetRate, Tremolo_prop_SetRate},
    {"intensity", Tremolo_prop_GetIntensity, Tremolo_prop_SetIntensity},
    {"offset", Tremolo_prop_GetOffset, Tremolo_prop_SetOffset},
    {"shape", Tremolo_prop_GetShape, Tremolo_prop_SetShape},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables and the oscillator

bool Wavetable::Init(float (*function)(float))
{
    // Freeing first lets Init be called again without leaking the old table.
    DeInit();
    m_table = static_cast<float*>(vx_malloc(kSize * sizeof(float)));
    if (m_table == nullptr) return false;
    for (int i = 0; i < kSize; ++i) m_table[i] = function(static_cast<float>(i) / kSize);
    return true;
}

float Wavetable::Read(float position) const
{
    if (m_table == nullptr) return 1.0f;
    return Interpolate(m_table, ClampParam(position, 0.0f, 1.0f) * kSize);
}

void Wavetable::DeInit()
{
    vx_free(m_table);
    m_table = nullptr;
}

const float* WavetableLFO::Table(int32_t shape)
{
    if (shape < 0 || shape >= kNumShapes) return nullptr;
    // Tables are only written while the set is incomplete, under the lock; readers of a partial
    // set see a table or none.
    if (!g_shapeTablesComplete.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_shapeTablesMutex);
        return g_shapeTables[shape].IsInitialised() ? g_shapeTables[shape].Data() : nullptr;
    }
    return g_shapeTables[shape].Data();
}

WavetableLFO::WavetableLFO() { BuildShapeTables(); }

void WavetableLFO::SetFs(uint64_t sampleRate)
{
    m_sampleRate = sampleRate;
    UpdatePhaseInc();
}

void WavetableLFO::SetFreq(float hz)
{
    m_freq = ClampParam(hz, 0.0f, 20.0f);
    UpdatePhaseInc();
}

void WavetableLFO::UpdatePhaseInc()
{
    // The increment is in cycles per frame: 2 Hz at 48000 Hz advances 1/24000 each Read, and a
    // zero rate freezes the phase.
    m_phaseInc = m_sampleRate > 0 ? m_freq / static_cast<float>(m_sampleRate) : 0.0f;
}

void WavetableLFO::SetPhaseOffset(float offset)
{
    const float o = ClampParam(offset, 0.0f, 1.0f);
    // The phase moves by the change in offset and is wrapped back into [0, 1): going from offset
    // 0.25 to 0.75 turns phase 0.9 into 0.4.
    m_phase += o - m_phaseOffset;
    while (m_phase < 0.0f) m_phase += 1.0f;
    while (m_phase >= 1.0f) m_phase -= 1.0f;
    m_phaseOffset = o;
}

void WavetableLFO::SetShape(int32_t shape) { m_shape = std::clamp(shape, 0, kNumShapes - 1); }

float WavetableLFO::Read()
{
    const float* table = Table(m_shape);
    // A missing table yields 1, which leaves the sample unchanged in TremoloEffect::Process.
    if (table == nullptr) return 1.0f;
    const float value = Interpolate(table, ClampParam(m_phase, 0.0f, 1.0f) * Wavetable::kSize);
    m_phase += m_phaseInc;
    while (m_phase >= 1.0f) m_phase -= 1.0f;
    return value;
}

// ---------------------------------------------------------------------------------------------
// The effect

TremoloEffect::TremoloEffect(const float* params)
{
    m_bypass = params[0] != 0.0f;
    const float rate = ClampToDescriptor(Tremolo, 1, params[1]);
    const float offset = ClampToDescriptor(Tremolo, 3, params[3]);
    const auto shape = static_cast<int32_t>(ClampToDescriptor(Tremolo, 4, params[4]));
    const uint32_t fs = Audio_GetEngineSampleRate();
    for (size_t k = 0; k < kMaxChannels; ++k) {
        m_lfos[k].SetFreq(rate);
        // Only odd channels take the offset, which sets them apart in phase from the even ones.
        if (k % 2 == 1) m_lfos[k].SetPhaseOffset(offset);
        m_lfos[k].SetShape(shape);
        m_lfos[k].SetFs(fs);
    }
    m_intensity = OnePoleGlide(ClampToDescriptor(Tremolo, 2, params[2]));
}

void TremoloEffect::Process(float* buffer, size_t channels, size_t frames)
{
    const size_t c = std::min(channels, kMaxChannels);
    // With no frames the glide state is left as it was.
    if (frames == 0) return;
    float s = m_intensity.current;
    for (size_t f = 0; f < frames; ++f) {
        s = m_intensity.Step(s);
        float* frame = buffer + f * c;
        for (size_t k = 0; k < c; ++k) {
            const float l = m_lfos[k].Read();
            // Bypassed, the oscillators run on so that the swing continues in step.
            if (!m_bypass) frame[k] = frame[k] * (1.0f - s) + l * frame[k] * s;
        }
    }
    // The glide's progress is stored so the next block continues from it.
    m_intensity.current = s;
}

// Indices follow the constructor's params: 0 bypass, 1 rate, 2 intensity, 3 offset, 4 shape.
void TremoloEffect::UpdateParam(size_t index, float value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetRate(value); break;
    case 2: SetIntensity(value); break;
    case 3: SetOffset(value); break;
    case 4: SetShape(value); break;
    default: break;
    }
}

void TremoloEffect::SetRate(float hz)
{
    const float r = ClampParam(hz, 0.0f, 20.0f);
    for (WavetableLFO& lfo : m_lfos) lfo.SetFreq(r);
}

// Only the target changes; Process moves toward it through m_intensity's Step, one call per frame.
void TremoloEffect::SetIntensity(float intensity) { m_intensity.target = ClampParam(intensity, 0.0f, 1.0f); }

void TremoloEffect::SetOffset(float offset)
{
    const float o = ClampParam(offset, 0.0f, 1.0f);
    for (size_t k = 1; k < kMaxChannels; k += 2) m_lfos[k].SetPhaseOffset(o);
}

void TremoloEffect::SetShape(float shape)
{
    // Truncates after clamping, so 2.7 selects shape 2, the sine.
    const auto s = static_cast<int32_t>(ClampParam(shape, 0.0f, 4.0f));
    for (WavetableLFO& lfo : m_lfos) lfo.SetShape(s);
}

TremoloEffectStruct* TremoloEffectStruct::New(VXObjectBase* options)
{
    return ConstructEffectStruct(new TremoloEffectStruct(), [&](TremoloEffectStruct* s) {
        s->Construct(&g_pTremoloEffectPrototype, "TremoloEffect", "TremoloEffectPrototype", kTremoloProperties,
                     static_cast<int>(std::size(kTremoloProperties)), options);
    });
}

ParamDescriptorTable TremoloEffectStruct::GetParamDescriptors() const
{
    return AudioEffect_GetParamDescriptors(AudioEffect::Tremolo);
}

VX_EFFECT_PARAM_ACCESSORS(Tremolo, Rate, 1)
VX_EFFECT_PARAM_ACCESSORS(Tremolo, Intensity, 2)
VX_EFFECT_PARAM_ACCESSORS(Tremolo, Offset, 3)
VX_EFFECT_PARAM_ACCESSORS(Tremolo, Shape, 4)
