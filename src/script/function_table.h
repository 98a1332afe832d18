// The built-in function table, function ids and the gateways through which compiled code calls.
#pragma once

#include <cstdint>
#include "value/rvalue.h"
#include "value/vx_rvalue.h"

class CInstance;
class CScript;

// Native signature of every built-in: result, self, other, argument count, contiguous arguments.
using BuiltinFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct BuiltinFunctionEntry {
    const char* name;          // the registrar's constant text, not copied
    BuiltinFunction function;
    int32_t argumentCount;     // -1: any number
};

// Function ids: a built-in's table index, 100000 + a script's position, 500000 + an extension
// function's id; -1 is no function.
constexpr int FUNCTION_ID_SCRIPT = 100000;
constexpr int FUNCTION_ID_EXTENSION = 500000;
// The table grows by this many entries when full.
constexpr int FUNCTION_TABLE_GROWTH = 500;

extern BuiltinFunctionEntry* the_functions;
extern int the_numb;
extern int the_functions_capacity;

// The built-in being called, or null outside any call; argument errors name it.
extern BuiltinFunctionEntry* g_pFunction;
// The argument array and count that built-in was given; the argument getters refuse to read
// beyond them.
extern const RValue* g_pFunctionArgs;
extern int g_FunctionArgCount;

// Makes a built-in the current function for the scope's life and puts the previous one back on
// every exit, exceptions included. Every path that calls a native built-in goes through one.
class CurrentFunctionScope {
public:
    CurrentFunctionScope(BuiltinFunctionEntry* entry, const RValue* args, int argc)
        : m_pFunction(g_pFunction), m_pArgs(g_pFunctionArgs), m_argc(g_FunctionArgCount)
    {
        g_pFunction = entry;
        g_pFunctionArgs = args;
        g_FunctionArgCount = argc;
    }
    ~CurrentFunctionScope()
    {
        g_pFunction = m_pFunction;
        g_pFunctionArgs = m_pArgs;
        g_FunctionArgCount = m_argc;
    }
    CurrentFunctionScope(const CurrentFunctionScope&) = delete;
    CurrentFunctionScope& operator=(const CurrentFunctionScope&) = delete;

private:
    BuiltinFunctionEntry* m_pFunction;
    const RValue* m_pArgs;
    int m_argc;
};

// The table entry of a native function, or null when it is not registered.
BuiltinFunctionEntry* Function_FindEntry(BuiltinFunction function);

// Registration and lookup.
void Function_Add(const char* name, BuiltinFunction function, int argumentCount, bool flag);
void Function_Replace(const char* name, BuiltinFunction function);
int Function_GetArguments(int id);
// Scripts first, then extension functions, then built-ins; id -1 and false when none matches.
bool Code_Function_Find(const char* name, int* id);
void Code_Function_GET_the_function(int index, const char** name, void** function, int* argumentCount);
void FINALIZE_Code_Function();

// Gateways of the compiled code.
VXRValue& VXQSL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args);
// Calls a callable value: a method object, or a number naming a built-in or a script.
VXRValue& VXQSL_CallMethod(CInstance* self, CInstance* other, VXRValue& result, int argc, const VXRValue& method,
                           VXRValue** args);
// Calls extension function id - 500000; an id no extension package has is a script error.
VXRValue& VXQSL_CallExtensionFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                      VXRValue** args);
VXRValue& VXQSL_CallScriptFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args);
void VXQSL_Check();

// A method object, or a number naming a built-in or an existing script.
bool RValue_IsCallable(const RValue* value);

// Scripts by code index, built on the first script call.
extern CScript** g_ppScriptArray;
// Forgets the script array; the script table calls it whenever it is emptied.
void Code_Function_ResetScriptArray();

// Constants unit: asset names as constants.
// value becomes the real asset index of name (true), or the real -1 (false).
bool Code_Constant_Find(const char* name, RValue* value);
bool Code_Constant_Prepare();
void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();
// True when text is a non-empty ASCII identifier.
bool CheckConstName(const char* text);
// Frees the text out held and gives it a fresh copy of text without leading and trailing blank
// bytes (below 33, and every byte from 0x80 up); null when text is null.
void Trim(const char*& out, const char* text);
