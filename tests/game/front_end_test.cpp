// The main menu, the save slots and the navigation buttons in the running game, driven as a player
// drives them.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include "game/harness.h"
#include "instance/instance.h"
#include "support/temp_dirs.h"
#include "value/conversions.h"

using gameharness::Game;

namespace {

// Object indices the tests look up; kNewSave is counted in the bad-save test to show the main
// menu's new-save object is still present exactly once after each refused load.
constexpr int kAvatar = 26, kNewSave = 8, kLoadGame = 9, kEnterWorld = 13;
// Expected exactly once on the error stream when the game starts, compared as a whole line by
// Lines.
constexpr const char* kNotice =
    "IMPORTANT NOTICE! You are currently playing our OLD ENGINE DEMO. This game is in no way a reflection of the "
    "capabilities, features or gameplay that you will experience in our FULL GAME.";
// Printed when the player presses the enter-world button with no save file chosen; no load is
// attempted.
constexpr const char* kOops = "Oops! Please select a save to load, or start a new game";
// Printed on each press of save and exit, also when the write itself fails, which is why the
// failing case expects a count of two.
constexpr const char* kSaved =
    "Game Saved. It is now safe to close the application, or press Esc to return to the main menu.";
// Where the buttons stand: the play row in the world rooms, the main menu's slots.
constexpr int kRowY = 670, kClothesX = 960, kHomeX = 1020, kSettingsX = 1080, kRoomSelectX = 1140, kSaveExitX = 1200;

// Reads the whole file in binary so saves can be compared byte for byte; a file that cannot be
// opened yields an empty string.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts lines that equal the text exactly, so a message printed twice counts 2 and a line that
// only contains the text counts 0.
int Lines(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
}

// True if either console stream contains the text, for messages whose stream the tests do not fix.
bool ConsoleNames(const Game& game, const std::string& text)
{
    return game.OutHas(text) || game.ErrHas(text);
}

// The white pixels of the save label's band (GUI y 533 to 553).
std::vector<bool> WhiteInLabelBand(const Game& game)
{
    // The read-back is taken as 1280 pixels wide with four bytes per pixel, red first; the result
    // has 20 rows of 1280 flags, row by row.
    const std::vector<uint8_t> screen = game.Screen();
    std::vector<bool> white;
    for (int y = 533; y < 553; ++y)
        for (int x = 0; x < 1280; ++x) {
            // Pixel (x, y) starts at byte (y * 1280 + x) * 4; for example (20, 533) starts at byte
            // 2729040. Only the three colour bytes are tested, the fourth is ignored.
            const uint8_t* p = &screen[(static_cast<size_t>(y) * 1280 + x) * 4];
            white.push_back(p[0] > 230 && p[1] > 230 && p[2] > 230);
        }
    return white;
}

// The columns whose pixels turned white between two read-backs of the band: first and last.
std::pair<int, int> NewWhiteColumns(const std::vector<bool>& before, const std::vector<bool>& after)
{
    // Both stay -1 when no pixel turned white. Pixels already white in the earlier read-back are
    // skipped, so the menu's own white drawing does not count. Both vectors must come from
    // WhiteInLabelBand so their sizes match.
    int first = -1, last = -1;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] && !before[i]) {
            // The flat index modulo the row width gives the column, whatever the row.
            const int x = static_cast<int>(i % 1280);
            if (first < 0 || x < first) first = x;
            last = std::max(last, x);
        }
    return {first, last};
}

GAME_TEST(MainMenu, TheGameStartsOnTheMainMenuWithItsNoticeAndAnEmptySaveLabel)
{
    Game game;
    EXPECT_EQ(game.Room(), 0);
    EXPECT_EQ(Lines(game.Err(), kNotice), 1);
    EXPECT_EQ(game.GlobalText("filename"), "");
    // The label's draw_text calls are recorded from here so the loop can show none lands at GUI
    // (20, 535) while the file name is empty.
    EXPECT_EQ(game.Real(game.First(6), "visible"), 1);
    // Nothing of the label is drawn.
    game.Watch("draw_text");
    game.Frame(2);
    for (const gameharness::Call& c : game.Calls("draw_text"))
        EXPECT_FALSE(c.args.size() >= 2 && c.args[0] == 20 && c.args[1] == 535) << c.texts.back();
}

