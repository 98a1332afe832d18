/*
 * Turns the 3D drawing calls into matrices handed to the graphics device: look-at and room
 * projections, the world matrix, a fixed stack of saved world matrices, and the light arrays the
 * shaders read. The current world matrix is read back from m_CurrentMatrix, so Add and Push act on
 * whatever was last set. Every change goes through SetWorld or SetViewAndProjection, which mark
 * the room extents dirty before the device call. Projection set-ups also record in globals whether
 * they are orthographic, their near and far planes, and whether sprites skip culling, and scale
 * the projection by TargetSign, the render-target flag as a float.
 */
#include "camera/transform3d.h"

#include <algorithm>
#include <cmath>

#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/lights.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "sprite/sprite.h"

vxMatrix mstack[kTransformStackSize];
int mstacktop = -1;

namespace {

// Degrees to radians, pi over 180.
constexpr float kDegreesToRadians = 0.017453292f;
// Serves both as the depth clamp and as the orthographic camera's distance from the room plane.
constexpr float kMaxDepth = 16000.0f;
constexpr float kRoomNear = 1.0f;
constexpr float kRoomFar = 32000.0f;

float TargetSign() { return static_cast<float>(g_RenderTargetActive); }

void SetWorld(const vxMatrix& world)
{
    // Marked before the device call, so the extents are recomputed from the new matrix.
    DirtyRoomExtents();
    Graphics::SetMatrix(eMatrix_World, world.m);
}

void AddWorld(const vxMatrix& transform)
{
    vxMatrix world;
    // The product is world times transform; with the row vectors of GR_3D_TransformVertex the new
    // transform applies after the existing world.
    vxMatrix::Multiply(world, m_CurrentMatrix[eMatrix_World], transform);
    SetWorld(world);
}

void SetViewAndProjection(const vxMatrix& view, const vxMatrix* projection)
{
    DirtyRoomExtents();
    Graphics::SetMatrices(nullptr, view.m, projection != nullptr ? projection->m : nullptr);
}

vxMatrix LookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu)
{
    vxMatrix view;
    vxMatrix::LookAtLH(view, {xf, yf, zf}, {xt, yt, zt}, {xu, yu, zu});
    return view;
}

// Looks straight down +z at the centre of the rectangle from distance, turned by radians.
vxMatrix RoomView(float x, float y, float w, float h, float distance, float radians)
{
    const float cx = x + w / 2, cy = y + h / 2;
    // The up vector is (sin -r, cos -r): (0, 1) at angle 0 and (-1, 0) at 90 degrees, which turns
    // the view about the rectangle's centre.
    return LookAt(cx, cy, -distance, cx, cy, 0.0f, std::sin(-radians), std::cos(-radians), 0.0f);
}

vxMatrix Translation(float x, float y, float z)
{
    vxMatrix m;
    m.SetIdentity();
    // Translation sits in elements 12..14, the bottom row, matching the row-vector product in
    // GR_3D_TransformVertex.
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

vxMatrix Scaling(float x, float y, float z)
{
    vxMatrix m;
    m.SetIdentity();
    m.m[0] = x, m.m[5] = y, m.m[10] = z;
    return m;
}

vxMatrix Rotation(void (*build)(vxMatrix&, float), float degrees)
{
    vxMatrix m;
    build(m, degrees);
    return m;
}

vxMatrix AxisRotation(float x, float y, float z, float degrees)
{
    vxMatrix m;
    vxVector3 axis = {x, y, z};
    // The rotation is built with the angle negated.
    vxMatrix::CreateRotationAxis(m, axis, -degrees);
    return m;
}

void SetColour(float* out, unsigned colour)
{
    // Red comes from the low byte, so 0x0000FF gives 1, 0, 0 with alpha 1.
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

}  // namespace

// Outside values saturate: 20000 becomes 16000 and -20000 becomes -16000.
void GR_3D_Set_Depth(float z) { GR_Depth = std::clamp(z, -kMaxDepth, kMaxDepth); }

void GR_3D_Projection_LookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu)
{
    SetViewAndProjection(LookAt(xf, yf, zf, xt, yt, zt, xu, yu, zu), nullptr);
}

void GR_3D_Projection_LookAt_Ext(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                                 float zu, float fov, float aspect, float znear, float zfar)
{
    const float sign = TargetSign();
    vxMatrix projection;
    vxMatrix::PerspectiveFovLH(projection, fov * kDegreesToRadians * sign, sign * aspect, znear, zfar);
    g_ProjIsOrtho = false;
    g_ProjNear = znear;
    g_ProjFar = zfar;
    CSprite::ms_ignoreCull = false;
    SetViewAndProjection(LookAt(xf, yf, zf, xt, yt, zt, xu, yu, zu), &projection);
}

void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle)
{
    // The camera sits kMaxDepth in front of the room plane; the angle is converted with a literal
    // pi, which gives the same factor as kDegreesToRadians.
    const vxMatrix view = RoomView(x, y, w, h, kMaxDepth, angle * 3.1415927f / 180.0f);
    g_ProjIsOrtho = true;
    g_ProjNear = kRoomNear;
    g_ProjFar = kRoomFar;
    vxMatrix projection;
    // The window's y runs up, the room's down: drawing to the window mirrors.
    vxMatrix::OrthoLH(projection, w, TargetSign() * -h, kRoomNear, kRoomFar);
    CSprite::ms_ignoreCull = true;
    SetViewAndProjection(view, &projection);
}

