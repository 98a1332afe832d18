#!/usr/bin/env python3
"""A relay server for the rollback tests, written from the relay message tables: one room.

Answers pings, admits players (request-info -> response-info or connection-rejected), acknowledges
and re-sends reliable messages, starts the game, forwards peer datagrams with byte 0 set to the
sender's player index (dropping some on request), records frame and checksum reports, admits a late
joiner with a state transfer (state-requested to a running player, its slices forwarded), drops
players who fall silent before the start, relays chat and preferences with per-receiver sequence
numbers, and ends the game. Prints its port, then runs until SIGTERM or --duration; on the way out
writes a JSON report (--report)."""
import argparse
import json
import os
import random
import select
import signal
import socket
import struct
import sys
import time

MAGIC = b"nblrelay"
VERSION = bytes([1, 8, 0])
RELIABLE_RESEND = 0.2


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def header(mtype, msg_id):
    return MAGIC + VERSION + bytes([mtype]) + struct.pack("<I", msg_id)


def text_bytes(text, size):
    return text.encode()[:size - 1].ljust(size, b"\0")


class Client:
    def __init__(self, addr, index):
        self.addr = addr
        self.index = index
        self.next_id = 0
        self.unacked = {}            # id -> [datagram, last send]
        self.seen_ids = set()
        self.chat_seq = 0
        self.prefs_seq = 0
        self.start_requested = False
        self.last_heard = time.monotonic()
        self.frame = -1


