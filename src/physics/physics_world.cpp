/*
 * Runs a room's rigid-body world. Each Update moves path-driven non-dynamic bodies, removes the
 * bodies of marked instances, steps the engine in sub-steps, writes body positions and angles back
 * to instances, and then pops the frame's contacts to fire collision events in both directions.
 * Contacts arrive through the listener and are merged per fixture pair in ContactsStack. While an
 * event runs, m_pCurrentRecord lets the contact queries read that pair's record. Removing a
 * fixture nulls it in queued and current records. Collision categories give a base object one of
 * 32 bits, with masks built from the collision-pair set and packed into fixture user data for the
 * contact filter to read.
 */
#include "physics/physics_world.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <unordered_set>
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "physics/physics_debug_render.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "script/profiler.h"

namespace {

// The contact stack's capacity grows by this many records each time it fills.
constexpr int kStackGrowth = 10;
// One slot per bit of the 32-bit category word.
constexpr int kCategorySlots = 32;

// Only while this is set does SetTraceMsg store text; the stored text is appended to assertion
// failures.
bool g_debugMode = false;
char g_traceMsg[512] = "";

// Worlds alive now: a body's record reaches its engine body only while its world stands.
std::unordered_set<const CPhysicsWorld*>& LiveWorlds()
{
    // The set is a function-local static, so it exists before the first world registers itself in
    // Init; the destructor removes the world again.
    static std::unordered_set<const CPhysicsWorld*> worlds;
    return worlds;
}

b2Vec2 Rotate(const b2Vec2& v, float angle)
{
    // Standard 2D rotation by angle radians: (1,0) rotated by π/2 gives (0,1).
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Every pair of the collision-pair set that holds obj gives its other member, in the set's order.
template <typename F>
void ForEachPartner(int obj, F&& f)
{
    // With no pair set, no object has partners.
    if (g_col_pairs == nullptr || g_col_pairs->m_elements == nullptr) return;
    for (int i = 0; i < g_col_pairs->m_curSize; ++i) {
        const auto& e = g_col_pairs->m_elements[i];
        // Entries with a zero hash are skipped as empty.
        if (e.hash == 0) continue;
        // The key holds one object index in its high 32 bits and the other in its low 32 bits: for
        // k = (5<<32)|3, obj 3 reports 5 and obj 5 reports 3. A pair of obj with itself reports
        // obj once.
        const int big = static_cast<int>(e.k >> 32), small = static_cast<int>(e.k & 0xFFFFFFFFu);
        if (big == obj) f(small);
        else if (small == obj) f(big);
    }
}

// Counts obj's partners, so a self-pair counts once.
int PairCount(int obj)
{
    int n = 0;
    ForEachPartner(obj, [&](int) { ++n; });
    return n;
}

}  // namespace

bool PhysicsWorldIsLive(const CPhysicsWorld* world)
{
    // The pointer is only looked up, never dereferenced. A destroyed world's address reports false
    // unless a newer world took that address.
    return world != nullptr && LiveWorlds().count(world) != 0;
}

CPhysicsWorld* CurrentPhysicsWorld()
{
    // With no running room there is no world.
    return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr;
}

// ---- Filter words ----

void SetFilterBits(b2Fixture* f, uint32_t category, uint32_t mask)
{
    // Category goes in the high 32 bits and mask in the low 32 bits. Refilter is skipped when the
    // packed word is unchanged, so reapplying the same bits does not flag the fixture's contacts.
    const uintptr_t packed = PackFilterBits(category, mask);
    if (f->GetUserData().pointer == packed) return;
    f->GetUserData().pointer = packed;
    f->Refilter();
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    // In a shared nonzero group, a positive index always collides and a negative one never does,
    // and the masks are ignored: two fixtures in group -2 never meet.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    // Both directions must agree. With A at category 0x1 and mask 0x2, and B at category 0x2 and
    // mask 0x0, A accepts B but B rejects A, so they do not collide.
    return (FilterMask(a) & FilterCategory(b)) != 0 && (FilterCategory(a) & FilterMask(b)) != 0;
}

// ---- Contact registration ----

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    // Sensor contacts are never solved and get no PostSolve, so they are registered when they
    // begin.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_pWorld->RegisterContactResult(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    // This runs for every solved contact in every sub-step, so one pair can push several times in
    // a frame; Push merges those pushes into one record.
    m_pWorld->RegisterContactResult(contact);
}

