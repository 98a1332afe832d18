// Asynchronous events: maps queued by event_perform_async reach the instances whose object has
// the event, with the map as async_load only while they run, in queue order, and the map is gone
// afterwards; requests still receiving get a progress event; requests not complete wait.
#include <gtest/gtest.h>

#include <thread>

#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/object_lists.h"
#include "instance/test_units.h"
#include "net/async_request.h"
#include "runner/async_events.h"
#include "room/room_lifecycle.h"

using namespace insttest;

namespace {

class AsyncEvents : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // P has the save-load (72), HTTP (62) and unlisted 65 events; Q, its child, inherits
        // them; R queues another save-load event from its system event (75).
        ASSERT_TRUE(Load(ObjtImage({
            Obj("P", -1, {{EVENT_OTHER, {{72, kRecord}, {62, kRecord}, {65, kRecord}}}}),
            Obj("Q", 0, {}),
            Obj("R", -1, {{EVENT_OTHER, {{75, kQueueAsync}}}}),
        })));
        Create_Object_Lists();
    }
    void TearDown() override
    {
        // Unlinks every HTTP request still on g_pHttpHead, runs its cleanup callback when it has
        // one and deletes it, so no request outlives the test that made it.
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            g_pHttpHead = r->m_pNext;
            if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
            delete r;
        }
        InstanceGame::TearDown();
    }
};

TEST_F(AsyncEvents, QueuedMapReachesEveryHandlerAsAsyncLoadAndIsDestroyedAfter)
{
    CInstance* p = Add(0);
    CInstance* q = Add(1);
    Add(2);
    const int map = CreateDsMap(1, "k", 5.0, nullptr);
    // Queues event 72 with the map; the delivery below reaches every instance whose object has the
    // event, not only the ones passed here.
    VXQSL_event_perform_async(p, p, 72, map);
    EXPECT_TRUE(g_visits.empty());  // nothing runs before the stage
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    HandleAsyncEvents();
    // Visits come from P and Q only, since R has no event 72; the map entry 5.0 is recorded as
    // std::to_string renders it.
    ASSERT_EQ(g_visits.size(), 2u);
    for (const Visit& v : g_visits) {
        EXPECT_EQ(v.asyncMap, (std::map<std::string, std::string>{{"k", std::to_string(5.0)}}));
        EXPECT_EQ(v.type, EVENT_OTHER);
        EXPECT_EQ(v.number, 72);
        EXPECT_EQ(v.asyncLoad, map);
        EXPECT_EQ(v.object, 0);  // Q runs P's handler as P
    }
    EXPECT_EQ(g_visits[0].self, p->i_id);
    EXPECT_EQ(g_visits[1].self, q->i_id);
    // After the stage the map is destroyed, async_load is -1 again, and the event leaves nothing
    // on the HTTP request list.
    EXPECT_EQ(GetDsMap(map), nullptr);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, nullptr);
    // Drained once: a second stage delivers nothing.
    HandleAsyncEvents();
    EXPECT_EQ(g_visits.size(), 2u);
}

