// Ogg fixtures made at test time with the outside encoder and decoder (oggenc, oggdec), and a
// world of device sources and voices served by the Ogg manager.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "audio/audio_engine.h"
#include "audio/ogg_audio.h"
#include "audio_world.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"

namespace oggtest {

// 16-bit samples of a WAV file's data chunk, interleaved; empty when it has none.
inline std::vector<int16_t> ReadWavSamples(const std::string& path, int* channels = nullptr, int* rate = nullptr)
{
    const std::string bytes = testsupport::ReadText(path);
    std::vector<int16_t> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt ") {
            uint16_t c = 0;
            uint32_t r = 0;
            std::memcpy(&c, bytes.data() + at + 10, 2);
            std::memcpy(&r, bytes.data() + at + 12, 4);
            if (channels != nullptr) *channels = c;
            if (rate != nullptr) *rate = int(r);
        } else if (id == "data") {
            size = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

inline void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate)
{
    std::string out = "RIFF____WAVEfmt ";
    auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(uint16_t(channels * 2));
    put16(16);
    out += "data";
    put32(uint32_t(samples.size() * 2));
    out.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    const uint32_t riff = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    testsupport::WriteText(path, out);
}

// One encoded tone: the Ogg file's bytes, its path, and the outside decoder's samples of it.
struct OggFixture {
    std::string path;
    std::string bytes;
    std::vector<int16_t> decoded;  // interleaved, from oggdec
    int channels = 0;
    int rate = 0;
    int64_t Frames() const { return int64_t(decoded.size()) / channels; }
};

// A tone whose pitch rises over time, so that any misplaced block shows; channel 1 is quieter.
inline const OggFixture& Tone(int channels, double seconds, int rate = 44100)
{
    static testsupport::TempDir dir;
    static std::map<std::string, OggFixture> made;
    const std::string key = std::to_string(channels) + "_" + std::to_string(seconds) + "_" + std::to_string(rate);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const int frames = int(seconds * rate);
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double phase = 2.0 * M_PI * (220.0 * t + 110.0 * t * t);
        for (int c = 0; c < channels; ++c) pcm[size_t(i) * channels + c] = int16_t(std::lround(std::sin(phase + c) * (12000 - 4000 * c)));
    }
    OggFixture fixture;
    const std::string base = dir.Path() + "/tone_" + key;
    WriteWav(base + ".wav", pcm, channels, rate);
    testsupport::RunCommand("oggenc -Q -q 4 -o '" + base + ".ogg' '" + base + ".wav' 2>&1");
    testsupport::RunCommand("oggdec -Q -o '" + base + ".dec.wav' '" + base + ".ogg' 2>&1");
    fixture.path = base + ".ogg";
    fixture.bytes = testsupport::ReadText(fixture.path);
    fixture.decoded = ReadWavSamples(base + ".dec.wav", &fixture.channels, &fixture.rate);
    return made.emplace(key, std::move(fixture)).first->second;
}

// Waits, two seconds at the most, until a streaming or group thread has done what done asks.
template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The integer decoder and the outside floating-point decoder differ by rounding only.
constexpr int kDecodeTolerance = 3;

// Largest difference between a and b over n samples from the given starts; -1 when either is short.
inline int MaxDifference(const int16_t* a, size_t aCount, size_t aStart, const int16_t* b, size_t bCount, size_t bStart,
                         size_t n)
{
    if (aStart + n > aCount || bStart + n > bCount) return -1;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[aStart + i]) - int(b[bStart + i])));
    return worst;
}

// A compressed sound over the fixture's bytes (streamed from memory), or its file (streamed).
inline std::unique_ptr<cAudio_Sound> MemorySound(const std::string& bytes)
{
    auto sound = std::make_unique<cAudio_Sound>();
    sound->m_bCompressed = true;
    sound->m_pCompressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound->m_nCompressedSize = int32_t(bytes.size());
    sound->m_pFileName = VXStrDup("memory.ogg");
    return sound;
}

inline std::unique_ptr<cAudio_Sound> FileSound(const std::string& path)
{
    auto sound = std::make_unique<cAudio_Sound>();
    sound->m_bStreamed = true;
    sound->m_bCompressed = true;
    sound->m_pFileName = VXStrDup(path.c_str());
    sound->m_pBundlePath = VXStrDup(path.c_str());
    return sound;
}

// Device sources and voices on a context mixed by hand at 44100 Hz into stereo floats. With
// polling, no streaming thread starts and the test runs each pass itself.
class OggWorld {
public:
    explicit OggWorld(int sources = 8, bool polling = true) : mix(AL_FORMAT_STEREO_FLOAT32, 44100)
    {
        ids.resize(size_t(sources));
        alGenSources(sources, ids.data());
        // Straight through: no panning or distance, so output samples are the stream's samples.
        for (uint32_t id : ids) alSourcei(id, AL_DIRECT, 1);
        g_NumSources = sources;
        g_pAudioSources = ids.data();
        COggThread::ms_bMainThreadPolling = polling;
        g_bOggSuspendRequest = false;
        g_OggAudio.Init(4, sources);
        for (int i = 0; i < sources; ++i) {
            voices.push_back(new CNoise());
            voices.back()->mSource = i;
        }
    }
    ~OggWorld()
    {
        g_OggAudio.Quit();
        mStreamSounds.clear();
        for (CNoise* voice : voices) delete voice;
        alDeleteSources(int(ids.size()), ids.data());
        g_NumSources = 128;
        g_pAudioSources = nullptr;
        COggThread::ms_bMainThreadPolling = false;
        g_EndOfPlaybackManager.Reset();
        g_EndOfPlaybackManager.ProcessEventQueue();
    }
    OggWorld(const OggWorld&) = delete;
    OggWorld& operator=(const OggWorld&) = delete;

    // Starts the sound on voice v as the engine would; the channel number or -1.
    int Play(cAudio_Sound* sound, int v, bool loop = false, float offset = -1.0f)
    {
        CNoise* voice = voices[size_t(v)];
        voice->mLoop = loop;
        voice->mOffset = offset;
        voice->mLoopStart = sound->m_dLoopStart;
        voice->mLoopEnd = sound->m_dLoopEnd;
        const int channel = g_OggAudio.Play_Sound(sound, voice, -1);
        voice->mActive = channel >= 0;
        voice->mbOggSound = true;
        return channel;
    }

    // One pass of every created thread, as its own thread would run it.
    void Pass()
    {
        for (int t = 0; t < g_OggAudio.m_threadCount; ++t)
            if (g_OggAudio.m_threads[t].m_created) OggThreadUpdate(&g_OggAudio.m_threads[t]);
    }

    // Periods of 1024 frames with a pass before each; the mixed output as 16-bit samples.
    std::vector<int16_t> Run(int periods, int frames = 1024)
    {
        std::vector<int16_t> out;
        for (int p = 0; p < periods; ++p) {
            Pass();
            for (float v : mix.MixFloat(1, frames)) out.push_back(int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
        }
        return out;
    }

    SOggChannel* Channel(int v) { return g_OggAudio.GetOggChannel(v, -1); }
    COggThread* Thread(int v)
    {
        int channel = 0;
        return g_OggAudio.GetThreadForChannel(v, &channel);
    }
    int SourceState(int v)
    {
        int state = 0;
        alGetSourcei(ids[size_t(v)], AL_SOURCE_STATE, &state);
        return state;
    }

    audiotest::MixWorld mix;
    std::vector<uint32_t> ids;
    std::vector<CNoise*> voices;
};

}  // namespace oggtest
