// The geometry built-ins in single precision (distances, directions, lengthdir, angle
// differences, dot products), type names and class names, and weak references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/geometry_builtins.h"
#include "instance/error_capture.h"
#include "value/array.h"
#include "value/global_scope.h"
#include "script/script.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/variable_names.h"
#include "value/weak_ref.h"

namespace {

using dstest::Call;
using dstest::Native;
using dstest::Val;

// One call and its exact expected number. NaN stands for "any NaN", since NaN never compares
// equal.
struct Case {
    const char* what;
    Native native;
    std::vector<Val> args;
    double expected;
};

void ExpectResults(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Val r = builtintest::CallArgs(c.native, c.args);
        ASSERT_EQ(r.Kind(), VALUE_REAL);
        // A NaN expectation is checked with isnan, because EXPECT_EQ would fail even on a matching
        // NaN.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.v.val));
        else EXPECT_EQ(r.v.val, c.expected);
    }
}

// Results are computed in float and widened, so the distance 0.1 equals float 0.1. Direction
// counts counterclockwise with y growing down, so (0,-1) is 90. lengthdir drops a fractional part
// only when it lies under 0.0001 above the integer below: 3.00004 becomes 3, but 2.99996 stays.
// Angle differences fall in [-180,180): 725 is 5 and -10 is 350, and 5-350 = -345 wraps to 15.
TEST(Geometry, DirectionsDistancesAndLengthsInSinglePrecision)
{
    ExpectResults({
        {"direction right", F_PointDirection, {0, 0, 1, 0}, 0},
        {"direction up", F_PointDirection, {0, 0, 0, -1}, 90},
        {"direction left", F_PointDirection, {0, 0, -1, 0}, 180},
        {"direction down", F_PointDirection, {0, 0, 0, 1}, 270},
        {"no direction", F_PointDirection, {0, 0, 0, 0}, 0},
        {"direction up-right", F_PointDirection, {0, 0, 1, -1}, 45},
        {"distance 3-4-5", F_PointDistance, {1, 1, 4, 5}, 5},
        {"distance keeps single precision", F_PointDistance, {0, 0, 0.1, 0}, static_cast<double>(0.1f)},
        {"distance in 3D", F_PointDistance3D, {1, 2, 3, 4, 6, 15}, 13},
        {"lengthdir_x at 90 snaps the speck away", F_LengthdirX, {10, 90}, 0},
        {"lengthdir_y at 90 points up", F_LengthdirY, {10, 90}, -10},
        {"lengthdir_y at 30", F_LengthdirY, {10, 30}, -5},
        {"lengthdir_x at 60 keeps a fraction above 0.0001", F_LengthdirX, {10, 60}, static_cast<double>(4.9999995f)},
        {"a fraction below 0.0001 goes", F_LengthdirX, {3.00004, 0}, 3},
        {"the fraction is cut, not rounded", F_LengthdirX, {2.99996, 0}, static_cast<double>(2.99996f)},
        {"angle difference across 0", F_AngleDifference, {10, 350}, 20},
        {"angle difference the other way", F_AngleDifference, {350, 10}, -20},
        {"half a turn is -180", F_AngleDifference, {0, 180}, -180},
        {"angle difference of many turns", F_AngleDifference, {725, -10}, 15},
        {"dot product", F_DotProduct, {1, 2, 3, 4}, 11},
        {"dot product keeps double precision", F_DotProduct, {0.1, 0, 0.1, 0}, 0.1 * 0.1},
        {"dot product 3D", F_DotProduct3D, {1, 2, 3, 4, 5, 6}, 32},
        {"normalised, at right angles", F_DotProductNormalised, {1, 0, 0, 1}, 0},
        {"normalised, the same way", F_DotProductNormalised, {2, 0, 5, 0}, 1},
        {"normalised, a zero vector", F_DotProductNormalised, {0, 0, 5, 0}, std::nan("")},
        {"normalised 3D, opposite", F_DotProduct3DNormalised, {0, 0, 2, 0, 0, -7}, -1},
    });
}

// The typed entry points answer floats equal to the built-ins' results for the same input.
TEST(Geometry, TypedEntryPointsMatchTheBuiltIns)
{
    EXPECT_EQ(VXQSL_point_direction(0, 0, 1, -1), 45.0f);
    EXPECT_EQ(VXQSL_lengthdir_x(10, 90), 0.0f);
    EXPECT_EQ(VXQSL_lengthdir_y(10, 30), -5.0f);
}

