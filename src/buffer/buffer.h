// Binary buffers: a block with a size, an alignment, an end-of-buffer format, a position and a
// used size; the runner's serialisation stream. What is here is the typed access the save blocks
// use; the block operations, files, digests and the fast variant come with the buffer built-ins.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

enum eBuffer_Format : int32_t {
    eBuffer_Format_Fixed = 0,
    eBuffer_Format_Grow = 1,
    eBuffer_Format_Wrap = 2,
    eBuffer_Format_Fast = 3,
    eBuffer_Format_VBuffer = 4,
};

enum eBuffer_Type : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

enum eBuffer_Seek : int32_t {
    eBuffer_Start = 0,
    eBuffer_Relative = 1,
    eBuffer_End = 2,
};

class IBuffer {
public:
    // An empty grow buffer: size 0, alignment 1, no block.
    IBuffer();
    // size zeroed bytes aligned to GetPOW2Alignment(alignment).
    IBuffer(int size, eBuffer_Format format, int alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Aligns the position, then writes the value converted to the type. 0 written; -1 unknown
    // type (or no text for a string); -2 it does not fit (not grow or wrap).
    virtual int Write(eBuffer_Type type, RValue* value);
    // Aligns the position, then reads one item into the value. 0 read; -1 with the value real -3
    // at or past the end, or real 0 for an unknown type.
    virtual int Read(eBuffer_Type type, RValue* value);
    // The new position.
    virtual int Seek(eBuffer_Seek origin, int offset);
    // Keeps min(old, new) bytes, zeroes the rest; a negative size changes nothing.
    virtual void Resize(int newSize);

    // Raw bytes: up to size x count from the position (round the end of a wrap buffer, else
    // clipped at the size); the position moves past them. Returns the bytes copied.
    int Read(void* dst, unsigned long size, unsigned long count);

    // A type-11 string; a null text is written as the one-byte text 0x04.
    int Write(const char* text);
    // A new copy of a type-11 string (memory manager), or null when none was read.
    char* ReadString();

    // 1 for n <= 1, else the smallest power of two from 2 to 1024 that is at least n; 1024 above.
    static int GetPOW2Alignment(int n);
    // Byte size of a numeric type; 0 for the text types and unknown types.
    static int SizeOf(eBuffer_Type type);

    uint8_t* m_pData = nullptr;        // the allocated block
    uint32_t m_BlockSize = 0;          // size + alignment
    uint8_t* m_Data = nullptr;         // first byte: the block rounded up to the alignment
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    eBuffer_Format m_Type = eBuffer_Format_Grow;
    int32_t m_BufferIndex = 0;         // position
    int32_t m_UsedSize = 0;
    int32_t m_WrapOffset = 0;
    RValue m_Temp;                     // scratch value of the text routines; undefined between uses
    bool m_OwnsData = true;
    int32_t m_InUse = 0;

private:
    void Align();
    // Stores n bytes at the position (wrapping or growing as the format says); false when they do
    // not fit.
    bool PutBytes(const uint8_t* bytes, int n);
    bool GetBytes(uint8_t* bytes, int n);
    void NoteUsed(int64_t end);
};

// The variant of the fixed, grow, wrap and vertex formats and of the runner's own streams.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override = default;
};

// Single unsigned bytes only, without alignment; never grows.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Fast() override = default;
    // -4 for any type but buffer_u8; -2 at or past the end.
    int Write(eBuffer_Type type, RValue* value) override;
    // The byte as a real; -4 for any type but buffer_u8, -2 (real 0) at or past the end.
    int Read(eBuffer_Type type, RValue* value) override;
    using IBuffer::Read;
    using IBuffer::Write;
};

// IEEE 754 binary16 from the bits of a 32-bit float, and back.
uint16_t half_from_float(uint32_t bits);
uint32_t half_to_float(uint16_t half);
