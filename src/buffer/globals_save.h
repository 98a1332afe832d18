// The globals block of the game-state save: the number of global variables, their values (the
// cells of ids 100000 up), then the declared-globals flags.
#pragma once

#include <cstdint>
#include <vector>
#include "value/rvalue.h"

class IBuffer;
class SaveReader;

void Variable_Global_Serialise(IBuffer* buffer);
// Restores a block written by Variable_Global_Serialise. A block made for another number of
// globals, or one that is damaged, is refused with an error and changes nothing.
bool Variable_Global_DeSerialise(IBuffer* buffer);

// A globals block read but not yet applied; the values are released unless applied.
struct SavedGlobals {
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
};
// Reads the block without changing the game; false (the reader says why) when it is refused.
bool Variable_Global_Read(SaveReader& reader, SavedGlobals& out);
// The globals take over the values read.
void Variable_Global_Apply(SavedGlobals& saved);
