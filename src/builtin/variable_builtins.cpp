/*
 * Script built-ins that read, write, list and remove variables by name or by id on instances,
 * structs and the global scope. The file also forwards the event built-ins and holds clone and the
 * statics accessors. Names become ids through ReadId, which never allocates a slot, or WriteId,
 * which does. Target turns a value into an object, ReadVariable and Deliver move a read value out,
 * and SetByName rejects names that begin with "@@" before any write. The with-iteration over a
 * number decides which instance a non-object value names.
 */
#include "builtin/variable_builtins.h"

#include <cstring>
#include <string>
#include <vector>
#include "builtin/array_args.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "script/result.h"
#include "script/script_statics.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/value_pool.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

namespace {

// A prototype chain longer than this is taken for a loop.
constexpr int kMaxPrototypeDepth = 1024;
// The clone depth used when no second argument is given.
constexpr double kDefaultCloneDepth = 128.0;

// The target a value names: a struct or instance itself, else the first instance that a
// with-iteration over the number yields; null when there is none.
VXObjectBase* Target(const RValue* args, int i, CInstance* self, CInstance* other)
{
    // An object value is returned as it is, even when it holds null.
    if (KIND_RValue(&args[i]) == VALUE_OBJECT) return args[i].pObj;
    WithObjIterator it(VXGetInt32(args, i), self, other, false);
    return *it;
}

bool IsBuiltinId(int id)
{
    // Ids below VARIABLE_ID_BUILTIN_LIMIT are rows of the built-in variable table.
    return id >= 0 && id < VARIABLE_ID_BUILTIN_LIMIT;
}

// A name's variable id for reading: the built-in variable's, else the slot it has; -1 for none.
int ReadId(const char* name)
{
    const int builtin = Variable_BuiltIn_Find(name);
    // An unknown name gets no slot, so reads and existence tests do not grow the name table.
    return builtin >= 0 ? builtin : Code_Variable_Find_Slot_From_Name(nullptr, name);
}

// For writing, a new name gets a slot.
int WriteId(const char* name)
{
    const int builtin = Variable_BuiltIn_Find(name);
    // A name that is not a built-in always gets a slot, even when nothing is written afterwards.
    return builtin >= 0 ? builtin : Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
}

bool IsInternalName(const char* name)
{
    // The && means name[1] is read only when name[0] is '@'.
    return name[0] == '@' && name[1] == '@';
}

// A read's value moves to out; false (out undefined) when the read failed or found it unset.
bool Deliver(bool read, RValue& value, RValue* out)
{
    // out is freed first, so it may already hold a value.
    FREE_RValue(out);
    if (!read || KIND_RValue(&value) == VALUE_UNSET) {
        SetUndefined(out);
        return false;
    }
    *out = value;
    // On success, value is set to undefined so that it no longer refers to what out now holds.
    SetUndefined(&value);
    return true;
}

// Reads variable id of obj into out; false (out undefined) when it has none or it is unset.
bool ReadVariable(VXObjectBase* obj, int id, RValue* out)
{
    HeldRValue value;
    // A null object or a negative id never reaches the read, and out becomes undefined.
    const bool read = obj != nullptr && id >= 0 &&
                      Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, &value.value, false, false);
    return Deliver(read, value.value, out);
}

// A global built-in goes through its row; any other global through the global object.
bool ReadGlobal(int id, RValue* out)
{
    if (!IsBuiltinId(id)) return ReadVariable(g_pGlobal, id, out);
    HeldRValue value;
    // Built-in global ids are read through their table row and not through the global object's
    // map.
    return Deliver(Variable_GetBuiltIn_Direct(g_pGlobal, id, ARRAY_INDEX_NO_INDEX, &value.value), value.value, out);
}

