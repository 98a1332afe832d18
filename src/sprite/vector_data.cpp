// Reading a vector data block (from a sprite record or a ".vxs" file) into the sprite's
// dictionary and timeline, and freeing them again. The block is outside input: every count and
// length is checked against its end before it is used, and a block that does not hold together
// is refused whole.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include "buffer/load_save.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

namespace {

// Holds the reason for the last refused block, including the byte offset. It is cleared at the
// start of each build and is empty after a build that succeeds. Messages longer than the buffer
// are cut off by `snprintf`.
char g_lastError[256] = "";

// Above this a mask set is damage, not art: the block would claim memory it never fills.
constexpr uint64_t kMaxMaskBytes = uint64_t{256} << 20;
// Each side of a collision mask must lie between 0 and this value.
constexpr int32_t kMaxMaskSide = 32767;
// Each timeline object is 12 words, 4 bound floats and 9 matrix floats, which gives 48 + 16 + 36 =
// 100 bytes.
constexpr size_t kObjectBytes = 100;

// A count of 0 gives null with nothing allocated, so every empty list in the sprite data stays a
// null pointer. Otherwise each item is value-initialised in place.
template <typename T> T* NewZeroed(size_t count = 1)
{
    if (count == 0) return nullptr;
    void* p = MemoryManager::Alloc(sizeof(T) * count, __FILE__, __LINE__, true);
    T* items = static_cast<T*>(p);
    for (size_t i = 0; i < count; ++i) new (items + i) T();
    return items;
}

// The cursor walks from the block's start towards its end. Every read first checks that its bytes
// lie before the end, and a failed read leaves the cursor where it was.
class BlockReader {
public:
    BlockReader(const uint8_t* p, size_t n) : m_start(p), m_p(p), m_end(p + n) {}

    // Records the message together with the cursor's offset at the moment of failure. It always
    // returns false, so callers can end with `return r.Fail(...)`.
    template <typename... A> bool Fail(const char* format, A... args)
    {
        char text[200];
        std::snprintf(text, sizeof text, format, args...);
        std::snprintf(g_lastError, sizeof g_lastError, "%s (at byte %zu)", text, Offset());
        return false;
    }
    size_t Offset() const { return static_cast<size_t>(m_p - m_start); }
    size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }
    const uint8_t* Position() const { return m_p; }

