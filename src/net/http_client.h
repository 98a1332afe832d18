// The platform HTTP client. Transfers run on one worker thread over libcurl's multi interface;
// their progress and results reach the asynchronous request queue only through HttpClient_Poll,
// which the main thread calls, so the queue is never touched from the worker.
//
// TLS peers and host names are always verified. What a server sends is size-checked before it is
// kept: a transfer whose headers or body pass the limits below fails.
#pragma once

#include <cstdint>
#include <string>

namespace httpclient {
// All header lines of one response together.
constexpr int64_t kMaxHeaderBytes = 64 * 1024;
// A response body held in memory (every request of the queue).
constexpr int64_t kMaxBodyBytes = 64 * 1024 * 1024;
// A body written straight to a file (the test-run download).
constexpr int64_t kMaxFileBytes = 1024LL * 1024 * 1024;
// Redirects followed before a transfer fails.
constexpr long kMaxRedirects = 10;
}  // namespace httpclient

// Starts a transfer for the request id of the queue; nothing blocks. A GET reports progress to
// the queue's records of that id; a POST and a general request do not.
void httpGet(const char* url, int id);
// Posts the text as a form ("Content-Type: application/x-www-form-urlencoded").
void httpPost(const char* url, const char* body, int id);
// headers: lines "name: value" separated by CR LF (lines without ": " are dropped), or null.
// body: length bytes, or its text length when length is negative; null for none.
void httpRequest(const char* url, const char* method, const char* headers, const void* body, int id, int length);

// Main thread: hands progress of GETs and every finished transfer over to the request queue.
void HttpClient_Poll();
// Cancels every transfer still running and joins the worker thread. A later request starts the
// worker again.
void HttpClient_Shutdown();
// Transfers started and not yet handed over (finished ones count until HttpClient_Poll).
int HttpClient_Outstanding();

// The one download into a file outside the queue (the test-run download).
enum class DownloadStatus { None, Running, Done, Failed };
struct DownloadProgress {
    DownloadStatus status = DownloadStatus::None;
    int64_t received = 0;
    int64_t contentLength = -1;  // -1 until the server says
    std::string error;           // a readable description when Failed
};
// Starts the download, cancelling one still running. The file is written as the body arrives.
void HttpDownload_Start(const char* url, const char* path);
// Where the download is. Done and Failed are reported once; the status is None afterwards.
DownloadProgress HttpDownload_Poll();
// Cancels the download; its callbacks are dropped.
void HttpDownload_Cancel();
