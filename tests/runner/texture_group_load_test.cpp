// A whole data file with texture groups, embedded images and texture pages together: the groups
// end up naming the pages' table ids, each page knows its group, the fallback texture is found,
// and the external group loads its page file from the data file's folder.
#include "runner/load_game.h"

#include <fstream>
#include <iterator>

#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "particle/particle_draw.h"
#include "platform/save_paths.h"
#include "runner/texture_chunk.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"
#include "texture_group_writer.h"

using namespace loadtest;

namespace {

std::vector<uint8_t> PNGBytes(const std::string& path, int w, int h)
{
    EXPECT_TRUE(testsupport::SavePNG(path.c_str(), std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0x80), w, h));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextureGroupLoad : public LoadedGame {
protected:
    void SetUp() override
    {
        LoadedGame::SetUp();
        GR_Texture_Init();
        // Ids of the pages must differ from page numbers for the remapping to show.
        GR_Texture_Create_Empty(1, 1, false, false, eTextureFormat_A8R8G8B8);
        sysSetGameFilePath((m_dir.Path() + "/game.ios").c_str());
    }
    void TearDown() override
    {
        g_pTexLoadMan->Reset();
        LoadedGame::TearDown();
        TextureGroupInfo_Free();
        Part_SetupEmbeddedImages();
        GR_Texture_Init();
        sysSetGameFilePath(nullptr);
    }
    testsupport::TempDir m_dir;
};

TEST_F(TextureGroupLoad, GroupsEmbeddedImagesAndPagesLoadTogether)
{
    VX_REQUIRE_GL();
    // Page 0 lies in the file (group "Default", mode 0); pages 1 and 2 are the external files
    // "Level_0.png" and "Level_1.png" of group "Level" (mode 1).
    const std::vector<uint8_t> inFile = PNGBytes(m_dir.Path() + "/inside.png", 8, 8);
    PNGBytes(m_dir.Path() + "/Level_0.png", 16, 16);
    PNGBytes(m_dir.Path() + "/Level_1.png", 32, 8);
    vxdf::Writer w;
    vxdf::WriteTextureGroups(w, {{"Default", "", "", 0, {0}, {}, {}, {}}, {"Level", "", ".png", 1, {1, 2}, {}, {}, {}}});
    std::vector<vxdf::Label> labels;
    vxdf::WriteTexturePageEntries(w, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1}},
                                  &labels);
    vxdf::WriteEmbeddedImages(w, {{"pt_shape_disk", labels[1]}, {"ui_fallbacktexture", labels[0]}});
    // A page record names its place in its group (the number in its file name).
    vxdf::WriteTextures(w, {{0, 0, 8, 8, 0, inFile}, {0, 0, 16, 16, 0, {}}, {0, 0, 32, 8, 1, {}}});
    std::vector<uint8_t> image = w.Finish();
    testing::internal::CaptureStdout();
    const bool loaded = LoadGameData(image.data(), static_cast<uint32_t>(image.size()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << LoadError_Text();

    ASSERT_EQ(g_NumVXTextures, 3);
    ASSERT_EQ(g_NumTextureGroupInfo, 2);
    const TextureGroupInfo& inside = g_TextureGroupInfo[0];
    const TextureGroupInfo& level = g_TextureGroupInfo[1];
    // The groups name the pages' table ids, and each page its group and place in it.
    EXPECT_EQ(inside.textureIDs[0], g_VXTextures[0]);
    EXPECT_EQ(std::vector<int>(level.textureIDs, level.textureIDs + 2),
              (std::vector<int>{g_VXTextures[1], g_VXTextures[2]}));
    for (int p = 0; p < 3; ++p) {
        const TextureTableEntry* e = GR_Texture_Get_NoLoad(g_VXTextures[p]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->groupIndex, p == 0 ? 0 : 1) << p;
        EXPECT_EQ(e->pageIndexInGroup, p == 0 ? 0 : p - 1) << p;
    }
    // The embedded images point at the entries; the fallback is found by its name.
    ASSERT_NE(g_pFallbackTexture, nullptr);
    EXPECT_STREQ(g_pFallbackTexture->name, "ui_fallbacktexture");
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false)->tpe->tp, g_VXTextures[1]);
    EXPECT_EQ(g_ParticleImages[1], EmbeddedImage_Find("pt_shape_disk", false)->tpe);

    EXPECT_EQ(TextureGroupInfo_GetStatus(0), eTextureGroup_Loaded);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), eTextureGroup_Unloaded);
    // The external group loads its page files from the data file's folder.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(g_pTexLoadMan->LoadGroup("Level", false, false));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), eTextureGroup_Loaded);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->width, 16);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[2])->width, 32);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[2])->height, 8);
}

}  // namespace
