// Playing sequences on layer elements: wrapping, head advance, forced and skipped evaluations,
// the room's own sequences, the node tree, messages and moments, and the layer built-ins.
#include "sequence/seq_fixture_player.h"

#include <string>

#include "builtin/builtin_call.h"
#include "ds/ds_map.h"
#include "script/arg_getters.h"
#include "ds/ds_services.h"
#include "script/event_data.h"
#include "sequence/seq_layer_builtins.h"
#include "support/script_error.h"
#include "value/script_ref.h"

using namespace seqtest;
using namespace builtintest::names;
using builtintest::CallArgs;

namespace {

// The wrapping rules need only the collector mode and no room.
class SequenceWrapping : public CollectorMode {};

TEST_F(SequenceWrapping, ModesMoveHeadAndDirection)
{
    struct Case {
        int mode;
        float length, head, dir;
        float wantHead, wantDir;
        bool finished, wrapped;
    };
    // Each row is mode, length, head, dir, wanted head, wanted dir, finished, wrapped. Mode 0
    // clamps at the ends and finishes (61→60, -1→0), but a head exactly on an end is not finished.
    // Mode 2 reflects and flips direction (12→8, -3→3). Mode 1 wraps modulo the length (-1→9,
    // 25→5). Mode 7 leaves everything as it was.
    const Case cases[] = {
        {0, 60, 61, 1, 60, 1, true, true},   {0, 60, -1, -1, 0, -1, true, true}, {0, 60, 0, 1, 0, 1, false, false},
        {0, 60, 60, -1, 60, -1, false, false}, {2, 10, 12, 1, 8, -1, false, true}, {2, 10, -3, -1, 3, 1, false, true},
        {1, 10, -1, 1, 9, 1, false, true},     {1, 10, 25, 1, 5, 1, false, true},   {1, 10, 4, 1, 4, 1, false, false},
        {7, 10, 25, 1, 25, 1, false, false},
    };
    CSequence* s = g_SequenceManager.GetNewSequence();
    for (const Case& c : cases) {
        s->m_loopmode = c.mode;
        s->m_length = c.length;
        float head = c.head, dir = c.dir;
        // Finished starts true and wrapped starts false, so the rows that expect finished false
        // show the function writes it even when the head is in range or the mode is unknown.
        bool finished = true, wrapped = false;
        HandleSequenceWrapping(s, &head, &dir, &finished, &wrapped);
        EXPECT_EQ(head, c.wantHead) << c.mode << " " << c.head;
        EXPECT_EQ(dir, c.wantDir) << c.mode << " " << c.head;
        EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
        EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
    }
}

class Playback : public PlayerRoom {};

// Three instances outgrow the table and bring its capacity to 4. Freeing slot 1 empties it and the
// next instance takes id 1 again, so the count is back to 3. Ids -1 and 4 are outside the table
// and give null.
TEST_F(Playback, InstanceTableDoublesAndReusesSlots)
{
    CSequenceInstance* a = g_SequenceManager.GetNewInstance();
    CSequenceInstance* b = g_SequenceManager.GetNewInstance();
    CSequenceInstance* c = g_SequenceManager.GetNewInstance();
    EXPECT_EQ(g_SequenceManager.m_maxInstances, 4);
    EXPECT_EQ(b->m_id, 1);
    g_SequenceManager.FreeInstance(b);
    EXPECT_EQ(g_SequenceManager.GetInstanceFromID(1), nullptr);
    EXPECT_EQ(g_SequenceManager.GetNewInstance()->m_id, 1);
    EXPECT_EQ(g_SequenceManager.GetInstanceFromID(-1), nullptr);
    EXPECT_EQ(g_SequenceManager.GetInstanceFromID(4), nullptr);
    EXPECT_EQ(g_SequenceManager.m_numInstances, 3);
    (void)a, (void)c;
}

// Both sequences run at speed 30. Counted per second at the 60 fps set by PlayerRoom, that is 30 /
// 60 = 0.5 per update, and counted per game frame it is 30 per update. A length of 100 keeps both
// heads from wrapping.
TEST_F(Playback, HeadAdvancesBySpeedType)
{
    CSequence* perSecond = NewSequence(100, 0, 30, SEQUENCE_SPEED_PER_SECOND);
    CSequence* perFrame = NewSequence(100, 0, 30, SEQUENCE_SPEED_PER_GAME_FRAME);
    CLayerSequenceElement* a = Place(perSecond);
    CLayerSequenceElement* b = Place(perFrame);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(InstanceOf(a)->m_headPosition, 0.5f);
    EXPECT_EQ(InstanceOf(b)->m_headPosition, 30.0f);
    EXPECT_TRUE(InstanceOf(a)->m_setUp);

    // Speed scale 0: the head stands, the tracks are updated but not evaluated again.
    auto* graphic = new CSequenceGraphicTrack();
    perFrame->AddTrack(graphic);
    InstanceOf(b)->m_speedScale = 0.0f;
    UpdateInstancesForRoom(&m_room);
    TrackEvalNode* node = InstanceOf(b)->m_pActiveTracks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_eval.lastHead, 30.0f);
    // A sentinel in the node's evaluated x shows whether the next update evaluates the track
    // again.
    node->m_eval.x = 77.0f;
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(InstanceOf(b)->m_headPosition, 30.0f);
    EXPECT_EQ(node->m_eval.x, 77.0f) << "not evaluated again";
}

