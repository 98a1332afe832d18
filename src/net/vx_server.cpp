/*
 * Runs one listening socket and up to kServerSlots client sockets, and serves them without
 * blocking on each Process call. Init creates and binds the main socket, which always sits in slot
 * 0 of m_Clients. ProcessTCP polls every occupied slot, accepts on slot 0 and reads the others,
 * while ProcessUDP drains datagrams from the main socket alone. Received messages reach
 * ProcessDataPacket, which drives each client through login, WebSocket upgrade, debugger-link and
 * framed-data handling before raising data events. Accepted clients that are not debugger links
 * are also registered in g_SocketPool, and connects and disconnects are reported through
 * RaiseConnectEvent or the g_DebuggerLinkHooks callbacks.
 */
#include <arpa/inet.h>
#include <poll.h>

#include <cstring>
#include <utility>
#include <vector>

#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "platform/console.h"

// Callbacks for debugger-link sockets. Each one is checked for null before it is called, so any of
// them may be left unset.
DebuggerLinkHooks g_DebuggerLinkHooks;

// The server's datagram receive buffer starts at 65536 bytes, and ProcessUDP can enlarge it.
vxServer::vxServer(bool raw) : m_Receive(65536), m_bRaw(raw)
{
    g_SocketInitDone = true;
}

vxServer::~vxServer()
{
    delete m_pSocket;
}

// Returns 0 on success, -1 for a rejected kind or a socket that can't be created, or the nonzero
// result of Bind or Listen. Any previous main socket is deleted before the new one is made.
int vxServer::Init(eSocketType kind, int port, int maxClients, bool debuggerLink)
{
    m_MaxClients = maxClients;
    m_Type = kind;
    // Kinds above 7 and Bluetooth are rejected, but only after m_MaxClients and m_Type have
    // already been overwritten.
    if (kind > 7 || kind == eSocketType_bluetooth) return -1;
    delete m_pSocket;
    m_pSocket = new vxSocket(kind);
    // The debugger flag must be set before Create, because Create reads it to choose the linger
    // setting.
    m_pSocket->m_bDebuggerLink = debuggerLink;
    m_pSocket->Create();
    if (m_pSocket->m_Socket < 0) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete m_pSocket;
        m_pSocket = nullptr;
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A debugger link reaches into the game: it is served to this machine only.
    address.sin_addr.s_addr = htonl(debuggerLink ? INADDR_LOOPBACK : INADDR_ANY);
    if (int r = m_pSocket->Bind(reinterpret_cast<sockaddr*>(&address), sizeof address); r != 0) {
        dbg_csol->Output("cannot bind port ");
        return r;
    }
    // Only stream kinds listen, with a backlog of 5. Datagram servers only bind.
    if (IsStreamKind(kind)) {
        if (int r = m_pSocket->Listen(5); r != 0) {
            dbg_csol->Output("cannot listen on selected port");
            return r;
        }
    }
    m_pSocket->m_Port = port;
    // Slot 0 holds the listening socket and client slots start at 1, which is why DeleteSocket and
    // Accept search from 1 and ServeReady treats slot 0 as "accept".
    m_Clients[0] = m_pSocket;
    return 0;
}

void vxServer::SetSocketID(int id)
{
    m_ID = id;
    if (m_pSocket != nullptr) m_pSocket->m_ID = id;
}

void vxServer::Process()
{
    // Does nothing until Init has produced an open main socket.
    if (m_pSocket == nullptr || m_pSocket->m_Socket < 0) return;
    if (IsStreamKind(m_Type)) ProcessTCP();
    else ProcessUDP();
}

// Clears the first client slot that holds socket and lowers m_ClientCount. The listener in slot 0
// is never matched. Returns false, with the count unchanged, when socket is in no slot. The socket
// itself is neither closed nor freed here.
bool vxServer::DeleteSocket(vxSocket* socket)
{
    for (int i = 1; i < kServerSlots; ++i) {
        if (m_Clients[i] == socket) {
            m_Clients[i] = nullptr;
            --m_ClientCount;
            return true;
        }
    }
    return false;
}

// Adds one POLLIN entry per occupied slot with an open descriptor. fds and sockets stay
// index-aligned so ServeReady can map each poll result back to its socket.
void vxServer::GatherPoll(std::vector<pollfd>& fds, std::vector<vxSocket*>& sockets) const
{
    for (int i = 0; i < kServerSlots; ++i) {
        vxSocket* s = m_Clients[i];
        if (s == nullptr || s->m_Socket < 0) continue;
        fds.push_back(pollfd{s->m_Socket, POLLIN, 0});
        sockets.push_back(s);
    }
}

void vxServer::ProcessTCP()
{
    // poll, not select: descriptors may lie above 1023.
    std::vector<pollfd> fds;
    std::vector<vxSocket*> sockets;
    GatherPoll(fds, sockets);
    // The zero timeout makes this a non-blocking check. No ready descriptor, an empty set or a
    // poll error all end the pass.
    if (::poll(fds.data(), fds.size(), 0) <= 0) return;
    ServeReady(fds.data(), sockets.data(), fds.size());
}