void CRunnerDestructionListener::SayGoodbye(b2Joint* joint)
{
    // The engine is destroying this joint along with a body, so the joint's record is retired.
    CPhysicsJointFactory::Retire(joint);
}

void CRunnerDestructionListener::SayGoodbye(b2Fixture* fixture)
{
    // m_pWorld stays null until Init sets it.
    if (m_pWorld != nullptr) m_pWorld->InvalidateFixture(fixture);
}

// ---- The contact stack ----

ContactsStack::ContactsStack()
{
    m_capacity = kStackGrowth;
    // The stack starts with room for ten records.
    m_records = static_cast<ContactRecord*>(VX_MM_ALLOC(sizeof(ContactRecord) * kStackGrowth, true));
}

ContactsStack::~ContactsStack()
{
    MemoryManager::Free(m_records);
}

void ContactsStack::Push(b2Contact* contact)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold world;
    // The world manifold is computed now, while the body transforms are those of this sub-step;
    // later sub-steps move the bodies.
    world.Initialize(manifold, fa->GetBody()->GetTransform(), fa->GetShape()->m_radius, fb->GetBody()->GetTransform(),
                     fb->GetShape()->m_radius);
    // Key orders the two pointers, so (A,B) and (B,A) find the same record.
    const auto key = Key(fa, fb);
    auto found = m_index.find(key);
    ContactRecord* record = nullptr;
    if (found != m_index.end()) {
        record = &m_records[found->second];
        // Beyond eight manifolds a push is dropped with a warning, and the record keeps what it
        // already has.
        if (record->manifoldCount >= kMaxContactManifolds) {
            if (dbg_csol != nullptr) dbg_csol->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
    } else {
        // The index stores positions, not pointers, so it survives the array moving. A pointer
        // from an earlier Pop does not survive it. The eleventh new pair grows capacity from 10 to
        // 20.
        if (m_count == m_capacity) {
            auto* grown = static_cast<ContactRecord*>(
                VX_MM_ALLOC(sizeof(ContactRecord) * static_cast<size_t>(m_capacity + kStackGrowth), true));
            std::memcpy(static_cast<void*>(grown), m_records, sizeof(ContactRecord) * static_cast<size_t>(m_count));
            MemoryManager::Free(m_records);
            m_records = grown;
            m_capacity += kStackGrowth;
        }
        record = &m_records[m_count];
        m_index.emplace(key, m_count);
        ++m_count;
        // Only a new record's header is set here; the manifolds are filled below.
        record->manifoldCount = 0;
        record->fixtureA = fa;
        record->fixtureB = fb;
    }
    // The post-increment makes m the slot being filled and counts it.
    const int m = record->manifoldCount++;
    record->manifolds[m] = *manifold;
    record->worldManifolds[m].normal = world.normal;
    record->worldManifolds[m].points[0] = world.points[0];
    record->worldManifolds[m].points[1] = world.points[1];
}

ContactRecord* ContactsStack::Pop()
{
    // The newest record is popped first. Its index entry goes, so a later push of the same pair
    // starts a fresh record in this reused slot.
    if (m_count == 0) return nullptr;
    ContactRecord* record = &m_records[--m_count];
    if (record->fixtureA != nullptr && record->fixtureB != nullptr) m_index.erase(Key(record->fixtureA, record->fixtureB));
    return record;
}

