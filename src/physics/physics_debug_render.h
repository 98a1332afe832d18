// Debug drawing of a physics world with the runner's drawing primitives, in room pixels.
#pragma once

#include <box2d/box2d.h>
#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}

    // Each channel × 256, truncated to its low 8 bits (1.0 wraps to 0); red in the low byte.
    static uint32_t TranslateColour(const b2Color& colour);

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    float PixelsPerMetre() const;
    CPhysicsWorld* m_pWorld;
};
