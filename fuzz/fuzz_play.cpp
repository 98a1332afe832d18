// A damaged game played for a few frames: its rooms start, step, change and end, and the runner
// either plays them or refuses the file with an error, without a crash, leak or out-of-bounds
// access. The compiled code answers to the names the seeds' code chunk gives; its step event asks
// for the next room now and then, so rooms end and start again on damaged data too.
#include <cstdint>
#include <vector>

#include "buffer/buffer_manager.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "room/room_table.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "runner/main_loop.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "runner/step.h"
#include "script/code.h"
#include "script/compiled.h"
#include "platform/error_raise.h"
#include "script/exception.h"
#include "script/globals.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "support/game_teardown.h"
#include "value/object_base.h"

namespace {

int g_calls = 0;

void Event(CInstance*, CInstance*)
{
    if (++g_calls % 7 == 0) Command_NextRoom();
}

void Nothing(CInstance*, CInstance*)
{
}

SCompiledFunction g_functions[] = {
    {"qsl_Object_oA_event", {.event = Event}, nullptr},
    {"qsl_Object_oA_Create_0", {.event = Nothing}, nullptr},
    {"qsl_Room_r0_Create", {.event = Nothing}, nullptr},
    {"qsl_RoomCC_r0_creation", {.event = Nothing}, nullptr},
    {"qsl_RoomCC_r0_precreation", {.event = Nothing}, nullptr},
};

SLLVMVars g_vars;

struct Setup {
    Setup()
    {
        // Quiet, but present: the loaders and the room life report through them.
        dbg_csol->m_silent = true;
        rel_csol->m_silent = true;
        init_csol->m_silent = true;
        MemoryManager::Init();
        // Script errors are recorded, not shown: shown, an unhandled one ends the process, as
        // the runner does (stepping past the last room of a damaged order is one).
        g_fSuppressErrors = true;
        Buffer_CreateMutexes();
    }
};

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCodeEntries = static_cast<int>(sizeof g_functions / sizeof g_functions[0]);
    vars->pFunctions = g_functions;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 20)) return 0;
    InitLLVM(&g_vars);
    g_pLLVMVars = &g_vars;
    g_nVXCode = g_vars.nCodeEntries;
    g_ppVXStackTrace = g_vars.ppStackTraceTop;
    g_bRoomSpeedSync = false;
    g_calls = 0;
    std::vector<uint8_t> image(data, data + size);
    const auto length = static_cast<uint32_t>(size);
    try {
        if (GetResolution(image.data(), length) && LoadGameData(image.data(), length)) {
            Variable_Global_Init();
            if (PrepareGame()) {
                Run_Start();
                for (int frame = 0; frame < 12 && Run_Running; ++frame) MainLoop_Process();
            }
        }
    } catch (const VXQSLException&) {
        // A script error that escapes a frame ends the game, as the runner's top level does.
    }
    testsupport::EndPlayedGame();
    return 0;
}
