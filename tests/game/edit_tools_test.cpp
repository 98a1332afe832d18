// Editing a room in the running game: the item toolbar (turning, deleting, its life), the recolour
// tool and its arrows, and the room-edit buttons from entering edit mode to saving or discarding,
// a discard whose save file went bad since included.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "ds/ds_pools.h"
#include "game/harness.h"
#include "gametables/game_tables.h"
#include "instance/instance.h"
#include "value/compare.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26, kFurniture = 117, kController = 347, kPanel = 46;
constexpr int kTurnLeft = 133, kTurnRight = 390, kDelete = 247;
constexpr int kRecolour = 266, kRecolLeft = 378, kRecolRight = 276;
constexpr int kWallSurface = 3, kFloorSurface = 53;
constexpr int kEditRoom = 90, kWalls = 173, kFloors = 108, kInventory = 346, kWallFloor = 143, kSave = 245,
              kDiscard = 316;
constexpr int kClick = 0, kHover = 2;
constexpr int kStool = 367;  // o5_1, a floor item
constexpr uint32_t kWhite = 0xFFFFFF;
// The rows' buttons stand at these places.
constexpr int kPlayRowY = 670, kEditRowY = 672;
constexpr int kEditRoomX = 900;
const std::map<int, int> kEditRowX = {{kWalls, 1040}, {kFloors, 1090}, {kInventory, 1140}, {kSave, 1190},
                                      {kDiscard, 1240}, {kWallFloor, 990}, {kRecolRight, 940}, {kRecolour, 890},
                                      {kRecolLeft, 840}};

const gametables::Tables& Tables()
{
    std::string error;
    static const auto tables = gametables::ReadTables(VX_GAME_TABLES, error);
    EXPECT_TRUE(tables) << error;
    return *tables;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Same(const VXRValue& a, const VXRValue& b)
{
    return VXCompareVal(a, b, 1e-5, false) == 0;
}

std::string SavePath(const Game& game)
{
    return game.Dir() + "/save.dat";
}

// The home room of a new game with the avatar standing still.
void AtHome(Game& game)
{
    ASSERT_TRUE(game.NewGameStandingAt(640, 300));
    game.Frame(2);
}

// A press on a button of a row, with the pointer brought there a frame before.
void Press(Game& game, int x, int y)
{
    game.MoveTo(x, y);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    game.ButtonUp();
}

void PressEditButton(Game& game, int object)
{
    Press(game, kEditRowX.at(object), kEditRowY);
}

void EnterEditMode(Game& game)
{
    Press(game, kEditRoomX, kPlayRowY);
    game.Frame();
    ASSERT_DOUBLE_EQ(game.GlobalReal("mode"), 2);
}

// An item standing in the room, as a taken entry leaves it.
CInstance* Place(Game& game, int object, double x, double y)
{
    game.CallBuiltin("instance_create_depth", {VXRValue(x), VXRValue(y), VXRValue(0), VXRValue(object)});
    CInstance* i = game.Instances(object).back();
    game.Set(i, "state", VXRValue(1));
    return i;
}

// A left press and release on the item: it is selected and the toolbar made afresh.
void Select(Game& game, CInstance* item)
{
    const auto [x, y] = game.PointOn(item, 0);
    Press(game, x, y);
    game.Frame();
}

// Clicks the tool where its first step parked it.
void PressTool(Game& game, int tool)
{
    const auto [x, y] = game.PointOn(game.First(tool), 0.1);
    Press(game, x, y);
}

// A floor item whose sprite shows four orientations.
int FourWayItem(Game& game)
{
    for (const gametables::Furniture& f : Tables().furniture)
        if (f.place == gametables::Place::Floor &&
            game.CallBuiltin("sprite_get_number", {VXRValue(f.sprite)}).val == 4)
            return Tables().ObjectNamed(f.item)->index;
    return -1;
}

void KeepScreen(const Game& game, const std::string& name)
{
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/" + name + ".png");
}

}  // namespace

// ---- The item toolbar ----

