/*
 * Records and replays the runner's input state using buffers from the buffer manager.
 * StartRecording creates a growable buffer and writes a header holding the random generator state,
 * a frame-count slot and the content flags; RecordFrame then appends one frame per step.
 * SaveRecording patches the frame count, zlib-compresses the bytes and writes the file.
 * LoadPlaybackBuffer inflates a file into a fixed buffer, and ReadHeader restores the generator
 * and the flags. PlaybackFrame then overwrites the live state frame by frame and posts an
 * asynchronous system event at the end. FrameFields walks one field list in both directions, and
 * FrameBytes must count exactly what it walks.
 */
#include "input/input_sink.h"

#include <zlib.h>

#include <cstring>
#include <vector>
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "ds/ds_services.h"
#include "input/io_main.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/random_generator.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/ref_string.h"

// Allocated during static initialisation, so the pointer is set before main runs.
cInputSink* g_pInputSink = new cInputSink;

namespace {

// Buffer ids are only an int: an inflated recording may not grow past what one can address.
constexpr size_t kMaxRecordingBytes = size_t(1) << 30;

// Frames are s32 values only, flags as 0 or 1.
class FrameOut {
public:
    explicit FrameOut(IBuffer* b) : m_b(b) {}
    // Takes a reference so that FrameOut and FrameIn share one call shape in FrameFields; the
    // value goes out as a signed 32-bit buffer item.
    void Int(int32_t& v)
    {
        RValue r = RealRValue(v);
        m_b->Write(eBuffer_S32, &r);
    }
    // Each flag costs four bytes, which FrameBytes counts.
    void Flag(bool& v)
    {
        int32_t i = v ? 1 : 0;
        Int(i);
    }

private:
    IBuffer* m_b;
};

class FrameIn {
public:
    explicit FrameIn(IBuffer* b) : m_b(b) {}
    void Int(int32_t& v)
    {
        // Read errors are not reported here; PlaybackFrame checks that a whole frame remains
        // before walking the fields.
        RValue r = RealRValue(0);
        m_b->Read(eBuffer_S32, &r);
        v = INT32_RValue(&r);
    }
    void Flag(bool& v)
    {
        int32_t i = 0;
        Int(i);
        // Any non-zero word reads as set.
        v = i != 0;
    }

private:
    IBuffer* m_b;
};

int MiceOf(int32_t flags)
{
    // AllMice is tested first, so flags 3 record all devices rather than only device 0.
    if (flags & eInputRecord_AllMice) return IO_MOUSE_DEVICES;
    return (flags & eInputRecord_Mouse) ? 1 : 0;
}

// Both directions walk the fields through one list, so the frame layout is written down once.
template <typename Stream> void FrameFields(Stream& s, int32_t flags)
{
    const int mice = MiceOf(flags);
    for (int d = 0; d < mice; ++d) {
        s.Int(g_MousePosX[d]);
        s.Int(g_MousePosY[d]);
        s.Int(IO_LastButton[d]);
        s.Int(IO_CurrentButton[d]);
        for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
            // Example with five buttons: device 2, button index 3 (button 4) is slot 2 * 5 + 3 =
            // 13.
            const int slot = d * IO_MOUSE_BUTTONS + b;
            s.Flag(IO_ButtonDown[slot]);
            s.Flag(IO_ButtonReleased[slot]);
            s.Flag(IO_ButtonPressed[slot]);
        }
        s.Flag(IO_WheelUp[d]);
        s.Flag(IO_WheelDown[d]);
    }
    // The keyboard block follows all mouse blocks. Changing this order, or adding a field without
    // updating FrameBytes, makes existing files read shifted values.
    if (flags & eInputRecord_Keyboard) {
        s.Int(IO_LastKey);
        s.Int(IO_CurrentKey);
        for (int k = 0; k < IO_KEY_COUNT; ++k) {
            s.Flag(IO_KeyDown[k]);
            s.Flag(IO_KeyReleased[k]);
            s.Flag(IO_KeyPressed[k]);
        }
        s.Flag(IO_AnySpecialKeysPressed);
        s.Flag(IO_AnySpecialKeysReleased);
        s.Flag(IO_AnySpecialKeysDown);
    }
}

