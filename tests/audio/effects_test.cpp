// The filter, equaliser, delay, reverb, tremolo and bitcrusher effects, each checked against an
// independent computation in numpy/scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "audio/bitcrusher_effect.h"
#include "audio/delay_effect.h"
#include "audio/eq_effect.h"
#include "audio/filter_effect.h"
#include "audio/reverb_effect.h"
#include "audio/tremolo_effect.h"
#include "audio_world.h"
#include "script/variable_access.h"
#include "support/script_error.h"
#include "value/conversions.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

namespace {

using audiotest::Numbers;
using audiotest::Python;

// Structs made by a test and freed with it (an equaliser's bands too, as no collector runs).
class Structs {
public:
    // Frees every owned struct in creation order; for an equaliser its non-null bands are freed
    // first, because reading m_bandStructs after the equaliser itself is freed would touch
    // released memory.
    ~Structs()
    {
        for (AudioEffectStruct* s : owned_) {
            if (s->GetType() == AudioEffect::EQ)
                for (AudioEffectStruct* band : static_cast<EQEffectStruct*>(s)->m_bandStructs)
                    if (band != nullptr) VXObjectBase::Free(band, false);
            VXObjectBase::Free(s, false);
        }
    }
    // Records ownership before applying any parameter, so the struct is still freed with the
    // others if a SetParam call throws while script errors are set to throw.
    AudioEffectStruct* Make(AudioEffect::Type type, std::map<size_t, float> params = {}, VXObjectBase* options = nullptr)
    {
        AudioEffectStruct* s = AudioEffectStruct::Create(type, options);
        owned_.push_back(s);
        // The map is keyed by parameter index, so parameters are applied in ascending index order;
        // an index given twice can't occur, as map keys are unique.
        for (const auto& [index, value] : params) s->SetParam(index, value);
        return s;
    }

private:
    std::vector<AudioEffectStruct*> owned_;
};

// Runs the effect over interleaved input in blocks of 480 frames (a 10 ms period).
std::vector<float> ProcessAll(AudioEffect& fx, std::vector<float> samples, size_t channels, size_t block = 480)
{
    // Integer division: samples past the last whole frame are never handed to the effect and come
    // back unchanged.
    const size_t frames = samples.size() / channels;
    // The last call gets only the remaining frames, e.g. 4000 frames in blocks of 333 make twelve
    // full blocks and a final one of 4; the effect works in place on the copy, which is then
    // returned.
    for (size_t f = 0; f < frames; f += block) fx.Process(samples.data() + f * channels, channels, std::min(block, frames - f));
    return samples;
}

// Nine significant digits are enough to round-trip any float, so the numbers the scripts read are
// exactly the samples the effects saw.
std::string Join(const std::vector<float>& values)
{
    std::ostringstream out;
    out.precision(9);
    for (float v : values) out << v << ' ';
    return out.str();
}

// Frame 0 holds 1 in every channel and every later frame is silent.
std::vector<float> Impulse(size_t frames, size_t channels)
{
    std::vector<float> x(frames * channels, 0.0f);
    for (size_t k = 0; k < channels; ++k) x[k] = 1.0f;
    return x;
}

// A linear congruential generator: the same seed always gives the same samples. The top 24 bits of
// the state are divided by 2^24, giving [0, 1), then shifted to [-0.5, 0.5).
std::vector<float> Noise(size_t count, uint32_t seed)
{
    std::vector<float> x(count);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

// Compares element by element with an absolute tolerance and reports at most five mismatches, so
// one wrong parameter doesn't flood the log; a size mismatch ends the check at once.
void ExpectClose(const std::vector<float>& got, const std::vector<double>& want, double tolerance, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < got.size() && bad < 5; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance)) {
            ++bad;
            ADD_FAILURE() << what << ": sample " << i << " is " << got[i] << ", expected " << want[i];
        }
}

// The cookbook coefficients in single precision, as numpy computes them: (b0, b1, b2), (1, a1, a2).
const char* kCookbook = R"(
import numpy as np
f32 = np.float32
def coeffs(kind, fs, f, q, g):
    w0 = f32(f32(f) * f32(6.2831855)) / f32(fs)
    sn, cs = np.sin(w0, dtype=f32), np.cos(w0, dtype=f32)
    al = sn / (f32(2) * f32(q))
    one, two = f32(1), f32(2)
    if kind == 'lpf':
        b = [(one - cs) / two, one - cs, (one - cs) / two]; a = [one + al, -two * cs, one - al]
    elif kind == 'hpf':
        b = [(one + cs) / two, -(one + cs), (one + cs) / two]; a = [one + al, -two * cs, one - al]
    else:
        A = np.sqrt(f32(g)); sA = np.sqrt(A)
        if kind == 'peak':
            b = [one + al * A, -two * cs, one - al * A]; a = [one + al / A, -two * cs, one - al / A]
        elif kind == 'hishelf':
            b = [A * ((A + 1) + (A - 1) * cs + two * sA * al), -two * A * ((A - 1) + (A + 1) * cs),
                 A * ((A + 1) + (A - 1) * cs - two * sA * al)]
            a = [(A + 1) - (A - 1) * cs + two * sA * al, two * ((A - 1) - (A + 1) * cs),
                 (A + 1) - (A - 1) * cs - two * sA * al]
        else:
            b = [A * ((A + 1) - (A - 1) * cs + two * sA * al), two * A * ((A - 1) - (A + 1) * cs),
                 A * ((A + 1) - (A - 1) * cs - two * sA * al)]
            a = [(A + 1) + (A - 1) * cs + two * sA * al, -two * ((A - 1) + (A + 1) * cs),
                 (A + 1) + (A - 1) * cs - two * sA * al]
    a0 = a[0]
    return np.array([f32(v / a0) for v in b], dtype=np.float64), np.array([1.0, f32(a[1] / a0), f32(a[2] / a0)])
)";

// Gives the coefficient script's name for a filter type; any type not listed falls to "loshelf".
const char* KindName(AudioEffect::Type type)
{
    switch (type) {
    case AudioEffect::LPF2: return "lpf";
    case AudioEffect::HPF2: return "hpf";
    case AudioEffect::PeakEQ: return "peak";
    case AudioEffect::HiShelf: return "hishelf";
    default: return "loshelf";
    }
}