void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle)
{
    // The camera distance is the rectangle's width w.
    const vxMatrix view = RoomView(x, y, w, h, w, angle * kDegreesToRadians);
    g_ProjIsOrtho = false;
    g_ProjNear = kRoomNear;
    g_ProjFar = kRoomFar;
    vxMatrix projection;
    // Mirrored on the window like the orthographic set-up, so the room keeps its way up.
    vxMatrix::PerspectiveLH(projection, w / w, TargetSign() * -(h / w), kRoomNear, kRoomFar);
    CSprite::ms_ignoreCull = false;
    SetViewAndProjection(view, &projection);
}

// The identity is built as a unit scaling.
void GR_3D_Transform_Set_Identity() { SetWorld(Scaling(1, 1, 1)); }
void GR_3D_Transform_Set_Translation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_Transform_Set_Scaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Set_Rotation_X(float degrees) { SetWorld(Rotation(vxMatrix::SetXRotation, degrees)); }
void GR_3D_Transform_Set_Rotation_Y(float degrees) { SetWorld(Rotation(vxMatrix::SetYRotation, degrees)); }
void GR_3D_Transform_Set_Rotation_Z(float degrees) { SetWorld(Rotation(vxMatrix::SetZRotation, degrees)); }
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float degrees)
{
    SetWorld(AxisRotation(x, y, z, degrees));
}
void GR_3D_Transform_Add_Translation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_Transform_Add_Scaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Add_Rotation_X(float degrees) { AddWorld(Rotation(vxMatrix::SetXRotation, degrees)); }
void GR_3D_Transform_Add_Rotation_Y(float degrees) { AddWorld(Rotation(vxMatrix::SetYRotation, degrees)); }
void GR_3D_Transform_Add_Rotation_Z(float degrees) { AddWorld(Rotation(vxMatrix::SetZRotation, degrees)); }
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float degrees)
{
    AddWorld(AxisRotation(x, y, z, degrees));
}

void GR_3D_Transform_Stack_Clear() { mstacktop = -1; }

bool GR_3D_Transform_Stack_Empty() { return mstacktop < 0; }

bool GR_3D_Transform_Stack_Push()
{
    // Full at 51 entries, when the top index is already 50.
    if (mstacktop >= kTransformStackSize - 1) return false;
    // The stack keeps a copy, so later world changes leave the saved entry as it was.
    mstack[++mstacktop] = m_CurrentMatrix[eMatrix_World];
    return true;
}

bool GR_3D_Transform_Stack_Pop()
{
    if (mstacktop < 0) return false;
    // Post-decrement: the entry is read before the top index drops.
    SetWorld(mstack[mstacktop--]);
    return true;
}

bool GR_3D_Transform_Stack_Top()
{
    if (mstacktop < 0) return false;
    SetWorld(mstack[mstacktop]);
    return true;
}

bool GR_3D_Transform_Stack_Discard()
{
    if (mstacktop < 0) return false;
    --mstacktop;
    return true;
}

void GR_3D_TransformVertex(float& x, float& y, float& z)
{
    const float* m = m_CurrentMatrix[eMatrix_World].m;
    const float px = x, py = y, pz = z;
    // Row vector times matrix; the fourth column is not used, so there is no perspective divide.
    x = px * m[0] + py * m[4] + pz * m[8] + m[12];
    y = px * m[1] + py * m[5] + pz * m[9] + m[13];
    z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}

void GR_3D_Set_Ambient(unsigned colour) { SetColour(g_LightAmbient, colour); }

void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, unsigned colour)
{
    // The index wraps with AND 7: 9 addresses light 1 and -1 addresses light 7.
    index &= kMaxLights - 1;
    SetColour(g_LightColour[index], colour);
    g_LightPos[index][0] = dx, g_LightPos[index][1] = dy, g_LightPos[index][2] = dz;
    // Type 0 is a direction light, given a very large range; GR_3D_Light_Define_Point sets type 1.
    g_LightRange[index] = 1000000.0f;
    g_LightTypes[index] = 0;
}

void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, unsigned colour)
{
    index &= kMaxLights - 1;
    SetColour(g_LightColour[index], colour);
    g_LightPos[index][0] = x, g_LightPos[index][1] = y, g_LightPos[index][2] = z;
    g_LightRange[index] = range > 0.0f ? range : 0.001f;
    g_LightTypes[index] = 1;
}

void GR_3D_Light_Enable(int index, bool on)
{
    const uint32_t bit = 1u << (index & (kMaxLights - 1));
    g_LightFlags = on ? (g_LightFlags | bit) : (g_LightFlags & ~bit);
    // The light count is recomputed after every change of the enable bits.
    GR_Lights_Count();
}

void GR_3D_Light_Set_Ambient() {}
void GR_3D_Light_Update(int) {}
void GR_D3D_Lights_Resume() {}
