// Reading and writing the script properties of sequence objects as compiled code does, with the
// console lines and script errors they give; each test runs with the collector on and off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/console.h"
#include "script/variable_access.h"
#include "sequence/seq_fixture.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/variable_names.h"

namespace seqscript {

inline std::string g_console;
inline void CaptureConsole(const char* text)
{
    g_console += text;
}

class SeqScript : public seqtest::CollectorMode, public ::testing::WithParamInterface<bool> {
protected:
    SeqScript() : CollectorMode(GetParam())
    {
        testsupport::ScriptErrorsThrow();
        g_console.clear();
        m_hook = g_pConsoleOutputHook;
        g_pConsoleOutputHook = CaptureConsole;
    }
    ~SeqScript() override { g_pConsoleOutputHook = m_hook; }

private:
    ConsoleOutputHook m_hook;
};

// Deletes objects the test made as their owners would with the collector off (their stores,
// channels and embedded curves go with them), whatever the test's mode.
inline void Drop(std::initializer_list<VXObjectBase*> objects)
{
    const bool saved = g_fGarbageCollection;
    g_fGarbageCollection = false;
    for (VXObjectBase* o : objects) delete o;
    g_fGarbageCollection = saved;
}

// A value that releases what it holds.
struct Val {
    Val() { SetUndefined(&v); }
    explicit Val(double d) : v(RealRValue(d)) {}
    explicit Val(VXObjectBase* o) : v(ObjectRValue(o)) {}
    explicit Val(const char* text)
    {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }
    Val(const Val& o)
    {
        SetUndefined(&v);
        COPY_RValue(&v, &o.v);
    }
    Val& operator=(const Val&) = delete;
    // Arrays belong to the collector, which does not run here: the last value holding one frees it.
    ~Val()
    {
        RefDynamicArrayOfRValue* array = KIND_RValue(&v) == VALUE_ARRAY ? v.pArray : nullptr;
        FREE_RValue(&v);
        if (array != nullptr && array->m_refCount <= 0) VXObjectBase::Free(array, false);
    }
    double Real() const { return REAL_RValue(&v); }
    VXObjectBase* Obj() const { return KIND_RValue(&v) == VALUE_OBJECT ? v.pObj : nullptr; }
    std::string Text() const { return KIND_RValue(&v) == VALUE_STRING ? StringText(&v) : "<not a string>"; }
    int Length() const { return KIND_RValue(&v) == VALUE_ARRAY && v.pArray != nullptr ? v.pArray->length : -1; }
    const RValue& operator[](int i) const { return v.pArray->m_Array[i]; }
    RValue v;
};

// A script array of the values.
inline Val Array(const std::vector<Val>& items)
{
    Val a;
    CreateArray(&a.v, 0);
    for (const Val& item : items) {
        RValue copy;
        SetUndefined(&copy);
        COPY_RValue(&copy, &item.v);
        AddRValueToArray(&a.v, &copy);
        FREE_RValue(&copy);
    }
    return a;
}

inline std::vector<double> Reals(const Val& array)
{
    std::vector<double> out;
    for (int i = 0; i < array.Length(); ++i) out.push_back(REAL_RValue(&array[i]));
    return out;
}

inline std::vector<VXObjectBase*> Objects(const Val& array)
{
    std::vector<VXObjectBase*> out;
    for (int i = 0; i < array.Length(); ++i) out.push_back(KIND_RValue(&array[i]) == VALUE_OBJECT ? array[i].pObj : nullptr);
    return out;
}

inline Val Get(VXObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX)
{
    Val out;
    Variable_GetValue_Direct(obj, Code_Variable_Find_Slot_From_Name(obj, name), index, &out.v, false, false);
    return out;
}

inline void Set(VXObjectBase* obj, const char* name, const Val& value, int index = ARRAY_INDEX_NO_INDEX)
{
    Val copy(value);
    Variable_SetValue_Direct(obj, Code_Variable_Find_Slot_From_Name(obj, name), index, &copy.v);
}

// The script error of reading or writing, or "<no error>".
inline std::string GetError(VXObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX)
{
    return testsupport::ErrorOf([&] { Get(obj, name, index); });
}
inline std::string SetError(VXObjectBase* obj, const char* name, const Val& value, int index = ARRAY_INDEX_NO_INDEX)
{
    return testsupport::ErrorOf([&] { Set(obj, name, value, index); });
}

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// A built-in called as compiled code calls it.
inline Val Call(Builtin f, const std::vector<Val>& args)
{
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        SetUndefined(&raw[i]);
        COPY_RValue(&raw[i], &args[i].v);
    }
    Val result;
    f(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    for (RValue& r : raw) FREE_RValue(&r);
    return result;
}

}  // namespace seqscript
