/*
 * Records where the debug-info file's three lists lie, and looks up a code index through them.
 * LoadDebugInfo sets the image base and length, then hands each SCPT, DBGI and INST chunk to its
 * reader here. The readers keep pointers into the image and copy nothing. The lookups turn stored
 * offsets into addresses in that image, and return null for anything outside it. After
 * DebugInfo_Free every lookup returns null.
 */
#include "runner/debug_info.h"

#include <cstring>
#include "datafile/load_error.h"
#include "datafile/wad_span.h"

uint8_t* g_pDEBUGBaseAddress = nullptr;
uint32_t g_DEBUGLength = 0;
uint32_t* g_ppDebugScript = nullptr;
int g_DebugScriptCount = 0;
int32_t* g_pDebugInfoIndex = nullptr;
int g_DebugInfoIndexCount = 0;
uint32_t* g_ppDebugInfo = nullptr;
int g_DebugInfoCount = 0;
uint32_t* g_ppDebugInstNames = nullptr;
int g_DebugInstNameCount = 0;

namespace {
// A list at `at` in the chunk: s32 count, then count 32-bit words. Its words and count, or false.
bool ReadList(const uint8_t* chunk, uint32_t size, uint32_t at, const char* tag, uint32_t*& words, int& count)
{
    // The count reads as -1 when fewer than 4 bytes remain after `at`, so a chunk too short for
    // its count fails the same check as a negative count.
    const int32_t n = size >= at && size - at >= 4 ? WadS32(chunk + at) : -1;
    // The words must fit after the count: with size 20 and at 0, (20 - 0 - 4) / 4 allows at most 4
    // entries.
    if (n < 0 || static_cast<uint64_t>(n) > (size - at - 4) / 4) {
        LoadError("debug-info %s chunk: a list of %d entries does not fit its %u bytes", tag, n, size);
        return false;
    }
    words = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(chunk + at + 4));
    count = n;
    return true;
}
}  // namespace

bool DebugScript_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    return ReadList(chunk, size, 0, "SCPT", g_ppDebugScript, g_DebugScriptCount);
}

bool DebugInstNames_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    return ReadList(chunk, size, 0, "INST", g_ppDebugInstNames, g_DebugInstNameCount);
}

bool DebugInfo_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    uint32_t* index = nullptr;
    int m = 0;
    uint32_t* records = nullptr;
    int k = 0;
    if (!ReadList(chunk, size, 0, "DBGI", index, m)) return false;
    // The record list starts right after the index list's count and its m words. The globals are
    // set only once both lists fit, so a failure leaves the previous state.
    if (!ReadList(chunk, size, 4 + 4 * static_cast<uint32_t>(m), "DBGI", records, k)) return false;
    g_pDebugInfoIndex = reinterpret_cast<int32_t*>(index);
    g_DebugInfoIndexCount = m;
    g_ppDebugInfo = records;
    g_DebugInfoCount = k;
    return true;
}

const uint32_t* GetDebugInfo(int codeIndex)
{
    // There are two lookups: the index word gives a record number, and that record's word gives
    // its offset in the debug file. An offset of 0 means the entry has no record.
    if (g_pDebugInfoIndex == nullptr || codeIndex < 0 || codeIndex >= g_DebugInfoIndexCount) return nullptr;
    const int32_t record = WadS32(reinterpret_cast<const uint8_t*>(g_pDebugInfoIndex + codeIndex));
    if (record < 0 || record >= g_DebugInfoCount) return nullptr;
    const uint32_t offset = WadU32(reinterpret_cast<const uint8_t*>(g_ppDebugInfo + record));
    if (offset == 0) return nullptr;
    const WadSpan file{g_pDEBUGBaseAddress, g_DEBUGLength};
    const uint8_t* head = file.At(offset, 4);
    // The record must be 4-byte aligned and hold all its words inside the file: a count of 3 needs
    // 12 bytes after the count word.
    if (head == nullptr || (offset & 3) != 0) return nullptr;
    if (!file.Contains(offset + 4ull, 4ull * WadU32(head))) return nullptr;
    return reinterpret_cast<const uint32_t*>(head);
}

const char* DebugScript_Text(int codeIndex)
{
    if (g_ppDebugScript == nullptr || codeIndex < 0 || codeIndex >= g_DebugScriptCount) return nullptr;
    const WadSpan file{g_pDEBUGBaseAddress, g_DEBUGLength};
    // The holder offset leads to a u32 holding the text's offset. A 0 at either step gives null.
    const uint32_t holder = WadU32(reinterpret_cast<const uint8_t*>(g_ppDebugScript + codeIndex));
    const uint8_t* at = holder != 0 ? file.At(holder, 4) : nullptr;
    const uint32_t text = at != nullptr ? WadU32(at) : 0;
    return text != 0 ? file.Text(text) : nullptr;
}

void DebugInfo_Free()
{
    // Only the pointers are cleared; the image itself is not freed here.
    g_pDEBUGBaseAddress = nullptr;
    g_DEBUGLength = 0;
    g_ppDebugScript = nullptr;
    g_DebugScriptCount = 0;
    g_pDebugInfoIndex = nullptr;
    g_DebugInfoIndexCount = 0;
    g_ppDebugInfo = nullptr;
    g_DebugInfoCount = 0;
    g_ppDebugInstNames = nullptr;
    g_DebugInstNameCount = 0;
}
