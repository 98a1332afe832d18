/*
 * Tests the string layer around the tagged value: counted string records (creating, sharing,
 * constant text), text helpers for joining, duplicating, measuring and integer formatting, the
 * per-frame string nursery, the two string builders, the value mutex, and console printing. A
 * record starts at count 1 and each FREE_RValue drops one. The nursery fixture clears its globals
 * before and after each test, so each starts as a fresh process would. The thread tests hold the
 * value mutex and sleep briefly to show that another thread waits until it is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include "platform/mutex.h"
#include "value/ref_string.h"
#include "value/str_builder.h"
#include "value/value_mutex.h"
#include "value/vx_rvalue.h"

namespace {
RValue Fresh()
{
    RValue v;
    SetUndefined(&v);
    return v;
}
}

TEST(StringRecord, CreateCopiesTheTextAndCountsOne)
{
    char source[] = "hello";
    RValue v = Fresh();
    VXCreateString(&v, source);
    // Changing the source after the create leaves the value's text as it was, so the record holds
    // its own copy of the five characters.
    source[0] = 'j';
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_STREQ(StringText(&v), "hello");
    EXPECT_EQ(v.pRefString->m_refCount, 1);
    EXPECT_EQ(v.pRefString->m_size, 5);
    EXPECT_TRUE(v.pRefString->owned());
    FREE_RValue(&v);
}

TEST(StringRecord, NullTextGivesAnEmptyRecord)
{
    VXRValue v;
    // A null source still gives a string value with a record whose text is null and size 0;
    // appending it to a builder adds nothing.
    VXCreateString(&v, static_cast<const char*>(nullptr));
    ASSERT_EQ(v.kind, VALUE_STRING);
    ASSERT_NE(v.pRefString, nullptr);
    EXPECT_EQ(v.pRefString->m_thing, nullptr);
    EXPECT_EQ(v.pRefString->m_size, 0);
    VXStrBuilder text;
    text << v;
    EXPECT_EQ(text.m_len, 0);
    EXPECT_STREQ(text.c_str(), "");
}

TEST(StringRecord, CreateFromTheValuesOwnTextReleasesAfterCopying)
{
    RValue v = Fresh();
    VXCreateString(&v, "recycled");
    // The new text points into the value's own record, so the create has to copy it before it
    // releases the old record; 'recycled' + 2 gives 'cycled'.
    VXCreateString(&v, StringText(&v) + 2);
    EXPECT_STREQ(StringText(&v), "cycled");
    FREE_RValue(&v);
}

TEST(StringRecord, CreateReleasesOldContentsAndClearsFlagsSetDoesNeither)
{
    RValue old = Fresh();
    VXCreateString(&old, "old");
    RValue keep = old;
    // keep shares the record and adds a count, so once old is re-created, keep alone holds it at
    // count 1.
    keep.pRefString->inc();

    old.flags = 7;
    VXCreateString(&old, "new");
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    // VXCreateString resets flags to 0; VXSetString below keeps the cell's flags of 6.
    EXPECT_EQ(old.flags, 0u);

    RValue cell;
    SetUnset(&cell);
    cell.flags = 6;
    VXSetString(&cell, "set");
    EXPECT_EQ(cell.kind, VALUE_STRING);
    EXPECT_EQ(cell.flags, 6u);
    EXPECT_STREQ(StringText(&cell), "set");
    for (RValue* v : {&old, &keep, &cell}) FREE_RValue(v);
}

TEST(StringRecord, ConstantTextIsNeverFreed)
{
    // Not a heap block: freeing it would be reported by ASan.
    static const char kLiteral[] = "constant literal";
    RValue a = Fresh();
    a.flags = 3;
    // VXConstString keeps the flags and points the record at the literal without copying it.
    VXConstString(&a, kLiteral);
    EXPECT_EQ(a.flags, 3u);
    EXPECT_EQ(a.pRefString->m_thing, kLiteral);
    EXPECT_EQ(a.pRefString->length(), 16);
    EXPECT_FALSE(a.pRefString->owned());
    // The not-owned mark is the sign bit of m_size, while length() still reports the 16
    // characters.
    EXPECT_NE(a.pRefString->m_size & INT32_MIN, 0);

    RValue b = Fresh();
    COPY_RValue(&b, &a);
    // A copy and two releases leave the literal intact, so no release frees constant text.
    FREE_RValue(&a);
    FREE_RValue(&b);
    EXPECT_STREQ(kLiteral, "constant literal");

    RValue n = Fresh();
    VXConstString(&n, nullptr);
    EXPECT_EQ(n.pRefString->m_thing, nullptr);
    EXPECT_EQ(n.pRefString->m_size, 0);
    FREE_RValue(&n);
}

TEST(StringRecord, ValueFromAnExistingRecordSharesIt)
{
    RefString* record = RefString::Create("caption");
    RValue a = Fresh();
    VXCreateString(&a, "replaced");
    a.flags = 5;
    // Remaking a from an existing record releases its old text, shares the record (count 2) and
    // clears flags; VXSetString on b keeps flags 4 and takes a third count.
    VXCreateString(&a, record);
    EXPECT_EQ(a.pRefString, record);
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(record->m_refCount, 2);

    RValue b = Fresh();
    b.flags = 4;
    VXSetString(&b, record);
    EXPECT_EQ(b.flags, 4u);
    EXPECT_EQ(record->m_refCount, 3);

    // Re-making a value from the record it already holds must not free it on the way.
    VXCreateString(&a, record);
    EXPECT_EQ(record->m_refCount, 3);
    FREE_RValue(&a);
    FREE_RValue(&b);
    EXPECT_STREQ(record->m_thing, "caption");
    record->dec();
}

TEST(StringText, AddStringJoinsOrCopies)
{
    // A null side counts as empty, and only two nulls give null; any other result is a new block,
    // never one of the inputs, given back with VXFree.
    struct Case { const char* a; const char* b; const char* joined; } cases[] = {
        {"ab", "cd", "abcd"}, {"", "cd", "cd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char* r = VXQSL_AddString(c.a, c.b);
        if (c.joined == nullptr) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, c.joined);
        EXPECT_NE(r, c.a);
        EXPECT_NE(r, c.b);
        VXFree(r);
    }
}

TEST(StringText, DupAndStrnlen)
{
    EXPECT_EQ(VXStrDup(nullptr), nullptr);
    char* d = VXStrDup("dup");
    EXPECT_STREQ(d, "dup");
    VXStrFree(d);

    // A NUL sits at index 3 and the last four bytes have no terminator, so the limit must stop the
    // scan: 3, then 2 (capped), 4, 0, and 0 for null.
    const char text[8] = {'a', 'b', 'c', '\0', 'x', 'y', 'z', 'w'};
    EXPECT_EQ(VXstrnlen(text, 8), 3);
    EXPECT_EQ(VXstrnlen(text, 2), 2);
    EXPECT_EQ(VXstrnlen(text + 4, 4), 4);
    EXPECT_EQ(VXstrnlen(text, 0), 0);
    EXPECT_EQ(VXstrnlen(nullptr, 5), 0);
}

TEST(StringText, AllocAndRealloc)
{
    auto* p = static_cast<char*>(VXAlloc(4));
    std::memcpy(p, "abc", 4);
    // Growing from 4 to 4000 bytes keeps the first bytes, and writing the last byte uses the whole
    // new size.
    p = static_cast<char*>(VXRealloc(p, 4000));
    EXPECT_STREQ(p, "abc");
    p[3999] = 'z';
    VXFree(p);
}

TEST(StringText, ItoaRadixes)
{
    // Negative values get a leading minus in any radix, INT_MIN prints in full, and radixes
    // outside 2 to 36 give an empty string; the buffer is returned every time.
    struct Case { int value; int radix; const char* text; } cases[] = {
        {-255, 16, "-ff"}, {255, 2, "11111111"}, {0, 10, "0"}, {35, 36, "z"}, {-36, 36, "-10"},
        {INT_MIN, 10, "-2147483648"}, {INT_MIN, 16, "-80000000"}, {INT_MAX, 8, "17777777777"},
        {5, 1, ""}, {5, 37, ""}, {5, 0, ""}, {-5, -16, ""},
    };
    for (const Case& c : cases) {
        char out[40];
        // Filling with '#' makes a missing terminator show up as trailing junk.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(vxitoa(c.value, out, c.radix), out);
        EXPECT_STREQ(out, c.text) << c.value << " radix " << c.radix;
    }
    char binary[40];
    // INT_MIN in binary is a minus, a one and 31 zeros: 33 characters in 40 bytes.
    EXPECT_STREQ(vxitoa(INT_MIN, binary, 2), ("-1" + std::string(31, '0')).c_str());
}

namespace {
// Each test starts from the state of a fresh process and gives back every block.
class Nursery : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        // With the target at 0, the reset, which sizes the main block to the target, keeps no
        // block.
        g_nStringNurseryTargetSize = 0;
        NurseryReset();
        Clear();
    }
    static void Clear()
    {
        g_pStringNursery = nullptr;
        g_nStringNurserySize = 0;
        g_nStringNurseryTargetSize = 0;
        g_pCurrStringNursery = nullptr;
        g_nStringNurseryFree = 0;
        g_pStringNurseryTemp = nullptr;
    }
};
}

TEST_F(Nursery, OverflowWorksAndTheNextFrameGetsTheRaisedTarget)
{
    // First frame: nothing exists yet, every request overflows.
    char* a = static_cast<char*>(NurseryAlloc(64));
    ASSERT_NE(a, nullptr);
    // With no block, 64 bytes overflow into a block of 1.5 × 64 = 96, which also becomes the
    // target; 32 bytes stay free.
    EXPECT_EQ(g_nStringNurseryTargetSize, 96);
    EXPECT_EQ(g_nStringNurseryFree, 32);
    char* b = static_cast<char*>(NurseryAlloc(32));
    EXPECT_EQ(b, a + 64);
    EXPECT_EQ(g_nStringNurseryFree, 0);
    char* c = static_cast<char*>(NurseryAlloc(200));
    // 1.5 × 96 = 144 is short of 200, so the target becomes 1.5 × 200 = 300; the new overflow
    // block of that size leaves 100 free.
    EXPECT_EQ(g_nStringNurseryTargetSize, 300);
    EXPECT_EQ(g_nStringNurseryFree, 100);
    // Everything handed out stays writable until the reset.
    std::memset(a, 1, 64);
    std::memset(b, 2, 32);
    std::memset(c, 3, 200);
    EXPECT_EQ(a[63], 1);

    NurseryReset();
    EXPECT_EQ(g_pStringNurseryTemp, nullptr);
    // The reset drops the overflow blocks and makes one main block of the target size, 300, all of
    // it free.
    EXPECT_EQ(g_nStringNurserySize, 300);
    EXPECT_EQ(g_nStringNurseryFree, 300);
    EXPECT_EQ(g_pCurrStringNursery, g_pStringNursery);

    // Second frame: the same need fits in the main block.
    char* d = static_cast<char*>(NurseryAlloc(296));
    EXPECT_EQ(d, g_pStringNursery);
    std::memset(d, 4, 296);
    EXPECT_EQ(g_pStringNurseryTemp, nullptr);

    // A larger need grows the target by half again.
    NurseryAlloc(8);
    EXPECT_EQ(g_nStringNurseryTargetSize, 450);
    NurseryReset();
    EXPECT_EQ(g_nStringNurserySize, 450);
}

TEST_F(Nursery, HandsOutAlignedCells)
{
    for (int size : {1, 3, 17, 16, 5, 1, 1}) {
        void* p = NurseryAlloc(size);
        // Every cell starts on an 8-byte boundary whatever the earlier sizes, so an RValue can
        // live in one.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    }
    auto* cell = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    SetUndefined(cell);
    EXPECT_EQ(cell->kind, VALUE_UNDEFINED);
}

TEST_F(Nursery, ResetWithoutUseKeepsNothingAndCheckDoesNothing)
{
    NurseryReset();
    // A reset with no target leaves no block; the check then does nothing, and a zero-size request
    // returns null.
    EXPECT_EQ(g_pStringNursery, nullptr);
    EXPECT_EQ(g_nStringNurseryFree, 0);
    NurseryCheck();
    EXPECT_EQ(NurseryAlloc(0), nullptr);
}

TEST(StrBuilder, EnsureSpaceGrowsByHalfAgain)
{
    VXStrBuilder b;
    char* p = b.ensureSpace(10);
    // An empty builder asked for 10 bytes gets 1.5 × 10 = 15, room for the text and its NUL.
    EXPECT_EQ(b.m_capacity, 15);
    EXPECT_EQ(p, b.m_pBuffer);
    std::memcpy(p, "0123456789", 11);
    b.m_len = 10;
    // Room for 4 more and the NUL: unchanged.
    EXPECT_EQ(b.ensureSpace(4), b.m_pBuffer + 10);
    EXPECT_EQ(b.m_capacity, 15);
    // 5 more do not fit: 1.5 × 15 = 22.
    p = b.ensureSpace(5);
    EXPECT_EQ(b.m_capacity, 22);
    EXPECT_EQ(p, b.m_pBuffer + 10);
    EXPECT_EQ(std::string(b.m_pBuffer, 10), "0123456789");
    // 1.5 × 22 = 33 is less than 10 + 40: 1.5 × 50 = 75.
    b.ensureSpace(40);
    EXPECT_EQ(b.m_capacity, 75);
    EXPECT_EQ(std::string(b.m_pBuffer, 10), "0123456789");
}

TEST(StrBuilder, TinyRequestsStillLeaveRoomForTheNul)
{
    VXStrBuilder one;
    char* p = one.ensureSpace(1);
    // Even a one-byte request leaves at least one byte free beyond the NUL.
    EXPECT_GE(one.m_capacity - one.m_len - 1, 1);
    p[0] = 'x';
    p[1] = '\0';

    // Half again of 4 is exactly length + n, one byte short of the NUL.
    VXStrBuilder b;
    b.ensureSpace(3);
    ASSERT_EQ(b.m_capacity, 4);
    std::memcpy(b.m_pBuffer, "abc", 4);
    b.m_len = 3;
    // Length 3 and capacity 4 leave no room for 3 more, so this call grows the buffer to hold them
    // and the NUL.
    b.ensureSpace(3);
    EXPECT_GE(b.m_capacity - b.m_len - 1, 3);
}

TEST(StrBuilder, DestructorFreesAndZeroes)
{
    // Built in raw storage so its fields can be read after the destructor: buffer null, capacity
    // and length 0.
    alignas(VXStrBuilder) unsigned char storage[sizeof(VXStrBuilder)];
    auto* b = new (storage) VXStrBuilder;
    b->ensureSpace(100);
    b->~VXStrBuilder();
    EXPECT_EQ(b->m_pBuffer, nullptr);
    EXPECT_EQ(b->m_capacity, 0);
    EXPECT_EQ(b->m_len, 0);
}

TEST(StrBuilder, AppendsTextForms)
{
    VXStrBuilder b;
    VXRValue three(3.0), text("ab"), half(2.5), undef;
    SetUndefined(&undef);
    b << three << text << half << undef;
    // 3.0 prints as '3', 2.5 as '2.50' and undefined as 'undefined': 16 characters in all.
    EXPECT_STREQ(b.m_pBuffer, "3ab2.50undefined");
    EXPECT_EQ(b.m_len, 16);

    // Past the 256-byte print block and several regrowths.
    std::string longText(1000, 'q');
    VXRValue big(longText.c_str());
    b << big;
    // The whole 1000-character value lands after the first 16 characters.
    EXPECT_EQ(b.m_len, 1016);
    EXPECT_EQ(std::string(b.m_pBuffer + 16), longText);
}

TEST(StrBuilderVX, FormattedTextExactlyFillingTheFreeSpaceIsKept)
{
    VXStrBuilderVX b;
    b.AddFormat("%s", "");
    ASSERT_EQ(b.m_capacity, 24);
    ASSERT_EQ(b.m_len, 0);
    // The free space passed to the formatter is 23 bytes.
    std::string exact(23, 'e');
    b.AddFormat("%s", exact.c_str());
    // 23 characters plus the NUL exactly fill the 24 bytes; the text is kept, and the capacity
    // then reads 108.
    EXPECT_EQ(b.m_len, 23);
    EXPECT_EQ(std::string(b.m_pBuffer), exact);
    EXPECT_EQ(b.m_capacity, 108);
    std::free(b.m_pBuffer);
}

TEST(StrBuilderVX, AppendsAndGrowsWithFormats)
{
    VXStrBuilderVX b;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // 300 short appends force several regrowths, and the expected string is built alongside.
        b.AddFormat("%d,%s;", i, "x");
        expected += std::to_string(i) + ",x;";
    }
    // A long format and a long argument.
    std::string longFormat(100, 'f');
    longFormat += "%s";
    std::string longArg(5000, 'a');
    b.AddFormat(longFormat.c_str(), longArg.c_str());
    expected += std::string(100, 'f') + longArg;
    // Text given as an argument is never read as a format.
    b.AddFormat("%s", "100% %s %n");
    expected += "100% %s %n";
    EXPECT_EQ(b.m_len, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(b.m_pBuffer), expected);
    // Room for the NUL remains after the last append.
    EXPECT_LT(b.m_len, b.m_capacity);
    std::free(b.m_pBuffer);
}

TEST(ValueMutex, OneRecursiveMutexThatExcludesOtherThreads)
{
    // Each call returns the same mutex, and this thread locks it twice without blocking.
    EXPECT_EQ(RValueMutex(), RValueMutex());
    LOCK_RVALUE_MUTEX();
    LOCK_RVALUE_MUTEX();
    std::atomic<bool> entered{false};
    // The other thread stays blocked while either of the two levels is held and gets in only after
    // the second unlock.
    std::thread other([&] {
        LOCK_RVALUE_MUTEX();
        entered = true;
        UNLOCK_RVALUE_MUTEX();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    UNLOCK_RVALUE_MUTEX();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    UNLOCK_RVALUE_MUTEX();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(StringRecord, ReleaseWaitsForTheValueMutex)
{
    RValue v = Fresh();
    VXCreateString(&v, "guarded");
    LOCK_RVALUE_MUTEX();
    std::atomic<bool> released{false};
    std::thread other([&] {
        // Releasing a string takes the value mutex, so this thread waits until the main thread
        // unlocks it.
        FREE_RValue(&v);
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(released);
    UNLOCK_RVALUE_MUTEX();
    other.join();
    EXPECT_TRUE(released);
}

TEST(VXprintfOutput, WritesTheWholeTextToTheDebugConsole)
{
    ::testing::internal::CaptureStdout();
    VXprintf("value %d of %s\n", 3, "100% %s");
    std::string longText(3000, 'L');
    VXprintf("<%s>", longText.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    // All of VXprintf's output reaches stdout: the % signs inside an argument are printed as text,
    // and the 3000-character argument is not cut.
    EXPECT_EQ(out, "value 3 of 100% %s\n<" + longText + ">");
}