GAME_TEST(SaveSlots, APickedFileIsShownWholeKeptThroughACancelAndEnteringTheWorldRestoresItsRoom)
{
    Game game;
    // The long folder name makes the path wider than 600 pixels, so the label check proves the
    // path is drawn whole rather than cut.
    const std::string folder = game.Dir() + "/a folder with a rather long name for the label to show whole";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/save.dat";
    // A game saved in the second room with the avatar placed, then Escape to the main menu.
    ASSERT_TRUE(game.NewGame(path));
    // The room-select screen, then the button at x 440, which the navigation table maps to room
    // 15; the save therefore records room 15.
    ASSERT_TRUE(game.ClickInto(kRoomSelectX, kRowY, 19));
    ASSERT_TRUE(game.ClickInto(440, 360, 15));
    CInstance* avatar = game.First(kAvatar);
    // The room button's release lands on the new room's floor and starts a walk: it is stopped.
    game.Set(avatar, "walking", VXRValue(false));
    game.Set(avatar, "speed", VXRValue(0));
    game.Set(avatar, "x", VXRValue(333));
    game.Set(avatar, "y", VXRValue(444));
    game.SetGlobal("vol", VXRValue(0.7));
    // Saves the moved avatar and the volume, then Escape goes back to the main menu, where the
    // file name is cleared.
    game.Click(kSaveExitX, kRowY);
    game.Key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(game.Room(), 0);
    ASSERT_EQ(game.GlobalText("filename"), "");
    game.Frame();
    // The band with no label drawn, the baseline for finding the columns the label turns white.
    const std::vector<bool> empty = WhiteInLabelBand(game);

    game.Watch("draw_text");
    // The music plays, as the music button starts it.
    game.CallBuiltin("audio_play_sound", {VXRValue(1), VXRValue(1), VXRValue(false)});
    const int runs = game.DialogRuns();
    // Queues the answer for the next dialog run; the click at (640, 420) opens that dialog.
    game.AnswerDialog(runs + 1, path);
    game.Click(640, 420);
    EXPECT_EQ(game.DialogRuns(), runs + 1);
    EXPECT_EQ(game.GlobalText("filename"), path);
    EXPECT_EQ(game.Room(), 0);
    // A second dialog, cancelled, keeps the first file.
    game.CancelDialog(runs + 2);
    game.Click(640, 420);
    EXPECT_EQ(game.DialogRuns(), runs + 2);
    EXPECT_EQ(game.GlobalText("filename"), path);
    game.MoveTo(900, 200);
    game.Frame();
    if (const char* keep = std::getenv("GAME_SCREENSHOT")) game.SaveScreen(keep);
    // The label: the whole path in white from GUI x 20, as wide as the default font draws it.
    int labels = 0;
    for (const gameharness::Call& c : game.Calls("draw_text"))
        if (c.args.size() == 3 && c.args[0] == 20 && c.args[1] == 535) {
            EXPECT_EQ(c.texts[2], path);
            ++labels;
        }
    EXPECT_GT(labels, 0);
    // The label should start within a few pixels after x 20 and end near 20 plus its measured
    // width; the slack allows for blank space at the glyph edges.
    const auto [first, last] = NewWhiteColumns(empty, WhiteInLabelBand(game));
    VXRValue widthValue = game.CallBuiltin("string_width", {VXRValue(path.c_str())});
    const double width = REAL_RValue(&widthValue);
    EXPECT_GT(width, 600);
    EXPECT_GE(first, 20);
    EXPECT_LE(first, 24);
    EXPECT_GE(last, 20 + width - 12);
    EXPECT_LE(last, 20 + width + 2);

    // Enter the world: the globals of the press first, the saved game at the next step.
    game.ForgetSoundCalls();
    // Entering the world is split over press and release: the press sets the globals and pauses
    // the music while the room stays 0, and the load happens at the release's step.
    game.MoveTo(640, 510);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    EXPECT_EQ(game.Room(), 0);
    EXPECT_TRUE(game.Plays(0) == 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("loaded"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
    EXPECT_DOUBLE_EQ(game.GlobalReal("script_running"), 0);
    const auto paused = game.Calls("audio_pause_sound");
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].args, std::vector<double>{1});
    VXRValue isPaused = game.CallBuiltin("audio_is_paused", {VXRValue(1)});
    EXPECT_TRUE(BOOL_RValue(&isPaused));
    game.ButtonUp();
    game.Frame();
    EXPECT_EQ(game.Room(), 15);
    avatar = game.First(kAvatar);
    ASSERT_NE(avatar, nullptr);
    // Where it was saved, and one step of 3 pixels on towards the release, which landed on the
    // floor of the loaded room.
    const double dx = 640 - 333, dy = 510 - 444, d = std::hypot(dx, dy);
    EXPECT_NEAR(game.Real(avatar, "x"), 333 + 3 * dx / d, 1e-3);
    EXPECT_NEAR(game.Real(avatar, "y"), 444 + 3 * dy / d, 1e-3);
    EXPECT_DOUBLE_EQ(game.GlobalReal("vol"), 0.7);
    EXPECT_EQ(game.GlobalText("filename"), path);
    EXPECT_EQ(game.Count(347), 1);
}

