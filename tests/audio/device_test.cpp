// The devices: SDL output through the disk and dummy drivers, the null device when there is no
// output, its pacing, capture and its rate conversion, and shutting the device layer down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "audio_world.h"
#include "mix_reference.h"
#include "platform/ring_buffer.h"
#include "platform/thread.h"
#include "platform/timing.h"
#include "scene.h"

namespace {

using namespace std::chrono_literals;
using audiotest::RegisteredSources;

// Waits up to a few seconds for a condition that another thread brings about.
template <typename F> bool WaitFor(F&& done, std::chrono::milliseconds limit = 5000ms)
{
    // The deadline is fixed once, and the condition is polled every millisecond; a false return
    // lets the caller report a timeout through EXPECT or ASSERT instead of hanging.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The mixer, with the main bus freed by hand afterwards (no collector runs here).
class MixerScope {
public:
    // Device threads started by the tests mix into the process-wide g_pAudioMixer, so it must
    // exist before any device starts.
    MixerScope() { g_pAudioMixer = new AudioMixer(); }
    ~MixerScope()
    {
        // The main bus is fetched before the mixer is deleted, because afterwards nothing can
        // reach it to free it.
        AudioBus* main = g_pAudioMixer.load()->GetMainBus();
        delete g_pAudioMixer;
        g_pAudioMixer = nullptr;
        VXObjectBase::Free(main, false);
    }
};

// A clock the test moves by hand: Micros returns whatever the test stored in now, and SleepMicros
// returns at once. Time therefore passes for the code under test only when the test sets now, and
// reads counts how often it was asked.
class SteppedClock final : public ITimingClock {
public:
    int64_t Micros() override
    {
        ++reads;
        return now.load();
    }
    void SleepMicros(int64_t) override {}
    // Both fields are atomic because the device thread reads them while the test thread writes now
    // and reads reads.
    std::atomic<int64_t> now{0};
    std::atomic<int> reads{0};
};

TEST(NullDevice, MixesAnUpdateEveryPeriodAndCatchesUpAfterAStall)
{
    SteppedClock clock;
    // The stepped clock replaces the previous one, and Timing_Init runs after the swap so that
    // timing starts from this clock.
    ITimingClock* previous = Timing_SetClock(&clock);
    Timing_Init();
    MixerScope mixer;
    auto* device = new ALCdevice_null();
    EXPECT_EQ(device->frequency, 48000u);
    // 1600 frames at 48000 Hz is one period every 33,333 us, which sets the clock values used
    // below.
    EXPECT_EQ(device->updateSize, 1600u);
    EXPECT_EQ(device->outputFormat, uint32_t(AL_FORMAT_STEREO16));
    device->initPanning();
    ALCcontext_struct* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    // 96,000 mono samples last 2 s at 48000 Hz, so the source is still playing at the 6400-sample
    // offset reached below.
    std::vector<int16_t> data(48000 * 2);
    uint32_t buffer = 0;
    uint32_t source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int(buffer));
    g_mixerTimestamp = 0;
    g_audioTimestamp = 0;
    alSourcePlay(source);
    // The count is taken before the thread starts, so the wait below counts only the reads made by
    // the device thread.
    const int readsBefore = clock.reads;
    ASSERT_TRUE(device->startPlayback());
    // The thread has taken its start time and is looping.
    ASSERT_TRUE(WaitFor([&] { return clock.reads >= readsBefore + 2; }));

    auto offset = [&] {
        float v = 0;
        alGetSourcef(source, AL_SAMPLE_OFFSET, &v);
        return v;
    };
    // Real time passes while the stepped clock stays at 0, so the offset has to stay at 0; this
    // shows that pacing follows the injected clock.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(offset(), 0.0f) << "no period before 33,333 us";
    // 33,334 us is just past one period, so exactly one update of 1600 frames is due.
    clock.now = 33334;
    EXPECT_TRUE(WaitFor([&] { return offset() == 1600.0f; }));
    // 133,333 us covers four periods (4 × 33,333), and three of them were not mixed yet, so the
    // offset jumps from 1600 to 4 × 1600 = 6400 in one go.
    clock.now = 133333;
    EXPECT_TRUE(WaitFor([&] { return offset() == 6400.0f; })) << "three periods at once after a stall";
    // With the clock held still, further waiting must add no periods.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(offset(), 6400.0f);

    // The device's thread goes before the context it mixes.
    alcCloseDevice(device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    // The previous clock is restored and timing is reinitialised, so later tests in the process do
    // not read the stepped clock.
    Timing_SetClock(previous);
    Timing_Init();
}

// Each test runs in a process of its own, so the driver chosen here holds for it alone.
class SdlDevice : public ::testing::Test {
protected:
    // The variables are set before SDL's audio starts, since SDL reads the driver choice at
    // initialisation; the disk driver's output and input files go into this test's temporary
    // directory.
    void UseDriver(const char* driver)
    {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_.Path() + "/out.raw").c_str(), 1);
        ::setenv("SDL_DISKAUDIOFILEIN", (dir_.Path() + "/in.raw").c_str(), 1);
    }
    testsupport::TempDir dir_;
};

