// Argument getters: for each getter and argument kind, the value read or the exact message.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "instance/instance.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/test_game/test_game.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;

namespace {

// The built-in that every test names as current. Its name "fn" begins each expected message, and
// it is never called, so it needs no function pointer.
BuiltinFunctionEntry g_fn{"fn", nullptr, -1};

using Reader = std::function<std::string(const RValue* args, int i)>;

// The printf format attribute lets the compiler check each call's arguments against its format
// string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 128-byte buffer and returns the text as a string. vsnprintf cuts longer output at
// 127 characters, and every format used here stays well under that.
std::string Format(const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Each reader calls one getter and turns its result into text. That way the case tables can
// compare every getter, and every error message, with a single string comparison.
const Reader kInt32 = [](const RValue* a, int i) { return std::to_string(VXGetInt32(a, i)); };
const Reader kUint32 = [](const RValue* a, int i) { return std::to_string(VXGetUint32(a, i)); };
const Reader kInt64 = [](const RValue* a, int i) { return std::to_string(VXGetInt64(a, i)); };
// Seventeen significant digits print any double exactly. So 2.25 reads "2.25", and the int64
// 2^53+1 shows its rounding to 9007199254740992.
const Reader kReal = [](const RValue* a, int i) { return Format("%.17g", VXGetReal(a, i)); };
// The float is widened to double for printf. Nine significant digits then show its
// single-precision value, as when 0.1 reads "0.100000001".
const Reader kFloat = [](const RValue* a, int i) { return Format("%.9g", static_cast<double>(VXGetFloat(a, i))); };
const Reader kBool = [](const RValue* a, int i) { return std::string(VXGetBool(a, i) ? "true" : "false"); };
const Reader kString = [](const RValue* a, int i) { return std::string(VXGetString(a, i)); };
// Pointers print through %p, so expected texts are built the same way (addr, Format("%p",
// nullptr)) rather than written out by hand.
const Reader kPtr = [](const RValue* a, int i) { return Format("%p", VXGetPtr(a, i)); };
const Reader kPtrOrInt = [](const RValue* a, int i) { return std::to_string(VXGetPtrOrInt(a, i)); };
const Reader kStruct = [](const RValue* a, int i) { return Format("%p", static_cast<void*>(VXGetStruct(a, i))); };
// kArray passes false as the getter's third argument and kWritableArray passes true. The tables
// show that only the true form refuses an immutable array.
const Reader kArray = [](const RValue* a, int i) { return Format("%p", static_cast<void*>(VXGetArray(a, i, false))); };
const Reader kWritableArray = [](const RValue* a, int i) {
    return Format("%p", static_cast<void*>(VXGetArray(a, i, true)));
};

// Reads argument i of args (argc values) as the built-in "fn" would: the value read, or
// "error: " and the message.
std::string Read(const Reader& read, std::vector<RValue> args, int i)
{
    // While the scope lives, "fn" is the current built-in and args with its size is its argument
    // block. The getters use these both to name the function in messages and to judge whether
    // index i was passed.
    CurrentFunctionScope scope(&g_fn, args.data(), static_cast<int>(args.size()));
    std::string out;
    // ErrorOf runs the read and gives back the raised message, or "<no error>" when the getter
    // returned normally; out only holds a value in that second case.
    const std::string error = ErrorOf([&] { out = read(args.data(), i); });
    // One string carries either outcome, so the tables can list values and messages side by side
    // in a single column.
    return error == "<no error>" ? out : "error: " + error;
}

std::string Read(const Reader& read, const RValue& v)
{
    // Wraps one value as the only argument and reads it at index 0, which the messages call
    // argument 1.
    return Read(read, std::vector<RValue>{v}, 0);
}

// Each helper builds a value of one kind with a raw payload. Bool keeps a real payload under
// VALUE_BOOL, Ref keeps an int32 payload under VALUE_REF, and Kind sets only the kind; that is how
// the tables make values such as a string with no record.
RValue Real(double d) { return testsupport::RawReal(d); }
RValue Bool(double d) { return testsupport::RawReal(d, VALUE_BOOL); }
RValue Int32(int32_t n) { return testsupport::RawInt32(n); }
RValue Ref(int32_t n) { return testsupport::RawInt32(n, VALUE_REF); }
RValue Int64(int64_t n) { return testsupport::MakeRaw(VALUE_INT64, n); }
RValue Kind(uint32_t kind) { return testsupport::MakeRaw(kind); }
RValue Pointer(void* p)
{
    // Pointer and Object start from a bare kind, then fill in the one payload field that kind is
    // read through.
    RValue v = Kind(VALUE_PTR);
    v.ptr = p;
    return v;
}
RValue Object(VXObjectBase* o)
{
    RValue v = Kind(VALUE_OBJECT);
    v.pObj = o;
    return v;
}

// Texts live as long as the fixture, as constant records.
class Getters : public ::testing::Test {
protected:
    // Makes a string value over a constant record and keeps the record, so TearDown can release it
    // at the end of the test.
    RValue Text(const char* text)
    {
        RValue v = Kind(VALUE_STRING);
        v.pRefString = RefString::CreateConst(text);
        records.push_back(v.pRefString);
        return v;
    }
    // Drops the fixture's hold on each recorded text, then calls NurseryReset. Methods::TearDown
    // calls this last, after its own cleanup.
    void TearDown() override
    {
        for (RefString* r : records) r->dec();
        NurseryReset();
    }
    // Every record Text has made in the current test, released once each in TearDown.
    std::vector<RefString*> records;
};

// Builds the type error for argument 1, naming the kind found. tag is the getter's own suffix,
// such as " (VXGI32)". It is empty for the int64 getter, whose messages end at "Number".
std::string NumberError(const char* kind, const char* tag)
{
    return Format("error: fn argument 1 incorrect type (%s) expecting a Number%s", kind, tag);
}

TEST_F(Getters, IntegerGetters)
{
    // One row per conversion. read refers to a namespace-level reader, which outlives the table,
    // and what labels the row when it fails.
    struct Case {
        const char* what;
        const Reader& read;
        RValue value;
        std::string expected;
    };
    // Worked values: 4294967297 is 2^32+1 and keeps its low 32 bits as 1, and 0x100000005 likewise
    // reads 5. "0x10" reads 16, but " 12", "-5" and "" are refused like letters, and both
    // VALUE_UNSET and kind 16 are named "unknown". For the unsigned getter, -1 wraps to 4294967295
    // while -3e9 reads 2147483648. The int64 getter keeps all 64 bits of "0x7fffffffffffffff". The
    // pointer-or-integer getter takes a pointer's address as its number but, unlike the int32
    // getter, refuses bool.
    const Case cases[] = {
        {"3.9", kInt32, Real(3.9), "3"},
        {"-3.9", kInt32, Real(-3.9), "-3"},
        {"wraps", kInt32, Real(4294967297.0), "1"},
        {"beyond 64 bits", kInt32, Real(1e300), "0"},
        {"nan", kInt32, Real(NAN), "0"},
        {"bool", kInt32, Bool(1.0), "1"},
        {"int32", kInt32, Int32(-7), "-7"},
        {"int64 low bits", kInt32, Int64(0x100000005LL), "5"},
        {"ref", kInt32, Ref(9), "9"},
        {"digit-led text", kInt32, Text("12"), "12"},
        {"hex text", kInt32, Text("0x10"), "16"},
        {"letters", kInt32, Text("abc"), NumberError("string", " (VXGI32)")},
        {"empty text", kInt32, Text(""), NumberError("string", " (VXGI32)")},
        {"leading blank", kInt32, Text(" 12"), NumberError("string", " (VXGI32)")},
        {"minus sign", kInt32, Text("-5"), NumberError("string", " (VXGI32)")},
        {"no record", kInt32, Kind(VALUE_STRING), NumberError("string", " (VXGI32)")},
        {"undefined", kInt32, Kind(VALUE_UNDEFINED), NumberError("undefined", " (VXGI32)")},
        {"array", kInt32, Kind(VALUE_ARRAY), NumberError("array", " (VXGI32)")},
        {"ptr", kInt32, Kind(VALUE_PTR), NumberError("ptr", " (VXGI32)")},
        {"vec3", kInt32, Kind(VALUE_VEC3), NumberError("vec3", " (VXGI32)")},
        {"vec4", kInt32, Kind(VALUE_VEC4), NumberError("vec4", " (VXGI32)")},
        {"vec44", kInt32, Kind(VALUE_VEC44), NumberError("vec44", " (VXGI32)")},
        {"accessor", kInt32, Kind(VALUE_ACCESSOR), NumberError("accessor", " (VXGI32)")},
        {"null", kInt32, Kind(VALUE_NULL), NumberError("null", " (VXGI32)")},
        {"iterator", kInt32, Kind(VALUE_ITERATOR), NumberError("iterator", " (VXGI32)")},
        {"unset", kInt32, Kind(VALUE_UNSET), NumberError("unknown", " (VXGI32)")},
        {"kind 16", kInt32, Kind(16), NumberError("unknown", " (VXGI32)")},

        {"-1", kUint32, Real(-1.0), "4294967295"},
        {"-3e9", kUint32, Real(-3e9), "2147483648"},
        {"-0.5", kUint32, Real(-0.5), "0"},
        {"above 32 bits", kUint32, Real(4294967301.0), "5"},
        {"int32", kUint32, Int32(-2), "4294967294"},
        {"int64", kUint32, Int64(-1), "4294967295"},
        {"text", kUint32, Text("7"), "7"},
        {"letters", kUint32, Text("x"), NumberError("string", " (VXGU32)")},
        {"null", kUint32, Kind(VALUE_NULL), NumberError("null", " (VXGU32)")},

        {"2.5", kInt64, Real(2.5), "2"},
        {"-2.5", kInt64, Real(-2.5), "-2"},
        {"int32", kInt64, Int32(-3), "-3"},
        {"ref", kInt64, Ref(3), "3"},
        {"int64", kInt64, Int64(INT64_MAX), "9223372036854775807"},
        {"hex keeps 64 bits", kInt64, Text("0x7fffffffffffffff"), "9223372036854775807"},
        {"decimal text", kInt64, Text("42"), "42"},
        {"letters", kInt64, Text("z"), NumberError("string", "")},
        {"undefined", kInt64, Kind(VALUE_UNDEFINED), NumberError("undefined", "")},

        {"real", kPtrOrInt, Real(3.7), "3"},
        {"negative real", kPtrOrInt, Real(-2.5), "-2"},
        {"int32", kPtrOrInt, Int32(-5), "-5"},
        {"ref", kPtrOrInt, Ref(4), "4"},
        {"int64", kPtrOrInt, Int64(1LL << 40), "1099511627776"},
        {"ptr", kPtrOrInt, Pointer(reinterpret_cast<void*>(0x1234)), "4660"},
        {"bool", kPtrOrInt, Bool(1.0), "error: fn argument 1 incorrect type (bool) expecting a Number or Pointer"},
        {"string", kPtrOrInt, Text("1"), "error: fn argument 1 incorrect type (string) expecting a Number or Pointer"},
        {"undefined", kPtrOrInt, Kind(VALUE_UNDEFINED),
         "error: fn argument 1 incorrect type (undefined) expecting a Number or Pointer"},
    };
    // Streaming c.what names the failing row, since all rows share this one EXPECT line.
    for (const Case& c : cases) EXPECT_EQ(Read(c.read, c.value), c.expected) << c.what;
}

TEST_F(Getters, RealFloatAndBool)
{
    struct Case {
        const char* what;
        const Reader& read;
        RValue value;
        std::string expected;
    };
    // No double holds 2^53+1, so it reads 9007199254740992; no float holds 16777217 (2^24+1), so
    // it reads 16777216. The float getter accepts "-5" where the real getter refuses it, yet still
    // refuses "-" and "-x". For booleans only a number above 0.5 is true (0.5 is false, 0.51 is
    // true). Int64 -1, a null pointer, a null object and undefined are all false, while string,
    // null and array raise.
    const Case cases[] = {
        {"real", kReal, Real(2.25), "2.25"},
        {"bool", kReal, Bool(1.0), "1"},
        {"int32", kReal, Int32(-7), "-7"},
        {"ref", kReal, Ref(7), "7"},
        {"int64 nearest", kReal, Int64((1LL << 53) + 1), "9007199254740992"},
        {"text", kReal, Text("2.5"), "2.5"},
        {"minus sign", kReal, Text("-5"), NumberError("string", " (VXGR)")},
        {"ptr", kReal, Pointer(nullptr), NumberError("ptr", " (VXGR)")},
        {"array", kReal, Kind(VALUE_ARRAY), NumberError("array", " (VXGR)")},

        {"single precision", kFloat, Real(0.1), "0.100000001"},
        {"minus and digit", kFloat, Text("-5"), "-5"},
        {"minus alone", kFloat, Text("-"), NumberError("string", " (VXGF)")},
        {"minus letter", kFloat, Text("-x"), NumberError("string", " (VXGF)")},
        {"int64", kFloat, Int64(16777217), "16777216"},
        {"undefined", kFloat, Kind(VALUE_UNDEFINED), NumberError("undefined", " (VXGF)")},

        {"0.5", kBool, Real(0.5), "false"},
        {"0.51", kBool, Real(0.51), "true"},
        {"undefined", kBool, Kind(VALUE_UNDEFINED), "false"},
        {"null ptr", kBool, Pointer(nullptr), "false"},
        {"ptr", kBool, Pointer(reinterpret_cast<void*>(8)), "true"},
        {"int32 0", kBool, Int32(0), "false"},
        {"int32 1", kBool, Int32(1), "true"},
        {"int64 -1", kBool, Int64(-1), "false"},
        {"ref 1", kBool, Ref(1), "true"},
        {"bool payload 2", kBool, Bool(2.0), "true"},
        {"bool payload 0", kBool, Bool(0.0), "false"},
        {"null object", kBool, Object(nullptr), "false"},
        {"text", kBool, Text("1"), "error: fn argument 1 incorrect type (string) expecting a Boolean (VXGB)"},
        {"null", kBool, Kind(VALUE_NULL), "error: fn argument 1 incorrect type (null) expecting a Boolean (VXGB)"},
        {"array", kBool, Kind(VALUE_ARRAY), "error: fn argument 1 incorrect type (array) expecting a Boolean (VXGB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.read, c.value), c.expected) << c.what;
}

TEST_F(Getters, Strings)
{
    struct Case {
        const char* what;
        RValue value;
        std::string expected;
    };
    // Non-string kinds are given a text form: 1.5 reads "1.50" while 12 reads "12", a ref reads
    // "ref 3", a null object reads "null", and a string kind with no record reads "". Null, vec3
    // and unset raise, with unset again named "unknown".
    const Case cases[] = {
        {"text", Text("abc"), "abc"},
        {"no record", Kind(VALUE_STRING), ""},
        {"undefined", Kind(VALUE_UNDEFINED), "undefined"},
        {"real", Real(1.5), "1.50"},
        {"int32", Int32(7), "7"},
        {"int64", Int64(-9), "-9"},
        {"bool", Bool(1.0), "1"},
        {"ref", Ref(3), "ref 3"},
        {"null object", Object(nullptr), "null"},
        {"null", Kind(VALUE_NULL), "error: fn argument 1 incorrect type (null) expecting a String (VXGS)"},
        {"vec3", Kind(VALUE_VEC3), "error: fn argument 1 incorrect type (vec3) expecting a String (VXGS)"},
        {"unset", Kind(VALUE_UNSET), "error: fn argument 1 incorrect type (unknown) expecting a String (VXGS)"},
    };
    // Every row goes through the same reader, so this table has no read column.
    for (const Case& c : cases) EXPECT_EQ(Read(kString, c.value), c.expected) << c.what;

    // A string's own text is handed out, not a copy; a text form lives in the frame's scratch area.
    RValue text = Text("own");
    // The scope is opened by hand because VXGetString is called directly here, outside Read, and
    // must still see an argument block.
    CurrentFunctionScope scope(&g_fn, &text, 1);
    // Comparing pointers, not text, shows that the record's own characters are returned.
    EXPECT_EQ(VXGetString(&text, 0), text.pRefString->m_thing);
    RValue number = Real(12.0);
    const char* form = VXGetString(&number, 0);
    EXPECT_STREQ(form, "12");
    EXPECT_NE(form, nullptr);
}

// Which objects each pointer, struct and array getter accepts, and how their messages differ.
TEST_F(Getters, PointersStructsAndArrays)
{
    // A default object, which the messages name "struct".
    auto structure = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
    auto method = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
    // Marking it a script ref makes the pointer getter call it "method", yet the struct getter
    // still accepts it.
    method->m_kind = OBJECT_KIND_SCRIPTREF;
    // An instance is an object too, but the struct getter refuses it with the "(struct) needs to
    // be a struct" message, as it does a null object.
    auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 100000, 0, false);
    // The unique_ptrs delete both arrays when the test ends. frozen differs only in carrying
    // ARRAY_FLAG_IMMUTABLE.
    std::unique_ptr<RefDynamicArrayOfRValue> array(ARRAY_RefAlloc());
    std::unique_ptr<RefDynamicArrayOfRValue> frozen(ARRAY_RefAlloc());
    frozen->m_flags |= ARRAY_FLAG_IMMUTABLE;
    // The array values point at the arrays without owning them.
    RValue arrayValue = Kind(VALUE_ARRAY);
    arrayValue.pArray = array.get();
    RValue frozenValue = Kind(VALUE_ARRAY);
    frozenValue.pArray = frozen.get();
    // An arbitrary address, used only to compare what comes back.
    void* p = reinterpret_cast<void*>(0x40);
    // Formats an address the way kPtr, kStruct and kArray do, so expected and actual text match.
    auto addr = [](const void* q) { return Format("%p", q); };

    struct Case {
        const char* what;
        const Reader& read;
        RValue value;
        std::string expected;
    };
    // The array messages use a different form, "fn :: argument 0", counting from zero, while the
    // type errors count from one. An immutable array passes the read-only getter and is refused
    // only by the writable one.
    const Case cases[] = {
        {"ptr", kPtr, Pointer(p), addr(p)},
        {"real", kPtr, Real(1.0), "error: fn argument 1 incorrect type (number) expecting a Pointer"},
        {"struct", kPtr, Object(structure.get()), "error: fn argument 1 incorrect type (struct) expecting a Pointer"},
        {"method", kPtr, Object(method.get()), "error: fn argument 1 incorrect type (method) expecting a Pointer"},

        {"struct", kStruct, Object(structure.get()), addr(structure.get())},
        {"method object", kStruct, Object(method.get()), addr(method.get())},
        {"instance", kStruct, Object(instance.get()), "error: fn argument 1 incorrect type (struct) needs to be a struct"},
        {"null object", kStruct, Object(nullptr), "error: fn argument 1 incorrect type (struct) needs to be a struct"},
        {"real", kStruct, Real(3.0), "error: fn argument 1 incorrect type (number) needs to be a struct"},
        {"ptr", kStruct, Pointer(p), "error: fn argument 1 incorrect type (ptr) needs to be a struct"},

        {"array", kArray, arrayValue, addr(array.get())},
        {"immutable, read only", kArray, frozenValue, addr(frozen.get())},
        {"immutable, written", kWritableArray, frozenValue, "error: fn :: argument 0 cannot be an immutable array"},
        {"writable", kWritableArray, arrayValue, addr(array.get())},
        {"real", kArray, Real(1.0), "error: fn :: argument 0 is not an array"},
        {"struct", kArray, Object(structure.get()), "error: fn :: argument 0 is not an array"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.read, c.value), c.expected) << c.what;
}

TEST_F(Getters, MessagesCountArgumentsAsTheirMessagesSay)
{
    // Two numbers then a string, so index 2 is the third argument.
    const std::vector<RValue> args = {Real(0.0), Real(0.0), Text("x")};
    // The array and method messages call index 2 "argument 2", while the int32 type error calls
    // the same slot "argument 3".
    EXPECT_EQ(Read(kArray, args, 2), "error: fn :: argument 2 is not an array");
    EXPECT_EQ(Read(kInt32, args, 2), "error: fn argument 3 incorrect type (string) expecting a Number (VXGI32)");
    // The method getter gets a reader of its own that only reports whether a result came back;
    // what is checked here is its error.
    EXPECT_EQ(Read([](const RValue* a, int i) { return std::to_string(VXGetMethod(a, i, nullptr, nullptr) != nullptr); },
                   args, 2),
              "error: fn :: argument 2 is neither a method or a function");
}

// With no CurrentFunctionScope open, the message names "<unknown>" instead of a function, and
// still counts index 0 as argument 1.
TEST_F(Getters, WithoutACurrentBuiltinTheMessageSaysUnknown)
{
    RValue v = Kind(VALUE_NULL);
    EXPECT_EQ(ErrorOf([&] { VXGetReal(&v, 0); }),
              "<unknown> argument 1 incorrect type (null) expecting a Number (VXGR)");
}

// ---- Arguments the caller did not pass ----

TEST_F(Getters, ReadingAnArgumentThatWasNotPassedIsTheGettersError)
{
    struct Case {
        const Reader& read;
        std::string message;
    };
    // When only one argument was passed, reading index 1 gives each getter's type error with kind
    // "missing". The array getter is the exception: it keeps its "is not an array" form and its
    // zero-based count.
    const Case cases[] = {
        {kInt32, "fn argument 2 incorrect type (missing) expecting a Number (VXGI32)"},
        {kUint32, "fn argument 2 incorrect type (missing) expecting a Number (VXGU32)"},
        {kInt64, "fn argument 2 incorrect type (missing) expecting a Number"},
        {kReal, "fn argument 2 incorrect type (missing) expecting a Number (VXGR)"},
        {kFloat, "fn argument 2 incorrect type (missing) expecting a Number (VXGF)"},
        {kBool, "fn argument 2 incorrect type (missing) expecting a Boolean (VXGB)"},
        {kString, "fn argument 2 incorrect type (missing) expecting a String (VXGS)"},
        {kPtr, "fn argument 2 incorrect type (missing) expecting a Pointer"},
        {kPtrOrInt, "fn argument 2 incorrect type (missing) expecting a Number or Pointer"},
        {kStruct, "fn argument 2 incorrect type (missing) needs to be a struct"},
        {kArray, "fn :: argument 1 is not an array"},
    };
    for (const Case& c : cases) {
        // One argument passed, index 1 read.
        EXPECT_EQ(Read(c.read, std::vector<RValue>{Real(1.0)}, 1), "error: " + c.message);
        // A built-in that was given nothing at all.
        EXPECT_NE(Read(c.read, std::vector<RValue>{}, 0).find("error: "), std::string::npos);
    }
    // A negative index also counts as missing, and the one-based message then names argument 0.
    EXPECT_EQ(Read(kReal, std::vector<RValue>{Real(1.0)}, -1),
              "error: fn argument 0 incorrect type (missing) expecting a Number (VXGR)");
}

// A legacy built-in that reads its third argument. VXGetReal checks index 2 against the argument
// count that the gateway made current.
void F_ReadsThird(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.val = VXGetReal(args, 2);
    result.kind = VALUE_REAL;
}

// Reads the twentieth argument, so any call with fewer than twenty arguments reads past the end.
void F_ReadsTwentieth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.val = VXGetReal(args, 19);
    result.kind = VALUE_REAL;
}

// Calls through the legacy gateway with fewer arguments than the built-in reads. Each call expects
// the getter's "missing" error, named after the registered built-in.
TEST_F(Getters, ABuiltinCalledWithFewerArgumentsGetsAnErrorThroughTheGateway)
{
    // Clearing first puts the two registrations below in the first two slots. The fifth gateway
    // argument selects between them, 0 for reads_third and 1 for reads_twentieth, as the expected
    // messages show.
    FINALIZE_Code_Function();
    Function_Add("reads_third", F_ReadsThird, 3, false);
    Function_Add("reads_twentieth", F_ReadsTwentieth, 20, false);
    std::vector<VXRValue> values;
    // Values 0 to 19, so the argument at index i holds i and the result shows which slot was read.
    for (int i = 0; i < 20; ++i) values.emplace_back(static_cast<double>(i));
    std::vector<VXRValue*> args;
    // The gateway takes a list of pointers to values.
    for (VXRValue& v : values) args.push_back(&v);
    VXRValue result;

    // With three arguments, index 2 is present and reads 2.
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 3, 0, args.data());
    EXPECT_EQ(result.val, 2.0);
    // With two arguments, index 2 is missing, and the message counts it as argument 3.
    EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args.data()); }),
              "reads_third argument 3 incorrect type (missing) expecting a Number (VXGR)");
    // An empty call with a null list gives the same message.
    EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 0, nullptr); }),
              "reads_third argument 3 incorrect type (missing) expecting a Number (VXGR)");
    // Long lists are copied to a block of their own: the check holds there too.
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 20, 1, args.data());
    EXPECT_EQ(result.val, 19.0);
    // Seventeen of twenty: index 19 lies past the end of the copied block and raises.
    EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 17, 1, args.data()); }),
              "reads_twentieth argument 20 incorrect type (missing) expecting a Number (VXGR)");
    // Clears the table again so later tests start without these two built-ins.
    FINALIZE_Code_Function();
}

