/*
 * Keeps the mixer, its main bus and its secondary buses, each bus holding a fixed row of effect
 * slots, a gain stage and the emitters routed to it. For each period ResizeAndClearBuffers shapes
 * and zeroes the scratch block and every mix buffer, and Process then folds each secondary bus
 * into the main bus's mix buffer before adding the main bus into the output. Bus lists, slots,
 * emitter links and bus settings are changed under AudioMixerLock, the same lock the mixing side
 * takes. Buses are also garbage-collected script objects whose bypass, gain and effects properties
 * are served by the accessors at the end.
 */
#include "audio/audio_bus.h"

#include <algorithm>
#include "audio/emitter.h"
#include "platform/error_raise.h"
#include "platform/mutex.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

// Null while no mixer exists; Release and Process check it before touching the mixer.
std::atomic<AudioMixer*> g_pAudioMixer{nullptr};

namespace {

// Made when the program starts, destroyed at exit.
Mutex g_audioMixerMutex("Audio Mixer Mutex");

VXObjectBase* g_pAudioBusPrototype = nullptr;

const PropListEntry kBusProperties[] = {
    {"bypass", AudioBus_prop_GetBypass, AudioBus_prop_SetBypass},
    {"gain", AudioBus_prop_GetGain, AudioBus_prop_SetGain},
    {"effects", AudioBus_prop_GetEffects, AudioBus_prop_SetEffects},
};

// The kind tag is checked so an accessor called on any other object returns null instead of
// casting it to a bus.
AudioBus* AsBus(CInstance* self)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_AUDIO_BUS) return nullptr;
    return static_cast<AudioBus*>(obj);
}

// The index a property access passes: its int64 payload, or "no index".
int64_t AccessIndex(int argc, VXRValue** args, int position)
{
    if (args == nullptr || args[position] == nullptr) return ARRAY_INDEX_NO_INDEX;
    const RValue* v = args[position];
    // A non-int64 index goes through REAL_RValue and is truncated toward zero, so 2.7 selects slot
    // 2.
    return (v->kind & KIND_MASK) == VALUE_INT64 ? v->v64 : static_cast<int64_t>(REAL_RValue(v));
}

void AddInto(float* target, const float* source, size_t count)
{
    for (size_t i = 0; i < count; ++i) target[i] += source[i];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AudioBus

AudioBus::AudioBus() : VXObjectBase(0, VALUE_UNSET)
{
    GCRegisterNewObject(this);
    // The kind is set before the prototype is attached so AsBus accepts the object in its property
    // accessors.
    m_kind = OBJECT_KIND_AUDIO_BUS;
    JS_SharedPrototypeObjectConstructor(this, &g_pAudioBusPrototype, "AudioBus", "AudioBusPrototype", kBusProperties,
                                        static_cast<int>(std::size(kBusProperties)));
}

AudioBus::~AudioBus() = default;

bool AudioBus::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Slot structs are reported only when the base marking returns true, which keeps every struct
    // a slot points at reachable through the bus.
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked) {
        for (const EffectSlot& slot : m_slots)
            if (slot.effectStruct != nullptr) AddGCRefObj(slot.effectStruct, false);
    }
    return marked;
}

void AudioBus::Release()
{
    // With a mixer, DestroyBus first reroutes or detaches the emitters, then ClearSlot lets each
    // struct destroy its own instance; the whole teardown runs under the lock.
    AudioMixerLock lock;
    if (g_pAudioMixer != nullptr) {
        g_pAudioMixer.load()->DestroyBus(this);
        for (EffectSlot& slot : m_slots) ClearSlot(slot);
    } else {
        // Without a mixer, a struct freed earlier could not reach this bus to empty its slots: the
        // slot pointers may be stale, so only the bus's own shares go.
        for (EffectSlot& slot : m_slots) {
            slot.effect.reset();
            slot.effectStruct = nullptr;
        }
    }
    m_emitters.clear();
}

