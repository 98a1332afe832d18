#!/usr/bin/env python3
"""A player serving one spectator, written from the peer-protocol wire tables: answers sync
requests, waits half a second, then sends one input message carrying frames 0 to 69 of two
one-byte players (generation -1, every input in full), and the same message again. Prints
"<port> <pid>" first; on SIGTERM prints "<acks> <acks after the repeat>"."""
import select
import signal
import socket
import struct
import time

MAGIC = 0x4321
FRAMES = 70


def bits_of(frames):
    bits = []
    for f in frames:
        value = (f * 3) | ((f * 5) & 0xFF) << 8
        bits += [1, 0, 1]  # changed, full mode (2)
        bits += [(value >> i) & 1 for i in range(16)]
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        out[i // 8] |= b << (i % 8)
    return len(bits), bytes(out)


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], __import__("os").getpid(), flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    seq = 0
    replies = 0
    synced_at = None
    sent = 0
    repeat_at = None
    acks = acks_after = 0
    peer = None
    deadline = time.time() + 30
    while not stop and time.time() < deadline:
        ready, _, _ = select.select([sock], [], [], 0.01)
        if ready:
            data, peer = sock.recvfrom(2048)
            if len(data) >= 16 and data[9] == 1:
                (number,) = struct.unpack_from("<I", data, 12)
                sock.sendto(struct.pack("<IBHHBBB", 0, 0, MAGIC, seq, 2, 1, 0) + struct.pack("<I", number), peer)
                seq += 1
                replies += 1
                if replies == 5:
                    synced_at = time.time()
            elif len(data) >= 20 and data[9] == 7:
                acks += 1
                if repeat_at:
                    acks_after += 1
        if synced_at and sent < 2 and time.time() > synced_at + 0.5 + sent * 0.2:
            nbits, payload = bits_of(range(FRAMES))
            body = struct.pack("<Ii", 0, -1) * 4
            body += struct.pack("<iIiIHB", -1, 0, 0, (0xFFFFFFFF << 1) & 0xFFFFFFFF, nbits, 2) + payload
            sock.sendto(struct.pack("<IBHHBBB", 0, 0, MAGIC, seq, 3, 1, 0) + body, peer)
            seq += 1
            sent += 1
            if sent == 2:
                repeat_at = time.time()
    print(acks, acks_after, flush=True)


if __name__ == "__main__":
    main()
