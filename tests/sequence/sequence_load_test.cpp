// Reading "SEQN", "ACRV" and "TMLN" from a writer-made file: every track type, nesting, links,
// tags, curves and event keys; an independent reader in Python agrees on the structure; damaged
// chunks are refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "script/function_table.h"
#include "script/registrar_hooks.h"
#include "seq_fixture.h"
#include "sequence/timeline.h"
#include "sequence_writer.h"
#include "support/chunk_bytes.h"
#include "support/temp_dirs.h"
#include "value/variable_names.h"

namespace {

using namespace vxdf;

// Builds a key record with its third field fixed at 0 and not disabled unless `disabled` is given;
// the channel list is moved in.
KeyRecord Key(float key, float length, std::vector<KeyChannelRecord> channels, int32_t disabled = 0)
{
    return KeyRecord{key, length, 0, disabled, std::move(channels)};
}

// The model gets a "QS" prefix. The outside reader drops the first two characters of the model
// text, and DescribeTracks prints names without the prefix, so both sides compare bare model
// names.
TrackRecord Track(const std::string& model, const std::string& name, std::vector<KeyRecord> keys = {})
{
    TrackRecord t;
    t.model = "QS" + model;
    t.name = name;
    t.keys = std::move(keys);
    return t;
}

// Each inner vector becomes one channel, named "ch0", "ch1" and so on in order. Every channel gets
// the same `type` and the fixed 16. The points are moved out of the by-value argument.
CurveRecord Curve(const std::string& name, std::vector<std::vector<CurvePointRecord>> channels, int type = 0)
{
    CurveRecord c;
    c.name = name;
    for (size_t i = 0; i < channels.size(); ++i)
        c.channels.push_back({"ch" + std::to_string(i), type, 16, std::move(channels[i])});
    return c;
}

// The sequence with one of everything; `base` is the id the first track read will get.
SequenceRecord Everything(int32_t base)
{
    // Field order inside a record matters to the outside reader. It reads the name offset at the
    // record's start, the message count at offset 32, and then the tracks.
    SequenceRecord s;
    s.name = "seq_all";
    s.length = 60;
    s.loopMode = 1;
    s.playbackSpeed = 24;
    s.xOrigin = 3.75f;
    s.yOrigin = 9;
    // Written out of key order. The test expects them back as 10, 59.9 and 60: 59.9999 lands on
    // the length of 60, while 59.9 stays where it is. The empty string in the third key is
    // expected to read back as a null event.
    s.messages = {{59.9999f, 5, 0, 0, {{0, {"hello", "world"}}}},
                  {59.9f, 5, 0, 1, {{2, {}}}},
                  {10, 0, 0, 0, {{1, {"", "x"}}}}};
    // The second key is written with disabled = 1, which the test checks through KeyframeAt(1).
    // "linked-back" later adds a third key at 30 to this track.
    TrackRecord graphic = Track("GraphicTrack", "g", {Key(0, 10, {{0, {KeyWord::I(3)}}}), Key(20, 5, {{0, {KeyWord::I(4)}}}, 1)});
    TrackRecord group = Track("GroupTrack", "grp");
    // With these tags the test expects the group to read as neither visible nor enabled, and to
    // have no keyframe store.
    group.tags = {{1, 0}, {2, 0}, {9, 0}};
    // Sub-tracks are written A, B, C and walk back as C, B, A.
    group.subTracks = {Track("BoolTrack", "A", {Key(0, 1, {{0, {KeyWord::I(256)}}}), Key(1, 1, {{0, {KeyWord::I(1)}}})}),
                       Track("StringTrack", "B", {Key(0, 1, {{0, {KeyWord::T("txt")}}})}),
                       Track("TextTrack", "C", {Key(0, 1, {{0, {KeyWord::T("hi"), KeyWord::I(2), KeyWord::I(0x0102), KeyWord::I(4)}}})})};
    // In each key, the word after the value says whether an embedded curve follows; the outside
    // reader skips a curve only when it is non-zero. The first key reads back as value 1.5 with
    // m_curveID 1. The second, on channel 1, carries an embedded curve from (0,0) to (1,1).
    TrackRecord real = Track("RealTrack", "position",
                             {Key(0, 10, {{0, {KeyWord::F(1.5f), KeyWord::I(0), KeyWord::I(1)}}}),
                              Key(10, 10, {{1, {KeyWord::F(2), KeyWord::I(1), KeyWord::I(-1),
                                                KeyWord::C(Curve("", {{{0, 0}, {1, 1}}}))}}})});
    real.builtin = eT_Position;
    real.interpolation = 1;
    // Only the "QSAnimCurve" resource with a curve becomes owned, so the track ends with exactly
    // one owned resource. The outside reader likewise counts only that kind.
    real.resources = {{"QSAnimCurve", Curve("", {{{0, 2}, {1, 4}}})}, {"QSSomethingElse", std::nullopt}};
    // The int32 cast keeps the bit pattern, and the test reads it back as the unsigned 0xFF0000FF.
    TrackRecord colour = Track("ColourTrack", "blend_multiply", {Key(0, 1, {{0, {KeyWord::I(int32_t(0xFF0000FF)), KeyWord::I(0), KeyWord::I(-1)}}})});
    TrackRecord clip = Track("ClipMaskTrack", "clip");
    clip.subTracks = {Track("ClipMask_Mask", "mask"), Track("ClipMask_Subject", "subject")};
    TrackRecord back = Track("GraphicTrack", "linked-back", {Key(30, 1, {{0, {KeyWord::I(7)}}})});
    // Link tag 0 holds an absolute track id. The outside reader subtracts the base it is given to
    // turn it into a read-order index.
    back.tags = {{0, base}};  // the first track read
    TrackRecord forward = Track("GraphicTrack", "linked-forward", {Key(1, 1, {{0, {KeyWord::I(8)}}})});
    // Counting in read order, sub-tracks included: g 0, grp 1, A 2, B 3, C 4, position 5,
    // blend_multiply 6, audio 7, nested 8, frames 9, inst 10, parts 11, clip 12, mask 13, subject
    // 14, linked-back 15, linked-forward 16, later 17. So base + 17 is "later".
    forward.tags = {{0, base + 17}};  // "later", read after it
    // Thirteen top-level tracks, a count the collector-on test also checks.
    s.tracks = {graphic, group, real, colour,
                Track("AudioTrack", "audio", {Key(0, 1, {{0, {KeyWord::I(1), KeyWord::I(2), KeyWord::I(3)}}})}),
                Track("SequenceTrack", "nested", {Key(0, 1, {{0, {KeyWord::I(1)}}})}),
                Track("SpriteFramesTrack", "frames", {Key(0, 1, {{0, {KeyWord::I(2)}}}), Key(1, 1, {{0, {KeyWord::I(0)}}})}),
                Track("InstanceTrack", "inst", {Key(0, 1, {{0, {KeyWord::I(5)}}})}),
                Track("ParticleTrack", "parts", {Key(0, 1, {{0, {KeyWord::I(6)}}})}),
                clip, back, forward, Track("GraphicTrack", "later")};
    // Of the four pairs, only the one with an empty name goes uncounted; the test expects
    // m_numEventPairs of 3.
    s.events = {{0, "abs"}, {3, "no_such_function_anywhere"}, {-1, "abs"}, {5, ""}};
    // The first moment's channels hold a known function, an empty name (expected to read as null)
    // and an unknown name. The second moment's key lies just short of 60 and is expected to land
    // on it.
    s.moments = {{5, 3, 0, 0, {{0, 1, "abs"}, {1, 0, ""}, {2, 3, "no_such_function_anywhere"}}},
                 {59.99995f, 2, 0, 0, {{0, 1, "abs"}}}};
    return s;
}

// Holds the built file image and the load error text. The collector mode is chosen by the
// subclass.
class SequenceLoad : public seqtest::CollectorMode {
protected:
    explicit SequenceLoad(bool collect = false) : CollectorMode(collect) {}
    ~SequenceLoad() override
    {
        // The WAD pointers point into m_image, which dies with the fixture, so they are cleared
        // here.
        TimeLine_Quit();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    }

