/*
 * Implements the name-based property operations of script objects on top of per-object callbacks
 * and the variable-name table. Own lookups and definitions use the first get-own-property or
 * define-own-property callback found up the prototype chain, and apply it to the object itself.
 * JS_GetProperty walks the chain for the first level that reports a value, and [[Get]] and [[Put]]
 * build on it. An accessor is stored as an object value whose object has the accessor kind, with
 * key 0 holding the getter and key 1 the setter. Descriptors convert to and from script structs,
 * and a definition checks the current attributes before storing its own counted copy in the
 * object's variable cell.
 */
#include "value/struct_property.h"

#include <cstdlib>
#include <cstring>
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "value/variable_names.h"
#include "value/gc.h"
#include "value/js_array.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/struct_convert.h"
#include "value/variable_names.h"

namespace {

// Only the callback is resolved up the chain; JS_GetOwnProperty still applies it to the original
// object, so an object without a callback of its own uses an ancestor's.
JSGetOwnPropertyFunc ResolvedGetOwnProperty(VXObjectBase* obj)
{
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
    }
    return nullptr;
}

// A null object pointer is treated as a plain data value, not as an accessor.
inline bool IsAccessorObjectValue(const RValue* v)
{
    return KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

bool HasClass(const VXObjectBase* obj, const char* className)
{
    return obj->m_class != nullptr && std::strcmp(obj->m_class, className) == 0;
}

// Digits only: "007" counts as an index name, while "" and "-1" do not.
bool IsIndexName(const char* name)
{
    if (name == nullptr || *name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

JSDefineOwnPropertyFunc ResolvedDefineOwnProperty(VXObjectBase* obj)
{
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
    }
    return nullptr;
}

// A getter or setter cell of an accessor object; null when the key holds nothing.
const RValue* AccessorCell(const RValue* accessor, int key)
{
    // A key that reads back as missing or unset counts as no function.
    const RValue* cell = accessor->pObj->InternalReadVXVar(key);
    return (cell != nullptr && KIND_RValue(cell) != VALUE_UNSET) ? cell : nullptr;
}

bool IsUnsetOrUndefined(const RValue* v)
{
    // Null is accepted too, so callers can pass AccessorCell's result straight in.
    return v == nullptr || KIND_RValue(v) == VALUE_UNSET || KIND_RValue(v) == VALUE_UNDEFINED;
}

// Stores a method object under key 0 (getter) or 1 (setter) of an accessor object as an accessor
// value; null stands for an undefined getter or setter.
void SetAccessorCell(VXObjectBase* accessor, int key, VXObjectBase* method)
{
    RValue* cell = accessor->InternalGetVXVar(key);
    // The old content is released before the cell is overwritten, so replacing a getter drops the
    // previous one.
    FREE_RValue(cell);
    cell->pObj = method;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    if (method != nullptr) DeterminePotentialRoot(accessor, method);
}

// Whether a descriptor struct's "get" or "set" field may be an accessor function: a method object
// or undefined. JS_IsCallable raises its error for kinds outside the struct model.
bool IsAcceptableAccessorFunction(RValue& f)
{
    // Undefined is accepted before the callable check, so { get: undefined } describes an accessor
    // without a getter.
    if (KIND_RValue(&f) == VALUE_UNDEFINED) return true;
    return JS_IsCallable(f);
}

// Two values of one kind that a definition may treat as the same: numbers by value, strings by
// text, objects by identity, undefined and null always; booleans and every other kind never.
bool SameValue(const RValue* a, const RValue* b)
{
    // Only a's kind is switched on. Callers compare the two kinds first where that matters, as
    // JS_DefineOwnProperty_Internal does.
    switch (KIND_RValue(a)) {
    case VALUE_REAL: return a->val == b->val;
    case VALUE_INT32: return a->v32 == b->v32;
    case VALUE_INT64:
    case VALUE_REF: return a->v64 == b->v64;
    case VALUE_STRING: {
        const char* x = StringText(a);
        const char* y = StringText(b);
        // Two null texts match, but a null text never matches a real one.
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
    // The name is turned into an id with the allocating lookup before the element map is searched.
    const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    if (id < 0) return;
    CVariableMap::Element* e = obj->m_yyvarsMap->Find(id);
    // A slot without an element or value leaves out unset.
    if (e != nullptr && e->v != nullptr) *out = *e->v;
}

void JS_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    if (obj == nullptr) return;
    // When no object on the chain has a callback, every property reads as absent.
    if (JSGetOwnPropertyFunc get = ResolvedGetOwnProperty(obj)) get(obj, out, name);
}

void JS_GetProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        // Each level is asked through its own resolved callback, so a prototype may answer
        // differently from obj.
        JS_GetOwnProperty(o, out, name);
        if (KIND_RValue(out) != VALUE_UNSET) return;
    }
    // Also covers a null obj, for which the loop never runs and out would otherwise be left as it
    // was.
    SetUnset(out);
}

bool JS_HasProperty(VXObjectBase* obj, const char* name)
{
    RValue out;
    JS_GetProperty(obj, &out, name);
    return KIND_RValue(&out) != VALUE_UNSET;
}

void F_JS_Object_Get(VXObjectBase* obj, RValue* out, const char* name)
{
    JS_GetProperty(obj, out, name);
    if (!IsAccessorObjectValue(out)) return;
    // The accessor is copied out because out is overwritten with undefined before the getter runs.
    RValue accessor = *out;
    const RValue* getter = AccessorCell(&accessor, 0);
    SetUndefined(out);
    // An accessor without a getter yields undefined rather than unset, so the property still
    // counts as present.
    if (IsUnsetOrUndefined(getter)) return;
    // The getter writes into a temporary of its own: out may be read by the getter's caller only
    // once the call has ended.
    HeldRValue result;
    Call_Accessor_Get(obj, &result.value, &accessor);
    *out = result.value;
    // The payload now belongs to out, so the temporary is set to undefined and no longer refers to
    // it.
    SetUndefined(&result.value);
}

namespace {
// [[CanPut]] with the own property it looked at, which [[Put]] goes on to use.
bool CanPut(VXObjectBase* obj, const char* name, RValue& own)
{
    JS_GetOwnProperty(obj, &own, name);
    // An own accessor allows a put only when its setter cell holds something.
    if (IsAccessorObjectValue(&own)) return !IsUnsetOrUndefined(AccessorCell(&own, 1));
    // An own data value other than undefined decides by its writable bit alone.
    if (!IsUnsetOrUndefined(&own)) return (own.flags & PROPERTY_WRITABLE) != 0;
    if (obj == nullptr) return false;
    // With no prototype, an absent or undefined property can be created exactly when obj is
    // extensible.
    if (obj->m_prototype == nullptr) return obj->IsExtensible();
    RValue inherited;
    JS_GetProperty(obj, &inherited, name);
    const uint32_t kind = KIND_RValue(&inherited);
    // An inherited accessor is treated like an absent property here. JS_Object_Put reaches its
    // setter later, through its own chain search.
    if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED || IsAccessorObjectValue(&inherited)) return obj->IsExtensible();
    return (inherited.flags & PROPERTY_WRITABLE) != 0;
}
}  // namespace

