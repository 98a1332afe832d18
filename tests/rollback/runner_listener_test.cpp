// The runner's listener: each session event's console line, struct and effect on the game in
// progress, the readiness to start, and the state compression read by an outside zlib.
#include <cstring>
#include <string>
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/timing.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_fixture.h"
#include "rollback/rollback_runner.h"
#include "room/room.h"
#include "runner/step.h"
#include "support/temp_dirs.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using namespace rbgame;
using namespace Rollback;

namespace {

// Only the code is set; the test fills the member of the union that each code reads.
Event Make(int32_t code)
{
    Event e;
    e.code = code;
    return e;
}

double Member(const char* name)
{
    const RValue* v = multiplayerVars.event_param != nullptr ? multiplayerVars.event_param->FindValue(name) : nullptr;
    // -999 stands for "no struct or no member", so a missing member fails any comparison against
    // the expected values.
    return v != nullptr ? REAL_RValue(v) : -999.0;
}

class RollbackListener : public RollbackGame {
protected:
    void SetUp() override
    {
        RollbackGame::SetUp();
        // Start enters r0 so the persistent controller exists; the listener raises the rollback
        // event on it.
        Start();
    }
    SessionListener& L() { return *multiplayerGetSessionListener(); }
};

TEST_F(RollbackListener, EventsPrintTheirLineAndRaiseTheRollbackEventWithTheirStruct)
{
    struct Case {
        Event event;
        const char* line;
        const char* key;  // a struct member and its value
        double value;
    };
    Event synchronizing = Make(EVENT_SYNCHRONIZING);
    // The expected line shows 1 of a total of 4 as "progress: 25%".
    synchronizing.u.synchronizing = {2, 1, 4};
    Event interrupted = Make(EVENT_CONNECTION_INTERRUPTED);
    interrupted.u.connection_interrupted = {1, 750};
    Event chat = Make(EVENT_CHAT);
    chat.u.chat.sender = 2;
    chat.u.chat.receiver = -1;
    std::strcpy(chat.u.chat.text, "hi");
    Event connected = Make(EVENT_CONNECTED);
    connected.u.connected.player = 3;
    const Case cases[] = {
        {connected, "Connected to player 3.\n", "player_id", 3},
        {synchronizing, "Synchronizing with player 2, progress: 25%\n", "total", 4},
        {interrupted, "Connection to player 1 interrupted, timeout: 750\n", "timeout", 750},
        {chat, "Received chat message from player 2 to everyone: \"hi\".\n", "from", 2},
        {Make(4242), "", nullptr, 0},
    };
    // Gives player 1 a record, so the interruption can set its status to INTERRUPTED.
    set_player_info(1, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.code);
        Console().clear();
        g_trace.clear();
        L().on_event(c.event);
        EXPECT_EQ(Console(), c.line);
        EXPECT_EQ(multiplayerVars.event_id, uint64_t(c.event.code));
        // Each event raises exactly one rollback event, on the controller placed in r0 with id
        // 100001.
        EXPECT_EQ(g_trace, std::vector<std::string>{"r0: rollback event 100001"});
        if (c.key != nullptr) EXPECT_EQ(Member(c.key), c.value);
    }
    // Of all the cases, only "connected to player 3" adds an entry to player_instances.
    EXPECT_EQ(multiplayerVars.player_instances.count(3), 1u);
    EXPECT_EQ(multiplayerVars.player_infos[1].status, "INTERRUPTED");
}

TEST_F(RollbackListener, LeavingEventsEndTheGameAtTheNextStep)
{
    for (int32_t code : {EVENT_GAME_FULL, EVENT_CLIENT_VERSION_UNSUPPORTED, EVENT_PROTOCOL_UNSUPPORTED, EVENT_GAME_ENDED,
                         EVENT_LATENCY_TOO_HIGH}) {
        SCOPED_TRACE(code);
        // A fresh game is created for each code, because the step below ends it and leaves
        // multiplayer null.
        CreateGame(2, SESSION_SYNCTEST);
        ASSERT_NE(multiplayer, nullptr);
        Event e = Make(code);
        // Fills the whole text buffer with no terminating zero, for the check after the loop.
        if (code == EVENT_GAME_ENDED) std::memset(e.u.game_ended.text, 'x', sizeof e.u.game_ended.text);
        L().on_event(e);
        EXPECT_TRUE(multiplayerVars.leave_requested);
        // Leaving is deferred: the event only sets leave_requested, and the next Multiplayer_Step
        // ends the game and clears the flag.
        Multiplayer_Step(*GetDefaultSteps());
        EXPECT_EQ(multiplayer, nullptr);
        EXPECT_FALSE(multiplayerVars.leave_requested);
    }
    // An unterminated text prints only its own bytes.
    EXPECT_NE(Console().find("The game has ended. Error: " + std::string(256, 'x') + "\n"), std::string::npos);
}