TEST_F(Playback, PausedFinishedAndForcedEvaluations)
{
    CSequence* s = NewSequence(10, 0, 4);
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* i = InstanceOf(e);
    i->m_paused = true;
    UpdateInstancesForRoom(&m_room);
    EXPECT_TRUE(i->m_setUp) << "a paused instance is set up once";
    EXPECT_EQ(i->m_headPosition, 0.0f);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(i->m_headPosition, 0.0f);

    i->m_paused = false;
    // At speed 4 and length 10, three updates give 4, 8 and then 12, which mode 0 clamps to 10 and
    // marks finished. A further update leaves the head at 10.
    for (int k = 0; k < 3; ++k) UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(i->m_headPosition, 10.0f);
    EXPECT_TRUE(i->m_finished);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(i->m_headPosition, 10.0f);

    // Moving a finished head forces one evaluation, which clears finished; it plays on from there.
    CallArgs(F_LayerSequenceHeadPos, {e->m_id, 3});
    EXPECT_EQ(e->m_dirtyflags, 0x4000000u);
    UpdateInstancesForRoom(&m_room);
    EXPECT_FALSE(i->m_finished);
    EXPECT_EQ(e->m_dirtyflags, 0u);
    UpdateInstancesForRoom(&m_room);
    // The forced evaluation left the head at 3, and this update adds the speed of 4 to reach 7.
    EXPECT_EQ(i->m_headPosition, 7.0f);

    // A paused element whose head moved is evaluated once and stays paused.
    auto* graphic = new CSequenceGraphicTrack();
    s->AddTrack(graphic);
    // Pausing and then moving the head makes one evaluation at head 2, after which the instance
    // stays paused and the head does not advance.
    CallArgs(F_LayerSequencePause, {e->m_id});
    CallArgs(F_LayerSequenceHeadPos, {e->m_id, 2});
    UpdateInstancesForRoom(&m_room);
    ASSERT_NE(i->m_pActiveTracks, nullptr);
    EXPECT_EQ(i->m_pActiveTracks->m_eval.lastHead, 2.0f);
    EXPECT_TRUE(i->m_paused);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(i->m_headPosition, 2.0f);

    // An element whose sequence does not exist is set up and then left alone.
    CLayerSequenceElement* none = Place(nullptr);
    UpdateInstancesForRoom(&m_room);
    EXPECT_TRUE(InstanceOf(none)->m_setUp);
}

TEST_F(Playback, RoomSequenceBlockMakesOneLayer)
{
    // Three sequences are created so that index 2 exists.
    for (int k = 0; k < 3; ++k) NewSequence(10);
    const int none[] = {1};
    // A count of 0 means the list is not read, so no "Sequence" layer is made.
    BuildRoomSequences(&m_room, none, 0);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&m_room, "Sequence"), nullptr);
    const int list[] = {-1, 2};
    // Of {-1, 2}, the -1 entry adds no element. Sequence 2 gets one element, which has no instance
    // (-1) and no runtime data built yet.
    BuildRoomSequences(&m_room, list, 2);
    CLayer* layer = CLayerManager::GetLayerFromName(&m_room, "Sequence");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->m_elements.m_Count, 1);
    const auto* e = static_cast<CLayerSequenceElement*>(layer->m_elements.m_pFirst);
    EXPECT_EQ(e->m_sequenceIndex, 2);
    EXPECT_EQ(e->m_instanceIndex, -1);
    EXPECT_FALSE(e->m_bRuntimeDataInitialised);
}

