/*
 * Walks the RIFF chunks of a WAV image in order, takes the format from a "fmt " chunk and stops at
 * the first "data" chunk, recording its bounds and whole-frame size. A failure returns false with
 * its reason in error, and info keeps whatever was read before it.
 */
#include "audio/wav_image.h"

#include <cstring>

namespace {

// Little-endian; the top byte is widened before its shift so values of 128 and up do not reach the
// int's sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

}  // namespace

bool Wav_Inspect(const uint8_t* image, uint64_t length, WavImageInfo& info, std::string& error)
{
    info = WavImageInfo{};
    if (image == nullptr || length < 12) return Fail(error, "is too short for a WAV image");
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return Fail(error, "is not a RIFF WAVE image");
    bool haveFormat = false;
    uint16_t blockAlign = 0;
    uint64_t pos = 12;
    while (pos + 8 <= length) {
        const uint8_t* header = image + pos;
        const uint64_t size = U32(header + 4);
        const uint64_t dataPos = pos + 8;
        // Comparing against the room left avoids adding size to dataPos; the loop condition keeps
        // dataPos within length.
        if (size > length - dataPos) return Fail(error, "has a chunk that runs past the end of the image");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < 16) return Fail(error, "has a format chunk shorter than 16 bytes");
            const uint8_t* fmt = image + dataPos;
            info.formatTag = U16(fmt);
            info.channels = U16(fmt + 2);
            info.rate = U32(fmt + 4);
            blockAlign = U16(fmt + 12);
            info.bits = U16(fmt + 14);
            if (info.channels == 0) return Fail(error, "has zero channels");
            if (info.rate < kWavMinRate || info.rate > kWavMaxRate) return Fail(error, "has an absurd sample rate");
            if (info.bits == 0) return Fail(error, "has zero bits per sample");
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) return Fail(error, "has sample data before its format");
            info.dataOffset = static_cast<uint32_t>(dataPos);
            info.dataSize = static_cast<uint32_t>(size);
            const bool pcm = info.formatTag == 1 && (info.bits == 8 || info.bits == 16) && info.channels <= 2;
            // For PCM this check makes blockAlign at least 1, so the modulo below cannot divide by
            // zero.
            if (pcm && blockAlign != info.channels * (info.bits / 8))
                return Fail(error, "has a block size that does not match its channels and bits");
            info.playable = pcm;
            // Rounds down to whole frames: 1001 bytes of 16-bit stereo, at 4 bytes a frame, give
            // 1000.
            if (pcm) info.frameBytes = info.dataSize - info.dataSize % blockAlign;
            return true;
        }
        // Odd-sized chunks are followed by one pad byte: a 7-byte chunk's successor starts 8 bytes
        // after its data.
        pos = dataPos + size + (size & 1);
    }
    return Fail(error, haveFormat ? "has no sample data" : "has no format chunk");
}
