#include "script/variable_access.h"

#include <cmath>
#include <cstring>
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/console.h"
#include "instance/managed_guard.h"
#include "room/room.h"
#include "script/builtin_variables.h"
#include "platform/error_raise.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/object_read.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

bool g_fInstanceNotFound = false;

namespace {

// Instance flags the lookups test.
constexpr uint32_t kNotActive = 0x100003;      // marked, deactivated, deferred destroy
constexpr uint32_t kGoneById = 0x100001;       // marked, deferred destroy
constexpr uint32_t kManagedInstance = 0x200000;

inline bool IsActive(const CInstance* inst)
{
    return (inst->m_Instflags & kNotActive) == 0;
}

inline bool IsLive(const CInstance* inst)
{
    return (inst->m_Instflags & kGoneById) == 0;
}

// Compiled code and the getters see every script object through the instance type.
inline CInstance* AsInstance(VXObjectBase* obj)
{
    return reinterpret_cast<CInstance*>(obj);
}

inline bool IsInstanceObject(const VXObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
}

inline bool IsInstanceBuiltin(int id)
{
    return id >= 0 && id < VARIABLE_ID_BUILTIN_LIMIT && id < g_nStartGlobalVariables && id < builtin_numb;
}

bool HoldsPropertyObject(const RValue* v)
{
    return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

CObjectQS* ObjectOf(const CInstance* inst)
{
    return inst->m_pObject != nullptr ? inst->m_pObject : Object_Data(inst->i_objectindex);
}

const char* NameOf(const CObjectQS* object)
{
    return object != nullptr && object->m_pName != nullptr ? object->m_pName : "<undefined>";
}

// Whether the instance's object is objectIndex or one of its descendants.
bool Belongs(const CInstance* inst, int objectIndex)
{
    if (inst->i_objectindex == objectIndex) return true;
    const CObjectQS* object = Object_Data(inst->i_objectindex);
    return object != nullptr && object->IsDecendentOf(objectIndex);
}

CInstance* FirstActive(const LinkedList<CInstance>& list)
{
    for (CInstance* inst = list.m_pFirst; inst != nullptr; inst = inst->m_pNext) {
        if (IsActive(inst)) return inst;
    }
    return nullptr;
}

CInstance* FirstActiveOfList(const SLinkedList& list)
{
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr && node->m_pObj != nullptr; node = node->m_pNext) {
        if (IsActive(node->m_pObj)) return node->m_pObj;
    }
    return nullptr;
}

CInstance* FirstActiveBelonging(const CInstanceArray& array, int objectIndex)
{
    for (int32_t i = 0; i < array.m_Count; ++i) {
        CInstance* inst = array.m_pArray[i];
        if (inst != nullptr && IsActive(inst) && Belongs(inst, objectIndex)) return inst;
    }
    return nullptr;
}

bool AnyBelonging(const CInstanceArray& array, int objectIndex)
{
    for (int32_t i = 0; i < array.m_Count; ++i) {
        if (array.m_pArray[i] != nullptr && Belongs(array.m_pArray[i], objectIndex)) return true;
    }
    return false;
}

// The first active instance an object index names: its instance list, then the step's change
// list, then its activation list.
CInstance* FirstActiveOfObject(int objectIndex)
{
    if (const CObjectQS* object = Object_Data(objectIndex)) {
        if (CInstance* inst = FirstActiveOfList(object->m_InstancesRecursive)) return inst;
    }
    if (CInstance* inst = FirstActiveBelonging(g_InstanceChangeArray, objectIndex)) return inst;
    return FirstActiveBelonging(g_InstanceActivateDeactive, objectIndex);
}

// Calls f on every active instance of the object's instance list, the successor taken before
// each call so that a call that changes the list does not break the walk. Returns how many.
template <typename F>
int ForEachActiveOfList(const SLinkedList& list, F f)
{
    int n = 0;
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
        SLinkedListNode* next = node->m_pNext;
        if (IsActive(node->m_pObj)) {
            f(node->m_pObj);
            ++n;
        }
        node = next;
    }
    return n;
}

template <typename F>
int ForEachActiveBelonging(const CInstanceArray& array, int objectIndex, F f)
{
    int n = 0;
    // A write may change the array; the index is re-checked against its count at every step.
    for (int32_t i = 0; i < array.m_Count; ++i) {
        CInstance* inst = array.m_pArray[i];
        if (inst != nullptr && IsActive(inst) && Belongs(inst, objectIndex)) {
            f(inst);
            ++n;
        }
    }
    return n;
}

