// The struct property model: own and inherited lookups through the property callbacks, defining
// properties with their attributes, and deleting them.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/script_error.h"
#include "value/js_array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_property.h"
#include "value/variable_names.h"

namespace {

// All three attribute bits together; properties created by a put, and members built from a
// descriptor, are expected to carry exactly this set.
constexpr uint32_t kAll = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Structs with the default callbacks; freed at the end of the test, structs before prototypes.
class StructProperty : public ::testing::Test {
protected:
    // Each struct made through Struct is freed here one by one, and FreeAll is called after them,
    // so a test leaves nothing for the next one.
    void TearDown() override
    {
        // Last made first: nothing freed is still on the chain of what is freed after it.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) VXObjectBase::Free(*it, false);
        VXObjectBase::FreeAll();
    }
    // The struct answers lookups, deletes and definitions through the library's default callbacks.
    // It is linked to proto (null ends the chain) and recorded for TearDown. Tests that need a
    // callback missing clear it on the returned object.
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
    // Built field by field with no allocation, so nothing needs freeing; flags carries the
    // property attributes that the callbacks read and store.
    static RValue Real(double d, uint32_t flags)
    {
        RValue v;
        v.val = d;
        v.flags = flags;
        v.kind = VALUE_REAL;
        return v;
    }
    // Looks at the object's own members only, without the prototype chain, so an inherited or
    // absent name gives an unset value.
    static RValue Own(VXObjectBase* obj, const char* name)
    {
        RValue out;
        JS_GetOwnProperty(obj, &out, name);
        return out;
    }
    // Reduces the result to its kind, so callers can compare it with the VALUE_* constants.
    static uint32_t OwnKind(VXObjectBase* obj, const char* name)
    {
        RValue out = Own(obj, name);
        return KIND_RValue(&out);
    }

private:
    // Every struct made for the current test, in creation order.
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

    // The attributes come back in flags unchanged: 5 was stored and 5 is read back.
    RValue own = Own(obj, "sp_own");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_REAL));
    EXPECT_EQ(own.val, 2.0);
    EXPECT_EQ(own.flags, 5u);
    // Own lookup stops at obj even though proto has the name.
    EXPECT_EQ(OwnKind(obj, "sp_inherited"), uint32_t(VALUE_UNSET));

    RValue found;
    // The chain lookup moves on to proto when obj has no own member of that name. A name absent
    // all along the chain gives unset, not undefined.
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
    // A null object is accepted and also gives unset.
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
    // On an extensible struct the definition returns 1 and stores the value with the descriptor's
    // flags as its attributes. The string record is shared rather than copied, so two references
    // point at it.
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_text", &text, true), 1);
    RValue own = Own(obj, "sp_text");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_STRING));
    EXPECT_STREQ(StringText(&own), "hi");
    EXPECT_EQ(own.flags, uint32_t(PROPERTY_ENUMERABLE));
    EXPECT_EQ(text.pRefString->m_refCount, 2);  // the property holds a reference of its own
    // Drops the test's own reference; the property's reference keeps the string alive until its
    // struct is freed.
    FREE_RValue(&text);

    // Not extensible: refused, 2 with throw and 0 without, nothing raised or stored.
    obj->m_flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    RValue one = Real(1, kAll);
    // The inner expectation checks the return of 2. The outer one checks that no script error
    // escaped, which ErrorOf reports as "<no error>".
    EXPECT_EQ(testsupport::ErrorOf([&] { EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_new", &one, true), 2); }),
              "<no error>");
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_new", &one, false), 0);
    EXPECT_EQ(OwnKind(obj, "sp_new"), uint32_t(VALUE_UNSET));
}

// Each case puts "sp_p" on a fresh struct with a current value and flags, then redefines it with
// desc and throw set. It checks the return (1 accepted, 2 refused) and what the property holds
// afterwards. A refusal leaves both value and flags as they were.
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
    // An unset descriptor is the generic shape: it carries no value, so the first case keeps 4 and
    // all of its attributes.
    RValue unset;
    SetUnset(&unset);
    // A bool holding 1 differs from the stored real 4 in kind as well as value, so the last case
    // is refused.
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
        // Copied because the define call takes a non-const pointer and the table is const.
        RValue desc = c.desc;
        EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_p", &desc, true), c.result) << c.what;
        RValue own = Own(obj, "sp_p");
        // Every case expects a real afterwards, the bool case included, because the refusal keeps
        // the stored kind.
        EXPECT_EQ(KIND_RValue(&own), uint32_t(VALUE_REAL)) << c.what;
        EXPECT_EQ(own.val, c.after) << c.what;
        EXPECT_EQ(own.flags, c.afterFlags) << c.what;
    }

    // A non-configurable undefined property counts as absent: any definition goes.
    VXObjectBase* obj = Struct();
    RValue undefined;
    SetUndefined(&undefined);
    // Added with flags 0, so it is neither configurable nor writable. A definition carrying all
    // attributes is still accepted and replaces the flags.
    obj->Add("sp_u", undefined, 0);
    RValue desc = Real(3, kAll);
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_u", &desc, true), 1);
    EXPECT_EQ(Own(obj, "sp_u").flags, kAll);
}

