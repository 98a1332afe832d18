/*
 * Thin adapters between script calls and the display, window, timing and input layers. Each one
 * reads its arguments through the argument getters, then calls one platform function or reads or
 * writes one global, and returns a real, string, array or pointer result. Settings that need the
 * device rebuilt (multisampling, vsync, fullscreen) only record the request and raise g_DoReset
 * for a later display reset. The timing functions share g_UseSleepTiming and g_SleepMargin with
 * the timing layer.
 */
#include "builtin/window_builtins.h"

#include <cstdlib>
#include <cstring>

#include "builtin/string_builtins.h"
#include "camera/window_state.h"
#include "gfx/gl_context.h"
#include "input/io_main.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "platform/timing.h"
#include "room/window_views.h"
#include "runner/main_loop.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"

// Every built-in here has this one signature; self, other and argc are left unnamed because none
// of these functions reads them, so argument counts are not checked here.
#define VX_ARGS RValue& result, CInstance*, CInstance*, int, RValue* args

namespace {

// The kind is set to pointer first and the raw pointer stored after it, so the value is never a
// pointer kind with a stale payload.
void SetPointer(RValue& result, void* pointer)
{
    SetResult(result, VALUE_PTR, 0);
    result.ptr = pointer;
}

}  // namespace

// Both sizes come from globals kept by the display layer, not from a query made at call time.
void F_DisplayGetWidth(VX_ARGS) { SetResultReal(result, g_DisplayWidth); }
void F_DisplayGetHeight(VX_ARGS) { SetResultReal(result, g_DisplayHeight); }
void F_DisplayGetFrequency(VX_ARGS) { SetResultReal(result, SdlWindow::DisplayRefreshRate()); }
void F_DisplayGetOrientation(VX_ARGS) { SetResultReal(result, GetOrientation()); }

void F_DisplayReset(VX_ARGS)
{
    // The level's low byte goes to the device, which takes no multisampling on this platform.
    Graphics::SetMultiSample(VXGetInt32(args, 0) & 0xFF);
    // Neither setting takes effect on its own; raising g_DoReset after both means the pending
    // reset sees the new values together.
    Graphics::SetVSync(VXGetBool(args, 1));
    g_DoReset = 1;
}

void F_DisplayMouseGetX(VX_ARGS) { SetResultReal(result, DisplayGetMouseX()); }
void F_DisplayMouseGetY(VX_ARGS) { SetResultReal(result, DisplayGetMouseY()); }
void F_DisplayMouseSet(VX_ARGS) { DisplaySetMouse(VXGetInt32(args, 0), VXGetInt32(args, 1)); }
// These return a constant whatever the arguments, for built-ins whose answer is fixed.
void F_ReturnZero(VX_ARGS) { SetResultReal(result, 0.0); }
void F_ReturnOne(VX_ARGS) { SetResultReal(result, 1.0); }
void F_NoEffect(VX_ARGS) {}

void F_DisplaySetTimingMethod(VX_ARGS)
{
    // Only 0 selects sleep timing and only 1 clears it; any other value leaves the method as it
    // was.
    const int method = VXGetInt32(args, 0);
    if (method == 0) g_UseSleepTiming = true;
    if (method == 1) g_UseSleepTiming = false;
}

// The same mapping read back: sleep timing reports 0, anything else 1.
void F_DisplayGetTimingMethod(VX_ARGS) { SetResultReal(result, g_UseSleepTiming ? 0.0 : 1.0); }
// Stored as given, with no range check.
void F_DisplaySetSleepMargin(VX_ARGS) { g_SleepMargin = VXGetInt32(args, 0); }
void F_DisplayGetSleepMargin(VX_ARGS) { SetResultReal(result, g_SleepMargin); }

void F_WindowSetFullscreen(VX_ARGS)
{
    GR_Window_Set_FullScreen(VXGetBool(args, 0));
    // The display reset brings the window in line with the request.
    g_DoReset = 1;
}

void F_WindowGetFullscreen(VX_ARGS) { SetResultReal(result, GR_Window_Get_FullScreen() ? 1.0 : 0.0); }
void F_WindowSetShowborder(VX_ARGS) { GR_Window_Set_Showborder(VXGetBool(args, 0)); }
void F_WindowSetCaption(VX_ARGS) { GR_Window_Set_Caption(VXGetString(args, 0)); }

void F_WindowGetCaption(VX_ARGS)
{
    const char* caption = GR_Window_Get_Caption();
    // A null caption becomes the empty string so the string result always gets a valid pointer and
    // length.
    if (caption == nullptr) caption = "";
    SetStringResult(result, caption, std::strlen(caption));
}

