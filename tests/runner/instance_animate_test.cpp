// Instance animation: the image index advances by the image speed in frames per game frame or
// per second, wraps once per step with Animation End, and follows a sprite's own sequence.
#include <gtest/gtest.h>

#include "datafile/header.h"
#include "instance/event.h"
#include "instance/skeleton_image.h"
#include "platform/timing.h"
#include "runner/stage_fixture.h"
#include "sequence/instance_animate.h"
#include "sequence/sequence.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "value/gc_collect.h"

using namespace stagetest;

namespace {

class Animation : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        Load({Obj("A", -1, {{EVENT_OTHER, {{7, kRecord}}}})});
        g_GameTimer.SetFrameRate(60);
    }
    void TearDown() override
    {
        g_GameTimer.SetFrameRate(0);
        StageGame::TearDown();
    }
    // Animation End events raised by one step.
    size_t Ends() { return Take().size(); }
};

TEST_F(Animation, ImageIndexAdvancesAndWrapsOncePerStep)
{
    struct Case {
        const char* what;
        bool ostrel;
        int frames;  // 0: no sprite
        int speedType;
        float playback;
        float speed, start;
        std::vector<float> indices;  // after each step
        std::vector<size_t> ends;
    } cases[] = {
        {"per game frame", true, 4, SPRITE_SPEED_PER_GAME_FRAME, 1, 1, 0, {1, 2, 3, 0}, {0, 0, 0, 1}},
        {"half speed over the end", true, 4, SPRITE_SPEED_PER_GAME_FRAME, 1, 0.5f, 3.75f, {0.25f}, {1}},
        {"backwards from 0", true, 4, SPRITE_SPEED_PER_GAME_FRAME, 1, -1, 0, {3}, {1}},
        {"past twice the frames, wraps once", true, 4, SPRITE_SPEED_PER_GAME_FRAME, 1, 9, 0, {5}, {1}},
        {"15 per second at 60", true, 4, SPRITE_SPEED_PER_SECOND, 15, 1, 0, {0.25f, 0.5f}, {0, 0}},
        {"older data: image speed only", false, 4, SPRITE_SPEED_PER_SECOND, 15, 1, 0, {1, 2}, {0, 0}},
        {"no sprite: wraps by 0 every step", true, 0, 0, 0, 1, 0, {1, 2}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_isOstrel = c.ostrel;
        CInstance* inst = Add(0);
        inst->i_spriteindex = c.frames > 0 ? AddSprite(c.frames, c.playback, c.speedType) : -1;
        inst->i_imagespeed = c.speed;
        inst->i_imageindex = c.start;
        for (size_t step = 0; step < c.indices.size(); ++step) {
            Instance_Animate(inst);
            EXPECT_FLOAT_EQ(inst->i_imageindex, c.indices[step]) << "step " << step;
            EXPECT_EQ(Ends(), c.ends[step]) << "step " << step;
        }
    }
}

TEST_F(Animation, AnIndexBeyondTheFramesWrapsWithoutAdvancing)
{
    g_isOstrel = true;
    CInstance* inst = Add(0);
    inst->i_spriteindex = AddSprite(4, 15, SPRITE_SPEED_PER_SECOND);
    inst->i_imagespeed = 0;
    inst->i_imageindex = 5;  // set by a script
    Instance_Animate(inst);
    EXPECT_FLOAT_EQ(inst->i_imageindex, 1);
    EXPECT_EQ(Ends(), 1u);
}

class SequenceAnimation : public Animation {
protected:
    void SetUp() override
    {
        Animation::SetUp();
        g_isOstrel = true;
        // Four frames, each shown for 2 sequence units.
        auto* track = new CSequenceSpriteFramesTrack();
        for (int i = 0; i < 4; ++i) {
            auto* channels = new CKeyChannelMap<CSpriteFramesTrackKey*>();
            auto* frame = new CSpriteFramesTrackKey();
            frame->m_imageIndex = i;
            channels->Insert(0, frame);
            track->Keyframes()->AddKeyframeCommon(2.0f * static_cast<float>(i), 2.0f, false, false, channels);
        }
        // The sprite owns its sequence and lets it go with itself.
        m_sequence = new CSequence();
        m_sequence->AddTrack(track);
        m_sequence->m_playbackSpeed = 60;
        m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
        m_sequence->m_length = 8.0f;
        const int sprite = AddSprite(4);
        m_sprites.back()->m_sequence = m_sequence;
        m_inst = Add(0);
        m_inst->i_spriteindex = sprite;
    }
    // No collector runs here: the sequence and what it owns go as with collection off.
    void TearDown() override
    {
        for (auto& sprite : m_sprites)
            if (sprite->m_sequence == m_sequence) sprite->m_sequence = nullptr;
        const bool collecting = g_fGarbageCollection;
        g_fGarbageCollection = false;
        delete m_sequence;
        g_fGarbageCollection = collecting;
        Animation::TearDown();
    }
    CSequence* m_sequence = nullptr;
    CInstance* m_inst = nullptr;
};

TEST_F(SequenceAnimation, HeadAdvancesByTheSequenceSpeedAndTheImageFollowsTheTrack)
{
    for (float expected : {1.0f, 2.0f, 3.0f}) {
        Instance_Animate(m_inst);
        EXPECT_FLOAT_EQ(m_inst->i_sequencePos, expected);
        EXPECT_FLOAT_EQ(m_inst->i_lastSequencePos, expected - 1);
    }
    EXPECT_FLOAT_EQ(m_inst->i_imageindex, 1);
    // Per game frame, image speed 2 and direction -1: two units back.
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_GAME_FRAME;
    m_sequence->m_playbackSpeed = 1;
    m_inst->i_imagespeed = 2;
    m_inst->i_sequenceDir = -1;
    Instance_Animate(m_inst);
    EXPECT_FLOAT_EQ(m_inst->i_sequencePos, 1);
    EXPECT_FLOAT_EQ(m_inst->i_imageindex, 0);
    EXPECT_TRUE(Take().empty());
}

TEST_F(SequenceAnimation, ImageSetByScriptMovesTheHeadToItsKeyframe)
{
    m_inst->i_imageindex = 3;
    Instance_Animate(m_inst);
    // Frame 3 starts at 6; then one unit of playback.
    EXPECT_FLOAT_EQ(m_inst->i_sequencePos, 7);
    EXPECT_FLOAT_EQ(m_inst->i_imageindex, 3);
    struct Case {
        float index, position;
    } cases[] = {{0, 0}, {2, 4}, {1.5f, 3}, {-1, 6}, {4, 0}, {2.999995f, 6}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(m_inst, c.index), c.position) << "index " << c.index;
}

}  // namespace

