// Mixing against the numpy oracle: gains and pans, sums, clipping, resampling, buffer formats,
// loops, queues and source state changes, each as a scene of a few periods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include "audio_world.h"
#include "mix_reference.h"
#include "scene.h"

namespace {

using audiotest::BufferData;
using audiotest::BufferSpec;
using audiotest::MakeBuffer;
using audiotest::MixWorld;

// The settings of one source in a scene. The loop points are used only when loopStart is at least
// 0, and they then apply to the first buffer. When queued is false, only the first buffer is
// attached, although every listed buffer is still generated and filled.
struct SourceSpec {
    std::vector<BufferSpec> buffers;
    float gain = 1.0f;
    float pitch = 1.0f;
    float pos[3] = {0, 0, 0};
    bool looping = false;
    int loopStart = -1;
    int loopEnd = -1;
    bool queued = false;
};

// A change to a source's state, applied at the start of the given period before that period is
// mixed. source indexes the case's sources in order. op is matched against "gain", "pause", "play"
// and "stop"; any other op matches none and does nothing. value is read only by "gain".
struct EventSpec {
    int period;
    int source;
    const char* op;
    float value;
};

// One scene: the device's format and rate, frames mixed per period and the number of periods. The
// output therefore holds frames × device channels × periods samples; for example, 480 × 2 × 4 =
// 3840 for the first case.
struct MixCase {
    const char* name;
    uint32_t deviceFormat;
    int deviceFrequency;
    int frames;
    int periods;
    std::vector<SourceSpec> sources;
    std::vector<EventSpec> events;
};

// Runs the scene through the device layer and the oracle; both outputs as numbers.
void RunCase(const MixCase& c, std::vector<double>& ours, std::vector<double>& expected)
{
    MixWorld world(c.deviceFormat, static_cast<uint32_t>(c.deviceFrequency));
    // Holds every BufferData made for the scene, one inner vector per source, until RunCase
    // returns.
    std::vector<std::vector<BufferData>> data;
    std::vector<uint32_t> sources;
    // The same scene is written out as JSON while it is set up through the AL calls. This way the
    // oracle is given exactly the numbers the device layer was given.
    std::ostringstream json;
    const int D = static_cast<int>(channelsFromFormat(c.deviceFormat));
    const int B = static_cast<int>(bytesFromFormat(c.deviceFormat));
    json << "{\"device\":{\"channels\":" << D << ",\"freq\":" << c.deviceFrequency << ",\"bytes\":" << B
         << "},\"frames\":" << c.frames << ",\"periods\":" << c.periods << ",\"sources\":[";
    for (size_t si = 0; si < c.sources.size(); ++si) {
        const SourceSpec& s = c.sources[si];
        data.emplace_back();
        std::vector<uint32_t> bufferIds;
        // The comma goes before every entry but the first, so the JSON arrays never end in a
        // trailing comma. The same pattern is used for buffers and events.
        json << (si ? "," : "") << "{\"buffers\":[";
        for (size_t bi = 0; bi < s.buffers.size(); ++bi) {
            // MakeBuffer yields both the encoded bytes and the JSON that describes them to the
            // oracle.
            data.back().push_back(MakeBuffer(s.buffers[bi]));
            const BufferData& b = data.back().back();
            uint32_t id = 0;
            alGenBuffers(1, &id);
            // Each buffer keeps its own format and rate. Any conversion to the device's rate and
            // channels is left to the mixer and checked against the oracle.
            alBufferData(id, s.buffers[bi].format, b.bytes.data(), static_cast<int>(b.bytes.size()), s.buffers[bi].frequency);
            bufferIds.push_back(id);
            json << (bi ? "," : "") << b.json;
        }
        uint32_t source = 0;
        alGenSources(1, &source);
        // Every case lists at least one buffer, which both the non-queued branch and the
        // loop-point step rely on. A queued source plays its buffers in the order listed.
        if (s.queued)
            alSourceQueueBuffers(source, static_cast<int>(bufferIds.size()), bufferIds.data());
        else
            alSourcei(source, AL_BUFFER, static_cast<int>(bufferIds[0]));
        alSourcef(source, AL_GAIN, s.gain);
        alSourcef(source, AL_PITCH, s.pitch);
        // Relative positions place the source against the listener, so pos is handed to the oracle
        // exactly as given.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, s.pos[0], s.pos[1], s.pos[2]);
        alSourcei(source, AL_LOOPING, s.looping ? 1 : 0);
        // The loop points are written straight into the first buffer's object, bypassing the AL
        // calls. loopEnd is copied as it stands, so any case that sets loopStart also sets
        // loopEnd.
        if (s.loopStart >= 0) {
            ALbuffer* b = world.context->FindBuffer(bufferIds[0]);
            b->loopStart = static_cast<uint32_t>(s.loopStart);
            b->loopEnd = static_cast<uint32_t>(s.loopEnd);
        }
        // Every source is playing before period 0, so an event in period 0 acts on a source that
        // is already playing.
        alSourcePlay(source);
        sources.push_back(source);
        json << "],\"gain\":" << s.gain << ",\"pitch\":" << s.pitch << ",\"pos\":[" << s.pos[0] << "," << s.pos[1] << ","
             << s.pos[2] << "],\"looping\":" << (s.looping ? "true" : "false");
        // The "loop" key is written only when this branch also set the buffer's loop points.
        if (s.loopStart >= 0) json << ",\"loop\":[" << s.loopStart << "," << s.loopEnd << "]";
        json << "}";
    }
    json << "],\"events\":[";
    for (size_t ei = 0; ei < c.events.size(); ++ei) {
        const EventSpec& e = c.events[ei];
        json << (ei ? "," : "") << "{\"period\":" << e.period << ",\"source\":" << e.source << ",\"op\":\"" << e.op
             << "\",\"value\":" << e.value << "}";
    }
    json << "]}";
    // An ASSERT here returns from RunCase alone. The test then sees two empty outputs of equal
    // length, but the failure has already been recorded.
    ASSERT_EQ(alGetError(), 0u);

    // For example, 480 frames on a stereo float device give 960 samples, held in a block of 960 ×
    // 4 = 3840 bytes.
    const int samplesPerPeriod = c.frames * D;
    std::vector<uint8_t> block(size_t(samplesPerPeriod) * B);
    for (int p = 0; p < c.periods; ++p) {
        // Every period scans all events and applies this period's events in the order they are
        // listed. They must take effect before the mix, so that the period reflects the change.
        for (const EventSpec& e : c.events) {
            if (e.period != p) continue;
            const uint32_t id = sources[e.source];
            if (std::strcmp(e.op, "gain") == 0) alSourcef(id, AL_GAIN, e.value);
            if (std::strcmp(e.op, "pause") == 0) alSourcePause(id);
            if (std::strcmp(e.op, "play") == 0) alSourcePlay(id);
            if (std::strcmp(e.op, "stop") == 0) alSourceStop(id);
        }
        // Mixing and advancing use the same frame count, so each period starts where the previous
        // one ended.
        aluMixData(&world.device, block.data(), c.frames, true);
        aluAdvanceSource(&world.device, c.frames);
        // The block is read as floats for 4-byte formats and as int16 otherwise. 16-bit samples
        // stay on their integer scale, which is why the test allows a tolerance of 1.0 for them.
        // memcpy reads the samples without assuming any alignment.
        for (int i = 0; i < samplesPerPeriod; ++i) {
            if (B == 4) {
                float f;
                std::memcpy(&f, block.data() + 4 * i, 4);
                ours.push_back(f);
            } else {
                int16_t s;
                std::memcpy(&s, block.data() + 2 * i, 2);
                ours.push_back(s);
            }
        }
    }
    // The reference script runs on the JSON, and its printed output is parsed into numbers. The
    // test compares their count with ours before comparing any values.
    expected = audiotest::Numbers(audiotest::Python(audiotest::kMixReference, json.str()));
}

constexpr uint32_t kStereoF = AL_FORMAT_STEREO_FLOAT32;

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class MixAgainstOracle : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixAgainstOracle, OutputMatchesTheOracle)
{
    const MixCase& c = GetParam();
    std::vector<double> ours;
    std::vector<double> expected;
    RunCase(c, ours, expected);
    ASSERT_EQ(ours.size(), expected.size()) << "the oracle gave no answer of the right length";
    // 16-bit output may differ from the oracle by one integer step, and float output by 2e-5.
    const double tolerance = bytesFromFormat(c.deviceFormat) == 2 ? 1.0 : 2e-5;
    int bad = 0;
    // The loop stops after the fifth mismatch, so one broken scene cannot flood the log.
    for (size_t i = 0; i < ours.size() && bad < 5; ++i) {
        if (std::fabs(ours[i] - expected[i]) > tolerance) {
            ADD_FAILURE() << c.name << ": sample " << i << " is " << ours[i] << ", expected " << expected[i];
            ++bad;
        }
    }
    // A scene that mixes silence proves nothing.
    double energy = 0;
    // Only the oracle's output counts towards the energy, so a scene that the oracle itself
    // renders as silence fails.
    for (double v : expected) energy += v * v;
    EXPECT_GT(energy, 0.0);
}

