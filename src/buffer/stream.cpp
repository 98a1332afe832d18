/*
 * Implements CStream, one byte block with a single position shared by reads and writes, plus zlib
 * compression between streams and a hex text form. Writes grow the block through Grow and move the
 * position forward. Reads copy from the position, clip at the size and give zeros when the data is
 * short. A borrowed stream points into another stream's block and never frees it, so that source
 * must outlive it. A compressed sub-stream is a 4-byte length followed by the deflated bytes;
 * ZCompressStream and ZDecompressStream pass data to zlib in 16 KiB chunks.
 */
#include "buffer/stream.h"

#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "buffer/load_save.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

// Largest size Grow will reach; a larger request makes the write fail.
constexpr int64_t kMaxStream = INT32_MAX;
constexpr int kChunk = 16384;

// zlib's allocations go through the memory manager; items is widened to size_t before the multiply
// so the product is not formed in uInt.
voidpf MyZAlloc(voidpf, uInt items, uInt size)
{
    return MemoryManager::Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}

void MyZFree(voidpf, voidpf p) { MemoryManager::Free(p); }

}  // namespace

CStream::CStream(int n)
{
    if (n > 0) {
        m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(n), true));
        m_Size = n;
    }
}

CStream::~CStream() { Clear(); }

void CStream::Clear()
{
    // Borrowed data belongs to another stream, so nothing is freed and the pointer and size stay
    // as they are.
    if (m_borrowed) return;
    MemoryManager::Free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
}

void CStream::Free() { delete this; }

void CStream::Seek(int64_t offset, int origin)
{
    switch (origin) {
    // No clamping: a negative position makes Read return nothing and makes Write start at 0.
    case 0: m_Position = offset; break;
    case 1: m_Position += offset; break;
    case 2: m_Position = m_Size + offset; break;
    default: break;
    }
}

void CStream::LoadFromFile(const char* name, int skip)
{
    Clear();
    int length = 0;
    uint8_t* file = nullptr;
    // A save-area copy of the name takes precedence over the bundle copy.
    if (LoadSave::SaveFileExists(name)) file = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) file = LoadSave::ReadBundleFile(name, &length);
    if (file == nullptr) return;
    // A skip past the end gives an empty stream: skip 10 on a 4-byte file gives size 0.
    skip = std::clamp(skip, 0, length);
    m_borrowed = false;
    m_Size = length - skip;
    // One spare byte is allocated past the size.
    m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(m_Size) + 1, true));
    std::memcpy(m_pData, file + skip, static_cast<size_t>(m_Size));
    MemoryManager::Free(file);
}

void CStream::SaveToFile(const char* path)
{
    if (m_pData == nullptr || path == nullptr) return;
    // The path is opened with stdio as given, not mapped into the save area; if it cannot be
    // opened, nothing is written.
    if (FILE* f = std::fopen(path, "wb")) {
        const int64_t n = std::clamp<int64_t>(m_Position, 0, m_Size);
        std::fwrite(m_pData, 1, static_cast<size_t>(n), f);
        std::fclose(f);
    }
}

void CStream::LoadFromMemory(uint8_t* block, int64_t n)
{
    Clear();
    m_borrowed = false;
    // The stream now owns the block, and Clear or the destructor frees it through the memory
    // manager.
    m_pData = block;
    m_Size = block != nullptr ? n : 0;
    m_Position = 0;
}

