/*
 * Owns the script table read from the data file's script chunk and the entries that run
 * global-initialisation code. Script_Load checks every record and name offset before it touches
 * the table, then replaces the table; Script_Prepare must come after it, binding each script
 * either to an entry of the compiled function table or to a new bytecode CCode, then running the
 * global-initialisation code. Name lookups search the parallel name array, and Script_Perform runs
 * a script either through the bytecode interpreter, with the global argument state swapped in, or
 * by calling its compiled function. Errors are reported through the shared Code_Error_String,
 * whose reference this file releases on each replacement.
 */
#include "script/script.h"

#include <cstdio>
#include <cstring>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/interp.h"
#include "script/interp_load.h"
#include "script/builtin_variables.h"
#include "script/method_object.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/vx_rvalue.h"

// Parallel arrays of Script_Main_number entries; the name array holds duplicates made by
// Script_Load, not the data file's pointers.
CScript** Script_Main_items = nullptr;
char** Script_Main_names = nullptr;
int Script_Main_number = 0;
RefString* Code_Error_String = nullptr;
int g_numGlobalScripts = 0;
const uint32_t* g_pGlobalScripts = nullptr;
CCode** g_ppGlobalScripts = nullptr;

namespace {
// Stored script names may carry this prefix: Script_Find_Id accepts a name with or without it, and
// Script_Id_Name strips it.
constexpr const char* kScriptPrefix = "qsl_Script_";

// memcpy avoids an unaligned read from the data file; the bytes are taken in host order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Releases the reference on the old text before the new one takes its place, so only the latest
// error is kept.
void SetCodeError(const char* text)
{
    if (Code_Error_String) Code_Error_String->dec();
    Code_Error_String = RefString::Create(text);
}

// Gives an empty text when no error is set, so callers can always format the result with %s.
const char* CodeErrorText()
{
    return Code_Error_String && Code_Error_String->get() ? Code_Error_String->get() : "";
}

// Deletes every script and name and frees both arrays.
void ClearTable()
{
    for (int i = 0; i < Script_Main_number; ++i) {
        if (Script_Main_items && Script_Main_items[i]) Script_Main_items[i]->Free();
        if (Script_Main_names) VXStrFree(Script_Main_names[i]);
    }
    MemoryManager::Free(Script_Main_items);
    MemoryManager::Free(Script_Main_names);
    Script_Main_items = nullptr;
    Script_Main_names = nullptr;
    Script_Main_number = 0;
    // The scripts the script array and the method cache pointed at are gone.
    Code_Function_ResetScriptArray();
    Method_ClearCache();
}

// Values at or above FUNCTION_ID_SCRIPT are script ids and lose that base; smaller values are
// taken as positions already, so FUNCTION_ID_SCRIPT + 3 and 3 both give position 3.
int PositionOfId(int id)
{
    return id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id;
}

// A text starting at offset that ends inside the file.
bool TextInFile(uint32_t offset, const uint8_t* file, size_t fileSize)
{
    // A NUL byte must lie between offset and the file's end so that strcmp and VXStrDup on the
    // name stay inside the buffer; offset == fileSize fails the first test before memchr runs.
    return offset < fileSize && std::memchr(file + offset, 0, fileSize - offset) != nullptr;
}
}  // namespace

CScript::CScript(const char* name) : m_pName(name)
{
}

CScript::~CScript()
{
    delete m_pCode;
}

// m_pName is kept; the owned bytecode entry is deleted, while the compiled binding and the static
// struct pointer are only forgotten.
void CScript::Clear()
{
    delete m_pCode;
    m_pCode = nullptr;
    m_pFunction = nullptr;
    m_pStatic = nullptr;
    m_index = 0;
    m_extra = 0;
}

// Deletes itself, so a script must come from new, as Script_Load makes them.
void CScript::Free()
{
    delete this;
}

// The record holds the name offset at byte 0 and the code index at byte 4; a name offset of 0
// means no name.
void CScript::LoadFromChunk(const uint8_t* record, const uint8_t* file)
{
    const uint32_t nameOffset = ReadU32(record);
    m_pName = nameOffset ? reinterpret_cast<const char*>(file + nameOffset) : nullptr;
    // Comes after the name is set because Clear leaves m_pName alone but resets m_index to 0,
    // which stays 0 in the other modes.
    Clear();
    if (g_fVXC || g_fCompiledToVM) m_index = ReadU32(record + 4);
}

