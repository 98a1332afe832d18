// Calling the language built-ins by name through the call gateway, as compiled scripts do, with
// owned values, arrays written as lists, recording callbacks and the errors calls raise.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "builtin/registration.h"
#include "platform/error_raise.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "script/function_table.h"
#include "script/method_object.h"
#include "value/gc_thread.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/vx_rvalue.h"

namespace langtest {

using Args = std::vector<VXRValue>;

// Registers every built-in, as the runner's start-up does, when the table is empty.
inline void RegisterBuiltins()
{
    if (the_numb > 0) return;
    g_isOstrel = true;
    CCameraManager::SetupQSLFunctions();
    InitQSLFunctions();
}

inline int Id(const char* name)
{
    int id = -1;
    return Code_Function_Find(name, &id) ? id : -1;
}

// Calls the built-in registered under name with the arguments, through the gateway.
inline VXRValue Call(const char* name, Args args, CInstance* self = nullptr)
{
    RegisterBuiltins();
    std::vector<VXRValue*> pointers;
    for (VXRValue& a : args) pointers.push_back(&a);
    VXRValue result;
    SetUndefined(&result);
    const int id = Id(name);
    EXPECT_GE(id, 0) << name;
    VXQSL_CallLegacyFunction(self, self, result, static_cast<int>(args.size()), id, pointers.data());
    return result;
}

// The message of the script error the call raises, or "<no error>".
inline std::string ErrorOfCall(const char* name, Args args)
{
    return testsupport::ErrorOf([&] { Call(name, std::move(args)); });
}

inline VXRValue Undefined()
{
    VXRValue v;
    SetUndefined(&v);
    return v;
}

inline RValue True() { return BoolRValue(true); }
inline RValue False() { return BoolRValue(false); }

// A value's text: numbers shortest, strings as they are, arrays as [a,b] (an array met again
// inside itself as [...]), other kinds by name.
inline std::string Shown(const RValue& v, int depth = 0)
{
    switch (KIND_RValue(&v)) {
    case VALUE_REAL: {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", v.val);
        return text;
    }
    case VALUE_STRING:
        return StringText(&v) != nullptr ? StringText(&v) : "";
    case VALUE_BOOL:
        return v.val != 0.0 ? "true" : "false";
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_ARRAY: {
        if (v.pArray == nullptr) return "[]";
        if (depth > 4) return "[...]";
        std::string s = "[";
        for (int i = 0; i < v.pArray->length; ++i) s += (i ? "," : "") + Shown(v.pArray->m_Array[i], depth + 1);
        return s + "]";
    }
    case VALUE_OBJECT:
        if (v.pObj == nullptr) return "null object";
        return v.pObj->m_kind == OBJECT_KIND_SCRIPTREF ? "method" : "struct";
    default:
        return std::string("kind ") + KindName(&v);
    }
}

// A value holding a new array of copies of the elements.
inline VXRValue Arr(const Args& elements)
{
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    for (const VXRValue& e : elements) AddRValueToArray(a, &e);
    VXRValue v;
    v.kind = VALUE_ARRAY;
    v.flags = 0;
    v.pArray = a;
    return v;
}

inline VXRValue Str(const char* text)
{
    return VXRValue(text);
}

inline VXRValue NewStruct()
{
    VXRValue v;
    v.pObj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// A method whose native records each call's arguments as "(a,b)" and answers with body.
class Recorder {
public:
    using Body = std::function<VXRValue(int argc, RValue* args)>;
    explicit Recorder(Body body = nullptr)
    {
        Current() = this;
        m_body = std::move(body);
        SetUndefined(&fn);
        VXSetScriptRef(&fn);
        static_cast<CScriptRef*>(fn.pObj)->m_callCpp = Native;
    }
    ~Recorder()
    {
        if (Current() == this) Current() = nullptr;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    VXRValue fn;
    std::vector<std::string> calls;

private:
    static Recorder*& Current()
    {
        static Recorder* current = nullptr;
        return current;
    }
    static void Native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        Recorder* r = Current();
        std::string s = "(";
        for (int i = 0; i < argc; ++i) s += (i ? "," : "") + Shown(args[i]);
        r->calls.push_back(s + ")");
        if (!r->m_body) return;
        VXRValue answer = r->m_body(argc, args);
        COPY_RValue(&result, &answer);
    }
    Body m_body;
};

// One call on a fresh array made of source, with the rest of the arguments after it: what the call
// answers and what the array holds after it.
struct InPlaceCase {
    const char* name;
    Args source;
    Args rest;
    const char* answer;
    const char* after;
};

inline void RunInPlace(const std::vector<InPlaceCase>& cases)
{
    for (const InPlaceCase& c : cases) {
        const VXRValue array = Arr(c.source);
        Args args = {array};
        for (const VXRValue& r : c.rest) args.push_back(r);
        EXPECT_EQ(Shown(Call(c.name, args)), c.answer) << c.name << " " << Shown(Arr(c.source));
        EXPECT_EQ(Shown(array), c.after) << c.name << " " << Shown(Arr(c.source));
    }
}

// No collector runs while a test calls: what the calls made is collected at its end, with the
// cached methods (whose scripts the test's script table held).
inline void CollectEverything()
{
    Method_ClearCache();
    FreeAllObjects();
    DoFullGC();
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        RegisterBuiltins();
    }
    void TearDown() override { CollectEverything(); }
};

}  // namespace langtest