bool JS_CanPut(VXObjectBase* obj, const char* name)
{
    RValue own;
    // own is only scratch space that the shared check needs.
    return CanPut(obj, name, own);
}

void JS_Object_Put(VXObjectBase* obj, RValue* value, const char* name, bool throwOnRefusal)
{
    // A null object or value is ignored silently, even when throwOnRefusal is set.
    if (obj == nullptr || value == nullptr) return;
    RValue own;
    if (!CanPut(obj, name, own)) {
        if (throwOnRefusal) VXError("NoMessage");
        return;
    }
    // This path needs a get-own-property callback on the chain and an own value that is set and
    // not an accessor. An own undefined value also takes it and keeps its flags.
    if (ResolvedGetOwnProperty(obj) != nullptr && KIND_RValue(&own) != VALUE_UNSET && !IsAccessorObjectValue(&own)) {
        // An own data property keeps its attributes.
        RValue d = *value;
        d.flags = own.flags;
        // Array and Arguments objects get their own element-aware puts; every other class goes
        // through the resolved define callback.
        if (HasClass(obj, "Array")) JS_Array_Put(obj, &d, name);
        else if (HasClass(obj, "Arguments")) JS_Argument_Put(obj, &d, name);
        else JS_DefineOwnProperty(obj, name, &d, throwOnRefusal);
        return;
    }
    RValue found;
    // There is no own property, so the chain is searched again; an inherited accessor then runs
    // its setter instead of a new property being created.
    JS_GetProperty(obj, &found, name);
    if (IsAccessorObjectValue(&found)) {
        Call_Accessor_Set(obj, value, &found);
        return;
    }
    RValue d = *value;
    // A new property gets all three attributes: 1|2|4 gives flags 7.
    d.flags = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
    JS_DefineOwnProperty(obj, name, &d, throwOnRefusal);
}

