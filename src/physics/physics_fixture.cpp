/*
 * Builds fixture templates that hold an engine fixture definition and the shapes it points at.
 * Circle, box and edge shapes are checked and set at once. Polygon and chain shapes gather points
 * through AddShapePoint and only get an engine shape in Finalise, which must run before the
 * definition is used. ApplyOffsetToFixture moves a definition's shape in place. A factory hands
 * out templates under rising ids and owns them until they are destroyed.
 */
#include "physics/physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"

namespace {

constexpr int kInitialPoints = 8;
constexpr int kMaxPolygonPoints = 8;
// A cross product above this slightly negative bound counts as a left turn, so nearly collinear
// points still pass the convexity test.
constexpr float kConvexTolerance = -0.00001f;

// NaN and infinity fail isfinite, and zero or negative sizes are refused.
bool SizeIsSound(float v)
{
    return std::isfinite(v) && v > 0.0f && v <= kMaxPhysicsLength;
}

bool CoordinateIsSound(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxPhysicsLength;
}

const char* ObjectNameOf(CInstance* instance)
{
    return instance != nullptr && instance->m_pObject != nullptr ? Object_Name(instance->i_objectindex) : "<undefined>";
}

// The z component of (a - o) × (b - o); it is positive when b lies to the left of the direction o
// to a, taking y as pointing up.
float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

bool PolygonPointsAreSound(const b2Vec2* points, int count)
{
    // Applies the point count limit, the coordinate range, near-duplicate welding, the convex hull
    // and the area, and rejects points that would leave a degenerate polygon.
    if (count < 3 || count > kMaxPolygonPoints) return false;
    // The engine welds points closer than half its slop before it builds the hull.
    std::vector<b2Vec2> ps;
    for (int i = 0; i < count; ++i) {
        if (!CoordinateIsSound(points[i].x) || !CoordinateIsSound(points[i].y)) return false;
        bool unique = true;
        for (const b2Vec2& q : ps)
            if (b2DistanceSquared(points[i], q) < 0.25f * b2_linearSlop * b2_linearSlop) unique = false;
        if (unique) ps.push_back(points[i]);
    }
    // Fewer than three points remain once near-duplicates are merged.
    if (ps.size() < 3) return false;
    // Sorting by x, then by y, is what the monotone chain hull below needs; the buffer of twice
    // the point count is enough room for both chains.
    std::sort(ps.begin(), ps.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(ps.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < ps.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], ps[i]) <= 0.0f) --k;
        hull[k++] = ps[i];
    }
    for (size_t i = ps.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], ps[i - 1]) <= 0.0f) --k;
        hull[k++] = ps[i - 1];
    }
    if (k < 4) return false;  // the hull closes on its first point
    float area = 0.0f;
    for (size_t i = 0; i + 1 < k; ++i) area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
    // Shoelace formula over the closed hull; a hull whose area is tiny is rejected as degenerate.
    return 0.5f * std::fabs(area) > 10.0f * b2_epsilon;
}

// ---- The template ----

CPhysicsFixture::CPhysicsFixture()
{
    // Defaults: friction 0.2, no bounce, zero density, not a sensor, category bit 1, colliding
    // with all 16 category bits, no group.
    m_def.friction = 0.2f;
    m_def.restitution = 0.0f;
    m_def.density = 0.0f;
    m_def.isSensor = false;
    m_def.filter.categoryBits = 1;
    m_def.filter.maskBits = 0xFFFF;
    m_def.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture()
{
    DeleteShape();
}

// Every shape setter calls this first, so changing the shape kind drops all gathered points, and a
// setter that fails leaves the kind as None with no shape.
void CPhysicsFixture::DeleteShape()
{
    m_def.shape = nullptr;
    m_kind = FixtureShape::None;
    MemoryManager::Free(m_pPoints);
    m_pPoints = nullptr;
    m_pointCount = 0;
    m_pointCapacity = 0;
}

void CPhysicsFixture::AllocVertices(int count)
{
    // The capacity is recorded before the call and is given in points, not bytes.
    m_pointCapacity = count;
    m_pPoints = static_cast<b2Vec2*>(
        MemoryManager::ReAlloc(m_pPoints, sizeof(b2Vec2) * static_cast<size_t>(count), __FILE__, __LINE__, false));
}

bool CPhysicsFixture::SetCircleShape(float radius)
{
    DeleteShape();
    // Circles are centred on the body origin; a position comes only from ApplyOffsetToFixture.
    if (!SizeIsSound(radius)) return false;
    b2CircleShape& c = m_circle;
    c.m_p.SetZero();
    c.m_radius = radius;
    m_def.shape = &c;
    m_kind = FixtureShape::Circle;
    return true;
}

bool CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    DeleteShape();
    // Both half-sizes must be sound, and their product must exceed 10 × b2_epsilon so that the box
    // has area.
    if (!SizeIsSound(halfWidth) || !SizeIsSound(halfHeight) || halfWidth * halfHeight <= 10.0f * b2_epsilon) return false;
    b2PolygonShape& p = m_polygon;
    p.SetAsBox(halfWidth, halfHeight);
    m_def.shape = &p;
    m_kind = FixtureShape::Box;
    return true;
}

