/*
 * Turns a byte range of a binary buffer into a playable sound. The arguments are checked, the
 * bytes are copied into memory handed to a new device buffer, and the sound takes a slot in
 * mBufferSounds whose id is kBufferSoundBase plus the slot. Each sound adds one to its binary
 * buffer's in-use count, and freeing takes it back. Freeing stops the sound's voices. When the
 * device buffer is still queued on a source, it is parked in g_orphanedBuffers until
 * Audio_DeleteOrphanedBuffer deletes it.
 */
#include "audio/buffer_sound.h"

#include <algorithm>
#include <cstring>
#include <set>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"

namespace {

constexpr int kTypeU8 = 1;
constexpr int kTypeS16 = 4;
constexpr int kTableGrowth = 16;

// Device buffers left on a play queue's source by buffer sounds freed meanwhile: a source's
// buffer must not be deleted while the source holds it.
std::set<uint32_t> g_orphanedBuffers;

// Walks each source's queue list under the context lock. Returns false when there is no context or
// no source array.
bool QueuedOnASource(uint32_t alBuffer)
{
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr || g_pAudioSources == nullptr) return false;
    context->lock.Lock();
    bool queued = false;
    for (int i = 0; i < g_NumSources && !queued; ++i) {
        const ALsource* source = context->FindSource(g_pAudioSources[i]);
        for (const ALbuffer* b = source != nullptr ? source->queueFirst : nullptr; b != nullptr && !queued; b = b->queueNext)
            queued = b->id == alBuffer;
    }
    context->lock.Unlock();
    return queued;
}

// Returns the first empty slot. Otherwise the table grows by kTableGrowth empty slots and the
// first new one is returned for the caller to fill.
size_t TakeBufferSoundSlot()
{
    for (size_t i = 0; i < mBufferSounds.size(); ++i)
        if (mBufferSounds[i] == nullptr) return i;
    const size_t first = mBufferSounds.size();
    mBufferSounds.resize(first + kTableGrowth);
    return first;
}

}  // namespace

int Audio_CreateBufferSound(int bufferId, int type, int rate, int offset, int length, int channels)
{
    if (type != kTypeU8 && type != kTypeS16) {
        VXError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = GetIBuffer(bufferId);
    if (buffer == nullptr) {
        dbg_csol->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->m_Type == eBuffer_Format_Grow) {
        dbg_csol->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer->m_UsedSize == 0) {
        dbg_csol->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    // Rates below 8001 become 8000 and rates above 48000 become 48000: 5000 gives 8000, and 96000
    // gives 48000.
    rate = std::min(rate < 8001 ? 8000 : rate, 48000);
    if (channels < 0 || channels > 2) {
        VXError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // 64-bit sums: a length near the int limit must not wrap into range.
    if (length < 0 || int64_t(buffer->m_UsedSize) < int64_t(offset) + length) {
        dbg_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
        return -1;
    }
    // Length 0 takes the rest: used size 1000 with offset 200 gives 800 bytes. Offset 200 with
    // length 900 was already refused above.
    const int dataLength = length != 0 ? length : buffer->m_UsedSize - offset;

    const size_t slot = TakeBufferSoundSlot();
    mBufferSounds[slot] = std::make_unique<cAudio_Sound>();
    cAudio_Sound* sound = mBufferSounds[slot].get();
    uint32_t alBuffer = 0;
    // Clears any pending error so that checkAL reports only alGenBuffers.
    alGetError();
    alGenBuffers(1, &alBuffer);
    if (checkAL("Audio_CreateBufferSound(1)") != 0) {
        mBufferSounds[slot].reset();
        return -1;
    }
    const bool sixteen = type == kTypeS16;
    // Only channels 1 is stereo; 0 and 2 (3D) both load as mono.
    const bool stereo = channels == 1;
    // Relies on the OpenAL order MONO8, MONO16, STEREO8, STEREO16, so s16 stereo is MONO8 + 3.
    const uint32_t format = AL_FORMAT_MONO8 + (sixteen ? 1 : 0) + (stereo ? 2 : 0);
    // The device keeps the samples' address: its own copy leaves the game free to rewrite or
    // resize the buffer while the sound plays.
    auto* samples = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(std::max(dataLength, 1)), __FILE__, __LINE__, false));
    std::memcpy(samples, buffer->m_Data + offset, size_t(dataLength));
    alBufferData(alBuffer, format, samples, dataLength, rate);
    if (checkAL("Audio_CreateBufferSound(2)") == 0) {
        alBufferMarkNeedsFreed(alBuffer);
    } else {
        // On failure the copy, the device buffer and the slot are all released here.
        MemoryManager::Free(samples);
        alDeleteBuffers(1, &alBuffer);
        mBufferSounds[slot].reset();
        dbg_csol->Output("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->m_nALBuffer = static_cast<int32_t>(alBuffer);
    sound->m_nChannels = stereo ? 2 : 1;
    sound->m_nSourceBuffer = bufferId;
    // Seconds are bytes / (rate x bytes per sample x channels): 88200 bytes of s16 stereo at 22050
    // Hz give 1.0.
    sound->m_fLengthInSeconds = float(double(dataLength) / (double(rate) * (sixteen ? 2 : 1) * sound->m_nChannels));
    ++buffer->m_InUse;
    return kBufferSoundBase + static_cast<int>(slot);
}

int Audio_FreeBufferSound(int id)
{
    const int slot = id - kBufferSoundBase;
    if (slot < 0 || slot >= static_cast<int>(mBufferSounds.size()) || mBufferSounds[slot] == nullptr) return 0;
    for (CNoise* voice : playingsounds)
        if (voice != nullptr && voice->mSoundId == id) Audio_StopSoundNoise(voice, true);
    if (IBuffer* source = GetIBuffer(mBufferSounds[slot]->m_nSourceBuffer)) {
        if (source->m_InUse <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
        else --source->m_InUse;
    }
    cAudio_Sound* sound = mBufferSounds[slot].get();
    // A still-queued buffer goes to the orphan set and m_nALBuffer becomes -1, so the sound holds
    // no device buffer when it is reset.
    if (sound->m_nALBuffer > 0 && QueuedOnASource(static_cast<uint32_t>(sound->m_nALBuffer))) {
        g_orphanedBuffers.insert(static_cast<uint32_t>(sound->m_nALBuffer));
        sound->m_nALBuffer = -1;
    }
    mBufferSounds[slot].reset();
    return 1;
}

bool Audio_DeleteOrphanedBuffer(uint32_t alBuffer)
{
    // Only buffers parked by Audio_FreeBufferSound are deleted; any other id is left alone.
    if (g_orphanedBuffers.erase(alBuffer) == 0) return false;
    alDeleteBuffers(1, &alBuffer);
    return true;
}
