// The wardrobe: every garment is built from the body's own shapes at the frame's pose (the torso
// and limbs grown by the cloth's thickness, cut at hems and necklines), so it follows the body
// in every frame of the idle and walk loops.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "builder/avatar_figure.h"

namespace art::avatar {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Rgb Colour(uint32_t rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
constexpr Rgb kInk{kInkR, kInkG, kInkB};
constexpr Rgb kWhite = Colour(0xFAFAFA);
constexpr Rgb kBlack = Colour(0x5B5568);  // black cloth, kept apart from the ink
constexpr Rgb kGold = Colour(0xF0C24B);

// A line along a limb, `across` radii off its centre line (positive toward the limb's left).
void AlongLimb(cairo_t* cr, const Limb& l, double s0, double s1, double across)
{
    // Samples 13 evenly spaced points from s0 to s1, so the line is 12 straight pieces. Each point
    // is pushed sideways by `across` times the local radius, so a stripe at 0.5 stays halfway to
    // the edge as the limb tapers. The path is left open for the caller to stroke.
    for (int i = 0; i <= 12; ++i) {
        const double s = s0 + (s1 - s0) * i / 12;
        const Pt q = l.At(s) + Perp(l.DirectionAt(s)) * (across * l.RadiusAt(s));
        if (i == 0) cairo_move_to(cr, q.x, q.y);
        else cairo_line_to(cr, q.x, q.y);
    }
}

// A line straight across a limb at s, `grow` past its sides.
void AcrossLimb(cairo_t* cr, const Limb& l, double s, double grow)
{
    // The segment is centred on the limb's axis and runs perpendicular to it, reaching radius +
    // grow on each side, for a total length of 2 × (radius + grow).
    const Pt c = l.At(s), n = Perp(l.DirectionAt(s)) * (l.RadiusAt(s) + grow);
    Segment(cr, c + n, c - n);
}

Area Rect(double x, double y, double w, double h)
{
    // Every garment shape is built from these path-filled Areas and then combined with Add, Keep
    // and Cut.
    return Area::Of([&](cairo_t* cr) { cairo_rectangle(cr, x, y, w, h); });
}

// The body's own torso outline, grown outward by the cloth's thickness so the garment sits just
// outside the skin.
Area Torso(const Pose& p, double grow) { return Area::Of([&](cairo_t* cr) { TorsoPath(cr, p); }).Grown(grow); }

Area Tube(const Limb& l, double s0, double s1, double grow, double flare = 0)
{
    return Area::Of([&](cairo_t* cr) { TubePath(cr, l, s0, s1, grow, flare); });
}

Area Foot(const Pose& p, Side side, double grow)
{
    return Area::Of([&](cairo_t* cr) { FootPath(cr, p, side, grow); });
}

// In the foot's frame: x forward from the ankle, y down to the sole at about 6.
Area InFoot(const Pose& p, Side side, const std::function<void(cairo_t*)>& path)
{
    // The foot's transform is applied only while the path is built. Cairo stores path points in
    // device space, so the path keeps its place after the restore and later paths are unaffected.
    return Area::Of([&](cairo_t* cr) {
        cairo_save(cr);
        p.foot[side].Apply(cr);
        path(cr);
        cairo_restore(cr);
    });
}

void DrawInFoot(cairo_t* cr, const Pose& p, Side side, const std::function<void(cairo_t*)>& draw)
{
    // Same frame as InFoot, but for strokes and fills in a piece's details rather than for
    // building a shape.
    cairo_save(cr);
    p.foot[side].Apply(cr);
    draw(cr);
    cairo_restore(cr);
}

// The widest the legs reach above a height, so skirts cover them as they swing.
void LegsSpan(const Pose& p, double y, double& left, double& right)
{
    // Each leg is sampled at 21 points from its top. Sampling stops at the first point below y,
    // since y grows downward, so only the part of the leg above the height counts. left and right
    // are only ever widened, so the caller must seed them with a starting span.
    for (const Limb& l : p.leg)
        for (int i = 0; i <= 20; ++i) {
            const Pt c = l.At(i / 20.0);
            if (c.y > y) break;
            left = std::min(left, c.x - l.RadiusAt(i / 20.0));
            right = std::max(right, c.x + l.RadiusAt(i / 20.0));
        }
}

// A skirt from `top` to `hem`, over the hips and whatever the legs do, `flare` wider at the hem.
std::vector<Pt> SkirtOutline(const Pose& p, double top, double hem, double flare, double grow)
{
    // The outline's order is fixed and later code relies on it. Index 0 is the top left, 1 the
    // left hip, 2 to 10 the nine hem points from left to right, 11 the right hip and 12 the top
    // right.
    const double hip = TorsoHalfWidth(p, p.hipY) + grow;
    double left = kOriginX - hip, right = kOriginX + hip;
    // The span is measured at the hem's height, so a leg swung outward above the hem widens the
    // skirt enough to stay under it.
    LegsSpan(p, hem, left, right);
    left -= flare + grow;
    right += flare + grow;
    const double topHalf = TorsoHalfWidth(p, top) + grow;
    // The hip point uses max(top, hipY - 3), so it never rises above the top line even when the
    // skirt starts below the hips.
    std::vector<Pt> outline = {{kOriginX - topHalf, top}, {kOriginX - hip, std::max(top, p.hipY - 3)}};
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        // The hem bows downward by 2.2 × sin(πt). That is 0 at both ends and 2.2 at the middle,
        // where t = 0.5.
        outline.push_back({left + (right - left) * t, hem + 2.2 * std::sin(kPi * t)});
    }
    outline.push_back({kOriginX + hip, std::max(top, p.hipY - 3)});
    outline.push_back({kOriginX + topHalf, top});
    return outline;
}

Area Skirt(const Pose& p, double top, double hem, double flare, double grow)
{
    const std::vector<Pt> outline = SkirtOutline(p, top, hem, flare, grow);
    Area skirt = Area::Of([&](cairo_t* cr) { Polygon(cr, outline); });
    // The waist follows the torso's curve above the hips.
    return skirt.Add(Torso(p, grow).Keep(Rect(0, top, kWidth, p.hipY - top)));
}

// Folds from the hips to a skirt's hem, in the cloth's one shade.
void SkirtFolds(cairo_t* cr, const Pose& p, double top, double hem, double flare, double grow, int count, Rgb c)
{
    // The outline is rebuilt with the same arguments the Skirt was given, so o[2] and o[10], the
    // hem's ends, match the drawn shape exactly.
    const std::vector<Pt> o = SkirtOutline(p, top, hem, flare, grow);
    const double left = o[2].x, right = o[10].x;
    const double hip = TorsoHalfWidth(p, p.hipY);
    // Draws count - 1 folds, for example count 5 gives t = 0.2, 0.4, 0.6 and 0.8. A count of 1 or
    // less draws none.
    for (int i = 1; i < count; ++i) {
        const double t = static_cast<double>(i) / count;
        // Fold tops are spread over 80% of the hip's half-width on each side, 2 below the hip
        // line.
        const Pt a{kOriginX - hip * 0.8 + 1.6 * hip * t, p.hipY + 2};
        // The hem point uses the same bowed formula as SkirtOutline, so each fold ends on the hem
        // curve.
        const Pt b{left + (right - left) * t, hem + 2.2 * std::sin(kPi * t)};
        // The fold starts 35% of the way from its hip point toward the hem, so the folds appear
        // only on the lower skirt. It ends 3 past the hem.
        cairo_move_to(cr, a.x + (b.x - a.x) * 0.35, a.y + (b.y - a.y) * 0.35);
        cairo_line_to(cr, b.x, b.y + 3);
    }
    Stroke(cr, c, 1.8);
}

// ---- Tops ----

enum class Neck { Crew, Scoop, Vee, Straps, OffShoulder, Collar, High };

struct Sleeves {
    // Positions are limb parameters passed to Tube. TopPieces makes sleeves only when to is
    // greater than from, so an empty {} gives a sleeveless top.
    double from = 0, to = 0;  // along the arm; none when equal
    double grow = 1.8, flare = 0.8;
};

struct TopSpec {
    Rgb colour;
    // Measured from hipY, so the body is kept above hipY + hem.
    double hem;  // below the hip joints (negative: above)
    Neck neck = Neck::Crew;
    double grow = 1.8;
    Sleeves sleeves;
};

// The grown torso is cut off at the hem and then shaped at the neck. Crew, Collar and High share
// one small round hole, Scoop a wider and lower one, and Vee a pentagon whose point reaches S +
// 12.
Area TopBody(const Pose& p, const TopSpec& t)
{
    const double S = p.shoulderY;
    Area body = Torso(p, t.grow).Keep(Rect(0, 0, kWidth, p.hipY + t.hem));
    switch (t.neck) {
    case Neck::Crew:
    case Neck::Collar:
    case Neck::High:
        body.Cut(Area::Of([&](cairo_t* cr) { Ellipse(cr, {kOriginX, S - 3.5}, 7.8, 6); }));
        break;
    case Neck::Scoop:
        body.Cut(Area::Of([&](cairo_t* cr) { Ellipse(cr, {kOriginX, S - 1.5}, 10.5, 8.5); }));
        break;
    case Neck::Vee:
        body.Cut(Area::Of([&](cairo_t* cr) {
            Polygon(cr, {{kOriginX - 9, S - 8}, {kOriginX + 9, S - 8}, {kOriginX + 7, S - 1}, {kOriginX, S + 12},
                         {kOriginX - 7, S - 1}});
        }));
        break;
    case Neck::Straps:
    case Neck::OffShoulder: {
        const bool straps = t.neck == Neck::Straps;
        // Keep removes everything above this line. Straps dips from S + 9 at the edges to S + 15
        // at the centre through two curves, while OffShoulder stays flat at S + 9.
        body.Keep(Area::Of([&](cairo_t* cr) {
            // A neckline across the chest, scooped for a vest, straight for an off-shoulder cut.
            cairo_move_to(cr, 0, S + 9);
            if (straps) cairo_curve_to(cr, 52, S + 8, 56, S + 15, kOriginX, S + 15);
            else cairo_line_to(cr, kOriginX, S + 9);
            if (straps) cairo_curve_to(cr, 72, S + 15, 76, S + 8, kWidth, S + 9);
            else cairo_line_to(cr, kWidth, S + 9);
            cairo_line_to(cr, kWidth, kHeight);
            cairo_line_to(cr, 0, kHeight);
            cairo_close_path(cr);
        }));
        if (straps)
            body.Add(Area::Of([&](cairo_t* cr) {
                for (double side : {-1.0, 1.0})
                    Polygon(cr, {{kOriginX + side * 8, S + 12}, {kOriginX + side * 15, S + 12},
                                 {kOriginX + side * 14.5, S - 1.5}, {kOriginX + side * 10.5, S - 2.5}});
            }));
        break;
    }
    }
    return body;
}

std::vector<Piece> TopPieces(const Pose& p, const TopSpec& t, const std::function<void(cairo_t*)>& details,
                             const std::function<void(cairo_t*, Side)>& sleeveDetails = {})
{
    // The body is always pieces[0], left with Piece's default part. Dress finds it by testing for
    // Part::Core.
    std::vector<Piece> pieces(1);
    pieces[0].shape = TopBody(p, t);
    pieces[0].colour = t.colour;
    pieces[0].details = details;
    if (t.sleeves.to > t.sleeves.from) {
        // Sleeves are added far arm first, then near, each tagged with its arm's part so it is
        // placed with that arm.
        for (Side side : {kFar, kNear}) {
            Piece sleeve;
            sleeve.part = side == kFar ? Part::FarArm : Part::NearArm;
            sleeve.shape = Tube(p.arm[side], t.sleeves.from, t.sleeves.to, t.sleeves.grow, t.sleeves.flare);
            sleeve.colour = t.colour;
            // sleeveDetails is copied into each sleeve's lambda together with its side, because
            // the reference parameter need not outlive this call.
            if (sleeveDetails) sleeve.details = [sleeveDetails, side](cairo_t* cr) { sleeveDetails(cr, side); };
            pieces.push_back(std::move(sleeve));
        }
    }
    return pieces;
}

// A shirt's collar: two points over the neckline (laid after the shirt's body).
Piece Collar(const Pose& p, Rgb c)
{
    const double S = p.shoulderY;
    Piece collar;
    // Two mirrored quads, each running from beside the centre line out and up over the neckline's
    // edge.
    collar.shape = Area::Of([&](cairo_t* cr) {
        for (double side : {-1.0, 1.0})
            Polygon(cr, {{kOriginX + side * 1, S + 1.5}, {kOriginX + side * 5.5, S + 7}, {kOriginX + side * 11, S - 1},
                         {kOriginX + side * 7.5, S - 5.5}});
    });
    collar.colour = c;
    return collar;
}

// A shirt's button band down the middle.
void Buttons(cairo_t* cr, double from, double to, Rgb c)
{
    Segment(cr, {kOriginX, from}, {kOriginX, to});
    Stroke(cr, Shade(c, 0.35), 1.4);
    // Dots run every 8 from 4 below `from` and stop before to - 2, set 2.5 right of the band's
    // centre line.
    for (double y = from + 4; y < to - 2; y += 8) Dot(cr, {kOriginX + 2.5, y}, 1.2, kWhite);
}

void Pocket(cairo_t* cr, double x, double y, Rgb c)
{
    cairo_rectangle(cr, x, y, 7, 6.5);
    Stroke(cr, Shade(c, 0.35), 1.3);
    Segment(cr, {x, y + 2}, {x + 7, y + 2});
    Stroke(cr, Shade(c, 0.35), 1.1);
}

std::vector<Piece> Tee(const Pose& p, Rgb c, double hem, double sleeve)
{
    // Sleeves run from the shoulder (0) to `sleeve`, and the hem is measured from the hip line.
    const TopSpec t{c, hem, Neck::Crew, 1.8, {0, sleeve}};
    return TopPieces(p, t, [p, c](cairo_t* cr) {
        // The ribbed neckband.
        Ellipse(cr, {kOriginX, p.shoulderY - 3.5}, 9.6, 7.8);
        Stroke(cr, Shade(c, 0.3), 1.6);
    });
}

std::vector<Piece> Shirt(const Pose& p, Rgb c, double sleeve)
{
    // The hem sits 3 below the hips, and the Collar neck gets the same round cut as a crew.
    const TopSpec t{c, 3, Neck::Collar, 1.8, {0, sleeve}};
    auto pieces = TopPieces(
        p, t,
        [p, c](cairo_t* cr) {
            Buttons(cr, p.shoulderY + 2, p.hipY + 5, c);
            Pocket(cr, kOriginX + 6, p.shoulderY + 13, c);
        },
        [p, sleeve, c](cairo_t* cr, Side side) {
            // A cuff on long sleeves, a hem on short ones.
            AcrossLimb(cr, p.arm[side], sleeve - (sleeve > 0.7 ? 0.12 : 0.06), 3);
            Stroke(cr, Shade(c, 0.35), 1.4);
        });
    // Pushed after the body and sleeves, so the collar is laid over them.
    pieces.push_back(Collar(p, c));
    return pieces;
}

std::vector<Piece> TrackTop(const Pose& p, Rgb c, Rgb stripe)
{
    // A high neck, 2.2 thick, with sleeves to 0.9 that barely flare.
    const TopSpec t{c, 4, Neck::High, 2.2, {0, 0.9, 2.2, 0.2}};
    auto pieces = TopPieces(
        p, t,
        [p, c, stripe](cairo_t* cr) {
            // Zip, ribbed hem.
            Segment(cr, {kOriginX, p.shoulderY - 2}, {kOriginX, p.hipY + 6});
            Stroke(cr, stripe, 1.6);
            cairo_rectangle(cr, kOriginX - 1.8, p.shoulderY + 4, 3.6, 5);
            SetColour(cr, stripe);
            cairo_fill(cr);
            // The ribbed hem band starts at the hip line and is 10 tall, reaching past the body's
            // hem at hipY + 4.
            cairo_rectangle(cr, 0, p.hipY, kWidth, 10);
            SetColour(cr, Shade(c, 0.2));
            cairo_fill(cr);
            Segment(cr, {0, p.hipY}, {kWidth, p.hipY});
            Stroke(cr, kInk, 1.2);
        },
        [p, stripe](cairo_t* cr, Side side) {
            // Two stripes at ±0.25 radii run the sleeve's length and stop just short of the cuff
            // line at 0.8.
            for (double across : {-0.25, 0.25}) AlongLimb(cr, p.arm[side], 0.08, 0.78, across);
            Stroke(cr, stripe, 1.6);
            AcrossLimb(cr, p.arm[side], 0.8, 3);
            Stroke(cr, kInk, 1.2);
        });
    Piece collar;
    // A separate stand-up collar, 17 wide from S - 6 to S + 2, laid after the body. Its details
    // carry the zip line up through it.
    collar.shape = Area::Of([&](cairo_t* cr) {
        cairo_rectangle(cr, kOriginX - 8.5, p.shoulderY - 6, 17, 8);
    });
    collar.colour = c;
    collar.details = [p, stripe](cairo_t* cr) {
        Segment(cr, {kOriginX, p.shoulderY - 6}, {kOriginX, p.shoulderY + 2});
        Stroke(cr, stripe, 1.6);
    };
    pieces.push_back(std::move(collar));
    return pieces;
}

std::vector<Piece> Jacket(const Pose& p)
{
    // Black cloth, a V neck, a hem 6 below the hips and grow 2.6, thicker than the shirts.
    const TopSpec t{kBlack, 6, Neck::Vee, 2.6, {0, 0.9, 2.4, 0.2}};
    auto pieces = TopPieces(
        p, t,
        [p](cairo_t* cr) {
            const double S = p.shoulderY;
            // The white tee showing between the open fronts, lapels folded back.
            Polygon(cr, {{kOriginX - 6, S - 3}, {kOriginX + 6, S - 3}, {kOriginX + 5, p.hipY + 8},
                         {kOriginX - 5, p.hipY + 8}});
            SetColour(cr, kWhite);
            cairo_fill(cr);
            // For each side this draws a shaded lapel quad down to the waist, the front edge from
            // the waist to below the hem, and a pocket welt 8 below the waist.
            for (double side : {-1.0, 1.0}) {
                Polygon(cr, {{kOriginX + side * 6, S - 3}, {kOriginX + side * 11, S - 2}, {kOriginX + side * 12, S + 10},
                             {kOriginX + side * 5, p.waistY}});
                SetColour(cr, Shade(kBlack, 0.25));
                cairo_fill_preserve(cr);
                Stroke(cr, kInk, 1.3);
                Segment(cr, {kOriginX + side * 5, p.waistY}, {kOriginX + side * 5, p.hipY + 8});
                Stroke(cr, kInk, 1.4);
                Segment(cr, {kOriginX + side * 9, p.waistY + 8}, {kOriginX + side * 16, p.waistY + 8});
                Stroke(cr, kInk, 1.3);
            }
            // The tee's neckline uses the same ellipse as the crew cut.
            Ellipse(cr, {kOriginX, S - 3.5}, 7.8, 6);
            Stroke(cr, Hex(0xC9C9D3), 1.4);
            Dot(cr, {kOriginX + 7.5, p.waistY + 2}, 1.4, Hex(0x8E879C));
        },
        [p](cairo_t* cr, Side side) {
            AcrossLimb(cr, p.arm[side], 0.78, 3);
            Stroke(cr, kInk, 1.3);
        });
    return pieces;
}

// A dress: bodice and skirt in one piece, sleeves as given.
std::vector<Piece> Dress(const Pose& p, const TopSpec& t, double hem, double flare, double skirtGrow,
                         const std::function<void(cairo_t*)>& details,
                         const std::function<void(cairo_t*, Side)>& sleeveDetails = {})
{
    // Only the Core piece gets the skirt, added from waistY - 2 down to hipY + hem. The sleeves
    // keep their arm parts.
    auto pieces = TopPieces(p, t, details, sleeveDetails);
    for (Piece& piece : pieces)
        if (piece.part == Part::Core) piece.shape.Add(Skirt(p, p.waistY - 2, p.hipY + hem, flare, skirtGrow));
    return pieces;
}

std::vector<Piece> SkaterDress(const Pose& p, Rgb c, Rgb belt)
{
    const TopSpec t{c, 0, Neck::Scoop, 1.4, {0, 0.24, 2, 1.2}};
    // The same hem, flare and grow (1.4) are passed to both Dress and SkirtFolds, so the folds
    // follow the skirt's real outline.
    constexpr double kHem = 24, kFlare = 7;
    return Dress(p, t, kHem, kFlare, 1.4, [p, c, belt](cairo_t* cr) {
        SkirtFolds(cr, p, p.waistY - 2, p.hipY + kHem, kFlare, 1.4, 5, Shade(c, 0.22));
        // The belt band is 5.5 tall from waistY - 2.5, so its bottom edge line at waistY + 3
        // matches the band's edge.
        cairo_rectangle(cr, 0, p.waistY - 2.5, kWidth, 5.5);
        SetColour(cr, belt);
        cairo_fill(cr);
        for (double y : {p.waistY - 2.5, p.waistY + 3}) Segment(cr, {0, y}, {kWidth, y});
        Stroke(cr, kInk, 1.3);
        // A 7 × 7.5 gold buckle centred on the belt.
        cairo_rectangle(cr, kOriginX - 3.5, p.waistY - 3.5, 7, 7.5);
        SetColour(cr, kGold);
        cairo_fill_preserve(cr);
        Stroke(cr, kInk, 1.3);
    });
}

std::vector<Piece> OffShoulderDress(const Pose& p, Rgb c)
{
    // The sleeves start at 0.14 rather than 0 and grow by 3.2, so they sit loose below the bare
    // shoulder.
    const TopSpec t{c, 0, Neck::OffShoulder, 1.6, {0.14, 0.42, 3.2, 0.6}};
    constexpr double kHem = 26, kFlare = 8;
    auto pieces = Dress(
        p, t, kHem, kFlare, 1.6,
        [p, c](cairo_t* cr) {
            SkirtFolds(cr, p, p.waistY - 2, p.hipY + kHem, kFlare, 1.6, 4, Shade(c, 0.2));
            // A gathered waist.
            Segment(cr, {0, p.waistY}, {kWidth, p.waistY});
            Stroke(cr, Shade(c, 0.3), 1.6);
        },
        [p, c](cairo_t* cr, Side side) {
            // Three gathers across each sleeve, between 0.2 and 0.36.
            for (double across : {-0.45, 0.0, 0.45}) AlongLimb(cr, p.arm[side], 0.2, 0.36, across);
            Stroke(cr, Shade(c, 0.22), 1.4);
        });
    // A ruffle along the neckline.
    Piece ruffle;
    const double S = p.shoulderY;
    // A band of the torso, grown 2.6, from a zigzag top edge at about S + 6.5 down to S + 14. It
    // straddles the body's straight cut at S + 9, so the ruffle covers that edge.
    ruffle.shape = Torso(p, 2.6).Keep(Area::Of([&](cairo_t* cr) {
        cairo_move_to(cr, 0, S + 6.5);
        for (int i = 0; i <= 16; ++i) {
            const double x = i * kWidth / 16.0;
            // Seventeen points across the width alternate, even ones 1.2 down and odd ones 1.6 up,
            // to give the jagged top.
            cairo_line_to(cr, x, S + 6.5 + (i % 2 ? -1.6 : 1.2));
        }
        cairo_line_to(cr, kWidth, S + 14);
        cairo_line_to(cr, 0, S + 14);
        cairo_close_path(cr);
    }));
    ruffle.colour = c;
    ruffle.details = [S, c](cairo_t* cr) {
        // Nine short pleat lines, at x = 44, 49 … 84.
        for (double x = 44; x < 86; x += 5) Segment(cr, {x, S + 9}, {x + 0.6, S + 13});
        Stroke(cr, Shade(c, 0.22), 1.3);
    };
    pieces.push_back(std::move(ruffle));
    return pieces;
}

std::vector<Piece> FittedBlackDress(const Pose& p)
{
    // An off-shoulder top whose sleeves run nearly the arm's length, from 0.12 to 0.9. It is built
    // with a 32 hem and almost no flare, which gives the fitted cut.
    const TopSpec t{kBlack, 0, Neck::OffShoulder, 1.4, {0.12, 0.9, 1.6, 0.3}};
    return Dress(
        p, t, 32, 1, 1.6,
        [p](cairo_t* cr) {
            // A seam just below the body's straight cut at S + 9.
            Segment(cr, {kOriginX - 14, p.shoulderY + 9.5}, {kOriginX + 14, p.shoulderY + 9.5});
            Stroke(cr, Shade(kBlack, 0.3), 1.4);
            // Soft folds across the hips.
            for (double dy : {4.0, 9.0}) {
                cairo_move_to(cr, kOriginX - 10, p.hipY + dy);
                cairo_curve_to(cr, kOriginX - 4, p.hipY + dy + 3, kOriginX + 4, p.hipY + dy + 3, kOriginX + 10,
                               p.hipY + dy);
            }
            Stroke(cr, Shade(kBlack, 0.3), 1.4);
        },
        [p](cairo_t* cr, Side side) {
            // The band at 0.16 sits just below where the sleeve starts at 0.12.
            AcrossLimb(cr, p.arm[side], 0.16, 3);
            Stroke(cr, Shade(kBlack, 0.3), 1.3);
        });
}

std::vector<Piece> SlitDress(const Pose& p, Rgb c, bool glitter)
{
    // `{}` sleeves leave from and to both at 0, so no sleeves are made.
    const TopSpec t{c, 0, Neck::Straps, 1.3, {}};
    constexpr double kHem = 46, kFlare = 5;
    auto pieces = Dress(p, t, kHem, kFlare, 1.5, [p, c, glitter](cairo_t* cr) {
        const Rgb fold = Shade(c, 0.2);
        // Long soft folds that catch the light of silk.
        for (double k : {-0.6, 0.1, 0.7}) {
            const double x = kOriginX + k * 14;
            cairo_move_to(cr, x, p.hipY + 2);
            cairo_curve_to(cr, x + 3, p.hipY + 18, x - 3, p.hipY + 30, x + k * 6, p.hipY + kHem);
        }
        Stroke(cr, fold, 2);
        Segment(cr, {kOriginX - 14, p.waistY - 1}, {kOriginX + 14, p.waistY - 1});
        Stroke(cr, fold, 1.4);
        if (glitter) {
            // Seventy dots, placed by Hash01 of the index and a fixed second argument for each
            // coordinate and the radius. Every third dot, where i % 3 is 0, takes the second
            // colour.
            for (int i = 0; i < 70; ++i) {
                const Pt q{24 + 80 * Hash01(i, 1), p.shoulderY + 8 + (p.hipY + kHem - p.shoulderY - 6) * Hash01(i, 2)};
                const double r = 0.6 + 0.7 * Hash01(i, 3);
                Dot(cr, q, r, i % 3 ? Hex(0xFFFFFF) : Hex(0xE6D8FF));
            }
        }
    });
    // The slit up the near leg.
    const Limb& leg = p.leg[kNear];
    // The slit's apex follows the near leg's x at 0.3 but stays at a fixed height 16 below the
    // hips.
    double apexX = leg.At(0.3).x;
    const Pt apex{apexX + 1, p.hipY + 16};
    const Pt foot = leg.At(0.97);
    const Area slit = Area::Of([&](cairo_t* cr) {
        // The triangle widens to 6 below the hem, past the hem's 2.2 bow, so the slit opens
        // cleanly through it. It is offset toward +x from the near leg's foot.
        Polygon(cr, {apex, {foot.x + 9, p.hipY + kHem + 6}, {foot.x - 2, p.hipY + kHem + 6}});
    });
    for (Piece& piece : pieces)
        if (piece.part == Part::Core) piece.shape.Cut(slit);
    return pieces;
}

// ---- Bottoms ----

struct PantsSpec {
    Rgb colour;
    // The waist is counted from hipY: -7 puts the waistband's top 7 above the hip joints.
    double waist;   // the waistband's top, from the hip joints (negative: above)
    double length;  // along the leg
    double grow, flare;
};

// Trousers: the hips and both legs in one piece. `legDetails` draws on one leg; the far leg's
// stay behind the near leg where the legs cross.
using LegDetails = std::function<void(cairo_t*, Side)>;

std::vector<Piece> Pants(const Pose& p, const PantsSpec& s, const std::function<void(cairo_t*)>& details,
                         const LegDetails& legDetails, const std::vector<Area>& holes = {})
{
    Piece pants;
    // The hips are the grown torso below the waist line.
    const Area hips = Torso(p, s.grow).Keep(Rect(0, p.hipY + s.waist, kWidth, kHeight));
    pants.shape = hips;
    Area legs[2];
    for (Side side : {kFar, kNear}) {
        legs[side] = Tube(p.leg[side], 0, s.length, s.grow, s.flare);
        pants.shape.Add(legs[side]);
    }
    // Clipped again after the legs are added, because the leg tubes could reach above the waist
    // line.
    pants.shape.Keep(Rect(0, p.hipY + s.waist, kWidth, kHeight));
    for (const Area& hole : holes) pants.shape.Cut(hole);
    pants.colour = s.colour;
    pants.details = [p, s, details, legDetails](cairo_t* cr) {
        if (details) details(cr);
        // With no legDetails, only the overall details are drawn.
        if (!legDetails) return;
        cairo_save(cr);
        // A full-canvas rectangle plus the near leg's tube under the even-odd rule clips to
        // everything outside the near leg. Far-leg details are drawn inside that clip, then the
        // near leg's details are drawn unclipped on top.
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        TubePath(cr, p.leg[kNear], 0.02, s.length, s.grow, s.flare);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        legDetails(cr, kFar);
        cairo_restore(cr);
        legDetails(cr, kNear);
    };
    // The cross fields hand the near leg, the far leg and the hips to whatever sorts the legs
    // where they cross.
    pants.crosses = true;
    pants.crossFront = legs[kNear];
    pants.crossBack = legs[kFar];
    pants.crossExcept = hips;
    return {pants};
}

void Waistband(cairo_t* cr, const Pose& p, double top, double depth, Rgb c)
{
    // A band `depth` tall from hipY + top, filled a shade of the cloth, with an ink line along its
    // bottom edge.
    cairo_rectangle(cr, 0, p.hipY + top, kWidth, depth);
    SetColour(cr, Shade(c, 0.2));
    cairo_fill(cr);
    Segment(cr, {0, p.hipY + top + depth}, {kWidth, p.hipY + top + depth});
    Stroke(cr, kInk, 1.3);
}

// The outer side of a leg, in radii across it: +x for the near leg, -x for the far one.
double Outward(Side side) { return side == kNear ? -1 : 1; }

std::vector<Piece> Jeans(const Pose& p, Rgb c, double waist, double grow, double flare, bool ripped = false)
{
    const PantsSpec s{c, waist, 1.0, grow, flare};
    std::vector<Area> holes;
    std::vector<Pt> rips;
    if (ripped) {
        for (Side side : {kFar, kNear}) {
            // Two rips per leg, far leg first: one at mid-thigh (0.5) and a higher one (0.22 near,
            // 0.3 far) nudged 2 sideways. Even indices are therefore the mid rips and odd ones the
            // higher rips.
            rips.push_back(p.leg[side].At(0.5));
            rips.push_back(p.leg[side].At(side == kNear ? 0.22 : 0.3) + Pt{side == kNear ? 2.0 : -2.0, 0});
        }
        for (size_t i = 0; i < rips.size(); ++i)
            holes.push_back(Area::Of([&](cairo_t* cr) { Ellipse(cr, rips[i], i % 2 ? 3.4 : 4.6, i % 2 ? 1.6 : 2.4); }));
    }
    // Waistband, fly, pockets and contrast stitching down the legs.
    const Rgb stitch = Hex(0xE8A94E);
    auto pieces = Pants(
        p, s,
        [p, s, stitch](cairo_t* cr) {
            Waistband(cr, p, s.waist, 4, s.colour);
            Dot(cr, {kOriginX + 1, p.hipY + s.waist + 2}, 1.5, Hex(0xC9A04A));
            cairo_move_to(cr, kOriginX + 1, p.hipY + s.waist + 4);
            cairo_curve_to(cr, kOriginX + 1, p.hipY + 4, kOriginX + 3, p.hipY + 6, kOriginX + 1, p.hipY + 9);
            Stroke(cr, Shade(s.colour, 0.35), 1.4);
            for (double side : {-1.0, 1.0}) {
                cairo_move_to(cr, kOriginX + side * 8, p.hipY + s.waist + 4);
                cairo_curve_to(cr, kOriginX + side * 10, p.hipY + s.waist + 9, kOriginX + side * 15,
                               p.hipY + s.waist + 9, kOriginX + side * 18, p.hipY + s.waist + 8);
            }
            Stroke(cr, stitch, 1.2, true);
        },
        [p, s, stitch](cairo_t* cr, Side side) {
            // Stitching on the outer side at 0.55 radii, stopping 0.03 short of the leg's end.
            AlongLimb(cr, p.leg[side], 0.12, s.length - 0.03, 0.55 * Outward(side));
            Stroke(cr, stitch, 1.2, true);
            // The hem line at length - 0.04 reaches grow + flare past the leg's sides, so it spans
            // the flared cuff.
            AcrossLimb(cr, p.leg[side], s.length - 0.04, s.grow + s.flare);
            Stroke(cr, stitch, 1.2, true);
        },
        holes);
    if (ripped) {
        // White threads across the rips, with no outline.
        Piece threads;
        threads.part = Part::Core;
        // Not outlined, so the threads read as loose strands inside the hole rather than as a
        // patch.
        threads.outlined = false;
        threads.colour = Hex(0xF2F4FA);
        // Each rip gets two thin bars, 0.9 tall at dy -1 and 0.8. Their half-width w matches that
        // hole's ellipse, so the threads stretch right across it.
        threads.shape = Area::Of([&](cairo_t* cr) {
            for (size_t i = 0; i < rips.size(); ++i) {
                const double w = i % 2 ? 3.4 : 4.6;
                for (double dy : {-1.0, 0.8}) cairo_rectangle(cr, rips[i].x - w, rips[i].y + dy - 0.4, 2 * w, 0.9);
            }
        });
        pieces.push_back(std::move(threads));
    }
    return pieces;
}

std::vector<Piece> Joggers(const Pose& p, Rgb c, Rgb stripe)
{
    // The waistband sits 7 above the hips. Grow is 2.8 and flare is negative.
    const PantsSpec s{c, -7, 1.0, 2.8, -0.8};
    return Pants(
        p, s,
        [p, c, stripe](cairo_t* cr) {
            // The band's top matches the spec's waist of -7.
            Waistband(cr, p, -7, 5, c);
            for (double side : {-1.0, 1.0}) {
                cairo_move_to(cr, kOriginX + side * 1.5, p.hipY - 2);
                cairo_curve_to(cr, kOriginX + side * 2, p.hipY + 2, kOriginX + side * 4, p.hipY + 4,
                               kOriginX + side * 3, p.hipY + 7);
            }
            Stroke(cr, stripe, 1.4);
        },
        [p, stripe](cairo_t* cr, Side side) {
            // The stripe runs on the outer side at 0.75 radii, from 0.06 to 0.9, where the ankle
            // cuff starts.
            AlongLimb(cr, p.leg[side], 0.06, 0.9, 0.75 * Outward(side));
            Stroke(cr, stripe, 1.8);
            // An elastic cuff at the ankle.
            AcrossLimb(cr, p.leg[side], 0.9, 4);
            Stroke(cr, kInk, 1.3);
        });
}

std::vector<Piece> WorkPants(const Pose& p)
{
    // The spec and the leg details both use this one cloth colour, c.
    const Rgb c = Hex(0xB89D6A);
    const PantsSpec s{c, -6, 1.0, 2.4, 0.4};
    return Pants(
        p, s,
        [p](cairo_t* cr) {
            Waistband(cr, p, -6, 4, Hex(0x7A5236));
            // A 6 × 5 gold buckle over the centre of the darker waistband.
            cairo_rectangle(cr, kOriginX - 3, p.hipY - 6.5, 6, 5);
            SetColour(cr, kGold);
            cairo_fill_preserve(cr);
            Stroke(cr, kInk, 1.1);
        },
        [p, c](cairo_t* cr, Side side) {
            const Limb& leg = p.leg[side];
            // A cargo pocket on the thigh and a patch on the knee.
            const Pt a = leg.At(0.22), b = leg.At(0.4);
            // The perpendicular at mid-pocket (0.3), signed toward the leg's outer side. The
            // pocket's corners are pushed out along it, from 1 to 8.5 off the centre line.
            const Pt n = Perp(leg.DirectionAt(0.3)) * Outward(side);
            Polygon(cr, {a + n * 1, a + n * 8.5, b + n * 8, b + n * 0.5});
            SetColour(cr, Shade(c, 0.12));
            cairo_fill_preserve(cr);
            Stroke(cr, kInk, 1.2);
            // The flap line crosses the pocket a quarter of the way from its top end.
            Segment(cr, a + n * 1 + (b - a) * 0.25, a + n * 8.5 + (b - a) * 0.25);
            Stroke(cr, kInk, 1.1);
            // Two bands at 0.47 and 0.6 mark the knee patch.
            AcrossLimb(cr, leg, 0.47, 3);
            AcrossLimb(cr, leg, 0.6, 3);
            Stroke(cr, Shade(c, 0.3), 1.4);
        });
}

std::vector<Piece> PyjamaBottoms(const Pose& p, Rgb c, double length, double grow, double flare, bool hearts)
{
    const PantsSpec s{c, -7, length, grow, flare};
    return Pants(
        p, s,
        [p, c, hearts](cairo_t* cr) {
            // A print of small hearts or spots and a drawstring bow.
            for (int row = 0; row < 14; ++row)
                for (int col = 0; col < 9; ++col) {
                    // A 14 × 9 grid of motifs, 126 in all, spaced 9 across from x = 30 and 8 down
                    // from hipY - 6. Odd rows shift 4.5, so the motifs sit staggered.
                    const double x = 30 + col * 9 + (row % 2) * 4.5, y = p.hipY - 6 + row * 8;
                    if (hearts) {
                        // Each heart is a new sub-path, built from two curves from its bottom
                        // point, and filled on its own.
                        cairo_new_sub_path(cr);
                        cairo_move_to(cr, x, y + 2.2);
                        cairo_curve_to(cr, x - 4, y - 0.5, x - 1.5, y - 3.2, x, y - 1);
                        cairo_curve_to(cr, x + 1.5, y - 3.2, x + 4, y - 0.5, x, y + 2.2);
                        SetColour(cr, kWhite);
                        cairo_fill(cr);
                    } else {
                        Dot(cr, {x, y}, 1.5, kWhite);
                    }
                }
            // The waistband is drawn after the print, so it covers the print's top rows.
            Waistband(cr, p, -7, 4, c);
            for (double side : {-1.0, 1.0}) Segment(cr, {kOriginX, p.hipY - 3}, {kOriginX + side * 3.5, p.hipY + 4});
            Stroke(cr, kWhite, 1.4);
        },
        [p, length, grow, flare](cairo_t* cr, Side side) {
            // Piped hems.
            AcrossLimb(cr, p.leg[side], length - 0.05, grow + flare + 1);
            Stroke(cr, kWhite, 2.2);
        });
}

std::vector<Piece> SkirtPieces(const Pose& p, Rgb c, double top, double hem, double flare, bool pleats, bool buttons)
{
    Piece skirt;
    // `top` is an absolute y, which callers pass from waistY, while `hem` is counted from the hip
    // line.
    const double topY = top, hemY = p.hipY + hem;
    skirt.shape = Skirt(p, topY, hemY, flare, 1.4);
    skirt.colour = c;
    skirt.details = [p, c, topY, hemY, flare, pleats, buttons](cairo_t* cr) {
        Segment(cr, {0, topY + 4}, {kWidth, topY + 4});
        Stroke(cr, kInk, 1.3);
        if (pleats) {
            // Pleats fanning from the waistband to the hem, every other one in shade.
            const std::vector<Pt> o = SkirtOutline(p, topY, hemY, flare, 1.4);
            const double left = o[2].x, right = o[10].x, half = TorsoHalfWidth(p, topY + 4) + 1.4;
            constexpr int kPleats = 8;
            for (int i = 0; i < kPleats; ++i) {
                const double t0 = static_cast<double>(i) / kPleats, t1 = (i + 1.0) / kPleats;
                // Pleat tops divide the torso's width at the waistband line. Their bottoms divide
                // the hem and reach 6 below it, past its bow.
                const Pt a0{kOriginX - half + 2 * half * t0, topY + 4}, a1{kOriginX - half + 2 * half * t1, topY + 4};
                const Pt b0{left + (right - left) * t0, hemY + 6}, b1{left + (right - left) * t1, hemY + 6};
                // Odd panels are filled in shade. A line is drawn at every panel's left edge, so
                // eight lines in all, the first on the skirt's left edge.
                if (i % 2) {
                    Polygon(cr, {a0, a1, b1, b0});
                    SetColour(cr, Shade(c, 0.2));
                    cairo_fill(cr);
                }
                Segment(cr, a0, b0);
                Stroke(cr, kInk, 1.1);
            }
        } else {
            // Without pleats, a single slit line near the hem, 8 right of centre.
            Segment(cr, {kOriginX + 8, hemY - 6}, {kOriginX + 8, hemY + 3});
            Stroke(cr, kInk, 1.2);
        }
        if (buttons)
            for (double dx : {-4.0, 4.0}) Dot(cr, {kOriginX + dx, topY + 2}, 1.5, kGold);
    };
    return {skirt};
}

// ---- Shoes ----

enum class ShoeKind { Sneaker, Formal, Sandal, KneeHigh, Sheepskin, Sock };

struct ShoeSpec {
    ShoeKind kind;
    Rgb upper, sole;
    // Sneakers use sparkle for a pink stripe and sandals for a scatter of dots. The other kinds
    // ignore it.
    bool sparkle = false;
};

// In the foot's frame: the sole from `top` down, a heel block from `heel` down when that is
// above the sole, and the welt's line.
void Sole(cairo_t* cr, Rgb colour, double top, double heel, double line)
{
    // The sole is 30 wide from x = -12. When heel < top, the heel block is 6.8 wide and 10 tall,
    // starting from `heel`.
    cairo_rectangle(cr, -12, top, 30, 8);
    if (heel < top) cairo_rectangle(cr, -12, heel, 6.8, 10);
    SetColour(cr, colour);
    cairo_fill(cr);
    // With a heel, the welt line starts at the block's right edge, -12 + 6.8 = -5.2. For example,
    // the formal shoe's top 5.4 and heel 3.4 give a block from 3.4 to 13.4 and a welt from -5.2 to
    // 18.
    Segment(cr, {heel < top ? -5.2 : -12, top}, {18, top});
    Stroke(cr, kInk, line);
}

std::vector<Piece> Shoes(const Pose& p, const ShoeSpec& s)
{
    std::vector<Piece> pieces;
    for (Side side : {kFar, kNear}) {
        const Limb& leg = p.leg[side];
        Piece shoe;
        // Each shoe is tagged with its leg's part. The far shoe, and its cuff if any, is pushed
        // before the near one.
        shoe.part = side == kFar ? Part::FarLeg : Part::NearLeg;
        shoe.colour = s.upper;
        switch (s.kind) {
        case ShoeKind::Sneaker:
            // The grown foot plus a short tube over the ankle, from 0.93 to the leg's end.
            shoe.shape = Foot(p, side, 1.8).Add(Tube(leg, 0.93, 1, 2));
            shoe.details = [p, side, s](cairo_t* cr) {
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    // top equals heel here, so no heel block is drawn.
                    Sole(cr, s.sole, 4, 4, 1.3);
                    // Three lace strokes at x = 2, 4.6 and 7.2, each lifted by 0.18 × x to follow
                    // the shoe's slope.
                    for (double x : {2.0, 4.6, 7.2}) Segment(cr, {x - 1.4, -1.2 + x * 0.18}, {x + 1.4, 0.6 + x * 0.18});
                    Stroke(cr, s.sole, 1.5);
                    // A side stripe.
                    cairo_move_to(cr, -3, 2.5);
                    cairo_curve_to(cr, 1, 0.5, 4, 1.5, 7, 3);
                    Stroke(cr, s.sparkle ? Hex(0xF39AC0) : s.sole, 1.6);
                });
            };
            break;
        case ShoeKind::Formal:
            // Low and long: the foot below the ankle, a heel, a welt, the throat and a toe cap.
            shoe.shape = Foot(p, side, 1.3).Add(InFoot(p, side, [](cairo_t* cr) { Ellipse(cr, {11, 4}, 4, 2.6); }));
            shoe.shape.Keep(InFoot(p, side, [](cairo_t* cr) {
                cairo_move_to(cr, -12, -0.5);
                cairo_line_to(cr, 0, -1.5);
                cairo_line_to(cr, 20, 0);
                cairo_line_to(cr, 20, 12);
                cairo_line_to(cr, -12, 12);
                cairo_close_path(cr);
            }));
            shoe.details = [p, side, s](cairo_t* cr) {
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    Sole(cr, s.sole, 5.4, 3.4, 1.1);
                    cairo_move_to(cr, 1, 0.3);
                    cairo_curve_to(cr, 3, 1.8, 5, 1.6, 6.5, 0.6);
                    Stroke(cr, kInk, 1.1);
                    cairo_move_to(cr, 10, 1);
                    cairo_curve_to(cr, 8.6, 2.4, 8.6, 4, 9.4, 5.4);
                    Stroke(cr, Shade(s.upper, 0.35), 1.2);
                });
            };
            break;
        case ShoeKind::Sandal:
            // A thin sole, a band over the toes and a strap round the ankle: the foot shows
            // between them.
            shoe.shape = Foot(p, side, 1.5).Keep(InFoot(p, side, [](cairo_t* cr) {
                cairo_rectangle(cr, -12, 4.6, 30, 8);
                Polygon(cr, {{5, -1.5}, {8.5, -0.5}, {12, 5}, {6.5, 5}});
                cairo_rectangle(cr, -8, -3.8, 12, 2.8);
            }));
            shoe.details = [p, side, s](cairo_t* cr) {
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    // A darker strip from 6.4 down marks the sole's edge.
                    cairo_rectangle(cr, -12, 6.4, 30, 6);
                    SetColour(cr, Shade(s.upper, 0.25));
                    cairo_fill(cr);
                    if (s.sparkle)
                        for (int i = 0; i < 14; ++i)
                            Dot(cr, {-6 + 18 * Hash01(i, 7), -3 + 10 * Hash01(i, 8)}, 0.7, i % 2 ? kWhite : Hex(0xF7C6E0));
                });
            };
            break;
        case ShoeKind::KneeHigh:
            // The tube rises from 0.46, well up the shin, with no flare.
            shoe.shape = Foot(p, side, 1.8).Add(Tube(leg, 0.46, 1, 2.2, 0));
            shoe.details = [p, side, s, leg](cairo_t* cr) {
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    Sole(cr, s.sole, 4.6, 2.2, 1.2);
                });
                // A folded cuff at the top and a seam down the shaft.
                AcrossLimb(cr, leg, 0.53, 4);
                Stroke(cr, kInk, 1.3);
                AlongLimb(cr, leg, 0.55, 0.96, 0.5 * Outward(side));
                Stroke(cr, Shade(s.upper, 0.3), 1.3);
            };
            break;
        case ShoeKind::Sheepskin:
            // A thick foot (2.8) and a wide shaft from 0.68 that flares a little.
            shoe.shape = Foot(p, side, 2.8).Add(Tube(leg, 0.68, 1, 3.6, 0.6));
            shoe.details = [p, side, s](cairo_t* cr) {
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    cairo_rectangle(cr, -12, 6.2, 30, 6);
                    SetColour(cr, Shade(s.upper, 0.22));
                    cairo_fill(cr);
                    cairo_move_to(cr, 7, -2);
                    cairo_curve_to(cr, 9, 0, 9, 3, 8, 6);
                    Stroke(cr, Shade(s.upper, 0.3), 1.3);
                });
            };
            break;
        case ShoeKind::Sock:
            // A thin tube from 0.7 up the ankle, grown only 1.2, as a sock hugs the foot.
            shoe.shape = Foot(p, side, 1.1).Add(Tube(leg, 0.7, 1, 1.2));
            shoe.details = [p, side, s, leg](cairo_t* cr) {
                // Three rib lines from 0.7 to 0.78, with a band at 0.79 at the sock's top.
                for (double across : {-0.5, 0.0, 0.5}) AlongLimb(cr, leg, 0.7, 0.78, across);
                Stroke(cr, s.sole, 1.2);
                AcrossLimb(cr, leg, 0.79, 3);
                Stroke(cr, s.sole, 1.2);
                DrawInFoot(cr, p, side, [&](cairo_t* cr) {
                    // Toe and heel patches in the foot's frame, in a pale grey.
                    Ellipse(cr, {11, 3.4}, 3, 3.4);
                    Ellipse(cr, {-4.5, 3}, 2.6, 3.4);
                    SetColour(cr, Hex(0xE2E2EA));
                    cairo_fill(cr);
                });
            };
            break;
        }
        pieces.push_back(std::move(shoe));
        if (s.kind == ShoeKind::Sheepskin) {
            // The fleece turned out at the top.
            Piece cuff;
            // The cuff takes the same leg part as its shoe and is pushed right after it, so it
            // lies over the shaft's top.
            cuff.part = shoe.part;
            cuff.colour = Hex(0xF4E8D3);
            cuff.shape = Area::Of([&](cairo_t* cr) {
                // A short tube from 0.64 to 0.73, grown 4.6, wider than the shaft's 3.6.
                TubePath(cr, leg, 0.64, 0.73, 4.6);
                for (int i = 0; i <= 4; ++i) {
                    // Five circles of radius 2.2, spaced 3 apart from -6 to 6 across the leg at
                    // 0.64, scallop the fleece's top edge.
                    const Pt c = leg.At(0.64) + Perp(leg.DirectionAt(0.64)) * (-6 + 3 * i);
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, c.x, c.y, 2.2, 0, 2 * kPi);
                }
            });
            pieces.push_back(std::move(cuff));
        }
    }
    return pieces;
}

