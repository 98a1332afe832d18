// The JSON built-ins: json_encode/json_decode over maps and lists, json_stringify/json_parse over
// values, each output checked by Python's json module.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/json_conversion.h"
#include "support/temp_dirs.h"
#include "value/object_base.h"
#include "value/struct_builtins.h"

using namespace dstest;

namespace {

// Texts checked in one Python run: each must pass json.tool and read in Python's json as a value
// equal to its expression. Run gives empty text, or a line for each that does not.
class PythonChecks {
public:
    // Queues one JSON text and one Python expression. Texts go to stdin separated by NUL bytes,
    // and expressions become items of a Python list in the same order.
    void Add(const std::string& json, const std::string& expected)
    {
        m_input += json + '\0';
        m_expected += "(" + expected + "),\n";
        ++m_count;
    }
    // Python writes each text to a temporary file for json.tool, then compares json.loads' result
    // with the expected value. Any failure prints an extra line, so the output no longer equals
    // the bare summary.
    std::string Run() const
    {
        const std::string out = testsupport::Python(
            "import json, json.tool, os, sys, tempfile\n"
            "expected = [\n" + m_expected + "]\n"
            "texts = sys.stdin.buffer.read().decode().split('\\0')[:-1]\n"
            "for i, (text, want) in enumerate(zip(texts, expected)):\n"
            "    with tempfile.NamedTemporaryFile('w', suffix='.json', delete=False) as f: f.write(text)\n"
            "    sys.argv = ['json.tool', f.name, '/dev/null']\n"
            "    try: json.tool.main()\n"
            "    except SystemExit: print(i, 'json.tool refused', repr(text)); continue\n"
            "    finally: os.unlink(f.name)\n"
            "    got = json.loads(text)\n"
            "    if got != want: print(i, 'differs:', repr(got), 'from', repr(text))\n"
            "print('checked', len(texts), 'of', len(expected), end='')\n",
            m_input);
        // Only the exact summary, with both counts equal to m_count, means every text passed;
        // otherwise the whole Python output is returned for the failure message.
        const std::string all = "checked " + std::to_string(m_count) + " of " + std::to_string(m_count);
        return out == all ? "" : out;
    }

private:
    std::string m_input;
    std::string m_expected;
    int m_count = 0;
};

// A raw int64 value carrying v; it owns nothing.
RValue Int64(int64_t v)
{
    RValue r = testsupport::MakeRaw(VALUE_INT64);
    r.v64 = v;
    return r;
}

class JsonBuiltins : public DsTest {
protected:
    void TearDown() override
    {
        // Structs and arrays collected during the test are freed before the base frees the data
        // structures.
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
        DsTest::TearDown();
    }
    // An empty struct, freed at teardown.
    VXObjectBase* Struct()
    {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        m_objects.push_back(obj);
        return obj;
    }
    // A parsed value's struct, freed with the test.
    VXObjectBase* Keep(const Val& v)
    {
        if (v.Kind() == VALUE_OBJECT) m_objects.push_back(v.v.pObj);
        return v.v.pObj;
    }
    // A negative slot id means the struct has no member of that name, giving null.
    static const RValue* Member(VXObjectBase* obj, const char* name)
    {
        const int id = Code_Variable_Find_Slot_From_Name(obj, name);
        return id < 0 ? nullptr : obj->InternalReadVXVar(id);
    }
    // Looks the key up directly in the map pool; null when the map lacks the key.
    const RValue* MapValue(int map, const char* key)
    {
        Val k(key);
        MapStore* s = themaps.m_pEntries[map]->Find(&k.v);
        return s != nullptr ? &s->m_value : nullptr;
    }
    std::string Stringify(const RValue& v, bool pretty = false)
    {
        // The pretty form passes true as a second argument; the compact form passes a copy made by
        // Val::Of.
        return pretty ? Text(Call(F_JsonStringify, {Val(v), Val(RValue(BoolRValue(true)))})) : Text(Call(F_JsonStringify, {Val::Of(v)}));
    }

