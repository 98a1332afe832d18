/*
 * Keeps script vertex buffers as CPU byte arrays in a table indexed by handle; they are filled
 * between vertex_begin and vertex_end, then drawn either by copying into the shared vertex batch
 * or, once frozen, from a GPU vertex buffer built from the same bytes. There are two write paths.
 * The checked built-ins place each value at its element's offset and track a written-bit mask per
 * vertex. The release and VXQSL functions append bytes in call order and count a vertex after
 * every m_ElementsPerVertex appends. Submitting needs an ended buffer (m_DataFormat set), and
 * freezing refuses one still being built; frozen buffers keep their CPU bytes, so a lost GPU copy
 * is rebuilt on the next submit. Script vertex formats are assembled the same way, one element per
 * bit, between vertex_format_begin and vertex_format_end.
 */
#include "gfx/vertex_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "buffer/buffer_manager.h"
#include "buffer/vertex_format.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"

namespace {

// Slots hold null once their buffer is freed; a freed index is handed out again by the next
// creation, so an old handle can come to name a new buffer.
std::vector<Buffer_Vertex*> g_VertexBuffers;

// Room for bytes more at the write offset, growing by half the capacity plus a vertex.
bool Reserve(Buffer_Vertex* vb, uint32_t stride, uint32_t bytes)
{
    // At least one full stride is always asked for, even for a smaller write, so a vertex started
    // here has room to finish.
    const uint64_t need = static_cast<uint64_t>(vb->m_WriteOffset) + std::max(stride, bytes);
    if (need <= vb->m_Capacity) return true;
    // Grows by half again plus one stride, or to exactly what is needed if that is more: capacity
    // 256, offset 250, stride 24 needs 274 and grows to 256 + 128 + 24 = 408.
    uint64_t capacity = static_cast<uint64_t>(vb->m_Capacity) + vb->m_Capacity / 2 + stride;
    capacity = std::max(capacity, need);
    if (capacity > INT32_MAX) return false;
    vb->m_pData = static_cast<uint8_t*>(VX_MM_REALLOC(vb->m_pData, static_cast<size_t>(capacity)));
    vb->m_Capacity = static_cast<uint32_t>(capacity);
    return true;
}

// ---- Release writes: values appended in call order ----

// The buffer a release write may go to: it exists, is not frozen, and is being built.
inline Buffer_Vertex* ReleaseTarget(int index, const VertexFormat*& format)
{
    // Release writes raise no script error; every failed check here makes the write vanish
    // silently.
    if (index < 0 || index >= static_cast<int>(g_VertexBuffers.size())) return nullptr;
    Buffer_Vertex* vb = g_VertexBuffers[static_cast<size_t>(index)];
    if (vb == nullptr || vb->m_Frozen || vb->m_BuildingFormat == -1) return nullptr;
    format = GetVertexFormat(vb->m_BuildingFormat);
    return format != nullptr ? vb : nullptr;
}

// Copies the bytes at the write offset without checking them against the element type, so release
// values must come in the format's declared order and sizes.
inline void Append(int index, const void* bytes, uint32_t size)
{
    const VertexFormat* format = nullptr;
    Buffer_Vertex* vb = ReleaseTarget(index, format);
    if (vb == nullptr || !Reserve(vb, static_cast<uint32_t>(format->stride), size)) return;
    std::memcpy(vb->m_pData + vb->m_WriteOffset, bytes, size);
    vb->m_WriteOffset += size;
    // A vertex is counted by the number of appends, not by bytes written, so the count and the
    // byte length can disagree when calls don't match the format.
    if (++vb->m_ElementCounter >= vb->m_ElementsPerVertex) {
        vb->m_ElementCounter = 0;
        ++vb->m_VertexCount;
    }
}

uint32_t ColourValue(uint32_t colour, float alpha)
{
    const float scaled = std::trunc(alpha * 255.0f);
    const uint32_t a = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    return (a << 24) | (colour & 0xFFFFFFu);
}

// Swaps the lowest and third bytes while keeping alpha and green: 0xFF112233 becomes 0xFF332211.
uint32_t ArgbValue(uint32_t argb)
{
    return (argb & 0xFF00FF00u) | ((argb & 0xFFu) << 16) | ((argb >> 16) & 0xFFu);
}

// Every caller passes one to four values, which is what the four-float scratch array holds.
void AppendFloats(int index, std::initializer_list<float> values)
{
    float v[4];
    size_t n = 0;
    for (float f : values) v[n++] = f;
    Append(index, v, static_cast<uint32_t>(n * sizeof(float)));
}

// Appends the four bytes in host byte order as one element.
void AppendU32(int index, uint32_t value)
{
    Append(index, &value, sizeof value);
}

// Each value is cut to its low 8 bits, so 256 is written as 0 and 300 as 44.
void AppendUByte4(int index, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
    Append(index, bytes, 4);
}

// ---- Debug writes: each value at its own element ----

// The common checks; the buffer with room for a whole vertex, or null after the script error.
Buffer_Vertex* Init_Vertex_Write(RValue& result, int argc, RValue* args, int expected)
{
    // The result is 0 for every outcome, success or error, of a checked vertex write.
    SetResultReal(result, 0.0);
    // The argument count is tested before any value is used, so callers that skip filling their
    // values on a wrong count never have them read.
    if (argc != expected) {
        VXError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    if (vb == nullptr || vb->m_Frozen) {
        VXError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (vb->m_BuildingFormat == -1) {
        VXError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    const VertexFormat* format = GetVertexFormat(vb->m_BuildingFormat);
    if (format == nullptr) {
        VXError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    // Place and the FindNext functions read the format through m_pFormat, so it is refreshed on
    // each write.
    vb->m_pFormat = const_cast<VertexFormat*>(format);
    // Room for a whole vertex is reserved only when a new vertex starts (no bits written); the
    // vertex's later elements then land inside that space with no reallocation.
    if (vb->m_WrittenMask == 0 && !Reserve(vb, static_cast<uint32_t>(format->stride), 0)) return nullptr;
    return vb;
}

// Writes at the element's offset inside the current vertex, and the write offset stays put until
// every bit in the format's elementMask is set. Then it moves one stride and the vertex is
// counted.
void Place(Buffer_Vertex* vb, const VertexElement* element, const void* bytes, size_t size)
{
    std::memcpy(vb->m_pData + vb->m_WriteOffset + element->offset, bytes, size);
    vb->m_WrittenMask |= element->bit;
    if (vb->m_WrittenMask == vb->m_pFormat->elementMask) {
        vb->m_WrittenMask = 0;
        vb->m_WriteOffset += static_cast<uint32_t>(vb->m_pFormat->stride);
        ++vb->m_VertexCount;
    }
}

// Finds the first unwritten element of this usage and type; if none is found the script error
// comes from FindNextUsage and nothing is written.
void WriteUsage(RValue& result, int argc, RValue* args, int expected, int usage, int type, const char* name,
                const void* bytes, size_t size)
{
    Buffer_Vertex* vb = Init_Vertex_Write(result, argc, args, expected);
    if (vb == nullptr) return;
    if (const VertexElement* element = vb->FindNextUsage(usage, type, name)) Place(vb, element, bytes, size);
}

// Matches by type alone, so a float2 write can fill any unwritten Float2 element, whatever its
// usage.
void WriteType(RValue& result, int argc, RValue* args, int expected, int type, const void* bytes, size_t size)
{
    Buffer_Vertex* vb = Init_Vertex_Write(result, argc, args, expected);
    if (vb == nullptr) return;
    if (const VertexElement* element = vb->FindNextType(type)) Place(vb, element, bytes, size);
}

// Values start at argument 1, because argument 0 is the buffer handle.
void FloatsOf(RValue* args, int count, float* out)
{
    for (int i = 0; i < count; ++i) out[i] = VXGetFloat(args, i + 1);
}

// ---- Submitting ----

Texture* TextureOf(RValue* args, int i)
{
    // A negative id yields a null texture, and so does an id with no table entry; the draw then
    // goes out untextured.
    const int id = GR_Texture_IdOfValue(VXGetPtrOrInt(args, i));
    if (id < 0) return nullptr;
    const TextureTableEntry* entry = GR_Texture_Get(id);
    return entry != nullptr ? entry->texture : nullptr;
}

// GPU copies dropped by InvalidateFrozenVBs, or no longer valid, are rebuilt from the kept CPU
// bytes. If that rebuild fails, nothing is drawn, and _FreezeBuffer has cleared m_Frozen, so later
// submits copy the bytes instead.
void SubmitFrozen(Buffer_Vertex* vb, int prim, Texture* texture)
{
    if (vb->m_pNative == nullptr || !vb->m_pNative->IsValid()) {
        delete vb->m_pNative;
        vb->m_pNative = nullptr;
        if (_FreezeBuffer(vb) != 0) return;
    }
    // Draws the open batch first so earlier drawing keeps its order ahead of this direct draw.
    Graphics::Flush();
    Graphics::DrawArrayFromVB(prim, vb->m_VertexCount, 0, vb->m_DataFormat, texture, vb->m_pNative);
}

void SubmitDynamic(Buffer_Vertex* vb, int prim, Texture* texture)
{
    const VertexFormat* format = GetVertexFormat(vb->m_DataFormat);
    if (format == nullptr) {
        VXError("vertex_submit: vertex format invalid");
        return;
    }
    // An empty buffer, or a format without a positive stride, draws nothing and raises no error.
    if (vb->m_VertexCount <= 0 || format->stride <= 0) return;
    int pieces[64];
    int count = 0;
    // Splits the vertices into runs the batch can take; zero runs means the buffer can't be split
    // to fit, which is reported and drawn nothing.
    VertexSubmitPieces(prim, vb->m_VertexCount, format->stride, pieces, &count, 64);
    if (count == 0) {
        rel_csol->Output("%s", "vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    const size_t stride = static_cast<size_t>(format->stride);
    // What was written; a release-built buffer may hold less than its vertex count claims.
    const size_t written = std::min<size_t>(vb->m_WriteOffset, vb->m_Capacity);
    size_t from = 0;
    for (int p = 0; p < count; ++p) {
        const size_t bytes = static_cast<size_t>(pieces[p]) * stride;
        auto* dst = static_cast<uint8_t*>(Graphics::AllocVerts(prim, texture, vb->m_DataFormat, pieces[p]));
        // Copies what was actually written and zero-fills the rest of each run. With 10 vertices
        // of stride 24 and 200 bytes written, the single run of 240 bytes gets 200 copied and 40
        // zeroed.
        const size_t copy = from < written ? std::min(bytes, written - from) : 0;
        if (copy > 0) std::memcpy(dst, vb->m_pData + from, copy);
        if (copy < bytes) std::memset(dst + copy, 0, bytes - copy);
        from += bytes;
    }
}

void Submit(Buffer_Vertex* vb, int prim, Texture* texture)
{
    // A frozen buffer drawn with a primitive the native path does not support is copied from its
    // CPU bytes like an unfrozen one.
    if (vb->m_Frozen && Graphics::IsSupportedNativePrimtype(prim)) SubmitFrozen(vb, prim, texture);
    else SubmitDynamic(vb, prim, texture);
}

int ReleaseFreeze(int index)
{
    Buffer_Vertex* vb = GetBufferVertex(index);
    // Refuses missing or already frozen buffers, ones still being built, and ones never ended;
    // each gives -1.
    if (vb == nullptr || vb->m_Frozen || vb->m_BuildingFormat != -1 || vb->m_DataFormat == -1) return -1;
    return _FreezeBuffer(vb);
}

// ---- Creation from binary buffers ----

int NewFilledBuffer(const VertexFormat* format, uint32_t capacity, const uint8_t* bytes, uint32_t size, int vertices)
{
    // AllocBufferVertex always fills a slot, so the null check only guards the lookup.
    const int index = AllocBufferVertex(static_cast<int>(capacity));
    Buffer_Vertex* vb = GetBufferVertex(index);
    if (vb == nullptr) return -1;
    // No more than capacity bytes are copied, and the write offset is clamped the same way, so the
    // offset never passes the allocation.
    if (bytes != nullptr && size > 0) std::memcpy(vb->m_pData, bytes, std::min(size, capacity));
    vb->m_WriteOffset = std::min(size, capacity);
    vb->m_VertexCount = vertices;
    vb->m_DataFormat = format->id;
    return index;
}

// The buffer and format the from-buffer creators name; false after the script error.
bool FromBufferArgs(const char* name, int argc, int expected, RValue* args, const IBuffer*& buffer,
                    const VertexFormat*& format)
{
    // Each failure raises an error naming the calling built-in, and the caller keeps its -1
    // result.
    if (argc != expected) {
        VXError("%s: Illegal argument count", name);
        return false;
    }
    buffer = GetIBuffer(VXGetInt32(args, 0));
    if (buffer == nullptr) {
        VXError("%s: specified buffer doesn't exists", name);
        return false;
    }
    format = GetVertexFormat(VXGetInt32(args, 1));
    if (format == nullptr) {
        VXError("%s: specified vertex format doesn't exist", name);
        return false;
    }
    return true;
}

// ---- Formats ----

void AddStandardElement(const char* name, int type, int usage)
{
    // Elements may be added only between vertex_format_begin and vertex_format_end.
    if (g_NewFormat == nullptr) {
        VXError("%s(): haven't started a new format.", name);
        return;
    }
    // Each element takes the next single bit, starting at 1 and doubling; once the bit has shifted
    // out and reads 0, no further element can be added.
    if (g_FormatBit == 0) {
        VXError("%s(): Too many elements", name);
        return;
    }
    g_NewFormat->Add(type, usage, g_FormatBit);
    g_FormatBit <<= 1;
}

// Has the one-argument signature ForEachVertexFormat calls with, and frees only the format's
// native description.
void FreeNative(VertexFormat* format)
{
    FreeVertexFormat(format);
}

}  // namespace

// Returns the first unwritten element of this usage and type. It warns once for each earlier
// element of the format still unwritten: with position, colour, texcoord, writing texcoord first
// prints two warnings.
const VertexElement* Buffer_Vertex::FindNextUsage(int usage, int type, const char* name)
{
    const VertexFormat* format = m_pFormat;
    bool matched = false;
    for (size_t e = 0; e < format->elements.size(); ++e) {
        const VertexElement& element = format->elements[e];
        if (element.usage != usage || element.type != type) continue;
        matched = true;
        if ((m_WrittenMask & element.bit) != 0) continue;
        for (size_t before = 0; before < e; ++before)
            if ((m_WrittenMask & format->elements[before].bit) == 0)
                rel_csol->Output("warning - %s - vertex buffer is being filled out of order, should be filled in same order as format declaration\n",
                                 name);
        return &element;
    }
    // The two errors tell apart a format where every matching element is already written in this
    // vertex and a format with no matching element at all.
    VXError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                    : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// Unlike FindNextUsage it ignores usage and prints no out-of-order warning.
const VertexElement* Buffer_Vertex::FindNextType(int type)
{
    bool matched = false;
    for (const VertexElement& element : m_pFormat->elements) {
        if (element.type != type) continue;
        matched = true;
        if ((m_WrittenMask & element.bit) == 0) return &element;
    }
    VXError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                    : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// Returns null both for an index out of range and for a freed slot.
Buffer_Vertex* GetBufferVertex(int index)
{
    if (index < 0 || index >= static_cast<int>(g_VertexBuffers.size())) return nullptr;
    return g_VertexBuffers[static_cast<size_t>(index)];
}

// A negative capacity becomes 0, and at least one byte is always allocated so m_pData is never
// empty.
int AllocBufferVertex(int capacity)
{
    auto* vb = new Buffer_Vertex;
    vb->m_Capacity = static_cast<uint32_t>(std::max(capacity, 0));
    vb->m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(std::max<size_t>(vb->m_Capacity, 1), true));
    // Reuses the lowest free slot; with none free the table grows to 32 entries, then doubles each
    // time, and the first new slot's index is the old size.
    auto free = std::find(g_VertexBuffers.begin(), g_VertexBuffers.end(), nullptr);
    if (free == g_VertexBuffers.end()) {
        const size_t old = g_VertexBuffers.size();
        g_VertexBuffers.resize(old == 0 ? 32 : old * 2, nullptr);
        free = g_VertexBuffers.begin() + static_cast<std::ptrdiff_t>(old);
    }
    *free = vb;
    return static_cast<int>(free - g_VertexBuffers.begin());
}

// Frees the CPU bytes, the GPU copy and the record, leaving the slot null for reuse; the table
// never shrinks here.
bool FreeBufferVertex(int index)
{
    Buffer_Vertex* vb = GetBufferVertex(index);
    if (vb == nullptr) return false;
    MemoryManager::Free(vb->m_pData);
    delete vb->m_pNative;
    delete vb;
    g_VertexBuffers[static_cast<size_t>(index)] = nullptr;
    return true;
}

// The table is cleared after freeing, so the next buffer created gets index 0 again.
void FreeAllBufferVertex()
{
    for (int i = 0; i < static_cast<int>(g_VertexBuffers.size()); ++i) FreeBufferVertex(i);
    g_VertexBuffers.clear();
}

// Drops only GPU copies; m_Frozen and the CPU bytes stay, which lets SubmitFrozen rebuild each
// copy on its next submit.
void InvalidateFrozenVBs()
{
    for (Buffer_Vertex* vb : g_VertexBuffers) {
        if (vb == nullptr) continue;
        delete vb->m_pNative;
        vb->m_pNative = nullptr;
    }
}

// Returns 0 with the buffer frozen, or -1 with it unfrozen and no GPU copy. The CPU bytes are kept
// either way, and only the bytes written, up to capacity, are uploaded.
int _FreezeBuffer(Buffer_Vertex* vb)
{
    vb->m_pNative = new VertexBuffer;
    if (!vb->m_pNative->Init(vb->m_DataFormat, vb->m_VertexCount, 0)) {
        delete vb->m_pNative;
        vb->m_pNative = nullptr;
        vb->m_Frozen = false;
        return -1;
    }
    vb->m_pNative->UpdateFromBuffer(vb->m_pData, static_cast<int>(std::min(vb->m_WriteOffset, vb->m_Capacity)));
    vb->m_Frozen = true;
    return 0;
}

// Fills pieces with run lengths that add up to count, leaving *pieceCount at 0 when the vertices
// can't be split.
void VertexSubmitPieces(int prim, int count, int stride, int* pieces, int* pieceCount, int maxPieces)
{
    *pieceCount = 0;
    if (count <= 0 || stride <= 0 || maxPieces <= 0) return;
    const int m = Graphics::GetMaxDynamicVertexCount();
    const int s = Graphics::GetMaxDynamicVertexSpace();
    // One run is used when the bytes stay under the space limit and the count under the vertex
    // limit; both tests are strict.
    if (static_cast<int64_t>(count) * stride < s && count < m) {
        pieces[(*pieceCount)++] = count;
        return;
    }
    // Only point, line and triangle lists can be cut without breaking primitives; strips, fans and
    // unknown types give zero runs.
    const int multiple = prim == ePrim_PointList ? 1 : prim == ePrim_LineList ? 2 : prim == ePrim_TriangleList ? 3 : 0;
    if (multiple == 0) return;
    // Runs are as long as both limits allow, rounded down to whole primitives. With space 65536,
    // stride 24 and vertex limit 10000, 65536 / 24 = 2730, and 6000 triangle-list vertices become
    // 2730, 2730 and 540.
    const int piece = std::min(s / stride, m) / multiple * multiple;
    // Zero runs are returned when a run would be empty or more than maxPieces runs would be
    // needed.
    if (piece <= 0 || (count + piece - 1) / piece > maxPieces) return;
    for (int left = count; left > 0; left -= piece) pieces[(*pieceCount)++] = std::min(left, piece);
}

// ---- Built-ins ----

void F_VertexCreateBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetResultReal(result, -1.0);
    if (argc != 0) {
        VXError("vertex_create_buffer: Illegal argument count");
        return;
    }
    // The result is the new buffer's index, with a starting capacity of 32768 bytes.
    SetResultReal(result, AllocBufferVertex(32768));
}

void F_VertexCreateBufferExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // No argument count is checked; the size is in bytes, truncated, and raised to at least 256.
    const double size = VXGetReal(args, 0);
    // A negative or unusable size makes nothing.
    if (!(size >= 0.0) || size > INT32_MAX) {
        SetResultReal(result, -1.0);
        return;
    }
    SetResultReal(result, AllocBufferVertex(std::max(static_cast<int>(size), 256)));
}

void F_VertexDeleteBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        VXError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    // The result stays -1 on success too; only the error tells an invalid handle apart.
    if (!FreeBufferVertex(VXGetInt32(args, 0))) VXError("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_VertexBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Passes buffer and format to VXQSL_vertex_begin, which does all the checks.
    VXQSL_vertex_begin(VXGetInt32(args, 0), VXGetInt32(args, 1));
}

void F_VertexEnd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_end(VXGetInt32(args, 0));
}

void F_VertexPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Values are read only when the count matches; on a wrong count Init_Vertex_Write fails before
    // the array is used.
    float v[2];
    if (argc == 3) FloatsOf(args, 2, v);
    WriteUsage(result, argc, args, 3, eVertexUsage_Position, eVertexType_Float2, "vertex_position", v, sizeof v);
}

void F_VertexPosition3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[3];
    if (argc == 4) FloatsOf(args, 3, v);
    WriteUsage(result, argc, args, 4, eVertexUsage_Position, eVertexType_Float3, "vertex_position_3d", v, sizeof v);
}

void F_VertexColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // On a wrong count c is 0 but is never written, because Init_Vertex_Write refuses first.
    const uint32_t c = argc == 3 ? ColourValue(VXGetUint32(args, 1), VXGetFloat(args, 2)) : 0;
    WriteUsage(result, argc, args, 3, eVertexUsage_Colour, eVertexType_Colour, "vertex_colour", &c, sizeof c);
}

void F_VertexArgb(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const uint32_t c = argc == 2 ? ArgbValue(VXGetUint32(args, 1)) : 0;
    WriteUsage(result, argc, args, 2, eVertexUsage_Colour, eVertexType_Colour, "vertex_argb", &c, sizeof c);
}

void F_VertexTexcoord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[2];
    if (argc == 3) FloatsOf(args, 2, v);
    WriteUsage(result, argc, args, 3, eVertexUsage_TextureCoord, eVertexType_Float2, "vertex_texcoord", v, sizeof v);
}

