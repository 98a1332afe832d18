// Whole-sound decoding, stream information, the in-memory data source and damaged Ogg data.
#include <gtest/gtest.h>
#include <cstdio>
#include "audio/ogg_audio.h"
#include "ogg_world.h"

using oggtest::OggWorld;

namespace {

// Looks the buffer up in the current context and returns it as read-only.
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
        // Stdout is captured because decoding prints a progress line, and the test checks that
        // line exactly.
        testing::internal::CaptureStdout();
        const uint32_t id = g_OggAudio.DecompressOgg(sound.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Decoding ogg memory.ogg ...\n");
        ASSERT_NE(id, 0u);
        alBufferMarkNeedsFreed(id);
        const ALbuffer* b = Buffer(id);
        // Decoding always yields 16-bit samples, mono or stereo to match the stream, at the tone's
        // rate of 44100.
        EXPECT_EQ(b->format, channels == 1 ? uint32_t(AL_FORMAT_MONO16) : uint32_t(AL_FORMAT_STEREO16));
        EXPECT_EQ(b->frequency, 44100);
        ASSERT_EQ(int64_t(b->frameCount), tone.Frames());
        const auto* samples = reinterpret_cast<const int16_t*>(b->data);
        // Compares every decoded sample with the fixture's reference decoding, within
        // kDecodeTolerance.
        EXPECT_LE(oggtest::MaxDifference(samples, tone.decoded.size(), 0, tone.decoded.data(), tone.decoded.size(), 0,
                                         tone.decoded.size()),
                  oggtest::kDecodeTolerance);
        alDeleteBuffers(1, &id);
    }
}

}  // namespace