TEST_F(SdlDevice, WithoutAnOutputDeviceTheNullDevicePlaysAndSoundsStillEnd)
{
    UseDriver("no-such-driver");
    MixerScope mixer;
    testing::internal::CaptureStdout();
    // alutInit succeeds even though the requested driver does not exist, and it prints the
    // fallback message captured here.
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Could not initialize audio output device.  Falling back to use dummy output.\n"),
              std::string::npos);
    ALCdevice_struct* device = alcGetContextsDevice(alcGetCurrentContext());
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_FALSE(alutInit(nullptr, nullptr)) << "a second initialisation is refused";

    std::vector<int16_t> data(4800);  // 0.1 s
    uint32_t buffer = 0;
    uint32_t source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int(buffer));
    // The source is registered with the end-of-playback manager before play starts, so the end the
    // device reports can be matched to it.
    RegisteredSources sources;
    sources.Register(source);
    alSourcePlay(source);
    std::vector<uint32_t> finished;
    // The 0.1 s buffer ends within the wait only if the null device keeps mixing in real time.
    EXPECT_TRUE(WaitFor([&] {
        finished = RegisteredSources::Finished();
        return !finished.empty();
    }));
    // Exactly one name is expected, so the end of playback must be reported once and for this
    // source alone.
    EXPECT_EQ(finished, std::vector<uint32_t>{source});

    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    ASSERT_TRUE(alutExit());
    // The device's thread was joined: nothing mixes any more.
    const int64_t last = g_mixerTimestamp.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(g_mixerTimestamp.load(), last);
    // A second exit fails because the device layer is already shut down.
    EXPECT_FALSE(alutExit());
}

TEST_F(SdlDevice, TheDummyDriverRunsPeriodsOfFloatFrames)
{
    UseDriver("dummy");
    MixerScope mixer;
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    ALCdevice_struct* device = alcGetContextsDevice(alcGetCurrentContext());
    ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(device), nullptr);
    // Four bytes per sample means the dummy driver was opened with float32 output.
    EXPECT_EQ(bytesFromFormat(device->outputFormat), 4u);
    EXPECT_EQ(Audio_GetEngineSampleRate(), device->frequency);
    EXPECT_EQ(Audio_GetEngineOutputChannels(), uint32_t(device->outputChannels));
    // 2400 mono samples last 0.05 s at 48000 Hz, so the source reaches AL_STOPPED quickly once the
    // driver runs periods.
    std::vector<int16_t> data(2400);
    uint32_t buffer = 0;
    uint32_t source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int(buffer));
    alSourcePlay(source);
    EXPECT_TRUE(WaitFor([&] {
        int state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == int(AL_STOPPED);
    }));
    ASSERT_TRUE(alutExit());
    // After exit, the engine reports 48000 Hz without a device to ask.
    EXPECT_EQ(Audio_GetEngineSampleRate(), 48000u);
}

