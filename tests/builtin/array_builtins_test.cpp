// Array built-ins that read, write, create, copy, insert, delete, sort and shuffle, called by name
// as scripts call them: the shared range rule, every failure message, immutable arrays refused by
// every writer, the shuffles' order from a seed and compiled code's element access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "builtin/array_builtins.h"
#include "language_call.h"
#include "platform/random_generator.h"

using namespace langtest;

namespace {

// Wraps a double as a real value so the case tables below stay short.
VXRValue N(double d) { return VXRValue(d); }

// [0, 1, ..., n - 1]
VXRValue Count(int n)
{
    // Gathers the elements first and wraps them once with Arr: Count(3) gives [0,1,2] and Count(0)
    // gives an empty array.
    Args e;
    for (int i = 0; i < n; ++i) e.push_back(N(i));
    return Arr(e);
}

VXRValue Immutable(const Args& elements)
{
    VXRValue a = Arr(elements);
    // The immutable flag is set after Arr has filled the array. Every immutable-array test below
    // relies on this flag alone.
    a.pArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    return a;
}

class Arrays : public LanguageTest {};

// Each call on a fresh array: what the call answers and what the array holds after.
TEST_F(Arrays, ModificationsInPlace)
{
    // Each row gives the name, the starting elements, the further arguments, the shown answer and
    // the shown array after the call. For example, array_delete from 3 with length -2 removes
    // indices 3 and 2 of [0,1,2,3,4], leaving [0,1,4]. array_insert and array_set past the end pad
    // with zeros, so inserting at 5 into three elements gives [0,1,2,0,0,x]. array_set_pre answers
    // the new value and array_set_post the old one.
    RunInPlace({
        {"array_delete", {N(0), N(1), N(2), N(3), N(4)}, {N(3), N(-2)}, "undefined", "[0,1,4]"},
        {"array_delete", {N(0), N(1), N(2), N(3), N(4)}, {N(10), N(-2)}, "undefined", "[0,1,2,3]"},
        {"array_delete", {N(0), N(1), N(2), N(3), N(4)}, {N(1), N(2)}, "undefined", "[0,3,4]"},
        {"array_delete", {N(0), N(1), N(2)}, {N(-1), N(9)}, "undefined", "[0,1]"},
        {"array_insert", {N(0), N(1), N(2)}, {N(-1), Str("x")}, "undefined", "[0,1,x,2]"},
        {"array_insert", {N(0), N(1), N(2)}, {N(5), Str("x")}, "undefined", "[0,1,2,0,0,x]"},
        {"array_insert", {N(0), N(1), N(2)}, {N(-10), Str("x")}, "undefined", "[x,0,1,2]"},
        {"array_insert", {N(0), N(1), N(2)}, {N(1), Str("a"), Str("b")}, "undefined", "[0,a,b,1,2]"},
        {"array_push", {N(1)}, {Str("a"), Str("b")}, "undefined", "[1,a,b]"},
        {"array_pop", {N(1), N(2), N(3)}, {}, "3", "[1,2]"},
        {"array_pop", {}, {}, "undefined", "[]"},
        {"array_shift", {N(1), N(2), N(3)}, {}, "1", "[2,3]"},
        {"array_shift", {}, {}, "undefined", "[]"},
        {"array_resize", {N(1), N(2), N(3)}, {N(1)}, "undefined", "[1]"},
        {"array_resize", {N(1)}, {N(3)}, "undefined", "[1,0,0]"},
        {"array_resize", {N(1)}, {N(-3)}, "undefined", "[]"},
        {"array_set", {Str("a"), Str("b")}, {N(5), Str("v")}, "undefined", "[a,b,0,0,0,v]"},
        {"array_set_pre", {Str("a")}, {N(0), Str("v")}, "v", "[v]"},
        {"array_set_post", {Str("a")}, {N(0), Str("v")}, "a", "[v]"},
        {"array_sort", {N(3), N(1), N(2), N(1.000001)}, {VXRValue(True())}, "undefined", "[1,1.000001,2,3]"},
        {"array_sort", {Str("b"), Str("c"), Str("a")}, {VXRValue(False())}, "undefined", "[c,b,a]"},
    });
}

// An array of reals only is sorted over its cells, any other through positions: both give one
// order, also for values equal within the epsilon (which keep their order), NaNs and infinities.
TEST_F(Arrays, SortOfRealsOnlyGivesTheOrderOfAnyArray)
{
    // A fixed seed keeps the 3000 values, and where the odd values land, the same on every run.
    std::mt19937 rng(7);
    Args reals;
    for (int i = 0; i < 3000; ++i) {
        // Offsets far inside the epsilon: values that compare equal but can be told apart.
        reals.push_back(N(static_cast<double>(rng() % 50) + static_cast<double>(rng() % 7) * 1e-9));
    }
    // Two NaNs and three infinities go in at random positions, so both sort paths must agree on
    // where they end up.
    for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL, std::nan(""), HUGE_VAL})
        reals.insert(reals.begin() + static_cast<long>(rng() % reals.size()), N(odd));
    // Bit patterns, so that NaNs and the tiny offsets show.
    auto payloads = [](const VXRValue& array) {
        std::string s;
        char text[40];
        for (int i = 0; i < array.pArray->length; ++i) {
            // %a prints the exact bits of the double, so NaNs and 1e-9 differences show where
            // decimal output would round them away.
            std::snprintf(text, sizeof text, "%a,", array.pArray->m_Array[i].val);
            s += text;
        }
        return s;
    };
    for (bool ascending : {true, false}) {
        // Both copies get one extra element worth 1, so their lengths and sorted positions match.
        // Only the kind of that last element differs.
        Args withBool = reals;
        withBool.push_back(VXRValue(True()));  // the real 1 as a bool: no longer reals only
        Args withOne = reals;
        withOne.push_back(N(1.0));
        const VXRValue mixed = Arr(withBool);
        const VXRValue plain = Arr(withOne);
        // The array holding the bool takes the general sort path, and the all-reals array takes
        // the path over its cells.
        Call("array_sort", {mixed, VXRValue(BoolRValue(ascending))});
        Call("array_sort", {plain, VXRValue(BoolRValue(ascending))});
        // Equal hex strings mean every value, ties and NaNs included, sits at the same index after
        // both sorts.
        EXPECT_EQ(payloads(plain), payloads(mixed)) << (ascending ? "ascending" : "descending");
        // The chosen end must hold the infinity, so no NaN or finite value is placed ahead of it.
        const double first = plain.pArray->m_Array[0].val;
        EXPECT_EQ(first, ascending ? -HUGE_VAL : HUGE_VAL);
    }
}

