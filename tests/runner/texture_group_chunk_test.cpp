// The TGIN and EMBI chunks: groups with their lists and starting flags, embedded images found by
// name (the fallback and the particle shapes among them), and damaged chunks refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "gfx/texture_group.h"
#include "gfx/tpage_entry.h"
#include "particle/particle_draw.h"
#include "runner/chunk_reader.h"
#include "texture_group_writer.h"

namespace {

std::vector<vxdf::TextureGroupRecord> TwoGroups()
{
    // The fields are name, directory, extension, load mode, then the page, sprite, font and
    // tileset lists; the first group has mode 0 and the second mode 1.
    vxdf::TextureGroupRecord inFile{"Default", "", "", 0, {0, 1}, {3, 4, 5}, {0}, {}};
    vxdf::TextureGroupRecord external{"Level2", "pages", ".png", 1, {2}, {6}, {}, {1, 2}};
    return {inFile, external};
}

class TextureGroupChunks : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The group table is freed and the particle shapes are set up again, so the next test
        // starts with nothing from this one.
        TextureGroupInfo_Free();
        Part_SetupEmbeddedImages();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    }
    bool LoadGroups(const std::vector<vxdf::TextureGroupRecord>& groups,
                    const std::function<void(uint8_t* chunk)>& damage = nullptr, int32_t version = 1)
    {
        chunktest::ChunkRead read;
        // The chunk is written, the damage callback (if any) is applied to its bytes, and then it
        // is read back.
        chunktest::ReadChunk(read, "TGIN", [&](vxdf::Writer& w) -> vxdf::Chunk& {
            return vxdf::WriteTextureGroups(w, groups, version);
        }, damage);
        // The fixture keeps the image so it outlives the call while the test goes on reading the
        // loaded tables.
        m_image = std::move(read.image);
        m_console = read.console;
        return read.ok;
    }
    // Three page entries and images naming them.
    bool LoadImages(const std::vector<std::string>& names, const std::function<void(uint8_t* chunk)>& damage = nullptr,
                    int32_t version = 1)
    {
        chunktest::ChunkRead read;
        chunktest::ReadChunk(read, "EMBI", [&](vxdf::Writer& w) -> vxdf::Chunk& {
            std::vector<vxdf::Label> labels;
            std::vector<vxdf::PageEntry> entries(names.size());
            // Each name gets one page entry, with entry i on texture i, so image i names page i.
            for (size_t i = 0; i < entries.size(); ++i) entries[i].texture = static_cast<int16_t>(i);
            vxdf::WriteTexturePageEntries(w, entries, &labels);
            std::vector<vxdf::EmbeddedImageRecord> images;
            for (size_t i = 0; i < names.size(); ++i) images.push_back({names[i], labels[i]});
            return vxdf::WriteEmbeddedImages(w, images, version);
        }, damage);
        m_image = std::move(read.image);
        m_console = read.console;
        return read.ok;
    }
    std::vector<uint8_t> m_image;
    std::string m_console;
};

std::vector<int> Ints(const uint8_t* list, int n)
{
    std::vector<int> v;
    // List items are read through TextureGroupInfo_ListItem, not by indexing directly.
    for (int i = 0; i < n; ++i) v.push_back(TextureGroupInfo_ListItem(list, i));
    return v;
}

TEST_F(TextureGroupChunks, GroupsKeepTheirListsAndStartLoadedOnlyInsideTheFile)
{
    ASSERT_TRUE(LoadGroups(TwoGroups())) << LoadError_Text();
    ASSERT_EQ(g_NumTextureGroupInfo, 2);
    const TextureGroupInfo& a = g_TextureGroupInfo[0];
    const TextureGroupInfo& b = g_TextureGroupInfo[1];
    EXPECT_STREQ(a.name, "Default");
    // An empty directory string becomes a null pointer.
    EXPECT_EQ(a.directory, nullptr);
    // A mode-0 group starts loaded; the mode-1 group, checked below, does not.
    EXPECT_EQ(a.loaded, 1);
    EXPECT_EQ(std::vector<int>(a.textureIDs, a.textureIDs + a.numTextures), (std::vector<int>{0, 1}));
    EXPECT_EQ(Ints(a.sprites, a.numSprites), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Ints(a.fonts, a.numFonts), (std::vector<int>{0}));
    EXPECT_EQ(a.numTilesets, 0);
    EXPECT_STREQ(b.directory, "pages");
    EXPECT_STREQ(b.extension, ".png");
    EXPECT_EQ(b.loadMode, 1);
    EXPECT_EQ(b.loaded, 0);
    EXPECT_EQ(Ints(b.tilesets, b.numTilesets), (std::vector<int>{1, 2}));

    int index = -1;
    EXPECT_EQ(TextureGroupInfo_Find("Level2", &index), &b);
    EXPECT_EQ(index, 1);
    // The lookup is case-sensitive.
    EXPECT_EQ(TextureGroupInfo_Find("level2", &index), nullptr);
    EXPECT_EQ(TextureGroupInfo_FindTex(2), &b);
    EXPECT_EQ(TextureGroupInfo_FindTex(9), nullptr);
    // Status is 2 for a loaded group, 0 for an unloaded one and -1 for an index outside the table.
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 2);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 0);
    EXPECT_EQ(TextureGroupInfo_GetStatus(2), -1);

    // Page numbers become the ids the texture chunk gave the pages; those outside stay.
    const int ids[2] = {40, 41};
    // Page n becomes ids[n] while n < 2: group a's page 1 becomes 41, and group b's page 2 lies
    // outside the table and stays 2.
    TextureGroupInfo_RemapIndices(ids, 2);
    EXPECT_EQ(a.textureIDs[1], 41);
    EXPECT_EQ(b.textureIDs[0], 2);
}

