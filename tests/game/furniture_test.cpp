// Furniture in the running game: every item's set-up against the game's tables; the placed item's
// life in the home room (selecting, dragging, the forbidden zones in edit and play mode, an open
// panel, the cycling item, the rugs' depth); the furniture catalogue and taking an entry from it.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include "game/harness.h"
#include "gametables/game_tables.h"
#include "instance/instance.h"
#include "value/compare.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26, kFurniture = 117, kTurnLeft = 133, kTurnRight = 390, kDelete = 247;
constexpr int kWhite = 0xFFFFFF, kLightRed = 0xA0A0FF, kRed = 0x0000FF, kLightBlue = 0xFFE6BE;

bool Flag(Game& game, CInstance* i, const char* name)
{
    const VXRValue v = game.Get(i, name);
    EXPECT_EQ(v.kind & 0xFFFFFF, VALUE_BOOL) << name;
    return v.val != 0;
}

bool Same(const VXRValue& a, const VXRValue& b)
{
    return VXCompareVal(a, b, 1e-5, false) == 0;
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

// The home room of a new game with the avatar standing still at (640, 200).
void AtHome(Game& game)
{
    ASSERT_TRUE(game.NewGameStandingAt(640, 200));
    game.Frame(2);
}

// An item standing in the room, as a taken entry leaves it.
CInstance* Place(Game& game, int object, double x, double y)
{
    Create(game, object, x, y);
    CInstance* i = Newest(game, object);
    game.Set(i, "state", VXRValue(1));
    return i;
}

// The box of the instance's current mask, and with mask_index set to `sprite`.
std::array<float, 4> BoxWith(Game& game, CInstance* i, double sprite)
{
    const VXRValue was = game.Get(i, "mask_index");
    game.Set(i, "mask_index", VXRValue(sprite));
    i->Compute_BoundingBox(false);
    std::array<float, 4> box{i->i_bbox[0], i->i_bbox[1], i->i_bbox[2], i->i_bbox[3]};
    game.Set(i, "mask_index", was);
    i->Compute_BoundingBox(false);
    return box;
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

namespace {

constexpr int kStool = 367;        // o5_1: its footprint is smaller than its picture
constexpr int kSameShape = 138;    // o0_0: footprint and picture are one sprite
constexpr int kWallItem = 132;     // o12_1, a wall item whose footprint is its picture
constexpr int kRug = 16;           // o18_1
constexpr int kCycling = 317;      // o16_4, sprite 120

void EditMode(Game& game)
{
    game.SetGlobal("mode", VXRValue(2));
    game.SetGlobal("inventory", VXRValue(0));
}

}  // namespace

GAME_TEST(FurnitureEditing, APressSelectsEveryCopyAndTheToolsAndDraggingFollowsThePointer)
{
    Game game;
    AtHome(game);
    EditMode(game);
    CInstance* a = Place(game, kStool, 400, 450);
    CInstance* b = Place(game, kStool, 800, 450);
    const VXRValue bRef = game.CallBuiltin("@@This@@", {}, b);
    ASSERT_FALSE(Same(game.CallBuiltin("@@This@@", {}, a), bRef));
    game.Frame();
    const auto [px, py] = game.PointOn(b, 0);
    game.MoveTo(px, py);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    EXPECT_TRUE(Flag(game, b, "selected"));
    EXPECT_FALSE(Flag(game, a, "selected"));
    EXPECT_TRUE(Same(game.Get(a, "selectedItem"), bRef));
    EXPECT_TRUE(Same(game.Get(b, "selectedItem"), bRef));
    EXPECT_TRUE(Flag(game, b, "grab"));
    EXPECT_EQ(game.Real(b, "image_blend"), kLightBlue);
    for (int tool : {kTurnLeft, kTurnRight, kDelete}) EXPECT_EQ(game.Count(tool), 1) << tool;

    // Moves that leave the item's shape bring it back under the pointer at the same offset.
    const double x0 = game.Real(b, "x"), y0 = game.Real(b, "y");
    for (int step = 1; step <= 3; ++step) {
        game.MoveTo(px - 150 * step, py + 40 * step);
        game.Frame(2);
        EXPECT_NEAR(game.Real(b, "x"), x0 - 150 * step, 1e-3) << step;
        EXPECT_NEAR(game.Real(b, "y"), y0 + 40 * step, 1e-3) << step;
    }
    game.ButtonUp();
    game.Frame();
    EXPECT_FALSE(Flag(game, b, "grab"));
    const double x1 = game.Real(b, "x");
    game.MoveTo(px + 100, py + 100);
    game.Frame(2);
    EXPECT_DOUBLE_EQ(game.Real(b, "x"), x1);

    // A right press on the second instance clears only its own copy: read through the object the
    // selection still names it.
    const auto [qx, qy] = game.PointOn(b, 0);
    game.MoveTo(qx, qy);
    game.Frame();
    game.ButtonDown(SDL_BUTTON_RIGHT);
    game.Frame();
    game.ButtonUp(SDL_BUTTON_RIGHT);
    game.Frame();
    EXPECT_FALSE(Flag(game, b, "selected"));
    EXPECT_DOUBLE_EQ(game.Real(b, "selectedItem"), 0);
    EXPECT_TRUE(Same(game.Get(a, "selectedItem"), bRef));
    EXPECT_EQ(game.Real(b, "image_blend"), kWhite);
}

// A zone of the item's own kind makes it unsafe and, for an item whose footprint is its picture,
// tints it; the other kind of zone leaves it alone.
GAME_TEST(FurnitureEditing, ZonesOfTheItemsKindMakeItUnsafe)
{
    Game game;
    AtHome(game);
    EditMode(game);
    CInstance* floorOnWall = Place(game, kSameShape, 300, 100);
    CInstance* wallOnFloor = Place(game, kWallItem, 900, 450);
    CInstance* wallOnWall = Place(game, kWallItem, 640, 60);
    CInstance* floorOnFloor = Place(game, kSameShape, 300, 450);
    game.Frame();
    ASSERT_LT(BoxWith(game, wallOnWall, 114)[3], 178) << "the wall item must hang clear of the floor zone";
    ASSERT_GT(BoxWith(game, floorOnFloor, 715)[1], 180);
    game.Frame(2);
    EXPECT_FALSE(Flag(game, floorOnWall, "safe"));
    EXPECT_EQ(game.Real(floorOnWall, "image_blend"), kLightRed);
    EXPECT_FALSE(Flag(game, wallOnFloor, "safe"));
    EXPECT_EQ(game.Real(wallOnFloor, "image_blend"), kRed);
    EXPECT_TRUE(Flag(game, wallOnWall, "safe"));
    EXPECT_EQ(game.Real(wallOnWall, "image_blend"), kWhite);
    EXPECT_TRUE(Flag(game, floorOnFloor, "safe"));

    // While a panel is open every placed item sits at depth 2, and the unsafe ones are hidden.
    game.SetGlobal("inventory", VXRValue(2));
    game.Frame();
    for (CInstance* i : {floorOnWall, wallOnFloor, wallOnWall, floorOnFloor})
        EXPECT_DOUBLE_EQ(game.Real(i, "depth"), 2);
    EXPECT_DOUBLE_EQ(game.Real(floorOnWall, "visible"), 0);
    EXPECT_DOUBLE_EQ(game.Real(wallOnFloor, "visible"), 0);
    EXPECT_DOUBLE_EQ(game.Real(wallOnWall, "visible"), 1);
    EXPECT_DOUBLE_EQ(game.Real(floorOnFloor, "visible"), 1);
    game.SetGlobal("inventory", VXRValue(0));
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(floorOnWall, "visible"), 1);
    EXPECT_DOUBLE_EQ(game.Real(floorOnFloor, "depth"), -450);
    game.SaveScreen(game.Dir() + "/zones.png");
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/furniture_zones.png");
}

// Play mode removes every item whose footprint meets a zone of its kind; the picture alone
// overlapping is no reason.
GAME_TEST(FurniturePlay, ItemsWhoseFootprintMeetsAZoneGoWhenPlayBegins)
{
    Game game;
    AtHome(game);
    EditMode(game);
    CInstance* probe = Place(game, kStool, 300, 300);
    const auto picture = BoxWith(game, probe, 487);
    const auto footprint = BoxWith(game, probe, 401);
    ASSERT_LT(picture[1] + 4, footprint[1]) << "the picture must reach higher than the footprint";
    // The footprint's top just below the wall's zone, the picture's top inside it.
    const double clear = 300 + (181 - footprint[1]);
    ASSERT_LT(picture[1] - 300 + clear, 176);
    game.CallBuiltin("instance_destroy", {}, probe);
    CInstance* stays = Place(game, kStool, 300, clear);
    Place(game, kStool, 600, clear - 10);
    CInstance* wallItem = Place(game, kWallItem, 900, 60);
    Place(game, kWallItem, 1000, 450);
    game.Frame();
    ASSERT_EQ(game.Count(kStool), 2);
    game.SetGlobal("mode", VXRValue(1));
    game.Frame(2);
    ASSERT_EQ(game.Count(kStool), 1);
    EXPECT_EQ(game.First(kStool), stays);
    ASSERT_EQ(game.Count(kWallItem), 1);
    EXPECT_EQ(game.First(kWallItem), wallItem);
    EXPECT_EQ(game.Real(stays, "mask_index"), 401);
}

GAME_TEST(FurniturePlay, AClickTurnsTheCyclingItemAndOnlyStopsTheAvatarOnAnother)
{
    Game game;
    AtHome(game);
    CInstance* cycling = Place(game, kCycling, 400, 450);
    CInstance* other = Place(game, kStool, 900, 450);
    game.Frame();
    const auto [cx, cy] = game.PointOn(cycling, 0);
    // Its sprite has two frames; the runner wraps the index.
    const double frames = game.CallBuiltin("sprite_get_number", {VXRValue(120)}).val;
    ASSERT_EQ(frames, 2);
    for (int n = 1; n <= 3; ++n) {
        game.Click(cx, cy);
        EXPECT_DOUBLE_EQ(game.Real(cycling, "image_index"), n % 2) << n;
    }
    const auto [ox, oy] = game.PointOn(other, 0);
    game.MoveTo(ox, oy);
    game.Frame();
    game.Set(game.First(kAvatar), "walking", VXRValue(true));
    game.ButtonDown();
    game.Frame();
    EXPECT_FALSE(Flag(game, game.First(kAvatar), "walking"));
    EXPECT_DOUBLE_EQ(game.Real(other, "image_index"), 0);
    EXPECT_TRUE(Flag(game, other, "safe"));
    for (int tool : {kTurnLeft, kTurnRight, kDelete}) EXPECT_EQ(game.Count(tool), 0) << tool;
}

GAME_TEST(FurniturePlay, RugsStayBehindTheAvatarAndTheStandingFurniture)
{
    Game game;
    AtHome(game);
    CInstance* rug = Place(game, kRug, 640, 600);
    CInstance* rug2 = Place(game, kRug, 300, 450);
    CInstance* stool = Place(game, kStool, 640, 250);
    CInstance* avatar = game.First(kAvatar);
    for (double y : {200.0, 400.0, 620.0}) {
        game.Set(avatar, "y", VXRValue(y));
        game.Frame(2);
        const double avatarDepth = game.Real(avatar, "depth");
        EXPECT_GT(game.Real(rug, "depth"), avatarDepth) << y;
        EXPECT_GT(game.Real(rug, "depth"), game.Real(stool, "depth")) << y;
        EXPECT_DOUBLE_EQ(game.Real(rug, "depth"), game.Real(rug2, "depth")) << y;
    }
    EXPECT_EQ(game.Count(kRug), 2);
    EXPECT_DOUBLE_EQ(game.Real(stool, "depth"), -250);
}

namespace {

constexpr int kController = 347, kPanel = 46, kCatalogueScript = 100004;

struct Cell {
    int object, x, y;
};

void OpenCatalogue(Game& game)
{
    game.CallBuiltin("script_execute", {VXRValue(kCatalogueScript)}, game.First(kController));
}

// Every furniture instance of the room, by creation order.
std::vector<CInstance*> FurnitureInstances(Game& game)
{
    std::string error;
    static const auto tables = gametables::ReadTables(VX_GAME_TABLES, error);
    std::vector<CInstance*> all;
    for (const gametables::Furniture& f : tables->furniture)
        for (CInstance* i : game.Instances(tables->ObjectNamed(f.item)->index)) all.push_back(i);
    std::sort(all.begin(), all.end(), [](CInstance* a, CInstance* b) { return a->i_id < b->i_id; });
    return all;
}

}  // namespace

GAME_TEST(FurnitureCatalogue, OpensOnePanelAndAFreshSetOf126EntriesEachTime)
{
    Game game;
    AtHome(game);
    EditMode(game);
    OpenCatalogue(game);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 1);
    EXPECT_EQ(game.Count(kPanel), 1);
    std::vector<CInstance*> entries = FurnitureInstances(game);
    ASSERT_EQ(entries.size(), 126u);
    const auto at = [&](CInstance* i) {
        return Cell{i->i_objectindex, static_cast<int>(game.Real(i, "x")), static_cast<int>(game.Real(i, "y"))};
    };
    const auto same = [](Cell a, Cell b) { return a.object == b.object && a.x == b.x && a.y == b.y; };
    EXPECT_TRUE(same(at(entries.front()), {138, 80, 80}));
    EXPECT_TRUE(same(at(entries.back()), {375, 380, 580}));
    // Created right after row 2 column 12 (object 24) and row 4 column 9 (object 317).
    const auto indexOf = [&](int object) {
        return std::find_if(entries.begin(), entries.end(), [&](CInstance* i) { return i->i_objectindex == object; }) -
               entries.begin();
    };
    EXPECT_EQ(indexOf(102), indexOf(24) + 1);
    EXPECT_EQ(indexOf(106), indexOf(24) + 2);
    EXPECT_EQ(indexOf(195), indexOf(317) + 1);
    for (const Cell c : {Cell{385, 330, 330}, Cell{102, 380, 330}, Cell{106, 430, 330}, Cell{195, 430, 580},
                         Cell{24, 680, 180}, Cell{317, 530, 280}})
        EXPECT_TRUE(same(at(entries[indexOf(c.object)]), c)) << c.object;
    // One cell each, one entry per object.
    std::set<std::pair<int, int>> cells;
    std::set<int> objects;
    for (CInstance* i : entries) {
        cells.insert({static_cast<int>(game.Real(i, "x")), static_cast<int>(game.Real(i, "y"))});
        objects.insert(i->i_objectindex);
        EXPECT_DOUBLE_EQ(game.Real(i, "state"), 2);
    }
    EXPECT_EQ(cells.size(), 126u);
    EXPECT_EQ(objects.size(), 126u);

    game.Frame();
    EXPECT_EQ(FurnitureInstances(game).size(), 126u);
    OpenCatalogue(game);
    EXPECT_EQ(FurnitureInstances(game).size(), 252u);
    EXPECT_EQ(game.Count(kPanel), 1);
    game.Frame();
    game.SaveScreen(game.Dir() + "/catalogue.png");
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/furniture_catalogue.png");

    // Entries live only in the open catalogue in edit mode.
    game.SetGlobal("mode", VXRValue(1));
    game.Frame();
    EXPECT_EQ(FurnitureInstances(game).size(), 0u);
}

