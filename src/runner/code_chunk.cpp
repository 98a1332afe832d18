/*
 * Checks the data file's code chunk and prepares it for whichever kind of runner the program is.
 * Code_Load decides the kind: when the hand-over carries compiled functions it keeps nothing,
 * otherwise it installs the chunk as the bytecode interpreter's code table. Code_Patch reads the
 * flag Code_Load sets, so it must follow it; it checks every record's bounds the same way for both
 * kinds. It then either sets up the string table for the bytecode runner or checks that the
 * chunk's entry names match the compiled functions one for one. Code_Free drops the table and
 * strings and sets the flag back to compiled.
 */
#include "runner/code_chunk.h"

#include <cstring>

#include <string>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "runner/debug_info.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/interp.h"
#include "script/interp_load.h"
#include "value/variable_names.h"

namespace {
// Current-layout record: name offset at 0, bytecode length at 4, the bytecode's distance at 12
// counted from that field's own position, and the start offset that CheckBytecode checks at 16.
constexpr uint32_t kRecordSize = 20;

// Entry i of the data file runs entry i of the compiled code: a renamed, missing or extra entry
// would shift every later one onto the wrong body, so the two lists must agree name for name.
// The name of a code record the scan has already checked; "" for none.
const char* RecordName(const uint8_t* chunk, uint32_t i, const WadSpan& wad)
{
    const uint32_t ref = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
    // Only the name word is read, so only 4 bytes of the record must lie inside the file; a null
    // reference, a zero name or a name outside the file all give "", so an error message can still
    // print it.
    const uint8_t* record = ref != 0 ? wad.At(ref, 4) : nullptr;
    const uint32_t name = record != nullptr ? WadU32(record) : 0;
    const char* text = name != 0 ? wad.Text(name) : nullptr;
    return text != nullptr ? text : "";
}

bool MatchesCompiledCode(const uint8_t* chunk, uint32_t count, const WadSpan& wad)
{
    // With nothing to compare against (no hand-over, no compiled functions, or no positive unit
    // count) the chunk passes.
    if (g_pLLVMVars == nullptr || g_pLLVMVars->pFunctions == nullptr || g_nVXCode <= 0) return true;
    const SCompiledFunction* compiled = g_pLLVMVars->pFunctions;
    const uint32_t units = static_cast<uint32_t>(g_nVXCode);
    // Names are compared over the shorter list first, so a rename is reported before a count
    // mismatch; e.g. 5 records against 4 units compares entries 0 to 3, then reports entry 4 as
    // having no compiled unit.
    const uint32_t common = count < units ? count : units;
    for (uint32_t i = 0; i < common; ++i) {
        const char* name = RecordName(chunk, i, wad);
        // A compiled unit with a null name is a mismatch even when the record's name is "".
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

// Type-6 pushes read the string table as length-prefixed texts.
std::vector<const uint8_t*> g_vmStrings;
bool g_bytecodeRunner = false;

bool HandsOverCompiledCode()
{
    return g_pLLVMVars != nullptr && g_pLLVMVars->pFunctions != nullptr && g_pLLVMVars->nCodeEntries > 0;
}

bool SetUpStrings(const WadSpan& wad)
{
    // A negative string count leaves the table empty; entries start null, and a zero reference
    // stays null.
    g_vmStrings.assign(static_cast<size_t>(g_VXStringCount > 0 ? g_VXStringCount : 0), nullptr);
    for (size_t i = 0; i < g_vmStrings.size(); ++i) {
        const uint32_t ref = WadU32(reinterpret_cast<const uint8_t*>(g_ppVXString + i));
        if (ref == 0) continue;
        // A reference below 4 would put the length prefix before the start of the image.
        if (ref < 4 || wad.Text(ref) == nullptr) {
            LoadError("string %zu lies outside the data file", i);
            return false;
        }
        // The pointer sits 4 bytes before the text, on its length prefix; e.g. a text at offset
        // 100 gives base + 96.
        g_vmStrings[i] = wad.base + ref - 4;
    }
    // The table is published only after every entry has been checked.
    g_ppVMStrings = g_vmStrings.data();
    g_nVMStrings = static_cast<int>(g_vmStrings.size());
    return true;
}

// The bytecode of record i at `at`, length bytes: whole words, a start on an instruction, and in
// the older layout its opcodes rewritten.
bool CheckBytecode(uint32_t i, uint8_t* code, uint64_t at, uint32_t length, const uint8_t* record)
{
    // The length limit keeps it within int for the casts below; e.g. a length of 10, or bytecode
    // starting at offset 6, is rejected.
    if ((at & 3) != 0 || (length & 3) != 0 || length > 0x7FFFFFFCu) {
        LoadError("the bytecode of code record %u is not whole words on a word boundary", i);
        return false;
    }
    if (!g_subFunctionsOption) {
        std::string why;
        // The older layout's opcodes are rewritten in place; on failure why holds the reason.
        if (!RewriteOldCode(code, static_cast<int>(length), &why)) {
            LoadError("the bytecode of code record %u does not decode: %s", i, why.c_str());
            return false;
        }
        return true;
    }
    const uint32_t start = WadU32(record + 16);
    const VMBuffer body(code, static_cast<int>(length), 0, 0);
    // A start of 0 is not checked; any other start must fall on an instruction boundary of this
    // record's bytecode.
    if (start != 0 && !body.IsInstructionStart(static_cast<int>(start))) {
        LoadError("code record %u starts at %u, which is not an instruction of its bytecode", i, start);
        return false;
    }
    return true;
}
}  // namespace

bool Code_Load(uint8_t* chunk, uint32_t size, uint8_t* file)
{
    g_fCompiledToVM = true;
    // g_fVXC is true exactly when the hand-over lists compiled functions and a positive entry
    // count; Code_Patch and Code_Free read it later.
    g_fVXC = HandsOverCompiledCode();
    // Compiled code keeps nothing from the chunk; Code_Patch still checks its records and names.
    if (g_fVXC) return true;
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "CODE", "code records", count)) return false;
    VMCodeTable table;
    table.file = file;
    table.fileSize = Wad().length;
    // The table points into the chunk itself rather than copying it, so the chunk's memory must
    // outlive the table.
    table.records = reinterpret_cast<const uint32_t*>(chunk + 4);
    table.count = count;
    table.currentLayout = g_subFunctionsOption;
    table.source = DebugScript_Text;
    table.debugRecord = GetDebugInfo;
    VM_SetCodeTable(table);
    // The count is set here only for bytecode, and g_bytecodeRunner marks that, so Code_Free
    // clears the count only when this function set it.
    g_nVXCode = static_cast<int>(count);
    g_bytecodeRunner = true;
    return true;
}

