// Maps and lists to JSON and back, checked against python3's json module.
#include <gtest/gtest.h>

#include <json-c/json.h>
#include <cmath>
#include <cstring>
#include <string>
#include "ds/json_conversion.h"
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"

using namespace dstest;

namespace {

// python3's canonical form of a JSON text: keys sorted, no spaces.
const char* const kCanonical =
    "import json, sys\n"
    "print(json.dumps(json.loads(sys.stdin.read()), sort_keys=True, separators=(',', ':')), end='')\n";

class JsonConversion : public DsTest {
protected:
    // Puts a new list in the first free list slot; the pool holds it from then on, so teardown
    // frees it.
    int NewList()
    {
        const int slot = FindFreeDsListIndex();
        thelists.m_pEntries[slot] = new CDS_List();
        return slot;
    }
    CDS_Map* Map(int h) { return themaps.m_pEntries[h]; }
    CDS_List* List(int h) { return thelists.m_pEntries[h]; }
    std::string ToJson(int map)
    {
        char* text = nullptr;
        DSMapToJSON(map, &text);
        std::string out = text != nullptr ? text : "<none>";
        MemoryManager::Free(text);
        return out;
    }
    // A nested reference is the handle as a real, with the nesting flag OR-ed into its kind bits.
    static RValue Nested(int handle, uint32_t mark)
    {
        RValue v = testsupport::RawReal(handle);
        v.kind |= mark;
        return v;
    }
    const RValue* Value(int map, const char* key)
    {
        Val k(key);
        MapStore* s = Map(map)->Find(&k.v);
        return s != nullptr ? &s->m_value : nullptr;
    }
};

TEST_F(JsonConversion, MapsListsAndEveryKindReadAsPythonExpects)
{
    const int top = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    const int inner = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    const int list = NewList();
    const int deeper = NewList();
    CDS_Map* m = Map(top);
    auto add = [m](const char* key, RValue value) {
        Val k(key);
        m->Add(&k.v, &value);
    };
    Val text("quote \" slash / tab \t snow \xE2\x98\x83");
    add("text", text.v);
    add("one", testsupport::RawReal(1.0));
    add("half", testsupport::RawReal(0.5));
    add("nan", testsupport::RawReal(std::nan("")));
    add("inf", testsupport::RawReal(-HUGE_VAL));
    add("yes", testsupport::RawReal(1.0, VALUE_BOOL));
    add("i32", testsupport::RawInt32(-7));
    RValue big = testsupport::MakeRaw(VALUE_INT64);
    big.v64 = (int64_t(1) << 53) + 1;
    add("big", big);
    RValue exact = testsupport::MakeRaw(VALUE_INT64);
    exact.v64 = int64_t(1) << 40;
    add("exact", exact);
    add("nothing", testsupport::MakeRaw(VALUE_UNDEFINED));
    add("inner", Nested(inner, DS_FLAG_NESTED_MAP));
    add("list", Nested(list, DS_FLAG_NESTED_LIST));
    // Handle 999 names no map, so "gone" is written as null.
    add("gone", Nested(999, DS_FLAG_NESTED_MAP));
    // A real key of 5 is written as the string key "5".
    Val k(5);
    RValue five = testsupport::RawReal(5.0);
    m->Add(&k.v, &five);
    Val innerKey("deep");
    Val innerValue("x");
    Map(inner)->Add(&innerKey.v, &innerValue.v);
    RValue two = testsupport::RawReal(2.0);
    List(list)->Add(&two);
    RValue undefined = testsupport::MakeRaw(VALUE_UNDEFINED);
    List(list)->Add(&undefined);
    RValue nested = Nested(deeper, DS_FLAG_NESTED_LIST);
    List(list)->Add(&nested);

    const std::string json = ToJson(top);
    EXPECT_NE(json.find("\"one\": 1.0"), std::string::npos) << "json-c's spaced form, reals with .0: " << json;
    EXPECT_EQ(testsupport::Python(kCanonical, json),
              "{\"5\":5.0,\"big\":\"@i64@20000000000001$i64$\",\"exact\":1099511627776.0,\"gone\":null,"
              "\"half\":0.5,\"i32\":-7,\"inf\":\"@@-infinity$$\",\"inner\":{\"deep\":\"x\"},"
              "\"list\":[2.0,null,[]],\"nan\":\"@@nan$$\",\"nothing\":null,\"one\":1.0,"
              "\"text\":\"quote \\\" slash / tab \\t snow \\u2603\",\"yes\":true}")
        << json;
}

TEST_F(JsonConversion, ReadsWhatPythonWrites)
{
    const std::string json = testsupport::Python(
        "import json\n"
        "print(json.dumps({'s': 'snow \\u2603 / \"q\"', 'n': None, 't': True, 'f': False, 'r': 2.5,"
        " 'i': 12, 'huge': 99999999999, 'nan': '@@nan$$', 'i64': '@i64@20000000000001$i64$',"
        " 'o': {'a': [1, None, {'b': []}]}}))\n",
        "");
    ASSERT_FALSE(json.empty());
    // Passing −1 as the second argument makes a new map and returns its handle.
    const int h = JSONToDSMap(json.c_str(), -1);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(StringText(Value(h, "s")), "snow \xE2\x98\x83 / \"q\"");
    EXPECT_EQ(Value(h, "n")->kind, VALUE_PTR) << "JSON null in an object is the null pointer";
    EXPECT_EQ(Value(h, "n")->ptr, nullptr);
    EXPECT_EQ(Value(h, "t")->kind, VALUE_REAL);
    EXPECT_EQ(Value(h, "t")->val, 1.0);
    EXPECT_EQ(Value(h, "f")->val, 0.0);
    EXPECT_EQ(Value(h, "r")->val, 2.5);
    EXPECT_EQ(Value(h, "i")->val, 12.0);
    EXPECT_EQ(Value(h, "huge")->val, 2147483647.0) << "integers are clamped to 32 bits";
    EXPECT_TRUE(std::isnan(Value(h, "nan")->val));
    EXPECT_EQ(Value(h, "i64")->kind, VALUE_INT64);
    EXPECT_EQ(Value(h, "i64")->v64, (int64_t(1) << 53) + 1);
    const RValue* o = Value(h, "o");
    // The nested map and nested list are marked by flags above KIND_MASK, with the handle in val.
    ASSERT_EQ(o->kind & ~KIND_MASK, DS_FLAG_NESTED_MAP);
    const int inner = static_cast<int>(o->val);
    const RValue* a = Value(inner, "a");
    ASSERT_EQ(a->kind & ~KIND_MASK, DS_FLAG_NESTED_LIST);
    CDS_List* list = List(static_cast<int>(a->val));
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->GetValue(0)->val, 1.0);
    EXPECT_EQ(list->GetValue(1)->kind, VALUE_UNDEFINED) << "JSON null in an array is undefined";
    EXPECT_EQ(list->GetValue(2)->kind & ~KIND_MASK, DS_FLAG_NESTED_MAP);
    // And back: the document with its bools and integers turned into reals.
    EXPECT_EQ(testsupport::Python(kCanonical, ToJson(h)),
              "{\"f\":0.0,\"huge\":2147483647.0,\"i\":12.0,\"i64\":\"@i64@20000000000001$i64$\",\"n\":null,"
              "\"nan\":\"@@nan$$\",\"o\":{\"a\":[1.0,null,{\"b\":[]}]},\"r\":2.5,"
              "\"s\":\"snow \\u2603 / \\\"q\\\"\",\"t\":1.0}");
    // Destroying the top map takes every nested structure with it.
    Call(F_DsMapDestroy, {h});
    // The handle of the nested map no longer names a map.
    EXPECT_EQ(Num(Call(F_DsExists, {inner, 1})), 0);
}

