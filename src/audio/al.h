// The runner's own audio device layer: an OpenAL-style interface of plain functions over a context
// with its listener, sources and buffers. Mixing is in alu.h, devices in alc_device.h.
#pragma once

#include <atomic>
#include <cstdint>
#include "platform/mutex.h"

class AudioBus;
class ALCdevice_struct;

// ---- Codes ----
enum : uint32_t {
    AL_NONE = 0,
    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_LOOP_START = 0x1018,
    AL_LOOP_END = 0x1019,
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    AL_MAX_DISTANCE = 0x1023,
    AL_SEC_OFFSET = 0x1024,
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_UNDETERMINED = 0x1030,
    AL_FREQUENCY = 0x2001,
    AL_BITS = 0x2002,
    AL_CHANNELS = 0x2003,
    AL_SIZE = 0x2004,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_DOPPLER_FACTOR_SOURCE = 0xC000,
    AL_DISTANCE_MODEL = 0xD000,
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
    AL_INVERSE_LINEAR_DISTANCE = 0xD007,
    AL_EXPONENT_LINEAR_DISTANCE = 0xD008,
    AL_DIRECT = 0xE000,
};

// Buffer and device sample formats.
enum : uint32_t {
    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_FORMAT_QUAD8 = 0x1204,
    AL_FORMAT_QUAD16 = 0x1205,
    AL_FORMAT_QUAD32 = 0x1206,
    AL_FORMAT_51CHN8 = 0x120A,
    AL_FORMAT_51CHN16 = 0x120B,
    AL_FORMAT_51CHN32 = 0x120C,
    AL_FORMAT_61CHN8 = 0x120D,
    AL_FORMAT_61CHN16 = 0x120E,
    AL_FORMAT_61CHN32 = 0x120F,
    AL_FORMAT_71CHN8 = 0x1210,
    AL_FORMAT_71CHN16 = 0x1211,
    AL_FORMAT_71CHN32 = 0x1212,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_FORMAT_MONO_DOUBLE = 0x10012,
    AL_FORMAT_STEREO_DOUBLE = 0x10013,
};

// Channels and bytes per sample of any format code; 0 for an unknown one.
uint32_t channelsFromFormat(uint32_t format);
uint32_t bytesFromFormat(uint32_t format);

// Gains per output channel (up to 9) and the pitch factor of one mix of a source.
struct SMixingParams {
    float gains[9];
    float pitchFactor;
};

struct ALCcontext_struct;

// ---- Records ----
struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const uint8_t* data = nullptr;  // not copied: the caller's memory unless owned
    int32_t size = 0;
    uint32_t format = 0;
    int32_t frequency = 0;
    uint32_t formatCopy = 0;
    uint32_t sizeCopy = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t frameCount = 0;
    uint8_t flags = 0;  // bit 0: owns its data
    uint32_t id = 0;
    char* debugName = nullptr;

    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    bool IsInLoopSection(uint32_t frame) const { return loopStart <= frame && frame < loopEnd; }
    uint32_t LoopSectionLength() const { return loopEnd - loopStart; }
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* prev = nullptr;
    ALbuffer* queueFirst = nullptr;
    ALbuffer* queueLast = nullptr;
    uint32_t buffersQueued = 0;
    uint32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    uint32_t state = AL_INITIAL;
    bool firstMix = false;
    bool direct = false;
    SMixingParams previous{};
    int64_t playTime = 0;
    int32_t framesToAdvance = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3]{};
    float velocity[3]{};
    float direction[3]{};
    bool relative = false;
    bool looping = false;
    uint32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t sampleOffset = 0;
    uint32_t offsetFraction = 0;  // 1/16384 frame
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    uint32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f;
    AudioBus* bus = nullptr;

    // Every property back to its default; the id and the list links stay.
    void ResetProperties();
    // The per-period gains and pitch factor (alu.cpp).
    SMixingParams calcSourceParams(ALCcontext_struct* context, ALCdevice_struct* device, float gainIn,
                                   const SMixingParams& params, bool panned) const;
};

