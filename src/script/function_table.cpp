/*
 * Keeps the growable table of built-in functions, the function id scheme and the gateways that
 * compiled code calls through. Ids below the table size index built-ins, those from 100000 name
 * scripts by position, and those from 500000 name extension functions. Legacy calls bit-copy the
 * arguments into a contiguous block and run the built-in inside CurrentFunctionScope and
 * ProfileScope. Script-method and extension calls take full copies through ArgumentCopies. Script
 * calls go through g_ppScriptArray, which is built on the first script call and forgotten by
 * Code_Function_ResetScriptArray. Constant lookup by asset name, an identifier check and blank
 * trimming also live here.
 */
#include "script/function_table.h"

#include <cstring>
#include "platform/error_raise.h"
#include "platform/extension.h"
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/device_functions.h"
#include "script/method_object.h"
#include "script/profiler.h"
#include "script/resource.h"
#include "script/script.h"
#include "value/conversions.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"

// the_numb entries are in use out of the_functions_capacity allocated.
BuiltinFunctionEntry* the_functions = nullptr;
int the_numb = 0;
int the_functions_capacity = 0;

BuiltinFunctionEntry* g_pFunction = nullptr;
const RValue* g_pFunctionArgs = nullptr;
int g_FunctionArgCount = 0;

CScript** g_ppScriptArray = nullptr;

namespace {
// Number of slots in g_ppScriptArray; it stays zero until the array is built.
int g_nScriptArray = 0;
// Set before building, so a run with no scripts also builds only once until the next reset.
bool g_scriptArrayBuilt = false;

// The gateway copies this many arguments on the stack; longer lists take a block of their own.
constexpr int kStackArgs = 16;

// Argument storage: up to 16 values inline, more from MemoryManager; for example, 20 arguments
// allocate 20 * sizeof(RValue) bytes, freed in the destructor.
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
    // Copying is deleted: a copy's m_pArgs would point into the source's m_local, or free the same
    // heap block twice.
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;
    RValue* get() const { return m_pArgs; }

private:
    RValue m_local[kStackArgs];
    RValue* m_pArgs;
};

void BuildScriptArray()
{
    // Marked first, so an empty script table is not rebuilt on every call.
    g_scriptArrayBuilt = true;
    g_nScriptArray = Script_Number();
    if (g_nScriptArray <= 0) return;
    g_ppScriptArray = static_cast<CScript**>(
        VX_MM_ALLOC(sizeof(CScript*) * static_cast<size_t>(g_nScriptArray), true));
    for (int p = 0; p < g_nScriptArray; ++p) {
        CScript* script = Script_Data(p);
        if (script == nullptr) continue;
        // Slots are indexed by the script's m_index without its top bit; for example, m_index
        // 0x80000005 goes to slot 5. Indexes at or past the count are dropped, and slots no script
        // lands on are not written here.
        const uint32_t codeIndex = script->m_index & 0x7FFFFFFFu;
        if (codeIndex < static_cast<uint32_t>(g_nScriptArray)) g_ppScriptArray[codeIndex] = script;
    }
}