    // The track id counter is taken before writing. The writer needs it to compute absolute link
    // ids, and the outside reader needs it to undo them.
    void Build(const std::function<void(Writer&, int32_t)>& write)
    {
        Writer w;
        m_trackBase = g_CurrTrackID;
        write(w, g_CurrTrackID);
        m_image = w.Finish();
        // The global WAD range covers exactly the built image for the life of the fixture.
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
    }
    void BuildEverything()
    {
        // Curve "ease" has two channels (three points and one point); "bounce" has one channel of
        // type 1.
        Build([](Writer& w, int32_t base) {
            WriteCurves(w, {Curve("ease", {{{0, 0}, {0.5f, 1}, {1, 0}}, {{0, 3}}}), Curve("bounce", {{{0, 1}, {1, 2}}}, 1)});
            SequenceRecord second;
            second.name = "second";
            // The null middle entry still yields a sequence slot: Sequence_Exists(1) is expected
            // true, and it has no name, so both describers print "S empty".
            WriteSequences(w, {Everything(base), std::nullopt, second});
            // Timeline 1 is null and is expected not to exist, while the count stays 3. Timeline
            // "tl_a" has steps 10 and 100.
            WriteTimelines(w, {TimelineRecord{"tl_a", {{10, {}}, {100, {}}}}, std::nullopt, TimelineRecord{"tl_c", {}}});
        });
    }
    // Runs a chunk's reader; false with the load error's text in m_error when it refuses.
    bool Read(const char* tag, ChunkReadFunc read)
    {
        // Cleared first so that m_error reflects only this chunk.
        LoadError_Clear();
        // Offset 0 is taken as "tag not found"; the outside reader's chunk scan starts at 8, so no
        // real chunk sits there.
        const size_t at = testsupport::ChunkAt(m_image, tag);
        EXPECT_NE(at, 0u) << tag;
        // The payload starts 8 bytes past the tag, after the tag and its 32-bit size. The image
        // start is passed so that offsets inside records resolve from the start of the file.
        const bool ok = read(m_image.data() + at + 8, testsupport::U32At(m_image, at + 4), m_image.data());
        m_error = LoadError_Text();
        // Success needs both the reader's return value and no recorded load error.
        return ok && !LoadError_Occurred();
    }
    bool ReadAll()
    {
        // Short-circuits: once a chunk is refused, the chunks after it are not read at all.
        return Read("ACRV", AnimCurve_Load) && Read("SEQN", Sequence_Load) && Read("TMLN", TimeLine_Load);
    }
    // The payload offset of a chunk, narrowed to 32 bits for the damage callbacks.
    uint32_t Chunk(const char* tag) const { return static_cast<uint32_t>(testsupport::ChunkAt(m_image, tag)) + 8; }

