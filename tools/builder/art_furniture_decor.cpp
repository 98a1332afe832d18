// Decoration (12), plants and garden (15), rugs (18) and windows (19). Wall items are drawn face
// on, as the wall is seen; rugs lie flat.
#include <cmath>
#include <numbers>

#include "builder/furniture_shapes.h"

namespace art::furniture {

using namespace colour;

namespace {

constexpr double kPi = std::numbers::pi;

// A picture frame of the given border around a w x h image whose lower left corner is (u, v).
void Frame(Brush& b, double u, double v, double w, double h, double border, Rgb frame, Rgb mat)
{
    // The outer rect grows by border on every side. Picture's Frame(-40, 8, 80, 56, 7) spans -47
    // to 47 across and 1 to 71 in v, inside its 96 x 72 wall item, and the mat then covers the
    // middle.
    b.Rect(u - border, v - border, w + 2 * border, h + 2 * border, frame, 3);
    b.Rect(u, v, w, h, mat, 1);
}

// Hills under a sky with a sun: the landscape of a picture and the view through a window.
void Landscape(Brush& b, double u, double v, double w, double h, bool sun = true)
{
    // The layers are painted back to front: sky, sun, a far hill running from 0.42 of h at the
    // left edge to 0.45 at the right, then a lower near hill from 0.2 to 0.24. Each later fill
    // covers the earlier one where they meet.
    b.Rect(u, v, w, h, kSky, 0, false);
    if (sun) b.Disc(u + w * 0.72, v + h * 0.7, h * 0.13, kYellow, false);
    b.Shape(
        [&](cairo_t* cr) {
            cairo_move_to(cr, u, v);
            cairo_line_to(cr, u, v + h * 0.42);
            cairo_curve_to(cr, u + w * 0.25, v + h * 0.62, u + w * 0.45, v + h * 0.5, u + w * 0.6, v + h * 0.36);
            cairo_curve_to(cr, u + w * 0.75, v + h * 0.25, u + w * 0.9, v + h * 0.4, u + w, v + h * 0.45);
            cairo_line_to(cr, u + w, v);
            cairo_close_path(cr);
        },
        kSage, false);
    b.Shape(
        [&](cairo_t* cr) {
            cairo_move_to(cr, u, v);
            cairo_line_to(cr, u, v + h * 0.2);
            cairo_curve_to(cr, u + w * 0.3, v + h * 0.34, u + w * 0.6, v + h * 0.12, u + w, v + h * 0.24);
            cairo_line_to(cr, u + w, v);
            cairo_close_path(cr);
        },
        kLeaf, false);
}

// The cloud is three overlapping circles. new_sub_path before each arc stops cairo joining the end
// of one arc to the start of the next with a straight line. The cloud reaches from u - 0.5 size to
// u + 1.55 size.
void Cloud(Brush& b, double u, double v, double size)
{
    b.Shape(
        [&](cairo_t* cr) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, u, v, size * 0.5, 0, 2 * kPi);
            cairo_new_sub_path(cr);
            cairo_arc(cr, u + size * 0.55, v + size * 0.2, size * 0.6, 0, 2 * kPi);
            cairo_new_sub_path(cr);
            cairo_arc(cr, u + size * 1.1, v, size * 0.45, 0, 2 * kPi);
        },
        kPaper, false);
}

// A ring of ticks and two hands, for clocks.
void ClockFace(Brush& b, double cu, double cv, double r)
{
    b.Disc(cu, cv, r, kPaper);
    for (int i = 0; i < 12; ++i) {
        // Tick i sits at i x 30 degrees, with sin on u and cos on v, so i = 0 points along +v.
        // Ticks 0, 3, 6 and 9 start further in (0.7 r against 0.8 r) and are thicker, and every
        // tick ends at 0.88 r.
        const double a = i * kPi / 6, inner = i % 3 ? 0.8 : 0.7;
        b.Line(cu + std::sin(a) * r * inner, cv + std::cos(a) * r * inner, cu + std::sin(a) * r * 0.88,
               cv + std::cos(a) * r * 0.88, kCharcoal, i % 3 ? 1.2 : 2);
    }
    // The hands are fixed: a short one to (0.45 r, 0.2 r) and a long one to (-0.1 r, 0.7 r). The
    // small red disc is painted last, over the point where they meet.
    b.Line(cu, cv, cu + r * 0.45, cv + r * 0.2, kCharcoal, 2.5);
    b.Line(cu, cv, cu - r * 0.1, cv + r * 0.7, kCharcoal, 2);
    b.Disc(cu, cv, 2.5, kRed, false);
}

void Shine(Brush& b, double u, double v, double size)
{
    // Two parallel 45 degree strokes; the second is shorter and sits to the right of the first.
    b.Line(u, v, u + size, v + size, kPaper, 3);
    b.Line(u + size * 0.5, v - size * 0.3, u + size * 1.1, v + size * 0.3, kPaper, 2);
}

