// Typed writes and checked reads of the game-state save: every read reports whether the value
// was there, counts are judged against the bytes left, and the first failure is kept as the
// reason the save was refused.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t v);
    void U32(uint32_t v);
    void F32(float v);
    void F64(double v);
    void Bool(bool v) { S32(v ? 1 : 0); }
    // A null text is written as the buffer's text writer writes a missing text.
    void Text(const char* text);
    // How many numeric words (4-byte values; an F64 counts two) were written so far.
    int64_t Words() const { return m_words; }

private:
    IBuffer* m_buffer;
    int64_t m_words = 0;
};

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}
    // Each read gives 0 (or an empty text) once the data ran out or a check failed.
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Bool() { return S32() != 0; }
    // A new memory-manager copy of the text, or null after a failure.
    char* Text();
    // Reads a count and checks it against the bytes left, each item taking at least minBytes.
    int32_t Count(const char* what, int minBytes);
    // Records the reason (first one kept) and fails every later read.
    void Fail(const std::string& why);
    // A value that must lie in [low, high]; fails with what otherwise.
    int32_t Ranged(const char* what, int32_t low, int32_t high);

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    int64_t Remaining() const;
    IBuffer* Buffer() const { return m_buffer; }

private:
    bool Read(int type, void* out);
    // The value of one typed read, or zero once it failed.
    template <class T>
    T Get(int type)
    {
        T v{};
        return Read(type, &v) ? v : T{};
    }
    IBuffer* m_buffer;
    bool m_ok = true;
    std::string m_error;
};
