// The shared shape of the game's units, exercised by small units written with it: accesses to
// another object's variables, the stack-trace chain through a script error, comparisons of unset
// values, calls through script_execute and self-destruction through "@@This@@".
#include <gmock/gmock.h>

#include "game/unit.h"
#include "game/game_fixture.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/ref_string.h"

using namespace gametest;

namespace {

// Object indices used by the tests; the error text below ties index 26 to oPlayer, and
// kFurnitureChild is expected to receive writes made through kFurniture.
constexpr int kPlayer = 26, kFurniture = 117, kFurnitureChild = 118, kController = 347;

// Reads any value as a real through REAL_RValue, so results can be compared with plain doubles.
double Real(const VXRValue& v)
{
    return REAL_RValue(&v);
}

class GameUnit : public Game {
protected:
    // Every test body runs against a game already started by Play().
    void SetUp() override { Play(); }

    // Creates an instance of `object` at (100,100), then looks it up by the returned id; tests
    // assert the result where they depend on it.
    static CInstance* Create(int object)
    {
        return g_ID2Instance.Find(VXQSL_instance_create(100, 100, object));
    }

    // Runs a unit body; the script error it raised, or "" for none.
    static std::string ErrorOf(const std::function<void()>& body)
    {
        // Only VXQSLException is turned into text; any other exception leaves ErrorOf and fails
        // the test.
        try {
            body();
        } catch (const VXQSLException& e) {
            return testsupport::ErrorText(e);
        }
        // An empty result means the body returned normally; a failed EXPECT inside the body still
        // returns "" here and is reported on its own.
        return "";
    }
};

TEST_F(GameUnit, AccessesToAnObjectWithoutInstances)
{
    // Matched as a substring, so text the runtime adds around this message does not matter.
    const std::string missing = "Unable to find any instance for object index '26' name 'oPlayer'";
    struct Case {
        const char* access;
        std::function<void()> body;
        std::string error;
    };
    // With no instance of these objects alive, the constant write and the game-variable read pass
    // silently (the read gives 0), while the computed write, the built-in write and the built-in
    // read must raise.
    const Case cases[] = {
        {"constant write", [] { unit::ObjectSetConstant(kController, g_VAR_cooldown, VXRValue(1.0)); }, ""},
        {"computed write", [] { unit::ObjectSetComputed(kPlayer, g_VAR_gender, VXRValue(1.0) + 1.0); }, missing},
        {"built-in write", [] { unit::ObjectSetBuiltin(kPlayer, g_VAR_visible, VXRValue(false)); }, missing},
        {"game-variable read", [] { EXPECT_EQ(Real(unit::ObjectGet(kPlayer, g_VAR_gender)), 0.0); }, ""},
        {"built-in read", [] { (void)unit::ObjectGetBuiltin(nullptr, nullptr, kPlayer, g_VAR_visible); }, missing},
    };
    for (const Case& c : cases) {
        // An empty expected error means the access must not raise at all.
        if (c.error.empty())
            EXPECT_EQ(ErrorOf(c.body), "") << c.access;
        else
            EXPECT_THAT(ErrorOf(c.body), testing::HasSubstr(c.error)) << c.access;
    }
}

TEST_F(GameUnit, AWriteThroughAnObjectReachesItsChildrenAndAReadTakesTheFirstInstance)
{
    CInstance* base = Create(kFurniture);
    CInstance* child = Create(kFurnitureChild);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(child, nullptr);
    // A constant write through the parent object must land on both the base instance and the child
    // instance.
    unit::ObjectSetConstant(kFurniture, g_VAR_selected, VXRValue(true));
    EXPECT_TRUE(unit::Truth(unit::Self(base, g_VAR_selected)));
    EXPECT_TRUE(unit::Truth(unit::Self(child, g_VAR_selected)));
    // A built-in write through the parent clears the visible flag on both instances.
    unit::ObjectSetBuiltin(kFurniture, g_VAR_visible, VXRValue(false));
    EXPECT_FALSE(base->m_Instflags & INSTANCE_FLAG_VISIBLE);
    EXPECT_FALSE(child->m_Instflags & INSTANCE_FLAG_VISIBLE);

    // Different values on the two instances show which instance a read picks: through kFurniture
    // it gives 1 from the base, through kFurnitureChild it gives 2 from the child.
    unit::Self(base, g_VAR_state) = 1.0;
    unit::Self(child, g_VAR_state) = 2.0;
    EXPECT_EQ(Real(unit::ObjectGet(kFurniture, g_VAR_state)), 1.0);
    EXPECT_EQ(Real(unit::ObjectGet(kFurnitureChild, g_VAR_state)), 2.0);
    base->i_x = 40;
    EXPECT_EQ(Real(unit::ObjectGetBuiltin(base, base, kFurniture, g_VAR_x)), 40.0);
    // The value is computed once from the child (2 + 5 = 7) and then written to every instance, so
    // both end at 7.
    unit::ObjectSetComputed(kFurniture, g_VAR_state, unit::Self(child, g_VAR_state) + 5.0);
    EXPECT_EQ(Real(unit::Self(base, g_VAR_state)), 7.0);
    EXPECT_EQ(Real(unit::Self(child, g_VAR_state)), 7.0);
}

// A script-like unit that raises, and an event unit that reaches it through a built-in.
VXRValue& RaisingUnit(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    // The frame pushes a stack-trace entry under this unit's name; the line set next is the one
    // the trace reports.
    unit::Frame frame("qsl_Script_test_raise", self);
    frame.line = 3;
    // Comparing this unset value with 1.0 raises "Cannot compare unset variables", which the test
    // below expects.
    VXRValue unset;
    (void)unit::Equal(unset, VXRValue(1.0));
    return result;
}

// Adapts RaisingUnit to the built-in signature so Function_Add can register it, handing the result
// over as the VXRValue the unit writes.
void F_TestRaise(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    RaisingUnit(self, other, *static_cast<VXRValue*>(&result), 0, nullptr);
}

void EventUnit(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oTest_Step_0", self);
    VXRValue local("a local string");
    frame.line = 7;
    // The static record caches the function id: the lookup by name happens only while the id is
    // still -1, so it runs on the first call.
    static LinkRecord raise = {"test_raise", -1};
    if (raise.id < 0) Code_Function_Find("test_raise", &raise.id);
    VXRValue result;
    unit::Call(self, other, result, raise);
}

TEST_F(GameUnit, AScriptErrorPassingTwoUnitsLeavesTheChainAsBeforeAndTheReportListsBoth)
{
    // The built-in must be registered before EventUnit looks up "test_raise" by name.
    Function_Add("test_raise", F_TestRaise, 0, false);
    CInstance* self = Create(kPlayer);
    // The chain head is saved so the test can check that both frames are popped even when an
    // exception unwinds through them.
    SVXStackTrace* before = SVXStackTrace::s_pStart;
    try {
        EventUnit(self, self);
        FAIL() << "no error";
    } catch (const VXQSLException& e) {
        EXPECT_EQ(testsupport::ErrorText(e), "Cannot compare unset variables");
        const RValue* trace = testsupport::ErrorMember(e, "stacktrace");
        ASSERT_NE(trace, nullptr);
        ASSERT_EQ(KIND_RValue(trace), static_cast<uint32_t>(VALUE_ARRAY));
        std::vector<std::string> frames;
        for (int i = 0; i < trace->pArray->length; ++i)
            frames.push_back(StringText(&trace->pArray->m_Array[i]));
        // The innermost frame comes first, followed by the event unit that called it.
        EXPECT_THAT(frames, testing::ElementsAre("qsl_Script_test_raise (line 3)", "qsl_Object_oTest_Step_0 (line 7)"));
    }
    EXPECT_EQ(SVXStackTrace::s_pStart, before);

    // An empty unit pushes nothing.
    qsl_Object_oGame_Draw_64(self, self);
    EXPECT_EQ(SVXStackTrace::s_pStart, before);
}

TEST_F(GameUnit, AnUnsetValueComparedWithATextIsUnequalAndWithANumberOrTruthAnError)
{
    VXRValue unset;
    VXRValue empty("");
    // An unset value compared with a text, even an empty one, is simply unequal and does not
    // raise.
    EXPECT_TRUE(unit::NotEqual(unset, empty));
    for (const VXRValue& other : {VXRValue(true), VXRValue(false), VXRValue(0.0)})
        EXPECT_EQ(ErrorOf([&] { (void)unit::Equal(unset, other); }), "Cannot compare unset variables");
    // A variable nobody set reads unset, without an error.
    CInstance* self = Create(kPlayer);
    // Reading an instance or global variable that was never written gives VALUE_UNSET, not an
    // error.
    EXPECT_EQ(KIND_RValue(&unit::Self(self, g_VAR_walking)), static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_EQ(KIND_RValue(&unit::Global(g_VAR_velvetPass)), static_cast<uint32_t>(VALUE_UNSET));
}

TEST_F(GameUnit, ScriptExecuteCallsABuiltInRunsAScriptAndRefusesAnyOtherId)
{
    CInstance* self = Create(kPlayer);
    VXRValue result;
    // Given a built-in's id, script_execute calls that built-in with the remaining arguments:
    // string_length("abcd") gives 4.
    unit::Call(self, self, result, g_FUNC_script_execute, static_cast<double>(g_FUNC_string_length.id),
               VXRValue("abcd"));
    EXPECT_EQ(REAL_RValue(&result), 4.0);

    // The script runs with the caller's self: it makes self the array owner. (The avatar's
    // collision script, which leaves an instance that has not moved where it is.)
    g_CurrentArrayOwner = 0;
    unit::CallScript(self, self, result, g_FUNC_qsl_Script_sc_collision);
    // The array owner is stored as the self pointer's value, so it must equal the caller's
    // instance address.
    EXPECT_EQ(g_CurrentArrayOwner, static_cast<int64_t>(reinterpret_cast<intptr_t>(self)));

    // Each of these ids, the negative one included, must raise instead of calling anything.
    for (double id : {99999.0, 100008.0, -1.0})
        EXPECT_EQ(ErrorOf([&] { unit::Call(self, self, result, g_FUNC_script_execute, id); }),
                  "Trying to execute non-existing script.")
            << id;
}

TEST_F(GameUnit, ThisDestroysTheCallingInstanceAsNoArgumentDoes)
{
    CInstance* byThis = Create(kPlayer);
    CInstance* plain = Create(kPlayer);
    CInstance* bystander = Create(kPlayer);
    VXRValue me;
    // This yields a value naming the calling instance; destroying with it must mark the same
    // instance that a call with no argument marks.
    unit::Call(byThis, byThis, me, g_FUNC_This);
    VXRValue* args[] = {&me};
    VXQSL_instance_destroy(byThis, byThis, 1, args);
    VXQSL_instance_destroy(plain, plain, 0, nullptr);
    EXPECT_TRUE(byThis->m_Instflags & INSTANCE_FLAG_MARKED);
    EXPECT_TRUE(plain->m_Instflags & INSTANCE_FLAG_MARKED);
    // Only the instances that were addressed are marked; the third one is untouched.
    EXPECT_FALSE(bystander->m_Instflags & INSTANCE_FLAG_MARKED);
}

TEST_F(GameUnit, InheritingAnEventWithoutAParentDoesNothing)
{
    CInstance* self = Create(kPlayer);
    SVXStackTrace* before = SVXStackTrace::s_pStart;
    // The current-event globals are set for kPlayer for the call and then put back to their saved
    // values, so later code sees them unchanged.
    const int type = Current_Event_Type, number = Current_Event_Number, object = Current_Object;
    Current_Event_Type = 14;
    Current_Event_Number = 0;
    Current_Object = kPlayer;
    EXPECT_EQ(ErrorOf([&] { VXQSL_event_inherited(self, self); }), "");
    Current_Event_Type = type;
    Current_Event_Number = number;
    Current_Object = object;
    EXPECT_EQ(SVXStackTrace::s_pStart, before);
    EXPECT_FALSE(self->m_Instflags & INSTANCE_FLAG_MARKED);
}

}  // namespace
