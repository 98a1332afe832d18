#!/usr/bin/env python3
"""A UDP listener for the debugger link's announcement, on Python's socket module only: it binds a
port of the loopback address, prints it, then prints each datagram it gets ("key value" lines)
until it has the number asked for or a quiet spell ends it. The framing is read from its wire
layout alone: u32 0xDEADC0DE, u32 header size 12, u32 payload length, then the payload."""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from net_peer import out  # noqa: E402


def main():
    wanted, quiet = int(sys.argv[1]), float(sys.argv[2])
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    out("port", s.getsockname()[1])
    s.settimeout(quiet)
    last = None
    got = 0
    while got < wanted:
        try:
            data, _ = s.recvfrom(65536)
        except socket.timeout:
            break
        now = time.monotonic()
        magic, header, length = struct.unpack_from("<III", data)
        out("magic%d" % got, "%08x" % magic)
        out("header%d" % got, header)
        out("payload%d" % got, data[header:header + length].decode("ascii", "replace"))
        out("size%d" % got, len(data))
        if last is not None:
            out("gap%d" % got, int((now - last) * 1000))
        last = now
        got += 1
    out("count", got)
    out("done", 1)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # reported, never hangs the test
        out("error", repr(e).replace("\n", " "))
        out("done", 1)
