// Streaming channels: the in-memory data source, filling device buffers with loop wraps and
// position markers, opening, starting and closing streams, and the stream information query.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "audio/al.h"
#include "audio/audio_sound.h"
#include "audio/emitter.h"
#include "audio/noise.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_internal.h"
#include "buffer/load_save.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

// Holds both halves of a channel's decode buffer. Init splits it at kOggHalfBytes.
constexpr int kDecodeBlockBytes = 32768;

}  // namespace

// Turns the decoder's negative return codes into the text used in the log lines below.
const char* GetLibVorbisErrorMsg(int code)
{
    switch (code) {
    case -1: return "The call returned a 'false' status.";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)";
    case -128: return "A read from media returned an error.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.";
    case -131: return "Invalid argument value.";
    case -132: return "Bitstream/page/packet is not Vorbis data.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -134: return "Vorbis version mismatch.";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
    case -136: return "Invalid packet submitted to vorbis_synthesis.";
    case -137: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
    case -138: return "Bitstream is not seekable.";
    default: return "Unknown return/error code.";
    }
}

// ---- In-memory data source ----

size_t ogg_read(void* destination, size_t size, size_t count, void* source)
{
    // The data source handed to the decoder is the channel itself, and it reads from the
    // compressed bytes of the channel's current sound.
    auto* channel = static_cast<SOggChannel*>(source);
    const cAudio_Sound* sound = channel->m_pSound;
    // A negative compressed size counts as empty.
    const size_t length = static_cast<size_t>(std::max(sound->m_nCompressedSize, 0));
    // The position is clamped to the length, so a read at or past the end copies nothing and
    // returns 0, which the decoder takes as end of data.
    const size_t position = std::min<size_t>(channel->m_readPosition, length);
    // With a length of 100, position 90 and a request of 64 bytes, 10 bytes are copied and the
    // position becomes 100.
    const size_t n = std::min(size * count, length - position);
    if (n > 0) std::memcpy(destination, sound->m_pCompressedData + position, n);
    channel->m_readPosition = static_cast<uint32_t>(position + n);
    return n;
}

int ogg_seek(void* source, ogg_int64_t offset, int whence)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t length = std::max(channel->m_pSound->m_nCompressedSize, 0);
    int64_t position = 0;
    switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = int64_t(channel->m_readPosition) + offset; break;
    case SEEK_END: position = length + offset; break;
    default: return -1;
    }
    // An out-of-range target fails with -1 and leaves the position at the end. From 90, SEEK_CUR
    // +20 on 100 bytes gives 110, fails, and the next read returns 0.
    if (position < 0 || position > length) {
        channel->m_readPosition = static_cast<uint32_t>(length);
        return -1;
    }
    channel->m_readPosition = static_cast<uint32_t>(position);
    return 0;
}

// There is nothing to close, because the bytes belong to the sound and not to the channel.
int ogg_close(void*)
{
    return 0;
}

long ogg_tell(void* source)
{
    return static_cast<long>(static_cast<SOggChannel*>(source)->m_readPosition);
}

// The field order is read, seek, close, tell, as ov_callbacks lays them out.
const ov_callbacks Ogg_ov_callbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};

// ---- The channel ----

SOggChannel::SOggChannel()
{
    // The decoder starts zeroed, and m_decoderOpen (not this memory) decides whether ClearDecoder
    // calls ov_clear.
    std::memset(&m_decoder, 0, sizeof m_decoder);
}

SOggChannel::~SOggChannel()
{
    // The buffers are deleted only when Init generated them.
    if (m_buffersCreated) alDeleteBuffers(2, m_buffers);
    delete[] m_pDecodeBlock;
    ClearDecoder();
    m_offsetMarkers.clear();
}

