#include "value/struct_property.h"

#include <cstring>
#include "script/error.h"
#include "script/variable_names.h"
#include "value/gc.h"
#include "value/hash_map.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// Pops the context stack however the definition ends (a script error included).
struct ContextScope {
    explicit ContextScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextScope() { PopContextStack(1); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

JSGetOwnPropertyFunc ResolvedGetOwnProperty(VXObjectBase* obj)
{
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
    }
    return nullptr;
}

inline bool IsAccessorObjectValue(const RValue* v)
{
    return KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Two values of one kind that a definition may treat as the same: numbers by value, strings by
// text, objects by identity, undefined and null always; booleans and every other kind never.
bool SameValue(const RValue* a, const RValue* b)
{
    switch (KIND_RValue(a)) {
    case VALUE_REAL: return a->val == b->val;
    case VALUE_INT32: return a->v32 == b->v32;
    case VALUE_INT64:
    case VALUE_REF: return a->v64 == b->v64;
    case VALUE_STRING: {
        const char* x = StringText(a);
        const char* y = StringText(b);
        if (x == nullptr || y == nullptr) return x == y;
        return std::strcmp(x, y) == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
    }
}

// Stores desc in cell with a reference of its own. The reference is taken before the old content
// goes: desc may be a borrowed copy of the very cell.
void StoreInCell(RValue* cell, const RValue* desc)
{
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, desc);
    FREE_RValue(cell);
    *cell = copy;
}

}  // namespace

void JS_DefaultGetOwnProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    out->kind = VALUE_UNSET;
    if (obj == nullptr || obj->m_yyvarsMap == nullptr) return;
    const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    if (id < 0) return;
    CVariableMap::Element* e = obj->m_yyvarsMap->Find(id);
    if (e != nullptr && e->v != nullptr) *out = *e->v;
}

void JS_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    if (obj == nullptr) return;
    if (JSGetOwnPropertyFunc get = ResolvedGetOwnProperty(obj)) get(obj, out, name);
}

void JS_GetProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        JS_GetOwnProperty(o, out, name);
        if (KIND_RValue(out) != VALUE_UNSET) return;
    }
    SetUnset(out);
}

int JS_DefineOwnProperty_Internal(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal)
{
    const int refused = throwOnRefusal ? 2 : 0;
    if (obj == nullptr || desc == nullptr) return refused;
    ContextScope scope(obj);
    RValue current;
    JS_GetOwnProperty(obj, &current, name);

    // An existing undefined property counts as absent, whatever its attributes.
    const uint32_t currentKind = KIND_RValue(&current);
    if (currentKind == VALUE_UNSET || currentKind == VALUE_UNDEFINED) {
        if (!obj->IsExtensible()) return refused;
        const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
        if (id < 0) return 1;
        StoreInCell(ObjectVarCell(obj, id), desc);
        return 1;
    }
    if (KIND_RValue(desc) == VALUE_UNSET) return 1;
    if (current.kind == desc->kind && current.flags == desc->flags && SameValue(&current, desc)) return 1;

    uint32_t newFlags = desc->flags;
    const bool configurable = (current.flags & PROPERTY_CONFIGURABLE) != 0;
    if (!configurable) {
        if (desc->flags & PROPERTY_CONFIGURABLE) return refused;
        if ((desc->flags & PROPERTY_ENUMERABLE) && !(current.flags & PROPERTY_ENUMERABLE)) return refused;
    }

    const bool currentAccessor = IsAccessorObjectValue(&current);
    const bool descAccessor = IsAccessorObjectValue(desc);
    if (currentAccessor && descAccessor) {
        VXError("these are both accessors i guess??");
    } else if (!currentAccessor && !descAccessor) {
        if (!configurable && !(current.flags & PROPERTY_WRITABLE)) {
            if (desc->flags & PROPERTY_WRITABLE) return refused;
            if (current.kind != desc->kind || !SameValue(&current, desc)) return refused;
        }
    } else {
        if (!configurable) return refused;
        const uint32_t kept = current.flags & desc->flags & (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE);
        newFlags = (desc->flags & ~uint32_t(PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE)) | kept;
    }

    const int id = Code_Variable_Find_Slot_From_Name(obj, name);
    if (id < 0) {
        obj->Add(name, *desc, static_cast<int>(newFlags));
        return 1;
    }
    RValue* cell = ObjectVarCell(obj, id);
    StoreInCell(cell, desc);
    cell->flags = newFlags;
    return 1;
}

bool JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict)
{
    // Element deletion on Array and Arguments objects comes with those objects' backing store.
    bool deleted = true;
    const int id = obj != nullptr ? Code_Variable_Find_Slot_From_Name(obj, name) : -1;
    if (id >= 0) {
        RValue* cell = ObjectVarCell(obj, id);
        if (KIND_RValue(cell) != VALUE_UNSET) {
            if (cell->flags & PROPERTY_CONFIGURABLE) {
                FREE_RValue(cell);
                SetUnset(cell);
            } else {
                deleted = false;
                if (strict) {
                    out->val = 0.0;
                    out->flags = 0;
                    out->kind = VALUE_BOOL;
                    VXError("Trying to delete a non-configurable variable in a strict mode script.");
                }
            }
        }
    }
    out->val = deleted ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = VALUE_BOOL;
    return deleted;
}
