// Checked reading of the data file image (and of the debug-info file, which shares its
// container): every offset, count and text taken from the file is tested against what is there
// before it is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t WadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline int32_t WadS32(const uint8_t* p)
{
    return static_cast<int32_t>(WadU32(p));
}

// A whole file image: offsets count from its base.
struct WadSpan {
    uint8_t* base = nullptr;
    size_t length = 0;

    bool Contains(uint64_t offset, uint64_t n) const { return offset <= length && n <= length - offset; }
    // The address of n bytes at offset, or null when they are not all inside.
    uint8_t* At(uint64_t offset, uint64_t n) const { return Contains(offset, n) ? base + offset : nullptr; }
    // The NUL-terminated text at offset, or null when it does not end inside the file.
    const char* Text(uint32_t offset) const
    {
        if (offset >= length) return nullptr;
        return std::memchr(base + offset, 0, length - offset) ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
    // The offset of an address inside the image.
    uint64_t OffsetOf(const uint8_t* p) const { return static_cast<uint64_t>(p - base); }
};

// Sequential little-endian reads inside one chunk.
class WadReader {
public:
    WadReader(const uint8_t* p, size_t size) : m_p(p), m_end(p + size) {}
    bool U32(uint32_t& out)
    {
        if (Remaining() < 4) return false;
        out = WadU32(m_p);
        m_p += 4;
        return true;
    }
    bool S32(int32_t& out)
    {
        uint32_t v = 0;
        if (!U32(v)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Skip(uint64_t n)
    {
        if (n > Remaining()) return false;
        m_p += n;
        return true;
    }
    const uint8_t* Position() const { return m_p; }
    size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};
