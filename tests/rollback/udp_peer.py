#!/usr/bin/env python3
"""A peer speaking the peer protocol, written from its wire tables: answers sync requests, then
sends three one-byte inputs (5, 5, 200) of generation 0 from frame 0, full-mode encoded by hand.
Prints its port, then runs for at most the given seconds, ending after 50 input messages."""
import socket
import struct
import sys
import time

MAGIC = 0x1234


class Bits:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            out[i // 8] |= b << (i % 8)
        return bytes(out)


def header(seq, mtype):
    return struct.pack("<IBHHBBB", 0, 0, MAGIC, seq, mtype, 1, 0)


def input_message(seq):
    w = Bits()
    for value, changed in ((5, True), (5, False), (200, True)):
        if not changed:
            w.write(0, 1)
            continue
        w.write(1, 1)
        w.write(2, 2)  # every byte in full
        w.write(value, 8)
    status = struct.pack("<Ii", 0, -1) * 4
    body = status + struct.pack("<iIiIHB", 0, 0, 0, (0xFFFFFFFF << 1) & 0xFFFFFFFF, len(w.bits), 1)
    return header(seq, 3) + body + w.data()


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.05)
    print(sock.getsockname()[1], flush=True)
    deadline = time.time() + float(sys.argv[1])
    seq = 0
    replies = 0
    sent = 0
    peer = None
    while time.time() < deadline:
        try:
            data, peer = sock.recvfrom(2048)
        except socket.timeout:
            data = None
        if data and len(data) >= 16 and data[9] == 1:
            (number,) = struct.unpack_from("<I", data, 12)
            sock.sendto(header(seq, 2) + struct.pack("<I", number), peer)
            seq += 1
            replies += 1
        if peer and replies >= 5:
            sock.sendto(input_message(seq), peer)
            seq += 1
            sent += 1
            if sent >= 50:
                break
            time.sleep(0.02)


if __name__ == "__main__":
    main()
