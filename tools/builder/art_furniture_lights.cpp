// Lighting and electronics (16), play and music (17), and the extra pieces (20-23, the door).
#include <cmath>
#include <numbers>

#include "builder/furniture_shapes.h"

namespace art::furniture {

using namespace colour;

namespace {

// Used for every angle passed to cairo arcs and to sin and cos below.
constexpr double kPi = std::numbers::pi;

// A screen face: dark glass with a highlight.
void Screen(Brush& b, double u, double v, double w, double h, Rgb glass = kScreen)
{
    // Draws the glass, then a highlight line from 10% across and 75% up to 25% across and 90% up.
    // This places the glint near one top corner whatever the screen's size.
    b.Rect(u, v, w, h, glass, 2);
    b.Line(u + w * 0.1, v + h * 0.75, u + w * 0.25, v + h * 0.9, Hex(0x6F7FA6), 3);
}

void TvSet(Model& m, double width, double y0, double z, Rgb case_)
{
    // Adds a 16 by 8 foot, then the screen box on top of it. The screen's height is 0.58 of its
    // width: width 110 gives 63.8 and width 140 gives 81.2. `z` sets both parts' depth position.
    m.Box(-8, 8, y0, y0 + 8, z - 8, z + 4, kCharcoal, 2);
    m.Box(-width / 2, width / 2, y0 + 8, y0 + 8 + width * 0.58, z - 3, z + 2, case_, 3).marks = [](Brush& b) {
        // The screen face is inset 4 on every side of the case's front.
        if (b.face == Face::Front) Screen(b, b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, b.v1 - b.v0 - 8);
    };
}

Model TvStand()
{
    Model m;
    m.Box(-64, 64, 0, 6, -20, 20, kWoodDark, 1);
    // A 132-wide cabinet with three doors. The TV stands on it at y 46, and a green box beside it
    // at x 44..58 sits on the same top.
    m.Box(-66, 66, 6, 46, -22, 22, kWood, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) Doors(b, 3, kWood, kCharcoal, 5);
    };
    TvSet(m, 110, 46, -6, kCharcoal);
    m.Box(44, 58, 46, 62, -10, 6, kLeaf, 4);
    return m;
}

Model MediaWall()
{
    Model m;
    m.Box(-80, 80, 0, 34, -20, 20, kWhite, 3).marks = [](Brush& b) {
        // A low white unit with one row of four drawers.
        if (b.face == Face::Front) DrawerRows(b, 1, 4, kWhite, kSteel, 4);
    };
    TvSet(m, 140, 34, -6, kCharcoal);
    // The same Marks object is assigned to both speaker towers. Each tower paints two cones
    // centred on its own face, at v 52 and 76.
    const Marks cones = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Disc((b.u0 + b.u1) / 2, 76, 4, kDarkGrey);
        b.Disc((b.u0 + b.u1) / 2, 52, 5, kDarkGrey);
    };
    m.Box(-76, -62, 34, 92, -10, 4, kCharcoal, 3).marks = cones;
    m.Box(62, 76, 34, 92, -10, 4, kCharcoal, 3).marks = cones;
    return m;
}

Model RetroTv()
{
    Model m;
    // The cabinet sits on 22-high legs. The screen uses a large corner radius and is inset 4
    // inside a charcoal bezel.
    Legs(m, -34, 34, -24, 24, 22, kWoodDark, 5, 4);
    m.Box(-38, 38, 22, 86, -26, 26, kWood, 10).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(b.u0 + 6, 30, 48, 48, kCharcoal, 12);
        b.Rect(b.u0 + 10, 34, 40, 40, Hex(0x5E7FA0), 10);
        b.Line(b.u0 + 16, 62, b.u0 + 24, 70, kSky, 3);
        b.Disc(b.u1 - 11, 68, 4.5, kCream);
        b.Disc(b.u1 - 11, 54, 4.5, kCream);
        for (int i = 0; i < 3; ++i) b.Line(b.u1 - 16, 32 + i * 5, b.u1 - 6, 32 + i * 5, kWoodDark, 1.5);
    };
    m.Board(-20, 20, 86, 124, -8, -6, [](Brush& b) {
        // On odd turns the rods' spread shrinks to 0.4, so their tips sit at about ±6.4 instead of
        // ±16.
        const double s = b.turn % 2 ? 0.4 : 1;
        b.Line(0, 2, -16 * s, 36);
        b.Line(0, 2, 16 * s, 34);
        b.Disc(-16 * s, 36, 2.5, kSteel);
        b.Disc(16 * s, 34, 2.5, kSteel);
        b.Oval(0, 2, 8, 4, kCharcoal);
    });
    return m;
}

Model Speaker()
{
    Model m;
    m.Box(-18, 18, 0, 112, -16, 16, kCharcoal, 4).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        // Two drivers (at 80 and 40) and a tweeter at 100, all centred on u 0 of the front face.
        b.Disc(0, 80, 12, kDarkGrey);
        b.Disc(0, 80, 5, kGrey);
        b.Disc(0, 40, 14, kDarkGrey);
        b.Disc(0, 40, 6, kGrey);
        b.Disc(0, 100, 4, kGrey);
    };
    return m;
}

Model Stereo()
{
    Model m;
    m.Box(-58, 58, 0, 40, -18, 18, kWoodDark, 3).marks = [](Brush& b) {
        // The rack has two gold-handled doors. The deck on top (40 to 78) has a display, a slot, a
        // dial and four buttons 9 apart.
        if (b.face == Face::Front) Doors(b, 2, kWoodDark, kGold, 4);
    };
    m.Box(-30, 30, 40, 78, -14, 14, kLightGrey, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(-24, 64, 30, 8, kScreen, 1);
        b.Rect(-24, 50, 48, 6, kCharcoal, 2);
        b.Disc(16, 68, 5, kSteel);
        for (int i = 0; i < 4; ++i) b.Disc(-20 + i * 9, 45, 2, kDarkGrey, false);
    };
    // Two speaker boxes, at x -56..-34 and 34..56, flank the deck. Each paints a large and a small
    // cone at its own centre.
    for (double x : {-56.0, 34.0})
        m.Box(x, x + 22, 40, 90, -12, 10, kCharcoal, 3).marks = [](Brush& b) {
            if (b.face != Face::Front) return;
            b.Disc((b.u0 + b.u1) / 2, 58, 7, kDarkGrey);
            b.Disc((b.u0 + b.u1) / 2, 78, 4, kDarkGrey);
        };
    return m;
}

// A lamp shade that glows in the lamp's "on" state.
Marks Glow(Rgb lit)
{
    // Paints only when b.state is 1, and never on the Top face. The glow fills the face inset 3 in
    // u and 2 in v.
    return [lit](Brush& b) {
        if (b.state == 1 && b.face != Face::Top)
            b.Rect(b.u0 + 3, b.v0 + 2, b.u1 - b.u0 - 6, b.v1 - b.v0 - 4, lit, 4, false);
    };
}

