// The room-edit buttons: the play-mode button that saves the game and enters edit mode, and the
// edit row's six: the three catalogues, the recolour tool's wall/floor switch, and save or discard,
// both back to play mode. The save file written on entering is what a discard loads back.
#include "builtin/sprite_draw_builtins.h"
#include "game/button.h"
#include "game/unit.h"
#include "platform/console.h"
#include "runner/game_save.h"
#include "value/ref_string.h"

namespace {

constexpr int kAvatar = 26;
constexpr int kRecolour = 266;
constexpr int kController = 347;
constexpr int kWallSurface = 3, kFloorSurface = 53;
constexpr int kClick = 0;
constexpr int kCatalogue = 1, kWallpapers = 2, kFloorings = 3;

constexpr button::Values kEditRow{2};

void Click(CInstance* self, CInstance* other)
{
    button::PlaySound(self, other, kClick);
}

void RunScript(CInstance* self, CInstance* other, const LinkRecord& script)
{
    VXRValue result;
    unit::CallScript(self, other, result, script);
}

// A save file that went missing or bad since edit mode began is not loaded: the runner names it
// and why, and the player learns the edits stay.
void ReportKeptEdits()
{
    if (GameSave_LoadQueued()) return;
    const VXRValue& filename = unit::Global(g_VAR_filename);
    const char* name = KIND_RValue(&filename) == VALUE_STRING ? StringText(&filename) : nullptr;
    rel_csol->Output("WARNING: The room's edits were not discarded: %s could not be loaded, so the room keeps them\n",
                     name != nullptr ? name : "the save file");
}

// Save and discard: every panel closes, play mode returns with the avatar and its buttons, and
// the save file takes the room (`file` game_save) or gives back the room it held (game_load).
void LeaveEditMode(const char* name, CInstance* self, CInstance* other, const LinkRecord& file)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    unit::Global(g_VAR_inventory) = 0;
    frame.line = 2;
    unit::Global(g_VAR_mode) = 1;
    frame.line = 3;
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(true));
    frame.line = 4;
    RunScript(self, other, g_FUNC_qsl_Script_sc_playMode);
    frame.line = 5;
    VXRValue result;
    unit::Call(self, other, result, file, unit::Global(g_VAR_filename));
    if (&file == &g_FUNC_game_load) ReportKeptEdits();
    frame.line = 6;
    Click(self, other);
}

}  // namespace

// A draw event that draws what the default drawing would.
#define VX_DRAW_SELF(object)                                                        \
    void qsl_Object_##object##_Draw_0(CInstance* self, CInstance*)                  \
    {                                                                               \
        unit::Frame frame("qsl_Object_" #object "_Draw_0", self);                   \
        frame.line = 1;                                                             \
        VXQSL_draw_self(self);                                                      \
    }

// ---- Play mode ----

VX_BUTTON_STEP(oButton_editRoom, button::kInWorld)
VX_BUTTON_HOVER(oButton_editRoom, button::kInWorld)

// Only with the avatar in view; with a panel open the press only stops the avatar.
void qsl_Object_oButton_editRoom_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_editRoom_Mouse_4", self);
    frame.line = 1;
    if (!unit::Equal(unit::ObjectGetBuiltin(self, other, kAvatar, g_VAR_visible), VXRValue(true))) return;
    frame.line = 2;
    Click(self, other);
    frame.line = 3;
    if (unit::Equal(unit::Global(g_VAR_inventory), VXRValue(0))) {
        frame.line = 4;
        unit::Global(g_VAR_saved) = VXRValue(false);
        frame.line = 5;
        VXRValue result;
        unit::Call(self, other, result, g_FUNC_game_save, unit::Global(g_VAR_filename));
        frame.line = 6;
        unit::Global(g_VAR_script_running) = VXRValue(false);
        frame.line = 7;
        RunScript(self, other, g_FUNC_qsl_Script_sc_editMode);
    }
    frame.line = 8;
    unit::ObjectSetConstant(kAvatar, g_VAR_walking, VXRValue(false));
}

