// Struct properties by name: [[Get]] and [[Put]] on own, inherited and accessor properties.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_property.h"

namespace {

// The prototype may be null, as the fixture's root prototype is; the object starts with no slots
// and gets the default property hooks.
VXObjectBase* NewStruct(VXObjectBase* proto)
{
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
    obj->m_deleteProperty = JS_DeleteProperty;
    obj->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    obj->m_class = "Object";
    obj->m_prototype = proto;
    return obj;
}

// The getter always yields the real 1, so each accessor read adds 1 to the sum.
void Getter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.val = 1;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
// The setter does nothing, so an accessor put times only the lookup and dispatch.
void Setter(RValue&, CInstance*, CInstance*, int, RValue*) {}

// A prototype with n properties and an accessor, and a struct under it with n properties.
struct Fixture {
    VXObjectBase* proto;
    VXObjectBase* obj;
    VXObjectBase* accessor;
    // The vectors keep the names alive for as long as the fixture, since only their c_str pointers
    // reach the calls.
    std::vector<std::string> own;
    std::vector<std::string> inherited;

    explicit Fixture(int n)
    {
        proto = NewStruct(nullptr);
        obj = NewStruct(proto);
        for (int i = 0; i < n; ++i) {
            own.push_back("bench_own_" + std::to_string(i));
            inherited.push_back("bench_inh_" + std::to_string(i));
            // Property i holds the real i on both objects; the flags are 7.
            obj->Add(own.back().c_str(), static_cast<double>(i), 7);
            proto->Add(inherited.back().c_str(), static_cast<double>(i), 7);
        }
        // The accessor is wrapped as an object value and defined on the prototype, so reads and
        // writes through obj reach it by inheritance.
        accessor = JS_SetupProperty(Getter, Setter);
        RValue acc;
        acc.pObj = accessor;
        acc.flags = 7;
        acc.kind = VALUE_OBJECT;
        JS_DefineOwnProperty(proto, "bench_accessor", &acc, true);
    }
    ~Fixture()
    {
        // The two internal values at keys 0 and 1 of the accessor are freed before the accessor,
        // then obj before its prototype, then everything left.
        for (int key : {0, 1}) VXObjectBase::Free(accessor->InternalReadVXVar(key)->pObj, false);
        VXObjectBase::Free(accessor, false);
        VXObjectBase::Free(obj, false);
        VXObjectBase::Free(proto, false);
        VXObjectBase::FreeAll();
    }
};

void BM_StructGetOwn(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    double sum = 0;
    RValue out;
    for (auto _ : state) {
        // Names are taken round-robin, wrapping after n, so consecutive gets hit different
        // properties; summing keeps each read used.
        F_JS_Object_Get(f.obj, &out, f.own[i].c_str());
        sum += out.val;
        if (++i == f.own.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StructGetOwn)->Arg(8)->Arg(64);

void BM_StructGetInherited(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    double sum = 0;
    RValue out;
    for (auto _ : state) {
        // Every name misses on obj and is found on the prototype.
        F_JS_Object_Get(f.obj, &out, f.inherited[i].c_str());
        sum += out.val;
        if (++i == f.inherited.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StructGetInherited)->Arg(8)->Arg(64);

void BM_StructGetAccessor(benchmark::State& state)
{
    Fixture f(8);
    double sum = 0;
    RValue out;
    for (auto _ : state) {
        F_JS_Object_Get(f.obj, &out, "bench_accessor");
        sum += out.val;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StructGetAccessor);

void BM_StructPutExisting(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    RValue v;
    v.val = 0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    for (auto _ : state) {
        v.val += 1;
        // The value changes each iteration, so every put writes something new.
        JS_Object_Put(f.obj, &v, f.own[i].c_str(), false);
        if (++i == f.own.size()) i = 0;
    }
}
BENCHMARK(BM_StructPutExisting)->Arg(8)->Arg(64);

void BM_StructPutAccessor(benchmark::State& state)
{
    Fixture f(8);
    RValue v;
    v.val = 3;
    v.flags = 0;
    v.kind = VALUE_REAL;
    for (auto _ : state) JS_Object_Put(f.obj, &v, "bench_accessor", false);
}
BENCHMARK(BM_StructPutAccessor);

}  // namespace
