// Review sheets of the art: every frame of a list of sprites in a labelled grid, with the origin
// marked, written as one PNG.
#pragma once

#include <string>
#include <utility>
#include <vector>
#include "builder/art.h"

namespace art {

// Lays the sprites out row by row (each sprite's frames side by side, at `scale`), labels each
// with its name and marks its origin; false when the PNG cannot be written.
bool WriteContactSheet(const std::vector<std::pair<std::string, SpriteArt>>& sprites, const std::string& path,
                       double scale = 1.0);

}  // namespace art
