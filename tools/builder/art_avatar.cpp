// The avatar family: bodies, underwear, clothing, hair, eyes, mouths and wings, all on one canvas
// and pose per frame (avatar_figure.h), so that the code can stack any of them on any body.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "builder/avatar_figure.h"

namespace art {

namespace {

using namespace avatar;

constexpr double kPi = std::numbers::pi;
const Rgb kInk{kInkR, kInkG, kInkB};
const Rgb kWhite{1, 1, 1};

// Linear blend per channel: t of 0 gives a, 1 gives b, and 0.45 moves 45% of the way toward b.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void Line(cairo_t* cr, Rgb c, double width, Pt a, Pt b)
{
    Segment(cr, a, b);
    Stroke(cr, c, width);
}

// One cubic Bézier from a through control points c1 and c2 to b, stroked in colour c at the given
// width.
void Curve(cairo_t* cr, Rgb c, double width, Pt a, Pt c1, Pt c2, Pt b)
{
    cairo_move_to(cr, a.x, a.y);
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, b.x, b.y);
    Stroke(cr, c, width);
}

// Fills the current path and keeps it with fill_preserve so the same path can then be stroked in
// ink; the stroke is centred on the edge, so half its width lies over the fill.
void FillOutlined(cairo_t* cr, Rgb c, double width = kOutline)
{
    SetColour(cr, c);
    cairo_fill_preserve(cr);
    SetColour(cr, kInk);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Every avatar sprite shares one canvas size and origin, so any clothing, hair or face sprite
// lines up over any body frame by frame.
SpriteArt NewSprite(float speed, Mask kind)
{
    SpriteArt a;
    a.width = kWidth;
    a.height = kHeight;
    a.originX = kOriginX;
    a.originY = kOriginY;
    a.mask = kind;
    a.playbackSpeed = speed;
    return a;
}

// A new Layer for each frame keeps one frame's drawing out of the next; images are appended in
// frame order, giving kFrames frames.
void DrawFrames(SpriteArt& a, const std::function<void(Layer&, int)>& draw)
{
    for (int f = 0; f < kFrames; ++f) {
        Layer layer;
        draw(layer, f);
        a.frames.push_back(layer.canvas().ToImage());
    }
}

// The figures of both genders, standing and walking, at a frame: hair and wings sit behind all
// of them (outlines included), and must not leave holes when the arms swing.
Area FiguresAt(int frame)
{
    // The union of four figures for this one frame: female and male, each standing and walking.
    // The hair's back and the wings are erased wherever any of them could be.
    Area all;
    for (Gender g : {Gender::Female, Gender::Male})
        for (bool walk : {false, true}) all.Add(BodyShapes(MakePose(g, walk, frame)).All());
    return all;
}

// ---- Bodies ----

struct Model {
    Rgb skin;
    // A model is a skin colour plus one face detail; the detail decides blush, freckles, marks,
    // stubble or ear jewellery in DrawFace.
    enum Detail { Blush, Freckles, Earrings, BeautyMark, Plain, Stubble, EarStud } detail;
};

Model ModelOf(Gender g, int model)
{
    struct Look {
        uint32_t skin;
        Model::Detail detail;
    };
    constexpr Look kFemale[4] = {
        {0xFBE0CF, Model::Blush}, {0xF0C29E, Model::Freckles}, {0xC68A5E, Model::Earrings}, {0x8C5A3C, Model::BeautyMark}};
    constexpr Look kMale[4] = {
        {0xF5D5BF, Model::Plain}, {0xE0B08A, Model::Freckles}, {0xB47750, Model::Stubble}, {0x6E4530, Model::EarStud}};
    // Model numbers are clamped to 1..4, so 0 draws look 1 and 7 draws look 4; each gender has
    // four looks in order.
    const int i = std::clamp(model, 1, 4) - 1;
    const Look look = g == Gender::Female ? kFemale[i] : kMale[i];
    return {Hex(look.skin), look.detail};
}

void DrawFace(cairo_t* cr, const Pose& p, const Model& m)
{
    // Everything is placed relative to the head centre; this runs as the detail pass of the head's
    // Outlined call in DrawBody.
    const Pt h = p.head;
    const Rgb shade = Shade(m.skin, 0.22);
    // Inner ears.
    for (double side : {-1.0, 1.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, h.x + side * 26, h.y + 6, 2.2, 0, 2 * kPi);
        SetColour(cr, shade);
        cairo_fill(cr);
    }
    // A small nose turned toward the facing.
    Curve(cr, shade, 1.8, {h.x - 0.5, h.y + 10.5}, {h.x + 2.5, h.y + 11}, {h.x + 3, h.y + 13.5}, {h.x + 0.5, h.y + 14});
    // Blush, both jewellery models and the beauty mark get pink cheeks at a 0.45 mix, and Freckles
    // gets fainter ones at 0.25. Plain and Stubble get none.
    const bool blush = m.detail == Model::Blush || m.detail == Model::Earrings || m.detail == Model::BeautyMark ||
                       (m.detail == Model::EarStud);
    if (blush || m.detail == Model::Freckles) {
        for (double side : {-1.0, 1.0}) {
            Ellipse(cr, {h.x + side * 16.5, h.y + 13}, 4.4, 2.6);
            SetColour(cr, Mix(m.skin, Hex(0xF28C9A), m.detail == Model::Freckles ? 0.25 : 0.45));
            cairo_fill(cr);
        }
    }
    if (m.detail == Model::Freckles) {
        for (double side : {-1.0, 1.0})
            for (Pt d : {Pt{-2.5, -1}, Pt{0.5, -2}, Pt{2.5, 0}, Pt{-0.5, 1.2}}) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, h.x + side * 16.5 + d.x, h.y + 12.5 + d.y, 0.8, 0, 2 * kPi);
                SetColour(cr, Shade(m.skin, 0.4));
                cairo_fill(cr);
            }
    }
    if (m.detail == Model::BeautyMark) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, h.x + 9.5, h.y + 19.5, 1.1, 0, 2 * kPi);
        SetColour(cr, Shade(m.skin, 0.55));
        cairo_fill(cr);
    }
    if (m.detail == Model::Stubble) {
        // A shadow of stubble along the jaw.
        cairo_save(cr);
        Ellipse(cr, h, kHeadRx, kHeadRy);
        cairo_clip(cr);
        Ellipse(cr, {h.x, h.y + 27}, 17, 8.5);
        SetColour(cr, Mix(m.skin, Hex(0x4A3A36), 0.3));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (m.detail == Model::Earrings || m.detail == Model::EarStud) {
        for (double side : {-1.0, 1.0}) {
            cairo_new_sub_path(cr);
            // Earrings are larger (radius 2.2) than studs (1.7); both sit just below the inner
            // ears.
            cairo_arc(cr, h.x + side * 26.5, h.y + 10.5, m.detail == Model::Earrings ? 2.2 : 1.7, 0, 2 * kPi);
            FillOutlined(cr, m.detail == Model::Earrings ? Hex(0xF2C94C) : Hex(0xD7DCE6), 1.2);
        }
    }
}

