/*
 * Runs the client side of a WebSocket connection over a vxSocket, either in plain text or through
 * TLS. A Stream hides the transport: PlaintextStream reads and writes the socket directly, while
 * SSLStream runs OpenSSL over a memory BIO pair and moves bytes between the pair and the socket
 * with MoveIn and MoveOut. RawWebSocketClient drives the stream's handshake, sends the HTTP
 * upgrade request and checks the answer. After that it parses incoming frames from m_receive and
 * queues outgoing frames in m_sendQueue. The free functions at the end are the vxSocket's entry
 * points, used in this order: PrepareWebSocketURL, then StartWSConnection, then
 * WebSocketClientStep until it stops returning 0, then the receive calls.
 */
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "buffer/base64.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "net/websocket.h"
#include "platform/console.h"
#include "platform/timing.h"

namespace {

// Opcode values found in the low four bits of a frame's first byte.
enum : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };
// Used as the size of each socket or stream read, as the buffer size of each BIO in the pair, and
// as the cap on SSLStream's m_in and m_out.
constexpr int kChunk = 65536;

bool Readable(int handle)
{
    // Negative handles are never readable.
    if (handle < 0) return false;
    pollfd p{handle, POLLIN, 0};
    // A zero timeout turns the poll into a check that never waits; hang-up and error also count,
    // so a following read can report them.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

class PlaintextStream final : public RawWebSocketClient::Stream {
public:
    explicit PlaintextStream(vxSocket* socket) : m_socket(socket) {}
    // Plain text has no handshake of its own, so the stream reports 1 (done) at once, in the 0
    // pending, 1 done, 2 failed scheme.
    int ProcessConnection() override { return 1; }
    int Read(void* buffer, int size) override { return m_socket->Read(buffer, size, 0); }
    // Readable also when the peer has closed, so that a read of nothing reports it.
    bool ReadWaiting() override { return Readable(m_socket->m_Socket); }
    int Write(const void* data, int length) override { return m_socket->Write(data, length); }

private:
    vxSocket* m_socket;
};

// Callback for ERR_print_errors_cb; returning 1 lets OpenSSL go on to the next queued error.
int PrintError(const char* text, size_t, void*)
{
    dbg_csol->Output("%s\n", text);
    return 1;
}

// TLS through a memory BIO pair, so the socket stays ours and never blocks.
class SSLStream final : public RawWebSocketClient::Stream {
public:
    // The first stream creates the shared context, and s_count counts live streams so that the
    // last destructor frees it; if the context cannot be created or configured, the process
    // aborts.
    SSLStream(vxSocket* socket, std::string host) : m_socket(socket), m_host(std::move(host))
    {
        if (s_ctx == nullptr) {
            s_ctx = SSL_CTX_new(TLS_client_method());
            // The system's trust store, or the file SSL_CERT_FILE names.
            if (s_ctx == nullptr || SSL_CTX_set_default_verify_paths(s_ctx) != 1) {
                dbg_csol->Output("Unable to create SSL_CTX.\n");
                ERR_print_errors_cb(PrintError, nullptr);
                std::abort();
            }
        }
        ++s_count;
        m_in.reserve(kChunk);
        m_out.reserve(kChunk);
    }
    ~SSLStream() override
    {
        if (m_ssl != nullptr) SSL_free(m_ssl);  // frees the library-side BIO too
        // m_network is the application side of the pair, which m_ssl does not own, so it is freed
        // on its own.
        if (m_network != nullptr) BIO_free(m_network);
        if (--s_count == 0) {
            SSL_CTX_free(s_ctx);
            s_ctx = nullptr;
        }
    }

    // Returns 0 while the handshake is in progress, 1 when it is done and 2 on failure; the first
    // call only sets up the SSL object.
    int ProcessConnection() override
    {
        if (m_start == 0) {
            // The handshake shares the connect's time-out, counted from the connect's start.
            m_start = m_socket->m_ConnectStart > 0 ? m_socket->m_ConnectStart : Timing_Time();
            return Initiate();
        }
        // Initiate failed earlier and left no SSL object.
        if (m_ssl == nullptr) return 2;
        // Dividing the elapsed time by 1000 gives milliseconds, as in
        // BlockUntilConnectionCompletes, so g_network_connect_timeout is compared in milliseconds.
        if ((Timing_Time() - m_start) / 1000 > g_network_connect_timeout) {
            dbg_csol->Output("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_socket->m_ID,
                             static_cast<long long>(m_start), static_cast<long long>(Timing_Time()));
            return 2;
        }
        // Received handshake records must be in the BIO before SSL_connect looks for them.
        MoveIn();
        ERR_clear_error();
        const int r = SSL_connect(m_ssl);
        if (r == 1) {
            // Sends the final handshake messages so the server has them before any application
            // data.
            MoveOut();
            return 1;
        }
        const int e = SSL_get_error(m_ssl, r);
        // WANT_READ and WANT_WRITE only mean the pair needs more traffic, so the bytes produced so
        // far are sent and the caller polls again.
        if (r < 0 && (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)) {
            MoveOut();
            return 0;
        }
        dbg_csol->Output("Socket(%d): SSL handshake failed.\n", m_socket->m_ID);
        ERR_print_errors_cb(PrintError, nullptr);
        return 2;
    }

    int Read(void* buffer, int size) override
    {
        if (m_ssl == nullptr) {
            dbg_csol->Output("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
            return -1;
        }
        MoveIn();
        const int r = SSL_read(m_ssl, buffer, size);
        // When the peer is gone and nothing decrypted is left, the failure is reported as 0, so
        // callers see end of stream rather than a would-block error.
        if (r <= 0 && m_peerClosed && SSL_pending(m_ssl) == 0) return 0;
        return r;
    }

    bool ReadWaiting() override
    {
        if (m_ssl == nullptr) return false;
        MoveIn();
        if (SSL_pending(m_ssl) > 0) return true;
        char peek[4];
        // SSL_peek makes the library decrypt a waiting record, which SSL_pending alone would not
        // count; the peek consumes nothing.
        const int r = SSL_peek(m_ssl, peek, sizeof peek);
        // Sends any bytes the library put into the pair during the peek.
        MoveOut();
        // Once the peer has closed and every received byte has reached the library, the stream
        // reports itself readable so that the next Read returns 0.
        return r > 0 || SSL_pending(m_ssl) > 0 || (m_peerClosed && m_in.empty());
    }

    int Write(const void* data, int length) override
    {
        // Draining the pair first frees its kChunk of buffer space for the new record.
        MoveOut();
        const int r = SSL_write(m_ssl, data, length);
        if (r > 0) MoveOut();
        return r;
    }

private:
    // Creates the SSL object with SNI and certificate checks tied to m_host and wires it to a new
    // BIO pair; returns 0 on success, or 2 after freeing the SSL object.
    int Initiate()
    {
        const int id = m_socket->m_ID;
        auto fail = [&](const char* message) {
            dbg_csol->Output(message, id);
            if (m_ssl != nullptr) SSL_free(m_ssl);
            m_ssl = nullptr;
            return 2;
        };
        m_ssl = SSL_new(s_ctx);
        if (m_ssl == nullptr) return fail("Socket(%d): Unable to create SSL instance.\n");
        if (SSL_set_tlsext_host_name(m_ssl, m_host.c_str()) != 1)
            return fail("Socket(%d): Unable to set SSL connection hostname.\n");
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
        // Wildcards in the certificate must then cover a whole label, not part of one.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The certificate is checked against the host name itself, not only sent it through SNI.
        if (X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0) != 1)
            return fail("Socket(%d): Unable to set X509 host for cerificate verification.\n");
        BIO* library = nullptr;
        if (BIO_new_bio_pair(&library, kChunk, &m_network, kChunk) != 1)
            return fail("Socket(%d): Unable to create BIO pair for SSL connection.\n");
        // The library end serves both directions and belongs to m_ssl from here on, which is why
        // the destructor frees only m_network.
        SSL_set_bio(m_ssl, library, library);
        return 0;
    }

    // Network bytes into the library, reading the socket while there is room.
    void MoveIn()
    {
        // Repeats until a pass moves nothing, because feeding the BIO frees room in m_in for
        // another socket read, and the other way round.
        for (bool moved = true; moved;) {
            moved = false;
            if (!m_in.empty()) {
                const int w = BIO_write(m_network, m_in.data(), static_cast<int>(m_in.size()));
                if (w > 0) {
                    // BIO_write may take only part: with 20000 bytes held and 16384 free in the
                    // BIO, 3616 bytes stay for the next pass.
                    m_in.erase(m_in.begin(), m_in.begin() + w);
                    moved = true;
                }
            }
            if (m_in.size() < kChunk && !m_peerClosed && Readable(m_socket->m_Socket)) {
                uint8_t chunk[kChunk];
                // Reading at most kChunk minus what is held keeps m_in at or under kChunk bytes.
                const int r = m_socket->Read(chunk, static_cast<int>(kChunk - m_in.size()), 0);
                if (r > 0) {
                    m_in.insert(m_in.end(), chunk, chunk + r);
                    moved = true;
                } else if (r == 0) {
                    // A read of zero is the peer's close; it stops further socket reads, and Read
                    // and ReadWaiting report it once m_in has drained. A negative result changes
                    // nothing.
                    m_peerClosed = true;
                }
            }
        }
    }

    // Library bytes out to the socket.
    void MoveOut()
    {
        // Works like MoveIn in the other direction; bytes the socket does not take stay in m_out
        // for the next call.
        for (bool moved = true; moved;) {
            moved = false;
            if (!m_out.empty()) {
                const int w = m_socket->Write(m_out.data(), static_cast<int>(m_out.size()));
                if (w > 0) {
                    m_out.erase(m_out.begin(), m_out.begin() + w);
                    moved = true;
                }
            }
            if (m_out.size() < kChunk) {
                uint8_t chunk[kChunk];
                // Capped so that m_out never grows past kChunk bytes.
                const int r = BIO_read(m_network, chunk, static_cast<int>(kChunk - m_out.size()));
                if (r > 0) {
                    m_out.insert(m_out.end(), chunk, chunk + r);
                    moved = true;
                }
            }
        }
    }

    // Shared by every SSLStream and created by the first constructor.
    static SSL_CTX* s_ctx;
    // Number of live SSLStream objects.
    static int s_count;
    vxSocket* m_socket;
    std::string m_host;
    SSL* m_ssl = nullptr;
    // Application side of the BIO pair; the library side is owned by m_ssl.
    BIO* m_network = nullptr;
    // Socket bytes the BIO pair has not accepted yet.
    std::vector<uint8_t> m_in;
    // Encrypted bytes taken from the pair that the socket has not accepted yet.
    std::vector<uint8_t> m_out;
    // Handshake start time; 0 means Initiate has not run.
    int64_t m_start = 0;
    bool m_peerClosed = false;
};

SSL_CTX* SSLStream::s_ctx = nullptr;
int SSLStream::s_count = 0;

}  // namespace

