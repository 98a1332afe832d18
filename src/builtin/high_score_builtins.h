// The high-score built-ins (reading, adding, clearing and drawing the table) and the last two
// input switches of the interaction registrar.
#pragma once

#include "value/rvalue.h"

class CInstance;

#define VX_SCORE_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_SCORE_NATIVE(F_HighscoreClear)
VX_SCORE_NATIVE(F_HighscoreAdd)
VX_SCORE_NATIVE(F_HighscoreValue)
VX_SCORE_NATIVE(F_HighscoreName)
VX_SCORE_NATIVE(F_DrawHighscore)
VX_SCORE_NATIVE(F_IoEnableDbClickAsMbRight)
VX_SCORE_NATIVE(F_BrowserInputCapture)
#undef VX_SCORE_NATIVE
