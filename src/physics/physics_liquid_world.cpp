// The world's liquid-particle methods: room pixels and degrees in, engine metres and radians on.
#include <algorithm>
#include <cmath>
#include "buffer/buffer.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "value/rvalue.h"

namespace {

uint32_t PackColour(unsigned colour, float alpha)
{
    // A NaN or infinite alpha becomes 0, and any other alpha is clamped to the range 0 to 1.
    const float a = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    // The caller's top colour byte is dropped and replaced by alpha × 255, truncated. An alpha of
    // 0.5 gives 127, and 1 gives 255.
    return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(a * 255.0f) << 24);
}

void WriteNumber(IBuffer* buffer, eBuffer_Type type, double v)
{
    // The number is wrapped as a real value, and the buffer's Write converts it to the requested
    // type.
    RValue value;
    value.kind = VALUE_REAL;
    value.flags = 0;
    value.val = v;
    buffer->Write(type, &value);
}

}  // namespace

int CPhysicsWorld::CreateParticle(unsigned flags, float x, float y, float xv, float yv, unsigned colour, float alpha,
                                  int category)
{
    LiquidParticleDef def;
    // The zombie flag is always cleared from the caller's flags, so it never reaches a new
    // particle.
    def.flags = flags & ~static_cast<uint32_t>(kParticleZombie);
    // Room pixels times m_scale gives engine units, and velocities are scaled the same way.
    def.position.Set(x * m_scale, y * m_scale);
    def.velocity.Set(xv * m_scale, yv * m_scale);
    def.colour = PackColour(colour, alpha);
    // The category is kept as user data, which ParticleMatches and SetParticleCategoryFlags later
    // compare.
    def.userData = category;
    // The result is the liquid system's own particle index, which SetParticleFlags and
    // DeleteParticle take back.
    return m_pLiquid->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int index)
{
    m_pLiquid->DestroyParticle(index);
}

void CPhysicsWorld::BeginParticleGroup(unsigned flags, unsigned groupFlags, float x, float y, float angle, float xv,
                                       float yv, float angularVelocity, unsigned colour, float alpha, float strength,
                                       int category)
{
    // Group settings accumulate in m_groupDef. One of ParticleGroupCircle, ParticleGroupBox or
    // ParticleGroupPoly then picks the shape, and EndParticleGroup creates the group from both.
    m_groupDef.flags = flags & ~static_cast<uint32_t>(kParticleZombie);
    m_groupDef.groupFlags = groupFlags;
    m_groupDef.position.Set(x * m_scale, y * m_scale);
    // Degrees become radians with the sign flipped, so 90 gives -π/2. The angular velocity below
    // is converted without the flip.
    m_groupDef.angle = -angle * kPhysicsPi / 180.0f;
    m_groupDef.linearVelocity.Set(xv * m_scale, yv * m_scale);
    m_groupDef.angularVelocity = angularVelocity * kPhysicsPi / 180.0f;
    m_groupDef.colour = PackColour(colour, alpha);
    m_groupDef.strength = strength;
    // The group is marked to be destroyed automatically.
    m_groupDef.destroyAutomatically = true;
    m_groupDef.userData = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius)
{
    m_groupCircle.m_p.SetZero();
    // The circle sits at the group's origin, and a negative radius is made positive.
    m_groupCircle.m_radius = std::fabs(radius * m_scale);
    m_groupShape = GroupShape::Circle;
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight)
{
    // A zero half-size becomes 1 engine unit and is not scaled. With a scale of 0.1, halfWidth 0
    // gives 1 while halfWidth 2 gives 0.2.
    const float w = halfWidth == 0.0f ? 1.0f : halfWidth * m_scale;
    const float h = halfHeight == 0.0f ? 1.0f : halfHeight * m_scale;
    m_groupPolygon.SetAsBox(std::fabs(w), std::fabs(h));
    m_groupShape = GroupShape::Box;
}

