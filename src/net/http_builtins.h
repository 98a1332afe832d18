// The http_* built-ins: each queues a request and asks the HTTP client for the transfer; the
// outcome reaches scripts as an asynchronous HTTP event (kind 62) whose async_load map the
// process callbacks below build.
#pragma once

#include "net/async_request.h"
#include "value/rvalue.h"

class CInstance;

// The size of the data buffer a queued HTTP request starts with.
constexpr int kHttpRequestBufferSize = 128 * 1024;
// The asynchronous event kind of HTTP results and progress.
constexpr int kHttpEventKind = 62;

namespace LoadSave {
// Queue a request at the head (data buffer kHttpRequestBufferSize) and start its transfer under
// the request's id.
void HTTP_Get(const char* url, int type, HttpProcessFunc process, HttpRequestFunc cleanup, void* userData);
void HTTP_Post(const char* url, const char* body, HttpProcessFunc process, HttpRequestFunc cleanup, void* userData);
// length: the body's byte count, or negative for its text length. ownCookie is not used here.
void HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                  HttpProcessFunc process, HttpRequestFunc cleanup, void* userData, int length, bool ownCookie);
}  // namespace LoadSave

// Result maps. Each returns kHttpEventKind.
// "id", "url", "result" (the body as text), "http_status", "response_headers", "status".
int HttpRequestCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
// The body written into the buffer (user data) at its position; "result" is the position after.
int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
// The body written to the save-area path (user data, memory manager); "result" is the path.
int HttpGetFileCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);

// A new text (VXStrDup): letters, digits and - . _ ~ as they are, every other byte as %XX.
char* urlEncode(const char* text);

#define VX_HTTP_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_HTTP_NATIVE(F_HttpGet)
VX_HTTP_NATIVE(F_HttpPostString)
VX_HTTP_NATIVE(F_HttpGetFile)
VX_HTTP_NATIVE(F_HttpRequest)
VX_HTTP_NATIVE(F_HttpGetRequestCrossOrigin)
VX_HTTP_NATIVE(F_HttpSetRequestCrossOrigin)
#undef VX_HTTP_NATIVE
