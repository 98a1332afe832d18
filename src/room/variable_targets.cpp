/*
 * Resolves a target number or value to instances and reads or writes a script variable on them.
 * Reads use one instance: the room's first active instance for all, the first active instance of
 * an object (its instance list, then the change array, then the activation array), or an instance
 * looked up by id. Writes visit every instance the target names, and the walks over linked lists
 * take each successor before the write. The compiled-code entry points report their own failures
 * from the lookup flags and clear both flags first, while the interpreter-level reads only set
 * g_fInstanceNotFound. Variable_GetObjectName turns a target into a name for error messages.
 */
#include "room/variable_targets.h"

#include <cstring>
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "script/globals.h"
#include "script/targets.h"
#include "script/variable_access.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/vx_rvalue.h"

// ReportGet and the VXRValue read overload use this flag to choose the "Unable to find any
// instance" message.
bool g_fInstanceNotFound = false;

namespace {

// Instance flags the lookups test.
constexpr uint32_t kNotActive = 0x100003;      // marked, deactivated, deferred destroy
constexpr uint32_t kGoneById = 0x100001;       // marked, deferred destroy

// Object-wide reads and writes use this test and skip any instance that has one of the kNotActive
// bits set.
inline bool IsActive(const CInstance* inst)
{
    return (inst->m_Instflags & kNotActive) == 0;
}

// kGoneById holds a subset of the kNotActive bits, so an instance can be live but not active: id
// lookups accept it, while object-wide walks skip it.
inline bool IsLive(const CInstance* inst)
{
    return (inst->m_Instflags & kGoneById) == 0;
}

// Compiled code and the getters see every script object through the instance type.
inline CInstance* AsInstance(VXObjectBase* obj)
{
    // Every caller here casts only after checking that m_kind is OBJECT_KIND_INSTANCE, either
    // through IsInstanceObject or through the kind switch in Variable_GetObjectName.
    return reinterpret_cast<CInstance*>(obj);
}

inline bool IsInstanceObject(const VXObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
}

CObjectQS* ObjectOf(const CInstance* inst)
{
    // The instance's own object pointer comes first; the object table, looked up by i_objectindex,
    // is the fallback.
    return inst->m_pObject != nullptr ? inst->m_pObject : Object_Data(inst->i_objectindex);
}

// Whether the instance's object is objectIndex or one of its descendants.
bool Belongs(const CInstance* inst, int objectIndex)
{
    // An exact match returns at once. An index with no object data belongs only to itself.
    if (inst->i_objectindex == objectIndex) return true;
    const CObjectQS* object = Object_Data(inst->i_objectindex);
    return object != nullptr && object->IsDecendentOf(objectIndex);
}

CInstance* FirstActive(const LinkedList<CInstance>& list)
{
    // Walks the room list in order and returns the first instance that passes IsActive, or null at
    // the end.
    for (CInstance* inst = list.m_pFirst; inst != nullptr; inst = inst->m_pNext) {
        if (IsActive(inst)) return inst;
    }
    return nullptr;
}

CInstance* FirstActiveOfList(const SLinkedList& list)
{
    // A node whose m_pObj is null ends the walk, so instances after such a node are never seen.
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr && node->m_pObj != nullptr; node = node->m_pNext) {
        if (IsActive(node->m_pObj)) return node->m_pObj;
    }
    return nullptr;
}

CInstance* FirstActiveBelonging(const CInstanceArray& array, int objectIndex)
{
    // Null slots are skipped, along with inactive instances and those outside objectIndex and its
    // descendants.
    for (int32_t i = 0; i < array.m_Count; ++i) {
        CInstance* inst = array.m_pArray[i];
        if (inst != nullptr && IsActive(inst) && Belongs(inst, objectIndex)) return inst;
    }
    return nullptr;
}

bool AnyBelonging(const CInstanceArray& array, int objectIndex)
{
    // Unlike FirstActiveBelonging, this ignores the activity flags, so a deactivated instance
    // still counts. Variable_SetValue uses it to decide whether to report a missing instance.
    for (int32_t i = 0; i < array.m_Count; ++i) {
        if (array.m_pArray[i] != nullptr && Belongs(array.m_pArray[i], objectIndex)) return true;
    }
    return false;
}

// The first active instance an object index names: its instance list, then the step's change
// list, then its activation list.
CInstance* FirstActiveOfObject(int objectIndex)
{
    // An index with no object data goes straight on to the two arrays instead of failing.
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
    // As in FirstActiveOfList, a node with a null m_pObj ends the walk.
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
    // With no running room there is nothing to visit, and the count is 0.
    if (Run_Room == nullptr) return 0;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
        // The successor is taken before f runs, as in ForEachActiveOfList, so a write that unlinks
        // inst does not break the walk.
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
    Variable_SetValue_Cell(inst, id, index, value);
}

