// The loaders' HTTP requests: a queued request with a 128 KiB receive buffer and the loader's
// completion, started on the HTTP client.
#pragma once

#include "net/async_request.h"

namespace LoadSave {
void HTTP_Get(const char* url, int unused, HttpProcessFunc completion, HttpRequestFunc cleanup, void* user);
void HTTP_Post(const char* url, const char* body, HttpProcessFunc completion, HttpRequestFunc cleanup, void* user);
void HTTP_Request(const char* url, const char* method, const char* headers, const char* body,
                  HttpProcessFunc completion, HttpRequestFunc cleanup, void* user, int length);
}  // namespace LoadSave
