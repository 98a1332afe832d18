// Calling built-in natives from tests with an argument list held in a table.
#pragma once

#include <vector>
#include "ds/ds_call.h"
#include "support/script_error.h"

namespace builtintest {

using dstest::Native;
using dstest::Val;

inline Val CallArgs(Native f, const std::vector<Val>& args)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    return dstest::CallRaw(f, raw);
}

// The call and error helpers the built-in tests name unqualified, taken in with
// `using namespace builtintest::names;`.
namespace names {
using dstest::Call;
using dstest::Num;
using dstest::Truth;
using dstest::Text;
using dstest::Val;
using testsupport::ErrorOf;
}  // namespace names

}  // namespace builtintest
