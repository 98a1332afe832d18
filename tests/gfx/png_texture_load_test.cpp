// PNG data of a texture record straight to an OpenGL texture with its halved levels, read back
// from the driver.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gfx/gl_api.h"
#include "gfx/png_texture_load.h"
#include "gfx/texture.h"
#include "page_formats.h"
#include "support/gl_context.h"

namespace {

// Sizes of every level the driver holds for the texture (until the first empty level).
std::vector<std::pair<int, int>> Levels(int name)
{
    // Leaves the texture bound, which the GetTexImage call in the first test relies on.
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    std::vector<std::pair<int, int>> levels;
    // At most 16 levels are read; the first level reporting a zero side ends the list.
    for (int level = 0; level < 16; ++level) {
        GLint w = 0, h = 0;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w == 0 || h == 0) break;
        levels.emplace_back(w, h);
    }
    return levels;
}

// Left half red 200, top half green 100, blue 50 and opaque everywhere, so each quarter of the
// image has its own colour and a halved level must keep them apart.
std::vector<uint8_t> Quadrants(int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = x < width / 2 ? 200 : 0;
            p[1] = y < height / 2 ? 100 : 0;
            p[2] = 50;
            p[3] = 255;
        }
    return rgba;
}

TEST(PNGTextureLoad, LevelsHalveUntilASideIsBelowFour)
{
    VX_REQUIRE_GL();
    // Traced: 16 x 8 halves to 8 x 4 and then 4 x 2, where the height 2 is below four and halving
    // stops; 3 x 100 already has a side below four, so only the base level is made; 32 x 32 stops
    // at 2 x 2.
    const struct {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {16, 8, {{16, 8}, {8, 4}, {4, 2}}},
        {3, 100, {{3, 100}}},
        {32, 32, {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto pixels = Quadrants(c.width, c.height);
        const auto png = vxdf::EncodePNGPage(pixels.data(), c.width, c.height);
        Texture texture;
        texture.imageFile = png.data();
        texture.imageFileSize = static_cast<uint32_t>(png.size());
        // Float32 going in proves that loading writes the format the PNG data decides.
        texture.format = eTextureFormat_Float32;
        testing::internal::CaptureStdout();
        const int name = loadTexture(&texture);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_GT(name, 0) << out;
        EXPECT_EQ(texture.textureName, name);
        // Width and height checked in one value: 16 x 8 gives 16008.
        EXPECT_EQ(texture.width * 1000 + texture.height, c.width * 1000 + c.height);
        EXPECT_EQ(texture.format, eTextureFormat_A8R8G8B8);
        // The load prints the PNG colour type it read; type 6 is RGB with alpha in the PNG
        // standard.
        EXPECT_NE(out.find("color_type=6"), std::string::npos) << out;
        EXPECT_EQ(Levels(name), c.levels);
        if (c.width == 16) {
            // The 8 x 4 level keeps the quadrants: top left red and green, bottom right neither.
            std::vector<uint8_t> level(8 * 4 * 4);
            gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            // The first texel is the top-left quarter (red and green) and the last the
            // bottom-right (blue only), so halving did not blend across quarters.
            EXPECT_EQ(std::vector<uint8_t>(level.begin(), level.begin() + 4), (std::vector<uint8_t>{200, 100, 50, 255}));
            EXPECT_EQ(std::vector<uint8_t>(level.end() - 4, level.end()), (std::vector<uint8_t>{0, 0, 50, 255}));
        }
        GLuint glName = static_cast<GLuint>(name);
        gl.DeleteTextures(1, &glName);
    }
    // Textures were bound and deleted straight through the driver, so the renderer's cached
    // bindings are dropped.
    InvalidateTextureBindings();
}

TEST(PNGTextureLoad, RGBLevelsAreHalvedTooAndSayWhatTheyDo)
{
    VX_REQUIRE_GL();
    std::vector<uint8_t> rgb(8 * 8 * 3, 90);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    testing::internal::CaptureStdout();
    // An 8 x 8 RGB image gives levels 8, 4 and 2, the same below-four stop as the PNG path, and
    // the halving of each RGB level is printed.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, 8, 8, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Levels(static_cast<int>(name)), (std::vector<std::pair<int, int>>{{8, 8}, {4, 4}, {2, 2}}));
    EXPECT_NE(out.find("HalfTextureRGB( 4, 4, 0x"), std::string::npos) << out;
    gl.DeleteTextures(1, &name);
    InvalidateTextureBindings();
}

TEST(PNGTextureLoad, DataThatIsNotPNGLeavesTheRecordAlone)
{
    VX_REQUIRE_GL();
    // Bytes that do not start with the PNG signature: loading fails before any texture is made.
    const std::vector<uint8_t> junk(64, 0x42);
    Texture texture;
    texture.imageFile = junk.data();
    texture.imageFileSize = static_cast<uint32_t>(junk.size());
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadTexture(&texture), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a PNG\na PNG error occured\n");
    EXPECT_EQ(texture.textureName, -1);
    EXPECT_EQ(texture.width, 0);

    // A PNG cut short fails after its header: the error, never a read past the data.
    const auto pixels = Quadrants(16, 16);
    const auto png = vxdf::EncodePNGPage(pixels.data(), 16, 16);
    // Half the encoded bytes keep a valid header but end partway through the image data.
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    texture.imageFile = cut.data();
    texture.imageFileSize = static_cast<uint32_t>(cut.size());
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadTexture(&texture), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("a PNG error occured\n"), std::string::npos);
    EXPECT_EQ(texture.textureName, -1);
    InvalidateTextureBindings();
}

}  // namespace