void AudioBus::Free(bool keepMap)
{
    // Variables are freed and the bus released before delete, so nothing may use the bus after
    // Free returns.
    FreeVars(this, keepMap, nullptr);
    Release();
    delete this;
}

void AudioBus::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    Release();
    delete this;
}

void AudioBus::ClearSlot(EffectSlot& slot)
{
    // The struct destroys the instance only when both are set; reset then drops the bus's own
    // share.
    if (slot.effectStruct != nullptr && slot.effect != nullptr) slot.effectStruct->DestroyInstance(slot.effect);
    slot.effect.reset();
    slot.effectStruct = nullptr;
}

void AudioBus::SetEffect(int slot, AudioEffectStruct* effectStruct)
{
    // An out-of-range slot is ignored silently, without taking the lock.
    if (slot < 0 || slot >= kNumSlots) return;
    AudioMixerLock lock;
    EffectSlot& s = m_slots[slot];
    // The old struct's instance is destroyed first, so replacing a slot never leaves two instances
    // for it.
    ClearSlot(s);
    s.effectStruct = effectStruct;
    if (effectStruct != nullptr) {
        s.effect = effectStruct->CreateInstance();
        DeterminePotentialRoot(this, effectStruct);
    }
}

AudioEffectStruct* AudioBus::GetEffect(int slot) const
{
    if (slot < 0 || slot >= kNumSlots) return nullptr;
    return m_slots[slot].effectStruct;
}

void AudioBus::LinkEmitter(CEmitter* emitter)
{
    // Linking the same emitter twice keeps a single entry.
    if (std::find(m_emitters.begin(), m_emitters.end(), emitter) == m_emitters.end()) m_emitters.push_back(emitter);
}

void AudioBus::UnlinkEmitter(CEmitter* emitter)
{
    auto it = std::find(m_emitters.begin(), m_emitters.end(), emitter);
    if (it != m_emitters.end()) m_emitters.erase(it);
}

void AudioBus::RemoveEffectsFromStruct(AudioEffectStruct* effectStruct)
{
    // Several slots may hold the same struct, so every matching slot is emptied.
    for (EffectSlot& slot : m_slots)
        if (slot.effectStruct == effectStruct) ClearSlot(slot);
}

void AudioBus::Process(size_t channels, size_t frames)
{
    // A bypassed bus skips effects and gain, but ProcessBus still adds its mix buffer to the
    // output unchanged.
    if (m_bypass) return;
    const bool isMain = g_pAudioMixer != nullptr && g_pAudioMixer.load()->GetMainBus() == this;
    // The main bus always runs, since it carries the secondary buses' sum; a secondary bus without
    // emitters skips its effects and gain.
    if (!isMain && m_emitters.empty()) return;
    float* data = m_mixBuffer.GetData();
    if (data == nullptr) return;
    // Effects run in slot order in place on the mix buffer, and the gain stage runs last.
    for (const EffectSlot& slot : m_slots) {
        if (slot.effect == nullptr) continue;
        // The period's own share: the effect lives through the call whatever happens to the slot.
        std::shared_ptr<AudioEffect> effect = slot.effect;
        effect->Process(data, channels, frames);
    }
    m_gain.Process(data, channels, frames);
}

// ---------------------------------------------------------------------------------------------
// AudioMixer

bool AudioMixer::Lock() { return g_audioMixerMutex.Lock(); }
void AudioMixer::Unlock() { g_audioMixerMutex.Unlock(); }

AudioMixer::AudioMixer()
{
    AudioMixerLock lock;
    // The main bus is registered as a global object so the collector keeps it alive while the
    // mixer exists.
    m_mainBus = new AudioBus();
    AddGlobalObject(m_mainBus);
}

AudioMixer::~AudioMixer()
{
    {
        AudioMixerLock lock;
        if (m_mainBus != nullptr) RemoveGlobalObject(m_mainBus);
        m_mainBus = nullptr;
        std::fill(m_buses.begin(), m_buses.end(), nullptr);
    }
    m_scratch.Free();
    m_buses.clear();
}

