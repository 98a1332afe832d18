// The struct property model: own and inherited lookups through the property callbacks, defining
// properties with their attributes, and deleting them.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "script/variable_names.h"
#include "support/script_error.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_property.h"

namespace {

constexpr uint32_t kAll = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Structs with the default callbacks; freed at the end of the test, structs before prototypes.
class StructProperty : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Last made first: nothing freed is still on the chain of what is freed after it.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) VXObjectBase::Free(*it, false);
        VXObjectBase::FreeAll();
    }
    VXObjectBase* Struct(VXObjectBase* proto = nullptr)
    {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
        obj->m_deleteProperty = JS_DeleteProperty;
        obj->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
        obj->m_prototype = proto;
        m_made.push_back(obj);
        return obj;
    }
    static RValue Real(double d, uint32_t flags)
    {
        RValue v;
        v.val = d;
        v.flags = flags;
        v.kind = VALUE_REAL;
        return v;
    }
    static RValue Own(VXObjectBase* obj, const char* name)
    {
        RValue out;
        JS_GetOwnProperty(obj, &out, name);
        return out;
    }
    static uint32_t OwnKind(VXObjectBase* obj, const char* name)
    {
        RValue out = Own(obj, name);
        return KIND_RValue(&out);
    }

private:
    std::vector<VXObjectBase*> m_made;
};

}  // namespace

TEST_F(StructProperty, LookupsUseTheFirstCallbackOnTheChainAndFindInheritedProperties)
{
    VXObjectBase* proto = Struct();
    proto->Add("sp_inherited", 1.0, 7);
    VXObjectBase* obj = Struct(proto);
    obj->m_getOwnProperty = nullptr;  // the prototype's callback serves, applied to obj itself
    obj->Add("sp_own", 2.0, 5);

    RValue own = Own(obj, "sp_own");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_REAL));
    EXPECT_EQ(own.val, 2.0);
    EXPECT_EQ(own.flags, 5u);
    EXPECT_EQ(OwnKind(obj, "sp_inherited"), uint32_t(VALUE_UNSET));

    RValue found;
    JS_GetProperty(obj, &found, "sp_inherited");
    ASSERT_EQ(KIND_RValue(&found), uint32_t(VALUE_REAL));
    EXPECT_EQ(found.val, 1.0);
    JS_GetProperty(obj, &found, "sp_nowhere");
    EXPECT_EQ(KIND_RValue(&found), uint32_t(VALUE_UNSET));

    // Without a callback anywhere on the chain nothing is found.
    VXObjectBase* bare = Struct();
    bare->m_getOwnProperty = nullptr;
    bare->Add("sp_own", 3.0);
    JS_GetProperty(bare, &found, "sp_own");
    EXPECT_EQ(KIND_RValue(&found), uint32_t(VALUE_UNSET));
    JS_GetProperty(nullptr, &found, "sp_own");
    EXPECT_EQ(KIND_RValue(&found), uint32_t(VALUE_UNSET));
}

