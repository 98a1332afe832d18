// Audio groups: a group's file is read and its sounds prepared on a loading thread, the game hears
// of it through event 72; unloading waits for the group's voices to stop; refusals print their
// texts; a group's gain ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "audio/audio_group.h"
#include "engine_world.h"
#include "platform/mutex.h"
#include "platform/save_paths.h"
#include "platform/thread.h"
#include "support/temp_dirs.h"

namespace {

using audiotest::AsyncEvent;
using audiotest::DrainAsyncEvents;
using audiotest::EngineWorld;
using namespace std::chrono_literals;

// Ten seconds of samples at this rate is 480000, which SetUp uses for the first entry of group 1's
// file.
std::vector<uint8_t> Wav(size_t samples, int16_t level)
{
    return vxdf::MakeWav16(1, 48000, std::vector<int16_t>(samples, level));
}

// Assets 0 and 1 in group 0, assets 2 to 5 in group 1 (entries 0 to 3 of audiogroup1.dat), group
// 2 without a file, groups 3 and 4 without sounds.
class AudioGroups : public ::testing::Test {
protected:
    // The game file path is set before any group is loaded, so that the audiogroupN.dat files
    // WriteGroupFile puts in the temporary directory are the ones found. InitSoundLists runs after
    // CreateGroups and after every sound is added, so each group learns its members. A sound added
    // later needs it called again.
    void SetUp() override
    {
        sysSetGameFilePath((dir_.Path() + "/game.win").c_str());
        m_zero = world_.AddSound(std::vector<int16_t>(480, 100));
        world_.AddSound(std::vector<int16_t>(480, 100));
        for (int i = 0; i < 4; ++i) AddGroupSound(1, i);
        AddGroupSound(2, 0);
        g_AudioGroups.CreateGroups(5);
        g_AudioGroups.GetGroup(1)->SetName("music");
        std::vector<cAudio_Sound*> sounds;
        for (auto& s : mSounds) sounds.push_back(s.get());
        g_AudioGroups.InitSoundLists(sounds.data(), int(sounds.size()));
        // Entry 0 (asset 2) lasts ten seconds, so its voice is still playing when the unload test
        // stops it. The other three entries are 48 samples each.
        WriteGroupFile(1, vxdf::MakeAudioGroupFile({Wav(480000, 8192), Wav(48, 1), Wav(48, 2), Wav(48, 3)}));
        // Drops whatever adding and preparing the sounds queued, so each test sees only its own
        // events.
        DrainAsyncEvents();
    }
    // The groups go with the engine, once the device has stopped reading their files.
    void TearDown() override { sysSetGameFilePath(nullptr); }

