// Object variables by id: the reads and writes compiled code makes on every variable access.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>
#include "value/object_base.h"
#include "value/variable_names.h"

namespace {

// A struct with n real variables under consecutive-name ids, and the ids in a scrambled order.
struct Fixture {
    VXObjectBase* obj;
    std::vector<int> ids;

    explicit Fixture(int n)
    {
        obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        char name[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "bench_var_%d", i);
            const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
            RValue* cell = obj->InternalGetVXVarRefL(id);
            cell->val = i;
            cell->kind = VALUE_REAL;
            ids.push_back(id);
        }
        // A fixed stride through the ids, so consecutive accesses hit different entries.
        std::vector<int> order;
        for (int i = 0; i < n; ++i) order.push_back(ids[static_cast<size_t>((i * 7) % n)]);
        ids = order;
    }
    ~Fixture()
    {
        VXObjectBase::Free(obj, false);
        VXObjectBase::FreeAll();
    }
};

void BM_ObjectGetVarById(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    const size_t n = f.ids.size();
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        RValue* cell = f.obj->InternalGetVXVarRef(f.ids[i]);
        sum += cell->val;
        if (++i == n) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectGetVarById)->Arg(4)->Arg(16)->Arg(64)->Arg(512);

void BM_ObjectSetVarById(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    const size_t n = f.ids.size();
    size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        RValue* cell = f.obj->InternalGetVXVarRefL(f.ids[i]);
        FREE_RValue(cell);
        cell->val = x;
        cell->kind = VALUE_REAL;
        x += 1.0;
        if (++i == n) i = 0;
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectSetVarById)->Arg(4)->Arg(16)->Arg(64)->Arg(512);

// A read that misses the struct and finds the variable in its prototype.
void BM_ObjectGetVarByIdFromPrototype(benchmark::State& state)
{
    Fixture proto(static_cast<int>(state.range(0)));
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    obj->InternalGetVXVarRefL(Code_Variable_FindAlloc_Slot_From_Name(obj, "bench_own"));
    obj->m_prototype = proto.obj;
    const size_t n = proto.ids.size();
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += obj->InternalGetVXVarRef(proto.ids[i])->val;
        if (++i == n) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    VXObjectBase::Free(obj, false);
}
BENCHMARK(BM_ObjectGetVarByIdFromPrototype)->Arg(16);

// Struct life cycle: allocation from the free list, 8 new variables, freeing with keepMap.
void BM_ObjectAllocAddFree(benchmark::State& state)
{
    Fixture names(8);
    for (auto _ : state) {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        for (int id : names.ids) {
            RValue* cell = obj->InternalGetVXVarRefL(id);
            cell->val = 1.0;
            cell->kind = VALUE_REAL;
        }
        VXObjectBase::Free(obj, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectAllocAddFree);

} // namespace
