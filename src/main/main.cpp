// Entry point of the runner: finds the data file and starts the game.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/memory_manager.h"

namespace {
std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}
}

int main(int argc, char** argv)
{
    MemoryManager::Init();
    std::filesystem::path game;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) game = argv[++i];
    }
    if (game.empty()) game = ExecutableDir() / "game.ios";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(game, ec)) {
        std::fprintf(stderr,
                     "runner: no data file at %s\n"
                     "The runner needs a game data file: pass -game PATH, or put game.ios beside the runner.\n",
                     game.c_str());
        return 1;
    }
    std::fprintf(stderr, "runner: data file %s found, but this build cannot load data files yet.\n", game.c_str());
    return 1;
}