void ContactsStack::InvalidateFixture(b2Fixture* fixture)
{
    // Only pending records are scanned; the record being dispatched has been popped and is handled
    // by CPhysicsWorld::InvalidateFixture.
    for (int i = 0; i < m_count; ++i) {
        ContactRecord& r = m_records[i];
        if (r.fixtureA != fixture && r.fixtureB != fixture) continue;
        // The engine may hand the fixture's memory to a new fixture: the pair leaves the index.
        if (r.fixtureA != nullptr && r.fixtureB != nullptr) m_index.erase(Key(r.fixtureA, r.fixtureB));
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
}

// ---- Construction ----

CPhysicsWorld::CPhysicsWorld(float scale, int updateSpeed) : m_scale(scale), m_updateSpeed(updateSpeed)
{
    // Default gravity is (0, 10) in engine units.
    m_pWorld = new b2World(b2Vec2(0.0f, 10.0f));
    Init();
}

// Copies scale, update speed, iterations and gravity, but no bodies, joints or categories.
CPhysicsWorld::CPhysicsWorld(CPhysicsWorld* other)
    : m_scale(other->m_scale), m_updateSpeed(other->m_updateSpeed), m_iterations(other->m_iterations)
{
    m_pWorld = new b2World(other->m_pWorld->GetGravity());
    Init();
}

void CPhysicsWorld::Init()
{
    m_paused = false;
    m_pCurrentRecord = nullptr;
    // The listener, filter and destruction listener are installed before any body can exist, so no
    // contact or removal goes unseen.
    m_pListener = new CRunnerContactListener(this);
    m_pWorld->SetContactListener(m_pListener);
    m_pWorld->SetContactFilter(&m_filter);
    m_destruction.m_pWorld = this;
    m_pWorld->SetDestructionListener(&m_destruction);
    // A slot holding -1 is free.
    for (CollisionCategorySlot& slot : m_slots) slot.objectIndex = -1;
    m_pDebugRender = new CPhysicsDebugRender(this);
    m_pWorld->SetDebugDraw(m_pDebugRender);
    m_pLiquid = new CLiquidSystem(m_pWorld);
    m_groupSlots.clear();
    m_groupDef = LiquidGroupDef{};
    LiveWorlds().insert(this);
}

CPhysicsWorld::~CPhysicsWorld()
{
    if (m_pWorld != nullptr) {
        delete m_pLiquid;
        m_pLiquid = nullptr;
        m_groupSlots.clear();
        // The contact listener is detached before it is deleted, so destroying bodies below cannot
        // call into freed memory.
        m_pWorld->SetContactListener(nullptr);
        delete m_pListener;
        m_pListener = nullptr;
        // DestroyBodies walks the running room's instances, so it is used only when this is that
        // room's world.
        if (CurrentPhysicsWorld() == this) {
            DestroyBodies();
            DestroyJoints();
        }
        // What is left goes with the engine world: records of its joints retire, and the bodies'
        // records let go of engine bodies that are about to vanish.
        for (b2Joint* j = m_pWorld->GetJointList(); j != nullptr; j = j->GetNext()) CPhysicsJointFactory::Retire(j);
        // Only a record whose body is this very body is detached and deleted, so records tied to
        // other worlds are left alone.
        for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) {
            CInstance* instance = BodyInstance(b);
            if (instance == nullptr || instance->m_pPhysicsObject == nullptr) continue;
            if (instance->m_pPhysicsObject->m_pBody != b) continue;
            instance->m_pPhysicsObject->Detach();
            delete instance->m_pPhysicsObject;
            instance->m_pPhysicsObject = nullptr;
        }
        LiveWorlds().erase(this);
        // The destruction listener is detached before the engine world is deleted.
        m_pWorld->SetDestructionListener(nullptr);
        delete m_pWorld;
        m_pWorld = nullptr;
    }
    // The second erase covers a world whose engine world was already null. The debug renderer is
    // deleted after the engine world.
    LiveWorlds().erase(this);
    delete m_pDebugRender;
}

// ---- The step ----

void CPhysicsWorld::ApplyVisualOffset(float angle, const b2Vec2& offset, b2Vec2& result)
{
    // A zero offset skips the trigonometry and is returned unchanged.
    result = (offset.x == 0.0f && offset.y == 0.0f) ? offset : Rotate(offset, angle);
}

void CPhysicsWorld::Update(int stepRate, bool updatePaths)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_PhysicsWorldUpdate);
    // A zero step rate would divide by zero below.
    if (stepRate <= 0) return;
    // Paths still advance while the world is paused.
    if (updatePaths) UpdatePaths();
    if (m_paused) return;
    PreProcess();
    // c counts engine steps per frame. With updateSpeed 60 and stepRate 30, c is 2, giving two
    // steps of 1/60. With stepRate 40, c is 1.5, giving a step of 1/60 and then one of 1/120, 1/40
    // s in all.
    float c = static_cast<float>(m_updateSpeed) / static_cast<float>(stepRate);
    const float full = 1.0f / static_cast<float>(m_updateSpeed);
    while (c > 0.0f) {
        const float dt = c > 1.0f ? full : full * c;
        // The same count is used for velocity and position iterations.
        m_pWorld->Step(dt, m_iterations, m_iterations);
        m_pLiquid->Step(dt);
        c -= 1.0f;
    }
    // Forces are cleared only after all sub-steps, so a force applied this frame acts in every
    // sub-step.
    m_pWorld->ClearForces();
    // Positions are written back before events are dispatched, so collision events see where the
    // bodies ended.
    TransferPhysicalPositions();
    DispatchContactEvents();
}

