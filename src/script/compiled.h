// What the compiled game code hands the runner, and what its units share: link records, the
// compiled-function table, the hand-over record and the helpers of a unit's prologue.
#pragma once

#include <cstdint>
#include "script/stack_trace.h"
#include "value/array.h"
#include "value/vx_rvalue.h"

class CInstance;

// A name the compiled code uses, with the id the runner binds to it at load.
struct SCompiledSymbol {
    const char* pName;
    int32_t id;
};
using LinkRecord = SCompiledSymbol;

// Script form: (self, other, result, argument count, pointers to the arguments).
using PFUNC_VXC_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
// Event form: object events and room creation code.
using PFUNC_VXC_EVENT = void (*)(CInstance* self, CInstance* other);

// One entry of the compiled-function table; entry n is the body of code entry n. Which member of
// the function holds is told by the name: "qsl_Script..." and "qsl_GlobalScript..." are scripts.
struct SCompiledFunction {
    const char* pName;
    union {
        PFUNC_VXC_SCRIPT script;
        PFUNC_VXC_EVENT event;
    } pFunc;
    SCompiledSymbol* pSymbol;  // the link record of this function's own id, or null
};

// The hand-over record that the compiled code's InitLLVM fills before the data file is read.
struct SLLVMVars {
    uint8_t* pWad;                     // a data file already in memory; null: the runner reads it
    int32_t nWadFileLength;
    int32_t nGlobalVariables;
    int32_t nInstanceVariables;
    int32_t nCodeEntries;
    SCompiledSymbol** ppVars;          // null-terminated
    SCompiledSymbol** ppFuncs;         // null-terminated
    SCompiledFunction* pFunctions;     // nCodeEntries entries
    SVXStackTrace** ppStackTraceTop;   // &SVXStackTrace::s_pStart
};

// Provided by the compiled game code.
void InitLLVM(SLLVMVars* vars);

// The hand-over of the running game; null until the game is loaded.
extern SLLVMVars* g_pLLVMVars;
// The compiled code's variable hook, set when it registers one at hand-over (null until then):
// slot 1 takes the comparison tolerance, passed as a pointer to a double.
using PFUNC_SetLLVMVar = void (*)(int slot, void* value);
extern PFUNC_SetLLVMVar g_pSetLLVMVar;
// Number of compiled code entries (the hand-over's count).
extern int g_nVXCode;
// Where the compiled code keeps its innermost stack-trace frame.
extern SVXStackTrace** g_ppVXStackTrace;

// True when a compiled-function name marks the script form.
bool Code_IsScriptName(const char* name);

// Unit prologue: arrays the unit copies or creates take the running self as their owner stamp.
inline void VXC_SetArrayOwner(CInstance* self)
{
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
}
