// The script built-ins over a small function table (calling built-ins by index, names, argument
// slices) and the object built-ins over a loaded object table (flags, parents and cycles, events).
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/script_object_builtins.h"
#include "instance/error_capture.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/event.h"
#include "instance/objt_image.h"
#include "script/function_table.h"

namespace {

using builtintest::CallArgs;
using dstest::Native;
using dstest::Val;

// Records what it was called with: the count and the sum of the arguments.
std::vector<double> g_called;
// Sums args[i].val, so every argument is read as a real, and stores {argc, sum} in g_called so a
// test can see which slice of arguments arrived. It returns the sum as a real: arguments 1, 2, 3
// leave g_called as {3, 6} and a result of 6.
void F_Probe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += args[i].val;
    g_called = {static_cast<double>(argc), sum};
    SetUndefined(&result);
    result.val = sum;
    result.kind = VALUE_REAL;
}

// Each test starts from a built-in table that holds only "probe", so probe is always id 0.
// TearDown empties the table again so it does not carry over into other tests.
class ScriptBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        Function_Add("probe", F_Probe, -1, false);
        // Cleared so that a test expecting no call to probe sees an empty vector rather than an
        // earlier call.
        g_called.clear();
    }
    void TearDown() override { FINALIZE_Code_Function(); }
};

// Builds a script array of reals in the given order; the caller frees it with dstest::FreeArrays.
Val Array(std::initializer_list<double> values)
{
    Val a;
    CreateArray(&a.v, 0);
    for (double d : values) {
        RValue v = testsupport::RawReal(d);
        AddRValueToArray(&a.v, &v);
    }
    return a;
}

TEST_F(ScriptBuiltins, ExecuteCallsBuiltInsWithTheArgumentsAfterTheId)
{
    // script_execute passes everything after the id to probe: {0, 1, 2, 3} calls it with 1, 2, 3,
    // giving {3, 6}. With only the id, probe gets no arguments, giving {0, 0}.
    EXPECT_EQ(CallArgs(F_ScriptExecute, {0, 1, 2, 3}).v.val, 6.0);
    EXPECT_EQ(g_called, (std::vector<double>{3, 6}));
    CallArgs(F_ScriptExecute, {0});
    EXPECT_EQ(g_called, (std::vector<double>{0, 0}));

    Val array = Array({1, 2, 3});
    struct Case {
        const char* what;
        std::vector<Val> extra;
        std::vector<double> called;
    };
    // script_execute_ext takes the id, an array, then an optional offset and count. Over [1, 2,
    // 3], offset 1 passes 2 and 3, giving {2, 5}. Offset 2 with count 9 is cut to the one
    // remaining element, giving {1, 3}.
    const std::vector<Case> cases = {
        {"the whole array", {}, {3, 6}},
        {"from an offset", {1}, {2, 5}},
        {"a count", {0, 2}, {2, 3}},
        {"a count beyond what there is", {2, 9}, {1, 3}},
        {"a negative count passes nothing", {1, -4}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Arguments go as id, array, then the case's extra offset and count.
        std::vector<Val> args = {0, array};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CallArgs(F_ScriptExecuteExt, args);
        EXPECT_EQ(g_called, c.called);
    }

    // ErrorCapture collects the raised messages in order, one per failing call below. Offset 4
    // lies past the three elements, a number or nothing stands where the array belongs, and 100007
    // and 5 name no script. Probe must never be reached, so g_called stays empty.
    motiontest::ErrorCapture errors;
    g_called.clear();
    CallArgs(F_ScriptExecuteExt, {0, array, 4});
    CallArgs(F_ScriptExecuteExt, {0, 5});
    CallArgs(F_ScriptExecuteExt, {0});
    CallArgs(F_ScriptExecute, {100007});
    CallArgs(F_ScriptExecute, {5});
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"array base offset 4 is out of range 0..3",
                                                           "script_execute_ext : argument 2 is not an array",
                                                           "script_execute_ext : argument 2 is not an array",
                                                           "Trying to execute non-existing script.",
                                                           "Trying to execute non-existing script."}));
    EXPECT_TRUE(g_called.empty());
    dstest::FreeArrays({&array});
}

// Id 0 is probe. Id 1, past the single registered built-in, gives "<unknown>", while a negative id
// and 100003 give "<undefined>".
TEST_F(ScriptBuiltins, NamesOfBuiltInsAndScripts)
{
    EXPECT_EQ(dstest::Text(CallArgs(F_ScriptGetName, {0})), "probe");
    EXPECT_EQ(dstest::Text(CallArgs(F_ScriptGetName, {1})), "<unknown>");
    EXPECT_EQ(dstest::Text(CallArgs(F_ScriptGetName, {-5})), "<undefined>");
    EXPECT_EQ(dstest::Text(CallArgs(F_ScriptGetName, {100003})), "<undefined>");
    EXPECT_EQ(CallArgs(F_ScriptExists, {100003}).v.val, 0.0);
}

// Loads three records from an object chunk image: oA with parent -1, oB with parent 0 (oA), and oC
// with parent 1 (oB), forming the chain oC, oB, oA. oA carries an event of type 0 and oB one of
// type 3. Parents are patched and the object lists built before any test runs; TearDown frees
// lists, objects and events.
class ObjectBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        Object_Init();
        vxdf::ObjectRecord a = insttest::Obj("oA", -1, {{0, {{0, 0}}}});
        a.sprite = 3;
        a.solid = true;
        vxdf::ObjectRecord b = insttest::Obj("oB", 0, {{3, {{0, 0}}}});
        b.mask = 5;
        vxdf::ObjectRecord c = insttest::Obj("oC", 1);
        const insttest::ObjtImage image({a, b, c});
        // ASSERT in SetUp ends the test when the image does not load, so no test runs on a partial
        // table.
        ASSERT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
        PatchParents();
        Create_Object_Lists();
    }
    void TearDown() override
    {
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
    }
    // Reads the real field of the result, for built-ins that return numbers.
    static double Number(Native f, const std::vector<Val>& args) { return CallArgs(f, args).v.val; }
};

