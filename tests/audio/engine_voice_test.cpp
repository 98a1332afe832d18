// Voices on the source pool: ids, the choice of a source by priority, stopping, pausing, gain
// and the pool's size; and the engine switched off.
#include <gtest/gtest.h>

#include <set>
#include "audio/emitter.h"
#include "audio/listener.h"
#include "engine_world.h"
#include "platform/console.h"

namespace {

using audiotest::EngineWorld;

// The helper returns the device state of the voice's source as an int, or -1 when the id has no
// source.
int SourceState(int voiceId)
{
    const ALsource* source = EngineWorld::SourceOf(voiceId);
    return source != nullptr ? static_cast<int>(source->state) : -1;
}

TEST(EngineVoices, IdsStartAfterTheBaseAndAreNeverReused)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int first = EngineWorld::Play(sound);
    ASSERT_GE(first, BASE_SOUND_INDEX + 1);
    std::set<int> seen{first};
    // Stopped voices free their sources for reuse; their ids are not reused.
    for (int i = 0; i < 300; ++i) {
        const int id = EngineWorld::Play(sound);
        ASSERT_EQ(id, first + 1 + i);
        EXPECT_TRUE(seen.insert(id).second);
        if (i % 3 != 0) Audio_StopSoundNoise(Audio_GetNoiseFromID(id), true);
    }
    // 1 first voice plus 100 kept (i = 0, 3, …, 297) makes 101 playing, and the table holds one
    // more entry for the reused source: 102.
    EXPECT_EQ(playingsounds.size(), 102u) << "a source for each voice still playing, plus the one reused";
}

TEST(EngineVoices, AFullPoolStealsOnlyFromLowerPriorities)
{
    EngineWorld world;
    ASSERT_EQ(g_NumSources, 128);
    ASSERT_EQ(g_MaxNumPlayingSounds, 128);
    const int sound = world.AddLongSound();
    std::vector<int> ids;
    // Voices go into sources 0 to 127 in order; the ones at 40 and 90 have priority 1 and the
    // other 126 have priority 5.
    for (int i = 0; i < 128; ++i) ids.push_back(EngineWorld::Play(sound, i == 40 || i == 90 ? 1.0 : 5.0));
    ASSERT_EQ(playingsounds.size(), 128u);

    // Nothing below priority 1: refused, nothing stopped.
    EXPECT_EQ(EngineWorld::Play(sound, 1.0), -1);
    for (int id : ids) EXPECT_TRUE(Audio_SoundIsPlaying(id)) << id;

    // Priority 3 takes the earliest of the two priority-1 voices.
    const int stealer = EngineWorld::Play(sound, 3.0);
    ASSERT_NE(stealer, -1);
    EXPECT_FALSE(Audio_Exists(ids[40]));
    EXPECT_TRUE(Audio_Exists(ids[90]));
    // mSource is the voice's index in the pool, so the thief landed on source 40, the earlier of
    // the two priority-1 voices.
    EXPECT_EQ(Audio_GetNoiseFromID(stealer)->mSource, 40);

    // A voice in a soft stop goes first, whatever the others' priorities.
    Audio_StopSound(ids[7]);
    const int next = EngineWorld::Play(sound, 2.0);
    ASSERT_NE(next, -1);
    EXPECT_EQ(Audio_GetNoiseFromID(next)->mSource, 7);
    EXPECT_TRUE(Audio_Exists(ids[90]));

    // Only an Ogg sound may take an Ogg voice, even one of lower priority.
    Audio_GetNoiseFromID(ids[90])->mbOggSound = true;
    EXPECT_EQ(EngineWorld::Play(sound, 2.0), -1);
    EXPECT_TRUE(Audio_Exists(ids[90]));
    // The sound is flagged compressed only for this one query and cleared again straight after, so
    // it can take the Ogg voice on 90.
    mSounds[size_t(sound)]->m_bCompressed = true;
    CNoise* taken = Audio_GetSoundSourceToPlay(sound, 2.0f);
    mSounds[size_t(sound)]->m_bCompressed = false;
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->mSource, 90);
}

