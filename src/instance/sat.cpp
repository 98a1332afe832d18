/*
 * Tests an instance's rotated, scaled bounding box against another instance's box, a point, an
 * ellipse, a segment or an axis-aligned box by the separating-axis method. getPoints turns the
 * mask's or sprite's box into four room-space corners in order around the box. sa_getAxes takes
 * unit normals of the edges p0-p1 and p1-p2, and sa_getProjection gives the corners' extent along
 * an axis. Two shapes collide only when no tested axis shows a gap, and intervals that merely
 * touch count as apart.
 */
#include "instance/sat.h"

#include <algorithm>
#include <cmath>
#include "instance/instance.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

float Dot(s_point p, s_point axis)
{
    return p.x * axis.x + p.y * axis.y;
}

// Unit vector perpendicular to b - a, (-(by - ay), bx - ax) over its length; a = (0, 0), b = (2,
// 0) give (0, 1).
s_point UnitNormal(s_point a, s_point b)
{
    const float nx = -(b.y - a.y), ny = b.x - a.x;
    const float len = std::sqrt(nx * nx + ny * ny);
    return {nx / len, ny / len};
}

// Equal ends count as separated, so boxes that share only an edge do not collide.
bool Separated(float aMin, float aMax, float bMin, float bMax)
{
    return bMin >= aMax || aMin >= bMax;
}

}  // namespace

void getPoints(CInstance* inst, s_points* out)
{
    // The mask sprite is used when set, otherwise the drawn sprite; with neither, all four corners
    // fall on the instance position.
    const CSprite* s = Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (s != nullptr) {
        // Nine-slice sprites have no scaled-box data in this runner; their plain box serves.
        const float L = s->m_bbox[0], T = s->m_bbox[1], R = s->m_bbox[2], B = s->m_bbox[3];
        const float ox = static_cast<float>(s->m_xorigin), oy = static_cast<float>(s->m_yorigin);
        const float sx = inst->i_imagescalex, sy = inst->i_imagescaley;
        // Box edges are taken relative to the origin, with 1 added on the right and bottom so the
        // last pixel column and row are included; left 0, right 15, origin 8 and scale 1 give -8
        // to 8.
        x0 = (std::min(L, R) - ox) * sx;
        x1 = (std::max(L, R) - ox + 1.0f) * sx;
        if (B > T) {
            y0 = (T - oy) * sy;
            y1 = (B - oy + 1.0f) * sy;
        } else {
            y0 = (B - oy) * sy;
            y1 = (T - oy + 1.0f) * sy;
        }
    }
    // The angle is negated on conversion to radians. The corners (x0, y0), (x1, y0), (x1, y1),
    // (x0, y1) are rotated by it and moved to the instance position less half a pixel. At 90
    // degrees c = 0 and n = -1, so (x0, y0) lands at (px + y0, py - x0).
    const float a = inst->i_imageangle * -3.1415927f / 180.0f;
    const float c = std::cos(a), n = std::sin(a);
    const float px = inst->i_x - 0.5f, py = inst->i_y - 0.5f;
    out->p[0] = {x0 * c + px - y0 * n, x0 * n + (y0 * c + py)};
    out->p[1] = {px + x1 * c - y0 * n, (y0 * c + py) + x1 * n};
    out->p[2] = {px + x1 * c - y1 * n, x1 * n + (py + y1 * c)};
    out->p[3] = {x0 * c + px - y1 * n, (py + y1 * c) + x0 * n};
}

void getPointsLine(float x1, float y1, float x2, float y2, s_pointsLine* out)
{
    *out = {x1, y1, x2, y2};
}

void sa_getAxes(const s_points* shape, s_axis* out)
{
    // For a rectangle with corners in order, two adjacent edges give both directions that need
    // testing.
    out->a[0] = UnitNormal(shape->p[0], shape->p[1]);
    out->a[1] = UnitNormal(shape->p[1], shape->p[2]);
}

void sa_getProjection(const s_points* shape, s_point axis, float* min, float* max)
{
    *min = *max = Dot(shape->p[0], axis);
    for (int k = 1; k < 4; ++k) {
        const float d = Dot(shape->p[k], axis);
        *min = std::min(*min, d);
        *max = std::max(*max, d);
    }
}

s_point sa_getAxisLine(const s_pointsLine* line)
{
    return UnitNormal({line->x1, line->y1}, {line->x2, line->y2});
}

