// The game controller oGame and the two mode scripts: the controller starts the shared state, keeps
// play mode's buttons in place after every room start, chooses the cursor for the mode, asks for
// the save file when a new game reaches the home room, and restarts the game on Escape or when
// that dialog is left without a file.
#include "builtin/game_control.h"
#include "game/unit.h"

namespace {

constexpr int kHomeRoom = 1;
constexpr int kSecondRoom = 15;
constexpr int kAvatar = 26;

// One button of a mode row: created when no instance of `test` exists.
struct RowButton {
    int test;
    int object;
    int x;
};

// Creates the button unless its test object has an instance; whether it did.
bool CreateUnlessPresent(CInstance* self, CInstance* other, const RowButton& b, int y)
{
    static const VXRValue& layer = unit::ConstText("Instances_UI");
    VXRValue exists;
    if (unit::Truth(unit::Call(self, other, exists, g_FUNC_instance_exists, VXRValue(b.test)))) return false;
    VXRValue created;
    unit::Call(self, other, created, g_FUNC_instance_create_layer, VXRValue(b.x), VXRValue(y), layer,
               VXRValue(b.object));
    return true;
}

// The mode scripts' start: the prologue, the mode, and the note that a mode script has run.
void EnterMode(unit::Frame& frame, VXRValue& result, const LinkRecord& script, int mode)
{
    unit::ScriptPrologue(result, script);
    VXRValue& current = unit::Global(g_VAR_mode);
    VXRValue& scriptRunning = unit::Global(g_VAR_script_running);
    frame.line = 1;
    current = mode;
    frame.line = 2;
    scriptRunning = VXRValue(true);
}

}  // namespace

void qsl_Object_oGame_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oGame_Create_0", self);
    VXRValue& cooldown = unit::Self(self, g_VAR_cooldown);
    VXRValue& mode = unit::Global(g_VAR_mode);
    VXRValue& inventory = unit::Global(g_VAR_inventory);
    frame.line = 1;
    cooldown = 1;
    frame.line = 2;
    mode = 1;
    frame.line = 3;
    inventory = 0;
    frame.line = 4;
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_room_set_persistent, VXRValue(kHomeRoom), VXRValue(true));
    frame.line = 5;
    unit::Call(self, other, result, g_FUNC_room_set_persistent, VXRValue(kSecondRoom), VXRValue(true));
}

void qsl_Object_oGame_Step_0(CInstance* self, CInstance* other)
{
    static const VXRValue& none = unit::ConstText("");
    unit::Frame frame("qsl_Object_oGame_Step_0", self);
    VXRValue& filename = unit::Global(g_VAR_filename);
    VXRValue& mode = unit::Global(g_VAR_mode);
    VXRValue& scriptRunning = unit::Global(g_VAR_script_running);
    // A new game whose save dialog was cancelled goes back to the main menu after this step.
    frame.line = 1;
    if (unit::Equal(filename, none) && unit::GetGame(g_VAR_room) == kHomeRoom) VXQSL_game_restart();
    frame.line = 2;
    VXRValue result;
    if (mode == 2)
        unit::Call(self, other, result, g_FUNC_window_set_cursor, VXRValue(-12));
    else if (mode == 1)
        unit::Call(self, other, result, g_FUNC_window_set_cursor, VXRValue(0));
    else if (mode == 3)
        unit::Call(self, other, result, g_FUNC_window_set_cursor, VXRValue(-3));
    frame.line = 3;
    if (unit::Equal(scriptRunning, VXRValue(false))) unit::CallScript(self, other, result, g_FUNC_qsl_Script_sc_playMode);
}

void qsl_Object_oGame_Other_4(CInstance* self, CInstance* other)
{
    static const VXRValue& filter = unit::ConstText("save.dat");
    static const VXRValue& none = unit::ConstText("");
    unit::Frame frame("qsl_Object_oGame_Other_4", self);
    VXRValue& mode = unit::Global(g_VAR_mode);
    VXRValue& scriptRunning = unit::Global(g_VAR_script_running);
    VXRValue& loaded = unit::Global(g_VAR_loaded);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    mode = 1;
    scriptRunning = VXRValue(false);
    frame.line = 2;
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_window_set_cursor, VXRValue(0));
    frame.line = 3;
    unit::CallScript(self, other, result, g_FUNC_qsl_Script_sc_playMode);
    frame.line = 4;
    if (unit::GetGame(g_VAR_room) == kHomeRoom && unit::Equal(loaded, VXRValue(false))) {
        frame.line = 5;
        VXRValue chosen;
        unit::Call(self, other, chosen, g_FUNC_get_save_filename, filter, none);
        frame.line = 6;
        if (unit::NotEqual(chosen, none)) {
            frame.line = 7;
            unit::Call(self, other, result, g_FUNC_game_save, chosen);
            frame.line = 8;
            unit::AssignGlobal(filename, chosen);
            frame.line = 9;
            loaded = VXRValue(true);
        }
    }
}

void qsl_Object_oGame_Draw_64(CInstance* self, CInstance*)
{
    VXC_SetArrayOwner(self);
}

void qsl_Object_oGame_KeyPress_27(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oGame_KeyPress_27", self);
    frame.line = 1;
    VXQSL_game_restart();
}

VXRValue& qsl_Script_sc_playMode(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    unit::Frame frame("qsl_Script_sc_playMode", self);
    EnterMode(frame, result, g_Script_qsl_Script_sc_playMode, 1);
    // Object 25 stands in the test of the shop button's row: the shop comes with the home button.
    static constexpr RowButton kFirst[] = {{90, 90, 900}, {165, 165, 960}, {402, 402, 1080}};
    static constexpr RowButton kHome = {297, 297, 1020};
    static constexpr RowButton kWithHome[] = {{25, 120, 60}, {292, 292, 1200}, {10, 10, 1140}};
    frame.line = 3;
    for (const RowButton& b : kFirst) CreateUnlessPresent(self, other, b, 670);
    if (CreateUnlessPresent(self, other, kHome, 670))
        for (const RowButton& b : kWithHome) CreateUnlessPresent(self, other, b, 670);
    return result;
}

VXRValue& qsl_Script_sc_editMode(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    unit::Frame frame("qsl_Script_sc_editMode", self);
    EnterMode(frame, result, g_Script_qsl_Script_sc_editMode, 2);
    frame.line = 3;
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(false));
    static constexpr RowButton kRow[] = {{173, 173, 1040}, {108, 108, 1090}, {346, 346, 1140},
                                         {245, 245, 1190}, {316, 316, 1240}, {143, 143, 990},
                                         {276, 276, 940},  {266, 266, 890},  {378, 378, 840}};
    frame.line = 4;
    for (const RowButton& b : kRow) CreateUnlessPresent(self, other, b, 672);
    return result;
}