bool CScript::Compile()
{
    // Bit 31 is the constructor flag and is masked off: an index of 0x80000005 names code entry 5.
    const uint32_t codeIndex = m_index & 0x7FFFFFFFu;
    if (g_fVXC) {
        // The index comes from the data file: it must name a script-form body of the compiled code.
        if (g_pLLVMVars == nullptr || g_pLLVMVars->pFunctions == nullptr ||
            codeIndex >= static_cast<uint32_t>(g_nVXCode)) {
            char text[128];
            std::snprintf(text, sizeof text, "code index %u is outside the compiled code (%d entries)", codeIndex,
                          g_nVXCode);
            SetCodeError(text);
            return false;
        }
        SCompiledFunction* function = &g_pLLVMVars->pFunctions[codeIndex];
        if (!Code_IsScriptName(function->pName)) {
            char text[128];
            std::snprintf(text, sizeof text, "code index %u is not a script", codeIndex);
            SetCodeError(text);
            return false;
        }
        m_pFunction = function;
        return true;
    }
    // The bytecode path needs the data file's code table.
    if (!VM_HasCodeTable()) {
        SetCodeError("the data file has no code chunk");
        return false;
    }
    // Replaces any entry made by an earlier Compile, so binding twice does not keep two entries.
    delete m_pCode;
    m_pCode = new CCode(static_cast<int>(m_index), false);
    return true;
}

bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* file, size_t fileSize)
{
    if (chunk == nullptr || size < 4) {
        VXError("Error on load\nscript chunk of %u bytes is too short\n", size);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    // Computed in 64 bits so a huge count cannot wrap; three scripts need 4 + 3 * 4 = 16 bytes.
    if (static_cast<uint64_t>(count) * 4 + 4 > size) {
        VXError("Error on load\nscript chunk lists %u scripts but holds %u bytes\n", count, size);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t recordOffset = ReadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        // A zero offset is an empty position; it is skipped here and again in the second pass.
        if (recordOffset == 0) continue;
        // Each record needs 8 bytes inside the file: the name offset and the code index.
        if (static_cast<uint64_t>(recordOffset) + 8 > fileSize) {
            VXError("Error on load\nscript %u lies outside the data file\n", i);
            return false;
        }
        const uint32_t nameOffset = ReadU32(file + recordOffset);
        if (nameOffset != 0 && !TextInFile(nameOffset, file, fileSize)) {
            VXError("Error on load\nname of script %u lies outside the data file\n", i);
            return false;
        }
    }

    // The old table is cleared only after every record has passed, so a bad chunk leaves it in
    // place.
    ClearTable();
    // An empty chunk leaves the table with null arrays and a count of 0.
    if (count == 0) return true;
    Script_Main_items = static_cast<CScript**>(VX_MM_ALLOC(sizeof(CScript*) * count, true));
    Script_Main_names = static_cast<char**>(VX_MM_ALLOC(sizeof(char*) * count, true));
    Script_Main_number = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t recordOffset = ReadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (recordOffset == 0) continue;
        auto* script = new CScript(nullptr);
        script->LoadFromChunk(file + recordOffset, file);
        Script_Main_items[i] = script;
        Script_Main_names[i] = script->m_pName ? VXStrDup(script->m_pName) : nullptr;
    }
    return true;
}

namespace {
// The prototype of native function objects, made once.
void CreateFunctionPrototype()
{
    // Made once; later calls of Script_Prepare reuse the published prototype.
    if (JS_Standard_Builtin_Function_Prototype != nullptr) return;
    RValue v;
    SetUndefined(&v);
    VXSetInstance(&v);
    VXObjectBase* proto = v.pObj;
    proto->m_class = "[[Method]]";
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    // Made before the prototype is published: its own toString has none.
    proto->Add("toString", JS_SetupFunction(F_QSL_Method_toString, 0, false), 6);
    proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
    JS_Standard_Builtin_Function_Prototype = proto;
    AddGlobalObject(proto);
}

PFUNC_GameEnding g_pfnGameEnding = nullptr;

bool GameEnding()
{
    // Without a hook the game is never taken as ending.
    return g_pfnGameEnding != nullptr && g_pfnGameEnding();
}

void FreeGlobalScripts()
{
    if (g_ppGlobalScripts != nullptr) {
        for (int i = 0; i < g_numGlobalScripts; ++i) delete g_ppGlobalScripts[i];
    }
    MemoryManager::Free(g_ppGlobalScripts);
    g_ppGlobalScripts = nullptr;
}
}  // namespace

