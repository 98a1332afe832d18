/*
 * Turns slices of a buffer into buffer sounds and queues their device buffers, in order, on one
 * voice per play queue. A queue is a cAudio_Sound kept in mQueueSounds, and its id is
 * kQueueSoundBase plus its slot. The voice is taken when a piece is queued and the queue holds no
 * voice that still serves it. When pieces finish, they are unqueued and their buffer sounds freed;
 * for queue voices, an asynchronous event carries the queue id, the freed source buffer id and a
 * shutdown flag. Freeing a queue stops its voice, reports what remained as shut down and empties
 * the slot for reuse.
 */
#include "audio/play_queue.h"

#include <algorithm>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "audio/buffer_sound.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/error_raise.h"

namespace {

constexpr int kTypeU8 = 1;
constexpr int kTypeS16 = 4;
constexpr int kQueuePriority = 10;
constexpr int kQueueBufferEvent = 74;

// Ids outside the slot range give null, and so do freed slots.
cAudio_Sound* FindQueue(int id)
{
    const int slot = id - kQueueSoundBase;
    if (slot < 0 || slot >= static_cast<int>(mQueueSounds.size())) return nullptr;
    return mQueueSounds[slot].get();
}

uint32_t SourceOf(const CNoise* voice)
{
    return g_pAudioSources[voice->mSource];
}

// The buffer sound whose device buffer was unqueued: freed, and its source buffer's id given;
// -1 when none matches.
int FreeBufferSoundOfDeviceBuffer(uint32_t alBuffer)
{
    for (size_t i = 0; i < mBufferSounds.size(); ++i) {
        const cAudio_Sound* sound = mBufferSounds[i].get();
        if (sound == nullptr || sound->m_nALBuffer != static_cast<int32_t>(alBuffer)) continue;
        const int sourceBuffer = sound->m_nSourceBuffer;
        Audio_FreeBufferSound(kBufferSoundBase + static_cast<int>(i));
        return sourceBuffer;
    }
    // A device buffer with no matching buffer sound is deleted as an orphan.
    Audio_DeleteOrphanedBuffer(alBuffer);
    return -1;
}

// The queue's voice while it still serves the queue: a rebuilt source pool deletes voices, and a
// voice left idle may have been taken for another sound.
CNoise* QueueVoice(cAudio_Sound* queue, int queueId)
{
    CNoise* voice = queue->m_pQueueVoice;
    if (voice == nullptr) return nullptr;
    const bool kept = std::find(playingsounds.begin(), playingsounds.end(), voice) != playingsounds.end();
    // Clearing the cached voice makes the next queued piece take a fresh voice.
    if (!kept || voice->mSoundId != queueId) queue->m_pQueueVoice = nullptr;
    return queue->m_pQueueVoice;
}

}  // namespace

int Audio_CreatePlayQueue(int type, int rate, int channels)
{
    if (channels < 0 || channels > 2) {
        VXError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    // Rates are clamped to 1000..48000. Example: 500 becomes 1000, 96000 becomes 48000 and 22050
    // is kept.
    rate = std::min(rate < 1001 ? 1000 : rate, 48000);
    if (type != kTypeU8 && type != kTypeS16) {
        VXError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    // The first empty slot is reused before the list grows, so freed queue ids come back.
    size_t slot = 0;
    while (slot < mQueueSounds.size() && mQueueSounds[slot] != nullptr) ++slot;
    if (slot == mQueueSounds.size()) mQueueSounds.emplace_back();
    mQueueSounds[slot] = std::make_unique<cAudio_Sound>();
    cAudio_Sound* queue = mQueueSounds[slot].get();
    queue->m_bIsQueue = true;
    // The queue holds no device buffer of its own; its pieces do.
    queue->m_nALBuffer = -1;
    queue->m_nChannels = 1;
    queue->m_fLengthInSeconds = 0.0f;
    queue->m_nSampleRate = rate;
    queue->m_nQueueFormat = type;
    queue->m_nQueueChannels = channels;
    const int id = kQueueSoundBase + static_cast<int>(slot);
    dbg_csol->Output("create queue %d\n", id);
    return id;
}

int Audio_QueueBufferSound(int queueId, int buffer, int offset, int length)
{
    if (!Audio_IsOn()) return -1;
    cAudio_Sound* queue = FindQueue(queueId);
    if (queue == nullptr) {
        dbg_csol->Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int piece = Audio_CreateBufferSound(buffer, queue->m_nQueueFormat, queue->m_nSampleRate, offset, length,
                                              queue->m_nQueueChannels);
    cAudio_Sound* sound = Audio_GetSound(piece);
    // The piece id must fall in the buffer-sound range, or it is not queued.
    if (piece < kBufferSoundBase || piece >= kQueueSoundBase || sound == nullptr) {
        dbg_csol->Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", piece);
        return -1;
    }
    if (QueueVoice(queue, queueId) == nullptr) {
        AudioPlaybackProperties props(queueId, kQueuePriority, false);
        CNoise* voice = Audio_GetSoundSourceToPlay(queueId, kQueuePriority);
        if (voice == nullptr) {
            dbg_csol->Output("audio_queue_buffer_sound: Failed to find free voice\n");
            // Nothing will play the piece: its buffer must not stay held.
            Audio_FreeBufferSound(piece);
            return -1;
        }
        voice->LoadProps(props);
        queue->m_pQueueVoice = voice;
    }
    CNoise* voice = queue->m_pQueueVoice;
    const uint32_t alBuffer = static_cast<uint32_t>(sound->m_nALBuffer);
    // Pending errors are cleared so checkAL reports only the queueing call.
    alGetError();
    alSourceQueueBuffers(SourceOf(voice), 1, &alBuffer);
    checkAL("audio_queue_buffer_sound (queueing buffer)");
    // Looping is switched off, so the source plays each piece once and then moves on.
    alSourcei(SourceOf(voice), AL_LOOPING, 0);
    return voice->mVoiceId;
}

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown)
{
    if (voice == nullptr || voice->mSource < 0 || g_pAudioSources == nullptr) return;
    const uint32_t source = SourceOf(voice);
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int i = 0; i < processed; ++i) {
        uint32_t alBuffer = 0;
        alSourceUnqueueBuffers(source, 1, &alBuffer);
        const int bufferId = FreeBufferSoundOfDeviceBuffer(alBuffer);
        // Pieces on voices not playing a queue are freed without an event.
        if (voice->mSoundId < kQueueSoundBase || voice->mSoundId >= kStreamSoundBase) continue;
        const int map = CreateDsMap(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferId), nullptr,
                                    "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
        CreateAsynEventWithDSMap(map, kQueueBufferEvent);
    }
}

int Audio_FreePlayQueue(int queueId)
{
    cAudio_Sound* queue = FindQueue(queueId);
    if (queue == nullptr) return 0;
    if (CNoise* voice = QueueVoice(queue, queueId)) {
        if (voice->mSource >= 0 && g_pAudioSources != nullptr) {
            // Stopping marks every queued piece processed, so each is reported as shut down.
            alSourcePlay(SourceOf(voice));
            alSourceStop(SourceOf(voice));
            Audio_Unqueue_Processed_Buffers(voice, queueId, true);
        }
        Audio_StopSoundNoise(voice, true);
    }
    // Emptying the slot makes the id invalid until it is handed out again.
    mQueueSounds[queueId - kQueueSoundBase].reset();
    return 1;
}
