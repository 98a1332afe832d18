// Music fixtures of the legacy sound tests, made at test time: a standard MIDI file written here,
// MP3s encoded by lame from a WAV image, and the reference samples the outside programs
// (mpg123, fluidsynth) decode the same files to.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "audio/legacy_decode.h"
#include "audio_world.h"
#include "sound_writer.h"
#include "support/temp_dirs.h"

namespace legacytest {

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether a program is on PATH.
inline bool HaveProgram(const char* name)
{
    return testsupport::RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

// A WAV image of a sine per channel (440 Hz left, 660 Hz right) at half and a third of full scale.
inline std::vector<uint8_t> SineWav(uint16_t channels, uint32_t rate, double seconds)
{
    const size_t frames = size_t(rate * seconds);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            samples[i * channels + c] =
                int16_t(std::lround((c == 0 ? 0.5 : 0.33) * 32767.0 * std::sin(2 * M_PI * (c == 0 ? 440.0 : 660.0) * double(i) / rate)));
    return vxdf::MakeWav16(channels, rate, samples);
}

// An MP3 of the sine encoded by lame at 128 kbit/s with its Info tag; empty when lame fails.
inline std::vector<uint8_t> EncodeMp3(const std::string& dir, uint16_t channels, uint32_t rate, double seconds)
{
    WriteBytes(dir + "/sine.wav", SineWav(channels, rate, seconds));
    testsupport::RunCommand("lame --quiet -b 128 '" + dir + "/sine.wav' '" + dir + "/sine.mp3' 2>&1");
    return ReadBytes(dir + "/sine.mp3");
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A format-0 MIDI file at 480 ticks a quarter and 120 beats a minute: a piano plays C, E and G
// for a quarter each, then a chord of the three for a half (2 s in all).
inline std::vector<uint8_t> ThreeNoteMidi()
{
    std::vector<uint8_t> track = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us a quarter
        0x00, 0xC0, 0x00,                          // piano
        0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0,
        0x00, 0x90, 64, 100, 0x83, 0x60, 0x80, 64, 0,
        0x00, 0x90, 67, 100, 0x83, 0x60, 0x80, 67, 0,
        0x00, 0x90, 60, 90, 0x00, 64, 90, 0x00, 67, 90,  // running status
        0x87, 0x40, 0x80, 60, 0, 0x00, 64, 0, 0x00, 67, 0,
        0x00, 0xFF, 0x2F, 0x00,
    };
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    Put32(out, 6);
    out.insert(out.end(), {0, 0, 0, 1, 0x01, 0xE0});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Put32(out, uint32_t(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// Frame count, channel count and interleaved samples (as floats of full scale 1) of a WAV file
// as scipy reads it, one number a line.
inline std::vector<double> ReadWavWithPython(const std::string& path)
{
    const char* program = R"PY(
import sys
import numpy as np
import warnings
from scipy.io import wavfile
warnings.simplefilter("ignore")  # the float WAV of fluidsynth carries a chunk scipy skips
rate, data = wavfile.read(sys.stdin.read().strip())
if data.dtype == np.int16: data = data.astype(np.float64) / 32768.0
data = data.reshape(len(data), -1)
print(len(data), data.shape[1])
np.savetxt(sys.stdout, data.reshape(-1), fmt='%.9g')
)PY";
    return audiotest::Numbers(audiotest::Python(program, path));
}

// The samples of a decoded block as floats of full scale 1.
inline std::vector<double> AsDoubles(const LegacyPcm& pcm)
{
    std::vector<double> out;
    if (pcm.format == 0x10011 /* stereo float */) {
        const auto* f = reinterpret_cast<const float*>(pcm.bytes.data());
        out.assign(f, f + pcm.bytes.size() / 4);
    } else {
        const auto* s = reinterpret_cast<const int16_t*>(pcm.bytes.data());
        for (size_t i = 0; i < pcm.bytes.size() / 2; ++i) out.push_back(s[i] / 32768.0);
    }
    return out;
}

}  // namespace legacytest
