// Reads and writes of script variables that are not locals of the running function, by variable
// id on an object. The array index ARRAY_INDEX_NO_INDEX reads or writes the whole value; other
// indexes go to the array layer.
#pragma once

#include "value/rvalue.h"

class VXObjectBase;
struct tagIConsole;

// Reads variable id of obj into out (set unset first). An instance built-in variable of an
// instance goes to its getter. A missing variable is searched along the prototype chain; when it
// is nowhere, prepare makes it a new empty array, else the result is false with out unset.
bool Variable_GetValue_Direct(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow);
// Writes variable id of obj. The write guard may refuse it first; an instance built-in variable of
// an instance goes to its setter (a read-only one is refused with an error); a missing variable
// whose prototype holds a property for it writes through that property.
bool Variable_SetValue_Direct(VXObjectBase* obj, int id, int index, RValue* value);
// Writes straight to obj's own cell of variable id, as the compiled code's target writes make it:
// no built-in variables, no write guard, no prototype.
void Variable_SetValue_Cell(VXObjectBase* obj, int id, int index, RValue* value);

// A write the running game forbids (the managed-object guard of rollback multiplayer) is refused
// by this guard, which reports why and answers true. The instance layer installs it at start-up;
// without one nothing is refused.
using PFUNC_VariableWriteGuard = bool (*)(VXObjectBase* obj, int id, RValue* value);
void Variable_SetWriteGuard(PFUNC_VariableWriteGuard guard);

// Prints a value in its debug form through the console.
void OutputValue(tagIConsole* console, RValue* value);
