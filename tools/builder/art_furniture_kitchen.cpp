// The kitchen and dining room (8) and the bathroom (14).
#include <cmath>
#include <numbers>

#include "builder/furniture_shapes.h"

namespace art::furniture {

using namespace colour;

namespace {

// Shared height and depth of every base cabinet in this file. Worktops end at y = kCounter (84),
// so anything standing on a counter starts there. The hutch's shelf marks also use it as an
// absolute v height.
constexpr double kCounter = 84, kCounterDepth = 60;

// A base cabinet with a worktop; `front` paints its face.
void BaseCabinet(Model& m, double width, Rgb body, Rgb top, Marks front)
{
    // Adds three parts in a fixed order: a charcoal plinth from 0 to 8, the body from 8 to
    // kCounter - 5 = 79 carrying `front`, then the worktop from 79 to 84. The worktop overhangs
    // the body by 1 on each side in x. Because the worktop is added last, callers reach it with
    // m.parts.back(). The plinth is inset 3 from each x end and stops 4 short of the body on the
    // +z side.
    const double hw = width / 2, hd = kCounterDepth / 2;
    m.Box(-hw + 3, hw - 3, 0, 8, -hd + 2, hd - 6, kCharcoal, 1);
    // `front` is moved into the body's marks, so the caller's Marks object is left moved-from.
    m.Box(-hw + 1, hw - 1, 8, kCounter - 5, -hd + 2, hd - 2, body, 3).marks = std::move(front);
    m.Box(-hw, hw, kCounter - 5, kCounter, -hd, hd, top, 2);
}

// Returns a Marks that draws two doors and one drawer row on the front face. The doors span v0 + 4
// to v1 - 22, which leaves a 2-unit gap below a drawer band from v1 - 20 to v1.
Marks DoorAndDrawer(Rgb body, Rgb knob)
{
    return [body, knob](Brush& b) {
        // Side, back and top faces of the cabinet stay plain.
        if (b.face != Face::Front) return;
        Doors(b, 2, body, knob, 4, b.v0 + 4, b.v1 - 22);
        const double bottom = b.v0;
        // DrawerRows gets no range argument here, so the brush's v0 is raised temporarily to
        // confine the drawer to the top 20 units. It is restored afterwards so the brush leaves
        // with the bounds it arrived with.
        b.v0 = b.v1 - 20;
        DrawerRows(b, 1, 1, body, knob, 3);
        b.v0 = bottom;
    };
}

Model Counter(Rgb body, Rgb top)
{
    Model m;
    // On top of the mint cabinet: a 26-tall splashback along the worktop's -z edge (z -30 to -27),
    // and two canisters standing on the worktop at y 84.
    BaseCabinet(m, 64, body, top, DoorAndDrawer(body, kSteel));
    m.Box(-30, 30, kCounter, kCounter + 26, -30, -27, Hex(0xE9F1F4), 1);
    m.Cylinder(-12, -14, 7, kCounter, kCounter + 14, kWhite, 1.1);
    m.Cylinder(14, -12, 8, kCounter, kCounter + 20, kRed, 0.85);
    return m;
}

Model SinkCounter()
{
    Model m;
    BaseCabinet(m, 64, kMint, kLightGrey, DoorAndDrawer(kMint, kSteel));
    // The last part BaseCabinet added is the worktop, so this replaces only the worktop's marks.
    // It paints a steel sink with a glass basin inset 4 on the top face, while the body keeps its
    // door-and-drawer front.
    m.parts.back().marks = [](Brush& b) {
        if (b.face == Face::Top) b.Rect(-20, -14, 40, 26, kSteel, 5);
        if (b.face == Face::Top) b.Rect(-16, -10, 32, 18, kGlass, 3, false);
    };
    // The tap is two boxes: a riser from 84 to 108 near the -z edge, and a spout from 102 to 108
    // reaching from z -24 to -9 over the basin.
    m.Box(-3, 3, kCounter, kCounter + 24, -26, -21, kMetal, 2);
    m.Box(-3, 3, kCounter + 18, kCounter + 24, -24, -9, kMetal, 2);
    return m;
}

Model DrawerCounter()
{
    Model m;
    BaseCabinet(m, 64, kWhite, kWood, [](Brush& b) {
        if (b.face == Face::Front) DrawerRows(b, 3, 1, kWhite, kSteel, 4);
    });
    // A chopping board 4 units thick lying on the worktop, with a jar at x 18.
    m.Box(-24, 4, kCounter, kCounter + 4, -14, 10, kWoodDark, 2);
    m.Cylinder(18, -8, 6, kCounter, kCounter + 18, kPeach, 0.9);
    return m;
}

Model MicrowaveCounter()
{
    Model m;
    BaseCabinet(m, 64, kBlue, kLightGrey, DoorAndDrawer(kBlue, kSteel));
    // The microwave sits on the worktop. Its front shows a dark door with a screen window, a
    // sky-blue panel 11 in from u1, and two buttons 5 apart at v0 + 7 and v0 + 12.
    m.Box(-26, 24, kCounter, kCounter + 30, -22, 14, kWhite, 4).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(b.u0 + 4, b.v0 + 4, 32, 22, kCharcoal, 3);
        b.Rect(b.u0 + 8, b.v0 + 8, 18, 14, kScreen, 2, false);
        b.Rect(b.u1 - 11, b.v0 + 16, 7, 8, kSky, 1);
        for (int i = 0; i < 2; ++i) b.Disc(b.u1 - 7.5, b.v0 + 7 + i * 5, 1.6, kDarkGrey, false);
    };
    return m;
}

Model Cooker(Rgb body, Rgb trim)
{
    Model m;
    // No BaseCabinet here: the body runs straight from the 6-high plinth to counter height (6 to
    // 84). A 16-high splashback is added along the -z edge.
    m.Box(-31, 31, 0, 6, -28, 26, kCharcoal, 1);
    m.Box(-32, 32, 6, kCounter, -30, 30, body, 4).marks = [body, trim](Brush& b) {
        if (b.face == Face::Front) {
            // The oven door panel is inset 5 from each side and is 52 tall. Inside it are a dark
            // window inset 12 and a trim bar 48 above v0.
            b.Rect(b.u0 + 5, b.v0 + 6, b.u1 - b.u0 - 10, 52, Shade(body, 0.05), 4);
            b.Rect(b.u0 + 12, b.v0 + 14, b.u1 - b.u0 - 24, 28, kCharcoal, 3);
            b.Rect(b.u0 + 10, b.v0 + 48, b.u1 - b.u0 - 20, 4, trim, 2);
            // Four knobs 13 apart starting at u0 + 12 cover 39 units, 10 below the top of the
            // face.
            for (int i = 0; i < 4; ++i) b.Disc(b.u0 + 12 + i * 13, b.v1 - 10, 3.5, trim);
        }
        if (b.face == Face::Top) {
            // i % 2 picks x = ±14 and i / 2 picks the second coordinate ±12. So i = 0..3 gives
            // (-14,-12), (14,-12), (-14,12), (14,12), the four hob rings. Each ring is drawn as a
            // radius-10 disc, then a radius-5 inner disc in the next loop.
            for (int i = 0; i < 4; ++i) b.Disc(i % 2 ? 14 : -14, i / 2 ? 12 : -12, 10, kCharcoal);
            for (int i = 0; i < 4; ++i) b.Disc(i % 2 ? 14 : -14, i / 2 ? 12 : -12, 5, kDarkGrey, false);
        }
    };
    m.Box(-32, 32, kCounter, kCounter + 16, -30, -24, body, 3);
    return m;
}

Model Fridge(double width, double height, Rgb body, bool twoDoors)
{
    Model m;
    // The fridge is a single box, so its front marks can be replaced through m.parts.back(), as
    // the o8_16 entry does. Heights of panels and handles scale with `height`.
    const double hw = width / 2;
    m.Box(-hw, hw, 0, height, -30, 30, body, 6).marks = [body, height, twoDoors](Brush& b) {
        if (b.face != Face::Front) return;
        if (twoDoors) {
            Doors(b, 2, body, body, 4);
            // Two-door: handles 4 wide sit either side of the centre line, at mid - 8 and mid + 4.
            // Each is height * 0.45 tall, so 77.4 for height 172, starting 40 above v0.
            const double mid = (b.u0 + b.u1) / 2;
            b.Rect(mid - 8, b.v0 + 40, 4, height * 0.45, kSteel, 2);
            b.Rect(mid + 4, b.v0 + 40, 4, height * 0.45, kSteel, 2);
            // The dispenser panel and its window sit on the left door at height * 0.55, a raw
            // height rather than an offset from v0.
            b.Rect(b.u0 + 12, height * 0.55, 22, 30, kCharcoal, 3);
            b.Rect(b.u0 + 17, height * 0.55 + 6, 12, 10, kSky, 2, false);
        } else {
            // Single door: a freezer door height * 0.32 tall above v0 + 4, and a fridge door
            // height * 0.64 - 12 tall from v0 + 8 + height * 0.32. For height 164 these are 52.48
            // and 92.96, with a 4-unit gap between them.
            b.Rect(b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, height * 0.32, body, 4);
            b.Rect(b.u0 + 4, b.v0 + 8 + height * 0.32, b.u1 - b.u0 - 8, height * 0.64 - 12, body, 4);
            // The freezer handle ends 4 below the gap (v0 + 30.48 to v0 + 48.48 at height 164).
            // The fridge handle starts 10 above the gap.
            b.Rect(b.u1 - 14, b.v0 + height * 0.32 - 22, 5, 18, kSteel, 2);
            b.Rect(b.u1 - 14, b.v0 + height * 0.32 + 14, 5, 30, kSteel, 2);
            b.Disc(b.u0 + 18, height * 0.75, 4, kRed);
            b.Rect(b.u0 + 26, height * 0.7, 12, 14, kYellow, 1);
        }
    };
    return m;
}

Model Dishwasher()
{
    Model m;
    BaseCabinet(m, 64, kWhite, kLightGrey, [](Brush& b) {
        if (b.face != Face::Front) return;
        // One tall door covers the front up to 22 below v1. Above it is a 12-high control strip,
        // with a handle bar between 26 and 21 below v1.
        b.Rect(b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, b.v1 - b.v0 - 22, kWhite, 3);
        b.Rect(b.u0 + 4, b.v1 - 16, b.u1 - b.u0 - 8, 12, kLightGrey, 2);
        b.Rect(b.u0 + 14, b.v1 - 26, b.u1 - b.u0 - 28, 5, kSteel, 2);
        b.Disc(b.u1 - 12, b.v1 - 10, 2.5, kTeal, false);
        b.Rect(b.u0 + 10, b.v1 - 12, 14, 4, kTeal, 1, false);
    });
    return m;
}

Model Island()
{
    Model m;
    m.frames = 2;
    // The plinth is inset 2 from the body on every side. The white worktop (84 to 90) overhangs
    // the body by 8 in both x and z.
    m.Box(-66, 66, 0, 8, -28, 28, kCharcoal, 1);
    m.Box(-68, 68, 8, 84, -30, 30, kNavy, 3).marks = [](Brush& b) {
        // Four doors are painted on both the Front and Back faces, so the island shows cabinet
        // doors from either side.
        if (b.face == Face::Front || b.face == Face::Back) Doors(b, 4, kNavy, kBrass, 4);
    };
    m.Box(-76, 76, 84, 90, -38, 38, kWhite, 3);
    // A fruit bowl on the worktop holding three balls.
    m.Cylinder(-30, 0, 16, 90, 96, kWhite, 1.2);
    m.Ball(-34, 101, -2, 6, 5, kOrange);
    m.Ball(-26, 102, 2, 6, 6, kRed);
    m.Ball(-30, 106, -6, 5, 5, kLeafLight);
    return m;
}

Model DiningTable()
{
    Model m;
    m.frames = 2;
    // The mark goes on whichever part Table added last and paints only its Top face: a 24-wide
    // cream runner across the full 150 length.
    Table(m, 150, 86, 72, kWood, kWoodDark);
    m.parts.back().marks = [](Brush& b) {
        if (b.face == Face::Top) b.Rect(-75, -12, 150, 24, kCream, 0, false);
    };
    m.Cylinder(0, 0, 15, 72, 80, kWhite, 1.25);
    m.Ball(-6, 85, -2, 6, 5, kOrange);
    m.Ball(6, 86, 0, 6, 6, kLeafLight);
    return m;
}

Model RoundDining()
{
    Model m;
    m.frames = 2;
    RoundTable(m, 50, 72, kWoodPale, kWoodDark);
    m.Cylinder(10, -6, 6, 72, 90, kGlass, 0.8);
    // The last two arguments match the vase's centre (10, -6), so the flowers grow from the vase,
    // which ends at 90.
    Leaves(m, Foliage::Flowers, 24, 88, 22, kLeaf, kPink, 10, -6);
    return m;
}

Model Stool()
{
    Model m;
    // A base disc, a pole from 4 to 68, and a footrest box from 28 to 32 at z 8 to 14. Above them
    // are the seat from 68 to 76 and a backrest from 76 to 100 along the -z edge.
    m.Cylinder(0, 0, 20, 0, 4, kSteel);
    m.Cylinder(0, 0, 3.5, 4, 68, kSteel);
    m.Box(-14, 14, 28, 32, 8, 14, kSteel, 2);
    m.Cylinder(0, 0, 19, 68, 76, kRed);
    m.Box(-16, 16, 76, 100, -19, -14, kRed, 6);
    return m;
}

Model Bench()
{
    Model m;
    m.frames = 2;
    // The seat board starts at 40, where the legs end.
    Legs(m, -64, 64, -18, 18, 40, kWoodDark, 7, 4);
    m.Box(-64, 64, 40, 46, -18, 18, kWood, 3);
    return m;
}

Model BistroTable()
{
    Model m;
    m.frames = 2;
    m.Box(-18, 18, 0, 4, -18, 18, kCharcoal, 3);
    m.Cylinder(0, 0, 4, 4, 66, kCharcoal);
    m.Box(-36, 36, 66, 72, -36, 36, kMint, 4);
    m.Cylinder(-6, 0, 7, 72, 80, kWhite, 1.1);
    return m;
}

Model Hutch()
{
    Model m;
    // A 104-wide base with three doors. On it stands an upper case 100 wide, from counter height
    // to 176, set back to z -28..-8. A cornice (176 to 181) overhangs the upper case by 3 in x.
    BaseCabinet(m, 104, kMint, kWood, [](Brush& b) {
        if (b.face == Face::Front) Doors(b, 3, kMint, kBrass, 5);
    });
    m.Box(-50, 50, kCounter, 176, -28, -8, kMint, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        // The v values in this mark are absolute heights built from kCounter, not offsets from
        // b.v0.
        b.Rect(b.u0 + 5, kCounter + 4, b.u1 - b.u0 - 10, 84, Shade(kMint, 0.3), 2);
        // Plate colours cycle with (i + row) % 4, so row 1 is shifted one colour along. Row 0 is
        // white, blue, pink, yellow, white; row 1 is blue, pink, yellow, white, blue.
        const Rgb plates[] = {kWhite, kBlue, kPink, kYellow};
        for (int row = 0; row < 2; ++row) {
            // One mint rail per row, at v 125 and 165.
            b.Rect(b.u0 + 5, kCounter + 44 + row * 40 - 3, b.u1 - b.u0 - 10, 4, kMint, 0);
            for (int i = 0; i < 5; ++i) {
                // Five plates 17 apart from u0 + 16. The row centres are at v 106 and 146.
                const double u = b.u0 + 16 + i * 17, v = kCounter + 22 + row * 40;
                b.Disc(u, v, 8, plates[(i + row) % 4]);
                b.Disc(u, v, 4, Shade(plates[(i + row) % 4], 0.12), false);
            }
        }
    };
    m.Box(-53, 53, 176, 181, -30, -6, kMint, 2);
    return m;
}

Model KitchenBin()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 17, 0, 52, kMetal, 1.0);
    // The lid is 1 wider than the body, and a charcoal pedal box sits on the +z side at the floor.
    m.Cylinder(0, 0, 18, 52, 58, kSteel, 0.95);
    m.Box(-7, 7, 0, 5, 14, 22, kCharcoal, 2);
    return m;
}

