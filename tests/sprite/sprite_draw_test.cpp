// Every bitmap draw function read back from the offscreen target: frame choice and wrapping,
// origin, scale, rotation, parts, stretching, tiling, free corners and corner colours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "draw/draw_fixture.h"
#include "gfx/device_state.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/view_extents.h"
#include "builtin/builtin_call.h"
#include "draw/table_native.h"
#include "instance/instance.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "room/room.h"
#include "sprite/font_sprite_hooks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/script_error.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                   kWhite = 0xFFFFFFFFu;

struct Probe {
    int x, y;
    uint32_t colour;
};

// A 4-frame 8 x 8 sprite: red, green, blue, white, each a quadrant of one 16 x 16 texture.
class SpriteDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        std::vector<uint32_t> texels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels[y * 16 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
        texture = GR_Texture_Create_And_Fill(16, 16, texels.data(), 16 * 16 * 4, 6);
        ASSERT_GE(texture, 0);
        const int16_t t = static_cast<int16_t>(texture);
        for (int i = 0; i < 4; ++i)
            entries[i] = {static_cast<int16_t>(8 * (i & 1)), static_cast<int16_t>(8 * (i >> 1)), 8, 8, 0, 0, 8, 8, 8, 8, t};
        for (int i = 0; i < 4; ++i) frames[i] = &entries[i];
        sprite.m_numb = 4;
        sprite.m_width = sprite.m_height = 8;
        sprite.m_ppTPE = frames;
        sprite.m_pName = "spr_test";
        sprite.ComputeCullRadius();
    }
    void TearDown() override
    {
        sprite.m_ppTPE = nullptr;
        if (texture >= 0) GR_Texture_Free(texture);
        DrawTarget::TearDown();
    }
    void Expect(const char* png, std::initializer_list<Probe> probes)
    {
        Show(png);
        for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), p.colour) << png << " at " << p.x << "," << p.y;
    }
    int texture = -1;
    VXTPageEntry entries[4]{};
    VXTPageEntry* frames[4]{};
    CSprite sprite;
};

