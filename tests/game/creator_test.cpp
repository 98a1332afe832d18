// The character creator in the running game: the models dress the avatar from scratch and save,
// the tabs lead to the dressing room of the avatar's gender, the preview shows the standing outfit
// and the character-panel script makes one panel.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include "game/harness.h"
#include "instance/instance.h"
#include "value/conversions.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26, kPanel = 46, kEmpty = 102;
constexpr int kClothesX = 960, kRowY = 670;

// A new game, then the clothes button: the models' room.
void StartInModels(Game& game, const std::string& save)
{
    ASSERT_TRUE(game.NewGame(save));
    game.Frame();
    ASSERT_TRUE(game.ClickInto(kClothesX, kRowY, 2));
    game.Frame();
}

CInstance* Avatar(Game& game)
{
    return game.First(kAvatar);
}

// Every outfit slot and the wings set to one value.
const char* const kSlots[] = {"hair",        "eyes",        "mouth",     "under",     "underWalk", "topIdle",
                              "topWalk",     "bottomsIdle", "bottomsWalk", "shoesIdle", "shoesWalk"};

void FillSlots(Game& game, int sprite)
{
    for (const char* s : kSlots) game.Set(Avatar(game), s, VXRValue(sprite));
}

GAME_TEST(Models, EachDressesTheAvatarFromScratchInItsBodyAndSaves)
{
    Game game;
    const std::string save = game.Dir() + "/save.dat";
    StartInModels(game, save);
    struct Case {
        const char* name;
        int object, x;
        int gender, idle, walk, under, underWalk;
    } const cases[] = {
        {"oFemMod1", 44, 560, 0, 189, 746, 623, 360}, {"oFemMod2", 48, 640, 0, 57, 691, 623, 360},
        {"oFemMod3", 49, 720, 0, 359, 156, 623, 360}, {"oFemMod4", 51, 800, 0, 96, 355, 623, 360},
        {"oMalMod1", 45, 920, 1, 504, 743, 507, 95},  {"oMalMod2", 52, 1000, 1, 239, 277, 507, 95},
        {"oMalMod3", 54, 1080, 1, 546, 460, 507, 95}, {"oMalMod4", 55, 1160, 1, 585, 693, 507, 95},
    };
    CInstance* a = Avatar(game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* model = game.First(c.object);
        ASSERT_NE(model, nullptr);
        // In the models' room every model is clicked through the one box mask.
        EXPECT_DOUBLE_EQ(game.Real(model, "mask_index"), 581);
        FillSlots(game, 7);
        game.Set(a, "gender", VXRValue(c.gender == 0 ? 1 : 0));
        game.Set(a, "wings", VXRValue(242));
        std::filesystem::remove(save);
        const int clicks = game.Plays(0);
        game.Click(c.x, 600 - 90);
        EXPECT_DOUBLE_EQ(game.Real(a, "gender"), c.gender);
        EXPECT_DOUBLE_EQ(game.Real(a, "idle"), c.idle);
        EXPECT_DOUBLE_EQ(game.Real(a, "walk"), c.walk);
        EXPECT_DOUBLE_EQ(game.Real(a, "under"), c.under);
        EXPECT_DOUBLE_EQ(game.Real(a, "underWalk"), c.underWalk);
        for (const char* s : kSlots)
            if (std::strncmp(s, "under", 5) != 0) EXPECT_DOUBLE_EQ(game.Real(a, s), kEmpty) << s;
        EXPECT_DOUBLE_EQ(game.Real(a, "wings"), 242);
        EXPECT_EQ(game.Plays(0), clicks + 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(save));
        // The model grew while hovered.
        EXPECT_FLOAT_EQ(game.Real(model, "image_xscale"), 1.05);
    }
    EXPECT_EQ(game.Room(), 2);
}

