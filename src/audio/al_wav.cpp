// WAV file images as device buffers, the samples left where they are.
#include "audio/al.h"

#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t PcmFormat(uint16_t channels, uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

}  // namespace

uint32_t alutCreateBufferFromFileImage(const void* image, int length)
{
    const auto* bytes = static_cast<const uint8_t*>(image);
    if (bytes == nullptr || length < 12) return 0;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;

    const uint64_t end = static_cast<uint64_t>(length);
    uint64_t pos = 12;
    bool haveFormat = false;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    while (pos + 8 <= end) {
        const uint8_t* header = bytes + pos;
        const uint64_t size = ReadU32(header + 4);
        const uint64_t dataPos = pos + 8;
        if (dataPos + size > end) return 0;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < 16) return 0;
            const uint8_t* fmt = bytes + dataPos;
            if (ReadU16(fmt) != 1) return 0;
            channels = ReadU16(fmt + 2);
            rate = ReadU32(fmt + 4);
            bits = ReadU16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) return 0;
            const uint32_t format = PcmFormat(channels, bits);
            if (format == 0) return 0;
            uint32_t id = 0;
            alGetError();
            alGenBuffers(1, &id);
            if (id == 0 || alGetError() != 0) return 0;
            alBufferData(id, format, bytes + dataPos, static_cast<int>(size), static_cast<int>(rate));
            if (alGetError() != 0) {
                alDeleteBuffers(1, &id);
                return 0;
            }
            return id;
        }
        pos = dataPos + size + (size & 1);
    }
    return 0;
}
