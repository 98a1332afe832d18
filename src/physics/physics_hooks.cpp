/*
 * Connects physics to room and instance life by installing callbacks that make, copy and destroy a
 * room's world, and that add or remove an instance's body. CreatePhysicsBody reads the object's
 * shape as x,y pairs and scales them by the world scale and the instance's image scale into a
 * fresh fixture template. It then copies the object's material onto the template and binds it
 * through the world. The template is destroyed on every path out, so the template registry never
 * keeps one per instance.
 */
#include "physics/physics_hooks.h"

#include <cmath>
#include "instance/instance.h"
#include "instance/object.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "sprite/sprite_table.h"
#include "value/gc_containers.h"
#include "value/object_base.h"

namespace {

// Codes stored in the object's m_PhysicsShape; box and polygon share one path, since both are read
// as a point list.
constexpr int kShapeCircle = 0;
constexpr int kShapeBox = 1;
constexpr int kShapePolygon = 2;

void RemoveBody(VXObjectBase* obj)
{
    // The collector hands over a generic object; only one that passes IsInstanceObject loses its
    // body.
    auto* instance = reinterpret_cast<CInstance*>(obj);
    if (IsInstanceObject(instance)) DeletePhysicsObject(instance);
}

}  // namespace

void CreatePhysicsBody(CRoom* room, CInstance* instance)
{
    const CObjectQS* object = instance->m_pObject;
    if (object == nullptr || !object->m_UsesPhysics || !Sprite_Exists(instance->i_spriteindex)) return;
    if (room == nullptr || room->m_pPhysicsWorld == nullptr) return;
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    // An instance that already holds a body loses it first, so entering a room again never leaves
    // two bodies.
    if (instance->m_pPhysicsObject != nullptr) DeletePhysicsObject(instance);
    const int count = object->m_PhysicsShapePointCount;
    const float* points = object->m_pPhysicsShapePoints;
    if (count <= 0 || points == nullptr) {
        if (rel_csol != nullptr) rel_csol->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const char* name = Object_Name(instance->i_objectindex);
    const float m = world->m_scale;
    const float sx = instance->i_imagescalex, sy = instance->i_imagescaley;
    float offsetX = 0.0f, offsetY = 0.0f;
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::CreateFixture();
    const unsigned id = static_cast<unsigned>(fixture->m_id);
    if (object->m_PhysicsShape == kShapeBox || object->m_PhysicsShape == kShapePolygon) {
        fixture->SetPolygonShape();
        // A negative scale product mirrors the shape once, which reverses its turning order;
        // reading the points backwards restores it. For example, sx = -1 and sy = 1 give -1, so
        // the last point is added first.
        const bool reverse = sx * sy < 0.0f;
        for (int k = 0; k < count; ++k) {
            const int i = reverse ? count - 1 - k : k;
            // For example, point (10, 4) with world scale 0.1 and sx = sy = 2 becomes (2.0, 0.8)
            // metres.
            fixture->AddShapePoint(points[2 * i] * m * sx, points[2 * i + 1] * m * sy);
        }
    } else if (object->m_PhysicsShape == kShapeCircle) {
        // Circle data needs two pairs: the first is the centre and the x of the second is the
        // radius, read as points[2].
        if (count < 2) {
            CPhysicsFixtureFactory::DestroyFixture(id);
            VXError("Corrupt shape data for %s\n", name);
            return;
        }
        // A circle cannot be stretched, so sx and sy must agree to within 0.0001.
        if (std::fabs(sx - sy) >= 0.0001f) {
            CPhysicsFixtureFactory::DestroyFixture(id);
            VXError("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
            return;
        }
        // The absolute value keeps a mirrored scale from giving a negative radius; SetCircleShape
        // refuses sizes that are not positive or that pass kMaxPhysicsLength.
        if (!fixture->SetCircleShape(std::fabs(points[2] * m * sx))) {
            CPhysicsFixtureFactory::DestroyFixture(id);
            VXError("Corrupt shape data for %s\n", name);
            return;
        }
        // The centre is negated and scaled by sx alone, without the world scale, since sx and sy
        // are equal here; it reaches CreateBody as the visual offset.
        offsetX = -points[0] * sx;
        offsetY = -points[1] * sx;
    }
    fixture->m_linearDamping = object->m_PhysicsLinearDamping;
    fixture->m_angularDamping = object->m_PhysicsAngularDamping;
    fixture->m_def.isSensor = object->m_IsSensor;
    fixture->m_def.filter.groupIndex = static_cast<int16_t>(object->m_PhysicsGroup);
    fixture->m_def.density = object->m_PhysicsDensity;
    fixture->m_def.restitution = object->m_PhysicsRestitution;
    fixture->m_def.friction = object->m_PhysicsFriction;
    fixture->m_awake = object->m_Awake;
    // Only ever sets the flag, so a template stays non-kinematic unless the object asks.
    if (object->m_Kinematic) fixture->m_kinematic = true;
    // The template goes whatever the binding says, even when an error report returns here.
    struct Release {
        unsigned id;
        ~Release() { CPhysicsFixtureFactory::DestroyFixture(id); }
    } release{id};
    world->CreateBody(fixture, instance, offsetX, offsetY, true);
}

void Physics_InstallHooks()
{
    g_RoomPhysicsHooks.create = [](float scale, int updateSpeed, float gx, float gy) {
        // A room record with no usable scale still gets a world that can divide by its scale.
        auto* world = new CPhysicsWorld(scale > 0.0f && std::isfinite(scale) ? scale : 0.1f, updateSpeed);
        world->SetGravity(gx, gy);
        return world;
    };
    g_RoomPhysicsHooks.copy = [](CPhysicsWorld* source) { return new CPhysicsWorld(source); };
    g_RoomPhysicsHooks.destroy = [](CPhysicsWorld* world) { delete world; };
    g_RoomPhysicsHooks.createBody = &CreatePhysicsBody;
    g_RoomPhysicsHooks.deleteBody = &DeletePhysicsObject;
    GC_SetBodyRemover(&RemoveBody);
}

void Physics_FreeAll()
{
    // Frees only what the two registries still hold, fixture templates first and joint records
    // after.
    CPhysicsFixtureFactory::DestroyAll();
    CPhysicsJointFactory::DestroyAll();
}
