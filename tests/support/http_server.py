#!/usr/bin/env python3
"""The HTTP server of the network tests. Prints its port on the first line, then serves:

/body /redirect /big /empty /slow (chunked, in pauses) /slow-sized (the same with a length) /hang /claims-huge /fat-headers, POST and
PUT echo the request, /GameAssetsMac.zip serves the file given as first argument (404 without one),
answering 500 to the first N requests when N is the second argument. Anything else is a 404.
With a third argument, each request's method and path are appended to that file as a line.
"""
import http.server
import os
import sys
import threading
import time

# No zero byte: the result text of a request ends at the first.
BIG = bytes((i * 7 + 3) % 255 + 1 for i in range(300 * 1024))
ZIP = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] != "-" else None
FAIL_FIRST = int(sys.argv[2]) if len(sys.argv) > 2 else 0
REQUEST_LOG = sys.argv[3] if len(sys.argv) > 3 else None
zip_requests = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "TestServer"

    def date_time_string(self, timestamp=None):
        # Fixed, so that two fetches of one route answer the same headers.
        return "Mon, 14 Dec 2026 00:00:00 GMT"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self):
        if REQUEST_LOG is not None:
            with lock, open(REQUEST_LOG, "a") as log:
                log.write("%s %s\n" % (self.command, self.path))

    def do_GET(self):
        global zip_requests
        self.record()
        path = self.path
        if path == "/body":
            self.answer(200, b"hello body", [("Content-Type", "text/plain"), ("X-Test", "yes")])
        elif path == "/redirect":
            self.answer(302, b"moved", [("Location", "/body")])
        elif path == "/big":
            self.answer(200, BIG, [("Content-Type", "application/octet-stream")])
        elif path == "/empty":
            self.answer(200, b"")
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(6):
                chunk = b"chunk%d;" % i
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.15)
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/slow-sized":
            self.send_response(200)
            self.send_header("Content-Length", "42")
            self.end_headers()
            for i in range(6):
                self.wfile.write(b"chunk%d;" % i)
                self.wfile.flush()
                time.sleep(0.15)
        elif path == "/hang":
            time.sleep(30)
        elif path == "/claims-huge":
            self.send_response(200)
            self.send_header("Content-Length", str(512 * 1024 * 1024))
            self.end_headers()
            self.wfile.write(b"x" * 1024)
        elif path == "/fat-headers":
            self.send_response(200)
            for i in range(20):
                self.send_header("X-Fat-%d" % i, "a" * 8000)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif path == "/GameAssetsMac.zip" and ZIP is not None:
            with lock:
                zip_requests += 1
                failing = zip_requests <= FAIL_FIRST
            if failing:
                self.answer(500, b"not yet")
            else:
                with open(ZIP, "rb") as f:
                    self.answer(200, f.read(), [("Content-Type", "application/zip")])
        else:
            self.answer(404, b"not here", [("Content-Type", "text/plain")])

    def echo(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        lines = [self.command]
        for name in ("Content-Type", "Content-Length", "X-One", "X-Two"):
            if name in self.headers:
                lines.append("%s=%s" % (name, self.headers[name]))
        text = ("\n".join(lines) + "\n").encode() + body
        self.answer(200, text, [("Content-Type", "text/plain")])

    do_POST = echo
    do_PUT = echo


def leave_with_parent(parent):
    # A test that dies without ending the server must not leave it running.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=leave_with_parent, args=(os.getppid(),), daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
