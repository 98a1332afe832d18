/*
 * Checks the 16-byte tagged value: its layout, which kinds are reference-managed, how copying and
 * releasing treat strings, arrays, objects and owned pointers, the kind names, and the extension
 * release. Raw writes every field directly and takes no reference, StringValue and ArrayValue give
 * a value its first reference, and SameBytes compares whole values. Tests that check array owner
 * stamps run under a fixture that sets the global owner to 4242 and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

namespace {
RValue Raw(uint32_t kind, int64_t bits, uint32_t flags = 0)
{
    RValue v;
    v.v64 = bits;
    v.flags = flags;
    v.kind = kind;
    return v;
}

RValue StringValue(const char* text)
{
    // Starting from undefined leaves VXCreateString nothing to release; the new record has count
    // 1.
    RValue v = Raw(VALUE_UNDEFINED, 0);
    VXCreateString(&v, text);
    return v;
}

RValue ArrayValue(RefDynamicArrayOfRValue* a)
{
    RValue v = Raw(VALUE_ARRAY, 0);
    v.pArray = a;
    // A new array starts at count 0, so each ArrayValue adds one; two values on one array give 2.
    Array_IncRef(a);
    return v;
}

// Arrays belong to the collector; the tests stand in for it and delete them at the end.
std::unique_ptr<RefDynamicArrayOfRValue> NewArray()
{
    return std::make_unique<RefDynamicArrayOfRValue>();
}

bool SameBytes(const RValue& a, const RValue& b)
{
    // The layout is 8 + 4 + 4 bytes with no padding, so memcmp compares payload, flags and kind
    // exactly.
    return std::memcmp(&a, &b, sizeof(RValue)) == 0;
}

class ArrayOwnerStamp : public ::testing::Test {
protected:
    // 4242 differs from both an unstamped 0 and the 99 set on a pre-stamped array, so each stamp
    // can be told apart.
    void SetUp() override { saved_ = g_CurrentArrayOwner; g_CurrentArrayOwner = 4242; }
    void TearDown() override { g_CurrentArrayOwner = saved_; }
    int64_t saved_ = 0;
};
}

TEST(RValueLayout, SixteenBytesPayloadFlagsKind)
{
    static_assert(sizeof(RValue) == 16);
    static_assert(offsetof(RValue, val) == 0 && offsetof(RValue, v64) == 0 && offsetof(RValue, ptr) == 0);
    static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12);
    RValue v = Raw(VALUE_INT32, 0);
    // Raw left the payload at 0, so writing -1 to the low half gives v64 = 0xffffffff, not -1.
    v.v32 = -1;
    // An int32 lives in the low four bytes of the payload.
    EXPECT_EQ(v.v64, int64_t{0xffffffff});
}

TEST(RValueManaged, DecidedByTheLowFiveBitsOfTheKindWord)
{
    // Only string, array and object are managed; the last two cases set bit 24 or 25 above the
    // kind, which leaves the answer unchanged.
    struct Case { uint32_t kind; bool managed; } cases[] = {
        {VALUE_REAL, false}, {VALUE_STRING, true}, {VALUE_ARRAY, true}, {VALUE_PTR, false},
        {VALUE_UNDEFINED, false}, {VALUE_OBJECT, true}, {VALUE_INT32, false}, {VALUE_INT64, false},
        {VALUE_BOOL, false}, {VALUE_REF, false}, {VALUE_UNSET, false},
        {VALUE_STRING | 0x01000000u, true}, {VALUE_UNDEFINED | 0x02000000u, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsManagedKind(c.kind), c.managed) << std::hex << c.kind;
}

TEST(RValueCopy, UnmanagedKindsCopyTheSixteenBytes)
{
    int target = 0;
    RValue cases[] = {
        Raw(VALUE_REAL, 0x400921fb54442d18), Raw(VALUE_INT32, 0x00000000fffffff9), Raw(VALUE_INT64, INT64_MIN),
        Raw(VALUE_BOOL, 0x3ff0000000000000, 7), Raw(VALUE_PTR, reinterpret_cast<intptr_t>(&target)),
        Raw(VALUE_REF, 12), Raw(VALUE_UNDEFINED, 0), Raw(VALUE_UNSET, 0),
        // A data-structure mark above the kind is copied along.
        Raw(VALUE_REAL | 0x05000000u, 0x4000000000000000, 2),
    };
    for (const RValue& src : cases) {
        // The destination starts as VALUE_NULL with payload 0x1234 and flags 5, so any leftover
        // field would fail the comparison.
        RValue dst = Raw(VALUE_NULL, 0x1234, 5);
        COPY_RValue(&dst, &src);
        EXPECT_TRUE(SameBytes(dst, src)) << std::hex << src.kind;
    }
}

TEST(RValueCopy, OverwritingAStringReleasesIt)
{
    RValue keep = StringValue("kept");
    RValue dst = Raw(VALUE_UNDEFINED, 0);
    COPY_RValue(&dst, &keep);
    ASSERT_EQ(keep.pRefString->m_refCount, 2);
    RValue real = Raw(VALUE_REAL, 0);
    // Overwriting dst with a real dropped dst's reference to the string, leaving keep's count at
    // 1.
    COPY_RValue(&dst, &real);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    EXPECT_EQ(dst.kind, VALUE_REAL);
    FREE_RValue(&keep);
}

TEST(RValueCopy, StringsShareTheRecordUntilTheLastRelease)
{
    RValue a = StringValue("shared text");
    RValue b = Raw(VALUE_UNSET, 0);
    COPY_RValue(&b, &a);
    ASSERT_EQ(a.pRefString, b.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 2);

    RefString* record = a.pRefString;
    FREE_RValue(&a);
    EXPECT_EQ(a.pRefString, nullptr);
    EXPECT_EQ(record->m_refCount, 1);
    EXPECT_STREQ(StringText(&b), "shared text");
    // The last release frees text and record; ASan reports any later use or a leak.
    FREE_RValue(&b);
    EXPECT_EQ(b.pRefString, nullptr);
}

TEST(RValueCopy, MarkedStringKindStillSharesTheRecord)
{
    RValue a = StringValue("marked");
    // Bit 24 is set above the kind; the copy still counts it as a string and carries the mark into
    // b.kind.
    a.kind |= 0x01000000u;
    RValue b = Raw(VALUE_UNDEFINED, 0);
    COPY_RValue(&b, &a);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(a.pRefString->m_refCount, 2);
    FREE_RValue(&b);
    FREE_RValue(&a);
}

TEST(RValueCopy, CopyOntoItselfKeepsTheValue)
{
    RValue a = StringValue("self");
    // The count stays 1 and the text stays readable: the self-copy neither freed the record nor
    // left an extra reference.
    COPY_RValue(&a, &a);
    ASSERT_NE(a.pRefString, nullptr);
    EXPECT_EQ(a.pRefString->m_refCount, 1);
    EXPECT_STREQ(StringText(&a), "self");
    FREE_RValue(&a);
}

TEST(RValueCopy, NullPayloadsOfManagedKindsCopyWithoutAReference)
{
    for (uint32_t kind : {VALUE_STRING, VALUE_ARRAY, VALUE_OBJECT}) {
        // A managed kind with a null payload copies as plain bytes, and releasing it touches no
        // memory.
        RValue src = Raw(kind, 0, 3);
        RValue dst = Raw(VALUE_REAL, 0x7777);
        COPY_RValue(&dst, &src);
        EXPECT_TRUE(SameBytes(dst, src)) << kind;
        FREE_RValue(&dst);
    }
}

TEST_F(ArrayOwnerStamp, CopyRaisesTheCountAndStampsOnlyAnUnstampedArray)
{
    auto fresh = NewArray();
    auto stamped = NewArray();
    stamped->m_Owner = 99;
    RValue a = ArrayValue(fresh.get());
    RValue b = ArrayValue(stamped.get());
    RValue ca = Raw(VALUE_UNDEFINED, 0), cb = Raw(VALUE_UNDEFINED, 0);
    COPY_RValue(&ca, &a);
    COPY_RValue(&cb, &b);
    EXPECT_EQ(ca.pArray, fresh.get());
    EXPECT_EQ(fresh->m_refCount, 2);
    // Only the unstamped array took the fixture's owner; the stamped one kept 99.
    EXPECT_EQ(fresh->m_Owner, 4242);
    EXPECT_EQ(stamped->m_refCount, 2);
    EXPECT_EQ(stamped->m_Owner, 99);
    for (RValue* v : {&a, &b, &ca, &cb}) FREE_RValue(v);
}

TEST_F(ArrayOwnerStamp, ReleaseLowersTheCountStampsAndKeepsThePointer)
{
    auto arr = NewArray();
    RValue a = ArrayValue(arr.get());
    RValue b = ArrayValue(arr.get());
    FREE_RValue(&a);
    // Release keeps the pointer in the value and leaves the owner at the fixture's 4242.
    EXPECT_EQ(a.pArray, arr.get());
    EXPECT_EQ(arr->m_refCount, 1);
    EXPECT_EQ(arr->m_Owner, 4242);
    FREE_RValue(&b);
    // A count of 0 frees nothing: the collector owns the array.
    EXPECT_EQ(arr->m_refCount, 0);
    EXPECT_EQ(b.pArray, arr.get());
}

TEST(RValueCopy, ObjectsAreCopiedWithoutACount)
{
    VXObjectBase obj(0, VALUE_UNSET);
    RValue a = Raw(VALUE_OBJECT, 0);
    a.pObj = &obj;
    RValue b = Raw(VALUE_UNDEFINED, 0);
    COPY_RValue(&b, &a);
    EXPECT_TRUE(SameBytes(a, b));
    // Object values carry no count: release leaves pObj in place and the stack object alive.
    FREE_RValue(&a);
    EXPECT_EQ(a.pObj, &obj);
}

namespace {
// Its destructor sets the caller's flag, which shows whether a release deleted it through the base
// pointer.
struct Tracked : RValueOwnedObject {
    explicit Tracked(bool* deleted) : deleted_(deleted) {}
    ~Tracked() override { *deleted_ = true; }
    bool* deleted_;
};
}

TEST(RValueRelease, OwnedPointerIsDeletedBorrowedOneIsNot)
{
    bool ownedDeleted = false, borrowedDeleted = false;
    RValueOwnedObject* owned = new Tracked(&ownedDeleted);
    auto borrowed = std::make_unique<Tracked>(&borrowedDeleted);

    RValue o = Raw(VALUE_PTR, 0, RVALUE_FLAG_OWNED);
    o.ptr = owned;
    RValue b = Raw(VALUE_PTR, 0);
    b.ptr = static_cast<RValueOwnedObject*>(borrowed.get());
    // Only the value flagged RVALUE_FLAG_OWNED has its pointer deleted; the borrowed one stays
    // with its unique_ptr.
    FREE_RValue__Pre(&o);
    FREE_RValue__Pre(&b);
    EXPECT_TRUE(ownedDeleted);
    EXPECT_FALSE(borrowedDeleted);

    RValue nullOwned = Raw(VALUE_PTR, 0, RVALUE_FLAG_OWNED);
    FREE_RValue__Pre(&nullOwned);
}

TEST(RValueKindName, WordPerKind)
{
    // Kinds 0 to 15 have one word each; 16, 0x12345 and 0xFFFFFF are 'unknown', and a bool with
    // bits 24 and 25 set still names 'bool'.
    struct Case { uint32_t kind; const char* name; } cases[] = {
        {0, "number"}, {1, "string"}, {2, "array"}, {3, "ptr"}, {4, "vec3"}, {5, "undefined"},
        {6, "struct"}, {7, "int32"}, {8, "vec4"}, {9, "vec44"}, {10, "int64"}, {11, "accessor"},
        {12, "null"}, {13, "bool"}, {14, "iterator"}, {15, "ref"}, {0xFFFFFF, "unknown"},
        {16, "unknown"}, {0x12345, "unknown"}, {VALUE_BOOL | 0x03000000u, "bool"},
    };
    for (const Case& c : cases) {
        RValue v = Raw(c.kind, 0);
        EXPECT_STREQ(KindName(&v), c.name) << c.kind;
        EXPECT_STREQ(KindName(c.kind), c.name) << c.kind;
    }
}

TEST(RValueKindName, CallableObjectIsAMethod)
{
    VXObjectBase method(0, VALUE_UNSET);
    // Only an object whose own kind is OBJECT_KIND_SCRIPTREF names itself 'method'; a plain object
    // and a null pObj both give 'struct'.
    method.m_kind = OBJECT_KIND_SCRIPTREF;
    VXObjectBase plain(0, VALUE_UNSET);
    RValue v = Raw(VALUE_OBJECT, 0);
    v.pObj = &method;
    EXPECT_STREQ(KindName(&v), "method");
    v.pObj = &plain;
    EXPECT_STREQ(KindName(&v), "struct");
    v.pObj = nullptr;
    EXPECT_STREQ(KindName(&v), "struct");
}

TEST(RValueExtension, ReleaseLeavesUndefinedWithFlagsZero)
{
    auto arr = NewArray();
    VXObjectBase obj(0, VALUE_UNSET);
    RValue values[] = {StringValue("x"), ArrayValue(arr.get()), Raw(VALUE_REAL, 0x4000000000000000, 7),
                       Raw(VALUE_OBJECT, 0, 1), Raw(VALUE_UNSET, 0), Raw(VALUE_INT64 | 0x01000000u, -1, 8)};
    values[3].pObj = &obj;
    // Every kind, managed or not, whatever its flags or mark, ends as undefined with flags and
    // payload zero.
    for (RValue& v : values) {
        FREE_RValue_Extension(&v);
        EXPECT_EQ(v.kind, VALUE_UNDEFINED);
        EXPECT_EQ(v.flags, 0u);
        EXPECT_EQ(v.v64, 0);
    }
    // The extension release dropped the reference ArrayValue took.
    EXPECT_EQ(arr->m_refCount, 0);
}
