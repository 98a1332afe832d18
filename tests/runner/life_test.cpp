// The runner running a game: the first room's start, the stages of each frame in their order,
// room changes after the step, persistent instances and rooms, and the end, restart and stop codes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "datafile/header.h"
#include "instance/event_context.h"
#include "instance/instance_commands.h"
#include "instance/instance_map.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "runner/game_lifecycle.h"
#include "runner/life_fixture.h"
#include "runner/step.h"
#include "script/exception.h"
#include "script/globals.h"
#include "value/array.h"
#include "value/gc_containers.h"
#include "value/variable_names.h"

using namespace lifetest;

namespace {

const std::filesystem::path kGolden = std::filesystem::path(VX_RUNNER_GOLDEN_DIR) / "life_trace.txt";

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Lines of the trace between the line starting with `from` and the next frame mark.
std::vector<std::string> FrameOf(const std::string& from)
{
    std::vector<std::string> lines = LifeGame::TraceFrom(from);
    const auto end = std::find_if(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                                  [](const std::string& l) { return l.rfind("-- frame", 0) == 0; });
    return {lines.begin(), end};
}

// The whole life of a short game: three frames in r0, a room change from a step event, one frame
// in r1 that ends the game from its end step, and the game's end at shut-down. Set
// VX_UPDATE_GOLDEN=1 to write the golden file from the run.
TEST_F(LifeGame, AShortGameRunsItsEventsInTheOrderOfTheGoldenTrace)
{
    g_GlobalGameFrame = 0;
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        if (self == nullptr) return;
        if (event == "step" && self->i_id == 100001 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (event == "end step" && self->i_id == 100004) Command_EndGame();
    };
    Start();
    int frames = 0;
    while (Frame() && frames < 10) ++frames;
    lifegame::g_trace.push_back("-- shut-down");
    Run_EndGame();
    const std::string trace = Joined(lifegame::g_trace);
    if (std::getenv("VX_UPDATE_GOLDEN") != nullptr) std::ofstream(kGolden) << trace;
    std::ifstream in(kGolden);
    ASSERT_TRUE(in) << "no golden file " << kGolden;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(trace, golden.str());
    EXPECT_EQ(frames, 3);
}

TEST_F(LifeGame, ARoomChangeInBeginStepEndsTheStepAndChangesRoomAfterTheFrame)
{
    Start();
    When("begin step", 100001, 0, [](CInstance*) { Command_GotoRoom(1); });
    ASSERT_TRUE(Frame());
    const std::vector<std::string> frame = FrameOf("-- frame");
    // The other instances' begin steps, and every later stage, do not run in r0.
    EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](const std::string& l) { return l.rfind("r0: begin step", 0) == 0; }), 1)
        << Joined(frame);
    for (const char* stage : {"alarm", "no key", "step ", "outside room", "end step"})
        EXPECT_FALSE(std::any_of(frame.begin(), frame.end(), [&](const std::string& l) { return l.find("r0: " + std::string(stage)) == 0; }))
            << stage << "\n" << Joined(frame);
    EXPECT_TRUE(Has(frame, "r0: room end 100001"));
    EXPECT_TRUE(Has(frame, "r1: create 100004"));
    EXPECT_EQ(Current_Room, 1);
    EXPECT_EQ(New_Room, -1);
}

// A rollback session's step function drives the members itself; null brings the fixed order back.
TEST_F(LifeGame, AnInstalledStepFunctionRunsInPlaceOfTheFixedSequence)
{
    Start();
    static int calls;
    calls = 0;
    SetStepFunction([](DefaultSteps& steps) {
        ++calls;
        steps.Begin();
        steps.Update();
        steps.Update();
    });
    ASSERT_TRUE(Frame());
    EXPECT_EQ(calls, 1);
    const std::vector<std::string> twice = FrameOf("-- frame");
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "r0: end step 100001"), 2) << Joined(twice);
    SetStepFunction(nullptr);
    lifegame::g_trace.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(calls, 1);
    const std::vector<std::string> once = FrameOf("-- frame");
    EXPECT_EQ(std::count(once.begin(), once.end(), "r0: end step 100001"), 1) << Joined(once);
}

