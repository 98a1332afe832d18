/*
 * Implements WebSocket framing helpers, URL parsing and the server half of WebSocket sockets.
 * Incoming bytes of a kind-6 server client pass through vxSocket::UnpackWS. It first returns the
 * raw HTTP upgrade request for vxServer::ProcessWSLogin to answer, then returns whole (possibly
 * reassembled) data messages, answering pings itself. Outgoing data goes through
 * vxSocket::SendWSPacket, which can put the product header in front and then either encodes an
 * unmasked frame into m_Send (server side) or hands the bytes to the RawWebSocketClient. UnpackWS
 * keeps treating bytes as an upgrade request until m_State leaves eSocketState_UpgradePending,
 * which ProcessWSLogin does on success.
 */
#include "net/websocket.h"

#include <openssl/rand.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "buffer/base64.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "platform/console.h"
#include "platform/sha1.h"
#include "platform/timing.h"

const char* const WebSocketClient::DEFAULT_USER_AGENT = "Quillstone";

namespace {

// Appended to the client's Sec-WebSocket-Key by AcceptKey before hashing.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Opcodes 3 to 7 and 11 to 15 fall to UnpackWS's unknown-opcode branch.
enum : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

// A frame's header read from bytes: complete when the header, key and payload are all there.
struct FrameHeader {
    bool fin = false;
    uint8_t opcode = 0;
    bool masked = false;
    uint8_t key[4] = {};
    uint64_t length = 0;
    size_t headerSize = 0;
};

// 1 complete, 0 more bytes needed.
int ReadFrameHeader(const uint8_t* p, size_t n, FrameHeader& h)
{
    // Only the header and mask key are checked here; callers must still check that headerSize +
    // length bytes are present. Example: 0x82 0xFE 0x01 0x00 followed by a key gives a masked
    // binary frame of 256 payload bytes with headerSize 8.
    if (n < 2) return 0;
    h.fin = (p[0] & 0x80) != 0;
    h.opcode = p[0] & 0x0F;
    h.masked = (p[1] & 0x80) != 0;
    size_t at = 2;
    h.length = p[1] & 0x7F;
    if (h.length == 126) {
        if (n < 4) return 0;
        h.length = uint64_t(p[2]) << 8 | p[3];
        at = 4;
    } else if (h.length == 127) {
        if (n < 10) return 0;
        h.length = 0;
        // The 64-bit length is big-endian and taken as-is; UnpackWS rejects anything over
        // kMaxWebSocketFrame.
        for (int i = 0; i < 8; ++i) h.length = h.length << 8 | p[2 + i];
        at = 10;
    }
    if (h.masked) {
        if (n < at + 4) return 0;
        std::memcpy(h.key, p + at, 4);
        at += 4;
    }
    h.headerSize = at;
    return 1;
}

void Unmask(uint8_t* payload, uint64_t length, const uint8_t key[4])
{
    // XOR with the key repeating every four bytes; applying it twice restores the bytes, so
    // EncodeWSPacket reuses it for masking.
    for (uint64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    // Compares only the prefix's length, so a value such as 'WebSocket, other' starts with
    // 'websocket'.
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool ContainsNoCase(const std::string& text, const char* word)
{
    std::string a = text, b = word;
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::tolower(static_cast<unsigned char>(c)));
    // A substring test on lowered copies, so a list such as 'keep-alive, Upgrade' contains
    // 'upgrade'.
    return a.find(b) != std::string::npos;
}

// The header lines of an HTTP message head, name and trimmed value.
std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& head)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find_first_of("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        // Steps past CRLF as a pair and past a lone CR or LF as one byte.
        at = end + ((end + 1 < head.size() && head[end] == '\r' && head[end + 1] == '\n') ? 2 : 1);
        const size_t colon = line.find(':');
        // Lines without a colon, such as the request line and the blank lines at the end, yield no
        // entry.
        if (colon == std::string::npos) continue;
        size_t v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
        size_t e = line.size();
        while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
        // The name is kept untrimmed; only the value loses surrounding spaces and tabs.
        lines.emplace_back(line.substr(0, colon), line.substr(v, e - v));
    }
    return lines;
}

}  // namespace

