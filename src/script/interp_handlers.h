// The instruction handlers, shared by the handler tables and the loops. Internal to the
// interpreter's files.
#pragma once

#include <cstdint>
#include <cstring>
#include "script/interp.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* data, VMExec* exec)
VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushImmediate);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopLocalVariable);
VM_HANDLER(DoDup);
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToVariable);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoCall);
VM_HANDLER(DoCallRIR);
VM_HANDLER(DoCallLibrary);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoRet);
VM_HANDLER(DoExit);
VM_HANDLER(DoPopNull);
// A typed comparison (codes 1-6) of the difference m of two numbers with the epsilon.
inline bool VM_Decide(int code, double m, double eps)
{
    switch (code) {
    case 1: return m < -eps;
    case 2: return m <= eps;
    case 3: return m >= -eps && m <= eps;
    case 4: return !(m >= -eps && m <= eps);
    case 5: return m >= -eps;
    case 6: return m > eps;
    default: return false;
    }
}
// The cases of the release loop: each instruction is decoded once, with its buffer's tables,
// into the case that runs its common plain-value path inline (FAST_NONE: its handler runs).
// Arithmetic and comparison cases name their operand types, left then right (V variable,
// I int, D double).
enum VMFast : uint8_t {
    FAST_NONE, FAST_END, FAST_PUSHLOC, FAST_POPLOC, FAST_PUSH4, FAST_PUSH8, FAST_PUSH_ARG, FAST_BRANCH,
    FAST_BRANCH_FALSE, FAST_BRANCH_TRUE, FAST_CONV_INT_VAR,
    FAST_ADD_VV, FAST_ADD_VI, FAST_ADD_VD, FAST_SUB_VV, FAST_SUB_VI, FAST_SUB_VD, FAST_MUL_VV, FAST_MUL_VI,
    FAST_MUL_VD, FAST_ARITH, FAST_CMP_VV, FAST_CMP_VI, FAST_CMP_VD, FAST_CMP,
    // A typed case fused with the instruction after it: arithmetic whose result a local store
    // takes (x: the local), a comparison a branch-if-false takes (x: its target). The second
    // instruction keeps its own case for jumps that land on it and for the fallback.
    FAST_ADD_VV_POP, FAST_ADD_VI_POP, FAST_ADD_VD_POP, FAST_SUB_VV_POP, FAST_SUB_VI_POP, FAST_SUB_VD_POP,
    FAST_MUL_VV_POP, FAST_MUL_VI_POP, FAST_MUL_VD_POP, FAST_CMP_VV_BF, FAST_CMP_VI_BF, FAST_CMP_VD_BF,
    FAST_KIND_COUNT
};
// One decoded instruction. The last entry of a buffer's array (FAST_END, at the code's size) ends
// the run, so the loop needs no bounds check of its own.
struct VMOp {
    uint8_t kind;    // VMFast
    uint8_t detail;  // FAST_ARITH: 0 add, 1 sub, 2 mul; comparisons: the code (1-6)
    uint16_t types;  // FAST_ARITH, FAST_CMP: the instruction's type fields (bits 16-23 >> 16)
    int32_t offs;    // byte offset of the instruction
    union {
        double d;
        int64_t l;
        int32_t i;   // local id, argument number, pushed int, branch target's instruction number
    } x;
};
static_assert(sizeof(VMOp) == 16, "decoded instructions are 16 bytes");
// Fuses each typed case with a following instruction that takes its result (ops: count entries).
void VM_FuseOps(VMOp* ops, int count);
// Decodes the instruction with this handler at offset o of the buffer (branch targets resolved
// through the index table, so after it is filled).
VMOp VM_DecodeOp(VMHandler handler, uint32_t word, const uint8_t* code, int size, int o, const int32_t* index);
// The script-object semantics (a mode in bits 8-11) of the binary, unary and conversion instructions.
uint8_t* VM_StructBinary(uint32_t word, uint8_t* sp, VMExec* exec);
uint8_t* VM_StructUnary(uint32_t word, uint8_t* sp, VMExec* exec);
// The instruction word at p, a breakpoint's break word read as the instruction it replaced.
uint32_t VM_InstructionAt(const uint8_t* p);
uint8_t* DoBreak(uint32_t word, int code, uint8_t* sp, const uint8_t* data, VMExec* exec, bool backUp);

