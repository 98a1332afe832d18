#!/usr/bin/env python3
"""Outside peers for the socket tests, on Python's socket and ssl modules only: the framed
protocol's client and server, datagram senders, and a small RFC 6455 WebSocket client and server.
Each mode prints what it saw, one "key value" line each, and exits; every wait is bounded."""
import base64
import hashlib
import os
import socket
import ssl
import struct
import sys
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MAGIC = 0xDEADC0DE


def out(key, value):
    print(key, value, flush=True)


def frame(payload):
    return struct.pack("<III", MAGIC, 12, len(payload)) + payload


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def ws_frame(opcode, payload, mask=True, fin=True):
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    m = 0x80 if mask else 0
    if n < 126:
        head += bytes([m | n])
    elif n < 65536:
        head += bytes([m | 126]) + struct.pack(">H", n)
    else:
        head += bytes([m | 127]) + struct.pack(">Q", n)
    if mask:
        key = os.urandom(4)
        payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
        head += key
    return head + payload


def ws_read(s):
    """One frame: (first byte, masked, payload)."""
    h = recv_exact(s, 2)
    if len(h) < 2:
        return None
    n = h[1] & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(s, 2))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(s, 8))[0]
    key = recv_exact(s, 4) if h[1] & 0x80 else None
    payload = recv_exact(s, n)
    if key:
        payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
    return h[0], bool(h[1] & 0x80), payload


def accept_key(key):
    return base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()


def framed_client(port, mode):
    """Against a framed server: greeting, login reply, then the framing cases."""
    s = connect(port)
    greeting = recv_exact(s, 18)
    out("greeting", greeting.hex())
    words = [int(w, 16) for w in mode.split(",")]
    s.sendall(struct.pack("<IIII", *words))
    try:
        confirmation = recv_exact(s, 12)
    except socket.timeout:
        confirmation = b""
    out("confirmation", confirmation.hex() or "-")
    if not confirmation:
        out("closed", 1 if s.recv(1) == b"" else 0)
        return
    if len(sys.argv) > 4 and sys.argv[4] == "oversize":
        s.sendall(struct.pack("<III", MAGIC, 12, 0x7FFFFFF0) + b"x" * 64)
        out("closed", 1 if s.recv(1) == b"" else 0)
        return
    whole = frame(b"split in three")
    for part in (whole[:5], whole[5:14], whole[14:]):
        s.sendall(part)
        time.sleep(0.15)
    s.sendall(frame(b"first") + frame(b"second"))
    time.sleep(0.15)
    s.sendall(frame(b""))
    time.sleep(0.15)
    s.sendall(b"plain text line\n")
    time.sleep(0.15)
    s.sendall(frame(b"after"))
    time.sleep(0.3)
    s.close()


def hold(port, seconds):
    """Connects and keeps the connection; prints the first bytes the server sent."""
    s = connect(port)
    s.settimeout(float(seconds))
    try:
        data = s.recv(64)
    except socket.timeout:
        data = b""
    out("got", data.hex() or "-")
    time.sleep(float(seconds))


def framed_server(port, mode):
    """A framed server for a runner client: greeting (or a damaged one), the login check,
    the confirmation and one message each way."""
    ls = socket.socket()
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", port))
    ls.listen(1)
    ls.settimeout(10)
    out("listening", port)
    c, _ = ls.accept()
    c.settimeout(10)
    greeting = b"FK:Ggawzf-Mjzqxqw\0" if mode != "bad-greeting" else b"FK:Ggawzf-Mjzqxqw\1"
    c.sendall(greeting)
    reply = recv_exact(c, 16)
    out("login", reply.hex())
    c.sendall(bytes.fromhex(sys.argv[4]))
    c.sendall(frame(b"from python"))
    data = recv_exact(c, 12)
    if len(data) == 12:
        n = struct.unpack("<III", data)[2]
        out("message", recv_exact(c, n).decode())
    time.sleep(0.2)
    c.close()


