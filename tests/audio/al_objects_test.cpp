// Sources, buffers, their properties and errors, WAV images (made by Python's wave module), and the
// per-source rules of mixing that the oracle scenes do not isolate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include "audio_world.h"
#include "support/temp_dirs.h"

namespace {

using audiotest::MixWorld;
using audiotest::RegisteredSources;

std::vector<int16_t> Ramp16(int frames, int channels)
{
    std::vector<int16_t> data(size_t(frames) * channels);
    // i is unsigned, so for small products the subtraction wraps and the int16 cast brings it back
    // into range: i = 0 gives -10000, i = 1 gives -9963.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    return data;
}

// ---- Source state ----

TEST(AlSources, PlayContinuesFromTheOffsetPlayvRestartsUnlessPaused)
{
    MixWorld world;
    auto data = Ramp16(48000, 1);
    const uint32_t id = world.Play(AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    // A single mix of 1000 frames; source and device both run at 48000, so the offset moves
    // forward by exactly 1000.
    world.MixFloat(1, 1000);
    int state = 0;
    float offset = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(state, int(AL_PLAYING));
    EXPECT_EQ(offset, 1000.0f);

    alSourcePause(id);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 1000.0f) << "a paused source still reports its offset";
    alSourcePlayv(1, &id);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 1000.0f) << "playv continues a paused source";

    alSourceStop(id);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0.0f) << "a stopped source reports no offset";
    alSourcePlay(id);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 1000.0f) << "play keeps the offset that stop left";
    alSourceStop(id);
    alSourcePlayv(1, &id);
    alGetSourcef(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0.0f) << "playv restarts a stopped source";
}

TEST(AlSources, ARegeneratedSourceKeepsItsIdAndHasEveryDefaultAgain)
{
    MixWorld world;
    uint32_t ids[2];
    alGenSources(2, ids);
    alSourcef(ids[0], AL_GAIN, 0.25f);
    alSourcef(ids[0], AL_PITCH, 2.0f);
    alSourcei(ids[0], AL_LOOPING, 1);
    alSource3f(ids[0], AL_POSITION, 1, 2, 3);
    // After deletion the id is unknown, and reading from it sets AL_INVALID_NAME.
    alDeleteSources(1, &ids[0]);
    float gain = -1;
    alGetSourcef(ids[0], AL_GAIN, &gain);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_NAME)) << "a deleted source is unknown";

    uint32_t again = 0;
    alGenSources(1, &again);
    // A freed id is handed out again before any new one is made; the next new one, fresh, gets 3,
    // one past the two ids made first.
    EXPECT_EQ(again, ids[0]);
    float pitch = 0;
    int looping = -1;
    alGetSourcef(again, AL_PITCH, &pitch);
    alGetSourcei(again, AL_LOOPING, &looping);
    EXPECT_EQ(pitch, 1.0f);
    EXPECT_EQ(looping, 0);
    EXPECT_FLOAT_EQ(world.context->FindSource(again)->position[0], 0.0f);
    // It joins the end of the list: mixing order is creation order.
    EXPECT_EQ(world.context->lastSource->id, again);
    uint32_t fresh = 0;
    alGenSources(1, &fresh);
    EXPECT_EQ(fresh, 3u);
}

struct PropertyCase {
    uint32_t code;
    float value;
    uint32_t error;
    // NaN marks a case whose value is not read back.
    float readBack;  // after the set, NaN: not read back
};

