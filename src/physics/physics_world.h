// A room's physics world over the rigid-body engine: unit conversion (room pixels × scale = engine
// metres, engine angle = −image_angle in radians), the step in the movement stage with the
// write-back to instances, the contacts of a frame turned into collision events afterwards, the
// contact queries of those events, and the 32 collision categories that decide which bodies meet.
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "physics/physics_liquid.h"

class CInstance;
class CPhysicsObject;
class CPhysicsFixture;
class CPhysicsWorld;
class CPhysicsDebugRender;

constexpr float kPhysicsPi = 3.1415927f;
constexpr int kMaxContactManifolds = 8;

struct ContactWorldManifold {
    b2Vec2 normal;
    b2Vec2 points[2];
};

// One pair of touching fixtures in one frame, with the manifolds of its sub-steps.
struct ContactRecord {
    int32_t manifoldCount;
    b2Fixture* fixtureA;  // null once the fixture was removed
    b2Fixture* fixtureB;
    b2Manifold manifolds[kMaxContactManifolds];
    ContactWorldManifold worldManifolds[kMaxContactManifolds];
};

// The frame's pending contacts. It only grows, ten records at a time; a pair's record is found
// through an index keyed by the two fixtures, so merging sub-steps costs no search.
class ContactsStack {
public:
    ContactsStack();
    ~ContactsStack();
    ContactsStack(const ContactsStack&) = delete;
    ContactsStack& operator=(const ContactsStack&) = delete;

    void Push(b2Contact* contact);
    // The top record (valid until the next push), or null when empty.
    ContactRecord* Pop();
    void InvalidateFixture(b2Fixture* fixture);
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    const ContactRecord& At(int i) const { return m_records[i]; }

private:
    struct PairHash {
        size_t operator()(const std::pair<b2Fixture*, b2Fixture*>& p) const
        {
            const auto a = reinterpret_cast<uintptr_t>(p.first), b = reinterpret_cast<uintptr_t>(p.second);
            return static_cast<size_t>(a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2)));
        }
    };
    static std::pair<b2Fixture*, b2Fixture*> Key(b2Fixture* a, b2Fixture* b)
    {
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }

    ContactRecord* m_records = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    std::unordered_map<std::pair<b2Fixture*, b2Fixture*>, int, PairHash> m_index;
};

struct CollisionCategorySlot {
    int32_t objectIndex = -1;
    int64_t categoryBits = 0;
    int64_t maskBits = 0;
};

// The engine's filter words are 16 bits wide; the 32-bit category and mask words travel in the
// fixture's user data instead and a filter of ours decides (the group index stays the engine's).
inline uintptr_t PackFilterBits(uint32_t category, uint32_t mask)
{
    return (static_cast<uintptr_t>(category) << 32) | mask;
}
inline uint32_t FilterCategory(const b2Fixture* f)
{
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer >> 32);
}
inline uint32_t FilterMask(const b2Fixture* f)
{
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer & 0xFFFFFFFFu);
}
void SetFilterBits(b2Fixture* f, uint32_t category, uint32_t mask);

class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_pWorld;
};

