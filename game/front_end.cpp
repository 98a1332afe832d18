// The game's navigation: the main menu's notice, the save slots and the label of the chosen file,
// and the buttons that move between the rooms once the game runs.
#include "draw/draw_color.h"
#include "draw/text_builtins.h"
#include "game/button.h"
#include "game/unit.h"
#include "instance/event_dispatch.h"

namespace {

// Object index of the avatar; every read and write of the avatar's position, speed, walking flag
// and visibility in this file goes through it.
constexpr int kAvatar = 26;
// Object index of the spawn point; read only by the room buttons' Other_4 event, which checks that
// an instance exists before reading its position.
constexpr int kSpawn = 140;
// Room index compared with the game's current room by the save label's step and draw events, so
// the label exists only on this screen.
constexpr int kMainMenu = 0;
// Room index passed to room_goto by the new-game button and both home buttons; rooms1 also uses
// the value 1 as its route.
constexpr int kHomeRoom = 1;
constexpr int kModelsRoom = 2;
// Room index the settings button goes to; the press also sets mode to 3 and hides the avatar.
constexpr int kSettingsRoom = 14;
constexpr int kRoomSelect = 19;
// Sound index passed to button::PlaySound by every press in this file that plays a sound.
constexpr int kClick = 0;
// Sound index paused by the enter-world button once a save has loaded.
constexpr int kMusic = 1;

// Returns the one shared constant text that marks "no file chosen". The save label's Create stores
// it in filename, and the draw, load and enter-world code compares filename and the dialog's
// result against it.
const VXRValue& NoText()
{
    // A static reference is initialised on the first call only, so every caller gets the same
    // value.
    static const VXRValue& none = unit::ConstText("");
    return none;
}

// Wraps room_goto. The call's result is discarded.
void GotoRoom(CInstance* self, CInstance* other, const VXRValue& room)
{
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_room_goto, room);
}

// Wraps show_message. The result is discarded; every message in this file is a static constant
// text.
void ShowMessage(CInstance* self, CInstance* other, const VXRValue& text)
{
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_show_message, text);
}

// The avatar is shown: the buttons that leave for a room without it act only then.
bool AvatarShown(CInstance* self, CInstance* other)
{
    // Reads the avatar's builtin visible and compares it with true through unit::Equal. The
    // settings, clothes and save-and-exit presses return early when this is false.
    return unit::Equal(unit::ObjectGetBuiltin(self, other, kAvatar, g_VAR_visible), VXRValue(true));
}

// Clears both of the avatar's movement values. rooms1's press calls it once before and once after
// the room request.
void StopAvatar()
{
    unit::ObjectSetBuiltin(kAvatar, g_VAR_speed, VXRValue(0));
    unit::ObjectSetConstant(kAvatar, g_VAR_walking, VXRValue(false));
}

// Play mode with no panel open; the controller's next step runs the play-mode script.
void BackToPlay()
{
    // Mode 1 is the value the furniture code calls play mode; settings sets 3 instead. Inventory 0
    // is what the furniture step treats as "no panel open".
    unit::Global(g_VAR_mode) = 1;
    unit::Global(g_VAR_inventory) = 0;
    unit::Global(g_VAR_script_running) = VXRValue(false);
}

// The two home buttons' press: home, standing at (640,200), shown, in play mode.
void GoHome(const char* name, CInstance* self, CInstance* other)
{
    // frame.line is set before each step of the event, marking which step is running.
    unit::Frame frame(name, self);
    frame.line = 1;
    // The click is played before the room change request.
    button::PlaySound(self, other, kClick);
    frame.line = 2;
    GotoRoom(self, other, VXRValue(kHomeRoom));
    frame.line = 3;
    BackToPlay();
    frame.line = 4;
    // These two writes are the same as StopAvatar's, done inline before the position and
    // visibility writes.
    unit::ObjectSetBuiltin(kAvatar, g_VAR_speed, VXRValue(0));
    unit::ObjectSetConstant(kAvatar, g_VAR_walking, VXRValue(false));
    unit::ObjectSetBuiltin(kAvatar, g_VAR_x, VXRValue(640));
    unit::ObjectSetBuiltin(kAvatar, g_VAR_y, VXRValue(200));
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(true));
}

// A room button's pre-create after its parent's: what it shows and where it leads.
void RoomButton(const char* name, CInstance* self, CInstance* other, int frameIndex, int route)
{
    // Both references are bound before the parent's pre-create runs. The writes after it therefore
    // replace whatever the parent left in frame and route.
    unit::Frame frame(name, self);
    VXRValue& shown = unit::Self(self, g_VAR_frame);
    VXRValue& leads = unit::Self(self, g_VAR_route);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    // The value rooms1's Create copies into image_index.
    shown = frameIndex;
    frame.line = 3;
    // The room index rooms1's press passes to GotoRoom.
    leads = route;
}

}  // namespace

