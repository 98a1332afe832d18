/*
 * Mixes one period of audio for a device. aluMixData picks the playing sources that share a
 * listener bit with the device. For each one, SourceParams turns position, distance, cone and
 * Doppler into a pitch factor and per-channel gains; the Resample chosen by GetResampler
 * interpolates frames from the source's position into the mixer's scratch; Mix adds them to the
 * source's bus, ramping from last period's gains. The mixer sums the buses into a float or 16-bit
 * block. Resample only reads positions, so aluAdvanceSource must follow with the same frame count
 * to move sources through loops and queues and report the finished ones.
 */
#include "audio/alu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include "audio/alc_device.h"
#include "audio/audio_bus.h"
#include "audio/end_of_playback.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/timing.h"

std::atomic<int64_t> g_audioTimestamp{0};
// Set to Timing_Time() at the end of each aluMixData. MixSource measures a source's playTime
// against it: the device rate times the difference, divided by 1000000, gives the delay in frames.
std::atomic<int64_t> g_mixerTimestamp{0};

// The blocks produced since the last aluAdvanceSource, which empties the list through
// ResetMixBuffer. g_nMixBuffers is the capacity and g_currMixBuffer the number of entries used.
MixBufferEntry* g_ppMixBuffers = nullptr;
int g_nMixBuffers = 0;
int g_currMixBuffer = 0;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// Play positions are fixed point with a 14-bit fraction, so kFracOne (16384) is one frame. A 44100
// Hz buffer played at 48000 Hz steps 44100 / 48000 x 16384 = 15052 (truncated) per output frame.
constexpr uint32_t kFracBits = 14;
constexpr uint32_t kFracOne = 1u << kFracBits;
constexpr uint32_t kFracMask = kFracOne - 1;

// ---------------------------------------------------------------------------------------------
// Speaker layouts

struct Layout {
    // Total output channels, including a low-frequency channel when there is one.
    int channels;
    // How many of the leading speakers are placed by angle. initPanning pans between neighbours in
    // this order, so angles must rise from -pi towards pi, with 0 straight ahead.
    int panned;
    uint32_t speakers[8];
    float angles[8];
    // Adds a low-frequency speaker after the panned ones; it takes the flat source gain rather
    // than a panned one.
    bool lowFrequency;
};