void DrawBody(Layer& layer, const Pose& p, const Model& m)
{
    // Standing, the arms hang just behind the torso's sides; walking, the near arm swings in front.
    const BodyAreas b = BodyShapes(p);
    // The calls give the stacking order. The far arm comes first, then the near arm if standing.
    // Torso and legs follow as one area, so no outline runs between them, then the head, and last
    // the near arm when walking.
    layer.Outlined(b.arm[kFar], m.skin);
    if (!p.walk) layer.Outlined(b.arm[kNear], m.skin);
    Area core = b.torso;
    core.Add(b.leg[kFar]).Add(b.leg[kNear]);
    layer.Outlined(core, m.skin, [&](cairo_t* cr) {
        // The navel, shown by crop tops.
        Ellipse(cr, {kOriginX, p.waistY + 4}, 1.1, 1.6);
        SetColour(cr, Shade(m.skin, 0.25));
        cairo_fill(cr);
    });
    layer.Crossing(b.leg[kNear], b.leg[kFar], b.torso);
    layer.Outlined(b.head, m.skin, [&](cairo_t* cr) { DrawFace(cr, p, m); });
    if (p.walk) layer.Outlined(b.arm[kNear], m.skin);
}

// ---- Underwear ----

std::vector<Piece> UnderwearPieces(const Pose& p)
{
    std::vector<Piece> pieces;
    // Each female piece is the torso grown by 0.8 and then cut by Keep to a band, so it hugs the
    // body just outside its edge.
    const Area torso = Area::Of([&](cairo_t* cr) { TorsoPath(cr, p); });
    if (p.gender == Gender::Female) {
        const Rgb pink = Hex(0xF6B6CB);
        Piece briefs;
        briefs.shape = torso.Grown(0.8);
        briefs.shape.Keep(Area::Of([&](cairo_t* cr) {
            // The kept region runs from a shallow curve 4 above the hips down to the canvas
            // bottom.
            cairo_move_to(cr, 0, p.hipY - 4);
            cairo_curve_to(cr, 40, p.hipY - 5, 88, p.hipY - 5, kWidth, p.hipY - 4);
            cairo_line_to(cr, kWidth, kHeight);
            cairo_line_to(cr, 0, kHeight);
            cairo_close_path(cr);
        }));
        briefs.colour = pink;
        // Captures the pose by value: the piece keeps this function after UnderwearPieces returns,
        // when a captured reference to p would dangle.
        briefs.details = [p](cairo_t* cr) {
            // A small bow at the front.
            const Pt c{kOriginX, p.hipY - 1.5};
            // The bow: two triangles meeting at the centre point, filled white and outlined
            // together.
            Polygon(cr, {{c.x - 3.5, c.y - 2}, {c.x, c.y}, {c.x - 3.5, c.y + 2}});
            Polygon(cr, {{c.x + 3.5, c.y - 2}, {c.x, c.y}, {c.x + 3.5, c.y + 2}});
            FillOutlined(cr, Hex(0xFFFFFF), 1.2);
        };
        pieces.push_back(std::move(briefs));
        Piece bra;
        const double S = p.shoulderY;
        bra.shape = torso.Grown(0.8);
        bra.shape.Keep(Area::Of([&](cairo_t* cr) {
            // Two cups over a band.
            cairo_move_to(cr, 0, S + 24);
            cairo_line_to(cr, 0, S + 15);
            cairo_line_to(cr, kOriginX - 17, S + 15);
            cairo_curve_to(cr, kOriginX - 15, S + 9, kOriginX - 4, S + 9, kOriginX, S + 14.5);
            cairo_curve_to(cr, kOriginX + 4, S + 9, kOriginX + 15, S + 9, kOriginX + 17, S + 15);
            cairo_line_to(cr, kWidth, S + 15);
            cairo_line_to(cr, kWidth, S + 24);
            cairo_curve_to(cr, 90, S + 25, 38, S + 25, 0, S + 24);
            cairo_close_path(cr);
        }));
        bra.shape.Add(Area::Of([&](cairo_t* cr) {
            for (double side : {-1.0, 1.0}) {
                // Each strap is a thin quad from (±9.5, S+11) to (±11.5, S-0.8). n is the unit
                // perpendicular times 0.9, so a strap is 1.8 wide.
                const Pt a{kOriginX + side * 9.5, S + 11}, c{kOriginX + side * 11.5, S - 0.8};
                const Pt n = Unit(Perp(c - a)) * 0.9;
                Polygon(cr, {a + n, c + n, c - n, a - n});
            }
        }));
        bra.colour = pink;
        // S is captured by value for the same reason as the briefs' pose.
        bra.details = [S](cairo_t* cr) { Line(cr, kInk, 1.3, {kOriginX, S + 14.5}, {kOriginX, S + 22}); };
        pieces.push_back(std::move(bra));
    } else {
        const Rgb blue = Hex(0x7D95BE);
        Piece boxers;
        boxers.shape = torso.Grown(1);
        Area legs[2];
        // Boxers are the torso grown by 1 plus a tube over each leg, all kept from 6 above the
        // hips down.
        for (Side side : {kFar, kNear}) {
            legs[side] = Area::Of([&](cairo_t* cr) { TubePath(cr, p.leg[side], 0, 0.3, 1.2); });
            boxers.shape.Add(legs[side]);
        }
        boxers.shape.Keep(Area::Of([&](cairo_t* cr) { cairo_rectangle(cr, 0, p.hipY - 6, kWidth, kHeight); }));
        boxers.colour = blue;
        boxers.details = [p](cairo_t* cr) {
            // A darker waistband 4.5 tall starting 7 above the hips, then a fly line down the
            // front.
            cairo_rectangle(cr, 0, p.hipY - 7, kWidth, 4.5);
            SetColour(cr, Hex(0x4E5F80));
            cairo_fill(cr);
            Line(cr, kInk, 1.3, {kOriginX + 2, p.hipY - 2}, {kOriginX + 3, p.hipY + 7});
        };
        // The near leg crosses over the far one; the piece carries both leg areas and the torso,
        // the same three areas DrawBody passes to Crossing.
        boxers.crosses = true;
        boxers.crossFront = legs[kNear];
        boxers.crossBack = legs[kFar];
        boxers.crossExcept = torso;
        pieces.push_back(std::move(boxers));
    }
    return pieces;
}

