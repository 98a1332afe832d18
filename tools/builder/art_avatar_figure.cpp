/*
 * Poses a figure for one frame of a standing or walking loop, turns its body parts into pixel
 * coverage masks, and paints garment pieces onto a layer in depth order. MakePose works out every
 * joint, radius and height from the gender, the walk flag and the frame. The path functions trace
 * those shapes into a cairo context, and Area::Of rasterises such a path into an A8 surface of
 * kWidth by kHeight, together with an inclusive pixel box that bounds its ink. Areas combine by
 * union, cut, intersection and dilation, and Layer uses them to paint colour, ink outlines and
 * clipped detail, and to erase what a nearer part hides. Working surfaces come from and go back to
 * a per-thread pool, so every Area surface and scratch image has the same size and stride.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "builder/avatar_figure.h"

namespace art::avatar {

namespace {

constexpr double kPi = std::numbers::pi;

double Rad(double degrees) { return degrees * kPi / 180; }
// A direction given in degrees from straight down, positive toward +x (the facing).
Pt Down(double degrees) { return {std::sin(Rad(degrees)), std::cos(Rad(degrees))}; }
double Length(Pt v) { return std::hypot(v.x, v.y); }

// The upper body's breath: 0 at frame 0, 1 at the loop's middle.
double Breath(int frame) { return 0.5 * (1 - std::cos(2 * kPi * frame / kFrames)); }

// The walk cycle of one leg: thigh angle and knee bend in degrees, the foot's tilt in degrees.
// The far leg runs half a cycle behind the near one.
struct LegKey {
    // Angles follow Down's convention, so a positive thigh swings the leg forward. The knee value
    // is subtracted from the thigh angle to aim the shin, which folds the shin back behind the
    // thigh.
    double thigh, knee, tilt;
};
// Indexed by frame modulo kFrames. At heel strike the near thigh is at 22 degrees and the shin at
// 22 - 4 = 18 degrees; a negative tilt lifts the toe.
constexpr LegKey kWalkLeg[kFrames] = {
    {22, 4, -12},  // heel strike
    {12, 10, 0},   {2, 6, 0},   {-10, 4, 0},
    {-20, 6, 18},  // toe off
    {-8, 38, 30},  {8, 48, 22},  // passing, the knee high
    {20, 22, 0},
};

// The foot's outline in its own frame (x forward, y down, the ankle at 0).
const std::vector<Pt>& FootPoints()
{
    // The sole is the largest y, 6.2, so an untilted foot reaches 6.2 below its ankle.
    static const std::vector<Pt> points = {{-3.5, -3}, {-5.6, 1}, {-4.6, 5.2}, {-1, 6.2}, {6, 6.2},
                                           {10.5, 5.4}, {12.6, 3.2}, {10.5, 0.6}, {5, -1.2}, {2.2, -4}};
    return points;
}

// Standard rotation. With y pointing down, a positive angle turns +x toward +y, so a positive foot
// tilt drops the toe. cairo_rotate turns the same way, so FootDepth agrees with what FootPath
// draws.
Pt Rotate(Pt v, double radians) { return {v.x * std::cos(radians) - v.y * std::sin(radians), v.x * std::sin(radians) + v.y * std::cos(radians)}; }

// The lowest point of a foot below its ankle.
double FootDepth(double tilt)
{
    // Takes the largest rotated y of any outline point. This is the sole's depth at that tilt,
    // which MakePose uses to put the lower foot on the ground.
    double lowest = -1e9;
    for (Pt q : FootPoints()) lowest = std::max(lowest, Rotate(q, tilt).y);
    return lowest;
}

// Torso outline, right half, top (the neck's base) to the crotch; the left half mirrors it.
std::vector<Pt> TorsoHalf(const Pose& p)
{
    // The points must run downward in y, because TorsoHalfWidth scans them in order. This requires
    // the waist to lie between S + 20 and H - 6.
    const double S = p.shoulderY, W = p.waistY, H = p.hipY;
    // The female outline is narrower at the shoulders (20 against 21.5 at S + 6.5 versus S + 6)
    // and wider at the hips (18.5 against 17.2 at H).
    if (p.gender == Gender::Female)
        return {{5.5, S - 3},  {12, S - 0.5}, {17.5, S + 2}, {20, S + 6.5}, {18.5, S + 13}, {16.5, S + 20},
                {13, W},       {17, H - 6},   {18.5, H},     {17.5, H + 4}, {13.5, H + 8.5}, {6.5, H + 11},
                {0, p.crotchY}};
    return {{6.5, S - 3}, {14, S - 0.8},  {19.5, S + 1.5}, {21.5, S + 6},  {20.5, S + 13}, {19.5, S + 20},
            {17, W},      {17.2, H - 6},  {17.2, H},       {16.5, H + 4},  {13.5, H + 8.5}, {6.5, H + 11},
            {0, p.crotchY}};
}

// Moves each vertex by exactly d, along the perpendicular of the chord joining its two neighbours.
std::vector<Pt> OffsetClosed(const std::vector<Pt>& pts, double d)
{
    if (d == 0) return pts;
    // Twice the signed (shoelace) area. Its sign shows which way the points wind.
    double area = 0;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const Pt a = pts[i], b = pts[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    // Reversing the point order flips both the chord and the area sign. The offset therefore lands
    // on the same side of the outline whichever way the points run.
    const double outward = area > 0 ? -1 : 1;
    std::vector<Pt> out;
    for (size_t i = 0; i < n; ++i) {
        const Pt prev = pts[(i + n - 1) % n], next = pts[(i + 1) % n];
        out.push_back(pts[i] + Unit(Perp(next - prev)) * (d * outward));
    }
    return out;
}

void Circle(cairo_t* cr, Pt c, double r)
{
    // Starting a new sub-path keeps the arc from being joined by a line to the previous point. It
    // also opens with a move, which Area::Of treats as the start of a separate piece.
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// The convex hull of two circles.
void Capsule(cairo_t* cr, Pt a, double ra, Pt b, double rb)
{
    const Pt d = b - a;
    const double len = Length(d);
    // When one circle lies inside the other, which includes the case where the centres coincide
    // and the radii are equal, the hull is just the larger circle.
    if (len <= std::abs(ra - rb)) {
        Circle(cr, ra > rb ? a : b, std::max(ra, rb));
        return;
    }
    const double theta = std::atan2(d.y, d.x);
    // beta is the angle from the centre line to the outer tangent points. With equal radii it is
    // 90 degrees, giving two half circles joined by parallel lines. The clamp guards against
    // rounding just past plus or minus 1.
    const double beta = std::acos(std::clamp((ra - rb) / len, -1.0, 1.0));
    cairo_new_sub_path(cr);
    // Traces the far side of b, then the far side of a. cairo joins the two arcs with straight
    // lines, which are the tangent segments.
    cairo_arc(cr, b.x, b.y, rb, theta - beta, theta + beta);
    cairo_arc(cr, a.x, a.y, ra, theta + beta, theta - beta + 2 * kPi);
    cairo_close_path(cr);
}

}  // namespace

// A zero-length vector yields straight down instead of dividing by zero, so a collapsed limb
// segment still has a direction.
Pt Unit(Pt v)
{
    const double len = Length(v);
    return len > 0 ? v * (1 / len) : Pt{0, 1};
}

// s is the fraction of the total length along both segments. For a thigh of 26.5 and a shin of 25,
// s = 0.5 gives d = 25.75, which falls 25.75 / 26.5 of the way down the thigh.
Pt Limb::At(double s) const
{
    const double l1 = Length(p[1] - p[0]), l2 = Length(p[2] - p[1]);
    const double d = std::clamp(s, 0.0, 1.0) * (l1 + l2);
    if (d <= l1) return p[0] + (p[1] - p[0]) * (l1 > 0 ? d / l1 : 0);
    return p[1] + (p[2] - p[1]) * (l2 > 0 ? (d - l1) / l2 : 0);
}

// Uses the same arc-length parameter as At, so a point and its radius always correspond.
double Limb::RadiusAt(double s) const
{
    const double l1 = Length(p[1] - p[0]), l2 = Length(p[2] - p[1]);
    const double d = std::clamp(s, 0.0, 1.0) * (l1 + l2);
    if (d <= l1) return r[0] + (r[1] - r[0]) * (l1 > 0 ? d / l1 : 0);
    return r[1] + (r[2] - r[1]) * (l2 > 0 ? (d - l1) / l2 : 0);
}

Pt Limb::DirectionAt(double s) const
{
    // Blended over a few pixels about the joint, so tubes bend smoothly.
    const double l1 = Length(p[1] - p[0]), l2 = Length(p[2] - p[1]);
    const double d = std::clamp(s, 0.0, 1.0) * (l1 + l2);
    const Pt a = Unit(p[1] - p[0]), b = Unit(p[2] - p[1]);
    constexpr double kBlend = 6;
    // t runs from 0 at 6 before the joint to 1 at 6 past it. At the joint itself, d = l1 gives t =
    // 0.5, an even mix of the two directions.
    const double t = std::clamp((d - (l1 - kBlend)) / (2 * kBlend), 0.0, 1.0);
    return Unit(a * (1 - t) + b * t);
}

void Foot::Apply(cairo_t* cr) const
{
    // Changes the context's transform, so callers must save and restore around it, as FootPath
    // does. Translating before rotating turns the outline about the ankle.
    cairo_translate(cr, ankle.x, ankle.y);
    cairo_rotate(cr, tilt);
}

Pose MakePose(Gender gender, bool walk, int frame)
{
    Pose p;
    p.gender = gender;
    p.walk = walk;
    p.frame = frame;
    const double breath = Breath(frame);
    // The breath raises the upper body, because y points down, by up to 1.2 at the loop's middle.
    p.up = -1.2 * breath;
    p.head = {kOriginX, 39 + p.up};
    p.shoulderY = 76 + p.up;

    const bool female = gender == Gender::Female;
    const double hipX = female ? 8.3 : 8.8;
    // Radii at the hip, knee and ankle.
    const double legR[3] = {female ? 7.5 : 8.1, female ? 5.2 : 6.1, female ? 3.8 : 4.7};
    constexpr double kThigh = 26.5, kShin = 25;
    LegKey keys[2];
    if (walk) {
        keys[kNear] = kWalkLeg[frame % kFrames];
        // The far leg reads the table half a loop ahead, so it runs opposite the near one.
        keys[kFar] = kWalkLeg[(frame + kFrames / 2) % kFrames];
    } else {
        // Standing, the two legs splay 1.5 degrees each way, without bending.
        keys[kNear] = {1.5, 0, 0};
        keys[kFar] = {-1.5, 0, 0};
    }
    // Legs hang from the hips; the hips sit so that the lower foot stands on the ground.
    Pt knee[2], ankle[2];
    double deepest = 0;
    for (int side = 0; side < 2; ++side) {
        // Knee and ankle are found relative to the hip, before the hip's height is known.
        knee[side] = Down(keys[side].thigh) * kThigh;
        ankle[side] = knee[side] + Down(keys[side].thigh - keys[side].knee) * kShin;
        // Standing example: the ankle lies at 51.5 × cos 1.5° ≈ 51.48 and the foot depth is 6.2,
        // so deepest is about 57.68. The hips then go 57.68 above the ground.
        deepest = std::max(deepest, ankle[side].y + FootDepth(Rad(keys[side].tilt)));
    }
    constexpr double kGround = kOriginY - 1.5;
    // Only the deeper foot touches the ground line; the other foot may hang above it.
    p.hipY = kGround - deepest;
    p.crotchY = p.hipY + 11.5;
    // The waist sits 62 percent of the way from the shoulders to the hips.
    p.waistY = p.shoulderY + 0.62 * (p.hipY - p.shoulderY);
    for (int side = 0; side < 2; ++side) {
        const Pt hip{kOriginX + (side == kNear ? hipX : -hipX), p.hipY};
        p.leg[side].p[0] = hip;
        p.leg[side].p[1] = hip + knee[side];
        p.leg[side].p[2] = hip + ankle[side];
        for (int i = 0; i < 3; ++i) p.leg[side].r[i] = legR[i];
        p.foot[side] = {hip + ankle[side], Rad(keys[side].tilt)};
    }

    // Arms swing against the leg of their side; at rest they hang a little outward.
    constexpr double kRest = 7, kUpper = 20, kFore = 18.5;
    p.handR = female ? 4.7 : 5.2;
    for (int side = 0; side < 2; ++side) {
        // out is +1 on the near side and -1 on the far side. It mirrors both the shoulder's x
        // offset and the arm's angles.
        const double out = side == kNear ? 1 : -1;
        // At rest the arm hangs 7 degrees outward, plus up to 1.5 more with the breath.
        const double rest = out * (kRest + 1.5 * breath);
        // Walking, the arm swings against its own thigh. Near thigh 22 gives 7 - 17.6 = -10.6, so
        // the arm swings back; near thigh -20 gives 23.
        const double angle = walk ? out * kRest - 0.8 * keys[side].thigh : rest;
        const double forward = std::max(0.0, angle - out * kRest);
        // The elbow bends more the further the arm swings forward. For angle 23, forward is 16, so
        // the forearm is at 23 + 8 + 8 = 39 degrees. Standing, it bends a fixed 4 degrees.
        const double fore = angle + (walk ? 8 + 0.5 * forward : 4);
        const Pt joint{kOriginX + out * (female ? 20.5 : 21.5), p.shoulderY + 6};
        Limb& arm = p.arm[side];
        arm.p[0] = joint;
        arm.p[1] = joint + Down(angle) * kUpper;
        arm.p[2] = arm.p[1] + Down(fore) * kFore;
        arm.r[0] = female ? 5.0 : 5.7;
        arm.r[1] = female ? 4.2 : 4.9;
        arm.r[2] = female ? 3.5 : 4.1;
        // The hand's centre lies 3 beyond the wrist, along the forearm.
        p.hand[side] = arm.p[2] + Down(fore) * 3;
    }
    return p;
}

// Draws a closed uniform Catmull-Rom curve through every point as cubic Béziers. The control
// points are p1 + (p2 - p0)/6 and p2 - (p3 - p1)/6. The last segment ends back at q[0]. Fewer than
// three points draw nothing.
void SmoothClosed(cairo_t* cr, const std::vector<Pt>& q)
{
    const size_t n = q.size();
    if (n < 3) return;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, q[0].x, q[0].y);
    for (size_t i = 0; i < n; ++i) {
        const Pt p0 = q[(i + n - 1) % n], p1 = q[i], p2 = q[(i + 1) % n], p3 = q[(i + 2) % n];
        const Pt c1 = p1 + (p2 - p0) * (1.0 / 6), c2 = p2 - (p3 - p1) * (1.0 / 6);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
    }
    cairo_close_path(cr);
}

void Polygon(cairo_t* cr, const std::vector<Pt>& q)
{
    if (q.empty()) return;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, q[0].x, q[0].y);
    for (size_t i = 1; i < q.size(); ++i) cairo_line_to(cr, q[i].x, q[i].y);
    cairo_close_path(cr);
}

void Ellipse(cairo_t* cr, Pt c, double rx, double ry)
{
    // The scale turns the unit circle into the ellipse. cairo stores path points in device space
    // as they are added, so restoring afterwards keeps the ellipse's shape.
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void HeadPath(cairo_t* cr, const Pose& p)
{
    Ellipse(cr, p.head, kHeadRx, kHeadRy);
    // Two circles of radius 4.8 sit 25.5 to either side of the head's centre, 6 below it.
    for (double side : {-1.0, 1.0}) Circle(cr, {p.head.x + side * 25.5, p.head.y + 6}, 4.8);
}

void NeckPath(cairo_t* cr, const Pose& p)
{
    const double half = p.gender == Gender::Female ? 5.5 : 6.3;
    // Runs from 16 below the head's centre to 2 below the shoulder line. It overlaps the torso's
    // top edge at S - 3, so no gap opens between neck and torso.
    cairo_rectangle(cr, p.head.x - half, p.head.y + 16, 2 * half, p.shoulderY + 2 - (p.head.y + 16));
}

void TorsoPath(cairo_t* cr, const Pose& p)
{
    const std::vector<Pt> half = TorsoHalf(p);
    std::vector<Pt> outline;
    for (const Pt& q : half) outline.push_back({kOriginX + q.x, q.y});
    // Walks back from the point before the crotch down to the first point. The crotch, on the
    // centre line, therefore appears once, and the outline closes through both mirrored tops.
    for (size_t i = half.size() - 1; i-- > 0;) outline.push_back({kOriginX - half[i].x, half[i].y});
    SmoothClosed(cr, outline);
}

double TorsoHalfWidth(const Pose& p, double y)
{
    const std::vector<Pt> half = TorsoHalf(p);
    // Interpolates along the straight outline points, not the smoothed curve SmoothClosed draws,
    // so the result only approximates the drawn edge. Outside the torso's height it is 0.
    if (y < half.front().y || y > half.back().y) return 0;
    for (size_t i = 0; i + 1 < half.size(); ++i) {
        const Pt a = half[i], b = half[i + 1];
        if (y >= a.y && y <= b.y) return b.y == a.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    }
    return 0;
}

void LimbPath(cairo_t* cr, const Limb& l)
{
    // The two capsules share the joint circle. Area::Of fills each as its own piece, so they add
    // up at the knee or elbow.
    Capsule(cr, l.p[0], l.r[0], l.p[1], l.r[1]);
    Capsule(cr, l.p[1], l.r[1], l.p[2], l.r[2]);
}

void HandPath(cairo_t* cr, const Pose& p, Side side) { Circle(cr, p.hand[side], p.handR); }

void FootPath(cairo_t* cr, const Pose& p, Side side, double grow)
{
    cairo_save(cr);
    p.foot[side].Apply(cr);
    // The offset is applied in the foot's own frame. The transform only moves and turns the foot,
    // so grow is the same distance on the page.
    SmoothClosed(cr, OffsetClosed(FootPoints(), grow));
    cairo_restore(cr);
}

void TubePath(cairo_t* cr, const Limb& l, double s0, double s1, double grow, double flare)
{
    const double length = Length(l.p[1] - l.p[0]) + Length(l.p[2] - l.p[1]);
    // Samples about every 2.5 along the chosen stretch, with at least two steps.
    const int steps = std::max(2, static_cast<int>((s1 - s0) * length / 2.5));
    std::vector<Pt> left, right;
    for (int i = 0; i <= steps; ++i) {
        const double s = s0 + (s1 - s0) * i / steps;
        const double t = static_cast<double>(i) / steps;
        // The flare is 0 over the first half of the range and rises linearly to its full amount at
        // s1. For a flare of 2, t = 0.75 adds 1.
        const double r = l.RadiusAt(s) + grow + flare * std::max(0.0, (t - 0.5) / 0.5);
        const Pt c = l.At(s), n = Perp(l.DirectionAt(s));
        left.push_back(c + n * r);
        right.push_back(c - n * r);
    }
    std::vector<Pt> outline = left;
    // The outline goes forward down one side and back up the other, making one closed polygon.
    outline.insert(outline.end(), right.rbegin(), right.rend());
    Polygon(cr, outline);
    // A round cap is added only when the tube starts at the limb's root.
    if (s0 <= 0) Circle(cr, l.p[0], l.r[0] + grow);
}

// ---- Areas ----

namespace {

// Surfaces come and go by the dozen in every frame; they are kept for reuse, which spares the
// allocator fresh pages. Each thread keeps its own.
struct SparePool {
    // Slot 0 holds A8 surfaces and slot 1 holds ARGB32 ones. Only those two formats are requested
    // in this code.
    std::vector<cairo_surface_t*> surfaces[2];  // coverage (A8), colour (ARGB32)
    ~SparePool()
    {
        for (auto& kind : surfaces)
            for (cairo_surface_t* s : kind) cairo_surface_destroy(s);
    }
};
// Being per thread, the pool needs no locking. Its surfaces are destroyed when the thread ends.
thread_local SparePool t_spare;

cairo_surface_t* Take(cairo_format_t format)
{
    auto& spare = t_spare.surfaces[format == CAIRO_FORMAT_A8 ? 0 : 1];
    if (spare.empty()) return cairo_image_surface_create(format, kWidth, kHeight);
    cairo_surface_t* s = spare.back();
    spare.pop_back();
    // Flushing before writing raw memory, and marking it dirty after, keep cairo's view of the
    // pixels in step with the memset. The memset gives a reused surface the same blank start as a
    // freshly created one.
    cairo_surface_flush(s);
    std::memset(cairo_image_surface_get_data(s), 0, static_cast<size_t>(cairo_image_surface_get_stride(s)) * kHeight);
    cairo_surface_mark_dirty(s);
    return s;
}

void Give(cairo_surface_t* s)
{
    // At most 48 of each kind are kept; extra surfaces are destroyed. A null surface is ignored,
    // so an empty Area can release itself.
    constexpr size_t kKeep = 48;
    if (!s) return;
    auto& spare = t_spare.surfaces[cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8 ? 0 : 1];
    if (spare.size() < kKeep) spare.push_back(s);
    else cairo_surface_destroy(s);
}

cairo_surface_t* NewAreaSurface() { return Take(CAIRO_FORMAT_A8); }
void ReleaseAreaSurface(cairo_surface_t* s) { Give(s); }

// Boxes are inclusive on all four sides, since the pixel loops run x0..x1 and y0..y1 with <=.
Box Union(Box a, Box b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box Intersection(Box a, Box b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box Widen(Box b, int by)
{
    // Clamping to the surface keeps every index derived from a box inside the image.
    return Intersection({b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}, {0, 0, kWidth - 1, kHeight - 1});
}

bool IsEmpty(Box b) { return b.x0 > b.x1 || b.y0 > b.y1; }

}  // namespace

// A null surface stands for an area that covers nothing.
Area::Area() : m_surface(nullptr) {}

Area::~Area() { ReleaseAreaSurface(m_surface); }

Area::Area(const Area& other) : Area() { *this = other; }

Area& Area::operator=(const Area& other)
{
    if (this == &other) return *this;
    if (!other.m_surface) {
        ReleaseAreaSurface(m_surface);
        m_surface = nullptr;
        m_extent = Box{};
        return *this;
    }
    if (!m_surface) m_surface = NewAreaSurface();
    cairo_t* cr = cairo_create(m_surface);
    // SOURCE replaces every pixel, zeros included. A surface reused from an earlier value
    // therefore ends as an exact copy.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, other.m_surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    m_extent = other.m_extent;
    return *this;
}

Area::Area(Area&& other) noexcept : m_surface(other.m_surface), m_extent(other.m_extent)
{
    other.m_surface = nullptr;
    other.m_extent = Box{};
}

Area& Area::operator=(Area&& other) noexcept
{
    // Swapping hands this object's old surface to other, which returns it to the pool when it is
    // destroyed.
    std::swap(m_surface, other.m_surface);
    std::swap(m_extent, other.m_extent);
    return *this;
}

Area Area::Of(const std::function<void(cairo_t*)>& path)
{
    Area m;
    m.m_surface = NewAreaSurface();
    cairo_t* cr = cairo_create(m.m_surface);
    path(cr);
    double x0, y0, x1, y1;
    // Extents are read before filling, because each fill consumes the path. Widening by one pixel
    // takes in the antialiased edge.
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    if (x1 > x0 && y1 > y0)
        m.m_extent = Widen({static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                            static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))},
                           1);
    // Each closed piece is filled on its own, so pieces drawn either way round add up rather
    // than cancel where they overlap.
    cairo_path_t* all = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (int i = 0; i < all->num_data; i += all->data[i].header.length) {
        const cairo_path_data_t* d = &all->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // Fills the piece built so far before starting the next. On the first move the path is
            // empty and nothing is drawn.
            cairo_fill(cr);
            cairo_move_to(cr, d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_LINE_TO:
            cairo_line_to(cr, d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_CURVE_TO:
            cairo_curve_to(cr, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            cairo_close_path(cr);
            break;
        }
    }
    // Fills the last piece, which has no following move.
    cairo_fill(cr);
    cairo_path_destroy(all);
    cairo_destroy(cr);
    // When the path had no extent, the drawn surface is released and a null area is returned
    // instead.
    if (IsEmpty(m.m_extent)) return Area();
    return m;
}

namespace {

void Compose(cairo_surface_t* onto, cairo_surface_t* from, cairo_operator_t op)
{
    cairo_t* cr = cairo_create(onto);
    cairo_set_operator(cr, op);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

}  // namespace

Area& Area::Add(const Area& other)
{
    if (!other.m_surface) return *this;
    if (!m_surface) return *this = other;
    // OVER with an alpha-only source gives a + b(1 - a) per pixel, a soft union.
    Compose(m_surface, other.m_surface, CAIRO_OPERATOR_OVER);
    m_extent = Union(m_extent, other.m_extent);
    return *this;
}

Area& Area::Cut(const Area& other)
{
    // DEST_OUT removes the other's coverage. The extent is left as it was, so it can only
    // overstate where the ink lies.
    if (m_surface && other.m_surface) Compose(m_surface, other.m_surface, CAIRO_OPERATOR_DEST_OUT);
    return *this;
}

Area& Area::Keep(const Area& other)
{
    const Box both = Intersection(m_extent, other.m_extent);
    // Disjoint boxes, or either side empty, leave nothing.
    if (!other.m_surface || !m_surface || IsEmpty(both)) return *this = Area();
    // DEST_IN keeps coverage only where both areas cover, and the box shrinks to their overlap.
    Compose(m_surface, other.m_surface, CAIRO_OPERATOR_DEST_IN);
    m_extent = both;
    return *this;
}

Area Area::Grown(double radius, const Box* within) const
{
    Area out(*this);
    // The copy already holds the undisplaced shape, which is why the zero offset is skipped below.
    if (radius <= 0 || !m_surface) return out;
    // The largest of the shape's coverage over a disc of offsets (their weight falls off just
    // past the radius, so widths between whole pixels stay smooth), worked out only where the
    // grown shape can reach and the caller looks.
    const Box src = m_extent;
    const int reach = static_cast<int>(std::ceil(radius + 0.8));
    out.m_extent = Widen(src, reach);
    const Box box = within ? Intersection(out.m_extent, *within) : out.m_extent;
    if (IsEmpty(box)) return out;
    cairo_surface_flush(m_surface);
    cairo_surface_flush(out.m_surface);
    const unsigned char* in = cairo_image_surface_get_data(m_surface);
    unsigned char* dst = cairo_image_surface_get_data(out.m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            // The weight is 1 within radius and falls to 0 at radius + 0.8. For radius 1.5, offset
            // (2,0) weighs 1 - 0.5/0.8 = 0.375, stored as 96 of 256, while (2,2), at about 2.83,
            // is dropped.
            const double weight = std::clamp(1 - (std::hypot(dx, dy) - radius) / 0.8, 0.0, 1.0);
            if (weight <= 0 || (dx == 0 && dy == 0)) continue;
            const unsigned w = static_cast<unsigned>(std::lround(weight * 256));
            // Limits the rows and columns so the sampled source pixel stays inside the source box.
            // Pixels outside that box are taken to be blank.
            const int ya = std::max(box.y0, src.y0 - dy), yb = std::min(box.y1, src.y1 - dy);
            const int xa = std::max(box.x0, src.x0 - dx), xb = std::min(box.x1, src.x1 - dx);
            for (int y = ya; y <= yb; ++y) {
                const unsigned char* from = in + static_cast<size_t>(y + dy) * stride + dx;
                unsigned char* to = dst + static_cast<size_t>(y) * stride;
                for (int x = xa; x <= xb; ++x) {
                    const unsigned char v = static_cast<unsigned char>((from[x] * w + 128) >> 8);
                    // Keeping the largest value makes this a dilation. A pixel is never darkened.
                    if (v > to[x]) to[x] = v;
                }
            }
        }
    cairo_surface_mark_dirty(out.m_surface);
    return out;
}

bool Area::Bounds(int& x0, int& y0, int& x1, int& y1) const
{
    x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    if (!m_surface) return false;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = m_extent.y0; y <= m_extent.y1; ++y) {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        for (int x = m_extent.x0; x <= m_extent.x1; ++x)
            if (row[x]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                // Rows are scanned downward, so the latest row with ink is the bottom one.
                y0 = std::min(y0, y), y1 = y;
            }
    }
    // False when nothing is inked. The sentinels then stay at kWidth, kHeight, -1 and -1.
    return x1 >= 0;
}

Area Area::Rim(double width) const
{
    // Grows the shape and cuts the original out, leaving a band of about width just outside its
    // edge.
    Area rim = Grown(width);
    rim.Cut(*this);
    return rim;
}

Area BodyAreas::All() const
{
    Area all = torso;
    all.Add(head);
    for (int side = 0; side < 2; ++side) all.Add(arm[side]).Add(leg[side]);
    return all;
}

BodyAreas BodyShapes(const Pose& p)
{
    BodyAreas b;
    // side is captured by reference, but each lambda runs at once inside Area::Of, so it sees the
    // current value.
    for (Side side : {kFar, kNear}) {
        b.arm[side] = Area::Of([&](cairo_t* cr) {
            LimbPath(cr, p.arm[side]);
            HandPath(cr, p, side);
        });
        b.leg[side] = Area::Of([&](cairo_t* cr) {
            LimbPath(cr, p.leg[side]);
            FootPath(cr, p, side);
        });
    }
    b.torso = Area::Of([&](cairo_t* cr) {
        TorsoPath(cr, p);
        NeckPath(cr, p);
    });
    b.head = Area::Of([&](cairo_t* cr) { HeadPath(cr, p); });
    return b;
}

// ---- Painting ----

void Layer::Paint(const Area& m, Rgb c)
{
    if (!m.Surface()) return;
    // Recording the painted box lets EraseGrown limit its dilation to where this layer actually
    // has ink.
    m_drawn = Union(m_drawn, m.Extent());
    cairo_t* cr = m_canvas.cr();
    cairo_save(cr);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_mask_surface(cr, m.Surface(), 0, 0);
    cairo_restore(cr);
}

void Layer::EraseGrown(const Area& m, double radius)
{
    // An inverted box means nothing has been painted yet, so there is nothing to erase.
    if (m_drawn.x1 < m_drawn.x0) return;
    Erase(m.Grown(radius, &m_drawn));
}

void Layer::Erase(const Area& m)
{
    if (!m.Surface()) return;
    cairo_t* cr = m_canvas.cr();
    cairo_save(cr);
    // DEST_OUT lowers the canvas's alpha by the mask's coverage. A partly covered edge is partly
    // erased.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_mask_surface(cr, m.Surface(), 0, 0);
    cairo_restore(cr);
}

void Layer::Within(const Area& m, const std::function<void(cairo_t*)>& details)
{
    if (!m.Surface()) return;
    // Details are drawn on a blank scratch image, then shown only through the mask, so strokes
    // cannot spill past the shape.
    cairo_surface_t* scratch = Take(CAIRO_FORMAT_ARGB32);
    cairo_t* dc = cairo_create(scratch);
    cairo_set_line_join(dc, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(dc, CAIRO_LINE_CAP_ROUND);
    details(dc);
    cairo_destroy(dc);
    cairo_t* cr = m_canvas.cr();
    cairo_save(cr);
    cairo_set_source_surface(cr, scratch, 0, 0);
    cairo_mask_surface(cr, m.Surface(), 0, 0);
    cairo_restore(cr);
    Give(scratch);
}

void Layer::Outlined(const Area& m, Rgb c, const std::function<void(cairo_t*)>& details)
{
    // The ink is painted grown by kOutline, then the fill goes on top of it, which leaves an ink
    // ring of that width around the shape.
    Paint(m.Grown(kOutline), {kInkR, kInkG, kInkB});
    Paint(m, c);
    if (details) Within(m, details);
}

void Layer::Crossing(const Area& front, const Area& back, const Area& except)
{
    Area line = front.Rim(kOutline);
    // Keeps the front's rim only where it lies over back, minus except. This inks the line where
    // one part crosses in front of another.
    line.Keep(back).Cut(except);
    Paint(line, {kInkR, kInkG, kInkB});
}

void LayPieces(Layer& layer, const BodyAreas& body, const std::vector<Piece>& pieces, bool walk)
{
    auto lay = [&](Part part) {
        for (const Piece& piece : pieces) {
            if (piece.part != part) continue;
            if (piece.outlined) layer.Outlined(piece.shape, piece.colour, piece.details);
            else layer.Paint(piece.shape, piece.colour);
            if (piece.crosses) layer.Crossing(piece.crossFront, piece.crossBack, piece.crossExcept);
        }
    };
    // Each part hides what lies behind it: sleeves behind the torso, a far shoe behind the near
    // leg, everything behind the near arm as it swings across. What the layer leaves open shows
    // the layers below. Standing, both arms hang just behind the torso's sides, as the body
    // draws them, so a garment standing alone is whole.
    lay(Part::FarArm);
    // Standing, the near arm is laid before the erase, so the torso's cut hides its inner edge
    // just as it hides the far arm.
    if (!walk) lay(Part::NearArm);
    Area front = body.torso;
    front.Add(body.head).Add(body.leg[kFar]).Add(body.leg[kNear]);
    if (walk) front.Add(body.arm[kNear]);
    // Erasing grown by kOutline also clears room for the ink outlines of the parts in front.
    layer.EraseGrown(front, kOutline);
    lay(Part::FarLeg);
    // The far leg's pieces are cut where the near leg lies. Core pieces then cover the near leg's
    // area, and the near leg's pieces go on top of them.
    layer.EraseGrown(body.leg[kNear], kOutline);
    lay(Part::Core);
    lay(Part::NearLeg);
    // Whatever lies over the head is removed, so the head shows from the layers below.
    layer.EraseGrown(body.head, kOutline);
    if (walk) {
        layer.EraseGrown(body.arm[kNear], kOutline);
        lay(Part::NearArm);
    }
}

void SetColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void Segment(cairo_t* cr, Pt a, Pt b)
{
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
}

void Stroke(cairo_t* cr, Rgb c, double width, bool dashed)
{
    SetColour(cr, c);
    cairo_set_line_width(cr, width);
    if (dashed) {
        const double dash[] = {2.2, 2.2};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    // The dash is cleared after each stroke, so a later stroke is solid unless it asks for dashes.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void Dot(cairo_t* cr, Pt c, double r, Rgb colour)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    SetColour(cr, colour);
    // Filling here consumes the path, so a dot never joins a later stroke.
    cairo_fill(cr);
}

// Mixes two integers into a repeatable value in [0, 1). The result is the low 24 bits of the mixed
// hash, divided by 2^24.
double Hash01(int a, int b)
{
    uint32_t h = static_cast<uint32_t>(a) * 0x9E3779B1u ^ (static_cast<uint32_t>(b) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

}  // namespace art::avatar
