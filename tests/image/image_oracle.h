// The outside oracle of the image tests: a Python program (PIL, numpy, bz2) that writes fixture
// images with their decoded pixels, and an independent encoder and decoder of the QOI variant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dirs.h"

namespace imagetest {

// Commands: "fixtures DIR" writes every fixture with NAME.rgba (u32 width, u32 height, RGBA
// bytes as PIL decodes it); "qoi-make DIR" writes Python-encoded pages and prints the chunk kinds
// used; "qoi-decode FILE..." writes FILE.rgba for each page; "png-pixels FILE" prints the mode,
// size and pixel bytes (hex) of an image as PIL opens it.
inline const char* kOracle = R"PY(
import bz2, os, random, struct, sys, zlib
import numpy as np
from PIL import Image

def write_rgba(path, a):
    a = np.asarray(a, dtype=np.uint8)
    with open(path, "wb") as f:
        f.write(struct.pack("<II", a.shape[1], a.shape[0]))
        f.write(a.tobytes())

def expect(out, name):
    write_rgba(os.path.join(out, name + ".rgba"), Image.open(os.path.join(out, name)).convert("RGBA"))

def pattern(w, h, seed=7):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    r = x * 255 // max(w - 1, 1)
    g = y * 255 // max(h - 1, 1)
    b = rng.integers(0, 256, (h, w))
    a = (x * 7 + y * 13) % 256
    return np.stack([r, g, b, a], -1).astype(np.uint8)

def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)

# PNG written by hand for what PIL cannot write: 16-bit RGBA and Adam7 interlacing.
def write_png(path, arr, depth, interlace):
    h, w, c = arr.shape
    def rows(sub):
        raw = b""
        for row in sub:
            raw += b"\0" + (row.astype(">u2") if depth == 16 else row.astype("u1")).tobytes()
        return raw
    if not interlace:
        data = rows(arr)
    else:
        data = b""
        for x0, y0, dx, dy in [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]:
            sub = arr[y0::dy, x0::dx]
            if sub.shape[0] and sub.shape[1]:
                data += rows(sub)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, 6, 0, 0, 1 if interlace else 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))

# The first image's colour table moved from the screen (global) to the image (local).
def gif_local_table(src, dst):
    d = bytearray(open(src, "rb").read())
    flags = d[10]
    assert flags & 0x80
    size = 3 << ((flags & 7) + 1)
    table = d[13:13 + size]
    d[10] = flags & 0x70
    del d[13:13 + size]
    at = 13
    while d[at] == 0x21:
        at += 2
        while d[at]:
            at += d[at] + 1
        at += 1
    assert d[at] == 0x2C
    d[at + 9] = (d[at + 9] & 0x40) | 0x80 | (flags & 7)
    d[at + 10:at + 10] = table
    open(dst, "wb").write(bytes(d))

def fixtures(out):
    p = pattern(23, 17)
    Image.fromarray(p[..., 0], "L").save(os.path.join(out, "grey.png"))
    Image.fromarray(p[..., [0, 3]], "LA").save(os.path.join(out, "grey_alpha.png"))
    Image.fromarray(p[..., :3], "RGB").save(os.path.join(out, "rgb.png"))
    idx = (p[..., 2] % 16).astype(np.uint8)
    pal = Image.fromarray(idx, "P")
    pal.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, (i * 53) % 256)])
    pal.save(os.path.join(out, "palette_trns.png"), transparency=bytes([0, 128, 255, 64] * 4))
    rng = np.random.default_rng(3)
    write_png(os.path.join(out, "rgba16.png"), rng.integers(0, 65536, (9, 14, 4)), 16, False)
    write_png(os.path.join(out, "interlaced.png"), pattern(13, 11), 8, True)
    Image.fromarray(p[..., 1], "L").save(os.path.join(out, "grey.jpg"), quality=90)
    Image.fromarray(pattern(32, 24)[..., :3], "RGB").save(os.path.join(out, "colour.jpg"), quality=90)
    pal.save(os.path.join(out, "opaque.gif"))
    pal.save(os.path.join(out, "transparent.gif"), transparency=5)
    gif_local_table(os.path.join(out, "transparent.gif"), os.path.join(out, "local_table.gif"))
    for name in ["grey.png", "grey_alpha.png", "rgb.png", "palette_trns.png", "rgba16.png", "interlaced.png",
                 "grey.jpg", "colour.jpg", "opaque.gif", "transparent.gif", "local_table.gif"]:
        expect(out, name)