// ---- Eyes ----

enum class EyeStyle { Dot, Round, Almond };

void Brows(cairo_t* cr, Pt h, double width)
{
    // Mirrored brow curves from 6 to 15.5 each side of the head centre, a little above it.
    for (double side : {-1.0, 1.0})
        Curve(cr, Hex(0x4A3328), width, {h.x + side * 6, h.y - 3}, {h.x + side * 9, h.y - 5.8}, {h.x + side * 13, h.y - 6},
              {h.x + side * 15.5, h.y - 4.5});
}

void DrawEyes(cairo_t* cr, const Pose& p, EyeStyle style, Rgb iris)
{
    const Pt h = p.head;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (double side : {-1.0, 1.0}) {
        // Eye centres sit 10.5 each side of the head centre and 6 below it.
        const Pt e{h.x + side * 10.5, h.y + 6};
        switch (style) {
        case EyeStyle::Dot:
            Ellipse(cr, e, 3.3, 4.6);
            SetColour(cr, kInk);
            cairo_fill(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x - 1, e.y - 1.7, 1.3, 0, 2 * kPi);
            SetColour(cr, kWhite);
            cairo_fill(cr);
            break;
        case EyeStyle::Round:
            // Round: a white ball, then iris and pupil offset slightly down and right, then two
            // highlights filled together.
            Ellipse(cr, e, 5.4, 6.3);
            FillOutlined(cr, kWhite);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x + 0.6, e.y + 0.8, 4.1, 0, 2 * kPi);
            SetColour(cr, iris);
            cairo_fill(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x + 0.6, e.y + 0.8, 2.2, 0, 2 * kPi);
            SetColour(cr, kInk);
            cairo_fill(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x - 1.2, e.y - 1.4, 1.5, 0, 2 * kPi);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x + 2, e.y + 2.4, 0.7, 0, 2 * kPi);
            SetColour(cr, kWhite);
            cairo_fill(cr);
            break;
        case EyeStyle::Almond: {
            // A lens of two arcs, the upper lid heavy with lashes flicked out at the corner.
            const double w = 5.9;
            cairo_move_to(cr, e.x - w, e.y + 0.5);
            cairo_curve_to(cr, e.x - w * 0.5, e.y - 5.5, e.x + w * 0.5, e.y - 5.5, e.x + w, e.y + 0.5);
            cairo_curve_to(cr, e.x + w * 0.5, e.y + 5, e.x - w * 0.5, e.y + 5, e.x - w, e.y + 0.5);
            cairo_close_path(cr);
            // Fill the lens white, then clip to it so the iris and highlights stay inside;
            // new_path drops the lens path so the arcs below do not join it.
            cairo_save(cr);
            SetColour(cr, kWhite);
            cairo_fill_preserve(cr);
            cairo_clip_preserve(cr);
            cairo_new_path(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x, e.y + 0.3, 3.7, 0, 2 * kPi);
            SetColour(cr, iris);
            cairo_fill(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x, e.y + 0.3, 1.9, 0, 2 * kPi);
            SetColour(cr, kInk);
            cairo_fill(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, e.x - 1.3, e.y - 1.1, 1.2, 0, 2 * kPi);
            SetColour(cr, kWhite);
            cairo_fill(cr);
            cairo_restore(cr);
            // Lower lid thin, upper lid heavy.
            cairo_move_to(cr, e.x + w, e.y + 0.5);
            cairo_curve_to(cr, e.x + w * 0.5, e.y + 5, e.x - w * 0.5, e.y + 5, e.x - w, e.y + 0.5);
            SetColour(cr, kInk);
            cairo_set_line_width(cr, 1.3);
            cairo_stroke(cr);
            // The upper lid runs from the inner to the outer corner, with side flipping the
            // direction, then carries on 1.6 past the corner and up into the flick.
            cairo_move_to(cr, e.x - side * w, e.y + 0.5);
            cairo_curve_to(cr, e.x - side * w * 0.5, e.y - 5.5, e.x + side * w * 0.5, e.y - 5.5, e.x + side * w,
                           e.y + 0.5);
            cairo_line_to(cr, e.x + side * (w + 1.6), e.y - 2);
            cairo_set_line_width(cr, 2.6);
            cairo_stroke(cr);
            // An extra lash just inside the outer corner.
            Line(cr, kInk, 1.5, {e.x + side * (w - 1.8), e.y - 3}, {e.x + side * (w + 0.6), e.y - 5.6});
            break;
        }
        }
    }
    // Almond eyes get heavier brows.
    Brows(cr, h, style == EyeStyle::Almond ? 2.4 : 1.9);
}

// ---- Mouths ----

enum class MouthStyle { Line, Smile, OpenSmile, Grin, Cheeky, Lips, Oh };

