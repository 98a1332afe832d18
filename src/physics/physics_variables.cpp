/*
 * The phy_ built-in variables are registered, and each getter and setter acts on the calling
 * instance's physics body. Getters convert engine values back to room terms: positions, velocities
 * and the centre of mass are divided by the world's scale, and angles go from radians to degrees.
 * A getter with no body or world writes undefined and still succeeds. A setter with no body raises
 * an error and returns false. The speed variables also divide by the step rate, giving amounts per
 * step. The collision variables ask the current world about the contact that is being handled for
 * the instance.
 */
#include "physics/physics_variables.h"

#include <cmath>
#include "datafile/header.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "room/room.h"
#include "script/builtin_variables.h"
#include "script/result.h"

namespace {

constexpr float kToDegrees = 180.0f / kPhysicsPi;

b2Body* BodyOf(const CInstance* self)
{
    const CPhysicsObject* po = self != nullptr ? self->m_pPhysicsObject : nullptr;
    return po != nullptr ? po->m_pBody : nullptr;
}

float StepRate()
{
    // The rate comes from the game timer when g_isOstrel is set, and from the room's speed
    // otherwise. With no room it is 0, which the callers treat as no rate.
    if (g_isOstrel) return static_cast<float>(g_GameTimer.GetFPS());
    return Run_Room != nullptr ? static_cast<float>(Run_Room->m_speed) : 0.0f;
}

bool Real(RValue* out, double v)
{
    // Real always returns true, so a getter that ends with it reports success.
    SetResultReal(*out, v);
    return true;
}

bool Undefined(RValue* out)
{
    SetUndefined(out);
    return true;
}

// The body, or undefined written and null.
b2Body* BodyOrUndefined(CInstance* self, RValue* out)
{
    b2Body* body = BodyOf(self);
    if (body == nullptr) SetUndefined(out);
    return body;
}

// The body and the world for a getter marked world; undefined written and false when either is
// missing.
bool BodyAndWorld(CInstance* self, RValue* out, b2Body*& body, CPhysicsWorld*& world)
{
    body = BodyOf(self);
    world = CurrentPhysicsWorld();
    if (body != nullptr && world != nullptr) return true;
    SetUndefined(out);
    return false;
}

bool CheckBody(CInstance* self)
{
    if (BodyOf(self) != nullptr) return true;
    VXError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            self != nullptr && self->m_pObject != nullptr ? Object_Name(self->i_objectindex) : "<undefined>");
    return false;
}

// The setters that need the world: with no room they do nothing and succeed.
enum class WorldCheck { Proceed, Done, Refused };
WorldCheck CheckWorld()
{
    // With no room running, the setters skip the write and still report success.
    if (Run_Room == nullptr) return WorldCheck::Done;
    if (Run_Room->m_pPhysicsWorld != nullptr) return WorldCheck::Proceed;
    VXErrorC("Can not set any physics properties as physics has not been in this room.");
    return WorldCheck::Refused;
}

// A number the engine can take, else a refusal.
bool FiniteValue(RValue* value, const char* name, float& v)
{
    // The value is narrowed to float. NaN and infinities are refused with an error naming the
    // variable.
    v = static_cast<float>(REAL_RValue(value));
    if (std::isfinite(v)) return true;
    VXError("%s: a value is not a finite number", name);
    return false;
}

// ---- Position, rotation, velocities ----

bool GV_PhysicsAngle(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    // With no body, undefined has already been written and the getter returns true.
    return b == nullptr || Real(out, b->GetAngle() * kToDegrees);
}

bool SV_PhysicsAngle(CInstance* self, int, RValue* value)
{
    float v = 0.0f;
    // phy_rotation checks only for a body, not for a room world. The value goes to SetRotation in
    // degrees.
    if (!CheckBody(self) || !FiniteValue(value, "phy_rotation", v)) return false;
    self->m_pPhysicsObject->SetRotation(v);
    return true;
}

bool GV_PhysicsPosition(CInstance* self, RValue* out, int axis)
{
    b2Body* b;
    CPhysicsWorld* w;
    // The engine position divided by the scale gives room pixels. For example, 3.2 at a scale of
    // 0.1 gives 32.
    return !BodyAndWorld(self, out, b, w) || Real(out, (axis == 0 ? b->GetPosition().x : b->GetPosition().y) / w->m_scale);
}
bool GV_PhysicsPositionX(CInstance* self, int, RValue* out) { return GV_PhysicsPosition(self, out, 0); }
bool GV_PhysicsPositionY(CInstance* self, int, RValue* out) { return GV_PhysicsPosition(self, out, 1); }

