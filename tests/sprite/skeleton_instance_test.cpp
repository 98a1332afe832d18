// Skeleton instances: the image index mapped to animation time, selection, events, frame queries,
// bounds and collision tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "value/ref_string.h"
#include "script/event_data.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"

namespace {

// The reader needs an atlas, but every attachment below is a bounding box, so no region is drawn
// from it.
const char kAtlas[] = "page p.png 64 64\nregion r 0 0 20 20 0 0 0 0 0\n";
// The root's box is 20 × 20 at the origin and the arm's box is 4 × 4, 50 to the right. "walk"
// lasts 2 s and keys "hit" at 0.5 s and 1.25 s, the second key with its own string "late"; "still"
// lasts 1.5 s.
const char kJson[] = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 50}],
  "slots": [{"name": "box", "bone": "root", "attachment": "box"}, {"name": "far", "bone": "arm", "attachment": "far"}],
  "skins": [{"name": "default", "attachments": {
    "box": {"box": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
    "far": {"far": {"type": "boundingbox", "vertices": [-2, -2, 2, -2, 2, 2, -2, 2]}}}}],
  "events": {"hit": {"int": 4, "string": "dflt"}},
  "animations": {
    "walk": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 180}]}},
             "events": [{"time": 0.5, "name": "hit"}, {"time": 1.25, "name": "hit", "string": "late"}]},
    "still": {"bones": {"root": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1.5, "x": 0, "y": 0}]}}}
  }
})";

// One call of the raiseOther hook: the instance, the event number, the event-data map index at the
// time of the call, and that map's "string" entry.
struct Raised {
    CInstance* instance;
    int number;
    int eventData;
    std::string name;
};
// Filled by the hook set in SetUp and cleared at the start of each test.
std::vector<Raised> g_raised;

class SkeletonInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        atlas = spAtlas_create(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr);
        json = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonData(json, kJson);
        ASSERT_NE(data, nullptr) << json->error;
        // At 30 frames a second, frame n is n / 30 s, so walk's 2 s make 60 frames.
        sprite.m_playbackspeed = 30;
        sprite.m_playbackspeedtype = SPRITE_SPEED_PER_SECOND;
        g_raised.clear();
        g_SkeletonInstanceHooks.raiseOther = [](CInstance* i, int n) {
            std::string text;
            // A negative g_Generic_EventData means no map is set, and the text stays empty.
            if (CDS_Map* map = g_Generic_EventData >= 0 ? GetDsMap(g_Generic_EventData) : nullptr) {
                RValue key;
                VXCreateString(&key, "string");
                // A string entry with no text is recorded as empty.
                if (MapStore* found = map->Find(&key)) text = StringText(&found->m_value) ? StringText(&found->m_value) : "";
                FREE_RValue(&key);
            }
            g_raised.push_back({i, n, g_Generic_EventData, text});
        };
        // No instance has a sprite for these tests.
        g_SkeletonInstanceHooks.instanceSprite = [](CInstance*) { return static_cast<CSprite*>(nullptr); };
    }
    void TearDown() override
    {
        // The static draw instance and the hooks are shared state, so they are reset here before
        // the next test.
        CSkeletonSprite::ms_drawInstance = nullptr;
        g_SkeletonInstanceHooks = {};
        // Disposes in the reverse of creation: the data, then the reader, then the atlas.
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
    spTrackEntry* Track(CSkeletonInstance& s, int t = 0) { return spAnimationState_getCurrent(s.m_pAnimationState, t); }
    // Poses at the origin with scale 1 and angle 0, no instance, and the fixture sprite's 30
    // frames a second.
    bool Pose(CSkeletonInstance& s, float frame) { return s.SetAnimationTransform(frame, 0, 0, 1, 1, 0, nullptr, &sprite); }

    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    CSprite sprite;
};