GAME_TEST(EditTools, TheToolbarParksOnItsFirstStepAndTurnsTheSelectedItemEitherWay)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    const int object = FourWayItem(game);
    ASSERT_GE(object, 0);
    CInstance* item = Place(game, object, 640, 450);
    CInstance* other = Place(game, kStool, 300, 450);
    game.Frame();
    Select(game, item);
    const struct {
        int tool, x, y;
    } parked[] = {{kTurnLeft, 30, 75}, {kDelete, 80, 75}, {kTurnRight, 130, 75}};
    for (const auto& p : parked) {
        ASSERT_EQ(game.Count(p.tool), 1) << p.tool;
        EXPECT_DOUBLE_EQ(game.Real(game.First(p.tool), "x"), p.x) << p.tool;
        EXPECT_DOUBLE_EQ(game.Real(game.First(p.tool), "y"), p.y) << p.tool;
    }
    game.Frame();
    KeepScreen(game, "edit_tools_item_selected");

    // Left twice and right once: one frame on, one click per press, the other item untouched.
    game.ForgetSoundCalls();
    PressTool(game, kTurnLeft);
    PressTool(game, kTurnLeft);
    PressTool(game, kTurnRight);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(item, "image_index"), 1);
    EXPECT_DOUBLE_EQ(game.Real(other, "image_index"), 0);
    EXPECT_EQ(game.Plays(kClick), 3);
    // Back from frame 0 the last orientation shows; past it the first comes back.
    PressTool(game, kTurnRight);
    PressTool(game, kTurnRight);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(item, "image_index"), 3);
    PressTool(game, kTurnLeft);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(item, "image_index"), 0);
    // The hovered tool shows its second frame, the others their first.
    const auto [lx, ly] = game.PointOn(game.First(kTurnLeft), 0.1);
    game.MoveTo(lx, ly);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(game.First(kTurnLeft), "image_index"), 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kTurnRight), "image_index"), 0);
    game.MoveTo(640, 300);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(game.First(kTurnLeft), "image_index"), 0);
}

GAME_TEST(EditTools, DeleteRemovesTheItemAndTheWholeToolbarInOnePressWithOneClick)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* item = Place(game, kStool, 640, 450);
    CInstance* other = Place(game, kStool, 300, 450);
    game.Frame();
    Select(game, item);
    ASSERT_EQ(game.Count(kDelete), 1);
    game.ForgetSoundCalls();
    const auto [x, y] = game.PointOn(game.First(kDelete), 0.1);
    game.MoveTo(x, y);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    EXPECT_EQ(game.Count(kStool), 1);
    EXPECT_EQ(game.First(kStool), other);
    for (int tool : {kTurnLeft, kTurnRight, kDelete}) EXPECT_EQ(game.Count(tool), 0) << tool;
    EXPECT_EQ(game.Plays(kClick), 1);
    game.ButtonUp();
    game.Frame(2);
    EXPECT_EQ(game.Count(kStool), 1);
}