void ClearLookupFlags()
{
    // Both flags are globals set by lower-level lookups. Clearing them here keeps a flag left over
    // from an earlier read from choosing the wrong message.
    g_fIndexOutOfRange = false;
    g_fInstanceNotFound = false;
}

bool ReportGet(int target, int id, int index)
{
    // The messages rank in this order: index out of range, then instance not found, then a generic
    // message. The function always returns false, so callers can return its result directly.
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
    // Unlike ReportGet, this looks the name up itself and prints "(null)" when the object or its
    // name is missing.
    const CObjectQS* object = Object_Data(target);
    VXError("Unable to find any instance for object index '%d' name '%s'", target,
            object != nullptr && object->m_pName != nullptr ? object->m_pName : "(null)");
    return false;
}

bool IsNumberKind(uint32_t kind)
{
    // Objects, strings and every other kind are not numbers here, so the callers treat such a
    // target as naming nothing.
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Target reads of the compiled code

bool VXQSL_Variable_GetValue(int target, int id, int index, RValue* out, bool prepare, bool grow)
{
    ClearLookupFlags();
    // A missing global object and a failed read are both reported.
    if (target == TARGET_GLOBAL) {
        if (g_pGlobal != nullptr && Variable_GetValue_Direct(g_pGlobal, id, index, out, prepare, grow)) return true;
        return ReportGet(target, id, index);
    }
    if (target == TARGET_ALL) {
        // A missing room fails without a report. A room with no active instance is reported.
        if (Run_Room == nullptr) return false;
        CInstance* inst = FirstActive(Run_Room->m_Active);
        if (inst == nullptr) return ReportGet(target, id, index);
        return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
    }
    if (target == TARGET_NOONE) {
        // The old contents of out are released before it becomes undefined, so noone reads as
        // success with no leaked value.
        FREE_RValue(out);
        SetUndefined(out);
        return true;
    }
    // Any negative target not handled above fails with a report.
    if (target < 0) return ReportGet(target, id, index);
    // Targets from 0 below TARGET_FIRST_INSTANCE_ID are object indices; targets at or above it are
    // instance ids.
    if (target < TARGET_FIRST_INSTANCE_ID) {
        // The OBJTYPE read returns true when no instance exists, so an object with no instances
        // gives success with out unchanged, not a report.
        if (VXQSL_Variable_GetValue_OBJTYPE(target, id, index, out, prepare, grow)) return true;
        return ReportGet(target, id, index);
    }
    CInstance* inst = g_ID2Instance.Find(target);
    // An unknown id, or one whose instance is gone, is a success that reads nothing and leaves out
    // as it was.
    if (inst == nullptr || !IsLive(inst)) return true;
    if (Variable_GetValue_Direct(inst, id, index, out, prepare, grow)) return true;
    return ReportGet(target, id, index);
}

bool VXQSL_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, bool prepare, bool grow)
{
    int number = -1;
    VXObjectBase* obj = nullptr;
    // An object value is read directly. If that fails, number becomes the instance's object index
    // for the message, or -1 for a non-instance object.
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) {
        obj = target.pObj;
        ClearLookupFlags();
        if (obj != nullptr && Variable_GetValue_Direct(obj, id, index, out, prepare, grow)) return true;
        number = IsInstanceObject(obj) ? AsInstance(obj)->i_objectindex : -1;
    } else {
        // Any other kind is converted with INT32_RValue and resolved by the int overload.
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
    // For the compiled code, no instance means success. Variable_GetValue_OBJTYPE instead sets
    // g_fInstanceNotFound and fails.
    if (inst == nullptr) return true;
    return Variable_GetValue_Direct(inst, id, index, out, prepare, grow);
}

bool VXQSL_ErrCheck_Variable_GetValue(int target, int id, int index, RValue* out)
{
    ClearLookupFlags();
    // This goes through the interpreter-level Variable_GetValue with prepare and grow off, so a
    // missing instance sets g_fInstanceNotFound and ReportGet names the object.
    if (Variable_GetValue(target, id, index, out, false, false)) return true;
    return ReportGet(target, id, index);
}

