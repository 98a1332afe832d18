/*
 * Backs the alc entry points with three devices: an SDL float output device, a null device that
 * mixes on its own thread into a buffer nobody plays, and one shared SDL capture device.
 * alcOpenDevice tries SDL through BringUp (open, panning, reset, start) and falls back to the null
 * device. Either device pulls frames through aluMixData then aluAdvanceSource, from SDL's callback
 * or a timed loop. Captured audio lands in a ring buffer on SDL's thread and is averaged down to
 * the requested rate when read. The alut helpers open a device with one current context and tear
 * both down in reverse.
 */
#include "audio/alc_device.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>
#include "audio/alu.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/ring_buffer.h"
#include "platform/thread.h"
#include "platform/timing.h"

namespace {

// Frames a callback of the SDL output device asks for at a time.
constexpr int kOutputPeriodFrames = 1024;

// Each device object tracks its own successful init in m_subsystemOpen, so its close quits only
// the init it made.
bool OpenAudioSubsystem()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        dbg_csol->Output("Error: SDL_InitSubSystem(SDL_INIT_AUDIO) failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// The default device's own rate and channel count, where the driver can tell them.
SDL_AudioSpec PreferredSpec(int capture)
{
    SDL_AudioSpec spec{};
    // A failed query or a non-positive rate falls back to 48000 Hz, stereo for output and mono for
    // capture.
    if (SDL_GetDefaultAudioInfo(nullptr, &spec, capture) != 0 || spec.freq <= 0) {
        spec.freq = 48000;
        spec.channels = capture ? 1 : 2;
    }
    return spec;
}

// Returns the float32 format the mixer writes for a channel count. Other counts, such as 3 or 5,
// return 0, which resetPlayback treats as unsupported.
uint32_t FloatFormatForChannels(int channels)
{
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
    }
}

void SdlOutputCallback(void* userdata, Uint8* stream, int length)
{
    auto* device = static_cast<ALCdevice_sdl*>(userdata);
    // SDL hands over a block of unspecified content: a period that mixes nothing plays silence.
    std::memset(stream, 0, static_cast<size_t>(length));
    // A frame is one 4-byte float per channel, so 8192 bytes of stereo give 1024 frames. A format
    // with no known channel count gives 0 and leaves the period silent.
    const int frameBytes = static_cast<int>(channelsFromFormat(device->outputFormat) * 4);
    if (frameBytes <= 0) return;
    const int frames = length / frameBytes;
    aluMixData(device, stream, frames, true);
    aluAdvanceSource(device, frames);
}

void SdlCaptureCallback(void* userdata, Uint8* stream, int length)
{
    static_cast<ALCdevice_capture_sdl*>(userdata)->OnCaptured(stream, length);
}

intptr_t NullDeviceThread(CThread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->m_pUserArgs);
    const uint32_t update = device->updateSize;
    const uint32_t frequency = device->frequency;
    const size_t bytes = size_t(bytesFromFormat(device->outputFormat)) * channelsFromFormat(device->outputFormat) * update;
    device->m_pScratch = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    int64_t t0 = Timing_Time();
    while (!thread->IsStopRequested()) {
        // Frames due since t0, taking Timing_Time as microseconds: 10000 µs at 48000 Hz gives 480.
        int64_t d = (Timing_Time() - t0) * frequency / 1000000;
        if (d < update) {
            CThread::Sleep(1);
            continue;
        }
        // Mixes whole blocks into scratch that is never played, so sources still advance at the
        // device rate. t0 moves on by each block's duration, so a late wake-up mixes several
        // blocks in a row instead of skipping them.
        while (d >= update) {
            aluMixData(device, device->m_pScratch, static_cast<int>(update), true);
            aluAdvanceSource(device, static_cast<int>(update));
            t0 += int64_t(update) * 1000000 / frequency;
            d -= update;
        }
    }
    return 0;
}

bool g_alutInitialised = false;
ALCcontext_struct* g_alutContext = nullptr;
ALCdevice_capture_sdl* g_pCaptureDevice = nullptr;

