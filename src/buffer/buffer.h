// Binary buffers: a block with a size, an alignment, an end-of-buffer format, a position and a
// used size; the runner's serialisation stream and the object behind the buffer_* built-ins.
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
    // Wraps data as it stands (not re-aligned); owns says whether the destructor frees it.
    IBuffer(void* data, int size, eBuffer_Format format, int alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Aligns the position, then writes the value converted to the type. 0 written; -1 unknown
    // type (or no text for a string); -2 it does not fit (not grow or wrap).
    virtual int Write(eBuffer_Type type, RValue* value);
    // Aligns the position, then reads one item into the value. 0 read; -1 with the value real -3
    // at or past the end, or real 0 for an unknown type.
    virtual int Read(eBuffer_Type type, RValue* value);
    // Appends count raw bytes (type must be buffer_u8, else -4); a grow buffer doubles to fit,
    // others give -2 when they do not fit.
    virtual int WriteArray(eBuffer_Type type, const unsigned char* bytes, int count);
    // The new position.
    virtual int Seek(eBuffer_Seek origin, int offset);
    // The item at offset, without moving the position; out of range leaves the value as it was.
    virtual void Peek(int offset, eBuffer_Type type, RValue* value);
    // Stores the item at offset when it fits whole (wrap buffers wrap); never grows.
    virtual void Poke(int offset, eBuffer_Type type, RValue* value);
    // Writes the used-data range to the save area; an empty range writes an empty file.
    virtual bool Save(const char* path, int offset, int size);
    // Copies the file (save area first, then bundle) into the buffer at dstOffset.
    virtual bool Load(const char* path, int srcOffset, int size, int dstOffset);
    // The used-data range as a base64 string.
    virtual void Base64encode(RValue* result, int offset, int size);
    virtual bool Base64decode(const char* text, int dstOffset, int size);
    // Digests of the whole-buffer range as lower-case hex; a size-0 buffer leaves the result.
    virtual void MD5(RValue* result, int offset, int size);
    virtual void SHA1(RValue* result, int offset, int size);
    // The running CRC of the range (no final inversion) as a real.
    virtual void CRC32(RValue* result, int offset, int size);
    // Keeps min(old, new) bytes, zeroes the rest; a negative size changes nothing.
    virtual void Resize(int newSize);
    virtual void Copy(int srcOffset, int size, IBuffer* dst, int dstOffset);
    virtual void Fill(int offset, int size, eBuffer_Type type, RValue* value, int stride, bool zeroGaps);
    // Appends the surface's pixels row by row at the position / uploads them from offset.
    virtual void GetSurface(int surface);
    virtual void SetSurface(int surface, int offset);
    // zlib stream of the used-data range in a new memory-manager block, or null.
    virtual uint8_t* Compress(int offset, int size, unsigned int& outSize);
    // The inflated used bytes in a new memory-manager block, or null.
    virtual uint8_t* Decompress(unsigned int& outSize);

    // A new block (memory manager) holding the range; false for null out pointers.
    bool SaveToFileInMemory(char** out, int* outSize, int offset, int size, bool wrap);
    bool LoadFromFileInMemory(const char* data, int dataSize, int srcOffset, int size, int dstOffset);

    // Raw bytes: size x count at the position; a grow buffer grows to exactly fit, a wrap buffer
    // wraps, others clip. Returns the bytes written.
    int Write(const void* src, unsigned long size, unsigned long count);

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
    // Copies size bytes (srcSize when negative) of src from srcOffset into dst at dstOffset,
    // growing, wrapping or clipping as the flags say. The destination offset after the copy, or -1.
    static int CopyMemoryToBuffer(IBuffer* dst, const unsigned char* src, int srcSize, int srcOffset, int size,
                                  int dstOffset, bool grow, bool wrapDst, bool wrapSrc);
    static int CopyMemoryToMemory(unsigned char* dst, int dstSize, const unsigned char* src, int srcSize,
                                  int srcOffset, int size, int dstOffset, bool wrapDst, bool wrapSrc);
    // The largest size a buffer may take: size plus alignment must stay a positive int.
    static constexpr int kMaxSize = INT32_MAX - 1024;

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
    // The used-data range: [offset, offset + count) inside the used size.
    void UsedRange(int offset, int size, int& start, int& count) const;
    // Calls piece(bytes, n) for each contiguous piece of the whole-buffer range, in order.
    template <typename F> void ForEachPiece(int offset, int size, F&& piece) const;
};

// The 20-byte header some tools put at the start of a buffer file: "BUFF", version 1.
struct BufferFileHeader {
    uint32_t magic;
    uint32_t version;
    uint8_t rest[12];
};
bool GetBufferFileHeader(const char* path, BufferFileHeader& header);
bool GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header);

// Surface access for GetSurface and SetSurface, installed by the drawing floor; left null, every
// surface counts as missing.
struct BufferSurfaceHooks {
    bool (*exists)(int surface) = nullptr;
    // The surface's texture, width, height and texture format; false when it has no texture.
    bool (*describe)(int surface, void** texture, int* width, int* height, int* format) = nullptr;
    void* (*grab)(void* texture, int width, int height) = nullptr;  // memory-manager block
    void (*upload)(const void* pixels, void* texture, int width, int height) = nullptr;
};
extern BufferSurfaceHooks g_BufferSurfaceHooks;
// Bytes per pixel of a surface texture format.
int Buffer_SurfaceBytesPerPixel(int format);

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
    void Peek(int offset, eBuffer_Type type, RValue* value) override;
    void Poke(int offset, eBuffer_Type type, RValue* value) override;
    using IBuffer::Read;
    using IBuffer::Write;
};

// IEEE 754 binary16 from the bits of a 32-bit float, and back.
uint16_t half_from_float(uint32_t bits);
uint32_t half_to_float(uint16_t half);