TEST_F(AsyncEvents, EventsArriveInQueueOrderAndOnesQueuedByHandlersInTheSameStage)
{
    Add(0);
    Add(2);
    const int first = CreateDsMap(0);
    const int second = CreateDsMap(0);
    CreateAsynEventWithDSMap(first, 72);
    // R's handler for 75 queues a third event of kind 72 while the stage runs; the same stage
    // delivers it after the second, so three visits.
    CreateAsynEventWithDSMap(second, 75);  // R's handler queues a third (72)
    HandleAsyncEvents();
    ASSERT_EQ(g_visits.size(), 3u);
    EXPECT_EQ(g_visits[0].number, 72);
    EXPECT_EQ(g_visits[0].asyncLoad, first);
    EXPECT_EQ(g_visits[1].number, 75);
    EXPECT_EQ(g_visits[1].unit, kQueueAsync);
    EXPECT_EQ(g_visits[2].number, 72);
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(AsyncEvents, SubtypesNotDeliveredAndKindsBelow60RaiseNothingButFreeTheMap)
{
    Add(0);
    struct Case {
        int kind;
        size_t visits;
    } cases[] = {{65, 0}, {59, 0}, {7, 0}, {62, 1}};
    for (const Case& c : cases) {
        g_visits.clear();
        const int map = CreateDsMap(0);
        CreateAsynEventWithDSMap(map, c.kind);
        HandleAsyncEvents();
        EXPECT_EQ(g_visits.size(), c.visits) << c.kind;
        EXPECT_EQ(GetDsMap(map), nullptr) << c.kind;
        EXPECT_EQ(g_pHttpHead, nullptr) << c.kind;
    }
}

TEST_F(AsyncEvents, EventsAreNotHeldBackByAPendingRoomChangeOrDeliveredToDeactivatedInstances)
{
    Add(0);
    CInstance* off = Add(1);
    off->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // A room change pending in New_Room does not delay delivery, and the deactivated Q instance is
    // skipped, leaving only P's visit.
    New_Room = 3;
    CreateAsynEventWithDSMap(CreateDsMap(0), 72);
    HandleAsyncEvents();
    EXPECT_EQ(g_visits.size(), 1u);
}

TEST_F(AsyncEvents, EventsQueuedFromAnotherThreadWhileStagesRunAreAllDeliveredOnce)
{
    Add(0);
    constexpr int kEvents = 200;
    std::thread worker([] {
        for (int k = 0; k < kEvents; ++k) CreateAsynEventWithDSMap(CreateDsMap(1, "k", double(k), nullptr), 72);
    });
    // Stages run while the worker queues; the loop stops once all 200 arrived or after 100000
    // stages, and one more stage after join picks up any left, so exactly 200 visits means none
    // were lost or delivered twice.
    for (int stage = 0; stage < 100000 && g_visits.size() < size_t(kEvents); ++stage) HandleAsyncEvents();
    worker.join();
    HandleAsyncEvents();
    EXPECT_EQ(g_visits.size(), size_t(kEvents));
    EXPECT_EQ(g_pHttpHead, nullptr);
}

int ProcessHttp(HTTP_REQ_CONTEXT*, void*, int*)
{
    return 62;
}

TEST_F(AsyncEvents, ReceivingRequestGetsAProgressMapEachStageAndPendingOrInactiveOnesWait)
{
    Add(0);
    // A request already receiving, with 120 of 400 bytes, the figures each progress map reports.
    auto* receiving = new HTTP_REQ_CONTEXT("http://a/b", 0, ProcessHttp, nullptr, nullptr, false);
    receiving->m_State = HTTP_STATE_RECEIVING;
    receiving->m_ContentLength = 400;
    receiving->m_Received = 120;
    // With a size of 16 the request gets its own buffer, whose last byte reads 0xFF; a size of 0
    // leaves m_pBuffer null.
    auto* pending = new HTTP_REQ_CONTEXT("http://c", 16, ProcessHttp, nullptr, nullptr, true);
    auto* inactive = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessHttp, nullptr, nullptr, true);
    inactive->m_State = HTTP_STATE_COMPLETE;
    inactive->m_Active = false;
    // Requests take consecutive ids in order of creation.
    EXPECT_EQ(pending->m_ID, receiving->m_ID + 1);
    EXPECT_EQ(pending->m_pBuffer[15], 0xFF);
    EXPECT_EQ(receiving->m_pBuffer, nullptr);

    // Two stages give two progress events for the receiving request alone; the pending one and the
    // complete but inactive one raise nothing.
    for (int stage = 0; stage < 2; ++stage) HandleAsyncEvents();
    ASSERT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(g_visits[0].number, 62);
    EXPECT_NE(g_visits[0].asyncLoad, -1);
    const std::map<std::string, std::string> progress = {
        {"id", std::to_string(double(receiving->m_ID))}, {"status", std::to_string(1.0)}, {"url", "http://a/b"},
        {"contentLength", std::to_string(400.0)},       {"sizeDownloaded", std::to_string(120.0)},
    };
    EXPECT_EQ(g_visits[0].asyncMap, progress);
    EXPECT_EQ(g_visits[1].asyncMap, progress);
    EXPECT_EQ(GetDsMap(g_visits[0].asyncLoad), nullptr);  // destroyed after the event
    // No request is removed and the list keeps creation order: receiving, pending, inactive.
    EXPECT_EQ(g_pHttpHead, receiving);
    EXPECT_EQ(receiving->m_pNext, pending);
    EXPECT_EQ(pending->m_pNext, inactive);
}

}  // namespace
