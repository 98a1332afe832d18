// Lists: growth, positions, set past the end, find, sort, copy and clear.
#include <gtest/gtest.h>

#include <string>
#include "builtin/random.h"
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "ds/ds_text.h"
#include "support/random_state.h"
#include "value/ref_string.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Exercises the list structure directly through CDS_List, then through the list built-ins called
// by handle. The direct tests build RValues with the Real, Int and Str helpers and read entries
// back with GetValue. They check capacity growth, position bounds, gap filling, find within
// precision, sorting, seeded shuffling, assignment and string ownership. The DsListBuiltins tests
// use Call on handles from F_DsListCreate, and once a handle is destroyed, later calls on it
// report kNoStructure. Shuffle checks reseed with InitRandom first, since the expected orders and
// draw counts depend on the generator state.
const std::string kNoStructure = "Data structure with index does not exist.";

RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }
// v64 is zeroed first so the payload bytes beyond the 32-bit value are zero before v32 is written.
RValue Int(int32_t i) { RValue v; v.v64 = 0; v.v32 = i; v.flags = 0; v.kind = VALUE_INT32; return v; }
struct Str {
    RValue v;
    // The value is set undefined before VXCreateString fills it, and the destructor releases it at
    // scope end, so each Str holds one string for its scope.
    explicit Str(const char* s) { SetUndefined(&v); VXCreateString(&v, s); }
    ~Str() { FREE_RValue(&v); }
};

// Reads the real payload without checking the kind, so it is only used on entries known to be
// reals.
double RealAt(const CDS_List& l, int i) { return l.GetValue(i)->val; }

TEST(DsList, GrowthSteps)
{
    // Capacity after each append that grows it: 16 cells up to 135, then an eighth.
    const struct { int appends; int capacity; } cases[] = {
        {1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {144, 144}, {145, 162}, {163, 182},
    };
    // Worked steps: the 145th append finds 144 cells full and adds 144/8 = 18 for 162, and the
    // 163rd adds 162/8 = 20 for 182; below that, 17 appends move from 16 to 32 and 129 from 128 to
    // 144.
    for (const auto& c : cases) {
        // A fresh list for each case, so the capacity reflects only that case's appends.
        CDS_List l;
        RValue one = Real(1);
        for (int i = 0; i < c.appends; ++i) l.Add(&one);
        EXPECT_EQ(l.Capacity(), c.capacity) << c.appends;
        EXPECT_EQ(l.Size(), c.appends);
    }
}

TEST(DsList, InsertReplaceDeletePositions)
{
    CDS_List l;
    RValue a = Real(1), b = Real(2), c = Real(3);
    l.Add(&a);
    l.Add(&b);
    l.Insert(2, &c);  // at count: appends
    ASSERT_EQ(l.Size(), 3);
    EXPECT_EQ(RealAt(l, 2), 3);
    l.Insert(4, &c);  // past count: nothing
    // A negative position is ignored just like one past the count, leaving three entries.
    l.Insert(-1, &c);
    EXPECT_EQ(l.Size(), 3);
    // Inserting at 0 shifts every entry right, giving 3, 1, 2, 3.
    l.Insert(0, &c);
    EXPECT_EQ(RealAt(l, 0), 3);
    EXPECT_EQ(RealAt(l, 1), 1);
    // Position 4 equals the count of four, so Replace and Delete leave the list alone: unlike
    // Insert, they take only existing positions.
    l.Replace(4, &a);
    l.Delete(4);
    EXPECT_EQ(l.Size(), 4);
    // Deleting position 0 closes the gap, so the first 1 moves back to the front.
    l.Delete(0);
    EXPECT_EQ(l.Size(), 3);
    EXPECT_EQ(RealAt(l, 0), 1);
    // Reading past the last entry yields nullptr rather than an error.
    EXPECT_EQ(l.GetValue(3), nullptr);
}

TEST(DsList, SetPastTheEnd)
{
    CDS_List l;
    RValue v = Real(7);
    // A negative position is refused and nothing is added.
    EXPECT_FALSE(l.Set(-1, &v));
    EXPECT_EQ(l.Size(), 0);
    // Setting position 5 on an empty list grows it to six entries: the target plus five gap
    // entries.
    ASSERT_TRUE(l.Set(5, &v));
    EXPECT_EQ(l.Size(), 6);
    // On a list that never held entries, the gap entries read as real 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.GetValue(i)->kind, VALUE_REAL);
        EXPECT_EQ(RealAt(l, i), 0);
    }
    // After a clear of 10 entries, the cells that held entries read undefined.
    CDS_List m;
    for (int i = 0; i < 10; ++i) m.Add(&v);
    m.Clear();
    // Cells 0 to 4 held entries before the clear, so the gap they form reads undefined instead of
    // real 0.
    m.Set(5, &v);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.GetValue(2)->kind, VALUE_UNDEFINED);
    // The output receives the old entry.
    RValue old;
    SetUndefined(&old);
    RValue w = Real(9);
    // The third argument receives 7, the value position 5 held, before 9 is stored.
    m.Set(5, &w, &old);
    EXPECT_EQ(old.val, 7);
}

