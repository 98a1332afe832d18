// The table of 64 sockets and servers that scripts address by id, its lock, the once-per-step
// networking pass and the networking events (asynchronous event kind 68) it raises.
#pragma once

#include <cstdint>

#include "platform/mutex.h"

class vxSocket;
class vxServer;

constexpr int kSocketSlots = 64;
constexpr int kNetworkEventKind = 68;

enum eNetworkEvent : int {
    eNetworkEvent_Connect = 1,
    eNetworkEvent_Disconnect = 2,
    eNetworkEvent_Data = 3,
    eNetworkEvent_NonBlockingConnect = 4,
};

struct SocketPoolEntry {
    bool m_inUse = false;
    bool m_serverClient = false;
    vxSocket* m_pSocket = nullptr;  // owned
    vxServer* m_pServer = nullptr;  // owned
};

extern SocketPoolEntry g_SocketPool[kSocketSlots];
extern bool g_SocketInitDone;
extern int32_t g_network_connect_timeout;  // milliseconds
extern bool g_network_async_connect;

// "SocketMutex", made by whichever user first needs it.
Mutex* SocketMutex();

class SOCKET_AutoMutex {
public:
    SOCKET_AutoMutex() : m_mutex(SocketMutex()) { m_mutex->Lock(); }
    ~SOCKET_AutoMutex() { m_mutex->Unlock(); }
    SOCKET_AutoMutex(const SOCKET_AutoMutex&) = delete;
    SOCKET_AutoMutex& operator=(const SOCKET_AutoMutex&) = delete;

private:
    Mutex* m_mutex;
};

// The first free slot, cleared and marked in use; -1 when all are taken.
int AllocSocket();
// Releases the slot: its socket, or its server with every client the server accepted.
void FreeSocket(int id);
// Releases the slot holding that socket; its former index, or -1.
int FreeSocket(vxSocket* socket);
// The socket or the server of an in-use slot; null for ids outside the table and free slots.
vxSocket* SocketOfSlot(int id);
vxServer* ServerOfSlot(int id);

// Clears the table; the registration of the network built-ins starts with it.
void ResetSocketTable();
// Releases every slot at shut-down.
void QuitNetworkingFunctions();
// The per-step pass: steps pending connects, reads client sockets, serves servers, ticks
// reliable UDP.
void ProcessNetworking();
// Serves only the servers, so a blocking connect can reach a server of this same runner.
void PollServersOnly();

// Event raisers. They take the request queue's lock before building the map, the one order every
// thread uses.
void RaiseConnectEvent(int type, int serverId, int socketId, int port, int otherPort, const char* ip);
void RaiseDataEvent(int id, const uint8_t* data, int length, const char* ip, int port, int messageType);
void RaiseNonBlockingConnectEvent(int id, bool succeeded, const char* ip, int port);
