// Evaluating tracks: parameter caches and their reads, curves sampled into them, once-only
// parameters, image-speed distances, sprite-frame values and the key at a position.
#include "sequence/seq_fixture.h"

#include <cmath>
#include <limits>

#include "sequence/seq_player.h"

using namespace seqtest;

namespace {

class Eval : public CollectorMode {
protected:
    // A real track of the built-in parameter with keys (position, length, value[, curve id]).
    struct RealKey {
        float at, length, value;
        int curve = -1;
        bool stretch = false;
    };
    // One keyframe per RealKey, each holding a single channel-0 datum with the value and curve id.
    // The caller owns the returned track and deletes it.
    static CSequenceRealTrack* Real(int builtin, std::initializer_list<RealKey> keys, int interpolation = 0)
    {
        auto* t = new CSequenceRealTrack();
        t->m_builtinName = builtin;
        t->m_interpolation = interpolation;
        for (const RealKey& k : keys) {
            auto* channels = new CKeyChannelMap<CRealTrackKey*>();
            auto* data = new CRealTrackKey();
            data->m_value = k.value;
            data->m_curveID = k.curve;
            channels->Insert(0, data);
            t->Keyframes()->AddKeyframe(k.at, k.length, k.stretch, false, channels);
        }
        return t;
    }
    // A curve of the curve table with linear channels of points (x, value).
    static CAnimCurve* Curve(std::initializer_list<std::vector<std::pair<float, float>>> channels)
    {
        // Taken from the global table, so the returned m_id resolves in curve lookups during
        // evaluation.
        CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
        for (const auto& points : channels) {
            auto* c = new CAnimCurveChannel();
            for (auto [x, v] : points) {
                auto* p = new CCurvePoint();
                p->m_x = x;
                p->m_value = v;
                c->m_points.push_back(p);
            }
            curve->m_channels.push_back(c);
        }
        return curve;
    }
    static float Read(CSequenceRealTrack* t, float at, float length = 10.0f, int channel = 0)
    {
        // NaN preset, so a read that reports success without writing a value fails the comparison.
        float v = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(t->GetRealValue(channel, at, length, &v));
        return v;
    }
    static std::vector<std::pair<float, float>> Points(CSequenceParameterTrack* t, int channel)
    {
        std::vector<std::pair<float, float>> out;
        for (const CCachedCurvePoint& p : t->m_cachedPoints.at(static_cast<size_t>(channel))) out.emplace_back(p.x, p.value);
        return out;
    }
};

using Pts = std::vector<std::pair<float, float>>;

TEST_F(Eval, PlainRealKeysCacheTheirSpanAndReadStepOrLinear)
{
    CSequenceRealTrack* one = Real(eT_Position, {{0, 10, 5}});
    // A single key gives 5 inside, before and after its span. Its cache is just the span's two
    // ends, at 0 and 10.
    for (float at : {3.0f, -2.0f, 20.0f}) EXPECT_EQ(Read(one, at), 5.0f) << at;
    EXPECT_EQ(Points(one, 0), (Pts{{0, 5}, {10, 5}}));

    CSequenceRealTrack* step = Real(eT_Position, {{0, 1, 1}, {10, 1, 2}});
    CSequenceRealTrack* linear = Real(eT_Position, {{0, 1, 1}, {10, 1, 2}}, 1);
    EXPECT_EQ(Read(step, 5), 1.0f);
    // With interpolation left at 0 the read at 5 keeps the first key's 1. With 1 it is halfway
    // from 1 to 2, giving 1.5.
    EXPECT_EQ(Read(linear, 5), 1.5f);
    EXPECT_EQ(Points(linear, 0), (Pts{{0, 1}, {10, 2}}));
    // A changed key is seen at the next read.
    step->Keyframes()->GetKeyframe(0)->m_pChannels->First()->m_value = 7.0f;
    // The data change alone is not signalled; the keyframe's signal is what makes the next read
    // rebuild and see 7.
    step->Keyframes()->GetKeyframe(0)->SignalChange();
    EXPECT_EQ(Read(step, 5), 7.0f);
    for (auto* t : {one, step, linear}) delete t;
}

TEST_F(Eval, CurveKeysSpanWholeFramesAndStandInForMissingChannels)
{
    CAnimCurve* curve = Curve({{{0, 0}, {1, 10}}, {{0, 100}, {1, 200}}});
    // Length 2.5 spans 2 frames: the curve's end lands at 2.
    CSequenceRealTrack* t = Real(eT_Position, {{0, 2.5f, 0, curve->m_id}});
    EXPECT_EQ(Read(t, 1, 10, 0), 0.0f);
    EXPECT_EQ(Points(t, 0), (Pts{{0, 0}, {2, 10}}));
    // Channel 1 has no key of its own: the channel-0 key's curve stands in, with its channel 1.
    EXPECT_EQ(Read(t, 2, 10, 1), 200.0f);
    delete t;

    // A curve the table does not have: one console line per rebuild, no points.
    CSequenceRealTrack* missing = Real(eT_Position, {{0, 10, 0, 5}, {10, 10, 3}});
    testing::internal::CaptureStdout();
    // Position 12 falls in the second key, a plain value of 3. The missing curve of the first key
    // still prints once during the rebuild.
    EXPECT_EQ(Read(missing, 12), 3.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not find anim curve.\n");
    delete missing;
}

TEST_F(Eval, ColourKeysCacheFractionsAndPackBack)
{
    auto* t = new CSequenceColorTrack();
    t->m_builtinName = eT_BlendMultiply;
    auto* channels = new CKeyChannelMap<CColorTrackKey*>();
    auto* red = new CColorTrackKey();
    red->m_colour = 0xFF0000FFu;  // opaque red
    channels->Insert(0, red);
    t->Keyframes()->AddKeyframe(0, 10, false, false, channels);
    uint32_t c = 0;
    for (float at : {0.0f, 5.0f, 40.0f}) {
        ASSERT_TRUE(t->GetColourValue(at, 10, &c));
        EXPECT_EQ(c, 0xFF0000FFu) << at;
    }
    // Colour keys cache each channel as a fraction. Here the span ends at 9 for length 10, where
    // the real track's cache above ended at 10.
    EXPECT_EQ(Points(t, 1), (Pts{{0, 1}, {9, 1}}));
    EXPECT_EQ(Points(t, 2), (Pts{{0, 0}, {9, 0}}));
    t->setEnabled(false);
    c = 123;
    // A disabled track reports no value and leaves the output untouched.
    EXPECT_FALSE(t->GetColourValue(5, 10, &c));
    EXPECT_EQ(c, 123u);
    delete t;
}

TEST_F(Eval, ImageSpeedDistanceIntegratesForwardOnly)
{
    CSequenceRealTrack* speed = Real(eT_ImageSpeed, {{0, 1, 2}});
    float d = -5.0f;
    Read(speed, 0);  // builds the cache
    ASSERT_TRUE(speed->calculateAnimDistance(0, &d, 0, 5));
    // A constant speed of 2 over positions 0 to 5 gives a distance of 10; the reversed range gives
    // 0. The preset -5 shows the output is written both times.
    EXPECT_EQ(d, 10.0f);
    ASSERT_TRUE(speed->calculateAnimDistance(0, &d, 5, 0));
    EXPECT_EQ(d, 0.0f);
    delete speed;
}

TEST_F(Eval, EvaluateTrackFillsTheRecord)
{
    auto* graphic = new CSequenceGraphicTrack();
    graphic->AddSubTrack(new CSequenceColorTrack());  // blend_add, no keys
    // AddSubTrack puts the newest sub-track at the head, so this names the one just added.
    graphic->m_pSubTracksHead->m_builtinName = eT_BlendAdd;
    graphic->AddSubTrack(new CSequenceColorTrack());
    graphic->m_pSubTracksHead->m_builtinName = eT_BlendMultiply;
    TrackEval e;
    for (float& v : e.colourAdd) v = 0.5f;
    for (float& v : e.colourMultiply) v = 0.5f;
    // The record starts at 0.5 everywhere. Keyless blend tracks reset add to 0 and multiply to 1,
    // and set their bits in presentMask.
    EvaluateTrack(graphic, 0, 10, &e, ~0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.colourAdd[i], 0.0f);
        EXPECT_EQ(e.colourMultiply[i], 1.0f);
    }
    EXPECT_EQ(e.presentMask, Bit(eT_BlendAdd) | Bit(eT_BlendMultiply));
    delete graphic;

    // Two once-only position tracks: the first in walk order wins and keeps its value while the
    // mask holds the bit.
    auto* holder = new CSequenceGraphicTrack();
    CSequenceRealTrack* second = Real(eT_Position, {{0, 10, 2}});
    CSequenceRealTrack* first = Real(eT_Position, {{0, 10, 1}});
    second->m_isCreationTrack = first->m_isCreationTrack = true;
    holder->AddSubTrack(second);
    holder->AddSubTrack(first);  // newest: walked first
    TrackEval once;
    EvaluateTrack(holder, 0, 10, &once, ~0u);
    EXPECT_EQ(once.x, 1.0f);
    first->Keyframes()->GetKeyframe(0)->m_pChannels->First()->m_value = 9.0f;
    first->Keyframes()->GetKeyframe(0)->SignalChange();
    EvaluateTrack(holder, 1, 10, &once, ~0u);
    // The changed value 9 is ignored because the mask already holds the position bit from the
    // first evaluation.
    EXPECT_EQ(once.x, 1.0f);
    delete holder;
}

TEST_F(Eval, KeyAtAPositionAndSpriteFrames)
{
    auto* t = new CSequenceGraphicTrack();
    auto add = [&](float at, float length, bool stretch) {
        t->Keyframes()->AddKeyframe(at, length, stretch, false, Channels<CGraphicTrackKey>({0}));
    };
    add(0, 10, false);
    add(10, 5, false);
    struct Case {
        float at, length;
        int key;
    };
    // Key 0 covers [0,10) and key 1 covers [10,15); 15 falls outside unless the sequence length is
    // 15, where the end counts. Positions before the first key find nothing.
    for (const Case& c : {Case{9.5f, 60, 0}, Case{10, 60, 1}, Case{15, 60, -1}, Case{15, 15, 1}, Case{-1, 60, -1}})
        EXPECT_EQ(FindKeyAt(t->Keyframes(), c.at, c.length), c.key) << c.at << " of " << c.length;
    delete t;

    auto* frames = new CSequenceSpriteFramesTrack();
    auto frame = [&](float at, float length, bool stretch, int image) {
        auto* channels = Channels<CSpriteFramesTrackKey>({0});
        channels->First()->m_imageIndex = image;
        frames->Keyframes()->AddKeyframe(at, length, stretch, false, channels);
    };
    frame(0, 1, true, 0);
    frame(10, 1, true, 5);
    // Stretched key 0 runs from 0 to the next key at 10 and from image 0 toward 5, so position 4
    // gives 0 + 4/10 × 5 = 2.
    EXPECT_EQ(SpriteFramesValue(frames, 4), 2.0f);
    EXPECT_EQ(FindKeyAt(frames->Keyframes(), 1e30f, 60), 1) << "a stretched last key never ends";
    delete frames;
    auto* single = new CSequenceSpriteFramesTrack();
    // The frame lambda captures frames by reference, so pointing frames at the new track sends the
    // next key there.
    frames = single;
    frame(0, 4, false, 3);
    // The non-stretched key spans 4 from image 3, so position 2 gives 3 + 2/4 = 3.5. Position 9
    // lies past the key and gives -1.
    EXPECT_EQ(SpriteFramesValue(single, 2), 3.5f);
    EXPECT_EQ(SpriteFramesValue(single, 9), -1.0f);
    delete single;
}

}  // namespace
