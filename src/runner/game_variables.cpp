/*
 * Defines the getter and setter rows for game-wide built-in variables and binds each to its script
 * name in InitGameVariables. Most rows come from the VX_ macros, while the hand-written setters
 * add side effects. Setting lives or health raises an other event on every instance when the value
 * first drops to zero or below. Setting show_score also records that the flag was set, which the
 * game-state save keeps.
 */
#include "runner/game_variables.h"

#include "draw/font.h"
#include "draw/graphics_perf.h"
#include "gfx/gl_context.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "room/room.h"
#include "runner/game_globals.h"
#include "runner/main_loop.h"
#include "runner/step.h"
#include "script/builtin_variable_rows.h"

namespace {

using namespace BuiltinRow;

// ---- Score, lives and health ----
VX_GLOBAL_NUMBER(GV_Score, SV_Score, Score, RoundedInt)

VX_GLOBAL_GETTER(GV_Lives, Lives)

// The other events of running out: no more lives (6) and no more health (9).
constexpr int kEventNoMoreLives = 6;
constexpr int kEventNoMoreHealth = 9;

// Fires only on the crossing. The old value must be positive, so 1 to 0 raises the event and 0 to
// -1 does not; the new value is rounded before the compare.
bool SV_Lives(CInstance*, int, RValue* value)
{
    const int32_t old = Lives;
    Lives = RoundedInt(NumberOf(value));
    if (old > 0 && Lives <= 0) Perform_Event_All(EVENT_OTHER, kEventNoMoreLives);
    return true;
}

VX_GLOBAL_GETTER(GV_Health, Health)

bool SV_Health(CInstance*, int, RValue* value)
{
    // The same crossing rule as lives, but on the unrounded double: 0.5 to 0 fires, and -1 to -2
    // does not.
    const double old = Health;
    Health = NumberOf(value);
    if (old > 0.0 && Health <= 0.0) Perform_Event_All(EVENT_OTHER, kEventNoMoreHealth);
    return true;
}

// ---- Score, lives and health captions ----
VX_GLOBAL_GETTER(GV_ShowScore, Score_ShowCaption)

// The game-state save keeps whether the score caption was ever set.
bool SV_ShowScore(CInstance*, int, RValue* value)
{
    Score_ShowCaption = AsFlag(NumberOf(value));
    Score_ShowCaptionSet = true;
    return true;
}

VX_GLOBAL_NUMBER(GV_ShowLives, SV_ShowLives, Lives_ShowCaption, AsFlag)
VX_GLOBAL_NUMBER(GV_ShowHealth, SV_ShowHealth, Health_ShowCaption, AsFlag)

VX_RECORD_TEXT(GV_CaptionScore, SV_CaptionScore, Score_Caption)
VX_RECORD_TEXT(GV_CaptionLives, SV_CaptionLives, Lives_Caption)
VX_RECORD_TEXT(GV_CaptionHealth, SV_CaptionHealth, Health_Caption)

// ---- The cursor and the view being drawn ----
VX_GLOBAL_NUMBER(GV_CursorSprite, SV_CursorSprite, Cursor_Sprite, RoundedInt)
VX_GLOBAL_GETTER(GV_ViewCurrent, Run_Room != nullptr ? Current_View : -1)

// ---- Frame timing ----
VX_GLOBAL_GETTER(GV_Fps, Fps)
VX_GLOBAL_GETTER(GV_FpsReal, g_curRoomFPS)

bool GV_GetDeltaTime(CInstance*, int, RValue* out)
{
    // Reads g_QSL_DeltaTime and hands it to scripts as a real.
    SetReal(out, static_cast<double>(g_QSL_DeltaTime));
    return true;
}

// ---- Graphics ----
VX_GLOBAL_GETTER(GV_GetDisplayAA, Graphics::m_MultisampleAvail)

// The page size of fonts made from here on, read as a 64-bit integer.
bool GV_FontTexturePageSize(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_INT64, g_nFontTextureSize);
    return true;
}

bool SV_FontTexturePageSize(CInstance*, int, RValue* value)
{
    g_nFontTextureSize = VXGetInt32(value, 0);
    return true;
}

}  // namespace

void InitGameVariables()
{
    // Read-only rows pass a null setter; every other row pairs its getter with the setter defined
    // above.
    Variable_BuiltIn_Add("delta_time", GV_GetDeltaTime, nullptr, false);
    Variable_BuiltIn_Add("score", GV_Score, SV_Score, true);
    Variable_BuiltIn_Add("lives", GV_Lives, SV_Lives, true);
    Variable_BuiltIn_Add("health", GV_Health, SV_Health, true);
    Variable_BuiltIn_Add("view_current", GV_ViewCurrent, nullptr, false);
    Variable_BuiltIn_Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite, true);
    Variable_BuiltIn_Add("show_score", GV_ShowScore, SV_ShowScore, true);
    Variable_BuiltIn_Add("show_lives", GV_ShowLives, SV_ShowLives, true);
    Variable_BuiltIn_Add("show_health", GV_ShowHealth, SV_ShowHealth, true);
    Variable_BuiltIn_Add("caption_score", GV_CaptionScore, SV_CaptionScore, true);
    Variable_BuiltIn_Add("caption_lives", GV_CaptionLives, SV_CaptionLives, true);
    Variable_BuiltIn_Add("caption_health", GV_CaptionHealth, SV_CaptionHealth, true);
    Variable_BuiltIn_Add("fps", GV_Fps, nullptr, false);
    Variable_BuiltIn_Add("fps_real", GV_FpsReal, nullptr, false);
    Variable_BuiltIn_Add("display_aa", GV_GetDisplayAA, nullptr, false);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize, true);
}