void DrawMouth(cairo_t* cr, const Pose& p, MouthStyle style, Rgb lips)
{
    // The mouth centre sits 18 below the head centre.
    const Pt m{p.head.x, p.head.y + 18};
    const Rgb inside = Hex(0x8E3446), tongue = Hex(0xF07C8E);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A nearly flat upper edge and a lower curve reaching depth below. It is built twice, once to
    // fill and clip and once to stroke, because new_path discards it after the clip.
    auto openShape = [&](double w, double depth) {
        cairo_move_to(cr, m.x - w, m.y - 1.5);
        cairo_curve_to(cr, m.x - w * 0.4, m.y - 0.5, m.x + w * 0.4, m.y - 0.5, m.x + w, m.y - 1.5);
        cairo_curve_to(cr, m.x + w * 0.8, m.y + depth, m.x - w * 0.8, m.y + depth, m.x - w, m.y - 1.5);
        cairo_close_path(cr);
    };
    switch (style) {
    case MouthStyle::Line:
        Curve(cr, kInk, 2, {m.x - 5.5, m.y - 1}, {m.x - 2.5, m.y + 2.6}, {m.x + 2.5, m.y + 2.6}, {m.x + 5.5, m.y - 1});
        break;
    case MouthStyle::Smile:
        Curve(cr, kInk, 2, {m.x - 7, m.y - 1.5}, {m.x - 3, m.y + 3.5}, {m.x + 3, m.y + 3.5}, {m.x + 7, m.y - 1.5});
        for (double side : {-1.0, 1.0})
            Line(cr, kInk, 1.6, {m.x + side * 6.2, m.y - 3}, {m.x + side * 7.8, m.y - 0.2});
        break;
    case MouthStyle::OpenSmile:
    case MouthStyle::Grin:
    case MouthStyle::Cheeky: {
        // OpenSmile is 6.5 wide and deep, Grin and Cheeky 8; the tongue ellipse sits at 0.7 of the
        // depth.
        const double w = style == MouthStyle::OpenSmile ? 6.5 : 8;
        const double depth = style == MouthStyle::OpenSmile ? 6.5 : 8;
        openShape(w, depth);
        cairo_save(cr);
        SetColour(cr, inside);
        cairo_fill_preserve(cr);
        cairo_clip_preserve(cr);
        cairo_new_path(cr);
        Ellipse(cr, {m.x + 1, m.y + depth * 0.7}, w * 0.6, 3);
        SetColour(cr, tongue);
        cairo_fill(cr);
        if (style != MouthStyle::OpenSmile) {
            // Teeth: a white band from 3 above to 0.8 below the centre, cut to the mouth by the
            // clip still in force.
            cairo_rectangle(cr, m.x - w, m.y - 3, 2 * w, 3.8);
            SetColour(cr, kWhite);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        openShape(w, depth);
        SetColour(cr, kInk);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        if (style == MouthStyle::Cheeky) {
            // The tongue sticks out at one corner.
            cairo_new_sub_path(cr);
            // Drawn after the restore, so unlike the inner tongue it is not clipped and hangs over
            // the lip line.
            cairo_move_to(cr, m.x + 1, m.y + 3);
            cairo_curve_to(cr, m.x + 1, m.y + 10, m.x + 8, m.y + 10, m.x + 7.5, m.y + 2);
            FillOutlined(cr, tongue, 1.8);
            Line(cr, Shade(tongue, 0.25), 1.2, {m.x + 4.3, m.y + 4}, {m.x + 4.3, m.y + 6.5});
        }
        break;
    }
    case MouthStyle::Lips: {
        // Full closed lips: an upper lip with a bow and a rounder lower lip.
        const double w = 7;
        // The upper lip dips to a bow 2.4 above the centre between two peaks, and one curve bulges
        // the lower lip to 5.6 below and back to the start.
        cairo_move_to(cr, m.x - w, m.y);
        cairo_curve_to(cr, m.x - 4, m.y - 3.6, m.x - 2, m.y - 4.2, m.x, m.y - 2.4);
        cairo_curve_to(cr, m.x + 2, m.y - 4.2, m.x + 4, m.y - 3.6, m.x + w, m.y);
        cairo_curve_to(cr, m.x + 4, m.y + 5.6, m.x - 4, m.y + 5.6, m.x - w, m.y);
        cairo_close_path(cr);
        FillOutlined(cr, lips, 1.8);
        Curve(cr, Shade(lips, 0.35), 1.6, {m.x - w + 1.5, m.y + 0.2}, {m.x - 2, m.y + 1.2}, {m.x + 2, m.y + 1.2},
              {m.x + w - 1.5, m.y + 0.2});
        // A small pale highlight on the lower lip: the lip colour blended 45% toward white.
        Ellipse(cr, {m.x - 1.5, m.y + 2.6}, 1.8, 0.8);
        SetColour(cr, Mix(lips, kWhite, 0.45));
        cairo_fill(cr);
        break;
    }
    case MouthStyle::Oh:
        // Oh: a round open mouth with the tongue low inside.
        Ellipse(cr, {m.x, m.y + 1}, 4.2, 5);
        FillOutlined(cr, inside);
        Ellipse(cr, {m.x, m.y + 3.4}, 2.4, 1.5);
        SetColour(cr, tongue);
        cairo_fill(cr);
        break;
    }
}

// ---- Hair ----

struct HairLook {
    Rgb colour;
    // Empty for the male looks; DrawHair then draws no back layer.
    std::function<void(cairo_t*, Pt)> back;   // behind the head and shoulders
    std::function<void(cairo_t*, Pt)> front;  // over the crown, clear of the face
    // Shading lines, drawn as the detail pass of both the back and the front layer.
    std::function<void(cairo_t*, Pt, Rgb)> strands;
};

void Curls(cairo_t* cr, Pt c, double rx, double ry, double from, double to, int count, double r)
{
    // Places count+1 circles, both ends included, at even angles along the ellipse: count 2 from
    // -π/2 to π/2 gives circles at -90, 0 and 90 degrees. Each is its own closed sub-path, so once
    // filled they give the edge a row of bumps. count must be above 0.
    for (int i = 0; i <= count; ++i) {
        const double a = from + (to - from) * i / count;
        cairo_new_sub_path(cr);
        cairo_arc(cr, c.x + rx * std::cos(a), c.y + ry * std::sin(a), r, 0, 2 * kPi);
        cairo_close_path(cr);
    }
}

// Small arcs marking curls, every 22 degrees along an ellipse from `fromDegrees`.
void CurlMarks(cairo_t* cr, Pt c, double rx, double ry, double fromDegrees, int count, double r, Rgb colour)
{
    for (int i = 0; i < count; ++i) {
        const double a = (fromDegrees + 22 * i) * kPi / 180;
        cairo_new_sub_path(cr);
        // Each mark is the arc from 0.9π to 1.9π of a small circle, an open C, and all marks are
        // stroked together. With fromDegrees 205 and count 7 they run from 205 to 337 degrees.
        cairo_arc(cr, c.x + rx * std::cos(a), c.y + ry * std::sin(a), r, kPi * 0.9, kPi * 1.9);
    }
    SetColour(cr, colour);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

HairLook HairOf(const std::string& name)
{
    // Looks are matched by exact name, and any other name falls through to the last look.
    // DrawNamed calls this only for sHair_ followed by f or m and a digit 1 to 3, the six names
    // handled here.
    if (name == "sHair_f1")  // long and straight, a side-swept fringe
        return {Hex(0x8A5A38),
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 30, h.y - 12}, {h.x - 33, h.y + 20}, {h.x - 35, h.y + 48},
                                      {h.x - 27, h.y + 55}, {h.x, h.y + 50}, {h.x + 27, h.y + 55},
                                      {h.x + 35, h.y + 48}, {h.x + 33, h.y + 20}, {h.x + 30, h.y - 12},
                                      {h.x, h.y - 29}});
                },
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 29.5, h.y + 16}, {h.x - 30, h.y - 8}, {h.x - 20, h.y - 25},
                                      {h.x, h.y - 29}, {h.x + 20, h.y - 25}, {h.x + 30, h.y - 8},
                                      {h.x + 29.5, h.y + 16}, {h.x + 23.5, h.y + 14}, {h.x + 21.5, h.y - 3},
                                      {h.x + 13, h.y - 11}, {h.x + 1, h.y - 12}, {h.x - 11, h.y - 10.5},
                                      {h.x - 21.5, h.y - 4}, {h.x - 23.5, h.y + 14}});
                },
                [](cairo_t* cr, Pt h, Rgb c) {
                    Curve(cr, Shade(c), 1.8, {h.x - 6, h.y - 26}, {h.x - 2, h.y - 18}, {h.x + 8, h.y - 12},
                          {h.x + 18, h.y - 9});
                    Curve(cr, Shade(c), 1.8, {h.x - 8, h.y - 25}, {h.x - 14, h.y - 16}, {h.x - 20, h.y - 8},
                          {h.x - 24, h.y + 6});
                    for (double side : {-1.0, 1.0})
                        Curve(cr, Shade(c), 1.6, {h.x + side * 30, h.y + 14}, {h.x + side * 32, h.y + 28},
                              {h.x + side * 31, h.y + 40}, {h.x + side * 31, h.y + 50});
                }};
    if (name == "sHair_f2")  // pulled back into a ponytail behind the head
        return {Hex(0xE8C166),
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 20, h.y - 22}, {h.x - 36, h.y - 20}, {h.x - 44, h.y - 2},
                                      {h.x - 44, h.y + 24}, {h.x - 38, h.y + 46}, {h.x - 33, h.y + 30},
                                      {h.x - 30, h.y + 8}, {h.x - 24, h.y - 8}});
                },
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 28.5, h.y + 9}, {h.x - 29.5, h.y - 8}, {h.x - 19, h.y - 25},
                                      {h.x, h.y - 28.5}, {h.x + 19, h.y - 25}, {h.x + 29.5, h.y - 8},
                                      {h.x + 28.5, h.y + 9}, {h.x + 22.5, h.y + 4}, {h.x + 19, h.y - 10},
                                      {h.x + 8, h.y - 14}, {h.x, h.y - 11}, {h.x - 8, h.y - 14},
                                      {h.x - 19, h.y - 10}, {h.x - 22.5, h.y + 4}});
                    // The band that holds the tail.
                    Ellipse(cr, {h.x - 25, h.y - 19}, 4.2, 5.5);
                },
                [](cairo_t* cr, Pt h, Rgb c) {
                    for (double side : {-1.0, 1.0})
                        Curve(cr, Shade(c), 1.6, {h.x, h.y - 26}, {h.x + side * 6, h.y - 20}, {h.x + side * 14, h.y - 16},
                              {h.x + side * 22, h.y - 4});
                    Curve(cr, Shade(c), 1.6, {h.x - 36, h.y - 8}, {h.x - 39, h.y + 8}, {h.x - 38, h.y + 24},
                          {h.x - 37, h.y + 36});
                    // The band is filled in its own colour inside the outlined band shape from the
                    // front layer.
                    Ellipse(cr, {h.x - 25, h.y - 19}, 3.4, 4.6);
                    SetColour(cr, Hex(0xF07CA8));
                    cairo_fill(cr);
                }};
    if (name == "sHair_f3")  // a curly bob to the chin
        return {Hex(0xB8562F),
                [](cairo_t* cr, Pt h) {
                    Ellipse(cr, {h.x, h.y + 2}, 34, 30);
                    // Curls from 10 to 170 degrees fall on the lower half of the ellipse, since y
                    // grows downward, so the bob's curls hang round the chin.
                    Curls(cr, {h.x, h.y + 2}, 33, 28, 10 * kPi / 180, 170 * kPi / 180, 8, 6);
                },
                [](cairo_t* cr, Pt h) {
                    // Curls from 200 to 340 degrees run over the crown.
                    Curls(cr, {h.x, h.y - 2}, 28, 25, 200 * kPi / 180, 340 * kPi / 180, 9, 6.5);
                    SmoothClosed(cr, {{h.x - 30, h.y + 14}, {h.x - 31, h.y - 10}, {h.x - 18, h.y - 27},
                                      {h.x, h.y - 30}, {h.x + 18, h.y - 27}, {h.x + 31, h.y - 10},
                                      {h.x + 30, h.y + 14}, {h.x + 22.5, h.y + 12}, {h.x + 21, h.y - 4},
                                      {h.x + 10, h.y - 10}, {h.x, h.y - 11}, {h.x - 10, h.y - 10},
                                      {h.x - 21, h.y - 4}, {h.x - 22.5, h.y + 12}});
                    for (double side : {-1.0, 1.0}) {
                        // A short column of three curls each side, at 9 above, level with, and 9
                        // below the point.
                        Curls(cr, {h.x + side * 27, h.y + 4}, 0.1, 9, -kPi / 2, kPi / 2, 2, 5.5);
                    }
                },
                [](cairo_t* cr, Pt h, Rgb c) { CurlMarks(cr, {h.x, h.y - 2}, 20, 18, 205, 7, 3, Shade(c)); }};
    if (name == "sHair_m1")  // short, a little spiky at the front
        return {Hex(0x6E4B32), {},
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 27.5, h.y + 8}, {h.x - 29.5, h.y - 9}, {h.x - 18, h.y - 27},
                                      {h.x, h.y - 30}, {h.x + 18, h.y - 27}, {h.x + 29.5, h.y - 9},
                                      {h.x + 27.5, h.y + 8}, {h.x + 23.5, h.y + 7}, {h.x + 21.5, h.y - 6},
                                      {h.x + 15, h.y - 11}, {h.x + 9, h.y - 15}, {h.x + 3, h.y - 11},
                                      {h.x - 4, h.y - 15}, {h.x - 10, h.y - 11}, {h.x - 16, h.y - 14},
                                      {h.x - 21.5, h.y - 7}, {h.x - 23.5, h.y + 7}});
                },
                [](cairo_t* cr, Pt h, Rgb c) {
                    Curve(cr, Shade(c), 1.6, {h.x - 12, h.y - 26}, {h.x - 6, h.y - 22}, {h.x + 4, h.y - 22},
                          {h.x + 12, h.y - 25});
                }};
    if (name == "sHair_m2")  // a swept-up quiff with short sides
        return {Hex(0x5E5468), {},
                [](cairo_t* cr, Pt h) {
                    SmoothClosed(cr, {{h.x - 27.5, h.y + 6}, {h.x - 28.5, h.y - 10}, {h.x - 20, h.y - 27},
                                      {h.x - 6, h.y - 34}, {h.x + 12, h.y - 37}, {h.x + 26, h.y - 30},
                                      {h.x + 30, h.y - 14}, {h.x + 27.5, h.y + 6}, {h.x + 23.5, h.y + 5},
                                      {h.x + 21, h.y - 9}, {h.x + 12, h.y - 15}, {h.x - 2, h.y - 13},
                                      {h.x - 14, h.y - 11.5}, {h.x - 21.5, h.y - 7}, {h.x - 23.5, h.y + 5}});
                },
                [](cairo_t* cr, Pt h, Rgb c) {
                    Curve(cr, Shade(c, 0.3), 1.8, {h.x - 14, h.y - 26}, {h.x - 2, h.y - 33}, {h.x + 12, h.y - 33},
                          {h.x + 24, h.y - 24});
                    Curve(cr, Shade(c, 0.3), 1.6, {h.x - 8, h.y - 18}, {h.x + 2, h.y - 25}, {h.x + 14, h.y - 26},
                          {h.x + 22, h.y - 18});
                }};
    // sHair_m3: short and curly
    return {Hex(0xC8692F), {},
            [](cairo_t* cr, Pt h) {
                SmoothClosed(cr, {{h.x - 27.5, h.y + 6}, {h.x - 28.5, h.y - 10}, {h.x - 16, h.y - 27},
                                  {h.x, h.y - 29}, {h.x + 16, h.y - 27}, {h.x + 28.5, h.y - 10},
                                  {h.x + 27.5, h.y + 6}, {h.x + 23.5, h.y + 5}, {h.x + 21.5, h.y - 8},
                                  {h.x, h.y - 13}, {h.x - 21.5, h.y - 8}, {h.x - 23.5, h.y + 5}});
                // A row of curls over the crown from 195 to 345 degrees.
                Curls(cr, {h.x, h.y - 6}, 25, 22, 195 * kPi / 180, 345 * kPi / 180, 9, 5.2);
            },
            [](cairo_t* cr, Pt h, Rgb c) { CurlMarks(cr, {h.x, h.y - 8}, 14, 13, 215, 6, 2.6, Shade(c)); }};
}

