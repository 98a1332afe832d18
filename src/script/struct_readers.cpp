/*
 * Reads a struct member by name for native code. When GetObjectVar finds no cell, the caller's
 * default is returned. Otherwise the cell is converted with the same getter used for script
 * arguments.
 */
#include "script/struct_readers.h"

#include "script/arg_getters.h"
#include "value/object_base.h"

int GetObjectInt(VXObjectBase* obj, const char* name, int defaultValue, bool* found)
{
    RValue* cell = GetObjectVar(obj, name, found);
    return cell != nullptr ? VXGetInt32(cell, 0) : defaultValue;
}

float GetObjectFloat(VXObjectBase* obj, const char* name, float defaultValue, bool* found)
{
    RValue* cell = GetObjectVar(obj, name, found);
    return cell != nullptr ? VXGetFloat(cell, 0) : defaultValue;
}

const char* GetObjectString(VXObjectBase* obj, const char* name, const char* defaultValue, bool* found)
{
    RValue* cell = GetObjectVar(obj, name, found);
    return cell != nullptr ? VXGetString(cell, 0) : defaultValue;
}