TEST_F(StructProperty, DefiningANewPropertyStoresTheDescriptorWithItsAttributes)
{
    VXObjectBase* obj = Struct();
    RValue text;
    SetUndefined(&text);
    text.pRefString = RefString::Create("hi");
    text.kind = VALUE_STRING;
    text.flags = PROPERTY_ENUMERABLE;
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_text", &text, true), 1);
    RValue own = Own(obj, "sp_text");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_STRING));
    EXPECT_STREQ(StringText(&own), "hi");
    EXPECT_EQ(own.flags, uint32_t(PROPERTY_ENUMERABLE));
    EXPECT_EQ(text.pRefString->m_refCount, 2);  // the property holds a reference of its own
    FREE_RValue(&text);

    // Not extensible: refused, 2 with throw and 0 without, nothing raised or stored.
    obj->m_flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    RValue one = Real(1, kAll);
    EXPECT_EQ(testsupport::ErrorOf([&] { EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_new", &one, true), 2); }),
              "<no error>");
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_new", &one, false), 0);
    EXPECT_EQ(OwnKind(obj, "sp_new"), uint32_t(VALUE_UNSET));
}

TEST_F(StructProperty, RedefinitionFollowsTheAttributesOfTheCurrentProperty)
{
    struct Case {
        const char* what;
        uint32_t currentFlags;
        double currentValue;
        RValue desc;
        int result;
        double after;
        uint32_t afterFlags;
    };
    RValue unset;
    SetUnset(&unset);
    RValue boolean = Real(1, 0);
    boolean.kind = VALUE_BOOL;
    const Case cases[] = {
        {"generic descriptor changes nothing", kAll, 4, unset, 1, 4, kAll},
        {"configurable takes anything", kAll, 4, Real(8, 1), 1, 8, 1},
        {"fixed may not become configurable", 4, 4, Real(8, 6), 2, 4, 4},
        {"fixed may not become enumerable", 4, 4, Real(8, 5), 2, 4, 4},
        {"fixed writable takes a new value", 4, 4, Real(8, 4), 1, 8, 4},
        {"fixed read-only refuses a new value", 1, 4, Real(8, 0), 2, 4, 1},
        {"fixed read-only refuses writable", 0, 4, Real(4, 4), 2, 4, 0},
        {"fixed read-only same value may drop enumerable", 1, 4, Real(4, 0), 1, 4, 0},
        {"fixed read-only refuses another kind", 0, 4, boolean, 2, 4, 0},
    };
    for (const Case& c : cases) {
        VXObjectBase* obj = Struct();
        obj->Add("sp_p", c.currentValue, static_cast<int>(c.currentFlags));
        RValue desc = c.desc;
        EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_p", &desc, true), c.result) << c.what;
        RValue own = Own(obj, "sp_p");
        EXPECT_EQ(KIND_RValue(&own), uint32_t(VALUE_REAL)) << c.what;
        EXPECT_EQ(own.val, c.after) << c.what;
        EXPECT_EQ(own.flags, c.afterFlags) << c.what;
    }

    // A non-configurable undefined property counts as absent: any definition goes.
    VXObjectBase* obj = Struct();
    RValue undefined;
    SetUndefined(&undefined);
    obj->Add("sp_u", undefined, 0);
    RValue desc = Real(3, kAll);
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_u", &desc, true), 1);
    EXPECT_EQ(Own(obj, "sp_u").flags, kAll);
}

TEST_F(StructProperty, AccessorsMeetDataPropertiesOnlyWhenConfigurable)
{
    VXObjectBase* accessor = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, false);
    RValue acc;
    acc.pObj = accessor;
    acc.flags = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE;
    acc.kind = VALUE_OBJECT;

    // Data to accessor: enumerable and configurable stay only where both have them.
    VXObjectBase* obj = Struct();
    obj->Add("sp_a", 1.0, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_a", &acc, true), 1);
    RValue own = Own(obj, "sp_a");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(own.pObj, accessor);
    EXPECT_EQ(own.flags, uint32_t(PROPERTY_CONFIGURABLE));

    // Accessor over accessor is a script error.
    RValue again = acc;
    again.flags = 0;
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_DefineOwnProperty_Internal(obj, "sp_a", &again, true); }),
              "these are both accessors i guess??");

    // Not configurable: refused.
    VXObjectBase* fixed = Struct();
    fixed->Add("sp_a", 1.0, PROPERTY_WRITABLE);
    RValue plain = acc;
    plain.flags = 0;
    EXPECT_EQ(JS_DefineOwnProperty_Internal(fixed, "sp_a", &plain, false), 0);
    EXPECT_EQ(OwnKind(fixed, "sp_a"), uint32_t(VALUE_REAL));
    VXObjectBase::Free(accessor, false);
}

TEST_F(StructProperty, DeletingRemovesConfigurablePropertiesOnly)
{
    VXObjectBase* obj = Struct();
    obj->Add("sp_gone", 1.0, PROPERTY_CONFIGURABLE);
    obj->Add("sp_fixed", 2.0, PROPERTY_WRITABLE);
    RValue out;
    SetUnset(&out);

    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_gone", true));
    EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(out.val, 1.0);
    EXPECT_EQ(OwnKind(obj, "sp_gone"), uint32_t(VALUE_UNSET));
    EXPECT_FALSE(obj->HasValue("sp_gone"));

    EXPECT_FALSE(JS_DeleteProperty(obj, &out, "sp_fixed", false));
    EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(Own(obj, "sp_fixed").val, 2.0);
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_DeleteProperty(obj, &out, "sp_fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(Own(obj, "sp_fixed").val, 2.0);

    // A name with no id, and an absent property, delete as true.
    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_name_never_seen_anywhere", true));
    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_gone", true));
    EXPECT_EQ(out.val, 1.0);
}