void F_VertexNormal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[3];
    if (argc == 4) FloatsOf(args, 3, v);
    WriteUsage(result, argc, args, 4, eVertexUsage_Normal, eVertexType_Float3, "vertex_normal", v, sizeof v);
}

void F_VertexFloat1(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[1];
    if (argc == 2) FloatsOf(args, 1, v);
    WriteType(result, argc, args, 2, eVertexType_Float1, v, sizeof v);
}

void F_VertexFloat2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[2];
    if (argc == 3) FloatsOf(args, 2, v);
    WriteType(result, argc, args, 3, eVertexType_Float2, v, sizeof v);
}

void F_VertexFloat3(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[3];
    if (argc == 4) FloatsOf(args, 3, v);
    WriteType(result, argc, args, 4, eVertexType_Float3, v, sizeof v);
}

void F_VertexFloat4(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[4];
    if (argc == 5) FloatsOf(args, 4, v);
    WriteType(result, argc, args, 5, eVertexType_Float4, v, sizeof v);
}

void F_VertexUByte4(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint8_t v[4] = {};
    // Each value is cut to its low byte; the array starts zeroed for the wrong-count case.
    for (int i = 0; argc == 5 && i < 4; ++i) v[i] = static_cast<uint8_t>(VXGetUint32(args, i + 1));
    WriteType(result, argc, args, 5, eVertexType_UByte4, v, sizeof v);
}

