/*
 * Builds furniture and plant models by adding boxes, cylinders and boards to a Model, and paints
 * flat detail onto a Brush in the face coordinates u and v. PaintFoliage draws each kind of plant
 * from almond leaves, lines, discs and custom paths, mirrored when the brush is on an odd turn.
 * Leaves wraps it in a thin board so a plant can stand on the y that Pot returns for its rim top.
 * The furniture builders call Legs and Box in turn and hook `marks` lambdas onto some parts, which
 * paint extra detail when a given face is drawn.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "builder/furniture_shapes.h"

namespace art::furniture {

using namespace colour;

namespace {

constexpr double kPi = std::numbers::pi;

// An almond leaf from its base to its tip, `wide` times as wide as long.
void LeafPath(cairo_t* cr, double bu, double bv, double tu, double tv, double wide)
{
    // The control points sit on either side of the midpoint along the base-to-tip normal scaled by
    // `wide`; from base (0,0) to tip (0,10) with wide 0.3, n is (-3, 0).
    const double mu = (bu + tu) / 2, mv = (bv + tv) / 2;
    const double nu = -(tv - bv) * wide, nv = (tu - bu) * wide;
    cairo_move_to(cr, bu, bv);
    // The second control point keeps 60% of the bulge and moves 60% of the way from the middle to
    // the tip, which narrows the leaf into a point there.
    cairo_curve_to(cr, mu + nu, mv + nv, mu + nu * 0.6 + (tu - mu) * 0.6, mv + nv * 0.6 + (tv - mv) * 0.6, tu, tv);
    cairo_curve_to(cr, mu - nu * 0.6 + (tu - mu) * 0.6, mv - nv * 0.6 + (tv - mv) * 0.6, mu - nu, mv - nv, bu, bv);
    cairo_close_path(cr);
}

void Leaf(Brush& b, double bu, double bv, double tu, double tv, double wide, Rgb fill)
{
    b.Shape([&](cairo_t* cr) { LeafPath(cr, bu, bv, tu, tv, wide); }, fill);
}

// A leaf at an angle (degrees from upright, positive to the right) and length from a base point.
void LeafAt(Brush& b, double bu, double bv, double angle, double length, double wide, Rgb fill)
{
    // Angle 0 points along +v, and positive angles lean towards +u: angle 90 with length 10 puts
    // the tip at (bu + 10, bv).
    const double a = angle * kPi / 180;
    Leaf(b, bu, bv, bu + std::sin(a) * length, bv + std::cos(a) * length, wide, fill);
}

// Passing half the width as the rounding gives ends rounded right across the width.
void Capsule(Brush& b, double u, double v, double w, double h, Rgb fill) { b.Rect(u, v, w, h, fill, w / 2); }

}  // namespace

void PaintFoliage(Brush& b, Foliage kind, double width, double height, Rgb leaf, Rgb accent)
{
    // Every horizontal offset and every leaf angle below is multiplied by s.
    const double s = b.turn % 2 ? -1 : 1;  // the side view is the mirror image
    const double hw = width / 2;
    const Rgb dark = Shade(leaf, 0.2);
    switch (kind) {
    case Foliage::Bush: {
        const double angles[] = {-75, 60, -50, 35, -20, 80, 10, -35, 50, -5, 25};
        for (int i = 0; i < 11; ++i) {
            // (i * 7) % 5 runs 0, 2, 4, 1, 3, so the lengths step between 0.55 and 0.95 of the
            // height: 0.55, 0.75 and 0.95 for i = 0 to 2.
            const double len = height * (0.55 + 0.4 * ((i * 7) % 5) / 4.0);
            const double a = angles[i] * 0.9;
            // Bases sit at u -3, 0 or 3. The length is capped so that the leaf's sideways reach
            // stays within the half width. The floor of 0.3 on the sine keeps near-upright leaves
            // from an unbounded cap: the limit is hw / 0.3 at most.
            LeafAt(b, s * (i % 3 - 1) * 3, 2, s * a, std::min(len, hw / std::max(0.3, std::abs(std::sin(a * kPi / 180)))),
                   0.28, i % 2 ? dark : leaf);
        }
        break;
    }
    case Foliage::Fern: {
        for (int i = 0; i < 7; ++i) {
            // The fronds fan from -70 to 68 degrees in steps of 23, and the middle one, at -1, is
            // the longest.
            const double a = (-70 + i * 23) * s;
            const double len = height * (i == 3 ? 1.0 : 0.8);
            const double ar = a * kPi / 180;
            // A frond: an arching midrib with small leaflets.
            const double tu = std::sin(ar) * len, tv = std::cos(ar) * len * 0.9;
            for (int k = 1; k <= 6; ++k) {
                const double t = k / 7.0;
                // The sag grows with t squared and with how far the frond leans sideways, so an
                // upright frond stays straight. Each leaflet is set 55 degrees either side of the
                // frond and shrinks from about 0.19 of len at k = 1 to 0.05 at k = 6.
                const double pu = tu * t, pv = tv * t - (std::abs(std::sin(ar)) * len * 0.25) * t * t;
                LeafAt(b, pu, pv, a * 1 + 55, len * 0.2 * (1.1 - t), 0.35, i % 2 ? dark : leaf);
                LeafAt(b, pu, pv, a * 1 - 55, len * 0.2 * (1.1 - t), 0.35, i % 2 ? dark : leaf);
            }
            // The midrib ends at the same sag that the curve above gives at t = 1.
            b.Line(0, 0, tu, tv - std::abs(std::sin(ar)) * len * 0.25, dark, 2);
        }
        break;
    }
    case Foliage::Palm: {
        // A slender trunk with long fronds fanning out and drooping at the sides.
        const double top = height * 0.5;
        // The trunk runs 4 past the point the fronds spring from.
        b.Rect(-3.5, 0, 7, top + 4, Hex(0x9C7A55), 3);
        // The two angles beyond ±90 degrees point below the horizontal and form the drooping side
        // fronds.
        const double angles[] = {-105, 100, -70, 72, -38, 40, -8, 14};
        for (int i = 0; i < 8; ++i) {
            // Frond length is capped at 98% of the half width so the fan fits the board's width;
            // the two drooping fronds are a tenth shorter.
            const double a = s * angles[i], len = std::min(hw * 0.98, height * 0.55) * (i < 2 ? 0.9 : 1.0);
            LeafAt(b, 0, top, a, len, 0.16, i % 2 ? dark : leaf);
            const double ar = a * kPi / 180;
            b.Line(0, top, std::sin(ar) * len * 0.85, top + std::cos(ar) * len * 0.85, Shade(leaf, 0.35), 1.2);
        }
        break;
    }
    case Foliage::Cactus: {
        const double cw = width * 0.34;
        Capsule(b, s * 8 - cw * 0.9, height * 0.25, cw * 0.55, height * 0.42, dark);  // left arm
        Capsule(b, -s * 8 + cw * 0.35, height * 0.35, cw * 0.55, height * 0.38, dark);  // right arm
        // The trunk is drawn after the arms, so it covers their inner ends.
        Capsule(b, -cw / 2, 0, cw, height, leaf);
        b.Line(0, 6, 0, height - 8, dark, 2);
        for (int i = 0; i < 6; ++i) {
            // Six pairs of spines run from 15% to 80% of the height, and those on the right sit 6
            // higher.
            const double v = height * (0.15 + i * 0.13);
            b.Line(-cw * 0.3, v, -cw * 0.3 - 3, v + 2, kPaper, 1.2);
            b.Line(cw * 0.3, v + 6, cw * 0.3 + 3, v + 8, kPaper, 1.2);
        }
        b.Disc(0, height, 5, accent);
        break;
    }
    case Foliage::Tulips: {
        for (int i = 0; i < 5; ++i) {
            // Stems spread from -0.7 to 0.7 of the half width. (i * 3) % 4 runs 0, 3, 2, 1, 0,
            // giving heights of 0.75, 0.95, 0.88, 0.82 and 0.75. Each stem starts at 0.3 of its u
            // and ends 8 below its head.
            const double u = s * (-hw * 0.7 + i * hw * 0.35), top = height * (0.75 + 0.2 * ((i * 3) % 4) / 3.0);
            b.Line(u * 0.3, 0, u, top - 8, dark, 2.5);
        }
        LeafAt(b, -2, 0, -25 * s, height * 0.55, 0.22, leaf);
        LeafAt(b, 2, 0, 30 * s, height * 0.5, 0.22, dark);
        for (int i = 0; i < 5; ++i) {
            // The same u and top as the stem loop, so each head lands on its stem; the heads are
            // drawn after the leaves.
            const double u = s * (-hw * 0.7 + i * hw * 0.35), top = height * (0.75 + 0.2 * ((i * 3) % 4) / 3.0);
            b.Shape(
                [&](cairo_t* cr) {
                    // v grows upwards here, so the zigzag at `top` is the cup's rim with notches
                    // dipping 4 below it, and the two curves round the bottom of the cup 14 lower.
                    cairo_move_to(cr, u - 7, top);
                    cairo_line_to(cr, u - 4, top - 4);
                    cairo_line_to(cr, u, top);
                    cairo_line_to(cr, u + 4, top - 4);
                    cairo_line_to(cr, u + 7, top);
                    cairo_curve_to(cr, u + 8, top - 10, u + 4, top - 14, u, top - 14);
                    cairo_curve_to(cr, u - 4, top - 14, u - 8, top - 10, u - 7, top);
                    cairo_close_path(cr);
                },
                i % 2 ? accent : Shade(accent, 0.12));
        }
        break;
    }
    case Foliage::Snake: {
        const double us[] = {-0.55, 0.45, -0.15, 0.2, -0.35, 0.6};
        const double hs[] = {0.75, 0.85, 1.0, 0.9, 0.6, 0.55};
        for (int i = 0; i < 6; ++i) {
            const double u = s * us[i] * hw, top = height * hs[i];
            b.Shape(
                [&](cairo_t* cr) {
                    cairo_move_to(cr, u - 7, 0);
                    // The leaf is 14 wide at its base, and its tip shifts 2 towards the mirrored
                    // side.
                    cairo_curve_to(cr, u - 9, top * 0.5, u - 4, top * 0.8, u + s * 2, top);
                    cairo_curve_to(cr, u + 6, top * 0.75, u + 9, top * 0.5, u + 7, 0);
                    cairo_close_path(cr);
                },
                i % 2 ? leaf : dark);
            b.Line(u - 1, top * 0.25, u, top * 0.7, accent, 1.5);
        }
        break;
    }
    case Foliage::Trailing: {
        // Vines hanging below the planter (v negative) and a few leaves above it.
        for (int i = 0; i < 5; ++i) {
            // (i * 2) % 3 runs 0, 2, 1, 0, 2, so the vines hang 0.6, 1.0, 0.8, 0.6 and 1.0 of the
            // height.
            const double u = s * (-hw * 0.8 + i * hw * 0.4), len = height * (0.6 + 0.4 * ((i * 2) % 3) / 2.0);
            b.Line(u, 4, u + s * 4, -len, dark, 1.8);
            for (int k = 0; k < 5; ++k) {
                // The leaves are evenly spaced down the vine. At ±130 degrees the cosine is
                // negative, so they point downwards and to alternate sides.
                const double v = 2 - len * (k + 0.5) / 5;
                LeafAt(b, u + s * 2 * k / 5.0, v, (k % 2 ? 130 : -130) * s, 9, 0.5, k % 2 ? leaf : dark);
            }
        }
        // Five short leaves fan from -50 to 50 degrees along the planter's top.
        for (int i = 0; i < 5; ++i) LeafAt(b, s * (-hw * 0.6 + i * hw * 0.3), 0, s * (-50 + i * 25), 14, 0.45, leaf);
        break;
    }
    case Foliage::Tree: {
        b.Shape(
            [&](cairo_t* cr) {
                cairo_move_to(cr, -5, 0);
                // The trunk is 10 wide at the ground and bends to span s*4 to s*10 at 55% of the
                // height, under the lowest discs of the crown.
                cairo_curve_to(cr, -4, height * 0.3, s * 6, height * 0.35, s * 4, height * 0.55);
                cairo_line_to(cr, s * 10, height * 0.55);
                cairo_curve_to(cr, s * 12, height * 0.35, 4, height * 0.3, 5, 0);
                cairo_close_path(cr);
            },
            Hex(0x9C7A55));
        const double cx[] = {-0.45, 0.4, 0.0, -0.2, 0.3};
        const double cy[] = {0.62, 0.6, 0.78, 0.9, 0.86};
        const double r[] = {0.3, 0.3, 0.32, 0.24, 0.22};
        // Offsets and radii scale with the half width and heights with the height, so the crown
        // keeps its shape at any size.
        for (int i = 0; i < 5; ++i) b.Disc(s * cx[i] * hw, cy[i] * height, r[i] * hw, i % 2 ? dark : leaf);
        break;
    }
    case Foliage::Flowers: {
        for (int i = 0; i < 6; ++i) {
            // (i * 5) % 4 runs 0, 1, 2, 3, 0, 1, giving heights of 0.7, 0.8, 0.9, 1.0, 0.7 and
            // 0.8.
            const double u = s * (-hw * 0.75 + i * hw * 0.3), top = height * (0.7 + 0.3 * ((i * 5) % 4) / 3.0);
            b.Line(u * 0.2, 0, u, top, dark, 2);
            LeafAt(b, u * 0.6, top * 0.4, (i % 2 ? 50 : -50), 12, 0.35, leaf);
        }
        for (int i = 0; i < 6; ++i) {
            const double u = s * (-hw * 0.75 + i * hw * 0.3), top = height * (0.7 + 0.3 * ((i * 5) % 4) / 3.0);
            for (int p = 0; p < 6; ++p) {
                // Six petals set 60 degrees apart on a radius of 5; the second flower of every
                // three has kPaper petals.
                const double a = p * kPi / 3;
                b.Oval(u + std::cos(a) * 5, top + std::sin(a) * 5, 4, 4, i % 3 == 1 ? kPaper : accent);
            }
            b.Disc(u, top, 3.2, kYellow);
        }
        break;
    }
    case Foliage::Branches: {
        const double angles[] = {-28, -10, 12, 30};
        for (int i = 0; i < 4; ++i) {
            const double a = s * angles[i] * kPi / 180, len = height * (0.85 + 0.15 * (i % 2));
            const double tu = std::sin(a) * len, tv = std::cos(a) * len;
            b.Line(0, 0, tu, tv, Hex(0x8A6A4C), 2.5);
            for (int k = 2; k <= 6; ++k) {
                // Blossoms sit from t = 0.31 to 0.92 along each branch and alternate 5 to either
                // side.
                const double t = k / 6.5;
                b.Disc(tu * t + (k % 2 ? 5 : -5), tv * t + 2, 4.2, k % 2 ? accent : kPaper);
            }
        }
        break;
    }
    }
}

void ArchPath(cairo_t* cr, double halfWidth, double bottom, double top)
{
    cairo_move_to(cr, -halfWidth, bottom);
    // The sides rise to top - halfWidth, and the half circle centred there peaks exactly at top.
    // With halfWidth 20, bottom 0 and top 60, the sides reach 40. This needs top - bottom to be at
    // least halfWidth.
    cairo_line_to(cr, -halfWidth, top - halfWidth);
    cairo_arc_negative(cr, 0, top - halfWidth, halfWidth, kPi, 0);
    cairo_line_to(cr, halfWidth, bottom);
    cairo_close_path(cr);
}

void Legs(Model& m, double x0, double x1, double z0, double z1, double height, Rgb colour, double thick,
          double inset)
{
    // Each leg's outer face is `inset` from the edge: with x0 -50, x1 50, inset 6 and thick 6, the
    // legs span -44..-38 and 38..44.
    for (double x : {x0 + inset, x1 - inset - thick}) {
        for (double z : {z0 + inset, z1 - inset - thick}) m.Box(x, x + thick, 0, height, z, z + thick, colour, 2);
    }
}

bool IsFront(const Brush& b) { return b.face == Face::Front; }

void DrawerRows(Brush& b, int rows, int columns, Rgb fill, Rgb knob, double margin)
{
    // The margin appears once more than the number of cells, around and between them. A span of
    // 100 with 2 columns and margin 4 gives w = 44, with the cells at u0 + 4 and u0 + 52. Rows and
    // columns must each be at least 1.
    const double w = (b.u1 - b.u0 - margin * (columns + 1)) / columns;
    const double h = (b.v1 - b.v0 - margin * (rows + 1)) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double u = b.u0 + margin + c * (w + margin), v = b.v0 + margin + r * (h + margin);
            b.Rect(u, v, w, h, fill, 3);
            b.Rect(u + w / 2 - 7, v + h / 2 - 2, 14, 4, knob, 2);
        }
    }
}

void Doors(Brush& b, int count, Rgb fill, Rgb knob, double margin, double bottom, double top)
{
    // A negative bottom or top means the face's edge, inset by the margin.
    const double v0 = bottom < 0 ? b.v0 + margin : bottom, v1 = top < 0 ? b.v1 - margin : top;
    const double w = (b.u1 - b.u0 - margin * (count + 1)) / count;
    for (int i = 0; i < count; ++i) {
        const double u = b.u0 + margin + i * (w + margin);
        b.Rect(u, v0, w, v1 - v0, fill, 3);
        // Knobs sit by the meeting edges; a single door opens on its right.
        const double ku = count == 1 ? u + w - 8 : (i % 2 == 0 ? u + w - 7 : u + 7);
        b.Disc(ku, (v0 + v1) / 2, 3, knob);
    }
}

void Sofa(Model& m, const SofaStyle& s)
{
    const double hw = s.width / 2, hd = s.depth / 2, arm = 15, base = 10;
    Legs(m, -hw, hw, -hd, hd, base, s.legs, 6, 6);
    m.Box(-hw + arm, hw - arm, base, 36, -hd, hd, s.body, 5);
    // The back rests on the -z edge, 18 deep, and the seat cushions start just in front of it.
    m.Box(-hw + arm, hw - arm, base, s.backHeight, -hd, -hd + 18, s.body, 9);
    m.Box(-hw, -hw + arm, base, s.armHeight, -hd, hd, s.body, 7);
    m.Box(hw - arm, hw, base, s.armHeight, -hd, hd, s.body, 7);
    // With width 200 and 3 seats, inner is 170 and each cushion slot is about 56.7, less 1 on each
    // side.
    const double inner = s.width - 2 * arm, cw = inner / s.seats;
    for (int i = 0; i < s.seats; ++i) {
        const double x = -hw + arm + i * cw;
        m.Box(x + 1, x + cw - 1, 36, 46, -hd + 18, hd - 1, s.cushion, 6);
        m.Box(x + 3, x + cw - 3, 46, s.backHeight - 4, -hd + 17, -hd + 27, s.cushion, 8);
    }
}

void Bed(Model& m, const BedStyle& s, double y0)
{
    const double hw = s.width / 2, hl = s.length / 2;
    // Only a bed standing at y0 = 0 gets legs.
    if (y0 == 0) Legs(m, -hw, hw, -hl, hl, 8, Shade(s.frame, 0.25), 8, 2);
    m.Box(-hw, hw, y0 + 8, y0 + 28, -hl + 6, hl, s.frame, 4);
    m.Box(-hw + 3, hw - 3, y0 + 28, y0 + 42, -hl + 8, hl - 4, s.sheet, 6);
    // The pillows share the width less 10 on each side and 6 between each pair: width 140 with 2
    // pillows gives 57 each.
    const double pw = (s.width - 20 - (s.pillows - 1) * 6) / s.pillows;
    for (int i = 0; i < s.pillows; ++i) {
        const double x = -hw + 10 + i * (pw + 6);
        m.Box(x, x + pw, y0 + 42, y0 + 52, -hl + 10, -hl + 32, s.pillow, 7);
    }
    // The duvet overhangs the frame by 2 and starts 40 from the head end, leaving the pillows
    // bare. Its top face gets a 16-deep band in the sheet colour at v0.
    Part& duvet = m.Box(-hw - 2, hw + 2, y0 + 22, y0 + 47, -hl + 40, hl + 2, s.duvet, 8);
    duvet.marks = [sheet = s.sheet](Brush& b) {
        if (b.face == Face::Top) b.Rect(b.u0, b.v0, b.u1 - b.u0, 16, sheet, 0, false);
    };
    const double headTop = y0 + s.headHeight;
    m.Box(-hw - 3, hw + 3, y0 == 0 ? 0 : y0, headTop, -hl, -hl + 7, s.frame, 10);
    if (s.footboard) m.Box(-hw - 3, hw + 3, y0 == 0 ? 0 : y0, y0 + 56, hl + 2, hl + 8, s.frame, 8);
}

void Chair(Model& m, const ChairStyle& s)
{
    const double hw = s.width / 2, hd = s.depth / 2;
    Legs(m, -hw, hw, -hd, hd, s.seat - 6, s.frame, 5, 1);
    m.Box(-hw, hw, s.seat - 6, s.seat, -hd, hd, s.frame, 3);
    if (s.padded) m.Box(-hw + 3, hw - 3, s.seat, s.seat + 5, -hd + 7, hd - 3, s.pad, 4);
    // `s.back` is an absolute height; the back board is 6 deep on the -z edge.
    Part& back = m.Box(-hw, hw, s.seat, s.back, -hd, -hd + 6, s.frame, 5);
    back.marks = [pad = s.pad, padded = s.padded](Brush& b) {
        if (b.face != Face::Front) return;
        if (padded)
            b.Rect(b.u0 + 5, b.v0 + 12, b.u1 - b.u0 - 10, b.v1 - b.v0 - 18, pad, 5);
        else
            for (int i = 0; i < 3; ++i) b.Rect(b.u0 + 6, b.v0 + 10 + i * 10, b.u1 - b.u0 - 12, 5, Shade(pad, 0.1), 2);
    };
}

void Table(Model& m, double width, double depth, double height, Rgb top, Rgb legs, double thick)
{
    // The legs stop at the underside of the top.
    Legs(m, -width / 2, width / 2, -depth / 2, depth / 2, height - thick, legs, 7, 5);
    m.Box(-width / 2, width / 2, height - thick, height, -depth / 2, depth / 2, top, 4);
}

void RoundTable(Model& m, double radius, double height, Rgb top, Rgb stand)
{
    // A base disc 5 tall at 0.45 of the radius, a stem of radius 5, and a top 6 thick.
    m.Cylinder(0, 0, radius * 0.45, 0, 5, stand);
    m.Cylinder(0, 0, 5, 5, height - 6, stand);
    m.Cylinder(0, 0, radius, height - 6, height, top);
}

double Pot(Model& m, double radius, double height, Rgb colour, double cx, double cz, double y0)
{
    m.Cylinder(cx, cz, radius, y0, y0 + height - 7, colour, 1.18);
    // The rim covers the last 7 of the height at 1.28 times the radius. Its top face shows soil
    // inset to 1.05 of the radius.
    Part& rim = m.Cylinder(cx, cz, radius * 1.28, y0 + height - 7, y0 + height, colour);
    rim.marks = [cx, cz, radius](Brush& b) {
        if (b.face == Face::Top) b.Oval(cx, cz, radius * 1.05, radius * 1.05, kSoil, false);
    };
    return y0 + height;
}

void Leaves(Model& m, Foliage kind, double width, double y0, double height, Rgb leaf, Rgb accent, double cx,
            double cz)
{
    // A board 4 thick centred on cz. The lambda copies the arguments, because it runs after this
    // call returns.
    m.Board(cx - width / 2, cx + width / 2, y0, y0 + height, cz - 2, cz + 2,
            [=](Brush& b) { PaintFoliage(b, kind, width, height, leaf, accent); });
}

void RugRect(Model& m, double width, double depth, Rgb base, const Marks& pattern)
{
    m.frames = 2;
    m.Box(-width / 2, width / 2, 0, 3, -depth / 2, depth / 2, base, 10).marks = pattern;
}

void RugRound(Model& m, double rx, double rz, Rgb base, const Marks& pattern)
{
    m.frames = 1;
    // The same box bounds, switched to a cylinder shape.
    Part& p = m.Box(-rx, rx, 0, 3, -rz, rz, base);
    p.shape = Shape::Cylinder;
    p.marks = pattern;
}

void WallItem(Model& m, double width, double height, Marks draw, int frames)
{
    m.frames = frames;
    m.wall = true;
    // A board 2 thick, centred on z 0 and vertically on y 0.
    m.Board(-width / 2, width / 2, -height / 2, height / 2, -1, 1, std::move(draw));
}

}  // namespace art::furniture
