#include "gfx/vertex_batch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "buffer/vertex_format.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/texture.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/profiler.h"

static_assert(kVertexFormat_ScriptBit == kVertexFormatIdBit);

int g_CurrentVertexCount = 0;
int g_LastPrimType = -1;
Texture* g_pLastTexture = nullptr;
int g_LastVertexFormat = 0;
int g_LastVertexSize = 1;
int g_LastBatchStart = 0;
int g_MaxVertCount = 0;
int g_numVertexBatches = 0;
int g_TrianglesDrawn = 0;
int g_DefaultTextureStage = 0;

namespace {

int g_sizeSrcVerts = 0;  // bytes
uint8_t* g_heapVerts = nullptr;  // the batch array when no mapped stream is in use

// A batch that ends above this many vertices does not ask the next one to grow the array. With a
// driver GL thread each batch ends in a flush that costs it as much as a few thousand vertices.
constexpr int kGrowthHintLimit = 65537;
constexpr int kMaxDynamicVertexCount = 16384;
using Graphics::g_BatchMaxVerts;
using Graphics::g_BatchVerts;
using Graphics::kBatchJoinReserve;

// The batch reaches the driver through one buffer object, rewritten in place at each flush and only
// ever grown: drawing from client memory, or orphaning the buffer, has drivers allocate, fault in
// and free fresh storage for every draw.
GLuint g_streamBuffer = 0;
int g_streamBytes = 0;
int g_streamGeneration = -1;  // the GL load the buffer was made under

// Where buffers can stay mapped, batches are instead written straight into one mapped buffer, each
// after the last, so a flush neither copies nor waits for the driver's GL thread (a large upload
// does). Space is reused only after a finish, when the driver has read every batch drawn from it.
struct MappedStream {
    GLuint buffer = 0;
    uint8_t* base = nullptr;  // null: batches are written into the heap array
    int bytes = 0;
    int used = 0;             // where the open batch starts
    int generation = -1;
};
MappedStream g_mapped;
int g_mappedTried = -1;  // the GL load a mapped stream was last tried under
constexpr int kMappedStartBytes = 4 << 20;
// A frame that fills the stream finishes early and makes it larger next time, up to this size.
constexpr int kMappedGrowLimit = 32 << 20;
// Batches handed over as the frame is drawn keep the driver's thread busy beside this one.
constexpr int kMappedBatchVerts = 24552;
constexpr int kMappedAlign = 64;

// Vertex stride of a format: the built-in formats are named by it. 1 for an unknown script format.
int VertexSize(int format)
{
    if ((format & kVertexFormat_ScriptBit) == 0) return format > 0 ? format : 1;
    const VertexFormat* script = GetVertexFormat(format);
    if (script == nullptr) {
        dbg_csol->Output("Invalid vertex format: 0x%x\n", format);
        return 1;
    }
    return script->stride > 0 ? script->stride : 1;
}

// Points the batch at the free space after the last one handed over.
void AimMappedBatch()
{
    g_BatchVerts = g_mapped.base + g_mapped.used;
    g_BatchMaxVerts = std::min((g_mapped.bytes - g_mapped.used) / g_LastVertexSize, kMappedBatchVerts);
}

void AimHeapBatch()
{
    g_BatchVerts = g_heapVerts;
    g_BatchMaxVerts = g_sizeSrcVerts / g_LastVertexSize;
}

// Copies the open batch's vertices to another place (overlap allowed).
void MoveOpenBatch(uint8_t* to)
{
    const size_t bytes = static_cast<size_t>(g_CurrentVertexCount) * static_cast<size_t>(g_LastVertexSize);
    if (bytes > 0 && to != g_BatchVerts) std::memmove(to, g_BatchVerts, bytes);
}

void UnmapStream()
{
    if (g_mapped.base == nullptr) return;
    if (g_mapped.generation == GL_LoadGeneration()) {
        gl.BindBuffer(GL_ARRAY_BUFFER, g_mapped.buffer);
        gl.UnmapBuffer(GL_ARRAY_BUFFER);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.DeleteBuffers(1, &g_mapped.buffer);
    }
    g_mapped = MappedStream{};
}

// A mapped buffer of the given size; its base is null when the driver refuses.
MappedStream MapStream(int bytes)
{
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    if (buffer == 0) return {};
    constexpr GLbitfield kFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferStorage(GL_ARRAY_BUFFER, bytes, nullptr, kFlags);
    // A buffer left without storage maps to null; the error stays for the frame's error read.
    void* base = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, kFlags);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (base == nullptr) {
        gl.DeleteBuffers(1, &buffer);
        return {};
    }
    return {buffer, static_cast<uint8_t*>(base), bytes, 0, GL_LoadGeneration()};
}