// Whether one object has the variable: an instance when it reads as set, a struct when it or a
// struct of its prototype chain has a cell for it (whatever the cell holds).
bool HasVariable(VXObjectBase* obj, int id)
{
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        HeldRValue value;
        // For an instance, an unset value counts as missing.
        return ReadVariable(obj, id, &value.value);
    }
    int depth = 0;
    // Walks at most kMaxPrototypeDepth links. A struct whose prototype has the cell answers true
    // even when its own map has none.
    for (VXObjectBase* o = obj; o != nullptr && depth < kMaxPrototypeDepth; o = o->m_prototype, ++depth)
        if (ObjectVarReadCell(o, id) != nullptr) return true;
    return false;
}

// The name check, then the write; the id written, or -1 when nothing was written.
int SetByName(VXObjectBase* target, const char* name, RValue* value)
{
    // The check comes before WriteId, so an internal name is never given a slot.
    if (IsInternalName(name)) {
        VXError("illegal to use internal names (names that start with @@)");
        return -1;
    }
    const int id = WriteId(name);
    // The slot is allocated even when there is no target to write to.
    if (target == nullptr) return -1;
    Variable_SetValue_Direct(target, id, ARRAY_INDEX_NO_INDEX, value);
    return id;
}

void RemoveByName(VXObjectBase* target, const char* name)
{
    if (target == nullptr || target->m_yyvarsMap == nullptr) return;
    CHashMap<int, RValue*, 3>* map = target->m_yyvarsMap;
    const int builtin = Variable_BuiltIn_Find(name);
    const int slot = Code_Variable_Find_Slot_From_Name(nullptr, name);
    // The built-in id is tried before the slot id. Only the first one found in the map is removed.
    for (const int id : {builtin, slot}) {
        if (id < 0) continue;
        auto* entry = map->Find(id);
        if (entry == nullptr) continue;
        RValue* cell = entry->v;
        // The entry leaves the map before its cell is freed. The value is released and reset, and
        // then the cell itself goes to FreeRValue.
        map->Delete(id);
        if (cell != nullptr) {
            FREE_RValue(cell);
            SetUndefined(cell);
            FreeRValue(cell);
        }
        return;
    }
}

// The ids of the object's variable map in its slot order.
std::vector<int> MapIds(const VXObjectBase* obj)
{
    std::vector<int> ids;
    const CHashMap<int, RValue*, 3>* map = obj != nullptr ? obj->m_yyvarsMap : nullptr;
    if (map == nullptr) return ids;
    // Walks the raw element array and skips entries whose hash is 0. The order is the array's
    // order, not the order the variables were added in.
    for (int k = 0; k < map->m_curSize; ++k)
        if (map->m_elements[k].hash != 0) ids.push_back(map->m_elements[k].k);
    return ids;
}

std::string NameArg(const RValue* args, int i)
{
    // The name is copied into a std::string that the caller owns.
    return VXGetString(args, i);
}

}  // namespace

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    VXQSL_event_inherited(self, other);
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    // The arguments are read into locals first, so they are read in a fixed order.
    const int type = VXGetInt32(args, 0);
    VXQSL_event_perform(self, other, type, VXGetInt32(args, 1));
}

void F_EventPerformAsync(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const int kind = VXGetInt32(args, 0);
    VXQSL_event_perform_async(self, other, kind, VXGetInt32(args, 1));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    VXQSL_event_user(self, other, VXGetInt32(args, 0));
}