Model Trolley()
{
    Model m;
    // Four gold posts at x -30 and 24, z -18 and 14, each 5 by 4 and rising from 6 to 76. Each has
    // a charcoal castor ball below it at y 4.
    for (double x : {-30.0, 24.0})
        for (double z : {-18.0, 14.0}) {
            m.Box(x, x + 5, 6, 76, z, z + 4, kGold, 1);
            m.Ball(x + 2.5, 4, z + 2, 4, 4, kCharcoal);
        }
    // Two shelves, at 18 to 22 and 72 to 76. A handle bar (74 to 78) reaches past the -x end.
    m.Box(-32, 32, 18, 22, -20, 20, kWhite, 2);
    m.Box(-32, 32, 72, 76, -20, 20, kWhite, 2);
    m.Box(-40, -30, 74, 78, -18, 18, kGold, 2);
    // A pink teapot with a knob on top and a box spout, standing on the upper shelf beside two
    // cups. A yellow pot sits on the lower shelf at 22.
    m.Ball(8, 86, -2, 10, 10, kPink).marks = [](Brush& b) { b.Disc(8, 96, 2.5, kPink); };
    m.Box(17, 24, 84, 88, -3, -1, kPink, 1);
    m.Cylinder(-14, 4, 5, 76, 84, kWhite, 1.1);
    m.Cylinder(-4, -8, 5, 76, 84, kWhite, 1.1);
    m.Cylinder(0, 0, 10, 22, 32, kYellow, 0.9);
    return m;
}

