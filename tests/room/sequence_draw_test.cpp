// Sequence elements drawn by the layer pass: the frame a graphic track shows, nodes paired with
// visible tracks, nested sequences on their local head, and clip masks through the stencil.
#include "room/room_draw_fixture.h"

#include <cstring>

#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/viewport.h"
#include "instance/instance.h"
#include "instance/sprite_frames_hook.h"
#include "particle/particle_asset.h"
#include "particle/particle_draw.h"
#include "particle/particle_layers.h"
#include "particle/particle_type.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "runner/main_loop.h"
#include "runner/rom_disk.h"
#include "sequence/seq_player.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite_table.h"
#include "value/gc_collect.h"
#include "value/ref_string.h"

using namespace roomdrawtest;

namespace {

class SequenceDraw : public RoomDraw {
protected:
    void SetUp() override
    {
        RoomDraw::SetUp();
        if (IsSkipped()) return;
        m_gc = g_fGarbageCollection;
        g_fGarbageCollection = false;
        StartSequenceRoom();
        // Frames per game frame: the local time is the head itself.
        m_sprites[kQuadrants]->m_playbackspeed = 1.0f;
        m_sprites[kQuadrants]->m_playbackspeedtype = 1;
    }
    void TearDown() override
    {
        if (m_room != nullptr) CLayerManager::CleanRoomLayerRuntimeData(m_room);
        // The sprites' sequences belong to the sequence table, which goes first.
        for (auto& sprite : m_sprites) sprite->m_sequence = nullptr;
        FINALIZE_Sequence_Main();
        g_fGarbageCollection = m_gc;
        RoomDraw::TearDown();
    }

    CSequence* NewSequence(float length)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_length = length;
        s->m_playbackSpeed = 1.0f;
        s->m_playbackSpeedType = SEQUENCE_SPEED_PER_GAME_FRAME;
        return s;
    }
    // A graphic track showing sprite from `at` for `length` frames, placed at (x, y).
    static CSequenceGraphicTrack* Graphic(int sprite, float at, float length, float x, float y)
    {
        auto* t = new CSequenceGraphicTrack();
        auto* channels = new CKeyChannelMap<CGraphicTrackKey*>();
        auto* key = new CGraphicTrackKey();
        key->m_spriteIndex = sprite;
        channels->Insert(0, key);
        t->Keyframes()->AddKeyframe(at, length, false, false, channels);
        if (x != 0.0f || y != 0.0f) t->AddSubTrack(Real(eT_Position, {x, y}));
        return t;
    }
    static CSequenceRealTrack* Real(int builtin, std::initializer_list<float> values)
    {
        auto* t = new CSequenceRealTrack();
        t->m_builtinName = builtin;
        auto* channels = new CKeyChannelMap<CRealTrackKey*>();
        int c = 0;
        for (float v : values) {
            auto* k = new CRealTrackKey();
            k->m_value = v;
            channels->Insert(c++, k);
        }
        t->Keyframes()->AddKeyframe(0, 1000, false, false, channels);
        return t;
    }
    CLayerSequenceElement* Place(CSequence* s, float head)
    {
        CLayer* layer = CLayerManager::GetLayerFromName(m_room, "Instances");
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = s->m_id;
        e->m_headPosition = head;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(m_room, layer, e, false);
        CLayerManager::BuildElementRuntimeData(m_room, layer, e);
        g_SequenceManager.GetInstanceFromID(e->m_instanceIndex)->m_paused = true;
        return e;
    }
    void Draw()
    {
        // A paused element is evaluated once, then drawn from its nodes.
        UpdateInstancesForRoom(m_room);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_DepthStencil);
        const tagVXRECT all = {0, 0, 64, 64};
        DrawRoomLayers(&all);
    }
    // A sequence of `count` sprite-frames keys, frame i at first + 2i for 2 frames, played at 1
    // frame a second.
    CSequence* FramesSequence(int count, float first)
    {
        CSequence* s = NewSequence(first + 2.0f * static_cast<float>(count));
        s->m_playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
        auto* track = new CSequenceSpriteFramesTrack();
        for (int i = 0; i < count; ++i) {
            auto* channels = new CKeyChannelMap<CSpriteFramesTrackKey*>();
            auto* frame = new CSpriteFramesTrackKey();
            frame->m_imageIndex = i;
            channels->Insert(0, frame);
            track->Keyframes()->AddKeyframe(first + 2.0f * static_cast<float>(i), 2, false, false, channels);
        }
        s->AddTrack(track);
        return s;
    }
    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* e)
    {
        return g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    }
    // Moves a paused element's head the way the layer built-ins do: the next pass evaluates it.
    static void Move(CLayerSequenceElement* e, float head)
    {
        InstanceOf(e)->m_headPosition = head;
        e->m_dirtyflags |= 0x4000000;
    }
    bool m_gc = false;
};

