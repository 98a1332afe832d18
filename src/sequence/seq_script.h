// What the script faces of sequence objects share.
#pragma once

#include "value/vx_rvalue.h"

// result becomes the real d, its old payload released.
inline void ResultReal(VXRValue& result, double d)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.val = d;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
