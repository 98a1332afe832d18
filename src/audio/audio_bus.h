// Audio buses and the mixer. A bus has a gain stage, a bypass switch and eight effect slots; the
// one mixer owns the main bus and the list of other buses and, once per output period, runs each
// bus, sums them into the main bus, runs the main bus and adds it into the device's output.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>
#include "audio/audio_buffer.h"
#include "audio/gain_effect.h"
#include "value/object_base.h"

class CEmitter;
class AudioEffectStruct;

class AudioBus : public VXObjectBase {
public:
    static constexpr int kNumSlots = 8;
    struct EffectSlot {
        std::shared_ptr<AudioEffect> effect;
        AudioEffectStruct* effectStruct = nullptr;
    };

    // Registers the bus with the collector and links its class prototype.
    AudioBus();
    ~AudioBus() override;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Puts a struct (or none) into a slot under the mixer lock: the old struct's instance for the
    // slot is destroyed, the new struct makes one. Slots above 7 are ignored.
    void SetEffect(int slot, AudioEffectStruct* effectStruct);
    AudioEffectStruct* GetEffect(int slot) const;
    const std::array<EffectSlot, kNumSlots>& GetEffects() const { return m_slots; }
    AudioBuffer& GetMixBuffer() { return m_mixBuffer; }
    bool GetBypassState() const { return m_bypass; }
    void SetBypassState(bool bypass) { m_bypass = bypass; }
    float GetGain() const { return m_gain.GetGain(); }
    void SetGain(float gain) { m_gain.SetGain(gain); }

    void LinkEmitter(CEmitter* emitter);
    void UnlinkEmitter(CEmitter* emitter);
    const std::vector<CEmitter*>& GetLinkedEmitters() const { return m_emitters; }
    // Empties every slot that this struct fills.
    void RemoveEffectsFromStruct(AudioEffectStruct* effectStruct);
    // Runs the slots and the gain stage over the mix buffer (not when bypassed, nor for a bus
    // other than the main bus that has no emitter linked).
    void Process(size_t channels, size_t frames);

    bool m_bypass = false;
    GainEffect m_gain;
    std::array<EffectSlot, kNumSlots> m_slots;
    AudioBuffer m_mixBuffer;
    std::vector<CEmitter*> m_emitters;

private:
    void ClearSlot(EffectSlot& slot);
    void Release();
};

class AudioMixer {
public:
    // Makes the main bus (a global collector object).
    AudioMixer();
    // The main bus leaves the global objects and the list entries are emptied: the collector
    // frees the buses.
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The process-wide recursive "Audio Mixer Mutex"; taken before the device context's lock.
    static bool Lock();
    static void Unlock();

    // A new bus in the first empty entry of the list, else appended.
    AudioBus* CreateBus();
    // Takes a bus out of the mixer; its emitters move to the main bus (none for the main bus).
    void DestroyBus(AudioBus* bus);
    AudioBus* GetMainBus() const { return m_mainBus; }
    const std::vector<AudioBus*>& GetBuses() const { return m_buses; }
    void LinkEmitterToBus(CEmitter* emitter, AudioBus* bus);
    void LinkEmitterToMainBus(CEmitter* emitter);
    void RemoveEffectsFromStruct(AudioEffectStruct* effectStruct);
    AudioBuffer& GetTempMixBuffer() { return m_scratch; }
    // Scratch buffer to sourceChannels x frames, every bus buffer to channels x frames, all cleared.
    void ResizeAndClearBuffers(size_t sourceChannels, size_t channels, size_t frames);
    // Runs every bus, sums them into the main bus, runs it and adds it into output.
    void Process(float* output, size_t channels, size_t frames);
    void ProcessBus(AudioBus* bus, float* output, size_t channels, size_t frames);

private:
    AudioBus* m_mainBus = nullptr;
    std::vector<AudioBus*> m_buses;
    AudioBuffer m_scratch;
};

// Made and published before the output device opens and deleted after it stops (audio start and
// end): the device thread mixes with it from its first period, reading it with acquire.
extern std::atomic<AudioMixer*> g_pAudioMixer;

// Holds the mixer lock for a scope.
class AudioMixerLock {
public:
    AudioMixerLock() : m_locked(AudioMixer::Lock()) {}
    ~AudioMixerLock()
    {
        if (m_locked) AudioMixer::Unlock();
    }
    AudioMixerLock(const AudioMixerLock&) = delete;
    AudioMixerLock& operator=(const AudioMixerLock&) = delete;

private:
    bool m_locked;
};

class CInstance;
class VXRValue;
VXRValue& AudioBus_prop_GetBypass(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioBus_prop_SetBypass(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioBus_prop_GetGain(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioBus_prop_SetGain(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioBus_prop_GetEffects(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
VXRValue& AudioBus_prop_SetEffects(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
