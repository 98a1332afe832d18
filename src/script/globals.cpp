#include "script/globals.h"

#include <cstring>
#include <vector>
#include "buffer/buffer.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "buffer/value_serialise.h"

uint8_t* globdecl = nullptr;
int globdecl_length = 0;

namespace {

constexpr int kDeclaredInitial = 10000;
constexpr int kDeclaredGrowth = 1000;
// Attributes of a new property: enumerable, configurable, writable.
constexpr uint32_t kNewPropertyFlags = 7;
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
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->pObj != nullptr &&
           v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

void MakeEmptyArray(RValue* cell, VXObjectBase* parent)
{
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
    if (!Code_Function_Find(name, &functionId)) return false;
    const char* functionName = nullptr;
    void* function = nullptr;
    int argumentCount = 0;
    Code_Function_GET_the_function(functionId, &functionName, &function, &argumentCount);
    VXSetScriptRef(out);
    static_cast<CScriptRef*>(out->pObj)->m_callCpp = reinterpret_cast<JSNativeFunction>(function);
    return true;
}

class ScratchValues {
public:
    ~ScratchValues()
    {
        for (RValue& v : values) FREE_RValue(&v);
    }
    std::vector<RValue> values;
};

void DamagedSave()
{
    VXError("Save game data is damaged: the global variables cannot be restored");
}

}  // namespace

void Variable_Global_Init()
{
    ResizeDeclared(0);
    ResizeDeclared(kDeclaredInitial);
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
    return k < globdecl_length && globdecl[k] != 0;
}

bool Variable_Global_GetVar(int id, int index, RValue* out, bool prepare, bool grow)
{
    if (g_pGlobal == nullptr || g_pGlobal->m_nvars == 0) return false;
    RValue* cell = ObjectVarCell(g_pGlobal, id);
    if (prepare && (cell->kind & KIND_MASK) != VALUE_ARRAY) MakeEmptyArray(cell, g_pGlobal);
    g_pGetRValueContainer = g_pGlobal;
    bool result = false;
    try {
        result = GET_RValue(out, cell, g_pGlobal, index, prepare, grow);
    } catch (...) {
        g_pGetRValueContainer = nullptr;
        throw;
    }
    g_pGetRValueContainer = nullptr;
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
    cell->flags = wasUnset ? kNewPropertyFlags : flags;
}

void Variable_Scope_SetVar(int id, int index, RValue* value)
{
    VXObjectBase* owner = nullptr;
    RValue* cell = nullptr;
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
        owner = g_pScopeHead;
        cell = ObjectVarCell(owner, id);
    }
    if (HoldsAccessor(cell)) {
        // The accessor stays in place: its setter runs once accessor calls exist.
        VXError("Unable to set variable %s: accessor setters are not available yet", Code_Variable_Find_Name(-1, id));
        return;
    }
    const uint32_t flags = IsUnset(cell) ? kNewPropertyFlags : cell->flags;
    {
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
        GET_RValue(&temp, cell, scope, index);
        const bool held = !IsUnset(&temp);
        FREE_RValue(&temp);
        if (!held) continue;
        if ((cell->flags & kConfigurable) == 0) return false;
        RValue unset;
        SetUnset(&unset);
        ContextStackScope context(scope);
        SET_RValue(cell, &unset, scope, index);
        return true;
    }
    return true;
}

void Variable_Global_Serialise(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    RValue item;
    item.v64 = 0;
    item.flags = 0;
    item.kind = VALUE_REAL;
    item.val = g_nGlobalVariables;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < g_nGlobalVariables; ++i) {
        const RValue* cell = g_pGlobal != nullptr ? ObjectVarReadCell(g_pGlobal, VARIABLE_ID_FIRST_USER + i) : nullptr;
        RValue unset;
        SetUnset(&unset);
        RValue_Serialise(cell != nullptr ? cell : &unset, buffer);
    }
    item.val = globdecl_length;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < globdecl_length; ++i) {
        item.val = globdecl[i] != 0 ? 1.0 : 0.0;
        buffer->Write(eBuffer_S32, &item);
    }
}

bool Variable_Global_DeSerialise(IBuffer* buffer)
{
    if (buffer == nullptr) return false;
    RValue item;
    SetUndefined(&item);
    buffer->Read(eBuffer_S32, &item);
    const int count = VXGetInt32(&item, 0);
    FREE_RValue(&item);
    if (count != g_nGlobalVariables) {
        VXError("Save game format has changed");
        return false;
    }

    // Everything is read before anything changes, so a damaged block leaves the game as it was.
    ScratchValues read;
    read.values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNDEFINED;
        const bool ok = RValue_DeSerialise(&v, buffer, g_pGlobal);
        read.values.push_back(v);
        if (!ok) {
            DamagedSave();
            return false;
        }
    }
    SetUndefined(&item);
    const int readResult = buffer->Read(eBuffer_S32, &item);
    const int flagCount = readResult == 0 ? VXGetInt32(&item, 0) : -1;
    FREE_RValue(&item);
    // Each flag takes 4 bytes of what the buffer still holds.
    const int64_t remaining = int64_t(buffer->m_Size) - buffer->m_BufferIndex;
    if (flagCount < 0 || int64_t(flagCount) * 4 > remaining) {
        DamagedSave();
        return false;
    }
    std::vector<uint8_t> flags(static_cast<size_t>(flagCount));
    for (int i = 0; i < flagCount; ++i) {
        SetUndefined(&item);
        if (buffer->Read(eBuffer_S32, &item) != 0) {
            FREE_RValue(&item);
            DamagedSave();
            return false;
        }
        flags[static_cast<size_t>(i)] = VXGetInt32(&item, 0) != 0 ? 1 : 0;
        FREE_RValue(&item);
    }

    if (g_pGlobal != nullptr) {
        ContextStackScope context(g_pGlobal);
        for (int i = 0; i < count; ++i) {
            RValue* cell = ObjectVarCell(g_pGlobal, VARIABLE_ID_FIRST_USER + i);
            FREE_RValue(cell);
            const uint32_t cellFlags = cell->flags;
            *cell = read.values[static_cast<size_t>(i)];
            cell->flags = cellFlags;
            SetUndefined(&read.values[static_cast<size_t>(i)]);
        }
    }
    if (flagCount == 0) {
        Variable_Global_Free();
    } else {
        ResizeDeclared(flagCount);
        std::memcpy(globdecl, flags.data(), flags.size());
    }
    return true;
}
