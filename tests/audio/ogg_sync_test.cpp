// Sync groups: tracks decoded on the group's thread and summed into its one source.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "audio/ogg_audio.h"
#include "ogg_world.h"

using oggtest::OggWorld;

namespace {

class OggSync : public ::testing::Test {
protected:
    // Stereo tones of two lengths at the same rate.
    const oggtest::OggFixture& longTone = oggtest::Tone(2, 1.5);
    const oggtest::OggFixture& shortTone = oggtest::Tone(2, 1.0);
    OggWorld world{8};
    std::unique_ptr<cAudio_Sound> longSound = oggtest::MemorySound(longTone.bytes);
    std::unique_ptr<cAudio_Sound> shortSound = oggtest::FileSound(shortTone.path);

    COggSyncThread* Group(int index) { return g_OggAudio.GetSyncGroup(index); }

    int SourceInt(int group, uint32_t code)
    {
        int value = 0;
        alGetSourcei(Group(group)->m_source, code, &value);
        return value;
    }

    // Waits (a bounded time) until the group's thread has acted on what was asked.
    template <typename Done>
    bool WaitFor(Done done)
    {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Mixes periods, letting the group's thread refill the source between them, as a device
    // whose period is shorter than the group's headroom sees it.
    std::vector<int16_t> Run(int group, int periods)
    {
        std::vector<int16_t> out;
        for (int p = 0; p < periods; ++p) {
            const std::vector<int16_t> block = world.Run(1);
            out.insert(out.end(), block.begin(), block.end());
            WaitFor([&] {
                return (SourceInt(group, AL_BUFFERS_PROCESSED) == 0 && SourceInt(group, AL_BUFFERS_QUEUED) == 2) ||
                       !g_OggAudio.IsSyncGroupPlaying(group);
            });
        }
        return out;
    }

    int Start(int group)
    {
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
            const int expected = std::clamp(track(f, c), -32767, 32767);
            worst = std::max(worst, std::abs(out[size_t(f * 2 + c)] - expected));
        }
    return worst;
}

int At(const oggtest::OggFixture& tone, int64_t frame, int c)
{
    return frame < tone.Frames() ? tone.decoded[size_t(frame * 2 + c)] : 0;
}

TEST_F(OggSync, TracksOfTwoLengthsPlayTogetherUntilTheLongerEnds)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    EXPECT_DOUBLE_EQ(g_OggAudio.GetSyncGroupTrackPos(group), -1.0);
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 0);
    EXPECT_EQ(g_OggAudio.Play_Sound(shortSound.get(), nullptr, group), 1);
    shortSound->m_gain.Set(0.5f, 0);
    Start(group);
    const int64_t frames = longTone.Frames();
    const std::vector<int16_t> out = Run(group, int(frames / 1024) + 10);
    EXPECT_LE(SumDifference(out, frames - 1,
                            [&](int64_t f, int c) { return At(longTone, f, c) + At(shortTone, f, c) / 2; }),
              2 * oggtest::kDecodeTolerance);
    EXPECT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPlaying(group); }));
    g_OggAudio.Delete_SyncThread(group);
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
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
    EXPECT_EQ(SourceInt(group, AL_SOURCE_STATE), AL_PAUSED);
    g_OggAudio.ResumeSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPaused(group); }));
    EXPECT_EQ(SourceInt(group, AL_SOURCE_STATE), AL_PLAYING);

    g_OggAudio.StopSyncGroup(group);
    ASSERT_TRUE(WaitFor([&] { return !g_OggAudio.IsSyncGroupPlaying(group); }));
    EXPECT_EQ(SourceInt(group, AL_BUFFERS_QUEUED), 0);
    Start(group);
    const std::vector<int16_t> out = Run(group, 3);
    EXPECT_LE(SumDifference(out, 3 * 1024, [&](int64_t f, int c) { return At(longTone, f, c); }),
              oggtest::kDecodeTolerance);
}

TEST_F(OggSync, AGroupWithoutTracksDoesNotStartAndAFullOneTakesNoMore)
{
    const int group = g_OggAudio.Create_SyncThread(false);
    g_OggAudio.StartSyncGroup(group);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
    // Eight sources: two tracks per group.
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 0);
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_OggAudio.Play_Sound(longSound.get(), nullptr, group), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Audio sync groups cannot contain more than 2 tracks.\n");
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
    ASSERT_TRUE(WaitFor([&] { return Group(group)->m_running == 0; }));
    testing::internal::CaptureStdout();
    g_OggAudio.Tick(world.voices);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error (thread index 0): failed to open stream file!");
    EXPECT_EQ(Group(group), nullptr);
    // The slot is reused.
    EXPECT_EQ(g_OggAudio.Create_SyncThread(false), group);
}

}  // namespace
