// Array built-ins that walk a range with a script callback (find, any, all, foreach, reduce,
// filter, map, copy-while), search it for values, compact or reverse it in place, and build new
// arrays of distinct values, concatenations, unions and intersections.
#pragma once

#include "builtin/array_builtins.h"

// In place: the results count the elements kept, visited or written.
ARRAY_NATIVE(F_ArrayFilterExt);
ARRAY_NATIVE(F_ArrayMapExt);
ARRAY_NATIVE(F_ArrayUniqueExt);
ARRAY_NATIVE(F_ArrayReverseExt);

// Searches and callbacks; the array is not changed.
ARRAY_NATIVE(F_ArrayFindIndex);
ARRAY_NATIVE(F_ArrayGetIndex);
ARRAY_NATIVE(F_ArrayContains);
ARRAY_NATIVE(F_ArrayContainsExt);
ARRAY_NATIVE(F_ArrayAny);
ARRAY_NATIVE(F_ArrayAll);
ARRAY_NATIVE(F_ArrayForeach);
ARRAY_NATIVE(F_ArrayReduce);

// New arrays; the sources are not changed.
ARRAY_NATIVE(F_ArrayFilter);
ARRAY_NATIVE(F_ArrayMap);
ARRAY_NATIVE(F_ArrayCopyWhile);
ARRAY_NATIVE(F_ArrayUnique);
ARRAY_NATIVE(F_ArrayReverse);
ARRAY_NATIVE(F_ArrayConcat);
ARRAY_NATIVE(F_ArrayUnion);
ARRAY_NATIVE(F_ArrayIntersection);
