// Instances whose sprite collides by its skeleton: points and placed instances are tested against
// the skeleton's polygons, not its box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "builtin/collision_builtins.h"
#include "ds/ds_call.h"
#include "instance/collision.h"
#include "instance/collision_world.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"

namespace {

using colltest::Obj;
using colltest::ObjectRecord;
using dstest::Native;
using dstest::Val;

// A diamond reaching 20 pixels from the origin along both axes.
const char kJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "hit", "bone": "root", "attachment": "d"}],
  "skins": [{"name": "default", "attachments": {"hit": {"d": {"type": "boundingbox",
    "vertices": [0, -20, 20, 0, 0, 20, -20, 0]}}}}]})";
// A one-page atlas is the least spAtlas_create is given here. No attachment in kJson needs its
// image.
const char kAtlas[] = "page p.png 4 4\n";

// Copies each argument's RValue into a contiguous array that stays alive for the whole call, then
// calls the native with self as both self and other.
Val Call(Native f, CInstance* self, std::vector<Val> args)
{
    std::vector<RValue> raw;
    for (Val& a : args) raw.push_back(a.v);
    Val result;
    f(result.v, self, self, static_cast<int>(raw.size()), raw.data());
    return result;
}

// Installs g_SkeletonCollision hooks that forward each test to the CSkeletonInstance method of the
// same shape. An instance is usable only once it has a spine skeleton. TearDown empties the hooks
// so later tests do not reach them.
class SkeletonCollisionWorld : public colltest::CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        // With y pointing down, the vertex (0, -20) lies above the origin, matching screen
        // coordinates.
        spBone_setYDown(1);
        g_SkeletonCollision.usable = [](CSkeletonInstance* s) { return s->m_pSpineSkeleton != nullptr; };
        g_SkeletonCollision.point = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                       float px, float py) { return s->PointCollision(f, x, y, xs, ys, a, px, py); };
        g_SkeletonCollision.skeleton = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                          CSkeletonInstance* o, float of, float ox, float oy, float oxs, float oys,
                                          float oa) { return s->SkeletonCollision(f, x, y, xs, ys, a, o, of, ox, oy, oxs, oys, oa); };
        g_SkeletonCollision.rectangle = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                           float x1, float y1, float x2, float y2) {
            return s->RectangleCollision(f, x, y, xs, ys, a, x1, y1, x2, y2);
        };
        g_SkeletonCollision.ellipse = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                         float x1, float y1, float x2, float y2) {
            // The ellipse method takes its bounding corners as one array, so the hook packs them.
            const float rect[4] = {x1, y1, x2, y2};
            return s->EllipseCollision(f, x, y, xs, ys, a, rect);
        };
        g_SkeletonCollision.sprite = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                        CSprite* o, const float box[4], int of, float ox, float oy, float oxs, float oys,
                                        float oa) { return s->SpriteCollision(f, x, y, xs, ys, a, o, box, of, ox, oy, oxs, oys, oa); };
        // The case table relies on this sprite's box reaching 20 pixels each way around the
        // instance, for example 80 to 120 for an instance at 100, 100.
        const int skeletal = AddSprite(40, 40, SPRITE_COLLISION_SKELETON, {}, 1, 20, 20);
        CSprite* s = Sprite_Data(skeletal);
        s->m_kind = SPRITE_KIND_SKELETON;
        // The sprite is built from empty data, and its atlas, JSON reader and skeleton data are
        // set directly below.
        s->m_pSkeletonSprite = new CSkeletonSprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
        CSkeletonSprite* k = s->m_pSkeletonSprite;
        // sizeof counts the terminating null, so one is subtracted to pass only the text.
        k->m_pAtlas = spAtlas_create(kAtlas, sizeof(kAtlas) - 1, "", nullptr);
        k->m_pJson = spSkeletonJson_create(k->m_pAtlas);
        k->m_pSkeletonData = spSkeletonJson_readSkeletonData(k->m_pJson, kJson);
        // HasData is false when parsing failed, and the reader's error text is then shown.
        ASSERT_TRUE(k->HasData()) << k->m_pJson->error;
        ObjectRecord skeleton = Obj("S"), box = Obj("B"), masked = Obj("M");
        skeleton.sprite = skeletal;
        box.sprite = AddSprite(4, 4);
        // Solid only in its lower right 2 x 2 corner.
        std::vector<std::string> rows(10, "..........");
        // Only rows 8 and 9, columns 8 and 9, are solid.
        rows[8] = rows[9] = "........##";
        masked.sprite = AddSprite(10, 10, SPRITE_COLLISION_PRECISE, rows);
        LoadObjects({skeleton, box, masked});
    }
    void TearDown() override
    {
        g_SkeletonCollision = {};
        CollisionWorld::TearDown();
    }
};

TEST_F(SkeletonCollisionWorld, PointsAndPlacesMeetThePolygonsNotTheBox)
{
    // The diamond's points satisfy |x - 100| + |y - 100| <= 20. The point (115, 100) gives 15 and
    // is inside. The point (115, 115) gives 30 and is outside, though still within the 80 to 120
    // box. A second diamond at (135, 100) overlaps by 5 pixels. At (135, 135) the diamonds are 70
    // apart by that measure, against a reach of 40, while the boxes still meet.
    CInstance* s = Make(0, 100, 100);
    CInstance* b = Make(1, 0, 0);
    ASSERT_NE(s->m_pSkeletonAnimation, nullptr);
    struct Case {
        const char* what;
        Native f;
        std::vector<Val> args;
        bool hits;
    };
    const Case cases[] = {
        {"point inside the diamond", F_CollisionPoint, {115, 100, 0, true, false}, true},
        {"point in the box, outside the diamond", F_CollisionPoint, {115, 115, 0, true, false}, false},
        {"a diamond placed across the other's edges", F_InstancePlace, {135, 100, 0}, true},
        {"a diamond placed where only the boxes meet", F_InstancePlace, {135, 135, 0}, false},
        {"an ellipse over the middle", F_CollisionEllipse, {95, 95, 105, 105, 0, true, false}, true},
        {"an ellipse in the box's corner, off the diamond", F_CollisionEllipse, {112, 112, 122, 122, 0, true, false}, false},
        {"a mask whose solid corner lies in the diamond", F_InstancePlace, {100, 100, 0}, true},
        {"a mask over the diamond, its solid corner off it", F_InstancePlace, {106, 106, 0}, false},
    };
    CInstance* other = Make(0, 0, 0);
    CInstance* mask = Make(2, 0, 0);
    for (const Case& c : cases) {
        // Point and ellipse calls run from the box instance at the origin, far from s. Place calls
        // run from the mask instance when the description starts "a m", otherwise from the second
        // skeleton instance.
        CInstance* caller = c.f != F_InstancePlace ? b : c.what[2] == 'm' ? mask : other;
        const Val r = Call(c.f, caller, c.args);
        // A hit is a ref result carrying s's id. Any other result, including no instance, counts
        // as a miss.
        const bool hit = KIND_RValue(&r.v) == VALUE_REF && r.v.v32 == s->i_id;
        EXPECT_EQ(hit, c.hits) << c.what;
    }
}

}  // namespace
