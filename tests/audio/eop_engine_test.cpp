// End-of-playback events of voices the engine plays: one event per voice however it ends, raised
// by the audio tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>
#include "engine_world.h"

namespace {

using audiotest::DrainAsyncEvents;
using audiotest::DrainEndedEvents;
using audiotest::Ended;
using audiotest::EngineWorld;
using namespace std::chrono_literals;

std::vector<Ended> Tick()
{
    Audio_Tick();
    return DrainEndedEvents();
}

// Ticks until an event arrives or a few seconds pass.
std::vector<Ended> TickUntilEnded()
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    std::vector<Ended> ended;
    while (ended.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(2ms);
        ended = Tick();
    }
    return ended;
}

class EngineEndOfPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_short = world.AddSound(std::vector<int16_t>(480, 100));  // 10 ms
        m_long = world.AddLongSound();
        DrainAsyncEvents();
    }
    EngineWorld world;
    int m_short = 0;
    int m_long = 0;
};

TEST_F(EngineEndOfPlayback, ASoundThatPlaysToItsEndRaisesOneEvent)
{
    const int voice = EngineWorld::Play(m_short);
    ASSERT_GE(voice, BASE_SOUND_INDEX);
    EXPECT_EQ(TickUntilEnded(), (std::vector<Ended>{{voice, m_short, 0}}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Tick(), std::vector<Ended>{});
}

TEST_F(EngineEndOfPlayback, AStoppedVoiceRaisesOneStoppedEventAtTheNextTick)
{
    const int voice = EngineWorld::Play(m_long);
    const int looping = EngineWorld::Play(m_short, 0, true);
    EXPECT_EQ(Tick(), std::vector<Ended>{});
    Audio_StopSound(voice);
    EXPECT_EQ(Tick(), (std::vector<Ended>{{voice, m_long, 1}})) << "although the source stops two ticks later";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Tick(), std::vector<Ended>{});
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Tick(), std::vector<Ended>{}) << "a looping voice never ends by itself";
    Audio_StopAll(true);
    EXPECT_EQ(Tick(), (std::vector<Ended>{{looping, m_short, 1}}));
}

TEST_F(EngineEndOfPlayback, AStolenVoiceAndARebuiltPoolEndAsStopped)
{
    Audio_SetNumChannels(1);  // four sources
    std::vector<int> voices;
    for (int i = 0; i < 4; ++i) voices.push_back(EngineWorld::Play(m_long, 1));
    const int newcomer = EngineWorld::Play(m_long, 5);
    ASSERT_GE(newcomer, BASE_SOUND_INDEX);
    EXPECT_EQ(Tick(), (std::vector<Ended>{{voices[0], m_long, 1}}));
    // Every playback not yet reported, in ascending order of source name; the newcomer took the
    // stolen voice's source (index 0), the others keep theirs.
    std::vector<std::pair<uint32_t, int>> bySource;
    for (int i = 0; i < 4; ++i) bySource.push_back({g_pAudioSources[i], i == 0 ? newcomer : voices[size_t(i)]});
    std::sort(bySource.begin(), bySource.end());
    std::vector<Ended> expected;
    for (auto [name, voice] : bySource) expected.push_back({voice, m_long, 1});
    Audio_SetNumChannels(5);
    EXPECT_EQ(Tick(), expected);
}

}  // namespace
