// Joints by id: the engine joint, the world that made it, and what the engine of this build
// does not keep in the script's terms (the joint kind, a spring's frequency and damping ratio).
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <unordered_map>

class CPhysicsWorld;

// The joint kinds scripts see; the rope is an engine distance joint with a free lower length.
enum JointKind : int {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

class CPhysicsJoint {
public:
    void EnableMotor(bool on);
    float GetValue(int code) const;
    void SetValue(int code, float value);

    CPhysicsWorld* m_pWorld = nullptr;
    b2Joint* m_pJoint = nullptr;
    int32_t m_id = 0;
    int32_t m_kind = 0;
    float m_frequency = 0.0f;
    float m_dampingRatio = 0.0f;

private:
    // Rewrites the engine's stiffness and damping from the frequency and damping ratio.
    void ApplySpring();
};

class CPhysicsJointFactory {
public:
    static CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int kind);
    static bool DestroyJoint(CPhysicsWorld* world, unsigned id);
    static CPhysicsJoint* FindJoint(unsigned id);
    static CPhysicsJoint* FindJoint(const b2Joint* joint);
    // The engine joint went without the registry: the record goes, its id reports no joint.
    static void Retire(b2Joint* joint);
    static void DestroyAll();

private:
    static std::unordered_map<unsigned, CPhysicsJoint*>& Registry();
    static unsigned ms_lastId;
};
