#include "script/function_table.h"

#include <cstring>
#include "platform/extension.h"
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/error.h"
#include "script/script.h"
#include "value/conversions.h"
#include "value/object_base.h"

BuiltinFunctionEntry* the_functions = nullptr;
int the_numb = 0;
int the_functions_capacity = 0;

BuiltinFunctionEntry* g_pFunction = nullptr;
const RValue* g_pFunctionArgs = nullptr;
int g_FunctionArgCount = 0;

CScript** g_ppScriptArray = nullptr;

namespace {
int g_nScriptArray = 0;
bool g_scriptArrayBuilt = false;

// The gateway copies this many arguments on the stack; longer lists take a block of their own.
constexpr int kStackArgs = 16;

class ArgumentBlock {
public:
    explicit ArgumentBlock(int argc)
        : m_pArgs(argc <= kStackArgs ? m_local
                                     : static_cast<RValue*>(VX_MM_ALLOC(sizeof(RValue) * static_cast<size_t>(argc), false)))
    {
    }
    ~ArgumentBlock()
    {
        if (m_pArgs != m_local) MemoryManager::Free(m_pArgs);
    }
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;
    RValue* get() const { return m_pArgs; }

private:
    RValue m_local[kStackArgs];
    RValue* m_pArgs;
};

void BuildScriptArray()
{
    g_scriptArrayBuilt = true;
    g_nScriptArray = Script_Number();
    if (g_nScriptArray <= 0) return;
    g_ppScriptArray = static_cast<CScript**>(
        VX_MM_ALLOC(sizeof(CScript*) * static_cast<size_t>(g_nScriptArray), true));
    for (int p = 0; p < g_nScriptArray; ++p) {
        CScript* script = Script_Data(p);
        if (script == nullptr) continue;
        const uint32_t codeIndex = script->m_index & 0x7FFFFFFFu;
        if (codeIndex < static_cast<uint32_t>(g_nScriptArray)) g_ppScriptArray[codeIndex] = script;
    }
}

bool IsValidFunctionId(int id)
{
    if (id >= 0 && id < the_numb) return true;
    return id >= FUNCTION_ID_SCRIPT && Script_Exists(id - FUNCTION_ID_SCRIPT);
}
}  // namespace

void Function_Add(const char* name, BuiltinFunction function, int argumentCount, bool /*flag*/)
{
    if (the_numb == the_functions_capacity) {
        const int capacity = the_functions_capacity + FUNCTION_TABLE_GROWTH;
        the_functions = static_cast<BuiltinFunctionEntry*>(MemoryManager::ReAlloc(
            the_functions, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(capacity), "Files/Code/Code_Function",
            __LINE__, false));
        the_functions_capacity = capacity;
    }
    the_functions[the_numb++] = BuiltinFunctionEntry{name, function, argumentCount};
}

void Function_Replace(const char* name, BuiltinFunction function)
{
    if (name == nullptr) return;
    for (int i = 0; i < the_numb; ++i) {
        if (the_functions[i].name && std::strcmp(the_functions[i].name, name) == 0) {
            the_functions[i].function = function;
            return;
        }
    }
}

int Function_GetArguments(int id)
{
    if (id >= FUNCTION_ID_EXTENSION) return Extension_Function_GetArguments(id - FUNCTION_ID_EXTENSION);
    if (id >= FUNCTION_ID_SCRIPT) return -1;
    if (id < 0 || id >= the_numb) return -100;
    return the_functions[id].argumentCount;
}

bool Code_Function_Find(const char* name, int* id)
{
    *id = -1;
    if (name == nullptr || *name == '\0') return false;
    const int script = Script_Find(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT + script;
        return true;
    }
    const int extension = Extension_Function_GetId(name);
    if (extension >= 0) {
        *id = FUNCTION_ID_EXTENSION + extension;
        return true;
    }
    for (int i = 0; i < the_numb; ++i) {
        if (the_functions[i].name && std::strcmp(the_functions[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

void Code_Function_GET_the_function(int index, const char** name, void** function, int* argumentCount)
{
    if (index < 0 || index >= the_numb) return;
    *name = the_functions[index].name;
    *function = reinterpret_cast<void*>(the_functions[index].function);
    *argumentCount = the_functions[index].argumentCount;
}

void FINALIZE_Code_Function()
{
    MemoryManager::Free(the_functions);
    the_functions = nullptr;
    the_numb = 0;
    the_functions_capacity = 0;
    Code_Function_ResetScriptArray();
}

VXRValue& VXQSL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args)
{
    if (argc < 0 || args == nullptr) argc = 0;
    ArgumentBlock block(argc);
    RValue* copies = block.get();
    // Borrowed for the call: bit copies, no reference taken and none released afterwards.
    for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&copies[i]), args[i], sizeof(RValue));

    if (IsManaged(&result)) FREE_RValue__Pre(&result);
    SetUndefined(&result);

    // Ids come from names bound at load; one that matched nothing (-1) must not index the table.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(the_numb)) {
        VXError("Unable to call built-in function: invalid function id %d", id);
        return result;
    }
    BuiltinFunctionEntry* entry = &the_functions[id];
    CurrentFunctionScope scope(entry, copies, argc);
    entry->function(result, self, other, argc, copies);
    return result;
}

VXRValue& VXQSL_CallScriptFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args)
{
    if (!g_scriptArrayBuilt) BuildScriptArray();
    // 100000 itself names the script at position 0, as in every other id space.
    const int index = id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id;
    if (index < 0 || index >= g_nScriptArray) return result;
    CScript* script = g_ppScriptArray[index];
    if (script == nullptr || (script->m_index & 0x7FFFFFFFu) >= static_cast<uint32_t>(g_nScriptArray)) return result;
    if (script->m_pFunction == nullptr) return result;
    if (IsManaged(&result)) FREE_RValue__Pre(&result);
    result.v64 = 0;
    result.val = 0.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (argc < 0 || args == nullptr) argc = 0;
    script->m_pFunction->pFunc.script(self, other, result, argc, args);
    return result;
}

void VXQSL_Check()
{
}

bool RValue_IsCallable(const RValue* value)
{
    switch (value->kind & KIND_MASK) {
    case VALUE_OBJECT:
        return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return IsValidFunctionId(INT32_RValue(value));
    default:
        return false;
    }
}

void Code_Function_ResetScriptArray()
{
    MemoryManager::Free(g_ppScriptArray);
    g_ppScriptArray = nullptr;
    g_nScriptArray = 0;
    g_scriptArrayBuilt = false;
}
