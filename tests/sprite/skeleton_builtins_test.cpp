// The skeleton built-ins on the calling instance's skeleton and on skeleton sprites by index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "datafile/header.h"
#include "draw/table_native.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/rvalue.h"
#include "instance/instance.h"
#include "platform/timing.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"

namespace {

using dstest::Val;

// One 8 × 8 page holding a single region "r" that covers all of it; the JSON shows that region on
// slot "tint".
const char kAtlas[] = "page p.png 8 8\nregion r 0 0 8 8 0 0 0 0 0\n";
// "second" turns the root bone from 0 to 90 degrees over one second, so it lasts 1 s; "other" has
// no timelines.
const char kJson[] = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "tint", "bone": "root", "attachment": "r"}],
  "skins": [{"name": "default", "attachments": {"tint": {"r": {}}}}],
  "animations": {"second": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
                 "other": {}}})";

class SkeletonBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sprite is built from no bytes and then handed its atlas, JSON reader and skeleton
        // data by hand, so HasData depends only on the JSON read below.
        sprite = new CSkeletonSprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
        sprite->m_pAtlas = spAtlas_create(kAtlas, sizeof(kAtlas) - 1, "", nullptr);
        sprite->m_pJson = spSkeletonJson_create(sprite->m_pAtlas);
        sprite->m_pSkeletonData = spSkeletonJson_readSkeletonData(sprite->m_pJson, kJson);
        // Streaming the reader's error text shows why a failed read failed.
        ASSERT_TRUE(sprite->HasData()) << sprite->m_pJson->error;
        // Only self is given a skeleton instance; plain has none, so calls made on plain check the
        // answers for an instance without a skeleton.
        self = new CInstance(0, 0, 100042, 0, false);
        plain = new CInstance(0, 0, 100043, 0, false);
        self->m_pSkeletonAnimation = new CSkeletonInstance(sprite);
        // 40 frames a second both for posing and for the tracks.
        g_GameTimer.SetFrameRate(40);
        g_isOstrel = true;
    }
    void TearDown() override
    {
        delete self;
        delete plain;
        delete sprite;
        // Puts the timer's frame rate back so the 40 set above does not carry into later tests.
        g_GameTimer.SetFrameRate(0);
        g_isOstrel = false;
        // The arrays the built-ins answered belong to the collector.
        DoFullGC();
    }
    // Copies each argument's raw value into one contiguous array, looks the built-in up by name
    // and calls it on self unless another instance is given.
    Val Call(const char* name, const std::vector<Val>& args, CInstance* on = nullptr)
    {
        std::vector<RValue> raw;
        for (const Val& a : args) raw.push_back(a.v);
        Val result;
        TableNative(name)(result.v, on != nullptr ? on : self, nullptr, static_cast<int>(raw.size()), raw.data());
        return result;
    }
    CSkeletonSprite* sprite = nullptr;
    CInstance* self = nullptr;
    CInstance* plain = nullptr;
};