TEST(DsList, FindWithinPrecision)
{
    CDS_List l;
    Str s("x");
    // near1 differs from 1 by less than the precision the find uses here.
    RValue i3 = Int(3), near1 = Real(1.000000001);
    l.Add(&s.v);
    l.Add(&i3);
    l.Add(&near1);
    RValue r3 = Real(3), r1 = Real(1), r5 = Real(5);
    // Real 3 matches the int32 3, so find compares numeric kinds by value.
    EXPECT_EQ(l.Find(&r3), 1);
    // Real 1 matches 1.000000001 within the precision.
    EXPECT_EQ(l.Find(&r1), 2);
    EXPECT_EQ(l.Find(&r5), -1);
    EXPECT_EQ(l.Find(&s.v), 0);
}

TEST(DsList, SortBothDirectionsAndStrings)
{
    CDS_List l;
    for (double d : {3.0, 1.0, 2.0}) { RValue v = Real(d); l.Add(&v); }
    // true sorts ascending and false descending.
    l.Sort(true);
    EXPECT_EQ(RealAt(l, 0), 1); EXPECT_EQ(RealAt(l, 1), 2); EXPECT_EQ(RealAt(l, 2), 3);
    l.Sort(false);
    EXPECT_EQ(RealAt(l, 0), 3); EXPECT_EQ(RealAt(l, 2), 1);
    CDS_List s;
    Str a("a"), B("B");
    s.Add(&a.v);
    s.Add(&B.v);
    // Strings sort by byte value, so uppercase B (66) comes before lowercase a (97).
    s.Sort(true);
    EXPECT_STREQ(StringText(s.GetValue(0)), "B");
}

TEST(DsList, ShuffleRepeatsFromItsSeed)
{
    // Builds the same five reals plus one string on every call, so the resulting order depends
    // only on the seed; the order is rendered as text for comparison.
    const auto shuffled = [](uint32_t seed) {
        CDS_List l;
        for (int i = 0; i < 5; ++i) { RValue v = Real(i); l.Add(&v); }
        Str s("string entry");
        l.Add(&s.v);
        InitRandom(seed);
        l.Shuffle();
        std::string order;
        for (int i = 0; i < l.Size(); ++i)
            order += l.GetValue(i)->kind == VALUE_STRING ? std::string(StringText(l.GetValue(i))) : std::to_string(int(RealAt(l, i)));
        return order;
    };
    EXPECT_EQ(shuffled(9), shuffled(9));
    // A different seed gives a different order.
    EXPECT_NE(shuffled(9), shuffled(10));

    // 8 x count rounds of two draws each, swapping the drawn positions.
    CDS_List l;
    for (int i = 0; i < 5; ++i) { RValue v = Real(i); l.Add(&v); }
    InitRandom(1);
    l.Shuffle();
    // Seed 1 with five entries gives this order, and F_DsListShuffle gives it again in
    // ShuffleByHandle.
    const double expected[] = {0, 4, 1, 3, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RealAt(l, i), expected[i]) << i;
    // Five entries make 8 x 5 = 40 rounds, which is 80 draws from the seeded generator.
    EXPECT_TRUE(testsupport::RandomStandsAfter(1, 80));
}

TEST(DsList, ShuffleOfOneOrNoEntries)
{
    CDS_List one;
    Str s("only");
    one.Add(&s.v);
    InitRandom(3);
    one.Shuffle();
    ASSERT_EQ(one.Size(), 1);
    EXPECT_STREQ(StringText(one.GetValue(0)), "only");
    // A single entry still runs 8 rounds of two draws, 16 in all, and stays in place.
    EXPECT_TRUE(testsupport::RandomStandsAfter(3, 16));

    CDS_List none;
    InitRandom(3);
    none.Shuffle();
    // An empty list draws nothing.
    EXPECT_TRUE(testsupport::RandomStandsAfter(3, 0));
}

TEST(DsList, AssignCopiesAndSelfCopyIsNoOp)
{
    CDS_List a, b;
    Str s("hello");
    RValue one = Real(1);
    b.Add(&s.v);
    b.Add(&one);
    a.Add(&one); a.Add(&one); a.Add(&one);
    // a's three entries are replaced by copies of b's two.
    a.Assign(&b);
    ASSERT_EQ(a.Size(), 2);
    EXPECT_STREQ(StringText(a.GetValue(0)), "hello");
    // Assigning a list to itself keeps its entries.
    a.Assign(&a);
    EXPECT_EQ(a.Size(), 2);
    EXPECT_STREQ(StringText(a.GetValue(0)), "hello");
    EXPECT_EQ(b.Size(), 2);
}

TEST(DsList, StringsOutliveClearedList)
{
    RValue kept;
    SetUndefined(&kept);
    {
        CDS_List l;
        Str s("keep me");
        l.Add(&s.v);
        // COPY_RValue gives kept its own hold on the string, so the string survives both the clear
        // and the Str destructor.
        COPY_RValue(&kept, l.GetValue(0));
        l.Clear();
        EXPECT_EQ(l.Size(), 0);
        // Clear empties the list and leaves a capacity of 16.
        EXPECT_EQ(l.Capacity(), 16);
    }
    EXPECT_STREQ(StringText(&kept), "keep me");
    FREE_RValue(&kept);
}

