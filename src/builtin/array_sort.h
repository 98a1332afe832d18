// Sorting script arrays in place: by value in either direction, or by a script comparator.
#pragma once

#include "builtin/array_args.h"

// Ascending by value comparison (with the maths epsilon), or descending.
void Array_SortBuiltin(RefDynamicArrayOfRValue* a, bool ascending);
// By the comparator: negative puts its first argument first, 0 (after conversion to an integer)
// counts as equal. The comparator's context is on the comparator stack while the sort runs, so
// that a comparator may itself sort. The sort works on a copy of the elements and writes it back
// only when the comparator has left the array's length alone; it never reads or writes outside
// the array.
void Array_SortWith(RefDynamicArrayOfRValue* a, const ArrayCallback& comparator);
