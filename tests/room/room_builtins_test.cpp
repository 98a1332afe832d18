// The room built-ins that query and edit the room table.
#include "room/room_fixture.h"  // first: the call helpers below expect gtest
#include "builtin/builtin_call.h"
#include "room/room_builtins.h"
#include "room/room_lifecycle.h"
#include "script/builtin_variables.h"
#include "platform/error_raise.h"
#include "support/script_error.h"

using namespace roomtest;
using builtintest::CallArgs;
using dstest::Call;
using dstest::Num;
using dstest::Text;
using dstest::Val;

namespace {

// Each test starts with three rooms, rA, rB and rC, and an order that lists room 0 twice; script
// errors throw so they can be caught as text.
class RoomBuiltins : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        testsupport::ScriptErrorsThrow();
        vxdf::Room a, b, c;
        a.name = "rA";
        b.name = "rB";
        c.name = "rC";
        ASSERT_TRUE(Load({a, b, c}));
        // The order lists room 0 twice: [0, 1, 0, 2].
        std::vector<uint8_t> header(Header_RoomOrderOffset(17) + 20, 0);
        header[1] = 17;
        // The order block is a count, here 4, followed by that many room indices.
        const int32_t order[] = {4, 0, 1, 0, 2};
        std::memcpy(header.data() + Header_RoomOrderOffset(17), order, sizeof order);
        Room_LoadOrder(header.data(), static_cast<uint32_t>(header.size()));
    }
};

TEST_F(RoomBuiltins, NextAndPreviousAnswerMinusOneAtTheEndsOfTheOrder)
{
    struct Case {
        dstest::Native f;
        int room;
        double expected;
    } cases[] = {
        {F_RoomNext, 0, 2},   {F_RoomNext, 1, 0},     {F_RoomNext, 2, -1},  // 2 is last
        {F_RoomPrevious, 0, -1},                                            // 0 is first
        {F_RoomPrevious, 2, 0}, {F_RoomPrevious, 1, 0},
        {F_RoomNext, 9, -1},  {F_RoomPrevious, -1, -1},
    };
    // Room 0 appears at positions 0 and 2: next answers the room after its last listing, which is
    // 2, while previous answers -1 because its first listing has nothing before it.
    for (const Case& c : cases) EXPECT_EQ(Num(Call(c.f, {c.room})), c.expected) << c.room;
    // A room added after loading is not in the order, so it has neither next nor previous; three
    // rooms already exist, so it gets index 3.
    const int added = static_cast<int>(Num(Call(F_RoomAdd, {})));
    EXPECT_EQ(added, 3);
    EXPECT_EQ(Num(Call(F_RoomPrevious, {added})), -1);
    EXPECT_EQ(Num(Call(F_RoomNext, {added})), -1);

    // The last room of the order is the end even when it is listed before as well.
    std::vector<uint8_t> header(Header_RoomOrderOffset(17) + 16, 0);
    header[1] = 17;
    const int32_t order[] = {3, 0, 1, 0};
    std::memcpy(header.data() + Header_RoomOrderOffset(17), order, sizeof order);
    Room_LoadOrder(header.data(), static_cast<uint32_t>(header.size()));
    EXPECT_EQ(Num(Call(F_RoomNext, {0})), -1);
}

TEST_F(RoomBuiltins, QueriesOfTheTable)
{
    EXPECT_EQ(Num(Call(F_RoomExists, {1})), 1);
    // Index 3 is past the three loaded rooms, and a negative index gives the text <undefined>.
    EXPECT_EQ(Num(Call(F_RoomExists, {3})), 0);
    EXPECT_EQ(Text(Call(F_RoomGetName, {2})), "rC");
    EXPECT_EQ(Text(Call(F_RoomGetName, {-4})), "<undefined>");
}

