/*
 * Keeps the 64-slot table mapping script ids to owned sockets and servers, guarded by one mutex
 * the table functions take; freeing a server also releases every client it accepted.
 * ProcessNetworking runs once per step: it advances each table socket with ProcessWrap, polls
 * table sockets and stream servers' sockets in one non-blocking poll, reads or serves the ready
 * ones and ends with the reliable UDP tick. The Raise functions queue ds maps, with a buffer for
 * data, as asynchronous events.
 */
#include "net/socket_table.h"

#include <poll.h>

#include <vector>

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
    // Callers such as CreateSocket already hold this lock, so the mutex must let one thread take
    // it again.
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketPoolEntry& e = g_SocketPool[i];
        if (e.m_inUse) continue;
        // Reset first, so no pointer or client flag of a former user survives.
        e = SocketPoolEntry{};
        e.m_inUse = true;
        return i;
    }
    return -1;
}

void FreeSocket(int id)
{
    // Out-of-range ids are logged and ignored; a free in-range slot is just cleared.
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
            // Cleared before the client's slot is freed, and the server deleted only after the
            // loop, since freeing a client slot calls DeleteSocket on this server.
            server->m_Clients[i] = nullptr;
            // Clients with no slot of their own are deleted here, except the debugger link.
            if (FreeSocket(client) < 0 && !client->m_bDebuggerLink) delete client;
        }
        e.m_pServer = nullptr;
        delete server;
    }
    // A client a script destroys leaves its server's set first.
    if (vxSocket* s = e.m_pSocket; s != nullptr && s->m_pServer != nullptr) s->m_pServer->DeleteSocket(s);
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
    // Only clears entries; no socket or server is deleted.
    for (SocketPoolEntry& e : g_SocketPool) e = SocketPoolEntry{};
}

void QuitNetworkingFunctions()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i)
        if (g_SocketPool[i].m_inUse) FreeSocket(i);
    RelyReset();
}

namespace {

// A socket the pass reads this step: connected and set up.
bool Readable(const vxSocket* s)
{
    // Skips sockets still connecting, WebSocket-connecting or handshaking, and kinds neither
    // stream nor datagram.
    return s->m_Socket >= 0 && !s->m_bSocketConnecting && !s->m_bWSConnecting && !s->m_bHandshakeRunning &&
           (IsStreamKind(s->m_Type) || IsDatagramKind(s->m_Type));
}

void ReadSocket(vxSocket* s)
{
    if (IsDatagramKind(s->m_Type)) {
        s->ProcessUDP();
        return;
    }
    s->ReadAndProcessDataStream(nullptr);
    if (s->m_bPeerOverflow) {
        s->Close();
        s->m_State = eSocketState_Closed;
    }
}

}  // namespace

void ProcessNetworking()
{
    SOCKET_AutoMutex lock;
    // One poll for every socket of the table and of its stream servers, so idle sockets cost
    // nothing more. WebSocket clients are read regardless: TLS may hold decrypted bytes the socket
    // no longer shows.
    static std::vector<pollfd> fds;
    // Static vectors keep their capacity across steps; entry k of each describes the same pollfd.
    static std::vector<vxSocket*> sockets;
    static std::vector<vxServer*> owners;  // null for the table's own sockets
    fds.clear();
    sockets.clear();
    owners.clear();
    for (SocketPoolEntry& e : g_SocketPool) {
        if (!e.m_inUse || e.m_serverClient) continue;
        if (vxSocket* s = e.m_pSocket) {
            s->ProcessWrap();
            // ProcessWrap may free or replace the slot's socket, hence the recheck.
            if (!e.m_inUse || e.m_pSocket != s || !Readable(s)) continue;
            if (s->m_wsClient != nullptr) {
                ReadSocket(s);
                continue;
            }
            fds.push_back(pollfd{s->m_Socket, POLLIN, 0});
            sockets.push_back(s);
            owners.push_back(nullptr);
        } else if (vxServer* server = e.m_pServer) {
            // Servers without a listening socket are skipped; non-stream ones process themselves
            // outside the poll.
            if (server->m_pSocket == nullptr || server->m_pSocket->m_Socket < 0) continue;
            if (!IsStreamKind(server->m_Type)) {
                server->Process();
                continue;
            }
            server->GatherPoll(fds, sockets);
            // Pads owners with this server for each entry GatherPoll appended: a table socket then
            // three server sockets give [null, S, S, S].
            owners.resize(fds.size(), server);
        }
    }
    // Timeout 0: nothing waits, and with nothing ready no socket is read but RelyTick still runs.
    if (!fds.empty() && ::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) > 0) {
        // Serving may free slots: sockets are looked up again before each use.
        for (size_t k = 0; k < fds.size();) {
            vxServer* owner = owners[k];
            // Runs of one server form a group: [null, S, S, S] gives k = 0 to 1, then 1 to 4, with
            // S serving three sockets in one call.
            size_t end = k + 1;
            while (end < fds.size() && owners[end] == owner && owner != nullptr) ++end;
            if (owner != nullptr) {
                // Served only while a slot still holds the server, since earlier serving this step
                // may have freed it.
                bool live = false;
                for (const SocketPoolEntry& e : g_SocketPool) live = live || (e.m_inUse && e.m_pServer == owner);
                if (live) owner->ServeReady(fds.data() + k, sockets.data() + k, end - k);
            } else if (fds[k].revents != 0) {
                for (const SocketPoolEntry& e : g_SocketPool) {
                    if (e.m_inUse && e.m_pSocket == sockets[k] && !e.m_serverClient) {
                        ReadSocket(sockets[k]);
                        break;
                    }
                }
            }
            k = end;
        }
    }
    RelyTick();
}

void PollServersOnly()
{
    SOCKET_AutoMutex lock;
    // Every server's Process runs here, stream servers included, with no poll.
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
    // Held from before the map is built until it is queued.
    HttpLock http;
    // Each key is followed by a number and a string; ip carries its text in the string slot, a
    // null ip becoming empty.
    const int map = CreateDsMap(6, "type", double(type), nullptr, "id", double(serverId), nullptr, "socket",
                                double(socketId), nullptr, "port", double(port), nullptr, "other_port",
                                double(otherPort), nullptr, "ip", 0.0, ip != nullptr ? ip : "");
    Queue(map, -1);
}

void RaiseDataEvent(int id, const uint8_t* data, int length, const char* ip, int port, int messageType)
{
    HttpLock http;
    // An empty payload still gets a one-byte buffer with used size 0; if no buffer can be made, no
    // event is raised.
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