bool VXQSL_ErrCheck_Variable_GetValue(const VXRValue& target, int id, int index, RValue* out, CInstance* self,
                                      CInstance* other)
{
    const uint32_t kind = target.kind & KIND_MASK;
    if (kind == VALUE_OBJECT) {
        ClearLookupFlags();
        // An object value is read directly, and a failure is not reported.
        return Variable_GetValue_Direct(target.pObj, id, index, out, false, false);
    }
    if (!IsNumberKind(target.kind)) return false;
    int number = INT32_RValue(&target);
    // Self and other are replaced by that instance's id, so the int overload finds it as an
    // instance id.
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
    // The lambda captures by reference, so each instance visited receives the same id, index and
    // value.
    auto write = [&](CInstance* inst) { WriteCell(inst, id, index, value); };
    if (target == TARGET_ALL) {
        // Returns true even when the room has no active instance or no room is running.
        ForEachActiveOfRoom(write);
        return true;
    }
    // Negative targets other than all are refused without writing.
    if (target < 0) return false;
    if (target < TARGET_FIRST_INSTANCE_ID) {
        // For an object index, the instance list and the change array are written. Unlike
        // Variable_SetValue, the activation array is not visited, and true is returned whether or
        // not anything was written.
        if (const CObjectQS* object = Object_Data(target)) ForEachActiveOfList(object->m_InstancesRecursive, write);
        ForEachActiveBelonging(g_InstanceChangeArray, target, write);
        return true;
    }
    CInstance* inst = g_ID2Instance.Find(target);
    // A missing or gone id writes nothing and still returns true.
    if (inst != nullptr && IsLive(inst)) write(inst);
    return true;
}

bool VXQSL_Variable_SetValue(const VXRValue& target, int id, int index, RValue* value)
{
    // An object value bypasses the target lookup and is written through Variable_SetValue_Direct,
    // not WriteCell.
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, id, index, value);
    return VXQSL_Variable_SetValue(INT32_RValue(&target), id, index, value);
}

VXObjectBase* VXQSL_FindInstance(int target)
{
    // A found id is returned whatever its flags, because only its presence in the id map is
    // checked.
    if (target >= TARGET_FIRST_INSTANCE_ID) {
        if (CInstance* inst = g_ID2Instance.Find(target)) return inst;
        ReportNoInstance(target);
        return nullptr;
    }
    const CObjectQS* object = Object_Data(target);
    // An object counts as present only when its own instance list has an active member. The
    // activation and change arrays are then searched first, and the list's first active instance
    // is the fallback. For example, object 3 with an active list member and another active
    // instance in the activation array returns the array's instance.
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
    // Only the not-found flag is reset here; g_fIndexOutOfRange is left to the caller.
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
    // This point is reached by all with no room or no active instance, by negative targets other
    // than all, and by an unknown or gone id.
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
    // result keeps only the last write's outcome. If three instances are written and only the last
    // write fails, the call returns false.
    auto write = [&](CInstance* inst) { result = Variable_SetValue_Direct(inst, id, index, value); };
    if (target == TARGET_ALL) {
        // A missing room fails silently; a room with no active instance is reported.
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
        // An unknown id is reported; a known id whose instance is gone fails silently.
        if (inst == nullptr) {
            VXError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // A live id is written through the Direct level, so its result is returned as is.
        if (!IsLive(inst)) return false;
        return Variable_SetValue_Direct(inst, id, index, value);
    }
    const CObjectQS* object = Object_Data(target);
    const int listed = object != nullptr ? ForEachActiveOfList(object->m_InstancesRecursive, write) : 0;
    ForEachActiveBelonging(g_InstanceChangeArray, target, write);
    ForEachActiveBelonging(g_InstanceActivateDeactive, target, write);
    // The report is made only when the list wrote nothing and neither array holds any instance of
    // the object, active or not. An object whose only instances sit deactivated in the activation
    // array fails without a report.
    if (listed == 0 && !AnyBelonging(g_InstanceChangeArray, target) && !AnyBelonging(g_InstanceActivateDeactive, target))
        ReportNoInstance(target);
    // When nothing was written, result is still false.
    return result;
}

bool Variable_SetValue(const VXRValue& target, int id, int index, RValue* value)
{
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, id, index, value);
    // A value that is neither an object nor a number fails with no write and no report.
    if (!IsNumberKind(target.kind)) return false;
    return Variable_SetValue(INT32_RValue(&target), id, index, value);
}

// ---------------------------------------------------------------------------------------------
// Names

const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target)
{
    VXObjectBase* first = nullptr;
    // Self and other are taken as given. An id must pass IsActive here, which is stricter than the
    // IsLive test the reads use. Negative targets not listed leave first null.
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
    // Whenever nothing names a name, the not-found flag is set and a fixed placeholder is
    // returned.
    if (first == nullptr) {
        g_fInstanceNotFound = true;
        return "<unknown_object>";
    }
    // Script references and accessors get fixed words, and instances get their object's name. Any
    // other object is named by its class text below.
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
    // When the class name starts with the 10-character prefix and is at least 11 characters long,
    // its first 11 characters are skipped. The struct check then applies to what remains.
    if (std::strncmp(name, "qsl_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    return name;
}
