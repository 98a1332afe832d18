// The language built-ins that reach instances, called by name as scripts call them: user events,
// methods bound to an instance, and variables and structs of an instance named by its id.
#include <gtest/gtest.h>

#include "builtin/language_call.h"
#include "instance/event_context.h"
#include "instance/test_units.h"
#include "value/object_base.h"

using namespace insttest;
using langtest::Call;
using langtest::Shown;
using langtest::Str;

namespace {

class LanguageBuiltins : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // Object 0, A, records other-event 13 and step; object 1, B, is given 0 as its second
        // argument and records its step as inherited.
        ASSERT_TRUE(Load(ObjtImage({
            Obj("A", -1, {{EVENT_OTHER, {{13, kRecord}}}, {EVENT_STEP, {{0, kRecord}}}}),
            Obj("B", 0, {{EVENT_STEP, {{0, kRecordInherited}}}}),
        })));
    }
    void TearDown() override
    {
        InstanceGame::TearDown();
        // Runs the collector after the fixture's teardown, so the script values the calls made are
        // freed before the next test.
        langtest::CollectEverything();
    }
};

TEST_F(LanguageBuiltins, EventsRaisedByName)
{
    CInstance* a = Add(0);
    // User event 3 arrives as other-event number 13, with a as self.
    Call("event_user", {VXRValue(3.0)}, a);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].type, EVENT_OTHER);
    EXPECT_EQ(g_visits[0].number, 13);
    EXPECT_EQ(g_visits[0].self, a->i_id);

    g_visits.clear();
    Call("event_perform", {VXRValue(double(EVENT_STEP)), VXRValue(0.0)}, a);
    CInstance* b = Add(1);
    // event_perform_object with object 0 runs object 0's step handler with b as self: the second
    // visit carries B's id but A's kRecord unit.
    Call("event_perform_object", {VXRValue(0.0), VXRValue(double(EVENT_STEP)), VXRValue(0.0)}, b);
    ASSERT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(g_visits[1].self, b->i_id);
    EXPECT_EQ(g_visits[1].unit, kRecord);

    // Outside any object's event there is nothing to inherit from.
    Current_Object = -1;
    EXPECT_EQ(langtest::ErrorOfCall("event_inherited", {}), "Attempt to dispatch event on non-instance object");
}

TEST_F(LanguageBuiltins, MethodsBoundToAnInstanceGiveItsId)
{
    CInstance* a = Add(0);
    // Binds the built-in "random", by its id, to a's id; method_get_self gives that id back as a
    // real.
    const VXRValue m = Call("method", {VXRValue(double(a->i_id)), VXRValue(double(langtest::Id("random")))});
    const VXRValue bound = Call("method_get_self", {m});
    EXPECT_EQ(KIND_RValue(&bound), VALUE_REAL);
    EXPECT_EQ(bound.val, a->i_id);
    // By the instance's object index, and as self.
    EXPECT_EQ(Call("method_get_self", {Call("method", {VXRValue(0.0), VXRValue(0.0)})}).val, a->i_id);
    EXPECT_EQ(Call("method_get_self", {Call("method", {VXRValue(-1.0), VXRValue(0.0)}, a)}).val, a->i_id);
    // An instance is not a struct as far as is_struct is concerned.
    EXPECT_EQ(Shown(Call("is_struct", {VXRValue(ObjectRValue(a))})), "false");
}

TEST_F(LanguageBuiltins, VariablesOfAnInstanceByItsId)
{
    CInstance* a = Add(0);
    const VXRValue id(double(a->i_id));
    Call("variable_instance_set", {id, Str("score_51"), VXRValue(12.0)});
    EXPECT_EQ(Shown(Call("variable_instance_get", {id, Str("score_51")})), "12");
    // Looked up by object index 0, the variable set through a's id is found.
    EXPECT_EQ(Shown(Call("variable_instance_exists", {VXRValue(0.0), Str("score_51")})), "true");
    EXPECT_EQ(Shown(Call("variable_instance_exists", {id, Str("nothing_51")})), "false");
    EXPECT_EQ(Shown(Call("variable_instance_get", {VXRValue(ObjectRValue(a)), Str("score_51")})), "12");
}

}  // namespace
