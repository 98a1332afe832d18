// Furniture as a handful of solid parts (boxes, upright cylinders, balls and hand-drawn boards)
// seen in the rooms' three-quarter front view: x to the right, y up, z towards the viewer; the
// floor is seen from above at a slant, so a unit of depth is kSlant pixels on screen. One model
// gives every orientation (a quarter turn a frame), the footprint and the thumbnail.
#pragma once

#include <cairo.h>

#include <functional>
#include <utility>
#include <vector>
#include "builder/canvas.h"

namespace art::furniture {

constexpr double kSlant = 0.5;

enum class Face { Front, Back, Left, Right, Top, Board };

// Paints on one face of a part, in that face's coordinates. A side face (Front, Back, Left, Right)
// is painted as it looks when the turn brings it to the front: u is the screen x it then has
// (relative to the piece's centre), v the height above the floor. Top is painted in the piece's own
// floor coordinates (u = x, v = z). A board (a hand-drawn part) takes u from its own centre line and
// v from its own foot. Outlines keep one width whatever the face's slant.
class Brush {
public:
    Brush(cairo_t* cr, const cairo_matrix_t& face, double ink, Face which, int turn, int state);

    Face face;
    int turn;   // quarter turns of the piece, 0 = front towards the viewer
    int state;  // the frame of a piece whose frames are states (the lamp: 0 off, 1 on)
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // the face's extent in its coordinates

    cairo_t* Cr() const { return m_cr; }
    // The same face with its coordinates moved so that (du, dv) becomes (0, 0).
    Brush Offset(double du, double dv) const;
    double InkWidth() const { return m_ink; }

    void Rect(double u, double v, double w, double h, Rgb fill, double radius = 0, bool outline = true);
    void Disc(double u, double v, double r, Rgb fill, bool outline = true);
    void Oval(double u, double v, double ru, double rv, Rgb fill, bool outline = true);
    void Poly(const std::vector<std::pair<double, double>>& points, Rgb fill, bool outline = true);
    // An ink line, or a line of another colour and width (in face units).
    void Line(double ua, double va, double ub, double vb);
    void Line(double ua, double va, double ub, double vb, Rgb colour, double width);
    // A path of one's own, built in face coordinates, then filled and outlined; alpha < 1 fills
    // translucently (a glow) and leaves the outline out.
    void Shape(const std::function<void(cairo_t*)>& path, Rgb fill, bool outline = true, double alpha = 1.0);
    // Only the outline of a path of one's own.
    void Stroke(const std::function<void(cairo_t*)>& path);

private:
    void Finish(Rgb fill, bool outline, double alpha = 1.0);
    cairo_t* m_cr;
    cairo_matrix_t m_face;
    double m_ink;
};

using Marks = std::function<void(Brush&)>;

enum class Shape { Box, Cylinder, Ball, Board };

struct Part {
    Shape shape = Shape::Box;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;  // the part's extent in the piece
    Rgb colour{1, 1, 1};  // the top; the sides take one darker shade of it
    double shade = 0.14;
    double radius = 3;    // boxes: rounded corners
    double taper = 1;     // cylinders: top radius over bottom radius
    bool footprint = true;  // part of where the piece stands
    bool drawn = true;      // false for a footprint of its own (Model::Floor)
    Marks marks;          // boxes: called once per visible face; other shapes: once
};

struct Model {
    std::vector<Part> parts;
    int frames = 4;       // 4 quarter turns, 2 (front and side), or 1
    bool states = false;  // frames are states of the front view, not turns
    // Pieces whose whole image is their footprint (rugs, wall items, low pieces) have their
    // origin at the centre of the image; the others at the centre of their footprint.
    bool centred = false;
    bool wall = false;  // hangs on the wall: what it covers there is its whole image

    Part& Box(double x0, double x1, double y0, double y1, double z0, double z1, Rgb colour, double radius = 3);
    // An upright cylinder (a cone when tapered) around (cx, cz), radius r on the floor plan.
    Part& Cylinder(double cx, double cz, double r, double y0, double y1, Rgb colour, double taper = 1);
    Part& Ball(double cx, double cy, double cz, double rx, double ry, Rgb colour);
    // A hand-drawn part standing in the box; `draw` paints it (Face::Board) for every frame. It is
    // not part of the footprint.
    Part& Board(double x0, double x1, double y0, double y1, double z0, double z1, Marks draw);
    // Where a piece on sparse legs or slats stands, when that is more than its parts cover: once a
    // piece has one, its footprint is made of these alone.
    void Floor(double x0, double x1, double z0, double z1);
};

// The sprite (frames of every turn or state), its footprint with the same size and origin, and the
// 50 x 50 catalogue icon.
SpriteArt RenderSprite(const Model& model);
SpriteArt RenderFootprint(const Model& model);
SpriteArt RenderThumb(const Model& model);

}  // namespace art::furniture