void SOggChannel::Init(uint32_t source)
{
    m_source = source;
    CheckDeviceError(nullptr, "SOggChannel before alGenBuffers");
    alGenBuffers(2, m_buffers);
    CheckDeviceError(nullptr, "SOggChannel alGenBuffers");
    m_buffersCreated = 1;
    // A repeated Init keeps the existing block but generates two new buffers.
    if (m_pDecodeBlock == nullptr) m_pDecodeBlock = new uint8_t[kDecodeBlockBytes];
    m_pHalves[0] = m_pDecodeBlock;
    m_pHalves[1] = m_pDecodeBlock + kOggHalfBytes;
}

// Clearing m_pInfo makes the loop setters ignore changes until StartOggChannel reads the info of a
// new stream.
void SOggChannel::ClearDecoder()
{
    if (m_decoderOpen) ov_clear(&m_decoder);
    m_decoderOpen = false;
    m_pInfo = nullptr;
}

void SOggChannel::SetLoopState(bool loop)
{
    // Without stream info or a positive rate, seconds cannot become frames, so the change is
    // dropped.
    if (m_pInfo == nullptr || m_pInfo->rate <= 0) return;
    m_loop = loop ? 1 : 0;
    // A running stream switches between state 3 and 4 as 3 + m_loop (looping gives 3 + 1 = 4). The
    // other states keep their value, and the flag takes effect at the next start.
    if (m_streamState == OGG_STATE_STREAMING || m_streamState == OGG_STATE_LOOPING)
        m_streamState = OGG_STATE_STREAMING + m_loop;
}

void SOggChannel::SetLoopStart(double seconds)
{
    if (m_pInfo == nullptr || m_pInfo->rate <= 0) return;
    // Seconds become frames, rounded down: 1.5 s at 44100 Hz is frame 66150.
    const auto frame = static_cast<int64_t>(std::floor(double(m_pInfo->rate) * seconds));
    // The start stays at least one frame before the end. With no end set and 441000 frames, the
    // highest start is 440999.
    const int64_t upper = std::max<int64_t>((m_loopEnd > 0 ? m_loopEnd : m_totalLength) - 1, 0);
    m_loopStart = std::clamp<int64_t>(frame, 0, upper);
}

void SOggChannel::SetLoopEnd(double seconds)
{
    if (m_pInfo == nullptr || m_pInfo->rate <= 0) return;
    auto frame = static_cast<int64_t>(std::floor(double(m_pInfo->rate) * seconds));
    // A request that floors to frame 0 means the whole stream.
    if (frame == 0) frame = m_totalLength;
    // The end stays after the start but within the stream. With start 66150, a request of 1 s
    // (frame 44100) becomes 66151.
    const int64_t lower = std::min(m_totalLength, m_loopStart + 1);
    m_loopEnd = std::min(m_totalLength, std::max(lower, frame));
}

// ---- Filling ----

namespace {

// A wrap to the loop start inside a fill: the new position, or the decoder's error.
int WrapToLoopStart(SOggChannel* channel, int64_t loopStart, int64_t& position)
{
    // p changes only when the seek succeeds. On failure it keeps the position from before the
    // wrap.
    const int result = ov_pcm_seek(&channel->m_decoder, loopStart);
    if (result == 0) position = ov_pcm_tell(&channel->m_decoder);
    return result;
}

}  // namespace