    std::vector<uint8_t> m_image;
    std::string m_error;
    int32_t m_trackBase = 0;
};

// Tracks of a list in walk order (newest first).
std::vector<CSequenceBaseTrack*> Walk(CSequenceBaseTrack* head)
{
    std::vector<CSequenceBaseTrack*> out;
    // Follows m_pNext until null; sub-tracks are not entered.
    for (CSequenceBaseTrack* t = head; t != nullptr; t = t->m_pNext) out.push_back(t);
    return out;
}

// Depth-first search: each track is checked before its sub-tracks, and the first name match wins.
// Unnamed tracks are passed over. std::function lets the lambda call itself.
CSequenceBaseTrack* Named(CSequence* s, const char* name)
{
    std::function<CSequenceBaseTrack*(CSequenceBaseTrack*)> find = [&](CSequenceBaseTrack* head) -> CSequenceBaseTrack* {
        for (CSequenceBaseTrack* t : Walk(head)) {
            if (t->m_pName != nullptr && std::strcmp(t->m_pName, name) == 0) return t;
            if (CSequenceBaseTrack* sub = find(t->m_pSubTracksHead)) return sub;
        }
        return nullptr;
    };
    return find(s->m_pTracksHead);
}

template <typename K> K* FirstKey(CSequenceBaseTrack* track, int keyframe = 0, int channel = 0)
{
    // The caller must pick the K that matches the track's key type, because the cast is unchecked.
    // The keyframe index and channel are not checked for presence either.
    auto* store = static_cast<CKeyFrameStore<K*>*>(track->getKeyframeStore());
    return store->GetKeyframe(keyframe)->m_pChannels->Find(channel);
}

TEST_F(SequenceLoad, ReadsEveryTrackTypeWithItsKeys)
{
    BuildEverything();
    ASSERT_TRUE(ReadAll()) << m_error;
    EXPECT_EQ(g_CurrSequenceID, 3);
    EXPECT_EQ(g_CurrAnimCurveID, 2);
    ASSERT_TRUE(Sequence_Exists(0));
    EXPECT_TRUE(Sequence_Exists(1));
    EXPECT_FALSE(Sequence_Exists(-1));
    EXPECT_EQ(Sequence_Find("second"), 2);
    EXPECT_EQ(Sequence_Find("none such"), -1);
    CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    EXPECT_TRUE(s->m_fromWAD);
    EXPECT_EQ(s->m_loopmode, 1);
    EXPECT_EQ(s->m_xorigin, 3.75f);

    // Message keys: just short of the end lands on it, length 0 always.
    auto* messages = s->m_pMessageEventKeyframes;
    ASSERT_EQ(messages->getKeyframeCount(), 3);
    EXPECT_EQ(messages->KeyframeAt(0)->m_key, 10.0f);
    EXPECT_EQ(messages->KeyframeAt(1)->m_key, 59.9f);
    // Sorted by key: 59.9999 became 60 and now sorts last.
    EXPECT_EQ(messages->KeyframeAt(2)->m_key, 60.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(messages->KeyframeAt(i)->m_length, 0.0f);
    CMessageEventKey* hello = messages->GetKeyframe(2)->m_pChannels->Find(0);
    ASSERT_EQ(hello->m_events.size(), 2u);
    EXPECT_STREQ(hello->m_events[1], "world");
    // An empty event string reads back as a null pointer.
    EXPECT_EQ(messages->GetKeyframe(0)->m_pChannels->Find(1)->m_events[0], nullptr);

    // Top-level tracks walk newest first: the reverse of the file.
    std::vector<std::string> names;
    for (CSequenceBaseTrack* t : Walk(s->m_pTracksHead)) names.push_back(t->m_pName);
    EXPECT_EQ(names, (std::vector<std::string>{"later", "linked-forward", "linked-back", "clip", "parts", "inst",
                                                "frames", "nested", "audio", "blend_multiply", "position", "grp", "g"}));
    CSequenceBaseTrack* group = Named(s, "grp");
    std::vector<std::string> subs;
    for (CSequenceBaseTrack* t : Walk(group->m_pSubTracksHead)) subs.push_back(t->m_pName);
    EXPECT_EQ(subs, (std::vector<std::string>{"C", "B", "A"}));
    // Sub-tracks point back to the group that holds them.
    EXPECT_EQ(group->m_pSubTracksHead->m_pParent, group);
    EXPECT_FALSE(group->visible());
    EXPECT_FALSE(group->enabled());
    EXPECT_EQ(group->getKeyframeStore(), nullptr);

    EXPECT_FALSE(FirstKey<CBoolTrackKey>(Named(s, "A"))->m_value);
    EXPECT_TRUE(FirstKey<CBoolTrackKey>(Named(s, "A"), 1)->m_value);
    EXPECT_STREQ(FirstKey<CStringTrackKey>(Named(s, "B"))->m_pString, "txt");
    CTextTrackKey* text = FirstKey<CTextTrackKey>(Named(s, "C"));
    EXPECT_STREQ(text->m_pText, "hi");
    EXPECT_FALSE(text->m_wrap);
    EXPECT_EQ(text->m_alignment, 0x0102);
    EXPECT_EQ(text->m_fontIndex, 4);
    CGraphicTrackKey* sprite = FirstKey<CGraphicTrackKey>(Named(s, "g"));
    EXPECT_EQ(sprite->m_spriteIndex, 3);
    EXPECT_EQ(sprite->m_channel, 0);
    EXPECT_TRUE(Named(s, "g")->getKeyframeStore()->KeyframeAt(1)->m_disabled);
    CAudioTrackKey* audio = FirstKey<CAudioTrackKey>(Named(s, "audio"));
    EXPECT_EQ(audio->m_soundIndex, 1);
    EXPECT_EQ(audio->m_emitterIndex, 2);
    EXPECT_EQ(audio->m_playbackMode, 3);
    EXPECT_EQ(FirstKey<CSequenceTrackKey>(Named(s, "nested"))->m_sequenceID, 1);
    EXPECT_EQ(FirstKey<CInstanceTrackKey>(Named(s, "inst"))->m_objectIndex, 5);
    EXPECT_EQ(FirstKey<CParticleTrackKey>(Named(s, "parts"))->m_particleSystemIndex, 6);
    EXPECT_EQ(FirstKey<CColorTrackKey>(Named(s, "blend_multiply"))->m_colour, 0xFF0000FFu);
    auto* frames = static_cast<CSequenceSpriteFramesTrack*>(Named(s, "frames"));
    EXPECT_EQ(s->GetSpriteFramesTrack(), frames);
    // Keys are at 0 (value 2) and 1 (value 0). The held key's value is returned rather than a
    // blend: 0.5 gives 2, not 1, and 1.5 gives 0.
    EXPECT_EQ(frames->getValue(1.5f), 0.0f);
    EXPECT_EQ(frames->getValue(0.5f), 2.0f);
    EXPECT_EQ(Named(s, "clip")->m_type, eSTT_ClipMask);
    EXPECT_EQ(Walk(Named(s, "clip")->m_pSubTracksHead).size(), 2u);

    // Real track: interpolation, an owned curve in the table, an embedded key curve outside it.
    auto* real = static_cast<CSequenceRealTrack*>(Named(s, "position"));
    EXPECT_EQ(real->m_builtinName, eT_Position);
    EXPECT_EQ(real->m_interpolation, 1);
    ASSERT_EQ(real->m_ownedResources.size(), 1u);
    CAnimCurve* owned = real->m_ownedResources[0];
    EXPECT_TRUE(g_AnimCurveManager.IsLiveCurve(owned));
    EXPECT_EQ(real->GetCurve(owned->m_id), owned);
    CRealTrackKey* plain = FirstKey<CRealTrackKey>(real);
    EXPECT_EQ(plain->m_value, 1.5f);
    // Taken from the key's third word.
    EXPECT_EQ(plain->m_curveID, 1);
    CRealTrackKey* curved = FirstKey<CRealTrackKey>(real, 1, 1);
    ASSERT_NE(curved->m_pEmbeddedCurve, nullptr);
    // An embedded curve gets id -1 and stays out of the curve manager. On its (0,0)–(1,1) channel,
    // 0.5 evaluates to 0.5.
    EXPECT_EQ(curved->m_pEmbeddedCurve->m_id, -1);
    EXPECT_FALSE(g_AnimCurveManager.IsLiveCurve(curved->m_pEmbeddedCurve));
    EXPECT_FLOAT_EQ(curved->m_pEmbeddedCurve->m_channels[0]->Evaluate(0.5f), 0.5f);

    // A link to an earlier track puts the keys there; one to a later track is not resolved yet.
    CSequenceBaseTrack* first = Named(s, "g");
    // The key at 30 was stored in "g", so "g" holds keys at 0, 20 and 30. "linked-back" reports
    // the same count of 3 through the link.
    EXPECT_EQ(Named(s, "linked-back")->getLinkedTrack(), first);
    EXPECT_EQ(first->getKeyframeCount(), 3);
    EXPECT_EQ(Named(s, "linked-back")->getKeyframeCount(), 3);
    auto* forward = static_cast<CSequenceGraphicTrack*>(Named(s, "linked-forward"));
    // Its one key stays in its own store, while getLinkedTrack still yields "later" by id.
    EXPECT_EQ(forward->Keyframes()->getKeyframeCount(), 1);
    EXPECT_EQ(forward->getLinkedTrack(), Named(s, "later"));

    // Event pairs with a name count; moments with no name count have none.
    EXPECT_EQ(s->m_numEventPairs, 3);
    auto* moments = s->m_pMomentsKeyframes;
    ASSERT_EQ(moments->getKeyframeCount(), 2);
    // 59.99995 was moved onto the length of 60.
    EXPECT_EQ(moments->KeyframeAt(1)->m_key, 60.0f);
    EXPECT_EQ(moments->KeyframeAt(0)->m_length, 0.0f);
    EXPECT_STREQ(moments->GetKeyframe(0)->m_pChannels->Find(0)->m_pFunctionName, "abs");
    EXPECT_EQ(moments->GetKeyframe(0)->m_pChannels->Find(1)->m_pFunctionName, nullptr);
    EXPECT_STREQ(moments->GetKeyframe(0)->m_pChannels->Find(2)->m_pFunctionName, "no_such_function_anywhere");

    // Curves and timelines.
    EXPECT_EQ(AnimCurve_Find("bounce"), 1);
    CAnimCurve* ease = g_AnimCurveManager.GetCurveFromID(0);
    EXPECT_TRUE(ease->m_fromWAD);
    ASSERT_EQ(ease->m_channels.size(), 2u);
    // The first channel runs (0,0), (0.5,1), (1,0), so 0.25 lies halfway up the first segment, at
    // 0.5.
    EXPECT_FLOAT_EQ(ease->m_channels[0]->Evaluate(0.25f), 0.5f);
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Find("tl_c"), 2);
    // "tl_a" was written with steps 10 and 100, so step 1 is 100.
    EXPECT_EQ(TimeLine_Data(0)->GetStep(1), 100);
}

TEST_F(SequenceLoad, PreparingBindsEventsAndMomentsAndFreesTheNames)
{
    int id = -1;
    // Registration runs only when "is_bool" is not already found, so another test in the same
    // process does not repeat it.
    if (!Code_Function_Find("is_bool", &id)) Registration_AfterHeader();
    BuildEverything();
    ASSERT_TRUE(ReadAll()) << m_error;
    ASSERT_TRUE(Sequence_Prepare());
    CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    const RValue* create = s->FindValue("event_create");
    ASSERT_NE(create, nullptr);
    // Bound to a method object because event 0 was written with "abs".
    EXPECT_EQ(KIND_RValue(create), static_cast<uint32_t>(VALUE_OBJECT));
    // An event without a function keeps the -1 that every sequence starts with.
    const RValue* step = s->FindValue("event_step");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(REAL_RValue(step), -1.0);
    CMomentEventKey* bound = s->m_pMomentsKeyframes->GetKeyframe(0)->m_pChannels->First();
    // Once bound, the function name is freed and left null.
    EXPECT_EQ(bound->m_pFunctionName, nullptr);
    const RValue* event = bound->FindValue("event");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(KIND_RValue(event), static_cast<uint32_t>(VALUE_OBJECT));
    // Only a keyframe's first channel is bound.
    CMomentEventKey* later = s->m_pMomentsKeyframes->GetKeyframe(0)->m_pChannels->Find(2);
    EXPECT_STREQ(later->m_pFunctionName, "no_such_function_anywhere");
    // No collector runs here: the method objects go by hand.
    VXObjectBase::Free(create->pObj, false);
    VXObjectBase::Free(event->pObj, false);
    const RValue* end = s->m_pMomentsKeyframes->GetKeyframe(1)->m_pChannels->First()->FindValue("event");
    // Checked before freeing, since this moment's binding is not asserted above.
    if (end != nullptr && KIND_RValue(end) == VALUE_OBJECT) VXObjectBase::Free(end->pObj, false);
}

// The structure as an outside reader sees it: sequences with their tracks in file order, curves,
// timelines.
const char* kPythonReader = R"PY(
import struct, sys
data = sys.stdin.buffer.read()
trackbase = struct.unpack_from('<i', data, 0)[0]
data = data[4:]
def u32(o): return struct.unpack_from('<I', data, o)[0]
def s32(o): return struct.unpack_from('<i', data, o)[0]
def text(o):
    r = u32(o)
    if r == 0: return '-'
    return data[r:data.index(b'\0', r)].decode() or '-'
chunks = {}
o = 8
while o < len(data):
    chunks[data[o:o+4].decode()] = o + 8
    o += 8 + u32(o + 4)
out = []
def channels(o):
    n = s32(o); o += 4
    counts = []
    for _ in range(n):
        p = s32(o + 12); counts.append(p); o += 16 + 24 * p
    return o, counts
def keys(o, kind, depth):
    n = s32(o); o += 4
    for _ in range(n):
        c = s32(o + 16); o += 20
        for _ in range(c):
            o += 4
            if kind in ('GraphicTrack','InstanceTrack','ParticleTrack','SequenceTrack','SpriteFramesTrack','BoolTrack','StringTrack'): o += 4
            elif kind == 'AudioTrack': o += 12
            elif kind == 'TextTrack': o += 16
            else:
                flag = s32(o + 4); o += 12
                if flag: o, _ = channels(o + 4)
    return o, n
def track(o, depth):
    global nextid
    myid = nextid; nextid += 1
    model = text(o)[2:]; name = text(o + 4)
    tags, res, subs = s32(o + 20), s32(o + 24), s32(o + 28)
    o += 32
    link = None
    for _ in range(tags):
        k = s32(o); o += 4
        if k == 0: link = s32(o) - trackbase; o += 4
    owned = 0
    for _ in range(res):
        t = text(o); o += 4
        if t == 'QSAnimCurve': o, _ = channels(o + 4); owned += 1
    entry = [depth, model, name, 0, owned, link]
    entries[myid] = entry
    out.append(entry)
    for _ in range(subs):
        o = track(o, depth + 1)
    if model not in ('GroupTrack','ClipMaskTrack','ClipMask_Mask','ClipMask_Subject'):
        o = (o + 3) & ~3
        if model in ('RealTrack','ColourTrack'): o += 4
        o, n = keys(o, model, depth)
        # Keys of a track linked to one read before it go to that track.
        if link is not None and link in entries and entries[link][1] == model: entries[link][3] += n
        else: entry[3] += n
    return o
nextid = 0
entries = {}
base = chunks['SEQN']
for i in range(s32(base + 4)):
    r = u32(base + 8 + 4 * i)
    if r == 0: out.append('S empty'); continue
    o = r + 32
    nm = s32(o); o += 4
    for _ in range(nm):
        c = s32(o + 16); o += 20
        for _ in range(c): o += 8 + 4 * s32(o + 4)
    out.append('S %s %d' % (text(r), nm))
    nt = s32(o); o += 4
    for _ in range(nt):
        o = track(o, 0)
base = chunks['ACRV']
for i in range(s32(base + 4)):
    r = u32(base + 8 + 4 * i)
    _, counts = channels(r + 8)
    out.append('C %s %s' % (text(r), ' '.join(map(str, counts))))
base = chunks['TMLN']
for i in range(u32(base)):
    r = u32(base + 4 + 4 * i)
    if r == 0: out.append('L empty'); continue
    out.append(('L %s %s' % (text(r), ' '.join(str(s32(r + 8 + 8 * m)) for m in range(s32(r + 4))))).rstrip())
print('\n'.join(l if isinstance(l, str) else 'T %d %s %s %s %d' % (l[0], l[1], l[2], 'linked' if l[5] is not None else l[3], l[4]) for l in out))
)PY";

