/*
 * Simulates liquid particles kept in parallel per-particle buffers (position, velocity, flags,
 * colour, user data, owning group), all indexed alike and all appended to, compacted and rotated
 * together. Step first compacts away particles flagged as zombies, adds gravity, then finds
 * neighbour pairs on a hashed grid of cells one diameter wide. From those pairs it applies
 * pressure, damping, viscosity and powder pushes, then pushes particles out of fixtures, then
 * overrides rigid groups' velocities, and finally moves every particle by its velocity. A group is
 * one contiguous index range that RemoveZombies recomputes after any compaction or rotation.
 */
#include "physics/physics_liquid.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <box2d/b2_distance.h>

namespace {

// Lattice spacing for filling a group's shape: with radius 1 the diameter is 2, so particles are
// laid 1.5 apart.
constexpr float kStride = 0.75f;           // group sampling, in diameters
// Pressure only grows from contact weight above this value; a particle with summed weight 1.4 is
// pressed by 0.4 times the pressure per weight.
constexpr float kMinWeight = 1.0f;         // neighbour weight a particle holds at rest
// Cap on a particle's pressure, as a fraction of the critical pressure computed in SolvePairs.
constexpr float kMaxPressure = 0.25f;      // of the critical pressure
// A powder contact pushes only by the part of its weight above this; weight 0.75 pushes by 0.5.
constexpr float kPowderMinWeight = 0.25f;  // per neighbour

// Packs the cell's x into the high 32 bits and y into the low 32, so (1, 2) gives
// 0x0000000100000002; the uint32 cast keeps negative coordinates distinct, since each bit pattern
// is kept.
uint64_t CellKey(int x, int y)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// Moves the block [middle, last) in front of [first, middle); each buffer is rotated with the same
// bounds so the particle at each index stays whole.
template <typename T>
void RotateRange(std::vector<T>& v, int first, int middle, int last)
{
    std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last);
}

// The fixtures whose boxes meet a box.
class FixtureQuery : public b2QueryCallback {
public:
    // Sensors are left out because they report overlap without blocking; returning true keeps the
    // world query going through every fixture.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) found.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> found;
};

// Distance from a local point to a convex proxy's surface, with the outward normal; false when
// the point lies inside the proxy's core.
bool OutsideDistance(const b2Vec2& p, const b2DistanceProxy& proxy, float radius, float& d, b2Vec2& n)
{
    // The point is a one-vertex proxy with no radius, and useRadii is false, so the distance is to
    // the proxy's core; the skin radius is taken off afterwards.
    b2DistanceInput input;
    input.proxyA.Set(&p, 1, 0.0f);
    input.proxyB = proxy;
    input.transformA.SetIdentity();
    input.transformB.SetIdentity();
    input.useRadii = false;
    b2SimplexCache cache;
    // A count of 0 makes b2Distance start without a warm-started simplex.
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &input);
    // A point on or inside the core has no closest-point direction, so the caller must choose the
    // normal itself.
    if (out.distance <= b2_epsilon) return false;
    // The normal runs from the closest point on the shape to the point, made unit length by
    // dividing by that same distance.
    n = (p - out.pointB);
    n *= 1.0f / out.distance;
    d = out.distance - radius;
    return true;
}

