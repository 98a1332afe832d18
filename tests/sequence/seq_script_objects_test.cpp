// Sequences, instances, tracks, keyframes, keyframe data and evaluation nodes as scripts see them:
// what reads answer, what writes accept, refuse and change, with the collector on and off.
#include "seq_script_test_support.h"
#include "seq_fixture_player.h"

#include <cmath>
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script.h"

using namespace seqscript;

namespace {

// Checks, through the script property helpers, what script code sees when it reads and writes
// sequences, instances, tracks, keyframes, keyframe channels and evaluation nodes. Each test
// builds plain engine objects, either directly or from the global sequence and curve managers,
// then drives them with Set/Get and the SetError/GetError variants, which return the raised
// message as text. Refusals show up either as that error text or as a line in g_console, so tests
// clear g_console before a write whose console output they compare. Each TEST_P runs once for each
// value of the bool parameter, and some tests drop objects only when g_fGarbageCollection is set.
// Objects the tests create are passed to Drop at the end; the InstanceElements fixture instead
// uses a placed room element from seqtest::PlayerRoom.
class SequenceObjects : public SeqScript {};
// Creates two runs of every SequenceObjects test, one with the parameter false and one with it
// true.
INSTANTIATE_TEST_SUITE_P(Collector, SequenceObjects, ::testing::Bool());

// Builds a keyframe of channel type K whose channel container is made by seqtest::Channels from
// the given channel numbers, for example {0} for a single channel 0.
template <typename K> Keyframe<K*>* NewKeyframe(std::initializer_list<int> channels)
{
    auto* k = new Keyframe<K*>();
    // The container made by the constructor is deleted before being replaced, so the keyframe
    // holds only the one built here.
    delete k->m_pChannels;
    k->m_pChannels = seqtest::Channels<K>(channels);
    return k;
}

TEST_P(SequenceObjects, ClassesAndPrototypes)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* inst = new CSequenceInstance();
    auto* node = new TrackEvalNode(nullptr);
    struct Row {
        VXObjectBase* obj;
        const char* cls;
        const char* proto;
    };
    CSequenceBaseTrack* graphic = NewTrackOfType(eSTT_Graphic);
    CSequenceBaseTrack* clip = NewTrackOfType(eSTT_ClipMask);
    CSequenceBaseTrack* real = NewTrackOfType(eSTT_Real);
    CSequenceBaseTrack* colour = NewTrackOfType(eSTT_Color);
    auto* moment = new CMomentEventKey();
    auto* particle = new CParticleTrackKey();
    auto* keyframe = new Keyframe<CRealTrackKey*>();
    // Each row pairs an object with the class name scripts see for it and the class name of its
    // prototype; the colour track's prototype name is spelled differently from its class name.
    for (const Row& r : std::initializer_list<Row>{
             {s, "Sequence", "SequencePrototype"},
             {inst, "SequenceInstance", "SequenceInstancePrototype"},
             {node, "SequenceEvalNode", "SequenceEvalNodePrototype"},
             {graphic, "SequenceTrack", "SequenceTrackPrototype"},
             {clip, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
             {real, "SequenceRealTrack", "SequenceRealTrackPrototype"},
             {colour, "SequenceColourTrack", "SequenceColourPrototype"},
             {moment, "SequenceKeyframeData", "SequenceKeyframeDataPrototype"},
             {particle, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype"},
             {keyframe, "SequenceKeyframe", "SequenceKeyframePrototype"},
         }) {
        EXPECT_STREQ(r.obj->m_class, r.cls);
        ASSERT_NE(r.obj->m_prototype, nullptr) << r.cls;
        EXPECT_STREQ(r.obj->m_prototype->m_class, r.proto);
    }
    EXPECT_STREQ(s->m_pMessageEventKeyframes->m_class, "SequenceKeyframeStore");
    // A fresh sequence and a fresh moment key report -1 for their event properties.
    EXPECT_EQ(Get(s, "event_broadcast_message").Real(), -1);
    EXPECT_EQ(Get(s, "event_create").Real(), -1);
    EXPECT_EQ(Get(moment, "event").Real(), -1);
    Drop({inst, node, graphic, clip, real, colour, moment, particle, keyframe});
}

// ---- Sequences and instances ----

TEST_P(SequenceObjects, SequenceScalarsClampRefuseAndConvert)
{
    // loopmode starts at 1 so the refused loopmode writes in the table can be seen leaving it
    // unchanged.
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_loopmode = 1;
    struct Row {
        const char* name;
        double written, read;
        const char* console;
    };
    // Rows run in order on one sequence. Negative length and volume clamp to 0, while
    // playbackSpeed and xorigin keep negatives. loopmode 3 and -1 are refused with a console line,
    // so the value stays 1, and 2.5 is stored as 2. playbackSpeedType -1 is refused, leaving its
    // starting 0.
    for (const Row& r : std::initializer_list<Row>{
             {"length", -5, 0, ""},
             {"length", 12.5, 12.5, ""},
             {"volume", -0.5, 0, ""},
             {"volume", 0.25, 0.25, ""},
             {"loopmode", 3, 1, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
             {"loopmode", -1, 1, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
             {"loopmode", 2.5, 2, ""},
             {"playbackSpeedType", -1, 0, "Trying to set playbackSpeedType property of sequence to out-of-bounds value -1.000000\n"},
             {"playbackSpeedType", 1, 1, ""},
             {"playbackSpeed", -7, -7, ""},
             {"xorigin", -3, -3, ""},
         }) {
        // Clearing first means each row's console check sees only that row's own output, or none.
        g_console.clear();
        Set(s, r.name, Val(r.written));
        EXPECT_EQ(Get(s, r.name).Real(), r.read) << r.name << " " << r.written;
        EXPECT_EQ(g_console, r.console);
    }
    Set(s, "name", Val("walk"));
    EXPECT_EQ(Get(s, "name").Text(), "walk");
    // Passing an index when writing a scalar property is an error rather than a plain write.
    EXPECT_EQ(SetError(s, "length", Val(3.0), 0), "trying to index a property which is not an array");
    // The curve objects follow the same convention.
    auto* point = new CCurvePoint();
    EXPECT_EQ(SetError(point, "posx", Val(3.0), 1), "trying to index a property which is not an array");
    Drop({point});
    EXPECT_EQ(GetError(s, "messageEventKeyframes", 0), "trying to index a property which is not an array");
}

TEST_P(SequenceObjects, TrackListsKeepTheirWalkOrderAndRefuseWhatWouldLoop)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    CSequenceBaseTrack* a = NewTrackOfType(eSTT_Graphic);
    CSequenceBaseTrack* b = NewTrackOfType(eSTT_Real);
    CSequenceBaseTrack* c = NewTrackOfType(eSTT_Group);
    s->AddTrack(a);
    s->AddTrack(b);
    s->AddTrack(c);
    const std::vector<VXObjectBase*> walk{c, b, a};
    Val tracks = Get(s, "tracks");
    EXPECT_EQ(Objects(tracks), walk);
    // Writing the read array straight back must not reverse or otherwise disturb that order.
    Set(s, "tracks", tracks);
    EXPECT_EQ(Objects(Get(s, "tracks")), walk);
    EXPECT_EQ(Get(s, "tracks", 2).Obj(), a);
    EXPECT_EQ(GetError(s, "tracks", 3), "trying to access index 3 from an array with 3 elements");

    // A track's own sub-tracks, the same way; they become its children.
    CSequenceBaseTrack* x = NewTrackOfType(eSTT_Real);
    CSequenceBaseTrack* y = NewTrackOfType(eSTT_Real);
    // Sub-tracks written to a group track keep the given order, and each gets the group as its
    // m_pParent.
    Set(c, "tracks", Array({Val(x), Val(y)}));
    EXPECT_EQ(Objects(Get(c, "tracks")), (std::vector<VXObjectBase*>{x, y}));
    EXPECT_EQ(y->m_pParent, c);
    // Re-writing a track's own list must not be refused as "already belongs to another track
    // list".
    Set(c, "tracks", Get(c, "tracks"));
    EXPECT_EQ(Objects(Get(c, "tracks")), (std::vector<VXObjectBase*>{x, y}));

    struct Bad {
        Val value;
        const char* error;
    };
    // Each bad write is refused whole, and the error names the first bad index: a non-track, a
    // repeat of an earlier entry, and x, which already sits under c.
    for (const Bad& bad : std::initializer_list<Bad>{
             {Array({Val(a), Val(2.0)}), "Entry 1 in array passed to tracks property is not a track"},
             {Array({Val(a), Val(a)}), "Entry 1 in array passed to tracks property repeats an earlier entry"},
             {Array({Val(x)}), "Entry 0 in array passed to tracks property already belongs to another track list"},
         })
        EXPECT_EQ(SetError(s, "tracks", bad.value), bad.error);
    // Writing a track into its own list is refused.
    EXPECT_EQ(SetError(c, "tracks", Array({Val(c)})), "Entry 0 in array passed to tracks property holds the track it is written to");
    // A track below the one written to would make the tree a circle.
    CSequenceBaseTrack* lone = NewTrackOfType(eSTT_Group);
    Set(x, "tracks", Array({Val(lone)}));
    // lone sits under x, which sits under c, so putting c under lone is refused with the same
    // message used for writing a track into itself.
    EXPECT_EQ(SetError(lone, "tracks", Array({Val(c)})), "Entry 0 in array passed to tracks property holds the track it is written to");
    // The refused write leaves lone's list empty, so no partial change is kept.
    EXPECT_EQ(Get(lone, "tracks").Length(), 0);
    // Only whole-array writes are accepted for tracks; writing one element by index is an error.
    EXPECT_EQ(SetError(s, "tracks", Array({}), 0), "Can't currently set an individual element of the tracks property");
    // A non-array value raises no error and leaves the list as it was.
    Set(s, "tracks", Val(4.0));  // not an array: ignored
    EXPECT_EQ(Objects(Get(s, "tracks")), walk);

    // Dropping a track: gone at once with the collector off, the collector's otherwise.
    Set(s, "tracks", Array({Val(a), Val(c)}));
    EXPECT_EQ(Objects(Get(s, "tracks")), (std::vector<VXObjectBase*>{a, c}));
    // Only the collector run hands b to Drop; with the collector off it is not dropped again here.
    if (g_fGarbageCollection) Drop({b});
}

TEST_P(SequenceObjects, EventKeyframeStoresTakeOnlyKeyframesOfTheirKind)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    // The first keyframe goes straight into the store's vector, so RefreshKeys is called to
    // rebuild the store's key cache from it.
    auto* first = NewKeyframe<CMessageEventKey>({0});
    s->m_pMessageEventKeyframes->m_keyframes.push_back(first);
    s->m_pMessageEventKeyframes->RefreshKeys();
    auto* later = NewKeyframe<CMessageEventKey>({0});
    later->m_key = 9;
    auto* early = NewKeyframe<CMessageEventKey>({0});
    early->m_key = 2;
    auto* wrongKind = NewKeyframe<CRealTrackKey>({0});
    const std::string invalid = "Invalid value found in keyframe array passed to keyframes property";
    // A non-object entry and a keyframe of another channel type are both refused with the same
    // message.
    EXPECT_EQ(SetError(s, "messageEventKeyframes", Array({Val(later), Val(3.0)})), invalid);
    EXPECT_EQ(SetError(s, "messageEventKeyframes", Array({Val(later), Val(wrongKind)})), invalid);
    // After both refusals the store still holds only first.
    EXPECT_EQ(Objects(Get(s, "messageEventKeyframes")), (std::vector<VXObjectBase*>{first}));
    // Out of key order is stored as given, and searched without leaving the store.
    Set(s, "messageEventKeyframes", Array({Val(later), Val(early), Val(first)}));
    EXPECT_EQ(Objects(Get(s, "messageEventKeyframes")), (std::vector<VXObjectBase*>{later, early, first}));
    int32_t from = -1, to = -1;
    // With keys stored out of order, the test asks only that the search over 0 to 20 returns
    // indices inside the three-entry store.
    s->m_pMessageEventKeyframes->GetKeyframeIndexRange(0, 20, from, to, 1, false, 20);
    EXPECT_GE(from, 0);
    EXPECT_LT(to, 3);
    // Moving a keyframe moves its store's search key with it.
    Set(later, "frame", Val(1.0));
    // later is at index 0 of the store, so writing its frame as 1 is expected to change m_keys[0]
    // to 1.
    EXPECT_EQ(s->m_pMessageEventKeyframes->m_keys[0], 1.0f);
    // wrongKind never entered a store, so it is dropped in both runs.
    Drop({wrongKind});
    if (g_fGarbageCollection) {
        // With the collector on, the store is emptied first, and then the three keyframes are
        // dropped.
        Set(s, "messageEventKeyframes", Array({}));
        Drop({later, early, first});
    }
}

TEST_P(SequenceObjects, InstancesClampTheHeadAndChangeSequenceById)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    auto* inst = new CSequenceInstance();
    inst->m_sequenceIndex = s->m_id;
    // The sequence is 60 frames long, so 1000 clamps to 60, and m_lastHeadPosition takes the same
    // value.
    Set(inst, "headPosition", Val(1000.0));
    EXPECT_EQ(inst->m_headPosition, 60.0f);
    EXPECT_EQ(inst->m_lastHeadPosition, 60.0f);
    Set(inst, "headPosition", Val(-4.0));
    EXPECT_EQ(inst->m_headPosition, 0.0f);
    inst->m_headDirection = -1;
    // Writing 0 leaves the previous direction of -1, and writing 0.3 gives 1.
    Set(inst, "headDirection", Val(0.0));
    EXPECT_EQ(Get(inst, "headDirection").Real(), -1);
    Set(inst, "headDirection", Val(0.3));
    EXPECT_EQ(Get(inst, "headDirection").Real(), 1);
    Set(inst, "volume", Val(-2.0));
    EXPECT_EQ(Get(inst, "volume").Real(), 0);
    EXPECT_EQ(Get(inst, "sequence").Obj(), s);
    // Writing paused raises some error; only its presence is checked.
    EXPECT_EQ(SetError(inst, "paused", Val(1.0)) != "<no error>", true);

    // Ids as text, ids outside the table, objects of the wrong kind: console lines, no errors.
    CSequence* other = nullptr;
    // Takes new sequences until one has id 3; the ASSERT stops the test if ids skip past 3.
    while ((other = g_SequenceManager.GetNewSequence())->m_id < 3) {}
    ASSERT_EQ(other->m_id, 3);
    g_console.clear();
    // The id given as text is taken as id 3, and the write logs a console line instead of raising
    // an error.
    EXPECT_EQ(SetError(inst, "sequence", Val("3")), "<no error>");
    EXPECT_EQ(inst->m_sequenceIndex, 3);
    EXPECT_EQ(g_console, "setting sequence ID 3!!!\n");
    // An id with no sequence and an object that is not a sequence each log a console line, raise
    // no error and keep index 3.
    for (const auto& [value, line] : std::initializer_list<std::pair<Val, const char*>>{
             {Val(500.0), "sequence property - specified sequence does not exist\n"},
             {Val(static_cast<VXObjectBase*>(inst)), "sequence property - specified object is not a sequence\n"},
         }) {
        g_console.clear();
        EXPECT_EQ(SetError(inst, "sequence", value), "<no error>");
        EXPECT_EQ(g_console, line);
        EXPECT_EQ(inst->m_sequenceIndex, 3);
    }
    g_console.clear();
    // Passing the sequence object itself sets the index to its id.
    Set(inst, "sequence", Val(static_cast<VXObjectBase*>(s)));
    EXPECT_EQ(inst->m_sequenceIndex, s->m_id);
    EXPECT_EQ(g_console, "setting sequence ID " + std::to_string(s->m_id) + "!!!\n");
    // Without a sequence the head is only kept from going below 0.
    inst->m_sequenceIndex = 77;
    // With id 77 naming no sequence there is no length to clamp to, so 1000 is kept.
    Set(inst, "headPosition", Val(1000.0));
    EXPECT_EQ(inst->m_headPosition, 1000.0f);
    // With no sequence behind the id, the sequence property reads back the bare number 77.
    EXPECT_EQ(Get(inst, "sequence").Real(), 77);
    Drop({inst});
}

class InstanceElements : public seqtest::PlayerRoom {};

// elementID reports the id of the room element that plays the instance.
TEST_F(InstanceElements, ElementIdIsTheElementThatPlaysTheInstance)
{
    CSequence* s = NewSequence(10);
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* inst = InstanceOf(e);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(Get(inst, "elementID").Real(), e->m_id);
    EXPECT_EQ(inst->m_elementID, e->m_id);
    // This instance is not the one played by e, so reading its elementID gives -1 and also resets
    // m_elementID to -1, even though it was set to e's id.
    auto* lone = new CSequenceInstance();
    lone->m_id = 999;
    lone->m_elementID = e->m_id;
    EXPECT_EQ(Get(lone, "elementID").Real(), -1);
    EXPECT_EQ(lone->m_elementID, -1);
    delete lone;
}

// ---- Tracks ----

TEST_P(SequenceObjects, TrackNamesFlagsLinksAndMasks)
{
    CSequenceBaseTrack* t = NewTrackOfType(eSTT_Real);
    // Writing a name also sets subType; each listed name is expected to give the paired number,
    // with unknown or plain names such as "colour" giving 0.
    for (const auto& [name, sub] : std::initializer_list<std::pair<const char*, double>>{
             {"IMAGE_ANGLE", 8}, {"colour", 0}, {"scale", 15}, {"gain", 5}, {"frame_size", 20}}) {
        Set(t, "name", Val(name));
        EXPECT_EQ(Get(t, "subType").Real(), sub) << name;
    }
    EXPECT_EQ(Get(t, "type").Real(), eSTT_Real);
    Set(t, "visible", Val(0.0));
    // Writing visible as 0 twice must leave exactly one tag in use, which the loop counts as slots
    // whose hash is non-zero.
    Set(t, "visible", Val(0.0));
    int tags = 0;
    for (int i = 0; i < t->m_pTags->m_curSize; ++i) tags += t->m_pTags->m_elements[i].hash != 0 ? 1 : 0;
    EXPECT_EQ(tags, 1);
    EXPECT_EQ(Get(t, "visible").Real(), 0);
    Set(t, "visible", Val(1.0));
    EXPECT_EQ(Get(t, "visible").Real(), 1);
    Set(t, "enabled", Val(0.0));
    EXPECT_EQ(Get(t, "enabled").Real(), 0);

    // Interpolation 2 and -1 are both refused with a console line, leaving the starting 0.
    for (double bad : {2.0, -1.0}) {
        g_console.clear();
        Set(t, "interpolation", Val(bad));
        EXPECT_EQ(Get(t, "interpolation").Real(), 0);
        EXPECT_NE(g_console.find("Trying to set interpolation property of track to out-of-bounds value"), std::string::npos);
    }
    Set(t, "interpolation", Val(1.0));
    EXPECT_EQ(Get(t, "interpolation").Real(), 1);

    // A link to an id no track has: not linked, own keyframes.
    auto* key = NewKeyframe<CRealTrackKey>({0});
    Set(t, "keyframes", Array({Val(key)}));
    // 123456 is not the id of any track made here, so the link finds nothing and the track keeps
    // showing its own keyframes.
    t->AddTag(new TagLink(123456));
    EXPECT_EQ(Get(t, "linked").Real(), 0);
    EXPECT_EQ(Get(t, "linkedTrack").Real(), -1);
    EXPECT_EQ(Objects(Get(t, "keyframes")), (std::vector<VXObjectBase*>{key}));

    CSequenceBaseTrack* group = NewTrackOfType(eSTT_Group);
    // A group track has no keyframes: reading gives -1 and any write is an error.
    EXPECT_EQ(Get(group, "keyframes").Real(), -1);
    EXPECT_EQ(SetError(group, "keyframes", Array({})), "Track data is corrupted");

    auto* clip = static_cast<CSequenceClipMaskTrack*>(NewTrackOfType(eSTT_ClipMask));
    CSequenceBaseTrack* mask = NewTrackOfType(eSTT_ClipMask_Mask);
    CSequenceBaseTrack* subject = NewTrackOfType(eSTT_ClipMask_Subject);
    CSequenceBaseTrack* graphic = NewTrackOfType(eSTT_Graphic);
    // A clip mask track accepts only a mask-kind track as its mask and only a subject-kind track
    // as its subject.
    EXPECT_EQ(SetError(clip, "mask", Val(graphic)), "Attempting to set mask track to an invalid value");
    EXPECT_EQ(SetError(clip, "subject", Val(mask)), "Attempting to set subject track to an invalid value");
    Set(clip, "mask", Val(mask));
    Set(clip, "subject", Val(subject));
    EXPECT_EQ(Get(clip, "mask").Obj(), mask);
    EXPECT_EQ(Get(clip, "subject").Obj(), subject);
    Drop({t, group, clip, mask, subject, graphic});
}

TEST_P(SequenceObjects, LinkedTracksShowAndChangeTheKeyframesTheyLinkTo)
{
    CSequenceBaseTrack* source = NewTrackOfType(eSTT_Graphic);
    CSequenceBaseTrack* linked = NewTrackOfType(eSTT_Graphic);
    // The link names source's id, so keyframes written through linked land on source and are read
    // back there.
    linked->AddTag(new TagLink(source->m_trackID));
    auto* k = NewKeyframe<CGraphicTrackKey>({0});
    Set(linked, "keyframes", Array({Val(k)}));
    EXPECT_EQ(Get(linked, "linked").Real(), 1);
    EXPECT_EQ(Get(linked, "linkedTrack").Obj(), source);
    EXPECT_EQ(Objects(Get(source, "keyframes")), (std::vector<VXObjectBase*>{k}));
    Drop({linked, source});
}

// ---- Keyframes and keyframe data ----

TEST_P(SequenceObjects, ChannelsReadInChannelOrderAndTheLaterOfTwoStays)
{
    auto* k = new Keyframe<CRealTrackKey*>();
    std::vector<CRealTrackKey*> data;
    // Channels are created out of order (2, 0, 1) so the read-back can show sorting by channel
    // number.
    for (int c : {2, 0, 1}) {
        data.push_back(new CRealTrackKey());
        data.back()->m_channel = c;
    }
    Set(k, "channels", Array({Val(data[0]), Val(data[1]), Val(data[2])}));
    // Read order follows the channel number: data[1] (0), data[2] (1), data[0] (2).
    EXPECT_EQ(Objects(Get(k, "channels")), (std::vector<VXObjectBase*>{data[1], data[2], data[0]}));
    EXPECT_EQ(Get(k, "channels", 0).Obj(), data[1]);
    EXPECT_EQ(GetError(k, "channels", 3), "trying to access index 3 from an array with 3 elements");

    auto* first = new CRealTrackKey();
    auto* second = new CRealTrackKey();
    first->m_channel = second->m_channel = 3;
    auto* graphic = new CGraphicTrackKey();
    // A graphic key is refused inside a real-track keyframe, and so is a plain number.
    EXPECT_EQ(SetError(k, "channels", Array({Val(first), Val(graphic)})),
              "Entry 1 in array passed to channels property is not an keyframe channel");
    EXPECT_EQ(SetError(k, "channels", Array({Val(first), Val(2.0)})),
              "Entry 1 in array passed to channels property is not an keyframe channel");
    // The refused writes keep the three earlier channels.
    EXPECT_EQ(Get(k, "channels").Length(), 3);
    Set(k, "channels", Array({Val(first), Val(second)}));
    // first and second share channel 3, so only the later one in the array, second, is kept.
    EXPECT_EQ(Objects(Get(k, "channels")), (std::vector<VXObjectBase*>{second}));
    // The channels replaced by the last write are dropped only in the collector run.
    if (g_fGarbageCollection) Drop({data[0], data[1], data[2]});
    Drop({first, graphic});
    Set(k, "frame", Val(4.5));
    Set(k, "stretch", Val(1.0));
    EXPECT_EQ(Get(k, "frame").Real(), 4.5);
    EXPECT_EQ(Get(k, "stretch").Real(), 1);
    Drop({k});
}

TEST_P(SequenceObjects, ColoursCurvesTextsAndMessages)
{
    auto* colour = new CColorTrackKey();
    // "color" and "colour" name the same property. Four components of 1, 1, 0, 0 pack into one
    // 32-bit value.
    Set(colour, "color", Array({Val(1.0), Val(1.0), Val(0.0), Val(0.0)}));
    EXPECT_EQ(colour->m_colour, 0xFF0000FFu);
    EXPECT_EQ(Reals(Get(colour, "colour")), (std::vector<double>{1, 1, 0, 0}));
    Set(colour, "colour", Array({Val(0.5), Val(0.0), Val(0.0), Val(0.0)}));
    // A first component of 0.5 becomes 0.5 * 255 = 127.5, stored as 127 in the top byte, with the
    // other bytes 0.
    EXPECT_EQ(colour->m_colour, 127u << 24);
    // Arrays with other than four entries are refused.
    EXPECT_EQ(SetError(colour, "color", Array({Val(1.0)})), "Invalid array passed to color property");
    EXPECT_EQ(GetError(colour, "color", 4), "trying to access index 4 from an array with 4 elements");
    EXPECT_EQ(SetError(colour, "color", Val(1.0), 0), "trying to index a property which is not an array");

    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    auto* real = new CRealTrackKey();
    // A number is taken as a curve id and resolved, so the read gives back the curve object.
    Set(real, "curve", Val(static_cast<double>(curve->m_id)));
    EXPECT_EQ(Get(real, "curve").Obj(), curve);
    Set(real, "value", Val(2.0));
    // Writing a plain value clears the curve link, which then reads -1.
    EXPECT_EQ(Get(real, "curve").Real(), -1);
    // An id with no curve behind it is an error, not a console line.
    EXPECT_EQ(SetError(real, "curve", Val(99.0)), "Invalid curve passed to curve property of keyframe channel");
    // A curve in no table is embedded and reads back as itself.
    auto* own = new CAnimCurve();
    Set(real, "curve", Val(own));
    // An object not in the curve table is stored as embedded and reads back as that same object.
    EXPECT_EQ(real->m_hasEmbeddedCurve, 1);
    EXPECT_EQ(Get(real, "curve").Obj(), own);

    auto* text = new CTextTrackKey();
    Set(text, "alignmentV", Val(1.0));
    Set(text, "alignmentH", Val(2.0));
    EXPECT_EQ(Get(text, "alignmentV").Real(), 1);
    EXPECT_EQ(Get(text, "alignmentH").Real(), 2);
    Set(text, "text", Val("hello"));
    EXPECT_EQ(Get(text, "text").Text(), "hello");

    auto* message = new CMessageEventKey();
    Set(message, "events", Array({Val("a"), Val("b")}));
    // A non-string entry refuses the whole array, so the earlier two events stay.
    EXPECT_EQ(SetError(message, "events", Array({Val("a"), Val(1.0)})), "Entry 1 in array passed to events property is not a string");
    EXPECT_EQ(Get(message, "events").Length(), 2);
    EXPECT_EQ(Get(message, "events", 1).Text(), "b");
    // The events array uses a different wording for out-of-range reads than the other arrays.
    EXPECT_EQ(GetError(message, "events", 2), "Trying to access entry 2 in an array with 2 elements");

    auto* seqKey = new CSequenceTrackKey();
    CSequence* s = g_SequenceManager.GetNewSequence();
    // The sequence is resolved from its numeric id; 4000 names no sequence and is an error.
    Set(seqKey, "sequence", Val(static_cast<double>(s->m_id)));
    EXPECT_EQ(Get(seqKey, "sequence").Obj(), s);
    EXPECT_EQ(SetError(seqKey, "sequence", Val(4000.0)), "Invalid sequence passed to sequence property of keyframe channel");
    Drop({colour, real, text, message, seqKey});
}

// ---- Evaluation nodes ----

TEST_P(SequenceObjects, NodesRebuildTheirMatrixAndMarkWhatScriptsSet)
{
    // A fresh node reads as an identity transform: scale and gain 1, colour multiply all 1, colour
    // add all 0.
    auto* n = new TrackEvalNode(nullptr);
    EXPECT_EQ(Get(n, "scalex").Real(), 1);
    EXPECT_EQ(Get(n, "gain").Real(), 1);
    EXPECT_EQ(Reals(Get(n, "colormultiply")), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Reals(Get(n, "coloradd")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Get(n, "spriteIndex").Real(), -1);
    EXPECT_EQ(Get(n, "instanceID").Real(), -4);

    Set(n, "xorigin", Val(4.0));
    Set(n, "posy", Val(3.0));
    Set(n, "posx", Val(10.0));
    // Translation is position minus origin: x gives 10 - 4 = 6 in element 12, and y gives 3 - 0 =
    // 3 in element 13.
    EXPECT_EQ(Get(n, "matrix", 12).Real(), 6);
    EXPECT_EQ(Get(n, "matrix", 13).Real(), 3);
    // Script writes set bit 1 of overrides.
    EXPECT_EQ(n->m_eval.overrides & 1, 1);

    auto* r = new TrackEvalNode(nullptr);
    // A 90-degree rotation is expected to put 0 at elements 0 and 5, -1 at element 1 and 1 at
    // element 4.
    Set(r, "rotation", Val(90.0));
    const std::vector<double> m = Reals(Get(r, "matrix"));
    ASSERT_EQ(m.size(), 16u);
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[5], 0, 1e-6);
    EXPECT_NEAR(m[1], -1, 1e-6);
    EXPECT_NEAR(m[4], 1, 1e-6);

    std::vector<Val> fifteen(15, Val(0.0));
    // A whole-matrix write needs 16 entries, and element writes need an index below 16.
    EXPECT_EQ(SetError(r, "matrix", Array(fifteen)), "Invalid array passed to matrix property");
    EXPECT_EQ(SetError(r, "matrix", Val(1.0), 16), "Trying to access index 16 from an array with 16 elements");
    // Neither refused write marks anything present.
    EXPECT_EQ(r->m_eval.presentMask, 0u);
    // Writing one element marks rotation, position and scale present together.
    Set(r, "matrix", Val(7.0), 15);
    EXPECT_EQ(r->m_eval.matrix.m[15], 7.0f);
    EXPECT_EQ(r->m_eval.presentMask, Bit(eT_Rotation) | Bit(eT_Position) | Bit(eT_Scale));

    Set(n, "colormultiply", Val(255.0));
    EXPECT_EQ(Reals(Get(n, "colormultiply")), (std::vector<double>{0, 1, 0, 0}));
    // Index 0 of the script's colour-add array lands in colourAdd[3], and the write marks
    // blend-add present.
    Set(n, "colouradd", Val(0.5), 0);
    EXPECT_EQ(n->m_eval.colourAdd[3], 0.5f);
    EXPECT_NE(n->m_eval.presentMask & Bit(eT_BlendAdd), 0u);
    EXPECT_EQ(SetError(n, "coloradd", Array({Val(1.0)})), "Invalid array passed to colorAdd property");

    // A graphic node: no instance, and text parameters are left alone.
    CSequenceBaseTrack* graphic = NewTrackOfType(eSTT_Graphic);
    // With a graphic track attached, spriteIndex reads the node's field, while instanceID still
    // reads -4.
    n->m_pTrack = graphic;
    n->m_spriteIndex = 5;
    EXPECT_EQ(Get(n, "spriteIndex").Real(), 5);
    EXPECT_EQ(Get(n, "instanceID").Real(), -4);
    const uint32_t before = n->m_eval.presentMask;
    // frameSizeX is a text parameter, so on a graphic node the write is ignored: it reads -1 and
    // the present mask is unchanged.
    Set(n, "frameSizeX", Val(50.0));
    EXPECT_EQ(Get(n, "frameSizeX").Real(), -1);
    EXPECT_EQ(n->m_eval.presentMask, before);
    EXPECT_EQ(Get(n, "track").Obj(), graphic);
    n->m_pTrack = nullptr;
    Drop({graphic, n, r});
}

}  // namespace
