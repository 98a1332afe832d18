// The sequence and animation-curve built-ins: settings, listings, keyframe descriptions, curve and
// channel lookups, creation and destruction, with the collector on and off.
#include "seq_script_test_support.h"

#include <unistd.h>
#include <cstdio>
#include <map>
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script_builtins.h"
#include "value/gc_heap.h"
#include "value/gc_thread.h"

using namespace seqscript;

namespace {

// Runs the built-in and returns the error text that ErrorOf catches.
std::string CallError(Builtin f, const std::vector<Val>& args)
{
    return testsupport::ErrorOf([&] { Call(f, args); });
}

// The keys of a keyframe description, and the map freed.
std::vector<std::string> MapKeys(int handle, const std::vector<std::string>& candidates)
{
    std::vector<std::string> present;
    CDS_Map* map = GetDsMap(handle);
    if (map == nullptr) return {"<no map>"};
    for (const std::string& k : candidates) {
        Val key(k.c_str());
        if (map->Find(&key.v) != nullptr) present.push_back(k);
    }
    if (map->Size() != static_cast<int>(present.size())) present.push_back("<other keys>");
    DestroyDsMap(handle);
    return present;
}

class SequenceBuiltins : public SeqScript {};
// Each test in this suite runs once for each Bool value, false and true.
INSTANTIATE_TEST_SUITE_P(Collector, SequenceBuiltins, ::testing::Bool());

TEST_P(SequenceBuiltins, SettingsConvertAndClamp)
{
    Val seq = Call(F_SequenceCreate, {});
    auto* s = static_cast<CSequence*>(seq.Obj());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Call(F_SequenceGetName, {seq}).Text(), "");
    struct Row {
        Builtin set, get;
        double written, read;
    };
    // Length truncates 12.7 to 12 and raises -3 to 0. FPS raises -1 to 0 and keeps 24.5. Loop mode
    // keeps 7 unchecked. Each setter returns -1, and each getter is given the numeric id rather
    // than the object.
    for (const Row& r : std::initializer_list<Row>{
             {F_SequenceLength, F_SequenceGetLength, 12.7, 12},
             {F_SequenceLength, F_SequenceGetLength, -3, 0},
             {F_SequenceFPS, F_SequenceGetFPS, -1, 0},
             {F_SequenceFPS, F_SequenceGetFPS, 24.5, 24.5},
             {F_SequenceLoopMode, F_SequenceGetLoopMode, 7, 7},
         }) {
        EXPECT_EQ(Call(r.set, {seq, Val(r.written)}).Real(), -1);
        EXPECT_EQ(Call(r.get, {Val(static_cast<double>(s->m_id))}).Real(), r.read) << r.written;
    }
    Call(F_SequenceName, {seq, Val("walk")});
    // The getter also accepts the sequence's name.
    EXPECT_EQ(Call(F_SequenceGetName, {Val("walk")}).Text(), "walk");
    // Unknown sequences leave the default result.
    EXPECT_EQ(Call(F_SequenceGetLength, {Val(999.0)}).Real(), -1);
}

TEST_P(SequenceBuiltins, WrongArgumentCountsNameTheFunction)
{
    struct Row {
        Builtin f;
        int argc;
        const char* error;
    };
    // Each built-in gets argc zero arguments. Most report a wrong argument count, while the
    // lookup, destroy and new built-ins give their own "requires" messages.
    for (const Row& r : std::initializer_list<Row>{
             {F_SequenceLength, 1, "sequence_length() - wrong number of arguments"},
             {F_SequenceGetTracks, 0, "sequence_get_tracks() - wrong number of arguments"},
             {F_SequenceTrackGetKeyframe, 1, "sequence_track_get_keyframe() - wrong number of arguments"},
             {F_SequenceTrackGetTracks, 2, "sequence_track_get_tracks() - wrong number of arguments"},
             {F_AnimCurveChannelEvaluate, 1, "animcurvechannel_evaluate() - wrong number of arguments"},
             {F_AnimCurveGet, 0, "animcurve_get() - requires a curve ID"},
             {F_SequenceDestroy, 0, "sequence_destroy() - requires a sequence ID or object"},
             {F_SequenceExists, 2, "sequence_exists() - requires a sequence ID or struct"},
             {F_AnimCurveExists, 0, "animcurve_exists() - requires an animcurve ID or struct"},
             {F_SequenceKeyframeNew, 0, "sequencekeyframe_new() - requires a type parameter"},
             {F_SequenceKeyframeDataNew, 2, "sequencekeyframedata_new() - requires a type parameter"},
             {F_SequenceTrackNew, 0, "sequencetrack_new() - requires a type parameter"},
             {F_SequenceInstanceOverrideObject, 2, "sequence_instance_override_object() - wrong number of arguments"},
         })
        EXPECT_EQ(CallError(r.f, std::vector<Val>(static_cast<size_t>(r.argc), Val(0.0))), r.error);
}

