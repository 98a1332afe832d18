/*
 * Script built-ins for HTTP. Each one checks the URL's scheme, reports the id its request is about
 * to get, and queues an HTTP_REQ_CONTEXT through the LoadSave wrappers, which link the request at
 * the queue's head and pass its id to the HTTP client. When the drain delivers a completed
 * request, one of three process functions builds the event map. HttpRequestCallback returns the
 * body as text. HttpBufferRequestCallback writes it into a script buffer and releases the
 * reference F_HttpRequest took on that buffer. HttpGetFileCallback writes it to a save-area file
 * whose path the request owns. http_request's header map is turned into header text, and its
 * Content-Length entry can shorten a buffer body.
 */
#include "net/http_builtins.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "net/http_client.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace LoadSave {

// The id the constructor assigns is the one the client reports back through httpProgress and
// httpResult. The type is ignored.
void HTTP_Get(const char* url, int /*type*/, HttpProcessFunc process, HttpRequestFunc cleanup, void* userData)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpRequestBufferSize, process, cleanup, userData, false);
    httpGet(url, request->m_ID);
}

void HTTP_Post(const char* url, const char* body, HttpProcessFunc process, HttpRequestFunc cleanup, void* userData)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpRequestBufferSize, process, cleanup, userData, false);
    httpPost(url, body, request->m_ID);
}

void HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                  HttpProcessFunc process, HttpRequestFunc cleanup, void* userData, int length, bool /*ownCookie*/)
{
    // The own-cookie flag is not used past this point.
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpRequestBufferSize, process, cleanup, userData, false);
    httpRequest(url, method, headers, body, request->m_ID, length);
}

}  // namespace LoadSave

namespace {

// "status" of a result: 0 when bytes arrived from a transfer that completed.
double ResultStatus(const HTTP_REQ_CONTEXT* request)
{
    // A failed transfer gives -1 even when bytes arrived, and so does a successful one with an
    // empty body.
    return request->m_Received > 0 && !request->m_Failed ? 0.0 : -1.0;
}

const char* UrlOf(const HTTP_REQ_CONTEXT* request)
{
    // After httpResult this is the final URL, not the one requested.
    return request->m_pURL != nullptr ? request->m_pURL : "";
}

bool HasHttpScheme(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The bytes at the buffer's position, a grow buffer growing to hold them, others taking what
// fits; the position then follows them.
void CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* bytes, int length)
{
    // For example, a grow buffer of size 10 at position 6 given 8 bytes is resized to 14, takes
    // all 8, and ends at position 14. A fixed buffer of size 10 in the same case takes 4 bytes and
    // ends at 10. A position past the size copies nothing and moves the position back to the size.
    const int at = buffer->m_BufferIndex;
    int64_t end = int64_t(at) + length;
    // The INT32_MAX bound keeps the resize argument within an int.
    if (end > buffer->m_Size && buffer->m_Type == eBuffer_Format_Grow && end <= INT32_MAX)
        buffer->Resize(static_cast<int>(end));
    end = std::min<int64_t>(end, buffer->m_Size);
    if (end > at) std::memcpy(buffer->m_Data + at, bytes, static_cast<size_t>(end - at));
    // The used size only grows.
    buffer->m_UsedSize = std::max(buffer->m_UsedSize, static_cast<int32_t>(end));
    buffer->Seek(eBuffer_Start, static_cast<int>(end));
}

// The header text of http_request's header map (already checked to be a map), and the body
// length and own-cookie flag its entries set.
std::string HeaderText(CDS_Map* map, int& bodyLength, bool& ownCookie)
{
    // The first pass lets a Content-Length entry, in any letter case, lower bodyLength or set it
    // when it is unset. With 100 bytes used in the buffer, a header of "50" gives 50 and "200"
    // leaves 100. Non-string keys are skipped.
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        if (KIND_RValue(key) != VALUE_STRING) continue;
        const std::string name = VXGetString(key, 0);
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            const MapStore* store = map->Find(key);
            const int value = std::atoi(VXGetString(&store->m_value, 0));
            if (bodyLength < 0 || value < bodyLength) bodyLength = value;
        } else if (strcasecmp(name.c_str(), "Cookie") == 0) {
            ownCookie = true;
        }
    }
    std::string text;
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        const std::string name = VXGetString(key, 0);
        // The second pass writes a "name: value\r\n" line per entry, e.g. "Accept: x\r\n". Only
        // the exact spelling "Content-Length" is rewritten with the final length; any other
        // spelling is passed through as given.
        if (KIND_RValue(key) == VALUE_STRING && name == "Content-Length") {
            text += name + ": " + std::to_string(bodyLength) + "\r\n";
            continue;
        }
        const MapStore* store = map->Find(key);
        text += name + ": " + VXGetString(&store->m_value, 0) + "\r\n";
    }
    return text;
}

