// 32 looping Ogg streams decoded at once by the four streaming threads while the device layer
// mixes 10 ms periods in real time. "core_pct" is the process's CPU time (mixing and every
// streaming thread) as a share of one core; "underruns" counts sources found run dry while their
// stream still had data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "audio_bench_util.h"
#include "audio/audio_engine.h"
#include "audio/ogg_audio.h"

namespace {

// Reads the process CPU clock, which adds up the time of every thread, so the streaming threads'
// decoding counts along with the mixing done here.
int64_t CpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The monotonic clock is not moved by changes to the system time, so the wall time that core_pct
// is divided by cannot jump during a run.
int64_t WallMicros()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Two seconds of a stereo 44.1 kHz sweep, encoded by the outside encoder.
std::string EncodedTone()
{
    const std::string folder = (std::filesystem::temp_directory_path() / "vxbench_ogg").string();
    std::filesystem::create_directories(folder);
    const int frames = 88200;
    std::string wav = "RIFF____WAVEfmt ";
    auto put32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // Writes the fmt chunk: 16-byte chunk, PCM (1), 2 channels, 44100 Hz, 176400 bytes per second
    // (44100 × 2 channels × 2 bytes), 4-byte frames, 16 bits.
    put32(16), put16(1), put16(2), put32(44100), put32(44100 * 4), put16(4), put16(16);
    wav += "data";
    put32(uint32_t(frames * 4));
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // The phase 2π(200t + 150t²) gives an instantaneous frequency of 200 + 300t Hz, which
        // rises from 200 Hz at the start to 800 Hz at t = 2 s; the right channel is the left one
        // negated.
        const auto s = int16_t(10000 * std::sin(2 * M_PI * (200 * t + 150 * t * t)));
        put16(uint16_t(s)), put16(uint16_t(-s));
    }
    std::ofstream(folder + "/tone.wav", std::ios::binary) << wav;
    const std::string command = "oggenc -Q -q 4 -o '" + folder + "/tone.ogg' '" + folder + "/tone.wav'";
    // An empty result is what BM_OggStreams takes as no file, and it then skips the benchmark.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(folder + "/tone.ogg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return bytes;
}

void BM_OggStreams(benchmark::State& state)
{
    const int streams = static_cast<int>(state.range(0));
    constexpr int kFrames = 480;
    constexpr int kSources = 128;
    const std::string bytes = EncodedTone();
    if (bytes.empty()) {
        state.SkipWithError("oggenc made no file");
        return;
    }

    ALCdevice_struct device;
    ALCcontext_struct* context = StartBenchMixer(device);
    std::vector<uint32_t> sources(kSources);
    alGenSources(kSources, sources.data());
    // The globals point into the local sources vector, so it must outlive the streaming; Quit runs
    // before the sources are deleted and the pointer is cleared.
    g_NumSources = kSources;
    g_pAudioSources = sources.data();
    g_OggAudio.Init(4, kSources);

    cAudio_Sound sound;
    sound.m_bCompressed = true;
    sound.m_pCompressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound.m_nCompressedSize = int32_t(bytes.size());
    std::vector<std::unique_ptr<CNoise>> voices;
    for (int v = 0; v < streams; ++v) {
        voices.push_back(std::make_unique<CNoise>());
        CNoise* voice = voices.back().get();
        // The voice number is also the index into sources used by the underrun check, so streams
        // may not exceed kSources (128).
        voice->mSource = v;
        voice->mLoop = true;
        // Staggers the start offsets so the streams do not decode in lockstep; voice 10 gets 0.5
        // and voice 31 gets 1.55.
        voice->mOffset = float(v) * 0.05f;
        g_OggAudio.Play_Sound(&sound, voice, -1);
        voice->mActive = true;
        voice->mbOggSound = true;
    }
    // Let every stream open and queue its first buffers.
    CThread::Sleep(100);

    std::vector<float> block(size_t(kFrames) * 2);
    int64_t underruns = 0;
    int64_t periods = 0;
    const int64_t cpu0 = CpuMicros();
    const int64_t wall0 = WallMicros();
    int64_t deadline = wall0;
    for (auto _ : state) {
        aluMixData(&device, block.data(), kFrames, true);
        aluAdvanceSource(&device, kFrames);
        benchmark::DoNotOptimize(block.data());
        for (int v = 0; v < streams; ++v) {
            int sourceState = 0;
            alGetSourcei(sources[size_t(v)], AL_SOURCE_STATE, &sourceState);
            // Counts once per stopped source per period, so a source that stays dry for 3 periods
            // adds 3.
            if (sourceState == AL_STOPPED) ++underruns;
        }
        ++periods;
        // Real time: the streaming threads refill on their own 16 ms clock.
        deadline += 10000;
        const int64_t wait = deadline - WallMicros();
        if (wait > 0) CThread::Sleep(int(wait / 1000));
    }
    const double cpu = double(CpuMicros() - cpu0);
    const double wall = double(WallMicros() - wall0);
    // For example, 2500 µs of CPU time over 10000 µs of wall time gives 25; with several threads
    // busy this can go past 100.
    state.counters["core_pct"] = 100.0 * cpu / wall;
    state.counters["underruns"] = double(underruns);
    state.counters["periods"] = double(periods);

    g_OggAudio.Quit();
    alDeleteSources(kSources, sources.data());
    g_pAudioSources = nullptr;
    StopBenchMixer(context);
}
// 500 periods take about 5 s of real time, and real time is reported because most of each period
// is spent asleep.
BENCHMARK(BM_OggStreams)->ArgNames({"streams"})->Arg(32)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
