/*
 * Runs compiled script bytecode. Each call builds an activation (VMExec) with its own stack block,
 * which holds the arguments and a base frame, and links it into the chain of running activations.
 * It then drives either a fast release loop over the buffer's decoded ops or a debug loop that
 * checks single steps before every instruction. Script calls push frames inside the activation;
 * PerformReturn pops them and restores the caller's state. A script exception finds the nearest
 * frame with a live try record, releases the stack values of every level it leaves, and resumes at
 * that record's catch or finally offset.
 */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include "platform/bucket.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "script/interp_handlers.h"
#include "script/interp_shapes.h"
#include "script/script.h"
#include "value/method_call.h"
#include "value/script_ref.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

// The innermost running activation; activations chain through pPrev and pNext. Run sets it, the
// Activation destructor puts back pPrev, and both loops set it again after a handler runs.
VMExec* g_pCurrentExec = nullptr;
const bool* g_pVMTraceSwitch = nullptr;
const bool* g_pVMDebugSwitch = nullptr;
// String table and its count, handed to VMBuffer::Validate as g_nVMStrings when an entry is
// checked.
const uint8_t* const* g_ppVMStrings = nullptr;
int g_nVMStrings = 0;

// The value of the exception in flight: VXThrow replaces it with a copy, and the catching
// activation copies it onto its stack when it resumes.
RValue g_exceptionVar = {{0.0}, 0, VALUE_UNDEFINED};
// Set by VXThrow, cleared by F_JSFinishCatch; while it is still set, F_JSFinishFinally carries the
// exception further out.
bool g_fThrownExceptionUnwinding = false;
// Set for each activation UnwindExceptionStack leaves; both loops test it after every handler, and
// ResumeAfterUnwind clears it only in the catching activation.
bool g_fDoExceptionUnwind = false;
// Resume point of the catching activation, taken from its try record: the saved stack position,
// and the argument array and count that were current when the record was made.
uint8_t* g_pExceptionSP = nullptr;
VMExec* g_caughtExec = nullptr;
RValue* g_caughtArg = nullptr;
int g_caughtArgCount = 0;

int g_DebugStepType = -1;
bool g_DoSingleStep = false;
const char* g_SingleStepCurrentScript = nullptr;
int g_SingleStepCurrentLine = -1;
int g_SingleStepRetCount = 0;
bool g_fVMDebuggerConnected = false;
bool g_fVMRestartingGame = false;
bool g_fVMConditionalBreaks = false;

namespace {

// SetBreakpoint and GetBreakpoint use only the first VM_BREAKPOINT_COUNT - 1 entries; the write
// and restore loops walk all of them and skip the free ones.
VMBreakpoint g_breakpoints[VM_BREAKPOINT_COUNT];
// Every entry starts free: nothing has to call VM::Init before the first breakpoint.
[[maybe_unused]] const bool g_breakpointsFree = (VM::ResetBreakpoints(), true);
// Break words may stand in the code: written and not yet taken back, or left behind by an entry
// cleared meanwhile (those stay for good). The release loop then reads every code word.
bool g_breakWordsWritten = false;
bool g_breakWordsOrphaned = false;
// Hooks installed from outside; null means none is installed.
PFUNC_VMDebuggerLoop g_debuggerLoop = nullptr;
PFUNC_VMBreakCondition g_breakCondition = nullptr;
// The stack page pool is set up lazily, by the first Run.
bool g_stackPagesReady = false;

// Reads the 4-byte instruction word through memcpy, so the code bytes need no particular
// alignment; the word comes out in host byte order.
inline uint32_t WordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Unroots the locals scope before freeing it; null is ignored.
void FreeLocals(VXObjectBase* locals)
{
    if (locals == nullptr) return;
    RemoveGCRoot(locals);
    VXObjectBase::Free(locals, false);
}

// Frames refer to one another by offset from the stack top, because stack growth moves the block.
// A negative offset (the base frame stores -1) means there is no caller frame.
VMStackFrame* FrameAt(const VMExec* exec, int32_t offset)
{
    return offset < 0 ? nullptr : reinterpret_cast<VMStackFrame*>(exec->FromTop(offset));
}

// Reports the error and aborts; callers need no recovery path after it.
[[noreturn]] void CorruptStack(const char* what)
{
    VXErrorC(what);
    std::abort();
}

// Every frame carries VM_FRAME_MARKER; a null frame or a wrong marker counts as a corrupted stack.
void CheckMarker(const VMStackFrame* frame)
{
    if (frame == nullptr || frame->marker != VM_FRAME_MARKER) CorruptStack("interpreter stack corrupted: frame marker missing");
}

// The block came either from stackPages or from MemoryManager, and stackFromPool picks the
// matching free. The pointer is nulled, so a second call does nothing.
void ReleaseStack(VMExec& exec)
{
    if (exec.pStack == nullptr) return;
    if (exec.stackFromPool) stackPages.Free(exec.pStack);
    else MemoryManager::Free(exec.pStack);
    exec.pStack = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

void VMError(VMExec* exec, const char* format, ...)
{
    // The message is cut to 1023 characters. When errors are suppressed it is not shown: only
    // Code_Error_Occured is set, and the activation stops as well.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        VM_Stop(exec);
        return;
    }
    VXError("%s", text);
    // Shown without a throw (before the game's variables exist): the activation still stops.
    VM_Stop(exec);
}

// Only the first stop is recorded: stopIndex gets the running instruction's number (nextIndex - 1)
// and stopRetCount the call depth at that moment. Setting offs to bufferSize ends the loops, and
// retCount 0 keeps RunLoop from treating the end as a script return. FinishLoop later releases
// every level from stopIndex.
void VM_Stop(VMExec* exec)
{
    if (exec == nullptr) return;
    if (exec->stopIndex < 0) {
        exec->stopIndex = exec->nextIndex - 1;
        exec->stopRetCount = exec->retCount;
    }
    exec->offs = exec->bufferSize;
    exec->retCount = 0;
}

// After dispatch offs points past the current word, so the line is looked up at offs - 4; for
// example offs 12 looks up offset 8, and offs 0 looks up 0. Null activation, no debug info or a
// negative line give 0.
int VM_CurrentLine(const VMExec* exec, char** fileName)
{
    if (exec == nullptr || exec->pDebugInfo == nullptr) return 0;
    const int line = VM::DebugLineNumber(VM::DebugInfo(exec->pDebugInfo, exec->offs > 0 ? exec->offs - 4 : 0),
                                         exec->pSource, fileName);
    return line < 0 ? 0 : line;
}

// ---------------------------------------------------------------------------------------------
// Locals, frames, stack

VXObjectBase* VXAllocLocalStackNew(int slots)
{
    // A negative count becomes 0. Slots start as VALUE_UNSET, which the release loop's local fast
    // path refuses, so such a slot goes to the handler.
    if (slots < 0) slots = 0;
    VXObjectBase* obj = VXObjectBase::Alloc(static_cast<uint32_t>(slots), static_cast<int>(VALUE_UNSET), 0, true);
    obj->m_class = "Locals";
    return obj;
}

// Locals are made lazily, and only when none were supplied (localsSupplied 0) and none exist yet.
VXObjectBase* VM_Locals(VMExec* exec)
{
    if (exec->pLocals == nullptr && exec->localsSupplied == 0)
        exec->pLocals = VXAllocLocalStackNew(exec->pCCode != nullptr ? static_cast<int>(exec->pCCode->m_numLocals) : 0);
    return exec->pLocals;
}

// The stack grows downward from Top, and sp must stay at least needed bytes above pStack. The grow
// amount is raised in VM_STACK_STEP steps until that holds. The old contents are copied to the top
// end of the new block, so offsets from the top stay valid while raw pointers shift by delta.
// Example: step 4096, sp 100 bytes above pStack, needed 256: grow stays 4096 and the old bytes
// land at block + 4096. Past VM_STACK_LIMIT, VMError stops the activation and sp comes back
// unchanged.
uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int needed)
{
    if (sp >= exec->pStack + needed) return sp;
    int grow = VM_STACK_STEP;
    while (sp - exec->pStack + grow < needed) grow += VM_STACK_STEP;
    if (static_cast<int64_t>(exec->stackSize) + grow > VM_STACK_LIMIT) {
        VMError(exec, "interpreter stack overflow (more than %d bytes)", VM_STACK_LIMIT);
        return sp;
    }
    const int newSize = exec->stackSize + grow;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
    std::memcpy(block + grow, exec->pStack, static_cast<size_t>(exec->stackSize));
    const ptrdiff_t delta = (block + newSize) - exec->Top();
    auto move = [delta](auto* p) { return p ? reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + delta) : p; };
    // Argument may point at this activation's arguments; if so it has to follow them into the new
    // block.
    const bool argsCurrent = Argument == exec->pArgs;
    exec->pBP = move(exec->pBP);
    exec->pArgs = move(exec->pArgs);
    if (argsCurrent) Argument = exec->pArgs;
    ReleaseStack(*exec);
    exec->pStack = block;
    exec->stackFromPool = false;
    exec->stackSize = newSize;
    return sp + delta;
}

