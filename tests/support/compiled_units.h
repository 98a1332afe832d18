// Hands a test's own compiled functions to the runner as the compiled game, with script errors
// thrown as in a loaded game, and takes them back.
#pragma once

#include "script/compiled.h"
#include "support/script_error.h"

namespace testsupport {

inline void InstallCompiledUnits(SLLVMVars& vars, SCompiledFunction* functions, int count)
{
    vars = SLLVMVars{};
    vars.nCodeEntries = count;
    vars.pFunctions = functions;
    g_pLLVMVars = &vars;
    g_nVXCode = count;
    ScriptErrorsThrow();
}

// A game's units as a runner started on it takes them over at start-up.
inline void HandOverUnits(SLLVMVars* vars, SCompiledFunction* functions, int count)
{
    *vars = SLLVMVars{};
    vars->nCodeEntries = count;
    vars->pFunctions = functions;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

inline void RemoveCompiledUnits()
{
    g_pLLVMVars = nullptr;
    g_nVXCode = 0;
}

}  // namespace testsupport
