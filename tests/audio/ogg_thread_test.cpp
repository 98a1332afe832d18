// The streaming threads themselves: made on first use, feeding streams while the device plays,
// suspended and joined; and the game thread's passes when no thread may run.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "audio/ogg_audio.h"
#include "platform/timing.h"
#include "ogg_world.h"

using oggtest::OggWorld;
using oggtest::WaitFor;

namespace {

int Queued(OggWorld& world, int v, uint32_t code)
{
    int value = 0;
    // The value is read by source id, directly from the world's source, with no group in between.
    alGetSourcei(world.ids[size_t(v)], code, &value);
    return value;
}

TEST(OggThreads, AreMadeOnFirstUseAtMostFourAndJoinedWhenTheyQuit)
{
    auto sound = oggtest::MemorySound(oggtest::Tone(1, 0.5).bytes);
    // The second argument allows real streaming threads. In the game-thread test below it is true
    // and no thread starts.
    OggWorld world(8, false);
    for (int t = 0; t < 4; ++t) EXPECT_FALSE(g_OggAudio.m_threads[t].m_created);
    // Source 5 belongs to thread 1, so only that thread is made.
    world.Play(sound.get(), 5);
    EXPECT_TRUE(g_OggAudio.m_threads[1].m_created);
    EXPECT_TRUE(g_OggAudio.m_threads[1].m_thread.IsRunning());
    EXPECT_FALSE(g_OggAudio.m_threads[0].m_created);
    for (int v = 0; v < 8; ++v) world.Play(sound.get(), v);
    // Eight sources cover all four threads, and the count stops there.
    EXPECT_EQ(g_OggAudio.m_threadCount, 4);
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(g_OggAudio.m_threads[t].m_thread.IsRunning()) << t;
    ASSERT_TRUE(WaitFor([&] { return world.SourceState(5) == AL_PLAYING; }));

    // Quitting closes the thread's streams on the thread and joins it.
    COggThread& thread = g_OggAudio.m_threads[1];
    thread.Quit();
    EXPECT_FALSE(thread.m_thread.IsRunning());
    EXPECT_FALSE(thread.m_created);
    // The thread's stream was closed, so source 5 stopped and its buffers were unqueued.
    EXPECT_EQ(world.SourceState(5), AL_STOPPED);
    EXPECT_EQ(Queued(world, 5, AL_BUFFERS_QUEUED), 0);
}

// Reads voice 2's channel under its thread's lock, as the game thread must while the thread runs.
template <typename Read>
bool Locked(OggWorld& world, Read read)
{
    COggThread* thread = world.Thread(2);
    thread->Lock();
    const bool result = read(world.Channel(2));
    thread->Unlock();
    return result;
}

TEST(OggThreads, FeedAStreamWhileTheDevicePlaysIt)
{
    const oggtest::OggFixture& tone = oggtest::Tone(2, 1.5);
    auto sound = oggtest::FileSound(tone.path);
    OggWorld world(8, false);
    world.Play(sound.get(), 2);
    ASSERT_TRUE(WaitFor([&] { return world.SourceState(2) == AL_PLAYING; }));
    std::vector<int16_t> out;
    bool ranDry = false;
    // The run continues until 8192 samples past the decoded data. Between periods the test waits
    // until the thread has requeued two buffers or the stream has been read to its end.
    while (out.size() < tone.decoded.size() + 8192) {
        const std::vector<float> block = world.mix.MixFloat(1, 1024);
        // Float output is scaled to 16 bits and clamped so that +1.0 becomes 32767 instead of
        // wrapping.
        for (float v : block) out.push_back(int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
        // A stop before all data has played means the thread failed to refill in time.
        ranDry = ranDry || (world.SourceState(2) == AL_STOPPED && out.size() < tone.decoded.size());
        WaitFor([&] {
            return (Queued(world, 2, AL_BUFFERS_PROCESSED) == 0 && Queued(world, 2, AL_BUFFERS_QUEUED) == 2) ||
                   Locked(world, [&](SOggChannel* ch) { return ch->m_position >= ch->m_totalLength; });
        });
    }
    EXPECT_FALSE(ranDry);
    // Two samples are one stereo frame, the frame the device's interpolation leaves unplayed.
    const size_t played = tone.decoded.size() - 2;
    EXPECT_LE(oggtest::MaxDifference(out.data(), out.size(), 0, tone.decoded.data(), tone.decoded.size(), 0, played),
              oggtest::kDecodeTolerance);
    ASSERT_TRUE(WaitFor([&] { return Locked(world, [](SOggChannel* ch) { return ch->m_active == 0; }); }));
    g_OggAudio.Tick(world.voices);
    EXPECT_FALSE(world.voices[2]->mActive);
}

TEST(OggThreads, StandStillWhileSuspended)
{
    auto sound = oggtest::MemorySound(oggtest::Tone(2, 1.5).bytes);
    OggWorld world(8, false);
    world.Play(sound.get(), 3);
    ASSERT_TRUE(WaitFor([&] { return world.SourceState(3) == AL_PLAYING; }));
    testing::internal::CaptureStdout();
    g_OggAudio.Suspend();
    // Only thread 3, which plays source 3, was created, so only it is reported.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ogg thread 3 suspended\n");
    // Nothing refills: the source plays its two buffers out and stays stopped.
    world.mix.MixFloat(10, 1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(world.SourceState(3), AL_STOPPED);
    g_OggAudio.Unsuspend();
    EXPECT_TRUE(WaitFor([&] { return world.SourceState(3) == AL_PLAYING; }));
}

TEST(OggThreads, TheGameThreadRunsThePassesWhenNoThreadMayStart)
{
    auto sound = oggtest::MemorySound(oggtest::Tone(2, 1.5).bytes);
    OggWorld world(8, true);
    world.Play(sound.get(), 1);
    EXPECT_FALSE(g_OggAudio.m_threads[1].m_thread.IsRunning());
    // A last-poll time of zero makes the 16 ms gap already past, so this Tick runs a pass on the
    // game thread.
    g_OggAudio.m_threads[1].m_lastPollTime = 0;
    g_OggAudio.Tick(world.voices);
    EXPECT_EQ(world.Channel(1)->m_streamState, OGG_STATE_STREAMING);
    EXPECT_EQ(world.SourceState(1), AL_PLAYING);
    // Passes keep at least 16 ms apart: a tick soon after the last pass runs none.
    world.mix.MixFloat(5, 1024);
    // A last-poll time in the future keeps the gap from elapsing, so the processed buffer stays
    // unrefilled.
    g_OggAudio.m_threads[1].m_lastPollTime = Timing_Time() + 1000000;
    g_OggAudio.Tick(world.voices);
    EXPECT_EQ(Queued(world, 1, AL_BUFFERS_PROCESSED), 1);
    testing::internal::CaptureStdout();
    g_OggAudio.Suspend();
    // Suspending still reports thread 1 even though no thread of its was ever started.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ogg thread 1 suspended\n");
    g_OggAudio.Unsuspend();
}

}  // namespace
