// The shell's tests run no game: the compiled-code hand-over the runner links against is empty.
#include "script/compiled.h"

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
}