// The steady-state gain of a mono effect at hz, in dB: a sine through it, fitted over its last half.
double MeasuredGainDb(AudioEffect& fx, double hz, double fs)
{
    // One second of a 0.5-amplitude sine at the effect's rate, processed mono in the default
    // blocks of 480.
    const size_t n = static_cast<size_t>(fs);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * double(i) / fs));
    const std::vector<float> y = ProcessAll(fx, x, 1);
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    // Only the second half is fitted, so the filter's start-up transient doesn't bias the
    // amplitude.
    for (size_t i = n / 2; i < n; ++i) {
        const double s = std::sin(2 * M_PI * hz * double(i) / fs), c = std::cos(2 * M_PI * hz * double(i) / fs);
        ss += s * s, sc += s * c, cc += c * c, ys += y[i] * s, yc += y[i] * c;
    }
    // The output is fitted as a·sin + b·cos by least squares; det is the determinant of the 2×2
    // normal equations, solved on the next line by Cramer's rule.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    // Gain relative to the input amplitude, e.g. a fitted amplitude of 0.25 gives 20·log10(0.5) ≈
    // -6.02 dB.
    return 20 * std::log10(std::hypot(a, b) / 0.5);
}

// ---- Filters ----

TEST(FilterEffects, FrequencyResponseMatchesTheCookbookDesign)
{
    // One filter design: type, device rate and the frequency, Q and linear gain parameters (gain
    // is ignored by the pass filters in the coefficient script).
    struct Case {
        AudioEffect::Type type;
        uint32_t fs;
        float freq, q, gain;
    } cases[] = {
        {AudioEffect::LPF2, 48000, 500, 1.5f, 1},      // defaults
        {AudioEffect::HPF2, 48000, 1500, 1.5f, 1},
        {AudioEffect::LPF2, 48000, 20000, 100, 1},     // upper limits
        {AudioEffect::HPF2, 48000, 10, 1, 1},          // lower limits
        {AudioEffect::LPF2, 44100, 10, 1, 1},
        {AudioEffect::HPF2, 48000, 20000, 100, 1},
        {AudioEffect::PeakEQ, 48000, 1500, 1, 0.01f},
        {AudioEffect::PeakEQ, 48000, 1000, 100, 4},
        {AudioEffect::PeakEQ, 48000, 3000, 1, 0.000001f},
        {AudioEffect::PeakEQ, 32000, 3000, 2, 1000},
        {AudioEffect::HiShelf, 48000, 5000, 1, 7.943282f},
        {AudioEffect::HiShelf, 48000, 20000, 1, 0.01f},
        {AudioEffect::LoShelf, 48000, 200, 1, 3.9810717f},
        {AudioEffect::LoShelf, 44100, 10, 1, 100},
    };
    // Every case is measured at these eight frequencies, all below half of the lowest rate used
    // (32000 Hz).
    const double probes[] = {30, 100, 300, 1000, 3000, 6000, 12000, 15000};
    // The script reads one line per case, "kind fs f q g" followed by the probe frequencies, and
    // prints the expected dB for each probe.
    std::ostringstream program, expectedIn;
    program << kCookbook << R"(
import sys
from scipy.signal import freqz
for line in sys.stdin:
    kind, fs, f, q, g, *hz = line.split()
    b, a = coeffs(kind, float(fs), float(f), float(q), float(g))
    _, h = freqz(b, a, worN=[float(v) for v in hz], fs=float(fs))
    print(' '.join('%.6f' % (20 * np.log10(max(abs(v), 1e-12))) for v in h))
)";
    std::vector<double> measured;
    for (const Case& c : cases) {
        // The world runs the mixer at the case's rate, the rate the effects created inside it
        // design for; the script is given the same rate.
        audiotest::MixWorld world(AL_FORMAT_MONO_FLOAT32, c.fs);
        // Parameter 0 is the bypass flag (0: processing), then frequency, Q and gain.
        const float params[] = {0, c.freq, c.q, c.gain};
        std::shared_ptr<AudioEffect> fx = AudioEffect::Create(c.type, params);
        expectedIn << KindName(c.type) << ' ' << c.fs << ' ' << c.freq << ' ' << c.q << ' ' << c.gain;
        for (double hz : probes) {
            expectedIn << ' ' << hz;
            // A fresh instance per probe: each measures from silence.
            std::shared_ptr<AudioEffect> probe = AudioEffect::Create(c.type, params);
            measured.push_back(MeasuredGainDb(*probe, hz, c.fs));
        }
        expectedIn << '\n';
    }
    // The expected values come back in the order the measurements were pushed: case by case, probe
    // by probe within each case.
    const std::vector<double> expected = Numbers(Python(program.str(), expectedIn.str()));
    ASSERT_EQ(expected.size(), measured.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The flat index splits into case and probe, e.g. index 19 is case 2 (the 20 kHz low-pass)
        // at probe 3, 1000 Hz.
        const Case& c = cases[i / std::size(probes)];
        // Deep stop bands sit near the float noise floor: there a small absolute error is enough.
        const double tolerance = expected[i] > -60 ? 0.05 : 3.0;
        EXPECT_NEAR(measured[i], expected[i], tolerance)
            << KindName(c.type) << " f=" << c.freq << " q=" << c.q << " gain=" << c.gain << " fs=" << c.fs
            << " at " << probes[i % std::size(probes)] << " Hz";
    }
}

TEST(FilterEffects, StereoNoiseFollowsScipyLfilterSampleBySample)
{
    const AudioEffect::Type types[] = {AudioEffect::LPF2, AudioEffect::HPF2, AudioEffect::PeakEQ,
                                       AudioEffect::HiShelf, AudioEffect::LoShelf};
    // 8000 samples, i.e. 4000 stereo frames.
    const std::vector<float> noise = Noise(2 * 4000, 7);
    std::ostringstream input;
    std::vector<float> outputs;
    for (AudioEffect::Type type : types) {
        // Bypass off, 2500 Hz, Q 3, gain 5, the same values the script designs with at 48000 Hz.
        const float params[] = {0, 2500, 3, 5};
        std::shared_ptr<AudioEffect> fx = AudioEffect::Create(type, params);
        // Blocks of 333 frames don't divide the input evenly, so the filter state must carry
        // correctly across uneven block edges.
        const std::vector<float> y = ProcessAll(*fx, noise, 2, 333);
        outputs.insert(outputs.end(), y.begin(), y.end());
        input << KindName(type) << '\n';
    }
    // The first input line is the noise and each following line a filter kind; each channel is
    // filtered on its own by lfilter from rest, matching a fresh instance.
    std::string program = std::string(kCookbook) + R"(
import sys
from scipy.signal import lfilter
lines = sys.stdin.read().split('\n')
x = np.array([float(v) for v in lines[0].split()]).reshape(-1, 2)
for kind in lines[1:]:
    if not kind: continue
    b, a = coeffs(kind, 48000.0, 2500, 3, 5)
    y = np.stack([lfilter(b, a, x[:, 0]), lfilter(b, a, x[:, 1])], axis=1)
    print(' '.join('%.8f' % v for v in y.reshape(-1)))
)";
    const std::vector<double> expected = Numbers(Python(program, Join(noise) + "\n" + input.str()));
    // An absolute tolerance of 2e-5 on noise in [-0.5, 0.5).
    ExpectClose(outputs, expected, 2e-5, "filtered noise");
}