    std::vector<VXObjectBase*> m_objects;
};

TEST_F(JsonBuiltins, StringifyOfStructsAndSpecialNumbers)
{
    PythonChecks py;
    VXObjectBase* s = Struct();
    s->Add("a", 1.0);
    s->Add("b", "x");
    // Wraps the struct as an object value without taking ownership; teardown frees it.
    const RValue sv = testsupport::RawObject(s);
    const std::string compact = Stringify(sv);
    // Reals keep ".0" and the compact form has no spaces.
    EXPECT_EQ(compact, "{\"a\":1.0,\"b\":\"x\"}");
    py.Add(compact, "{'a': 1.0, 'b': 'x'}");
    const std::string pretty = Stringify(sv, true);
    // The pretty form indents by two spaces but puts no space after the colon.
    EXPECT_EQ(pretty, "{\n  \"a\":1.0,\n  \"b\":\"x\"\n}");
    py.Add(pretty, "{'a': 1.0, 'b': 'x'}");

    struct Case {
        RValue value;
        const char* json;
        const char* python;
    };
    // NaN and the infinities become marker strings. 2^53 + 1 becomes a marker holding its hex
    // digits, 0x20000000000001. 5 is written bare, while 2^31 − 1 and 2^40 gain ".0".
    const Case cases[] = {
        {testsupport::RawReal(std::nan("")), "\"@@nan$$\"", "'@@nan$$'"},
        {testsupport::RawReal(HUGE_VAL), "\"@@infinity$$\"", "'@@infinity$$'"},
        {testsupport::RawReal(-HUGE_VAL), "\"@@-infinity$$\"", "'@@-infinity$$'"},
        {Int64((int64_t(1) << 53) + 1), "\"@i64@20000000000001$i64$\"", "'@i64@20000000000001$i64$'"},
        {Int64(int64_t(1) << 40), "1099511627776.0", "1099511627776"},
        {Int64(2147483647), "2147483647.0", "2147483647"},
        {Int64(5), "5", "5"},
        {testsupport::MakeRaw(VALUE_UNDEFINED), "null", "None"},
        {testsupport::RawReal(1.0, VALUE_BOOL), "true", "True"},
    };
    for (const Case& c : cases) {
        const std::string json = Stringify(c.value);
        EXPECT_EQ(json, c.json);
        py.Add(json, c.python);
    }
    // And back.
    EXPECT_TRUE(std::isnan(Num(Call(F_JsonParse, {"\"@@nan$$\""}))));
    EXPECT_EQ(Num(Call(F_JsonParse, {"\"@@infinity$$\""})), HUGE_VAL);
    EXPECT_EQ(Num(Call(F_JsonParse, {"\"@@-infinity$$\""})), -HUGE_VAL);
    const Val big = Call(F_JsonParse, {"\"@i64@20000000000001$i64$\""});
    EXPECT_EQ(big.Kind(), VALUE_INT64);
    EXPECT_EQ(big.v.v64, (int64_t(1) << 53) + 1);
    EXPECT_EQ(py.Run(), "");
}

TEST_F(JsonBuiltins, ParseBuildsStructsArraysAndInt64)
{
    PythonChecks py;
    const std::string text = testsupport::Python(
        "import json\nprint(json.dumps({'n': 3000000000, 'm': -5, 'a': [1, 'two', None, {'b': True}], 'z': None}), end='')\n", "");
    const Val v = Call(F_JsonParse, {text.c_str()});
    VXObjectBase* s = Keep(v);
    ASSERT_EQ(v.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(s->m_class, "___struct___");
    // 3000000000 does not fit in 32 bits and is kept as int64, −5 becomes a real, and JSON null
    // becomes a pointer-kind value.
    EXPECT_EQ(Member(s, "n")->kind, VALUE_INT64);
    EXPECT_EQ(Member(s, "n")->v64, 3000000000LL);
    EXPECT_EQ(Member(s, "m")->kind, VALUE_REAL);
    EXPECT_EQ(Member(s, "m")->val, -5.0);
    EXPECT_EQ(Member(s, "z")->kind, VALUE_PTR);
    const RValue* a = Member(s, "a");
    ASSERT_EQ(KIND_RValue(a), VALUE_ARRAY);
    ASSERT_EQ(a->pArray->length, 4);
    EXPECT_STREQ(StringText(&a->pArray->m_Array[1]), "two");
    ASSERT_EQ(KIND_RValue(&a->pArray->m_Array[3]), VALUE_OBJECT);
    // The nested array and struct are also freed at teardown.
    m_objects.push_back(a->pArray);
    m_objects.push_back(a->pArray->m_Array[3].pObj);
    // Written back, Python reads what it wrote (bools and integers as numbers).
    py.Add(Stringify(v.v), "{'n': 3000000000, 'm': -5, 'a': [1, 'two', None, {'b': 1}], 'z': None}");
    EXPECT_EQ(py.Run(), "");
}

TEST_F(JsonBuiltins, DecodeAndEncodeMaps)
{
    PythonChecks py;
    // json_decode returns a map handle, and unlike json_parse it clamps 3000000000 to 2147483647.
    const int n = static_cast<int>(Num(Call(F_JsonDecode, {"{\"n\": 3000000000, \"z\": null, \"l\": [null]}"})));
    ASSERT_GE(n, 0);
    EXPECT_EQ(MapValue(n, "n")->val, 2147483647.0);
    EXPECT_EQ(MapValue(n, "z")->kind, VALUE_PTR);
    const RValue* l = MapValue(n, "l");
    // A nested list is marked by a flag in the kind's bits above KIND_MASK; the value holds the
    // list's handle.
    ASSERT_EQ(l->kind & ~KIND_MASK, DS_FLAG_NESTED_LIST);
    EXPECT_EQ(thelists.m_pEntries[static_cast<int>(l->val)]->GetValue(0)->kind, VALUE_UNDEFINED);
    const std::string encoded = Text(Call(F_JsonEncode, {n}));
    py.Add(encoded, "{'n': 2147483647, 'z': None, 'l': [None]}");
    // Passing true as a second argument gives the indented form.
    const std::string pretty = Text(Call(F_JsonEncode, {n, Val(RValue(BoolRValue(true)))}));
    EXPECT_NE(pretty.find("\n  \"n\":"), std::string::npos) << pretty;

    struct Case {
        Val input;
        const char* python;  // the map as Python reads json_encode's text
    };
    // Input that is not a JSON object is stored under "default": arrays as themselves and
    // unparseable text as a string. A real 5 becomes the text "5.00". A UTF-8 byte-order mark is
    // skipped, and surrounding spaces are allowed.
    const Case cases[] = {
        {"[1]", "{'default': [1]}"},
        {"word", "{'default': 'word'}"},
        {Val(5), "{'default': '5.00'}"},
        {"\xEF\xBB\xBF{\"a\": 1}", "{'a': 1}"},
        {"  [1, [2]]  ", "{'default': [1, [2]]}"},
        {"[1, 2", "{'default': '[1, 2'}"},
        {"{a}", "{'default': '{a}'}"},
        // Text cannot add members of its own.
        {"word\", \"evil\": \"x", "{'default': 'word\", \"evil\": \"x'}"},
    };
    for (const Case& c : cases) {
        const int h = static_cast<int>(Num(Call(F_JsonDecode, {c.input})));
        ASSERT_GE(h, 0) << c.python;
        const std::string json = Text(Call(F_JsonEncode, {h}));
        py.Add(json, c.python);
    }
    // These texts give −1 rather than being wrapped under "default".
    for (const char* refused : {"[1], \"evil\": [2]", "{\", \"evil\": 1, \"z\": \"}", "[1,,]"})
        EXPECT_EQ(Num(Call(F_JsonDecode, {refused})), -1) << refused;
    // Handle 999 names no map, so the encoding is empty text.
    EXPECT_EQ(Text(Call(F_JsonEncode, {999})), "");
    EXPECT_EQ(py.Run(), "");
}

TEST_F(JsonBuiltins, CyclesWriteNull)
{
    PythonChecks py;
    const int h = static_cast<int>(Num(Call(F_DsMapCreate, {})));
    Val k("m");
    RValue self = testsupport::RawReal(h);
    // The nested-map flag makes the map hold a reference to itself under "m"; it is written once
    // nested, then as null.
    self.kind |= DS_FLAG_NESTED_MAP;
    themaps.m_pEntries[h]->Add(&k.v, &self);
    py.Add(Text(Call(F_JsonEncode, {h})), "{'m': {'m': None}}");
    // The self-reference is deleted before teardown frees the maps.
    themaps.m_pEntries[h]->Delete(&k.v);

    VXObjectBase* s = Struct();
    const RValue sv = testsupport::RawObject(s);
    // A struct that holds itself writes null at its first repeat, and k is still written after it.
    s->Add("me", sv);
    s->Add("k", 2.0);
    py.Add(Stringify(sv), "{'me': None, 'k': 2}");
    EXPECT_EQ(py.Run(), "");
}

TEST_F(JsonBuiltins, BadTextAndArguments)
{
    const std::string deepArray = std::string(200, '[') + std::string(200, ']');
    std::string deepObject;
    for (int i = 0; i < 200; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(200, '}');
    // Malformed text, empty text and 200 levels of nesting all raise the same parse error.
    for (const std::string& text : {std::string("{bad"), std::string("[1,"), std::string(""), deepArray, deepObject})
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_JsonParse, {text.c_str()}); }), "JSON parse error") << text.substr(0, 10);
    // Text json_decode wraps as "default" reads; these do not, even wrapped.
    for (const std::string& text : {std::string("{\"a\": }"), std::string("[1,,]"), deepArray, deepObject})
        EXPECT_EQ(Num(Call(F_JsonDecode, {text.c_str()})), -1) << text.substr(0, 10);
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_JsonParse, {5}); }), "json_parse : expects a string argument");
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_JsonStringify, {}); }), "json_stringify expects a parameter");
    RValue out;
    // JsonParse of a null text succeeds with undefined, and an unfinished object returns false.
    EXPECT_TRUE(JsonParse(&out, nullptr));
    EXPECT_EQ(KIND_RValue(&out), VALUE_UNDEFINED);
    EXPECT_FALSE(JsonParse(&out, "{"));
    EXPECT_TRUE(JsonParse(&out, "[1.5]"));
    ASSERT_EQ(KIND_RValue(&out), VALUE_ARRAY);
    EXPECT_EQ(out.pArray->m_Array[0].val, 1.5);
    // The parsed array is freed at teardown.
    m_objects.push_back(out.pArray);
}

}  // namespace
