// Drawing vector sprites: a frame's objects placed by their matrices, clipped through the stencil
// buffer, coloured by their integer colour transforms, and sent to the batch as triangle lists
// with optional anti-aliasing fringes. Vertices go through fixed scratch arrays; nothing is
// allocated while drawing but the clip list of a frame with many objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/shader_resource.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "sprite/render_switches.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

// DrawSWF wraps the frame index, snapshots sampler and stencil state, builds one sprite matrix,
// gradient space and base colour pair, and hands each frame object in order to DrawSWFObject.
// DrawSWFObject folds in the object's matrix and fringe width and calls DrawDictionaryItem, which
// walks subshapes and meshes, places vertices into the scratch arrays with Place and PlaceFringe,
// and passes each fill or line run to Emit. Clips are counted in the stencil buffer: drawing a
// clip increments it, later objects pass only where the count equals the number of active clips,
// and ending a clip redraws its shape with decrement. DrawSWFTiled repeats DrawSWF over a grid.
// DrawShape keeps the same scheme across separate calls in g_activeMasks, so a call with shapeId
// -1 must snapshot stencil state before the shapes and a call with -2 must take every mask back
// and restore it afterwards.
float g_SWFvertbuff[kSWFMaxMeshVerts * 2];
// Each array holds x, y pairs: placed fill vertices, fill fringe positions, placed line vertices
// and line fringe positions. Every mesh overwrites them, so a Geometry pointing here is valid only
// until the next mesh is placed.
float g_SWFaavertbuff[kSWFMaxMeshVerts * 2];
float g_SWFlinevertbuff[kSWFMaxMeshVerts * 2];
float g_SWFlineaavertbuff[kSWFMaxMeshVerts * 2];

// Entries used in g_activeMasks. The count outlives a single DrawShape call and drops to zero only
// when masks are taken back.
int g_numActiveMaskObjects = 0;
// Captured by DrawShape(-1) and written back by DrawShape(-2). Mask stencil tests also restore
// colour and depth writes from here, so a -2 call without an earlier -1 applies these defaults.
unsigned g_oldStencilRef = 0, g_oldStencilEnable = 0, g_oldStencilFunc = eCmp_Always, g_oldStencilPass = eStencil_Keep,
         g_oldColourWriteEnable = 0xF, g_oldZWriteEnable = 0;