// The returned stream is owned by the RawWebSocketClient it is handed to, whose destructor deletes
// it.
RawWebSocketClient::Stream* NewPlaintextStream(vxSocket* socket)
{
    return new PlaintextStream(socket);
}

RawWebSocketClient::Stream* NewSSLStream(vxSocket* socket, const std::string& host)
{
    return new SSLStream(socket, host);
}

// m_subprotocol is only borrowed and is read when the upgrade request is built, so it must outlive
// the client.
RawWebSocketClient::RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream,
                                       const std::string* subprotocol)
    : m_socketId(socketId), m_protocol(url.protocol), m_host(url.host), m_port(url.port), m_path(url.path),
      m_stream(stream), m_subprotocol(subprotocol)
{
}

RawWebSocketClient::~RawWebSocketClient()
{
    delete m_stream;
}

int RawWebSocketClient::ReadSome()
{
    // Grows m_receive by a whole chunk for the read, then trims it back to the bytes actually
    // read, so a zero or failed read leaves its size unchanged.
    const size_t at = m_receive.size();
    m_receive.resize(at + kChunk);
    const int r = m_stream->Read(m_receive.data() + at, kChunk);
    m_receive.resize(at + static_cast<size_t>(std::max(r, 0)));
    if (r > 0) m_received += static_cast<uint64_t>(r);
    return r;
}

