// Event dispatch context and object-table lookups: what the memory manager needs
// until the object table is built.
#pragma once

#include <cstdint>

// Index of the object whose event code runs now; -1 when none runs.
extern int32_t Current_Object;

// Whether an object definition with that index exists.
bool Object_Exists(int index);
// The object's name, or "<undefined>" when there is no such object; never null.
const char* Object_Name(int index);