namespace {

// A skeleton sprite's frames are its animation's: one second at the sprite's 30 frames a second.
const char kSkeletonAtlas[] = "page p.png 4 4\n";
const char kSkeletonJson[] = R"({"bones": [{"name": "root"}],
  "animations": {"one": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}})";

TEST_F(Animation, SkeletonSpritesWrapAtTheirAnimationsFrameCount)
{
    g_isOstrel = true;
    const int index = AddSprite(1, 30, SPRITE_SPEED_PER_SECOND);
    CSprite* sprite = m_sprites.back().get();
    sprite->m_kind = SPRITE_KIND_SKELETON;
    sprite->m_pSkeletonSprite = new CSkeletonSprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
    CSkeletonSprite* k = sprite->m_pSkeletonSprite;
    k->m_pAtlas = spAtlas_create(kSkeletonAtlas, sizeof(kSkeletonAtlas) - 1, "", nullptr);
    k->m_pJson = spSkeletonJson_create(k->m_pAtlas);
    k->m_pSkeletonData = spSkeletonJson_readSkeletonData(k->m_pJson, kSkeletonJson);
    ASSERT_TRUE(k->HasData()) << k->m_pJson->error;
    CInstance* inst = Add(0);
    inst->SetSpriteIndex(index);
    ASSERT_NE(inst->m_pSkeletonAnimation, nullptr);
    EXPECT_EQ(inst->GetImageNumber(), 30);
    // 30 frames a second at 60 steps a second: half a frame a step.
    inst->i_imagespeed = 1;
    inst->i_imageindex = 29.75f;
    Instance_Animate(inst);
    EXPECT_FLOAT_EQ(inst->i_imageindex, 0.25f);
    EXPECT_EQ(Ends(), 1u);
    // The animation's frame count changed since the index was last read: both positions follow.
    inst->i_imageindex = 20;
    inst->i_lastImageNumber = 60;
    inst->m_pSkeletonAnimation->m_lastFrame = 40;
    EXPECT_FLOAT_EQ(Instance_SkeletonImageIndex(inst), 10);
    EXPECT_FLOAT_EQ(inst->m_pSkeletonAnimation->m_lastFrame, 20);
    EXPECT_FLOAT_EQ(inst->i_lastImageNumber, 30);
}

}  // namespace