namespace {

// Values written to both sampler address states by SetWrap.
constexpr unsigned kWrapRepeat = 0, kWrapClamp = 1;

// Values above 254 become 255 and negatives become 0, so the int64 sums from the colour transforms
// always fit one byte.
int Clamp255(int64_t v)
{
    return v > 254 ? 255 : v < 0 ? 0 : static_cast<int>(v);
}

// Channel 0 goes to the lowest byte and channel 3 (alpha) to the highest, matching the byte order
// in which SolidColour reads colours.
uint32_t Pack(const int c[4])
{
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
           static_cast<uint32_t>(c[3]) << 24;
}

// A solid or line colour under the transform; the shifts keep the sign of the product.
uint32_t SolidColour(uint32_t colour, const int32_t base[4], const int32_t mul[4], const int32_t add[4])
{
    int out[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t c = (colour >> (8 * k)) & 0xFF;
        // Example with colour byte 200, base 255, mul 255: (200*255)>>8 = 199, then (199*255)>>8 =
        // 198, plus add 0 gives 198.
        const int64_t t = (((c * base[k]) >> 8) * mul[k]) >> 8;
        out[k] = Clamp255(t + add[k]);
    }
    return Pack(out);
}

// The tint of a textured fill: the products are taken as unsigned before the shift.
uint32_t TintColour(const int32_t base[4], const int32_t mul[4], const int32_t add[4])
{
    int out[4];
    for (int k = 0; k < 4; ++k) {
        const uint32_t product = static_cast<uint32_t>(base[k]) * static_cast<uint32_t>(mul[k]);
        out[k] = Clamp255(static_cast<int64_t>(product >> 8) + add[k]);
    }
    return Pack(out);
}

// Row-vector layout: translation sits in m[12] and m[13], the same slots Place reads.
void Translation(vxMatrix& m, float x, float y)
{
    m.SetIdentity();
    m.m[12] = x;
    m.m[13] = y;
}

void Scaling(vxMatrix& m, float x, float y)
{
    m.SetIdentity();
    m.m[0] = x;
    m.m[5] = y;
}

// Origin (pixels) to twips, scaled to pixels, turned, moved to the drawing position.
void SpriteMatrix(vxMatrix& out, float originX, float originY, float x, float y, float xscale, float yscale,
                  float angle)
{
    // Points are multiplied by t, then s, then r, then the final translation, so the origin is
    // removed before scaling and rotation act.
    vxMatrix t, s, r;
    Translation(t, -originX * 20.0f, -originY * 20.0f);
    Scaling(s, xscale * g_SWF_twipscale, yscale * g_SWF_twipscale);
    vxMatrix::SetZRotation(r, angle);
    vxMatrix::Multiply(out, t, s);
    vxMatrix::Multiply(out, out, r);
    Translation(t, x, y);
    vxMatrix::Multiply(out, out, t);
}

void GradientSpace(vxMatrix& out)
{
    vxMatrix s, t;
    // Example: x = -16384 maps to -0.5 + 0.5 = 0, and x = 16384 maps to 1, so that span covers
    // texture u 0 to 1.
    Scaling(s, 1.0f / 32768.0f, 1.0f / 32768.0f);
    Translation(t, 0.5f, 0.5f);
    vxMatrix::Multiply(out, s, t);
}

void BaseColours(uint32_t colour, float alpha, int32_t inner[4], int32_t fringe[4])
{
    // RGB is shared by the inner and fringe colours. Inner alpha is alpha*255 clamped and
    // truncated: 0.5 gives 127, and 2.0 gives 255. Fringe alpha is 0, so fringes fade from the
    // shape's alpha to transparent.
    for (int k = 0; k < 3; ++k) inner[k] = fringe[k] = static_cast<int32_t>((colour >> (8 * k)) & 0xFF);
    const float a = alpha * 255.0f;
    inner[3] = a > 255.0f ? 255 : a > 0.0f ? static_cast<int32_t>(a) : 0;
    fringe[3] = 0;
}

// Object-space units per pixel times the fringe factor, from where the unit steps land on screen.
float FringeWidth(const vxMatrix& object)
{
    // Projects the object-space points (0,0), (1,0) and (0,1) through object, world, view and
    // projection, and measures in pixels how far one object unit reaches on screen.
    vxMatrix world, view, projection, full;
    Graphics::GetMatrix(eMatrix_World, world.m);
    Graphics::GetMatrix(eMatrix_View, view.m);
    Graphics::GetMatrix(eMatrix_Projection, projection.m);
    vxMatrix::Multiply(full, object, world);
    vxMatrix::Multiply(full, full, view);
    vxMatrix::Multiply(full, full, projection);
    float px[3], py[3];
    const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float x = pts[i][0], y = pts[i][1], z = GR_Depth;
        const float* m = full.m;
        const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        // A zero w sends every point to the origin, giving length 0 and the fallback below.
        const float inv = w != 0.0f ? 1.0f / w : 0.0f;
        px[i] = (x * m[0] + y * m[4] + z * m[8] + m[12]) * inv * static_cast<float>(g_ViewPortW);
        py[i] = (x * m[1] + y * m[5] + z * m[9] + m[13]) * inv * static_cast<float>(g_ViewPortH);
    }
    const float d1 = std::hypot(px[1] - px[0], py[1] - py[0]), d2 = std::hypot(px[2] - px[0], py[2] - py[0]);
    // Normalised device coordinates span two units across the viewport, so the halving turns the
    // distance into pixels. Example: a unit step of 0.01 across an 800-pixel viewport gives 8,
    // halved to 4 pixels, so the result is 0.25 times g_AA_extrascale.
    const float length = std::max(d1, d2) * 0.5f;
    // Degenerate or non-finite projections fall back to one object unit per pixel.
    if (!(length > 0.0f) || !std::isfinite(length)) return g_AA_extrascale;
    return 1.0f / length * g_AA_extrascale;
}

// How a run of vertices is coloured and textured.
struct Paint {
    Texture* texture = nullptr;
    // Selects the UV vertex format in Emit; texture alone does not.
    bool textured = false;
    bool mapped = false;      // u, v from the object-space position through `fill`
    vxMatrix fill;
    float u = 0, v = 0;       // constant u, v otherwise
    // colour goes on inner vertices and fringe on outer ones.
    uint32_t colour = 0, fringe = 0;
};

// The positions of one vertex array: transformed, and (with fringes) moved outwards.
struct Geometry {
    const float* local;       // object space
    const float* offsets;     // outward steps, or null
    const float* placed;      // transformed
    const float* outer;       // transformed fringe positions
    float width;              // fringe width in object units
};

// Writes one vertex from either the placed or the fringe position. For a mapped outer vertex, the
// object-space offset times the width is added before mapping, matching what PlaceFringe did on
// screen, so the texture continues into the fringe.
template <typename V> void Put(V& out, const Paint& p, const Geometry& g, int i, bool outer)
{
    const float* at = outer ? g.outer : g.placed;
    out.x = at[2 * i];
    out.y = at[2 * i + 1];
    out.z = GR_Depth;
    out.colour = outer ? p.fringe : p.colour;
    // Decided at compile time from the vertex type, so the colour-only format never receives u or
    // v.
    if constexpr (sizeof(V) == sizeof(Vertex_PosColourUV)) {
        if (p.mapped) {
            float x = g.local[2 * i], y = g.local[2 * i + 1];
            if (outer) {
                x += g.offsets[2 * i] * g.width;
                y += g.offsets[2 * i + 1] * g.width;
            }
            const float* m = p.fill.m;
            out.u = x * m[0] + y * m[4] + m[12];
            out.v = x * m[1] + y * m[5] + m[13];
        } else {
            out.u = p.u;
            out.v = p.v;
        }
    }
}

