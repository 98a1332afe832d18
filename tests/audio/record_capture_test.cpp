// Recording: recorders over the capture devices, the refusals with their console texts, and
// captured audio reaching the game as event 73 with a buffer, once more than a tenth of a second
// waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "audio/alc_device.h"
#include "audio/audio_recorder.h"
#include "eop_drain.h"
#include "support/temp_dirs.h"

namespace {

using audiotest::AsyncEvent;
using audiotest::DrainAsyncEvents;
using namespace std::chrono_literals;

// A capture device whose waiting samples the test sets; it hands out 0, 1, 2, ...
class FakeCapture final : public ALCdevice_struct {
public:
    // Reports as waiting only the count the test last set.
    int getRecordingDataLen() override { return waiting; }
    void getRecordingData(void* destination, int samples) override
    {
        auto* out = static_cast<int16_t*>(destination);
        // Values count up across calls and wrap as int16_t past 32767, so order and gaps can be
        // checked.
        for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(next++);
        waiting -= samples;
    }
    int waiting = 0;
    int next = 0;
};

class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_.Path() + "/out.raw").c_str(), 1);
        ::setenv("SDL_DISKAUDIOFILEIN", (dir_.Path() + "/in.raw").c_str(), 1);
        // Clears the device list so each test starts with no devices until Audio_GetRecorderCount
        // reads them.
        g_recordingDevices.clear();
        DrainAsyncEvents();
        // Gives SDL's disk capture an input file of 32000 zero bytes to read from.
        std::ofstream(dir_.Path() + "/in.raw", std::ios::binary) << std::string(32000, '\0');
    }
    void TearDown() override
    {
        // Recorders are stopped before the device list is cleared and the SDL capture device is
        // freed.
        Audio_StopAllRecorders();
        g_recordingDevices.clear();
        ALCdevice_capture_sdl::FreeCaptureDevice();
        DrainAsyncEvents();
    }

    // The result and what the debug console printed meanwhile.
    template <typename F> std::pair<int, std::string> Console(F&& f)
    {
        testing::internal::CaptureStdout();
        // Leftover events are drained in SetUp, and the captured text is compared exactly,
        // trailing newline included.
        const int result = f();
        fflush(stdout);
        return {result, testing::internal::GetCapturedStdout()};
    }

    testsupport::TempDir dir_;
};

