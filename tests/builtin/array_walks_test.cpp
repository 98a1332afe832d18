// Array built-ins that walk a range with a callback, search it, compact or reverse it in place and
// build new arrays of distinct values, called by name as scripts call them.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>
#include "language_call.h"

using namespace langtest;

namespace {

// Wraps a double as a real value so the case tables below stay short.
VXRValue N(double d) { return VXRValue(d); }


class Walks : public LanguageTest {};

// Predicates: even numbers, and numbers above 5.
bool IsEven(const RValue& v) { return static_cast<long long>(v.val) % 2 == 0; }

TEST_F(Walks, CallbacksSeeElementAndIndexInVisitingOrder)
{
    // Each case gives the source, the further arguments (offset, length), the answer, the logged
    // (element,index) calls and the array afterwards. For example, array_find_index from -1 with
    // length -10 walks backward: 7 at 2 is odd, 6 at 1 is even, so it answers 1 after two calls.
    // array_copy_while stops at the first false but logs that call too.
    const struct {
        const char* name;
        Args source;
        Args rest;
        const char* answer;
        std::vector<std::string> calls;
        const char* after;
    } cases[] = {
        {"array_find_index", {N(5), N(6), N(7)}, {N(-1), N(-10)}, "1", {"(7,2)", "(6,1)"}, "[5,6,7]"},
        {"array_find_index", {N(5), N(7), N(9)}, {N(-1), N(-10)}, "-1", {"(9,2)", "(7,1)", "(5,0)"}, "[5,7,9]"},
        {"array_find_index", {N(5), N(6), N(7)}, {}, "1", {"(5,0)", "(6,1)"}, "[5,6,7]"},
        {"array_any", {N(1), N(4), N(5)}, {}, "true", {"(1,0)", "(4,1)"}, "[1,4,5]"},
        {"array_any", {}, {}, "false", {}, "[]"},
        {"array_all", {N(2), N(3), N(4)}, {}, "false", {"(2,0)", "(3,1)"}, "[2,3,4]"},
        {"array_all", {}, {}, "true", {}, "[]"},
        {"array_foreach", {N(1), N(2), N(3)}, {N(1)}, "undefined", {"(2,1)", "(3,2)"}, "[1,2,3]"},
        {"array_filter", {N(1), N(2), N(3), N(4)}, {}, "[2,4]", {"(1,0)", "(2,1)", "(3,2)", "(4,3)"}, "[1,2,3,4]"},
        {"array_filter", {N(1), N(2), N(3), N(4)}, {N(3), N(-4)}, "[4,2]", {"(4,3)", "(3,2)", "(2,1)", "(1,0)"}, "[1,2,3,4]"},
        {"array_filter_ext", {N(1), N(2), N(3), N(4)}, {}, "2", {"(1,0)", "(2,1)", "(3,2)", "(4,3)"}, "[2,4,3,4]"},
        {"array_filter_ext", {N(1), N(2), N(3), N(4)}, {N(-1), N(-4)}, "2", {"(4,3)", "(3,2)", "(2,1)", "(1,0)"}, "[1,2,2,4]"},
        {"array_copy_while", {N(2), N(4), N(5), N(6)}, {}, "[2,4]", {"(2,0)", "(4,1)", "(5,2)"}, "[2,4,5,6]"},
        {"array_map", {N(1), N(2)}, {}, "[true,false]", {"(1,0)", "(2,1)"}, "[1,2]"},
        {"array_map_ext", {N(1), N(2), N(3)}, {N(1), N(5)}, "2", {"(2,1)", "(3,2)"}, "[1,false,true]"},
    };
    for (const auto& c : cases) {
        // The predicate answers "odd?" for array_map (to see its results) and "even?" elsewhere.
        const bool mapping = std::string(c.name).rfind("array_map", 0) == 0;
        Recorder f([mapping](int, RValue* args) { return VXRValue(BoolRValue(IsEven(args[0]) != mapping)); });
        const VXRValue array = Arr(c.source);
        Args args = {array, f.fn};
        for (const VXRValue& r : c.rest) args.push_back(r);
        // The array is shown alongside so a failing case shows what the call left behind.
        EXPECT_EQ(Shown(Call(c.name, args)), c.answer) << c.name << " " << Shown(array);
        EXPECT_EQ(f.calls, c.calls) << c.name << " " << Shown(array);
        EXPECT_EQ(Shown(array), c.after) << c.name;
    }
}

TEST_F(Walks, ReduceCombinesFromTheInitialValueOrTheFirstElement)
{
    // Logs (accumulator, element, index) for each call.
    Recorder sum([](int, RValue* args) { return VXRValue(args[0].val + args[1].val); });
    EXPECT_EQ(ErrorOfCall("array_reduce", {Arr({}), sum.fn}), "array_reduce :: called with both empty array and no initial value");
    EXPECT_EQ(Shown(Call("array_reduce", {Arr({}), sum.fn, N(7)})), "7");
    // One element and no initial value: it is answered without calling the function.
    EXPECT_EQ(Shown(Call("array_reduce", {Arr({N(9)}), sum.fn})), "9");
    EXPECT_TRUE(sum.calls.empty());
    // The first element seeds the accumulator and the walk starts at index 1: 1+2=3, then 3+3=6.
    EXPECT_EQ(Shown(Call("array_reduce", {Arr({N(1), N(2), N(3)}), sum.fn})), "6");
    EXPECT_EQ(sum.calls, (std::vector<std::string>{"(1,2,1)", "(3,3,2)"}));
    sum.calls.clear();
    // Initial value 10, walking backward from the last index over two elements: 10+3=13, then
    // 13+2=15.
    EXPECT_EQ(Shown(Call("array_reduce", {Arr({N(1), N(2), N(3)}), sum.fn, N(10), N(-1), N(-2)})), "15");
    EXPECT_EQ(sum.calls, (std::vector<std::string>{"(10,3,2)", "(13,2,1)"}));
}

TEST_F(Walks, SearchesAndNewArrays)
{
    // One array object, so containment can be tested against that very object.
    const VXRValue nested = Arr({N(1)});
    // array_get_index walking back from -1 finds the last 5, at index 2, and 6.000001 matches 6.
    // The third argument of array_contains is an offset, so index 0 is skipped. array_contains_ext
    // with true needs every listed value and without it any, and an empty list is true.
    // array_reverse returns the range in reverse order: backward from 3 visits 4,3,2, giving
    // [2,3,4]. array_union keeps 1 and "1" apart.
    const struct {
        const char* name;
        Args args;
        const char* answer;
    } cases[] = {
        {"array_get_index", {Arr({N(5), N(6), N(5)}), N(5)}, "0"},
        {"array_get_index", {Arr({N(5), N(6), N(5)}), N(5), N(-1), N(-3)}, "2"},
        {"array_get_index", {Arr({N(5), N(6)}), N(6.000001)}, "1"},
        {"array_get_index", {Arr({N(5), N(6)}), Str("x")}, "-1"},
        {"array_contains", {Arr({Str("a"), nested}), nested}, "true"},
        {"array_contains", {Arr({Str("a"), Arr({N(1)})}), Arr({N(1)})}, "false"},  // arrays equal only as one
        {"array_contains", {Arr({N(1), N(2)}), N(1), N(1)}, "false"},
        {"array_contains_ext", {Arr({N(1), N(1), N(1)}), Arr({N(1)}), VXRValue(True())}, "false"},
        {"array_contains_ext", {Arr({N(1), N(1), N(1)}), Arr({})}, "true"},
        {"array_contains_ext", {Arr({N(1), N(2), N(3)}), Arr({N(3), N(1)}), VXRValue(True())}, "true"},
        {"array_contains_ext", {Arr({N(1), N(2), N(3)}), Arr({N(9), N(2)})}, "true"},
        {"array_contains_ext", {Arr({N(1), N(2), N(3)}), Arr({N(9)})}, "false"},
        {"array_contains_ext", {Arr({N(1), N(2), N(3)}), Arr({N(3)}), VXRValue(False()), N(0), N(2)}, "false"},
        {"array_reverse", {Arr({N(1), N(2), N(3), N(4)}), N(3), N(-3)}, "[2,3,4]"},
        {"array_reverse", {Arr({N(1), N(2), N(3), N(4)})}, "[4,3,2,1]"},
        {"array_reverse", {Arr({N(1), N(2), N(3), N(4)}), N(1), N(2)}, "[3,2]"},
        {"array_unique", {Arr({N(1), Str("a"), N(1), N(2), Str("a")})}, "[1,a,2]"},
        {"array_unique", {Arr({N(1), N(2), N(1), N(3)}), N(-1), N(-4)}, "[3,1,2]"},
        {"array_concat", {Arr({N(1)}), Arr({}), Arr({N(2), N(3)})}, "[1,2,3]"},
        {"array_union", {Arr({N(1), N(2)}), Arr({N(2), N(3), N(1)})}, "[1,2,3]"},
        {"array_union", {Arr({N(1), N(1)}), Arr({Str("1"), Str("b")})}, "[1,1,b]"},
        {"array_intersection", {Arr({N(1), N(1), N(2), N(3)}), Arr({N(1), N(2)}), Arr({N(2), N(1), N(5)})}, "[1,2]"},
        {"array_intersection", {Arr({N(3), N(2), N(1)}), Arr({N(1), N(1), N(3)})}, "[3,1]"},
        {"array_intersection", {Arr({N(1), N(2)}), Arr({N(2)}), Arr({N(1)})}, "[]"},
    };
    // Each answer is rendered by Shown and compared as text.
    for (const auto& c : cases) EXPECT_EQ(Shown(Call(c.name, c.args)), c.answer) << c.name;
}

// Values whose hashes agree but which differ (1.2 and 1.7 both hash as 1; -0.5, 0 and 0.5 as 0)
// stay apart, values equal within the epsilon are one; long arrays give what a plain set gives.
TEST_F(Walks, DistinctValuesByHashAndEquality)
{
    // 1 falls within the epsilon of 1.0000001, which came earlier, so only the first is kept. 1.2
    // and 1.7 share a hash but both stay.
    EXPECT_EQ(Shown(Call("array_unique", {Arr({N(1.2), N(1.7), N(1.0000001), N(1), N(1.2)})})), "[1.2,1.7,1.0000001]");
    EXPECT_EQ(Shown(Call("array_union", {Arr({N(-0.5), N(0.5)}), Arr({N(0), N(0.5000001)})})), "[-0.5,0.5,0]");
    EXPECT_EQ(Shown(Call("array_intersection", {Arr({N(1.7), N(1.2)}), Arr({N(1.2000001)})})), "[1.2]");

    // Several thousand values with many repeats check hashing at scale against a reference built
    // with std::set.
    std::mt19937 rng(11);
    std::vector<int> a(4000), b(3000);
    for (int& v : a) v = static_cast<int>(rng() % 3000);
    for (int& v : b) v = static_cast<int>(rng() % 3000);
    auto shown = [](const std::vector<int>& values) {
        std::string s = "[";
        for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + std::to_string(values[i]);
        return s + "]";
    };
    auto array = [](const std::vector<int>& values) {
        Args elements;
        for (int v : values) elements.push_back(N(v));
        return Arr(elements);
    };
    std::set<int> seen, inB(b.begin(), b.end());
    std::vector<int> unique, both;
    // The reference keeps first occurrences in order of a, and intersection members come from that
    // same pass, so they follow a's order too.
    for (int v : a)
        if (seen.insert(v).second) {
            unique.push_back(v);
            if (inB.count(v) != 0) both.push_back(v);
        }
    std::vector<int> all = unique;
    // The union then adds values of b not yet seen, in b's order.
    for (int v : b)
        if (seen.insert(v).second) all.push_back(v);
    EXPECT_EQ(Shown(Call("array_unique", {array(a)})), shown(unique));
    EXPECT_EQ(Shown(Call("array_union", {array(a), array(b)})), shown(all));
    EXPECT_EQ(Shown(Call("array_intersection", {array(a), array(b)})), shown(both));
}

TEST_F(Walks, InPlaceCompactionAndReversal)
{
    // array_unique_ext packs distinct first occurrences where the walk starts, answers their count
    // and leaves the other cells alone. Backward from index 4, the walk sees 3,2,2,1, and 3,2,1
    // land at indices 3,2,1, giving [1,1,2,3]. array_reverse_ext from 3 with length -3 reverses
    // indices 1 to 3. An offset past the end reverses nothing and answers 0.
    RunInPlace({
        {"array_unique_ext", {N(1), N(2), N(1), N(3), N(2)}, {}, "3", "[1,2,3,3,2]"},
        {"array_unique_ext", {N(1), N(2), N(2), N(3)}, {N(-1), N(-5)}, "3", "[1,1,2,3]"},
        {"array_reverse_ext", {N(1), N(2), N(3), N(4)}, {}, "4", "[4,3,2,1]"},
        {"array_reverse_ext", {N(1), N(2), N(3), N(4), N(5)}, {N(3), N(-3)}, "3", "[1,4,3,2,5]"},
        {"array_reverse_ext", {N(1), N(2)}, {N(5), N(1)}, "0", "[1,2]"},
    });
}

// A callback that empties the array being walked: the walk stops where the array now ends.
TEST_F(Walks, ACallbackThatShortensTheArrayEndsTheWalk)
{
    for (const char* name : {"array_foreach", "array_map", "array_map_ext", "array_filter", "array_filter_ext",
                             "array_find_index", "array_any", "array_all", "array_copy_while", "array_reduce"}) {
        const VXRValue array = Arr({N(2), N(4), N(6), N(8)});
        // Each call pops two elements, so after one call only [2,4] is left.
        Recorder f([&](int, RValue*) {
            Call("array_pop", {array});
            Call("array_pop", {array});
            return VXRValue(True());
        });
        Call(name, {array, f.fn});
        // At most two calls and at most two elements remain, so no walk reads past the array's new
        // end.
        EXPECT_LE(f.calls.size(), 2u) << name;
        EXPECT_LE(array.pArray->length, 2) << name;
    }
}

TEST_F(Walks, FailureMessagesAndImmutableArrays)
{
    // A single Recorder shared by every case; none of these failures may ever call it.
    Recorder f;
    const struct {
        const char* name;
        Args args;
        const char* error;
    } cases[] = {
        {"array_concat", {Arr({})}, "array_concat :: needs at least 2 arguments to operate on"},
        {"array_union", {Arr({})}, "array_union :: needs at least 2 arguments to operate on"},
        {"array_intersection", {Arr({})}, "array_intersection :: needs at least 2 arguments to operate on"},
        {"array_concat", {Arr({}), N(1)}, "array_concat :: argument 1 is not an array"},
        {"array_union", {Arr({}), Arr({}), Str("x")}, "array_union :: argument 2 is not an array"},
        {"array_filter", {N(1), f.fn}, "array_filter :: argument 0 is not an array"},
        {"array_reduce", {}, "array_reduce :: argument 0 is not an array"},
        {"array_map", {Arr({}), N(-1)}, "array_map :: argument 1 is neither a method or a function"},
        {"array_any", {Arr({}), Str("f")}, "array_any :: argument 1 is neither a method or a function"},
        {"array_contains_ext", {Arr({}), N(1)}, "array_contains_ext :: argument 1 is not an array"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOfCall(c.name, c.args), c.error) << c.name;

    // The in-place forms write back into the array, so they refuse an immutable one.
    for (const char* name : {"array_filter_ext", "array_map_ext"}) {
        VXRValue a = Arr({N(1)});
        a.pArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
        EXPECT_EQ(ErrorOfCall(name, {a, f.fn}), std::string(name) + " :: argument 0 cannot be an immutable array");
    }
    for (const char* name : {"array_unique_ext", "array_reverse_ext"}) {
        VXRValue a = Arr({N(1), N(2), N(1)});
        a.pArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
        EXPECT_EQ(ErrorOfCall(name, {a}), std::string(name) + " :: argument 0 cannot be an immutable array");
        // A refused call leaves the contents as they were.
        EXPECT_EQ(Shown(a), "[1,2,1]");
    }
    // The refusals happen before any element is visited.
    EXPECT_TRUE(f.calls.empty());
}

}  // namespace
