// Asynchronous buffer saves and loads, alone and in groups: each request raises its save/load
// event once, with its id and status, and a buffer a load is filling cannot be deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "builtin/buffer_builtins.h"
#include "builtin/builtin_call.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "instance/event.h"
#include "net/async_request.h"
#include "room/room_commands.h"
#include "runner/async_events.h"
#include "runner/life_fixture.h"
#include "runner/stage_fixture.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"
#include "support/async_requests.h"

using namespace stagetest;

namespace {

using dstest::Call;
using dstest::Num;
using dstest::Val;
using testsupport::ErrorOf;

// One completion as the watched callback saw it. A field is -99 when its key was missing from the
// map.
struct Delivered {
    int id;
    int status;
};
// Watch appends to this and SetUp clears it, so each test sees only the completions of its own
// requests.
std::vector<Delivered> g_delivered;

// The default completion, watched: what its map says.
int Watch(HTTP_REQ_CONTEXT* request, void* data, int* map)
{
    // The default completion builds the map and writes its index into *map. Watch only reads that
    // map afterwards and returns the kind unchanged, so watching does not alter what the default
    // completion reports.
    const int kind = AsyncSaveLoadCreateUpdateMap(request, data, map);
    // Builds a string key, looks it up, then frees the key before reading the stored value. A
    // missing key gives -99, which no id or status uses.
    auto number = [map](const char* key) {
        RValue k;
        SetUndefined(&k);
        VXCreateString(&k, key);
        MapStore* found = GetDsMap(*map)->Find(&k);
        FREE_RValue(&k);
        return found != nullptr ? static_cast<int>(found->m_value.val) : -99;
    };
    g_delivered.push_back({number("id"), number("status")});
    return kind;
}

class BufferAsync : public StageGame {
protected:
    testsupport::SandboxedSaveArea area;
    void SetUp() override
    {
        StageGame::SetUp();
        testsupport::ScriptErrorsThrow();
        // The object's other-72 event runs kRecord. Events72 counts those records, so each
        // completion that raises the save/load event shows up as one hit.
        Load({Obj("P", -1, {{EVENT_OTHER, {{72, kRecord}}}})});
        Add(0);
        g_delivered.clear();
    }
    void TearDown() override
    {
        // Pending requests are freed first, then the async buffer state is reset, then the buffers
        // those requests may still refer to are freed.
        testsupport::FreeAsyncRequests();
        Buffer_AsyncReset();
        FreeAllBuffers();
        StageGame::TearDown();
    }
    static int Filled(const std::string& text)
    {
        // Makes a grow buffer sized to the text with alignment 1, then writes the text's bytes
        // into it. It returns the buffer's index.
        const int b = CreateBuffer(static_cast<int>(text.size()), eBuffer_Format_Grow, 1);
        GetIBuffer(b)->Write(text.data(), 1, text.size());
        return b;
    }
    int Events72()
    {
        int n = 0;
        // Take() drains the recorded hits, so a second call counts only the events raised since
        // the first.
        for (const Hit& h : Take()) n += h.type == EVENT_OTHER && h.number == 72 ? 1 : 0;
        return n;
    }
};

TEST_F(BufferAsync, ASaveWritesIntoTheDefaultFolderAndRaisesOneEvent)
{
    const int b = Filled("payload");
    const int id = BufferSaveAsync(b, "one.bin", 0, -1, &Watch, 0, nullptr, true, nullptr, false);
    ASSERT_GE(id, 0);
    EXPECT_FALSE(std::filesystem::exists(area.SaveArea() + "/default/one.bin"));  // not before the stage
    // The write happens here, and the completion runs here, not in BufferSaveAsync.
    HandleAsyncEvents();
    EXPECT_EQ(testsupport::ReadText(area.SaveArea() + "/default/one.bin"), "payload");
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].id, id);
    // Status 1 means the save succeeded; the failed save below reports 0.
    EXPECT_EQ(g_delivered[0].status, 1);
    EXPECT_EQ(Events72(), 1);
    // A second pass raises nothing more: the request's event fires only once.
    HandleAsyncEvents();
    EXPECT_EQ(Events72(), 0);

    // A name that climbs out of the save area is written nowhere and reported as failed.
    BufferSaveAsync(b, "../../../escape.bin", 0, -1, &Watch, 0, nullptr, true, nullptr, false);
    HandleAsyncEvents();
    // back() is the completion of the escaping request, since the earlier one was already
    // recorded.
    EXPECT_EQ(g_delivered.back().status, 0);
    EXPECT_FALSE(std::filesystem::exists(area.Root() + "/escape.bin"));
}

TEST_F(BufferAsync, ALoadHoldsItsBufferUntilItsEventHasRun)
{
    testsupport::WriteText(area.SaveArea() + "/default/in.bin", "loaded bytes");
    const int b = CreateBuffer(0, eBuffer_Format_Grow, 1);
    const int id = static_cast<int>(Num(Call(F_BUFFER_Load_Async, {b, "in.bin", 0, -1})));
    ASSERT_GE(id, 0);
    // The pending load holds the buffer (m_InUse is 1), so deleting it is refused with this
    // message.
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Delete, {b}); }), "Cannot delete buffer, it's in use by 1 others");
    HandleAsyncEvents();
    EXPECT_EQ(Events72(), 1);
    const IBuffer* buffer = GetIBuffer(b);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_Data), buffer->m_Size), "loaded bytes");
    // Running the load's event gives the hold back, so the delete that follows succeeds.
    EXPECT_EQ(buffer->m_InUse, 0);
    Call(F_BUFFER_Delete, {b});
    EXPECT_EQ(GetIBuffer(b), nullptr);
}