Model KitchenRunner()
{
    Model m;
    RugRect(m, 180, 64, kCream, [](Brush& b) {
        if (b.face != Face::Top) return;
        const Rgb stripes[] = {kRed, kNavy, kMustard};
        // Nine stripes 19 apart start at u -80, so the last one runs from 72 to 79. Colours repeat
        // every three stripes.
        for (int i = 0; i < 9; ++i) b.Rect(-80 + i * 19, -32, 7, 64, stripes[i % 3], 0, false);
    });
    return m;
}

Model DiningChair(Rgb frame, Rgb pad, bool padded)
{
    Model m;
    // Fields not named here take Chair's defaults.
    Chair(m, {.frame = frame, .pad = pad, .padded = padded});
    return m;
}

// The bathroom.

Model Bathtub(Rgb body, bool clawFeet)
{
    Model m;
    // clawFeet lifts the tub 12 so the four gold feet (x -66 and 66, z -26 and 24) sit beneath it.
    // It also rounds the tub's corners with radius 22 instead of 6.
    const double hw = 80, hd = 36, y0 = clawFeet ? 12 : 0;
    if (clawFeet)
        for (double x : {-68.0, 64.0})
            for (double z : {-26.0, 24.0}) m.Ball(x + 2, 6, z, 5, 6, kGold);
    m.Box(-hw, hw, y0, y0 + 50, -hd, hd, body, clawFeet ? 22 : 6).marks = [hw, hd](Brush& b) {
        // The water is inset 8 in x and 7 in z. With hw 80 and hd 36, that gives a 144 by 58 glass
        // rect.
        if (b.face == Face::Top) b.Rect(-hw + 8, -hd + 7, 2 * hw - 16, 2 * hd - 14, kGlass, 14);
    };
    // The tap riser and spout sit 8 in from the -x end, starting at the rim height y0 + 50.
    m.Box(-hw + 8, -hw + 12, y0 + 50, y0 + 66, -3, 3, kMetal, 2);
    m.Box(-hw + 8, -hw + 24, y0 + 62, y0 + 66, -3, 3, kMetal, 2);
    // A yellow duck floating just above the rim, with a charcoal eye.
    m.Ball(30, y0 + 52, 4, 7, 6, kYellow).marks = [](Brush& b) { b.Disc(34, b.v0 + 8, 1.5, kCharcoal, false); };
    return m;
}

