/*
 * Runs HTTP transfers for the asynchronous request queue, and one file download, on a single
 * libcurl worker thread that starts on first use. Submit puts each request into an incoming list,
 * and the worker moves it onto its multi handle. libcurl callbacks then record headers, body bytes
 * and byte counts in each Transfer, and Finish moves completed transfers to a finished list. The
 * main thread's HttpClient_Poll takes a snapshot of live progress and finished transfers under the
 * client's mutex and hands them to the queue or to the download state. The mutex also guards
 * received and contentLength, which the worker writes and the main thread reads.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/async_request.h"
#include "platform/console.h"

namespace {

// Get reports progress to the queue, File streams into a file under the larger size limit, and
// Other does neither.
enum class Kind { Get, Other, File };

struct Transfer {
    Kind kind = Kind::Other;
    int id = -1;
    std::string url;
    std::string method;
    std::string body;
    bool hasBody = false;
    curl_slist* headers = nullptr;
    CURL* easy = nullptr;
    std::string path;
    FILE* file = nullptr;
    // libcurl writes its message here, and the worker writes one when the file cannot be opened;
    // Describe prefers it over the generic text for the code.
    char errorText[CURL_ERROR_SIZE] = {};
    // Set by the main thread without the lock and read by the progress callback on the worker; a
    // cancelled transfer is aborted and never enters the finished list.
    std::atomic<bool> cancelled{false};

    // Written by the worker only.
    std::string response;
    std::string headerText;
    // Bytes of the current response's header lines, restarted at each status line.
    int64_t headerBytes = 0;
    // Set when a callback rejects a size; returning 0 then makes libcurl abort with a write error,
    // and Describe reports the size instead.
    bool tooLarge = false;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string finalUrl;

    // Shared with the main thread under the client's lock.
    int64_t received = 0;
    int64_t contentLength = -1;
    int64_t reported = 0;  // main thread: bytes already handed to the queue as progress

    // Frees the libcurl and file resources when the last shared owner lets go; Finish and the end
    // of Run remove the easy handle from the multi handle before that.
    ~Transfer()
    {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        if (file != nullptr) std::fclose(file);
    }
};
using TransferPtr = std::shared_ptr<Transfer>;

class Client {
public:
    ~Client() { Shutdown(); }

    // Starts the worker on first use, then lists the transfer as incoming (for the worker to add)
    // and as live (for progress); the wakeup breaks the worker out of curl_multi_poll so it need
    // not wait up to 100 ms.
    void Submit(TransferPtr t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        StartLocked();
        m_incoming.push_back(t);
        m_live.push_back(std::move(t));
        curl_multi_wakeup(m_multi);
    }

    // The join happens outside the lock because the worker and its callbacks take m_mutex, so
    // joining while holding it would never return. Afterwards every list is emptied and m_stop is
    // cleared, so a later Submit starts a fresh worker and multi handle.
    void Shutdown()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_worker.joinable()) return;
            m_stop = true;
            curl_multi_wakeup(m_multi);
        }
        m_worker.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        m_incoming.clear();
        m_live.clear();
        m_finished.clear();
        m_stop = false;
    }

    // Only marks the transfer; the progress callback sees the flag during the worker's next
    // curl_multi_perform and aborts, and the wakeup makes that prompt. m_multi is checked because
    // a shut-down client has none.
    void Cancel(const TransferPtr& t)
    {
        t->cancelled = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_multi != nullptr) curl_multi_wakeup(m_multi);
    }

    // The live transfers' progress and the finished transfers, taken under the lock.
    struct Snapshot {
        struct Progress {
            TransferPtr transfer;
            int64_t received;
            int64_t contentLength;
        };
        std::vector<Progress> progress;
        std::vector<TransferPtr> finished;
    };
    // Copying received and contentLength under the lock gives a consistent pair per transfer;
    // swapping out m_finished hands each finished transfer over exactly once.
    Snapshot Take()
    {
        Snapshot s;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const TransferPtr& t : m_live) s.progress.push_back({t, t->received, t->contentLength});
        s.finished.swap(m_finished);
        return s;
    }

    // Finished transfers count until Take removes them, so zero means nothing runs and nothing
    // waits for delivery.
    int Outstanding()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_live.size() + m_finished.size());
    }

    std::mutex m_mutex;

private:
    // Called with m_mutex held; while a worker exists it does nothing. curl_global_init runs once
    // per process, even across a Shutdown and restart.
    void StartLocked()
    {
        if (m_worker.joinable()) return;
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = curl_multi_init();
        m_worker = std::thread([this] { Run(); });
    }

    void Run();
    void Finish(CURL* easy, CURLcode code);

    CURLM* m_multi = nullptr;
    std::thread m_worker;
    bool m_stop = false;
    std::vector<TransferPtr> m_incoming;  // submitted, not yet added to the multi handle
    std::vector<TransferPtr> m_live;      // submitted, not finished
    std::vector<TransferPtr> m_finished;  // finished, not yet handed over
    std::vector<TransferPtr> m_running;   // worker only: added to the multi handle
};

// A function-local static: built on first use, and its destructor joins the worker at exit.
Client& TheClient()
{
    static Client client;
    return client;
}

// Called on the worker once per header line, including the status line and the blank line that
// ends the block. It keeps normalized "Name: value" CR LF lines, enforces the header size limit
// and records a declared Content-Length. Blank lines and lines without a name count toward the
// limit but are not kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirect or an interim answer): only the last one's headers stay.
        t->headerText.clear();
        t->headerBytes = 0;
        std::lock_guard<std::mutex> lock(TheClient().m_mutex);
        t->contentLength = -1;
        return length;
    }
    // Raw bytes, line endings included, count toward the limit; for example, 100 lines of 700
    // bytes pass 65536 on the 94th line.
    t->headerBytes += static_cast<int64_t>(length);
    if (t->headerBytes > httpclient::kMaxHeaderBytes) {
        t->tooLarge = true;
        return 0;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return length;
    const std::string name = line.substr(0, colon);
    const size_t valueAt = line.find_first_not_of(" \t", colon + 1);
    const std::string value = valueAt == std::string::npos ? std::string() : line.substr(valueAt);
    t->headerText += name + ": " + value + "\r\n";
    if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        char* end = nullptr;
        const long long declared = std::strtoll(value.c_str(), &end, 10);
        const int64_t limit = t->kind == Kind::File ? httpclient::kMaxFileBytes : httpclient::kMaxBodyBytes;
        // An unparsable or negative Content-Length is ignored, leaving contentLength at -1.
        if (end == value.c_str() || declared < 0) return length;
        // A declared size over the limit fails before any body arrives; for example, 100 MiB
        // against the 64 MiB memory limit.
        if (declared > limit) {
            t->tooLarge = true;
            return 0;
        }
        std::lock_guard<std::mutex> lock(TheClient().m_mutex);
        t->contentLength = declared;
    }
    return length;
}

// Refuses a chunk that would push the total past the limit, then writes it to the file for
// downloads or appends it in memory. A short fwrite aborts the transfer too. Only this callback
// writes received, so the unlocked read above is consistent; the update takes the lock because
// Take reads it.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const int64_t limit = t->kind == Kind::File ? httpclient::kMaxFileBytes : httpclient::kMaxBodyBytes;
    // The check is all or nothing: with 63.9 MiB already held, a 200 KiB chunk is refused whole,
    // not cut.
    if (t->received + static_cast<int64_t>(length) > limit) {
        t->tooLarge = true;
        return 0;
    }
    if (t->file != nullptr) {
        if (std::fwrite(data, 1, length, t->file) != length) return 0;
    } else {
        t->response.append(data, length);
    }
    std::lock_guard<std::mutex> lock(TheClient().m_mutex);
    t->received += static_cast<int64_t>(length);
    return length;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is how Cancel stops a
// running transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->cancelled ? 1 : 0;
}

// Every callback gets the Transfer pointer as its user data, so the transfer must outlive the
// handle; the shared owner in m_running keeps it alive until Finish or shutdown removes the
// handle.
CURL* MakeEasy(Transfer* t)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
    // Only http and https, for redirect targets as well, so a Location header cannot switch to
    // another scheme.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, httpclient::kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trust store may be replaced the way OpenSSL programs allow; verification stays on.
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile != nullptr && caFile[0] != 0)
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
    if (const char* caDir = std::getenv("SSL_CERT_DIR"); caDir != nullptr && caDir[0] != 0)
        curl_easy_setopt(easy, CURLOPT_CAPATH, caDir);
    // No signals, because libcurl otherwise may use them for timeouts, which is not allowed on a
    // thread other than the main one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);
    const int64_t limit = t->kind == Kind::File ? httpclient::kMaxFileBytes : httpclient::kMaxBodyBytes;
    // libcurl then refuses a declared oversize body by itself, in addition to the checks in the
    // callbacks.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    // A POST with a body uses plain POST mode; any other method but GET is sent as a custom verb,
    // and for HEAD libcurl is also told not to wait for a body.
    if (t->method == "POST" && t->hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (!t->method.empty() && t->method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t->method.c_str());
        if (t->method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    if (t->hasBody) {
        // The size is set before the data so bodies holding zero bytes go out whole; libcurl reads
        // straight from the string, which lives as long as the Transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    }
    if (t->headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    return easy;
}

// Under the lock it adds incoming transfers to the multi handle, or fails a download whose file
// cannot be opened. It then drives libcurl without the lock, collects completed transfers and
// waits in curl_multi_poll up to 100 ms or until a wakeup.
void Client::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
            for (TransferPtr& t : m_incoming) {
                if (t->kind == Kind::File && (t->file = std::fopen(t->path.c_str(), "wb")) == nullptr) {
                    std::snprintf(t->errorText, sizeof t->errorText, "cannot write %s", t->path.c_str());
                    t->code = CURLE_WRITE_ERROR;
                    // Removed from live before it joins finished, so Outstanding counts it once.
                    m_live.erase(std::remove(m_live.begin(), m_live.end(), t), m_live.end());
                    m_finished.push_back(std::move(t));
                    continue;
                }
                t->easy = MakeEasy(t.get());
                curl_multi_add_handle(m_multi, t->easy);
                m_running.push_back(std::move(t));
            }
            m_incoming.clear();
        }
        int running = 0;
        // Runs outside the lock because callbacks fired in here take m_mutex themselves.
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
    // Shut down: whatever still runs is cancelled; its callbacks never reach the queue.
    for (TransferPtr& t : m_running) {
        curl_multi_remove_handle(m_multi, t->easy);
        if (t->file != nullptr) {
            std::fclose(t->file);
            t->file = nullptr;
        }
    }
    // Drops the worker's references; each Transfer frees its easy handle once its other owners let
    // go as well.
    m_running.clear();
}

// Runs on the worker, and m_running needs no lock there. It collects the status code, the URL
// after redirects and the file's close result, then takes the lock only to move the transfer from
// live to finished.
void Client::Finish(CURL* easy, CURLcode code)
{
    auto it = std::find_if(m_running.begin(), m_running.end(), [easy](const TransferPtr& t) { return t->easy == easy; });
    if (it == m_running.end()) return;
    TransferPtr t = *it;
    m_running.erase(it);
    curl_multi_remove_handle(m_multi, easy);
    t->code = code;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t->status);
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    t->finalUrl = effective != nullptr ? effective : t->url;
    if (t->file != nullptr) {
        // A failing fclose can mean buffered data never reached the file, so a transfer that
        // otherwise succeeded still fails.
        if (std::fclose(t->file) != 0 && t->code == CURLE_OK) t->code = CURLE_WRITE_ERROR;
        t->file = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.erase(std::remove(m_live.begin(), m_live.end(), t), m_live.end());
    // A cancelled transfer just disappears: nothing is delivered for it.
    if (!t->cancelled) m_finished.push_back(std::move(t));
}

// The readable description of a failed transfer.
std::string Describe(const Transfer& t)
{
    if (t.tooLarge) return "the server's response is larger than this runner accepts";
    if (t.errorText[0] != 0) return t.errorText;
    return curl_easy_strerror(t.code);
}

// On success, httpResult gets the body, status, headers, id, length and final URL. On failure the
// error is logged, and httpResult gets whatever body arrived (or the text unknown error) with true
// as its last argument. status stays 0 if no response came.
void Deliver(const Transfer& t)
{
    if (t.code == CURLE_OK) {
        httpResult(t.response.data(), static_cast<int>(t.status), t.headerText.c_str(), t.id,
                   static_cast<int>(t.response.size()), t.finalUrl.c_str());
        return;
    }
    rel_csol->Output("Download Error : %s\n", Describe(t).c_str());
    const std::string text = t.response.empty() ? std::string("unknown error") : t.response;
    httpResult(text.c_str(), static_cast<int>(t.status), t.headerText.c_str(), t.id, static_cast<int>(text.size()),
               t.finalUrl.c_str(), true);
}

// The current file download; only its finished transfer updates g_downloadResult, so results of
// replaced downloads are dropped.
TransferPtr g_download;
// The state HttpDownload_Poll reports; only the functions below write it, never the worker.
DownloadProgress g_downloadResult;

// Takes ownership of the header list, which the Transfer frees; a null URL becomes empty and a
// null method becomes GET.
void StartQueued(Kind kind, const char* url, const char* method, std::string body, bool hasBody,
                 curl_slist* headers, int id)
{
    auto t = std::make_shared<Transfer>();
    t->kind = kind;
    t->id = id;
    t->url = url != nullptr ? url : "";
    t->method = method != nullptr ? method : "GET";
    t->body = std::move(body);
    t->hasBody = hasBody;
    t->headers = headers;
    TheClient().Submit(std::move(t));
}

}  // namespace

void httpGet(const char* url, int id)
{
    StartQueued(Kind::Get, url, "GET", {}, false, nullptr, id);
}

void httpPost(const char* url, const char* body, int id)
{
    // A null body still posts, with an empty body.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    StartQueued(Kind::Other, url, "POST", body != nullptr ? body : "", true, headers, id);
}

void httpRequest(const char* url, const char* method, const char* headerText, const void* body, int id, int length)
{
    curl_slist* headers = nullptr;
    if (headerText != nullptr) {
        const std::string all = headerText;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(at, end - at);
            at = end + 2;
            // Exactly two parts: a line with a second ": " in it is no header either.
            const size_t split = line.find(": ");
            if (split == std::string::npos || line.find(": ", split + 2) != std::string::npos) continue;
            headers = curl_slist_append(headers, line.c_str());
        }
    }
    // libcurl would label a body as a form; a general request sends only the headers it was given.
    if (body != nullptr && (headerText == nullptr || strcasestr(headerText, "Content-Type: ") == nullptr))
        headers = curl_slist_append(headers, "Content-Type:");
    std::string data;
    if (body != nullptr) {
        // A negative length reads the body as text up to its terminating zero: length -1 with
        // "abc" sends 3 bytes.
        const size_t size = length < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(length);
        data.assign(static_cast<const char*>(body), size);
    }
    // hasBody follows whether a body pointer was given, so a zero-length body still counts as one.
    StartQueued(Kind::Other, url, method, std::move(data), body != nullptr, headers, id);
}

// Progress goes to the queue only for Get transfers and only as the bytes since the last report.
// For example, with 1000 reported and 4096 received it sends one notification of 3096 and moves
// reported to 4096; an undeclared contentLength is passed as -1.
void HttpClient_Poll()
{
    Client::Snapshot s = TheClient().Take();
    // Most frames have no transfer at all: they take no queue lock.
    if (s.progress.empty() && s.finished.empty()) return;
    // Other threads queue notifications meanwhile; the walks below must not race them.
    const HttpLock queue;
    for (Client::Snapshot::Progress& p : s.progress) {
        // Download progress is only stored for HttpDownload_Poll, never queued.
        if (p.transfer->kind == Kind::File) {
            g_downloadResult.received = p.received;
            g_downloadResult.contentLength = p.contentLength;
            continue;
        }
        if (p.transfer->kind != Kind::Get || p.received <= p.transfer->reported) continue;
        httpProgress(p.transfer->id, static_cast<int>(p.received - p.transfer->reported),
                     static_cast<int>(p.contentLength));
        p.transfer->reported = p.received;
    }
    for (const TransferPtr& t : s.finished) {
        if (t->kind != Kind::File) {
            Deliver(*t);
            continue;
        }
        // A finished download that is no longer current was replaced; its result is dropped.
        if (t != g_download) continue;
        g_download.reset();
        g_downloadResult.received = t->received;
        g_downloadResult.contentLength = t->contentLength;
        // Only a 2xx status after a clean transfer counts as done; a 404 whose body was written to
        // the file still fails, with the text naming status 404.
        const bool ok = t->code == CURLE_OK && t->status >= 200 && t->status < 300;
        g_downloadResult.status = ok ? DownloadStatus::Done : DownloadStatus::Failed;
        if (t->code != CURLE_OK) g_downloadResult.error = Describe(*t);
        else if (!ok) g_downloadResult.error = "the server answered with HTTP status " + std::to_string(t->status);
    }
}

// The current download is reset after the join because its transfer can no longer finish.
void HttpClient_Shutdown()
{
    TheClient().Shutdown();
    g_download.reset();
}

int HttpClient_Outstanding()
{
    return TheClient().Outstanding();
}

// The previous download is cancelled first so its result cannot pass for the new one's; the state
// starts as Running with contentLength -1.
void HttpDownload_Start(const char* url, const char* path)
{
    HttpDownload_Cancel();
    auto t = std::make_shared<Transfer>();
    t->kind = Kind::File;
    t->url = url;
    t->method = "GET";
    t->path = path;
    g_download = t;
    g_downloadResult = DownloadProgress{};
    g_downloadResult.status = DownloadStatus::Running;
    TheClient().Submit(std::move(t));
}

// Polls the client first, so calling only this still drives the queue's deliveries. Done and
// Failed come back once, then the state returns to None.
DownloadProgress HttpDownload_Poll()
{
    HttpClient_Poll();
    DownloadProgress now = g_downloadResult;
    if (now.status == DownloadStatus::Done || now.status == DownloadStatus::Failed) g_downloadResult = DownloadProgress{};
    return now;
}

// The state becomes None at once, before the worker has actually stopped the transfer.
void HttpDownload_Cancel()
{
    if (g_download != nullptr) TheClient().Cancel(g_download);
    g_download.reset();
    g_downloadResult = DownloadProgress{};
}
