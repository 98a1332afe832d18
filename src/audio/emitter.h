// Emitters: points in space whose voices take their falloff, gain, pitch, mask and bus and follow
// their position every tick. The table's index of an emitter is its id.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class AudioBus;
class CNoise;

class CEmitter {
public:
    // Initial values, on no bus (Audio_CreateEmitter links it to the main bus).
    CEmitter();

    // Into the first empty slot or one holding an inactive voice, else appended.
    void AddNoiseToEmitter(CNoise* voice);
    // Empties the voice's slot and clears its emitter link; nothing when it is not listed.
    void RemoveNoiseFromEmitter(CNoise* voice);
    // Stores the bus and routes every listed voice to it.
    void SetBus(AudioBus* bus);
    AudioBus* GetBus() const { return m_pBus; }
    // Back to the initial values, the list empty, linked to the main bus.
    void Reset();

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    bool active = false;
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices;  // not owned; slots may be empty or hold inactive voices
    AudioBus* m_pBus = nullptr;
};

// The emitter table; released emitters stay in their slots, inactive, for reuse.
extern std::vector<std::unique_ptr<CEmitter>> emitters;
// The mask new emitters, reset emitters and new voices take.
extern uint32_t g_GlobalListenerMask;
// The falloff model number last set; 0 at start.
extern int g_falloffmodel;

// Index of a new active emitter; -1 when the engine is not in use.
int Audio_CreateEmitter();
void Audio_ReleaseEmitter(int emitter);
bool Audio_EmitterExists(int emitter);
void Audio_SetEmitterPosition(int emitter, double x, double y, double z);
void Audio_SetEmitterVelocity(int emitter, double x, double y, double z);
void Audio_GetEmitterPosition(int emitter, float& x, float& y, float& z);
void Audio_GetEmitterVelocity(int emitter, float& x, float& y, float& z);
void Audio_SetEmitterFalloff(int emitter, double reference, double maximum, double factor);
void Audio_SetEmitterGain(int emitter, double gain);
float Audio_GetEmitterGain(int emitter);
void Audio_SetEmitterPitch(int emitter, double pitch);
float Audio_GetEmitterPitch(int emitter);
uint32_t Audio_EmitterGetListenerMask(int emitter);
void Audio_EmitterSetListenerMask(int emitter, uint32_t mask);
void Audio_EmitterSetBus(int emitter, AudioBus* bus);
AudioBus* Audio_EmitterGetBus(int emitter);
// Indices of the active emitters routed to the bus, ascending.
std::vector<int> Audio_BusGetEmitterIds(AudioBus* bus);
// Every active emitter on the bus back to the main bus (not for the main bus itself).
void Audio_BusClearEmitters(AudioBus* bus);
// Slots holding an emitter; highest such index (-1 when none) and the table's count.
int CountAudioEmitters(int& highest, int& slots);
// The emitter of an index that names an active one, or null (reports no error).
CEmitter* Audio_GetEmitter(int emitter);

// Listener masks.
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_SoundGetListenerMask(int voice);
void Audio_SoundSetListenerMask(int voice, uint32_t mask);

// Falloff models 0 to 8 map to the device's distance models.
void Audio_FalloffSet(int model);
// The device value of the stored model; -1 (with a message) for an unknown one.
int Audio_GetFallOffModel();
