// The harness runs the game as a player would: room 0 starts, frames step, the pointer reaches an
// instance under it, a key and a room change reach the runner, the screen reads back.
#include "game/harness.h"

#include <cstdlib>

#include "instance/instance.h"

using gameharness::Game;

namespace {

constexpr int kNewSave = 8;  // oButton_newSave at (640,330)

GAME_TEST(GameHarness, TheGameStartsInRoomZeroAndThePointerReachesTheButtonUnderIt)
{
    Game game;
    EXPECT_EQ(game.Room(), 0);
    ASSERT_EQ(game.Count(kNewSave), 1);
    CInstance* button = game.First(kNewSave);
    EXPECT_FLOAT_EQ(game.Real(button, "x"), 640);
    // Away from it, then onto it: the runner's mouse stage sees it over the button.
    game.MoveTo(10, 10);
    game.Frame(2);
    EXPECT_EQ(button->m_nMouseOver & 1, 0);
    game.MoveTo(640, 330);
    game.Frame();
    EXPECT_EQ(button->m_nMouseOver & 1, 1);
    // A watched built-in is recorded and still runs.
    game.CallBuiltin("audio_play_sound", {VXRValue(0.0), VXRValue(1.0), VXRValue(false)});
    EXPECT_EQ(game.Plays(0), 1);
    // The frame reads back at the window's size, the main menu's backdrop in it.
    const std::vector<uint8_t> screen = game.Screen();
    EXPECT_EQ(screen.size(), 1280u * 720u * 4u);
    if (const char* keep = std::getenv("GAME_SCREENSHOT")) EXPECT_TRUE(game.SaveScreen(keep));
    // Room 13, which no event of the game leads to, from the world.
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.GotoRoom(13);
    game.Frame();
    EXPECT_EQ(game.Room(), 13);
}

}  // namespace
