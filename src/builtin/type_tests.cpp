/*
 * Script type tests, each reading at most one argument through Arg, so a call with no arguments
 * tests undefined. KindIs and F_IsCallable compare the whole kind field, while F_IsNumeric and
 * F_IsNan switch on KIND_RValue. The object tests look at the held object's m_kind, and an object
 * value holding null always fails them. The NaN and infinity tests read the argument as a real
 * with errors suppressed.
 */
#include "builtin/type_tests.h"

#include <cmath>
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/result.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// The one argument; a call without one tests undefined.
const RValue& Arg(int argc, const RValue* args)
{
    // Built once on first use and shared by all the tests.
    static const RValue kNone = [] {
        RValue v;
        SetUndefined(&v);
        return v;
    }();
    return argc > 0 && args != nullptr ? args[0] : kNone;
}

// An object value that holds an object of the kind test accepts.
template <typename Test> bool HoldsObject(const RValue& v, Test test)
{
    // A null object pointer answers false before the object's kind is read.
    return v.kind == VALUE_OBJECT && v.pObj != nullptr && test(v.pObj->m_kind);
}

void KindIs(RValue& result, int argc, const RValue* args, uint32_t kind)
{
    SetResultBool(result, Arg(argc, args).kind == kind);
}

}  // namespace

void F_IsBool(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_BOOL); }
void F_IsReal(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_REAL); }
void F_IsString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_STRING); }
void F_IsArray(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_ARRAY); }
void F_IsUndefined(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_UNDEFINED); }
void F_IsInt32(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_INT32); }
void F_IsInt64(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_INT64); }
void F_IsPtr(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { KindIs(r, argc, args, VALUE_PTR); }

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    switch (KIND_RValue(&Arg(argc, args))) {
    // Refs and bools count as numeric, as well as the three number kinds.
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
        SetResultBool(result, true);
        return;
    default:
        SetResultBool(result, false);
        return;
    }
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Any object kind other than an instance counts.
    SetResultBool(result, HoldsObject(Arg(argc, args), [](int kind) { return kind != OBJECT_KIND_INSTANCE; }));
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, HoldsObject(Arg(argc, args), [](int kind) { return kind == OBJECT_KIND_SCRIPTREF; }));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = Arg(argc, args);
    // Only the whole kind word counts: a string naming a function is no function.
    const bool kindFits = v.kind == VALUE_OBJECT || v.kind == VALUE_REAL || v.kind == VALUE_INT32 ||
                          v.kind == VALUE_INT64 || v.kind == VALUE_BOOL;
    // Among the kinds that fit, RValue_IsCallable decides.
    SetResultBool(result, kindFits && RValue_IsCallable(&v));
}

void F_IsNan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = Arg(argc, args);
    switch (KIND_RValue(&v)) {
    // These kinds answer true without reading a number.
    case VALUE_UNDEFINED: case VALUE_OBJECT: case VALUE_ARRAY:
        SetResultBool(result, true);
        return;
    case VALUE_STRING: {
        double d = 0.0;
        const char* text = StringText(&v);
        // Text that tryParseDouble rejects is NaN, and so is a string with no text: "abc" answers
        // true, "1.5" answers false.
        SetResultBool(result, text == nullptr || !tryParseDouble(text, d));
        return;
    }
    default:
        // The argc check is needed because VXGetRealNoErr reads args directly and does not go
        // through Arg.
        SetResultBool(result, argc > 0 && std::isnan(VXGetRealNoErr(args, 0)));
        return;
    }
}

void F_IsInfinity(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, argc > 0 && std::isinf(VXGetRealNoErr(args, 0)));
}
