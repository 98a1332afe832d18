// Starter pieces (0), the living room (1), the bedroom (5) and the study (6).
#include "builder/furniture_shapes.h"

namespace art::furniture {

using namespace colour;

namespace {

Model Pouf()
{
    Model m;
    // Two frames. Unless states is set, DrawFrame uses the frame number as the quarter turn, so
    // the second frame shows the pouf turned once with its Left side to the viewer.
    m.frames = 2;
    // A cylinder of radius 27 from height 0 to 30 centred on the origin. On its top face u and v
    // are the piece's own x and z; on a side face u is the room's X and v the height above the
    // floor.
    m.Cylinder(0, 0, 27, 0, 30, kPeach).marks = [](Brush& b) {
        if (b.face == Face::Top) {
            b.Oval(0, 0, 15, 15, Shade(kPeach, 0.06), false);
            b.Disc(0, 0, 3, kCoral);
            return;
        }
        // Knitted cables down the side, offset on the side seen after a turn.
        const double shift = b.face == Face::Front || b.face == Face::Back ? 0 : 5;
        // The five cables are 6 wide and start at u = i·10.5 + shift − 3. With shift 0 they cover
        // −24 to 18, and with shift 5 they cover −19 to 23, all inside the radius of 27. Each runs
        // from height 3 to 27, within the cylinder's 30.
        for (int i = -2; i <= 2; ++i) b.Rect(i * 10.5 + shift - 3, 3, 6, 24, Hex(0xFBD6BD), 3, false);
    };
    return m;
}

Model StarterRug()
{
    Model m;
    RugRect(m, 130, 84, kSky, [](Brush& b) {
        if (b.face != Face::Top) return;
        // Two frames inset 8 and then 18 units from each edge of the top face's bounds. Width and
        // height shrink by twice the inset, so opposite sides stay even.
        b.Rect(b.u0 + 8, b.v0 + 8, b.u1 - b.u0 - 16, b.v1 - b.v0 - 16, kBlue, 6);
        b.Rect(b.u0 + 18, b.v0 + 18, b.u1 - b.u0 - 36, b.v1 - b.v0 - 36, kWhite, 4);
    });
    return m;
}

Model SofaPiece(double width, int seats, Rgb body, Rgb cushion, Rgb legs = kWoodDark)
{
    Model m;
    // Fields left out of the designated initialiser keep their default member values.
    Sofa(m, {.width = width, .body = body, .cushion = cushion, .legs = legs, .seats = seats});
    return m;
}

Model CornerSofa()
{
    Model m;
    // The 105 in the chaise boxes is half the 210 width given to Sofa. The chaise's right side
    // therefore sits at x = 105, and it reaches forward to z = 104.
    Sofa(m, {.width = 210, .body = kGrey, .cushion = kLightGrey, .legs = kCharcoal});
    // The chaise end reaches forward on the right.
    m.Box(105 - 72, 105, 10, 36, 40, 104, kGrey, 5);
    // The cushion runs from 36 to 46, resting on the chaise base that ends at 36.
    m.Box(105 - 70, 104, 36, 46, 38, 103, kLightGrey, 6);
    // Two feet under the chaise's far corners, both at z 96 to 102.
    m.Box(105 - 66, 105 - 60, 0, 10, 96, 102, kCharcoal, 2);
    m.Box(99, 104, 0, 10, 96, 102, kCharcoal, 2);
    // A teal block lying from height 46, the top of the chaise cushion.
    m.Box(105 - 64, 105 - 36, 46, 52, 70, 92, kTeal, 5);
    return m;
}

Model CoffeeTable()
{
    Model m;
    m.frames = 2;
    Table(m, 112, 58, 40, kWood, kWoodDark);
    // A pale board 100 wide at height 12 to 16, under the top.
    m.Box(-50, 50, 12, 16, -24, 24, kWoodPale, 2);
    // Two small boxes stacked from height 40, the height passed to Table, with the yellow one
    // resting on the coral one.
    m.Box(-30, -10, 40, 44, -10, 12, kCoral, 2);
    m.Box(-28, -12, 44, 47, -8, 10, kYellow, 2);
    return m;
}

Model RoundCoffeeTable()
{
    Model m;
    m.frames = 2;
    RoundTable(m, 38, 36, kWhite, kWoodDark);
    // A tapered cylinder standing at 36, the height passed to RoundTable. DrawCylinder scales its
    // top by the taper, so the top radius is 0.8 × 6 = 4.8.
    m.Cylinder(8, 4, 6, 36, 48, kTeal, 0.8);
    return m;
}

Model Ottoman()
{
    Model m;
    m.frames = 2;
    Legs(m, -30, 30, -22, 22, 8, kWoodDark, 5, 4);
    // The body starts at height 8, the value passed to Legs.
    m.Box(-30, 30, 8, 36, -22, 22, kTeal, 9).marks = [](Brush& b) {
        if (b.face != Face::Top) return;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; j += 2) b.Disc(i * 16, j * 8, 2, Shade(kTeal, 0.35), false);
    };
    return m;
}

Model RoundRug()
{
    Model m;
    RugRound(m, 70, 70, kPink, [](Brush& b) {
        if (b.face != Face::Top) return;
        // Three concentric rings of radius 56, 40 and 22, each filled over the last, so the
        // colours alternate outward from white.
        b.Oval(0, 0, 56, 56, kPeach, false);
        b.Oval(0, 0, 40, 40, kPink, false);
        b.Oval(0, 0, 22, 22, kWhite, false);
    });
    return m;
}

Model LivingRug()
{
    Model m;
    RugRect(m, 220, 140, kLilac, [](Brush& b) {
        if (b.face != Face::Top) return;
        // Two inset frames, 8 and then 14 units from the edges of the top face's bounds.
        b.Rect(b.u0 + 8, b.v0 + 8, b.u1 - b.u0 - 16, b.v1 - b.v0 - 16, kPaper, 6, false);
        b.Rect(b.u0 + 14, b.v0 + 14, b.u1 - b.u0 - 28, b.v1 - b.v0 - 28, kLilac, 4, false);
        for (int i = -2; i <= 2; ++i) {
            const double u = i * 38;
            // Five diamonds 32 wide and 56 deep, centred at u = −76, −38, 0, 38 and 76. i % 2 is
            // −1 for i = −1, which counts as true, so i = −1 and 1 are plum and i = −2, 0 and 2
            // are yellow.
            b.Poly({{u, -28}, {u + 16, 0}, {u, 28}, {u - 16, 0}}, i % 2 ? kPlum : kYellow, false);
        }
    });
    return m;
}

Model DoubleBed(Rgb frame, Rgb duvet, bool footboard)
{
    Model m;
    Bed(m, {.frame = frame, .duvet = duvet, .footboard = footboard});
    return m;
}

BedStyle SingleBedStyle(Rgb frame, Rgb duvet, bool footboard)
{
    // Size, head height and pillow count differ from Bed's defaults. BunkBed edits this style for
    // both of its bunks.
    return {.width = 96, .length = 188, .frame = frame, .duvet = duvet, .headHeight = 84, .footboard = footboard,
            .pillows = 1};
}

Model SingleBed(Rgb frame, Rgb duvet, bool footboard)
{
    Model m;
    Bed(m, SingleBedStyle(frame, duvet, footboard));
    return m;
}

Model BunkBed()
{
    Model m;
    // hw and hl are a little over half of the 96 by 188 single bed, so the posts and rail stand
    // just outside its footprint.
    const double hw = 50, hl = 96;
    BedStyle s = SingleBedStyle(kWoodPale, kYellow, false);
    s.headHeight = 40;
    Bed(m, s);
    s.duvet = kMint;
    s.headHeight = 58;
    // The upper bunk reuses the style with 92 as the extra argument, a mint duvet and a head of
    // 58.
    Bed(m, s, 92);
    for (double x : {-hw - 4, hw - 4})
        for (double z : {-hl, hl - 6}) m.Box(x, x + 8, 0, 166, z, z + 8, kWoodPale, 3);
    // The guard rail of the upper bunk and the ladder at its foot.
    m.Box(-hw, hw, 140, 148, hl - 6, hl + 2, kWoodPale, 3);
    // The ladder runs from x 16 to 44 and sits at z 98 to 102, in front of the rail.
    m.Box(hw - 34, hw - 6, 0, 140, hl + 2, hl + 6, kWood, 2).marks = [](Brush& b) {
        if (b.face != Face::Front && b.face != Face::Back) return;
        // Five rungs 6 tall, centred at heights 24, 48, 72, 96 and 120, all below the ladder's top
        // at 140. They are drawn only on the Front and Back faces, where v is the height.
        for (int i = 1; i <= 5; ++i) b.Rect(b.u0 + 4, i * 24 - 3, b.u1 - b.u0 - 8, 6, kWoodPale, 2);
    };
    return m;
}

Model Wardrobe(double width, Rgb body, Rgb knob, int doors)
{
    Model m;
    const double hw = width / 2;
    Legs(m, -hw, hw, -28, 28, 8, Shade(body, 0.3), 8, 3);
    // Doors above, a row of two drawers below.
    m.Box(-hw, hw, 8, 176, -28, 28, body, 4).marks = [doors, body, knob](Brush& b) {
        if (b.face != Face::Front) return;
        // On the front face v0 is the body's base at 8 and v1 its top at 176, so the doors fill 44
        // to 170.
        Doors(b, doors, body, knob, 5, b.v0 + 36, b.v1 - 6);
        const double top = b.v1;
        // For the DrawerRows call, v1 is lowered to v0 + 36, giving the strip from 8 to 44. It is
        // put back afterwards.
        b.v1 = b.v0 + 36;
        DrawerRows(b, 1, 2, body, knob, 5);
        b.v1 = top;
    };
    // A cornice 3 wider on each side and 2 deeper than the body, sitting on its top.
    m.Box(-hw - 3, hw + 3, 176, 182, -30, 30, Shade(body, 0.08), 3);
    return m;
}

Model Drawers(double width, double depth, double height, int rows, int columns, Rgb body, Rgb knob)
{
    Model m;
    const double hw = width / 2, hd = depth / 2;
    Legs(m, -hw, hw, -hd, hd, 8, Shade(body, 0.3), 7, 3);
    m.Box(-hw, hw, 8, height, -hd, hd, body, 4).marks = [rows, columns, body, knob](Brush& b) {
        if (b.face == Face::Front) DrawerRows(b, rows, columns, body, knob, 5);
    };
    return m;
}

Model BedsideTable(Rgb body, Rgb knob, Rgb lamp)
{
    // Starts from a one-drawer chest and replaces the marks of parts.back(). That part is the body
    // box, because Drawers adds it after Legs.
    Model m = Drawers(46, 40, 52, 1, 1, body, knob);
    m.parts.back().marks = [body, knob](Brush& b) {
        if (b.face != Face::Front) return;
        const double top = b.v0;
        // With the body running from 8 to 52, the drawer takes 32 to 52. The recess below starts
        // at v0 + 5 = 13 and is 52 − 8 − 30 = 14 tall, ending at 27.
        b.v0 = b.v1 - 20;
        DrawerRows(b, 1, 1, body, knob, 4);
        b.v0 = top;
        b.Rect(b.u0 + 5, b.v0 + 5, b.u1 - b.u0 - 10, b.v1 - b.v0 - 30, Shade(body, 0.3), 3);
    };
    // The lamp's base, stem and shade share the centre x 6, z −4. They are stacked at 52–62, 62–70
    // and 70–86, starting from the tabletop at 52.
    m.Cylinder(6, -4, 6, 52, 62, lamp, 0.7);
    m.Box(5, 7, 62, 70, -5, -3, kCharcoal, 1);
    m.Cylinder(6, -4, 12, 70, 86, lamp, 0.6);
    return m;
}

Model Vanity()
{
    Model m;
    // The legs reach 70, and the drawer band from 60 to 74 overlaps their tops.
    Legs(m, -50, 50, -22, 22, 70, kWhite, 6, 2);
    m.Box(-50, 50, 60, 74, -22, 22, kWhite, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) DrawerRows(b, 1, 3, kWhite, kGold, 3);
    };
    // A mirror panel at the back, z −22 to −16, rising from 74 to 156.
    m.Box(-34, 34, 74, 156, -22, -16, kPink, 14).marks = [](Brush& b) {
        // v is the height on the front face, so the glass spans 80 to 150, and the highlight line
        // sits inside it.
        if (b.face == Face::Front) b.Oval(0, 115, 26, 35, kGlass);
        if (b.face == Face::Front) b.Line(-12, 120, -2, 134, kPaper, 3);
    };
    m.Cylinder(26, 4, 5, 74, 84, kLilac, 0.7);
    m.Ball(-28, 79, 6, 6, 5, kCoral);
    return m;
}