// The toolbar goes at its next step when a panel opens, when nothing is selected, when play mode
// begins, and the turn tools go with the delete tool.
GAME_TEST(EditTools, TheToolbarLivesOnlyWhileAnItemIsSelectedInEditModeWithNoPanelOpen)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* item = Place(game, kStool, 640, 450);
    game.Frame();
    const auto toolbar = [&] {
        return std::vector<int>{game.Count(kTurnLeft), game.Count(kDelete), game.Count(kTurnRight)};
    };
    const std::vector<int> all{1, 1, 1}, none{0, 0, 0};
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the furniture catalogue opens", [&] { PressEditButton(game, kInventory); }},
        {"the selection is cleared", [&] { game.Set(item, "selectedItem", VXRValue(0)); }},
        {"play mode begins", [&] { game.SetGlobal("mode", VXRValue(1)); }},
        {"the delete tool is gone", [&] { game.CallBuiltin("instance_destroy", {VXRValue(kDelete)}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.SetGlobal("mode", VXRValue(2));
        game.SetGlobal("inventory", VXRValue(0));
        game.Frame();
        Select(game, item);
        ASSERT_EQ(toolbar(), all);
        c.act();
        game.Frame();
        EXPECT_EQ(toolbar(), none);
    }
}

// ---- The recolour tool ----

namespace {

// The colours as the tool's list must hold them: the value and whether it is a 64-bit integer,
// and the colour it shows as red, green, blue.
struct ListedColour {
    int64_t value;
    bool int64;
    uint32_t rgb;
};
constexpr ListedColour kColourTable[] = {
    {4294967295, true, 0xFFFFFF}, {4294923264, true, 0x0054FF}, {4294936396, true, 0x4C87FF},
    {4294947340, true, 0x0CB2FF}, {4294961502, true, 0x5EE9FF}, {4287370753, true, 0x01168C},
    {2688518, false, 0x060629},   {4278190335, true, 0xFF0000}, {4283058879, true, 0xBF4A4A},
    {4284747711, true, 0xBF0F64}, {4278190187, true, 0x6B0000}, {4278190118, true, 0x260000},
    {10416895, false, 0xFFF29E},  {4383996, false, 0xFCE442},   {375039, false, 0xFFB805},
    {6336252, false, 0xFCAE60},   {557820, false, 0xFC8208},    {551676, false, 0xFC6A08},
    {542204, false, 0xFC4508},    {4278255398, true, 0x26FF00}, {4286039683, true, 0x83C677},
    {4285318715, true, 0x3BC66C}, {4281160729, true, 0x19542D}, {4278267904, true, 0x003001},
    {10594741, false, 0xB5A9A1},  {7368816, false, 0x707070},   {4342338, false, 0x424242},
    {1710618, false, 0x1A1A1A},   {16753126, false, 0xE6A1FF},  {16713917, false, 0xBD08FF},
    {9372521, false, 0x69038F},   {14906620, false, 0xFC74E3},  {13436922, false, 0xFA07CD},
    {4982778, false, 0xFA074C},   {7033515, false, 0xAB526B},
};

int64_t Whole(const VXRValue& v)
{
    return (v.kind & 0xFFFFFF) == VALUE_INT64 ? v.v64 : static_cast<int64_t>(v.val);
}

uint32_t Bgr(uint32_t rgb)
{
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
}

// The colour an instance is drawn in: the low 24 bits of its blend.
uint32_t Shown(Game& game, CInstance* i)
{
    return static_cast<uint32_t>(static_cast<int64_t>(game.Real(i, "image_blend"))) & 0xFFFFFF;
}

CInstance* Tool(Game& game)
{
    return game.First(kRecolour);
}

}  // namespace

GAME_TEST(Recolour, TheToolStartsWhiteOnTheWallsWithTheListOf35ColoursAndTheirKinds)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* tool = Tool(game);
    ASSERT_NE(tool, nullptr);
    const VXRValue colour = game.Get(tool, "colour");
    EXPECT_EQ(colour.kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_INT64));
    EXPECT_EQ(Whole(colour), 4294967295);
    EXPECT_DOUBLE_EQ(game.Real(tool, "target"), kWallSurface);
    EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 0);
    EXPECT_DOUBLE_EQ(game.Real(tool, "listSize"), 35);
    EXPECT_EQ(Shown(game, tool), kWhite);
    const VXRValue list = game.Get(tool, "colourList");
    ASSERT_EQ(game.CallBuiltin("ds_list_size", {list}).val, 35);
    for (int i = 0; i < 35; ++i) {
        const VXRValue v = game.CallBuiltin("ds_list_find_value", {list, VXRValue(i)});
        const ListedColour& want = kColourTable[i];
        EXPECT_EQ(v.kind & 0xFFFFFF, static_cast<uint32_t>(want.int64 ? VALUE_INT64 : VALUE_REAL)) << i;
        EXPECT_EQ(Whole(v), want.value) << i;
        EXPECT_EQ(static_cast<uint32_t>(want.value) & 0xFFFFFF, Bgr(want.rgb)) << i;
        if (want.int64) EXPECT_EQ(want.value >> 24, 255) << i;
        else EXPECT_LT(want.value, 16777216) << i;
    }
}

GAME_TEST(Recolour, TheArrowKeysWrapAtBothEndsAndTheToolShowsItsColour)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* tool = Tool(game);
    game.MoveTo(640, 400);
    game.Key(SDL_SCANCODE_LEFT);
    EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 34);
    const VXRValue last = game.Get(tool, "colour");
    EXPECT_EQ(last.kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(Whole(last), 7033515);
    EXPECT_EQ(Shown(game, tool), 7033515u);
    // The swatch shows #AB526B where the tool's sprite is white.
    game.Frame();
    const auto [sx, sy] = game.PointOn(tool, 0);
    EXPECT_EQ(game.Pixel(sx, sy) & 0xFFFFFF, Bgr(0xAB526B));
    KeepScreen(game, "edit_tools_recolour");
    game.Key(SDL_SCANCODE_RIGHT);
    EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 0);
    for (int n = 1; n <= 35; ++n) {
        game.Key(SDL_SCANCODE_RIGHT);
        EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), n % 35) << n;
        EXPECT_EQ(Whole(game.Get(tool, "colour")), kColourTable[n % 35].value) << n;
    }
    EXPECT_EQ(Shown(game, tool), kWhite);
    // Its draw leaves navy as the draw colour.
    EXPECT_EQ(game.CallBuiltin("draw_get_colour", {}).val, 0x800000);
}

