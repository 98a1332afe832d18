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
