// The running game's whole state as text, for playthrough checks and golden files: the room, every
// global and every active instance in the room's order (object, id, position, depth, sprite,
// frame, scales, blend, visibility and its own variables by name). Equal texts mean equal games.
#pragma once

#include <cstdint>
#include <string>
#include "value/vx_rvalue.h"

namespace gamestate {

std::string Dump();
// One value as the dump writes it: 2, i64 5, true, "text", [1, 2], undefined.
std::string Text(const VXRValue& v);
// FNV-1a over Dump().
uint64_t Hash();

}  // namespace gamestate