// With no batch open: writes into a mapped stream when the context offers one, and drops a stream
// that went with an earlier context.
void ChooseBatchArray()
{
    if (g_mapped.base != nullptr && g_mapped.generation != GL_LoadGeneration()) UnmapStream();
    if (g_mapped.base == nullptr && g_SupportBufferStorage && g_SupportVBOs && g_mappedTried != GL_LoadGeneration()) {
        g_mappedTried = GL_LoadGeneration();
        g_mapped = MapStream(kMappedStartBytes);
        if (g_mapped.base == nullptr) dbg_csol->Output("OpenGL: no mapped vertex stream; batches are uploaded\n");
    }
}

// Room for a batch of the given size: once the driver has finished with every batch, the open one
// moves to the stream's start, into a larger stream when it or the frame did not fit.
void RestartMappedStream(uint64_t batchBytes)
{
    gl.Finish();
    uint64_t size = static_cast<uint64_t>(g_mapped.bytes);
    if (size < kMappedGrowLimit) size *= 2;
    size = std::max(size, std::bit_ceil(batchBytes));
    if (size > static_cast<uint64_t>(g_mapped.bytes) && size <= INT32_MAX / 2) {
        const MappedStream larger = MapStream(static_cast<int>(size));
        if (larger.base != nullptr) {
            MoveOpenBatch(larger.base);
            UnmapStream();
            g_mapped = larger;
            AimMappedBatch();
            return;
        }
    }
    MoveOpenBatch(g_mapped.base);
    g_mapped.used = 0;
    AimMappedBatch();
}

void GrowHeapArray(uint64_t bytes)
{
    if (bytes <= static_cast<uint64_t>(g_sizeSrcVerts)) return;
    const uint64_t size = std::bit_ceil(bytes);
    g_heapVerts = static_cast<uint8_t*>(VX_MM_REALLOC(g_heapVerts, size));
    g_sizeSrcVerts = static_cast<int>(size);
}

// Back to the heap array, taking the open batch along.
void LeaveMappedStream()
{
    if (g_mapped.base == nullptr) return;
    GrowHeapArray(static_cast<uint64_t>(g_CurrentVertexCount) * static_cast<uint64_t>(g_LastVertexSize));
    MoveOpenBatch(g_heapVerts);
    UnmapStream();
    AimHeapBatch();
}

void GrowTo(int vertices)
{
    const uint64_t bytes = static_cast<uint64_t>(vertices) * static_cast<uint64_t>(g_LastVertexSize);
    if (g_mapped.base != nullptr) {
        if (bytes > static_cast<uint64_t>(g_mapped.bytes - g_mapped.used)) RestartMappedStream(bytes);
        if (bytes <= static_cast<uint64_t>(g_mapped.bytes - g_mapped.used)) {
            g_BatchMaxVerts = std::max(g_BatchMaxVerts, vertices);
            return;
        }
        LeaveMappedStream();  // the driver gave no stream large enough
    }
    GrowHeapArray(bytes);
    AimHeapBatch();
}

void CopyVertex(int to, int from)
{
    const size_t size = static_cast<size_t>(g_LastVertexSize);
    std::memcpy(g_BatchVerts + size * to, g_BatchVerts + size * from, size);
}

