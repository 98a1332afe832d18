// Fixture templates: the shape and material a script describes once and binds to many instances,
// kept by id in a process-wide registry.
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <unordered_map>

class CInstance;

enum class FixtureShape { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    CPhysicsFixture();
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Shape setters (metres); each drops the previous shape first. A size that is not positive and
    // finite, or beyond kMaxPhysicsLength, leaves the template without a shape and answers false.
    bool SetCircleShape(float radius);
    bool SetBoxShape(float halfWidth, float halfHeight);
    bool SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    bool AddShapePoint(float x, float y);
    bool CheckPolygonIntegrity();
    // Builds the engine shape from the point list; false (with its report) when the points make
    // no sound shape.
    bool Finalise(CInstance* instance);
    void DeleteShape();
    void AllocVertices(int count);

    FixtureShape Kind() const { return m_kind; }
    int PointCount() const { return m_pointCount; }
    int PointCapacity() const { return m_pointCapacity; }
    const b2Vec2* Points() const { return m_pPoints; }

    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_chainLoop = false;
    int32_t m_id = 0;
    b2FixtureDef m_def;

private:
    bool PointsPassConvexity(int count) const;
    void ReportConcave() const;

    // Owned shapes of every kind; the definition points at the one in use.
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    b2EdgeShape m_edge;
    b2ChainShape m_chain;
    FixtureShape m_kind = FixtureShape::None;
    int32_t m_pointCount = 0;
    int32_t m_pointCapacity = 0;
    b2Vec2* m_pPoints = nullptr;
};

// Larger sizes lose the engine's float precision at the contact tolerances.
constexpr float kMaxPhysicsLength = 100000.0f;

class CPhysicsFixtureFactory {
public:
    static CPhysicsFixture* CreateFixture();
    static CPhysicsFixture* FindFixture(unsigned id);
    static bool DestroyFixture(unsigned id);
    static void DestroyAll();

private:
    static std::unordered_map<unsigned, CPhysicsFixture*>& Registry();
    static unsigned ms_lastId;
};

// Adds an offset (metres) to every point of the definition's shape.
void ApplyOffsetToFixture(b2FixtureDef& def, const b2Vec2& offset);

// Whether the points make a polygon the engine takes: 3 to 8 points that stay apart after the
// engine welds close ones, with a hull of real area.
bool PolygonPointsAreSound(const b2Vec2* points, int count);