AudioBus* AudioMixer::CreateBus()
{
    AudioMixerLock lock;
    auto* bus = new AudioBus();
    // A hole left by DestroyBus is reused: [A, null, C] becomes [A, new, C].
    auto empty = std::find(m_buses.begin(), m_buses.end(), nullptr);
    if (empty != m_buses.end())
        *empty = bus;
    else
        m_buses.push_back(bus);
    return bus;
}

void AudioMixer::DestroyBus(AudioBus* bus)
{
    if (bus == nullptr) return;
    AudioMixerLock lock;
    // Emitters of the main bus are detached; emitters of a secondary bus fall back to the main
    // bus, with only their bus pointer changed.
    if (bus == m_mainBus) {
        for (CEmitter* e : bus->m_emitters) e->SetBus(nullptr);
        RemoveGlobalObject(bus);
        m_mainBus = nullptr;
    } else {
        auto it = std::find(m_buses.begin(), m_buses.end(), bus);
        if (it != m_buses.end()) *it = nullptr;
        for (CEmitter* e : bus->m_emitters) e->SetBus(m_mainBus);
    }
    bus->m_emitters.clear();
}

void AudioMixer::LinkEmitterToBus(CEmitter* emitter, AudioBus* bus)
{
    // A null argument or an emitter already on that bus returns without locking.
    if (emitter == nullptr || bus == nullptr || emitter->GetBus() == bus) return;
    AudioMixerLock lock;
    // The emitter is unlinked from its old bus first, so it appears in one bus list only.
    if (AudioBus* old = emitter->GetBus()) old->UnlinkEmitter(emitter);
    bus->LinkEmitter(emitter);
    emitter->SetBus(bus);
}

void AudioMixer::LinkEmitterToMainBus(CEmitter* emitter)
{
    // While the main bus is gone, m_mainBus is null and this does nothing.
    LinkEmitterToBus(emitter, m_mainBus);
}

void AudioMixer::RemoveEffectsFromStruct(AudioEffectStruct* effectStruct)
{
    AudioMixerLock lock;
    if (m_mainBus != nullptr) m_mainBus->RemoveEffectsFromStruct(effectStruct);
    for (AudioBus* bus : m_buses)
        if (bus != nullptr) bus->RemoveEffectsFromStruct(effectStruct);
}

void AudioMixer::ResizeAndClearBuffers(size_t sourceChannels, size_t channels, size_t frames)
{
    // The scratch block takes the source's channel count and the buses take the output's;
    // ExpandToFit also zeroes them, so each period starts from silence.
    m_scratch.ExpandToFit(sourceChannels, frames);
    if (m_mainBus != nullptr) m_mainBus->GetMixBuffer().ExpandToFit(channels, frames);
    for (AudioBus* bus : m_buses)
        if (bus != nullptr) bus->GetMixBuffer().ExpandToFit(channels, frames);
}

void AudioMixer::ProcessBus(AudioBus* bus, float* output, size_t channels, size_t frames)
{
    bus->Process(channels, frames);
    const AudioBuffer& mix = bus->GetMixBuffer();
    // The sum covers the smaller of the request and the buffer's shape: 2 channels x 512 frames
    // against a 2 x 256 buffer adds 512 samples.
    if (mix.GetData() != nullptr) AddInto(output, mix.GetData(), std::min(channels * frames, size_t(mix.GetNumChannels() * mix.GetNumFrames())));
}

void AudioMixer::Process(float* output, size_t channels, size_t frames)
{
    // Without a main bus or its data the output is left untouched.
    if (m_mainBus == nullptr) return;
    float* main = m_mainBus->GetMixBuffer().GetData();
    if (main == nullptr) return;
    for (AudioBus* bus : m_buses)
        if (bus != nullptr) ProcessBus(bus, main, channels, frames);
    // The main bus runs after the secondary buses, so its effects and gain act on their combined
    // signal.
    ProcessBus(m_mainBus, output, channels, frames);
}