void DrawHair(Layer& layer, int frame, const HairLook& look)
{
    // Only the head position of the female standing pose at this frame is used, for either
    // gender's hair.
    const Pose p = MakePose(Gender::Female, false, frame);
    if (look.back) {
        const Area back = Area::Of([&](cairo_t* cr) { look.back(cr, p.head); });
        layer.Outlined(back, look.colour, [&](cairo_t* cr) {
            if (look.strands) look.strands(cr, p.head, look.colour);
        });
        // After the back layer is drawn, every pixel where any figure could be, grown by an
        // outline, is erased, so the back shows only round the body. The front layer comes after
        // this and stays whole.
        layer.EraseGrown(FiguresAt(frame), kOutline);
    }
    const Area front = Area::Of([&](cairo_t* cr) { look.front(cr, p.head); });
    layer.Outlined(front, look.colour, [&](cairo_t* cr) {
        if (look.strands) look.strands(cr, p.head, look.colour);
    });
}

// ---- Wings ----

void DrawWings(Layer& layer, int frame)
{
    const Pose p = MakePose(Gender::Female, false, frame);
    const double S = p.shoulderY;
    const Rgb pale = Hex(0xF7F4FF), shade = Hex(0xDCD4F2);
    // Clear of everywhere an arm swings, so the body never leaves a hole in them.
    Area wings = Area::Of([&](cairo_t* cr) {
        // Each wing is a smooth outline from the shoulder out to about 61 from the centre,
        // mirrored by side. Three hanging feathers sit 58, 52 and 46 out and S+4, S+10, S+16 down.
        for (double side : {-1.0, 1.0}) {
            const double x = kOriginX;
            SmoothClosed(cr, {{x + side * 14, S + 4}, {x + side * 24, S - 16}, {x + side * 42, S - 32},
                              {x + side * 57, S - 37}, {x + side * 61, S - 22}, {x + side * 60, S - 4},
                              {x + side * 56, S + 10}, {x + side * 48, S + 18}, {x + side * 38, S + 12},
                              {x + side * 28, S + 4}});
            // Long feathers hanging from the lower edge.
            for (int i = 0; i < 3; ++i) Ellipse(cr, {x + side * (58 - 6 * i), S + 4 + 6 * i}, 5, 9);
        }
    });
    layer.Outlined(wings, pale, [&](cairo_t* cr) {
        for (double side : {-1.0, 1.0}) {
            // An inner row of coverts in the one shade, and feather lines.
            SmoothClosed(cr, {{kOriginX + side * 22, S - 8}, {kOriginX + side * 40, S - 26},
                              {kOriginX + side * 55, S - 30}, {kOriginX + side * 54, S - 16},
                              {kOriginX + side * 44, S - 6}, {kOriginX + side * 30, S + 2}});
            SetColour(cr, shade);
            cairo_fill(cr);
            // Feather lines step 6 inward and 5 or 6 down per feather; the first runs from (52,
            // S-10) to (58, S+8) out from the centre.
            for (int i = 0; i < 3; ++i) {
                const Pt a{kOriginX + side * (52 - 6 * i), S - 10 + 5 * i};
                const Pt b{kOriginX + side * (58 - 6 * i), S + 8 + 6 * i};
                Line(cr, shade, 1.6, a, b);
            }
        }
    });
    // The same erase as the hair's back layer.
    layer.EraseGrown(FiguresAt(frame), kOutline);
}