// Full copies of the arguments (references taken), released and set to undefined however the
// call ends.
class ArgumentCopies {
public:
    // m_argc grows with each copy made, so the destructor releases exactly the copies that exist.
    ArgumentCopies(int argc, VXRValue** args) : m_block(argc), m_argc(0)
    {
        RValue* copies = m_block.get();
        for (int i = 0; i < argc; ++i) {
            SetUndefined(&copies[i]);
            COPY_RValue(&copies[i], args[i]);
            m_argc = i + 1;
        }
    }
    ~ArgumentCopies()
    {
        RValue* copies = m_block.get();
        // Each copy is released and then set to undefined, so the block holds no value that still
        // names released data.
        for (int i = 0; i < m_argc; ++i) {
            FREE_RValue(&copies[i]);
            SetUndefined(&copies[i]);
        }
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    RValue* get() const { return m_block.get(); }

private:
    ArgumentBlock m_block;
    int m_argc;
};

bool IsNumericKind(const RValue* value)
{
    // Booleans count as numbers, so a bool argument is read as a function id.
    switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

bool IsValidFunctionId(int id)
{
    // Valid ids are 0 to the_numb-1 for built-ins, or an id from 100000 whose offset names an
    // existing script; for example, 100003 checks script 3.
    if (id >= 0 && id < the_numb) return true;
    return id >= FUNCTION_ID_SCRIPT && Script_Exists(id - FUNCTION_ID_SCRIPT);
}
}  // namespace

void Function_Add(const char* name, BuiltinFunction function, int argumentCount, bool /*flag*/)
{
    // A full table grows by 500 entries; for example, the 501st add reallocates it to 1000.
    if (the_numb == the_functions_capacity) {
        const int capacity = the_functions_capacity + FUNCTION_TABLE_GROWTH;
        // ReAlloc may move the table, so entry pointers such as g_pFunction or Function_FindEntry
        // results can go stale across an add.
        the_functions = static_cast<BuiltinFunctionEntry*>(MemoryManager::ReAlloc(
            the_functions, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(capacity), "Files/Code/Code_Function",
            __LINE__, false));
        the_functions_capacity = capacity;
    }
    // Names are stored, not copied, and duplicates are not refused; lookups stop at the first
    // match.
    the_functions[the_numb++] = BuiltinFunctionEntry{name, function, argumentCount};
}

void Function_Replace(const char* name, BuiltinFunction function)
{
    if (name == nullptr) return;
    for (int i = 0; i < the_numb; ++i) {
        // Only the first entry with that name is changed; an unknown name is ignored.
        if (the_functions[i].name && std::strcmp(the_functions[i].name, name) == 0) {
            the_functions[i].function = function;
            return;
        }
    }
}

int Function_GetArguments(int id)
{
    // Checked from the top: 500000 and up are extension ids, 100000 to 499999 are scripts with -1
    // arguments, and negatives or ids past the table give -100.
    if (id >= FUNCTION_ID_EXTENSION) return Extension_Function_GetArguments(id - FUNCTION_ID_EXTENSION);
    if (id >= FUNCTION_ID_SCRIPT) return -1;
    if (id < 0 || id >= the_numb) return -100;
    return the_functions[id].argumentCount;
}

bool Code_Function_Find(const char* name, int* id)
{
    *id = -1;
    // A null or empty name fails before any lookup, leaving id at -1.
    if (name == nullptr || *name == '\0') return false;
    // The order sets precedence: a script named like a built-in hides the built-in.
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
    // An out-of-range index leaves all outputs untouched, so callers must preset them.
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
    // The script array is dropped too, so it is rebuilt on the next script call.
    Code_Function_ResetScriptArray();
}

VXRValue& VXQSL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args)
{
    // A negative count or a null argument list becomes a call with no arguments.
    if (argc < 0 || args == nullptr) argc = 0;
    ArgumentBlock block(argc);
    RValue* copies = block.get();
    // Borrowed for the call: bit copies, no reference taken and none released afterwards.
    for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&copies[i]), args[i], sizeof(RValue));

    // The old result is released and reset to undefined, so a built-in that writes nothing returns
    // undefined.
    if (IsManaged(&result)) FREE_RValue__Pre(&result);
    SetUndefined(&result);

    // Ids come from names bound at load; one that matched nothing (-1) must not index the table.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(the_numb)) {
        VXError("Unable to call built-in function: invalid function id %d", id);
        return result;
    }
    BuiltinFunctionEntry* entry = &the_functions[id];
    // Both scopes restore their state on exit, including when the built-in throws.
    CurrentFunctionScope scope(entry, copies, argc);
    ProfileScope profile(PROFILE_KIND_BUILTIN, id);
    entry->function(result, self, other, argc, copies);
    return result;
}

