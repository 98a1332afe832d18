/*
 * Tests STRING_RValue, which appends a value's text form at a cursor inside a growable block and
 * hands back the new block, cursor and capacity through its pointers. Scalars print on their own.
 * Arrays print nested, with their strings quoted. While an array prints, the printer keeps state
 * in globals: g_stringCountStackPointer, g_incQuotesSTRING_RValue and a sorted visited list that
 * catches cycles. TextOf checks after every print that these are back to zero, and ErrorOf catches
 * the script error an unset value raises. The Arrays fixture owns what a test builds and frees it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/memory_manager.h"
#include "platform/error_raise.h"
#include "script/exception.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "script/function_table.h"
#include "support/script_error.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Builds a value of any kind from raw payload bits. Real and Int32 do the same for numbers, with a
// kind that can be overridden so bools, refs and marked kinds reuse them.
RValue Make(uint32_t kind, int64_t bits = 0) { return testsupport::MakeRaw(kind, bits); }
RValue Real(double d, uint32_t kind = VALUE_REAL) { return testsupport::RawReal(d, kind); }
RValue Int32(int32_t n, uint32_t kind = VALUE_INT32) { return testsupport::RawInt32(n, kind); }

// A growable text block as callers of the printer hold it.
struct TextBlock {
    // block is the start of the allocation, cursor is where the next text goes, and capacity is
    // the number of bytes allocated. Printing may replace block and capacity when it grows the
    // block.
    char* block = nullptr;
    char* cursor = nullptr;
    int capacity = 0;

    explicit TextBlock(int initial = 16)
    {
        // Allocated with MemoryManager, so the printer can grow the block and the destructor can
        // free it with the same allocator.
        block = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(initial), __FILE__, __LINE__, true));
        cursor = block;
        capacity = initial;
    }
    ~TextBlock() { MemoryManager::Free(block); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Appends at cursor and leaves cursor on the terminating NUL, so repeated prints concatenate.
    void Print(const RValue& v) { STRING_RValue(&cursor, &block, &capacity, &v); }
    std::string Text() const { return std::string(block, cursor); }
};

std::string TextOf(const RValue& v)
{
    TextBlock out;
    out.Print(v);
    // The nesting globals must be back at zero after every print, so the next top-level print
    // starts unquoted.
    EXPECT_EQ(*out.cursor, '\0') << "the text is terminated";
    EXPECT_EQ(g_stringCountStackPointer, 0);
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
    return out.Text();
}

std::string ErrorOf(const RValue& v, std::string* printed = nullptr)
{
    TextBlock out;
    std::string message;
    // Errors are made to throw as VXQSLException so the message can be captured; the exception
    // object is freed once its text is read.
    testsupport::ScriptErrorsThrow();
    try {
        out.Print(v);
    } catch (const VXQSLException& e) {
        message = testsupport::ErrorText(e);
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    // Whatever was appended before the error stays in the block, so callers can check partial
    // output.
    if (printed) *printed = out.Text();
    return message;
}

// Arrays built for a test and freed at its end, after the values that hold them.
class Arrays : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Each holder gives up the single reference NewArray gave it, before the arrays themselves
        // are deleted.
        for (RValue& v : holders) FREE_RValue(&v);
        // Outer arrays first: freeing one releases the inner arrays it holds.
        for (auto it = arrays.rbegin(); it != arrays.rend(); ++it) delete *it;
        // Structs were made with new and have no other owner, so they are deleted directly.
        for (VXObjectBase* o : objects) delete o;
        for (RValue& s : strings) FREE_RValue(&s);
    }

    // An array value (holding its one reference) with copies of the given elements.
    RValue NewArray(std::vector<RValue> elements)
    {
        // Also kept as a raw pointer so TearDown can delete it after the holders release it.
        RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
        arrays.push_back(a);
        Array_SetLength(a, static_cast<int>(elements.size()));
        // Copies, so each slot takes its own reference and a string placed in two slots is counted
        // twice.
        for (size_t i = 0; i < elements.size(); ++i) COPY_RValue(&a->m_Array[i], &elements[i]);
        RValue v = Make(VALUE_ARRAY);
        v.pArray = a;
        holders.push_back(v);
        return v;
    }
    RValue String(const char* text)
    {
        RValue v;
        SetUndefined(&v);
        // The test's own reference, released at teardown after everything that copied it.
        VXCreateString(&v, text);
        strings.push_back(v);
        return v;
    }
    RValue Struct()
    {
        // A bare struct with no members, so it has no toString.
        objects.push_back(new VXObjectBase(0, VALUE_UNSET));
        RValue v = Make(VALUE_OBJECT);
        v.pObj = objects.back();
        return v;
    }

    std::vector<RValue> holders;
    std::vector<RValue> strings;
    std::vector<RefDynamicArrayOfRValue*> arrays;
    std::vector<VXObjectBase*> objects;
};

TEST(TextForm, ScalarKinds)
{
    // An empty string record, so a string value can point at a record that holds no text.
    RefString noText{};
    RValue nullTextString = Make(VALUE_STRING);
    nullTextString.pRefString = &noText;
    RValue str;
    SetUndefined(&str);
    VXCreateString(&str, "a \"b\" %s");
    VXObjectBase object(0, VALUE_UNSET);
    RValue structValue = Make(VALUE_OBJECT);
    structValue.pObj = &object;
    RValue ptr = Make(VALUE_PTR);
    ptr.ptr = reinterpret_cast<void*>(uintptr_t{0xabc123});

    struct Case {
        const char* name;
        RValue v;
        std::string text;
    };
    // Whole reals print as integers and others with two decimals. The C rounding shows in the
    // cases: 0.125 and 0.375 are exact ties and go to even, while 1.005 is stored a little below
    // the half. 2^63 lies outside long long, so it takes the decimal form, whereas -2^63 fits and
    // prints whole. A bool prints 1 for any nonzero value, NaN included. Kinds with no text form
    // print nothing, and the int32 with a bit set above its kind still prints as an int32.
    const Case cases[] = {
        {"3", Real(3), "3"},
        {"-0.0", Real(-0.0), "0"},
        {"2.5", Real(2.5), "2.50"},
        {"1e20", Real(1e20), "100000000000000000000.00"},
        {"2^63", Real(9223372036854775808.0), "9223372036854775808.00"},
        {"-2^63", Real(-9223372036854775808.0), "-9223372036854775808"},
        {"2^63 - 1024", Real(9223372036854774784.0), "9223372036854774784"},
        {"0.125 rounds to even", Real(0.125), "0.12"},
        {"0.375 rounds to even", Real(0.375), "0.38"},
        {"1.005 is below the half", Real(1.005), "1.00"},
        {"-0.001", Real(-0.001), "-0.00"},
        {"1e-300", Real(1e-300), "0.00"},
        {"NaN", Real(std::nan("")), "NaN"},
        {"-NaN", Real(-std::nan("")), "NaN"},
        {"inf", Real(kInf), "inf"},
        {"-inf", Real(-kInf), "-inf"},
        {"string at top level is not quoted", str, "a \"b\" %s"},
        {"string without record", Make(VALUE_STRING), ""},
        {"string without text", nullTextString, ""},
        {"null ptr", Make(VALUE_PTR), "null"},
        {"ptr", ptr, "0xabc123"},
        {"undefined", Make(VALUE_UNDEFINED), "undefined"},
        {"null object", Make(VALUE_OBJECT), "null"},
        {"struct without toString", structValue, ""},
        {"int32", Int32(-7), "-7"},
        {"int32 min", Int32(INT32_MIN), "-2147483648"},
        {"int64", Make(VALUE_INT64, INT64_MIN), "-9223372036854775808"},
        {"int64 large", Make(VALUE_INT64, 1234567890123456789), "1234567890123456789"},
        {"bool true", Real(1, VALUE_BOOL), "1"},
        {"bool 0.25", Real(0.25, VALUE_BOOL), "1"},
        {"bool NaN", Real(std::nan(""), VALUE_BOOL), "1"},
        {"bool false", Real(0, VALUE_BOOL), "0"},
        {"bool -0", Real(-0.0, VALUE_BOOL), "0"},
        {"ref", Int32(12, VALUE_REF), "ref 12"},
        {"vec3", Make(VALUE_VEC3, 5), ""},
        {"vec4", Make(VALUE_VEC4, 5), ""},
        {"vec44", Make(VALUE_VEC44, 5), ""},
        {"accessor", Make(VALUE_ACCESSOR, 5), ""},
        {"null", Make(VALUE_NULL, 5), ""},
        {"iterator", Make(VALUE_ITERATOR, 5), ""},
        {"kind 99", Make(99, 5), ""},
        {"int32 with a high mark", Int32(4, VALUE_INT32 | 0x02000000u), "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(c.v), c.text) << c.name;

    // %p is what the pointer text stands for.
    char expected[64];
    // No pointer text is written into the test: the expected text is %p of the same pointer on
    // this platform.
    std::snprintf(expected, sizeof expected, "%p", ptr.ptr);
    EXPECT_EQ(TextOf(ptr), expected);

    // str is the only value here that holds a string reference.
    FREE_RValue(&str);
}

TEST(TextForm, RefTextReadsBack)
{
    const std::string text = TextOf(Int32(12, VALUE_REF));
    double d = 0;
    // The parser accepts the ref text and reads back its number.
    ASSERT_TRUE(tryParseDouble(text.c_str(), d));
    EXPECT_EQ(d, 12.0);
}

TEST(TextForm, UnsetIsAnErrorAndAppendsNothing)
{
    std::string printed;
    // The error is raised before anything is appended to the block.
    EXPECT_EQ(ErrorOf(Make(VALUE_UNSET), &printed), "STRING argument is unset");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(g_stringCountStackPointer, 0);

    // With errors suppressed nothing is raised: the text stays empty and Code_Error_Occured
    // records the failure. Both globals are reset so later tests run in the normal mode.
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    EXPECT_EQ(TextOf(Make(VALUE_UNSET)), "");
    EXPECT_TRUE(Code_Error_Occured);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

TEST(TextForm, AppendsAtTheCursorAndGrowsTheBlock)
{
    TextBlock out(4);
    out.Print(Int32(7));
    EXPECT_EQ(out.Text(), "7");
    // "7" plus the NUL fits in 4 bytes, so the block has not grown yet.
    EXPECT_EQ(out.capacity, 4);

    // 4 bytes hold "7" and the NUL; "123456" needs used + n + 2 = 9 > twice the capacity.
    out.Print(Int32(123456));
    EXPECT_EQ(out.Text(), "7123456");
    EXPECT_EQ(out.capacity, 9);

    // "NaN": used 7 + 3 + 1 = 11 > 9, and twice the capacity is the larger.
    out.Print(Real(std::nan("")));
    EXPECT_EQ(out.Text(), "7123456NaN");
    EXPECT_EQ(out.capacity, 18);
    // The NUL sits right after the ten characters.
    EXPECT_EQ(out.block[10], '\0');
}

TEST(TextForm, StartsFromNoBlock)
{
    // A null block with zero capacity is accepted: the printer allocates one, and the caller frees
    // it with MemoryManager.
    char* block = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    const RValue v = Make(VALUE_UNDEFINED);
    STRING_RValue(&cursor, &block, &capacity, &v);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "undefined");
    // The cursor ends 9 bytes in, on the NUL after "undefined".
    EXPECT_EQ(cursor - block, 9);
    MemoryManager::Free(block);
}

TEST_F(Arrays, NestedArraysQuoteTheirStrings)
{
    const RValue inner = NewArray({Real(2)});
    const RValue outer = NewArray({Real(1), String("a"), inner});
    // An array prints as "[ ", then its elements joined by ",", then " ]", with strings quoted; an
    // empty array gives "[  ]".
    EXPECT_EQ(TextOf(outer), "[ 1,\"a\",[ 2 ] ]");
    EXPECT_EQ(TextOf(NewArray({})), "[  ]");
    EXPECT_EQ(TextOf(NewArray({NewArray({NewArray({String("deep")})}), String("")})), "[ [ [ \"deep\" ] ],\"\" ]");
    // Quoting ends with the array: a string printed afterwards is plain again.
    EXPECT_EQ(TextOf(String("a")), "a");
}

TEST_F(Arrays, ElementsAreReleasedAfterPrinting)
{
    const RValue s = String("shared");
    const RValue a = NewArray({s, s});
    // Printing only borrows elements: the reference counts of strings and inner arrays are the
    // same before and after.
    const int before = s.pRefString->m_refCount;
    EXPECT_EQ(TextOf(a), "[ \"shared\",\"shared\" ]");
    EXPECT_EQ(s.pRefString->m_refCount, before);
    const RValue inner = NewArray({Real(1)});
    const RValue b = NewArray({inner});
    const int arrayRefs = inner.pArray->m_refCount;
    TextOf(b);
    EXPECT_EQ(inner.pArray->m_refCount, arrayRefs);
}

TEST_F(Arrays, SelfContainingArrayPrintsTheWarning)
{
    RValue self = NewArray({Real(1), Real(0)});
    COPY_RValue(&self.pArray->m_Array[1], &self);
    // The element that leads back to an array on the current path prints as the warning, quoted
    // like any string in an array. The visited list is empty again afterwards.
    EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");
    EXPECT_EQ(g_stringVisitedCurrent, 0);
    // Break the cycle before the arrays are freed.
    FREE_RValue(&self.pArray->m_Array[1]);
    self.pArray->m_Array[1] = Real(0);
}

TEST_F(Arrays, IndirectCycleIsCaughtOnTheSecondVisit)
{
    RValue a = NewArray({Real(0)});
    RValue b = NewArray({a});
    COPY_RValue(&a.pArray->m_Array[0], &b);
    // Printing a enters b, whose element is a, already on the path. Starting from b, the cycle
    // closes one level down in the same way.
    EXPECT_EQ(TextOf(a), "[ [ \"Warning: recursive array found\" ] ]");
    EXPECT_EQ(TextOf(b), "[ [ \"Warning: recursive array found\" ] ]");
    FREE_RValue(&a.pArray->m_Array[0]);
    a.pArray->m_Array[0] = Real(0);
}

TEST_F(Arrays, SameArrayTwiceIsNoCycle)
{
    const RValue shared = NewArray({Real(2), String("x")});
    const RValue outer = NewArray({shared, shared});
    // The visited mark is removed when an array finishes, so a sibling that repeats it is printed
    // in full.
    EXPECT_EQ(TextOf(outer), "[ [ 2,\"x\" ],[ 2,\"x\" ] ]");
}

TEST_F(Arrays, StructsInsideArrays)
{
    const RValue s = Struct();
    // A struct without toString prints nothing, leaving empty slots between the commas; a null
    // object prints "null".
    EXPECT_EQ(TextOf(NewArray({s, s, Make(VALUE_OBJECT)})), "[ ,,null ]");
}

TEST_F(Arrays, ErrorInsideAnArrayRestoresThePrinterState)
{
    const RValue bad = NewArray({Real(1), NewArray({Make(VALUE_UNSET)})});
    std::string printed;
    EXPECT_EQ(ErrorOf(bad, &printed), "STRING argument is unset");
    // The output up to the failing element stays. All globals return to zero, and the next print
    // quotes its strings normally.
    EXPECT_EQ(printed, "[ 1,[ ");
    EXPECT_EQ(g_stringCountStackPointer, 0);
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
    EXPECT_EQ(g_stringVisitedCurrent, 0);
    EXPECT_EQ(TextOf(NewArray({String("q")})), "[ \"q\" ]");
}

TEST(VisitedList, SortedInsertLookupAndRemove)
{
    // The list keeps the capacity that earlier text forms grew it to: the growth is seen from empty.
    MemoryManager::Free(g_stringVisitedList);
    // The list is freed and reset, so growth is observed from an empty list.
    g_stringVisitedList = nullptr;
    g_stringVisitedSize = 0;
    g_stringVisitedCurrent = 0;
    std::vector<char> storage(64);
    std::vector<void*> items;
    // Pointers into one buffer, added out of address order so that sorted insertion is exercised.
    for (int i : {30, 5, 50, 17, 6, 63, 0, 41, 22, 9, 11, 2})
        items.push_back(&storage[static_cast<size_t>(i)]);

    std::vector<int> sizes;
    for (void* p : items) {
        EXPECT_FALSE(STRING_HasBeenVisited(p));
        // AddVisited returns the index where the pointer landed in the sorted list.
        const int index = STRING_AddVisited(p);
        ASSERT_EQ(g_stringVisitedList[index], p);
        EXPECT_TRUE(STRING_HasBeenVisited(p));
        sizes.push_back(g_stringVisitedSize);
    }
    // The first add allocates 10 slots, and the eleventh add grows them to 15.
    EXPECT_EQ(sizes.front(), 10);
    EXPECT_EQ(sizes.back(), 15);
    EXPECT_TRUE(std::is_sorted(g_stringVisitedList, g_stringVisitedList + g_stringVisitedCurrent,
                               [](void* a, void* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }));
    EXPECT_FALSE(STRING_HasBeenVisited(&storage[1]));

    // A stale index is a mismatch: reported, and the list is left alone.
    testing::internal::CaptureStdout();
    // Index 0 holds the lowest address, not storage[63], and -1 and 99 fall outside the list. Each
    // call prints the line and removes nothing.
    STRING_RemoveVisited(0, &storage[63]);
    STRING_RemoveVisited(-1, &storage[63]);
    STRING_RemoveVisited(99, &storage[63]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "This should not happen\nThis should not happen\nThis should not happen\n");
    EXPECT_EQ(g_stringVisitedCurrent, static_cast<int>(items.size()));

    // Remove in an order that exercises the front, the back and the middle.
    while (g_stringVisitedCurrent > 0) {
        // The middle index each time; as the list shrinks, this reaches both the front and the
        // back.
        const int index = g_stringVisitedCurrent / 2;
        void* p = g_stringVisitedList[index];
        STRING_RemoveVisited(index, p);
        EXPECT_FALSE(STRING_HasBeenVisited(p));
    }

    // Growth: 10, then by half again in integer arithmetic.
    for (int i = 0; i < 23; ++i) STRING_AddVisited(&storage[static_cast<size_t>(i)]);
    EXPECT_EQ(g_stringVisitedSize, 33);  // 10 -> 15 -> 22 -> 33
    // The allocation is kept and only the count is reset, so later prints start with an empty
    // list.
    g_stringVisitedCurrent = 0;
}

// The printer's two-decimal form is the C library's "%.2f", and whole numbers are "%lld".
TEST(TextForm, RealsMatchPrintfInTheCLocale)
{
    // In the C locale printf uses "." as its decimal point, which is what the printer's text is
    // compared with.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // A fixed seed, so a failure repeats from run to run.
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> exponent(-12, 22);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    TextBlock out(512);
    char expected[512];
    for (int i = 0; i < 300000; ++i) {
        double d;
        switch (i % 4) {
        case 0: {  // any finite bit pattern
            const uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
            // Infinities and NaNs are skipped; their text is covered by the scalar cases.
            if (!std::isfinite(d)) continue;
            break;
        }
        case 1:  // ties and near-ties at the third decimal
            // k/1000 + 0.005 for k from -1000000 to 1000000, which lands on or near a half at the
            // third decimal.
            d = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000.0 + 0.005;
            break;
        case 2:  // exact binary halves at the third decimal
            // Multiples of one eighth, such as 0.125, are exact halves at the third decimal, so
            // round-to-even decides them.
            d = static_cast<double>(static_cast<int64_t>(rng() % 200001) - 100000) / 8.0;
            break;
        default:
            d = unit(rng) * std::pow(10.0, exponent(rng));
            break;
        }
        // Rewinding the cursor reuses the same block for every value.
        out.cursor = out.block;
        const RValue v = Real(d);
        out.Print(v);
        // The expected form: a value that is whole and fits long long prints with %lld, and
        // anything else with %.2f.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
            static_cast<double>(static_cast<long long>(d)) == d)
            std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(d));
        else
            std::snprintf(expected, sizeof expected, "%.2f", d);
        // The raw bits are shown on failure so that the exact double can be rebuilt.
        ASSERT_EQ(out.Text(), expected) << "bits " << std::hex << std::bit_cast<uint64_t>(d);
    }
}

} // namespace

namespace {
// Natives for toString: one returns a string, the other a real.
void ToStringText(RValue& result, CInstance*, CInstance*, int, RValue*) { VXCreateString(&result, "custom text"); }
void ToStringNumber(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.val = 7.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

// A struct whose "toString" member is a method object over a native function.
struct StructWithToString {
    // Allocated as a struct kind; it and its method are freed by the destructor, and FreeAll is
    // called after both.
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXObjectBase* method = nullptr;
    explicit StructWithToString(BuiltinFunction fn)
    {
        RValue m;
        SetUndefined(&m);
        VXSetScriptRef(&m);
        method = m.pObj;
        static_cast<CScriptRef*>(method)->m_callCpp = fn;
        // Stored as the "toString" member, which the printer calls to get the struct's text.
        obj->Add("toString", m, 0);
    }
    ~StructWithToString()
    {
        VXObjectBase::Free(obj, false);
        VXObjectBase::Free(method, false);
        VXObjectBase::FreeAll();
    }
};
}

TEST(TextForm, StructPrintsWhatItsToStringReturnsUnquoted)
{
    StructWithToString text(ToStringText);
    // The returned string is the struct's whole text, unquoted.
    EXPECT_EQ(TextOf(testsupport::RawObject(text.obj)), "custom text");
    // Inside an array the text stays unquoted; strings beside it are quoted.
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    RValue arrayValue = testsupport::MakeRaw(VALUE_ARRAY);
    arrayValue.pArray = a;
    RValue element = testsupport::RawObject(text.obj);
    // Appends a copy of the struct value as the array's one element.
    AddRValueToArray(&arrayValue, &element);
    EXPECT_EQ(TextOf(arrayValue), "[ custom text ]");
    delete a;

    StructWithToString number(ToStringNumber);
    // A toString that returns a real gives no text at all.
    EXPECT_EQ(TextOf(testsupport::RawObject(number.obj)), "");
}
