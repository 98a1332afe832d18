/*
 * Forwards extension lookups and native calls to hooks that the package layer installs. While a
 * hook is missing, the answer is -1, -100 or a script error. The call tables are indexed only
 * after a bounds check.
 */
#include "platform/extension.h"

#include "platform/error_raise.h"

int* callkind = nullptr;
int* calllist = nullptr;
int g_nExtensionCalls = 0;

namespace {
ExtensionHooks g_hooks;
}  // namespace

void Extension_InstallHooks(const ExtensionHooks& hooks)
{
    // Copies every pointer, so a hook left null falls back to the default answers below.
    g_hooks = hooks;
}

int Extension_Function_GetId(const char* name)
{
    return g_hooks.functionGetId != nullptr ? g_hooks.functionGetId(name) : -1;
}

int Extension_Function_GetArguments(int id)
{
    return g_hooks.functionGetArguments != nullptr ? g_hooks.functionGetArguments(id) : -100;
}

bool Extension_Function_Exists(int id)
{
    // The table pointers are checked as well, since a nonzero g_nExtensionCalls alone does not
    // show that the tables exist.
    return id >= 0 && id < g_nExtensionCalls && callkind != nullptr && calllist != nullptr;
}

void Extension_Call_DLL_Function(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result)
{
    // Ids reach here from compiled code; one outside the tables must not index them.
    if (!Extension_Function_Exists(index)) {
        VXError("Unable to call extension function %d: no extension package has it", index);
        return;
    }
    // Only kind 0 entries are called; for any other kind, result is left as the caller passed it.
    if (callkind[index] == 0) DLL_Call(self, other, calllist[index], argc, args, result);
}

void DLL_Call(CInstance* self, CInstance* other, int libraryFunction, int argc, RValue* args, RValue* result)
{
    if (g_hooks.dllCall == nullptr) {
        VXError("Unable to call native library function %d: no such function is loaded", libraryFunction);
        return;
    }
    g_hooks.dllCall(self, other, libraryFunction, argc, args, result);
}