// ---- The catalogues ----

namespace {

enum class ClickAt { BeforeScript, AfterScript };

// A catalogue button: the panel's number, the click and the catalogue's script in its order; the
// frame it leaves open for what the button does after.
void OpenCatalogue(unit::Frame& frame, CInstance* self, CInstance* other, int number, const LinkRecord& script,
                   ClickAt click)
{
    frame.line = 1;
    unit::Global(g_VAR_inventory) = number;
    if (click == ClickAt::BeforeScript) {
        frame.line = 2;
        Click(self, other);
    }
    frame.line = 3;
    RunScript(self, other, script);
    if (click == ClickAt::AfterScript) {
        frame.line = 4;
        Click(self, other);
    }
}

}  // namespace

VX_BUTTON_STEP(oButton_Walls, kEditRow)
VX_BUTTON_HOVER(oButton_Walls, kEditRow)

void qsl_Object_oButton_Walls_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_Walls_Mouse_4", self);
    OpenCatalogue(frame, self, other, kWallpapers, g_FUNC_qsl_Script_sc_walls, ClickAt::BeforeScript);
}

VX_BUTTON_STEP(oButton_Floors, kEditRow)
VX_BUTTON_HOVER(oButton_Floors, kEditRow)

void qsl_Object_oButton_Floors_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_Floors_Mouse_4", self);
    OpenCatalogue(frame, self, other, kFloorings, g_FUNC_qsl_Script_sc_floors, ClickAt::AfterScript);
}

VX_BUTTON_STEP(oButton_Inventory, kEditRow)
VX_BUTTON_HOVER(oButton_Inventory, kEditRow)

// The controller's cooldown lets the furniture take one entry of this opening.
void qsl_Object_oButton_Inventory_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_Inventory_Mouse_4", self);
    OpenCatalogue(frame, self, other, kCatalogue, g_FUNC_qsl_Script_sc_inventory, ClickAt::BeforeScript);
    frame.line = 5;
    unit::ObjectSetConstant(kController, g_VAR_cooldown, VXRValue(1));
}

// ---- The recolour tool's surface ----

VX_BUTTON_STEP(oButton_WallFloor, kEditRow)
VX_BUTTON_HOVER(oButton_WallFloor, kEditRow)

// Walls and floor in turn; the button's frame shows which, without a sound.
void qsl_Object_oButton_WallFloor_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_WallFloor_Mouse_4", self);
    frame.line = 1;
    const bool floor = unit::Equal(unit::ObjectGetBuiltin(self, other, kRecolour, g_VAR_target), VXRValue(kFloorSurface));
    frame.line = 2;
    unit::ObjectSetConstant(kRecolour, g_VAR_target, VXRValue(floor ? kWallSurface : kFloorSurface));
    frame.line = 3;
    unit::Set(self, g_VAR_image_index, VXRValue(floor ? 0 : 1));
}

VX_DRAW_SELF(oButton_WallFloor)

// ---- Leaving edit mode ----

VX_BUTTON_STEP(oButton_RoomSave, kEditRow)
VX_BUTTON_HOVER(oButton_RoomSave, kEditRow)

void qsl_Object_oButton_RoomSave_Mouse_4(CInstance* self, CInstance* other)
{
    LeaveEditMode("qsl_Object_oButton_RoomSave_Mouse_4", self, other, g_FUNC_game_save);
}

VX_DRAW_SELF(oButton_RoomSave)

VX_BUTTON_STEP(oButton_RoomDiscard, kEditRow)
VX_BUTTON_HOVER(oButton_RoomDiscard, kEditRow)

void qsl_Object_oButton_RoomDiscard_Mouse_4(CInstance* self, CInstance* other)
{
    LeaveEditMode("qsl_Object_oButton_RoomDiscard_Mouse_4", self, other, g_FUNC_game_load);
}