void CPhysicsWorld::UpdatePaths()
{
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr;) {
        // next is saved first because the end-of-path event may change the list.
        CInstance* next = i->m_pNext;
        if (i->m_pPath == nullptr || i->m_pPath->i_pathindex < 0) {
            i = next;
            continue;
        }
        CPhysicsObject* po = i->m_pPhysicsObject;
        // This is decided before the path advances. Dynamic bodies follow physics, not paths.
        const bool moveBody = po != nullptr && po->m_pBody != nullptr && po->m_pBody->GetType() != b2_dynamicBody;
        if (i->Adapt_Path()) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
        // The event may have replaced or removed the physics record, so it is checked again.
        if (moveBody && i->m_pPhysicsObject == po && po->m_pBody != nullptr) {
            // Pixels times scale give metres. The body keeps its angle and is woken so its
            // contacts update.
            po->m_pBody->SetTransform(b2Vec2(i->i_x * m_scale, i->i_y * m_scale), po->m_pBody->GetAngle());
            po->m_pBody->SetAwake(true);
        }
        i = next;
    }
}

void CPhysicsWorld::PreProcess()
{
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr;) {
        // next is saved first because DestroyBody unlinks b.
        b2Body* next = b->GetNext();
        CInstance* instance = BodyInstance(b);
        CPhysicsObject* po = instance != nullptr ? instance->m_pPhysicsObject : nullptr;
        // The record must point back at this body to own it.
        if (po != nullptr && po->m_pBody == b) {
            if ((instance->m_Instflags & INSTANCE_FLAG_MARKED) != 0) {
                // The body goes now; its joints go with it in the engine and their records retire.
                DestroyBody(po);
                delete po;
                instance->m_pPhysicsObject = nullptr;
            } else {
                // The position before the step is kept for the record's use.
                po->m_previousPosition = b->GetPosition();
            }
        }
        b = next;
    }
}

void CPhysicsWorld::TransferPhysicalPositions()
{
    // Metres are divided back to pixels: with scale 0.1, an engine position (3,4) becomes (30,40)
    // before the offset.
    const float inv = 1.0f / m_scale;
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* instance = BodyInstance(b);
        if (instance == nullptr || instance->m_pPhysicsObject == nullptr) continue;
        const float a = b->GetAngle();
        b2Vec2 offset;
        ApplyVisualOffset(a, instance->m_pPhysicsObject->m_visualOffset, offset);
        const b2Vec2& p = b->GetPosition();
        instance->i_x = p.x * inv + offset.x;
        instance->i_y = p.y * inv + offset.y;
        // Radians become degrees with the sign flipped: an engine angle of π/2 gives an image
        // angle of -90.
        instance->SetImageAngle(a * -180.0f / kPhysicsPi);
        instance->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        // Bounds and collision-tree entries are refreshed for the moved instance.
        CollisionMarkDirty(instance);
    }
}

void CPhysicsWorld::DispatchContactEvents()
{
    // Instances marked or deferred for destruction receive no collision event.
    constexpr uint32_t kGone = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;
    while (ContactRecord* record = m_contacts.Pop()) {
        // A record with a removed fixture is skipped.
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
        b2Body* ba = record->fixtureA->GetBody();
        b2Body* bb = record->fixtureB->GetBody();
        if (ba == nullptr || bb == nullptr) continue;
        // The record stays current through both events, so contact queries made inside either
        // event find it.
        m_pCurrentRecord = record;
        CInstance* a = BodyInstance(ba);
        CInstance* b = BodyInstance(bb);
        if (a != nullptr && b != nullptr && (a->m_Instflags & kGone) == 0 && (b->m_Instflags & kGone) == 0) {
            // Object indices are read before either event runs, and each instance receives the
            // event numbered by the other's object.
            const int objectA = a->i_objectindex, objectB = b->i_objectindex;
            Perform_Event(a, b, EVENT_COLLISION, objectB);
            Perform_Event(b, a, EVENT_COLLISION, objectA);
        }
        m_pCurrentRecord = nullptr;
    }
}

// ---- Contacts ----

