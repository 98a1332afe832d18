// Ending and restarting the game from scripts and from compiled code.
#pragma once

class CInstance;
class VXRValue;
struct RValue;

// game_end([return_code]): the code becomes the process's exit status; outside the game-end
// scripts the game ends after this step and "###game_end###<code>" goes to the release console.
void F_GameEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// draw_enable_drawevent(on): whether the frame loop draws the room and its instances.
void F_DrawEnableDrawevent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void VXQSL_game_end(int argc, VXRValue** args);
void VXQSL_game_restart();
void VXQSL_room_goto_previous();
void VXQSL_room_goto_next();
void VXQSL_room_restart();