TEST(AlSources, FloatPropertiesAcceptTheirRangesOnly)
{
    MixWorld world;
    // A rejected set leaves the default (inner angle 360, pitch 1, min gain 0, reference distance
    // 1), while pitch 0.0001 is accepted with no error but reads back 0.001, and an unknown code
    // gives AL_INVALID_ENUM.
    const PropertyCase cases[] = {
        {AL_CONE_INNER_ANGLE, 90, 0, 90},       {AL_CONE_INNER_ANGLE, 361, AL_INVALID_VALUE, 360},
        {AL_CONE_OUTER_ANGLE, -1, AL_INVALID_VALUE, 360},
        {AL_PITCH, 0.0001f, 0, 0.001f},         {AL_PITCH, -1, AL_INVALID_VALUE, 1},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0}, {AL_MAX_GAIN, 0.5f, 0, 0.5f},
        {AL_CONE_OUTER_GAIN, 0.3f, 0, 0.3f},    {AL_REFERENCE_DISTANCE, -2, AL_INVALID_VALUE, 1},
        {AL_ROLLOFF_FACTOR, NAN, AL_INVALID_VALUE, 1}, {AL_DOPPLER_FACTOR_SOURCE, 2, AL_INVALID_VALUE, 1},
        {AL_MAX_DISTANCE, 100, 0, 100},         {0x9999, 1, AL_INVALID_ENUM, NAN},
    };
    for (const PropertyCase& c : cases) {
        uint32_t id = 0;
        // A new source for each case, so a rejected value reads back as that source's default.
        alGenSources(1, &id);
        alSourcef(id, c.code, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.code << " = " << c.value;
        if (!std::isnan(c.readBack)) {
            float v = -7;
            alGetSourcef(id, c.code, &v);
            EXPECT_FLOAT_EQ(v, c.readBack) << std::hex << c.code;
        }
    }
    uint32_t id = 0;
    alGenSources(1, &id);
    // A null destination is reported as AL_INVALID_VALUE.
    alGetSourcef(id, AL_GAIN, nullptr);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_VALUE));
    // 2 is refused as a looping value.
    alSourcei(id, AL_LOOPING, 2);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_VALUE));
    int inner = 0;
    alSourcef(id, AL_CONE_INNER_ANGLE, 45.9f);
    alGetSourcei(id, AL_CONE_INNER_ANGLE, &inner);
    EXPECT_EQ(inner, 45) << "the integer getter truncates";
}

TEST(AlSources, GainReadsTheAppliedGainUntilTheNextMix)
{
    MixWorld world;
    auto data = Ramp16(4800, 1);
    const uint32_t id = world.Play(AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    world.MixFloat(1, 256);
    // A gain set after a mix is not read back until the next mix applies it; until then the getter
    // returns the gain last applied, 1.0.
    alSourcef(id, AL_GAIN, 0.5f);
    float gain = 0;
    alGetSourcef(id, AL_GAIN, &gain);
    EXPECT_EQ(gain, 1.0f);
    world.MixFloat(1, 256);
    alGetSourcef(id, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
}

TEST(AlSources, BufferAttachesOnlyWhenStoppedOrInitial)
{
    MixWorld world;
    auto data = Ramp16(4800, 1);
    const uint32_t id = world.Play(AL_FORMAT_MONO16, data.data(), int(data.size() * 2), 48000);
    // Buffer 0 cannot be set on a playing source; once the source is stopped the same call
    // succeeds and leaves no buffer attached.
    alSourcei(id, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_VALUE));
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), 0u);
    int attached = 1;
    alGetSourcei(id, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
}

// ---- Buffers ----

TEST(AlBuffers, BufferDataRejectsBadSizesAndFormatsAndKeepsTheBuffer)
{
    MixWorld world;
    uint32_t id = 0;
    alGenBuffers(1, &id);
    int16_t samples[4] = {1, 2, 3, 4};
    // 8 bytes of stereo 16-bit data is two frames at 22050.
    alBufferData(id, AL_FORMAT_STEREO16, samples, 8, 22050);
    ASSERT_EQ(alGetError(), 0u);
    struct {
        uint32_t format;
        int size;
        uint32_t error;
    } cases[] = {
        {AL_FORMAT_STEREO16, 3, AL_INVALID_VALUE},
        {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE},
        {AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {0x1234, 8, AL_INVALID_ENUM},
    };
    for (const auto& c : cases) {
        alBufferData(id, c.format, samples, c.size, 44100);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << c.size;
    }
    // None of the rejected calls changed the data stored first.
    int v = 0;
    alGetBufferi(id, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 22050);
    alGetBufferi(id, AL_SIZE, &v);
    EXPECT_EQ(v, 8);
    alGetBufferi(id, AL_CHANNELS, &v);
    EXPECT_EQ(v, 2);
    alGetBufferi(id, AL_BITS, &v);
    EXPECT_EQ(v, 16);
    // An unknown buffer is reported as AL_INVALID_VALUE, not as AL_INVALID_NAME.
    alBufferData(id + 10, AL_FORMAT_MONO16, samples, 2, 8000);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_VALUE)) << "an unknown buffer";
}