TEST_F(Getters, ASubArrayOfTheCurrentArgumentsIsCheckedAgainstTheirEnd)
{
    std::vector<RValue> args = {Real(1.0), Real(2.0), Real(3.0)};
    // The current block is all three values.
    CurrentFunctionScope scope(&g_fn, args.data(), 3);
    // Reads through a pointer one past the start, so index 1 is the block's third value, 3.
    EXPECT_EQ(VXGetReal(args.data() + 1, 1), 3.0);
    // From that pointer, index 2 is one past the block's end. The message counts from the block's
    // start, so it says argument 3.
    EXPECT_EQ(ErrorOf([&] { VXGetReal(args.data() + 1, 2); }),
              "fn argument 3 incorrect type (missing) expecting a Number (VXGR)");
}

// ---- Suppressed errors ----

TEST_F(Getters, WithErrorsSuppressedEachGetterGivesItsFallback)
{
    struct Case {
        const Reader& read;
        std::string fallback;
    };
    // The fallbacks each getter returns instead of raising: zeros, false, an empty string, null
    // pointers, and -1 for the pointer-or-integer getter.
    const Case cases[] = {
        {kInt32, "0"}, {kUint32, "0"}, {kInt64, "0"}, {kReal, "0"}, {kFloat, "0"}, {kBool, "false"},
        {kString, ""}, {kPtr, Format("%p", nullptr)}, {kPtrOrInt, "-1"},
        {kStruct, Format("%p", nullptr)}, {kArray, Format("%p", nullptr)},
    };
    // With g_fSuppressErrors set, a getter returns its fallback and sets Code_Error_Occured
    // instead of raising.
    g_fSuppressErrors = true;
    for (const Case& c : cases) {
        // Cleared before each row, so the check below shows that this row's getter set it.
        Code_Error_Occured = false;
        // Every getter in the table refuses a vec3, the boolean one included, so each row takes
        // its error path.
        EXPECT_EQ(Read(c.read, Kind(VALUE_VEC3)), c.fallback);
        EXPECT_TRUE(Code_Error_Occured);
    }
    // Both globals are put back so later tests raise normally and start with no error recorded.
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

// ---- Methods ----

VXObjectBase* g_madeMethod = nullptr;
// The id the method built-in was last given, compared by
// FunctionIdsBecomeMethodsMadeByTheMethodBuiltin.
double g_methodId = 0.0;

// A stand-in for the method built-in: an object value holding the test's method object.
void F_MakeMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Expects exactly two arguments, an undefined first and the id second. ASSERT in a void
    // function returns early on failure, leaving result untouched.
    ASSERT_EQ(argc, 2);
    ASSERT_EQ(args[0].kind, VALUE_UNDEFINED);
    g_methodId = args[1].val;
    // Returns an object value holding g_madeMethod, which Methods::SetUp sets before each test.
    result.kind = VALUE_OBJECT;
    result.pObj = g_madeMethod;
}

