// Textured quads: every sprite frame, background, surface and glyph reaches the batch through
// these. Entry forms take a texture-page entry (trimmed image on a page); id forms take a whole
// texture of the texture table. Angles are radians, positive turns counter-clockwise on screen.
// Each returns false, drawing nothing, when its texture is missing; the caller reports that.
// Each quad costs one batch allocation of six vertices and no heap allocation.
#pragma once

#include <cstdint>

struct VXTPageEntry;
struct Texture;

// The stored image at its trim offset from (x, y), unscaled, white with the draw alpha.
bool GR_Texture_Draw_Simple(VXTPageEntry* entry, float x, float y);
bool GR_Texture_Draw_Simple(int id, float x, float y);

// The frame (or whole texture) with origin, scale and rotation about (x, y).
bool GR_Texture_Draw(VXTPageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw(int id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);

// An unturned entry quad worked out once, to be drawn again at other positions: corner offsets
// from the position, texture coordinates, corner colours and the page's texture. `reusable` is
// false while the page shows a lent stand-in, which its own texture replaces once loaded.
struct TPageQuad {
    Texture* texture = nullptr;
    float left = 0, top = 0, right = 0, bottom = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint32_t colours[4] = {};
    bool reusable = false;
};
enum class TPageQuadPrep { NoPage, Turned, Ready };
// What GR_Texture_Draw(entry, ...) with these arguments would draw, for an angle below its
// threshold (Turned otherwise, before the page is looked at); NoPage where GR_Texture_Draw
// returns false. The colours depend on the vertex marking at the time of the call.
TPageQuadPrep GR_Texture_Prepare(VXTPageEntry* entry, float xorig, float yorig, float xscale, float yscale,
                                 float angle, uint32_t colour, float alpha, TPageQuad& out);
// The vertices GR_Texture_Draw writes for the prepared quad drawn at (x, y).
void GR_Texture_Draw_Prepared(const TPageQuad& quad, float x, float y);

// The whole texture into the rectangle (x, y, w, h).
bool GR_Texture_Draw_Stretched(int id, float x, float y, float w, float h, uint32_t colour, float alpha);

// The stored image onto four free corners: top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_Draw_Pos(VXTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                         float x4, float y4, uint32_t colour, float alpha);

// A rectangle of the full frame (entry; the trimmed margin is skipped) or of the texture (id).
bool GR_Texture_Draw_Part(VXTPageEntry* entry, float left, float top, float width, float height, float x,
                          float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(int id, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
// As the part forms, with four corner colours: top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_Draw_Part_Color(VXTPageEntry* entry, float left, float top, float width, float height,
                                float x, float y, float xscale, float yscale, float angle, uint32_t c1,
                                uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_Draw_Part_Color(int id, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha);

// The frame repeated over the visible room (g_roomExtents; left..height unused for entries), or the
// texture repeated over the rectangle (left, top, width, height), one draw call per tile. A frame
// seen through a camera that is not 2D is drawn once, untiled: the visible rectangle says nothing
// of what a perspective view shows.
bool GR_Texture_Draw_Tiled(VXTPageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, bool htiled, bool vtiled, float left, float top, float width,
                           float height, uint32_t colour, float alpha);
bool GR_Texture_Draw_Tiled(int id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float left, float top, float width, float height,
                           uint32_t colour, float alpha);

// Installed at start-up: whether the camera drawing now is not a plain 2D one
// (false when missing, or without an active camera).
extern bool (*g_pActiveCameraIsNot2D)();

// A quad with free corners, texture coordinates and packed colours (surface copies).
bool DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                  float y4, float uLeft, float vTop, float uRight, float vBottom, uint32_t c1, uint32_t c2,
                  uint32_t c3, uint32_t c4);