TEST_F(BufferAsync, AGroupSavesAllItsFilesInOneRequest)
{
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_Begin, {"bad name"}); }),
              "Group name should not contain whitespace or slash characters.");
    // The rejected name leaves no group open, so End then has nothing to match.
    EXPECT_FALSE(IsInBufferGroupOperation());
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "no matching buffer_group_begin");

    Call(F_BUFFER_Async_Group_Begin, {"slot"});
    // Ending an empty group is an error, but the group stays open, as the next check shows.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "no content in group to save");
    EXPECT_TRUE(IsInBufferGroupOperation());
    const int a = Filled("A"), b = Filled("BB");
    // Inside a group a save returns -1. The group's single request id comes only from Group_End.
    EXPECT_EQ(Num(Call(F_BUFFER_Save_Async, {a, "a.bin", 0, -1})), -1);
    EXPECT_EQ(Num(Call(F_BUFFER_Save_Async, {b, "b.bin", 0, -1})), -1);
    // A group holds either saves or loads; this group already has saves, so the load is refused.
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Load_Async, {a, "a.bin", 0, -1}); }), "mixing async save and loads in the same group");
    const int id = static_cast<int>(Num(Call(F_BUFFER_Async_Group_End, {})));
    EXPECT_GE(id, 0);
    EXPECT_FALSE(IsInBufferGroupOperation());
    HandleAsyncEvents();
    // Both files are written by one request with one event, under the folder named by the group
    // rather than "default".
    EXPECT_EQ(Events72(), 1);
    EXPECT_EQ(testsupport::ReadText(area.SaveArea() + "/slot/a.bin"), "A");
    EXPECT_EQ(testsupport::ReadText(area.SaveArea() + "/slot/b.bin"), "BB");
}

TEST_F(BufferAsync, ALoadGroupMixingBundleAndSaveFilesIsRefused)
{
    // The file in the bundle lets "shipped.bin" resolve to the bundle, while "mine.bin" can only
    // come from save data.
    testsupport::WriteText(area.Bundle() + "/shipped.bin", "x");
    const int a = Filled("."), b = Filled(".");
    Call(F_BUFFER_Async_Group_Begin, {"g"});
    Call(F_BUFFER_Load_Async, {a, "mine.bin", 0, -1});
    Call(F_BUFFER_Load_Async, {b, "shipped.bin", 0, -1});
    // End refuses the group, and the group is still closed afterwards, with the holds of its two
    // loads released.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_FALSE(IsInBufferGroupOperation());
    // Their holds were given back: both buffers can go.
    EXPECT_EQ(GetIBuffer(a)->m_InUse, 0);
    EXPECT_EQ(GetIBuffer(b)->m_InUse, 0);
}

TEST_F(BufferAsync, GroupOptionsAnswerByTheirTable)
{
    // Each case gives an option name, the value passed, and the number Group_Option is expected to
    // return.
    struct Case {
        const char* option;
        Val value;
        double result;
    } const cases[] = {
        {"showdialog", 0, 1}, {"subtitle", "t", 1}, {"slottitle", "s", 1}, {"ps4_titleid", "", 1},
        {"savepadindex", 2, 0}, {"saveslotsize", 9, 0}, {"accountindex", 3, 0}, {"no such option", 1, 0},
    };
    // The first four options answer 1 and the rest answer 0, an unknown name included. The globals
    // checked next show the effect of showdialog 0, savepadindex 2 and an empty ps4_titleid.
    for (const Case& c : cases) EXPECT_EQ(Num(Call(F_BUFFER_Async_Group_Option, {c.option, c.value})), c.result) << c.option;
    EXPECT_FALSE(g_ShowSaveDialogs);
    EXPECT_EQ(g_PadSaveIndex, 2);
    EXPECT_EQ(g_PS4_TitleId, nullptr);
    // These globals are process-wide, so they are set back by hand for the tests that follow.
    g_ShowSaveDialogs = true;
    g_PadSaveIndex = -1;
    g_SaveSlotSize = -1;
    g_AccountId = -1;
}

// A game that ends with a group open takes the group with it: the next game can open its own,
// and the buffers its pending loads held can be deleted.
using BufferGroupAtGameEnd = lifetest::LifeGame;

TEST_F(BufferGroupAtGameEnd, ARestartDropsTheOpenGroupAndTheHoldsOfItsLoads)
{
    testsupport::ScriptErrorsThrow();
    Start();
    const int loaded = CreateBuffer(4, eBuffer_Format_Grow, 1);
    // During the step, a group is opened with two loads on the same buffer, so the buffer holds
    // two claims. The game is then restarted while that group is still open.
    When("step", 100001, 0, [loaded](CInstance*) {
        Call(F_BUFFER_Async_Group_Begin, {"slot"});
        Call(F_BUFFER_Load_Async, {loaded, "a.bin", 0, -1});
        Call(F_BUFFER_Load_Async, {loaded, "b.bin", 0, -1});
        Command_RestartGame();
    });
    ASSERT_TRUE(Frame());
    // After the restart the game is back in room 0.
    ASSERT_EQ(Current_Room, 0);
    EXPECT_FALSE(IsInBufferGroupOperation());
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "no matching buffer_group_begin");
    // ErrorOf gives "<no error>" when the call raised nothing.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_Begin, {"again"}); }), "<no error>");
    // Both claims of the dropped loads were released, so the delete goes through.
    EXPECT_EQ(ErrorOf([loaded] { Call(F_BUFFER_Delete, {loaded}); }), "<no error>");
    EXPECT_EQ(GetIBuffer(loaded), nullptr);
    // Closes the group "again" opened above so it does not carry into later tests.
    Buffer_AsyncReset();
}

}  // namespace