    // The sound has no wave data and is not prepared; only its group and its entry in that group's
    // file are set. A name is pushed as AddSound does, so g_AudioNames keeps one name per asset.
    void AddGroupSound(int group, int entry)
    {
        auto sound = std::make_unique<cAudio_Sound>();
        sound->m_nGroup = group;
        sound->m_nAudioFileIndex = entry;
        mSounds.push_back(std::move(sound));
        g_AudioNames.emplace_back("grouped");
    }
    void WriteGroupFile(int group, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(dir_.Path() + "/audiogroup" + std::to_string(group) + ".dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // stdout is flushed before it is read back, so text still sitting in the stdio buffer is part
    // of the result.
    template <typename F> std::string Console(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // Ticks until the group reaches the state; the events of kind 72 seen on the way.
    std::vector<AsyncEvent> TickUntil(int group, int state)
    {
        // If the state is never reached within five seconds, the events seen so far are returned
        // and the caller's own checks fail. Events of other kinds are drained and dropped.
        std::vector<AsyncEvent> seen;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (g_AudioGroups.GetGroup(group)->m_state != state && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
            Audio_Tick();
            for (AsyncEvent& e : DrainAsyncEvents())
                if (e.kind == 72) seen.push_back(std::move(e));
        }
        return seen;
    }

    // Declared before world_, so it is built first and destroyed last: the engine is taken down
    // before the directory and its group files go.
    testsupport::TempDir dir_;
    EngineWorld world_;
    int m_zero = 0;
};

TEST_F(AudioGroups, ALoadPreparesTheGroupOnItsThreadAndRaisesOneEvent)
{
    // Assets 2 to 5 are the ones SetUp gave to group 1.
    EXPECT_EQ(Audio_GroupGetAssetIndices(1), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_FALSE(g_AudioGroups.IsGroupLoaded(1));
    EXPECT_EQ(EngineWorld::Play(2), -1) << "a sound of an unloaded group does not play";
    std::string console = Console([] { EXPECT_TRUE(g_AudioGroups.LoadGroup(1)); });
    EXPECT_NE(console.find("Audio group 1 -> Loading...\n"), std::string::npos);
    EXPECT_FALSE(g_AudioGroups.LoadGroup(1)) << "already loading";
    const std::vector<AsyncEvent> events = TickUntil(1, CAudioGroup::Loaded);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].texts.at("type"), "audiogroup_load");
    EXPECT_EQ(events[0].Num("group_id"), 1);
    EXPECT_TRUE(g_AudioGroups.IsGroupLoaded(1));
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(1), 100);
    // Each asset of the group has a device buffer once the loading thread has prepared it.
    for (int asset = 2; asset <= 5; ++asset) EXPECT_GT(mSounds[asset]->m_nALBuffer, 0) << asset;
    for (int i = 0; i < 3; ++i) Audio_Tick();
    EXPECT_TRUE(DrainAsyncEvents().empty()) << "the event is raised once";
    const int voice = EngineWorld::Play(2);
    EXPECT_GE(voice, BASE_SOUND_INDEX);
    EXPECT_EQ(Audio_SoundGetAudioGroupIndex(voice), 1);
    EXPECT_EQ(Audio_SoundGetAudioGroupIndex(2), 1);
    EXPECT_EQ(Audio_SoundGetAudioGroupIndex(m_zero), 0);
    EXPECT_EQ(Audio_SoundGetAudioGroupIndex(BASE_SOUND_INDEX), -1);
}

TEST_F(AudioGroups, ProgressCountsPreparedSoundsInWholePercent)
{
    struct Case {
        int sounds;
        std::vector<int> progress;
    };
    // Progress is the prepared count times 100 over the sound count, truncated. With 3 sounds, 1
    // gives 33 and 2 gives 66, not 67.
    const Case cases[] = {{4, {25, 50, 75, 100}}, {3, {33, 66, 100}}, {1, {100}}};
    for (const Case& c : cases) {
        CAudioGroup group;
        group.m_soundCount = c.sounds;
        EXPECT_EQ(group.ReadProgress(), 0) << "no thread yet";
        // A thread object and its termination mutex are made by hand, so progress can be read
        // without a load having been started.
        group.m_pThread = new CThread();
        group.m_pThread->m_pTermMutex = new Mutex("TermMutex");
        for (int expected : c.progress) {
            group.IncLoadCount();
            EXPECT_EQ(group.ReadProgress(), expected);
        }
    }
}

TEST_F(AudioGroups, LoadsThatCannotStartAreRefused)
{
    struct Case {
        const char* what;
        int group;
        const char* text;
    };
    // Twenty-four zero bytes make a file that exists but is not a group file.
    WriteGroupFile(2, std::vector<uint8_t>(24, 0));
    // A well-formed chunk whose first entry lies past the end of the file.
    std::vector<uint8_t> pastTheEnd = vxdf::MakeAudioGroupFile({Wav(48, 1)});
    const uint32_t far = 1u << 30;
    std::memcpy(pastTheEnd.data() + 20, &far, 4);
    WriteGroupFile(3, pastTheEnd);
    // The new sound (the last in mSounds) gives group 3 a member, so its load gets as far as
    // reading the file. Group 4 stays without sounds.
    AddGroupSound(3, 0);
    std::vector<cAudio_Sound*> sounds;
    for (auto& sound : mSounds) sounds.push_back(sound.get());
    g_AudioGroups.InitSoundLists(sounds.data(), int(sounds.size()));
    const Case cases[] = {
        {"out of range", 5, ""},
        {"no sounds", 4, ""},
        {"negative", -1, ""},
        {"a file that is not a group file", 2, "Format error loading audiogroup2.dat\n"},
        {"an entry outside the file", 3, "Format error loading audiogroup3.dat\n"},
    };
    for (const Case& c : cases) {
        bool loaded = true;
        // A damaged file also leaves a load error line of the chunk reader.
        const std::string console = Console([&] { loaded = g_AudioGroups.LoadGroup(c.group); });
        // An empty text means the refusal prints nothing. Otherwise only the tail is compared,
        // because the chunk reader's line comes first. The std::min keeps substr in range when the
        // output is shorter than the text.
        if (c.text[0] == 0) EXPECT_EQ(console, "") << c.what;
        else EXPECT_EQ(console.substr(console.size() - std::min(console.size(), std::strlen(c.text))), c.text) << c.what;
        EXPECT_FALSE(loaded) << c.what;
    }
    EXPECT_EQ(mSounds.back()->m_pWaveData, nullptr) << "the damaged file changed no sound";
    EXPECT_FALSE(g_AudioGroups.LoadGroup(0)) << "group 0 never loads";
    // With the file gone, group 2's refusal becomes a failed read instead of a format error.
    std::filesystem::remove(dir_.Path() + "/audiogroup2.dat");
    std::string console = Console([] { EXPECT_FALSE(g_AudioGroups.LoadGroup(2)); });
    EXPECT_NE(console.find("Failed to load audiogroup2.dat\n"), std::string::npos);
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(2), 0);
    EXPECT_EQ(g_AudioGroups.GetGroup(2)->m_state, CAudioGroup::Unloaded) << "the load may be tried again";
    EXPECT_FALSE(g_AudioGroups.UnloadGroup(1)) << "not loaded";
    EXPECT_FALSE(g_AudioGroups.UnloadGroup(0));
}

// Asset 2 plays the ten-second entry, so it is still sounding when the unload begins. The looping
// group 0 voice shows that an unload touches only its own group.
TEST_F(AudioGroups, UnloadingWaitsForTheGroupsVoicesThenFreesItsBuffers)
{
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    TickUntil(1, CAudioGroup::Loaded);
    const int voice = EngineWorld::Play(2);
    ASSERT_GE(voice, BASE_SOUND_INDEX);
    const int other = EngineWorld::Play(m_zero, 0, true);
    EXPECT_TRUE(g_AudioGroups.UnloadGroup(1));
    EXPECT_FALSE(g_AudioGroups.UnloadGroup(1)) << "already unloading";
    // The voice already reads as gone and silent, yet the group still counts it as playing. The
    // group stays Unloading until ticks see the soft stop finish.
    EXPECT_FALSE(Audio_Exists(voice)) << "the soft stop began at once";
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(voice), 0.0f);
    EXPECT_EQ(g_AudioGroups.GetGroup(1)->m_state, CAudioGroup::Unloading);
    EXPECT_FALSE(Audio_AllGroupSoundsStopped(1)) << "a soft stop still counts as playing";
    TickUntil(1, CAudioGroup::Unloaded);
    EXPECT_EQ(g_AudioGroups.GetGroup(1)->m_state, CAudioGroup::Unloaded);
    EXPECT_EQ(g_AudioGroups.GetGroup(1)->m_pFileData, nullptr);
    EXPECT_TRUE(Audio_SoundIsPlaying(other)) << "group 0 plays on";
    EXPECT_EQ(EngineWorld::Play(2), -1);
    // Loading again prepares the sounds anew.
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    EXPECT_EQ(TickUntil(1, CAudioGroup::Loaded).size(), 1u);
    EXPECT_GE(EngineWorld::Play(3), BASE_SOUND_INDEX);
}

