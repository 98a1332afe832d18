// Particles drawn under the offscreen driver and read back. Square particles (shape 2) cover their
// whole quad, so a pixel tells which particle was drawn last over it.
#include "draw/draw_fixture.h"
#include "particle/particle_draw.h"
#include "particle/particle_effects.h"
#include "particle/particle_fixture.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/rom_disk.h"

namespace {

class ParticleDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        m_wasOstrel = g_isOstrel;
        g_isOstrel = true;
        INITIALIZE_Particle_Main();
        RomDisk::Init(RomDisk::BuiltinTable());
        if (g_ParticleTextures[2] == nullptr) Part_CreateTextures();
        InitRandom(0);
    }
    void TearDown() override
    {
        INITIALIZE_Particle_Main();
        g_isOstrel = m_wasOstrel;
        DrawTarget::TearDown();
    }
    // A square of the given colour and size (in 64-pixel units) that neither moves nor wiggles.
    static int Square(uint32_t colour, float size)
    {
        const int t = ParticleType_Create();
        ParticleType_Shape(t, 2);
        ParticleType_Size(t, size, size, 0, 0);
        ParticleType_Color1(t, colour);
        return t;
    }
    static RParticle& Last(int ps, int e)
    {
        DynamicArrayOfRParticle& a = partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)]->particles;
        return a.slots[static_cast<size_t>(a.count - 1)];
    }
    static uint32_t Rgb(int x, int y) { return At(x, y) & 0xFFFFFF; }

    bool m_wasOstrel = false;
};

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

}  // namespace

TEST_F(ParticleDraw, EmittersInIndexOrderNewestFirstWithinEach)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_DrawOrder(ps, false);
    const int e0 = ParticleSystem_Emitter_Create(ps), e1 = ParticleSystem_Emitter_Create(ps);
    // Emitter 0: red (old) then green (new), both over the left half; emitter 1: blue over the right.
    ParticleSystem_AddParticles(ps, e0, Square(kRed, 0.25f), 1, false, 0, 16, 32);
    ParticleSystem_AddParticles(ps, e0, Square(kGreen, 0.25f), 1, false, 0, 16, 32);
    ParticleSystem_AddParticles(ps, e1, Square(kBlue, 0.25f), 1, false, 0, 24, 32);
    ParticleSystem_AddParticles(ps, e0, Square(kGreen, 0.25f), 1, false, 0, 24, 32);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
    Show("/tmp/particle_order.png");
    EXPECT_EQ(Rgb(12, 32), kRed);   // the oldest is drawn last within its emitter
    EXPECT_EQ(Rgb(28, 32), kBlue);  // emitter 1 after all of emitter 0
}

TEST_F(ParticleDraw, DisabledEmittersAreNotDrawnDrainingOnesAre)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int e0 = ParticleSystem_Emitter_Create(ps), e1 = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_AddParticles(ps, e0, Square(kRed, 0.25f), 1, false, 0, 16, 16);
    ParticleSystem_AddParticles(ps, e1, Square(kGreen, 0.25f), 1, false, 0, 48, 48);
    partsystems[static_cast<size_t>(ps)]->emitters[0]->enabled = false;
    ParticleSystem_Emitter_Destroy(ps, e1);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(Rgb(16, 16), 0u);
    EXPECT_EQ(Rgb(48, 48), kGreen);
}

TEST_F(ParticleDraw, SizeWiggleFollowsAgeAndSeed)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = Square(kRed, 0.5f);
    ParticleType_Size(t, 0.5f, 0.5f, 0, 0.25f);
    ParticleSystem_Particles_Create(ps, 32, 32, t, 1);
    RParticle& p = Last(ps, 0);
    p.seed = 0;
    p.life = 100;
    // Age 0: 0.25 smaller, a 16-pixel square; age 4: no change, 32 pixels.
    for (int age : {0, 4}) {
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        p.age = age;
        ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        const int half = age == 0 ? 8 : 16;
        EXPECT_EQ(Rgb(32 - half, 32), kRed) << age;
        EXPECT_EQ(Rgb(32 - half - 1, 32), 0u) << age;
        EXPECT_EQ(Rgb(32 + half - 1, 32), kRed) << age;
        EXPECT_EQ(Rgb(32 + half, 32), 0u) << age;
    }
}

TEST_F(ParticleDraw, DrawColourTintsAndAlphaScales)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create(ps, 32, 32, Square(0xFFFFFF, 0.5f), 1);
    ParticleSystem_Draw(ps, kRed, 0.5f);
    Show("/tmp/particle_tint.png");
    const uint32_t c = At(32, 32);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 2);
    EXPECT_EQ((c >> 8) & 0xFFFF, 0u);
}

TEST_F(ParticleDraw, AdditiveTypesSwitchBlendingAndPutItBack)
{
    const unsigned before[4] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                                g_States.GetRenderState(eRS_SrcBlendAlpha), g_States.GetRenderState(eRS_DestBlendAlpha)};
    const int ps = ParticleSystem_Create(-1, false);
    const int additive = Square(0x404040, 0.25f);
    ParticleType_Blend(additive, true);
    const int normal = Square(0x404040, 0.25f);
    // Two additive squares over each other add up; a normal one then covers its own place only.
    ParticleSystem_Particles_Create(ps, 16, 32, additive, 2);
    ParticleSystem_Particles_Create(ps, 48, 32, normal, 1);
    ParticleSystem_Particles_Create(ps, 48, 32, additive, 1);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
    Show("/tmp/particle_additive.png");
    EXPECT_EQ(Rgb(16, 32), 0x808080u);
    EXPECT_EQ(Rgb(48, 32), 0x808080u);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), before[0]);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), before[1]);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlendAlpha), before[2]);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlendAlpha), before[3]);
}

