/*
 * Frames, deduplicates, acknowledges and resends UDP packets for every socket slot. Reliable and
 * acknowledgement packets are kept in g_reliable until an acknowledgement naming their id arrives;
 * RelyFilterIncomingPacket checks each received datagram, records reliable ids per peer in an
 * SRelyAck ring and consumes acknowledgements. RelyTick sends the recorded ids back in batches and
 * resends the oldest overdue packet.
 */
#include "net/reliable_udp.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "platform/console.h"
#include "platform/timing.h"
#include "value/crc32.h"

float g_rely_resend_time = 3.0f;
float g_ack_send_time = 1.0f;

namespace {

enum : uint8_t { kUnreliable = 0, kReliable = 1, kAck = 2 };
// Header: CRC of the rest (4 bytes), type (4), id (4); unreliable framed packets stop after the
// type, at 8 bytes.
constexpr int kRelyHeader = 12;
// 255 slots, so uint8_t indices taken modulo 255 stay in range.
constexpr int kAckRing = 255;

struct SRelyEntry {
    uint32_t id;
    std::vector<uint8_t> packet;
    std::string host;
    int port;
    int socketId;
    int64_t lastSend;
};

// One record per slot, host and port: the ring holds the last 255 ids from that peer, and
// read..write marks those not yet acknowledged.
struct SRelyAck {
    std::string host;
    int port = 0;
    int socketId = -1;
    uint32_t ring[kAckRing] = {};
    uint8_t read = 0;
    uint8_t write = 0;
    int64_t lastSend = 0;
};

// Starts at 1, so zeroed ring slots match no id until the counter wraps.
uint32_t g_nextPacketId = 1;
std::list<SRelyEntry> g_reliable;  // oldest send first
std::list<SRelyAck> g_acks;

uint32_t Checksum(const uint8_t* packet, int length)
{
    return CalcCRC(reinterpret_cast<const char*>(packet + 4), length - 4);
}

// The datagram through the slot's socket, or the listening socket of the slot's server.
int SendBytes(int socketId, const char* host, int port, const uint8_t* data, int length)
{
    vxSocket* socket = SocketOfSlot(socketId);
    if (socket == nullptr)
        if (vxServer* server = ServerOfSlot(socketId)) socket = server->m_pSocket;
    if (socket == nullptr) return -1;
    return socket->SendUDPPacket(host, port, data, length, false);
}

// Builds, sends and keeps a packet of the type with the payload; the send's result.
int SendKept(int socketId, const char* host, int port, uint8_t type, const uint8_t* payload, int size)
{
    const uint32_t id = g_nextPacketId++;
    std::vector<uint8_t> packet(static_cast<size_t>(size) + kRelyHeader);
    WriteLE32(packet.data() + 4, type);
    WriteLE32(packet.data() + 8, id);
    if (size > 0) std::memcpy(packet.data() + kRelyHeader, payload, static_cast<size_t>(size));
    WriteLE32(packet.data(), Checksum(packet.data(), static_cast<int>(packet.size())));
    const int sent = SendBytes(socketId, host, port, packet.data(), static_cast<int>(packet.size()));
    // Kept even if the send failed; acknowledgements are kept too, so they are resent until
    // acknowledged in turn.
    g_reliable.push_back(SRelyEntry{id, std::move(packet), host, port, socketId, Timing_Time()});
    return sent;
}

float SecondsSince(int64_t then)
{
    const int64_t elapsed = Timing_Time() - then;
    // Timing_Time counts microseconds here: 2500000 elapsed is 2.5 seconds; a backward step gives
    // 0.
    return elapsed > 0 ? float(elapsed) / 1000000.0f : 0.0f;
}

int PendingIds(const SRelyAck& a)
{
    // With write 3 and read 250: (3 - 250 + 255) % 255 = 8 ids pending.
    return (a.write - a.read + kAckRing) % kAckRing;
}

}  // namespace

int RelySendData(int socketId, const char* host, int port, int buffer, int size)
{
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) return -1;
    // Negative sizes send the used size, oversized ones the capacity: -1 with 40 of 64 used sends
    // 40, and 100 sends 64.
    if (size < 0 || size > b->m_Size) size = size < 0 ? b->m_UsedSize : b->m_Size;
    return SendBytes(socketId, host, port, b->m_Data, size);
}