Model PedestalBasin()
{
    Model m;
    // The pedestal is centred at z -6. The basin box (66 to 80) carries an oval bowl on its top,
    // and the tap sits on the -z side.
    m.Cylinder(0, -6, 11, 0, 66, kWhite, 0.8);
    m.Box(-28, 28, 66, 80, -24, 16, kWhite, 8).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(0, -2, 20, 12, kGlass);
    };
    m.Box(-3, 3, 80, 92, -22, -17, kMetal, 2);
    m.Box(-3, 3, 88, 92, -20, -10, kMetal, 2);
    return m;
}

Model Toilet(Rgb body)
{
    Model m;
    // The cistern (40 to 82) stands behind the bowl at z -34 to -18. Its lid (82 to 84+2) is 2
    // wider each way, and a flush button is on the front.
    m.Box(-20, 20, 40, 82, -34, -18, body, 5).marks = [](Brush& b) {
        if (b.face == Face::Front) b.Rect(10, 70, 7, 4, kMetal, 2);
    };
    m.Box(-22, 22, 82, 86, -35, -17, body, 3);
    // The pedestal cylinder runs 0 to 30, the bowl box 30 to 42, and the seat 42 to 46. The seat
    // has a lighter oval on top.
    m.Cylinder(0, 4, 14, 0, 30, body, 1.2);
    m.Box(-19, 19, 30, 42, -18, 24, body, 14);
    m.Box(-20, 20, 42, 46, -18, 26, Shade(body, -0.0), 14).marks = [body](Brush& b) {
        if (b.face == Face::Top) b.Oval(0, 6, 12, 14, Shade(body, 0.12));
    };
    return m;
}

