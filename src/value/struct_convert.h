// Conversions of the struct model (ToNumber, [[DefaultValue]]). Each returns a status:
// 0 done, 1 the conversion failed, 2 a script exception is unwinding.
#pragma once

#include "value/rvalue.h"

int F_JS_ToNumber(RValue& out, RValue& v, bool wantInt64);
int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue& out, int hint);

// White space of the text-to-number grammar.
bool JS_IsWhiteSpace(int codepoint);