GAME_TEST(Recolour, TheArrowButtonsStepEveryToolAndOnlyTheNextColourClicks)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* tool = Tool(game);
    game.ForgetSoundCalls();
    PressEditButton(game, kRecolRight);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 1);
    EXPECT_EQ(Whole(game.Get(tool, "colour")), 4294923264);
    EXPECT_EQ(Shown(game, tool), Bgr(0x0054FF));
    EXPECT_EQ(game.Plays(kClick), 1);
    EXPECT_EQ(game.Plays(kHover), 1);
    game.ForgetSoundCalls();
    PressEditButton(game, kRecolLeft);
    PressEditButton(game, kRecolLeft);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 34);
    EXPECT_EQ(Shown(game, tool), 7033515u);
    EXPECT_EQ(game.Plays(kClick), 0);
    EXPECT_EQ(game.Plays(kHover), 1);
    // The arrows scale up under the pointer, as every edit button does.
    EXPECT_FLOAT_EQ(game.Real(game.First(kRecolLeft), "image_xscale"), 1.1f);
}

GAME_TEST(Recolour, TheWallFloorButtonChoosesTheSurfaceThatAClickTints)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    CInstance* tool = Tool(game);
    CInstance* button = game.First(kWallFloor);
    game.ForgetSoundCalls();
    PressEditButton(game, kWallFloor);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(tool, "target"), kFloorSurface);
    EXPECT_DOUBLE_EQ(game.Real(button, "image_index"), 1);
    PressEditButton(game, kWallFloor);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(tool, "target"), kWallSurface);
    EXPECT_DOUBLE_EQ(game.Real(button, "image_index"), 0);
    EXPECT_EQ(game.Plays(kClick), 0);

    // On the floor, a second floor surface included, one colour on: every floor and no wall.
    game.CallBuiltin("instance_create_depth", {VXRValue(0), VXRValue(180), VXRValue(50), VXRValue(kFloorSurface)});
    PressEditButton(game, kWallFloor);
    game.Frame();
    game.Key(SDL_SCANCODE_RIGHT);
    PressEditButton(game, kRecolour);
    game.Frame();
    ASSERT_EQ(game.Count(kFloorSurface), 2);
    for (CInstance* floor : game.Instances(kFloorSurface))
        EXPECT_EQ(Shown(game, floor), Bgr(0x0054FF));
    ASSERT_EQ(game.Count(kWallSurface), 1);
    EXPECT_EQ(Shown(game, game.First(kWallSurface)), kWhite);
    game.MoveTo(640, 300);
    game.Frame();
    KeepScreen(game, "edit_tools_floor_recoloured");
}

// Every entry into edit mode makes a recolour tool; they share one list and each starts at white.
GAME_TEST(Recolour, TwentyEntriesIntoEditModeMakeNoNewList)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    const int lists = listnumb;
    const VXRValue list = game.Get(Tool(game), "colourList");
    for (int n = 0; n < 20; ++n) {
        game.Key(SDL_SCANCODE_RIGHT);
        PressEditButton(game, kSave);
        game.Frame();
        ASSERT_EQ(game.Count(kRecolour), 0) << n;
        EnterEditMode(game);
        CInstance* tool = Tool(game);
        ASSERT_NE(tool, nullptr) << n;
        EXPECT_DOUBLE_EQ(game.Real(tool, "colNum"), 0) << n;
        EXPECT_EQ(Whole(game.Get(tool, "colour")), 4294967295) << n;
        EXPECT_DOUBLE_EQ(game.Real(tool, "target"), kWallSurface) << n;
        EXPECT_TRUE(Same(game.Get(tool, "colourList"), list)) << n;
    }
    EXPECT_EQ(listnumb, lists);
    // A list destroyed behind the tools' back is made again for the next one.
    game.CallBuiltin("ds_list_destroy", {list});
    PressEditButton(game, kSave);
    game.Frame();
    EnterEditMode(game);
    const VXRValue remade = game.Get(Tool(game), "colourList");
    EXPECT_EQ(game.CallBuiltin("ds_list_size", {remade}).val, 35);
    game.Key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Whole(game.Get(Tool(game), "colour")), 7033515);
}

