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
#include "platform/mutex.h"

namespace {

constexpr int kFirstAsyncSubtype = 60;
constexpr int kHttpEvent = 62;

bool Delivered(int subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 67 && subtype <= 75) || subtype == 80;
}

// The progress map of a request still receiving, delivered as an HTTP event.
void DeliverProgress(HTTP_REQ_CONTEXT* request)
{
    g_HTTP_AsyncLoad = -1;
    const int map = CreateDsMap(5, "id", static_cast<double>(request->m_ID), nullptr, "status", 1.0, nullptr, "url",
                                0.0, request->m_pURL != nullptr ? request->m_pURL : "", "contentLength",
                                static_cast<double>(request->m_ContentLength), nullptr, "sizeDownloaded",
                                static_cast<double>(request->m_Received), nullptr);
    g_HTTP_AsyncLoad = map;
    HandleWebEvent(kHttpEvent);
    DestroyDsMap(map);
    g_HTTP_AsyncLoad = -1;
}

void DeliverComplete(HTTP_REQ_CONTEXT* request)
{
    g_HTTP_AsyncLoad = -1;
    if (request->m_pProcess != nullptr) {
        const int kind = request->m_pProcess(request, request->m_pUserData, &g_HTTP_AsyncLoad);
        if (kind >= kFirstAsyncSubtype) HandleWebEvent(kind);
        if (g_HTTP_AsyncLoad >= 0) DestroyDsMap(g_HTTP_AsyncLoad);
    }
    g_HTTP_AsyncLoad = -1;
    if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
    delete request;
}

}  // namespace

void HandleAsyncEvents()
{
    Mutex* http = HttpMutex();
    http->Lock();
    {
        DS_AutoMutex ds;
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
    http->Unlock();
}

void HandleWebEvent(int subtype)
{
    if (!Delivered(subtype)) return;
    const uint64_t stamp = CInstance::ms_CurrentCreateCounter++;
    for (int k = 0; k < obj_numb_event[EVENT_OTHER][subtype]; ++k) {
        const int objectIndex = obj_has_event[EVENT_OTHER][subtype].m_pIndices[k];
        const CObjectQS* object = Object_Data(objectIndex);
        if (object == nullptr) continue;
        for (const SLinkedListNode* node = object->m_Instances.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
            // Read first: the handler may destroy the instance.
            const SLinkedListNode* next = node->m_pNext;
            CInstance* instance = node->m_pObj;
            if ((instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0 && instance->m_CreateCounter <= stamp)
                Perform_Event_Object_ASync(instance, instance, instance->i_objectindex, EVENT_OTHER, subtype);
            node = next;
        }
    }
}
