// The buffer operations that move its bytes to and from files, memory blocks, base64 text,
// digests, zlib streams and surfaces.
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "buffer/base64.h"
#include "buffer/buffer.h"
#include "buffer/load_save.h"
#include "buffer/md5.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/sha1.h"
#include "value/crc32.h"
#include "value/ref_string.h"

// Surface callbacks; GetSurface and SetSurface return without effect while any callback they use
// is null.
BufferSurfaceHooks g_BufferSurfaceHooks;

namespace {

bool IsUrl(const char* path)
{
    // Load and the header readers reject http and https paths, so they only read the local areas.
    return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0;
}

// The whole file from the save area, else the bundle; null when neither has it.
uint8_t* ReadEitherArea(const char* path, int* length)
{
    // The save area is checked first, so a saved file takes precedence over a bundled file of the
    // same name.
    if (LoadSave::SaveFileExists(path)) return LoadSave::ReadSaveFile(path, length);
    if (LoadSave::BundleFileExists(path)) return LoadSave::ReadBundleFile(path, length);
    return nullptr;
}

void SetReal(RValue* v, double d)
{
    // Frees whatever the value held before it is overwritten as a real.
    FREE_RValue(v);
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

bool HeaderFrom(const uint8_t* bytes, int64_t length, BufferFileHeader& header)
{
    // Null or too-short input fails; the memcpy reads the header into a local whatever the
    // alignment of the bytes.
    if (bytes == nullptr || length < int64_t(sizeof(BufferFileHeader))) return false;
    BufferFileHeader h;
    std::memcpy(&h, bytes, sizeof h);
    // The caller's header is written only when both the magic value and the version match.
    if (h.magic != 0x46465542u || h.version != 1) return false;
    header = h;
    return true;
}

}  // namespace

// Maps a surface format code to bytes per pixel; any code not listed counts as one byte.
int Buffer_SurfaceBytesPerPixel(int format)
{
    switch (format) {
    case 6: return 4;
    case 9: return 2;
    case 10: return 4;
    case 11: return 2;
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
    }
}

void IBuffer::UsedRange(int offset, int size, int& start, int& count) const
{
    // Clamps to the used bytes. With m_UsedSize 100: offset 120 and size 50 give start 99 and
    // count 1; offset -5 and size -1 give start 0 and count 100; an empty buffer gives 0 and 0.
    start = 0;
    count = 0;
    if (m_UsedSize <= 0) return;
    int64_t o = std::max(offset, 0);
    if (o >= m_UsedSize) o = m_UsedSize - 1;
    const int64_t want = size < 0 ? m_UsedSize : size;
    start = static_cast<int>(o);
    count = static_cast<int>(std::max<int64_t>(std::min<int64_t>(want, m_UsedSize - o), 0));
}

template <typename F> void IBuffer::ForEachPiece(int offset, int size, F&& piece) const
{
    // Works over the full m_Size rather than the used size, and a negative size means all m_Size
    // bytes.
    if (m_Size <= 0 || m_Data == nullptr) return;
    int64_t count = size < 0 ? m_Size : size;
    if (m_Type == eBuffer_Format_Wrap) {
        // Wrap example with m_Size 10: offset 8 and size 5 give the pieces (8,2) and (0,3). Offset
        // -3 starts at 7, and a size above m_Size visits bytes more than once.
        int64_t at = offset % m_Size;
        if (at < 0) at += m_Size;
        while (count > 0) {
            const int64_t n = std::min<int64_t>(count, m_Size - at);
            piece(m_Data + at, n);
            count -= n;
            at = 0;
        }
        return;
    }
    // Other formats clamp the offset into [0, m_Size-1] and cut the count at the end, giving at
    // most one piece.
    const int64_t at = std::min<int64_t>(std::max(offset, 0), m_Size - 1);
    count = std::min<int64_t>(count, m_Size - at);
    if (count > 0) piece(m_Data + at, count);
}

bool IBuffer::Save(const char* path, int offset, int size)
{
    if (path == nullptr) return false;
    int start = 0, count = 0;
    UsedRange(offset, size, start, count);
    // Only used bytes are saved, the range being chosen by UsedRange.
    return LoadSave::WriteFile(path, m_Data + start, count);
}

bool IBuffer::SaveToFileInMemory(char** out, int* outSize, int offset, int size, bool wrap)
{
    if (out == nullptr || outSize == nullptr) return false;
    if (!wrap) {
        int start = 0, count = 0;
        UsedRange(offset, size, start, count);
        // The block is one byte longer than the range, so even an empty range gets a block.
        char* block = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(count) + 1, true));
        if (count > 0) std::memcpy(block, m_Data + start, static_cast<size_t>(count));
        *out = block;
        *outSize = count;
        return true;
    }
    int64_t total = 0;
    // First pass only sums the piece sizes, so the block can be sized and checked against
    // kMaxSize; the second pass copies. This form covers m_Size rather than the used size.
    ForEachPiece(offset, size, [&](const uint8_t*, int64_t n) { total += n; });
    if (total > kMaxSize) return false;
    char* block = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(total) + 1, true));
    int64_t at = 0;
    ForEachPiece(offset, size, [&](const uint8_t* bytes, int64_t n) {
        std::memcpy(block + at, bytes, static_cast<size_t>(n));
        at += n;
    });
    *out = block;
    *outSize = static_cast<int>(total);
    return true;
}