TEST(FilterEffects, BypassLeavesTheBlockButKeepsTheHistoriesRunning)
{
    // 960 stereo frames; each half below is 480 frames, exactly one block.
    const std::vector<float> noise = Noise(2 * 960, 3);
    const float params[] = {0, 800, 2, 0.3f};
    for (AudioEffect::Type type : {AudioEffect::LPF2, AudioEffect::PeakEQ}) {
        std::shared_ptr<AudioEffect> plain = AudioEffect::Create(type, params);
        std::shared_ptr<AudioEffect> bypassed = AudioEffect::Create(type, params);
        const std::vector<float> reference = ProcessAll(*plain, noise, 2);
        std::vector<float> first(noise.begin(), noise.begin() + 960), second(noise.begin() + 960, noise.end());
        // Parameter 0 set to 1 bypasses the effect for the first half.
        bypassed->UpdateParam(0, 1);
        // While bypassed, the block must come back exactly as it went in.
        EXPECT_EQ(ProcessAll(*bypassed, first, 2), first);
        bypassed->UpdateParam(0, 0);
        const std::vector<float> after = ProcessAll(*bypassed, second, 2);
        // Bit-identical to the uninterrupted run from the 481st frame on: this holds only if the
        // filter histories were updated during the bypassed half.
        EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + 960)) << KindName(type);
    }
}

TEST(FilterEffects, UnityGainBandsAndShelvesPassTheSignal)
{
    const std::vector<float> noise = Noise(2000, 11);
    // With gain 1 the square root of the gain is 1, so in the cookbook design b equals a and the
    // filter reduces to the identity; float rounding is allowed 1e-5.
    for (AudioEffect::Type type : {AudioEffect::PeakEQ, AudioEffect::HiShelf, AudioEffect::LoShelf}) {
        const float params[] = {0, 1200, 4, 1};
        std::shared_ptr<AudioEffect> fx = AudioEffect::Create(type, params);
        const std::vector<float> y = ProcessAll(*fx, noise, 1);
        for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], noise[i], 1e-5) << KindName(type) << " sample " << i;
    }
}

TEST(FilterEffects, FrequenciesAreHeldToHalfTheDeviceRate)
{
    Structs structs;
    struct {
        uint32_t fs;
        AudioEffect::Type type;
        // The frequency asked for and the one the struct is expected to keep: held to [10,
        // min(20000, rate / 2)], e.g. 15000 at 22050 Hz becomes 11025 and 2 Hz becomes 10.
        float asked, stored;
    } cases[] = {{48000, AudioEffect::PeakEQ, 30000, 20000}, {32000, AudioEffect::PeakEQ, 20000, 16000},
                 {32000, AudioEffect::LPF2, 17000, 16000}, {22050, AudioEffect::HiShelf, 15000, 11025},
                 {48000, AudioEffect::HPF2, 2, 10}};
    for (const auto& c : cases) {
        audiotest::MixWorld world(AL_FORMAT_STEREO_FLOAT32, c.fs);
        // Parameter 1 is the frequency; the clamp depends on the world's rate, so the struct is
        // made inside the world.
        AudioEffectStruct* s = structs.Make(c.type, {{1, c.asked}});
        EXPECT_EQ(s->GetParam(1), c.stored) << c.fs << " " << c.asked;
        // The instance is made after the parameter was set, so it must start from the clamped
        // value, not the one asked for.
        std::shared_ptr<AudioEffect> fx = s->CreateInstance();
        // Pass filters keep their frequency as m_cutoff, band filters as m_freq.
        const float f = c.type == AudioEffect::HPF2 || c.type == AudioEffect::LPF2
                            ? static_cast<PassFilterEffect*>(fx.get())->m_cutoff
                            : static_cast<BandFilterEffect*>(fx.get())->m_freq;
        EXPECT_EQ(f, c.stored);
        // Hands the instance back to the struct before the next case's world replaces this one.
        s->DestroyInstance(fx);
    }
}

TEST(FilterEffects, FiltersAtHalfTheRateOfASlowDeviceStayBounded)
{
    // A 32 kHz device holds a 20 kHz cutoff to 16 kHz, right at half the rate.
    audiotest::MixWorld world(AL_FORMAT_STEREO_FLOAT32, 32000);
    // One second of stereo noise at the slow rate, fed three times in a row.
    const std::vector<float> noise = Noise(2 * 32000, 17);
    const AudioEffect::Type types[] = {AudioEffect::LPF2, AudioEffect::HPF2, AudioEffect::PeakEQ,
                                       AudioEffect::HiShelf, AudioEffect::LoShelf};
    for (AudioEffect::Type type : types) {
        for (float q : {1.0f, 1.5f, 100.0f}) {
            // 20000 Hz is held to 16000 Hz here, so w0 is π and the cookbook design sits at its
            // edge; each type is tried at the lowest, a middle and the highest Q with gain 2.
            const float params[] = {0, 20000, q, 2};
            std::shared_ptr<AudioEffect> fx = AudioEffect::Create(type, params);
            float peak = 0;
            for (int second = 0; second < 3; ++second)
                for (float v : ProcessAll(*fx, noise, 2)) peak = std::max(peak, std::fabs(v));
            // Noise in [-0.5, 0.5) through a gain of 2 stays well under 4 if the recursion is
            // stable; an unstable filter would grow without bound over three seconds.
            EXPECT_LT(peak, 4.0f) << KindName(type) << " q " << q;
        }
    }
}

// ---- The equaliser ----

VXObjectBase* NewOptions(const std::map<std::string, RValue>& members)
{
    RValue v;
    // The value is set undefined before the standard object constructor fills it with a new
    // object.
    SetUndefined(&v);
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    // Each member is added under its name; the caller frees the returned object.
    for (const auto& [name, value] : members) v.pObj->Add(name.c_str(), value);
    return v.pObj;
}

