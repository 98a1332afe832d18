// WAV file images as device buffers, the samples left where they are.
#include "audio/al.h"

#include <string>
#include "audio/wav_image.h"

namespace {

uint32_t PcmFormat(uint16_t channels, uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    // Any other layout, such as 24-bit samples or more than two channels, yields 0, and the caller
    // then returns 0.
    return 0;
}

}  // namespace

uint32_t alutCreateBufferFromFileImage(const void* image, int length)
{
    const auto* bytes = static_cast<const uint8_t*>(image);
    WavImageInfo info;
    std::string why;
    // A negative length is rejected before it is widened to the unsigned size that Wav_Inspect
    // takes.
    if (length < 0 || !Wav_Inspect(bytes, static_cast<uint64_t>(length), info, why) || !info.playable) return 0;
    const uint32_t format = PcmFormat(info.channels, info.bits);
    if (format == 0) return 0;
    uint32_t id = 0;
    // Clears any pending error, so the checks below see only what these calls raise.
    alGetError();
    alGenBuffers(1, &id);
    if (id == 0 || alGetError() != 0) return 0;
    // The samples are passed from inside the image at the data offset Wav_Inspect reported, with
    // its byte count and rate. A failure deletes the new buffer, so no id leaks.
    alBufferData(id, format, bytes + info.dataOffset, static_cast<int>(info.frameBytes), static_cast<int>(info.rate));
    if (alGetError() != 0) {
        alDeleteBuffers(1, &id);
        return 0;
    }
    return id;
}
