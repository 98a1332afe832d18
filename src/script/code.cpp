/*
 * Makes, stores and runs code entries. Each entry binds to the compiled-function table or, when
 * the compiled runner is off, to bytecode. Code_CreateEntry builds a CCode, which the constructor
 * pushes onto the list headed by g_pFirstCode, and stores it in a growable table read by
 * Code_GetEntry. Code_Execute and Code_Execute_Special both go to ExecuteIt, which dispatches on
 * m_kind. Code_Function_BindCompiled, run at the end of loading, writes runner ids into the
 * compiled code's link records.
 */
#include "script/code.h"

#include <cstring>
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "platform/error_raise.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/interp.h"
#include "script/interp_load.h"
#include "script/profiler.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/vx_rvalue.h"

// Chooses the constructor's binding: true looks the index up in g_pLLVMVars, false hands it to
// Code_BindBytecode.
bool g_fVXC = true;
bool g_fCompiledToVM = false;

SLLVMVars* g_pLLVMVars = nullptr;
PFUNC_SetLLVMVar g_pSetLLVMVar = nullptr;
int g_nVXCode = 0;
SVXStackTrace** g_ppVXStackTrace = nullptr;

// g_nCodeEntries is the table's capacity and g_nCodeCurrEntry the number of positions handed out
// so far.
CCode** g_ppCodeEntries = nullptr;
int g_nCodeEntries = 0;
int g_nCodeCurrEntry = 0;
CCode* g_pFirstCode = nullptr;
int g_TotalCodeBlocks = 0;
uint8_t Argument_Relative = 0;

// Each prefix is compared over exactly its literal's length (10 and 16), so any name that merely
// starts with one of them counts, and null never does.
bool Code_IsScriptName(const char* name)
{
    return name != nullptr &&
           (std::strncmp(name, "qsl_Script", 10) == 0 || std::strncmp(name, "qsl_GlobalScript", 16) == 0);
}

CCode::CCode(int index, bool flag)
{
    // The top bit is kept apart from the index: 0x80000005 gives m_index 5 and m_flags 0x80000000.
    m_index = static_cast<uint32_t>(index) & 0x7FFFFFFFu;
    m_flags = static_cast<uint32_t>(index) & 0x80000000u;
    if (g_fVXC) {
        // The code index comes from the data file: one outside the compiled table binds to
        // nothing, so the entry runs nothing instead of reading past the table.
        if (g_pLLVMVars && g_pLLVMVars->pFunctions && m_index < static_cast<uint32_t>(g_nVXCode)) {
            m_pFunction = &g_pLLVMVars->pFunctions[m_index];
            m_pName = m_pFunction->pName;
            m_isScript = Code_IsScriptName(m_pName) ? 1 : 0;
        }
        m_pText = "";
        m_pSource = m_pText;
    } else {
        Code_BindBytecode(this, m_index, m_flags);
    }
    // flag false gives kind 1 and true gives kind 2; ExecuteIt runs the body for both, and only
    // Code_Report_Error tells them apart.
    m_kind = 1 + (flag ? 1 : 0);
    // m_value starts unset and is only read for kind 3.
    SetUnset(&m_value);

    // Pushing at the head keeps the list newest first and costs nothing per entry.
    m_pNext = g_pFirstCode;
    g_pFirstCode = this;
    ++g_TotalCodeBlocks;
}

CCode::~CCode()
{
    if (!m_unlinked) {
        // Walking a pointer to the link removes the head and a middle node the same way; an
        // m_unlinked entry skips the walk, so g_TotalCodeBlocks is not lowered for it.
        for (CCode** link = &g_pFirstCode; *link; link = &(*link)->m_pNext) {
            if (*link == this) {
                *link = m_pNext;
                --g_TotalCodeBlocks;
                break;
            }
        }
    }
    FREE_RValue(&m_value);
}

VXObjectBase* CCode::GetStatic()
{
    // Made on first call, so functions whose statics are never read allocate nothing.
    if (m_pStatic == nullptr) m_pStatic = Code_CreateStatic();
    return m_pStatic;
}

VXObjectBase* Code_CreateStatic()
{
    // The shared prototype is made once, by the first static struct that needs it.
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    RValue v;
    SetUndefined(&v);
    VXSetInstance(&v);
    VXObjectBase* statics = v.pObj;
    statics->m_prototype = g_VXJSStandardBuiltInObjectPrototype;
    DeterminePotentialRoot(statics, g_VXJSStandardBuiltInObjectPrototype);
    statics->m_class = "[[Method]]";
    statics->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    statics->m_getOwnProperty = JS_DefaultGetOwnProperty;
    AddGlobalObject(statics);
    return statics;
}