void CPhysicsWorld::InvalidateFixture(b2Fixture* fixture)
{
    // Queued records lose the fixture here.
    m_contacts.InvalidateFixture(fixture);
    // The record being dispatched is off the stack: its second event must not reach the fixture.
    if (m_pCurrentRecord != nullptr) {
        auto* current = const_cast<ContactRecord*>(m_pCurrentRecord);
        if (current->fixtureA == fixture) current->fixtureA = nullptr;
        if (current->fixtureB == fixture) current->fixtureB = nullptr;
    }
}

const ContactRecord* CPhysicsWorld::GetValidCollisionData(const CInstance* instance) const
{
    // Outside an event, or once either fixture is gone, there is no data.
    const ContactRecord* r = m_pCurrentRecord;
    if (r == nullptr || r->fixtureA == nullptr || r->fixtureB == nullptr) return nullptr;
    // The record is returned only to an instance whose body owns one of the pair's fixtures.
    if (BodyInstance(r->fixtureA->GetBody()) == instance || BodyInstance(r->fixtureB->GetBody()) == instance) return r;
    return nullptr;
}

int CPhysicsWorld::GetCurrentContactPointCount(const CInstance* instance) const
{
    const ContactRecord* r = GetValidCollisionData(instance);
    if (r == nullptr) return 0;
    int n = 0;
    // Points are summed over the sub-step manifolds: manifolds with 2 and 1 points give 3.
    for (int m = 0; m < r->manifoldCount; ++m) n += r->manifolds[m].pointCount;
    return n;
}

namespace {

// The manifold holding point n and the point's index in it; false past the last point.
bool LocatePoint(const ContactRecord* r, int n, int& manifold, int& point)
{
    // Points are numbered across manifolds in order. With counts 2 and 1, n=0 gives (0,0), n=1
    // gives (0,1), n=2 gives (1,0), and n=3 returns false.
    if (r == nullptr || n < 0) return false;
    int t = 0;
    for (int m = 0; m < r->manifoldCount; ++m) {
        const int count = r->manifolds[m].pointCount;
        if (t + count > n) {
            manifold = m;
            point = n - t;
            return true;
        }
        t += count;
    }
    return false;
}

}  // namespace

bool CPhysicsWorld::GetCurrentContactPosition(const CInstance* instance, int n, float& x, float& y) const
{
    int m = 0, p = 0;
    const ContactRecord* r = GetValidCollisionData(instance);
    if (!LocatePoint(r, n, m, p)) return false;
    // World points are in metres and are scaled back to pixels.
    x = r->worldManifolds[m].points[p].x * (1.0f / m_scale);
    y = r->worldManifolds[m].points[p].y * (1.0f / m_scale);
    return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(const CInstance* instance, int n, float& x, float& y) const
{
    int m = 0, p = 0;
    const ContactRecord* r = GetValidCollisionData(instance);
    if (!LocatePoint(r, n, m, p)) return false;
    // The normal is a direction, so it is not scaled; both points of one manifold share it.
    x = r->worldManifolds[m].normal.x;
    y = r->worldManifolds[m].normal.y;
    return true;
}

// ---- Collision categories ----

int CPhysicsWorld::GetCollisionCategory(int object) const
{
    // A linear search through the slots; -1 when the object has no slot.
    for (int i = 0; i < kCategorySlots; ++i)
        if (m_slots[i].objectIndex == object) return i;
    return -1;
}

int CPhysicsWorld::AssignCollisionCategory(int object)
{
    const int existing = GetCollisionCategory(object);
    if (existing >= 0) return existing;
    for (int i = 0; i < kCategorySlots; ++i) {
        if (m_slots[i].objectIndex != -1) continue;
        m_slots[i].objectIndex = object;
        // The bit goes through int32_t before widening, so slot 3 gives 8 while slot 31
        // sign-extends to a negative value. ApplySlotBits keeps only the low 32 bits, 0x80000000.
        m_slots[i].categoryBits = static_cast<int64_t>(static_cast<int32_t>(1u << i));
        m_slots[i].maskBits = 0;
        return i;
    }
    // All 32 slots are taken, so an error is raised and -1 returned.
    VXError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_Name(object));
    return -1;
}

