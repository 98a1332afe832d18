/*
 * Draws the physics world for debugging with the runner's 2D primitives. CPhysicsDebugRender
 * receives the engine's draw callbacks, converts engine colours to the runner's packed colour and
 * scales world coordinates to pixels through the owning world's scale. CPhysicsWorld::DebugRender
 * maps the caller's flag bits to the engine's, runs one engine debug draw and then clears the
 * flags. CPhysicsObject::DebugRender draws a single body's polygons, circles and some joint types
 * directly, with a scale the caller supplies.
 */
#include "physics/physics_debug_render.h"

#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "draw/shapes.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

constexpr float kFrameAxis = 0.4f;  // metres

void SetColour(const b2Color& colour)
{
    VXQSL_draw_set_colour(static_cast<int>(CPhysicsDebugRender::TranslateColour(colour)));
}

// Scales one channel to 0..255 by truncation: 0.5 gives 128 and 0.25 gives 64.
uint32_t Channel(float c)
{
    return static_cast<uint32_t>(static_cast<int>(c * 256.0f)) & 0xFF;
}

}  // namespace

uint32_t CPhysicsDebugRender::TranslateColour(const b2Color& colour)
{
    // Green takes the second byte and blue the third, so (0.5, 0.25, 0) gives 0x004080.
    return Channel(colour.r) | (Channel(colour.g) << 8) | (Channel(colour.b) << 16);
}

float CPhysicsDebugRender::PixelsPerMetre() const
{
    // Multiplying a world coordinate by this gives pixels, so m_scale is world units per pixel: a
    // scale of 0.1 gives 10 pixels per unit.
    return 1.0f / m_pWorld->m_scale;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetColour(colour);
    const float k = PixelsPerMetre();
    // The last pass pairs v[count - 1] with v[0], which closes the outline: for three points the
    // edges are 0-1, 1-2 and 2-0.
    for (int i = 1; i <= count; ++i) {
        const b2Vec2& a = v[i - 1];
        const b2Vec2& b = v[i % count];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetColour(colour);
    // The colour is set even when there are too few points to draw anything.
    if (count < 3) return;
    const float k = PixelsPerMetre();
    // Fans triangles out from v[0]: four points give (0,1,2) and (0,2,3), which covers the polygon
    // only because engine polygons are convex.
    for (int i = 2; i < count; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i - 1].x * k, v[i - 1].y * k, v[i].x * k, v[i].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour)
{
    SetColour(colour);
    const float k = PixelsPerMetre();
    // The bounding box runs from centre minus radius to centre plus radius on each axis, scaled
    // after the offset is applied.
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

// The axis argument is not drawn.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour)
{
    SetColour(colour);
    const float k = PixelsPerMetre();
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    SetColour(colour);
    const float k = PixelsPerMetre();
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = PixelsPerMetre();
    const b2Vec2 o = xf.p;
    const b2Vec2 x = o + kFrameAxis * xf.q.GetXAxis();
    const b2Vec2 y = o + kFrameAxis * xf.q.GetYAxis();
    // In TranslateColour's layout, 0xFF is pure red for the x axis and 0xFF0000 is pure blue for
    // the y axis.
    VXQSL_draw_set_colour(0xFF);
    GR_Draw_Line(o.x * k, o.y * k, x.x * k, x.y * k);
    VXQSL_draw_set_colour(0xFF0000);
    GR_Draw_Line(o.x * k, o.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour)
{
    // The engine gives the size in pixels.
    SetColour(colour);
    const float k = PixelsPerMetre();
    // The engine gives the size in pixels, so the half-size is added after the centre is scaled,
    // not scaled with it.
    const float h = size * 0.5f;
    GR_Draw_Ellipse(p.x * k - h, p.y * k - h, p.x * k + h, p.y * k + h, false);
}

void CPhysicsWorld::DebugRender(unsigned flags)
{
    // Bits 0 and 1 pass unchanged, bit 2 moves to bit 4, bit 3 moves to bit 2 and bit 6 moves to
    // bit 3; every other bit is dropped. For example, 4 gives 16, 8 gives 4 and 64 gives 8.
    const uint32_t engine = (flags & 3) | ((flags & 4) << 2) | ((flags >> 1) & 4) | ((flags >> 3) & 8);
    m_pDebugRender->SetFlags(engine);
    m_pWorld->DebugDraw();
    // Clearing the flags afterwards means an engine debug draw started from anywhere else draws
    // nothing.
    m_pDebugRender->SetFlags(0);
}

// ---- One body, drawn the runner's own simpler way ----

void CPhysicsObject::DebugRender(float k) const
{
    // A body-less object draws nothing.
    if (m_pBody == nullptr) return;
    const b2Transform& xf = m_pBody->GetTransform();
    // Turns body-local shape points into world points before they are scaled by k.
    auto world = [&](const b2Vec2& v) { return b2Mul(xf, v); };
    // Only polygon and circle fixtures are drawn; edges, chains and other shapes are skipped.
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* p = static_cast<const b2PolygonShape*>(shape);
            for (int i = 0; i < p->m_count; ++i) {
                const b2Vec2 a = world(p->m_vertices[i]);
                const b2Vec2 b = world(p->m_vertices[(i + 1) % p->m_count]);
                GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        } else if (shape->GetType() == b2Shape::e_circle) {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 centre = world(c->m_p);
            const float r = c->m_radius;
            GR_Draw_Ellipse((centre.x - r) * k, (centre.y - r) * k, (centre.x + r) * k, (centre.y + r) * k, true);
        }
    }
    for (const b2JointEdge* e = m_pBody->GetJointList(); e != nullptr; e = e->next) {
        b2Joint* j = e->joint;
        // Anchors come back in world coordinates, so they are scaled to pixels once here and the
        // cases below draw in pixels.
        const b2Vec2 a = k * j->GetAnchorA();
        const b2Vec2 b = k * j->GetAnchorB();
        switch (j->GetType()) {
        case e_revoluteJoint:
            // Draws a cross four pixels wide centred on anchor A.
            GR_Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
            GR_Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
            break;
        case e_prismaticJoint: {
            // Joins anchor A to the body's own origin, not to the other anchor.
            const b2Vec2 o = k * m_pBody->GetPosition();
            GR_Draw_Line(a.x, a.y, o.x, o.y);
            break;
        }
        case e_distanceJoint: {
            // A rope is an engine distance joint but not drawn as one.
            const CPhysicsJoint* record = CPhysicsJointFactory::FindJoint(j);
            // A distance joint with no factory record is drawn as a plain line.
            if (record == nullptr || record->m_kind != kJointRope) GR_Draw_Line(a.x, a.y, b.x, b.y);
            break;
        }
        case e_pulleyJoint: {
            const auto* p = static_cast<const b2PulleyJoint*>(j);
            const b2Vec2 ga = k * p->GetGroundAnchorA();
            const b2Vec2 gb = k * p->GetGroundAnchorB();
            // The engine lists the joint on both of its bodies, so each body draws only its own
            // side, and the line between the ground anchors is drawn once per body.
            if (j->GetBodyA() == m_pBody) GR_Draw_Line(a.x, a.y, ga.x, ga.y);
            else GR_Draw_Line(b.x, b.y, gb.x, gb.y);
            GR_Draw_Line(ga.x, ga.y, gb.x, gb.y);
            break;
        }
        default:
            break;
        }
    }
}
