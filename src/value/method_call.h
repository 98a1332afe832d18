// Running method objects.
#pragma once

#include "value/rvalue.h"

class CInstance;
class CScriptRef;
class VXObjectBase;

// Native function of the built-in signature.
using JSNativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Runs the native function of a method object with the arguments. The function table above this
// floor installs one at start-up that makes the native the current built-in for the call, so that
// its argument errors name it and check against these arguments, not the caller's; without one
// the native is called as it is. Returns the runner it replaced.
using NativeCallRunner = void (*)(JSNativeFunction fn, RValue& result, CInstance* self, CInstance* other, int argc,
                                  RValue* args);
NativeCallRunner MethodCall_SetNativeRunner(NativeCallRunner runner);

// Runs a method whose function is an interpreted script (its code entry's bytecode). The
// interpreter above this floor installs it; without one such a call is a script error. Returns the
// runner it replaced.
using ScriptMethodRunner = int (*)(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                                   RValue* args);
ScriptMethodRunner MethodCall_SetScriptRunner(ScriptMethodRunner runner);

// Runs the method with the arguments: on its bound self when it has one, else on self. Returns 0
// when the call ran, 2 when a script exception is unwinding.
int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args);
// Call_ScriptRef on the method object fn holds; 1 (nothing run) when fn holds none.
int CALL_RValue(VXObjectBase* self, VXObjectBase* other, RValue* result, RValue* fn, int argc, RValue* args);
// CALL_RValue with self as other too.
int Call_RValue(VXObjectBase* self, RValue* result, RValue* fn, int argc, RValue* args);

// Runs the getter of an accessor object value with self as self and other; result becomes
// undefined when there is no getter. Anything but an accessor object value leaves result alone.
void Call_Accessor_Get(VXObjectBase* self, RValue* result, RValue* accessor);
// Runs the setter with value as its one argument; without a setter the assignment is ignored.
void Call_Accessor_Set(VXObjectBase* self, RValue* value, RValue* accessor);

// True for an object value holding a method object. Kinds that cannot take part in the struct
// model (array, pointer, vectors, matrix, accessor, iterator) are a script error, then false.
bool JS_IsCallable(RValue& value);
bool JS_IsCallable_Object(VXObjectBase* obj);
