// Variable access through the entry points compiled code and the interpreter use: an instance
// variable of one instance named by its id, a global variable, and an instance built-in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "room/variable_targets.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "script/targets.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/variable_names.h"

namespace {

constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;
constexpr int kVariables = 32;
// The id the instance is registered under; the by-id benchmarks reach it through this number.
constexpr int kInstanceId = 100000;

// One instance registered by id and a global object, each holding kVariables reals, and the
// variable ids in a strided order so that consecutive accesses hit different cells.
struct World {
    CInstance* instance;
    VXObjectBase* global;
    VXObjectBase* savedGlobal;
    std::vector<int> ids;

    World()
    {
        // Built-ins are initialised only when none exist yet.
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        instance = new CInstance(0, 0, kInstanceId, 0, false);
        g_ID2Instance.Insert(kInstanceId, instance);
        // The global object is swapped for the benchmark's one and restored in the destructor.
        savedGlobal = g_pGlobal;
        global = VXObjectBase::Alloc(kVariables, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        g_pGlobal = global;
        char name[32];
        for (int i = 0; i < kVariables; ++i) {
            std::snprintf(name, sizeof name, "bench_v_%d", i);
            const int id = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
            RValue v;
            // All 64 bits are cleared before the real is stored.
            v.v64 = 0;
            v.val = i;
            v.flags = 0;
            v.kind = VALUE_REAL;
            // The same id holds i both on the instance and in the global object.
            Variable_SetValue_Direct(instance, id, kNoIndex, &v);
            Variable_Global_SetVar(id, kNoIndex, &v);
            ids.push_back(id);
        }
        std::vector<int> order;
        // 7 and 32 share no factor, so every id appears once; position 1 takes ids[7], position 5
        // takes ids[35 % 32] = ids[3].
        for (int i = 0; i < kVariables; ++i) order.push_back(ids[static_cast<size_t>((i * 7) % kVariables)]);
        ids = order;
    }
    ~World()
    {
        // The id is unregistered before the instance it points to is deleted.
        g_ID2Instance.Delete(kInstanceId);
        delete instance;
        delete global;
        g_pGlobal = savedGlobal;
    }
};

template <typename F>
void Run(benchmark::State& state, F access)
{
    World world;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    size_t i = 0;
    for (auto _ : state) {
        // Cycles through the strided order, so consecutive iterations use different variables.
        const int id = world.ids[i++ % kVariables];
        access(world, id, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VariableInstanceReadById(benchmark::State& state)
{
    // Resolves the instance from its id on every call.
    Run(state, [](World&, int id, RValue* v) { VXQSL_Variable_GetValue(kInstanceId, id, kNoIndex, v, false, false); });
}
BENCHMARK(BM_VariableInstanceReadById);

void BM_VariableInstanceWriteById(benchmark::State& state)
{
    Run(state, [](World&, int id, RValue* v) { VXQSL_Variable_SetValue(kInstanceId, id, kNoIndex, v); });
}
BENCHMARK(BM_VariableInstanceWriteById);

void BM_VariableInstanceReadDirect(benchmark::State& state)
{
    // Takes the instance pointer directly, skipping the id lookup.
    Run(state, [](World& w, int id, RValue* v) { Variable_GetValue_Direct(w.instance, id, kNoIndex, v, false, false); });
}
BENCHMARK(BM_VariableInstanceReadDirect);

void BM_VariableInstanceWriteDirect(benchmark::State& state)
{
    Run(state, [](World& w, int id, RValue* v) { Variable_SetValue_Direct(w.instance, id, kNoIndex, v); });
}
BENCHMARK(BM_VariableInstanceWriteDirect);

void BM_VariableGlobalReadTarget(benchmark::State& state)
{
    // Reaches the global object through the target value rather than the direct global call.
    Run(state, [](World&, int id, RValue* v) { VXQSL_Variable_GetValue(TARGET_GLOBAL, id, kNoIndex, v, false, false); });
}
BENCHMARK(BM_VariableGlobalReadTarget);

void BM_VariableGlobalRead(benchmark::State& state)
{
    Run(state, [](World&, int id, RValue* v) { Variable_Global_GetVar(id, kNoIndex, v, false, false); });
}
BENCHMARK(BM_VariableGlobalRead);

void BM_VariableGlobalWrite(benchmark::State& state)
{
    Run(state, [](World&, int id, RValue* v) { Variable_Global_SetVar(id, kNoIndex, v); });
}
BENCHMARK(BM_VariableGlobalWrite);

void BM_VariableBuiltinRead(benchmark::State& state)
{
    // Resolved once, on the first call; initialisation is checked here because the World that
    // would do it is built later.
    static const int x = [] {
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        return Variable_BuiltIn_Find("x");
    }();
    // The id from Run is ignored; every iteration reads the same built-in.
    Run(state, [](World& w, int, RValue* v) { Variable_GetBuiltIn_Direct(w.instance, x, kNoIndex, v); });
}
BENCHMARK(BM_VariableBuiltinRead);

}  // namespace
