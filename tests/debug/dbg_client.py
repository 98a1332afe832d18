#!/usr/bin/env python3
"""A debugger client for the link tests, on Python's socket module only: it performs the greeting
and login of the product framing, then sends each request given on the command line and prints
what came back, one "key value" line each. A request is "R:<hex>" (a reply is awaited) or
"N:<hex>" (none is), "W:<ms>" waits, "P:<0|1>" asks for the status until the game's paused flag
is that, "C" closes. Status, watch and state replies are decoded by the readers below, written
from the wire layout alone."""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from net_peer import out, recv_exact  # noqa: E402

MAGIC = 0xBE11C0DE


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return v[0] if len(v) == 1 else v

    def string(self):
        n = self.take("I")
        text = self.data[self.pos:self.pos + n]
        self.pos += n
        assert n >= 1 and text[-1] == 0, "string without its zero"
        return text[:-1].decode("utf-8", "replace")


def decode_status(reply, ostrel):
    """Header, then: paused, echo, frame rate, heap used, free pool, tags (newer files), output."""
    r = Reader(reply)
    magic, size, command = r.take("III")
    assert magic == MAGIC and size == len(reply) and command == 1
    fields = {"paused": r.take("I"), "echo": r.take("I")}
    if ostrel:
        n = r.take("I")
        fields["samples"] = ",".join("%g" % r.take("f") for _ in range(n))
        fields["fps"] = r.take("i")
    else:
        fields["average"] = r.take("i")
    fields["used"] = r.take("I")
    fields["free"] = r.take("Q")
    if ostrel:
        tags = []
        for _ in range(r.take("H")):
            kind = r.take("H")
            tags.append("%d=%s" % (kind, r.string()))
        fields["tags"] = "|".join(tags)
    fields["output"] = r.string().replace("\n", "\\n")
    fields["profile_bytes"] = len(reply) - r.pos
    return fields


def value(r):
    """A value: its kind word, then by kind (the low 24 bits)."""
    kind = r.take("I") & 0xFFFFFF
    if kind in (0, 13):
        return "%g" % r.take("d")
    if kind == 1:
        return repr(r.string())
    if kind in (2, 3, 10, 15):
        return "h%d" % r.take("Q")
    if kind == 6:
        handle = r.take("Q")
        return "o%d/%d" % (handle, r.take("i"))
    if kind == 7:
        return "%d" % r.take("i")
    return "k%d" % kind


def instance_ref(r):
    ident = r.take("I")
    return str(ident) if ident != 0xFFFFFFFF else value(r)


def locals_block(r):
    return ",".join("%d=%s" % (r.take("i"), value(r)) for _ in range(r.take("I")))


def decode_update(reply):
    """Header, paused flag, then the live state, or the heap figures and the paused state:
    activation, globals, output, structure counts, instances, render states, surface ids, error."""
    r = Reader(reply)
    magic, size, command = r.take("III")
    assert magic == MAGIC and size == len(reply) and command == 11
    fields = {"paused": r.take("I")}
    globals_ = lambda: ",".join("%d=%s" % (r.take("i"), value(r)) for _ in range(r.take("I")))
    counts = lambda: ",".join(str(r.take("I")) for _ in range(6))
    instances = lambda: ",".join("%d:%d" % r.take("II") for _ in range(r.take("I")))
    if not fields["paused"]:
        fields["globals"], fields["counts"], fields["instances"] = globals_(), counts(), instances()
    else:
        fields["used"], fields["free"] = r.take("I"), r.take("Q")
        code = r.take("Q")
        if code == 0xFFFFFFFFFFFFFFFF:
            fields["activation"] = "none"
        else:
            fields["activation"] = "%x@%d" % (code, r.take("I"))
            fields["self"], fields["other"] = instance_ref(r), instance_ref(r)
            fields["locals"] = locals_block(r)
            assert r.take("I") == 0, "self's built-ins are not decoded here"
            argc = r.take("I")
            if argc != 0xFFFFFFFF:
                fields["arguments"] = ",".join(value(r) for _ in range(argc))
                levels = []
                for _ in range(r.take("I")):
                    level = "%x@%d" % (r.take("Q"), r.take("I"))
                    instance_ref(r), instance_ref(r)
                    [value(r) for _ in range(r.take("I"))]
                    locals_block(r)
                    levels.append(level)
                fields["callstack"] = ",".join(levels)
        fields["globals"] = globals_()
        fields["output"] = r.string().replace("\n", "\\n")
        fields["counts"], fields["instances"] = counts(), instances()
        words = r.take("I")
        fields["renderstates"] = words
        if words:
            r.take("%dI" % (words - 1))
            assert r.take("I") == 0, "render states end with a zero"
        textures, surfaces = r.take("II")
        fields["textures"] = ",".join(str(r.take("i")) for _ in range(textures))
        fields["surfaces"] = ",".join("%d:%d" % r.take("ii") for _ in range(surfaces))
        fields["error"] = r.string().replace("\r", "\\r").replace("\n", "\\n")
    fields["left"] = len(reply) - r.pos
    return fields


def poll(s, i, paused, ostrel):
    """Asks for the status until its paused flag is the one wanted (at most 15 s)."""
    until = time.monotonic() + 15
    tries = 0
    while time.monotonic() < until:
        tries += 1
        s.sendall(struct.pack("<IIIIIi", MAGIC, 44, 24, 1, tries, 0))
        head = recv_exact(s, 8)
        reply = head + recv_exact(s, struct.unpack("<II", head)[1] - 8)
        fields = decode_status(reply, ostrel)
        if fields["paused"] == paused:
            out("poll%d" % i, "paused=%d echo=%d" % (fields["paused"], fields["echo"]))
            return
        time.sleep(0.02)
    out("poll%d" % i, "timeout")


def main():
    port = int(sys.argv[1])
    ostrel = sys.argv[2] == "1"
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    out("greeting", recv_exact(s, 18).hex())
    s.sendall(struct.pack("<IIII", 0x51A7E0B3, 0x0C4D9F26, 16, 0))
    out("confirmation", recv_exact(s, 12).hex())
    for i, item in enumerate(sys.argv[3:]):
        if item == "C":
            s.close()
            out("closed", i)
            continue
        if item.startswith("W:"):
            time.sleep(int(item[2:]) / 1000.0)
            continue
        if item.startswith("P:"):
            poll(s, i, int(item[2:]), ostrel)
            continue
        mode, payload = item.split(":", 1)
        request = bytes.fromhex(payload)
        s.sendall(request)
        if mode == "N":
            out("sent%d" % i, len(request))
            continue
        head = recv_exact(s, 8)
        magic, size = struct.unpack("<II", head)
        reply = head + recv_exact(s, size - 8)
        out("reply%d" % i, reply.hex())
        command = struct.unpack_from("<I", request, 12)[0] if len(request) >= 16 else 0
        if command == 1:
            for k, v in decode_status(reply, ostrel).items():
                out("status%d.%s" % (i, k), v)
        elif command == 10:
            r = Reader(reply)
            r.take("III")
            for _ in range(r.take("I")):
                ident = r.take("I")
                out("watch%d.%d" % (i, ident), value(r))
        elif command == 11:
            for k, v in decode_update(reply).items():
                out("update%d.%s" % (i, k), v)
    out("done", 1)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # reported, never hangs the test
        out("error", repr(e).replace("\n", " "))
