// View port, scissor, the five transform matrices and clearing.
#pragma once

#include "gfx/matrix.h"

enum eMatrix : int {
    eMatrix_View = 0,
    eMatrix_Projection = 1,
    eMatrix_World = 2,
    eMatrix_WorldView = 3,
    eMatrix_WorldViewProjection = 4,
    eMatrix_MAX = 5,
};

enum eClearFlags : int { eClear_Colour = 1, eClear_DepthStencil = 2, eClear_Stencil = 4 };

struct Texture;

// View, projection, world, world x view, world x view x projection.
extern vxMatrix m_CurrentMatrix[eMatrix_MAX];
extern int g_MatrixSetID;
extern int old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h;
extern unsigned g_LastColour;
extern int g_col;
extern bool g_bManualClear;

// 1 while the window is the target, -1 while a texture is: flips projection, port and winding.
extern int g_RenderTargetActive;
// Size of the framebuffer being drawn into.
extern int g_CurrentFrameBufferWidth;
extern int g_CurrentFrameBufferHeight;

namespace Graphics {
void GetMatrix(eMatrix slot, float* out);
void SetMatrix(eMatrix slot, const float* m);
void SetMatrices(const float* world, const float* view, const float* projection);
void SetViewPort(int x, int y, int w, int h);
void ScissorRect(int x, int y, int w, int h);
void Clear(unsigned colour, float depth, int stencil, int flags);
void DrawQuad(Texture* texture, float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
              unsigned colour);

// The view frustum (GetViewFrustum, gfx/view_extents.h): rebuilt on demand after the view or
// projection changed.
extern vxFrustum m_ViewFrustum;
extern bool m_ViewFrustumDirty;
}  // namespace Graphics

// Runs after the view or world matrix changes; nothing on this platform.
void GR_3D_Light_Process();