// Returns 0 while connecting, 1 once the upgrade is accepted and 2 on failure; each call does what
// it can without waiting, so the caller polls it repeatedly.
int RawWebSocketClient::ProcessConnection()
{
    if (!m_streamConnected) {
        const int r = m_stream->ProcessConnection();
        if (r != 1) return r;
        m_streamConnected = true;
    }
    if (m_upgraded) return 1;
    if (!m_requestSent) {
        // The key comes from the random generator, never from the clock.
        uint8_t nonce[16];
        RAND_bytes(nonce, sizeof nonce);
        char key[32];
        // Sixteen bytes encode to 24 base64 characters, which fit in key together with the
        // terminator.
        base64_encode(nonce, sizeof nonce, key, sizeof key);
        m_key = key;
        std::string request = "GET " + m_path + " HTTP/1.1\r\n";
        // The port is left out of Host only for 80; wss on 443, for example, sends "Host:
        // host:443".
        request += m_port == 80 ? "Host: " + m_host + "\r\n" : "Host: " + m_host + ":" + std::to_string(m_port) + "\r\n";
        request += std::string("User-Agent: ") + DEFAULT_USER_AGENT + "\r\n";
        request += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                   "\r\nSec-WebSocket-Version: 13\r\n";
        if (m_subprotocol != nullptr && !m_subprotocol->empty())
            request += "Sec-WebSocket-Protocol: " + *m_subprotocol + "\r\n";
        request += "\r\n";
        // A short write fails the connection; the rest of the request is not resent.
        if (m_stream->Write(request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
            return 2;
        m_requestSent = true;
    }
    if (!m_stream->ReadWaiting()) return 0;
    return ReadResponse();
}

int RawWebSocketClient::ReadResponse()
{
    const bool arrived = ReadSome() > 0;
    const std::string text(m_receive.begin(), m_receive.end());
    const size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        // If the server sends more than eight times kMaxUpgradeRequest bytes without finishing its
        // headers, the connection fails.
        if (m_receive.size() > static_cast<size_t>(kMaxUpgradeRequest) * 8) return 2;
        // ProcessConnection calls here only when data is waiting, so a read that brings nothing
        // means the connection ended.
        return arrived ? 0 : 2;
    }
    const std::string head = text.substr(0, headEnd);
    // Headers of the answer, names without regard to case.
    auto header = [&](const char* name) -> const char* {
        const size_t length = std::strlen(name);
        // Starts after the status line. The returned pointer runs to the end of head, so callers
        // must find where the value ends; the last header ends at the terminator because head
        // stops before the blank line.
        for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
            const size_t start = at + 2;
            if (strncasecmp(head.c_str() + start, name, length) != 0) continue;
            size_t v = start + length;
            while (v < head.size() && (head[v] == ' ' || head[v] == '\t')) ++v;
            // The name must be followed by a colon, after optional blanks, so a longer header name
            // that only starts with it does not match.
            if (v >= head.size() || head[v] != ':') continue;
            ++v;
            while (v < head.size() && (head[v] == ' ' || head[v] == '\t')) ++v;
            return head.c_str() + v;
        }
        return nullptr;
    };
    if (head.rfind("HTTP/1.1 101", 0) == 0) {
        const char* accept = header("Sec-WebSocket-Accept");
        const std::string expected = WebSocketUtil::AcceptKey(m_key);
        // The value must equal the expected key and end right there, at a line break, at the end
        // of the headers or at a space.
        if (accept == nullptr || std::strncmp(accept, expected.c_str(), expected.size()) != 0 ||
            (accept[expected.size()] != '\r' && accept[expected.size()] != '\0' && accept[expected.size()] != ' ')) {
            dbg_csol->Output("Socket(%d): WebSocket handshake failed (wrong Sec-WebSocket-Accept).\n", m_socketId);
            return 2;
        }
        m_upgraded = true;
        // Only the headers and their blank line are removed; frame bytes that arrived in the same
        // read stay for UnpackMessage.
        m_receive.erase(m_receive.begin(), m_receive.begin() + static_cast<std::ptrdiff_t>(headEnd + 4));
        return 1;
    }
    // Any other status is a failure; the code first waits for the whole body so that it can be
    // logged.
    const size_t bodyStart = headEnd + 4;
    if (const char* length = header("Content-Length")) {
        const unsigned long want = std::strtoul(length, nullptr, 10);
        // With Content-Length 10 and 4 body bytes so far, this returns 0 to wait while reads still
        // bring data, and 2 once they stop.
        if (text.size() - bodyStart < want) return arrived ? 0 : 2;
    } else if (arrived) {
        return 0;
    }
    // Logs the status line, then the body line by line.
    dbg_csol->Output("Socket(%d): %s\n", m_socketId, head.substr(0, head.find("\r\n")).c_str());
    const std::string body = text.substr(bodyStart);
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        dbg_csol->Output("Socket(%d): %s\n", m_socketId, body.substr(at, end - at).c_str());
        at = end + 1;
    }
    return 2;
}

