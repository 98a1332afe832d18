// The built-ins the test game's units call, and the runner-side steps that load the game.
#include <cstring>
#include "script/arg_getters.h"
#include "script/code.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/test_game/test_game.h"
#include "value/ref_string.h"

namespace testgame {

// Holds one Record for each test_record call. Load and Unload both empty it, so each test sees
// only its own calls.
std::vector<Record> g_records;

namespace {

// Formats a frame as "name:line" and uses an empty name when pName is null. A missing frame gives
// an empty string, so the caller field of a frame with no pPrev is empty.
std::string FrameText(const SVXStackTrace* frame)
{
    if (frame == nullptr) return "";
    return std::string(frame->pName ? frame->pName : "") + ":" + std::to_string(frame->line);
}

// test_record(values...): notes the current built-in, the stack-trace frames and its arguments.
void F_TestRecord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The function comes from g_pFunction, the frame from the head of the stack-trace list, and
    // the caller from the link behind it. Every argument is read as text, and the result is the
    // argument count as a real.
    Record r;
    r.function = g_pFunction && g_pFunction->name ? g_pFunction->name : "";
    const SVXStackTrace* top = SVXStackTrace::s_pStart;
    r.frame = FrameText(top);
    r.caller = top ? FrameText(top->pPrev) : "";
    for (int k = 0; k < argc; ++k) r.args.emplace_back(VXGetString(args, k));
    g_records.push_back(r);
    result.val = argc;
    result.kind = VALUE_REAL;
}

// test_add(a, b): a + b.
void F_TestAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double sum = VXGetReal(args, 0) + VXGetReal(args, 1);
    result.val = sum;
    result.kind = VALUE_REAL;
}

// test_nested(): calls test_record("inner") through the gateway, then tells whether it is still
// the current built-in.
void F_TestNested(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    // Saves the current entry before the nested gateway call. Comparing afterwards shows whether
    // the gateway put g_pFunction back.
    BuiltinFunctionEntry* me = g_pFunction;
    VXRValue arg("inner");
    VXRValue* args[] = {&arg};
    VXRValue inner;
    VXQSL_CallLegacyFunction(self, other, inner, 1, g_FUNC_test_record.id, args);
    VXCreateString(&result, g_pFunction == me ? "restored" : "lost");
}

// script_execute(id, arguments...): a built-in's native directly, or a script through
// Script_Perform; any other id is an error.
void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int id = VXGetInt32(args, 0);
    // The first argument is the id, so the callee gets argc-1 arguments starting at args+1. For
    // example, script_execute(sc_sum, 2, 3) has argc 3 and passes n 2.
    const int n = argc > 1 ? argc - 1 : 0;
    // Ids from 0 to 99999 that are below the_numb pick a built-in. The scope makes that built-in
    // current while its native runs.
    if (id >= 0 && id <= 99999 && id < the_numb) {
        BuiltinFunctionEntry* entry = &the_functions[id];
        CurrentFunctionScope scope(entry, args + 1, n);
        entry->function(result, self, other, n, args + 1);
        return;
    }
    // Ids from 100000 up are script positions offset by 100000, so 100000 selects the script at
    // position 0.
    if (Script_Exists(id - 100000)) {
        VXRValue ret;
        // The return slot starts undefined so that a script which sets nothing still yields a
        // defined value to copy out.
        SetUndefined(&ret);
        DynamicArrayOfRValue list{n, args + 1};
        Script_Perform(id - 100000, self, other, n, &ret, &list);
        COPY_RValue(&result, &ret);
        return;
    }
    VXError("Trying to execute non-existing script.");
}

// Writes v in host byte order with memcpy. The caller must already have sized bytes to cover at+4.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The compiled-code description that InitLLVM fills. Load points g_pLLVMVars at it, so it lives at
// namespace scope.
SLLVMVars g_vars;

}  // namespace

