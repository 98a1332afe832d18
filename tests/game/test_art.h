// Small stand-in art for the builder's tests: every sprite of the table source in the format the
// data design fixes for its kind (avatar format, thumbnails, finishes that share a size, ...),
// small where the design leaves the size open, with pixels that differ from sprite to sprite so a
// frame in the wrong place shows.
#pragma once

#include <functional>
#include <string>
#include "builder/build_game.h"

namespace testart {

inline bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
inline bool StartsWith(const std::string& s, const char* head)
{
    return s.rfind(head, 0) == 0;
}

// A frame with a filled rectangle whose colour comes from `seed`.
inline art::Image Frame(int w, int h, int x0, int y0, int x1, int y1, uint32_t seed, uint8_t alpha = 255)
{
    art::Image image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(seed * 37 + x);
            p[1] = static_cast<uint8_t>(seed * 91 + y);
            p[2] = static_cast<uint8_t>(seed >> 3);
            p[3] = alpha;
        }
    return image;
}

inline uint32_t Seed(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

inline art::SpriteArt Sprite(int w, int h, int ox, int oy, art::Mask mask, float speed)
{
    art::SpriteArt a;
    a.width = w, a.height = h, a.originX = ox, a.originY = oy, a.mask = mask, a.playbackSpeed = speed;
    return a;
}

// The avatar format: 128 x 192, origin (64,184), 8 frames; walk sprites at 10 frames a second,
// idle ones at 5. Odd frames move by a pixel, so a sprite has two distinct pictures.
inline bool DrawAvatar(const gametables::Tables&, const std::string& name, art::SpriteArt& out)
{
    if (name == "sAvatarFeet") {
        out = Sprite(40, 10, 20, 10, art::Mask::Rectangle, 0);
        out.frames.push_back(Frame(40, 10, 0, 0, 40, 10, Seed(name)));
        return true;
    }
    const bool click = EndsWith(name, "ClickMask");
    out = Sprite(128, 192, 64, 184, click ? art::Mask::Rectangle : art::Mask::Precise, EndsWith(name, "Walk") ? 10 : 5);
    const uint32_t seed = Seed(name);
    const int x = 30 + static_cast<int>(seed % 40), y = 10 + static_cast<int>((seed >> 8) % 120);
    for (int f = 0; f < 8; ++f)
        out.frames.push_back(name == "sEmpty" ? Frame(128, 192, 0, 0, 0, 0, 0)
                                              : Frame(128, 192, x + f % 2, y, x + 20 + f % 2, y + 40, seed));
    return true;
}

// Room sprites 32 x 32 with the origin on the footprint, footprints and thumbnails 50 x 50.
inline bool DrawFurniture(const gametables::Tables& t, const std::string& name, art::SpriteArt& out)
{
    const uint32_t seed = Seed(name);
    if (StartsWith(name, "sThumb_")) {
        out = Sprite(50, 50, 0, 0, art::Mask::Rectangle, 0);
        out.frames.push_back(Frame(50, 50, 10, 10, 40, 40, seed));
        return true;
    }
    if (!StartsWith(name, "sFurn")) return false;
    out = Sprite(32, 32, 16, 24, art::Mask::Precise, 0);
    const int frames = t.SpriteNamed(name) != nullptr && t.SpriteNamed(name)->index == 120 ? 2 : 1;
    for (int f = 0; f < frames; ++f) out.frames.push_back(Frame(32, 32, 4 + f, 8, 28, 30, seed + f));
    return true;
}

// Finishes of one size a kind: walls 128 x 18, floors 128 x 46, opaque; the walkable area covers
// the whole floor (1280 x 460), as the avatar's spots need.
inline bool DrawFinish(const gametables::Tables&, const std::string& name, art::SpriteArt& out)
{
    const int w = name == "sFloorWalk" ? 1280 : 128, h = name == "sFloorWalk"        ? 460
                                                         : StartsWith(name, "sWall") ? 18
                                                                                     : 46;
    out = Sprite(w, h, 0, 0, art::Mask::Rectangle, 0);
    out.frames.push_back(Frame(w, h, 0, 0, w, h, Seed(name)));
    return true;
}

// The zone 16 x 16 white; backdrops and panels small and opaque; buttons 24 x 24 about the centre
// with two state frames.
inline bool DrawUi(const gametables::Tables&, const std::string& name, art::SpriteArt& out)
{
    const uint32_t seed = Seed(name);
    if (name == "sZone") {
        out = Sprite(16, 16, 0, 0, art::Mask::Rectangle, 0);
        out.frames.push_back(Frame(16, 16, 0, 0, 16, 16, 0));
        std::fill(out.frames[0].rgba.begin(), out.frames[0].rgba.end(), uint8_t{255});
        return true;
    }
    if (StartsWith(name, "sBack") || StartsWith(name, "sPanel") || name == "sToolbar") {
        out = Sprite(64, 36, 0, 0, art::Mask::Rectangle, 0);
        out.frames.push_back(Frame(64, 36, 0, 0, 64, 36, seed));
        return true;
    }
    out = Sprite(24, 24, 12, 12, art::Mask::Rectangle, 0);
    for (int f = 0; f < 2; ++f) out.frames.push_back(Frame(24, 24, 2, 2, 22, 22, seed + f));
    return true;
}

inline builder::Drawers Drawers()
{
    return {DrawAvatar, DrawFurniture, DrawFinish, DrawUi};
}

}  // namespace testart