// Pops the frame at pBP. For the base frame (no callerBuffer) only retCount drops and the address
// above the frame comes back. Otherwise the caller's state is restored from the frame; the locals
// are freed (localsSupplied 0), only unrooted (2) or left alone (1); open try records and the
// returning arguments are freed. The caller's sp is what lies above the frame, its 16-byte
// arguments and its pad: with 2 arguments and pad 8 that is frame + 1 plus 40 bytes.
uint8_t* PerformReturn(uint8_t*, VMExec* exec)
{
    VMStackFrame* frame = exec->pBP;
    CheckMarker(frame);
    exec->retCount -= 1;
    if (frame->callerBuffer == nullptr) return reinterpret_cast<uint8_t*>(frame + 1);
    const int returningArgs = exec->argCount;
    RValue* returningArgArray = exec->pArgs;
    // With the code's top flag bit set, self's prototype is put back to the one the frame saved.
    if (exec->pCCode != nullptr && (exec->pCCode->m_flags & 0x80000000u) && exec->pSelf != nullptr)
        exec->pSelf->m_prototype = frame->savedPrototype;
    exec->pSelf = frame->callerSelf;
    exec->pOther = frame->callerOther;
    exec->pCCode = frame->callerCode;
    exec->offs = frame->returnOffset;
    exec->pBuffer = frame->callerBuffer;
    exec->pDebugInfo = frame->callerDebugInfo;
    exec->pSource = frame->callerSource;
    exec->pName = frame->callerName;
    exec->pBP = FrameAt(exec, frame->callerFrame);
    exec->pCode = exec->pBuffer->pCode;
    exec->bufferSize = exec->pBuffer->size;
    if (exec->localsSupplied == 0) FreeLocals(exec->pLocals);
    else if (exec->localsSupplied == 2 && exec->pLocals != nullptr) RemoveGCRoot(exec->pLocals);
    exec->pLocals = frame->callerLocals;
    exec->localsSupplied = frame->callerLocalsSupplied;
    // convertBuffer runs before pHandlers and pIndex are read from the caller's buffer.
    exec->pBuffer->convertBuffer();
    exec->pHandlers = exec->pBuffer->pHandlers;
    exec->pIndex = exec->pBuffer->pIndex;
    exec->nextIndex = exec->pIndex[exec->offs / 4];
    while (frame->pTryInfo != nullptr) {
        VMTryRecord* next = frame->pTryInfo->next;
        MemoryManager::Free(frame->pTryInfo);
        frame->pTryInfo = next;
    }
    for (int i = 0; i < returningArgs; ++i) {
        // Each slot is freed, then set undefined, so it holds no reference afterwards.
        FREE_RValue(&returningArgArray[i]);
        SetUndefined(&returningArgArray[i]);
    }
    exec->pArgs = reinterpret_cast<RValue*>(exec->FromTop(frame->callerArgs));
    exec->argCount = frame->callerArgCount;
    Argument = exec->pArgs;
    g_ArgumentCount = exec->argCount;
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(exec->pSelf));
    return reinterpret_cast<uint8_t*>(frame + 1) + 16 * static_cast<size_t>(returningArgs) + frame->alignPad;
}

// ---------------------------------------------------------------------------------------------
// The loops

namespace {

// Where the loop goes on after an unwind: true when this activation caught the exception.
bool ResumeAfterUnwind(VMExec& exec, uint8_t*& sp)
{
    // Only the activation UnwindExceptionStack chose resumes; any other returns false, so its loop
    // returns and the unwind goes on outward. sp is placed 16 bytes below the saved stack
    // position, so the exception value becomes the one new slot on top; the arguments current at
    // the try are restored.
    if (g_caughtExec != &exec) return false;
    sp = g_pExceptionSP - 16;
    RValue v;
    SetUndefined(&v);
    COPY_RValue(&v, &g_exceptionVar);
    PokeValue(sp, v);
    g_fDoExceptionUnwind = false;
    g_ArgumentCount = g_caughtArgCount;
    Argument = g_caughtArg;
    return true;
}

// Whether a script try block of any activation would take an exception now.
bool FindHandler()
{
    // Walks each activation from the innermost, and in each one up to retCount + 1 frames through
    // callerFrame. The first frame with try records decides for that activation: a record with a
    // catch or finally still set means taken, while a spent record moves the search to the next
    // outer activation. UnwindExceptionStack uses the same search.
    for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev) {
        VMStackFrame* f = e->pBP;
        for (int steps = 0; f != nullptr && steps <= e->retCount; ++steps) {
            CheckMarker(f);
            if (f->pTryInfo != nullptr) {
                if (f->pTryInfo->catchOffset != -1 || f->pTryInfo->finallyOffset != -1) return true;
                break;
            }
            f = FrameAt(e, f->callerFrame);
        }
    }
    return false;
}

// Runs one instruction through the generic handlers.
uint8_t* StepGeneric(VMExec& exec, uint8_t* sp)
{
    // offs moves past the word and its immediate (size from g_paramSize, indexed by bits 16-19
    // when VM_IMMEDIATE_BIT is set) before the handler runs. A handler therefore sees the next
    // instruction's offset and jumps by rewriting it. Bits 24-28 select the handler.
    const uint8_t* at = exec.pCode + exec.offs;
    const uint32_t word = WordAt(at);
    exec.offs += 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
    exec.nextIndex = exec.pIndex[exec.offs / 4];
    exec.instrSP = sp;
    sp = g_instructions[(word >> 24) & 31](word, sp, at + 4, &exec);
    g_pCurrentExec = &exec;
    return sp;
}

// A breakpoint's word met by the release loop (no debugger to stop for): the instruction it
// replaced runs through its own handler, with its own word and length.
uint8_t* RunReplaced(VMExec& exec, uint8_t* sp, const uint8_t* at, VMHandler handler)
{
    // The entry is found by the code address. offs is recomputed from the saved word's own
    // immediate length, which the break word's bits do not carry. A break word with no entry stops
    // the activation with an error.
    const VMBreakpoint* b = VM::GetBreakpoint(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(at)));
    if (b == nullptr) {
        VMError(&exec, "break instruction without a breakpoint at %d", static_cast<int>(at - exec.pCode));
        return sp;
    }
    const uint32_t word = b->savedWord;
    exec.offs = static_cast<int32_t>(at - exec.pCode) + 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
    return handler(word, sp, at + 4, &exec);
}

