// The code-entry room: the player types into a field of at most 25 captured characters and Enter
// checks the code; the right one gives the avatar its wings.
#include "draw/draw_color.h"
#include "draw/text_builtins.h"
#include "game/unit.h"
#include "instance/event_dispatch.h"

namespace {

constexpr int kAvatar = 26;
constexpr int kWingsSprite = 242;
constexpr int kFieldLength = 25;
constexpr int kRed = 255;

}  // namespace

void qsl_Room_rCodes_Create(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Room_rCodes_Create", self);
    frame.line = 1;
    unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(false));
}

void qsl_Object_oCodes_PreCreate_0(CInstance* self, CInstance* other)
{
    static const VXRValue& empty = unit::ConstText("");
    unit::Frame frame("qsl_Object_oCodes_PreCreate_0", self);
    VXRValue& codeInput = unit::Self(self, g_VAR_codeInput);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    codeInput = empty;
}

// Below the limit the field follows the keyboard string, deletions included; at the limit the
// keyboard string is put back every step, so what was typed after is undone.
void qsl_Object_oCodes_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oCodes_Step_0", self);
    VXRValue& codeInput = unit::Self(self, g_VAR_codeInput);
    frame.line = 1;
    VXRValue length;
    unit::Call(self, other, length, g_FUNC_string_length, codeInput);
    if (length < kFieldLength) {
        frame.line = 2;
        codeInput = unit::GetGame(g_VAR_keyboard_string);
    } else {
        frame.line = 3;
        unit::SetGame(g_VAR_keyboard_string, codeInput);
    }
}

void qsl_Object_oCodes_Draw_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oCodes_Draw_0", self);
    frame.line = 1;
    VXQSL_draw_set_halign(0);
    VXQSL_draw_set_valign(0);
    VXQSL_draw_set_colour(kRed);
    frame.line = 2;
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_draw_text_ext_transformed, unit::Get(self, g_VAR_x) + 10,
               unit::Get(self, g_VAR_y) + 20, unit::GetGame(g_VAR_keyboard_string), VXRValue(20), VXRValue(2000),
               VXRValue(1), VXRValue(1), VXRValue(0));
}

// The check clears nothing: a wrong code stays in the field to be edited.
void qsl_Object_oCodes_KeyPress_13(CInstance* self, CInstance* other)
{
    static const VXRValue& code = unit::ConstText("goSoarUp");
    static const VXRValue& oops = unit::ConstText("Oops. Was that a guess?");
    unit::Frame frame("qsl_Object_oCodes_KeyPress_13", self);
    VXRValue& codeInput = unit::Self(self, g_VAR_codeInput);
    frame.line = 1;
    if (unit::NotEqual(codeInput, code)) {
        frame.line = 2;
        VXRValue result;
        unit::Call(self, other, result, g_FUNC_show_message, oops);
        return;
    }
    frame.line = 3;
    unit::ObjectSetConstant(kAvatar, g_VAR_wings, VXRValue(kWingsSprite));
}
