/*
 * Backs the handle checks and result setters of the structure natives: Lookup reads argument i as
 * a handle for LookupHandle, and each setter releases the result's old value before writing the
 * new one, so nothing the result held leaks.
 */
#include "ds/ds_native.h"

#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "value/ref_string.h"

namespace ds_builtin {

void* Lookup(void** entries, int count, const RValue* args, int i)
{
    return LookupHandle(entries, count, VXGetInt32(args, i));
}

void* LookupHandle(void** entries, int count, int handle)
{
    if (handle < 0 || handle >= count || entries[handle] == nullptr) {
        VXErrorC("Data structure with index does not exist.");
        return nullptr;
    }
    return entries[handle];
}

void SetReal(RValue& r, double d)
{
    FREE_RValue(&r);
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
}

void SetCopy(RValue& r, const RValue* v)
{
    COPY_RValue(&r, v);
    // Masking the kind drops any nesting flags the copy carried.
    r.kind &= KIND_MASK;
}

void SetTaken(RValue& r, RValue& taken)
{
    FREE_RValue(&r);
    r = taken;
    r.kind &= KIND_MASK;
}

void SetString(RValue& r, const std::string& text)
{
    FREE_RValue(&r);
    SetUndefined(&r);
    VXCreateString(&r, text.c_str());
}

}  // namespace ds_builtin
