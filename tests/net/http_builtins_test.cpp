// The http_* built-ins against a local server: the result maps agree with what the curl tool
// sees for the same request, progress arrives only through the main thread's drain, TLS is
// verified, oversized answers fail, and shutdown cancels what is still running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/http_builtins.h"
#include "net/http_client.h"
#include "platform/memory_manager.h"
#include "runner/async_events.h"
#include "support/http_server.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"
#include "support/async_requests.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildServer;
using testsupport::TempDir;

// What one request delivered to scripts.
struct Delivery {
    // The return value of the request's process callback; it stays -1 when the drain gave up
    // before completion.
    int kind = -1;
    // String entries of the result map.
    std::map<std::string, std::string> text;
    // Every other entry of the result map, read as a real.
    std::map<std::string, double> number;
    // String entries of the response header map.
    std::map<std::string, std::string> headers;
    std::vector<std::map<std::string, double>> progress;  // numbers of each progress map
    // The url entry of each progress map, at the same index as in progress.
    std::vector<std::string> progressUrls;
};

// Returns "" when StringText gives null, so a non-string never reaches the std::string constructor
// as null.
std::string TextOf(const RValue* v)
{
    const char* text = StringText(v);
    return text != nullptr ? text : "";
}

// Copies a ds map: string values go to text, and any other value goes to number, or is dropped
// when number is null. A failed ASSERT_NE returns from this function only.
void ReadMap(int handle, std::map<std::string, std::string>& text, std::map<std::string, double>* number)
{
    CDS_Map* map = GetDsMap(handle);
    ASSERT_NE(map, nullptr);
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        const MapStore* store = map->Find(key);
        const std::string name = TextOf(key);
        if (KIND_RValue(&store->m_value) == VALUE_STRING) text[name] = TextOf(&store->m_value);
        else if (number != nullptr) (*number)[name] = REAL_RValue(&store->m_value);
    }
}

// Linear search of the request list by id; returns nullptr when the id is not queued.
HTTP_REQ_CONTEXT* Queued(int id)
{
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
        if (r->m_ID == id) return r;
    return nullptr;
}

// Walks a pointer to each link so the head is unlinked like any other node. The request must be in
// the list, because the loop stops only when it finds it.
void Unlink(HTTP_REQ_CONTEXT* request)
{
    HTTP_REQ_CONTEXT** at = &g_pHttpHead;
    while (*at != request) at = &(*at)->m_pNext;
    *at = request->m_pNext;
}

// The frame drain for one request, frame after frame until it completes: the client's news is
// taken on this thread, a receiving request gets a progress map, a complete one its result map.
Delivery Drain(int id, std::chrono::seconds limit = 20s)
{
    Delivery d;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            // Polls under the client lock; this is the only step that hands the worker's news to
            // the queued request.
            const HttpLock lock;
            HttpClient_Poll();
        }
        HTTP_REQ_CONTEXT* r = Queued(id);
        if (r == nullptr) {
            ADD_FAILURE() << "request " << id << " is not queued";
            return d;
        }
        // A complete request is unlinked before it is processed, so no later poll sees it. Its
        // result map and the request itself are then freed here.
        if (r->m_State == HTTP_STATE_COMPLETE) {
            Unlink(r);
            int map = -1;
            d.kind = r->m_pProcess(r, r->m_pUserData, &map);
            ReadMap(map, d.text, &d.number);
            std::map<std::string, double> ignored;
            // Only the header strings are kept; numeric entries go to a throwaway map.
            ReadMap(r->m_ResponseHeaders, d.headers, &ignored);
            DestroyDsMap(map);
            delete r;
            return d;
        }
        // A receiving request yields one progress map per pass even when no new bytes came; the
        // slow-body test counts on this.
        if (r->m_State == HTTP_STATE_RECEIVING) {
            int map = -1;
            EXPECT_EQ(HttpCreateUpdateMap(r, r->m_pUserData, &map), 62);
            std::map<std::string, std::string> text;
            std::map<std::string, double> number;
            ReadMap(map, text, &number);
            d.progress.push_back(number);
            d.progressUrls.push_back(text["url"]);
            DestroyDsMap(map);
        }
        // The limit is checked after the states, so a request that completes on the last pass
        // still counts.
        if (std::chrono::steady_clock::now() > until) {
            ADD_FAILURE() << "request " << id << " never completed";
            return d;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// What the curl tool makes of the same GET (redirects followed): status, final URL, the last
// response's headers (first of equal names) and the body.
struct CurlView {
    int status = 0;
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
};

// Runs curl with -L so redirects are followed. -D writes the headers of every response, and -w
// prints the status and the final URL separated by a space.
CurlView Curl(const std::string& url, const TempDir& dir)
{
    const std::string head = dir.Path() + "/curl_head";
    const std::string body = dir.Path() + "/curl_body";
    const std::string out =
        testsupport::RunCommand("curl -sS -L -D '" + head + "' -o '" + body + "' -w '%{http_code} %{url_effective}' '" + url + "'");
    CurlView v;
    // atoi reads the leading status digits and stops at the space.
    v.status = std::atoi(out.c_str());
    v.url = out.substr(out.find(' ') + 1);
    v.body = testsupport::ReadText(body);
    const std::string text = testsupport::ReadText(head);
    // The header dump has one block per response. The last "HTTP/" starts the final block, and its
    // status line is skipped.
    const size_t lastBlock = text.rfind("HTTP/");
    size_t at = text.find("\r\n", lastBlock) + 2;
    // Reads lines until the blank line ending the block, where end equals at. Lines without ": "
    // are skipped, and emplace keeps the first of equal names.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) v.headers.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return v;
}

// SetUndefined comes first so that VXCreateString starts from a defined value.
RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    return v;
}