bool WriteS32(IBuffer* b, double v)
{
    RValue r = RealRValue(v);
    return b->Write(eBuffer_S32, &r) == 0;
}

bool ReadS32(IBuffer* b, int32_t& out)
{
    RValue r = RealRValue(0);
    if (b->Read(eBuffer_S32, &r) != 0) return false;
    out = INT32_RValue(&r);
    return true;
}

bool ReadU32(IBuffer* b, uint32_t& out)
{
    RValue r = RealRValue(0);
    if (b->Read(eBuffer_U32, &r) != 0) return false;
    // Read through the 64-bit accessor so that a word above INT32_MAX keeps its bits when narrowed
    // to uint32_t.
    out = static_cast<uint32_t>(INT64_RValue(&r));
    return true;
}

// Empty when the bytes are not a whole zlib stream.
bool Inflate(const uint8_t* data, int size, std::vector<uint8_t>& out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int rc = Z_OK;
    // Each pass inflates into the 16 KiB chunk and appends what was produced. The loop ends on
    // Z_STREAM_END, on an error such as Z_BUF_ERROR, or at the size cap.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Past the cap the code is forced to an error, so an oversized stream fails instead of
        // growing further.
        if (out.size() > kMaxRecordingBytes) rc = Z_MEM_ERROR;
        // Input used up without the stream's end: the data was cut short.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts; on failure out may hold partial bytes, which the
    // caller does not use.
    return rc == Z_STREAM_END;
}

void PostPlaybackStopped()
{
    // Builds a map with one pair whose type is the replay-stopped name, and posts it as an
    // asynchronous system event.
    const int map = CreateDsMap(1, "type", 0.0, "ReplayPlaybackStopped");
    CreateAsynEventWithDSMap(map, kEventOther_System);
}

}  // namespace

cInputSink::~cInputSink()
{
    if (m_pText != nullptr) VX_MM_FREE(m_pText);
}

int cInputSink::FrameBytes(int32_t flags)
{
    // Mirrors FrameFields. Each mouse adds four ints, three flags per button and two wheel flags;
    // the keyboard adds two ints, three flags per key and three special flags. Every item is four
    // bytes. Example with flags 1 and five buttons: 1 * (4 + 15 + 2) = 21 words, so 84 bytes.
    int words = MiceOf(flags) * (4 + 3 * IO_MOUSE_BUTTONS + 2);
    if (flags & eInputRecord_Keyboard) words += 2 + 3 * IO_KEY_COUNT + 3;
    return 4 * words;
}

void cInputSink::StartRecording(int32_t flags)
{
    // Recording and playback exclude each other; PlaybackFrame also refuses to run while
    // recording.
    if (m_playing) {
        dbg_csol->Output("Input already playing back, can't record\n");
        return;
    }
    if (m_recording) {
        dbg_csol->Output("Input already recording, can't record\n");
        return;
    }
    // Only SaveRecording frees the buffer, so after StopRecording alone a new recording cannot
    // start.
    if (m_recordBuffer != -1) {
        dbg_csol->Output("Record buffer already set, can't record\n");
        return;
    }
    m_recordBuffer = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    m_recording = true;
    m_recordFlags = flags;
    WriteHeader();
    // The counters are reset after the header is written; the header's count slot holds 0 until
    // SaveRecording patches it.
    m_frameCount = 0;
    m_currentFrame = 0;
}

void cInputSink::WriteHeader()
{
    IBuffer* b = GetIBuffer(m_recordBuffer);
    RndState rnd;
    // Storing the generator state lets ReadHeader restore it, so a replay draws the same sequence.
    GetRndState(rnd);
    WriteS32(b, kInputRecordingVersion);
    RValue r = RealRValue(rnd.seed);
    b->Write(eBuffer_U32, &r);
    r = RealRValue(rnd.index);
    b->Write(eBuffer_U32, &r);
    for (uint32_t word : rnd.state) {
        r = RealRValue(word);
        b->Write(eBuffer_U32, &r);
    }
    WriteS32(b, m_headerWord);
    // Remembers where the frame-count word sits, so SaveRecording can seek back and overwrite the
    // placeholder written next.
    m_headerPosition = b->m_BufferIndex;
    WriteS32(b, 0);
    WriteS32(b, m_recordFlags);
    // With no text an empty string is still written, so the header always ends in a terminated
    // string that ReadHeader's check can find.
    b->Write(m_pText != nullptr ? m_pText : "");
}