// Before each test, registers the method built-in and loads a file of two scripts; TearDown undoes
// both.
class Methods : public Getters {
protected:
    void SetUp() override
    {
        // Clears the function table so "method" is the only registered built-in.
        FINALIZE_Code_Function();
        Function_Add("method", F_MakeMethod, 2, false);
        // Builds an in-memory file with scripts s0 and s1. Script_Load is given the chunk's start
        // and size within it, then the whole file.
        file = testgame::MakeScriptFile({{"s0", 0}, {"s1", 0}});
        Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size());
        // The script-ref object that every successful conversion of an id is expected to return.
        method = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
        method->m_kind = OBJECT_KIND_SCRIPTREF;
        g_madeMethod = method.get();
    }
    // Scripts are freed and functions cleared before the base fixture releases the texts.
    void TearDown() override
    {
        Script_Free();
        FINALIZE_Code_Function();
        Getters::TearDown();
    }
    // Copies v into the member args, so callers can tell whether the result points at the argument
    // itself. The scope lasts only for the call.
    RValue* Get(RValue v)
    {
        args[0] = v;
        CurrentFunctionScope scope(&g_fn, args, 1);
        return VXGetMethod(args, 0, nullptr, nullptr);
    }
    testgame::ScriptFile file;
    std::unique_ptr<VXObjectBase> method;
    // The one-slot argument block that Get reads.
    RValue args[1];
};

