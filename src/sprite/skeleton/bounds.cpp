/*
 * Builds world-space hit polygons and clips triangles against a polygon. spSkeletonBounds_update
 * collects one polygon per bounding-box attachment in draw order, reusing the polygon storage
 * between calls, and can also compute their joint axis-aligned box; the point and segment queries
 * then test those polygons in the same order. For clipping, spSkeletonClipping_clipStart fixes the
 * world polygon of one clipping attachment and orients it counter-clockwise,
 * spSkeletonClipping_clipTriangles clips each triangle against it edge by edge and fans the result
 * into new triangles, and clipEnd releases it once the attachment's end slot is reached. Only one
 * clip is active at a time: clipStart is refused while another is held.
 */
#include <algorithm>
#include <cfloat>
#include "sprite/skeleton/runtime.h"

// ---- bounding-box polygons ----

spSkeletonBounds* spSkeletonBounds_create() { return new spSkeletonBounds; }
void spSkeletonBounds_dispose(spSkeletonBounds* bounds) { delete bounds; }

// polygons never shrinks; count says how many entries are in use, and boundingBoxes[i] is the
// attachment of polygons[i].
void spSkeletonBounds_update(spSkeletonBounds* bounds, const spSkeleton* skeleton, int updateAabb)
{
    bounds->count = 0;
    bounds->boundingBoxes.clear();
    // Sentinels that stay crossed (minX > maxX) when no vertex is seen.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const spSlot* slot : skeleton->drawOrder) {
        auto* box = dynamic_cast<spBoundingBoxAttachment*>(slot->attachment);
        if (box == nullptr) continue;
        if (static_cast<size_t>(bounds->count) >= bounds->polygons.size()) bounds->polygons.emplace_back();
        spPolygon& p = bounds->polygons[static_cast<size_t>(bounds->count++)];
        // count is in floats, not points, matching the attachment's vertex array.
        p.vertices.resize(box->vertices.size());
        p.count = static_cast<int>(box->vertices.size());
        spVertexAttachment_computeWorldVertices(box, slot, 0, p.count, p.vertices.data(), 0, 2);
        bounds->boundingBoxes.push_back(box);
        // A trailing odd float, if any, is left out of the box.
        for (int i = 0; i + 1 < p.count; i += 2) {
            minX = std::min(minX, p.vertices[static_cast<size_t>(i)]);
            maxX = std::max(maxX, p.vertices[static_cast<size_t>(i)]);
            minY = std::min(minY, p.vertices[static_cast<size_t>(i) + 1]);
            maxY = std::max(maxY, p.vertices[static_cast<size_t>(i) + 1]);
        }
    }
    // With updateAabb 0 the previous box is kept, even if the polygons changed.
    if (updateAabb == 0) return;
    // No vertices at all gives a box of all zeros.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
    bounds->minX = minX;
    bounds->minY = minY;
    bounds->maxX = maxX;
    bounds->maxY = maxY;
}

// Even-odd test counting edges crossed to the left of the point; the first edge runs from the last
// vertex to the first. One y bound is strict and the other not, so a vertex exactly at y counts
// once and yp - yi is never zero. Example: square (0,0),(2,0),(2,2),(0,2) and point (1,1): only
// the edge at x 0 lies left, one toggle, so inside.
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y)
{
    const float* v = polygon->vertices.data();
    const int n = polygon->count;
    bool inside = false;
    for (int i = 0, prev = n - 2; i + 1 < n; prev = i, i += 2) {
        const float yi = v[i + 1], yp = v[prev + 1];
        if ((yi < y && yp >= y) || (yp < y && yi >= y)) {
            const float xi = v[i];
            if (xi + (y - yi) / (yp - yi) * (v[prev] - xi) < x) inside = !inside;
        }
    }
    return inside;
}

// Intersects the infinite lines through each edge and the segment, then accepts the point if it
// lies within both on x and on y, inclusively. Parallel edges (det3 0) are skipped, so a collinear
// overlap is not reported. The first edge runs from the last vertex to the first.
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2)
{
    const float* v = polygon->vertices.data();
    const int n = polygon->count;
    const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    float x3 = v[n - 2], y3 = v[n - 1];
    for (int i = 0; i + 1 < n; i += 2) {
        const float x4 = v[i], y4 = v[i + 1];
        const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
        const float det3 = w12 * h34 - h12 * w34;
        if (det3 != 0) {
            const float x = (det1 * w34 - w12 * det2) / det3;
            const float y = (det1 * h34 - h12 * det2) / det3;
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1)) &&
                ((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                return true;
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y)
{
    // Polygons under 2 floats are skipped, since both tests read the last vertex pair.
    for (int i = 0; i < bounds->count; ++i)
        if (bounds->polygons[static_cast<size_t>(i)].count >= 2 &&
            spPolygon_containsPoint(&bounds->polygons[static_cast<size_t>(i)], x, y))
            return bounds->boundingBoxes[static_cast<size_t>(i)];
    return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1,
                                                            float x2, float y2)
{
    // Same order and skip rule as spSkeletonBounds_containsPoint.
    for (int i = 0; i < bounds->count; ++i)
        if (bounds->polygons[static_cast<size_t>(i)].count >= 2 &&
            spPolygon_intersectsSegment(&bounds->polygons[static_cast<size_t>(i)], x1, y1, x2, y2))
            return bounds->boundingBoxes[static_cast<size_t>(i)];
    return nullptr;
}

// ---- triangle clipping ----

namespace {

// UVs travel with the position so clipping interpolates both alike.
struct Vertex {
    float x, y, u, v;
};

// Positive when p lies left of a→b, e.g. a (0,0), b (1,0), p (0,1) gives 1.
float Cross(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Clips a convex polygon of vertices against the counter-clockwise convex clipping polygon.
std::vector<Vertex> ClipConvex(std::vector<Vertex> in, const std::vector<float>& clip)
{
    // With an empty clip polygon, n is 0 and the input comes back unchanged.
    const size_t n = clip.size() / 2;
    for (size_t e = 0; e < n && !in.empty(); ++e) {
        const float ax = clip[2 * e], ay = clip[2 * e + 1];
        const float bx = clip[2 * ((e + 1) % n)], by = clip[2 * ((e + 1) % n) + 1];
        std::vector<Vertex> out;
        for (size_t i = 0; i < in.size(); ++i) {
            const Vertex& p = in[i];
            const Vertex& q = in[(i + 1) % in.size()];
            const float dp = Cross(ax, ay, bx, by, p.x, p.y), dq = Cross(ax, ay, bx, by, q.x, q.y);
            // Points on the edge (dp 0) count as inside.
            if (dp >= 0) out.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // dp and dq have opposite signs here, so dp - dq is non-zero and t lies in [0, 1],
                // e.g. dp 2, dq -1 gives t 2/3.
                const float t = dp / (dp - dq);
                out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t});
            }
        }
        in = std::move(out);
    }
    return in;
}

}  // namespace