// Returns the number of triangles sent. Each batch allocation is kept within the device's dynamic
// vertex limit.
template <typename V>
int EmitTyped(const Paint& p, const Geometry& g, const uint16_t* edges, uint32_t numEdges, const uint16_t* tris,
              uint32_t numTris, int format)
{
    const int maxVerts = Graphics::GetMaxDynamicVertexCount();
    int sent = 0;
    // Fringe quads need both the edge list and placed fringe positions. Emit is given null edges
    // when fringes are off.
    if (edges != nullptr && g.outer != nullptr) {
        // Each edge takes six vertices. Example: a limit of 600 gives 100 edges per allocation,
        // and a limit under 6 still gives 1.
        const uint32_t chunk = static_cast<uint32_t>(std::max(1, maxVerts / 6));
        for (uint32_t e = 0; e < numEdges; e += chunk) {
            const uint32_t n = std::min(chunk, numEdges - e);
            auto* v = static_cast<V*>(Graphics::AllocVerts(ePrim_TriangleList, p.texture, format, static_cast<int>(n * 6)));
            for (uint32_t k = 0; k < n; ++k, v += 6) {
                const int i0 = edges[2 * (e + k)], i1 = edges[2 * (e + k) + 1];
                // Two triangles per edge: inner i0, inner i1, outer i0, then outer i0, inner i1,
                // outer i1, forming the strip between the shape edge and its fringe.
                Put(v[0], p, g, i0, false);
                Put(v[1], p, g, i1, false);
                Put(v[2], p, g, i0, true);
                Put(v[3], p, g, i0, true);
                Put(v[4], p, g, i1, false);
                Put(v[5], p, g, i1, true);
            }
            sent += static_cast<int>(n * 2);
        }
    }
    const uint32_t chunk = static_cast<uint32_t>(std::max(1, maxVerts / 3));
    for (uint32_t t = 0; t < numTris; t += chunk) {
        const uint32_t n = std::min(chunk, numTris - t);
        auto* v = static_cast<V*>(Graphics::AllocVerts(ePrim_TriangleList, p.texture, format, static_cast<int>(n * 3)));
        // Each triangle's three indices are consecutive in tris, so vertex k of this chunk reads
        // index 3*t + k.
        for (uint32_t k = 0; k < n * 3; ++k) Put(v[k], p, g, tris[3 * t + k], false);
        sent += static_cast<int>(n);
    }
    return sent;
}

// Picks the vertex type and format from p.textured only.
int Emit(const Paint& p, const Geometry& g, const uint16_t* edges, uint32_t numEdges, const uint16_t* tris,
         uint32_t numTris)
{
    if (p.textured) return EmitTyped<Vertex_PosColourUV>(p, g, edges, numEdges, tris, numTris, kVertexFormat_PosColourUV);
    return EmitTyped<Vertex_PosColour>(p, g, edges, numEdges, tris, numTris, kVertexFormat_PosColour);
}

// Applies only the 2D affine part of the matrix; z and perspective entries are ignored.
void Place(const float* in, uint32_t n, const vxMatrix& m, float* out)
{
    const float a = m.m[0], b = m.m[4], c = m.m[1], d = m.m[5], tx = m.m[12], ty = m.m[13];
    for (uint32_t i = 0; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        out[2 * i] = x * a + y * b + tx;
        out[2 * i + 1] = x * c + y * d + ty;
    }
}

// Scales each outward step by width in object units, turns it by the matrix's linear part without
// translation, and adds it to the already placed vertex.
void PlaceFringe(const float* placed, const float* offsets, uint32_t n, const vxMatrix& m, float width, float* out)
{
    const float a = m.m[0], b = m.m[4], c = m.m[1], d = m.m[5];
    for (uint32_t i = 0; i < n; ++i) {
        const float x = offsets[2 * i] * width, y = offsets[2 * i + 1] * width;
        out[2 * i] = placed[2 * i] + x * a + y * b;
        out[2 * i + 1] = placed[2 * i + 1] + x * c + y * d;
    }
}

// A negative id, or an id with no table entry, yields null.
Texture* TextureOfId(int id)
{
    TextureTableEntry* entry = id >= 0 ? GR_Texture_Get(id) : nullptr;
    return entry != nullptr ? entry->texture : nullptr;
}

// A zero or negative size is treated as 1, so the divisions in the texture matrices never divide
// by zero.
float TexW(const Texture* t)
{
    return t->width > 0 ? static_cast<float>(t->width) : 1.0f;
}

float TexH(const Texture* t)
{
    return t->height > 0 ? static_cast<float>(t->height) : 1.0f;
}

void SetWrap(unsigned mode)
{
    g_States.SetSamplerState(0, eSS_AddressU, mode);
    g_States.SetSamplerState(0, eSS_AddressV, mode);
}