void F_VertexSubmit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 3) {
        VXError("vertex_submit: Illegal argument count");
        return;
    }
    Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    if (vb == nullptr) {
        VXError("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    if (vb->m_DataFormat == -1) {
        VXError("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int prim = VXGetInt32(args, 1);
    // Accepts primitive ids 1 to 6, but a frozen buffer can't be drawn as a triangle fan.
    if (prim < ePrim_PointList || prim > ePrim_TriangleFan || (prim == ePrim_TriangleFan && vb->m_Frozen)) {
        VXError("vertex_submit: Primitive type error.");
        return;
    }
    Submit(vb, prim, TextureOf(args, 2));
}

void F_VertexFreeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        VXError("vertex_freeze: Illegal argument count");
        return;
    }
    Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    if (vb == nullptr || vb->m_Frozen) {
        VXError("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (vb->m_BuildingFormat != -1) {
        VXError("vertex_freeze: must end the vertex builder first");
        return;
    }
    // The result is _FreezeBuffer's code: 0 frozen, -1 failed.
    SetResultReal(result, _FreezeBuffer(vb));
}

// Release built-ins check no argument counts and report nothing; their writes go through Append,
// which drops bad ones silently.
void F_VertexPosition_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_position(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}

void F_VertexPosition3D_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_position_3d(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}

void F_VertexColour_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Does the same as VXQSL_vertex_colour, appending the alpha-scaled colour as one 32-bit
    // element.
    AppendU32(VXGetInt32(args, 0), ColourValue(VXGetUint32(args, 1), VXGetFloat(args, 2)));
}