TEST_F(LifeGame, APersistentInstanceIsCarriedWithItsStateAndNeverDuplicated)
{
    Start();
    When("step", 100002, 0, [](CInstance*) { Command_GotoRoom(1); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 1);
    // r1's own record of 100002 made no second instance.
    EXPECT_EQ(CountInRoom(100002), 1);
    EXPECT_FALSE(Has(lifegame::g_trace, "r1: create 100002"));
    EXPECT_TRUE(Has(lifegame::g_trace, "r1: room start 100002"));
    Find(100002)->i_x = 99.0f;
    When("step", 100004, 1, [](CInstance*) { Command_GotoRoom(0); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 0);
    EXPECT_EQ(CountInRoom(100002), 1);
    ASSERT_NE(Find(100002), nullptr);
    EXPECT_EQ(Find(100002)->i_x, 99.0f);
    EXPECT_EQ(g_ID2Instance.Find(100002), Find(100002));
    const std::vector<std::string> back = TraceFrom("r1: room end");
    EXPECT_TRUE(Has(back, "r0: create 100001"));
    EXPECT_FALSE(Has(back, "r0: create 100002"));
    EXPECT_FALSE(Has(back, "r0: pre-create 100002"));
}

// A data file that counts a global that neither it nor the compiled code names: the global
// container's variable takes the first global's slot, and the game's first global is written.
class LifeGameWithAnUnnamedGlobal : public LifeGame {
public:
    LifeGameWithAnUnnamedGlobal() { m_unnamedGlobals = 1; }
};

// The runner reaches the global container through its own pointer, so a collection must not free
// it (and with it every instance) when its variable is overwritten while the rooms go on using it.
TEST_F(LifeGameWithAnUnnamedGlobal, OverwritingTheGlobalContainersVariableFreesNothingTheRoomsHold)
{
    ASSERT_NE(g_pGCThread, nullptr);
    Start();
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Code_Variable_Find_Slot_From_Name(g_pGlobal, "ObjectContainer"), VARIABLE_ID_FIRST_USER);
    RValue zero = RealRValue(0);
    Variable_Global_SetVar(VARIABLE_ID_FIRST_USER, ARRAY_INDEX_NO_INDEX, &zero);
    // A complete collection; the collector thread has freed its dead when it returns.
    DoFullGC();
    EXPECT_TRUE(g_pGCObjectContainer->HasObject(Find(100001)));
    // The room change releases r0's instances from the container and carries 100002 to r1.
    When("step", 100002, 0, [](CInstance*) { Command_GotoRoom(1); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 1);
    EXPECT_EQ(CountInRoom(100002), 1);
    DoFullGC();
    lifegame::g_trace.clear();
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Has(lifegame::g_trace, "r1: step 100002"));
    EXPECT_TRUE(Has(lifegame::g_trace, "r1: step 100004"));
}

TEST_F(LifeGame, ACarriedInstanceKeepsItsNamedLayerOrGoesToALayerOfItsDepth)
{
    Start();
    // r2 has no layer "Instances": one of that name is made for the carried instance.
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 2);
    CInstance* carried = Find(100002);
    ASSERT_NE(carried, nullptr);
    CLayer* named = CLayerManager::GetLayerFromName(Run_Room, "Instances");
    ASSERT_NE(named, nullptr);
    EXPECT_FALSE(named->m_dynamic);
    EXPECT_EQ(carried->m_nLayerID, named->m_id);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(Run_Room, 100002), named->m_id);
    // A depth change puts it on a dynamic layer, which is not carried by name.
    When("step", 100002, 2, [](CInstance* self) {
        self->i_depth = 50.0f;
        g_InstanceChangeDepth.AddOnce(self);
    });
    ASSERT_TRUE(Frame());
    CLayer* dynamic = CLayerManager::GetLayerFromID(Run_Room, Find(100002)->m_nLayerID);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_TRUE(dynamic->m_dynamic);
    When("step", 100005, 2, [](CInstance*) { Command_GotoRoom(1); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 1);
    carried = Find(100002);
    ASSERT_NE(carried, nullptr);
    CLayer* arrived = CLayerManager::GetLayerFromID(Run_Room, carried->m_nLayerID);
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->m_dynamic);
    EXPECT_EQ(arrived->m_depth, 50);
    // r1's own element for its record of 100002 was dropped: the id has one element.
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(Run_Room, 100002), arrived->m_id);
}