// Degenerate triangles between two strips of one batch. Done only once the new strip's first
// vertex has been written, so lazily: at the next strip allocation or at the flush.
void CompleteStripJoin()
{
    const int s = g_LastBatchStart;
    if (s <= 0) return;
    CopyVertex(s, s - 1);
    if ((s & 1) == 0) {
        CopyVertex(s + 1, s + 2);
    } else {
        CopyVertex(s + 1, s + 3);
        CopyVertex(s + 2, s + 3);
    }
    g_LastBatchStart = 0;
}

// Flushes and opens a batch with the new key; answers the growth hint.
[[gnu::noinline]] int StartBatch(int prim, Texture* texture, int format, int count)
{
    const int old = g_CurrentVertexCount;
    const int sum = old + count;
    const bool wouldNotFit = sum > g_BatchMaxVerts - kBatchJoinReserve;
    Graphics::Flush();
    ChooseBatchArray();
    g_LastPrimType = prim;
    g_pLastTexture = texture;
    g_LastVertexFormat = format;
    g_LastVertexSize = VertexSize(format);
    if (g_mapped.base != nullptr) {
        AimMappedBatch();
        return 0;
    }
    AimHeapBatch();
    return (wouldNotFit && sum < kGrowthHintLimit) ? old : 0;
}

// A new strip in a batch that holds vertices starts at an even index, so it keeps its winding.
void OpenStripJoin()
{
    CompleteStripJoin();
    const int e = g_CurrentVertexCount;
    if (e <= 0) return;
    g_LastBatchStart = e;
    g_CurrentVertexCount += (e & 1) ? 3 : 2;
}

// Copies the open batch into the stream buffer and leaves it bound; false (nothing bound) when the
// driver offers no buffer objects, and the batch is drawn from client memory.
bool StreamBatch(int bytes)
{
    if (!g_SupportVBOs) return false;
    if (g_streamGeneration != GL_LoadGeneration()) {
        // The buffer, if any, went with the context it was made in.
        g_streamGeneration = GL_LoadGeneration();
        g_streamBuffer = 0;
        g_streamBytes = 0;
    }
    if (g_streamBuffer == 0) {
        gl.GenBuffers(1, &g_streamBuffer);
        if (g_streamBuffer == 0) return false;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, g_streamBuffer);
    if (bytes > g_streamBytes) {
        const int size = std::max(bytes, g_sizeSrcVerts);
        gl.BufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
        g_streamBytes = size;
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, g_BatchVerts);
    return true;
}

void ReportFlushError(int step)
{
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: Graphics::Flush(%d): 0x%04X\n", step, error);
}

