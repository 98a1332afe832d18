/*
 * An instance's engine body is wrapped so it can be moved, pushed and reshaped, and on destruction
 * its joints and body are torn down through the world that owns it. Positions and vectors pass to
 * the engine unscaled, while angles and angular velocities arrive in degrees and are turned into
 * radians. Forces, impulses and torques act only on dynamic bodies. Each call to GetFixtureIndex
 * hands out a new index and records the fixture when it belongs to the body. FindFixture,
 * RemoveFixture and the friction, density and restitution accessors reach the fixture only through
 * that index.
 */
#include "physics/physics_object.h"

#include <cmath>
#include "instance/instance.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"

namespace {

b2Body* Dynamic(b2Body* body)
{
    // Only a dynamic body is returned, so the Apply methods do nothing for static, kinematic or
    // missing bodies.
    return body != nullptr && body->GetType() == b2_dynamicBody ? body : nullptr;
}

}  // namespace

CPhysicsObject::CPhysicsObject(b2Body* body, CPhysicsWorld* world) : m_pBody(body), m_pWorld(world) {}

CPhysicsObject::~CPhysicsObject()
{
    // The body's own world, while it stands: a body never outlives its record in a world that
    // another room keeps.
    if (m_pBody != nullptr && PhysicsWorldIsLive(m_pWorld)) {
        // The next edge is read first because deleting a joint removes its edge from the body's
        // list.
        for (b2JointEdge* e = m_pBody->GetJointList(); e != nullptr;) {
            b2JointEdge* next = e->next;
            // Only joints that have a record in the factory are deleted, and they are deleted by
            // id through the world.
            if (CPhysicsJoint* record = CPhysicsJointFactory::FindJoint(e->joint)) m_pWorld->DeleteJoint(record->m_id);
            e = next;
        }
        // The body is destroyed through the world by passing this object.
        m_pWorld->DestroyBody(this);
    }
    // The fixture map is emptied whether or not the body was destroyed.
    m_fixtures.clear();
}

void DeletePhysicsObject(CInstance* instance)
{
    if (instance == nullptr || instance->m_pPhysicsObject == nullptr) return;
    CPhysicsObject* po = instance->m_pPhysicsObject;
    // The link is cleared before the delete, so the instance never points at an object that is
    // being torn down.
    instance->m_pPhysicsObject = nullptr;
    delete po;
}

void CPhysicsObject::SetMass(float mass, float centreX, float centreY, float inertia)
{
    if (m_pBody == nullptr) return;
    b2MassData data;
    data.mass = mass;
    data.center.Set(centreX, centreY);
    data.I = inertia;
    // These values replace the mass the engine computed. A later SetDensity calls ResetMassData
    // and recomputes them.
    m_pBody->SetMassData(&data);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (m_pBody == nullptr) return;
    // The angle is kept, and the body is woken so that a sleeping body responds at its new place.
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (m_pBody == nullptr) return;
    // Degrees become radians with no change of sign, so 90 gives π/2.
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (m_pBody == nullptr) return;
    if (vx != 0.0f || vy != 0.0f) {
        // A non-zero velocity turns a static body kinematic. A zero velocity leaves a static body
        // as it is.
        if (m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
        m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    } else if (m_pBody->GetType() != b2_staticBody) {
        m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    }
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (m_pBody == nullptr) return;
    // A static body keeps its angular velocity but is still woken.
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(degreesPerSecond * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy)
{
    if (b2Body* b = Dynamic(m_pBody)) b->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy)
{
    if (b2Body* b = Dynamic(m_pBody)) b->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy)
{
    // The force vector is turned by the body's rotation, and the point is mapped from body-local
    // to world coordinates.
    if (b2Body* b = Dynamic(m_pBody)) b->ApplyForce(b->GetWorldVector(b2Vec2(fx, fy)), b->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy)
{
    if (b2Body* b = Dynamic(m_pBody))
        b->ApplyLinearImpulse(b->GetWorldVector(b2Vec2(ix, iy)), b->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (b2Body* b = Dynamic(m_pBody)) b->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (b2Body* b = Dynamic(m_pBody)) b->ApplyAngularImpulse(impulse, true);
}

// ---- Fixtures by index ----

int CPhysicsObject::GetFixtureIndex(b2Fixture* fixture)
{
    // An index is used up even when there is no body or the fixture is not on it, and such an
    // index finds nothing later.
    const int index = m_nextFixtureIndex++;
    if (m_pBody == nullptr) return index;
    for (b2Fixture* f = m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f == fixture) {
            m_fixtures[index] = fixture;
            break;
        }
    }
    return index;
}

b2Fixture* CPhysicsObject::FindFixture(int index) const
{
    auto found = m_fixtures.find(index);
    // Once Detach has cleared the body, every index finds nothing.
    return found != m_fixtures.end() && m_pBody != nullptr ? found->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int index)
{
    b2Fixture* f = FindFixture(index);
    if (f == nullptr) return false;
    // The fixture is invalidated in the current world and then in the object's own world before
    // the body destroys it.
    if (CPhysicsWorld* world = CurrentPhysicsWorld()) world->InvalidateFixture(f);
    if (m_pWorld != nullptr) m_pWorld->InvalidateFixture(f);
    m_pBody->DestroyFixture(f);
    m_fixtures.erase(index);
    return true;
}

float CPhysicsObject::GetFriction(int index) const
{
    const b2Fixture* f = FindFixture(index);
    // A missing fixture reads as 0, as do density and restitution below.
    return f != nullptr ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int index) const
{
    const b2Fixture* f = FindFixture(index);
    return f != nullptr ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int index) const
{
    const b2Fixture* f = FindFixture(index);
    return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int index, float value)
{
    if (b2Fixture* f = FindFixture(index)) f->SetFriction(value);
}

void CPhysicsObject::SetDensity(int index, float value)
{
    if (b2Fixture* f = FindFixture(index)) {
        // A negative density would give the body a negative mass.
        f->SetDensity(std::isfinite(value) && value > 0.0f ? value : 0.0f);
        // The mass is recomputed from the fixtures' densities, which discards any values set by
        // SetMass.
        m_pBody->ResetMassData();
    }
}

void CPhysicsObject::SetRestitution(int index, float value)
{
    if (b2Fixture* f = FindFixture(index)) f->SetRestitution(value);
}
