// Keyframe stores: ordered unique keys, change pulling from key data and curves, and the ranges
// of keyframes a play head crosses.
#include <gtest/gtest.h>

#include "seq_fixture.h"

namespace {

using seqtest::Channels;

class KeyframeStore : public seqtest::CollectorMode {};

// Reads keys in index order, so the result shows the order the store keeps.
std::vector<float> Keys(IKeyframeStore& store)
{
    std::vector<float> keys;
    for (int i = 0; i < store.getKeyframeCount(); ++i) keys.push_back(store.KeyframeAt(i)->m_key);
    return keys;
}

TEST_F(KeyframeStore, KeepsKeysSortedAndUnique)
{
    CKeyFrameStore<CGraphicTrackKey*> store;
    // Keys arrive as 10, 0, 5 and come out sorted. Only key 5 is added with the fourth argument
    // true, and that flag follows it to index 1 as m_disabled.
    for (float key : {10.0f, 0.0f, 5.0f}) EXPECT_TRUE(store.AddKeyframeCommon(key, 1, false, key == 5.0f, Channels<CGraphicTrackKey>({0})));
    EXPECT_EQ(Keys(store), (std::vector<float>{0, 5, 10}));
    EXPECT_TRUE(store.KeyframeAt(1)->m_disabled);
    EXPECT_FALSE(store.KeyframeAt(0)->m_disabled);

    const int32_t changed = store.m_changeIndex;
    auto* refused = Channels<CGraphicTrackKey>({0, 1});
    // A second keyframe at key 5 is refused: false, the count stays 3, and no change is signalled.
    EXPECT_FALSE(store.AddKeyframeCommon(5, 2, false, false, refused));
    EXPECT_EQ(store.getKeyframeCount(), 3);
    EXPECT_EQ(store.m_changeIndex, changed);
    // The store did not take the refused channels, so the test releases them.
    Keyframe<CGraphicTrackKey*>::ReleaseChannels(refused);
}

TEST_F(KeyframeStore, ChangesOfKeyDataAndNamedCurvesShowAtTheTop)
{
    // Four allocations so that curve id 3 exists.
    for (int i = 0; i < 4; ++i) g_AnimCurveManager.GetNewCurve();
    CAnimCurve* curve3 = g_AnimCurveManager.GetCurveFromID(3);
    ASSERT_NE(curve3, nullptr);

    CKeyFrameStore<CRealTrackKey*> reals;
    auto* realChannels = Channels<CRealTrackKey>({0});
    // The channel-0 real key refers to curve 3.
    realChannels->Find(0)->m_curveID = 3;
    ASSERT_TRUE(reals.AddKeyframe(0, 1, false, false, realChannels));
    CKeyFrameStore<CGraphicTrackKey*> graphics;
    ASSERT_TRUE(graphics.AddKeyframeCommon(0, 1, false, false, Channels<CGraphicTrackKey>({0})));

    // Snapshots right after setup; nothing counts as dirty against them yet.
    const int32_t realSince = reals.m_changeIndex;
    const int32_t graphicSince = graphics.m_changeIndex;
    EXPECT_FALSE(reals.IsDirty(realSince));
    EXPECT_FALSE(graphics.IsDirty(graphicSince));

    // A real key follows its curve, not its own data; a graphic key its data.
    reals.GetKeyframe(0)->m_pChannels->Find(0)->SignalChange();
    // Signalling the real key's own data does not dirty the real store.
    EXPECT_FALSE(reals.IsDirty(realSince));
    curve3->SignalChange();
    EXPECT_TRUE(reals.IsDirty(realSince));
    EXPECT_TRUE(reals.GetKeyframe(0)->IsDirty(realSince));

    graphics.GetKeyframe(0)->m_pChannels->Find(0)->SignalChange();
    EXPECT_TRUE(graphics.IsDirty(graphicSince));
}

TEST_F(KeyframeStore, ObjectsTakeConsecutiveChangeIndices)
{
    CCurvePoint a, b;
    // Each new object takes the next value of the shared change counter, so b's index is a's plus
    // one.
    EXPECT_EQ(b.m_changeIndex, a.m_changeIndex + 1);
    EXPECT_FALSE(a.IsDirty(a.m_changeIndex));
    const int32_t before = GetCurrSeqObjChangeIndex();
    // SignalChange returns the counter's value and then advances it by one. Afterwards a counts as
    // dirty against any snapshot older than that value.
    EXPECT_EQ(a.SignalChange(), before);
    EXPECT_EQ(GetCurrSeqObjChangeIndex(), before + 1);
    EXPECT_TRUE(a.IsDirty(before - 1));
}

// One crossing query: the store's keys, head start and end, direction sign, close-ends flag and
// sequence length, then the expected result and index pair.
struct RangeCase {
    const char* what;
    std::vector<float> keys;
    float from, to, direction;
    bool closeEnds;
    float length;
    bool found;
    int fromIndex, toIndex;
};

TEST_F(KeyframeStore, FindsTheKeyframesTheHeadCrossed)
{
    // A key at the head's start counts and a key at its end does not, in either direction. The
    // exception is a key at the sequence length with close-ends set. Going backward the pair runs
    // high to low.
    const RangeCase cases[] = {
        {"forward onto a key leaves it to the next step", {10}, 9, 10, 1, false, 60, false, -1, -1},
        {"forward from a key finds it", {10}, 10, 11, 1, false, 60, true, 0, 0},
        {"backward onto a key leaves it", {10}, 11, 10, -1, false, 60, false, -1, -1},
        {"backward from a key finds it", {10}, 10, 9, -1, false, 60, true, 0, 0},
        {"a key at the end counts with close-ends", {0, 30}, 20, 30, 1, true, 30, true, 1, 1},
        {"and not without", {0, 30}, 20, 30, 1, false, 30, false, -1, -1},
        {"backward over keys runs from high to low", {0, 10, 20}, 25, 5, -1, false, 30, true, 2, 1},
        {"forward over keys runs from low to high", {0, 10, 20}, 5, 25, 1, false, 30, true, 1, 2},
        {"an empty store finds nothing", {}, 0, 10, 1, false, 30, false, -1, -1},
    };
    for (const RangeCase& c : cases) {
        CKeyFrameStore<CGraphicTrackKey*> store;
        // Each case starts from a fresh store, with keys added in ascending order at length 0.
        for (float key : c.keys) store.AddKeyframeCommon(key, 0, false, false, Channels<CGraphicTrackKey>({0}));
        int32_t from = -1, to = -1;
        EXPECT_EQ(store.GetKeyframeIndexRange(c.from, c.to, from, to, c.direction, c.closeEnds, c.length), c.found)
            << c.what;
        EXPECT_EQ(from, c.fromIndex) << c.what;
        EXPECT_EQ(to, c.toIndex) << c.what;
    }
}

TEST_F(KeyframeStore, ALoopingHeadThatWrappedGivesTwoRanges)
{
    CKeyFrameStore<CGraphicTrackKey*> store;
    for (float key : {0.0f, 10.0f, 20.0f}) store.AddKeyframeCommon(key, 0, false, false, Channels<CGraphicTrackKey>({0}));
    int32_t from[2], to[2];
    // With keys 0, 10 and 20 the wrapped head yields two ranges, [2,2] and [0,0]: one on each side
    // of the wrap, with key 10 in neither.
    EXPECT_TRUE(store.GetKeyframeIndexRanges(1, 1, 30, 15, 5, 1, from, to, false, true));
    EXPECT_EQ(from[0], 2);
    EXPECT_EQ(to[0], 2);
    EXPECT_EQ(from[1], 0);
    EXPECT_EQ(to[1], 0);

    CKeyFrameStore<CGraphicTrackKey*> empty;
    // A failed query resets all four outputs to -1, overwriting the 2, 2, 0, 0 left by the call
    // above.
    EXPECT_FALSE(empty.GetKeyframeIndexRanges(1, 1, 30, 15, 5, 1, from, to, false, true));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(from[k], -1);
        EXPECT_EQ(to[k], -1);
    }
    // A ping-pong head now running backwards that ended above where it started bounced at the end:
    // it met the key at 28 on its way up.
    CKeyFrameStore<CGraphicTrackKey*> bounce;
    for (float key : {0.0f, 10.0f, 28.0f}) bounce.AddKeyframeCommon(key, 0, false, false, Channels<CGraphicTrackKey>({0}));
    EXPECT_TRUE(bounce.GetKeyframeIndexRanges(2, 1, 30, 27, 29, -1, from, to, false, false));
    EXPECT_EQ(from[0], 2);
    EXPECT_EQ(to[0], 2);
    // The bounce gives only one range; the second stays -1.
    EXPECT_EQ(from[1], -1);
    EXPECT_FALSE(store.GetKeyframeIndexRanges(7, 1, 30, 0, 5, 1, from, to, false, false));
}