void FreeUserData(HTTP_REQ_CONTEXT* request)
{
    MemoryManager::Free(request->m_pUserData);
    request->m_pUserData = nullptr;
}

}  // namespace

int HttpRequestCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    // A negative received count is read as an empty body.
    std::string text(reinterpret_cast<const char*>(request->m_pBuffer), static_cast<size_t>(std::max(request->m_Received, 0)));
    *mapOut = CreateDsMap(6, "id", static_cast<double>(request->m_ID), nullptr, "url", 0.0, UrlOf(request), "result",
                          0.0, text.c_str(), "http_status", static_cast<double>(request->m_HttpStatus), nullptr,
                          "response_headers", static_cast<double>(request->m_ResponseHeaders), nullptr, "status",
                          ResultStatus(request), nullptr);
    // The text built-ins pass no user data, so nothing is freed for them.
    if (userData != nullptr) FreeUserData(request);
    return kHttpEventKind;
}

int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    auto* buffer = static_cast<IBuffer*>(userData);
    // The response is written at the buffer's current position.
    CopyMemoryToBuffer(buffer, request->m_pBuffer, std::max(request->m_Received, 0));
    // "contentLength" and "sizeDownloaded" both report the bytes received.
    const double received = static_cast<double>(request->m_Received);
    *mapOut = CreateDsMap(8, "id", static_cast<double>(request->m_ID), nullptr, "url", 0.0, UrlOf(request), "result",
                          static_cast<double>(buffer->m_BufferIndex), nullptr, "http_status",
                          static_cast<double>(request->m_HttpStatus), nullptr, "response_headers",
                          static_cast<double>(request->m_ResponseHeaders), nullptr, "contentLength", received, nullptr,
                          "sizeDownloaded", received, nullptr, "status", ResultStatus(request), nullptr);
    // This releases the reference taken by F_HttpRequest before queueing. The message is printed
    // when the count is already 0 or less, and the decrement still happens.
    if (buffer->m_InUse <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
    --buffer->m_InUse;
    return kHttpEventKind;
}

int HttpGetFileCallback(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    const char* path = static_cast<const char*>(userData);
    // A transfer that failed leaves no file: its text is an error, not the body.
    const bool written = !request->m_Failed && path != nullptr &&
                         LoadSave::_WriteFile(path, request->m_pBuffer, std::max(request->m_Received, 0));
    *mapOut = CreateDsMap(6, "id", static_cast<double>(request->m_ID), nullptr, "url", 0.0, UrlOf(request), "result",
                          0.0, path != nullptr ? path : "", "http_status", static_cast<double>(request->m_HttpStatus),
                          nullptr, "response_headers", static_cast<double>(request->m_ResponseHeaders), nullptr,
                          "status", written ? 0.0 : -1.0, nullptr);
    // The path is freed whether or not the file was written.
    FreeUserData(request);
    return kHttpEventKind;
}

