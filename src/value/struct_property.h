// The name-based property layer of script objects: properties with attributes, looked up by
// name through the variable-name table.
#pragma once

#include "value/rvalue.h"

class VXObjectBase;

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

// Default delete-property callback: out becomes a bool (also returned). A non-configurable
// property is kept; in strict mode that is a script error.
bool JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict);