void F_VertexArgb_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_argb(VXGetInt32(args, 0), VXGetUint32(args, 1));
}

void F_VertexTexcoord_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_texcoord(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}

void F_VertexNormal_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_normal(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}

void F_VertexFloat1_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_float1(VXGetInt32(args, 0), VXGetFloat(args, 1));
}

void F_VertexFloat2_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_float2(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}

void F_VertexFloat3_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_float3(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}

void F_VertexFloat4_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_vertex_float4(VXGetInt32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                        VXGetFloat(args, 4));
}

void F_VertexUByte4_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    AppendUByte4(VXGetInt32(args, 0), VXGetUint32(args, 1), VXGetUint32(args, 2), VXGetUint32(args, 3),
                 VXGetUint32(args, 4));
}

void F_VertexSubmit_release(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    // Buffers never ended give -1 silently; the primitive goes to Submit as given.
    if (vb == nullptr || vb->m_DataFormat == -1) return;
    Submit(vb, VXGetInt32(args, 1), TextureOf(args, 2));
}

void F_VertexFreeze_release(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, ReleaseFreeze(VXGetInt32(args, 0)));
}

void F_VertexGetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (argc != 1) {
        VXError("vertex_get_number: Illegal argument count");
        return;
    }
    const Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    if (vb == nullptr) {
        VXError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    // Returns the vertex count, which for release-built buffers is counted by appends.
    SetResultReal(result, vb->m_VertexCount);
}

