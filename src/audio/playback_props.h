// A play request gathered before a voice is chosen, and the effective values of a voice computed
// from the voice, its sound, its emitter and its audio group.
#pragma once

#include <cstdint>

class AudioBus;
class CEmitter;
class CNoise;
class VXObjectBase;
class cAudio_Sound;

// A point with falloff.
struct AudioPosition {
    AudioPosition(float x, float y, float z, float falloffRef, float falloffMax, float falloffFactor)
        : x(x), y(y), z(z), falloffRef(falloffRef), falloffMax(falloffMax), falloffFactor(falloffFactor)
    {
    }
    float x, y, z, falloffRef, falloffMax, falloffFactor;
};

struct AudioPlaybackProperties {
    enum Kind : int32_t { Plain = 0, AtPosition = 1, OnEmitter = 2 };

    // A plain play.
    AudioPlaybackProperties(int sound, double priority, bool loop);
    // A play on an emitter; the emitter is the table's entry (null past its end), its listener
    // mask the request's.
    AudioPlaybackProperties(int emitter, int sound, bool loop, double priority);
    // A play at a point with its own falloff.
    AudioPlaybackProperties(int sound, bool loop, double priority, AudioPosition& position);
    // From a script struct's members "sound", "emitter", "position", "priority", "loop", "gain",
    // "offset", "pitch" and "listener_mask"; null gives a request with no sound.
    explicit AudioPlaybackProperties(VXObjectBase* options);

    // True, with a line on the debug console, when the request cannot be played.
    bool Invalid() const;

    int32_t kind = Plain;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffRef = 0.0f;
    float falloffMax = 1.0f;
    float falloffFactor = 1.0f;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;

private:
    void SetSound(int id);
};

// The values the engine gives a voice's source.
struct AudioPropsCalc {
    static float CalcGain(const CNoise* voice);
    static float CalcPitch(const CNoise* voice);
    static float CalcOffset(const CNoise* voice);
    static uint32_t CalcListenerMask(const CNoise* voice);
    static AudioBus* CalcBus(const CNoise* voice);
};
