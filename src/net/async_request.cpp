/*
 * Requests live in a singly linked list headed by g_pHttpHead. They are built here and linked
 * under "HttpMutex" and the data-structure lock, then filled in by httpProgress and httpResult as
 * the HTTP client reports back. Each request takes an id from g_HTTP_ID and a fresh ds_map for its
 * response headers; its process function builds the event map on delivery, and its cleanup frees
 * what its user data holds. ds_map notifications use the same queue:
 * CreateAsynEventWithDSMapAndBuffer wraps map, kind and buffer in a record and queues a request
 * that is already complete, which PB_DSMap and PB_DSMapCleanup then hand over and free.
 */
#include "net/async_request.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "buffer/buffer_manager.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "value/ref_string.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
Mutex* g_pHTTPMutex = nullptr;
int32_t g_HTTP_ID = 0;
int32_t g_HTTP_AsyncLoad = -1;

namespace {

// What a queued ds_map event carries to its process and cleanup.
struct SDSMapEvent {
    int32_t m_Map;
    int32_t m_Kind;
    int32_t m_Buffer;  // -1 for none
};

}  // namespace

Mutex* HttpMutex()
{
    // Made before any other thread can queue: the first request comes from the main thread's
    // start-up or from a built-in.
    static Mutex* mutex = [] {
        // A function-local static is initialised once even with several threads, so only one mutex
        // is ever made; the lambda also publishes it in g_pHTTPMutex.
        g_pHTTPMutex = CreateSystemMutex("HttpMutex");
        return g_pHTTPMutex;
    }();
    return mutex;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int bufferSize, HttpProcessFunc process, HttpRequestFunc cleanup,
                                   void* userData, bool atTail)
{
    // Both locks are held for the whole constructor, "HttpMutex" first, so the list link, the id
    // and the ds_map slot are all claimed together.
    HttpLock http;
    DS_AutoMutex ds;
    if (bufferSize > 0) {
        // Only a positive size gets a block; ds_map events and dialogs pass 0 and keep a null
        // buffer until a result supplies one.
        m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(bufferSize), __FILE__, __LINE__, false));
        std::memset(m_pBuffer, 0xFF, static_cast<size_t>(bufferSize));
    }
    m_BufferSize = bufferSize;
    // Reaching the tail walks the whole list. With an empty queue both branches make this the only
    // entry.
    if (atTail && g_pHttpHead != nullptr) {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last->m_pNext != nullptr) last = last->m_pNext;
        last->m_pNext = this;
    } else {
        m_pNext = g_pHttpHead;
        g_pHttpHead = this;
    }
    m_pProcess = process;
    m_pCleanup = cleanup;
    m_pUserData = userData;
    // The URL is copied into a memory-manager block, which httpResult may replace and the
    // destructor frees.
    m_pURL = VXStrDup(url);
    // Ids are taken under the lock, so requests queued from different threads never share one;
    // they count up from 0.
    m_ID = g_HTTP_ID++;
    // The slot is found and filled while the data-structure lock is held, so no other thread can
    // claim the same slot in between.
    const int slot = FindFreeDsMapIndex();
    themaps.m_pEntries[slot] = new CDS_Map();
    m_ResponseHeaders = slot;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    HttpLock http;
    MemoryManager::Free(m_pBuffer);
    MemoryManager::Free(m_pURL);
    if (m_ResponseHeaders != -1) DestroyDsMap(m_ResponseHeaders);
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(char* text)
{
    // A null text adds nothing.
    if (text == nullptr) return;
    DS_AutoMutex ds;
    char* save = nullptr;
    // Each CR and each LF is a separator and runs of them collapse, so "a: 1\r\n\r\nb: 2" yields
    // exactly two lines. strtok_r keeps its position in save, not in shared state.
    for (char* line = strtok_r(text, "\r\n", &save); line != nullptr; line = strtok_r(nullptr, "\r\n", &save)) {
        // Only the first ": " splits: "X: a: b" gives the name "X" and the value "a: b". A line
        // with a colon but no space after it is skipped.
        char* split = std::strstr(line, ": ");
        if (split == nullptr) continue;
        *split = 0;
        AddToDsMap(m_ResponseHeaders, line, split + 2);
    }
}