// Each name states what its case exercises. Events read as period, source index, op and value. For
// example, gain_ramps_between_periods sets the gain to 0.25 before period 1 and back to 1.0 before
// period 2. clipping_in_16_bit_output sums two identical sources onto a 16-bit device.
const MixCase kCases[] = {
    {"mono16_centre_44k_to_48k", kStereoF, 48000, 480, 4, {{.buffers = {{AL_FORMAT_MONO16, 44100, 2000, 1}}}}, {}},
    {"mono16_half_gain_right", kStereoF, 48000, 480, 3,
     {{.buffers = {{AL_FORMAT_MONO16, 48000, 2000, 2}}, .gain = 0.5f, .pos = {10, 0, 0}}}, {}},
    {"mono16_front_left_quarter", kStereoF, 48000, 256, 3,
     {{.buffers = {{AL_FORMAT_MONO16, 22050, 1000, 3}}, .pos = {-1.5f, 0, -1.5f}}}, {}},
    {"two_sources_summed", kStereoF, 48000, 480, 3,
     {{.buffers = {{AL_FORMAT_STEREO16, 48000, 2000, 4}}, .gain = 0.8f},
      {.buffers = {{AL_FORMAT_MONO16, 44100, 2000, 5}}, .pos = {-3, 0, 1}}},
     {}},
    {"stereo_float_48k_to_44k_on_mono", AL_FORMAT_MONO_FLOAT32, 44100, 441, 3,
     {{.buffers = {{AL_FORMAT_STEREO_FLOAT32, 48000, 2000, 6}}}}, {}},
    {"mono8_looping_with_loop_points", kStereoF, 48000, 400, 6,
     {{.buffers = {{AL_FORMAT_MONO8, 48000, 600, 7}}, .looping = true, .loopStart = 100, .loopEnd = 400}}, {}},
    {"stereo8_looping_at_pitch", kStereoF, 48000, 300, 5,
     {{.buffers = {{AL_FORMAT_STEREO8, 32000, 500, 8}}, .pitch = 1.7f, .looping = true}}, {}},
    {"clipping_in_16_bit_output", AL_FORMAT_STEREO16, 48000, 480, 2,
     {{.buffers = {{AL_FORMAT_MONO16, 48000, 1500, 9, 1.4}}},
      {.buffers = {{AL_FORMAT_MONO16, 48000, 1500, 9, 1.4}}}},
     {}},
    {"gain_ramps_between_periods", kStereoF, 48000, 480, 4,
     {{.buffers = {{AL_FORMAT_MONO16, 48000, 3000, 10}}, .pos = {2, 0, 0}}},
     {{1, 0, "gain", 0.25f}, {2, 0, "gain", 1.0f}}},
    {"stereo_gain_ramps_down_to_silence", kStereoF, 48000, 240, 4,
     {{.buffers = {{AL_FORMAT_STEREO16, 44100, 3000, 18}}, .gain = 0.9f}}, {{1, 0, "gain", 0.2f}, {3, 0, "gain", 0.0f}}},
    {"stereo_gain_ramps_on_a_mono_device", AL_FORMAT_MONO_FLOAT32, 48000, 240, 4,
     {{.buffers = {{AL_FORMAT_STEREO_FLOAT32, 44100, 3000, 19}}, .gain = 0.9f}}, {{1, 0, "gain", 0.2f}, {2, 0, "gain", 1.0f}}},
    {"mono_float_at_pitch", kStereoF, 48000, 300, 3,
     {{.buffers = {{AL_FORMAT_MONO_FLOAT32, 22050, 800, 20}}, .pitch = 1.3f, .pos = {-2, 0, 1}}}, {}},
    {"pause_resume_stop", kStereoF, 48000, 320, 6,
     {{.buffers = {{AL_FORMAT_MONO16, 48000, 3000, 11}}}, {.buffers = {{AL_FORMAT_MONO16, 44100, 3000, 12}}}},
     {{1, 0, "pause", 0}, {3, 0, "play", 0}, {4, 1, "stop", 0}}},
    {"mono16_pitched_down_and_up_through_a_queue", kStereoF, 48000, 333, 6,
     {{.buffers = {{AL_FORMAT_MONO16, 44100, 397, 15}, {AL_FORMAT_MONO16, 44100, 611, 16}}, .pitch = 0.37f, .queued = true},
      {.buffers = {{AL_FORMAT_MONO16, 44100, 1703, 17}}, .pitch = 2.9f, .pos = {1, 0, 2}}},
     {}},
    {"queue_runs_through_two_buffers_and_stops", kStereoF, 48000, 400, 5,
     {{.buffers = {{AL_FORMAT_MONO16, 44100, 700, 13}, {AL_FORMAT_MONO16, 44100, 500, 14}}, .queued = true}}, {}},
};