GLenum PrimMode(int prim)
{
    switch (prim) {
        case ePrim_PointList: return GL_POINTS;
        case ePrim_LineList: return GL_LINES;
        case ePrim_LineStrip: return GL_LINE_STRIP;
        case ePrim_TriangleStrip: return GL_TRIANGLE_STRIP;
        case ePrim_TriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

// base is an address of client vertices or an offset into the bound buffer object.
void AttribPointer(int location, int components, GLenum type, bool normalised, int stride, uintptr_t base, int offset)
{
    if (location < 0) return;
    gl.VertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                           reinterpret_cast<const void*>(base + static_cast<uintptr_t>(offset)));
}

void BuiltinFormatPointers(const GLSLShader* shader, int format, uintptr_t base)
{
    AttribPointer(shader->posAttrib, 3, GL_FLOAT, false, format, base, 0);
    if (format == kVertexFormat_PosColour) {
        AttribPointer(shader->colourAttrib, 4, GL_UNSIGNED_BYTE, true, format, base, 12);
    } else if (format == kVertexFormat_PosColourUV) {
        AttribPointer(shader->colourAttrib, 4, GL_UNSIGNED_BYTE, true, format, base, 12);
        AttribPointer(shader->texcoordAttrib, 2, GL_FLOAT, false, format, base, 16);
    } else {
        AttribPointer(shader->normalAttrib, 3, GL_FLOAT, false, format, base, 12);
        AttribPointer(shader->colourAttrib, 4, GL_UNSIGNED_BYTE, true, format, base, 24);
        AttribPointer(shader->texcoordAttrib, 2, GL_FLOAT, false, format, base, 28);
    }
}

int StandardAttrib(const GLSLShader* shader, int usage)
{
    switch (usage) {
        case eVertexUsage_Position: return shader->posAttrib;
        case eVertexUsage_Colour: return shader->colourAttrib;
        case eVertexUsage_Normal: return shader->normalAttrib;
        case eVertexUsage_TextureCoord: return shader->texcoordAttrib;
        default: return -1;
    }
}

void ElementPointer(int location, const VertexFormat* format, int element, uintptr_t base)
{
    const NativeVertexElement& native = format->native[element];
    AttribPointer(location, native.components, native.type, native.normalised, format->stride, base,
                  format->elements[element].offset);
}

void ScriptFormatPointers(const GLSLShader* shader, const VertexFormat* format, uintptr_t base)
{
    const int attributes = shader->attributes != nullptr ? shader->attributeCount : 0;
    if (attributes <= 0) {
        // Last to first, so that of several elements with one usage the first feeds it.
        for (int e = format->count - 1; e >= 0; --e)
            ElementPointer(StandardAttrib(shader, format->elements[e].usage), format, e, base);
        return;
    }
    bool withUsages = false;
    for (int a = 0; a < attributes; ++a) withUsages = withUsages || shader->attributes[a].usage != 0;
    if (!withUsages) {
        const int n = attributes < format->count ? attributes : format->count;
        for (int a = 0; a < n; ++a) ElementPointer(shader->attributes[a].location, format, a, base);
        return;
    }
    for (int a = 0; a < attributes; ++a) {
        const GLSLAttribute& attribute = shader->attributes[a];
        for (int e = 0; e < format->count; ++e) {
            if (format->elements[e].usage == attribute.usage && format->native[e].usageIndex == attribute.usageIndex) {
                ElementPointer(attribute.location, format, e, base);
                break;
            }
        }
    }
}

// The GL driver's vertex stage takes at most 4096 vertices at a time, and looks for rectangles only
// in pieces of whole quads (6 vertices), so long triangle lists go in pieces of 682 quads.
constexpr int kTriangleListPiece = 4092;

void DrawArraysInPieces(GLenum mode, int count)
{
    if (mode != GL_TRIANGLES) {
        gl.DrawArrays(mode, 0, count);
        return;
    }
    for (int first = 0; first < count; first += kTriangleListPiece)
        gl.DrawArrays(mode, first, std::min(kTriangleListPiece, count - first));
}

bool CountsAsTriangles(int prim)
{
    return prim != ePrim_LineList && prim != ePrim_LineStrip;
}

// One draw call of count vertices at base (client memory, or offsets into the bound buffer).
void DrawVertices(int prim, int count, uintptr_t base, int format)
{
    VertexFormat* script = nullptr;
    if ((format & kVertexFormat_ScriptBit) != 0) {
        script = GetVertexFormat(format);
        if (script == nullptr) return;  // reported when its vertices were allocated
        if (script->native == nullptr) CreateNativeVertexFormat(script);
    }
    if (CountsAsTriangles(prim)) g_TrianglesDrawn += count;
    GLSLShader* shader = StartShaderBlock(format);
    if (shader == nullptr) return;
    if (script != nullptr) ScriptFormatPointers(shader, script, base);
    else BuiltinFormatPointers(shader, format, base);
    for (int i = 0; i < shader->samplerCount; ++i) RebindDirtyTextureStage(shader->samplers[i].stage);
    DrawArraysInPieces(PrimMode(prim), count);
    for (int i = 0; i < g_EnabledAttribCount; ++i) gl.DisableVertexAttribArray(static_cast<GLuint>(g_EnabledAttribs[i]));
}

}  // namespace