void Code_Free()
{
    VM_FreeCodeTable();
    g_vmStrings.clear();
    g_ppVMStrings = nullptr;
    g_nVMStrings = 0;
    if (g_bytecodeRunner) {
        g_nVXCode = 0;
        g_bytecodeRunner = false;
    }
    // Back to the compiled default until the next Code_Load decides again.
    g_fVXC = true;
}

bool Code_Patch(uint8_t* chunk, uint32_t size, uint8_t* /*file*/)
{
    const WadSpan wad = Wad();
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "CODE", "code records", count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ref = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        // A zero reference is an empty slot and is skipped, as RecordName also reads it as "".
        if (ref == 0) continue;
        // The whole record must lie inside the file: 20 bytes in the current layout, 8 in the
        // older one.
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
        // The whole length from record+4 must fit; e.g. a current-layout record at 1000 with a
        // distance of 24 puts the bytecode at 1036.
        if (bytecode < 0 || !wad.Contains(static_cast<uint64_t>(bytecode), WadU32(record + 4))) {
            LoadError("the bytecode of code record %u lies outside the data file", i);
            return false;
        }
        if (!g_fVXC && !CheckBytecode(i, wad.base + bytecode, static_cast<uint64_t>(bytecode), WadU32(record + 4), record))
            return false;
    }
    // The bytecode runner gets its string table; compiled code instead has its names matched entry
    // for entry.
    if (!g_fVXC) return SetUpStrings(wad);
    return MatchesCompiledCode(chunk, count, wad);
}
