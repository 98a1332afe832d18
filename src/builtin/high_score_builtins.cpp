/*
 * Exposes the high-score table and two input switches as script built-ins. Each one reads its
 * arguments with the VX getters, calls the matching HighScore_ function and writes any answer into
 * result. Scores come back as reals and names as strings, with an absent name given as the empty
 * string. The browser capture built-in does nothing.
 */
#include "builtin/high_score_builtins.h"

#include <cstdio>
#include "draw/text_layout.h"
#include "input/io_main.h"
#include "runner/high_score.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    HighScore_Clear();
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    HighScore_Add(name, VXGetInt32(args, 1));
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, HighScore_Value(VXGetInt32(args, 0)));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = HighScore_Name(VXGetInt32(args, 0));
    // The old contents of result are freed before the new string is written into it.
    FREE_RValue(&result);
    VXCreateString(&result, name != nullptr ? name : "");
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int x1 = VXGetInt32(args, 0), y1 = VXGetInt32(args, 1);
    const int x2 = VXGetInt32(args, 2), y2 = VXGetInt32(args, 3);
    // The row spacing is one tenth of the height from y1 to y2, by integer division: y1 = 0 and y2
    // = 95 give 9. Every place is drawn at that spacing whatever kHighScorePlaces is.
    const int step = (y2 - y1) / 10;
    int y = y1;
    // Places count from 1, which is the index that HighScore_Name and HighScore_Value take here.
    for (int place = 1; place <= kHighScorePlaces; ++place) {
        const char* name = HighScore_Name(place);
        GR_Text_Draw(static_cast<float>(x1), static_cast<float>(y), name != nullptr ? name : "", -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_Value(place));
        // The score is right-aligned: its left edge is x2 minus its drawn width.
        GR_Text_Draw(static_cast<float>(x2 - GR_Text_Width(score, -1, -1)), static_cast<float>(y), score, -1, -1);
        y += step;
    }
}

// Registered with no argument, so a call may come without one: it then changes nothing.
void F_IoEnableDbClickAsMbRight(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1) g_fDoubleClickAsMbRight = VXGetBool(args, 0);
}

void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int, RValue*) {}
