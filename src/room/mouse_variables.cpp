#include "room/mouse_variables.h"

#include "room/window_views.h"
#include "script/builtin_variable_rows.h"

namespace {

using namespace BuiltinRow;

// The mouse of device 0 in the room, through the view under it.
VX_GLOBAL_GETTER(GV_MouseX, GR_Window_Views_Mouse_Get_X(0))
VX_GLOBAL_GETTER(GV_MouseY, GR_Window_Views_Mouse_Get_Y(0))

}  // namespace

void InitMouseVariables()
{
    Variable_BuiltIn_Add("mouse_x", GV_MouseX, nullptr, false);
    Variable_BuiltIn_Add("mouse_y", GV_MouseY, nullptr, false);
}