TEST(EQEffect, BandsTakeTheirTableValuesWithOrWithoutOptions)
{
    Structs structs;
    // Four option sets: empty, "eq2" as a plain number, and "eq1" as an object carrying a gain of
    // 2 (eq1Options is the inner object).
    VXObjectBase* empty = NewOptions({});
    VXObjectBase* withNumber = NewOptions({{"eq2", RealRValue(5)}});
    VXObjectBase* eq1Options = NewOptions({{"gain", RealRValue(2)}});
    VXObjectBase* withStruct = NewOptions({{"eq1", ObjectRValue(eq1Options)}});
    struct {
        const char* what;
        VXObjectBase* options;
        float freq[8], gain[8];  // gain -1: the band has none
    } cases[] = {
        {"no options", nullptr, {10, 200, 500, 1000, 2000, 3000, 5000, 20000},
         {-1, 3.9810717f, 0.06309573f, 1, 1, 1, 7.943282f, -1}},
        {"empty options", empty, {10, 200, 500, 1000, 2000, 3000, 5000, 20000}, {-1, 1, 1, 1, 1, 1, 1, -1}},
        {"a number for eq2", withNumber, {10, 200, 500, 1000, 2000, 3000, 5000, 20000}, {-1, 1, 1, 1, 1, 1, 1, -1}},
        // A band given as a struct takes the peaking band's own defaults.
        {"a struct for eq1", withStruct, {10, 200, 1500, 1000, 2000, 3000, 5000, 20000}, {-1, 1, 2, 1, 1, 1, 1, -1}},
    };
    for (const auto& c : cases) {
        auto* eq = static_cast<EQEffectStruct*>(structs.Make(AudioEffect::EQ, {}, c.options));
        // Every band's Q is expected to be 1; its gain is checked only where the case gives one.
        for (int b = 0; b < EQEffect::NUM_BANDS; ++b) {
            AudioEffectStruct* band = eq->GetBand(b);
            EXPECT_EQ(band->GetParam(1), c.freq[b]) << c.what << " band " << b;
            EXPECT_EQ(band->GetParam(2), 1.0f) << c.what << " band " << b;
            // Float equality within a few ULPs, as the gains come from dB conversions.
            if (c.gain[b] >= 0) EXPECT_FLOAT_EQ(band->GetParam(3), c.gain[b]) << c.what << " band " << b;
        }
        // Only the four outer bands' types are checked: high-pass, low shelf, high shelf and
        // low-pass.
        EXPECT_EQ(eq->GetBand(0)->GetType(), AudioEffect::HPF2);
        EXPECT_EQ(eq->GetBand(1)->GetType(), AudioEffect::LoShelf);
        EXPECT_EQ(eq->GetBand(6)->GetType(), AudioEffect::HiShelf);
        EXPECT_EQ(eq->GetBand(7)->GetType(), AudioEffect::LPF2);
    }
    // The option objects are freed by the test itself, since Structs frees only effect structs and
    // their bands.
    for (VXObjectBase* o : {empty, withNumber, eq1Options, withStruct}) VXObjectBase::Free(o, false);
}

TEST(EQEffect, DefaultCascadeMatchesTheProductOfItsBandsAndFollowsBandChanges)
{
    Structs structs;
    // An equaliser with the table defaults: the script's band list repeats them in order, with EQ3
    // as the 2000 Hz peak.
    auto* eq = static_cast<EQEffectStruct*>(structs.Make(AudioEffect::EQ));
    std::shared_ptr<AudioEffect> fx = eq->CreateInstance();
    const std::vector<float> noise = Noise(2 * 6000, 5);
    std::vector<float> y = ProcessAll(*fx, noise, 2);
    // A band's parameter set through its struct reaches the running equaliser.
    eq->GetBand(EQEffect::EQ3)->SetParam(3, 0.25f);
    // A new instance starts with clear histories, like the second pass of the script's loop, which
    // starts filtering from rest.
    std::shared_ptr<AudioEffect> fx2 = eq->CreateInstance();
    const std::vector<float> y2 = ProcessAll(*fx2, noise, 2);
    // Both runs are concatenated, matching the script's two output lines for EQ3 gains 1 and 0.25.
    y.insert(y.end(), y2.begin(), y2.end());
    const std::string program = std::string(kCookbook) + R"(
import sys
from scipy.signal import lfilter
x = np.array([float(v) for v in sys.stdin.read().split()]).reshape(-1, 2)
db = lambda d: np.float32(10 ** (d / 20))
for eq3 in (1.0, 0.25):
    bands = [('hpf', 10, 1, 1), ('loshelf', 200, 1, db(12)), ('peak', 500, 1, db(-24)), ('peak', 1000, 1, 1),
             ('peak', 2000, 1, eq3), ('peak', 3000, 1, 1), ('hishelf', 5000, 1, db(18)), ('lpf', 20000, 1, 1)]
    y = x.copy()
    for kind, f, q, g in bands:
        b, a = coeffs(kind, 48000.0, f, q, g)
        y = np.stack([lfilter(b, a, y[:, 0]), lfilter(b, a, y[:, 1])], axis=1)
    print(' '.join('%.8f' % v for v in y.reshape(-1)))
)";
    const std::vector<double> expected = Numbers(Python(program, Join(noise)));
    // Single-precision recursions near the 10 Hz and 200 Hz poles drift by a few thousandths
    // against double precision; a wrong band, order or gain is off by tenths.
    ExpectClose(y, expected, 1e-2, "equalised noise");
}

TEST(EQEffect, BypassGivesTheDryBlockWhileTheBandsRunOn)
{
    Structs structs;
    auto* eq = static_cast<EQEffectStruct*>(structs.Make(AudioEffect::EQ));
    // A second, never-bypassed equaliser with the same defaults supplies the expected wet signal.
    auto* reference = static_cast<EQEffectStruct*>(structs.Make(AudioEffect::EQ));
    std::shared_ptr<AudioEffect> fx = eq->CreateInstance();
    std::shared_ptr<AudioEffect> ref = reference->CreateInstance();
    const std::vector<float> noise = Noise(2 * 960, 9);
    std::vector<float> first(noise.begin(), noise.begin() + 960), second(noise.begin() + 960, noise.end());
    // Bypass is set on the struct and must reach the instance made from it.
    eq->SetParam(0, 1);
    EXPECT_EQ(ProcessAll(*fx, first, 2), first);
    eq->SetParam(0, 0);
    // The reference instance processes the whole noise, so its second half starts from filter
    // histories built on the first half.
    const std::vector<float> wet = ProcessAll(*ref, noise, 2);
    const std::vector<float> after = ProcessAll(*fx, second, 2);
    // Matching here means the bypassed instance's bands ran through the first half as well.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_FLOAT_EQ(after[i], wet[960 + i]) << i;
}