void cInputSink::RecordFrame()
{
    if (!m_recording) {
        dbg_csol->Output("Not recording, can't record frame\n");
        return;
    }
    IBuffer* b = GetIBuffer(m_recordBuffer);
    if (b == nullptr) {
        dbg_csol->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    // Both counters advance for each recorded frame; m_frameCount is the value SaveRecording
    // stores.
    ++m_frameCount;
    ++m_currentFrame;
    FrameOut out(b);
    FrameFields(out, m_recordFlags);
}

void cInputSink::StopRecording()
{
    m_recording = false;
}

void cInputSink::SaveRecording(const char* name)
{
    // Saving also ends the recording, whether or not the save succeeds.
    m_recording = false;
    IBuffer* b = GetIBuffer(m_recordBuffer);
    if (b == nullptr) {
        dbg_csol->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    const int end = b->m_BufferIndex;
    // Patches the frame count at the remembered offset, then returns the position to the end of
    // the written data.
    b->Seek(eBuffer_Start, m_headerPosition);
    WriteS32(b, m_frameCount);
    b->Seek(eBuffer_Start, end);
    // compressBound gives the worst-case output size; compress2 then reduces packedSize to the
    // number of bytes actually produced.
    uLongf packedSize = compressBound(static_cast<uLong>(end));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, b->m_Data, static_cast<uLong>(end), Z_DEFAULT_COMPRESSION) != Z_OK ||
        packedSize == 0) {
        dbg_csol->Output("Unable to Compress buffer\n");
        return;
    }
    if (!LoadSave::WriteFile(name, packed.data(), static_cast<int>(packedSize)))
        dbg_csol->Output("Unable to write input recording %s\n", name != nullptr ? name : "");
    FreeIBuffer(m_recordBuffer);
    m_recordBuffer = -1;
}

void cInputSink::SetPlaybackBytes(const uint8_t* bytes, int size)
{
    if (m_playbackBuffer != -1) FreeIBuffer(m_playbackBuffer);
    // A zero or negative size still creates a one-byte buffer and then resizes it to empty, so
    // every later read fails and playback ends at once.
    m_playbackBuffer = CreateBuffer(size > 0 ? size : 1, eBuffer_Format_Fixed, 1);
    IBuffer* b = GetIBuffer(m_playbackBuffer);
    if (size > 0) std::memcpy(b->m_Data, bytes, static_cast<size_t>(size));
    else b->Resize(0);
}

bool cInputSink::ReadHeader()
{
    IBuffer* b = GetIBuffer(m_playbackBuffer);
    int32_t version = 0;
    if (!ReadS32(b, version)) return false;
    if (version != kInputRecordingVersion) {
        dbg_csol->Output("Version mismatch in input playback %d to %d \n", version, kInputRecordingVersion);
        return false;
    }
    RndState rnd{};
    int32_t word = 0, frames = 0, flags = 0;
    bool whole = ReadU32(b, rnd.seed) && ReadU32(b, rnd.index);
    for (uint32_t& s : rnd.state) whole = whole && ReadU32(b, s);
    whole = whole && ReadS32(b, word) && ReadS32(b, frames) && ReadS32(b, flags);
    // The text must end inside the data.
    const int textAt = b->m_BufferIndex;
    whole = whole && std::memchr(b->m_Data + textAt, 0, static_cast<size_t>(b->m_Size - textAt)) != nullptr;
    if (!whole || frames < 0) {
        dbg_csol->Output("Input playback is damaged: its header is cut short\n");
        return false;
    }
    // ReadString stops at the zero byte that the check above found inside the buffer.
    char* text = b->ReadString();
    // The generator and counters change only after the whole header has passed its checks, so a
    // rejected file leaves them as they were.
    SetRndState(rnd);
    m_frameCount = frames;
    m_recordFlags = flags;
    // The previous text is freed before the new one is kept; the destructor frees the last one.
    if (m_pText != nullptr) VX_MM_FREE(m_pText);
    m_pText = text;
    return true;
}

