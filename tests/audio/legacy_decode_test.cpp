// The legacy sound interface's decoders against the outside programs: an MP3 that lame made
// decodes to the samples `mpg123 -w` writes, a MIDI file renders to the samples `fluidsynth -F`
// writes with the same sound font; cut and damaged files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include "audio/al.h"
#include "audio/legacy_decode.h"
#include "legacy_fixtures.h"

namespace {

using legacytest::ReadBytes;

// Frames of both, and the largest difference of a sample between them (full scale 1).
struct Comparison {
    // Our frame count, then the reference's frame and channel counts as the WAV reader reports
    // them.
    size_t ourFrames = 0;
    size_t theirFrames = 0;
    int theirChannels = 0;
    double maxDifference = 0;
};

Comparison Compare(const LegacyPcm& ours, const std::string& referenceWav)
{
    // The reader returns the frame count, then the channel count, then the samples. Fewer than two
    // values leave every field zero, which fails the callers' frame and channel checks.
    const std::vector<double> theirs = legacytest::ReadWavWithPython(referenceWav);
    Comparison c;
    if (theirs.size() < 2) return c;
    c.theirFrames = size_t(theirs[0]);
    c.theirChannels = int(theirs[1]);
    const std::vector<double> mine = legacytest::AsDoubles(ours);
    c.ourFrames = ours.Frames();
    // Only the samples both sides have are compared. A difference in length shows in the frame
    // counts, not in maxDifference.
    const size_t n = std::min(mine.size(), theirs.size() - 2);
    for (size_t i = 0; i < n; ++i) c.maxDifference = std::max(c.maxDifference, std::fabs(mine[i] - theirs[i + 2]));
    return c;
}

TEST(LegacyDecode, Mp3DecodesToTheSamplesMpg123Writes)
{
    ASSERT_TRUE(legacytest::HaveProgram("lame") && legacytest::HaveProgram("mpg123")) << "lame and mpg123 are installed by the test command";
    struct Case {
        uint16_t channels;
        uint32_t rate;
    };
    for (const Case& k : {Case{2, 48000}, Case{1, 44100}, Case{2, 22050}}) {
        SCOPED_TRACE(std::to_string(k.channels) + " channels at " + std::to_string(k.rate));
        testsupport::TempDir dir;
        const std::vector<uint8_t> mp3 = legacytest::EncodeMp3(dir.Path(), k.channels, k.rate, 1.5);
        ASSERT_FALSE(mp3.empty());
        LegacyPcm pcm;
        std::string why;
        ASSERT_TRUE(Legacy_DecodeMp3(mp3.data(), mp3.size(), pcm, why)) << why;
        EXPECT_EQ(pcm.rate, int(k.rate));
        EXPECT_EQ(pcm.channels, k.channels);
        EXPECT_EQ(pcm.format, k.channels == 1 ? uint32_t(AL_FORMAT_MONO16) : uint32_t(AL_FORMAT_STEREO16));
        // Gapless: exactly the encoded frames.
        EXPECT_EQ(pcm.Frames(), size_t(k.rate * 1.5));
        // mpg123 -w writes its decode to a WAV file; -q keeps it quiet.
        testsupport::RunCommand("mpg123 -q -w '" + dir.Path() + "/ref.wav' '" + dir.Path() + "/sine.mp3' 2>&1");
        const Comparison c = Compare(pcm, dir.Path() + "/ref.wav");
        EXPECT_EQ(c.theirChannels, k.channels);
        EXPECT_EQ(c.ourFrames, c.theirFrames);
        // The same decoder: at most one step of the 16-bit scale apart.
        EXPECT_LE(c.maxDifference, 1.0 / 32768.0 + 1e-12);
    }
}

TEST(LegacyDecode, MidiRendersToTheSamplesFluidsynthWrites)
{
    ASSERT_TRUE(legacytest::HaveProgram("fluidsynth")) << "fluidsynth is installed by the test command";
    testsupport::TempDir dir;
    const std::vector<uint8_t> midi = legacytest::ThreeNoteMidi();
    legacytest::WriteBytes(dir.Path() + "/tune.mid", midi);
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        LegacyPcm pcm;
        std::string why;
        ASSERT_TRUE(Legacy_RenderMidi(midi.data(), midi.size(), rate, pcm, why)) << why;
        EXPECT_EQ(pcm.format, uint32_t(AL_FORMAT_STEREO_FLOAT32));
        EXPECT_EQ(pcm.rate, rate);
        // Two seconds of notes and the piano's release, in whole blocks of 64 frames.
        EXPECT_GE(double(pcm.Frames()) / rate, 2.0);
        EXPECT_LT(double(pcm.Frames()) / rate, 10.0);
        EXPECT_EQ(pcm.Frames() % 64, 0u);
        const std::string ref = dir.Path() + "/ref" + std::to_string(rate) + ".wav";
        // -n and -i keep fluidsynth from opening MIDI input or its shell. -F renders into the
        // file, with -T wav, -O float and -r the file type, sample format and rate.
        testsupport::RunCommand("fluidsynth -q -n -i -F '" + ref + "' -T wav -O float -r " + std::to_string(rate) + " '" +
                                g_LegacySoundFont + "' '" + dir.Path() + "/tune.mid' 2>&1");
        const Comparison c = Compare(pcm, ref);
        EXPECT_EQ(c.theirChannels, 2);
        EXPECT_EQ(c.ourFrames, c.theirFrames);
        // The same synthesiser, font and settings: equal to float rounding.
        EXPECT_LE(c.maxDifference, 1e-6);
        double peak = 0;
        for (double v : legacytest::AsDoubles(pcm)) peak = std::max(peak, std::fabs(v));
        // Checks that the rendered samples are more than near-silence, so the two renders agreeing
        // is not just silence against silence.
        EXPECT_GT(peak, 0.02) << "the notes are heard";
    }
}

