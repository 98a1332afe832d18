// Running method objects.
#pragma once

#include "value/rvalue.h"

class CScriptRef;
class VXObjectBase;

// Runs the method with the arguments: on its bound self when it has one, else on self. Returns 0
// when the call ran, 2 when a script exception is unwinding.
int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args);
