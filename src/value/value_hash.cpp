#include "value/value_hash.h"

#include <cmath>
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/crc32.h"
#include "value/ref_string.h"

namespace {
// Truncation toward 0; a payload with no 32-bit integer part (NaN, beyond the range) gives the
// processor's "integer indefinite" 0x80000000 instead of undefined behaviour.
int32_t TruncateToInt32(double d)
{
    if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}
}

uint32_t HASH_RValue(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
        return static_cast<uint32_t>(TruncateToInt32(v->val));
    case VALUE_STRING:
        if (v->pRefString == nullptr) return 0;
        return CalcCRC_string(v->pRefString->m_thing);
    case VALUE_ARRAY:
        if (v->pArray == nullptr) return 0;
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pArray->m_Array));
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_UNSET:
        VXError("HASH argument is unset");
        break;
    default:
        break;
    }
    return static_cast<uint32_t>(v->v64);
}
