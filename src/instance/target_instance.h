// The instance a with-target names, for the struct model's "@@GetInstance@@".
#pragma once

#include "value/rvalue.h"

class CInstance;

// -1 self, -2 other, an instance id (100000 up) that instance while it is neither marked nor
// waiting for a deferred destroy; null for every other target.
CInstance* VXQSL_GetObject(CInstance* self, CInstance* other, int target);
// "@@GetInstance@@"(target): the first instance the target names, or an object value holding none.
void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