int RelySendReliable(int socketId, const char* host, int port, int buffer, int size)
{
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) return -1;
    // Unlike RelySendData, a negative size sends the whole capacity.
    if (size < 0 || size > b->m_Size) size = b->m_Size;
    const int sent = SendKept(socketId, host, port, kReliable, b->m_Data, size);
    // 13 is the header plus one byte: a 100-byte payload sent as 112 bytes returns 100.
    return sent < 13 ? -4 : sent - kRelyHeader;
}

bool RelyAckAdd(int socketId, const char* host, int port, uint32_t id)
{
    SRelyAck* record = nullptr;
    for (SRelyAck& a : g_acks)
        if (a.port == port && a.socketId == socketId && a.host == host) record = &a;
    if (record == nullptr) {
        g_acks.emplace_back();
        record = &g_acks.back();
        record->host = host;
        record->port = port;
        record->socketId = socketId;
        // Its first acknowledgement waits g_ack_send_time; an empty ring needs no duplicate check.
        record->lastSend = Timing_Time();
    } else {
        for (uint32_t seen : record->ring) {
            if (seen == id) {
                dbg_csol->Output("Already received packet %d from %s:%d\n", int(id), host, port);
                return false;
            }
        }
    }
    record->ring[record->write] = id;
    record->write = uint8_t((record->write + 1) % kAckRing);
    return true;
}

uint8_t* RelyFilterIncomingPacket(int socketId, uint8_t* data, int length, const char* host, int port)
{
    // The length check runs first, so Checksum never sees fewer than 4 bytes.
    if (length < 8 || Checksum(data, length) != ReadLE32(data)) {
        dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
        return nullptr;
    }
    switch (data[4]) {
    case kAck: {
        // Needs its own id plus one acknowledged id; that own id is recorded like a reliable one,
        // so duplicates drop and it is acknowledged back.
        if (length < 16 || !RelyAckAdd(socketId, host, port, ReadLE32(data + 8))) return nullptr;
        // Each 4-byte id removes its pending packet; unknown ids and a trailing partial word are
        // ignored.
        for (int at = kRelyHeader; at + 4 <= length; at += 4) {
            const uint32_t id = ReadLE32(data + at);
            for (auto it = g_reliable.begin(); it != g_reliable.end(); ++it) {
                if (it->id == id) {
                    g_reliable.erase(it);
                    break;
                }
            }
        }
        return nullptr;
    }
    case kReliable:
        if (length < kRelyHeader || !RelyAckAdd(socketId, host, port, ReadLE32(data + 8))) return nullptr;
        return data + kRelyHeader;
    case kUnreliable:
        // No id here: no duplicate check and no acknowledgement.
        return data + 8;
    default:
        dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
        return nullptr;
    }
}

void RelyTick()
{
    SOCKET_AutoMutex lock;
    for (SRelyAck& a : g_acks) {
        if (SecondsSince(a.lastSend) <= g_ack_send_time || PendingIds(a) == 0) continue;
        std::vector<uint8_t> ids;
        for (int i = a.read; i != a.write; i = (i + 1) % kAckRing) {
            ids.resize(ids.size() + 4);
            WriteLE32(ids.data() + ids.size() - 4, a.ring[i]);
        }
        SendKept(a.socketId, a.host.c_str(), a.port, kAck, ids.data(), static_cast<int>(ids.size()));
        a.read = a.write;
        a.lastSend = Timing_Time();
    }
    // Resent packets move to the back, keeping the list ordered by last send, so the front decides
    // whether anything is due; failed resends are dropped, and at most one resend succeeds per
    // tick.
    while (!g_reliable.empty()) {
        auto oldest = g_reliable.begin();
        if (SecondsSince(oldest->lastSend) <= g_rely_resend_time) break;
        const int sent = SendBytes(oldest->socketId, oldest->host.c_str(), oldest->port, oldest->packet.data(),
                                   static_cast<int>(oldest->packet.size()));
        if (sent < 0) {
            g_reliable.erase(oldest);
            continue;
        }
        oldest->lastSend = Timing_Time();
        g_reliable.splice(g_reliable.end(), g_reliable, oldest);
        break;
    }
}

void RelyReset()
{
    g_reliable.clear();
    g_acks.clear();
}

int RelyPendingCount()
{
    return static_cast<int>(g_reliable.size());
}