TEST_F(StructProperty, AccessorsMeetDataPropertiesOnlyWhenConfigurable)
{
    VXObjectBase* accessor = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, false);
    // A property value that names the accessor object; its flags are the attributes the definition
    // asks for.
    RValue acc;
    acc.pObj = accessor;
    acc.flags = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE;
    acc.kind = VALUE_OBJECT;

    // Data to accessor: enumerable and configurable stay only where both have them.
    VXObjectBase* obj = Struct();
    obj->Add("sp_a", 1.0, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    // Worked through: the current property is configurable and writable, and the request is
    // enumerable and configurable. Keeping only the enumerable and configurable bits present in
    // both leaves configurable. Writable is not kept, so the stored flags are
    // PROPERTY_CONFIGURABLE alone.
    EXPECT_EQ(JS_DefineOwnProperty_Internal(obj, "sp_a", &acc, true), 1);
    RValue own = Own(obj, "sp_a");
    ASSERT_EQ(KIND_RValue(&own), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(own.pObj, accessor);
    EXPECT_EQ(own.flags, uint32_t(PROPERTY_CONFIGURABLE));

    // Accessor over accessor is a script error.
    RValue again = acc;
    // sp_a now holds the accessor stored above, so defining another accessor over it takes the
    // both-accessors path and raises the message checked below.
    again.flags = 0;
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_DefineOwnProperty_Internal(obj, "sp_a", &again, true); }),
              "these are both accessors i guess??");

    // Not configurable: refused.
    VXObjectBase* fixed = Struct();
    fixed->Add("sp_a", 1.0, PROPERTY_WRITABLE);
    RValue plain = acc;
    plain.flags = 0;
    // Throw is off, so the refusal is a 0 return with no error, and the real stays in place.
    EXPECT_EQ(JS_DefineOwnProperty_Internal(fixed, "sp_a", &plain, false), 0);
    EXPECT_EQ(OwnKind(fixed, "sp_a"), uint32_t(VALUE_REAL));
    // Allocated directly rather than through Struct, so the test frees it itself.
    VXObjectBase::Free(accessor, false);
}

