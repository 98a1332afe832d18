// The type tests of script values: "is_real", "is_numeric", ..., "is_callable", "is_nan" and
// "is_infinity". Each takes one value and answers a bool.
#pragma once

#include "value/rvalue.h"

class CInstance;

void F_IsBool(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsNumeric(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsUndefined(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt32(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt64(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsPtr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Structs, methods and weak references; never an instance or an object value holding nothing.
void F_IsStruct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A method, or a number naming a built-in or an existing script.
void F_IsCallable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Read with errors suppressed: text that is no number, undefined, arrays and objects are NaN.
void F_IsNan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInfinity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