TEST_F(RollbackListener, ADisconnectRemovesThePlayersInstanceAndMarksIt)
{
    multiplayerVars.player_object = kPlayer;
    multiplayerVars.num_players = 2;
    multiplayerVars.session_type = SESSION_SYNCTEST;
    set_player_info(1, true);
    // Create_Player records the new instance's id under player 1, which the test reads back below.
    Create_Player(1);
    const int id = multiplayerVars.player_instances.at(1);
    ASSERT_NE(g_ID2Instance.Find(id), nullptr);
    EXPECT_EQ(Count(kPlayer), 1);
    Event e = Make(EVENT_DISCONNECTED);
    e.u.disconnected.player = 1;
    // One disconnect removes the instance, erases the map entry, sets the status to DISCONNECTED
    // and puts player_id 1 in the event struct.
    L().on_event(e);
    EXPECT_EQ(Count(kPlayer), 0);
    EXPECT_EQ(multiplayerVars.player_instances.count(1), 0u);
    EXPECT_EQ(multiplayerVars.player_infos[1].status, "DISCONNECTED");
    EXPECT_EQ(Member("player_id"), 1.0);
    // Again, without an instance: the status and the event still come.
    g_trace.clear();
    L().on_event(e);
    EXPECT_EQ(g_trace.size(), 1u);
}

TEST_F(RollbackListener, ASpectatorsConnectionMakesNoPlayer)
{
    // Every handle gets player_id in the event struct, but only handle 1 ends up with an entry in
    // player_instances.
    for (int32_t handle : {1000, 1001, 1}) {
        Event e = Make(EVENT_CONNECTED);
        e.u.connected.player = handle;
        L().on_event(e);
        EXPECT_EQ(Member("player_id"), double(handle));
    }
    ASSERT_EQ(multiplayerVars.player_instances.size(), 1u);
    EXPECT_EQ(multiplayerVars.player_instances.count(1), 1u);
}

// Whether a player is this peer's differs between peers: states leave it out, so peers' states
// agree, and a load gives the players the loading peer's view.
TEST_F(RollbackListener, StatesLeaveOutPlayerLocalAndALoadGivesThisPeersView)
{
    multiplayerVars.player_object = kPlayer;
    multiplayerVars.num_players = 2;
    multiplayerVars.session_type = SESSION_SYNCTEST;
    multiplayerVars.player_id = 0;
    for (int p : {0, 1}) {
        // With player_id 0, player_local comes out 1 for player 0 and 0 for player 1, as the
        // asserts below check.
        set_player_info(p, p != 0);
        Create_Player(p);
    }
    auto local = [](int player) {
        CInstance* i = g_ID2Instance.Find(multiplayerVars.player_instances.at(player));
        const RValue* v = i != nullptr ? i->FindValue("player_local") : nullptr;
        return v != nullptr ? int(BOOL_RValue(v)) : -1;
    };
    ASSERT_EQ(local(0), 1);
    ASSERT_EQ(local(1), 0);
    unsigned char *state = nullptr, *extra = nullptr;
    int size = 0, extra_size = 0;
    // The caller owns both buffers and frees them with delete[] at the end of the test.
    L().save_game_state(state, size, extra, extra_size);
    ASSERT_NE(state, nullptr);
    const std::string bytes(reinterpret_cast<char*>(state), size_t(size));
    // Searches the raw state bytes for the member names: player_local is absent and player_id is
    // present.
    EXPECT_EQ(bytes.find("player_local"), std::string::npos);
    EXPECT_NE(bytes.find("player_id"), std::string::npos);
    // Changing player_id before the load shows that the load sets player_local from the current
    // player_id, not from the saved state.
    multiplayerVars.player_id = 1;
    L().load_game_state(state, size, extra, extra_size);
    EXPECT_EQ(local(0), 0);
    EXPECT_EQ(local(1), 1);
    delete[] state;
    delete[] extra;
}

