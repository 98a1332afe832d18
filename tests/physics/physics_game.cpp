/*
 * Provides the shared fixture for the physics tests. SetUp installs three compiled event
 * functions, the object tables and the physics hooks, points the running room at a member room,
 * and gives that room a new world with scale 0.1 and speed 60. TearDown frees the room's
 * instances, the world and the tables. Tests drive the engine through Call, which passes doubles
 * as real arguments to a native built-in. They build bodies with BoxFixture or CircleFixture, then
 * Bind. The event functions append each collision they run for to g_hits, which SetUp and TearDown
 * both clear.
 */
#include "physics/physics_game.h"

#include "instance/event_context.h"
#include "instance/instance_entry.h"
#include "instance/object.h"
#include "physics/physics_hooks.h"
#include "platform/error_raise.h"
#include "script/code.h"
#include "support/compiled_units.h"
#include "support/room_teardown.h"

namespace phystest {

// Cleared in SetUp and TearDown and filled only by Note.
std::vector<Hit> g_hits;

namespace {

void Note(CInstance* self, CInstance* other)
{
    // Records both instance ids. With a world it also records the contact point count and, for
    // contact indices 0 to 2, whether each has a position. Without a world the count stays 0 and
    // the list is empty.
    Hit h{self->i_id, other->i_id, 0, {}};
    if (CPhysicsWorld* w = CurrentPhysicsWorld()) {
        h.points = w->GetCurrentContactPointCount(self);
        for (int n = 0; n < 3; ++n) {
            float x = 0, y = 0;
            h.has.push_back(w->GetCurrentContactPosition(self, n, x, y));
        }
    }
    g_hits.push_back(h);
}

void qsl_record(CInstance* self, CInstance* other)
{
    Note(self, other);
}

void qsl_destroy(CInstance* self, CInstance* other)
{
    Note(self, other);
    // Records first, then destroys the instance whose event runs.
    VXQSL_instance_destroy(self, other, 0, nullptr);
}

void qsl_remove_fixture(CInstance* self, CInstance* other)
{
    Note(self, other);
    // Removes the other instance's fixture 0, but only when it has a physics object.
    if (other->m_pPhysicsObject != nullptr) other->m_pPhysicsObject->RemoveFixture(0);
}

// The three entries are installed as compiled units in SetUp, one event function per name.
SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oPhys_record", {.event = qsl_record}, nullptr},
    {"qsl_Object_oPhys_destroy", {.event = qsl_destroy}, nullptr},
    {"qsl_Object_oPhys_remove_fixture", {.event = qsl_remove_fixture}, nullptr},
};
SLLVMVars g_vars;

}  // namespace

void PhysicsGame::SetUp()
{
    g_hits.clear();
    testsupport::InstallCompiledUnits(g_vars, g_functions, kUnitCount);
    Object_Init();
    Physics_InstallHooks();
    Run_Room = &m_room;
    New_Room = -1;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    Current_Object = -1;
    m_room.m_speed = 60;
    // Scale 0.1 turns pixels into metres, so 10 px is 1 m; 60 matches the room speed set above.
    m_world = new CPhysicsWorld(0.1f, 60);
    m_room.SetPhysicsWorld(m_world);
}

void PhysicsGame::TearDown()
{
    Run_Room = &m_room;
    testsupport::FreeTestRoomInstances(m_room);
    Run_Room = &m_room;
    delete m_world;
    m_room.SetPhysicsWorld(nullptr);
    testsupport::EndTestRoom(m_room);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    testsupport::RemoveCompiledUnits();
    g_hits.clear();
}

void PhysicsGame::LoadObjects(const std::vector<ObjectRecord>& objects)
{
    // ObjtImage takes optional records, so each record is wrapped. ASSERT_TRUE in this void helper
    // returns only from the helper, not from the test.
    std::vector<std::optional<ObjectRecord>> records(objects.begin(), objects.end());
    const ObjtImage image(records);
    ASSERT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
    Create_Object_Lists();
}

double PhysicsGame::Call(Native f, CInstance* self, std::vector<double> args)
{
    std::vector<RValue> raw(args.size());
    // Each double becomes a real argument.
    for (size_t i = 0; i < args.size(); ++i) SetResultReal(raw[i], args[i]);
    RValue result;
    SetUndefined(&result);
    // The same instance is passed as both self and other.
    f(result, self, self, static_cast<int>(raw.size()), raw.data());
    // A non-real result gives NaN, so any equality check on it fails.
    return KIND_RValue(&result) == VALUE_REAL ? result.val : std::nan("");
}

int PhysicsGame::BoxFixture(float hw, float hh, float density)
{
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    Call(F_PhysicsFixtureSetBoxShape, nullptr, {double(f), hw, hh});
    Call(F_PhysicsFixtureSetDensity, nullptr, {double(f), density});
    return f;
}

int PhysicsGame::CircleFixture(float radius, float density)
{
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    Call(F_PhysicsFixtureSetCircleShape, nullptr, {double(f), radius});
    Call(F_PhysicsFixtureSetDensity, nullptr, {double(f), density});
    return f;
}

int PhysicsGame::Bind(int fixture, CInstance* instance, float dx, float dy)
{
    const int index = static_cast<int>(Call(F_PhysicsFixtureBindExt, instance, {double(fixture), double(instance->i_id), dx, dy}));
    // The fixture definition is deleted right after binding, so each BoxFixture or CircleFixture
    // result serves one Bind, and the bind call's own result is returned.
    Call(F_PhysicsFixtureDelete, nullptr, {double(fixture)});
    return index;
}

}  // namespace phystest