Model Picture()
{
    Model m;
    WallItem(m, 96, 72, [](Brush& b) {
        Frame(b, -40, 8, 80, 56, 7, kWood, kPaper);
        Landscape(b, -34, 14, 68, 44);
        // Outlines the landscape's own rect, which sits 6 inside the mat on every side.
        b.Stroke([](cairo_t* cr) { cairo_rectangle(cr, -34, 14, 68, 44); });
    });
    return m;
}

Model AbstractArt()
{
    Model m;
    WallItem(m, 66, 90, [](Brush& b) {
        Frame(b, -28, 5, 56, 80, 4, kCharcoal, kCream);
        b.Disc(-6, 56, 14, kCoral, false);
        b.Poly({{-20, 14}, {10, 14}, {-5, 40}}, kTeal, false);
        b.Rect(4, 26, 16, 30, kMustard, 0, false);
        b.Line(-22, 72, 22, 62, kNavy, 3);
    });
    return m;
}

Model WallClock()
{
    Model m;
    WallItem(m, 60, 60, [](Brush& b) {
        // The red disc of radius 27 shows as a ring 6 wide around the face of radius 21.
        b.Disc(0, 30, 27, kRed);
        ClockFace(b, 0, 30, 21);
    });
    return m;
}

Model RoundMirror()
{
    Model m;
    WallItem(m, 68, 68, [](Brush& b) {
        // As with the wall clock, the gold disc shows as a ring 6 wide around the glass.
        b.Disc(0, 34, 31, kGold);
        b.Disc(0, 34, 25, kGlass);
        Shine(b, -14, 34, 10);
    });
    return m;
}

Model BookShelf()
{
    Model m;
    WallItem(m, 110, 52, [](Brush& b) {
        // Two triangular brackets under the board's ends.
        for (double u : {-40.0, 32.0}) b.Poly({{u, 6}, {u + 8, 6}, {u + 8, 14}}, kCharcoal);
        const Rgb spines[] = {kRed, kNavy, kMustard, kTeal, kPlum, kCoral};
        double u = -46;
        // Widths cycle 6, 8, 10. Heights are 24 + (5 i mod 9), so the first six are 24, 29, 25,
        // 30, 26, 31. Each book advances u by its width plus a gap of 1, starting at -46.
        for (int i = 0; i < 9; ++i) {
            const double w = 6 + i % 3 * 2, h = 24 + (i * 5) % 9;
            // Book 6 is a parallelogram leaning from the shelf line at v = 16, and it takes a
            // fixed 28 of shelf in place of its width.
            if (i == 6) {
                b.Shape(
                    [&](cairo_t* cr) {
                        cairo_move_to(cr, u, 16);
                        cairo_line_to(cr, u + 22, 16 + 16);
                        cairo_line_to(cr, u + 22 + 5, 16 + 13);
                        cairo_line_to(cr, u + 5, 16 - 0.5);
                        cairo_close_path(cr);
                    },
                    kBlue);
                u += 28;
                continue;
            }
            b.Rect(u, 16, w, h, spines[i % 6], 1);
            u += w + 1;
        }
        // The pot and leaf discs are painted after the books. The board (10 to 16 in v) is painted
        // last, just under the books and pot, which all start at 16.
        b.Rect(28, 16, 16, 12, kTerracotta, 2);
        b.Disc(31, 33, 6, kLeaf);
        b.Disc(40, 34, 6, kLeafDark);
        b.Disc(36, 38, 5, kLeaf);
        b.Rect(-52, 10, 104, 6, kWood, 2);
    });
    return m;
}

Model FlowerPicture()
{
    Model m;
    WallItem(m, 54, 66, [](Brush& b) {
        Frame(b, -21, 6, 42, 54, 5, kWhite, kPink);
        b.Line(0, 12, 0, 36, kLeafDark, 2.5);
        b.Oval(-6, 24, 6, 3, kLeaf, false);
        // Six petals every 60 degrees on a circle of radius 7 about (0, 42). The yellow centre is
        // painted after them and covers their inner parts.
        for (int p = 0; p < 6; ++p) b.Disc(std::cos(p * kPi / 3) * 7, 42 + std::sin(p * kPi / 3) * 7, 5, kPaper);
        b.Disc(0, 42, 4.5, kYellow);
    });
    return m;
}

Model PendulumClock()
{
    Model m;
    WallItem(m, 50, 112, [](Brush& b) {
        // One path made of two sub-paths. The first is the trunk from v 4 to 70, flaring to ±22 at
        // 76 and closing over a round hood about (0, 84). The second is a half disc of radius 23
        // about (0, 86). Both fill together in dark wood behind the face.
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -16, 4);
                cairo_line_to(cr, 16, 4);
                cairo_line_to(cr, 16, 70);
                cairo_line_to(cr, 22, 76);
                cairo_arc_negative(cr, 0, 84, 22, 0, -kPi);
                cairo_line_to(cr, -22, 84);
                cairo_line_to(cr, -22, 76);
                cairo_line_to(cr, -16, 70);
                cairo_close_path(cr);
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0, 86, 23, 0, kPi);
                cairo_close_path(cr);
            },
            kWoodDark);
        ClockFace(b, 0, 86, 17);
        // The trunk window spans v 10 to 64. The rod from 62 to 24 and the bob of radius 7 at 22
        // stay inside it.
        b.Rect(-10, 10, 20, 54, kWoodDeep, 3);
        b.Line(0, 62, 0, 24, kBrass, 2);
        b.Disc(0, 22, 7, kBrass);
    });
    return m;
}