void CPhysicsWorld::ParticleGroupPoly()
{
    // Starting a polygon discards points from any earlier polygon. ParticleGroupAddPoint then
    // supplies the new points.
    m_groupPointCount = 0;
    m_groupShape = GroupShape::Polygon;
}

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y)
{
    // Points are taken only in polygon mode and only up to 8. Any later points are silently
    // dropped.
    if (m_groupShape != GroupShape::Polygon || m_groupPointCount >= 8) return;
    m_groupPoints[m_groupPointCount++].Set(x * m_scale, y * m_scale);
}

int CPhysicsWorld::EndParticleGroup()
{
    // The shape stays null when no shape was chosen or the polygon points fail the check. The
    // group is still created, just without a shape.
    const b2Shape* shape = nullptr;
    switch (m_groupShape) {
    case GroupShape::Circle: shape = &m_groupCircle; break;
    case GroupShape::Box: shape = &m_groupPolygon; break;
    case GroupShape::Polygon:
        // Points that make no polygon of area make no shape (the engine would assert on them).
        if (PolygonPointsAreSound(m_groupPoints, m_groupPointCount)) {
            m_groupPolygon.Set(m_groupPoints, m_groupPointCount);
            shape = &m_groupPolygon;
        }
        break;
    default: break;
    }
    // A shape is kept only if the position, angle, velocities and radius are all finite. Otherwise
    // it is dropped to null.
    const bool sound = shape == nullptr ||
                       (std::isfinite(m_groupDef.position.x) && std::isfinite(m_groupDef.position.y) &&
                        std::isfinite(m_groupDef.angle) && m_groupDef.linearVelocity.IsValid() &&
                        std::isfinite(m_groupDef.angularVelocity) && std::isfinite(shape->m_radius));
    m_groupDef.shape = sound ? shape : nullptr;
    CLiquidGroup* group = m_pLiquid->CreateGroup(m_groupDef);
    // The definition holds only a borrowed pointer, so it is cleared once the group exists.
    m_groupDef.shape = nullptr;
    int slot = -1;
    // The first empty slot is reused before the table grows.
    for (size_t i = 0; i < m_groupSlots.size(); ++i)
        if (m_groupSlots[i] == nullptr) {
            slot = static_cast<int>(i);
            break;
        }
    if (slot < 0) {
        const size_t n = m_groupSlots.size();
        slot = static_cast<int>(n);
        // The table grows by about half, rounded up: 0 slots become 1, 1 becomes 3, 2 becomes 4
        // and 4 becomes 7. The old size n is the first new slot.
        m_groupSlots.resize((n * 3 + 3) / 2, nullptr);
    }
    m_groupSlots[static_cast<size_t>(slot)] = group;
    // Callers get a slot number, not the group pointer, and pass it back to the methods below.
    return slot;
}

CLiquidGroup* CPhysicsWorld::GetParticleGroup(int slot)
{
    // A negative or out-of-range slot gives null, as does a slot freed by a join or delete.
    if (slot < 0 || slot >= static_cast<int>(m_groupSlots.size())) return nullptr;
    return m_groupSlots[static_cast<size_t>(slot)];
}

void CPhysicsWorld::JoinParticleGroups(int a, int b)
{
    CLiquidGroup* ga = GetParticleGroup(a);
    CLiquidGroup* gb = GetParticleGroup(b);
    // A missing group, or a group joined with itself, leaves everything unchanged.
    if (ga == nullptr || gb == nullptr || ga == gb) return;
    m_pLiquid->JoinGroups(ga, gb);
    // Only slot b is freed after the join, and slot a stays in use.
    m_groupSlots[static_cast<size_t>(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int slot)
{
    CLiquidGroup* g = GetParticleGroup(slot);
    if (g == nullptr) return;
    // The group's particles are destroyed through the liquid system, and the slot is then emptied
    // for reuse.
    m_pLiquid->DestroyGroupParticles(g);
    m_groupSlots[static_cast<size_t>(slot)] = nullptr;
}

int CPhysicsWorld::DeleteParticleCircleRegion(float x, float y, float radius)
{
    b2CircleShape c;
    c.m_radius = std::fabs(radius * m_scale);
    // The circle is built at the origin and placed at the scaled point by the transform.
    const b2Transform xf(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f));
    return m_pLiquid->DestroyParticlesInShape(c, xf);
}

int CPhysicsWorld::DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight)
{
    const float w = std::fabs(halfWidth * m_scale), h = std::fabs(halfHeight * m_scale);
    // A zero or NaN half-size deletes nothing, and the engine is not called. The negated
    // comparisons also catch NaN.
    if (!(w > 0.0f) || !(h > 0.0f)) return 0;
    b2PolygonShape box;
    box.SetAsBox(w, h);
    const b2Transform xf(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f));
    return m_pLiquid->DestroyParticlesInShape(box, xf);
}

