// The outside oracle of the mixing tests: a Python program (numpy) that computes, from a scene
// given as JSON, the output blocks a device of the scene should receive. It follows the mixing
// rules on its own terms: sample positions as integers with a 14-bit fraction, gains worked out
// in double precision, a ramp's gain at frame k as g0 + k x step in single precision.
#pragma once

namespace audiotest {

// Input: {"device": {"channels", "freq", "bytes"}, "frames": F, "periods": P,
//         "sources": [{"buffers": [{"channels", "kind": "u8"|"s16"|"f32", "freq", "data": [...]}],
//                      "gain", "pitch", "pos": [x, y, z], "looping", "loop": [start, end] or null,
//                      "start": frames into its first period}],
//         "events": [{"period", "source", "op": "gain"|"pause"|"play"|"stop", "value"}]}
// Output: every sample of the P blocks, one per line (16-bit output as integers).
inline const char* kMixReference = R"PY(
import json, math, sys
import numpy as np

f32 = np.float32
case = json.load(sys.stdin)
dev = case["device"]
D, FREQ, B = dev["channels"], dev["freq"], dev["bytes"]
F, P = case["frames"], case["periods"]

def decode(buf):
    a = np.array(buf["data"], dtype=np.float64)
    if buf["kind"] == "u8": a = (a - 128.0) / 128.0
    elif buf["kind"] == "s16": a = a / 32768.0
    return a.reshape(-1, buf["channels"])

class Source:
    def __init__(self, s):
        self.buffers = [dict(b, frames=decode(b)) for b in s["buffers"]]
        self.cur = 0
        self.gain = s.get("gain", 1.0)
        self.pitch = s.get("pitch", 1.0)
        self.pos = s.get("pos", [0.0, 0.0, 0.0])
        self.looping = s.get("looping", False)
        loop = s.get("loop")
        n = len(self.buffers[0]["frames"])
        self.loop = loop if loop else [0, n]
        self.state = "playing"
        self.first = True
        self.prev = None
        self.offset = 0
        self.frac = 0
        self.start = s.get("start", 0)

def stereo_pan(x, z):
    ax, az = abs(x), abs(z)
    e = 0 if ax + az == 0 else int(ax * 128.0 / (ax + az) + 0.5)
    if z > 0: e = 256 - e
    if x < 0: e = 512 - e
    e %= 512
    num, den, off = [(e, 128 - e, 0.0), (e - 128, 256 - e, math.pi / 2),
                     (e - 256, 384 - e, -math.pi), (e - 384, 512 - e, -math.pi / 2)][e // 128]
    h = math.atan(float(f32(num) / f32(den))) + off
    left, right = -math.pi / 2, math.pi / 2
    if left <= h < right:
        t = (h - left) * (math.pi / 2) / (right - left)
        return math.cos(t), math.sin(t)
    hh = h + 2 * math.pi if h < left else h
    t = (hh - right) * (math.pi / 2) / (left + 2 * math.pi - right)
    return math.sin(t), math.cos(t)

def params(src):
    x, y, z = src.pos
    dist = math.sqrt(x * x + y * y + z * z)
    R = 1.0
    c = max(dist, R)
    G = src.gain * (R / (c - R + R))
    G = min(max(G, 0.0), 1.0)
    if D == 1:
        return [G]
    if dist > 0 or R > 0:
        s = max(dist, R)
        x, z = x / s, z / s
    L = math.sqrt(x * x + z * z)
    gl, gr = stereo_pan(x, z)
    spread = (1 - L) / math.sqrt(D)
    return [(gl * L + spread) * G, (gr * L + spread) * G]

def routing(src_channels, c, j):
    if src_channels == 1: return 1.0
    if D == 1: return float(f32(0.707))
    return 1.0 if c == j else 0.0

def step_of(src, buf):
    return int(f32(f32(buf["freq"]) * f32(f32(1.0) * f32(src.pitch)) / f32(FREQ) * f32(16384)))

def resample(src, n):
    bi, i, frac = src.cur, src.offset, src.frac
    buf = src.buffers[bi]
    ch = buf["channels"]
    out = np.zeros((n, ch))
    step = step_of(src, buf)
    ls, le = src.loop
    for k in range(n):
        data = buf["frames"]
        a = data[i]
        if src.looping and i < le <= i + 1:
            b = data[ls]
        elif i + 1 >= len(data):
            nxt = src.buffers[bi + 1]["frames"] if bi + 1 < len(src.buffers) else None
            j = i + 1 - len(data)
            b = nxt[j] if nxt is not None and j < len(nxt) else a
        else:
            b = data[i + 1]
        w = frac / 16384.0
        out[k] = a * (1 - w) + b * w
        before = i
        frac += step
        i += frac >> 14
        frac &= 16383
        if src.looping and before < le <= i:
            i = i - le + ls
        else:
            while i >= len(buf["frames"]):
                if bi + 1 >= len(src.buffers):
                    return out, k + 1
                i -= len(buf["frames"])
                bi += 1
                buf = src.buffers[bi]
    return out, n

def advance(src, n):
    buf = src.buffers[src.cur]
    t = n * step_of(src, buf) + src.frac
    before = src.offset
    src.offset += t >> 14
    src.frac = t & 16383
    ls, le = src.loop
    while True:
        buf = src.buffers[src.cur]
        if src.looping and before < le <= src.offset:
            src.offset = (src.offset - le) % (le - ls) + ls
            continue
        if src.offset < len(buf["frames"]): return
        queued = len(src.buffers) > 1
        if queued and src.cur + 1 < len(src.buffers):
            src.offset -= len(buf["frames"])
            src.cur += 1
            before = 0
            continue
        src.state = "stopped"
        src.offset = 0
        return

sources = [Source(s) for s in case["sources"]]
events = case.get("events", [])
blocks = []
for p in range(P):
    for ev in events:
        if ev["period"] != p: continue
        s = sources[ev["source"]]
        if ev["op"] == "gain": s.gain = ev["value"]
        elif ev["op"] == "pause": s.state = "paused"
        elif ev["op"] == "stop": s.state = "stopped"
        elif ev["op"] == "play":
            s.state = "playing"
            s.first = True
    mix = np.zeros((F, D))
    for s in sources:
        if s.state != "playing": continue
        new = params(s)
        ramp = F
        if s.first:
            s.prev = new
            s.first = False
            ramp = 0
        d, s.start = s.start, 0
        n = F - d
        if ramp > 0: ramp = n
        samples, r = resample(s, n)
        frames = min(r, n)
        ch = samples.shape[1]
        for c in range(ch):
            for j in range(D):
                w = routing(ch, c, j)
                g0, g1 = f32(s.prev[j] * w), f32(new[j] * w)
                f = 0
                g = g0
                if ramp > 0 and abs((g1 - g0) / f32(ramp)) > f32(1.1920929e-7):
                    stepg = f32((g1 - g0) / f32(ramp))
                    for f in range(min(frames, ramp)):
                        mix[d + f, j] += float(f32(g0 + f32(f32(f) * stepg))) * samples[f, c]
                    f = min(frames, ramp)
                    if frames >= ramp: g = g1
                if abs(g) > 0.001:
                    mix[d + f:d + frames, j] += float(g) * samples[f:frames, c]
        s.prev = new
        advance(s, n)
    if B == 4:
        blocks.append(mix.astype(np.float32).astype(np.float64).reshape(-1))
    else:
        v = mix.astype(np.float32).astype(np.float64).reshape(-1) * 32768.0
        blocks.append(np.trunc(np.clip(v, -32768, 32767)))
out = np.concatenate(blocks)
sys.stdout.write("\n".join(repr(float(x)) for x in out))
)PY";

}  // namespace audiotest