TEST_F(JsonConversion, StructsInsideMaps)
{
    VXObjectBase* proto = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // obj reads through proto, so members of both are written.
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    obj->m_prototype = proto;
    proto->Add("shared", 1.0);
    proto->Add("a", "from the prototype");
    obj->Add("a", 1.0);
    obj->Add("b", "x");
    RValue self = testsupport::RawObject(obj);
    obj->Add("me", self);  // a struct that holds itself writes null at the first repeat
    const int h = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    Val k("s");
    // The map holds the struct as a plain object value, not as a nested handle.
    Map(h)->Add(&k.v, &self);
    EXPECT_EQ(testsupport::Python(kCanonical, ToJson(h)), "{\"s\":{\"a\":\"from the prototype\",\"b\":\"x\",\"me\":null,\"shared\":1.0}}")
        << "a name met again up the prototype chain replaces the earlier value";
    // The map entry is removed before the structs are freed, so the teardown that frees the map
    // does not meet them.
    Map(h)->Delete(&k.v);
    VXObjectBase::Free(obj, false);
    VXObjectBase::Free(proto, false);
}

TEST_F(JsonConversion, CyclesEndInNull)
{
    const int h = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    Val k("self");
    RValue self = Nested(h, DS_FLAG_NESTED_MAP);
    Map(h)->Add(&k.v, &self);
    // The top map is not on the path: it is written once nested, then null.
    EXPECT_EQ(testsupport::Python(kCanonical, ToJson(h)), "{\"self\":{\"self\":null}}");
    Map(h)->Delete(&k.v);
}

TEST_F(JsonConversion, RefusesWhatIsNotAnObject)
{
    // Every map slot made from here on by a refused text must be left empty.
    const int before = mapnumb;
    for (const char* text : {"", "[1, 2]", "5", "{\"a\": ", "\"text\"", "nul"})
        EXPECT_EQ(JSONToDSMap(text, -1), -1) << text;
    EXPECT_EQ(JSONToDSMap(nullptr, -1), -1);
    for (int i = before; i < mapnumb; ++i) EXPECT_EQ(themaps.m_pEntries[i], nullptr) << "no map left behind";
}

TEST_F(JsonConversion, IntoAnExistingMapAddsWithoutReplacing)
{
    const int h = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    Call(F_DsMapAdd, {h, "a", 1});
    // Decoding into an existing map returns −1. "a" keeps its 1, and the new key "b" is added.
    EXPECT_EQ(JSONToDSMap("{\"a\": 2, \"b\": 3}", h), -1);
    EXPECT_EQ(Value(h, "a")->val, 1.0);
    EXPECT_EQ(Value(h, "b")->val, 3.0);
    char* text = nullptr;
    // h + 1 names no map, so the text pointer stays null.
    DSMapToJSON(h + 1, &text);
    EXPECT_EQ(text, nullptr) << "a handle naming no map leaves the text alone";
}

}  // namespace