// Signed distance from a local point to a shape's child (negative inside), with the normal that
// leads out of it.
void ShapeDistance(const b2Shape* shape, int child, const b2Vec2& p, float& d, b2Vec2& n)
{
    // Every branch sets both d and n, so callers can use them without initialising.
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 diff = p - c->m_p;
        const float len = diff.Length();
        // At the exact centre any direction is as good as another; straight down is used so the
        // normal is never zero.
        n = len > b2_epsilon ? (1.0f / len) * diff : b2Vec2(0.0f, -1.0f);
        d = len - c->m_radius;
        return;
    }
    case b2Shape::e_polygon: {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        // Keeps the face the point is most outside of; if every separation is negative the point
        // is inside, and the largest one is the shallowest way out.
        float best = -b2_maxFloat;
        int face = 0;
        for (int i = 0; i < poly->m_count; ++i) {
            const float s = b2Dot(poly->m_normals[i], p - poly->m_vertices[i]);
            if (s > best) best = s, face = i;
        }
        // Outside, the face separation understates the distance near a vertex, so the exact
        // distance to the core is taken instead.
        if (best > 0.0f) {
            b2DistanceProxy proxy;
            proxy.Set(shape, 0);
            if (OutsideDistance(p, proxy, poly->m_radius, d, n)) return;
        }
        // Inside the core, or when the exact query finds no direction, the depth is the best face
        // separation minus the skin radius.
        d = best - poly->m_radius;
        n = poly->m_normals[face];
        return;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        // A chain shape is measured one edge child at a time, so the caller passes each child
        // index in turn.
        if (shape->GetType() == b2Shape::e_chain) static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        else edge = *static_cast<const b2EdgeShape*>(shape);
        b2DistanceProxy proxy;
        proxy.Set(&edge, 0);
        // A point lying on the edge line gets the edge's right-hand perpendicular: an edge along
        // +x gives normal (0, -1) and depth equal to minus the radius.
        if (!OutsideDistance(p, proxy, edge.m_radius, d, n)) {
            const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
            n = b2Vec2(e.y, -e.x);
            n.Normalize();
            d = -edge.m_radius;
        }
        return;
    }
    default:
        // Shapes of any other type report no contact, since an infinite distance never falls below
        // the particle radius.
        d = b2_maxFloat;
        n.SetZero();
        return;
    }
}

}  // namespace

// ---- Groups ----

float CLiquidGroup::Mass() const
{
    // All particles share one mass, so a group of 10 weighs ten times ParticleMass().
    return m_pSystem->ParticleMass() * static_cast<float>(m_count);
}

// A plain average of positions, which is the centre of mass because masses are equal; an empty
// group reports the origin.
b2Vec2 CLiquidGroup::Centre() const
{
    b2Vec2 c(0.0f, 0.0f);
    if (m_count == 0) return c;
    for (int i = m_first; i < m_first + m_count; ++i) c += m_pSystem->m_position[i];
    return (1.0f / static_cast<float>(m_count)) * c;
}

// The mean of the particles' velocities, which equals the momentum-weighted velocity for equal
// masses.
b2Vec2 CLiquidGroup::LinearVelocity() const
{
    b2Vec2 v(0.0f, 0.0f);
    if (m_count == 0) return v;
    for (int i = m_first; i < m_first + m_count; ++i) v += m_pSystem->m_velocity[i];
    return (1.0f / static_cast<float>(m_count)) * v;
}

// Sum of squared distances from the centre times the particle mass; an empty or one-particle group
// gives 0.
float CLiquidGroup::Inertia() const
{
    const b2Vec2 c = Centre();
    float sum = 0.0f;
    for (int i = m_first; i < m_first + m_count; ++i) sum += (m_pSystem->m_position[i] - c).LengthSquared();
    return m_pSystem->ParticleMass() * sum;
}

// Angular momentum about the centre over the moment of inertia, with the common mass cancelled:
// particles at (1,0) and (-1,0) moving (0,1) and (0,-1) give l = 2, i2 = 2, so 1.
float CLiquidGroup::AngularVelocity() const
{
    const b2Vec2 c = Centre(), v = LinearVelocity();
    float l = 0.0f, i2 = 0.0f;
    for (int i = m_first; i < m_first + m_count; ++i) {
        const b2Vec2 r = m_pSystem->m_position[i] - c;
        l += b2Cross(r, m_pSystem->m_velocity[i] - v);
        i2 += r.LengthSquared();
    }
    // When every particle sits on the centre there is no inertia and the spin is taken as 0.
    return i2 > 0.0f ? l / i2 : 0.0f;
}

// ---- Particles ----

CLiquidSystem::~CLiquidSystem()
{
    // The system owns its groups; CLiquidGroup pointers handed out are invalid after the system
    // goes.
    for (CLiquidGroup* g : m_groups) delete g;
}