TEST_F(SkeletonInstanceTest, ImageIndexBecomesAnimationTime)
{
    struct Case {
        const char* what;
        bool loop;
        float lastFrame, trackTime;
        int lastDirection;
        float frame;
        float expectedTime;
        int expectedDirection;
    };
    // Walk is 60 frames long. Going forwards from 58, frame 2 is read as a wrap: 58 + 4 = 62
    // frames, time 62 / 30. With no direction it is read as a step back to 2. Stepping from 15
    // back to 0 moves 0.5 s back from a track time of 0: on a loop that wraps to 2 - 0.5 = 1.5 s,
    // and without looping it stops at 0.
    const Case cases[] = {
        {"forwards by 10 frames", true, 10, 10 / 30.0f, 0, 20, 20 / 30.0f, 1},
        {"58 to 2 going forwards wraps ahead", true, 58, 58 / 30.0f, 1, 2, 62 / 30.0f, 0},
        {"58 to 2 without a direction goes back", true, 58, 58 / 30.0f, 0, 2, 2 / 30.0f, 0},
        {"back past 0 on a loop", true, 15, 0, 0, 0, 1.5f, -1},
        {"back past 0 without looping", false, 15, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        CSkeletonInstance s;
        s.SetupSkeletonData(data);
        s.SelectAnimation("walk", c.loop, nullptr);
        // 2 s × 30 = 60 frames.
        EXPECT_FLOAT_EQ(s.FrameCount(&sprite, 0), 60) << c.what;
        Pose(s, c.lastFrame);
        // The track time, last frame and direction are overwritten after the first pose so each
        // case starts from exactly the stated state.
        Track(s)->trackTime = c.trackTime;
        s.m_lastFrame = c.lastFrame;
        s.m_lastDirection = c.lastDirection;
        EXPECT_TRUE(Pose(s, c.frame)) << c.what;
        // Wrapped times read the same: compare within the animation.
        const float got = Track(s)->trackTime;
        EXPECT_NEAR(got, c.expectedTime, 1e-5) << c.what;
        EXPECT_EQ(s.m_lastDirection, c.expectedDirection) << c.what;
        EXPECT_FLOAT_EQ(s.m_lastFrame, c.frame) << c.what;
    }
}

TEST_F(SkeletonInstanceTest, SelectingAgainWithoutMixRestartsAndForcesThePose)
{
    CSkeletonInstance s;
    s.SetupSkeletonData(data);
    EXPECT_STREQ(s.GetAnimation(0), "walk");  // the first animation, looping
    EXPECT_TRUE(s.Looping(0));
    Pose(s, 10);
    Pose(s, 20);
    // Posing again at the same frame reports no change.
    EXPECT_FALSE(Pose(s, 20));  // nothing changed
    // Selecting the current animation again with no mix answers false, yet it rewinds the track to
    // 0 and forces the next pose, which then reports a change even at frame 0.
    EXPECT_FALSE(s.SelectAnimation("walk", true, nullptr));
    EXPECT_FLOAT_EQ(s.m_lastFrame, 0);
    EXPECT_TRUE(s.m_forceUpdate);
    EXPECT_FLOAT_EQ(Track(s)->trackTime, 0);
    EXPECT_TRUE(Pose(s, 0));
    // An unknown name selects nothing.
    EXPECT_FALSE(s.SelectAnimation("ghost", true, nullptr));
    // A mix makes the next selection blend in.
    s.SetAnimationMix("walk", "still", 0.25f);
    // With a mix set from walk to still, selecting still reports true.
    EXPECT_TRUE(s.SelectAnimation("still", false, nullptr));
    EXPECT_STREQ(s.GetAnimation(0), "still");
    EXPECT_FALSE(s.Finished(0));
    // still lasts 1.5 s, so a non-looping track at 1.5 s counts as finished.
    Track(s)->trackTime = 1.5f;
    EXPECT_TRUE(s.Finished(0));
    s.ClearAnimation(0);
    // Clearing a track that was never used must not fail; with track 0 cleared, there is no name
    // and no frames.
    s.ClearAnimation(7);
    EXPECT_STREQ(s.GetAnimation(0), "");
    EXPECT_FLOAT_EQ(s.FrameCount(&sprite, 0), 0);
}

TEST_F(SkeletonInstanceTest, EventsReachOnlyTheDrawInstance)
{
    CSkeletonInstance s;
    s.SetupSkeletonData(data);
    Pose(s, 1);
    Pose(s, 20);  // crosses the key at 0.5 s with no draw instance
    EXPECT_TRUE(g_raised.empty());
    auto* drawn = reinterpret_cast<CInstance*>(&sprite);  // only ever handed back to the hook
    CSkeletonSprite::ms_drawInstance = drawn;
    // Frames 20 to 40 run from 0.667 s to 1.333 s, so only the key at 1.25 s is crossed.
    Pose(s, 40);  // crosses 1.25 s
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0].instance, drawn);
    EXPECT_EQ(g_raised[0].number, kSkeletonAnimationEvent);
    EXPECT_GE(g_raised[0].eventData, 0);
    // The key's own string "late" is in the map while the hook runs, and the map index goes back
    // to -1 afterwards.
    EXPECT_EQ(g_raised[0].name, "late");
    EXPECT_EQ(g_Generic_EventData, -1);
    // With an instance given, every pose raises the pose event, changed or not.
    g_raised.clear();
    s.SetAnimationTransform(41, 0, 0, 1, 1, 0, drawn, &sprite);
    s.SetAnimationTransform(41, 0, 0, 1, 1, 0, drawn, &sprite);
    ASSERT_EQ(g_raised.size(), 2u);
    // The second of the two identical poses still raised its pose event.
    EXPECT_EQ(g_raised[1].number, kSkeletonPoseEvent);
}