// A plain real built field by field, with no flags set.
RValue Number(double d)
{
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.val = d;
    return v;
}

// Calls a native with the arguments (freed afterwards) and returns its numeric result.
double Call(void (*native)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args)
{
    // The arguments are freed after the call; the result is read as a real and then freed too.
    RValue result = Number(0);
    native(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) FREE_RValue(&a);
    const double value = REAL_RValue(&result);
    FREE_RValue(&result);
    return value;
}

// Starts a GET and returns its id, or -1 when it is refused.
int Get(const std::string& url)
{
    return static_cast<int>(Call(F_HttpGet, {Text(url.c_str())}));
}

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // XDG_DATA_HOME points at a temporary directory, so files saved by GetFile land under its
        // vxrunner folder. One server serves the whole suite.
        s_saveArea = new TempDir;
        setenv("XDG_DATA_HOME", s_saveArea->Path().c_str(), 1);
        s_server = new ChildServer(testsupport::HttpServerCommand(), 0);
    }
    static void TearDownTestSuite()
    {
        // The client's threads are stopped before the server and the save area are deleted.
        HttpClient_Shutdown();
        delete s_server;
        delete s_saveArea;
    }
    void SetUp() override { ASSERT_TRUE(s_server->Running()); }
    void TearDown() override
    {
        // Frees requests a test left queued, such as the one cancelled in the shutdown test.
        testsupport::FreeAsyncRequests();
    }
    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(s_server->Port()) + path; }

    // A fresh directory per test for curl's output files.
    TempDir m_dir;
    static ChildServer* s_server;
    static TempDir* s_saveArea;
};
ChildServer* Http::s_server = nullptr;
TempDir* Http::s_saveArea = nullptr;

// For each path the result map is compared with curl's view: status, final URL after redirects,
// body, and the last response's headers. The status entry is -1 for an empty body and 0 otherwise.
TEST_F(Http, GetResultsAgreeWithTheCurlTool)
{
    for (const char* path : {"/body", "/missing", "/redirect", "/big", "/slow", "/empty"}) {
        SCOPED_TRACE(path);
        const int id = Get(Url(path));
        ASSERT_GE(id, 0);
        const Delivery d = Drain(id);
        const CurlView curl = Curl(Url(path), m_dir);
        EXPECT_EQ(d.kind, 62);
        EXPECT_EQ(d.number.at("id"), id);
        EXPECT_EQ(d.number.at("http_status"), curl.status);
        EXPECT_EQ(d.text.at("url"), curl.url);
        EXPECT_EQ(d.text.at("result"), curl.body);
        EXPECT_EQ(d.number.at("status"), curl.body.empty() ? -1 : 0);
        EXPECT_EQ(d.headers, curl.headers);
        EXPECT_TRUE(d.number.count("response_headers"));
    }
}

