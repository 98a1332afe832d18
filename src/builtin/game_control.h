// Ending and restarting the game from scripts and from compiled code.
#pragma once

class CInstance;
class VXRValue;
struct RValue;

// game_end([return_code]): the code becomes the process's exit status; outside the game-end
// scripts the game ends after this step and "###game_end###<code>" goes to the release console.
void F_GameEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// game_save(name), game_load(name): the game state to and from a save-area file; the load is
// applied at the start of the next step. The _buffer forms use a table buffer.
void F_GameSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameLoadBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// game_change(directory, parameters): the process becomes the runner on that directory's game.
void F_GameChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Kept for old games: -1, or nothing.
void F_TransitionDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TransitionExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SchedulerResolutionSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SchedulerResolutionGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// sleep(ms): blocks the main thread.
void F_Sleep(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// draw_enable_drawevent(on): whether the frame loop draws the room and its instances.
void F_DrawEnableDrawevent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void VXQSL_game_end(int argc, VXRValue** args);
void VXQSL_game_restart();
void VXQSL_room_goto_previous();
void VXQSL_room_goto_next();
void VXQSL_room_restart();
