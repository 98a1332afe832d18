// Room start and room end: the pending-room request, the running rooms, and the persistent
// instances carried from one room to the next.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoom;

// Pending room request, applied after the step: -1 none, 0 and above a room index, -100 end of
// game, -200 restart, -300 load Load_GameName, -400 stop the runner.
extern int32_t New_Room;
// Index of the running room.
extern int32_t Current_Room;
// Kind of the transition into the next room; always 0.
extern int32_t Transition_Kind;
// The first room of the game has completed its start.
extern bool g_GameStarted;
// The save that request -300 loads (memory-manager text), or null.
extern char* Load_GameName;

// One slot per room index: the running copy of the room, kept between visits for a persistent
// room; null where the room was never built or was let go at its end. The slots own their rooms.
extern std::vector<CRoom*> Run_Room_List;

// Persistent instances carried out of the room that just ended, with the name of the layer each
// was on (null for none or a dynamic layer), until the next room takes them in.
extern CInstance** persinst;
extern char** persinstlayernames;
extern int32_t persnumb;

// Starts room index; first only for the first room of a game (start or restart).
void StartRoom(int index, bool first);
// Ends the running room; gameEnd adds the game-end event and lets go of persistent instances.
void EndRoom(bool gameEnd);
void SwitchRoom(int index);
// The running rooms of a new game: one slot per room of the table, those past it let go, and the
// instances a restart carried out of the last room let go to the collector.
void ResetRunningRooms();
// Ends the game's last room and lets go of every room.
void Run_EndGame();
// Run by every game end once its rooms are gone: the built-ins drop what they keep for the game
// that ended (the open asynchronous buffer group). Installed by Builtin_InstallHooks.
extern void (*g_pEndGameBuiltins)();
// Finalises native extensions at the game's end; false (after a script error) stops the resets.
extern bool (*g_pExtensionFinalize)();
// Applies the queued activation, object and depth changes to the running room.
void UpdateActiveLists();
void Run_Room_Set(CRoom* room);

// At shut-down: the carried instances still waiting for a room are freed with both carry arrays.
void FINALIZE_Run_Main();
