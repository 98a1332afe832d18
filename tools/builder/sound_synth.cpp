/*
 * Synthesises sounds as sample buffers. The click and hover blips compute each sample directly by
 * formula and become 16-bit WAV images through ToPcm16 and vxdf::MakeWav16. The music lays Piece's
 * bars on a time grid, mixes every chord, bass and melody note into one double buffer with
 * AddNote, then normalises and fades it into floats. EncodeOggVorbis passes such floats to an
 * external encoder program through a temporary directory and reads its output back. The noise
 * source has a fixed seed and nothing else varies, so each call yields the same samples.
 */
#include "builder/sound_synth.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include "sound_writer.h"

namespace builder {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

// A fixed-seed generator, so the noise is the same on every build.
class Noise {
public:
    double Next()
    {
        // One 64-bit linear congruential step; the multiply and add wrap modulo 2^64, as unsigned
        // arithmetic does.
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits divided by 2^53 give a value in [0, 1), which doubling and subtracting
        // one maps to [-1, 1).
        return static_cast<double>(m_state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
    }

private:
    uint64_t m_state = 0x5EEDull;
};

std::vector<int16_t> ToPcm16(const std::vector<double>& samples)
{
    std::vector<int16_t> pcm;
    pcm.reserve(samples.size());
    // Samples are clamped before scaling so loud mixes saturate instead of wrapping: 0.5 becomes
    // lround(16383.5) = 16384, and -1 becomes -32767, never -32768.
    for (double s : samples) pcm.push_back(static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0)));
    return pcm;
}

double MidiHz(int note)
{
    // Equal temperament about note 69 at 440 Hz: note 81 gives 880 Hz and note 48 about 130.8 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Adds a note to the mix: a few harmonics under an attack, a decay towards `sustain` and a release
// after the note's length.
struct Voice {
    double gain;
    std::vector<double> harmonics;  // amplitude of harmonic 1, 2, ...
    double attack, decay, sustain, release;
};

void AddNote(std::vector<double>& mix, const Voice& v, int note, double start, double length)
{
    const double hz = MidiHz(note);
    // first is the note's first sample. count covers its length plus the release, cut to what is
    // left of the mix, so a note starting at or past the end adds nothing.
    const auto first = static_cast<size_t>(start * kRate);
    const auto count =
        std::min(static_cast<size_t>((length + v.release) * kRate), mix.size() - std::min(first, mix.size()));
    // Each harmonic is a phasor turned by its step every sample: no sine a sample.
    constexpr size_t kMaxHarmonics = 8;
    // Harmonics past the eighth are ignored, so the fixed-size arrays below are always large
    // enough.
    const size_t harmonics = std::min(v.harmonics.size(), kMaxHarmonics);
    double amp[kMaxHarmonics], c[kMaxHarmonics], s[kMaxHarmonics], x[kMaxHarmonics], y[kMaxHarmonics];
    for (size_t h = 0; h < harmonics; ++h) {
        amp[h] = v.harmonics[h];
        // Harmonic h+1 turns by 2*pi*hz*(h+1)/rate radians a sample. With (x, y) starting at (1,
        // 0), y follows the sine of that angle times the sample index.
        c[h] = std::cos(2.0 * kPi * hz * static_cast<double>(h + 1) / kRate);
        s[h] = std::sin(2.0 * kPi * hz * static_cast<double>(h + 1) / kRate);
        x[h] = 1.0, y[h] = 0.0;
    }
    // fallStep to the n-th power is exp(-n/(decay*rate)), so multiplying fall once a sample after
    // the attack tracks the exponential decay without calling exp in the loop.
    const double fallStep = std::exp(-1.0 / (v.decay * kRate));
    double fall = 1.0;  // exp(-(t - attack) / decay) once the attack is over
    double* out = mix.data() + first;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The attack ramps linearly from 0 to 1. At t = attack the decay branch gives sustain + (1
        // - sustain) * 1 = 1, so the envelope does not jump.
        double env = t < v.attack ? t / v.attack : v.sustain + (1.0 - v.sustain) * fall;
        if (t >= v.attack) fall *= fallStep;
        // Past the note's length, a linear release scales the envelope down to 0 at length +
        // release, which is where count ends the note.
        if (t > length) env *= std::max(0.0, 1.0 - (t - length) / v.release);
        double sample = 0;
        for (size_t h = 0; h < harmonics; ++h) {
            // y is summed before the rotation, so each harmonic's first sample is sin 0 = 0 and
            // the note starts at zero.
            sample += amp[h] * y[h];
            const double nx = x[h] * c[h] - y[h] * s[h];
            y[h] = x[h] * s[h] + y[h] * c[h];
            x[h] = nx;
        }
        out[i] += v.gain * env * sample;
    }
}

// The piece: chords of C major in three eight-bar phrases (A, B, A) and a closing bar, each bar
// with its melody notes as (beat, beats, MIDI note).
struct Note {
    double beat, beats;
    int note;
};
struct Bar {
    int root;  // MIDI note of the chord's root, octave 3
    bool minor;
    std::vector<Note> melody;
};

std::vector<Bar> Piece()
{
    const int C = 48, E = 52, F = 53, G = 55, A = 57;
    const std::vector<Bar> a = {
        {C, false, {{0, 1, 76}, {1, 1, 79}, {2, 2, 84}}},
        {A, true, {{0, 1.5, 81}, {1.5, 0.5, 79}, {2, 2, 76}}},
        {F, false, {{0, 1, 77}, {1, 1, 81}, {2, 1, 84}, {3, 1, 81}}},
        {G, false, {{0, 3, 79}, {3, 1, 74}}},
        {C, false, {{0, 1, 76}, {1, 1, 79}, {2, 1, 76}, {3, 1, 72}}},
        {A, true, {{0, 1, 72}, {1, 1, 76}, {2, 2, 81}}},
        {F, false, {{0, 1, 81}, {1, 1, 79}, {2, 1, 77}, {3, 1, 76}}},
        {G, false, {{0, 2, 74}, {2, 1, 71}, {3, 1, 74}}},
    };
    const std::vector<Bar> b = {
        {F, false, {{0, 2, 84}, {2, 2, 81}}},
        {G, false, {{0, 2, 83}, {2, 1, 79}, {3, 1, 74}}},
        {E, true, {{0, 1, 76}, {1, 1, 79}, {2, 2, 83}}},
        {A, true, {{0, 3, 81}, {3, 1, 76}}},
        {F, false, {{0, 1, 77}, {1, 1, 81}, {2, 2, 84}}},
        {G, false, {{0, 1, 86}, {1, 1, 83}, {2, 2, 79}}},
        {C, false, {{0, 2, 76}, {2, 1, 79}, {3, 1, 76}}},
        {C, false, {{0, 4, 72}}},
    };
    std::vector<Bar> piece = a;
    piece.insert(piece.end(), b.begin(), b.end());
    // The third phrase repeats A without its last bar, which the two closing bars below replace,
    // for 8 + 8 + 7 + 2 = 25 bars.
    piece.insert(piece.end(), a.begin(), a.end() - 1);
    piece.push_back({G, false, {{0, 2, 74}, {2, 2, 79}}});
    piece.push_back({C, false, {{0, 4, 72}}});
    return piece;
}

}  // namespace

