/*
 * Tests that move pixels between the window, render-target textures and returned memory blocks:
 * grabbing the screen, writing a clipped rectangle into a surface, reading a texture before and
 * after upload, and copying a texture rectangle onto a surface. Before each test the fixture sets
 * all three matrices to identity and the viewport to the whole device, so quad corners given in
 * -1..1 land on known window pixels. Every grabbed block is released with MemoryManager::Free,
 * either inside Take or right after its bytes are copied into a vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_fixture.h"
#include "gfx/gl_context.h"
#include "gfx/pixel_transfer.h"
#include "gfx/render_target.h"
#include "gfx/viewport.h"
#include "texture_fixture.h"

using namespace texturetest;

namespace {

class PixelTransfer : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // Identity matrices make clip coordinates the window's own, which the top-left-quarter
        // quad in the screen-grab test depends on.
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrices(identity.m, identity.m, identity.m);
        Graphics::SetViewPort(0, 0, g_DeviceWidth, g_DeviceHeight);
    }
    Texture* Surface(int w, int h)
    {
        // An A8R8G8B8 render target, the layout the grab tests read back as one 32-bit texel per
        // pixel.
        return Keep(Graphics::CreateTexture(w, h, 0, eTextureFlag_RenderTarget, eTextureFormat_A8R8G8B8));
    }
    // Takes a returned pixel array (memory-manager block) into a vector of 32-bit texels.
    static std::vector<uint32_t> Take(void* pixels, int count)
    {
        std::vector<uint32_t> texels;
        // A null grab gives an empty vector, so the size checks that follow fail instead of
        // reading through a null pointer.
        if (pixels == nullptr) return texels;
        // Copies exactly count texels before the block is freed; count must not exceed what the
        // grab returned.
        texels.assign(static_cast<uint32_t*>(pixels), static_cast<uint32_t*>(pixels) + count);
        MemoryManager::Free(pixels);
        return texels;
    }
};

}  // namespace

TEST_F(PixelTransfer, AScreenGrabRunsTopRowFirst)
{
    Graphics::Clear(batchtest::kBlue, 1.0f, 0, eClear_Colour);
    batchtest::Quad(nullptr, -1, 0, 0, 1, batchtest::kRed);  // the window's top-left quarter
    // w and h in, 1 x 1: the single texel returned must be red, which shows the first row of a
    // grab is the window's top row. The format starts as Float32 so the next check proves it is
    // overwritten.
    int w = 1, h = 1;
    eTextureFormat format = eTextureFormat_Float32;
    EXPECT_EQ(Take(Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, &format), 1), std::vector<uint32_t>{batchtest::kRed});
    EXPECT_EQ(format, eTextureFormat_A8R8G8B8);

    w = g_DeviceWidth;
    h = g_DeviceHeight;
    // A null format pointer is accepted.
    auto* pixels = static_cast<uint8_t*>(Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, nullptr));
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> grab(pixels, pixels + w * h * 4);
    MemoryManager::Free(pixels);
    testsupport::SavePNG("/tmp/pixel_transfer_screen_grab.png", grab, w, h);
    EXPECT_EQ(grab, testsupport::ReadPixels(0, 0, w, h));
    // A zero width yields no block at all.
    w = 0;
    EXPECT_EQ(Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, nullptr), nullptr);
}

TEST_F(PixelTransfer, SetRectClipsAtEveryEdgeAndTakesTheMatchingSourceTexels)
{
    constexpr uint32_t A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD;
    struct Case {
        const char* name;
        int x, y, w, h;
        std::vector<uint32_t> source;
        std::vector<uint32_t> row0, row1;  // the first 10 texels of surface rows 0 and 1
    };
    // A fresh surface reads as zero wherever nothing was written.
    const std::vector<uint32_t> none(10, 0);
    // Traced on the 10 x 4 surface: "left" starts at x -2, so A and B fall off and C, D land in
    // columns 0 and 1; "top" puts the 2 x 2 source's first row at y -1, so only its second row, C
    // D, reaches row 0 at columns 3 and 4; "outside" starts at x 10, past the last column.
    const Case cases[] = {
        {"left", -2, 0, 4, 1, {A, B, C, D}, {C, D, 0, 0, 0, 0, 0, 0, 0, 0}, none},
        {"right", 8, 1, 4, 1, {A, B, C, D}, none, {0, 0, 0, 0, 0, 0, 0, 0, A, B}},
        {"top", 3, -1, 2, 2, {A, B, C, D}, {0, 0, 0, C, D, 0, 0, 0, 0, 0}, none},
        {"inside", 4, 0, 2, 2, {A, B, C, D}, {0, 0, 0, 0, A, B, 0, 0, 0, 0}, {0, 0, 0, 0, C, D, 0, 0, 0, 0}},
        {"outside", 10, 0, 2, 1, {A, B}, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new surface per case keeps one case's texels out of the next.
        Texture* surface = Surface(10, 4);
        Graphics::Surface_SetRect(const_cast<uint32_t*>(c.source.data()), surface, c.x, c.y, c.w, c.h);
        // Rows 0 and 1 of width 10 give 20 texels, the first ten being row 0.
        const std::vector<uint32_t> rows = Take(Graphics::Surface_GrabRect(surface, 0, 0, 10, 2), 20);
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(std::vector<uint32_t>(rows.begin(), rows.begin() + 10), c.row0);
        EXPECT_EQ(std::vector<uint32_t>(rows.begin() + 10, rows.end()), c.row1);
    }
}

TEST_F(PixelTransfer, TextureGrabReadsAnImageNotYetUploadedAndAnUploadedOneAlike)
{
    const std::vector<uint8_t> rgba = Gradient(4, 3);
    // Packs each RGBA byte quartet with the first byte lowest, the value a 32-bit load of those
    // bytes gives on a little-endian host.
    const auto expected = [&](int x, int y, int w, int h) {
        std::vector<uint32_t> texels;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) {
                const uint8_t* p = &rgba[(row * 4 + col) * 4];
                texels.push_back(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            }
        return texels;
    };
    Texture* page = FromFile(PNGBytes(rgba, 4, 3));
    EXPECT_EQ(Take(Graphics::Texture_GrabRect(page, 1, 1, 2, 2), 4), expected(1, 1, 2, 2));
    EXPECT_EQ(page->textureName, -1) << "grabbing does not upload";

    testing::internal::CaptureStdout();
    // Columns 3 and 4 are asked of a 4-wide image, so the grab is refused with a message.
    EXPECT_EQ(Graphics::Texture_GrabRect(page, 3, 0, 2, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Texture_GrabRect: the rectangle 3,0 2 x 1 lies outside the 4 x 3 image\n");

    // Binding the texture uploads it, so the next grab reads it back through a framebuffer.
    Graphics::SetTexture(0, page);
    ASSERT_NE(page->textureName, -1);
    EXPECT_EQ(Take(Graphics::Texture_GrabRect(page, 0, 1, 4, 2), 8), expected(0, 1, 4, 2)) << "through a framebuffer";
    // The grab must leave the framebuffer binding as the renderer records it.
    EXPECT_EQ(gfxtest::GetInt(GL_FRAMEBUFFER_BINDING), g_CurrentFrameBuffer);
}

TEST_F(PixelTransfer, SurfaceCopyDrawsTheSourceRectangleOneToOne)
{
    Texture* checker = Keep(batchtest::MakeChecker());  // red green / blue white
    Texture* surface = Surface(8, 8);
    vxMatrix before[3];
    Graphics::GetMatrix(eMatrix_Projection, before[0].m);
    // Draws the checker's 2 x 2 texels into the surface with their top-left at (2, 4).
    Graphics::SurfaceCopy(surface, 2, 4, checker, 0, 0, 2, 2);
    EXPECT_EQ(g_RenderTargetActive, 1);
    vxMatrix after;
    Graphics::GetMatrix(eMatrix_Projection, after.m);
    EXPECT_EQ(std::memcmp(before[0].m, after.m, sizeof after.m), 0) << "the matrices come back";
    EXPECT_EQ(gfxtest::GetInt(GL_FRAMEBUFFER_BINDING), 0);

    auto* pixels = static_cast<uint8_t*>(Graphics::Surface_GrabRect(surface, 0, 0, 8, 8));
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> rgba(pixels, pixels + 8 * 8 * 4);
    MemoryManager::Free(pixels);
    testsupport::SavePNG("/tmp/pixel_transfer_surface_copy.png", rgba, 8, 8);
    const auto at = [&](int x, int y) {
        const uint8_t* p = &rgba[(y * 8 + x) * 4];
        return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ((std::vector<uint32_t>{at(2, 4), at(3, 4), at(2, 5), at(3, 5)}),
              (std::vector<uint32_t>{batchtest::kRed, batchtest::kGreen, batchtest::kBlue, batchtest::kWhite}));
    // The neighbour one step beyond each side stays zero, so the copy was neither stretched nor
    // shifted.
    EXPECT_EQ((std::vector<uint32_t>{at(1, 4), at(4, 4), at(2, 3), at(2, 6)}), std::vector<uint32_t>(4, 0u));
}