namespace WebSocketUtil {

size_t EncodedSize(size_t length, bool mask)
{
    // Example: 200 payload bytes masked need 4 + 4 + 200 = 208 bytes; 70,000 unmasked need 10 +
    // 70,000.
    const size_t header = length < 126 ? 2 : length < 65536 ? 4 : 10;
    return header + (mask ? 4 : 0) + length;
}

bool EncodeWSPacket(void* destination, size_t* size, const void* data, size_t length, bool mask, bool text)
{
    const size_t total = EncodedSize(length, mask);
    const size_t capacity = *size;
    *size = total;
    if (capacity < total) return false;
    auto* out = static_cast<uint8_t*>(destination);
    // FIN is always set: every frame built here carries a whole message.
    out[0] = text ? 0x81 : 0x82;
    size_t at = 2;
    if (length <= 125) {
        out[1] = uint8_t(length);
    } else if (length < 65536) {
        out[1] = 126;
        out[2] = uint8_t(length >> 8);
        out[3] = uint8_t(length);
        at = 4;
    } else {
        out[1] = 127;
        for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(uint64_t(length) >> (56 - 8 * i));
        at = 10;
    }
    // The payload goes in after the key's slot and is then masked in place.
    if (length > 0) std::memcpy(out + at + (mask ? 4 : 0), data, length);
    if (mask) {
        out[1] |= 0x80;
        // Keys come from the random generator: a predictable key would let a page steer the bytes
        // an intermediary sees.
        uint8_t key[4];
        RAND_bytes(key, sizeof key);
        std::memcpy(out + at, key, 4);
        Unmask(out + at + 4, length, key);
    }
    return true;
}

std::string AcceptKey(const std::string& key)
{
    const std::string joined = key + kGuid;
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, reinterpret_cast<const uint8_t*>(joined.data()), static_cast<unsigned>(joined.size()));
    SHA1Result(&sha);
    uint8_t digest[20];
    // The five hash words are written big-endian, giving the 20 digest bytes that base64 turns
    // into 28 characters.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = uint8_t(sha.Intermediate_Hash[i] >> (24 - 8 * b));
    char text[64];
    base64_encode(digest, 20, text, sizeof text);
    return text;
}

}  // namespace WebSocketUtil

WebSocketURL::WebSocketURL(const std::string& text, Protocol defaultProtocol) : protocol(defaultProtocol)
{
    const auto invalid = [&] { return std::runtime_error("Invalid WebSocket URL '" + text + "'"); };
    size_t at = 0;
    const size_t scheme = text.find("://");
    // Without a scheme the default protocol is kept and the text starts with the host.
    if (scheme != std::string::npos) {
        const std::string name = text.substr(0, scheme);
        if (name == "ws") protocol = ws;
        else if (name == "wss") protocol = wss;
        else throw invalid();
        // Skips every slash after the colon, so extra slashes before the host are accepted.
        at = scheme + 1;
        while (at < text.size() && text[at] == '/') ++at;
    }
    const size_t hostEnd = std::min(text.find_first_of(":/", at), text.size());
    host = text.substr(at, hostEnd - at);
    if (host.empty()) throw invalid();
    at = hostEnd;
    // Default ports follow the protocol: 443 for wss, 80 for ws.
    port = protocol == wss ? 443 : 80;
    if (at < text.size() && text[at] == ':') {
        ++at;
        uint32_t value = 0;
        const size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + uint32_t(text[at] - '0');
            // Checked after each digit, so the value never passes 65535 before the cast; a colon
            // with no digits throws below.
            if (value > 65535) throw invalid();
            ++at;
        }
        if (at == digits) throw invalid();
        port = static_cast<uint16_t>(value);
    }
    if (at == text.size()) path = "/";
    else if (text[at] == '/') path = text.substr(at);
    else throw invalid();
}

std::string WebSocketURL::to_string() const
{
    std::string out = protocol == wss ? "wss://" : "ws://";
    out += host;
    if (port != (protocol == wss ? 443 : 80)) out += ":" + std::to_string(port);
    return out + path;
}

// ---------------------------------------------------------------------------------------------
// The server side of vxSocket and vxServer.

