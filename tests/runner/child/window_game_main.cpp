// The life game as the runner's compiled game for the window tests. It ends itself on r1's first
// end step, as the life game does; with WINDOW_GAME_READBACK set to a path, the end step of the
// second frame reads back the first frame (the offscreen surface is single-buffered, so what was
// presented is still there), prints its centre pixel as "readback RRGGBBAA" and saves it as a PNG.
// With WINDOW_GAME_HOLD set, the game stays in r0 until the window closes.
#include <cstdio>
#include <cstdlib>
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

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    static const char* readback = std::getenv("WINDOW_GAME_READBACK");
    static const bool hold = std::getenv("WINDOW_GAME_HOLD") != nullptr;
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (event != "end step" || self == nullptr) return;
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
        if (hold) return;
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