// The walk climbs to the parent while the parent has the same number of partners, so such families
// share one category. It stops at a missing, self-parented or differently paired parent.
int CPhysicsWorld::FindBaseObjectForCollisions(int object, int pairCount) const
{
    int current = object;
    for (;;) {
        const CObjectQS* def = Object_Data(current);
        if (def == nullptr) break;
        const int parent = def->m_ParentIndex;
        if (parent < 0 || !Object_Exists(parent) || parent == current) break;
        if (PairCount(parent) != pairCount) break;
        current = parent;
    }
    return current;
}

int CPhysicsWorld::BuildCollisionBits(int object)
{
    int partners = 0;
    ForEachPartner(object, [&](int) { ++partners; });
    // An object with no partners gets no category.
    if (partners == 0) return -1;
    const int base = FindBaseObjectForCollisions(object, partners);
    const int s = AssignCollisionCategory(base);
    if (s == -1) return -1;
    // Masks are set on both sides, and only for partners that already hold a slot. A partner
    // without a slot gains the bits when it builds its own, so build order does not matter.
    ForEachPartner(object, [&](int p) {
        for (int k = 0; k < kCategorySlots; ++k) {
            if (m_slots[k].objectIndex != p) continue;
            m_slots[s].maskBits |= m_slots[k].categoryBits;
            m_slots[k].maskBits |= m_slots[s].categoryBits;
        }
    });
    return s;
}

void CPhysicsWorld::ApplySlotBits(b2Body* body)
{
    CInstance* instance = BodyInstance(body);
    if (instance == nullptr || instance->m_pPhysicsObject == nullptr) return;
    const int s = instance->m_pPhysicsObject->m_categorySlot;
    if (s < 0) return;
    // Only the low 32 bits go into the filter word.
    const auto category = static_cast<uint32_t>(m_slots[s].categoryBits & 0xFFFFFFFF);
    const auto mask = static_cast<uint32_t>(m_slots[s].maskBits & 0xFFFFFFFF);
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) SetFilterBits(f, category, mask);
}

void CPhysicsWorld::UpdateInstantiatedShapesCollisionBits()
{
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) ApplySlotBits(b);
}

// ---- World ----

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_pWorld->SetGravity(b2Vec2(x, y));
    // Zero gravity wakes nothing; any other gravity wakes dynamic bodies so sleeping ones start to
    // fall.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object == nullptr || object->m_pBody == nullptr) return;
    b2Body* body = object->m_pBody;
    // Fixtures are nulled in the contact records and the body pointer cleared before the engine
    // frees the body, so no record keeps a dangling fixture.
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) InvalidateFixture(f);
    object->m_pBody = nullptr;
    m_pWorld->DestroyBody(body);
}

void CPhysicsWorld::DestroyBodies()
{
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        CPhysicsObject* po = i->m_pPhysicsObject;
        // Only active instances whose body lives in this engine world are touched.
        if (po == nullptr || po->m_pBody == nullptr || po->m_pBody->GetWorld() != m_pWorld) continue;
        delete po;
        i->m_pPhysicsObject = nullptr;
    }
}

void CPhysicsWorld::DestroyJoints()
{
    // next is saved before DestroyJoint can remove j. Joints without a record are skipped.
    for (b2Joint* j = m_pWorld->GetJointList(); j != nullptr;) {
        b2Joint* next = j->GetNext();
        if (CPhysicsJoint* record = CPhysicsJointFactory::FindJoint(j)) CPhysicsJointFactory::DestroyJoint(this, record->m_id);
        j = next;
    }
}

void CPhysicsWorld::DeleteJoint(int id)
{
    // The id is converted to unsigned, so -1 becomes the largest value.
    CPhysicsJointFactory::DestroyJoint(this, static_cast<unsigned>(id));
}

// ---- The assertion hook ----

void SetDebugMode()
{
    g_debugMode = true;
    // Entering debug mode clears any old trace text.
    g_traceMsg[0] = '\0';
}

void SetTraceMsg(const char* text)
{
    if (!g_debugMode || text == nullptr) return;
    // The copy is cut to 511 characters.
    std::snprintf(g_traceMsg, sizeof g_traceMsg, "%s", text);
}

void vexlo_b2relassert(bool ok, const wchar_t* text)
{
    if (ok) return;
    char buffer[1024];
    // The wide check text comes first, then the trace message, cut to fit 1024 bytes.
    std::snprintf(buffer, sizeof buffer, "%ls %s", text, g_traceMsg);
    VXErrorC(buffer);
}
