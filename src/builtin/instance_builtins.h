// The built-ins that create, copy, change and destroy instances, act on the instances at a point,
// and deactivate and activate instances (all, by object, by region).
#pragma once

struct RValue;
class CInstance;
struct CInstanceArray;

#define VX_INSTANCE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_INSTANCE_BUILTIN(F_InstanceCreateDepth);
VX_INSTANCE_BUILTIN(F_InstanceCreateLayer);
VX_INSTANCE_BUILTIN(F_InstanceCopy);
VX_INSTANCE_BUILTIN(F_InstanceDestroy);
VX_INSTANCE_BUILTIN(F_InstanceChange);
VX_INSTANCE_BUILTIN(F_InstanceIdGet);
VX_INSTANCE_BUILTIN(F_PositionDestroy);
VX_INSTANCE_BUILTIN(F_PositionChange);
VX_INSTANCE_BUILTIN(F_PositionEmpty);
VX_INSTANCE_BUILTIN(F_InstanceDeactivateAll);
VX_INSTANCE_BUILTIN(F_InstanceDeactivateObject);
VX_INSTANCE_BUILTIN(F_InstanceDeactivateRegion);
VX_INSTANCE_BUILTIN(F_InstanceActivateAll);
VX_INSTANCE_BUILTIN(F_InstanceActivateObject);
VX_INSTANCE_BUILTIN(F_InstanceActivateRegion);
#undef VX_INSTANCE_BUILTIN

// The running room's active instances, rebuilt on every call (so it never holds one freed since);
// with a visitor each is passed to it as well. Valid during one built-in call.
CInstanceArray* GetActiveList(void (*visitor)(CInstance*));
