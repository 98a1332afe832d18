// Helpers shared by the Ogg streaming files; not part of the audio subsystem's face.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include "audio/ogg_audio.h"

class cAudio_Sound;

// Bytes of one decode half and of one device buffer of a stream.
constexpr int kOggHalfBytes = 16384;

// The thread's lock for a scope; nothing without a thread (decoding outside any thread).
class ThreadLock {
public:
    explicit ThreadLock(COggThread* thread) : m_thread(thread)
    {
        if (m_thread != nullptr) m_thread->Lock();
    }
    ~ThreadLock()
    {
        if (m_thread != nullptr) m_thread->Unlock();
    }
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

private:
    COggThread* m_thread;
};

// The source's AL_SOURCE_STATE.
int32_t SourceState(uint32_t source);
// Unqueues every buffer the source has processed (after a stop: every queued buffer).
void UnqueueAll(uint32_t source);

// Formats a message into 255 bytes and appends it to a 2,048-byte error log, which keeps at
// most 2,047 characters; sets pending. The caller holds the log owner's lock.
void AppendToLogV(char* log, std::atomic<uint8_t>& pending, const char* format, va_list args);
// When pending, prints the log to the debug console under the thread index, empties it and
// clears pending. The caller holds the log owner's lock.
void FlushLog(char* log, std::atomic<uint8_t>& pending, int threadIndex);

// Appends to the thread's log; on the game thread (no thread) prints to the debug console.
void LogTo(COggThread* thread, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reads the device error; when there is one, logs "OpenAL error: %d (%s)\n" with the label.
uint32_t CheckDeviceError(COggThread* thread, const char* label);
// The sound's name for messages.
const char* SoundName(const cAudio_Sound* sound);
// Stores a copy of path as the sound's bundle path.
void SetBundlePath(cAudio_Sound* sound, const char* path);
// A streamed sound's bundle path, found from its name when missing; false when the file is not there.
bool ResolveBundlePath(cAudio_Sound* sound, bool report);
// Opens the sound's stream on a channel without a source: its file, or its bytes in memory.
bool OpenSoundStream(SOggChannel* channel, cAudio_Sound* sound);
