#include "runner/code_chunk.h"

#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "value/variable_names.h"

namespace {
constexpr uint32_t kRecordSize = 20;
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
    return true;
}
