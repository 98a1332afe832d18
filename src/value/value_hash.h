// The hash that goes with value equality (VXCompareVal), for containers keyed by value.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

uint32_t HASH_RValue(const RValue* v);
