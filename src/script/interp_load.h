// Bytecode bodies from the data file: the code chunk's table that a bytecode runner binds its code
// entries to, their source texts and line maps from the debug-info file, and the rewrite of the
// older layout's opcodes. The loader (above) hands the tables over; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CCode;
class VMBuffer;

// The code chunk as the loader found it. Records are at the offsets of `records` (0: none);
// current layout: {name, length, u16 locals, u16 argument word, s32 bytecode offset relative to
// that field, u32 start offset}; older layout: {name, length}, the bytecode right after.
struct VMCodeTable {
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    const uint32_t* records = nullptr;
    uint32_t count = 0;
    bool currentLayout = true;
    // The debug-info file's source text and debug record (u32 word count, then the pairs) of a
    // code index, or null; either may be missing.
    const char* (*source)(int codeIndex) = nullptr;
    const uint32_t* (*debugRecord)(int codeIndex) = nullptr;
};

// Takes the table over (a copy); the buffers made for the previous one are freed first.
void VM_SetCodeTable(const VMCodeTable& table);
// Frees every buffer made for the table and forgets it.
void VM_FreeCodeTable();
bool VM_HasCodeTable();
uint32_t VM_CodeRecordCount();

// Binds a code entry of a bytecode runner to record `index`: its name, source text, the shared
// buffer over its bytecode (one per code index, owned by the table) and the one over its line map,
// its local and argument counts, start offset and flags. An index without a record, or whose
// record does not lie inside the file, gets no body.
void Code_BindBytecode(CCode* code, uint32_t index, uint32_t constructorFlag);

// Older layout: the old opcode in bits 24-28 to the current one.
extern const uint8_t g_o2nIns[32];
// Rewrites the instruction at offset of a block of length bytes; the next instruction's offset, or
// -1 (nothing changed) when the instruction's immediate data runs past the block.
int RewriteOldCodeInstruction(uint8_t* code, int offset, int length);
// Rewrites a whole block. A block that does not decode to its end is left as it was: false, with
// the reason in why.
bool RewriteOldCode(uint8_t* code, int length, std::string* why);
