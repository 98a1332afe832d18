// Writing a built-in's result: the old result is released first, the payload written whole.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

inline void SetResult(RValue& result, uint32_t kind, int64_t bits)
{
    FREE_RValue(&result);
    result.v64 = bits;
    result.flags = 0;
    result.kind = kind;
}

inline void SetResultReal(RValue& result, double d)
{
    SetResult(result, VALUE_REAL, 0);
    result.val = d;
}

// A built-in's truth value (see BoolRValue).
inline void SetResultBool(RValue& result, bool b)
{
    FREE_RValue(&result);
    result = BoolRValue(b);
}