void sa_getProjectionLine(const s_pointsLine* line, s_point axis, float* min, float* max)
{
    const float a = Dot({line->x1, line->y1}, axis), b = Dot({line->x2, line->y2}, axis);
    *min = std::min(a, b);
    *max = std::max(a, b);
}

bool sa_checkCollision(const s_points* a, const s_points* b)
{
    s_axis axes[2];
    sa_getAxes(a, &axes[0]);
    sa_getAxes(b, &axes[1]);
    // Two axes from each shape, four in all; the first axis with a gap ends the test.
    for (const s_axis& pair : axes) {
        for (s_point axis : pair.a) {
            float aMin, aMax, bMin, bMax;
            sa_getProjection(a, axis, &aMin, &aMax);
            sa_getProjection(b, axis, &bMin, &bMax);
            if (Separated(aMin, aMax, bMin, bMax)) return false;
        }
    }
    return true;
}

bool sa_checkCollisionPoint(const s_points* shape, const s_point* pt)
{
    s_axis axes;
    sa_getAxes(shape, &axes);
    for (s_point axis : axes.a) {
        float min, max;
        sa_getProjection(shape, axis, &min, &max);
        const float t = Dot(*pt, axis);
        // The point must lie strictly inside on both axes, so a point on an edge counts as
        // outside.
        if (t >= max || t <= min) return false;
    }
    return true;
}

bool sa_checkCollisionEllipse(s_points* shape, const s_point* centre, float rx, float ry)
{
    // Scaling x by ry / rx turns the ellipse into a circle of radius |ry|; the corners and the
    // centre's x are scaled alike, so shape is changed in place. rx = 20 and ry = 10 halve every
    // x.
    const float k = std::fabs(ry / rx);
    for (s_point& p : shape->p) p.x *= k;
    const s_point c{centre->x * k, centre->y};
    const float r = std::fabs(ry);
    s_axis axes;
    sa_getAxes(shape, &axes);
    for (s_point axis : axes.a) {
        float min, max;
        sa_getProjection(shape, axis, &min, &max);
        // The circle projects to w - r .. w + r on any unit axis.
        const float w = Dot(c, axis);
        if (w - r >= max || min >= w + r) return false;
    }
    return true;
}

bool sa_checkCollisionLine(const s_points* shape, const s_pointsLine* seg)
{
    s_axis axes;
    sa_getAxes(shape, &axes);
    for (s_point axis : axes.a) {
        float min, max, sMin, sMax;
        sa_getProjection(shape, axis, &min, &max);
        sa_getProjectionLine(seg, axis, &sMin, &sMax);
        if (Separated(min, max, sMin, sMax)) return false;
    }
    // Beyond the shape's two axes, the segment's normal is tested too.
    const s_point axis = sa_getAxisLine(seg);
    float min, max, sMin, sMax;
    sa_getProjection(shape, axis, &min, &max);
    sa_getProjectionLine(seg, axis, &sMin, &sMax);
    return !Separated(min, max, sMin, sMax);
}

bool SeparatingAxisCollision(CInstance* a, CInstance* b)
{
    s_points pa, pb;
    getPoints(a, &pa);
    getPoints(b, &pb);
    return sa_checkCollision(&pa, &pb);
}

bool SeparatingAxisCollisionPoint(CInstance* instance, float x, float y)
{
    s_points shape;
    getPoints(instance, &shape);
    const s_point pt{x, y};
    return sa_checkCollisionPoint(&shape, &pt);
}

bool SeparatingAxisCollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points shape;
    getPoints(instance, &shape);
    const s_point centre{(x1 + x2) * 0.5f, (y1 + y2) * 0.5f};
    // The box's centre and half sizes define the ellipse; (0, 0) to (40, 20) gives centre (20,
    // 10), rx = 20 and ry = 10.
    return sa_checkCollisionEllipse(&shape, &centre, std::fabs(x1 - x2) * 0.5f, std::fabs(y2 - y1) * 0.5f);
}

bool SeparatingAxisCollisionLine(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points shape;
    getPoints(instance, &shape);
    s_pointsLine seg;
    getPointsLine(x1, y1, x2, y2, &seg);
    return sa_checkCollisionLine(&shape, &seg);
}

bool SeparatingAxisCollisionBox(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points shape;
    getPoints(instance, &shape);
    // (x1, y1) and (x2, y2) are opposite corners of an axis-aligned box.
    const s_points box{{{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}}};
    return sa_checkCollision(&shape, &box);
}
