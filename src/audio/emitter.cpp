/*
 * Keeps the emitter table, whose index is each emitter's id, and the script functions that work on
 * it. Most setters check that the engine is in use and find the emitter through Checked, which
 * raises a script error for an unknown or released index. They then store the value, and for
 * falloff, gain, pitch and mask they also push it to the device source of each live voice. Getters
 * give fixed defaults when the lookup fails. Bus changes go through the mixer, and the falloff
 * model number maps to a device distance model.
 */
#include "audio/emitter.h"

#include <algorithm>
#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/noise.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/slot_count.h"

// Audio_CreateEmitter grows the table eight slots at a time, leaving the extra slots empty.
std::vector<std::unique_ptr<CEmitter>> emitters;
uint32_t g_GlobalListenerMask = 1;
// 0 maps to AL_NONE in the model table below.
int g_falloffmodel = 0;

namespace {

constexpr size_t kEmitterTableGrowth = 8;

// The active emitter of an index, or null after the script error every emitter operation raises.
CEmitter* Checked(int index)
{
    // Callers still test the result for null after the error.
    CEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) VXError("Audio emitter with index %d does not exist!\n", index);
    return emitter;
}

// The listed voices that take changes at once: active, not stopping and with a source.
template <typename F> void ForLiveVoices(CEmitter* emitter, F f)
{
    for (CNoise* voice : emitter->voices)
        if (voice != nullptr && voice->IsLive() && voice->HasSource()) f(voice);
}

void LinkToMainBus(CEmitter* emitter)
{
    // Without a mixer the emitter keeps whatever bus it has, which is null for a new one.
    if (g_pAudioMixer != nullptr) g_pAudioMixer.load()->LinkEmitterToMainBus(emitter);
}

}  // namespace

CEmitter::CEmitter() : listenerMask(g_GlobalListenerMask) {}