int FillOggBuffer(SOggChannel* channel, COggThread* thread, uint32_t buffer, bool looping)
{
    // The two halves alternate between fills, and every return flips m_currentHalf.
    uint8_t* destination = channel->m_pHalves[channel->m_currentHalf];
    const int channels = channel->m_pInfo->channels;
    // Samples are 16-bit, so a frame is 2 bytes per channel. A stereo frame is 4 bytes, which puts
    // 4096 frames in a 16 KB half.
    const int bytesPerFrame = 2 * std::max(channels, 1);
    const int framesPerBuffer = kOggHalfBytes / bytesPerFrame;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    {
        ThreadLock lock(thread);
        loopStart = channel->m_loopStart;
        loopEnd = channel->GetTrueLoopEnd();
    }
    int64_t p = channel->m_position;
    // Each marker ties a frame offset in this buffer to a stream position. The first covers offset
    // 0, and every wrap adds one so play positions stay right across the jump.
    std::vector<SOggChannel::OffsetMarker> markers{{0, p}};
    int filled = 0;
    // A wrap that reads nothing before the next one would spin for ever on a damaged stream.
    bool readSinceWrap = true;

    auto flipAndFail = [&] {
        channel->m_currentHalf ^= 1;
        return 0;
    };

    while (filled / bytesPerFrame < framesPerBuffer) {
        // Outside the loop section the read may fill the rest of the buffer. Inside it, the read
        // stops at the loop end: with 1000 of 4096 frames filled and the end 200 frames away, it
        // asks for 200 frames.
        const bool free = !looping || !(loopStart <= p && p < loopEnd);
        const int request = free ? framesPerBuffer * bytesPerFrame - filled
                                 : bytesPerFrame * int(std::min<int64_t>(framesPerBuffer - filled / bytesPerFrame, loopEnd - p));
        int section = 0;
        // ov_read may return fewer bytes than requested, so the loop repeats until the buffer is
        // full.
        const long n = ov_read(&channel->m_decoder, reinterpret_cast<char*>(destination + filled), request, &section);
        if (n < 0) {
            LogTo(thread, "ov_read returned %d -> %s\n", int(n), GetLibVorbisErrorMsg(int(n)));
            // Damage ends the stream, as it ends whole decoding, but the frames decoded before it
            // still play: the decoder moves to its end, so the next fill finds no more data (a
            // seek gives it data again). Reading on would resume past the damage (a lost or
            // repeated page).
            if (filled == 0 || ov_raw_seek(&channel->m_decoder, ov_raw_total(&channel->m_decoder, -1)) != 0)
                return flipAndFail();
            break;
        }
        if (n == 0) {
            // End of data finishes the fill when not looping, when outside the loop section, or
            // when the last wrap has read nothing since. Otherwise the file ended inside the
            // section (for example a loop end at the last frame), and the stream wraps.
            if (!looping || free || !readSinceWrap) {
                // A file cut short after it was opened ends before the length its pages gave.
                if (p < channel->m_totalLength && channel->m_streamState != OGG_STATE_DRAINING)
                    LogTo(thread, "Ogg stream %s ended at frame %lld of %lld\n", SoundName(channel->m_pSound),
                          static_cast<long long>(p), static_cast<long long>(channel->m_totalLength));
                if (filled == 0) return flipAndFail();
                break;
            }
            const int result = WrapToLoopStart(channel, loopStart, p);
            if (result != 0) {
                LogTo(thread, "ov_raw_seek returned %d -> %s\n", result, GetLibVorbisErrorMsg(result));
                if (filled == 0) return flipAndFail();
                break;
            }
            // Records where the wrapped audio begins in this buffer and the stream frame it starts
            // from.
            markers.push_back({filled / bytesPerFrame, p});
            readSinceWrap = false;
            continue;
        }
        filled += int(n);
        readSinceWrap = true;
        const int64_t t = ov_pcm_tell(&channel->m_decoder);
        // The read reached the loop end (the capped request keeps it from going past), so the
        // stream wraps before the next read.
        if (looping && p < loopEnd && loopEnd <= t) {
            const int result = WrapToLoopStart(channel, loopStart, p);
            if (result != 0) {
                LogTo(thread, "ov_pcm_seek returned %d -> %s\n", result, GetLibVorbisErrorMsg(result));
                // A failed wrap keeps what was filled and ends the buffer there.
                break;
            }
            markers.push_back({filled / bytesPerFrame, p});
        } else {
            p = t;
        }
    }

    {
        // The game thread reads m_position and the marker lists, so both are updated together
        // under the lock with the upload.
        ThreadLock lock(thread);
        // One channel uploads as mono, and any other count uploads as stereo.
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, destination, filled,
                     int(channel->m_pInfo->rate));
        channel->m_position = ov_pcm_tell(&channel->m_decoder);
        // One marker list per filled buffer, in queue order. OggChannelPlayPosition indexes them
        // by the number of processed buffers.
        channel->m_offsetMarkers.push_back(std::move(markers));
    }
    channel->m_currentHalf ^= 1;
    return filled;
}

