/*
 * Script built-ins for the physics world, fixtures, bodies and joints. Each reads its arguments
 * from args and checks that the room, world, fixture, body or joint it needs exists and that its
 * numbers are finite. On any failure it reports through VXError or VXErrorC and returns early.
 * Otherwise it forwards to CPhysicsWorld, CPhysicsFixture, CPhysicsObject or CPhysicsJoint. Pixel
 * lengths and positions are multiplied by the world's scale, and degrees become radians through
 * kToRadians. Built-ins with an answer set a failure value first, so an early return leaves that
 * value. Fixtures act as templates that binding copies onto each target instance.
 */
#include "physics/physics_builtins.h"

#include <cmath>
#include <cstdio>
#include "datafile/header.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "instance/with_iterator.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "script/result.h"

namespace {

constexpr float kToRadians = kPhysicsPi / 180.0f;
// Instances carrying any of these flags are passed over by ForEachTarget.
constexpr uint32_t kSkipped = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_DEFERRED;
// Ids at or above this number name one instance; lower ids name an object.
constexpr int kFirstInstanceId = 100000;

// The current room's world, or null after the error has been reported.
CPhysicsWorld* WorldChecked()
{
    CPhysicsWorld* world = CurrentPhysicsWorld();
    if (world == nullptr) VXErrorC("The current room does not have a physics world representation");
    return world;
}

bool RoomChecked()
{
    if (Run_Room != nullptr) return true;
    VXErrorC("No room is available to create a physics world for");
    return false;
}

// Argument 0 read as a fixture id; null after a report when no such fixture exists.
CPhysicsFixture* FixtureChecked(RValue* args)
{
    CPhysicsFixture* f = CPhysicsFixtureFactory::FindFixture(static_cast<unsigned>(VXGetInt32(args, 0)));
    if (f == nullptr) VXErrorC("The physics fixture does not exist");
    return f;
}

// A self that is not an instance object, or whose physics object has no body, is reported and
// gives null.
CPhysicsObject* BodyChecked(CInstance* self)
{
    CPhysicsObject* po = IsInstanceObject(self) ? self->m_pPhysicsObject : nullptr;
    if (po == nullptr || po->m_pBody == nullptr) {
        VXErrorC("The instance does not have an associated physics representation");
        return nullptr;
    }
    return po;
}

// Argument i read as a joint id; null after a report.
CPhysicsJoint* JointChecked(RValue* args, int i)
{
    CPhysicsJoint* j = CPhysicsJointFactory::FindJoint(static_cast<unsigned>(VXGetInt32(args, i)));
    if (j == nullptr) VXErrorC("A joint does not exist");
    return j;
}

// The frames per second the world's frame covers.
int StepRate()
{
    // With g_isOstrel the timer's frames per second are used; otherwise the room's speed, or 0
    // when there is no room.
    if (g_isOstrel) return static_cast<int>(g_GameTimer.GetFPS());
    return Run_Room != nullptr ? Run_Room->m_speed : 0;
}

// Sizes and coordinates a script hands over must be finite before they reach the engine.
bool Finite(std::initializer_list<float> values, const char* name)
{
    // Stops at the first value that is not finite and reports it once under the given name.
    for (float v : values) {
        if (std::isfinite(v)) continue;
        VXError("%s: a value is not a finite number", name);
        return false;
    }
    return true;
}

// Every instance the target names as a with-statement would visit them, skipping the marked,
// the deactivated and those awaiting deferred destruction.
template <typename F>
void ForEachTarget(int target, CInstance* self, CInstance* other, F&& f)
{
    for (WithObjIterator it(target, self, other, false); *it != nullptr; it.Next()) {
        CInstance* instance = it.Instance();
        if (!IsInstanceObject(instance) || (instance->m_Instflags & kSkipped) != 0) continue;
        f(instance);
    }
}

// Resolves an id for joint creation. -1 gives self and -2 gives other, each only when it is an
// instance object. Ids from kFirstInstanceId up go to the instance map. A lower id takes the first
// non-null instance in that object's list, or null when the object has none.
CInstance* Object_GetInstance(int id, CInstance* self, CInstance* other)
{
    if (id == -1) return IsInstanceObject(self) ? self : nullptr;
    if (id == -2) return IsInstanceObject(other) ? other : nullptr;
    if (id >= kFirstInstanceId) return g_ID2Instance.Find(id);
    const CObjectQS* object = Object_Data(id);
    if (object == nullptr) return nullptr;
    for (SLinkedListNode* n = object->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext)
        if (n->m_pObj != nullptr) return n->m_pObj;
    return nullptr;
}

void Bind(RValue& result, CInstance* self, CInstance* other, RValue* args, float dx, float dy)
{
    // -1 stays the answer when no target is bound. With several targets, the index from the last
    // bind is the answer.
    SetResultReal(result, -1.0);
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::FindFixture(static_cast<unsigned>(VXGetInt32(args, 0)));
    if (fixture == nullptr) {
        VXErrorC("The physics fixture does not exist");
        return;
    }
    CPhysicsWorld* world = CurrentPhysicsWorld();
    if (world == nullptr) {
        VXErrorC("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    // Only the offsets are checked here; CreateBody checks the instance position and angle.
    if (!Finite({dx, dy}, "physics_fixture_bind_ext")) return;
    ForEachTarget(VXGetInt32(args, 1), self, other, [&](CInstance* instance) {
        // keepOffset is false here, so the offset moves the shape rather than the body.
        SetResultReal(result, world->CreateBody(fixture, instance, dx, dy, false));
    });
}

// The two instances of a joint creation, both with bodies, and the world; false after a report.
struct JointPair {
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
    CPhysicsWorld* world = nullptr;
};

bool ResolveJointPair(const char* name, CInstance* self, CInstance* other, RValue* args, JointPair& out)
{
    // snprintf keeps the message within these 256 bytes.
    char buffer[256];
    const int ids[2] = {VXGetInt32(args, 0), VXGetInt32(args, 1)};
    CInstance* instances[2];
    for (int k = 0; k < 2; ++k) {
        instances[k] = Object_GetInstance(ids[k], self, other);
        if (instances[k] == nullptr) {
            std::snprintf(buffer, sizeof buffer, "Unable to find instance: %d", ids[k]);
            VXErrorC(buffer);
            return false;
        }
    }
    out.a = instances[0]->m_pPhysicsObject;
    out.b = instances[1]->m_pPhysicsObject;
    if (out.a == nullptr || out.b == nullptr || out.a->m_pBody == nullptr || out.b->m_pBody == nullptr) {
        // The message names the missing world when there is none, rather than the missing body.
        if (CurrentPhysicsWorld() != nullptr)
            VXError("%s: An instance does not have an associated physics representation", name);
        else VXErrorC("The current room does not have a physics world representation");
        return false;
    }
    return true;
}

bool JointWorld(JointPair& pair)
{
    pair.world = WorldChecked();
    return pair.world != nullptr;
}

}  // namespace

// ---- World ----

void F_PhysicsWorldCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!RoomChecked()) return;
    const float scale = VXGetFloat(args, 0);
    const int rate = StepRate();
    // A room that already has a world only takes the new rate, and the new scale when it is
    // positive and finite. A bad scale is silently ignored here.
    if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
        if (scale > 0.0f && std::isfinite(scale)) world->m_scale = scale;
        world->m_updateSpeed = rate;
        return;
    }
    // Positions go back to pixels by dividing by the scale: it must stay positive.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        VXError("physics_world_create: the pixel-to-metre scale must be a number above 0, not %g",
                static_cast<double>(scale));
        return;
    }
    // The new world is handed to the room through SetPhysicsWorld.
    Run_Room->SetPhysicsWorld(new CPhysicsWorld(scale, rate));
}

