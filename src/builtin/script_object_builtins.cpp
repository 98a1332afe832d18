/*
 * Implements the script built-ins and the object built-ins. Execute is the shared dispatcher: an
 * id that indexes the built-in table calls that native directly, and any other id is read as
 * FUNCTION_ID_SCRIPT plus a script id and run through Script_Perform. F_ScriptExecute passes the
 * arguments that follow the id, while F_ScriptExecuteExt first copies a slice of an array. The
 * object built-ins look up the CObjectQS definition through ObjectQuery or ObjectChange, so a
 * missing object gives a default or no change. Changing a parent or clearing an event then
 * rebuilds the object lists with Create_Object_Lists.
 */
#include "builtin/script_object_builtins.h"

#include <cstring>
#include <vector>
#include "instance/event.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/result.h"
#include "script/script.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/object_base.h"
#include "value/script_ref.h"

namespace {

void SetResultString(RValue& result, const char* text)
{
    // The result is reset to undefined before the new string is created in it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, text);
}

// Returns a pointer into the same string, just past the prefix, so nothing is copied. For example
// "qsl_Script_move" gives "move", and a name without the prefix comes back unchanged. sizeof
// kPrefix - 1 is the prefix length without its terminator.
const char* WithoutScriptPrefix(const char* name)
{
    constexpr const char kPrefix[] = "qsl_Script_";
    return std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0 ? name + sizeof kPrefix - 1 : name;
}

// Calls a built-in by index or a script by id with n arguments; false when id names neither.
bool Execute(RValue& result, CInstance* self, CInstance* other, int id, int n, RValue* args)
{
    // Only an id that is non-negative and below both FUNCTION_ID_SCRIPT and the_numb reaches a
    // native. Every other id falls through to the script test below.
    if (id >= 0 && id < FUNCTION_ID_SCRIPT && id < the_numb) {
        BuiltinFunctionEntry* entry = &the_functions[id];
        CurrentFunctionScope scope(entry, args, n);
        entry->function(result, self, other, n, args);
        return true;
    }
    if (!Script_Exists(id - FUNCTION_ID_SCRIPT)) return false;
    // The RestoreCount destructor puts g_ArgumentCount back on every exit, including an exception
    // thrown out of Script_Perform. A nested call therefore cannot leave the caller's argument
    // count changed.
    const int saved = g_ArgumentCount;
    struct RestoreCount {
        int value;
        ~RestoreCount() { g_ArgumentCount = value; }
    } restore{saved};
    g_ArgumentCount = n;
    DynamicArrayOfRValue list{n, args};
    RValue returned;
    // The script's return value is collected apart from result. The old result is freed only after
    // the script has run, and returned is never freed here, so its contents pass to result.
    SetUndefined(&returned);
    Script_Perform(id - FUNCTION_ID_SCRIPT, self, other, n, &returned, &list);
    FREE_RValue(&result);
    result = returned;
    return true;
}

}  // namespace

