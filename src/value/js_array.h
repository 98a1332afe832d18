// Arguments and Array objects of the struct model: structs whose elements live in a backing
// store, an object held under variable key 1 whose cell i is element i. (Unrelated to script
// arrays.)
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class VXObjectBase;

// out becomes a new Arguments object of the call: "length" = count, the arguments as elements
// (the store padded to the callee's "length" with undefined) and, unless strict, "callee".
void CreateArgumentsObject(RValue& out, VXObjectBase* callee, int count, RValue* args, bool strict);
// Get-own-property callback of Arguments objects: an index name below the length reads the
// element (out owns a copy); any other name is looked up as the default callback does.
void JS_Argument_Get(VXObjectBase* obj, RValue* out, const char* name);
// Put on an Arguments object: an index name below the length writes the element; any other name
// (and an index beyond the store) is defined on the object.
void JS_Argument_Put(VXObjectBase* obj, RValue* value, const char* name);

// Callbacks of Array objects: index names go to the elements.
void JS_Array_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);
int JS_Array_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal);
int JS_Array_Put(VXObjectBase* obj, RValue* value, const char* name);

// An Array object reads an index that is not a real as an argument getter reads a number; that
// reader stands on a higher floor and is installed at start-up (until then the plain integer
// conversion). Returns the reader it replaced.
using ArrayIndexReader = int32_t (*)(const RValue* args, int i);
ArrayIndexReader JSArray_SetIndexReader(ArrayIndexReader reader);

// Whether obj is an Array object (class "Array"), and its backing store (null when it has none).
bool JS_IsArrayObject(const VXObjectBase* obj);
VXObjectBase* JS_ArrayStore(VXObjectBase* obj);

// Element access by an index value: a real (or undefined, for reads) on an Array object, a name
// otherwise. A read past the end, or at a negative index, gives undefined.
bool JSArrayGet(RValue* target, RValue* index, RValue* out);
// A real index writes the element; a name adds a property (to the store of an Array object) and
// answers false. A negative, fractional or too large index is a script error.
bool JSArrayPut(RValue* target, RValue* index, RValue* value);
// Stores element index of the store, growing it; the element gets attributes 6.
bool SetArrayEntry(VXObjectBase* store, unsigned long index, RValue* value);

