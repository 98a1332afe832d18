#include "runner/code_chunk.h"

#include <cstring>

#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "script/compiled.h"
#include "value/variable_names.h"

namespace {
constexpr uint32_t kRecordSize = 20;

// Entry i of the data file runs entry i of the compiled code: a renamed, missing or extra entry
// would shift every later one onto the wrong body, so the two lists must agree name for name.
// The name of a code record the scan has already checked; "" for none.
const char* RecordName(const uint8_t* chunk, uint32_t i, const WadSpan& wad)
{
    const uint32_t ref = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
    const uint8_t* record = ref != 0 ? wad.At(ref, 4) : nullptr;
    const uint32_t name = record != nullptr ? WadU32(record) : 0;
    const char* text = name != 0 ? wad.Text(name) : nullptr;
    return text != nullptr ? text : "";
}

bool MatchesCompiledCode(const uint8_t* chunk, uint32_t count, const WadSpan& wad)
{
    if (g_pLLVMVars == nullptr || g_pLLVMVars->pFunctions == nullptr || g_nVXCode <= 0) return true;
    const SCompiledFunction* compiled = g_pLLVMVars->pFunctions;
    const uint32_t units = static_cast<uint32_t>(g_nVXCode);
    const uint32_t common = count < units ? count : units;
    for (uint32_t i = 0; i < common; ++i) {
        const char* name = RecordName(chunk, i, wad);
        if (compiled[i].pName == nullptr || std::strcmp(name, compiled[i].pName) != 0) {
            LoadError("Code entry %u is \"%s\" in the data file but \"%s\" in the compiled code", i, name,
                      compiled[i].pName ? compiled[i].pName : "");
            return false;
        }
    }
    if (count < units) {
        LoadError("The data file has %u code entries where the compiled code has %u: entry %u (%s) is missing", count,
                  units, count, compiled[count].pName ? compiled[count].pName : "");
        return false;
    }
    if (count > units) {
        LoadError("The data file has %u code entries where the compiled code has %u: entry %u (%s) has no compiled unit",
                  count, units, units, RecordName(chunk, units, wad));
        return false;
    }
    return true;
}
// Older layout: name and bytecode length, the bytecode right after.
constexpr uint32_t kOldRecordSize = 8;
}

bool Code_Patch(uint8_t* chunk, uint32_t size, uint8_t* /*file*/)
{
    const WadSpan wad = Wad();
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "CODE", "code records", count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ref = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (ref == 0) continue;
        const uint8_t* record = wad.At(ref, g_subFunctionsOption ? kRecordSize : kOldRecordSize);
        if (record == nullptr) {
            LoadError("code record %u lies outside the data file", i);
            return false;
        }
        const uint32_t name = WadU32(record);
        if (name != 0 && wad.Text(name) == nullptr) {
            LoadError("the name of code record %u lies outside the data file", i);
            return false;
        }
        // The older layout's opcodes are rewritten only for a bytecode interpreter; compiled code
        // never runs them.
        const int64_t bytecode = g_subFunctionsOption ? static_cast<int64_t>(ref) + 12 + WadS32(record + 12)
                                                      : static_cast<int64_t>(ref) + kOldRecordSize;
        if (bytecode < 0 || !wad.Contains(static_cast<uint64_t>(bytecode), WadU32(record + 4))) {
            LoadError("the bytecode of code record %u lies outside the data file", i);
            return false;
        }
    }
    return MatchesCompiledCode(chunk, count, wad);
}