Model FloorLamp()
{
    Model m;
    m.frames = 2;
    // Only this lamp sets states, and both its glow board and its shade marks read b.state.
    m.states = true;
    m.Cylinder(0, 0, 17, 0, 6, kCharcoal);
    m.Cylinder(0, 0, 3, 6, 126, kBrass);
    // The glow stands behind the shade and the pole.
    m.Board(-60, 60, 110, 180, -30, -28, [](Brush& b) {
        // In any other state the board paints nothing. When lit it paints two discs, radius 56
        // then 40, around the shade.
        if (b.state != 1) return;
        b.Shape([](cairo_t* cr) { cairo_arc(cr, 0, 36, 56, 0, 2 * kPi); }, kYellow, false, 0.3);
        b.Shape([](cairo_t* cr) { cairo_arc(cr, 0, 34, 40, 0, 2 * kPi); }, Hex(0xFFF3B0), false, 0.35);
    });
    // Cylinder returns a reference to the part it just added, so the shade's marks can be set
    // after creation.
    Part& shade = m.Cylinder(0, 0, 30, 126, 168, kCream, 0.62);
    shade.marks = Glow(Hex(0xFFE58A));
    shade.shade = 0.1;
    return m;
}

Model SideTableLamp()
{
    Model m;
    m.frames = 2;
    RoundTable(m, 28, 56, kWoodPale, kWood);
    // A small round table (top at 56) holding a teal lamp base, a brass neck and a paper shade,
    // all centred at z -2.
    m.Cylinder(0, -2, 8, 56, 76, kTeal, 0.6);
    m.Cylinder(0, -2, 2, 76, 84, kBrass);
    m.Cylinder(0, -2, 20, 84, 108, kPaper, 0.65);
    return m;
}

Model LavaLamp()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 13, 0, 22, kSteel, 0.6);
    m.Cylinder(0, 0, 9, 22, 66, Hex(0xF6A6D3), 0.55).marks = [](Brush& b) {
        // The Top face is skipped, so the wax shows only on the sides.
        if (b.face == Face::Top) return;
        // The wax floats differently seen from each side.
        const double s = b.face == Face::Front ? 1 : -1;
        // s mirrors every blob's u position on faces other than Front.
        b.Oval(-1 * s, 34, 5, 7, kOrange, false);
        b.Oval(2 * s, 50, 3, 4, kOrange, false);
        b.Oval(0, 26, 7, 3, kOrange, false);
    };
    m.Cylinder(0, 0, 5, 66, 74, kSteel, 0.6);
    return m;
}

Model Arcade()
{
    Model m;
    // The cabinet front shows a coin door and a yellow slot.
    m.Box(-32, 32, 0, 92, -30, 26, kPlum, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(-14, 24, 28, 36, Shade(kPlum, 0.3), 3);
        b.Rect(-8, 42, 16, 10, kYellow, 2);
    };
    // The control panel juts along +z (26 to 40) at 82 to 96. Its top carries a joystick and three
    // buttons.
    m.Box(-32, 32, 82, 96, 26, 40, kCharcoal, 3).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        b.Disc(-14, 32, 4, kRed);
        b.Disc(4, 30, 3, kYellow);
        b.Disc(12, 34, 3, kTeal);
        b.Disc(20, 30, 3, kPink);
    };
    // The upper cabinet holds a screen with two sprites, and a lit yellow marquee at 152 to 170.
    m.Box(-32, 32, 92, 176, -30, 10, kPlum, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        Screen(b, -24, 100, 48, 44, Hex(0x26314D));
        b.Rect(-12, 112, 8, 8, kYellow, 0, false);
        b.Disc(10, 126, 5, kPink, false);
        b.Rect(-26, 152, 52, 18, kYellow, 3);
        b.Rect(-18, 158, 36, 6, kRed, 2, false);
    };
    return m;
}

Model StandingFan()
{
    Model m;
    m.Cylinder(0, 0, 20, 0, 5, kWhite);
    m.Cylinder(0, 0, 3, 5, 100, kWhite);
    m.Board(-34, 34, 96, 164, 2, 8, [](Brush& b) {
        switch (b.turn) {
        // Turn 0 is the front view with blades and guard, turn 2 is the back with the motor, and
        // turns 1 and 3 are side views.
        case 0: {
            b.Disc(0, 34, 32, kWhite);
            b.Disc(0, 34, 28, kSky);
            for (int i = 0; i < 3; ++i) {
                // Three blades 120° apart at radius 14. For a = 0, 2π/3 and 4π/3, the centres come
                // out near (0, 48), (12.1, 27) and (-12.1, 27).
                const double a = i * 2 * kPi / 3;
                b.Oval(std::sin(a) * 14, 34 + std::cos(a) * 14, 8, 8, kBlue);
            }
            b.Disc(0, 34, 6, kWhite);
            for (int i = 0; i < 6; ++i) {
                const double a = i * kPi / 6;
                b.Line(-std::sin(a) * 28, 34 - std::cos(a) * 28, std::sin(a) * 28, 34 + std::cos(a) * 28, kWhite, 1.2);
            }
            break;
        }
        case 2:
            b.Disc(0, 34, 32, kWhite);
            b.Disc(0, 34, 12, kLightGrey);
            break;
        default: {
            // The side views are mirror images: s puts the motor housing and blade edge on
            // opposite sides for turns 1 and 3.
            const double s = b.turn == 1 ? 1 : -1;
            b.Rect(-s * 4 - 8, 24, 16, 20, kLightGrey, 6);
            b.Oval(s * 8, 34, 7, 32, kWhite);
        }
        }
    });
    return m;
}

Model Jukebox()
{
    Model m;
    m.Box(-36, 36, 0, 138, -20, 20, kRed, 34).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        // Two nested arches, yellow then charcoal, and three record discs in the window.
        b.Shape([](cairo_t* cr) { ArchPath(cr, 26, 64, 130); }, kYellow);
        b.Shape([](cairo_t* cr) { ArchPath(cr, 18, 70, 120); }, kCharcoal);
        for (int i = 0; i < 3; ++i) b.Oval(0, 80 + i * 10, 14, 3, i == 1 ? kGold : kPink);
        // The lower grille has five gold bars 8 apart.
        b.Rect(-24, 12, 48, 44, Shade(kRed, 0.3), 4);
        for (int i = 0; i < 5; ++i) b.Line(-18, 18 + i * 8, 18, 18 + i * 8, kGold, 2);
        b.Rect(-30, 58, 60, 5, kTeal, 2, false);
    };
    return m;
}

Model TripodLamp()
{
    Model m;
    m.frames = 2;
    m.Board(-30, 30, 0, 126, -2, 2, [](Brush& b) {
        // Odd turns mirror the three legs, which all run from an apex at v 124 to the floor.
        const double s = b.turn % 2 ? -1 : 1;
        b.Line(0, 124, -26 * s, 0, kWoodDark, 4);
        b.Line(0, 124, 24 * s, 0, kWoodDark, 4);
        b.Line(0, 124, 6 * s, 0, kWood, 4);
    });
    // The shade starts at 118, covering the top of the legs.
    m.Cylinder(0, 0, 28, 118, 156, kMustard, 0.78);
    return m;
}

