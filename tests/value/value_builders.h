// Small builders of script values shared by the value tests.
#pragma once

#include <string>
#include "script/exception.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace valuetest {

inline VXRValue Make(uint32_t kind, int64_t bits)
{
    VXRValue v;
    v.v64 = bits;
    v.kind = kind;
    return v;
}
inline VXRValue Real(double x) { return VXRValue(x); }
inline VXRValue Bool(double payload) { VXRValue v(payload); v.kind = VALUE_BOOL; return v; }
inline VXRValue Int32(int32_t i) { VXRValue v = Make(VALUE_INT32, 0); v.v32 = i; return v; }
inline VXRValue Int64(int64_t i) { return VXRValue(i); }
inline VXRValue Ref(int32_t i) { VXRValue v = Make(VALUE_REF, 0); v.v32 = i; return v; }
inline VXRValue Ptr(void* p) { VXRValue v = Make(VALUE_PTR, 0); v.ptr = p; return v; }
inline VXRValue Undefined() { return Make(VALUE_UNDEFINED, 0); }
inline VXRValue Unset() { return VXRValue(); }
inline VXRValue Str(const char* text) { return VXRValue(text); }
// A string value whose record is missing altogether.
inline VXRValue NoRecord() { return Make(VALUE_STRING, 0); }
// The value holds a reference of its own; the test deletes the array after the last value goes.
inline VXRValue Arr(RefDynamicArrayOfRValue* a)
{
    VXRValue v = Make(VALUE_ARRAY, 0);
    v.pArray = a;
    if (a) Array_IncRef(a);
    return v;
}
inline VXRValue Obj(VXObjectBase* o) { VXRValue v = Make(VALUE_OBJECT, 0); v.pObj = o; return v; }

using testsupport::ErrorOf;
using testsupport::ErrorText;

}  // namespace valuetest