bool IBuffer::LoadFromFileInMemory(const char* data, int dataSize, int srcOffset, int size, int dstOffset)
{
    if (data == nullptr) return false;
    // The buffer may grow when it is in grow format or has size 0, and wrapping follows the wrap
    // format. The call returns true whenever data is non-null.
    CopyMemoryToBuffer(this, reinterpret_cast<const unsigned char*>(data), dataSize, srcOffset, size, dstOffset,
                       m_Type == eBuffer_Format_Grow || m_Size == 0, m_Type == eBuffer_Format_Wrap, false);
    return true;
}

bool IBuffer::Load(const char* path, int srcOffset, int size, int dstOffset)
{
    if (path == nullptr || IsUrl(path)) return false;
    int length = 0;
    uint8_t* file = ReadEitherArea(path, &length);
    if (file == nullptr) return false;
    LoadFromFileInMemory(reinterpret_cast<const char*>(file), length, srcOffset, size, dstOffset);
    // The file block belongs to this function and is freed once it has been copied.
    MemoryManager::Free(file);
    return true;
}

bool GetBufferFileHeader(const char* path, BufferFileHeader& header)
{
    if (path == nullptr || IsUrl(path)) return false;
    int length = 0;
    uint8_t* file = ReadEitherArea(path, &length);
    if (file == nullptr) return false;
    const bool ok = HeaderFrom(file, length, header);
    MemoryManager::Free(file);
    return ok;
}

bool GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header)
{
    if (text == nullptr) return false;
    // Decoded room is 3 bytes for every 4 characters plus 4 spare; 8 characters give 10 bytes.
    const int64_t room = int64_t(std::strlen(text)) * 3 / 4 + 4;
    if (room > IBuffer::kMaxSize) return false;
    auto* block = static_cast<unsigned char*>(VX_MM_ALLOC(static_cast<size_t>(room), true));
    const int length = base64_decode(text, static_cast<int>(room), block, false);
    // A negative or short decode length fails inside HeaderFrom.
    const bool ok = HeaderFrom(block, length, header);
    MemoryManager::Free(block);
    return ok;
}

void IBuffer::Base64encode(RValue* result, int offset, int size)
{
    int start = 0, count = 0;
    UsedRange(offset, size, start, count);
    // Room is 4/3 of the byte count plus 4 plus a terminator; 3 bytes give 9, which holds the 4
    // characters and the terminator.
    const int64_t room = int64_t(count) * 4 / 3 + 4 + 1;
    char* text = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(room), true));
    if (count > 0) base64_encode(m_Data + start, count, text, static_cast<int>(room));
    VXCreateString(result, text);
    MemoryManager::Free(text);
}

bool IBuffer::Base64decode(const char* text, int dstOffset, int size)
{
    if (text == nullptr) return false;
    const int length = base64_decoded_length(text);
    if (length <= 0) return false;
    auto* block = static_cast<unsigned char*>(VX_MM_ALLOC(static_cast<size_t>(length), true));
    // Only the decoded bytes, starting at source offset 0, are copied; true is returned even when
    // nothing decoded.
    const int decoded = base64_decode(text, length, block, false);
    if (decoded > 0)
        CopyMemoryToBuffer(this, block, decoded, 0, size, dstOffset, m_Type == eBuffer_Format_Grow || m_Size == 0,
                           m_Type == eBuffer_Format_Wrap, false);
    MemoryManager::Free(block);
    return true;
}

void IBuffer::MD5(RValue* result, int offset, int size)
{
    // An empty buffer leaves result untouched. The digest runs over ForEachPiece, so by default it
    // covers all m_Size bytes, and a wrap range may repeat bytes.
    if (m_Size <= 0) return;
    MD5_CTX context;
    MD5Init(&context);
    ForEachPiece(offset, size, [&](const uint8_t* bytes, int64_t n) {
        MD5Update(&context, bytes, static_cast<unsigned int>(n));
    });
    MD5Final(&context);
    char hex[33];
    // Each of the 16 digest bytes becomes two lowercase hex digits, giving 32 characters plus the
    // terminator written by the last snprintf.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
    VXCreateString(result, hex);
}

void IBuffer::SHA1(RValue* result, int offset, int size)
{
    if (m_Size <= 0) return;
    SHA1Context context;
    SHA1Reset(&context);
    ForEachPiece(offset, size, [&](const uint8_t* bytes, int64_t n) {
        SHA1Input(&context, bytes, static_cast<unsigned int>(n));
    });
    SHA1Result(&context);
    char hex[41];
    // Five 32-bit words at 8 hex digits each make 40 characters plus the terminator.
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", context.Intermediate_Hash[i]);
    VXCreateString(result, hex);
}

