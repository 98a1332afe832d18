// The built-in the test game's units call, registered before the runner starts. In this program
// it writes what it was given to standard output, so that a test can see the game's code run.
#include <cstdio>
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/stack_trace.h"

namespace {

void F_TestRecordPrint(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SVXStackTrace* frame = SVXStackTrace::s_pStart;
    std::printf("test_record from %s:", frame != nullptr && frame->pName != nullptr ? frame->pName : "?");
    for (int k = 0; k < argc; ++k) std::printf(" \"%s\"", VXGetString(args, k));
    std::printf("\n");
    std::fflush(stdout);
    result.val = argc;
    result.kind = VALUE_REAL;
}

const bool g_registered = [] {
    Function_Add("test_record", F_TestRecordPrint, -1, false);
    return true;
}();

}  // namespace
