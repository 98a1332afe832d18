// The legacy sound interface on the audio device layer: sound records of eight voices, the one
// music player found by name beside the data file, and what reaches SDL's disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include "audio/alc_device.h"
#include "audio/legacy_sound.h"
#include "engine_world.h"
#include "legacy_fixtures.h"
#include "platform/console.h"

namespace {

using namespace std::chrono_literals;

// The hooks handed to the console and to the game-path source are lambdas that capture nothing, so
// the text they collect and the path they return are kept here at file scope.
std::string g_console;
// The folder of this path is where music names are looked up (theme.mp3 resolves to
// Folder()/theme.mp3). The data file itself is never written, only its folder matters.
std::string g_gamePath;

// Music files beside a data file in a folder of the test's own; the console captured; every
// player and record freed and the volumes put back afterwards.
class LegacySound : public ::testing::Test {
protected:
    // Saves the console hook and the game-path source, then installs the capturing ones before
    // Mac_InitAudio, so TearDown can put the saved ones back.
    void SetUp() override
    {
        g_console.clear();
        m_hook = g_pConsoleOutputHook;
        g_pConsoleOutputHook = [](const char* text) { g_console += text; };
        // The string must outlive every lookup, because the source returns its c_str() and not a
        // copy.
        g_gamePath = m_dir.Path() + "/game.ios";
        // The setter hands back the source it replaces, which TearDown restores.
        m_gamePath = LegacySound_SetGamePathSource([]() -> const char* { return g_gamePath.c_str(); });
        Mac_InitAudio();
    }
    // Undoes SetUp in reverse order. The two volumes are globals that tests change, so they are
    // reset to 1 here or the next test would start at 0.5 or 0.8.
    void TearDown() override
    {
        Mac_QuitAudio();
        g_MP3Volume = 1.0f;
        g_MasterVolume = 1.0f;
        LegacySound_SetGamePathSource(m_gamePath);
        g_pConsoleOutputHook = m_hook;
    }

    std::string Folder() const { return m_dir.Path(); }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) { legacytest::WriteBytes(Folder() + "/" + name, bytes); }

    // Needs a current device context, which the test's MixWorld provides. A null player gives a
    // null source.
    static ALsource* SourceOf(const LegacySoundPlayer* player)
    {
        return player != nullptr ? alcGetCurrentContext()->FindSource(player->Source()) : nullptr;
    }
    // Counts the sources in the current context's linked list whose state is AL_PLAYING.
    static int PlayingSources()
    {
        int n = 0;
        for (ALsource* s = alcGetCurrentContext()->firstSource; s != nullptr; s = s->next) n += s->state == AL_PLAYING;
        return n;
    }

    // Per-test folder holding the data file's neighbours, the music files that Put writes.
    testsupport::TempDir m_dir;
    ConsoleOutputHook m_hook = nullptr;
    LegacySoundGamePath m_gamePath = nullptr;
};

// A second of a constant level at 48000 Hz.
std::vector<uint8_t> Hum() { return vxdf::MakeWav16(1, 48000, std::vector<int16_t>(48000, 8000)); }