TEST_P(SequenceBuiltins, CreateDestroyAndExist)
{
    Val seq = Call(F_SequenceCreate, {});
    auto* s = static_cast<CSequence*>(seq.Obj());
    const double id = s->m_id;
    EXPECT_EQ(Call(F_SequenceExists, {seq}).Real(), 1);
    EXPECT_EQ(Call(F_SequenceGet, {Val(id)}).Obj(), s);
    EXPECT_EQ(CallError(F_SequenceGet, {Val(900.0)}), "sequence_get() - specified sequence not valid");

    CSequence* fromFile = g_SequenceManager.GetNewSequence();
    fromFile->m_fromWAD = true;
    // A sequence flagged as loaded from the data file cannot be destroyed, and it still exists
    // after the attempt.
    EXPECT_EQ(CallError(F_SequenceDestroy, {Val(fromFile)}), "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_EQ(Call(F_SequenceExists, {Val(fromFile)}).Real(), 1);

    // The object stays with the script while the collector decides; with it off it is gone.
    const bool collect = g_fGarbageCollection;
    Call(F_SequenceDestroy, {seq});
    EXPECT_EQ(Call(F_SequenceExists, {Val(id)}).Real(), 0);
    // With the collector on, the destroyed sequence object is still held by the script value but
    // answers as not existing, and destroying it again is an error. Drop then frees it by hand.
    if (collect) {
        EXPECT_EQ(Call(F_SequenceExists, {seq}).Real(), 0);
        EXPECT_EQ(CallError(F_SequenceDestroy, {seq}), "sequence_destroy() - specified sequence not valid");
        // Clearing the value's kind leaves seq no longer referring to the freed object.
        seq.v.kind = VALUE_UNDEFINED;
        Drop({s});
    } else {
        seq.v.kind = VALUE_UNDEFINED;
    }
    Val again = Call(F_SequenceCreate, {});
    // The next sequence takes the id that was freed.
    EXPECT_EQ(static_cast<CSequence*>(again.Obj())->m_id, id);
    EXPECT_EQ(Call(F_SequenceExists, {Val(id)}).Real(), 1);

    Val curve = Call(F_AnimCurveCreate, {});
    ASSERT_NE(curve.Obj(), nullptr);
    EXPECT_EQ(Call(F_AnimCurveExists, {curve}).Real(), 1);
    // The curve is found again through its numeric id, while the unknown id 77 raises an error.
    EXPECT_EQ(Call(F_AnimCurveGet, {Val(static_cast<double>(static_cast<CAnimCurve*>(curve.Obj())->m_id))}).Obj(), curve.Obj());
    EXPECT_EQ(CallError(F_AnimCurveGet, {Val(77.0)}), "animcurve_get() - specified curve not valid");
    auto* c = static_cast<CAnimCurve*>(curve.Obj());
    Call(F_AnimCurveDestroy, {curve});
    curve.v.kind = VALUE_UNDEFINED;
    // With the collector on, a value still holding the destroyed curve reports that it does not
    // exist, and Drop frees it.
    if (collect) {
        Val held(static_cast<VXObjectBase*>(c));
        EXPECT_EQ(Call(F_AnimCurveExists, {held}).Real(), 0);
        held.v.kind = VALUE_UNDEFINED;
        Drop({c});
    }
}

TEST_P(SequenceBuiltins, NewObjectsByKind)
{
    // The kind number picks the class: 16 gives SequenceKeyframeData, 3 gives
    // SequenceRealKeyframeData, 15 a SequenceKeyframe, and 4 a SequenceColourTrack.
    Val moment = Call(F_SequenceKeyframeDataNew, {Val(16.0)});
    ASSERT_NE(moment.Obj(), nullptr);
    EXPECT_STREQ(moment.Obj()->m_class, "SequenceKeyframeData");
    Val real = Call(F_SequenceKeyframeDataNew, {Val(3.0)});
    EXPECT_STREQ(real.Obj()->m_class, "SequenceRealKeyframeData");
    Val keyframe = Call(F_SequenceKeyframeNew, {Val(15.0)});
    EXPECT_STREQ(keyframe.Obj()->m_class, "SequenceKeyframe");
    Val track = Call(F_SequenceTrackNew, {Val(4.0)});
    EXPECT_STREQ(track.Obj()->m_class, "SequenceColourTrack");
    // The keyframe-data and keyframe built-ins reject 8, 11, 12 and 99 alike, and the track
    // built-in rejects 12, 15, 16 and 0.
    for (double kind : {8.0, 11.0, 12.0, 99.0}) {
        EXPECT_EQ(CallError(F_SequenceKeyframeDataNew, {Val(kind)}), "Unsupported keyframe type") << kind;
        EXPECT_EQ(CallError(F_SequenceKeyframeNew, {Val(kind)}), "Unsupported keyframe type") << kind;
    }
    for (double kind : {12.0, 15.0, 16.0, 0.0})
        EXPECT_EQ(CallError(F_SequenceTrackNew, {Val(kind)}), "Unsupported track type") << kind;
    Val channel = Call(F_AnimCurveChannelNew, {});
    Val point = Call(F_AnimCurvePointNew, {});
    EXPECT_STREQ(channel.Obj()->m_class, "AnimationCurveChannel");
    EXPECT_STREQ(point.Obj()->m_class, "CurvePoint");
    Drop({moment.Obj(), real.Obj(), keyframe.Obj(), track.Obj(), channel.Obj(), point.Obj()});
    for (Val* v : {&moment, &real, &keyframe, &track, &channel, &point}) v->v.kind = VALUE_UNDEFINED;
}

// Adds a keyframe at the given time, of length 2, holding one key per listed channel, and returns
// the keyframe at the last index.
template <typename K, typename Track> Keyframe<K*>* AddKey(Track* track, float at, std::initializer_list<int> channels)
{
    CKeyChannelMap<K*>* map = seqtest::Channels<K>(channels);
    track->Keyframes()->AddKeyframe(at, 2, false, false, map);
    return track->Keyframes()->GetKeyframe(track->Keyframes()->getKeyframeCount() - 1);
}

TEST_P(SequenceBuiltins, TracksKeyframesAndCurvesAsScriptsList)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* seqTrack = new CSequenceSequenceTrack();
    auto* graphic = new CSequenceGraphicTrack();
    auto* text = new CSequenceTextTrack();
    auto* clip = new CSequenceClipMaskTrack();
    s->AddTrack(seqTrack);
    s->AddTrack(graphic);
    s->AddTrack(text);
    s->AddTrack(clip);
    const Val tracks = Call(F_SequenceGetTracks, {Val(s)});
    // Tracks are listed in reverse order of AddTrack, newest first.
    EXPECT_EQ(Reals(tracks), (std::vector<double>{static_cast<double>(clip->m_trackID), static_cast<double>(text->m_trackID),
                                                  static_cast<double>(graphic->m_trackID),
                                                  static_cast<double>(seqTrack->m_trackID)}));
    EXPECT_EQ(Call(F_SequenceTrackGetType, {Val(static_cast<double>(text->m_trackID))}).Real(), eSTT_Text);

    AddKey<CSequenceTrackKey>(seqTrack, 0, {0});
    AddKey<CTextTrackKey>(text, 0, {0});
    auto* emptyKey = new Keyframe<CGraphicTrackKey*>();
    // The graphic track's keyframes are replaced, through the script property, by a single
    // keyframe with no channels.
    Set(graphic, "keyframes", Array({Val(emptyKey)}));
    const std::vector<std::string> all{"key", "length", "stretch", "disabled", "sequence_index", "text", "wrap",
                                       "alignmentV", "alignmentH", "font_index", "sprite_index"};
    const Val map = Call(F_SequenceTrackGetKeyframe, {Val(seqTrack), Val(0.0)});
    // A sequence key adds only sequence_index to the four common fields, and a text key adds text,
    // wrap, both alignments and font_index. No "<other keys>" entry means the maps hold nothing
    // more.
    EXPECT_EQ(MapKeys(static_cast<int>(map.Real()), all),
              (std::vector<std::string>{"key", "length", "stretch", "disabled", "sequence_index"}));
    const Val textMap = Call(F_SequenceTrackGetKeyframe, {Val(text), Val(0.0)});
    EXPECT_EQ(MapKeys(static_cast<int>(textMap.Real()), all),
              (std::vector<std::string>{"key", "length", "stretch", "disabled", "text", "wrap", "alignmentV", "alignmentH",
                                        "font_index"}));
    struct Minus {
        Val track;
        double index;
    };
    // Each of these cases returns -1 instead of a map handle.
    for (const Minus& m : std::initializer_list<Minus>{
             {Val(99999.0), -1},        // no track resolved for a negative index
             {Val(clip), 0},            // a clip mask is not described
             {Val(seqTrack), 1},        // past the keyframes
             {Val(graphic), 0},         // a keyframe with no channels
             {Val(99999.0), 0},         // no such track
         })
        EXPECT_EQ(Call(F_SequenceTrackGetKeyframe, {m.track, Val(m.index)}).Real(), -1);

    // A track linked to another counts the other's keyframes.
    auto* linked = new CSequenceTextTrack();
    linked->AddTag(new TagLink(text->m_trackID));
    clip->AddSubTrack(linked);
    // Through its TagLink, the empty text track reports the one keyframe of the text track it
    // links to.
    EXPECT_EQ(Call(F_SequenceTrackGetNumKeyframes, {Val(linked)}).Real(), 1);
    EXPECT_EQ(Reals(Call(F_SequenceTrackGetTracks, {Val(clip)})), (std::vector<double>{static_cast<double>(linked->m_trackID)}));

    for (int i = 0; i < 3; ++i) graphic->m_ownedResources.push_back(g_AnimCurveManager.GetNewCurve());
    // All three curves owned by the graphic track are listed.
    EXPECT_EQ(Call(F_SequenceTrackGetAnimCurves, {Val(graphic)}).Length(), 3);
}