Model Shower()
{
    Model m;
    m.Box(-46, 46, 0, 10, -46, 46, kWhite, 3);
    m.Box(-44, 44, 10, 190, -46, -42, Hex(0xE6F2F6), 2).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        // 9 rows by 4 columns of tiles: columns 22 apart, rows 20 apart from v 12. The top row
        // ends at 12 + 160 + 18 = 190, the wall's top.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 4; ++c) b.Rect(b.u0 + 2 + c * 22, 12 + r * 20, 20, 18, kSky, 1, false);
    };
    // The shower head is an arm from the back wall plus a rose, both in metal.
    m.Box(-6, 6, 150, 156, -42, -28, kMetal, 2);
    m.Cylinder(0, -24, 8, 142, 148, kMetal, 1.3);
    // Two metal posts at the +z edge and a top bar at 188 to 192 frame the glass screen.
    for (double x : {-46.0, 42.0}) m.Box(x, x + 4, 10, 192, 42, 46, kMetal, 1);
    m.Box(-46, 46, 188, 192, 42, 46, kMetal, 1);
    m.Box(-42, 42, 10, 188, 43, 45, kGlass, 0).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Line(b.u0 + 14, 150, b.u0 + 34, 170, kPaper, 3);
        b.Line(b.u0 + 14, 130, b.u0 + 44, 160, kPaper, 2);
        b.Rect(b.u1 - 10, 90, 4, 30, kMetal, 2);
    };
    // The footprint flag is set only on the glass screen, the last part added.
    m.parts.back().footprint = true;
    return m;
}