TEST(AlBuffers, LoopPointsFollowTheirBounds)
{
    MixWorld world;
    uint32_t id = 0;
    alGenBuffers(1, &id);
    std::vector<int16_t> data(1000);
    // 1000 frames at 1000 Hz, so loop points given in seconds map to frames by ×1000: 0.5 becomes
    // 500.
    alBufferData(id, AL_FORMAT_MONO16, data.data(), 2000, 1000);
    ALbuffer* b = world.context->FindBuffer(id);
    b->SetLoopEnd(0.5);
    EXPECT_EQ(b->loopEnd, 500u);
    b->SetLoopStart(0.8);
    EXPECT_EQ(b->loopStart, 499u) << "a start beyond the end lands one frame before it";
    b->SetLoopEnd(0.1);
    EXPECT_EQ(b->loopEnd, 500u) << "an end before the start stays one frame after it";
    b->SetLoopStart(-1);
    EXPECT_EQ(b->loopStart, 499u) << "a negative start counts as beyond every bound";
    b->SetLoopStart(0.25);
    b->SetLoopEnd(0);
    EXPECT_EQ(b->loopEnd, 1000u) << "an end of 0 covers the whole buffer";
    // The start is 250 and the end covers all 1000 frames, so the section is 1000 - 250 = 750; 250
    // is inside it and the end, 1000, is not.
    EXPECT_EQ(b->LoopSectionLength(), 750u);
    EXPECT_TRUE(b->IsInLoopSection(250));
    EXPECT_FALSE(b->IsInLoopSection(1000));
}

TEST(AlBuffers, UnqueueingMoreThanProcessedRemovesNone)
{
    MixWorld world;
    uint32_t buffers[2];
    alGenBuffers(2, buffers);
    std::vector<int16_t> data(100);
    for (uint32_t b : buffers) alBufferData(b, AL_FORMAT_MONO16, data.data(), 200, 48000);
    uint32_t source = 0;
    alGenSources(1, &source);
    const uint32_t withUnknown[3] = {buffers[0], 999, buffers[1]};
    // The unknown 999 is not queued; the two known buffers are.
    alSourceQueueBuffers(source, 3, withUnknown);
    int queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
    uint32_t out[2] = {0, 0};
    // No buffer has been processed yet, so asking for one is refused and nothing is removed.
    alSourceUnqueueBuffers(source, 1, out);
    EXPECT_EQ(alGetError(), uint32_t(AL_INVALID_VALUE));
    alSourcePlay(source);
    // Each buffer holds 100 frames, so a 120-frame mix finishes the first one and it can be
    // unqueued.
    world.MixFloat(1, 120);
    alSourceUnqueueBuffers(source, 1, out);
    EXPECT_EQ(alGetError(), 0u);
    EXPECT_EQ(out[0], buffers[0]);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 1);
}

// ---- WAV images ----

