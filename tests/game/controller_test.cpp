// The game controller and the mode scripts in the running game: a new game's save dialog in the
// home room, the play-mode row, the cursor of each mode, Escape.
#include <gmock/gmock.h>

#include <filesystem>
#include "game/harness.h"
#include "instance/instance.h"
#include "value/conversions.h"
#include "value/ref_string.h"

using gameharness::Game;

namespace {

constexpr int kGame = 347, kAvatar = 26;
// The play-mode row in creation order, with its places.
struct RowButton {
    int object;
    double x;
};
constexpr RowButton kPlayRow[] = {{90, 900}, {165, 960}, {402, 1080}, {297, 1020}, {120, 60}, {292, 1200}, {10, 1140}};
constexpr int kPlayModeScript = 100006, kEditModeScript = 100007;

std::string Text(const VXRValue& v)
{
    return (v.kind & 0xFFFFFF) == VALUE_STRING && StringText(&v) != nullptr ? StringText(&v) : "";
}

bool IsTrue(const VXRValue& v)
{
    return (v.kind & 0xFFFFFF) == VALUE_BOOL && v.val != 0;
}

// Instances created after id `after`, as (object, id) in creation order.
std::vector<int> CreatedAfter(Game& game, int after, const std::vector<int>& objects)
{
    std::vector<std::pair<int, int>> created;
    for (int o : objects)
        for (CInstance* i : game.Instances(o))
            if (i->i_id > after) created.push_back({i->i_id, o});
    std::sort(created.begin(), created.end());
    std::vector<int> order;
    for (const auto& c : created) order.push_back(c.second);
    return order;
}

int MaxId(Game& game, const std::vector<int>& objects)
{
    int max = 0;
    for (int o : objects)
        for (CInstance* i : game.Instances(o)) max = std::max(max, i->i_id);
    return max;
}

std::vector<int> RowObjects()
{
    std::vector<int> all;
    for (const RowButton& b : kPlayRow) all.push_back(b.object);
    return all;
}

GAME_TEST(NewGame, ThePlayRowStandsBeforeTheSaveDialogAndTheChosenFileIsWrittenAtOnce)
{
    Game game;
    const std::string path = game.Dir() + "/first save.dat";
    // What stands in the room when the dialog is asked for.
    std::vector<std::pair<int, CInstance*>> seen;
    game.Watch("get_save_filename", [&](const gameharness::Call&) {
        for (const RowButton& b : kPlayRow)
            if (CInstance* i = game.First(b.object)) seen.push_back({b.object, i});
    });
    game.AnswerDialog(1, path);
    game.MoveTo(640, 330);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    // Room 1 started at the end of the press's frame; none of its steps has run yet.
    ASSERT_EQ(game.Room(), 1);
    ASSERT_EQ(seen.size(), std::size(kPlayRow));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(kPlayRow[k].object);
        EXPECT_EQ(seen[k].first, kPlayRow[k].object);
        EXPECT_DOUBLE_EQ(game.Real(seen[k].second, "x"), kPlayRow[k].x);
        EXPECT_DOUBLE_EQ(game.Real(seen[k].second, "y"), 670);
        if (k > 0) EXPECT_GT(seen[k].second->i_id, seen[k - 1].second->i_id) << "created out of order";
    }
    const auto asked = game.Calls("get_save_filename");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].texts, (std::vector<std::string>{"save.dat", ""}));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(Text(game.Global("filename")), path);
    EXPECT_TRUE(IsTrue(game.Global("loaded")));
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    // Play goes on in room 1.
    game.ButtonUp();
    game.Frame(3);
    EXPECT_EQ(game.Room(), 1);
    EXPECT_EQ(game.DialogRuns(), 1);
}

GAME_TEST(NewGame, ACancelledSaveDialogRestartsTheGameAtTheEndOfRoomOnesFirstStep)
{
    Game game;
    game.CancelDialog(1);
    game.MoveTo(640, 330);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    ASSERT_EQ(game.Room(), 1);
    EXPECT_EQ(Text(game.Global("filename")), "");
    EXPECT_EQ(game.Count(kGame), 1);
    game.ButtonUp();
    game.Frame();
    EXPECT_EQ(game.Room(), 0);
    EXPECT_EQ(game.Count(kGame), 0);
    EXPECT_EQ(game.Count(kAvatar), 0);
    // The main menu started again, with its notice.
    int notices = 0;
    for (const std::string& line : game.Err()) notices += line.rfind("IMPORTANT NOTICE!", 0) == 0 ? 1 : 0;
    EXPECT_EQ(notices, 2);
}

GAME_TEST(NewGame, ComingBackToTheHomeRoomAsksNothingAndKeepsOneControllerAndOneAvatar)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame();
    // Through room selection to the second room, home, and through room selection home again.
    ASSERT_TRUE(game.ClickInto(1140, 670, 19));
    ASSERT_TRUE(game.ClickInto(440, 360, 15));
    ASSERT_TRUE(game.ClickInto(1020, 670, 1));
    ASSERT_TRUE(game.ClickInto(1140, 670, 19));
    ASSERT_TRUE(game.ClickInto(240, 360, 1));
    game.Frame(2);
    EXPECT_EQ(game.DialogRuns(), 1);
    EXPECT_EQ(game.Count(kGame), 1);
    EXPECT_EQ(game.Count(kAvatar), 1);
    for (const RowButton& b : kPlayRow) EXPECT_EQ(game.Count(b.object), 1) << b.object;
}