TEST_F(SkeletonBuiltins, AnimationsByNameTrackAndPosition)
{
    // On an instance with no skeleton, set answers 0, the position answers -1 and the current name
    // is empty.
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_set", {"other"}, plain)), 0);
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_get_position", {0}, plain)), -1);
    EXPECT_EQ(dstest::Text(Call("skeleton_animation_get", {}, plain)), "");
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_set", {"second"})), 1);
    EXPECT_EQ(dstest::Text(Call("skeleton_animation_get", {})), "second");
    // Frames are duration times the frame rate: 1 s × 40 = 40.
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_get_frames", {"second"})), 40);
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_get_duration", {"second"})), 1);
    struct Case {
        double position, frame;
    };
    // Each expected frame is the position wrapped into one second, times 40: 1.25 wraps to 0.25,
    // giving 10; -0.25 wraps to 0.75, giving 30; 1 wraps to 0.
    const Case cases[] = {{1.25, 10}, {-0.25, 30}, {1, 0}, {0.5, 20}};
    for (const Case& c : cases) {
        Call("skeleton_animation_set_position", {0, c.position});
        EXPECT_NEAR(dstest::Num(Call("skeleton_animation_get_frame", {0})), c.frame, 1e-3) << c.position;
    }
    // The loop's last position, 0.5, is what track 0 still reports.
    EXPECT_NEAR(dstest::Num(Call("skeleton_animation_get_position", {0})), 0.5, 1e-6);
    // Track 1 gets "other" with looping off, while track 0 keeps the looping "second" set by
    // skeleton_animation_set.
    EXPECT_EQ(dstest::Num(Call("skeleton_animation_set_ext", {"other", 1, false})), 1);
    EXPECT_EQ(dstest::Text(Call("skeleton_animation_get_ext", {1})), "other");
    const Val once = Call("skeleton_animation_is_looping", {1}), looping = Call("skeleton_animation_is_looping", {0});
    EXPECT_FALSE(BOOL_RValue(&once.v));
    EXPECT_TRUE(BOOL_RValue(&looping.v));
    // Clearing track 1 empties the name it reports.
    Call("skeleton_animation_clear", {1});
    EXPECT_EQ(dstest::Text(Call("skeleton_animation_get_ext", {1})), "");
}

TEST_F(SkeletonBuiltins, SlotColours)
{
    // A missing slot answers 4294967295, every bit of 32 set, and an alpha of 1.
    EXPECT_EQ(dstest::Num(Call("skeleton_slot_colour_get", {"missing"})), 4294967295.0);
    EXPECT_EQ(dstest::Num(Call("skeleton_slot_alpha_get", {"missing"})), 1);
    spSlot* slot = spSkeleton_findSlot(self->m_pSkeletonAnimation->m_pSpineSkeleton, "tint");
    // Packed with red in the low byte: 0.5 × 255 gives 0x7F, green 1 gives 0xFF, blue 0 gives
    // 0x00, and the top byte reads 0xFF rather than the 0.25 alpha, which alpha_get answers on its
    // own.
    slot->color = {0.5f, 1, 0, 0.25f};
    EXPECT_EQ(dstest::Num(Call("skeleton_slot_colour_get", {"tint"})), static_cast<double>(0xFF00FF7Fu));
    EXPECT_EQ(dstest::Num(Call("skeleton_slot_alpha_get", {"tint"})), 0.25);
    // 0x0000FF carries its red in the low byte, so red becomes 1 and blue 0, and the third
    // argument becomes the alpha.
    Call("skeleton_slot_colour_set", {"tint", 0x0000FF, 0.75});
    EXPECT_FLOAT_EQ(slot->color.r, 1);
    EXPECT_FLOAT_EQ(slot->color.b, 0);
    EXPECT_FLOAT_EQ(slot->color.a, 0.75f);
    EXPECT_EQ(dstest::Text(Call("skeleton_skin_get", {})), "default");
    EXPECT_EQ(dstest::Text(Call("skeleton_attachment_get", {"tint"})), "r");
    EXPECT_EQ(dstest::Text(Call("skeleton_attachment_get", {"missing"})), "");
}

TEST_F(SkeletonBuiltins, BoundsAndEventFramesAsArrays)
{
    // Reads entry i straight from the array value's storage; the kind check below must pass before
    // this is trusted.
    auto element = [](const Val& array, int i) -> const RValue& { return array.v.pArray->m_Array[i]; };
    // No polygons: index 5 (or any) gives [0, ""], the box [0, 0, 0, 0].
    const Val bounds = Call("skeleton_get_bounds", {5});
    ASSERT_EQ(KIND_RValue(&bounds.v), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(element(bounds, 0).val, 0);
    EXPECT_STREQ(StringText(&element(bounds, 1)), "");
    const Val box = Call("skeleton_get_minmax", {});
    EXPECT_EQ(element(box, 2).val, 0);
    // An event that "second" never keys gives an array whose first entry is -1.
    const Val none = Call("skeleton_animation_get_event_frames", {"second", "hit"});
    EXPECT_EQ(element(none, 0).val, -1);
}

}  // namespace