TEST_F(TextureGroupChunks, AVersionAboveOneLeavesNoGroupsWithoutALoadError)
{
    // TGIN version 2 and EMBI version 3 are skipped without any load error, leaving both tables
    // empty.
    EXPECT_TRUE(LoadGroups(TwoGroups(), nullptr, 2)) << LoadError_Text();
    EXPECT_EQ(g_NumTextureGroupInfo, 0);
    EXPECT_TRUE(LoadImages({"a"}, nullptr, 3)) << LoadError_Text();
    EXPECT_EQ(g_NumEmbeddedImages, 0);
}

TEST_F(TextureGroupChunks, EmbeddedImagesAreFoundByPartOrAllOfTheirNames)
{
    ASSERT_TRUE(LoadImages({"my_pt_shape_disk_big", "pt_shape_disk", "ui_fallbacktexture"})) << LoadError_Text();
    ASSERT_EQ(g_NumEmbeddedImages, 3);
    // A partial search returns the first name containing the text ("my_pt_shape_disk_big"); an
    // exact search returns entry 1.
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", true), &g_EmbeddedImages[0]);
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false), &g_EmbeddedImages[1]);
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_star", true), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    // The tp value is 2 because entry i was written on texture i.
    EXPECT_EQ(g_EmbeddedImages[2].tpe->tp, 2);
    SetupFallbackTexture();
    EXPECT_EQ(g_pFallbackTexture, &g_EmbeddedImages[2]);
    // The particle shapes take theirs through the same partial search.
    Part_SetupEmbeddedImages();
    EXPECT_EQ(g_ParticleImages[1], g_EmbeddedImages[0].tpe);
    // Shape 0's name matches none of the three images, so it stays null.
    EXPECT_EQ(g_ParticleImages[0], nullptr);
}

TEST_F(TextureGroupChunks, DamagedChunksAreRefusedWithALoadError)
{
    struct Case {
        const char* what;
        const char* tag;
        std::function<void(uint8_t*)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"group count past the chunk", "TGIN", [](uint8_t* c) { c[4] = 0xF0; }, "lists"},
        {"record offset past the chunk", "TGIN", [](uint8_t* c) { c[9] = 0x7F; }, "outside the TGIN chunk"},
        {"page list longer than the chunk", "TGIN",
         [](uint8_t* c) {
             // The first record's page list starts right after the record (header, 2 offsets, 32 bytes).
             c[16 + 32 + 1] = 0x10;
         },
         "list of texture group 0"},
        {"negative list count", "TGIN", [](uint8_t* c) { c[16 + 32 + 3] = 0x80; }, "list of texture group 0"},
        {"image count past the chunk", "EMBI", [](uint8_t* c) { c[5] = 0x10; }, "lists"},
        {"page entry outside the file", "EMBI", [](uint8_t* c) { c[12 + 3] = 0x7F; }, "outside the data file"},
        {"odd page entry offset", "EMBI", [](uint8_t* c) { c[12] |= 1; }, "outside the data file"},
    };
    for (const Case& c : cases) {
        // The loader is chosen by the case's tag.
        const bool ok = std::strcmp(c.tag, "TGIN") == 0 ? LoadGroups(TwoGroups(), c.damage)
                                                         : LoadImages({"pt_shape_disk"}, c.damage);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << c.what << ": " << LoadError_Text();
        // A damaged chunk leaves both tables empty, so nothing is kept from a partly read chunk.
        EXPECT_EQ(g_NumTextureGroupInfo, 0) << c.what;
        EXPECT_EQ(g_NumEmbeddedImages, 0) << c.what;
    }
}

}  // namespace