def signed(v, bits):
    return v - (1 << bits) if v >= 1 << (bits - 1) else v

def qoi_decode(data):
    magic, w, h = data[:4], *struct.unpack("<HH", data[4:8])
    if magic == b"2zoq":
        inner = bz2.decompress(data[12:])
        assert struct.unpack("<I", data[8:12])[0] == len(inner)
        return qoi_decode(inner)
    assert magic == b"fioq"
    px, table, out, at = [0, 0, 0, 255], [(0, 0, 0, 0)] * 64, [], 12
    while len(out) < w * h:
        b = data[at]; at += 1
        if b >> 6 == 0:
            px = list(table[b]); out.append(tuple(px)); continue
        if b >> 5 == 2:
            out += [tuple(px)] * ((b & 31) + 1); continue
        if b >> 5 == 3:
            out += [tuple(px)] * (((b & 31) << 8) + data[at] + 33); at += 1; continue
        if b >> 6 == 2:
            d = [signed((b >> 4) & 3, 2), signed((b >> 2) & 3, 2), signed(b & 3, 2), 0]
        elif b >> 5 == 6:
            d = [signed(b & 31, 5), signed(data[at] >> 4, 4), signed(data[at] & 15, 4), 0]; at += 1
        elif b >> 4 == 14:
            v = (b & 15) << 16 | data[at] << 8 | data[at + 1]; at += 2
            d = [signed((v >> s) & 31, 5) for s in (15, 10, 5, 0)]
        else:
            d = [0, 0, 0, 0]
            for c in range(4):
                if b & (8 >> c):
                    px[c] = data[at]; at += 1
        px = [(px[c] + d[c]) & 255 for c in range(4)]
        out.append(tuple(px))
        table[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63] = tuple(px)
    return w, h, np.array(out[:w * h], dtype=np.uint8).reshape(h, w, 4)

# Picks at random among every chunk that can encode each pixel, so the decoder meets them all.
def qoi_encode(arr, rnd, used):
    h, w, _ = arr.shape
    px = [tuple(int(v) for v in p) for p in arr.reshape(-1, 4)]
    out = bytearray(b"fioq" + struct.pack("<HHI", w, h, 0))
    prev, table, i = (0, 0, 0, 255), [(0, 0, 0, 0)] * 64, 0
    while i < len(px):
        p = px[i]
        if p == prev:
            j = i
            while j < len(px) and px[j] == prev:
                j += 1
            k = rnd.randint(1, min(j - i, 8224))
            if k <= 32:
                out.append(0x40 | (k - 1)); used.add("run")
            else:
                out += bytes([0x60 | ((k - 33) >> 8), (k - 33) & 255]); used.add("long run")
            i += k
            continue
        slot = (p[0] ^ p[1] ^ p[2] ^ p[3]) & 63
        d = [((p[c] - prev[c] + 128) & 255) - 128 for c in range(4)]
        options = ["colour"]
        if table[slot] == p: options.append("index")
        if d[3] == 0 and all(-2 <= v <= 1 for v in d[:3]): options.append("diff")
        if d[3] == 0 and -16 <= d[0] <= 15 and all(-8 <= v <= 7 for v in d[1:3]): options.append("luma")
        if all(-16 <= v <= 15 for v in d): options.append("diff4")
        kind = rnd.choice(options)
        used.add(kind)
        if kind == "index":
            out.append(slot)
        elif kind == "diff":
            out.append(0x80 | (d[0] & 3) << 4 | (d[1] & 3) << 2 | (d[2] & 3))
        elif kind == "luma":
            out += bytes([0xC0 | (d[0] & 31), (d[1] & 15) << 4 | (d[2] & 15)])
        elif kind == "diff4":
            v = (d[0] & 31) << 15 | (d[1] & 31) << 10 | (d[2] & 31) << 5 | (d[3] & 31)
            out += bytes([0xE0 | v >> 16, (v >> 8) & 255, v & 255])
        else:
            mask = rnd.randrange(16)
            for c in range(4):
                if p[c] != prev[c]: mask |= 8 >> c
            out.append(0xF0 | mask)
            out += bytes(p[c] for c in range(4) if mask & (8 >> c))
        if kind != "index":
            table[slot] = p
        prev = p
        i += 1
    return bytes(out)