Model ComputerDesk()
{
    Model m;
    m.Box(-56, 56, 66, 72, -28, 28, kCharcoal, 3);
    // Side panels at -56..-50 and 50..56 line up with the ends of the 112-wide top.
    for (double x : {-56.0, 50.0}) m.Box(x, x + 6, 0, 66, -28, 28, kCharcoal, 2);
    // A tower box under the right end, with a teal power light and a drive slot.
    m.Box(32, 50, 0, 44, -22, 18, kDarkGrey, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Disc((b.u0 + b.u1) / 2, 36, 2.5, kTeal, false);
        b.Rect(b.u0 + 4, 22, b.u1 - b.u0 - 8, 4, kCharcoal, 1, false);
    };
    // A monitor neck (72 to 80) and the monitor above it (80 to 124), set toward -z.
    m.Box(-4, 4, 72, 80, -20, -12, kCharcoal, 2);
    m.Box(-38, 38, 80, 124, -18, -12, kCharcoal, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) Screen(b, b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, b.v1 - b.v0 - 8, Hex(0x3F6F9A));
    };
    m.Box(-30, 20, 72, 75, 2, 16, kLightGrey, 2).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        // Three rows of keys on the keyboard. A small box at x 26..34 stands for the mouse.
        for (int r = 0; r < 3; ++r) b.Line(-26, 5 + r * 4, 16, 5 + r * 4, kGrey, 1.5);
    };
    m.Box(26, 34, 72, 75, 4, 14, kLightGrey, 3);
    return m;
}

// Play and music.

Model Teddy()
{
    Model m;
    const Rgb fur = Hex(0xC98F5E), light = Hex(0xEFCB9B);
    // The body ball has a lighter belly oval on its Front face.
    m.Ball(0, 34, 0, 26, 30, fur).marks = [light](Brush& b) {
        if (b.face == Face::Front) b.Oval(0, 30, 15, 17, light, false);
    };
    for (double x : {-17.0, 17.0}) {
        // Each foot gets a pad disc centred on its own front face.
        m.Ball(x, 10, 18, 11, 10, fur).marks = [light](Brush& b) {
            if (b.face == Face::Front) b.Disc((b.u0 + b.u1) / 2, 10, 6, light, false);
        };
        // Arms sit at x ±17 × 1.55 = ±26.35, wider than the feet.
        m.Ball(x * 1.55, 42, 4, 9, 15, fur);
    }
    m.Ball(-17, 86, -2, 9, 9, fur);
    m.Ball(17, 86, -2, 9, 9, fur);
    // Head, then muzzle, nose and eyes pushed toward +z. A red bow sits at 54 to 60.
    m.Ball(0, 74, 0, 22, 20, fur);
    m.Ball(0, 69, 18, 9, 7, light);
    m.Ball(0, 72, 25, 3.5, 2.5, kCharcoal);
    for (double x : {-8.0, 8.0}) m.Ball(x, 79, 19, 2.5, 2.5, kCharcoal);
    m.Box(-14, 14, 54, 60, 14, 20, kRed, 3);
    m.Floor(-28, 28, -26, 30);
    return m;
}

Model RockingHorse()
{
    Model m;
    m.Board(-62, 62, 0, 110, -22, 22, [](Brush& b) {
        const Rgb body = kWhite, mane = kCoral, rocker = kWood;
        // On even turns both rockers show as short bars under two legs, and the saddle is drawn in
        // both views.
        if (b.turn % 2 == 0) {
            // Seen head on: the rockers are two short bars, the head faces the viewer (or away).
            for (double u : {-20.0, 20.0}) {
                b.Rect(u - 4, 0, 8, 8, rocker, 2);
                b.Rect(u - 3, 8, 6, 40, body, 2);
            }
            b.Oval(0, 56, 22, 16, body);
            b.Rect(-10, 60, 20, 8, kRed, 2);
            // Turn 0 draws the face with eyes and nose. Turn 2 draws mane over the head and a tail
            // below the body.
            if (b.turn == 0) {
                b.Rect(-10, 66, 20, 36, body, 8);
                b.Oval(0, 96, 10, 8, mane);
                b.Disc(-5, 86, 2, kCharcoal, false);
                b.Disc(5, 86, 2, kCharcoal, false);
                b.Oval(0, 72, 8, 6, kPink);
            } else {
                b.Rect(-10, 66, 20, 36, mane, 8);
                b.Rect(-4, 30, 8, 22, mane, 4);
            }
            return;
        }
        // Everything in the side view is scaled in x by s, so turn 3 mirrors turn 1.
        const double s = b.turn == 1 ? 1 : -1;  // facing right, or left
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, -58 * s, 22);
                cairo_curve_to(cr, -20 * s, -4, 20 * s, -4, 58 * s, 22);
                cairo_line_to(cr, 54 * s, 26);
                cairo_curve_to(cr, 20 * s, 4, -20 * s, 4, -54 * s, 26);
                cairo_close_path(cr);
            },
            kWood);
        // Legs are 6-wide white lines. Each Stroke then draws the outer edges 3 to either side of
        // the leg's centre line.
        for (double u : {-26.0, 26.0}) b.Line(u * s, 10, u * s * 0.8, 48, kWhite, 6);
        for (double u : {-26.0, 26.0}) b.Stroke([u, s](cairo_t* cr) {
            cairo_move_to(cr, u * s - 3, 10);
            cairo_line_to(cr, u * s * 0.8 - 3, 48);
            cairo_move_to(cr, u * s + 3, 10);
            cairo_line_to(cr, u * s * 0.8 + 3, 48);
        });
        // Body, then the tail (toward -s), the head and neck (toward +s), and the mane along the
        // neck.
        b.Oval(-4 * s, 56, 32, 14, body);
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, -36 * s, 60);
                cairo_curve_to(cr, -50 * s, 60, -52 * s, 40, -46 * s, 34);
                cairo_curve_to(cr, -42 * s, 46, -40 * s, 52, -32 * s, 54);
                cairo_close_path(cr);
            },
            mane);
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, 16 * s, 60);
                cairo_line_to(cr, 30 * s, 96);
                cairo_curve_to(cr, 36 * s, 104, 48 * s, 102, 54 * s, 92);
                cairo_line_to(cr, 56 * s, 84);
                cairo_curve_to(cr, 50 * s, 80, 42 * s, 84, 36 * s, 78);
                cairo_line_to(cr, 28 * s, 52);
                cairo_close_path(cr);
            },
            body);
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, 18 * s, 64);
                cairo_curve_to(cr, 14 * s, 80, 22 * s, 96, 32 * s, 102);
                cairo_line_to(cr, 26 * s, 92);
                cairo_curve_to(cr, 22 * s, 82, 22 * s, 72, 24 * s, 62);
                cairo_close_path(cr);
            },
            mane);
        b.Disc(42 * s, 94, 2, kCharcoal, false);
        // The saddle sits just behind the body's centre.
        b.Rect(-14 * s - 10, 62, 20, 8, kRed, 2);
    });
    // Seen head on, the horse's length runs away from the viewer.
    m.Floor(-20, 20, -58, 58);
    return m;
}

