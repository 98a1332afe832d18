// Calling ds_* natives from tests with owned argument and result values.
#pragma once

#include <initializer_list>
#include <vector>
#include "ds/ds_builtins.h"
#include "ds/ds_pools.h"
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace dstest {

using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// An owned value: copies in, releases on the way out.
struct Val {
    RValue v;
    Val() { SetUndefined(&v); }
    Val(double d) { v = testsupport::RawReal(d); }
    Val(int i) { v = testsupport::RawReal(i); }
    explicit Val(const RValue& raw) { v = raw; }  // takes a raw unmanaged value as is
    Val(const char* s) { SetUndefined(&v); VXCreateString(&v, s); }
    static Val Of(const RValue& r) { Val x; COPY_RValue(&x.v, &r); return x; }
    Val(const Val& o) { SetUndefined(&v); COPY_RValue(&v, &o.v); }
    Val& operator=(const Val& o) { COPY_RValue(&v, &o.v); return *this; }
    ~Val() { FREE_RValue(&v); }
    uint32_t Kind() const { return v.kind & KIND_MASK; }
    bool IsUndefined() const { return Kind() == VALUE_UNDEFINED; }
};

// Calls the native as the call gateway does: the argument getters know how many arguments were
// passed, so one past them is missing rather than whatever memory lies after the array (which a
// test before may have left holding a number). The current built-in's name stays as it is.
inline Val CallRaw(Native f, std::vector<RValue>& raw)
{
    Val result;
    CurrentFunctionScope scope(g_pFunction, raw.data(), static_cast<int>(raw.size()));
    f(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return result;
}

inline Val Call(Native f, std::initializer_list<Val> args)
{
    std::vector<Val> a(args);
    std::vector<RValue> raw;
    for (Val& x : a) raw.push_back(x.v);
    return CallRaw(f, raw);
}

// No collector runs in these tests: a test frees the arrays it made or received.
inline void FreeArrays(std::initializer_list<Val*> values)
{
    std::vector<VXObjectBase*> arrays;
    for (Val* v : values) {
        if (v->Kind() == VALUE_ARRAY && v->v.pArray != nullptr) {
            bool seen = false;
            for (VXObjectBase* a : arrays) seen |= a == v->v.pArray;
            if (!seen) arrays.push_back(v->v.pArray);
        }
        FREE_RValue(&v->v);
        SetUndefined(&v->v);
    }
    for (VXObjectBase* a : arrays) VXObjectBase::Free(a, false);
}

inline double Num(const Val& v) { return v.v.val; }
// A truth value as compiled code reads it.
inline bool Truth(const Val& v) { return BOOL_RValue(&v.v); }
inline std::string Text(const Val& v) { return v.Kind() == VALUE_STRING && StringText(&v.v) ? StringText(&v.v) : "<not a string>"; }

// Frees every structure after each test (the pools themselves are process-wide).
class DsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ScriptErrorsThrow(); DS_SetPrecision(1e-8); }
    void TearDown() override { FreeAllDataStructures(); DS_SetPrecision(1e-8); }
};

}  // namespace dstest
