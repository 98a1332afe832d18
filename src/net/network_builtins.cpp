/*
 * Implements the network_* built-ins over the socket table: each resolves a table id to a client
 * socket, a server or a server's listening socket under SOCKET_AutoMutex and forwards to vxSocket
 * or vxServer. Most start their result at -1, so quiet lookup failures report -1, while bad
 * arguments raise script errors through VXError. Creation stores the new object in its slot before
 * further setup, so a failed bind or init can release both through FreeSocket. Framed UDP sends on
 * reliable sockets go through the reliable UDP module.
 */
#include "net/network_builtins.h"

#include <arpa/inet.h>

#include <algorithm>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "net/reliable_udp.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

void Startup()
{
    g_SocketInitDone = true;
}

// The socket of an in-use slot that holds one; ids outside the table, free slots and servers
// are refused with the script error.
vxSocket* ConnectableSocket(const RValue* args)
{
    vxSocket* socket = SocketOfSlot(VXGetInt32(args, 0));
    if (socket == nullptr) VXError("Illegal socket index");
    return socket;
}

// The slot's socket, or its server's listening socket; null for ids outside the table and free slots.
vxSocket* SendingSocket(int id)
{
    if (vxSocket* socket = SocketOfSlot(id)) return socket;
    if (vxServer* server = ServerOfSlot(id)) return server->m_pSocket;
    return nullptr;
}

// The buffer's bytes for a send: the size asked, never more than the buffer holds.
int ClampedSize(const IBuffer* buffer, int size)
{
    // std::clamp needs m_Size of at least 0; size 100 on a 64-byte buffer gives 64, and -5 gives
    // 0.
    return std::clamp(size, 0, buffer->m_Size);
}

void CreateSocket(RValue& result, int kind, bool ext, int port)
{
    // Stays -1 unless setup completes, so a failed bind or a raised error leaves it.
    SetResultReal(result, -1);
    SOCKET_AutoMutex lock;
    if (!g_SocketInitDone) Startup();
    if (kind == eSocketType_bluetooth) VXError("Error: Bluetooth not yet implemented");
    const int id = AllocSocket();
    if (id < 0) VXError("Cannot allocate any more sockets");
    auto* socket = new vxSocket(static_cast<eSocketType>(kind));
    socket->m_ID = id;
    socket->AllocateBuffer(65536);
    // Stored before the bind so FreeSocket can delete the socket with its slot if the bind fails.
    g_SocketPool[id].m_pSocket = socket;
    // The _ext variant makes the OS socket now and, for every kind but 3, binds it to the port on
    // all local addresses.
    if (ext) {
        socket->CreateSocket();
        if (kind != 3) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            if (socket->m_Socket < 0 || socket->Bind(reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                FreeSocket(id);
                return;
            }
        }
    } else if (IsDatagramKind(kind)) {
        socket->CreateSocket();
    }
    SetResultReal(result, id);
}

void CreateServer(RValue& result, RValue* args, bool raw)
{
    // Arguments are checked before a slot is allocated, so a rejected call takes none; the
    // accepted client range is 1 to kMaxServerClients inclusive.
    SetResultReal(result, -1);
    const int kind = VXGetInt32(args, 0), port = VXGetInt32(args, 1), maximum = VXGetInt32(args, 2);
    SOCKET_AutoMutex lock;
    if (maximum > kMaxServerClients)
        VXError("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
    if (maximum < 1) VXError("Maximum number of clients for server cannot be less than 1");
    if (kind == eSocketType_wss) VXError("Error: WSS not yet implemented");
    if (kind == eSocketType_bluetooth) VXError("Error: Bluetooth not yet implemented");
    const int id = AllocSocket();
    if (id < 0) VXError("Cannot allocate anymore sockets");
    auto* server = new vxServer(raw);
    // A negative Init undoes the server and the slot; the server enters the table only once
    // initialised.
    if (server->Init(static_cast<eSocketType>(kind), port, maximum, false) < 0) {
        delete server;
        FreeSocket(id);
        return;
    }
    server->SetSocketID(id);
    g_SocketPool[id].m_pServer = server;
    SetResultReal(result, id);
}

void ConnectSocket(RValue& result, int argc, RValue* args, bool raw, bool async)
{
    SetResultReal(result, -1);
    // Only non-raw variants insist on exactly three arguments; negative ids fail before the lock,
    // other bad ids in ConnectableSocket.
    if (!raw && argc != 3) VXError("Illegal argument count");
    if (VXGetInt32(args, 0) < 0) VXError("Illegal socket index");
    const char* host = VXGetString(args, 1);
    const int port = VXGetInt32(args, 2);
    SOCKET_AutoMutex lock;
    vxSocket* socket = ConnectableSocket(args);
    // Async variants force async connecting for this call only, then restore the saved value,
    // keeping network_set_config's setting.
    const bool before = g_network_async_connect;
    if (async) g_network_async_connect = true;
    socket->m_bRaw = raw;
    int r;
    // Raw WebSocket sockets still go through ConnectWrap, with false; other raw sockets drop both
    // handshake flags and connect directly.
    if (!raw) r = socket->ConnectWrap(host, port, true);
    else if (socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss) r = socket->ConnectWrap(host, port, false);
    else {
        socket->m_bHandshakeAfterConnect = socket->m_bHandshakeWanted = false;
        r = socket->Connect(host, port);
    }
    g_network_async_connect = before;
    // Async variants report the socket id unless the connect call returned a negative value, then
    // -1; blocking ones return the result as is.
    if (async) SetResultReal(result, r >= 0 ? socket->m_ID : -1);
    else SetResultReal(result, r);
}

}  // namespace