// Handles each polled descriptor that reported input, hangup or error. The listener accepts one
// client; every other socket is read and then kept, dropped silently, or disconnected with an
// event.
void vxServer::ServeReady(const pollfd* fds, vxSocket* const* sockets, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        vxSocket* socket = sockets[k];
        // Served in slot order; a socket dropped earlier in this pass is no longer in the set.
        int slot = 0;
        while (slot < kServerSlots && m_Clients[slot] != socket) ++slot;
        if (slot == kServerSlots) continue;
        if (slot == 0) {
            Accept();
            continue;
        }
        // False means no bytes could be read. After a POLLIN or POLLHUP wakeup, that is taken as
        // the peer having closed.
        const bool read = socket->ReadAndProcessDataStream(this);
        // m_bDrop is set by ProcessDataPacket when a login fails. Such a client is removed without
        // any disconnect event.
        if (socket->m_bDrop) {
            DropClient(socket);
            continue;
        }
        // A successful read keeps the client unless one of its incoming messages went over the
        // size limit.
        if (read && !socket->m_bPeerOverflow) continue;
        dbg_csol->Output("Client(%d) Disconnected: %s\n", socket->m_ID, socket->m_Address);
        // Id, ports, address and state are copied out first, so the event raised after FreeSocket
        // does not depend on the socket object.
        const int id = socket->m_ID, port = socket->m_Port, otherPort = socket->m_OtherPort;
        char address[64];
        std::memcpy(address, socket->m_Address, sizeof address);
        const int stateBefore = socket->m_State;
        if (socket->m_bDebuggerLink && g_DebuggerLinkHooks.disconnected != nullptr)
            g_DebuggerLinkHooks.disconnected(socket);
        DeleteSocket(socket);
        socket->Close();
        socket->m_State = eSocketState_Closed;
        // Debugger-link clients never get a g_SocketPool entry, so they are deleted here instead
        // of freed and raise no connect event.
        if (socket->m_bDebuggerLink) {
            delete socket;
            continue;
        }
        FreeSocket(socket);
        // Only a client that was announced as connected is announced as gone.
        if (stateBefore == eSocketState_Connected)
            RaiseConnectEvent(eNetworkEvent_Disconnect, m_ID, id, port, otherPort, address);
    }
}

// Sends the refusal text, then closes and deletes the client. Every caller refuses before the
// client is placed in a slot or counted, so nothing else needs undoing.
void vxServer::Refuse(vxSocket* client)
{
    client->ResolveIP();
    dbg_csol->Output("Client Refused: %s\n", client->m_Address);
    if (client->Write("QS:BYE", 6) != 6) dbg_csol->Output("send error");
    client->Close();
    delete client;
}

// Removes the client without raising any event. Debugger links, and clients whose pool entry
// FreeSocket rejects with a negative result, are deleted here.
void vxServer::DropClient(vxSocket* client)
{
    DeleteSocket(client);
    if (client->m_bDebuggerLink || FreeSocket(client) < 0) delete client;
}

// Accepts one pending connection. The client is refused when m_MaxClients is reached, when no pool
// slot is free, or when every server slot is taken.
void vxServer::Accept()
{
    const int handle = m_pSocket->Accept();
    if (handle < 0) return;
    auto* client = new vxSocket(handle, static_cast<eSocketType>(m_Type), true);
    client->m_pServer = this;
    client->m_bRaw = m_bRaw;
    // The count check comes before any pool slot is taken, so refusing here leaves nothing
    // allocated.
    if (m_ClientCount >= m_MaxClients) return Refuse(client);
    int slot = -1;
    // Debugger-link clients keep slot -1, so their m_ID becomes -1 below.
    if (m_pSocket->m_bDebuggerLink) {
        client->m_bDebuggerLink = true;
    } else {
        slot = AllocSocket();
        if (slot < 0) return Refuse(client);
        g_SocketPool[slot].m_serverClient = true;
        g_SocketPool[slot].m_pSocket = client;
    }
    int free = 1;
    while (free < kServerSlots && m_Clients[free] != nullptr) ++free;
    if (free == kServerSlots) {
        // The pool entry's socket pointer is cleared before the slot is freed, leaving Refuse as
        // the only place that deletes the client.
        if (slot >= 0) g_SocketPool[slot].m_pSocket = nullptr, FreeSocket(slot);
        return Refuse(client);
    }
    ++m_ClientCount;
    m_Clients[free] = client;
    client->ResolveIP();
    dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->m_Address);
    client->m_Port = m_pSocket->m_Port;
    client->m_ID = slot;
    // Non-raw servers other than WebSocket send kGreeting and wait for the login reply. Every
    // WebSocket server, raw or not, waits for the HTTP upgrade. Only raw non-WebSocket clients are
    // connected and announced at once.
    if (!m_bRaw && m_Type != eSocketType_ws) {
        client->m_State = eSocketState_LoginPending;
        if (client->Write(kGreeting, kGreetingSize) != kGreetingSize) {
            dbg_csol->Output("send error");
            // A failed greeting drops the client at once with no event, since it was never
            // announced.
            DropClient(client);
        }
        return;
    }
    if (m_Type == eSocketType_ws) {
        client->m_State = eSocketState_UpgradePending;
        return;
    }
    client->m_State = eSocketState_Connected;
    RaiseConnectEvent(eNetworkEvent_Connect, m_ID, slot, client->m_Port, client->m_OtherPort, client->m_Address);
}