int CLiquidSystem::CreateParticle(const LiquidParticleDef& def)
{
    // A maximum of 0 means no limit.
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    // Non-finite positions or velocities are refused with -1, the same answer as a full system.
    if (!def.position.IsValid() || !def.velocity.IsValid()) return -1;
    // Every buffer grows by one in the same call, which keeps all of them the same length as
    // m_position, the one Count() reads.
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_flags.push_back(def.flags);
    m_colour.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_group.push_back(nullptr);
    return Count() - 1;
}

// Only flagged; the particle stays in the buffers and keeps its index until the next
// RemoveZombies, which may shift later indices down.
void CLiquidSystem::DestroyParticle(int index)
{
    if (index >= 0 && index < Count()) m_flags[index] |= kParticleZombie;
}

int CLiquidSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    int n = 0;
    for (int i = 0; i < Count(); ++i) {
        // Particles already flagged are skipped, so the count returned covers only the ones this
        // call marks.
        if ((m_flags[i] & kParticleZombie) != 0 || !shape.TestPoint(xf, m_position[i])) continue;
        m_flags[i] |= kParticleZombie;
        ++n;
    }
    return n;
}

CLiquidGroup* CLiquidSystem::CreateGroup(const LiquidGroupDef& def)
{
    auto* g = new CLiquidGroup();
    g->m_pSystem = this;
    // New particles are appended, so the group's range starts at the current end of the buffers.
    g->m_first = Count();
    g->m_groupFlags = def.groupFlags;
    g->m_strength = def.strength;
    g->m_destroyAutomatically = def.destroyAutomatically;
    g->m_userData = def.userData;
    g->m_transform.Set(def.position, def.angle);
    m_groups.push_back(g);
    // With no shape the group starts empty at the end of the buffers.
    if (def.shape == nullptr) return g;
    const float stride = kStride * 2.0f * m_radius;
    b2Transform identity;
    identity.SetIdentity();
    for (int child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        def.shape->ComputeAABB(&box, identity, child);
        // A sampling that would not fit in memory is no group.
        const float cells = ((box.upperBound.x - box.lowerBound.x) / stride + 1) * ((box.upperBound.y - box.lowerBound.y) / stride + 1);
        // Written as a negated comparison so a NaN estimate is skipped too.
        if (!(cells < 1.0e7f)) continue;
        // Starting on a multiple of the stride keeps every child on one shared lattice in the
        // shape's frame.
        for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
            for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
                const b2Vec2 local(x, y);
                // The shape is tested in its own frame; only accepted points are moved by the
                // group's transform.
                if (!def.shape->TestPoint(identity, local)) continue;
                LiquidParticleDef p;
                p.flags = def.flags;
                p.position = b2Mul(g->m_transform, local);
                // Each particle starts with the rigid motion of the group: linear velocity plus
                // angular velocity crossed with its offset from the group's position.
                p.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p.position - def.position);
                p.colour = def.colour;
                p.userData = def.userData;
                // When the maximum count refuses a particle, the rest of this row is abandoned.
                if (CreateParticle(p) < 0) break;
                // The particle just appended is the last one, so its owner slot is the last entry.
                m_group.back() = g;
                ++g->m_count;
            }
        }
    }
    return g;
}

