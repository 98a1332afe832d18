// Wallpapers and floor coverings in the home room: the two catalogues over their one panel,
// swapping them, choosing a finish, closing the panel without a choice and the panel's picture.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include "game/harness.h"
#include "gametables/game_tables.h"
#include "instance/instance.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26, kController = 347, kPanel = 46;
constexpr int kWallSurface = 3, kFloorSurface = 53;
constexpr int kWallFinish = 50, kFloorFinish = 154;
constexpr int kWallsScript = 100003, kFloorsScript = 100000;

struct Cell {
    int object, x, y;
    bool operator==(const Cell&) const = default;
};

void PrintTo(const Cell& c, std::ostream* os)
{
    *os << "object " << c.object << " at (" << c.x << ", " << c.y << ")";
}

// The home room of a new game in edit mode with no catalogue open and the avatar hidden.
void EditingAtHome(Game& game)
{
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    ASSERT_EQ(game.Room(), 1);
    CInstance* a = game.First(kAvatar);
    game.Set(a, "speed", VXRValue(0));
    game.Set(a, "walking", VXRValue(false));
    game.Set(a, "visible", VXRValue(false));
    game.SetGlobal("mode", VXRValue(2));
    game.SetGlobal("inventory", VXRValue(0));
    game.Frame(2);
}

void Run(Game& game, int script)
{
    game.CallBuiltin("script_execute", {VXRValue(script)}, game.First(kController));
}

// Every entry of one finish catalogue (the finish object and the objects derived from it), by
// creation order.
std::vector<CInstance*> Entries(Game& game, int finish)
{
    std::string error;
    static const auto tables = gametables::ReadTables(VX_GAME_TABLES, error);
    std::vector<CInstance*> all;
    for (const gametables::Object& o : tables->objects)
        if (o.index == finish || o.parent == finish)
            for (CInstance* i : game.Instances(o.index)) all.push_back(i);
    std::sort(all.begin(), all.end(), [](CInstance* a, CInstance* b) { return a->i_id < b->i_id; });
    return all;
}

Cell At(Game& game, CInstance* i)
{
    return {i->i_objectindex, static_cast<int>(game.Real(i, "x")), static_cast<int>(game.Real(i, "y"))};
}

// Entries on the seven-column grid, one per cell and one per object, at a tenth of their size.
void ExpectGrid(Game& game, const std::vector<CInstance*>& entries)
{
    std::set<std::pair<int, int>> cells;
    std::set<int> objects;
    for (CInstance* i : entries) {
        const Cell c = At(game, i);
        EXPECT_EQ((c.x - 76) % 150, 0) << c.x;
        EXPECT_EQ((c.y - 60) % 80, 0) << c.y;
        cells.insert({c.x, c.y});
        objects.insert(c.object);
        EXPECT_FLOAT_EQ(game.Real(i, "image_xscale"), 0.1);
        EXPECT_FLOAT_EQ(game.Real(i, "image_yscale"), 0.1);
        EXPECT_DOUBLE_EQ(game.Real(i, "depth"), 0);
    }
    EXPECT_EQ(cells.size(), entries.size());
    EXPECT_EQ(objects.size(), entries.size());
}

}  // namespace

GAME_TEST(FinishCatalogues, EachOpensItsGridOverOnePanelAndTheNextTakesItsPlace)
{
    Game game;
    EditingAtHome(game);
    Run(game, kWallsScript);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 2);
    ASSERT_EQ(game.Count(kPanel), 1);
    std::vector<CInstance*> walls = Entries(game, kWallFinish);
    ASSERT_EQ(walls.size(), 42u);
    EXPECT_EQ(At(game, walls.front()), (Cell{50, 76, 60}));
    EXPECT_EQ(At(game, walls.back()), (Cell{199, 976, 460}));
    ExpectGrid(game, walls);
    game.Frame();
    EXPECT_EQ(Entries(game, kWallFinish).size(), 42u);
    CInstance* panel = game.First(kPanel);
    EXPECT_DOUBLE_EQ(game.Real(panel, "depth"), 1);
    EXPECT_DOUBLE_EQ(game.Real(panel, "x"), 0);
    EXPECT_DOUBLE_EQ(game.Real(panel, "y"), 0);
    game.SaveScreen(game.Dir() + "/wallpapers.png");
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/wallpaper_catalogue.png");

    // The floor coverings take the wallpapers' place over the same panel.
    Run(game, kFloorsScript);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 3);
    EXPECT_EQ(game.Count(kPanel), 1);
    std::vector<CInstance*> floors = Entries(game, kFloorFinish);
    ASSERT_EQ(floors.size(), 32u);
    EXPECT_EQ(At(game, floors.front()), (Cell{154, 76, 60}));
    EXPECT_EQ(At(game, floors.back()), (Cell{296, 526, 380}));
    EXPECT_EQ(At(game, floors[20]), (Cell{0, 976, 220}));
    ExpectGrid(game, floors);
    EXPECT_EQ(std::count_if(floors.begin(), floors.end(), [&](CInstance* i) { return At(game, i).y == 380; }), 4);
    EXPECT_EQ(Entries(game, kWallFinish).size(), 42u);
    game.Frame();
    EXPECT_EQ(Entries(game, kWallFinish).size(), 0u);
    EXPECT_EQ(Entries(game, kFloorFinish).size(), 32u);
    EXPECT_EQ(game.First(kPanel), panel);
    game.SaveScreen(game.Dir() + "/floors.png");
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/floor_catalogue.png");

    // Run again while open: a second set on the same cells, still one panel; a wallpaper entry
    // made now goes at its first step.
    Run(game, kFloorsScript);
    game.CallBuiltin("instance_create_depth", {VXRValue(600), VXRValue(600), VXRValue(0), VXRValue(kWallFinish)});
    game.Frame();
    floors = Entries(game, kFloorFinish);
    ASSERT_EQ(floors.size(), 64u);
    for (size_t k = 0; k < 32; ++k) EXPECT_EQ(At(game, floors[k + 32]), At(game, floors[k])) << k;
    EXPECT_EQ(game.Count(kPanel), 1);
    EXPECT_EQ(Entries(game, kWallFinish).size(), 0u);
}