// Prints one line per track in the outside reader's format: depth, bare model name, name or "-",
// keyframe count or "linked", then the owned resource count. Sub-tracks are recursed at depth + 1
// right after their parent.
void DescribeTracks(std::ostringstream& out, CSequenceBaseTrack* tail, int depth)
{
    // Oldest first: the file's order.
    for (CSequenceBaseTrack* t = tail; t != nullptr; t = t->m_pPrev) {
        // Indexed by m_type; empty strings fill the type numbers that no model here uses.
        static const char* const kModels[] = {"", "GraphicTrack", "AudioTrack", "RealTrack", "ColourTrack", "BoolTrack",
                                              "StringTrack", "SequenceTrack", "ClipMaskTrack", "ClipMask_Mask",
                                              "ClipMask_Subject", "GroupTrack", "", "SpriteFramesTrack",
                                              "InstanceTrack", "", "", "TextTrack", "ParticleTrack"};
        out << "T " << depth << ' ' << kModels[t->m_type] << ' ' << (t->m_pName ? t->m_pName : "-") << ' ';
        // A linked track prints "linked" whatever its store holds, matching the outside reader,
        // which prints "linked" for any track with a link tag.
        if (t->HasTag(eTag_Link))
            out << "linked";
        else
            out << (t->getKeyframeStore() ? t->getKeyframeStore()->getKeyframeCount() : 0);
        out << ' ' << t->m_ownedResources.size() << '\n';
        DescribeTracks(out, t->m_pSubTracksTail, depth + 1);
    }
}

