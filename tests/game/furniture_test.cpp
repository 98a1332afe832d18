// Furniture in the running game: every item's set-up against the game's tables.
#include <gmock/gmock.h>

#include <string>
#include "game/harness.h"
#include "gametables/game_tables.h"
#include "instance/instance.h"

using gameharness::Game;

namespace {

constexpr int kFurniture = 117;

bool Flag(Game& game, CInstance* i, const char* name)
{
    const VXRValue v = game.Get(i, name);
    EXPECT_EQ(v.kind & 0xFFFFFF, VALUE_BOOL) << name;
    return v.val != 0;
}

// A new instance of `object` at (x, y); its reference.
VXRValue Create(Game& game, int object, double x, double y)
{
    return game.CallBuiltin("instance_create_depth", {VXRValue(x), VXRValue(y), VXRValue(0), VXRValue(object)});
}

CInstance* Newest(Game& game, int object)
{
    return game.Instances(object).back();
}

}  // namespace

GAME_TEST(FurnitureItems, EverySetUpGivesTheTablesSpritesPlacementAndMask)
{
    std::string error;
    const auto tables = gametables::ReadTables(VX_GAME_TABLES, error);
    ASSERT_TRUE(tables) << error;
    ASSERT_EQ(tables->furniture.size(), 153u);
    Game game;
    int walls = 0, rugs = 0;
    for (const gametables::Furniture& f : tables->furniture) {
        const gametables::Object* o = tables->ObjectNamed(f.item);
        ASSERT_NE(o, nullptr) << f.item;
        EXPECT_EQ(o->parent, kFurniture) << f.item;
        Create(game, o->index, 300, 300);
        CInstance* i = Newest(game, o->index);
        EXPECT_DOUBLE_EQ(game.Real(i, "sprite"), f.sprite) << f.item;
        EXPECT_DOUBLE_EQ(game.Real(i, "mask"), f.mask) << f.item;
        EXPECT_DOUBLE_EQ(game.Real(i, "thumb"), f.thumb) << f.item;
        EXPECT_DOUBLE_EQ(game.Real(i, "mask_index"), f.mask) << f.item;
        const bool wall = Flag(game, i, "wall"), rug = Flag(game, i, "rug");
        EXPECT_EQ(wall, f.place == gametables::Place::Wall) << f.item;
        EXPECT_EQ(rug, f.place == gametables::Place::Rug) << f.item;
        EXPECT_FALSE(wall && rug) << f.item;
        walls += wall;
        rugs += rug;
        // The base object's starting values survive every set-up.
        EXPECT_DOUBLE_EQ(game.Real(i, "state"), 2) << f.item;
        EXPECT_FALSE(Flag(game, i, "selected")) << f.item;
        EXPECT_TRUE(Flag(game, i, "locked")) << f.item;
        EXPECT_TRUE(Flag(game, i, "safe")) << f.item;
        EXPECT_FALSE(Flag(game, i, "grab")) << f.item;
        EXPECT_FALSE(Flag(game, i, "hover")) << f.item;
        EXPECT_DOUBLE_EQ(game.Real(i, "selectedItem"), 0) << f.item;
        EXPECT_NE(game.Real(i, "mask_index"), 696) << f.item;
    }
    EXPECT_EQ(walls, 25);
    EXPECT_EQ(rugs, 12);

    const auto item = [&](const char* name) { return Newest(game, tables->ObjectNamed(name)->index); };
    EXPECT_DOUBLE_EQ(game.Real(item("o17_6"), "mask_index"), 202);
    EXPECT_DOUBLE_EQ(game.Real(item("o17_6_1"), "mask_index"), 202);
    EXPECT_DOUBLE_EQ(game.Real(item("o8_12"), "mask_index"), 34);
    EXPECT_TRUE(Flag(game, item("oDoor"), "wall"));
    EXPECT_FALSE(Flag(game, item("o21_3"), "wall"));

    // o8_6 orders itself by its position from the start and has two offsets of its own.
    const int o8_6 = tables->ObjectNamed("o8_6")->index;
    Create(game, o8_6, 500, 412);
    CInstance* i = Newest(game, o8_6);
    EXPECT_DOUBLE_EQ(game.Real(i, "depth"), -412);
    EXPECT_FALSE(Flag(game, i, "hover"));
    EXPECT_DOUBLE_EQ(game.Real(i, "lx"), 0);
    EXPECT_DOUBLE_EQ(game.Real(i, "ly"), 0);
    EXPECT_DOUBLE_EQ(game.Real(i, "mask_index"), 174);
    EXPECT_DOUBLE_EQ(game.Real(i, "sprite"), 471);
    EXPECT_DOUBLE_EQ(game.Real(i, "thumb"), 190);
}