TEST(EQEffect, BandPropertiesGiveTheSameStructAndHaveNoSetter)
{
    // Script errors throw, so an unknown property name or a failed access ends the test with an
    // exception.
    testsupport::ScriptErrorsThrow();
    Structs structs;
    AudioEffectStruct* eq = structs.Make(AudioEffect::EQ);
    EXPECT_EQ(eq->m_class, std::string("EQEffect"));
    // The eight band property names, in band order.
    for (const char* name : {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"}) {
        VXRValue a, b;
        const int id = Code_Variable_Find_Slot_From_Name(eq, name);
        Variable_GetValue_Direct(eq, id, ARRAY_INDEX_NO_INDEX, &a, false, false);
        // Read twice: both reads must yield the same object, not a new struct per access.
        Variable_GetValue_Direct(eq, id, ARRAY_INDEX_NO_INDEX, &b, false, false);
        ASSERT_EQ(KIND_RValue(&a), uint32_t(VALUE_OBJECT)) << name;
        EXPECT_EQ(a.pObj, b.pObj) << name;
    }
}

// ---- Delay ----

TEST(DelayEffect, EchoesComeEveryDPlusOneFramesScaledByTheFeedback)
{
    struct {
        float time, feedback;
    } cases[] = {{0, 0}, {0, 0.5f}, {0.01f, 0.5f}, {0.0100104167f, 0.75f}, {0.2f, 1}, {5, 1}, {1, 0.3f}};
    std::ostringstream input;
    input.precision(9);
    std::vector<float> outputs;
    for (const auto& c : cases) {
        // Bypass off, time, feedback, and a mix of 1 so only the delayed signal is heard.
        const float params[] = {0, c.time, c.feedback, 1};
        DelayEffect fx(params);
        // The line always holds 240001 frames: 5 s, the longest time allowed, at 48000 Hz plus
        // one.
        ASSERT_EQ(fx.m_line.GetNumFrames(), 240001u);
        // Times of a second or more are run for 2.5 times the delay, e.g. 600000 frames for 5 s;
        // shorter times for 4000 frames, so 0.2 s (9601 frames to the first echo) stays silent
        // throughout.
        const size_t frames = c.time >= 1 ? static_cast<size_t>(48000 * c.time * 2.5f) : 4000;
        const std::vector<float> y = ProcessAll(fx, Impulse(frames, 2), 2);
        input << c.time << ' ' << c.feedback << ' ' << frames << '\n';
        for (size_t i = 0; i < frames; ++i) {
            // The impulse is the same on both channels, so the channels must match exactly and
            // only the left is compared.
            ASSERT_EQ(y[2 * i], y[2 * i + 1]) << i;
            outputs.push_back(y[2 * i]);
        }
    }
    // Echo e of a unit impulse lands e (k + 1) frames on, scaled by the feedback to the power
    // e - 1 and smeared by e passes through the fractional tap [(1 - w), w], with D = k + w.
    const std::string program = R"(
import sys, numpy as np
out = []
for line in sys.stdin:
    t, g, n = line.split()
    t, g, n = np.float32(t), float(np.float32(g)), int(n)
    d = float(np.float32(np.float32(48000) * t)); k = int(d); w = d - k
    y = np.zeros(n); kern = np.array([1.0]); e = 1
    while e * (k + 1) < n:
        kern = np.convolve(kern, [1 - w, w]) if w else kern
        amp = g ** (e - 1)
        start = e * (k + 1); seg = kern[: n - start] * amp
        y[start:start + len(seg)] += seg
        if amp == 0: break
        e += 1
    out.append(y)
print(' '.join('%.7g' % v for v in np.concatenate(out)))
)";
    const std::vector<double> expected = Numbers(Python(program, input.str()));
    ExpectClose(outputs, expected, 1e-4, "delay taps");
}

