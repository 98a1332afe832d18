// The settings room and the music button in the running game: the volume buttons step the
// music's gain before the volume-down button's clamp, the full-screen button remembers only what
// it last asked for, and the music button starts, pauses and resumes the one piece of music.
#include "game/harness.h"

#include "audio/audio_engine.h"
#include "instance/instance.h"
#include "platform/sdl_window.h"

using gameharness::Game;

namespace {

constexpr int kMusicButton = 34;
constexpr int kVolumeUp = 36;
constexpr int kVolumeDown = 38;
constexpr int kFullScreen = 39;
constexpr int kSettingsRoom = 14;

double MusicGain(Game& game)
{
    const VXRValue gain = game.CallBuiltin("audio_sound_get_gain", {VXRValue(1)});
    return REAL_RValue(&gain);
}

double Volume(Game& game)
{
    const VXRValue vol = game.Global("vol");
    return REAL_RValue(&vol);
}

// Presses at (x, y) and reads the gain and the volume after that frame (its step included).
void PressAt(Game& game, int x, int y)
{
    game.MoveTo(x, y);
    game.Frame();
    game.ButtonDown();
    game.Frame();
}

void Release(Game& game)
{
    game.ButtonUp();
    game.Frame();
}

void EnterSettings(Game& game)
{
    game.GotoRoom(kSettingsRoom);
    game.Frame();
    ASSERT_EQ(game.Room(), kSettingsRoom);
}

GAME_TEST(Settings, APressSetsTheGainFromTheSteppedVolumeAndTheStepClampsTheVolume)
{
    Game game;
    // The main menu's music button set the music's gain to 0.2; the volume buttons read it.
    EnterSettings(game);
    EXPECT_NEAR(Volume(game), 0.2, 1e-6);
    struct Case {
        const char* name;
        double volume;
        int x, y;
        double gain, after;
    } const cases[] = {
        {"up at the top", 1.0, 760, 300, 1.1, 1.0},
        {"down at the bottom", 0.0, 520, 300, 0.0, 0.0},
        {"up", 0.5, 760, 300, 0.6, 0.6},
        {"down", 0.5, 520, 300, 0.4, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.SetGlobal("vol", VXRValue(c.volume));
        game.ForgetSoundCalls();
        PressAt(game, c.x, c.y);
        EXPECT_NEAR(MusicGain(game), c.gain, 1e-6);
        EXPECT_NEAR(Volume(game), c.after, 1e-6);
        EXPECT_EQ(game.Plays(0), 1) << "one click";
        Release(game);
        game.MoveTo(100, 100);
        game.Frame();
    }
    // The gain stays at 1.1 until the next press: the clamp moves only the volume.
    game.SetGlobal("vol", VXRValue(1.0));
    PressAt(game, 760, 300);
    Release(game);
    game.Frame(3);
    EXPECT_NEAR(MusicGain(game), 1.1, 1e-6);
    EXPECT_NEAR(Volume(game), 1.0, 1e-6);
}

// Without audio the gain is no number: a new volume button leaves the volume as it was, and its
// presses still move it.
GAME_TEST(Settings, WithoutAudioANewVolumeButtonKeepsTheVolumeAndPressesStillMoveIt)
{
    Game game;
    EnterSettings(game);
    game.SetGlobal("vol", VXRValue(0.5));
    g_fNoAudio = true;
    game.CallBuiltin("instance_create_depth", {VXRValue(200), VXRValue(600), VXRValue(0), VXRValue(kVolumeUp)});
    EXPECT_NEAR(Volume(game), 0.5, 1e-6);
    PressAt(game, 200, 600);
    EXPECT_NEAR(Volume(game), 0.6, 1e-6);
    Release(game);
    g_fNoAudio = false;
}

GAME_TEST(Settings, TheFullScreenButtonAsksForTheOppositeOfWhatItLastAsked)
{
    Game game;
    EnterSettings(game);
    CInstance* button = game.First(kFullScreen);
    ASSERT_NE(button, nullptr);
    const VXRValue full = game.Get(button, "full");
    EXPECT_EQ(KIND_RValue(&full), VALUE_BOOL);
    EXPECT_TRUE(game.Real(button, "full") == 0);
    auto fullScreen = [&game] {
        const VXRValue on = game.CallBuiltin("window_get_fullscreen", {});
        return REAL_RValue(&on) != 0;
    };
    // The button at (640,390) of the room, wherever the window's size puts it.
    auto press = [&game] {
        int w = 0, h = 0;
        SdlWindow::GetSize(&w, &h);
        PressAt(game, 640 * w / 1280, 390 * h / 720);
        Release(game);
    };
    EXPECT_FALSE(fullScreen());
    game.ForgetSoundCalls();
    press();
    EXPECT_TRUE(fullScreen());
    EXPECT_TRUE(game.Real(button, "full") != 0);
    press();
    EXPECT_FALSE(fullScreen());
    EXPECT_TRUE(game.Real(button, "full") == 0);
    EXPECT_EQ(game.Plays(0), 0) << "no click sound";

    // A new button starts from false whatever the window's state: with the window in full screen
    // its first press asks for full screen again, its second leaves it.
    press();
    ASSERT_TRUE(fullScreen());
    game.GotoRoom(kSettingsRoom);
    game.Frame();
    button = game.First(kFullScreen);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(game.Real(button, "full") == 0);
    press();
    EXPECT_TRUE(fullScreen());
    EXPECT_TRUE(game.Real(button, "full") != 0);
    press();
    EXPECT_FALSE(fullScreen());
}

GAME_TEST(Settings, TheMusicButtonStartsPausesAndResumesTheMusic)
{
    Game game;
    CInstance* music = game.First(kMusicButton);
    ASSERT_NE(music, nullptr);
    auto playing = [&game] {
        const VXRValue on = game.CallBuiltin("audio_is_playing", {VXRValue(1)});
        const VXRValue paused = game.CallBuiltin("audio_is_paused", {VXRValue(1)});
        return REAL_RValue(&on) != 0 && REAL_RValue(&paused) == 0;
    };
    auto position = [&game] {
        const VXRValue at = game.CallBuiltin("audio_sound_get_track_position", {VXRValue(1)});
        return REAL_RValue(&at);
    };
    // Not started: frame 1, nothing plays.
    EXPECT_EQ(game.Real(music, "image_index"), 1);
    EXPECT_FALSE(game.Real(music, "started") != 0);
    EXPECT_FALSE(playing());
    EXPECT_NEAR(MusicGain(game), 0.2, 1e-6);

    // The first press starts it from its beginning at gain 0.2 and resumes it in the same event.
    game.ForgetSoundCalls();
    PressAt(game, 1200, 60);
    EXPECT_EQ(game.Real(music, "image_index"), 0);
    EXPECT_TRUE(playing());
    ASSERT_EQ(game.SoundCalls().size(), 2u);
    EXPECT_EQ(game.SoundCalls()[0].function, "audio_play_sound");
    EXPECT_EQ(game.SoundCalls()[0].args, (std::vector<double>{1, 1, 0, 0.2}));
    EXPECT_EQ(game.SoundCalls()[1].function, "audio_resume_sound");
    EXPECT_LT(position(), 0.5);
    Release(game);

    // Paused where it was, then resumed from there.
    game.Frame(30);
    PressAt(game, 1200, 60);
    EXPECT_EQ(game.Real(music, "image_index"), 1);
    EXPECT_FALSE(playing());
    EXPECT_EQ(game.SoundCalls().back().function, "audio_pause_sound");
    const double pausedAt = position();
    Release(game);
    game.Frame(30);
    EXPECT_NEAR(position(), pausedAt, 1e-6);
    PressAt(game, 1200, 60);
    EXPECT_EQ(game.Real(music, "image_index"), 0);
    EXPECT_TRUE(playing());
    EXPECT_EQ(game.SoundCalls().back().function, "audio_resume_sound");
    EXPECT_EQ(game.Plays(1), 1) << "started once";
    EXPECT_EQ(game.Plays(0), 0) << "no click sound";
    Release(game);
}

GAME_TEST(Settings, AMusicButtonInTheSettingsRoomIsGoneAtItsFirstStep)
{
    Game game;
    EnterSettings(game);
    game.CallBuiltin("instance_create_depth", {VXRValue(100), VXRValue(100), VXRValue(0), VXRValue(kMusicButton)});
    EXPECT_EQ(game.Count(kMusicButton), 1);
    game.Frame();
    EXPECT_EQ(game.Count(kMusicButton), 0);
}

}  // namespace