Model Desk(Rgb top, Rgb body, Rgb knob)
{
    Model m;
    // The side panel and the drawer pedestal both stand from 0 to 68. The top, 68 to 74, overhangs
    // them by 2.
    m.Box(-60, -54, 0, 68, -28, 28, body, 2);
    m.Box(18, 58, 0, 68, -28, 28, body, 3).marks = [body, knob](Brush& b) {
        if (b.face == Face::Front) DrawerRows(b, 3, 1, body, knob, 4);
    };
    m.Box(-62, 62, 68, 74, -30, 30, top, 3);
    return m;
}

Model StudyDesk()
{
    Model m = Desk(kWood, kWoodDark, kGold);
    // A monitor standing on the desktop at 74, with its screen inset 4 from each edge of the front
    // face.
    m.Box(-44, -8, 74, 104, -16, -10, kCharcoal, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) b.Rect(b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, b.v1 - b.v0 - 8, kScreen, 2);
    };
    // The monitor's stand, then a keyboard in front of it at z 0 to 14.
    m.Box(-28, -24, 74, 80, -12, -4, kCharcoal, 1);
    m.Box(-42, -10, 74, 77, 0, 14, kLightGrey, 2);
    m.Cylinder(36, 4, 6, 74, 90, kYellow, 1.2);
    return m;
}