// ---- Opening, starting, closing ----

bool OpenOggFile(const char* path, SOggChannel* channel, COggThread* thread)
{
    // A null path fails like a missing file. With a null thread nothing is logged (GetStreamInfo
    // opens this way).
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        if (thread != nullptr) thread->LogError("Could not open Ogg file %s\n", path != nullptr ? path : "");
        return false;
    }
    // On failure the file is closed here. On success the decoder holds it until ClearDecoder
    // clears the decoder.
    const int result = ov_open(file, &channel->m_decoder, nullptr, 0);
    if (result != 0) {
        std::fclose(file);
        if (thread != nullptr) thread->LogError("ov_open returned %d -> %s\n", result, GetLibVorbisErrorMsg(result));
        return false;
    }
    channel->m_decoderOpen = true;
    channel->m_streamState = OGG_STATE_OPENED;
    return true;
}

void StartOggChannel(SOggChannel* channel, COggThread* thread)
{
    // The loop flag chooses between state 3 (streaming) and state 4 (looping).
    channel->m_streamState = channel->m_loop ? OGG_STATE_LOOPING : OGG_STATE_STREAMING;
    channel->m_pInfo = ov_info(&channel->m_decoder, -1);
    const uint32_t source = channel->m_source;
    // Clears any pending error, so the checks below report only these two calls.
    alGetError();
    // Detaching buffer 0 empties the source before the stream's buffers are queued. Looping stays
    // off because the fill does the wrapping.
    alSourcei(source, AL_BUFFER, 0);
    if (uint32_t error = alGetError()) LogTo(thread, "AL Error %x detaching buffer", error);
    alSourcei(source, AL_LOOPING, 0);
    if (uint32_t error = alGetError()) LogTo(thread, "AL Error %x set looping to false", error);

    // Offsets and totals here are in milliseconds. An offset at or past the end seeks to the raw
    // end, so the first fill reads nothing and the channel closes (7000 ms on a 5000 ms stream
    // does this).
    if (channel->m_startOffsetMs > 0) {
        const int64_t total = ov_time_total(&channel->m_decoder, -1);
        channel->m_startOffsetMs = int32_t(std::min<int64_t>(channel->m_startOffsetMs, total));
        if (channel->m_startOffsetMs < total)
            ov_time_seek(&channel->m_decoder, channel->m_startOffsetMs);
        else
            ov_raw_seek(&channel->m_decoder, ov_raw_total(&channel->m_decoder, -1));
    }
    channel->m_position = ov_pcm_tell(&channel->m_decoder);
    channel->m_totalLength = ov_pcm_total(&channel->m_decoder, -1);

    {
        ThreadLock lock(thread);
        // A channel serves one voice after another: the last voice's section must not clamp this one's.
        channel->m_loopStart = 0;
        channel->m_loopEnd = 0;
        const CNoise* voice = channel->m_pVoice;
        // The start is set before the end, so the end's lower bound uses the new start. A voice
        // start of 2 s with an end of 1 s at 44100 Hz gives frames 88200 and 88201.
        channel->SetLoopStart(voice != nullptr ? voice->mLoopStart : 0.0);
        channel->SetLoopEnd(voice != nullptr ? voice->mLoopEnd : 0.0);
    }

    channel->m_currentHalf = 0;
    const bool looping = channel->m_streamState == OGG_STATE_LOOPING;
    // Nothing was decoded, either because the stream is empty or the offset is at its end, so the
    // channel is closed and marked inactive under the lock.
    if (FillOggBuffer(channel, thread, channel->m_buffers[0], looping) == 0) {
        if (channel->m_totalLength <= 0) LogTo(thread, "Ogg stream %s holds no samples\n", SoundName(channel->m_pSound));
        CloseOggChannel(channel, thread);
        ThreadLock lock(thread);
        channel->m_active = 0;
        return;
    }
    // A second buffer is queued only when data is left, so a very short stream plays from one
    // buffer.
    const int queued = FillOggBuffer(channel, thread, channel->m_buffers[1], looping) > 0 ? 2 : 1;
    alSourceQueueBuffers(source, queued, channel->m_buffers);
    alcSetListenerMask(channel->m_listenerMask);
    alSourcePlay(source);
}

