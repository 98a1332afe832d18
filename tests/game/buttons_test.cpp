// The buttons' common behaviour in the running game: the hover effect and its sound, and the
// presence check that removes a button where its mode or room does not hold.
#include "game/harness.h"

#include "instance/instance.h"

using gameharness::Game;

namespace {

// The main menu's three save-slot buttons: each grows on entry with one hover sound and shrinks
// back on leaving without a sound, on every entry.
GAME_TEST(Buttons, EnteringGrowsTheButtonWithOneHoverSoundAndLeavingShrinksItSilently)
{
    Game game;
    struct Case {
        int object;
        int x, y;
    } const cases[] = {{8, 640, 330}, {9, 640, 420}, {13, 640, 510}};
    game.MoveTo(100, 100);
    game.Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        CInstance* button = game.First(c.object);
        ASSERT_NE(button, nullptr);
        for (int entry = 0; entry < 2; ++entry) {
            game.ForgetSoundCalls();
            game.MoveTo(c.x, c.y);
            game.Frame();
            EXPECT_FLOAT_EQ(game.Real(button, "image_xscale"), 1.1f);
            EXPECT_FLOAT_EQ(game.Real(button, "image_yscale"), 1.1f);
            ASSERT_EQ(game.SoundCalls().size(), 1u);
            EXPECT_EQ(game.SoundCalls()[0].function, "audio_play_sound");
            EXPECT_EQ(game.SoundCalls()[0].args, (std::vector<double>{2, 1, 0}));
            // Resting on it plays nothing more.
            game.Frame(3);
            EXPECT_EQ(game.Plays(2), 1);
            game.MoveTo(100, 100);
            game.Frame();
            EXPECT_FLOAT_EQ(game.Real(button, "image_xscale"), 1.0f);
            EXPECT_FLOAT_EQ(game.Real(button, "image_yscale"), 1.0f);
            EXPECT_EQ(game.SoundCalls().size(), 1u);
        }
    }
}

GAME_TEST(Buttons, InWorldButtonsGoWhereTheirModeOrRoomFailsWhileTheSlotsAndReturnHomeNeverGo)
{
    Game game;
    const std::vector<int> slots = {8, 9, 13};
    for (int mode : {2, 3, 0}) {
        game.SetGlobal("mode", VXRValue(mode));
        game.Frame(2);
        for (int o : slots) EXPECT_EQ(game.Count(o), 1) << "slot " << o << " in mode " << mode;
    }
    ASSERT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.Frame();
    const std::vector<int> row = {165, 297, 402, 10, 292};
    for (int o : row) ASSERT_EQ(game.Count(o), 1) << o;
    // The row's hover is the common one.
    game.ForgetSoundCalls();
    game.MoveTo(1020, 670);
    game.Frame();
    EXPECT_FLOAT_EQ(game.Real(game.First(297), "image_xscale"), 1.1f);
    EXPECT_EQ(game.Plays(2), 1);
    // A mode that is not play: the row goes at the next step stage.
    game.SetGlobal("mode", VXRValue(2));
    game.Frame();
    for (int o : row) EXPECT_EQ(game.Count(o), 0) << o;
    // The settings room removes the row its start makes, and never its return-home button.
    game.SetGlobal("mode", VXRValue(1));
    game.CallBuiltin("script_execute", {VXRValue(100006)}, game.First(347));
    ASSERT_TRUE(game.ClickInto(1080, 670, 14));
    for (int o : row) EXPECT_EQ(game.Count(o), 0) << o;
    // Out of mode and in the excluded room at once: both checks destroy, the second to no effect.
    game.CallBuiltin("script_execute", {VXRValue(100006)}, game.First(347));
    for (int o : row) ASSERT_EQ(game.Count(o), 1) << o;
    game.SetGlobal("mode", VXRValue(3));
    game.Frame();
    for (int o : row) EXPECT_EQ(game.Count(o), 0) << o;
    for (int mode : {3, 2}) {
        game.SetGlobal("mode", VXRValue(mode));
        game.Frame(2);
        EXPECT_EQ(game.Count(17), 1) << "return home in mode " << mode;
    }
    ASSERT_TRUE(game.ClickInto(640, 600, 1));
    game.Frame();
    for (int o : row) EXPECT_EQ(game.Count(o), 1) << o;
    // In room 19 the room buttons go once the mode is not play.
    ASSERT_TRUE(game.ClickInto(1140, 670, 19));
    const std::vector<int> roomButtons = {18, 20, 21, 29, 30};
    for (int o : roomButtons) EXPECT_EQ(game.Count(o), 1) << o;
    game.SetGlobal("mode", VXRValue(2));
    game.Frame();
    for (int o : roomButtons) EXPECT_EQ(game.Count(o), 0) << o;
}

}  // namespace