// The range rule seen through array_copy into an empty array: the visited elements in order.
TEST_F(Arrays, RangeOfAnOffsetAndALength)
{
    // Each case copies from Count(5), which is [0,1,2,3,4]. A negative offset counts from the end
    // (-2 starts at 3), and a length past the end stops there. A negative length walks backward,
    // so (4,-99) gives [4,3,2,1,0]. 1.9 and 2.9 act as 1 and 2, while -1.5 lands on index 3.
    const struct {
        double offset, length;
        const char* visited;
    } cases[] = {
        {-2, 10, "[3,4]"}, {1, -5, "[1,0]"}, {10, -2, "[4]"}, {10, 2, "[]"},   {0, 5, "[0,1,2,3,4]"},
        {-99, 2, "[0,1]"}, {4, -99, "[4,3,2,1,0]"}, {1.9, 2.9, "[1,2]"}, {-1.5, -1, "[3]"}, {2, 0, "[]"},
    };
    for (const auto& c : cases) {
        const VXRValue dest = Arr({});
        // Copying to index 0 of an empty destination leaves it holding exactly the visited
        // elements, in visiting order.
        Call("array_copy", {dest, N(0), Count(5), N(c.offset), N(c.length)});
        EXPECT_EQ(Shown(dest), c.visited) << c.offset << " " << c.length;
    }
}

