// Drawing one decoded line of a font: texture fonts become textured quads straight in the vertex
// batch (or part quads for the colour forms), sprite fonts become sprite frames through the
// sprite layer's hooks.
#include <cmath>

#include "draw/colour.h"
#include "draw/draw_color.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "draw/tpage_quads.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// Code point of the space: the sprite forms draw no frame for it, and the IDE form adds
// wordSpacing after it.
constexpr uint32_t kSpace = 32;
// Pi over 180, for angles given in degrees.
constexpr float kDegToRad = 0.017453292f;

struct Corners {
    // This order is the one kOrder in Quad and the four colour arguments of Part and DrawFramePart
    // use.
    uint32_t c[4];  // top-left, top-right, bottom-right, bottom-left
};

Corners PackedCorners(uint32_t colour, float alpha)
{
    // Alpha is scaled to 0..255 by truncation and clamped, then set over the top byte of the
    // colour; alpha 0.5 gives 127 and 1.5 gives 255.
    int a = static_cast<int>(alpha * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    const uint32_t packed = (colour & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
    if (!g_MarkVerts) return {{packed, packed, packed, packed}};
    // With g_MarkVerts, bits 0 and 16 are cleared and then set per corner (none, bit 0, bit 16,
    // both), so the four corners' values differ in exactly those bits.
    const uint32_t base = packed & ~0x10001u;
    return {{base, base + 1, base + 0x10000u, packed | 0x10001u}};
}

struct Pt {
    float x, y;
};

// What the glyph quads of a texture font sample, and the SDF bracket around a line.
class TextureRun {
public:
    explicit TextureRun(CFontQS& font) : m_font(font)
    {
        // A font with neither a texture-page entry nor a texture of its own, or whose texture is
        // not in the table, leaves m_page null and the run unusable; the SDF bracket starts only
        // once the page is found.
        if (font.m_pTPE == nullptr && font.m_texture == -1) return;
        m_page = GR_Texture_Get(font.GetTextureId());
        if (m_page == nullptr) return;
        m_pad = font.m_sdfEnabled ? static_cast<float>(font.m_sdfSpread) : 0.0f;
        if (font.m_sdfEnabled) Font_Start_Rendering_SDF(&font);
    }
    ~TextureRun()
    {
        // Ends the bracket under the same condition the constructor started it, so a font's
        // m_sdfEnabled must not change during a run.
        if (m_page != nullptr && m_font.m_sdfEnabled) Font_End_Rendering_SDF();
    }
    // Copies are barred because each would end the SDF bracket again.
    TextureRun(const TextureRun&) = delete;
    TextureRun& operator=(const TextureRun&) = delete;

    bool Usable() const { return m_page != nullptr; }
    float Pad() const { return m_pad; }

    // Six vertices of a glyph quad whose corners are already enlarged; false when the batch has
    // no room.
    bool Quad(const VXGlyph2& g, const Pt (&p)[4], const Corners& colours) const
    {
        // UVs take a one-texel border round the glyph (x - 1 to x + w + 1) and, for page-entry
        // fonts, the entry's place on the page and the inset B on each side. Example: entry x 100,
        // glyph x 10, w 8, B 0 gives u from 109 to 119 texels, times texelWidth.
        const float B = m_font.m_texelInset;
        float u0, v0, u1, v1;
        if (m_font.m_pTPE != nullptr) {
            const float ex = m_font.m_pTPE->x, ey = m_font.m_pTPE->y;
            u0 = (ex + g.x - 1 - B) * m_page->texelWidth;
            u1 = (ex + g.x - 1 + g.w + 2 + B) * m_page->texelWidth;
            v0 = (ey + g.y - 1 - B) * m_page->texelHeight;
            v1 = (ey + g.y - 1 + g.h + 2 + B) * m_page->texelHeight;
        } else {
            u0 = (g.x - 1.0f) * m_page->texelWidth;
            u1 = (g.x - 1.0f + g.w + 2) * m_page->texelWidth;
            v0 = (g.y - 1.0f) * m_page->texelHeight;
            v1 = (g.y - 1.0f + g.h + 2) * m_page->texelHeight;
        }
        auto* v = static_cast<Vertex_PosColourUV*>(
            Graphics::AllocVerts(ePrim_TriangleList, m_page->texture, kVertexFormat_PosColourUV, 6));
        // A full batch gives null; callers then stop drawing the rest of the line.
        if (v == nullptr) return false;
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        // Two triangles, 0-1-2 and 2-3-0, cover the quad.
        static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) {
            const int k = kOrder[i];
            v[i] = {p[k].x, p[k].y, GR_Depth, colours.c[k], us[k], vs[k]};
        }
        return true;
    }

    // An axis-aligned glyph quad (left, top)-(right, bottom), enlarged by the texel inset.
    bool Rect(const VXGlyph2& g, float left, float top, float right, float bottom, const Corners& colours) const
    {
        const float B = m_font.m_texelInset;
        // Positions widen by B on every side, in step with the inset the UVs take for page-entry
        // fonts.
        const Pt p[4] = {{left - B, top - B}, {right + B, top - B}, {right + B, bottom + B}, {left - B, bottom + B}};
        return Quad(g, p, colours);
    }

    // The colour forms' part quad of a glyph, with its one-texel border.
    bool Part(const VXGlyph2& g, float x, float y, float xscale, float yscale, float angle, const Corners& c,
              float alpha) const
    {
        // The source rectangle is the glyph grown by one texel on each side, the same border Quad
        // samples.
        if (m_font.m_pTPE != nullptr)
            return GR_Texture_Draw_Part_Color(m_font.m_pTPE, g.x - 1.0f, g.y - 1.0f, g.w + 2.0f, g.h + 2.0f, x, y,
                                              xscale, yscale, angle, c.c[0], c.c[1], c.c[2], c.c[3], alpha);
        return GR_Texture_Draw_Part_Color(m_font.m_texture, g.x - 1.0f, g.y - 1.0f, g.w + 2.0f, g.h + 2.0f, x, y,
                                          1.0f, 1.0f, angle, c.c[0], c.c[1], c.c[2], c.c[3], alpha);
    }

private:
    CFontQS& m_font;
    TextureTableEntry* m_page = nullptr;
    float m_pad = 0.0f;
};

struct SpriteFrames {
    // Zeroed so that an absent info hook leaves no frames, no size and a zero origin.
    int frames = 0, width = 0, height = 0, xorigin = 0, yorigin = 0;
};

// The sprite of a sprite font, when it still exists.
bool SpriteOf(const CFontQS& font, SpriteFrames& out)
{
    const FontSpriteHooks& h = g_FontSpriteHooks;
    // Without an exists hook nothing is drawn; the info hook is optional.
    if (h.exists == nullptr || !h.exists(font.m_sprite)) return false;
    if (h.info != nullptr) h.info(font.m_sprite, &out.frames, &out.width, &out.height, &out.xorigin, &out.yorigin);
    return true;
}

void DrawFrame(const CFontQS& font, const VXGlyph2& g, float x, float y, float xs, float ys, float angle,
               uint32_t colour, float alpha)
{
    // The glyph's w is passed as the frame argument; with no draw hook nothing appears.
    if (g_FontSpriteHooks.draw != nullptr)
        g_FontSpriteHooks.draw(font.m_sprite, g.w, x, y, xs, ys, angle, colour, alpha);
}

void DrawFramePart(const CFontQS& font, const VXGlyph2& g, const SpriteFrames& sprite, float x, float y, float xs,
                   float ys, float angle, const Corners& c, float alpha)
{
    // Draws the whole frame, 0,0 to width by height, with one colour per corner.
    if (g_FontSpriteHooks.drawGeneral != nullptr)
        g_FontSpriteHooks.drawGeneral(font.m_sprite, g.w, 0, 0, static_cast<float>(sprite.width),
                                      static_cast<float>(sprite.height), x, y, xs, ys, angle, c.c[0], c.c[1],
                                      c.c[2], c.c[3], alpha);
}

// The horizontal gradient of the colour forms across a line of width W.
class Gradient {
public:
    Gradient(CFontQS& font, const uint32_t* text, int c1, int c2, int c3, int c4)
        : m_c1(static_cast<uint32_t>(c1)), m_c2(static_cast<uint32_t>(c2)), m_c3(static_cast<uint32_t>(c3)),
          m_c4(static_cast<uint32_t>(c4))
    {
        int w = 0;
        // W sums each character's GetShift times scaleX, truncating to int after each step: shifts
        // 10 and 12 at scale 1.5 give 15, then 33.
        for (const uint32_t* c = text; *c != 0; ++c) w = static_cast<int>(font.GetShift(*c) * font.m_scaleX + w);
        m_width = static_cast<float>(w);
    }
    // The colours of a glyph spanning s to s + advance.
    Corners At(float s, float advance) const
    {
        // Top corners blend c1 toward c2 and bottom corners c4 toward c3, at the fractions where
        // the glyph starts and ends; a glyph from 0 to 11 on a 33-wide line takes 0 and 1/3.
        const float t0 = Fraction(s), t1 = Fraction(s + advance);
        return {{Color_Merge(m_c1, m_c2, t0), Color_Merge(m_c1, m_c2, t1), Color_Merge(m_c4, m_c3, t1),
                 Color_Merge(m_c4, m_c3, t0)}};
    }

private:
    // A line of no width (every advance 0) stays at the left colours rather than dividing by zero.
    float Fraction(float s) const { return m_width != 0.0f ? s / m_width : 0.0f; }
    uint32_t m_c1, m_c2, m_c3, m_c4;
    float m_width = 0;
};

// Moves the pen by the kerning of g after prev; step is the method's horizontal step.
float KerningOf(const CFontQS& font, const VXGlyph2* prev, const VXGlyph2* g)
{
    // The first glyph of a line gets no kerning. The amount is in font units and callers scale it.
    if (prev == nullptr) return 0.0f;
    const VXKerningPair* pair = font.GetKerning(prev->ch, g);
    return pair != nullptr ? static_cast<float>(pair->amount) : 0.0f;
}

// A glyph of zero width or height, such as a space, gets no quad but still moves the pen.
bool HasImage(const VXGlyph2& g) { return g.w * g.h > 0; }

// A sprite font's unrotated line: each frame's origin lands at the pen; spaces only advance.
void DrawSpriteLine(CFontQS& font, const uint32_t* text, float pen, float y0, float xs, float ys, float angle,
                    uint32_t colour, float alpha)
{
    // Characters with no glyph are skipped without moving the pen; frame positions and advances
    // are scaled by xs.
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = font.GetGlyph(*c);
        if (g == nullptr) continue;
        if (*c != kSpace) DrawFrame(font, *g, pen + g->offset * xs, y0, xs, ys, angle, colour, alpha);
        pen += g->shift * xs;
    }
}

}  // namespace

