// The input recorder: captures the runner's mouse and keyboard state step by step into a buffer,
// saves it zlib-compressed, and plays such a file back over the live state at the same point of
// each step. A recording begins with the random generator's state, so a replay draws the same
// random sequence.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// What a recorded frame holds.
enum : int32_t {
    eInputRecord_Mouse = 1,        // device 0
    eInputRecord_AllMice = 2,      // devices 0..9; wins over eInputRecord_Mouse
    eInputRecord_Keyboard = 4,
};

constexpr int32_t kInputRecordingVersion = 20817;
// Header bytes before the text: version, seed, index, sixteen state words, header word, frame
// count, flags.
constexpr int kInputRecordingFixedHeader = 4 * 22;

class cInputSink {
public:
    cInputSink() = default;
    ~cInputSink();
    cInputSink(const cInputSink&) = delete;
    cInputSink& operator=(const cInputSink&) = delete;

    void StartRecording(int32_t flags);
    void RecordFrame();
    void StopRecording();
    void SaveRecording(const char* name);
    // A damaged file (not zlib data, or a header cut short) leaves a recording of no frames, so
    // the playback that follows ends on its first step.
    void LoadPlaybackBuffer(const char* name);
    void StartPlayback();
    // Ends the playback at the last whole frame the data holds.
    void PlaybackFrame();
    void StopPlayback();

    bool IsRecording() const { return m_recording; }
    bool IsPlaying() const { return m_playing; }
    int32_t FrameCount() const { return m_frameCount; }
    int32_t CurrentFrame() const { return m_currentFrame; }
    int32_t RecordFlags() const { return m_recordFlags; }
    const char* Text() const { return m_pText; }
    int32_t RecordBuffer() const { return m_recordBuffer; }
    int32_t PlaybackBuffer() const { return m_playbackBuffer; }
    // Bytes of one frame for these flags.
    static int FrameBytes(int32_t flags);

private:
    void WriteHeader();
    // Replaces the playback buffer with these bytes (none for an empty recording).
    void SetPlaybackBytes(const uint8_t* bytes, int size);
    // False when the header does not fit or its version is not ours.
    bool ReadHeader();
    void EndPlayback();

    char* m_pText = nullptr;
    int32_t m_headerWord = 0;
    int32_t m_recordBuffer = -1;
    int32_t m_playbackBuffer = -1;
    int32_t m_frameCount = 0;
    int32_t m_headerPosition = 0;
    int32_t m_playbackSize = 0;
    int32_t m_recordFlags = 0;
    int32_t m_currentFrame = 0;
    bool m_playing = false;
    bool m_recording = false;
};

// The one recorder, made before the runner starts and kept for the life of the process.
extern cInputSink* g_pInputSink;

// The other event subtype of the asynchronous system event that says a replay ended.
constexpr int kEventOther_System = 75;

// The three script built-ins that drive the recorder.
void F_RecordInputPlayback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SaveInputPlayback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InputPlayback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
