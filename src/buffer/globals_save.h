// The globals block of the game-state save: the number of global variables, their values (the
// cells of ids 100000 up), then the declared-globals flags.
#pragma once

class IBuffer;

void Variable_Global_Serialise(IBuffer* buffer);
// Restores a block written by Variable_Global_Serialise. A block made for another number of
// globals, or one that is damaged, is refused with an error and changes nothing.
bool Variable_Global_DeSerialise(IBuffer* buffer);
