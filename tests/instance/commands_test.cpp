// The commands behind instance creation at a depth and on a layer, the struct that fills a new
// instance, and ending or restarting the game.
#include <string>
#include "builtin/game_control.h"
#include "datafile/header.h"
#include "instance/instance_commands.h"
#include "instance/test_units.h"
#include "platform/error_raise.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room_lifecycle.h"
#include "runner/code_binding.h"
#include "runner/game_lifecycle.h"
#include "runner/run_state.h"
#include "script/variable_access.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/script_ref.h"

using namespace insttest;

namespace {

// Fixture with a single object "A" at index 0 and no parent, whose Pre-Create and Create handlers
// both run kRecord, so each successful creation leaves exactly two visits in g_visits. g_isOstrel
// is saved, forced true for every test and restored in TearDown.
class Commands : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        m_wasOstrel = g_isOstrel;
        g_isOstrel = true;
        // A failed load ends SetUp here, and the test body then does not run.
        ASSERT_TRUE(Load(ObjtImage({Obj("A", -1, {{EVENT_PRE_CREATE, {{0, kRecord}}}, {EVENT_CREATE, {{0, kRecord}}}})})));
    }
    void TearDown() override
    {
        InstanceGame::TearDown();
        // Restored after the base teardown, so no later test sees the forced value.
        g_isOstrel = m_wasOstrel;
    }
    // Event types of the recorded visits in the order they ran, used to check both which events
    // fired and their order.
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (const Visit& v : g_visits) t.push_back(v.type);
        return t;
    }
    bool m_wasOstrel = false;
};

TEST_F(Commands, DepthAndLayerFormsPlaceTheInstanceAndRunItsEvents)
{
    // Object 0 at (1, 2) with depth 300: the instance lands on a layer whose depth is 300, and
    // both creation events have run before the call returns.
    CInstance* deep = Command_Create_Depth(0, 1, 2, 300, nullptr, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&m_room, deep->m_nLayerID)->m_depth, 300);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_PRE_CREATE, EVENT_CREATE}));
    EXPECT_NE(deep->m_Instflags & INSTANCE_FLAG_CREATED, 0u);

    CLayer* layer = CLayerManager::AddLayer(&m_room, 5, "Front");
    CInstance* byId = Command_Create_Layer(0, 0, 0, layer->m_id, nullptr, nullptr);
    // Lookup by name ignores case: "front" finds the layer added as "Front".
    CInstance* byName = Command_Create_Layer(0, 0, 0, "front", nullptr, nullptr);
    ASSERT_NE(byId, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byId->m_nLayerID, layer->m_id);
    EXPECT_EQ(byName->m_nLayerID, layer->m_id);

    // A missing layer id is a console line; a missing name a script error.
    testing::internal::CaptureStdout();
    // An unknown layer id returns null and prints to the console instead of raising.
    EXPECT_EQ(Command_Create_Layer(0, 0, 0, 9999, nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Specified layer does not exist\n");
    EXPECT_NE(testsupport::ErrorOf([] { Command_Create_Layer(0, 0, 0, "Nowhere", nullptr, nullptr); })
                  .find("instance_create_layer :: specified layer \"Nowhere\" does not exist"),
              std::string::npos);
    // Only object 0 is loaded, so object 7 raises a script error instead of returning null.
    EXPECT_NE(testsupport::ErrorOf([] { Command_Create_Depth(7, 0, 0, 0, nullptr, nullptr); })
                  .find("Creating instance for non-existing object: 7"),
              std::string::npos);
}

TEST_F(Commands, AStructFillsTheNewInstanceAndItsBoundMethodsFollow)
{
    // An empty struct whose two slots are written directly, one with a real and one with a method.
    VXObjectBase* vars = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    const int slotHp = 100001;
    const int slotFn = 100002;
    RValue hp;
    hp.kind = VALUE_REAL;
    hp.flags = 0;
    hp.val = 12.0;
    ASSERT_TRUE(Variable_SetValue_Direct(vars, slotHp, ARRAY_INDEX_NO_INDEX, &hp));
    // A method bound to the struct itself.
    RValue method;
    VXSetScriptRef(&method);
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    // The method's bound this is the struct itself; creation is expected to rebind it, and the
    // copy made for the instance, to the new instance.
    ref->m_boundThis.pObj = vars;
    ref->m_boundThis.flags = 0;
    ref->m_boundThis.kind = VALUE_OBJECT;
    ASSERT_TRUE(Variable_SetValue_Direct(vars, slotFn, ARRAY_INDEX_NO_INDEX, &method));

    // The struct passed as the last argument supplies the new instance's variables.
    CInstance* instance = Command_Create_Depth(0, 0, 0, 0, nullptr, vars);
    ASSERT_NE(instance, nullptr);
    RValue* copied = instance->InternalReadVXVar(slotHp);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->val, 12.0);
    RValue* fn = instance->InternalReadVXVar(slotFn);
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(KIND_RValue(fn), VALUE_OBJECT);
    // The instance holds a different script ref from the struct's, not the same pointer.
    EXPECT_NE(fn->pObj, ref);
    EXPECT_EQ(static_cast<CScriptRef*>(fn->pObj)->m_boundThis.pObj, instance);
    EXPECT_EQ(ref->m_boundThis.pObj, instance);  // the struct's own method is rebound too
    // The struct is copied between Pre-Create and Create.
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_PRE_CREATE, EVENT_CREATE}));
    // No collector runs here: the script objects go by hand.
    for (VXObjectBase* o : {fn->pObj, static_cast<VXObjectBase*>(ref), vars}) VXObjectBase::Free(o, false);
}

TEST_F(Commands, GameEndRunsTheEndScriptsOnceAndSetsTheExitStatus)
{
    // One end script running kRecord, so each time the end scripts run they leave one visit.
    const uint32_t scripts[] = {kRecord};
    g_pGameEndScripts = scripts;
    g_numGameEndScripts = 1;
    const int32_t status = g_ReturnCode;
    RValue result;
    RValue three;
    three.kind = VALUE_REAL;
    three.flags = 0;
    three.val = 3.0;
    testing::internal::CaptureStdout();
    // The first call passes 3 as the exit status. The second passes nothing, still prints 3, but
    // does not rerun the scripts because their count is now -1.
    F_GameEnd(result, nullptr, nullptr, 1, &three);
    F_GameEnd(result, nullptr, nullptr, 0, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_ReturnCode, 3);
    EXPECT_EQ(New_Room, -100);
    EXPECT_EQ(g_visits.size(), 1u);  // the end scripts ran once
    EXPECT_EQ(g_numGameEndScripts, -1);
    EXPECT_FALSE(g_InEndGame);
    EXPECT_EQ(out, "###game_end###3\n###game_end###3\n");

    // Restart sets a different pending room value (-200) from ending the game (-100).
    F_GameRestart(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(New_Room, -200);
    // Globals are put back by hand so later tests see them unchanged.
    g_ReturnCode = status;
    g_pGameEndScripts = nullptr;
    g_numGameEndScripts = 0;
}

}  // namespace
