/*
 * Draws the interface icons, each built on a 100-unit grid that is mapped into a Box of any pixel
 * size. Trace starts a fresh path, enters the grid, runs the caller's path lambda and restores the
 * matrix. Cairo keeps path points in device space, so the path stays where it was drawn, while
 * line widths set afterwards are in plain pixels. Shape fills the path and outlines it through the
 * Canvas, Stroke lays a coloured line over a wider ink one, and Line strokes plain ink. Each icon
 * is painted back to front, so every later call covers the ones before it.
 */
#include "builder/art_ui_icons.h"

#include <cmath>
#include <numbers>
#include "builder/art_finish_paint.h"

namespace art::icons {

namespace {

using paint::Oval;
constexpr double kPi = std::numbers::pi;

// Enters the box's 100-unit grid, turned by `angle` about its centre. A path built inside keeps its
// place after Leave, and is then stroked at the house width in pixels, whatever the box's size.
void Enter(cairo_t* cr, Box b, double angle = 0)
{
    // Paired with the cairo_restore in Leave, so the grid transform never outlives the path it was
    // set up for.
    cairo_save(cr);
    cairo_translate(cr, b.cx, b.cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, b.size / 100, b.size / 100);
    // The shift by -50 puts grid point (50, 50) on the box centre. For Box{100, 100, 40}, grid (0,
    // 0) maps to (80, 80) and grid (100, 100) maps to (120, 120). The rotation is applied about
    // that centre.
    cairo_translate(cr, -50, -50);
}

void Leave(cairo_t* cr)
{
    cairo_restore(cr);
}

// Builds a path in the box's grid; it keeps its place once the grid is left.
template <class Path>
void Trace(cairo_t* cr, Box b, double angle, Path&& path)
{
    // Discards any path left over, so each shape holds only what its lambda adds.
    cairo_new_path(cr);
    Enter(cr, b, angle);
    path(cr);
    Leave(cr);
}

template <class Path>
void Shape(Canvas& c, Box b, uint32_t fill, Path&& path, double angle = 0)
{
    Trace(c.cr(), b, angle, path);
    c.FillAndOutline(Hex(fill));
}

// A stroke `units` wide in a colour, edged with the ink.
template <class Path>
void Stroke(Canvas& c, Box b, uint32_t colour, double units, Path&& path, double angle = 0)
{
    cairo_t* cr = c.cr();
    Trace(cr, b, angle, path);
    // Turns grid units into pixels. A 16-unit stroke in a 40-pixel box is 6.4 pixels wide.
    const double width = units * b.size / 100;
    c.Ink();
    // The ink pass is 2·kOutline wider than the colour pass, so kOutline of ink shows on each side
    // once the colour is laid on top.
    cairo_set_line_width(cr, width + 2 * kOutline);
    // Keeps the path so the coloured pass can stroke the same geometry.
    cairo_stroke_preserve(cr);
    paint::Source(cr, Hex(colour));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// A plain ink line `pixels` wide.
template <class Path>
void Line(Canvas& c, Box b, double pixels, Path&& path, double angle = 0)
{
    cairo_t* cr = c.cr();
    Trace(cr, b, angle, path);
    c.Ink();
    cairo_set_line_width(cr, pixels);
    cairo_stroke(cr);
}

void Poly(cairo_t* cr, std::initializer_list<std::pair<double, double>> points)
{
    bool first = true;
    for (const auto& [x, y] : points) {
        // The first point starts the outline and each later point adds an edge to it; closing the
        // path adds the edge back to the start.
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

void Circle(cairo_t* cr, double x, double y, double r)
{
    // Starting a new sub-path stops the arc from being joined to the previous point by a straight
    // line. This lets several circles share one path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

// Ignores the cr that path lambdas receive and draws through the Canvas's own helper, on the same
// context, inside the grid that Trace has set.
void Rounded(Canvas& c, double x, double y, double w, double h, double r)
{
    c.RoundedRect(x, y, w, h, r);
}

}  // namespace

void Pencil(Canvas& c, Box b)
{
    // Drawn lying along x with the point to the right, then turned to point down-left.
    const double turn = 3 * kPi / 4;
    // The parts are laid along x from 8 to 92: eraser, ferrule, body, wooden cone, then the lead
    // tip over the cone's end. The turn is 135° about the box centre. With y pointing down, that
    // takes +x to (−0.71, 0.71), which is down-left.
    Shape(c, b, kPink, [&](cairo_t* cr) { Rounded(c, 8, 40, 16, 20, 5); }, turn);
    Shape(c, b, kSteel, [&](cairo_t* cr) { cairo_rectangle(cr, 20, 40, 9, 20); }, turn);
    Shape(c, b, kButter, [&](cairo_t* cr) { cairo_rectangle(cr, 29, 40, 40, 20); }, turn);
    Shape(c, b, 0xF3D9B1, [&](cairo_t* cr) { Poly(cr, {{69, 40}, {92, 50}, {69, 60}}); }, turn);
    Shape(c, b, 0x3B3447, [&](cairo_t* cr) { Poly(cr, {{84, 46.5}, {92, 50}, {84, 53.5}}); }, turn);
    Line(c, b, 1.5, [&](cairo_t* cr) {
        cairo_move_to(cr, 31, 50);
        cairo_line_to(cr, 67, 50);
    }, turn);
}

void Hanger(Canvas& c, Box b)
{
    // The hook is drawn first, so the body, whose apex is at y 33, covers the hook's lower end at
    // y 38. The arc starts at π/2, which is exactly (50, 31), the point the line reaches, so no
    // joining segment appears. It then runs backwards over the top of the circle to −0.95π.
    Stroke(c, b, kSteel, 5, [](cairo_t* cr) {
        cairo_move_to(cr, 50, 38);
        cairo_line_to(cr, 50, 31);
        cairo_arc_negative(cr, 50, 21, 10, kPi / 2, -kPi * 0.95);
    });
    Shape(c, b, kWood, [](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        Poly(cr, {{50, 33}, {92, 74}, {90, 80}, {10, 80}, {8, 74}});
        Poly(cr, {{50, 47}, {24, 71}, {76, 71}});
    });
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
}

void House(Canvas& c, Box b)
{
    // The chimney comes first so that the roof, drawn after the walls, covers its foot.
    Shape(c, b, kRose, [](cairo_t* cr) { cairo_rectangle(cr, 64, 14, 11, 24); });
    Shape(c, b, kPeach, [](cairo_t* cr) { cairo_rectangle(cr, 20, 44, 60, 44); });
    // A chevron six points long. The outer edge runs from (8, 48) up to the peak at (50, 10), and
    // the inner edge returns through (50, 22). This gives the roof a band 12 units thick at the
    // ridge.
    Shape(c, b, kRed, [&](cairo_t* cr) { Poly(cr, {{50, 10}, {92, 48}, {86, 54}, {50, 22}, {14, 54}, {8, 48}}); });
    Shape(c, b, kWood, [&](cairo_t* cr) { Rounded(c, 40, 60, 18, 28, 3); });
    Shape(c, b, kSky, [](cairo_t* cr) { cairo_rectangle(cr, 62, 58, 12, 12); });
}

void Gear(Canvas& c, Box b)
{
    Shape(c, b, kSteel, [](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        constexpr int kTeeth = 8;
        // Walks 16 equal arcs of π/8 each. Even steps sit at radius 42 (tooth tops) and odd steps
        // at radius 31 (the gaps between teeth).
        for (int k = 0; k < 2 * kTeeth; ++k) {
            const double a0 = 2 * kPi * k / (2 * kTeeth), a1 = 2 * kPi * (k + 1) / (2 * kTeeth);
            const double r = k % 2 ? 31 : 42;
            // Even steps pull both ends 0.06 rad inward, and odd steps push them 0.06 rad outward.
            // This narrows the tooth tops and widens the gaps, so the flanks slant. For k = 0, the
            // tooth top runs from 0.06 rad to π/8 − 0.06 ≈ 0.33 rad.
            const double lean = k % 2 ? 0.06 : -0.06;
            const double x0 = 50 + r * std::cos(a0 - lean), y0 = 50 + r * std::sin(a0 - lean);
            if (k == 0)
                cairo_move_to(cr, x0, y0);
            else
                cairo_line_to(cr, x0, y0);
            // Each step adds its start point and its end point. Going from one step's end to the
            // next step's start draws a tooth flank.
            cairo_line_to(cr, 50 + r * std::cos(a1 + lean), 50 + r * std::sin(a1 + lean));
        }
        cairo_close_path(cr);
        Circle(cr, 50, 50, 13);
    });
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
}

void Doors(Canvas& c, Box b)
{
    // One arched door 34 units wide, spanning x to x + 34. The arc is centred at (x + 17, 28) with
    // radius 17, going from π to 2π, which passes over the top since y points down. The knob sits
    // at x + 26, and two panel outlines are drawn in ink.
    const auto door = [&](double x, uint32_t colour) {
        Shape(c, b, colour, [&](cairo_t* cr) {
            cairo_move_to(cr, x, 88);
            cairo_line_to(cr, x, 28);
            cairo_arc(cr, x + 17, 28, 17, kPi, 2 * kPi);
            cairo_line_to(cr, x + 34, 88);
            cairo_close_path(cr);
        });
        Shape(c, b, kButter, [&](cairo_t* cr) { Circle(cr, x + 26, 58, 4); });
        Line(c, b, 1.5, [&](cairo_t* cr) {
            cairo_rectangle(cr, x + 7, 32, 20, 16);
            cairo_rectangle(cr, x + 7, 66, 20, 14);
        });
    };
    // Doors at x 12 and 54 span 12–46 and 54–88, leaving an 8-unit gap between them.
    door(12, kPink);
    door(54, kMint);
}

void FloppyExit(Canvas& c, Box b)
{
    // The disk's top-right corner is cut off between (62, 14) and (74, 26). The shutter, slot and
    // label are drawn over the body in that order.
    Shape(c, b, kBlue, [](cairo_t* cr) { Poly(cr, {{10, 14}, {62, 14}, {74, 26}, {74, 84}, {10, 84}}); });
    Shape(c, b, kSteel, [](cairo_t* cr) { cairo_rectangle(cr, 22, 14, 34, 22); });
    Shape(c, b, 0x3B3447, [](cairo_t* cr) { cairo_rectangle(cr, 44, 18, 7, 14); });
    Shape(c, b, 0xFFFFFF, [&](cairo_t* cr) { Rounded(c, 20, 50, 44, 34, 3); });
    Shape(c, b, kButter, [](cairo_t* cr) {
        // The exit arrow starts on the label and runs past the disk's right edge to x 94.
        Poly(cr, {{46, 58}, {70, 58}, {70, 46}, {94, 66}, {70, 86}, {70, 74}, {46, 74}});
    });
}

void ShoppingBag(Canvas& c, Box b)
{
    // The handle's ends reach y 44. The bag, drawn next, starts at y 36, so it hides the ends and
    // the handle seems to come out of it.
    Stroke(c, b, kRose, 5, [](cairo_t* cr) {
        cairo_move_to(cr, 34, 44);
        cairo_line_to(cr, 34, 30);
        cairo_arc(cr, 50, 30, 16, kPi, 2 * kPi);
        cairo_line_to(cr, 66, 44);
    });
    Shape(c, b, kPink, [](cairo_t* cr) {
        Poly(cr, {{18, 36}, {82, 36}, {88, 90}, {12, 90}});
    });
    Shape(c, b, kButter, [](cairo_t* cr) {
        // A heart on the bag.
        cairo_move_to(cr, 50, 76);
        // The two lobes meet in a cusp at (50, 58), and the point of the heart is at (50, 76).
        cairo_curve_to(cr, 34, 66, 36, 52, 44, 53);
        cairo_curve_to(cr, 47, 53, 49, 55, 50, 58);
        cairo_curve_to(cr, 51, 55, 53, 53, 56, 53);
        cairo_curve_to(cr, 64, 52, 66, 66, 50, 76);
        cairo_close_path(cr);
    });
    // Two rivets at the handle's feet, both added to one path and filled in one pass.
    Shape(c, b, 0x3B3447, [](cairo_t* cr) {
        Circle(cr, 34, 45, 3);
        Circle(cr, 66, 45, 3);
    });
}

void PaintRoller(Canvas& c, Box b)
{
    // The handle frame leaves the roller at (80, 27), goes right, down and left, then drops to
    // (50, 60). The roller cover is drawn next and hides the start; the grip from y 58 hides the
    // end.
    Stroke(c, b, kSteel, 4, [](cairo_t* cr) {
        cairo_move_to(cr, 80, 27);
        cairo_line_to(cr, 88, 27);
        cairo_line_to(cr, 88, 50);
        cairo_line_to(cr, 50, 50);
        cairo_line_to(cr, 50, 60);
    });
    Shape(c, b, kBlue, [&](cairo_t* cr) { Rounded(c, 10, 12, 72, 30, 9); });
    Line(c, b, 1.5, [](cairo_t* cr) {
        cairo_move_to(cr, 22, 20);
        cairo_line_to(cr, 22, 34);
    });
    Shape(c, b, kWood, [&](cairo_t* cr) { Rounded(c, 42, 58, 16, 34, 6); });
}

void FloorBoards(Canvas& c, Box b)
{
    // A floor in perspective: 44 units wide at the top and 88 at the bottom.
    Shape(c, b, kWood, [](cairo_t* cr) { Poly(cr, {{28, 22}, {72, 22}, {94, 82}, {6, 82}}); });
    Line(c, b, 1.5, [](cairo_t* cr) {
        // The seams split each edge into four. Top points are 11 units apart and bottom points 22
        // apart, so the three seams spread toward the viewer. For k = 2, the seam runs from (50,
        // 22) to (50, 82).
        for (int k = 1; k < 4; ++k) {
            cairo_move_to(cr, 28 + 11.0 * k, 22);
            cairo_line_to(cr, 6 + 22.0 * k, 82);
        }
        // Board ends, staggered.
        cairo_move_to(cr, 31, 44);
        cairo_line_to(cr, 42, 44);
        cairo_move_to(cr, 58, 62);
        cairo_line_to(cr, 72, 62);
        cairo_move_to(cr, 44, 32);
        cairo_line_to(cr, 53, 32);
    });
}

void Sofa(Canvas& c, Box b)
{
    // The legs are drawn first, so the seat, which reaches y 78, covers their tops. The arms are
    // drawn last, over the back and the seat.
    Shape(c, b, kWood, [](cairo_t* cr) {
        cairo_rectangle(cr, 16, 76, 7, 10);
        cairo_rectangle(cr, 77, 76, 7, 10);
    });
    Shape(c, b, kPink, [&](cairo_t* cr) { Rounded(c, 16, 26, 68, 38, 10); });
    Shape(c, b, kPink, [&](cairo_t* cr) { Rounded(c, 18, 56, 64, 22, 6); });
    Shape(c, b, kRose, [&](cairo_t* cr) { Rounded(c, 6, 44, 18, 36, 7); });
    Shape(c, b, kRose, [&](cairo_t* cr) { Rounded(c, 76, 44, 18, 36, 7); });
    Line(c, b, 1.5, [](cairo_t* cr) {
        cairo_move_to(cr, 50, 58);
        cairo_line_to(cr, 50, 76);
    });
}

void Tick(Canvas& c, Box b)
{
    // One stroke drawn as a single path, so the ink edge runs unbroken round the joint.
    Stroke(c, b, kGreen, 16, [](cairo_t* cr) {
        cairo_move_to(cr, 20, 52);
        cairo_line_to(cr, 40, 72);
        cairo_line_to(cr, 80, 28);
    });
}

void Cross(Canvas& c, Box b)
{
    // The two bars are separate sub-paths in one stroke. Their ink passes are laid before either
    // colour pass, so no ink line shows where the bars cross.
    Stroke(c, b, kRed, 16, [](cairo_t* cr) {
        cairo_move_to(cr, 26, 26);
        cairo_line_to(cr, 74, 74);
        cairo_move_to(cr, 74, 26);
        cairo_line_to(cr, 26, 74);
    });
}

void Arrow(Canvas& c, Box b, bool left)
{
    Shape(c, b, kButter, [&](cairo_t* cr) {
        // Mirrors the grid about x = 50 (x becomes 100 − x), so the same points give a
        // left-pointing arrow. The flip lies inside the grid that Leave restores, so it ends with
        // the shape.
        if (left) {
            cairo_translate(cr, 100, 0);
            cairo_scale(cr, -1, 1);
        }
        Poly(cr, {{16, 40}, {48, 40}, {48, 20}, {86, 50}, {48, 80}, {48, 60}, {16, 60}});
    });
}

void TurnArrow(Canvas& c, Box b, bool anticlockwise)
{
    // Drawn turning clockwise round (50, 54) and mirrored for the other way.
    const double start = -kPi * 1.05, end = -kPi * 0.18;
    // Both the body and the head apply the same flip, so the mirrored head still lands on the
    // mirrored arc's end.
    const auto mirror = [anticlockwise](cairo_t* cr) {
        if (anticlockwise) {
            cairo_translate(cr, 100, 0);
            cairo_scale(cr, -1, 1);
        }
    };
    Stroke(c, b, kPurple, 11, [&](cairo_t* cr) {
        mirror(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 50, 54, 28, start, end);
    });
    Shape(c, b, kPurple, [&](cairo_t* cr) {
        mirror(cr);
        // The head at the arc's end, pointing on round the circle.
        cairo_translate(cr, 50 + 28 * std::cos(end), 54 + 28 * std::sin(end));
        // After turning by `end`, local x points out from the centre and local y points along the
        // arc's direction of travel. The triangle's apex at (0, 20) therefore points onward, and
        // its base spans 19 units either side of the arc's line.
        cairo_rotate(cr, end);
        Poly(cr, {{-19, -4}, {19, -4}, {0, 20}});
    });
}

void Dustbin(Canvas& c, Box b)
{
    Shape(c, b, kSteel, [](cairo_t* cr) { Poly(cr, {{24, 32}, {76, 32}, {70, 90}, {30, 90}}); });
    Line(c, b, 1.5, [](cairo_t* cr) {
        // The ribs splay from top to bottom by a tenth of their distance from the middle: 40 ends
        // at 39, 60 ends at 61, and 50 stays straight.
        for (double x : {40.0, 50.0, 60.0}) {
            cairo_move_to(cr, x, 42);
            cairo_line_to(cr, x + (x - 50) * 0.1, 80);
        }
    });
    // The handle is drawn before the lid so the lid covers its lower half.
    Shape(c, b, kRed, [&](cairo_t* cr) { Rounded(c, 40, 12, 20, 12, 4); });
    Shape(c, b, kRed, [&](cairo_t* cr) { Rounded(c, 16, 20, 68, 12, 4); });
}

void Note(Canvas& c, Box b, bool stopped)
{
    // When stopped, the note uses a fixed colour instead of kPurple, and a red slash is drawn over
    // it.
    const uint32_t colour = stopped ? 0xC9C4D2 : kPurple;
    Shape(c, b, colour, [](cairo_t* cr) {
        Poly(cr, {{36, 28}, {80, 16}, {80, 68}, {74, 68}, {74, 30}, {42, 39}, {42, 76}, {36, 76}});
    });
    Shape(c, b, colour, [](cairo_t* cr) {
        Oval(cr, 30, 76, 13, 10, -0.35);
        Oval(cr, 68, 68, 13, 10, -0.35);
    });
    if (stopped) {
        Stroke(c, b, kRed, 9, [](cairo_t* cr) {
            cairo_move_to(cr, 14, 86);
            cairo_line_to(cr, 86, 14);
        });
    }
}

void Speaker(Canvas& c, Box b, bool louder)
{
    Shape(c, b, kSteel, [](cairo_t* cr) { Poly(cr, {{6, 38}, {22, 38}, {46, 18}, {46, 82}, {22, 62}, {6, 62}}); });
    // The horizontal bar alone makes a minus. When louder, a vertical bar is added at x 75 to make
    // a plus, and the colour is green instead of red.
    Stroke(c, b, louder ? kGreen : kRed, 10, [&](cairo_t* cr) {
        cairo_move_to(cr, 60, 50);
        cairo_line_to(cr, 90, 50);
        if (louder) {
            cairo_move_to(cr, 75, 35);
            cairo_line_to(cr, 75, 65);
        }
    });
}

void FullScreen(Canvas& c, Box b)
{
    Stroke(c, b, kBlue, 10, [](cairo_t* cr) {
        for (int k = 0; k < 4; ++k) {
            // Odd k puts the corner at x 86 with the arm pointing left; k of 2 or more puts it at
            // y 86 with the arm pointing up. For k = 3, the bracket runs (86, 62) → (86, 86) →
            // (62, 86), so all four brackets point inward along the edges.
            const double sx = k % 2 ? -1 : 1, sy = k / 2 ? -1 : 1;
            const double x = k % 2 ? 86 : 14, y = k / 2 ? 86 : 14;
            cairo_move_to(cr, x, y + sy * 24);
            cairo_line_to(cr, x, y);
            cairo_line_to(cr, x + sx * 24, y);
        }
    });
}

void Download(Canvas& c, Box b)
{
    // The tray is open at the top and the arrow, drawn after it, points down into it.
    Stroke(c, b, kSteel, 9, [](cairo_t* cr) {
        cairo_move_to(cr, 12, 66);
        cairo_line_to(cr, 12, 88);
        cairo_line_to(cr, 88, 88);
        cairo_line_to(cr, 88, 66);
    });
    Shape(c, b, kGreen, [](cairo_t* cr) {
        Poly(cr, {{40, 8}, {60, 8}, {60, 40}, {78, 40}, {50, 74}, {22, 40}, {40, 40}});
    });
}

void PaintDrop(Canvas& c, Box b)
{
    Shape(c, b, 0xFFFFFF, [](cairo_t* cr) {
        // A teardrop with its point at (50, 10), built from four curves that are mirror images
        // about x = 50.
        cairo_move_to(cr, 50, 10);
        cairo_curve_to(cr, 60, 30, 80, 46, 80, 64);
        cairo_curve_to(cr, 80, 82, 66, 92, 50, 92);
        cairo_curve_to(cr, 34, 92, 20, 82, 20, 64);
        cairo_curve_to(cr, 20, 46, 40, 30, 50, 10);
        cairo_close_path(cr);
    });
}

void WallOrFloor(Canvas& c, Box b, bool floor)
{
    // The part that is picked out gets its colour, and the other part is filled with this shared
    // neutral fill.
    const uint32_t quiet = 0xE6E3EA;
    Shape(c, b, floor ? quiet : kPink, [](cairo_t* cr) { cairo_rectangle(cr, 16, 12, 68, 44); });
    Shape(c, b, floor ? kWood : quiet, [](cairo_t* cr) { Poly(cr, {{16, 56}, {84, 56}, {96, 88}, {4, 88}}); });
    if (floor) {
        Line(c, b, 1.5, [](cairo_t* cr) {
            // Seams on the floor trapezoid: 17 units apart along its 68-unit top and 23 apart
            // along its 92-unit bottom.
            for (int k = 1; k < 4; ++k) {
                cairo_move_to(cr, 16 + 17.0 * k, 56);
                cairo_line_to(cr, 4 + 23.0 * k, 88);
            }
        });
    } else {
        // On the wall, three dots form a pattern.
        Shape(c, b, 0xFFFFFF, [](cairo_t* cr) {
            Circle(cr, 32, 28, 5);
            Circle(cr, 50, 40, 5);
            Circle(cr, 68, 28, 5);
        });
    }
}

void Figure(Canvas& c, Box b)
{
    Shape(c, b, kLilac, [](cairo_t* cr) {
        cairo_move_to(cr, 18, 92);
        cairo_curve_to(cr, 18, 62, 30, 54, 50, 54);
        cairo_curve_to(cr, 70, 54, 82, 62, 82, 92);
        cairo_close_path(cr);
    });
    // The head is drawn after the shoulders so it sits over their top.
    Shape(c, b, kSkin, [](cairo_t* cr) { Circle(cr, 50, 30, 20); });
}

void Eye(Canvas& c, Box b)
{
    Shape(c, b, 0xFFFFFF, [](cairo_t* cr) {
        cairo_move_to(cr, 6, 50);
        cairo_curve_to(cr, 28, 18, 72, 18, 94, 50);
        cairo_curve_to(cr, 72, 82, 28, 82, 6, 50);
        cairo_close_path(cr);
    });
    Shape(c, b, kBlue, [](cairo_t* cr) { Circle(cr, 50, 50, 19); });
    Shape(c, b, 0x3B3447, [](cairo_t* cr) { Circle(cr, 50, 50, 8); });
    // A highlight above and to the left of the pupil, drawn last so it stays on top.
    Shape(c, b, 0xFFFFFF, [](cairo_t* cr) { Circle(cr, 44, 43, 3); });
}

void Lips(Canvas& c, Box b)
{
    Shape(c, b, kRose, [](cairo_t* cr) {
        cairo_move_to(cr, 6, 50);
        cairo_curve_to(cr, 20, 36, 30, 28, 40, 30);
        // The two inner curves dip to (50, 36) between the peaks at x 40 and 60.
        cairo_curve_to(cr, 45, 31, 48, 34, 50, 36);
        cairo_curve_to(cr, 52, 34, 55, 31, 60, 30);
        cairo_curve_to(cr, 70, 28, 80, 36, 94, 50);
        cairo_curve_to(cr, 76, 80, 24, 80, 6, 50);
        cairo_close_path(cr);
    });
    // The line between the lips is ink 2 pixels wide, thicker than the 1.5 used by the other
    // icons' detail lines.
    Line(c, b, 2, [](cairo_t* cr) {
        cairo_move_to(cr, 10, 50);
        cairo_curve_to(cr, 34, 56, 66, 56, 90, 50);
    });
}

void Hair(Canvas& c, Box b)
{
    // The back of the hair is drawn first, then the face over it, then the fringe over the face.
    // The fringe's lower edge runs back up to a parting at (48, 30).
    Shape(c, b, 0x9C6B4A, [](cairo_t* cr) {
        cairo_move_to(cr, 14, 86);
        cairo_curve_to(cr, 6, 40, 20, 10, 50, 10);
        cairo_curve_to(cr, 80, 10, 94, 40, 86, 86);
        cairo_close_path(cr);
    });
    Shape(c, b, kSkin, [](cairo_t* cr) { Oval(cr, 50, 58, 24, 28); });
    Shape(c, b, 0x9C6B4A, [](cairo_t* cr) {
        cairo_move_to(cr, 24, 48);
        cairo_curve_to(cr, 26, 26, 40, 22, 54, 24);
        cairo_curve_to(cr, 66, 26, 76, 34, 76, 48);
        cairo_curve_to(cr, 62, 44, 52, 36, 48, 30);
        cairo_curve_to(cr, 44, 40, 34, 46, 24, 48);
        cairo_close_path(cr);
    });
}

void Shoe(Canvas& c, Box b)
{
    Shape(c, b, kPink, [](cairo_t* cr) {
        cairo_move_to(cr, 10, 74);
        cairo_line_to(cr, 12, 34);
        cairo_line_to(cr, 36, 34);
        cairo_curve_to(cr, 42, 48, 52, 52, 64, 54);
        cairo_curve_to(cr, 84, 56, 92, 62, 92, 74);
        cairo_close_path(cr);
    });
    // The sole is drawn after the upper so it covers the upper's bottom edge at y 74.
    Shape(c, b, 0xFFFFFF, [&](cairo_t* cr) { Rounded(c, 6, 72, 90, 12, 5); });
    Line(c, b, 1.5, [](cairo_t* cr) {
        cairo_move_to(cr, 42, 46);
        cairo_line_to(cr, 48, 40);
        cairo_move_to(cr, 50, 50);
        cairo_line_to(cr, 56, 44);
    });
}

void Trousers(Canvas& c, Box b)
{
    Shape(c, b, kBlue, [](cairo_t* cr) {
        // The legs part at the crotch point (50, 44). The waistband spans y 10–22 and is drawn
        // second, so it covers the top edge at y 20.
        Poly(cr, {{26, 20}, {74, 20}, {82, 92}, {58, 92}, {50, 44}, {42, 92}, {18, 92}});
    });
    Shape(c, b, 0x5683C4, [](cairo_t* cr) { cairo_rectangle(cr, 26, 10, 48, 12); });
}

void TShirt(Canvas& c, Box b)
{
    Shape(c, b, kPink, [](cairo_t* cr) {
        // The neckline is a curve that dips to y about 19. The outline then runs clockwise over
        // the right sleeve, down the body and back up over the left sleeve.
        cairo_move_to(cr, 36, 12);
        cairo_curve_to(cr, 40, 22, 60, 22, 64, 12);
        cairo_line_to(cr, 94, 28);
        cairo_line_to(cr, 84, 48);
        cairo_line_to(cr, 74, 42);
        cairo_line_to(cr, 74, 90);
        cairo_line_to(cr, 26, 90);
        cairo_line_to(cr, 26, 42);
        cairo_line_to(cr, 16, 48);
        cairo_line_to(cr, 6, 28);
        cairo_close_path(cr);
    });
}

}  // namespace art::icons