void CFontQS::Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha)
{
    if (text == nullptr) return;
    const float sx = m_scaleX, sy = m_scaleY;
    // y0 is the top of the line: y raised by the ascender offset at the vertical scale.
    const float y0 = y - m_ascenderOffset * sy;
    float pen = x;
    if (m_sprite >= 0) {
        SpriteFrames sprite;
        // A sprite font whose sprite no longer exists draws nothing.
        if (SpriteOf(*this, sprite)) DrawSpriteLine(*this, text, x, y0, sx, sy, 0.0f, colour, alpha);
        return;
    }
    TextureRun run(*this);
    if (!run.Usable()) return;
    const Corners colours = PackedCorners(colour, alpha);
    const float P = run.Pad();
    const VXGlyph2* prev = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = GetGlyph(*c);
        if (g != nullptr) {
            pen += KerningOf(*this, prev, g) * sx;
            if (HasImage(*g)) {
                // The quad starts one pixel left of and above the glyph, plus the SDF pad, and
                // spans w + 2 by h + 2 scaled texels. Example: pen 10, offset 2, P 0, sx 1 gives
                // left 11 and right 13 + w.
                const float left = (g->offset - P) * sx + pen - 1, top = y0 - 1 - P;
                // A full batch ends the line; glyphs already queued stay.
                if (!run.Rect(*g, left, top, left + (g->w + 2) * sx, top + (g->h + 2) * sy, colours)) return;
            }
            pen += g->shift * sx;
        }
        // prev is set even to null, so no kerning is applied across a character that has no glyph.
        prev = g;
    }
}

