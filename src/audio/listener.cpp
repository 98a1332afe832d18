/*
 * Holds the state of the process's one listener and the script-facing calls on it. The position,
 * velocity and orientation setters only store floats in g_pAudioListener, and they reach the
 * device when CListener::Update copies them, so a change is heard only after the next Update. Gain
 * is different: SetGain stores the value and also passes it to the device listener at once. Only
 * index 0 names the listener. Every other index makes the setters do nothing and the getters
 * answer -1 or 0. The two data getters build new ds_maps through CreateDsMap.
 */
#include "audio/listener.h"

#include <algorithm>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "ds/ds_services.h"
#include "platform/console.h"

// Every index-0 call goes through this pointer, and while it is null those calls act as they do
// for an unknown index.
CListener* g_pAudioListener = nullptr;

// Sets the defaults: at the origin, not moving, looking down -Z with +Y up, at gain 1. Only the
// stored fields change; the device sees them at the next Update or SetGain.
void CListener::Reset()
{
    x = y = z = 0.0f;
    vx = vy = vz = 0.0f;
    at[0] = 0.0f;
    at[1] = 0.0f;
    at[2] = -1.0f;
    up[0] = 0.0f;
    up[1] = 1.0f;
    up[2] = 0.0f;
    gain = 1.0f;
}

void CListener::Update()
{
    // Every call below needs a current device context, so without one the stored values just wait
    // for a later Update.
    if (alcGetCurrentContext() == nullptr) return;
    // Reads the device error after each call, which also clears it, so each message names the one
    // call that failed. The error code is printed as an int.
    auto report = [](const char* format) {
        if (const uint32_t error = alGetError())
            if (dbg_csol) dbg_csol->Output(format, static_cast<int>(error));
    };
    alListener3f(AL_POSITION, x, y, z);
    report("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, vx, vy, vz);
    report("Error setting listener velocity %d\n");
    // The device takes orientation as six floats, the "at" vector followed by the "up" vector.
    const float orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    report("Error setting listener orientation %d\n");
}

void CListener::SetGain(float value)
{
    gain = value;
    alListenerf(AL_GAIN, value);
}

namespace {

// Only index 0 resolves. For any other index the setters do nothing, the data getters answer -1
// and Audio_GetMasterGain answers 0.
CListener* Listener(int index) { return index == 0 ? g_pAudioListener : nullptr; }

}  // namespace

void Audio_SetListenerPosition(int listener, double x, double y, double z)
{
    if (CListener* l = Listener(listener)) {
        l->x = static_cast<float>(x);
        l->y = static_cast<float>(y);
        l->z = static_cast<float>(z);
    }
}

void Audio_SetListenerVelocity(int listener, double x, double y, double z)
{
    if (CListener* l = Listener(listener)) {
        l->vx = static_cast<float>(x);
        l->vy = static_cast<float>(y);
        l->vz = static_cast<float>(z);
    }
}

void Audio_SetListenerOrientation(int listener, double atX, double atY, double atZ, double upX, double upY, double upZ)
{
    if (CListener* l = Listener(listener)) {
        l->at[0] = static_cast<float>(atX);
        l->at[1] = static_cast<float>(atY);
        l->at[2] = static_cast<float>(atZ);
        l->up[0] = static_cast<float>(upX);
        l->up[1] = static_cast<float>(upY);
        l->up[2] = static_cast<float>(upZ);
    }
}

int Audio_GetListenerData(int listener)
{
    const CListener* l = Listener(listener);
    if (l == nullptr) return -1;
    // Each entry is a key, a number and a string. A null string makes the number the value. Here
    // twelve numeric entries are built from the stored floats.
    return CreateDsMap(12, "x", double(l->x), nullptr, "y", double(l->y), nullptr, "z", double(l->z), nullptr, "vx",
                       double(l->vx), nullptr, "vy", double(l->vy), nullptr, "vz", double(l->vz), nullptr, "lookat_x",
                       double(l->at[0]), nullptr, "lookat_y", double(l->at[1]), nullptr, "lookat_z", double(l->at[2]),
                       nullptr, "up_x", double(l->up[0]), nullptr, "up_y", double(l->up[1]), nullptr, "up_z",
                       double(l->up[2]), nullptr);
}

int Audio_GetListenerInfo(int listener)
{
    if (Listener(listener) == nullptr) return -1;
    // "name" is the one string value (its number is ignored because the string is not null). The
    // other two entries are numbers.
    return CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

// Fixed at one, to match the single index that Listener accepts.
int Audio_GetListenerCount() { return 1; }

void Audio_SetMasterGain(int listener, double gain)
{
    // While audio is off, the gain is neither stored nor sent to the device.
    if (!Audio_IsOn()) return;
    // Negative gains are clamped to 0 (-0.5 becomes 0). Values above 1 pass through unchanged.
    if (CListener* l = Listener(listener)) l->SetGain(std::max(static_cast<float>(gain), 0.0f));
}

float Audio_GetMasterGain(int listener)
{
    const CListener* l = Listener(listener);
    return l != nullptr ? l->gain : 0.0f;
}