// Frees the objects a test made: no collector runs in tests.
class Made {
public:
    // Frees every object recorded, except those already released through FreeNow.
    ~Made()
    {
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
    }
    template <typename T> T* operator()(T* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }
    // Builds a bare struct with its class name and prototype set directly. Instanceof and
    // is_instanceof read these fields without any constructor running.
    VXObjectBase* Struct(const char* className = nullptr, VXObjectBase* prototype = nullptr)
    {
        VXObjectBase* s = (*this)(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
        s->m_class = className;
        s->m_prototype = prototype;
        return s;
    }
    // Releasing a target before the end, as the collector would.
    void FreeNow(VXObjectBase* obj)
    {
        // Removed from the list first, so the destructor does not free the object a second time.
        std::erase(m_objects, obj);
        VXObjectBase::Free(obj, false);
    }

private:
    std::vector<VXObjectBase*> m_objects;
};

Val ObjectValue(VXObjectBase* obj)
{
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return Val(v);
}

// Builds a value of any kind from raw bits, for kinds that have no constructor of their own.
Val Raw(uint32_t kind, int64_t bits)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    return Val(v);
}

TEST(TypeNames, TypeofNamesEveryKind)
{
    Made made;
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    // The method object is recorded so the Made destructor frees it.
    made(method.pObj);
    struct TypeCase {
        Val value;
        const char* name;
    };
    const TypeCase cases[] = {
        {Val(1.0), "number"},          {Val("text"), "string"},           {Val(), "undefined"},
        {Raw(VALUE_INT64, 5), "int64"}, {Raw(VALUE_BOOL, 0), "bool"},      {Raw(VALUE_INT32, 2), "int32"},
        {Raw(VALUE_NULL, 0), "null"},   {ObjectValue(method.pObj), "method"}, {ObjectValue(made.Struct()), "struct"},
        {Raw(VALUE_REF, 7), "ref"},     {Raw(VALUE_PTR, 0), "ptr"},
    };
    // Each kind, including int64, int32, ref and ptr, answers its own name.
    for (const TypeCase& c : cases) EXPECT_EQ(dstest::Text(Call(F_Typeof, {c.value})), c.name);

    // Unset is not a type: typeof records an error, which the capture collects instead of the test
    // failing.
    motiontest::ErrorCapture errors;
    RValue unset;
    SetUnset(&unset);
    Call(F_Typeof, {Val(unset)});
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "typeof : argument is unset");
}

TEST(TypeNames, InstanceofNamesConstructorsAndKinds)
{
    Made made;
    VXObjectBase* constructed = made.Struct(nullptr, made.Struct("qsl_Script_Vector2"));
    VXObjectBase* literal = made.Struct(nullptr, made.Struct("___struct___42"));
    VXObjectBase* unnamed = made.Struct();
    auto* weak = made(new CWeakRef());
    // The weak ref's "ref" member holds an object of its own, which is recorded so it is freed
    // too.
    made(weak->InternalReadVXVar(Code_Variable_Find_Slot_From_Name(weak, "ref"))->pObj);

    // The class name comes from the prototype: a "qsl_Script_" prefix is stripped, a
    // "___struct___" class reads as "struct", and a struct with no prototype is "<unknown>".
    EXPECT_EQ(dstest::Text(Call(F_Instanceof, {ObjectValue(constructed)})), "Vector2");
    EXPECT_EQ(dstest::Text(Call(F_Instanceof, {ObjectValue(literal)})), "struct");
    EXPECT_EQ(dstest::Text(Call(F_Instanceof, {ObjectValue(unnamed)})), "<unknown>");
    EXPECT_EQ(dstest::Text(Call(F_Instanceof, {ObjectValue(weak)})), "weakref");
    // Checked only when the global object has neither class nor prototype that could change the
    // name.
    if (g_pGlobal != nullptr && g_pGlobal->m_class == nullptr && g_pGlobal->m_prototype == nullptr)
        EXPECT_EQ(dstest::Text(Call(F_Instanceof, {ObjectValue(g_pGlobal)})), "global");
    EXPECT_TRUE(Call(F_Instanceof, {Val(3.0)}).IsUndefined());

    motiontest::ErrorCapture errors;
    EXPECT_TRUE(Call(F_Instanceof, {Val(1.0), Val(2.0)}).IsUndefined());
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "too many arguments to instanceof");
}

// is_instanceof compares the method's script with the class names of the value's prototypes. Here
// value leads to derived (Vector3) and then to base (Vector2), matching the script "Vector2".
TEST(TypeNames, IsInstanceofWalksThePrototypeChain)
{
    Made made;
    CScript vector2("Vector2");
    CScript other("Other");
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    made(method.pObj);
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    VXObjectBase* base = made.Struct("Vector2");
    VXObjectBase* derived = made.Struct("Vector3", base);
    VXObjectBase* value = made.Struct(nullptr, derived);
    auto isInstance = [&](VXObjectBase* obj) {
        const Val r = Call(F_IsInstanceof, {ObjectValue(obj), ObjectValue(method.pObj)});
        EXPECT_EQ(r.Kind(), VALUE_BOOL);
        return r.v.val != 0.0;
    };
    ref->m_callScript = &vector2;
    EXPECT_TRUE(isInstance(value));    // two prototypes up
    EXPECT_FALSE(isInstance(base));    // its own class does not count, only its prototypes'
    ref->m_callScript = &other;
    EXPECT_FALSE(isInstance(value));
    ref->m_callScript = nullptr;       // a method of a built-in names no class
    EXPECT_FALSE(isInstance(value));
    // A non-object value answers 0 rather than raising an error.
    EXPECT_EQ(Call(F_IsInstanceof, {Val(1.0), ObjectValue(method.pObj)}).v.val, 0.0);
}

TEST(WeakRefs, AliveWhileTheTargetLives)
{
    Made made;
    VXObjectBase* target = made.Struct();
    // The weak ref is an object whose "ref" member holds a further object; both are recorded for
    // freeing.
    const Val weak = Call(F_WeakRefCreate, {ObjectValue(target)});
    ASSERT_EQ(weak.Kind(), VALUE_OBJECT);
    made(weak.v.pObj);
    made(weak.v.pObj->InternalReadVXVar(Code_Variable_Find_Slot_From_Name(weak.v.pObj, "ref"))->pObj);
    EXPECT_EQ(Call(F_WeakRefAlive, {weak}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call(F_WeakRefAlive, {weak}).v.val, 1.0);
    // A plain struct is not a weak ref, so alive answers undefined rather than false.
    EXPECT_TRUE(Call(F_WeakRefAlive, {ObjectValue(made.Struct())}).IsUndefined());

    // Once the target is freed, the same weak ref answers 0.
    made.FreeNow(target);
    EXPECT_EQ(Call(F_WeakRefAlive, {weak}).v.val, 0.0);

    motiontest::ErrorCapture errors;
    Call(F_WeakRefCreate, {Val(4.0)});
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "invalid argument passed to weak_ref_create");
}

TEST(WeakRefs, AnyAliveOverARangeOfAnArray)
{
    Made made;
    VXObjectBase* live = made.Struct();
    VXObjectBase* dying = made.Struct();
    auto weakTo = [&](VXObjectBase* target) {
        Val w = Call(F_WeakRefCreate, {ObjectValue(target)});
        made(w.v.pObj);
        made(w.v.pObj->InternalReadVXVar(Code_Variable_Find_Slot_From_Name(w.v.pObj, "ref"))->pObj);
        return w;
    };
    const Val liveRef = weakTo(live), deadRef = weakTo(dying);
    made.FreeNow(dying);

    // [dead, dead, live, 5]
    Val array;
    CreateArray(&array.v, 0);
    // The array holds dead, dead, live, then the number 5.
    for (const Val* v : {&deadRef, &deadRef, &liveRef}) AddRValueToArray(&array.v, const_cast<RValue*>(&v->v));
    Val five(5.0);
    AddRValueToArray(&array.v, &five.v);

    struct RangeCase {
        const char* what;
        std::vector<Val> extra;  // offset, count
        int expected;            // -1 undefined, else the truth
    };
    // An optional offset and count select the range. A negative offset is added to the count, so
    // -1 with 3 scans the first two elements, both dead. A range holding a non-weakref, an offset
    // past the end, or a count of 0 answers undefined.
    const RangeCase cases[] = {
        {"the whole array holds a number", {}, -1},
        {"two dead references", {0, 2}, 0},
        {"a live one in range", {1, 2}, 1},
        {"a negative offset shortens the count", {-1, 3}, 0},
        {"an offset past the end", {9}, -1},
        {"a count of zero", {0, 0}, -1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Val> args = {array};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Val r = builtintest::CallArgs(F_WeakRefAnyAlive, args);
        if (c.expected < 0) {
            EXPECT_TRUE(r.IsUndefined());
        } else {
            ASSERT_EQ(r.Kind(), VALUE_BOOL);
            EXPECT_EQ(r.v.val, c.expected);
        }
    }
    motiontest::ErrorCapture errors;
    Call(F_WeakRefAnyAlive, {Val(1.0)});
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"first argument to weak_ref_any_alive is not an array"});
    // The array was made by hand, so it is freed by hand.
    dstest::FreeArrays({&array});
}

}  // namespace