void F_EventObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const int object = VXGetInt32(args, 0);
    const int type = VXGetInt32(args, 1);
    VXQSL_event_object(self, other, object, type, VXGetInt32(args, 2));
}

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int id = ReadId(VXGetString(args, 0));
    HeldRValue value;
    // True only for a known name whose global reads as set.
    SetResultBool(result, id >= 0 && ReadGlobal(id, &value.value));
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int id = ReadId(VXGetString(args, 0));
    // The per-instance built-ins are not reachable through the global scope.
    if (id < 0 || (IsBuiltinId(id) && id < g_nStartGlobalVariables)) return;
    // When the read fails, Deliver leaves the result undefined.
    ReadGlobal(id, &result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int builtin = Variable_BuiltIn_Find(VXGetString(args, 0));
    if (builtin < 0) {
        // A name that is not a built-in is given a slot and set through Variable_Global_SetVar.
        Variable_Global_SetVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, VXGetString(args, 0)),
                               ARRAY_INDEX_NO_INDEX, &args[1]);
        return;
    }
    // Per-instance built-ins, below g_nStartGlobalVariables, are ignored here.
    if (builtin < g_nStartGlobalVariables) return;
    Variable_SetBuiltIn_Direct(g_pGlobal, builtin, ARRAY_INDEX_NO_INDEX, &args[1]);
}

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int id = ReadId(VXGetString(args, 1));
    SetResultBool(result, false);
    if (id < 0) return;
    if (KIND_RValue(&args[0]) == VALUE_OBJECT) {
        SetResultBool(result, args[0].pObj != nullptr && HasVariable(args[0].pObj, id));
        return;
    }
    // A number is walked as a with-iteration. Instances flagged INSTANCE_FLAGS_NOT_WALKED are
    // skipped, and the first object that has the variable answers true.
    for (WithObjIterator it(VXGetInt32(args, 0), self, other, false); *it != nullptr; it.Next()) {
        VXObjectBase* obj = *it;
        if (obj->m_kind == OBJECT_KIND_INSTANCE &&
            (static_cast<CInstance*>(obj)->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0)
            continue;
        if (HasVariable(obj, id)) {
            SetResultBool(result, true);
            return;
        }
    }
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    // A missing target or an unknown name leaves the result undefined.
    ReadVariable(target, ReadId(VXGetString(args, 1)), &result);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    VXQSL_variable_struct_set(self, other, *static_cast<VXRValue*>(&args[0]), VXGetString(args, 1),
                              *static_cast<VXRValue*>(&args[2]));
}

void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    // The result gets a copy of the new value, and only when the write took place.
    if (SetByName(target, NameArg(args, 1).c_str(), &args[2]) >= 0) COPY_RValue(&result, &args[2]);
}

void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    const std::string name = NameArg(args, 1);
    // The name is checked before the read below, whose WriteId would otherwise give the internal
    // name a slot.
    if (IsInternalName(name.c_str())) {
        VXError("illegal to use internal names (names that start with @@)");
        return;
    }
    HeldRValue old;
    ReadVariable(target, WriteId(name.c_str()), &old.value);
    // Answers the value from before the write; that value is undefined when the variable was
    // unset.
    if (SetByName(target, name.c_str(), &args[2]) >= 0) COPY_RValue(&result, &old.value);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    std::vector<const char*> names;
    for (const int id : MapIds(target)) {
        const char* name = Code_Variable_Find_Name(0, id);
        // Names beginning with "<u" are left out of the list.
        if (name != nullptr && std::strncmp(name, "<u", 2) != 0) names.push_back(name);
    }
    // The array is sized to the names that were kept. When Array_NewResult gives no array, the
    // result is left as that call set it.
    RefDynamicArrayOfRValue* array = Array_NewResult(result, static_cast<int>(names.size()));
    if (array == nullptr) return;
    for (size_t k = 0; k < names.size(); ++k) {
        HeldRValue text;
        VXCreateString(&text.value, names[k]);
        Array_Store(array, static_cast<int>(k), &text.value);
    }
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    if (target == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    // The map's used count, with no names filtered out; -1 when there is no target.
    SetResultReal(result, target->m_yyvarsMap != nullptr ? target->m_yyvarsMap->m_numUsed : 0);
}

void F_VariableInstanceRemove(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    VXQSL_variable_struct_remove(self, other, *static_cast<VXRValue*>(&args[0]), VXGetString(args, 1));
}