// Joints the engine destroys with their bodies lose their records here, so their ids report
// that no such joint exists.
class CRunnerDestructionListener : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;
    CPhysicsWorld* m_pWorld = nullptr;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int updateSpeed);
    explicit CPhysicsWorld(CPhysicsWorld* other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void Init();

    // ---- The step ----
    void Update(int stepRate, bool updatePaths);
    void UpdatePaths();
    void PreProcess();
    void TransferPhysicalPositions();
    void DispatchContactEvents();
    static void ApplyVisualOffset(float angle, const b2Vec2& offset, b2Vec2& result);

    // ---- Contacts ----
    void RegisterContactResult(b2Contact* contact) { m_contacts.Push(contact); }
    void InvalidateFixture(b2Fixture* fixture);
    const ContactRecord* GetValidCollisionData(const CInstance* instance) const;
    int GetCurrentContactPointCount(const CInstance* instance) const;
    bool GetCurrentContactPosition(const CInstance* instance, int n, float& x, float& y) const;
    bool GetCurrentContactNormal(const CInstance* instance, int n, float& x, float& y) const;
    ContactsStack& Contacts() { return m_contacts; }

    // ---- Collision categories ----
    int GetCollisionCategory(int object) const;
    int AssignCollisionCategory(int object);
    int FindBaseObjectForCollisions(int object, int pairCount) const;
    int BuildCollisionBits(int object);
    void UpdateInstantiatedShapesCollisionBits();
    const CollisionCategorySlot& Slot(int i) const { return m_slots[i]; }

    // ---- Bodies ----
    // The fixture's index on the instance's body, or -1.
    int CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool keepOffset);
    void DestroyBody(CPhysicsObject* object);
    void DestroyBodies();
    void DestroyJoints();
    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

    // ---- Joints (ids, or -1) ----
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, float maxLength,
                        bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                            bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                             bool enableMotor, bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby, float lax,
                          float lay, float lbx, float lby, float ratio, bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                         bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                         bool collide);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle, float frequency,
                        float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                            bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int joint1, int joint2, float ratio);
    void DeleteJoint(int id);

    // ---- World ----
    void SetGravity(float x, float y);
    void DebugRender(unsigned flags);

    // ---- Liquid particles (pixels and degrees in, as the built-ins pass them) ----
    int CreateParticle(unsigned flags, float x, float y, float xv, float yv, unsigned colour, float alpha, int category);
    void DeleteParticle(int index);
    void BeginParticleGroup(unsigned flags, unsigned groupFlags, float x, float y, float angle, float xv, float yv,
                            float angularVelocity, unsigned colour, float alpha, float strength, int category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPoly();
    void ParticleGroupAddPoint(float x, float y);
    int EndParticleGroup();
    CLiquidGroup* GetParticleGroup(int slot);
    void JoinParticleGroups(int a, int b);
    void DeleteParticleGroup(int slot);
    int DeleteParticleCircleRegion(float x, float y, float radius);
    int DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight);
    int DeleteParticlePolyRegion(const float* points, int n);
    void SetParticleFlags(int index, unsigned flags);
    void SetParticleCategoryFlags(int category, unsigned flags);
    // Writes the chosen data of particles start to end - 1 at the buffer's position and puts the
    // position back.
    void GetParticleData(class IBuffer* buffer, unsigned what, int start, int end);
    void DrawParticles(unsigned typeMask, int category, const class CSprite* sprite, int subimage);
    void DrawParticlesExt(unsigned typeMask, int category, const class CSprite* sprite, int subimage, float xscale,
                          float yscale, float angle, unsigned colour, float alpha);
    int ParticleGroupSlotCount() const { return static_cast<int>(m_groupSlots.size()); }

    b2World* World() { return m_pWorld; }
    CLiquidSystem& Liquid() { return *m_pLiquid; }
    float m_scale;
    int32_t m_updateSpeed;
    int32_t m_iterations = 10;
    bool m_paused = false;

private:
    friend class CRunnerContactListener;
    // Whether particle i is drawn for the type mask and category (0: any).
    bool ParticleMatches(int i, unsigned typeMask, int category) const;
    // Rewrites the filter words of one body's fixtures from its slot.
    void ApplySlotBits(b2Body* body);

    ContactsStack m_contacts;
    const ContactRecord* m_pCurrentRecord = nullptr;
    b2World* m_pWorld = nullptr;
    CPhysicsDebugRender* m_pDebugRender = nullptr;
    CRunnerContactListener* m_pListener = nullptr;
    CRunnerContactFilter m_filter;
    CRunnerDestructionListener m_destruction;
    CollisionCategorySlot m_slots[32];
    CLiquidSystem* m_pLiquid = nullptr;
    // The group being described between begin and end, and the shape it will fill.
    LiquidGroupDef m_groupDef;
    enum class GroupShape { None, Circle, Box, Polygon } m_groupShape = GroupShape::None;
    b2CircleShape m_groupCircle;
    b2PolygonShape m_groupPolygon;
    b2Vec2 m_groupPoints[8];
    int m_groupPointCount = 0;
    std::vector<CLiquidGroup*> m_groupSlots;
};

// The current room's world, or null.
CPhysicsWorld* CurrentPhysicsWorld();
// Whether the world has been made and not yet destroyed.
bool PhysicsWorldIsLive(const CPhysicsWorld* world);
// The engine assertions are compiled out of the library: every call that would trip one is
// checked first and refused through the script error function with "%ls %s" (the check's text,
// then the trace message set for the operation).
void SetDebugMode();
void SetTraceMsg(const char* text);
void vexlo_b2relassert(bool ok, const wchar_t* text);
