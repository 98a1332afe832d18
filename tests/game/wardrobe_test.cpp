// The wardrobe in the running game: every clothing and face item puts itself on the avatar and
// saves, clothing follows the avatar's walking, mouths show at double size, the wardrobe script
// fills in its row, and a save that cannot be written keeps the previous file.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include "game/harness.h"
#include "instance/instance.h"
#include "value/conversions.h"

using gameharness::Game;

namespace {

// kEmpty is the value written into every avatar slot to clear it; wearing a top also sets under
// and underWalk to it.
constexpr int kAvatar = 26, kEmpty = 102;

enum Kind { kTop, kBottoms, kShoes, kEyes, kMouth };

// One wearable: its object, the room that shows it and its kind, which picks the avatar slots it
// fills. Garments carry the idle and walk sprite indices they put on the avatar; face items have 0
// here because they put their own sprite_index instead.
struct Item {
    const char* name;
    int object, room;
    Kind kind;
    int idle, walk;  // garments only
};

// Every item, with the room that shows it.
constexpr Item kItems[] = {
    {"oBuckedJeans", 84, 9, kBottoms, 454, 402},
    {"oHighWaistedSkirt_black", 85, 9, kBottoms, 254, 614},
    {"oJeggings", 88, 9, kBottoms, 396, 288},
    {"oLeggings", 91, 9, kBottoms, 695, 140},
    {"oM_Jeans_blue", 93, 10, kBottoms, 469, 391},
    {"oM_Jeans_dark", 96, 10, kBottoms, 641, 205},
    {"oM_Joggers_black", 99, 10, kBottoms, 378, 772},
    {"oM_Joggers_lgrey", 100, 10, kBottoms, 317, 566},
    {"oM_rippedJeans_dark", 103, 10, kBottoms, 451, 692},
    {"oM_WorkPants", 105, 10, kBottoms, 226, 702},
    {"omal_eyes_1_01", 107, 3, kEyes, 0, 0},
    {"omal_eyes_6_01", 112, 3, kEyes, 0, 0},
    {"omal_eyes_6_02", 116, 3, kEyes, 0, 0},
    {"omal_eyes_6_04", 118, 3, kEyes, 0, 0},
    {"omal_mouth_1_01", 119, 4, kMouth, 0, 0},
    {"omal_mouth_1_01_1", 121, 4, kMouth, 0, 0},
    {"omal_mouth_1_02", 122, 4, kMouth, 0, 0},
    {"omal_mouth_1_02_3", 127, 4, kMouth, 0, 0},
    {"omal_mouth_1_03", 137, 4, kMouth, 0, 0},
    {"omal_mouth_1_03_1", 139, 4, kMouth, 0, 0},
    {"omal_mouth_1_03_2", 142, 4, kMouth, 0, 0},
    {"omal_mouth_1_03_3", 145, 4, kMouth, 0, 0},
    {"omal_mouth_1_04", 146, 4, kMouth, 0, 0},
    {"opinkPjPants", 147, 9, kBottoms, 439, 423},
    {"opjShorts", 148, 9, kBottoms, 600, 535},
    {"oPleatedSkirt_black", 152, 9, kBottoms, 338, 309},
    {"oShoes_f_blackSneakers", 153, 8, kShoes, 124, 735},
    {"oShoes_f_glitterSandals", 155, 8, kShoes, 101, 1},
    {"oShoes_f_goldSandals", 156, 8, kShoes, 745, 330},
    {"oShoes_f_kneeHighs", 157, 8, kShoes, 324, 400},
    {"oShoes_f_uggs", 158, 8, kShoes, 258, 429},
    {"oShoes_f_whiteSneakers", 161, 8, kShoes, 687, 608},
    {"oShoes_f_whiteSocks", 162, 8, kShoes, 291, 414},
    {"oShoes_m_blackFormalShoes", 163, 7, kShoes, 659, 109},
    {"oShoes_m_blackSneakers", 167, 7, kShoes, 138, 603},
    {"oShoes_m_brownFormalShoes", 168, 7, kShoes, 642, 141},
    {"oShoes_m_sneakers", 169, 7, kShoes, 257, 38},
    {"oTop_beltedSkaterDress", 171, 12, kTop, 263, 506},
    {"oTop_beltedSkaterDressRed", 175, 12, kTop, 185, 344},
    {"oTop_fem_blackVest", 177, 12, kTop, 676, 431},
    {"oTop_fem_blueCrop", 180, 12, kTop, 616, 653},
    {"oTop_fem_offShoulderBlue", 181, 12, kTop, 672, 571},
    {"oTop_fem_offShoulderDress_Black", 184, 12, kTop, 94, 146},
    {"oTop_fem_offShoulderGrey", 185, 12, kTop, 29, 352},
    {"oTop_fem_offShoulderPink", 186, 12, kTop, 477, 554},
    {"oTop_fem_purpleCrop", 187, 12, kTop, 416, 631},
    {"oTop_fem_SilkySlitDress_glitterGrey", 188, 12, kTop, 704, 651},
    {"oTop_fem_SilkySlitDress_lilac", 190, 12, kTop, 306, 748},
    {"oTop_fem_SilkySlitDress_pink", 191, 12, kTop, 311, 238},
    {"oTop_fem_SilkySlitDress_turq", 192, 12, kTop, 565, 72},
    {"oTop_fem_whiteVest", 194, 12, kTop, 577, 582},
    {"oTop_mal_blackJacket", 196, 11, kTop, 442, 289},
    {"oTop_mal_blackShirt", 197, 11, kTop, 418, 456},
    {"oTop_mal_greyTee", 198, 11, kTop, 77, 698},
    {"oTop_mal_redShirt", 203, 11, kTop, 756, 488},
    {"oTop_mal_trackTop_black", 205, 11, kTop, 395, 666},
    {"oTop_mal_trackTop_lgrey", 208, 11, kTop, 397, 155},
    {"oTop_mal_turqShirt", 209, 11, kTop, 711, 643},
    {"oTop_mal_whiteTee", 210, 11, kTop, 594, 147},
};

// Avatar variable that holds an item's idle sprite; eyes and mouth have only this one slot.
const char* IdleSlot(Kind k)
{
    return k == kTop       ? "topIdle"
           : k == kBottoms ? "bottomsIdle"
           : k == kShoes   ? "shoesIdle"
           : k == kEyes    ? "eyes"
                           : "mouth";
}
// Only garments have walk slots; any other kind falls through to "shoesWalk", so it is called only
// for garments.
const char* WalkSlot(Kind k)
{
    return k == kTop ? "topWalk" : k == kBottoms ? "bottomsWalk" : "shoesWalk";
}

CInstance* Avatar(Game& game)
{
    return game.First(kAvatar);
}

// A new game, then a dressing room.
void StartIn(Game& game, const std::string& save, int room)
{
    // A failed ASSERT here only returns from StartIn, and the calling test carries on; the room
    // check at the end is what shows a bad start.
    ASSERT_TRUE(game.NewGame(save));
    game.Frame();
    // ClickInto has to succeed after the first frame before the room is changed.
    ASSERT_TRUE(game.ClickInto(960, 670, 2));
    game.GotoRoom(room);
    // Two frames let the room change take effect before the room is checked.
    game.Frame(2);
    ASSERT_EQ(game.Room(), room);
}

// The whole file as raw bytes; a file that cannot be opened reads as empty.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

GAME_TEST(Wardrobe, EveryItemPutsItselfOnTheAvatarMarksSavedAndSavesAgainWhenWornAgain)
{
    Game game;
    const std::string save = game.Dir() + "/save.dat";
    StartIn(game, save, 3);
    CInstance* a = Avatar(game);
    // Tracks the current room, which starts as 3 from StartIn; the loop changes rooms only when an
    // item's room differs, so kItems needs no particular order.
    int room = 3;
    for (const Item& item : kItems) {
        SCOPED_TRACE(item.name);
        if (item.room != room) {
            game.GotoRoom(item.room);
            game.Frame(2);
            room = item.room;
        }
        ASSERT_EQ(game.Room(), item.room);
        CInstance* on = game.First(item.object);
        ASSERT_NE(on, nullptr);
        // A face item puts this sprite index on the avatar, so it is read before the click.
        const double own = game.Real(on, "sprite_index");
        const auto [x, y] = game.PointOn(on);
        // Before each item every slot is cleared to kEmpty and the under slots get known values
        // (623, 360), so the checks below see only this item's effect.
        for (const char* s : {"topIdle", "topWalk", "bottomsIdle", "bottomsWalk", "shoesIdle", "shoesWalk", "eyes",
                              "mouth"})
            game.Set(a, s, VXRValue(kEmpty));
        game.Set(a, "under", VXRValue(623));
        game.Set(a, "underWalk", VXRValue(360));
        // Each item is worn twice; the saved flag and the file are reset every time, so the second
        // click on an already-worn item must also write a fresh save.
        for (int wear = 0; wear < 2; ++wear) {
            game.SetGlobal("saved", VXRValue(false));
            std::filesystem::remove(save);
            // The play count for 0 has to rise by exactly one per click.
            const int clicks = game.Plays(0);
            game.Click(x, y);
            // After the click the pointer goes back to (5,700), the spot these tests use to leave
            // every item.
            game.MoveTo(5, 700);
            EXPECT_EQ(game.Plays(0), clicks + 1);
            if (item.kind == kEyes || item.kind == kMouth) {
                EXPECT_DOUBLE_EQ(game.Real(a, IdleSlot(item.kind)), own);
                // A face item is also expected to have its own gender set to 1.
                EXPECT_DOUBLE_EQ(game.Real(on, "gender"), 1);
            } else {
                EXPECT_DOUBLE_EQ(game.Real(a, IdleSlot(item.kind)), item.idle);
                EXPECT_DOUBLE_EQ(game.Real(a, WalkSlot(item.kind)), item.walk);
            }
            // A top clears under and underWalk to kEmpty; any other kind leaves 623 and 360 alone.
            EXPECT_DOUBLE_EQ(game.Real(a, "under"), item.kind == kTop ? kEmpty : 623);
            EXPECT_DOUBLE_EQ(game.Real(a, "underWalk"), item.kind == kTop ? kEmpty : 360);
            EXPECT_DOUBLE_EQ(game.GlobalReal("saved"), 1);
            EXPECT_TRUE(std::filesystem::is_regular_file(save)) << "wear " << wear;
        }
    }
}

GAME_TEST(Wardrobe, ClothingShowsItsWalkingSpriteWhileTheAvatarWalks)
{
    Game game;
    StartIn(game, game.Dir() + "/save.dat", 7);
    CInstance* a = Avatar(game);
    // The character panel would stop the avatar at once.
    game.SetGlobal("inventory", VXRValue(0));
    for (int room : {7, 8, 9, 10, 11, 12}) {
        SCOPED_TRACE(room);
        game.GotoRoom(room);
        game.Frame(2);
        ASSERT_EQ(game.Room(), room);
        // Toggling true, false, true checks the switch in both directions.
        for (bool walking : {true, false, true}) {
            game.Set(a, "walking", VXRValue(walking));
            // Enough speed that the step keeps the walk, too little to go anywhere.
            game.Set(a, "speed", VXRValue(walking ? 1e-3 : 0));
            game.Frame();
            int shown = 0;
            for (const Item& item : kItems) {
                if (item.room != room) continue;
                CInstance* on = game.First(item.object);
                ASSERT_NE(on, nullptr);
                // Every item in the room shows its walk sprite while walking and its idle sprite
                // otherwise, and stays at depth 0.
                EXPECT_DOUBLE_EQ(game.Real(on, "sprite_index"), walking ? item.walk : item.idle) << item.name;
                EXPECT_DOUBLE_EQ(game.Real(on, "depth"), 0);
                ++shown;
            }
            // At least four items per room, so a room whose items are missing cannot pass with
            // nothing checked.
            EXPECT_GE(shown, 4);
        }
    }
}

GAME_TEST(Wardrobe, MouthsShowAtDoubleSizeAndSoundOnEnteringAndLeavingEyesOnlyOnEntering)
{
    Game game;
    StartIn(game, game.Dir() + "/save.dat", 4);
    // The pointer is parked away from every item first, so the first move onto an item counts as
    // an entry.
    game.MoveTo(5, 700);
    game.Frame();
    struct Case {
        int room, object;
        double rest, hover;
        int leaveSounds;
    } const cases[] = {{4, 119, 2, 2.05, 1}, {4, 146, 2, 2.05, 1}, {3, 107, 1, 1.05, 0}, {5, 82, 1, 1.05, 0},
                       {6, 83, 1, 1.05, 0},  {12, 180, 1, 1.05, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // Cases that share a room are listed together, so the room is changed only when it
        // differs.
        if (game.Room() != c.room) {
            game.GotoRoom(c.room);
            game.Frame(2);
        }
        CInstance* on = game.First(c.object);
        ASSERT_NE(on, nullptr);
        EXPECT_FLOAT_EQ(game.Real(on, "image_xscale"), c.rest);
        const auto [x, y] = game.PointOn(on);
        // The count for sound 2 must rise by one on entering and, for mouths, by one more on
        // leaving.
        const int sounds = game.Plays(2);
        game.MoveTo(x, y);
        game.Frame();
        EXPECT_FLOAT_EQ(game.Real(on, "image_xscale"), c.hover);
        EXPECT_FLOAT_EQ(game.Real(on, "image_yscale"), c.hover);
        EXPECT_EQ(game.Plays(2), sounds + 1);
        game.MoveTo(5, 700);
        game.Frame();
        EXPECT_FLOAT_EQ(game.Real(on, "image_xscale"), c.rest);
        EXPECT_FLOAT_EQ(game.Real(on, "image_yscale"), c.rest);
        EXPECT_EQ(game.Plays(2), sounds + 1 + c.leaveSounds);
    }
}

// Where a face item's drawn feature is at rest: its middle, and just inside its top and bottom
// edges, which the hover moves the most (the item grows about its origin at the avatar's feet).
std::vector<std::pair<int, int>> FeaturePoints(Game& game, CInstance* on)
{
    // The instance's sprite_index is passed to each sprite_get_* built-in to read that sprite's
    // origin and bounding box.
    const VXRValue sprite = game.Get(on, "sprite_index");
    auto of = [&](const char* query) {
        const VXRValue v = game.CallBuiltin(query, {sprite});
        return REAL_RValue(&v);
    };
    const double scale = game.Real(on, "image_xscale"), x = game.Real(on, "x"), y = game.Real(on, "y");
    const double ox = of("sprite_get_xoffset"), oy = of("sprite_get_yoffset");
    // Adding 1 turns the inclusive right and bottom edges into exclusive ends, so the middle falls
    // midway across the box.
    const double left = of("sprite_get_bbox_left"), right = of("sprite_get_bbox_right") + 1;
    const double top = of("sprite_get_bbox_top"), bottom = of("sprite_get_bbox_bottom") + 1;
    // Screen x is the instance x plus the box middle's distance from the origin, scaled: with x
    // 100, left 10, right 29+1, origin 16 and scale 2 it gives 100 + (20 - 16) * 2 = 108.
    const int mx = static_cast<int>(std::floor(x + ((left + right) / 2 - ox) * scale));
    auto at = [&](double row) { return static_cast<int>(std::floor(y + (row - oy) * scale)); };
    // The middle, then half a pixel inside the top and the bottom edge, each mapped to a screen
    // row the same way as x.
    return {{mx, at((top + bottom) / 2)}, {mx, at(top + 0.5)}, {mx, at(bottom - 0.5)}};
}

GAME_TEST(Wardrobe, APointerRestingOnAFaceItemHoversItOnceAndLeavingRestsIt)
{
    Game game;
    StartIn(game, game.Dir() + "/save.dat", 3);
    game.MoveTo(5, 700);
    game.Frame();
    // Only one screenshot is kept, for the first mouth hovered.
    bool shot = false;
    for (int room : {3, 4}) {
        game.GotoRoom(room);
        game.Frame(2);
        ASSERT_EQ(game.Room(), room);
        // Room 4 holds the mouths, which rest and hover at twice the scale of the items in room 3.
        const double rest = room == 4 ? 2 : 1, hover = room == 4 ? 2.05 : 1.05;
        std::vector<CInstance*> items;
        for (const Item& item : kItems)
            if (item.room == room) items.push_back(game.First(item.object));
        // Per kItems, room 4 shows nine mouths and room 3 four eyes.
        ASSERT_EQ(items.size(), room == 4 ? 9u : 4u);
        for (CInstance* on : items) {
            ASSERT_NE(on, nullptr);
            for (const auto& [x, y] : FeaturePoints(game, on)) {
                SCOPED_TRACE("object " + std::to_string(on->i_objectindex) + " at (" + std::to_string(x) + "," +
                             std::to_string(y) + ")");
                const int sounds = game.Plays(2);
                game.MoveTo(x, y);
                // Scales are kept as floats.
                auto scaled = [&](CInstance* i, double by) {
                    return static_cast<float>(game.Real(i, "image_xscale")) == static_cast<float>(by) &&
                           static_cast<float>(game.Real(i, "image_yscale")) == static_cast<float>(by);
                };
                int hovered = 0, othersHovered = 0;
                // With the pointer held still for 30 frames, the item must stay hovered on every
                // frame and no other item may leave its rest scale.
                for (int frame = 0; frame < 30; ++frame) {
                    game.Frame();
                    hovered += scaled(on, hover);
                    for (CInstance* other : items) othersHovered += other != on && !scaled(other, rest);
                }
                EXPECT_EQ(hovered, 30);
                EXPECT_EQ(othersHovered, 0);
                EXPECT_EQ(game.Plays(2), sounds + 1) << "one entry, no leaving";
                // The comma operator keeps the screenshot and sets `shot` in one statement, so it
                // happens once.
                if (room == 4 && !shot) game.KeepScreen("mouth_hovered"), shot = true;
                game.MoveTo(5, 700);
                game.Frame();
                EXPECT_TRUE(scaled(on, rest));
                // Mouths sound on leaving too.
                EXPECT_EQ(game.Plays(2), sounds + (room == 4 ? 2 : 1));
            }
        }
    }
}

GAME_TEST(Wardrobe, TheScriptCreatesOnlyTheMissingOfItsSevenObjectsEachAtItsPlace)
{
    Game game;
    StartIn(game, game.Dir() + "/save.dat", 5);
    // The panel puts itself at depth 1 when it is created.
    struct Place {
        int object, x, y;
        double depth;
    } const row[] = {{46, 0, 0, 1},     {136, 130, 215, 0}, {178, 200, 215, 0}, {271, 270, 215, 0},
                     {337, 340, 215, 0}, {204, 410, 215, 0}, {307, 480, 215, 0}, {14, 550, 215, 0}};
    // The script must not change inventory; it is checked again after the call.
    game.SetGlobal("inventory", VXRValue(3));
    // The room holds the tabs but no panel; two tabs go.
    ASSERT_EQ(game.Count(46), 0);
    // Two tabs are destroyed, so the script has to recreate exactly those while the others keep
    // their instances.
    game.CallBuiltin("instance_destroy", {VXRValue(178)});
    game.CallBuiltin("instance_destroy", {VXRValue(307)});
    std::vector<int> idsBefore;
    for (const Place& p : row)
        idsBefore.push_back(game.First(p.object) != nullptr ? game.First(p.object)->i_id : -1);
    // The script runs with the avatar as self.
    VXRValue result = game.CallBuiltin("script_execute", {VXRValue(100005)}, Avatar(game));
    // Only the low 24 bits of the kind give the value type; the script returns undefined.
    EXPECT_EQ(result.kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_UNDEFINED));
    for (size_t k = 0; k < std::size(row); ++k) {
        SCOPED_TRACE(row[k].object);
        // Exactly one of each: missing objects are created, present ones are not duplicated.
        ASSERT_EQ(game.Count(row[k].object), 1);
        CInstance* i = game.First(row[k].object);
        if (idsBefore[k] >= 0) EXPECT_EQ(i->i_id, idsBefore[k]);
        EXPECT_DOUBLE_EQ(game.Real(i, "x"), row[k].x);
        EXPECT_DOUBLE_EQ(game.Real(i, "y"), row[k].y);
        EXPECT_DOUBLE_EQ(game.Real(i, "depth"), row[k].depth);
    }
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 3);
}

