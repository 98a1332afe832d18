// Events raised from scripts, variables of the global scope, instances and structs by name or by
// hash, struct listings, cloning and static structs.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXRValue;

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Event type 7 (other), number n + 10.
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The target is a struct or instance value, or a number that a with-iteration over self and other
// resolves to its first instance; without one, reads give undefined and writes do nothing.
void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceRemove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGetHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StaticGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StaticSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled code's struct writes and removals by name; a name starting "@@" is refused.
void VXQSL_variable_struct_set(CInstance* self, CInstance* other, const VXRValue& target, const char* name,
                               const VXRValue& value);
void VXQSL_variable_struct_remove(CInstance* self, CInstance* other, const VXRValue& target, const char* name);
