// Data files of the test game, made with the data-file writer, and a fixture that loads them the
// way start-up does and takes everything down again.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "datafile_writer.h"
#include "runner/code_binding.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/test_game/test_game.h"
#include "support/chunk_bytes.h"
#include "support/game_teardown.h"
#include "value/variable_names.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

namespace loadtest {

using testsupport::ChunkAt;
using testsupport::PutU32;
using testsupport::U32At;

// Where the writer put the words the FUNC and VARI chunks patch.
struct GameFile {
    std::vector<uint8_t> bytes;
    uint32_t funcWords[2] = {};  // occurrences of test_record
    uint32_t variWords[2] = {};  // occurrences of "hp"
};

// What a test may change before the file is laid out.
struct GameShape {
    vxdf::Header header;
    std::vector<int32_t> globalScripts = {testgame::kBindSum};
    std::vector<std::string> features = {"gc_thread", "fast_math"};
    // Extra chunks after the rest: tag and data.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;
    // Chunks of the writer's own making, added after those.
    std::function<void(vxdf::Writer&)> write;
};

// The test game's code entries, all of them (the load refuses a list that does not match the
// compiled code), with bytecode words on the binder and on sc_sum.
inline std::vector<vxdf::CodeRecord> TestGameCode(std::vector<uint32_t> binderWords, std::vector<uint32_t> sumWords)
{
    return {
        {"qsl_GlobalScript_sc_sum", 0, 0, std::move(binderWords), 0},
        {"qsl_Script_sc_sum", 0, 0, std::move(sumWords), 0},
        {"qsl_Script_sc_fail"}, {"qsl_Room_rTest_Create"}, {"qsl_Object_oTest_Create_0"},
        {"qsl_Object_oTest_Step_0"}, {"qsl_Object_oTest_Draw_64"}, {"qsl_Object_oTest_Other_10"},
    };
}

inline GameFile MakeGame(const GameShape& shape = GameShape())
{
    using namespace testgame;
    vxdf::Writer w;
    vxdf::WriteHeader(w, shape.header);
    vxdf::WriteOptions(w, vxdf::Options());
    std::vector<vxdf::CodeRecord> code = TestGameCode({0x11111111u, 0x22222222u}, {0xA0000000u, 0xB0000000u});
    std::vector<vxdf::Label> words;
    const int version = shape.header.version;
    vxdf::WriteCode(w, code, &words, version);
    if (version >= 15) {
        vxdf::WriteVariables(w, 1, 1, 0, {{"hp", -1, 0, {words[2], words[3]}}});
        vxdf::WriteFunctions(w, {{"test_record", {words[0], words[1]}}, {"script_execute", {}}},
                             {{"qsl_Script_sc_sum", {"k", "total"}}});
    } else {
        // An older chunk under 32 bytes is not read: three records make it 36.
        vxdf::WriteOldVariables(w, {{"hp", -1, 0, {words[2], words[3]}}, {"mp"}, {"xp"}});
        vxdf::WriteOldFunctions(w, {{"test_record", {words[0], words[1]}}, {"script_execute", {}}});
    }
    vxdf::WriteScripts(w, {{"qsl_Script_sc_sum", kScriptSum}, {"qsl_Script_sc_fail", kScriptFail}});
    vxdf::WriteCodeList(w, "GLOB", shape.globalScripts);
    vxdf::WriteCodeList(w, "QSEN", {});
    vxdf::WriteFeatures(w, shape.features);
    vxdf::WriteTexturePageEntries(w, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}});
    vxdf::WriteTextures(w, {{0, 0, 16, 16, 0, std::vector<uint8_t>(16, 7)}});
    for (const auto& [tag, data] : shape.extra) w.Add(tag.c_str()).Bytes(data.data(), data.size());
    if (shape.write) shape.write(w);
    GameFile f;
    f.bytes = w.Finish();
    for (int i = 0; i < 2; ++i) {
        f.funcWords[i] = w.OffsetOf(words[i]);
        f.variWords[i] = w.OffsetOf(words[2 + i]);
    }
    return f;
}

inline int FunctionId(const char* name)
{
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
}

using testsupport::UnloadGame;

class LoadedGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgame::ResetLinkRecords();
        testgame::g_records.clear();
        testgame::RegisterBuiltins();
        m_vars = SLLVMVars{};
        InitLLVM(&m_vars);
        g_pLLVMVars = &m_vars;
        g_nVXCode = m_vars.nCodeEntries;
        g_ppVXStackTrace = m_vars.ppStackTraceTop;
    }

    void TearDown() override
    {
        UnloadGame();
        testsupport::ForgetVariableCounts();
        FINALIZE_Code_Function();
        g_pLLVMVars = nullptr;
        g_nVXCode = 0;
        g_ppVXStackTrace = nullptr;
        testgame::ResetLinkRecords();
        testgame::g_records.clear();
        LoadError_Clear();
    }

    // Both scans over the image, as start-up runs them.
    bool Load(std::vector<uint8_t>& image)
    {
        const auto length = static_cast<uint32_t>(image.size());
        return GetResolution(image.data(), length) && LoadGameData(image.data(), length);
    }

    SLLVMVars m_vars{};
};

}  // namespace loadtest