void F_VertexGetBufferSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Buffer_Vertex* vb = GetBufferVertex(VXGetInt32(args, 0));
    if (vb == nullptr) {
        SetResultReal(result, -1.0);
        VXError("Vertex Buffer index is out of range");
        return;
    }
    // Returns the capacity in bytes, not the bytes written.
    SetResultReal(result, vb->m_Capacity);
}

void F_VertexCreateBufferFromBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    const IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferArgs("vertex_create_buffer_from_buffer", argc, 2, args, buffer, format)) return;
    // The used size is clamped to 0 through the buffer's size before copying.
    const uint32_t used = static_cast<uint32_t>(std::clamp(buffer->m_UsedSize, 0, buffer->m_Size));
    // Vertices are counted as whole strides, so with 100 bytes and stride 24 the count is 4 while
    // all 100 bytes are copied.
    const int vertices = format->stride > 0 ? static_cast<int>(used / static_cast<uint32_t>(format->stride)) : 0;
    // The capacity is at least 256 bytes, however little is used.
    const int index = NewFilledBuffer(format, std::max<uint32_t>(used, 256), buffer->m_Data, used, vertices);
    if (index < 0) VXError("vertex_create_buffer_from_buffer: could not create vertex buffer");
    SetResultReal(result, index);
}

void F_VertexCreateBufferFromBufferExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    const IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferArgs("vertex_create_buffer_from_buffer_ext", argc, 4, args, buffer, format)) return;
    const int offset = VXGetInt32(args, 2);
    const int count = VXGetInt32(args, 3);
    // Computed in 64 bits so a large stride times count can be refused instead of wrapping.
    const int64_t capacity = static_cast<int64_t>(format->stride) * count;
    // A negative count, or one too large for a buffer, makes nothing.
    if (count < 0 || capacity > INT32_MAX) return;
    // The buffer starts with count vertices but no bytes; the copy below fills it.
    const int index = NewFilledBuffer(format, static_cast<uint32_t>(capacity), nullptr, 0, count);
    Buffer_Vertex* vb = GetBufferVertex(index);
    if (vb == nullptr) {
        VXError("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        return;
    }
    // Reads capacity bytes from the source starting at offset; wrap-format source buffers are read
    // as wrapping, as their type asks.
    if (capacity > 0)
        IBuffer::CopyMemoryToMemory(vb->m_pData, static_cast<int>(capacity), buffer->m_Data, buffer->m_Size, offset,
                                    static_cast<int>(capacity), 0, false, buffer->m_Type == eBuffer_Format_Wrap);
    // The write offset is set to the full capacity whatever the copy supplied.
    vb->m_WriteOffset = static_cast<uint32_t>(capacity);
    SetResultReal(result, index);
}