Model LaptopDesk()
{
    Model m;
    Table(m, 112, 56, 72, kWhite, kLightGrey, 5);
    // The laptop base lies on the table at 72, and its lid stands behind it at z −10 to −6.
    m.Box(-24, 24, 72, 75, -8, 16, kMetal, 2);
    m.Box(-24, 24, 75, 106, -10, -6, kMetal, 3).marks = [](Brush& b) {
        if (b.face == Face::Front) b.Rect(b.u0 + 4, b.v0 + 4, b.u1 - b.u0 - 8, b.v1 - b.v0 - 8, kSky, 2);
        // On the back face the disc sits at height 92, inside the lid's 75 to 106.
        if (b.face == Face::Back) b.Disc(0, 92, 4, kPaper, false);
    };
    m.Cylinder(38, -6, 7, 72, 84, kPink, 1.15);
    // Leaves placed at the pot's x 38, z −6 and at 84, where the pot ends.
    Leaves(m, Foliage::Bush, 26, 84, 22, kLeaf, kLeaf, 38, -6);
    return m;
}

Model OfficeChair(Rgb seat)
{
    Model m;
    // Two crossed bars form the base at 5 to 9, with four casters at ±26 along each bar.
    m.Box(-28, 28, 5, 9, -3, 3, kCharcoal, 2);
    m.Box(-3, 3, 5, 9, -28, 28, kCharcoal, 2);
    for (double x : {-26.0, 26.0}) m.Ball(x, 3, 0, 4, 3, kCharcoal);
    for (double z : {-26.0, 26.0}) m.Ball(0, 3, z, 4, 3, kCharcoal);
    m.Cylinder(0, 0, 4, 9, 44, kSteel);
    m.Box(-25, 25, 44, 54, -24, 24, seat, 6);
    // The backrest stands behind the seat at z −26 to −18. The next box joins the seat to it.
    m.Box(-22, 22, 58, 108, -26, -18, seat, 10);
    m.Box(-6, 6, 48, 62, -24, -19, kCharcoal, 2);
    // Arms at x −28 to −24 and 24 to 28, just outside the seat's ±25. Each is a post from 54 to 66
    // topped by a pad.
    for (double x : {-28.0, 24.0}) {
        m.Box(x, x + 4, 54, 66, -6, 2, kCharcoal, 1);
        m.Box(x - 1, x + 5, 66, 70, -14, 10, kCharcoal, 2);
    }
    return m;
}