void CLiquidSystem::JoinGroups(CLiquidGroup* a, CLiquidGroup* b)
{
    if (a == nullptr || b == nullptr || a == b) return;
    // Both groups are taken to be disjoint contiguous ranges.
    const int aEnd = a->m_first + a->m_count, bEnd = b->m_first + b->m_count;
    // Bring b's particles next to a's so the joined group is one range.
    int first = 0, middle = 0, last = 0;
    // With b after a, the particles between them move behind b: a = [0,3), b = [5,8) gives first
    // 3, middle 5, last 8, putting b at 3..5; with b before a, b = [0,2), a = [5,8) rotates [0,5)
    // at 2, putting b at 3..4 just before a.
    if (b->m_first >= aEnd) first = aEnd, middle = b->m_first, last = bEnd;
    else first = b->m_first, middle = bEnd, last = a->m_first;
    // Already adjacent ranges need no rotation.
    if (middle != first && middle != last) {
        RotateRange(m_position, first, middle, last);
        RotateRange(m_velocity, first, middle, last);
        RotateRange(m_flags, first, middle, last);
        RotateRange(m_colour, first, middle, last);
        RotateRange(m_userData, first, middle, last);
        RotateRange(m_group, first, middle, last);
    }
    // Ownership moves to a for every particle b held, whatever index the rotation gave them.
    for (CLiquidGroup*& owner : m_group)
        if (owner == b) owner = a;
    // The joined group keeps every behaviour either group had.
    a->m_groupFlags |= b->m_groupFlags;
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), b));
    delete b;
    // Recomputes the ranges the rotation changed, a's in particular; it also removes any flagged
    // particles now, shifting indices before the next step.
    RemoveZombies();
}

void CLiquidSystem::DestroyGroupParticles(CLiquidGroup* group)
{
    for (int i = 0; i < Count(); ++i) {
        // Owner slots are cleared so RemoveZombies never reads the group deleted below.
        if (m_group[i] != group) continue;
        m_flags[i] |= kParticleZombie;
        m_group[i] = nullptr;
    }
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    // Any pointer to the group is invalid once this returns.
    delete group;
}

// Compacts the buffers, keeping order (so each group stays one range), and finds the groups'
// ranges again.
void CLiquidSystem::RemoveZombies()
{
    // Each kept particle moves down to the next free slot, so relative order, and hence each
    // group's contiguity, is preserved.
    int out = 0;
    for (int i = 0; i < Count(); ++i) {
        if ((m_flags[i] & kParticleZombie) != 0) continue;
        if (out != i) {
            m_position[out] = m_position[i];
            m_velocity[out] = m_velocity[i];
            m_flags[out] = m_flags[i];
            m_colour[out] = m_colour[i];
            m_userData[out] = m_userData[i];
            m_group[out] = m_group[i];
        }
        ++out;
    }
    // Trims every buffer to the kept count so they all stay the same length.
    m_position.resize(out);
    m_velocity.resize(out);
    m_flags.resize(out);
    m_colour.resize(out);
    m_userData.resize(out);
    m_group.resize(out);
    for (CLiquidGroup* g : m_groups) g->m_count = 0;
    // Scanning backwards leaves each group's m_first at its lowest index while counting all of its
    // particles.
    for (int i = out - 1; i >= 0; --i) {
        if (CLiquidGroup* g = m_group[i]) {
            g->m_first = i;
            ++g->m_count;
        }
    }
    // A group left with no particles gets the empty range starting at the end of the buffers.
    for (CLiquidGroup* g : m_groups)
        if (g->m_count == 0) g->m_first = out;
}

// ---- The step ----

void CLiquidSystem::FindContacts()
{
    // The cell width equals the interaction distance, so any pair closer than d lies within the 3
    // by 3 block of cells around either particle.
    const float d = 2.0f * m_radius;
    const float inv = 1.0f / d;
    std::unordered_map<uint64_t, std::vector<int>> grid;
    grid.reserve(static_cast<size_t>(Count()));
    std::vector<std::pair<int, int>> cell(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        // floor rather than truncation, so -0.5 falls in cell -1 and not in cell 0.
        cell[i] = {static_cast<int>(std::floor(m_position[i].x * inv)), static_cast<int>(std::floor(m_position[i].y * inv))};
        grid[CellKey(cell[i].first, cell[i].second)].push_back(i);
    }
    m_contacts.clear();
    m_weight.assign(static_cast<size_t>(Count()), 0.0f);
    for (int a = 0; a < Count(); ++a) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                auto found = grid.find(CellKey(cell[a].first + dx, cell[a].second + dy));
                if (found == grid.end()) continue;
                for (int b : found->second) {
                    // Each pair is kept once, from its lower index, and a particle is never paired
                    // with itself.
                    if (b <= a) continue;
                    // Two walls never move, so a pair of them is never recorded.
                    if ((m_flags[a] & m_flags[b] & kParticleWall) != 0) continue;
                    const b2Vec2 diff = m_position[b] - m_position[a];
                    const float dist2 = diff.LengthSquared();
                    // Pairs exactly one diameter apart or further are not neighbours.
                    if (dist2 >= d * d) continue;
                    const float dist = std::sqrt(dist2);
                    // Weight falls linearly from 1 at zero distance to 0 at one diameter: with
                    // radius 1, a distance of 0.5 gives 0.75.
                    const float w = 1.0f - dist * inv;
                    // Particles on the same spot get an arbitrary upward normal so the contact
                    // still has a direction.
                    const b2Vec2 n = dist > b2_epsilon ? (1.0f / dist) * diff : b2Vec2(0.0f, 1.0f);
                    m_contacts.push_back({a, b, w, n});
                    m_weight[a] += w;
                    m_weight[b] += w;
                }
            }
        }
    }
}

