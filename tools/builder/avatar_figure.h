// The avatar's figure, shared by every layer drawn on it: the pose of each frame (where the head,
// torso, arms and legs are), the shapes of the body's parts as coverage masks, and a painter that
// lays a garment's pieces in the body's depth order. Internal to the avatar art.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>
#include "builder/canvas.h"

namespace art::avatar {

// One canvas for everything drawn on the avatar: the feet on the body's vertical axis, so the
// mirror image (x scale -1 about the origin) lines up with every layer.
constexpr int kWidth = 128, kHeight = 192, kOriginX = 64, kOriginY = 184, kFrames = 8;
constexpr float kIdleSpeed = 5.0f, kWalkSpeed = 10.0f;

enum class Gender { Female, Male };

struct Pt {
    double x = 0, y = 0;
};
inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
inline Pt operator*(Pt a, double k) { return {a.x * k, a.y * k}; }
Pt Unit(Pt v);
inline Pt Perp(Pt v) { return {-v.y, v.x}; }

// An arm or a leg: root joint, middle joint (elbow, knee) and end (wrist, ankle), with the
// limb's radius at each. s runs from 0 at the root to 1 at the end, by length.
struct Limb {
    Pt p[3];
    double r[3] = {0, 0, 0};
    Pt At(double s) const;
    double RadiusAt(double s) const;
    Pt DirectionAt(double s) const;
};

// A foot: the ankle and the sole's tilt (radians, positive lifts the heel). Shapes of the foot
// and of shoes are drawn in its frame: x forward (toward the facing), y down, the ankle at 0.
struct Foot {
    Pt ankle;
    double tilt = 0;
    void Apply(cairo_t* cr) const;  // sets the foot's frame on top of the current matrix
};

enum Side { kFar = 0, kNear = 1 };  // the figure faces +x, so its far side is at -x

struct Pose {
    Gender gender = Gender::Female;
    bool walk = false;
    int frame = 0;
    double up = 0;  // the upper body's breathing rise, the same in idle and walk frames
    Pt head;        // centre of the head
    double shoulderY = 0, waistY = 0, hipY = 0, crotchY = 0;
    Limb arm[2], leg[2];
    Foot foot[2];
    Pt hand[2];
    double handR = 0;
};
Pose MakePose(Gender gender, bool walk, int frame);

constexpr double kHeadRx = 27, kHeadRy = 25.5;

// Paths, added to the current path of cr.
void HeadPath(cairo_t* cr, const Pose& p);  // ears included
void NeckPath(cairo_t* cr, const Pose& p);
void TorsoPath(cairo_t* cr, const Pose& p);
void LimbPath(cairo_t* cr, const Limb& l);  // round joints
void HandPath(cairo_t* cr, const Pose& p, Side side);
void FootPath(cairo_t* cr, const Pose& p, Side side, double grow = 0);  // `grow` wider all round
// A tube along a limb from s0 to s1 (a sleeve, a trouser leg), `grow` wider than the limb and
// `flare` more at s1; square ends, with a round cap at the root when s0 is 0.
void TubePath(cairo_t* cr, const Limb& l, double s0, double s1, double grow, double flare = 0);
// A closed smooth curve through the points (Catmull-Rom).
void SmoothClosed(cairo_t* cr, const std::vector<Pt>& points);
void Polygon(cairo_t* cr, const std::vector<Pt>& points);
void Ellipse(cairo_t* cr, Pt c, double rx, double ry);
// The torso's half width at height y (0 above the neck's base and below the crotch).
double TorsoHalfWidth(const Pose& p, double y);

// A box of whole pixels, corners included.
struct Box {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
};

// Coverage over the avatar canvas (an A8 surface, none while empty), the shapes' algebra:
// union, cut and keep.
class Area {
public:
    Area();  // empty
    ~Area();
    Area(const Area& other);
    Area& operator=(const Area& other);
    Area(Area&& other) noexcept;
    Area& operator=(Area&& other) noexcept;

    // The fill of the path that `path` adds (non-zero winding).
    static Area Of(const std::function<void(cairo_t*)>& path);

    Area& Add(const Area& other);   // union
    Area& Cut(const Area& other);   // minus
    Area& Keep(const Area& other);  // intersection
    // Widened by `radius` all round; only inside `within`, when given, where the rest may stay
    // as it was.
    Area Grown(double radius, const Box* within = nullptr) const;
    // The ring `width` wide just outside the shape.
    Area Rim(double width) const;
    // A box holding every pixel the shape touches, kept as the shape is built (it may be larger).
    Box Extent() const { return m_extent; }
    // The smallest such box, found by looking; false when the shape touches no pixel.
    bool Bounds(int& x0, int& y0, int& x1, int& y1) const;
    cairo_surface_t* Surface() const { return m_surface; }  // null when empty

private:
    cairo_surface_t* m_surface;
    Box m_extent;
};

// The body's parts as areas (fills only; the outline lies `kOutline` outside).
struct BodyAreas {
    Area arm[2], leg[2], torso, head;
    Area All() const;
};
BodyAreas BodyShapes(const Pose& p);

// What a layer draws on: the avatar canvas with the house outline.
class Layer {
public:
    Layer() : m_canvas(kWidth, kHeight) {}
    cairo_t* cr() const { return m_canvas.cr(); }
    Canvas& canvas() { return m_canvas; }
    void Paint(const Area& m, Rgb c);
    void Erase(const Area& m);
    // Erases the area widened by `radius`, working only where the layer has drawn.
    void EraseGrown(const Area& m, double radius);
    // The shape filled with c inside the ink outline, then `details` drawn clipped to it.
    void Outlined(const Area& m, Rgb c, const std::function<void(cairo_t*)>& details = {});
    // Draws `details` clipped to m.
    void Within(const Area& m, const std::function<void(cairo_t*)>& details);
    // Ink where the front shape's outline crosses the back shape, leaving out `except`.
    void Crossing(const Area& front, const Area& back, const Area& except);

private:
    Canvas m_canvas;
    Box m_drawn;  // where the layer has painted so far
};

// A garment laid on the body: each piece is tied to a part, and parts in front of it hide it.
enum class Part { FarArm, FarLeg, Core, NearLeg, NearArm };
struct Piece {
    Part part = Part::Core;
    Area shape;
    Rgb colour{1, 1, 1};
    std::function<void(cairo_t*)> details;
    bool outlined = true;
    // For a core piece over both legs: the near leg's outline is inked where it crosses the far
    // leg, except over the hips.
    bool crosses = false;
    Area crossFront, crossBack, crossExcept;
};
// Standing (`walk` false), both arms hang behind the torso's sides; walking, the near arm swings
// in front of everything.
void LayPieces(Layer& layer, const BodyAreas& body, const std::vector<Piece>& pieces, bool walk);

// Drawing helpers for details.
void SetColour(cairo_t* cr, Rgb c);
void Segment(cairo_t* cr, Pt a, Pt b);                               // adds a line to the path
void Stroke(cairo_t* cr, Rgb c, double width, bool dashed = false);  // strokes the path
void Dot(cairo_t* cr, Pt c, double r, Rgb colour);

// Deterministic scatter for sparkles and dots.
double Hash01(int a, int b);

// A garment of the wardrobe, by its sprite's name without "Walk" ("sTop_fem_blueCrop").
struct Garment {
    const char* name;
    Gender gender;
    std::vector<Piece> (*pieces)(const Pose& pose);
};
const Garment* FindGarment(const std::string& name);

}  // namespace art::avatar
