// The demo game's pictures, drawn by our own code at build time in one flat style. Each family
// draws the sprites the table source gives it, by name; the builder packs the frames into texture
// pages and writes the sprite records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "gametables/game_tables.h"

namespace art {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

enum class Mask {
    Rectangle,  // the bounding box of what the frames draw
    Precise,    // the frames' own pixels: alpha of 128 and more is solid
};

struct SpriteArt {
    int width = 0, height = 0;
    int originX = 0, originY = 0;
    std::vector<Image> frames;    // every frame width x height
    Mask mask = Mask::Rectangle;
    // Frames a second; 0 for sprites whose frame is a state or an orientation (the code sets it).
    float playbackSpeed = 0.0f;
};

// Each family fills `out` for a name of its own and answers false for a name it does not know.
// Drawing is deterministic: the same name gives the same bytes on every build.
bool DrawAvatar(const gametables::Tables& tables, const std::string& name, SpriteArt& out);
bool DrawFurniture(const gametables::Tables& tables, const std::string& name, SpriteArt& out);
bool DrawFinish(const gametables::Tables& tables, const std::string& name, SpriteArt& out);
bool DrawUi(const gametables::Tables& tables, const std::string& name, SpriteArt& out);

}  // namespace art