Model TallMirror()
{
    Model m;
    WallItem(m, 62, 104, [](Brush& b) {
        b.Rect(-28, 4, 56, 96, kWhite, 8);
        b.Rect(-22, 10, 44, 84, kGlass, 5);
        Shine(b, -14, 60, 12);
    });
    return m;
}

Model PlantShelf()
{
    Model m;
    WallItem(m, 104, 70, [](Brush& b) {
        // Offset brushes move the origin to each pot, so the foliage is drawn about (-28, 26) and
        // (26, 26). Each plant is painted before its pot, so the pot covers the lower leaves.
        Brush left = b.Offset(-28, 26), right = b.Offset(26, 26);
        PaintFoliage(left, Foliage::Bush, 34, 34, kLeaf, kLeaf);
        b.Rect(-38, 14, 20, 14, kWhite, 3);
        PaintFoliage(right, Foliage::Cactus, 16, 30, kSage, kPink);
        b.Rect(17, 14, 18, 13, kTerracotta, 2);
        b.Rect(-8, 14, 8, 20, kBlue, 1);
        b.Rect(1, 14, 7, 17, kYellow, 1);
        // Triangular brackets under the ends of the shelf board, which is painted last.
        for (double u : {-40.0, 32.0}) b.Poly({{u, 2}, {u + 8, 8}, {u + 8, 2}}, kWoodDark);
        b.Rect(-48, 8, 96, 6, kWoodPale, 2);
    });
    return m;
}

Model StarPoster()
{
    Model m;
    WallItem(m, 66, 86, [](Brush& b) {
        b.Rect(-29, 4, 58, 78, kNavy, 1);
        b.Shape(
            [](cairo_t* cr) {
                for (int i = 0; i < 10; ++i) {
                    // Ten vertices every 36 degrees, alternating radius 22 and 9, make a
                    // five-pointed star about (0, 48). On an empty path cairo_line_to acts as
                    // move_to, so the first vertex starts the outline.
                    const double a = i * kPi / 5, r = i % 2 ? 9 : 22;
                    cairo_line_to(cr, std::sin(a) * r, 48 + std::cos(a) * r);
                }
                cairo_close_path(cr);
            },
            kYellow);
        for (int i = 0; i < 5; ++i) b.Disc(-20 + i * 10, 16 + (i % 2) * 6, 1.5, kPaper, false);
        // Two strips along the poster's top edge, 76 to 82 in v, at its left and right corners.
        for (double u : {-26.0, 20.0}) b.Rect(u, 76, 8, 6, Hex(0xEDE3C2), 0, false);
    });
    return m;
}

Model Gallery()
{
    Model m;
    WallItem(m, 116, 70, [](Brush& b) {
        // Three frames at different heights, each picture centred on its own mat: the heart about
        // u = -38, the landscape 2 inside its mat at (-12, 32), and the disc at (40, 21).
        Frame(b, -52, 12, 28, 38, 3, kCharcoal, kPink);
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -38, 22);
                cairo_curve_to(cr, -48, 30, -46, 42, -38, 36);
                cairo_curve_to(cr, -30, 42, -28, 30, -38, 22);
                cairo_close_path(cr);
            },
            kRed, false);
        Frame(b, -14, 30, 32, 32, 3, kWood, kPaper);
        Landscape(b, -12, 32, 28, 28);
        Frame(b, 28, 6, 24, 30, 3, kGold, kMint);
        b.Disc(40, 21, 7, kPaper, false);
    });
    return m;
}

Model Sunburst()
{
    Model m;
    WallItem(m, 78, 78, [](Brush& b) {
        b.Shape(
            [](cairo_t* cr) {
                for (int i = 0; i < 32; ++i) {
                    // 32 vertices every 11.25 degrees, alternating radius 37 and 24, give 16 rays
                    // about (0, 39). The mirror of radius 20 lies wholly inside the inner radius.
                    const double a = i * kPi / 16, r = i % 2 ? 24 : 37;
                    cairo_line_to(cr, std::sin(a) * r, 39 + std::cos(a) * r);
                }
                cairo_close_path(cr);
            },
            kGold);
        b.Disc(0, 39, 20, kGlass);
        Shine(b, -9, 38, 8);
    });
    return m;
}

Model FloorVase()
{
    Model m;
    m.frames = 2;
    // The body spans 0 to 40 and the neck 40 to 62. Leaves starts at 62, the top of the neck.
    m.Cylinder(0, 0, 16, 0, 40, kTeal, 0.55);
    m.Cylinder(0, 0, 9, 40, 62, kTeal, 0.9);
    Leaves(m, Foliage::Branches, 70, 62, 76, kLeaf, kPink);
    return m;
}

