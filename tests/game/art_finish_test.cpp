// The wallpapers and floor coverings: every finish the table source lists draws in the format the
// rooms and catalogues need, repeats without a visible seam across its width, and comes out the
// same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include "builder/art.h"
#include "game/game_fixture.h"

namespace {

// Every finish, drawn once for the whole suite.
const std::map<std::string, art::SpriteArt>& Finishes()
{
    static const std::map<std::string, art::SpriteArt> finishes = [] {
        std::map<std::string, art::SpriteArt> all;
        for (const gametables::Sprite& s : gametest::Tables().sprites) {
            if (s.family != "finish") continue;
            art::SpriteArt art;
            if (art::DrawFinish(gametest::Tables(), s.name, art)) all[s.name] = std::move(art);
        }
        return all;
    }();
    return finishes;
}

// How sharply two columns of an image differ: how many rows jump (a channel apart by more than a
// soft edge), and the longest unbroken run of such rows.
struct Jump {
    int rows = 0, run = 0;
};

Jump Between(const art::Image& image, int a, int b)
{
    Jump jump;
    int run = 0;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + a) * 4];
        const uint8_t* q = &image.rgba[(static_cast<size_t>(y) * image.width + b) * 4];
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
        run = d > 40 ? run + 1 : 0;
        jump.rows += d > 40;
        jump.run = std::max(jump.run, run);
    }
    return jump;
}

// Whether the last column meets the first no more sharply than neighbouring columns meet anywhere
// inside: a motif cut at one side and missing from the other makes a long straight jump that the
// drawn picture has nowhere else. The margin allows for a joint of tiles or slabs that falls on
// the seam.
bool WrapsSeamlessly(const art::Image& image, std::string& why)
{
    Jump inside;
    for (int x = 0; x + 1 < image.width; ++x) {
        const Jump j = Between(image, x, x + 1);
        inside.rows = std::max(inside.rows, j.rows);
        inside.run = std::max(inside.run, j.run);
    }
    const Jump seam = Between(image, image.width - 1, 0);
    why = "seam jumps in " + std::to_string(seam.rows) + " rows (run " + std::to_string(seam.run) +
          "), columns inside at most " + std::to_string(inside.rows) + " (run " + std::to_string(inside.run) + ")";
    return seam.rows <= inside.rows * 3 / 2 + 4 && seam.run <= inside.run * 3 / 2 + 4;
}

art::Image LeftPart(const art::Image& image, int width)
{
    art::Image part;
    part.width = width;
    part.height = image.height;
    for (int y = 0; y < image.height; ++y) {
        const auto row = image.rgba.begin() + static_cast<ptrdiff_t>(y) * image.width * 4;
        part.rgba.insert(part.rgba.end(), row, row + static_cast<ptrdiff_t>(width) * 4);
    }
    return part;
}

TEST(ArtFinish, EveryFinishDrawsAsAnOpaqueSurfaceOfItsKind)
{
    struct Kind {
        std::string prefix;
        int count, width, height;
    };
    // Walls above the floor, floors from y 180 to 639, and the walkable area as big as the floor.
    const Kind kinds[] = {{"sWall_", 42, 1280, 180}, {"sFloor_", 32, 1280, 460}, {"sFloorWalk", 1, 1280, 460}};
    int listed = 0;
    for (const gametables::Sprite& s : gametest::Tables().sprites) listed += s.family == "finish";
    EXPECT_EQ(listed, 75);
    ASSERT_EQ(Finishes().size(), 75u) << "a finish of the table source did not draw";
    for (const Kind& kind : kinds) {
        int count = 0;
        for (const auto& [name, art] : Finishes()) {
            if (name.rfind(kind.prefix, 0) != 0 || (kind.prefix == "sFloor_" && name == "sFloorWalk")) continue;
            ++count;
            SCOPED_TRACE(name);
            EXPECT_EQ(art.width, kind.width);
            EXPECT_EQ(art.height, kind.height);
            EXPECT_EQ(art.originX, 0);
            EXPECT_EQ(art.originY, 0);
            EXPECT_EQ(art.playbackSpeed, 0.0f);
            EXPECT_EQ(art.mask, art::Mask::Rectangle);
            ASSERT_EQ(art.frames.size(), 1u);
            const art::Image& image = art.frames[0];
            ASSERT_EQ(image.width, kind.width);
            ASSERT_EQ(image.height, kind.height);
            ASSERT_EQ(image.rgba.size(), static_cast<size_t>(kind.width) * kind.height * 4);
            // A hole would show the room's backdrop, and would shrink the walkable area's mask.
            size_t holes = 0;
            for (size_t i = 3; i < image.rgba.size(); i += 4) holes += image.rgba[i] != 255;
            EXPECT_EQ(holes, 0u);
        }
        EXPECT_EQ(count, kind.count) << kind.prefix;
    }
    // White first: the recolour tool tints the starting wall and floor to any colour.
    for (const char* first : {"sWall_01", "sFloor_01"}) {
        const art::Image& image = Finishes().at(first).frames[0];
        const uint8_t* middle = &image.rgba[(static_cast<size_t>(image.height / 3) * image.width + 300) * 4];
        EXPECT_GE(std::min({middle[0], middle[1], middle[2]}), 235) << first;
    }
}

TEST(ArtFinish, NamesOfOtherFamiliesAndUnknownNamesAreRefused)
{
    art::SpriteArt art;
    for (const char* name : {"sZone", "sFemBody1", "sFurn_o1_1", "sWall_43", "sFloor_00", "sWall_1x", "sWall_"})
        EXPECT_FALSE(art::DrawFinish(gametest::Tables(), name, art)) << name;
}

TEST(ArtFinish, EveryFinishRepeatsWithoutASeam)
{
    for (const auto& [name, art] : Finishes()) {
        std::string why;
        EXPECT_TRUE(WrapsSeamlessly(art.frames[0], why)) << name << ": " << why;
    }
    // The check sees a pattern cut off at the edge: the same finishes, a few columns short of a
    // whole number of repeats.
    for (const char* name : {"sWall_16", "sWall_21", "sWall_29", "sFloor_19", "sFloor_28"}) {
        for (int width : {1235, 1250}) {
            std::string why;
            EXPECT_FALSE(WrapsSeamlessly(LeftPart(Finishes().at(name).frames[0], width), why)) << name << " " << width;
        }
    }
}

TEST(ArtFinish, DrawingTwiceGivesTheSameBytes)
{
    // One finish of each way of drawing them, the scattered and randomly varied ones above all
    // (drawing all of them again costs seconds under the sanitizers).
    for (const char* name : {"sWall_01", "sWall_10", "sWall_16", "sWall_21", "sWall_22", "sWall_24", "sWall_29",
                             "sWall_30", "sWall_34", "sWall_36", "sWall_40", "sWall_41", "sFloor_01", "sFloor_09",
                             "sFloor_15", "sFloor_18", "sFloor_19", "sFloor_24", "sFloor_27", "sFloor_31"}) {
        art::SpriteArt again;
        ASSERT_TRUE(art::DrawFinish(gametest::Tables(), name, again));
        EXPECT_TRUE(again.frames[0].rgba == Finishes().at(name).frames[0].rgba) << name;
    }
}

}  // namespace