// ---- The room-edit buttons ----

namespace {

bool Truthy(const VXRValue& v)
{
    return Same(v, VXRValue(true));
}

// What a player can see of the room: every instance's object, place, picture, frame, tint and
// visibility, in a fixed order. The avatar and the controller animate, so their frames are left out.
using Seen = std::tuple<int, double, double, double, double, uint32_t, double>;
std::vector<Seen> Dump(Game& game)
{
    std::vector<Seen> all;
    for (int object = 0; object < 430; ++object)
        for (CInstance* i : game.Instances(object))
            all.emplace_back(object, game.Real(i, "x"), game.Real(i, "y"), game.Real(i, "sprite_index"),
                             object == kAvatar || object == kController ? 0 : game.Real(i, "image_index"),
                             Shown(game, i), game.Real(i, "visible"));
    std::sort(all.begin(), all.end());
    return all;
}

// The panel removes itself by its own step, a unit of the catalogue panel: once it is written,
// saving must close the panel too.
bool PanelCloses()
{
    for (const gametables::Entry& e : Tables().entries)
        if (e.owner == "oInventory" && e.event == "Step_0") return e.written;
    return false;
}

bool ConsoleHas(const Game& game, const std::string& text)
{
    return game.OutHas(text) || game.ErrHas(text);
}

// Logs the watched built-ins by name as they run, a sound with its number.
void LogCalls(Game& game, const std::vector<std::string>& names, std::vector<std::string>& log)
{
    for (const std::string& n : names)
        game.Watch(n, [&log, n](const gameharness::Call& c) {
            log.push_back(n == "audio_play_sound" ? "sound " + std::to_string(static_cast<int>(c.args.at(0))) : n);
        });
}

}  // namespace

GAME_TEST(RoomEditButtons, EnteringEditModeSavesTheRoomAndRaisesTheEditRowInThatStep)
{
    Game game;
    AtHome(game);
    const std::string before = Bytes(SavePath(game));
    game.Set(game.First(kAvatar), "x", VXRValue(700));
    game.ForgetSoundCalls();
    game.MoveTo(kEditRoomX, kPlayRowY);
    game.Frame();
    // The hover: 1.1 both ways and one hover sound; off again exactly 1 without one.
    CInstance* button = game.First(kEditRoom);
    EXPECT_FLOAT_EQ(game.Real(button, "image_xscale"), 1.1f);
    EXPECT_FLOAT_EQ(game.Real(button, "image_yscale"), 1.1f);
    EXPECT_EQ(game.Plays(kHover), 1);
    game.ForgetSoundCalls();
    game.Set(game.First(kAvatar), "walking", VXRValue(true));
    game.ButtonDown();
    game.Frame();
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 2);
    EXPECT_FALSE(Truthy(game.Global("saved")));
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 0);
    EXPECT_FALSE(Truthy(game.Get(game.First(kAvatar), "walking")));
    for (const auto& [object, x] : kEditRowX) EXPECT_EQ(game.Count(object), 1) << object;
    EXPECT_EQ(game.Plays(kClick), 1);
    const std::string after = Bytes(SavePath(game));
    EXPECT_NE(after, before) << "the avatar moved, so the new save differs";
    EXPECT_EQ(game.Count(kEditRoom), 0) << "the play row goes in the same step";
    game.ButtonUp();
    game.Frame();
    // The edit row's buttons hover alike.
    game.ForgetSoundCalls();
    game.MoveTo(kEditRowX.at(kSave), kEditRowY);
    game.Frame();
    EXPECT_FLOAT_EQ(game.Real(game.First(kSave), "image_xscale"), 1.1f);
    game.MoveTo(640, 300);
    game.Frame();
    EXPECT_DOUBLE_EQ(game.Real(game.First(kSave), "image_xscale"), 1);
    EXPECT_EQ(game.Plays(kHover), 1);
}