TEST_F(SequenceDraw, GraphicTracksPickTheirFrame)
{
    // Quadrant frames: 0 red, 1 green, 2 blue, 3 white. A sprite playing backwards at local time
    // 1 is at frame -1 (3); forwards at 9, frame 1; an image index of 7 shows 3 and -2 shows 0.
    CSequence* back = NewSequence(20);
    back->AddTrack(Graphic(kQuadrants, 0, 20, 0, 0));
    CSequence* forward = NewSequence(20);
    forward->AddTrack(Graphic(kQuadrants, 0, 20, 16, 0));
    CSequence* seven = NewSequence(20);
    CSequenceGraphicTrack* g7 = Graphic(kQuadrants, 0, 20, 32, 0);
    g7->AddSubTrack(Real(eT_ImageIndex, {7}));
    seven->AddTrack(g7);
    CSequence* below = NewSequence(20);
    CSequenceGraphicTrack* g2 = Graphic(kQuadrants, 0, 20, 48, 0);
    g2->AddSubTrack(Real(eT_ImageIndex, {-2}));
    below->AddTrack(g2);
    Place(forward, 9);
    Place(seven, 0);
    Place(below, 0);
    m_sprites[kQuadrants]->m_playbackspeed = -1.0f;
    Place(back, 1);
    // The sprite's speed is read while drawing: draw the backwards one alone first.
    Draw();
    EXPECT_EQ(At(3, 3), kWhite);
    m_sprites[kQuadrants]->m_playbackspeed = 1.0f;
    Draw();
    Expect("/tmp/vx_seqdraw_frames.png", {{19, 3, kGreen}, {35, 3, kWhite}, {51, 3, kRed}});
}

TEST_F(SequenceDraw, HiddenTrackLeavesItsNodeToTheNext)
{
    CSequence* s = NewSequence(20);
    CSequenceGraphicTrack* hidden = Graphic(kWhole, 0, 20, 0, 0);
    CSequenceGraphicTrack* shown = Graphic(kWhole, 0, 20, 24, 8);
    s->AddTrack(shown);
    s->AddTrack(hidden);  // newest: first in the list
    hidden->setVisible(false);
    Place(s, 0);
    Draw();
    Expect("/tmp/vx_seqdraw_hidden.png", {{2, 2, kBlack}, {26, 10, kRed}, {38, 22, kWhite}});
}

TEST_F(SequenceDraw, NestedSequencesDrawOnTheirLocalHead)
{
    // The nested sequence moves its sprite 10 pixels a frame: at local head 0.7 it stands at 7.
    CSequence* inner = NewSequence(5);
    CSequenceGraphicTrack* moving = Graphic(kWhole, 0, 5, 0, 0);
    auto* x = new CSequenceRealTrack();
    x->m_builtinName = eT_Position;
    x->m_interpolation = 1;
    for (float at : {0.0f, 5.0f}) {
        auto* channels = new CKeyChannelMap<CRealTrackKey*>();
        auto* kx = new CRealTrackKey();
        kx->m_value = at * 10.0f;
        channels->Insert(0, kx);
        channels->Insert(1, new CRealTrackKey());
        x->Keyframes()->AddKeyframe(at, 1, false, false, channels);
    }
    moving->AddSubTrack(x);
    inner->AddTrack(moving);
    auto nest = [&](float key) {
        CSequence* outer = NewSequence(20);
        auto* t = new CSequenceSequenceTrack();
        auto* channels = new CKeyChannelMap<CSequenceTrackKey*>();
        auto* k = new CSequenceTrackKey();
        k->m_sequenceID = inner->m_id;
        channels->Insert(0, k);
        t->Keyframes()->AddKeyframe(key, 5, false, false, channels);
        outer->AddTrack(t);
        return outer;
    };
    Place(nest(10), 10.7f);
    CLayerSequenceElement* late = Place(nest(10.5f), 10.7f);
    late->m_y = 32;
    Draw();
    Expect("/tmp/vx_seqdraw_nested.png", {{6, 2, kBlack}, {8, 2, kRed}, {22, 14, kWhite}, {8, 34, kBlack}});
}

