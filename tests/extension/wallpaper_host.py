#!/usr/bin/env python3
"""A live-wallpaper host for the tests: listens on 127.0.0.1:PORT, accepts one runner, writes each
message it receives (u32 little-endian length, then JSON text) to LOG as one line
"<length> <text>", and sends the steps of SCRIPT (a JSON list) as they come due: each step
{"after": n, "chunks": [[hex bytes, delay seconds], ...]} is sent once n messages have arrived."""
import json, socket, struct, sys, time

port, log_path, script_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
steps = json.load(open(script_path))
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
print("ready", flush=True)
server.settimeout(20)
conn, _ = server.accept()
conn.settimeout(0.05)
received, data, deadline = 0, b"", time.time() + 20
with open(log_path, "w") as log:
    while time.time() < deadline:
        while steps and steps[0]["after"] <= received:
            for chunk, delay in steps.pop(0)["chunks"]:
                time.sleep(delay)
                conn.sendall(bytes.fromhex(chunk))
        try:
            more = conn.recv(65536)
            if not more:
                break
            data += more
        except socket.timeout:
            pass
        while len(data) >= 4:
            (n,) = struct.unpack("<I", data[:4])
            if len(data) < 4 + n:
                break
            log.write("%d %s\n" % (n, data[4:4 + n].decode()))
            log.flush()
            data = data[4 + n:]
            received += 1