// A walking avatar (its speed keeps it walking) shows whether a press stopped it.
GAME_TEST(RoomEditButtons, TheEditRoomButtonDoesNothingWithTheAvatarHiddenAndOnlyStopsItWithAPanelOpen)
{
    Game game;
    AtHome(game);
    const std::string saved = Bytes(SavePath(game));
    CInstance* avatar = game.First(kAvatar);
    const auto walk = [&] {
        game.Set(avatar, "walking", VXRValue(true));
        game.Set(avatar, "speed", VXRValue(1));
    };
    const auto press = [&] {
        game.ButtonDown();
        game.Frame();
        game.ButtonUp();
        game.Frame();
    };
    game.MoveTo(kEditRoomX, kPlayRowY);
    game.Frame();
    // 4 is the character panel's number, which stops the avatar by itself; 2 shows the press does.
    const struct {
        bool visible;
        int inventory;
        int clicks;
        bool walking;
    } cases[] = {{false, 0, 0, true}, {true, 4, 1, false}, {true, 2, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << c.inventory);
        game.Set(avatar, "visible", VXRValue(c.visible));
        game.SetGlobal("inventory", VXRValue(c.inventory));
        walk();
        game.ForgetSoundCalls();
        press();
        EXPECT_EQ(game.Plays(kClick), c.clicks);
        EXPECT_EQ(Truthy(game.Get(avatar, "walking")), c.walking);
        EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
        EXPECT_EQ(Bytes(SavePath(game)), saved);
        EXPECT_EQ(game.Count(kRecolour), 0);
    }
}

GAME_TEST(RoomEditButtons, TheCatalogueButtonsClickBeforeOrAfterTheirScriptAndTheWallFloorSwitchNever)
{
    Game game;
    AtHome(game);
    EnterEditMode(game);
    std::vector<std::string> log;
    LogCalls(game, {"audio_play_sound", "script_execute"}, log);
    const struct {
        int button;
        double inventory;
        std::vector<std::string> order;
    } cases[] = {
        {kWalls, 2, {"sound 0", "script_execute"}},
        {kFloors, 3, {"script_execute", "sound 0"}},
        {kInventory, 1, {"sound 0", "script_execute"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        game.MoveTo(kEditRowX.at(c.button), kEditRowY);
        game.Frame();
        log.clear();
        game.ButtonDown();
        game.Frame();
        EXPECT_EQ(log, c.order);
        EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), c.inventory);
        game.ButtonUp();
        game.Frame();
    }
    // The furniture button lets one entry be taken.
    EXPECT_DOUBLE_EQ(game.Real(game.First(kController), "cooldown"), 1);
    EXPECT_EQ(game.Count(kPanel), 1);
    game.MoveTo(kEditRowX.at(kWallFloor), kEditRowY);
    game.Frame();
    log.clear();
    game.ButtonDown();
    game.Frame();
    EXPECT_EQ(log, std::vector<std::string>{});
}

GAME_TEST(RoomEditButtons, SavingWithACatalogueOpenClosesItInThatFrameAndWritesTheEdits)
{
    Game game;
    AtHome(game);
    CInstance* stool = Place(game, kStool, 640, 450);
    game.Frame();
    EnterEditMode(game);
    PressEditButton(game, kInventory);
    game.Frame();
    ASSERT_EQ(game.Count(kPanel), 1);
    ASSERT_GT(game.Count(kStool), 1);
    game.Set(stool, "x", VXRValue(500));
    const std::string entered = Bytes(SavePath(game));
    game.MoveTo(kEditRowX.at(kSave), kEditRowY);
    game.Frame();
    game.ForgetSoundCalls();
    game.ButtonDown();
    game.Frame();
    if (PanelCloses()) EXPECT_EQ(game.Count(kPanel), 0);
    EXPECT_EQ(game.Count(kStool), 1) << "the entries went in that frame";
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 1);
    EXPECT_EQ(game.Count(kEditRoom), 1);
    EXPECT_EQ(game.Plays(kClick), 1);
    EXPECT_NE(Bytes(SavePath(game)), entered);
    for (const auto& [object, x] : kEditRowX) EXPECT_EQ(game.Count(object), 0) << object;
    // What was written is the edited room: a discard now keeps the stool where it was moved.
    game.ButtonUp();
    game.Frame();
    EnterEditMode(game);
    game.Set(stool, "x", VXRValue(800));
    PressEditButton(game, kDiscard);
    game.Frame(2);
    ASSERT_EQ(game.Count(kStool), 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kStool), "x"), 500);
}