// Opening, panning, reset and start: the steps a device takes to run.
bool BringUp(ALCdevice_struct* device)
{
    // BringUp calls initPanning before resetPlayback and is reused by resumePlayback to run the
    // device again.
    if (!device->openPlayback("null")) return false;
    device->initPanning();
    return device->resetPlayback() && device->startPlayback();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SDL output

ALCdevice_sdl::~ALCdevice_sdl()
{
    closePlayback();
}

bool ALCdevice_sdl::openPlayback(const char*)
{
    if (!m_subsystemOpen) {
        if (!OpenAudioSubsystem()) return false;
        m_subsystemOpen = true;
    }
    return true;
}

bool ALCdevice_sdl::resetPlayback()
{
    if (!m_subsystemOpen) return false;
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    const SDL_AudioSpec preferred = PreferredSpec(0);
    SDL_AudioSpec want{};
    want.freq = preferred.freq;
    want.format = AUDIO_F32SYS;
    want.channels = preferred.channels;
    want.samples = kOutputPeriodFrames;
    want.callback = SdlOutputCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Rate and channel count may differ from the request, and have holds what the hardware gave. A
    // count with no float format forces a reopen at stereo with channel changes no longer allowed.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device != 0 && FloatFormatForChannels(have.channels) == 0) {
        dbg_csol->Output("Warning: unhandled channel count %d, using Stereo\n", int(have.channels));
        SDL_CloseAudioDevice(m_device);
        want.channels = 2;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (m_device == 0) {
        dbg_csol->Output("Error: resetPlayback : SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        return false;
    }
    // The mixer reads frequency and outputFormat, including from the callback once playback
    // starts.
    frequency = static_cast<uint32_t>(have.freq);
    outputFormat = FloatFormatForChannels(have.channels);
    // The layout follows the format the hardware gave, which is known only now.
    initPanning();
    return true;
}

bool ALCdevice_sdl::startPlayback()
{
    if (m_device == 0) {
        dbg_csol->Output("Error: startPlayback : no audio device open\n");
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void ALCdevice_sdl::stopPlayback()
{
    // Pausing waits for a callback in progress, so no period runs after this returns.
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

void ALCdevice_sdl::closePlayback()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystemOpen) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemOpen = false;
    }
}

void ALCdevice_sdl::resumePlayback()
{
    // Resume reruns the whole bring-up. resetPlayback closes and reopens the SDL device, so rate
    // and channels may change.
    BringUp(this);
}

// ---------------------------------------------------------------------------------------------
// Null device

ALCdevice_null::ALCdevice_null() : m_pThread(new CThread())
{
    m_pThread->m_pTermMutex = new Mutex("TermMutex");
}

ALCdevice_null::~ALCdevice_null()
{
    // A device deleted without a stop first must not wait on a thread that never ends.
    m_pThread->SetStopRequested(true);
    m_pThread->WaitForExit();
    delete m_pThread->m_pTermMutex;
    delete m_pThread;
    MemoryManager::Free(m_pScratch);
}

bool ALCdevice_null::startPlayback()
{
    return m_pThread->Start(NullDeviceThread, this, "ALCdevice_null thread", CThread::ePriority_Normal);
}

void ALCdevice_null::stopPlayback()
{
    // Joined here rather than in the destructor alone: whoever stops the device may free the
    // context the thread mixes right afterwards.
    m_pThread->SetStopRequested(true);
    m_pThread->WaitForExit();
}

// ---------------------------------------------------------------------------------------------
// Capture

ALCdevice_capture_sdl::~ALCdevice_capture_sdl()
{
    closeRecording();
}

ALCdevice_capture_sdl* ALCdevice_capture_sdl::GetCaptureDevice()
{
    // Created on first use. Every alcCaptureOpenDevice returns this same object until
    // FreeCaptureDevice deletes it.
    if (g_pCaptureDevice == nullptr) g_pCaptureDevice = new ALCdevice_capture_sdl();
    return g_pCaptureDevice;
}

void ALCdevice_capture_sdl::FreeCaptureDevice()
{
    delete g_pCaptureDevice;
    g_pCaptureDevice = nullptr;
}

void ALCdevice_capture_sdl::startRecording()
{
    // Starting again closes any earlier session first, which drops its buffered samples. The
    // requested rate is fixed at 16000 Hz.
    closeRecording();
    if (!openRecording(16000, 32000)) return;
    m_recording = true;
    SDL_PauseAudioDevice(m_device, 0);
}

bool ALCdevice_capture_sdl::openRecording(uint32_t rate, int size)
{
    if (!m_subsystemOpen) {
        if (!OpenAudioSubsystem()) return false;
        m_subsystemOpen = true;
    }
    const SDL_AudioSpec preferred = PreferredSpec(1);
    SDL_AudioSpec want{};
    want.freq = preferred.freq;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = SdlCaptureCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // A zero rate is rejected because it divides into m_ratio below.
    if (m_device == 0 || have.freq <= 0 || rate == 0) {
        dbg_csol->Output("Error : openRecording : SDL_OpenAudioDevice failed err=%s\n", SDL_GetError());
        closeRecording();
        return false;
    }
    m_requestedRate = rate;
    // m_ratio is hardware samples per requested sample, for example 48000 / 16000 = 3. It scales
    // both reads and the reported length.
    m_ratio = float(have.freq) / float(rate);
    m_requestedSize = size;
    frequency = rate;
    m_hardwareRate = static_cast<uint32_t>(have.freq);
    // Scratch holds one second of 16-bit samples at the hardware rate, which caps a single read.
    // The ring holds 32 seconds of them.
    m_scratchSamples = static_cast<int32_t>(m_hardwareRate);
    m_pScratch = static_cast<int16_t*>(MemoryManager::Alloc(size_t(m_scratchSamples) * 2, __FILE__, __LINE__, true));
    m_pRing = new VXRingBuffer(static_cast<int>(m_hardwareRate * 2 * 32));
    return true;
}

void ALCdevice_capture_sdl::OnCaptured(const uint8_t* bytes, int length)
{
    // Runs on SDL's audio thread. Data arriving while not recording is dropped.
    if (m_recording && m_pRing != nullptr) m_pRing->Write(bytes, length);
}

void ALCdevice_capture_sdl::stopRecording()
{
    m_recording = false;
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

void ALCdevice_capture_sdl::closeRecording()
{
    if (m_recording) stopRecording();
    // The capture thread ends with the device, before the ring it writes into goes.
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    delete m_pRing;
    m_pRing = nullptr;
    MemoryManager::Free(m_pScratch);
    m_pScratch = nullptr;
    m_scratchSamples = 0;
    if (m_subsystemOpen) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemOpen = false;
    }
}

int ALCdevice_capture_sdl::getRecordingDataLen()
{
    if (m_pRing == nullptr) return 0;
    // Reports samples at the requested rate: ring bytes over 2 bytes per sample times the ratio,
    // so 9600 bytes at ratio 3 read as 1600.
    return static_cast<int>(double(m_pRing->LengthUsed()) / (2.0 * m_ratio));
}

void ALCdevice_capture_sdl::getRecordingData(void* destination, int samples)
{
    if (destination == nullptr || samples <= 0) return;
    int got = 0;
    if (m_pRing != nullptr && m_pScratch != nullptr) {
        // Input bytes needed for the request, rounded down to even so only whole samples are read.
        // For example, 1600 samples at ratio 3 ask for 9600 bytes, capped by the scratch size.
        int bytes = static_cast<int>(2.0 * samples * m_ratio) & ~1;
        bytes = std::min(bytes, m_scratchSamples * 2);
        got = m_pRing->Read(reinterpret_cast<uint8_t*>(m_pScratch), bytes) / 2;
    }
    // Called even when nothing was read. Input past inCount or from a null buffer reads as 0, so
    // all samples entries are written.
    DownsampleCapture(m_pScratch, got, static_cast<int16_t*>(destination), samples, m_ratio);
}

void DownsampleCapture(const int16_t* in, int inCount, int16_t* out, int n, float ratio)
{
    auto input = [&](int64_t i) -> int32_t { return in != nullptr && i < inCount ? in[i] : 0; };
    // step is the ratio in 14-bit fixed point. Ratio 3 gives 49152, so output k draws on inputs
    // from (k-1)*3 up to 3k-1.
    const int64_t step = static_cast<int64_t>(ratio * 16384.0f);
    if (n <= 0) return;
    out[0] = static_cast<int16_t>(input(0));
    for (int k = 1; k < n; ++k) {
        // With ratio 3, out[1] starts from in[0] and then folds in in[1] and in[2], halving at
        // each fold, so later samples weigh more. out[0] is in[0] alone.
        const int64_t lo = ((k - 1) * step) >> 14;
        const int64_t hi = (k * step) >> 14;
        int32_t v = input(lo);
        // Halving each sum keeps the value within 16 bits; the shift floors negative sums.
        for (int64_t m = lo + 1; m < hi; ++m) v = (v + input(m)) >> 1;
        out[k] = static_cast<int16_t>(v);
    }
}

// ---------------------------------------------------------------------------------------------
// Entry points

ALCdevice_struct* alcOpenDevice(const char*)
{
    ALCdevice_struct* device = new ALCdevice_sdl();
    // If SDL fails, the null device is returned even when its own bring-up fails.
    if (BringUp(device)) return device;
    delete device;
    dbg_csol->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    device = new ALCdevice_null();
    BringUp(device);
    return device;
}

bool alcCloseDevice(ALCdevice_struct* device)
{
    if (device == nullptr) return false;
    // Stopping first ends callbacks or joins the mixer thread before closing and deleting.
    device->stopPlayback();
    device->closePlayback();
    delete device;
    return true;
}

uint32_t alcGetError(ALCdevice_struct* device)
{
    return device != nullptr ? device->error : 0;
}

const char* alcGetString(ALCdevice_struct* device, uint32_t code)
{
    if (code == ALC_DEVICE_SPECIFIER) return device != nullptr ? "VXOpenAL Device" : nullptr;
    if (code == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device == nullptr) return "default\0";
        dbg_csol->Output("VXOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    dbg_csol->Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n", int(code));
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, uint32_t code, int size, int* values)
{
    if (code == ALC_CAPTURE_SAMPLES) {
        if (values != nullptr && size > 0 && device != nullptr) values[0] = device->getRecordingDataLen();
        return;
    }
    dbg_csol->Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n", int(code));
}

void alcPauseCurrentDevice()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (ctx != nullptr && ctx->device != nullptr) ctx->device->pausePlayback();
}

void alcResumeCurrentDevice()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (ctx != nullptr && ctx->device != nullptr) ctx->device->resumePlayback();
}