Model BasinVanity()
{
    Model m;
    m.Box(-40, 40, 0, 6, -22, 20, kCharcoal, 1);
    // The teal cabinet has two doors. A white top (78 to 84) has an oval basin, a two-box tap on
    // the -z side, and a pink bottle at x 30.
    m.Box(-42, 42, 6, 78, -24, 22, kTeal, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) Doors(b, 2, kTeal, kWhite, 5);
    };
    m.Box(-44, 44, 78, 84, -26, 24, kWhite, 3).marks = [](Brush& b) {
        if (b.face == Face::Top) b.Oval(0, 0, 22, 13, kGlass);
    };
    m.Box(-3, 3, 84, 96, -24, -19, kMetal, 2);
    m.Box(-3, 3, 92, 96, -22, -12, kMetal, 2);
    m.Cylinder(30, -14, 5, 84, 98, kPink, 0.9);
    return m;
}

Model TallCabinet()
{
    Model m;
    m.Box(-25, 25, 0, 6, -16, 16, kCharcoal, 1);
    m.Box(-26, 26, 6, 168, -18, 18, kWhite, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        // Two single doors stacked: the lower one from v0 + 4 to v0 + 80, the upper one from v0 +
        // 84 to v1 - 4, with 4 between them.
        Doors(b, 1, kWhite, kSteel, 4, b.v0 + 84, b.v1 - 4);
        Doors(b, 1, kWhite, kSteel, 4, b.v0 + 4, b.v0 + 80);
    };
    return m;
}

