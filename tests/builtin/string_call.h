// Calling the string natives from tests as the call gateway does, with owned values.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace strtest {

using Args = std::vector<VXRValue>;

// The native runs as the current built-in named `name`, so that the argument getters see the
// argument count and name the built-in in their messages.
inline void CallInto(VXRValue& result, const char* name, BuiltinFunction native, Args& args)
{
    BuiltinFunctionEntry entry{name, native, -1};
    CurrentFunctionScope scope(&entry, args.data(), static_cast<int>(args.size()));
    native(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
}

inline VXRValue Call(const char* name, BuiltinFunction native, Args args)
{
    VXRValue result;
    SetUndefined(&result);
    CallInto(result, name, native, args);
    return result;
}

inline std::string Shown(const RValue& v);

// The message of the error the call raises; what the result held by then goes to *left (an
// array as its length), and an array left there is freed.
inline std::string ErrorOfCall(const char* name, BuiltinFunction native, Args args, std::string* left = nullptr)
{
    VXRValue result;
    SetUndefined(&result);
    std::string error = testsupport::ErrorOf([&] { CallInto(result, name, native, args); });
    if (KIND_RValue(&result) == VALUE_ARRAY && result.pArray != nullptr) {
        if (left != nullptr) *left = "array of " + std::to_string(result.pArray->length);
        RefDynamicArrayOfRValue* array = result.pArray;
        SetUndefined(&result);
        VXObjectBase::Free(array, false);
    } else if (left != nullptr) {
        *left = Shown(result);
    }
    return error;
}

// A value's text, with its kind when it is not a string.
inline std::string Shown(const RValue& v)
{
    switch (KIND_RValue(&v)) {
    case VALUE_STRING:
        return StringText(&v) != nullptr ? StringText(&v) : "";
    case VALUE_REAL: {
        char text[64];
        std::snprintf(text, sizeof text, "real %.17g", v.val);
        return text;
    }
    case VALUE_BOOL:
        return v.val != 0.0 ? "true" : "false";
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return std::string("kind ") + KindName(&v);
    }
}

inline std::string Real(double d) { return Shown(VXRValue(d)); }

// One row of a table of calls: the result as Shown prints it.
struct Case {
    const char* name;
    BuiltinFunction native;
    Args args;
    std::string expected;
};

inline void RunTable(const std::vector<Case>& table)
{
    for (const Case& c : table) {
        std::vector<std::string> shown;
        for (const VXRValue& a : c.args) shown.push_back(Shown(a));
        EXPECT_EQ(Shown(Call(c.name, c.native, c.args)), c.expected) << c.name << testing::PrintToString(shown);
    }
}

// Script arrays made for a test; freed with the holder (no collector runs in tests).
class Arrays {
public:
    Arrays() = default;
    Arrays(const Arrays&) = delete;
    Arrays& operator=(const Arrays&) = delete;
    ~Arrays()
    {
        for (RefDynamicArrayOfRValue* a : m_arrays) VXObjectBase::Free(a, false);
    }

    // A value holding a new array of copies of the elements.
    VXRValue Make(const Args& elements)
    {
        RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
        for (const VXRValue& e : elements) AddRValueToArray(a, &e);
        m_arrays.push_back(a);
        VXRValue v;
        v.kind = VALUE_ARRAY;
        v.flags = 0;
        v.pArray = a;
        Array_IncRef(a);
        return v;
    }

    // Takes over an array a native returned; its elements shown one by one.
    std::vector<std::string> Elements(const VXRValue& v)
    {
        std::vector<std::string> shown;
        if (KIND_RValue(&v) != VALUE_ARRAY || v.pArray == nullptr) return {"<not an array: " + Shown(v) + ">"};
        m_arrays.push_back(v.pArray);
        for (int i = 0; i < v.pArray->length; ++i) shown.push_back(Shown(v.pArray->m_Array[i]));
        return shown;
    }

private:
    std::vector<RefDynamicArrayOfRValue*> m_arrays;
};

// Runs a python3 program and returns what it printed; an empty text when python3 failed.
inline std::string Python(const std::string& program)
{
    std::string command = "python3 -c '" + program + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
}

inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace strtest
