// The one vertex batch that every drawing call writes into, drawn with one call per batch, and
// the GPU side of frozen vertex buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/render_state.h"
#include "gfx/shader_manager.h"

struct Texture;
struct VertexFormat;

// How one element of a script vertex format feeds a vertex attribute.
struct NativeVertexElement {
    unsigned type;    // GL_FLOAT or GL_UNSIGNED_BYTE
    int components;   // 1..4
    bool normalised;
    int usageIndex;   // earlier elements of the format with the same usage
};

enum ePrimType : int {
    ePrim_PointList = 1,
    ePrim_LineList = 2,
    ePrim_LineStrip = 3,
    ePrim_TriangleList = 4,
    ePrim_TriangleStrip = 5,
    ePrim_TriangleFan = 6,
};

// Built-in vertex formats, named by their stride.
constexpr int kVertexFormat_PosColour = 16;
constexpr int kVertexFormat_PosColourUV = 24;
constexpr int kVertexFormat_PosNormalColourUV = 36;
// Script-defined vertex format ids carry this bit.
constexpr int kVertexFormat_ScriptBit = 0x1000000;

struct Vertex_PosColour { float x, y, z; uint32_t colour; };
struct Vertex_PosColourUV { float x, y, z; uint32_t colour; float u, v; };
struct Vertex_PosNormalColourUV { float x, y, z, nx, ny, nz; uint32_t colour; float u, v; };

extern int g_CurrentVertexCount;
extern int g_LastPrimType;
extern Texture* g_pLastTexture;
extern int g_LastVertexFormat;
extern int g_LastVertexSize;
extern int g_LastBatchStart;
extern int g_MaxVertCount;
extern int g_numVertexBatches;
extern int g_TrianglesDrawn;
// The stage the batch binds its texture on: 0, or the base texture stage of the game shader in
// force (-1 when it samples none, which binds nothing).
extern int g_DefaultTextureStage;

class VertexBuffer {
public:
    ~VertexBuffer();
    bool Init(int format, int vertexCount, int flags);
    void UpdateFromBuffer(const void* data, int bytes);
    bool IsValid() const;
    void Lock() {}
    void Unlock() {}

    int m_format = 0;
    int m_vertexSize = 0;
    int m_flags = 0;
    int m_vertexCount = 0;
    unsigned m_buffer = 0;  // 0 when absent
};

namespace Graphics {
// The batch's vertex array and its size in vertices of the batch's format.
extern uint8_t* g_BatchVerts;
extern int g_BatchMaxVerts;
// Vertices kept free at the end of the array for joining a triangle strip.
constexpr int kBatchJoinReserve = 3;

// AllocVerts for every call but a plain continuation of the open batch.
void* AllocVertsGeneral(int prim, Texture* texture, int format, int count);

// Room for count vertices of the given primitive, texture and format, written by the caller
// before its next call here; flushes first when any of them, or a pending state, differs. Most
// calls add a list of triangles to an open batch of the same key with room left.
inline void* AllocVerts(int prim, Texture* texture, int format, int count)
{
    if (prim == ePrim_TriangleList && prim == g_LastPrimType && texture == g_pLastTexture &&
        format == g_LastVertexFormat && g_CurrentVertexCount + count <= g_BatchMaxVerts - kBatchJoinReserve &&
        g_States.Pending() == 0 && !g_ShaderDirtyM) {
        void* vertices = g_BatchVerts + static_cast<size_t>(g_CurrentVertexCount) * static_cast<size_t>(g_LastVertexSize);
        g_CurrentVertexCount += count;
        return vertices;
    }
    return AllocVertsGeneral(prim, texture, format, count);
}
void FreeVerts(int count);
// Draws the open batch, then applies pending render states and a pending shader change.
void Flush();
// The frame's last flush; reads the errors its drawing raised.
void EndFrameDrawing();
// After a finish: the driver has read every batch, so their space can be written again.
void VertexStreamDrained();
// Before the context goes: batches go back to a heap array, the open one with them.
void ReleaseVertexStream();
void DrawArrayFromVB(int prim, int count, int start, int format, Texture* texture, VertexBuffer* buffer);
void DrawArrayEx(int prim, int count, const void* vertices, int format);
void ResetVBuffers();
int GetMaxDynamicVertexCount();
int GetMaxDynamicVertexSpace();
bool IsSupportedNativePrimtype(int prim);
int GetFVF();
int FVFSize();
}  // namespace Graphics

void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);
void FreeAllVertexData();
// Frees every format's native description and empties the format table.
void FINALIZE_VertexFormats();
// The vertex array's size in bytes (it is never shrunk): the mapped stream's, when batches use one.
int Graphics_BatchCapacityBytes();
