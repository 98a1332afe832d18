// Growable text builders: VXStrBuilder (memory manager) for compiled code and the value code,
// VXStrBuilderVX (C heap) for the runner.
#pragma once

#include <cstdarg>
#include <cstdint>

class VXRValue;

class VXStrBuilder {
public:
    char* m_pBuffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_len = 0;   // bytes used, without the terminating NUL

    VXStrBuilder() = default;
    VXStrBuilder(const VXStrBuilder&) = delete;
    VXStrBuilder& operator=(const VXStrBuilder&) = delete;
    ~VXStrBuilder();

    // Room for n more bytes; returns where to write them.
    char* ensureSpace(int n);
    // Appends the value's text form.
    VXStrBuilder& operator<<(const VXRValue& value);
    const char* c_str() const { return m_pBuffer ? m_pBuffer : ""; }
};

// Its users free the block themselves (std::free) or take it over; it has no destructor.
class VXStrBuilderVX {
public:
    char* m_pBuffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_len = 0;

    void AddFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddVarArgs(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    const char* c_str() const { return m_pBuffer ? m_pBuffer : ""; }
};
