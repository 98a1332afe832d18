// Loading the test game from a data file: the compiled code's names get their ids, the patched
// words hold them, the global object exists and the global-initialisation code runs.
#include "runner/load_game.h"

#include "script/globals.h"
#include "value/gc_thread.h"

using namespace loadtest;
using namespace testgame;

namespace {


class LoadBinding : public LoadedGame {};

TEST_F(LoadBinding, TheGameLoadsBindsItsNamesAndRunsItsGlobalInitialisation)
{
    GameFile game = MakeGame();
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    ASSERT_TRUE(Script_Prepare());

    // Called functions: built-ins by table index, scripts by 100000 + position, unknown -1.
    EXPECT_EQ(g_FUNC_test_record.id, FunctionId("test_record"));
    EXPECT_GE(g_FUNC_test_record.id, 0);
    EXPECT_EQ(g_FUNC_qsl_Script_sc_sum.id, 100000);
    EXPECT_EQ(g_FUNC_qsl_Script_sc_fail.id, 100001);
    EXPECT_EQ(g_FUNC_no_such_function.id, -1);
    // A compiled script takes its script id; an object event keeps 100000 + its code index.
    EXPECT_EQ(g_Script_qsl_Script_sc_sum.id, 100000);
    EXPECT_EQ(g_Script_qsl_Object_oTest_Create_0.id, 100000 + kObjectCreate);
    // The game's one global variable is instance slot 0.
    EXPECT_STREQ(Code_Variable_Find_Name(0, 100000), m_vars.ppVars[0]->pName);
    EXPECT_EQ(m_vars.ppVars[0]->id, 100000);

    // The global object is the scope head, rooted in the oldest generation, holding the container.
    ASSERT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_pScopeHead, g_pGlobal);
    EXPECT_TRUE(g_GCGens[4].HasRoot(g_pGlobal));
    EXPECT_NE(g_pGCThread, nullptr);

    // sc_sum's global-initialisation body called test_record("bind sc_sum") with the global self.
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].args, std::vector<std::string>({"bind sc_sum"}));
    EXPECT_EQ(g_records[0].frame, "qsl_GlobalScript_sc_sum:1");

    // The bound ids reach the compiled code: an event calls sc_sum(2, 3) through script_execute.
    CCode create(kObjectCreate, false);
    Code_Execute(nullptr, nullptr, &create, nullptr, 0);
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[2].args, std::vector<std::string>({"5"}));
}

TEST_F(LoadBinding, FunctionAndVariableOccurrencesArePatchedInTheImage)
{
    GameFile game = MakeGame();
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    const uint32_t id = static_cast<uint32_t>(FunctionId("test_record"));
    for (uint32_t at : game.funcWords) EXPECT_EQ(U32At(game.bytes, at), id);
    // Variable words keep their top five bits and take the id in the low 27.
    EXPECT_EQ(U32At(game.bytes, game.variWords[0]), (0xA0000000u & 0xF8000000u) | 100000u);
    EXPECT_EQ(U32At(game.bytes, game.variWords[1]), (0xB0000000u & 0xF8000000u) | 100000u);
    // The local names of the function blocks are kept for the debugger.
    ASSERT_EQ(g_numFunctionsForLocalVars, 1);
    EXPECT_STREQ(g_localVariableNamesForFunctions[0].ppNames[1], "total");
}

TEST_F(LoadBinding, AnUnknownFunctionStopsTheLoadWithoutPatchingAnything)
{
    vxdf::Writer w;
    vxdf::WriteHeader(w, vxdf::Header());
    std::vector<vxdf::Label> words;
    vxdf::WriteCode(w, TestGameCode({5u, 6u}, {}), &words);
    vxdf::WriteFunctions(w, {{"test_record", {words[0]}}, {"nowhere", {words[1]}}}, {});
    std::vector<uint8_t> image = w.Finish();
    const uint32_t first = w.OffsetOf(words[0]);
    EXPECT_FALSE(Load(image));
    EXPECT_STREQ(LoadError_Text(), "Unable to find function nowhere");
    EXPECT_EQ(U32At(image, first), 5u);
}

TEST_F(LoadBinding, AnOlderVariableChunkUnder32BytesIsNotRead)
{
    vxdf::Writer w;
    vxdf::Header h;
    h.version = 12;
    vxdf::WriteHeader(w, h);
    std::vector<vxdf::Label> words;
    vxdf::WriteCode(w, TestGameCode({0x20000000u, 0x40000000u}, {}), &words, h.version);
    vxdf::WriteOldVariables(w, {{"hp", -1, 0, {words[0]}}, {"mp", -1, 0, {words[1]}}});  // 24 bytes
    vxdf::WriteOldFunctions(w, {});
    std::vector<uint8_t> image = w.Finish();
    ASSERT_TRUE(Load(image)) << LoadError_Text();
    EXPECT_EQ(U32At(image, w.OffsetOf(words[0])), 0x20000000u);
    EXPECT_EQ(U32At(image, w.OffsetOf(words[1])), 0x40000000u);
}

TEST_F(LoadBinding, EveryGlobalInitialisationEntryRunsInOrder)
{
    GameShape shape;
    shape.globalScripts = {kBindSum, kBindSum};
    GameFile game = MakeGame(shape);
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_numGlobalScripts, 2);
}

TEST_F(LoadBinding, FeatureFlagsMatchExactNames)
{
    GameFile game = MakeGame();
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    EXPECT_TRUE(IsFeatureEnabled("gc_thread"));
    EXPECT_TRUE(IsFeatureEnabled("fast_math"));
    EXPECT_FALSE(IsFeatureEnabled("GC_thread"));
    EXPECT_FALSE(IsFeatureEnabled("fast"));

    // The second load starts as the first did: the first game's objects go with it.
    TearDown();
    SetUp();
    GameShape none;
    none.features = {};
    GameFile empty = MakeGame(none);
    ASSERT_TRUE(Load(empty.bytes)) << LoadError_Text();
    EXPECT_EQ(g_numFeatureFlags, 0);
    EXPECT_FALSE(IsFeatureEnabled("gc_thread"));
}

TEST_F(LoadBinding, WithoutCompiledCodeTheGlobalObjectIsSizedByTheVariableChunk)
{
    g_pLLVMVars = nullptr;
    GameFile game = MakeGame();
    // The scripts' bodies are looked up in the compiled code, so none is listed here.
    const size_t scpt = ChunkAt(game.bytes, "SCPT");
    PutU32(game.bytes, scpt + 8, 0);
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    ASSERT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_nGlobalVariables, 1);
    EXPECT_EQ(g_nInstanceVariables, 1);
    EXPECT_EQ(g_FUNC_test_record.id, -1);
}

}  // namespace