Model Bust()
{
    Model m;
    const Rgb stone = Hex(0xE4E1EA);
    // Side faces get a panel inset 5 from each edge and running 6 to 56 of the 62-high plinth. The
    // top face stays plain.
    m.Box(-20, 20, 0, 62, -20, 20, kWhite, 2).marks = [](Brush& b) {
        if (b.face != Face::Top) b.Rect(b.u0 + 5, 6, b.u1 - b.u0 - 10, 50, Hex(0xECEAF0), 2);
    };
    // A cap 3 wider on each side than the plinth.
    m.Box(-23, 23, 62, 67, -23, 23, kWhite, 2);
    m.Ball(0, 80, 0, 22, 13, stone);
    m.Cylinder(0, 0, 6, 88, 96, stone);
    m.Ball(0, 108, 0, 13, 15, stone);
    m.Ball(0, 105, 13, 3, 4, stone);   // the nose
    m.Ball(0, 116, -11, 7, 7, stone);  // the bun
    return m;
}

Model SmallVase()
{
    Model m;
    m.frames = 2;
    // A band at height 12 on every face but the top.
    m.Cylinder(0, 0, 11, 0, 26, kBlue, 0.75).marks = [](Brush& b) {
        if (b.face != Face::Top) b.Line(b.u0, 12, b.u1, 12, kNavy, 2);
    };
    Leaves(m, Foliage::Tulips, 34, 26, 30, kLeaf, kCoral);
    return m;
}

Model FlowerVase()
{
    Model m;
    m.frames = 2;
    // There is no face test, so both lines are drawn on every face the ball passes to marks.
    m.Ball(0, 26, 0, 24, 26, kCream).marks = [](Brush& b) {
        b.Line(b.u0 + 2, 26, b.u1 - 2, 26, kCoral, 3);
        b.Line(b.u0 + 5, 16, b.u1 - 5, 16, kCoral, 1.5);
    };
    m.Cylinder(0, 0, 9, 46, 58, kCream, 1.2);
    Leaves(m, Foliage::Flowers, 60, 58, 50, kLeaf, kYellow);
    return m;
}

Model Sculpture()
{
    Model m;
    m.frames = 2;
    m.Box(-22, 22, 0, 40, -22, 22, kCharcoal, 2);
    m.Board(-32, 32, 40, 110, -4, 4, [](Brush& b) {
        // Odd turns draw the ring seen edge on, 8 wide in place of 30.
        const bool side = b.turn % 2;
        const double rx = side ? 8 : 30;
        b.Shape(
            [rx](cairo_t* cr) {
                cairo_save(cr);
                cairo_translate(cr, 0, 36);
                cairo_scale(cr, rx, 32);
                cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                cairo_restore(cr);
                // The inner ellipse runs the other way (arc_negative), so under cairo's default
                // nonzero winding rule it cuts a hole and the gold forms a ring. cairo_restore
                // undoes only the scaling, not the path already added.
                cairo_new_sub_path(cr);
                cairo_save(cr);
                cairo_translate(cr, 0, 36);
                cairo_scale(cr, rx * 0.55, 20);
                cairo_arc_negative(cr, 0, 0, 1, 0, -2 * kPi);
                cairo_restore(cr);
            },
            kGold);
        b.Rect(-6, 0, 12, 6, kGold, 2);
    });
    return m;
}

Model PotPlant(Foliage kind, double potRadius, double potHeight, Rgb pot, double width, double height, Rgb leaf,
               Rgb accent)
{
    Model m;
    m.frames = 2;
    const double rim = Pot(m, potRadius, potHeight, pot);
    // Foliage starts 4 below the value Pot returns, so its base sits under the pot's rim.
    Leaves(m, kind, width, rim - 4, height, leaf, accent);
    return m;
}

Model GardenBench()
{
    Model m;
    // Two end frames, each 6 wide, at x = -66 and x = 60, each with an arm piece on top reaching
    // back to z = -24.
    for (double x : {-66.0, 60.0}) {
        m.Box(x, x + 6, 0, 60, -22, 22, kCharcoal, 3);
        m.Box(x - 1, x + 7, 60, 64, -24, 18, kCharcoal, 2);
    }
    // Four seat slats, each 7 deep, at a spacing of 10 in z, from -20..-13 up to 10..17, with gaps
    // of 3. Three back slats, each 9 high, start at 50, 64 and 78, between z -24 and -20.
    for (int i = 0; i < 4; ++i) m.Box(-60, 60, 38, 42, -20 + i * 10, -13 + i * 10, kWood, 2);
    for (int i = 0; i < 3; ++i) m.Box(-60, 60, 50 + i * 14, 59 + i * 14, -24, -20, kWood, 2);
    m.Box(-66, -60, 38, 92, -24, -19, kCharcoal, 2);
    m.Box(60, 66, 38, 92, -24, -19, kCharcoal, 2);
    // The floor covers the whole footprint: the frames' outer edges at -66 and 66, and z from the
    // back at -24 to 22.
    m.Floor(-66, 66, -24, 22);
    return m;
}