TEST(DelayEffect, TimeChangesGlideOverSevenHundredTwentyFrames)
{
    // 0.2 s is 9600 frames, no feedback and a wet-only mix.
    const float params[] = {0, 0.2f, 0, 1};
    DelayEffect fx(params);
    // A ramp of frame numbers: the output is the (fractional) frame number the tap reads.
    std::vector<float> x(22000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    std::vector<float> steady(x.begin(), x.begin() + 20000), glide(x.begin() + 20000, x.end());
    const std::vector<float> before = ProcessAll(fx, steady, 1);
    // The tap reads D + 1 frames back: 19999 - 9601 = 10398.
    EXPECT_EQ(before[19999], 19999.0f - 9601.0f);
    // Doubles the time to 19200 frames; the change is applied gradually from the next block.
    fx.SetTime(0.4f);
    const std::vector<float> y = ProcessAll(fx, glide, 1);
    for (size_t j : {size_t(0), size_t(359), size_t(700)}) {
        // During the glide the delay is expected to rise linearly over 720 frames, e.g. at j = 359
        // it is 14400 frames and the output 20359 - 14401 = 5958, allowed one frame's error.
        const double d = 48000 * (0.2 + 0.2 * double(j + 1) / 720);
        EXPECT_NEAR(y[j], double(20000 + j) - d - 1, 1.0) << j;
    }
    // By frame 1500 of this block the glide has ended: 21500 - 19201 = 2299.
    EXPECT_EQ(y[1500], 21500.0f - 19201.0f);
}
TEST(DelayEffect, EchoesOfABypassedStretchAreHeardAfterwards)
{
    // Bypassed, 480 frames, feedback 0.5, wet-only mix.
    const float params[] = {1, 0.01f, 0.5f, 1};
    DelayEffect fx(params);
    std::vector<float> x = Impulse(480, 1);
    EXPECT_EQ(ProcessAll(fx, x, 1), x);  // bypassed: dry
    fx.UpdateParam(0, 0);
    // These 1200 frames are frames 480 to 1679 of the stream, so index i here is frame 480 + i.
    const std::vector<float> y = ProcessAll(fx, std::vector<float>(1200, 0.0f), 1);
    // The impulse entered at frame 0; its echoes at 481 and 962 arrive within this block.
    EXPECT_EQ(y[0], 0.0f);
    // The first echo, D + 1 = 481 frames after the impulse, at full level.
    EXPECT_NEAR(y[481 - 480], 1.0f, 1e-6);
    // The second echo, 2 × 481 frames on, scaled once by the feedback.
    EXPECT_NEAR(y[962 - 480], 0.5f, 1e-6);
}

// ---- Reverb ----

TEST(Reverb1Effect, ImpulseResponseMatchesAnIndependentCombAndAllPassModel)
{
    struct {
        float size, damp;
    } cases[] = {{0.7f, 0.1f}, {0, 0}, {1, 1}, {1, 0}, {0.5f, 0.5f}};
    constexpr size_t kFrames = 12000;
    std::vector<float> outputs;
    std::ostringstream input;
    for (const auto& c : cases) {
        // Bypass off, room size, damping and a wet-only mix.
        const float params[] = {0, c.size, c.damp, 1};
        Reverb1Effect fx(params);
        // Size maps to comb feedback as 0.7 + 0.28·size, e.g. 0.7 gives 0.896 and 1 gives 0.98;
        // damping maps to 0.4·damp. The script uses the same maps.
        EXPECT_FLOAT_EQ(fx.m_combs[0]->m_feedback, c.size * 0.28f + 0.7f);
        EXPECT_FLOAT_EQ(fx.m_combs[9]->m_damp1, c.damp * 0.4f);
        const std::vector<float> y = ProcessAll(fx, Impulse(kFrames, 2), 2);
        outputs.insert(outputs.end(), y.begin(), y.end());
        input << c.size << ' ' << c.damp << '\n';
    }
    // The model sums eight damped combs per channel and runs the sum through four all-passes with
    // a gain of 0.5; the right channel's delays are the left's plus 23, and a unit impulse enters
    // as 0.015.
    const std::string program = R"(
import sys, numpy as np
combs = [[1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617], [1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640]]
alls = [[556, 441, 341, 225], [579, 464, 364, 248]]
N = 12000
def channel(side, fb, d1):
    x = np.zeros(N); x[0] = 0.015
    total = np.zeros(N)
    for L in combs[side]:
        # comb: out[n] = buf[n-L]; store = out*(1-d1) + store*d1; buf[n] = store*fb + x[n]
        buf = np.zeros(N + L); store = 0.0
        out = np.zeros(N)
        for n in range(N):
            o = buf[n]; store = o * (1 - d1) + store * d1
            buf[n + L] = store * fb + x[n]; out[n] = o
        total += out
    y = total
    for L in alls[side]:
        buf = np.zeros(N + L); out = np.zeros(N)
        for n in range(N):
            b = buf[n]; buf[n + L] = b * 0.5 + y[n]; out[n] = b - y[n]
        y = out
    return y
res = []
for line in sys.stdin:
    s, d = map(float, line.split())
    fb, d1 = s * 0.28 + 0.7, d * 0.4
    l, r = channel(0, fb, d1), channel(1, fb, d1)
    l[0] += 0.0; r[0] += 0.0
    res.append(np.stack([l, r], axis=1).reshape(-1))
print(' '.join('%.9g' % v for v in np.concatenate(res)))
)";
    const std::vector<double> expected = Numbers(Python(program, input.str()));
    // A tight absolute tolerance: the model repeats the same recursions in double precision.
    ExpectClose(outputs, expected, 2e-6, "reverb impulse response");
    // The first sound is the shortest comb's return: 1116 frames on the left, 1139 on the right.
    for (size_t i = 0; i < 1116; ++i) ASSERT_EQ(outputs[2 * i], 0.0f) << i;
    for (size_t i = 0; i < 1139; ++i) ASSERT_EQ(outputs[2 * i + 1], 0.0f) << i;
    EXPECT_NE(outputs[2 * 1116], 0.0f);
    EXPECT_NE(outputs[2 * 1139 + 1], 0.0f);
}

TEST(Reverb1Effect, DecayLengthensWithSizeAndShortensWithDamping)
{
    // Energy left after 0.5 s, relative to the first 0.1 s: the independent model above fixes the
    // shape; here the order of the limits.
    auto tail = [](float size, float damp) {
        const float params[] = {0, size, damp, 1};
        Reverb1Effect fx(params);
        std::vector<float> x = Impulse(48000, 1);
        const std::vector<float> y = ProcessAll(fx, x, 1);
        double head = 0, late = 0;
        for (size_t i = 0; i < 4800; ++i) head += y[i] * y[i];
        for (size_t i = 24000; i < 48000; ++i) late += y[i] * y[i];
        return late / head;
    };
    // Larger size means more feedback and a longer tail; more damping shortens it.
    EXPECT_GT(tail(1, 0), tail(0.7f, 0));
    EXPECT_GT(tail(0.7f, 0), tail(0, 0));
    EXPECT_GT(tail(1, 0), tail(1, 1));
    EXPECT_LT(tail(0, 1), tail(0, 0));
}

TEST(Reverb1Effect, MixZeroOrBypassPassesTheInputWhileTheCombsRing)
{
    for (bool bypass : {false, true}) {
        // First case: processing with mix 0; second: bypassed (with mix 1). Both must give the dry
        // signal.
        const float params[] = {bypass ? 1.0f : 0.0f, 0.7f, 0.1f, bypass ? 1.0f : 0.0f};
        Reverb1Effect fx(params);
        const std::vector<float> x = Noise(2 * 2000, 4);
        EXPECT_EQ(ProcessAll(fx, x, 2), x);
        float ringing = 0;
        // The first comb's buffer is non-zero, so the input was fed into the combs although none
        // of it was heard.
        for (float v : fx.m_combs[0]->m_buffer) ringing += std::fabs(v);
        EXPECT_GT(ringing, 0.0f);
    }
}

// ---- Tremolo ----