// ---- Sprites by name ----

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size check comes first, so the start index given to compare can never wrap below zero.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FaceItem {
    const char* name;
    std::function<void(cairo_t*, const Pose&)> draw;
};

const std::vector<FaceItem>& FaceItems()
{
    // Built once on first use. DrawNamed finds items by exact name, and FaceClickBox scans them by
    // name prefix.
    static const std::vector<FaceItem> items = {
        {"sEyesStart", [](cairo_t* cr, const Pose& p) { DrawEyes(cr, p, EyeStyle::Dot, kInk); }},
        {"sEyes_1_01", [](cairo_t* cr, const Pose& p) { DrawEyes(cr, p, EyeStyle::Round, Hex(0x6B4434)); }},
        {"sEyes_6_01", [](cairo_t* cr, const Pose& p) { DrawEyes(cr, p, EyeStyle::Almond, Hex(0x8A5A34)); }},
        {"sEyes_6_02", [](cairo_t* cr, const Pose& p) { DrawEyes(cr, p, EyeStyle::Almond, Hex(0x4A8BD6)); }},
        {"sEyes_6_04", [](cairo_t* cr, const Pose& p) { DrawEyes(cr, p, EyeStyle::Almond, Hex(0x4DA35A)); }},
        {"sMouthStart", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Line, {}); }},
        {"sMouth_1_01", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Smile, {}); }},
        {"sMouth_1_01_1", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::OpenSmile, {}); }},
        {"sMouth_1_02", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Grin, {}); }},
        {"sMouth_1_02_3", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Cheeky, {}); }},
        {"sMouth_1_03", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Lips, Hex(0xD98A8C)); }},
        {"sMouth_1_03_1", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Lips, Hex(0xD3303F)); }},
        {"sMouth_1_03_2", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Lips, Hex(0xF06BAA)); }},
        {"sMouth_1_03_3", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Lips, Hex(0x8E3B6B)); }},
        {"sMouth_1_04", [](cairo_t* cr, const Pose& p) { DrawMouth(cr, p, MouthStyle::Oh, {}); }},
    };
    return items;
}