// The rooms load before the sequences: a room keeps its record's list and lays it out when the
// rooms are prepared, once the sequences exist.
TEST_F(Playback, RoomSequencesWaitForTheSequencesToLoad)
{
    m_room.m_pendingSequences = {0, 2};
    for (int k = 0; k < 3; ++k) NewSequence(10);
    // Building the pending list lays out both sequences on one "Sequence" layer and empties the
    // list, so the second call finds nothing left to lay out.
    m_room.BuildPendingSequences();
    CLayer* layer = CLayerManager::GetLayerFromName(&m_room, "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_elements.m_Count, 2);
    EXPECT_TRUE(m_room.m_pendingSequences.empty());
    m_room.BuildPendingSequences();
    EXPECT_EQ(layer->m_elements.m_Count, 2) << "laid out once";
}

TEST_F(Playback, NodesFollowListPositionAndNestingIsBounded)
{
    CSequence* s = NewSequence(10);
    auto* older = new CSequenceGraphicTrack();
    auto* newer = new CSequenceGraphicTrack();
    s->AddTrack(older);
    s->AddTrack(newer);
    CLayerSequenceElement* e = Place(s);
    UpdateInstancesForRoom(&m_room);
    TrackEvalNode* first = InstanceOf(e)->m_pActiveTracks;
    ASSERT_NE(first, nullptr);
    // The first node belongs to the track added last, so nodes follow the track list, which
    // AddTrack fills newest first.
    EXPECT_EQ(first->m_pTrack, newer);
    newer->setEnabled(false);
    e->m_dirtyflags = 1;
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(InstanceOf(e)->m_pActiveTracks, first);
    // Once the newer track is disabled and the element re-evaluated, the same first node is reused
    // for the older track.
    EXPECT_EQ(first->m_pTrack, older) << "the next track takes the disabled one's node";

    // A sequence that holds itself stops at the nesting bound.
    auto* self = new CSequenceSequenceTrack();
    Key<CSequenceTrackKey>(self, 0, 10, [&](CSequenceTrackKey& k) { k.m_sequenceID = s->m_id; });
    s->AddTrack(self);
    e->m_dirtyflags = 1;
    UpdateInstancesForRoom(&m_room);
    int depth = 0;
    for (TrackEvalNode* n = InstanceOf(e)->m_pActiveTracks; n != nullptr; n = n->m_pFirstChild) ++depth;
    // Each nesting level adds one node down the first-child chain. The chain stops at
    // kMaxSequenceNesting + 1 nodes instead of recursing without end, and g_SeqStack is empty
    // again afterwards.
    EXPECT_EQ(depth, kMaxSequenceNesting + 1);
    EXPECT_EQ(g_SeqStack.m_count, 0);
}

// ---- Messages and moments ----

std::vector<int> g_seen;
std::vector<std::string> g_messages;
// Callback for the method objects below. It records the event-data handle and, when that handle
// names a map, appends the text or integer value of each key it finds in the order event_type,
// element_id, message, followed by ";".
void RecordEventData(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_seen.push_back(g_Generic_EventData);
    // The handle may not name a live map, and then only the handle is recorded.
    if (CDS_Map* map = GetDsMap(g_Generic_EventData)) {
        std::string line;
        for (const char* key : {"event_type", "element_id", "message"}) {
            const Val k(key);
            const MapStore* entry = map->Find(&k.v);
            if (entry == nullptr) continue;
            line += KIND_RValue(&entry->m_value) == VALUE_STRING ? std::string(VXGetString(&entry->m_value, 0))
                                                                : std::to_string(static_cast<int>(entry->m_value.val));
            line += ";";
        }
        g_messages.push_back(line);
    }
    SetUndefined(&result);
}

// Method objects made here; no collector runs, so they go by hand.
struct Methods {
    // The collector is off, so each method object is freed by hand once the fixture goes.
    ~Methods()
    {
        for (VXObjectBase* m : made) VXObjectBase::Free(m, false);
    }
    VXObjectBase* New()
    {
        // Each call makes a script-reference object whose C++ callback is RecordEventData, and
        // keeps it so the destructor can free it.
        RValue method;
        SetUndefined(&method);
        VXSetScriptRef(&method);
        static_cast<CScriptRef*>(method.pObj)->m_callCpp = &RecordEventData;
        made.push_back(method.pObj);
        return method.pObj;
    }
    std::vector<VXObjectBase*> made;
};

class Messages : public PlayerRoom {
protected:
    // Builds a sequence of length 10 at speed 1 with one message keyframe of length 1 at each time
    // in at. Each keyframe carries the texts "m0" up to "m<texts-1>".
    CSequence* WithMessages(int loopmode, std::initializer_list<float> at, int texts)
    {
        CSequence* s = NewSequence(10, loopmode, 1);
        for (float k : at) {
            auto* channels = new CKeyChannelMap<CMessageEventKey*>();
            auto* key = new CMessageEventKey();
            for (int t = 0; t < texts; ++t) key->m_events.push_back(VXStrDup(("m" + std::to_string(t)).c_str()));
            channels->Insert(0, key);
            s->m_pMessageEventKeyframes->AddKeyframe(k, 1, false, false, channels);
        }
        return s;
    }
    // The method is stored on the sequence under the given event name, which is where broadcasts
    // look for their handler.
    void Handler(CSequence* s, const char* name) { s->Add(name, m_methods.New()); }
    Methods m_methods;
};

TEST_F(Messages, BroadcastsCarryTheirMapOnlyWhileRunning)
{
    CSequence* s = WithMessages(0, {0.5f}, 3);
    Handler(s, "event_broadcast_message");
    const CLayerSequenceElement* e = Place(s);
    g_seen.clear();
    g_messages.clear();
    // The first update moves the head from 0 to 1 past the key at 0.5, so the handler runs once
    // for each of the three texts.
    UpdateInstancesForRoom(&m_room);
    ASSERT_EQ(g_seen.size(), 3u);
    for (int map : g_seen) EXPECT_GE(map, 0);
    const std::string id = std::to_string(e->m_id);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sequence event;" + id + ";m0;", "sequence event;" + id + ";m1;",
                                                    "sequence event;" + id + ";m2;"}));
    // After the broadcasts no event map is current, and the first one has already been destroyed.
    EXPECT_EQ(g_Generic_EventData, -1);
    EXPECT_EQ(GetDsMap(g_seen[0]), nullptr) << "the map goes after its broadcast";
}

