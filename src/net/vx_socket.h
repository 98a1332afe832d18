// A socket of the runner's networking (one IPv4 OS socket with its buffers, framing state and
// WebSocket state) and a listening server with its clients. Both live in the socket table
// (net/socket_table.h) or belong to the debugger link; everything runs on the main thread.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Stream kinds (read as byte streams) and datagram kinds.
inline bool IsStreamKind(int kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }
inline bool IsDatagramKind(int kind) { return kind == 1 || kind == 4 || kind == 5; }

enum eSocketState : int32_t {
    eSocketState_None = 0,
    eSocketState_LoginPending = 1,
    eSocketState_Connected = 2,
    eSocketState_Closed = 3,
    eSocketState_UpgradePending = 4,
};

// Product framing: {kind, header size, payload size} little-endian, then the payload.
constexpr uint32_t kProductMessageKind = 0xDEADC0DE;
constexpr uint32_t kDebuggerMessageKind = 0xBE11C0DE;
constexpr int kProductHeaderSize = 12;
constexpr int kDebuggerHeaderSize = 44;
// A peer may not make us hold more than this for one message: larger frames, and receive
// buffers that would grow past it, close the connection.
constexpr int kMaxPeerMessage = 16 * 1024 * 1024;

// The handshake's messages; the proofs are shared by every client and server of the runner.
constexpr char kGreeting[] = "FK:Ggawzf-Mjzqxqw";  // sent with its zero byte: 18 bytes
constexpr int kGreetingSize = 18;
constexpr uint32_t kLoginProof1 = 0x51A7E0B3;
constexpr uint32_t kLoginProof2 = 0x0C4D9F26;
constexpr uint32_t kConfirmProof1 = 0x7E31B85D;
constexpr uint32_t kConfirmProof2 = 0xA2F6403C;
constexpr int kLoginReplySize = 16;
constexpr int kConfirmationSize = 12;

// The protocol's words are little-endian.
inline uint32_t ReadLE32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
inline void WriteLE32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

class vxServer;
class RawWebSocketClient;

// A growable byte run that keeps what a stream delivered but did not yet make a message.
struct ByteQueue {
    std::vector<uint8_t> bytes;
    size_t start = 0;  // bytes before start are consumed

    size_t Size() const { return bytes.size() - start; }
    uint8_t* Data() { return bytes.data() + start; }
    void Append(const uint8_t* data, size_t length);
    void Consume(size_t length);
    void Clear() { bytes.clear(); start = 0; }
};

class vxSocket {
public:
    explicit vxSocket(eSocketType type);
    // Wraps an accepted handle, with a 4,096-byte receive buffer when asked.
    vxSocket(int handle, eSocketType type, bool withBuffer);
    ~vxSocket();
    vxSocket(const vxSocket&) = delete;
    vxSocket& operator=(const vxSocket&) = delete;

    void AllocateBuffer(int size);

    // The OS socket of kinds 0, 1 and 6, configured; 0 or a negative result.
    int Create();
    // The OS socket only: UDP for kind 1, TCP for every other kind.
    int CreateSocket();
    int Bind(const sockaddr* address, socklen_t length);
    int Listen(int backlog);
    int Accept();
    int Read(void* buffer, int size, int flags);
    int ReadFrom(void* buffer, int size, int flags, char* address, int* port);
    // Bytes waiting to be read.
    int Peek();
    int Write(const void* data, int length);
    void Close();
    int SetTimeout(int readMs, int writeMs);
    int AvoidTimeWait();

    // "localhost" and dotted literals without a lookup; false (m_LastError set) when unknown.
    static bool Resolve(const char* host, in_addr* out);
    // The dotted address, or an empty text when the host does not resolve.
    static std::string ResolveToString(const char* host);
    // The connected peer's address and port into m_Address and m_OtherPort.
    void ResolveIP();

    int Connect(const char* host, int port);
    int ConnectWrap(const char* hostOrUrl, int port, bool handshake);
    // The per-step stepper of pending connects, WebSocket set-up and handshakes.
    void ProcessWrap();
    // 0 pending, 1 connected, -1 failed.
    int ProcessBackgroundConnect();

    int SendTo(const char* host, int port, const void* data, int length);
    int SendUDPPacket(const char* host, int port, const void* data, int length, bool framed);
    int Broadcast(int port, const void* data, int length);
    int SendPacket(const void* data, int length);

    // Reads a stream socket; false when nothing could be read (for a server's client: it left).
    bool ReadAndProcessDataStream(vxServer* server);
    // Reads every waiting datagram of a datagram socket.
    void ProcessUDP();

    // Takes the next message out of the bytes between cursor and end (kept bytes first). The
    // message stays valid until the next call.
    bool UnpackQSS(const uint8_t*& cursor, const uint8_t* end, const uint8_t*& message, int& length);
    // One step of the client handshake: 0 failed, 1 in progress, 2 done.
    int ProcessQSSHandshake();
    int ProcessQSSHandshakeData1();
    int ProcessQSSHandshakeData2();

