// The blend game as the runner's compiled game, run short of memory: OOM_GAME_LIMIT limits the
// memory manager's heap to that many bytes from the start; with OOM_GAME_LIMIT_AT_END no heap block
// can be had once the game has ended itself (after frame 3), so that shut-down runs out; with
// OOM_GAME_BAD_ALLOC frame 2's end step throws std::bad_alloc, as a failed new does. The heap's
// peak is printed as the process ends, for a test to place limits below it.
#include <cstdio>
#include <cstdlib>
#include <new>
#include "platform/frame.h"
#include "platform/memory_manager.h"
#include "runner/blend_game.h"
#include "runner/game_lifecycle.h"

namespace {
const bool g_limited = [] {
    if (const char* limit = std::getenv("OOM_GAME_LIMIT")) MemoryManager::SetTestLimit(std::strtoull(limit, nullptr, 10));
    std::atexit([] { std::printf("heap peak %llu\n", static_cast<unsigned long long>(MemoryManager::m_Peak)); });
    return true;
}();
}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    (void)g_limited;
    blendgame::HandOver(vars);
    static const bool limitAtEnd = std::getenv("OOM_GAME_LIMIT_AT_END") != nullptr;
    static const bool badAlloc = std::getenv("OOM_GAME_BAD_ALLOC") != nullptr;
    blendgame::g_endStep = [] {
        const int frame = static_cast<int>(g_GlobalGameFrame);
        std::printf("end step %d\n", frame);
        std::fflush(stdout);
        if (badAlloc && frame == 2) throw std::bad_alloc();
        if (frame < 3) return;
        Command_EndGame();
        if (limitAtEnd) MemoryManager::SetTestLimit(1);
    };
}