void F_VariableInstanceForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1 || KIND_RValue(&args[0]) != VALUE_OBJECT) {
        VXError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    RValue* function = VXGetMethod(args, 1, self, other);
    if (function == nullptr) return;
    VXObjectBase* obj = args[0].pObj;
    const ArrayCallback callback{self, other, function};
    // The function may add or remove members: the walk goes over the ids it started with and
    // passes those still present.
    for (const int id : MapIds(obj)) {
        auto* entry = obj->m_yyvarsMap != nullptr ? obj->m_yyvarsMap->Find(id) : nullptr;
        if (entry == nullptr || entry->v == nullptr) continue;
        // Each pass builds its own name and value pair, and both are freed when the pass ends. The
        // callback's return value is discarded.
        struct Args {
            RValue v[2];
            Args() { SetUndefined(&v[0]); SetUndefined(&v[1]); }
            ~Args() { FREE_RValue(&v[0]); FREE_RValue(&v[1]); }
        } call;
        VXCreateString(&call.v[0], Code_Variable_Find_Name(0, id));
        COPY_RValue(&call.v[1], entry->v);
        HeldRValue returned;
        callback.Call(&returned.value, 2, call.v);
    }
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Allocates a slot, so even a new name gets an id.
    SetResultReal(result, Code_Variable_FindAlloc_Slot_From_Name(nullptr, VXGetString(args, 0)));
}

void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    // The id is used as given, with no check against the built-in rows.
    ReadVariable(target, VXGetInt32(args, 1), &result);
}

void F_VariableInstanceSetFromHash(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    VXObjectBase* target = Target(args, 0, self, other);
    const int id = VXGetInt32(args, 1);
    if (target != nullptr) Variable_SetValue_Direct(target, id, ARRAY_INDEX_NO_INDEX, &args[2]);
}

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    double depth = kDefaultCloneDepth;
    if (argc > 1) {
        const double given = VXGetReal(args, 1);
        // A negative or zero depth becomes 0. For example, -3 gives depth 0, while 5000 is kept as
        // 5000.
        depth = given > 0.0 ? given : 0.0;
    }
    // No copy outlives the call, however it ends.
    struct Copies {
        // Space reserved in g_recursiveReferenceMap is capped at 1024 entries. The map is cleared
        // on every exit, including a call with no value to clone.
        Copies(double depth) { g_recursiveReferenceMap.reserve(static_cast<size_t>(depth < 1024.0 ? depth : 1024.0)); }
        ~Copies() { g_recursiveReferenceMap.clear(); }
    } copies(depth);
    if (argc < 1) return;
    Variable_Clone(result, self, other, &args[0], depth);
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    VXObjectBase* statics = nullptr;
    if (KIND_RValue(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr &&
        args[0].pObj->m_kind != OBJECT_KIND_INSTANCE) {
        // A struct's statics are its prototype. An instance or a number is looked up through
        // VXQSL_GetStaticObject.
        statics = args[0].pObj->m_prototype;
    } else {
        statics = VXQSL_GetStaticObject(VXGetInt32(args, 0));
    }
    // When no statics are found, the result is left as it was.
    if (statics != nullptr) {
        FREE_RValue(&result);
        result = ObjectRValue(statics);
    }
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXObjectBase* target = VXGetStruct(args, 0);
    if (target == nullptr) return;
    VXObjectBase* statics = VXGetStruct(args, 1);
    if (statics == nullptr) return;
    // Relinks the target's prototype and passes the new link to DeterminePotentialRoot.
    target->m_prototype = statics;
    DeterminePotentialRoot(target, statics);
}

void VXQSL_variable_struct_set(CInstance* self, CInstance* other, const VXRValue& target, const char* name,
                               const VXRValue& value)
{
    // A null name is treated as "". The target value is resolved as the only element of a
    // one-value array.
    const std::string owned = name != nullptr ? name : "";
    VXObjectBase* obj = Target(&target, 0, self, other);
    SetByName(obj, owned.c_str(), const_cast<VXRValue*>(&value));
}

void VXQSL_variable_struct_remove(CInstance* self, CInstance* other, const VXRValue& target, const char* name)
{
    const std::string owned = name != nullptr ? name : "";
    // Resolves the target from the one value and removes the named variable from it.
    RemoveByName(Target(&target, 0, self, other), owned.c_str());
}