TEST(SpriteFrames, FwrapKeepsIndicesInsideThePeriod)
{
    struct Case {
        float value, divisor, expected;
    } cases[] = {{5.5f, 4, 1.5f}, {-0.5f, 4, 3.5f}, {2.0f, 4, 2.0f}, {7.0f, 0, 7.0f}, {-3.0f, -2, -3.0f}, {8.0f, 4, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(fwrap(c.value, c.divisor), c.expected) << c.value << " by " << c.divisor;
    const float nan = fwrap(std::numeric_limits<float>::quiet_NaN(), 4);
    EXPECT_TRUE(nan >= 0.0f && nan < 4.0f);
}

TEST_F(SpriteDraw, IndicesWrapAndFloorOrTruncateAsEachFunctionSays)
{
    sprite.m_xorigin = sprite.m_yorigin = 4;
    sprite.Draw(9, 8, 8, 1, 1, 0, 0xFFFFFF, 1);     // frame 1
    sprite.Draw(-0.5f, 24, 8, 1, 1, 0, 0xFFFFFF, 1);  // floor: -1, the last frame
    sprite.DrawSimple(-0.5f, 40, 8);                  // truncation: frame 0
    sprite.DrawSimple(6, 56, 8);                      // frame 2
    sprite.DrawPart(-2, 0, 0, 8, 8, 4, 20, 1, 1, 0xFFFFFF, 1);  // frame 2
    Expect("/tmp/vx_sprite_frames.png", {{8, 8, kGreen}, {24, 8, kWhite}, {40, 8, kRed}, {56, 8, kBlue},
                                          {3, 8, kBlack}, {8, 24, kBlue}, {12, 24, kBlack}});
}

TEST_F(SpriteDraw, OriginScaleAndRotationPlaceTheFrame)
{
    sprite.m_xorigin = 4, sprite.m_yorigin = 8;
    // Origin (4, 8) at (10, 20), twice as wide: (2, 12) - (18, 20).
    sprite.Draw(0, 10, 20, 2, 1, 0, 0xFFFFFF, 1);
    // A quarter turn counter-clockwise about the origin at (40, 20): the frame's right edge runs
    // up and its bottom runs right, covering (40, 12) - (48, 20).
    sprite.m_xorigin = sprite.m_yorigin = 0;
    sprite.Draw(1, 40, 20, 1, 1, 90, 0xFFFFFF, 1);
    // Tinted and half transparent over black.
    sprite.Draw(3, 10, 40, 1, 1, 0, 0x0000FF, 0.5f);
    Expect("/tmp/vx_sprite_transform.png", {{3, 13, kRed}, {16, 19, kRed}, {19, 19, kBlack}, {1, 13, kBlack},
                                             {44, 16, kGreen}, {44, 22, kBlack}, {38, 16, kBlack}, {44, 10, kBlack}});
    const uint32_t tinted = At(14, 44);
    EXPECT_NEAR(static_cast<int>(tinted & 0xFF), 128, 2);
    EXPECT_EQ((tinted >> 8) & 0xFF, 0u);
}

TEST_F(SpriteDraw, PartsStretchingTilingAndFreeCorners)
{
    sprite.m_xorigin = sprite.m_yorigin = 4;  // ignored by all but tiling
    sprite.DrawPart(0, 2, 2, 4, 4, 2, 2, 2, 2, 0xFFFFFF, 1);        // red, (2, 2) - (10, 10)
    sprite.DrawStretched(1, 16, 2, 24, 4, 0xFFFFFF, 1);              // green, (16, 2) - (40, 6)
    sprite.DrawPos(2, 44, 2, 60, 2, 60, 18, 44, 18, 0xFFFFFF, 1);    // blue square
    g_roomExtents = {0, 0, 64, 64};
    sprite.DrawTiled(3, 4, 40, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1);  // white row y 40..48
    Expect("/tmp/vx_sprite_part_stretch_tile_pos.png",
           {{3, 3, kRed}, {9, 9, kRed}, {11, 9, kBlack}, {17, 3, kGreen}, {39, 5, kGreen}, {39, 7, kBlack},
            {45, 3, kBlue}, {58, 16, kBlue}, {1, 41, kWhite}, {63, 47, kWhite}, {30, 49, kBlack}, {30, 38, kBlack}});
}

TEST_F(SpriteDraw, GeneralDrawsAPartWithFourCornerColours)
{
    sprite.DrawGeneral(3, 0, 0, 8, 8, 8, 8, 4, 4, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
    Expect("/tmp/vx_sprite_general.png", {{7, 7, kBlack}, {40, 40, kBlack}});
    const uint32_t topLeft = At(9, 9), topRight = At(38, 9), bottomRight = At(38, 38), bottomLeft = At(9, 38);
    EXPECT_GT(topLeft & 0xFF, 180u) << std::hex << topLeft;                 // red corner
    EXPECT_GT(topRight >> 8 & 0xFF, 200u) << std::hex << topRight;        // green corner
    EXPECT_GT(bottomRight >> 16 & 0xFF, 200u) << std::hex << bottomRight;  // blue corner
    EXPECT_GT(bottomLeft & 0xFF, 200u) << std::hex << bottomLeft;           // white corner
    EXPECT_GT(bottomLeft >> 8 & 0xFF, 200u) << std::hex << bottomLeft;
}

TEST_F(SpriteDraw, SpritesWhollyOutsideTheViewSendNoVertices)
{
    struct Case {
        float x, y, scale;
        bool ignoreCull;
        int vertices;
        float worldShift = 0, worldScale = 1;  // the world matrix moves and scales what is drawn
    } cases[] = {
        {500, 500, 1, false, 0},
        {500, 500, 1, true, 6},
        {-7, -7, 1, false, 6},   // one pixel inside
        {-20, 30, 1, false, 0},  // 12 pixels (beyond the cull radius) left of the view
        {-20, 30, 4, false, 6},  // the scale widens the sphere past the edge
        {500, 500, 1, false, 6, -480},   // moved into the view by the world matrix
        {500, 500, 1, false, 0},         // and out again once it is back to identity
        {-20, 10, 1, false, 6, 26, 2},  // at (-14, 46), and only the doubled cull radius reaches the view
        {-20, 10, 1, false, 0},
    };
    for (const Case& c : cases) {
        Graphics::Flush();
        vxMatrix world;
        world.SetIdentity();
        world.m[0] = world.m[5] = world.m[10] = c.worldScale;
        world.m[12] = world.m[13] = c.worldShift;
        Graphics::SetMatrix(eMatrix_World, world.m);
        CSprite::ms_ignoreCull = c.ignoreCull;
        sprite.Draw(0, c.x, c.y, c.scale, c.scale, 0, 0xFFFFFF, 1);
        CSprite::ms_ignoreCull = false;
        EXPECT_EQ(g_CurrentVertexCount, c.vertices)
            << c.x << "," << c.y << " scale " << c.scale << " world " << c.worldShift << "/" << c.worldScale;
    }
    Graphics::Flush();
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrix(eMatrix_World, identity.m);
}

// Under the identity world matrix culling takes short cuts, one more for an unturned view; both
// must keep the frustum's own sphere test to the last bit, across each edge of the view, at depths
// inside and beyond the depth range.
TEST_F(SpriteDraw, CullingAgreesWithTheFrustumAcrossEveryEdgeAndDepth)
{
    const float savedDepth = GR_Depth;
    vxMatrix turned, identity;
    vxMatrix::SetZRotation(turned, 10);
    identity.SetIdentity();
    int drawn = 0, culled = 0;
    for (const vxMatrix* view : {&identity, &turned}) {
        Graphics::SetMatrix(eMatrix_View, view->m);
        for (float depth : {0.0f, 0.5f, -20.0f, 25.0f})
            for (float scale : {1.0f, -2.5f})
                for (float step = -24; step <= 8; step += 0.125f) {
                    GR_Depth = depth;
                    const float edges[4][2] = {{step, 30}, {64 - step, 30}, {30, step}, {30, 64 - step}};
                    for (const auto& at : edges) {
                        Graphics::Flush();
                        sprite.Draw(0, at[0], at[1], scale, scale, 0, 0xFFFFFF, 1);
                        const float radius = static_cast<float>(sprite.m_cullRadius) * std::fabs(scale);
                        const bool expected =
                            Graphics::GetViewFrustum().IntersectsSphere({at[0], at[1], depth}, radius);
                        ASSERT_EQ(g_CurrentVertexCount, expected ? 6 : 0) << at[0] << "," << at[1] << " depth "
                                                                          << depth << " scale " << scale;
                        ++(expected ? drawn : culled);
                    }
                }
    }
    Graphics::SetMatrix(eMatrix_View, identity.m);
    GR_Depth = savedDepth;
    Graphics::Flush();
    EXPECT_GT(drawn, 200);
    EXPECT_GT(culled, 200);
}

TEST_F(SpriteDraw, EmptySequencedAndCulledSpritesDrawNothing)
{
    sprite.Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);  // outside the view: culled
    CSprite::ms_ignoreCull = true;
    sprite.Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
    CSprite::ms_ignoreCull = false;
    sprite.DrawStretched(0, 20, 4, 0, 8, 0xFFFFFF, 1);  // no width
    const int frames = sprite.m_numb;
    sprite.m_numb = 0;
    sprite.DrawSimple(0, 40, 4);
    sprite.m_numb = frames;
    Expect("/tmp/vx_sprite_nothing.png", {{6, 6, kRed}, {22, 6, kBlack}, {42, 6, kBlack}});
}

}  // namespace

// ============================================================================================
// The draw_sprite built-ins, called through their rows of the built-in table

namespace {

using dstest::Val;

Val Script(const char* name, const std::vector<Val>& args, CInstance* self = nullptr)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    Val result;
    TableNative(name)(result.v, self, self, static_cast<int>(raw.size()), raw.data());
    return result;
}

// Slot 0 is the test sprite, slot 1 a vector sprite, slot 2 empty.
class SpriteBuiltins : public SpriteDraw {
protected:
    void SetUp() override
    {
        SpriteDraw::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        saved = g_SpriteTable;
        vector.m_kind = SPRITE_KIND_VECTOR;
        vector.m_numb = 1;
        g_SpriteTable = SSpriteTable{3, slots, names, 3};
        self = new CInstance(20, 20, 100042, 0, false);
        self->i_spriteindex = 0;
    }
    void TearDown() override
    {
        delete self;
        g_SpriteTable = saved;
        Run_Room = nullptr;
        SpriteDraw::TearDown();
    }
    SSpriteTable saved;
    CSprite vector;
    CSprite* slots[3] = {&sprite, &vector, nullptr};
    char* names[3] = {};
    CInstance* self = nullptr;
};

TEST_F(SpriteBuiltins, MinusOneIsTheCallersImageIndex)
{
    self->i_imageindex = 2.7f;
    Script("draw_sprite", {0, -1, 4, 4}, self);          // position 2.7: frame 2
    Script("draw_sprite", {0, -0.999999, 20, 4}, self);  // within the epsilon of -1
    Script("draw_sprite", {0, -0.99, 36, 4}, self);      // truncated to 0
    Script("draw_sprite_part", {0, -1, 0, 0, 8, 8, 52, 4}, self);
    self->i_imageindex = 1;
    self->i_x = 4, self->i_y = 24;
    self->i_imagescalex = 2;
    Script("draw_self", {}, self);
    Script("draw_sprite_ext", {0, 3, 36, 24, 1, 1, 0, 0xFFFFFF, 1}, self);
    Script("draw_sprite_stretched", {0, 0, 4, 40, 16, 16}, self);
    Script("draw_sprite_general", {0, 1, 0, 0, 8, 8, 36, 40, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1}, self);
    Script("draw_sprite_pos", {0, 2, 52, 40, 60, 40, 60, 48, 52, 48, 1}, self);
    Expect("/tmp/vx_sprite_builtins.png", {{8, 8, kBlue}, {24, 8, kBlue}, {40, 8, kRed}, {56, 8, kBlue},
                                            {5, 28, kGreen}, {18, 28, kGreen}, {21, 28, kBlack}, {40, 28, kWhite},
                                            {5, 41, kRed}, {18, 54, kRed}, {40, 44, kGreen}, {56, 44, kBlue}});
}

TEST_F(SpriteBuiltins, RefusalsNameTheBuiltIn)
{
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* error;
    } cases[] = {
        {"draw_sprite", {-5, 0, 0, 0}, "Trying to draw non-existing sprite."},
        {"draw_sprite_ext", {2, 0, 0, 0, 1, 1, 0, 0, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_pos", {2, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_part", {1, 0, 0, 0, 4, 4, 0, 0}, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part_ext", {1, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1},
         "draw_sprite_part_ext: not supported for vector sprites"},
        {"draw_sprite_general", {1, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_pos", {1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for vector sprites"},
        {"draw_sprite_stretched", {1, 0, 0, 0, 4, 4}, "<no error>"},
        // Outside any room the tiled built-ins do nothing, even for a missing sprite.
        {"draw_sprite_tiled", {-5, 0, 0, 0}, "<no error>"},
        {"draw_sprite_tiled_ext", {-5, 0, 0, 0, 1, 1, 0, 1}, "<no error>"},
    };
    for (const Case& c : cases) {
        const std::string error = testsupport::ErrorOf([&] { Script(c.name, c.args, self); });
        EXPECT_EQ(error, c.error) << c.name;
    }
    self->i_spriteindex = 2;
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("draw_self", {}, self); }), "Trying to draw non-existing sprite.");
}

