// An instance's physics body: the engine body, the visual offset from its origin, the position
// before the last step, its collision slot, and its fixtures by index.
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <unordered_map>

class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(b2Body* body, CPhysicsWorld* world);
    // Deletes the body's joints and the body through the world, when it still stands.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    void SetMass(float mass, float centreX, float centreY, float inertia);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float x, float y, float fx, float fy);
    void ApplyImpulse(float x, float y, float ix, float iy);
    void ApplyLocalForce(float x, float y, float fx, float fy);
    void ApplyLocalImpulse(float x, float y, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    int GetFixtureIndex(b2Fixture* fixture);
    b2Fixture* FindFixture(int index) const;
    bool RemoveFixture(int index);
    float GetFriction(int index) const;
    float GetDensity(int index) const;
    float GetRestitution(int index) const;
    void SetFriction(int index, float value);
    void SetDensity(int index, float value);
    void SetRestitution(int index, float value);

    void DebugRender(float pixelsPerMetre) const;

    // The engine body is gone with its world: the record no longer reaches it.
    void Detach() { m_pBody = nullptr; }

    b2Body* m_pBody;
    CPhysicsWorld* m_pWorld;
    b2Vec2 m_visualOffset{0.0f, 0.0f};
    b2Vec2 m_previousPosition{0.0f, 0.0f};
    int32_t m_categorySlot = -1;
    int32_t m_nextFixtureIndex = 0;
    std::unordered_map<int, b2Fixture*> m_fixtures;
};

// The instance whose body it is.
inline CInstance* BodyInstance(const b2Body* body)
{
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// Deletes the instance's physics object (its joints and body go with it) and clears the link.
void DeletePhysicsObject(CInstance* instance);