namespace {

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, no reflection, initial value 0.
uint32_t PageCrc(const uint8_t* data, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        // Each byte enters the top 8 bits, and the eight shifts that follow process it most
        // significant bit first.
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Rewrites the last page's granule position (its end in frames) and its checksum.
std::string WithLastGranule(std::string bytes, int64_t granule)
{
    // The last "OggS" found marks the start of the last page.
    const size_t at = bytes.rfind("OggS");
    // In the Ogg page header the granule position occupies bytes 6 to 13, the checksum bytes 22 to
    // 25 and the segment count byte 26. The lacing values follow from byte 27.
    std::memcpy(&bytes[at + 6], &granule, 8);
    const auto segments = uint8_t(bytes[at + 26]);
    // A page's size is its 27-byte header, plus one lacing byte per segment, plus the sum of the
    // lacing values.
    size_t size = 27 + segments;
    for (int i = 0; i < segments; ++i) size += uint8_t(bytes[at + 27 + i]);
    // The checksum field must be zero while the checksum is computed, as the Ogg format defines
    // it.
    std::memset(&bytes[at + 22], 0, 4);
    const uint32_t crc = PageCrc(reinterpret_cast<const uint8_t*>(bytes.data() + at), size);
    std::memcpy(&bytes[at + 22], &crc, 4);
    return bytes;
}

// Keeps the first keep bytes and overwrites the rest with pseudo-random bytes. The fixed seed
// makes the result the same on every run.
std::string Garbage(std::string bytes, size_t keep)
{
    uint32_t seed = 12345;
    for (size_t i = keep; i < bytes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Each byte is taken from bits 16 to 23 of the generator's state.
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

struct DamageCase {
    const char* name;
    std::string (*damage)(const std::string&);
    const char* decodeMessage;  // what whole decoding prints after its first line
    bool decodes;               // whole decoding still yields a buffer
    const char* streamMessage;  // in the streaming thread's log; "" for none
};

// The damaged streams are: the first two fifths of the tone; random bytes after the first 4500
// bytes; a last granule of 2^40 frames; random bytes from the start; and only the first 58 bytes.
// Every case fails whole decoding.
const DamageCase kDamage[] = {
    {"truncated", [](const std::string& b) { return b.substr(0, b.size() * 2 / 5); },
     "Error -132 opening ogg stream for memory.ogg\n", false, "ov_open_callbacks returned -132"},
    {"garbage_after_the_headers", [](const std::string& b) { return Garbage(b, 4500); },
     "Ogg stream memory.ogg holds no samples\n", false, "Ogg stream memory.ogg holds no samples\n"},
    {"absurd_length", [](const std::string& b) { return WithLastGranule(b, int64_t(1) << 40); },
     "ERROR: failed to allocate buffer of 2147483647 bytes for sound memory.ogg\n", false,
     "Ogg stream memory.ogg ended at frame"},
    {"not_ogg", [](const std::string& b) { return Garbage(b, 0); },
     "Error -132 opening ogg stream for memory.ogg\n", false,
     "ov_open_callbacks returned -132 -> Bitstream/page/packet is not Vorbis data.\n"},
    {"empty_pages", [](const std::string& b) { return b.substr(0, 58); },
     "Error -132 opening ogg stream for memory.ogg\n", false, "ov_open_callbacks returned -132"},
};

class OggDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(OggDamage, IsRefusedOrEndsTheVoiceWithAClearMessage)
{
    const DamageCase& c = GetParam();
    const oggtest::OggFixture& tone = oggtest::Tone(2, 1.5);
    const std::string bytes = c.damage(tone.bytes);
    {
        audiotest::MixWorld world;
        auto sound = oggtest::MemorySound(bytes);
        testing::internal::CaptureStdout();
        const uint32_t id = g_OggAudio.DecompressOgg(sound.get());
        const std::string console = testing::internal::GetCapturedStdout();
        // The first 28 characters are exactly the line "Decoding ogg memory.ogg ...\n".
        EXPECT_EQ(console.substr(0, 28), "Decoding ogg memory.ogg ...\n");
        EXPECT_NE(console.find(c.decodeMessage), std::string::npos) << console;
        EXPECT_EQ(id != 0, c.decodes) << console;
        // Applies only to a case marked as decoding. It compares up to the first 20000 stereo
        // frames, which is two samples per frame.
        if (id != 0) {
            alBufferMarkNeedsFreed(id);
            // What was decoded is the stream's start.
            const ALbuffer* b = Buffer(id);
            const auto* samples = reinterpret_cast<const int16_t*>(b->data);
            const size_t n = std::min<size_t>(b->frameCount, 20000) * 2;
            EXPECT_LE(oggtest::MaxDifference(samples, n, 0, tone.decoded.data(), tone.decoded.size(), 0, n),
                      oggtest::kDecodeTolerance);
            alDeleteBuffers(1, &id);
        }
    }
    auto sound = oggtest::MemorySound(bytes);
    OggWorld world;
    world.Play(sound.get(), 2);
    testing::internal::CaptureStdout();
    // Runs at most 200 steps, one world run and one Tick each, and stops as soon as voice 2 goes
    // inactive.
    for (int frame = 0; frame < 200 && world.voices[2]->mActive; ++frame) {
        world.Run(1);
        g_OggAudio.Tick(world.voices);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(world.voices[2]->mActive);
    EXPECT_NE(console.find(c.streamMessage), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(Ogg, OggDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Where each page starts, and the end of the last.
std::vector<size_t> PageStarts(const std::string& bytes)
{
    std::vector<size_t> starts{0};
    // The loop stops once a full 27-byte header no longer fits. For well-formed data the last
    // entry therefore equals bytes.size().
    while (starts.back() + 27 <= bytes.size()) {
        const size_t at = starts.back();
        const auto segments = uint8_t(bytes[at + 26]);
        size_t size = 27 + segments;
        for (int i = 0; i < segments; ++i) size += uint8_t(bytes[at + 27 + i]);
        starts.push_back(at + size);
    }
    return starts;
}

// A hole ends streaming where it ends whole decoding: every frame decoded before it plays (none
// of the buffer it fell in is lost) and nothing after it (the data past a hole can repeat).
TEST(OggDamage, AHoleEndsTheStreamWhereItEndsWholeDecodingWithEveryFrameBeforeIt)
{
    const oggtest::OggFixture& tone = oggtest::Tone(2, 6.0);
    // Without a page in the middle: the decoder meets a gap in the page sequence.
    const std::vector<size_t> pages = PageStarts(tone.bytes);
    ASSERT_GT(pages.size(), 6u);
    // At least seven entries are required, so removing the middle page leaves pages on both sides
    // of the hole.
    const size_t lost = pages.size() / 2;
    // The spliced bytes skip from the start of page lost directly to the start of the page after
    // it.
    const std::string bytes = tone.bytes.substr(0, pages[lost]) + tone.bytes.substr(pages[lost + 1]);
    std::vector<int16_t> whole;
    {
        audiotest::MixWorld world;
        auto sound = oggtest::MemorySound(bytes);
        testing::internal::CaptureStdout();
        const uint32_t id = g_OggAudio.DecompressOgg(sound.get());
        const std::string console = testing::internal::GetCapturedStdout();
        // Whole decoding logs the read error but still returns the frames it decoded before the
        // hole.
        EXPECT_NE(console.find("ov_read error: -3\n"), std::string::npos) << console;
        ASSERT_NE(id, 0u) << console;
        alBufferMarkNeedsFreed(id);
        const ALbuffer* b = Buffer(id);
        const auto* samples = reinterpret_cast<const int16_t*>(b->data);
        // The data is stereo, so it holds two samples per frame.
        whole.assign(samples, samples + size_t(b->frameCount) * 2);
        alDeleteBuffers(1, &id);
    }
    // The hole falls inside a streamed buffer, well into the stream.
    ASSERT_GT(whole.size() / 2, 20000u);
    ASSERT_LT(whole.size() / 2, size_t(tone.Frames()) - 10000);
    ASSERT_NE(whole.size() * 2 % 16384, 0u);
    EXPECT_LE(oggtest::MaxDifference(whole.data(), whole.size(), 0, tone.decoded.data(), tone.decoded.size(), 0,
                                     whole.size()),
              oggtest::kDecodeTolerance);

    auto sound = oggtest::MemorySound(bytes);
    OggWorld world;
    ASSERT_EQ(world.Play(sound.get(), 2), 0);
    testing::internal::CaptureStdout();
    // Runs the world for long enough to pass the point where the complete tone would have ended.
    const std::vector<int16_t> out = world.Run(int(tone.Frames() / 1024) + 4);
    g_OggAudio.Tick(world.voices);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("ov_read returned -3 -> There was an interruption in the data"), std::string::npos)
        << console;
    // The device's interpolation ends one frame before the end of a source's last buffer.
    const size_t played = whole.size() - 2;
    // The streamed output has to match the whole decoding exactly, with no tolerance, up to the
    // last interpolated frame.
    EXPECT_EQ(oggtest::MaxDifference(out.data(), out.size(), 0, whole.data(), whole.size(), 0, played), 0);
    // Every sample from the end of the whole decoding onwards must be silent.
    for (size_t i = whole.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
    EXPECT_FALSE(world.voices[2]->mActive);
}

}  // namespace

namespace {

TEST(OggStreamInfo, FillsLengthRateChannelsAndFramesFromMemoryOrTheFile)
{
    const oggtest::OggFixture& tone = oggtest::Tone(1, 1.5, 22050);
    audiotest::MixWorld world;
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        // The same tone is read both from memory and from its file, and both must give the same
        // information.
        auto sound = fromFile ? oggtest::FileSound(tone.path) : oggtest::MemorySound(tone.bytes);
        GetStreamInfo(sound.get());
        EXPECT_EQ(sound->m_nTotalFrames, tone.Frames());
        EXPECT_EQ(sound->m_nSampleRate, 22050);
        EXPECT_EQ(sound->m_nChannels, 1);
        EXPECT_FLOAT_EQ(sound->m_fLengthInSeconds, float(tone.Frames()) / 22050.0f);
    }
    auto missing = oggtest::FileSound("/nonexistent/nothing.ogg");
    // With the bundle path cleared, the sound can only be found through its own missing path, so
    // the lookup fails.
    VXStrFree(missing->m_pBundlePath);
    missing->m_pBundlePath = nullptr;
    testing::internal::CaptureStdout();
    GetStreamInfo(missing.get());
    // rfind from position 0 returns 0 only when the output starts with the message, so this checks
    // a prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("can't find file for /nonexistent/nothing.ogg at ", 0), 0u);
    EXPECT_EQ(missing->m_nSampleRate, 0);
}

TEST(OggMemorySource, SeeksWithinTheDataAndAParksAtTheEndOnABadSeek)
{
    const std::string data(100, 'x');
    auto sound = oggtest::MemorySound(data);
    SOggChannel channel;
    channel.m_pSound = sound.get();
    struct Step {
        int64_t offset;
        int whence;
        int result;
        uint32_t position;
    };
    // A successful seek returns 0. A target before the start or past the end of the 100 bytes
    // returns -1 and leaves the position at 100; for example, -60 from 50 lands at -10. An unknown
    // whence, here 7, returns -1 and leaves the position unchanged at 5.
    const Step steps[] = {
        {40, SEEK_SET, 0, 40}, {10, SEEK_CUR, 0, 50},  {-60, SEEK_CUR, -1, 100}, {0, SEEK_SET, 0, 0},
        {0, SEEK_END, 0, 100}, {-1, SEEK_END, 0, 99},  {1, SEEK_END, -1, 100},   {5, SEEK_SET, 0, 5},
        {5, 7, -1, 5},         {101, SEEK_SET, -1, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset << " " << s.whence);
        EXPECT_EQ(ogg_seek(&channel, s.offset, s.whence), s.result);
        EXPECT_EQ(ogg_tell(&channel), long(s.position));
    }
    char out[64];
    ogg_seek(&channel, 80, SEEK_SET);
    // A read from 80 gets the last 20 bytes, and the next read returns 0.
    EXPECT_EQ(ogg_read(out, 1, 64, &channel), 20u);
    EXPECT_EQ(ogg_read(out, 1, 64, &channel), 0u);
}

TEST(OggLoopSection, StaysWithinTheStreamAndKeepsStartBeforeEnd)
{
    vorbis_info info{};
    // At a rate of 1000, seconds convert to frames ×1000, so the 5000-frame stream is 5 s long.
    // For example, 1.0009 s is 1000.9 frames and is stored as 1000.
    info.rate = 1000;
    SOggChannel channel;
    channel.m_pInfo = &info;
    channel.m_totalLength = 5000;
    struct Case {
        double start, end;
        int64_t loopStart, loopEnd;
    };
    // Start first, then end, as a stream's start applies them.
    const Case cases[] = {
        {1.0, 2.0, 1000, 2000},  // inside
        {0.0, 0.0, 0, 5000},     // an end of 0 is the end of the stream
        {7.0, 0.0, 4999, 5000},  // a start past the end is pulled to one frame before it
        {3.0, 1.0, 3000, 3001},  // an end before the start is pushed to one frame after it
        {-2.0, 9.0, 0, 5000},    // both clamped to the stream
        {1.0009, 1.5, 1000, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
        // Both loop points are reset before each case, so the cases do not affect one another.
        channel.m_loopStart = channel.m_loopEnd = 0;
        channel.SetLoopStart(c.start);
        channel.SetLoopEnd(c.end);
        EXPECT_EQ(channel.m_loopStart, c.loopStart);
        EXPECT_EQ(channel.m_loopEnd, c.loopEnd);
    }
    // With an end set, a later start beyond it is pulled to one frame before it.
    channel.SetLoopStart(4.5);
    EXPECT_EQ(channel.m_loopStart, 1499);
    channel.m_pInfo = nullptr;
    // With no stream info there is no rate, so the start stays at 1499.
    channel.SetLoopStart(0.5);
    EXPECT_EQ(channel.m_loopStart, 1499);
}

}  // namespace
