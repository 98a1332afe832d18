/*
 * Builds and reads a table of built-in resources held in memory. The table starts with a count
 * word, followed by a size/offset pair for each entry. Every entry starts on a 128-byte boundary,
 * and offsets are measured from the start of the table. BuiltinTable draws the images once and
 * packs them with Layout. Init then records a table in ms_pBase, which Load, Size, MemoryInRomDisk
 * and LoadTexture all read. Until Init has run, Count sees no table, so those calls return null, 0
 * or false.
 */
#include "runner/rom_disk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "draw/builtin_fonts.h"
#include "gfx/texture.h"

const uint8_t* RomDisk::ms_pBase = nullptr;
uint32_t RomDisk::ms_size = 0;

namespace {
constexpr size_t kAlignment = 128;

// A null base counts as an empty table.
int32_t Count(const uint8_t* base)
{
    int32_t n = 0;
    if (base != nullptr) std::memcpy(&n, base, 4);
    return n;
}

constexpr int kShapeSize = 64;

// Deterministic value noise in [0, 1] on a lattice of the given cell size, smoothly interpolated.
float Noise(int x, int y, int cell, uint32_t seed)
{
    // Integer hashing of the lattice corner and the seed gives a fixed value in [0, 1], so the
    // same seed always draws the same pattern.
    auto lattice = [seed](int i, int j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const int i = x / cell, j = y / cell;
    const float fx = static_cast<float>(x % cell) / static_cast<float>(cell);
    const float fy = static_cast<float>(y % cell) / static_cast<float>(cell);
    // The fractions are smoothed with the curve f*f*(3-2f). Example: x = 20 with cell 16 gives i =
    // 1, fx = 0.25 and sx = 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx;
    const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Coverage in [0, 1] of particle shape k (0 pixel .. 13 snow) at pixel (x, y) of the 64 x 64 image.
float ShapeAlpha(int k, int x, int y)
{
    // dx and dy run over [-1, 1] at the pixel centres; x = 0 gives -0.984375.
    const float dx = (static_cast<float>(x) + 0.5f - 32.0f) / 32.0f;
    const float dy = (static_cast<float>(y) + 0.5f - 32.0f) / 32.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    // The argument is a distance in unit coordinates. Multiplying by 32 turns it into pixels, so
    // the edge fades over about one pixel, and a pixel centred exactly on the boundary gets 0.5.
    auto edge = [](float distanceInside) { return std::clamp(distanceInside * 32.0f + 0.5f, 0.0f, 1.0f); };
    auto fade = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    auto cloudy = [&](uint32_t seed, float softness) {
        const float n = 0.6f * Noise(x, y, 16, seed) + 0.4f * Noise(x, y, 8, seed + 1);
        return fade((1.0f - r) * softness) * fade(n * 1.6f - 0.2f);
    };
    switch (k) {
    case 0: return std::fabs(dx) < 0.07f && std::fabs(dy) < 0.07f ? 1.0f : 0.0f;  // pixel
    case 1: return edge(1.0f - r);                                                   // disk
    case 2: return 1.0f;                                                             // square
    case 3: return edge(0.06f - std::fabs(dy)) * fade((1.0f - std::fabs(dx)) * 4.0f);  // line
    case 4: return edge(0.35f + 0.6f * std::pow(std::fabs(std::cos(2.5f * angle)), 4.0f) - r);  // star
    case 5: return edge(0.06f - std::fabs(r - 0.9f));                               // circle
    case 6: return fade(1.0f - std::fabs(r - 0.65f) / 0.3f);                       // ring
    case 7: return r < 1.0f ? std::sqrt(1.0f - r * r) : 0.0f;                      // sphere
    case 8: return fade(std::pow(fade(1.0f - r), 3.0f) +                            // flare
                        fade(1.0f - r) * fade(1.0f - std::min(std::fabs(dx), std::fabs(dy)) * 12.0f));
    case 9: return fade(1.0f - r) * fade(1.0f - std::min(std::fabs(dx), std::fabs(dy)) * 8.0f);  // spark
    case 10: return fade(cloudy(10, 3.0f) * 1.5f);                                 // explosion
    case 11: return cloudy(11, 1.5f);                                               // cloud
    case 12: return cloudy(12, 1.0f) * 0.6f;                                        // smoke
    case 13: {                                                                      // snow
        // The angle is folded into a 60-degree sector centred on 0, which repeats one thin arm six
        // times.
        const float arm = std::fmod(angle + 2.0f * 3.1415927f, 3.1415927f / 3.0f) - 3.1415927f / 6.0f;
        return edge(0.05f - std::fabs(std::sin(arm)) * r) * edge(0.95f - r);
    }
    default: return 0.0f;
    }
}

// A raw image entry: "RAW ", width, height, a zero word, then white pixels of the given alpha.
template <typename Alpha> std::vector<uint8_t> RawImage(int width, int height, Alpha alpha)
{
    // Every byte starts as 0xFF, so RGB is white, and only the fourth byte of each pixel is then
    // overwritten with alpha. A 64 x 64 image takes 16 + 16384 = 16400 bytes.
    std::vector<uint8_t> image(16 + static_cast<size_t>(width) * height * 4, 0xFF);
    const uint32_t header[4] = {0x20574152u, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0};
    std::memcpy(image.data(), header, sizeof header);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[16 + (static_cast<size_t>(y) * width + x) * 4 + 3] = static_cast<uint8_t>(std::lround(alpha(x, y) * 255.0f));
    return image;
}

// The default cursor: a white arrow with a black edge, its tip (the hot spot) at the centre of the
// 64 x 64 image, since the cursor quad is drawn centred on the mouse.
constexpr int kCursorSize = 64;

bool InArrow(float x, float y)
{
    // The outline in pixels from the tip, clockwise.
    static const float kOutline[][2] = {{0, 0}, {14, 14}, {8.5f, 14.5f}, {12, 22}, {9.5f, 23}, {6, 15.5f}, {0, 20}};
    constexpr int n = sizeof kOutline / sizeof kOutline[0];
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float xi = kOutline[i][0], yi = kOutline[i][1], xj = kOutline[j][0], yj = kOutline[j][1];
        // This is an even-odd crossing test: a ray going right from the point toggles inside at
        // each outline edge it crosses.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// Straight RGBA rows, top first.
std::vector<uint8_t> CursorPixels()
{
    constexpr int hot = kCursorSize / 2;
    // Shifting by half the image size puts the outline's tip at pixel (32, 32).
    auto fill = [](int x, int y) { return InArrow(static_cast<float>(x - hot) + 0.5f, static_cast<float>(y - hot) + 0.5f); };
    std::vector<uint8_t> rgba(static_cast<size_t>(kCursorSize) * kCursorSize * 4, 0);
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge = edge || fill(x + dx, y + dy);
            if (!edge) continue;
            const uint8_t shade = fill(x, y) ? 0xFF : 0x00;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kCursorSize + x) * 4];
            p[0] = p[1] = p[2] = shade;
            p[3] = 0xFF;
        }
    return rgba;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutPNGChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBE32(out, static_cast<uint32_t>(data.size()));
    const size_t body = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, as PNG requires, so body marks
    // where the type begins.
    PutBE32(out, static_cast<uint32_t>(crc32(0, out.data() + body, static_cast<uInt>(out.size() - body))));
}

// An 8-bit RGBA PNG file of the pixels (no row filters).
std::vector<uint8_t> EncodePNG(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> rows;
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Every row starts with filter byte 0 (none), which the format needs even when no
        // filtering is used.
        rows.push_back(0);
        rows.insert(rows.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                    rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    // compress2 writes a zlib stream, which is the form IDAT data takes.
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);
    std::vector<uint8_t> header;
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 6 mean RGBA; compression, filter and interlace are all 0.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutPNGChunk(png, "IHDR", header);
    PutPNGChunk(png, "IDAT", packed);
    PutPNGChunk(png, "IEND", {});
    return png;
}

template <typename T> T Field(const uint8_t* base, int i, int at)
{
    T v{};
    // Entry i's pair starts at 4 + 8i: the size is at +0 and the offset, from the table start, is
    // at +4.
    std::memcpy(&v, base + 4 + 8 * static_cast<size_t>(i) + at, 4);
    return v;
}
}  // namespace