Model Bookcase()
{
    Model m;
    m.Box(-46, 46, 0, 172, -16, 16, kWood, 3).marks = [](Brush& b) {
        if (b.face != Face::Front) return;
        const Rgb spines[] = {kRed, kNavy, kMustard, kTeal, kPlum, kCoral, kMint, kBlue};
        // The dark back panel spans heights 6 to 166 and runs from u0 + 5 to u1 − 5.
        b.Rect(b.u0 + 5, 6, b.u1 - b.u0 - 10, 160, kWoodDark, 2);
        for (int shelf = 0; shelf < 4; ++shelf) {
            // Shelves sit at v 8, 48, 88 and 128, each with a board at v + 34. Books are at most
            // 32 tall, so they stay under the board.
            const double v = 8 + shelf * 40;
            double u = b.u0 + 8;
            // The row ends once u reaches u1 − 16. The last book is at most 10 wide, so it ends
            // before u1 − 6, inside the panel edge at u1 − 5.
            for (int k = 0; u < b.u1 - 16; ++k) {
                // Colour, width and height are spread by modular steps: width 7 to 10, height 24
                // to 32. On shelf 0, k = 0 gives red, 7 wide and 24 tall; k = 1 gives index 5
                // (coral), 10 wide and 31 tall.
                const int i = (shelf * 3 + k * 5) % 8;
                const double w = 7 + (k * 3 + shelf) % 4, h = 24 + (k * 7 + shelf * 2) % 9;
                // Where (k + shelf) % 6 == 5, a 6-unit gap is left instead of a book, for example
                // at k = 5 on shelf 0 or k = 4 on shelf 1.
                if ((k + shelf) % 6 == 5) {
                    u += 6;
                    continue;
                }
                b.Rect(u, v, w, h, spines[i], 1);
                u += w + 1;
            }
            b.Rect(b.u0 + 5, v + 34, b.u1 - b.u0 - 10, 4, kWood, 0);
        }
    };
    return m;
}

}  // namespace

