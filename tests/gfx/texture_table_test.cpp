// The texture table: ids come and go, pages not loaded borrow a substitute, script numbers reach
// texture-page entries only as issued handles, and page files stay inside the game's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace {

// A PNG file of the given size written into a folder; its bytes are returned.
std::vector<uint8_t> WritePNG(const std::string& path, int w, int h)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0x80);
    EXPECT_TRUE(testsupport::SavePNG(path.c_str(), rgba, w, h));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh table with implicit loading on, no placeholder and no fallback, no groups, and the game
// in a folder of its own.
class TextureTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        GR_Texture_Init();
        g_pTexLoadMan->Reset();
        g_pFallbackTexture = nullptr;
        g_TextureGroupInfo = nullptr;
        g_NumTextureGroupInfo = 0;
        sysSetGameFilePath((m_game.Path() + "/game.ios").c_str());
    }
    void TearDown() override
    {
        g_pTexLoadMan->Reset();
        GR_Texture_Init();
        g_pFallbackTexture = nullptr;
        g_TextureGroupInfo = nullptr;
        g_NumTextureGroupInfo = 0;
        TPageEntry_RevokeAll();
        sysSetGameFilePath(nullptr);
    }

    // A data-file page stored in an external file: an entry in use with no texture.
    static int ExternalPage(int number)
    {
        const int id = GR_Texture_Create(nullptr, 0, false, false);
        GR_Texture_Get_NoLoad(id)->pageNumber = number;
        return id;
    }

    testsupport::TempDir m_game;
};

TEST_F(TextureTable, FreedRunTimeIdsAreReusedAndDataFilePagesKeepTheirs)
{
    const int a = GR_Texture_Create_Empty(4, 4, false, false, eTextureFormat_A8R8G8B8);
    const int b = GR_Texture_Create_Empty(8, 2, false, false, eTextureFormat_A8R8G8B8);
    const int c = GR_Texture_Create_Empty(2, 2, false, false, eTextureFormat_A8R8G8B8);
    ASSERT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
    EXPECT_EQ(GR_Texture_Get_NoLoad(b)->texture->tableId, b);

    GR_Texture_Free(b);
    EXPECT_EQ(GR_Texture_Get_NoLoad(b), nullptr);
    EXPECT_EQ(GR_Texture_Get(b), nullptr);
    const int reused = GR_Texture_Create_Empty(16, 16, false, false, eTextureFormat_A8R8G8B8);
    EXPECT_EQ(reused, b);
    EXPECT_EQ(GR_Texture_Get_NoLoad(reused)->width, 16);
    EXPECT_EQ(tex_numb, 3);

    // A page of the data file stays in use after its texture is freed, so it can load again.
    const int page = ExternalPage(0);
    GR_Texture_Free(page);
    ASSERT_NE(GR_Texture_Get_NoLoad(page), nullptr);
    EXPECT_EQ(GR_Texture_Create_Empty(1, 1, false, false, eTextureFormat_A8R8G8B8), page + 1);

    for (int id : {-1, tex_numb, 1 << 20}) {
        GR_Texture_Free(id);
        EXPECT_EQ(GR_Texture_Get(id), nullptr) << id;
        EXPECT_FALSE(GR_Texture_Exists(id, true, true, true, true)) << id;
    }
}

TEST_F(TextureTable, APageNotLoadedBorrowsTheFallbackUntilItsOwnTextureArrives)
{
    const int fallbackId = GR_Texture_Create_Empty(4, 4, false, false, eTextureFormat_A8R8G8B8);
    Texture* fallback = GR_Texture_Get_NoLoad(fallbackId)->texture;
    VXTPageEntry fallbackEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(fallbackId)};
    EmbeddedImage image{"fallbacktexture", &fallbackEntry};
    g_pFallbackTexture = &image;

    const int page = ExternalPage(7);
    g_pTexLoadMan->m_implicitLoading = false;
    TextureTableEntry* entry = GR_Texture_Get(page);
    ASSERT_EQ(entry, GR_Texture_Get_NoLoad(page));
    EXPECT_EQ(entry->texture, fallback);
    EXPECT_TRUE(entry->lent);
    // A lent texture is not the page's own.
    EXPECT_EQ(GR_Texture_Get_Surface(page), nullptr);
    EXPECT_FALSE(GR_Texture_Fill(page, nullptr, 0, eTextureFormat_A8R8G8B8));

    // The page file arrives: a forced load at once reads it, and the entry owns its texture, uploaded
    // as the load asks for its GPU copy too.
    WritePNG(m_game.Path() + "/texture_7.vxtex", 12, 6);
    EXPECT_TRUE(GR_Texture_Exists(page, false, true, true, true));
    entry = GR_Texture_Get(page);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->lent);
    ASSERT_NE(entry->texture, fallback);
    EXPECT_EQ(entry->texture->tableId, page);
    EXPECT_EQ(entry->width, 12);
    EXPECT_EQ(entry->height, 6);
    EXPECT_EQ(entry->loadFailed, 0);
    EXPECT_NE(entry->texture->textureName, -1);
    EXPECT_EQ(GR_Texture_Get_Surface(page), entry->texture);
}

