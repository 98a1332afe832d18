// Rollback play of a writer-made game in the runner: a sync test of 600 frames stays in step with
// itself, a guarded stage refuses managed objects, a room change starts the players again, and
// the built-ins refuse what comes too late or out of range.
#include <algorithm>
#include <string>
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "rollback/input_definition.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_fixture.h"
#include "rollback/rollback_runner.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "room/room.h"
#include "platform/random_generator.h"
#include "platform/timing.h"
#include "script/builtin_variables.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/variable_names.h"
#include "value/conversions.h"
#include "value/ref_string.h"
#include "support/script_error.h"

using namespace rbgame;
using Rollback::multiplayerVars;

namespace {

// Wraps a double as a real script value, for the argument lists given to Call and the values set
// into variables.
RValue Real(double d)
{
    return RealRValue(d);
}

// True only when some trace line equals line exactly; TracedCount below matches by prefix instead.
bool Traced(const std::string& line)
{
    return std::find(g_trace.begin(), g_trace.end(), line) != g_trace.end();
}

// Counts trace lines that begin with prefix: rfind(prefix, 0) can only match at position 0, so
// "r0: step" also counts every longer step line of room 0.
int TracedCount(const std::string& prefix)
{
    return int(std::count_if(g_trace.begin(), g_trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A read of the built-in variable as scripts read it.
RValue ReadVariable(const char* name)
{
    RValue out;
    // Starts undefined so that a failed read leaves a known kind; the expectation below names the
    // variable when the built-in read reports failure.
    SetUndefined(&out);
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &out)) << name;
    return out;
}

// Fixture over RollbackGame whose helper starts a rollback game through the built-ins, the way the
// controller's script would.
class RollbackRun : public RollbackGame {
protected:
    // A two-player sync test with oPlayer as the player object, started from the controller.
    void StartSyncTest(bool manual = false)
    {
        Start();
        Call(F_RollbackDefinePlayer, {Real(kPlayer)}, Controller());
        // Manual start is chosen before rollback_create_game; the refusal test further down shows
        // every set-up built-in is refused once a game is made.
        if (manual) Call(F_RollbackUseManualStart, {}, Controller());
        // Given the player count alone, two players start the local sync test whose console line
        // the first test checks.
        Call(F_RollbackCreateGame, {Real(2)}, Controller());
    }
};

TEST_F(RollbackRun, ASyncTestOfSixHundredFramesFindsNoChecksumMismatch)
{
    StartSyncTest();
    // Drawing draws random numbers too (a re-simulated frame does not draw): from the ordinary
    // sequence, never the game's.
    g_hook = [](const std::string& event, CInstance*) {
        if (event == "draw") VXRandom();
    };
    // Checksum mismatches are looked for on stderr, so it is captured around the frames; the dumps
    // and the diff are read from the console instead.
    testing::internal::CaptureStderr();
    // ASSERT stops the test at the first frame whose Frame() returns false.
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(Frame());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Checksum for frame"), std::string::npos) << err.substr(0, 2000);
    EXPECT_TRUE(multiplayerVars.game_running);
    EXPECT_EQ(Count(kPlayer), 2);
    EXPECT_EQ(TracedCount("r0: rollback start"), 1) << "the players come after the first start";
    // Room 0's single start carries first_start=1; the room-change test expects first_start=0 for
    // the starts in room 1.
    EXPECT_TRUE(Traced("r0: rollback start 100001 first_start=1"));
    // Not exactly 600: the check allows the frame counter to trail the number of Frame calls by up
    // to ten.
    EXPECT_GE(multiplayerVars.current_frame, 590);
    // The script-visible rollback_current_frame must report the same frame the runner's state
    // holds.
    RValue frame = ReadVariable("rollback_current_frame");
    EXPECT_EQ(INT64_RValue(&frame), multiplayerVars.current_frame);
    // Every frame but the first is simulated twice: the steps of the players show it.
    EXPECT_GT(TracedCount("r0: step " + std::to_string(multiplayerVars.player_instances.at(1))), 2 * 580);
    // The threshold of 2 * 580 on the line above leaves slack below twice the frames counted.
    EXPECT_NE(Console().find("Starting in local synctest mode, all events will fire twice.\n"), std::string::npos);
    EXPECT_NE(Console().find("Creating 2 player objects in room.\n"), std::string::npos);
    // The players moved: by the random input of player 1 and the game's random numbers.
    int moved = 0;
    // Walks the current room's active list; only player instances away from the origin count, so
    // both players must have left (0, 0).
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == kPlayer && (i->i_x != 0.0f || i->i_y != 0.0f)) ++moved;
    EXPECT_EQ(moved, 2);
}

// The clock differs between a frame and its re-simulation: the sync test reports the frame, dumps
// both states and names the variable in the diff. The process goes on.
TEST_F(RollbackRun, AVariableFedFromTheClockIsFoundAndNamedByTheSyncTest)
{
    StartSyncTest();
    g_hook = [](const std::string& event, CInstance* self) {
        if (event != "step" || self->i_objectindex != kPlayer) return;
        // Microseconds within a tenth of a second stay exact as the diff's single-precision compare.
        RValue now = Real(double(Timing_Time() % 100000));
        // FindAlloc makes the slot "clock" on first use, so each player's step adds it to that
        // player's variable map, where the diff then names it.
        Variable_SetValue_Direct(self, Code_Variable_FindAlloc_Slot_From_Name(nullptr, "clock"), ARRAY_INDEX_NO_INDEX, &now);
    };
    testing::internal::CaptureStderr();
    // Four frames suffice: the mismatch is expected at frame 2.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Frame());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Checksum for frame 2 does not match saved"), std::string::npos) << err;
    const std::string& out = Console();
    size_t dumps = 0;
    // Counts the rule lines by resuming each search one character past the last hit.
    for (size_t at = out.find("--------------------------\n"); at != std::string::npos;
         at = out.find("--------------------------\n", at + 1))
        ++dumps;
    EXPECT_GE(dumps, 4u) << "two dumps, each between two rules";
    EXPECT_NE(out.find("============= Diff =============\n"), std::string::npos) << out.substr(0, 3000);
    EXPECT_NE(out.find("diff in varMap.clock: "), std::string::npos) << out.substr(0, 3000);
    // A variable that is equal in both simulations must not appear in the diff; only the clock
    // differs.
    EXPECT_EQ(out.find("diff in varMap.player_id"), std::string::npos);
}

TEST_F(RollbackRun, ManagedObjectsAreRefusedBeforeTheStartAndWhileDrawing)
{
    struct Case {
        bool manual;
        const char* event;
        const char* reason;
    };
    // With manual start the game is not yet started during step, so a create there gets the
    // before-start reason; the draw case runs without manual start.
    for (const Case& c : {Case{true, "step", "Managed object can't be changed before the game has started"},
                          Case{false, "draw", "Managed object can't be changed during the draw event"}}) {
        SCOPED_TRACE(c.event);
        std::string error;
        StartSyncTest(c.manual);
        g_hook = [&](const std::string& event, CInstance* self) {
            // Only the controller tries, and only once: as soon as an error is recorded the hook
            // does nothing.
            if (event != c.event || self == nullptr || self->i_objectindex != kController || !error.empty()) return;
            // In the draw case the attempt waits for game_running, so the refusal comes from the
            // draw rule and not from the before-start rule.
            if (!c.manual && !multiplayerVars.game_running) return;
            // ErrorOf returns the text of the script error raised by creating a kThing instance.
            error = testsupport::ErrorOf([] { Command_Create_Depth(kThing, 0, 0, 0, nullptr, nullptr); });
        };
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused create leaves no kThing instance in the room.
        EXPECT_EQ(Count(kThing), 0);
        // The hook captures this iteration's locals, so it is cleared before the fixture is torn
        // down and set up again for the next case.
        g_hook = nullptr;
        TearDown();
        SetUp();
    }
}

TEST_F(RollbackRun, ARoomChangeStartsThePlayersAgainWithFirstStartFalse)
{
    StartSyncTest();
    g_hook = [](const std::string& event, CInstance* self) {
        // Only on frame 5 in room 0: once the room is 1, later steps and re-simulations do not
        // change room again.
        if (event == "step" && self->i_objectindex == kController && multiplayerVars.current_frame == 5 &&
            Current_Room == 0)
            Command_GotoRoom(1);
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Frame());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Checksum for frame"), std::string::npos) << err;
    EXPECT_EQ(Current_Room, 1);
    // The console reports the synced frame and the room it changes to.
    EXPECT_NE(Console().find("Success sync_on_frame: 5, change room to 1.\n"), std::string::npos) << Console();
    EXPECT_TRUE(Traced("r1: rollback start 100001 first_start=0"));
    // Room 1 sees the start three times, and one of them is traced with first_start=0, unlike room
    // 0's first_start=1.
    EXPECT_EQ(TracedCount("r1: rollback start"), 3);
    EXPECT_EQ(Count(kPlayer), 2);
    RValue param = ReadVariable("rollback_event_param");
    // After the restart rollback_event_param holds a struct, read here through the script variable
    // as a script would.
    ASSERT_EQ(KIND_RValue(&param), VALUE_OBJECT);
    EXPECT_FALSE(BOOL_RValue(param.pObj->FindValue("late_join")));
    EXPECT_EQ(REAL_RValue(param.pObj->FindValue("num_players")), 2.0);
}

TEST_F(RollbackRun, PlayersGoOnTheLayerTheGameNamesAndAMissingOneIsAnError)
{
    // Started by hand rather than with StartSyncTest, so that a layer name can be passed to
    // rollback_define_player.
    Start();
    RValue layer;
    SetUndefined(&layer);
    VXCreateString(&layer, "Nowhere");
    Call(F_RollbackDefinePlayer, {Real(kPlayer), layer}, Controller());
    Call(F_RollbackCreateGame, {Real(2)}, Controller());
    // The error comes from the first frame, when the players are created, and not from
    // rollback_create_game; no player is left behind.
    EXPECT_EQ(testsupport::ErrorOf([&] { Frame(); }),
              "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
              "function or create Instances layer.");
    EXPECT_EQ(Count(kPlayer), 0);
}

TEST_F(RollbackRun, CreateGameChecksItsPlayersAndTheSetUpBuiltInsComeFirst)
{
    Start();
    RValue confirmed = ReadVariable("rollback_confirmed_frame");
    // Before any game the confirmed frame reads -1.
    EXPECT_EQ(INT64_RValue(&confirmed), -1);
    // Both sides of the 1 to 4 range are refused, each with its count in the message.
    for (int players : {5, 0})
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackCreateGame, {Real(players)}); }),
                  "rollback_create_game, number of players set to " + std::to_string(players) +
                      " but must be in the range 1 to 4.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackCreateGame, {Real(2), BoolRValue(false)}); }),
              "Multiplayer rollback is only supported in the nimbrel target.");
    // A refused create leaves no multiplayer session behind.
    EXPECT_EQ(Rollback::multiplayer, nullptr);

    RValue joined = Call(F_RollbackJoinGame, {});
    // Joining is refused with a false result and a console warning rather than a script error.
    EXPECT_EQ(KIND_RValue(&joined), VALUE_BOOL);
    EXPECT_FALSE(BOOL_RValue(&joined));
    EXPECT_NE(Console().find("Warning: You can only join multiplayer games in the nimbrel target.\n"), std::string::npos);

    using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    // One set-up built-in, the name expected in its error text, and the number of arguments it is
    // called with.
    struct SetUp {
        const char* name;
        Native native;
        int argc;
    };
    for (const SetUp& s : {SetUp{"rollback_use_manual_start", F_RollbackUseManualStart, 0},
                           SetUp{"rollback_use_late_join", F_RollbackUseLateJoin, 0},
                           SetUp{"rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 0},
                           SetUp{"rollback_define_player", F_RollbackDefinePlayer, 1},
                           SetUp{"rollback_define_input", F_RollbackDefineInput, 1},
                           SetUp{"rollback_define_mock_input", F_RollbackDefineMockInput, 2}}) {
        // Every argument is kThing as a real; the expected text is the ordering error for each
        // built-in.
        std::vector<RValue> args(size_t(s.argc), Real(kThing));
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(s.native, args); }),
                  std::string(s.name) + " must be called before rollback_create_game and rollback_join_game.");
    }
    // The same player object again is no change.
    Rollback::multiplayerVars.player_object = kPlayer;
    // "<no error>" is the text ErrorOf gives when the call raises nothing.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_RollbackDefinePlayer, {Real(kPlayer)}); }), "<no error>");
}

