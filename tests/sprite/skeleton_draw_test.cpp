// Skeletons drawn into the vertex batch and read back: vertex order, rotation, colours, slot blend
// modes and the collision lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "draw/draw_fixture.h"
#include "draw/draw_color.h"
#include "gfx/vertex_batch.h"
#include "skeleton_writer.h"
#include "sprite/render_switches.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"

namespace {

// One 16 x 16 page: red on the left, green on the right.
const char kAtlas[] = "page inline 16 16\nregion r 0 0 16 16 0 0 0 0 0\n";
// Slot "half" shows the whole page at colour ffffff80; slot "box" holds a 40 × 40 bounding box
// centred on the root and uses blend mode 1.
const char kJson[] = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "half", "bone": "root", "attachment": "r"},
            {"name": "box", "bone": "root", "attachment": "box", "blend": 1}],
  "skins": [{"name": "default", "attachments": {
    "half": {"r": {"x": 0, "y": 0, "color": "ffffff80"}},
    "box": {"box": {"type": "boundingbox", "vertices": [-20, -20, 20, -20, 20, 20, -20, 20]}}}}]})";

class SkeletonDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        // Nothing is built when the base fixture failed or was skipped.
        if (HasFatalFailure() || IsSkipped()) return;
        vxdf::SkeletonTexture t{16, 16, {}, 0};
        // Texels are written R, G, B, A: the 8 left columns are opaque red and the 8 right columns
        // opaque green.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) t.bytes.insert(t.bytes.end(), {uint8_t(x < 8 ? 255 : 0), uint8_t(x < 8 ? 0 : 255), 0, 255});
        block = vxdf::WriteSkeletonBlock(1, kJson, kAtlas, {t});
        const uint32_t json = sizeof(kJson) - 1, atlas = sizeof(kAtlas) - 1;
        // Both text lengths leave out the terminating NUL of their arrays.
        sprite = new CSkeletonSprite(block.data() + 28, json, atlas, static_cast<uint32_t>(t.bytes.size()), 16, 16);
        ASSERT_TRUE(sprite->HasData());
        ASSERT_NE(sprite->GetAtlasTextureID(0), -1);
        // Exactly half, which no hex byte gives.
        auto* region = dynamic_cast<spRegionAttachment*>(
            spSkin_getAttachment(sprite->m_pSkeletonData->defaultSkin, 0, "r"));
        ASSERT_NE(region, nullptr);
        region->color.a = 0.5f;
    }
    void TearDown() override
    {
        delete sprite;
        // Turns off the global per-slot blend flag so it does not reach other tests.
        g_SpinePerSlotBlendmodes = false;
        DrawTarget::TearDown();
    }
    // The vertices one skeleton drawing sends.
    std::vector<Vertex_PosColourUV> Sent(float angle, uint32_t colour = 0xFFFFFF, float alpha = 1)
    {
        // Empties the batch first, so the vertices copied below come from this one drawing alone.
        Graphics::Flush();
        CSkeletonInstance si(sprite);
        // Poses the skeleton at (32, 32) with the same angle the drawing gets.
        si.SetAnimationTransform(0, 32, 32, 1, 1, angle, nullptr, nullptr);
        sprite->DrawSkeleton(si.m_pSpineSkeleton, colour, alpha, angle, 32, 32);
        const auto* v = reinterpret_cast<const Vertex_PosColourUV*>(Graphics::g_BatchVerts);
        // Copies the g_CurrentVertexCount vertices that are now in the batch.
        std::vector<Vertex_PosColourUV> out(v, v + g_CurrentVertexCount);
        return out;
    }
    std::vector<uint8_t> block;
    CSkeletonSprite* sprite = nullptr;
};

TEST_F(SkeletonDraw, ARegionSendsItsCornersAsTwoTriangles)
{
    // y grows downward here, which the corner table below relies on.
    spBone_setYDown(1);
    const std::vector<Vertex_PosColourUV> v = Sent(0);
    ASSERT_EQ(v.size(), 6u);
    // Corners 0 .. 3 are lower left, upper left, upper right, lower right, y pointing down.
    const float corners[4][2] = {{24, 40}, {24, 24}, {40, 24}, {40, 40}};
    // The two triangles share corners 0 and 2.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[order[i]][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[order[i]][1]) << i;
    }
    // Coloured (1, 1, 1, 0.5) and drawn white at alpha 1.
    EXPECT_EQ(v[0].colour >> 24, 127u);
    EXPECT_EQ(v[0].colour & 0xFFFFFF, 0xFFFFFFu);
    // The draw alpha 0.5 times the attachment's 0.5 is 0.25; 0.25 × 255 = 63.75 truncates to 0x3F,
    // and the draw colour's RGB passes through unchanged.
    EXPECT_EQ(Sent(0, 0xFF0000, 0.5f)[0].colour, 0x3FFF0000u);
    Graphics::Flush();
}