TEST_F(SkeletonInstanceTest, DurationsFramesAndEventFrames)
{
    CSkeletonInstance s;
    s.SetupSkeletonData(data);
    EXPECT_FLOAT_EQ(s.GetDuration("walk"), 2);
    // still lasts 1.5 s × 30 = 45 frames; an unknown animation has 0.
    EXPECT_EQ(s.GetFrames("still"), 45);
    EXPECT_EQ(s.GetFrames("ghost"), 0);
    std::vector<float> frames;
    ASSERT_TRUE(s.GetAnimationEventFrames("walk", "hit", &frames));
    // Keys at 0.5 s and 1.25 s, times 30, are frames 15 and 37.5.
    EXPECT_EQ(frames, (std::vector<float>{15, 37.5f}));
    // False for an event never keyed, an animation with no events, and an unknown animation.
    EXPECT_FALSE(s.GetAnimationEventFrames("walk", "miss", &frames));
    EXPECT_FALSE(s.GetAnimationEventFrames("still", "hit", &frames));
    EXPECT_FALSE(s.GetAnimationEventFrames("ghost", "hit", &frames));
    // The returned time is 15 / 30 = 0.5 s.
    EXPECT_FLOAT_EQ(s.SetImageIndex(0, 75), 0.5f);  // 75 wraps to 15 of 60 at the room's 30
    EXPECT_FLOAT_EQ(s.ImageIndex(0), 15);
}

TEST_F(SkeletonInstanceTest, PolygonsCollideByTheirEdges)
{
    // Both instances hold the 20 × 20 box at their origin and the 4 × 4 box 50 to the right.
    CSkeletonInstance a, b;
    a.SetupSkeletonData(data);
    b.SetupSkeletonData(data);
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool rectangle;
    };
    // The box spans 90 to 110 around (100, 100). Only edges count, so a rectangle wholly inside
    // misses; 105 to 115 crosses the edge at 110; 120 to 130 is apart.
    const Case cases[] = {
        {"wholly inside", -5, -5, 5, 5, false},
        {"across an edge", 5, 5, 15, 15, true},
        {"apart", 20, 20, 30, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.RectangleCollision(0, 100, 100, 1, 1, 0, 100 + c.x1, 100 + c.y1, 100 + c.x2, 100 + c.y2), c.rectangle)
            << c.what;
    // (111, 100) lies 1 past the right edge at 110.
    EXPECT_TRUE(a.PointCollision(0, 100, 100, 1, 1, 0, 100, 100));
    EXPECT_FALSE(a.PointCollision(0, 100, 100, 1, 1, 0, 111, 100));
    // The segment from 95 to 120 crosses the edge at 110.
    EXPECT_TRUE(a.LineCollision(0, 100, 100, 1, 1, 0, 95, 100, 120, 100));
    // The other's small square lies wholly inside this one's big square: no edge crosses.
    EXPECT_FALSE(a.SkeletonCollision(0, 0, 0, 1, 1, 0, &b, 0, -50, 0, 1, 1, 0));
    // Moving b by (5, 5) makes its big square's edges cross a's.
    EXPECT_TRUE(a.SkeletonCollision(0, 0, 0, 1, 1, 0, &b, 0, 5, 5, 1, 1, 0));
    // The box follows the angle: a quarter turn carries the arm's square from the right to above.
    float l, t, r, btm;
    // The arm's square turns from (50, 0) to (0, -50), so its top edge is at -52, while the right
    // edge, 10, is now the big square's.
    a.SetAnimationTransform(0, 0, 0, 1, 1, 90, nullptr, &sprite);
    ASSERT_TRUE(a.GetBoundingBox(&l, &t, &r, &btm));
    EXPECT_NEAR(t, -52, 1e-3);
    EXPECT_NEAR(r, 10, 1e-3);
    EXPECT_EQ(a.GetNumBoundingBoxAttachments(), 2);
}

