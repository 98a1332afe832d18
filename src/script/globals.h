// The global variables: one struct, the global object, holds them under their variable ids. Also
// the declared-globals table and the chain of scope objects.
#pragma once

#include <cstdint>
#include "value/global_scope.h"
#include "value/rvalue.h"

class VXObjectBase;

// Declared-globals flags, indexed by variable id - 100000 (empty until Variable_Global_Init).
extern uint8_t* globdecl;
extern int globdecl_length;

// (Re)creates the declared-globals table with 10000 clear entries.
void Variable_Global_Init();
// Ids below 100000 are ignored; the table grows by 1000 entries when the id lies beyond it.
void Variable_Global_Declare(int id);
bool Variable_Global_Declared(int id);

// Reads global id (index and the two flags as for any variable read). A global that was never set
// but bears the name of a built-in function or script reads as a method object for it.
bool Variable_Global_GetVar(int id, int index, RValue* out, bool prepare, bool grow);
// Writes global id; a global written for the first time gets the property attributes 7.
void Variable_Global_SetVar(int id, int index, RValue* value);

// Writes through the scope chain: the first scope holding the variable, else the head scope. A
// variable holding an accessor keeps it and runs its setter on that scope instead.
void Variable_Scope_SetVar(int id, int index, RValue* value);
// Deletes the variable from the first scope holding it; false when it is not configurable.
bool Variable_Scope_DeleteVar(int id, int index);

// A restored save: the globals (ids 100000 up) take over the count values, each cell keeping its
// attributes, and the declared-globals table becomes the flags (none frees it).
void Variable_Global_Restore(RValue* values, int count, const uint8_t* flags, int flagCount);

// Frees the declared-globals table.
void Variable_Global_Free();
