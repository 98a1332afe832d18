// Reading the script errors that tests provoke.
#pragma once

#include <string>
#include "script/exception.h"
#include "value/ref_string.h"

namespace testsupport {

inline std::string ErrorText(const VXQSLException& e)
{
    const RValue& v = e.GetExceptionObject();
    return (KIND_RValue(&v) == VALUE_STRING && StringText(&v)) ? StringText(&v) : std::string();
}

// The message of the script error that f raises, or "<no error>".
template <typename F> std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const VXQSLException& e) {
        return ErrorText(e);
    }
    return "<no error>";
}

// Plain RValues of any kind, for tables that go through every kind.
inline RValue MakeRaw(uint32_t kind, int64_t bits = 0)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue RawReal(double d, uint32_t kind = VALUE_REAL)
{
    RValue v = MakeRaw(kind);
    v.val = d;
    return v;
}

inline RValue RawInt32(int32_t n, uint32_t kind = VALUE_INT32)
{
    RValue v = MakeRaw(kind);
    v.v32 = n;
    return v;
}

}  // namespace testsupport
