// Internal to the shape drawers: batch allocation with the solid-white texture, vertex filling in
// the draw depth, and the box ordering shared by rectangles and rounded rectangles.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/vertex_batch.h"

namespace shape_vertices {

inline uint32_t WithAlpha(int colour) { return GR_Color_To_D3DColor(static_cast<uint32_t>(colour), Draw_Alpha); }

inline Vertex_PosColour* Alloc16(int prim, int count)
{
    return static_cast<Vertex_PosColour*>(
        Graphics::AllocVerts(prim, g_SolidWhiteTexturePtr, kVertexFormat_PosColour, count));
}

inline Vertex_PosColourUV* Alloc24(int prim, int count)
{
    return static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(prim, g_SolidWhiteTexturePtr, kVertexFormat_PosColourUV, count));
}

template <typename V>
void Put(V& v, float x, float y, uint32_t colour)
{
    v.x = x;
    v.y = y;
    v.z = GR_Depth;
    v.colour = colour;
}

inline bool IsWhole(float v) { return v == std::trunc(v); }

// Orders the corners, then moves a whole right or bottom edge off the pixel boundary.
inline void OrderCorners(float& x1, float& y1, float& x2, float& y2)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
}

}  // namespace shape_vertices