// ---- The main menu ----

void qsl_Room_rMainMenu_Create(CInstance* self, CInstance* other)
{
    // Built once on the first run of the room's Create; later entries to the main menu reuse it.
    static const VXRValue& notice = unit::ConstText(
        "IMPORTANT NOTICE! You are currently playing our OLD ENGINE DEMO. This game is in no way a reflection of "
        "the capabilities, features or gameplay that you will experience in our FULL GAME.");
    unit::Frame frame("qsl_Room_rMainMenu_Create", self);
    frame.line = 1;
    // Shown every time the main menu room is created, not only on the first launch.
    ShowMessage(self, other, notice);
}

// ---- The save label ----

void qsl_Object_oSaveLoad_Create_0(CInstance* self, CInstance*)
{
    // Runs when the save label is created. It leaves loaded false and filename at the no-file
    // marker, so the enter-world button refuses until the load dialog returns a path.
    unit::Frame frame("qsl_Object_oSaveLoad_Create_0", self);
    VXRValue& loaded = unit::Global(g_VAR_loaded);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    // Set true only by the enter-world press after game_load.
    loaded = VXRValue(false);
    frame.line = 2;
    filename = NoText();
}

void qsl_Object_oSaveLoad_Step_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oSaveLoad_Step_0", self);
    frame.line = 1;
    // visible is recomputed every step from the current room: true in the main menu, false in
    // every other room.
    unit::Set(self, g_VAR_visible, VXRValue(unit::GetGame(g_VAR_room) == kMainMenu));
}

void qsl_Object_oSaveLoad_Draw_64(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oSaveLoad_Draw_64", self);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    // The draw exits on its own outside the main menu, without relying on the step's visibility
    // write.
    if (!(unit::GetGame(g_VAR_room) == kMainMenu)) return;
    frame.line = 2;
    // Alignment and colour are set before the text is drawn, and set again on every draw.
    VXQSL_draw_set_halign(0);
    VXQSL_draw_set_colour(0xFFFFFF);
    frame.line = 3;
    // The chosen file's path is drawn at (20,535) only after the load dialog has replaced the
    // no-file marker.
    if (unit::NotEqual(filename, NoText())) {
        VXRValue result;
        unit::Call(self, other, result, g_FUNC_draw_text, VXRValue(20), VXRValue(535), filename);
    }
}

// ---- The save slots ----

VX_NOTHING(oButton_newSave, Create_0)
VX_BUTTON_HOVER(oButton_newSave, button::kAlways)

void qsl_Object_oButton_newSave_Mouse_4(CInstance* self, CInstance* other)
{
    // A new game goes home without touching filename or loaded, so both keep the values the save
    // label's Create gave them.
    unit::Frame frame("qsl_Object_oButton_newSave_Mouse_4", self);
    frame.line = 1;
    // Unlike the load and enter-world presses, the room request comes before the click here.
    GotoRoom(self, other, VXRValue(kHomeRoom));
    frame.line = 2;
    button::PlaySound(self, other, kClick);
}

VX_NOTHING(oButton_loadGame, Create_0)
VX_BUTTON_HOVER(oButton_loadGame, button::kAlways)

void qsl_Object_oButton_loadGame_Mouse_4(CInstance* self, CInstance* other)
{
    // The filter text given to get_open_filename; the no-file marker is the dialog's second
    // argument.
    static const VXRValue& filter = unit::ConstText("save.dat");
    unit::Frame frame("qsl_Object_oButton_loadGame_Mouse_4", self);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    button::PlaySound(self, other, kClick);
    frame.line = 2;
    VXRValue path;
    // The dialog's result lands in path, not in filename directly.
    unit::Call(self, other, path, g_FUNC_get_open_filename, filter, NoText());
    frame.line = 3;
    // filename changes only when the dialog's result differs from the no-file marker; otherwise
    // the earlier choice stays.
    if (unit::NotEqual(path, NoText())) unit::AssignGlobal(filename, path);
}

VX_NOTHING(oButton_enterWorld, Create_0)
VX_BUTTON_HOVER(oButton_enterWorld, button::kAlways)