void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!RoomChecked()) return;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    if (!Finite({x, y}, "physics_world_gravity")) return;
    world->SetGravity(x, y);
}

void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!RoomChecked()) return;
    if (CPhysicsWorld* world = WorldChecked()) world->m_updateSpeed = VXGetInt32(args, 0);
}

void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!RoomChecked()) return;
    if (CPhysicsWorld* world = WorldChecked()) world->m_iterations = VXGetInt32(args, 0);
}

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldChecked()) world->DebugRender(VXGetUint32(args, 0));
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = CurrentPhysicsWorld();
    if (world == nullptr) {
        // This built-in reports with its own message instead of going through WorldChecked.
        VXErrorC("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    world->m_paused = VXGetBool(args, 0);
}

// ---- Fixtures ----

void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Fixture creation needs no world or room; the answer is the new fixture's id.
    SetResultReal(result, CPhysicsFixtureFactory::CreateFixture()->m_id);
}

void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // This flag is only ever switched on. CreateBody uses it only when the density is 0 or below.
    if (CPhysicsFixture* f = FixtureChecked(args)) f->m_kinematic = true;
}

void F_PhysicsFixtureSetAwake(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = FixtureChecked(args)) f->m_awake = VXGetBool(args, 1);
}

void F_PhysicsFixtureSetDensity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    const float v = VXGetFloat(args, 1);
    if (Finite({v}, "physics_fixture_set_density")) f->m_def.density = v;
}

