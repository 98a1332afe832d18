// The input game as the runner's compiled game. INPUT_GAME_MODE "record" seeds the random
// generator, records INPUT_GAME_FRAMES frames into INPUT_GAME_FILE and ends the game; "play"
// seeds it otherwise, plays that file back and ends the game when the playback stops. Every
// frame prints "frame N HASH" of the instances' state, and between frames the game feeds the
// game view's input copies from a generator seeded with INPUT_GAME_SALT, as a player would.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "input/game_view_keys.h"
#include "input/input_sink.h"
#include "input/io_main.h"
#include "platform/random_generator.h"
#include "runner/game_lifecycle.h"
#include "runner/input_game.h"
#include "value/ref_string.h"

namespace {

const char* Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

bool g_record = false;
const char* g_file = "take.rec";
int g_frames = 620;
uint64_t g_player = 1;
int g_frame = 0;

void CallWithName(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), const char* text)
{
    RValue arg = RealRValue(0);
    VXCreateString(&arg, text);
    RValue result = RealRValue(0);
    f(result, nullptr, nullptr, 1, &arg);
    FREE_RValue(&arg);
}

uint32_t Next()
{
    g_player = g_player * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(g_player >> 33);
}

// One step's worth of a player at the keyboard and mouse.
void Feed()
{
    g_MouseX = static_cast<int32_t>(Next() % 640);
    g_MouseY = static_cast<int32_t>(Next() % 480);
    if (Next() % 4 == 0) g_DoMouseButton = static_cast<int32_t>(Next() % 8);
    if (Next() % 9 == 0) (Next() % 2 ? g_MouseWheelUp : g_MouseWheelDown) = true;
    for (int key : {'A', 'D', 'W', 'S'}) {
        const uint32_t r = Next() % 6;
        if (r == 0) FakeKeyDown(key);
        if (r == 1) FakeKeyUp(key);
    }
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    inputgame::HandOver(vars);
    g_record = std::strcmp(Env("INPUT_GAME_MODE", "record"), "record") == 0;
    g_file = Env("INPUT_GAME_FILE", "take.rec");
    g_frames = std::atoi(Env("INPUT_GAME_FRAMES", "620"));
    g_player = std::strtoull(Env("INPUT_GAME_SALT", "1"), nullptr, 10);
    inputgame::g_hooks.roomCreation = [] {
        if (g_record) {
            InitRandom(4242);
            VXRandom();
            RndState s;
            GetRndState(s);
            std::printf("recording from seed %u index %u word0 %u\n", s.seed, s.index, s.state[0]);
            RValue flags = RealRValue(eInputRecord_Mouse | eInputRecord_Keyboard);
            RValue result = RealRValue(0);
            F_RecordInputPlayback(result, nullptr, nullptr, 1, &flags);
        } else {
            InitRandom(99);
            CallWithName(F_InputPlayback, g_file);
        }
        std::fflush(stdout);
        Feed();
    };
    inputgame::g_hooks.endStep = [] {
        ++g_frame;
        std::printf("frame %d %016" PRIx64 "\n", g_frame, inputgame::StateHash());
        if (g_record && g_frame == g_frames) {
            CallWithName(F_SaveInputPlayback, g_file);
            std::printf("saved %s\n", g_file);
            Command_EndGame();
        }
        if (g_frame > g_frames + 50) Command_EndGame();
        std::fflush(stdout);
        Feed();
    };
    inputgame::g_hooks.playbackStopped = [] {
        std::printf("playback stopped after frame %d\n", g_frame);
        std::fflush(stdout);
        Command_EndGame();
    };
}
