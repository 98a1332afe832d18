// The WAV image check and the device buffer made from it, on any bytes: RIFF, format and data
// chunks in every order and size, each format the check accepts. An image is refused, accepted
// as silent (a format the device does not play), or accepted as playable; a playable one with a
// whole frame becomes a buffer of exactly its whole frames over the image's own bytes, which plays
// from its start and from near its end to a stop without reading outside the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/alu.h"
#include "audio/audio_bus.h"
#include "audio/wav_image.h"
#include "audio_device.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

constexpr int kPeriod = 256;
constexpr uint32_t kTail = 300;

// The device with a mixer, to mix by hand.
struct Device : FuzzAudioDevice {
    Device() { g_pAudioMixer = new AudioMixer(); }
    std::vector<float> out = std::vector<float>(2 * kPeriod);
};

// Plays the buffer from frame `from` for at most `periods` periods; the source's state after.
int Mix(Device& d, uint32_t buffer, uint32_t from, uint64_t periods)
{
    uint32_t source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<int>(buffer));
    alSourcePlay(source);
    alSourcef(source, AL_SAMPLE_OFFSET, static_cast<float>(from));
    int state = AL_PLAYING;
    for (uint64_t p = 0; p < periods && state == AL_PLAYING; ++p) {
        aluMixData(&d.device, d.out.data(), kPeriod, true);
        aluAdvanceSource(&d.device, kPeriod);
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    alDeleteSources(1, &source);
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Device device;
    if (size > 1 << 16) return 0;
    // An exact copy, so that a read past the image is a read past the allocation.
    const std::vector<uint8_t> image(data, data + size);
    WavImageInfo info;
    std::string why;
    const bool accepted = Wav_Inspect(image.data(), image.size(), info, why);
    const uint32_t buffer = alutCreateBufferFromFileImage(image.data(), static_cast<int>(image.size()));
    if (!accepted) {
        CHECK(!why.empty());
        CHECK(buffer == 0);
        return 0;
    }
    CHECK(uint64_t(info.dataOffset) + info.dataSize <= image.size());
    CHECK(info.channels > 0 && info.bits > 0 && info.rate >= kWavMinRate && info.rate <= kWavMaxRate);
    if (!info.playable) {
        CHECK(buffer == 0);
        return 0;
    }
    CHECK(info.formatTag == 1 && info.channels <= 2 && (info.bits == 8 || info.bits == 16));
    const uint32_t frameSize = info.channels * info.bits / 8u;
    CHECK(info.frameBytes <= info.dataSize && info.frameBytes % frameSize == 0);
    CHECK(info.dataSize - info.frameBytes < frameSize);
    const uint32_t frames = info.frameBytes / frameSize;
    if (frames == 0) {
        CHECK(buffer == 0);
        return 0;
    }
    CHECK(buffer != 0);
    int channels = 0, bits = 0, rate = 0, bytes = 0;
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_FREQUENCY, &rate);
    alGetBufferi(buffer, AL_SIZE, &bytes);
    CHECK(channels == info.channels && bits == info.bits && uint32_t(rate) == info.rate);
    CHECK(uint32_t(bytes) == info.frameBytes);
    CHECK(device.context->FindBuffer(buffer)->data == image.data() + info.dataOffset);
    // The head, then the last frames to the stop: the frames left at the source's rate against
    // the device's, with periods to spare.
    Mix(device, buffer, 0, 2);
    const uint32_t from = frames > kTail ? frames - kTail : 0;
    const uint64_t periods = (uint64_t(frames - from) * device.device.frequency / info.rate) / kPeriod + 2;
    CHECK(Mix(device, buffer, from, periods) == AL_STOPPED);
    alDeleteBuffers(1, &buffer);
    return 0;
}