GAME_TEST(Wardrobe, AClickWhoseSaveCannotBeWrittenStillDressesTheAvatarAndKeepsThePreviousFile)
{
    Game game;
    const std::string folder = game.Dir() + "/saves";
    // A folder of its own, so its permissions can be taken away without touching the rest of the
    // test directory.
    std::filesystem::create_directories(folder);
    const std::string save = folder + "/save.dat";
    StartIn(game, save, 12);
    const std::string before = Bytes(save);
    // The new game in StartIn must already have written a save, which becomes the file that has to
    // survive.
    ASSERT_FALSE(before.empty());
    // The test depends on this succeeding before the folder and the file are made read-only.
    ASSERT_TRUE(gameharness::GiveUpFileOverrides());
    ::chmod(folder.c_str(), 0555);
    ::chmod(save.c_str(), 0444);
    game.SetGlobal("saved", VXRValue(false));
    CInstance* top = game.First(180);
    const auto [x, y] = game.PointOn(top);
    game.Click(x, y);
    // The click still dresses the avatar (616 is the idle sprite listed for object 180) and still
    // sets saved, even though the write fails.
    EXPECT_DOUBLE_EQ(game.Real(Avatar(game), "topIdle"), 616);
    EXPECT_DOUBLE_EQ(game.GlobalReal("saved"), 1);
    // The failure message may go to either output stream, so both are searched.
    EXPECT_TRUE(game.OutHas("Game save failed, " + save) || game.ErrHas("Game save failed, " + save));
    // The previous save is byte for byte unchanged; these checks do not abort, so the permissions
    // below are always restored.
    EXPECT_EQ(Bytes(save), before);
    ::chmod(folder.c_str(), 0755);
    ::chmod(save.c_str(), 0644);
}

}  // namespace