TEST(TremoloEffect, LevelFollowsTheShapeTableAtTheRate)
{
    struct {
        float rate, intensity, offset;
        int shape;
    } cases[] = {{1, 1, 0, 3}, {1, 1, 0.5f, 3}, {2, 1, 0.5f, 4}, {5, 0.6f, 0.25f, 2}, {20, 1, 0, 0},
                 {0, 1, 0, 0}, {0, 0.7f, 0, 1}, {3, 0, 0, 2}, {7.5f, 0.9f, 1, 1}};
    constexpr size_t kFrames = 48000;
    std::vector<float> outputs;
    std::ostringstream input;
    for (const auto& c : cases) {
        // Parameters: bypass, rate in Hz, intensity, the right channel's phase offset and the
        // shape's table index.
        const float params[] = {0, c.rate, c.intensity, c.offset, static_cast<float>(c.shape)};
        TremoloEffect fx(params);
        outputs.push_back(0);  // marker keeping the cases apart in the comparison
        // A constant 0.8 on both channels for one second, so the output is 0.8 times the level.
        const std::vector<float> y = ProcessAll(fx, std::vector<float>(2 * kFrames, 0.8f), 2);
        outputs.insert(outputs.end(), y.begin(), y.end());
        input.precision(9);
        input << c.rate << ' ' << c.intensity << ' ' << c.offset << ' ' << c.shape << '\n';
    }
    // The model has five 512-entry tables (falling, rising, sine, square, triangle), interpolates
    // between entries with the last wrapping to entry 0, and applies the intensity from the first
    // frame, with no glide for an intensity given at construction.
    const std::string program = R"(
import sys, numpy as np
u = np.arange(512) / 512.0
tables = [1 - u, u, (np.sin(u * 2 * np.pi - np.pi / 2) + 1) * 0.5, (u >= 0.5) * 1.0,
          np.where(u < 0.5, 2 * u, 2 - 2 * u)]
N = 48000
f32 = np.float32
def phases(p, inc):
    # the oscillator's phase steps in single precision, as it runs
    ph = np.empty(N); one = f32(1)
    for i in range(N):
        ph[i] = p
        p = f32(p + inc)
        while p >= one: p = f32(p - one)
    return ph
out = []
for line in sys.stdin:
    rate, inten, off, shape = line.split()
    inten, shape = float(f32(inten)), int(shape)
    inc = f32(f32(rate) / f32(48000))
    t = np.append(tables[shape], tables[shape][0])
    out.append([0.0])
    chans = []
    for phase0 in (f32(0), f32(f32(off) % f32(1))):
        ph = phases(phase0, inc)
        lfo = np.interp(ph * 512, np.arange(513), t)
        chans.append(0.8 * (1 - inten) + lfo * 0.8 * inten)
    out.append(np.stack(chans, axis=1).reshape(-1))
print(' '.join('%.6f' % v for v in np.concatenate(out)))
)";
    const std::vector<double> expected = Numbers(Python(program, input.str()));
    // 2e-3 covers small timing differences at the square table's steps.
    ExpectClose(outputs, expected, 2e-3, "tremolo levels");
}

TEST(TremoloEffect, IntensityGlidesAndTheTablesWrapAtTheEnd)
{
    // Rate 0 with the rising table at phase 0 keeps the LFO at 0, so the level is just 1 -
    // intensity.
    const float params[] = {0, 0, 0, 0, 1};  // rate 0, shape 1: the LFO stays at 0
    TremoloEffect fx(params);
    // Unlike the constructor's value, a set intensity glides from the current one (0) to 1.
    fx.SetIntensity(1);
    const std::vector<float> y = ProcessAll(fx, std::vector<float>(400, 1.0f), 1);
    // The level is 1 - s; s reaches 1 - e^-1 of the way after 115 frames.
    EXPECT_NEAR(1.0f - y[114], 1 - std::exp(-1.0), 0.01);
    // The glide starts from 0, so the first frame is still almost at full level.
    EXPECT_GT(y[0], 0.99f);

    Wavetable table;
    EXPECT_FALSE(table.IsInitialised());
    // An uninitialised table reads 1 at any phase.
    EXPECT_EQ(table.Read(0.3f), 1.0f);
    // Fills the table from u = i / 512 for each entry i.
    ASSERT_TRUE(table.Init([](float u) { return u; }));
    EXPECT_NEAR(table.Read(0.25f), 0.25f, 1e-6);
    // Past the last entry the table interpolates back towards entry 0.
    EXPECT_NEAR(table.Read(1.0f), 0.0f, 1e-6);
    // Halfway between entry 511 (511/512) and entry 0 (0) gives 511/1024.
    EXPECT_NEAR(table.Read(511.5f / 512), 511.0f / 512 / 2, 1e-5);
    table.DeInit();
    EXPECT_FALSE(table.IsInitialised());
    // A second DeInit on a table already released; the test expects it to return without failing.
    table.DeInit();
}

// ---- Bitcrusher ----

TEST(BitcrusherEffect, HeldSamplesSnapToTheSignedGrid)
{
    struct {
        float gain;
        int factor, resolution;
        float mix;
    } cases[] = {{1, 1, 16, 1}, {1, 1, 2, 1}, {1, 4, 8, 1}, {2.5f, 3, 4, 0.6f}, {1, 100, 5, 1}, {0.5f, 1, 3, 0}, {1, 7, 2, 0.8f}};
    const std::vector<float> x = Noise(2 * 3000, 21);
    std::vector<float> scaled(x.size());
    // Scaled to [-1.5, 1.5), so the clip to [-1, 1] is exercised.
    for (size_t i = 0; i < x.size(); ++i) scaled[i] = x[i] * 3.0f;  // beyond [-1, 1] too
    std::vector<float> outputs;
    std::ostringstream input;
    input.precision(9);
    input << Join(scaled) << '\n';
    for (const auto& c : cases) {
        // Parameters: bypass, gain, factor, resolution, mix.
        const float params[] = {0, c.gain, float(c.factor), float(c.resolution), c.mix};
        BitcrusherEffect fx(params);
        const std::vector<float> y = ProcessAll(fx, scaled, 2);
        outputs.insert(outputs.end(), y.begin(), y.end());
        input << c.gain << ' ' << c.factor << ' ' << c.resolution << ' ' << c.mix << '\n';
    }
    // The model smooths the gain one pole at a time (coefficients summing to 1, starting at the
    // target), captures a clipped, gained, quantised sample every factor frames and re-quantises
    // the held value in between; positive values use 2^(bits-1) - 1 steps, others 2^(bits-1).
    const std::string program = R"(
import sys, numpy as np
lines = sys.stdin.read().strip().split('\n')
x = np.array([float(v) for v in lines[0].split()]).reshape(-1, 2)
f32 = np.float32
def q(h, bits):
    # single-precision products, rounded halves away from zero
    L = np.where(h > 0, f32(2 ** (bits - 1) - 1), f32(2 ** (bits - 1))).astype(f32)
    v = (h.astype(f32) * L).astype(np.float64)
    return (np.sign(v) * np.floor(np.abs(v) + 0.5)).astype(f32) / L
a, b = f32(0.99131131), f32(0.0086886883)
out = []
for line in lines[1:]:
    g, f, r, m = line.split(); t, f, r, m = f32(g), int(f), int(r), float(f32(m))
    held = np.zeros(2, dtype=f32); y = np.zeros_like(x); g = t
    for n in range(len(x)):
        g = f32(f32(g * a) + f32(t * b))
        held = q(np.clip(x[n].astype(f32) * g, -1, 1), r) if n % f == 0 else q(held, r)
        y[n] = held * m + x[n] * (1 - m)
    out.append(y.reshape(-1))
print(' '.join('%.8f' % v for v in np.concatenate(out)))
)";
    const std::vector<double> expected = Numbers(Python(program, input.str()));
    ExpectClose(outputs, expected, 1e-5, "crushed noise");
}

