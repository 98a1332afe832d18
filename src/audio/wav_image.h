// Checks of a WAV file image before the device layer takes it. A damaged image (a chunk past the
// end, no format or data, zero channels, an absurd rate, a block size that does not match) is
// refused; a sound image in a format the device does not play (float, 24 bits, more than two
// channels) is not damaged: it loads and stays silent.
#pragma once

#include <cstdint>
#include <string>

struct WavImageInfo {
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint16_t formatTag = 0;
    // Integer PCM of 8 or 16 bits, mono or stereo: what the device layer takes.
    bool playable = false;
    // Of a playable image, the bytes of the data's whole frames: a partial frame at its end (a
    // writer cut short) is not played.
    uint32_t frameBytes = 0;
};

constexpr uint32_t kWavMinRate = 1000;
constexpr uint32_t kWavMaxRate = 384000;

// True with info filled unless the image is damaged; false with why in error.
bool Wav_Inspect(const uint8_t* image, uint64_t length, WavImageInfo& info, std::string& error);