TEST_F(ObjectBuiltins, GettersAndSettersWithTheirDefaultsForMissingObjects)
{
    struct Case {
        Native native;
        double present, missing;
    };
    // Each getter gives the first value on oA (0) and the second on 42, which is not loaded.
    // Sprite 3 comes from SetUp; oA's mask is -1 because only oB's mask was set.
    const Case cases[] = {
        {F_ObjectExists, 1, 0},     {F_ObjectGetSprite, 3, -1},   {F_ObjectGetSolid, 1, 0}, {F_ObjectGetVisible, 1, 0},
        {F_ObjectGetPersistent, 0, 0}, {F_ObjectGetMask, -1, -1}, {F_ObjectGetParent, -1, -1}, {F_ObjectGetPhysics, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.native, {0}), c.present);
        EXPECT_EQ(Number(c.native, {42}), c.missing);
    }
    EXPECT_EQ(dstest::Text(CallArgs(F_ObjectGetName, {1})), "oB");
    EXPECT_EQ(dstest::Text(CallArgs(F_ObjectGetName, {42})), "<undefined>");

    CallArgs(F_ObjectSetSolid, {0, 0});
    CallArgs(F_ObjectSetPersistent, {0, 1});
    CallArgs(F_ObjectSetVisible, {0, 0});
    CallArgs(F_ObjectSetSprite, {0, 8});
    CallArgs(F_ObjectSetMask, {0, 2});
    // Solid and visible were cleared and persistent was set, so masking the three flags leaves
    // only OBJECT_DEF_PERSISTENT.
    EXPECT_EQ(Object_Data(0)->m_Flags & (OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE | OBJECT_DEF_PERSISTENT),
              static_cast<uint32_t>(OBJECT_DEF_PERSISTENT));
    EXPECT_EQ(Number(F_ObjectGetSprite, {0}), 8.0);
    EXPECT_EQ(Number(F_ObjectGetMask, {0}), 2.0);
    // A missing object does not even read its second argument.
    CallArgs(F_ObjectSetSprite, {42});
}

TEST_F(ObjectBuiltins, ParentsAncestorsAndCycles)
{
    // oC (2) has both oA and oB as ancestors. oA does not descend from oC, and oB does not count
    // as its own ancestor.
    EXPECT_EQ(Number(F_ObjectIsAncestor, {2, 0}), 1.0);
    EXPECT_EQ(Number(F_ObjectIsAncestor, {2, 1}), 1.0);
    EXPECT_EQ(Number(F_ObjectIsAncestor, {0, 2}), 0.0);
    EXPECT_EQ(Number(F_ObjectIsAncestor, {1, 1}), 0.0);
    // oC finds the type-0 event through its chain of parents.
    EXPECT_NE(Object_Data(2)->GetEventRecursive(0, 0), nullptr);  // inherited from oA

    motiontest::ErrorCapture errors;
    // Making oC the parent of oA would close a cycle, and 42 does not exist; setting oB as its own
    // parent raises no message. After all three calls, oA still has no parent.
    CallArgs(F_ObjectSetParent, {0, 2});   // oC descends from oA
    CallArgs(F_ObjectSetParent, {0, 42});
    CallArgs(F_ObjectSetParent, {1, 1});   // itself: nothing at all
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Creating a cycle in the parent relation.",
                                                           "Setting a non-existing parent."}));
    EXPECT_EQ(Number(F_ObjectGetParent, {0}), -1.0);

    // Detached, oC loses what it inherited from oA but keeps oB's step event.
    CallArgs(F_ObjectSetParent, {1, -1});
    EXPECT_EQ(Number(F_ObjectGetParent, {1}), -1.0);
    EXPECT_EQ(Number(F_ObjectIsAncestor, {2, 0}), 0.0);
    CallArgs(F_ObjectSetParent, {2, 1});
    // oB, now without a parent, finds no type-0 event because that event was oA's, yet it still
    // has its own type-3 event.
    EXPECT_EQ(Object_Data(1)->GetEventRecursive(0, 0), nullptr);
    EXPECT_NE(Object_Data(1)->GetEventRecursive(3, 0), nullptr);
    // Restoring oA as oB's parent brings the type-0 event back, so the lookup follows the parent
    // set at the time of the call.
    CallArgs(F_ObjectSetParent, {1, 0});
    EXPECT_NE(Object_Data(1)->GetEventRecursive(0, 0), nullptr);
}

TEST_F(ObjectBuiltins, AddingAndDeletingObjects)
{
    // New objects get an index at or after the three loaded ones.
    const double added = Number(F_ObjectAdd, {});
    EXPECT_GE(added, 3.0);
    EXPECT_EQ(Number(F_ObjectExists, {added}), 1.0);
    EXPECT_EQ(Number(F_ObjectDelete, {added}), 1.0);
    motiontest::ErrorCapture errors;
    // A second delete of the same index returns 0 and raises one message.
    EXPECT_EQ(Number(F_ObjectDelete, {added}), 0.0);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Trying to delete non-existing object."});
    // Clears on oA's loaded type-0 event and on the missing object 42; both run while ErrorCapture
    // is still active.
    CallArgs(F_ObjectEventClear, {0, 0, 0});
    CallArgs(F_ObjectEventClear, {42, 0, 0});
    EXPECT_NE(Object_Data(0)->GetEventDirect(0, 0), nullptr);  // clearing leaves the handler
}

}  // namespace
