// A game whose one room draws, every frame, what needs blending: a sprite with half-transparent
// texels, a tinted sprite, a rectangle at draw alpha 0.5 and text in the default font, over a
// blue room in a 64 x 64 window; a hook runs in the drawing instance's end step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include "script/compiled.h"

namespace blendgame {

// Where the room draws each thing, in window pixels (left, top, right, bottom; right and bottom
// outside): the half-transparent red sprite, the white sprite tinted green, the half-alpha white
// rectangle and the text.
struct Box {
    int left, top, right, bottom;
};
constexpr Box kAlphaSprite{4, 4, 20, 20};
constexpr Box kTintedSprite{28, 4, 44, 20};
constexpr Box kHalfAlphaRectangle{4, 28, 20, 44};
constexpr Box kText{28, 28, 60, 60};

// Called from the drawing instance's end step.
extern std::function<void()> g_endStep;

// Hands the game's units over to the runner as its compiled code.
void HandOver(SLLVMVars* vars);
// The game's data file. With a page side, its texture page is that many texels square, the sprites'
// texels at its top left and noise in the rest: a file and a first bind that need that much memory.
std::vector<uint8_t> MakeDataFile(int pageSide = 0);

}  // namespace blendgame