bool CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    DeleteShape();
    if (!CoordinateIsSound(x1) || !CoordinateIsSound(y1) || !CoordinateIsSound(x2) || !CoordinateIsSound(y2)) return false;
    b2EdgeShape& e = m_edge;
    e.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    m_def.shape = &e;
    m_kind = FixtureShape::Edge;
    // The end points are also kept in the point buffer, so the edge has a point count of 2.
    AllocVertices(2);
    m_pPoints[0].Set(x1, y1);
    m_pPoints[1].Set(x2, y2);
    m_pointCount = 2;
    return true;
}

void CPhysicsFixture::SetPolygonShape()
{
    DeleteShape();
    // The engine polygon is set from the points when the template is bound.
    m_kind = FixtureShape::Polygon;
    // m_def.shape stays null until Finalise builds the polygon.
    AllocVertices(kInitialPoints);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    DeleteShape();
    m_kind = FixtureShape::Chain;
    m_chainLoop = loop;
    AllocVertices(kInitialPoints);
}

bool CPhysicsFixture::PointsPassConvexity(int count) const
{
    // Fewer than three points always pass, so the first two AddShapePoint calls never report an
    // error.
    if (count < 3) return true;
    for (int i = 0; i < count; ++i) {
        const int next = (i + 1) % count;
        const b2Vec2 e = m_pPoints[next] - m_pPoints[i];
        for (int j = 0; j < count; ++j) {
            if (j == i || j == next) continue;
            const b2Vec2 d = m_pPoints[j] - m_pPoints[i];
            // Every other point must lie to the left of each edge (with y up), so a convex set in
            // the opposite order fails. For the square (0,0), (1,0), (1,1), (0,1), the point (1,1)
            // against the first edge gives 1, which passes.
            if (e.x * d.y - e.y * d.x <= kConvexTolerance) return false;
        }
    }
    return true;
}

void CPhysicsFixture::ReportConcave() const
{
    VXError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
}

