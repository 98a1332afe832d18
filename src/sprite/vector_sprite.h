// Vector sprites: pre-triangulated shapes placed by a timeline of frames, their gradients and
// bitmaps, and the process-wide settings and scratch space their renderer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include "gfx/matrix.h"

struct Texture;

// Twips to pixels.
constexpr float g_SWF_twipscale = 0.05f;
// A mesh's 16-bit indices reach this many vertices.
constexpr uint32_t kSWFMaxMeshVerts = 65536;

enum SWFItemType : int32_t { SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };
enum SWFFillType : int32_t { SWF_FILL_SOLID = 1, SWF_FILL_GRADIENT = 2, SWF_FILL_BITMAP = 3 };
enum SWFGradientKind : int32_t { SWF_GRADIENT_LINEAR = 0, SWF_GRADIENT_RADIAL = 1 };

struct SWF_DictionaryItem {
    int32_t type = 0;
    int32_t id = 0;
};

struct SWF_Mesh {
    float* pFillVerts = nullptr;         // x, y pairs in twips
    uint16_t* pEdgePairs = nullptr;      // kept, not drawn
    uint16_t* pFillTris = nullptr;
    float* pLineVerts = nullptr;
    uint16_t* pLineTris = nullptr;
    uint16_t* pFillAAEdges = nullptr;    // outline edges that get a fringe
    float* pFillAAOffsets = nullptr;     // one outward step per fill vertex, per unit of fringe width
    uint16_t* pLineAAEdges = nullptr;
    float* pLineAAOffsets = nullptr;
    int32_t firstStyle = 0;
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    uint32_t numFillVerts = 0, numEdgePairs = 0, numFillTris = 0, numLineVerts = 0, numLineTris = 0;
    uint32_t numFillAAEdges = 0, numFillAAOffsets = 0, numLineAAEdges = 0, numLineAAOffsets = 0;
};

struct SWF_FillStyleData {
    int32_t type = 0;
};

struct SWF_SolidFillStyleData : SWF_FillStyleData {
    uint32_t colour = 0;
};

struct SWF_GradientRecord {
    int32_t ratio = 0;
    uint32_t colour = 0;
};

struct SWF_GradientFillStyleData : SWF_FillStyleData {
    int32_t kind = 0;
    int32_t tpe = -1;                    // the sprite's page entry, or -1 for the own ramp
    vxMatrix matrix;                     // shape twips to gradient space (-16384..16384)
    int32_t numRecords = 0;
    SWF_GradientRecord* pRecords = nullptr;
    int32_t textureId = -1;
    Texture* pTexture = nullptr;
};

struct SWF_BitmapFillStyleData : SWF_FillStyleData {
    int32_t kind = 0;                    // 0, 2 repeat; 1, 3 clamp
    int32_t bitmapId = 0;
    int32_t dictIndex = -1;
    vxMatrix matrix;                     // shape twips to bitmap pixels
};

struct SWF_Subshape {
    SWF_Mesh* pMeshes = nullptr;
    SWF_FillStyleData** ppFillStyles = nullptr;
    uint32_t* pLineColours = nullptr;
    uint32_t numMeshes = 0, numFillStyles = 0, numLineStyles = 0;
};

struct SWF_Shape : SWF_DictionaryItem {
    SWF_Subshape* pSubshapes = nullptr;
    float bounds[4] = {};
    uint32_t numSubshapes = 0;
};

struct SWF_Bitmap : SWF_DictionaryItem {
    int32_t textureId = -1;
    Texture* pTexture = nullptr;
    int32_t tpe = -1;
    int32_t width = 0, height = 0;
};

struct SWF_TimelineObject {
    int32_t drawn = 0;
    int32_t dictIndex = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t colourMul[4] = {};
    int32_t colourAdd[4] = {};
    int32_t fringeAdd[4] = {};
    float bounds[4] = {};                // pixels: min x, max x, min y, max y
    vxMatrix matrix;                     // twips
};

struct SWF_TimelineFrame {
    SWF_TimelineObject* pObjects = nullptr;
    float bounds[4] = {};
    int32_t numObjects = 0;
};

struct SWF_Timeline {
    SWF_TimelineFrame* pFrames = nullptr;
    int32_t kept = 0;
    float bounds[4] = {};                // pixels: min x, max x, min y, max y
    int32_t numFrames = 0;
};

// Why the last vector data block or file was refused.
const char* SWF_LastError();

// Fixed scratch space of the renderer, 65536 x, y pairs each.
extern float g_SWFvertbuff[kSWFMaxMeshVerts * 2];
extern float g_SWFaavertbuff[kSWFMaxMeshVerts * 2];
extern float g_SWFlinevertbuff[kSWFMaxMeshVerts * 2];
extern float g_SWFlineaavertbuff[kSWFMaxMeshVerts * 2];

// The mask objects DrawShape keeps active between calls.
constexpr int kSWFMaxActiveMasks = 256;
extern int g_numActiveMaskObjects;
extern unsigned g_oldStencilRef, g_oldStencilEnable, g_oldStencilFunc, g_oldStencilPass, g_oldColourWriteEnable,
    g_oldZWriteEnable;
