// Streamed Ogg voices as the device plays them, against the outside decoder's samples.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include "audio/ogg_audio.h"
#include "ogg_world.h"

using oggtest::OggWorld;

namespace {

// The left channel of stereo output.
std::vector<int16_t> Left(const std::vector<int16_t>& stereo)
{
    // The output is interleaved stereo, so there are half as many frames as samples, and frame i's
    // left sample sits at index 2 * i. For example, {a, b, c, d} gives {a, c}.
    std::vector<int16_t> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

// Output as the fixture's own channel layout (mono fixtures play on both output channels).
std::vector<int16_t> AsFixture(const std::vector<int16_t>& stereo, int channels)
{
    // A mono tone's decoded samples hold one value per frame, so one output channel is enough to
    // compare against them. Stereo output already matches a stereo fixture's interleaving and
    // passes through unchanged.
    return channels == 1 ? Left(stereo) : stereo;
}

// One parameter set. The name becomes the instance's test name, channels picks the tone's layout,
// and fromFile chooses between opening the fixture's path and reading its bytes from memory.
struct WholeCase {
    const char* name;
    int channels;
    bool fromFile;
};

class StreamWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(StreamWhole, PlaysEveryFrameAsTheOutsideDecoderDecodesItThenEnds)
{
    const WholeCase& c = GetParam();
    const oggtest::OggFixture& tone = oggtest::Tone(c.channels, 1.5);
    // A 1.5 s tone at 44100 Hz holds about 66150 frames. That is many 1024-frame periods, so the
    // stream has to be refilled many times before it ends.
    ASSERT_GT(tone.Frames(), 60000);
    auto sound = c.fromFile ? oggtest::FileSound(tone.path) : oggtest::MemorySound(tone.bytes);
    OggWorld world;
    // The return value is the channel index within the thread; source 5 lands on channel 1.
    ASSERT_EQ(world.Play(sound.get(), 5), 1);  // source 5: thread 1, channel 1
    // These periods run past the end so the trailing silence can be checked. For example, a
    // 66150-frame tone gives 64 + 4 = 68 periods, which is 69632 frames.
    const int periods = int(tone.Frames() / 1024) + 4;
    const std::vector<int16_t> out = AsFixture(world.Run(periods), c.channels);
    // The device's interpolation ends one frame before the end of a source's last buffer.
    const size_t played = tone.decoded.size() - size_t(c.channels);
    // Both sides start at sample 0 and are compared over the played samples only.
    EXPECT_LE(oggtest::MaxDifference(out.data(), out.size(), 0, tone.decoded.data(), tone.decoded.size(), 0, played),
              oggtest::kDecodeTolerance);
    // Silence after the end, and the voice is over.
    for (size_t i = tone.decoded.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    // The voice's end comes in two stages. A pass after the data has drained closes the channel,
    // and only the following Tick clears the voice's mActive.
    world.Pass();
    EXPECT_EQ(world.Channel(5)->m_streamState, OGG_STATE_CLOSED);
    EXPECT_EQ(world.Channel(5)->m_active, 0);
    g_OggAudio.Tick(world.voices);
    EXPECT_FALSE(world.voices[5]->mActive);
}

// Every mix of layout and source kind runs. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Ogg, StreamWhole,
                         ::testing::Values(WholeCase{"mono_memory", 1, false}, WholeCase{"stereo_memory", 2, false},
                                           WholeCase{"mono_file", 1, true}, WholeCase{"stereo_file", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames [from, from + count) of the output against the outside decoder's frames from toneFrame.
int Difference(const std::vector<int16_t>& out, int64_t from, const oggtest::OggFixture& tone, int64_t toneFrame,
               int64_t count)
{
    // Frame offsets and counts become sample offsets by multiplying by the tone's channel count.
    // For stereo, from = 22050 becomes sample 44100. Because of this, out must have the tone's
    // layout.
    const size_t c = size_t(tone.channels);
    return oggtest::MaxDifference(out.data(), out.size(), size_t(from) * c, tone.decoded.data(), tone.decoded.size(),
                                  size_t(toneFrame) * c, size_t(count) * c);
}

class OggStream : public ::testing::Test {
protected:
    // The tone is stereo, so raw device output already has its layout and Difference needs no
    // AsFixture.
    const oggtest::OggFixture& tone = oggtest::Tone(2, 1.5);
    // Sounds outlive the streams that play them.
    std::unique_ptr<cAudio_Sound> sound = oggtest::MemorySound(tone.bytes);
    OggWorld world;
    static constexpr int kVoice = 6;  // thread 2, channel 1

    std::vector<int16_t> Run(int periods) { return world.Run(periods); }
    SOggChannel* Channel() { return world.Channel(kVoice); }
    // Seconds of the stream as the device plays it now.
    double Position() { return OggChannelPlayPosition(Channel(), world.Thread(kVoice), 44100); }
};

TEST_F(OggStream, AStartOffsetStartsThereAndOneBeyondTheEndEndsAtOnce)
{
    // A 0.5 s offset is 22050 frames at 44100 Hz, which is why the output is compared from tone
    // frame 22050.
    world.Play(sound.get(), kVoice, false, 0.5f);
    const std::vector<int16_t> out = Run(8);
    EXPECT_LE(Difference(out, 0, tone, 22050, 8 * 1024), oggtest::kDecodeTolerance);

    // 60 s is far past the 1.5 s tone. A single pass closes the channel without any data being
    // queued.
    world.Play(sound.get(), kVoice, false, 60.0f);
    world.Pass();
    EXPECT_EQ(Channel()->m_streamState, OGG_STATE_CLOSED);
    EXPECT_EQ(Channel()->m_active, 0);
    g_OggAudio.Tick(world.voices);
    EXPECT_FALSE(world.voices[kVoice]->mActive);
}

TEST_F(OggStream, ALoopSectionRepeatsAndThePositionJumpsBackAtTheWrap)
{
    // Loop points are given in seconds. 0.25 s becomes frame 11025 and 0.5 s becomes frame 22050,
    // as the checks after the pass show.
    sound->m_dLoopStart = 0.25;
    sound->m_dLoopEnd = 0.5;
    world.Play(sound.get(), kVoice, true);
    world.Pass();
    // The wrap at 22050 frames falls in the sixth 4096-frame buffer, which then carries two markers.
    EXPECT_EQ(Channel()->m_loopStart, 11025);
    EXPECT_EQ(Channel()->m_loopEnd, 22050);
    std::vector<int16_t> out;
    double before = 0;
    double after = 0;
    bool twoMarkers = false;
    // 60 periods are 61440 frames. That covers the first 22050 frames plus three whole 11025-frame
    // loop passes (55125 frames).
    for (int p = 0; p < 60; ++p) {
        std::vector<int16_t> period = Run(1);
        out.insert(out.end(), period.begin(), period.end());
        // Any buffer whose marker list ever holds two entries is the one that crosses the wrap.
        for (const auto& markers : Channel()->m_offsetMarkers) twoMarkers = twoMarkers || markers.size() == 2;
        if (p == 20) before = Position();  // 21504 frames played
        if (p == 21) after = Position();   // 22528: past the wrap
    }
    // 21 periods of 1024 frames, before the wrap at 22050.
    EXPECT_NEAR(before, 21504.0 / 44100, 1e-6);
    // 22528 is 478 frames past the wrap at 22050, so the position is the loop start plus 478.
    EXPECT_NEAR(after, (11025.0 + 22528 - 22050) / 44100, 1e-6);
    EXPECT_LE(Difference(out, 0, tone, 0, 22050), oggtest::kDecodeTolerance);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_LE(Difference(out, 22050 + pass * 11025, tone, 11025, 11025), oggtest::kDecodeTolerance) << pass;
    EXPECT_TRUE(twoMarkers);
}

TEST_F(OggStream, LoopingTheWholeStreamWrapsAtItsEndWithoutAGap)
{
    world.Play(sound.get(), kVoice, true);
    const int64_t total = tone.Frames();
    // At least 19457 frames are played beyond the end, which leaves room for the 15000-frame check
    // of the second pass.
    const std::vector<int16_t> out = Run(int(total / 1024) + 20);
    EXPECT_LE(Difference(out, 0, tone, 0, total), oggtest::kDecodeTolerance);
    // The second pass starts exactly at output frame total, so any gap at the wrap would misalign
    // it.
    EXPECT_LE(Difference(out, total, tone, 0, 15000), oggtest::kDecodeTolerance);
    // Turning the loop off lets it end after the pass in progress.
    g_OggAudio.SetLoopState(kVoice, false);
    // Turning the loop off does not close the stream by itself.
    EXPECT_EQ(Channel()->m_streamState, OGG_STATE_STREAMING);
    // A full length plus 4 periods is enough to play out whatever remains of the pass in progress.
    Run(int(total / 1024) + 4);
    EXPECT_EQ(Channel()->m_active, 0);
}

TEST_F(OggStream, ASeekMovesThePlayingStreamAndKeepsAPausedOnePaused)
{
    world.Play(sound.get(), kVoice);
    Run(4);
    // 1.0 s is tone frame 44100, and the output of the next periods must start there.
    g_OggAudio.Seek_Sound(kVoice, 1.0f);
    std::vector<int16_t> out = Run(4);
    EXPECT_LE(Difference(out, 0, tone, 44100, 4 * 1024), oggtest::kDecodeTolerance);
    // The position is the seek target plus the 4096 frames played since the seek.
    EXPECT_NEAR(Position(), (44100.0 + 4 * 1024) / 44100, 1e-6);

    g_OggAudio.Pause_Sound(kVoice);
    EXPECT_EQ(world.SourceState(kVoice), AL_PAUSED);
    g_OggAudio.Seek_Sound(kVoice, 0.25f);
    Run(2);
    EXPECT_EQ(world.SourceState(kVoice), AL_PAUSED);
    // While the source is paused nothing plays, so the position stays exactly at the new seek
    // target.
    EXPECT_NEAR(Position(), 0.25, 1e-6);
    g_OggAudio.Resume_Sound(kVoice, world.voices[kVoice]);
    out = Run(2);
    // After resuming, playback starts at the paused seek's 0.25 s, which is frame 11025.
    EXPECT_LE(Difference(out, 0, tone, 11025, 2 * 1024), oggtest::kDecodeTolerance);
}

TEST_F(OggStream, ASeekOnAClosedStreamIsIgnored)
{
    // No Play came first, so the channel is closed. The seek neither opens a stream nor starts the
    // source, which stays AL_INITIAL.
    g_OggAudio.Seek_Sound(kVoice, 0.5f);
    world.Pass();
    EXPECT_EQ(Channel()->m_streamState, OGG_STATE_CLOSED);
    EXPECT_EQ(world.SourceState(kVoice), AL_INITIAL);
}

TEST_F(OggStream, APlayAfterAStopInTheSameFrameRestartsTheStream)
{
    world.Play(sound.get(), kVoice);
    Run(10);
    g_OggAudio.Stop_Sound(kVoice);
    // The stop and the play both come before any pass. Output from tone frame 0, rather than from
    // frame 10240, shows the stream restarted.
    world.Play(sound.get(), kVoice);
    const std::vector<int16_t> out = Run(3);
    EXPECT_LE(Difference(out, 0, tone, 0, 3 * 1024), oggtest::kDecodeTolerance);
    EXPECT_EQ(Channel()->m_active, 1);
    g_OggAudio.Stop_Sound(kVoice);
    world.Pass();
    EXPECT_EQ(Channel()->m_active, 0);
    EXPECT_EQ(Channel()->m_streamState, OGG_STATE_CLOSED);
}

TEST_F(OggStream, AStreamThatRanDryPlaysAgainWithItsListenerMask)
{
    // The voice's mask (6) differs from both the device's all-bits mask and the mask set below.
    // This shows which one the restarted source takes.
    world.voices[kVoice]->mListenerMask = 6;
    world.mix.device.listenerMask = ~0u;
    world.Play(sound.get(), kVoice);
    world.Pass();
    // Late passes: the device plays both buffers out and stops the source.
    world.mix.MixFloat(10, 1024);
    ASSERT_EQ(world.SourceState(kVoice), AL_STOPPED);
    alcSetListenerMask(1);
    world.Pass();
    EXPECT_EQ(world.SourceState(kVoice), AL_PLAYING);
    // The restarted source carries the voice's mask 6, not the value 1 set on the context just
    // before.
    EXPECT_EQ(g_pCurrentContext.load()->FindSource(world.ids[kVoice])->listenerMask, 6u);
    // It goes on from where the data stopped: 8192 frames were played.
    const std::vector<int16_t> out = Run(2);
    EXPECT_LE(Difference(out, 0, tone, 8192, 2 * 1024), oggtest::kDecodeTolerance);
}

TEST_F(OggStream, AVoicePausedBeforeItsStreamStartsStartsPaused)
{
    world.Play(sound.get(), kVoice);
    g_OggAudio.Pause_Sound(kVoice);
    world.Pass();
    EXPECT_EQ(world.SourceState(kVoice), AL_PAUSED);
    world.Play(sound.get(), kVoice);
    g_OggAudio.Pause_Sound(kVoice);
    g_OggAudio.Resume_Sound(kVoice, world.voices[kVoice]);
    world.Pass();
    EXPECT_EQ(world.SourceState(kVoice), AL_PLAYING);
}

TEST(OggStreamSources, SourcesPastTheLastMultipleOfFourHaveNoChannel)
{
    auto sound = oggtest::MemorySound(oggtest::Tone(1, 0.5).bytes);
    // With six sources only 0..3 make up a full group of four. Sources 4 and 5 get -1, and there
    // is no channel to look up for source 5.
    OggWorld world(6);
    EXPECT_EQ(world.Play(sound.get(), 3), 0);
    EXPECT_EQ(world.Play(sound.get(), 4), -1);
    EXPECT_EQ(world.Play(sound.get(), 5), -1);
    EXPECT_EQ(g_OggAudio.GetOggChannel(5, -1), nullptr);
}

TEST(OggStreamFiles, AFileThatIsGoneEndsTheVoiceWithAConsoleLine)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/gone.ogg";
    testsupport::WriteText(path, oggtest::Tone(2, 1.5).bytes);
    auto sound = oggtest::FileSound(path);
    OggWorld world;
    // The file is removed after the sound is made but before the stream opens it, so the open
    // happens on the pass.
    std::filesystem::remove(path);
    world.Play(sound.get(), 1);
    world.Pass();
    testing::internal::CaptureStdout();
    g_OggAudio.Tick(world.voices);
    // The line names thread index 1 (source 1's thread) and the full path, ending with one
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error (thread index 1): Could not open Ogg file " + path + "\n");
    EXPECT_FALSE(world.voices[1]->mActive);
}

TEST(OggStreamFiles, AFileCutShortWhilePlayingEndsTheVoiceWithAConsoleLine)
{
    testsupport::TempDir dir;
    const oggtest::OggFixture& tone = oggtest::Tone(2, 3.0);
    const std::string path = dir.Path() + "/cut.ogg";
    testsupport::WriteText(path, tone.bytes);
    auto sound = oggtest::FileSound(path);
    OggWorld world;
    world.Play(sound.get(), 1);
    world.Run(4);
    // Only a third of the file remains while two-thirds of the stream have yet to be read.
    std::filesystem::resize_file(path, tone.bytes.size() / 3);
    testing::internal::CaptureStdout();
    // Frames run and tick until the voice ends, with 200 frames as a bound so a voice that never
    // ends fails instead of hanging.
    for (int frame = 0; frame < 200 && world.voices[1]->mActive; ++frame) {
        world.Run(1);
        g_OggAudio.Tick(world.voices);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(world.voices[1]->mActive);
    EXPECT_NE(console.find("Error (thread index 1): "), std::string::npos) << console;
}

TEST(OggStreamSounds, ADestroyedStreamIsFreedOnlyOnceNoChannelPlaysIt)
{
    OggWorld world;
    const oggtest::OggFixture& tone = oggtest::Tone(2, 1.5);
    // The stream is held in mStreamSounds and played on sources 0 and 1, which belong to two
    // different threads.
    mStreamSounds.push_back(oggtest::FileSound(tone.path));
    cAudio_Sound* stream = mStreamSounds.back().get();
    world.Play(stream, 0);
    world.Play(stream, 1);
    world.Run(2);
    stream->m_bDestroyed = true;
    // Two channels still play the destroyed stream, so the tick leaves it in place.
    g_OggAudio.Tick(world.voices);
    ASSERT_NE(mStreamSounds[0], nullptr);
    g_OggAudio.Stop_Sound(0);
    world.Pass();
    g_OggAudio.Tick(world.voices);
    // Source 1 still plays it.
    ASSERT_NE(mStreamSounds[0], nullptr);
    g_OggAudio.Stop_Sound(1);
    world.Pass();
    g_OggAudio.Tick(world.voices);
    // The last channel playing it has stopped and passed, so this tick frees it and leaves the
    // slot null.
    EXPECT_EQ(mStreamSounds[0], nullptr);
}

}  // namespace