// Three sounds started at known frames of the first period; the file the disk driver writes holds
// the mix, compared with the oracle's.
TEST_F(SdlDevice, TheDiskDriversFileHoldsTheMixedScene)
{
    UseDriver("disk");
    MixerScope mixer;
    // The device is built directly instead of through alutInit, so the sources can be set up and
    // timed before startPlayback begins mixing.
    auto* device = new ALCdevice_sdl();
    ASSERT_TRUE(device->openPlayback("null"));
    ASSERT_TRUE(device->resetPlayback());
    // The period arithmetic below assumes two interleaved channels.
    ASSERT_EQ(device->outputChannels, 2);
    ALCcontext_struct* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);

    struct Sound {
        audiotest::BufferSpec spec;
        float x;
        float gain;
        int64_t startMicros;  // after the last mix
    } sounds[] = {
        {{AL_FORMAT_MONO16, 44100, 3000, 21}, 0, 0.8f, 0},
        {{AL_FORMAT_STEREO16, 48000, 2500, 22}, 0, 0.5f, 5000},
        {{AL_FORMAT_MONO8, 22050, 1500, 23}, -4, 1.0f, 15000},
    };
    constexpr int kFrames = 1024;
    constexpr int kPeriods = 4;
    // g_mixerTimestamp marks the last mix, and each g_audioTimestamp below sets play time relative
    // to it, so every sound starts partway into the first period.
    const int64_t lastMix = 1000000;
    g_mixerTimestamp = lastMix;
    std::vector<audiotest::BufferData> data;
    std::ostringstream json;
    json << "{\"device\":{\"channels\":2,\"freq\":" << device->frequency << ",\"bytes\":4},\"frames\":" << kFrames
         << ",\"periods\":" << kPeriods << ",\"sources\":[";
    for (const Sound& s : sounds) {
        data.push_back(audiotest::MakeBuffer(s.spec));
        uint32_t buffer = 0;
        uint32_t source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, s.spec.format, data.back().bytes.data(), int(data.back().bytes.size()), s.spec.frequency);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, int(buffer));
        // Relative positions along x alone make each source's panning depend only on s.x, matching
        // the pos sent to the oracle.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, s.x, 0, 0);
        alSourcef(source, AL_GAIN, s.gain);
        g_audioTimestamp = lastMix + s.startMicros;
        alSourcePlay(source);
        // The start frame is derived the same way the oracle expects it: at 48000 Hz, 5000 us
        // gives 240 frames and 15000 us gives 720.
        const int64_t start = int64_t(device->frequency) * s.startMicros / 1000000;
        // A comma goes before every source but the first, keeping the JSON array valid.
        json << (&s == sounds ? "" : ",") << "{\"buffers\":[" << data.back().json << "],\"gain\":" << s.gain
             << ",\"pos\":[" << s.x << ",0,0],\"start\":" << start << "}";
    }
    json << "]}";
    ASSERT_EQ(alGetError(), 0u);

    // SDL writes periods of silence while the device is open but not yet started; the scene
    // begins with the first period that holds sound.
    const std::string path = dir_.Path() + "/out.raw";
    // 1024 frames × 2 channels = 2048 floats per period; four periods make 8192 floats to compare.
    const size_t periodFloats = size_t(kFrames) * 2;
    const size_t wantedFloats = periodFloats * kPeriods;
    std::vector<float> written;
    ASSERT_TRUE(device->startPlayback());
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        // The file may not exist yet when the first poll runs; an error just means poll again.
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return false;
        std::vector<float> all(size / sizeof(float));
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(all.data()), std::streamsize(all.size() * sizeof(float)));
        // Leading periods that are entirely zero are skipped in whole periods, so the comparison
        // starts at the first period with sound.
        size_t first = 0;
        while (first + periodFloats <= all.size() &&
               std::all_of(all.begin() + first, all.begin() + first + periodFloats, [](float f) { return f == 0.0f; }))
            first += periodFloats;
        // The file is read again on each poll until four periods exist after the silence.
        if (all.size() < first + wantedFloats) return false;
        written.assign(all.begin() + first, all.begin() + first + wantedFloats);
        return true;
    }));
    // The device is closed before its context is destroyed, as in the null-device test.
    alcCloseDevice(device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);

    const std::vector<double> expected = audiotest::Numbers(audiotest::Python(audiotest::kMixReference, json.str()));
    ASSERT_EQ(expected.size(), written.size());
    // The tolerance allows for float32 rounding against the oracle's double-precision mix.
    constexpr double kTolerance = 2e-5;
    int bad = 0;
    double energy = 0;
    // Reporting stops after five mismatches, so a wrong mix does not flood the log.
    for (size_t i = 0; i < written.size() && bad < 5; ++i) {
        energy += expected[i] * expected[i];
        if (std::fabs(written[i] - expected[i]) > kTolerance) {
            ADD_FAILURE() << "sample " << i << " (frame " << i / 2 << ") is " << written[i] << ", expected " << expected[i];
            ++bad;
        }
    }
    // Energy above 1 rules out a pass where both mixes are silent.
    EXPECT_GT(energy, 1.0);
}