TEST(BitcrusherEffect, BypassCapturesUnquantisedAndKeepsCounting)
{
    // Bypassed, gain 1, factor 4, 2 bits, wet-only mix.
    const float params[] = {1, 1, 4, 2, 1};
    BitcrusherEffect fx(params);
    std::vector<float> x = {0.3f, 0.9f, 0.1f, 0.2f, 0.6f};
    EXPECT_EQ(ProcessAll(fx, x, 1), x);
    // Captures happen at frames 0 and 4 even while bypassed; the held value keeps the raw input.
    EXPECT_EQ(fx.m_held[0], 0.6f);  // captured at frame 4, not quantised
    // Five frames with a factor of 4 leave the counter one frame past the last capture.
    EXPECT_EQ(fx.m_counter, 1u);
    fx.UpdateParam(0, 0);
    // Frames 5 to 7 hold (and quantise) the bypassed capture; frame 8 captures anew.
    const std::vector<float> y = ProcessAll(fx, {0.0f, 0.0f, 0.0f, -0.2f}, 1);
    // At 2 bits 0.6 × 1 rounds to 1, so frames 5 to 7 give 1; at frame 8, -0.2 × 2 = -0.4 rounds
    // to 0.
    EXPECT_EQ(y, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
}

// ---- On a bus ----

TEST(EffectsOnABus, TheMainBusRunsItsSlotsOverEveryPeriod)
{
    audiotest::MixWorld world;
    Structs structs;
    std::vector<float> level(4800, 0.4f);
    // 4800 frames of a constant 0.4, given as 19200 bytes of 32-bit floats at 48000 Hz.
    const uint32_t source = world.Play(AL_FORMAT_MONO_FLOAT32, level.data(), 4800 * 4, 48000);
    alSourcei(source, AL_DIRECT, 1);
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    // A delay of one frame, then a bitcrusher that snaps 0.4 onto the 3-bit grid's 1/3.
    main->SetEffect(0, structs.Make(AudioEffect::Delay, {{1, 0}, {2, 0}, {3, 1}}));
    // Factor 1, 3 bits and a wet-only mix: 0.4 × 3 = 1.2 rounds to 1, giving 1/3.
    main->SetEffect(1, structs.Make(AudioEffect::Bitcrusher, {{2, 1}, {3, 3}, {4, 1}}));
    const std::vector<float> out = world.MixFloat(1, 64);
    // The first two samples are silent because the one-frame delay has nothing to return yet.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[2], 1.0f / 3, 1e-6);
    EXPECT_NEAR(out[127], 1.0f / 3, 1e-6);
    // The slots are cleared before Structs frees the effect structs at the end of the test, so the
    // bus is left holding none of them.
    main->SetEffect(0, nullptr);
    main->SetEffect(1, nullptr);
}

// ---- Structs and properties ----

TEST(EffectStructs, IntegerParametersAndRangesClampThroughProperties)
{
    testsupport::ScriptErrorsThrow();
    Structs structs;
    struct {
        AudioEffect::Type type;
        const char* cls;
        const char* name;
        // The value written through the property and the value it reads back after clamping or
        // truncation, e.g. a factor of 7.9 reads back as 7 and a Q of 0.2 as 1.
        double value, readBack;
    } cases[] = {
        {AudioEffect::Bitcrusher, "BitcrusherEffect", "factor", 7.9, 7},
        {AudioEffect::Bitcrusher, "BitcrusherEffect", "resolution", 40, 16},
        {AudioEffect::Bitcrusher, "BitcrusherEffect", "mix", -1, 0},
        {AudioEffect::Tremolo, "TremoloEffect", "shape", -3, 0},
        {AudioEffect::Tremolo, "TremoloEffect", "rate", 50, 20},
        {AudioEffect::Delay, "DelayEffect", "time", 9, 5},
        {AudioEffect::Delay, "DelayEffect", "feedback", 0.25, 0.25},
        {AudioEffect::Reverb1, "Reverb1Effect", "size", 2, 1},
        {AudioEffect::Reverb1, "Reverb1Effect", "damp", 0.5, 0.5},
        {AudioEffect::HPF2, "HPF2Effect", "q", 0.2, 1},
        {AudioEffect::LPF2, "LPF2Effect", "cutoff", 1, 10},
        {AudioEffect::PeakEQ, "PeakEQEffect", "gain", 0, 0.000001},
        {AudioEffect::HiShelf, "HiShelfEffect", "freq", 40000, 20000},
        {AudioEffect::LoShelf, "LoShelfEffect", "q", 200, 100},
    };
    for (const auto& c : cases) {
        AudioEffectStruct* s = structs.Make(c.type);
        EXPECT_EQ(s->m_class, std::string(c.cls));
        const int id = Code_Variable_Find_Slot_From_Name(s, c.name);
        RValue v = RealRValue(c.value);
        // Writes through the script property, the same path a script assignment takes.
        Variable_SetValue_Direct(s, id, ARRAY_INDEX_NO_INDEX, &v);
        VXRValue out;
        Variable_GetValue_Direct(s, id, ARRAY_INDEX_NO_INDEX, &out, false, false);
        // Compared as floats, since the struct keeps its parameters in single precision.
        EXPECT_FLOAT_EQ(static_cast<float>(REAL_RValue(&out)), static_cast<float>(c.readBack)) << c.cls << "." << c.name;
        VXRValue type;
        // The "type" property reads the effect type back as an integer value.
        Variable_GetValue_Direct(s, Code_Variable_Find_Slot_From_Name(s, "type"), ARRAY_INDEX_NO_INDEX, &type, false, false);
        EXPECT_EQ(type.v32, c.type);
    }
}

TEST(EffectStructs, ParameterChangesReachEveryLiveInstance)
{
    Structs structs;
    AudioEffectStruct* s = structs.Make(AudioEffect::Bitcrusher);
    std::shared_ptr<AudioEffect> a = s->CreateInstance();
    std::shared_ptr<AudioEffect> b = s->CreateInstance();
    // 5.7 becomes 5 for the integer resolution, and the change reaches both live instances.
    s->SetParam(3, 5.7f);
    EXPECT_EQ(static_cast<BitcrusherEffect*>(a.get())->m_resolution, 5);
    EXPECT_EQ(static_cast<BitcrusherEffect*>(b.get())->m_resolution, 5);
    s->DestroyInstance(a);
    s->SetParam(2, 3);
    // After its DestroyInstance, the instance no longer gets the struct's changes: it keeps the
    // factor of 20 it was created with, while the live one gets 3. The shared pointer keeps it
    // alive for the check.
    EXPECT_EQ(static_cast<BitcrusherEffect*>(a.get())->m_factor, 20);
    EXPECT_EQ(static_cast<BitcrusherEffect*>(b.get())->m_factor, 3);
    s->DestroyInstance(b);
}

}  // namespace
