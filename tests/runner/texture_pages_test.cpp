// The data file's texture pages become texture-table entries: images inside the file are only
// looked at (their header) until first bind; pages stored outside have entries without a texture.
#include "runner/load_game.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/console.h"
#include "runner/texture_chunk.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

using namespace loadtest;

namespace {

std::vector<uint8_t> PNGBytes(int w, int h)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/page.png";
    EXPECT_TRUE(testsupport::SavePNG(path.c_str(), std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0x40), w, h));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TexturePages : public LoadedGame {
protected:
    void SetUp() override
    {
        LoadedGame::SetUp();
        GR_Texture_Init();
        // Ids of the pages must differ from page numbers for the rewrite to show.
        GR_Texture_Create_Empty(1, 1, false, false, eTextureFormat_A8R8G8B8);
    }
    void TearDown() override
    {
        LoadedGame::TearDown();
        GR_Texture_Init();
    }
};

TEST_F(TexturePages, EachPageBecomesATableEntryDecodedOnlyAtFirstBind)
{
    vxdf::Writer w;
    std::vector<vxdf::Label> labels;
    vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 4, 0, 0, 8, 4, 8, 4, 0}, {0, 0, 32, 16, 0, 0, 32, 16, 32, 16, 1},
                                      {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 9}},
                                  &labels);
    vxdf::WriteTextures(w, {{0, 2, 8, 4, 0, PNGBytes(8, 4)}, {0, 0, 32, 16, 5, {}}});
    std::vector<uint8_t> image = w.Finish();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << LoadError_Text();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("what!!!!"), std::string::npos);

    ASSERT_EQ(g_NumVXTextures, 2);
    const int inFile = g_VXTextures[0], outside = g_VXTextures[1];
    EXPECT_EQ(inFile, 1);
    EXPECT_EQ(outside, 2);
    const TextureTableEntry* page0 = GR_Texture_Get_NoLoad(inFile);
    ASSERT_NE(page0, nullptr);
    EXPECT_EQ(page0->pageNumber, 0);
    EXPECT_EQ(page0->mipLevels, 2);
    EXPECT_EQ(page0->width, 8);
    EXPECT_EQ(page0->height, 4);
    ASSERT_NE(page0->texture, nullptr);
    EXPECT_TRUE(MemoryInWad(page0->texture->imageFile));
    EXPECT_NE(page0->texture->flags & eTF_WantMips, 0u);
    // Nothing decoded or uploaded yet.
    EXPECT_EQ(page0->texture->pixels, nullptr);
    EXPECT_EQ(page0->texture->textureName, -1);

    const TextureTableEntry* page1 = GR_Texture_Get_NoLoad(outside);
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(page1->texture, nullptr);
    EXPECT_EQ(page1->pageNumber, 1);
    EXPECT_EQ(page1->pageIndexInGroup, 5);
    EXPECT_EQ(page1->width, 32);
    EXPECT_FLOAT_EQ(page1->texelHeight, 1.0f / 16);

    // The entries' texture fields now hold the pages' ids; one naming no page keeps its value.
    auto entryAt = [&](int i) { return reinterpret_cast<const VXTPageEntry*>(image.data() + w.OffsetOf(labels[static_cast<size_t>(i)])); };
    EXPECT_EQ(entryAt(0)->tp, inFile);
    EXPECT_EQ(entryAt(1)->tp, outside);
    EXPECT_EQ(entryAt(2)->tp, 9);

    // Closing the data file takes its pages out of the table.
    DataFile_Free();
    EXPECT_EQ(GR_Texture_Get_NoLoad(inFile), nullptr);
    EXPECT_EQ(GR_Texture_Get_NoLoad(outside), nullptr);
    EXPECT_NE(GR_Texture_Get_NoLoad(0), nullptr);
}

// Pages given to the writer before their entries (and the options and header last): the writer
// lays the file out in the order the loader needs, so the entries are rewritten; a file that
// really has the entries after the pages is refused by the loader rather than loaded with page
// numbers where texture ids belong (every quad would draw white).
struct MisorderedFile {
    std::vector<uint8_t> image;
    std::vector<std::string> tags;
    uint32_t entry = 0;  // file offset of the page entry
};

MisorderedFile WriteMisordered(bool keepGivenOrder)
{
    vxdf::Writer w;
    if (keepGivenOrder) w.KeepGivenOrder();
    vxdf::WriteTextures(w, {{0, 0, 4, 4, 0, PNGBytes(4, 4)}});
    std::vector<vxdf::Label> labels;
    vxdf::WriteTexturePageEntries(w, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}}, &labels);
    vxdf::WriteOptions(w, vxdf::Options());
    vxdf::WriteHeader(w, vxdf::Header());
    MisorderedFile f;
    f.image = w.Finish();
    for (size_t at = 8; at + 8 <= f.image.size(); at += 8 + U32At(f.image, at + 4))
        f.tags.emplace_back(reinterpret_cast<const char*>(f.image.data() + at), 4);
    f.entry = w.OffsetOf(labels[0]);
    return f;
}

TEST_F(TexturePages, TheWriterPutsTheEntriesBeforeThePagesWhateverOrderTheyCameIn)
{
    MisorderedFile f = WriteMisordered(false);
    EXPECT_EQ(f.tags, (std::vector<std::string>{"GEN8", "OPTN", "TPAG", "TXTR", "STRG"}));
    ASSERT_TRUE(LoadGameData(f.image.data(), static_cast<uint32_t>(f.image.size()))) << LoadError_Text();
    ASSERT_EQ(g_NumVXTextures, 1);
    EXPECT_EQ(reinterpret_cast<const VXTPageEntry*>(f.image.data() + f.entry)->tp, g_VXTextures[0]);
}

