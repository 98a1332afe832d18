// Variables and structs by name and by hash, listings, cloning, static structs and debug messages,
// called by name as scripts call them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>
#include "builtin/debug_message.h"
#include "builtin/variable_builtins.h"
#include "console_capture.h"
#include "language_call.h"
#include "platform/console.h"
#include "script/globals.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/variable_names.h"

using namespace langtest;

namespace {

// Fixture for the variable built-ins. Its Struct helper fills a fresh struct through
// variable_struct_set, the same call a script makes, so a name check applies there as it would for
// a script.
class Variables : public LanguageTest {
protected:
    // A struct whose members are set by name.
    VXRValue Struct(const std::vector<std::pair<const char*, VXRValue>>& members)
    {
        VXRValue s = NewStruct();
        // The setter's answer is dropped; only the member it leaves on s matters to the caller.
        for (const auto& [name, value] : members) Call("variable_struct_set", {s, Str(name), value});
        return s;
    }
};

// Starting from v = 2, set_post writes 5 and answers the old 2, while set_pre writes 7 and answers
// the new 7. The reads through variable_struct_get, struct_get and variable_instance_get show that
// all three readers see the same member.
TEST_F(Variables, SetPreAndPostAnswerTheNewAndTheOldValue)
{
    const VXRValue s = Struct({{"v", VXRValue(2.0)}});
    EXPECT_EQ(Shown(Call("variable_struct_set_post", {s, Str("v"), VXRValue(5.0)})), "2");
    EXPECT_EQ(Shown(Call("variable_struct_get", {s, Str("v")})), "5");
    EXPECT_EQ(Shown(Call("variable_struct_set_pre", {s, Str("v"), VXRValue(7.0)})), "7");
    EXPECT_EQ(Shown(Call("struct_get", {s, Str("v")})), "7");
    // A new name: the old value is undefined.
    EXPECT_EQ(Shown(Call("variable_struct_set_post", {s, Str("fresh_name_51"), VXRValue(1.0)})), "undefined");
    EXPECT_EQ(Shown(Call("variable_instance_get", {s, Str("fresh_name_51")})), "1");
}

TEST_F(Variables, InternalNamesAreRefusedByEveryWriter)
{
    const VXRValue s = NewStruct();
    // All five writers give the same message for a name starting with @@. The streamed setter name
    // shows which writer failed.
    for (const char* setter : {"variable_struct_set", "struct_set", "variable_instance_set", "variable_struct_set_pre",
                               "variable_struct_set_post"})
        EXPECT_EQ(ErrorOfCall(setter, {s, Str("@@x"), VXRValue(1.0)}),
                  "illegal to use internal names (names that start with @@)")
            << setter;
    // A count of 0 shows that none of the refused writes left a member behind.
    EXPECT_EQ(Shown(Call("variable_struct_names_count", {s})), "0");
}

// Existence is checked against the struct's own members and its static struct. A member holding
// undefined still counts as existing.
TEST_F(Variables, ExistsLooksThroughTheStaticStructGetDoesNotFail)
{
    const VXRValue statics = Struct({{"shared_51", VXRValue(1.0)}});
    const VXRValue s = Struct({{"own_51", Undefined()}});
    Call("static_set", {s, statics});
    // static_get gives back the very object passed to static_set, compared by pointer rather than
    // by contents.
    EXPECT_EQ(Call("static_get", {s}).pObj, statics.pObj);
    const struct {
        const char* name;
        const char* exists;
    } cases[] = {{"shared_51", "true"}, {"own_51", "true"}, {"never_named_51", "false"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(Call("variable_struct_exists", {s, Str(c.name)})), c.exists) << c.name;
        EXPECT_EQ(Shown(Call("struct_exists", {s, Str(c.name)})), c.exists) << c.name;
    }
    // An unknown name reads as undefined without raising an error. An existing member set to
    // undefined reads the same, so only the exists calls can tell the two apart.
    EXPECT_EQ(Shown(Call("variable_struct_get", {s, Str("never_named_51")})), "undefined");
    EXPECT_EQ(Shown(Call("variable_struct_get", {s, Str("own_51")})), "undefined");
}

TEST_F(Variables, NamesCountsAndRemoval)
{
    const VXRValue empty = NewStruct();
    EXPECT_EQ(Shown(Call("variable_struct_get_names", {empty})), "[]");
    EXPECT_EQ(Shown(Call("variable_struct_names_count", {empty})), "0");
    // A number that names no instance is no target.
    EXPECT_EQ(Shown(Call("variable_struct_names_count", {VXRValue(100999.0)})), "-1");
    EXPECT_EQ(Shown(Call("struct_get_names", {VXRValue(100999.0)})), "[]");
    EXPECT_EQ(Shown(Call("struct_get", {VXRValue(100999.0), Str("a")})), "undefined");
    EXPECT_EQ(ErrorOfCall("struct_set", {VXRValue(100999.0), Str("a"), VXRValue(1.0)}), "<no error>");

    const VXRValue s = Struct({{"alpha_51", VXRValue(1.0)}, {"beta_51", Str("b")}});
    const std::string names = Shown(Call("struct_get_names", {s}));
    // The order of the listed names is not fixed, so either order passes.
    EXPECT_TRUE(names == "[alpha_51,beta_51]" || names == "[beta_51,alpha_51]") << names;
    EXPECT_EQ(Shown(Call("struct_names_count", {s})), "2");
    Call("variable_struct_remove", {s, Str("alpha_51")});
    // Removing a name the struct lacks leaves the other members alone, as the next listing shows.
    Call("struct_remove", {s, Str("not_there_51")});
    EXPECT_EQ(Shown(Call("struct_get_names", {s})), "[beta_51]");
    EXPECT_EQ(Shown(Call("variable_struct_exists", {s, Str("alpha_51")})), "false");
    // variable_instance_names_count also counts a struct's members.
    EXPECT_EQ(Shown(Call("variable_instance_names_count", {s})), "1");
}

TEST_F(Variables, HashesNameTheSameVariables)
{
    const VXRValue s = Struct({{"hashed_51", VXRValue(3.0)}});
    // The hash is the slot number that Code_Variable_Find_Slot_From_Name gives for the same name.
    // Reading or writing by hash therefore reaches the member with that name.
    const VXRValue hash = Call("variable_get_hash", {Str("hashed_51")});
    EXPECT_EQ(hash.val, Code_Variable_Find_Slot_From_Name(nullptr, "hashed_51"));
    EXPECT_EQ(Shown(Call("struct_get_from_hash", {s, hash})), "3");
    // Writing through the hash replaces the value that struct_get then reads by name.
    Call("struct_set_from_hash", {s, hash, Str("new")});
    EXPECT_EQ(Shown(Call("struct_get", {s, Str("hashed_51")})), "new");
    // A hash no variable has reads undefined.
    EXPECT_EQ(Shown(Call("struct_get_from_hash", {s, VXRValue(Call("variable_get_hash", {Str("other_51")}))})),
              "undefined");
}

TEST_F(Variables, GlobalsByName)
{
    // The global object of a loaded game, with its slot array.
    g_pGlobal = VXObjectBase::Alloc(1, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, true);
    EXPECT_EQ(Shown(Call("variable_global_get", {Str("no_such_global_51")})), "undefined");
    EXPECT_EQ(Shown(Call("variable_global_exists", {Str("no_such_global_51")})), "false");
    // Before this set, the name reads undefined and does not exist; afterwards it exists and reads
    // 9.
    Call("variable_global_set", {Str("set_global_51"), VXRValue(9.0)});
    EXPECT_EQ(Shown(Call("variable_global_exists", {Str("set_global_51")})), "true");
    EXPECT_EQ(Shown(Call("variable_global_get", {Str("set_global_51")})), "9");
}

TEST_F(Variables, ForeachCallsWithEveryNameAndValue)
{
    // The Recorder logs each call as "(name,value)". One member therefore gives exactly one entry,
    // "(k_51,4)".
    Recorder f;
    const VXRValue s = Struct({{"k_51", VXRValue(4.0)}});
    EXPECT_EQ(Shown(Call("struct_foreach", {s, f.fn})), "undefined");
    EXPECT_EQ(f.calls, std::vector<std::string>{"(k_51,4)"});
    // A non-struct first argument and a non-callable second argument are both refused with an
    // error.
    EXPECT_EQ(ErrorOfCall("struct_foreach", {VXRValue(1.0), f.fn}), "struct_foreach :: argument 0 should be of type struct");
    EXPECT_EQ(ErrorOfCall("struct_foreach", {s, Str("f")}), "struct_foreach :: argument 1 is neither a method or a function");
    // Neither refused call reached the function, so the log still holds one entry.
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST_F(Variables, CloneCopiesCyclesOnceAndDepthZeroSharesTheArray)
{
    VXRValue a = Arr({VXRValue(1.0)});
    // Element 1 of a is a itself, which makes a cycle.
    AddRValueToArray(a.pArray, &a);
    const VXRValue copy = Call("variable_clone", {a});
    ASSERT_EQ(KIND_RValue(&copy), VALUE_ARRAY);
    EXPECT_NE(copy.pArray, a.pArray);
    ASSERT_EQ(copy.pArray->length, 2);
    // The copy's element 1 points at the copy, not at a or at a second copy, so the cycle is
    // copied only once.
    EXPECT_EQ(copy.pArray->m_Array[1].pArray, copy.pArray);
    // A depth of 0 or below answers the original array itself, not a copy.
    EXPECT_EQ(Call("variable_clone", {a, VXRValue(0.0)}).pArray, a.pArray);
    EXPECT_EQ(Call("variable_clone", {a, VXRValue(-3.0)}).pArray, a.pArray);
    // Nothing of one call's copies is left for the next.
    EXPECT_TRUE(g_recursiveReferenceMap.empty());
    // A second deep clone builds a fresh array rather than reusing the earlier copy.
    EXPECT_NE(Call("variable_clone", {a}).pArray, copy.pArray);
}

TEST_F(Variables, StaticStructsOfFunctionsAndTheirErrors)
{
    // A built-in function passed by its id has no static struct and reads undefined.
    EXPECT_EQ(Shown(Call("static_get", {VXRValue(double(Id("array_push")))})), "undefined");
    EXPECT_EQ(ErrorOfCall("static_set", {NewStruct(), VXRValue(1.0)}),
              "static_set argument 2 incorrect type (number) needs to be a struct");
}

// The release console's writes: each format and what it printed.

class DebugMessages : public LanguageTest {};

TEST_F(DebugMessages, PrintedWithPlaceholdersFilledAndNeverAsAFormat)
{
    // The cases check {n} placeholders, including one used twice. A lone "{0}" with nothing to
    // fill it prints as is, and printf sequences such as %s and %n print literally. A number as
    // first argument prints as 1.50 and ignores the extra "x", and an array prints in its
    // bracketed form.
    Recorder method;
    const struct {
        Args args;
        const char* printed;
    } cases[] = {
        {{Str("{1} {0}"), Str("a"), Str("b")}, "b a\n"},
        {{Str("{0}")}, "{0}\n"},
        {{Str("100% %s %n")}, "100% %s %n\n"},
        {{Str("{0}+{0}={1}"), VXRValue(2.0), VXRValue(4.0)}, "2+2=4\n"},
        {{VXRValue(1.5), Str("x")}, "1.50\n"},
        {{Arr({VXRValue(1.0), Str("s")})}, "[ 1,\"s\" ]\n"},
    };
    for (const auto& c : cases) {
        // Each case gets its own capture, so nothing printed by one case is counted in the next.
        ConsoleCapture console;
        Call("show_debug_message", c.args);
        EXPECT_EQ(console.Printed(), c.printed);
    }
    ConsoleCapture console;
    // The _ext form takes its placeholder values from the array, here x and 3.
    Call("show_debug_message_ext", {Str("{0}-{1}"), Arr({Str("x"), VXRValue(3.0)})});
    EXPECT_EQ(console.Printed(), "x-3\n");
}

TEST_F(DebugMessages, LongTextsGoInPiecesWithOneNewline)
{
    // 2500 characters are written in pieces of 1023, 1023 and 454. Text of 1024 goes in one piece,
    // while 1025 splits into 1023 and 2.
    const std::string text = std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c');
    const struct {
        std::string text;
        std::vector<size_t> pieces;
    } cases[] = {
        {text, {1023, 1023, 454}},
        {std::string(1024, 'x'), {1024}},
        {std::string(1025, 'x'), {1023, 2}},
        {std::string(2046, 'x'), {1023, 1023}},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        Call("show_debug_message", {Str(c.text.c_str())});
        ASSERT_EQ(console.writes.size(), c.pieces.size());
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const bool last = k + 1 == c.pieces.size();
            // Only the last write uses the "%s\n" format, so the message ends in exactly one
            // newline.
            EXPECT_EQ(console.writes[k].first, last ? "%s\n" : "%s");
            // The last piece is one longer than its text, because the newline is part of it.
            EXPECT_EQ(console.writes[k].second.size(), c.pieces[k] + (last ? 1 : 0));
        }
        // Joined together, the pieces give back the whole text plus one newline.
        EXPECT_EQ(console.Printed(), c.text + "\n");
    }
}

TEST_F(DebugMessages, ExtRefusesWhatIsNoFormatOrNoArray)
{
    ConsoleCapture console;
    // Both refusals are reported under the name string_build_ext, and neither prints anything.
    EXPECT_EQ(ErrorOfCall("show_debug_message_ext", {VXRValue(1.0), Arr({})}), "string_build_ext :: argument 0 is not a string");
    EXPECT_EQ(ErrorOfCall("show_debug_message_ext", {Str("{0}"), Str("a")}), "string_build_ext :: argument 1 is not an array");
    EXPECT_TRUE(console.writes.empty());
}

}  // namespace