void CFontQS::Draw_String_Color(float x, float y, const uint32_t* text, int c1, int c2, int c3, int c4, float alpha)
{
    if (text == nullptr) return;
    const float sx = m_scaleX, sy = m_scaleY;
    const float y0 = y - m_ascenderOffset * sy;
    if (m_sprite >= 0) {
        SpriteFrames sprite;
        if (!SpriteOf(*this, sprite)) return;
        const Gradient gradient(*this, text, c1, c2, c3, c4);
        // The sprite pen starts back by the frame's x origin, and each frame is placed by its y
        // origin relative to y0.
        float pen = x - sprite.xorigin * sx, s = 0.0f;
        for (const uint32_t* c = text; *c != 0; ++c) {
            const VXGlyph2* g = GetGlyph(*c);
            if (g == nullptr) continue;
            // s counts only scaled advances, not kerning, and is the gradient position.
            const float advance = g->shift * sx;
            if (*c != kSpace)
                DrawFramePart(*this, *g, sprite, pen + g->offset * sx, y0 - sprite.yorigin * sy, sx, sy, 0.0f,
                              gradient.At(s, advance), alpha);
            pen += advance;
            s += advance;
        }
        return;
    }
    TextureRun run(*this);
    if (!run.Usable()) return;
    const Gradient gradient(*this, text, c1, c2, c3, c4);
    const float P = run.Pad();
    float pen = x, s = 0.0f;
    const VXGlyph2* prev = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = GetGlyph(*c);
        // Here a missing glyph also skips the prev update, so kerning pairs the glyphs on either
        // side of it.
        if (g == nullptr) continue;
        pen += KerningOf(*this, prev, g) * sx;
        const float advance = g->shift * sx;
        if (HasImage(*g) &&
            !run.Part(*g, pen + g->offset - P - 1, y0 - 1 - P, sx, sy, 0.0f, gradient.At(s, advance), alpha))
            return;
        pen += advance;
        s += advance;
        prev = g;
    }
}

