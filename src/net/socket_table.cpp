#include "net/socket_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/reliable_udp.h"
#include "net/vx_socket.h"
#include "platform/console.h"

SocketPoolEntry g_SocketPool[kSocketSlots];
bool g_SocketInitDone = false;
int32_t g_network_connect_timeout = 50000;
bool g_network_async_connect = false;

Mutex* SocketMutex()
{
    // Never destroyed: the debugger thread and shut-down may still take it.
    static Mutex* mutex = CreateSystemMutex("SocketMutex");
    return mutex;
}

int AllocSocket()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketPoolEntry& e = g_SocketPool[i];
        if (e.m_inUse) continue;
        e = SocketPoolEntry{};
        e.m_inUse = true;
        return i;
    }
    return -1;
}

void FreeSocket(int id)
{
    if (id < 0 || id >= kSocketSlots) {
        dbg_csol->Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    SOCKET_AutoMutex lock;
    SocketPoolEntry& e = g_SocketPool[id];
    if (vxServer* server = e.m_pServer) {
        // The server's clients hold slots of their own.
        for (int i = 1; i < kServerSlots; ++i) {
            vxSocket* client = server->m_Clients[i];
            if (client == nullptr) continue;
            server->m_Clients[i] = nullptr;
            if (FreeSocket(client) < 0 && !client->m_bDebuggerLink) delete client;
        }
        e.m_pServer = nullptr;
        delete server;
    }
    delete e.m_pSocket;
    e = SocketPoolEntry{};
}

int FreeSocket(vxSocket* socket)
{
    if (socket == nullptr) return -1;
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        if (g_SocketPool[i].m_inUse && g_SocketPool[i].m_pSocket == socket) {
            FreeSocket(i);
            return i;
        }
    }
    return -1;
}

vxSocket* SocketOfSlot(int id)
{
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].m_inUse) return nullptr;
    return g_SocketPool[id].m_pSocket;
}

vxServer* ServerOfSlot(int id)
{
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].m_inUse) return nullptr;
    return g_SocketPool[id].m_pServer;
}

void ResetSocketTable()
{
    SOCKET_AutoMutex lock;
    for (SocketPoolEntry& e : g_SocketPool) e = SocketPoolEntry{};
}

void QuitNetworkingFunctions()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i)
        if (g_SocketPool[i].m_inUse) FreeSocket(i);
    RelyReset();
}

void ProcessNetworking()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketPoolEntry& e = g_SocketPool[i];
        if (!e.m_inUse || e.m_serverClient) continue;
        if (vxSocket* s = e.m_pSocket) {
            s->ProcessWrap();
            // Stepping may have released the slot (a failed connect does not, but events may).
            if (!e.m_inUse || e.m_pSocket != s || s->m_Socket < 0) continue;
            if (s->m_bSocketConnecting || s->m_bWSConnecting || s->m_bHandshakeRunning) continue;
            if (IsDatagramKind(s->m_Type)) {
                s->ProcessUDP();
            } else if (IsStreamKind(s->m_Type)) {
                s->ReadAndProcessDataStream(nullptr);
                if (s->m_bPeerOverflow) {
                    s->Close();
                    s->m_State = eSocketState_Closed;
                }
            }
        } else if (vxServer* server = e.m_pServer) {
            server->Process();
        }
    }
    RelyTick();
}

void PollServersOnly()
{
    SOCKET_AutoMutex lock;
    for (SocketPoolEntry& e : g_SocketPool)
        if (e.m_inUse && e.m_pServer != nullptr) e.m_pServer->Process();
}

namespace {

// The map and its buffer go to the queue; the request queue's lock is taken first so this thread
// holds the locks in the order every other thread does.
void Queue(int map, int buffer)
{
    CreateAsynEventWithDSMapAndBuffer(map, buffer, kNetworkEventKind);
}

}  // namespace

void RaiseConnectEvent(int type, int serverId, int socketId, int port, int otherPort, const char* ip)
{
    HttpLock http;
    const int map = CreateDsMap(6, "type", double(type), nullptr, "id", double(serverId), nullptr, "socket",
                                double(socketId), nullptr, "port", double(port), nullptr, "other_port",
                                double(otherPort), nullptr, "ip", 0.0, ip != nullptr ? ip : "");
    Queue(map, -1);
}

void RaiseDataEvent(int id, const uint8_t* data, int length, const char* ip, int port, int messageType)
{
    HttpLock http;
    const int buffer = CreateBuffer(length > 0 ? length : 1, eBuffer_Format_Grow, 1);
    if (buffer < 0) return;
    IBuffer* b = GetIBuffer(buffer);
    if (length > 0) std::memcpy(b->m_Data, data, static_cast<size_t>(length));
    b->m_UsedSize = length;
    const int map = CreateDsMap(6, "type", double(eNetworkEvent_Data), nullptr, "id", double(id), nullptr, "buffer",
                                double(buffer), nullptr, "size", double(length), nullptr, "ip", 0.0,
                                ip != nullptr ? ip : "", "port", double(port), nullptr);
    if (messageType > 0) F_DsMapAdd_Internal(map, "message_type", double(messageType));
    Queue(map, buffer);
}

void RaiseNonBlockingConnectEvent(int id, bool succeeded, const char* ip, int port)
{
    HttpLock http;
    const int map = CreateDsMap(6, "type", double(eNetworkEvent_NonBlockingConnect), nullptr, "socket", double(id),
                                nullptr, "id", double(id), nullptr, "succeeded", succeeded ? 1.0 : 0.0, nullptr, "ip",
                                0.0, ip != nullptr ? ip : "", "port", double(port), nullptr);
    Queue(map, -1);
}
