/*
 * Holds the current world, view and projection matrices with their world-view and
 * world-view-projection products, and drives the GL viewport, scissor and clears. Each change
 * first flushes the vertex batch so queued vertices draw with the old state, then recomputes the
 * products, bumps g_MatrixSetID and pushes all five matrices to an active game shader. SetViewPort
 * records the port that Clear later tests to decide whether scissoring can be lifted. Clear issues
 * a GL clear or, with g_bManualClear, draws a full-screen quad through the batch.
 */
#include "gfx/viewport.h"

#include <cstring>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_target.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/state_translate.h"
#include "gfx/vertex_batch.h"
#include "platform/display.h"

namespace {

vxMatrix Identity()
{
    vxMatrix m;
    m.SetIdentity();
    return m;
}

}  // namespace

// All five slots start as identity; the array must stay contiguous because the shader upload sends
// eMatrix_MAX matrices starting from the first.
vxMatrix m_CurrentMatrix[eMatrix_MAX] = {Identity(), Identity(), Identity(), Identity(), Identity()};
// Bumped on every matrix change; a shader whose matrixSetID equals it holds the current set.
int g_MatrixSetID = 0;
// The last port passed to SetViewPort, unflipped; Clear compares it with the framebuffer size.
int old_view_port_x = 0, old_view_port_y = 0, old_view_port_w = 0, old_view_port_h = 0;
unsigned g_LastColour = 0;
// Counts every Clear that gets past the flags check, including drawn clears.
int g_col = 0;
bool g_bManualClear = false;
// 1 means the window is the target, the only case FlippedY flips.
int g_RenderTargetActive = 1;
int g_CurrentFrameBufferWidth = 1024;
int g_CurrentFrameBufferHeight = 768;

// Six planes facing +z (constant-initialised, so ready before any start-up code) until a matrix
// change rebuilds them.
vxFrustum Graphics::m_ViewFrustum = {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}};
bool Graphics::m_ViewFrustumDirty = true;

void GR_3D_Light_Process() {}

namespace {

// A game shader in force receives the five matrices whenever they change.
void SendMatricesToGameShader()
{
    if (g_ActiveUserShaderM < 0) return;
    GLSLShader* shader = Shader_Get(g_ActiveUserShaderM);
    if (shader == nullptr || shader->program <= 0 || shader->matricesLoc < 0) return;
    BindShader(shader->program);
    // One upload covers all eMatrix_MAX slots from the array's start.
    gl.UniformMatrix4fv(shader->matricesLoc, eMatrix_MAX, GL_FALSE, m_CurrentMatrix[0].m);
    shader->matrixSetID = g_MatrixSetID;
}

void UpdateProducts(bool worldOrView)
{
    // World-view depends only on world and view, so a projection-only change reuses it;
    // world-view-projection is always rebuilt.
    if (worldOrView) {
        vxMatrix::Multiply(m_CurrentMatrix[eMatrix_WorldView], m_CurrentMatrix[eMatrix_World],
                           m_CurrentMatrix[eMatrix_View]);
    }
    vxMatrix::Multiply(m_CurrentMatrix[eMatrix_WorldViewProjection], m_CurrentMatrix[eMatrix_WorldView],
                       m_CurrentMatrix[eMatrix_Projection]);
}

// Engine rectangles have their origin top-left; the window's GL origin is bottom-left.
int FlippedY(int y, int h)
{
    // For a 600-high window, y 100 and h 200 become 300, the rectangle's bottom edge measured from
    // below.
    return g_RenderTargetActive == 1 ? GR_Window_Get_Height() - y - h : y;
}

}  // namespace

void Graphics::GetMatrix(eMatrix slot, float* out)
{
    if (out == nullptr || slot < 0 || slot >= eMatrix_MAX) return;
    std::memcpy(out, m_CurrentMatrix[slot].m, sizeof(m_CurrentMatrix[slot].m));
}

void Graphics::SetMatrix(eMatrix slot, const float* m)
{
    // Slots outside eMatrix_View through eMatrix_World are refused, as is any call before graphics
    // start-up.
    if (!g_GraphicsInitialised || m == nullptr || slot < eMatrix_View || slot > eMatrix_World) return;
    // Queued vertices must draw with the matrices they were built under.
    Graphics::Flush();
    std::memcpy(m_CurrentMatrix[slot].m, m, sizeof(m_CurrentMatrix[slot].m));
    if (slot == eMatrix_Projection) {
        UpdateProducts(false);
        // Projection changes reapply the cull mode; world and view changes go to the lighting step
        // instead.
        Graphics::ApplyCullMode();
    } else {
        UpdateProducts(true);
        GR_3D_Light_Process();
    }
    ++g_MatrixSetID;
    SendMatricesToGameShader();
    // The frustum uses only view and projection, so a world change keeps it.
    if (slot != eMatrix_World) m_ViewFrustumDirty = true;
}

void Graphics::SetMatrices(const float* world, const float* view, const float* projection)
{
    if (!g_GraphicsInitialised) return;
    Graphics::Flush();
    // A null pointer keeps that slot's matrix.
    if (world != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_World].m, world, sizeof(vxMatrix::m));
    if (view != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_View].m, view, sizeof(vxMatrix::m));
    if (projection != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_Projection].m, projection, sizeof(vxMatrix::m));
    const bool worldOrView = world != nullptr || view != nullptr;
    UpdateProducts(worldOrView);
    if (worldOrView) GR_3D_Light_Process();
    if (projection != nullptr) Graphics::ApplyCullMode();
    if (view != nullptr || projection != nullptr) m_ViewFrustumDirty = true;
    ++g_MatrixSetID;
    SendMatricesToGameShader();
}

