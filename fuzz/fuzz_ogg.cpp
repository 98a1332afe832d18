// The Ogg reader on any bytes: whole decoding, the stream information and streaming fills either
// refuse the data or decode it, without a crash, hang, leak or over-read. When the data decodes
// whole, streaming it buffer by buffer yields the same samples.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/audio_sound.h"
#include "audio/ogg_audio.h"
#include "platform/console.h"

namespace {

// A device without a back end and a current context on it, made once.
struct Device {
    Device()
    {
        dbg_csol->m_silent = true;
        context = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(context);
    }
    ALCdevice_struct device;
    ALCcontext_struct* context = nullptr;
};

// Whole decoding allocates what the headers claim; past this the input only tests streaming.
constexpr int64_t kMaxWholeFrames = 1 << 22;

std::string Streamed(SOggChannel& channel, bool looping)
{
    std::string out;
    for (int fill = 0; fill < 4096; ++fill) {
        const int n = FillOggBuffer(&channel, nullptr, channel.m_buffers[fill & 1], looping);
        if (n == 0) break;
        const ALbuffer* b = g_pCurrentContext.load()->FindBuffer(channel.m_buffers[fill & 1]);
        out.append(reinterpret_cast<const char*>(b->data), size_t(n));
        if (looping && out.size() > (1u << 20)) break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Device device;
    if (size > 1 << 20) return 0;
    cAudio_Sound sound;
    sound.m_bCompressed = true;
    sound.m_pCompressedData = data;
    sound.m_nCompressedSize = static_cast<int32_t>(size);
    GetStreamInfo(&sound);

    std::string whole;
    bool decoded = false;
    if (sound.m_nTotalFrames > 0 && sound.m_nTotalFrames <= kMaxWholeFrames) {
        const uint32_t id = g_OggAudio.DecompressOgg(&sound);
        if (id != 0) {
            const ALbuffer* b = g_pCurrentContext.load()->FindBuffer(id);
            whole.assign(reinterpret_cast<const char*>(b->data), size_t(b->size));
            decoded = int64_t(b->frameCount) == sound.m_nTotalFrames;
            alBufferMarkNeedsFreed(id);
            alDeleteBuffers(1, &id);
        }
    }

    SOggChannel channel;
    channel.Init(0);
    channel.m_pSound = &sound;
    if (ov_open_callbacks(&channel, &channel.m_decoder, nullptr, 0, Ogg_ov_callbacks) != 0) return 0;
    channel.m_decoderOpen = true;
    channel.m_pInfo = ov_info(&channel.m_decoder, -1);
    channel.m_totalLength = ov_pcm_total(&channel.m_decoder, -1);
    channel.m_position = ov_pcm_tell(&channel.m_decoder);
    channel.SetLoopStart(0.0);
    channel.SetLoopEnd(0.0);
    const std::string streamed = Streamed(channel, false);
    if (decoded && streamed != whole) std::abort();

    // Again with a loop section in the middle, wrapping many times.
    if (ov_pcm_seek(&channel.m_decoder, 0) == 0 && channel.m_pInfo != nullptr && channel.m_pInfo->rate > 0) {
        const double seconds = double(channel.m_totalLength) / double(channel.m_pInfo->rate);
        channel.m_position = 0;
        channel.m_loopEnd = 0;
        channel.SetLoopStart(seconds / 3);
        channel.SetLoopEnd(seconds / 2);
        Streamed(channel, true);
    }
    return 0;
}
