/*
 * Renders a furniture Model into sprite, footprint and thumbnail images with cairo; a Model is a
 * list of box, cylinder, ball and board parts. For each frame the parts are turned by a quarter
 * turn, or kept unturned and given a state index when the model has states. They are projected
 * with screen x = X and screen y = Z·kSlant − y, ordered by PaintOrder, and drawn as filled,
 * outlined shapes whose faces call the part's marks through a Brush. Frames are first recorded to
 * measure their ink; Measure fits one canvas around all of them, and Assemble replays each frame
 * onto it.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "builder/furniture_model.h"

namespace art::furniture {

namespace {

constexpr double kPi = std::numbers::pi;
// The tolerance Before uses, so parts that only touch are not treated as overlapping.
constexpr double kEps = 0.01;
constexpr int kThumb = 50;
constexpr double kThumbFill = 44.0;  // the icon's largest side inside the cell
constexpr double kThumbInk = 1.5;    // outline width of the icon, in pixels
constexpr int kMargin = 2;           // around the drawn part of a sprite

// A quarter turn k maps the piece's floor coordinates (x, z) to the room's (X, Z).
struct Turn {
    double a, b, c, d;  // X = a x + b z, Z = c x + d z
};
// At turn 1, X = z and Z = −x, so a piece point at x = −10 lands at Z = 10, lower on screen and in
// front.
constexpr Turn kTurns[4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
// The side of the piece that faces the viewer after k quarter turns.
constexpr Face kFrontAfter[4] = {Face::Front, Face::Left, Face::Back, Face::Right};

// A part's extent in the room after the turn.
struct Placed {
    // Points into model.parts, so a Placed holds only while that model is alive and its parts are
    // unchanged.
    const Part* part;
    // The part's position in model.parts, used as the last tie-breaker in Before.
    int index;
    double X0, X1, Z0, Z1, y0, y1;
    double CX() const { return (X0 + X1) / 2; }
    double CZ() const { return (Z0 + Z1) / 2; }
};

Placed Place(const Part& p, int index, int turn)
{
    const Turn& t = kTurns[turn];
    Placed w{&p, index, 1e9, -1e9, 1e9, -1e9, p.y0, p.y1};
    for (double x : {p.x0, p.x1}) {
        for (double z : {p.z0, p.z1}) {
            const double X = t.a * x + t.b * z, Z = t.c * x + t.d * z;
            w.X0 = std::min(w.X0, X);
            w.X1 = std::max(w.X1, X);
            w.Z0 = std::min(w.Z0, Z);
            w.Z1 = std::max(w.Z1, Z);
        }
    }
    if (p.shape == Shape::Board) {
        // A board always faces the viewer: only its place turns, not its extent.
        const double cx = w.CX(), cz = w.CZ(), hx = (p.x1 - p.x0) / 2, hz = (p.z1 - p.z0) / 2;
        w.X0 = cx - hx, w.X1 = cx + hx, w.Z0 = cz - hz, w.Z1 = cz + hz;
    }
    return w;
}

// Whether a must be painted before b: b stands in front of it, or on it; of parts that pass into
// each other, the one reaching nearer the viewer, then higher, comes later.
bool Before(const Placed& a, const Placed& b)
{
    // Parts whose X ranges overlap by no more than kEps put no order on each other. Before
    // therefore relates only some pairs and is not a total order.
    if (!(a.X0 < b.X1 - kEps && b.X0 < a.X1 - kEps)) return false;
    // Depth is checked first, then height. If b lies wholly nearer the viewer (larger Z), or
    // wholly above, a is painted first.
    if (b.Z0 >= a.Z1 - kEps) return true;
    if (a.Z0 >= b.Z1 - kEps) return false;
    if (b.y0 >= a.y1 - kEps) return true;
    if (a.y0 >= b.y1 - kEps) return false;
    // For parts that pass into each other, the one whose front reaches nearer comes later, then
    // the taller one, then the one added later.
    if (std::abs(a.Z1 - b.Z1) > kEps) return a.Z1 < b.Z1;
    if (std::abs(a.y1 - b.y1) > kEps) return a.y1 < b.y1;
    return a.index < b.index;
}

std::vector<Placed> PaintOrder(const Model& model, int turn)
{
    std::vector<Placed> parts;
    for (size_t i = 0; i < model.parts.size(); ++i) parts.push_back(Place(model.parts[i], static_cast<int>(i), turn));
    std::vector<Placed> order;
    std::vector<bool> done(parts.size(), false);
    while (order.size() < parts.size()) {
        size_t pick = parts.size();
        // Takes the lowest-index unplaced part that no other unplaced part must precede. This
        // costs up to n³ calls to Before for n parts.
        for (size_t i = 0; i < parts.size() && pick == parts.size(); ++i) {
            if (done[i]) continue;
            bool free = true;
            for (size_t j = 0; j < parts.size() && free; ++j) free = j == i || done[j] || !Before(parts[j], parts[i]);
            if (free) pick = i;
        }
        // If every remaining part has such a predecessor, as in a cycle, the lowest-index
        // remaining part is taken. Each pass therefore places one part and the loop ends.
        if (pick == parts.size()) pick = static_cast<size_t>(std::find(done.begin(), done.end(), false) - done.begin());
        done[pick] = true;
        order.push_back(parts[pick]);
    }
    return order;
}

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void Outline(cairo_t* cr, double ink, bool preserve = false)
{
    cairo_set_source_rgb(cr, kInkR, kInkG, kInkB);
    cairo_set_line_width(cr, ink);
    if (preserve)
        cairo_stroke_preserve(cr);
    else
        cairo_stroke(cr);
}

void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to, bool negative)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Radii are clamped to 0.01 because a zero scale makes a matrix that cannot be inverted. The
    // restore undoes the scale but keeps the arc on the path. The arc also joins any current point
    // with a line, which the cylinder silhouette relies on.
    cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
    if (negative)
        cairo_arc_negative(cr, 0, 0, 1, from, to);
    else
        cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The radius is clamped to between 0 and half the shorter side, so r = 20 on a 30-wide
    // rectangle becomes 15. The new sub-path stops a line being drawn from an earlier current
    // point.
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The top of a part at height y: u, v are the piece's own floor coordinates (x, z).
cairo_matrix_t TopMatrix(int turn, double y)
{
    const Turn& t = kTurns[turn];
    cairo_matrix_t m;
    // Maps (u, v) = (x, z) to screen x = a·u + b·v and screen y = (c·u + d·v)·kSlant − y, the same
    // projection that Place and the draw functions use.
    cairo_matrix_init(&m, t.a, t.c * kSlant, t.b, t.d * kSlant, 0, -y);
    return m;
}

// A side face seen from the front: u is the room's X, v the height.
cairo_matrix_t SideMatrix(double frontZ)
{
    cairo_matrix_t m;
    // Screen x = u and screen y = frontZ·kSlant − v, so v counts up from the floor at depth
    // frontZ.
    cairo_matrix_init(&m, 1, 0, 0, -1, 0, frontZ * kSlant);
    return m;
}

void PaintMarks(cairo_t* cr, const Part& p, const cairo_matrix_t& m, double ink, Face face, int turn, int state,
                double u0, double u1, double v0, double v1)
{
    if (!p.marks) return;
    Brush b(cr, m, ink, face, turn, state);
    // The face's bounds, in the units of the matrix, for callbacks to lay out patterns from.
    b.u0 = u0;
    b.u1 = u1;
    b.v0 = v0;
    b.v1 = v1;
    p.marks(b);
}

void DrawBox(cairo_t* cr, const Placed& w, int turn, int state, double ink)
{
    const Part& p = *w.part;
    // Screen rows: top is the back edge of the top face, mid is its front edge, and bot is the
    // bottom of the front face.
    const double top = w.Z0 * kSlant - w.y1, mid = w.Z1 * kSlant - w.y1, bot = w.Z1 * kSlant - w.y0;
    const double width = w.X1 - w.X0;
    const double r = std::max(0.0, std::min({p.radius, width / 2, (bot - top) / 2}));
    // A face thinner than half a pixel on screen is skipped, for example the top when (Z1 −
    // Z0)·kSlant < 0.5.
    const bool hasTop = mid - top > 0.5, hasFront = bot - mid > 0.5;

    RoundedRect(cr, w.X0, top, width, bot - top, r);
    // The whole silhouette is filled first. Whatever the top face later leaves uncovered shows
    // this colour as the front.
    SetColour(cr, hasFront ? Shade(p.colour, p.shade) : p.colour);
    cairo_fill(cr);
    if (hasFront) {
        cairo_save(cr);
        // The front marks are clipped to both the rounded outline and the band from mid to bot,
        // since successive clips intersect.
        RoundedRect(cr, w.X0, top, width, bot - top, r);
        cairo_clip(cr);
        cairo_rectangle(cr, w.X0, mid, width, bot - mid);
        cairo_clip(cr);
        PaintMarks(cr, p, SideMatrix(w.Z1), ink, kFrontAfter[turn], turn, state, w.X0, w.X1, w.y0, w.y1);
        cairo_restore(cr);
    }
    if (hasTop) {
        // Only the two back corners of the top are rounded. Their radius is limited to the face's
        // own screen height, so the arcs stay above mid.
        const double rt = std::min(r, mid - top);
        cairo_move_to(cr, w.X0, mid);
        cairo_arc(cr, w.X0 + rt, top + rt, rt, kPi, 3 * kPi / 2);
        cairo_arc(cr, w.X1 - rt, top + rt, rt, -kPi / 2, 0);
        cairo_line_to(cr, w.X1, mid);
        cairo_close_path(cr);
        SetColour(cr, p.colour);
        cairo_fill_preserve(cr);
        cairo_save(cr);
        cairo_clip(cr);
        // Top marks get the part's own x and z bounds, so patterns turn with the piece.
        PaintMarks(cr, p, TopMatrix(turn, w.y1), ink, Face::Top, turn, state, p.x0, p.x1, p.z0, p.z1);
        cairo_restore(cr);
    }
    RoundedRect(cr, w.X0, top, width, bot - top, r);
    Outline(cr, ink);
    // Outlines the silhouette, then the seam between top and front when both faces show.
    if (hasTop && hasFront) {
        cairo_move_to(cr, w.X0, mid);
        cairo_line_to(cr, w.X1, mid);
        Outline(cr, ink);
    }
}

void DrawCylinder(cairo_t* cr, const Placed& w, int turn, int state, double ink)
{
    const Part& p = *w.part;
    // rz is the floor ellipse's screen half-height. rxt and rzt are the top ellipse's radii scaled
    // by taper, so taper 0.8 on radius 6 gives 4.8.
    const double cx = w.CX(), rx = (w.X1 - w.X0) / 2, rz = (w.Z1 - w.Z0) / 2 * kSlant;
    const double rxt = rx * p.taper, rzt = rz * p.taper;
    const double yb = w.CZ() * kSlant - w.y0, yt = w.CZ() * kSlant - w.y1;
    // The path runs down the left, along the front half of the base ellipse (angles π down to 0
    // pass its lowest point), up the right, and around the back half of the top.
    auto silhouette = [&] {
        cairo_move_to(cr, cx - rxt, yt);
        cairo_line_to(cr, cx - rx, yb);
        EllipsePath(cr, cx, yb, rx, rz, kPi, 0, true);
        cairo_line_to(cr, cx + rxt, yt);
        EllipsePath(cr, cx, yt, rxt, rzt, 0, -kPi, true);
        cairo_close_path(cr);
    };
    silhouette();
    SetColour(cr, Shade(p.colour, p.shade));
    cairo_fill(cr);
    cairo_save(cr);
    silhouette();
    cairo_clip(cr);
    // The front face is at Z1, which is the centre plus half the depth.
    PaintMarks(cr, p, SideMatrix(w.CZ() + (w.Z1 - w.Z0) / 2), ink, kFrontAfter[turn], turn, state, w.X0, w.X1, w.y0,
               w.y1);
    cairo_restore(cr);
    // Clears any leftover path so the top ellipse does not start with a line from a stale current
    // point.
    cairo_new_path(cr);
    EllipsePath(cr, cx, yt, rxt, rzt, 0, 2 * kPi, false);
    SetColour(cr, p.colour);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    const double cxp = (p.x0 + p.x1) / 2, czp = (p.z0 + p.z1) / 2;
    // The top ellipse in piece coordinates, shrunk by taper, gives the bounds for the top marks.
    const double rxp = (p.x1 - p.x0) / 2 * p.taper, rzp = (p.z1 - p.z0) / 2 * p.taper;
    PaintMarks(cr, p, TopMatrix(turn, w.y1), ink, Face::Top, turn, state, cxp - rxp, cxp + rxp, czp - rzp, czp + rzp);
    cairo_restore(cr);
    cairo_new_path(cr);
    EllipsePath(cr, cx, yt, rxt, rzt, 0, 2 * kPi, false);
    Outline(cr, ink);
    silhouette();
    Outline(cr, ink);
}

void DrawBall(cairo_t* cr, const Placed& w, int turn, int state, double ink)
{
    const Part& p = *w.part;
    const double cy = w.CZ() * kSlant - (w.y0 + w.y1) / 2;
    cairo_new_path(cr);
    // The ellipse uses the X width and the height only; the depth sets just its screen position,
    // and marks use the centre depth.
    EllipsePath(cr, w.CX(), cy, (w.X1 - w.X0) / 2, (w.y1 - w.y0) / 2, 0, 2 * kPi, false);
    SetColour(cr, p.colour);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    PaintMarks(cr, p, SideMatrix(w.CZ()), ink, kFrontAfter[turn], turn, state, w.X0, w.X1, w.y0, w.y1);
    cairo_restore(cr);
    EllipsePath(cr, w.CX(), cy, (w.X1 - w.X0) / 2, (w.y1 - w.y0) / 2, 0, 2 * kPi, false);
    Outline(cr, ink);
}

void DrawBoard(cairo_t* cr, const Placed& w, int turn, int state, double ink)
{
    cairo_matrix_t m;
    // The origin is at the board's horizontal centre and its base on screen, with v pointing up. A
    // board has no fill or outline of its own: it is wholly what its marks draw, within u of ±half
    // and v from 0 to its height.
    cairo_matrix_init(&m, 1, 0, 0, -1, w.CX(), w.CZ() * kSlant - w.y0);
    const double half = (w.X1 - w.X0) / 2;
    PaintMarks(cr, *w.part, m, ink, Face::Board, turn, state, -half, half, 0, w.y1 - w.y0);
}

void DrawFrame(cairo_t* cr, const Model& model, int frame, double ink)
{
    // With states set, every frame uses turn 0 and passes the frame number as the state. Otherwise
    // the frame number is the turn index, so frames must stay within the four entries of kTurns.
    const int turn = model.states ? 0 : frame, state = model.states ? frame : 0;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const Placed& w : PaintOrder(model, turn)) {
        // Floor parts are skipped here but still feed DrawFootprint.
        if (!w.part->drawn) continue;
        switch (w.part->shape) {
        case Shape::Box: DrawBox(cr, w, turn, state, ink); break;
        case Shape::Cylinder: DrawCylinder(cr, w, turn, state, ink); break;
        case Shape::Ball: DrawBall(cr, w, turn, state, ink); break;
        case Shape::Board: DrawBoard(cr, w, turn, state, ink); break;
        }
    }
}

void DrawFootprint(cairo_t* cr, const Model& model, int frame)
{
    if (model.wall) {
        // The image itself, in one solid colour.
        DrawFrame(cr, model, frame, kOutline);
        // ATOP with the ink colour keeps the frame's alpha and replaces its colour, leaving the
        // silhouette in ink.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgb(cr, kInkR, kInkG, kInkB);
        cairo_paint(cr);
        return;
    }
    const int turn = model.states ? 0 : frame;
    // If the model has any undrawn Floor parts, only they form the footprint. Otherwise every part
    // with footprint set does, which leaves out boards.
    const bool ownFloor = std::any_of(model.parts.begin(), model.parts.end(), [](const Part& p) { return !p.drawn; });
    cairo_set_source_rgb(cr, kInkR, kInkG, kInkB);
    for (size_t i = 0; i < model.parts.size(); ++i) {
        const Part& p = model.parts[i];
        if (!p.footprint || (ownFloor && p.drawn)) continue;
        const Placed w = Place(p, static_cast<int>(i), turn);
        if (p.shape == Shape::Cylinder || p.shape == Shape::Ball) {
            cairo_new_path(cr);
            // Footprint shapes sit at floor level: heights are ignored and depth maps to Z·kSlant.
            EllipsePath(cr, w.CX(), w.CZ() * kSlant, (w.X1 - w.X0) / 2, (w.Z1 - w.Z0) / 2 * kSlant, 0, 2 * kPi, false);
        } else {
            RoundedRect(cr, w.X0, w.Z0 * kSlant, w.X1 - w.X0, (w.Z1 - w.Z0) * kSlant, std::min(p.radius, 3.0));
        }
        cairo_fill(cr);
    }
}

// A frame drawn once into an unbounded recording, so that its drawn extent is known before the
// canvas is made.
class Recording {
public:
    template <typename Draw>
    explicit Recording(Draw draw) : m_surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr))
    {
        cairo_t* cr = cairo_create(m_surface);
        draw(cr);
        cairo_destroy(cr);
        // An empty drawing reports zero width and height, which Measure skips.
        cairo_recording_surface_ink_extents(m_surface, &x, &y, &w, &h);
    }
    ~Recording() { cairo_surface_destroy(m_surface); }
    // Copying is deleted because two copies would destroy one surface. The move constructor lets
    // std::vector relocate recordings, leaving the source holding a null surface.
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    Recording(Recording&& o) noexcept : x(o.x), y(o.y), w(o.w), h(o.h), m_surface(o.m_surface) { o.m_surface = nullptr; }

    Image Paint(int width, int height, int shiftX, int shiftY) const
    {
        Canvas canvas(width, height);
        // Replays the recording with its origin at (shiftX, shiftY) on the canvas.
        cairo_set_source_surface(canvas.cr(), m_surface, shiftX, shiftY);
        cairo_paint(canvas.cr());
        return canvas.ToImage();
    }

    double x = 0, y = 0, w = 0, h = 0;

private:
    cairo_surface_t* m_surface;
};

// The canvas every frame of the sprite fits in, and the origin on it.
struct Layout {
    // These defaults are the 1 by 1 layout returned when no frame drew anything.
    int width = 1, height = 1, originX = 0, originY = 0;
    int shiftX = 0, shiftY = 0;  // where the piece's own origin lands on the canvas
};

Layout Measure(const Model& model, const std::vector<Recording>& frames)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Recording& r : frames) {
        if (r.w <= 0 || r.h <= 0) continue;
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
    }
    if (x1 < x0) return {};
    const int left = static_cast<int>(std::floor(x0)) - kMargin, top = static_cast<int>(std::floor(y0)) - kMargin;
    const int right = static_cast<int>(std::ceil(x1)) + kMargin, bottom = static_cast<int>(std::ceil(y1)) + kMargin;
    // Ink extents from −60.3 to 61.2 become left −63 and right 64, giving width 127 and shiftX 63.
    // The origin equals the shift unless the model is centred, which moves only the origin to the
    // canvas middle.
    Layout l{right - left, bottom - top, -left, -top, -left, -top};
    if (model.centred) {
        l.originX = l.width / 2;
        l.originY = l.height / 2;
    }
    return l;
}

std::vector<Recording> RecordFrames(const Model& model, bool footprint)
{
    std::vector<Recording> frames;
    for (int f = 0; f < model.frames; ++f) {
        // f is captured by reference; the lambda runs inside the Recording constructor, before f
        // changes.
        frames.emplace_back([&](cairo_t* cr) {
            if (footprint)
                DrawFootprint(cr, model, f);
            else
                DrawFrame(cr, model, f, kOutline);
        });
    }
    return frames;
}

SpriteArt Assemble(const Layout& l, const std::vector<Recording>& frames)
{
    SpriteArt art;
    art.width = l.width;
    art.height = l.height;
    art.originX = l.originX;
    art.originY = l.originY;
    art.mask = Mask::Precise;
    art.playbackSpeed = 0;
    // Every frame is replayed onto a canvas of the same size and shift, so all frames share one
    // origin.
    for (const Recording& r : frames) art.frames.push_back(r.Paint(l.width, l.height, l.shiftX, l.shiftY));
    return art;
}

}  // namespace

Brush::Brush(cairo_t* cr, const cairo_matrix_t& face, double ink, Face which, int turnIndex, int stateIndex)
    : face(which), turn(turnIndex), state(stateIndex), m_cr(cr), m_face(face), m_ink(ink)
{
}

Brush Brush::Offset(double du, double dv) const
{
    Brush moved = *this;
    cairo_matrix_translate(&moved.m_face, du, dv);
    moved.u0 -= du;
    moved.u1 -= du;
    moved.v0 -= dv;
    moved.v1 -= dv;
    return moved;
}

void Brush::Finish(Rgb fill, bool outline, double alpha)
{
    SetColour(m_cr, fill, alpha);
    // Outlines only when asked and fully opaque, so a translucent fill never gets one.
    if (outline && alpha >= 1.0) {
        cairo_fill_preserve(m_cr);
        Outline(m_cr, m_ink);
    } else {
        cairo_fill(m_cr);
    }
}

void Brush::Shape(const std::function<void(cairo_t*)>& path, Rgb fill, bool outline, double alpha)
{
    cairo_new_path(m_cr);
    cairo_save(m_cr);
    cairo_transform(m_cr, &m_face);
    path(m_cr);
    cairo_restore(m_cr);
    Finish(fill, outline, alpha);
}

void Brush::Stroke(const std::function<void(cairo_t*)>& path)
{
    cairo_new_path(m_cr);
    cairo_save(m_cr);
    cairo_transform(m_cr, &m_face);
    path(m_cr);
    cairo_restore(m_cr);
    Outline(m_cr, m_ink);
}

void Brush::Rect(double u, double v, double w, double h, Rgb fill, double radius, bool outline)
{
    Shape([&](cairo_t* cr) { RoundedRect(cr, u, v, w, h, radius); }, fill, outline);
}

void Brush::Disc(double u, double v, double r, Rgb fill, bool outline) { Oval(u, v, r, r, fill, outline); }

void Brush::Oval(double u, double v, double ru, double rv, Rgb fill, bool outline)
{
    Shape([&](cairo_t* cr) { EllipsePath(cr, u, v, ru, rv, 0, 2 * kPi, false); }, fill, outline);
}

void Brush::Poly(const std::vector<std::pair<double, double>>& points, Rgb fill, bool outline)
{
    Shape(
        [&](cairo_t* cr) {
            // The first line_to after the new path acts as a move_to, so the polygon starts at its
            // first point.
            for (const auto& [u, v] : points) cairo_line_to(cr, u, v);
            cairo_close_path(cr);
        },
        fill, outline);
}

void Brush::Line(double ua, double va, double ub, double vb)
{
    Stroke([&](cairo_t* cr) {
        cairo_move_to(cr, ua, va);
        cairo_line_to(cr, ub, vb);
    });
}

void Brush::Line(double ua, double va, double ub, double vb, Rgb colour, double width)
{
    cairo_save(m_cr);
    cairo_transform(m_cr, &m_face);
    cairo_move_to(m_cr, ua, va);
    cairo_line_to(m_cr, ub, vb);
    SetColour(m_cr, colour);
    cairo_set_line_width(m_cr, width);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

Part& Model::Box(double x0, double x1, double y0, double y1, double z0, double z1, Rgb colour, double radius)
{
    // Returns a reference into parts. A later add may reallocate the vector, so callers use the
    // reference at once, as the builders do with .marks.
    Part& p = parts.emplace_back();
    p.shape = Shape::Box;
    p.x0 = x0, p.x1 = x1, p.y0 = y0, p.y1 = y1, p.z0 = z0, p.z1 = z1;
    p.colour = colour;
    p.radius = radius;
    return p;
}

Part& Model::Cylinder(double cx, double cz, double r, double y0, double y1, Rgb colour, double taper)
{
    // Stored as a square 2r on a side; the taper is kept for DrawCylinder's top ellipse.
    Part& p = Box(cx - r, cx + r, y0, y1, cz - r, cz + r, colour);
    p.shape = Shape::Cylinder;
    p.taper = taper;
    return p;
}

Part& Model::Ball(double cx, double cy, double cz, double rx, double ry, Rgb colour)
{
    // The depth uses rx, so the ball is round in plan and its footprint is a circle.
    Part& p = Box(cx - rx, cx + rx, cy - ry, cy + ry, cz - rx, cz + rx, colour);
    p.shape = Shape::Ball;
    return p;
}

Part& Model::Board(double x0, double x1, double y0, double y1, double z0, double z1, Marks draw)
{
    Part& p = Box(x0, x1, y0, y1, z0, z1, {1, 1, 1});
    p.shape = Shape::Board;
    p.marks = std::move(draw);
    // Keeps boards out of the footprint.
    p.footprint = false;
    return p;
}

void Model::Floor(double x0, double x1, double z0, double z1)
{
    // A zero-height part that is never drawn. Its presence makes DrawFootprint use only such
    // parts.
    Part& p = Box(x0, x1, 0, 0, z0, z1, {0, 0, 0}, 0);
    p.drawn = false;
}

SpriteArt RenderSprite(const Model& model)
{
    const std::vector<Recording> frames = RecordFrames(model, false);
    return Assemble(Measure(model, frames), frames);
}

SpriteArt RenderFootprint(const Model& model)
{
    // The footprint is measured from the sprite's frames, so it shares the sprite's canvas and
    // origin pixel for pixel.
    const Layout l = Measure(model, RecordFrames(model, false));
    return Assemble(l, RecordFrames(model, true));
}

SpriteArt RenderThumb(const Model& model)
{
    const Recording whole([&](cairo_t* cr) { DrawFrame(cr, model, 0, kOutline); });
    // The thumbnail is never enlarged, and the 1.0 floor avoids dividing by zero for an empty
    // drawing. For example, ink 220 wide and 100 tall gives a scale of 44/220 = 0.2.
    const double scale = std::min({1.0, kThumbFill / std::max(whole.w, 1.0), kThumbFill / std::max(whole.h, 1.0)});
    Canvas canvas(kThumb, kThumb);
    cairo_t* cr = canvas.cr();
    // Moves the ink's centre to the cell's centre at (25, 25).
    cairo_translate(cr, kThumb / 2.0 - scale * (whole.x + whole.w / 2), kThumb / 2.0 - scale * (whole.y + whole.h / 2));
    cairo_scale(cr, scale, scale);
    // The ink width is divided by the scale, so after scaling the outline is 1.5 pixels; at scale
    // 0.2 it is drawn at 7.5.
    DrawFrame(cr, model, 0, kThumbInk / scale);
    SpriteArt art;
    art.width = art.height = kThumb;
    art.originX = art.originY = 0;
    art.mask = Mask::Rectangle;
    art.playbackSpeed = 0;
    art.frames.push_back(canvas.ToImage());
    return art;
}

}  // namespace art::furniture