GAME_TEST(SaveSlots, EnteringTheWorldWithoutAFileOnlySaysSo)
{
    Game game;
    // Recording game_load shows the missing file stops the press before any load call is made.
    game.Watch("game_load");
    game.Click(640, 510);
    game.Frame(2);
    EXPECT_EQ(Lines(game.Err(), kOops), 1);
    EXPECT_TRUE(game.Calls("game_load").empty());
    EXPECT_EQ(game.Plays(0), 0);
    EXPECT_TRUE(game.Calls("audio_pause_sound").empty());
    EXPECT_EQ(game.Room(), 0);
    EXPECT_DOUBLE_EQ(game.GlobalReal("loaded"), 0);
    // Only the low 24 bits of kind are compared, so the check is that mode was never assigned.
    EXPECT_EQ(game.Global("mode").kind & 0xFFFFFF, static_cast<uint32_t>(VALUE_UNSET));
}

GAME_TEST(SaveSlots, ABadSaveIsRefusedNamingTheFileQueuesNothingAndStaysAsItWas)
{
    Game game;
    const std::string good = game.Dir() + "/good.dat";
    ASSERT_TRUE(game.NewGame(good));
    game.Key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(game.Room(), 0);
    const std::string saved = Bytes(good);
    ASSERT_GT(saved.size(), 64u);
    std::string otherGame = saved;
    otherGame[4] = static_cast<char>(otherGame[4] + 1);  // the game id after the version
    std::string random(4096, '\0');
    // A fixed seed gives the same 4096 bytes on every run; each 32-bit draw is cut to a char.
    std::mt19937 bytes(47);
    for (char& c : random) c = static_cast<char>(bytes());
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"truncated", saved.substr(0, saved.size() / 2)},
        {"random bytes", random},
        {"empty", ""},
        {"another game", otherGame},
    };
    // Each bad file is picked through the dialog like a real save, then entering the world must
    // reject it at once with a message naming the path and leave the file untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = game.Dir() + "/" + c.name + ".dat";
        std::ofstream(path, std::ios::binary) << c.bytes;
        game.AnswerDialog(game.DialogRuns() + 1, path);
        game.Click(640, 420);
        ASSERT_EQ(game.GlobalText("filename"), path);
        game.Click(640, 510);
        game.Frame(2);
        EXPECT_TRUE(ConsoleNames(game, "Game load failed, " + path + " is not a save this game can load"));
        // This message would mean the load was queued before being rejected; the file must be
        // refused before that.
        EXPECT_FALSE(ConsoleNames(game, "Game load refused")) << "it was queued";
        EXPECT_EQ(game.Room(), 0);
        EXPECT_EQ(Bytes(path), c.bytes);
        EXPECT_EQ(game.Count(kNewSave), 1);
    }
}