TEST_F(KeyframeStore, TracksWithoutTagsAreVisibleEnabledAndUnlinked)
{
    CSequenceGraphicTrack track;
    EXPECT_TRUE(track.visible());
    EXPECT_TRUE(track.enabled());
    EXPECT_EQ(track.getLinkedTrack(), nullptr);
    track.setVisible(false);
    EXPECT_FALSE(track.visible());
    track.setVisible(true);
    EXPECT_TRUE(track.visible());
    // The tag list exists even with no tags.
    ASSERT_NE(track.m_pTags, nullptr);
    EXPECT_EQ(track.m_pTags->m_numUsed, 0);

    CSequenceGroupTrack group;
    EXPECT_EQ(group.getKeyframeCount(), 0);
    // A link tag naming an id no track has still leaves the track unlinked.
    track.AddTag(new TagLink(999999));
    EXPECT_EQ(track.getLinkedTrack(), nullptr);

    CSequenceGraphicTrack target;
    target.Keyframes()->AddKeyframeCommon(1, 1, false, false, Channels<CGraphicTrackKey>({0}));
    CSequenceGraphicTrack linked;
    linked.AddTag(new TagLink(target.m_trackID));
    EXPECT_EQ(linked.getLinkedTrack(), &target);
    // The linked track has no keys of its own but reports the target's one keyframe.
    EXPECT_EQ(linked.getKeyframeCount(), 1);
}