void RomDisk::Init(const uint8_t* table)
{
    ms_pBase = table;
    ms_size = 0;
    // ms_size adds up entry sizes only, not the alignment padding between entries.
    for (int i = 0; i < Count(table); ++i) ms_size += Field<uint32_t>(table, i, 0);
}

const uint8_t* RomDisk::Load(int i)
{
    if (i < 0 || i >= Count(ms_pBase)) return nullptr;
    return ms_pBase + Field<int32_t>(ms_pBase, i, 4);
}

uint32_t RomDisk::Size(int i)
{
    if (i < 0 || i >= Count(ms_pBase)) return 0;
    return Field<uint32_t>(ms_pBase, i, 0);
}

bool RomDisk::MemoryInRomDisk(const void* address)
{
    const auto* p = static_cast<const uint8_t*>(address);
    for (int i = 0; ms_pBase != nullptr && i < Count(ms_pBase); ++i) {
        const uint8_t* entry = Load(i);
        // Only each entry's own bytes count; the padding after an entry is not part of the disk.
        if (p >= entry && p < entry + Size(i)) return true;
    }
    return false;
}

Texture* RomDisk::LoadTexture(int n)
{
    // An index out of range passes a null pointer with size 0.
    return Graphics::CreateTextureFromFile(const_cast<uint8_t*>(Load(n)), static_cast<int>(Size(n)), nullptr, 0, false);
}

