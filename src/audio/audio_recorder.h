// Recording from capture devices: each recorder reads its device's captured samples once per
// audio tick and hands every tenth of a second or more to the game as a new buffer (event 73).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ALCdevice_struct;

struct SRecordingDevice {
    ~SRecordingDevice();
    char* m_pName = nullptr;
};

struct SRecordingInfo {
    ~SRecordingInfo();
    int32_t m_sampleRate = 0;
    int32_t m_format = 0;
    char* m_pDeviceName = nullptr;
    bool m_recording = false;
    ALCdevice_struct* m_pDevice = nullptr;
};

// The capture devices found by the last Audio_GetRecorderCount; index = device index.
extern std::vector<std::unique_ptr<SRecordingDevice>> g_recordingDevices;
// The recorders; index = recorder index, empty slots allowed.
extern std::vector<std::unique_ptr<SRecordingInfo>> g_recorders;

// Re-reads the capture device list; the number of devices.
int Audio_GetRecorderCount();
// A new ds_map describing the device, or -1.
int Audio_GetRecorderInfo(int device);
// The recorder index, or -1.
int Audio_StartRecording(int device);
// 0 when the recorder was recording and is now gone, else -1.
int Audio_StopRecording(int recorder);
// Per tick: recorders with more than 0.1 s waiting raise event 73 with the samples.
void Audio_RecordingTick();
// Stops and deletes every recorder (audio shutdown).
void Audio_StopAllRecorders();