// Python's wave module writes the file; the oracle adds the chunks the case needs and prints the
// data chunk's offset.
const char* kWavMaker = R"PY(
import io, struct, sys, wave
kind = sys.stdin.read().strip()
def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body
def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
samples = struct.pack("<6h", 1, -2, 300, -400, 5000, -6000)
def written(frames, rate):
    f = io.BytesIO()
    w = wave.open(f, "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(frames); w.close()
    return f.getvalue()
def with_partial_frame(image):
    # Three bytes of a frame after the last whole one: the data chunk and the RIFF grow (with the
    # pad byte of an odd chunk).
    data = image.find(b"data")
    size = struct.unpack_from("<I", image, data + 4)[0] + 3
    image = image[:data + 4] + struct.pack("<I", size) + image[data + 8:] + b"\x11\x22\x33\0"
    return image[:4] + struct.pack("<I", len(image) - 8) + image[8:]
if kind == "plain":
    image = written(samples, 22050)
elif kind == "partial_frame":
    image = with_partial_frame(written(samples, 22050))
elif kind.startswith("tone"):
    # A hundred frames of a steady level at the mixer's rate, with a partial frame after them or not.
    samples = struct.pack("<200h", *([8192] * 200))
    image = written(samples, 48000)
    if kind == "tone_partial_frame":
        image = with_partial_frame(image)
elif kind == "extended":
    fmt = struct.pack("<HHIIHH", 1, 1, 11025, 22050, 2, 16) + b"\0\0"
    image = riff([chunk(b"fmt ", fmt), chunk(b"LIST", b"abc"), chunk(b"data", samples)])
else:
    tag, bits = {"float": (3, 32), "24bit": (1, 24)}.get(kind, (1, 16))
    fmt = struct.pack("<HHIIHH", tag, 1, 8000, 8000 * bits // 8, bits // 8, bits)
    if kind == "data_first":
        image = riff([chunk(b"data", samples), chunk(b"fmt ", fmt)])
    elif kind == "truncated":
        image = riff([chunk(b"fmt ", fmt), chunk(b"data", samples)])[:-4]
    else:
        image = riff([chunk(b"fmt ", fmt), chunk(b"data", samples)])
sys.stdout.write(image.hex() + " " + str(image.find(samples)))
)PY";

TEST(AlWav, ImagesLoadWhenIntegerPcmAndAreRefusedOtherwise)
{
    MixWorld world;
    struct {
        const char* kind;
        bool loads;
        int frequency;
        int channels;
    } cases[] = {
        {"plain", true, 22050, 2}, {"extended", true, 11025, 1}, {"float", false, 0, 0},
        {"24bit", false, 0, 0},    {"data_first", false, 0, 0},  {"truncated", false, 0, 0},
        {"partial_frame", true, 22050, 2},
    };
    for (const auto& c : cases) {
        // The script reads the kind on stdin and prints the image as hex, a space, then the byte
        // offset of the sample bytes.
        const std::string out = audiotest::Python(kWavMaker, c.kind);
        const size_t space = out.find(' ');
        ASSERT_NE(space, std::string::npos) << c.kind << ": " << out;
        std::vector<uint8_t> image;
        // Two hex digits per byte, stopping at the space.
        for (size_t i = 0; i + 1 < space; i += 2) image.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
        const int dataOffset = std::stoi(out.substr(space + 1));
        const uint32_t id = alutCreateBufferFromFileImage(image.data(), int(image.size()));
        EXPECT_EQ(id != 0, c.loads) << c.kind;
        if (id == 0) continue;
        ALbuffer* b = world.context->FindBuffer(id);
        // The buffer points into the caller's image, so the image must outlive the buffer; it is
        // deleted below while the image is still alive.
        EXPECT_EQ(b->data, image.data() + dataOffset) << c.kind << ": the samples are not copied";
        EXPECT_EQ(b->frequency, c.frequency);
        EXPECT_EQ(int(channelsFromFormat(b->format)), c.channels);
        // Six 16-bit samples are 12 bytes: three stereo frames or six mono ones; the partial
        // image's three extra bytes are dropped.
        EXPECT_EQ(b->size, 12) << c.kind << ": whole frames only";
        alDeleteBuffers(1, &id);
    }
    // A four-byte image is too short to load.
    EXPECT_EQ(alutCreateBufferFromFileImage("RIFF", 4), 0u);
}

// The image made by the outside writer, as bytes.
std::vector<uint8_t> WavImage(const char* kind)
{
    const std::string out = audiotest::Python(kWavMaker, kind);
    std::vector<uint8_t> image;
    // The byte offset after the space is ignored here.
    for (size_t i = 0; i + 1 < out.size() && out[i] != ' '; i += 2)
        image.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
    return image;
}

// A WAV that ends in part of a frame plays its hundred whole frames, exactly as the same WAV
// without the partial frame does.
TEST(AlWav, AnImageEndingInAPartialFramePlaysItsWholeFrames)
{
    auto mixed = [](const std::vector<uint8_t>& image) {
        MixWorld world;
        const uint32_t buffer = alutCreateBufferFromFileImage(image.data(), int(image.size()));
        ALbuffer* b = world.context->FindBuffer(buffer);
        EXPECT_NE(b, nullptr);
        // 200 stereo samples make 100 frames; the trailing partial frame adds none.
        if (b != nullptr) EXPECT_EQ(b->frameCount, 100u);
        uint32_t source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<int>(buffer));
        alSourcePlay(source);
        world.sources.Register(source);
        // Four mixes of 64 frames cover 256 frames, more than the 100 available, so the source
        // runs out and stops.
        std::vector<float> out = world.MixFloat(4, 64);
        int state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        return out;
    };
    const std::vector<uint8_t> whole = WavImage("tone"), partial = WavImage("tone_partial_frame");
    // Three partial-frame bytes plus the pad byte of the now odd-sized data chunk.
    ASSERT_EQ(partial.size(), whole.size() + 4);
    const std::vector<float> reference = mixed(whole);
    // Makes sure the reference is not all silence, so the equality below proves something.
    EXPECT_NE(std::count(reference.begin(), reference.end(), 0.0f), std::ptrdiff_t(reference.size())) << "it sounds";
    EXPECT_EQ(mixed(partial), reference);
}

// ---- Mixing rules of one source ----

