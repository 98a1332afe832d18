// The texture and texture-group built-ins as scripts call them: group status through prefetch and
// flush, lists by group name, the load and mode switches, the global scale, page UVs and the
// texture debug lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/graphics_perf.h"
#include "ds/ds_call.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "image/image_readers.h"
#include "sprite/sprite_table.h"
#include "sprite/texture_builtins.h"
#include "support/gl_context.h"
#include "support/script_error.h"

namespace {

using dstest::Call;
using dstest::Num;
using dstest::Val;

// Copies the number held in each slot of a script array into a vector. A value that is not an
// array gives an empty vector, so callers that must tell an empty array from a non-array also
// check Kind().
std::vector<double> Elements(const Val& array)
{
    std::vector<double> out;
    if (array.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < array.v.pArray->length; ++i) out.push_back(array.v.pArray->m_Array[i].val);
    return out;
}

// One group of two pages inside the data file ("Default") and one without pages ("Empty"); the
// sprite list of "Default" lies in memory as the data file would hold it.
class TextureBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        // The texture table, the load manager and the sprite table are all reset before any page
        // is made, so each test starts with no request counted and with IDs handed out afresh.
        GR_Texture_Init();
        g_pTexLoadMan->Reset();
        Sprite_Init();
        for (int i = 0; i < 2; ++i) {
            // Each page is an empty table entry that is then handed a 4 x 4 GPU texture; that size
            // is what the debug-line test expects to see printed.
            m_ids[i] = GR_Texture_Create(nullptr, 0, false, false);
            GR_Texture_TakePageTexture(m_ids[i], Graphics::CreateTexture(4, 4, 0, 0, eTextureFormat_A8R8G8B8), 4, 4);
        }
        // The group table is built by hand rather than read from a data file;
        // TextureGroupInfo_Free in TearDown releases it.
        g_NumTextureGroupInfo = 2;
        g_TextureGroupInfo = new TextureGroupInfo[2];
        g_TextureGroupInfo[0].name = "Default";
        g_TextureGroupInfo[0].numTextures = 2;
        g_TextureGroupInfo[0].textureIDs = new int32_t[2]{m_ids[0], m_ids[1]};
        g_TextureGroupInfo[0].numSprites = 2;
        // The eight bytes are read as two 32-bit words, 7 and 9, which matches numSprites and the
        // list that F_TextureGroupGetSprites returns. The array belongs to the fixture.
        g_TextureGroupInfo[0].sprites = m_spriteWords;
        // Only the name and a one-slot ID array are set for "Empty"; it is given no texture count
        // and no sprites.
        g_TextureGroupInfo[1].name = "Empty";
        g_TextureGroupInfo[1].textureIDs = new int32_t[1];
        // The texture-to-group IDs are updated before each group's state is refreshed, and the
        // status checks in the tests read the state that this refresh leaves.
        TextureGroupInfo_UpdateTextureGroupIDs();
        for (int g = 0; g < 2; ++g) TextureGroupInfo_RefreshTextureState(g);
    }
    void TearDown() override
    {
        // Restores every global a test may change: pending loads, the group table, the texture
        // table, the scale (back to 1), the debug level and the display flags.
        g_pTexLoadMan->Reset();
        TextureGroupInfo_Free();
        GR_Texture_Init();
        g_TextureScale = 1;
        g_TextureDebugMessages = 0;
        GraphicsPerf::ms_DisplayFlags = 0;
    }
    // Returns the group status as a number. The tests see 2 for loaded pages, 3 after a prefetch
    // and -1 for an unknown name.
    double Status(const char* name) { return Num(Call(F_TextureGroupGetStatus, {name})); }

    // IDs of the two pages of "Default", or -1 until SetUp creates them.
    int m_ids[2] = {-1, -1};
    const uint8_t m_spriteWords[8] = {7, 0, 0, 0, 9, 0, 0, 0};
};

TEST_F(TextureBuiltins, GroupStatusMovesWithPrefetchAndFlush)
{
    // Freshly made pages give status 2 and are not ready until they are prefetched.
    EXPECT_EQ(Status("Default"), 2);
    EXPECT_EQ(Num(Call(F_TextureIsReady, {"Default"})), 0);
    // Prefetching a group returns -1 here. Afterwards both the group name and a single page ID
    // report ready.
    EXPECT_EQ(Num(Call(F_TexturePrefetch, {"Default"})), -1);
    EXPECT_EQ(Status("Default"), 3);
    EXPECT_EQ(Num(Call(F_TextureIsReady, {"Default"})), 1);
    EXPECT_EQ(Num(Call(F_TextureIsReady, {static_cast<double>(m_ids[0])})), 1);
    // Flushing the group takes its pages back out of the ready state, so the status falls from 3
    // to 2 again.
    Call(F_TextureFlush, {"Default"});
    EXPECT_EQ(Status("Default"), 2);
    EXPECT_EQ(Num(Call(F_TextureIsReady, {static_cast<double>(m_ids[0])})), 0);
    // A group without pages is fetched from its first refresh; an unknown name reads -1.
    EXPECT_EQ(Status("Empty"), 3);
    // The message for an unknown name goes to standard output and must name the group asked for.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Status("Nowhere"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Nowhere"), std::string::npos);
    // Loaded already (without asking for GPU copies): loading starts nothing; unloading a group
    // inside the data file is refused.
    EXPECT_EQ(Num(Call(F_TextureGroupLoad, {"Default", 0.0})), -1);
    // No group load request is queued, so loading an already loaded group starts nothing.
    EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Num(Call(F_TextureGroupUnload, {"Default"})), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("is in WAD and can't be unloaded"), std::string::npos);
}