Model Planter()
{
    Model m;
    m.frames = 2;
    // The top face shows soil inset 4 inside the 88 x 36 box. Each other face gets lines at
    // heights 10 and 20.
    m.Box(-44, 44, 0, 30, -18, 18, kWood, 3).marks = [](Brush& b) {
        if (b.face == Face::Top) {
            b.Rect(-40, -14, 80, 28, kSoil, 2, false);
            return;
        }
        for (int i = 1; i < 3; ++i) b.Line(b.u0 + 2, i * 10, b.u1 - 2, i * 10, kWoodDark, 1.5);
    };
    Leaves(m, Foliage::Flowers, 84, 26, 34, kLeaf, kCoral);
    return m;
}

Model SunLounger()
{
    Model m;
    Legs(m, -90, 90, -24, 24, 14, kWoodDark, 5, 2);
    m.Box(-90, 90, 14, 22, -24, 24, kWood, 2);
    m.Box(-88, 30, 22, 30, -22, 22, kWhite, 6).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        // Ten stripes 6 wide at a pitch of 12, from -88 to 26, across the top of the cushion (-88
        // to 30).
        for (int i = 0; i < 10; ++i) b.Rect(-88 + i * 12, -22, 6, 44, kTeal, 0, false);
    };
    m.Box(-90, -78, 22, 86, -22, 22, kWhite, 6).marks = [](Brush& b) {
        // Backrest stripes appear only on the left and right faces.
        if (b.face != Face::Left && b.face != Face::Right) return;
        for (int i = 0; i < 4; ++i) b.Rect(b.u0 + 2 + i * 12, 22, 6, 64, kTeal, 0, false);
    };
    m.Box(-78, -58, 30, 40, -20, 20, kYellow, 6);
    return m;
}

Model BirdBath()
{
    Model m;
    m.frames = 2;
    const Rgb stone = Hex(0xCFCAD6);
    m.Cylinder(0, 0, 18, 0, 8, stone);
    m.Cylinder(0, 0, 8, 8, 50, stone, 0.8);
    m.Cylinder(0, 0, 30, 50, 60, stone, 1.1).marks = [](Brush& b) {
        // Water on the basin top: radius 26 inside the rim of 30.
        if (b.face == Face::Top) b.Oval(0, 0, 26, 26, kGlass, false);
    };
    m.Board(6, 34, 60, 82, -2, 2, [](Brush& b) {
        // s mirrors the bird on odd turns. The head, beak and eye move to the other side, and the
        // tail stays opposite them.
        const double s = b.turn % 2 ? -1 : 1;
        b.Oval(0, 8, 9, 7, kBlue);
        b.Disc(s * 8, 15, 5, kBlue);
        b.Poly({{s * 12, 16}, {s * 18, 15}, {s * 12, 13}}, kOrange);
        b.Poly({{-s * 8, 9}, {-s * 15, 14}, {-s * 13, 6}}, kNavy);
        b.Disc(s * 9, 16, 1.2, kCharcoal, false);
    });
    return m;
}

Model GrassRug()
{
    Model m;
    RugRect(m, 170, 110, kLeafLight, [](Brush& b) {
        if (b.face != Face::Top) return;
        for (int i = 0; i < 60; ++i) {
            // Multiplying by 37 and 23 and wrapping spreads 60 tufts over u -78..77 and v -48..47,
            // inside the 170 x 110 rug. For example, i = 5 gives u = -78 + (185 mod 156) = -49 and
            // v = -48 + (115 mod 96) = -29.
            const double u = -78 + (i * 37) % 156, v = -48 + (i * 23) % 96;
            b.Line(u, v, u + 2, v - 5, kLeaf, 2);
            b.Line(u + 3, v, u + 6, v - 4, kLeafDark, 1.5);
        }
        const double flowers[][2] = {{-50, -20}, {30, 20}, {55, -30}, {-20, 30}};
        // All the white petals are painted before any of the yellow centres.
        for (const auto& f : flowers) b.Disc(f[0], f[1], 5, kPaper, false);
        for (const auto& f : flowers) b.Disc(f[0], f[1], 2, kYellow, false);
    });
    return m;
}

Model HangingPlanter()
{
    Model m;
    WallItem(m, 66, 116, [](Brush& b) {
        b.Rect(-2, 100, 4, 12, kCharcoal, 1);
        // Two cords run from the pot's rim ends at (±16, 72) and meet under the hook at (0, 100).
        b.Line(-16, 72, 0, 100, kCharcoal, 1.5);
        b.Line(16, 72, 0, 100, kCharcoal, 1.5);
        // Vines are painted from an origin at v = 70 before the pot, so the bowl (54 to 74) covers
        // where they start.
        Brush vines = b.Offset(0, 70);
        PaintFoliage(vines, Foliage::Trailing, 52, 64, kLeaf, kLeaf);
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -18, 74);
                cairo_line_to(cr, 18, 74);
                cairo_curve_to(cr, 18, 60, 10, 54, 0, 54);
                cairo_curve_to(cr, -10, 54, -18, 60, -18, 74);
                cairo_close_path(cr);
            },
            kTerracotta);
    });
    return m;
}

