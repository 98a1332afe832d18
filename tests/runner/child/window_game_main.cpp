// The life game as the runner's compiled game for the window tests. It ends itself on r1's first
// end step, as the life game does; with WINDOW_GAME_READBACK set to a path, the end step of the
// second frame reads back the first frame (the offscreen surface is single-buffered, so what was
// presented is still there), prints its centre pixel as "readback RRGGBBAA" and saves it as a PNG.
// With WINDOW_GAME_HOLD set to a path, the game stays in r0 until the window closes; whenever
// that file holds a new step number the step's window built-ins run once and "step N done" is
// printed: 1 retitles, resizes and moves the window, 2 and 3 turn full screen on and off, 4 hides
// the cursor. With WINDOW_GAME_PAUSES set, every frame's end step prints "frame F paused P" with
// what os_is_paused answers.
#include <cstdio>
#include <cstdlib>
#include "builtin/device_builtins.h"
#include "builtin/window_builtins.h"
#include "camera/window_state.h"
#include "platform/sdl_window.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "instance/instance.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/game_lifecycle.h"
#include "runner/life_game.h"
#include "support/gl_context.h"
#include "value/rvalue.h"

namespace {

void Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args)
{
    RValue result = RealRValue(0);
    f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
}

void RunSteps(const char* path)
{
    static int done = 0;
    int step = 0;
    if (FILE* f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%d", &step) != 1) step = 0;
        std::fclose(f);
    }
    if (step <= done) return;
    done = step;
    if (step == 1) {
        GR_Window_Set_Caption("Moved game");
        Call(F_WindowSetSize, {RealRValue(400), RealRValue(300)});
        Call(F_WindowSetPosition, {RealRValue(50), RealRValue(60)});
    }
    if (step == 2 || step == 3) Call(F_WindowSetFullscreen, {RealRValue(step == 2 ? 1 : 0)});
    if (step == 4) Call(F_WindowSetCursor, {RealRValue(-1)});
    std::printf("step %d done\n", step);
    if (step == 2 || step == 3) std::printf("window full screen %d\n", GR_Window_Get_FullScreen() ? 1 : 0);
    std::fflush(stdout);
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    static const char* readback = std::getenv("WINDOW_GAME_READBACK");
    static const char* hold = std::getenv("WINDOW_GAME_HOLD");
    static const bool pauses = std::getenv("WINDOW_GAME_PAUSES") != nullptr;
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (event != "end step" || self == nullptr) return;
        static int64_t pausePrinted = -1;  // the end step runs once per instance: one line a frame
        if (pauses && pausePrinted != g_GlobalGameFrame) {
            pausePrinted = g_GlobalGameFrame;
            RValue paused = RealRValue(0);
            F_Vexlo_OSPauseEvent(paused, nullptr, nullptr, 0, nullptr);
            std::printf("frame %d paused %d\n", static_cast<int>(g_GlobalGameFrame), static_cast<int>(paused.val));
            std::fflush(stdout);
        }
        static bool readDone = false;
        if (readback != nullptr && !readDone && g_GlobalGameFrame == 1 && g_GraphicsInitialised) {
            readDone = true;
            const std::vector<uint8_t> rgba = testsupport::ReadPixels(0, 0, g_DeviceWidth, g_DeviceHeight);
            const size_t centre = (static_cast<size_t>(g_DeviceHeight / 2) * g_DeviceWidth + g_DeviceWidth / 2) * 4;
            std::printf("readback %02X%02X%02X%02X size %dx%d\n", rgba[centre], rgba[centre + 1], rgba[centre + 2],
                        rgba[centre + 3], g_DeviceWidth, g_DeviceHeight);
            std::fflush(stdout);
            testsupport::SavePNG(readback, rgba, g_DeviceWidth, g_DeviceHeight);
        }
        if (hold != nullptr) {
            RunSteps(hold);
            return;
        }
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