// Steps the connection until it finishes or fails, or returns 0 when the time runs out; a negative
// time waits without limit, and 0 allows a single step.
int RawWebSocketClient::BlockUntilConnectionCompletes(int milliseconds)
{
    const int64_t start = Timing_Time();
    for (;;) {
        const int r = ProcessConnection();
        if (r != 0) return r;
        if (milliseconds >= 0 && (Timing_Time() - start) / 1000 >= milliseconds) return 0;
        // Sleeps at most 50 ms between steps, less for short waits: 20 gives 20 ms, and a negative
        // time gives 1 ms.
        Timing_Sleep(std::min<int64_t>(50, std::max(1, milliseconds)) * 1000, false);
    }
}

// Bytes the stream does not take stay queued for the next flush, which ReceiveMessage and later
// sends also trigger.
void RawWebSocketClient::FlushSendQueue()
{
    if (m_sendQueue.empty()) return;
    const int w = m_stream->Write(m_sendQueue.data(), static_cast<int>(m_sendQueue.size()));
    if (w > 0) m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + w);
}

// Always returns true: the frame is queued whole, and whatever the stream does not take now goes
// out on a later flush.
bool RawWebSocketClient::SendWSPacket(const void* data, size_t length, bool text)
{
    const size_t at = m_sendQueue.size();
    size_t size = WebSocketUtil::EncodedSize(length, true);
    m_sendQueue.resize(at + size);
    WebSocketUtil::EncodeWSPacket(m_sendQueue.data() + at, &size, data, length, true, text);
    FlushSendQueue();
    return true;
}