bool vxSocket::UnpackWS(const uint8_t*& cursor, const uint8_t* end, const uint8_t*& message, int& length, bool& text)
{
    // Only kind 6, a server's WebSocket clients, is unpacked here.
    if (m_Type != eSocketType_ws) return false;
    // Every new byte is queued and the caller's cursor moved to end, so messages already queued
    // come out on later calls with an empty range.
    if (cursor < end) m_WSFrames.Append(cursor, static_cast<size_t>(end - cursor));
    cursor = end;
    if (m_State == eSocketState_UpgradePending) {
        // The request may come in pieces; it ends at its blank line.
        const uint8_t* p = m_WSFrames.Data();
        const size_t n = m_WSFrames.Size();
        static const uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
        const uint8_t* found = std::search(p, p + n, kEnd, kEnd + 4);
        if (found == p + n) {
            // Without the blank line, a request over kMaxUpgradeRequest flags the client for
            // dropping; a shorter one waits for more bytes.
            if (n > static_cast<size_t>(kMaxUpgradeRequest)) {
                dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", m_ID, "request header is too long");
                m_WSFrames.Clear();
                m_bDrop = true;
            }
            return false;
        }
        // The whole request, blank line included, is returned and consumed from the queue.
        message = p;
        length = static_cast<int>(found + 4 - p);
        m_WSFrames.Consume(static_cast<size_t>(length));
        return true;
    }
    // A reassembled message handed out on the last call is released only now, keeping it valid
    // until this call.
    if (m_WSMessageDelivered) {
        m_WSMessage.clear();
        m_WSMessageDelivered = false;
    }
    for (;;) {
        uint8_t* p = m_WSFrames.Data();
        const size_t n = m_WSFrames.Size();
        FrameHeader h;
        if (ReadFrameHeader(p, n, h) == 0) return false;
        // The limit is judged from the header alone, before the payload arrives; for continuations
        // the bytes already gathered count too. Example: 10 MB gathered plus a 7 MB continuation
        // exceeds 16 MB and sets m_bPeerOverflow.
        if (h.length > static_cast<uint64_t>(kMaxWebSocketFrame) ||
            (h.opcode == kContinuation && m_WSMessage.size() + h.length > size_t(kMaxWebSocketFrame))) {
            dbg_csol->Output("Socket(%d): WebSocket frame of %llu bytes is over the limit, closing the connection\n",
                             m_ID, static_cast<unsigned long long>(h.length));
            m_WSFrames.Clear();
            m_bPeerOverflow = true;
            return false;
        }
        // Returns with the frame untouched, so unmasking happens only once, when the whole frame
        // is queued.
        if (n - h.headerSize < h.length) return false;
        uint8_t* payload = p + h.headerSize;
        const size_t frameSize = h.headerSize + static_cast<size_t>(h.length);
        if (h.masked) Unmask(payload, h.length, h.key);
        switch (h.opcode) {
        case kText:
        case kBinary:
        case kContinuation:
            if (h.opcode != kContinuation) m_WSMessageText = h.opcode == kText;
            // A single final data frame is returned straight from the queue, without copying.
            if (h.fin && h.opcode != kContinuation) {
                m_WSMessage.clear();
                message = payload;
                length = static_cast<int>(h.length);
                text = m_WSMessageText;
                m_WSFrames.Consume(frameSize);
                return true;
            }
            // A data frame that is not final starts a fresh reassembly; continuations append to
            // it.
            if (h.opcode != kContinuation) m_WSMessage.clear();
            m_WSMessage.insert(m_WSMessage.end(), payload, payload + h.length);
            m_WSFrames.Consume(frameSize);
            if (h.fin) {
                message = m_WSMessage.data();
                length = static_cast<int>(m_WSMessage.size());
                text = m_WSMessageText;
                m_WSMessageDelivered = true;
                return true;
            }
            break;
        case kClose:
            // The close code is the payload's first two bytes, big-endian.
            if (h.length >= 2)
                dbg_csol->Output("Socket(%d): Connection closed, error code %d.\n", m_ID, payload[0] << 8 | payload[1]);
            else
                dbg_csol->Output("Socket(%d): Connection closed, no error.\n", m_ID);
            // Queued bytes after a close are dropped and no message is returned.
            m_WSFrames.Clear();
            return false;
        case kPing: {
            // The pong echoes the ping's payload: a plain unmasked frame whose first byte is then
            // rewritten to FIN plus the pong opcode.
            std::vector<uint8_t> pong(WebSocketUtil::EncodedSize(h.length, false));
            size_t size = pong.size();
            WebSocketUtil::EncodeWSPacket(pong.data(), &size, payload, h.length, false, false);
            pong[0] = 0x80 | kPong;
            Write(pong.data(), static_cast<int>(size));
            m_WSFrames.Consume(frameSize);
            break;
        }
        case kPong:
            m_WSFrames.Consume(frameSize);
            break;
        // Unknown opcodes discard every queued byte and end the call without a message.
        default:
            dbg_csol->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_ID,
                             h.opcode, p[0], static_cast<int>(n));
            m_WSFrames.Clear();
            return false;
        }
    }
}