// Mono has no panned speakers, so initPanning sends every direction to the front centre at gain 1.
const Layout kMono{1, 0, {SPEAKER_FRONT_CENTER}, {0}, false};
const Layout kStereo{2, 2, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}, {-1.5707964f, 1.5707964f}, false};
const Layout kQuad{4, 4, {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
                   {-2.3561945f, -0.7853982f, 0.7853982f, 2.3561945f}, false};
const Layout k51{6, 5, {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTER, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
                 {-1.9198622f, -0.5235988f, 0.0f, 0.5235988f, 1.9198622f}, true};
const Layout k61{7, 6,
                 {SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTER, SPEAKER_FRONT_RIGHT, SPEAKER_SIDE_RIGHT,
                  SPEAKER_BACK_CENTER},
                 {-1.5707964f, -0.5235988f, 0.0f, 0.5235988f, 1.5707964f, 3.1415927f}, true};
const Layout k71{8, 7,
                 {SPEAKER_BACK_LEFT, SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTER, SPEAKER_FRONT_RIGHT,
                  SPEAKER_SIDE_RIGHT, SPEAKER_BACK_RIGHT},
                 {-2.6179941f, -1.5707964f, -0.5235988f, 0.0f, 0.5235988f, 1.5707964f, 2.6179941f}, true};

// Channel counts without a layout (3, 5 or more than 8) give nullptr, which initPanning asserts
// against.
const Layout* LayoutOf(uint32_t format)
{
    switch (channelsFromFormat(format)) {
    case 1: return &kMono;
    case 2: return &kStereo;
    case 4: return &kQuad;
    case 6: return &k51;
    case 7: return &k61;
    case 8: return &k71;
    default: return nullptr;
    }
}

// The direction that panning table entry e stands for.
float EntryAngle(int e)
{
    // The 512 entries are four quadrants of 128. Within a quadrant, e and 128 - e weigh the two
    // axes, which inverts the index SourceParams builds from |x| and |z|. e = 0 is straight ahead
    // (0), e = 64 is pi/4, e = 128 is pi/2 and e = 256 is -pi. So entries 0 to 255 cover [0, pi)
    // and 256 to 511 cover [-pi, 0).
    if (e < 128) return static_cast<float>(std::atan(float(e) / float(128 - e)));
    if (e < 256) return static_cast<float>(std::atan(float(e - 128) / float(256 - e))) + kHalfPi;
    if (e < 384) return static_cast<float>(std::atan(float(e - 256) / float(384 - e))) - kPi;
    return static_cast<float>(std::atan(float(e - 384) / float(512 - e))) - kHalfPi;
}

// ---------------------------------------------------------------------------------------------
// Vector helpers

struct Vec3 {
    float x, y, z;
};
Vec3 V(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Normalised(Vec3 a)
{
    const float len = std::sqrt(Dot(a, a));
    // A zero vector comes back unchanged, still zero, instead of dividing by zero.
    if (len == 0.0f) return a;
    return {a.x / len, a.y / len, a.z / len};
}

// Attenuation for the source's distance model. R is the reference distance, M the maximum, F the
// rolloff, and c the distance clamped to [R, M]. The clamped models use c and the others use the
// raw distance. A model with unusable parameters (R <= 0, M < R, a non-positive divisor) or an
// unknown model gives 1. For example, inverse clamped with R = 1, F = 1 and a distance of 4 gives
// k = 4 and a gain of 0.25.
float DistanceGain(const ALsource& s, float dist)
{
    const float R = s.referenceDistance;
    const float M = s.maxDistance;
    const float F = s.rolloffFactor;
    const float c = std::min(std::max(dist, R), M);
    switch (s.distanceModel) {
    case AL_INVERSE_DISTANCE:
        if (R > 0) {
            const float k = F * (dist - R) + R;
            if (k > 0) return R / k;
        }
        return 1.0f;
    case AL_INVERSE_DISTANCE_CLAMPED:
        if (R > 0 && M >= R) {
            const float k = F * (c - R) + R;
            if (k > 0) return R / k;
        }
        return 1.0f;
    case AL_LINEAR_DISTANCE:
        if (M != R) return 1.0f - F * (std::min(dist, M) - R) / (M - R);
        return 1.0f;
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (R <= M && M != R) return 1.0f - F * (c - R) / (M - R);
        return 1.0f;
    case AL_EXPONENT_DISTANCE:
        if (dist > 0 && R > 0) return static_cast<float>(std::pow(double(dist) / R, -double(F)));
        return 1.0f;
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (R <= M && c > 0 && R > 0) return static_cast<float>(std::pow(double(c) / R, -double(F)));
        return 1.0f;
    case AL_INVERSE_LINEAR_DISTANCE:
        if (0 < R && R < M) {
            const float k = F * (c - R) + R;
            // The two combined models multiply by ((M - c) / (M - R)) raised to c / M, which falls
            // to 0 as c reaches M.
            if (k > 0) return static_cast<float>(std::pow(double(M - c) / (M - R), double(c) / M) * R / k);
        }
        return 1.0f;
    case AL_EXPONENT_LINEAR_DISTANCE:
        if (0 < R && R < M)
            return static_cast<float>(std::pow(double(M - c) / (M - R), double(c) / M) *
                                      std::pow(double(c) / R, -double(F)));
        return 1.0f;
    default: return 1.0f;
    }
}

// Both vectors are expected unit length, and the angle between them is compared in degrees with
// the cone angles as given. A source with a zero direction normalises to zero, its cosine is 0,
// and it lands at 90 degrees. Example: inner 30, outer 90, outer gain 0.2 and theta 60 give 1 -
// 0.8 x 30 / 60 = 0.6.
float ConeGain(const ALsource& s, Vec3 direction, Vec3 toListener)
{
    const float cosine = std::clamp(Dot(direction, toListener), -1.0f, 1.0f);
    const float theta = std::acos(cosine) * 180.0f / kPi;
    const float inner = s.coneInnerAngle;
    const float outer = s.coneOuterAngle;
    if (theta < inner) return 1.0f;
    if (theta > outer) return s.coneOuterGain;
    // Equal angles leave no width to interpolate over: the inner side's gain holds.
    if (outer <= inner) return 1.0f;
    return 1.0f + (s.coneOuterGain - 1.0f) * (theta - inner) / (outer - inner);
}

// ---------------------------------------------------------------------------------------------
// Resamplers

float SampleToFloat(uint8_t b) { return (float(b) - 128.0f) / 128.0f; }
// Unsigned 8-bit samples centre on 128: 0 maps to -1 and 255 to about 0.992.
float SampleToFloat(float f) { return f; }

// The value between samples a and b at a 14-bit fraction. 16-bit samples interpolate exactly in
// integers and are rounded once, the way the vectorised path does it.
template <typename T>
float Interpolate(T a, T b, uint32_t frac)
{
    const float w1 = float(frac) * (1.0f / float(kFracOne));
    const float w0 = 1.0f - w1;
    return SampleToFloat(a) * w0 + SampleToFloat(b) * w1;
}
// An int16 sample times weights that sum to 2^14 reaches at most 2^29 in magnitude, which fits in
// int32 and maps back to [-1, 1) by dividing by 2^29. Two samples of 16384 give 16384 x 16384 =
// 2^28, which becomes 0.5.
constexpr float kInterpolated16ToFloat = 1.0f / float(1u << 29);
float Interpolate(int16_t a, int16_t b, uint32_t frac)
{
    return float(int32_t(a) * int32_t(kFracOne - frac) + int32_t(b) * int32_t(frac)) * kInterpolated16ToFloat;
}

template <typename T, int C>
const T* FrameAt(const ALbuffer* b, uint32_t frame)
{
    // Buffer data is read as interleaved frames of C samples of type T.
    return reinterpret_cast<const T*>(b->data) + static_cast<size_t>(frame) * C;
}

// Writes count frames from a: frame n interpolates the frame at position frac + n x step (14-bit
// fraction) with its successor. The positions are independent of each other, so the work
// pipelines and vectorises.
template <typename T, int C>
void ResampleRunScalar(const T* a, uint32_t frac, uint32_t step, int count, float* out)
{
    // Each output reads frame p >> 14 and its successor, so the frame after the last position must
    // be readable. Positions are uint32, and Resample keeps frac + count x step below 2^31.
    for (int n = 0; n < count; ++n) {
        const uint32_t p = frac + uint32_t(n) * step;
        const T* f = a + size_t(p >> kFracBits) * C;
        for (int c = 0; c < C; ++c) out[n * C + c] = Interpolate(f[c], f[C + c], p & kFracMask);
    }
}

// readable is the number of frames that may be read from a (the run reads fewer).
template <typename T, int C>
void ResampleRun(const T* a, uint32_t frac, uint32_t step, int count, float* out, uint32_t readable)
{
    // The generic path ignores readable; only the AVX2 16-bit mono path needs it.
    ResampleRunScalar<T, C>(a, frac, step, count, out);
}

#if defined(__SSE2__)
// Float samples, four output values at a time (four mono frames or two stereo ones): the samples
// of the frames (s0) and of their successors (s1) are gathered with one load a frame, and the
// arithmetic is the scalar one, so the results are the same to the bit. A loader's Frames(a, pos, s0, s1) reads the
// frames at the positions pos[0..] (14-bit fraction) and gives the samples as floats.
struct MonoFloat {
    static constexpr int kFrames = 4;
    static void Frames(const float* a, const uint32_t* pos, __m128& s0, __m128& s1)
    {
        __m128 pairs[2];
        for (int j = 0; j < 2; ++j) {
            // Each 64-bit load brings one frame and its successor. The shuffles below take the
            // even elements as the four frames (s0) and the odd ones as their successors (s1).
            const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a + (pos[2 * j] >> kFracBits)));
            pairs[j] = _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(a + (pos[2 * j + 1] >> kFracBits)));
        }
        s0 = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(2, 0, 2, 0));
        s1 = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(3, 1, 3, 1));
    }
};
struct StereoFloat {
    static constexpr int kFrames = 2;
    static void Frames(const float* a, const uint32_t* pos, __m128& s0, __m128& s1)
    {
        // Four floats from a stereo frame are (L, R, L', R'). The low halves of the two loads give
        // both frames, and the high halves give both successors.
        const __m128 first = _mm_loadu_ps(a + size_t(pos[0] >> kFracBits) * 2);
        const __m128 second = _mm_loadu_ps(a + size_t(pos[1] >> kFracBits) * 2);
        s0 = _mm_movelh_ps(first, second);
        s1 = _mm_movehl_ps(second, first);
    }
};

template <typename Loader, typename T, int C>
void ResampleRunSse(const T* a, uint32_t frac, uint32_t step, int count, float* out)
{
    constexpr int kFrames = Loader::kFrames;
    const __m128 scale = _mm_set1_ps(1.0f / float(kFracOne));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i mask = _mm_set1_epi32(int(kFracMask));
    // The positions of the frames of each output float, kept in a vector beside the scalar ones
    // that address the loads (both wrap alike; only their fractions are read).
    const int s = int(step);
    // Stereo uses two lanes per frame (L and R) that share one position, hence 0, 0, s, s.
    __m128i lanes = kFrames == 4 ? _mm_setr_epi32(0, s, 2 * s, 3 * s) : _mm_setr_epi32(0, 0, s, s);
    lanes = _mm_add_epi32(lanes, _mm_set1_epi32(int(frac)));
    // Lane arithmetic is int32 and p is uint32. They wrap alike modulo 2^32, and only the low 14
    // bits are read from the lanes, so both agree.
    const __m128i advance = _mm_set1_epi32(int(step * kFrames));
    uint32_t p = frac;
    int n = 0;
    for (; n + kFrames <= count; n += kFrames) {
        uint32_t pos[kFrames];
        for (int j = 0; j < kFrames; ++j, p += step) pos[j] = p;
        __m128 s0, s1;
        Loader::Frames(a, pos, s0, s1);
        const __m128 w1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(lanes, mask)), scale);
        lanes = _mm_add_epi32(lanes, advance);
        const __m128 w0 = _mm_sub_ps(one, w1);
        _mm_storeu_ps(out + size_t(n) * C, _mm_add_ps(_mm_mul_ps(s0, w0), _mm_mul_ps(s1, w1)));
    }
    // Fewer than kFrames frames remain; the scalar path carries on from the position reached.
    if (n < count) ResampleRunScalar<T, C>(a + size_t(p >> kFracBits) * C, p & kFracMask, step, count - n, out + size_t(n) * C);
}