TEST_F(TextureBuiltins, ListsByGroupName)
{
    // Each case names the built-in, the group passed to it and the numbers its returned array must
    // hold.
    struct Case {
        dstest::Native native;
        const char* group;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {F_TextureGroupGetTextures, "Default", {static_cast<double>(m_ids[0]), static_cast<double>(m_ids[1])}},
        {F_TextureGroupGetSprites, "Default", {7, 9}},
        {F_TextureGroupGetFonts, "Default", {}},
        {F_TextureGroupGetSprites, "Unknown", {}},
    };
    for (const Case& c : cases) {
        // Even an unknown group yields an empty array rather than a script error.
        Val list = Call(c.native, {c.group});
        EXPECT_EQ(list.Kind(), static_cast<uint32_t>(VALUE_ARRAY)) << c.group;
        EXPECT_EQ(Elements(list), c.expected) << c.group;
        // Arrays returned by calls are owned by the caller and are freed here on each pass.
        dstest::FreeArrays({&list});
    }
    // A second argument makes the call fail with this message, even though the first argument is a
    // valid group name.
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_TextureGroupGetTilesets, {"Default", 1.0}); }),
              "texturegroup_get_tilesets() - needs the name of the texture group");
}

TEST_F(TextureBuiltins, GlobalScaleTakesPositivePowersOfTwo)
{
    // Zero, a non-power, a negative power and a fraction are each refused with the same error, and
    // the scale stays at 1.
    for (double bad : {0.0, 3.0, -4.0, 2.5}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_TextureGlobalScale, {bad}); }),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << bad;
        EXPECT_EQ(g_TextureScale, 1);
    }
    Call(F_TextureGlobalScale, {2.0});
    EXPECT_EQ(g_TextureScale, 2);
    // Scalable images decoded from now on are halved.
    std::vector<uint8_t> rgba(8 * 8 * 4, 0x7F);
    const std::string path = testing::TempDir() + "/scaled.png";
    ASSERT_TRUE(testsupport::SavePNG(path.c_str(), rgba, 8, 8));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> file(4096);
    // The read is capped at 4096 bytes, and the vector is trimmed to the bytes actually read.
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    int w = 0, h = 0;
    // The last argument lets the decoder apply the scale, so with scale 2 the 8 x 8 file comes out
    // 4 x 4.
    uint8_t* pixels = ReadPNGFile(file.data(), static_cast<int>(file.size()), &w, &h, true);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    // Releases the decoder's buffer. The pixels are not examined, only the size.
    FreePNGFile();
    (void)pixels;
}

TEST_F(TextureBuiltins, UVsOfAPlainIdCoverTheWholeTexture)
{
    Val uvs = Call(F_TextureGetUVs, {static_cast<double>(m_ids[0])});
    // The expected list is the four numbers 0, 0, 1, 1, given twice over.
    EXPECT_EQ(Elements(uvs), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    dstest::FreeArrays({&uvs});
}

TEST_F(TextureBuiltins, SetModeSwitchesImplicitLoadingAndTheOverlayTable)
{
    // Mode 1 turns implicit loading off. Mode 0 turns it back on, and a second argument of 1 also
    // sets the manager's debug flag and both bits of the mask checked below.
    Call(F_TextureGroupSetMode, {1.0});
    EXPECT_FALSE(g_pTexLoadMan->m_implicitLoading);
    Call(F_TextureGroupSetMode, {0.0, 1.0});
    EXPECT_TRUE(g_pTexLoadMan->m_implicitLoading);
    EXPECT_TRUE(g_pTexLoadMan->m_debug);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000080u, 0x40000080u);
    // A second argument of 0 clears bit 0x80 again.
    Call(F_TextureGroupSetMode, {0.0, 0.0});
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x80u, 0u);
    // A placeholder sprite set beforehand is replaced by -1 when the third argument names a sprite
    // that does not exist.
    g_pTexLoadMan->m_placeholderSprite = 4;
    testing::internal::CaptureStdout();
    Call(F_TextureGroupSetMode, {0.0, 0.0, 12.0});
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "texturegroup_mode: Specified sprite 12 does not exist, switching back to default\n"),
              std::string::npos);
    EXPECT_EQ(g_pTexLoadMan->m_placeholderSprite, -1);
}

TEST_F(TextureBuiltins, DebugLinesNameTheGroupOfEachTextureMadeReady)
{
    // At level 1, only textures that belong to a group are logged when made ready.
    Call(F_TextureDebugMessages, {1.0});
    // This texture is in no group's list, so its lines name the group "None".
    const int loose = GR_Texture_Create_Empty(2, 2, false, false, eTextureFormat_A8R8G8B8);
    testing::internal::CaptureStdout();
    Graphics::PrefetchTexture(GR_Texture_Get_NoLoad(m_ids[1])->texture);
    Graphics::PrefetchTexture(GR_Texture_Get_NoLoad(loose)->texture);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Texture unpacked - Group: \"Default\", Texture ID: " + std::to_string(m_ids[1]) +
                       ", Width: 4, Height 4\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Group: None"), std::string::npos) << out;  // only above level 1
    // Level 2 also logs textures outside any group, here on a flush.
    Call(F_TextureDebugMessages, {2.0});
    testing::internal::CaptureStdout();
    Graphics::FlushTexture(GR_Texture_Get_NoLoad(loose)->texture);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Texture flushed - Group: None, Texture ID: " + std::to_string(loose)), std::string::npos) << out;
}

}  // namespace