TEST_F(SkeletonInstanceTest, EllipsesAndSpriteMasksMeetThePolygonsPixelByPixel)
{
    CSkeletonInstance a;
    a.SetupSkeletonData(data);
    struct Ellipse {
        const char* what;
        float scale;
        float rect[4];
        bool hits;
    };
    // The big square's edge is at 10 and the arm's square spans 48 to 52. Doubling the scale
    // pushes the square's edge to 20, into the ellipse spanning 12 to 18. In the last case the
    // ellipse is centred at (19, 19) with radius 11, so its curve toward the square's corner stops
    // near (11.2, 11.2), outside the square.
    const Ellipse ellipses[] = {
        {"over the square", 1, {-5, -5, 5, 5}, true},
        {"between the square and the arm's end", 1, {12, -3, 18, 3}, false},
        {"the same place, the square doubled", 2, {12, -3, 18, 3}, true},
        {"around the arm's end", 1, {47, -3, 53, 3}, true},
        {"its rectangle's corner in the square, the ellipse off it", 1, {8, 8, 30, 30}, false},
    };
    for (const Ellipse& e : ellipses)
        EXPECT_EQ(a.EllipseCollision(0, 0, 0, e.scale, e.scale, 0, e.rect), e.hits) << e.what;

    // A solid 4 x 4 sprite (no mask bytes), origin at its corner.
    CSprite solid;
    solid.m_numb = 1;
    solid.m_width = solid.m_height = 4;
    struct Mask {
        const char* what;
        float x, angle;
        float rect[4];
        bool hits;
    };
    // At x 12 the solid 4 × 4 covers 12 to 15, past the edge at 10. Turned 180 about its corner it
    // covers 9 to 12, overlapping the edge. At 0 it lies inside the square.
    const Mask masks[] = {
        {"right of the square", 12, 0, {12, 0, 15, 3}, false},
        {"turned half round, reaching back into the square", 12, 180, {9, -3, 12, 0}, true},
        {"over the square's middle", 0, 0, {0, 0, 3, 3}, true},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(a.SpriteCollision(0, 0, 0, 1, 1, 0, &solid, m.rect, 0, m.x, 0, 1, 1, m.angle), m.hits) << m.what;
    // A sprite with no frames, and a null sprite, collide with nothing.
    CSprite empty;
    const float anywhere[4] = {-100, -100, 100, 100};
    EXPECT_FALSE(a.SpriteCollision(0, 0, 0, 1, 1, 0, &empty, anywhere, 0, 0, 0, 1, 1, 0));
    EXPECT_FALSE(a.SpriteCollision(0, 0, 0, 1, 1, 0, nullptr, anywhere, 0, 0, 0, 1, 1, 0));
}

}  // namespace

namespace {

// Two overlapping 20 x 20 regions (the second drawn later) and a box, for slot queries.
const char kSlotsJson[] = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "under", "bone": "root", "attachment": "r"}, {"name": "over", "bone": "root", "attachment": "r"},
            {"name": "hitbox", "bone": "root", "attachment": "b"}],
  "skins": [{"name": "default", "attachments": {"under": {"r": {}}, "over": {"r": {"x": 5}},
    "hitbox": {"b": {"type": "boundingbox", "vertices": [30, -5, 40, -5, 40, 5, 30, 5]}}}}]})";

TEST(SkeletonSlots, PointsFindTheSlotsAboveThemTopmostFirst)
{
    const char atlasText[] = "page p.png 64 64\nregion r 0 0 20 20 0 0 0 0 0\n";
    // Built as in the built-ins tests: the data is set by hand on a sprite made from no bytes.
    CSkeletonSprite sprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
    sprite.m_pAtlas = spAtlas_create(atlasText, sizeof(atlasText) - 1, "", nullptr);
    sprite.m_pJson = spSkeletonJson_create(sprite.m_pAtlas);
    sprite.m_pSkeletonData = spSkeletonJson_readSkeletonData(sprite.m_pJson, kSlotsJson);
    ASSERT_TRUE(sprite.HasData()) << sprite.m_pJson->error;
    CDS_List list;
    auto names = [&](float px, float py) {
        // The skeleton is placed at (100, 100) with scale 1 and angle 0, and the slot names under
        // the point fill the list.
        sprite.GetSlotsAtWorldPos(nullptr, nullptr, nullptr, nullptr, &list, 0, 100, 100, 1, 1, 0, px, py);
        std::vector<std::string> out;
        for (int i = 0; i < list.Size(); ++i) out.push_back(StringText(list.GetValue(i)));
        return out;
    };
    using V = std::vector<std::string>;
    // "under" spans 90 to 110 and "over", shifted by 5, spans 95 to 115; the later slot comes
    // first. The hitbox spans 130 to 140.
    EXPECT_EQ(names(102, 100), (V{"over", "under"}));  // in both regions
    EXPECT_EQ(names(92, 100), (V{"under"}));
    EXPECT_EQ(names(90, 100), (V{}));  // on the first region's left edge
    EXPECT_EQ(names(135, 100), (V{"hitbox"}));
    EXPECT_EQ(names(300, 300), (V{}));
}

}  // namespace