GAME_TEST(PlayMode, TheScriptCreatesOnlyTheMissingButtonsOfItsRowAndTheShopOnlyWithHome)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame(2);
    const std::vector<int> row = RowObjects();
    struct Case {
        const char* what;
        std::vector<int> removed;
        std::vector<int> created;
    } const cases[] = {
        {"every button present", {}, {}},
        {"home present, save-exit and room-select missing", {292, 10}, {}},
        // Object 25 (an empty slot) stands in the shop's test, so the shop comes with home.
        {"home missing", {297, 120, 292, 10}, {297, 120, 292, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int o : c.removed) game.CallBuiltin("instance_destroy", {VXRValue(o)});
        const int before = MaxId(game, row);
        game.SetGlobal("mode", VXRValue(5));
        game.SetGlobal("script_running", VXRValue(false));
        VXRValue result = game.CallBuiltin("script_execute", {VXRValue(kPlayModeScript)}, game.First(kGame));
        EXPECT_EQ(result.kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_UNDEFINED));
        EXPECT_EQ(CreatedAfter(game, before, row), c.created);
        EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
        EXPECT_TRUE(IsTrue(game.Global("script_running")));
        for (int o : c.created) {
            CInstance* i = game.First(o);
            ASSERT_NE(i, nullptr);
            EXPECT_DOUBLE_EQ(game.Real(i, "y"), 670);
        }
    }
}

GAME_TEST(EditMode, TheScriptHidesTheAvatarAndRaisesItsRowAtOnceWhileThePlayRowGoesAtItsNextStep)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame(2);
    struct RowButton2 {
        int object;
        double x;
    } const editRow[] = {{173, 1040}, {108, 1090}, {346, 1140}, {245, 1190}, {316, 1240},
                         {143, 990},  {276, 940},  {266, 890},  {378, 840}};
    std::vector<int> objects;
    for (const auto& b : editRow) objects.push_back(b.object);
    game.CallBuiltin("script_execute", {VXRValue(kEditModeScript)}, game.First(kGame));
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 2);
    EXPECT_TRUE(IsTrue(game.Global("script_running")));
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 0);
    EXPECT_EQ(CreatedAfter(game, 0, objects), objects);
    for (const auto& b : editRow) {
        CInstance* i = game.First(b.object);
        ASSERT_NE(i, nullptr);
        EXPECT_DOUBLE_EQ(game.Real(i, "x"), b.x);
        EXPECT_DOUBLE_EQ(game.Real(i, "y"), 672);
    }
    // The play row is still there until its own step.
    for (int o : {165, 297, 402, 10, 292}) EXPECT_EQ(game.Count(o), 1) << o;
    game.Frame();
    for (int o : {165, 297, 402, 10, 292}) EXPECT_EQ(game.Count(o), 0) << o;
    // The controller runs no play-mode script while a mode script has run.
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 2);
}

std::vector<double> Cursors(const Game& game)
{
    std::vector<double> values;
    for (const gameharness::Call& c : game.Calls("window_set_cursor")) values.push_back(c.args.at(0));
    return values;
}

GAME_TEST(Cursor, EveryStepSetsTheModesCursorAndTheSettingsCrosshairLastsUntilTheRoomStarts)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Watch("window_set_cursor");
    game.Frame(2);
    // The settings press sets mode 3 in the mouse stage, and its room change ends that frame's
    // step before the controller's: room 14's start (the controller is persistent) sets mode 1
    // and the arrow, so the crosshair never shows.
    game.MoveTo(1080, 670);
    game.Frame();
    game.ForgetSoundCalls();
    game.ButtonDown();
    game.Frame();
    ASSERT_EQ(game.Room(), 14);
    EXPECT_EQ(Cursors(game), (std::vector<double>{0}));
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    game.ForgetSoundCalls();
    game.ButtonUp();
    game.Frame(2);
    EXPECT_EQ(Cursors(game), (std::vector<double>{0, 0}));

    struct Case {
        int mode;
        std::vector<double> cursors;  // three steps
    } const cases[] = {{1, {0, 0, 0}}, {2, {-12, -12, -12}}, {3, {-3, -3, -3}}, {7, {}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        game.SetGlobal("mode", VXRValue(c.mode));
        game.ForgetSoundCalls();
        game.Frame(3);
        EXPECT_EQ(Cursors(game), c.cursors);
    }
    // In mode 3 the crosshair lasts until a room start: here the settings room's own again.
    game.SetGlobal("mode", VXRValue(3));
    game.ForgetSoundCalls();
    game.Frame(2);
    game.GotoRoom(14);
    game.Frame(2);
    EXPECT_EQ(Cursors(game), (std::vector<double>{-3, -3, 0, 0}));
}

GAME_TEST(Escape, RestartsTheGameFromAnyRoomAndMode)
{
    Game game;
    const std::string path = game.Dir() + "/save.dat";
    struct Case {
        const char* what;
        std::function<bool()> go;
    } const cases[] = {
        {"home room, play mode", [&] { return true; }},
        {"home room, edit mode",
         [&] {
             game.CallBuiltin("script_execute", {VXRValue(kEditModeScript)}, game.First(kGame));
             return game.Frame();
         }},
        {"settings room", [&] { return game.ClickInto(1080, 670, 14); }},
        {"room selection", [&] { return game.ClickInto(1140, 670, 19); }},
        {"wardrobe", [&] { return game.ClickInto(960, 670, 2); }},
        {"the code room", [&] {
             game.GotoRoom(13);
             return game.FrameUntil([&] { return game.Room() == 13; }, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(game.NewGame(path));
        game.Frame();
        ASSERT_TRUE(c.go());
        game.Key(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(game.Room(), 0);
        EXPECT_EQ(game.Count(kGame), 0);
        EXPECT_EQ(game.Count(kAvatar), 0);
        EXPECT_EQ(Text(game.Global("filename")), "");
        EXPECT_EQ(game.Count(8), 1);
    }
}

}  // namespace