// ---- Scripts ----

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double id = VXGetReal(args, 0);
    // The bounds admit every value whose truncation fits an int32. For example 3.7 tests script 3
    // and -2147483648.5 tests -2147483648. Values outside the bounds, and NaN, answer 0 without a
    // cast.
    const bool inRange = id > -2147483649.0 && id < 2147483648.0;
    SetResultReal(result, inRange && Script_Exists(static_cast<int>(id)) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A method (script reference object) takes this branch; any other value is read as an integer
    // id.
    const bool method = KIND_RValue(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr &&
                        args[0].pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    if (method) {
        auto* method = static_cast<CScriptRef*>(args[0].pObj);
        // The name is worked out once and cached in m_tag: from m_callScript, or else from the
        // script found for m_callVXC, with the prefix stripped. If no name is found, result is
        // left as it was passed in.
        if (method->m_tag == nullptr) {
            const CScript* script = method->m_callScript;
            if (script == nullptr && method->m_callVXC != nullptr) script = Script_FindCallVXC(method->m_callVXC);
            if (script != nullptr && script->m_pName != nullptr) method->m_tag = WithoutScriptPrefix(script->m_pName);
        }
        if (method->m_tag != nullptr) SetResultString(result, method->m_tag);
        return;
    }
    // Negative ids answer "<undefined>". Ids below FUNCTION_ID_SCRIPT name a built-in, or
    // "<unknown>" when past the_numb. Higher ids go to Script_Id_Name.
    const int id = VXGetInt32(args, 0);
    if (id < 0) SetResultString(result, "<undefined>");
    else if (id < FUNCTION_ID_SCRIPT) SetResultString(result, id < the_numb ? the_functions[id].name : "<unknown>");
    else SetResultString(result, Script_Id_Name(id));
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int id = VXGetInt32(args, 0);
    // Arguments after the id; an argc of 0 or 1 passes none.
    const int n = argc > 1 ? argc - 1 : 0;
    if (!Execute(result, self, other, id, n, args + 1)) VXErrorC("Trying to execute non-existing script.");
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2) {
        VXErrorC("script_execute_ext : argument 2 is not an array");
        return;
    }
    const int id = VXGetInt32(args, 0);
    const bool isArray = KIND_RValue(&args[1]) == VALUE_ARRAY && args[1].pArray != nullptr;
    const RValue* elements = isArray ? args[1].pArray->m_Array : nullptr;
    int count = isArray ? args[1].pArray->length : 0;
    if (argc >= 3) {
        const int offset = VXGetInt32(args, 2);
        // When argument 2 is not an array, count is 0, so only an offset of 0 gets past this check
        // to the array error below. Example: a length of 5 with offset 2 leaves elements 2..4 and
        // a count of 3.
        if (offset < 0 || offset > count) {
            VXError("array base offset %d is out of range 0..%d", offset, count);
            return;
        }
        if (elements != nullptr) elements += offset;
        count -= offset;
        if (argc >= 4) {
            // A wanted count only shrinks the slice. With 3 left, a wanted of 10 keeps 3 and a
            // wanted of -1 passes no arguments.
            int wanted = VXGetInt32(args, 3);
            if (wanted < 0) wanted = 0;
            if (wanted < count) count = wanted;
        }
    }
    if (!isArray) {
        VXErrorC("script_execute_ext : argument 2 is not an array");
        return;
    }
    // The script gets its own copies of the elements. The Release destructor frees every copy
    // after the call on every exit path.
    std::vector<RValue> copies(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SetUndefined(&copies[static_cast<size_t>(i)]);
        COPY_RValue(&copies[static_cast<size_t>(i)], &elements[i]);
    }
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) FREE_RValue(&v);
        }
    } release{copies};
    if (!Execute(result, self, other, id, count, copies.data())) VXErrorC("Trying to execute non-existing script.");
}

// ---- Objects ----

namespace {

template <typename Read>
void ObjectQuery(RValue& result, RValue* args, double missing, Read read)
{
    // A boolean read becomes 1 or 0. A missing object answers missing, which is -1 for index
    // fields and 0 for flags.
    const CObjectQS* object = Object_Data(VXGetInt32(args, 0));
    SetResultReal(result, object != nullptr ? static_cast<double>(read(*object)) : missing);
}

// The second argument is read only once the object is found.
template <typename Write>
void ObjectChange(RValue* args, Write write)
{
    if (CObjectQS* object = Object_Data(VXGetInt32(args, 0))) write(*object);
}

// Sets or clears only the given bits of m_Flags and leaves the others as they were.
void SetFlag(CObjectQS& object, uint32_t flag, bool on)
{
    if (on) object.m_Flags |= flag;
    else object.m_Flags &= ~flag;
}

}  // namespace

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Object_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Object_Name(VXGetInt32(args, 0));
    SetResultString(result, name != nullptr ? name : "");
}

void F_ObjectGetSprite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, -1.0, [](const CObjectQS& o) { return o.m_SpriteIndex; });
}

void F_ObjectGetSolid(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, 0.0, [](const CObjectQS& o) { return (o.m_Flags & OBJECT_DEF_SOLID) != 0; });
}

void F_ObjectGetVisible(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, 0.0, [](const CObjectQS& o) { return (o.m_Flags & OBJECT_DEF_VISIBLE) != 0; });
}