TEST_F(TextureTable, FreeingALentTextureTakesItBackFromItsBorrowers)
{
    const int fallbackId = GR_Texture_Create_Empty(4, 4, false, false, eTextureFormat_A8R8G8B8);
    VXTPageEntry fallbackEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(fallbackId)};
    EmbeddedImage image{"fallbacktexture", &fallbackEntry};
    g_pFallbackTexture = &image;
    g_pTexLoadMan->m_implicitLoading = false;
    const int page = ExternalPage(0);
    ASSERT_NE(GR_Texture_Get(page), nullptr);

    GR_Texture_Free(fallbackId);
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(page);
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_FALSE(entry->lent);
    // Nothing left to lend: the page is not drawn.
    g_pFallbackTexture = nullptr;
    EXPECT_EQ(GR_Texture_Get(page), nullptr);
}

TEST_F(TextureTable, APageNobodyCanLoadOrStandInForIsNotDrawn)
{
    const int page = ExternalPage(3);  // no file in the folder
    EXPECT_EQ(GR_Texture_Get(page), nullptr);
    // The load runs in the background: it fails at a later frame's step.
    for (int frame = 0; frame < 4 && g_pTexLoadMan->TextureRequestCount() > 0; ++frame) g_pTexLoadMan->Process();
    EXPECT_EQ(g_pTexLoadMan->TextureRequestCount(), 0);
    EXPECT_EQ(GR_Texture_Get_NoLoad(page)->loadFailed, -1);
    // Asked not to lend, the entry answers as usable only when loading is not allowed.
    g_pTexLoadMan->m_implicitLoading = false;
    EXPECT_TRUE(GR_Texture_Exists(page, true, false, false, true));
    EXPECT_FALSE(GR_Texture_Exists(page, false, false, false, true));
}

TEST_F(TextureTable, ScriptNumbersNameEntriesOnlyThroughIssuedHandles)
{
    const int id = GR_Texture_Create_Empty(200, 100, false, false, eTextureFormat_A8R8G8B8);
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    entry->texelWidth = 1.0f / 256;  // as if the image lay on a 256 x 128 texture
    entry->texelHeight = 1.0f / 128;
    VXTPageEntry pageEntry{0, 0, 200, 100, 0, 0, 200, 100, 200, 100, static_cast<int16_t>(id)};
    const int64_t handle = TPageEntry_Handle(&pageEntry);
    EXPECT_GT(handle, tex_numb);
    EXPECT_EQ(TPageEntry_Handle(&pageEntry), handle);
    EXPECT_EQ(TPageEntry_Handle(nullptr), -1);

    struct Case {
        const char* what;
        int64_t value;
        int id;
        float width;
    } cases[] = {
        {"-1", -1, -1, 1.0f},
        {"the id", id, id, 0.78125f},
        {"the handle", handle, id, 0.78125f},
        {"an id not in use", id + 1, -1, 1.0f},
        {"a number above the table", tex_numb + 1, -1, 1.0f},
        {"a number next to the handle", handle + 1, -1, 1.0f},
        {"an address-like number", static_cast<int64_t>(reinterpret_cast<intptr_t>(&pageEntry)), -1, 1.0f},
        {"a negative number", -77, -1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GR_Texture_IdOfValue(c.value), c.id);
        EXPECT_FLOAT_EQ(GR_Texture_Get_Width(c.value), c.width);
    }
    EXPECT_FLOAT_EQ(GR_Texture_Get_Height(handle), 100.0f / 128);

    TPageEntry_Revoke(&pageEntry);
    EXPECT_EQ(TPageEntry_FromHandle(handle), nullptr);
    EXPECT_EQ(GR_Texture_IdOfValue(handle), -1);
    // A new handle for the same entry is a new number: a kept old one stays invalid.
    EXPECT_NE(TPageEntry_Handle(&pageEntry), handle);
}

