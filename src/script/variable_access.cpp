/*
 * Routes a read or write of a variable id on an object to one of two places: an instance's
 * built-in getter or setter, or the object's variable cells. It also prints values in a debug
 * form. A write first passes the installed guard, then the built-in check, then looks for the
 * object's own cell, then for a property held by the immediate prototype, and only then creates an
 * own cell. A read clears its output first, so a failed read leaves it unset. The guard is one
 * process-wide pointer that Variable_SetWriteGuard replaces.
 */
#include "script/variable_access.h"

#include <cmath>
#include "platform/console.h"
#include "script/builtin_variables.h"
#include "platform/error_raise.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/object_read.h"
#include "value/ref_string.h"

namespace {

// Null until Variable_SetWriteGuard installs a guard; each later call replaces it, and passing
// null removes it.
PFUNC_VariableWriteGuard g_pfnWriteGuard = nullptr;

inline bool IsInstanceObject(const VXObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
}

inline bool IsInstanceBuiltin(int id)
{
    // The id must be non-negative and below VARIABLE_ID_BUILTIN_LIMIT, g_nStartGlobalVariables and
    // builtin_numb alike; failing any one of them sends the id to the object's cells.
    return id >= 0 && id < VARIABLE_ID_BUILTIN_LIMIT && id < g_nStartGlobalVariables && id < builtin_numb;
}

bool HoldsPropertyObject(const RValue* v)
{
    // True only for a non-null object value whose kind is OBJECT_KIND_PROPERTY; other values in a
    // prototype cell do not take writes.
    return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void PrintValue(tagIConsole* console, const RValue* value)
{
    switch (value->kind) {
    case VALUE_REAL: {
        // For example, 3.0 prints as 3, while 3.5 and 3e9 take the %f form: 3.500000 and
        // 3000000000.000000.
        const double d = value->val;
        // The integer form only when the value is exactly a 32-bit integer.
        if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::nearbyint(d))
            console->Output("%d", static_cast<int>(d));
        else
            console->Output("%f", d);
        break;
    }
    case VALUE_STRING: {
        const char* text = StringText(value);
        console->Output("\"%s\"", text != nullptr ? text : "");
        break;
    }
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->pArray;
        const int length = array != nullptr ? array->length : 0;
        // At most 30 entries print. A 40-entry array prints its first 30 entries followed by " ...
        // ", and a null array prints as empty braces.
        const int shown = length < 30 ? length : 30;
        console->Output("%s", "{ ");
        for (int i = 0; i < shown; ++i) {
            // The separator goes before every entry after the first, so the output reads "{ 1 ,2
            // ,3 }".
            if (i > 0) console->Output("%s", " ,");
            PrintValue(console, &array->m_Array[i]);
        }
        if (length >= 31) console->Output("%s", " ... ");
        console->Output("%s", " }");
        break;
    }
    case VALUE_PTR:
        console->Output("%p", value->ptr);
        break;
    case VALUE_UNDEFINED:
        console->Output("%s", "undefined");
        break;
    case VALUE_OBJECT:
        console->Output("[[Object %p]]", static_cast<void*>(value->pObj));
        break;
    case VALUE_INT32:
    case VALUE_REF:
        console->Output("%d", value->v32);
        break;
    case VALUE_INT64:
        console->Output("%ld", static_cast<long>(value->v64));
        break;
    case VALUE_BOOL:
        // The bool is read from the double field, so any non-zero value prints as true.
        console->Output("%s", value->val != 0.0 ? "true" : "false");
        break;
    case VALUE_ITERATOR:
        console->Output("%s", "iterator");
        break;
    case VALUE_UNSET:
        console->Output("%s", "unset");
        break;
    default:
        console->Output("%s", "UNKNOWN TYPE!!!");
        break;
    }
}

}  // namespace

void Variable_SetWriteGuard(PFUNC_VariableWriteGuard guard)
{
    g_pfnWriteGuard = guard;
}

// The output is freed and unset before the null test, so it ends up released and unset even when
// obj is null.
bool Variable_GetValue_Direct(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow)
{
    FREE_RValue(out);
    SetUnset(out);
    if (obj == nullptr) return false;
    // Built-in ids go to the getter only on instance objects; other object kinds read such ids
    // from their own cells.
    if (IsInstanceBuiltin(id) && IsInstanceObject(obj)) return Variable_GetBuiltIn_Direct(obj, id, index, out);
    return Object_GetVariable(obj, id, index, out, prepare, grow);
}

bool Variable_SetValue_Direct(VXObjectBase* obj, int id, int index, RValue* value)
{
    if (obj == nullptr) return false;
    // A guard that answers true ends the write and reports success, with nothing stored.
    if (g_pfnWriteGuard != nullptr && g_pfnWriteGuard(obj, id, value)) return true;

    if (IsInstanceBuiltin(id) && IsInstanceObject(obj)) return Variable_SetBuiltIn_Direct(obj, id, index, value);

    ContextStackScope context(obj);
    RValue* cell = ObjectVarReadCell(obj, id);
    if (cell == nullptr) {
        // Only the immediate prototype's property takes the write.
        RValue* inherited = obj->m_prototype != nullptr ? ObjectVarReadCell(obj->m_prototype, id) : nullptr;
        // If the prototype's cell is missing or holds no property object, a new own cell is made.
        // A plain value on the prototype is therefore shadowed, not overwritten.
        cell = inherited != nullptr && HoldsPropertyObject(inherited) ? inherited : ObjectVarCell(obj, id);
    }
    SET_RValue(cell, value, obj, index);
    return true;
}

void Variable_SetValue_Cell(VXObjectBase* obj, int id, int index, RValue* value)
{
    ContextStackScope context(obj);
    // There is no null check, so obj must not be null; the cell is used as ObjectVarCell gives it.
    SET_RValue(ObjectVarCell(obj, id), value, obj, index);
}

void OutputValue(tagIConsole* console, RValue* value)
{
    // A null console or value prints nothing.
    if (console == nullptr || value == nullptr) return;
    PrintValue(console, value);
}