TEST_F(KeyframeStore, BuiltinNamesIgnoreCase)
{
    EXPECT_EQ(BuiltinTrackFromName("IMAGE_ANGLE"), eT_Rotation);
    EXPECT_EQ(BuiltinTrackFromName("frame_size"), eT_FrameSize);
    // Upper, lower and camel-case spellings all resolve to the same built-in.
    EXPECT_EQ(BuiltinTrackFromName("FrameSize"), eT_FrameSize);
    EXPECT_EQ(BuiltinTrackFromName("blend_Multiply"), eT_BlendMultiply);
    EXPECT_EQ(BuiltinTrackFromName("nothing"), eT_None);
    int builtin = 14, channel = 1;
    // For these inputs the remap leaves both values unchanged.
    GetTrackRemap(builtin, channel);
    EXPECT_EQ(builtin, 14);
    EXPECT_EQ(channel, 1);
}

}  // namespace

namespace {

TEST_F(KeyframeStore, KeyframesShowTheirFieldsToScripts)
{
    CKeyFrameStore<CGraphicTrackKey*> store;
    store.AddKeyframeCommon(4, 2, true, false, Channels<CGraphicTrackKey>({0, 3}));
    CKeyframeBase* keyframe = store.KeyframeAt(0);
    EXPECT_STREQ(keyframe->m_class, "SequenceKeyframe");
    ASSERT_NE(keyframe->m_prototype, nullptr);
    EXPECT_STREQ(keyframe->m_prototype->m_class, "SequenceKeyframePrototype");
    std::vector<CTrackKeyBase*> data;
    // Channel data comes back one entry per channel, in channel order, so index 1 holds channel 3.
    keyframe->ChannelData(data);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1]->m_channel, 3);
    EXPECT_STREQ(data[0]->m_class, "SequenceGraphicKeyframeData");
}

}  // namespace