TEST_F(TexturePages, EntriesAfterThePagesAreALoadError)
{
    MisorderedFile f = WriteMisordered(true);
    EXPECT_EQ(f.tags, (std::vector<std::string>{"TXTR", "TPAG", "OPTN", "GEN8", "STRG"}));
    EXPECT_FALSE(LoadGameData(f.image.data(), static_cast<uint32_t>(f.image.size())));
    EXPECT_STREQ(LoadError_Text(),
                 "The data file's texture-page entries (TPAG) come after its texture pages (TXTR); they must come "
                 "before them");
}

TEST_F(TexturePages, APageDecodesWhenFirstBound)
{
    VX_REQUIRE_GL();
    vxdf::Writer w;
    vxdf::WriteTextures(w, {{0, 0, 4, 4, 0, PNGBytes(4, 4)}});
    std::vector<uint8_t> image = w.Finish();
    ASSERT_TRUE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << LoadError_Text();
    Texture* texture = GR_Texture_Get(g_VXTextures[0])->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureName, -1);
    GR_Texture_Set(g_VXTextures[0]);
    EXPECT_NE(texture->textureName, -1);
    Graphics::SetTexture(0, nullptr);
}

// Damaged or undecodable pages: the load goes on and names the page's fault, also in a process
// without consoles, where it names nothing; the first bind names the decoder's failure and leaves
// no GPU copy, and the next page still decodes.
struct DamagedPage {
    const char* what;
    std::vector<uint8_t> image;
    const char* atLoad;  // printed while the file loads
    const char* atBind;  // printed at the first bind
};

std::vector<DamagedPage> DamagedPages()
{
    const std::vector<uint8_t> png = PNGBytes(4, 4);
    const std::vector<uint8_t> cutInHeader(png.begin(), png.begin() + 20);
    const std::vector<uint8_t> cutInData(png.begin(), png.end() - 30);
    const std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0};
    return {
        {"png cut inside its header", cutInHeader, "getTextureInfo :: a PNG error occured",
         "LoadTextureFromPNG :: a PNG error occured"},
        {"png cut inside its image data", cutInData, nullptr, "LoadTextureFromPNG :: a PNG error occured"},
        {"raw with fewer texels than its header claims", raw, "RAW image: its header claims 64 x 64 texels",
         "RAW image: its header claims 64 x 64 texels"},
        {"jpeg without a frame header", jpeg, "JPEG image: its header could not be read",
         "LoadTextureFromJPEG :: a JPEG error occured"},
        {"unknown kind", std::vector<uint8_t>(64, 0x5A), "(unknown) cannot be decoded by this runner", nullptr},
    };
}

// The consoles gone for the life of the object, as in a process that never made them.
struct NoConsoles {
    TConsole* release = rel_csol;
    TConsole* debug = dbg_csol;
    TConsole* startup = init_csol;
    NoConsoles() { rel_csol = dbg_csol = init_csol = nullptr; }
    ~NoConsoles()
    {
        rel_csol = release;
        dbg_csol = debug;
        init_csol = startup;
    }
};

TEST_F(TexturePages, ADamagedPageLoadsAndNamesItsFault)
{
    VX_REQUIRE_GL();
    for (const DamagedPage& c : DamagedPages()) {
        for (const bool consoles : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (consoles ? "" : ", no consoles"));
            vxdf::Writer w;
            vxdf::WriteTextures(w, {{0, 0, 4, 4, 0, c.image}, {0, 0, 4, 4, 0, PNGBytes(4, 4)}});
            std::vector<uint8_t> image = w.Finish();
            std::string atLoad;
            {
                std::optional<NoConsoles> none;
                if (!consoles) none.emplace();
                testing::internal::CaptureStdout();
                const bool loaded = LoadGameData(image.data(), static_cast<uint32_t>(image.size()));
                atLoad = testing::internal::GetCapturedStdout();
                ASSERT_TRUE(loaded) << LoadError_Text();
            }
            ASSERT_EQ(g_NumVXTextures, 2);
            if (!consoles) {
                EXPECT_EQ(atLoad, "");
                UnloadGame();
                continue;
            }
            if (c.atLoad != nullptr) EXPECT_NE(atLoad.find(c.atLoad), std::string::npos) << atLoad;
            testing::internal::CaptureStdout();
            GR_Texture_Set(g_VXTextures[0]);
            GR_Texture_Set(g_VXTextures[1]);
            const std::string atBind = testing::internal::GetCapturedStdout();
            Graphics::SetTexture(0, nullptr);
            if (c.atBind != nullptr) EXPECT_NE(atBind.find(c.atBind), std::string::npos) << atBind;
            const TextureTableEntry* damaged = GR_Texture_Get_NoLoad(g_VXTextures[0]);
            ASSERT_NE(damaged, nullptr);
            EXPECT_TRUE(damaged->texture == nullptr || damaged->texture->textureName == -1);
            const TextureTableEntry* next = GR_Texture_Get_NoLoad(g_VXTextures[1]);
            ASSERT_NE(next, nullptr);
            ASSERT_NE(next->texture, nullptr);
            EXPECT_NE(next->texture->textureName, -1) << "the page after a damaged one still decodes";
            UnloadGame();
        }
    }
}

}  // namespace
