// Standard structs, function objects, the method prototype and the text forms of structs and
// methods.
#include <gtest/gtest.h>

#include "support/script_error.h"

#include <string>
#include <vector>
#include "script/variable_names.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"

namespace {

// Frees the objects a test made, at its end: no collector runs in tests.
class Made {
public:
    ~Made()
    {
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
    }
    VXObjectBase* operator()(VXObjectBase* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }

private:
    std::vector<VXObjectBase*> m_objects;
};

RValue ObjectValue(VXObjectBase* obj) { return testsupport::RawObject(obj); }

// The text a toString built-in gives for self.
std::string TextOf(void (*toString)(RValue&, CInstance*, CInstance*, int, RValue*), VXObjectBase* self)
{
    RValue result;
    SetUndefined(&result);
    toString(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
    std::string text = KIND_RValue(&result) == VALUE_STRING && StringText(&result) ? StringText(&result) : "<none>";
    FREE_RValue(&result);
    return text;
}

VXObjectBase* NewStandardStruct()
{
    RValue v;
    SetUndefined(&v);
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

TEST(StandardStruct, IsLinkedToTheSharedObjectPrototype)
{
    Made made;
    VXObjectBase* a = made(NewStandardStruct());
    VXObjectBase* b = made(NewStandardStruct());
    ASSERT_NE(g_VXJSStandardBuiltInObjectPrototype, nullptr);
    EXPECT_EQ(a->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_EQ(b->m_prototype, a->m_prototype);
    EXPECT_STREQ(a->m_class, "Object");
    EXPECT_TRUE(a->IsExtensible());
    EXPECT_EQ(a->m_getOwnProperty, JS_DefaultGetOwnProperty);

    VXObjectBase* proto = g_VXJSStandardBuiltInObjectPrototype;
    EXPECT_EQ(proto->m_prototype, nullptr);
    RValue own;
    JS_DefaultGetOwnProperty(proto, &own, "toString");
    ASSERT_EQ(KIND_RValue(&own), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(own.flags, 6u);
    ASSERT_EQ(own.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(own.pObj)->m_callCpp, F_QSL_Object_prototype_toString);

    // The default lookup finds own members only.
    JS_DefaultGetOwnProperty(a, &own, "toString");
    EXPECT_EQ(KIND_RValue(&own), static_cast<uint32_t>(VALUE_UNSET));
}

TEST(FunctionObject, CarriesItsFunctionLengthAndConstructor)
{
    Made made;
    VXObjectBase* plain = made(JS_SetupFunction(F_QSL_Method_toString, 2, false));
    VXObjectBase* constructor = made(JS_SetupFunction(JS_StandardBuiltInObjectConstructor, 0, true));
    ASSERT_EQ(plain->m_kind, OBJECT_KIND_SCRIPTREF);
    auto* f = static_cast<CScriptRef*>(plain);
    EXPECT_EQ(f->m_callCpp, F_QSL_Method_toString);
    EXPECT_EQ(f->m_hasInstance, HasInstance);
    EXPECT_EQ(f->m_construct, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(constructor)->m_construct, JS_StandardBuiltInObjectConstructor);
    EXPECT_STREQ(f->m_class, "Function");
    EXPECT_EQ(f->m_prototype, JS_Standard_Builtin_Function_Prototype);
    EXPECT_EQ(KIND_RValue(&f->m_boundThis), static_cast<uint32_t>(VALUE_UNSET));
    RValue length;
    JS_DefaultGetOwnProperty(f, &length, "length");
    ASSERT_EQ(KIND_RValue(&length), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(length.val, 2.0);
    EXPECT_EQ(length.flags, 0u);
}

TEST(MethodPrototype, IsMadeOnceAndTakenByEveryMethod)
{
    VXObjectBase* proto = GetMethodPrototype();
    EXPECT_EQ(GetMethodPrototype(), proto);
    EXPECT_STREQ(proto->m_class, "[[Method]]");
    Made made;
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    made(v.pObj);
    EXPECT_EQ(v.pObj->m_prototype, proto);
    EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_SCRIPTREF);

    RValue toString;
    JS_DefaultGetOwnProperty(proto, &toString, "toString");
    ASSERT_EQ(KIND_RValue(&toString), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(static_cast<CScriptRef*>(toString.pObj)->m_callCpp, F_QSL_Method_toString);
    EXPECT_EQ(toString.pObj->m_prototype, JS_Standard_Builtin_Function_Prototype);
}

TEST(TextForm, OfAStructListsItsOwnVariables)
{
    Made made;
    VXObjectBase* empty = made(NewStandardStruct());
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, empty), "{  }");

    VXObjectBase* one = made(NewStandardStruct());
    RValue undefined;
    SetUndefined(&undefined);
    one->Add("a", undefined, 7);
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, one), "{ a : undefined }");

    // Unset cells hold no variable; the prototype's variables are not listed.
    VXObjectBase* two = made(NewStandardStruct());
    two->Add("word", "hi", 0);
    RValue unset;
    SetUnset(&unset);
    two->Add("gone", unset, 0);
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, two), "{ word : hi }");
}

TEST(TextForm, OfAMethodNamesIt)
{
    Made made;
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    made(v.pObj);
    EXPECT_EQ(TextOf(F_QSL_Method_toString, v.pObj), "function");
    static_cast<CScriptRef*>(v.pObj)->m_tag = "sc_move";
    EXPECT_EQ(TextOf(F_QSL_Method_toString, v.pObj), "function sc_move");
    EXPECT_EQ(TextOf(F_QSL_Method_toString, made(NewStandardStruct())), "function");
}

TEST(HasInstance, WalksThePrototypeChainOfTheValue)
{
    Made made;
    VXObjectBase* function = made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
    VXObjectBase* proto = made(NewStandardStruct());
    VXObjectBase* child = made(NewStandardStruct());
    child->m_prototype = proto;

    RValue real;
    real.val = 1;
    real.flags = 0;
    real.kind = VALUE_REAL;
    RValue childValue = ObjectValue(child);
    EXPECT_EQ(HasInstance(function, &real), 0);
    EXPECT_EQ(HasInstance(function, &childValue), 2) << "no instance prototype under key 0";

    RValue* key0 = function->InternalGetVXVar(0);
    *key0 = ObjectValue(proto);
    EXPECT_EQ(HasInstance(function, &childValue), 1);
    RValue protoValue = ObjectValue(proto);
    EXPECT_EQ(HasInstance(function, &protoValue), 0) << "the walk starts at the value's prototype";
}

}  // namespace