TEST_F(Http, ASlowBodyReportsProgressEveryFrameUntilItCompletes)
{
    // Chunked, the length is never known; with a Content-Length header it is from the first bytes.
    for (const auto& [path, length] : {std::pair{"/slow", -1.0}, std::pair{"/slow-sized", 42.0}}) {
        SCOPED_TRACE(path);
        const int id = Get(Url(path));
        const Delivery d = Drain(id);
        // Six chunks of seven bytes, 42 bytes in all, which bounds sizeDownloaded.
        EXPECT_EQ(d.text.at("result"), "chunk0;chunk1;chunk2;chunk3;chunk4;chunk5;");
        ASSERT_GE(d.progress.size(), 3u) << "the body arrives over about a second";
        double last = 0;
        for (size_t i = 0; i < d.progress.size(); ++i) {
            const auto& p = d.progress[i];
            EXPECT_EQ(p.at("id"), id);
            EXPECT_EQ(p.at("status"), 1);
            EXPECT_EQ(p.at("contentLength"), length);
            // sizeDownloaded never goes down between frames and never passes the 42-byte body.
            EXPECT_GE(p.at("sizeDownloaded"), last);
            EXPECT_GT(p.at("sizeDownloaded"), 0);
            EXPECT_LE(p.at("sizeDownloaded"), 42);
            EXPECT_EQ(d.progressUrls[i], Url(path));
            last = p.at("sizeDownloaded");
        }
        // Frames without new bytes still report: more progress maps than chunks.
        EXPECT_GT(d.progress.size(), 6u);
    }
}

TEST_F(Http, RequestIdsAreConsecutiveAndOtherSchemesQueueNothing)
{
    const int before = g_HTTP_ID;
    const int first = Get(Url("/body"));
    const int second = Get(Url("/body"));
    EXPECT_EQ(first, before);
    EXPECT_EQ(second, first + 1);
    Drain(first);
    Drain(second);
    for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "file:///etc/passwd", "", "127.0.0.1/body",
                            " http://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        const int id = g_HTTP_ID;
        EXPECT_EQ(Get(url), -1);
        EXPECT_EQ(Call(F_HttpPostString, {Text(url), Text("a")}), -1);
        EXPECT_EQ(Call(F_HttpGetFile, {Text(url), Text("never/made.bin")}), -1);
        EXPECT_EQ(Call(F_HttpRequest, {Text(url), Text("GET"), Number(-1), Text("")}), -1);
        EXPECT_EQ(g_HTTP_ID, id);
        EXPECT_EQ(g_pHttpHead, nullptr);
    }
    // GetFile with a refused URL creates no directory in the save area.
    EXPECT_FALSE(std::filesystem::exists(s_saveArea->Path() + "/vxrunner/never"));
}

TEST_F(Http, GetFileWritesWhatTheCurlToolDownloads)
{
    // The file name is relative to the save area, and the result text is its full path.
    const int id = static_cast<int>(Call(F_HttpGetFile, {Text(Url("/big").c_str()), Text("downloads/big.bin")}));
    const Delivery d = Drain(id);
    const std::string path = s_saveArea->Path() + "/vxrunner/downloads/big.bin";
    EXPECT_EQ(d.text.at("result"), path);
    EXPECT_EQ(d.number.at("status"), 0);
    EXPECT_EQ(d.number.at("http_status"), 200);
    const std::string curled = m_dir.Path() + "/big.bin";
    testsupport::RunCommand("curl -sS -o '" + curled + "' '" + Url("/big") + "'");
    const std::string ours = testsupport::ReadText(path);
    // /big is 300 KiB, 307200 bytes, and must match curl's copy. It is compared with == so a
    // mismatch does not print both bodies.
    EXPECT_EQ(ours.size(), 300u * 1024);
    EXPECT_TRUE(ours == testsupport::ReadText(curled));
}