// ---------------------------------------------------------------------------------------------
// Script properties

VXRValue& AudioBus_prop_GetBypass(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    AudioBus* bus = AsBus(self);
    // A non-bus object reads as false.
    result = VXRValue(bus != nullptr && bus->GetBypassState());
    return result;
}

VXRValue& AudioBus_prop_SetBypass(CInstance* self, CInstance*, VXRValue& result, int, VXRValue** args)
{
    AudioBus* bus = AsBus(self);
    if (bus == nullptr || args == nullptr) return result;
    // The value is converted before the lock, which then covers only the change the mixing side
    // sees.
    const bool bypass = BOOL_RValue(args[0]);
    AudioMixerLock lock;
    bus->SetBypassState(bypass);
    return result;
}

VXRValue& AudioBus_prop_GetGain(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    AudioBus* bus = AsBus(self);
    result = VXRValue(static_cast<double>(bus != nullptr ? bus->GetGain() : 0.0f));
    return result;
}

VXRValue& AudioBus_prop_SetGain(CInstance* self, CInstance*, VXRValue& result, int, VXRValue** args)
{
    AudioBus* bus = AsBus(self);
    if (bus == nullptr || args == nullptr) return result;
    const float gain = static_cast<float>(REAL_RValue(args[0]));
    AudioMixerLock lock;
    bus->SetGain(gain);
    return result;
}

VXRValue& AudioBus_prop_GetEffects(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    AudioBus* bus = AsBus(self);
    if (bus == nullptr) return result;
    // The getter's index is the first argument; the setter's is the second because args[0] holds
    // the value.
    const int64_t index = AccessIndex(argc, args, 0);
    auto slotValue = [&](int slot) {
        AudioEffectStruct* s = bus->GetEffect(slot);
        RValue v;
        if (s != nullptr)
            v = ObjectRValue(s);
        else
            SetUndefined(&v);
        return v;
    };
    // Without an index, a new array of kNumSlots entries is built, with undefined for each empty
    // slot.
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        CreateArray(&result, 0);
        for (int slot = 0; slot < AudioBus::kNumSlots; ++slot) {
            RValue v = slotValue(slot);
            AddRValueToArray(&result, &v);
        }
        return result;
    }
    // An out-of-range index raises an error and leaves result unchanged.
    if (index < 0 || index >= AudioBus::kNumSlots) {
        VXError("Invalid index %d for array of size %d.", static_cast<int>(index), AudioBus::kNumSlots);
        return result;
    }
    RValue v = slotValue(static_cast<int>(index));
    COPY_RValue(&result, &v);
    return result;
}

VXRValue& AudioBus_prop_SetEffects(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    AudioBus* bus = AsBus(self);
    if (bus == nullptr || args == nullptr) return result;
    const int64_t index = AccessIndex(argc, args, 1);
    if (index == ARRAY_INDEX_NO_INDEX) {
        VXError("Cannot overwrite AudioBus.effects - access elements by index.");
        return result;
    }
    if (index < 0 || index >= AudioBus::kNumSlots) {
        VXError("Invalid index %d for array of size %d.", static_cast<int>(index), AudioBus::kNumSlots);
        return result;
    }
    const RValue* value = args[0];
    const uint32_t kind = KIND_RValue(value);
    // Undefined empties the slot, an audio-effect struct is installed, and any other value raises
    // an error without touching the slot.
    if (kind == VALUE_UNDEFINED) {
        bus->SetEffect(static_cast<int>(index), nullptr);
    } else if (kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_AUDIO_EFFECT) {
        bus->SetEffect(static_cast<int>(index), static_cast<AudioEffectStruct*>(value->pObj));
    } else {
        VXError("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
    return result;
}