// A setter of one component of a world quantity: the new value × scale × factor replaces it.
template <typename Apply>
bool SetComponent(CInstance* self, RValue* value, const char* name, Apply apply)
{
    // The world is checked first, then the body, then the value. A refusal at any step returns
    // false.
    const WorldCheck check = CheckWorld();
    if (check == WorldCheck::Done) return true;
    if (check == WorldCheck::Refused || !CheckBody(self)) return false;
    float v = 0.0f;
    if (!FiniteValue(value, name, v)) return false;
    // The lambda receives the room world's scale to turn pixels into engine units.
    apply(self->m_pPhysicsObject, Run_Room->m_pPhysicsWorld->m_scale, v);
    return true;
}

bool SV_PhysicsPositionX(CInstance* self, int, RValue* value)
{
    return SetComponent(self, value, "phy_position_x", [](CPhysicsObject* po, float s, float v) {
        // The other coordinate keeps its engine value, and SetPosition also wakes the body.
        po->SetPosition(v * s, po->m_pBody->GetPosition().y);
    });
}

bool SV_PhysicsPositionY(CInstance* self, int, RValue* value)
{
    return SetComponent(self, value, "phy_position_y", [](CPhysicsObject* po, float s, float v) {
        po->SetPosition(po->m_pBody->GetPosition().x, v * s);
    });
}

bool GV_PhysicsAngularVelocity(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetAngularVelocity() * kToDegrees);
}

bool SV_PhysicsAngularVelocity(CInstance* self, int, RValue* value)
{
    float v = 0.0f;
    if (!CheckBody(self) || !FiniteValue(value, "phy_angular_velocity", v)) return false;
    self->m_pPhysicsObject->SetAngularVelocity(v);
    return true;
}

bool GV_PhysicsVelocity(CInstance* self, RValue* out, int axis, bool perStep)
{
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, out, b, w)) return true;
    const b2Vec2 v = b->GetLinearVelocity();
    float r = (axis == 0 ? v.x : v.y) / w->m_scale;
    if (perStep) {
        const float rate = StepRate();
        // The per-second velocity is divided by the step rate. For example, 6 engine units per
        // second at a scale of 0.1 is 60 pixels per second, which is 2 per step at a rate of 30.
        r = rate != 0.0f ? r / rate : 0.0f;
    }
    return Real(out, r);
}
bool GV_PhysicsLinearVelocityX(CInstance* self, int, RValue* out) { return GV_PhysicsVelocity(self, out, 0, false); }
bool GV_PhysicsLinearVelocityY(CInstance* self, int, RValue* out) { return GV_PhysicsVelocity(self, out, 1, false); }
bool GV_PhysicsSpeedX(CInstance* self, int, RValue* out) { return GV_PhysicsVelocity(self, out, 0, true); }
bool GV_PhysicsSpeedY(CInstance* self, int, RValue* out) { return GV_PhysicsVelocity(self, out, 1, true); }

bool SetVelocity(CInstance* self, RValue* value, const char* name, int axis, bool perStep)
{
    return SetComponent(self, value, name, [&](CPhysicsObject* po, float s, float v) {
        // The per-step setters undo the getter's division. For example, 2 per step at a scale of
        // 0.1 and a rate of 30 gives 2 × 0.1 × 30 = 6 engine units per second.
        const float f = perStep ? StepRate() : 1.0f;
        const b2Vec2 now = po->m_pBody->GetLinearVelocity();
        // The other component is kept. SetLinearVelocity may turn a static body kinematic.
        if (axis == 0) po->SetLinearVelocity(v * s * f, now.y);
        else po->SetLinearVelocity(now.x, v * s * f);
    });
}
bool SV_PhysicsLinearVelocityX(CInstance* self, int, RValue* v) { return SetVelocity(self, v, "phy_linear_velocity_x", 0, false); }
bool SV_PhysicsLinearVelocityY(CInstance* self, int, RValue* v) { return SetVelocity(self, v, "phy_linear_velocity_y", 1, false); }
bool SV_PhysicsSpeedX(CInstance* self, int, RValue* v) { return SetVelocity(self, v, "phy_speed_x", 0, true); }
bool SV_PhysicsSpeedY(CInstance* self, int, RValue* v) { return SetVelocity(self, v, "phy_speed_y", 1, true); }

