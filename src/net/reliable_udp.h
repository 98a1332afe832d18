// Reliable UDP: framed sends of a reliable socket carry a checksum and a packet id and are resent
// until the receiving runner acknowledges them; receives are checked, duplicates dropped, and the
// ids received are acknowledged once a second per peer. One module for all sockets.
#pragma once

#include <cstdint>

// Seconds after which an unacknowledged packet is resent, and between acknowledgements to a peer.
extern float g_rely_resend_time;
extern float g_ack_send_time;

// Sends size bytes of the buffer reliably; the payload bytes sent, or -4 when fewer than 13
// bytes went out.
int RelySendReliable(int socketId, const char* host, int port, int buffer, int size);
// The unframed datagram send of the built-ins (size -1: the buffer's used size).
int RelySendData(int socketId, const char* host, int port, int buffer, int size);
// The payload of a received datagram to deliver, or null when it was consumed or rejected.
uint8_t* RelyFilterIncomingPacket(int socketId, uint8_t* data, int length, const char* host, int port);
// Records a received id for acknowledgement; false for a duplicate.
bool RelyAckAdd(int socketId, const char* host, int port, uint32_t id);
// Acknowledgements due, then at most one resend.
void RelyTick();
// Forgets every pending packet and acknowledgement record (shut-down, tests).
void RelyReset();
// Packets awaiting acknowledgement.
int RelyPendingCount();