Model LaundryBasket()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 20, 0, 50, kWoodPale, 1.15).marks = [](Brush& b) {
        if (b.face == Face::Top) return;
        for (int i = 0; i < 5; ++i) b.Line(b.u0, 8 + i * 9, b.u1, 8 + i * 9, kWood, 2);
    };
    m.Cylinder(0, 0, 24, 50, 55, kWood);
    m.Box(-6, 6, 55, 59, -2, 2, kWoodDark, 2);
    // A blue cloth box hangs over the +z rim, from 42 to 56.
    m.Box(-12, 4, 42, 56, 18, 22, kBlue, 3);
    return m;
}

Model WashingMachine()
{
    Model m;
    m.Box(-31, 31, 0, 84, -30, 30, kWhite, 5).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        b.Rect(b.u0 + 4, 66, b.u1 - b.u0 - 8, 14, kLightGrey, 2);
        b.Disc(b.u1 - 14, 73, 4, kWhite);
        b.Rect(b.u0 + 8, 70, 16, 6, kScreen, 1, false);
        b.Disc(0, 34, 22, kLightGrey);
        b.Disc(0, 34, 15, kSky);
        b.Line(-6, 40, 2, 46, kPaper, 2.5);
    };
    return m;
}

Model TowelShelves()
{
    Model m;
    m.frames = 2;
    // Four posts at x -34 and 30, z -18 and 14, each rising 130.
    for (double x : {-34.0, 30.0})
        for (double z : {-18.0, 14.0}) m.Box(x, x + 4, 0, 130, z, z + 4, kWood, 1);
    m.Floor(-34, 34, -18, 18);
    const Rgb towels[] = {kPink, kMint, kWhite, kBlue, kYellow, kLilac};
    for (int shelf = 0; shelf < 3; ++shelf) {
        // Shelves at y 10, 50 and 90. Each holds two towel boxes, from x -26 to -3 and from 1 to
        // 24, rising 16 above the shelf.
        const double y = 10 + shelf * 40;
        m.Box(-30, 30, y, y + 4, -16, 16, kWoodPale, 1);
        // The index (shelf * 2 + i) % 6 gives shelves 0, 1 and 2 the colour pairs 0-1, 2-3 and
        // 4-5, so all six towels differ.
        for (int i = 0; i < 2; ++i)
            m.Box(-26 + i * 27, -3 + i * 27, y + 4, y + 20, -12, 12, towels[(shelf * 2 + i) % 6], 5);
    }
    return m;
}

Model RollStand()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 12, 0, 3, kSteel);
    m.Cylinder(0, 0, 2, 3, 70, kSteel);
    // Three paper rolls stacked on the pole, each 15 tall and 16 apart, from 4 upwards.
    for (int i = 0; i < 3; ++i) m.Cylinder(0, 0, 8, 4 + i * 16, 19 + i * 16, kPaper);
    m.Box(-2, 14, 62, 65, -2, 2, kSteel, 1);
    // The board holds the roll hanging from the arm at 62 to 65.
    m.Board(2, 22, 52, 66, 2, 6, [](Brush& b) {
        b.Rect(-6, 0, 14, 14, kPaper, 3);
        b.Disc(1, 7, 3, kLightGrey);
    });
    return m;
}

Model Scales()
{
    Model m;
    m.frames = 2;
    m.Box(-18, 18, 0, 6, -20, 20, kMint, 7).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        // A paper dial with a red needle near the -z end of the top, and two footpads beside it.
        b.Rect(-8, -16, 16, 10, kPaper, 2);
        b.Line(0, -8, 3, -14, kRed, 1.5);
        b.Rect(-14, -2, 12, 18, Shade(kMint, 0.1), 4, false);
        b.Rect(2, -2, 12, 18, Shade(kMint, 0.1), 4, false);
    };
    return m;
}

Model PedalBin()
{
    Model m;
    m.frames = 2;
    m.Cylinder(0, 0, 13, 0, 38, kPink);
    m.Cylinder(0, 0, 14, 38, 43, kMetal, 0.95);
    // A metal pedal box on the +z side at the floor.
    m.Box(-5, 5, 0, 4, 10, 17, kMetal, 2);
    return m;
}


