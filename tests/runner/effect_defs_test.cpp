// Effect definitions: the FEDS chunk, descriptions read from JSON, the types made up from a name
// or from a game's "<name>_info" string, and damaged chunks refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "effect_writer.h"
#include "room/effect_info.h"
#include "room/layer.h"
#include "runner/chunk_reader.h"
#include "support/script_error.h"
#include "value/gc_collect.h"

namespace {

// Fixture for the effect-definition tests: each test reads its own FEDS chunk through Load, and
// TearDown empties the effect map and the data-file bounds so no entry or address reaches the next
// test.
class EffectDefs : public ::testing::Test {
protected:
    // Script errors are made to throw, so a failing call can be caught and its error text
    // compared, as the bad-JSON case does.
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        EffectInfo_Clear();
        // The read image these bounds pointed into belongs to this fixture, so they are reset
        // before later code can reach it.
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        // The parsed descriptions are garbage once read.
        for (int gen = 0; gen <= 4; ++gen) DoGenerationalGC(gen);
    }
    // Writes the records as a FEDS chunk and lets damage alter the chunk bytes before they are
    // read. It keeps the image and console output and returns whether the read succeeded; on
    // failure the reason is in LoadError_Text.
    bool Load(const std::vector<vxdf::EffectDefRecord>& effects,
              const std::function<void(uint8_t* chunk)>& damage = nullptr)
    {
        chunktest::ChunkRead read;
        chunktest::ReadChunk(read, "FEDS", [&](vxdf::Writer& w) -> vxdf::Chunk& { return vxdf::WriteEffectDefs(w, effects); }, damage);
        m_image = std::move(read.image);
        m_console = std::move(read.console);
        return read.ok;
    }
    std::vector<uint8_t> m_image;
    std::string m_console;
};

// Reads the i-th 4-byte float of a defaults buffer through memcpy, so no unaligned or type-punned
// read is made.
float FloatAt(const std::vector<uint8_t>& bytes, int i)
{
    float f = 0;
    std::memcpy(&f, bytes.data() + 4 * i, 4);
    return f;
}

TEST_F(EffectDefs, TheLaterRecordOfANameWinsAndParametersAreRead)
{
    // The bare 5 is not an object and g_Untyped has no type, so both are reported and dropped,
    // leaving three parameters. This later record replaces the first blur record.
    const char* blur = R"({"name":"blur","displayname":"Blur","type":"filter","parameters":[
        {"name":"g_Colour","type":"float","elements":4,"defaults":[1,2,3]},
        5,
        {"name":"g_Tex","type":"sampler","elements":1,"default":"spr_missing","options":"repeat|x|filter"},
        {"name":"g_Count","type":"int","elements":1,"default":7,"min":1,"max":[9]},
        {"name":"g_Untyped","elements":1}]})";
    ASSERT_TRUE(Load({{"blur", R"({"name":"blur","type":"effect"})"}, {"blur", blur}})) << LoadError_Text();
    EffectInfo* info = EffectInfo_Get("blur");
    EXPECT_EQ(info->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(info->shaderOrScript, "blur_shader");
    EXPECT_EQ(info->displayName, "Blur");
    ASSERT_EQ(info->params.size(), 3u);
    const EffectParameterInfo& colour = info->params[0];
    ASSERT_EQ(colour.Count(), 4);
    // Four floats take 16 bytes, but only three defaults are given, so the fourth reads as zero.
    ASSERT_EQ(colour.defaults.size(), 16u);
    EXPECT_EQ(FloatAt(colour.defaults, 2), 3.0f);
    EXPECT_EQ(FloatAt(colour.defaults, 3), 0.0f);
    const EffectParameterInfo& tex = info->params[1];
    EXPECT_TRUE(tex.repeat);
    EXPECT_TRUE(tex.filter);
    char* text = nullptr;
    // A sampler's default is stored as a pointer to its text, so the pointer's own bytes are
    // copied out.
    std::memcpy(&text, tex.defaults.data(), sizeof text);
    EXPECT_STREQ(text, "spr_missing");
    // Here max is given as a one-element array and still reads as 9.
    const EffectParameterInfo& n = info->params[2];
    int32_t v[3] = {};
    std::memcpy(&v[0], n.defaults.data(), 4);
    std::memcpy(&v[1], n.min.data(), 4);
    std::memcpy(&v[2], n.max.data(), 4);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 9);
    EXPECT_NE(m_console.find("Malformed parameter in filter/effect blur\n"), std::string::npos);
    EXPECT_NE(m_console.find("Parameter g_Untyped of filter/effect blur has no type\n"), std::string::npos);
}

TEST_F(EffectDefs, NamesWithoutARecordMakeUpTheirType)
{
    // With no record, a _filter_ prefix gives a filter whose shader is the name plus _shader. An
    // _effect_ prefix gives an effect whose script is the name itself.
    const EffectInfo* filter = EffectInfo_Get("_filter_blur");
    EXPECT_EQ(filter->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(filter->shaderOrScript, "_filter_blur_shader");
    const EffectInfo* effect = EffectInfo_Get("_effect_wave");
    EXPECT_EQ(effect->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(effect->shaderOrScript, "_effect_wave");
    EXPECT_EQ(EffectInfo_Get("_effect_wave"), effect);  // stored on first request
}

TEST_F(EffectDefs, DescriptionsWithoutNameOrTypeArePassedOver)
{
    testing::internal::CaptureStdout();
    EffectInfo none;
    none.SetupFromJson(R"({"type":"filter"})");
    EffectInfo untyped;
    untyped.SetupFromJson(R"({"name":"x","type":3})");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.kind, EFFECT_KIND_NONE);
    EXPECT_TRUE(untyped.name.empty());
    EXPECT_NE(said.find("without a name or a type"), std::string::npos);
    EffectInfo bad;
    // Invalid JSON raises a script error rather than a console message, and kind stays NONE.
    EXPECT_EQ(testsupport::ErrorOf([&] { bad.SetupFromJson("{not json"); }), "JSON parse error");
    EXPECT_EQ(bad.kind, EFFECT_KIND_NONE);
}

TEST_F(EffectDefs, DamagedChunksAreRefusedAndLeaveTheMap)
{
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> damage;
        const char* error;
    };
    // An offset far past any chunk or file, written over a field to push it out of range.
    const uint32_t far = 0x7FFFFFF0u;
    // Word 4 of the chunk is taken as the record count and word 8 as the first record's offset
    // from the file base. That record's first word is its name's offset.
    const std::vector<Case> cases = {
        {"a count past the chunk", [](uint8_t* c) { std::memcpy(c + 4, "\xff\x00\x00\x00", 4); }, "FEDS chunk lists"},
        {"a record outside the chunk", [far](uint8_t* c) { std::memcpy(c + 8, &far, 4); }, "lies outside the FEDS chunk"},
        {"a name outside the file",
         [far](uint8_t* c) { std::memcpy(g_pWADBaseAddress + WadU32(c + 8), &far, 4); }, "outside the data file"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load({{"kept", R"({"name":"kept","type":"effect"})"}}, c.damage)) << c.what;
        EXPECT_NE(std::strstr(LoadError_Text(), c.error), nullptr) << c.what << ": " << LoadError_Text();
        // Not stored: the name makes up a filter.
        EXPECT_EQ(EffectInfo_Get("kept")->kind, EFFECT_KIND_FILTER) << c.what;
        // Cleared so that the entry EffectInfo_Get just made up does not carry into the next case.
        EffectInfo_Clear();
    }
}

}  // namespace