Model WallPlanterBox()
{
    Model m;
    WallItem(m, 96, 72, [](Brush& b) {
        // Flowers are painted first from an origin at v = 26, and the box from 10 to 32 then
        // covers their base.
        Brush flowers = b.Offset(0, 26);
        PaintFoliage(flowers, Foliage::Flowers, 80, 40, kLeaf, kPink);
        for (double u : {-34.0, 26.0}) b.Poly({{u, 2}, {u + 8, 10}, {u + 8, 2}}, kCharcoal);
        b.Rect(-44, 10, 88, 22, kWoodPale, 3);
        b.Line(-42, 21, 42, 21, kWood, 1.5);
    });
    return m;
}

// Rugs.

Model RingRug()
{
    Model m;
    RugRound(m, 74, 74, kNavy, [](Brush& b) {
        if (b.face != Face::Top) return;
        const Rgb rings[] = {kBlue, kSky, kPaper, kBlue};
        // Radii 60, 46, 32 and 18, each painted over the last, leave three bands and a centre
        // disc.
        for (int i = 0; i < 4; ++i) b.Oval(0, 0, 60 - i * 14, 60 - i * 14, rings[i], false);
    });
    return m;
}

Model StripedRug()
{
    Model m;
    RugRect(m, 200, 120, kPaper, [](Brush& b) {
        if (b.face != Face::Top) return;
        const Rgb stripes[] = {kPink, kPeach, kYellow, kMint, kBlue, kLilac};
        // Six stripes 20 wide at a pitch of 28 start at -84. Then 21 fringe lines every 10 from
        // -100 to 100 hang 6 past the v = ±60 edges.
        for (int i = 0; i < 6; ++i) b.Rect(-84 + i * 28, -60, 20, 120, stripes[i], 0, false);
        for (int i = 0; i < 21; ++i) {
            b.Line(-100 + i * 10, -60, -100 + i * 10, -66, kCream, 2);
            b.Line(-100 + i * 10, 60, -100 + i * 10, 66, kCream, 2);
        }
    });
    return m;
}

Model CheckRug()
{
    Model m;
    RugRect(m, 180, 120, kWhite, [](Brush& b) {
        if (b.face != Face::Top) return;
        // A 9 x 6 grid of squares of 20 covers the whole 180 x 120 top. Squares where r + c is odd
        // are dark; the others let the white base show.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 9; ++c)
                if ((r + c) % 2) b.Rect(-90 + c * 20, -60 + r * 20, 20, 20, kCharcoal, 0, false);
    });
    return m;
}

Model ShaggyRug()
{
    Model m;
    m.frames = 1;
    m.Board(-80, 80, 0, 3, -52, 52, [](Brush& b) {
        // 49 vertices every 7.5 degrees, alternating full and 0.93 radius, give a tufted edge. i =
        // 48 returns to angle 2 pi, so the outline ends where it began; dv shifts the whole shape
        // in v.
        const auto fluffy = [](cairo_t* cr, double rx, double ry, double dv) {
            for (int i = 0; i <= 48; ++i) {
                const double a = i * kPi / 24, r = i % 2 ? 1.0 : 0.93;
                cairo_line_to(cr, std::cos(a) * rx * r, dv + std::sin(a) * ry * r);
            }
            cairo_close_path(cr);
        };
        // The same outline, 3 lower and in the Shade colour, is painted first. It shows only as an
        // edge below the main shape painted over it.
        b.Shape([&](cairo_t* cr) { fluffy(cr, 78, 40, -3); }, Shade(kLilac, 0.14));
        b.Shape([&](cairo_t* cr) { fluffy(cr, 78, 40, 0); }, kLilac);
        b.Shape([&](cairo_t* cr) { fluffy(cr, 54, 26, 0); }, Hex(0xDCCDF2), false);
    });
    return m;
}

Model HeartRug()
{
    Model m;
    m.frames = 1;
    m.Board(-72, 72, 0, 3, -64, 64, [](Brush& b) {
        const auto heart = [](cairo_t* cr, double size, double dv) {
            cairo_move_to(cr, 0, dv - 30 * size);
            cairo_curve_to(cr, -40 * size, dv - 6 * size, -84 * size, dv + 20 * size, -50 * size, dv + 30 * size);
            cairo_curve_to(cr, -28 * size, dv + 36 * size, -6 * size, dv + 30 * size, 0, dv + 20 * size);
            cairo_curve_to(cr, 6 * size, dv + 30 * size, 28 * size, dv + 36 * size, 50 * size, dv + 30 * size);
            cairo_curve_to(cr, 84 * size, dv + 20 * size, 40 * size, dv - 6 * size, 0, dv - 30 * size);
            cairo_close_path(cr);
        };
        // The same layering as the shaggy rug: a shifted copy first, then the full heart, then a
        // coral heart at 0.7 of the size, raised by 2.
        b.Shape([&](cairo_t* cr) { heart(cr, 1.0, -3); }, Shade(kPink, 0.14));
        b.Shape([&](cairo_t* cr) { heart(cr, 1.0, 0); }, kPink);
        b.Shape([&](cairo_t* cr) { heart(cr, 0.7, 2); }, kCoral, false);
    });
    return m;
}