void F_NETWORK_Create_Socket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateSocket(result, VXGetInt32(args, 0), false, 0);
}

void F_NETWORK_Create_Socket_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateSocket(result, VXGetInt32(args, 0), true, VXGetInt32(args, 1));
}

void F_NETWORK_Create_Server(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateServer(result, args, false);
}

void F_NETWORK_Create_Server_Raw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateServer(result, args, true);
}

void F_NETWORK_Connect(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectSocket(result, argc, args, false, false);
}

void F_NETWORK_Connect_ex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectSocket(result, argc, args, true, false);
}

void F_NETWORK_Connect_ASync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectSocket(result, argc, args, false, true);
}

void F_NETWORK_Connect_ASync_ex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectSocket(result, argc, args, true, true);
}

void F_NETWORK_Send_Packet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    const int id = VXGetInt32(args, 0), bufferId = VXGetInt32(args, 1), size = VXGetInt32(args, 2);
    SOCKET_AutoMutex lock;
    // Only client slots are looked up, so server ids, free slots and unknown buffers return -1
    // without an error.
    vxSocket* socket = SocketOfSlot(id);
    IBuffer* buffer = GetIBuffer(bufferId);
    if (socket == nullptr || buffer == nullptr) return;
    // Mixing raw and non-raw calls only logs a warning; the send goes ahead.
    if (socket->m_bRaw && IsStreamKind(socket->m_Type))
        dbg_csol->Output(
            "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    const int n = ClampedSize(buffer, size);
    if (socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss)
        SetResultReal(result, socket->SendWSPacket(buffer->m_Data, n, true, false));
    else
        SetResultReal(result, socket->SendPacket(buffer->m_Data, n));
}

void F_NETWORK_Send_Raw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    const int id = VXGetInt32(args, 0), bufferId = VXGetInt32(args, 1), size = VXGetInt32(args, 2);
    // Checked before any lookup: 1 and 2 are the binary and text options named in the errors; 3
    // and values outside 0..3 are errors.
    const int options = argc > 3 ? VXGetInt32(args, 3) : 0;
    if (options == 3) VXError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    if (options > 3 || options < 0) VXError("network_send_raw() - Invalid 'options' parameter");
    SOCKET_AutoMutex lock;
    vxSocket* socket = SocketOfSlot(id);
    IBuffer* buffer = GetIBuffer(bufferId);
    if (socket == nullptr || buffer == nullptr) return;
    if (!socket->m_bRaw && IsStreamKind(socket->m_Type))
        dbg_csol->Output(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    const int n = ClampedSize(buffer, size);
    if (socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss) {
        // Bit 2, the text option, is passed on; options 0 and 1 send with it false.
        SetResultReal(result, socket->SendWSPacket(buffer->m_Data, n, false, (options & 2) != 0));
        return;
    }
    // Plain sockets accept only option 0 and write the clamped bytes through Write.
    if (options == 1) VXError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    if (options == 2) VXError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    SetResultReal(result, socket->Write(buffer->m_Data, n));
}

void F_NETWORK_Send_Broadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    const int id = VXGetInt32(args, 0), port = VXGetInt32(args, 1);
    IBuffer* buffer = GetIBuffer(VXGetInt32(args, 2));
    // Here a missing buffer is a script error, not -1.
    if (buffer == nullptr) VXError("Illegal Buffer ID");
    // Without a fourth argument the used size is sent: 10 used of 64 gives n = 10, while an
    // explicit 100 gives 64.
    const int n = ClampedSize(buffer, argc > 3 ? VXGetInt32(args, 3) : buffer->m_UsedSize);
    SOCKET_AutoMutex lock;
    // Server ids broadcast through their listening socket.
    vxSocket* socket = SendingSocket(id);
    if (socket == nullptr) return;
    const int r = socket->Broadcast(port, buffer->m_Data, n);
    // Success reports n, the clamped size asked for; negative Broadcast results pass through.
    SetResultReal(result, r < 0 ? r : n);
}