void cInputSink::LoadPlaybackBuffer(const char* name)
{
    int length = 0;
    uint8_t* file = nullptr;
    // The bundled file is preferred; the save area is tried only when the bundle has no such file
    // or reading it returned nothing.
    if (name != nullptr && LoadSave::BundleFileExists(name)) file = LoadSave::ReadBundleFile(name, &length);
    if (file == nullptr && name != nullptr && LoadSave::SaveFileExists(name)) file = LoadSave::ReadSaveFile(name, &length);
    if (file == nullptr) {
        dbg_csol->Output("Unable to load file unable to playback input %s\n", name != nullptr ? name : "");
        return;
    }
    std::vector<uint8_t> data;
    const bool inflated = Inflate(file, length, data);
    VX_MM_FREE(file);
    // The counters are reset before the outcome is known, so a failed load leaves zero frames and
    // a playback size of zero.
    m_currentFrame = 0;
    m_playbackSize = 0;
    m_frameCount = 0;
    if (!inflated) {
        dbg_csol->Output("Input playback %s is damaged: it is not a whole compressed recording\n", name);
        SetPlaybackBytes(nullptr, 0);
        return;
    }
    SetPlaybackBytes(data.data(), static_cast<int>(data.size()));
    if (!ReadHeader()) {
        // m_playbackSize stays 0, so PlaybackFrame finds no whole frame left and ends the
        // playback.
        m_frameCount = 0;
        return;
    }
    // The size is set only for a valid header; it bounds how far PlaybackFrame may read.
    m_playbackSize = static_cast<int32_t>(data.size());
    dbg_csol->Output("Found input playback of %d frames \n", m_frameCount);
}

void cInputSink::StartPlayback()
{
    if (m_playing) {
        dbg_csol->Output("Input already playing back\n");
        return;
    }
    if (m_recording) {
        dbg_csol->Output("Input already recording, can't playback\n");
        return;
    }
    // Only sets the flag; IO_Start_Step then calls PlaybackFrame on each following step while the
    // flag is set.
    m_playing = true;
}

void cInputSink::EndPlayback()
{
    m_playing = false;
    // The event is posted on every call, including from StopPlayback when no playback was running.
    PostPlaybackStopped();
}

void cInputSink::PlaybackFrame()
{
    if (m_recording) {
        dbg_csol->Output("Recording, can't playback frame\n");
        return;
    }
    IBuffer* b = GetIBuffer(m_playbackBuffer);
    if (b == nullptr) {
        dbg_csol->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // Only whole frames are applied: a recording cut short ends at its last whole frame.
    const int frameBytes = FrameBytes(m_recordFlags);
    // Counted in 64 bits from the read position, which is already past the header. Example: with
    // 84-byte frames, a total of 1000 bytes and the position at 950, 50 bytes remain, so playback
    // ends.
    const int64_t left = int64_t(m_playbackSize) - b->m_BufferIndex;
    // Flags without mouse or keyboard bits give zero-byte frames, so playback ends at once instead
    // of replaying empty frames.
    if (frameBytes == 0 || left < frameBytes || m_currentFrame >= m_frameCount) {
        dbg_csol->Output("Ending playback as we have reached the end of the buffer %d\n", m_playbackSize);
        EndPlayback();
        return;
    }
    ++m_currentFrame;
    FrameIn in(b);
    FrameFields(in, m_recordFlags);
}

void cInputSink::StopPlayback()
{
    EndPlayback();
}

void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The first argument holds the content flags.
    g_pInputSink->StartRecording(VXGetInt32(args, 0));
}

void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->SaveRecording(VXGetString(args, 0));
}

void F_InputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->LoadPlaybackBuffer(VXGetString(args, 0));
    // Playback starts even after a failed load; it then ends on the first step and posts the
    // stopped event.
    g_pInputSink->StartPlayback();
}
