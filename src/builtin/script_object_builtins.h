// The script built-ins (testing, naming and calling scripts and built-ins by index) and the object
// built-ins (reading and changing object definitions while the game runs). Getters of a missing
// object answer their default; setters of one do nothing.
#pragma once

struct RValue;
class CInstance;

#define VX_RESOURCE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_RESOURCE_BUILTIN(F_ScriptExists);
VX_RESOURCE_BUILTIN(F_ScriptGetName);
// (id, arguments...): a built-in index calls the native directly, a script id runs the script with
// the argument count set to the arguments passed.
VX_RESOURCE_BUILTIN(F_ScriptExecute);
// (id, array [, offset [, count]]): the same with the arguments taken from the array.
VX_RESOURCE_BUILTIN(F_ScriptExecuteExt);

VX_RESOURCE_BUILTIN(F_ObjectExists);
VX_RESOURCE_BUILTIN(F_ObjectGetName);
VX_RESOURCE_BUILTIN(F_ObjectGetSprite);
VX_RESOURCE_BUILTIN(F_ObjectGetSolid);
VX_RESOURCE_BUILTIN(F_ObjectGetVisible);
VX_RESOURCE_BUILTIN(F_ObjectGetPersistent);
VX_RESOURCE_BUILTIN(F_ObjectGetMask);
VX_RESOURCE_BUILTIN(F_ObjectGetParent);
VX_RESOURCE_BUILTIN(F_ObjectGetPhysics);
VX_RESOURCE_BUILTIN(F_ObjectIsAncestor);
VX_RESOURCE_BUILTIN(F_ObjectSetSprite);
VX_RESOURCE_BUILTIN(F_ObjectSetSolid);
VX_RESOURCE_BUILTIN(F_ObjectSetVisible);
VX_RESOURCE_BUILTIN(F_ObjectSetPersistent);
VX_RESOURCE_BUILTIN(F_ObjectSetMask);
// Re-parents the object (a cycle or a missing parent is an error) and copies the new chain's
// events into it.
VX_RESOURCE_BUILTIN(F_ObjectSetParent);
VX_RESOURCE_BUILTIN(F_ObjectAdd);
VX_RESOURCE_BUILTIN(F_ObjectDelete);
VX_RESOURCE_BUILTIN(F_ObjectEventClear);
VX_RESOURCE_BUILTIN(F_ObjectEventAdd);
#undef VX_RESOURCE_BUILTIN