namespace {

// Opens a finish catalogue and clicks its tenth entry; a second instance of each surface stands
// in the room, so every instance of the chosen one must take the finish and no other.
void ChooseTheTenth(Game& game, int script, int finish, int surface, int other)
{
    EditingAtHome(game);
    for (int s : {kWallSurface, kFloorSurface}) {
        ASSERT_EQ(game.Count(s), 1);
        EXPECT_DOUBLE_EQ(game.Real(game.First(s), "state"), 1);
        game.CallBuiltin("instance_create_depth", {VXRValue(0), VXRValue(720), VXRValue(500), VXRValue(s)});
    }
    const double otherSprite = game.Real(game.First(other), "sprite_index");
    Run(game, script);
    game.Frame();
    CInstance* chosen = Entries(game, finish)[9];
    const double sprite = game.Real(chosen, "sprite_index");
    ASSERT_NE(sprite, game.Real(game.First(surface), "sprite_index"));
    const auto [px, py] = game.PointOn(chosen, 0);
    game.MoveTo(px, py);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    ASSERT_EQ(game.Count(surface), 2);
    for (CInstance* s : game.Instances(surface)) EXPECT_DOUBLE_EQ(game.Real(s, "sprite_index"), sprite);
    for (CInstance* s : game.Instances(other)) EXPECT_DOUBLE_EQ(game.Real(s, "sprite_index"), otherSprite);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_EQ(Entries(game, kWallFinish).size() + Entries(game, kFloorFinish).size(), 0u);
    EXPECT_EQ(game.Count(kPanel), 0);
}

// A press on the panel where no entry lies, with the avatar hidden.
void PressThePanelAwayFromTheEntries(Game& game, int mode)
{
    EditingAtHome(game);
    game.SetGlobal("mode", VXRValue(mode));
    const double wall = game.Real(game.First(kWallSurface), "sprite_index");
    const double floor = game.Real(game.First(kFloorSurface), "sprite_index");
    Run(game, kWallsScript);
    game.Frame();
    ASSERT_EQ(Entries(game, kWallFinish).size(), 42u);
    game.MoveTo(1200, 560);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    EXPECT_EQ(game.Count(kPanel), 0);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_EQ(Entries(game, kWallFinish).size(), 0u);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kWallSurface), "sprite_index"), wall);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kFloorSurface), "sprite_index"), floor);
}

}  // namespace

GAME_TEST(FinishChoice, AWallpaperCoversEveryWallAndClosesTheCatalogue)
{
    Game game;
    ChooseTheTenth(game, kWallsScript, kWallFinish, kWallSurface, kFloorSurface);
    game.ButtonUp();
    game.Frame();
    game.SaveScreen(game.Dir() + "/wallpaper_chosen.png");
}

GAME_TEST(FinishChoice, AFloorCoveringCoversEveryFloorAndClosesTheCatalogue)
{
    Game game;
    ChooseTheTenth(game, kFloorsScript, kFloorFinish, kFloorSurface, kWallSurface);
}

GAME_TEST(FinishPanel, APressAwayFromTheEntriesInEditModeClosesItAndLeavesTheAvatarHidden)
{
    Game game;
    PressThePanelAwayFromTheEntries(game, 2);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 0);
}

GAME_TEST(FinishPanel, APressAwayFromTheEntriesInPlayModeClosesItAndShowsTheAvatar)
{
    Game game;
    PressThePanelAwayFromTheEntries(game, 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 1);
}

GAME_TEST(FinishPanel, ShowsTheCharacterPanelAtFourAndTheCataloguePanelOtherwise)
{
    Game game;
    EditingAtHome(game);
    Run(game, kWallsScript);
    const struct {
        int inventory;
        double sprite;
    } cases[] = {{4, 449}, {1, 617}, {4, 449}, {2, 617}, {3, 617}};
    for (const auto& c : cases) {
        game.SetGlobal("inventory", VXRValue(c.inventory));
        game.Frame();
        ASSERT_EQ(game.Count(kPanel), 1) << c.inventory;
        EXPECT_DOUBLE_EQ(game.Real(game.First(kPanel), "sprite_index"), c.sprite) << c.inventory;
    }
    game.SetGlobal("inventory", VXRValue(0));
    game.Frame();
    EXPECT_EQ(game.Count(kPanel), 0);
}