void Script_SetGameEndingHook(PFUNC_GameEnding hook)
{
    g_pfnGameEnding = hook;
}

// Stops at the first script that fails to bind, leaving the scripts before it bound and the
// global-initialisation code unrun.
bool Script_Prepare()
{
    CreateFunctionPrototype();
    for (int i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        if (script == nullptr) continue;
        if (!script->Compile()) {
            VXError("COMPILATION ERROR in Script: %s\n%s", script->m_pName ? script->m_pName : "<undefined>",
                    CodeErrorText());
            return false;
        }
    }
    // A debugger that asks the runner to wait is served by the remote debugger, which this
    // runner does not have yet.

    FreeGlobalScripts();
    if (g_numGlobalScripts > 0 && g_pGlobalScripts != nullptr) {
        g_ppGlobalScripts = static_cast<CCode**>(
            VX_MM_ALLOC(sizeof(CCode*) * static_cast<size_t>(g_numGlobalScripts), true));
        // GameEnding is tested before each entry, so once a global script ends the game no later
        // entry is made or run.
        for (int i = 0; i < g_numGlobalScripts && !GameEnding(); ++i) {
            CCode* code = new CCode(static_cast<int>(g_pGlobalScripts[i]), false);
            g_ppGlobalScripts[i] = code;
            RValue result;
            SetUndefined(&result);
            auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
            // Frees each run's result when the iteration ends, even if Code_Execute throws; the
            // result is never used.
            struct Release {
                RValue* v;
                ~Release() { FREE_RValue(v); }
            } release{&result};
            Code_Execute(global, global, code, &result, 0);
        }
    }
    return true;
}

void Script_Init()
{
    // Does nothing while no table is loaded.
    if (Script_Main_items == nullptr) return;
    if (dbg_csol) dbg_csol->Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
    ClearTable();
}

// The global code index array is only forgotten, not freed, and both the script table and the
// global entries are released.
void Script_Free()
{
    if (dbg_csol) dbg_csol->Output("Script_Free called with %d and global %d\n", Script_Main_number, g_numGlobalScripts);
    ClearTable();
    FreeGlobalScripts();
    g_numGlobalScripts = 0;
    g_pGlobalScripts = nullptr;
    if (Code_Error_String) Code_Error_String->dec();
    Code_Error_String = nullptr;
}

void FINALIZE_Script_Main()
{
    Script_Free();
}

// Searches from the last position down, so with duplicate names the highest position wins; the
// answer is a position, not an id.
int Script_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = Script_Main_number - 1; i >= 0; --i) {
        if (Script_Main_names[i] && std::strcmp(Script_Main_names[i], name) == 0) return i;
    }
    return -1;
}

int Script_Find_Id(const char* name)
{
    if (name == nullptr) return -1;
    // A name of "move" matches a stored "qsl_Script_move" or a stored "move"; the answer is
    // FUNCTION_ID_SCRIPT plus the position.
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
    for (int i = Script_Main_number - 1; i >= 0; --i) {
        const char* n = Script_Main_names[i];
        if (n && (std::strcmp(n, prefixed) == 0 || std::strcmp(n, name) == 0)) return FUNCTION_ID_SCRIPT + i;
    }
    return -1;
}

CScript* Script_Data(int position)
{
    // Out-of-range positions and empty positions both give null.
    if (position < 0 || position >= Script_Main_number) return nullptr;
    return Script_Main_items[position];
}

// Not cached: the script table is reloaded, and a cache kept across that would name freed scripts.
CScript* Script_FindCompileIndex(int codeIndex)
{
    for (int i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        if (script == nullptr) continue;
        // A bytecode entry's own index wins; otherwise the stored index with the constructor bit
        // masked off is compared, and a negative codeIndex never matches.
        const uint32_t index = script->m_pCode ? script->m_pCode->m_index : (script->m_index & 0x7FFFFFFFu);
        if (static_cast<int64_t>(index) == codeIndex) return script;
    }
    return nullptr;
}

CScript* Script_FindCallVXC(PFUNC_VXC_SCRIPT function)
{
    if (function == nullptr) return nullptr;
    for (int i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        if (script && script->m_pFunction && script->m_pFunction->pFunc.script == function) return script;
    }
    return nullptr;
}

int Script_Number()
{
    return Script_Main_number;
}

