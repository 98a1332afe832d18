/*
 * Runs the struct model's new: it makes an empty object, works out which method value constructs
 * it, links the object to that method and calls it with the remaining arguments. The first
 * argument can be an object value, which is used as it is, or a number. A number at or above
 * FUNCTION_ID_SCRIPT names a script, and ConstructorOfScript finds that script's method in the
 * global scope, creating and storing it there on first use. Any other number is passed to the
 * method check as it stands. The only state shared with other code is the global object g_pGlobal.
 */
#include "builtin/struct_new.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "builtin/method.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/struct_errors.h"
#include "value/gc.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

namespace {

inline CInstance* AsInstance(VXObjectBase* p) { return reinterpret_cast<CInstance*>(p); }

bool HoldsObject(const RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT; }

// The method value that constructs for script id: the global of the script's name, made as the
// method built-in makes it when the global does not exist.
const RValue* ConstructorOfScript(CScript* script, int id, CInstance* self, CInstance* other, RValue* scratch)
{
    // A script with no name is read as "".
    const char* name = script->m_pName != nullptr ? script->m_pName : "";
    // Skips up to the first 11 characters of the script's name; if the name is shorter, the whole
    // name is skipped.
    name += std::min<size_t>(std::strlen(name), 11);
    if (g_pGlobal != nullptr) {
        const int slot = Code_Variable_Find_Slot_From_Name(g_pGlobal, name);
        RValue* cell = slot < 0 ? nullptr : ObjectVarReadCell(g_pGlobal, slot);
        // If the global already exists, its own cell is returned.
        if (cell != nullptr) return cell;
    }
    RValue methodArgs[2];
    // The method built-in gets two arguments: an object value holding null and the script id as a
    // real. It builds the method value into scratch.
    methodArgs[0] = ObjectRValue(nullptr);
    methodArgs[1].val = id;
    methodArgs[1].flags = 0;
    methodArgs[1].kind = VALUE_REAL;
    F_Method(*scratch, self, other, 2, methodArgs);
    // With no global scope, the method lives only in scratch, which the caller keeps alive for the
    // rest of its call.
    if (g_pGlobal == nullptr) return scratch;
    // Stores the method under the name and returns the global's cell rather than scratch, so that
    // later calls take the lookup path.
    g_pGlobal->Add(name, *scratch, 0);
    const int slot = Code_Variable_Find_Slot_From_Name(g_pGlobal, name);
    RValue* cell = slot < 0 ? nullptr : ObjectVarReadCell(g_pGlobal, slot);
    return cell != nullptr ? cell : scratch;
}

}  // namespace

void F_JSNewQSLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The result is freed before the standard constructor writes the new object into it.
    FREE_RValue(&result);
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* made = result.pObj;

    // c may point into scratch, so scratch must outlive every use of c in this function.
    HeldRValue scratch;
    const RValue* c = nullptr;
    if (argc > 0 && HoldsObject(&args[0])) {
        c = &args[0];
    } else if (argc > 0 && KIND_RValue(&args[0]) == VALUE_UNSET) {
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        // c still points at the argument, so the method check below is applied to it.
        c = &args[0];
    } else if (argc > 0) {
        const int id = VXGetInt32(args, 0);
        // Ids below FUNCTION_ID_SCRIPT, and script ids with no script data, keep the argument
        // itself.
        CScript* script = id >= FUNCTION_ID_SCRIPT ? Script_Data(id - FUNCTION_ID_SCRIPT) : nullptr;
        c = script != nullptr ? ConstructorOfScript(script, id, self, other, &scratch.value) : &args[0];
    }

    if (c == nullptr || !JS_IsMethodValue(c)) {
        VXError("Trying to construct something that isn't a function");
        return;
    }
    // The constructor's cell may be overwritten while it runs: work on a copy of the reference.
    RValue method = *c;
    auto* m = static_cast<CScriptRef*>(method.pObj);
    JS_SetPrototype(made, m->m_pStaticObject);
    ContextStackScope scope(made);
    // The constructor runs with the new object bound as this. The new reference is passed to
    // DeterminePotentialRoot, as F_StaticSet does after linking a prototype.
    m->m_boundThis.pObj = made;
    DeterminePotentialRoot(m, made);
    if (m->m_callScript != nullptr) {
        // The object, and its prototype if there is one, take the name of the constructor's script
        // as their class.
        made->m_class = m->m_callScript->m_pName;
        if (made->m_prototype != nullptr) made->m_prototype->m_class = m->m_callScript->m_pName;
    }
    std::vector<VXRValue*> pointers;
    // Holds pointers to the arguments after the constructor, argc - 1 of them.
    for (int i = 1; i < argc; ++i) pointers.push_back(static_cast<VXRValue*>(&args[i]));
    if ((m->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0) VXError("target function for 'new' must be a constructor");
    VXRValue temporary;
    SetUndefined(&temporary);
    // The constructor's return value goes to temporary and is discarded, so result keeps the new
    // object.
    VXQSL_CallMethod(AsInstance(made), self, temporary, argc > 0 ? argc - 1 : 0, static_cast<const VXRValue&>(method),
                     pointers.empty() ? nullptr : pointers.data());
    FREE_RValue(&temporary);
}