template <typename F>
int ForEachActiveOfRoom(F f)
{
    int n = 0;
    if (Run_Room == nullptr) return 0;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
        CInstance* next = inst->m_pNext;
        if (IsActive(inst)) {
            f(inst);
            ++n;
        }
        inst = next;
    }
    return n;
}

// A write straight to the instance's cell, as the compiled code's target writes make it.
void WriteCell(CInstance* inst, int id, int index, RValue* value)
{
    ContextStackScope context(inst);
    SET_RValue(ObjectVarCell(inst, id), value, inst, index);
}

void ClearLookupFlags()
{
    g_fIndexOutOfRange = false;
    g_fInstanceNotFound = false;
}

bool ReportGet(int target, int id, int index)
{
    if (g_fIndexOutOfRange)
        VXError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1, target,
                id, id, index);
    else if (g_fInstanceNotFound)
        VXError("Unable to find any instance for object index '%d' name '%s'", target, Object_Name(target));
    else
        VXError("Variable Get %d (%d, %d)", target, id, index);
    return false;
}

bool ReportNoInstance(int target)
{
    const CObjectQS* object = Object_Data(target);
    VXError("Unable to find any instance for object index '%d' name '%s'", target,
            object != nullptr && object->m_pName != nullptr ? object->m_pName : "(null)");
    return false;
}

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

// Writes of the managed-object guard: true when the write must not happen (reported).
bool RefusedByManagedGuard(VXObjectBase* obj, int id, RValue* value)
{
    if (!g_enableManagedObjects || !IsInstanceObject(obj)) return false;
    CInstance* inst = AsInstance(obj);
    const CObjectQS* object = ObjectOf(inst);
    if (object == nullptr || (object->m_Flags & OBJECT_DEF_MANAGED) == 0) return false;
    if (g_nManagedObjectGuard > 0) {
        VXError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Code_Variable_Find_Name(-1, id),
                NameOf(object), g_managedObjectGuardError != nullptr ? g_managedObjectGuardError : "");
        return true;
    }
    if ((value->kind & KIND_MASK) == VALUE_REF && value->v32 >= 0) {
        const CInstance* referenced = g_ID2Instance.Find(value->v32);
        if (referenced != nullptr && (referenced->m_Instflags & kManagedInstance) == 0) {
            VXError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                    NameOf(ObjectOf(referenced)), Code_Variable_Find_Name(-1, id), NameOf(object));
            return true;
        }
    }
    return false;
}