void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetResultReal(result, -1.0);
    if (argc != 0) {
        VXError("vertex_format_begin(): Illegal argument count");
        return;
    }
    // Only one format can be under construction at a time.
    if (g_NewFormat != nullptr) {
        VXError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    g_NewFormat = new VertexFormat;
    g_FormatBit = 1;
}

void F_VertexFormatAddPosition(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddStandardElement("vertex_format_add_position", eVertexType_Float2, eVertexUsage_Position);
}

void F_VertexFormatAddPosition3D(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddStandardElement("vertex_format_add_position_3d", eVertexType_Float3, eVertexUsage_Position);
}

void F_VertexFormatAddColour(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddStandardElement("vertex_format_add_colour", eVertexType_Colour, eVertexUsage_Colour);
}

void F_VertexFormatAddNormal(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddStandardElement("vertex_format_add_normal", eVertexType_Float3, eVertexUsage_Normal);
}

void F_VertexFormatAddTextcoord(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddStandardElement("vertex_format_add_textcoord", eVertexType_Float2, eVertexUsage_TextureCoord);
}

void F_VertexFormatAddCustom(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int type = VXGetInt32(args, 0);
    int usage = VXGetInt32(args, 1);
    if (type < eVertexType_Float1 || type > eVertexType_UByte4) {
        VXError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        VXError("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (g_NewFormat == nullptr) {
        VXError("vertex_format_add_custom(): haven't started a new format.");
        return;
    }
    // Usages 5 and 6 are stored as texture-coordinate usage.
    if (usage == 5 || usage == 6) usage = eVertexUsage_TextureCoord;
    g_NewFormat->Add(type, usage, g_FormatBit);
    g_FormatBit <<= 1;
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (g_NewFormat == nullptr) {
        VXError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // AddVertexFormat files the builder's format in the table, and the native description is made
    // at once from it.
    VertexFormat* format = AddVertexFormat(g_NewFormat);
    CreateNativeVertexFormat(format);
    g_NewFormat = nullptr;
    // A zero bit makes AddStandardElement refuse elements until another format is begun.
    g_FormatBit = 0;
    SetResultReal(result, format->id);
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = VXGetInt32(args, 0);
    // Flushes first so any open batch drawn with this format goes out before its native
    // description is freed.
    Graphics::Flush();
    if (VertexFormat* format = GetVertexFormat(id)) {
        FreeVertexFormat(format);
        DeleteVertexFormat(format);
    }
}

// Flushes, then frees every native description before the table empties, drops any unfinished
// format and clears the active one.
void ClearVertexFormats()
{
    Graphics::Flush();
    ForEachVertexFormat(&FreeNative);
    EmptyVertexFormats();
    delete g_NewFormat;
    g_NewFormat = nullptr;
    g_FormatBit = 0;
    g_ActiveVertexFormat = nullptr;
}

void VXQSL_vertex_begin(int index, int formatId)
{
    Buffer_Vertex* vb = GetBufferVertex(index);
    if (vb == nullptr || vb->m_Frozen) {
        VXError("Illegal vertex buffer specified");
        return;
    }
    VertexFormat* format = GetVertexFormat(formatId);
    if (format == nullptr) {
        VXError("Illegal vertex format specified");
        return;
    }
    // Beginning again discards the old contents by resetting offset and count; the allocation and
    // its capacity are kept.
    vb->m_WrittenMask = 0;
    vb->m_BuildingFormat = format->id;
    vb->m_WriteOffset = 0;
    vb->m_VertexCount = 0;
    vb->m_ElementCounter = 0;
    // Release appends use this element count to decide when a vertex is complete.
    vb->m_ElementsPerVertex = format->count;
    vb->m_pFormat = format;
}

void VXQSL_vertex_end(int index)
{
    Buffer_Vertex* vb = GetBufferVertex(index);
    if (vb == nullptr || vb->m_Frozen) {
        VXError("Illegal vertex buffer specified.");
        return;
    }
    // Only the checked writes set m_WrittenMask, so this test catches a half-written vertex from
    // those writes alone.
    if (vb->m_WrittenMask != 0) {
        VXError("Must finish writing vertex before end.");
        return;
    }
    // Ending makes the building format the buffer's data format, which submit and freeze require.
    vb->m_DataFormat = vb->m_BuildingFormat;
    vb->m_BuildingFormat = -1;
    vb->m_pFormat = nullptr;
}

// Appends two floats with no check that the next element is a Float2 position; the same holds for
// each append below.
void VXQSL_vertex_position(int buffer, float x, float y)
{
    AppendFloats(buffer, {x, y});
}

void VXQSL_vertex_position_3d(int buffer, float x, float y, float z)
{
    AppendFloats(buffer, {x, y, z});
}

void VXQSL_vertex_colour(int buffer, int colour, float alpha)
{
    AppendU32(buffer, ColourValue(static_cast<uint32_t>(colour), alpha));
}

void VXQSL_vertex_argb(int buffer, unsigned int argb)
{
    AppendU32(buffer, ArgbValue(argb));
}

void VXQSL_vertex_texcoord(int buffer, float u, float v)
{
    AppendFloats(buffer, {u, v});
}

void VXQSL_vertex_normal(int buffer, float x, float y, float z)
{
    AppendFloats(buffer, {x, y, z});
}

void VXQSL_vertex_float1(int buffer, float a)
{
    AppendFloats(buffer, {a});
}

void VXQSL_vertex_float2(int buffer, float a, float b)
{
    AppendFloats(buffer, {a, b});
}

void VXQSL_vertex_float3(int buffer, float a, float b, float c)
{
    AppendFloats(buffer, {a, b, c});
}

void VXQSL_vertex_float4(int buffer, float a, float b, float c, float d)
{
    AppendFloats(buffer, {a, b, c, d});
}

void VXQSL_vertex_ubyte4(int buffer, int a, int b, int c, int d)
{
    AppendUByte4(buffer, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c),
                 static_cast<uint32_t>(d));
}
