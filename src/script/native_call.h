// Calling a native built-in from outside the call gateway (method objects, accessors) as the
// gateway calls it.
#pragma once

#include "script/function_table.h"

// Runs fn with its table entry as the current built-in for the call: its argument errors name it
// and check against these arguments.
void Function_CallNative(BuiltinFunction fn, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
