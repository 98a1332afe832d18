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

}  // namespace