// 16-bit samples, four output values at a time: each value's sample and its successor sit side
// by side in a 32-bit lane (mono: one load a frame; stereo: one 64-bit load of two frames, its
// halves regrouped), and one multiply-add by the lane's weights (16384 - fraction, fraction)
// interpolates them exactly, as the scalar path does.
template <int C>
void ResampleRun16(const int16_t* a, uint32_t frac, uint32_t step, int count, float* out)
{
    // Four output values per iteration: four mono frames or two stereo ones.
    constexpr int kFrames = 4 / C;
    const int s = int(step);
    __m128i lanes = C == 1 ? _mm_setr_epi32(0, s, 2 * s, 3 * s) : _mm_setr_epi32(0, 0, s, s);
    lanes = _mm_add_epi32(lanes, _mm_set1_epi32(int(frac)));
    const __m128i advance = _mm_set1_epi32(int(step * kFrames));
    const __m128i mask = _mm_set1_epi32(int(kFracMask));
    const __m128i whole = _mm_set1_epi32(int(kFracOne));
    const __m128 toFloat = _mm_set1_ps(kInterpolated16ToFloat);
    uint32_t p = frac;
    int n = 0;
    for (; n + kFrames <= count; n += kFrames) {
        __m128i pairs;
        if constexpr (C == 1) {
            int32_t pair[4];
            // Little-endian, a 4-byte copy at the frame puts the sample in the low half and its
            // successor in the high half, matching the (16384 - f, f) weights below.
            for (int j = 0; j < 4; ++j, p += step) std::memcpy(&pair[j], a + (p >> kFracBits), sizeof(int32_t));
            pairs = _mm_setr_epi32(pair[0], pair[1], pair[2], pair[3]);
        } else {
            int64_t quad[2];
            for (int j = 0; j < 2; ++j, p += step) std::memcpy(&quad[j], a + size_t(p >> kFracBits) * 2, sizeof(int64_t));
            // (L, R, L', R') of each frame becomes (L, L', R, R').
            const __m128i v = _mm_set_epi64x(quad[1], quad[0]);
            // The shuffle takes words 0, 2, 1, 3 in each half, giving (L, L') and (R, R') lanes,
            // so one madd interpolates each channel.
            pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        }
        const __m128i f = _mm_and_si128(lanes, mask);
        // Both weights fit signed 16-bit for madd because the larger one, 16384 - f, is at most
        // 16384.
        const __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(whole, f));
        lanes = _mm_add_epi32(lanes, advance);
        _mm_storeu_ps(out + size_t(n) * C, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights)), toFloat));
    }
    if (n < count) ResampleRunScalar<int16_t, C>(a + size_t(p >> kFracBits) * C, p & kFracMask, step, count - n, out + size_t(n) * C);
}

// 16-bit mono at a step of at most one frame, eight frames at a time with AVX2 where the processor
// has it: the eight frames and their successors lie within 17 samples, so two loads and a
// permutation bring each frame's pair into its lane (a gather is slower). Answers the frames it
// wrote; the rest is left to the four-at-a-time path.
bool HasAvx2()
{
    // Called first so that the feature query works while static initialisers run, since g_hasAvx2
    // is set during them.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool g_hasAvx2 = HasAvx2();

__attribute__((target("avx2"))) int ResampleUpMono16Avx2(const int16_t* a, uint32_t frac, uint32_t step, int count,
                                                          float* out, uint32_t readable)
{
    const int s = int(step);
    const __m256i offsets = _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
    const __m256i mask = _mm256_set1_epi32(int(kFracMask));
    const __m256i whole = _mm256_set1_epi32(int(kFracOne));
    const __m256i lowBit = _mm256_set1_epi32(1);
    const __m256 toFloat = _mm256_set1_ps(kInterpolated16ToFloat);
    uint32_t p = frac;
    int n = 0;
    // With step <= 16384, the eight positions span indices 0 to 7 from base, and their successors
    // reach index 8. The two 16-sample loads read samples base to base + 16, so 17 samples must
    // lie within readable.
    for (; n + 8 <= count && (p >> kFracBits) + 17 <= readable; n += 8, p += 8 * step) {
        const int16_t* base = a + (p >> kFracBits);
        const __m256i lanes = _mm256_add_epi32(offsets, _mm256_set1_epi32(int(p & kFracMask)));
        const __m256i index = _mm256_srli_epi32(lanes, kFracBits);
        // Sample pairs starting at even and at odd places; each lane takes the one its index names.
        const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
        const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 1));
        // A pair starting at an even index i is word i / 2 of the even load, and a pair starting
        // at an odd i is word (i - 1) / 2 of the load shifted by one. Both are index >> 1, and the
        // index's low bit, moved to the sign bit, makes blendv choose the load. Example: step 8192
        // from frac 0 gives indices 0, 0, 1, 1, 2, 2, 3, 3.
        const __m256i half = _mm256_srli_epi32(index, 1);
        const __m256i fromOdd = _mm256_slli_epi32(_mm256_and_si256(index, lowBit), 31);
        const __m256i pairs = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, half)),
                                                                   _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, half)),
                                                                   _mm256_castsi256_ps(fromOdd)));
        const __m256i f = _mm256_and_si256(lanes, mask);
        const __m256i weights = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(whole, f));
        _mm256_storeu_ps(out + n, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weights)), toFloat));
    }
    return n;
}

template <>
void ResampleRun<int16_t, 1>(const int16_t* a, uint32_t frac, uint32_t step, int count, float* out, uint32_t readable)
{
    int done = 0;
    // The eight-at-a-time path needs a step of at most one frame and the processor feature.
    // Otherwise done stays 0 and the SSE2 path takes every frame.
    if (step <= kFracOne && g_hasAvx2) done = ResampleUpMono16Avx2(a, frac, step, count, out, readable);
    // The four-at-a-time path continues from the position reached, rebased so its own positions
    // restart small.
    const uint32_t p = frac + uint32_t(done) * step;
    ResampleRun16<1>(a + (p >> kFracBits), p & kFracMask, step, count - done, out + done);
}
template <>
void ResampleRun<int16_t, 2>(const int16_t* a, uint32_t frac, uint32_t step, int count, float* out, uint32_t)
{
    ResampleRun16<2>(a, frac, step, count, out);
}
template <>
void ResampleRun<float, 1>(const float* a, uint32_t frac, uint32_t step, int count, float* out, uint32_t)
{
    ResampleRunSse<MonoFloat, float, 1>(a, frac, step, count, out);
}
template <>
void ResampleRun<float, 2>(const float* a, uint32_t frac, uint32_t step, int count, float* out, uint32_t)
{
    ResampleRunSse<StereoFloat, float, 2>(a, frac, step, count, out);
}
#endif

