// Equality and order of script values.
#pragma once

#include <cmath>
#include "value/rvalue.h"

// 0 equal, -1 lhs less, 1 lhs greater or merely unequal, -2 not comparable (undefined against a
// number or object). Numbers within epsilon are equal; report asks for errors on operands that
// cannot be read or ordered (unset operands are reported always).
int VXCompareVal(const RValue& lhs, const RValue& rhs, double epsilon, bool report);

// VXCompareVal of two reals, inline for loops that compare many: 0 within epsilon, infinities of
// one sign equal, anything against NaN unequal (1).
inline int CompareRealReal(double lhs, double rhs, double epsilon)
{
    double d = lhs - rhs;
    if (std::isnan(d)) d = (std::isinf(lhs) && std::isinf(rhs)) ? 0.0 : 2.0 * epsilon;
    if (std::isnan(d)) return 1;
    if (std::fabs(d) <= epsilon) return 0;
    return d > 0 ? 1 : -1;
}
