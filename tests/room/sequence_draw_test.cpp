// Sequence elements drawn by the layer pass: the frame a graphic track shows, nodes paired with
// visible tracks, nested sequences on their local head, and clip masks through the stencil.
#include "room/room_draw_fixture.h"

#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/viewport.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "sequence/seq_player.h"
#include "value/gc_collect.h"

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
        SequencePlayer_Init();
        vxdf::Room r;
        r.width = r.height = 64;
        r.colour = 0x000000;
        vxdf::RoomLayer layer;
        layer.id = 1;
        layer.kind = 2;
        layer.depth = 0;
        layer.name = "Instances";
        r.layers = {layer};
        Start({insttest::Obj("o")}, r);
        GR_D3D_Set_View_Port(0, 0, 64, 64);
        GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
        // Frames per game frame: the local time is the head itself.
        m_sprites[kQuadrants]->m_playbackspeed = 1.0f;
        m_sprites[kQuadrants]->m_playbackspeedtype = 1;
    }
    void TearDown() override
    {
        if (m_room != nullptr) CLayerManager::CleanRoomLayerRuntimeData(m_room);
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

}  // namespace
