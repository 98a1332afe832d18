#include "debug/debug_vm_hooks.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "debug/debug_link.h"
#include "platform/error_raise.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "value/rvalue.h"

namespace {

// Breakpoint conditions arrive inside a request that is freed once answered; the table only
// points at them, so the copies live here until the breakpoint goes.
std::map<uint32_t*, std::vector<uint8_t>> g_conditions;

// The code word at offset of the entry's bytecode, or null when there is no instruction there.
uint32_t* CodeWord(int codeIndex, uint32_t offset)
{
    if (codeIndex < 0 || codeIndex >= g_nCodeEntries || g_ppCodeEntries == nullptr) return nullptr;
    const CCode* code = g_ppCodeEntries[codeIndex];
    if (code == nullptr || code->m_pVM == nullptr || offset > uint32_t(INT32_MAX)) return nullptr;
    VMBuffer* buffer = code->m_pVM;
    if (!buffer->IsInstructionStart(static_cast<int>(offset))) return nullptr;
    return reinterpret_cast<uint32_t*>(buffer->pCode + offset);
}

bool IsInstructionBoundary(int codeIndex, uint32_t offset)
{
    return CodeWord(codeIndex, offset) != nullptr;
}

bool SetBreakpoint(int codeIndex, uint32_t offset, const uint8_t* condition, uint32_t size)
{
    uint32_t* word = CodeWord(codeIndex, offset);
    if (word == nullptr) return false;
    std::vector<uint8_t> copy;
    if (condition != nullptr && size > 0) copy.assign(condition, condition + size);
    VMBreakpoint* b = VM::GetBreakpoint(word);
    if (b == nullptr) {
        VM::SetBreakpoint(word, 0, nullptr);
        b = VM::GetBreakpoint(word);
        if (b == nullptr) return false;  // the table is full
    }
    if (copy.empty()) {
        g_conditions.erase(word);
        b->condition = nullptr;
        b->conditionSize = 0;
    } else {
        std::vector<uint8_t>& kept = g_conditions[word] = std::move(copy);
        b->condition = kept.data();
        b->conditionSize = static_cast<uint32_t>(kept.size());
    }
    return true;
}

void ClearBreakpoint(int codeIndex, uint32_t offset)
{
    uint32_t* word = CodeWord(codeIndex, offset);
    if (word == nullptr) return;
    VM::ClearBreakpoint(word);
    g_conditions.erase(word);
}

void ResetBreakpoints()
{
    VM::ResetBreakpoints();
    g_conditions.clear();
}

bool CurrentStepPosition(int* line, const char** script, int* retCount)
{
    const VMExec* exec = g_pCurrentExec;
    if (exec == nullptr) return false;
    *line = VM::CurrentLine(exec);
    *script = exec->pSource;
    *retCount = VM::CallDepth();
    return true;
}

bool RunExpression(const uint8_t* code, uint32_t size, const char* const* strings, int stringCount, RValue* result)
{
    if (code == nullptr || size == 0 || size > uint32_t(INT32_MAX)) return false;
    // A copy: the run patches nothing, but the buffer's tables index into code it may not outlive.
    std::vector<uint8_t> bytes(code, code + size);
    VMBuffer buffer(bytes.data(), static_cast<int>(size), 0, 0);
    const std::string why = buffer.Validate(g_nVMStrings);
    if (!why.empty()) return false;
    buffer.validated = 1;
    const VMExec* current = g_pCurrentExec;
    VXObjectBase* self = current != nullptr ? current->pSelf : nullptr;
    VXObjectBase* other = current != nullptr ? current->pOther : nullptr;
    VXObjectBase* locals = current != nullptr ? current->pLocals : nullptr;
    const bool savedSuppress = g_fSuppressErrors, savedOccured = Code_Error_Occured;
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    bool ok = true;
    try {
        ok = VM::ExecExpression(&buffer, self, other, locals, strings, stringCount, result);
    } catch (const VXQSLException&) {
        ok = false;  // a throw nothing in the expression caught
    } catch (const std::exception&) {
        ok = false;
    }
    ok = ok && !Code_Error_Occured;
    g_fSuppressErrors = savedSuppress;
    Code_Error_Occured = savedOccured;
    return ok;
}

void DebuggerLoop(VMExec*)
{
    DebuggerMessageLoop();
}

bool BreakCondition(const uint8_t* condition, uint32_t size, RValue* result)
{
    if (!Debug_ExecuteBreakCondition(condition, size, result)) return false;
    // A condition that could not run answers with text; it stops, as a failed evaluation does.
    return result->kind != VALUE_STRING;
}

}  // namespace

void DebugVM_InstallHooks()
{
    g_DebuggerVMHooks.clearBreakpointsFromMemory = &VM::ClearBreakpointsFromMemory;
    g_DebuggerVMHooks.writeBreakpointsToMemory = &VM::WriteBreakpointsToMemory;
    g_DebuggerVMHooks.resetBreakpoints = &ResetBreakpoints;
    g_DebuggerVMHooks.setBreakpoint = &SetBreakpoint;
    g_DebuggerVMHooks.clearBreakpoint = &ClearBreakpoint;
    g_DebuggerVMHooks.isInstructionBoundary = &IsInstructionBoundary;
    g_DebuggerVMHooks.currentStepPosition = &CurrentStepPosition;
    g_DebuggerVMHooks.runExpression = &RunExpression;
    VM_SetDebuggerLoop(&DebuggerLoop);
    VM_SetBreakCondition(&BreakCondition);
}