TEST(AlMixing, PanningPlacesSourcesOnTheStereoPair)
{
    MixWorld world;
    std::vector<float> ones(4800, 1.0f);
    struct {
        float x, z;
        float left, right;
    } cases[] = {
        {0, 0, float(M_SQRT1_2), float(M_SQRT1_2)},
        {10, 0, 0, 1},
        {-10, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const uint32_t id = world.Play(AL_FORMAT_MONO_FLOAT32, ones.data(), int(ones.size() * 4), 48000);
        alSourcei(id, AL_SOURCE_RELATIVE, 1);
        alSource3f(id, AL_POSITION, c.x, 0, c.z);
        alSourcef(id, AL_GAIN, 0.8f);
        ALsource* s = world.context->FindSource(id);
        const SMixingParams p = s->calcSourceParams(world.context, &world.device, s->gain, s->previous, true);
        // Centred gives sqrt(1/2) on each side times the gain of 0.8; at x = ±10 the sound goes
        // entirely to one side (positive x to the right) and picks up a further factor of 0.1.
        EXPECT_NEAR(p.gains[0], c.left * 0.8f * (c.x == 0 ? 1.0f : 0.1f), 1e-6) << c.x;
        EXPECT_NEAR(p.gains[1], c.right * 0.8f * (c.x == 0 ? 1.0f : 0.1f), 1e-6) << c.x;
        alSourceStop(id);
    }
}

TEST(AlMixing, StepIsFixedPointRatioOfRates)
{
    MixWorld world;
    ALsource s;
    s.pitchFactor = 1.0f;
    ALbuffer b;
    b.frequency = 44100;
    // 44100 / 48000 × 16384 = 15052.8, truncated to 15052; equal rates give 16384, which is 1.0
    // with 14 fractional bits.
    EXPECT_EQ(ResampleStep(&s, &b, 48000), 15052u);
    b.frequency = 48000;
    EXPECT_EQ(ResampleStep(&s, &b, 48000), 16384u);
}

TEST(AlMixing, LoopingAdvanceWrapsByTheRemainder)
{
    MixWorld world;
    std::vector<int16_t> data(1000);
    const uint32_t id = world.Play(AL_FORMAT_MONO16, data.data(), 2000, 48000);
    alSourcei(id, AL_LOOPING, 1);
    ALsource* s = world.context->FindSource(id);
    s->currentBuffer->loopStart = 100;
    s->currentBuffer->loopEnd = 300;
    // 950 frames from 0 pass the loop end by 650: three whole loops of 200 and 50 more.
    world.MixFloat(1, 950);
    // 150 is the loop start 100 plus the 50 frames left over after the whole loops.
    EXPECT_EQ(s->sampleOffset, 150u);
    EXPECT_EQ(s->state, uint32_t(AL_PLAYING));
}

TEST(AlMixing, ASourceThatRunsDryStopsReportsOnceAndRendersWhatItHad)
{
    MixWorld world;
    std::vector<float> ones(100, 1.0f);
    // 100 float frames are 400 bytes; a relative source at the default position is centred, so
    // each output channel gets sqrt(1/2).
    const uint32_t id = world.Play(AL_FORMAT_MONO_FLOAT32, ones.data(), 400, 48000);
    alSourcei(id, AL_SOURCE_RELATIVE, 1);
    const std::vector<float> out = world.MixFloat(2, 256);
    // Output is interleaved stereo, so frame i's left sample is at index 2 × i.
    EXPECT_NEAR(out[2 * 98], float(M_SQRT1_2), 1e-6);
    // The last frame is heard even though its successor lies past the data.
    EXPECT_NEAR(out[2 * 99], float(M_SQRT1_2), 1e-6);
    EXPECT_EQ(out[2 * 100], 0.0f);
    // The finish is reported once over both mixes.
    EXPECT_EQ(RegisteredSources::Finished(), std::vector<uint32_t>{id});
    int state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, int(AL_STOPPED));
}