int JS_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal)
{
    // A null object also falls back to the internal definer, which then refuses.
    JSDefineOwnPropertyFunc define = obj != nullptr ? ResolvedDefineOwnProperty(obj) : nullptr;
    if (define == nullptr) define = JS_DefineOwnProperty_Internal;
    return define(obj, name, desc, throwOnRefusal);
}

int JS_DefineOwnPropertyRV(VXObjectBase* obj, RValue* nameValue, RValue* desc, bool throwOnRefusal)
{
    const char* name = nameValue != nullptr && KIND_RValue(nameValue) == VALUE_STRING ? StringText(nameValue) : nullptr;
    // A missing or non-string name is a refusal, with the same codes as the internal definer: 2
    // with throwOnRefusal, 0 without.
    if (name == nullptr) return throwOnRefusal ? 2 : 0;
    return JS_DefineOwnProperty(obj, name, desc, throwOnRefusal);
}

bool JS_IsAccessorObject(const VXObjectBase* obj) { return obj != nullptr && obj->m_kind == OBJECT_KIND_ACCESSOR; }

bool JS_IsAccessorDescriptor(const RValue* desc)
{
    return KIND_RValue(desc) == VALUE_OBJECT && desc->pObj != nullptr && JS_IsAccessorObject(desc->pObj);
}

bool JS_IsGenericDescriptor(const RValue* desc) { return KIND_RValue(desc) == VALUE_UNSET; }

bool JS_IsDataDescriptor(const RValue* desc)
{
    const uint32_t kind = KIND_RValue(desc);
    if (kind == VALUE_UNSET) return false;
    // Every kind other than object, undefined included, is a data descriptor. So is an object
    // value with a null pointer, since JS_IsAccessorObject rejects null.
    if (kind != VALUE_OBJECT) return true;
    return !JS_IsAccessorObject(desc->pObj);
}

VXObjectBase* JS_NewAccessorObject()
{
    return VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, false);
}

int F_JS_ToPropertyDescriptor(RValue* out, RValue* descObject)
{
    // Only a non-null object value can be read; anything else fails with 1 and leaves out
    // untouched.
    if (descObject == nullptr || KIND_RValue(descObject) != VALUE_OBJECT || descObject->pObj == nullptr) return 1;
    VXObjectBase* src = descObject->pObj;
    SetUndefined(out);
    bool hasData = false;
    if (JS_HasProperty(src, "value")) {
        JS_GetProperty(src, out, "value");
        // The value is copied bitwise and its attribute bits start from zero, so an absent
        // attribute field means false.
        out->flags = 0;
        hasData = true;
    }
    static const struct {
        const char* name;
        uint32_t bit;
    } kBits[] = {{"enumerable", PROPERTY_ENUMERABLE}, {"configurable", PROPERTY_CONFIGURABLE},
                 {"writable", PROPERTY_WRITABLE}};
    for (const auto& b : kBits) {
        if (!JS_HasProperty(src, b.name)) continue;
        RValue field;
        JS_GetProperty(src, &field, b.name);
        // JS_ToBoolean decides each bit, so {enumerable: 1} sets PROPERTY_ENUMERABLE.
        if (JS_ToBoolean(field)) out->flags |= b.bit;
        // Only value and writable mark the descriptor as data; enumerable and configurable fit
        // either shape.
        if (b.bit == PROPERTY_WRITABLE) hasData = true;
    }
    VXObjectBase* accessor = nullptr;
    static const char* const kFunctions[] = {"get", "set"};
    for (int key = 0; key < 2; ++key) {
        if (!JS_HasProperty(src, kFunctions[key])) continue;
        RValue f;
        JS_GetProperty(src, &f, kFunctions[key]);
        // A get or set that is neither undefined nor callable fails, and so does mixing it with
        // value or writable.
        if (!IsAcceptableAccessorFunction(f) || hasData) return 1;
        if (accessor == nullptr) {
            accessor = JS_NewAccessorObject();
            // out's own value (if any) is a borrowed copy; making it an accessor takes no release.
            out->pObj = accessor;
            out->kind = VALUE_OBJECT;
        }
        // An undefined function leaves that side empty. The attribute bits already gathered in
        // out's flags stay in place.
        SetAccessorCell(accessor, key, KIND_RValue(&f) == VALUE_OBJECT ? f.pObj : nullptr);
    }
    // With neither value nor get or set, out is undefined carrying only attribute bits, and
    // JS_IsDataDescriptor treats that as data.
    return 0;
}