// A box over the pixels x0..x1, y0..y1 (corners included), the same in every frame: a light fill
// inside the ink outline, with `more` drawn over it.
void BoxSprite(SpriteArt& out, int x0, int y0, int x1, int y1, bool placeholder = false,
               const std::function<void(cairo_t*)>& more = {})
{
    // Uses the idle speed and a rectangle mask. Placeholders pass 10 rather than 2 as the rounding
    // and get a different fill, and more draws over the box on every frame.
    out = NewSprite(kIdleSpeed, Mask::Rectangle);
    DrawFrames(out, [&](Layer& l, int) {
        l.canvas().RoundedRect(x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1, placeholder ? 10 : 2);
        l.canvas().FillAndOutline(placeholder ? Hex(0xD9D6E0) : Hex(0xE8E6EE));
        if (more) more(l.cr());
    });
}

// The click box of the eye or the mouth items. Hovering scales an item about its origin, at the
// feet, so a feature 130 pixels above them moves by several pixels and slips out from under a
// pointer resting on it: the mouse would enter and leave by turns. The box holds every feature of
// its kind in every frame, both at rest and hovered (eyes grow from 1 to 1.05, mouths from 2 to
// 2.05), so a pointer anywhere on the drawn feature stays inside the item's shape either way.
void FaceClickBox(SpriteArt& out, const char* kind, double grow)
{
    // The bounds start inverted, so the first opaque pixel sets all four.
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (const FaceItem& item : FaceItems()) {
        // rfind at position 0 is a prefix test: "sEyes" picks the five eye items and "sMouth" the
        // ten mouth items.
        if (std::string_view(item.name).rfind(kind, 0) != 0) continue;
        for (int f = 0; f < kFrames; ++f) {
            Layer l;
            item.draw(l.cr(), MakePose(Gender::Female, false, f));
            const Image image = l.canvas().ToImage();
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] > 0)
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    // Pixel edges from the origin, pushed out to where the feature reaches at either scale,
    // then a margin of an outline's width.
    auto outward = [grow](double edge, bool low) {
        // edge is a distance from the origin, and both scaling it by grow and dividing by grow are
        // tried. With edge -20 and grow 1.05, a is -21 and b about -19.05, so the low side takes
        // -21.
        const double a = edge * grow, b = edge / grow;
        return low ? std::min({edge, a, b}) : std::max({edge, a, b});
    };
    const int margin = static_cast<int>(kOutline);
    // The right and bottom edges start from x1+1 and y1+1 because pixel x1 reaches to x1+1; after
    // ceil, the -1 turns them back into the last pixel included.
    BoxSprite(out, static_cast<int>(std::floor(kOriginX + outward(x0 - kOriginX, true))) - margin,
              static_cast<int>(std::floor(kOriginY + outward(y0 - kOriginY, true))) - margin,
              static_cast<int>(std::ceil(kOriginX + outward(x1 + 1 - kOriginX, false))) - 1 + margin,
              static_cast<int>(std::ceil(kOriginY + outward(y1 + 1 - kOriginY, false))) - 1 + margin);
}

