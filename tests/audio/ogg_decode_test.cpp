// Whole-sound decoding, stream information, the in-memory data source and damaged Ogg data.
#include <gtest/gtest.h>
#include <cstdio>
#include "audio/ogg_audio.h"
#include "ogg_world.h"

using oggtest::OggWorld;

namespace {

const ALbuffer* Buffer(uint32_t id)
{
    return g_pCurrentContext.load()->FindBuffer(id);
}

TEST(OggDecode, WholeSoundMatchesTheOutsideDecoderSampleForSample)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const oggtest::OggFixture& tone = oggtest::Tone(channels, 1.5);
        audiotest::MixWorld world;
        auto sound = oggtest::MemorySound(tone.bytes);
        testing::internal::CaptureStdout();
        const uint32_t id = g_OggAudio.DecompressOgg(sound.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Decoding ogg memory.ogg ...\n");
        ASSERT_NE(id, 0u);
        alBufferMarkNeedsFreed(id);
        const ALbuffer* b = Buffer(id);
        EXPECT_EQ(b->format, channels == 1 ? uint32_t(AL_FORMAT_MONO16) : uint32_t(AL_FORMAT_STEREO16));
        EXPECT_EQ(b->frequency, 44100);
        ASSERT_EQ(int64_t(b->frameCount), tone.Frames());
        const auto* samples = reinterpret_cast<const int16_t*>(b->data);
        EXPECT_LE(oggtest::MaxDifference(samples, tone.decoded.size(), 0, tone.decoded.data(), tone.decoded.size(), 0,
                                         tone.decoded.size()),
                  oggtest::kDecodeTolerance);
        alDeleteBuffers(1, &id);
    }
}

}  // namespace
