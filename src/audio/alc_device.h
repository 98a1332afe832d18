// Devices of the audio device layer: the ends that consume mixed frames. The output device
// renders through an SDL audio device; the null device mixes on a thread of its own and throws
// the frames away; the capture device records from SDL's default input into a ring.
#pragma once

#include <atomic>
#include <cstdint>
#include "audio/al.h"

class CThread;
class VXRingBuffer;

enum Speaker : uint32_t {
    SPEAKER_FRONT_LEFT = 0,
    SPEAKER_FRONT_RIGHT = 1,
    SPEAKER_FRONT_CENTER = 2,
    SPEAKER_LOW_FREQUENCY = 3,
    SPEAKER_BACK_LEFT = 4,
    SPEAKER_BACK_RIGHT = 5,
    SPEAKER_BACK_CENTER = 6,
    SPEAKER_SIDE_LEFT = 7,
    SPEAKER_SIDE_RIGHT = 8,
};

class ALCdevice_struct {
public:
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Rewrites the speaker map into the device's output channel order (WAVE order).
    virtual void ReorderChannels();
    virtual bool openPlayback(const char* name) { return true; }
    virtual void closePlayback() {}
    virtual bool resetPlayback() { return true; }
    virtual bool startPlayback() { return true; }
    virtual void stopPlayback() {}
    virtual void pausePlayback() {}
    virtual void resumePlayback() {}
    virtual bool openRecording(uint32_t frequency, int size) { return true; }
    virtual void closeRecording() {}
    virtual void startRecording() {}
    virtual void stopRecording() {}
    virtual void getRecordingData(void* destination, int samples) {}
    virtual int getRecordingDataLen() { return 0; }

    // Speaker layout and panning table for the current output format (alu.cpp).
    void initPanning();

    uint32_t error = 0;
    uint32_t outputFormat = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t outputChannels = 2;
    uint32_t speakerMap[9]{};
    float panningTable[512][9]{};
};

// Output through SDL: float frames at the device's rate and channel count; SDL's audio thread
// runs the mixing of one period per callback.
class ALCdevice_sdl : public ALCdevice_struct {
public:
    ~ALCdevice_sdl() override;
    bool openPlayback(const char* name) override;
    void closePlayback() override;
    bool resetPlayback() override;
    bool startPlayback() override;
    void stopPlayback() override;
    void pausePlayback() override { closePlayback(); }
    void resumePlayback() override;

    uint32_t m_device = 0;        // SDL device id; 0 while closed
    bool m_subsystemOpen = false; // this device holds a reference on SDL's audio subsystem
};

// No output: the same mixing on a thread of its own, at 48000 Hz stereo 16-bit in 1600-frame
// updates, paced by Timing_Time.
class ALCdevice_null : public ALCdevice_struct {
public:
    ALCdevice_null();
    ~ALCdevice_null() override;
    bool startPlayback() override;
    void stopPlayback() override;

    CThread* m_pThread;
    uint8_t* m_pScratch = nullptr;
};

// Recording from SDL's default capture device: 16-bit mono at the hardware's rate into a ring of
// 32 seconds, read back at the requested rate.
class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    ~ALCdevice_capture_sdl() override;
    // The one capture device, made on first use and kept for the process.
    static ALCdevice_capture_sdl* GetCaptureDevice();
    // Deletes the process's capture device (end of program).
    static void FreeCaptureDevice();

    bool openRecording(uint32_t frequency, int size) override;
    void closeRecording() override;
    void startRecording() override;
    void stopRecording() override;
    void getRecordingData(void* destination, int samples) override;
    int getRecordingDataLen() override;

    // Called on SDL's capture thread with the hardware's samples.
    void OnCaptured(const uint8_t* bytes, int length);

    uint32_t m_device = 0;
    std::atomic<bool> m_recording{false};
    VXRingBuffer* m_pRing = nullptr;
    float m_ratio = 1.0f;          // hardware rate / requested rate
    int32_t m_requestedSize = 0;
    uint32_t m_hardwareRate = 0;
    double m_requestedRate = 0;
    int16_t* m_pScratch = nullptr;
    int32_t m_scratchSamples = 0;
    bool m_subsystemOpen = false;
};

// Writes n samples at the requested rate from the input samples taken at ratio times that rate:
// each output sample folds the input samples it covers by repeated integer halving of sums.
// Input positions past inCount read as silence.
void DownsampleCapture(const int16_t* in, int inCount, int16_t* out, int n, float ratio);

// ---- Opening and closing ----
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
uint32_t alcGetError(ALCdevice_struct* device);
enum : uint32_t {
    ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
    ALC_CAPTURE_SAMPLES = 0x312,
    ALC_DEVICE_SPECIFIER = 0x1005,
};
const char* alcGetString(ALCdevice_struct* device, uint32_t code);
void alcGetIntegerv(ALCdevice_struct* device, uint32_t code, int size, int* values);
void alcPauseCurrentDevice();
void alcResumeCurrentDevice();
void alc_init();
void alc_deinit();
void ALCInit();
bool alutInit(int* argc, char** argv);
bool alutExit();

// ---- Capture ----
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, uint32_t format, int size);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* destination, int samples);

// The engine's view of the current device: its rate (48000 without one) and channel count (2).
uint32_t Audio_GetEngineSampleRate();
uint32_t Audio_GetEngineOutputChannels();
