// Set-up shared by the fuzz targets that load or play whole data files, and the loop that plays
// a loaded game for a few frames.
#pragma once

#include <cstdint>
#include <vector>

#include "buffer/buffer_manager.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "runner/data_load.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/compiled.h"
#include "script/exception.h"
#include "script/globals.h"
#include "support/game_teardown.h"
#include "value/gc_thread.h"

namespace fuzzsupport {

// Quiet, but present: the loaders and the room life report through them.
inline void QuietConsoles()
{
    dbg_csol->m_silent = true;
    rel_csol->m_silent = true;
    init_csol->m_silent = true;
}

// Targets that only load: no collector runs.
inline void SetUpLoad()
{
    QuietConsoles();
    g_fGarbageCollection = false;
}

// Targets that play: script errors are recorded, not shown (shown, an unhandled one ends the
// process, as the runner does).
inline void SetUpPlay()
{
    QuietConsoles();
    MemoryManager::Init();
    g_fSuppressErrors = true;
    Buffer_CreateMutexes();
}

// Once per process, from a function-local static.
struct LoadSetup {
    LoadSetup() { SetUpLoad(); }
};
struct PlaySetup {
    PlaySetup() { SetUpPlay(); }
};

// Hands the compiled units that InitLLVM fills to the runner, frame pacing off.
inline void HandOver(SLLVMVars& vars)
{
    InitLLVM(&vars);
    g_pLLVMVars = &vars;
    g_nVXCode = vars.nCodeEntries;
    g_ppVXStackTrace = vars.ppStackTraceTop;
    g_bRoomSpeedSync = false;
}

// Loads the image; when it loads, `loaded()` runs and the game plays up to `frames` frames. A
// script error that escapes a frame ends the game, as the runner's top level does. The game is
// taken down either way.
template <typename Loaded> void LoadAndPlay(std::vector<uint8_t>& image, int frames, Loaded&& loaded)
{
    const auto length = static_cast<uint32_t>(image.size());
    try {
        if (GetResolution(image.data(), length) && LoadGameData(image.data(), length)) {
            loaded();
            Variable_Global_Init();
            if (PrepareGame()) {
                Run_Start();
                for (int frame = 0; frame < frames && Run_Running; ++frame) MainLoop_Process();
            }
        }
    } catch (const VXQSLException&) {
    }
    testsupport::EndPlayedGame();
}

}  // namespace fuzzsupport
