// The struct model's internal built-ins that throw script errors or read their arguments.
#pragma once

#include "value/rvalue.h"

class CInstance;

// "@@new@@"(function, arguments...): constructs through a function object's construct callback.
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@instanceof@@"(constructor, value): a bool.
void F_JSInstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "$PRINT"(text): the text, unchanged, on the debug console.
void F_JSPrint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "$FAIL", "$ERROR", "ERROR", "testFailed"(text): a script error with the text as its message.
void F_JSError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