TEST_F(Recording, DevicesAndRecordersAreRefusedWithTheirTexts)
{
    struct Case {
        const char* what;
        int (*call)();
        int result;
        const char* text;
    };
    // Before the device list is read there are no devices.
    const Case before[] = {
        {"start 0", [] { return Audio_StartRecording(0); }, -1, "audio_start_recording: device 0 not available\n"},
        {"start 1", [] { return Audio_StartRecording(1); }, -1, "audio_start_recording: device 1 out of range\n"},
        {"start -1", [] { return Audio_StartRecording(-1); }, -1, "audio_start_recording: device -1 out of range\n"},
        {"info 0", [] { return Audio_GetRecorderInfo(0); }, -1, "audio_get_recorder_info: device 0 no longer attached\n"},
        {"stop 3", [] { return Audio_StopRecording(3); }, -1,
         "audio_stop_recording : recorder 3 is not currently recording\n"},
    };
    for (const Case& c : before) {
        auto [result, text] = Console(c.call);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    // Reading the list twice still gives one device, so each read replaces the list.
    EXPECT_EQ(Audio_GetRecorderCount(), 1);
    EXPECT_EQ(Audio_GetRecorderCount(), 1) << "the list is read afresh, not appended";
    // Starting returns 0. A second start, or a second stop, of the same device is refused with -1,
    // and a stopped device can be started again.
    const Case after[] = {
        {"start 0", [] { return Audio_StartRecording(0); }, 0, ""},
        {"start 0 again", [] { return Audio_StartRecording(0); }, -1, "audio_start_recording: device 0 already recording\n"},
        {"start 2", [] { return Audio_StartRecording(2); }, -1, "audio_start_recording: device 2 out of range\n"},
        {"info 2", [] { return Audio_GetRecorderInfo(2); }, -1, "audio_get_recorder_info: device 2 not available\n"},
        {"stop 0", [] { return Audio_StopRecording(0); }, 0, ""},
        {"stop 0 again", [] { return Audio_StopRecording(0); }, -1,
         "audio_stop_recording : recorder 0 is not currently recording\n"},
        {"start 0 anew", [] { return Audio_StartRecording(0); }, 0, ""},
    };
    for (const Case& c : after) {
        auto [result, text] = Console(c.call);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(Recording, TheDeviceInfoMapDescribesSixteenBitMonoAt16000)
{
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    const int map = Audio_GetRecorderInfo(0);
    ASSERT_GE(map, 0);
    // Posts the map as an event so its fields can be read back through DrainAsyncEvents. channels
    // 0 means mono here.
    CreateAsynEventWithDSMap(map, 0);
    const std::vector<AsyncEvent> events = DrainAsyncEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].texts.at("name"), "default");
    EXPECT_EQ(events[0].Num("index"), 0);
    EXPECT_EQ(events[0].Num("data_format"), 4);
    EXPECT_EQ(events[0].Num("sample_rate"), 16000);
    EXPECT_EQ(events[0].Num("channels"), 0);
}

// 16,000 samples a second: 1,000 waiting (1/16 s) stay; 2,000 become one buffer of 4,000 bytes.
TEST_F(Recording, MoreThanATenthOfASecondWaitingBecomesOneBufferEvent)
{
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    FakeCapture fake;
    ALCdevice_struct* real = g_recorders[0]->m_pDevice;
    // The recorder reads from the fake until the real device is put back at the end, before
    // TearDown stops and frees it.
    g_recorders[0]->m_pDevice = &fake;

    // 1000 samples at 16000 Hz is 62.5 ms, under a tenth of a second, so nothing is read.
    fake.waiting = 1000;
    Audio_RecordingTick();
    EXPECT_TRUE(DrainAsyncEvents().empty());
    // 1600 is exactly a tenth of a second; only more than that is read.
    fake.waiting = 1600;
    Audio_RecordingTick();
    EXPECT_TRUE(DrainAsyncEvents().empty()) << "exactly a tenth waits on";
    fake.waiting = 2000;
    // 2000 > 1600, so all 2000 waiting samples come in one event of 2000 × 2 = 4000 bytes, holding
    // 0 to 1999 since nothing was read before.
    Audio_RecordingTick();
    const std::vector<AsyncEvent> events = DrainAsyncEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 73);
    EXPECT_EQ(events[0].Num("data_len"), 4000);
    EXPECT_EQ(events[0].Num("channel_index"), 0);
    ASSERT_EQ(events[0].bufferBytes.size(), 4000u);
    const auto* samples = reinterpret_cast<const int16_t*>(events[0].bufferBytes.data());
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(samples[i], i);
    // The buffer is already freed once the event has been drained.
    EXPECT_EQ(GetIBuffer(int(events[0].Num("buffer_id"))), nullptr) << "the buffer goes with its event";
    g_recorders[0]->m_pDevice = real;
}

// Through SDL's disk capture: the samples of the input file come back in the event's buffer at
// 16,000 Hz.
TEST_F(Recording, AudioFromTheCaptureDeviceArrivesInEventBuffers)
{
    std::vector<int16_t> input(96000);
    // The values step by 977 modulo 65536, so neighbouring samples differ and misplaced ones show.
    // The 96000 samples replace SetUp's zero-filled file.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>((i * 977) % 65536 - 32768);
    {
        std::ofstream in(dir_.Path() + "/in.raw", std::ios::binary);
        in.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * 2));
    }
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    auto* sdl = dynamic_cast<ALCdevice_capture_sdl*>(g_recorders[0]->m_pDevice);
    ASSERT_NE(sdl, nullptr);
    ASSERT_NE(sdl->m_pRing, nullptr);
    // Input samples per output sample. At a 48000 Hz hardware rate that is 3.
    const float ratio = float(sdl->m_hardwareRate) / 16000.0f;
    std::vector<int16_t> recorded;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (recorded.size() < 4000 && std::chrono::steady_clock::now() < end) {
        Audio_RecordingTick();
        for (const AsyncEvent& e : DrainAsyncEvents()) {
            ASSERT_EQ(e.kind, 73);
            // More than 3200 bytes is more than 1600 16-bit samples, a tenth of a second at 16000
            // Hz.
            EXPECT_GT(e.Num("data_len"), 3200) << "more than a tenth of a second";
            EXPECT_EQ(size_t(e.Num("data_len")), e.bufferBytes.size());
            const auto* s = reinterpret_cast<const int16_t*>(e.bufferBytes.data());
            recorded.insert(recorded.end(), s, s + e.bufferBytes.size() / 2);
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(recorded.size(), 4000u);
    // The first event's samples are the input's first ones, folded down to the requested rate.
    std::vector<int16_t> expected(1600);
    DownsampleCapture(input.data(), int(input.size()), expected.data(), 1600, ratio);
    // Every event holds more than 1600 samples, so the first 1600 recorded all come from the first
    // event.
    EXPECT_EQ(std::vector<int16_t>(recorded.begin(), recorded.begin() + 1600), expected);
    EXPECT_EQ(Audio_StopRecording(0), 0);
}

}  // namespace
