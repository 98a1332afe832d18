// Liquid particles of a physics world: single particles and groups of them, stepped after each
// engine sub-step. Neighbours are found on a uniform grid one particle diameter wide; pairs push
// apart under pressure and are damped along their normal, viscous particles share velocity, and
// particles meeting fixtures are pushed out of them while dynamic bodies take the opposite impulse.
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <vector>

// Particle behaviour bits. Water is no bit at all.
enum ParticleFlags : uint32_t {
    kParticleWater = 0,
    kParticleZombie = 1u << 1,   // removed at the start of the next step
    kParticleWall = 1u << 2,     // never moves
    kParticleSpring = 1u << 3,   // kept; no behaviour of its own
    kParticleElastic = 1u << 4,  // kept; no behaviour of its own
    kParticleViscous = 1u << 5,  // shares velocity with its neighbours
    kParticlePowder = 1u << 6,   // pushes away from crowded neighbours, without pressure
    kParticleTensile = 1u << 7,  // kept; no behaviour of its own
};

// Group behaviour bits.
enum ParticleGroupFlags : uint32_t {
    kParticleGroupSolid = 1u << 0,  // kept; no behaviour of its own
    kParticleGroupRigid = 1u << 1,  // the group moves as one rigid body
};

struct LiquidParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    uint32_t colour = 0;  // bytes red, green, blue, alpha from the low end
    int64_t userData = 0;
};

struct LiquidGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    uint32_t colour = 0;
    float strength = 1.0f;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int64_t userData = 0;
};

class CLiquidGroup {
public:
    int BufferIndex() const { return m_first; }
    int ParticleCount() const { return m_count; }
    uint32_t GroupFlags() const { return m_groupFlags; }
    void SetGroupFlags(uint32_t flags) { m_groupFlags = flags; }
    float Mass() const;
    float Inertia() const;
    b2Vec2 Centre() const;
    b2Vec2 LinearVelocity() const;
    float AngularVelocity() const;
    const b2Vec2& Position() const { return m_transform.p; }
    float Angle() const { return m_transform.q.GetAngle(); }

private:
    friend class CLiquidSystem;
    class CLiquidSystem* m_pSystem = nullptr;
    int m_first = 0;
    int m_count = 0;
    uint32_t m_groupFlags = 0;
    float m_strength = 1.0f;
    bool m_destroyAutomatically = true;
    int64_t m_userData = 0;
    b2Transform m_transform;
};

class CLiquidSystem {
public:
    explicit CLiquidSystem(b2World* world) : m_pWorld(world) {}
    ~CLiquidSystem();
    CLiquidSystem(const CLiquidSystem&) = delete;
    CLiquidSystem& operator=(const CLiquidSystem&) = delete;

    // The new particle's index, or -1 when the maximum count is reached.
    int CreateParticle(const LiquidParticleDef& def);
    void DestroyParticle(int index);
    int DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    // A group of the particles that fill the shape; null when the shape holds none.
    CLiquidGroup* CreateGroup(const LiquidGroupDef& def);
    // Group b's particles join a (made contiguous with them); b is gone.
    void JoinGroups(CLiquidGroup* a, CLiquidGroup* b);
    // The group's particles are destroyed; the group goes with them at the next step.
    void DestroyGroupParticles(CLiquidGroup* group);

    void Step(float dt);

    int Count() const { return static_cast<int>(m_position.size()); }
    uint32_t* Flags() { return m_flags.data(); }
    const b2Vec2* Positions() const { return m_position.data(); }
    const b2Vec2* Velocities() const { return m_velocity.data(); }
    const uint32_t* Colours() const { return m_colour.data(); }
    const int64_t* UserData() const { return m_userData.data(); }

    int m_maxCount = 0;  // 0: no limit
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;
    float m_pressureStrength = 0.05f;
    float m_viscousStrength = 0.25f;
    float m_powderStrength = 0.5f;

    float ParticleMass() const { return m_density * (2.0f * m_radius) * (2.0f * m_radius); }

private:
    friend class CLiquidGroup;
    struct Contact {
        int a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };

    void RemoveZombies();
    void FindContacts();
    void SolveBodies(float dt);
    void SolvePairs(float dt);
    void SolveRigid(float dt);

    b2World* m_pWorld;
    std::vector<b2Vec2> m_position;
    std::vector<b2Vec2> m_velocity;
    std::vector<uint32_t> m_flags;
    std::vector<uint32_t> m_colour;
    std::vector<int64_t> m_userData;
    std::vector<CLiquidGroup*> m_group;  // per particle, or null
    std::vector<float> m_weight;          // per particle, this step
    std::vector<Contact> m_contacts;
    std::vector<CLiquidGroup*> m_groups;
};
