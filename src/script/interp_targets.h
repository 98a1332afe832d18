// How the interpreter reaches instances, which live on a higher floor: the general variable getter
// and setter by object index or instance id, and the targets of a with-block. The runner installs
// them at start-up; without them those scopes fail as a missing instance does.
#pragma once

#include <vector>
#include "value/rvalue.h"

class VXObjectBase;

using PFUNC_VMTargetGet = bool (*)(int target, int id, int index, RValue* out, bool prepare, bool grow);
using PFUNC_VMTargetSet = bool (*)(int target, int id, int index, RValue* value);
// Appends the instances a with-block over target runs on (object index, instance id or -3 all),
// each once, in collection order.
using PFUNC_VMWithTargets = void (*)(int target, VXObjectBase* self, VXObjectBase* other, std::vector<VXObjectBase*>& out);
void VM_SetTargetHooks(PFUNC_VMTargetGet get, PFUNC_VMTargetSet set, PFUNC_VMWithTargets with);
// The object a number names where the interpreter needs one object (a scope value, the self of a
// call of a value): self, other or the global object for -1, -2, -5, else the first instance of
// the object index or instance id that is neither marked nor being destroyed; null when none.
using PFUNC_VMFindTarget = VXObjectBase* (*)(int target, VXObjectBase* self, VXObjectBase* other);
void VM_SetTargetLookup(PFUNC_VMFindTarget find);

// The runner's "-trace" and "-vmtrace" switches, read by the interpreter while it runs: the first
// names each script run and called, the second writes every variable read and store, call result
// and called script's source to the debug console.
void VM_SetTraceSwitches(const bool* trace, const bool* debug);
