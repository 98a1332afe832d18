// Loading the game binds every name the units use, the binders leave their method values, and a
// data file that does not match the compiled units is refused with the entry named.
#include <gmock/gmock.h>

#include "game/unit.h"
#include "game/game_fixture.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/global_scope.h"
#include "value/variable_names.h"

using namespace gametest;

namespace {

// Tests loading the game and checking that each name record the compiled units use is bound. The
// units' own variables take ids from 100000 in list order, built-in names take the runtime's ids,
// and each script's global holds a method that runs with the global object as self. A data file
// whose code entries or script names disagree with the compiled units is refused, and the error
// text names the entry. Each test reaches the game through the fixture's Play or Load.
class GameBinding : public Game {};

TEST_F(GameBinding, EveryNameIsBoundAndTheOwnVariablesTakeTheirIdsInListOrder)
{
    // A name that matches nothing does not fail the load; it is only reported on stdout, so the
    // console is captured and searched for "bound to nothing".
    testing::internal::CaptureStdout();
    Play();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, testing::Not(testing::HasSubstr("bound to nothing")));

    // g_Vars ends with a null pointer; the first 70 records are the units' own variables, so
    // record 19 (velvetPass) must have id 100019, and every later record must carry the built-in
    // id found for its name.
    for (int i = 0; g_Vars[i] != nullptr; ++i) {
        EXPECT_NE(g_Vars[i]->id, -1) << g_Vars[i]->pName;
        if (i < 70)
            EXPECT_EQ(g_Vars[i]->id, 100000 + i) << g_Vars[i]->pName;
        else
            EXPECT_EQ(g_Vars[i]->id, Code_Variable_Find_BuiltIn(g_Vars[i]->pName)) << g_Vars[i]->pName;
    }
    EXPECT_EQ(g_VAR_bottomsIdle.id, 100000);
    EXPECT_EQ(g_VAR_velvetPass.id, 100019);
    EXPECT_EQ(g_VAR_mode.id, 100027);
    EXPECT_EQ(g_VAR_yy.id, 100069);

    // Each function record must hold exactly the id Code_Function_Find reports for its name, and
    // never -1.
    for (int i = 0; g_Funcs[i] != nullptr; ++i) {
        int id = -1;
        Code_Function_Find(g_Funcs[i]->pName, &id);
        EXPECT_NE(g_Funcs[i]->id, -1) << g_Funcs[i]->pName;
        EXPECT_EQ(g_Funcs[i]->id, id) << g_Funcs[i]->pName;
    }
    EXPECT_LT(g_FUNC_This.id, 100000);
    const std::pair<const LinkRecord*, int> scripts[] = {
        {&g_FUNC_qsl_Script_sc_floors, 100000},    {&g_FUNC_qsl_Script_sc_collision, 100001},
        {&g_FUNC_qsl_Script_sc_walls, 100003},     {&g_FUNC_qsl_Script_sc_inventory, 100004},
        {&g_FUNC_qsl_Script_sc_playMode, 100006}, {&g_FUNC_qsl_Script_sc_editMode, 100007}};
    for (const auto& [record, id] : scripts) EXPECT_EQ(record->id, id) << record->pName;

    // A script's own record takes the script's id; every other keeps 100000 plus its entry index.
    for (int i = 0; i < kGameCodeEntries; ++i) {
        // Below entry 16 the odd entries are script records, and entry 2k+1 takes the script's id
        // 100000 + k: entry 1 gets 100000 and entry 3 gets 100001, while entry 2 keeps 100002.
        const bool script = i < 16 && i % 2 == 1;
        EXPECT_EQ(g_QSLFuncs[i].pSymbol->id, script ? 100000 + i / 2 : 100000 + i) << g_QSLFuncs[i].pName;
    }
    EXPECT_EQ(g_Script_qsl_Script_sc_floors.id, 100000);
}