// A record has eight voices. Once all eight are busy, a further play restarts the voice at
// nextVoice instead of adding a source.
TEST_F(LegacySound, NinePlaysOfARecordReuseItsFirstVoice)
{
    audiotest::MixWorld world;
    std::vector<uint8_t> wav = Hum();
    LegacySoundRecord* record = Mac_InitWAV(wav.data(), int(wav.size()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, kLegacySoundMagic);
    EXPECT_EQ(record->voiceTable, record->voices);
    for (int i = 0; i < 8; ++i) Mac_Play(record, false);
    EXPECT_EQ(PlayingSources(), 8);
    // Eight plays bring nextVoice round to 0 again.
    EXPECT_EQ(record->nextVoice, 0);
    EXPECT_TRUE(Mac_Playing(record));
    // One block of 480 frames moves every voice's sample offset to 480.
    world.MixFloat(1, 480);
    for (LegacySoundPlayer* voice : record->voices) EXPECT_EQ(SourceOf(voice)->sampleOffset, 480u);

    // The loop flag of this call applies only to the voice that is restarted, voice 0. Voice 1
    // keeps its offset and stays non-looping.
    Mac_Play(record, true);
    EXPECT_EQ(PlayingSources(), 8) << "no ninth voice";
    EXPECT_EQ(record->nextVoice, 1);
    EXPECT_EQ(SourceOf(record->voices[0])->sampleOffset, 0u) << "the first voice starts again";
    EXPECT_TRUE(SourceOf(record->voices[0])->looping);
    EXPECT_EQ(SourceOf(record->voices[1])->sampleOffset, 480u);
    EXPECT_FALSE(SourceOf(record->voices[1])->looping);

    // The mix carries the eight voices at full volume on both channels (8000 of 32768 each).
    const std::vector<float> out = world.MixFloat(1, 480);
    // The constant level of 8000 in every voice sums to 8 × 8000 / 32768 ≈ 1.953 on the first
    // output sample.
    EXPECT_NEAR(out[0], 8 * 8000.0f / 32768.0f, 1e-3f);

    // Stopping a record stops and rewinds all its voices and resets nextVoice to 0.
    Mac_Stop(record);
    EXPECT_EQ(PlayingSources(), 0);
    EXPECT_FALSE(Mac_Playing(record));
    EXPECT_EQ(record->nextVoice, 0);
    EXPECT_EQ(SourceOf(record->voices[1])->sampleOffset, 0u);
}

// Only voices 0 and 1 are played, with the master volume at 0.5. Voice 2 serves as a voice that
// never played.
TEST_F(LegacySound, RecordVolumeIsCappedAtOneAndPlayingVoicesTakeTheMasterVolume)
{
    audiotest::MixWorld world;
    std::vector<uint8_t> wav = Hum();
    LegacySoundRecord* record = Mac_InitWAV(wav.data(), int(wav.size()));
    ASSERT_NE(record, nullptr);
    const int32_t firstId = record->id;
    Mac_SetMasterVolume(0.5f);
    Mac_Play(record, false);
    Mac_Play(record, false);
    // A null record is ignored: voice 0 still plays at 0.5 afterwards.
    Mac_Stop(nullptr);
    EXPECT_EQ(SourceOf(record->voices[0])->gain, 0.5f);
    struct Case {
        float asked;
        float stored;
    };
    // The asked volume is clamped to at most 1 before it is stored. A playing voice's gain is
    // stored × master, e.g. 0.25 × 0.5 = 0.125, and 2.0 gives 1.0 × 0.5 = 0.5.
    for (const Case& k : {Case{2.0f, 1.0f}, Case{0.25f, 0.25f}, Case{1.0f, 1.0f}}) {
        Mac_WAV_SetVolume(record, k.asked);
        EXPECT_EQ(record->volume, k.stored);
        EXPECT_EQ(record->nextVoice, 0);
        EXPECT_EQ(SourceOf(record->voices[0])->gain, k.stored * 0.5f);
        EXPECT_EQ(SourceOf(record->voices[1])->gain, k.stored * 0.5f);
        EXPECT_EQ(SourceOf(record->voices[2])->gain, 1.0f) << "a voice that is not playing keeps its volume";
    }
    // Each record takes the next id.
    LegacySoundRecord* second = Mac_InitWAV(wav.data(), int(wav.size()));
    ASSERT_NE(second, nullptr);
    // Ids count up by one from record to record.
    EXPECT_EQ(second->id, firstId + 1);
    EXPECT_FALSE(Mac_Playing(nullptr));
}

TEST_F(LegacySound, SameMusicFileInAnotherLetterCaseRestartsWithoutReloading)
{
    // The MP3 is made by lame at test time, so the test cannot run without it.
    ASSERT_TRUE(legacytest::HaveProgram("lame")) << "lame is installed by the test command";
    audiotest::MixWorld world;
    testsupport::TempDir work;
    Put("theme.mp3", legacytest::EncodeMp3(work.Path(), 2, 48000, 1.0));
    Put("tune.mid", legacytest::ThreeNoteMidi());

    // Set before playing, so the new player takes 0.5 as its gain. The master volume is still 1
    // here.
    g_MP3Volume = 0.5f;
    Mac_PlayMP3("theme.mp3", true);
    LegacySoundPlayer* player = g_MP3Player;
    ASSERT_NE(player, nullptr) << g_console;
    EXPECT_EQ(g_MP3FileName, Folder() + "/theme.mp3");
    EXPECT_TRUE(g_MP3Playing);
    EXPECT_TRUE(Mac_PlayingMP3());
    EXPECT_TRUE(SourceOf(player)->looping);
    EXPECT_EQ(SourceOf(player)->gain, 0.5f);
    world.MixFloat(4, 480);
    // Four blocks of 480 frames give 4 × 480 = 1920.
    EXPECT_EQ(SourceOf(player)->sampleOffset, 1920u);

    // The name differs only in letter case, so the same player is rewound rather than reloaded,
    // and it takes the loop flag of this call.
    Mac_PlayMP3("THEME.Mp3", false);
    EXPECT_EQ(g_MP3Player, player) << "not reloaded";
    EXPECT_EQ(SourceOf(player)->sampleOffset, 0u) << "from the start";
    EXPECT_FALSE(SourceOf(player)->looping);
    EXPECT_TRUE(Mac_PlayingMP3());

    // Pause, resume, volume, stop.
    world.MixFloat(1, 480);
    // After one block the offset is 480. While paused, a further block leaves it at 480.
    Mac_PauseMP3();
    EXPECT_FALSE(Mac_PlayingMP3());
    world.MixFloat(1, 480);
    EXPECT_EQ(SourceOf(player)->sampleOffset, 480u);
    Mac_ResumeMP3();
    EXPECT_TRUE(Mac_PlayingMP3());
    // With the master volume at 0.5 and the music volume at 0.8, the gain is 0.5 × 0.8 = 0.4.
    Mac_SetMasterVolume(0.5f);
    Mac_MP3_SetVolume(0.8f);
    EXPECT_EQ(g_MP3Volume, 0.8f);
    EXPECT_EQ(SourceOf(player)->gain, 0.4f);
    // Stopping rewinds the player to offset 0.
    Mac_StopMP3();
    EXPECT_FALSE(Mac_PlayingMP3());
    EXPECT_EQ(SourceOf(player)->sampleOffset, 0u);

    // Another file is another player: a MIDI file, rendered, plays through the same interface.
    Mac_PlayMP3("tune.mid", false);
    ASSERT_NE(g_MP3Player, nullptr) << g_console;
    EXPECT_TRUE(Mac_PlayingMP3());
    EXPECT_EQ(g_MP3FileName, Folder() + "/tune.mid");
    EXPECT_EQ(SourceOf(g_MP3Player)->currentBuffer->format, uint32_t(AL_FORMAT_STEREO_FLOAT32));
    // Played without the master volume, as the music volume was last set.
    EXPECT_FLOAT_EQ(SourceOf(g_MP3Player)->gain, 0.8f);
    EXPECT_EQ(g_console.find("MP3 error"), std::string::npos) << g_console;
}

// The file exists only under its capitalised name, and it is found under that exact name.
TEST_F(LegacySound, AFileNamedWithCapitalsIsFoundAsGiven)
{
    audiotest::MixWorld world;
    Put("Tune.MID", legacytest::ThreeNoteMidi());
    Mac_PlayMP3("Tune.MID", false);
    ASSERT_NE(g_MP3Player, nullptr) << g_console;
    EXPECT_EQ(g_MP3FileName, Folder() + "/Tune.MID");
}

// With no game-path source, names resolve against the folder of /proc/self/exe. The error message
// shows the name in lower case, so No-Such-Tune.mp3 appears as no-such-tune.mp3.
TEST_F(LegacySound, WithoutADataFileMusicIsLookedForBesideTheProgram)
{
    audiotest::MixWorld world;
    LegacySound_SetGamePathSource(nullptr);
    Mac_PlayMP3("No-Such-Tune.mp3", false);
    EXPECT_EQ(g_MP3Player, nullptr);
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_NE(g_console.find("MP3 error - " + folder + "/no-such-tune.mp3\n"), std::string::npos) << g_console;
}

// Each bad file is tried while a good player is running. Failing clears the player and the file
// name, prints "MP3 error - <path>", and leaves no source playing.
TEST_F(LegacySound, MusicThatCannotBeMadeLeavesNoPlayerAndSaysMp3Error)
{
    ASSERT_TRUE(legacytest::HaveProgram("lame")) << "lame is installed by the test command";
    audiotest::MixWorld world;
    testsupport::TempDir work;
    const std::vector<uint8_t> mp3 = legacytest::EncodeMp3(work.Path(), 2, 48000, 1.0);
    const std::vector<uint8_t> midi = legacytest::ThreeNoteMidi();
    Put("good.mp3", mp3);
    // Keeps half the MP3 plus 7 bytes.
    Put("cut.mp3", {mp3.begin(), mp3.begin() + mp3.size() / 2 + 7});
    // Dropping the last 9 bytes removes the end-of-track event and the chord's last note-offs,
    // while the MTrk header still gives the full track length.
    Put("cut.mid", {midi.begin(), midi.end() - 9});
    Put("text.mp3", {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c'});
    Put("empty.mp3", {});
    for (const char* name : {"cut.mp3", "cut.mid", "text.mp3", "empty.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        Mac_PlayMP3("good.mp3", false);
        ASSERT_NE(g_MP3Player, nullptr);
        g_console.clear();
        Mac_PlayMP3(name, false);
        EXPECT_EQ(g_MP3Player, nullptr) << "the old player is gone too";
        EXPECT_TRUE(g_MP3FileName.empty());
        EXPECT_FALSE(Mac_PlayingMP3());
        EXPECT_NE(g_console.find("MP3 error - " + Folder() + "/" + name), std::string::npos) << g_console;
        EXPECT_EQ(PlayingSources(), 0);
        // The calls that need a player do nothing.
        Mac_PauseMP3();
        Mac_ResumeMP3();
        Mac_StopMP3();
        Mac_MP3_SetVolume(1.0f);
    }
    // Sound records of the same cut files are not made.
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() / 2 + 7),
                                       std::vector<uint8_t>(midi.begin(), midi.end() - 9), std::vector<uint8_t>(100, 0)}) {
        // A block of 100 zero bytes is rejected as well as the two cut files.
        EXPECT_EQ(Mac_InitWAV(bytes.data(), int(bytes.size())), nullptr);
    }
    // Null data is rejected even with a nonzero size.
    EXPECT_EQ(Mac_InitWAV(nullptr, 10), nullptr);
}

// There is no MixWorld here, so no context is current. Neither a record nor a player may be made,
// even from a short MPEG frame header.
TEST_F(LegacySound, NothingIsMadeWithoutADeviceContext)
{
    std::vector<uint8_t> wav = Hum();
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(Mac_InitWAV(wav.data(), int(wav.size())), nullptr);
    Put("hum.mp3", {0xFF, 0xFB, 0x90, 0x64});
    Mac_PlayMP3("hum.mp3", false);
    EXPECT_EQ(g_MP3Player, nullptr);
}

// The output the disk driver wrote (float stereo frames) against the outside program's samples
// at the music volume: where the reference lines up best, the largest difference, the reference's
// peak, the loudest output after it and the frame of the largest difference.
const char* kAlign = R"PY(
import sys
import numpy as np
import warnings
from scipy.io import wavfile
warnings.simplefilter("ignore")  # the float WAV of fluidsynth carries a chunk scipy skips
out_path, ref_path, volume = sys.stdin.read().split()
out = np.fromfile(out_path, dtype='<f4').reshape(-1, 2).astype(np.float64)
rate, ref = wavfile.read(ref_path)
ref = ref.astype(np.float64)
if ref.ndim == 1: ref = np.stack([ref, ref], 1)
if np.abs(ref).max() > 2: ref = ref / 32768.0
ref *= float(volume)
n = len(ref)
probe = ref[:4800, 0]
scores = np.correlate(out[:len(out) - n + 1 + 4800, 0], probe, mode='valid') if len(out) >= n else np.array([0.0])
offset = int(np.argmax(scores))
if offset + n > len(out):
    print(offset, 1e9, np.abs(ref).max(), 0, -1)
else:
    seg = out[offset:offset + n]
    after = np.abs(out[offset + n:]).max() if offset + n < len(out) else 0.0
    worst = int(np.argmax(np.abs(seg - ref).max(axis=1)))
    print(offset, np.abs(seg - ref).max(), np.abs(ref).max(), after, worst)
)PY";