TEST_F(ParticleDraw, AShapeOutsideTheTableStopsItsEmitter)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create(ps, 16, 16, Square(kRed, 0.25f), 1);
    const int bad = Square(kGreen, 0.25f);
    ParticleType_Shape(bad, 20);
    ParticleSystem_Particles_Create(ps, 32, 32, bad, 1);
    ParticleSystem_Particles_Create(ps, 48, 48, Square(kBlue, 0.25f), 1);
    const int other = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_AddParticles(ps, other, Square(kGreen, 0.25f), 1, false, 0, 48, 16);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(Rgb(16, 16), kRed);
    EXPECT_EQ(Rgb(32, 32), 0u);
    EXPECT_EQ(Rgb(48, 48), 0u);
    EXPECT_EQ(Rgb(48, 16), kGreen);
}

TEST_F(ParticleDraw, SystemPositionOffsetsEveryParticle)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create(ps, 8, 8, Square(kRed, 0.125f), 1);
    ParticleSystem_Position(ps, 40, 40);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(Rgb(8, 8), 0u);
    EXPECT_EQ(Rgb(48, 48), kRed);
}

// Every effect at its three sizes, a few steps in, each in its own picture for a person to look at.
TEST_F(ParticleDraw, EffectsAtTheirThreeSizes)
{
    CRoom room;
    room.m_width = 64;
    room.m_height = 64;
    room.m_speed = 30;
    CRoom* was = Run_Room;
    Run_Room = &room;
    for (int kind = 0; kind < EFFECT_KINDS; ++kind) {
        std::vector<uint8_t> strip;
        for (int size = 0; size < 3; ++size) {
            Graphics::Clear(0xFF202020u, 1.0f, 0, eClear_Colour);
            Effect_Clear();
            InitRandom(static_cast<uint32_t>(kind));
            Effect_Create(false, kind, 32, 32, size, 0xFFC080);
            const int ps = ps_above;
            ASSERT_GT(ParticleSystem_Particles_Count(ps), 0) << kind;
            for (int step = 0; step < 4; ++step) ParticleSystem_Update(ps);
            ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
            Graphics::Flush();
            const std::vector<uint8_t> shot = testsupport::ReadPixels(0, 0, 64, 64);
            if (strip.empty()) strip.resize(64 * 64 * 4 * 3);
            for (int row = 0; row < 64; ++row)
                std::copy_n(&shot[row * 64 * 4], 64 * 4, &strip[(row * 3 + size) * 64 * 4]);
        }
        const std::string name = "/tmp/particle_effect_" + std::to_string(kind) + ".png";
        testsupport::SavePNG(name.c_str(), strip, 64 * 3, 64);
    }
    Run_Room = was;
}

// The room's layer pass draws a system under its element's place, colour and alpha.
TEST_F(ParticleDraw, LayerElementsDrawTheirSystem)
{
    CRoom* was = Run_Room;
    Run_Room = Room_Data(Room_Add());
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create(ps, 8, 8, Square(0xFFFFFF, 0.125f), 1);
    CLayer* layer = nullptr;
    auto* element = static_cast<CLayerParticleElement*>(
        CLayerManager::GetElementFromID(Run_Room, partsystems[static_cast<size_t>(ps)]->m_elementID, &layer));
    ASSERT_NE(element, nullptr);
    element->m_x = 32;
    element->m_y = 16;
    element->m_xscale = 2;
    element->m_blend = kGreen;
    element->m_alpha = 1;
    DrawLayerParticleElement(nullptr, layer, element);
    Show("/tmp/particle_layer.png");
    EXPECT_EQ(Rgb(8, 8), 0u);
    EXPECT_EQ(Rgb(48, 24), kGreen);   // (8 x 2 + 32, 8 + 16)
    EXPECT_EQ(Rgb(41, 24), kGreen);   // 16 pixels wide from 40: twice its 8
    EXPECT_EQ(Rgb(55, 24), kGreen);
    EXPECT_EQ(Rgb(57, 24), 0u);
    EXPECT_EQ(Rgb(48, 30), 0u);
    Graphics::Clear(0, 1.0f, 0, eClear_Colour);
    ParticleSystem_AutomaticDraw(ps, false);
    DrawLayerParticleElement(nullptr, layer, element);
    Graphics::Flush();
    EXPECT_EQ(Rgb(48, 24), 0u);
    INITIALIZE_Particle_Main();
    Run_Room = was;
    Room_Free();
}

TEST(ParticleSpriteFrames, AnimationStretchedOverLife)
{
    RParticleType t;
    t.animate = true;
    t.stretch = true;
    RParticle p{};
    p.life = 10;
    std::vector<int> shown;
    for (p.age = 0; p.age < 10; ++p.age) shown.push_back(Particle_SpriteFrame(p, t, 5));
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
    t.stretch = false;
    p.age = 7;
    p.image = 2;
    EXPECT_EQ(Particle_SpriteFrame(p, t, 5), 9);
    t.animate = false;
    EXPECT_EQ(Particle_SpriteFrame(p, t, 5), 2);
}