bool DrawNamed(const std::string& name, SpriteArt& out)
{
    // A Walk suffix selects the walking pose and speed: sFemBody2Walk gives base sFemBody2.
    const bool walk = EndsWith(name, "Walk");
    const std::string base = walk ? name.substr(0, name.size() - 4) : name;
    const float speed = walk ? kWalkSpeed : kIdleSpeed;

    for (Gender g : {Gender::Female, Gender::Male}) {
        const std::string prefix = g == Gender::Female ? "sFemBody" : "sMalBody";
        // Exactly the prefix and one digit 1 to 4: sFemBody5 and sFemBody12 are refused.
        if (base.size() == prefix.size() + 1 && base.compare(0, prefix.size(), prefix) == 0 && base.back() >= '1' &&
            base.back() <= '4') {
            const Model m = ModelOf(g, base.back() - '0');
            out = NewSprite(speed, Mask::Precise);
            DrawFrames(out, [&](Layer& l, int f) { DrawBody(l, MakePose(g, walk, f), m); });
            return true;
        }
    }
    if (base == "sUnderF" || base == "sUnderM") {
        const Gender g = base == "sUnderF" ? Gender::Female : Gender::Male;
        out = NewSprite(speed, Mask::Precise);
        DrawFrames(out, [&](Layer& l, int f) {
            const Pose p = MakePose(g, walk, f);
            const BodyAreas b = BodyShapes(p);
            LayPieces(l, b, UnderwearPieces(p), walk);
        });
        return true;
    }
    // Garments are looked up by base name; each brings its own gender and pieces function.
    if (const Garment* garment = FindGarment(base)) {
        out = NewSprite(speed, Mask::Precise);
        DrawFrames(out, [&](Layer& l, int f) {
            const Pose p = MakePose(garment->gender, walk, f);
            const BodyAreas b = BodyShapes(p);
            LayPieces(l, b, garment->pieces(p), walk);
        });
        return true;
    }
    if (walk) return false;  // only bodies, underwear and clothing walk

    for (const FaceItem& item : FaceItems()) {
        if (name != item.name) continue;
        out = NewSprite(kIdleSpeed, Mask::Precise);
        // Face items always use the female standing pose and the idle speed.
        DrawFrames(out, [&](Layer& l, int f) { item.draw(l.cr(), MakePose(Gender::Female, false, f)); });
        return true;
    }
    // Exactly sHair_ plus f or m plus a digit 1 to 3, eight characters in all.
    if (name.rfind("sHair_", 0) == 0 && name.size() == 8 && (name[6] == 'f' || name[6] == 'm') && name[7] >= '1' &&
        name[7] <= '3') {
        const HairLook look = HairOf(name);
        out = NewSprite(kIdleSpeed, Mask::Precise);
        DrawFrames(out, [&](Layer& l, int f) { DrawHair(l, f, look); });
        return true;
    }
    if (name == "sWings") {
        out = NewSprite(kIdleSpeed, Mask::Precise);
        // DrawWings already takes a layer and a frame, so it serves as the callback itself.
        DrawFrames(out, DrawWings);
        return true;
    }
    if (name == "sEmpty") {
        out = NewSprite(kIdleSpeed, Mask::Rectangle);
        // kFrames fully transparent frames.
        DrawFrames(out, [](Layer&, int) {});
        return true;
    }
    if (name == "sModelClickMask" || name == "sPlaceholder" || name == "sPlaceholderMask") {
        // A box round every body standing, the same in each frame.
        Area bodies;
        // Bounds cover both genders standing in every frame, grown by an outline so the box takes
        // in the ink; Bounds writes the corners back through its arguments.
        for (Gender g : {Gender::Female, Gender::Male})
            for (int f = 0; f < kFrames; ++f) bodies.Add(BodyShapes(MakePose(g, false, f)).All());
        int x0, y0, x1, y1;
        bodies.Grown(kOutline).Bounds(x0, y0, x1, y1);
        // sModelClickMask is the plain box; the two placeholder names also get the question mark.
        const bool placeholder = name != "sModelClickMask";
        BoxSprite(out, x0, y0, x1, y1, placeholder, [&](cairo_t* cr) {
            if (!placeholder) return;
            // A question mark: this stands in for a sprite the game gives its own.
            cairo_new_sub_path(cr);
            // The hook is an arc of radius 10 round (kOriginX, 80) from π to 2.2π, then a line
            // straight down to y 100; the dot is a filled circle at y 110.
            cairo_arc(cr, kOriginX, 80, 10, kPi, 2.2 * kPi);
            cairo_line_to(cr, kOriginX, 100);
            SetColour(cr, kInk);
            cairo_set_line_width(cr, 5);
            cairo_stroke(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, kOriginX, 110, 3, 0, 2 * kPi);
            cairo_fill(cr);
        });
        return true;
    }
    if (name == "sEyesClickMask") {
        FaceClickBox(out, "sEyes", 1.05);
        return true;
    }
    if (name == "sMouthsClickMask") {
        // Mouths grow from 2 to 2.05, a relative growth of 2.05 / 2 = 1.025.
        FaceClickBox(out, "sMouth", 2.05 / 2);
        return true;
    }
    if (name == "sAvatarFeet") {
        // Its own 40 by 10 canvas with the origin at the bottom centre: one flat filled frame and
        // no animation.
        out = SpriteArt{};
        out.width = 40;
        out.height = 10;
        out.originX = 20;
        out.originY = 10;
        out.mask = Mask::Rectangle;
        out.playbackSpeed = 0;
        Canvas c(40, 10);
        c.Fill(Hex(0x9C95AD), 0.6);
        out.frames.push_back(c.ToImage());
        return true;
    }
    return false;
}

}  // namespace

bool DrawAvatar(const gametables::Tables& tables, const std::string& name, SpriteArt& out)
{
    // Only a name listed in the tables under the avatar family is drawn; any other name answers
    // false, even one DrawNamed knows.
    const auto it = std::find_if(tables.sprites.begin(), tables.sprites.end(),
                                 [&](const gametables::Sprite& s) { return s.name == name; });
    if (it == tables.sprites.end() || it->family != "avatar") return false;
    return DrawNamed(name, out);
}

}  // namespace art
