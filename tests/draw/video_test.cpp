// Video playback of files that gst-launch-1.0 makes at test time (colour bars in Theora with
// Vorbis sound in Ogg, and in VP8 in WebM): states, events, the picture handed to a surface and
// read back, seeking, looping, and files that cannot be played.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "builtin/builtin_call.h"
#include "draw/video.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "support/async_requests.h"
#include "support/temp_dirs.h"
#include "surface_fixture.h"
#include "value/ref_string.h"

namespace {

using namespace builtintest::names;

// The "type" of every video event queued since the last call, taken off the queue.
std::vector<std::string> TakeVideoEvents()
{
    // Collects the "type" of each matching request and takes it off the global request list,
    // leaving every other request queued in its original order.
    std::vector<std::string> types;
    // Walks through a pointer to the link rather than to the node, so unlinking the head and
    // unlinking an inner node are the same assignment.
    for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr;) {
        HTTP_REQ_CONTEXT* r = *at;
        int map = -1;
        // A request counts only if its process callback is PB_DSMap and calling it returns 70;
        // that call also fills `map`, so it is made only for PB_DSMap requests, and any other
        // request is stepped over untouched.
        if (r->m_pProcess != PB_DSMap || r->m_pProcess(r, r->m_pUserData, &map) != 70) {
            at = &r->m_pNext;
            continue;
        }
        *at = r->m_pNext;
        RValue key{};
        VXCreateString(&key, "type");
        // Falls back to "?" both when the map index has no map and when the map has no "type" key.
        const MapStore* store = GetDsMap(map) != nullptr ? GetDsMap(map)->Find(&key) : nullptr;
        types.push_back(store != nullptr ? StringText(&store->m_value) : "?");
        // Frees the key, the map, the request's own data through its cleanup callback, then the
        // node, in that order; the node is deleted last because the callback receives it.
        FREE_RValue(&key);
        DestroyDsMap(map);
        r->m_pCleanup(r);
        delete r;
    }
    return types;
}

std::vector<double> Numbers(const Val& array)
{
    std::vector<double> out;
    // A null array pointer yields an empty vector instead of being dereferenced.
    for (int i = 0; array.v.pArray != nullptr && i < array.v.pArray->length; ++i)
        out.push_back(REAL_RValue(&array.v.pArray->m_Array[i]));
    return out;
}