// Parses frames from the front of m_receive and handles control frames. Returns true once a data
// message with its final fragment is in m_message; false means more bytes are needed or the
// connection closed.
bool RawWebSocketClient::UnpackMessage()
{
    while (m_receive.size() >= 2) {
        uint8_t* p = m_receive.data();
        const size_t n = m_receive.size();
        const bool fin = (p[0] & 0x80) != 0, masked = (p[1] & 0x80) != 0;
        const uint8_t opcode = p[0] & 0x0F;
        uint64_t length = p[1] & 0x7F;
        size_t at = 2;
        // Header bytes 0x82 0x7E 0x01 0x00, for example, give a final binary frame with 256
        // payload bytes starting at offset 4.
        if (length == 126) {
            // Returns false before the extended length is complete; the bytes stay for the next
            // read.
            if (n < 4) return false;
            length = uint64_t(p[2]) << 8 | p[3];
            at = 4;
        } else if (length == 127) {
            if (n < 10) return false;
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
            at = 10;
        }
        // A fragment that would grow the message past the limit counts as well; in either case the
        // buffer is dropped and the connection is marked closed.
        if (length > static_cast<uint64_t>(kMaxWebSocketFrame) ||
            (opcode == kContinuation && m_message.size() + length > size_t(kMaxWebSocketFrame))) {
            dbg_csol->Output("Socket(%d): WebSocket frame of %llu bytes is over the limit, closing the connection\n",
                             m_socketId, static_cast<unsigned long long>(length));
            m_receive.clear();
            m_closed = true;
            return false;
        }
        uint8_t key[4] = {};
        if (masked) {
            if (n < at + 4) return false;
            std::memcpy(key, p + at, 4);
            at += 4;
        }
        if (n - at < length) return false;
        uint8_t* payload = p + at;
        // Unmasks in place, applying the four key bytes in turn.
        if (masked)
            for (uint64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
        bool complete = false;
        switch (opcode) {
        case kText:
        case kBinary:
            m_messageText = opcode == kText;
            // A new data frame replaces any unfinished message.
            m_message.assign(payload, payload + length);
            complete = fin;
            break;
        case kContinuation:
            m_message.insert(m_message.end(), payload, payload + length);
            complete = fin;
            break;
        case kClose:
            // The status code is the payload's first two bytes, high byte first.
            if (length >= 2) dbg_csol->Output("WebSocket connection closed, error code %d.\n", payload[0] << 8 | payload[1]);
            else dbg_csol->Output("WebSocket connection closed, no error.\n");
            m_closed = true;
            m_receive.clear();
            return false;
        case kPing: {
            std::vector<uint8_t> pong(WebSocketUtil::EncodedSize(length, true));
            size_t size = pong.size();
            WebSocketUtil::EncodeWSPacket(pong.data(), &size, payload, length, true, false);
            // Rewrites the first header byte so that the frame goes out as a final pong carrying
            // the ping's payload.
            pong[0] = 0x80 | kPong;
            m_sendQueue.insert(m_sendQueue.end(), pong.begin(), pong.end());
            FlushSendQueue();
            break;
        }
        case kPong:
            break;
        default:
            dbg_csol->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", opcode, p[0], int(length));
            break;
        }
        // Control frames and unknown frames are consumed here too, so the loop moves on to the
        // next frame.
        m_receive.erase(m_receive.begin(), m_receive.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (complete) {
            // Tells the next ReceiveMessage to clear m_message, so the returned data pointer stays
            // valid until that call.
            m_delivered = true;
            return true;
        }
    }
    return false;
}

bool RawWebSocketClient::ReceiveMessage(const uint8_t** data, size_t* length, bool* text)
{
    if (!m_upgraded) {
        dbg_csol->Output("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
        return false;
    }
    // Drops the message returned last time; its pointer is no longer valid after this.
    if (m_delivered) {
        m_message.clear();
        m_delivered = false;
    }
    // Sends queued frames, such as pongs, before reading more.
    FlushSendQueue();
    while (!m_closed) {
        if (UnpackMessage()) {
            *data = m_message.data();
            *length = m_message.size();
            *text = m_messageText;
            return true;
        }
        if (m_closed || !m_stream->ReadWaiting()) break;
        // A read that brings nothing after ReadWaiting said data was waiting means the connection
        // ended.
        if (ReadSome() <= 0) m_closed = true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// vxSocket's side.

bool PrepareWebSocketURL(vxSocket* socket, const char* text, int port)
{
    // A null text is parsed as an empty URL.
    const std::string given = text != nullptr ? text : "";
    const bool secure = socket->m_Type == eSocketType_wss;
    try {
        // Parse failures surface as std::runtime_error, caught below, and leave the socket's URL
        // as it was.
        WebSocketURL url(given, secure ? WebSocketURL::wss : WebSocketURL::ws);
        if (secure && url.protocol == WebSocketURL::ws) {
            dbg_csol->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                             given.c_str());
            url.protocol = WebSocketURL::wss;
            // Only the ws default port is changed; any other port is kept.
            if (url.port == 80) url.port = 443;
        }
        // A port given here within 1..65535 overrides the URL's port; 0 or an out-of-range value
        // keeps it.
        if (port > 0 && port <= 65535) url.port = static_cast<uint16_t>(port);
        delete socket->m_wsURL;
        socket->m_wsURL = new WebSocketURL(url);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void vxSocket::StartWSConnection()
{
    // Does nothing while the socket is still connecting, when a client already exists, or when no
    // URL was prepared.
    if (m_bSocketConnecting || m_bWSConnecting || m_wsClient != nullptr || m_wsURL == nullptr) return;
    RawWebSocketClient::Stream* stream =
        m_wsURL->protocol == WebSocketURL::wss ? NewSSLStream(this, m_wsURL->host) : NewPlaintextStream(this);
    m_wsClient = new RawWebSocketClient(m_ID, *m_wsURL, stream, &m_WSProtocol);
    m_bWSConnecting = true;
}

int WebSocketClientStep(vxSocket* socket, int milliseconds)
{
    if (socket->m_wsClient == nullptr) return 2;
    // A positive time blocks for up to that many milliseconds; zero or less takes one non-blocking
    // step.
    return milliseconds > 0 ? socket->m_wsClient->BlockUntilConnectionCompletes(milliseconds)
                            : socket->m_wsClient->ProcessConnection();
}

void DeleteWebSocketClient(vxSocket* socket)
{
    // Also deletes the client's stream.
    delete socket->m_wsClient;
    socket->m_wsClient = nullptr;
}

bool WebSocketClientReceive(vxSocket* socket, const uint8_t*& data, int& length, bool& text)
{
    if (socket->m_wsClient == nullptr) return false;
    size_t size = 0;
    if (!socket->m_wsClient->ReceiveMessage(&data, &size, &text)) return false;
    length = static_cast<int>(size);
    return true;
}

bool ReadWebSocketClientMessages(vxSocket* socket)
{
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    bool any = false;
    // Drains every complete message. The data pointer is valid only until the next receive call,
    // so each message is handled within its own pass of the loop.
    while (WebSocketClientReceive(socket, data, length, text)) {
        any = true;
        const uint8_t* cursor = data;
        const uint8_t* message = nullptr;
        int messageLength = 0;
        if (socket->UnpackQSS(cursor, data + length, message, messageLength)) {
            if (g_DebugNetworkOutput) {
                dbg_csol->Output("RCV : \n");
                debug_display_buffer(message, messageLength);
            }
            // Text messages go to the event as 2, binary messages as 1.
            socket->SendDataToEvent(message, messageLength, text ? 2 : 1);
        } else {
            dbg_csol->Output("Got a WebSocket message, but UnpackQSS() didn't like it, dropping!\n");
        }
    }
    // True when any message arrived, counting those that were dropped.
    return any;
}