// Accepts either a script id or a position, through PositionOfId.
bool Script_Exists(int id)
{
    return Script_Data(PositionOfId(id)) != nullptr;
}

const char* Script_Name(int position)
{
    CScript* script = Script_Data(position);
    return script && script->m_pName ? script->m_pName : "<undefined>";
}

const char* Script_Id_Name(int id)
{
    CScript* script = Script_Data(PositionOfId(id));
    if (script == nullptr || script->m_pName == nullptr) return "<undefined>";
    const size_t prefixLength = std::strlen(kScriptPrefix);
    // Strips the prefix: "qsl_Script_move" gives "move", while a name without it is returned
    // whole.
    return std::strncmp(script->m_pName, kScriptPrefix, prefixLength) == 0 ? script->m_pName + prefixLength
                                                                           : script->m_pName;
}

namespace {
// A bytecode body runs with the arguments as the running code's; they are the script's to consume.
// A run that stopped on an error (with errors suppressed) leaves that error, naming the script.
bool PerformBytecode(CScript* script, CInstance* self, CInstance* other, int argc, RValue* result,
                     DynamicArrayOfRValue* args)
{
    CCode* code = script->m_pCode;
    // A body already compiled, or one with no or empty bytecode, runs nothing and counts as
    // success.
    if (code->m_pFunction != nullptr || code->m_pVM == nullptr || code->m_pVM->size <= 0) return true;
    // argc is clamped to the list: asking for 5 arguments with 3 listed passes 3, and a negative
    // count passes none.
    const int available = args && args->arr ? args->length : 0;
    if (argc > available) argc = available;
    if (argc < 0) argc = 0;
    // Saves the interpreter's global argument pointer and count and puts them back on every exit,
    // including a throw, so the caller's own arguments are visible again.
    struct RestoreArguments {
        RValue* args = Argument;
        int count = g_ArgumentCount;
        ~RestoreArguments()
        {
            Argument = args;
            g_ArgumentCount = count;
        }
    } restore;
    Argument = argc > 0 ? args->arr : nullptr;
    g_ArgumentCount = argc;
    Code_Execute_Special(self, other, code, result, self != nullptr ? 1 : 0);
    // Code_Error_Occured is read right after the run, before anything else can change it.
    const bool ran = !Code_Error_Occured;
    if (!ran) {
        char text[1024];
        std::snprintf(text, sizeof text, "In script %s:\n%s", script->m_pName ? script->m_pName : "<undefined>",
                      CodeErrorText());
        SetCodeError(text);
    }
    // The passed arguments are released and left undefined, so the caller must not release them
    // again.
    for (int i = 0; i < argc; ++i) {
        FREE_RValue(&args->arr[i]);
        SetUndefined(&args->arr[i]);
    }
    return ran;
}
}  // namespace

bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, DynamicArrayOfRValue* args)
{
    CScript* script = Script_Data(PositionOfId(id));
    if (script == nullptr) return false;
    // A bytecode entry takes precedence over a compiled function.
    if (script->m_pCode) return PerformBytecode(script, self, other, argc, result, args);
    if (script->m_pFunction == nullptr) return false;

    // Never more arguments than the list holds.
    const int available = args && args->arr ? args->length : 0;
    if (argc > available) argc = available;
    if (argc < 0) argc = 0;

    // Up to 16 argument pointers live on the stack; with 20 arguments the array comes from the
    // allocator, and Release frees it on every exit.
    constexpr int kStackArgs = 16;
    VXRValue* local[kStackArgs];
    VXRValue** pointers = argc <= kStackArgs
        ? local
        : static_cast<VXRValue**>(VX_MM_ALLOC(sizeof(VXRValue*) * static_cast<size_t>(argc), false));
    struct Release {
        VXRValue** p;
        VXRValue** local;
        ~Release() { if (p != local) MemoryManager::Free(p); }
    } release{pointers, local};
    // The pointers point into the caller's list; unlike the bytecode path, these arguments are not
    // released here.
    for (int i = 0; i < argc; ++i) pointers[i] = static_cast<VXRValue*>(&args->arr[i]);

    VXRValue scratch;
    // A caller that passes no result still gives the function somewhere to write, and that value
    // is dropped.
    VXRValue& out = result ? *static_cast<VXRValue*>(result) : scratch;
    // With no arguments the pointer array is passed as null; the call's result is not checked, so
    // a found compiled script always returns true.
    script->m_pFunction->pFunc.script(self, other, out, argc, argc ? pointers : nullptr);
    return true;
}
