// A small game that reads the keyboard and the mouse: two instances of one object move, turn and
// count clicks after the input of each step and draw from the runner's random generator. A test
// (or the child runner) records it and plays the recording back.
#pragma once

#include <cstdint>
#include <vector>
#include "script/compiled.h"

namespace inputgame {

// Hands the game's units over to the runner as its compiled code.
void HandOver(SLLVMVars* vars);
// The game's data file: room r0 with instances 100001 and 100002 of oPlayer, at a high speed so
// that many frames pass quickly.
std::vector<uint8_t> MakeDataFile();

// Called from the runner's stages; the child's main fills them in.
struct Hooks {
    void (*roomCreation)() = nullptr;
    void (*endStep)() = nullptr;        // once a frame, after every instance's step
    void (*playbackStopped)() = nullptr;
};
extern Hooks g_hooks;

// FNV-1a over every instance's id, position and the variables the step changes, in instance order.
uint64_t StateHash();

}  // namespace inputgame