// Interpolates frames from the source's position into out (C floats a frame), walking the
// buffer's loop section and on into the queued buffers.
template <typename T, int C>
int Resample(const ALsource* s, float* out, int frames, uint32_t step)
{
    const ALbuffer* buffer = s->currentBuffer;
    if (buffer == nullptr || buffer->data == nullptr) return 0;
    uint32_t i = s->sampleOffset;
    uint32_t frac = s->offsetFraction;
    const bool looping = s->looping;
    // An offset at or past the buffer's end, outside a loop, is walked forward through the queue
    // before any frame is written.
    if (i >= buffer->frameCount && !(looping && i < buffer->loopEnd)) {
        // Already past the data: continue in the next buffer as the loop below would.
        while (buffer != nullptr && i >= buffer->frameCount) {
            i -= buffer->frameCount;
            buffer = buffer->queueNext;
        }
        if (buffer == nullptr || buffer->data == nullptr) return 0;
    }
    int k = 0;
    while (k < frames) {
        // Frames whose successor is the next frame of the same buffer, with no loop end or buffer
        // end in between, take the plain path.
        const uint32_t limit = looping && i < buffer->loopEnd ? buffer->loopEnd : buffer->frameCount;
        const bool wrapsAtLimit = looping && i < buffer->loopEnd;
        uint32_t before = i;
        if (i + 1 < limit) {
            // Every frame up to the one whose successor is the limit, in one run of independent
            // positions relative to i (kept below 2^31).
            const uint64_t room = std::min<uint64_t>(uint64_t(limit - 1 - i) << kFracBits, uint64_t(1) << 31);
            uint64_t count = uint64_t(frames - k);
            // The number of n with frac + n x step <= room - 1. A step of 0 never moves, so every
            // remaining frame repeats the same interpolation.
            if (step != 0) count = std::min(count, (room - frac - 1) / step + 1);
            ResampleRun<T, C>(FrameAt<T, C>(buffer, i), frac, step, int(count), out + size_t(k) * C, buffer->frameCount - i);
            k += int(count);
            // The frame index of the last frame written, used below to tell whether this stretch
            // crossed loopEnd.
            before = i + uint32_t((frac + (count - 1) * step) >> kFracBits);
            const uint64_t end = frac + count * step;
            i += uint32_t(end >> kFracBits);
            frac = uint32_t(end & kFracMask);
            if (i < limit) continue;
        } else {
            const T* a = FrameAt<T, C>(buffer, i);
            const T* b = a;
            // The successor of the last frame before the limit is loopStart when looping.
            // Otherwise it is the first frames of the next queued buffer, or the frame itself when
            // there is none.
            if (wrapsAtLimit) {
                b = FrameAt<T, C>(buffer, buffer->loopStart);
            } else {
                const ALbuffer* following = buffer->queueNext;
                const uint32_t j = i + 1 - buffer->frameCount;
                if (following != nullptr && following->data != nullptr && j < following->frameCount)
                    b = FrameAt<T, C>(following, j);
            }
            for (int c = 0; c < C; ++c) out[k * C + c] = Interpolate(a[c], b[c], frac);
            ++k;
            frac += step;
            i += frac >> kFracBits;
            frac &= kFracMask;
        }
        // Wrapping moves back by the loop's length. A step longer than the loop is folded with a
        // modulo: with loopStart 100 and loopEnd 200, i = 230 becomes 130.
        if (looping && before < buffer->loopEnd && i >= buffer->loopEnd) {
            i = i - buffer->loopEnd + buffer->loopStart;
            if (i >= buffer->loopEnd) i = buffer->loopStart + (i - buffer->loopStart) % buffer->LoopSectionLength();
        } else {
            while (i >= buffer->frameCount) {
                const ALbuffer* following = buffer->queueNext;
                // The frame just written is the buffer's last and is heard.
                if (following == nullptr || following->data == nullptr) return k;
                i -= buffer->frameCount;
                buffer = following;
            }
        }
    }
    return frames;
}

// Per-thread vectors cleared and refilled every period, so they keep their capacity across
// periods.
struct PeriodScratch {
    std::vector<ALsource*> selected;
    std::vector<uint32_t> finished;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Panning table

void ALCdevice_struct::initPanning()
{
    // outputFormat must have a layout. Its channel count becomes outputChannels, which the mixing
    // code uses as D.
    const Layout* layout = LayoutOf(outputFormat);
    VX_ASSERT(layout != nullptr);
    outputChannels = layout->channels;
    std::memset(panningTable, 0, sizeof(panningTable));
    std::memset(speakerMap, 0, sizeof(speakerMap));
    if (layout->panned == 0) {
        speakerMap[0] = SPEAKER_FRONT_CENTER;
        for (auto& entry : panningTable) entry[SPEAKER_FRONT_CENTER] = 1.0f;
        ReorderChannels();
        return;
    }
    // The map is first filled in layout order with the low-frequency speaker after the panned
    // ones. ReorderChannels then replaces it with output order for four or more channels.
    for (int i = 0; i < layout->panned; ++i) speakerMap[i] = layout->speakers[i];
    if (layout->lowFrequency) speakerMap[layout->panned] = SPEAKER_LOW_FREQUENCY;

    const int n = layout->panned;
    const float* a = layout->angles;
    // Each entry's direction is panned between the two neighbouring speakers that bracket it, as
    // cos and sin of an angle scaled across their arc, so the squared gains sum to 1. For stereo,
    // h = 0 lies between -pi/2 and pi/2, giving theta = pi/4 and 0.707 on both.
    for (int e = 0; e < 512; ++e) {
        const float h = EntryAngle(e);
        float* gains = panningTable[e];
        bool placed = false;
        for (int k = 0; k < n - 1; ++k) {
            if (a[k] <= h && h < a[k + 1]) {
                const float theta = (h - a[k]) * kHalfPi / (a[k + 1] - a[k]);
                gains[layout->speakers[k]] = std::cos(theta);
                gains[layout->speakers[k + 1]] = std::sin(theta);
                placed = true;
                break;
            }
        }
        // Directions before the first speaker or at or after the last fall in the gap across the
        // back, measured from the last speaker round to the first plus 2 pi. For stereo, h = pi/2
        // gives theta = 0: the right speaker gets 1 and the left 0.
        if (!placed) {
            const float h2 = h < a[0] ? h + kTwoPi : h;
            const float theta = (h2 - a[n - 1]) * kHalfPi / (a[0] + kTwoPi - a[n - 1]);
            gains[layout->speakers[n - 1]] = std::cos(theta);
            gains[layout->speakers[0]] = std::sin(theta);
        }
    }
    ReorderChannels();
}

void ALCdevice_struct::ReorderChannels()
{
    // Only the map changes. The panning table is indexed by speaker, so its gains follow each
    // speaker to its new channel. Mono and stereo keep their maps; the others put the
    // low-frequency speaker fourth.
    static const uint32_t kQuadOrder[] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT};
    static const uint32_t k51Order[] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTER,
                                        SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT};
    static const uint32_t k61Order[] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTER, SPEAKER_LOW_FREQUENCY,
                                        SPEAKER_BACK_CENTER, SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT};
    static const uint32_t k71Order[] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTER, SPEAKER_LOW_FREQUENCY,
                                        SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT, SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT};
    const uint32_t* order = nullptr;
    switch (outputChannels) {
    case 4: order = kQuadOrder; break;
    case 6: order = k51Order; break;
    case 7: order = k61Order; break;
    case 8: order = k71Order; break;
    default: return;
    }
    std::memcpy(speakerMap, order, sizeof(uint32_t) * outputChannels);
}