int vxSocket::SendWSPacket(const void* data, int length, bool withHeader, bool text)
{
    // Without a server or a client there is nothing to send through.
    if (m_pServer == nullptr && m_wsClient == nullptr) return -1;
    std::vector<uint8_t> framed;
    const void* payload = data;
    size_t payloadLength = static_cast<size_t>(length);
    if (withHeader) {
        framed.resize(payloadLength + kProductHeaderSize);
        // The product header is three little-endian words: kind, header size 12 and payload
        // length.
        const uint32_t words[3] = {kProductMessageKind, kProductHeaderSize, uint32_t(length)};
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b) framed[size_t(w * 4 + b)] = uint8_t(words[w] >> (8 * b));
        if (length > 0) std::memcpy(framed.data() + kProductHeaderSize, data, payloadLength);
        payload = framed.data();
        payloadLength = framed.size();
    }
    if (m_pServer != nullptr) {
        size_t size = m_Send.size();
        // Server frames are never masked; m_Send grows to the reported size on the first failure
        // and is reused by later sends.
        if (!WebSocketUtil::EncodeWSPacket(m_Send.data(), &size, payload, payloadLength, false, text)) {
            m_Send.resize(size);
            WebSocketUtil::EncodeWSPacket(m_Send.data(), &size, payload, payloadLength, false, text);
        }
        if (g_DebugNetworkOutput) {
            dbg_csol->Output("WRI : \n");
            debug_display_buffer(m_Send.data(), static_cast<int>(size));
        }
        // The caller's length, not the framed size, is returned on success; a short write counts
        // as failure.
        return Write(m_Send.data(), static_cast<int>(size)) == static_cast<int>(size) ? length : -1;
    }
    return m_wsClient->SendWSPacket(payload, payloadLength, text) ? length : -1;
}

void vxServer::ProcessWSLogin(vxSocket* socket, const uint8_t* request, int length)
{
    const int id = socket->m_ID;
    auto fail = [&](const char* reason) {
        dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", id, reason);
        socket->m_bDrop = true;
    };
    // The request must begin with GET; otherwise its bytes are logged, those below 0x20 or above
    // 0x7F as hex, and the client is flagged for dropping.
    if (length < 4 || std::memcmp(request, "GET", 3) != 0) {
        std::string dump = "Request data:";
        char one[8];
        for (int i = 0; i < length; ++i) {
            const uint8_t c = request[i];
            std::snprintf(one, sizeof one, c < 0x20 || c > 0x7F ? " %02x" : " %c", c);
            dump += one;
        }
        dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", id, "first packet isn't a HTTP request");
        dbg_csol->Output("%s\n", dump.c_str());
        socket->m_bDrop = true;
        return;
    }
    // Header names are matched without regard to case, as HTTP defines them.
    std::string key;
    bool connection = false, upgrade = false, haveKey = false;
    // A repeated key header keeps its last value; a Connection or Upgrade value that fails ends
    // the login at once, even if a later line would pass.
    for (const auto& [name, value] : HeaderLines(std::string(reinterpret_cast<const char*>(request), size_t(length)))) {
        if (strcasecmp(name.c_str(), "Sec-WebSocket-Key") == 0) {
            key = value;
            haveKey = true;
        } else if (strcasecmp(name.c_str(), "Connection") == 0) {
            if (!ContainsNoCase(value, "upgrade")) return fail("'Connection' does not contain 'Upgrade'");
            connection = true;
        } else if (strcasecmp(name.c_str(), "Upgrade") == 0) {
            if (!StartsWithNoCase(value, "websocket")) return fail("'Upgrade' is not 'websocket'");
            upgrade = true;
        }
    }
    // All three headers must have appeared before the answer is sent.
    if (!haveKey) return fail("'Sec-WebSocket-Key' was not sent");
    if (!connection) return fail("'Connection' was not sent");
    if (!upgrade) return fail("'Upgrade' was not sent");
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " +
                               WebSocketUtil::AcceptKey(key) + "\r\n\r\n";
    socket->Write(answer.data(), static_cast<int>(answer.size()));
    dbg_csol->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", id);
    // Raw servers treat the upgraded client as connected at once; others send the greeting without
    // the product header and wait in eSocketState_LoginPending.
    if (m_bRaw) {
        socket->m_State = eSocketState_Connected;
        RaiseConnectEvent(eNetworkEvent_Connect, m_ID, id, m_pSocket->m_Port, socket->m_OtherPort, socket->m_Address);
    } else {
        socket->m_State = eSocketState_LoginPending;
        socket->SendWSPacket(kGreeting, kGreetingSize, false, false);
    }
}
