// The asynchronous stage: queued method calls, the walk that starts again at the head after each
// finished request, progress only for requests with a completion callback, and a script error in
// an event that leaves the locks, maps and requests sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "instance/event.h"
#include "net/async_request.h"
#include "platform/mutex.h"
#include "runner/async_events.h"
#include "runner/stage_fixture.h"
#include "support/script_error.h"
#include "script/globals.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "support/async_requests.h"

using namespace stagetest;

namespace {

// Records one native call: which native made it (tag), its self, its argument count, and the kind
// of its first argument, or VALUE_UNSET when it had none.
struct MethodCall {
    int tag;
    CInstance* self;
    int argc;
    uint32_t argumentKind;
};
std::vector<MethodCall> g_calls;
// This is the method F_First queues from inside its own call. It is a global so the plain native
// can reach it.
RValue g_chained;

// The three natives share this body and differ only in their tag, so g_calls reads back as 1, 2, 3
// when the order is right.
void F_Note(RValue&, CInstance* self, CInstance*, int argc, RValue* args, int tag)
{
    g_calls.push_back({tag, self, argc, argc > 0 ? KIND_RValue(&args[0]) : VALUE_UNSET});
}
void F_First(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_Note(r, self, other, argc, args, 1);
    // Queued while the queue is emptied: called in the same stage.
    AddAsyncMethod(&g_chained, nullptr);
}
void F_Second(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_Note(r, self, other, argc, args, 2);
}
void F_Third(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_Note(r, self, other, argc, args, 3);
}

class AsyncStage : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        // Object "P" records other events 72 and 62, which are the numbers CompleteWithMap and
        // HttpCreateUpdateMap return. Event 63 throws the script error that the last test expects.
        Load({Obj("P", -1, {{EVENT_OTHER, {{72, kRecord}, {62, kRecord}, {63, kThrow}}}})});
        m_id = Add(0)->i_id;
    }
    void TearDown() override
    {
        // Requests a test left behind are freed first. The global is then cleared because the
        // objects it may point at are freed on the next line.
        testsupport::FreeAsyncRequests();
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
        g_pGlobal = nullptr;
        StageGame::TearDown();
    }
    // Builds a script-reference value that calls the given native. The object belongs to m_objects
    // and is freed in TearDown, not by the returned value.
    RValue Method(JSNativeFunction native)
    {
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        static_cast<CScriptRef*>(v.pObj)->m_callCpp = native;
        m_objects.push_back(v.pObj);
        return v;
    }
    int m_id = -1;
    std::vector<VXObjectBase*> m_objects;
};

TEST_F(AsyncStage, QueuedMethodsAreCalledInOrderOnTheGlobalObject)
{
    RValue global;
    SetUndefined(&global);
    VXSetInstance(&global);
    m_objects.push_back(global.pObj);
    g_pGlobal = global.pObj;
    g_calls.clear();
    g_chained = Method(F_Third);
    RValue first = Method(F_First);
    RValue second = Method(F_Second);
    AddAsyncMethod(&first, nullptr);
    // Three bytes hold the two braces and the terminating zero. They sit on the heap so the stage
    // can free them.
    char* json = static_cast<char*>(std::malloc(3));
    std::memcpy(json, "{}", 3);
    AddAsyncMethod(&second, json);  // the stage owns and frees the text
    // Queuing runs nothing; the calls wait for HandleAsyncEvents.
    EXPECT_TRUE(g_calls.empty());
    HandleAsyncEvents();
    // There are three calls though only two were queued, because F_First queued F_Third during the
    // walk.
    ASSERT_EQ(g_calls.size(), 3u);
    for (size_t i = 0; i < g_calls.size(); ++i) {
        EXPECT_EQ(g_calls[i].tag, static_cast<int>(i) + 1);
        EXPECT_EQ(g_calls[i].self, reinterpret_cast<CInstance*>(g_pGlobal));
        EXPECT_EQ(g_calls[i].argc, 1);
    }
    // A call queued without text gets undefined as its first argument.
    EXPECT_EQ(g_calls[0].argumentKind, static_cast<uint32_t>(VALUE_UNDEFINED));
    // The list is left empty, so the second HandleAsyncEvents adds no call.
    EXPECT_EQ(g_pAsyncMethodList, nullptr);
    HandleAsyncEvents();
    EXPECT_EQ(g_calls.size(), 3u);
}