Model MedallionRug()
{
    Model m;
    RugRect(m, 210, 136, kRed, [](Brush& b) {
        if (b.face != Face::Top) return;
        // A navy border, then a red field inset 8, a gold diamond, a navy diamond inside it, a
        // cream centre, and four gold discs at (±70, ±34).
        b.Rect(-97, -60, 194, 120, kNavy, 6, false);
        b.Rect(-89, -52, 178, 104, kRed, 4, false);
        b.Poly({{0, -40}, {52, 0}, {0, 40}, {-52, 0}}, kGold, false);
        b.Poly({{0, -24}, {30, 0}, {0, 24}, {-30, 0}}, kNavy, false);
        b.Disc(0, 0, 8, kCream, false);
        for (double u : {-70.0, 70.0})
            for (double v : {-34.0, 34.0}) b.Disc(u, v, 7, kGold, false);
    });
    return m;
}

// Windows: frame 0 open, frame 1 closed.

Model CurtainWindow()
{
    Model m;
    WallItem(
        m, 150, 140,
        [](Brush& b) {
            b.Rect(-52, 14, 104, 106, kWhite, 3);
            Landscape(b, -46, 20, 92, 94);
            Cloud(b, -26, 94, 14);
            b.Rect(-3, 20, 6, 94, kWhite, 0);
            b.Rect(-46, 64, 92, 6, kWhite, 0);
            b.Rect(-58, 8, 116, 8, kWhite, 2);
            // Closed curtains start at -1, so each crosses the centre by 1 and the pair overlaps.
            // Open ones start at 40. Both run out to 72 and are drawn once per side, with u
            // mirrored by side.
            const bool closed = b.turn == 1;
            for (int side : {-1, 1}) {
                const double inner = closed ? -1 : 40, outer = 72;
                b.Shape(
                    [&](cairo_t* cr) {
                        cairo_move_to(cr, side * outer, 130);
                        cairo_line_to(cr, side * inner, 130);
                        cairo_curve_to(cr, side * (inner + 6), 90, side * (inner + 2), 40, side * (inner + 8), 6);
                        cairo_line_to(cr, side * outer, 6);
                        cairo_close_path(cr);
                    },
                    kPink);
                for (int k = 1; k < 3; ++k) {
                    // Fold lines fall at one third and two thirds of each curtain's width. Open,
                    // 40 + 32/3 gives about 50.7 and 61.3; closed, -1 + 73/3 gives about 23.3 and
                    // 47.7.
                    const double u = side * (inner + (outer - inner) * k / 3);
                    b.Line(u, 124, u + side * 3, 12, Shade(kPink, 0.2), 1.5);
                }
            }
            b.Rect(-75, 128, 150, 6, kWoodDark, 3);
        },
        2);
    return m;
}

Model Porthole()
{
    Model m;
    WallItem(
        m, 104, 104,
        [](Brush& b) {
            // Eight rivets every 45 degrees on radius 43, between the pane's edge at 36 and the
            // brass edge at 48.
            b.Disc(0, 52, 48, kBrass);
            for (int i = 0; i < 8; ++i) b.Disc(std::sin(i * kPi / 4) * 43, 52 + std::cos(i * kPi / 4) * 43, 2.5, kGold);
            b.Disc(0, 52, 36, kSky);
            // Turn 0 shows the sky, a half disc from angle pi to 2 pi in another colour, a cloud,
            // and the outline of the opening. Any other turn covers it with glass and a shine.
            if (b.turn == 0) {
                b.Shape(
                    [](cairo_t* cr) {
                        cairo_arc(cr, 0, 52, 36, kPi * 1.0, kPi * 2);
                        cairo_close_path(cr);
                    },
                    Hex(0x7FB6D9), false);
                Cloud(b, -14, 66, 12);
                b.Stroke([](cairo_t* cr) { cairo_arc(cr, 0, 52, 36, 0, 2 * kPi); });
            } else {
                b.Disc(0, 52, 36, kGlass);
                Shine(b, -16, 50, 12);
            }
        },
        2);
    return m;
}