GAME_TEST(SaveAndExit, RewritesTheFileAndSaysSoAndAFolderThatCannotBeWrittenKeepsThePreviousFile)
{
    Game game;
    const std::string folder = game.Dir() + "/saves";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/save.dat";
    ASSERT_TRUE(game.NewGame(path));
    game.Frame();
    // The bytes of the save made by NewGame, to show save and exit rewrites the file.
    const std::string first = Bytes(path);
    game.Set(game.First(kAvatar), "x", VXRValue(222));
    game.ForgetSoundCalls();
    game.Click(kSaveExitX, kRowY);
    EXPECT_EQ(game.Room(), 1);
    EXPECT_EQ(Lines(game.Err(), kSaved), 1);
    EXPECT_EQ(game.Plays(0), 1);
    const std::string second = Bytes(path);
    EXPECT_NE(second, first);

    ASSERT_TRUE(gameharness::GiveUpFileOverrides());
    ::chmod(folder.c_str(), 0555);
    ::chmod(path.c_str(), 0444);
    // A new x makes the next save's bytes differ, so unchanged bytes on disk show that the write
    // failed, not that it wrote the same content.
    game.Set(game.First(kAvatar), "x", VXRValue(111));
    game.Click(kSaveExitX, kRowY);
    EXPECT_EQ(Lines(game.Err(), kSaved), 2);
    EXPECT_TRUE(ConsoleNames(game, "Game save failed, " + path));
    EXPECT_EQ(Bytes(path), second);
    ::chmod(folder.c_str(), 0755);
    ::chmod(path.c_str(), 0644);
}

GAME_TEST(Navigation, HomeStopsTheWalkingAvatarAndStandsItInTheHomeRoom)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    ASSERT_TRUE(game.ClickInto(kRoomSelectX, kRowY, 19));
    ASSERT_TRUE(game.ClickInto(640, 360, 16));
    CInstance* avatar = game.First(kAvatar);
    // The pointer off the floor, so the walk is not steered.
    game.MoveTo(kHomeX, kRowY);
    game.Frame();
    game.Set(avatar, "walking", VXRValue(true));
    game.Set(avatar, "direction", VXRValue(0));
    game.Set(avatar, "speed", VXRValue(3));
    game.SetGlobal("inventory", VXRValue(1));
    const double x = game.Real(avatar, "x");
    game.Frame();
    // Direction 0 at speed 3 moves x by exactly 3 in one frame, proving the avatar walks before
    // Home is pressed.
    ASSERT_DOUBLE_EQ(game.Real(avatar, "x"), x + 3);
    ASSERT_TRUE(game.ClickInto(kHomeX, kRowY, 1));
    // Extra frames let the home room start and let any leftover walk act, so the checks see the
    // avatar at rest.
    game.Frame(3);
    avatar = game.First(kAvatar);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "x"), 640);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "y"), 200);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "speed"), 0);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "walking"), 0);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "visible"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 0);
}