TEST_F(RollbackRun, ASinglePlayerGameRunsItsOnePlayerAndLeaves)
{
    Start();
    Call(F_RollbackDefinePlayer, {Real(kPlayer)}, Controller());
    // One player with false as the second argument starts single player mode, where two players
    // with false are refused above.
    Call(F_RollbackCreateGame, {Real(1), BoolRValue(false)}, Controller());
    EXPECT_NE(Console().find("Starting in single player mode.\n"), std::string::npos);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Count(kPlayer), 1);
    EXPECT_EQ(multiplayerVars.current_frame, 10) << "the first frame starts the game and advances";
    // Player 0's info is a struct holding the name and type fields.
    RValue info = Call(F_RollbackGetInfo, {Real(0)});
    ASSERT_EQ(KIND_RValue(&info), VALUE_OBJECT);
    EXPECT_STREQ(StringText(info.pObj->FindValue("player_name")), "player 0");
    EXPECT_STREQ(StringText(info.pObj->FindValue("player_type")), "User");

    // Chat goes through the session: the local game hears it back at once.
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "gg");
    Call(F_RollbackChat, {text});
    EXPECT_NE(Console().find("Received chat message from player 0 to everyone: \"gg\".\n"), std::string::npos);
    // Called without arguments, sync_on_frame returns true in this single player game.
    RValue synced = Call(F_RollbackSyncOnFrame, {});
    EXPECT_TRUE(BOOL_RValue(&synced));

    // A time-sync wait skips the frame's update and drawing.
    g_trace.clear();
    // A deadline far in the future makes the next frame wait without stepping or drawing.
    Rollback::timesync_sleep_until = Timing_Time() + 1000000000;
    Frame();
    EXPECT_EQ(TracedCount("r0: step"), 0);
    EXPECT_EQ(TracedCount("r0: draw"), 0);
    // A deadline of 1 is already past, so the next frame runs and clears the deadline to 0.
    Rollback::timesync_sleep_until = 1;
    Frame();
    EXPECT_EQ(Rollback::timesync_sleep_until, 0);
    // The frame after the wait steps again; the cleared trace holds two step lines for it.
    EXPECT_EQ(TracedCount("r0: step"), 2);

    Call(F_RollbackLeaveGame, {});
    // Leaving takes effect on the next frame, which resets the game state, drops the session and
    // ends the session type.
    Frame();
    EXPECT_EQ(Rollback::multiplayer, nullptr);
    EXPECT_EQ(multiplayerVars.session_type, Rollback::SESSION_NONE);
    EXPECT_NE(Console().find("Resetting the game state\n"), std::string::npos);
    RValue running = ReadVariable("rollback_game_running");
    EXPECT_FALSE(BOOL_RValue(&running));
}

}  // namespace