// ---------------------------------------------------------------------------------------------
// Source parameters

namespace {

// The listener's axes, the same for every source of a period.
struct ListenerBasis {
    Vec3 at, up, right;
};

ListenerBasis ListenerBasisOf(const ALCcontext_struct* ctx)
{
    ListenerBasis basis;
    basis.at = Normalised(V(ctx->listenerAt));
    basis.up = Normalised(V(ctx->listenerUp));
    // right = at x up. With the listener facing -z in listener space, this makes +x the listener's
    // right.
    basis.right = Normalised(Cross(basis.at, basis.up));
    return basis;
}

SMixingParams SourceParams(const ALsource& s, const ListenerBasis& basis, ALCcontext_struct* ctx, ALCdevice_struct* device,
                           float gainIn, bool panned);

}  // namespace

// The previous-parameters argument is not used; the result depends only on the source, listener,
// context and device.
SMixingParams ALsource::calcSourceParams(ALCcontext_struct* ctx, ALCdevice_struct* device, float gainIn,
                                         const SMixingParams&, bool panned) const
{
    return SourceParams(*this, ListenerBasisOf(ctx), ctx, device, gainIn, panned);
}

namespace {

SMixingParams SourceParams(const ALsource& s, const ListenerBasis& basis, ALCcontext_struct* ctx, ALCdevice_struct* device,
                           float gainIn, bool panned)
{
    SMixingParams out{};
    Vec3 p = V(s.position);
    Vec3 dir = V(s.direction);
    Vec3 sourceVel = V(s.velocity);
    Vec3 listenerVel{0, 0, 0};
    // World coordinates are taken relative to the listener and projected onto (right, up, -at). A
    // relative source's coordinates are already in listener space, and its listener velocity stays
    // zero.
    if (!s.relative) {
        auto toListenerSpace = [&](Vec3 v) { return Vec3{Dot(v, basis.right), Dot(v, basis.up), -Dot(v, basis.at)}; };
        p = toListenerSpace(Sub(p, V(ctx->listenerPosition)));
        dir = toListenerSpace(dir);
        sourceVel = toListenerSpace(sourceVel);
        listenerVel = toListenerSpace(V(ctx->listenerVelocity));
    }
    const float dist = std::sqrt(Dot(p, p));
    // u points from the source towards the listener. At distance 0 it is the zero vector, so the
    // cone and Doppler terms see no direction.
    const Vec3 u = dist != 0.0f ? Vec3{-p.x / dist, -p.y / dist, -p.z / dist} : Vec3{-p.x, -p.y, -p.z};
    dir = Normalised(dir);

    float g = DistanceGain(s, dist) * gainIn * ConeGain(s, dir, u);
    // Clamped by maxGain, then minGain, so minGain wins when the two cross.
    g = std::min(g, s.maxGain);
    g = std::max(g, s.minGain);
    const float G = g * ctx->listenerGain;
    const int channels = device->outputChannels;

    // Direct sources get the same gain on every channel and no Doppler shift.
    if (s.direct) {
        out.pitchFactor = 1.0f;
        for (int i = 0; i < channels && i < 9; ++i) out.gains[i] = G;
        return out;
    }

    const float K = ctx->dopplerFactor * s.dopplerFactor;
    if (K != 0.0f) {
        const float C = ctx->dopplerVelocity * ctx->speedOfSound;
        const float f = C / K;
        // Each velocity is kept under C / K in magnitude, so the denominator stays positive.
        // Example: C = 343, K = 1 and a source closing at 34.3 give 343 / 308.7, about 1.11.
        auto limit = [f](float v) { return v >= f ? f - 1.0f : v <= -f ? 1.0f - f : v; };
        const float vL = limit(Dot(listenerVel, u));
        const float vS = limit(Dot(sourceVel, u));
        out.pitchFactor = (C - vL * K) / (C - vS * K);
    } else {
        out.pitchFactor = 1.0f;
    }

    float x = p.x;
    float z = p.z;
    // Dividing by at least the reference distance keeps L at most 1. A source inside the reference
    // distance has L below 1 and spreads over every channel.
    const float scale = std::max(dist, s.referenceDistance);
    if (scale > 0.0f) {
        x /= scale;
        z /= scale;
    }
    const float L = std::sqrt(x * x + z * z);
    const float ax = std::fabs(x);
    const float az = std::fabs(z);
    int e = 0;
    // 128 x |x| / (|x| + |z|) inverts EntryAngle's quadrant formula. Since -z is ahead, z > 0
    // mirrors into the rear half and x < 0 into the left half. Example: a source due right gives x
    // = 1, z = 0 and e = 128 (pi/2).
    if (ax + az != 0.0f) e = static_cast<int>(ax * 128.0f / (ax + az) + 0.5f);
    if (z > 0) e = 256 - e;
    if (x < 0) e = 512 - e;
    // 512 - 0 yields 512, which wraps back to entry 0.
    e = ((e % 512) + 512) % 512;
    // The (1 - L) part is shared evenly, scaled by 1 / sqrt(channels). A source at the listener (L
    // = 0) puts G / sqrt(channels) on each panned channel.
    const float spread = (1.0f - L) / std::sqrt(float(channels));
    for (int i = 0; i < channels && i < 9; ++i) {
        const uint32_t speaker = device->speakerMap[i];
        if (panned && speaker != SPEAKER_LOW_FREQUENCY)
            out.gains[i] = (device->panningTable[e][speaker] * L + spread) * G;
        else
            out.gains[i] = G;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Routing and mixing

float get_stereo_mix_gain(ALCdevice_struct* device, int outputChannels, int sourceChannel, int outputChannel)
{
    const uint32_t s = device->speakerMap[outputChannel];
    // Clearing bit 2 folds back-left, back-right and back-centre onto front-left, front-right and
    // front-centre. A stereo channel therefore feeds its side's front and back speakers at full
    // gain, the centre at 0.707 and, with eight channels, its side speaker at 0.5.
    const uint32_t s2 = s & ~4u;
    const uint32_t own = sourceChannel == 0 ? SPEAKER_FRONT_LEFT : SPEAKER_FRONT_RIGHT;
    switch (outputChannels) {
    case 1: return 0.707f;
    case 2: return s == own ? 1.0f : 0.0f;
    case 4: return s2 == own ? 1.0f : 0.0f;
    case 6:
        if (s2 == own) return 1.0f;
        return s == SPEAKER_FRONT_CENTER ? 0.707f : 0.0f;
    case 7:
        if (s2 == own) return 1.0f;
        return s2 == SPEAKER_FRONT_CENTER ? 0.707f : 0.0f;
    case 8:
        if (s2 == own) return 1.0f;
        if (s == (sourceChannel == 0 ? SPEAKER_SIDE_LEFT : SPEAKER_SIDE_RIGHT)) return 0.5f;
        return s == SPEAKER_FRONT_CENTER ? 0.707f : 0.0f;
    default: return 0.0f;
    }
}

float get_mix_gain(ALCdevice_struct* device, int sourceChannels, int outputChannels, int sourceChannel, int outputChannel)
{
    // Mono sources return 1 for every output, because their panning is already in the per-channel
    // gains. More than two source channels mix nothing.
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels == 2) return get_stereo_mix_gain(device, outputChannels, sourceChannel, outputChannel);
    return 0.0f;
}

namespace {

// One output channel's gain over a period: from g0, growing by step a frame over the first
// rampFrames frames (g0 + k x step at frame k, so frames are independent of each other), then
// hold; a silent hold adds nothing.
struct GainRun {
    float g0 = 0.0f;
    float step = 0.0f;
    int rampFrames = 0;
    float hold = 0.0f;
};

// A ramp is used only when the per-frame step exceeds FLT_EPSILON. Otherwise g0 holds all period
// and g1 is not reached. Example: g0 0.2, g1 0.6 over 1600 frames steps 0.00025 and then holds
// 0.6. A hold within 0.001 of zero is made exactly 0, so MixChannel stops after the ramp.
GainRun GainRunOf(float g0, float g1, int rampLength, int frames)
{
    GainRun run;
    run.g0 = g0;
    run.hold = g0;
    if (rampLength > 0 && std::fabs((g1 - g0) / float(rampLength)) > FLT_EPSILON) {
        run.step = (g1 - g0) / float(rampLength);
        run.rampFrames = std::min(frames, rampLength);
        run.hold = g1;
    }
    if (std::fabs(run.hold) <= 0.001f) run.hold = 0.0f;
    return run;
}

// Adds one source channel (every SC-th float of in) into one output channel (every D-th float of out).
void MixChannel(const float* in, int SC, float* out, int D, const GainRun& run, int frames)
{
    int f = 0;
    for (; f < run.rampFrames; ++f) out[f * D] += (run.g0 + float(f) * run.step) * in[f * SC];
    if (run.hold == 0.0f) return;
    for (; f < frames; ++f) out[f * D] += run.hold * in[f * SC];
}

#if defined(__SSE2__)
// Frames from f to end of a stereo pair's mix, eight at a time with AVX2: the gains of frame k are
// g0 + k x step when ramping, else g0. Answers where it stopped.
template <int SC, bool kRamp>
__attribute__((target("avx2"))) int MixPairAvx2(const float* in, float* out, int f, int end, const float* g0, const float* step)
{
    // Gains alternate per output (channel 0, channel 1). k0 and k1 hold the frame number of each
    // lane for the ramp.
    const __m256 g0v = _mm256_setr_ps(g0[0], g0[1], g0[0], g0[1], g0[0], g0[1], g0[0], g0[1]);
    const __m256 stepv = _mm256_setr_ps(step[0], step[1], step[0], step[1], step[0], step[1], step[0], step[1]);
    const __m256 eight = _mm256_set1_ps(8.0f);
    __m256 k0 = _mm256_setr_ps(float(f), float(f), float(f + 1), float(f + 1), float(f + 2), float(f + 2), float(f + 3), float(f + 3));
    __m256 k1 = _mm256_add_ps(k0, _mm256_set1_ps(4.0f));
    for (; f + 8 <= end; f += 8) {
        __m256 first, second;
        if constexpr (SC == 1) {
            const __m256 v = _mm256_loadu_ps(in + f);
            // A mono sample is duplicated to both outputs. The in-lane unpacks and cross-lane
            // permutes yield v0 v0 v1 v1 v2 v2 v3 v3 and v4 v4 ... v7 v7.
            const __m256 lo = _mm256_unpacklo_ps(v, v);
            const __m256 hi = _mm256_unpackhi_ps(v, v);
            first = _mm256_permute2f128_ps(lo, hi, 0x20);
            second = _mm256_permute2f128_ps(lo, hi, 0x31);
        } else {
            first = _mm256_loadu_ps(in + 2 * f);
            second = _mm256_loadu_ps(in + 2 * f + 8);
        }
        __m256 gainsFirst = g0v;
        __m256 gainsSecond = g0v;
        if constexpr (kRamp) {
            gainsFirst = _mm256_add_ps(g0v, _mm256_mul_ps(k0, stepv));
            gainsSecond = _mm256_add_ps(g0v, _mm256_mul_ps(k1, stepv));
            k0 = _mm256_add_ps(k0, eight);
            k1 = _mm256_add_ps(k1, eight);
        }
        _mm256_storeu_ps(out + 2 * f, _mm256_add_ps(_mm256_loadu_ps(out + 2 * f), _mm256_mul_ps(gainsFirst, first)));
        _mm256_storeu_ps(out + 2 * f + 8, _mm256_add_ps(_mm256_loadu_ps(out + 2 * f + 8), _mm256_mul_ps(gainsSecond, second)));
    }
    return f;
}
#endif

// Both outputs of a stereo pair in one pass: output c takes source channel c (the only one of a
// mono source).
template <int SC>
void MixPair(const float* in, float* out, const GainRun (&runs)[2], int frames)
{
    // Both channels use the shared ramp span. A channel that does not ramp has step 0 and a g0
    // equal to its hold, so it gets the same gain through that span.
    const int rampFrames = std::max(runs[0].rampFrames, runs[1].rampFrames);
    const float g0[2] = {runs[0].g0, runs[1].g0};
    const float step[2] = {runs[0].step, runs[1].step};
    const float hold[2] = {runs[0].hold, runs[1].hold};
    int f = 0;
#if defined(__SSE2__)
    // Four frames (eight output values) at a time; the source samples of frames f..f+3, each
    // beside the output it goes to.
    auto sources = [in](int f, __m128& first, __m128& second) {
        if constexpr (SC == 1) {
            const __m128 v = _mm_loadu_ps(in + f);
            first = _mm_unpacklo_ps(v, v);
            second = _mm_unpackhi_ps(v, v);
        } else {
            first = _mm_loadu_ps(in + 2 * f);
            second = _mm_loadu_ps(in + 2 * f + 4);
        }
    };
    auto add = [out](int f, __m128 first, __m128 second) {
        _mm_storeu_ps(out + 2 * f, _mm_add_ps(_mm_loadu_ps(out + 2 * f), first));
        _mm_storeu_ps(out + 2 * f + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * f + 4), second));
    };
    // The AVX2 pass handles eight frames at a time and returns where it stopped. SSE2 takes the
    // next four-frame groups, and the scalar loop the rest.
    if (g_hasAvx2) f = MixPairAvx2<SC, true>(in, out, f, rampFrames, g0, step);
    const __m128 g0v = _mm_setr_ps(g0[0], g0[1], g0[0], g0[1]);
    const __m128 stepv = _mm_setr_ps(step[0], step[1], step[0], step[1]);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 k0 = _mm_setr_ps(float(f), float(f), float(f + 1), float(f + 1));
    __m128 k1 = _mm_setr_ps(float(f + 2), float(f + 2), float(f + 3), float(f + 3));
    for (; f + 4 <= rampFrames; f += 4) {
        __m128 first, second;
        sources(f, first, second);
        add(f, _mm_mul_ps(_mm_add_ps(g0v, _mm_mul_ps(k0, stepv)), first),
            _mm_mul_ps(_mm_add_ps(g0v, _mm_mul_ps(k1, stepv)), second));
        k0 = _mm_add_ps(k0, four);
        k1 = _mm_add_ps(k1, four);
    }
#endif
    for (; f < rampFrames; ++f) {
        const float k = float(f);
        for (int c = 0; c < 2; ++c) out[2 * f + c] += (g0[c] + k * step[c]) * in[SC * f + (SC == 2 ? c : 0)];
    }
#if defined(__SSE2__)
    // Same order for the hold section: hold is passed as g0 and the step is not used.
    if (g_hasAvx2) f = MixPairAvx2<SC, false>(in, out, f, frames, hold, step);
    const __m128 holdv = _mm_setr_ps(hold[0], hold[1], hold[0], hold[1]);
    for (; f + 4 <= frames; f += 4) {
        __m128 first, second;
        sources(f, first, second);
        add(f, _mm_mul_ps(holdv, first), _mm_mul_ps(holdv, second));
    }
#endif
    for (; f < frames; ++f)
        for (int c = 0; c < 2; ++c) out[2 * f + c] += hold[c] * in[SC * f + (SC == 2 ? c : 0)];
}

}  // namespace