TEST_F(Messages, CollectsWrappedRangesAndNothingWhenStill)
{
    CSequence* s = WithMessages(1, {0.5f, 9.5f}, 1);
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* i = InstanceOf(e);
    i->m_headPosition = 9.2f;
    i->m_speedScale = 1.5f;
    // Mode 1 wraps: 9.2 + 1.5 = 10.7, which wraps to 0.7. The range crossed covers both 9.5 and
    // 0.5, and the instance reports that it wrapped.
    UpdateInstancesForRoom(&m_room);  // 9.2 -> 10.7 -> 0.7: both keys
    EXPECT_TRUE(i->m_wrappedThisFrame);
    EXPECT_EQ(NumMessageEvents(), 2);
    i->m_paused = true;
    e->m_dirtyflags = 1;
    // A paused instance that is evaluated because it is dirty has a head that did not move, so no
    // range is crossed and no messages are collected.
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(NumMessageEvents(), 0);
}

TEST_F(Messages, MomentsCallMethodsAndSkipNumbers)
{
    CSequence* s = NewSequence(10, 0, 1);
    for (float at : {0.2f, 1.2f}) {
        auto* channels = new CKeyChannelMap<CMomentEventKey*>();
        auto* key = new CMomentEventKey();
        channels->Insert(0, key);
        s->m_pMomentsKeyframes->AddKeyframe(at, 0.5f, false, false, channels);
    }
    s->m_pMomentsKeyframes->GetKeyframe(0)->m_pChannels->First()->Add("event", m_methods.New());
    // The second moment's event is the number 3.0 rather than a method, and it is skipped.
    s->m_pMomentsKeyframes->GetKeyframe(1)->m_pChannels->First()->Add("event", 3.0);
    CLayerSequenceElement* e = Place(s);
    g_seen.clear();
    UpdateInstancesForRoom(&m_room);
    // Two updates take the head from 0 past 0.2 and 1.2, but only the method is called, so one
    // handle is recorded.
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(g_seen.size(), 1u);
    (void)e;
}

// ---- Layer built-ins ----

class SequenceBuiltins : public PlayerRoom {
protected:
    // Script errors are turned into exceptions so ErrorOf can catch their text.
    SequenceBuiltins() { testsupport::ScriptErrorsThrow(); }
};

