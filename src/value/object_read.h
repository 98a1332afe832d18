// Reading a variable of a script object by id, as every read of an object's variable goes: the
// object's own cell, else the first cell up its prototype chain.
#pragma once

#include "value/rvalue.h"

class VXObjectBase;

// Reads variable id of obj into out (set unset first); a property object gives its getter's
// result and an array index reads the element. When the variable is nowhere, prepare makes it a
// new empty array in obj, else the result is false with out unset. Built-in variables are not
// seen here: the variable access above this floor answers them first.
bool Object_GetVariable(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow);