    // Server side: the next whole WebSocket message of the received bytes.
    bool UnpackWS(const uint8_t*& cursor, const uint8_t* end, const uint8_t*& message, int& length, bool& text);
    // One WebSocket message (with the product header in front when withHeader): the length or -1.
    int SendWSPacket(const void* data, int length, bool withHeader, bool text);
    // Creates the WebSocket client over the connected stream.
    void StartWSConnection();

    // A data event (type 3) of a message this socket received.
    void SendDataToEvent(const uint8_t* data, int length, int messageType);

    int m_Socket = -1;
    int m_BroadcastSocket = -1;
    int m_Type = eSocketType_tcp;
    int m_IOFlags = 0;
    int m_State = eSocketState_None;
    bool m_bDebuggerLink = false;
    bool m_bSocketConnecting = false;
    bool m_bWSConnecting = false;
    bool m_bHandshakeAfterConnect = false;
    bool m_bHandshakeWanted = false;
    bool m_bHandshakeRunning = false;
    bool m_bReliable = false;
    bool m_bRaw = false;
    // Set when a peer's data broke a limit; the owner closes the connection.
    bool m_bPeerOverflow = false;
    // Set by the server's dispatch when the client is to be dropped once its read has ended.
    bool m_bDrop = false;
    int m_HandshakeStep = 0;
    int64_t m_HandshakeStart = 0;
    int64_t m_ConnectStart = 0;
    std::vector<uint8_t> m_Receive;
    size_t m_ReceiveUsed = 0;
    std::vector<uint8_t> m_Send;
    ByteQueue m_Framing;
    ByteQueue m_WSFrames;
    std::vector<uint8_t> m_WSMessage;
    bool m_WSMessageText = false;
    bool m_WSMessageDelivered = false;
    int m_ID = -1;
    char m_Address[64] = {};
    int m_Port = 0;
    int m_OtherPort = 0;
    int m_ReadTimeout = 120;
    int m_WriteTimeout = 120;
    std::string m_WSProtocol;
    struct WebSocketURL* m_wsURL = nullptr;
    RawWebSocketClient* m_wsClient = nullptr;
    vxServer* m_pServer = nullptr;

    static int m_LastError;

private:
    void DispatchOrEvent(vxServer* server, const uint8_t* data, int length, int messageType);
    bool ReadWaiting();
    void FailConnect();
};

// One slot table of a server's clients, the listening socket in slot 0.
constexpr int kServerSlots = 1024;
constexpr int kMaxServerClients = 1014;

class vxServer {
public:
    explicit vxServer(bool raw);
    // Client sockets are not destroyed here: they belong to the socket table or the debugger link.
    ~vxServer();
    vxServer(const vxServer&) = delete;
    vxServer& operator=(const vxServer&) = delete;

    int Init(eSocketType kind, int port, int maxClients, bool debuggerLink);
    void SetSocketID(int id);
    void Process();
    // Removes the socket from the client set; true (the count lowered) when it was there.
    bool DeleteSocket(vxSocket* socket);
    void ProcessDataPacket(vxSocket* socket, const uint8_t* data, int length, int messageType);
    void ProcessWSLogin(vxSocket* socket, const uint8_t* request, int length);

    // The per-step pass polls every socket at once: a stream server adds its sockets, then
    // serves those found ready (entries of other owners are skipped).
    void GatherPoll(std::vector<pollfd>& fds, std::vector<vxSocket*>& sockets) const;
    void ServeReady(const pollfd* fds, vxSocket* const* sockets, size_t count);

    vxSocket* m_pSocket = nullptr;
    vxSocket* m_Clients[kServerSlots] = {};
    std::vector<uint8_t> m_Receive;
    int m_ID = -1;
    bool m_bRaw = false;
    int m_Type = 0;
    int m_MaxClients = kMaxServerClients;
    int m_ClientCount = 0;

private:
    void ProcessTCP();
    void ProcessUDP();
    void Accept();
    void Refuse(vxSocket* client);
    void DropClient(vxSocket* client);
};

// What the debugger link (above this floor) installs to hear about its server's sockets.
struct DebuggerLinkHooks {
    void (*connected)(vxSocket* socket) = nullptr;
    void (*disconnected)(vxSocket* socket) = nullptr;
    // A whole debugger request, header included.
    void (*packet)(vxSocket* socket, const uint8_t* data, int length) = nullptr;
};
extern DebuggerLinkHooks g_DebuggerLinkHooks;

// "-networkdebug": every packet sent and received is printed.
extern bool g_DebugNetworkOutput;
// Rows of 16 bytes: offset, hex and printable characters.
void debug_display_buffer(const uint8_t* data, int length);
