// The 3D face of the graphics layer: drawing depth, view and projection set-ups, the world matrix
// and its stack, and the eight lights of the built-in shaders. Every matrix change goes through
// the device's set-matrix call and marks the room extents dirty.
#pragma once

#include "gfx/matrix.h"

// Saved world matrices.
constexpr int kTransformStackSize = 51;
extern vxMatrix mstack[kTransformStackSize];
// Index of the top entry; -1 when empty.
extern int mstacktop;

// ---- Depth and projections ----
// GR_Depth = z clamped to -16000 .. 16000.
void GR_3D_Set_Depth(float z);
void GR_3D_Projection_LookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu);
// Look-at view and a perspective of fov degrees; sprites cull against it.
void GR_3D_Projection_LookAt_Ext(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                                 float zu, float fov, float aspect, float znear, float zfar);
// The room rectangle turned by angle degrees about its centre fills the target 1:1; no culling.
void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle);
// The same rectangle seen in perspective from a distance of w; sprites cull.
void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle);

// ---- World matrix: Set replaces it, Add applies the new transform after the existing one ----
void GR_3D_Transform_Set_Identity();
void GR_3D_Transform_Set_Translation(float x, float y, float z);
void GR_3D_Transform_Set_Scaling(float x, float y, float z);
void GR_3D_Transform_Set_Rotation_X(float degrees);
void GR_3D_Transform_Set_Rotation_Y(float degrees);
void GR_3D_Transform_Set_Rotation_Z(float degrees);
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float degrees);
void GR_3D_Transform_Add_Translation(float x, float y, float z);
void GR_3D_Transform_Add_Scaling(float x, float y, float z);
void GR_3D_Transform_Add_Rotation_X(float degrees);
void GR_3D_Transform_Add_Rotation_Y(float degrees);
void GR_3D_Transform_Add_Rotation_Z(float degrees);
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float degrees);

// ---- World-matrix stack; each returns whether it acted ----
void GR_3D_Transform_Stack_Clear();
bool GR_3D_Transform_Stack_Empty();
// Saves the world matrix; false when full.
bool GR_3D_Transform_Stack_Push();
// World = the top entry, which is removed.
bool GR_3D_Transform_Stack_Pop();
// World = the top entry, which stays.
bool GR_3D_Transform_Stack_Top();
// Removes the top entry without touching the world matrix.
bool GR_3D_Transform_Stack_Discard();

// (x, y, z, 1) x world, the w column ignored.
void GR_3D_TransformVertex(float& x, float& y, float& z);

// ---- Lights; colours are 24-bit, red in the low byte, and get alpha 1 ----
void GR_3D_Set_Ambient(unsigned colour);
// Light index AND 7.
void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, unsigned colour);
// A range not above 0 becomes 0.001.
void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, unsigned colour);
void GR_3D_Light_Enable(int index, bool on);
// The shaders read the light arrays directly, so these have nothing to do here.
void GR_3D_Light_Set_Ambient();
void GR_3D_Light_Update(int index);
void GR_D3D_Lights_Resume();
