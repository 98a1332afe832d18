// The sprite draw functions: frame choice, view culling and the hand-over to the quad routines.
// Vector and nine-slice sprites go to their own renderers. Skeleton sprites have a renderer of their
// own, not part of this build: their frames draw nothing here yet.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include "draw/draw_color.h"
#include "draw/tpage_quads.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "sprite/nine_slice.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "sprite/skeleton/skeleton_sprite.h"

namespace {

// Converts degrees to radians. Only the texture-quad calls receive radians; DrawSWF and the
// nine-slice renderer are passed the angle in degrees.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// The largest scale the world matrix gives any of its three axes; a NaN length is passed over.
float MatrixScale(const vxMatrix& m)
{
    float scale = 0.0f;
    for (int c = 0; c < 3; ++c) {
        // Takes the length of the vector made of entries c, 4+c and 8+c. For a diagonal scale of
        // (2, 3, 4) the three lengths are 2, 3 and 4, so the result is 4.
        const float length = std::sqrt(m.m[c] * m.m[c] + m.m[4 + c] * m.m[4 + c] + m.m[8 + c] * m.m[8 + c]);
        if (!std::isnan(length)) scale = std::max(scale, length);
    }
    return scale;
}

// What culling reads of the matrices and the view, read again only once the matrices or the
// drawing depth have changed: every sprite drawn asks.
struct CullView {
    // Compared with g_MatrixSetID. The world matrix, its scale and the frustum are fetched again
    // only when the two differ.
    int matrixSet = -1;
    // The raw bit pattern of GR_Depth at the last rebuild, compared bit for bit rather than as a
    // float.
    uint32_t depthBits = 0;
    vxMatrix world;
    // Multiplies the cull radius on the general path, so a world scale of 2 doubles the sphere.
    float scale = 1.0f;
    vxFrustum frustum;
    bool identityWorld = false;
    // Under the identity world matrix at a finite depth a centre is the point itself, and each
    // plane's depth term is the same for every sprite.
    bool plain = false;
    // Each plane's z coefficient times GR_Depth, filled for all six planes on every rebuild.
    float depthTerm[6] = {};
    // An unturned 2D view also has planes facing along x alone (left, right), y alone (top,
    // bottom) and neither (near, far): a zero coefficient only adds a zero to the sum, and the
    // depth planes' sums are the same for every sprite.
    bool axisPlanes = false;
    // For planes 4 and 5, the depth term plus the plane's constant. These are the whole signed
    // distances when axisPlanes holds.
    float depthPlaneSum[2] = {};
};

bool IsIdentity(const vxMatrix& m)
{
    // With i % 5 == 0, entries 0, 5, 10 and 15 (the diagonal) must be exactly 1 and all others
    // exactly 0.
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

CullView g_cullView;

// Kept out of line, so the rarely taken rebuild is not expanded into every caller of
// CurrentCullView.
[[gnu::noinline]] void RebuildCullView(uint32_t depthBits)
{
    CullView& view = g_cullView;
    // A change of depth alone skips this block: only the depth-derived fields below are
    // recomputed.
    if (view.matrixSet != g_MatrixSetID) {
        Graphics::GetMatrix(eMatrix_World, view.world.m);
        view.scale = MatrixScale(view.world);
        view.frustum = Graphics::GetViewFrustum();
        view.identityWorld = IsIdentity(view.world);
        view.matrixSet = g_MatrixSetID;
    }
    view.depthBits = depthBits;
    // An infinite or NaN depth would make every depth term non-finite, so such a depth falls back
    // to the general transform.
    view.plain = view.identityWorld && std::isfinite(GR_Depth);
    for (int i = 0; i < 6; ++i) view.depthTerm[i] = view.frustum.m_Planes[i][2] * GR_Depth;
    const auto& p = view.frustum.m_Planes;
    // Planes 0 and 1 must have no y term, planes 2 and 3 no x term, and planes 4 and 5 neither.
    view.axisPlanes = p[0][1] == 0 && p[1][1] == 0 && p[2][0] == 0 && p[3][0] == 0 && p[4][0] == 0 &&
                      p[4][1] == 0 && p[5][0] == 0 && p[5][1] == 0;
    view.depthPlaneSum[0] = view.depthTerm[4] + p[4][3];
    view.depthPlaneSum[1] = view.depthTerm[5] + p[5][3];
}

const CullView& CurrentCullView()
{
    // Comparing bits rather than floats means a NaN depth matches itself instead of forcing a
    // rebuild on every call, while +0 and -0 count as different depths.
    const uint32_t depthBits = std::bit_cast<uint32_t>(GR_Depth);
    if (g_cullView.matrixSet != g_MatrixSetID || g_cullView.depthBits != depthBits) RebuildCullView(depthBits);
    return g_cullView;
}

// Whether a sphere about (x, y) at the drawing depth can be seen through the current view.
bool SphereVisible(float x, float y, float radius)
{
    // With culling switched off, every sphere counts as visible.
    if (CSprite::ms_ignoreCull) return true;
    const CullView& view = CurrentCullView();
    // A non-finite x or y leaves the fast path and goes through the matrix transform below.
    if (view.plain && std::isfinite(x) && std::isfinite(y)) {
        // The frustum's own test term by term: the world matrix leaves the centre (x, y, depth).
        const float* t = view.depthTerm;
        const auto& p = view.frustum.m_Planes;
        // The same test as the loop, with the zero products dropped; the near and far sums are
        // precomputed.
        if (view.axisPlanes)
            return !(p[0][0] * x + t[0] + p[0][3] < -radius || p[1][0] * x + t[1] + p[1][3] < -radius ||
                     p[2][1] * y + t[2] + p[2][3] < -radius || p[3][1] * y + t[3] + p[3][3] < -radius ||
                     view.depthPlaneSum[0] < -radius || view.depthPlaneSum[1] < -radius);
        // A sphere is culled once it lies wholly behind one plane. With plane (1, 0, 0, 10) and x
        // = -15, the sum is -5: a radius of 4 is culled, a radius of 6 is kept.
        for (int i = 0; i < 6; ++i) {
            const float* plane = view.frustum.m_Planes[i];
            if (plane[0] * x + plane[1] * y + view.depthTerm[i] + plane[3] < -radius) return false;
        }
        return true;
    }
    const float* m = view.world.m;
    const float z = GR_Depth;
    // Transforms (x, y, depth) by the world matrix, with the translation in entries 12 to 14.
    const vxVector3 centre{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                           x * m[2] + y * m[6] + z * m[10] + m[14]};
    return view.frustum.IntersectsSphere(centre, radius * view.scale);
}

}  // namespace

bool CSprite::Visible(float x, float y, float xscale, float yscale) const
{
    // Uses the larger absolute scale, so the circle holds the sprite at any angle. Cull radius 10
    // with xscale -3 and yscale 2 gives 30.
    return SphereVisible(x, y, static_cast<float>(m_cullRadius) * std::max(std::fabs(xscale), std::fabs(yscale)));
}

void CSprite::DrawFailed(int code) const
{
    // Without a debug console, nothing is printed. A code of 0 prints the message without a
    // number, as Draw's calls give.
    const char* name = m_pName != nullptr ? m_pName : "<undefined>";
    if (dbg_csol == nullptr) return;
    if (code == 0) dbg_csol->Output("Error attempting to draw sprite %s\n", name);
    else dbg_csol->Output("Error attempting to draw sprite (%d) %s\n", code, name);
}

namespace {

// The frame's texture-page entry, or without entries its texture id, to `draw`; a false result
// prints the failure with entryCode or idCode.
template <typename Draw> void DrawFrame(const CSprite& s, int frame, int entryCode, int idCode, Draw&& draw,
                                        void (CSprite::*failed)(int) const)
{
    // The generic lambda is instantiated twice: once with a VXTPageEntry pointer and once with an
    // int texture id.
    if (s.m_ppTPE != nullptr) {
        if (!draw(s.m_ppTPE[frame])) (s.*failed)(entryCode);
        return;
    }
    // With no texture table, or a frame at or past m_numTextures, the id is -1 and the draw
    // routine decides the outcome.
    const int id = s.m_pTextures != nullptr && frame < s.m_numTextures ? s.m_pTextures[frame] : -1;
    if (!draw(id)) (s.*failed)(idCode);
}

bool NineSliceOn(const CSprite& s)
{
    return s.m_pNineSlice != nullptr && s.m_pNineSlice->m_enabled;
}

// The part, general, tiled and free-corner forms have no nine-slice way of drawing.
bool RefusedForNineSlice(const CSprite& s)
{
    // Logs an error and reports refusal only when nine-slice drawing is enabled; otherwise the
    // caller proceeds.
    if (!NineSliceOn(s)) return false;
    VXErrorC("This function can't be used to draw sprites that have nine-slice drawing enabled");
    return true;
}

}  // namespace

void CSprite::DrawFrameCulled(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                              float alpha, int entryCode, int idCode)
{
    // Culling comes first, so an off-view vector or nine-slice sprite is skipped too. Any kind
    // other than vector or bitmap then draws nothing.
    if (!Visible(x, y, xscale, yscale)) return;
    if (m_kind == SPRITE_KIND_VECTOR)
        return DrawSWF(frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale, yscale, angle,
                       colour, alpha);
    if (m_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(*this)) {
        // Nine-slice takes the scaled size: a 32 by 16 sprite at xscale 2 is drawn 64 wide.
        m_pNineSlice->Draw(x, y, static_cast<float>(m_width) * xscale, static_cast<float>(m_height) * yscale, angle,
                           colour, alpha, frame, this, false);
        return;
    }
    DrawFrame(*this, frame, entryCode, idCode, [&](auto tex) {
        return GR_Texture_Draw(tex, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale,
                               yscale, angle * kDegToRad, colour, alpha);
    }, &CSprite::DrawFailed);
}

bool CSprite::DrawFrameRemembering(int frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha, int entryCode, int idCode, SpriteFrameQuad& quad)
{
    // Only bitmap frames on texture pages without nine-slice can be prepared. Everything else
    // draws normally and returns false, so the caller has no quad to reuse.
    if (m_kind != SPRITE_KIND_BITMAP || NineSliceOn(*this) || m_ppTPE == nullptr) {
        DrawFrameCulled(frame, x, y, xscale, yscale, angle, colour, alpha, entryCode, idCode);
        return false;
    }
    const float radius = static_cast<float>(m_cullRadius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (!SphereVisible(x, y, radius)) return false;
    VXTPageEntry* entry = m_ppTPE[frame];
    const float radians = angle * kDegToRad;
    // Prepare fills quad.quad from the frame without a position. NoPage reports the failure.
    // Turned draws once through the general routine and yields nothing to reuse.
    switch (GR_Texture_Prepare(entry, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), xscale, yscale,
                               radians, colour, alpha, quad.quad)) {
    case TPageQuadPrep::NoPage:
        DrawFailed(entryCode);
        return false;
    case TPageQuadPrep::Turned:
        if (!GR_Texture_Draw(entry, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale,
                             yscale, radians, colour, alpha))
            DrawFailed(entryCode);
        return false;
    case TPageQuadPrep::Ready:
        break;
    }
    // The radius is stored so that DrawQuadAgain culls the same sphere at each new position.
    quad.cullRadius = radius;
    GR_Texture_Draw_Prepared(quad.quad, x, y);
    // The caller may reuse the quad only when the prepared quad says it is reusable.
    return quad.quad.reusable;
}

void CSprite::DrawQuadAgain(const SpriteFrameQuad& quad, float x, float y)
{
    // Only the position changes between redraws; the quad's texture, scale, angle and colour stay
    // as prepared.
    if (SphereVisible(x, y, quad.cullRadius)) GR_Texture_Draw_Prepared(quad.quad, x, y);
}

void CSprite::DrawFrameSimpleCulled(int frame, float x, float y, int entryCode, int idCode)
{
    // The simple form fixes the scale at 1, the angle at 0, the colour at white (0xFFFFFF) and
    // alpha at 1.
    if (!Visible(x, y, 1.0f, 1.0f)) return;
    if (m_kind == SPRITE_KIND_VECTOR)
        return DrawSWF(frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, 1.0f, 1.0f, 0.0f,
                       0xFFFFFFu, 1.0f);
    if (m_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(*this)) {
        m_pNineSlice->Draw(x, y, static_cast<float>(m_width), static_cast<float>(m_height), 0.0f, 0xFFFFFFu, 1.0f,
                           frame, this, false);
        return;
    }
    // The frame's top-left corner: x = 100 with m_xorigin 16 gives left 84.
    const float left = x - static_cast<float>(m_xorigin), top = y - static_cast<float>(m_yorigin);
    DrawFrame(*this, frame, entryCode, idCode, [&](auto tex) { return GR_Texture_Draw_Simple(tex, left, top); },
              &CSprite::DrawFailed);
}

void CSprite::Draw(float index, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    // An empty sprite draws nothing, nor does a negative index when the sprite has a sequence.
    if (m_numb <= 0 || (m_sequence != nullptr && index < 0.0f)) return;
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_SpriteDraw);
    if (m_kind == SPRITE_KIND_SKELETON) {
        if (m_pSkeletonSprite != nullptr) m_pSkeletonSprite->Draw(index, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    // floor gives frame 2 for an index of 2.9 and -1 for -0.5; WrapFrame then maps the value to a
    // frame.
    DrawFrameCulled(WrapFrame(static_cast<int>(std::floor(index))), x, y, xscale, yscale, angle, colour, alpha, 0, 0);
}

void CSprite::DrawSimple(float index, float x, float y)
{
    if (m_numb <= 0 || (m_sequence != nullptr && index < 0.0f)) return;
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_SpriteDrawSimple);
    if (m_kind == SPRITE_KIND_SKELETON) return;
    // Codes 7 and 6 are the failure codes for the entry path and the texture-id path.
    DrawFrameSimpleCulled(WrapFrame(static_cast<int>(index)), x, y, 7, 6);
}

void CSprite::DrawGeneral(int frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha)
{
    if (m_numb <= 0 || (m_sequence != nullptr && frame < 0) || m_kind != SPRITE_KIND_BITMAP) return;
    frame = WrapFrame(frame);
    if (RefusedForNineSlice(*this)) return;
    // The rectangle turns about (x, y), so its centre lies half the turned diagonal away. At angle
    // 0 with w = 40 and h = 20, the centre is (x + 20, y + 10) and the radius is about 22.36.
    const float w = width * xscale, h = height * yscale;
    const float radians = angle * kDegToRad;
    const float s = std::sin(radians), c = std::cos(radians);
    if (!SphereVisible(x + (w * c + h * s) / 2.0f, y + (h * c - w * s) / 2.0f, std::sqrt(w * w + h * h) / 2.0f))
        return;
    // Failure codes 14 (entry) and 15 (id).
    DrawFrame(*this, frame, 14, 15, [&](auto tex) {
        return GR_Texture_Draw_Part_Color(tex, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3,
                                          c4, alpha);
    }, &CSprite::DrawFailed);
}

void CSprite::DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha)
{
    if (m_numb <= 0 || (m_sequence != nullptr && frame < 0) || m_kind != SPRITE_KIND_BITMAP) return;
    if (RefusedForNineSlice(*this)) return;
    frame = WrapFrame(frame);
    // No culling is done here, and the part is always drawn unturned.
    DrawFrame(*this, frame, 12, 13, [&](auto tex) {
        return GR_Texture_Draw_Part(tex, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    }, &CSprite::DrawFailed);
}

void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (m_numb <= 0 || (m_sequence != nullptr && frame < 0)) return;
    // Returns before the divisions below whenever the target or the sprite has no size.
    if (w <= 0.0f || h <= 0.0f || m_width < 1 || m_height <= 0) return;
    if (m_kind != SPRITE_KIND_BITMAP) return;
    frame = WrapFrame(frame);
    if (NineSliceOn(*this)) {
        // Nine-slice gets the target size as it is, with the final flag set, unlike the scaled
        // draws.
        m_pNineSlice->Draw(x, y, w, h, 0.0f, colour, alpha, frame, this, true);
        return;
    }
    // The scales make the frame fill w by h: a 64-wide sprite with w = 128 gets xscale 2. The
    // origin is passed as 0, so (x, y) is the top-left corner.
    const float xscale = w / static_cast<float>(m_width), yscale = h / static_cast<float>(m_height);
    DrawFrame(*this, frame, 10, 11, [&](auto tex) {
        return GR_Texture_Draw(tex, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
    }, &CSprite::DrawFailed);
}

void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                        float top, float width, float height, uint32_t colour, float alpha)
{
    if (m_numb <= 0 || (m_sequence != nullptr && frame < 0)) return;
    // Vector sprites tile through their own renderer. Neither form is culled here.
    if (m_kind == SPRITE_KIND_VECTOR)
        return DrawSWFTiled(frame, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
    if (m_kind != SPRITE_KIND_BITMAP) return;
    if (RefusedForNineSlice(*this)) return;
    frame = WrapFrame(frame);
    DrawFrame(*this, frame, 16, 17, [&](auto tex) {
        return GR_Texture_Draw_Tiled(tex, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale,
                                     yscale, htiled, vtiled, left, top, width, height, colour, alpha);
    }, &CSprite::DrawFailed);
}

void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    // Only texture-page entries can be drawn by corners; sprites with texture ids alone draw
    // nothing.
    if (m_numb <= 0 || (m_sequence != nullptr && frame < 0) || RefusedForNineSlice(*this) || m_ppTPE == nullptr) return;
    // A skeleton's entries are its atlas pages, not frames.
    if (m_kind == SPRITE_KIND_SKELETON) return;
    frame = WrapFrame(frame);
    // A failed four-corner draw reports code 5.
    if (!GR_Texture_Draw_Pos(m_ppTPE[frame], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawFailed(5);
}
