// The managed-object guard's say on variable writes, installed at start-up as the write guard of
// the variable access.
#pragma once

#include "value/rvalue.h"

class VXObjectBase;

// True, after reporting why, when the write of variable id of obj must not happen: an instance of
// a managed object while the guard is up, or one given a reference to an unmanaged instance.
bool ManagedGuard_RefusesWrite(VXObjectBase* obj, int id, RValue* value);