TEST_F(StructProperty, DeletingRemovesConfigurablePropertiesOnly)
{
    VXObjectBase* obj = Struct();
    obj->Add("sp_gone", 1.0, PROPERTY_CONFIGURABLE);
    obj->Add("sp_fixed", 2.0, PROPERTY_WRITABLE);
    RValue out;
    SetUnset(&out);

    // A successful delete returns true and also writes a bool true into out.
    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_gone", true));
    EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(out.val, 1.0);
    EXPECT_EQ(OwnKind(obj, "sp_gone"), uint32_t(VALUE_UNSET));
    // The struct's own storage is checked too: the member is removed, not merely made unset.
    EXPECT_FALSE(obj->HasValue("sp_gone"));

    // A non-configurable member with strict off gives a false return and a bool false in out, and
    // leaves the value untouched.
    EXPECT_FALSE(JS_DeleteProperty(obj, &out, "sp_fixed", false));
    EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(Own(obj, "sp_fixed").val, 2.0);
    // With strict on, the same refusal raises this message instead, again leaving the value
    // untouched.
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_DeleteProperty(obj, &out, "sp_fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(Own(obj, "sp_fixed").val, 2.0);

    // A name with no id, and an absent property, delete as true.
    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_name_never_seen_anywhere", true));
    // The second delete of an already removed name succeeds as well, and rewrites out to true.
    EXPECT_TRUE(JS_DeleteProperty(obj, &out, "sp_gone", true));
    EXPECT_EQ(out.val, 1.0);
}

namespace {

// Record of the last getter call: how many calls there were, the self and other instances it
// received, and its argument count.
int g_getterCalls = 0;
VXObjectBase* g_getterSelf = nullptr;
VXObjectBase* g_getterOther = nullptr;
int g_getterArgc = -1;
// Native getter in the JSNativeFunction shape: it records each call and always returns the real
// 42.
void Getter(RValue& result, CInstance* self, CInstance* other, int argc, RValue*)
{
    ++g_getterCalls;
    g_getterSelf = reinterpret_cast<VXObjectBase*>(self);
    g_getterOther = reinterpret_cast<VXObjectBase*>(other);
    g_getterArgc = argc;
    result.val = 42;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

// Record of the last setter call: the number in its first argument, the self instance and the
// argument count.
double g_setValue = 0;
int g_setterArgc = -1;
VXObjectBase* g_setterSelf = nullptr;
// Reads args[0] without checking argc, so it needs at least one argument, as the put path passes
// (argc 1 is expected).
void Setter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_setterSelf = reinterpret_cast<VXObjectBase*>(self);
    g_setterArgc = argc;
    g_setValue = args[0].val;
}

// Accessor objects and their method objects, freed with the fixture's structs.
class StructAccessors : public StructProperty {
protected:
    // The globals outlive a single test, so they are reset first. Script errors are made to throw
    // so ErrorOf can catch them.
    void SetUp() override
    {
        g_getterCalls = 0;
        g_getterSelf = g_getterOther = g_setterSelf = nullptr;
        g_getterArgc = g_setterArgc = -1;
        g_setValue = 0;
        testsupport::ScriptErrorsThrow();
    }
    // Accessor and method objects are freed in reverse creation order, before the base frees the
    // structs.
    void TearDown() override
    {
        for (auto it = m_extra.rbegin(); it != m_extra.rend(); ++it) VXObjectBase::Free(*it, false);
        StructProperty::TearDown();
    }
    // Wraps fn in a script-ref method object whose call runs the native function, and queues it
    // for teardown.
    VXObjectBase* Method(JSNativeFunction fn)
    {
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        static_cast<CScriptRef*>(v.pObj)->m_callCpp = fn;
        m_extra.push_back(v.pObj);
        return v.pObj;
    }
    // An accessor property value made by "@@NewProperty@@" (null: no such function).
    RValue Accessor(JSNativeFunction getter, JSNativeFunction setter, uint32_t flags)
    {
        // F_JSNewProperty takes the setter as its first argument and the getter as its second. The
        // accessor it returns keeps the getter in cell 0 and the setter in cell 1, as the unset
        // calls below and the later "get"/"set" checks show.
        RValue args[2] = {testsupport::RawObject(setter ? Method(setter) : nullptr),
                          testsupport::RawObject(getter ? Method(getter) : nullptr)};
        if (!setter) SetUndefined(&args[0]);
        if (!getter) SetUndefined(&args[1]);
        RValue result;
        SetUndefined(&result);
        F_JSNewProperty(result, nullptr, nullptr, 2, args);
        m_extra.push_back(result.pObj);
        // "@@NewProperty@@" fills both keys; a missing function is an empty key, as a descriptor
        // struct without "get" or "set" makes it.
        if (!getter) SetUnset(result.pObj->InternalGetVXVar(0));
        if (!setter) SetUnset(result.pObj->InternalGetVXVar(1));
        // The flags on the returned value become the attributes of the property it defines.
        result.flags = flags;
        return result;
    }
    // Queues an object made by the code under test for teardown and passes it back, so calls can
    // be wrapped inline.
    VXObjectBase* Track(VXObjectBase* obj)
    {
        m_extra.push_back(obj);
        return obj;
    }

private:
    std::vector<VXObjectBase*> m_extra;
};

}  // namespace

TEST_F(StructAccessors, GetRunsTheGetterOnTheObjectWhosePropertyIsRead)
{
    VXObjectBase* proto = Struct();
    RValue acc = Accessor(Getter, nullptr, kAll);
    // Accessors are installed through JS_DefineOwnProperty; 1 means the definition was accepted.
    ASSERT_EQ(JS_DefineOwnProperty(proto, "sp_acc", &acc, true), 1);
    VXObjectBase* obj = Struct(proto);

    RValue out;
    // The getter gets obj as both self and other and no arguments, and its result becomes the
    // value read.
    F_JS_Object_Get(obj, &out, "sp_acc");
    EXPECT_EQ(KIND_RValue(&out), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, 42.0);
    EXPECT_EQ(g_getterSelf, obj);  // not the prototype that holds the accessor
    EXPECT_EQ(g_getterOther, obj);
    EXPECT_EQ(g_getterArgc, 0);

    // A setter-only accessor reads as undefined; plain properties and absent names as they are.
    RValue setterOnly = Accessor(nullptr, Setter, kAll);
    // Defined on obj itself, with no getter cell, so reading it gives undefined without calling
    // any function.
    JS_DefineOwnProperty(obj, "sp_set_only", &setterOnly, true);
    F_JS_Object_Get(obj, &out, "sp_set_only");
    EXPECT_EQ(KIND_RValue(&out), uint32_t(VALUE_UNDEFINED));
    obj->Add("sp_plain", 5.0, 7);
    F_JS_Object_Get(obj, &out, "sp_plain");
    EXPECT_EQ(out.val, 5.0);
    F_JS_Object_Get(obj, &out, "sp_nothing_here");
    EXPECT_EQ(KIND_RValue(&out), uint32_t(VALUE_UNSET));
    // Only the first read reached the getter; the setter-only, plain and absent reads did not.
    EXPECT_EQ(g_getterCalls, 1);

    // JS_HasProperty finds inherited accessors and own data alike, and is false only for a name
    // absent everywhere.
    EXPECT_TRUE(JS_HasProperty(obj, "sp_acc"));
    EXPECT_TRUE(JS_HasProperty(obj, "sp_plain"));
    EXPECT_FALSE(JS_HasProperty(obj, "sp_nothing_here"));
}

TEST_F(StructAccessors, PutKeepsAttributesCreatesWithAllAndRunsInheritedSetters)
{
    VXObjectBase* proto = Struct();
    RValue acc = Accessor(Getter, Setter, kAll);
    JS_DefineOwnProperty(proto, "sp_acc", &acc, true);
    VXObjectBase* obj = Struct(proto);

    RValue nine = Real(9, 0);
    // A put of a new name creates an own property with all three attributes and ignores the 0
    // flags on the value put.
    JS_Object_Put(obj, &nine, "sp_new", true);
    EXPECT_EQ(Own(obj, "sp_new").val, 9.0);
    EXPECT_EQ(Own(obj, "sp_new").flags, kAll);

    obj->Add("sp_kept", 1.0, PROPERTY_WRITABLE | PROPERTY_ENUMERABLE);
    // A put over an existing writable property replaces only the value; its attributes stay as
    // they were.
    JS_Object_Put(obj, &nine, "sp_kept", true);
    EXPECT_EQ(Own(obj, "sp_kept").val, 9.0);
    EXPECT_EQ(Own(obj, "sp_kept").flags, uint32_t(PROPERTY_WRITABLE | PROPERTY_ENUMERABLE));

    // The inherited accessor's setter runs on obj with the value; obj gets no own property.
    RValue three = Real(3, 0);
    JS_Object_Put(obj, &three, "sp_acc", true);
    // The setter receives the put value as its single argument.
    EXPECT_EQ(g_setValue, 3.0);
    EXPECT_EQ(g_setterSelf, obj);
    EXPECT_EQ(g_setterArgc, 1);
    EXPECT_EQ(OwnKind(obj, "sp_acc"), uint32_t(VALUE_UNSET));

    // A read-only property refuses silently, or with "NoMessage".
    obj->Add("sp_ro", 1.0, PROPERTY_ENUMERABLE);
    // With strict off the refusal is silent and the old value stays.
    JS_Object_Put(obj, &three, "sp_ro", false);
    EXPECT_EQ(Own(obj, "sp_ro").val, 1.0);
    // With strict on, the same put raises "NoMessage".
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_Object_Put(obj, &three, "sp_ro", true); }), "NoMessage");

    // Strings put keep a reference of their own.
    HeldRValue text;
    VXCreateString(&text.value, "put");
    JS_Object_Put(obj, &text.value, "sp_text", true);
    const RValue putText = Own(obj, "sp_text");
    EXPECT_STREQ(StringText(&putText), "put");
    // Two references: the held value's own, and the one the stored property took.
    EXPECT_EQ(text.value.pRefString->m_refCount, 2);
}