// Snapshot taken at the start of DrawSWF and put back at its end. Its colour and depth write
// values also re-enable writes after each clip is drawn.
struct SavedStates {
    unsigned wrapU, wrapV, ref, enable, func, pass, colourWrite, zWrite;
    void Save()
    {
        wrapU = g_States.GetSamplerState(0, eSS_AddressU);
        wrapV = g_States.GetSamplerState(0, eSS_AddressV);
        ref = g_States.GetRenderState(eRS_StencilRef);
        enable = g_States.GetRenderState(eRS_StencilEnable);
        func = g_States.GetRenderState(eRS_StencilFunc);
        pass = g_States.GetRenderState(eRS_StencilPass);
        colourWrite = g_States.GetRenderState(eRS_ColorWriteEnable);
        zWrite = g_States.GetRenderState(eRS_ZWriteEnable);
    }
    void Restore() const
    {
        SetWrapPair(wrapU, wrapV);
        g_States.SetRenderState(eRS_StencilRef, ref);
        g_States.SetRenderState(eRS_StencilEnable, enable);
        g_States.SetRenderState(eRS_StencilFunc, func);
        g_States.SetRenderState(eRS_StencilPass, pass);
        g_States.SetRenderState(eRS_ColorWriteEnable, colourWrite);
        g_States.SetRenderState(eRS_ZWriteEnable, zWrite);
    }
    // Static, so DrawShape can restore the wrap modes without a full snapshot.
    static void SetWrapPair(unsigned u, unsigned v)
    {
        g_States.SetSamplerState(0, eSS_AddressU, u);
        g_States.SetSamplerState(0, eSS_AddressV, v);
    }
};

// Stencil writes for a clip being drawn (increment) or taken back (decrement).
void BeginStencilWrite(unsigned pass)
{
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetRenderState(eRS_StencilPass, pass);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
}

// Later objects reach only pixels that `active` clips cover.
void TestStencil(int active, unsigned colourWrite, unsigned zWrite)
{
    // Every active clip has incremented the pixels it covers, so a count equal to active means the
    // pixel lies inside all of them.
    g_States.SetRenderState(eRS_StencilRef, static_cast<unsigned>(active));
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilPass, eStencil_Keep);
    g_States.SetRenderState(eRS_ColorWriteEnable, colourWrite);
    g_States.SetRenderState(eRS_ZWriteEnable, zWrite);
}

}  // namespace