TEST(LegacyDecode, CutAndDamagedMp3IsRefused)
{
    ASSERT_TRUE(legacytest::HaveProgram("lame")) << "lame is installed by the test command";
    testsupport::TempDir dir;
    const std::vector<uint8_t> mp3 = legacytest::EncodeMp3(dir.Path(), 2, 48000, 1.0);
    ASSERT_GT(mp3.size(), 4000u);
    // 128 kbit/s at 48000 Hz: frames of 384 bytes, the first being the Info tag.
    std::vector<uint8_t> noTag(mp3.begin() + 384, mp3.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // With the tag, even a cut at a frame boundary is caught by the byte count it holds. Without
    // it, only a cut inside a frame shows.
    const Case cases[] = {
        {"cut inside a frame", {mp3.begin(), mp3.begin() + 384 * 30 + 100}, "ends before the bytes its Info tag counts"},
        {"cut at a frame boundary", {mp3.begin(), mp3.begin() + 384 * 30}, "ends before the bytes its Info tag counts"},
        {"no Info tag, cut inside a frame", {noTag.begin(), noTag.begin() + 384 * 20 + 100}, "ends inside a frame"},
        {"no frame at all", std::vector<uint8_t>(4000, 0x55), "has no MPEG audio frame"},
        {"a frame header and nothing else", {0xFF, 0xFB, 0x90, 0x64}, "has no MPEG audio frame"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LegacyPcm pcm;
        std::string why;
        EXPECT_FALSE(Legacy_DecodeMp3(k.bytes.data(), k.bytes.size(), pcm, why));
        EXPECT_EQ(why, k.why);
    }
    // Without its Info tag and cut at a frame boundary, nothing shows the cut: it plays.
    LegacyPcm pcm;
    std::string why;
    // 384 × 20 bytes is exactly twenty whole frames.
    EXPECT_TRUE(Legacy_DecodeMp3(noTag.data(), 384 * 20, pcm, why)) << why;
    // An ID3v1 tag after the last frame is no cut.
    std::vector<uint8_t> tagged = mp3;
    // An ID3v1 tag is 128 bytes beginning with "TAG".
    std::vector<uint8_t> id3(128, ' ');
    id3[0] = 'T', id3[1] = 'A', id3[2] = 'G';
    tagged.insert(tagged.end(), id3.begin(), id3.end());
    EXPECT_TRUE(Legacy_DecodeMp3(tagged.data(), tagged.size(), pcm, why)) << why;
}

TEST(LegacyDecode, DamagedMidiIsRefusedBeforeRendering)
{
    const std::vector<uint8_t> good = legacytest::ThreeNoteMidi();
    std::string why;
    ASSERT_TRUE(Legacy_CheckMidi(good.data(), good.size(), why)) << why;
    // A copy of the good file with the listed bytes overwritten at their offsets.
    auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        std::vector<uint8_t> b = good;
        for (auto [at, value] : changes) b[at] = value;
        return b;
    };
    // The track's events start at 22; its length is at 18..21.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // Offsets follow the MIDI header: length in bytes 4 to 7, format in 8 and 9, track count in 10
    // and 11, and time division in 12 and 13.
    const Case cases[] = {
        {"cut in the middle of the track", {good.begin(), good.end() - 10}, "has a chunk that runs past the end"},
        {"cut inside the header", {good.begin(), good.begin() + 12}, "is not a MIDI file"},
        {"header longer than the file", with({{7, 0xF0}}), "has a header that runs past the end"},
        {"two tracks counted, one there", with({{11, 2}}), "has fewer tracks than its header counts"},
        {"no track counted", with({{11, 0}}), "has no track"},
        {"time division zero", with({{12, 0}, {13, 0}}), "has a time division of zero"},
        {"format 7", with({{9, 7}}), "has an unknown format"},
        {"a data byte first", with({{23, 0x40}}), "has a data byte without a status"},
        {"a meta event longer than the track", with({{25, 0x7F}}), "has a meta event past its track's end"},
        {"a system status byte", with({{30, 0xF3}}), "has a status byte that does not belong in a file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(Legacy_CheckMidi(k.bytes.data(), k.bytes.size(), why));
        EXPECT_EQ(why, k.why);
        LegacyPcm pcm;
        // Rendering refuses the same bytes and leaves the output empty.
        EXPECT_FALSE(Legacy_RenderMidi(k.bytes.data(), k.bytes.size(), 48000, pcm, why));
        EXPECT_EQ(pcm.Frames(), 0u);
    }
    // A track whose length leaves its last event cut.
    std::vector<uint8_t> shortTrack = good;
    // The track length is lowered by 2 and the file cut by 2, so the chunk fits the file but its
    // last event runs past the track's end.
    shortTrack[21] -= 2;
    shortTrack.resize(shortTrack.size() - 2);
    EXPECT_FALSE(Legacy_CheckMidi(shortTrack.data(), shortTrack.size(), why));
    EXPECT_EQ(why, "has a meta event past its track's end");
}

TEST(LegacyDecode, KindsAreToldByTheirFirstBytes)
{
    const std::vector<uint8_t> wav = legacytest::SineWav(1, 8000, 0.01);
    const std::vector<uint8_t> midi = legacytest::ThreeNoteMidi();
    const uint8_t id3[] = {'I', 'D', '3', 4, 0};
    const uint8_t frame[] = {0xFF, 0xFB, 0x90, 0x64};
    const uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(Legacy_KindOf(wav.data(), wav.size()), LegacyKind::Wav);
    EXPECT_EQ(Legacy_KindOf(midi.data(), midi.size()), LegacyKind::Midi);
    EXPECT_EQ(Legacy_KindOf(id3, sizeof id3), LegacyKind::Mp3);
    EXPECT_EQ(Legacy_KindOf(frame, sizeof frame), LegacyKind::Mp3);
    EXPECT_EQ(Legacy_KindOf(text, sizeof text), LegacyKind::Unknown);
    // Two bytes of a frame header are too few to count as MP3.
    EXPECT_EQ(Legacy_KindOf(frame, 2), LegacyKind::Unknown);
}

}  // namespace
