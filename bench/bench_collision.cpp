// The collision stage of one frame with 2 000 and 10 000 moving instances whose object collides
// with itself, against a brute-force pass over all pairs in the same run. Each frame moves every
// instance as the movement stage does; counters give the pairs found and the allocations per
// frame (operator new is counted while a frame runs).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <new>
#include <random>
#include <vector>
#include "instance/objt_image.h"
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "script/compiled.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
// The nothrow forms too: the library's temporary buffers take memory through them and give it
// back through the plain delete above.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

long g_hits = 0;
void qsl_Object_oBench_hit(CInstance*, CInstance*)
{
    ++g_hits;
}

SCompiledFunction g_functions[] = {{"qsl_Object_oBench_hit", {.event = qsl_Object_oBench_hit}, nullptr}};
SLLVMVars g_vars;

// A room of n 16 x 16 instances of one object that collides with itself, each with a velocity,
// scattered so that an instance touches about one other at a time.
class World {
public:
    explicit World(int n)
    {
        g_vars = SLLVMVars{};
        g_vars.nCodeEntries = 1;
        g_vars.pFunctions = g_functions;
        g_pLLVMVars = &g_vars;
        g_nVXCode = 1;

        m_sprite = std::make_unique<CSprite>();
        m_sprite->m_width = m_sprite->m_height = 16, m_sprite->m_numb = 1;
        m_sprite->m_colcheck = SPRITE_COLLISION_BOX;
        m_sprite->m_bbox[2] = m_sprite->m_bbox[3] = 15;
        m_slot = m_sprite.get();
        g_SpriteTable.m_Count = 1;
        g_SpriteTable.m_pSlots = &m_slot;
        g_SpriteTable.m_pNames = &m_name;

        vxdf::ObjectRecord object;
        object.name = "oBench";
        object.sprite = 0;
        object.events[EVENT_COLLISION] = {{0, 0}};
        m_image = std::make_unique<insttest::ObjtImage>(std::vector<std::optional<vxdf::ObjectRecord>>{object});
        Object_Init();
        Object_LoadChunk(m_image->Chunk(), m_image->ChunkSize(), m_image->Base(), m_image->Size(), m_image->Version());
        Create_Object_Lists();

        Run_Room = &m_room;
        New_Room = -1;
        RebuildTree(true);
        m_side = std::sqrt(static_cast<float>(n)) * 45.0f;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> pos(0, m_side), speed(-3, 3);
        for (int k = 0; k < n; ++k) {
            CInstance* i = m_room.AddInstance(pos(rng), pos(rng), 0);
            i->i_hspeed = speed(rng);
            i->i_vspeed = speed(rng);
            m_instances.push_back(i);
        }
    }
    ~World()
    {
        for (CInstance* i : m_instances) {
            m_room.DeleteInstance(i, true);
            delete i;
        }
        m_room.Clear();
        CleanCollisions();
        DeleteCollisionTree();
        Run_Room = nullptr;
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        g_SpriteTable = SSpriteTable{};
        g_pLLVMVars = nullptr;
        g_nVXCode = 0;
    }

    // As the movement stage moves them, bouncing at the edges of the area.
    void Move()
    {
        for (CInstance* i : m_instances) {
            i->i_xprevious = i->i_x, i->i_yprevious = i->i_y;
            if (i->i_x + i->i_hspeed < 0 || i->i_x + i->i_hspeed > m_side) i->i_hspeed = -i->i_hspeed;
            if (i->i_y + i->i_vspeed < 0 || i->i_y + i->i_vspeed > m_side) i->i_vspeed = -i->i_vspeed;
            i->i_x += i->i_hspeed;
            i->i_y += i->i_vspeed;
            i->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
            CollisionMarkDirty(i);
        }
    }

    // Every pair tested, and the events of those in contact.
    void BruteForce()
    {
        UpdateTree();
        const size_t n = m_instances.size();
        for (size_t a = 0; a < n; ++a) {
            CInstance* i = m_instances[a];
            for (size_t b = a + 1; b < n; ++b) {
                CInstance* j = m_instances[b];
                if (!i->Collision_Instance(j, false)) continue;
                Perform_Event(i, j, EVENT_COLLISION, j->i_objectindex);
                Perform_Event(j, i, EVENT_COLLISION, i->i_objectindex);
            }
        }
    }

    std::vector<CInstance*> m_instances;

private:
    CRoom m_room;
    std::unique_ptr<CSprite> m_sprite;
    CSprite* m_slot = nullptr;
    char* m_name = nullptr;
    std::unique_ptr<insttest::ObjtImage> m_image;
    float m_side = 0;
};

template <typename Stage>
void RunFrames(benchmark::State& state, Stage stage)
{
    World world(static_cast<int>(state.range(0)));
    // Warm: the tree built, the lists and the pair array at their working sizes.
    for (int k = 0; k < 5; ++k) {
        world.Move();
        stage(world);
    }
    g_hits = 0;
    g_allocations = 0;
    for (auto _ : state) {
        world.Move();
        g_counting = true;
        stage(world);
        g_counting = false;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["events/frame"] = static_cast<double>(g_hits) / frames;
    state.counters["allocs/frame"] = static_cast<double>(g_allocations.load()) / frames;
}

void BM_CollisionStage(benchmark::State& state)
{
    RunFrames(state, [](World&) { HandleCollision(); });
}
BENCHMARK(BM_CollisionStage)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CollisionBruteForce(benchmark::State& state)
{
    RunFrames(state, [](World& w) { w.BruteForce(); });
}
BENCHMARK(BM_CollisionBruteForce)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