class DsListBuiltins : public DsTest {};

TEST_F(DsListBuiltins, AddNeedsAValueAndSetNegatives)
{
    Val l = Call(F_DsListCreate, {});
    // An add given only the handle reports the missing-structure message.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListAdd, {l}); }), kNoStructure);
    // A set at a negative position raises nothing and adds nothing, unlike SetPre below.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSet, {l, -1, 5}); }), "<no error>");
    EXPECT_EQ(Num(Call(F_DsListSize, {l})), 0);
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSetPre, {l, -2, 5}); }), "DS_LIST index is negative (-2)\n");
    // SetPre at position 1 grows the list and returns the stored value, 5.
    EXPECT_EQ(Num(Call(F_DsListSetPre, {l, 1, 5})), 5);
    // SetPost stores 6 and returns the value held before, 5.
    EXPECT_EQ(Num(Call(F_DsListSetPost, {l, 1, 6})), 5);
    EXPECT_EQ(Num(Call(F_DsListFindValue, {l, 1})), 6);
    EXPECT_TRUE(Call(F_DsListFindValue, {l, 2}).IsUndefined());
    // Marking a position past the end returns -1.
    EXPECT_EQ(Num(Call(F_DsListMarkAsMap, {l, 9})), -1);
    Call(F_DsListDestroy, {l});
    Call(F_DsListDestroy, {l});  // an emptied slot in range: nothing
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSize, {l}); }), kNoStructure);
}

TEST_F(DsListBuiltins, FlaggedNestedListsDieWithTheirHolder)
{
    Val outer = Call(F_DsListCreate, {});
    Val inner = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {outer, inner});
    // Only entry 0 is flagged as a nested list.
    Call(F_DsListMarkAsList, {outer, 0});
    EXPECT_EQ(Call(F_DsListIsList, {outer, 0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Num(Call(F_DsListIsList, {outer, 0})), 1);
    // The flagged entry still reads back as the real handle.
    EXPECT_EQ(Call(F_DsListFindValue, {outer, 0}).Kind(), VALUE_REAL);
    // Delete of the entry leaves the nested list alive; clear destroys it.
    Call(F_DsListAdd, {outer, inner});
    // Entry 1 holds the same handle without a flag, so deleting it leaves inner alive; the clear
    // then acts through flagged entry 0.
    Call(F_DsListDelete, {outer, 1});
    EXPECT_EQ(Num(Call(F_DsListSize, {inner})), 0);
    Call(F_DsListClear, {outer});
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSize, {inner}); }), kNoStructure);
    Call(F_DsListDestroy, {outer});
}

TEST_F(DsListBuiltins, ClearingAListNestedInItselfEnds)
{
    Val l = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {l, l});
    Call(F_DsListMarkAsList, {l, 0});
    // Clearing a list whose flagged entry is the list itself finishes and leaves the list in
    // place, empty.
    Call(F_DsListClear, {l});
    EXPECT_EQ(Num(Call(F_DsListSize, {l})), 0);
    Call(F_DsListAdd, {l, l});
    Call(F_DsListMarkAsList, {l, 0});
    // Destroying a list that nests itself finishes and frees the handle.
    Call(F_DsListDestroy, {l});
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSize, {l}); }), kNoStructure);
}

TEST_F(DsListBuiltins, ShuffleByHandle)
{
    Val l = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {l, 0, 1, 2, 3, 4});
    InitRandom(1);
    Call(F_DsListShuffle, {l});
    // Seed 1 gives the same order, 0, 4, 1, 3, 2, as the direct shuffle of five reals.
    EXPECT_EQ(Num(Call(F_DsListFindValue, {l, 1})), 4);
    EXPECT_EQ(Num(Call(F_DsListFindValue, {l, 4})), 2);
    Call(F_DsListDestroy, {l});
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListShuffle, {l}); }), kNoStructure);
}

TEST_F(DsListBuiltins, WriteReadAndCopy)
{
    Val a = Call(F_DsListCreate, {});
    Val b = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {a, 1, "ab"});
    Val text = Call(F_DsListWrite, {a});
    // The written text must match exactly, and Read accepts it back.
    EXPECT_EQ(Text(text), "2F0100000200000000000000000000000000F03F01000000020000006162");
    Call(F_DsListRead, {b, text});
    // Read fills b with the entries written from a, so ab is found at position 1.
    EXPECT_EQ(Num(Call(F_DsListFindIndex, {b, "ab"})), 1);
    // Copying a list onto itself keeps both entries.
    Call(F_DsListCopy, {a, a});
    EXPECT_EQ(Num(Call(F_DsListSize, {a})), 2);
    Call(F_DsListDestroy, {a});
    Call(F_DsListDestroy, {b});
}

}  // namespace