TEST_F(TextureTable, CreationKeepsRawTexelsAndImageFilesApart)
{
    const uint8_t alphas[2] = {0, 255};
    const int bytes = GR_Texture_Create_Bytes(2, 1, alphas);
    ASSERT_GE(bytes, 0);
    const uint8_t* texels = GR_Texture_Get_NoLoad(bytes)->texture->pixels;
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 8), std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // A block of exactly width x height texels is raw; any other size is an image file.
    std::vector<uint8_t> raw(3 * 2 * 4, 0x11);
    const int fromRaw = GR_Texture_Create_And_Fill(3, 2, raw.data(), static_cast<int>(raw.size()), eTextureFormat_A8R8G8B8);
    EXPECT_NE(GR_Texture_Get_NoLoad(fromRaw)->texture->pixels, nullptr);
    EXPECT_EQ(GR_Texture_Get_NoLoad(fromRaw)->texture->imageFile, nullptr);

    const std::vector<uint8_t> png = WritePNG(m_game.Path() + "/image.png", 5, 3);
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(png.size(), false));
    std::copy(png.begin(), png.end(), block);
    const int fromFile = GR_Texture_Create_And_Fill(5, 3, block, static_cast<int>(png.size()), eTextureFormat_A8R8G8B8);
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(fromFile);
    EXPECT_EQ(entry->texture->imageFile, block);
    EXPECT_EQ(entry->texture->pixels, nullptr);
    EXPECT_EQ(entry->width, 5);
}

TEST_F(TextureTable, APVRPageIsNamedOnTheConsoleAndNeverDrawn)
{
    std::vector<uint8_t> pvr(64, 0);
    std::copy_n("PVR!", 4, pvr.begin() + 44);
    testing::internal::CaptureStdout();
    const int page = GR_Texture_Create(pvr.data(), static_cast<int>(pvr.size()), false, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PVR"), std::string::npos) << out;
    ASSERT_NE(GR_Texture_Get_NoLoad(page), nullptr);
    EXPECT_EQ(GR_Texture_Get_NoLoad(page)->texture, nullptr);
    EXPECT_EQ(GR_Texture_Get(page, false, true, true, true), nullptr);
    EXPECT_FALSE(GR_Texture_Exists(page, false, true, true, true));
}

TEST(TexturePageFiles, PathsFromTheDataFileCannotLeaveTheGameFolder)
{
    testsupport::TempDir root;
    const std::string game = root.Path() + "/game";
    std::filesystem::create_directories(game + "/pages");
    std::ofstream(root.Path() + "/secret.png") << "x";
    std::filesystem::create_symlink(root.Path(), game + "/out");

    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"texture_0.vxtex", true},
        {"pages/Group_0.png", true},
        {"pages/./Group_1.png", true},
        {"../secret.png", false},
        {"pages/../../secret.png", false},
        {"..\\secret.png", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"out/secret.png", false},  // a link inside the folder that leads out of it
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TexturePage_ResolvePath(game, c.name);
        EXPECT_EQ(!path.empty(), c.allowed) << path;
        if (!path.empty()) EXPECT_EQ(path.rfind(std::filesystem::weakly_canonical(game).string() + "/", 0), 0u);
    }
}

TEST_F(TextureTable, AGroupDirectoryLeadingOutOfTheFolderIsNotRead)
{
    // A file that would load if the group's directory were followed.
    WritePNG(m_game.Path() + "/sub/Pages_0.png", 4, 4);
    testsupport::TempDir sibling;
    WritePNG(sibling.Path() + "/Pages_0.png", 4, 4);
    const std::string escape = "../" + std::filesystem::path(sibling.Path()).filename().string();

    int32_t ids[1] = {0};
    TextureGroupInfo groups[2];
    groups[0] = {"Pages", escape.c_str(), ".png", 1, 0, 0, 0, 1, ids};
    groups[1] = {"Pages", "sub", ".png", 1, 0, 0, 0, 1, ids};
    g_TextureGroupInfo = groups;
    g_NumTextureGroupInfo = 2;

    const int page = ExternalPage(0);
    ids[0] = page;
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(page);
    entry->groupIndex = 0;
    // Loaded at once, so that the group's state is there to read.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GR_Texture_Get(page, false, false, true, true), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("outside the game's folder"), std::string::npos) << out;
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(entry->loadFailed, -1);
    EXPECT_TRUE(groups[0].failed);
    EXPECT_FALSE(groups[0].loaded);

    // The same page in a group whose folder lies inside: the whole group loads and reads as loaded.
    entry->groupIndex = 1;
    ASSERT_NE(GR_Texture_Get(page, false, false, true, true), nullptr);
    EXPECT_NE(entry->texture, nullptr);
    EXPECT_TRUE(groups[1].loaded);
    EXPECT_FALSE(groups[1].failed);
}

}  // namespace