namespace {

// The pen of the rotated forms: the text runs along (c, -s), a line's downward direction is (s, c).
struct RotatedPen {
    float x, y;
    float s, c, K, M;
    // Starts from (x0, y0) moved back along the downward direction by the scaled ascender offset;
    // K and M are the x and y change per font unit along the text.
    RotatedPen(float x0, float y0, float angle, float xs, float ys, float ascenderOffset)
        : s(std::sin(angle * kDegToRad)), c(std::cos(angle * kDegToRad))
    {
        x = x0 - ascenderOffset * ys * s;
        y = y0 - ascenderOffset * ys * c;
        K = xs * c;
        M = xs * s;
    }
    void Advance(float amount)
    {
        // Moves the pen amount font units along (c, -s), scaled by xs.
        x += K * amount;
        y -= M * amount;
    }
    // Top-left of the glyph quad's border (Q = one texel plus the SDF pad).
    Pt Corner(const VXGlyph2& g, float ys, float Q) const
    {
        // Backs off Q font units along the text at scale xs and Q along the downward direction at
        // scale ys. At angle 0 this is (x + xs * (offset - Q), y - ys * Q), the same corner the
        // unrotated forms use.
        return {x + K * g.offset - K * Q - s * ys * Q, y - M * g.offset + M * Q - c * ys * Q};
    }
};

}  // namespace

