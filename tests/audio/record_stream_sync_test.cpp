// Streams by id, the sync-group entry points' refusals, the overlay switches and the start-up
// status event.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include "audio/audio_group.h"
#include "audio/audio_stream.h"
#include "draw/graphics_perf.h"
#include "engine_world.h"
#include "platform/save_paths.h"
#include "support/temp_dirs.h"

namespace {

using audiotest::AsyncEvent;
using audiotest::DrainAsyncEvents;
using audiotest::EngineWorld;

// Runs f while gtest captures stdout and returns what it printed. The fflush pushes anything the C
// stream still buffers into the capture before it is read, so a message printed just before f
// returns is not lost.
template <typename F> std::string Console(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Each test gets a fresh temporary directory, a game file path inside it and its own EngineWorld.
// A file named music.ogg is written there so that Audio_CreateStream has something to find.
class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stream file names resolve against this path's directory, as the first test checks: the
        // stream's file name is the directory joined with music.ogg.
        sysSetGameFilePath((dir_.Path() + "/game.win").c_str());
        // The contents are not Ogg data; these tests only look at the stream's record and ids,
        // never at decoding.
        std::ofstream(dir_.Path() + "/music.ogg") << "not really ogg";
    }
    // Clears the path set in SetUp so that it does not carry into later tests.
    void TearDown() override { sysSetGameFilePath(nullptr); }
    testsupport::TempDir dir_;
    EngineWorld world_;
};

TEST_F(Streams, AStreamIsMadeFromABundleFileAndDestroyedByMarking)
{
    const int id = Audio_CreateStream("music.ogg");
    ASSERT_EQ(id, kStreamSoundBase);
    const cAudio_Sound* stream = Audio_GetSound(id);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->m_bStreamed && stream->m_bCompressed);
    EXPECT_EQ(std::string(stream->m_pFileName), dir_.Path() + "/music.ogg");
    EXPECT_STREQ(stream->m_pBundlePath, stream->m_pFileName);
    // In this fixture's world, stream ids count up from kStreamSoundBase, one per successful
    // create.
    EXPECT_EQ(Audio_CreateStream("music.ogg"), kStreamSoundBase + 1) << "each call makes its own stream";

    int result = 0;
    // A file that is not found prints the message and returns -1 instead of making a stream.
    EXPECT_EQ(Console([&] { result = Audio_CreateStream("missing.ogg"); }),
              "audio_create_stream : could not file file 'missing.ogg'\n");
    EXPECT_EQ(result, -1);

    // Destroying marks the stream instead of freeing its slot. The id then reads as missing, a
    // second destroy still returns 1, and the next create takes base + 2.
    EXPECT_EQ(Audio_DestroyStream(id), 1);
    EXPECT_EQ(Audio_GetSound(id), nullptr) << "a destroyed stream counts as missing";
    EXPECT_FALSE(Audio_Exists(id));
    EXPECT_EQ(Audio_DestroyStream(id), 1) << "destroying again still answers 1";
    EXPECT_EQ(Audio_CreateStream("music.ogg"), kStreamSoundBase + 2) << "a destroyed stream's slot is not reused";
    // An id past the streams made returns -1 without a message, while each id in the loop also
    // prints an Invalid stream id line.
    EXPECT_EQ(Audio_DestroyStream(kStreamSoundBase + 50), -1);
    for (int bad : {299999, 400000}) {
        EXPECT_EQ(Console([&] { result = Audio_DestroyStream(bad); }),
                  "audio_destroy_stream : Invalid stream id: " + std::to_string(bad) + "\n");
        EXPECT_EQ(result, -1);
    }
}

TEST_F(Streams, OnlyCompressedSoundsOfLoadedGroupsJoinASyncGroup)
{
    // A sound built from plain 16-bit samples is uncompressed, which is the first refusal tested.
    const int wav = world_.AddSound(std::vector<int16_t>(480, 1));
    int result = 0;
    EXPECT_EQ(Console([&] { result = Audio_PlayInSyncGroup(0, wav); }),
              "Error: cannot play uncompressed sounds in a sync group\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Console([&] { result = Audio_PlayInSyncGroup(0, 77); }), "Error: no sound exists for soundid 77\n");
    EXPECT_EQ(result, -1);
    const int stream = Audio_CreateStream("music.ogg");
    // A destroyed stream is refused as if no sound existed for its id.
    Audio_DestroyStream(stream);
    EXPECT_EQ(Console([&] { result = Audio_PlayInSyncGroup(0, stream); }),
              "Error: no sound exists for soundid " + std::to_string(stream) + "\n");
    // A compressed sound of a group that is not loaded.
    g_AudioGroups.CreateGroups(2);
    // Builds a compressed record by hand in group 1, with its name at the same index in
    // g_AudioNames so the error can name it. The two groups exist, but group 1 is never loaded.
    auto compressed = std::make_unique<cAudio_Sound>();
    compressed->m_bCompressed = true;
    compressed->m_nGroup = 1;
    mSounds.push_back(std::move(compressed));
    g_AudioNames.emplace_back("snd_song");
    const int song = int(mSounds.size() - 1);
    EXPECT_EQ(Console([&] { result = Audio_PlayInSyncGroup(0, song); }), "snd_song: Audio Group 1 is not loaded\n");
    EXPECT_EQ(result, -1);
    // With g_UseNewAudio off, the call returns -1 even before the uncompressed check's message,
    // and both status queries report false. The flag is set back on for the tests after it.
    g_UseNewAudio = false;
    EXPECT_EQ(Audio_PlayInSyncGroup(0, wav), -1);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(0));
    EXPECT_FALSE(Audio_SyncGroupIsPaused(0));
    g_UseNewAudio = true;
}

TEST(AudioOverlay, TheSwitchesSetAndClearTheOverlayFlags)
{
    const uint32_t saved = GraphicsPerf::ms_DisplayFlags;
    // Starts from the known word 0x2 so each switch's effect on the other bits shows; the saved
    // word is put back at the end.
    GraphicsPerf::ms_DisplayFlags = 0x2;
    Audio_Debug(true);
    // From 0x2, turning the audio panel on adds 0x10 and 0x40000000.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000012u);
    Audio_Debug(false);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000002u) << "only the audio panel goes";
    Audio_Debug(true);
    // The sync-group switch overwrites the whole word: group 3 gives 0x40000020 whatever was set
    // before, and -1 gives 0.
    Audio_SyncGroupDebug(3);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000020u) << "the whole word is replaced";
    Audio_SyncGroupDebug(-1);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0u);
    GraphicsPerf::ms_DisplayFlags = saved;
}

TEST(AudioStatus, StartUpReportsTheSystemAvailable)
{
    // Drains first so that events left by earlier tests are not counted.
    DrainAsyncEvents();
    Sound_ReportSystemStatus();
    const std::vector<AsyncEvent> events = DrainAsyncEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 75);
    EXPECT_EQ(events[0].texts.at("event_type"), "audio_system_status");
    EXPECT_EQ(events[0].texts.at("status"), "available");
}

}  // namespace
