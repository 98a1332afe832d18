#include "debug/debug_vm_hooks.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "debug/debug_link.h"
#include "debug/debug_state.h"
#include "debug/debug_wire.h"
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "value/object_base.h"
#include "value/rvalue.h"

namespace {

// Breakpoint conditions arrive inside a request that is freed once answered; the table only
// points at them, so the copies live here until the breakpoint goes.
std::map<uint32_t*, std::vector<uint8_t>> g_conditions;

// The code word at offset of the entry's bytecode, or null when there is no instruction there.
uint32_t* CodeWord(int codeIndex, uint32_t offset)
{
    const CCode* code = DbgHandles::CodeEntry(codeIndex);
    if (code == nullptr || offset > uint32_t(INT32_MAX)) return nullptr;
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
    // A break word still in the code (the held-game thread serves requests with it written)
    // would outlive its entry: put the instruction back first.
    if (const VMBreakpoint* b = VM::GetBreakpoint(word)) *word = b->savedWord;
    VM::ClearBreakpoint(word);
    g_conditions.erase(word);
}

void ResetBreakpoints()
{
    VM::ClearBreakpointsFromMemory();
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
    VMExec* current = g_pCurrentExec;
    VXObjectBase* self = current != nullptr ? current->pSelf : nullptr;
    VXObjectBase* other = current != nullptr ? current->pOther : nullptr;
    // The script's own scope, made now if it has not touched a local yet, so what the expression
    // sets is what the script reads.
    VXObjectBase* locals = current != nullptr ? VM_Locals(current) : nullptr;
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

// ---- The paused activation ----

constexpr int kMaxFramesPerActivation = 100;

// Flag bits of the state request.
constexpr int kFlagLocals = 16, kFlagSelfBuiltIns = 32, kFlagCallStack = 64;

void WriteLocals(DbgWriter& w, VXObjectBase* scope, bool enable)
{
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    // A locals scope keeps its variables in slots, numbered by the slot; others in the map.
    if (enable && scope != nullptr && scope->m_yyvars != nullptr) {
        for (uint32_t i = 0; i < scope->m_nvars; ++i) {
            if (KIND_RValue(&scope->m_yyvars[i]) == VALUE_UNSET) continue;
            w.S32(static_cast<int32_t>(i));
            VM::WriteRValueToBuffer(&scope->m_yyvars[i], w);
            ++n;
        }
    }
    const auto* map = scope != nullptr ? scope->m_yyvarsMap : nullptr;
    if (enable && map != nullptr && map->m_elements != nullptr) {
        for (int i = 0; i < map->m_curSize; ++i) {
            const auto& e = map->m_elements[i];
            if (e.hash == 0 || e.v == nullptr) continue;
            w.S32(e.k);
            VM::WriteRValueToBuffer(e.v, w);
            ++n;
        }
    }
    w.PatchU32(at, n);
}

struct Level {
    const CCode* code;
    int32_t offset;
    VXObjectBase* self;
    VXObjectBase* other;
    int argCount;
    const RValue* args;
    VXObjectBase* locals;
};

void WriteLevel(DbgWriter& w, const Level& l)
{
    w.U64(DbgHandles::ForCode(l.code, 0));
    w.U32(static_cast<uint32_t>(l.offset));
    VM::WriteInstanceID(w, l.self);
    VM::WriteInstanceID(w, l.other);
    const int argc = l.args != nullptr && l.argCount > 0 ? l.argCount : 0;
    w.U32(static_cast<uint32_t>(argc));
    for (int i = 0; i < argc; ++i) VM::WriteRValueToBuffer(&l.args[i], w);
    WriteLocals(w, l.locals, true);
}

// Every level outward from exec: other activations by their own fields, and the script frames
// on each activation's stack, innermost first.
void WriteCallStack(DbgWriter& w, const VMExec* exec, bool enable)
{
    if (!enable) {
        w.U32(0xFFFFFFFFu);
        return;
    }
    const int argc = Argument != nullptr && g_ArgumentCount > 0 ? g_ArgumentCount : 0;
    w.U32(static_cast<uint32_t>(argc));
    for (int i = 0; i < argc; ++i) VM::WriteRValueToBuffer(&Argument[i], w);
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    for (const VMExec* e = exec; e != nullptr; e = e->pPrev) {
        if (e != exec) {
            WriteLevel(w, {e->pCCode, e->offs, e->pSelf, e->pOther, e->argCount, e->pArgs, e->pLocals});
            ++n;
        }
        const VMStackFrame* f = e->pBP;
        for (int k = 0; k < kMaxFramesPerActivation && f != nullptr && f->callerBuffer != nullptr; ++k) {
            // A damaged frame chain ends the listing rather than being followed.
            if (f->marker != VM_FRAME_MARKER) break;
            const auto* args = reinterpret_cast<const RValue*>(e->FromTop(f->callerArgs));
            WriteLevel(w, {f->callerCode, f->returnOffset, f->callerSelf, f->callerOther, f->callerArgCount, args,
                           f->callerLocals});
            ++n;
            if (f->callerFrame < 0 || f->callerFrame > e->stackSize) break;
            f = reinterpret_cast<const VMStackFrame*>(e->FromTop(f->callerFrame));
        }
    }
    w.PatchU32(at, n);
}

bool WriteActivation(std::vector<uint8_t>& out, int flags)
{
    const VMExec* exec = g_pCurrentExec;
    if (exec == nullptr) return false;
    DbgWriter w(out);
    w.U64(DbgHandles::ForCode(exec->pCCode, 0));
    w.U32(static_cast<uint32_t>(exec->offs));
    VM::WriteInstanceID(w, exec->pSelf);
    VM::WriteInstanceID(w, exec->pOther);
    WriteLocals(w, exec->pLocals, (flags & kFlagLocals) != 0);
    if ((flags & kFlagSelfBuiltIns) != 0 && exec->pSelf != nullptr && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE) {
        w.U32(1);
        VM::WriteInstanceBuiltInVariables(w, static_cast<CInstance*>(exec->pSelf));
    } else {
        w.U32(0);
    }
    WriteCallStack(w, exec, (flags & kFlagCallStack) != 0);
    return true;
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
    g_DebuggerVMHooks.writeActivation = &WriteActivation;
    VM_SetDebuggerLoop(&DebuggerLoop);
    VM_SetBreakCondition(&BreakCondition);
}