void Graphics::SetViewPort(int x, int y, int w, int h)
{
    if (!g_GraphicsInitialised) return;
    Graphics::Flush();
    old_view_port_x = x;
    old_view_port_y = y;
    old_view_port_w = w;
    old_view_port_h = h;
    const int glY = FlippedY(y, h);
    // The scissor is set to the port, so drawing is clipped to it as well.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Viewport(x, glY, w, h);
    gl.Scissor(x, glY, w, h);
}

void Graphics::ScissorRect(int x, int y, int w, int h)
{
    if (!g_GraphicsInitialised) return;
    Graphics::Flush();
    // Moves only the scissor; the stored port is unchanged, so Clear still judges coverage by the
    // last SetViewPort.
    gl.Scissor(x, FlippedY(y, h), w, h);
}

namespace {

void PerfPush(const char* name, unsigned colour)
{
    if (g_GraphicsHooks.perfPushBlock != nullptr) g_GraphicsHooks.perfPushBlock(name, colour);
}

void PerfPop()
{
    if (g_GraphicsHooks.perfPopBlock != nullptr) g_GraphicsHooks.perfPopBlock();
}

void ClearByDrawing(unsigned colour, float depth, int flags)
{
    // Copies are taken so the caller's matrices can be restored after the identity draw.
    const vxMatrix world = m_CurrentMatrix[eMatrix_World];
    const vxMatrix view = m_CurrentMatrix[eMatrix_View];
    const vxMatrix projection = m_CurrentMatrix[eMatrix_Projection];
    g_States.SaveStates();
    // The next shader, not the active one, is saved and restored.
    const int shader = g_NextActiveUserShaderM;
    Shader_SetM(-1);
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_CullMode, eCull_None);
    // 15 enables all four colour channels; 0 leaves colour alone when only depth and stencil are
    // cleared.
    g_States.SetRenderState(eRS_ColorWriteEnable, (flags & eClear_Colour) ? 15 : 0);
    g_States.SetRenderState(eRS_ZWriteEnable, (flags & eClear_DepthStencil) ? 1 : 0);
    const vxMatrix identity = Identity();
    // With identity matrices the corners below are in clip space, so they cover the whole
    // viewport.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    auto* v = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
    // Strip order gives two triangles: (-1,-1),(-1,1),(1,-1) and (-1,1),(1,-1),(1,1).
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], depth, colour};
    // Drawn now, while the clearing states are still set.
    Graphics::Flush();
    g_States.RestoreStates(false);
    // SetMatrices flushes again and bumps g_MatrixSetID, so a game shader gets the saved matrices
    // back.
    Graphics::SetMatrices(world.m, view.m, projection.m);
    Shader_SetM(shader);
}

}  // namespace

void Graphics::Clear(unsigned colour, float depth, int stencil, int flags)
{
    // Without flags there is no buffer to clear.
    if (!g_GraphicsInitialised || flags == 0) return;
    Graphics::Flush();
    ++g_col;
    if (g_bManualClear) {
        ClearByDrawing(colour, depth, flags);
        return;
    }
    g_States.SaveStates();
    // Write masks are opened so that states left over from drawing cannot block the GL clear.
    g_States.SetRenderState(eRS_ColorWriteEnable, 15);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.SetRenderState(eRS_StencilEnable, 1);
    GLbitfield mask = 0;
    if (flags & eClear_Colour) {
        g_LastColour = colour;
        // The colour's low byte is red and its top byte alpha, so 0xFF0000FF clears to opaque red.
        gl.ClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                      ((colour >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & eClear_DepthStencil) {
        // Depth is always cleared to 1; the depth argument is used only by the drawn clear.
        gl.ClearDepth(1.0);
        gl.ClearStencil(stencil);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    // Applies the states above to GL before gl.Clear reads them.
    g_States.Flush();
    PerfPush("Clear", 0xFF808080u);
    if (mask != 0) {
        const int fbW = g_CurrentFrameBufferWidth;
        const int fbH = g_CurrentFrameBufferHeight;
        // A rotated port counts as covering the target too.
        const bool whole = old_view_port_x == 0 && old_view_port_y == 0 &&
                           (old_view_port_w == fbW || old_view_port_w == fbH) &&
                           (old_view_port_h == fbH || old_view_port_h == fbW);
        if (flags & eClear_DepthStencil) PrepareDepthStencilClear(static_cast<int>(stencil), whole);
        // GL clears are limited by the scissor, so it is lifted only when the port covers the
        // target anyway, then set back.
        if (whole) gl.Disable(GL_SCISSOR_TEST);
        gl.Clear(mask);
        if (whole) gl.Enable(GL_SCISSOR_TEST);
    }
    PerfPop();
    g_States.RestoreStates(false);
}

void Graphics::DrawQuad(Texture* texture, float x1, float y1, float x2, float y2, float u1, float v1, float u2,
                        float v2, unsigned colour)
{
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourUV, 6));
    // Six vertices make two triangles at depth 0: (x1,y1)-(x2,y1)-(x2,y2) and
    // (x2,y2)-(x1,y2)-(x1,y1).
    v[0] = {x1, y1, 0.0f, colour, u1, v1};
    v[1] = {x2, y1, 0.0f, colour, u2, v1};
    v[2] = {x2, y2, 0.0f, colour, u2, v2};
    v[3] = {x2, y2, 0.0f, colour, u2, v2};
    v[4] = {x1, y2, 0.0f, colour, u1, v2};
    v[5] = {x1, y1, 0.0f, colour, u1, v1};
}