bool GV_PhysicsSpeed(CInstance* self, int, RValue* out)
{
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, out, b, w)) return true;
    const float rate = StepRate();
    // With no step rate, phy_speed reads 0 instead of dividing by zero.
    if (rate == 0.0f) return Real(out, 0.0);
    // The length of the whole velocity vector is used, so phy_speed is never negative.
    return Real(out, b->GetLinearVelocity().Length() / w->m_scale / rate);
}

// ---- Body state ----

bool GV_PhysicsAngularDamping(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetAngularDamping());
}

bool SV_PhysicsAngularDamping(CInstance* self, int, RValue* value)
{
    float v = 0.0f;
    if (!CheckBody(self) || !FiniteValue(value, "phy_angular_damping", v)) return false;
    // The damping goes straight to the body, with no room or world check.
    BodyOf(self)->SetAngularDamping(v);
    return true;
}

bool GV_PhysicsLinearDamping(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetLinearDamping());
}

bool SV_PhysicsLinearDamping(CInstance* self, int, RValue* value)
{
    float v = 0.0f;
    if (!CheckBody(self) || !FiniteValue(value, "phy_linear_damping", v)) return false;
    BodyOf(self)->SetLinearDamping(v);
    return true;
}

bool GetFlag(CInstance* self, RValue* out, bool (b2Body::*get)() const)
{
    b2Body* b = BodyOrUndefined(self, out);
    // The flag is written as 1 or 0, and a missing body leaves undefined.
    if (b != nullptr) SetResultReal(*out, (b->*get)() ? 1.0 : 0.0);
    return true;
}

bool GV_PhysicsBullet(CInstance* self, int, RValue* out) { return GetFlag(self, out, &b2Body::IsBullet); }
bool GV_PhysicsFixedRotation(CInstance* self, int, RValue* out) { return GetFlag(self, out, &b2Body::IsFixedRotation); }
bool GV_PhysicsActive(CInstance* self, int, RValue* out) { return GetFlag(self, out, &b2Body::IsEnabled); }

bool SV_PhysicsBullet(CInstance* self, int, RValue* value)
{
    if (!CheckBody(self)) return false;
    // Only values above 0.5 count as true, so 0.5 itself turns bullet mode off. The same holds for
    // fixed rotation and active below.
    BodyOf(self)->SetBullet(REAL_RValue(value) > 0.5);
    return true;
}

bool SV_PhysicsFixedRotation(CInstance* self, int, RValue* value)
{
    if (!CheckBody(self)) return false;
    BodyOf(self)->SetFixedRotation(REAL_RValue(value) > 0.5);
    return true;
}

bool SV_PhysicsActive(CInstance* self, int, RValue* value)
{
    if (!CheckBody(self)) return false;
    BodyOf(self)->SetEnabled(REAL_RValue(value) > 0.5);
    return true;
}

bool GV_PhysicsMass(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetMass());
}

bool GV_PhysicsInertia(CInstance* self, int, RValue* out)
{
    // The engine already answers about the body's origin.
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetInertia());
}

bool GV_PhysicsCOM(CInstance* self, RValue* out, int axis)
{
    b2Body* b;
    CPhysicsWorld* w;
    return !BodyAndWorld(self, out, b, w) || Real(out, (axis == 0 ? b->GetWorldCenter().x : b->GetWorldCenter().y) / w->m_scale);
}
bool GV_PhysicsCOM_X(CInstance* self, int, RValue* out) { return GV_PhysicsCOM(self, out, 0); }
bool GV_PhysicsCOM_Y(CInstance* self, int, RValue* out) { return GV_PhysicsCOM(self, out, 1); }

bool GV_PhysicsBodyDynamic(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetType() == b2_dynamicBody ? 1.0 : 0.0);
}

bool GV_PhysicsBodyKinematic(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    return b == nullptr || Real(out, b->GetType() == b2_kinematicBody ? 1.0 : 0.0);
}