bool StepStops(VMExec& exec)
{
    // Decides whether the debug loop stops before the instruction at offs. With a step pending,
    // staying on the starting source and line never stops. Into stops on any other line; over
    // stops on any line at a depth no deeper than the start; out also needs a different source.
    // Example: over started at depth 3; inside a call the depth is 4 and nothing stops, and back
    // at 3 the next new line stops.
    if (g_DoSingleStep) return true;
    if (g_DebugStepType < 0 || exec.pSource == nullptr) return false;
    const int line = VM::DebugLineNumber(VM::DebugInfo(exec.pDebugInfo, exec.offs), exec.pSource, nullptr);
    if (exec.pSource == g_SingleStepCurrentScript && line == g_SingleStepCurrentLine) return false;
    const int depth = VM::CallDepth();
    switch (g_DebugStepType) {
    case 0: return true;
    case 1: return depth <= g_SingleStepRetCount;
    case 2: return depth <= g_SingleStepRetCount && exec.pSource != g_SingleStepCurrentScript;
    default: return false;
    }
}

// Gives the buffer's release tables; without them the release functions below do nothing.
const VMShapes* ShapesOf(const VMExec& exec)
{
    return exec.pBuffer != nullptr ? exec.pBuffer->pShapes : nullptr;
}

// Releases what the running code holds below the operands of its instruction number index, the
// layout's top at sp; only entries below limit when one is given.
void ReleaseBelowOperands(const VMExec& exec, int32_t index, uint8_t* sp, const uint8_t* limit = nullptr)
{
    // keep maps each instruction number to a layout node that describes what the code holds on the
    // stack beneath that instruction's operands. An index out of range, or a node below -1,
    // releases nothing. With a limit, only entries below it go.
    const VMShapes* shapes = ShapesOf(exec);
    if (shapes == nullptr || index < 0 || static_cast<size_t>(index) >= shapes->keep.size()) return;
    const int32_t node = shapes->keep[static_cast<size_t>(index)];
    if (node < -1) return;
    VM_ReleaseLayout(*shapes, node, sp, limit);
}

// The instruction number of the call that the frame just popped returned to.
int32_t CallerIndex(const VMExec& exec)
{
    // After a pop, offs is the return offset, just after the call, so its instruction number minus
    // 1 is the call: pIndex[offs / 4] = 7 gives 6.
    return exec.pIndex != nullptr ? exec.pIndex[exec.offs / 4] - 1 : -1;
}

// The activation's running instruction failed or threw: its own operands are its handler's to
// release, everything below them goes now.
void ReleaseCurrentLevel(const VMExec& exec, int32_t index, const uint8_t* limit = nullptr)
{
    // operandBytes gives the size of the instruction's operands. instrSP plus that size is where
    // the values beneath them begin; a negative size or no instrSP releases nothing.
    const VMShapes* shapes = ShapesOf(exec);
    if (shapes == nullptr || index < 0 || static_cast<size_t>(index) >= shapes->operandBytes.size()) return;
    const int32_t bytes = shapes->operandBytes[static_cast<size_t>(index)];
    if (bytes < 0 || exec.instrSP == nullptr) return;
    ReleaseBelowOperands(exec, index, exec.instrSP + bytes, limit);
}

// Pops the running script frame with the values its code still holds at sp (layout node) and
// in the caller below the call; the caller's stack pointer after the call.
uint8_t* PopFrameReleasing(VMExec& exec)
{
    // The caller's values beneath the call's operands are released at the sp the pop returns.
    uint8_t* sp = PerformReturn(nullptr, &exec);
    ReleaseBelowOperands(exec, CallerIndex(exec), sp);
    return sp;
}

// Ends every level of an activation that stopped or that an exception leaves: the running
// instruction's level (number index), then each script frame and its caller's values.
void ReleaseAllLevels(VMExec& exec, int32_t index)
{
    // Only script frames (with a callerBuffer) are popped, and the base frame stays. offs at the
    // end and retCount 0 leave the loops with nothing more to run.
    ReleaseCurrentLevel(exec, index);
    while (exec.retCount > 0 && exec.pBP != nullptr && exec.pBP->callerBuffer != nullptr) PopFrameReleasing(exec);
    exec.offs = exec.bufferSize;
    exec.retCount = 0;
}

}  // namespace

void VM_ReleaseKept(const VMExec* exec, uint8_t* sp)
{
    // nextIndex - 1 is the instruction now running.
    ReleaseBelowOperands(*exec, exec->nextIndex - 1, sp);
}