    // The comparison is done in 64 bits, so a huge claimed size cannot wrap around and pass. For
    // example, with 10 bytes left, asking for 12 fails.
    bool Need(uint64_t bytes, const char* what)
    {
        if (bytes <= Remaining()) return true;
        return Fail("%s runs past the end of the block", what);
    }
    bool U32(uint32_t& out, const char* what)
    {
        if (!Need(4, what)) return false;
        // `memcpy` copies the four bytes unchanged, so the value is read whatever the block's
        // alignment.
        std::memcpy(&out, m_p, 4);
        m_p += 4;
        return true;
    }
    bool S32(int32_t& out, const char* what)
    {
        uint32_t u = 0;
        if (!U32(u, what)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& out, const char* what)
    {
        uint32_t u = 0;
        if (!U32(u, what)) return false;
        std::memcpy(&out, &u, 4);
        return true;
    }
    bool Floats(float* out, int n, const char* what)
    {
        if (!Need(uint64_t{4} * static_cast<uint64_t>(n), what)) return false;
        std::memcpy(out, m_p, 4 * static_cast<size_t>(n));
        m_p += 4 * static_cast<size_t>(n);
        return true;
    }
    // A count followed by that many records of `size` bytes must fit.
    bool Count(int32_t& out, uint64_t size, const char* what)
    {
        if (!S32(out, what)) return false;
        if (out < 0) return Fail("%s is negative (%d)", what, out);
        return Need(static_cast<uint64_t>(out) * size, what);
    }
    bool Skip(uint64_t n, const char* what)
    {
        if (!Need(n, what)) return false;
        m_p += n;
        return true;
    }
    // The 3 x 3 matrix (a, b, tx, c, d, ty and three unread floats) as a row-vector matrix.
    bool Matrix(vxMatrix& m, const char* what)
    {
        float f[9];
        if (!Floats(f, 9, what)) return false;
        std::memset(m.m, 0, sizeof m.m);
        m.m[0] = f[0];
        m.m[4] = f[1];
        m.m[12] = f[2];
        m.m[1] = f[3];
        m.m[5] = f[4];
        m.m[13] = f[5];
        m.m[10] = m.m[15] = 1.0f;
        return true;
    }

private:
    const uint8_t* m_start;
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// Rounds up to the next multiple of 4; for example 5 becomes 8 and 8 stays 8.
size_t Pad4(size_t n)
{
    return (n + 3) & ~size_t{3};
}

// count float pairs.
bool ReadPairs(BlockReader& r, uint32_t count, float*& out, const char* what)
{
    // A count of 0 leaves `out` untouched. The size is checked before allocating, so a damaged
    // count never reserves memory.
    if (count == 0) return true;
    if (!r.Need(uint64_t{8} * count, what)) return false;
    out = NewZeroed<float>(size_t{2} * count);
    return r.Floats(out, static_cast<int>(2 * count), what);
}

// count groups of `per` indices stored as 32-bit words, kept to their low 16 bits, each of which
// must name one of `limit` vertices.
bool ReadIndices(BlockReader& r, uint32_t count, int per, uint32_t limit, uint16_t*& out, const char* what)
{
    // Space for every word is checked once up front, so the reads in the loop can't run short. The
    // array is stored in `out` before checking, so on a bad index it is still freed with the rest
    // of the sprite.
    if (count == 0) return true;
    const uint64_t n = uint64_t{count} * static_cast<uint64_t>(per);
    if (!r.Need(n * 4, what)) return false;
    out = NewZeroed<uint16_t>(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t word = 0;
        r.U32(word, what);
        out[i] = static_cast<uint16_t>(word & 0xFFFF);
        // Only the low 16 bits are compared; for example, with a limit of 4, the word 0x00010002
        // is kept as 2 and accepted.
        if (out[i] >= limit) return r.Fail("%s names vertex %u of %u", what, out[i], limit);
    }
    return true;
}

bool ReadMesh(BlockReader& r, int version, SWF_Mesh& m)
{
    uint32_t head[12] = {};
    // Versions below 5 carry 8 head words, version 5 carries 10 and later versions carry 12.
    // Counts a version does not carry stay 0, so their arrays are neither read nor allocated.
    const int words = version < 5 ? 8 : version < 6 ? 10 : 12;
    for (int i = 0; i < words; ++i)
        if (!r.U32(head[i], "mesh head")) return false;
    m.firstStyle = static_cast<int32_t>(head[0]);
    m.fillStyle = static_cast<int32_t>(head[1]);
    m.lineStyle = static_cast<int32_t>(head[2]);
    m.numFillVerts = head[3];
    m.numEdgePairs = head[4];
    m.numFillTris = head[5];
    m.numLineVerts = head[6];
    m.numLineTris = head[7];
    m.numFillAAEdges = head[8];
    m.numFillAAOffsets = head[9];
    m.numLineAAEdges = head[10];
    m.numLineAAOffsets = head[11];
    // Outward steps are per fill vertex; an array of another length would move vertices that do
    // not exist or leave some unmoved.
    if (m.numFillAAOffsets != 0 && m.numFillAAOffsets != m.numFillVerts)
        return r.Fail("mesh has %u fill fringe offsets for %u vertices", m.numFillAAOffsets, m.numFillVerts);
    if (m.numLineAAOffsets != 0 && m.numLineAAOffsets != m.numLineVerts)
        return r.Fail("mesh has %u line fringe offsets for %u vertices", m.numLineAAOffsets, m.numLineVerts);
    // The arrays are read in this fixed order, so each index list is checked against a vertex
    // count that has already been read.
    return ReadPairs(r, m.numFillVerts, m.pFillVerts, "fill vertices") &&
           ReadIndices(r, m.numEdgePairs, 2, m.numFillVerts, m.pEdgePairs, "edge pairs") &&
           ReadIndices(r, m.numFillTris, 3, m.numFillVerts, m.pFillTris, "fill triangles") &&
           ReadPairs(r, m.numLineVerts, m.pLineVerts, "line vertices") &&
           ReadIndices(r, m.numLineTris, 3, m.numLineVerts, m.pLineTris, "line triangles") &&
           ReadIndices(r, m.numFillAAEdges, 2, m.numFillVerts, m.pFillAAEdges, "fill fringe edges") &&
           ReadPairs(r, m.numFillAAOffsets, m.pFillAAOffsets, "fill fringe offsets") &&
           ReadIndices(r, m.numLineAAEdges, 2, m.numLineVerts, m.pLineAAEdges, "line fringe edges") &&
           ReadPairs(r, m.numLineAAOffsets, m.pLineAAOffsets, "line fringe offsets");
}

bool ReadFillStyle(BlockReader& r, int version, SWF_DictionaryItem** dictionary, int itemIndex,
                   SWF_FillStyleData*& out)
{
    // Each known fill type stores its new style in `out` before reading further, so a read that
    // fails part-way still leaves the style reachable for freeing.
    int32_t type = 0;
    if (!r.S32(type, "fill type")) return false;
    if (type == SWF_FILL_SOLID) {
        auto* solid = NewZeroed<SWF_SolidFillStyleData>();
        solid->type = type;
        out = solid;
        return r.U32(solid->colour, "solid colour");
    }
    if (type == SWF_FILL_GRADIENT) {
        auto* g = NewZeroed<SWF_GradientFillStyleData>();
        g->type = type;
        out = g;
        if (!r.S32(g->kind, "gradient kind")) return false;
        if (version >= 8 && !r.S32(g->tpe, "gradient page entry")) return false;
        // The record count reserves 8 bytes per record, so the unchecked reads in the loop below
        // stay inside the block.
        if (!r.Matrix(g->matrix, "gradient matrix") || !r.Count(g->numRecords, 8, "gradient record count"))
            return false;
        g->pRecords = NewZeroed<SWF_GradientRecord>(static_cast<size_t>(g->numRecords));
        for (int i = 0; i < g->numRecords; ++i) {
            r.S32(g->pRecords[i].ratio, "gradient record");
            r.U32(g->pRecords[i].colour, "gradient record");
        }
        CSprite::SetupGradientTexture(g);
        return true;
    }
    if (type == SWF_FILL_BITMAP) {
        auto* b = NewZeroed<SWF_BitmapFillStyleData>();
        b->type = type;
        out = b;
        if (!r.S32(b->kind, "bitmap fill kind") || !r.S32(b->bitmapId, "bitmap id") ||
            !r.Matrix(b->matrix, "bitmap matrix"))
            return false;
        b->dictIndex = -1;
        // Only items earlier in the dictionary are searched. A bitmap that appears later leaves
        // `dictIndex` at -1, and with duplicate ids the first match wins.
        for (int i = 0; i < itemIndex; ++i)
            if (dictionary[i] != nullptr && dictionary[i]->id == b->bitmapId) {
                b->dictIndex = i;
                break;
            }
        return true;
    }
    // An unknown fill type gives a null style and still succeeds, having consumed only the type
    // word.
    out = nullptr;
    return true;
}

bool ReadShape(BlockReader& r, int version, SWF_DictionaryItem** dictionary, int itemIndex, SWF_Shape* shape)
{
    int32_t subshapes = 0;
    // Each subshape needs at least 12 bytes for its three counts.
    if (!r.Floats(shape->bounds, 4, "shape bounds") || !r.Count(subshapes, 12, "subshape count")) return false;
    shape->numSubshapes = static_cast<uint32_t>(subshapes);
    shape->pSubshapes = NewZeroed<SWF_Subshape>(shape->numSubshapes);
    for (uint32_t s = 0; s < shape->numSubshapes; ++s) {
        SWF_Subshape& sub = shape->pSubshapes[s];
        int32_t fills = 0, lines = 0, meshes = 0;
        if (!r.Count(fills, 4, "fill style count") || !r.Count(lines, 4, "line style count") ||
            !r.Count(meshes, 32, "mesh count"))
            return false;
        sub.numFillStyles = static_cast<uint32_t>(fills);
        sub.numLineStyles = static_cast<uint32_t>(lines);
        sub.numMeshes = static_cast<uint32_t>(meshes);
        sub.ppFillStyles = NewZeroed<SWF_FillStyleData*>(sub.numFillStyles);
        for (uint32_t f = 0; f < sub.numFillStyles; ++f)
            if (!ReadFillStyle(r, version, dictionary, itemIndex, sub.ppFillStyles[f])) return false;
        if (!r.Need(uint64_t{4} * sub.numLineStyles, "line colours")) return false;
        sub.pLineColours = NewZeroed<uint32_t>(sub.numLineStyles);
        for (uint32_t l = 0; l < sub.numLineStyles; ++l) r.U32(sub.pLineColours[l], "line colours");
        if (!r.Need(uint64_t{32} * sub.numMeshes, "meshes")) return false;
        sub.pMeshes = NewZeroed<SWF_Mesh>(sub.numMeshes);
        for (uint32_t m = 0; m < sub.numMeshes; ++m) {
            if (!ReadMesh(r, version, sub.pMeshes[m])) return false;
            const SWF_Mesh& mesh = sub.pMeshes[m];
            // Negative style indices are let through unchecked; only non-negative ones must name
            // an existing style.
            if (mesh.fillStyle >= 0 && static_cast<uint32_t>(mesh.fillStyle) >= sub.numFillStyles)
                return r.Fail("mesh names fill style %d of %u", mesh.fillStyle, sub.numFillStyles);
            if (mesh.lineStyle >= 0 && static_cast<uint32_t>(mesh.lineStyle) >= sub.numLineStyles)
                return r.Fail("mesh names line style %d of %u", mesh.lineStyle, sub.numLineStyles);
        }
    }
    return true;
}

bool ReadBitmap(BlockReader& r, int version, CSprite& sprite, SWF_Bitmap* bitmap, const uint8_t* jpegTables,
                int jpegLength)
{
    bitmap->textureId = -1;
    bitmap->tpe = -1;
    // From version 8 on, the item holds three ignored words and a page entry, with no pixel data.
    if (version >= 8) {
        int32_t unused[3];
        for (int32_t& u : unused)
            if (!r.S32(u, "bitmap item")) return false;
        return r.S32(bitmap->tpe, "bitmap page entry");
    }
    int32_t w[6] = {};
    for (int32_t& v : w)
        if (!r.S32(v, "bitmap item")) return false;
    uint64_t total = 0;
    // The last three words are the lengths of up to three data blocks. A length of 0 or below
    // contributes no bytes and leaves that block null; for example, lengths 10, 0, 5 give a total
    // of 15, with blocks at offsets 0 and 10.
    for (int i = 3; i < 6; ++i)
        if (w[i] > 0) total += static_cast<uint64_t>(w[i]);
    const uint8_t* start = r.Position();
    if (!r.Need(total, "bitmap data")) return false;
    const uint8_t* blocks[3] = {};
    const uint8_t* p = start;
    for (int i = 0; i < 3; ++i)
        if (w[3 + i] > 0) {
            blocks[i] = p;
            p += w[3 + i];
        }
    // The padding after the last block may be cut off by the block's end: nothing is read there.
    const size_t padded = Pad4(static_cast<size_t>(total));
    r.Skip(padded <= r.Remaining() ? padded : total, "bitmap data");
    sprite.SetupBitmapTexture(bitmap, w[0], w[1], w[2], w[3], w[4], w[5], blocks[0], blocks[1], blocks[2], jpegTables,
                              jpegLength);
    return true;
}

bool ReadTimeline(BlockReader& r, SWF_Timeline* timeline, int32_t& streams, int32_t& maskW, int32_t& maskH)
{
    int32_t frames = 0;
    // Each frame needs at least 20 bytes, for its object count and four bound floats.
    if (!r.S32(timeline->kept, "timeline head") || !r.Count(frames, 20, "frame count") ||
        !r.Floats(timeline->bounds, 4, "timeline bounds") || !r.S32(streams, "mask stream count") ||
        !r.S32(maskW, "mask width") || !r.S32(maskH, "mask height"))
        return false;
    for (float& b : timeline->bounds) b *= g_SWF_twipscale;
    timeline->numFrames = frames;
    timeline->pFrames = NewZeroed<SWF_TimelineFrame>(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        SWF_TimelineFrame& frame = timeline->pFrames[f];
        // After the count is known, the frame's objects are checked as a whole at 100 bytes each,
        // so the object reads below need no checks of their own.
        if (!r.Count(frame.numObjects, 0, "object count") || !r.Floats(frame.bounds, 4, "frame bounds") ||
            !r.Need(kObjectBytes * static_cast<uint64_t>(frame.numObjects), "frame objects"))
            return false;
        for (float& b : frame.bounds) b *= g_SWF_twipscale;
        frame.pObjects = NewZeroed<SWF_TimelineObject>(static_cast<size_t>(frame.numObjects));
        for (int o = 0; o < frame.numObjects; ++o) {
            SWF_TimelineObject& obj = frame.pObjects[o];
            int32_t words[12];
            for (int32_t& v : words) r.S32(v, "object");
            obj.drawn = words[0];
            obj.dictIndex = words[1];
            obj.depth = words[2];
            obj.clipDepth = words[3];
            for (int k = 0; k < 4; ++k) {
                obj.colourMul[k] = words[4 + k];
                obj.colourAdd[k] = words[8 + k];
            }
            // The fringe colour copies the three add terms from index 1 on, and its first term is
            // forced to 0.
            obj.fringeAdd[0] = 0;
            for (int k = 1; k < 4; ++k) obj.fringeAdd[k] = obj.colourAdd[k];
            r.Floats(obj.bounds, 4, "object");
            for (float& b : obj.bounds) b *= g_SWF_twipscale;
            r.Matrix(obj.matrix, "object");
        }
    }
    if (streams < 0) return r.Fail("mask stream count is negative (%d)", streams);
    if (streams > 0) {
        if (maskW < 0 || maskH < 0 || maskW > kMaxMaskSide || maskH > kMaxMaskSide)
            return r.Fail("mask size %d x %d is out of range", maskW, maskH);
        // Each mask row is rounded up to whole bytes; for example, 100 x 50 takes 13 x 50 = 650
        // bytes. The total over all streams must stay under the mask limit.
        const uint64_t bytes = ((static_cast<uint64_t>(maskW) + 7) / 8) * static_cast<uint64_t>(maskH);
        if (bytes * static_cast<uint64_t>(streams) > kMaxMaskBytes)
            return r.Fail("%d masks of %d x %d are too large", streams, maskW, maskH);
    }
    return true;
}

void FreeFillStyle(SWF_FillStyleData* fill)
{
    if (fill == nullptr) return;
    // Only gradients own memory beyond the style struct: their records and any texture id of 0 or
    // more.
    if (fill->type == SWF_FILL_GRADIENT) {
        auto* g = static_cast<SWF_GradientFillStyleData*>(fill);
        MemoryManager::Free(g->pRecords);
        if (g->textureId >= 0) GR_Texture_Free(g->textureId);
    }
    MemoryManager::Free(fill);
}

void FreeShape(SWF_Shape* shape)
{
    // The null checks let a shape that was only partly read be freed without touching arrays that
    // were never allocated.
    for (uint32_t s = 0; s < shape->numSubshapes && shape->pSubshapes != nullptr; ++s) {
        SWF_Subshape& sub = shape->pSubshapes[s];
        for (uint32_t m = 0; m < sub.numMeshes && sub.pMeshes != nullptr; ++m) {
            SWF_Mesh& mesh = sub.pMeshes[m];
            for (const void* a : {static_cast<const void*>(mesh.pFillVerts), static_cast<const void*>(mesh.pEdgePairs),
                                  static_cast<const void*>(mesh.pFillTris), static_cast<const void*>(mesh.pLineVerts),
                                  static_cast<const void*>(mesh.pLineTris), static_cast<const void*>(mesh.pFillAAEdges),
                                  static_cast<const void*>(mesh.pFillAAOffsets),
                                  static_cast<const void*>(mesh.pLineAAEdges),
                                  static_cast<const void*>(mesh.pLineAAOffsets)})
                MemoryManager::Free(a);
        }
        MemoryManager::Free(sub.pMeshes);
        for (uint32_t f = 0; f < sub.numFillStyles && sub.ppFillStyles != nullptr; ++f)
            FreeFillStyle(sub.ppFillStyles[f]);
        MemoryManager::Free(sub.ppFillStyles);
        MemoryManager::Free(sub.pLineColours);
    }
    MemoryManager::Free(shape->pSubshapes);
}

}  // namespace

const char* SWF_LastError()
{
    return g_lastError;
}

void CSprite::ClearSWFData()
{
    // Frees every dictionary item and the timeline, then resets the pointers and counts, so
    // calling it again, or on a sprite with no vector data, does nothing more.
    for (int i = 0; i < m_numSWFDictItems && m_ppSWFDictionary != nullptr; ++i) {
        SWF_DictionaryItem* item = m_ppSWFDictionary[i];
        if (item == nullptr) continue;
        if (item->type == SWF_ITEM_SHAPE) FreeShape(static_cast<SWF_Shape*>(item));
        if (item->type == SWF_ITEM_BITMAP) {
            auto* bitmap = static_cast<SWF_Bitmap*>(item);
            if (bitmap->textureId >= 0) GR_Texture_Free(bitmap->textureId);
        }
        MemoryManager::Free(item);
    }
    MemoryManager::Free(m_ppSWFDictionary);
    m_ppSWFDictionary = nullptr;
    m_numSWFDictItems = 0;
    if (m_pSWFTimeline != nullptr) {
        for (int f = 0; f < m_pSWFTimeline->numFrames && m_pSWFTimeline->pFrames != nullptr; ++f)
            MemoryManager::Free(m_pSWFTimeline->pFrames[f].pObjects);
        MemoryManager::Free(m_pSWFTimeline->pFrames);
        MemoryManager::Free(m_pSWFTimeline);
        m_pSWFTimeline = nullptr;
    }
}

bool CSprite::BuildSWFData(const uint8_t* block, size_t length, int originX, int originY)
{
    g_lastError[0] = '\0';
    if (block == nullptr) {
        std::snprintf(g_lastError, sizeof g_lastError, "no vector data");
        return false;
    }
    ClearSWFData();
    BlockReader r(block, length);
    // Frees everything built so far, so a refused block never leaves partial data on the sprite.
    auto refuse = [this]() {
        ClearSWFData();
        return false;
    };
    int32_t jpegLength = 0, version = 4;
    if (!r.S32(jpegLength, "block head")) return false;
    // When the top bit of the first word is set, the rest is the JPEG table length and a version
    // word follows. Otherwise the version is 4. For example, 0x80000010 gives 16 bytes of tables
    // and reads a version next.
    if ((static_cast<uint32_t>(jpegLength) & 0x80000000u) != 0) {
        jpegLength = static_cast<int32_t>(static_cast<uint32_t>(jpegLength) & 0x7FFFFFFFu);
        if (!r.S32(version, "version")) return false;
    }
    // Points into the caller's block, so it is only used while this call runs, when bitmaps are
    // set up.
    const uint8_t* jpegTables = jpegLength > 0 ? r.Position() : nullptr;
    if (!r.Skip(Pad4(static_cast<size_t>(jpegLength)), "JPEG tables")) return false;
    int32_t items = 0;
    if (!r.Count(items, 8, "dictionary item count")) return false;
    // The count has already passed `Count`, so the items + 1 slots come from a size the block can
    // hold.
    m_ppSWFDictionary = NewZeroed<SWF_DictionaryItem*>(static_cast<size_t>(items) + 1);
    m_numSWFDictItems = items;
    m_pSWFTimeline = NewZeroed<SWF_Timeline>();
    for (int i = 0; i < items; ++i) {
        int32_t type = 0, id = 0;
        if (!r.S32(type, "item type") || !r.S32(id, "item id")) return refuse();
        if (type == SWF_ITEM_SHAPE) {
            auto* shape = NewZeroed<SWF_Shape>();
            shape->type = type;
            shape->id = id;
            m_ppSWFDictionary[i] = shape;
            if (!ReadShape(r, version, m_ppSWFDictionary, i, shape)) return refuse();
        } else if (type == SWF_ITEM_BITMAP) {
            auto* bitmap = NewZeroed<SWF_Bitmap>();
            bitmap->type = type;
            bitmap->id = id;
            m_ppSWFDictionary[i] = bitmap;
            if (!ReadBitmap(r, version, *this, bitmap, jpegTables, jpegLength)) return refuse();
        } else {
            // An unknown item type gets an empty placeholder and consumes only its type and id
            // words.
            m_ppSWFDictionary[i] = NewZeroed<SWF_DictionaryItem>();
        }
    }
    int32_t streams = 0, maskW = 0, maskH = 0;
    if (!ReadTimeline(r, m_pSWFTimeline, streams, maskW, maskH)) return refuse();
    // The streams are checked whole before any mask is made.
    const uint8_t* firstStream = r.Position();
    // This first pass checks every stream's length against the block, so the second pass can
    // reread lengths with no further checks. Padding cut off by the block's end is allowed.
    for (int s = 0; s < streams; ++s) {
        uint32_t n = 0;
        if (!r.U32(n, "mask stream length") || !r.Skip(n, "mask stream")) return refuse();
        const size_t padded = Pad4(n) - n;
        r.Skip(padded <= r.Remaining() ? padded : r.Remaining(), "mask stream");
    }
    const SWF_Timeline& t = *m_pSWFTimeline;
    // With masks, the sprite takes its size from the mask, and sprites not from a data file switch
    // to precise collision.
    if (streams > 0) {
        m_width = maskW;
        m_height = maskH;
        if (!m_fromDataFile) m_colcheck = SPRITE_COLLISION_PRECISE;
        const uint8_t** starts = NewZeroed<const uint8_t*>(static_cast<size_t>(streams));
        uint32_t* lengths = NewZeroed<uint32_t>(static_cast<size_t>(streams));
        const uint8_t* p = firstStream;
        for (int s = 0; s < streams; ++s) {
            std::memcpy(&lengths[s], p, 4);
            starts[s] = p + 4;
            p += 4 + Pad4(lengths[s]);
        }
        SetupSWFCollisionMasks(starts, lengths, streams);
        MemoryManager::Free(starts);
        MemoryManager::Free(lengths);
    } else {
        // NaN and values outside the int range become 0.
        auto toInt = [](float v) {
            if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
            return static_cast<int>(v);
        };
        m_width = toInt(t.bounds[1]);
        m_height = toInt(t.bounds[3]);
        if (!m_fromDataFile) m_colcheck = SPRITE_COLLISION_BOX;
        // Kind 0 keeps no masks of its own.
        SetupSWFCollisionMasks(nullptr, nullptr, 0);
    }
    // The bounding box and origin are set only for sprites not from a data file, or for data-file
    // sprites already using precise collision. The bounds are stored in the order 0, 2, 1, 3.
    if (!m_fromDataFile || m_colcheck == SPRITE_COLLISION_PRECISE) {
        if (!m_fromDataFile) {
            m_bboxmode = 0;
            m_preload = true;
        }
        m_bbox[0] = t.bounds[0];
        m_bbox[1] = t.bounds[2];
        m_bbox[2] = t.bounds[1];
        m_bbox[3] = t.bounds[3];
        m_xorigin = originX;
        m_yorigin = originY;
    }
    m_numb = t.numFrames;
    m_transparent = true;
    // The cull radius is the distance from the origin to the farthest bounding-box corner; for
    // example, a box from 0,0 to 30,40 with its origin at 0,0 gives 50. Radii beyond the int range
    // are clamped to the int maximum.
    double radius = 0.0;
    for (const float bx : {m_bbox[0], m_bbox[2]})
        for (const float by : {m_bbox[1], m_bbox[3]}) {
            const double dx = static_cast<double>(bx) - m_xorigin, dy = static_cast<double>(by) - m_yorigin;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) radius = d;
        }
    m_cullRadius = radius < 2147483647.0 ? static_cast<int32_t>(radius) : std::numeric_limits<int32_t>::max();
    return true;
}

bool CSprite::LoadFromVXSFile(const char* path, int originX, int originY)
{
    int length = 0;
    uint8_t* data = nullptr;
    // The save area is tried before the bundle. A path found in neither is refused without any
    // message.
    if (LoadSave::SaveFileExists(path))
        data = LoadSave::ReadSaveFile(path, &length);
    else if (LoadSave::BundleFileExists(path))
        data = LoadSave::ReadBundleFile(path, &length);
    else
        return false;
    if (data == nullptr || length < 0) {
        MemoryManager::Free(data);
        return false;
    }
    const bool built = BuildSWFData(data, static_cast<size_t>(length), originX, originY);
    // The file data is freed whether or not the build succeeds. The sprite kind becomes vector
    // only after a successful build.
    MemoryManager::Free(data);
    if (!built) {
        dbg_csol->Output("vector sprite \"%s\" is damaged: %s\n", path, SWF_LastError());
        return false;
    }
    m_kind = SPRITE_KIND_VECTOR;
    return true;
}