bool GV_PhysicsBodySleeping(CInstance* self, int, RValue* out)
{
    b2Body* b = BodyOrUndefined(self, out);
    // phy_sleeping reads 1 when the body is not awake and 0 when it is.
    return b == nullptr || Real(out, b->IsAwake() ? 0.0 : 1.0);
}

bool GV_PhysicsPositionPrevious(CInstance* self, RValue* out, int axis)
{
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, out, b, w)) return true;
    // The previous position is stored in engine units, so it is scaled back to pixels like the
    // current one.
    const b2Vec2& p = self->m_pPhysicsObject->m_previousPosition;
    return Real(out, (axis == 0 ? p.x : p.y) / w->m_scale);
}
bool GV_PhysicsPositionXPrevious(CInstance* self, int, RValue* out) { return GV_PhysicsPositionPrevious(self, out, 0); }
bool GV_PhysicsPositionYPrevious(CInstance* self, int, RValue* out) { return GV_PhysicsPositionPrevious(self, out, 1); }

// ---- The collision being performed ----

bool GV_PhysicsCollisionPointCount(CInstance* self, int, RValue* out)
{
    const CPhysicsWorld* w = CurrentPhysicsWorld();
    if (w == nullptr) return Undefined(out);
    // With a world present, the count comes from the world's record of the contact for this
    // instance.
    return Real(out, w->GetCurrentContactPointCount(self));
}

bool ContactValue(CInstance* self, int index, RValue* out, const char* name, bool normal, int axis)
{
    // A negative index raises an error naming the variable, and the getter returns false.
    if (index < 0) {
        VXError("Invalid index passed to %s %d", name, index);
        return false;
    }
    const CPhysicsWorld* w = CurrentPhysicsWorld();
    if (w == nullptr) return Undefined(out);
    float x = 0.0f, y = 0.0f;
    const bool found = normal ? w->GetCurrentContactNormal(self, index, x, y) : w->GetCurrentContactPosition(self, index, x, y);
    // When the world finds no such point, the output is left untouched but the getter still
    // succeeds.
    if (found) SetResultReal(*out, axis == 0 ? x : y);
    return true;
}

bool GV_PhysicsCollisionPositionX(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_collision_x", false, 0); }
bool GV_PhysicsCollisionPositionY(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_collision_y", false, 1); }
bool GV_PhysicsCollisionNormalX(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_col_normal_x", true, 0); }
bool GV_PhysicsCollisionNormalY(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_col_normal_y", true, 1); }

}  // namespace

void InitPhysicsVariables()
{
    // The final argument is true wherever a setter is given and false where the setter is null.
    Variable_BuiltIn_Add("phy_rotation", GV_PhysicsAngle, SV_PhysicsAngle, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhysicsPositionX, SV_PhysicsPositionX, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhysicsPositionY, SV_PhysicsPositionY, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhysicsAngularVelocity, SV_PhysicsAngularVelocity, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhysicsLinearVelocityX, SV_PhysicsLinearVelocityX, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhysicsLinearVelocityY, SV_PhysicsLinearVelocityY, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhysicsSpeedX, SV_PhysicsSpeedX, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhysicsSpeedY, SV_PhysicsSpeedY, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhysicsAngularDamping, SV_PhysicsAngularDamping, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhysicsLinearDamping, SV_PhysicsLinearDamping, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhysicsBullet, SV_PhysicsBullet, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhysicsFixedRotation, SV_PhysicsFixedRotation, true);
    Variable_BuiltIn_Add("phy_active", GV_PhysicsActive, SV_PhysicsActive, true);
    // The variables from here on are read-only and pass a null setter.
    Variable_BuiltIn_Add("phy_mass", GV_PhysicsMass, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhysicsInertia, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhysicsCOM_X, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhysicsCOM_Y, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhysicsSpeed, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhysicsBodyDynamic, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhysicsBodyKinematic, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhysicsBodySleeping, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhysicsPositionXPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhysicsPositionYPrevious, nullptr, false);
    // The collision variables read from the current world, and they yield undefined when there is
    // no world.
    Variable_BuiltIn_Add("phy_collision_points", GV_PhysicsCollisionPointCount, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsCollisionPositionX, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsCollisionPositionY, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsCollisionNormalX, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsCollisionNormalY, nullptr, false);
}