void PrintValue(tagIConsole* console, const RValue* value)
{
    switch (value->kind) {
    case VALUE_REAL: {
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
        const int shown = length < 30 ? length : 30;
        console->Output("%s", "{ ");
        for (int i = 0; i < shown; ++i) {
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

// ---------------------------------------------------------------------------------------------
// Object level

bool Variable_GetValue_Direct(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow)
{
    FREE_RValue(out);
    SetUnset(out);
    if (obj == nullptr) return false;
    if (IsInstanceBuiltin(id) && IsInstanceObject(obj))
        return builtin_variables[id].f_getroutine(AsInstance(obj), index, out);
    return Object_GetVariable(obj, id, index, out, prepare, grow);
}

bool Variable_SetValue_Direct(VXObjectBase* obj, int id, int index, RValue* value)
{
    if (obj == nullptr) return false;
    if (RefusedByManagedGuard(obj, id, value)) return true;

    if (IsInstanceBuiltin(id) && IsInstanceObject(obj)) {
        const BuiltinVariableEntry& entry = builtin_variables[id];
        if (entry.f_canset && entry.f_setroutine != nullptr) return entry.f_setroutine(AsInstance(obj), index, value);
        VXError("unable to set built in variable %s\n", entry.f_name);
        return false;
    }

    ContextStackScope context(obj);
    RValue* cell = ObjectVarReadCell(obj, id);
    if (cell == nullptr) {
        // Only the immediate prototype's property takes the write.
        RValue* inherited = obj->m_prototype != nullptr ? ObjectVarReadCell(obj->m_prototype, id) : nullptr;
        cell = inherited != nullptr && HoldsPropertyObject(inherited) ? inherited : ObjectVarCell(obj, id);
    }
    SET_RValue(cell, value, obj, index);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Target reads of the compiled code

bool VXQSL_Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow)
{
    ClearLookupFlags();
    if (target == TARGET_GLOBAL) {
        if (g_pGlobal != nullptr && Variable_GetValue_Direct(g_pGlobal, id, index, out, prepare, grow)) return true;
        return ReportGet(target, id, index);
    }
    if (target == TARGET_ALL) {
        if (Run_Room == nullptr) return false;
        CInstance* inst = FirstActive(Run_Room->m_Active);
        if (inst == nullptr) return ReportGet(target, id, index);
        return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
    }
    if (target == TARGET_NOONE) {
        FREE_RValue(out);
        SetUndefined(out);
        return true;
    }
    if (target < 0) return ReportGet(target, id, index);
    if (target < TARGET_FIRST_INSTANCE_ID) {
        if (VXQSL_Variable_GetValue_OBJTYPE(target, id, index, out, prepare, grow)) return true;
        return ReportGet(target, id, index);
    }
    CInstance* inst = g_ID2Instance.Find(target);
    if (inst == nullptr || !IsLive(inst)) return true;
    if (Variable_GetValue_Direct(inst, id, index, out, prepare, grow)) return true;
    return ReportGet(target, id, index);
}

bool VXQSL_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, bool prepare, bool grow)
{
    int number = -1;
    VXObjectBase* obj = nullptr;
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) {
        obj = target.pObj;
        ClearLookupFlags();
        if (obj != nullptr && Variable_GetValue_Direct(obj, id, index, out, prepare, grow)) return true;
        number = IsInstanceObject(obj) ? AsInstance(obj)->i_objectindex : -1;
    } else {
        number = INT32_RValue(&target);
        if (VXQSL_Variable_GetValue(number, id, index, out, prepare, grow)) return true;
    }
    if (g_fIndexOutOfRange)
        VXError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1, number,
                id, id, index);
    else if (g_fInstanceNotFound)
        VXError("Unable to find any instance for object index '%d' name '%s'", number, Object_Name(number));
    else
        VXError("Unable to get variable %s from object %p\n", Code_Variable_Find_Name(-1, id), static_cast<void*>(obj));
    return false;
}

bool VXQSL_Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* out, bool prepare, bool grow)
{
    CInstance* inst = FirstActiveOfObject(objectIndex);
    if (inst == nullptr) return true;
    return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
}

bool VXQSL_ErrCheck_Variable_GetValue(int target, int id, int index, RValue* out)
{
    ClearLookupFlags();
    if (Variable_GetValue(target, id, index, out, false, false)) return true;
    return ReportGet(target, id, index);
}

bool VXQSL_ErrCheck_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, CInstance* self,
                                      CInstance* other)
{
    const uint32_t kind = target.kind & KIND_MASK;
    if (kind == VALUE_OBJECT) {
        ClearLookupFlags();
        return Variable_GetValue_Direct(target.pObj, id, index, out, false, false);
    }
    if (!IsNumberKind(target.kind)) return false;
    int number = INT32_RValue(&target);
    if (number == TARGET_OTHER || number == TARGET_SELF) {
        CInstance* inst = number == TARGET_OTHER ? other : self;
        // Without that instance there is nothing to read: the ordinary report names the target.
        if (inst != nullptr) number = inst->i_id;
    }
    return VXQSL_ErrCheck_Variable_GetValue(number, id, index, out);
}

// ---------------------------------------------------------------------------------------------
// Target writes of the compiled code

bool VXQSL_Variable_SetValue(int target, int id, int index, RValue* value)
{
    auto write = [&](CInstance* inst) { WriteCell(inst, id, index, value); };
    if (target == TARGET_ALL) {
        ForEachActiveOfRoom(write);
        return true;
    }
    if (target < 0) return false;
    if (target < TARGET_FIRST_INSTANCE_ID) {
        if (const CObjectQS* object = Object_Data(target)) ForEachActiveOfList(object->m_InstancesRecursive, write);
        ForEachActiveBelonging(g_InstanceChangeArray, target, write);
        return true;
    }
    CInstance* inst = g_ID2Instance.Find(target);
    if (inst != nullptr && IsLive(inst)) write(inst);
    return true;
}

bool VXQSL_Variable_SetValue(const VXRValue& target, int id, int index, RValue* value)
{
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, id, index, value);
    return VXQSL_Variable_SetValue(INT32_RValue(&target), id, index, value);
}

