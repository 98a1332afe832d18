// The one listener (index 0): position, velocity, orientation and the master gain.
#pragma once

class CListener {
public:
    CListener() { Reset(); }
    void Reset();
    // Passes position, velocity and orientation to the device's listener.
    void Update();
    // Stores the gain and sets the device listener's gain at once.
    void SetGain(float gain);

    float x, y, z;
    float vx, vy, vz;
    float at[3];
    float up[3];
    float gain;
};

extern CListener* g_pAudioListener;

void Audio_SetListenerPosition(int listener, double x, double y, double z);
void Audio_SetListenerVelocity(int listener, double x, double y, double z);
void Audio_SetListenerOrientation(int listener, double atX, double atY, double atZ, double upX, double upY, double upZ);
// A new ds_map of the twelve stored values for listener 0; -1 otherwise.
int Audio_GetListenerData(int listener);
// A new ds_map {"name": "default", "mask": 1, "index": 0} for listener 0; -1 otherwise.
int Audio_GetListenerInfo(int listener);
int Audio_GetListenerCount();
void Audio_SetMasterGain(int listener, double gain);
float Audio_GetMasterGain(int listener);
