#!/usr/bin/env python3
"""Independent codec for the rollback wire messages, written from the wire tables with struct.

Reads lines "<kind> <hex>" (kind "peer" or "relay") from stdin; for each prints the decoded fields
as space-separated numbers (byte strings as hex), then " | ", then the message encoded again from
those fields. A datagram this codec refuses prints "refused"."""
import struct
import sys

PEER_HDR = struct.Struct("<IBHHBBB")
PEER_FIXED = {1: 7, 2: 4, 3: 51, 4: 6, 5: 4, 6: 0, 7: 8}


def peer_decode(data):
    if len(data) < 12:
        return None
    session, queue, magic, seq, mtype, one, zero = PEER_HDR.unpack_from(data, 0)
    if mtype not in PEER_FIXED or len(data) < 12 + PEER_FIXED[mtype]:
        return None
    f = [session, queue, magic, seq, mtype]
    body = data[12:]
    if mtype in (1, 2, 5):
        f += list(struct.unpack_from("<I", body))
    elif mtype == 4:
        f += list(struct.unpack_from("<bBI", body))
    elif mtype == 7:
        gen, word = struct.unpack_from("<iI", body)
        frame = word & 0x7FFFFFFF
        if frame & 0x40000000:
            frame -= 1 << 31
        f += [gen, frame]
    elif mtype == 3:
        for i in range(4):
            word, last = struct.unpack_from("<Ii", body, i * 8)
            f += [word & 1, word >> 1, last]
        gen, start, ack_gen, ack_word, nbits, size = struct.unpack_from("<iIiIHB", body, 32)
        nbytes = (nbits + 7) // 8
        if nbits >= 4096 or size > 30 or (nbits and not size) or len(body) < 51 + nbytes:
            return None
        ack_frame = ack_word >> 1
        if ack_frame & 0x40000000:
            ack_frame -= 1 << 31
        f += [gen, start, ack_gen, ack_word & 1, ack_frame, nbits, size, body[51:51 + nbytes].hex()]
    return f


def peer_encode(f):
    session, queue, magic, seq, mtype = f[:5]
    out = PEER_HDR.pack(session, queue, magic, seq, mtype, 1, 0)
    p = f[5:]
    if mtype == 1:
        out += struct.pack("<I3x", p[0])
    elif mtype in (2, 5):
        out += struct.pack("<I", p[0])
    elif mtype == 4:
        out += struct.pack("<bBI", *p)
    elif mtype == 7:
        out += struct.pack("<iI", p[0], p[1] & 0x7FFFFFFF)
    elif mtype == 3:
        for i in range(4):
            disc, gen, last = p[i * 3:i * 3 + 3]
            out += struct.pack("<Ii", disc | (gen << 1), last)
        gen, start, ack_gen, disc, ack_frame, nbits, size, bits = p[12:]
        out += struct.pack("<iIiIHB", gen, start, ack_gen, disc | ((ack_frame << 1) & 0xFFFFFFFF), nbits, size)
        out += bytes.fromhex(bits)
    return out


RELAY_LAYOUTS = {
    1: "<IQ16sBi", 2: "<B256s", 3: "<BBiI", 4: "<Q", 5: "<Q", 6: "<I", 7: "<II", 8: "<II",
    9: "<256s", 10: "<ii", 11: "<iiI128s", 12: "<iII", 13: "<i", 14: "<i", 15: "<Bi",
    16: "<i", 17: "<i", 18: "<BBBIii",
}


def relay_decode(data):
    if len(data) < 16 or data[:8] != b"nblrelay":
        return None
    mtype = data[11]
    (msg_id,) = struct.unpack_from("<I", data, 12)
    f = [mtype, msg_id]
    if mtype not in RELAY_LAYOUTS:
        return f
    layout = struct.Struct(RELAY_LAYOUTS[mtype])
    # Missing trailing bytes read as zero.
    body = data[16:16 + layout.size].ljust(layout.size, b"\0")
    values = list(layout.unpack(body))
    f += [v.hex() if isinstance(v, bytes) else v for v in values]
    if mtype == 12:
        f.append(data[16 + layout.size:16 + layout.size + min(values[2], 800)].hex())
    elif mtype == 18:
        f.append(data[16 + layout.size:16 + layout.size + min(values[3], 1000)].hex())
    return f


def relay_encode(f):
    mtype, msg_id = f[:2]
    out = b"nblrelay" + bytes([1, 8, 0, mtype]) + struct.pack("<I", msg_id)
    if mtype in RELAY_LAYOUTS:
        values = [bytes.fromhex(v) if isinstance(v, str) else v for v in f[2:]]
        nfields = len(struct.Struct(RELAY_LAYOUTS[mtype]).unpack(bytes(struct.calcsize(RELAY_LAYOUTS[mtype]))))
        out += struct.pack(RELAY_LAYOUTS[mtype], *values[:nfields])
        if mtype in (12, 18):
            out += values[nfields]
    return out


def main():
    for line in sys.stdin:
        kind, _, text = line.strip().partition(" ")
        data = bytes.fromhex(text)
        decode, encode = (peer_decode, peer_encode) if kind == "peer" else (relay_decode, relay_encode)
        fields = decode(data)
        if fields is None:
            print("refused")
            continue
        print(" ".join(str(v) for v in fields) + " | " + encode(fields).hex())


if __name__ == "__main__":
    main()
