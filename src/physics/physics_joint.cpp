/*
 * Wraps engine joints in numbered records. CPhysicsJointFactory creates the engine joint, stores
 * the record's address in the joint's user data and files the record by id, so lookups work by id
 * or back from an engine joint. The world's Create*Joint methods check that arguments are finite
 * and that the bodies can be joined, multiply room positions by the world scale to get metres, and
 * return the record id or -1. CPhysicsJoint reads and writes properties by codes 0 to 24, turning
 * lengths back into room units and limit angles into degrees. Spring frequency and damping ratio
 * live on the record, and ApplySpring turns them into engine stiffness and damping whenever either
 * changes.
 */
#include "physics/physics_joint.h"

#include <cfloat>
#include <cmath>
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/error_raise.h"

namespace {

// Used for revolute limits read or written through codes 19 and 20, and for the weld reference
// angle.
constexpr float kToDegrees = 180.0f / kPhysicsPi;
constexpr float kToRadians = kPhysicsPi / 180.0f;

// Turns metres back into room units using the current world; with world scale 0.1 this gives 10,
// so a 2 m anchor reads as 20. With no current world it gives 1 and values stay in metres.
float InvScale()
{
    const CPhysicsWorld* w = CurrentPhysicsWorld();
    return w != nullptr ? 1.0f / w->m_scale : 1.0f;
}

// The engine's reaction and motor queries take an inverse time step; the world's steps per second
// stand in for it. For example, at 60 the reported force is the impulse times 60. With no world or
// a speed of 0 it gives 0, so those queries read 0.
float InvDt(const CPhysicsWorld* w)
{
    return w != nullptr && w->m_updateSpeed != 0 ? static_cast<float>(w->m_updateSpeed) : 0.0f;
}

// Only these three kinds have a motor; EnableMotor and code 7 ignore every other kind.
bool IsMotorKind(int kind)
{
    return kind == kJointRevolute || kind == kJointPrismatic || kind == kJointWheel;
}

// A sleeping body is not simulated, so a motor change would not show until something woke it.
void WakeBodies(b2Joint* j)
{
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

bool Finite(float v)
{
    return std::isfinite(v);
}

}  // namespace

// ---- Reading and writing a joint ----

void CPhysicsJoint::EnableMotor(bool on)
{
    if (!IsMotorKind(m_kind)) return;
    WakeBodies(m_pJoint);
    switch (m_kind) {
    case kJointRevolute: static_cast<b2RevoluteJoint*>(m_pJoint)->EnableMotor(on); break;
    case kJointPrismatic: static_cast<b2PrismaticJoint*>(m_pJoint)->EnableMotor(on); break;
    default: static_cast<b2WheelJoint*>(m_pJoint)->EnableMotor(on); break;
    }
}

// Each kind pointer is non-null only for its own kind, so each code answers for joints that have
// the property and gives 0 for the rest. Anchors, translations and lengths are returned in room
// units. Reaction queries use the current world's step rate, while motor torque and force use the
// joint's own world.
float CPhysicsJoint::GetValue(int code) const
{
    b2Joint* j = m_pJoint;
    const float px = InvScale();
    const CPhysicsWorld* current = CurrentPhysicsWorld();
    auto* rev = m_kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* pri = m_kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* whl = m_kind == kJointWheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    auto* dst = m_kind == kJointDistance || m_kind == kJointRope ? static_cast<b2DistanceJoint*>(j) : nullptr;
    auto* pul = m_kind == kJointPulley ? static_cast<b2PulleyJoint*>(j) : nullptr;
    auto* wld = m_kind == kJointWeld ? static_cast<b2WeldJoint*>(j) : nullptr;
    auto* fri = m_kind == kJointFriction ? static_cast<b2FrictionJoint*>(j) : nullptr;
    // Rope shares the distance engine type but is left out here by its kind, so it reports no
    // spring.
    const bool spring = m_kind == kJointDistance || whl != nullptr || wld != nullptr;
    switch (code) {
    // Anchors are world points in metres; at world scale 0.1 an anchor at x = 3 m reads as 30.
    case 0: return j->GetAnchorA().x * px;
    case 1: return j->GetAnchorA().y * px;
    case 2: return j->GetAnchorB().x * px;
    case 3: return j->GetAnchorB().y * px;
    case 4: return j->GetReactionForce(InvDt(current)).x;
    case 5: return j->GetReactionForce(InvDt(current)).y;
    case 6: return j->GetReactionTorque(InvDt(current));
    case 7:
        if (whl) return whl->GetMotorSpeed();
        if (pri) return pri->GetMotorSpeed();
        if (rev) return rev->GetMotorSpeed();
        return 0.0f;
    case 8:
        if (rev) return rev->GetJointAngle();
        if (wld) return wld->GetReferenceAngle();
        return 0.0f;
    case 9:
        if (whl) return whl->GetMotorTorque(InvDt(m_pWorld));
        if (rev) return rev->GetMotorTorque(InvDt(m_pWorld));
        return 0.0f;
    case 10:
        if (whl) return whl->GetMaxMotorTorque();
        if (rev) return rev->GetMaxMotorTorque();
        return 0.0f;
    case 11:
        if (whl) return whl->GetJointTranslation() * px;
        if (pri) return pri->GetJointTranslation() * px;
        return 0.0f;
    case 12:
        if (whl) return whl->GetJointLinearSpeed();
        if (pri) return pri->GetJointSpeed();
        return 0.0f;
    case 13: return pri ? pri->GetMotorForce(InvDt(m_pWorld)) : 0.0f;
    case 14: return pri ? pri->GetMaxMotorForce() : 0.0f;
    case 15:
        // Only a true distance joint reports a length here; a rope's length is read through code
        // 22 as its maximum length.
        if (m_kind == kJointDistance) return dst->GetLength() * px;
        if (pul) return pul->GetLengthA() * px;
        return 0.0f;
    case 16: return pul ? pul->GetLengthB() * px : 0.0f;
    // The engine keeps only stiffness and damping, so the record's own values are what is read
    // back.
    case 17: return spring ? m_dampingRatio : 0.0f;
    case 18: return spring ? m_frequency : 0.0f;
    // The engine keeps limits in radians; a limit of pi/2 reads as 90.
    case 19: return rev ? rev->GetLowerLimit() * kToDegrees : 0.0f;
    case 20: return rev ? rev->GetUpperLimit() * kToDegrees : 0.0f;
    case 21: return rev ? (rev->IsLimitEnabled() ? 1.0f : 0.0f) : 0.0f;
    case 22: return m_kind == kJointRope ? dst->GetMaxLength() * px : 0.0f;
    case 23: return fri ? fri->GetMaxTorque() : 0.0f;
    case 24: return fri ? fri->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

// Derives engine stiffness and damping from the frequency, the damping ratio and the masses of
// both bodies, using angular stiffness for a weld and linear stiffness for the others. For kinds
// other than distance, wheel and weld, the values are computed but nothing is set.
void CPhysicsJoint::ApplySpring()
{
    float stiffness = 0.0f, damping = 0.0f;
    b2Body* a = m_pJoint->GetBodyA();
    b2Body* b = m_pJoint->GetBodyB();
    if (m_kind == kJointWeld) b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
    else b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
    switch (m_kind) {
    case kJointDistance: {
        // A frequency of 0 is a rigid rod; a spring keeps no length limits.
        auto* d = static_cast<b2DistanceJoint*>(m_pJoint);
        // The length is read before the limits change, so a rigid rod pins both limits to its
        // current length.
        const float length = d->GetLength();
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        if (m_frequency > 0.0f) {
            d->SetMinLength(0.0f);
            d->SetMaxLength(FLT_MAX);
        } else {
            d->SetMinLength(length);
            d->SetMaxLength(length);
        }
        break;
    }
    case kJointWheel:
        static_cast<b2WheelJoint*>(m_pJoint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(m_pJoint)->SetDamping(damping);
        break;
    case kJointWeld:
        static_cast<b2WeldJoint*>(m_pJoint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(m_pJoint)->SetDamping(damping);
        break;
    default: break;
    }
}

void CPhysicsJoint::SetValue(int code, float value)
{
    b2Joint* j = m_pJoint;
    // A non-finite value is dropped, as are unknown codes, read-only codes and codes that do not
    // fit the joint's kind; none of these is reported.
    if (!Finite(value)) return;
    switch (code) {
    case 7:
        if (!IsMotorKind(m_kind)) return;
        WakeBodies(j);
        if (m_kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(value);
        else if (m_kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
        else static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
        return;
    case 10:
        if (m_kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(value);
        else if (m_kind == kJointWheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (m_kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
        return;
    case 15:
        if (m_kind == kJointDistance) {
            auto* d = static_cast<b2DistanceJoint*>(j);
            // SetLength answers with the length the engine actually kept. Using that answer keeps
            // a rigid rod's limits equal to its real length.
            const float length = d->SetLength(value);
            if (m_frequency <= 0.0f) {
                d->SetMinLength(length);
                d->SetMaxLength(length);
            }
        }
        return;
    case 17:
    case 18:
        if (m_kind != kJointDistance && m_kind != kJointWheel && m_kind != kJointWeld) return;
        (code == 17 ? m_dampingRatio : m_frequency) = value;
        ApplySpring();
        return;
    case 19:
    case 20: {
        if (m_kind != kJointRevolute) return;
        auto* r = static_cast<b2RevoluteJoint*>(j);
        // The limit not being written is read back from the engine. For example, with upper at 30
        // degrees, writing lower = 45 sets lower to 0.785 rad and raises upper to match.
        const float lower = code == 19 ? value * kToRadians : r->GetLowerLimit();
        const float upper = code == 20 ? value * kToRadians : r->GetUpperLimit();
        // The engine needs lower <= upper; a crossing write moves the other limit along.
        if (code == 19) r->SetLimits(lower, b2Max(lower, upper));
        else r->SetLimits(b2Min(lower, upper), upper);
        return;
    }
    case 21:
        // Any value above 0.5 turns the limit on, so 1 enables it and 0 disables it.
        if (m_kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5f);
        return;
    case 22:
        // A rope's maximum length never drops below the engine's linear slop, so writing 0 still
        // leaves a short rope.
        if (m_kind == kJointRope) static_cast<b2DistanceJoint*>(j)->SetMaxLength(b2Max(value, b2_linearSlop));
        return;
    case 23:
        // Negative limits are ignored here, matching the check that CreateFriction joint applies.
        if (m_kind == kJointFriction && value >= 0.0f) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
        return;
    case 24:
        if (m_kind == kJointFriction && value >= 0.0f) static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
        return;
    default: return;
    }
}

// ---- The registry ----

unsigned CPhysicsJointFactory::ms_lastId = 0;

// A single function-local map, built on first use with 512 buckets, holds the records of every
// world.
std::unordered_map<unsigned, CPhysicsJoint*>& CPhysicsJointFactory::Registry()
{
    static std::unordered_map<unsigned, CPhysicsJoint*> registry(512);
    return registry;
}

CPhysicsJoint* CPhysicsJointFactory::CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int kind)
{
    // If the engine returns no joint, for example while its world is locked, no record is made and
    // callers return -1.
    b2Joint* joint = world->World()->CreateJoint(&def);
    if (joint == nullptr) return nullptr;
    auto* record = new CPhysicsJoint();
    record->m_pWorld = world;
    record->m_pJoint = joint;
    // Ids start at 1 and only grow, so an id is never handed out twice within a run and 0 is never
    // issued.
    record->m_id = static_cast<int32_t>(++ms_lastId);
    record->m_kind = kind;
    // The user data lets FindJoint(const b2Joint*) and Retire reach the record from the engine
    // joint.
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    Registry()[static_cast<unsigned>(record->m_id)] = record;
    return record;
}

// The world argument is only passed on to the recursive call; engine calls use the record's own
// world. The record leaves the registry and the user data is cleared before the gear search, so
// lookups made during that search no longer find it.
bool CPhysicsJointFactory::DestroyJoint(CPhysicsWorld* world, unsigned id)
{
    auto found = Registry().find(id);
    if (found == Registry().end()) return false;
    CPhysicsJoint* record = found->second;
    Registry().erase(found);
    b2Joint* joint = record->m_pJoint;
    joint->GetUserData().pointer = 0;
    // A gear joint leans on its two joints: it goes first.
    if (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) {
        // The next joint is read before any destroy call, because destroying a gear unlinks it
        // from the engine's list. A gear is neither revolute nor prismatic, so the recursive call
        // goes no deeper.
        for (b2Joint* g = record->m_pWorld->World()->GetJointList(); g != nullptr;) {
            b2Joint* next = g->GetNext();
            if (g->GetType() == e_gearJoint) {
                auto* gear = static_cast<b2GearJoint*>(g);
                if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
                    // A registered gear goes through DestroyJoint so that its record is removed
                    // too; a gear without a record is removed from the engine directly.
                    if (CPhysicsJoint* r = FindJoint(g)) DestroyJoint(world, static_cast<unsigned>(r->m_id));
                    else record->m_pWorld->World()->DestroyJoint(g);
                }
            }
            g = next;
        }
    }
    record->m_pWorld->World()->DestroyJoint(joint);
    delete record;
    return true;
}

CPhysicsJoint* CPhysicsJointFactory::FindJoint(unsigned id)
{
    auto found = Registry().find(id);
    return found != Registry().end() ? found->second : nullptr;
}

// The record is accepted only if it points back at this same joint; cleared user data of 0 gives
// null.
CPhysicsJoint* CPhysicsJointFactory::FindJoint(const b2Joint* joint)
{
    auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
    return record != nullptr && record->m_pJoint == joint ? record : nullptr;
}

// Frees only the record and clears the link to it. The engine joint itself is left to the caller.
void CPhysicsJointFactory::Retire(b2Joint* joint)
{
    CPhysicsJoint* record = FindJoint(joint);
    if (record == nullptr) return;
    joint->GetUserData().pointer = 0;
    Registry().erase(static_cast<unsigned>(record->m_id));
    delete record;
}

// Deletes records only, without touching any engine joint. The map is cleared after the loop
// because deleting a record does not erase its entry.
void CPhysicsJointFactory::DestroyAll()
{
    for (auto& [id, record] : Registry()) delete record;
    Registry().clear();
}

// ---- The world's joint constructors ----

namespace {

bool FiniteAll(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Both bodies exist, belong to this world and are different; the engine asserts on the rest.
bool Joinable(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b)
{
    // A missing object or body fails without a report; the other failures are reported. On success
    // both bodies are woken, so the new joint acts at once.
    if (a == nullptr || b == nullptr || a->m_pBody == nullptr || b->m_pBody == nullptr) return false;
    if (a->m_pBody == b->m_pBody || a->m_pBody->GetWorld() != world->World() || b->m_pBody->GetWorld() != world->World()) {
        VXErrorC("A joint needs the bodies of two different instances in the room's physics world");
        return false;
    }
    // The engine's world is locked during a step, and joints cannot be created then.
    if (world->World()->IsLocked()) {
        VXErrorC("Joints cannot be made while the physics world is stepping");
        return false;
    }
    a->m_pBody->SetAwake(true);
    b->m_pBody->SetAwake(true);
    return true;
}

// A failed creation returns -1 to the script side.
int IdOf(CPhysicsJoint* record)
{
    return record != nullptr ? record->m_id : -1;
}

}  // namespace

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       bool collide)
{
    // Anchors arrive in room units; at scale 0.1 the point (50, 20) becomes (5, 2) metres.
    if (!FiniteAll({ax, ay, bx, by}) || !Joinable(this, a, b)) return -1;
    b2DistanceJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(ax * m_scale, ay * m_scale), b2Vec2(bx * m_scale, by * m_scale));
    // Initialize sets the length to the distance between the anchors. Pinning the minimum and
    // maximum to it, with no stiffness, makes a rigid rod, the same state ApplySpring gives for
    // frequency 0.
    def.minLength = def.length;
    def.maxLength = def.length;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointDistance));
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                   float maxLength, bool collide)
{
    if (!FiniteAll({ax, ay, bx, by, maxLength}) || !Joinable(this, a, b)) return -1;
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // Initialize is not used here, so the local anchors are computed directly and the length comes
    // from maxLength rather than from the anchor distance.
    def.localAnchorA = a->m_pBody->GetLocalPoint(b2Vec2(ax * m_scale, ay * m_scale));
    def.localAnchorB = b->m_pBody->GetLocalPoint(b2Vec2(bx * m_scale, by * m_scale));
    // For example, maxLength 0 becomes the engine's linear slop.
    const float length = b2Max(maxLength * m_scale, b2_linearSlop);
    // A rope: slack down to nothing, taut at its length, no spring.
    def.length = length;
    def.minLength = 0.0f;
    def.maxLength = length;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointRope));
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                       float upper, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                       bool enableMotor, bool collide)
{
    if (!FiniteAll({x, y, lower, upper, maxMotorTorque, motorSpeed}) || !Joinable(this, a, b)) return -1;
    b2RevoluteJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_scale, y * m_scale));
    // The limits are put in order, so lower 1 with upper -1 becomes the range -1 to 1.
    def.lowerAngle = b2Min(lower, upper);
    def.upperAngle = b2Max(lower, upper);
    def.enableLimit = enableLimit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointRevolute));
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool enableLimit, float maxMotorForce,
                                        float motorSpeed, bool enableMotor, bool collide)
{
    if (!FiniteAll({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed}) || !Joinable(this, a, b)) return -1;
    b2Vec2 axis(axisX, axisY);
    // Normalize answers with the axis's original length, so a zero axis is rejected; (3, 4)
    // becomes (0.6, 0.8).
    if (axis.Normalize() < b2_epsilon) {
        VXErrorC("A prismatic joint needs an axis of some length");
        return -1;
    }
    b2PrismaticJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_scale, y * m_scale), axis);
    // Translation limits are ordered first and then scaled into metres.
    def.lowerTranslation = b2Min(lower, upper) * m_scale;
    def.upperTranslation = b2Max(lower, upper) * m_scale;
    def.enableLimit = enableLimit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointPrismatic));
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                                     float lax, float lay, float lbx, float lby, float ratio, bool collide)
{
    if (!FiniteAll({gax, gay, gbx, gby, lax, lay, lbx, lby, ratio}) || !Joinable(this, a, b)) return -1;
    const b2Vec2 groundA(gax * m_scale, gay * m_scale), groundB(gbx * m_scale, gby * m_scale);
    // The local anchors are points in the body's own frame and are not multiplied by the world
    // scale; the body transform places them in the world.
    const b2Vec2 anchorA = b2Mul(a->m_pBody->GetTransform(), b2Vec2(lax, lay));
    const b2Vec2 anchorB = b2Mul(b->m_pBody->GetTransform(), b2Vec2(lbx, lby));
    // Each anchor must lie more than ten linear slops from its ground anchor, so neither rope side
    // starts near zero length.
    if (ratio <= b2_epsilon || b2Distance(anchorA, groundA) <= 10.0f * b2_linearSlop ||
        b2Distance(anchorB, groundB) <= 10.0f * b2_linearSlop) {
        VXErrorC("A pulley joint needs a positive ratio and anchors away from their ground anchors");
        return -1;
    }
    b2PulleyJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, groundA, groundB, anchorA, anchorB, ratio);
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointPulley));
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide)
{
    if (!FiniteAll({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio}) || !Joinable(this, a, b))
        return -1;
    b2Vec2 axis(axisX, axisY);
    if (axis.Normalize() < b2_epsilon) {
        VXErrorC("A wheel joint needs an axis of some length");
        return -1;
    }
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_scale, y * m_scale), axis);
    def.enableMotor = enableMotor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    // The spring is set after creation, because ApplySpring works on the joint's bodies. Frequency
    // goes first, so the second call, for damping, runs ApplySpring with both values in place.
    CPhysicsJoint* record = CPhysicsJointFactory::CreateJoint(this, def, kJointWheel);
    if (record == nullptr) return -1;
    record->SetValue(18, frequency);
    record->SetValue(17, dampingRatio);
    return record->m_id;
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                   float frequency, float dampingRatio, bool collide)
{
    if (!FiniteAll({x, y, referenceAngle, frequency, dampingRatio}) || !Joinable(this, a, b)) return -1;
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_scale, y * m_scale));
    // The reference angle arrives in degrees; 90 becomes about 1.5708 rad.
    def.referenceAngle = referenceAngle * kToRadians;
    def.collideConnected = collide;
    CPhysicsJoint* record = CPhysicsJointFactory::CreateJoint(this, def, kJointWeld);
    if (record == nullptr) return -1;
    record->SetValue(18, frequency);
    record->SetValue(17, dampingRatio);
    return record->m_id;
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide)
{
    if (!FiniteAll({x, y, maxForce, maxTorque}) || !Joinable(this, a, b)) return -1;
    // A negative maximum is rejected with a report, where SetValue would silently ignore it.
    if (maxForce < 0.0f || maxTorque < 0.0f) {
        VXErrorC("A friction joint needs a max force and a max torque of 0 or more");
        return -1;
    }
    b2FrictionJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_scale, y * m_scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointFriction));
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int joint1, int joint2, float ratio)
{
    // Both geared joints must be registered, be revolute or prismatic, and belong to this world.
    CPhysicsJoint* j1 = CPhysicsJointFactory::FindJoint(static_cast<unsigned>(joint1));
    CPhysicsJoint* j2 = CPhysicsJointFactory::FindJoint(static_cast<unsigned>(joint2));
    if (j1 == nullptr || j2 == nullptr) return -1;
    auto geared = [](int kind) { return kind == kJointRevolute || kind == kJointPrismatic; };
    if (!geared(j1->m_kind) || !geared(j2->m_kind)) return -1;
    if (!std::isfinite(ratio) || !Joinable(this, a, b)) return -1;
    if (j1->m_pWorld != this || j2->m_pWorld != this) return -1;
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    def.joint1 = j1->m_pJoint;
    def.joint2 = j2->m_pJoint;
    def.ratio = ratio;
    // Gears never let their bodies collide.
    def.collideConnected = false;
    // This gear's record is what DestroyJoint removes first when either of its geared joints is
    // destroyed.
    return IdOf(CPhysicsJointFactory::CreateJoint(this, def, kJointGear));
}
