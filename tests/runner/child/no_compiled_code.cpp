// A runner program that hands over no compiled code: it runs the bytecode of the data file it is
// given.
#include "script/compiled.h"

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}