class Relay:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", args.port))
        self.sock.setblocking(False)
        self.clients = {}            # addr -> Client
        self.by_index = {}
        self.started = False
        self.ended = False
        self.delayed = []            # (due, datagram, addr)
        self.checksums = {}          # player -> {frame: checksum}
        self.frame_reports = {}
        self.forwarded = 0
        self.dropped = 0
        self.bytes_from = {}
        self.joins = []
        self.state_slices = 0
        self.pings = {}
        self.requests = []           # pings seen before each room-info request, its average ping
        self.chat_times = []
        self.fuzz_rng = random.Random(args.seed + 1)
        self.fuzz_from = None
        self.fuzzed = 0

    # -- sending ---------------------------------------------------------------------------
    def send_raw(self, data, addr, delay=0.0):
        if delay > 0:
            self.delayed.append((time.monotonic() + delay, data, addr))
        else:
            self.sock.sendto(data, addr)

    def send_reliable(self, client, mtype, payload):
        data = header(mtype, client.next_id) + payload
        client.unacked[client.next_id] = [data, time.monotonic()]
        client.next_id += 1
        self.send_raw(data, client.addr, self.args.delay / 1000.0)

    def send_unreliable(self, addr, mtype, payload):
        self.send_raw(header(mtype, 0) + payload, addr, self.args.delay / 1000.0)

    # -- room ------------------------------------------------------------------------------
    def playing_mask(self):
        mask = 0
        for index in self.by_index:
            mask |= 1 << index
        return mask

    def admit(self, addr, session):
        if self.args.reject is not None:
            self.clients[addr] = Client(addr, -1)
            self.send_reliable(self.clients[addr], 2, bytes([self.args.reject]) + text_bytes("refused", 256))
            return
        if session != self.args.session or len(self.by_index) >= self.args.room_size:
            self.clients[addr] = Client(addr, -1)
            self.send_reliable(self.clients[addr], 2, bytes([9]) + text_bytes("room full", 256))
            return
        index = next(i for i in range(self.args.room_size) if i not in self.by_index)
        client = Client(addr, index)
        self.clients[addr] = client
        self.by_index[index] = client
        start = -1
        if self.started:
            reported = [c.frame for c in self.by_index.values() if c is not client]
            start = max(reported + [0]) + self.args.join_margin
            self.joins.append({"player": index, "frame": start})
            for other in self.by_index.values():
                if other is not client:
                    self.send_reliable(other, 15, struct.pack("<Bi", index, start))
            source = min(i for i in self.by_index if i != index)
            self.send_reliable(self.by_index[source], 17, struct.pack("<i", start))
        self.send_reliable(client, 3, struct.pack("<BBiI", self.args.room_size, index, start,
                                                  self.playing_mask() if self.started else 0))
        self.maybe_start()

    def maybe_start(self):
        if self.started:
            return
        present = list(self.by_index.values())
        if len(present) < self.args.start_players:
            return
        if len(present) == self.args.room_size and not all(c.start_requested for c in present):
            return
        self.started = True
        mask = self.playing_mask()
        for client in present:
            self.send_reliable(client, 8, struct.pack("<II", mask, client.prefs_seq))
            client.prefs_seq += 1

    # -- receiving -------------------------------------------------------------------------
    def on_relay_msg(self, data, addr):
        if len(data) < 16:
            return
        mtype = data[11]
        (msg_id,) = struct.unpack_from("<I", data, 12)
        body = data[16:]
        client = self.clients.get(addr)
        if client:
            client.last_heard = time.monotonic()
        if mtype == 4:
            self.pings[addr] = self.pings.get(addr, 0) + 1
            self.send_unreliable(addr, 5, body[:8].ljust(8, b"\0"))
            return
        if mtype == 6:
            if client and len(body) >= 4:
                client.unacked.pop(struct.unpack_from("<I", body)[0], None)
            return
        if mtype == 16:
            if client and len(body) >= 4:
                client.frame = max(client.frame, struct.unpack_from("<i", body)[0])
                self.frame_reports.setdefault(client.index, []).append(client.frame)
            return
        if mtype != 1 and not client:
            return
        self.send_unreliable(addr, 6, struct.pack("<I", msg_id))
        if mtype == 1:
            if client is None and len(body) >= 33:
                self.requests.append({"pings": self.pings.get(addr, 0), "average": struct.unpack_from("<i", body, 29)[0]})
            if client is None and len(body) >= 4:
                self.admit(addr, struct.unpack_from("<I", body)[0])
            return
        if msg_id in client.seen_ids or client.index < 0:
            return
        client.seen_ids.add(msg_id)
        if mtype == 7:
            client.start_requested = True
            self.maybe_start()
        elif mtype == 10 and len(body) >= 8:
            frame, checksum = struct.unpack_from("<ii", body)
            self.checksums.setdefault(client.index, {})[frame] = checksum
            client.frame = max(client.frame, frame)
            self.maybe_end()
        elif mtype == 11 and len(body) >= 12 + 128:
            self.chat_times.append(time.monotonic() * 1000)
            _, dest, _ = struct.unpack_from("<iiI", body)
            for other in self.by_index.values():
                if dest in (-1, other.index):
                    payload = struct.pack("<iiI", client.index, dest, other.chat_seq) + body[12:12 + 128]
                    other.chat_seq += 1
                    self.send_reliable(other, 11, payload)
        elif mtype == 12 and len(body) >= 12:
            _, _, length = struct.unpack_from("<iII", body)
            prefs = body[12:12 + min(length, 800)]
            for other in self.by_index.values():
                payload = struct.pack("<iII", client.index, other.prefs_seq, len(prefs)) + prefs
                other.prefs_seq += 1
                self.send_reliable(other, 12, payload)
        elif mtype == 14:
            pass
        elif mtype == 18 and len(body) >= 15:
            # Slices of a state for the late joiner: forwarded as they are, reliably.
            self.state_slices += 1
            for join in self.joins:
                target = self.by_index.get(join["player"])
                if target and target is not client:
                    self.send_reliable(target, 18, body)

    def maybe_end(self):
        if self.ended or not self.args.end_frame:
            return
        if self.by_index and all(c.frame >= self.args.end_frame for c in self.by_index.values()):
            self.ended = True
            for client in self.by_index.values():
                self.send_reliable(client, 9, text_bytes("game over", 256))

    def on_peer_datagram(self, data, addr):
        sender = self.clients.get(addr)
        if not sender or sender.index < 0 or len(data) < 12:
            return
        target = self.by_index.get(data[4])
        if not target or target is sender:
            return
        self.bytes_from[sender.index] = self.bytes_from.get(sender.index, 0) + len(data)
        if self.rng.random() * 100 < self.args.drop:
            self.dropped += 1
            return
        self.forwarded += 1
        out = bytes([sender.index]) + data[1:]
        self.send_raw(out, target.addr, self.args.delay / 1000.0)

    # -- damaged traffic ------------------------------------------------------------------------
    def garbage(self):
        """One random, truncated or out-of-range datagram of either protocol."""
        r = self.fuzz_rng
        kind = r.randrange(6)
        if kind == 0:
            return r.randbytes(r.randrange(0, 64))
        if kind in (1, 2):
            # Peer messages for a player, from "another player": a random magic, any type and length,
            # inputs with bit counts, sizes and frames out of range.
            body = bytearray(r.randbytes(r.choice([0, 3, 7, 40, 51, 60, 200, 600])))
            mtype = r.choice([0, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 200])
            if mtype == 3 and len(body) >= 51:
                struct.pack_into("<HB", body, 48, r.choice([0, 1, 17, 4095, 4096, 65535]), r.choice([0, 1, 2, 31, 255]))
            head = struct.pack("<IBHHBBB", r.randrange(1 << 32), r.randrange(256), r.randrange(1, 1 << 16),
                               r.randrange(1 << 16), mtype, 1, 0)
            data = bytearray(head + body)
            data[0] = r.choice([0, 1, 2, 255])
            return bytes(data)
        mtype = r.choice([t for t in range(0, 24) if t not in self.args.fuzz_spare])
        if mtype == 18:
            # A damaged state slice: index past the count, lengths over 1,000, other frames.
            payload = struct.pack("<BBBIii", r.randrange(2), r.randrange(256), r.randrange(256),
                                  r.choice([0, 10, 999, 1000, 1001, 1 << 31]), r.randrange(-5, 500), r.randrange(-5, 5))
            payload += r.randbytes(r.randrange(0, 1100))
        elif mtype == 15:
            payload = struct.pack("<Bi", r.randrange(256), r.randrange(-(1 << 31), 1 << 31))
        elif mtype == 3:
            payload = struct.pack("<BBiI", r.randrange(256), r.randrange(256), r.randrange(-5, 1000), r.randrange(1 << 32))
        else:
            payload = r.randbytes(r.randrange(0, 1200))
        data = header(mtype, r.randrange(1 << 32)) + payload
        return data[:r.randrange(8, len(data) + 1)]

    def fuzz(self):
        target = self.by_index.get(self.args.fuzz_target)
        if not target or not self.args.fuzz:
            return
        if self.fuzz_from is None:
            if target.frame < self.args.fuzz_after_frame:
                return
            self.fuzz_from = time.monotonic()
        if time.monotonic() - self.fuzz_from > self.args.fuzz:
            return
        for _ in range(3):
            self.sock.sendto(self.garbage(), target.addr)
            self.fuzzed += 1

    # -- loop ------------------------------------------------------------------------------
    def tick(self):
        t = time.monotonic()
        due = [d for d in self.delayed if d[0] <= t]
        self.delayed = [d for d in self.delayed if d[0] > t]
        for _, data, addr in due:
            self.sock.sendto(data, addr)
        for client in list(self.clients.values()):
            for entry in client.unacked.values():
                if t - entry[1] >= RELIABLE_RESEND:
                    entry[1] = t
                    self.sock.sendto(entry[0], client.addr)
        if not self.started and self.args.drop_silent:
            for client in list(self.by_index.values()):
                if t - client.last_heard > self.args.drop_silent:
                    del self.by_index[client.index]
                    for other in self.by_index.values():
                        self.send_reliable(other, 13, struct.pack("<i", client.index))

    def report(self):
        return {
            "checksums": {str(k): {str(f): c for f, c in v.items()} for k, v in self.checksums.items()},
            "forwarded": self.forwarded,
            "dropped": self.dropped,
            "bytes_from": {str(k): v for k, v in self.bytes_from.items()},
            "joins": self.joins,
            "state_slices": self.state_slices,
            "requests": self.requests,
            "chat_times": self.chat_times,
            "fuzzed": self.fuzzed,
            "frames": {str(c.index): c.frame for c in self.by_index.values()},
        }

    def run(self):
        print(self.sock.getsockname()[1], os.getpid(), flush=True)
        deadline = time.monotonic() + self.args.duration
        stop = []
        signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
        while not stop and time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], 0.005)
            while ready:
                try:
                    data, addr = self.sock.recvfrom(2048)
                except (BlockingIOError, ConnectionRefusedError):
                    break
                if data[:8] == MAGIC:
                    self.on_relay_msg(data, addr)
                else:
                    self.on_peer_datagram(data, addr)
            self.tick()
            self.fuzz()
        if self.args.report:
            with open(self.args.report, "w") as out:
                json.dump(self.report(), out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--session", type=int, default=1)
    p.add_argument("--room-size", type=int, default=2)
    p.add_argument("--start-players", type=int, default=0, help="start with this many (default: the room)")
    p.add_argument("--drop", type=float, default=0.0, help="percent of peer datagrams dropped")
    p.add_argument("--delay", type=float, default=0.0, help="ms added to everything the relay sends")
    p.add_argument("--reject", type=int, default=None, help="refuse every player with this reason")
    p.add_argument("--join-margin", type=int, default=180)
    p.add_argument("--drop-silent", type=float, default=0.0, help="seconds of silence before start that drop a player")
    p.add_argument("--end-frame", type=int, default=0)
    p.add_argument("--fuzz", type=float, default=0.0, help="seconds of damaged datagrams sent to one player")
    p.add_argument("--fuzz-target", type=int, default=0)
    p.add_argument("--fuzz-after-frame", type=int, default=60)
    p.add_argument("--fuzz-spare", type=lambda text: {int(t) for t in text.split(",")}, default=set(),
                   help="relay message types never sent as damage (well-formed, they end the game)")
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--duration", type=float, default=60.0)
    p.add_argument("--report", default="")
    args = p.parse_args()
    if not args.start_players:
        args.start_players = args.room_size
    Relay(args).run()


if __name__ == "__main__":
    sys.exit(main())