void qsl_Object_oButton_enterWorld_Mouse_4(CInstance* self, CInstance* other)
{
    static const VXRValue& oops = unit::ConstText("Oops! Please select a save to load, or start a new game");
    unit::Frame frame("qsl_Object_oButton_enterWorld_Mouse_4", self);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    // The check comes before the click, so a refused press plays no sound and goes nowhere.
    if (unit::Equal(filename, NoText())) {
        ShowMessage(self, other, oops);
        return;
    }
    frame.line = 2;
    button::PlaySound(self, other, kClick);
    frame.line = 3;
    VXRValue result;
    // Loads from the path the load dialog stored. loaded is set only after this call returns.
    unit::Call(self, other, result, g_FUNC_game_load, filename);
    frame.line = 4;
    unit::Global(g_VAR_loaded) = VXRValue(true);
    // Puts the loaded game into play mode with no panel open.
    BackToPlay();
    frame.line = 5;
    // Pauses the sound kMusic; nothing in this file resumes it.
    unit::Call(self, other, result, g_FUNC_audio_pause_sound, VXRValue(kMusic));
}

// ---- Home, settings and back ----

VX_BUTTON_STEP(oButton_home, button::kInWorld)
VX_BUTTON_HOVER(oButton_home, button::kInWorld)

void qsl_Object_oButton_home_Mouse_4(CInstance* self, CInstance* other)
{
    // Both home buttons share GoHome. They differ only in the name recorded in the frame and in
    // their step and hover macros.
    GoHome("qsl_Object_oButton_home_Mouse_4", self, other);
}

VX_NOTHING(oButton_retunHome, Step_0)
VX_BUTTON_HOVER(oButton_retunHome, button::kAlways)

void qsl_Object_oButton_retunHome_Mouse_4(CInstance* self, CInstance* other)
{
    GoHome("qsl_Object_oButton_retunHome_Mouse_4", self, other);
}

VX_BUTTON_STEP(oButton_settings, button::kInWorld)
VX_BUTTON_HOVER(oButton_settings, button::kInWorld)

void qsl_Object_oButton_settings_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_settings_Mouse_4", self);
    frame.line = 1;
    // The press hides the avatar (last step below), so a second press from the settings room fails
    // this check and does nothing.
    if (!AvatarShown(self, other)) return;
    frame.line = 2;
    button::PlaySound(self, other, kClick);
    frame.line = 3;
    GotoRoom(self, other, VXRValue(kSettingsRoom));
    frame.line = 4;
    // Mode 3 is neither of the furniture code's two modes, play (1) and edit (2).
    unit::Global(g_VAR_mode) = 3;
    frame.line = 5;
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(false));
}

// ---- Room selection and the room buttons ----

VX_BUTTON_STEP(oButton_roomSelect, button::kInWorld)
VX_BUTTON_HOVER(oButton_roomSelect, button::kInWorld)

void qsl_Object_oButton_roomSelect_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_roomSelect_Mouse_4", self);
    frame.line = 1;
    // Room selection plays no sound, checks nothing and changes no state; only the room request is
    // made.
    GotoRoom(self, other, VXRValue(kRoomSelect));
}

void qsl_Object_oButton_rooms1_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_rooms1_PreCreate_0", self);
    // Written inline rather than through RoomButton, this gives frame 0 and route 1, the home
    // room's index. The references are bound in the opposite order from RoomButton's, and the
    // result is the same.
    VXRValue& leads = unit::Self(self, g_VAR_route);
    VXRValue& shown = unit::Self(self, g_VAR_frame);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    leads = 1;
    frame.line = 3;
    shown = 0;
}

void qsl_Object_oButton_rooms2_PreCreate_0(CInstance* self, CInstance* other)
{
    // Frames 1 to 4 pair with routes 15 to 18 for rooms2 to rooms5, so frame n leads to room 14 +
    // n; for example, rooms3 shows frame 2 and leads to room 16.
    RoomButton("qsl_Object_oButton_rooms2_PreCreate_0", self, other, 1, 15);
}
void qsl_Object_oButton_rooms3_PreCreate_0(CInstance* self, CInstance* other)
{
    RoomButton("qsl_Object_oButton_rooms3_PreCreate_0", self, other, 2, 16);
}
void qsl_Object_oButton_rooms4_PreCreate_0(CInstance* self, CInstance* other)
{
    RoomButton("qsl_Object_oButton_rooms4_PreCreate_0", self, other, 3, 17);
}
void qsl_Object_oButton_rooms5_PreCreate_0(CInstance* self, CInstance* other)
{
    RoomButton("qsl_Object_oButton_rooms5_PreCreate_0", self, other, 4, 18);
}

void qsl_Object_oButton_rooms1_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oButton_rooms1_Create_0", self);
    VXRValue& shown = unit::Self(self, g_VAR_frame);
    frame.line = 1;
    // The frame chosen in pre-create becomes the sprite's image index when the button is created.
    unit::Set(self, g_VAR_image_index, shown);
}