// Returns the number of triangles sent; items that are null or not shapes send nothing. Paint and
// geometry are built per mesh, and fills are emitted before that mesh's lines.
int CSprite::DrawDictionaryItem(const SWF_DictionaryItem* item, const vxMatrix& objectMatrix, float fringeWidth,
                                bool aa, bool texturedSolids, const vxMatrix& gradientSpace, const int32_t inner[4],
                                const int32_t fringe[4], const int32_t mul[4], const int32_t add[4],
                                const int32_t fringeAdd[4], Texture* texture, float u, float v)
{
    if (item == nullptr || item->type != SWF_ITEM_SHAPE) return 0;
    const auto* shape = static_cast<const SWF_Shape*>(item);
    int sent = 0;
    // One solid paint serves every solid fill and line. When solids are textured, its constant u,
    // v sample a single texel.
    Paint solid;
    solid.textured = texturedSolids;
    solid.texture = texturedSolids ? texture : nullptr;
    solid.u = u;
    solid.v = v;
    for (uint32_t s = 0; s < shape->numSubshapes; ++s) {
        const SWF_Subshape& sub = shape->pSubshapes[s];
        bool subshapeEnded = false;
        for (uint32_t mi = 0; mi < sub.numMeshes && !subshapeEnded; ++mi) {
            const SWF_Mesh& mesh = sub.pMeshes[mi];
            if (mesh.fillStyle >= 0 && mesh.numFillTris > 0) {
                // continue skips the rest of this mesh, its lines included.
                if (mesh.numFillVerts > kSWFMaxMeshVerts) {
                    dbg_csol->Output("SWF subshape has too many verts!!\n");
                    continue;
                }
                Place(mesh.pFillVerts, mesh.numFillVerts, objectMatrix, g_SWFvertbuff);
                // Fringes need both aa and offset data. Without them the fringe pointer stays null
                // and only triangles are sent.
                const bool fringes = aa && mesh.pFillAAOffsets != nullptr;
                if (fringes) {
                    if (mesh.numFillAAOffsets > kSWFMaxMeshVerts) {
                        dbg_csol->Output("SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    PlaceFringe(g_SWFvertbuff, mesh.pFillAAOffsets, mesh.numFillAAOffsets, objectMatrix, fringeWidth,
                                g_SWFaavertbuff);
                }
                const Geometry g{mesh.pFillVerts, mesh.pFillAAOffsets, g_SWFvertbuff,
                                 fringes ? g_SWFaavertbuff : nullptr, fringeWidth};
                const uint16_t* edges = fringes ? mesh.pFillAAEdges : nullptr;
                // fillStyle indexes the subshape's style table. Styles that are null or of other
                // types draw nothing for the fill.
                const SWF_FillStyleData* style = sub.ppFillStyles[mesh.fillStyle];
                if (style != nullptr && style->type == SWF_FILL_SOLID) {
                    const uint32_t c = static_cast<const SWF_SolidFillStyleData*>(style)->colour;
                    solid.colour = SolidColour(c, inner, mul, add);
                    solid.fringe = SolidColour(c, fringe, mul, fringeAdd);
                    sent += Emit(solid, g, edges, mesh.numFillAAEdges, mesh.pFillTris, mesh.numFillTris);
                } else if (style != nullptr && (style->type == SWF_FILL_GRADIENT || style->type == SWF_FILL_BITMAP)) {
                    Paint p;
                    // Gradient and bitmap fills always take UVs from object positions through
                    // p.fill.
                    p.textured = p.mapped = true;
                    vxMatrix texMatrix;
                    const vxMatrix* styleMatrix = nullptr;
                    bool draw = true;
                    if (style->type == SWF_FILL_GRADIENT) {
                        const auto* gr = static_cast<const SWF_GradientFillStyleData*>(style);
                        styleMatrix = &gr->matrix;
                        // A gradient with a page entry samples its place inside a shared texture,
                        // not a texture of its own.
                        if (gr->tpe >= 0) {
                            const VXTPageEntry* e =
                                gr->tpe < m_numSWFTPE && m_ppTPE != nullptr ? m_ppTPE[gr->tpe] : nullptr;
                            p.texture = e != nullptr ? TextureOfId(e->tp) : nullptr;
                            if (p.texture == nullptr) {
                                // Setting subshapeEnded before continue ends the mesh loop, so
                                // this mesh's lines and the subshape's later meshes are not drawn.
                                subshapeEnded = true;
                                continue;
                            }
                            vxMatrix sc, tr;
                            // Example: gradient space 0..1 maps to (g*(w-1) + x)/texture width,
                            // staying inside the entry's w-1 pixel span from its x offset.
                            Scaling(sc, (e->w - 1) / TexW(p.texture), (e->h - 1) / TexH(p.texture));
                            Translation(tr, e->x / TexW(p.texture), e->y / TexH(p.texture));
                            vxMatrix::Multiply(texMatrix, gradientSpace, sc);
                            vxMatrix::Multiply(texMatrix, texMatrix, tr);
                        } else {
                            p.texture = TextureOfId(gr->textureId);
                            texMatrix = gradientSpace;
                            draw = p.texture != nullptr;
                        }
                        // Gradients are always clamped, so values past either end repeat the end
                        // colours instead of wrapping.
                        if (draw) SetWrap(kWrapClamp);
                    } else {
                        const auto* bf = static_cast<const SWF_BitmapFillStyleData*>(style);
                        styleMatrix = &bf->matrix;
                        // Indices outside the dictionary, and items that are not bitmaps, leave
                        // draw false.
                        const SWF_DictionaryItem* bi =
                            bf->dictIndex >= 0 && bf->dictIndex < m_numSWFDictItems ? m_ppSWFDictionary[bf->dictIndex]
                                                                                     : nullptr;
                        const SWF_Bitmap* bitmap =
                            bi != nullptr && bi->type == SWF_ITEM_BITMAP ? static_cast<const SWF_Bitmap*>(bi) : nullptr;
                        draw = bitmap != nullptr;
                        if (draw && bitmap->tpe >= 0) {
                            const VXTPageEntry* e =
                                bitmap->tpe < m_numSWFTPE && m_ppTPE != nullptr ? m_ppTPE[bitmap->tpe] : nullptr;
                            p.texture = e != nullptr ? TextureOfId(e->tp) : nullptr;
                            if (p.texture == nullptr) {
                                subshapeEnded = true;
                                continue;
                            }
                            // An entry without size has no pixels to map onto.
                            draw = e->w > 0 && e->h > 0 && e->ow > 0 && e->oh > 0;
                            if (draw) {
                                const float ew = e->w, eh = e->h, ow = e->ow, oh = e->oh;
                                vxMatrix tr, sc;
                                // tr followed by sc maps a bitmap-space point p to (p*ew/ow +
                                // x)/texture width, scaling by the entry's stored-to-original
                                // ratio before adding its page offset.
                                Translation(tr, e->x * ow / ew, e->y * oh / eh);
                                Scaling(sc, (ew / ow) / TexW(p.texture), (eh / oh) / TexH(p.texture));
                                vxMatrix::Multiply(texMatrix, tr, sc);
                            }
                        } else if (draw) {
                            p.texture = TextureOfId(bitmap->textureId);
                            draw = p.texture != nullptr;
                            // Without a page entry, bitmap pixels map straight onto the texture's
                            // own size.
                            if (draw) Scaling(texMatrix, 1.0f / TexW(p.texture), 1.0f / TexH(p.texture));
                        }
                        // kind 1 or 3 clamps; every other kind repeats.
                        if (draw) SetWrap(bf->kind == 1 || bf->kind == 3 ? kWrapClamp : kWrapRepeat);
                    }
                    if (draw) {
                        // Object coordinates pass through the style's matrix, then texMatrix, to
                        // reach texture coordinates.
                        vxMatrix::Multiply(p.fill, *styleMatrix, texMatrix);
                        // Textured fills take only the tint. Colour-only paints read no texture.
                        p.colour = TintColour(inner, mul, add);
                        p.fringe = TintColour(fringe, mul, fringeAdd);
                        sent += Emit(p, g, edges, mesh.numFillAAEdges, mesh.pFillTris, mesh.numFillTris);
                    }
                }
            }
            // Line meshes are drawn whether or not the mesh had a fill.
            if (mesh.lineStyle < 0 || mesh.numLineTris == 0 || mesh.numLineVerts == 0) continue;
            // Lines are capped at the scratch size, not skipped as oversized fills are. Triangle
            // indices are not checked against the cap.
            const uint32_t n = std::min(mesh.numLineVerts, kSWFMaxMeshVerts);
            Place(mesh.pLineVerts, n, objectMatrix, g_SWFlinevertbuff);
            const bool fringes = aa && mesh.pLineAAOffsets != nullptr;
            if (fringes)
                PlaceFringe(g_SWFlinevertbuff, mesh.pLineAAOffsets, std::min(mesh.numLineAAOffsets, kSWFMaxMeshVerts),
                            objectMatrix, fringeWidth, g_SWFlineaavertbuff);
            const Geometry g{mesh.pLineVerts, mesh.pLineAAOffsets, g_SWFlinevertbuff,
                             fringes ? g_SWFlineaavertbuff : nullptr, fringeWidth};
            // lineStyle indexes the subshape's packed line colours directly.
            const uint32_t c = sub.pLineColours[mesh.lineStyle];
            solid.colour = SolidColour(c, inner, mul, add);
            solid.fringe = SolidColour(c, fringe, mul, fringeAdd);
            sent += Emit(solid, g, fringes ? mesh.pLineAAEdges : nullptr, mesh.numLineAAEdges, mesh.pLineTris,
                         mesh.numLineTris);
        }
    }
    return sent;
}

// objectMatrix applies the object's own matrix before the sprite's. The fringe width is only
// computed when aa is on.
void CSprite::DrawSWFObject(const SWF_TimelineObject& object, const vxMatrix& spriteMatrix,
                            const vxMatrix& gradientSpace, const int32_t inner[4], const int32_t fringe[4], bool aa)
{
    vxMatrix objectMatrix;
    vxMatrix::Multiply(objectMatrix, object.matrix, spriteMatrix);
    const float width = aa ? FringeWidth(objectMatrix) : 1.0f;
    Texture* texture = nullptr;
    float u = 0.0f, v = 0.0f;
    // While a user shader is active, solids are textured with the first page entry's texture,
    // sampled at that entry's top-left corner.
    if (g_ActiveUserShader != nullptr && m_numSWFTPE > 0 && m_ppTPE != nullptr && m_ppTPE[0] != nullptr) {
        texture = TextureOfId(m_ppTPE[0]->tp);
        if (texture != nullptr) {
            u = m_ppTPE[0]->x / TexW(texture);
            v = m_ppTPE[0]->y / TexH(texture);
        }
    }
    // Objects with drawn == 0 or a dictionary index out of range are skipped.
    if (object.drawn == 0 || object.dictIndex < 0 || object.dictIndex >= m_numSWFDictItems) return;
    DrawDictionaryItem(m_ppSWFDictionary[object.dictIndex], objectMatrix, width, aa, texture != nullptr,
                       gradientSpace, inner, fringe, object.colourMul, object.colourAdd, object.fringeAdd, texture, u,
                       v);
}

// The colour and alpha given here become the base that each object's colour transform scales.
void CSprite::DrawSWF(int frame, float originX, float originY, float x, float y, float xscale, float yscale,
                      float angle, uint32_t colour, float alpha)
{
    if (!HasSWFData() || m_pSWFTimeline->numFrames <= 0) return;
    const int count = m_pSWFTimeline->numFrames;
    // Example: frame -1 with 5 frames: -1 % 5 is -1 in C++, so 5 is added to give frame 4.
    frame %= count;
    if (frame < 0) frame += count;
    const SWF_TimelineFrame& f = m_pSWFTimeline->pFrames[frame];

    SavedStates saved;
    saved.Save();
    vxMatrix spriteMatrix, gradientSpace;
    SpriteMatrix(spriteMatrix, originX, originY, x, y, xscale, yscale, angle);
    GradientSpace(gradientSpace);
    int32_t inner[4], fringe[4];
    BaseColours(colour, alpha, inner, fringe);

    // Up to 32 objects use the stack. Larger frames allocate one int per object, enough because
    // each object can be a clip at most once.
    constexpr int kLocalClips = 32;
    int localClips[kLocalClips];
    int* clips = f.numObjects <= kLocalClips ? localClips
                                             : static_cast<int*>(MemoryManager::Alloc(
                                                   sizeof(int) * static_cast<size_t>(f.numObjects), __FILE__, __LINE__, false));
    int active = 0;
    bool aaAllowed = true;
    // Redraws the clip with decrement and aa off, so it removes exactly the pixels its aa-free
    // increment added. It then tests against the reduced count.
    auto endClip = [&](int index) {
        BeginStencilWrite(eStencil_Decr);
        DrawSWFObject(f.pObjects[index], spriteMatrix, gradientSpace, inner, fringe, false);
        --active;
        TestStencil(active, saved.colourWrite, saved.zWrite);
    };
    for (int o = 0; o < f.numObjects; ++o) {
        const SWF_TimelineObject& obj = f.pObjects[o];
        // Clips that stop short of this depth end, in the order they began.
        int write = 0;
        const int before = active;
        for (int c = 0; c < before; ++c) {
            if (f.pObjects[clips[c]].clipDepth < obj.depth)
                endClip(clips[c]);
            else
                clips[write++] = clips[c];
        }
        const bool isClip = obj.clipDepth > 0;
        if (isClip) {
            clips[active++] = o;
            BeginStencilWrite(eStencil_Incr);
            // A clip is drawn without fringes so the stencil gets only its solid area.
            aaAllowed = false;
        }
        // With no clip active, stencil testing is switched off so ordinary objects draw
        // everywhere.
        if (active == 0) {
            g_States.SetRenderState(eRS_StencilEnable, 0);
            aaAllowed = true;
        }
        DrawSWFObject(obj, spriteMatrix, gradientSpace, inner, fringe, g_SWF_AA != 0 && aaAllowed);
        if (isClip) {
            // Once the clip is counted, later objects must pass the equality test with the new
            // count, and colour and depth writes come back.
            TestStencil(active, saved.colourWrite, saved.zWrite);
            aaAllowed = true;
        }
    }
    const int remaining = active;
    // Clips still open at the end are taken back so the stencil buffer returns to its earlier
    // counts.
    for (int c = 0; c < remaining; ++c) endClip(clips[c]);
    if (clips != localClips) MemoryManager::Free(clips);
    // Restores the wrap modes and stencil states changed by clips and textured fills.
    saved.Restore();
}

// A zero scale returns at once; otherwise every tile is a full DrawSWF at its own position, drawn
// without rotation.
void CSprite::DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                           float left, float top, float width, float height, uint32_t colour, float alpha)
{
    if (xscale == 0.0f || yscale == 0.0f) return;
    struct Axis {
        float first = 0;
        int copies = 1;
        float step = 0;
    };
    // A tile of no extent would be repeated without end: nothing is drawn along that axis.
    auto axis = [](bool tiled, float pos, float origin, float scale, int size, float areaStart, float areaSize,
                   Axis& out) {
        // The tile's on-screen size along one axis. A negative scale mirrors the sprite but gives
        // the same step.
        const float tile = std::fabs(scale) * static_cast<float>(size);
        if (!tiled) {
            out.first = pos;
            return true;
        }
        if (!(tile > 0.0f) || !std::isfinite(tile) || !std::isfinite(areaSize)) return false;
        // The origin's offset in screen units, wrapped into 0..tile when negative.
        float offset = origin * scale;
        if (offset < 0.0f) offset += tile;
        float s = std::fmod(pos - areaStart - offset, tile);
        if (s < 0.0f) s += tile;
        // Example: pos 10, area start 0, offset 0, tile 64: s = 10, so first = -54. With area 200,
        // copies = ceil(3.125) + 1 = 5, placed at -54, 10, 74, 138 and 202, covering 0..200.
        out.first = areaStart + offset + s - (s > 0.0f ? tile : 0.0f);
        const double copies = std::ceil(static_cast<double>(areaSize) / tile) + 1.0;
        // Counts that are NaN or above 2^20 stop drawing instead of looping for a very long time.
        if (!(copies >= 0.0) || copies > 1 << 20) return false;
        out.copies = static_cast<int>(copies);
        out.step = tile;
        return true;
    };
    Axis h, v;
    const float ox = static_cast<float>(m_xorigin), oy = static_cast<float>(m_yorigin);
    if (!axis(htiled, x, ox, xscale, m_width, left, width, h) || !axis(vtiled, y, oy, yscale, m_height, top, height, v))
        return;
    for (int row = 0; row < v.copies; ++row)
        for (int col = 0; col < h.copies; ++col)
            DrawSWF(frame, ox, oy, h.first + h.step * static_cast<float>(col), v.first + v.step * static_cast<float>(row),
                    xscale, yscale, 0.0f, colour, alpha);
}

