// Checks of a WAV file image before the device layer takes it: every chunk inside the image, an
// integer PCM format of 8 or 16 bits with 1 or 2 channels at a sensible rate, and sample data.
#pragma once

#include <cstdint>
#include <string>

struct WavImageInfo {
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
};

constexpr uint32_t kWavMinRate = 1000;
constexpr uint32_t kWavMaxRate = 384000;

// True with info filled for a usable image; false with why in error.
bool Wav_Inspect(const uint8_t* image, uint64_t length, WavImageInfo& info, std::string& error);