Model DrumKit()
{
    Model m;
    m.Board(-30, 30, 0, 64, 10, 14, [](Brush& b) {
        // Even turns show the bass drum's round head: a paper head with a red ring on turn 0, and
        // a shaded red back on turn 2. Odd turns show its shell from the side with two metal
        // hoops.
        if (b.turn % 2 == 0) {
            b.Disc(0, 30, 28, kRed);
            b.Disc(0, 30, 22, b.turn == 0 ? kPaper : Shade(kRed, 0.2));
            if (b.turn == 0) {
                b.Shape([](cairo_t* cr) { cairo_arc(cr, 0, 30, 10, 0, 2 * kPi); }, kRed, false);
            }
        } else {
            b.Rect(-18, 2, 36, 56, kRed, 6);
            b.Rect(-18, 2, 5, 56, kMetal, 2);
            b.Rect(13, 2, 5, 56, kMetal, 2);
        }
    });
    m.Cylinder(-46, 18, 3, 0, 60, kMetal);
    // The snare and floor tom stand on metal stands. The two toms (64 to 76) have paper heads on
    // their tops.
    m.Cylinder(-46, 18, 15, 60, 72, kRed).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(-46, 18, 13, 13, kPaper, false);
    };
    m.Cylinder(46, 10, 3, 0, 52, kMetal);
    m.Cylinder(46, 10, 18, 52, 68, kRed).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(46, 10, 16, 16, kPaper, false);
    };
    m.Cylinder(-16, -6, 12, 64, 76, kRed).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(-16, -6, 10, 10, kPaper, false);
    };
    m.Cylinder(16, -6, 12, 64, 76, kRed).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(16, -6, 10, 10, kPaper, false);
    };
    // Two cymbals on 100-high stands, at x -60 and 62.
    for (double x : {-60.0, 62.0}) {
        m.Cylinder(x, -16, 2, 0, 100, kMetal);
        m.Cylinder(x, -16, 20, 100, 102, kGold, 0.5);
    }
    // The stool, behind the kit at z -36.
    m.Cylinder(0, -36, 14, 0, 40, kCharcoal, 0.7);
    m.Cylinder(0, -36, 14, 40, 46, kCharcoal);
    m.Floor(-66, 66, -50, 30);
    return m;
}

Model Guitar()
{
    Model m;
    m.Board(-24, 24, 0, 124, -6, 6, [](Brush& b) {
        // The stand, then the guitar leaning on it.
        b.Line(-14, 0, 0, 30, kCharcoal, 3);
        b.Line(14, 0, 0, 30, kCharcoal, 3);
        b.Line(0, 0, 0, 74, kCharcoal, 3);
        // On odd turns the guitar is seen edge on, and s mirrors which side of the stand it leans
        // toward.
        if (b.turn % 2 == 1) {
            const double s = b.turn == 1 ? 1 : -1;
            b.Rect(-s * 3 - 5, 6, 10, 60, kWood, 4);
            b.Rect(-3, 64, 6, 46, kWoodDeep, 2);
            b.Rect(-4, 108, 8, 14, kWoodDeep, 2);
            return;
        }
        const Rgb body = kOrange;
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, 0, 6);
                cairo_curve_to(cr, 26, 6, 26, 34, 14, 40);
                cairo_curve_to(cr, 22, 48, 20, 66, 0, 66);
                cairo_curve_to(cr, -20, 66, -22, 48, -14, 40);
                cairo_curve_to(cr, -26, 34, -26, 6, 0, 6);
                cairo_close_path(cr);
            },
            b.turn == 0 ? body : Shade(body, 0.25));
        if (b.turn == 0) {
            b.Disc(0, 44, 7, kWoodDeep);
            b.Rect(-8, 20, 16, 5, kWoodDeep, 2);
        }
        b.Rect(-3, 60, 6, 50, kWoodDeep, 2);
        b.Rect(-5, 108, 10, 14, kWoodDeep, 3);
        if (b.turn == 0)
            for (int i = -1; i <= 1; i += 2) b.Line(i * 1.2, 24, i * 1.2, 118, kPaper, 0.8);
    });
    m.Floor(-16, 16, -10, 10);
    return m;
}

Model ToyBox()
{
    Model m;
    m.Box(-40, 40, 0, 44, -26, 26, kSky, 4).marks = [](Brush& b) {
        // Stars are drawn only on the Front and Back faces.
        if (b.face != Face::Front && b.face != Face::Back) return;
        const Rgb stars[] = {kYellow, kPink, kMint};
        for (int i = 0; i < 3; ++i) {
            // Three stars 22 apart, at u -22, 0 and 22. The middle one is raised 6 (v 28 instead
            // of 22).
            const double cu = -22 + i * 22, cv = 22 + (i % 2) * 6;
            b.Shape(
                [&](cairo_t* cr) {
                    // Ten points 36° apart, alternating radius 9 and 4, make a five-pointed star.
                    // cairo_line_to with no current point acts as a move, so no separate move_to
                    // is needed.
                    for (int k = 0; k < 10; ++k) {
                        const double a = k * kPi / 5, r = k % 2 ? 4 : 9;
                        cairo_line_to(cr, cu + std::sin(a) * r, cv + std::cos(a) * r);
                    }
                    cairo_close_path(cr);
                },
                stars[i]);
        }
    };
    // A red ball with a white band, a yellow block, and the open lid standing up along -z.
    m.Ball(-14, 50, -4, 12, 11, kRed).marks = [](Brush& b) {
        if (b.face == Face::Front || b.face == Face::Back) b.Line(b.u0 + 2, 52, b.u1 - 2, 50, kPaper, 3);
    };
    m.Box(8, 30, 44, 60, -14, 6, kYellow, 3);
    m.Box(-42, 42, 44, 50, -28, -20, kBlue, 3);
    m.Box(-42, 42, 50, 84, -30, -26, kBlue, 4);
    return m;
}

Model Piano(Rgb body, Rgb trim)
{
    Model m;
    m.Box(-72, 72, 0, 124, -30, 0, body, 4).marks = [trim](Brush& b) {
        if (b.face != Face::Front) return;
        // The front has a music desk with a sheet of music at 88 to 116, and a lower panel at 8 to
        // 48.
        b.Rect(-60, 88, 120, 28, Shade(trim, 0.06), 4);
        b.Rect(-16, 96, 32, 16, kPaper, 1);
        for (int i = 0; i < 4; ++i) b.Line(-12, 100 + i * 3, 12, 100 + i * 3, kGrey, 1);
        b.Rect(-60, 8, 120, 40, Shade(trim, 0.06), 4);
    };
    m.Box(-72, 72, 68, 80, 0, 20, body, 3).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        b.Rect(-66, 2, 132, 16, kPaper, 1);
        // 22 white keys 6 apart. Black keys are skipped where i % 7 is 2 or 6, which leaves five
        // black keys in every seven whites.
        for (int i = 0; i < 22; ++i) b.Line(-66 + i * 6, 2, -66 + i * 6, 18, kGrey, 0.8);
        for (int i = 0; i < 22; ++i)
            if (i % 7 != 2 && i % 7 != 6) b.Rect(-64 + i * 6, 2, 3.5, 9, kCharcoal, 0, false);
    };
    // Two key-bed legs, a brass pedal box, and a gold ornament on the lid at x 46.
    for (double x : {-70.0, 64.0}) m.Box(x, x + 6, 0, 68, 14, 20, body, 2);
    m.Box(-20, 20, 2, 6, 8, 18, kBrass, 2);
    m.Cylinder(46, -14, 6, 124, 140, kGold, 1.1);
    m.Floor(-72, 72, -30, 20);
    return m;
}

// The extra pieces.

Model BeanBag(Rgb colour)
{
    Model m;
    m.frames = 2;
    m.Ball(0, 24, 0, 40, 24, colour).marks = [colour](Brush& b) {
        // The crease line is drawn on every face, including Top.
        b.Line(b.u0 + 12, 30, b.u1 - 14, 36, Shade(colour, 0.2), 2);
    };
    m.Ball(-4, 46, -8, 28, 14, colour);
    return m;
}