void CloseOggChannel(SOggChannel* channel, COggThread* thread)
{
    // A channel with no source index has nothing queued, so only its decoder is cleared.
    if (channel->mSourceIndex == -1) {
        ThreadLock lock(thread);
        channel->ClearDecoder();
    } else {
        // The source is stopped first so its buffers can be unqueued. Their markers go with them.
        alSourceStop(channel->m_source);
        {
            ThreadLock lock(thread);
            UnqueueAll(channel->m_source);
            channel->m_offsetMarkers.clear();
        }
        ThreadLock lock(thread);
        channel->ClearDecoder();
    }
    channel->m_streamState = OGG_STATE_CLOSED;
}

double OggChannelPlayPosition(SOggChannel* channel, COggThread* thread, int sampleRate)
{
    if (sampleRate < 1) return 0.0;
    std::deque<std::vector<SOggChannel::OffsetMarker>> markers;
    int sampleOffset = 0;
    int processed = 0;
    {
        // The markers and both source counters are read under the same lock, so they describe the
        // same set of queued buffers.
        ThreadLock lock(thread);
        markers = channel->m_offsetMarkers;
        alGetSourcei(channel->m_source, AL_SAMPLE_OFFSET, &sampleOffset);
        alGetSourcei(channel->m_source, AL_BUFFERS_PROCESSED, &processed);
    }
    if (markers.empty()) return 0.0;
    // The list of the buffer now playing is the one after the processed buffers, capped at the
    // last list. With 1 processed and 2 lists, it is the second.
    const size_t k = std::min<size_t>(std::max(processed, 0), markers.size() - 1);
    const SOggChannel::OffsetMarker* found = nullptr;
    // The last marker at or before the play offset begins the segment being heard.
    for (const SOggChannel::OffsetMarker& marker : markers[k])
        if (marker.frameOffset <= sampleOffset) found = &marker;
    if (found == nullptr) return double(sampleOffset) / sampleRate;
    // The marker {1000, 88200} with offset 1500 gives (88200 + 500) / 44100 ≈ 2.011 s.
    return double(found->position + sampleOffset - found->frameOffset) / sampleRate;
}

// ---- Stream information and whole-sound decoding ----

bool ResolveBundlePath(cAudio_Sound* sound, bool report)
{
    // A path resolved earlier is reused without checking the bundle again.
    if (sound->m_pBundlePath != nullptr) return true;
    char path[LoadSave::kPathSize];
    // The path is built before the existence check, so the message can show where the file was
    // looked for.
    LoadSave::_GetBundleFileName(path, sizeof path, sound->m_pFileName);
    if (!LoadSave::BundleFileExists(sound->m_pFileName)) {
        if (report) dbg_csol->Output("can't find file for %s at %s\n", SoundName(sound), path);
        return false;
    }
    SetBundlePath(sound, path);
    return true;
}

// Opens a sound's stream on a channel that is not a source's: its file, or its bytes in memory.
bool OpenSoundStream(SOggChannel* channel, cAudio_Sound* sound)
{
    // The read position is reset so in-memory reads begin at the first compressed byte. The sound
    // must be set before the callbacks run.
    channel->m_pSound = sound;
    channel->m_readPosition = 0;
    // Streamed sounds open their resolved bundle file, and a failure is not logged.
    if (sound->m_bStreamed) return OpenOggFile(sound->m_pBundlePath, channel, nullptr);
    if (!sound->m_bCompressed || sound->m_pCompressedData == nullptr) return false;
    if (ov_open_callbacks(channel, &channel->m_decoder, nullptr, 0, Ogg_ov_callbacks) != 0) return false;
    channel->m_decoderOpen = true;
    return true;
}