namespace Graphics {

uint8_t* g_BatchVerts = nullptr;
int g_BatchMaxVerts = 0;

void* AllocVertsGeneral(int prim, Texture* texture, int format, int count)
{
    int hint = 0;
    if (prim != g_LastPrimType || texture != g_pLastTexture || format != g_LastVertexFormat ||
        prim == ePrim_LineStrip || prim == ePrim_TriangleFan || g_CurrentVertexCount + count > g_BatchMaxVerts - kBatchJoinReserve ||
        g_States.Pending() != 0 || g_ShaderDirtyM) {
        hint = StartBatch(prim, texture, format, count);
    }
    if (prim == ePrim_TriangleStrip) OpenStripJoin();
    // Room for the next strip join too: a batch that was just too full must not come back the same size.
    const int needed = g_CurrentVertexCount + count + hint + kBatchJoinReserve;
    if (needed > g_BatchMaxVerts) GrowTo(needed);
    void* vertices = g_BatchVerts + static_cast<size_t>(g_CurrentVertexCount) * static_cast<size_t>(g_LastVertexSize);
    g_CurrentVertexCount += count;
    return vertices;
}

void FreeVerts(int count)
{
    if (count <= 0) return;
    if (g_CurrentVertexCount - count < 0) {
        // Callers give back only what they took; keep the batch sound if one does not.
        if (g_pAssertFunc != nullptr) g_pAssertFunc("(g_CurrentVertexCount-_FreeCount)>=0", __FILE__, __LINE__);
        g_CurrentVertexCount = 0;
        return;
    }
    g_CurrentVertexCount -= count;
}

void Flush()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_GraphicsFlush);
    if (g_LastPrimType >= 0) {
        if (g_CurrentVertexCount > g_MaxVertCount) g_MaxVertCount = g_CurrentVertexCount;
        CompleteStripJoin();
        const bool checks = GL_ErrorChecksEachDraw();
        if (checks) ReportFlushError(1);
        SetTexture(g_DefaultTextureStage, g_pLastTexture);
        if (checks) ReportFlushError(2);
        if (g_CurrentVertexCount > 0) {
            if (g_mapped.base != nullptr) {
                if (g_mapped.generation == GL_LoadGeneration()) {
                    gl.BindBuffer(GL_ARRAY_BUFFER, g_mapped.buffer);
                    DrawVertices(g_LastPrimType, g_CurrentVertexCount, static_cast<uintptr_t>(g_mapped.used), g_LastVertexFormat);
                    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
                    const int bytes = g_CurrentVertexCount * g_LastVertexSize;
                    g_mapped.used += (bytes + kMappedAlign - 1) / kMappedAlign * kMappedAlign;
                    g_mapped.used = std::min(g_mapped.used, g_mapped.bytes);
                    AimMappedBatch();
                }
            } else if (StreamBatch(g_CurrentVertexCount * g_LastVertexSize)) {
                DrawVertices(g_LastPrimType, g_CurrentVertexCount, 0, g_LastVertexFormat);
                gl.BindBuffer(GL_ARRAY_BUFFER, 0);
            } else {
                DrawVertices(g_LastPrimType, g_CurrentVertexCount, reinterpret_cast<uintptr_t>(g_BatchVerts),
                             g_LastVertexFormat);
            }
            // A driver GL thread starts on queued work only once its queue fills or is flushed; until
            // then a wait (the next batch's upload) would run it on this thread.
            if (g_DriverGLThread) gl.Flush();
        }
        if (checks) ReportFlushError(3);
        g_LastPrimType = -1;
        g_CurrentVertexCount = 0;
        g_LastBatchStart = 0;
        ++g_numVertexBatches;
    }
    g_States.Flush();
    Shader_Commit();
}

void VertexStreamDrained()
{
    if (g_mapped.base == nullptr || g_mapped.generation != GL_LoadGeneration() || g_mapped.used == 0) return;
    MoveOpenBatch(g_mapped.base);
    g_mapped.used = 0;
    AimMappedBatch();
    g_BatchMaxVerts = std::max(g_BatchMaxVerts, g_CurrentVertexCount + kBatchJoinReserve);
}

void ReleaseVertexStream()
{
    LeaveMappedStream();
}