Model RockingChair()
{
    Model m;
    // Even turns show the rocker ends as two short posts. Odd turns show each rocker's full curve.
    m.Board(-26, 26, 0, 10, -34, 34, [](Brush& b) {
        if (b.turn % 2 == 0) {
            for (double u : {-22.0, 18.0}) b.Rect(u, 0, 5, 8, kWoodDark, 2);
            return;
        }
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -36, 10);
                cairo_curve_to(cr, -12, -4, 12, -4, 36, 10);
                cairo_line_to(cr, 34, 13);
                cairo_curve_to(cr, 12, 2, -12, 2, -34, 13);
                cairo_close_path(cr);
            },
            kWoodDark);
    });
    m.parts.back().z0 = 18;  // drawn in front of the legs it joins
    m.parts.back().z1 = 22;
    Chair(m, {.seat = 46, .back = 104, .frame = kWood, .pad = kSage});
    // Only parts whose shape is Shape::Box move, so every box Chair added rises 8 to stand on the
    // rockers. The arm boxes added after this loop keep their 54 to 72.
    for (Part& p : m.parts)
        if (p.shape == Shape::Box) p.y0 += 8, p.y1 += 8;
    for (double x : {-28.0, 24.0}) m.Box(x, x + 4, 54, 72, -18, 20, kWood, 2);
    m.Floor(-26, 26, -34, 34);
    return m;
}

Model Fireplace()
{
    Model m;
    // The surround is white. Its front has a charcoal arch for the opening, a log, and two flames
    // drawn orange then yellow.
    m.Box(-62, 62, 0, 104, -22, 10, kWhite, 2).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Shape([](cairo_t* cr) { ArchPath(cr, 34, 0, 84); }, kCharcoal);
        b.Rect(-22, 4, 44, 8, kWoodDark, 3);
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -20, 12);
                cairo_curve_to(cr, -24, 30, -8, 36, -10, 52);
                cairo_curve_to(cr, -2, 44, 2, 38, 0, 30);
                cairo_curve_to(cr, 8, 38, 10, 48, 12, 56);
                cairo_curve_to(cr, 22, 40, 24, 26, 20, 12);
                cairo_close_path(cr);
            },
            kOrange);
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -10, 12);
                cairo_curve_to(cr, -12, 24, -2, 28, 0, 38);
                cairo_curve_to(cr, 6, 28, 12, 22, 10, 12);
                cairo_close_path(cr);
            },
            kYellow);
        // Four bricks rising 20 apart up the left side. Every other brick is shifted 4 inward.
        for (int i = 0; i < 4; ++i) b.Rect(-60 + (i % 2) * 4, 20 + i * 20, 18, 8, Hex(0xEDE7E1), 1, false);
    };
    m.Box(-70, 70, 104, 112, -26, 14, kWood, 3);
    // Two candles on the mantel. A gold frame at x 20..52 holds a sky-blue picture.
    m.Cylinder(-50, -6, 4, 112, 130, kPaper);
    m.Cylinder(-40, -6, 4, 112, 124, kPaper);
    m.Box(20, 52, 112, 136, -14, -10, kGold, 2).marks = [](Brush& b) {
        if (b.face == Face::Front) b.Rect(b.u0 + 4, 116, b.u1 - b.u0 - 8, 16, kSky, 1);
    };
    return m;
}

Model Aquarium()
{
    Model m;
    m.Box(-56, 56, 0, 60, -22, 22, kCharcoal, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) Doors(b, 2, kCharcoal, kSteel, 5);
    };
    m.Box(-54, 54, 60, 122, -20, 20, Hex(0xA8DDEE), 2).marks = [](Brush& b) {
        if (b.face == Face::Top) return;
        // A sand strip 8 high runs along every side face. Plants and fish are then drawn only on
        // Front and Back.
        b.Rect(b.u0, 60, b.u1 - b.u0, 8, Hex(0xEBD9A8), 0, false);
        if (b.face != Face::Front && b.face != Face::Back) return;
        for (double u : {-40.0, 34.0}) {
            b.Line(u, 66, u - 4, 100, kLeafDark, 3);
            b.Line(u + 4, 66, u + 8, 94, kLeaf, 3);
        }
        const Rgb fish[] = {kOrange, kYellow, kPink};
        const double fu[] = {-14, 14, -2}, fv[] = {100, 86, 80};
        for (int i = 0; i < 3; ++i) {
            // Alternate fish face opposite ways, and the Back face flips them all again. The tail
            // is drawn 7 to 13 behind the body (against s) and the eye 4 ahead (along s).
            const double s = (i % 2 ? -1 : 1) * (b.face == Face::Back ? -1 : 1);
            b.Oval(fu[i], fv[i], 8, 5, fish[i]);
            b.Poly({{fu[i] - s * 7, fv[i]}, {fu[i] - s * 13, fv[i] + 5}, {fu[i] - s * 13, fv[i] - 5}}, fish[i]);
            b.Disc(fu[i] + s * 4, fv[i] + 1, 1.2, kCharcoal, false);
        }
        b.Disc(24, 108, 2, kPaper, false);
        b.Disc(27, 114, 1.5, kPaper, false);
    };
    m.Box(-56, 56, 122, 128, -22, 22, kCharcoal, 2);
    return m;
}

Model CoatStand()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 18, 0, 5, kWoodDark);
    m.Cylinder(0, 0, 3, 5, 164, kWoodDark);
    m.Ball(0, 166, 0, 5, 5, kWoodDark);
    m.Board(-30, 30, 60, 160, 4, 6, [](Brush& b) {
        // Odd turns mirror the board: the coat hangs on one hook and the hat on the other.
        const double s = b.turn % 2 ? -1 : 1;
        b.Line(0, 96, s * 18, 86, kWoodDark, 3);
        b.Line(0, 96, -s * 18, 86, kWoodDark, 3);
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, s * 14, 88);
                cairo_curve_to(cr, s * 28, 80, s * 30, 40, s * 24, 0);
                cairo_line_to(cr, s * 2, 0);
                cairo_curve_to(cr, s * 4, 40, s * 6, 80, s * 14, 88);
                cairo_close_path(cr);
            },
            kCoral);
        b.Line(s * 12, 70, s * 14, 8, Shade(kCoral, 0.25), 1.5);
        b.Oval(-s * 20, 80, 11, 4, kNavy);
        b.Rect(-s * 20 - 7, 82, 14, 9, kNavy, 4);
        b.Rect(-s * 20 - 7, 82, 14, 3, kRed, 0, false);
    });
    return m;
}

Model GrandfatherClock()
{
    Model m;
    m.Box(-26, 26, 0, 12, -17, 17, kWoodDeep, 2);
    // The trunk door shows a pendulum: a brass rod and bob.
    m.Box(-22, 22, 12, 124, -14, 14, kWoodDark, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(-12, 24, 24, 90, kWoodDeep, 4);
        b.Rect(-8, 30, 16, 70, Hex(0xF4E3B8), 3);
        b.Line(0, 100, 0, 50, kBrass, 2);
        b.Disc(0, 48, 7, kBrass);
    };
    m.Box(-26, 26, 124, 176, -17, 17, kWoodDark, 8).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Disc(0, 150, 20, kBrass);
        b.Disc(0, 150, 17, kPaper);
        // Twelve hour ticks 30° apart, each running from radius 13 to 15 around the face centred
        // at v 150.
        for (int i = 0; i < 12; ++i) {
            const double a = i * kPi / 6;
            b.Line(std::sin(a) * 13, 150 + std::cos(a) * 13, std::sin(a) * 15, 150 + std::cos(a) * 15, kCharcoal, 1.5);
        }
        // Two hands from the centre: a short one toward 8,154 and a longer one toward -2,162.
        b.Line(0, 150, 8, 154, kCharcoal, 2);
        b.Line(0, 150, -2, 162, kCharcoal, 1.5);
    };
    m.Box(-28, 28, 176, 184, -19, 19, kWoodDeep, 3);
    return m;
}