TEST_F(StructAccessors, CanPutTable)
{
    VXObjectBase* proto = Struct();
    RValue inheritedNoSetter = Accessor(Getter, nullptr, kAll);
    JS_DefineOwnProperty(proto, "sp_inh_acc", &inheritedNoSetter, true);
    proto->Add("sp_inh_ro", 1.0, 0);
    proto->Add("sp_inh_rw", 1.0, PROPERTY_WRITABLE);
    VXObjectBase* obj = Struct(proto);
    RValue ownNoSetter = Accessor(Getter, nullptr, kAll);
    RValue ownSetter = Accessor(nullptr, Setter, kAll);
    JS_DefineOwnProperty(obj, "sp_own_get", &ownNoSetter, true);
    JS_DefineOwnProperty(obj, "sp_own_set", &ownSetter, true);
    obj->Add("sp_own_ro", 1.0, PROPERTY_CONFIGURABLE);
    obj->Add("sp_own_rw", 1.0, PROPERTY_WRITABLE);
    RValue undefined;
    SetUndefined(&undefined);
    obj->Add("sp_own_undef", undefined, 0);

    struct Row {
        const char* name;
        bool extensible;
        bool expected;
    };
    // Each row sets obj's extensible flag, then asks JS_CanPut about the name. Own properties
    // decide by themselves: a getter-only accessor and read-only data give false, while a setter
    // accessor, writable data and the undefined non-configurable member give true. Inherited and
    // missing names follow extensibility, except the inherited writable data, which gives true
    // even on a non-extensible obj.
    const Row rows[] = {
        {"sp_own_get", true, false},  {"sp_own_set", true, true},     {"sp_own_ro", true, false},
        {"sp_own_rw", true, true},    {"sp_inh_acc", true, true},     {"sp_inh_acc", false, false},
        {"sp_inh_ro", true, false},   {"sp_inh_rw", false, true},     {"sp_none", true, true},
        {"sp_none", false, false},    {"sp_own_undef", true, true},
    };
    for (const Row& r : rows) {
        if (r.extensible) obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        else obj->m_flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
        EXPECT_EQ(JS_CanPut(obj, r.name), r.expected) << r.name << " extensible " << r.extensible;
    }
    // Restored so that the put below fails because of the getter-only accessor, not because of
    // extensibility.
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    RValue one = Real(1, 0);
    // A strict put on an own getter-only accessor raises "NoMessage", like a read-only data
    // property.
    EXPECT_EQ(testsupport::ErrorOf([&] { JS_Object_Put(obj, &one, "sp_own_get", true); }), "NoMessage");

    // Without a setter the assignment is ignored and the accessor stays.
    VXObjectBase* bare = Struct();
    RValue getterOnly = Accessor(Getter, nullptr, kAll);
    JS_DefineOwnProperty(bare, "sp_g", &getterOnly, true);
    // Strict is off here, so nothing is raised, and the check below confirms the accessor was not
    // replaced by data.
    JS_Object_Put(bare, &one, "sp_g", false);
    const RValue stays = Own(bare, "sp_g");
    EXPECT_TRUE(JS_IsAccessorDescriptor(&stays));
}

