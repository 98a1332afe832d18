/*
 * Adapts the LoadSave HTTP calls to the HTTP client. Each call creates an HTTP_REQ_CONTEXT holding
 * the callbacks and user data with a 128 KiB receive buffer, then starts the matching transfer
 * under that context's m_ID.
 */
#include "net/load_save_http.h"

#include <cstring>
#include "net/http_client.h"

namespace {

constexpr int kReceiveBuffer = 128 * 1024;

}  // namespace

namespace LoadSave {

// The request type argument is not used; the context is not freed here, and its m_ID ties the
// transfer's results back to it.
void HTTP_Get(const char* url, int, HttpProcessFunc completion, HttpRequestFunc cleanup, void* user)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kReceiveBuffer, completion, cleanup, user, false);
    httpGet(url, request->m_ID);
}

void HTTP_Post(const char* url, const char* body, HttpProcessFunc completion, HttpRequestFunc cleanup, void* user)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kReceiveBuffer, completion, cleanup, user, false);
    httpPost(url, body, request->m_ID);
}

void HTTP_Request(const char* url, const char* method, const char* headers, const char* body,
                  HttpProcessFunc completion, HttpRequestFunc cleanup, void* user, int length)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kReceiveBuffer, completion, cleanup, user, false);
    httpRequest(url, method, headers, body, request->m_ID, length);
}

}  // namespace LoadSave
