// The debugger link's byte writer and checked reader (little-endian), and the handles it issues
// for arrays, structs and code so that nothing a debugger sends back is taken as an address.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class VXObjectBase;
class CCode;

class DbgWriter {
public:
    explicit DbgWriter(std::vector<uint8_t>& out) : m_out(out) {}
    size_t Tell() const { return m_out.size(); }
    void Bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + n);
    }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void S32(int32_t v) { Bytes(&v, 4); }
    void U64(uint64_t v) { Bytes(&v, 8); }
    void F32(float v) { Bytes(&v, 4); }
    void F64(double v) { Bytes(&v, 8); }
    // u32 count with the zero, the text, the zero; null as "<null>".
    void String(const char* text)
    {
        if (text == nullptr) text = "<null>";
        const size_t n = std::strlen(text) + 1;
        U32(static_cast<uint32_t>(n));
        Bytes(text, n);
    }
    // A u32 0 to be patched with PatchU32.
    size_t Placeholder()
    {
        const size_t at = Tell();
        U32(0);
        return at;
    }
    void PatchU32(size_t at, uint32_t v) { std::memcpy(m_out.data() + at, &v, 4); }

private:
    std::vector<uint8_t>& m_out;
};

// Reads stop at the end: a read past it sets the failed flag and gives zeros.
class DbgReader {
public:
    DbgReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Failed() const { return m_failed; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_pos; }
    void Fail() { m_failed = true; }
    bool Skip(size_t n)
    {
        if (m_failed || n > m_size - m_pos) return m_failed = true, false;
        m_pos += n;
        return true;
    }
    const uint8_t* Take(size_t n)
    {
        const uint8_t* at = m_data + m_pos;
        return Skip(n) ? at : nullptr;
    }
    template <typename T> T Get()
    {
        T v{};
        if (const uint8_t* p = Take(sizeof(T))) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    double F64() { return Get<double>(); }
    // A string of at most limit bytes (its zero included) that ends with its zero.
    bool String(std::string& out, uint32_t limit = 1u << 20)
    {
        const uint32_t n = U32();
        if (m_failed || n == 0 || n > limit) return m_failed = true, false;
        const uint8_t* p = Take(n);
        if (p == nullptr || p[n - 1] != 0) return m_failed = true, false;
        out.assign(reinterpret_cast<const char*>(p), n - 1);
        return true;
    }
    // A count of items of at least itemBytes each that the rest of the request can hold.
    bool Count(uint32_t n, size_t itemBytes)
    {
        if (m_failed || (itemBytes != 0 && n > Remaining() / itemBytes)) return m_failed = true, false;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

// Handles handed to the debugger: small numbers, never addresses. Objects named by a handle are
// kept alive (marked by the collector) until the table is cleared.
namespace DbgHandles {
// 0 for null.
uint64_t ForObject(VXObjectBase* obj);
VXObjectBase* Object(uint64_t handle);
// Code handles: (code index + 1) << 32 | offset. 0 for a code entry without bytecode.
uint64_t ForCode(const CCode* code, uint32_t offset);
// The code index of an entry with bytecode and the offset the handle names; false otherwise.
bool Code(uint64_t handle, int* codeIndex, uint32_t* offset);
// A code entry of that code index with bytecode (any of them: they share it), or null.
CCode* CodeEntry(int codeIndex);
void Clear();
int Count();
// Marks the held objects (a collector root marker calls it).
void Mark(uint32_t* bitmap, int bitCount);
}  // namespace DbgHandles
