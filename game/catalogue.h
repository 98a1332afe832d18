// The catalogues' shared opening: the furniture, wallpaper and floor-covering catalogues each
// name themselves in `inventory`, share one panel and lay out a fresh set of entries every time.
#pragma once

#include <vector>

#include "game/unit.h"

namespace catalogue {

inline constexpr int kPanel = 46;

// An entry: its object and its room position.
struct Cell {
    int object, x, y;
};

// `inventory` set to `code`, the panel made when there is none, then one entry per cell in order.
void Open(unit::Frame& frame, CInstance* self, CInstance* other, int code, const std::vector<Cell>& cells);

}  // namespace catalogue