TEST_F(SkeletonDraw, AnglesTurnAboutTheOrigin)
{
    spBone_setYDown(1);
    const std::vector<Vertex_PosColourUV> flat = Sent(0), turned = Sent(90);
    ASSERT_EQ(turned.size(), flat.size());
    // A quarter turn takes (x0 + 10, y0) to (x0, y0 - 10).
    for (size_t i = 0; i < flat.size(); ++i) {
        // Both drawings start from a flushed batch, so vertex i of each is the same corner.
        EXPECT_NEAR(turned[i].x - 32, flat[i].y - 32, 1e-4) << i;
        EXPECT_NEAR(turned[i].y - 32, -(flat[i].x - 32), 1e-4) << i;
    }
    Graphics::Flush();
}

TEST_F(SkeletonDraw, ReadBackShowsTheRegionAtItsColour)
{
    spBone_setYDown(1);
    Sent(0);
    Show("skeleton_region.png");
    // At() gives red in the low byte and green in the next. The region at alpha 0.5 over a black
    // target gives about 128, allowing 2 for rounding: red at x 28 in the left half, green at x 36
    // in the right half, and black at (10, 10).
    const uint32_t left = At(28, 32), right = At(36, 32), outside = At(10, 10);
    EXPECT_NEAR(static_cast<int>(left & 0xFF), 128, 2);
    EXPECT_EQ((left >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>((right >> 8) & 0xFF), 128, 2);
    EXPECT_EQ(outside & 0xFFFFFF, 0u);
}

TEST_F(SkeletonDraw, CollisionLinesTakeTheDrawColour)
{
    spBone_setYDown(1);
    // The lines take this global colour, not the blue 0x0000FF passed to DrawCollision.
    Draw_Color = 0xFF00FF00u;  // green
    sprite->DrawCollision(nullptr, 0x0000FF, nullptr, 0, 32, 32, 1, 1, 0);
    Show("skeleton_collision.png");
    // The box reaches 20 above the origin at (32, 32), so its top edge is at y 12; the box's
    // middle stays undrawn.
    const uint32_t edge = At(32, 12);
    EXPECT_EQ(edge & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(32, 32) & 0xFFFFFF, 0u);
    // Restores the global draw colour for later tests.
    Draw_Color = 0xFFFFFFFFu;
}

TEST_F(SkeletonDraw, InstanceFramesDrawACopyShowingTheRunTimeAttachments)
{
    spBone_setYDown(1);
    Graphics::Flush();
    // The left, red half of the page, shown on the source's first slot.
    CSkeletonInstance source(sprite);
    // The patch is 8 wide and 16 tall, as the vertex checks below confirm.
    ASSERT_TRUE(source.CreateAttachment("patch", "inline", sprite->GetAtlasTextureID(0), 8, 16, 0, 0, 0.5f, 1, 0, 0, 1, 1,
                                        0, spColor{}, false));
    source.SetAttachment("half", "patch", false);
    sprite->DrawFrame(&source, "", "", 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    const auto* v = reinterpret_cast<const Vertex_PosColourUV*>(Graphics::g_BatchVerts);
    ASSERT_EQ(g_CurrentVertexCount, 6);
    for (int i = 0; i < 6; ++i) {
        // Centred on (32, 32): x is 32 ± 4 and y is 32 ± 8.
        EXPECT_TRUE(v[i].x == 28 || v[i].x == 36) << i;
        EXPECT_TRUE(v[i].y == 24 || v[i].y == 40) << i;
    }
    Show("skeleton_instance_frame.png");
    // 0x0000FF is red in At()'s layout: x 30 lies on the patch, and x 38 lies outside it, where
    // the target is black.
    EXPECT_EQ(At(30, 32) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(38, 32) & 0xFFFFFF, 0u);
    // The source keeps its own attachment; the copy's went with it.
    EXPECT_EQ(spSkeleton_findSlot(source.m_pSpineSkeleton, "half")->attachment, source.m_pAttachments[0]);
}

TEST(SkeletonBlend, SlotModesPickTheirFactors)
{
    struct Case {
        int mode;
        bool premultiplied;
        int source, destination;
    };
    // For modes 0 and 1 the premultiplied flag changes only the source factor; mode 2 gives the
    // same pair either way.
    const Case cases[] = {{0, true, 2, 6}, {0, false, 5, 6}, {1, true, 2, 2}, {1, false, 5, 2},
                          {2, true, 9, 6}, {2, false, 9, 6}, {3, false, 2, 4}, {7, true, 5, 6}};
    for (const Case& c : cases) {
        int s = 0, d = 0;
        ConvertSpineBlend(c.mode, c.premultiplied, &s, &d);
        EXPECT_EQ(s, c.source) << c.mode << c.premultiplied;
        EXPECT_EQ(d, c.destination) << c.mode << c.premultiplied;
    }
    // The shared world-vertex buffer grows by powers of two.
    float* small = GetSpineTransVerts(3);
    ASSERT_NE(small, nullptr);
    // The buffer starts on a 128-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 128, 0u);
    // Asking for 4 after 3 returns the same buffer, so a buffer that is already large enough is
    // kept.
    EXPECT_EQ(GetSpineTransVerts(4), small);
}

}  // namespace