namespace {

// A script ran off its end: what it left goes, and its caller gets the real 0.
void EndOfCodeReturn(VMExec& exec, uint8_t*& sp)
{
    // The end node (when it is -1 or more) releases what the code still holds; the frame is then
    // popped, and a real 0 is pushed as the call's result on the caller's stack.
    if (const VMShapes* shapes = ShapesOf(exec)) {
        if (shapes->end >= -1) VM_ReleaseLayout(*shapes, shapes->end, sp);
    }
    sp = PerformReturn(sp, &exec);
    sp -= 16;
    PokeValue(sp, RealRValue(0.0));
}

// The release loop's run of the current code until it ends (true) or an exception unwinds past
// this activation (false). It walks the buffer's decoded instructions; the stack limit and the
// locals scope's slots stay in locals. The activation is brought up to date before any handler
// that may read it, and read back after. Handlers whose common plain-value case needs no
// activation state run inline by that case.
bool ReleaseSteps(VMExec& exec, uint8_t*& spRef)
{
    // Working copies: sp is written back to spRef on each way out. ops is indexed by instruction
    // number through pIndex, and red is the stack level below which any dispatch goes to grow
    // first.
    uint8_t* sp = spRef;
    const VMOp* ops = exec.pBuffer->pOps;
    const VMOp* op = ops + exec.pIndex[exec.offs / 4];
    const uint8_t* red = exec.pStack + VM_RED_ZONE;
    // The locals scope's slot array (none: no slots, every local takes its handler).
    const RValue* vars = nullptr;
    RValue* varsOut = nullptr;
    uint32_t nvars = 0;
    // Read again after every handler, since a call or return can change exec.pLocals.
    auto takeLocals = [&]() {
        VXObjectBase* locals = exec.pLocals;
        varsOut = locals != nullptr ? locals->m_yyvars : nullptr;
        vars = varsOut;
        nvars = varsOut != nullptr ? locals->m_nvars : 0;
    };
    takeLocals();
    // Each case ends with a dispatch of its own (a jump through this table), so the processor
    // learns which case tends to follow which. While break words may stand in the code, every
    // instruction goes through the handlers, which read its word.
    static void* const kChecked[FAST_KIND_COUNT] = {
        &&generic, &&end, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic,
        &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic,
        &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic,
        &&generic, &&generic, &&generic, &&generic, &&generic, &&generic, &&generic};
    // Indexed by op->kind; the kinds without a fast case map to generic, and the end kind to end.
    static void* const kCases[FAST_KIND_COUNT] = {
        &&generic, &&end, &&pushloc, &&poploc, &&push4, &&push8, &&pushArg, &&branch, &&branchFalse, &&branchTrue,
        &&convIntVar,
        &&add_vv, &&add_vi, &&add_vd, &&sub_vv, &&sub_vi, &&sub_vd, &&mul_vv, &&mul_vi, &&mul_vd, &&arithmetic,
        &&cmp_vv, &&cmp_vi, &&cmp_vd, &&compare,
        &&add_vv_pop, &&add_vi_pop, &&add_vd_pop, &&sub_vv_pop, &&sub_vi_pop, &&sub_vd_pop, &&mul_vv_pop,
        &&mul_vi_pop, &&mul_vd_pop, &&cmp_vv_bf, &&cmp_vi_bf, &&cmp_vd_bf};
    // kChecked is taken whenever a break word may be present, so RunReplaced sees every
    // breakpoint.
    void* const* cases = g_breakWordsWritten || g_breakWordsOrphaned ? kChecked : kCases;
#define VM_DISPATCH()                 \
    do {                              \
        if (sp < red) goto grow;      \
        goto* cases[op->kind];        \
    } while (0)
#define VM_NEXT()   \
    do {            \
        ++op;       \
        VM_DISPATCH(); \
    } while (0)
// A variable holding a real, as the left operand at sp + at.
#define VM_LEFT_REAL(at, l)                                              \
    if ((Peek<uint32_t>(sp + (at) + 12) & KIND_MASK) != VALUE_REAL) goto generic; \
    const double l = Peek<double>(sp + (at))
// One typed arithmetic case: the left real variable at sp + at, the right operand read by
// right once rightOk holds; the result is a real variable. A fused case stores it straight into
// the local the next instruction pops to, when that local's slot holds no managed value, and
// skips that instruction.
#define VM_ARITHMETIC_CASE(label, OP, at, rightOk, right, fused)                  \
    label : {                                                                     \
        if (!(rightOk)) goto generic;                                             \
        VM_LEFT_REAL(at, l);                                                      \
        const double d = l OP(right);                                             \
        if (fused) {                                                              \
            const auto id = static_cast<uint32_t>(op->x.i);                       \
            if (id < nvars && !IsManaged(&varsOut[id])) {                         \
                PokeReal(reinterpret_cast<uint8_t*>(&varsOut[id]), d);            \
                sp += (at) + 16;                                                  \
                op += 2;                                                          \
                VM_DISPATCH();                                                    \
            }                                                                     \
        }                                                                         \
        sp += (at);                                                               \
        PokeReal(sp, d);                                                          \
        VM_NEXT();                                                                \
    }
// The operand's size is the at argument: 16 for a variable, 4 for an int, 8 for a double; the left
// variable sits just above it. The plain result overwrites that variable. Example for _vi: int at
// sp, variable at sp + 4, sp += 4 and the real goes there. A fused case pops both (sp += at + 16)
// and skips the pop op.
#define VM_RIGHT_IS_REAL ((Peek<uint32_t>(sp + 12) & KIND_MASK) == VALUE_REAL)
#define VM_ARITHMETIC(name, OP)                                                              \
    VM_ARITHMETIC_CASE(name##_vv, OP, 16, VM_RIGHT_IS_REAL, Peek<double>(sp), false)         \
    VM_ARITHMETIC_CASE(name##_vv_pop, OP, 16, VM_RIGHT_IS_REAL, Peek<double>(sp), true)      \
    VM_ARITHMETIC_CASE(name##_vi, OP, 4, true, Peek<int32_t>(sp), false)                     \
    VM_ARITHMETIC_CASE(name##_vi_pop, OP, 4, true, Peek<int32_t>(sp), true)                  \
    VM_ARITHMETIC_CASE(name##_vd, OP, 8, true, Peek<double>(sp), false)                      \
    VM_ARITHMETIC_CASE(name##_vd_pop, OP, 8, true, Peek<double>(sp), true)

    VM_DISPATCH();

// A raw 16-byte copy, so managed values and unset slots take the handler instead.
pushloc: {
    const auto id = static_cast<uint32_t>(op->x.i);
    if (id >= nvars) goto generic;
    const RValue* cell = &vars[id];
    if ((cell->kind & KIND_MASK) == VALUE_UNSET || IsManagedKind(cell->kind)) goto generic;
    sp -= 16;
    Copy16(sp, cell);
    VM_NEXT();
}
// The raw copy is taken only when neither the popped value nor the slot's old value is managed.
poploc: {
    const auto id = static_cast<uint32_t>(op->x.i);
    if (id >= nvars) goto generic;
    RValue* cell = &varsOut[id];
    if (IsManagedKind(Peek<uint32_t>(sp + 12)) || IsManaged(cell)) goto generic;
    Copy16(cell, sp);
    sp += 16;
    VM_NEXT();
}
// The int immediate comes from the decoded op, not from the code bytes.
push4:
    sp -= 4;
    Poke<int32_t>(sp, op->x.i);
    VM_NEXT();
push8:
    sp -= 8;
    Poke<int64_t>(sp, op->x.l);
    VM_NEXT();
// Out-of-range, managed or unset arguments take the handler.
pushArg: {
    const int n = op->x.i;
    if (n >= g_ArgumentCount || IsManaged(&Argument[n]) || (Argument[n].kind & KIND_MASK) == VALUE_UNSET) goto generic;
    sp -= 16;
    Copy16(sp, &Argument[n]);
    VM_NEXT();
}
// x.i is the target's op index, not a byte offset.
branch:
    op = ops + op->x.i;
    VM_DISPATCH();
// Pops the 4-byte int condition and branches when it is 0; branchTrue branches when it is
// non-zero.
branchFalse:
    sp += 4;
    if (Peek<int32_t>(sp - 4) == 0) goto branch;
    VM_NEXT();
branchTrue:
    sp += 4;
    if (Peek<int32_t>(sp - 4) != 0) goto branch;
    VM_NEXT();
// Widens the 4-byte int at sp into a 16-byte real variable: sp moves down 12, so with the int at
// 1000..1004 the variable fills 988..1004.
convIntVar: {
    const int32_t v = Peek<int32_t>(sp);
    sp -= 12;
    PokeReal(sp, v);
    VM_NEXT();
}
    VM_ARITHMETIC(add, +)
    VM_ARITHMETIC(sub, -)
    VM_ARITHMETIC(mul, *)
arithmetic: {
    // PlainReals reads the operand types from op->types (shifted into bits 16 and up) and gives
    // both values and the operand bytes; detail 0 adds, 1 subtracts, anything else multiplies.
    double l, r;
    int bytes;
    bool var;
    if (!PlainReals(static_cast<uint32_t>(op->types) << 16, sp, l, r, bytes, var)) goto generic;
    sp = PushPlainReal(sp, bytes, var, op->detail == 0 ? l + r : op->detail == 1 ? l - r : l * r);
    VM_NEXT();
}
// Comparisons of plain reals by the epsilon; NaNs and infinities take the handler. A fused case
// takes the branch-if-false after it at once.
#define VM_COMPARE(bytes)                                                               \
    do {                                                                                \
        if (!std::isfinite(l - r)) goto generic;                                        \
        sp += (bytes) - 4;                                                              \
        Poke<int32_t>(sp, VM_Decide(op->detail, l - r, g_QSLMathEpsilon) ? 1 : 0);      \
        VM_NEXT();                                                                      \
    } while (0)
// Pops every operand. True goes to op + 2, past the branch-if-false that follows; false goes to
// the compare op's own x.i target. isfinite(l - r) also fails when either value is NaN or
// infinite.
#define VM_COMPARE_BRANCH(bytes)                                                        \
    do {                                                                                \
        if (!std::isfinite(l - r)) goto generic;                                        \
        sp += (bytes);                                                                  \
        op = VM_Decide(op->detail, l - r, g_QSLMathEpsilon) ? op + 2 : ops + op->x.i;   \
        VM_DISPATCH();                                                                  \
    } while (0)
// bytes is the size of both operands: 32, 20 or 24. VM_COMPARE leaves a single 4-byte int in their
// place, so vv moves sp up 28.
#define VM_COMPARE_CASES(suffix, FINISH)                                                \
    cmp_vv##suffix : {                                                                  \
        if ((Peek<uint32_t>(sp + 12) & KIND_MASK) != VALUE_REAL) goto generic;          \
        VM_LEFT_REAL(16, l);                                                            \
        const double r = Peek<double>(sp);                                              \
        FINISH(32);                                                                     \
    }                                                                                   \
    cmp_vi##suffix : {                                                                  \
        VM_LEFT_REAL(4, l);                                                             \
        const double r = Peek<int32_t>(sp);                                             \
        FINISH(20);                                                                     \
    }                                                                                   \
    cmp_vd##suffix : {                                                                  \
        VM_LEFT_REAL(8, l);                                                             \
        const double r = Peek<double>(sp);                                              \
        FINISH(24);                                                                     \
    }
    // Only vv checks the right operand's kind; the vi and vd right operands are raw numbers.
    VM_COMPARE_CASES(, VM_COMPARE)
    VM_COMPARE_CASES(_bf, VM_COMPARE_BRANCH)
compare: {
    double l, r;
    int bytes;
    bool var;
    if (!PlainReals(static_cast<uint32_t>(op->types) << 16, sp, l, r, bytes, var)) goto generic;
    VM_COMPARE(bytes);
}
// Before growing, the activation's position is brought up to date, so an overflow error stops at
// this op. After growth red is rebased and the same op runs again.
grow:
    exec.offs = op->offs;
    exec.nextIndex = static_cast<int32_t>(op - ops) + 1;
    exec.instrSP = sp;
    sp = CheckForStackResize(sp, &exec);
    if (exec.offs >= exec.bufferSize) {  // the stack could not grow: stopped
        spRef = sp;
        return true;
    }
    red = exec.pStack + VM_RED_ZONE;
    goto* cases[op->kind];
// offs is set to the following op's offset before the handler runs, the same rule as StepGeneric.
// After the handler, a caught exception continues at the offset VM_Jump set; an uncaught one
// leaves. A pIndex entry below 0 means the offset is inside an instruction. ops, red, locals and
// the table are read again, since a call, return, growth or break can change each of them.
generic: {
    const auto cur = static_cast<int32_t>(op - ops);
    const uint8_t* at = exec.pCode + op->offs;
    const uint32_t word = WordAt(at);
    exec.offs = op[1].offs;
    exec.nextIndex = cur + 1;
    exec.instrSP = sp;
    const VMHandler handler = exec.pHandlers[cur];
    sp = word == VM_BREAKPOINT_WORD ? RunReplaced(exec, sp, at, handler) : handler(word, sp, at + 4, &exec);
    if (g_fDoExceptionUnwind) {
        if (!ResumeAfterUnwind(exec, sp)) {
            spRef = sp;
            return false;
        }
        exec.nextIndex = exec.pIndex[exec.offs / 4];
    }
    const int32_t offs = exec.offs;
    if (offs < 0 || (offs & 3) != 0 || sp <= exec.pStack || sp > exec.Top())
        CorruptStack("interpreter stopped: instruction offset or stack pointer out of range");
    if (offs >= exec.bufferSize) {  // ended, or stopped by an error
        spRef = sp;
        return true;
    }
    const int32_t next = exec.pIndex[offs / 4];
    if (next < 0) CorruptStack("interpreter stopped: instruction offset inside an instruction");
    ops = exec.pBuffer->pOps;
    op = ops + next;
    red = exec.pStack + VM_RED_ZONE;
    takeLocals();
    cases = g_breakWordsWritten || g_breakWordsOrphaned ? kChecked : kCases;
    VM_DISPATCH();
}
// The entry's end op: offs and the op's number are recorded, and the run counts as ended.
end:
    exec.offs = op->offs;
    exec.nextIndex = static_cast<int32_t>(op - ops);
    spRef = sp;
    return true;
#undef VM_COMPARE_CASES
#undef VM_COMPARE_BRANCH
#undef VM_COMPARE
#undef VM_ARITHMETIC
#undef VM_ARITHMETIC_CASE
#undef VM_RIGHT_IS_REAL
#undef VM_LEFT_REAL
#undef VM_NEXT
#undef VM_DISPATCH
}

// sp starts at the base frame, the top of the entry code's stack. Each pass runs the current code
// to its end. At retCount 0 the entry code is done; otherwise a called script ran off its end and
// control returns to its caller. A VXQSLException thrown from native code is rethrown when no
// script handler exists; otherwise it becomes a script throw, and an activation that does not
// catch it returns.
template <bool Debug>
uint8_t* RunLoop(VMExec& exec)
{
    uint8_t* sp = reinterpret_cast<uint8_t*>(exec.pBP);
    g_pCurrentExec = &exec;
    for (;;) {
        try {
            for (;;) {
                if constexpr (!Debug) {
                    if (!ReleaseSteps(exec, sp)) return sp;
                } else {
                    // In the debug loop nextIndex is pIndex + 1 before StepGeneric sets it again.
                    exec.nextIndex = exec.pIndex[exec.offs / 4] + 1;
                    while (exec.offs < exec.bufferSize) {
                        if (exec.offs < 0 || (exec.offs & 3) != 0 || sp <= exec.pStack || sp > exec.Top())
                            CorruptStack("interpreter stopped: instruction offset or stack pointer out of range");
                        exec.instrSP = sp;
                        if (sp < exec.pStack + VM_RED_ZONE) {
                            sp = CheckForStackResize(sp, &exec);
                            if (exec.offs >= exec.bufferSize) break;  // the stack could not grow
                            exec.instrSP = sp;
                        }
                        const uint8_t* at = exec.pCode + exec.offs;
                        if (g_fVMDebuggerConnected && StepStops(exec)) {
                            g_DoSingleStep = false;
                            g_DebugStepType = -1;
                            exec.offs += 4;
                            // offs is advanced past the word first, and DoBreak is told to back
                            // up, so the real instruction at the break runs afterwards.
                            sp = DoBreak(VM_STEP_BREAK_WORD, 0, sp, at + 4, &exec, true);
                        } else {
                            sp = StepGeneric(exec, sp);
                        }
                        if (g_fDoExceptionUnwind) {
                            if (!ResumeAfterUnwind(exec, sp)) return sp;
                            g_pCurrentExec = &exec;
                        }
                    }
                }
                if (exec.retCount <= 0) return sp;
                EndOfCodeReturn(exec, sp);
            }
        } catch (const VXQSLException& e) {
            g_pCurrentExec = &exec;
            if (!FindHandler()) throw;
            VXThrow(e.GetExceptionObject());
            if (g_fDoExceptionUnwind && !ResumeAfterUnwind(exec, sp)) return sp;
        }
    }
}

// The entry code has ended: a returned value, or the top entry left by an exit or by running off
// the end, becomes the result (boxed by its type); every other value left on the stack goes.
void FinishLoop(VMExec& exec, uint8_t* sp, RValue* result, int savedArgCount)
{
    // A stopped run restores the call depth at the stop, so every level is released starting from
    // the stop instruction. A pending unwind or missing tables box nothing. A return leaves its
    // value in the top 16 bytes. Otherwise VM_BoxTop boxes the top entry of the node and gives its
    // size; a negative size releases the whole node, and a non-negative one releases the parent
    // node above the boxed entry.
    g_ArgumentCount = savedArgCount;
    if (exec.stopIndex >= 0) {
        exec.retCount = exec.stopRetCount;
        ReleaseAllLevels(exec, exec.stopIndex);
        exec.stopIndex = -1;
        return;
    }
    const VMShapes* shapes = ShapesOf(exec);
    if (g_fDoExceptionUnwind || shapes == nullptr) return;
    RValue value;
    SetUndefined(&value);
    bool has = false;
    if (exec.endedByReturn) {
        value = PeekValue(sp);
        has = true;
        ReleaseBelowOperands(exec, exec.endIndex, sp + 16);
    } else {
        const int32_t node = exec.endIndex >= 0 ? shapes->keep[static_cast<size_t>(exec.endIndex)] : shapes->end;
        const int size = VM_BoxTop(*shapes, node, sp, &value);
        if (size < 0) {
            VM_ReleaseLayout(*shapes, node, sp);
        } else if (node >= 0) {
            has = true;
            VM_ReleaseLayout(*shapes, shapes->nodes[static_cast<size_t>(node)].parent, sp + size);
        }
    }
    if (!has) return;
    if (result == nullptr) {
        FREE_RValue(&value);
        return;
    }
    // The previous result is freed before the new value takes its place; with no result pointer
    // the value is freed instead.
    FREE_RValue(result);
    *result = value;
}

}  // namespace

namespace VM {

// g_ArgumentCount is saved before the run and restored in FinishLoop.
void ExecRelease(VMExec& exec, RValue* result)
{
    const int saved = g_ArgumentCount;
    uint8_t* sp = RunLoop<false>(exec);
    FinishLoop(exec, sp, result, saved);
}

void ExecDebug(VMExec& exec, RValue* result, bool)
{
    const int saved = g_ArgumentCount;
    uint8_t* sp = RunLoop<true>(exec);
    FinishLoop(exec, sp, result, saved);
}

namespace {

// Takes the activation down however the run ends: unlinks it, gives the arguments back, frees
// the stack block and the locals it made.
class Activation {
public:
    // The uncaught-exception count at construction tells the destructor whether a C++ exception is
    // passing through.
    explicit Activation(VMExec& exec) : m_exec(exec), m_uncaught(std::uncaught_exceptions()) {}
    // The frames live in the stack block, so they are taken down before ReleaseStack. The
    // arguments are copied back into the caller's argv unless a script unwind is pending.
    ~Activation()
    {
        // An exception leaving the loop: the values its levels hold go with them.
        if (std::uncaught_exceptions() > m_uncaught) ReleaseAllLevels(m_exec, m_exec.nextIndex - 1);
        // Frames still open (an exception passing through) release their arguments and locals.
        while (m_exec.retCount > 0 && m_exec.pBP != nullptr && m_exec.pBP->callerBuffer != nullptr)
            PerformReturn(nullptr, &m_exec);
        // Try blocks of the entry code left open (a throw taken by a catch, or an early return).
        for (VMStackFrame* base = m_exec.pBP; base != nullptr && base->pTryInfo != nullptr;) {
            VMTryRecord* next = base->pTryInfo->next;
            MemoryManager::Free(base->pTryInfo);
            base->pTryInfo = next;
        }
        if (m_exec.pPrev != nullptr) m_exec.pPrev->pNext = nullptr;
        g_pCurrentExec = m_exec.pPrev;
        if (m_argv != nullptr && !g_fDoExceptionUnwind)
            std::memcpy(static_cast<void*>(m_argv), m_exec.pArgs, 16 * static_cast<size_t>(m_argc));
        g_ArgumentCount = m_savedCount;
        Argument = m_savedArgs;
        if (m_exec.localsSupplied == 0) FreeLocals(m_exec.pLocals);
        ReleaseStack(m_exec);
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

    // m_argv stays null until Run has the arguments in place, so an earlier exit copies nothing
    // back.
    RValue* m_argv = nullptr;
    int m_argc = 0;
    int m_savedCount = 0;
    RValue* m_savedArgs = nullptr;

private:
    // A reference to Run's local activation; the guard is declared after it and so is destroyed
    // first.
    VMExec& m_exec;
    int m_uncaught;
};

}  // namespace

namespace {

// What an activation runs: a code entry's body, or a debugger expression over a borrowed entry.
struct RunPlan {
    // code is null for a debugger expression. A start offset that is negative, past the end or not
    // a multiple of 4 makes the run end at once.
    CCode* code;
    VMBuffer* buffer;
    const char* name;
    VMBuffer* debugInfo;
    const char* source;
    int32_t start;
    int numArgs;
    int numLocals;
    const char* const* strings;
    int stringCount;
};

void Run(const RunPlan& plan, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals, int argc,
         RValue* argv)
{
    CCode* code = plan.code;
    VMBuffer* buffer = plan.buffer;
    if (!g_stackPagesReady) {
        stackPages.Init();
        g_stackPagesReady = true;
    }
    if (argc < 0) argc = 0;
    const int n = argc > plan.numArgs ? argc : plan.numArgs;
    VMExec exec;
    exec.stackSize = VM_STACK_STEP;
    const int needed = 16 * n + 16 + static_cast<int>(sizeof(VMStackFrame)) + VM_RED_ZONE;
    if (needed > VM_STACK_STEP) {
        exec.stackSize = (needed + VM_STACK_STEP - 1) / VM_STACK_STEP * VM_STACK_STEP;
        exec.pStack = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(exec.stackSize), __FILE__, __LINE__, false));
    } else {
        exec.pStack = static_cast<uint8_t*>(stackPages.Alloc(false));
        exec.stackFromPool = true;
    }
    // The guard follows the stack allocation at once, so every way out frees the block.
    Activation guard(exec);
    guard.m_savedCount = g_ArgumentCount;
    guard.m_savedArgs = Argument;
    auto* args = reinterpret_cast<RValue*>(exec.Top() - 16 * static_cast<size_t>(n) - 16);
    if (argc > 0) std::memcpy(static_cast<void*>(args), argv, 16 * static_cast<size_t>(argc));
    for (int i = argc; i < n; ++i) SetUndefined(&args[i]);
    g_ArgumentCount = n;
    Argument = args;
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
    auto* base = reinterpret_cast<VMStackFrame*>(reinterpret_cast<uint8_t*>(args) - sizeof(VMStackFrame));
    std::memset(static_cast<void*>(base), 0, sizeof *base);
    base->marker = VM_FRAME_MARKER;
    base->callerFrame = -1;
    base->callerArgCount = n;
    exec.pBP = base;
    exec.pSelf = self;
    exec.pOther = other;
    exec.pCCode = code;
    exec.pBuffer = buffer;
    exec.pCode = buffer->pCode;
    exec.bufferSize = buffer->size;
    exec.pName = plan.name;
    exec.pDebugInfo = plan.debugInfo;
    exec.pSource = plan.source;
    exec.pDebugStrings = plan.strings;
    exec.debugStringCount = plan.stringCount;
    exec.offs = plan.start;
    if (exec.offs < 0 || exec.offs > exec.bufferSize || (exec.offs & 3)) exec.offs = exec.bufferSize;
    exec.retCount = 0;
    exec.pArgs = args;
    exec.argCount = n;
    if (g_pCurrentExec != nullptr) g_pCurrentExec->pNext = &exec;
    exec.pPrev = g_pCurrentExec;
    g_pCurrentExec = &exec;
    buffer->convertBuffer();
    exec.pHandlers = buffer->pHandlers;
    exec.pIndex = buffer->pIndex;
    if (locals != nullptr) {
        exec.pLocals = locals;
        exec.localsSupplied = 1;
    } else {
        exec.pLocals = VXAllocLocalStackNew(plan.numLocals);
        exec.localsSupplied = 0;
    }
    guard.m_argv = argv;
    guard.m_argc = argc;
    // The loop is chosen once per activation, from whether a debugger is connected at that moment.
    if (g_fVMDebuggerConnected) ExecDebug(exec, result, false);
    else ExecRelease(exec, result);
}

}  // namespace

void Exec(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals, int argc, RValue* argv)
{
    // Code without bytecode does nothing. A buffer already refused (validated < 0), or one whose
    // Validate gives a reason, is refused before any activation is built.
    if (code == nullptr || code->m_pVM == nullptr) return;
    VMBuffer* buffer = code->m_pVM;
    if (VM_Tracing() && dbg_csol != nullptr) dbg_csol->Output("script = %s\n", code->m_pName ? code->m_pName : "<code>");
    if (buffer->validated < 0) {
        VXError("bytecode of %s refused", code->m_pName ? code->m_pName : "<code>");
        return;
    }
    const std::string why = buffer->Validate(g_nVMStrings, static_cast<int>(code->m_isScript));
    if (!why.empty()) {
        VXError("bytecode of %s refused: %s", code->m_pName ? code->m_pName : "<code>", why.c_str());
        return;
    }
    const RunPlan plan{code, buffer, code->m_pName, code->m_pVMDebugInfo, code->m_pSource,
                       static_cast<int32_t>(code->m_isScript), code->m_numArgs, static_cast<int>(code->m_numLocals),
                       nullptr, 0};
    Run(plan, self, other, result, locals, argc, argv);
}

bool ExecExpression(VMBuffer* buffer, VXObjectBase* self, VXObjectBase* other, VXObjectBase* locals,
                    const char* const* strings, int stringCount, RValue* result)
{
    // Runs only a buffer already validated (> 0) with release tables, with no arguments. It
    // returns false when refused and true once it has run, even when the expression raised errors.
    if (buffer == nullptr || buffer->validated <= 0 || buffer->pShapes == nullptr) return false;
    const RunPlan plan{nullptr, buffer, "watch", nullptr, nullptr, 0, 0, 0, strings, stringCount};
    Run(plan, self, other, result, locals, 0, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Breakpoints and the debugger's view

void Init()
{
    // Quit has nothing to undo.
    ResetBreakpoints();
}

void Quit() {}

void ResetBreakpoints()
{
    // Dropping an entry whose break word may stand in the code loses its saved word, so the word
    // is marked as orphaned.
    for (auto& b : g_breakpoints) {
        if (g_breakWordsWritten && b.address != VM_BREAKPOINT_FREE) g_breakWordsOrphaned = true;
        b = {0, VM_BREAKPOINT_FREE, 0, nullptr};
    }
}

void SetBreakpoint(uint32_t* address, uint32_t conditionSize, uint8_t* condition)
{
    // A duplicate address changes nothing. The word at the address is saved as the instruction,
    // and the condition pointer is kept, not copied. When no free entry is found, nothing is
    // added.
    if (GetBreakpoint(address) != nullptr) return;
    for (int i = 0; i < VM_BREAKPOINT_COUNT - 1; ++i) {
        if (g_breakpoints[i].address == VM_BREAKPOINT_FREE) {
            g_breakpoints[i] = {*address, address, conditionSize, condition};
            return;
        }
    }
}

void ClearBreakpoint(uint32_t* address)
{
    if (VMBreakpoint* b = GetBreakpoint(address)) {
        if (g_breakWordsWritten) g_breakWordsOrphaned = true;
        *b = {0, VM_BREAKPOINT_FREE, 0, nullptr};
    }
}

VMBreakpoint* GetBreakpoint(uint32_t* address)
{
    // Only the first VM_BREAKPOINT_COUNT - 1 entries are searched, the same range SetBreakpoint
    // fills.
    for (int i = 0; i < VM_BREAKPOINT_COUNT - 1; ++i)
        if (g_breakpoints[i].address == address) return &g_breakpoints[i];
    return nullptr;
}

void WriteBreakpointsToMemory()
{
    // g_breakWordsWritten becomes true only when at least one entry is written.
    if (g_fVMRestartingGame) return;
    for (auto& b : g_breakpoints) {
        if (b.address == VM_BREAKPOINT_FREE) continue;
        *b.address = VM_BREAKPOINT_WORD;
        g_breakWordsWritten = true;
    }
}

void ClearBreakpointsFromMemory()
{
    // Clears only the written flag; orphaned words stay flagged.
    for (auto& b : g_breakpoints)
        if (b.address != VM_BREAKPOINT_FREE) *b.address = b.savedWord;
    g_breakWordsWritten = false;
}

const VMBreakpoint* Breakpoints()
{
    return g_breakpoints;
}

// Each activation counts its open script frames plus one: an inner one with retCount 2 and an
// outer one with 0 give 3 + 1 = 4.
int CallDepth()
{
    int depth = 0;
    for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev) depth += e->retCount + 1;
    return depth;
}

int CurrentLine(const VMExec* exec)
{
    // Unlike VM_CurrentLine, the line is looked up at offs itself.
    if (exec == nullptr) return -1;
    return DebugLineNumber(DebugInfo(exec->pDebugInfo, exec->offs), exec->pSource, nullptr);
}

}  // namespace VM

// A method object's interpreted script runs in an activation of its own, its locals scope linked
// (through the scope's prototype) to the method's enclosing scope.
int VM_RunMethodScript(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    // Code without bytecode returns 0. When flag 4 is clear, a new locals scope is made whose
    // prototype is the method's scope object; flag 2 keeps it past the call. The result is 2 when
    // an exception is unwinding, otherwise 0.
    CScript* script = method->m_callScript;
    CCode* code = script != nullptr ? script->m_pCode : nullptr;
    if (code == nullptr || code->m_pVM == nullptr) return 0;
    // Cleans the scope up on every way out of the call.
    struct Scope {
        VXObjectBase* locals = nullptr;
        bool keep = false;
        ~Scope()
        {
            if (locals == nullptr) return;
            if (keep) RemoveGCRoot(locals);  // the collector takes it once nothing holds it
            else FreeLocals(locals);
        }
    } scope;
    if ((code->m_flags & 4u) == 0) {
        scope.locals = VXAllocLocalStackNew(static_cast<int>(code->m_numLocals));
        if (KIND_RValue(&method->m_scope) == VALUE_OBJECT) scope.locals->m_prototype = method->m_scope.pObj;
        scope.keep = (code->m_flags & 2u) != 0;  // the scope must outlive the call
    }
    VM::Exec(code, self, other, result, scope.locals, argc, args);
    return g_fDoExceptionUnwind ? 2 : 0;
}

namespace {
// Installs the runner during static initialisation.
[[maybe_unused]] const bool g_methodRunnerInstalled = (MethodCall_SetScriptRunner(VM_RunMethodScript), true);
}  // namespace

void VM_SetTraceSwitches(const bool* trace, const bool* debug)
{
    g_pVMTraceSwitch = trace;
    g_pVMDebugSwitch = debug;
}

// STRING_RValue writes through the cursor and may replace the block and its capacity, so the block
// it leaves is the one freed.
void VM_DebugValue(const char* text, const RValue& value)
{
    int capacity = 64;
    char* block = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    block[0] = '\0';
    char* cursor = block;
    STRING_RValue(&cursor, &block, &capacity, &value);
    *cursor = '\0';
    if (dbg_csol != nullptr) dbg_csol->Output("%s%s\n", text, block);
    MemoryManager::Free(block);
}

void VM_SetDebuggerLoop(PFUNC_VMDebuggerLoop loop)
{
    g_debuggerLoop = loop;
}

void VM_SetBreakCondition(PFUNC_VMBreakCondition evaluate)
{
    g_breakCondition = evaluate;
}

// A stop at a breakpoint or a single step: the debugger runs, then the instruction at the break.
uint8_t* VM_BreakpointStop(uint32_t word, uint8_t* sp, VMExec* exec, bool backUp)
{
    // offs is already past the break, so at is the break word's address. A condition is evaluated
    // only for a breakpoint word that has a condition and an installed evaluator; it stops when
    // evaluation failed or the result is above 0.5, and the error flag is cleared afterwards. With
    // backUp, offs returns to the break, so StepGeneric runs the restored instruction, and the
    // break words are written again after it.
    bool stop = true;
    uint32_t* at = reinterpret_cast<uint32_t*>(exec->pCode + exec->offs - 4);
    if (g_fVMConditionalBreaks && word == VM_BREAKPOINT_WORD) {
        VMBreakpoint* b = VM::GetBreakpoint(at);
        if (b != nullptr && b->conditionSize > 0 && g_breakCondition != nullptr) {
            HeldRValue value;
            const bool ok = g_breakCondition(b->condition, b->conditionSize, &value.value);
            stop = !ok || REAL_RValue(&value.value) > 0.5;
            Code_Error_Occured = false;
        }
    }
    if (backUp) exec->offs -= 4;
    VM::ClearBreakpointsFromMemory();
    if (stop && g_fVMDebuggerConnected && g_debuggerLoop != nullptr) g_debuggerLoop(exec);
    sp = StepGeneric(*exec, sp);
    VM::WriteBreakpointsToMemory();
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Script exceptions of the interpreter

void VXThrow(const RValue& value)
{
    // The copy is made before the old value is freed, so rethrowing g_exceptionVar itself stays
    // valid.
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, &value);
    FREE_RValue(&g_exceptionVar);
    g_exceptionVar = copy;
    g_fThrownExceptionUnwinding = true;
    UnwindExceptionStack();
}

void UnwindExceptionStack()
{
    // Find the taking activation and frame first, so nothing is popped when none takes it.
    VMExec* taker = nullptr;
    // The same search as FindHandler, which also records the activation.
    for (VMExec* e = g_pCurrentExec; e != nullptr && taker == nullptr; e = e->pPrev) {
        VMStackFrame* f = e->pBP;
        for (int steps = 0; f != nullptr && steps <= e->retCount; ++steps) {
            CheckMarker(f);
            if (f->pTryInfo != nullptr) {
                if (f->pTryInfo->catchOffset != -1 || f->pTryInfo->finallyOffset != -1) taker = e;
                break;
            }
            f = FrameAt(e, f->callerFrame);
        }
    }
    if (taker == nullptr) {
        // With no handler, an object of class VXQSLException becomes a C++ throw for native code
        // to catch; any other value is reported as an error.
        g_fDoExceptionUnwind = false;
        const RValue& v = g_exceptionVar;
        if (KIND_RValue(&v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_class != nullptr &&
            std::strcmp(v.pObj->m_class, "VXQSLException") == 0)
            throw VXQSLException(v);
        const std::string text = VXQSLException_Message(VXQSLException(v));
        VXError("Unable to find a handler for exception %s\n", text.c_str());
        return;
    }
    for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev) {
        g_fDoExceptionUnwind = true;
        // The running instruction of e's innermost level: the one that threw, or its call out.
        const int32_t index = e->nextIndex - 1;
        // Activations inside the taker lose every level, from their running instruction outward.
        if (e != taker) {
            ReleaseAllLevels(*e, index);
            continue;
        }
        // Frames below the try block go with their values; the catching level keeps what it held
        // when the try block began and loses what came after.
        int32_t levelIndex = index;
        uint8_t* levelTop = nullptr;
        // The first level is released from its running instruction's operands; each outer level is
        // released beneath its call at the sp the pop left.
        while (e->retCount > 0 && e->pBP->pTryInfo == nullptr) {
            if (levelTop == nullptr) ReleaseCurrentLevel(*e, levelIndex);
            else ReleaseBelowOperands(*e, levelIndex, levelTop);
            levelTop = PerformReturn(nullptr, e);
            levelIndex = CallerIndex(*e);
        }
        VMTryRecord* t = e->pBP->pTryInfo;
        const uint8_t* saved = e->FromTop(t->stackOffset);
        // Only what lies below the try's saved stack position goes; what the level held when the
        // try began stays.
        if (levelTop == nullptr) ReleaseCurrentLevel(*e, levelIndex, saved);
        else ReleaseBelowOperands(*e, levelIndex, levelTop, saved);
        const int32_t target = t->catchOffset != -1 ? t->catchOffset : t->finallyOffset;
        VM_Jump(e, target);
        g_caughtExec = e;
        g_pExceptionSP = e->FromTop(t->stackOffset);
        g_caughtArgCount = t->argCount;
        // Saved as offsets from the top, these stay valid even if the stack grew meanwhile.
        g_caughtArg = reinterpret_cast<RValue*>(e->FromTop(t->argOffset));
        // A catch runs once: the record is spent, so a throw inside the catch goes further out.
        if (t->catchOffset != -1) t->catchOffset = -1;
        else t->finallyOffset = -1;
        return;
    }
}

bool HasQSLExceptionHandler()
{
    return FindHandler();
}

// The hook's two 16-byte arguments sit at instrSP, so the saved stack position is 32 bytes above
// it. The record keeps offsets from the top and goes onto the frame's list, innermost first.
void F_JSTryHook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    VMExec* exec = g_pCurrentExec;
    if (exec == nullptr || exec->pBP == nullptr || argc < 2) return;
    CheckMarker(exec->pBP);
    const int32_t catchOffset = INT32_RValue(&args[0]), finallyOffset = INT32_RValue(&args[1]);
    // Only a hook call the validator saw, with its targets: an exception resumes there with the
    // stack as it was below the call's two arguments.
    if (argc != 2 || !VM_TryAllowed(exec->pBuffer, exec->offs, catchOffset, finallyOffset)) {
        VMError(exec, "try block targets %d and %d are not the code's", catchOffset, finallyOffset);
        return;
    }
    auto* t = static_cast<VMTryRecord*>(MemoryManager::Alloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
    t->self = reinterpret_cast<VXObjectBase*>(self);
    t->other = reinterpret_cast<VXObjectBase*>(other);
    t->stackOffset = exec->OffsetFromTop(exec->instrSP + 32);
    t->catchOffset = catchOffset;
    t->finallyOffset = finallyOffset;
    t->argCount = exec->argCount;
    t->argOffset = exec->OffsetFromTop(exec->pArgs);
    t->next = exec->pBP->pTryInfo;
    exec->pBP->pTryInfo = t;
}

void F_JSTryUnHook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMExec* exec = g_pCurrentExec;
    if (exec == nullptr || exec->pBP == nullptr || exec->pBP->pTryInfo == nullptr) return;
    // Pops the innermost record and puts back the self and other saved when it was made.
    VMTryRecord* t = exec->pBP->pTryInfo;
    exec->pSelf = t->self;
    exec->pOther = t->other;
    exec->pBP->pTryInfo = t->next;
    MemoryManager::Free(t);
}

void F_JSThrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    SetUndefined(&undefined);
    // A throw with no argument throws undefined.
    VXThrow(argc > 0 ? args[0] : undefined);
}

void F_JSFinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The exception is handled: a later finally does not carry it further.
    g_fThrownExceptionUnwinding = false;
    g_caughtExec = nullptr;
}

void F_JSFinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A finally reached by a throw that no catch took passes the exception on outward, and the
    // result gets a copy of its value.
    if (!g_fThrownExceptionUnwinding) return;
    UnwindExceptionStack();
    COPY_RValue(&result, &g_exceptionVar);
}
