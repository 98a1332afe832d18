// Constructors, prototypes and text forms of the struct model: plain structs and the shared
// prototypes, function objects for native functions, the method prototype; the internal built-ins
// that need nothing but values (those that run scripts, throw or read arguments stand higher up).
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class VXRValue;
using PFUNC_VXC_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

// Native function of the built-in signature.
using JSNativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The standard Object prototype ("Object", "toString"); made by the first standard construction.
extern VXObjectBase* g_VXJSStandardBuiltInObjectPrototype;
// The prototype of every method object ("[[Method]]"); made on first use.
extern VXObjectBase* g_pVXQSLMethodPrototype;
// The prototype of native function objects; empty until the scripts are prepared.
extern VXObjectBase* JS_Standard_Builtin_Function_Prototype;
// The prototype of plain structs made by the generic constructor ("[[Object]]"); a global object.
extern VXObjectBase* g_pQSLPrototype;
// Prototypes of the standard classes. Never filled: error objects get a null prototype.
extern VXObjectBase* JS_Standard_Builtin_Array_Prototype;
extern VXObjectBase* JS_Standard_Builtin_Error_Prototype;
extern VXObjectBase* JS_Standard_Builtin_EvalError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_RangeError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_ReferenceError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_SyntaxError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_TypeError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_URIError_Prototype;

// A native property of a built-in type's shared prototype.
struct PropListEntry {
    const char* name;
    PFUNC_VXC_SCRIPT getter;
    PFUNC_VXC_SCRIPT setter;
};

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
// The struct already held by value becomes a plain struct: class "Object", extensible, default
// callbacks, prototype "[[Object]]" (made on first use and kept as a global object).
void JS_GenericObjectConstructor(RValue& value, CInstance* self, CInstance* other, int argc, RValue* args);
// Sets up obj as an object of a built-in type: class className, extensible, default callbacks,
// and (with a prototype slot) the type's shared prototype, made on first use with the count
// native properties of props.
void JS_SharedPrototypeObjectConstructor(VXObjectBase* obj, VXObjectBase** protoSlot, const char* className,
                                         const char* protoClassName, const PropListEntry* props, int count);
// result becomes a new function object without a function.
void JS_StandardScriptRefConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Builds a struct for the function object self (prototype: self's key 0 when it holds an object)
// and runs self's script on it.
void F_JSObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// An object value holding a method object.
bool JS_IsMethodValue(const RValue* v);
// obj takes proto as its prototype, with the write barrier.
void JS_SetPrototype(VXObjectBase* obj, VXObjectBase* proto);

// 0 value is no instance of function, 1 it is, 2 the function's prototype link is no object.
int HasInstance(VXObjectBase* function, RValue* value);

// Text forms, as new strings in result: "{ name : value, ... }" of self's own variables, and
// "function" with the method's name.
void F_QSL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_QSL_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// As the struct's text form, continued with the variables of each prototype up the chain.
void F_Shared_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@typeof@@"(value): the type name as a new string.
void F_JSTypeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Internal built-ins of the compiled code and the interpreter ----
void F_JSThis(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSOther(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSGlobal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSGlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@NewObject@@"(name, value, ...): a new standard struct with the pairs as members (attributes 7).
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@NewQSLArray@@"(first, second, ...): a new script array of the arguments.
void F_NewQSLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@delete@@"(x): x becomes undefined; so does the result.
void F_JSDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