void F_JS_FromPropertyDescriptor(RValue* out, RValue* desc)
{
    if (desc == nullptr || desc->kind == VALUE_UNSET || desc->kind == VALUE_UNDEFINED) {
        SetUndefined(out);
        return;
    }
    const RValue d = *desc;  // desc may be out itself
    SetUndefined(out);
    // out becomes the new plain object on which the descriptor fields are defined.
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = out->pObj;
    constexpr uint32_t kAll = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
    // Each field is defined without throwing, through obj's resolved definer.
    auto define = [obj](const char* name, RValue v) { JS_DefineOwnProperty(obj, name, &v, false); };
    auto boolean = [](bool b) { return BoolRValue(b, kAll); };
    if (JS_IsAccessorDescriptor(&d)) {
        for (int key = 0; key < 2; ++key) {
            const RValue* cell = d.pObj->InternalReadVXVar(key);
            RValue f;
            // An empty side is written as an object value with a null pointer.
            f.pObj = cell != nullptr && KIND_RValue(cell) != VALUE_UNSET ? cell->pObj : nullptr;
            f.flags = kAll;
            f.kind = VALUE_OBJECT;
            define(key == 0 ? "get" : "set", f);
        }
    } else {
        RValue value = d;
        // The stored field gets all three attributes, whatever bits the descriptor's value
        // carried.
        value.flags |= kAll;
        define("value", value);
        // Only a data descriptor reports writable; an accessor reports get and set in its place.
        define("writable", boolean((d.flags & PROPERTY_WRITABLE) != 0));
    }
    define("enumerable", boolean((d.flags & PROPERTY_ENUMERABLE) != 0));
    define("configurable", boolean((d.flags & PROPERTY_CONFIGURABLE) != 0));
}

void F_JSNewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VXObjectBase* accessor = JS_NewAccessorObject();
    // Each argument is expected to hold a method object; anything else leaves that side empty.
    auto methodOf = [&](int i) -> VXObjectBase* {
        return (i < argc && args != nullptr && KIND_RValue(&args[i]) == VALUE_OBJECT) ? args[i].pObj : nullptr;
    };
    // Key 0 is the getter, so the second argument fills it and the first fills the setter.
    SetAccessorCell(accessor, 0, methodOf(1));
    SetAccessorCell(accessor, 1, methodOf(0));
    // result's old content is released before the new accessor replaces it.
    FREE_RValue(&result);
    result.pObj = accessor;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

VXObjectBase* JS_SetupProperty(void (*getter)(RValue&, CInstance*, CInstance*, int, RValue*),
                               void (*setter)(RValue&, CInstance*, CInstance*, int, RValue*))
{
    VXObjectBase* accessor = JS_NewAccessorObject();
    SetAccessorCell(accessor, 0, JS_SetupFunction(getter, 0, false));
    SetAccessorCell(accessor, 1, JS_SetupFunction(setter, 0, false));
    return accessor;
}