VXRValue& VXQSL_CallMethod(CInstance* self, CInstance* other, VXRValue& result, int argc, const VXRValue& method,
                           VXRValue** args)
{
    if (argc < 0 || args == nullptr) argc = 0;
    const RValue* callee = &method;
    // A function id becomes its unbound method object, which belongs to the collector (a script's
    // is also kept in the method cache); nothing collects during a call.
    RValue made;
    SetUndefined(&made);
    // A number becomes a method object; an invalid id only reports an error, and the call then
    // fails the not-a-method check below.
    if (IsNumericKind(&method)) {
        const int id = INT32_RValue(&method);
        if (IsValidFunctionId(id)) {
            Method_FromIndex(made, id, nullptr);
            callee = &made;
        } else {
            VXError("attempting to call invalid function with script index %d", id);
        }
    }
    // Anything but a script-reference object returns result as it was, without resetting it.
    if ((callee->kind & KIND_MASK) != VALUE_OBJECT || callee->pObj == nullptr ||
        callee->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        VXError("argument is not a method, unable to call");
        return result;
    }
    auto* ref = static_cast<CScriptRef*>(callee->pObj);

    if (IsManaged(&result)) FREE_RValue__Pre(&result);
    SetUndefined(&result);

    // A native method gets the raw argument pointers with no copies; when its bound this is an
    // object, that object replaces self.
    if (ref->m_callVXC != nullptr) {
        CInstance* target = KIND_RValue(&ref->m_boundThis) == VALUE_OBJECT
                                ? reinterpret_cast<CInstance*>(ref->m_boundThis.pObj)
                                : self;
        ref->m_callVXC(target, other, result, argc, args);
        return result;
    }
    // Script methods get contiguous full copies, released when the call returns or throws.
    ArgumentCopies copies(argc, args);
    Call_ScriptRef(reinterpret_cast<VXObjectBase*>(self), reinterpret_cast<VXObjectBase*>(other), &result, ref, argc,
                   copies.get());
    return result;
}

VXRValue& VXQSL_CallExtensionFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                      VXRValue** args)
{
    if (argc < 0 || args == nullptr) argc = 0;
    ArgumentCopies copies(argc, args);
    // The extension layer receives the id minus 500000, and result is passed on without being
    // reset here.
    Extension_Call_DLL_Function(self, other, id - FUNCTION_ID_EXTENSION, argc, copies.get(), &result);
    return result;
}

VXRValue& VXQSL_CallScriptFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int id,
                                   VXRValue** args)
{
    // Built lazily on the first script call.
    if (!g_scriptArrayBuilt) BuildScriptArray();
    // 100000 itself names the script at position 0, as in every other id space.
    const int index = id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id;
    // Unknown positions, missing scripts and scripts without a function all return result
    // untouched.
    if (index < 0 || index >= g_nScriptArray) return result;
    CScript* script = g_ppScriptArray[index];
    if (script == nullptr || (script->m_index & 0x7FFFFFFFu) >= static_cast<uint32_t>(g_nScriptArray)) return result;
    if (script->m_pFunction == nullptr) return result;
    if (IsManaged(&result)) FREE_RValue__Pre(&result);
    // A real 0 is the result when the script sets none.
    result.v64 = 0;
    result.val = 0.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (argc < 0 || args == nullptr) argc = 0;
    // Arguments go through as raw pointers, with no copies taken.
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

bool Code_Constant_Find(const char* name, RValue* value)
{
    // Preset to the real -1, so a failed lookup still leaves a defined value.
    value->val = -1.0;
    value->kind = VALUE_REAL;
    eAssetType type = eAssetType_None;
    const int index = ResourceGetTypeIndex(name, type);
    if (index < 0) return false;
    value->val = static_cast<double>(index);
    return true;
}

bool Code_Constant_Prepare()
{
    return true;
}

void INITIALIZE_Code_Constant()
{
    InitVexloFunctionConstants();
}

void FINALIZE_Code_Constant()
{
}

bool CheckConstName(const char* text)
{
    if (text == nullptr || *text == '\0') return false;
    // ASCII letters and underscore only; for example, _a1 passes, while 1a and a-b fail.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(text[0])) return false;
    for (const char* p = text + 1; *p; ++p) {
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    }
    return true;
}

void Trim(const char*& out, const char* text)
{
    // The old text is freed first, even when text is null, so out then ends null.
    VXStrFree(out);
    out = nullptr;
    if (text == nullptr) return;
    // Signed comparison: bytes from 0x80 up count as blank too.
    auto blank = [](char c) { return static_cast<signed char>(c) < 33; };
    const char* begin = text;
    while (*begin != '\0' && blank(*begin)) ++begin;
    // end scans back from the terminator and stops at begin, so an all-blank text gives an empty
    // copy; for example, "  ab \t" becomes "ab".
    const char* end = begin + std::strlen(begin);
    while (end > begin && blank(end[-1])) --end;
    const size_t length = static_cast<size_t>(end - begin);
    // One extra byte holds the terminator.
    char* copy = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    out = copy;
}

BuiltinFunctionEntry* Function_FindEntry(BuiltinFunction function)
{
    if (function == nullptr) return nullptr;
    for (int k = 0; k < the_numb; ++k) {
        // Searches by pointer; the first entry registered with that function is returned.
        if (the_functions[k].function == function) return &the_functions[k];
    }
    return nullptr;
}
