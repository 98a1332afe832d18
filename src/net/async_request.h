// The process-wide queue of asynchronous requests: work that finishes outside the frame and
// reaches scripts as an asynchronous event, delivered by the frame's drain on the main thread.
#pragma once

#include <cstdint>

#include "platform/mutex.h"
struct HTTP_REQ_CONTEXT;

// Builds the event's ds_map, hands its index out and names the asynchronous event kind.
using HttpProcessFunc = int (*)(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
using HttpRequestFunc = void (*)(HTTP_REQ_CONTEXT* request);

enum HttpRequestState : int32_t {
    HTTP_STATE_PENDING = 1,
    HTTP_STATE_RECEIVING = 3,
    HTTP_STATE_COMPLETE = 7,
};

struct HTTP_REQ_CONTEXT {
    // Links the new request into the queue (at the tail when atTail and the queue is not empty,
    // else at the head) under "HttpMutex" and the data-structure lock; the request is pending.
    HTTP_REQ_CONTEXT(const char* url, int bufferSize, HttpProcessFunc process, HttpRequestFunc cleanup,
                     void* userData, bool atTail);
    // Frees the buffer, the URL and the response-header map. Whoever deletes a request has
    // unlinked it first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Adds the lines "name: value" of a header text (CR or LF separated) to the response-header
    // map; a line without ": " adds nothing. The text is cut in place.
    void SetResponseHeaders(char* text);

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t* m_pBuffer = nullptr;
    void* m_pUserData = nullptr;
    char* m_pURL = nullptr;
    HttpProcessFunc m_pProcess = nullptr;
    HttpRequestFunc m_pCleanup = nullptr;
    HttpRequestFunc m_pPerFrame = nullptr;
    bool m_Active = true;
    int32_t m_State = HTTP_STATE_PENDING;
    int32_t m_ID = 0;
    int32_t m_HttpStatus = 200;
    int32_t m_ResponseHeaders = -1;
    int32_t m_Spare = 0;
    int32_t m_BufferSize = 0;
    int32_t m_Received = 0;
    int32_t m_ContentLength = -1;
    // The transfer did not complete (no connection, TLS refused, a response over the limits):
    // the result's "status" is -1 whatever text it carries.
    bool m_Failed = false;
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;
extern Mutex* g_pHTTPMutex;
// The next request's id.
extern int32_t g_HTTP_ID;
// The ds_map that async_load reads while a request is delivered; -1 at all other times.
extern int32_t g_HTTP_AsyncLoad;

// "HttpMutex", made by whichever user first needs it.
Mutex* HttpMutex();

// Holds "HttpMutex" for its scope.
class HttpLock {
public:
    HttpLock() : m_mutex(HttpMutex()) { m_mutex->Lock(); }
    ~HttpLock() { m_mutex->Unlock(); }
    HttpLock(const HttpLock&) = delete;
    HttpLock& operator=(const HttpLock&) = delete;

private:
    Mutex* m_mutex;
};

// The HTTP client's completion, on the main thread: every queued request with that id becomes
// complete with the status, the header text's headers, the final URL (when given) and a copy of
// length bytes of the body (when given). failed marks a transfer that did not complete.
void httpResult(const char* body, int status, const char* headerText, int id, int length, const char* finalUrl,
                bool failed = false);
// Bytes arrived for the request id, on the main thread: a pending record starts receiving, its
// received count grows, and a known content length (not -1) is kept and its buffer grown to it.
void httpProgress(int id, int bytes, int contentLength);

// Queues a notification that delivers the ds_map to that asynchronous event kind; the queue owns
// the map from then on. Any thread may call it.
void CreateAsynEventWithDSMap(int mapIndex, int eventKind);
// The same with a table buffer attached, which is freed with the map after the event.
void CreateAsynEventWithDSMapAndBuffer(int mapIndex, int bufferIndex, int eventKind);
// The process and cleanup of queued ds_map events.
int PB_DSMap(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
void PB_DSMapCleanup(HTTP_REQ_CONTEXT* request);
