// A device layer to mix by hand: a device without a back end, a current context on it and the
// mixer, all taken down again (the main bus included, as no collector runs in tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/end_of_playback.h"
#include "eop_drain.h"
#include "support/temp_dirs.h"

namespace audiotest {

// Device sources standing as the engine's source pool, each with one playback registered for
// the end-of-playback manager; the pool and the manager are put back afterwards.
class RegisteredSources {
public:
    RegisteredSources() : m_savedSources(g_pAudioSources), m_savedCount(g_NumSources) { Clear(); }
    ~RegisteredSources()
    {
        Clear();
        g_pAudioSources = m_savedSources;
        g_NumSources = m_savedCount;
    }
    RegisteredSources(const RegisteredSources&) = delete;
    RegisteredSources& operator=(const RegisteredSources&) = delete;

    // Index of the source in the pool. The pool holds up to 64 sources.
    int Register(uint32_t name, int voiceId = 0, int soundId = 0)
    {
        int index = 0;
        while (index < m_count && m_names[index] != name) ++index;
        if (index == m_count) m_names[m_count++] = name;
        g_pAudioSources = m_names;
        g_NumSources = m_count;
        g_EndOfPlaybackManager.RegisterPlayback(index, voiceId, soundId);
        return index;
    }
    // Names the device reported ended and the manager has not processed yet.
    static std::vector<uint32_t> Finished() { return g_EndOfPlaybackManager.PendingFinished(); }

private:
    static void Clear()
    {
        g_EndOfPlaybackManager.Reset();
        g_EndOfPlaybackManager.ProcessEventQueue();
        DrainAsyncEvents();
    }

    uint32_t m_names[64]{};
    int m_count = 0;
    uint32_t* m_savedSources;
    int32_t m_savedCount;
};

class MixWorld {
public:
    explicit MixWorld(uint32_t format = AL_FORMAT_STEREO_FLOAT32, uint32_t frequency = 48000)
    {
        device.outputFormat = format;
        device.frequency = frequency;
        device.initPanning();
        context = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(context);
        g_pAudioMixer = new AudioMixer();
        g_mixerTimestamp = 0;
        g_audioTimestamp = 0;
        alGetError();
    }
    ~MixWorld()
    {
        AudioBus* main = g_pAudioMixer.load()->GetMainBus();
        delete g_pAudioMixer;
        g_pAudioMixer = nullptr;
        if (main != nullptr) VXObjectBase::Free(main, false);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    MixWorld(const MixWorld&) = delete;
    MixWorld& operator=(const MixWorld&) = delete;

    // One source playing a new buffer of the bytes.
    uint32_t Play(uint32_t format, const void* data, int size, int frequency)
    {
        uint32_t buffer = 0;
        uint32_t source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format, data, size, frequency);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<int>(buffer));
        alSourcePlay(source);
        sources.Register(source);
        return source;
    }

    // Mixes and advances periods of frames; the output blocks one after another.
    std::vector<float> MixFloat(int periods, int frames)
    {
        const int channels = static_cast<int>(channelsFromFormat(device.outputFormat));
        std::vector<float> out(size_t(periods) * frames * channels);
        for (int p = 0; p < periods; ++p) {
            aluMixData(&device, out.data() + size_t(p) * frames * channels, frames, true);
            aluAdvanceSource(&device, frames);
        }
        return out;
    }

    ALCdevice_struct device;
    ALCcontext_struct* context = nullptr;
    RegisteredSources sources;
};

// Debian's Python, which has numpy.
inline std::string Python(const std::string& program, const std::string& input)
{
    testsupport::TempDir dir;
    testsupport::WriteText(dir.Path() + "/program.py", program);
    testsupport::WriteText(dir.Path() + "/input", input);
    return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/program.py' < '" + dir.Path() + "/input'");
}

// Whitespace-separated numbers of a text.
inline std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> values;
    const char* p = text.c_str();
    char* end = nullptr;
    for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    return values;
}

}  // namespace audiotest
