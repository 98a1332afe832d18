// Sync groups: tracks decoded on the group's thread and summed into its one source.
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <thread>
#include "audio/al_debug.h"
#include "audio/ogg_audio.h"
#include "recording_canvas.h"
#include "platform/display.h"
#include "platform/timing.h"
#include "ogg_world.h"

using oggtest::OggWorld;
using oggtest::WaitFor;

namespace {

// Eight sources give two tracks per group. That limit is what the full-group test relies on.
class OggSync : public ::testing::Test {
protected:
    // Stereo tones of two lengths at the same rate.
    const oggtest::OggFixture& longTone = oggtest::Tone(2, 1.5);
    const oggtest::OggFixture& shortTone = oggtest::Tone(2, 1.0);
    // Sounds outlive the groups that play them.
    std::unique_ptr<cAudio_Sound> longSound = oggtest::MemorySound(longTone.bytes);
    // One sound is read from memory and the other from a file, so each group mixes both kinds of
    // source.
    std::unique_ptr<cAudio_Sound> shortSound = oggtest::FileSound(shortTone.path);
    OggWorld world{8};

    COggSyncThread* Group(int index) { return g_OggAudio.GetSyncGroup(index); }

    int SourceInt(int group, uint32_t code)
    {
        int value = 0;
        // The group has one OpenAL source; every track is mixed into it.
        alGetSourcei(Group(group)->m_source, code, &value);
        return value;
    }

    // Every track has played out: no refill will come.
    bool TracksOver(int group)
    {
        COggSyncThread* g = Group(group);
        // The group's thread changes the tracks' m_active, so they are read under its mutex.
        g->m_pMutex->Lock();
        bool over = true;
        for (int i = 0; i < g->m_trackCount; ++i) over = over && g->m_tracks[i].m_active == 0;
        g->m_pMutex->Unlock();
        return over;
    }

    // Mixes periods, letting the group's thread refill the source between them, as a device
    // whose period is shorter than the group's headroom sees it.
    std::vector<int16_t> Run(int group, int periods)
    {
        std::vector<int16_t> out;
        for (int p = 0; p < periods; ++p) {
            const std::vector<int16_t> block = world.Run(1);
            out.insert(out.end(), block.begin(), block.end());
            // The wait ends once the thread has unqueued every processed buffer and either queued
            // two again or has no track left to refill, or once the group stops. A timeout is
            // ignored, and the next period simply runs.
            WaitFor([&] {
                const bool refilled = SourceInt(group, AL_BUFFERS_PROCESSED) == 0;
                return (refilled && (SourceInt(group, AL_BUFFERS_QUEUED) == 2 || TracksOver(group))) ||
                       !g_OggAudio.IsSyncGroupPlaying(group);
            });
        }
        return out;
    }

    int Start(int group)
    {
        // Starting is carried out by the group's thread, so the source is only polled for
        // AL_PLAYING.
        g_OggAudio.StartSyncGroup(group);
        EXPECT_TRUE(WaitFor([&] { return SourceInt(group, AL_SOURCE_STATE) == AL_PLAYING; }));
        return group;
    }
};

// The largest difference between the output's frames and the sum of the tracks at the frame.
template <typename TrackFrame>
int SumDifference(const std::vector<int16_t>& out, int64_t frames, TrackFrame track)
{
    int worst = 0;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            // Two full-scale tracks can sum past 16 bits, so the expected sum is clamped to ±32767
            // before it is compared.
            const int expected = std::clamp(track(f, c), -32767, 32767);
            worst = std::max(worst, std::abs(out[size_t(f * 2 + c)] - expected));
        }
    return worst;
}

int At(const oggtest::OggFixture& tone, int64_t frame, int c)
{
    // Past a tone's end it contributes 0, so a shorter track is silent in the sum once it has
    // ended.
    return frame < tone.Frames() ? tone.decoded[size_t(frame * 2 + c)] : 0;
}