char* urlEncode(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Letters, digits and "-._~" are kept, and each other byte is percent-encoded: a space gives
    // "%20", and the UTF-8 bytes of "é" give "%C3%A9". A null text gives an empty result.
    for (const char* c = text != nullptr ? text : ""; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (std::isalnum(byte) != 0 || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += static_cast<char>(byte);
        } else {
            out += '%';
            // High nibble first, then the low one.
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    // The result is a memory-manager copy that the caller frees.
    return VXStrDup(out.c_str());
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An unsupported scheme returns -1 and queues nothing.
    SetResultReal(result, -1.0);
    const char* url = VXGetString(args, 0);
    if (!HasHttpScheme(url)) return;
    // The request's constructor takes g_HTTP_ID and then increments it, so this value is the id of
    // the request queued on the next line.
    SetResultReal(result, g_HTTP_ID);
    LoadSave::HTTP_Get(url, -1, HttpRequestCallback, nullptr, nullptr);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    const std::string url = VXGetString(args, 0);
    const std::string body = VXGetString(args, 1);
    if (!HasHttpScheme(url.c_str())) return;
    SetResultReal(result, g_HTTP_ID);
    LoadSave::HTTP_Post(url.c_str(), body.c_str(), HttpRequestCallback, nullptr, nullptr);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    const std::string url = VXGetString(args, 0);
    const std::string name = VXGetString(args, 1);
    if (!HasHttpScheme(url.c_str())) return;
    char path[LoadSave::kPathSize];
    // The name is resolved inside the save area, and the directories along the path are created
    // before the transfer starts.
    LoadSave::_GetSaveFileName(path, sizeof path, name.c_str());
    if (path[0] == 0) return;  // a name leading outside the save area
    EnsureDirectoryIsCreated(path);
    SetResultReal(result, g_HTTP_ID);
    // The path copy belongs to the request until HttpGetFileCallback frees it.
    LoadSave::HTTP_Get(url.c_str(), -1, HttpGetFileCallback, nullptr, vx_strdup(path));
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    const std::string url = VXGetString(args, 0);
    const std::string method = VXGetString(args, 1);
    std::string bodyText;
    IBuffer* buffer = nullptr;
    int bodyLength = -1;
    // A non-empty string is a text body. An empty string means no body. Any other kind is read as
    // a buffer index.
    const bool textBody = KIND_RValue(&args[3]) == VALUE_STRING && VXGetString(args, 3)[0] != 0;
    if (textBody) {
        bodyText = VXGetString(args, 3);
    } else if (KIND_RValue(&args[3]) != VALUE_STRING) {
        buffer = GetIBuffer(VXGetInt32(args, 3));
        // A buffer body's length starts at the buffer's used size, and the header map may then
        // lower it.
        if (buffer != nullptr && buffer->m_UsedSize > 0) bodyLength = buffer->m_UsedSize;
    }
    bool ownCookie = false;
    std::string headers;
    {
        // The map is read under the data-structure lock; a handle that is out of range or empty
        // yields no headers.
        DS_AutoMutex ds;
        const int handle = VXGetInt32(args, 2);
        if (handle >= 0 && handle < mapnumb && themaps.m_pEntries[handle] != nullptr)
            headers = HeaderText(themaps.m_pEntries[handle], bodyLength, ownCookie);
    }
    // The headers are built before the scheme is checked; a bad URL still returns -1 with nothing
    // queued.
    if (!HasHttpScheme(url.c_str())) return;
    SetResultReal(result, g_HTTP_ID);
    if (textBody) {
        LoadSave::HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), bodyText.c_str(), HttpRequestCallback,
                               nullptr, nullptr, -1, ownCookie);
    } else if (buffer != nullptr && buffer->m_UsedSize > 0) {
        // The header's Content-Length may shorten the body; it never reaches past the buffer.
        const int length = std::min(bodyLength < 0 ? buffer->m_UsedSize : bodyLength, buffer->m_UsedSize);
        LoadSave::HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), buffer->m_Data, HttpRequestCallback,
                               nullptr, nullptr, length, ownCookie);
    } else if (buffer != nullptr) {
        // An empty buffer becomes the response's destination instead of the body, and the
        // reference taken here is held until HttpBufferRequestCallback releases it.
        ++buffer->m_InUse;
        LoadSave::HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, HttpBufferRequestCallback,
                               nullptr, buffer, -1, ownCookie);
    } else {
        // No body: the length is the header's Content-Length, or -1 when the map has none.
        LoadSave::HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, HttpRequestCallback, nullptr,
                               nullptr, bodyLength, ownCookie);
    }
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Always returns an empty string.
    VXCreateString(&result, "");
}

// Accepts any arguments and changes nothing.
void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*)
{
}
