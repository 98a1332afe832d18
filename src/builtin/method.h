// Method values: "method" makes them from a function index or another method, "method_get_index"
// and "method_get_self" take them apart and "method_call" calls one with arguments from an array.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class VXRValue;

// "method"(self, function): a method object for a built-in index, a script id or code index, or
// a method of a script rebound to self; undefined when function names nothing callable.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "method_get_index"(m): the function index (a real), -1 when none matches; undefined for a value
// that is no method.
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "method_get_self"(m): the bound self (an instance as its id); undefined when unbound.
void F_MethodGetSelf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "method_call"(m, array, [offset], [count]): m called with references to the selected elements.
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled code's "method": the function value itself.
VXRValue& VXQSL_method(CInstance* self, VXRValue& a, VXRValue& b);
// The function index of a value known to hold a method object: a script's 100000 + its position,
// a built-in's table index (the last registered name of the native), -1 when none matches.
int32_t MethodGetIndex(const RValue& value);