def qoi_image():
    rng = np.random.default_rng(11)
    a = pattern(48, 40).astype(np.int32)
    a[0:4] = (10, 20, 30, 255)                               # long runs
    a[4:8, :, :3] = 100 + np.cumsum(rng.integers(-2, 2, (4, 48, 3)), axis=1)  # small steps
    a[4:8, :, 3] = 255
    colours = np.array([(200, 10, 10, 255), (10, 200, 10, 128), (9, 9, 200, 0), (1, 2, 3, 4)])
    a[8:14] = colours[rng.integers(0, 4, (6, 48))]           # repeated colours: index chunks
    a[14:20, :, 3] = 200 + rng.integers(-3, 4, (6, 48))      # small alpha steps
    return np.clip(a, 0, 255).astype(np.uint8)

def qoi_make(out):
    arr, used = qoi_image(), set()
    plain = qoi_encode(arr, random.Random(5), used)
    open(os.path.join(out, "py.fioq"), "wb").write(plain)
    inner = qoi_encode(arr, random.Random(6), used)
    open(os.path.join(out, "py.2zoq"), "wb").write(b"2zoq" + inner[4:8] + struct.pack("<I", len(inner)) + bz2.compress(inner))
    assert (qoi_decode(plain)[2] == arr).all()
    write_rgba(os.path.join(out, "py.rgba"), arr)
    print(" ".join(sorted(used)))

cmd = sys.argv[1]
if cmd == "fixtures":
    fixtures(sys.argv[2])
elif cmd == "qoi-make":
    qoi_make(sys.argv[2])
elif cmd == "png-pixels":
    im = Image.open(sys.argv[2])
    print(im.mode, im.size[0], im.size[1], im.tobytes().hex())
elif cmd == "qoi-decode":
    for name in sys.argv[2:]:
        w, h, a = qoi_decode(open(name, "rb").read())
        write_rgba(name + ".rgba", a)
print("done")
)PY";

// Runs the oracle with the arguments; its standard output.
inline std::string RunOracle(const std::string& arguments)
{
    // One temporary directory for the whole process; it holds the script across calls.
    static testsupport::TempDir dir;
    // The static initialiser writes the script the first time RunOracle runs and never again; the
    // comma turns the write into a bool.
    static const bool written = (testsupport::WriteText(dir.Path() + "/oracle.py", kOracle), true);
    (void)written;
    // Arguments go in unquoted, so callers quote paths themselves; 2>&1 folds Python errors into
    // the returned text, and a run that reaches its end prints "done" last, which callers look
    // for.
    return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/oracle.py' " + arguments + " 2>&1");
}

// Width and height stay -1 until a file is read, so a missing or short oracle file shows up as a
// non-positive width.
struct Image {
    int width = -1;
    int height = -1;
    // RGBA bytes, four per pixel, top row first, as the oracle writes its numpy arrays.
    std::vector<uint8_t> pixels;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // The whole file's text, copied byte for byte.
    const std::string text = testsupport::ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// An oracle .rgba file.
inline Image ReadRGBA(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    Image image;
    // Fewer than eight bytes cannot hold the two sizes, and the image stays at -1 by -1.
    if (bytes.size() < 8) return image;
    uint32_t size[2];
    // The two u32 sizes the oracle packs first, width then height.
    std::memcpy(size, bytes.data(), 8);
    image.width = static_cast<int>(size[0]);
    image.height = static_cast<int>(size[1]);
    // Everything after the sizes is pixels; callers compare sizes and pixel counts themselves.
    image.pixels.assign(bytes.begin() + 8, bytes.end());
    return image;
}

}  // namespace imagetest