TEST_F(Arrays, CopyPlacesTheRangeFromTheDestinationIndex)
{
    // The destination starts as [d,d,d]. -1 places the copy at its last index and grows it, -10
    // clamps to 0, and 5 pads indices 3 and 4 with zeros.
    const struct {
        double destIndex;
        const char* after;
    } cases[] = {{-1, "[d,d,0,1]"}, {-10, "[0,1,d]"}, {5, "[d,d,d,0,0,0,1]"}, {1, "[d,0,1]"}};
    for (const auto& c : cases) {
        const VXRValue dest = Arr({Str("d"), Str("d"), Str("d")});
        Call("array_copy", {dest, N(c.destIndex), Count(3), N(0), N(2)});
        EXPECT_EQ(Shown(dest), c.after) << c.destIndex;
    }
    // Within one array toward higher indices, every element is read before it is overwritten.
    const VXRValue a = Count(5);
    // Copying [0,1,2,3] one place up within the same array: had each write come before the
    // following read, every cell would become 0.
    Call("array_copy", {a, N(1), a, N(0), N(4)});
    EXPECT_EQ(Shown(a), "[0,0,1,2,3]");
}

TEST_F(Arrays, AccessAndConstruction)
{
    // Row 0 is a two-element array and row 1 is a string, so 2D lengths can be checked on both
    // kinds of row.
    const VXRValue nested = Arr({Arr({N(1), N(2)}), Str("s")});
    // A non-array or out-of-range row gives length 0, and array_length of a plain number answers
    // undefined. array_create with no count or a negative count gives []. array_equals compares
    // nested arrays by content, takes 1 and 1.000001 as equal, and is false for differing lengths
    // or kinds.
    const struct {
        const char* name;
        Args args;
        const char* answer;
    } cases[] = {
        {"array_length", {N(3)}, "undefined"},
        {"array_length", {Count(4)}, "4"},
        {"array_length_1d", {Count(2)}, "2"},
        {"array_length_2d", {nested, N(0)}, "2"},
        {"array_length_2d", {nested, N(1)}, "0"},
        {"array_length_2d", {nested, N(99)}, "0"},
        {"array_length_2d", {nested, N(-1)}, "0"},
        {"array_height_2d", {nested}, "2"},
        {"array_height_2d", {nested, N(0)}, "0"},
        {"array_get", {nested, N(1)}, "s"},
        {"array_get_2D", {nested, N(0), N(1)}, "2"},
        {"array_first", {Count(3)}, "0"},
        {"array_last", {Count(3)}, "2"},
        {"array_first", {Arr({})}, "undefined"},
        {"array_create", {N(3)}, "[0,0,0]"},
        {"array_create", {N(2), Str("v")}, "[v,v]"},
        {"array_create", {N(0), Str("v")}, "[]"},
        {"array_create", {N(-2)}, "[]"},
        {"array_create", {}, "[]"},
        {"array_equals", {Arr({N(1), Arr({Str("a")})}), Arr({N(1), Arr({Str("a")})})}, "true"},
        {"array_equals", {Arr({N(1)}), Arr({N(1.000001)})}, "true"},
        {"array_equals", {Arr({N(1)}), Arr({N(1), N(2)})}, "false"},
        {"array_equals", {Arr({N(1), Str("a")}), Arr({N(1), N(1)})}, "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(Call(c.name, c.args)), c.answer) << c.name;
}

TEST_F(Arrays, EqualsEndsOnArraysThatHoldThemselves)
{
    VXRValue a = Arr({N(1)});
    VXRValue b = Arr({N(1)});
    // Each array holds itself as its second element, so a comparison that followed every nested
    // array would never end.
    AddRValueToArray(a.pArray, &a);
    AddRValueToArray(b.pArray, &b);
    EXPECT_EQ(Shown(Call("array_equals", {a, b})), "true");
    VXRValue c = Arr({N(2)});
    AddRValueToArray(c.pArray, &c);
    // a and c differ in their first element, so the self-reference must not hide that difference.
    EXPECT_EQ(Shown(Call("array_equals", {a, c})), "false");
}

TEST_F(Arrays, CreateExtCallsFromTheLastIndexDown)
{
    // Recorder exposes the lambda as a script function through fn and logs each call's arguments
    // in calls. Here each element becomes ten times its index.
    Recorder f([](int, RValue* args) { return VXRValue(args[0].val * 10); });
    EXPECT_EQ(Shown(Call("array_create_ext", {N(3), f.fn})), "[0,10,20]");
    // Calls run from index 2 down to 0, yet each result still lands at its own index.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"(2)", "(1)", "(0)"}));
}

TEST_F(Arrays, SortTakesABoolForOrderAndAnythingElseForAFunction)
{
    // The real 1 names built-in 1 (camera_create_view), which refuses its two arguments.
    EXPECT_NE(ErrorOfCall("array_sort", {Count(2), N(1)}).find("camera_create_view"), std::string::npos);

    // The answer is the first length minus the second, so a negative answer puts the shorter
    // string first.
    Recorder byLength([](int, RValue* args) {
        return VXRValue(double(std::string(StringText(&args[0])).size()) - double(std::string(StringText(&args[1])).size()));
    });
    const VXRValue words = Arr({Str("ccc"), Str("a"), Str("bb"), Str("d")});
    Call("array_sort", {words, byLength.fn});
    EXPECT_EQ(Shown(words), "[a,d,bb,ccc]");  // equal ones keep their order
    // The comparator's answer is read as a 32-bit integer. The answer here is undefined, so the
    // sort fails with that message.
    Recorder nothing;
    EXPECT_EQ(ErrorOfCall("array_sort", {Count(2), nothing.fn}), "I32 argument is undefined");
}

TEST_F(Arrays, AComparatorMaySortAndMayChangeTheArray)
{
    const VXRValue inner = Arr({N(3), N(1), N(2)});
    const VXRValue outer = Arr({N(2), N(1)});
    int nested = 0;
    // The comparator starts a second, unrelated sort on its first call only, which checks that
    // sorts can nest.
    Recorder comparator([&](int, RValue* args) {
        if (nested++ == 0) Call("array_sort", {inner, VXRValue(True())});
        return VXRValue(args[0].val - args[1].val);
    });
    Call("array_sort", {outer, comparator.fn});
    EXPECT_EQ(Shown(outer), "[1,2]");
    EXPECT_EQ(Shown(inner), "[1,2,3]");

    // A comparator that empties the array being sorted reads and writes nothing outside it.
    const VXRValue shrinking = Count(50);
    // Each comparison pops one element and the order is descending. The sort must keep within the
    // shrinking length, and the array ends empty.
    Recorder popper([&](int, RValue* args) {
        Call("array_pop", {shrinking});
        return VXRValue(args[1].val - args[0].val);
    });
    Call("array_sort", {shrinking, popper.fn});
    EXPECT_EQ(Shown(shrinking), "[]");
}

TEST_F(Arrays, PushChangesTheArrayForEveryHolder)
{
    const VXRValue first = Count(1);
    // Copying the value shares one array object, so the push grows it in place, keeps the pointer
    // the same and is seen through both values.
    const VXRValue second = first;
    Call("array_push", {first, N(7)});
    EXPECT_EQ(Shown(second), "[0,7]");
    EXPECT_EQ(second.pArray, first.pArray);
}

TEST_F(Arrays, ShufflesFollowTheSeed)
{
    const auto shuffled = [](const char* name, Args extra) {
        // Reseeding before every call gives each shuffle the same draws. The lambda returns the
        // source and the result, both shown.
        Call("random_set_seed", {N(51)});
        const VXRValue a = Count(10);
        Args args = {a};
        for (const VXRValue& e : extra) args.push_back(e);
        const VXRValue r = Call(name, args);
        return std::make_pair(Shown(a), Shown(r));
    };
    const auto inPlace = shuffled("array_shuffle_ext", {});
    // The fixed permutation that seed 51 produces for ten elements.
    EXPECT_EQ(inPlace.first, "[9,0,2,1,4,6,5,7,3,8]");
    EXPECT_EQ(shuffled("array_shuffle_ext", {}), inPlace);
    // The new array is shuffled by the same draws; the source keeps its order.
    const auto copy = shuffled("array_shuffle", {});
    EXPECT_EQ(copy.first, "[0,1,2,3,4,5,6,7,8,9]");
    EXPECT_EQ(copy.second, inPlace.first);
    // A span (7 back to 3): only its elements move.
    EXPECT_EQ(shuffled("array_shuffle_ext", {N(7), N(-5)}).first, "[0,1,2,7,4,5,6,3,8,9]");
    // An offset of 5 on five elements leaves an empty range, so the new array is empty.
    EXPECT_EQ(Shown(Call("array_shuffle", {Count(5), N(5)})), "[]");
}

TEST_F(Arrays, FailureMessages)
{
    VXRValue noObject = Arr({});
    noObject.pArray = nullptr;  // an array value that holds no array
    // Every message must match exactly, including the name's spelling. Index errors of
    // array_get_2D say array_get_2d, while its other errors say array_get_2D. A value that holds
    // no array is reported as a wrong argument count, and array_set_post on a non-array has its
    // own wording.
    const struct {
        const char* name;
        Args args;
        const char* error;
    } cases[] = {
        {"array_get", {N(1), N(0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_get", {Str("s"), N(0)}, "array_get :: argument 0 is not an array 1(00000001)"},
        {"array_get", {noObject, N(0)}, "array_get :: takes 2 arguments"},
        {"array_get", {Count(2), N(2)}, "array_get :: Index [2] out of range [2]"},
        {"array_get", {Count(2), N(-1)}, "array_get :: Index [-1] out of range [2]"},
        {"array_set", {Count(2), N(-1), N(0)}, "array_set :: variable Index [-1] out of range [2]"},
        {"array_set", {Count(2), N(0)}, "array_set :: takes 3 arguments"},
        {"array_set", {N(2), N(0), N(0)}, "array_set :: argument 0 is not an array"},
        {"array_set_pre", {Count(2), N(-3), N(0)}, "array_set_pre :: variable Index [-3] out of range [2]"},
        {"array_set_pre", {Count(2)}, "array_set_pre :: takes 3 arguments"},
        {"array_set_pre", {N(2), N(0), N(0)}, "array_set_pre :: argument 0 is not an array"},
        {"array_set_post", {Count(2), N(5), N(0)}, "array_set_post :: variable Index [5] out of range [2]"},
        {"array_set_post", {N(2), N(0), N(0)}, "trying to index a variable which is not an array"},
        {"array_get_2D", {Arr({Count(2)}), N(0), N(5)}, "array_get_2d :: variable Index [5] out of range [2]"},
        {"array_get_2D", {Arr({N(1)}), N(0), N(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {Arr({N(1)}), N(9), N(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {Arr({N(1)}), N(0)}, "array_get_2D :: takes 3 arguments"},
        {"array_get_2D", {N(1), N(0), N(0)}, "array_get_2D :: argument 0 is not an array"},
        {"array_set_2D", {Arr({Count(1)}), N(0), N(-1), N(0)}, "array_set_2d :: variable Index [-1] out of range [1]"},
        {"array_set_2D_pre", {Arr({Count(1)}), N(0), N(-1), N(0)}, "array_set_2d_pre :: variable Index [-1] out of range [1]"},
        {"array_set_2D", {Arr({}), N(-1), N(0), N(0)}, "array_set_2D :: first referenced entry is not an array"},
        {"array_set_2D_pre", {Arr({}), N(-1), N(0), N(0)}, "array_set_2D_pre :: first referenced entry is not an array"},
        {"array_set_2D_post", {Arr({}), N(-1), N(0), N(0)}, "array_set_2D_post :: first referenced entry is not an array"},
        {"array_set_2D", {Arr({}), N(0), N(0)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_pre", {Arr({}), N(0), N(0)}, "array_set_2d_pre :: takes 4 arguments"},
        {"array_set_2D_post", {Arr({}), N(0), N(0)}, "array_set_2d_post :: takes 4 arguments"},
        {"array_set_2D", {N(1), N(0), N(0), N(0)}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", {N(1), N(0), N(0), N(0)}, "array_set_2d_pre :: argument 0 is not an array"},
        {"array_set_2D_post", {N(1), N(0), N(0), N(0)}, "array_set_2d_post :: argument 0 is not an array"},
        {"array_equals", {Arr({})}, "array_equals :: takes 2 arguments"},
        {"array_equals", {Arr({}), N(1)}, "array_equals :: argument 1 is not an array"},
        {"array_copy", {Arr({}), N(0), Arr({}), N(0)}, "array_copy :: takes 5 arguments"},
        {"array_copy", {Arr({}), N(0), N(1), N(0), N(1)}, "array_copy :: argument 2 is not an array"},
        {"array_delete", {Arr({}), N(0)}, "array_delete :: takes 3 arguments."},
        {"array_insert", {Arr({}), N(0)}, "array_insert :: takes at least 3 arguments"},
        {"array_create_ext", {N(2), Str("f")}, "array_create_ext :: argument 1 is neither a method or a function"},
        {"array_sort", {Count(2), Str("f")}, "array_sort :: argument 1 is neither a method or a function"},
        {"array_push", {N(1), N(2)}, "array_push :: argument 0 is not an array"},
        {"array_pop", {}, "array_pop :: argument 0 is not an array"},
        {"array_shuffle", {Str("s")}, "array_shuffle :: argument 0 is not an array"},
        {"array_first", {N(0)}, "array_first :: argument 0 is not an array"},
    };
    // The built-in's name is streamed so a failing row can be found.
    for (const auto& c : cases) EXPECT_EQ(ErrorOfCall(c.name, c.args), c.error) << c.name;
}

// A write that misses is reported after it is made: the inner array has grown by then.
TEST_F(Arrays, TwoDimensionalWrites)
{
    // Starts as one row holding [0].
    const VXRValue a = Arr({Count(1)});
    // Column 2 is past the inner array's end, so the row is padded with a zero before v.
    Call("array_set_2D", {a, N(0), N(2), Str("v")});
    EXPECT_EQ(Shown(a), "[[0,0,v]]");
    // Row 2 is past the outer end: index 1 is padded with 0, and the new row is an array holding
    // only w, which is also the answer.
    EXPECT_EQ(Shown(Call("array_set_2D_pre", {a, N(2), N(0), Str("w")})), "w");
    EXPECT_EQ(Shown(a), "[[0,0,v],0,[w]]");
    // The post form answers the cell's previous value, 0, before writing x.
    EXPECT_EQ(Shown(Call("array_set_2D_post", {a, N(0), N(1), Str("x")})), "0");
    // The error reports the row's length of 1 as it was before the write, but the row is still
    // grown and y is stored.
    EXPECT_EQ(ErrorOfCall("array_set_2D_post", {a, N(2), N(3), Str("y")}),
              "array_set_2d_post :: variable Index [3] out of range [1]");
    EXPECT_EQ(Shown(a), "[[0,x,v],0,[w,0,0,y]]");
    // The value written by the failed call can be read back.
    EXPECT_EQ(Shown(Call("array_get_2D", {a, N(2), N(3)})), "y");
}

TEST_F(Arrays, ImmutableArraysAreRefusedByEveryWriter)
{
    const char* const members[] = {"array_resize", "array_push", "array_pop", "array_shift", "array_insert",
                                   "array_delete", "array_sort", "array_shuffle_ext"};
    for (const char* name : members) {
        const VXRValue a = Immutable({N(2), N(1)});
        // Each writer gets (array, 1, 1), and the message is built from the built-in's own name.
        EXPECT_EQ(ErrorOfCall(name, {a, N(1), N(1)}), std::string(name) + " :: argument 0 cannot be an immutable array");
        // A refused call leaves the contents as they were.
        EXPECT_EQ(Shown(a), "[2,1]") << name;
    }
    const VXRValue a = Immutable({N(2), N(1)});
    // array_copy refuses an immutable destination with the same wording as the writers above.
    EXPECT_EQ(ErrorOfCall("array_copy", {a, N(0), Count(2), N(0), N(2)}), "array_copy :: argument 0 cannot be an immutable array");
    // The set family reports a different, shared message that does not name the built-in.
    for (const char* name : {"array_set", "array_set_pre", "array_set_post"})
        EXPECT_EQ(ErrorOfCall(name, {a, N(0), N(9)}), "Unable to write to immutable array") << name;
    for (const char* name : {"array_set_2D", "array_set_2D_pre", "array_set_2D_post"})
        EXPECT_EQ(ErrorOfCall(name, {a, N(0), N(0), N(9)}), "Unable to write to immutable array") << name;
    // A third argument of true asks array_get for a reference, which counts as a write.
    EXPECT_EQ(ErrorOfCall("array_get", {a, N(0), VXRValue(True())}), "Unable to write to immutable array");
    EXPECT_EQ(Shown(a), "[2,1]");
    // Reading members take it.
    EXPECT_EQ(Shown(Call("array_length", {a})), "2");
    // array_shuffle builds a new array, so an immutable source is accepted and the new array holds
    // both elements.
    EXPECT_EQ(Call("array_shuffle", {a}).pArray->length, 2);
}

TEST_F(Arrays, OwnerAndCompiledCodeEntries)
{
    // The global owner is saved and restored so later tests see the value they expect.
    const int64_t saved = g_CurrentArrayOwner;
    // A value above 32 bits checks that the owner is stored without truncation.
    Call("@@array_set_owner@@", {VXRValue(int64_t{0x123456789})});
    EXPECT_EQ(g_CurrentArrayOwner, 0x123456789);
    g_CurrentArrayOwner = saved;

    VXRValue a = Arr({Count(2), N(5)});
    VXRValue result;
    // The last argument chooses reading by reference. A non-array source answers undefined.
    EXPECT_EQ(Shown(VXQSL_array_get(result, a, 1, false)), "5");
    EXPECT_EQ(Shown(VXQSL_array_get(result, N(3), 0, false)), "undefined");
    // By reference: a pointer to the cell, which became an array.
    VXQSL_array_get(result, a, 1, true);
    ASSERT_EQ(KIND_RValue(&result), VALUE_PTR);
    EXPECT_EQ(result.ptr, &a.pArray->m_Array[1]);
    EXPECT_EQ(Shown(a), "[[0,1],[]]");
    // A pointer value is followed once.
    VXRValue pointer;
    // A hand-built pointer value aimed at a.
    pointer.kind = VALUE_PTR;
    pointer.flags = 0;
    pointer.ptr = &a;
    // result is cleared before it is reused for the read through the pointer.
    SetUndefined(&result);
    EXPECT_EQ(Shown(VXQSL_array_get(result, pointer, 0, false)), "[0,1]");
    // Index 3 lies past the end, so index 2 is padded with 0. The 2D write then extends row 0 with
    // t.
    VXQSL_array_set(pointer, 3, Str("s"));
    VXQSL_array_set_2D(pointer, 0, 2, Str("t"));
    EXPECT_EQ(Shown(a), "[[0,1,t],[],0,s]");
    VXRValue number(2.0);
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_array_set(number, 0, VXRValue(0.0)); }), "array_set :: argument 0 is not an array");
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_array_set_2D(number, 0, 0, VXRValue(0.0)); }),
              "array_set_2d :: argument 0 is not an array");
    VXRValue noObject = Arr({});
    noObject.pArray = nullptr;
    // Neither entry takes an array value with no array alike: array_set reports an argument count,
    // while array_set_2D raises nothing.
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_array_set(noObject, 0, VXRValue(0.0)); }), "array_set :: takes 3 arguments");
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_array_set_2D(noObject, 0, 0, VXRValue(0.0)); }), "<no error>");
    // result still holds a value read from a, so it is cleared before the test ends.
    SetUndefined(&result);
}

}  // namespace
