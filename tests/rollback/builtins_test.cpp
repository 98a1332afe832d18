// The rollback built-ins a game reads and sets around play: player preferences through the
// session, per-player reads before and after the start, the service host from the command line.
#include <string>
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_fixture.h"
#include "rollback/rollback_runner.h"
#include "runner/command_line.h"
#include "script/builtin_variables.h"
#include "support/script_error.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using namespace rbgame;
using Rollback::multiplayerVars;

namespace {

// Wraps a double as a real value so argument lists for Call stay short.
RValue Real(double d)
{
    return RealRValue(d);
}

// Builds a generic object from name and value pairs, so a preference struct can be written inline.
RValue Struct(std::initializer_list<std::pair<const char*, RValue>> members)
{
    VXObjectBase* s = Rollback::AllocateGenericObject();
    for (auto m : members) {
        s->Add(m.first, m.second);
        // Each value is freed right after it is added, so values passed in, such as strings from
        // Text, need no freeing by the caller.
        FREE_RValue(&m.second);
    }
    return ObjectRValue(s);
}

RValue Text(const std::string& text)
{
    RValue v;
    // The value is made undefined first so VXCreateString writes into a value of known kind.
    SetUndefined(&v);
    VXCreateString(&v, text.c_str());
    return v;
}

using RollbackBuiltins = RollbackGame;

TEST_F(RollbackBuiltins, PreferencesTravelThroughTheSessionToEachPlayer)
{
    Start();
    Call(F_RollbackDefinePlayer, {Real(kPlayer)}, Controller());
    // Both set and get refuse to run until rollback_use_player_prefs has been called, and each
    // names itself in the message.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackSetPlayerPrefs, {Real(1)}); }),
              "rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetPlayerPrefs, {}); }),
              "rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    Call(F_RollbackUsePlayerPrefs, {Struct({{"colour", Text("teal")}, {"level", Real(3)}})});
    EXPECT_TRUE(multiplayerVars.local_prefs.is_set);
    // A value whose encoding passes 800 bytes cannot be sent.
    const std::string error = testsupport::ErrorOf([&] { Call(F_RollbackSetPlayerPrefs, {Text(std::string(801, 'x'))}); });
    // rfind from position 0 can only match at the start, so this checks the message's prefix and
    // leaves the rest of it unchecked.
    EXPECT_EQ(error.rfind("Player preferences take ", 0), 0u) << error;

    Call(F_RollbackCreateGame, {Real(2)}, Controller());
    // Preferences hold the start until the game asks for it.
    Frame();
    EXPECT_FALSE(multiplayerVars.game_running);
    Call(F_RollbackStartGame, {});
    // Three frames after rollback_start_game are enough for the game to be running; ASSERT stops
    // the test if any frame fails.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    ASSERT_TRUE(multiplayerVars.game_running);
    // Both players of the two-player game read the local preferences, so what was set once reaches
    // each player.
    for (int player : {0, 1}) {
        RValue prefs = Call(F_RollbackGetPlayerPrefs, {Real(player)});
        ASSERT_EQ(KIND_RValue(&prefs), VALUE_OBJECT) << player;
        EXPECT_STREQ(StringText(prefs.pObj->FindValue("colour")), "teal");
        EXPECT_EQ(REAL_RValue(prefs.pObj->FindValue("level")), 3.0);
    }
    // An id beyond the two players gives undefined here, where rollback_get_info raises an error
    // for an out-of-range id.
    RValue none = Call(F_RollbackGetPlayerPrefs, {Real(3)});
    EXPECT_EQ(KIND_RValue(&none), VALUE_UNDEFINED);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackSetPlayerPrefs, {Real(1)}); }),
              "rollback_set_player_prefs has to be called before rollback_start_game.");
}

TEST_F(RollbackBuiltins, PlayerReadsWaitForTheStartAndNameTheirPlayer)
{
    Start();
    Call(F_RollbackDefinePlayer, {Real(kPlayer)}, Controller());
    // With a manual start, the game waits for rollback_start_game even after the frame that
    // follows creation.
    Call(F_RollbackUseManualStart, {}, Controller());
    Call(F_RollbackCreateGame, {Real(3)}, Controller());
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetInput, {Real(0)}); }),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetInfo, {Real(0)}); }),
              "Do not read player info before the game has started. Call to rollback_get_info().");
    Frame();
    EXPECT_FALSE(multiplayerVars.game_running) << "waits for rollback_start_game";
    Call(F_RollbackStartGame, {});
    Frame();
    ASSERT_TRUE(multiplayerVars.game_running);

    // The controller has no player_id, so a read with no argument and the controller as self
    // fails.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetInput, {}, Controller()); }),
              "Could not find player_id on this instance, you need to pass it in to rollback_get_input().");
    // A three-player game has ids 0 to 2, so 3 and -1 are both out of range.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetInfo, {Real(3)}); }), "Info player_id 3 is out of range.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackGetInput, {Real(-1)}); }), "Input player_id -1 is out of range.");
    // The default twelve keys, each with its pressed and released companions.
    RValue input = Call(F_RollbackGetInput, {Real(2)});
    ASSERT_EQ(KIND_RValue(&input), VALUE_OBJECT);
    // Only z's pressed and released names are checked, as a sample of the companions every key
    // gets.
    for (const char* key : {"space", "left", "up", "right", "down", "a", "c", "d", "s", "w", "z", "z_pressed",
                            "z_released"})
        EXPECT_NE(input.pObj->FindValue(key), nullptr) << key;
    RValue info = Call(F_RollbackGetInfo, {Real(2)});
    EXPECT_STREQ(StringText(info.pObj->FindValue("player_name")), "player 2");
    EXPECT_STREQ(StringText(info.pObj->FindValue("player_type")), "Guest");
}

TEST_F(RollbackBuiltins, TheServiceHostFollowsTheCommandLineAtEveryRead)
{
    // The first three arguments are saved so they can be put back at the end, before the local
    // arrays below go out of scope.
    const int keepCount = g_nArgC;
    char* keep[3] = {g_pArgV[0], g_pArgV[1], g_pArgV[2]};
    auto read = [] {
        RValue out;
        SetUndefined(&out);
        // The built-in is read with no instance, on each call of read, so a change to the
        // arguments shows at the next read.
        Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("rollback_api_server"), ARRAY_INDEX_NO_INDEX, &out);
        std::string text = StringText(&out);
        FREE_RValue(&out);
        return text;
    };
    // "api=x" has a different key, and it comes before the real one, so a prefix match on "api"
    // would pick the wrong argument.
    char program[] = "runner", other[] = "api=x", set[] = "api_env=staging.test", empty[] = "api_env=";
    g_pArgV[0] = program;
    g_pArgV[1] = other;
    g_pArgV[2] = set;
    g_nArgC = 3;
    // Wrapping the read in ErrorOf also checks that reading the variable raises no script error.
    EXPECT_EQ(testsupport::ErrorOf([&] { EXPECT_EQ(read(), "https://staging.test"); }), "<no error>");
    g_pArgV[2] = empty;
    // An empty api_env value falls back to Rollback::api_env behind the same scheme.
    EXPECT_EQ(read(), "https://" + Rollback::api_env);
    g_nArgC = keepCount;
    for (int i = 0; i < 3; ++i) g_pArgV[i] = keep[i];
}

}  // namespace