void AddLivingAndBedroom(Catalogue& c)
{
    // Each key is bound to a builder that returns a new Model when called. The lambdas fix the
    // arguments of the builders that take them. The number after "o" matches the room numbers in
    // the header comment.
    c["o0_0"] = Pouf;
    c["o0_1"] = StarterRug;
    c["o1_1"] = [] { return SofaPiece(190, 3, kBlue, kSky); };
    c["o1_3"] = LivingRug;
    c["o1_5"] = [] { return SofaPiece(96, 1, kBlue, kSky); };
    c["o1_7"] = CoffeeTable;
    c["o1_9"] = [] { return SofaPiece(150, 2, kPink, Hex(0xFAD3DF)); };
    c["o1_10"] = [] { return SofaPiece(92, 1, kMustard, kYellow, kWoodDeep); };
    c["o1_11"] = RoundCoffeeTable;
    c["o1_12"] = CornerSofa;
    c["o1_13"] = RoundRug;
    c["o1_14"] = Ottoman;

    c["o5_1"] = [] { return DoubleBed(kWood, kBlue, false); };
    c["o5_3"] = [] { return SingleBed(kWhite, kPink, true); };
    c["o5_4"] = [] { return Wardrobe(120, kWood, kGold, 2); };
    c["o5_5"] = [] { return Drawers(104, 46, 82, 3, 2, kWood, kGold); };
    c["o5_6"] = [] { return BedsideTable(kWood, kGold, kYellow); };
    c["o5_9"] = BunkBed;
    c["o5_14"] = Vanity;
    c["o5_17"] = [] { return DoubleBed(kWhite, kLilac, true); };
    c["o5_21"] = [] { return Wardrobe(132, kWhite, kGold, 3); };
    c["o5_22"] = [] { return BedsideTable(kWhite, kGold, kPink); };
    c["o5_23"] = [] { return Drawers(72, 44, 124, 5, 1, kWhite, kGold); };
    c["o5_24"] = [] { return SingleBed(kWoodDark, kMint, false); };

    c["o6_1"] = StudyDesk;
    c["o6_2"] = [] { return OfficeChair(kNavy); };
    c["o6_4"] = Bookcase;
    c["o6_8"] = LaptopDesk;
}

}  // namespace art::furniture