bool CPhysicsFixture::AddShapePoint(float x, float y)
{
    if (m_kind == FixtureShape::None) {
        VXErrorC("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (!CoordinateIsSound(x) || !CoordinateIsSound(y)) return false;
    if (m_kind == FixtureShape::Chain) {
        // The chain buffer grows by half, with a floor of 8: a full buffer of 8 grows to 12, then
        // 18.
        if (m_pointCount == m_pointCapacity) AllocVertices(std::max(m_pointCount * 3 / 2, kInitialPoints));
        m_pPoints[m_pointCount++].Set(x, y);
        return true;
    }
    // Polygons stop at eight points, and a ninth is refused without an error; box, circle and edge
    // kinds take no points.
    if (m_kind != FixtureShape::Polygon || m_pointCount >= kMaxPolygonPoints) return false;
    m_pPoints[m_pointCount++].Set(x, y);
    // The check covers all the points so far, including the one just added.
    if (!PointsPassConvexity(m_pointCount)) {
        ReportConcave();
        return false;
    }
    return true;
}

bool CPhysicsFixture::CheckPolygonIntegrity()
{
    if (PointsPassConvexity(m_pointCount)) return true;
    ReportConcave();
    return false;
}

bool CPhysicsFixture::Finalise(CInstance* instance)
{
    if (m_kind == FixtureShape::Polygon) {
        // The engine polygon is built from the points only here, after PolygonPointsAreSound has
        // accepted them.
        if (m_pointCount <= 2 || !PolygonPointsAreSound(m_pPoints, m_pointCount)) {
            VXError("Too few vertices in polygon shape fixture for %s", ObjectNameOf(instance));
            m_def.shape = nullptr;
            return false;
        }
        b2PolygonShape& p = m_polygon;
        p.Set(m_pPoints, m_pointCount);
        m_def.shape = &p;
        return true;
    }
    if (m_kind == FixtureShape::Chain) {
        // An open chain needs at least two points and a loop needs three; each consecutive pair
        // must be more than b2_linearSlop apart, and for a loop so must the last and first points.
        const int need = m_chainLoop ? 3 : 2;
        bool apart = m_pointCount >= need;
        for (int i = 1; apart && i < m_pointCount; ++i)
            apart = b2DistanceSquared(m_pPoints[i - 1], m_pPoints[i]) > b2_linearSlop * b2_linearSlop;
        if (apart && m_chainLoop)
            apart = b2DistanceSquared(m_pPoints[m_pointCount - 1], m_pPoints[0]) > b2_linearSlop * b2_linearSlop;
        if (!apart) {
            VXError("Too few vertices in chain shape fixture for %s", ObjectNameOf(instance));
            m_def.shape = nullptr;
            return false;
        }
        b2ChainShape& c = m_chain;
        // Clears any chain built by an earlier Finalise before it is rebuilt.
        c.Clear();
        if (m_chainLoop) {
            c.CreateLoop(m_pPoints, m_pointCount);
        } else {
            // Ghost vertices continue the end segments straight on.
            const b2Vec2 prev = 2.0f * m_pPoints[0] - m_pPoints[1];
            // Each ghost vertex mirrors the second point through the end point: for (0,0), (1,0)
            // the previous ghost is (-1,0) and the next is (2,0).
            const b2Vec2 next = 2.0f * m_pPoints[m_pointCount - 1] - m_pPoints[m_pointCount - 2];
            c.CreateChain(m_pPoints, m_pointCount, prev, next);
        }
        m_def.shape = &c;
        return true;
    }
    // Circle, box and edge kinds are already set, and None leaves the shape null.
    return true;
}

// ---- Offsets ----

void ApplyOffsetToFixture(b2FixtureDef& def, const b2Vec2& offset)
{
    // The definition holds a const shape pointer, but the shape is the template's own member, so
    // it is moved in place; calling this twice moves it twice.
    b2Shape* shape = const_cast<b2Shape*>(def.shape);
    if (shape == nullptr) return;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->m_p += offset;
        break;
    case b2Shape::e_edge: {
        auto* e = static_cast<b2EdgeShape*>(shape);
        // Moves the ghost vertices as well as the two end points.
        e->m_vertex0 += offset, e->m_vertex1 += offset, e->m_vertex2 += offset, e->m_vertex3 += offset;
        break;
    }
    case b2Shape::e_polygon: {
        auto* p = static_cast<b2PolygonShape*>(shape);
        for (int i = 0; i < p->m_count; ++i) p->m_vertices[i] += offset;
        break;
    }
    case b2Shape::e_chain: {
        auto* c = static_cast<b2ChainShape*>(shape);
        for (int i = 0; i < c->m_count; ++i) c->m_vertices[i] += offset;
        // The chain's ghost vertices move with its points.
        c->m_prevVertex += offset;
        c->m_nextVertex += offset;
        break;
    }
    default:
        break;
    }
}

// ---- The registry ----

unsigned CPhysicsFixtureFactory::ms_lastId = 0;

std::unordered_map<unsigned, CPhysicsFixture*>& CPhysicsFixtureFactory::Registry()
{
    // Created on first use, with 1024 initial buckets.
    static std::unordered_map<unsigned, CPhysicsFixture*> registry(1024);
    return registry;
}

CPhysicsFixture* CPhysicsFixtureFactory::CreateFixture()
{
    auto* f = new CPhysicsFixture();
    // The counter is incremented before use, so the first id is 1 and 0 is never issued.
    f->m_id = static_cast<int32_t>(++ms_lastId);
    Registry()[static_cast<unsigned>(f->m_id)] = f;
    return f;
}

CPhysicsFixture* CPhysicsFixtureFactory::FindFixture(unsigned id)
{
    auto found = Registry().find(id);
    return found != Registry().end() ? found->second : nullptr;
}

bool CPhysicsFixtureFactory::DestroyFixture(unsigned id)
{
    auto found = Registry().find(id);
    // An unknown id returns false and changes nothing.
    if (found == Registry().end()) return false;
    delete found->second;
    Registry().erase(found);
    return true;
}

void CPhysicsFixtureFactory::DestroyAll()
{
    // Deletes every template and empties the registry; the id counter is not reset, so later ids
    // keep rising.
    for (auto& [id, f] : Registry()) delete f;
    Registry().clear();
}
