// Equality and order of script values.
#pragma once

#include "value/rvalue.h"

// 0 equal, -1 lhs less, 1 lhs greater or merely unequal, -2 not comparable (undefined against a
// number or object). Numbers within epsilon are equal; report asks for errors on operands that
// cannot be read or ordered (unset operands are reported always).
int VXCompareVal(const RValue& lhs, const RValue& rhs, double epsilon, bool report);
