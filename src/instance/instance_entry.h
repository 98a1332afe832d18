// The instance entry points of compiled code (create, destroy, count, change, activate), the destroy
// routine, the list of deactivated instances and the draining of the step's pending arrays.
#pragma once

#include "instance/instance_lists.h"

class CInstance;
class VXRValue;

bool VXQSL_instance_exists(CInstance* self, CInstance* other, int target);
int VXQSL_instance_number(CInstance* self, CInstance* other, int target);
// The new instance's id, or -1 when none was made.
int VXQSL_instance_create(float x, float y, int object);
// Arguments: the target (default self) and whether the Destroy event runs (default true).
void VXQSL_instance_destroy(CInstance* self, CInstance* other, int argc, VXRValue** args);
void VXQSL_instance_change(CInstance* self, int object, bool performEvents);
bool VXQSL_instance_waiting_for_activation(int object);
void VXQSL_instance_activate_object(CInstance* self, CInstance* other, int target);

// Destroys one instance: marked at once, or deferred for a managed instance of a rollback game.
void DoDestroy(CInstance* instance, bool runDestroyEvent, bool force);
void DoInstanceDestroy(CInstance* self, CInstance* other, int target, bool runDestroyEvent, bool force);
// The count of instances the target names that are not marked, deactivated or deferred.
int Command_InstanceNumber(int target);

// The region the region built-ins test instances against (right = left + width, bottom = top +
// height) and whether they act on the instances inside it or on those outside.
void SetInstanceRegion(float left, float top, float width, float height, bool inside);
// Per-instance tests of the region built-ins: activate (or deactivate) the instance when its
// position or box lies on the side of the region that the inside flag names.
void InstanceRegionActivate(CInstance* instance);
void InstanceRegionDeactivate(CInstance* instance);

// The deactivated instances of the current room, rebuilt when dirty or when a callback is given
// (called for each instance before it is added).
CInstanceArray* GetDeactiveList(void (*callback)(CInstance*));
// Applies the activation queue to the current room and empties it.
void ProcessActivateDeactiveLists();
// Files every changed instance under its new object and empties the changed-instances array.
void ChangeInstanceTypes();