TEST_F(RoomBuiltins, EditsChangeTheRoomAndIgnoreMissingRoomsAndViews)
{
    Call(F_RoomSetWidth, {1, 320});
    Call(F_RoomSetHeight, {1, 200});
    Call(F_RoomSetCaption, {1, "Hello"});
    Call(F_RoomSetPersistent, {1, 1});
    // Colour 0x123456 with 0 as the last argument, which leaves m_showColour false.
    Call(F_RoomSetBackgroundColor, {1, 0x123456, 0});
    Call(F_RoomSetViewEnabled, {1, 1});
    // The arguments are room, view index, then five values that F_RoomGetViewport reads back in
    // the same order.
    CallArgs(F_RoomSetViewport, {1, 2, 1, 10, 20, 300, 400});
    Call(F_RoomSetCamera, {1, 2, 7});
    const CRoom* room = Room_Data(1);
    EXPECT_EQ(room->m_width, 320);
    EXPECT_EQ(room->m_height, 200);
    EXPECT_STREQ(room->m_pCaption, "Hello");
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 0x123456u);
    EXPECT_FALSE(room->m_showColour);
    EXPECT_TRUE(room->m_enableViews);
    EXPECT_EQ(Num(Call(F_RoomGetCamera, {1, 2})), 7);
    // View 8 is outside the room's views, so the camera reads -1.
    EXPECT_EQ(Num(Call(F_RoomGetCamera, {1, 8})), -1);
    Val port = Call(F_RoomGetViewport, {1, 2});
    Val outside = Call(F_RoomGetViewport, {1, 8});
    // An out-of-range view and a missing room both still answer a five-element array of zeros.
    Val missing = Call(F_RoomGetViewport, {9, 0});
    ASSERT_EQ(ArrayGetLength(&port.v), 5);
    const double expected[] = {1, 10, 20, 300, 400};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(port.v.pArray->m_Array[i].val, expected[i]);
        EXPECT_EQ(outside.v.pArray->m_Array[i].val, 0.0);
        EXPECT_EQ(missing.v.pArray->m_Array[i].val, 0.0);
    }
    dstest::FreeArrays({&port, &outside, &missing});

    // A missing room or view index changes nothing and raises nothing.
    EXPECT_EQ(testsupport::ErrorOf([] {
                  Call(F_RoomSetCaption, {7, "x"});
                  Call(F_RoomSetWidth, {-1, 5});
                  CallArgs(F_RoomSetViewport, {1, -1, 1, 1, 1, 1, 1});
                  Call(F_RoomSetCamera, {1, 8, 3});
              }),
              "<no error>");
    // The refused viewport call with view -1 left view 0's port x at 0.
    EXPECT_EQ(room->m_pViews[0]->xport, 0);
}

TEST_F(RoomBuiltins, DuplicateAndAssignReportMissingRooms)
{
    // The copy takes the next free index, 3, and a generated name built from that index.
    EXPECT_EQ(Num(Call(F_RoomDuplicate, {1})), 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");
    EXPECT_EQ(Num(Call(F_RoomDuplicate, {8})), -1);
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_RoomAssign, {0, 2}); }), "<no error>");
    // With room 12 missing the call raises this error text; a valid pair raises none.
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_RoomAssign, {0, 12}); }), "Error assigning a room.");
}

TEST_F(RoomBuiltins, InstanceAddQueuesRecordsUnderTheNextIdsAndClearDropsThem)
{
    // room_maxid is the last id handed out, so the first record gets the next one.
    const int first = room_maxid + 1;
    const double coords[][2] = {{10.9, 20.2}, {-2.7, -0.5}, {0, 7}};
    for (int i = 0; i < 3; ++i) {
        // The arguments are room, x, y and object index; the returned reference has the record's
        // id in its low 32 bits and 0x7FF80000 in its high half.
        Val ref = CallArgs(F_RoomInstanceAdd, {1, coords[i][0], coords[i][1], 4 + i});
        EXPECT_EQ(ref.v.kind, VALUE_REF);
        EXPECT_EQ(static_cast<uint64_t>(ref.v.v64), (uint64_t(0x7FF80000u) << 32) | uint32_t(first + i));
    }
    // The ids are taken at once, before any instance exists.
    EXPECT_EQ(room_maxid, first + 2);
    const CRoom* room = Room_Data(1);
    ASSERT_NE(room->m_pInstanceRecords, nullptr);
    ASSERT_EQ(room->m_pInstanceRecords->count, 3);
    // Coordinates are truncated toward zero: 10.9 becomes 10, -2.7 becomes -2 and -0.5 becomes 0.
    const int32_t xs[] = {10, -2, 0}, ys[] = {20, 0, 7};
    for (int i = 0; i < 3; ++i) {
        const VXRoomInstance& r = *room->m_pInstanceRecords->records[i];
        EXPECT_EQ(r.x, xs[i]);
        EXPECT_EQ(r.y, ys[i]);
        EXPECT_EQ(r.objectIndex, 4 + i);
        EXPECT_EQ(r.id, first + i);
        // Every other field gets a default: no creation or pre-create code (-1), unit scales and
        // image speed, frame 0, colour with every bit set and no rotation.
        EXPECT_EQ(r.creationCode, -1);
        EXPECT_EQ(r.preCreateCode, -1);
        EXPECT_EQ(r.xscale, 1.0f);
        EXPECT_EQ(r.yscale, 1.0f);
        EXPECT_EQ(r.imageSpeed, 1.0f);
        EXPECT_EQ(r.imageIndex, 0);
        EXPECT_EQ(r.colour, 0xFFFFFFFFu);
        EXPECT_EQ(r.angle, 0.0f);
    }

    // A missing room answers the reference with every payload bit set and uses no id.
    Val none = CallArgs(F_RoomInstanceAdd, {9, 1, 1, 0});
    EXPECT_EQ(none.v.kind, VALUE_REF);
    EXPECT_EQ(static_cast<uint64_t>(none.v.v64), ~uint64_t(0));
    // The id counter is unchanged after the failed add.
    EXPECT_EQ(room_maxid, first + 2);

    EXPECT_EQ(testsupport::ErrorOf([] {
                  Call(F_RoomInstanceClear, {1});
                  // Clearing a missing room is accepted without error.
                  Call(F_RoomInstanceClear, {9});
              }),
              "<no error>");
    // A clear drops the record list entirely rather than leaving an empty one.
    EXPECT_EQ(room->m_pInstanceRecords, nullptr);
    // Records can be queued again after a clear.
    CallArgs(F_RoomInstanceAdd, {1, 0, 0, 0});
    EXPECT_EQ(room->m_pInstanceRecords->count, 1);
}