void CFontQS::Draw_String_Transformed(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                      uint32_t colour, float alpha)
{
    if (text == nullptr) return;
    SpriteFrames sprite;
    // A sprite font whose sprite is gone draws nothing in either path.
    if (m_sprite >= 0 && !SpriteOf(*this, sprite)) return;

    // Angles under 0.001 degrees take the axis-aligned path, which scales by xs and ys rather than
    // by the font's own scales.
    if (std::fabs(angle) < 0.001f) {
        const float y0 = y - m_ascenderOffset * ys;
        float pen = x;
        if (m_sprite >= 0) {
            DrawSpriteLine(*this, text, x, y0, xs, ys, angle, colour, alpha);
            return;
        }
        TextureRun run(*this);
        if (!run.Usable()) return;
        const Corners colours = PackedCorners(colour, alpha);
        const float P = run.Pad();
        const VXGlyph2* prev = nullptr;
        for (const uint32_t* c = text; *c != 0; ++c) {
            const VXGlyph2* g = GetGlyph(*c);
            if (g == nullptr) continue;
            pen += KerningOf(*this, prev, g) * xs;
            if (HasImage(*g)) {
                // Here the border and the SDF pad are scaled with the glyph.
                const float left = (g->offset - 1 - P) * xs + pen, top = y0 - (P + 1) * ys;
                if (!run.Rect(*g, left, top, left + (g->w + 2) * xs, top + (g->h + 2) * ys, colours)) return;
            }
            pen += g->shift * xs;
            prev = g;
        }
        return;
    }

    RotatedPen pen(x, y, angle, xs, ys, static_cast<float>(m_ascenderOffset));
    if (m_sprite >= 0) {
        for (const uint32_t* c = text; *c != 0; ++c) {
            const VXGlyph2* g = GetGlyph(*c);
            // The rotated sprite path applies no kerning.
            if (g == nullptr) continue;
            if (*c != kSpace)
                DrawFrame(*this, *g, pen.x + pen.K * g->offset, pen.y - pen.M * g->offset, xs, ys, angle, colour,
                          alpha);
            pen.Advance(g->shift);
        }
        return;
    }
    TextureRun run(*this);
    if (!run.Usable()) return;
    const Corners colours = PackedCorners(colour, alpha);
    const float Q = 1 + run.Pad(), B = m_texelInset;
    const VXGlyph2* prev = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = GetGlyph(*c);
        if (g == nullptr) continue;
        pen.Advance(KerningOf(*this, prev, g));
        if (HasImage(*g)) {
            const Pt tl = pen.Corner(*g, ys, Q);
            const float across = (g->w + 2) * xs, down = (g->h + 2) * ys;
            // Top-right lies across along the text, bottom-left down the line, and bottom-right
            // both.
            const Pt tr = {tl.x + pen.c * across, tl.y - pen.s * across};
            const Pt bl = {tl.x + pen.s * down, tl.y + pen.c * down};
            const Pt br = {tr.x + pen.s * down, tr.y + pen.c * down};
            // The inset moves the top corners by -B and the bottom corners by +B on both axes, not
            // along the rotated edges.
            const Pt p[4] = {{tl.x - B, tl.y - B}, {tr.x - B, tr.y - B}, {br.x + B, br.y + B}, {bl.x + B, bl.y + B}};
            if (!run.Quad(*g, p, colours)) return;
        }
        pen.Advance(g->shift);
        prev = g;
    }
}

