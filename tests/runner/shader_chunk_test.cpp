// The SHDR chunk: records by index with their texts, attributes and extended blobs, the name
// look-ups, and damaged chunks refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "gfx/shader_resource.h"
#include "runner/chunk_reader.h"
#include "shader_writer.h"

namespace {

class ShaderChunk : public ::testing::Test {
protected:
    void TearDown() override
    {
        Shader_FreeTable();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    }
    // Writes the records, lets `damage` change the image (chunk data at its pointer), and reads
    // the chunk through the full load's table; true when it loads without an error.
    bool Load(const std::vector<std::optional<vxdf::ShaderRecord>>& shaders,
              const std::function<void(uint8_t* chunk)>& damage = nullptr)
    {
        chunktest::ChunkRead read;
        chunktest::ReadChunk(read, "SHDR", [&](vxdf::Writer& w) -> vxdf::Chunk& { return vxdf::WriteShaders(w, shaders); }, damage);
        m_image = std::move(read.image);
        m_console = std::move(read.console);
        return read.ok;
    }
    uint32_t U32(const uint8_t* p) const { return WadU32(p); }
    std::vector<uint8_t> m_image;
    std::string m_console;
};

vxdf::ShaderRecord Record(const char* name)
{
    vxdf::ShaderRecord r;
    r.name = name;
    r.type = 5;
    r.sources[0] = "hlsl vertex";
    r.attributes = {"in_Position", "in_Colour"};
    return r;
}

TEST_F(ShaderChunk, EmptySlotsTakeNoIndexAndNamesAreFoundExactly)
{
    vxdf::ShaderRecord extended = Record("sh_wave");
    extended.extendedVersion = 2;
    extended.blobs[1] = {1, 2, 3};
    extended.blobs[5] = {9};
    ASSERT_TRUE(Load({std::nullopt, Record("sh_plain"), extended})) << LoadError_Text();
    ASSERT_EQ(g_ShaderTotal, 2);
    EXPECT_EQ(Shader_Find("sh_plain"), 0);
    EXPECT_EQ(Shader_Find("sh_wave"), 1);
    EXPECT_EQ(Shader_Find("SH_WAVE"), -1);
    EXPECT_STREQ(Shader_Name(1), "sh_wave");
    EXPECT_STREQ(Shader_Name(2), "<undefined>");
    EXPECT_FALSE(ShaderExists(2));
    const Shader* s = GetShader(1);
    EXPECT_EQ(s->index, 1);
    EXPECT_EQ(s->type, 5);
    EXPECT_STREQ(s->sources[0], "hlsl vertex");
    EXPECT_EQ(s->glslVertex, nullptr);
    ASSERT_EQ(s->attributeCount, 2);
    EXPECT_STREQ(s->attributeNames[1], "in_Colour");
    ASSERT_NE(s->blobs[1], nullptr);
    EXPECT_EQ(s->blobSizes[1], 3u);
    EXPECT_EQ(s->blobs[1][2], 3);
    EXPECT_EQ(s->blobs[0], nullptr);
    ASSERT_NE(s->blobs[5], nullptr);
    EXPECT_EQ(s->blobs[5][0], 9);
    // Without GLSL sources nothing compiles: each stays in the table with its error.
    EXPECT_STREQ(s->error, "Invalid shader");
    EXPECT_NE(m_console.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_wave\":\n"),
              std::string::npos);
}

TEST_F(ShaderChunk, DamagedChunksAreRefusedWhole)
{
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> damage;
        const char* error;
    };
    const uint32_t far = 0x7FFFFFF0u;
    // Chunk: count, 2 offsets; the first record follows at byte 12 of the chunk.
    auto record = [this](uint8_t* chunk) { return g_pWADBaseAddress + U32(chunk + 4); };
    const std::vector<Case> cases = {
        {"a count past the chunk", [](uint8_t* c) { std::memcpy(c, "\xff\xff\x00\x00", 4); }, "SHDR chunk lists"},
        {"a record outside the chunk", [far](uint8_t* c) { std::memcpy(c + 8, &far, 4); }, "lies outside the SHDR chunk"},
        {"a name outside the file", [&, far](uint8_t* c) { std::memcpy(record(c), &far, 4); }, "names a text outside"},
        {"a source outside the file", [&, far](uint8_t* c) { std::memcpy(record(c) + 16, &far, 4); },
         "names a text outside"},
        {"an attribute count past the chunk",
         [&](uint8_t* c) {
             const uint32_t many = 40;
             std::memcpy(record(c) + 40, &many, 4);
         },
         "attributes, past the end"},
    };
    vxdf::ShaderRecord extended = Record("b");
    extended.extendedVersion = 1;
    extended.blobs[0] = {1, 2};
    for (const Case& c : cases) {
        EXPECT_FALSE(Load({Record("a"), extended}, c.damage)) << c.what;
        EXPECT_NE(std::strstr(LoadError_Text(), c.error), nullptr) << c.what << ": " << LoadError_Text();
        EXPECT_EQ(g_ShaderTotal, 0) << c.what;
    }
    // A blob whose size runs past the file.
    EXPECT_FALSE(Load({extended}, [&](uint8_t* c) {
        uint8_t* ext = record(c) + 44 + 8;  // after two attribute names
        const uint32_t huge = 0x10000000u;
        std::memcpy(ext + 8, &huge, 4);
    }));
    EXPECT_NE(std::strstr(LoadError_Text(), "blob 1 lies outside"), nullptr) << LoadError_Text();
}

}  // namespace