TEST_F(SequenceDraw, ClipMasksDrawTheSubjectOnlyWhereTheMaskDrew)
{
    // Mask: the 16 x 16 sprite at (8, 8); subject: the same sprite at (16, 16). Only the overlap
    // (16..24) shows, in the subject's colours.
    CSequence* s = NewSequence(20);
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    mask->AddSubTrack(Graphic(kWhole, 0, 20, 8, 8));
    subject->AddSubTrack(Graphic(kWhole, 0, 20, 16, 16));
    clip->AddSubTrack(subject);
    clip->AddSubTrack(mask);
    s->AddTrack(clip);
    Place(s, 0);
    Draw();
    Expect("/tmp/vx_seqdraw_clip.png", {{10, 10, kBlack}, {17, 17, kRed}, {23, 23, kRed}, {26, 26, kBlack}});
}

TEST_F(SequenceDraw, ScaledNineSliceSpritesKeepTheirBorders)
{
    // An 8-pixel left border (red) and nothing else: scaled twice, the border stays 8 wide and the
    // stretched rest (the green half) covers from there on; without slices red reaches 16.
    CNineSliceData* slice = new CNineSliceData();
    slice->m_left = 8;
    slice->m_enabled = true;
    Sprite_SetNineSliceData(m_sprites[kWhole].get(), slice);
    CSequence* s = NewSequence(20);
    CSequenceGraphicTrack* g = Graphic(kWhole, 0, 20, 0, 0);
    g->AddSubTrack(Real(eT_Scale, {2, 2}));
    s->AddTrack(g);
    Place(s, 0);
    Draw();
    Expect("/tmp/vx_seqdraw_nineslice.png", {{4, 4, kRed}, {12, 4, kGreen}, {30, 4, kGreen}, {33, 4, kBlack}});
    // The second frame draws from the cached triangles.
    Draw();
    Expect("/tmp/vx_seqdraw_nineslice_frame2.png", {{4, 4, kRed}, {12, 4, kGreen}, {30, 4, kGreen}, {33, 4, kBlack}});
    slice->m_enabled = false;
    Draw();
    EXPECT_EQ(At(12, 4), kRed);
    m_sprites[kWhole]->m_pNineSlice = nullptr;
    delete slice;
}

TEST_F(SequenceDraw, WrappedTextLargerThanItsFrameIsClippedToIt)
{
    // A 16 x 24 frame at (8, 8): wrapped text that overflows it (four lines of a word wider than
    // the frame) is cut at 8 + 16 + 1 and 8 + 24 + 1; the same text unwrapped is not cut.
    auto place = [&](bool wrap, float y) {
        CSequence* s = NewSequence(20);
        auto* text = new CSequenceTextTrack();
        auto* channels = new CKeyChannelMap<CTextTrackKey*>();
        auto* key = new CTextTrackKey();
        key->m_pText = VXStrDup("MMMM MMMM MMMM MMMM");
        key->m_wrap = wrap;
        channels->Insert(0, key);
        text->Keyframes()->AddKeyframe(0, 20, false, false, channels);
        text->AddSubTrack(Real(eT_Position, {8, y}));
        text->AddSubTrack(Real(eT_FrameSize, {16, 24}));
        s->AddTrack(text);
        Place(s, 0);
    };
    place(true, 8);
    // The clip's stencil state must not leak into the next frame.
    for (const char* png : {"/tmp/vx_seqdraw_text_clipped.png", "/tmp/vx_seqdraw_text_clipped_frame2.png"}) {
        Draw();
        Expect(png, {});
        int inside = 0, outside = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (At(x, y) == kBlack) continue;
                (x >= 8 && x < 25 && y >= 8 && y < 33 ? inside : outside)++;
            }
        EXPECT_GT(inside, 0) << png;
        EXPECT_EQ(outside, 0) << png;
    }
    CLayerManager::CleanRoomLayerRuntimeData(m_room);
    place(false, 8);
    Draw();
    Expect("/tmp/vx_seqdraw_text_unwrapped.png", {});
    int beyond = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 25; x < 64; ++x) beyond += At(x, y) != kBlack ? 1 : 0;
    EXPECT_GT(beyond, 0);
}