Model Sheepskin()
{
    Model m;
    m.frames = 1;
    m.Board(-66, 66, 0, 3, -46, 46, [](Brush& b) {
        // Fourteen curve segments of π/7 each go round a 56 by 28 ellipse. Each control point is
        // pushed out to 68 by 36 at the segment's mid angle, which scallops the edge.
        const auto cloud = [](cairo_t* cr, double dv) {
            for (int i = 0; i < 14; ++i) {
                const double a0 = i * kPi / 7, a1 = (i + 1) * kPi / 7;
                const double x0 = std::cos(a0) * 56, y0 = dv + std::sin(a0) * 28;
                const double x1 = std::cos(a1) * 56, y1 = dv + std::sin(a1) * 28;
                const double mx = std::cos((a0 + a1) / 2) * 68, my = dv + std::sin((a0 + a1) / 2) * 36;
                if (i == 0) cairo_move_to(cr, x0, y0);
                cairo_curve_to(cr, mx, my, mx, my, x1, y1);
            }
            cairo_close_path(cr);
        };
        // A darker copy 3 lower is drawn first, then the paper fleece over it.
        b.Shape([&](cairo_t* cr) { cloud(cr, -3); }, Hex(0xE2DCD0));
        b.Shape([&](cairo_t* cr) { cloud(cr, 0); }, kPaper);
        for (int i = 0; i < 7; ++i)
            b.Line(-40 + i * 13, -8 + (i % 3) * 6, -34 + i * 13, -4 + (i % 3) * 6, Hex(0xE5DDCC), 2);
    });
    return m;
}

Model OpenShelves()
{
    Model m;
    const Rgb items[] = {kTeal, kCoral, kYellow, kLilac};
    for (double x : {-44.0, 40.0})
        for (double z : {-18.0, 14.0}) m.Box(x, x + 4, 0, 164, z, z + 4, kWood, 1);
    for (int i = 0; i < 4; ++i) {
        // Shelves at y 10, 50, 90 and 130.
        const double y = 10 + i * 40;
        m.Box(-42, 42, y, y + 5, -17, 17, kWoodPale, 2);
        // Each item box shifts by (i * 17) % 40: 0, 17, 34 and then 51 % 40 = 11. This puts the
        // items at x -34, -17, 0 and -23.
        m.Box(-34 + (i * 17) % 40, -16 + (i * 17) % 40, y + 5, y + 22, -10, 4, items[i], 4);
    }
    // The pot stands on the second shelf, whose top is at 55. The bush is centred on the pot.
    m.Cylinder(24, -2, 6, 55, 67, kTerracotta, 1.15);
    Leaves(m, Foliage::Bush, 24, 65, 20, kLeaf, kLeaf, 24, -2);
    m.Floor(-44, 44, -18, 18);
    return m;
}

Model PetBed()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 40, 0, 20, kCoral, 1.0).marks = [](Brush& b) {
        // A cream cushion oval on the bed's top.
        if (b.face == Face::Top) b.Oval(0, 0, 30, 30, kCream, true);
    };
    m.Board(-36, 36, 20, 32, 4, 8, [](Brush& b) {
        const double s = b.turn % 2 ? -1 : 1;
        // The bone is drawn through an offset brush, 10 to one side and mirrored to the other side
        // on odd turns.
        Brush bone = b.Offset(s * 10, 0);
        bone.Rect(-12, 2, 24, 5, kPaper, 2);
        for (double u : {-12.0, 12.0}) {
            bone.Disc(u, 2, 3.5, kPaper);
            bone.Disc(u, 7, 3.5, kPaper);
        }
    });
    return m;
}

Model FloorCushions()
{
    Model m;
    m.frames = 2;
    m.Box(-30, 30, 0, 12, -30, 30, kTeal, 9).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Disc(0, 0, 3, Shade(kTeal, 0.3), false);
    };
    m.Box(-24, 26, 12, 24, -26, 24, kMustard, 9).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Disc(1, -1, 3, Shade(kMustard, 0.3), false);
    };
    return m;
}

Model BookStack()
{
    Model m;
    m.frames = 2;
    const Rgb covers[] = {kNavy, kRed, kMint, kMustard, kLilac};
    for (int i = 0; i < 5; ++i) {
        // Widths cycle 30, 27, 24 and depths alternate 22 and 20. Each book shifts ±3 in x and is
        // 8 tall, so the stack reaches 40, where the mug stands.
        const double w = 30 - (i % 3) * 3, d = 22 - (i % 2) * 2, o = (i % 2 ? 3 : -3);
        m.Box(-w + o, w + o, i * 8, i * 8 + 8, -d, d, covers[i], 2).marks = [](Brush& b) {
            if (b.face != Face::Top) b.Line(b.u0 + 3, b.v0 + 4, b.u1 - 3, b.v0 + 4, kPaper, 1.5);
        };
    }
    m.Cylinder(8, 0, 8, 40, 54, kWhite);
    return m;
}

Model Skateboard()
{
    Model m;
    m.frames = 2;
    for (double x : {-30.0, 30.0})
        for (double z : {-8.0, 8.0}) m.Ball(x, 4, z, 4, 4, kYellow);
    m.Box(-46, 46, 8, 12, -12, 12, kPlum, 10).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Rect(-40, -10, 80, 20, kCharcoal, 8, false);
        if (b.face == Face::Top) b.Line(-20, 0, 20, 0, kOrange, 4);
    };
    return m;
}

Model TubChair(Rgb body, Rgb cushion, const Marks& print)
{
    Model m;
    // Only the size, colours and seat count are given here; the other Sofa settings are left at
    // their defaults.
    Sofa(m, {.width = 88, .depth = 78, .body = body, .cushion = cushion, .legs = kBrass, .seats = 1, .backHeight = 72,
             .armHeight = 60});
    for (Part& p : m.parts)
        if (p.colour.r == body.r && p.colour.g == body.g && p.colour.b == body.b && p.y1 > 40) p.radius = 14;
    // The cushion box takes the caller's print as its marks.
    m.Box(-16, 16, 46, 64, -20, -14, cushion, 6).marks = print;
    return m;
}

Model Treadmill()
{
    Model m;
    // The deck has a belt inset on its top.
    m.Box(-80, 70, 0, 12, -26, 26, kLightGrey, 4).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Rect(-72, -20, 136, 40, kCharcoal, 3, false);
    };
    // Two uprights at the -x end rise to 112 and carry the console box (104 to 130). Two handrails
    // at 96 to 100 reach toward +x.
    for (double z : {-26.0, 22.0}) m.Box(-80, -74, 12, 112, z, z + 4, kSteel, 2);
    m.Box(-86, -70, 104, 130, -28, 28, kLightGrey, 4).marks = [](Brush& b) {
        if (b.face == Face::Left || b.face == Face::Right) b.Rect(b.u0 + 10, 110, b.u1 - b.u0 - 20, 14, kTeal, 2);
        if (b.face == Face::Front || b.face == Face::Back) b.Disc((b.u0 + b.u1) / 2, 117, 4, kTeal);
    };
    for (double z : {-28.0, 24.0}) m.Box(-74, -36, 96, 100, z, z + 4, kSteel, 2);
    return m;
}