GAME_TEST(Navigation, SettingsOnlyWithTheAvatarShownAndReturnHomeComesBack)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame();
    CInstance* avatar = game.First(kAvatar);
    // Hidden avatar: the settings and wardrobe buttons do nothing (save and exit neither).
    game.Set(avatar, "visible", VXRValue(false));
    game.ForgetSoundCalls();
    const size_t errLines = game.Err().size();
    // With the avatar hidden none of these buttons reacts: no room change, no click sound and no
    // new error lines, so save and exit printed nothing either.
    for (int x : {kSettingsX, kClothesX, kSaveExitX}) {
        game.Click(x, kRowY);
        game.Frame();
        EXPECT_EQ(game.Room(), 1) << x;
    }
    EXPECT_EQ(game.Plays(0), 0);
    EXPECT_EQ(game.Err().size(), errLines);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);

    game.Set(avatar, "visible", VXRValue(true));
    game.MoveTo(kSettingsX, kRowY);
    game.Frame();
    game.ForgetSoundCalls();
    game.ButtonDown();
    game.Frame();
    // Settings changes the room on the press alone, before the release.
    ASSERT_EQ(game.Room(), 14);
    EXPECT_EQ(game.Plays(0), 1);
    EXPECT_DOUBLE_EQ(game.Real(game.First(kAvatar), "visible"), 0);
    // Room 14's start made play mode's row, which leaves at its first step there.
    for (int o : {165, 297, 402, 10, 292}) EXPECT_EQ(game.Count(o), 1) << o;
    game.ButtonUp();
    game.Frame();
    for (int o : {165, 297, 402, 10, 292}) EXPECT_EQ(game.Count(o), 0) << o;
    // Return home: standing at (640,200), shown, in play mode.
    game.MoveTo(640, 600);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    ASSERT_EQ(game.Room(), 1);
    avatar = game.First(kAvatar);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "x"), 640);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "y"), 200);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "visible"), 1);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
    // The release lands on the home room's floor: the avatar sets off towards it.
    game.ButtonUp();
    game.Frame(2);
    // The release point's y becomes the walk target, and after two frames the avatar has already
    // moved down from 200.
    EXPECT_DOUBLE_EQ(game.Real(avatar, "target_y"), 600);
    EXPECT_GT(game.Real(avatar, "y"), 200);
    for (int o : {165, 297, 402, 10, 292}) EXPECT_EQ(game.Count(o), 1) << o;
}

GAME_TEST(Navigation, RoomSelectionLeadsThroughTheFiveRoomButtonsToTheirRoomsBesideTheSpawnPoint)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame();
    struct Case {
        int object;
        int x;
        int frame;
        int room;
    } const cases[] = {{18, 240, 0, 1}, {20, 440, 1, 15}, {21, 640, 2, 16}, {29, 840, 3, 17}, {30, 1040, 4, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        game.ForgetSoundCalls();
        ASSERT_TRUE(game.ClickInto(kRoomSelectX, kRowY, 19));
        // Plays(0) counts the click sound, so room selection must open without it.
        EXPECT_EQ(game.Plays(0), 0) << "room selection plays no click";
        CInstance* button = game.First(c.object);
        ASSERT_NE(button, nullptr);
        EXPECT_DOUBLE_EQ(game.Real(button, "image_index"), c.frame);
        EXPECT_DOUBLE_EQ(game.Real(button, "route"), c.room);
        // The room starts at the end of the press's frame; the release then lands on its floor
        // and starts a walk.
        game.MoveTo(c.x, 360);
        game.Frame();
        game.ButtonDown();
        game.Frame();
        ASSERT_EQ(game.Room(), c.room);
        CInstance* avatar = game.First(kAvatar);
        // The spawn point of room 19 is at (640,300).
        EXPECT_DOUBLE_EQ(game.Real(avatar, "x"), 640);
        EXPECT_DOUBLE_EQ(game.Real(avatar, "y"), 310);
        EXPECT_DOUBLE_EQ(game.Real(avatar, "visible"), 1);
        EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 1);
        game.ButtonUp();
        game.Frame();
        // In each destination room object 297 is present once after the release, as in the home
        // room.
        EXPECT_EQ(game.Count(297), 1);
    }
}

GAME_TEST(Navigation, TheWardrobeButtonOpensTheCharacterPanelInTheModelsRoomWithTheAvatarHidden)
{
    Game game;
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame();
    game.Set(game.First(kAvatar), "walking", VXRValue(true));
    game.Set(game.First(kAvatar), "speed", VXRValue(2));
    // The wardrobe button takes the game to room 2.
    ASSERT_TRUE(game.ClickInto(kClothesX, kRowY, 2));
    game.Frame();
    CInstance* avatar = game.First(kAvatar);
    // Inventory 4 is the value at which the finish panel shows the character panel, and the walk
    // is cleared along with hiding the avatar.
    EXPECT_DOUBLE_EQ(game.GlobalReal("inventory"), 4);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "visible"), 0);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "walking"), 0);
    EXPECT_DOUBLE_EQ(game.Real(avatar, "speed"), 0);
}

}  // namespace