VXObjectBase* VXQSL_FindInstance(int target)
{
    if (target >= TARGET_FIRST_INSTANCE_ID) {
        if (CInstance* inst = g_ID2Instance.Find(target)) return inst;
        ReportNoInstance(target);
        return nullptr;
    }
    const CObjectQS* object = Object_Data(target);
    if (object != nullptr && FirstActiveOfList(object->m_InstancesRecursive) != nullptr) {
        if (CInstance* inst = FirstActiveBelonging(g_InstanceActivateDeactive, target)) return inst;
        if (CInstance* inst = FirstActiveBelonging(g_InstanceChangeArray, target)) return inst;
        return FirstActiveOfList(object->m_InstancesRecursive);
    }
    ReportNoInstance(target);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Target level of the interpreter and the built-ins

bool Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow)
{
    g_fInstanceNotFound = false;
    if (target == TARGET_ALL) {
        CInstance* inst = Run_Room != nullptr ? FirstActive(Run_Room->m_Active) : nullptr;
        if (inst != nullptr) return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
    } else if (target >= 0 && target < TARGET_FIRST_INSTANCE_ID) {
        return Variable_GetValue_OBJTYPE(target, id, index, out, prepare, grow);
    } else if (target >= TARGET_FIRST_INSTANCE_ID) {
        CInstance* inst = g_ID2Instance.Find(target);
        if (inst != nullptr && IsLive(inst)) return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
    }
    g_fInstanceNotFound = true;
    return false;
}

bool Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* out, bool prepare, bool grow)
{
    CInstance* inst = FirstActiveOfObject(objectIndex);
    if (inst == nullptr) {
        g_fInstanceNotFound = true;
        return false;
    }
    return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
}

bool Variable_SetValue(int target, int id, int index, RValue* value)
{
    bool result = false;
    auto write = [&](CInstance* inst) { result = Variable_SetValue_Direct(inst, id, index, value); };
    if (target == TARGET_ALL) {
        if (Run_Room == nullptr) return false;
        if (ForEachActiveOfRoom(write) == 0) {
            VXError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return result;
    }
    if (target < 0) return false;
    if (target >= TARGET_FIRST_INSTANCE_ID) {
        CInstance* inst = g_ID2Instance.Find(target);
        if (inst == nullptr) {
            VXError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        if (!IsLive(inst)) return false;
        return Variable_SetValue_Direct(inst, id, index, value);
    }
    const CObjectQS* object = Object_Data(target);
    const int listed = object != nullptr ? ForEachActiveOfList(object->m_InstancesRecursive, write) : 0;
    ForEachActiveBelonging(g_InstanceChangeArray, target, write);
    ForEachActiveBelonging(g_InstanceActivateDeactive, target, write);
    if (listed == 0 && !AnyBelonging(g_InstanceChangeArray, target) && !AnyBelonging(g_InstanceActivateDeactive, target))
        ReportNoInstance(target);
    return result;
}

bool Variable_SetValue(const VXRValue& target, int id, int index, RValue* value)
{
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, id, index, value);
    if (!IsNumberKind(target.kind)) return false;
    return Variable_SetValue(INT32_RValue(&target), id, index, value);
}

// ---------------------------------------------------------------------------------------------
// Names and debug text

const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target)
{
    VXObjectBase* first = nullptr;
    switch (target) {
    case TARGET_GLOBAL:
        first = g_pGlobal;
        break;
    case TARGET_SELF:
        first = self;
        break;
    case TARGET_OTHER:
        first = other;
        break;
    case TARGET_ALL:
        first = Run_Room != nullptr ? FirstActive(Run_Room->m_Active) : nullptr;
        break;
    default:
        if (target >= TARGET_FIRST_INSTANCE_ID) {
            CInstance* inst = g_ID2Instance.Find(target);
            first = inst != nullptr && IsActive(inst) ? inst : nullptr;
        } else if (target >= 0) {
            first = FirstActiveOfObject(target);
        }
        break;
    }
    if (first == nullptr) {
        g_fInstanceNotFound = true;
        return "<unknown_object>";
    }
    switch (first->m_kind) {
    case OBJECT_KIND_SCRIPTREF:
        return "function";
    case OBJECT_KIND_ACCESSOR:
        return "accessor";
    case OBJECT_KIND_INSTANCE: {
        const CObjectQS* object = ObjectOf(AsInstance(first));
        if (object == nullptr || object->m_pName == nullptr) {
            g_fInstanceNotFound = true;
            return "<unknown_object>";
        }
        return object->m_pName;
    }
    default:
        break;
    }
    const char* name = first->m_class;
    if (name == nullptr) {
        g_fInstanceNotFound = true;
        return "<unknown_object>";
    }
    if (std::strncmp(name, "qsl_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    return name;
}

void OutputValue(tagIConsole* console, RValue* value)
{
    if (console == nullptr || value == nullptr) return;
    PrintValue(console, value);
}