TEST_F(RollbackListener, TimeSyncWaitsTheFramesAheadAndAssignmentStartsALateJoiner)
{
    // Read before the event so it is a valid lower bound. Three frames ahead means waiting 3e6/fps
    // microseconds, for example 50000 at 60 fps; the -1 allows for rounding.
    const int64_t before = Timing_Time();
    Event sync = Make(EVENT_TIMESYNC);
    sync.u.timesync.frames_ahead = 3;
    g_trace.clear();
    L().on_event(sync);
    // A time-sync raises no rollback event.
    EXPECT_TRUE(g_trace.empty());
    const double fps = g_GameTimer.GetFPS();
    EXPECT_GE(timesync_sleep_until, before + int64_t(3e6 / fps) - 1);
    EXPECT_LE(timesync_sleep_until, Timing_Time() + int64_t(3e6 / fps));

    Event assigned = Make(EVENT_PLAYER_ASSIGNED);
    // The values 2, 3 and 120 come back as player_id, num_players and current_frame.
    assigned.u.player_assigned = {2, 3, 120};
    L().on_event(assigned);
    EXPECT_TRUE(multiplayerVars.late_join);
    EXPECT_TRUE(multiplayerVars.assigned);
    EXPECT_EQ(multiplayerVars.current_frame, 120);
    EXPECT_EQ(multiplayerVars.player_id, 2);
    EXPECT_EQ(multiplayerVars.num_players, 3);
    EXPECT_EQ(Member("num_players"), 3.0);
}

TEST_F(RollbackListener, ReadinessWaitsForEveryPlayersRecordAndAvatar)
{
    // A player entry with no info record is not ready, and neither is a record whose avatar_sprite
    // is -1; once game_running is set, the listener reports ready.
    EXPECT_TRUE(L().is_ready_to_start()) << "no players";
    multiplayerVars.player_instances[0] = -1;
    EXPECT_FALSE(L().is_ready_to_start()) << "players without records";
    multiplayerVars.player_infos[0].avatar_sprite = -1;
    EXPECT_FALSE(L().is_ready_to_start()) << "no avatar";
    multiplayerVars.game_running = true;
    EXPECT_TRUE(L().is_ready_to_start());
}

TEST_F(RollbackListener, CompressedStatesAreZlibStreamsThatInflateBack)
{
    std::vector<unsigned char> state(5000);
    // A period-13 pattern, so the data compresses below its 5000 bytes.
    for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<unsigned char>((i * 7) % 13);
    unsigned char* packed = nullptr;
    unsigned int packedSize = 0;
    L().compress_game_state(state.data(), unsigned(state.size()), packed, packedSize);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packedSize, state.size());
    // Python's zlib.decompress accepting the bytes shows they form a zlib stream; the script
    // prints the result as hex.
    const std::string outside = testsupport::Python(
        "import sys, zlib\nsys.stdout.write(zlib.decompress(sys.stdin.buffer.read()).hex())\n",
        std::string(reinterpret_cast<char*>(packed), packedSize));
    std::string hex;
    // Lower-case hex, to match the output of Python's bytes.hex().
    for (unsigned char b : state) {
        static const char* digits = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    EXPECT_EQ(outside, hex);

    unsigned char* unpacked = nullptr;
    unsigned int unpackedSize = 0;
    L().decompress_game_state(packed, packedSize, unpacked, unpackedSize);
    ASSERT_EQ(unpackedSize, state.size());
    EXPECT_EQ(std::memcmp(unpacked, state.data(), state.size()), 0);
    L().free_buffer(packed);
    L().free_buffer(unpacked);
    unsigned char junk[] = {1, 2, 3};
    // Three junk bytes fail to inflate, and the output pointer comes back null.
    L().decompress_game_state(junk, 3, unpacked, unpackedSize);
    EXPECT_EQ(unpacked, nullptr);
}

}  // namespace