int Code_CreateEntry(unsigned index, bool flag)
{
    if (g_nCodeCurrEntry >= g_nCodeEntries) {
        // The first growth sizes the table to g_nVXCode; later ones grow it by half, e.g. 10 to
        // (31)/2 = 15.
        int capacity = g_nCodeEntries == 0 ? g_nVXCode : (3 * g_nCodeEntries + 1) / 2;
        // A game without code entries still gets room for the one being added.
        if (capacity <= g_nCodeCurrEntry) capacity = g_nCodeCurrEntry + 1;
        MemoryManager::SetLength(reinterpret_cast<void**>(&g_ppCodeEntries), sizeof(CCode*) * static_cast<size_t>(capacity),
                                 __FILE__, __LINE__);
        g_nCodeEntries = capacity;
    }
    CCode* code = nullptr;
    // With neither mode on, or with index 0xFFFFFFFF, the slot holds null, but the position is
    // still used up.
    if ((g_fVXC || g_fCompiledToVM) && index != 0xFFFFFFFFu) code = new CCode(static_cast<int>(index), flag);
    g_ppCodeEntries[g_nCodeCurrEntry] = code;
    // Returns the position just filled, then advances the count.
    return g_nCodeCurrEntry++;
}

CCode* Code_GetEntry(int position)
{
    // Positions not yet handed out give null, just like slots created empty.
    if (position < 0 || position >= g_nCodeCurrEntry) return nullptr;
    return g_ppCodeEntries[position];
}

namespace {
bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*argRelative*/)
{
    // Cleared before every run, even with no code, so Code_Report_Error can report the next error.
    Code_Error_Occured = false;
    if (code == nullptr) return true;
    switch (code->m_kind) {
    case 1:
    case 2:
        if (code->m_pFunction) {
            // The scope times the call until the end of this branch.
            ProfileScope profile(PROFILE_KIND_CODE, static_cast<int>(code->m_index));
            if (code->m_isScript == 1) {
                // A caller without a result value still gets the script run; its result is dropped.
                VXRValue scratch;
                VXRValue& out = result ? *static_cast<VXRValue*>(result) : scratch;
                code->m_pFunction->pFunc.script(self, other, out, 0, nullptr);
            } else {
                code->m_pFunction->pFunc.event(self, other);
            }
        } else if (code->m_pVM != nullptr && code->m_pVM->size > 0) {
            ProfileScope profile(PROFILE_KIND_CODE, static_cast<int>(code->m_index));
            // The argument count is passed only when an Argument array exists, so a stale
            // g_ArgumentCount is never used without one.
            VM::Exec(code, reinterpret_cast<VXObjectBase*>(self), reinterpret_cast<VXObjectBase*>(other), result, nullptr,
                     Argument != nullptr ? g_ArgumentCount : 0, Argument);
        }
        break;
    case 3:
        // Kind 3 runs nothing; it copies its stored value, or does nothing when the caller wants
        // no result.
        if (result) COPY_RValue(result, &code->m_value);
        break;
    default:
        break;
    }
    return true;
}
}  // namespace

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int argRelative)
{
    // Both entry points forward unchanged to ExecuteIt, and argRelative is not used there.
    return ExecuteIt(self, other, code, result, argRelative);
}

bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int argRelative)
{
    return ExecuteIt(self, other, code, result, argRelative);
}

int Code_Main_GET_Argument_Relative()
{
    // Any nonzero stored value reads as 1.
    return Argument_Relative ? 1 : 0;
}

void Code_Main_SET_Argument_Relative(int value)
{
    // Only exactly 1 sets the flag; 2 or -1 clear it.
    Argument_Relative = value == 1 ? 1 : 0;
}

void FINALIZE_Code_Main()
{
}

void Code_Function_BindCompiled(SLLVMVars* vars)
{
    if (vars == nullptr) return;
    if (vars->ppFuncs) {
        for (SCompiledSymbol** p = vars->ppFuncs; *p; ++p) {
            // Seeded with -1 for the case where the lookup finds nothing.
            int id = -1;
            Code_Function_Find((*p)->pName, &id);
            (*p)->id = id;
        }
    }
    if (vars->pFunctions) {
        for (int i = 0; i < vars->nCodeEntries; ++i) {
            SCompiledFunction& f = vars->pFunctions[i];
            if (f.pSymbol == nullptr) continue;
            int id = -1;
            // Only an id above 0 is written, so a lookup that fails or yields 0 leaves the link
            // record as it was.
            if (Code_Function_Find(f.pName, &id) && id > 0) f.pSymbol->id = id;
        }
    }
}
