// Curved shapes (circles, ellipses, rounded rectangles) from one table of unit-circle points, and
// primitives that scripts build vertex by vertex. Colour arguments are script colours combined
// with the draw alpha; no shape here is nudged.
#pragma once

#include <cstdint>

#include "gfx/vertex_batch.h"

struct VXTPageEntry;

// ---- Circle table ----
// Segments of a full circle: a multiple of 4 in 4..64, 24 at start.
extern int g_circle_steps;
// Entry i is the unit-circle point at 2 pi i / steps, clockwise on screen; entry steps repeats 0.
extern float g_circle_cos[68];
extern float g_circle_sin[68];

// Clamps n to 4..64, rounds it down to a multiple of 4 and rebuilds the table (the only place
// that computes sines).
void GR_Draw_Circle_Precision(int n);
int GR_Draw_Get_Circle_Precision();

// ---- Curved shapes ----
// Filled: a triangle list of 3 x steps vertices of format 16, centre colour to rim colour.
// Outline: a line strip of steps + 1 vertices along the rim, in the rim colour.
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Ext(float x, float y, float r, int centre, int rim, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, int centre, int rim, bool outline);
// rx, ry are full corner sizes, capped at the box's size. steps + 6 vertices of format 24: a
// triangle fan from the centre when filled, a line strip along the edge for an outline.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, int centre, int edge,
                           bool outline);

// ---- Script-built primitives ----
constexpr int kMaxPrimVertices = 1001;
extern int g_PrimType;
extern int g_PrimTexture;                  // texture id, -1 for none
extern VXTPageEntry* g_pPrimTPE;           // set when begin was given a page-entry handle
extern float g_PrimTexturewidth, g_PrimTextureheight;
extern Vertex_PosColourUV prim_v[kMaxPrimVertices];
extern int g_NumPrims;

// Starts a primitive of kind (1..6) over a texture id, an issued texture-page entry handle, or -1.
// Anything else raises "Illegal texture supplied." after kind and count are reset.
void GR_Draw_Primitive_Begin(int kind, int64_t texture);
// Each adds one vertex at the draw depth; past kMaxPrimVertices they are dropped silently. With a
// page entry, u and v 0..1 span the entry's image on its page.
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, int colour, double alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, int colour, double alpha);
// Copies the stored vertices of whole primitives into the batch when they make at least one; the
// vertices stay, so a second end draws them again.
void GR_Draw_Primitive_End();
