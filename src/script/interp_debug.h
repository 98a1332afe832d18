// The interpreter's side of the remote debugger: the breakpoint table, the single-step state the
// debug loop reads, and the hooks through which a break enters the debugger's message loop and a
// breakpoint condition is evaluated. The debugger link (a higher floor) installs the hooks and
// drives the table; everything here runs on the main thread.
#pragma once

#include <cstdint>

class VMExec;
class VMBuffer;
struct RValue;

// The word written over an instruction at a breakpoint, and the single-step break the debug loop
// runs in place of an instruction.
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
constexpr uint32_t VM_STEP_BREAK_WORD = 0xFF0F0000u;
// Table size; the last entry always stays free, so 255 breakpoints are usable.
constexpr int VM_BREAKPOINT_COUNT = 256;

struct VMBreakpoint {
    uint32_t savedWord;       // the instruction the break word replaced
    uint32_t* address;       // the code word; VM_BREAKPOINT_FREE when the entry is free
    uint32_t conditionSize;  // bytes of compiled condition, 0 for none
    uint8_t* condition;      // not owned
};
inline uint32_t* const VM_BREAKPOINT_FREE = reinterpret_cast<uint32_t*>(~uintptr_t(0) & 0xFFFFFFFFu);

// Single-step state, set by the debugger link, reset by the interpreter when a step ends.
// Step types: -1 none, 0 into, 1 over, 2 out.
extern int g_DebugStepType;
extern bool g_DoSingleStep;
extern const char* g_SingleStepCurrentScript;  // source text of the line the step started on
extern int g_SingleStepCurrentLine;
extern int g_SingleStepRetCount;               // call depth the step started at
// Set when the debugger server is connected: VM::Exec runs the debug loop and breaks stop.
extern bool g_fVMDebuggerConnected;
// Set by the debugger link while it restarts the game: break words are not written back.
extern bool g_fVMRestartingGame;
// Set by the debugger link from the data file header's flag: breakpoint conditions are evaluated.
extern bool g_fVMConditionalBreaks;

namespace VM {
// Empties the table (start-up, and when the debugger deletes all breakpoints).
void Init();
void Quit();
void ResetBreakpoints();
// Adds a breakpoint at the code word; an address already present or a full table changes nothing.
void SetBreakpoint(uint32_t* address, uint32_t conditionSize, uint8_t* condition);
// Frees the entry of the address; the code word itself is left alone.
void ClearBreakpoint(uint32_t* address);
// The entry holding the address, or null.
VMBreakpoint* GetBreakpoint(uint32_t* address);
// Writes the break word at every breakpoint (unless the game is restarting) / puts the saved words back.
void WriteBreakpointsToMemory();
void ClearBreakpointsFromMemory();
// The whole table (VM_BREAKPOINT_COUNT entries), for the debugger's listing.
const VMBreakpoint* Breakpoints();

// Call depth of the running interpreter: the sum of (frames + 1) over the activation chain.
int CallDepth();
// Source line of the instruction at the activation's current offset (-1 when unknown).
int CurrentLine(const VMExec* exec);
}  // namespace VM

// Entered when a break stops the running code (exec paused at the break); returns when the
// debugger resumes. None installed: a break does not stop.
using PFUNC_VMDebuggerLoop = void (*)(VMExec* exec);
void VM_SetDebuggerLoop(PFUNC_VMDebuggerLoop loop);
// Evaluates a breakpoint condition (the compiled condition bytes) into result; false when the
// evaluation raised an error. None installed: every conditional break stops.
using PFUNC_VMBreakCondition = bool (*)(const uint8_t* condition, uint32_t size, RValue* result);
void VM_SetBreakCondition(PFUNC_VMBreakCondition evaluate);
