// The natives of Array objects of the struct model (value/js_array): isArray and the length
// property's getter and setter.
#pragma once

#include "value/rvalue.h"

class CInstance;

// isArray(value): true for an object value of class "Array".
void F_JS_Array_isArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// self's element count (0 for anything but an Array object).
void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Sets self's element count to args[0]: cut cells are released, new ones read undefined.
void F_JS_Array_setLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
