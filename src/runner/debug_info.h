// The optional debug-info file beside the data file: source texts of code entries, their line
// maps and the names of instance creation code, for the debugger.
#pragma once

#include <cstdint>

// The debug-info file's image, held for the run once read; offsets inside count from its base.
extern uint8_t* g_pDEBUGBaseAddress;
extern uint32_t g_DEBUGLength;
// "SCPT": per code index, the offset of a u32 holding the offset of the entry's source text.
extern uint32_t* g_ppDebugScript;
extern int g_DebugScriptCount;
// "DBGI": per code index a record number, and the offsets of the records.
extern int32_t* g_pDebugInfoIndex;
extern int g_DebugInfoIndexCount;
extern uint32_t* g_ppDebugInfo;
extern int g_DebugInfoCount;
// "INST": per creation code, the offset of a u32 holding the offset of the instance's name.
extern uint32_t* g_ppDebugInstNames;
extern int g_DebugInstNameCount;

// Readers of the three chunks (data, size, debug file base); a list that does not fit its chunk
// is reported and leaves the state as it was (false).
bool DebugScript_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool DebugInfo_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool DebugInstNames_Load(uint8_t* chunk, uint32_t size, uint8_t* file);

// The debug record of a code index (a u32 word count, then the words), or null when there is
// none or it does not lie inside the debug file.
const uint32_t* GetDebugInfo(int codeIndex);
// The source text of a code index (SCPT), or null when there is none or it does not end inside the
// debug file.
const char* DebugScript_Text(int codeIndex);
// Forgets the debug file.
void DebugInfo_Free();