TEST_F(LifeGame, ActivationChangesApplyAfterTheStageThatMadeThem)
{
    Start();
    When("begin step", 100001, 0, [](CInstance*) {
        CInstance* other = g_ID2Instance.Find(100003);
        other->Deactivate();
    });
    ASSERT_TRUE(Frame());
    const std::vector<std::string> frame = FrameOf("-- frame");
    // Deactivated before its own begin step in the same stage, and out of the later ones.
    EXPECT_FALSE(std::any_of(frame.begin(), frame.end(), [](const std::string& l) { return l.find("100003") != std::string::npos; }))
        << Joined(frame);
    ASSERT_NE(g_ID2Instance.Find(100003), nullptr);
    EXPECT_NE(g_ID2Instance.Find(100003)->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
    EXPECT_EQ(Find(100003), nullptr);
}

TEST_F(LifeGame, AnObjectChangeRefilesTheInstanceAfterTheStage)
{
    Start();
    When("begin step", 100001, 0, [](CInstance*) { Command_Change(g_ID2Instance.Find(100003), lifegame::kObjectP, false); });
    ASSERT_TRUE(Frame());
    // Stages walk objects in index order: from the keyboard stage on, 100003 comes with oP's.
    const std::vector<std::string> frame = FrameOf("-- frame");
    const auto at = [&](const std::string& line) { return std::find(frame.begin(), frame.end(), line) - frame.begin(); };
    EXPECT_LT(at("r0: begin step 100003"), at("r0: begin step 100002")) << Joined(frame);
    EXPECT_LT(at("r0: no key 100002"), at("r0: no key 100003")) << Joined(frame);
    EXPECT_EQ(g_ID2Instance.Find(100003)->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED, 0u);
    EXPECT_EQ(g_InstanceChangeArray.m_Count, 0);
}

TEST_F(LifeGame, ARoomChangeAskedForWhileALaterRoomStartsIsAppliedAfterTheNextStep)
{
    Start();
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        if (self == nullptr) return;
        if (event == "step" && self->i_id == 100001 && Current_Room == 0) Command_GotoRoom(1);
        if (event == "room start" && self->i_id == 100004 && New_Room == -1) Command_GotoRoom(2);
    };
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 1);
    EXPECT_EQ(New_Room, 2);
    // r1 gets one step, which ends after its begin step.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Current_Room, 2);
    const std::vector<std::string> step = FrameOf("-- frame 1");
    EXPECT_FALSE(std::any_of(step.begin(), step.end(), [](const std::string& l) { return l.rfind("r1: step", 0) == 0 || l.rfind("r1: no key", 0) == 0; }))
        << Joined(step);
}

TEST_F(LifeGame, ARevisitedPersistentRoomGetsOnlyRoomStart)
{
    Start();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 2);
    Find(100005)->i_y = 7.0f;
    When("step", 100005, 2, [](CInstance*) { Command_GotoRoom(0); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 0);
    EXPECT_EQ(g_ID2Instance.Find(100005), nullptr);
    lifegame::g_trace.clear();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 2);
    const std::vector<std::string> entry = TraceFrom("r2:");
    EXPECT_EQ(std::count_if(entry.begin(), entry.end(), [](const std::string& l) { return l.rfind("r2:", 0) == 0; }), 2)
        << Joined(entry);
    EXPECT_EQ(entry.front(), "r2: room start 100005");
    EXPECT_EQ(entry.back(), "r2: room start 100002");
    ASSERT_NE(Find(100005), nullptr);
    EXPECT_EQ(Find(100005)->i_y, 7.0f);
    EXPECT_EQ(g_ID2Instance.Find(100005), Find(100005));
}

TEST_F(LifeGame, EndAndStopCodesStopTheRunnerAfterTheStep)
{
    for (const int code : {-100, -400}) {
        SCOPED_TRACE(code);
        Start();
        When("step", 100001, -1, [code](CInstance*) { New_Room = code; });
        EXPECT_FALSE(Frame());
        EXPECT_FALSE(Run_Running);
        // The room ends only at shut-down.
        EXPECT_FALSE(Has(lifegame::g_trace, "r0: room end 100001"));
        Run_EndGame();
        EXPECT_TRUE(Has(lifegame::g_trace, "r0: game end 100001"));
        EXPECT_EQ(Run_Room, nullptr);
        New_Room = -1;
        lifegame::g_trace.clear();
    }
}