TEST_F(StructAccessors, DescriptorShapesAndConversions)
{
    RValue acc = Accessor(Getter, Setter, 0);
    RValue unset;
    SetUnset(&unset);
    RValue real = Real(1, 0);
    RValue plainObject = testsupport::RawObject(Struct());
    // The value from Accessor is an accessor descriptor, unset is the generic shape, and a real or
    // a plain struct object is data, so a plain object is never taken for an accessor.
    EXPECT_TRUE(JS_IsAccessorDescriptor(&acc));
    EXPECT_FALSE(JS_IsDataDescriptor(&acc));
    EXPECT_TRUE(JS_IsGenericDescriptor(&unset));
    EXPECT_FALSE(JS_IsDataDescriptor(&unset));
    EXPECT_TRUE(JS_IsDataDescriptor(&real));
    EXPECT_TRUE(JS_IsDataDescriptor(&plainObject));
    EXPECT_FALSE(JS_IsAccessorDescriptor(&plainObject));

    // {value: 5, writable: true, enumerable: false}
    VXObjectBase* src = Struct();
    src->Add("value", 5.0, 7);
    src->Add("writable", true, 7);
    src->Add("enumerable", false, 7);
    RValue srcValue = testsupport::RawObject(src);
    RValue desc;
    SetUnset(&desc);
    // 0 means success. desc becomes the value 5 itself, with flags built from the fields: writable
    // from true, enumerable off from false, configurable absent, leaving PROPERTY_WRITABLE alone.
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&desc, &srcValue), 0);
    EXPECT_EQ(KIND_RValue(&desc), uint32_t(VALUE_REAL));
    EXPECT_EQ(desc.val, 5.0);
    EXPECT_EQ(desc.flags, uint32_t(PROPERTY_WRITABLE));

    // {writable: false, get: f} is refused: "writable" is a data field even when false.
    VXObjectBase* mixed = Struct();
    mixed->Add("writable", false, 7);
    mixed->Add("get", Method(Getter), 7);
    RValue mixedValue = testsupport::RawObject(mixed);
    // A data field and an accessor field together make the descriptor invalid, reported as 1.
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&desc, &mixedValue), 1);

    // {get: undefined}: an accessor whose getter cell holds no method; reading gives undefined.
    VXObjectBase* undefGet = Struct();
    RValue undefined;
    SetUndefined(&undefined);
    undefGet->Add("get", undefined, 7);
    undefGet->Add("configurable", true, 7);
    RValue undefGetValue = testsupport::RawObject(undefGet);
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&desc, &undefGetValue), 0);
    ASSERT_TRUE(JS_IsAccessorDescriptor(&desc));
    Track(desc.pObj);
    EXPECT_EQ(desc.flags, uint32_t(PROPERTY_CONFIGURABLE));
    // Cell 0 is the getter cell; it has the accessor kind but no method object in it.
    const RValue* getterCell = desc.pObj->InternalReadVXVar(0);
    ASSERT_NE(getterCell, nullptr);
    EXPECT_EQ(getterCell->kind, uint32_t(VALUE_ACCESSOR));
    EXPECT_EQ(getterCell->pObj, nullptr);
    VXObjectBase* holder = Struct();
    EXPECT_EQ(JS_DefineOwnProperty(holder, "sp_x", &desc, true), 1);
    RValue out;
    F_JS_Object_Get(holder, &out, "sp_x");
    // Reading such a property gives undefined, just as a setter-only accessor does.
    EXPECT_EQ(KIND_RValue(&out), uint32_t(VALUE_UNDEFINED));

    // A non-descriptor, and a "get" of a kind outside the struct model.
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&desc, &real), 1);
    VXObjectBase* badGet = Struct();
    // A real is no object and is refused with 1 (above). A null pointer under "get" is neither
    // undefined nor a method object, so the callable check raises an error instead of returning.
    badGet->Add("get", static_cast<void*>(nullptr), 7);
    RValue badGetValue = testsupport::RawObject(badGet);
    EXPECT_EQ(testsupport::ErrorOf([&] { F_JS_ToPropertyDescriptor(&desc, &badGetValue); }),
              "unhandled type for JS_IsCallable 3");

    // From a descriptor: undefined stays undefined; a data descriptor gives its four fields.
    RValue from;
    SetUndefined(&from);
    // Undefined goes in and undefined comes out; no object is made.
    F_JS_FromPropertyDescriptor(&from, &undefined);
    EXPECT_EQ(KIND_RValue(&from), uint32_t(VALUE_UNDEFINED));
    RValue data = Real(8, PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
    F_JS_FromPropertyDescriptor(&from, &data);
    ASSERT_EQ(KIND_RValue(&from), uint32_t(VALUE_OBJECT));
    Track(from.pObj);
    struct Field {
        const char* name;
        uint32_t kind;
        double value;
    };
    // The data descriptor 8 with writable and configurable turns into four members. The bools hold
    // 1 or 0, and each member carries all attributes itself.
    const Field fields[] = {{"value", VALUE_REAL, 8},
                            {"writable", VALUE_BOOL, 1},
                            {"enumerable", VALUE_BOOL, 0},
                            {"configurable", VALUE_BOOL, 1}};
    for (const Field& f : fields) {
        RValue v = Own(from.pObj, f.name);
        EXPECT_EQ(KIND_RValue(&v), f.kind) << f.name;
        EXPECT_EQ(v.val, f.value) << f.name;
        EXPECT_EQ(v.flags, kAll) << f.name;
    }
    // The accessor form gives "get" and "set" members that hold the very method objects in cells 0
    // and 1. enumerable is false because acc has flags 0.
    F_JS_FromPropertyDescriptor(&from, &acc);
    ASSERT_EQ(KIND_RValue(&from), uint32_t(VALUE_OBJECT));
    Track(from.pObj);
    EXPECT_EQ(Own(from.pObj, "get").pObj, acc.pObj->InternalReadVXVar(0)->pObj);
    EXPECT_EQ(Own(from.pObj, "set").pObj, acc.pObj->InternalReadVXVar(1)->pObj);
    EXPECT_EQ(Own(from.pObj, "enumerable").val, 0.0);

    // The RV form takes its name from a string value.
    VXObjectBase* target = Struct();
    HeldRValue name;
    VXCreateString(&name.value, "sp_rv");
    RValue two = Real(2, kAll);
    // The string's text becomes the property name, with the same 1 as the plain form.
    EXPECT_EQ(JS_DefineOwnPropertyRV(target, &name.value, &two, true), 1);
    EXPECT_EQ(Own(target, "sp_rv").val, 2.0);
    // A real as the name is refused with 2.
    EXPECT_EQ(JS_DefineOwnPropertyRV(target, &two, &two, true), 2);
}