void GetStreamInfo(cAudio_Sound* sound)
{
    if (sound == nullptr) return;
    if (sound->m_bStreamed && !ResolveBundlePath(sound, true)) return;
    // A temporary channel without Init has no buffers, and its destructor clears the decoder when
    // it goes out of scope.
    SOggChannel channel;
    if (!OpenSoundStream(&channel, sound)) return;
    vorbis_info* info = ov_info(&channel.m_decoder, -1);
    const int64_t total = ov_pcm_total(&channel.m_decoder, -1);
    const int rate = info != nullptr ? int(info->rate) : 0;
    // 441000 frames at 44100 Hz give 10 s. An invalid total or an unknown rate gives 0.
    sound->m_fLengthInSeconds = total == OV_EINVAL || rate <= 0 ? 0.0f : float(total) / float(rate);
    sound->m_nSampleRate = rate;
    // Without info, one channel is assumed.
    sound->m_nChannels = info != nullptr ? info->channels : 1;
    sound->m_nTotalFrames = total;
}

uint32_t COggAudio::DecompressOgg(cAudio_Sound* sound)
{
    // Missing or empty data returns 0 without a message.
    if (sound == nullptr || sound->m_pCompressedData == nullptr || sound->m_nCompressedSize <= 0) return 0;
    dbg_csol->Output("Decoding ogg %s ...\n", SoundName(sound));
    SOggChannel channel;
    channel.m_pSound = sound;
    const int opened = ov_open_callbacks(&channel, &channel.m_decoder, nullptr, 0, Ogg_ov_callbacks);
    if (opened != 0) {
        dbg_csol->Output("Error %d opening ogg stream for %s\n", opened, SoundName(sound));
        return 0;
    }
    channel.m_decoderOpen = true;
    vorbis_info* info = ov_info(&channel.m_decoder, -1);
    const int64_t total = ov_pcm_total(&channel.m_decoder, -1);
    if (total <= 0) {
        // The headers read but no page after them holds audio: the data after them is damaged.
        if (total < 0)
            dbg_csol->Output("Error %d opening ogg stream for %s\n", int(total), SoundName(sound));
        else
            dbg_csol->Output("Ogg stream %s holds no samples\n", SoundName(sound));
        return 0;
    }
    // Sixteen-bit samples: 2 bytes per mono frame, 4 per stereo frame. 441000 stereo frames need
    // 1,764,000 bytes.
    const int64_t size = total * (info->channels == 1 ? 2 : 4);
    // The device takes the size as an int: a header claiming more can only be damaged.
    void* block = size > 0 && size <= INT32_MAX ? MemoryManager::_Alloc(size_t(size), __FILE__, __LINE__, false) : nullptr;
    if (block == nullptr) {
        dbg_csol->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int(std::min<int64_t>(size, INT32_MAX)),
                         SoundName(sound));
        return 0;
    }
    auto* bytes = static_cast<char*>(block);
    int read = 0;
    while (read < size) {
        int section = 0;
        // Reads at most 1 MiB per call until the block is full, the data ends or the decoder
        // errors.
        const long n = ov_read(&channel.m_decoder, bytes + read, int(std::min<int64_t>(size - read, 1 << 20)), &section);
        if (n < 0) dbg_csol->Output("ov_read error: %d\n", int(n));
        if (n <= 0) break;
        read += int(n);
    }
    // A short read is reported, but whatever was decoded is still uploaded.
    if (read != size) dbg_csol->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", read, int(size));
    uint32_t buffer = 0;
    if (read > 0) {
        alGenBuffers(1, &buffer);
        alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, bytes, read, int(info->rate));
        // When the upload fails the buffer is deleted, so the block is freed below and 0 is
        // returned.
        if (CheckDeviceError(nullptr, "DecompressOgg: alBufferData") != 0) {
            alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    }
    // Once uploaded, the samples belong to the buffer (the device layer frees them with it).
    if (buffer == 0) MemoryManager::Free(block);
    return buffer;
}