// The argument counts match each native: 2 for test_add, 0 for test_nested, and -1 for the two
// that read argc.
void RegisterBuiltins()
{
    Function_Add("test_record", F_TestRecord, -1, false);
    Function_Add("test_add", F_TestAdd, 2, false);
    Function_Add("script_execute", F_ScriptExecute, -1, false);
    Function_Add("test_nested", F_TestNested, 0, false);
}

ScriptFile MakeScriptFile(const std::vector<std::pair<std::string, uint32_t>>& scripts)
{
    // Layout: 8 bytes of header, the names, the records, then the chunk.
    ScriptFile f;
    // For sc_sum and sc_fail, the names run from byte 8 to 45, padding brings the end to 48, and
    // the records sit at 48 and 56. The chunk at 64 is 12 bytes: the count 2, then the offsets 48
    // and 56.
    f.bytes.assign(8, 0);
    std::vector<uint32_t> nameOffsets;
    for (const auto& s : scripts) {
        nameOffsets.push_back(static_cast<uint32_t>(f.bytes.size()));
        f.bytes.insert(f.bytes.end(), s.first.begin(), s.first.end());
        f.bytes.push_back(0);
    }
    while (f.bytes.size() % 4) f.bytes.push_back(0);
    std::vector<uint32_t> recordOffsets;
    for (size_t k = 0; k < scripts.size(); ++k) {
        recordOffsets.push_back(static_cast<uint32_t>(f.bytes.size()));
        f.bytes.resize(f.bytes.size() + 8);
        // Each record is 8 bytes: the name offset, or 0 for an empty name, then the code index.
        PutU32(f.bytes, recordOffsets.back(), scripts[k].first.empty() ? 0 : nameOffsets[k]);
        PutU32(f.bytes, recordOffsets.back() + 4, scripts[k].second);
    }
    f.chunkOffset = f.bytes.size();
    f.chunkSize = static_cast<uint32_t>(4 + 4 * scripts.size());
    f.bytes.resize(f.bytes.size() + f.chunkSize);
    PutU32(f.bytes, f.chunkOffset, static_cast<uint32_t>(scripts.size()));
    for (size_t k = 0; k < scripts.size(); ++k) PutU32(f.bytes, f.chunkOffset + 4 + 4 * k, recordOffsets[k]);
    return f;
}

namespace {
// The data file stays alive while the scripts point at their names in it.
ScriptFile g_file;
}  // namespace

void Load()
{
    // Clears the records and resets the ids first, so a Load after an earlier test starts from
    // program-image ids. The built-ins are registered before anything is bound.
    g_records.clear();
    ResetLinkRecords();
    RegisterBuiltins();
    g_vars = SLLVMVars{};
    // The runner globals are pointed into g_vars, which InitLLVM has just filled, before the
    // scripts load.
    InitLLVM(&g_vars);
    g_pLLVMVars = &g_vars;
    g_nVXCode = g_vars.nCodeEntries;
    g_ppVXStackTrace = g_vars.ppStackTraceTop;
    g_file = MakeScriptFile({{"qsl_Script_sc_sum", kScriptSum}, {"qsl_Script_sc_fail", kScriptFail}});
    // The chunk pointer and size select the SCPT chunk, and the whole image is passed so that name
    // offsets resolve inside it.
    Script_Load(g_file.bytes.data() + g_file.chunkOffset, g_file.chunkSize, g_file.bytes.data(), g_file.bytes.size());
    Script_Prepare();
    // Binding runs last, after the built-ins and scripts exist.
    Code_Function_BindCompiled(&g_vars);
}

void Unload()
{
    // Frees the scripts and finalizes the code functions before clearing the globals they may
    // reach. It then resets the ids for the next Load.
    Script_Free();
    FINALIZE_Code_Function();
    g_pLLVMVars = nullptr;
    g_nVXCode = 0;
    g_ppVXStackTrace = nullptr;
    ResetLinkRecords();
    g_records.clear();
}

}  // namespace testgame