TEST_F(Http, PostsAndGeneralRequestsSendTheirBodiesAndHeaders)
{
    // /echo answers with the method, the received headers as name=value lines, then the body. A
    // string post adds the form content type and its length, 7 for "a=1&b=2".
    const int post = static_cast<int>(Call(F_HttpPostString, {Text(Url("/echo").c_str()), Text("a=1&b=2")}));
    EXPECT_EQ(Drain(post).text.at("result"),
              "POST\nContent-Type=application/x-www-form-urlencoded\nContent-Length=7\na=1&b=2");

    // A buffer body of 10 bytes, shortened by the map's Content-Length to 4.
    const int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    IBuffer* body = GetIBuffer(buffer);
    std::memcpy(body->m_Data, "0123456789", 10);
    body->m_UsedSize = 10;
    const int headers = dsMapCreate();
    dsMapAddString(headers, "X-One", "1");
    dsMapAddString(headers, "Content-Length", "4");
    // The map and buffer handles are passed as numbers for the headers and body arguments.
    const int put = static_cast<int>(
        Call(F_HttpRequest, {Text(Url("/echo").c_str()), Text("PUT"), Number(headers), Number(buffer)}));
    EXPECT_EQ(Drain(put).text.at("result"), "PUT\nContent-Length=4\nX-One=1\n0123");
    DestroyDsMap(headers);

    // Header lines that do not split into exactly a name and a value are not sent.
    const int id = g_HTTP_ID;
    // "Broken" has no colon and "X-Two: a: b" splits into three parts, so only X-One is sent, with
    // Content-Length 3 for "xyz".
    LoadSave::HTTP_Request(Url("/echo").c_str(), "POST", "X-One: 1\r\nBroken\r\nX-Two: a: b\r\n", "xyz",
                           HttpRequestCallback, nullptr, nullptr, -1, false);
    EXPECT_EQ(Drain(id).text.at("result"), "POST\nContent-Length=3\nX-One=1\nxyz");
    FreeIBuffer(buffer);
}

TEST_F(Http, AnEmptyBufferReceivesTheBodyAndIsHeldUntilTheEvent)
{
    // A one-byte growable buffer given as the body argument of a GET receives the response body
    // and grows to hold it.
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    IBuffer* b = GetIBuffer(buffer);
    const int id = static_cast<int>(Call(F_HttpRequest, {Text(Url("/body").c_str()), Text("GET"), Number(-1), Number(buffer)}));
    // m_InUse is 1 while the request holds the buffer and returns to 0 once the result is made.
    EXPECT_EQ(b->m_InUse, 1);
    const Delivery d = Drain(id);
    EXPECT_EQ(b->m_InUse, 0);
    // With a buffer as target, the result is the byte count: 10 for "hello body".
    EXPECT_EQ(d.number.at("result"), 10);
    EXPECT_EQ(d.number.at("sizeDownloaded"), 10);
    EXPECT_EQ(d.number.at("status"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_Data), 10), "hello body");
    FreeIBuffer(buffer);
}

TEST_F(Http, ResultsWaitForTheMainThreadsDrain)
{
    // The worker finishes the transfer, but the request stays PENDING with nothing received until
    // a poll. Polling is left to Drain.
    const int id = Get(Url("/body"));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (HttpClient_Outstanding() > 0 && std::chrono::steady_clock::now() < until) {
        // The transfer ends on the worker; only a poll hands it over.
        std::this_thread::sleep_for(50ms);
        HTTP_REQ_CONTEXT* r = Queued(id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_State, HTTP_STATE_PENDING);
        EXPECT_EQ(r->m_Received, 0);
        // Stops watching about one second in, since until - 9s is the start plus 1 s.
        if (std::chrono::steady_clock::now() > until - 9s) break;
    }
    EXPECT_EQ(Queued(id)->m_State, HTTP_STATE_PENDING);
    EXPECT_EQ(Drain(id).text.at("result"), "hello body");
}

TEST_F(Http, AnswersOverTheLimitsFailInsteadOfBeingKept)
{
    // A claimed huge length and oversized headers both fail with status -1 and "unknown error"
    // instead of being stored; if any headers remain, there are fewer than 20.
    for (const char* path : {"/claims-huge", "/fat-headers"}) {
        SCOPED_TRACE(path);
        const int id = Get(Url(path));
        const Delivery d = Drain(id);
        EXPECT_EQ(d.number.at("status"), -1);
        EXPECT_EQ(d.text.at("result"), "unknown error");
        EXPECT_TRUE(d.headers.empty() || d.headers.size() < 20u);
    }
}

