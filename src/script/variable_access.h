// Reads and writes of script variables that are not locals of the running function: of an object
// (by variable id), and of what a target number names: -1 self, -2 other, -3 all, -4 noone,
// -5 global, 0 to 99999 an object's instances, 100000 and above one instance by id. The array
// index ARRAY_INDEX_NO_INDEX reads or writes the whole value; other indexes go to the array layer.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class VXRValue;
struct tagIConsole;

constexpr int TARGET_SELF = -1;
constexpr int TARGET_OTHER = -2;
constexpr int TARGET_ALL = -3;
constexpr int TARGET_NOONE = -4;
constexpr int TARGET_GLOBAL = -5;
constexpr int TARGET_FIRST_INSTANCE_ID = 100000;

// Set by the lookups that find no instance for a target; cleared at the start of every read that
// reports from it.
extern bool g_fInstanceNotFound;

// ---- Object level ----
// Reads variable id of obj into out (set unset first). An instance built-in variable of an
// instance goes to its getter. A missing variable is searched along the prototype chain; when it
// is nowhere, prepare makes it a new empty array, else the result is false with out unset.
bool Variable_GetValue_Direct(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow);
// Writes variable id of obj. An instance built-in variable of an instance goes to its setter (a
// read-only one is refused with an error); a missing variable whose prototype holds a property for
// it writes through that property.
bool Variable_SetValue_Direct(VXObjectBase* obj, int id, int index, RValue* value);

// ---- Target level, for the compiled code ----
bool VXQSL_Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow);
// An object value is read directly; any other value is converted to a target number.
bool VXQSL_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, bool prepare, bool grow);
// The first active instance of the object (its instance list, then the step's change and
// activation lists); true with out untouched when there is none.
bool VXQSL_Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* out, bool prepare, bool grow);
// Writes straight to the instances' cells: no built-in variables, no managed-object guard.
bool VXQSL_Variable_SetValue(int target, int id, int index, RValue* value);
bool VXQSL_Variable_SetValue(const VXRValue& target, int id, int index, RValue* value);
// A read that reports its failure.
bool VXQSL_ErrCheck_Variable_GetValue(int target, int id, int index, RValue* out);
// Numbers (real, int32, int64, bool, reference) are targets, -1 and -2 standing for self and
// other; an object value is read directly; other kinds read nothing.
bool VXQSL_ErrCheck_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, CInstance* self,
                                      CInstance* other);
// The instance a dotted target names, or null (reported).
VXObjectBase* VXQSL_FindInstance(int target);

// ---- Target level, for the interpreter and the built-ins (nothing reported by the reads) ----
bool Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow);
bool Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* out, bool prepare, bool grow);
// Writes through Variable_SetValue_Direct, so built-in variables and the managed-object guard apply.
bool Variable_SetValue(int target, int id, int index, RValue* value);
bool Variable_SetValue(const VXRValue& target, int id, int index, RValue* value);

// A text naming what the target stands for, for error messages.
const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target);

// Prints a value in its debug form through the console.
void OutputValue(tagIConsole* console, RValue* value);