bool CStream::Grow(int64_t n)
{
    // For example, size 100, position 90 and n 20 need 110 bytes, so the block grows to max(110,
    // 200) = 200.
    const int64_t p = std::max<int64_t>(m_Position, 0);
    if (p + n <= m_Size) return true;
    const int64_t size = std::max(p + n, 2 * m_Size);
    // A borrowed block belongs to another stream and cannot be reallocated.
    if (size > kMaxStream || m_borrowed) return false;
    m_pData = static_cast<uint8_t*>(VX_MM_REALLOC(m_pData, static_cast<size_t>(size)));
    // The new tail is zeroed, so a gap left by seeking past the end reads back as zeros.
    std::memset(m_pData + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
    return true;
}

int64_t CStream::_AllocExtraSpace(int64_t n)
{
    // Reserves room without moving the position; returns n, or 0 when no room can be made.
    return n > 0 && Grow(n) ? n : 0;
}

int64_t CStream::Write(const void* bytes, int64_t n)
{
    if (n <= 0 || bytes == nullptr || !Grow(n)) return 0;
    // Grow already counted a negative position as 0, so the copy must start there too.
    m_Position = std::max<int64_t>(m_Position, 0);
    std::memcpy(m_pData + m_Position, bytes, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

void CStream::WriteInteger(int32_t v) { Write(&v, 4); }
void CStream::WriteInteger64(int64_t v) { Write(&v, 8); }
void CStream::WriteReal(double v) { Write(&v, 8); }
void CStream::WriteBoolean(bool b) { WriteInteger(b ? 1 : 0); }

void CStream::WriteString(const char* text)
{
    // Length first, with no terminator; a null text is written as length 0 and no bytes.
    const int32_t n = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    WriteInteger(n);
    Write(text, n);
}

void CStream::WriteCompressedStream(CStream* source)
{
    CStream packed;
    // ZCompressStream starts at the source's position, so the position is set to 0 for the whole
    // source and restored afterwards.
    const int64_t kept = source->m_Position;
    source->m_Position = 0;
    ZCompressStream(source, &packed, -1);
    source->m_Position = kept;
    // The packed stream's position is the number of compressed bytes written.
    WriteInteger(static_cast<int32_t>(packed.m_Position));
    Write(packed.m_pData, packed.m_Position);
}

int64_t CStream::Read(void* destination, int64_t n)
{
    // Partial reads are allowed: the count returned can be less than n.
    if (destination == nullptr || n <= 0 || m_Position < 0) return 0;
    const int64_t count = std::min(n, m_Size - m_Position);
    if (count <= 0) return 0;
    std::memcpy(destination, m_pData + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

bool CStream::ReadExact(void* out, int n)
{
    // All or nothing: a short read leaves the position where it was.
    if (m_Position < 0 || m_Size - m_Position < n) return false;
    std::memcpy(out, m_pData + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return true;
}

int32_t CStream::ReadInteger()
{
    int32_t v = 0;
    return ReadExact(&v, 4) ? v : 0;
}

int64_t CStream::ReadInteger64()
{
    int64_t v = 0;
    return ReadExact(&v, 8) ? v : 0;
}

double CStream::ReadReal()
{
    double v = 0.0;
    return ReadExact(&v, 8) ? v : 0.0;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

void CStream::ReadString(char** result)
{
    VX_ASSERT(*result == nullptr);
    const int64_t left = m_Size - m_Position;
    if (left < 4) {
        // What is left of the length goes; the text is empty.
        m_Position = std::max(m_Position, m_Size);
        *result = static_cast<char*>(VX_MM_ALLOC(1, true));
        return;
    }
    const int32_t n = ReadInteger();
    // A zero or negative length leaves *result null.
    if (n <= 0) return;
    *result = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(n) + 1, true));
    Read(*result, n);
}

char* CStream::ReadString()
{
    char* text = nullptr;
    ReadString(&text);
    return text;
}

CStream* CStream::ReadStream()
{
    // The new stream belongs to the caller and is released with Free.
    const int32_t n = ReadInteger();
    auto* out = new CStream();
    if (n <= 0) {
        // Length 0 copies the whole stream from its start and leaves this stream's position at the
        // end.
        const int64_t kept = m_Position;
        m_Position = 0;
        out->CopyFrom(this, 0);
        m_Position = std::max(kept, m_Size);
    } else {
        out->CopyFrom(this, n);
    }
    out->m_Position = 0;
    return out;
}

int64_t CStream::CopyFrom(CStream* source, int64_t n)
{
    if (source == nullptr) return 0;
    // n == 0 means the whole source, so the source is rewound first.
    if (n == 0) {
        source->m_Position = 0;
        n = source->m_Size;
    }
    // The copy is clipped to what the source has left: size 10, position 7 and n 5 copy 3 bytes.
    const int64_t count = std::min(n, source->m_Size - std::max<int64_t>(source->m_Position, 0));
    if (count <= 0) return 0;
    Write(source->m_pData + source->m_Position, count);
    source->m_Position += count;
    return count;
}

int64_t CStream::CopyFrom(CStream* source, int64_t n, bool borrow)
{
    if (!borrow) return CopyFrom(source, n);
    if (source == nullptr) return 0;
    // Any owned block is freed before this stream points into the source.
    Clear();
    n = std::clamp<int64_t>(n, 0, source->m_Size - std::max<int64_t>(source->m_Position, 0));
    m_pData = source->m_pData + source->m_Position;
    // The position ends at n and the source's position does not move; readers reset this position
    // to 0 first.
    m_Size = m_Position = n;
    m_borrowed = true;
    return n;
}

CStream* CStream::ReadCompressedStream()
{
    const int32_t n = ReadInteger();
    CStream packed;
    if (n > 0) {
        // The packed bytes are borrowed in place, not copied.
        packed.CopyFrom(this, n, true);
        packed.m_Position = 0;
    } else {
        const int64_t kept = m_Position;
        m_Position = 0;
        packed.CopyFrom(this, 0);
        m_Position = std::max(kept, m_Size);
        packed.m_Position = 0;
    }
    dbg_csol->Output("ZDecompressStream %d\n", n);
    auto* out = new CStream();
    // A sub-stream that does not inflate gives null, and the partly filled output is deleted.
    if (ZDecompressStream(&packed, out) != 0) {
        delete out;
        return nullptr;
    }
    dbg_csol->Output("Done ZDecompressStream\n");
    out->m_Position = 0;
    return out;
}

void CStream::SkipCompressedStream()
{
    const int32_t n = ReadInteger();
    // Moves past the length's worth of packed bytes without inflating them.
    if (n > 0) m_Position += n;
}

void CStream::ConvertToString(char** result)
{
    *result = nullptr;
    // Only the bytes before the position are converted.
    const int64_t n = std::min(m_Position, m_Size);
    if (n <= 0) return;
    // Two characters per byte plus the terminator: byte 0x3C becomes "3C".
    char* text = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(2 * n + 1), false));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = IntToHex(m_pData[i] >> 4);
        text[2 * i + 1] = IntToHex(m_pData[i]);
    }
    text[2 * n] = '\0';
    *result = text;
}

void CStream::ConvertFromString(const char* text)
{
    if (text == nullptr || text[0] == '\0') return;
    int64_t pairs = 0;
    while (isHexdigit(text[2 * pairs]) && isHexdigit(text[2 * pairs + 1])) ++pairs;
    // Text with no leading pair still replaces the contents, with an empty stream.
    Clear();
    m_borrowed = false;
    m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(pairs) + 1, true));
    m_Size = pairs;
    m_Position = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_pData[i] = static_cast<uint8_t>((Hex2Int(text[2 * i]) << 4) | Hex2Int(text[2 * i + 1]));
}