TEST_F(SpriteBuiltins, TiledBuiltInsTileTheRunningRoom)
{
    CRoom room;
    room.m_width = 64, room.m_height = 64;
    Run_Room = &room;
    g_roomExtents = {0, 0, 64, 64};
    Script("draw_sprite_tiled", {0, 1, 0, 0}, self);
    Expect("/tmp/vx_sprite_tiled_builtin.png", {{1, 1, kGreen}, {62, 62, kGreen}, {33, 20, kGreen}});
}

}  // namespace

namespace {

TEST_F(SpriteBuiltins, InstancesDrawTheirTruncatedImageIndex)
{
    self->i_imageindex = -0.5f;  // truncated: frame 0, where the float form's floor gives the last
    self->i_x = 4, self->i_y = 4;
    sprite.Draw(self);
    self->i_imageindex = 9.5f;  // frame 1
    self->i_x = 20;
    self->i_imageangle = 90;
    sprite.Draw(self);
    self->i_x = 36, self->i_y = 4;
    self->i_imageindex = 6;
    sprite.DrawSimple(self);  // frame 2, unscaled and unturned
    sprite.Draw(-0.5f, 52, 4, 1, 1, 0, 0xFFFFFF, 1);
    Expect("/tmp/vx_sprite_instance.png", {{6, 6, kRed}, {24, 2, kGreen}, {24, 6, kBlack}, {40, 8, kBlue},
                                            {56, 8, kWhite}});
}

// The untransformed instance's short form leaves the same pixels as the full form: at fractional
// places, with an origin, and under a draw alpha that draw_self never applies.
TEST_F(SpriteBuiltins, AnUntransformedInstanceDrawsAsItsFullForm)
{
    struct Case {
        float x, y;
        int xorigin, yorigin;
        int drawAlpha;
    } cases[] = {
        {4, 4, 0, 0, 255}, {10.5f, 3.25f, 0, 0, 255}, {20.49f, 20.51f, 3, 5, 255},
        {7.75f, 30.125f, 4, 4, 128}, {-2.5f, 40.5f, 1, 0, 0}, {33.3f, 33.7f, 7, 2, 64},
    };
    self->m_Instflags |= INSTANCE_FLAG_UNTRANSFORMED;
    for (const Case& c : cases) {
        sprite.m_xorigin = c.xorigin, sprite.m_yorigin = c.yorigin;
        self->i_x = c.x, self->i_y = c.y;
        Draw_Alpha = c.drawAlpha;
        std::vector<uint8_t> images[2];
        for (int form = 0; form < 2; ++form) {
            Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
            if (form == 0) sprite.Draw(self);
            else sprite.DrawSimple(self);
            Graphics::Flush();
            images[form] = testsupport::ReadPixels(0, 0, 64, 64);
        }
        if (&c == &cases[3]) Show("/tmp/vx_sprite_untransformed.png");
        EXPECT_EQ(images[0], images[1]) << "at " << c.x << "," << c.y << " origin " << c.xorigin << "," << c.yorigin
                                        << " draw alpha " << c.drawAlpha;
    }
    Draw_Alpha = 255;
    sprite.m_xorigin = sprite.m_yorigin = 0;
}

TEST_F(SpriteBuiltins, FontHooksAnswerForSprites)
{
    Sprite_InstallFontHooks();
    entries[1].XOffset = 2, entries[1].CropWidth = 5;
    float left = 0, right = 0;
    ASSERT_TRUE(g_FontSpriteHooks.frameExtent(0, 1, &left, &right));
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 7);
    // A frame without an entry spans its image's own box: none is known without a frame bitmap.
    sprite.m_ppTPE = nullptr;
    ASSERT_TRUE(g_FontSpriteHooks.frameExtent(0, 1, &left, &right));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    sprite.m_ppTPE = frames;
    int n = 0, w = 0, h = 0, ox = 0, oy = 0;
    EXPECT_TRUE(g_FontSpriteHooks.info(0, &n, &w, &h, &ox, &oy));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(g_FontSpriteHooks.info(2, &n, &w, &h, &ox, &oy));
    EXPECT_FALSE(g_FontSpriteHooks.exists(2));
    g_FontSpriteHooks.draw(0, 1, 8, 40, 1, 1, 0, 0xFFFFFF, 1);
    g_FontSpriteHooks.drawGeneral(0, 2, 0, 0, 8, 8, 24, 40, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    Expect("/tmp/vx_sprite_font_hooks.png", {{12, 44, kGreen}, {28, 44, kBlue}});
}

// A skeleton's page entries are its atlas pages, far fewer than its frame count: fonts must not
// take them for frames.
TEST_F(SpriteBuiltins, ASkeletonSpriteMakesNoFont)
{
    Sprite_InstallFontHooks();
    CSprite skeleton;
    skeleton.m_kind = SPRITE_KIND_SKELETON;
    skeleton.m_numb = kSkeletonFrameCount;
    skeleton.m_width = skeleton.m_height = 8;
    VXTPageEntry* atlas[1] = {&entries[0]};
    skeleton.m_ppTPE = atlas;
    char name[] = "spr_skeleton";
    slots[2] = &skeleton;
    names[2] = name;
    int n = 0, w = 0, h = 0, ox = 0, oy = 0;
    float left = 0, right = 0;
    EXPECT_FALSE(g_FontSpriteHooks.info(2, &n, &w, &h, &ox, &oy));
    EXPECT_FALSE(g_FontSpriteHooks.frameExtent(2, 5, &left, &right));
    const int fonts = Font_Number();
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("font_add_sprite_ext", {2, "abc", 1, 0}); }),
              "Trying to create font from sprite spr_skeleton, which has no frames on texture pages.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("font_add_sprite", {2, 65, 1, 0}); }),
              "Trying to create font from sprite spr_skeleton, which has no frames on texture pages.");
    EXPECT_EQ(Font_Number(), fonts);
    // Nor is a frame drawn from an atlas page by position (frame 5 of one page).
    skeleton.DrawPos(5, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1);
    skeleton.m_ppTPE = nullptr;
    slots[2] = nullptr;
    names[2] = nullptr;
}

}  // namespace
