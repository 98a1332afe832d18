// The physics world's step: a pyramid of 5 050 boxes (base 100) stepped at 60 Hz with one
// sub-step, once through the runner (instances written back, contacts recorded and dispatched as
// collision events) and once through the plain engine on the same scene, in the same run; and
// 2 000 water particles settling on a floor. Each iteration is one step; times are per step.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>
#include "instance/objt_image.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "physics/physics_fixture.h"
#include "physics/physics_hooks.h"
#include "physics/physics_world.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "script/compiled.h"

namespace {

constexpr int kBase = 100;
constexpr float kScale = 0.1f;  // metres per pixel
constexpr float kHalf = 0.5f;   // metres
constexpr float kGroundY = 60.0f;

long g_collisions = 0;
void qsl_Object_oPhysBench_hit(CInstance*, CInstance*)
{
    ++g_collisions;
}
SCompiledFunction g_functions[] = {{"qsl_Object_oPhysBench_hit", {.event = qsl_Object_oPhysBench_hit}, nullptr}};
SLLVMVars g_vars;

// Box centres of the pyramid, metres: row r has kBase - r boxes.
std::vector<b2Vec2> Pyramid()
{
    std::vector<b2Vec2> centres;
    for (int r = 0; r < kBase; ++r)
        for (int k = 0; k < kBase - r; ++k)
            centres.emplace_back(10.0f + (0.5f * r + k) * 2.0f * kHalf, kGroundY - kHalf - r * 2.0f * kHalf);
    return centres;
}

// A room with a world, a ground and the objects: 0 the ground, 1 a box colliding with both.
class RunnerScene {
public:
    RunnerScene()
    {
        g_vars = SLLVMVars{};
        g_vars.nCodeEntries = 1;
        g_vars.pFunctions = g_functions;
        g_pLLVMVars = &g_vars;
        g_nVXCode = 1;
        Physics_InstallHooks();
        vxdf::ObjectRecord ground, box;
        ground.name = "oGround";
        ground.usesPhysics = true;
        box.name = "oBox";
        box.usesPhysics = true;
        box.events[EVENT_COLLISION] = {{0, 0}, {1, 0}};
        m_image = std::make_unique<insttest::ObjtImage>(std::vector<std::optional<vxdf::ObjectRecord>>{ground, box});
        Object_Init();
        Object_LoadChunk(m_image->Chunk(), m_image->ChunkSize(), m_image->Base(), m_image->Size(), m_image->Version());
        Create_Object_Lists();
        Run_Room = &m_room;
        New_Room = -1;
        m_room.m_speed = 60;
        m_world = new CPhysicsWorld(kScale, 60);
        m_room.SetPhysicsWorld(m_world);
    }
    ~RunnerScene()
    {
        for (CInstance* i : m_instances) {
            m_room.DeleteInstance(i, true);
            delete i;
        }
        delete m_world;
        m_room.SetPhysicsWorld(nullptr);
        m_room.Clear();
        Run_Room = nullptr;
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        g_pLLVMVars = nullptr;
        g_nVXCode = 0;
    }
    // A box instance of the object at a centre (metres), of half extents (metres) and density.
    void AddBox(int object, b2Vec2 centre, float hw, float hh, float density)
    {
        CInstance* i = m_room.AddInstance(centre.x / kScale, centre.y / kScale, object);
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        f->SetBoxShape(hw, hh);
        f->m_def.density = density;
        f->m_def.friction = 0.6f;
        m_world->CreateBody(f, i, 0, 0, false);
        CPhysicsFixtureFactory::DestroyFixture(static_cast<unsigned>(f->m_id));
        m_instances.push_back(i);
    }
    void Step() { m_world->Update(60, false); }

    CPhysicsWorld* m_world = nullptr;

private:
    CRoom m_room;
    std::unique_ptr<insttest::ObjtImage> m_image;
    std::vector<CInstance*> m_instances;
};

void BM_PhysicsPyramidRunner(benchmark::State& state)
{
    RunnerScene scene;
    scene.AddBox(0, b2Vec2(60.0f, kGroundY + 1.0f), 100.0f, 1.0f, 0.0f);
    for (const b2Vec2& c : Pyramid()) scene.AddBox(1, c, kHalf, kHalf, 1.0f);
    g_collisions = 0;
    for (auto _ : state) scene.Step();
    state.counters["bodies"] = static_cast<double>(scene.m_world->World()->GetBodyCount());
    state.counters["events_per_step"] = static_cast<double>(g_collisions) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PhysicsPyramidRunner)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_PhysicsPyramidPlainEngine(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 10.0f));
    auto addBox = [&](b2Vec2 centre, float hw, float hh, float density) {
        b2BodyDef bd;
        bd.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
        bd.position = centre;
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = density;
        fd.friction = 0.6f;
        world.CreateBody(&bd)->CreateFixture(&fd);
    };
    addBox(b2Vec2(60.0f, kGroundY + 1.0f), 100.0f, 1.0f, 0.0f);
    for (const b2Vec2& c : Pyramid()) addBox(c, kHalf, kHalf, 1.0f);
    for (auto _ : state) {
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
    }
    state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
}
BENCHMARK(BM_PhysicsPyramidPlainEngine)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_PhysicsWaterOnAFloor(benchmark::State& state)
{
    RunnerScene scene;
    scene.AddBox(0, b2Vec2(60.0f, kGroundY + 1.0f), 100.0f, 1.0f, 0.0f);
    CLiquidSystem& liquid = scene.m_world->Liquid();
    liquid.m_radius = 0.25f;
    // 40 x 50 particles, a little apart.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 50; ++y) {
            LiquidParticleDef p;
            p.position.Set(50.0f + x * 0.4f, kGroundY - 0.3f - y * 0.4f);
            liquid.CreateParticle(p);
        }
    for (auto _ : state) scene.Step();
    state.counters["particles"] = static_cast<double>(liquid.Count());
}
BENCHMARK(BM_PhysicsWaterOnAFloor)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace
