// WebSocket frames, the client of sockets of kinds 6 and 7 (over a plain or a TLS stream) and the
// helpers through which vxSocket drives it. The server side (upgrade, unpacking, sends) lives in
// vxSocket and vxServer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class vxSocket;

// Frames whose payload would exceed this close the connection.
constexpr int kMaxWebSocketFrame = 16 * 1024 * 1024;
// An upgrade request may take several reads but no more than this.
constexpr int kMaxUpgradeRequest = 8 * 1024;

namespace WebSocketUtil {
// One final frame, masked (random key) or not, text or binary. On entry *size is the
// destination's capacity, on return the frame's size; true when it fitted and was written.
bool EncodeWSPacket(void* destination, size_t* size, const void* data, size_t length, bool mask, bool text);
// The frame size EncodeWSPacket needs.
size_t EncodedSize(size_t length, bool mask);
// base64(SHA-1(key + the protocol's GUID)).
std::string AcceptKey(const std::string& key);
}  // namespace WebSocketUtil

struct WebSocketURL {
    enum Protocol : int32_t { ws = 0, wss = 1 };
    // Throws std::runtime_error "Invalid WebSocket URL '<text>'" on bad input.
    WebSocketURL(const std::string& text, Protocol defaultProtocol);
    std::string to_string() const;

    Protocol protocol = ws;
    std::string host;
    uint16_t port = 80;
    std::string path;
};

class WebSocketClient {
public:
    static const char* const DEFAULT_USER_AGENT;
    virtual ~WebSocketClient() = default;
    // 0 in progress, 1 upgraded, 2 failed.
    virtual int ProcessConnection() = 0;
    virtual int BlockUntilConnectionCompletes(int milliseconds) = 0;
    virtual bool SendWSPacket(const void* data, size_t length, bool text) = 0;
    // The next complete message, valid until the next call.
    virtual bool ReceiveMessage(const uint8_t** data, size_t* length, bool* text) = 0;
    virtual bool ConnectionClosed() = 0;
};

class RawWebSocketClient final : public WebSocketClient {
public:
    class Stream {
    public:
        virtual ~Stream() = default;
        // 0 in progress, 1 ready, 2 failed.
        virtual int ProcessConnection() = 0;
        virtual int Read(void* buffer, int size) = 0;
        virtual bool ReadWaiting() = 0;
        virtual int Write(const void* data, int length) = 0;
    };

    RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream, const std::string* subprotocol);
    ~RawWebSocketClient() override;
    int ProcessConnection() override;
    int BlockUntilConnectionCompletes(int milliseconds) override;
    bool SendWSPacket(const void* data, size_t length, bool text) override;
    bool ReceiveMessage(const uint8_t** data, size_t* length, bool* text) override;
    bool ConnectionClosed() override { return m_closed; }

private:
    int ReadResponse();
    int ReadSome();
    void FlushSendQueue();
    bool UnpackMessage();

    int m_socketId;
    int m_protocol;
    std::string m_host;
    uint16_t m_port;
    std::string m_path;
    Stream* m_stream;
    bool m_streamConnected = false;
    bool m_requestSent = false;
    bool m_upgraded = false;
    bool m_closed = false;
    const std::string* m_subprotocol;
    std::string m_key;
    std::vector<uint8_t> m_receive;
    uint64_t m_received = 0;
    std::vector<uint8_t> m_message;
    bool m_messageText = false;
    bool m_delivered = false;
    bool m_messageComplete = false;
    std::vector<uint8_t> m_sendQueue;
};

// The stream over the socket's OS handle.
RawWebSocketClient::Stream* NewPlaintextStream(vxSocket* socket);
// TLS over the socket, checking the peer's certificate against host.
RawWebSocketClient::Stream* NewSSLStream(vxSocket* socket, const std::string& host);

// vxSocket's side: parses the URL (kind 7 upgrading ws), applying a non-zero port; false when
// the URL is invalid.
bool PrepareWebSocketURL(vxSocket* socket, const char* text, int port);
// One step of the client's set-up, letting it wait up to milliseconds: 0, 1 or 2.
int WebSocketClientStep(vxSocket* socket, int milliseconds);
void DeleteWebSocketClient(vxSocket* socket);
// Every complete message becomes a dispatched message or a data event; false without any.
bool ReadWebSocketClientMessages(vxSocket* socket);
bool WebSocketClientReceive(vxSocket* socket, const uint8_t*& data, int& length, bool& text);