int JS_DefineOwnProperty_Internal(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal)
{
    // refused is 2 or 0 depending on throwOnRefusal; every success returns 1.
    const int refused = throwOnRefusal ? 2 : 0;
    if (obj == nullptr || desc == nullptr) return refused;
    ContextStackScope scope(obj);
    RValue current;
    JS_GetOwnProperty(obj, &current, name);

    // An existing undefined property counts as absent, whatever its attributes.
    const uint32_t currentKind = KIND_RValue(&current);
    if (currentKind == VALUE_UNSET || currentKind == VALUE_UNDEFINED) {
        // A new property needs an extensible object. When allowed, desc is stored whole,
        // attributes included, with no attribute checks.
        if (!obj->IsExtensible()) return refused;
        const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
        if (id < 0) return 1;
        StoreInCell(ObjectVarCell(obj, id), desc);
        return 1;
    }
    // A generic, unset descriptor leaves an existing property unchanged.
    if (KIND_RValue(desc) == VALUE_UNSET) return 1;
    // The same kind, attributes and value need no work, even on a non-configurable property.
    if (current.kind == desc->kind && current.flags == desc->flags && SameValue(&current, desc)) return 1;

    uint32_t newFlags = desc->flags;
    const bool configurable = (current.flags & PROPERTY_CONFIGURABLE) != 0;
    // A non-configurable property may not become configurable, nor go from hidden to enumerable.
    // For example, current flags 4 with desc flags 1 is refused.
    if (!configurable) {
        if (desc->flags & PROPERTY_CONFIGURABLE) return refused;
        if ((desc->flags & PROPERTY_ENUMERABLE) && !(current.flags & PROPERTY_ENUMERABLE)) return refused;
    }

    const bool currentAccessor = IsAccessorObjectValue(&current);
    const bool descAccessor = IsAccessorObjectValue(desc);
    if (currentAccessor && descAccessor) {
        VXError("these are both accessors i guess??");
    } else if (!currentAccessor && !descAccessor) {
        // A data property that is neither configurable nor writable accepts only the same kind and
        // value, and only without the writable bit.
        if (!configurable && !(current.flags & PROPERTY_WRITABLE)) {
            if (desc->flags & PROPERTY_WRITABLE) return refused;
            if (current.kind != desc->kind || !SameValue(&current, desc)) return refused;
        }
    } else {
        // Switching between data and accessor needs a configurable property. Enumerable and
        // configurable then survive only where both sides have them: current 3 with desc 6 keeps
        // 2, takes writable 4 from desc and gives 6.
        if (!configurable) return refused;
        const uint32_t kept = current.flags & desc->flags & (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE);
        newFlags = (desc->flags & ~uint32_t(PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE)) | kept;
    }

    // This lookup does not allocate an id; a name without a slot is added through obj->Add with
    // the computed flags.
    const int id = Code_Variable_Find_Slot_From_Name(obj, name);
    if (id < 0) {
        obj->Add(name, *desc, static_cast<int>(newFlags));
        return 1;
    }
    RValue* cell = ObjectVarCell(obj, id);
    StoreInCell(cell, desc);
    // The flags are written after the store because StoreInCell copies desc's own flags into the
    // cell.
    cell->flags = newFlags;
    return 1;
}

bool JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict)
{
    bool deleted = true;
    // Only digit names on Array or Arguments objects take the element path; every other name is
    // handled as a variable.
    if (obj != nullptr && IsIndexName(name) && (HasClass(obj, "Array") || HasClass(obj, "Arguments"))) {
        // Elements live in the backing store under key 1; a deleted element reads undefined.
        const RValue* key = ObjectVarReadCell(obj, 1);
        VXObjectBase* store = key != nullptr && KIND_RValue(key) == VALUE_OBJECT ? key->pObj : nullptr;
        char* end = nullptr;
        // An overlong digit string makes strtoull saturate, and the bound check then fails. With
        // three elements, "2" clears element 2 while "3" reports false.
        const unsigned long long index = std::strtoull(name, &end, 10);
        deleted = store != nullptr && index < store->m_nvars;
        if (deleted) {
            RValue* cell = ObjectVarCell(store, static_cast<int>(index));
            FREE_RValue(cell);
            // The element is released and set to undefined, so the store keeps its size.
            SetUndefined(cell);
        }
        *out = BoolRValue(deleted);
        return deleted;
    }
    const int id = obj != nullptr ? Code_Variable_Find_Slot_From_Name(obj, name) : -1;
    if (id >= 0) {
        RValue* cell = ObjectVarCell(obj, id);
        // An unset slot holds no property, and deleting it reports true.
        if (KIND_RValue(cell) != VALUE_UNSET) {
            if (cell->flags & PROPERTY_CONFIGURABLE) {
                FREE_RValue(cell);
                // Unset marks the slot as absent for later lookups.
                SetUnset(cell);
            } else {
                deleted = false;
                if (strict) {
                    *out = BoolRValue(false);
                    VXError("Trying to delete a non-configurable variable in a strict mode script.");
                }
            }
        }
    }
    *out = BoolRValue(deleted);
    return deleted;
}