void CEmitter::AddNoiseToEmitter(CNoise* voice)
{
    // A slot holding an inactive voice is overwritten, which reuses space without growing the
    // list.
    for (CNoise*& slot : voices)
        if (slot == nullptr || !slot->mActive) {
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

void CEmitter::RemoveNoiseFromEmitter(CNoise* voice)
{
    auto it = std::find(voices.begin(), voices.end(), voice);
    // The slot is nulled rather than erased, so other voices keep their positions; only the first
    // match is cleared.
    if (it == voices.end()) return;
    *it = nullptr;
    voice->mEmitter = nullptr;
}

void CEmitter::SetBus(AudioBus* bus)
{
    m_pBus = bus;
    // Every listed voice with a source is rerouted, including inactive ones, not only live ones.
    for (CNoise* voice : voices)
        if (voice != nullptr && voice->HasSource()) alSourceBus(voice->SourceName(), bus);
}

void CEmitter::Reset()
{
    x = y = z = 0.0f;
    vx = vy = vz = 0.0f;
    active = false;
    falloffRef = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_GlobalListenerMask;
    // The listed voices are dropped without clearing their emitter links.
    voices.clear();
    LinkToMainBus(this);
}

CEmitter* Audio_GetEmitter(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= emitters.size()) return nullptr;
    CEmitter* emitter = emitters[static_cast<size_t>(index)].get();
    return emitter != nullptr && emitter->active ? emitter : nullptr;
}

int Audio_CreateEmitter()
{
    if (!g_UseNewAudio) return -1;
    // Example: an empty slot gets a new emitter and a released one is reset. With eight active
    // emitters the table grows to 16 and 8 is returned.
    for (size_t i = 0; i < emitters.size(); ++i) {
        std::unique_ptr<CEmitter>& slot = emitters[i];
        if (!slot) {
            slot = std::make_unique<CEmitter>();
            LinkToMainBus(slot.get());
        } else if (!slot->active) {
            slot->Reset();
        } else {
            continue;
        }
        slot->active = true;
        return static_cast<int>(i);
    }
    const size_t first = emitters.size();
    emitters.resize(first + kEmitterTableGrowth);
    emitters[first] = std::make_unique<CEmitter>();
    LinkToMainBus(emitters[first].get());
    emitters[first]->active = true;
    return static_cast<int>(first);
}

void Audio_ReleaseEmitter(int index)
{
    if (!g_UseNewAudio) return;
    CEmitter* emitter = Checked(index);
    if (emitter == nullptr) return;
    // Only live voices are stopped; the list itself stays until Reset runs on reuse.
    ForLiveVoices(emitter, [](CNoise* voice) { Audio_StopSound(voice->mVoiceId); });
    LinkToMainBus(emitter);
    emitter->active = false;
}

bool Audio_EmitterExists(int index)
{
    // Unlike the setters, this raises no error for a bad index.
    if (g_fNoAudio || index < 0 || static_cast<size_t>(index) >= emitters.size()) return false;
    const CEmitter* emitter = emitters[static_cast<size_t>(index)].get();
    return emitter != nullptr && emitter->active;
}

void Audio_SetEmitterPosition(int index, double x, double y, double z)
{
    if (!g_UseNewAudio) return;
    if (CEmitter* e = Checked(index)) {
        e->x = static_cast<float>(x);
        e->y = static_cast<float>(y);
        e->z = static_cast<float>(z);
    }
}

void Audio_SetEmitterVelocity(int index, double x, double y, double z)
{
    if (!g_UseNewAudio) return;
    if (CEmitter* e = Checked(index)) {
        e->vx = static_cast<float>(x);
        e->vy = static_cast<float>(y);
        e->vz = static_cast<float>(z);
    }
}

void Audio_GetEmitterPosition(int index, float& x, float& y, float& z)
{
    // Zeros are written first, so a failed lookup still leaves defined outputs.
    x = y = z = 0.0f;
    if (!g_UseNewAudio) return;
    if (const CEmitter* e = Checked(index)) {
        x = e->x;
        y = e->y;
        z = e->z;
    }
}

void Audio_GetEmitterVelocity(int index, float& x, float& y, float& z)
{
    x = y = z = 0.0f;
    if (!g_UseNewAudio) return;
    if (const CEmitter* e = Checked(index)) {
        x = e->vx;
        y = e->vy;
        z = e->vz;
    }
}

void Audio_SetEmitterFalloff(int index, double reference, double maximum, double factor)
{
    if (!g_UseNewAudio) return;
    CEmitter* e = Checked(index);
    if (e == nullptr) return;
    // The values are stored without range checks and sent to each live voice's source as the three
    // distance parameters.
    e->falloffRef = static_cast<float>(reference);
    e->falloffMax = static_cast<float>(maximum);
    e->falloffFactor = static_cast<float>(factor);
    ForLiveVoices(e, [e](CNoise* voice) {
        const uint32_t source = voice->SourceName();
        alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffRef);
        alSourcef(source, AL_MAX_DISTANCE, e->falloffMax);
        alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
    });
}

void Audio_SetEmitterGain(int index, double gain)
{
    if (!Audio_IsOn()) return;
    CEmitter* e = Checked(index);
    if (e == nullptr) return;
    // Negative gain becomes 0. Each live voice's source gain is recomputed by CalcGain rather than
    // set to the emitter gain.
    e->gain = std::max(static_cast<float>(gain), 0.0f);
    ForLiveVoices(e, [](CNoise* voice) { alSourcef(voice->SourceName(), AL_GAIN, AudioPropsCalc::CalcGain(voice)); });
}

float Audio_GetEmitterGain(int index)
{
    if (!Audio_IsOn()) return 0.0f;
    const CEmitter* e = Checked(index);
    return e != nullptr ? e->gain : 0.0f;
}

void Audio_SetEmitterPitch(int index, double pitch)
{
    // A negative pitch is ignored without an error; 0 is accepted.
    if (!Audio_IsOn() || pitch < 0.0) return;
    CEmitter* e = Checked(index);
    if (e == nullptr) return;
    e->pitch = static_cast<float>(pitch);
    ForLiveVoices(e, [](CNoise* voice) { alSourcef(voice->SourceName(), AL_PITCH, AudioPropsCalc::CalcPitch(voice)); });
}

float Audio_GetEmitterPitch(int index)
{
    if (!Audio_IsOn()) return 1.0f;
    const CEmitter* e = Checked(index);
    return e != nullptr ? e->pitch : 1.0f;
}

uint32_t Audio_EmitterGetListenerMask(int index)
{
    // Returns 1 when the engine is off or the index is bad, the same value the global mask starts
    // with.
    if (!Audio_IsOn()) return 1;
    const CEmitter* e = Checked(index);
    return e != nullptr ? e->listenerMask : 1u;
}

