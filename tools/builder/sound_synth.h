// The demo game's sounds, synthesised at build time: the same bytes on every build.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace builder {

constexpr uint32_t kSoundRate = 44100;

// A soft tick of about 50 ms: a WAV image, 16-bit mono.
std::vector<uint8_t> SynthClick();
// A short high blip of about 25 ms, quieter than the click: a WAV image, 16-bit mono.
std::vector<uint8_t> SynthHover();
// The calm piece (melody, chords and bass) as mono samples in [-1, 1]; a little over a minute.
std::vector<float> SynthMusicSamples();
// Ogg Vorbis of mono samples at kSoundRate; nothing when the encoder fails.
std::optional<std::vector<uint8_t>> EncodeOggVorbis(const std::vector<float>& samples, float quality = 0.3f);

}  // namespace builder