TEST_F(SequenceDraw, GraphicTracksCollectTheirSpritesMessages)
{
    // The sprite's own sequence has a message at 2.5; the head moving 2 -> 3 passes it, 3 -> 4
    // does not, and a keyed image index keeps the sprite's timing out of it.
    CSequence* own = FramesSequence(4, 0);
    auto* channels = new CKeyChannelMap<CMessageEventKey*>();
    auto* message = new CMessageEventKey();
    message->m_events.push_back(VXStrDup("m"));
    channels->Insert(0, message);
    own->m_pMessageEventKeyframes->AddKeyframe(2.5f, 0.25f, false, false, channels);
    m_sprites[kQuadrants]->m_sequence = own;
    const int32_t fps = Fps;
    Fps = 60;
    const struct {
        const char* what;
        bool keyedIndex;
        int collected;
    } cases[] = {{"plain", false, 1}, {"image index keyed", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* s = NewSequence(20);
        CSequenceGraphicTrack* g = Graphic(kQuadrants, 0, 20, 0, 0);
        if (c.keyedIndex) g->AddSubTrack(Real(eT_ImageIndex, {1}));
        s->AddTrack(g);
        CLayerSequenceElement* e = Place(s, 2);
        InstanceOf(e)->m_paused = false;
        ResetSpriteMessageEvents();
        UpdateInstancesForRoom(m_room);
        EXPECT_EQ(NumSpriteMessageEvents(), c.collected);
        ResetSpriteMessageEvents();
        UpdateInstancesForRoom(m_room);
        EXPECT_EQ(NumSpriteMessageEvents(), 0);
        CLayerManager::CleanRoomLayerRuntimeData(m_room);
    }
    Fps = fps;
}

TEST_F(SequenceDraw, ImageIndexOfASequencedSpriteMovesItsSequencePosition)
{
    // Frames at 0, 2, 4 and 6, two long; the one-frame sprite's single frame sits at 4.
    m_sprites[kQuadrants]->m_sequence = FramesSequence(4, 0);
    m_sprites[kWhole]->m_sequence = FramesSequence(1, 4);
    CInstance* inst = AddOn("Instances", 0, 0, 0);
    inst->SetSpriteIndex(kQuadrants);
    const struct {
        float index, position;
    } cases[] = {{1.5f, 3}, {5.5f, 3}, {-1, 6}, {2, 4}};
    for (const auto& c : cases) {
        Instance_SetImageIndexExt(inst, c.index);
        EXPECT_FLOAT_EQ(inst->i_imageindex, c.index) << c.index;
        EXPECT_FLOAT_EQ(inst->i_sequencePos, c.position) << c.index;
    }
    // Frame 2 is past the new sprite's one frame: it starts over at its first key.
    inst->SetSpriteIndex(kWhole);
    EXPECT_FLOAT_EQ(inst->i_imageindex, 0);
    EXPECT_FLOAT_EQ(inst->i_sequencePos, 4);
    // A sprite without a sequence of its own keeps the position.
    m_sprites[kWhole]->m_sequence = nullptr;
    Instance_SetImageIndexExt(inst, 0.5f);
    EXPECT_FLOAT_EQ(inst->i_imageindex, 0.5f);
    EXPECT_FLOAT_EQ(inst->i_sequencePos, 4);
}

// ---- Particle tracks ----

class SequenceParticles : public SequenceDraw {
protected:
    void SetUp() override
    {
        SequenceDraw::SetUp();
        if (IsSkipped()) return;
        m_ostrel = g_isOstrel;
        g_isOstrel = true;
        INITIALIZE_Particle_Main();
        RomDisk::Init(RomDisk::BuiltinTable());
        if (g_ParticleTextures[2] == nullptr) Part_CreateTextures();
        // Asset 0: one burst emitter of a red 16-pixel square that lives long and stands still.
        const int type = ParticleType_Create();
        ParticleType_Shape(type, 2);
        ParticleType_Size(type, 0.25f, 0.25f, 0, 0);
        ParticleType_Color1(type, 0x0000FF);
        ParticleType_Life(type, 1000, 1000);
        RParticleEmitter burst;
        burst.mode = 1;
        burst.number = 1;
        burst.parttype = type;
        g_PSEmitters.push_back(burst);
        CParticleSystem::CreateFromWAD("ps", 0, 0, 0, {0});
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            if (m_room != nullptr) CLayerManager::CleanRoomLayerRuntimeData(m_room);
            ParticleAssets_Free();
            INITIALIZE_Particle_Main();
            g_isOstrel = m_ostrel;
        }
        SequenceDraw::TearDown();
    }
    // A particle track with keys of asset 0 at each start for its length.
    static CSequenceParticleTrack* Particles(std::initializer_list<std::pair<float, float>> keys)
    {
        auto* t = new CSequenceParticleTrack();
        for (auto [at, length] : keys) {
            auto* channels = new CKeyChannelMap<CParticleTrackKey*>();
            auto* key = new CParticleTrackKey();
            key->m_particleSystemIndex = 0;
            channels->Insert(0, key);
            t->Keyframes()->AddKeyframe(at, length, false, false, channels);
        }
        return t;
    }
    static int Systems()
    {
        int maxIndex = 0, allocated = 0;
        return CountParticleSystems(&maxIndex, &allocated);
    }
    static int SystemOf(CSequenceInstance* inst, const CSequenceBaseTrack* track)
    {
        const int p = inst->m_particles.FindPositionCheckKey(track->m_trackID);
        return p >= 0 ? inst->m_particles.m_elements[p].v : -1;
    }
    bool m_ostrel = false;
};