void F_PhysicsFixtureSetRestitution(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    const float v = VXGetFloat(args, 1);
    if (Finite({v}, "physics_fixture_set_restitution")) f->m_def.restitution = v;
}

void F_PhysicsFixtureSetFriction(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    const float v = VXGetFloat(args, 1);
    // A negative friction is stored as 0.
    if (Finite({v}, "physics_fixture_set_friction")) f->m_def.friction = v < 0.0f ? 0.0f : v;
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The group is cut to 16 bits, so 65537 becomes 1.
    if (CPhysicsFixture* f = FixtureChecked(args)) f->m_def.filter.groupIndex = static_cast<int16_t>(VXGetInt32(args, 1));
}

void F_PhysicsFixtureSetSensor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = FixtureChecked(args)) f->m_def.isSensor = VXGetBool(args, 1);
}

void F_PhysicsFixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    const float v = VXGetFloat(args, 1);
    if (Finite({v}, "physics_fixture_set_linear_damping")) f->m_linearDamping = v;
}

void F_PhysicsFixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    const float v = VXGetFloat(args, 1);
    if (Finite({v}, "physics_fixture_set_angular_damping")) f->m_angularDamping = v;
}

void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    // The radius is scaled to world units before SetCircleShape judges it, and its false answer is
    // reported here.
    if (!f->SetCircleShape(VXGetFloat(args, 1) * world->m_scale))
        VXErrorC("physics_fixture_set_circle_shape: the radius must be a positive finite size");
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    if (!f->SetBoxShape(VXGetFloat(args, 1) * world->m_scale, VXGetFloat(args, 2) * world->m_scale))
        VXErrorC("physics_fixture_set_box_shape: the half width and half height must be positive finite sizes");
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    const float s = world->m_scale;
    if (!f->SetEdgeShape(VXGetFloat(args, 1) * s, VXGetFloat(args, 2) * s, VXGetFloat(args, 3) * s,
                         VXGetFloat(args, 4) * s))
        VXErrorC("physics_fixture_set_edge_shape: the end points must be finite");
}

void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // No size is taken here; the points come from physics_fixture_add_point.
    if (CPhysicsFixture* f = FixtureChecked(args)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = FixtureChecked(args)) f->SetChainShape(VXGetBool(args, 1));
}

void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* f = FixtureChecked(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    // Each point is scaled to world units like the other shapes, and a refusal from AddShapePoint
    // is reported.
    if (!f->AddShapePoint(VXGetFloat(args, 1) * world->m_scale, VXGetFloat(args, 2) * world->m_scale))
        VXErrorC("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    Bind(result, self, other, args, 0.0f, 0.0f);
}

void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // Arguments 2 and 3 are pixel offsets that shift the shape on the body.
    Bind(result, self, other, args, VXGetFloat(args, 2), VXGetFloat(args, 3));
}

void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Deletion needs no world; the id goes to DestroyFixture as given.
    CPhysicsFixtureFactory::DestroyFixture(static_cast<unsigned>(VXGetInt32(args, 0)));
}

// ---- Bodies ----

namespace {

// Body check, then world check, then finite arguments.
CPhysicsObject* BodyAndWorld(CInstance* self, std::initializer_list<float> values, const char* name, float* scale)
{
    // The body is checked first, then the world, then the values, so each failure is reported
    // alone.
    CPhysicsObject* po = BodyChecked(self);
    if (po == nullptr) return nullptr;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr || !Finite(values, name)) return nullptr;
    *scale = world->m_scale;
    return po;
}

}  // namespace

void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), fx = VXGetFloat(args, 2), fy = VXGetFloat(args, 3);
    float s = 1.0f;
    // The point is scaled to world units while the force vector is passed unscaled.
    if (CPhysicsObject* po = BodyAndWorld(self, {x, y, fx, fy}, "physics_apply_force", &s)) po->ApplyForce(x * s, y * s, fx, fy);
}

void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), ix = VXGetFloat(args, 2), iy = VXGetFloat(args, 3);
    float s = 1.0f;
    if (CPhysicsObject* po = BodyAndWorld(self, {x, y, ix, iy}, "physics_apply_impulse", &s))
        po->ApplyImpulse(x * s, y * s, ix, iy);
}