void Mix(ALCdevice_struct* device, int sourceChannels, const float* samples, int outputChannels, float* target,
         const SMixingParams& previous, const SMixingParams& next, int rampLength, int startFrame, int frames)
{
    const int D = outputChannels;
    // Both pointers start at startFrame; source and output are interleaved with sourceChannels and
    // D floats per frame.
    const float* in = samples + size_t(startFrame) * sourceChannels;
    float* out = target + size_t(startFrame) * D;
    if (D == 2 && (sourceChannels == 1 || sourceChannels == 2)) {
        // A voice on a stereo pair: each output takes one source channel (a stereo source's
        // other channel is routed to it with 0), so both run in one pass. A channel that neither
        // ramps nor is heard takes a gain of 0 there.
        GainRun runs[2];
        bool direct = true;
        for (int j = 0; j < 2; ++j) {
            const int c = sourceChannels == 2 ? j : 0;
            const float w = get_mix_gain(device, sourceChannels, D, c, j);
            // The one-pass path needs each output to hear only its own source channel. Any cross
            // routing sends the voice to the general loops below.
            if (sourceChannels == 2 && get_mix_gain(device, sourceChannels, D, 1 - c, j) != 0.0f) direct = false;
            runs[j] = GainRunOf(previous.gains[j] * w, next.gains[j] * w, rampLength, frames);
            // Keeps a silent, non-ramping channel at gain 0 across the partner's ramp span,
            // matching its zeroed hold.
            if (runs[j].rampFrames == 0 && runs[j].hold == 0.0f) runs[j].g0 = 0.0f;
        }
        if (direct) {
            if (runs[0].rampFrames == 0 && runs[1].rampFrames == 0 && runs[0].hold == 0.0f && runs[1].hold == 0.0f) return;
            if (sourceChannels == 1)
                MixPair<1>(in, out, runs, frames);
            else
                MixPair<2>(in, out, runs, frames);
            return;
        }
    }
    // General path: every source channel is added to every output channel with that pair's routing
    // weight and its own gain ramp.
    for (int c = 0; c < sourceChannels; ++c) {
        for (int j = 0; j < D && j < 9; ++j) {
            const float w = get_mix_gain(device, sourceChannels, D, c, j);
            const GainRun run = GainRunOf(previous.gains[j] * w, next.gains[j] * w, rampLength, frames);
            MixChannel(in + c, sourceChannels, out + j, D, run, frames);
        }
    }
}

