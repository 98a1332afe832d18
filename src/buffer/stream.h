// The runner's growable in-memory byte stream: little-endian integers, reals, booleans, strings
// and sub-streams (plain or zlib-compressed) at one read/write position, and its upper-case
// hexadecimal text form.
#pragma once

#include <cstdint>

class CStream {
public:
    // n zero bytes (no block for 0), position 0.
    explicit CStream(int n = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Unless borrowed: frees the block and sets the size to 0 (the position stays).
    void Clear();
    // Destroys a stream made with new.
    void Free();

    uint8_t* GetMemory() const { return m_pData; }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Size); }
    uint32_t GetPosition() const { return static_cast<uint32_t>(m_Position); }
    void SetPosition(int64_t p) { m_Position = p; }
    // Origin 0 start, 1 position, 2 size; not limited to the size.
    void Seek(int64_t offset, int origin);

    // The file (save area first, then bundle) without its first skip bytes; nothing when missing.
    void LoadFromFile(const char* name, int skip);
    // Bytes 0 to position - 1 to exactly that path.
    void SaveToFile(const char* path);
    // Takes the block (memory manager) as its data.
    void LoadFromMemory(uint8_t* block, int64_t n);

    int64_t Write(const void* bytes, int64_t n);
    int64_t WriteBuffer(const void* bytes, int64_t n) { return Write(bytes, n); }
    int64_t _AllocExtraSpace(int64_t n);
    void WriteInteger(int32_t v);
    void WriteInteger64(int64_t v);
    void WriteReal(double v);
    void WriteBoolean(bool b);
    void WriteString(const char* text);
    // The source's bytes 0 to its size as one zlib stream, length first; its position is kept.
    void WriteCompressedStream(CStream* source);

    int64_t Read(void* destination, int64_t n);
    int64_t ReadBuffer(void* destination, int64_t n) { return Read(destination, n); }
    int32_t ReadInteger();
    int64_t ReadInteger64();
    double ReadReal();
    bool ReadBoolean();
    // A new memory-manager text (none for length 0); result must be null on entry.
    void ReadString(char** result);
    char* ReadString();
    // A new stream of the next sub-stream's bytes (the whole stream from its start for length 0).
    CStream* ReadStream();
    // n != 0: up to n bytes from the source's position; n == 0: all of the source. The count.
    int64_t CopyFrom(CStream* source, int64_t n);
    // Borrows n bytes of the source from its position.
    int64_t CopyFrom(CStream* source, int64_t n, bool borrow);
    // The inflated sub-stream, position 0, or null when it does not inflate.
    CStream* ReadCompressedStream();
    void SkipCompressedStream();

    // A new text of the bytes before the position as upper-case hex pairs (null when none).
    void ConvertToString(char** result);
    // Reads leading hex pairs as the new contents; an empty text changes nothing.
    void ConvertFromString(const char* text);

    bool m_borrowed = false;
    int64_t m_Size = 0;
    int64_t m_Position = 0;
    uint8_t* m_pData = nullptr;

private:
    // Room for n more bytes at the position: max(position + n, 2 x size).
    bool Grow(int64_t n);
    bool ReadExact(void* out, int n);
};

// zlib (default level -1 when level is -1) of the source from its position into the
// destination; 0, a zlib code, or -1 when the destination cannot grow.
int ZCompressStream(CStream* source, CStream* destination, int level);
// Inflates the source from its position into the destination; 0, a zlib code, or -1.
int ZDecompressStream(CStream* source, CStream* destination);

char IntToHex(int v);
int Hex2Int(char c);
bool isHexdigit(char c);