TEST_F(OggSync, TracksOfTwoLengthsPlayTogetherUntilTheLongerEnds)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    // A group with no tracks reports -1 as its position.
    EXPECT_DOUBLE_EQ(g_OggAudio.GetSyncGroupTrackPos(group), -1.0);
    // Play_Sound into a group returns the track's index within that group: 0, then 1.
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 0);
    EXPECT_EQ(g_OggAudio.Play_Sound(shortSound.get(), nullptr, group), 1);
    // A gain of 0.5 halves the short track, which is why the expected sum divides it by 2.
    shortSound->m_gain.Set(0.5f, 0);
    Start(group);
    const int64_t frames = longTone.Frames();
    const std::vector<int16_t> out = Run(group, int(frames / 1024) + 10);
    // The last frame is left out of the comparison, and the tolerance is doubled because each of
    // the two decoded tracks adds its own error.
    EXPECT_LE(SumDifference(out, frames - 1,
                            [&](int64_t f, int c) { return At(longTone, f, c) + At(shortTone, f, c) / 2; }),
              2 * oggtest::kDecodeTolerance);
    EXPECT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPlaying(group); }));
    g_OggAudio.Delete_SyncThread(group);
    // After deletion the slot holds no group.
    EXPECT_EQ(Group(group), nullptr);
}

TEST_F(OggSync, LoopingTracksStayInStepOverALongRun)
{
    const int group = g_OggAudio.Create_SyncThread(true);
    g_OggAudio.Play_Sound(longSound.get(), nullptr, group);
    g_OggAudio.Play_Sound(shortSound.get(), nullptr, group);
    Start(group);
    // Four passes of the longer track: every frame is the sum of both tracks, each on its own loop.
    const int periods = int(4 * longTone.Frames() / 1024);
    const std::vector<int16_t> out = Run(group, periods);
    EXPECT_LE(SumDifference(out, int64_t(periods) * 1024,
                            [&](int64_t f, int c) {
                                // Each track wraps at its own length, so the two tracks stay in
                                // step only if neither one drifts across the passes.
                                return At(longTone, f % longTone.Frames(), c) + At(shortTone, f % shortTone.Frames(), c);
                            }),
              2 * oggtest::kDecodeTolerance);
    // The position is the longer track's, here just before its loop point while mixing has wrapped.
    const double played = double(int64_t(periods) * 1024 % longTone.Frames()) / 44100;
    EXPECT_NEAR(g_OggAudio.GetSyncGroupTrackPos(group), played, 1e-5);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
}

TEST_F(OggSync, PauseResumeStopAndAStartAfterAStopBeginsAgain)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    g_OggAudio.Play_Sound(longSound.get(), nullptr, group);
    Start(group);
    Run(group, 6);
    g_OggAudio.PauseSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return g_OggAudio.IsSyncGroupPaused(group); }));
    // A paused group still counts as playing.
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
    EXPECT_EQ(SourceInt(group, AL_SOURCE_STATE), AL_PAUSED);
    g_OggAudio.ResumeSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPaused(group); }));
    EXPECT_EQ(SourceInt(group, AL_SOURCE_STATE), AL_PLAYING);

    g_OggAudio.StopSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPlaying(group); }));
    // Stopping unqueues every buffer from the group's source.
    EXPECT_EQ(SourceInt(group, AL_BUFFERS_QUEUED), 0);
    Start(group);
    // After the stop, a new start begins both tracks at frame 0.
    const std::vector<int16_t> out = Run(group, 3);
    EXPECT_LE(SumDifference(out, 3 * 1024, [&](int64_t f, int c) { return At(longTone, f, c); }),
              oggtest::kDecodeTolerance);
}

