// The name-based property layer of script objects: properties with attributes, looked up by
// name through the variable-name table.
#pragma once

#include "value/rvalue.h"

class VXObjectBase;
class CInstance;

// Property attribute bits of a stored value's flags word.
enum PropertyAttributes : uint32_t {
    PROPERTY_ENUMERABLE = 1,
    PROPERTY_CONFIGURABLE = 2,
    PROPERTY_WRITABLE = 4,
};

// Default get-own-property callback: out becomes a bitwise copy of the own property (borrowed:
// no reference taken), or unset. A name without an id gets a new id.
void JS_DefaultGetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);

// obj's get-own-property callback (the first one found on obj or up its prototype chain) applied
// to obj itself; out unset when the chain has none.
void JS_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);

// The first property found on obj or up its prototype chain (borrowed, as above); out unset when
// there is none.
void JS_GetProperty(VXObjectBase* obj, RValue* out, const char* name);

// Default define-own-property callback: 1 done, 2 refused with throwOnRefusal, 0 refused without.
// A refusal raises nothing; the caller decides.
int JS_DefineOwnProperty_Internal(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal);

// obj's resolved define-own-property callback (JS_DefineOwnProperty_Internal when the chain has
// none) and its result. The RV form takes the name from a string value (refused without one).
int JS_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal);
int JS_DefineOwnPropertyRV(VXObjectBase* obj, RValue* nameValue, RValue* desc, bool throwOnRefusal);

// Whether the property exists on obj or up its chain.
bool JS_HasProperty(VXObjectBase* obj, const char* name);
// [[Get]]: the property (borrowed), or for an accessor the getter's result (owned by out);
// unset when there is no such property.
void F_JS_Object_Get(VXObjectBase* obj, RValue* out, const char* name);
// [[CanPut]].
bool JS_CanPut(VXObjectBase* obj, const char* name);
// [[Put]]: an own data property keeps its attributes, a new one gets all three; an inherited
// accessor runs its setter. A refused put is silent, or the script error "NoMessage" with throw.
void JS_Object_Put(VXObjectBase* obj, RValue* value, const char* name, bool throwOnRefusal);

// Descriptor shapes: an accessor descriptor is an object value holding an accessor object, a
// generic one is unset, anything else is a data descriptor.
bool JS_IsDataDescriptor(const RValue* desc);
bool JS_IsAccessorDescriptor(const RValue* desc);
bool JS_IsGenericDescriptor(const RValue* desc);
bool JS_IsAccessorObject(const VXObjectBase* obj);

// A new accessor object (kind 2, two keys, no getter or setter yet).
VXObjectBase* JS_NewAccessorObject();
// Reads a descriptor struct into out: 0 done, 1 not a valid descriptor.
int F_JS_ToPropertyDescriptor(RValue* out, RValue* descObject);
// The descriptor struct of desc (undefined for an unset or undefined descriptor).
void F_JS_FromPropertyDescriptor(RValue* out, RValue* desc);
// "@@NewProperty@@": a new accessor object with getter args[1] and setter args[0].
void F_JSNewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// An accessor object whose getter and setter are new function objects of the native functions.
VXObjectBase* JS_SetupProperty(void (*getter)(RValue&, CInstance*, CInstance*, int, RValue*),
                               void (*setter)(RValue&, CInstance*, CInstance*, int, RValue*));

// Default delete-property callback: out becomes a bool (also returned). An index name on an
// Array or Arguments object clears that element of the backing store (false past its end). A
// non-configurable property is kept; in strict mode that is a script error.
bool JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict);