std::vector<uint8_t> SynthClick()
{
    // 50 ms at 44100 Hz is 2205 samples.
    const auto n = static_cast<size_t>(0.05 * kRate);
    std::vector<double> s(n);
    Noise noise;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Linear over the last 5 ms: the fade is 1 until t = 45 ms, then falls towards 0 at 50 ms.
        const double fade = std::min(1.0, (0.05 - t) / 0.005);  // no step at the end
        // A 1800 Hz tone with a 6 ms decay under a faster burst of noise with a 1.5 ms decay.
        s[i] = fade * (0.45 * std::exp(-t / 0.006) * std::sin(2.0 * kPi * 1800.0 * t) +
                       0.2 * std::exp(-t / 0.0015) * noise.Next());
    }
    return vxdf::MakeWav16(1, kSoundRate, ToPcm16(s));
}

std::vector<uint8_t> SynthHover()
{
    // 25 ms truncates to 1102 samples.
    const auto n = static_cast<size_t>(0.025 * kRate);
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A Hann window over the n samples: 0 at the first and last sample and 1 in the middle, so
        // the 3000 Hz blip starts and ends at zero.
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
        s[i] = 0.15 * window * std::sin(2.0 * kPi * 3000.0 * t);
    }
    return vxdf::MakeWav16(1, kSoundRate, ToPcm16(s));
}