// The delay counts device frames whatever the buffer's rate.
TEST(AlMixing, APlayAfterTheLastMixStartsThatManyFramesIntoThePeriod)
{
    for (int rate : {48000, 22050}) {
        MixWorld world;
        std::vector<float> ones(4800, 1.0f);
        g_mixerTimestamp = 1000000;
        // 10 ms at the device's 48000 is 480 frames, so the source starts at output frame 480.
        g_audioTimestamp = 1010000;  // 10 ms later
        const uint32_t id = world.Play(AL_FORMAT_MONO_FLOAT32, ones.data(), int(ones.size() * 4), rate);
        alSourcei(id, AL_SOURCE_RELATIVE, 1);
        std::vector<float> block(2 * 1024);
        aluMixData(&world.device, block.data(), 1024, true);
        EXPECT_EQ(block[2 * 479], 0.0f) << rate;
        EXPECT_NEAR(block[2 * 480], float(M_SQRT1_2), 1e-6) << rate;
        aluAdvanceSource(&world.device, 1024);
        const uint32_t step = uint32_t(float(rate) / 48000.0f * 16384.0f);
        // At 22050 the step is 7526, and (1024 - 480) × 7526 >> 14 gives 249; at 48000 it gives
        // 544.
        EXPECT_EQ(world.context->FindSource(id)->sampleOffset, (1024u - 480u) * step >> 14) << rate;
    }
}

TEST(AlMixing, StereoOnFivePointOneFeedsTheCentreAndNotTheLowFrequency)
{
    MixWorld world(AL_FORMAT_51CHN32, 48000);
    EXPECT_EQ(world.device.outputChannels, 6);
    const uint32_t expectedMap[6] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTER,
                                     SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT};
    EXPECT_EQ(std::memcmp(world.device.speakerMap, expectedMap, sizeof(expectedMap)), 0);
    // Left (channel 0) and right (channel 1) of a stereo source, per output channel.
    const float left[6] = {1, 0, 0.707f, 0, 1, 0};
    const float right[6] = {0, 1, 0.707f, 0, 0, 1};
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(get_mix_gain(&world.device, 2, 6, 0, j), left[j]) << j;
        EXPECT_EQ(get_mix_gain(&world.device, 2, 6, 1, j), right[j]) << j;
    }
    std::vector<float> frames(2 * 4800);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 2) ? 0.5f : 0.25f;
    const uint32_t id = world.Play(AL_FORMAT_STEREO_FLOAT32, frames.data(), int(frames.size() * 4), 48000);
    alSourcei(id, AL_DIRECT, 1);
    const std::vector<float> out = world.MixFloat(1, 64);
    // Left samples are 0.25 and right ones 0.5, so the centre gets 0.707 × 0.25 + 0.707 × 0.5 =
    // 0.53025.
    EXPECT_NEAR(out[6 * 10 + 2], 0.707f * 0.25f + 0.707f * 0.5f, 1e-6);
    EXPECT_EQ(out[6 * 10 + 3], 0.0f);
}

TEST(AlMixing, ADoubleBufferPlaysSilentlyWhileItAdvances)
{
    MixWorld world;
    std::vector<double> samples(200, 0.5);
    // No mixer exists for one-channel 8-byte samples: each of the two mixes prints one line and
    // writes silence, yet the source still advances through its 200 frames and finishes.
    const uint32_t id = world.Play(AL_FORMAT_MONO_DOUBLE, samples.data(), int(samples.size() * 8), 48000);
    testing::internal::CaptureStdout();
    const std::vector<float> out = world.MixFloat(2, 128);
    fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    for (float v : out) ASSERT_EQ(v, 0.0f);
    size_t lines = 0;
    for (size_t at = 0; (at = console.find("no mixing function for 1 source channels 8 source bytes\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(RegisteredSources::Finished(), std::vector<uint32_t>{id});
}

TEST(AlMixing, PanningTablesKeepConstantPowerForEveryLayout)
{
    for (uint32_t format : {AL_FORMAT_STEREO16, AL_FORMAT_QUAD32, AL_FORMAT_51CHN32, AL_FORMAT_61CHN32, AL_FORMAT_71CHN32}) {
        ALCdevice_struct device;
        device.outputFormat = format;
        device.initPanning();
        // Each of the 512 entries must keep its summed squared gain at 1, use at most two
        // speakers, and leave the low-frequency channel at 0.
        for (int e = 0; e < 512; ++e) {
            double power = 0;
            int speakers = 0;
            for (float g : device.panningTable[e]) {
                power += double(g) * g;
                speakers += g != 0.0f;
            }
            ASSERT_NEAR(power, 1.0, 1e-5) << std::hex << format << std::dec << " entry " << e;
            ASSERT_LE(speakers, 2);
            ASSERT_EQ(device.panningTable[e][SPEAKER_LOW_FREQUENCY], 0.0f);
        }
    }
}

}  // namespace