TEST_F(SequenceLoad, AnOutsideReaderAgreesOnTheStructure)
{
    BuildEverything();
    ASSERT_TRUE(ReadAll()) << m_error;
    std::ostringstream ours;
    // Walks every slot up to m_maxSequences. Nameless sequences print "S empty", as the outside
    // reader does for a zero record offset.
    for (int i = 0; i < g_SequenceManager.m_maxSequences; ++i) {
        CSequence* s = g_SequenceManager.GetSequenceFromID(i);
        if (s == nullptr) continue;
        if (s->m_pName == nullptr) {
            ours << "S empty\n";
            continue;
        }
        ours << "S " << s->m_pName << ' ' << s->m_pMessageEventKeyframes->getKeyframeCount() << '\n';
        DescribeTracks(ours, s->m_pTracksTail, 0);
    }
    for (int i = 0; i < g_AnimCurveManager.m_maxCurves; ++i) {
        CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i);
        // Curves not marked m_fromWAD are skipped, so the list matches the ACRV records the
        // outside reader walks.
        if (c == nullptr || !c->m_fromWAD) continue;
        ours << "C " << c->m_pName;
        for (CAnimCurveChannel* ch : c->m_channels) ours << ' ' << ch->m_points.size();
        ours << '\n';
    }
    for (int i = 0; i < TimeLine_Number(); ++i) {
        const CTimeLine* line = TimeLine_Data(i);
        if (line == nullptr) {
            ours << "L empty\n";
            continue;
        }
        ours << "L " << TimeLine_Name(i);
        for (int m = 0; m < line->GetCount(); ++m) ours << ' ' << line->GetStep(m);
        ours << '\n';
    }
    // The first 4 bytes carry the track base. The script unpacks them as little-endian, strips
    // them, and reads the rest as the file.
    std::string input(4, '\0');
    std::memcpy(input.data(), &m_trackBase, 4);
    input.append(m_image.begin(), m_image.end());
    const std::string theirs = testsupport::Python(kPythonReader, input);
    EXPECT_EQ(ours.str(), theirs);
}