namespace {
// Natives for JS_SetupProperty: the getter always returns 1, and the setter stores its first
// argument in g_setValue.
void CppGetter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.val = 1;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
void CppSetter(RValue&, CInstance*, CInstance*, int, RValue* args) { g_setValue = args[0].val; }
}  // namespace

TEST_F(StructAccessors, SetupPropertyMakesFunctionObjects)
{
    // JS_SetupProperty wraps each native function in an object of class "Function" and places them
    // in the getter (0) and setter (1) cells of an accessor object.
    VXObjectBase* accessor = Track(JS_SetupProperty(CppGetter, CppSetter));
    EXPECT_EQ(accessor->m_kind, OBJECT_KIND_ACCESSOR);
    for (int key : {0, 1}) {
        const RValue* cell = accessor->InternalReadVXVar(key);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, uint32_t(VALUE_ACCESSOR));
        ASSERT_NE(cell->pObj, nullptr);
        // The function objects are queued apart from the accessor, so each of them is freed at
        // teardown.
        Track(cell->pObj);
        EXPECT_STREQ(cell->pObj->m_class, "Function");
    }
    VXObjectBase* obj = Struct();
    RValue acc = testsupport::RawObject(accessor);
    acc.flags = kAll;
    JS_DefineOwnProperty(obj, "sp_native", &acc, true);
    RValue out;
    // Reads and puts go through the wrapped natives: 1 comes from CppGetter, and 6 reaches
    // CppSetter.
    F_JS_Object_Get(obj, &out, "sp_native");
    EXPECT_EQ(out.val, 1.0);
    RValue six = Real(6, 0);
    JS_Object_Put(obj, &six, "sp_native", true);
    EXPECT_EQ(g_setValue, 6.0);
}