// Reads datagrams from the main socket until FIONREAD fails, poll finds nothing readable, or
// recvfrom fails.
void vxServer::ProcessUDP()
{
    vxSocket* s = m_pSocket;
    for (;;) {
        const int waiting = s->Peek();
        if (waiting < 0) return;
        pollfd p{s->m_Socket, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        // The buffer grows by one step of 32768 bytes. For example, 70000 waiting bytes against
        // 65536 grows it to 98304.
        if (static_cast<size_t>(waiting) > m_Receive.size()) m_Receive.resize(m_Receive.size() + 32768);
        char from[64] = {};
        int port = 0;
        const int r = s->ReadFrom(m_Receive.data(), static_cast<int>(m_Receive.size()), 0, from, &port);
        if (r < 0) return;
        // The sender is written onto the main socket so the data event raised for this datagram
        // carries its address and port.
        std::memcpy(s->m_Address, from, sizeof s->m_Address);
        s->m_Port = port;
        s->m_OtherPort = port;
        ProcessDataPacket(s, m_Receive.data(), r, 0);
    }
}

// Routes one received message according to the socket's state. Datagram servers skip every state
// check and go straight to debugger and header handling.
void vxServer::ProcessDataPacket(vxSocket* socket, const uint8_t* data, int length, int messageType)
{
    const bool datagram = IsDatagramKind(m_Type);
    // The login reply must be at least kLoginReplySize bytes and begin with the little-endian
    // words kLoginProof1, kLoginProof2 and kLoginReplySize. Anything else marks the client for
    // dropping.
    if (!datagram && socket->m_State == eSocketState_LoginPending) {
        if (length < kLoginReplySize || ReadLE32(data) != kLoginProof1 || ReadLE32(data + 4) != kLoginProof2 ||
            ReadLE32(data + 8) != kLoginReplySize) {
            dbg_csol->Output("ERROR: login failed\n");
            socket->m_bDrop = true;
            return;
        }
        // Builds the confirmation as three little-endian words, kConfirmProof1, kConfirmProof2 and
        // kConfirmationSize, which is the layout vxSocket::ProcessQSSHandshakeData2 checks on the
        // client side.
        uint8_t confirmation[kConfirmationSize];
        const uint32_t words[3] = {kConfirmProof1, kConfirmProof2, kConfirmationSize};
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b) confirmation[w * 4 + b] = uint8_t(words[w] >> (8 * b));
        if (m_Type == eSocketType_ws) socket->SendWSPacket(confirmation, kConfirmationSize, false, false);
        else socket->Write(confirmation, kConfirmationSize);
        socket->m_State = eSocketState_Connected;
        if (socket->m_bDebuggerLink) {
            if (g_DebuggerLinkHooks.connected != nullptr) g_DebuggerLinkHooks.connected(socket);
        } else {
            RaiseConnectEvent(eNetworkEvent_Connect, m_ID, socket->m_ID, socket->m_Port, socket->m_OtherPort,
                              socket->m_Address);
        }
        return;
    }
    if (!datagram && socket->m_State == eSocketState_UpgradePending) {
        ProcessWSLogin(socket, data, length);
        return;
    }
    // Stream clients in any other state, for example ones already marked to close, get nothing
    // delivered.
    if (!datagram && socket->m_State != eSocketState_Connected) return;
    // A debugger message goes only to the packet hook, and only when its size word equals the full
    // length. A message with a mismatched size is discarded.
    if (socket->m_bDebuggerLink && length >= 12 && ReadLE32(data) == kDebuggerMessageKind &&
        ReadLE32(data + 4) == kDebuggerHeaderSize) {
        if (int(ReadLE32(data + 8)) == length && g_DebuggerLinkHooks.packet != nullptr)
            g_DebuggerLinkHooks.packet(socket, data, length);
        return;
    }
    // A datagram carrying the product header is cut down to the payload size named in its header,
    // and any trailing bytes are ignored. For example, a 40-byte datagram whose size word is 20
    // yields the 20 bytes after the header. Stream messages arrive here already unwrapped by
    // UnpackQSS.
    if (datagram && length >= kProductHeaderSize && ReadLE32(data) == kProductMessageKind &&
        ReadLE32(data + 4) == kProductHeaderSize && ReadLE32(data + 8) <= uint32_t(length - kProductHeaderSize)) {
        length = static_cast<int>(ReadLE32(data + 8));
        data += kProductHeaderSize;
    }
    socket->SendDataToEvent(data, length, messageType);
}