void CLiquidSystem::SolvePairs(float dt)
{
    // The critical velocity crosses one diameter per step: with radius 1 and dt 1/60 it is 120,
    // the critical pressure with density 1 is 14400, pressure per weight is 720 and the cap is
    // 3600.
    const float d = 2.0f * m_radius;
    const float criticalVelocity = d / dt;
    const float criticalPressure = m_density * criticalVelocity * criticalVelocity;
    const float pressurePerWeight = m_pressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    const float velocityPerPressure = dt / (m_density * d);
    std::vector<float> pressure(static_cast<size_t>(Count()), 0.0f);
    for (int i = 0; i < Count(); ++i) {
        // Powder particles carry no pressure; they use the powder push below instead.
        if ((m_flags[i] & kParticlePowder) != 0) continue;
        pressure[i] = std::min(pressurePerWeight * std::max(0.0f, m_weight[i] - kMinWeight), maxPressure);
    }
    const float quadratic = 1.0f / criticalVelocity;
    for (const Contact& c : m_contacts) {
        const bool movesA = (m_flags[c.a] & kParticleWall) == 0;
        const bool movesB = (m_flags[c.b] & kParticleWall) == 0;
        b2Vec2& va = m_velocity[c.a];
        b2Vec2& vb = m_velocity[c.b];
        const uint32_t both = m_flags[c.a] | m_flags[c.b];
        // Pressure pushes the pair apart.
        const b2Vec2 f = velocityPerPressure * c.weight * (pressure[c.a] + pressure[c.b]) * c.normal;
        if (movesA) va -= f;
        if (movesB) vb += f;
        // Damping of the approach along the normal.
        const float vn = b2Dot(vb - va, c.normal);
        // Only particles closing on each other are damped; separating ones are left alone.
        if (vn < 0.0f) {
            // The larger of the linear damping per weight and a speed-proportional term capped at
            // 0.5: closing at the critical velocity gives 1, which is capped to 0.5.
            const float damping = std::max(m_damping * c.weight, std::min(-quadratic * vn, 0.5f));
            const b2Vec2 g = damping * vn * c.normal;
            // When one side is a wall, the moving particle takes the whole correction.
            const float share = movesA && movesB ? 0.5f : 1.0f;
            if (movesA) va += share * g;
            if (movesB) vb -= share * g;
        }
        // Applies if either particle is viscous; each moves toward the other's velocity by half
        // the strength times the contact weight.
        if ((both & kParticleViscous) != 0) {
            const b2Vec2 h = 0.5f * m_viscousStrength * c.weight * (vb - va);
            if (movesA) va += h;
            if (movesB) vb -= h;
        }
        // Applies if either particle is powder, and only for contacts closer than the threshold
        // weight.
        if ((both & kParticlePowder) != 0 && c.weight > kPowderMinWeight) {
            const b2Vec2 h = m_powderStrength * criticalVelocity * (c.weight - kPowderMinWeight) * dt * c.normal;
            if (movesA) va -= h;
            if (movesB) vb += h;
        }
    }
}

