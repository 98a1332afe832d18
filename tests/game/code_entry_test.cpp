// The code-entry room in the running game: the right code gives the avatar its wings, any other
// text the message; the field takes at most 25 characters (more when they arrive in one step)
// and is drawn in red below and right of the field's corner.
#include "game/harness.h"

#include <cstdlib>

#include "input/io_main.h"
#include "instance/instance.h"
#include "value/ref_string.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26;
constexpr int kCodes = 42;
constexpr int kCodeRoom = 13;
constexpr const char* kOops = "Oops. Was that a guess?";

// Room 13 from the world: no event of the game leads there; the avatar and the controller
// (persistent) come along from the home room of a new game.
CInstance* EnterCodeRoom(Game& game)
{
    EXPECT_TRUE(game.NewGame(game.Dir() + "/save.dat"));
    game.GotoRoom(kCodeRoom);
    game.Frame();
    EXPECT_EQ(game.Room(), kCodeRoom);
    EXPECT_EQ(game.Real(game.First(kAvatar), "visible"), 0) << "the room hides the avatar";
    return game.First(kCodes);
}

std::string Text(const VXRValue& value)
{
    return KIND_RValue(&value) == VALUE_STRING && StringText(&value) != nullptr ? StringText(&value) : "";
}

SDL_Scancode ScancodeOf(char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
    if (c >= '1' && c <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
    if (c == '0') return SDL_SCANCODE_0;
    return SDL_SCANCODE_SPACE;
}

// Each character as a player types it, all arriving before the next frame: its key goes down,
// the text event brings the character, the key comes up.
void TypeKeys(Game& game, const std::string& text)
{
    for (char c : text) {
        game.KeyDown(ScancodeOf(c));
        game.Type(std::string(1, c));
        game.KeyUp(ScancodeOf(c));
    }
}

int Count(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

GAME_TEST(CodeEntry, OnlyTheExactCodeGivesTheWingsAndAnythingElseShowsTheMessage)
{
    Game game;
    CInstance* codes = EnterCodeRoom(game);
    ASSERT_NE(codes, nullptr);
    CInstance* avatar = game.First(kAvatar);
    ASSERT_NE(avatar, nullptr);
    // What the avatar wears on its wings slot from its create on (the empty-slot sprite).
    const double bare = game.Real(avatar, "wings");
    ASSERT_NE(bare, 242);
    struct Case {
        const char* typed;
        bool right;
    } const cases[] = {
        {"gosoarup", false}, {" goSoarUp", false}, {"goSoarUp ", false}, {"", false}, {"GOSOARUP", false},
        {"goSoarUp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "'");
        IO_String_Set("");
        game.Frame();
        TypeKeys(game, c.typed);
        game.Frame();
        EXPECT_EQ(Text(game.Get(codes, "codeInput")), c.typed);
        const int before = Count(game.Err(), kOops);
        game.Key(SDL_SCANCODE_RETURN);
        EXPECT_EQ(Count(game.Err(), kOops), before + (c.right ? 0 : 1));
        EXPECT_EQ(game.Real(avatar, "wings"), c.right ? 242 : bare);
        // The check clears nothing, but the message box clears the typed text (as every message
        // of the runner does) and the field follows it.
        EXPECT_EQ(Text(game.Get(codes, "codeInput")), c.right ? c.typed : "");
    }
}

GAME_TEST(CodeEntry, TheFieldStopsAt25CharactersOrAtWhatOneStepBroughtPastThem)
{
    Game game;
    CInstance* codes = EnterCodeRoom(game);
    ASSERT_NE(codes, nullptr);
    const std::string first24 = "abcdefghijklmnopqrstuvwx";
    auto field = [&] { return Text(game.Get(codes, "codeInput")); };
    auto typed = [] { return std::string(IO_String_Get()); };

    // Typing up to 25 follows the keyboard, deletions included.
    TypeKeys(game, first24);
    game.Frame();
    game.Key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(field(), first24.substr(0, 23));
    TypeKeys(game, "xy");
    game.Frame();
    ASSERT_EQ(field(), first24 + "y");
    // At 25, further keys and backspace are undone every step.
    TypeKeys(game, "z");
    game.Frame();
    EXPECT_EQ(field(), first24 + "y");
    EXPECT_EQ(typed(), first24 + "y");
    game.Key(SDL_SCANCODE_BACKSPACE);
    game.Frame();
    EXPECT_EQ(field(), first24 + "y");
    EXPECT_EQ(typed(), first24 + "y");

    // Two characters in the step that finds 24: all 26 are taken, then the field stays.
    IO_String_Set(first24.c_str());
    game.Set(codes, "codeInput", VXRValue(first24.c_str()));
    game.Frame();
    TypeKeys(game, "12");
    game.Frame();
    EXPECT_EQ(field(), first24 + "12");
    TypeKeys(game, "3");
    game.Frame();
    game.Key(SDL_SCANCODE_BACKSPACE);
    game.Frame();
    EXPECT_EQ(field(), first24 + "12");
    EXPECT_EQ(typed(), first24 + "12");
}

// Red text from (x + 10, y + 20) of the field, (450, 320), and nothing red left of or above it.
GAME_TEST(CodeEntry, TheTypedTextIsDrawnInRedBelowAndRightOfTheFieldsCorner)
{
    Game game;
    CInstance* codes = EnterCodeRoom(game);
    ASSERT_NE(codes, nullptr);
    TypeKeys(game, "goSoarUp");
    game.Frame(2);
    const std::vector<uint8_t> screen = game.Screen();
    if (const char* keep = std::getenv("GAME_SCREENSHOT")) EXPECT_TRUE(game.SaveScreen(keep));
    int left = 1280, top = 720, right = -1, bottom = -1;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const uint8_t* p = &screen[(static_cast<size_t>(y) * 1280 + x) * 4];
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no red text";
    EXPECT_GE(left, 450);
    EXPECT_LE(left, 453);
    EXPECT_GE(top, 320);
    EXPECT_LE(top, 326);
    // Eight characters of the default font on one line.
    EXPECT_GT(right - left, 40);
    EXPECT_LT(bottom - top, 20);
}

}  // namespace
