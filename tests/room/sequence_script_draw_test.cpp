// A sequence that script code builds from nothing through the sequence built-ins and properties,
// placed with layer_sequence_create: it plays, raises its message and draws its sprite.
#include "room/room_draw_fixture.h"

#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/viewport.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "script/variable_access.h"
#include "sequence/seq_layer_builtins.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script_builtins.h"
#include "sequence/seq_script_test_support.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/ref_string.h"
#include "value/variable_names.h"

using namespace roomdrawtest;
using seqscript::Array;
using seqscript::Call;
using seqscript::Val;

namespace {

// obj.name = value, as compiled code writes a member.
void Set(const Val& obj, const char* name, const Val& value)
{
    seqscript::Set(obj.Obj(), name, value);
}

// A keyframe of kind at frame for length frames, holding the data given.
Val Keyframe(double kind, double frame, double length, std::initializer_list<Val> data)
{
    // The keyframe comes from the same built-in that script calls, and its fields are then written
    // as members. The data values become a script array in "channels", one per channel, in the
    // order given.
    Val k = Call(F_SequenceKeyframeNew, {Val(kind)});
    Set(k, "frame", Val(frame));
    Set(k, "length", Val(length));
    Set(k, "channels", Array(data));
    return k;
}

// A keyframe-data value of the given kind, aimed at one channel. The test pairs each kind with the
// keyframe of the same kind: 1 for the sprite, 3 for the position values, 15 for the message.
Val Data(double kind, double channel)
{
    Val d = Call(F_SequenceKeyframeDataNew, {Val(kind)});
    Set(d, "channel", Val(channel));
    return d;
}

class SequenceFromScript : public RoomDraw {
protected:
    void SetUp() override
    {
        RoomDraw::SetUp();
        if (IsSkipped()) return;
        // Script errors become exceptions here, so a failing built-in stops the test at the call
        // that failed.
        testsupport::ScriptErrorsThrow();
        // The collector stays off for the whole test, and TearDown puts the saved setting back.
        m_gc = g_fGarbageCollection;
        g_fGarbageCollection = false;
        StartSequenceRoom();
    }
    void TearDown() override
    {
        // Runtime data for the room's layers is cleaned before the sequence system is finalized,
        // the same order the other sequence fixture uses.
        if (m_room != nullptr) CLayerManager::CleanRoomLayerRuntimeData(m_room);
        ResetMessageEvents();
        FINALIZE_Sequence_Main();
        g_fGarbageCollection = m_gc;
        RoomDraw::TearDown();
    }
    // One game frame: update the room's instances, clear colour, depth and stencil, then draw
    // every layer over the full 64 x 64 view.
    void Frame()
    {
        UpdateInstancesForRoom(m_room);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_DepthStencil);
        const tagVXRECT all = {0, 0, 64, 64};
        DrawRoomLayers(&all);
    }
    bool m_gc = false;
};

TEST_F(SequenceFromScript, PlaysRaisesItsMessageAndDraws)
{
    Val seq = Call(F_SequenceCreate, {});
    Set(seq, "length", Val(30.0));
    Set(seq, "playbackSpeed", Val(1.0));
    Set(seq, "playbackSpeedType", Val(1.0));
    Set(seq, "loopmode", Val(1.0));

    // A graphic track showing the whole 16 x 16 sprite, moved by a position sub-track.
    Val sprite = Data(1, 0);
    Set(sprite, "spriteIndex", Val(static_cast<double>(kWhole)));
    Val graphic = Call(F_SequenceTrackNew, {Val(1.0)});
    Set(graphic, "name", Val("picture"));
    Set(graphic, "keyframes", Array({Keyframe(1, 0, 30, {sprite})}));
    Val x = Data(3, 0), y = Data(3, 1);
    Set(x, "value", Val(16.0));
    Set(y, "value", Val(8.0));
    Val position = Call(F_SequenceTrackNew, {Val(3.0)});
    Set(position, "name", Val("position"));
    Set(position, "keyframes", Array({Keyframe(3, 0, 30, {x, y})}));
    Set(graphic, "tracks", Array({position}));
    Set(seq, "tracks", Array({graphic}));

    Val message = Data(15, 0);
    Set(message, "events", Array({Val("hello")}));
    Set(seq, "messageEventKeyframes", Array({Keyframe(15, 2, 0, {message})}));

    // The element is placed at (8, 0) and the position track adds (16, 8). The 16 x 16 sprite
    // therefore covers x 24..40 and y 8..24, which is where the quadrant checks below look.
    const Val element = Call(F_LayerSequenceCreate, {Val("Instances"), Val(8.0), Val(0.0), seq});
    // A negative result is taken as failure, so any valid element id is 0 or more.
    ASSERT_GE(element.v.val, 0);
    auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(m_room, static_cast<int>(element.v.val), nullptr));
    ASSERT_NE(e, nullptr);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);

    Frame();
    Expect("/tmp/vx_seqscript_frame1.png", {{3, 3, kBlack}, {27, 11, kRed}, {35, 11, kGreen}, {27, 19, kBlue}, {35, 19, kWhite}, {44, 12, kBlack}});
    int messages = 0;
    // Events raised by the first Frame are not reset before this loop, so the count covers all
    // five frames. The message key at frame 2 is crossed exactly once in that time.
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
        messages += NumMessageEvents();
        ResetMessageEvents();
    }
    EXPECT_EQ(messages, 1);
    EXPECT_GT(instance->m_headPosition, 3.0f);
    // The position key spans all 30 frames, so the sprite has not moved and (20, 11), left of it,
    // stays black.
    Expect("/tmp/vx_seqscript_frame5.png", {{27, 11, kRed}, {35, 19, kWhite}, {20, 11, kBlack}});
}

}  // namespace