ResampleFunc GetResampler(uint32_t channels, uint32_t bytesPerSample)
{
    if (channels == 1) {
        if (bytesPerSample == 1) return Resample<uint8_t, 1>;
        if (bytesPerSample == 2) return Resample<int16_t, 1>;
        if (bytesPerSample == 4) return Resample<float, 1>;
    } else if (channels == 2) {
        if (bytesPerSample == 1) return Resample<uint8_t, 2>;
        if (bytesPerSample == 2) return Resample<int16_t, 2>;
        if (bytesPerSample == 4) return Resample<float, 2>;
    }
    return nullptr;
}

uint32_t ResampleStep(const ALsource* source, const ALbuffer* buffer, uint32_t outputFrequency)
{
    if (outputFrequency == 0) return 0;
    // Output frames per input frame, scaled by pitch and Doppler, in 14-bit fixed point. Example:
    // a 24000 Hz buffer at pitch 1 on a 48000 Hz device steps 8192, half a frame.
    const float step = float(buffer->frequency) * (source->pitchFactor * source->pitch) / float(outputFrequency) * float(kFracOne);
    // A negative or absurd factor (a source racing towards the listener) cannot run backwards.
    if (!(step > 0.0f)) return 0;
    if (step >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(step);
}

// ---------------------------------------------------------------------------------------------
// Output-block list

void AddMixBuffer(void* block, int frames, int channels, int bytes)
{
    if (g_currMixBuffer >= g_nMixBuffers) {
        // Grows by half, to at least 2 entries. If the reallocation fails, this block is not
        // recorded and the list is unchanged.
        const int capacity = std::max(2, g_nMixBuffers * 3 / 2);
        auto* grown = static_cast<MixBufferEntry*>(vx_realloc(g_ppMixBuffers, sizeof(MixBufferEntry) * capacity));
        if (grown == nullptr) return;
        g_ppMixBuffers = grown;
        g_nMixBuffers = capacity;
    }
    g_ppMixBuffers[g_currMixBuffer++] = {block, frames, channels, bytes};
}

void ResetMixBuffer()
{
    g_currMixBuffer = 0;
}

// ---------------------------------------------------------------------------------------------
// One period

namespace {

thread_local PeriodScratch t_period;

void MixSource(ALCcontext_struct* ctx, const ListenerBasis& basis, ALCdevice_struct* device, ALsource* s, AudioMixer* mixer,
               int F, int D, bool panned)
{
    AudioBus* bus = s->bus;
    // A source without a bus is attached to the main bus and keeps it.
    if (bus == nullptr) {
        bus = mixer->GetMainBus();
        s->bus = bus;
    }
    float* target = bus->GetMixBuffer().GetData();
    ALbuffer* buffer = s->currentBuffer;

    int n = F;
    s->framesToAdvance = 0;
    const int64_t mixerTime = g_mixerTimestamp.load();
    // A delayed start applies only before the source has played anything and after a first period
    // has been mixed. Example: at 48000 Hz with a difference of 10000, d = 480, so output starts
    // 480 frames in, 1120 frames are mixed, and aluAdvanceSource moves the source by those 1120. A
    // delay under one frame, negative, or a whole period or more is not applied, and the source
    // mixes from the period's start.
    if (s->sampleOffset == 0 && mixerTime > 0) {
        // The delay is counted in output frames, at the device's rate: the buffer's own rate would
        // start a sound of another rate too early or too late.
        int64_t d = int64_t(device->frequency) * (s->playTime - mixerTime);
        if (d >= 1000000) {
            d /= 1000000;
            if (d < F) {
                target += d * D;
                n = F - static_cast<int>(d);
                s->framesToAdvance = n;
            }
        }
    }

    const bool first = s->firstMix;
    // On the first mix the previous parameters equal the current ones, and the ramp length is 0,
    // so no ramp comes in from zero.
    if (first) {
        s->appliedGain = s->gain;
        s->previous = SourceParams(*s, basis, ctx, device, s->gain, panned);
        s->firstMix = false;
    }
    const SMixingParams P = SourceParams(*s, basis, ctx, device, s->gain, panned);

    // Set before the resampler is looked up, so that a format without one still advances.
    s->pitchFactor = P.pitchFactor;
    const uint32_t channels = channelsFromFormat(buffer->format);
    const uint32_t bytes = bytesFromFormat(buffer->format);
    ResampleFunc resample = GetResampler(channels, bytes);
    if (resample == nullptr) {
        dbg_csol->Output("no mixing function for %d source channels %d source bytes\n", int(channels), int(bytes));
        s->previous = P;
        s->appliedGain = s->gain;
        return;
    }
    float* scratch = mixer->GetTempMixBuffer().GetData();
    const int r = resample(s, scratch, n, ResampleStep(s, buffer, device->frequency));
    // Unpanned mixing ramps from P to P and so holds steady. Only the frames the resampler
    // produced are added; the rest of the period is left as it was.
    Mix(device, static_cast<int>(channels), scratch, D, target, panned ? s->previous : P, P, first ? 0 : n, 0, std::min(r, n));
    s->previous = P;
    s->appliedGain = s->gain;
}

}  // namespace

void aluMixData(ALCdevice_struct* device, void* block, int frames, bool panned)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    AudioMixer* mixer = g_pAudioMixer.load(std::memory_order_acquire);
    if (ctx == nullptr || mixer == nullptr || device == nullptr || frames <= 0) return;
    // The mixer lock is taken before the context lock and released after it.
    if (!AudioMixer::Lock()) return;
    // The main bus goes under the lock (DestroyBus), so it is looked at under it.
    if (mixer->GetMainBus() == nullptr) {
        AudioMixer::Unlock();
        return;
    }
    ctx->lock.Lock();

    const uint32_t deviceMask = device->listenerMask;
    std::vector<ALsource*>& selected = t_period.selected;
    selected.clear();
    uint32_t S = 0;
    for (ALsource* s = ctx->firstSource; s != nullptr; s = s->next) {
        if (s->state != AL_PLAYING || s->currentBuffer == nullptr || (s->listenerMask & deviceMask) == 0) continue;
        selected.push_back(s);
        // S, the widest source format, and D size the mixer's buffers for this period.
        S = std::max(S, channelsFromFormat(s->currentBuffer->format));
    }

    const int D = static_cast<int>(channelsFromFormat(device->outputFormat));
    const int B = static_cast<int>(bytesFromFormat(device->outputFormat));
    mixer->ResizeAndClearBuffers(S, D, frames);
    const ListenerBasis basis = ListenerBasisOf(ctx);
    // The listener basis is computed once and shared by every source this period.
    for (ALsource* s : selected) MixSource(ctx, basis, device, s, mixer, frames, D, panned);

    AudioBuffer& scratch = mixer->GetTempMixBuffer();
    scratch.ExpandToFit(D, frames);
    float* sum = scratch.GetData();
    // Process leaves the period's sum, D interleaved floats per frame, in the temporary buffer.
    mixer->Process(sum, D, frames);

    const size_t count = size_t(D) * size_t(frames);
    if (B == 4) {
        std::memcpy(block, sum, count * sizeof(float));
    } else if (B == 2) {
        auto* out = static_cast<int16_t*>(block);
        for (size_t i = 0; i < count; ++i) {
            const float v = sum[i] * 32768.0f;
            // Scaled by 32768 and clamped to the int16 range. NaN fails v == v and becomes 0.
            out[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : v == v ? static_cast<int16_t>(v) : int16_t(0);
        }
    }
    AddMixBuffer(block, frames, D, B);
    // Stamped after the mix so the next period measures start delays from this one.
    g_mixerTimestamp = Timing_Time();
    ctx->lock.Unlock();
    AudioMixer::Unlock();
}

void aluAdvanceSource(ALCdevice_struct* device, int frames)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (ctx == nullptr || device == nullptr) return;
    std::vector<uint32_t>& finished = t_period.finished;
    finished.clear();
    ctx->lock.Lock();
    for (ALsource* s = ctx->firstSource; s != nullptr; s = s->next) {
        ALbuffer* buffer = s->currentBuffer;
        if (s->state != AL_PLAYING || buffer == nullptr) continue;
        // A source that started partway through this period moves only by the frames it was mixed
        // for.
        const uint32_t n = s->framesToAdvance > 0 ? uint32_t(s->framesToAdvance) : uint32_t(frames);
        const uint32_t step = ResampleStep(s, buffer, device->frequency);
        const uint32_t t = n * step + s->offsetFraction;
        uint32_t before = s->sampleOffset;
        s->sampleOffset += t >> kFracBits;
        s->offsetFraction = t & kFracMask;
        for (;;) {
            buffer = s->currentBuffer;
            // Wraps only when this advance crossed loopEnd from before it, so a source already
            // past the loop plays to the buffer's end. The length test keeps the modulo from
            // dividing by zero.
            if (s->looping && before < buffer->loopEnd && s->sampleOffset >= buffer->loopEnd &&
                buffer->LoopSectionLength() > 0) {
                s->sampleOffset = (s->sampleOffset - buffer->loopEnd) % buffer->LoopSectionLength() + buffer->loopStart;
                continue;
            }
            if (s->sampleOffset < buffer->frameCount) break;
            // With a queue, playback moves into the next buffer and counts the old one processed.
            // At the end of the queue, or without one, the source stops with its offset reset and
            // its id is reported.
            if (s->buffersQueued > 0) {
                s->sampleOffset -= buffer->frameCount;
                s->currentBuffer = buffer->queueNext;
                ++s->buffersProcessed;
                // The new buffer is entered from its start.
                before = 0;
                if (s->currentBuffer != nullptr) continue;
                s->state = AL_STOPPED;
                s->sampleOffset = 0;
            } else {
                s->state = AL_STOPPED;
                s->sampleOffset = 0;
            }
            finished.push_back(s->id);
            break;
        }
    }
    // Blocks listed since the last advance are dropped here, so the list covers the mixes between
    // two advances.
    ResetMixBuffer();
    ctx->lock.Unlock();
    // Finished sources are reported after the context lock is released.
    if (!finished.empty()) g_EndOfPlaybackManager.QueueFinishedSources(finished.data(), static_cast<int>(finished.size()));
}
