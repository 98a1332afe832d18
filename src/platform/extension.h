// Native extension packages: the lookups the function table makes of them and the call tables
// through which compiled code reaches their functions. The packages themselves live above
// (runner/extension/), which installs the lookups at start-up.
#pragma once

class CInstance;
struct RValue;

// Call tables, one entry per extension function id. callkind: 0 when the function is bound to a
// native library function (whose library-call index calllist holds), -1 otherwise. Both are empty
// until extension packages are loaded.
extern int* callkind;
extern int* calllist;
extern int g_nExtensionCalls;

// The lookups and the native call that the package layer provides.
struct ExtensionHooks {
    int (*functionGetId)(const char* name) = nullptr;
    int (*functionGetArguments)(int id) = nullptr;
    void (*dllCall)(CInstance* self, CInstance* other, int libraryFunction, int argc, RValue* args, RValue* result) = nullptr;
};
void Extension_InstallHooks(const ExtensionHooks& hooks);

// The id of the extension function with that name, searching the packages in order, or -1.
int Extension_Function_GetId(const char* name);
// The argument count of extension function id, or -100 when no package has it.
int Extension_Function_GetArguments(int id);
// True when the call tables have an entry for extension function id.
bool Extension_Function_Exists(int id);
// Calls extension function index (function id - 500000) and leaves its value in result. An index
// no package has is a script error; a function not bound to a library function is not called.
void Extension_Call_DLL_Function(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);
// Calls a bound native library function with the argument values and stores its result.
void DLL_Call(CInstance* self, CInstance* other, int libraryFunction, int argc, RValue* args, RValue* result);
