// Debug drawing of the world and of one body, drawn into the offscreen target and read back.
#include "draw/draw_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "sprite/sprite.h"
#include "physics/physics_debug_render.h"
#include "physics/physics_game.h"

namespace phystest {
namespace {

// The value an untouched pixel of the cleared target reads back as. In these words red sits in the
// low byte, in the same order TranslateColour packs its channels.
constexpr uint32_t kNone = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

class DebugDraw : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        VX_REQUIRE_GL();
        // The offscreen target must be ready before any drawing or read-back below.
        DrawTarget::PrepareTarget();
        // 0 a static box, 1 a dynamic box, 2 an edge, 3 a pendulum pivot.
        LoadObjects({PhysObj("oStatic"), PhysObj("oDynamic"), PhysObj("oEdge"), PhysObj("oPivot")});
    }
    void TearDown() override
    {
        // Pending drawing is flushed and the projection set back to identity before the physics
        // base tears down, so the next test starts from an identity projection.
        Graphics::Flush();
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrix(eMatrix_Projection, identity.m);
        PhysicsGame::TearDown();
    }
    static void Clear()
    {
        Graphics::Flush();
        // Clears colour only, and resets Draw_Color to white, because a body's own debug drawing
        // outlines in the current colour.
        Graphics::Clear(0x00000000u, 1.0f, 0, eClear_Colour);
        Draw_Color = 0xFFFFFFFFu;
    }
    static void Show(const char* png)
    {
        Graphics::Flush();
        // Flushes first so queued drawing reaches the 64x64 read-back.
        testsupport::SavePNG(png, testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    }
    static uint32_t At(int x, int y) { return testsupport::PixelAt(x, y); }
    // Counts pixels whose red, green or blue byte is non-zero, four bytes a pixel; alpha is
    // ignored, so a cleared pixel counts as dark.
    static int Lit()
    {
        Graphics::Flush();
        int n = 0;
        const std::vector<uint8_t> p = testsupport::ReadPixels(0, 0, 64, 64);
        for (size_t i = 0; i < p.size(); i += 4) n += (p[i] | p[i + 1] | p[i + 2]) != 0;
        return n;
    }
};

TEST(DebugColours, ChannelsAreTimes256TruncatedToTheirLowByte)
{
    // Each channel is multiplied by 256, truncated, and only its low byte kept. For example, 0.9
    // gives 230, 1.0 gives 256 whose low byte is 0, and 0.5 gives 128, packed red, green, blue
    // from the low byte up.
    EXPECT_EQ(CPhysicsDebugRender::TranslateColour(b2Color(0.9f, 1.0f, 0.5f)), 230u | (0u << 8) | (128u << 16));
}

TEST_F(DebugDraw, FlagsChooseShapesOrCentreFramesOrNothing)
{
    CInstance* box = Add(0, 16, 16);
    Bind(BoxFixture(6, 6, 0), box);
    CInstance* dyn = Add(1, 44, 44);
    Bind(BoxFixture(6, 6, 1), dyn);

    Call(F_PhysicsWorldDrawDebug, nullptr, {1});
    Show("/tmp/vx_physics_debug_shapes.png");
    // A static shape is filled in the engine's (0.5, 0.9, 0.5): 128, 230, 128.
    EXPECT_EQ(At(16, 16), 0xFF80E680u);
    EXPECT_NE(At(44, 44), kNone);
    // A point between the boxes: the static one spans 10 to 22 on each axis, the dynamic one 38 to
    // 50.
    EXPECT_EQ(At(30, 30), kNone);

    Clear();
    Call(F_PhysicsWorldDrawDebug, nullptr, {4});
    Show("/tmp/vx_physics_debug_frames.png");
    // Centre frames only: 4 pixels of red along x and blue along y from each centre.
    EXPECT_EQ(At(18, 16), kRed);
    EXPECT_EQ(At(16, 18), kBlue);
    EXPECT_EQ(At(46, 44), kRed);
    EXPECT_EQ(At(12, 16), kNone);  // no shape outline

    // Flags 0, 16 and 32 each leave every pixel dark.
    for (double flags : {0.0, 16.0, 32.0}) {
        Clear();
        Call(F_PhysicsWorldDrawDebug, nullptr, {flags});
        EXPECT_EQ(Lit(), 0) << flags;
    }
}

TEST_F(DebugDraw, EdgesShowOnlyInTheWorldsDrawing)
{
    CInstance* edge = Add(2, 0, 0);
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    Call(F_PhysicsFixtureSetEdgeShape, nullptr, {double(f), 8, 32, 56, 32});
    Bind(f, edge);
    Call(F_PhysicsDrawDebug, edge);
    // The instance's own drawing of an edge-shaped body lights nothing; only the world pass shows
    // the line from (8, 32) to (56, 32).
    EXPECT_EQ(Lit(), 0);
    Call(F_PhysicsWorldDrawDebug, nullptr, {1});
    Show("/tmp/vx_physics_debug_edge.png");
    EXPECT_NE(At(32, 32), kNone);
    // Four pixels above the line stays dark, so the edge is drawn as a thin line.
    EXPECT_EQ(At(32, 28), kNone);
}

TEST_F(DebugDraw, ABodysOwnDrawingShowsItsOutlineAndARevoluteX)
{
    CInstance* pivot = Add(3, 32, 16);
    Bind(BoxFixture(2, 2, 0), pivot);
    CInstance* box = Add(1, 32, 40);
    Bind(BoxFixture(8, 8, 1), box);
    // The joint between pivot and box is anchored at (32, 16), the pivot's centre, where the X is
    // checked; a result above 0 is required before drawing.
    ASSERT_GT(Call(F_PhysicsJointRevoluteCreate, pivot, {double(pivot->i_id), double(box->i_id), 32, 16, 0, 0, 0, 0, 0, 0, 0}), 0);
    Draw_Color = 0xFF0000FFu;
    Call(F_PhysicsDrawDebug, box);
    Show("/tmp/vx_physics_debug_body.png");
    // The outline in the current colour, hollow inside.
    EXPECT_EQ(At(24, 40), kRed);
    EXPECT_EQ(At(32, 40), kNone);
    // The X: both diagonals through the anchor, nothing straight beside it.
    for (auto [x, y] : {std::pair{30, 14}, {31, 15}, {32, 16}, {33, 17}, {30, 17}, {31, 16}, {32, 15}, {33, 14}})
        EXPECT_EQ(At(x, y), kRed) << x << "," << y;
    // The arms reach two pixels from the anchor; three pixels away, straight above or beside it,
    // nothing is drawn.
    EXPECT_EQ(At(32, 13), kNone);
    EXPECT_EQ(At(35, 16), kNone);
}

TEST_F(DebugDraw, ParticlesDrawAsSpriteFramesByTypeAndCategory)
{
    std::vector<uint32_t> texels(4 * 4, 0xFFFFFFFFu);
    // A white 4x4 texture of 64 bytes, so a particle's own colour shows through unchanged.
    const int texture = GR_Texture_Create_And_Fill(4, 4, texels.data(), 4 * 4 * 4, 6);
    ASSERT_GE(texture, 0);
    VXTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)};
    VXTPageEntry* frames[1] = {&entry};
    CSprite sprite;
    sprite.m_numb = 1;
    sprite.m_width = sprite.m_height = 4;
    // With origin 2 each particle's 4x4 quad covers x-2 to x+1: water at (10, 10) lights 8 to 11
    // on each axis.
    sprite.m_xorigin = sprite.m_yorigin = 2;
    sprite.m_ppTPE = frames;
    // Water in red at (10, 10), a wall particle in green at (30, 10) of category 5.
    m_world->CreateParticle(kParticleWater, 10, 10, 0, 0, 0x0000FF, 1, 0);
    m_world->CreateParticle(kParticleWall, 30, 10, 0, 0, 0x00FF00, 1, 5);
    // Type 0 and category 0 draw only the water; the wall particle at (30, 10) stays dark.
    m_world->DrawParticles(0, 0, &sprite, 0);
    Show("/tmp/vx_physics_particles_water.png");
    EXPECT_EQ(At(9, 9), kRed);
    EXPECT_EQ(At(8, 8), kRed);
    EXPECT_EQ(At(12, 12), kNone);
    EXPECT_EQ(At(30, 10), kNone);
    Clear();
    // Wall type with category 5 draws only the wall particle, in its own green.
    m_world->DrawParticles(kParticleWall, 5, &sprite, 3);
    Show("/tmp/vx_physics_particles_wall.png");
    EXPECT_EQ(At(30, 10), 0xFF00FF00u);
    EXPECT_EQ(At(10, 10), kNone);  // category 0 is not category 5
    Clear();
    // Scale 2 makes the quad 8x8 with origin 4: water covers 6 to 13, the wall 26 to 33. The
    // colour 0xFF0000 replaces each particle's own and reads back as kBlue.
    m_world->DrawParticlesExt(kParticleWall, 0, &sprite, 0, 2, 2, 0, 0xFF0000, 1);
    Show("/tmp/vx_physics_particles_ext.png");
    EXPECT_EQ(At(7, 7), kBlue);  // twice the size, one colour for all
    EXPECT_EQ(At(13, 13), kBlue);
    EXPECT_EQ(At(33, 12), kBlue);
    EXPECT_EQ(At(14, 14), kNone);
    // Detaches the stack-held frame array from the sprite before the texture is freed.
    sprite.m_ppTPE = nullptr;
    GR_Texture_Free(texture);
}

}  // namespace
}  // namespace phystest