TEST_F(AudioGroups, WithoutGroupsEverySoundIsInTheLoadedGroupZero)
{
    // After Finalise, group 0 reads as loaded and every other group as not. A gain call for group
    // 7 is only made, not checked.
    g_AudioGroups.Finalise();
    EXPECT_TRUE(g_AudioGroups.IsGroupLoaded(0));
    EXPECT_FALSE(g_AudioGroups.IsGroupLoaded(1));
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(0), 100);
    EXPECT_STREQ(g_AudioGroups.GetGroupName(0), "<undefined>");
    EXPECT_FLOAT_EQ(Audio_GetGainGroup(7), 1.0f);
    Audio_SetGainGroup(7, 0.2f, 0);
    EXPECT_FALSE(g_AudioGroups.LoadGroup(1));
}

TEST_F(AudioGroups, NamesAndGainRamps)
{
    EXPECT_STREQ(g_AudioGroups.GetGroupName(1), "music");
    // Group 2 was never given a name, so it reads as nullptr. Indices outside the groups read as
    // "<undefined>".
    EXPECT_EQ(g_AudioGroups.GetGroupName(2), nullptr);
    EXPECT_STREQ(g_AudioGroups.GetGroupName(9), "<undefined>");
    EXPECT_STREQ(g_AudioGroups.GetGroupName(-1), "<undefined>");
    // The hand clock replaces the timing clock for this test only, so the ramp advances only when
    // the test moves time.
    audiotest::HandClock clock;
    // A linear ramp from 1 to 0.5 over 1000 ms. At 500 ms it is 1 + (0.5 - 1) × 0.5 = 0.75. At
    // 1100 ms it is past its end and holds 0.5.
    Audio_SetGainGroup(0, 0.5f, 1000);
    // A negative gain with no ramp time is raised to 0 and takes effect at the next tick.
    Audio_SetGainGroup(1, -3.0f, 0);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGainGroup(1), 0.0f) << "raised to 0, at once";
    clock.AdvanceMs(500);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetGainGroup(0), 0.75f, 1e-4);
    clock.AdvanceMs(600);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGainGroup(0), 0.5f);
}

}  // namespace