namespace {

// Everything needed to redraw a mask with decrement in a later call, since the caller's arguments
// are gone by then.
struct MaskObject {
    const SWF_DictionaryItem* shape;
    int depth, clipDepth;
    vxMatrix matrix, gradientSpace;
    int32_t inner[4], fringe[4], mul[4], add[4], fringeAdd[4];
};

MaskObject g_activeMasks[kSWFMaxActiveMasks];

}  // namespace

// shapeId -1 and -2 are commands, not shapes. Any other id is looked up by dictionary id, drawn,
// and, if clipDepth is at least 1, kept as a mask.
void CSprite::DrawShape(int shapeId, int depth, int clipDepth, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, uint32_t addColour, float alpha)
{
    // Only the decrement pass; callers set the stencil test afterwards.
    auto takeBack = [this](const MaskObject& m) {
        BeginStencilWrite(eStencil_Decr);
        DrawDictionaryItem(m.shape, m.matrix, 1.0f, false, false, m.gradientSpace, m.inner, m.fringe, m.mul, m.add,
                           m.fringeAdd, nullptr, 0.0f, 0.0f);
    };
    // Snapshot taken before a run of DrawShape calls, used for the mask tests and the final
    // restore.
    if (shapeId == -1) {
        g_oldStencilRef = g_States.GetRenderState(eRS_StencilRef);
        g_oldStencilEnable = g_States.GetRenderState(eRS_StencilEnable);
        g_oldStencilFunc = g_States.GetRenderState(eRS_StencilFunc);
        g_oldStencilPass = g_States.GetRenderState(eRS_StencilPass);
        g_oldColourWriteEnable = g_States.GetRenderState(eRS_ColorWriteEnable);
        g_oldZWriteEnable = g_States.GetRenderState(eRS_ZWriteEnable);
        return;
    }
    if (shapeId == -2) {
        // Takes every mask back without a test in between, because all stencil states are restored
        // directly afterwards.
        for (int i = 0; i < g_numActiveMaskObjects; ++i) takeBack(g_activeMasks[i]);
        g_numActiveMaskObjects = 0;
        g_States.SetRenderState(eRS_StencilRef, g_oldStencilRef);
        g_States.SetRenderState(eRS_StencilEnable, g_oldStencilEnable);
        g_States.SetRenderState(eRS_StencilFunc, g_oldStencilFunc);
        g_States.SetRenderState(eRS_StencilPass, g_oldStencilPass);
        g_States.SetRenderState(eRS_ColorWriteEnable, g_oldColourWriteEnable);
        g_States.SetRenderState(eRS_ZWriteEnable, g_oldZWriteEnable);
        return;
    }
    // Fills may change the wrap modes; they are put back at the end of every drawing call.
    const unsigned wrapU = g_States.GetSamplerState(0, eSS_AddressU), wrapV = g_States.GetSamplerState(0, eSS_AddressV);
    int kept = 0;
    for (int i = 0; i < g_numActiveMaskObjects; ++i) {
        if (g_activeMasks[i].clipDepth < depth) {
            takeBack(g_activeMasks[i]);
            // The reference counts the masks kept so far plus those not yet checked. Example: with
            // three masks and the first ending, the reference becomes 0 + 2 = 2.
            TestStencil(kept + (g_numActiveMaskObjects - i - 1), g_oldColourWriteEnable, g_oldZWriteEnable);
        } else {
            g_activeMasks[kept++] = g_activeMasks[i];
        }
    }
    g_numActiveMaskObjects = kept;
    const SWF_DictionaryItem* shape = nullptr;
    // Linear search by dictionary id; an unknown id draws nothing, though masks that ended above
    // are already taken back.
    for (int i = 0; i < m_numSWFDictItems && m_ppSWFDictionary != nullptr; ++i)
        if (m_ppSWFDictionary[i] != nullptr && m_ppSWFDictionary[i]->type == SWF_ITEM_SHAPE &&
            m_ppSWFDictionary[i]->id == shapeId) {
            shape = m_ppSWFDictionary[i];
            break;
        }
    if (shape == nullptr) return;
    const bool isMask = clipDepth >= 1;
    // A mask over the array's capacity is reported and neither drawn nor recorded.
    if (isMask && g_numActiveMaskObjects >= kSWFMaxActiveMasks) {
        dbg_csol->Output("vector shape %d: more than %d masks active, mask ignored\n", shapeId, kSWFMaxActiveMasks);
        return;
    }
    MaskObject m{};
    m.shape = shape;
    m.depth = depth;
    m.clipDepth = clipDepth;
    SpriteMatrix(m.matrix, 0.0f, 0.0f, x, y, xscale, yscale, angle);
    GradientSpace(m.gradientSpace);
    BaseColours(colour, alpha, m.inner, m.fringe);
    // A multiplier of 255 leaves the base colour as it is, apart from the >>8 rounding.
    for (int k = 0; k < 4; ++k) m.mul[k] = 255;
    for (int k = 0; k < 4; ++k) m.add[k] = static_cast<int32_t>((addColour >> (8 * k)) & 0xFF);
    // The fringe add keeps the add colour in channels 1 to 3 and zeroes channel 0.
    m.fringeAdd[0] = 0;
    for (int k = 1; k < 4; ++k) m.fringeAdd[k] = m.add[k];
    if (isMask) {
        g_activeMasks[g_numActiveMaskObjects++] = m;
        BeginStencilWrite(eStencil_Incr);
    }
    // With no mask active, stencil testing is switched off for this shape.
    if (g_numActiveMaskObjects == 0) g_States.SetRenderState(eRS_StencilEnable, 0);
    // Masks are drawn without fringes so takeBack, which also draws without them, removes the same
    // pixels.
    const bool aa = g_SWF_AA != 0 && !isMask;
    DrawDictionaryItem(shape, m.matrix, aa ? FringeWidth(m.matrix) : 1.0f, aa, false, m.gradientSpace, m.inner,
                       m.fringe, m.mul, m.add, m.fringeAdd, nullptr, 0.0f, 0.0f);
    // Shapes drawn later pass only inside every recorded mask, with the snapshot's colour and
    // depth writes.
    if (isMask) TestStencil(g_numActiveMaskObjects, g_oldColourWriteEnable, g_oldZWriteEnable);
    SavedStates::SetWrapPair(wrapU, wrapV);
}