VX_BUTTON_STEP(oButton_rooms1, button::kInWorld)
VX_BUTTON_HOVER(oButton_rooms1, button::kInWorld)

void qsl_Object_oButton_rooms1_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_rooms1_Mouse_4", self);
    // The route is read at press time from the instance's own variable set in pre-create.
    VXRValue& leads = unit::Self(self, g_VAR_route);
    frame.line = 1;
    button::PlaySound(self, other, kClick);
    frame.line = 2;
    // The avatar is stopped before the room request and again at the end, after the visibility and
    // mode writes.
    StopAvatar();
    frame.line = 3;
    GotoRoom(self, other, leads);
    frame.line = 4;
    // Makes the avatar visible again, after settings or clothes hid it, so the buttons gated by
    // AvatarShown work again in the new room.
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(true));
    frame.line = 5;
    BackToPlay();
    frame.line = 6;
    StopAvatar();
}

// The avatar starts beside the room's spawn point.
void qsl_Object_oButton_rooms1_Other_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_rooms1_Other_4", self);
    frame.line = 1;
    VXRValue exists;
    // In a room with no spawn instance the avatar keeps its position.
    if (!unit::Truth(unit::Call(self, other, exists, g_FUNC_instance_exists, VXRValue(kSpawn)))) return;
    frame.line = 2;
    // The avatar takes the spawn's x and a y 10 below it; for example, a spawn at (300,400) puts
    // the avatar at (300,410).
    unit::ObjectSetBuiltin(kAvatar, g_VAR_x, unit::ObjectGetBuiltin(self, other, kSpawn, g_VAR_x));
    frame.line = 3;
    VXRValue y = unit::ObjectGetBuiltin(self, other, kSpawn, g_VAR_y);
    y += 10;
    unit::ObjectSetBuiltin(kAvatar, g_VAR_y, y);
}

// ---- The wardrobe and save and exit ----

void qsl_Object_oButton_Clothes_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_Clothes_PreCreate_0", self);
    frame.line = 1;
    // The wardrobe button's pre-create only runs its parent's.
    VXQSL_event_inherited(self, other);
}

VX_BUTTON_STEP(oButton_Clothes, button::kInWorld)
VX_BUTTON_HOVER(oButton_Clothes, button::kInWorld)
VX_NOTHING(oButton_Clothes, Draw_64)

void qsl_Object_oButton_Clothes_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_Clothes_Mouse_4", self);
    frame.line = 1;
    // Same gate as settings; this press also hides the avatar, so it works once until a room
    // button shows the avatar again.
    if (!AvatarShown(self, other)) return;
    frame.line = 2;
    button::PlaySound(self, other, kClick);
    frame.line = 3;
    // Inventory 4 is nonzero, so the furniture step treats it as a panel being open: placed items
    // are hidden and deselected while it is set.
    unit::Global(g_VAR_inventory) = 4;
    frame.line = 4;
    GotoRoom(self, other, VXRValue(kModelsRoom));
    frame.line = 5;
    // The same two stops as StopAvatar, in the opposite order, followed by hiding the avatar.
    unit::ObjectSetConstant(kAvatar, g_VAR_walking, VXRValue(false));
    unit::ObjectSetBuiltin(kAvatar, g_VAR_speed, VXRValue(0));
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(false));
}

VX_BUTTON_STEP(oButton_saveExit, button::kInWorld)
VX_BUTTON_HOVER(oButton_saveExit, button::kInWorld)

void qsl_Object_oButton_saveExit_Mouse_4(CInstance* self, CInstance* other)
{
    static const VXRValue& saved = unit::ConstText(
        "Game Saved. It is now safe to close the application, or press Esc to return to the main menu.");
    unit::Frame frame("qsl_Object_oButton_saveExit_Mouse_4", self);
    VXRValue& filename = unit::Global(g_VAR_filename);
    frame.line = 1;
    // Refused while the avatar is hidden, for example in the settings or models room.
    if (!AvatarShown(self, other)) return;
    frame.line = 2;
    // Mode and inventory are set directly, and the play-mode script runs now through CallScript,
    // so the game is in play mode when game_save records it.
    unit::Global(g_VAR_inventory) = 0;
    unit::Global(g_VAR_mode) = 1;
    frame.line = 3;
    VXRValue result;
    unit::CallScript(self, other, result, g_FUNC_qsl_Script_sc_playMode);
    frame.line = 4;
    // Saves to whatever path filename holds at this moment.
    unit::Call(self, other, result, g_FUNC_game_save, filename);
    frame.line = 5;
    // The click and the message come only after the save call returns.
    button::PlaySound(self, other, kClick);
    frame.line = 6;
    ShowMessage(self, other, saved);
}