TEST_F(LifeGame, ARestartEndsTheGameAndStartsTheFirstRoomAfresh)
{
    Start();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 2);
    lifegame::g_trace.clear();
    When("step", 100005, 2, [](CInstance*) { Command_RestartGame(); });
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Run_Running);
    EXPECT_EQ(Current_Room, 0);
    const std::vector<std::string> t = lifegame::g_trace;
    for (const char* line : {"r2: room end 100005", "r2: game end 100005", "r2: clean up 100002", "r0: create 100002",
                             "r0: game start 100001", "r0: room creation code"})
        EXPECT_TRUE(Has(t, line)) << line << "\n" << Joined(t);
    // The persistent room was let go too: its next visit builds it again.
    lifegame::g_trace.clear();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Has(lifegame::g_trace, "r2: create 100005"));
}

// A script exception out of a room's creation code reaches the caller with the event context of
// what ran before it, not the creation code's. (Making the room's instances leaves the current
// object at the object of the last one made.)
TEST_F(LifeGame, AThrowFromRoomCreationCodePutsTheEventContextBack)
{
    Current_Event_Type = EVENT_STEP;
    Current_Event_Number = 2;
    int typeInside = 0;
    When("room creation code", -1, 0, [&](CInstance*) {
        typeInside = Current_Event_Type;
        RValue thrown;
        thrown.val = 1.0;
        thrown.flags = 0;
        thrown.kind = VALUE_REAL;
        throw VXQSLException(thrown);
    });
    EXPECT_THROW(Start(), VXQSLException);
    EXPECT_EQ(typeInside, EVENT_ROOM_CREATION);
    EXPECT_NE(Current_Object, -1);
    EXPECT_EQ(Current_Event_Type, EVENT_STEP);
    EXPECT_EQ(Current_Event_Number, 2);
}

TEST_F(LifeGame, ARoomRequestDuringRoomEndIsForgotten)
{
    Start();
    When("room end", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    lifegame::g_hook = [inner = lifegame::g_hook](const std::string& event, CInstance* self) {
        if (event == "step" && self != nullptr && self->i_id == 100001 && Current_Room == 0 && New_Room == -1)
            Command_GotoRoom(1);
        inner(event, self);
    };
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Current_Room, 1);
    EXPECT_EQ(New_Room, -1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Current_Room, 1);
}

TEST_F(LifeGame, ARoomChangeFromTheFirstRoomsCreateEventsHappensBeforeTheFirstStep)
{
    When("create", 100001, 0, [](CInstance*) { Command_GotoRoom(1); });
    Start();
    EXPECT_EQ(Current_Room, 1);
    EXPECT_FALSE(Has(lifegame::g_trace, "r0: game start 100001"));
    EXPECT_TRUE(Has(lifegame::g_trace, "r1: room start 100004"));
    EXPECT_FALSE(std::any_of(lifegame::g_trace.begin(), lifegame::g_trace.end(),
                             [](const std::string& l) { return l.find("step") != std::string::npos; }));
}

TEST_F(LifeGame, AnOrderThatNamesNoRoomStartsNothing)
{
    // The header's room order replaced: first empty, then naming rooms the table does not hold.
    for (const std::vector<int32_t>& order : {std::vector<int32_t>{}, {5}, {2000000000, 0}}) {
        std::vector<uint8_t> header(Header_RoomOrderOffset(17) + 4 + 4 * order.size());
        header[1] = 17;
        const auto count = static_cast<int32_t>(order.size());
        std::memcpy(&header[Header_RoomOrderOffset(17)], &count, 4);
        if (!order.empty()) std::memcpy(&header[Header_RoomOrderOffset(17) + 4], order.data(), 4 * order.size());
        ASSERT_TRUE(Room_LoadOrder(header.data(), static_cast<uint32_t>(header.size())));
        New_Room = -1;
        testing::internal::CaptureStdout();
        Start();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("No room to start\n"), std::string::npos) << out;
        EXPECT_FALSE(Run_Running);
        EXPECT_EQ(Run_Room, nullptr);
        EXPECT_LE(Run_Room_List.size(), 3u);
        Run_EndGame();
    }
}

}  // namespace