Model Easel()
{
    Model m;
    m.Board(-40, 40, 0, 160, -16, 16, [](Brush& b) {
        const bool side = b.turn % 2 == 1;
        // Side turns draw the legs converging at the top and the canvas edge. s mirrors turn 3
        // against turn 1.
        if (side) {
            const double s = b.turn == 1 ? 1 : -1;
            b.Line(-s * 16, 0, s * 4, 156, kWood, 4);
            b.Line(s * 18, 0, s * 4, 156, kWood, 4);
            b.Rect(-s * 2 - 3, 70, 6, 70, kPaper, 1);
            return;
        }
        b.Line(-28, 0, 0, 158, kWood, 4);
        b.Line(28, 0, 0, 158, kWood, 4);
        b.Rect(-34, 64, 68, 6, kWood, 2);
        // Turn 0 shows the painting on the canvas. Turn 2 shows its cream back with a brace across
        // it.
        if (b.turn == 0) {
            b.Rect(-30, 70, 60, 72, kPaper, 2);
            b.Rect(-26, 74, 52, 64, kSky, 0, false);
            b.Disc(10, 124, 8, kYellow, false);
            b.Poly({{-26, 74}, {-8, 110}, {8, 86}, {26, 74}}, kLeaf, false);
        } else {
            b.Rect(-30, 70, 60, 72, kCream, 2);
            b.Line(-30, 106, 30, 106, kWood, 3);
        }
    });
    m.Floor(-30, 30, -16, 16);
    return m;
}

Model Globe()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 16, 0, 5, kWoodDark);
    m.Cylinder(0, 0, 3, 5, 36, kWoodDark);
    m.Ball(0, 60, 0, 24, 24, kBlue).marks = [](Brush& b) {
        // Odd turns mirror the continent and the island.
        const double s = b.turn % 2 ? -1 : 1;
        b.Shape(
            [s](cairo_t* cr) {
                cairo_move_to(cr, -14 * s, 72);
                cairo_curve_to(cr, -4 * s, 80, 8 * s, 74, 4 * s, 66);
                cairo_curve_to(cr, 0, 58, -6 * s, 62, -10 * s, 54);
                cairo_curve_to(cr, -18 * s, 58, -20 * s, 66, -14 * s, 72);
                cairo_close_path(cr);
                // The island circle starts a new sub-path, so it is not joined to the continent's
                // outline.
                cairo_new_sub_path(cr);
                cairo_arc(cr, 12 * s, 50, 7, 0, 2 * kPi);
            },
            kLeaf, false);
    };
    // The brass meridian, behind the globe: it shows where it reaches past the globe's edge.
    m.Board(-30, 30, 30, 90, -1, 1, [](Brush& b) {
        b.Shape(
            [](cairo_t* cr) {
                // An outer arc of radius 29 and an inner arc of radius 25 both span -0.6π to 0.6π,
                // a 216° band. Its centre is at v 30, half the board's 60-unit height.
                cairo_arc(cr, 0, 30, 29, -kPi * 0.6, kPi * 0.6);
                cairo_arc_negative(cr, 0, 30, 25, kPi * 0.6, -kPi * 0.6);
                cairo_close_path(cr);
            },
            kBrass);
    });
    return m;
}

Model IroningBoard()
{
    Model m;
    m.Board(-60, 60, 0, 80, -2, 2, [](Brush& b) {
        // Crossed legs along the board, seen edge on after a quarter turn.
        const double spread = b.turn % 2 ? 10 : 30;
        b.Line(-spread, 0, spread, 76, kDarkGrey, 3);
        b.Line(spread, 0, -spread, 76, kDarkGrey, 3);
    });
    m.Box(-62, 62, 76, 82, -15, 15, kSky, 12).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        for (int i = 0; i < 6; ++i) b.Disc(-48 + i * 18, (i % 2) * 8 - 4, 3, kPaper, false);
    };
    // An iron on the board: a body (82 to 90) and a handle (90 to 96).
    m.Box(-40, -14, 82, 90, -8, 8, kPink, 4);
    m.Box(-36, -24, 90, 96, -2, 2, kPink, 2);
    m.Floor(-60, 60, -15, 15);
    return m;
}

Model ChristmasTree()
{
    Model m;
    m.frames = 2;
    m.Box(-16, 16, 0, 20, -16, 16, kRed, 3);
    m.Board(-46, 46, 20, 160, -2, 2, [](Brush& b) {
        const double s = b.turn % 2 ? -1 : 1;
        for (int tier = 0; tier < 3; ++tier) {
            // Tiers have bases at 4, 40 and 76, half-widths 44, 33 and 22, and tips at 68, 96 and
            // 124. Tier colours alternate dark and light.
            const double base = 4 + tier * 36, hw = 44 - tier * 11, top = base + 64 - tier * 8;
            b.Shape(
                [&](cairo_t* cr) {
                    cairo_move_to(cr, -hw, base);
                    cairo_line_to(cr, 0, top);
                    cairo_line_to(cr, hw, base);
                    cairo_curve_to(cr, hw * 0.3, base - 6, -hw * 0.3, base - 6, -hw, base);
                    cairo_close_path(cr);
                },
                tier % 2 ? kLeaf : kLeafDark);
        }
        const Rgb baubles[] = {kRed, kGold, kSky, kPink};
        const double bu[] = {-24, 18, -6, 24, -14, 8, -2}, bv[] = {10, 14, 30, 40, 52, 62, 84};
        // Seven baubles cycle through four colours. Their u positions mirror on odd turns.
        for (int i = 0; i < 7; ++i) b.Disc(s * bu[i], bv[i], 4, baubles[i % 4]);
        // A five-pointed star at v 128, just above the top tier's tip at 124.
        b.Shape(
            [](cairo_t* cr) {
                for (int k = 0; k < 10; ++k) {
                    const double a = k * kPi / 5, r = k % 2 ? 4 : 10;
                    cairo_line_to(cr, std::sin(a) * r, 128 + std::cos(a) * r);
                }
                cairo_close_path(cr);
            },
            kYellow);
    });
    m.Floor(-30, 30, -20, 20);
    return m;
}


// Wall items of the extra pieces, and the door.

Model WallTv()
{
    Model m;
    WallItem(m, 136, 82, [](Brush& b) {
        // A charcoal frame with the screen inset 5 and a red standby light below it.
        b.Rect(-66, 4, 132, 76, kCharcoal, 4);
        Screen(b, -61, 9, 122, 66, Hex(0x3F5F8F));
        b.Disc(0, 6.5, 1.5, kRed, false);
    });
    return m;
}

