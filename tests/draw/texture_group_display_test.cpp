// The texture-group table of the performance overlay: a title, a header and one line per group
// that is not internal, the status column right of the widest name.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "draw/texture_group_display.h"
#include "draw_fixture.h"
#include "gfx/texture_group.h"
#include "gfx/gl_api.h"
#include "gfx/vertex_batch.h"
#include "platform/display.h"

namespace {

class GroupDisplay : public DrawTarget {};

TEST_F(GroupDisplay, ListsVisibleGroupsWithTheirStatusRightOfTheWidestName)
{
    const char* longName = "A_rather_long_texture_group_name_for_the_column";
    g_NumTextureGroupInfo = 3;
    g_TextureGroupInfo = new TextureGroupInfo[3];
    g_TextureGroupInfo[0].name = "Default";
    g_TextureGroupInfo[0].loaded = 1;
    g_TextureGroupInfo[1].name = "__VX__hidden";
    g_TextureGroupInfo[2].name = longName;
    g_TextureGroupInfo[2].loadMode = 1;
    for (int g = 0; g < 3; ++g) g_TextureGroupInfo[g].textureIDs = new int32_t[1];

    // The overlay font's line height, as the overlay's start sets it.
    const float savedHeight = GraphicsPerf::ms_heightFont;
    if (GraphicsPerf::ms_heightFont <= 0) GraphicsPerf::ms_heightFont = 16;
    // The glyph quads, in drawing order (each outlined: drawn around its place, then on it): their
    // left edges and tops.
    Graphics::Flush();
    GraphicsPerf::BeginDebugDraw();
    const int before = g_CurrentVertexCount;
    TextureGroupInfo_DrawDebugDisplay();
    std::vector<std::pair<float, float>> corners;
    const auto* v = reinterpret_cast<const Vertex_PosColourUV*>(Graphics::g_BatchVerts);
    for (int i = before; i + 5 < g_CurrentVertexCount; i += 6) corners.push_back({v[i].x, v[i].y});
    GraphicsPerf::EndDebugDraw();
    Graphics::Flush();

    const float line = GraphicsPerf::ms_heightFont;
    const float statusX = static_cast<float>(GraphicsPerf::strwidth(longName, -1) + 20 + 10);
    auto rowStarts = [&](float y) {
        std::vector<float> xs;
        for (const auto& [x, top] : corners)
            if (top >= y - 1 && top < y + line - 1) xs.push_back(x);
        return xs;
    };
    // Title, header, "Default" and the long name: four rows; the internal group has none.
    for (float y : {100.0f, 100 + 2 * line, 100 + 3 * line, 100 + 4 * line}) {
        const std::vector<float> xs = rowStarts(y);
        ASSERT_FALSE(xs.empty()) << y;
        EXPECT_NEAR(*std::min_element(xs.begin(), xs.end()), 10.0f, 2.0f) << y;
    }
    EXPECT_TRUE(rowStarts(100 + 5 * line).empty());
    for (float y : {100 + 2 * line, 100 + 3 * line, 100 + 4 * line}) {
        const std::vector<float> xs = rowStarts(y);
        EXPECT_NE(std::find_if(xs.begin(), xs.end(), [&](float x) { return x >= statusX - 2 && x <= statusX + 2; }),
                  xs.end())
            << y;
    }

    // Drawn on a surface the overlay's size, saved for a person to look at.
    const int w = 480, h = 200;
    const int surface = GR_Surface_Create(w, h, -1, 0);
    ASSERT_GE(surface, 0);
    const int savedW = g_DeviceWidth, savedH = g_DeviceHeight;
    ASSERT_TRUE(VXQSL_surface_set_target(surface));
    g_DeviceWidth = w;
    g_DeviceHeight = h;
    Graphics::Clear(0xFF402020u, 1.0f, 0, eClear_Colour);
    GraphicsPerf::BeginDebugDraw();
    TextureGroupInfo_DrawDebugDisplay();
    GraphicsPerf::EndDebugDraw();
    Graphics::Flush();
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    VXQSL_surface_reset_target();
    g_DeviceWidth = savedW;
    g_DeviceHeight = savedH;
    GR_Surface_Free(surface, true);
    // A surface's rows come back bottom first.
    std::vector<uint8_t> rows(rgba.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(y) * w * 4, w * 4, rows.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w * 4);
    testsupport::SavePNG("/tmp/vx_texture_groups.png", rows, w, h);
    int lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200;
    EXPECT_GT(lit, 200);  // white text was drawn

    TextureGroupInfo_Free();
    GraphicsPerf::ms_heightFont = savedHeight;
}

}  // namespace