int ZCompressStream(CStream* source, CStream* destination, int level)
{
    z_stream s{};
    s.zalloc = MyZAlloc;
    s.zfree = MyZFree;
    // Level -1 asks zlib for its default compression level.
    int ret = deflateInit(&s, level);
    if (ret != Z_OK) return ret;
    uint8_t out[kChunk];
    int64_t at = std::max<int64_t>(source->m_Position, 0);
    do {
        const int64_t take = std::min<int64_t>(kChunk, source->m_Size - at);
        s.next_in = source->m_pData + at;
        s.avail_in = static_cast<uInt>(std::max<int64_t>(take, 0));
        at += std::max<int64_t>(take, 0);
        // The last chunk is deflated with Z_FINISH; an empty source finishes at once and gives a
        // valid empty zlib stream.
        const int flush = at >= source->m_Size ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = out;
            s.avail_out = kChunk;
            ret = deflate(&s, flush);
            VX_ASSERT(ret != Z_STREAM_ERROR);
            const int64_t have = kChunk - s.avail_out;
            // If the destination cannot grow, compression stops with -1.
            if (have > 0 && destination->Write(out, have) != have) {
                deflateEnd(&s);
                return -1;
            }
        } while (s.avail_out == 0);
        VX_ASSERT(s.avail_in == 0);
        if (flush == Z_FINISH) break;
    } while (true);
    VX_ASSERT(ret == Z_STREAM_END);
    deflateEnd(&s);
    return 0;
}

int ZDecompressStream(CStream* source, CStream* destination)
{
    z_stream s{};
    s.zalloc = MyZAlloc;
    s.zfree = MyZFree;
    int ret = inflateInit(&s);
    if (ret != Z_OK) return ret;
    uint8_t out[kChunk];
    int64_t at = std::max<int64_t>(source->m_Position, 0);
    // An empty source skips the loop and ends with Z_DATA_ERROR.
    while (at < source->m_Size) {
        const int64_t take = std::min<int64_t>(kChunk, source->m_Size - at);
        s.next_in = source->m_pData + at;
        s.avail_in = static_cast<uInt>(take);
        at += take;
        do {
            s.next_out = out;
            s.avail_out = kChunk;
            ret = inflate(&s, Z_NO_FLUSH);
            VX_ASSERT(ret != Z_STREAM_ERROR);
            // A preset dictionary is not supported, so it counts as damaged data.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                inflateEnd(&s);
                return ret;
            }
            const int64_t have = kChunk - s.avail_out;
            if (have > 0 && destination->Write(out, have) != have) {
                inflateEnd(&s);
                return -1;
            }
            // Success comes only at the zlib stream's end; any bytes after it are ignored.
            if (ret == Z_STREAM_END) {
                inflateEnd(&s);
                return 0;
            }
        } while (s.avail_out == 0);
    }
    inflateEnd(&s);
    // The input ran out before the zlib stream ended.
    return Z_DATA_ERROR;
}

// Only the low four bits are used, so callers can pass a whole byte for its low digit.
char IntToHex(int v) { return "0123456789ABCDEF"[v & 15]; }
// Letters have bit 0x40 set and map to their low bits plus 9: 'A' (0x41) and 'a' (0x61) give 1 + 9
// = 10, while '9' (0x39) gives 9.
int Hex2Int(char c) { return (c & 0x40) != 0 ? (c & 15) + 9 : c & 15; }
// Both upper and lower case are accepted, though ConvertToString writes only upper case.
bool isHexdigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