// The capture driver of SDL's disk back end reads the input file; the recording comes back at the
// requested 16,000 Hz.
TEST_F(SdlDevice, CaptureRecordsAtTheRequestedRate)
{
    UseDriver("disk");
    std::vector<int16_t> input(48000);
    // A ramp that wraps through the full int16 range, for example −31791 at i = 1, so any offset
    // or misfolded sample changes the result.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>((i * 977) % 65536 - 32768);
    {
        std::ofstream in(dir_.Path() + "/in.raw", std::ios::binary);
        in.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * 2));
    }
    ALCdevice_struct* capture = alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000);
    // A second open returns the same pointer, so one device serves the whole process.
    ASSERT_EQ(capture, alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000)) << "one device for the process";
    int waiting = -1;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 0) << "nothing before recording";
    alcCaptureStart(capture);
    auto* sdl = static_cast<ALCdevice_capture_sdl*>(capture);
    ASSERT_NE(sdl->m_pRing, nullptr);
    // The ratio of hardware rate to the requested 16,000 Hz is passed to DownsampleCapture below,
    // for example 3.0 for a 48000 Hz device.
    const float ratio = float(sdl->m_hardwareRate) / 16000.0f;
    EXPECT_TRUE(WaitFor([&] {
        alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
        // 4000 samples are 0.25 s at 16,000 Hz.
        return waiting >= 4000;
    }));
    std::vector<int16_t> recorded(4000);
    alcCaptureSamples(capture, recorded.data(), 4000);
    alcCaptureStop(capture);
    EXPECT_TRUE(alcCaptureCloseDevice(capture));
    // After closing, the device reports no samples waiting.
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 0);

    std::vector<int16_t> expected(4000);
    // The recording is expected to equal a downsampling of the input from its first sample, using
    // the device's own ratio.
    DownsampleCapture(input.data(), int(input.size()), expected.data(), 4000, ratio);
    EXPECT_EQ(recorded, expected);
    // The process-wide capture device is released, so the handle does not outlive the test.
    ALCdevice_capture_sdl::FreeCaptureDevice();
}

TEST_F(SdlDevice, WithoutACaptureDeviceRecordingGivesNothing)
{
    UseDriver("no-such-driver");
    ALCdevice_struct* capture = alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000);
    alcCaptureStart(capture);
    int waiting = -1;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 0);
    // The buffer is prefilled with 7, so samples left untouched would show up.
    std::vector<int16_t> recorded(100, 7);
    alcCaptureSamples(capture, recorded.data(), 100);
    EXPECT_EQ(recorded, std::vector<int16_t>(100, 0)) << "silence, not stale memory";
    EXPECT_TRUE(alcCaptureCloseDevice(capture));
    ALCdevice_capture_sdl::FreeCaptureDevice();
}

