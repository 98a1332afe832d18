// The game-state save and load: the whole running game into a buffer, and a queued buffer applied
// at the start of a later step. A load that meets damaged data changes nothing and says why.
#pragma once

class IBuffer;

// The save format's version; the first value of every save.
constexpr int kSaveGameVersion = 852;

// Writes the state at the buffer's position; false when no table buffer has that index.
bool Command_SaveGame(int buffer);
// Saves into a new grow buffer and writes it to the save area under name, through a temporary
// file renamed over the old save (platform/atomic_write.h), so a failed write never leaves half a
// save in its place.
void Command_SaveGame(const char* name);
// Queues the table buffer for the next step.
bool Command_LoadGame(int buffer);
// Reads the file (save area, else bundle) at once into a new buffer and queues it.
void Command_LoadGame(const char* name);
// Whether a load waits for the next step.
bool GameSave_LoadQueued();
// Applies the queued buffer, if any. False when nothing was queued or the save was refused.
bool Check_LoadGameState();
// Writes the state into buffer; what Command_SaveGame(int) writes.
void GameState_Serialise(IBuffer* buffer);
// Reads a whole save from the buffer's position and, only when all of it reads, replaces the
// running game with it. False, with the game as it was, otherwise.
bool GameState_DeSerialise(IBuffer* buffer);
// The version the last load read.
int Get_SaveGameVersion();
// Why the last load was refused; empty after a load that succeeded.
const char* Get_LoadGameError();
// Drops a queued load and its file buffer (game end).
void GameSave_Reset();