void CFontQS::Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xs, float ys,
                                            float angle, int c1, int c2, int c3, int c4, float alpha)
{
    if (text == nullptr) return;
    const float sx = m_scaleX;
    RotatedPen pen(x, y, angle, xs, ys, static_cast<float>(m_ascenderOffset));
    // s is the gradient position in pixels at the font's own horizontal scale.
    float s = 0.0f;
    if (m_sprite >= 0) {
        SpriteFrames sprite;
        if (!SpriteOf(*this, sprite)) return;
        const Gradient gradient(*this, text, c1, c2, c3, c4);
        // Moves the pen back by the sprite origin, xorigin along the text and yorigin down the
        // line, both through K and M.
        pen.x -= pen.M * sprite.yorigin + pen.K * sprite.xorigin;
        pen.y -= pen.K * sprite.yorigin - pen.M * sprite.xorigin;
        for (const uint32_t* c = text; *c != 0; ++c) {
            const VXGlyph2* g = GetGlyph(*c);
            if (g == nullptr) continue;
            if (*c != kSpace) {
                DrawFramePart(*this, *g, sprite, pen.x + pen.K * g->offset, pen.y - pen.M * g->offset, xs, ys,
                              angle, gradient.At(s, g->shift * sx), alpha);
                // In the sprite path only non-space characters move the gradient position.
                s += g->shift * sx;
            }
            pen.Advance(g->shift);
        }
        return;
    }
    TextureRun run(*this);
    if (!run.Usable()) return;
    const Gradient gradient(*this, text, c1, c2, c3, c4);
    const float Q = 1 + run.Pad();
    const VXGlyph2* prev = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = GetGlyph(*c);
        if (g == nullptr) continue;
        pen.Advance(KerningOf(*this, prev, g));
        const float advance = g->shift * sx;
        if (HasImage(*g)) {
            const Pt p = pen.Corner(*g, ys, Q);
            // Part takes radians, so the angle is converted here.
            if (!run.Part(*g, p.x, p.y, xs, ys, angle * kDegToRad, gradient.At(s, advance), alpha)) return;
        }
        pen.Advance(g->shift);
        s += advance;
        prev = g;
    }
}

void CFontQS::Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                                   float characterSpacing, float wordSpacing, float /*lineSpacing*/,
                                   float /*paragraphSpacing*/)
{
    if (text == nullptr) return;
    const float sx = m_scaleX, sy = m_scaleY;
    // Example: line height 20, ascender offset 2, ascender 14 and sy 1 put y0 at y + 4.
    const float y0 = (m_lineHeight - m_ascenderOffset - m_ascender) * sy + y;
    if (m_sprite >= 0) {
        SpriteFrames sprite;
        if (!SpriteOf(*this, sprite)) return;
        // Here the sprite pen starts forward by the frame's x origin, and frames sit by their y
        // origin relative to y0.
        float pen = x + sprite.xorigin * sx;
        for (const uint32_t* c = text; *c != 0; ++c) {
            const VXGlyph2* g = GetGlyph(*c);
            if (g == nullptr) continue;
            if (*c != kSpace)
                DrawFrame(*this, *g, pen + g->offset * sx, y0 + sprite.yorigin * sy, sx, sy, 0.0f, colour, alpha);
            pen += g->shift * sx + characterSpacing;
        }
        return;
    }
    TextureRun run(*this);
    if (!run.Usable()) return;
    const Corners colours = PackedCorners(colour, alpha);
    const float P = run.Pad();
    // Every glyph shares one top, one pixel and the SDF pad above y0.
    const float top = y0 - 1 - P;
    float pen = x;
    const VXGlyph2* prev = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const VXGlyph2* g = GetGlyph(*c);
        if (g != nullptr) {
            pen += KerningOf(*this, prev, g) * sx;
            if (HasImage(*g)) {
                const float left = (g->offset - P) * sx + pen - 1;
                if (!run.Rect(*g, left, top, left + (g->w + 2) * sx, top + (g->h + 2) * sy, colours)) return;
            }
            pen += g->shift * sx;
        }
        // characterSpacing and wordSpacing are added in screen pixels, unscaled; characterSpacing
        // is added even for a character with no glyph, and a space gets both.
        pen += characterSpacing;
        if (*c == kSpace) pen += wordSpacing;
        prev = g;
    }
}