namespace {

// Replaces the data buffer by one of size bytes, keeping the first keep bytes.
void RenewBuffer(HTTP_REQ_CONTEXT* request, int size, int keep)
{
    // keep must not exceed the old size or the new one. httpProgress passes at most the old size
    // while growing, and httpResult passes 0.
    auto* buffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    if (keep > 0) std::memcpy(buffer, request->m_pBuffer, static_cast<size_t>(keep));
    MemoryManager::Free(request->m_pBuffer);
    request->m_pBuffer = buffer;
    request->m_BufferSize = size;
}

}  // namespace

void httpResult(const char* body, int status, const char* headerText, int id, int length, const char* finalUrl,
                bool failed)
{
    // The loop does not stop at the first match: every request carrying that id is completed.
    for (HTTP_REQ_CONTEXT* request = g_pHttpHead; request != nullptr; request = request->m_pNext) {
        if (request->m_ID != id) continue;
        request->m_State = HTTP_STATE_COMPLETE;
        request->m_HttpStatus = status;
        request->m_Failed = failed;
        if (headerText != nullptr) {
            // The header text is const and SetResponseHeaders cuts its input in place, so a
            // writable copy is parsed instead.
            std::string text = headerText;
            request->SetResponseHeaders(text.data());
        }
        // The event's "url" then reports this address instead of the one requested.
        if (finalUrl != nullptr) {
            MemoryManager::Free(request->m_pURL);
            request->m_pURL = VXStrDup(finalUrl);
        }
        // The buffer only ever grows. A 4096-byte buffer receiving 100 bytes keeps its block and
        // reports size 100; one receiving 5000 bytes gets a fresh 5000-byte block. A zero length
        // keeps the block but sets size and received to 0.
        if (body != nullptr && length >= 0) {
            if (request->m_BufferSize < length) RenewBuffer(request, length, 0);
            if (length > 0) std::memcpy(request->m_pBuffer, body, static_cast<size_t>(length));
            request->m_BufferSize = length;
            request->m_Received = length;
        }
    }
}

void httpProgress(int id, int bytes, int contentLength)
{
    for (HTTP_REQ_CONTEXT* request = g_pHttpHead; request != nullptr; request = request->m_pNext) {
        if (!request->m_Active || request->m_ID != id) continue;
        // Only a pending request moves to receiving; a completed one keeps its state.
        if (request->m_State == HTTP_STATE_PENDING) request->m_State = HTTP_STATE_RECEIVING;
        // Only the count changes here; the bytes themselves arrive with httpResult.
        request->m_Received += bytes;
        // A content length of -1 means unknown, so only the count is kept.
        if (contentLength < 0) continue;
        request->m_ContentLength = contentLength;
        // For example, with a 100-byte buffer, 60 bytes received and a content length of 500, the
        // request gets a 500-byte block that keeps its first 60 bytes.
        if (request->m_BufferSize < contentLength)
            RenewBuffer(request, contentLength, std::min(request->m_Received, request->m_BufferSize));
    }
}

void CreateAsynEventWithDSMap(int mapIndex, int eventKind)
{
    // -1 means no buffer, which PB_DSMapCleanup then skips.
    CreateAsynEventWithDSMapAndBuffer(mapIndex, -1, eventKind);
}

void CreateAsynEventWithDSMapAndBuffer(int mapIndex, int bufferIndex, int eventKind)
{
    // The record is owned by the request's user data until PB_DSMapCleanup deletes it.
    auto* record = new SDSMapEvent{mapIndex, eventKind, bufferIndex};
    // Notifications go to the tail, so they are delivered in the order they were queued, behind
    // any requests already waiting.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, PB_DSMap, PB_DSMapCleanup, record, true);
    // Completed after linking; a drain that meets it still pending takes it next frame. Written
    // under the queue's lock, since the drain may be reading it on the main thread.
    HttpLock http;
    request->m_State = HTTP_STATE_COMPLETE;
}

int PB_DSMap(HTTP_REQ_CONTEXT*, void* userData, int* mapOut)
{
    // The map index and the event kind are those the record was queued with.
    const auto* record = static_cast<const SDSMapEvent*>(userData);
    *mapOut = record->m_Map;
    return record->m_Kind;
}

void PB_DSMapCleanup(HTTP_REQ_CONTEXT* request)
{
    auto* record = static_cast<SDSMapEvent*>(request->m_pUserData);
    // The cleanup nulls the user data on its way out, so a second call does nothing.
    if (record == nullptr) return;
    // Nothing when the drain has destroyed the map already.
    DestroyDsMap(record->m_Map);
    // Only a buffer index of 0 or more was attached.
    if (record->m_Buffer >= 0) FreeIBuffer(record->m_Buffer);
    delete record;
    request->m_pUserData = nullptr;
}
