// Reads and writes of script variables through what a target number names (script/targets.h):
// self, other, every instance of the running room, noone, the global object, an object's
// instances or one instance by id. Each instance found is read and written through the object
// level of the variable access.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class VXRValue;

// Set by the lookups that find no instance for a target; cleared at the start of every read that
// reports from it.
extern bool g_fInstanceNotFound;

// ---- For the compiled code ----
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

// ---- For the interpreter and the built-ins (nothing reported by the reads) ----
bool Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow);
bool Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* out, bool prepare, bool grow);
// Writes through Variable_SetValue_Direct, so built-in variables and the managed-object guard apply.
bool Variable_SetValue(int target, int id, int index, RValue* value);
bool Variable_SetValue(const VXRValue& target, int id, int index, RValue* value);

// A text naming what the target stands for, for error messages.
const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target);