void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float i = VXGetFloat(args, 0);
    float s = 1.0f;
    // The scale is filled in but goes unused, since an angular impulse has no point.
    if (CPhysicsObject* po = BodyAndWorld(self, {i}, "physics_apply_angular_impulse", &s)) po->ApplyAngularImpulse(i);
}

void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), fx = VXGetFloat(args, 2), fy = VXGetFloat(args, 3);
    float s = 1.0f;
    if (CPhysicsObject* po = BodyAndWorld(self, {x, y, fx, fy}, "physics_apply_local_force", &s))
        po->ApplyLocalForce(x * s, y * s, fx, fy);
}

void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), ix = VXGetFloat(args, 2), iy = VXGetFloat(args, 3);
    float s = 1.0f;
    if (CPhysicsObject* po = BodyAndWorld(self, {x, y, ix, iy}, "physics_apply_local_impulse", &s))
        po->ApplyLocalImpulse(x * s, y * s, ix, iy);
}

void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // Torque needs only a body, not the world.
    CPhysicsObject* po = BodyChecked(self);
    const float t = VXGetFloat(args, 0);
    if (po != nullptr && Finite({t}, "physics_apply_torque")) po->ApplyTorque(t);
}

void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float m = VXGetFloat(args, 0), cx = VXGetFloat(args, 1), cy = VXGetFloat(args, 2), i = VXGetFloat(args, 3);
    float s = 1.0f;
    CPhysicsObject* po = BodyAndWorld(self, {m, cx, cy, i}, "physics_mass_properties", &s);
    if (po == nullptr) return;
    // The engine takes a mass of 0 or below as 1 and needs a positive inertia about the centre.
    const float mass = m > 0.0f ? m : 1.0f;
    // The check uses the floored mass. For example, with m = 2, centre (1, 0) and scale 1, an
    // inertia of 2 fails and 3 passes. An inertia of 0 is always accepted.
    if (i < 0.0f || (i > 0.0f && i - mass * (cx * cx + cy * cy) * s * s <= 0.0f)) {
        VXErrorC("physics_mass_properties: the inertia must be 0, or above the mass times the squared distance of "
                 "the centre of mass from the origin");
        return;
    }
    // Only the centre is scaled; the mass and inertia pass as given, with m itself rather than the
    // floored mass.
    po->SetMass(m, cx * s, cy * s, i);
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr || !IsInstanceObject(self) || self->m_pPhysicsObject == nullptr) return;
    // The inverse scale lets the debug drawing turn world units back into pixels.
    self->m_pPhysicsObject->DebugRender(1.0f / world->m_scale);
}

void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (BodyChecked(self) == nullptr) return;
    int target = VXGetInt32(args, 3);
    // A target of -1 stands for self's own id.
    if (target == -1) target = self->i_id;
    CPhysicsWorld* world = WorldChecked();
    if (world == nullptr) return;
    const float s = world->m_scale;
    // The test point is scaled to world units and the angle turned from degrees to radians,
    // matching what TestOverlap expects.
    const float x = VXGetFloat(args, 0) * s, y = VXGetFloat(args, 1) * s, angle = VXGetFloat(args, 2) * kToRadians;
    bool hit = false;
    ForEachTarget(target, self, other, [&](CInstance* instance) {
        // ForEachTarget still visits every target, but no test runs once one has hit.
        if (!hit && world->TestOverlap(self, instance, x, y, angle)) hit = true;
    });
    if (hit) SetResultReal(result, 1.0);
}

void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    if (CurrentPhysicsWorld() == nullptr) {
        VXErrorC("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    // Argument 1 is the fixture index, as CreateBody answered it.
    const int index = VXGetInt32(args, 1);
    ForEachTarget(VXGetInt32(args, 0), self, other, [&](CInstance* instance) {
        if (instance->m_pPhysicsObject == nullptr) return;
        // The last target with a physics object decides the answer: 1 when the fixture was
        // removed, 0 when not.
        SetResultReal(result, instance->m_pPhysicsObject->RemoveFixture(index) ? 1.0 : 0.0);
    });
}

namespace {

// The fixture index is argument 0. -1 is the answer when self has no body.
void GetFixtureValue(RValue& result, CInstance* self, RValue* args, float (CPhysicsObject::*get)(int) const)
{
    SetResultReal(result, -1.0);
    CPhysicsObject* po = BodyChecked(self);
    if (po != nullptr) SetResultReal(result, (po->*get)(VXGetInt32(args, 0)));
}

void SetFixtureValue(RValue& result, CInstance* self, RValue* args, void (CPhysicsObject::*set)(int, float),
                     const char* name, bool floorAtZero)
{
    // The answer stays 0 whether or not the value is set.
    SetResultReal(result, 0.0);
    CPhysicsObject* po = BodyChecked(self);
    if (po == nullptr) return;
    float v = VXGetFloat(args, 1);
    if (!Finite({v}, name)) return;
    // Only friction is floored at 0; density and restitution pass negative values through.
    if (floorAtZero && v < 0.0f) v = 0.0f;
    (po->*set)(VXGetInt32(args, 0), v);
}

}  // namespace

void F_PhysicsGetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetFixtureValue(result, self, args, &CPhysicsObject::GetFriction);
}

