// End-of-playback events: each started voice ends in exactly one event 80, whether its source ran
// dry on the device thread, it was stopped, or both, in the order the playbacks ended.
#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "audio_world.h"
#include "eop_drain.h"

namespace {

using audiotest::DrainEndedEvents;
using audiotest::Ended;
using audiotest::RegisteredSources;

std::vector<Ended> TickEvents()
{
    g_EndOfPlaybackManager.ProcessQueue();
    return DrainEndedEvents();
}

void DeviceFinished(std::vector<uint32_t> names)
{
    g_EndOfPlaybackManager.QueueFinishedSources(names.data(), int(names.size()));
}

// Source names 11, 12, 13 are pool indices 0, 1, 2.
TEST(EndOfPlayback, EachPlaybackEndsInOneEventHoweverItsEndIsReported)
{
    struct Case {
        const char* what;
        std::vector<char> steps;  // 'd' the device reports source 11 dry, 's' a stop of index 0
        std::vector<Ended> expected;
    };
    const Case cases[] = {
        {"runs out", {'d'}, {{400001, 5, 0}}},
        {"reported dry twice", {'d', 'd'}, {{400001, 5, 0}}},
        {"stopped, then its source runs dry", {'s', 'd'}, {{400001, 5, 1}}},
        {"soft stop then the immediate stop", {'s', 's'}, {{400001, 5, 1}}},
        {"dry, then a late stop", {'d', 's'}, {{400001, 5, 0}}},
        {"never ends (a looping voice)", {}, {}},
    };
    for (const Case& c : cases) {
        RegisteredSources sources;
        sources.Register(11, 400001, 5);
        for (char step : c.steps) {
            if (step == 'd') DeviceFinished({11});
            else g_EndOfPlaybackManager.RegisterStoppage(0);
        }
        EXPECT_EQ(TickEvents(), c.expected) << c.what;
        EXPECT_EQ(TickEvents(), std::vector<Ended>{}) << c.what << ": delivered once";
    }
}

TEST(EndOfPlayback, PlaybacksEndInTheOrderTheDeviceListedThem)
{
    RegisteredSources sources;
    sources.Register(11, 400001, 1);
    sources.Register(12, 400002, 2);
    sources.Register(13, 400003, 3);
    DeviceFinished({13, 11, 12});
    EXPECT_EQ(TickEvents(), (std::vector<Ended>{{400003, 3, 0}, {400001, 1, 0}, {400002, 2, 0}}));
}

// A voice stolen for a new sound: the stolen playback ends stopped, before the new one on the
// same source ends by running out.
TEST(EndOfPlayback, AStolenVoiceEndsStoppedBeforeTheNextPlaybackOnItsSource)
{
    RegisteredSources sources;
    const int index = sources.Register(11, 400001, 7);
    g_EndOfPlaybackManager.RegisterStoppage(index);
    sources.Register(11, 400002, 8);
    DeviceFinished({11});
    DeviceFinished({11});
    EXPECT_EQ(TickEvents(), (std::vector<Ended>{{400001, 7, 1}, {400002, 8, 0}}));
}

TEST(EndOfPlayback, ARebuiltPoolEndsEveryUnreportedPlaybackAsStopped)
{
    RegisteredSources sources;
    sources.Register(13, 400001, 1);
    sources.Register(11, 400002, 2);
    sources.Register(11, 400003, 3);
    DeviceFinished({11});
    g_EndOfPlaybackManager.Reset();
    // Ascending source names, each source's playbacks oldest first; the one already reported
    // dry is among them, as stopped.
    EXPECT_EQ(TickEvents(), (std::vector<Ended>{{400002, 2, 1}, {400003, 3, 1}, {400001, 1, 1}}));
    DeviceFinished({11, 13});
    EXPECT_EQ(TickEvents(), std::vector<Ended>{});
}

TEST(EndOfPlayback, ASourceNeverRegisteredRaisesNothing)
{
    RegisteredSources sources;
    DeviceFinished({99});
    g_EndOfPlaybackManager.RegisterStoppage(5);
    EXPECT_EQ(TickEvents(), std::vector<Ended>{});
}

// The device thread reports while the main thread registers and stops: every playback still
// ends exactly once.
TEST(EndOfPlayback, ReportsFromTheDeviceThreadAndStopsFromTheMainThreadCountOnce)
{
    RegisteredSources sources;
    constexpr int kPlays = 2000;
    for (int i = 0; i < kPlays; ++i) sources.Register(11 + i % 4, 400001 + i, i);
    std::thread device([] {
        for (int i = 0; i < kPlays; ++i) DeviceFinished({uint32_t(11 + i % 4)});
    });
    for (int i = 0; i < kPlays; ++i) g_EndOfPlaybackManager.RegisterStoppage(i % 4);
    device.join();
    std::vector<Ended> ended;
    for (int round = 0; round < 3; ++round)
        for (const Ended& e : TickEvents()) ended.push_back(e);
    ASSERT_EQ(int(ended.size()), kPlays);
    std::vector<int> seen(kPlays, 0);
    for (const Ended& e : ended) ++seen[e.voice - 400001];
    for (int i = 0; i < kPlays; ++i) EXPECT_EQ(seen[i], 1) << i;
}

// The mixer reports a source that ran out during a pass; the next tick raises its event.
TEST(EndOfPlayback, ASoundMixedToItsEndRaisesItsEventAtTheNextTick)
{
    audiotest::MixWorld world;
    std::vector<float> ones(100, 1.0f);
    world.Play(AL_FORMAT_MONO_FLOAT32, ones.data(), 400, 48000);
    EXPECT_EQ(TickEvents(), std::vector<Ended>{});
    world.MixFloat(1, 256);
    EXPECT_EQ(TickEvents(), (std::vector<Ended>{{0, 0, 0}}));
}

}  // namespace