void Audio_EmitterSetListenerMask(int index, uint32_t mask)
{
    if (!Audio_IsOn()) return;
    CEmitter* e = Checked(index);
    if (e == nullptr) return;
    e->listenerMask = mask;
    // Both the voice's stored mask and its source's mask change.
    ForLiveVoices(e, [mask](CNoise* voice) {
        voice->mListenerMask = mask;
        alSourceSetListenerMask(voice->SourceName(), mask);
    });
}

void Audio_EmitterSetBus(int index, AudioBus* bus)
{
    // With no mixer nothing happens, and a bad index raises no error.
    if (g_pAudioMixer == nullptr) return;
    if (CEmitter* e = Checked(index)) g_pAudioMixer.load()->LinkEmitterToBus(e, bus);
}

AudioBus* Audio_EmitterGetBus(int index)
{
    const CEmitter* e = Checked(index);
    return e != nullptr ? e->GetBus() : nullptr;
}

std::vector<int> Audio_BusGetEmitterIds(AudioBus* bus)
{
    std::vector<int> ids;
    if (bus == nullptr) return ids;
    for (size_t i = 0; i < emitters.size(); ++i)
        if (emitters[i] && emitters[i]->active && emitters[i]->GetBus() == bus) ids.push_back(static_cast<int>(i));
    return ids;
}

void Audio_BusClearEmitters(AudioBus* bus)
{
    // Does nothing for a null bus or the main bus, whose emitters already sit there.
    if (g_pAudioMixer == nullptr || bus == nullptr || bus == g_pAudioMixer.load()->GetMainBus()) return;
    for (auto& e : emitters)
        if (e && e->active && e->GetBus() == bus) g_pAudioMixer.load()->LinkEmitterToMainBus(e.get());
}

int CountAudioEmitters(int& highest, int& slots)
{
    // Counts every slot holding an emitter, released ones included.
    return CountLiveSlots(static_cast<int>(emitters.size()), [](int i) { return emitters[static_cast<size_t>(i)] != nullptr; },
                          &highest, &slots);
}

uint32_t Audio_GetListenerMask() { return g_GlobalListenerMask; }
// Only emitters created or reset later take the new mask; existing emitters and voices keep
// theirs.
void Audio_SetListenerMask(uint32_t mask) { g_GlobalListenerMask = mask; }

uint32_t Audio_SoundGetListenerMask(int voiceId)
{
    // Returns 1 when the audio is off, the id is not a voice id, or no voice matches.
    if (!Audio_IsOn() || !Audio_IsVoiceId(voiceId)) return 1;
    const CNoise* voice = Audio_GetNoiseFromID(voiceId);
    return voice != nullptr ? voice->mListenerMask : 1u;
}

void Audio_SoundSetListenerMask(int voiceId, uint32_t mask)
{
    if (!Audio_IsOn() || !Audio_IsVoiceId(voiceId)) return;
    CNoise* voice = Audio_GetNoiseFromID(voiceId);
    if (voice == nullptr) return;
    voice->mListenerMask = mask;
    alSourceSetListenerMask(voice->SourceName(), mask);
}

namespace {

// Order matters: the script model number is the index.
constexpr uint32_t kFalloffDeviceModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_INVERSE_LINEAR_DISTANCE,
    AL_EXPONENT_LINEAR_DISTANCE,
};
constexpr int kFalloffModels = static_cast<int>(std::size(kFalloffDeviceModels));

}  // namespace

void Audio_FalloffSet(int model)
{
    if (g_fNoAudio) return;
    // The number is stored even when unknown, and the device model is then left unchanged, so
    // Audio_GetFallOffModel reports -1. Example: 12 is kept but ignored, while 3 selects
    // AL_LINEAR_DISTANCE.
    g_falloffmodel = model;
    if (model >= 0 && model < kFalloffModels)
        alDistanceModel(kFalloffDeviceModels[model]);
    else if (dbg_csol)
        dbg_csol->Output("Attempting to set audio falloff to unknown model\n");
}

int Audio_GetFallOffModel()
{
    // Returns the device constant, not the stored model number.
    if (g_falloffmodel >= 0 && g_falloffmodel < kFalloffModels) return static_cast<int>(kFalloffDeviceModels[g_falloffmodel]);
    if (dbg_csol) dbg_csol->Output("Audio falloff is an unknown model\n");
    return -1;
}
