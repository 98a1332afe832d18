// The asynchronous stage of the step: finished and progressing requests of the request queue
// become asynchronous events (Other events of subtype 60 and above) with their ds_map as async_load.
#pragma once

#include "value/rvalue.h"

struct HTTP_REQ_CONTEXT;

// A queued call: the stage calls method with the global object as self and one argument.
struct SAsyncMethod {
    SAsyncMethod* m_pNext = nullptr;
    RValue m_method;
    RValue m_argument;
};
// Head of the queue of calls, emptied by every asynchronous stage.
extern SAsyncMethod* g_pAsyncMethodList;

// Queues a call of method (the value is copied). A non-null json text is the call's argument
// text; it is freed with the C allocator.
void AddAsyncMethod(RValue* method, char* json);
// The progress map of a request ("id", "status" 1, "url", "contentLength", "sizeDownloaded"),
// its id stored through mapOut; returns the HTTP event subtype.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);

// Calls the queued methods, then drains the request queue once: every complete request is
// delivered and deleted, every request still receiving gets a progress event.
void HandleAsyncEvents();
// Delivers one asynchronous event to every instance whose object has it; unlike the other stages
// it is not held back by a pending room change.
void HandleWebEvent(int subtype);
