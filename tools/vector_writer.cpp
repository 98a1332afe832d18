/*
 * Serializes a vector block into a little-endian byte buffer through the local Out class. The
 * block is a header with the JPEG tables, a dictionary of shape and bitmap items, frame and mask
 * headers, the frames of placed objects and run-length masks. The version decides which words
 * exist: fill fringes from 5, line fringes from 6, and gradient page entries and page-entry
 * bitmaps from 8. The version passes unchanged from WriteVectorBlock into WriteItem, WriteFill and
 * WriteMesh. The remaining helpers build rectangle meshes, single-fill shapes, placements and mask
 * streams for composing blocks in code.
 */
#include "vector_writer.h"

#include <cstring>

namespace vxdf {

namespace {

// Out accumulates every word in data, least significant byte first.
class Out {
public:
    std::vector<uint8_t> data;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        uint32_t u;
        // This copies the float's bit pattern, so 1.0f is written as 0x3F800000.
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Floats(const std::vector<float>& v)
    {
        for (float f : v) F32(f);
    }
    void Words(const std::vector<uint32_t>& v)
    {
        for (uint32_t w : v) U32(w);
    }
    void Bytes(const std::vector<uint8_t>& v) { data.insert(data.end(), v.begin(), v.end()); }
    void Align4()
    {
        while (data.size() % 4 != 0) data.push_back(0);
    }
    void Matrix(const VecMatrix& m)
    {
        // Only six values are written: missing ones as 0, extras ignored. The fixed row 0, 0, 1
        // then completes a 3×3 matrix.
        for (int i = 0; i < 6; ++i) F32(i < static_cast<int>(m.size()) ? m[i] : 0.0f);
        F32(0);
        F32(0);
        F32(1);
    }
};

void WriteMesh(Out& o, int version, const VecMesh& m)
{
    o.S32(m.firstStyle);
    o.S32(m.fillStyle);
    o.S32(m.lineStyle);
    // The counts are in pairs or triangles; a RectMesh's 8 floats give 4 vertices and its 6
    // indices give 2 triangles. Integer division drops a trailing partial group.
    o.U32(static_cast<uint32_t>(m.fillVerts.size() / 2));
    o.U32(static_cast<uint32_t>(m.edgePairs.size() / 2));
    o.U32(static_cast<uint32_t>(m.fillTris.size() / 3));
    o.U32(static_cast<uint32_t>(m.lineVerts.size() / 2));
    o.U32(static_cast<uint32_t>(m.lineTris.size() / 3));
    // All counts come before all arrays, so each fringe count and its arrays are gated by the same
    // flag.
    const bool fillAA = version >= 5, lineAA = version >= 6;
    if (fillAA) {
        o.U32(static_cast<uint32_t>(m.fillAAEdges.size() / 2));
        o.U32(static_cast<uint32_t>(m.fillAAOffsets.size() / 2));
    }
    if (lineAA) {
        o.U32(static_cast<uint32_t>(m.lineAAEdges.size() / 2));
        o.U32(static_cast<uint32_t>(m.lineAAOffsets.size() / 2));
    }
    o.Floats(m.fillVerts);
    o.Words(m.edgePairs);
    o.Words(m.fillTris);
    o.Floats(m.lineVerts);
    o.Words(m.lineTris);
    if (fillAA) {
        o.Words(m.fillAAEdges);
        o.Floats(m.fillAAOffsets);
    }
    if (lineAA) {
        o.Words(m.lineAAEdges);
        o.Floats(m.lineAAOffsets);
    }
}

void WriteFill(Out& o, int version, const VecFill& f)
{
    o.S32(f.type);
    // Any other type writes only its type word.
    if (f.type == 1) {
        o.U32(f.colour);
    } else if (f.type == 2) {
        o.S32(f.kind);
        if (version >= 8) o.S32(f.tpe);
        o.Matrix(f.matrix);
        o.S32(static_cast<int32_t>(f.records.size()));
        for (const auto& [ratio, colour] : f.records) {
            o.S32(ratio);
            o.U32(colour);
        }
    } else if (f.type == 3) {
        o.S32(f.kind);
        o.S32(f.bitmapId);
        o.Matrix(f.matrix);
    }
}

void WriteItem(Out& o, int version, const VecItem& item)
{
    o.S32(item.type);
    o.S32(item.id);
    if (item.type == 1) {
        for (float b : item.bounds) o.F32(b);
        o.S32(static_cast<int32_t>(item.subshapes.size()));
        for (const VecSubshape& s : item.subshapes) {
            o.S32(static_cast<int32_t>(s.fills.size()));
            o.S32(static_cast<int32_t>(s.lineColours.size()));
            o.S32(static_cast<int32_t>(s.meshes.size()));
            for (const VecFill& f : s.fills) WriteFill(o, version, f);
            o.Words(s.lineColours);
            for (const VecMesh& m : s.meshes) WriteMesh(o, version, m);
        }
    } else if (item.type == 2) {
        // From version 8 a bitmap is three zero words and its page entry, with no pixel data.
        if (version >= 8) {
            o.S32(0);
            o.S32(0);
            o.S32(0);
            o.S32(item.tpe);
            return;
        }
        o.S32(item.format);
        o.S32(item.width);
        o.S32(item.height);
        o.S32(static_cast<int32_t>(item.image.size()));
        o.S32(static_cast<int32_t>(item.alpha.size()));
        o.S32(static_cast<int32_t>(item.palette.size()));
        o.Bytes(item.image);
        o.Bytes(item.alpha);
        o.Bytes(item.palette);
        // Padding comes once, after all three blocks.
        o.Align4();
    }
}

}  // namespace

VecMatrix VecIdentity()
{
    return {1, 0, 0, 0, 1, 0};
}

std::vector<uint8_t> WriteVectorBlock(const VectorBlock& b)
{
    Out o;
    const uint32_t tables = static_cast<uint32_t>(b.jpegTables.size());
    // Version 4 writes only the table length. Otherwise the top bit is set and the version
    // follows; version 8 with 10 table bytes gives 0x8000000A, then 8.
    if (b.version == 4 && tables < 0x80000000u) {
        o.U32(tables);
    } else {
        o.U32(tables | 0x80000000u);
        o.S32(b.version);
    }
    o.Bytes(b.jpegTables);
    o.Align4();
    o.S32(static_cast<int32_t>(b.items.size()));
    for (const VecItem& item : b.items) WriteItem(o, b.version, item);
    o.S32(b.kept);
    // The frame count precedes the block bounds and mask header, but the frames themselves are
    // written only after the mask dimensions.
    o.S32(static_cast<int32_t>(b.frames.size()));
    for (float f : b.bounds) o.F32(f);
    o.S32(static_cast<int32_t>(b.masks.size()));
    o.S32(b.maskWidth);
    o.S32(b.maskHeight);
    for (const VecFrame& f : b.frames) {
        o.S32(static_cast<int32_t>(f.objects.size()));
        for (float v : f.bounds) o.F32(v);
        for (const VecObject& obj : f.objects) {
            o.S32(obj.drawn);
            o.S32(obj.dictIndex);
            o.S32(obj.depth);
            o.S32(obj.clipDepth);
            for (int32_t v : obj.mul) o.S32(v);
            for (int32_t v : obj.add) o.S32(v);
            for (float v : obj.bounds) o.F32(v);
            o.Matrix(obj.matrix);
        }
    }
    for (const std::vector<uint8_t>& m : b.masks) {
        // Each mask is length, bytes and padding, so the next mask starts on a word boundary.
        o.U32(static_cast<uint32_t>(m.size()));
        o.Bytes(m);
        o.Align4();
    }
    return o.data;
}

VecMesh RectMesh(float x0, float y0, float x1, float y1, int32_t fill)
{
    VecMesh m;
    m.fillStyle = fill;
    // The corners are in order (x0,y0), (x1,y0), (x1,y1), (x0,y1). The triangles 0-1-2 and 0-2-3
    // split the rectangle along the 0–2 diagonal.
    m.fillVerts = {x0, y0, x1, y0, x1, y1, x0, y1};
    m.fillTris = {0, 1, 2, 0, 2, 3};
    m.edgePairs = {0, 1, 1, 2, 2, 3, 3, 0};
    m.fillAAEdges = m.edgePairs;
    // One pair per corner, each ±1 in x and y pointing away from the opposite corner when x0 < x1
    // and y0 < y1.
    m.fillAAOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    return m;
}

VecObject PlaceItem(int32_t dictIndex, int32_t depth, int32_t clipDepth)
{
    VecObject o;
    o.dictIndex = dictIndex;
    o.depth = depth;
    o.clipDepth = clipDepth;
    return o;
}

VecItem RectShape(int32_t id, const VecFill& fill, const std::vector<std::vector<float>>& rects)
{
    VecItem item;
    item.type = 1;
    item.id = id;
    VecSubshape s;
    s.fills = {fill};
    // Each inner vector is read as x0, y0, x1, y1, and every mesh uses style 0, the single fill.
    for (const auto& r : rects) s.meshes.push_back(RectMesh(r[0], r[1], r[2], r[3], 0));
    item.subshapes = {s};
    return item;
}

std::vector<uint8_t> RunLengthMask(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> out;
    bool have = false, value = false;
    int run = 0;
    auto flush = [&]() {
        // Each byte holds the value in bit 7 and run − 1 in the low 7 bits, so five solid cells
        // give 0x84.
        if (have) out.push_back(static_cast<uint8_t>((value ? 0x80 : 0) | (run - 1)));
    };
    // The rows are read as one stream, so a run can continue across a row boundary.
    for (const std::string& row : rows)
        for (char c : row) {
            const bool v = c == '#';
            // A run is capped at 128 cells, the most 7 bits can hold as run − 1, and a new byte
            // then starts.
            if (have && v == value && run < 128) {
                ++run;
                continue;
            }
            flush();
            have = true;
            value = v;
            run = 1;
        }
    flush();
    return out;
}

}  // namespace vxdf