// ---- The wardrobe ----

#define GARMENT(name, gender, body) {name, gender, [](const Pose& p) -> std::vector<Piece> { return body; }}

// Names are matched exactly by FindGarment, so each name should be unique. A repeated name would
// only ever find its first entry.
const Garment kGarments[] = {
    // Female tops and dresses.
    GARMENT("sTop_beltedSkaterDress", Gender::Female, SkaterDress(p, Hex(0x4A5A94), Hex(0x8A5A3A))),
    GARMENT("sTop_beltedSkaterDressRed", Gender::Female, SkaterDress(p, Hex(0xD6404E), kBlack)),
    GARMENT("sTop_fem_blackVest", Gender::Female, TopPieces(p, TopSpec{kBlack, -2, Neck::Straps, 1.2, {}}, {})),
    GARMENT("sTop_fem_whiteVest", Gender::Female, TopPieces(p, TopSpec{kWhite, -2, Neck::Straps, 1.2, {}}, {})),
    GARMENT("sTop_fem_blueCrop", Gender::Female, Tee(p, Hex(0x5B8FD9), p.waistY - 4 - p.hipY, 0.32)),
    GARMENT("sTop_fem_purpleCrop", Gender::Female, Tee(p, Hex(0x9C6AD0), p.waistY - 4 - p.hipY, 0.2)),
    GARMENT("sTop_fem_offShoulderBlue", Gender::Female, OffShoulderDress(p, Hex(0x86B8EC))),
    GARMENT("sTop_fem_offShoulderGrey", Gender::Female, OffShoulderDress(p, Hex(0xB9B8C6))),
    GARMENT("sTop_fem_offShoulderPink", Gender::Female, OffShoulderDress(p, Hex(0xF5A8C4))),
    GARMENT("sTop_fem_offShoulderDress_Black", Gender::Female, FittedBlackDress(p)),
    GARMENT("sTop_fem_SilkySlitDress_glitterGrey", Gender::Female, SlitDress(p, Hex(0xA9A9BC), true)),
    GARMENT("sTop_fem_SilkySlitDress_lilac", Gender::Female, SlitDress(p, Hex(0xC6A6EA), false)),
    GARMENT("sTop_fem_SilkySlitDress_pink", Gender::Female, SlitDress(p, Hex(0xF4A2C6), false)),
    GARMENT("sTop_fem_SilkySlitDress_turq", Gender::Female, SlitDress(p, Hex(0x3FC6C1), false)),
    // Male tops.
    GARMENT("sTop_mal_blackJacket", Gender::Male, Jacket(p)),
    GARMENT("sTop_mal_blackShirt", Gender::Male, Shirt(p, kBlack, 0.9)),
    GARMENT("sTop_mal_redShirt", Gender::Male, Shirt(p, Hex(0xD9534F), 0.36)),
    GARMENT("sTop_mal_turqShirt", Gender::Male, Shirt(p, Hex(0x35BDB3), 0.36)),
    GARMENT("sTop_mal_greyTee", Gender::Male, Tee(p, Hex(0xA9A9B6), 2, 0.36)),
    GARMENT("sTop_mal_whiteTee", Gender::Male, Tee(p, kWhite, 2, 0.36)),
    GARMENT("sTop_mal_trackTop_black", Gender::Male, TrackTop(p, kBlack, kWhite)),
    GARMENT("sTop_mal_trackTop_lgrey", Gender::Male, TrackTop(p, Hex(0xD3D3DC), Hex(0x3F5696))),
    // Female bottoms.
    GARMENT("sBuckedJeans", Gender::Female, Jeans(p, Hex(0x79A7DC), -6, 2, 4.5)),
    GARMENT("sJeggings", Gender::Female, Jeans(p, Hex(0x4767AB), -7, 1.1, -0.6)),
    GARMENT("sLeggings", Gender::Female,
            Pants(p, PantsSpec{kBlack, -8, 0.97, 0.8, -0.4}, [p](cairo_t* cr) { Waistband(cr, p, -8, 3, kBlack); }, {})),
    GARMENT("spinkPjPants", Gender::Female, PyjamaBottoms(p, Hex(0xF6B5CC), 1.0, 3.2, 1, true)),
    GARMENT("spjShorts", Gender::Female, PyjamaBottoms(p, Hex(0xA9D3F2), 0.42, 3.4, 2, false)),
    GARMENT("sHighWaistedSkirt_black", Gender::Female, SkirtPieces(p, kBlack, p.waistY - 5, 22, 2.5, false, true)),
    GARMENT("sPleatedSkirt_black", Gender::Female, SkirtPieces(p, kBlack, p.waistY + 1, 22, 9, true, false)),
    // Male bottoms.
    GARMENT("sM_Jeans_blue", Gender::Male, Jeans(p, Hex(0x5B8AC9), -5, 2.2, 0.6)),
    GARMENT("sM_Jeans_dark", Gender::Male, Jeans(p, Hex(0x3F5C8E), -5, 2.2, 0.6)),
    GARMENT("sM_rippedJeans_dark", Gender::Male, Jeans(p, Hex(0x3F5C8E), -5, 2.2, 0.6, true)),
    GARMENT("sM_Joggers_black", Gender::Male, Joggers(p, kBlack, kWhite)),
    GARMENT("sM_Joggers_lgrey", Gender::Male, Joggers(p, Hex(0xC9C9D3), Hex(0x3F5696))),
    GARMENT("sM_WorkPants", Gender::Male, WorkPants(p)),
    // Shoes.
    GARMENT("sShoes_f_blackSneakers", Gender::Female, Shoes(p, {ShoeKind::Sneaker, kBlack, kWhite})),
    GARMENT("sShoes_f_whiteSneakers", Gender::Female, Shoes(p, {ShoeKind::Sneaker, kWhite, Hex(0xD5D5DF), true})),
    GARMENT("sShoes_f_glitterSandals", Gender::Female, Shoes(p, {ShoeKind::Sandal, Hex(0xCBCBDA), {}, true})),
    GARMENT("sShoes_f_goldSandals", Gender::Female, Shoes(p, {ShoeKind::Sandal, kGold, {}})),
    GARMENT("sShoes_f_kneeHighs", Gender::Female, Shoes(p, {ShoeKind::KneeHigh, Hex(0x7A4E33), Hex(0x4E3424)})),
    GARMENT("sShoes_f_uggs", Gender::Female, Shoes(p, {ShoeKind::Sheepskin, Hex(0xC9A27A), {}})),
    GARMENT("sShoes_f_whiteSocks", Gender::Female, Shoes(p, {ShoeKind::Sock, kWhite, Hex(0xC9C9D6)})),
    GARMENT("sShoes_m_blackFormalShoes", Gender::Male, Shoes(p, {ShoeKind::Formal, kBlack, Hex(0x3E3A48)})),
    GARMENT("sShoes_m_brownFormalShoes", Gender::Male, Shoes(p, {ShoeKind::Formal, Hex(0x8C5A3A), Hex(0x4E3424)})),
    GARMENT("sShoes_m_blackSneakers", Gender::Male, Shoes(p, {ShoeKind::Sneaker, kBlack, kWhite})),
    GARMENT("sShoes_m_sneakers", Gender::Male, Shoes(p, {ShoeKind::Sneaker, Hex(0x4D7FD1), kWhite})),
};

#undef GARMENT

}  // namespace

const Garment* FindGarment(const std::string& name)
{
    // A linear search in table order that returns the first entry whose name matches. It returns
    // nullptr when none does. The pointer refers into the static table, so it stays valid for the
    // whole run.
    for (const Garment& g : kGarments)
        if (name == g.name) return &g;
    return nullptr;
}

}  // namespace art::avatar