void F_ObjectGetPersistent(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, 0.0, [](const CObjectQS& o) { return (o.m_Flags & OBJECT_DEF_PERSISTENT) != 0; });
}

void F_ObjectGetMask(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, -1.0, [](const CObjectQS& o) { return o.m_MaskIndex; });
}

void F_ObjectGetParent(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, -1.0, [](const CObjectQS& o) { return o.m_ParentIndex; });
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ObjectQuery(result, args, 0.0, [](const CObjectQS& o) { return o.m_UsesPhysics ? 1 : 0; });
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0), ancestor = VXGetInt32(args, 1);
    bool found = false;
    // The chain is walked by index; a chain longer than there are objects has a cycle.
    const CObjectQS* o = Object_Data(index);
    // A negative ancestor never matches, so the -1 of "no parent" is never reported. The object
    // itself is not its own ancestor, because the first comparison is with its parent.
    for (int steps = 0; o != nullptr && !found && steps <= g_ObjectNumber; ++steps) {
        found = o->m_ParentIndex == ancestor && ancestor >= 0;
        o = Object_Data(o->m_ParentIndex);
    }
    SetResultReal(result, found ? 1.0 : 0.0);
}

void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ObjectChange(args, [&](CObjectQS& o) { o.m_SpriteIndex = VXGetInt32(args, 1); });
}

void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ObjectChange(args, [&](CObjectQS& o) { SetFlag(o, OBJECT_DEF_SOLID, VXGetBool(args, 1)); });
}

void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ObjectChange(args, [&](CObjectQS& o) { SetFlag(o, OBJECT_DEF_VISIBLE, VXGetBool(args, 1)); });
}

void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ObjectChange(args, [&](CObjectQS& o) { SetFlag(o, OBJECT_DEF_PERSISTENT, VXGetBool(args, 1)); });
}

void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ObjectChange(args, [&](CObjectQS& o) { o.m_MaskIndex = VXGetInt32(args, 1); });
}

void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0), parent = VXGetInt32(args, 1);
    CObjectQS* object = Object_Data(index);
    // Making an object its own parent, or changing a missing object, is silently ignored.
    if (index == parent || object == nullptr) return;
    object->ClearParentEvents();
    // Once the events are cleared, CopyBack rebuilds them on every return below. On an error
    // return the parent is unchanged and its events come back.
    struct CopyBack {
        CObjectQS* object;
        ~CopyBack() { object->CopyParentEvents(); }
    } copyBack{object};
    if (parent < 0) {
        object->m_ParentIndex = -1;
        object->m_pParent = nullptr;
        return;
    }
    CObjectQS* parentObject = Object_Data(parent);
    if (parentObject == nullptr) {
        VXErrorC("Setting a non-existing parent.");
        return;
    }
    // Example: if B's parent is A, then setting A's parent to B would make a loop, and it is
    // refused here.
    if (parentObject->IsDecendentOf(index)) {
        VXErrorC("Creating a cycle in the parent relation.");
        return;
    }
    object->m_ParentIndex = parent;
    // Parents above 999999 change only the stored index, not m_pParent.
    if (parent <= 999999) object->m_pParent = parentObject;
    Create_Object_Lists();
}

void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Object_Add());
}

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0);
    // The result is 0 before the existence check, so the error path answers 0.
    SetResultReal(result, 0.0);
    if (!Object_Exists(index)) {
        VXErrorC("Trying to delete non-existing object.");
        return;
    }
    SetResultReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0), type = VXGetInt32(args, 1), subtype = VXGetInt32(args, 2);
    const CObjectQS* object = Object_Data(index);
    CEvent* event = object != nullptr ? object->GetEventDirect(type, subtype) : nullptr;
    // A missing object or event does nothing, and the lists are not rebuilt.
    if (event == nullptr) return;
    event->Clear();
    Create_Object_Lists();
}

void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Only logs, and only when the debug console exists; no event is added.
    if (dbg_csol) dbg_csol->Output("object_event_add :: deprecated function\n");
}