std::vector<uint8_t> RomDisk::Layout(const std::vector<std::vector<uint8_t>>& entries)
{
    const auto n = static_cast<int32_t>(entries.size());
    auto align = [](size_t at) { return (at + kAlignment - 1) / kAlignment * kAlignment; };
    // Example with the 17 built-in entries: the header takes 4 + 136 = 140 bytes, which aligns to
    // 256, so entry 0 starts at 256. Entry 0 is 16400 bytes long, so entry 1 starts at 16656
    // rounded up, which is 16768.
    std::vector<uint8_t> table(align(4 + 8 * entries.size()), 0);
    std::memcpy(table.data(), &n, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto size = static_cast<uint32_t>(entries[i].size());
        const auto offset = static_cast<int32_t>(table.size());
        std::memcpy(table.data() + 4 + 8 * i, &size, 4);
        std::memcpy(table.data() + 8 + 8 * i, &offset, 4);
        table.insert(table.end(), entries[i].begin(), entries[i].end());
        table.resize(align(table.size()), 0);
    }
    return table;
}

const uint8_t* RomDisk::BuiltinTable()
{
    // Entry 0 is plain white, entries 1-14 the particle shapes, 16 the default cursor, drawn
    // here; entry 15 is the debug font's image, generated at build time.
    static const std::vector<uint8_t> table = [] {
        std::vector<std::vector<uint8_t>> entries;
        entries.push_back(RawImage(kShapeSize, kShapeSize, [](int, int) { return 1.0f; }));
        for (int k = 0; k < 14; ++k)
            entries.push_back(RawImage(kShapeSize, kShapeSize, [k](int x, int y) { return ShapeAlpha(k, x, y); }));
        entries.emplace_back(g_DebugFontPNG, g_DebugFontPNG + g_DebugFontPNGSize);
        entries.push_back(EncodePNG(CursorPixels(), kCursorSize, kCursorSize));
        return Layout(entries);
    }();
    return table.data();
}