void CLiquidSystem::SolveBodies(float dt)
{
    const float r = m_radius;
    const float mass = ParticleMass();
    FixtureQuery query;
    for (int i = 0; i < Count(); ++i) {
        // Wall particles never move and so are not tested against bodies.
        if ((m_flags[i] & kParticleWall) != 0) continue;
        const b2Vec2 p = m_position[i];
        // The predicted end of the step, used to catch fixtures along the whole path.
        b2Vec2 q = p + dt * m_velocity[i];
        b2AABB box;
        // The query box covers the swept segment padded by the radius.
        box.lowerBound = b2Min(p, q) - b2Vec2(r, r);
        box.upperBound = b2Max(p, q) + b2Vec2(r, r);
        query.found.clear();
        m_pWorld->QueryAABB(&query, box);
        for (b2Fixture* f : query.found) {
            b2Body* body = f->GetBody();
            const b2Transform& xf = body->GetTransform();
            const b2Shape* shape = f->GetShape();
            for (int child = 0; child < shape->GetChildCount(); ++child) {
                // The side is taken where the particle is, so a fast one cannot pass through.
                float d = 0.0f;
                b2Vec2 n;
                ShapeDistance(shape, child, b2MulT(xf, p), d, n);
                const b2Vec2 normal = b2Mul(xf.q, n);
                // Linear estimate of the distance at the end of the step: current distance plus
                // the motion along the normal.
                const float ahead = d + b2Dot(q - p, normal);
                // A particle that would still be a radius or more away is untouched.
                if (ahead >= r) continue;
                // Out to the radius by the end of the step; the body takes the opposite impulse.
                const b2Vec2 dv = ((r - ahead) / dt) * normal;
                m_velocity[i] += dv;
                // The predicted end moves too, so later children and fixtures test the corrected
                // path.
                q += dt * dv;
                // The body gets an equal and opposite impulse at the predicted point; static and
                // kinematic bodies take none.
                if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, q, true);
            }
        }
    }
}

void CLiquidSystem::SolveRigid(float dt)
{
    for (CLiquidGroup* g : m_groups) {
        // Empty groups are skipped because their centre and spin are undefined.
        if ((g->m_groupFlags & kParticleGroupRigid) == 0 || g->m_count == 0) continue;
        const b2Vec2 c = g->Centre();
        const b2Vec2 v = g->LinearVelocity();
        const float w = g->AngularVelocity();
        const b2Rot turn(w * dt);
        const b2Vec2 moved = c + dt * v;
        // Each particle's velocity is replaced by what carries it to its place under the group's
        // mean translation and spin, so earlier pair and body pushes reach it only through those
        // means.
        for (int i = g->m_first; i < g->m_first + g->m_count; ++i) {
            const b2Vec2 target = moved + b2Mul(turn, m_position[i] - c);
            m_velocity[i] = (1.0f / dt) * (target - m_position[i]);
        }
        // The group's stored transform follows the same motion as its particles.
        g->m_transform.Set(moved + b2Mul(turn, g->m_transform.p - c), g->m_transform.q.GetAngle() + w * dt);
    }
}

void CLiquidSystem::Step(float dt)
{
    // Compacting first means every index used in the rest of the step is a live particle.
    RemoveZombies();
    // A zero, negative or NaN step leaves particles unmoved; only the compaction happens.
    if (Count() == 0 || !(dt > 0.0f)) return;
    const b2Vec2 gravity = (dt * m_gravityScale) * m_pWorld->GetGravity();
    for (int i = 0; i < Count(); ++i)
        if ((m_flags[i] & kParticleWall) == 0) m_velocity[i] += gravity;
    // The order matters: contacts are found once, pair forces come before body pushes, and
    // SolveRigid runs last so its velocity overrides stand.
    FindContacts();
    SolvePairs(dt);
    SolveBodies(dt);
    SolveRigid(dt);
    for (int i = 0; i < Count(); ++i) {
        // Walls are zeroed here as well, since pair and rigid solving may have written to their
        // velocity.
        if ((m_flags[i] & kParticleWall) != 0) m_velocity[i].SetZero();
        m_position[i] += dt * m_velocity[i];
    }
}