TEST_F(RoomBuiltins, RoomRequestsNameTheNextRoomOrStopTheRunner)
{
    // Order [0, 1, 0, 2]: 0 is first, 2 last.
    struct Case {
        int current, pending;  // Current_Room and New_Room before the call
        dstest::Native f;
        std::vector<Val> args;
        int expected;           // New_Room afterwards (the errors here do not return)
        const char* error;
        int transition;         // Transition_Kind afterwards
    } cases[] = {
        {1, -1, F_RoomGoto, {2}, 2, "<no error>", 0},
        {1, -1, F_RoomGoto, {7}, 7, "Unexisting room number: 7", 0},
        {1, -1, F_RoomRestart, {}, 1, "<no error>", 0},
        {1, -1, F_RoomGotoNext, {}, 0, "<no error>", 0},
        {1, -1, F_RoomGotoPrevious, {}, 0, "<no error>", 0},
        {2, -1, F_RoomGotoNext, {}, -1, "Moving to next room after the last room.", 5},
        {0, -1, F_RoomGotoPrevious, {}, -1, "Moving to previous room before the first room.", 5},
        {1, -100, F_RoomGoto, {2}, -100, "<no error>", 5},  // the game is ending: nothing changes
        {1, -400, F_RoomRestart, {}, -400, "<no error>", 5},
    };
    // Current_Room is saved and restored at the end, and the other globals are reset there, so
    // later tests see settled values.
    const int savedCurrent = Current_Room;
    for (const Case& c : cases) {
        Current_Room = c.current;
        New_Room = c.pending;
        // Transition_Kind is set to 5 before each call, so each case shows whether the call reset
        // it to 0 or left it.
        Transition_Kind = 5;
        testing::internal::CaptureStdout();
        // Errors are caught as text because ScriptErrorsThrow makes them throw; stdout is captured
        // to check the message printed while the game is ending.
        EXPECT_EQ(testsupport::ErrorOf([&] { CallArgs(c.f, c.args); }), c.error) << c.current << " " << c.expected;
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(New_Room, c.expected) << c.current << " " << c.error;
        // A pending value other than -1 marks the game as ending; the call then only prints a
        // message and leaves New_Room and Transition_Kind alone.
        const bool ending = c.pending != -1;
        EXPECT_EQ(console, ending ? "Unable to change room when exiting the game\n" : "");
        EXPECT_EQ(Transition_Kind, c.transition);
    }
    // When the error function returns, the runner is stopped.
    g_fSuppressErrors = true;
    for (dstest::Native f : {F_RoomGotoNext, F_RoomGotoPrevious}) {
        Current_Room = f == F_RoomGotoNext ? 2 : 0;
        New_Room = -1;
        Call(f, {});
        EXPECT_EQ(New_Room, -400);
    }
    New_Room = -1;
    Call(F_RoomGoto, {7});
    EXPECT_EQ(New_Room, -400);
    g_fSuppressErrors = false;
    // Clears the error state that the suppressed calls may have left.
    Code_Error_Occured = false;
    Current_Room = savedCurrent;
    New_Room = -1;
    Transition_Kind = 0;
}

}  // namespace

namespace {

// Reads a built-in variable by name with no instance, setting up the built-in table on first use,
// and returns its value as a number.
double ReadVariable(const char* name)
{
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    RValue out;
    SetUndefined(&out);
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &out));
    return out.val;
}

// Writes a real value to a built-in variable by name and returns whether the setter accepted it.
bool WriteVariable(const char* name, double value)
{
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    RValue v;
    SetUndefined(&v);
    v.kind = VALUE_REAL;
    v.val = value;
    return Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &v);
}

TEST_F(RoomBuiltins, RoomVariablesReadTheOrderAndRequestAChange)
{
    EXPECT_EQ(ReadVariable("room_first"), 0);
    // room_first and room_last come from the two ends of the order [0, 1, 0, 2].
    EXPECT_EQ(ReadVariable("room_last"), 2);
    Current_Room = 1;
    EXPECT_EQ(ReadVariable("room"), 1);
    // The change waits for the end of the step.
    EXPECT_TRUE(WriteVariable("room", 2.4));
    EXPECT_EQ(New_Room, 2);
    EXPECT_EQ(Current_Room, 1);
    // An unknown room raises the same error text as F_RoomGoto.
    EXPECT_EQ(testsupport::ErrorOf([] { WriteVariable("room", 7); }), "Unexisting room number: 7");
    New_Room = -1;
    // New_Room and Current_Room are put back for later tests.
    Current_Room = 0;
}

}  // namespace