// The oracle folds each output sample's input range by halving sums, in Python's unbounded
// integers with floor division.
TEST(CaptureRate, DownsamplingFoldsInputRangesWithoutWrapping)
{
    // The oracle uses a step of ratio × 16384 in float32, as 14-bit fixed point. For ratio 3 the
    // step is 49152, and output 1 folds inputs 0 to 2: get(0), then halved with get(1), then with
    // get(2). When hi − lo is at most 1, the output is get(lo) alone.
    const char* oracle = R"PY(
import sys
ratio, n, *data = sys.stdin.read().split()
import numpy as np
ratio = float(np.float32(ratio)); n = int(n); data = [int(v) for v in data]
step = int(np.float32(ratio) * np.float32(16384))
get = lambda i: data[i] if i < len(data) else 0
out = [get(0)]
for k in range(1, n):
    lo, hi = ((k - 1) * step) >> 14, (k * step) >> 14
    v = get(lo)
    for m in range(lo + 1, hi): v = (v + get(m)) // 2
    out.append(v)
print(" ".join(map(str, out)))
)PY";
    struct {
        float ratio;
        int n;
        bool fullScale;
    } cases[] = {{3.0f, 200, true}, {44100.0f / 16000.0f, 300, false}, {1.0f, 50, false}, {0.5f, 80, false}};
    for (const auto& c : cases) {
        // Four extra samples keep every range the oracle reads within the input.
        std::vector<int16_t> input(int(c.n * c.ratio) + 4);
        std::ostringstream text;
        char ratioText[32];
        // Nine significant digits round-trip a float32 exactly, so np.float32 in the oracle
        // recovers the same ratio.
        std::snprintf(ratioText, sizeof(ratioText), "%.9g", double(c.ratio));
        text << ratioText << " " << c.n;
        for (size_t i = 0; i < input.size(); ++i) {
            input[i] = c.fullScale ? int16_t(i % 2 ? 32767 : 32767) : static_cast<int16_t>((i * 7919) % 65536 - 32768);
            if (c.fullScale && i % 5 == 0) input[i] = -32768;
            text << " " << input[i];
        }
        std::vector<int16_t> ours(c.n);
        DownsampleCapture(input.data(), int(input.size()), ours.data(), c.n, c.ratio);
        const std::vector<double> expected = audiotest::Numbers(audiotest::Python(oracle, text.str()));
        ASSERT_EQ(expected.size(), size_t(c.n)) << c.ratio;
        // ASSERT stops at the first differing sample, for each ratio in turn.
        for (int k = 0; k < c.n; ++k) ASSERT_EQ(ours[k], expected[k]) << "ratio " << c.ratio << " sample " << k;
    }
}

TEST(AlcQueries, StringsAndIntegersAnswerWhatTheyKnow)
{
    ALCdevice_null device;
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
    // Without a device there is no device name to return.
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "default");
    // "default" takes seven characters, so index 7 holds its terminator and index 8 holds the
    // empty name that closes the list.
    EXPECT_EQ(list[8], '\0') << "the list ends with an empty name";
    // The unsupported queries below print messages; they are captured and checked at the end.
    testing::internal::CaptureStdout();
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, 0x1234), nullptr);
    int values[1] = {77};
    // With a size of 0 nothing is written, so the 77 survives.
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, values);
    EXPECT_EQ(values[0], 77) << "a size of 0 leaves the values";
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, values);
    EXPECT_EQ(values[0], 0);
    alcGetIntegerv(&device, 0x999, 1, values);
    fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("VXOpenAl alcGetString currently does not support getting the name of a device\n"), std::string::npos);
    // The message prints the parameter in decimal: 0x999 is 2457.
    EXPECT_NE(console.find("VXOpenAl alcGetIntegerv currently does not support parameter 2457\n"), std::string::npos);
    // A vector without a count is refused; values serves only as a non-null pointer.
    EXPECT_FALSE(alutInit(nullptr, reinterpret_cast<char**>(values))) << "one of count and vector alone is refused";
}

}  // namespace
