// Constructors, prototypes and text forms of the struct model: plain structs and the shared
// prototypes, function objects for native functions, the method prototype.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXObjectBase;

// Native function of the built-in signature.
using JSNativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The standard Object prototype ("Object", "toString"); made by the first standard construction.
extern VXObjectBase* g_VXJSStandardBuiltInObjectPrototype;
// The prototype of every method object ("[[Method]]"); made on first use.
extern VXObjectBase* g_pVXQSLMethodPrototype;
// The prototype of native function objects; empty until the scripts are prepared.
extern VXObjectBase* JS_Standard_Builtin_Function_Prototype;

// result becomes a new struct linked to the standard Object prototype (made on first use), with
// class name "Object", the default callbacks and the extensible flag. Built-in signature: it is
// the construct callback of function objects.
void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new standard Object prototype; the caller stores it.
VXObjectBase* Create_StandardBuiltInObjectPrototype();
// A new function object for fn: class "Function", prototype the native function prototype (as it
// is now), "length" = argc; with isConstructor, the standard constructor as construct callback.
VXObjectBase* JS_SetupFunction(JSNativeFunction fn, int argc, bool isConstructor);
VXObjectBase* GetMethodPrototype();

// 0 value is no instance of function, 1 it is, 2 the function's prototype link is no object.
int HasInstance(VXObjectBase* function, RValue* value);

// Text forms, as new strings in result: "{ name : value, ... }" of self's own variables, and
// "function" with the method's name.
void F_QSL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_QSL_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