TEST_F(StructAccessors, ArgumentsObjectsDeleteAndPutTheirElements)
{
    RValue args[3] = {Real(1, 0), Real(2, 0), Real(3, 0)};
    RValue made;
    SetUndefined(&made);
    CreateArgumentsObject(made, nullptr, 3, args, true);
    ASSERT_EQ(KIND_RValue(&made), uint32_t(VALUE_OBJECT));
    VXObjectBase* arguments = made.pObj;
    // Cell 1 of the arguments object holds the object that stores the elements by index.
    const RValue* key = ObjectVarReadCell(arguments, 1);
    ASSERT_NE(key, nullptr);
    VXObjectBase* store = key->pObj;
    Track(store);
    Track(arguments);
    // Reads element i straight from the store, without the property callbacks.
    auto element = [&](int i) { return *ObjectVarReadCell(store, i); };

    RValue out;
    SetUnset(&out);
    struct Row {
        const char* name;
        bool deleted;
    };
    // "3" is past the three elements; a huge index never wraps into range.
    const Row rows[] = {{"3", false}, {"18446744073709551617", false}, {"1", true}};
    for (const Row& r : rows) {
        // Even with strict on, the out-of-range names return false without raising; out holds a
        // bool in every row.
        EXPECT_EQ(JS_DeleteProperty(arguments, &out, r.name, true), r.deleted) << r.name;
        EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL)) << r.name;
    }
    // Deleting "1" leaves element 1 undefined in place. Later elements do not shift, so element 2
    // still reads 3.
    EXPECT_EQ(KIND_RValue(&ObjectVarReadCell(store, 1)[0]), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(element(2).val, 3.0);

    // Put of an index name writes the element.
    RValue nine = Real(9, 0);
    // "0" is read as an index and written into the store, not added as a member.
    JS_Object_Put(arguments, &nine, "0", true);
    EXPECT_EQ(element(0).val, 9.0);
}