spSkeletonClipping* spSkeletonClipping_create() { return new spSkeletonClipping; }
void spSkeletonClipping_dispose(spSkeletonClipping* clipping) { delete clipping; }

int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, const spSlot* slot, spClippingAttachment* clip)
{
    // Returns 0 with the state unchanged when a clip is already active, clip is null or it has
    // fewer than 3 points; otherwise returns the point count.
    if (clipping->clipAttachment != nullptr || clip == nullptr || clip->vertices.size() < 6) return 0;
    clipping->clipAttachment = clip;
    clipping->clippingPolygon.resize(clip->vertices.size());
    spVertexAttachment_computeWorldVertices(clip, slot, 0, static_cast<int>(clip->vertices.size()),
                                            clipping->clippingPolygon.data(), 0, 2);
    // Make the polygon counter-clockwise (positive area) whichever way the y axis points.
    std::vector<float>& p = clipping->clippingPolygon;
    // Shoelace sum, twice the signed area; e.g. (0,0),(1,0),(0,1) gives 1, counter-clockwise, so
    // it is kept.
    float area = 0;
    for (size_t i = 0, n = p.size() / 2; i < n; ++i)
        area += p[2 * i] * p[2 * ((i + 1) % n) + 1] - p[2 * ((i + 1) % n)] * p[2 * i + 1];
    if (area < 0) {
        // Swaps points i and n-1-i; for odd n the middle point stays.
        for (size_t i = 0, n = p.size() / 2; i < n / 2; ++i) {
            std::swap(p[2 * i], p[2 * (n - 1 - i)]);
            std::swap(p[2 * i + 1], p[2 * (n - 1 - i) + 1]);
        }
    }
    return static_cast<int>(p.size() / 2);
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, const spSlot* slot)
{
    // Ends the clip only at the attachment's end slot; other slots, or no active clip, do nothing.
    if (clipping->clipAttachment != nullptr && clipping->clipAttachment->endSlot == slot->data)
        spSkeletonClipping_clipEnd2(clipping);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping)
{
    // Ends unconditionally and also drops the last clipped output.
    clipping->clipAttachment = nullptr;
    clipping->clippingPolygon.clear();
    clipping->clippedVertices.clear();
    clipping->clippedUVs.clear();
    clipping->clippedTriangles.clear();
}

int spSkeletonClipping_isClipping(const spSkeletonClipping* clipping) { return clipping->clipAttachment != nullptr; }

// stride applies to vertices only; uvs are always packed pairs. Without an active clip, every
// triangle is copied through unclipped.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride)
{
    clipping->clippedVertices.clear();
    clipping->clippedUVs.clear();
    clipping->clippedTriangles.clear();
    const int count = verticesLength / 2;
    // A trailing incomplete triangle is ignored.
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        std::vector<Vertex> tri;
        for (int k = 0; k < 3; ++k) {
            const int i = triangles[t + k];
            // An index at or past verticesLength / 2 stops here, keeping what earlier triangles
            // produced.
            if (i >= count) return;
            tri.push_back({vertices[i * stride], vertices[i * stride + 1], uvs[i * 2], uvs[i * 2 + 1]});
        }
        const std::vector<Vertex> out = ClipConvex(std::move(tri), clipping->clippingPolygon);
        // A triangle fully outside leaves fewer than 3 vertices and adds nothing.
        if (out.size() < 3) continue;
        const auto base = static_cast<unsigned short>(clipping->clippedVertices.size() / 2);
        for (const Vertex& v : out) {
            clipping->clippedVertices.insert(clipping->clippedVertices.end(), {v.x, v.y});
            clipping->clippedUVs.insert(clipping->clippedUVs.end(), {v.u, v.v});
        }
        // Fans m vertices into m - 2 triangles, e.g. 5 vertices at base 6 give (6,7,8), (6,8,9),
        // (6,9,10).
        for (size_t k = 1; k + 1 < out.size(); ++k)
            clipping->clippedTriangles.insert(clipping->clippedTriangles.end(),
                                              {base, static_cast<unsigned short>(base + k),
                                               static_cast<unsigned short>(base + k + 1)});
    }
}
