/*
 * Loads the rollback game in-process and runs it one main-loop frame at a time for each test.
 * SetUp clears the trace, hook and console text, then hands the compiled units to m_vars and
 * points the runner's globals at them. It registers the built-in variables with the rollback rows
 * and builds the data-file image in memory. It then loads that image, initialises the globals and
 * prepares the game. Start enters the first room and Frame runs one main-loop pass. TearDown
 * resets the rollback and managed-object state, ends the played game and puts the runner's row
 * hook and console hook back.
 */
#include "rollback/rollback_fixture.h"

#include "buffer/buffer_manager.h"
#include "builtin/random.h"
#include "datafile/load_error.h"
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "instance/managed_guard.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/frame.h"
#include "rollback/input_definition.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_runner.h"
#include "room/room.h"
#include "runner/data_load.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "runner/variable_rows.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "support/game_teardown.h"

namespace rbgame {

namespace {

// The console hook is a plain function pointer with no fixture to reach, so it appends each write
// to the function-local static that Console returns.
void CollectConsole(const char* text)
{
    RollbackGame::Console() += text;
}

}  // namespace

void RollbackGame::SetUp()
{
    g_trace.clear();
    g_hook = nullptr;
    Console().clear();
    g_pConsoleOutputHook = &CollectConsole;
    g_GlobalGameFrame = 0;
    // HandOver must fill m_vars first, because the next lines copy its code count and stack-trace
    // pointer into the runner's globals.
    HandOver(&m_vars);
    g_pLLVMVars = &m_vars;
    g_nVXCode = m_vars.nCodeEntries;
    g_ppVXStackTrace = m_vars.ppStackTraceTop;
    Buffer_CreateMutexes();
    // The built-in variables with the rollback rows, as the runner's start-up registers them.
    Variable_BuiltIn_SetRowsHook(&Rollback::AddVariableRows);
    INITIALIZE_Variable_BuiltIn();
    g_bRoomSpeedSync = false;
    m_image = MakeDataFile();
    const auto length = static_cast<uint32_t>(m_image.size());
    // The && skips LoadGameData when GetResolution fails. ASSERT_TRUE returns from SetUp on
    // failure, so PrepareGame never runs on an image that failed to load.
    ASSERT_TRUE(GetResolution(m_image.data(), length) && LoadGameData(m_image.data(), length)) << LoadError_Text();
    Variable_Global_Init();
    ASSERT_TRUE(PrepareGame());
}

void RollbackGame::TearDown()
{
    g_hook = nullptr;
    // The hook is cleared first, so no event traced while the game is taken down calls into a test
    // that is already finishing.
    Rollback::reset_game_state();
    Rollback::ResetInputBuffers();
    Rollback::ClearInputDefinition();
    Rollback::multiplayerVars = Rollback::MultiplayerVars();
    Rollback::timesync_sleep_until = 0;
    g_enableManagedObjects = false;
    Runner_EndRollbackMultiplayerGame();
    g_randomSeedGuard = false;
    g_nManagedObjectGuard = 0;
    SetCurrentRollbackFrame(-1);
    SetConfirmedRollbackFrame(-1);
    testsupport::EndPlayedGame();
    // Puts back the runner's own variable rows, undoing the rollback hook that SetUp installed.
    Variable_BuiltIn_SetRowsHook(&Runner_AddVariableRows);
    g_pConsoleOutputHook = nullptr;
}

void RollbackGame::Start()
{
    Run_Start();
}

bool RollbackGame::Frame()
{
    MainLoop_Process();
    return Run_Running;
}

CInstance* RollbackGame::Controller()
{
    // Walks the current room's active list and returns the first oController instance; nullptr
    // when there is no room or no controller.
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == kController) return i;
    return nullptr;
}

int RollbackGame::Count(int object)
{
    int n = 0;
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        n += i->i_objectindex == object && Rollback::IsLiveManaged(i) ? 1 : 0;
    return n;
}

std::string& RollbackGame::Console()
{
    // The static outlives each test, which is why SetUp clears it.
    static std::string text;
    return text;
}

}  // namespace rbgame

// The runner's hand-over of the compiled game: this test program's game is the rollback game.
void InitLLVM(SLLVMVars* vars)
{
    rbgame::HandOver(vars);
}