GAME_TEST(RoomEditButtons, DiscardingRestoresTheFurnitureTheWallpaperAndTheFloorsColour)
{
    Game game;
    AtHome(game);
    CInstance* stool = Place(game, kStool, 640, 450);
    game.Frame();
    game.MoveTo(kEditRoomX, kPlayRowY);
    game.Frame();
    const std::vector<Seen> entered = Dump(game);
    game.ButtonDown();
    game.Frame();
    game.ButtonUp();
    game.Frame();
    ASSERT_DOUBLE_EQ(game.GlobalReal("mode"), 2);

    // The stool dragged, the wallpaper changed, the floor recoloured.
    Select(game, stool);
    const auto [px, py] = game.PointOn(stool, 0);
    game.MoveTo(px, py);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    game.MoveTo(px - 200, py + 60);
    game.Frame(2);
    game.ButtonUp();
    game.Frame();
    ASSERT_NEAR(game.Real(stool, "x"), 440, 1e-3);
    const double otherWallpaper = Tables().SpriteNamed("sWall_02")->index;
    game.Set(game.First(kWallSurface), "sprite_index", VXRValue(otherWallpaper));
    PressEditButton(game, kWallFloor);
    game.Key(SDL_SCANCODE_LEFT);
    PressEditButton(game, kRecolour);
    game.Frame();
    ASSERT_EQ(Shown(game, game.First(kFloorSurface)), 7033515u);
    KeepScreen(game, "edit_tools_before_discard");

    game.ForgetSoundCalls();
    PressEditButton(game, kDiscard);
    EXPECT_EQ(game.Plays(kClick), 1);
    game.Frame(2);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    const std::vector<Seen> discarded = Dump(game);
    EXPECT_EQ(discarded, entered);
    ASSERT_EQ(game.Count(kStool), 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kStool), "x"), 640);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kWallSurface), "sprite_index"), Tables().SpriteNamed("sWall_01")->index);
    EXPECT_EQ(Shown(game, game.First(kFloorSurface)), kWhite);
}

// A save file damaged or removed while the room was edited: the discard says so, the room keeps
// its edits in play mode, and the file is left as it is.
void DiscardAfterTheSaveFileWentBad(bool remove)
{
    Game game;
    AtHome(game);
    CInstance* stool = Place(game, kStool, 640, 450);
    game.Frame();
    EnterEditMode(game);
    game.Set(stool, "x", VXRValue(500));
    const std::string path = SavePath(game);
    const std::string damaged = "this is no save of this game";
    if (remove) std::filesystem::remove(path);
    else std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    PressEditButton(game, kDiscard);
    game.Frame(3);
    EXPECT_TRUE(ConsoleHas(game, "The room's edits were not discarded: " + path + " could not be loaded"));
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 1);
    EXPECT_EQ(game.Count(kEditRoom), 1);
    ASSERT_EQ(game.Count(kStool), 1);
    EXPECT_DOUBLE_EQ(game.Real(stool, "x"), 500);
    if (remove) EXPECT_FALSE(std::filesystem::exists(path));
    else EXPECT_EQ(Bytes(path), damaged);
    // Still playable: edit mode comes again, writes a good file, and a discard now loads it.
    EnterEditMode(game);
    EXPECT_EQ(game.Count(kRecolour), 1);
    game.Set(stool, "x", VXRValue(800));
    PressEditButton(game, kDiscard);
    game.Frame(2);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    ASSERT_EQ(game.Count(kStool), 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kStool), "x"), 500);
}

GAME_TEST(RoomEditButtons, DiscardingWhenTheSaveFileWasDamagedKeepsTheEditsAndSaysSo)
{
    DiscardAfterTheSaveFileWentBad(false);
}

GAME_TEST(RoomEditButtons, DiscardingWhenTheSaveFileWasDeletedKeepsTheEditsAndSaysSo)
{
    DiscardAfterTheSaveFileWentBad(true);
}