TEST_F(OggSync, ATrackAddedWhileTheGroupPlaysIsSetAsideUntilTheNextStart)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    g_OggAudio.Play_Sound(longSound.get(), nullptr, group);
    Start(group);
    Run(group, 2);
    // The new track still receives index 1, but it is not mixed until the group starts again.
    EXPECT_EQ(g_OggAudio.Play_Sound(shortSound.get(), nullptr, group), 1);
    std::vector<int16_t> out = Run(group, 6);
    // The thread only sets the error flag, and the next Tick prints the line.
    EXPECT_TRUE(WaitFor([&] { return Group(group)->m_errorPending != 0; }));
    testing::internal::CaptureStdout();
    g_OggAudio.Tick(world.voices);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error (thread index 0): ov_read returned -131 -> Invalid argument value.\n");
    // Only the first track is heard until the group starts again; then both are.
    EXPECT_LE(SumDifference(out, 6 * 1024, [&](int64_t f, int c) { return At(longTone, f + 2048, c); }),
              oggtest::kDecodeTolerance);
    g_OggAudio.StopSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPlaying(group); }));
    Start(group);
    out = Run(group, 2);
    EXPECT_LE(SumDifference(out, 2 * 1024, [&](int64_t f, int c) { return At(longTone, f, c) + At(shortTone, f, c); }),
              2 * oggtest::kDecodeTolerance);
}

TEST_F(OggSync, AGroupWithoutTracksDoesNotStartAndAFullOneTakesNoMore)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    g_OggAudio.StartSyncGroup(group);
    // The start is carried out on the group's thread, so the test waits 40 ms before checking that
    // nothing started.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
    // Eight sources: two tracks per group.
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 0);
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Audio sync groups cannot contain more than 2 tracks.\n");
    // A track played into index group + 5 is still reported as track 0, yet that group does not
    // start.
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group + 5), 0);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group + 5));
    EXPECT_DOUBLE_EQ(g_OggAudio.GetSyncGroupTrackPos(-1), -1.0);
}

TEST_F(OggSync, ATrackThatDoesNotOpenEndsTheGroupAtTheNextTick)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    auto missing = oggtest::FileSound("/nonexistent/track.ogg");
    g_OggAudio.Play_Sound(longSound.get(), nullptr, group);
    g_OggAudio.Play_Sound(missing.get(), nullptr, group);
    g_OggAudio.StartSyncGroup(group);
    // The failed open stops the group's thread, and the group is only removed on the game thread's
    // Tick.
    ASSERT_TRUE(WaitFor([&] { return Group(group)->m_running == 0; }));
    testing::internal::CaptureStdout();
    g_OggAudio.Tick(world.voices);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error (thread index 0): failed to open stream file!");
    EXPECT_EQ(Group(group), nullptr);
    // The slot is reused.
    EXPECT_EQ(g_OggAudio.Create_SyncThread(false), group);
}

}  // namespace