HTTP_REQ_CONTEXT* g_waiting = nullptr;

// Puts a one-entry map holding the request's id into mapOut and returns 72, which "P" records.
int CompleteWithMap(HTTP_REQ_CONTEXT* request, void*, int* mapOut)
{
    *mapOut = CreateDsMap(1, "id", static_cast<double>(request->m_ID), nullptr);
    return 72;
}

// Its completion finishes the request queued before it.
int CompleteOther(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    // g_waiting is set by the test before HandleAsyncEvents runs this.
    g_waiting->m_State = HTTP_STATE_COMPLETE;
    return CompleteWithMap(request, userData, mapOut);
}

int NoEvent(HTTP_REQ_CONTEXT*, void*, int* mapOut)
{
    *mapOut = CreateDsMap(0);
    // "P" has no handler for 59, so this request adds no hit to the three expected.
    return 59;
}

TEST_F(AsyncStage, ARequestFinishedByAnotherRequestsCompletionIsDeliveredInTheSameStage)
{
    g_waiting = new HTTP_REQ_CONTEXT("http://first", 0, CompleteWithMap, nullptr, nullptr, true);
    // While receiving, the first request only yields a progress event (62) until the second's
    // completion marks it complete.
    g_waiting->m_State = HTTP_STATE_RECEIVING;
    auto* second = new HTTP_REQ_CONTEXT("http://second", 0, CompleteOther, nullptr, nullptr, true);
    second->m_State = HTTP_STATE_COMPLETE;
    auto* silent = new HTTP_REQ_CONTEXT("http://silent", 0, NoEvent, nullptr, nullptr, true);
    silent->m_State = HTTP_STATE_COMPLETE;
    HandleAsyncEvents();
    const std::vector<Hit> hits = Take();
    // Progress of the first, the second's event, then the first's after the restart.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].number, 62);
    EXPECT_EQ(hits[1].number, 72);
    EXPECT_EQ(hits[2].number, 72);
    for (const Hit& h : hits) {
        EXPECT_NE(h.asyncLoad, -1);                // the map was async_load while the event ran
        EXPECT_EQ(GetDsMap(h.asyncLoad), nullptr);  // and destroyed after it
    }
    // Every request has left the list, and async_load is reset to -1 after the events.
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
}

TEST_F(AsyncStage, ProgressNeedsACompletionCallback)
{
    auto* bare = new HTTP_REQ_CONTEXT("http://bare", 0, nullptr, nullptr, nullptr, true);
    // With no completion callback, a receiving request yields no progress event.
    bare->m_State = HTTP_STATE_RECEIVING;
    HandleAsyncEvents();
    EXPECT_TRUE(Take().empty());
    int map = -1;
    bare->m_ContentLength = 10;
    bare->m_Received = 4;
    // Called directly for 4 of 10 bytes, HttpCreateUpdateMap still returns 62 and builds a
    // five-entry map.
    EXPECT_EQ(HttpCreateUpdateMap(bare, nullptr, &map), 62);
    CDS_Map* made = GetDsMap(map);
    ASSERT_NE(made, nullptr);
    int entries = 0;
    made->ForEach([&](MapStore*) { ++entries; });
    EXPECT_EQ(entries, 5);
    DestroyDsMap(map);
}

TEST_F(AsyncStage, AScriptErrorInAnEventLeavesTheLocksMapsAndQueueSound)
{
    const int map = CreateDsMap(0);
    // The event queued here is 63, whose handler throws "boom". The test expects the hit to be
    // recorded and the map destroyed despite the error.
    CreateAsynEventWithDSMap(map, 63);
    EXPECT_NE(testsupport::ErrorOf([] { HandleAsyncEvents(); }).find("boom"), std::string::npos);
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_EQ(GetDsMap(map), nullptr);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, nullptr);
    // Another thread can take "HttpMutex" again (detached, so a failure does not hang the test).
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    std::thread([taken] {
        HttpMutex()->Lock();
        HttpMutex()->Unlock();
        taken->set_value();
    }).detach();
    // If the failed stage still held the mutex, the thread would block and the future would not be
    // ready within five seconds.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
