// The data file's code chunk ("CODE"): a table of code records, one per code index. In the
// current layout a record gives its name, bytecode length, local and argument counts, the
// bytecode's position relative to the record and the function's start offset; in the older layout
// (format versions below 15) a record is its name and bytecode length, the bytecode following.
#pragma once

#include <cstdint>

// First pass: a program that hands over no compiled code runs the chunk's bytecode. Such a
// runner takes the chunk as its code table, so code entries made while the rest loads find
// their bodies (the records are checked by Code_Patch).
bool Code_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
// Checks every record of the chunk against the data file. Compiled code needs no patching; for
// bytecode the string table is set up, and the older layout's opcodes are rewritten in place.
// A record that does not lie inside the file (or whose bytecode does not decode, or whose start
// is no instruction) is reported through LoadError (false).
bool Code_Patch(uint8_t* chunk, uint32_t size, uint8_t* file);
// Forgets the code table and the string table; the next load decides the runner's kind anew.
void Code_Free();
