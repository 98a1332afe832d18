// Entry point of the runner: plays the platform shell's part around the runner. It parses the
// command line, finds the data file, initialises the runner, runs both start-up passes, runs the
// game while it is marked running and shuts the runner down.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "builtin/hooks.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "runner/game_globals.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/exception.h"

namespace {

std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

// One argument in the runner's command-line string: quoted when it holds a separator, so that a
// path with a space stays one token.
void AppendArgument(std::string& line, const std::string& argument)
{
    if (!line.empty()) line += ' ';
    bool plain = !argument.empty();
    for (unsigned char c : argument)
        if (c <= 32 || c == '"') plain = false;
    if (plain) {
        line += argument;
        return;
    }
    line += '"';
    line += argument;
    line += '"';
}

// The shell's start: the runner's command-line string is the process arguments, then the data
// file (the one named, made absolute, else game.ios beside the executable) and the output files.
std::string RunnerCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) AppendArgument(line, argv[i]);
    std::error_code ec;
    std::filesystem::path game;
    if (g_pGameName != nullptr && g_pGameName[0] != 0) {
        game = std::filesystem::absolute(g_pGameName, ec).lexically_normal();
        if (ec) game = g_pGameName;
    } else {
        const auto beside = ExecutableDir() / "game.ios";
        if (std::filesystem::exists(beside, ec)) game = beside;
    }
    if (!game.empty()) {
        line += " -game";
        AppendArgument(line, game.string());
    }
    if (g_DebugConsoleOutputFileName != nullptr) {
        line += " -debugoutput";
        AppendArgument(line, g_DebugConsoleOutputFileName);
    }
    if (g_ConsoleOutputFileName != nullptr) {
        line += " -output";
        AppendArgument(line, g_ConsoleOutputFileName);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    Builtin_InstallHooks();
    std::string arguments;
    for (int i = 1; i < argc; ++i) AppendArgument(arguments, argv[i]);
    ProcessCommandLine(arguments.c_str());

    const std::string line = RunnerCommandLine(argc, argv);
    MemoryManager::Init();
    ProcessCommandLine(line.c_str());
    g_pCommandLine = vx_strdup(line.c_str());
    if (Init()) BeginToEnd();
    // The window's splash phases come between the passes once the platform has a window.
    BeginToEnd();

    // One frame per tick while the game runs. No window presents the frames yet, so no vertical
    // sync can pace them: the loop sleeps out each frame itself.
    g_ForceSleepTiming = true;
    try {
        while (Run_Running) MainLoop_Process();
    } catch (const VXQSLException& e) {
        // A script error raised outside any event's own handler (a room's start, for instance).
        VXCatchQSLException(e);
    }

    Run_EndGame();
    EndOfGame();
    Quit();
    RunGame();
    FINALIZE_Run_Global();
    MemoryManager::Free(g_pCommandLine);
    g_pCommandLine = nullptr;
    return g_ReturnCode;
}