namespace {

using audiotest::Drawn;
using audiotest::RecordingCanvas;

TEST_F(OggSync, TheDebugViewShowsTheChosenGroupsQueueTracksAndTimingStrip)
{
    RecordingCanvas canvas;
    VXAudioSetDebugCanvas(&canvas);
    // The drawing positions depend on the device size, so it is fixed at 1000×600 here and
    // restored at the end.
    const int widthBefore = g_DeviceWidth;
    const int heightBefore = g_DeviceHeight;
    g_DeviceWidth = 1000;
    g_DeviceHeight = 600;
    const int group = g_OggAudio.Create_SyncThread(false);
    g_OggAudio.Play_Sound(longSound.get(), nullptr, group);
    g_OggAudio.Play_Sound(shortSound.get(), nullptr, group);
    shortSound->m_gain.Set(0.0f, 0);

    // With -1 as the chosen group, nothing is drawn.
    g_OggAudio.DebugSyncGroup(-1);
    g_OggAudio.SyncDrawDebug();
    EXPECT_TRUE(canvas.drawn.empty());
    // For an index with no group, only the count line is drawn.
    g_OggAudio.DebugSyncGroup(group + 3);
    g_OggAudio.SyncDrawDebug();
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].text, "Audio Sync Count 1");

    // Before the start: no buffers, the source initial, the sounds measured on the way.
    canvas.drawn.clear();
    g_OggAudio.DebugSyncGroup(group);
    g_OggAudio.SyncDrawDebug();
    ASSERT_EQ(canvas.drawn.size(), 4u);
    EXPECT_EQ(canvas.drawn[0].text, "Audio Sync Count 1 Debug 0, 2 channels, 0 fails");
    EXPECT_EQ(canvas.drawn[1].text, "0 buffers queued");
    // Listing every drawn item's y would be fragile, so only the queue line's y is checked.
    EXPECT_EQ(canvas.drawn[1].y, 124);
    EXPECT_EQ(canvas.drawn[2].text, "Channel 0 : memory.ogg : 0 bytes 2 channels 44100 hz synclen "
                                    "9223372036854775807 (0)");
    EXPECT_EQ(canvas.drawn[2].colour, 0xff00ffffu);

    Start(group);
    Run(group, 2);
    g_OggAudio.PauseSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return g_OggAudio.IsSyncGroupPaused(group); }));
    g_OggAudio.ResumeSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return SourceInt(group, AL_SOURCE_STATE) == AL_PLAYING; }));
    const int64_t now = Timing_Time();
    // Timing values here are microseconds, so this event ended 2.5 s ago. It is dropped when the
    // strip is drawn, which is why one event remains below.
    AddTimingEvent(Group(group), 0xff123456u, now - 3000000, now - 2500000);  // over: dropped
    // This event started 100 ms ago and lasted 40 ms.
    AddTimingEvent(Group(group), 0xff00aa00u, now - 100000, now - 60000);
    canvas.drawn.clear();
    g_OggAudio.SyncDrawDebug();
    std::vector<Drawn> boxes;
    std::vector<Drawn> texts;
    std::vector<Drawn> lines;
    // Items are sorted by kind, keeping the order in which they were drawn.
    for (const Drawn& d : canvas.drawn) (d.kind == "text" ? texts : d.kind == "box" ? boxes : lines).push_back(d);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, 0xff0000ffu);
    EXPECT_GE(lines[0].x, 10);
    EXPECT_LE(lines[0].x, 110);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1].text, "2 buffers queued");
    // The long track is heard at full gain.
    EXPECT_EQ(texts[2].colour, 0xff00ff00u);  // heard
    EXPECT_EQ(texts[3].colour, 0xff0000ffu);  // gain 0
    EXPECT_EQ(texts[2].text.find("Channel 0 : memory.ogg : " + std::to_string(longTone.Frames()) + " bytes 2 channels 44100 hz synclen " +
                                 std::to_string(longTone.Frames()) + " ("),
              0u);
    // Two queue bars, and one timing bar 50 pixels above the bottom, 100 ms back, 40 ms wide.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].x, 10);
    EXPECT_EQ(boxes[1].x, 115);
    EXPECT_EQ(boxes[2].colour, 0xff00aa00u);
    // The bar's y is 50 pixels above the 600-pixel bottom.
    EXPECT_EQ(boxes[2].y, 550);
    // The strip's right edge is 10 pixels in from the 1000-pixel width, and it uses half a pixel
    // per millisecond. So 100 ms back is 50 pixels further left, and 40 ms is 20 pixels wide.
    EXPECT_NEAR(boxes[2].x, 1000 - 10 - 50, 2);
    EXPECT_NEAR(boxes[2].x2 - boxes[2].x, 20, 1);
    EXPECT_EQ(Group(group)->m_timingEvents.size(), 1u);

    // The canvas and the device size are global, so they are reset for the tests that follow.
    VXAudioSetDebugCanvas(nullptr);
    g_DeviceWidth = widthBefore;
    g_DeviceHeight = heightBefore;
}

}  // namespace
