// The game-state reader on any bytes: a save is either refused, with the running game left as it
// was, or read whole, in which case what it restored saves to bytes that read back to the same
// state. Nothing crashes, leaks or reads out of bounds. The game is the life game of the runner
// tests, started once; each input is read into it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "datafile/load_error.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "fuzz_support.h"
#include "runner/data_load.h"
#include "runner/game_save.h"
#include "runner/life_game.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/globals.h"
#include "support/game_teardown.h"
#include "runner/life_game.cpp"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

std::string Saved()
{
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    GameState_Serialise(&buffer);
    return std::string(reinterpret_cast<char*>(buffer.m_Data), static_cast<size_t>(buffer.m_BufferIndex));
}

bool Read(const std::string& bytes)
{
    Buffer_Standard buffer(static_cast<int>(bytes.size()), eBuffer_Format_Grow, 1);
    buffer.Write(bytes.data(), 1, bytes.size());
    buffer.Seek(eBuffer_Start, 0);
    return GameState_DeSerialise(&buffer);
}

SLLVMVars g_vars;
std::vector<uint8_t> g_image;
std::string g_good;

struct Game {
    Game()
    {
        fuzzsupport::SetUpPlay();
        lifegame::HandOver(&g_vars);
        g_pLLVMVars = &g_vars;
        g_nVXCode = g_vars.nCodeEntries;
        g_ppVXStackTrace = g_vars.ppStackTraceTop;
        g_bRoomSpeedSync = false;
        g_image = lifegame::MakeDataFile();
        const auto length = static_cast<uint32_t>(g_image.size());
        if (!GetResolution(g_image.data(), length) || !LoadGameData(g_image.data(), length)) Fail("the game loads");
        Variable_Global_Init();
        if (!PrepareGame()) Fail("the game prepares");
        Run_Start();
        MainLoop_Process();
        g_good = Saved();
        std::atexit([] { testsupport::EndPlayedGame(); });
        // Seeds are made from the game's own save: VX_SAVE_SEED_OUT names where to write it.
        if (const char* out = std::getenv("VX_SAVE_SEED_OUT")) {
            if (FILE* f = std::fopen(out, "wb")) {
                std::fwrite(g_good.data(), 1, g_good.size(), f);
                std::fclose(f);
            }
        }
    }
};

}  // namespace

void InitLLVM(SLLVMVars* vars) { lifegame::HandOver(vars); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Game game;
    if (size > (1u << 20)) return 0;
    lifegame::g_trace.clear();
    const std::string before = Saved();
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (Read(input)) {
        const std::string once = Saved();
        CHECK(Read(once));
        CHECK(Saved() == once);
        CHECK(Read(g_good));
    } else {
        CHECK(Saved() == before);
    }
    return 0;
}