TEST_F(GameBinding, TheBindersLeaveAMethodForEachScriptBoundToTheGlobalObject)
{
    Play();
    const std::pair<const LinkRecord*, PFUNC_VXC_SCRIPT> globals[] = {
        {&g_VAR_sc_floors, qsl_Script_sc_floors},       {&g_VAR_sc_collision, qsl_Script_sc_collision},
        {&g_VAR_sc_cMenu, qsl_Script_sc_cMenu},         {&g_VAR_sc_walls, qsl_Script_sc_walls},
        {&g_VAR_sc_inventory, qsl_Script_sc_inventory}, {&g_VAR_sc_fclothes, qsl_Script_sc_fclothes},
        {&g_VAR_sc_playMode, qsl_Script_sc_playMode},   {&g_VAR_sc_editMode, qsl_Script_sc_editMode}};
    for (const auto& [var, script] : globals) {
        const VXRValue& method = unit::Global(*var);
        ASSERT_EQ(KIND_RValue(&method), static_cast<uint32_t>(VALUE_OBJECT)) << var->pName;
        // Calling the method runs the script with the global object as self.
        g_CurrentArrayOwner = 0;
        VXRValue result;
        try {
            VXQSL_CallMethod(nullptr, nullptr, result, 0, method, nullptr);
        } catch (const VXQSLException&) {
            // A mode script needs a room with the button layer and the avatar, which this small
            // file lacks: its script error comes after it started as the global object.
        }
        EXPECT_EQ(g_CurrentArrayOwner, static_cast<int64_t>(reinterpret_cast<intptr_t>(g_pGlobal))) << var->pName;
    }
}

TEST_F(GameBinding, ANameThatMatchesNothingIsReportedAtLoad)
{
    // The real name is restored straight after Load and before any assertion, so a failing ASSERT
    // cannot leave the record renamed for later tests.
    const char* saved = g_FUNC_string.pName;
    g_FUNC_string.pName = "no_such_builtin";
    testing::internal::CaptureStdout();
    const bool loaded = Load(MakeGameFile());
    const std::string console = testing::internal::GetCapturedStdout();
    g_FUNC_string.pName = saved;
    ASSERT_TRUE(loaded) << LoadError_Text();
    EXPECT_THAT(console, testing::HasSubstr("The compiled code's function no_such_builtin is bound to nothing\n"));
    // An unmatched name leaves the record's id at -1 while the load still succeeds.
    EXPECT_EQ(g_FUNC_string.id, -1);
}

TEST_F(GameBinding, ADataFileThatDoesNotMatchTheUnitsIsRefusedNamingTheEntry)
{
    using gametables::Tables;
    struct Case {
        const char* what;
        std::function<void(Tables&)> tweak;
        const char* message;
    };
    const Case cases[] = {
        {"an entry short", [](Tables& t) { t.entries.pop_back(); },
         "The data file has 485 code entries where the compiled code has 486: entry 485 "
         "(qsl_Object_oDoor_PreCreate_0) is missing"},
        {"an entry more",
         [](Tables& t) {
             // The copied last entry gets a new owner so that its name,
             // qsl_Object_oExtra_PreCreate_0, matches no compiled unit.
             t.entries.push_back(t.entries.back());
             t.entries.back().owner = "oExtra";
         },
         "The data file has 487 code entries where the compiled code has 486: entry 486 "
         "(qsl_Object_oExtra_PreCreate_0) has no compiled unit"},
        {"an entry renamed", [](Tables& t) { t.entries[17].owner = "rCode"; },
         "Code entry 17 is \"qsl_Room_rCode_Create\" in the data file but \"qsl_Room_rCodes_Create\" in the "
         "compiled code"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(MakeGameFile(GameObjects(), c.tweak))) << c.what;
        EXPECT_STREQ(LoadError_Text(), c.message) << c.what;
        // Ends the game from each refused load, so that the next case starts from an unloaded
        // state.
        testsupport::EndPlayedGame();
    }
}

TEST_F(GameBinding, AScriptNamedWithoutItsPrefixIsRefused)
{
    const auto plainNames = [](vxdf::Writer& w, const gametables::Tables& t) {
        // An empty prefix writes the scripts under their plain names, without "qsl_Script_".
        gametables::WriteScriptTable(w, t, "");
        gametables::WriteCodeEntries(w, t);
        gametables::WriteNameLists(w, t);
    };
    EXPECT_FALSE(Load(MakeGameFile(GameObjects(), {}, plainNames)));
    EXPECT_STREQ(LoadError_Text(),
                 "Script 0 is named \"sc_floors\": the compiled code knows its scripts as \"qsl_Script_sc_floors\"");
}

}  // namespace