TEST_F(SequenceBuiltins, HeadPositionDirectionAndPlay)
{
    CSequence* s = NewSequence(60, 0, 1);
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* i = InstanceOf(e);
    // A head of -5 clamps to 0, and 100 clamps to the length of 60.
    CallArgs(F_LayerSequenceHeadPos, {e->m_id, -5});
    EXPECT_EQ(Num(CallArgs(F_LayerSequenceGetHeadPos, {e->m_id})), 0.0);
    CallArgs(F_LayerSequenceHeadPos, {e->m_id, 100});
    EXPECT_EQ(i->m_headPosition, 60.0f);
    CallArgs(F_LayerSequenceHeadDir, {e->m_id, 0});
    EXPECT_EQ(i->m_headDirection, 1.0f);
    // The direction is set from the sign of the argument: 0 gives 1 and -0.5 gives -1.
    CallArgs(F_LayerSequenceHeadDir, {e->m_id, -0.5});
    EXPECT_EQ(i->m_headDirection, -1.0f);

    struct Rewind {
        float dir, head;
    };
    // Playing a finished instance rewinds it to the start of its direction: 0 going forward, and
    // 59 (the length of 60 less 1) going backward. It clears finished and sets the last head to
    // match.
    for (const Rewind& r : {Rewind{1, 0}, Rewind{-1, 59}}) {
        i->m_finished = true;
        i->m_headDirection = r.dir;
        CallArgs(F_LayerSequencePlay, {e->m_id});
        EXPECT_FALSE(i->m_finished);
        EXPECT_EQ(i->m_headPosition, r.head);
        EXPECT_EQ(i->m_lastHeadPosition, r.head);
    }
    // An unknown element id returns 1 for the direction but -1 for the head position.
    EXPECT_EQ(Num(CallArgs(F_LayerSequenceGetHeadDir, {12345})), 1.0);
    EXPECT_EQ(Num(CallArgs(F_LayerSequenceGetHeadPos, {12345})), -1.0);
    EXPECT_EQ(Num(CallArgs(F_LayerSequenceGetLength, {e->m_id})), 60.0);
}

TEST_F(SequenceBuiltins, CreateFindsTheSequenceEveryWay)
{
    CSequence* s = NewSequence(10);
    s->SetName("seqRun");
    // The sequence can be named by its name, by its numeric id or by the object itself, and each
    // way gives a new element on layer "L" at x 4.
    for (Val how : {Val("seqRun"), Val(static_cast<double>(s->m_id)), Val(ObjectRValue(s))}) {
        const int id = static_cast<int>(Num(CallArgs(F_LayerSequenceCreate, {"L", 4, 5, how})));
        auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(&m_room, id, nullptr));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_sequenceIndex, s->m_id);
        EXPECT_EQ(e->m_x, 4.0f);
        EXPECT_NE(InstanceOf(e), nullptr) << "the running room's element has its instance";
    }
    // An object that is not a sequence raises the "couldn't find" error.
    auto* plain = new CCurvePoint();  // an object of another kind
    EXPECT_EQ(ErrorOf([&] { CallArgs(F_LayerSequenceCreate, {"L", 0, 0, Val(ObjectRValue(plain))}); }),
              "layer_sequence_create() - couldn't find specified sequence\n");
    delete plain;
    EXPECT_TRUE(Truth(CallArgs(F_SequenceInstanceExists, {s->m_id})));
}

TEST_F(SequenceBuiltins, SettersMarkChangesAndRejectOtherElements)
{
    CLayerSequenceElement* e = Place(NewSequence(10));
    CallArgs(F_LayerSequenceX, {e->m_id, 3});
    CallArgs(F_LayerSequenceAngle, {e->m_id, 30});
    CallArgs(F_LayerSequenceYScale, {e->m_id, 2});
    // Each setter sets its own dirty bit, so the three calls together leave the union of three
    // bits.
    EXPECT_EQ(e->m_dirtyflags, 0x4000u | 0x100u | 0x8000u);
    EXPECT_EQ(Num(CallArgs(F_LayerSequenceGetX, {e->m_id})), 3.0);

    CLayerSpriteElement* sprite = CLayerManager::GetNewSpriteElement();
    sprite->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(&m_room, m_layer, sprite, false);
    testing::internal::CaptureStdout();
    CallArgs(F_LayerSequenceX, {sprite->m_id, 3});
    // For an element of the wrong kind the setter prints a message to stdout instead of raising an
    // error, and leaves the sprite's x alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "layer_sequence_x() - invalid sequence element specified");
    EXPECT_EQ(sprite->m_x, 0.0f);
}

TEST_F(SequenceBuiltins, InstanceExistsOnlyForSequenceElements)
{
    CLayerSpriteElement* sprite = CLayerManager::GetNewSpriteElement();
    sprite->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(&m_room, m_layer, sprite, false);
    // With only a sprite element placed, neither -1 nor 0 reports a sequence instance.
    EXPECT_FALSE(Truth(CallArgs(F_SequenceInstanceExists, {-1})));
    EXPECT_FALSE(Truth(CallArgs(F_SequenceInstanceExists, {0})));
}

}  // namespace