def udp_send(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.sendto(b"no header here", ("127.0.0.1", port))
    time.sleep(0.05)
    s.sendto(frame(b"with header"), ("127.0.0.1", port))


def raw_client(port):
    s = connect(port)
    s.sendall(b"one")
    time.sleep(0.2)
    s.sendall(b"two two")
    time.sleep(0.3)
    s.close()


def ws_upgrade(s, path="/"):
    key = base64.b64encode(os.urandom(16)).decode()
    request = ("GET %s HTTP/1.1\r\nhost: 127.0.0.1\r\nupgrade: websocket\r\nconnection: keep-alive, Upgrade\r\n"
               "sec-websocket-key: %s\r\nsec-websocket-version: 13\r\n\r\n" % (path, key)).encode()
    # In two writes: the server must wait for the blank line.
    s.sendall(request[:40])
    time.sleep(0.2)
    s.sendall(request[40:])
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = s.recv(1)
        if not chunk:
            break
        answer += chunk
    ok = answer.startswith(b"HTTP/1.1 101") and accept_key(key).encode() in answer
    out("upgrade", 1 if ok else 0)
    return ok


def ws_client(port, mode):
    s = connect(port)
    if not ws_upgrade(s):
        return
    if mode == "framed":
        first, masked, greeting = ws_read(s)
        out("greeting", "%02x %d %s" % (first, masked, greeting.hex()))
        s.sendall(ws_frame(2, bytes.fromhex(sys.argv[4])))
        first, masked, confirmation = ws_read(s)
        out("confirmation", "%02x %d %d" % (first, masked, len(confirmation)))
        s.sendall(ws_frame(1, frame(b"hello text")))
        s.sendall(ws_frame(2, frame(b"hello binary")))
        whole = frame(b"in three parts")
        s.sendall(ws_frame(1, whole[:3], fin=False) + ws_frame(0, whole[3:10], fin=False) + ws_frame(0, whole[10:]))
        s.sendall(ws_frame(9, b"ping!") + ws_frame(2, frame(b"after ping")))
        first, masked, pong = ws_read(s)
        out("pong", "%02x %d %s" % (first, masked, pong.decode()))
        for n in (125 - 12, 126 - 12, 70000 - 12):
            s.sendall(ws_frame(2, frame(b"x" * n)))
        reply = ws_read(s)
        out("reply", "%02x %d %s" % (reply[0], reply[1], reply[2][12:].decode()))
        s.sendall(ws_frame(8, struct.pack(">H", 1001)))
        time.sleep(0.3)
    else:
        s.sendall(ws_frame(2, b"raw binary"))
        s.sendall(ws_frame(1, b"raw text"))
        reply = ws_read(s)
        out("reply", "%02x %d %s" % (reply[0], reply[1], reply[2].decode()))
        time.sleep(0.2)
    s.close()


def ws_server(port, mode, certfile=None):
    """A WebSocket server for a runner client: checks the client's request and frames."""
    ls = socket.socket()
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", port))
    ls.listen(1)
    ls.settimeout(15)
    out("listening", port)
    c, _ = ls.accept()
    c.settimeout(10)
    if certfile:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certfile)
        try:
            c = context.wrap_socket(c, server_side=True)
        except (ssl.SSLError, OSError) as e:
            out("tls", "failed")
            return
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = c.recv(4096)
        if not chunk:
            return
        request += chunk
    lines = request.decode().split("\r\n")
    out("request", lines[0])
    headers = {l.split(":", 1)[0].lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
    out("host", headers.get("host", "-"))
    out("protocol", headers.get("sec-websocket-protocol", "-"))
    if mode == "status":
        c.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 20\r\n\r\n0123456789")
        time.sleep(0.5)
        c.sendall(b"abcdefghij")
        time.sleep(1.0)
        return
    key = headers.get("sec-websocket-key", "")
    accept = accept_key(key) if mode != "wrong-accept" else accept_key(key + "x")
    c.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: %s\r\n\r\n" % accept).encode())
    if mode == "wrong-accept":
        time.sleep(0.5)
        return
    # Raw: one message each way, the server's split over a text frame and two continuations.
    c.sendall(ws_frame(1, b"he", mask=False, fin=False) + ws_frame(0, b"ll", mask=False, fin=False) +
              ws_frame(0, b"o", mask=False))
    first, masked, payload = ws_read(c)
    out("client-frame", "%02x %d %s" % (first, masked, payload.decode()))
    time.sleep(0.3)


def main():
    mode = sys.argv[1]
    port = int(sys.argv[2])
    if mode == "framed-client":
        framed_client(port, sys.argv[3])
    elif mode == "hold":
        hold(port, sys.argv[3])
    elif mode == "framed-server":
        framed_server(port, sys.argv[3])
    elif mode == "udp-send":
        udp_send(port)
    elif mode == "raw-client":
        raw_client(port)
    elif mode == "ws-client":
        ws_client(port, sys.argv[3])
    elif mode == "ws-server":
        ws_server(port, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif mode == "garbage":
        # Random, truncated and oversized input; the runner must survive it.
        import random
        rng = random.Random(int(sys.argv[3]))
        for _ in range(20):
            try:
                s = connect(port)
                kind = rng.randrange(4)
                if kind == 0:
                    s.sendall(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300))))
                elif kind == 1:
                    s.sendall(struct.pack("<III", MAGIC, 12, 0xFFFFFFF0) + b"x" * 100)
                elif kind == 2:
                    s.sendall(frame(b"truncated")[:-3])
                else:
                    s.sendall(b"GET / HTTP/1.1\r\n" + b"X: " + b"y" * 9000)
                time.sleep(0.02)
                s.close()
            except OSError:
                pass
        out("done", 1)


if __name__ == "__main__":
    main()
