/*
 * Implements arguments objects and Array objects, both keeping their elements in a separate store
 * object held in one variable slot of the outer object. Property calls whose name is all digits
 * are sent to that store, while any other name falls through to the default own-property lookup or
 * define path. JSArrayGet and JSArrayPut take an RValue index: on arrays a numeric index addresses
 * the store, and on other objects only string names are accepted. SetArrayEntry grows the store's
 * cells and fills gaps with undefined.
 */
#include "value/js_array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"

namespace {

// The variable slot of an arguments or Array object whose cell holds the element store object.
constexpr int kStoreKey = 1;

// Digits only; the empty name counts.
bool IsIndexName(const char* name)
{
    // Leading zeros also pass, so "007" reaches the store as index 7 through atol.
    if (name == nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

// Optional hook replacing INT32_RValue for element indices; null selects the default conversion.
ArrayIndexReader g_indexReader = nullptr;

int32_t IndexAsInt32(const RValue* index)
{
    return g_indexReader != nullptr ? g_indexReader(index, 0) : INT32_RValue(index);
}

// dst takes a copy of src (kind, flags word and payload, with a reference); its old managed
// content is released first.
void StoreCopy(RValue* dst, const RValue* src)
{
    // The old content is released before the copy; callers that want other flags (7 for arguments,
    // 6 for array elements) overwrite them afterwards.
    FREE_RValue(dst);
    COPY_RValue(dst, src);
    dst->flags = src->flags;
}

// The default own-property lookup (a borrowed copy), with out unset first.
void DefaultLookup(VXObjectBase* obj, RValue* out, const char* name)
{
    // Unset first, so a caller reads unset rather than a stale value when the lookup finds nothing
    // to write.
    SetUnset(out);
    JS_DefaultGetOwnProperty(obj, out, name);
}

int DefineThroughCallback(VXObjectBase* obj, const char* name, RValue* desc)
{
    // The first object up the prototype chain with a define callback decides, but the callback is
    // applied to obj itself and never throws on refusal.
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
        if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty(obj, name, desc, false);
    }
    return JS_DefineOwnProperty_Internal(obj, name, desc, false);
}

RValue RealIndex(const char* name)
{
    RValue v;
    // A digit name becomes a real index, so "42" yields 42.0 for JSArrayGet and JSArrayPut.
    v.val = static_cast<double>(std::atol(name));
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// An index that is not a name where only names can go: the caller passed a wrong kind.
bool RefuseIndexKind(const RValue* index)
{
    // A null index is reported as kind 0.
    VXError("struct element index must be a string, got kind %u", index != nullptr ? KIND_RValue(index) : 0u);
    return false;
}

}  // namespace

ArrayIndexReader JSArray_SetIndexReader(ArrayIndexReader reader)
{
    // Returns the replaced reader so a caller can restore it afterwards.
    const ArrayIndexReader previous = g_indexReader;
    g_indexReader = reader;
    return previous;
}

VXObjectBase* JS_ArrayStore(VXObjectBase* obj)
{
    if (obj == nullptr) return nullptr;
    RValue* cell = ObjectVarReadCell(obj, kStoreKey);
    // Any kind other than an object in the slot means there is no store.
    return cell != nullptr && cell->kind == VALUE_OBJECT ? cell->pObj : nullptr;
}

bool JS_IsArrayObject(const VXObjectBase* obj)
{
    // Arrays are recognised only by their class string, not by their callbacks.
    return obj != nullptr && obj->m_class != nullptr && std::strcmp(obj->m_class, "Array") == 0;
}

// ---------------------------------------------------------------------------------------------
// Arguments objects

void CreateArgumentsObject(RValue& out, VXObjectBase* callee, int count, RValue* args, bool strict)
{
    // A negative count, or a positive count with no arguments, is treated as a call with no
    // arguments.
    if (count < 0 || (count > 0 && args == nullptr)) count = 0;
    FREE_RValue(&out);
    JS_StandardBuiltInObjectConstructor(out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = out.pObj;
    ContextStackScope scope(obj);
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    // Own-property reads go to JS_Argument_Get, so digit names are read from the store.
    obj->m_getOwnProperty = JS_Argument_Get;
    obj->m_class = "Arguments";
    obj->Add("length", static_cast<double>(count), 6);

    double length = 0;
    if (callee != nullptr) {
        RValue found;
        JS_GetProperty(callee, &found, "length");
        const uint32_t kind = KIND_RValue(&found);
        // Worked case: two arguments and a callee "length" of 5 give a five-cell store, with cells
        // 2 to 4 holding whatever Alloc gives VALUE_UNDEFINED cells; a length of 1 or NaN keeps
        // two cells.
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED) length = REAL_RValue(&found);
    }
    // A "length" beyond any real call would ask for a giant store: the arguments alone decide then.
    int size = count;
    if (length > count && length <= ARRAY_MAX_LENGTH) size = static_cast<int>(length);

    VXObjectBase* store = VXObjectBase::Alloc(static_cast<uint32_t>(size), VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    RValue* key = ObjectVarCell(obj, kStoreKey);
    // Whatever the slot held is released before the store replaces it.
    FREE_RValue(key);
    *key = ObjectRValue(store);
    // Called once the store is reachable from obj.
    DeterminePotentialRoot(obj, store);

    {
        ContextStackScope storeScope(store);
        // Each argument is copied into its own cell, and the flags are then forced to 7.
        for (int i = count - 1; i >= 0; --i) {
            RValue* cell = ObjectVarCell(store, i);
            StoreCopy(cell, &args[i]);
            cell->flags = 7;
        }
    }
    // Only non-strict calls define "callee", through the define-callback chain, with flags 6.
    if (!strict && callee != nullptr) {
        RValue desc = ObjectRValue(callee, 6);
        DefineThroughCallback(obj, "callee", &desc);
    }
}

void JS_Argument_Get(VXObjectBase* obj, RValue* out, const char* name)
{
    if (IsIndexName(name)) {
        const long index = std::atol(name);
        VXObjectBase* store = JS_ArrayStore(obj);
        // Only indices already inside the store are read here; "3" on a two-cell store falls to
        // the default lookup.
        if (store != nullptr && index >= 0 && static_cast<unsigned long>(index) < store->m_nvars) {
            RValue* cell = ObjectVarCell(store, static_cast<int>(index));
            FREE_RValue(out);
            COPY_RValue(out, cell);
            out->flags = cell->flags;
            return;
        }
    }
    DefaultLookup(obj, out, name);
}

void JS_Argument_Put(VXObjectBase* obj, RValue* value, const char* name)
{
    if (obj == nullptr || value == nullptr) return;
    ContextStackScope scope(obj);
    if (IsIndexName(name)) {
        const long index = std::atol(name);
        VXObjectBase* store = JS_ArrayStore(obj);
        // The store never grows here, since its size was fixed when the arguments object was made.
        if (store != nullptr && index >= 0 && static_cast<unsigned long>(index) < store->m_nvars) {
            ContextStackScope storeScope(store);
            StoreCopy(ObjectVarCell(store, static_cast<int>(index)), value);
            return;
        }
        // Beyond the store an element would never be read back: it becomes a named property.
    }
    DefineThroughCallback(obj, name, value);
}

// ---------------------------------------------------------------------------------------------
// Array objects

void JS_Array_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    if (IsIndexName(name)) {
        RValue target = ObjectRValue(obj);
        RValue index = RealIndex(name);
        // The element read goes through JSArrayGet, so out-of-range indices give undefined rather
        // than a missing property.
        JSArrayGet(&target, &index, out);
        return;
    }
    DefaultLookup(obj, out, name);
}

int JS_Array_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal)
{
    if (IsIndexName(name)) {
        RValue target = ObjectRValue(obj);
        RValue index = RealIndex(name);
        JSArrayPut(&target, &index, desc);
        // Reports 1 for any index name, whatever JSArrayPut returns.
        return 1;
    }
    return JS_DefineOwnProperty_Internal(obj, name, desc, throwOnRefusal);
}

int JS_Array_Put(VXObjectBase* obj, RValue* value, const char* name)
{
    if (IsIndexName(name)) {
        RValue target = ObjectRValue(obj);
        RValue index = RealIndex(name);
        return JSArrayPut(&target, &index, value) ? 1 : 0;
    }
    return DefineThroughCallback(obj, name, value);
}

bool JSArrayGet(RValue* target, RValue* index, RValue* out)
{
    if (target == nullptr || target->kind != VALUE_OBJECT || target->pObj == nullptr || index == nullptr) return false;
    VXObjectBase* obj = target->pObj;
    // On objects that are not arrays, the index must be a string naming an existing variable,
    // which is then copied out.
    if (!JS_IsArrayObject(obj)) {
        if (KIND_RValue(index) != VALUE_STRING || StringText(index) == nullptr) return RefuseIndexKind(index);
        RValue* cell = obj->FindValue(StringText(index));
        if (cell == nullptr) return false;
        FREE_RValue(out);
        COPY_RValue(out, cell);
        out->flags = cell->flags;
        return true;
    }
    VXObjectBase* store = JS_ArrayStore(obj);
    // An undefined index or an array without a store yields undefined, and the read still counts
    // as successful.
    if (index->kind == VALUE_UNDEFINED || store == nullptr) {
        FREE_RValue(out);
        SetUndefined(out);
        return true;
    }
    // The int32 reading is taken as unsigned, so -1 becomes 4294967295, fails the length check,
    // and reads as undefined.
    const auto i = static_cast<uint32_t>(IndexAsInt32(index));
    FREE_RValue(out);
    if (i >= store->m_nvars) {
        SetUndefined(out);
        return true;
    }
    RValue* cell = ObjectVarCell(store, static_cast<int>(i));
    COPY_RValue(out, cell);
    out->flags = cell->flags;
    return true;
}

bool JSArrayPut(RValue* target, RValue* index, RValue* value)
{
    if (target == nullptr || target->kind != VALUE_OBJECT || target->pObj == nullptr || index == nullptr ||
        value == nullptr)
        return false;
    VXObjectBase* obj = target->pObj;
    VXObjectBase* holder = obj;
    if (JS_IsArrayObject(obj)) {
        VXObjectBase* store = JS_ArrayStore(obj);
        if (store == nullptr) return false;
        if (index->kind == VALUE_REAL) {
            const double d = index->val;
            // NaN fails !(d >= 0); 2.5 fails the floor test; only whole numbers in [0,
            // ARRAY_MAX_LENGTH) pass.
            if (!(d >= 0) || d >= ARRAY_MAX_LENGTH || d != std::floor(d)) {
                VXError("Array index %g out of range", d);
                return false;
            }
            return SetArrayEntry(store, static_cast<unsigned long>(d), value);
        }
        // A non-real index on an array is stored as a named property of the store, not of the
        // array object.
        holder = store;
    }
    if (KIND_RValue(index) != VALUE_STRING || StringText(index) == nullptr) return RefuseIndexKind(index);
    ContextStackScope scope(holder);
    // Added with flags 0; this path returns false even after the add.
    holder->Add(StringText(index), *value, 0);
    return false;
}

bool SetArrayEntry(VXObjectBase* store, unsigned long index, RValue* value)
{
    if (store == nullptr || value == nullptr) return false;
    if (index >= static_cast<unsigned long>(ARRAY_MAX_LENGTH)) {
        VXError("Array index %lu out of range", index);
        return false;
    }
    ContextStackScope scope(store);
    // A store with no cell block counts as having capacity 0, whatever m_capacity says.
    const uint32_t capacity = store->m_yyvars != nullptr ? store->m_capacity : 0;
    if (index >= capacity) {
        const unsigned long grown = static_cast<unsigned long>(capacity) * 3 / 2;
        // Growth is to the larger of 1.5 times the capacity and index + 1: capacity 4 and index 4
        // give 6, while capacity 0 and index 0 give 1.
        const auto newCapacity = static_cast<uint32_t>(index < grown ? grown : index + 1);
        store->m_yyvars = static_cast<RValue*>(
            VX_MM_REALLOC(store->m_yyvars, sizeof(RValue) * static_cast<size_t>(newCapacity)));
        // New cells start unset, so the gap fill below can tell them from cells already written.
        for (uint32_t i = capacity; i < newCapacity; ++i) SetUnset(&store->m_yyvars[i]);
        store->m_capacity = newCapacity;
    }
    if (index >= store->m_nvars) {
        for (unsigned long i = store->m_nvars; i < index; ++i) {
            // Writing index 5 to a length-2 store turns unset cells 2 to 4 into undefined and sets
            // the length to 6.
            if (KIND_RValue(&store->m_yyvars[i]) == VALUE_UNSET) SetUndefined(&store->m_yyvars[i]);
        }
        store->m_nvars = static_cast<uint32_t>(index + 1);
    }
    RValue* cell = &store->m_yyvars[index];
    StoreCopy(cell, value);
    // Array elements carry flags 6, against 7 for the cells of arguments objects.
    cell->flags = 6;
    return true;
}
