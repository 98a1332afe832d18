// Separating-axis tests for sprites that collide by their rotated rectangle: an instance's four
// corners, and the tests of such a shape against another, a point, an ellipse and a segment.
// Single precision throughout; touching projections count as separated.
#pragma once

class CInstance;

struct s_point {
    float x, y;
};
// Four corners in order around the rectangle.
struct s_points {
    s_point p[4];
};
struct s_pointsLine {
    float x1, y1, x2, y2;
};
// Two unit axes of a four-corner shape.
struct s_axis {
    s_point a[2];
};

// The instance's rotated collision rectangle (its mask, else its sprite).
void getPoints(CInstance* instance, s_points* out);
void getPointsLine(float x1, float y1, float x2, float y2, s_pointsLine* out);
// The unit normals of edges p0->p1 and p1->p2.
void sa_getAxes(const s_points* shape, s_axis* out);
void sa_getProjection(const s_points* shape, s_point axis, float* min, float* max);
s_point sa_getAxisLine(const s_pointsLine* line);
void sa_getProjectionLine(const s_pointsLine* line, s_point axis, float* min, float* max);

bool sa_checkCollision(const s_points* a, const s_points* b);
// Strictly inside on both axes: a point on an edge is outside.
bool sa_checkCollisionPoint(const s_points* shape, const s_point* pt);
// Scales the shape's x coordinates (the shape is changed) so the ellipse becomes a circle.
bool sa_checkCollisionEllipse(s_points* shape, const s_point* centre, float rx, float ry);
bool sa_checkCollisionLine(const s_points* shape, const s_pointsLine* seg);

// The same, with the shapes built from an instance and the given coordinates.
bool SeparatingAxisCollision(CInstance* a, CInstance* b);
bool SeparatingAxisCollisionPoint(CInstance* instance, float x, float y);
bool SeparatingAxisCollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionLine(CInstance* instance, float x1, float y1, float x2, float y2);
// The box's corners go in as (x1, y1), (x2, y1), (x1, y2), (x2, y2): its second axis is the
// normal of the diagonal.
bool SeparatingAxisCollisionBox(CInstance* instance, float x1, float y1, float x2, float y2);