TEST_F(Http, ShutdownCancelsARequestStillRunningAndJoinsItsThread)
{
    // /hang holds its answer, so the request is still running when Shutdown must cancel it and
    // join its thread within 5 s.
    const int id = Get(Url("/hang"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(HttpClient_Outstanding(), 1);
    const auto start = std::chrono::steady_clock::now();
    HttpClient_Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the server holds the answer for 30 s";
    EXPECT_EQ(HttpClient_Outstanding(), 0);
    {
        // Polls after the shutdown to show the cancelled request gets no result. It stays queued
        // until TearDown frees it.
        const HttpLock lock;
        HttpClient_Poll();
    }
    EXPECT_EQ(Queued(id)->m_State, HTTP_STATE_PENDING) << "a cancelled transfer delivers nothing";
    // The client starts again for the next request.
    EXPECT_EQ(Drain(Get(Url("/body"))).text.at("result"), "hello body");
}

// urlEncode keeps letters, digits and -._~ and writes every other byte as % with two upper-case
// hex digits; the empty string stays empty. Each result is freed through MemoryManager.
TEST(HttpText, UrlEncodeKeepsUnreservedCharactersAndEscapesTheRest)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a b/c", "a%20b%2Fc"}, {"\xC3", "%C3"}, {"", ""}, {"-._~Az09", "-._~Az09"}, {"%&=+", "%25%26%3D%2B"}};
    for (const auto& c : cases) {
        char* encoded = urlEncode(c.in);
        EXPECT_STREQ(encoded, c.out);
        MemoryManager::Free(encoded);
    }
}

// HTTPS against openssl s_server: a certificate trusted through SSL_CERT_FILE is accepted, any
// other is refused with the failure status.
TEST(Https, OnlyATrustedCertificateIsAccepted)
{
    TempDir dir;
    const std::string cert = dir.Path() + "/cert.pem";
    const std::string key = dir.Path() + "/key.pem";
    const std::string other = dir.Path() + "/other.pem";
    // Two self-signed certificates for 127.0.0.1. Only the first is served; the second is the
    // trust store for the untrusted case.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    testsupport::RunCommand(make + " -keyout '" + key + "' -out '" + cert + "'");
    testsupport::RunCommand(make + " -keyout '" + dir.Path() + "/other_key.pem' -out '" + other + "'");
    ASSERT_TRUE(std::filesystem::exists(cert) && std::filesystem::exists(other));
    const int port = testsupport::FreePort();
    // With -www, s_server answers a GET with a status page whose text contains "s_server".
    ChildServer server({"openssl", "s_server", "-accept", std::to_string(port), "-cert", cert, "-key", key, "-www", "-quiet"},
                       port);
    // Waits until the port accepts connections before any request is made.
    ASSERT_TRUE(testsupport::Accepts(port));
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

    struct Case {
        const char* name;
        std::string trust;
        double status;
        double httpStatus;
    };
    for (const Case& c : {Case{"trusted", cert, 0, 200}, Case{"untrusted", other, -1, 0}}) {
        SCOPED_TRACE(c.name);
        // Set before each request, so each case's request runs against that case's trust file.
        setenv("SSL_CERT_FILE", c.trust.c_str(), 1);
        const int id = Get(url);
        const Delivery d = Drain(id);
        EXPECT_EQ(d.number.at("status"), c.status);
        // A refused certificate gives no HTTP status, so it reads 0.
        EXPECT_EQ(d.number.at("http_status"), c.httpStatus);
        if (c.status == 0) EXPECT_NE(d.text.at("result").find("s_server"), std::string::npos) << d.text.at("result");
    }
    // Unset so later tests do not inherit it. The client is shut down here because this test is
    // outside the Http suite, whose teardown would otherwise do it.
    unsetenv("SSL_CERT_FILE");
    HttpClient_Shutdown();
}

}  // namespace
