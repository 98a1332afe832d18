// Binding fixture templates to instances, and the overlap test of two bodies.
#include <cmath>
#include "instance/instance.h"
#include "instance/object.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/error_raise.h"

// Binds the fixture to the instance and answers the new fixture's index from GetFixtureIndex. It
// answers -1 when finalising fails, the shape is missing, a value is not finite, or the engine
// makes no body. An instance whose physics object already has a body gains one more fixture on it.
// Otherwise any leftover physics object is deleted first, and a new body is made at the instance's
// position.
int CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool keepOffset)
{
    if (!fixture->Finalise(instance)) return -1;
    b2FixtureDef& def = fixture->m_def;
    if (def.shape == nullptr) {
        VXError("No fixture shape data present for %s\n",
                instance->m_pObject != nullptr ? Object_Name(instance->i_objectindex) : "<undefined>");
        return -1;
    }
    // The image angle in degrees turns to radians with its sign flipped, so 90 becomes -pi/2.
    const float angle = instance->i_imageangle * -kPhysicsPi / 180.0f;
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY) || !std::isfinite(instance->i_x) ||
        !std::isfinite(instance->i_y) || !std::isfinite(angle)) {
        VXErrorC("Cannot bind a fixture at a position or angle that is not a finite number");
        return -1;
    }
    // When the slot is -1, category and mask both stay 0.
    const int s = BuildCollisionBits(instance->i_objectindex);
    uint32_t category = 0, mask = 0;
    if (s != -1) {
        category = static_cast<uint32_t>(m_slots[s].categoryBits & 0xFFFFFFFF);
        mask = static_cast<uint32_t>(m_slots[s].maskBits & 0xFFFFFFFF);
    }
    // The engine's own words let everything through; ours decide in the contact filter.
    def.userData.pointer = PackFilterBits(category, mask);
    def.filter.categoryBits = 0xFFFF;
    def.filter.maskBits = 0xFFFF;
    // A density above 0 makes the body dynamic; otherwise the fixture's kinematic flag chooses
    // kinematic over static.
    const b2BodyType type = def.density > 0.0f ? b2_dynamicBody : fixture->m_kinematic ? b2_kinematicBody : b2_staticBody;

    // The pixel offset is scaled to world units and turned by the body angle before it shifts the
    // shape.
    b2Vec2 offset(offsetX * m_scale, offsetY * m_scale);
    if (offset.x != 0.0f || offset.y != 0.0f) ApplyVisualOffset(angle, offset, offset);

    CPhysicsObject* po = instance->m_pPhysicsObject;
    if (po != nullptr && po->m_pBody != nullptr) {
        // The type is set only while the body has no fixtures, so a later bind never changes the
        // type of a body that already has some.
        if (po->m_pBody->GetFixtureList() == nullptr) po->m_pBody->SetType(type);
        // The template's shape is moved by the offset only for the engine's copy, then moved back
        // so later binds start from the same shape.
        ApplyOffsetToFixture(def, offset);
        b2Fixture* f = po->m_pBody->CreateFixture(&def);
        ApplyOffsetToFixture(def, -offset);
        return f != nullptr ? po->GetFixtureIndex(f) : -1;
    }
    if (po != nullptr) DeletePhysicsObject(instance);

    b2BodyDef bd;
    bd.type = type;
    bd.angle = angle;
    bd.linearDamping = fixture->m_linearDamping;
    bd.angularDamping = fixture->m_angularDamping;
    bd.allowSleep = true;
    bd.awake = fixture->m_awake;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Vec2 visual(0.0f, 0.0f);
    // With keepOffset the shape is not shifted. Instead the body is placed so that the turned
    // offset lands on the instance position, and the pixel offset becomes the visual offset. For
    // example, an offset of (10, 0) at angle 0 with the instance at (100, 50) puts the body at
    // (90, 50) times the scale.
    if (keepOffset) {
        b2Vec2 r(offsetX, offsetY);
        if (r.x != 0.0f || r.y != 0.0f) ApplyVisualOffset(angle, r, r);
        bd.position.Set((instance->i_x - r.x) * m_scale, (instance->i_y - r.y) * m_scale);
        visual.Set(offsetX, offsetY);
        offset.SetZero();
    } else {
        bd.position.Set(instance->i_x * m_scale, instance->i_y * m_scale);
    }
    b2Body* body = m_pWorld->CreateBody(&bd);
    if (body == nullptr) return -1;
    ApplyOffsetToFixture(def, offset);
    b2Fixture* f = body->CreateFixture(&def);
    ApplyOffsetToFixture(def, -offset);
    po = new CPhysicsObject(body, this);
    po->m_visualOffset = visual;
    po->m_previousPosition = body->GetPosition();
    po->m_categorySlot = s;
    instance->m_pPhysicsObject = po;
    const int index = po->GetFixtureIndex(f);
    UpdateInstantiatedShapesCollisionBits();
    return index;
}

// Answers whether any fixture of the first body overlaps any fixture of the second. The first body
// is placed at (x, y) with the angle in radians, and the second stays where it stands now. It
// answers false when either instance lacks a body or fixtures, or when a value is not finite.
bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle)
{
    const CPhysicsObject* a = instance->m_pPhysicsObject;
    const CPhysicsObject* b = other->m_pPhysicsObject;
    if (a == nullptr || b == nullptr || a->m_pBody == nullptr || b->m_pBody == nullptr) return false;
    if (a->m_pBody->GetFixtureList() == nullptr || b->m_pBody->GetFixtureList() == nullptr) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
    const b2Transform xfA(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xfB = b->m_pBody->GetTransform();
    for (const b2Fixture* fa = a->m_pBody->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = b->m_pBody->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xfA, xfB)) return true;
    return false;
}