Model BathMirror()
{
    Model m;
    WallItem(m, 76, 104, [](Brush& b) {
        // A white-framed glass mirror with two diagonal glare lines. Above it is a steel light bar
        // at 86 to 96 with three bulbs 22 apart.
        b.Rect(-32, 4, 64, 80, kWhite, 6);
        b.Rect(-26, 10, 52, 68, kGlass, 4);
        b.Line(-18, 50, -6, 62, kPaper, 3);
        b.Line(-12, 40, 2, 54, kPaper, 2);
        b.Rect(-36, 86, 72, 10, kSteel, 4);
        for (int i = 0; i < 3; ++i) b.Disc(-22 + i * 22, 91, 3.5, kYellow);
    });
    return m;
}

Model TowelRail()
{
    Model m;
    WallItem(m, 90, 70, [](Brush& b) {
        // Two brackets at u -38 and 34 hold a bar at v 60 to 64.
        for (double u : {-38.0, 34.0}) b.Rect(u, 54, 4, 12, kMetal, 2);
        b.Rect(-40, 60, 80, 4, kMetal, 2);
        // A pink towel hangs from the bar at v 64 down to about 4. Two white stripes near its
        // bottom and a fold over the bar are drawn on it.
        b.Shape(
            [](cairo_t* cr) {
                cairo_move_to(cr, -24, 64);
                cairo_line_to(cr, 18, 64);
                cairo_line_to(cr, 16, 6);
                cairo_line_to(cr, -22, 4);
                cairo_close_path(cr);
            },
            kPink);
        b.Rect(-22, 14, 39, 6, kWhite, 0, false);
        b.Rect(-22, 22, 39, 3, kWhite, 0, false);
        b.Rect(-24, 60, 42, 6, Shade(kPink, 0.12), 2);
    });
    return m;
}

}  // namespace

void AddKitchenAndBath(Catalogue& c)
{
    // Each key maps to a callable that builds a new Model on each call. Builders with parameters
    // are wrapped in captureless lambdas, so one builder can serve several keys with different
    // colours or flags.
    c["o8_1"] = DiningTable;
    c["o8_2"] = [] { return DiningChair(kWood, kCream, true); };
    c["o8_3"] = [] { return Fridge(70, 164, kWhite, false); };
    c["o8_4"] = [] { return Cooker(kWhite, kSteel); };
    c["o8_5"] = [] { return Counter(kMint, kWood); };
    c["o8_6"] = SinkCounter;
    c["o8_7"] = RoundDining;
    c["o8_8"] = [] { return DiningChair(kWhite, kPink, true); };
    c["o8_9"] = [] { return Fridge(96, 172, kMetal, true); };
    c["o8_10"] = Dishwasher;
    c["o8_11"] = Island;
    c["o8_12"] = KitchenRunner;
    c["o8_13"] = Stool;
    c["o8_14"] = MicrowaveCounter;
    c["o8_16"] = [] {
        // Starts from the two-door Fridge and replaces the marks on its only part. This fridge
        // shows plain brass-handled doors without the steel handles or the dispenser panel.
        Model m = Fridge(66, 180, kMint, true);
        m.parts.back().marks = [](Brush& b) {
            if (b.face == Face::Front) Doors(b, 2, kMint, kBrass, 4);
        };
        return m;
    };
    c["o8_17"] = Bench;
    c["o8_18"] = [] { return DiningChair(kMint, kWhite, false); };
    c["o8_19"] = [] { return Cooker(kRed, kMetal); };
    c["o8_20"] = DrawerCounter;
    c["o8_21"] = Hutch;
    c["o8_22"] = KitchenBin;
    c["o8_24"] = BistroTable;
    c["o8_25"] = Trolley;

    c["o14_1"] = [] { return Bathtub(kWhite, false); };
    c["o14_2"] = PedestalBasin;
    c["o14_3"] = [] { return Toilet(kWhite); };
    c["o14_5"] = Shower;
    c["o14_7"] = BasinVanity;
    c["o14_8"] = [] { return Bathtub(kPink, true); };
    c["o14_9"] = TallCabinet;
    c["o14_10"] = LaundryBasket;
    c["o14_11"] = WashingMachine;
    c["o14_12"] = TowelShelves;
    c["o14_13"] = RollStand;
    c["o14_14"] = BathMirror;
    c["o14_15"] = Scales;
    c["o14_16"] = PedalBin;
    c["o14_17"] = TowelRail;
}

}  // namespace art::furniture
