#include "platform/extension.h"

#include "platform/error_raise.h"

// No extension package is loaded on this platform yet, so no name or id belongs to one and the
// call tables stay empty.
int* callkind = nullptr;
int* calllist = nullptr;
int g_nExtensionCalls = 0;

namespace {
// Native library functions bound so far; none until packages with native libraries load.
int g_nLibraryFunctions = 0;
}  // namespace

int Extension_Function_GetId(const char* /*name*/)
{
    return -1;
}

int Extension_Function_GetArguments(int /*id*/)
{
    return -100;
}

bool Extension_Function_Exists(int id)
{
    return id >= 0 && id < g_nExtensionCalls && callkind != nullptr && calllist != nullptr;
}

void Extension_Call_DLL_Function(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result)
{
    // Ids reach here from compiled code; one outside the tables must not index them.
    if (!Extension_Function_Exists(index)) {
        VXError("Unable to call extension function %d: no extension package has it", index);
        return;
    }
    if (callkind[index] == 0) DLL_Call(self, other, calllist[index], argc, args, result);
}

void DLL_Call(CInstance* /*self*/, CInstance* /*other*/, int libraryFunction, int /*argc*/, RValue* /*args*/,
              RValue* /*result*/)
{
    if (libraryFunction < 0 || libraryFunction >= g_nLibraryFunctions) {
        VXError("Unable to call native library function %d: no such function is loaded", libraryFunction);
        return;
    }
}