// A point of the models' box mask 581 (at rest and hovered) where the model's own body is not.
std::pair<int, int> BoxButNotBody(Game& game, CInstance* model)
{
    auto meets = [&](int x, int y, double mask, double scale) {
        game.Set(model, "mask_index", VXRValue(mask));
        game.Set(model, "image_xscale", VXRValue(scale));
        game.Set(model, "image_yscale", VXRValue(scale));
        VXRValue hit = game.CallBuiltin("position_meeting", {VXRValue(x), VXRValue(y), VXRValue(model->i_objectindex)});
        return BOOL_RValue(&hit);
    };
    const double body = game.Real(model, "sprite_index");
    std::pair<int, int> found{-1, -1};
    const int x0 = static_cast<int>(game.Real(model, "x")), y0 = static_cast<int>(game.Real(model, "y"));
    for (int y = y0 - 170; y < y0 && found.first < 0; y += 3)
        for (int x = x0 - 40; x <= x0 + 40 && found.first < 0; x += 3)
            if (meets(x, y, 581, 1) && meets(x, y, 581, 1.05) && !meets(x, y, body, 1) && !meets(x, y, body, 1.05))
                found = {x, y};
    game.Set(model, "mask_index", VXRValue(581));
    game.Set(model, "image_xscale", VXRValue(1));
    game.Set(model, "image_yscale", VXRValue(1));
    return found;
}

GAME_TEST(Models, InTheirRoomAClickBesideTheBodyLandsThroughTheBoxMask)
{
    Game game;
    StartInModels(game, game.Dir() + "/save.dat");
    for (const auto& [object, idle] : {std::pair{49, 359}, std::pair{54, 546}}) {
        SCOPED_TRACE(object);
        CInstance* model = game.First(object);
        ASSERT_NE(model, nullptr);
        const auto [x, y] = BoxButNotBody(game, model);
        ASSERT_GE(x, 0) << "the box mask covers no more than the body";
        const int clicks = game.Plays(0);
        game.Click(x, y);
        EXPECT_EQ(game.Plays(0), clicks + 1);
        EXPECT_DOUBLE_EQ(game.Real(Avatar(game), "idle"), idle);
    }
}

GAME_TEST(Models, OutsideTheirRoomAModelIsClickedThroughItsOwnSpriteOrItsIdleBody)
{
    Game game;
    StartInModels(game, game.Dir() + "/save.dat");
    game.GotoRoom(3);
    game.Frame(2);
    ASSERT_EQ(game.Room(), 3);
    struct Case {
        int object;
        double mask;  // with sprite_index 504 and idle 57
    } const cases[] = {{44, 57}, {49, 57}, {45, 504}, {55, 504}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        VXRValue id = game.CallBuiltin("instance_create_layer",
                                       {VXRValue(300), VXRValue(600), VXRValue("Instances"), VXRValue(c.object)});
        CInstance* model = game.Instances(c.object).back();
        game.Set(model, "sprite_index", VXRValue(504));
        game.Set(model, "idle", VXRValue(57));
        game.Frame();
        EXPECT_DOUBLE_EQ(game.Real(model, "mask_index"), c.mask);
        game.CallBuiltin("instance_destroy", {VXRValue(c.object)});
        game.Frame();
    }
}

GAME_TEST(Tabs, EachLeadsToTheRoomOfTheAvatarsGenderAndHighlightsWhileHovered)
{
    Game game;
    StartInModels(game, game.Dir() + "/save.dat");
    struct Case {
        const char* name;
        int object, x;
        int female, male;
    } const cases[] = {
        {"bt_Model", 136, 130, 2, 2}, {"bt_Eyes", 178, 200, 3, 3},      {"bt_Mouths", 271, 270, 4, 4},
        {"bt_Hair", 337, 340, 5, 6},  {"bt_shoes", 204, 410, 8, 7},     {"bt_bottoms", 307, 480, 9, 10},
        {"bt_tops", 14, 550, 12, 11},
    };
    for (const Case& c : cases)
        for (int gender : {0, 1, 5}) {
            SCOPED_TRACE(std::string(c.name) + " gender " + std::to_string(gender));
            game.Set(Avatar(game), "gender", VXRValue(gender));
            const int clicks = game.Plays(0);
            game.Click(c.x, 215);
            ASSERT_TRUE(game.FrameUntil([&] { return game.Room() != 2 || c.female == 2; }, 3));
            EXPECT_EQ(game.Room(), gender == 0 ? c.female : c.male);
            EXPECT_EQ(game.Plays(0), clicks + 1);
            // Back through the models' tab, which every dressing room has.
            if (game.Room() != 2) ASSERT_TRUE(game.ClickInto(130, 215, 2));
        }

    // Hover: the highlighted frame at 1.05 with the hover sound; leaving: frame 0 at 1, silently.
    game.MoveTo(5, 700);
    game.Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* tab = game.First(c.object);
        const int hovers = game.Plays(2);
        game.MoveTo(c.x, 215);
        game.Frame();
        EXPECT_DOUBLE_EQ(game.Real(tab, "image_index"), 1);
        EXPECT_FLOAT_EQ(game.Real(tab, "image_xscale"), 1.05);
        EXPECT_FLOAT_EQ(game.Real(tab, "image_yscale"), 1.05);
        EXPECT_EQ(game.Plays(2), hovers + 1);
        game.MoveTo(c.x, 400);
        game.Frame();
        EXPECT_DOUBLE_EQ(game.Real(tab, "image_index"), 0);
        EXPECT_FLOAT_EQ(game.Real(tab, "image_xscale"), 1);
        EXPECT_FLOAT_EQ(game.Real(tab, "image_yscale"), 1);
        EXPECT_EQ(game.Plays(2), hovers + 1);
    }
}

