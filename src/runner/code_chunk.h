// The data file's code chunk ("CODE"): a table of code records, one per code index. In the
// current layout a record gives its name, bytecode length, local and argument counts, the
// bytecode's position relative to the record and the function's start offset; in the older layout
// (format versions below 15) a record is its name and bytecode length, the bytecode following.
#pragma once

#include <cstdint>

// Checks every record of the chunk against the data file. Compiled code needs no patching.
// A record that does not lie inside the file is reported through LoadError (false).
bool Code_Patch(uint8_t* chunk, uint32_t size, uint8_t* file);
