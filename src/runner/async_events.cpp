#include "runner/async_events.h"

#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "net/async_request.h"
#include "net/http_client.h"
#include "platform/mutex.h"
#include "room/room.h"
#include "runner/event_walk.h"
#include "sequence/seq_player.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "value/vx_rvalue.h"

#include <cstdlib>

SAsyncMethod* g_pAsyncMethodList = nullptr;

namespace {

constexpr int kFirstAsyncSubtype = 60;
constexpr int kHttpEvent = 62;

bool Delivered(int subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 67 && subtype <= 75) || subtype == 80;
}

// Destroys the map handed to scripts as async_load once its events ran, also when a script
// exception leaves the stage.
struct DeliveredMap {
    DeliveredMap() { g_HTTP_AsyncLoad = -1; }
    ~DeliveredMap()
    {
        if (g_HTTP_AsyncLoad >= 0) DestroyDsMap(g_HTTP_AsyncLoad);
        g_HTTP_AsyncLoad = -1;
    }
    DeliveredMap(const DeliveredMap&) = delete;
    DeliveredMap& operator=(const DeliveredMap&) = delete;
};

void DeliverProgress(HTTP_REQ_CONTEXT* request)
{
    const DeliveredMap map;
    HttpCreateUpdateMap(request, request->m_pUserData, &g_HTTP_AsyncLoad);
    HandleWebEvent(kHttpEvent);
}

// Runs the clean-up of a request taken off the queue and destroys it, whatever happens to its
// delivery.
struct CompletedRequest {
    HTTP_REQ_CONTEXT* request;
    ~CompletedRequest()
    {
        if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
        delete request;
    }
};

void DeliverComplete(HTTP_REQ_CONTEXT* request)
{
    const CompletedRequest done{request};
    const DeliveredMap map;  // gone before the clean-up runs
    if (request->m_pProcess == nullptr) return;
    const int kind = request->m_pProcess(request, request->m_pUserData, &g_HTTP_AsyncLoad);
    if (kind >= kFirstAsyncSubtype) HandleWebEvent(kind);
}

// Frees a queued call's values and node, also when the call throws.
struct AsyncMethodOwner {
    SAsyncMethod* node;
    ~AsyncMethodOwner()
    {
        FREE_RValue(&node->m_method);
        FREE_RValue(&node->m_argument);
        delete node;
    }
};

void CallAsyncMethods()
{
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    while (g_pAsyncMethodList != nullptr) {
        const AsyncMethodOwner owner{g_pAsyncMethodList};
        g_pAsyncMethodList = owner.node->m_pNext;
        VXRValue result;
        SetUndefined(&result);
        VXRValue* args[1] = {static_cast<VXRValue*>(&owner.node->m_argument)};
        VXQSL_CallMethod(global, global, result, 1, static_cast<const VXRValue&>(owner.node->m_method), args);
    }
}

}  // namespace

void AddAsyncMethod(RValue* method, char* json)
{
    auto* node = new SAsyncMethod;
    SetUndefined(&node->m_method);
    SetUndefined(&node->m_argument);
    if (method != nullptr) COPY_RValue(&node->m_method, method);
    // Turning the text into a script value is the JSON reader's; until it can build script
    // values the argument is undefined.
    std::free(json);
    SAsyncMethod** tail = &g_pAsyncMethodList;
    while (*tail != nullptr) tail = &(*tail)->m_pNext;
    *tail = node;
}

int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* /*userData*/, int* mapOut)
{
    *mapOut = CreateDsMap(5, "id", static_cast<double>(request->m_ID), nullptr, "status", 1.0, nullptr, "url", 0.0,
                          request->m_pURL != nullptr ? request->m_pURL : "", "contentLength",
                          static_cast<double>(request->m_ContentLength), nullptr, "sizeDownloaded",
                          static_cast<double>(request->m_Received), nullptr);
    return kHttpEvent;
}

void HandleAsyncEvents()
{
    const HttpLock http;
    {
        DS_AutoMutex ds;
        // What the HTTP client finished since the last stage joins the queue here, on this thread.
        HttpClient_Poll();
        CallAsyncMethods();
        HTTP_REQ_CONTEXT* previous = nullptr;
        for (HTTP_REQ_CONTEXT* request = g_pHttpHead; request != nullptr;) {
            HTTP_REQ_CONTEXT* next = request->m_pNext;
            if (!request->m_Active) {
                previous = request;
                request = next;
                continue;
            }
            if (request->m_pPerFrame != nullptr) request->m_pPerFrame(request);
            if (request->m_State == HTTP_STATE_COMPLETE) {
                // Its successor may have changed while the callback ran.
                if (previous != nullptr) previous->m_pNext = request->m_pNext;
                else g_pHttpHead = request->m_pNext;
                DeliverComplete(request);
                // Handlers may have queued or completed requests anywhere: start again.
                previous = nullptr;
                request = g_pHttpHead;
                continue;
            }
            if (request->m_State == HTTP_STATE_RECEIVING && request->m_pProcess != nullptr) DeliverProgress(request);
            previous = request;
            request = request->m_pNext;
        }
    }
}

void HandleWebEvent(int subtype)
{
    if (!Delivered(subtype)) return;
    // Sequence instances in the room get the event first; of these subtypes only 75 reaches them.
    PerformInstanceEvents(Run_Room, EVENT_OTHER, subtype);
    WalkEventInstances(EVENT_OTHER, subtype, CInstance::ms_CurrentCreateCounter++, [&](CInstance* inst) {
        Perform_Event_Object_ASync(inst, inst, inst->i_objectindex, EVENT_OTHER, subtype);
    });
}