TEST(EngineVoices, ASoftStopIsSilentAtOnceAndEndsTwoTicksLater)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int voice = EngineWorld::Play(sound);
    CNoise* noise = Audio_GetNoiseFromID(voice);
    ASSERT_NE(noise, nullptr);
    const ALsource* source = EngineWorld::SourceOf(voice);
    // A soft stop sets the gain to 0 and hides the voice from Audio_Exists at once; the source
    // keeps playing through the next tick and is stopped, and the voice made inactive, on the
    // second tick.
    Audio_StopSound(voice);
    EXPECT_FALSE(Audio_Exists(voice)) << "a stopping voice no longer counts";
    EXPECT_EQ(source->gain, 0.0f);
    EXPECT_EQ(source->state, uint32_t(AL_PLAYING));
    Audio_Tick();
    EXPECT_EQ(source->state, uint32_t(AL_PLAYING));
    EXPECT_TRUE(noise->mActive);
    Audio_Tick();
    EXPECT_EQ(source->state, uint32_t(AL_STOPPED));
    EXPECT_FALSE(noise->mActive);
}

TEST(EngineVoices, StoppingBySoundStopsEveryVoiceOfItAndByVoiceOnlyThatOne)
{
    EngineWorld world;
    const int a = world.AddLongSound();
    const int b = world.AddLongSound();
    const int a1 = EngineWorld::Play(a), a2 = EngineWorld::Play(a), b1 = EngineWorld::Play(b), b2 = EngineWorld::Play(b);
    const ALsource* b1Source = EngineWorld::SourceOf(b1);
    // A voice id stops only that voice, so b1 plays on.
    Audio_StopSound(b2);
    EXPECT_TRUE(Audio_SoundIsPlaying(b1));
    EXPECT_FALSE(Audio_SoundIsPlaying(b2));
    // A sound id stops every voice of that sound; the sound counts as playing while any of its
    // voices does, so b still plays.
    Audio_StopSound(a);
    EXPECT_FALSE(Audio_SoundIsPlaying(a1));
    EXPECT_FALSE(Audio_SoundIsPlaying(a2));
    EXPECT_FALSE(Audio_SoundIsPlaying(a));
    EXPECT_TRUE(Audio_SoundIsPlaying(b));
    // Audio_StopAll(true) stops every remaining source.
    Audio_StopAll(true);
    EXPECT_EQ(b1Source->state, uint32_t(AL_STOPPED));
    EXPECT_FALSE(Audio_SoundIsPlaying(b));
}

TEST(EngineVoices, APausedVoiceCountsAsPlayingAndPausedUntilResumed)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int v1 = EngineWorld::Play(sound);
    const int v2 = EngineWorld::Play(sound);
    Audio_PauseSound(v1);
    EXPECT_EQ(SourceState(v1), int(AL_PAUSED));
    EXPECT_EQ(SourceState(v2), int(AL_PLAYING));
    // A paused voice still counts as playing.
    EXPECT_TRUE(Audio_SoundIsPlaying(v1));
    EXPECT_TRUE(Audio_SoundIsPaused(v1));
    // A sound id reads as paused when one of its voices is paused, even while another still plays.
    EXPECT_TRUE(Audio_SoundIsPaused(sound));
    EXPECT_FALSE(Audio_SoundIsPaused(v2));
    // Resuming by sound id resumes its paused voice.
    Audio_ResumeSound(sound);
    EXPECT_EQ(SourceState(v1), int(AL_PLAYING));
    EXPECT_FALSE(Audio_SoundIsPaused(sound));
    Audio_PauseAll();
    EXPECT_EQ(SourceState(v2), int(AL_PAUSED));
    Audio_ResumeAll();
    EXPECT_EQ(SourceState(v2), int(AL_PLAYING));
}

