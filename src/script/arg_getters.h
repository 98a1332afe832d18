// Argument getters: how a built-in reads its arguments, with the script errors that name the
// built-in, the argument and the offending kind. Reading an argument the caller did not pass is
// such an error too.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class RefDynamicArrayOfRValue;

int32_t VXGetInt32(const RValue* args, int i);
uint32_t VXGetUint32(const RValue* args, int i);
int64_t VXGetInt64(const RValue* args, int i);
double VXGetReal(const RValue* args, int i);
// VXGetReal with errors suppressed and both error flags put back: a value that cannot be read as
// a number counts as 0.
double VXGetRealNoErr(const RValue* args, int i);
float VXGetFloat(const RValue* args, int i);
bool VXGetBool(const RValue* args, int i);
// A string's own text, or the text form of the value in the per-frame scratch area.
const char* VXGetString(const RValue* args, int i);
void* VXGetPtr(const RValue* args, int i);
intptr_t VXGetPtrOrInt(const RValue* args, int i);
VXObjectBase* VXGetStruct(const RValue* args, int i);
RefDynamicArrayOfRValue* VXGetArray(const RValue* args, int i, bool writable);
// A callable value: the method object itself, or for a function id a method made for it (bound to
// self when there is one) that lives until the end of the frame.
RValue* VXGetMethod(const RValue* args, int i, CInstance* self, CInstance* other);