Model ArchedWindow()
{
    Model m;
    WallItem(
        m, 100, 146,
        [](Brush& b) {
            // Frame and pane share ArchPath, with the pane inset by 8 in every argument. The pane
            // is sky on turn 0 and lilac otherwise.
            b.Shape([&](cairo_t* cr) { ArchPath(cr, 44, 10, 140); }, kWhite);
            b.Shape([&](cairo_t* cr) { ArchPath(cr, 36, 18, 132); }, b.turn == 0 ? kSky : kLilac);
            if (b.turn == 0) {
                Cloud(b, 6, 100, 12);
                b.Shape(
                    [](cairo_t* cr) {
                        cairo_move_to(cr, -36, 18);
                        cairo_line_to(cr, -36, 40);
                        cairo_curve_to(cr, -10, 52, 10, 36, 36, 44);
                        cairo_line_to(cr, 36, 18);
                        cairo_close_path(cr);
                    },
                    kSage, false);
            } else {
                // The closed pane gets eight lines every 12, from 26 to 110.
                for (int i = 0; i < 8; ++i) b.Line(-36, 26 + i * 12, 36, 26 + i * 12, Shade(kLilac, 0.15), 1.5);
            }
            // The bars are painted after the view, so they cross it.
            b.Rect(-3, 18, 6, 114, kWhite, 0);
            b.Rect(-36, 70, 72, 5, kWhite, 0);
            b.Shape([&](cairo_t* cr) { ArchPath(cr, 36, 18, 132); }, kWhite, true, 0.0);
            b.Stroke([&](cairo_t* cr) { ArchPath(cr, 36, 18, 132); });
            b.Rect(-50, 6, 100, 8, kWhite, 2);
        },
        2);
    return m;
}

Model BlindWindow()
{
    Model m;
    WallItem(
        m, 130, 126,
        [](Brush& b) {
            b.Rect(-56, 10, 112, 106, kWhite, 3);
            Landscape(b, -48, 18, 96, 90);
            Cloud(b, 12, 86, 12);
            b.Rect(-3, 18, 6, 90, kWhite, 0);
            // The blind's lower edge is at 78 open and 18 closed, so its height is 110 - bottom:
            // 32 or 92. Slat lines start 6 above that edge, every 7 while below 108: four when
            // open (84 to 105), twelve when closed (24 to 101).
            const double bottom = b.turn == 0 ? 78 : 18;
            b.Rect(-50, bottom, 100, 110 - bottom, kCream, 1);
            for (double v = bottom + 6; v < 108; v += 7) b.Line(-48, v, 48, v, Shade(kCream, 0.18), 1.2);
            b.Rect(-52, bottom - 4, 104, 5, kWood, 2);
            // The pull cord hangs 14 below the bottom rail, near its right end.
            b.Line(40, bottom - 4, 40, bottom - 18, kCharcoal, 1);
            b.Rect(-58, 106, 116, 12, kWood, 3);
            b.Rect(-62, 4, 124, 8, kWhite, 2);
        },
        2);
    return m;
}
}  // namespace

// Each catalogue value is called with no arguments. The pot plants therefore bind their PotPlant
// arguments in lambdas, and every other entry is a factory function itself.
void AddDecorAndPlants(Catalogue& c)
{
    c["o12_1"] = Picture;
    c["o12_2"] = AbstractArt;
    c["o12_3"] = WallClock;
    c["o12_4"] = RoundMirror;
    c["o12_9"] = BookShelf;
    c["o12_10"] = FlowerPicture;
    c["o12_11"] = PendulumClock;
    c["o12_12"] = TallMirror;
    c["o12_13"] = PlantShelf;
    c["o12_14"] = StarPoster;
    c["o12_16"] = Gallery;
    c["o12_17"] = Sunburst;
    c["o12_18"] = FloorVase;
    c["o12_21"] = Bust;
    c["o12_22"] = SmallVase;
    c["o12_24"] = FlowerVase;
    c["o12_25"] = Sculpture;

    c["o15_1"] = [] { return PotPlant(Foliage::Bush, 20, 40, kTerracotta, 90, 80, kLeaf, kLeaf); };
    c["o15_2"] = [] { return PotPlant(Foliage::Cactus, 14, 26, kCream, 46, 56, kSage, kPink); };
    c["o15_3"] = [] { return PotPlant(Foliage::Palm, 18, 44, kWhite, 110, 110, kLeaf, kLeaf); };
    c["o15_4"] = [] { return PotPlant(Foliage::Tulips, 15, 28, kBlue, 50, 48, kLeaf, kRed); };
    c["o15_5"] = [] { return PotPlant(Foliage::Tree, 22, 30, kCharcoal, 80, 90, kLeafDark, kLeaf); };
    c["o15_6"] = [] { return PotPlant(Foliage::Snake, 16, 34, kGrey, 48, 78, kLeafDark, kYellow); };
    c["o15_7"] = GardenBench;
    c["o15_8"] = Planter;
    c["o15_9"] = SunLounger;
    c["o15_10"] = GrassRug;
    c["o15_11"] = HangingPlanter;
    c["o15_12"] = BirdBath;
    c["o15_13"] = WallPlanterBox;

    c["o18_1"] = RingRug;
    c["o18_2"] = StripedRug;
    c["o18_3"] = CheckRug;
    c["o18_4"] = ShaggyRug;
    c["o18_5"] = HeartRug;
    c["o18_6"] = MedallionRug;

    c["o19_1"] = CurtainWindow;
    c["o19_2"] = Porthole;
    c["o19_3"] = ArchedWindow;
    c["o19_4"] = BlindWindow;
}

}  // namespace art::furniture