TEST(EngineVoices, GainRampsReachTheirTargetsInTheGivenTime)
{
    audiotest::HandClock clock;
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int voice = EngineWorld::Play(sound);
    const ALsource* source = EngineWorld::SourceOf(voice);
    // The ramp goes from 1 to 0.2 over 1000 ms, so after 500 ms the gain is 1 − 0.8 × 0.5 = 0.6,
    // on the voice and on its source.
    Audio_SoundGain(voice, 0.2f, 1000);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(voice), 1.0f) << "a ramp changes nothing before the next tick";
    clock.AdvanceMs(500);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(voice), 0.6f, 1e-5);
    EXPECT_NEAR(source->gain, 0.6f, 1e-5);
    clock.AdvanceMs(500);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(voice), 0.2f);
    EXPECT_FLOAT_EQ(source->gain, 0.2f);

    // The sound's own gain multiplies in, ramped by the tick too.
    Audio_SoundGain(sound, 0.5f, 200);
    clock.AdvanceMs(100);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(sound), 0.75f, 1e-5);
    EXPECT_NEAR(source->gain, 0.2f * 0.75f, 1e-5);
    clock.AdvanceMs(100);
    Audio_Tick();
    EXPECT_NEAR(source->gain, 0.1f, 1e-6);

    // Time 0 sets at once and reaches the source without a tick; negative gains become 0.
    Audio_SoundGain(voice, -3.0f, 0);
    EXPECT_EQ(Audio_GetSoundGain(voice), 0.0f);
    EXPECT_EQ(source->gain, 0.0f);
}

TEST(EngineVoices, ThePoolRebuildsToAMultipleOfFourAndKeepsVoiceIdsGrowing)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int before = EngineWorld::Play(sound);
    struct {
        int asked, sources;
    } cases[] = {{5, 6}, {1, 4}, {3, 6}, {7, 10}, {8, 8}, {2, 4}};
    for (const auto& c : cases) {
        Audio_SetNumChannels(c.asked);
        EXPECT_EQ(g_NumSources, c.sources) << c.asked;
        EXPECT_EQ(g_MaxNumPlayingSounds, c.sources) << c.asked;
        EXPECT_TRUE(playingsounds.empty());
    }
    testing::internal::CaptureStdout();
    // A request for the current count of 4 prints nothing and leaves the pool alone.
    Audio_SetNumChannels(4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the current count changes nothing";
    std::vector<int> ids;
    // Ids go on from the ones handed out before the rebuilds; the four sources hold four voices of
    // equal priority, so the fifth request is refused.
    for (int i = 0; i < 5; ++i) ids.push_back(EngineWorld::Play(sound, 1.0));
    EXPECT_GT(ids[0], before);
    EXPECT_EQ(ids[4], -1) << "four sources, four voices";
}

// Every operation with the engine not in use, and with audio disabled.
TEST(EngineVoices, AnEngineThatIsOffAnswersEmptyValues)
{
    // The first pass turns the engine off by clearing the new-audio flag; the second sets
    // g_fNoAudio and leaves the new-audio flag true.
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "-noaudio" : "new-audio flag clear");
        EngineWorld world;
        const int sound = world.AddLongSound();
        const int voice = EngineWorld::Play(sound);
        ASSERT_NE(voice, -1);
        g_fNoAudio = disabled;
        g_UseNewAudio = !disabled ? false : true;
        if (disabled) Audio_Init();  // the switch wins over the flag
        EXPECT_FALSE(Audio_Model());
        EXPECT_EQ(EngineWorld::Play(sound), -1);
        EXPECT_FALSE(Audio_SoundIsPlaying(voice));
        EXPECT_FALSE(Audio_SoundIsPaused(voice));
        // While off, queries give empty values: gain 0, pitch 1, length -1 and the name
        // "<undefined>", and emitters cannot be made.
        EXPECT_EQ(Audio_GetSoundGain(sound), 0.0f);
        EXPECT_EQ(Audio_GetSoundPitch(sound), 1.0f);
        EXPECT_EQ(Audio_SoundLength(sound), -1.0f);
        EXPECT_STREQ(Audio_GetName(sound), "<undefined>");
        EXPECT_EQ(Audio_CreateEmitter(), -1);
        // Only a disabled run hides the tables.
        EXPECT_EQ(Audio_Exists(sound), !disabled);
        EXPECT_EQ(Audio_GetSoundType(sound), disabled ? -1 : 0);
        Audio_StopSound(voice);
        Audio_PauseSound(voice);
        Audio_SoundGain(voice, 0.5f, 0);
        // With both flags back on, the voice is read through the working engine and shows that the
        // stop, pause and gain calls made while off did not touch it.
        g_fNoAudio = false;
        g_UseNewAudio = true;
        EXPECT_TRUE(Audio_SoundIsPlaying(voice)) << "the calls while off changed nothing";
        EXPECT_EQ(Audio_GetSoundGain(voice), 1.0f);
    }
}

}  // namespace