// ---- The preview ----

using Screen = std::vector<uint8_t>;

// The preview's canvas: 128 x 192 about its feet at GUI (150,425).
Screen PreviewArea(Game& game)
{
    game.Frame();
    const Screen all = game.Screen();
    Screen area;
    for (int y = 425 - 184; y < 425 + 8; ++y)
        for (int x = 150 - 64; x < 150 + 64; ++x)
            area.insert(area.end(), &all[(static_cast<size_t>(y) * 1280 + x) * 4],
                        &all[(static_cast<size_t>(y) * 1280 + x) * 4 + 4]);
    return area;
}

GAME_TEST(Preview, ShowsTheStandingOutfitInItsOrderAndNeverTheWalkingSpritesOrTheWings)
{
    Game game;
    StartInModels(game, game.Dir() + "/save.dat");
    CInstance* a = Avatar(game);
    // A model click: the body and the underwear only.
    game.Click(560, 510);
    game.MoveTo(5, 700);
    const Screen modelOnly = PreviewArea(game);
    game.KeepScreen("preview_model");
    for (const char* s : kSlots)
        if (std::strncmp(s, "under", 5) != 0) EXPECT_DOUBLE_EQ(game.Real(a, s), kEmpty) << s;

    // Fully dressed, one slot at a time: each standing slot changes the picture.
    struct Slot {
        const char* name;
        int sprite;
    } const shown[] = {{"eyes", 244}, {"mouth", 764}, {"hair", 264}, {"bottomsIdle", 454},
                       {"shoesIdle", 124}, {"topIdle", 616}};
    Screen before = modelOnly;
    for (const Slot& s : shown) {
        SCOPED_TRACE(s.name);
        game.Set(a, s.name, VXRValue(s.sprite));
        const Screen after = PreviewArea(game);
        EXPECT_NE(after, before);
        before = after;
    }
    game.KeepScreen("preview_dressed");
    // The walking sprites and the wings never show.
    const Screen dressed = before;
    struct Slot const hidden[] = {{"underWalk", 95}, {"topWalk", 653}, {"bottomsWalk", 402},
                                  {"shoesWalk", 735}, {"wings", 242}};
    for (const Slot& s : hidden) game.Set(a, s.name, VXRValue(s.sprite));
    EXPECT_EQ(PreviewArea(game), dressed);
    // The body is the avatar's shown sprite; the underwear is drawn under the top (a top over
    // another underwear looks the same where the top covers it, but not everywhere).
    game.Set(a, "idle", VXRValue(504));
    EXPECT_NE(PreviewArea(game), dressed);
    game.Set(a, "idle", VXRValue(189));
    game.Set(a, "under", VXRValue(507));
    EXPECT_NE(PreviewArea(game), dressed);
}

// ---- The character panel ----

GAME_TEST(CharacterPanel, TheScriptRunTwiceMakesOnePanelAndOpensTheCharacterPanel)
{
    Game game;
    StartInModels(game, game.Dir() + "/save.dat");
    game.SetGlobal("inventory", VXRValue(0));
    ASSERT_EQ(game.Count(kPanel), 0);
    for (int run = 0; run < 2; ++run) {
        VXRValue result = game.CallBuiltin("script_execute", {VXRValue(100002)}, Avatar(game));
        EXPECT_EQ(result.kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_UNDEFINED));
        EXPECT_EQ(game.Count(kPanel), 1);
        EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 4);
    }
    CInstance* panel = game.First(kPanel);
    EXPECT_DOUBLE_EQ(game.Real(panel, "x"), 0);
    EXPECT_DOUBLE_EQ(game.Real(panel, "y"), 0);
    // The panel sets its own depth when it is created.
    EXPECT_DOUBLE_EQ(game.Real(panel, "depth"), 1);
}

}  // namespace