struct ALCcontext_struct {
    explicit ALCcontext_struct(ALCdevice_struct* device);
    ~ALCcontext_struct();

    uint32_t lastError = 0;
    uint32_t distanceModel = 0;
    float listenerPosition[3]{};
    float listenerVelocity[3]{};
    float listenerUp[3]{0.0f, 1.0f, 0.0f};
    float listenerAt[3]{0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t listenerMask = 1;
    Mutex lock{"ALC"};
    ALsource* firstSource = nullptr;
    ALsource* lastSource = nullptr;
    uint32_t nextSourceId = 1;
    ALsource* freeSources = nullptr;
    uint32_t nextBufferId = 1;
    ALbuffer* firstBuffer = nullptr;
    ALbuffer* lastBuffer = nullptr;
    ALCdevice_struct* device = nullptr;

    ALsource* FindSource(uint32_t id) const;
    ALbuffer* FindBuffer(uint32_t id) const;
};

// ---- Error state ----
extern std::atomic<uint32_t> g_ALError;
// Read by the device thread at every period, written by the engine thread.
extern std::atomic<ALCcontext_struct*> g_pCurrentContext;
uint32_t alGetError();
// Writes code as the last error (process-wide and the context's); the context's previous code.
uint32_t alSetError(ALCcontext_struct* context, uint32_t code);

// ---- Contexts ----
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device, const int* attributes);
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context);
void alcSuspendContext(ALCcontext_struct* context);
void alcProcessContext(ALCcontext_struct* context);
void alcDestroyContext(ALCcontext_struct* context);
void alcSetListenerMask(uint32_t mask);

// ---- Listener ----
void alListenerf(uint32_t code, float value);
void alListener3f(uint32_t code, float x, float y, float z);
void alListenerfv(uint32_t code, const float* values);
void alDistanceModel(uint32_t model);

// ---- Sources ----
void alGenSources(int count, uint32_t* ids);
void alDeleteSources(int count, const uint32_t* ids);
void alSourcePlay(uint32_t id);
void alSourcePlayv(int count, const uint32_t* ids);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourceSetListenerMask(uint32_t id, uint32_t mask);
void alSourceBus(uint32_t id, AudioBus* bus);
void alSourceQueueBuffers(uint32_t id, int count, const uint32_t* bufferIds);
void alSourceUnqueueBuffers(uint32_t id, int count, uint32_t* bufferIds);
void alSourced(uint32_t id, uint32_t code, double seconds);
void alSourcef(uint32_t id, uint32_t code, float value);
void alSource3f(uint32_t id, uint32_t code, float x, float y, float z);
void alSourcei(uint32_t id, uint32_t code, int value);
void alGetSourcef(uint32_t id, uint32_t code, float* value);
void alGetSourcei(uint32_t id, uint32_t code, int* value);

// ---- Buffers ----
void alGenBuffers(int count, uint32_t* ids);
void alDeleteBuffers(int count, const uint32_t* ids);
bool alIsBuffer(uint32_t id);
void alBufferData(uint32_t id, uint32_t format, const void* data, int size, int frequency);
void alBufferMarkNeedsFreed(uint32_t id);
void alBufferDebugName(uint32_t id, const char* name);
void alGetBufferi(uint32_t id, uint32_t code, int* result);

// A buffer over a WAV file image (integer PCM, 8 or 16 bits, mono or stereo) whose data points
// into the image, which must outlive the buffer; 0 when the image is not such a file.
uint32_t alutCreateBufferFromFileImage(const void* image, int length);

// ---- Configuration: the layer has no store, so every look-up answers its default ----
class IniFile;
const char* GetConfigValue(const char* block, const char* key, const char* def);
int GetConfigValueInt(const char* block, const char* key, int def);
float GetConfigValueFloat(const char* block, const char* key, float def);
bool GetConfigValueBool(const char* block, const char* key, bool def);
bool ConfigValueExists(const char* block, const char* key);
void OpenAL_Setup(IniFile* options);
