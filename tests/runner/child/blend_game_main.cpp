// The blend game as the runner's compiled game. Its end steps read back what the window shows
// (the offscreen surface is single-buffered, so the last presented frame is still there): in the
// step after frame 1 and after frame 5 it saves the picture as BLEND_GAME_OUT/frame1.png and
// frame5.png and prints "frame N saved"; then it ends itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "gfx/gl_context.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "runner/blend_game.h"
#include "runner/game_lifecycle.h"
#include "support/gl_context.h"

void InitLLVM(SLLVMVars* vars)
{
    blendgame::HandOver(vars);
    static const char* out = std::getenv("BLEND_GAME_OUT");
    blendgame::g_endStep = [] {
        const int frame = static_cast<int>(g_GlobalGameFrame);
        if (out != nullptr && g_GraphicsInitialised && (frame == 1 || frame == 5)) {
            const std::string path = std::string(out) + "/frame" + std::to_string(frame) + ".png";
            testsupport::SavePNG(path.c_str(), testsupport::ReadPixels(0, 0, g_DeviceWidth, g_DeviceHeight),
                                 g_DeviceWidth, g_DeviceHeight);
            std::printf("frame %d saved\n", frame);
            std::fflush(stdout);
        }
        if (frame >= 5) Command_EndGame();
    };
}