int CPhysicsWorld::DeleteParticlePolyRegion(const float* points, int n)
{
    b2Vec2 vs[8];
    // points holds x, y pairs, and at most 8 pairs are read.
    const int count = std::min(n, 8);
    for (int i = 0; i < count; ++i) vs[i].Set(points[2 * i] * m_scale, points[2 * i + 1] * m_scale);
    if (!PolygonPointsAreSound(vs, count)) return 0;
    b2PolygonShape poly;
    poly.Set(vs, count);
    b2Transform xf;
    // The points are already in scaled room coordinates, so the shape needs no transform.
    xf.SetIdentity();
    return m_pLiquid->DestroyParticlesInShape(poly, xf);
}

void CPhysicsWorld::SetParticleFlags(int index, unsigned flags)
{
    // An index outside the current particle count is ignored.
    if (index >= 0 && index < m_pLiquid->Count()) m_pLiquid->Flags()[index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int category, unsigned flags)
{
    const int64_t* user = m_pLiquid->UserData();
    // Category 0 sets the flags of every particle. Any other category sets only particles whose
    // user data has those low 32 bits.
    for (int i = 0; i < m_pLiquid->Count(); ++i)
        if (category == 0 || static_cast<int32_t>(user[i]) == category) m_pLiquid->Flags()[i] = flags;
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, unsigned what, int start, int end)
{
    const int count = m_pLiquid->Count();
    // The range is half-open, [start, end). An empty range, or any range in an empty system,
    // writes nothing because start must be below count.
    if (start < 0 || start >= count || end < start || end > count) return;
    // After writing, the buffer position returns to where this call began.
    const int saved = buffer->m_BufferIndex;
    const float inv = 1.0f / m_scale;
    for (int i = start; i < end; ++i) {
        // For each particle, fields are written in a fixed order: flags, position, velocity,
        // colour, category. Each field appears only when its bit in what is set.
        if ((what & 1) != 0) WriteNumber(buffer, eBuffer_U32, m_pLiquid->Flags()[i]);
        if ((what & 2) != 0) {
            WriteNumber(buffer, eBuffer_F32, m_pLiquid->Positions()[i].x * inv);
            WriteNumber(buffer, eBuffer_F32, m_pLiquid->Positions()[i].y * inv);
        }
        if ((what & 4) != 0) {
            WriteNumber(buffer, eBuffer_F32, m_pLiquid->Velocities()[i].x * inv);
            WriteNumber(buffer, eBuffer_F32, m_pLiquid->Velocities()[i].y * inv);
        }
        if ((what & 8) != 0) {
            const uint32_t c = m_pLiquid->Colours()[i];
            // The stored colour has red in its low byte. It is rewritten as alpha, red, green,
            // blue, so stored 0x80FF0000 becomes 0x800000FF.
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            WriteNumber(buffer, eBuffer_U32, (a << 24) | (r << 16) | (g << 8) | b);
        }
        // The category is written as signed, so negative categories come back unchanged.
        if ((what & 16) != 0) WriteNumber(buffer, eBuffer_S32, static_cast<int32_t>(m_pLiquid->UserData()[i]));
    }
    buffer->Seek(eBuffer_Start, saved);
}
