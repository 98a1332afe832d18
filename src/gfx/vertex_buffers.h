// Script-built vertex buffers and vertex formats: the vertex_* and vertex_format_* built-ins in
// their checked (debug) and unchecked (release) forms, the entries compiled code calls, freezing
// into a device buffer, and submitting through the batch or from the device buffer.
#pragma once

#include <cstdint>

class CInstance;
class VertexBuffer;
struct RValue;
struct VertexFormat;
struct VertexElement;

struct Buffer_Vertex {
    uint8_t* m_pData = nullptr;  // the vertex bytes; kept while frozen, so a lost device buffer can be made again
    uint32_t m_Capacity = 0;     // bytes allocated
    uint32_t m_WriteOffset = 0;  // bytes of finished vertices (debug) or of every value (release)
    int m_ElementCounter = 0;    // values written into the current vertex by release writes
    int m_ElementsPerVertex = 0;
    uint32_t m_WrittenMask = 0;  // element bits debug writes filled in the current vertex
    int m_VertexCount = 0;
    bool m_Frozen = false;
    int m_BuildingFormat = -1;   // between vertex_begin and vertex_end
    int m_DataFormat = -1;       // set by vertex_end
    VertexFormat* m_pFormat = nullptr;  // the building format's record
    VertexBuffer* m_pNative = nullptr;  // the device buffer while frozen

    // Where the next debug write of that usage and type, or of that type, goes; null after the
    // script error.
    const VertexElement* FindNextUsage(int usage, int type, const char* name);
    const VertexElement* FindNextType(int type);
};

// The vertex buffer, or null outside the table or for a free slot.
Buffer_Vertex* GetBufferVertex(int index);
// A new buffer with a zeroed block of that many bytes; its index.
int AllocBufferVertex(int capacity);
bool FreeBufferVertex(int index);
// Frees every vertex buffer (game end).
void FreeAllBufferVertex();
// Destroys every device buffer (the device is going); a later submit freezes again.
void InvalidateFrozenVBs();
// Uploads the bytes into a new device buffer: 0, or -1 when the device refuses.
int _FreezeBuffer(Buffer_Vertex* buffer);
// The pieces a non-frozen submit of count vertices draws in (empty: too large for the primitive).
void VertexSubmitPieces(int prim, int count, int stride, int* pieces, int* pieceCount, int maxPieces);

#define VERTEX_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VERTEX_BUILTIN(F_VertexCreateBuffer);
VERTEX_BUILTIN(F_VertexCreateBufferExt);
VERTEX_BUILTIN(F_VertexDeleteBuffer);
VERTEX_BUILTIN(F_VertexBegin);
VERTEX_BUILTIN(F_VertexEnd);
VERTEX_BUILTIN(F_VertexPosition);
VERTEX_BUILTIN(F_VertexPosition3D);
VERTEX_BUILTIN(F_VertexColour);
VERTEX_BUILTIN(F_VertexArgb);
VERTEX_BUILTIN(F_VertexTexcoord);
VERTEX_BUILTIN(F_VertexNormal);
VERTEX_BUILTIN(F_VertexFloat1);
VERTEX_BUILTIN(F_VertexFloat2);
VERTEX_BUILTIN(F_VertexFloat3);
VERTEX_BUILTIN(F_VertexFloat4);
VERTEX_BUILTIN(F_VertexUByte4);
VERTEX_BUILTIN(F_VertexSubmit);
VERTEX_BUILTIN(F_VertexFreeze);
VERTEX_BUILTIN(F_VertexPosition_release);
VERTEX_BUILTIN(F_VertexPosition3D_release);
VERTEX_BUILTIN(F_VertexColour_release);
VERTEX_BUILTIN(F_VertexArgb_release);
VERTEX_BUILTIN(F_VertexTexcoord_release);
VERTEX_BUILTIN(F_VertexNormal_release);
VERTEX_BUILTIN(F_VertexFloat1_release);
VERTEX_BUILTIN(F_VertexFloat2_release);
VERTEX_BUILTIN(F_VertexFloat3_release);
VERTEX_BUILTIN(F_VertexFloat4_release);
VERTEX_BUILTIN(F_VertexUByte4_release);
VERTEX_BUILTIN(F_VertexSubmit_release);
VERTEX_BUILTIN(F_VertexFreeze_release);
VERTEX_BUILTIN(F_VertexGetNumber);
VERTEX_BUILTIN(F_VertexGetBufferSize);
VERTEX_BUILTIN(F_VertexCreateBufferFromBuffer);
VERTEX_BUILTIN(F_VertexCreateBufferFromBufferExt);

VERTEX_BUILTIN(F_VertexFormatBegin);
VERTEX_BUILTIN(F_VertexFormatAddPosition);
VERTEX_BUILTIN(F_VertexFormatAddPosition3D);
VERTEX_BUILTIN(F_VertexFormatAddColour);
VERTEX_BUILTIN(F_VertexFormatAddNormal);
VERTEX_BUILTIN(F_VertexFormatAddTextcoord);
VERTEX_BUILTIN(F_VertexFormatAddCustom);
VERTEX_BUILTIN(F_VertexFormatEnd);
VERTEX_BUILTIN(F_VertexFormatDelete);
#undef VERTEX_BUILTIN

// Frees every format (flushing the batch first) and resets the building state.
void ClearVertexFormats();

void VXQSL_vertex_begin(int buffer, int format);
void VXQSL_vertex_end(int buffer);
void VXQSL_vertex_position(int buffer, float x, float y);
void VXQSL_vertex_position_3d(int buffer, float x, float y, float z);
void VXQSL_vertex_colour(int buffer, int colour, float alpha);
void VXQSL_vertex_argb(int buffer, unsigned int argb);
void VXQSL_vertex_texcoord(int buffer, float u, float v);
void VXQSL_vertex_normal(int buffer, float x, float y, float z);
void VXQSL_vertex_float1(int buffer, float a);
void VXQSL_vertex_float2(int buffer, float a, float b);
void VXQSL_vertex_float3(int buffer, float a, float b, float c);
void VXQSL_vertex_float4(int buffer, float a, float b, float c, float d);
void VXQSL_vertex_ubyte4(int buffer, int a, int b, int c, int d);
