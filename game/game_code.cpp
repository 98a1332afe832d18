// The demo game's hand-over to the runner. The game's compiled units join this folder with the
// game itself; until then it hands over no code, variables or functions.
#include "script/compiled.h"

namespace {
SCompiledSymbol* g_Vars[] = {nullptr};
SCompiledSymbol* g_Funcs[] = {nullptr};
}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}
