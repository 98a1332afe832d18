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
    std::vector<int16_t> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

// Output as the fixture's own channel layout (mono fixtures play on both output channels).
std::vector<int16_t> AsFixture(const std::vector<int16_t>& stereo, int channels)
{
    return channels == 1 ? Left(stereo) : stereo;
}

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
    ASSERT_GT(tone.Frames(), 60000);
    OggWorld world;
    auto sound = c.fromFile ? oggtest::FileSound(tone.path) : oggtest::MemorySound(tone.bytes);
    ASSERT_EQ(world.Play(sound.get(), 5), 1);  // source 5: thread 1, channel 1
    const int periods = int(tone.Frames() / 1024) + 4;
    const std::vector<int16_t> out = AsFixture(world.Run(periods), c.channels);
    // The device's interpolation ends one frame before the end of a source's last buffer.
    const size_t played = tone.decoded.size() - size_t(c.channels);
    EXPECT_LE(oggtest::MaxDifference(out.data(), out.size(), 0, tone.decoded.data(), tone.decoded.size(), 0, played),
              oggtest::kDecodeTolerance);
    // Silence after the end, and the voice is over.
    for (size_t i = tone.decoded.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    world.Pass();
    EXPECT_EQ(world.Channel(5)->m_streamState, OGG_STATE_CLOSED);
    EXPECT_EQ(world.Channel(5)->m_active, 0);
    g_OggAudio.Tick(world.voices);
    EXPECT_FALSE(world.voices[5]->mActive);
}

INSTANTIATE_TEST_SUITE_P(Ogg, StreamWhole,
                         ::testing::Values(WholeCase{"mono_memory", 1, false}, WholeCase{"stereo_memory", 2, false},
                                           WholeCase{"mono_file", 1, true}, WholeCase{"stereo_file", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