TEST_F(SequenceParticles, AKeyUnderTheHeadHasItsOwnSystem)
{
    CSequence* s = NewSequence(20);
    CSequenceParticleTrack* t = Particles({{0, 10}, {10, 5}});
    t->AddSubTrack(Real(eT_Position, {20, 20}));
    s->AddTrack(t);
    CLayerSequenceElement* e = Place(s, 0);
    CSequenceInstance* inst = InstanceOf(e);
    Draw();
    Expect("/tmp/vx_seqdraw_particles.png", {{20, 20, kRed}, {4, 4, kBlack}, {40, 40, kBlack}});
    ASSERT_EQ(Systems(), 1);
    const int first = SystemOf(inst, t);
    ASSERT_TRUE(ParticleSystem_Exists(first));
    EXPECT_FALSE(ParticleSystem_Get(first)->automaticdraw);
    EXPECT_FALSE(ParticleSystem_Get(first)->automaticupdate);
    // The next key replaces the system; the same key keeps it.
    ParticleSystem_Particles_Clear(first);
    Move(e, 12);
    Draw();
    EXPECT_EQ(Systems(), 1);
    EXPECT_EQ(ParticleSystem_Particles_Count(SystemOf(inst, t)), 1);
    Move(e, 13);
    Draw();
    EXPECT_EQ(Systems(), 1);
    // No key under the head: no system, nothing drawn.
    Move(e, 17);
    Draw();
    EXPECT_EQ(Systems(), 0);
    Expect("/tmp/vx_seqdraw_particles_none.png", {{20, 20, kBlack}});
    // The element's clean-up takes the system with it.
    Move(e, 0);
    Draw();
    EXPECT_EQ(Systems(), 1);
    CLayerManager::CleanRoomLayerRuntimeData(m_room);
    EXPECT_EQ(Systems(), 0);
}

TEST_F(SequenceParticles, BurstEmittersFireOnlyOnTheFrameTheHeadWraps)
{
    CSequence* s = NewSequence(4);
    s->m_loopmode = 1;
    CSequenceParticleTrack* t = Particles({{0, 4}});
    s->AddTrack(t);
    CLayerSequenceElement* e = Place(s, 0);
    CSequenceInstance* inst = InstanceOf(e);
    inst->m_paused = false;
    Draw();  // head 1; the system is made with its first burst
    const int ps = SystemOf(inst, t);
    ASSERT_TRUE(ParticleSystem_Exists(ps));
    // Heads 2, 3, then 4 wraps to 0, then 1.
    for (int expected : {1, 1, 2, 2}) {
        UpdateInstancesForRoom(m_room);
        EXPECT_EQ(ParticleSystem_Particles_Count(ps), expected) << "head " << inst->m_headPosition;
    }
}

}  // namespace