// Stack entries are not aligned to their width: they are read and written by copy.
template <typename T>
inline T Peek(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T>
inline void Poke(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof(T));
}
inline RValue PeekValue(const uint8_t* p) { return Peek<RValue>(p); }
// Entries of 16 bytes are written and read whole: a load that spans several smaller stores
// waits for them to reach the cache instead of taking the data from the store.
inline void Copy16(void* dst, const void* src)
{
    std::memcpy(dst, src, 16);
}
// A real value (flags 0, kind real) written with one 16-byte store.
inline void PokeReal(uint8_t* p, double d)
{
    using Pair = long long __attribute__((vector_size(16)));
    long long bits;
    std::memcpy(&bits, &d, 8);
    const Pair v = {bits, 0};
    std::memcpy(p, &v, 16);
}
// Operands of a standard-semantics binary instruction that are plain numbers with at least one
// real (a variable holding a real, a double entry; the other may be an int entry): their values,
// the bytes they take and whether either was a variable. False for anything else.
inline bool PlainReals(uint32_t word, const uint8_t* sp, double& l, double& r, int& bytes, bool& var)
{
    if (word & 0xF00u) return false;
    int at = 0;
    bool real = false;
    var = false;
    auto read = [&](int type, double& out) {
        switch (type) {
        case 5: {
            uint32_t kind;
            std::memcpy(&kind, sp + at + 12, 4);
            if ((kind & 0xFFFFFFu) != 0) return false;
            std::memcpy(&out, sp + at, 8);
            at += 16;
            real = var = true;
            return true;
        }
        case 0:
            std::memcpy(&out, sp + at, 8);
            at += 8;
            real = true;
            return true;
        case 2: {
            int32_t i;
            std::memcpy(&i, sp + at, 4);
            out = i;
            at += 4;
            return true;
        }
        default:
            return false;
        }
    };
    if (!read(static_cast<int>((word >> 16) & 15), r) || !read(static_cast<int>((word >> 20) & 15), l) || !real) return false;
    bytes = at;
    return true;
}
// Pushes a plain real result over the operands' bytes: a variable when an operand was one.
inline uint8_t* PushPlainReal(uint8_t* sp, int bytes, bool var, double d)
{
    sp += bytes;
    if (var) {
        sp -= 16;
        PokeReal(sp, d);
    } else {
        sp -= 8;
        std::memcpy(sp, &d, 8);
    }
    return sp;
}
inline void PokeValue(uint8_t* p, const RValue& v) { Poke<RValue>(p, v); }

// The trace switches (false until the runner installs them, VM_SetTraceSwitches).
extern const bool* g_pVMTraceSwitch;
extern const bool* g_pVMDebugSwitch;
inline bool VM_Tracing() { return g_pVMTraceSwitch != nullptr && *g_pVMTraceSwitch; }
inline bool VM_Debugging() { return g_pVMDebugSwitch != nullptr && *g_pVMDebugSwitch; }
// Writes text, the value's text form and a line feed to the debug console.
void VM_DebugValue(const char* text, const RValue& value);
// Ends the activation after an error, noting the instruction and frames it stopped in.
void VM_Stop(VMExec* exec);
// Releases what the code holds below the operands of the running instruction, that layout's top
// at sp (before a return or exit leaves the code).
void VM_ReleaseKept(const VMExec* exec, uint8_t* sp);
// Makes the activation stop after an error that returned (errors suppressed).
inline bool VM_Stopped(const VMExec* exec) { return exec->offs >= exec->bufferSize && exec->retCount == 0; }
// Moves execution to a byte offset of the current buffer.
inline void VM_Jump(VMExec* exec, int32_t target)
{
    exec->offs = target;
    exec->nextIndex = exec->pIndex != nullptr ? exec->pIndex[target / 4] : 0;
}
