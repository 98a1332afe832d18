// Calling built-in natives from tests with an argument list held in a table.
#pragma once

#include <vector>
#include "ds/ds_call.h"

namespace builtintest {

using dstest::Native;
using dstest::Val;

inline Val CallArgs(Native f, const std::vector<Val>& args)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    Val result;
    f(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return result;
}

}  // namespace builtintest