void EndFrameDrawing()
{
    Flush();
    if (GL_ErrorChecksEachDraw()) return;
    // Handed to the driver's thread first, the frame's last work is not run here by the read's wait.
    gl.Flush();
    ReportFlushError(3);
}

void DrawArrayFromVB(int prim, int count, int /*start*/, int format, Texture* texture, VertexBuffer* buffer)
{
    if (buffer == nullptr || count <= 0 || buffer->m_buffer == 0) return;
    Flush();
    SetTexture(g_DefaultTextureStage, texture);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer->m_buffer);
    DrawVertices(prim, count, 0, format);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void DrawArrayEx(int prim, int count, const void* vertices, int format)
{
    if (count <= 0 || vertices == nullptr) return;
    // What is batched was requested earlier and draws first; pending states reach the device.
    Flush();
    DrawVertices(prim, count, reinterpret_cast<uintptr_t>(vertices), format);
}

void ResetVBuffers()
{
    g_LastPrimType = -1;
    g_CurrentVertexCount = 0;
    g_LastBatchStart = 0;
    g_TrianglesDrawn = 0;
}

int GetMaxDynamicVertexCount()
{
    return kMaxDynamicVertexCount;
}

int GetMaxDynamicVertexSpace()
{
    return kMaxDynamicVertexCount * kVertexFormat_PosNormalColourUV;
}

bool IsSupportedNativePrimtype(int /*prim*/)
{
    return true;
}

int GetFVF()
{
    return 0;
}

int FVFSize()
{
    return 0;
}

}  // namespace Graphics

void FreeAllVertexData() {}

int Graphics_BatchCapacityBytes()
{
    return g_mapped.base != nullptr ? g_mapped.bytes : g_sizeSrcVerts;
}

VertexBuffer::~VertexBuffer()
{
    if (m_buffer != 0) gl.DeleteBuffers(1, &m_buffer);
}

bool VertexBuffer::Init(int format, int vertexCount, int flags)
{
    m_format = format;
    m_vertexSize = VertexSize(format);
    m_vertexCount = vertexCount;
    m_flags = flags;
    if (!g_SupportVBOs) return false;
    if (m_buffer != 0) gl.DeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    gl.GenBuffers(1, &m_buffer);
    return true;
}

void VertexBuffer::UpdateFromBuffer(const void* data, int bytes)
{
    if (m_buffer == 0 || bytes < 0) return;
    gl.BindBuffer(GL_ARRAY_BUFFER, m_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, bytes, data, (m_flags & 2) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool VertexBuffer::IsValid() const
{
    return g_SupportVBOs && m_buffer != 0;
}

void CreateNativeVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return;
    FreeVertexFormat(format);
    const int count = format->count > 0 ? format->count : 0;
    format->native = new NativeVertexElement[count > 0 ? count : 1];
    int usageCounters[16] = {};
    for (int e = 0; e < count; ++e) {
        const VertexElement& element = format->elements[e];
        NativeVertexElement& native = format->native[e];
        switch (element.type) {
            case eVertexType_Float1: native = {GL_FLOAT, 1, false, 0}; break;
            case eVertexType_Float2: native = {GL_FLOAT, 2, false, 0}; break;
            case eVertexType_Float3: native = {GL_FLOAT, 3, false, 0}; break;
            case eVertexType_Colour: native = {GL_UNSIGNED_BYTE, 4, true, 0}; break;
            case eVertexType_UByte4: native = {GL_UNSIGNED_BYTE, 4, false, 0}; break;
            default: native = {GL_FLOAT, 4, false, 0}; break;
        }
        if (element.usage >= 0 && element.usage < 16) native.usageIndex = usageCounters[element.usage]++;
    }
}

void FreeVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return;
    delete[] format->native;
    format->native = nullptr;
}

void FINALIZE_VertexFormats()
{
    Graphics::Flush();
    ForEachVertexFormat(&FreeVertexFormat);
    EmptyVertexFormats();
    if (VertexFormatCount() != 0 && g_pAssertFunc != nullptr) g_pAssertFunc("m_Count == 0", __FILE__, __LINE__);
}