// The test names come from the case names, so each name has to be a valid gtest name: letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Scenes, MixAgainstOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

// A sound is heard to its buffer's last frame, and nothing after it: on a mono device at the
// buffer's own rate the output is the samples themselves, whether the sound ends inside a period,
// on its last frame or after a queued buffer.
TEST(MixEnd, TheLastFrameOfTheLastBufferIsHeard)
{
    struct Case {
        const char* name;
        std::vector<int> buffers;  // frames of each buffer, queued one after another when several
        int frames;                // per period
    } cases[] = {{"ends_inside_a_period", {7}, 16}, {"ends_on_the_period_end", {16}, 16},
                 {"ends_in_the_second_period", {21}, 16}, {"queued_buffers", {5, 4}, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mono float device at the buffers' own rate of 48000 needs no resampling and no
        // panning, so each output sample should equal a source sample.
        MixWorld world(AL_FORMAT_MONO_FLOAT32, 48000);
        std::vector<float> all;
        std::vector<uint32_t> ids;
        // The device layer plays the bytes where they are.
        std::vector<std::vector<float>> kept;
        // The samples count up as 0.01, 0.02 and so on across all buffers, so every frame is
        // distinct and nonzero. For example, in queued_buffers the first buffer holds 0.01 to 0.05
        // and the second 0.06 to 0.09.
        for (int n : c.buffers) {
            // Each vector is created holding n zeros and then filled. When kept grows, the inner
            // vectors are moved, and their heap data stays where it was.
            std::vector<float>& data = kept.emplace_back(n);
            for (float& v : data) {
                v = 0.01f * float(all.size() + 1);
                all.push_back(v);
            }
            uint32_t id = 0;
            alGenBuffers(1, &id);
            alBufferData(id, AL_FORMAT_MONO_FLOAT32, data.data(), int(data.size() * 4), 48000);
            ids.push_back(id);
        }
        uint32_t source = 0;
        alGenSources(1, &source);
        // A sound with one buffer is queued too, so all four cases take the same path.
        alSourceQueueBuffers(source, int(ids.size()), ids.data());
        alSourcePlay(source);
        world.sources.Register(source);
        // Three periods of 16 frames make 48 samples, more than the longest sound of 21 frames.
        // Every sample from index all.size() onwards must therefore be exactly 0.
        const std::vector<float> out = world.MixFloat(3, c.frames);
        for (size_t k = 0; k < out.size(); ++k) {
            const float expected = k < all.size() ? all[k] : 0.0f;
            ASSERT_FLOAT_EQ(out[k], expected) << "frame " << k << " of a sound of " << all.size();
        }
        // By the third period every sound here has run out, so the source has to report
        // AL_STOPPED.
        int state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED);
    }
}

}  // namespace