std::vector<float> SynthMusicSamples()
{
    constexpr double kBeat = 60.0 / 84.0, kBar = 4 * kBeat, kTail = 2.5;
    const std::vector<Bar> piece = Piece();
    // Room for every bar plus a 2.5 s tail for releases: 25 bars of 4 * 60/84 s give 71.43 s, so
    // 73.93 s or 3,260,250 samples.
    std::vector<double> mix(static_cast<size_t>((static_cast<double>(piece.size()) * kBar + kTail) * kRate), 0.0);
    // Voice fields in order: gain, harmonic amplitudes, then attack, decay and release in seconds,
    // with sustain as a level.
    const Voice melody{0.22, {1.0, 0.3, 0.1}, 0.015, 0.25, 0.55, 0.12};
    // The echo repeats each melody note three quarters of a beat later, at about a third of the
    // melody's gain and with one harmonic fewer.
    const Voice echo{0.07, {1.0, 0.3}, 0.015, 0.25, 0.55, 0.12};
    const Voice pad{0.055, {1.0, 0.0, 0.11, 0.0, 0.04}, 0.18, 0.8, 0.7, 0.4};
    const Voice bass{0.2, {1.0, 0.25}, 0.01, 0.35, 0.4, 0.15};
    for (size_t i = 0; i < piece.size(); ++i) {
        const Bar& bar = piece[i];
        const double start = static_cast<double>(i) * kBar;
        const bool last = i + 1 == piece.size();
        // Root, third (3 semitones for minor, 4 for major) and fifth, an octave above the root.
        // The last bar's chord holds for two bars, into the tail.
        for (int interval : {0, bar.minor ? 3 : 4, 7})
            AddNote(mix, pad, bar.root + 12 + interval, start, last ? 2 * kBar : kBar);
        AddNote(mix, bass, bar.root - 12, start, 2 * kBeat);
        // The bass plays the root for two beats and then the fifth for two. In the last bar it
        // repeats the root instead.
        AddNote(mix, bass, bar.root - 12 + (last ? 0 : 7), start + 2 * kBeat, 2 * kBeat);
        for (const Note& n : bar.melody) {
            AddNote(mix, melody, n.note, start + n.beat * kBeat, n.beats * kBeat);
            AddNote(mix, echo, n.note, start + (n.beat + 0.75) * kBeat, n.beats * kBeat);
        }
    }
    double peak = 0;
    for (double s : mix) peak = std::max(peak, std::abs(s));
    // Normalises the loudest sample to 0.8. An all-silent mix is left unscaled rather than divided
    // by zero.
    const double scale = peak > 0 ? 0.8 / peak : 1.0;
    // A fade over the tail, so the piece ends in silence.
    const double fadeFrom = static_cast<double>(mix.size()) / kRate - kTail - kBar;
    std::vector<float> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // fadeFrom is the start of the last bar (68.57 s for 25 bars), and the fade runs linearly
        // to 0 at the end of the buffer.
        const double fade = t < fadeFrom ? 1.0 : std::max(0.0, 1.0 - (t - fadeFrom) / (kTail + kBar));
        out[i] = static_cast<float>(mix[i] * scale * fade);
    }
    return out;
}

std::optional<std::vector<uint8_t>> EncodeOggVorbis(const std::vector<float>& samples, float quality)
{
    // mkdtemp rewrites the X's in place, so the array must be writable. A failure returns nothing
    // before any file is written.
    char pattern[] = "/tmp/vxogg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return std::nullopt;
    const std::filesystem::path dir = pattern;
    const std::string in = (dir / "samples.f32").string(), out = (dir / "music.ogg").string();
    std::optional<std::vector<uint8_t>> result;
    {
        // Raw 32-bit floats in host byte order. The stream closes at the end of this block, so the
        // file is complete before the encoder starts.
        std::ofstream raw(in, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    // The quality reaches the encoder as text; for example, 0.3f becomes "0.300000".
    const std::string q = std::to_string(quality);
    char* argv[] = {const_cast<char*>(VX_OGG_ENCODE), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()),
                    const_cast<char*>(q.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    // The output is read only if the spawn succeeds, the wait returns this child, and the child
    // exits normally with status 0. A signal or a non-zero exit leaves result empty.
    if (::posix_spawn(&pid, VX_OGG_ENCODE, nullptr, nullptr, argv, environ) == 0 && ::waitpid(pid, &status, 0) == pid &&
        WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream ogg(out, std::ios::binary | std::ios::ate);
        // Because the file is opened at its end, tellg gives its size; a failed tellg (-1) is
        // clamped to an empty buffer.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(ogg.tellg(), 0)));
        ogg.seekg(0);
        if (ogg.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
            result = std::move(bytes);
    }
    std::error_code ignored;
    // The directory is removed on success and failure alike, and any removal error is ignored.
    std::filesystem::remove_all(dir, ignored);
    return result;
}

}  // namespace builder
