// Answers for image downloads without a network: the test delivers the body and status to the
// queued request and runs its completion as the frame's drain would.
#pragma once

#include <map>
#include <string>
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/http_client.h"
#include "value/ref_string.h"

namespace {

// The request a URL load queued, taken off the queue as the frame's drain takes it.
HTTP_REQ_CONTEXT* TakeQueued(const std::string& url)
{
    for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr; at = &(*at)->m_pNext)
        if ((*at)->m_pURL != nullptr && url == (*at)->m_pURL) {
            HTTP_REQ_CONTEXT* r = *at;
            *at = r->m_pNext;
            return r;
        }
    return nullptr;
}

// Delivers an answer to the queued request: the event kind, and the map's texts and numbers.
int Deliver(const std::string& url, int status, const std::string& body, std::map<std::string, std::string>& text,
            std::map<std::string, double>& number)
{
    int id = -1;
    for (HTTP_REQ_CONTEXT* q = g_pHttpHead; q != nullptr; q = q->m_pNext)
        if (q->m_pURL != nullptr && url == q->m_pURL) id = q->m_ID;
    httpResult(body.data(), status, "", id, static_cast<int>(body.size()), nullptr, body.empty());
    HTTP_REQ_CONTEXT* r = TakeQueued(url);
    if (r == nullptr) return -1;
    int handle = -1;
    const int kind = r->m_pProcess(r, r->m_pUserData, &handle);
    r->m_pCleanup(r);
    delete r;
    CDS_Map* map = GetDsMap(handle);
    for (RValue* key = map != nullptr ? map->FindFirst() : nullptr; key != nullptr; key = map->FindNext(key)) {
        const MapStore* store = map->Find(key);
        const char* name = StringText(key);
        if (KIND_RValue(&store->m_value) == VALUE_STRING) text[name] = StringText(&store->m_value);
        else number[name] = REAL_RValue(&store->m_value);
    }
    DestroyDsMap(handle);
    return kind;
}

}  // namespace