void IBuffer::CRC32(RValue* result, int offset, int size)
{
    if (m_Size <= 0) return;
    // The running CRC starts at all ones and is passed through each piece in turn, so the pieces
    // chain into one checksum; the value after the last piece is stored as a real.
    uint32_t crc = 0xFFFFFFFFu;
    ForEachPiece(offset, size, [&](const uint8_t* bytes, int64_t n) {
        crc = CalcCRC(reinterpret_cast<const char*>(bytes), static_cast<int>(n), crc);
    });
    SetReal(result, crc);
}

uint8_t* IBuffer::Compress(int offset, int size, unsigned int& outSize)
{
    int start = 0, count = 0;
    UsedRange(offset, size, start, count);
    if (count <= 0) return nullptr;
    // The starting estimate is count plus 1% plus 12, raised to compressBound when that is larger;
    // 1000 bytes give 1022. compress then sets length to the real size, and the block is shrunk to
    // fit.
    uLongf length = static_cast<uLongf>(count) + static_cast<uLongf>(count) / 100 + 12;
    length = std::max<uLongf>(length, compressBound(static_cast<uLong>(count)));
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(length, false));
    if (compress(block, &length, m_Data + start, static_cast<uLong>(count)) != Z_OK) {
        MemoryManager::Free(block);
        return nullptr;
    }
    block = static_cast<uint8_t*>(VX_MM_REALLOC(block, length));
    outSize = static_cast<unsigned int>(length);
    return block;
}

uint8_t* IBuffer::Decompress(unsigned int& outSize)
{
    outSize = 0;
    if (m_Data == nullptr || m_UsedSize <= 0) return nullptr;
    z_stream stream{};
    stream.next_in = m_Data;
    stream.avail_in = static_cast<uInt>(m_UsedSize);
    const int init = inflateInit(&stream);
    if (init != Z_OK) {
        dbg_csol->Output("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    // Output grows in steps of the larger of 8192 and twice the used size: 1000 used bytes step by
    // 8192, and 10000 by 20000. The input is the whole used range.
    const size_t step = std::max<size_t>(8192, 2 * static_cast<size_t>(m_UsedSize));
    size_t capacity = step;
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(capacity, false));
    int result = Z_OK;
    for (;;) {
        // The output pointer is rebuilt from total_out on every pass, because the realloc may move
        // the block.
        stream.next_out = block + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        if (stream.avail_out != 0) {
            // Room was left, so the input ended before the stream did.
            result = Z_BUF_ERROR;
            break;
        }
        // Output is never allowed past kMaxSize.
        if (capacity + step > static_cast<size_t>(kMaxSize)) {
            result = Z_MEM_ERROR;
            break;
        }
        capacity += step;
        block = static_cast<uint8_t*>(VX_MM_REALLOC(block, capacity));
    }
    // On any failure the block is freed and null is returned; on success the caller owns the
    // block.
    if (result != Z_STREAM_END) {
        dbg_csol->Output("inflate failed with error:%d %s\n", result, stream.msg != nullptr ? stream.msg : "");
        inflateEnd(&stream);
        MemoryManager::Free(block);
        return nullptr;
    }
    inflateEnd(&stream);
    outSize = static_cast<unsigned int>(stream.total_out);
    return block;
}

void IBuffer::GetSurface(int surface)
{
    const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
    if (h.exists == nullptr || h.describe == nullptr || h.grab == nullptr || !h.exists(surface)) return;
    void* texture = nullptr;
    int width = 0, height = 0, format = 0;
    if (!h.describe(surface, &texture, &width, &height, &format) || texture == nullptr) return;
    auto* pixels = static_cast<uint8_t*>(h.grab(texture, width, height));
    if (pixels == nullptr) return;
    // Bytes per row are width times bytes per pixel, so width 64 at 4 bytes gives 256; the rows
    // are written one after another.
    const int row = width * Buffer_SurfaceBytesPerPixel(format);
    for (int y = 0; y < height; ++y) WriteArray(eBuffer_U8, pixels + int64_t(y) * row, row);
    MemoryManager::Free(pixels);
}

void IBuffer::SetSurface(int surface, int offset)
{
    const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
    if (h.exists == nullptr || h.describe == nullptr || h.upload == nullptr || !h.exists(surface)) return;
    void* texture = nullptr;
    int width = 0, height = 0, format = 0;
    if (!h.describe(surface, &texture, &width, &height, &format) || texture == nullptr) return;
    // The size is computed in 64 bits, and offset plus that size must fit in m_Size, which is the
    // full size rather than the used size.
    const int64_t need = int64_t(width) * height * Buffer_SurfaceBytesPerPixel(format);
    if (offset < 0 || int64_t(m_Size) < int64_t(offset) + need) return;
    h.upload(m_Data + offset, texture, width, height);
}