// Each file is played through SDL's disk driver and compared sample by sample with what mpg123 or
// fluidsynth decodes from the same file.
TEST_F(LegacySound, MusicReachesTheDiskDriverAsTheOutsideProgramsDecodeIt)
{
    ASSERT_TRUE(legacytest::HaveProgram("lame") && legacytest::HaveProgram("mpg123") && legacytest::HaveProgram("fluidsynth"))
        << "lame, mpg123 and fluidsynth are installed by the test command";
    testsupport::TempDir work;
    Put("theme.mp3", legacytest::EncodeMp3(work.Path(), 2, 48000, 1.0));
    Put("tune.mid", legacytest::ThreeNoteMidi());
    testsupport::RunCommand("mpg123 -q -w '" + work.Path() + "/theme.wav' '" + Folder() + "/theme.mp3' 2>&1");
    // fluidsynth renders with the same soundfont the player uses, at 48000 Hz float, to match the
    // engine rate checked below.
    testsupport::RunCommand("fluidsynth -q -n -i -F '" + work.Path() + "/tune.wav' -T wav -O float -r 48000 '" + g_LegacySoundFont +
                            "' '" + Folder() + "/tune.mid' 2>&1");
    struct Case {
        const char* file;
        const char* reference;
        double seconds;
    };
    for (const Case& k : {Case{"theme.mp3", "theme.wav", 1.0}, Case{"tune.mid", "tune.wav", 2.0}}) {
        SCOPED_TRACE(k.file);
        // One raw output file per case, because each EngineWorld writes its own.
        const std::string out = work.Path() + "/out-" + k.file + ".raw";
        {
            // The inner scope ends the world after Mac_QuitAudio, so the output file is complete
            // before Python reads it.
            audiotest::EngineWorld world("disk", out);
            ASSERT_EQ(Audio_GetEngineSampleRate(), 48000u);
            Mac_InitAudio();
            g_MP3Volume = 0.5f;
            Mac_PlayMP3(k.file, false);
            ASSERT_TRUE(Mac_PlayingMP3()) << g_console;
            // Allows the music's length plus 5 s before treating playback as stuck.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(k.seconds * 1000) + 5000);
            while (Mac_PlayingMP3() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(Mac_PlayingMP3()) << "ran out";
            // Lets a further 200 ms of output reach the file, so the silence after the end can be
            // checked.
            std::this_thread::sleep_for(200ms);
            Mac_QuitAudio();
        }
        const std::vector<double> r =
            audiotest::Numbers(audiotest::Python(kAlign, out + " " + work.Path() + "/" + k.reference + " 0.5"));
        // kAlign prints five numbers: offset, largest difference, reference peak, loudest output
        // after the end, and frame of the largest difference.
        ASSERT_EQ(r.size(), 5u);
        EXPECT_LT(r[1], 1e-4) << "offset " << r[0] << ", worst at frame " << r[4] << ": the music volume of the decoded samples, nothing else";
        // The reference must be audible, so that a silent output cannot pass the comparison.
        EXPECT_GT(r[2], 0.01);
        EXPECT_LT(r[3], 1e-6) << "silence after the end";
    }
}

}  // namespace