TEST_F(Methods, AMethodObjectIsTheArgumentItself)
{
    RValue* m = Get(Object(method.get()));
    // A method object comes back as its own argument slot, with no new value made.
    EXPECT_EQ(m, &args[0]);
}

TEST_F(Methods, FunctionIdsBecomeMethodsMadeByTheMethodBuiltin)
{
    // Ids given as real, int32, int64 and bool all convert: 0, 100000 and 100001 each become a
    // method.
    for (RValue id : {Real(0.0), Int32(0), Real(100001.0), Int64(100000), Bool(0.0)}) {
        RValue* m = Get(id);
        ASSERT_NE(m, nullptr);
        // The result is a new value, not the argument slot.
        EXPECT_NE(m, &args[0]);
        EXPECT_EQ(m->kind, VALUE_OBJECT);
        EXPECT_EQ(m->pObj, method.get());
        // The built-in received the id's int32 conversion, so Bool(0.0) hands it 0 and
        // Real(100001.0) hands it 100001.
        EXPECT_EQ(g_methodId, static_cast<double>(INT32_RValue(&id)));
    }
}

TEST_F(Methods, AnythingElseIsNeitherAMethodNorAFunction)
{
    const std::string message = "fn :: argument 0 is neither a method or a function";
    // Refused: -1, 1, 100002, undefined, a null object and a string, all with the same zero-based
    // message.
    for (RValue v : {Real(-1.0), Real(1.0), Real(100002.0), Kind(VALUE_UNDEFINED), Object(nullptr), Text("method")})
        EXPECT_EQ(ErrorOf([&] { Get(v); }), message);
    // A plain object that is not a script ref is refused too.
    auto structure = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
    EXPECT_EQ(ErrorOf([&] { Get(Object(structure.get())); }), message);
}

}  // namespace