GAME_TEST(FurnitureCatalogue, HoldingTheButtonOnAnEntryTakesItOnceAndTheRestGo)
{
    Game game;
    AtHome(game);
    EditMode(game);
    OpenCatalogue(game);
    OpenCatalogue(game);
    game.Set(game.First(kController), "cooldown", VXRValue(1));
    game.Frame();
    CInstance* entry = game.Instances(kStool).front();
    const double ex = game.Real(entry, "x"), ey = game.Real(entry, "y");
    EXPECT_DOUBLE_EQ(game.Real(entry, "sprite_index"), 83);
    const auto [px, py] = game.PointOn(entry, 0);
    game.MoveTo(px, py);
    game.Frame();
    EXPECT_TRUE(Flag(game, entry, "hover"));
    EXPECT_GE(game.Plays(2), 1);
    // The hovered entry's outline: yellow along the top, red-to-orange along the bottom.
    const int x = static_cast<int>(ex), y = static_cast<int>(ey);
    EXPECT_EQ(game.Pixel(x + 25, y), 0xFF00FFFFu);
    const uint32_t bottom = game.Pixel(x + 25, y + 49);
    EXPECT_EQ(bottom & 0xFF, 0xFFu);
    EXPECT_LT((bottom >> 8) & 0xFF, 0xA1u);
    EXPECT_GT((bottom >> 8) & 0xFF, 0x20u);
    EXPECT_NE(game.Pixel(x + 25, y + 51), bottom);
    game.ButtonDown();
    game.Frame();
    // Two entries lay under the pointer; one is taken, the other went with the catalogue.
    const std::vector<CInstance*> left = FurnitureInstances(game);
    ASSERT_EQ(left.size(), 1u);
    CInstance* item = left.front();
    EXPECT_EQ(item->i_objectindex, kStool);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kController), "cooldown"), 0);
    EXPECT_DOUBLE_EQ(game.Real(item, "state"), 1);
    EXPECT_DOUBLE_EQ(game.Real(item, "x"), ex);
    EXPECT_DOUBLE_EQ(game.Real(item, "y"), ey);
    EXPECT_DOUBLE_EQ(game.Real(item, "sprite_index"), 487);
    EXPECT_EQ(game.Real(item, "image_blend"), kLightBlue);
    for (int tool : {kTurnLeft, kTurnRight, kDelete}) EXPECT_EQ(game.Count(tool), 1) << tool;
    game.ButtonUp();
    game.Frame();

    // Without a new opening nothing more is taken: the press lands on the panel too, which closes
    // the catalogue, and only the item taken before is left.
    game.Set(game.First(kController), "cooldown", VXRValue(0));
    OpenCatalogue(game);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    EXPECT_THAT(FurnitureInstances(game), testing::ElementsAre(item));
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_EQ(game.Count(kPanel), 0);
}