void F_PhysicsGetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetFixtureValue(result, self, args, &CPhysicsObject::GetDensity);
}

void F_PhysicsGetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetFixtureValue(result, self, args, &CPhysicsObject::GetRestitution);
}

void F_PhysicsSetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetFixtureValue(result, self, args, &CPhysicsObject::SetFriction, "physics_set_friction", true);
}

void F_PhysicsSetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetFixtureValue(result, self, args, &CPhysicsObject::SetDensity, "physics_set_density", false);
}

void F_PhysicsSetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetFixtureValue(result, self, args, &CPhysicsObject::SetRestitution, "physics_set_restitution", false);
}

// ---- Joints ----

void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    // Both instances are resolved before the world is checked, so a missing instance is reported
    // first. The float arguments are forwarded unscaled.
    if (!ResolveJointPair("physics_joint_distance_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateDistanceJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                       VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetBool(args, 6)));
}

void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_rope_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateRopeJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                   VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                                                   VXGetBool(args, 7)));
}

void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_revolute_create", self, other, args, p) || !JointWorld(p)) return;
    // The two angle limits arrive in degrees and are turned into radians; the other values pass as
    // given.
    SetResultReal(result, p.world->CreateRevoluteJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                       VXGetFloat(args, 4) * kToRadians, VXGetFloat(args, 5) * kToRadians,
                                                       VXGetBool(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                                                       VXGetBool(args, 9), VXGetBool(args, 10)));
}

void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_prismatic_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreatePrismaticJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                        VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                                                        VXGetFloat(args, 7), VXGetBool(args, 8), VXGetFloat(args, 9),
                                                        VXGetFloat(args, 10), VXGetBool(args, 11), VXGetBool(args, 12)));
}

void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_pulley_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreatePulleyJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                     VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                                                     VXGetFloat(args, 7), VXGetFloat(args, 8), VXGetFloat(args, 9),
                                                     VXGetFloat(args, 10), VXGetBool(args, 11)));
}

void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_wheel_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateWheelJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                    VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetBool(args, 6),
                                                    VXGetFloat(args, 7), VXGetFloat(args, 8), VXGetFloat(args, 9),
                                                    VXGetFloat(args, 10), VXGetBool(args, 11)));
}

void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_gear_create", self, other, args, p)) return;
    // Arguments 2 and 3 must name existing joints, checked before the world. The joint ids
    // themselves are passed on, not the joints found.
    if (JointChecked(args, 2) == nullptr || JointChecked(args, 3) == nullptr || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateGearJoint(p.a, p.b, VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetFloat(args, 4)));
}

void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_weld_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateWeldJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                   VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                                                   VXGetBool(args, 7)));
}

void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, -1.0);
    JointPair p;
    if (!ResolveJointPair("physics_joint_friction_create", self, other, args, p) || !JointWorld(p)) return;
    SetResultReal(result, p.world->CreateFrictionJoint(p.a, p.b, VXGetFloat(args, 2), VXGetFloat(args, 3),
                                                       VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetBool(args, 6)));
}

void F_PhysicsJointEnableMotor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsJoint* j = JointChecked(args, 0)) j->EnableMotor(VXGetBool(args, 1));
}

void F_PhysicsJointGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // When the joint does not exist, the result is left untouched.
    if (CPhysicsJoint* j = JointChecked(args, 0)) SetResultReal(result, j->GetValue(VXGetInt32(args, 1)));
}

void F_PhysicsJointSetValue(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsJoint* j = JointChecked(args, 0)) j->SetValue(VXGetInt32(args, 1), VXGetFloat(args, 2));
}

void F_PhysicsJointDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The joint id goes to DeleteJoint as given, once a world exists.
    if (CPhysicsWorld* world = WorldChecked()) world->DeleteJoint(VXGetInt32(args, 0));
}