TEST_P(SequenceBuiltins, ChannelsByNameAndIndex)
{
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    // Each channel has a single point of value 3, so evaluating it anywhere gives 3.
    for (const char* name : {"x", "y"}) {
        auto* c = new CAnimCurveChannel();
        c->SetName(name);
        auto* p = new CCurvePoint();
        p->m_value = 3;
        c->m_points.push_back(p);
        curve->m_channels.push_back(c);
    }
    const Val id(static_cast<double>(curve->m_id));
    // A channel can be looked up by name or by index. A missing name gives -1, an index past the
    // two channels is an error, and an unknown curve gives -1.
    EXPECT_EQ(Call(F_AnimCurveGetChannel, {id, Val("y")}).Obj(), curve->m_channels[1]);
    EXPECT_EQ(Call(F_AnimCurveGetChannel, {id, Val("z")}).Real(), -1);
    EXPECT_EQ(Call(F_AnimCurveGetChannel, {id, Val(0.0)}).Obj(), curve->m_channels[0]);
    EXPECT_EQ(CallError(F_AnimCurveGetChannel, {id, Val(2.0)}), "animcurve_get_channel() - specified channel index out of range");
    EXPECT_EQ(Call(F_AnimCurveGetChannel, {Val(500.0), Val(0.0)}).Real(), -1);
    EXPECT_EQ(Call(F_AnimCurveGetChannelIndex, {id, Val("y")}).Real(), 1);
    // The index lookup takes only a name, and a number is an error.
    EXPECT_EQ(CallError(F_AnimCurveGetChannelIndex, {id, Val(1.0)}), "animcurve_get_channel() - second parameter must be channel name");
    EXPECT_EQ(Call(F_AnimCurveChannelEvaluate, {Val(curve->m_channels[0]), Val(0.5)}).Real(), 3);
    // A curve id is not a channel, so evaluating it is an error.
    EXPECT_EQ(CallError(F_AnimCurveChannelEvaluate, {id, Val(0.5)}),
              "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
}

TEST_P(SequenceBuiltins, ObjectsOfInstanceTracksOnceEachEvenThroughASequenceThatHoldsItself)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* instances = new CSequenceInstanceTrack();
    // Objects 4, 2 and 4 on keyframes at times 0, 1 and 2.
    for (int object : {4, 2, 4}) {
        auto* map = new CKeyChannelMap<CInstanceTrackKey*>();
        auto* key = new CInstanceTrackKey();
        key->m_objectIndex = object;
        map->Insert(0, key);
        instances->Keyframes()->AddKeyframe(static_cast<float>(instances->Keyframes()->getKeyframeCount()), 1, false, false, map);
    }
    auto* nested = new CSequenceSequenceTrack();
    for (int twice = 0; twice < 2; ++twice) {
        auto* map = new CKeyChannelMap<CSequenceTrackKey*>();
        auto* key = new CSequenceTrackKey();
        key->m_sequenceID = s->m_id;
        map->Insert(0, key);
        // Both keys of this track name the sequence that holds the track.
        nested->Keyframes()->AddKeyframe(static_cast<float>(twice), 1, false, false, map);
    }
    s->AddTrack(instances);
    s->AddTrack(nested);
    // Each object is listed once, in order of first appearance, and the self-nesting track neither
    // loops nor repeats objects.
    EXPECT_EQ(Reals(Call(F_SequenceGetObjects, {Val(s)})), (std::vector<double>{4, 2}));
    // A sequence is not a sequence instance, so the override is an error.
    EXPECT_EQ(CallError(F_SequenceInstanceOverrideObject, {Val(s), Val(4.0), Val(2.0)}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    // An instance whose sequence is gone answers -1 and changes nothing.
    auto* instance = new CSequenceInstance();
    instance->m_sequenceIndex = 4321;
    // With index 4321 naming no sequence, the override returns -1 and leaves g_SeqStack balanced.
    EXPECT_EQ(Call(F_SequenceInstanceOverrideObject, {Val(static_cast<VXObjectBase*>(instance)), Val(4.0), Val(2.0)}).Real(), -1);
    EXPECT_EQ(g_SeqStack.m_count, 0);
    Drop({instance});
}

}  // namespace

// ---- Collection ----



namespace {

// Makes the gtest heap fixture usable as a plain object in the child process: TestBody is empty,
// and SetUp and global are public.
struct CollectedHeap : gctest::Heap {
    void TestBody() override {}
    using gctest::Heap::SetUp;
    using gctest::Heap::global;
};

// Runs in a child process: the collector frees what it collects, the shared prototypes included,
// and no later test of this process may see them freed.
void ObjectsLiveWhileReachable()
{
    CollectedHeap heap;
    heap.SetUp();
    // The collector is turned on only after the heap is set up.
    g_fGarbageCollection = true;
    CSequence* s = g_SequenceManager.GetNewSequence();
    Val track = Call(F_SequenceTrackNew, {Val(3.0)});
    Val data = Call(F_SequenceKeyframeDataNew, {Val(3.0)});
    Val keyframe = Call(F_SequenceKeyframeNew, {Val(3.0)});
    Val loose = Call(F_SequenceKeyframeDataNew, {Val(5.0)});
    // The chain is sequence, then track, then keyframe, then data, while loose is attached to
    // nothing.
    Set(keyframe.Obj(), "channels", Array({data}));
    Set(track.Obj(), "keyframes", Array({keyframe}));
    Set(s, "tracks", Array({track}));
    std::vector<CWeakRef*> weak;
    int n = 0;
    // Each weak reference is stored in a global weak0, weak1 or weak2 so that it stays reachable
    // itself while it watches its target.
    for (VXObjectBase* target : {track.Obj(), data.Obj(), loose.Obj()}) {
        weak.push_back(gctest::NewWeakRef(target));
        gctest::SetVar(heap.global, Code_Variable_FindAlloc_Slot_From_Name(heap.global, ("weak" + std::to_string(n++)).c_str()),
                       gctest::ObjectValue(weak.back()));
    }
    // Once the locals are cleared, the sequence's chain is the only thing keeping track, keyframe
    // and data alive.
    for (Val* v : {&track, &data, &keyframe, &loose}) v->v.kind = VALUE_UNDEFINED;
    DoFullGC();
    DoFullGC();
    // The track is still the one in the sequence and the data still lives, but loose has been
    // collected.
    EXPECT_EQ(weak[0]->m_pWeakRef, Get(s, "tracks", 0).Obj());
    EXPECT_NE(weak[1]->m_pWeakRef, nullptr);
    EXPECT_EQ(weak[2]->m_pWeakRef, nullptr);
    // Out of the sequence, the track and what it holds go.
    Set(s, "tracks", Array({}));
    DoFullGC();
    DoFullGC();
    EXPECT_EQ(weak[0]->m_pWeakRef, nullptr);
    EXPECT_EQ(weak[1]->m_pWeakRef, nullptr);
    // The stdio buffers are flushed before _exit, which would not flush them. The exit code
    // carries any failure back to the parent.
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(SequenceCollection, ObjectsGivenToScriptsLiveWhileReachable)
{
    // The threadsafe style re-runs the test binary for the child. EXPECT_EXIT passes only on exit
    // code 0, which the child gives only when none of its checks failed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ObjectsLiveWhileReachable(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