// Damage at a place in the file, found from the written image.
struct Damage {
    const char* what;
    const char* tag;
    std::function<void(std::vector<uint8_t>&, uint32_t chunk)> apply;
    // Searched for as a substring in m_error.
    const char* expected;  // part of the load error
};

TEST_F(SequenceLoad, DamagedChunksAreRefusedWithNothingBuilt)
{
    // In SEQN and ACRV, the count sits at payload + 4 and the first record's offset at payload +
    // 8. TMLN instead keeps its count at + 0 and its first record at + 4.
    auto firstRecord = [](const std::vector<uint8_t>& b, uint32_t chunk) { return testsupport::U32At(b, chunk + 8); };
    // Offsets follow the record layout. A sequence's name offset is at record + 0 and its message
    // count at + 32. A curve's first channel starts at record + 12, with its point count 12
    // further in. A timeline's moment count is at record + 4.
    const Damage cases[] = {
        {"sequence count past the chunk", "SEQN", [](auto& b, uint32_t c) { testsupport::PutU32(b, c + 4, 1000); },
         "SEQN chunk lists 1000 sequences"},
        {"record outside the file", "SEQN", [](auto& b, uint32_t c) { testsupport::PutU32(b, c + 8, 0xFFFFFF00u); },
         "sequence 0 is damaged"},
        {"name outside the file", "SEQN",
         [&](auto& b, uint32_t c) { testsupport::PutU32(b, firstRecord(b, c), 0x7FFFFFF0u); }, "name"},
        {"message count past the file", "SEQN",
         [&](auto& b, uint32_t c) { testsupport::PutU32(b, firstRecord(b, c) + 32, 0x10000000u); }, "message keyframe count"},
        {"negative message count", "SEQN",
         [&](auto& b, uint32_t c) { testsupport::PutU32(b, firstRecord(b, c) + 32, 0xFFFFFFFFu); }, "negative"},
        {"curve count past the chunk", "ACRV", [](auto& b, uint32_t c) { testsupport::PutU32(b, c + 4, 99999); },
         "ACRV chunk lists 99999 curves"},
        {"curve point count past the file", "ACRV",
         [&](auto& b, uint32_t c) { testsupport::PutU32(b, firstRecord(b, c) + 12 + 12, 0x01000000u); }, "point count"},
        {"timeline record outside the file", "TMLN", [](auto& b, uint32_t c) { testsupport::PutU32(b, c + 4, 0xFFFFFFF0u); },
         "timeline 0 is damaged"},
        {"moment count past the file", "TMLN",
         [](auto& b, uint32_t c) { testsupport::PutU32(b, testsupport::U32At(b, c + 4) + 4, 0x00FFFFFFu); }, "moments"},
    };
    for (const Damage& d : cases) {
        // Tears down what the previous case loaded, so each case starts from a freshly built,
        // undamaged image.
        FINALIZE_Sequence_Main();
        BuildEverything();
        d.apply(m_image, Chunk(d.tag));
        const int sequencesBefore = g_SequenceManager.m_numSequences;
        const int curvesBefore = g_AnimCurveManager.m_numCurves;
        const bool ok = std::strcmp(d.tag, "SEQN") == 0 ? Read("SEQN", Sequence_Load)
                        : std::strcmp(d.tag, "ACRV") == 0 ? Read("ACRV", AnimCurve_Load)
                                                          : Read("TMLN", TimeLine_Load);
        EXPECT_FALSE(ok) << d.what;
        EXPECT_NE(m_error.find(d.expected), std::string::npos) << d.what << ": " << m_error;
        // A refused SEQN chunk must leave neither new sequences nor new owned curves behind.
        if (std::strcmp(d.tag, "SEQN") == 0) {
            EXPECT_EQ(g_SequenceManager.m_numSequences, sequencesBefore) << d.what;
            EXPECT_EQ(g_AnimCurveManager.m_numCurves, curvesBefore) << d.what;
        }
        // Nothing from a refused TMLN chunk may remain; the test expects no timelines at all.
        if (std::strcmp(d.tag, "TMLN") == 0) EXPECT_EQ(TimeLine_Number(), 0) << d.what;
    }
}

