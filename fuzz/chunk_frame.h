// A data file made by the writer around chunks whose data a fuzz target supplies, so the fuzzer
// reaches the readers of those chunks instead of dying at the header. Each such chunk (an area)
// has a fixed capacity in the file: the data given ends the chunk and a "DAFL" chunk, which the
// loader skips, fills the rest. Every other chunk and every pooled text thus keeps its file
// offset whatever the data's length, and offsets inside the data stay meaningful across runs.
// The seed maker builds the same frame with real chunks in the areas and keeps their data.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace fuzzframe {

struct Area {
    const char* tag;
    uint32_t capacity;  // bytes of chunk data reserved, a multiple of 4
};

// Writes area i's chunk into the writer and returns it (empty in the targets' frame, a real
// chunk in the seed maker's).
using AreaWriter = std::function<vxdf::Chunk&(size_t area, vxdf::Writer& w)>;
// Writes the frame's own chunks and calls `area` once for each area, in order.
using FrameWriter = std::function<void(vxdf::Writer& w, const AreaWriter& area)>;

struct Layout {
    std::vector<uint8_t> file;
    std::vector<uint32_t> dataAt;  // file offset of each area's chunk data
    std::vector<uint32_t> used;    // bytes the area writer put in each area (4-byte aligned)
};

// Texts the frame pools first, in this order, so that chunks written into the areas find them at
// the same offsets in every build of the frame.
inline void PoolTexts(vxdf::Writer& w, const std::vector<std::string>& texts)
{
    for (const std::string& t : texts) w.Pool(t);
}

inline Layout Build(const std::vector<Area>& areas, const FrameWriter& frame, const AreaWriter& write)
{
    vxdf::Writer w;
    Layout out;
    std::vector<vxdf::Label> starts(areas.size());
    out.used.assign(areas.size(), 0);
    size_t next = 0;
    const AreaWriter padded = [&](size_t i, vxdf::Writer& writer) -> vxdf::Chunk& {
        if (i != next++) throw std::logic_error("areas must be written once each, in order");
        vxdf::Chunk& c = write(i, writer);
        c.Align4();
        out.used[i] = static_cast<uint32_t>(c.Data().size());
        if (out.used[i] + 8 > areas[i].capacity)
            throw std::length_error(std::string("chunk too large for its area: ") + areas[i].tag);
        c.Zeros(areas[i].capacity - out.used[i]);
        starts[i] = vxdf::Label{c.Index(), 0};
        return c;
    };
    frame(w, padded);
    if (next != areas.size()) throw std::logic_error("an area was not written");
    out.file = w.Finish();
    for (const vxdf::Label& l : starts) out.dataAt.push_back(w.OffsetOf(l));
    return out;
}

// The targets' frame: every area an empty chunk of its tag.
inline Layout BuildEmpty(const std::vector<Area>& areas, const FrameWriter& frame)
{
    return Build(areas, frame, [&areas](size_t i, vxdf::Writer& w) -> vxdf::Chunk& { return w.Add(areas[i].tag); });
}

inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Part {
    const uint8_t* data;
    size_t size;
};

// The frame's file with the parts as the areas' data; false when a part does not fit its area.
inline bool Splice(const Layout& frame, const std::vector<Area>& areas, const std::vector<Part>& parts,
                   std::vector<uint8_t>& out)
{
    out = frame.file;
    for (size_t i = 0; i < areas.size(); ++i) {
        const size_t n = parts[i].size;
        const size_t aligned = (n + 3) & ~size_t{3};
        const uint32_t capacity = areas[i].capacity;
        if (aligned + 8 > capacity) return false;
        uint8_t* data = out.data() + frame.dataAt[i];
        if (n != 0) std::memcpy(data, parts[i].data, n);
        std::memset(data + n, 0, capacity - n);
        PutU32(data - 4, static_cast<uint32_t>(aligned));
        std::memcpy(data + aligned, "DAFL", 4);
        PutU32(data + aligned + 4, static_cast<uint32_t>(capacity - aligned - 8));
    }
    return true;
}

// A fuzz input holding several areas' data: a 16-bit little-endian length for each area but the
// last, then the data one after another; the last area takes the rest. False when the lengths
// claim more than there is.
inline bool SplitParts(const uint8_t* data, size_t size, size_t count, std::vector<Part>& parts)
{
    parts.clear();
    const size_t head = 2 * (count - 1);
    if (size < head) return false;
    size_t at = head;
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t n = data[2 * i] | (static_cast<size_t>(data[2 * i + 1]) << 8);
        if (n > size - at) return false;
        parts.push_back({data + at, n});
        at += n;
    }
    parts.push_back({data + at, size - at});
    return true;
}

// The inverse of SplitParts, for the seed maker.
inline std::vector<uint8_t> JoinParts(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].size() > 0xFFFF) throw std::length_error("part too long for its 16-bit length");
        out.push_back(static_cast<uint8_t>(parts[i].size()));
        out.push_back(static_cast<uint8_t>(parts[i].size() >> 8));
    }
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace fuzzframe