void alc_init() {}
void alc_deinit() {}
void ALCInit() {}

bool alutInit(int* argc, char** argv)
{
    // argc and argv must both be given or both be null. A second init without alutExit fails.
    if (g_alutInitialised || ((argc == nullptr) != (argv == nullptr))) return false;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    if (device == nullptr) return false;
    ALCcontext_struct* context = alcCreateContext(device, nullptr);
    // The context and device opened here are released again before returning false.
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    g_alutContext = context;
    g_alutInitialised = true;
    return true;
}

bool alutExit()
{
    if (!g_alutInitialised) return false;
    ALCdevice_struct* device = alcGetContextsDevice(g_alutContext);
    // The device stops first: its thread must not mix a context that is going.
    if (device != nullptr) device->stopPlayback();
    if (!alcMakeContextCurrent(nullptr)) return false;
    alcDestroyContext(g_alutContext);
    g_alutContext = nullptr;
    if (alcGetError(device) != 0 || !alcCloseDevice(device)) return false;
    g_alutInitialised = false;
    return true;
}

ALCdevice_struct* alcCaptureOpenDevice(const char*, uint32_t, uint32_t, int)
{
    return ALCdevice_capture_sdl::GetCaptureDevice();
}

void alcCaptureStart(ALCdevice_struct* device)
{
    if (device != nullptr) device->startRecording();
}

void alcCaptureStop(ALCdevice_struct* device)
{
    if (device != nullptr) device->stopRecording();
}

bool alcCaptureCloseDevice(ALCdevice_struct* device)
{
    // Closing ends the session but keeps the shared object, so a later open returns it again.
    if (device != nullptr) {
        device->stopRecording();
        device->closeRecording();
    }
    return true;
}

void alcCaptureSamples(ALCdevice_struct* device, void* destination, int samples)
{
    if (device != nullptr) device->getRecordingData(destination, samples);
}

uint32_t Audio_GetEngineSampleRate()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    // Without a current context or device, these report 48000 Hz and 2 channels.
    return ctx != nullptr && ctx->device != nullptr ? ctx->device->frequency : 48000;
}

uint32_t Audio_GetEngineOutputChannels()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    return ctx != nullptr && ctx->device != nullptr ? static_cast<uint32_t>(ctx->device->outputChannels) : 2;
}
