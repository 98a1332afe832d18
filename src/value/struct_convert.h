// Conversions and comparisons of the struct model. The converting functions return a status:
// 0 done, 1 the conversion failed, 2 a script exception is unwinding.
#pragma once

#include "value/rvalue.h"

// ToNumber of an instance is its instance id, which the instance layer above reads; installed at
// start-up (until then an instance converts as any other object). Returns the reader it replaced.
using InstanceIdReader = int (*)(const VXObjectBase* instance);
InstanceIdReader StructConvert_SetInstanceIdReader(InstanceIdReader reader);

bool JS_ToBoolean(RValue& v);
int F_JS_ToNumber(RValue& out, RValue& v, bool wantInt64);
// Primitive kinds are copied; objects go through [[DefaultValue]] with the hint (a kind number).
int F_JS_ToPrimitive(RValue& out, RValue& v, int hint);
// [[DefaultValue]]: valueOf for a number hint (NaN when it gives nothing primitive), toString
// then valueOf for a string hint.
int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue& out, int hint);
// out becomes a new string (out's old content is not released).
int F_JS_ToString(RValue& out, RValue* v);
// out is a real.
int F_JS_ToInt32(RValue& out, RValue& v);
int F_JS_ToUint32(RValue& out, RValue& v);
double F_JS_ToInteger(RValue& v);
bool F_JS_IsPrimitive(RValue& v);
// The eleven exponent bits all set: infinities and NaN.
bool vxisinf(RValue& v);

bool JS_SameValue(RValue* a, RValue* b);
bool JS_Global_abstractStrictEqualityComparison(RValue& x, RValue& y);
bool IsNotCompatibleKind(int kindA, int kindB);
// x == y: result's payload becomes 1.0 or 0.0; its kind word is left to the caller.
int JS_Global_abstractEqualityComparison(RValue* result, RValue& x, RValue& y);
// x < y: result is the real 1.0 or 0.0, or undefined when either side is NaN.
int JS_Global_abstractRelationalComparison(RValue& result, RValue& x, RValue& y, bool leftFirst);

// White space of the text-to-number grammar.
bool JS_IsWhiteSpace(int codepoint);
