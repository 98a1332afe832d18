// Array built-ins that read and write elements (also in two dimensions), measure, create, copy,
// resize, insert, delete, sort and shuffle script arrays, and the entries compiled code calls for
// element access.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class VXRValue;

#define ARRAY_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Access and construction.
ARRAY_NATIVE(F_ArrayLength);
ARRAY_NATIVE(F_ArrayLength2D);
ARRAY_NATIVE(F_ArrayHeight2D);
ARRAY_NATIVE(F_ArrayGet);
ARRAY_NATIVE(F_ArraySet);
ARRAY_NATIVE(F_ArraySetPre);
ARRAY_NATIVE(F_ArraySetPost);
ARRAY_NATIVE(F_ArrayGet2D);
ARRAY_NATIVE(F_ArraySet2D);
ARRAY_NATIVE(F_ArraySet2DPre);
ARRAY_NATIVE(F_ArraySet2DPost);
ARRAY_NATIVE(F_ArrayEquals);
ARRAY_NATIVE(F_ArrayCreate);
ARRAY_NATIVE(F_ArrayCreateExt);
ARRAY_NATIVE(F_ArrayCopy);
ARRAY_NATIVE(F_ArrayFirst);
ARRAY_NATIVE(F_ArrayLast);
ARRAY_NATIVE(F_ArraySetOwner);

// Modification in place (array_shuffle makes a new array instead).
ARRAY_NATIVE(F_ArrayResize);
ARRAY_NATIVE(F_ArrayPush);
ARRAY_NATIVE(F_ArrayPop);
ARRAY_NATIVE(F_ArrayShift);
ARRAY_NATIVE(F_ArrayInsert);
ARRAY_NATIVE(F_ArrayDelete);
ARRAY_NATIVE(F_ArraySort);
ARRAY_NATIVE(F_ArrayShuffle);
ARRAY_NATIVE(F_ArrayShuffleExt);

// Compiled code's element access. A pointer value is followed once to the value it points at.
// The read gives undefined for anything but an array; with byReference the result points at the
// element's cell, which becomes an empty array unless it holds one.
VXRValue& VXQSL_array_get(VXRValue& result, const VXRValue& array, int index, bool byReference);
void VXQSL_array_set(VXRValue& array, int index, const VXRValue& value);
void VXQSL_array_set_2D(VXRValue& array, int i, int j, const VXRValue& value);