TEST_F(SequenceLoad, DeepNestingAndUnknownModelsAreDamage)
{
    Build([](Writer& w, int32_t) {
        SequenceRecord deep;
        deep.name = "deep";
        TrackRecord t = Track("GroupTrack", "leaf");
        // Eighty group levels above the leaf make 81 levels in all, which the reader is expected
        // to refuse.
        for (int i = 0; i < 80; ++i) {
            TrackRecord parent = Track("GroupTrack", "level");
            parent.subTracks = {t};
            t = parent;
        }
        deep.tracks = {t};
        SequenceRecord odd;
        odd.name = "odd";
        odd.tracks = {Track("WobbleTrack", "w")};
        // Two separate calls write two SEQN chunks, so the unknown model can be tested without the
        // depth failure masking it.
        WriteSequences(w, {deep});
        WriteSequences(w, {odd});
    });
    const int32_t tracksBefore = g_CurrTrackID;
    EXPECT_FALSE(Read("SEQN", Sequence_Load));
    EXPECT_NE(m_error.find("nest deeper"), std::string::npos) << m_error;
    // Refusing the chunk must leave the track id counter where it was.
    EXPECT_EQ(g_CurrTrackID, tracksBefore);
    EXPECT_EQ(g_SequenceManager.m_numSequences, 0);
    // The second chunk, found after the first.
    const size_t second = testsupport::ChunkAt(m_image, "SEQN") + 8 + testsupport::U32At(m_image, testsupport::ChunkAt(m_image, "SEQN") + 4);
    LoadError_Clear();
    // Called directly because Read always looks up the first chunk with the tag.
    EXPECT_FALSE(Sequence_Load(m_image.data() + second + 8, testsupport::U32At(m_image, second + 4), m_image.data()));
    EXPECT_NE(std::string(LoadError_Text()).find("unknown model"), std::string::npos) << LoadError_Text();
}

class SequenceLoadCollected : public SequenceLoad {
protected:
    // Runs the same fixture with the collector on.
    SequenceLoadCollected() : SequenceLoad(true) {}
};

TEST_F(SequenceLoadCollected, ReadsTheSameWithTheCollectorOn)
{
    BuildEverything();
    ASSERT_TRUE(ReadAll()) << m_error;
    CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    ASSERT_NE(s, nullptr);
    // The same 13 top-level tracks. The linked key merge into "g" is checked below as well.
    EXPECT_EQ(Walk(s->m_pTracksHead).size(), 13u);
    EXPECT_EQ(Named(s, "g")->getKeyframeCount(), 3);
}

}  // namespace