void F_WindowSetCursor(VX_ARGS) { GR_Window_Set_Cursor(VXGetInt32(args, 0)); }
void F_WindowGetCursor(VX_ARGS) { SetResultReal(result, GR_Window_Get_Cursor()); }
// The colour is reinterpreted as unsigned, keeping its bits; for example -1 becomes 0xFFFFFFFF.
void F_WindowSetColour(VX_ARGS) { GR_Window_Set_Color(static_cast<uint32_t>(VXGetInt32(args, 0))); }
void F_WindowGetColour(VX_ARGS) { SetResultReal(result, GR_Window_Get_Color()); }
void F_WindowSetMinWidth(VX_ARGS) { GR_Window_Set_Min_Width(VXGetInt32(args, 0)); }
void F_WindowSetMaxWidth(VX_ARGS) { GR_Window_Set_Max_Width(VXGetInt32(args, 0)); }
void F_WindowSetMinHeight(VX_ARGS) { GR_Window_Set_Min_Height(VXGetInt32(args, 0)); }
void F_WindowSetMaxHeight(VX_ARGS) { GR_Window_Set_Max_Height(VXGetInt32(args, 0)); }
void F_WindowSetPosition(VX_ARGS) { GR_Window_Set_Position(VXGetInt32(args, 0), VXGetInt32(args, 1)); }
void F_WindowSetSize(VX_ARGS) { GR_Window_Set_Size(VXGetInt32(args, 0), VXGetInt32(args, 1)); }

void F_WindowSetRectangle(VX_ARGS)
{
    GR_Window_Set_Rectangle(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3));
}

void F_WindowCenter(VX_ARGS) { GR_Window_Center(); }
void F_WindowGetX(VX_ARGS) { SetResultReal(result, GR_Window_Get_X()); }
void F_WindowGetY(VX_ARGS) { SetResultReal(result, GR_Window_Get_Y()); }
void F_WindowGetWidth(VX_ARGS) { SetResultReal(result, GR_Window_Get_Width()); }
void F_WindowGetHeight(VX_ARGS) { SetResultReal(result, GR_Window_Get_Height()); }

void F_WindowGetVisibleRects(VX_ARGS)
{
    double* rects = nullptr;
    // The display layer returns a rectangle count and fills rects with a block that is read as 8
    // doubles per rectangle and released here with std::free.
    const int n = GR_Display_Get_Visible_Rects(VXGetReal(args, 0), VXGetReal(args, 1), VXGetReal(args, 2),
                                               VXGetReal(args, 3), &rects);
    // The array is created empty before filling, so a count of zero gives an empty array and the
    // loop never reads rects.
    CreateArray(&result, 0);
    // The rectangles are flattened into one array of reals; for example n = 2 gives 16 entries.
    for (int i = 0; i < n * 8; ++i) {
        RValue v;
        // Each element is built as a plain real with its flags cleared before it is appended.
        v.kind = VALUE_REAL;
        v.flags = 0;
        v.val = rects[i];
        AddRValueToArray(&result, &v);
    }
    // Freed whether or not any rectangle came back; a null block is allowed by std::free.
    std::free(rects);
}

// These read the first entry of the mouse position arrays kept by the input layer, not a live
// query.
void F_WindowMouseGetX(VX_ARGS) { SetResultReal(result, g_MousePosX[0]); }
void F_WindowMouseGetY(VX_ARGS) { SetResultReal(result, g_MousePosY[0]); }
void F_WindowMouseSet(VX_ARGS) { GR_Window_Mouse_Set(VXGetInt32(args, 0), VXGetInt32(args, 1)); }
void F_WindowViewMouseGetX(VX_ARGS) { SetResultReal(result, GR_Window_View_Mouse_Get_X(VXGetInt32(args, 0))); }
void F_WindowViewMouseGetY(VX_ARGS) { SetResultReal(result, GR_Window_View_Mouse_Get_Y(VXGetInt32(args, 0))); }
// Both views variants pass 0 and ignore the script's arguments.
void F_WindowViewsMouseGetX(VX_ARGS) { SetResultReal(result, GR_Window_Views_Mouse_Get_X(0)); }
void F_WindowViewsMouseGetY(VX_ARGS) { SetResultReal(result, GR_Window_Views_Mouse_Get_Y(0)); }
// The window handle and context go back as bare pointer results.
void F_WindowHandle(VX_ARGS) { SetPointer(result, SdlWindow::Handle()); }
void F_WindowDevice(VX_ARGS) { SetPointer(result, SdlWindow::Context()); }
