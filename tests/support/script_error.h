// Reading the script errors that tests provoke.
#pragma once

#include <cstring>
#include <string>
#include "script/exception.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/variable_names.h"

namespace testsupport {

// Script errors are thrown once the game's variables are set up, as in a loaded game; before
// that they are shown and stop the game. The first name lookup sets them up.
inline void ScriptErrorsThrow()
{
    if (g_instanceVarLookup == nullptr) Code_Variable_Find_Slot_From_Name(nullptr, "");
}

// The own member of a thrown struct, or null.
inline const RValue* ErrorMember(const VXQSLException& e, const char* name)
{
    const RValue& v = e.GetExceptionObject();
    if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr) return nullptr;
    const int id = Code_Variable_Find_Slot_From_Name(v.pObj, name);
    return id < 0 ? nullptr : v.pObj->InternalReadVXVar(id);
}

// The message of a script error: the "message" member of the error struct, or the thrown
// string itself.
inline std::string ErrorText(const VXQSLException& e)
{
    const RValue& v = e.GetExceptionObject();
    const RValue* text = KIND_RValue(&v) == VALUE_STRING ? &v : ErrorMember(e, "message");
    return (text && KIND_RValue(text) == VALUE_STRING && StringText(text)) ? StringText(text) : std::string();
}

// Frees a prototype with the toString function it holds, and clears the pointer to it.
inline void FreePrototype(VXObjectBase*& proto)
{
    if (proto == nullptr) return;
    const int id = Code_Variable_Find_Slot_From_Name(proto, "toString");
    const RValue* cell = id < 0 ? nullptr : proto->InternalReadVXVar(id);
    VXObjectBase* toString = cell != nullptr && KIND_RValue(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
    VXObjectBase::Free(proto, false);
    if (toString != nullptr) VXObjectBase::Free(toString, false);
    proto = nullptr;
}

// Frees the objects of an error struct that a script error threw: the struct, its prototype with
// its toString function and the stack-trace array. No collector runs in tests, so a test that is
// done with a thrown error frees it; any other value is left alone.
inline void FreeErrorStruct(const RValue& v)
{
    if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr) return;
    VXObjectBase* error = v.pObj;
    if (error->m_class == nullptr || std::strcmp(error->m_class, "VXQSLException") != 0) return;
    VXObjectBase* proto = error->m_prototype;
    RefDynamicArrayOfRValue* trace = nullptr;
    const int traceId = Code_Variable_Find_Slot_From_Name(error, "stacktrace");
    const RValue* traceCell = traceId < 0 ? nullptr : error->InternalReadVXVar(traceId);
    if (traceCell != nullptr && KIND_RValue(traceCell) == VALUE_ARRAY) trace = traceCell->pArray;

    VXObjectBase::Free(error, false);
    if (trace != nullptr) VXObjectBase::Free(trace, false);
    FreePrototype(proto);
}

// The message of the script error that f raises, or "<no error>".
template <typename F> std::string ErrorOf(F&& f)
{
    ScriptErrorsThrow();
    try {
        f();
    } catch (const VXQSLException& e) {
        std::string text = ErrorText(e);
        FreeErrorStruct(e.GetExceptionObject());
        return text;
    }
    return "<no error>";
}

// Plain RValues of any kind, for tables that go through every kind.
inline RValue MakeRaw(uint32_t kind, int64_t bits = 0)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue RawReal(double d, uint32_t kind = VALUE_REAL)
{
    RValue v = MakeRaw(kind);
    v.val = d;
    return v;
}

inline RValue RawInt32(int32_t n, uint32_t kind = VALUE_INT32)
{
    RValue v = MakeRaw(kind);
    v.v32 = n;
    return v;
}

inline RValue RawObject(VXObjectBase* obj)
{
    RValue v = MakeRaw(VALUE_OBJECT);
    v.pObj = obj;
    return v;
}

}  // namespace testsupport
