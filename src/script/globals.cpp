/*
 * Keeps per-variable declaration flags for globals and handles reads and writes of global and
 * scope-chain variables. globdecl holds one byte per user variable id, offset by
 * VARIABLE_ID_FIRST_USER, and is restored together with the values by Variable_Global_Restore.
 * Global reads go through GET_RValue while g_pGetRValueContainer points at the global object. An
 * unset global that bears a function's name reads as a method object. Writes keep each cell's
 * property flags and give new properties all three flags. Scope writes and deletes walk the
 * g_pScopeHead chain for the first object holding the variable.
 */
#include "script/globals.h"

#include <cstring>
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/script_ref.h"

// One byte per user variable id, nonzero once declared.
uint8_t* globdecl = nullptr;
int globdecl_length = 0;

namespace {

// Variable_Global_Init allocates 10000 flags; declarations past the end grow the table by 1000 at
// a time.
constexpr int kDeclaredInitial = 10000;
constexpr int kDeclaredGrowth = 1000;
// Attributes of a new property: enumerable, configurable, writable.
constexpr uint32_t kNewPropertyFlags = 7;
// The configurable bit; a property without it cannot be deleted.
constexpr uint32_t kConfigurable = 2;

void ResizeDeclared(int length)
{
    globdecl = static_cast<uint8_t*>(
        MemoryManager::ReAlloc(globdecl, static_cast<size_t>(length), __FILE__, __LINE__, true));
    globdecl_length = length;
}

bool IsUnset(const RValue* v)
{
    return (v->kind & KIND_MASK) == VALUE_UNSET;
}

bool HoldsAccessor(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    // An accessor may be stored with either the object kind or the accessor kind.
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->pObj != nullptr &&
           v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

void MakeEmptyArray(RValue* cell, VXObjectBase* parent)
{
    // The old value is released before the cell becomes a new empty array.
    FREE_RValue(cell);
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    cell->pArray = a;
    cell->kind = VALUE_ARRAY;
    DeterminePotentialRoot(parent, a);
}

// A global never set that bears a function's name reads as a method object for that function.
bool FunctionFallback(int id, RValue* out)
{
    const char* name = Code_Variable_Find_Name(-1, id);
    int functionId = -1;
    // A name that matches no script, extension or built-in leaves out untouched.
    if (!Code_Function_Find(name, &functionId)) return false;
    const char* functionName = nullptr;
    void* function = nullptr;
    int argumentCount = 0;
    // Only a built-in's table index fills function; for a script or extension id it stays null.
    Code_Function_GET_the_function(functionId, &functionName, &function, &argumentCount);
    VXSetScriptRef(out);
    static_cast<CScriptRef*>(out->pObj)->m_callCpp = reinterpret_cast<JSNativeFunction>(function);
    return true;
}

}  // namespace

void Variable_Global_Init()
{
    ResizeDeclared(0);
    ResizeDeclared(kDeclaredInitial);
}

void Variable_Global_Restore(RValue* values, int count, const uint8_t* flags, int flagCount)
{
    if (g_pGlobal != nullptr) {
        ContextStackScope context(g_pGlobal);
        // values[i] goes to user variable i; the cell keeps its own flags, and the source is left
        // undefined once its value has moved into the global.
        for (int i = 0; i < count; ++i) {
            RValue* cell = ObjectVarCell(g_pGlobal, VARIABLE_ID_FIRST_USER + i);
            FREE_RValue(cell);
            const uint32_t cellFlags = cell->flags;
            *cell = values[i];
            cell->flags = cellFlags;
            SetUndefined(&values[i]);
        }
    }
    // With no flags there are no declarations, so the table is freed rather than resized.
    if (flagCount == 0) {
        Variable_Global_Free();
        return;
    }
    ResizeDeclared(flagCount);
    std::memcpy(globdecl, flags, static_cast<size_t>(flagCount));
}

void Variable_Global_Free()
{
    MemoryManager::Free(globdecl);
    globdecl = nullptr;
    globdecl_length = 0;
}

void Variable_Global_Declare(int id)
{
    if (id < VARIABLE_ID_FIRST_USER) return;
    const int k = id - VARIABLE_ID_FIRST_USER;
    if (k >= globdecl_length) {
        // One step of growth; an id further out grows the table far enough to hold it.
        int length = globdecl_length + kDeclaredGrowth;
        if (k >= length) length = k + 1;
        ResizeDeclared(length);
    }
    globdecl[k] = 1;
}

bool Variable_Global_Declared(int id)
{
    if (id < VARIABLE_ID_FIRST_USER) return false;
    const int k = id - VARIABLE_ID_FIRST_USER;
    // Ids past the table count as undeclared.
    return k < globdecl_length && globdecl[k] != 0;
}

bool Variable_Global_GetVar(int id, int index, RValue* out, bool prepare, bool grow)
{
    // With no global object, or one without variables, the read fails and out is left untouched.
    if (g_pGlobal == nullptr || g_pGlobal->m_nvars == 0) return false;
    RValue* cell = ObjectVarCell(g_pGlobal, id);
    // With prepare set, a non-array cell becomes an empty array before the indexed read.
    if (prepare && (cell->kind & KIND_MASK) != VALUE_ARRAY) MakeEmptyArray(cell, g_pGlobal);
    g_pGetRValueContainer = g_pGlobal;
    bool result = false;
    // The container pointer is cleared on both return and exception.
    try {
        result = GET_RValue(out, cell, g_pGlobal, index, prepare, grow);
    } catch (...) {
        g_pGetRValueContainer = nullptr;
        throw;
    }
    g_pGetRValueContainer = nullptr;
    // Only an unset result tries the function fallback.
    if (IsUnset(out) && FunctionFallback(id, out)) return true;
    return result;
}

void Variable_Global_SetVar(int id, int index, RValue* value)
{
    if (g_pGlobal == nullptr) return;
    ContextStackScope scope(g_pGlobal);
    if (g_pGlobal->m_nvars == 0) return;
    RValue* cell = ObjectVarCell(g_pGlobal, id);
    const uint32_t flags = cell->flags;
    const bool wasUnset = IsUnset(cell);
    SET_RValue(cell, value, g_pGlobal, index);
    // A new global gets flags 7; an existing one keeps its flags across the write.
    cell->flags = wasUnset ? kNewPropertyFlags : flags;
}

void Variable_Scope_SetVar(int id, int index, RValue* value)
{
    VXObjectBase* owner = nullptr;
    RValue* cell = nullptr;
    // The first scope in the chain whose cell is set owns the variable.
    for (VXObjectBase* scope = g_pScopeHead; scope != nullptr; scope = scope->m_pNextObject) {
        if (scope->m_nvars == 0) continue;
        RValue* c = ObjectVarCell(scope, id);
        if (!IsUnset(c)) {
            owner = scope;
            cell = c;
            break;
        }
    }
    if (cell == nullptr) {
        // Without a head scope that holds variables there is nowhere to write.
        if (g_pScopeHead == nullptr || g_pScopeHead->m_nvars == 0) return;
        // When no scope holds it, the head scope receives it.
        owner = g_pScopeHead;
        cell = ObjectVarCell(owner, id);
    }
    if (HoldsAccessor(cell)) {
        // The accessor stays in place: its setter takes the value, run on the scope holding it.
        RValue accessor = *cell;
        // Only the copy's kind becomes object for the setter call; the cell itself is unchanged.
        accessor.kind = VALUE_OBJECT;
        Call_Accessor_Set(owner, value, &accessor);
        return;
    }
    const uint32_t flags = IsUnset(cell) ? kNewPropertyFlags : cell->flags;
    {
        // The owner is the current context only during the write.
        ContextStackScope context(owner);
        SET_RValue(cell, value, owner, index);
    }
    cell->flags = flags;
}

bool Variable_Scope_DeleteVar(int id, int index)
{
    for (VXObjectBase* scope = g_pScopeHead; scope != nullptr; scope = scope->m_pNextObject) {
        if (scope->m_nvars == 0) continue;
        RValue* cell = ObjectVarCell(scope, id);
        RValue temp;
        SetUnset(&temp);
        // The read goes through GET_RValue, so an indexed element counts as held only when it is
        // set.
        GET_RValue(&temp, cell, scope, index);
        const bool held = !IsUnset(&temp);
        FREE_RValue(&temp);
        if (!held) continue;
        // A non-configurable variable refuses deletion and ends the search.
        if ((cell->flags & kConfigurable) == 0) return false;
        RValue unset;
        SetUnset(&unset);
        ContextStackScope context(scope);
        SET_RValue(cell, &unset, scope, index);
        return true;
    }
    // A variable no scope holds counts as deleted.
    return true;
}