class Video : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        // A skipped or failed base setup leaves nothing here to prepare.
        if (HasFatalFailure() || IsSkipped()) return;
        testsupport::FreeAsyncRequests();
    }
    void TearDown() override
    {
        // Closes playback and turns looping off, makes one last video_draw call and frees its
        // result, then drains queued video events and async requests, so none of them carry over
        // into the next test.
        VXVideoClose();
        VXVideoEnableLoop(0);
        Val last = Call(F_VideoDraw, {});
        dstest::FreeArrays({&last});
        TakeVideoEvents();
        testsupport::FreeAsyncRequests();
        SurfaceTest::TearDown();
    }
    // SMPTE bars of the size, 10 frames a second for `frames` frames.
    std::string Make(const std::string& name, int width, int height, int frames, bool webm)
    {
        const std::string path = dir.Path() + "/" + name;
        const std::string caps = "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                                 ",framerate=10/1";
        const std::string video = "videotestsrc pattern=smpte num-buffers=" + std::to_string(frames) + " ! " + caps;
        // WebM files hold video only; Ogg files also mux Vorbis audio whose buffers of 4410
        // samples at 44100 Hz last 0.1 s each, one per video frame at 10 frames a second, so both
        // streams last frames / 10 seconds.
        const std::string pipeline =
            webm ? video + " ! vp8enc ! webmmux ! filesink location='" + path + "'"
                 : video + " ! theoraenc ! oggmux name=m ! filesink location='" + path + "' audiotestsrc num-buffers=" +
                       std::to_string(frames) + " samplesperbuffer=4410 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! m.";
        // The output is "made\n" only when gst-launch-1.0 succeeds, because -q silences it and
        // `&&` skips the echo after a failure.
        EXPECT_EQ(testsupport::RunCommand("gst-launch-1.0 -q " + pipeline + " && echo made"), "made\n") << pipeline;
        return path;
    }
    // Polls (as the step does) until the status is reached; false after 10 s.
    static bool WaitForStatus(int status)
    {
        // 500 polls 20 ms apart give the 10 s limit.
        for (int i = 0; i < 500; ++i) {
            VXVideoPoll();
            if (VXVideoGetStatus() == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // video_draw until it hands over a picture; its result.
    static std::vector<double> FirstPicture()
    {
        // Up to 500 tries 10 ms apart; a picture is a three-number result whose first number is 0,
        // and an empty vector means none arrived.
        for (int i = 0; i < 500; ++i) {
            Val r = Call(F_VideoDraw, {});
            std::vector<double> n = Numbers(r);
            dstest::FreeArrays({&r});
            if (n.size() == 3 && n[0] == 0) return n;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    testsupport::TempDir dir;
};

TEST_F(Video, PlaysToTheEndWithBarsOnItsSurface)
{
    struct Case {
        const char* name;
        bool webm;
    } const cases[] = {{"bars.ogg", false}, {"bars.webm", true}};
    for (const Case& c : cases) {
        const std::string file = Make(c.name, 64, 48, 20, c.webm);
        Call(F_VideoOpen, {file.c_str()});
        // Before the start: no pictures and no surface left behind.
        Val before = Call(F_VideoDraw, {});
        // Right after opening, video_draw reports -2, -1, -1: no picture and no surface yet.
        EXPECT_EQ(Numbers(before), (std::vector<double>{-2, -1, -1})) << c.name;
        dstest::FreeArrays({&before});
        ASSERT_TRUE(WaitForStatus(VIDEO_PLAYING)) << c.name;
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"}) << c.name;
        const std::vector<double> first = FirstPicture();
        ASSERT_EQ(first.size(), 3u) << c.name;
        // The second number of a picture result is the surface it was drawn to.
        const int surface = static_cast<int>(first[1]);
        EXPECT_EQ(GR_Surface_Get_Width(surface), 64);
        EXPECT_EQ(GR_Surface_Get_Height(surface), 48);
        // The seven top bars: white, yellow, cyan, green, magenta, red, blue.
        const std::vector<uint32_t> pixels = Pixels(surface, 0, 0, 64, 48);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        testsupport::SavePNG((std::string("/tmp/vx_video_") + c.name + ".png").c_str(),
                             std::vector<uint8_t>(bytes, bytes + pixels.size() * 4), 64, 48);
        const uint32_t bars[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0xFF0000};
        for (int b = 0; b < 7; ++b) {
            // Samples row 10 at x = (2b + 1) * 64 / 14, the middle of bar b of seven equal bars: b
            // = 0 gives 64 / 14 = 4 and b = 6 gives 832 / 14 = 59.
            const uint32_t p = pixels[10 * 64 + (2 * b + 1) * 64 / 14];
            // Each byte is compared within 40, the lowest byte first, which the table's yellow
            // 0x00FFFF shows to be red.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(static_cast<int>(p >> (8 * ch) & 0xFF), static_cast<int>(bars[b] >> (8 * ch) & 0xFF), 40)
                    << c.name << " bar " << b << " channel " << ch;
        }
        // Paused, the pictures stop: once the last is taken there is no new one and the surface stays.
        Call(F_VideoPause, {});
        EXPECT_EQ(Num(Call(F_VideoGetStatus, {})), 3);
        std::vector<double> again;
        // Keeps drawing up to five times, 50 ms apart, while results still hand over a picture, so
        // frames decoded before the pause are used up before the result is checked.
        for (int i = 0; i < 5 && (again.empty() || again[0] == 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Val r = Call(F_VideoDraw, {});
            again = Numbers(r);
            dstest::FreeArrays({&r});
        }
        EXPECT_EQ(again, (std::vector<double>{-1, -1, -1})) << c.name;
        EXPECT_TRUE(GR_Surface_Exists(surface));

        // 20 frames at 10 frames a second last 2000 ms.
        EXPECT_NEAR(Num(Call(F_VideoGetDuration, {})), 2000, 100) << c.name;
        // Seeks while paused and waits 200 ms before reading the position back.
        Call(F_VideoSeekTo, {1000});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NEAR(Num(Call(F_VideoGetPosition, {})), 1000, 100) << c.name;
        Call(F_VideoResume, {});
        EXPECT_EQ(Num(Call(F_VideoGetStatus, {})), 3);
        ASSERT_TRUE(WaitForStatus(VIDEO_CLOSED)) << c.name;
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"}) << c.name;
        Val after = Call(F_VideoDraw, {});
        EXPECT_EQ(Numbers(after), (std::vector<double>{-2, -1, -1})) << c.name;
        dstest::FreeArrays({&after});
        // Once playback has closed, the surface the pictures went to no longer exists.
        EXPECT_FALSE(GR_Surface_Exists(surface));
    }
}

TEST_F(Video, LoopingRestartsQuietlyAndAnotherOpenReplacesTheFirst)
{
    // Five frames last 0.5 s, so the 1500 ms below covers three full plays.
    const std::string shortVideo = Make("short.ogg", 64, 48, 5, false), other = Make("other.webm", 32, 24, 20, true);
    Call(F_VideoEnableLoop, {1});
    EXPECT_EQ(Num(Call(F_VideoIsLooping, {})), 1);
    Call(F_VideoOpen, {shortVideo.c_str()});
    ASSERT_TRUE(WaitForStatus(VIDEO_PLAYING));
    // Three times its length: it restarts each time without an end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const auto start = std::chrono::steady_clock::now();
        Val r = Call(F_VideoDraw, {});
        dstest::FreeArrays({&r});
        // The sound plays on the framework's threads: a frame's call never waits on it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Three plays queue a single start event and no end event.
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});
    EXPECT_EQ(VXVideoGetStatus(), VIDEO_PLAYING);

    Call(F_VideoOpen, {other.c_str()});
    // Opening a second file replaces the first at once and reports opening before it plays.
    EXPECT_EQ(VXVideoGetStatus(), VIDEO_OPENING);
    ASSERT_TRUE(WaitForStatus(VIDEO_PLAYING));
    EXPECT_EQ(VXVideoW(), 32);
    EXPECT_EQ(VXVideoH(), 24);
    const std::vector<double> first = FirstPicture();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(GR_Surface_Get_Width(static_cast<int>(first[1])), 32);
}

TEST_F(Video, FilesThatCannotBePlayedAreReportedWithoutEvents)
{
    // The file begins with the text "OggS" but holds no valid stream.
    testsupport::WriteText(dir.Path() + "/garbage.ogg", "OggS but not really a video at all");
    const std::string truncated = Make("whole.webm", 64, 48, 20, true);
    // Only the first 200 bytes of a valid WebM file are kept.
    testsupport::WriteText(dir.Path() + "/cut.webm", testsupport::ReadText(truncated).substr(0, 200));
    for (const std::string& name : {dir.Path() + "/missing.ogg", dir.Path() + "/garbage.ogg", dir.Path() + "/cut.webm"}) {
        // Stdout is captured so the error message printed for the file can be checked.
        testing::internal::CaptureStdout();
        Call(F_VideoOpen, {name.c_str()});
        // 100 polls 20 ms apart give the open 2 s to fail.
        for (int i = 0; i < 100; ++i) {
            VXVideoPoll();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Val r = Call(F_VideoDraw, {});
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("Error attempting to play media"), std::string::npos) << name << ": " << said;
        EXPECT_EQ(Numbers(r), (std::vector<double>{-2, -1, -1})) << name;
        dstest::FreeArrays({&r});
        EXPECT_TRUE(TakeVideoEvents().empty()) << name;
    }
}

}  // namespace