Model Dartboard()
{
    Model m;
    WallItem(m, 70, 70, [](Brush& b) {
        b.Disc(0, 35, 33, kCharcoal);
        // Twenty wedges of π/10 each alternate cream and charcoal inside radius 27. Two ring
        // outlines and a bull follow, then a dart at 8..22.
        for (int i = 0; i < 20; ++i) {
            const double a0 = i * kPi / 10, a1 = (i + 1) * kPi / 10;
            b.Shape(
                [&](cairo_t* cr) {
                    cairo_move_to(cr, 0, 35);
                    cairo_arc(cr, 0, 35, 27, a0, a1);
                    cairo_close_path(cr);
                },
                i % 2 ? kCream : kCharcoal, false);
        }
        b.Stroke([](cairo_t* cr) { cairo_arc(cr, 0, 35, 27, 0, 2 * kPi); });
        b.Stroke([](cairo_t* cr) { cairo_arc(cr, 0, 35, 17, 0, 2 * kPi); });
        b.Disc(0, 35, 5, kLeaf);
        b.Disc(0, 35, 2.5, kRed, false);
        b.Line(8, 42, 22, 56, kRed, 2);
        b.Poly({{20, 54}, {26, 54}, {22, 60}}, kYellow);
    });
    return m;
}

Model Bunting()
{
    Model m;
    WallItem(m, 150, 46, [](Brush& b) {
        // The string is a curve from v 40 at u ±72, with both control points at v 26.
        b.Stroke([](cairo_t* cr) {
            cairo_move_to(cr, -72, 40);
            cairo_curve_to(cr, -30, 26, 30, 26, 72, 40);
        });
        const Rgb flags[] = {kPink, kYellow, kMint, kBlue, kLilac, kCoral, kTeal};
        for (int i = 0; i < 7; ++i) {
            // Flags 20 apart from u -60. t maps u onto 0..1 along the string, and v dips by 13.6 ×
            // (1 - (2t - 1)²). So v is 26.4 at u 0 and about 35.8 at u ±60.
            const double u = -60 + i * 20, t = (u + 72) / 144;
            const double v = 40 - 4 * (1 - (2 * t - 1) * (2 * t - 1)) * 3.4;
            b.Poly({{u - 8, v}, {u + 8, v}, {u, v - 24}}, flags[i]);
        }
    });
    return m;
}

Model Corkboard()
{
    Model m;
    WallItem(m, 96, 70, [](Brush& b) {
        // A wooden frame, a cork field, and four notes at fixed spots. Each note has two writing
        // lines and a red pin.
        b.Rect(-46, 4, 92, 62, kWood, 3);
        b.Rect(-41, 9, 82, 52, Hex(0xD9B282), 1);
        const Rgb notes[] = {kYellow, kPink, kSky, kMint};
        const double nu[] = {-34, -8, 16, -26}, nv[] = {36, 40, 30, 14};
        for (int i = 0; i < 4; ++i) {
            b.Rect(nu[i], nv[i], 20, 18, notes[i], 1);
            b.Line(nu[i] + 3, nv[i] + 11, nu[i] + 16, nv[i] + 11, kGrey, 1);
            b.Line(nu[i] + 3, nv[i] + 6, nu[i] + 12, nv[i] + 6, kGrey, 1);
            b.Disc(nu[i] + 10, nv[i] + 16, 2.2, kRed, false);
        }
        // A white photo card. Its picture is drawn through an offset brush.
        b.Rect(0, 12, 24, 18, kPaper, 1);
        Brush photo = b.Offset(0, 0);
        photo.Rect(3, 15, 18, 12, kSky, 0, false);
        photo.Disc(12, 19, 4, kLeaf, false);
    });
    return m;
}

// The door of o21_3 and oDoor: frame 1 hangs it from the other side.
Model Door()
{
    Model m;
    WallItem(
        m, 94, 170,
        [](Brush& b) {
            // Turn 1 flips s, moving the knob from u 28 to -28 and the hinges to the opposite
            // edge.
            const double s = b.turn == 1 ? -1 : 1;
            b.Rect(-45, 0, 90, 168, kWhite, 3);
            b.Rect(-38, 0, 76, 160, kWood, 2);
            // A 2 by 2 grid of raised panels. The lower row is 62 tall from v 14, the upper row 58
            // tall from v 86.
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) b.Rect(-30 + c * 32, 14 + r * 72, 28, 62 - r * 4, Shade(kWood, 0.12), 3);
            b.Disc(s * 28, 80, 4.5, kBrass);
            b.Rect(s * 28 - 2, 72, 4, 4, kBrass, 1, false);
            for (double v : {20.0, 140.0}) b.Rect(-s * 38 - 2, v, 4, 12, kBrass, 1);
        },
        2);
    return m;
}

}  // namespace

void AddLightsAndExtras(Catalogue& c)
{
    // Keys map to builders as in the kitchen catalogue. Parameterised builders are wrapped in
    // captureless lambdas.
    c["o16_1"] = TvStand;
    c["o16_2"] = SideTableLamp;
    c["o16_3"] = Speaker;
    c["o16_4"] = FloorLamp;
    c["o16_5"] = MediaWall;
    c["o16_6"] = RetroTv;
    c["o16_7"] = Stereo;
    c["o16_8"] = LavaLamp;
    c["o16_9"] = Arcade;
    c["o16_10"] = StandingFan;
    c["o16_11"] = Jukebox;
    c["o16_12"] = TripodLamp;
    c["o16_13"] = ComputerDesk;

    c["o17_1"] = Teddy;
    c["o17_2"] = RockingHorse;
    c["o17_3"] = DrumKit;
    c["o17_4"] = Guitar;
    c["o17_5"] = ToyBox;
    c["o17_6"] = [] { return Piano(kWoodDark, kWood); };
    c["o17_6_1"] = [] { return Piano(kWhite, kLightGrey); };

    c["o20_1"] = [] { return BeanBag(kPlum); };
    c["o20_2"] = RockingChair;
    c["o20_3"] = Fireplace;
    c["o20_4"] = Aquarium;
    c["o20_5"] = CoatStand;
    c["o20_6"] = GrandfatherClock;
    c["o20_7"] = Sheepskin;
    c["o20_8"] = WallTv;
    c["o20_9"] = OpenShelves;

    c["o21_1"] = PetBed;
    c["o21_2"] = Dartboard;
    c["o21_3"] = Door;
    // Both door keys share the one Door builder.
    c["oDoor"] = Door;
    c["o21_4"] = FloorCushions;
    c["o21_5"] = BookStack;
    c["o21_6"] = Skateboard;

    // A Marks that draws nothing, passed to TubChair so the cushion stays plain.
    const auto plain = [](Brush&) {};
    c["o22_1"] = [plain] { return TubChair(kCoral, kPeach, plain); };
    c["o22_2"] = [] {
        return TubChair(kTeal, kMint, [](Brush& b) {
            if (b.face == Face::Front) b.Disc(0, 55, 5, kWhite, false);
        });
    };
    c["o22_3"] = [] {
        return TubChair(kMustard, kYellow, [](Brush& b) {
            if (b.face == Face::Front) b.Line(b.u0 + 4, 55, b.u1 - 4, 55, kWhite, 3);
        });
    };
    c["o22_4"] = [] {
        return TubChair(kLilac, Hex(0xE4D8F4), [](Brush& b) {
            if (b.face == Face::Front)
                for (int i = 0; i < 3; ++i) b.Disc(-8 + i * 8, 55, 2, kPlum, false);
        });
    };

    c["o22_5"] = Bunting;
    c["o22_6"] = Corkboard;

    c["o23_1"] = Treadmill;
    c["o23_2"] = Easel;
    c["o23_3"] = Globe;
    c["o23_5"] = IroningBoard;
    c["o23_6"] = ChristmasTree;
}

}  // namespace art::furniture