namespace {

void SendUDP(RValue& result, RValue* args, bool framed)
{
    SetResultReal(result, -1);
    const int id = VXGetInt32(args, 0);
    const char* host = VXGetString(args, 1);
    const int port = VXGetInt32(args, 2), bufferId = VXGetInt32(args, 3), size = VXGetInt32(args, 4);
    SOCKET_AutoMutex lock;
    IBuffer* buffer = GetIBuffer(bufferId);
    if (buffer == nullptr) return;
    const int n = ClampedSize(buffer, size);
    vxSocket* own = SocketOfSlot(id);
    // Framed sends from client slots honour the reliable flag, RelySendReliable clamping again
    // against the same buffer; server slots fall through to a framed, unreliable send on the
    // listening socket.
    if (own != nullptr && framed) {
        if (own->m_bReliable) SetResultReal(result, RelySendReliable(id, host, port, bufferId, n));
        else SetResultReal(result, own->SendUDPPacket(host, port, buffer->m_Data, n, true));
        return;
    }
    vxSocket* socket = SendingSocket(id);
    if (socket == nullptr) return;
    // Reached by raw sends from any slot and by framed sends from server slots.
    SetResultReal(result, socket->SendUDPPacket(host, port, buffer->m_Data, n, framed));
}

}  // namespace

void F_NETWORK_Send_UDP(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SendUDP(result, args, true);
}

void F_NETWORK_Send_UDP_Raw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SendUDP(result, args, false);
}

void F_NETWORK_Resolve(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    VXCreateString(&result, vxSocket::ResolveToString(VXGetString(args, 0)).c_str());
}

void F_NETWORK_Destroy_Socket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Always 0; FreeSocket only logs ids outside the table and clears a free slot again.
    SetResultReal(result, 0);
    FreeSocket(VXGetInt32(args, 0));
}

void F_NETWORK_Set_Timeout(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // 0 remains when the id names nothing; a server's timeouts go to its listening socket.
    SetResultReal(result, 0);
    const int id = VXGetInt32(args, 0), readMs = VXGetInt32(args, 1), writeMs = VXGetInt32(args, 2);
    SOCKET_AutoMutex lock;
    if (vxSocket* socket = SendingSocket(id)) SetResultReal(result, socket->SetTimeout(readMs, writeMs));
}

void F_NETWORK_Set_Config(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    const int parameter = VXGetInt32(args, 0);
    SOCKET_AutoMutex lock;
    // Reads the id from argument 1; a server id raises the given error, otherwise it resolves to a
    // client socket or null.
    auto socketArg = [&](const char* onServer) -> vxSocket* {
        const int id = VXGetInt32(args, 1);
        if (ServerOfSlot(id) != nullptr && onServer != nullptr) VXError("%s", onServer);
        return SocketOfSlot(id);
    };
    switch (parameter) {
    case 0:
        // Parameter 0 sets the connect timeout in milliseconds; 1 sets the async default that
        // ConnectSocket saves and restores.
        g_network_connect_timeout = VXGetInt32(args, 1);
        break;
    case 1:
        g_network_async_connect = VXGetBool(args, 1);
        break;
    case 2:
        // Parameters 2 and 3 set the flag SendUDP checks on framed sends; free slots are ignored.
        if (vxSocket* s = socketArg("unable to enable reliable UDP on a server it must be a socket")) s->m_bReliable = true;
        break;
    case 3:
        if (vxSocket* s = socketArg("unable to disable reliable UDP on a server it must be a socket")) s->m_bReliable = false;
        break;
    case 4:
        // Parameter 4 also takes server ids and returns AvoidTimeWait's result.
        if (vxSocket* s = SendingSocket(VXGetInt32(args, 1))) SetResultReal(result, s->AvoidTimeWait());
        break;
    case 5: {
        vxSocket* s = socketArg("unable to set WS Protocol on a server it must be a socket");
        // Without a third argument the protocol is set to an empty string.
        const char* protocol = argc > 2 ? VXGetString(args, 2) : "";
        if (s != nullptr) s->m_WSProtocol = protocol;
        break;
    }
    default:
        // Unknown parameters set -1 before raising the error.
        SetResultReal(result, -1);
        VXError("network_set_config : unknown parameter");
    }
}
