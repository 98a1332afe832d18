// The skeleton runtime alone: atlas and JSON readers, posing, animation state, polygons and clipping.

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "sprite/skeleton/runtime.h"
#include "support/temp_dirs.h"

namespace {

// Blank lines and '#' lines are skipped. The second field after "arm"'s size marks it as turned,
// and "cloth" carries an offset of (2, 3) and an original size of 40 × 40.
const char kAtlas[] =
    "# two pages\n"
    "page hero.png 64 32\n"
    "region body 0 0 16 8 0 0 0 0 0\n"
    "region arm 16 0 8 4 1 0 0 0 0\n"
    "\n"
    "page extra.png 32 32\n"
    "region cloth 0 0 32 32 0 2 3 40 40\n";

// body (blend 1, with a dark colour) sits on upper, and the mesh cloth sits on lower. The clip on
// slot mask ends at slot arm and is not shown by default. Skin "red" remaps body to the arm region
// and adds "spare". walk's last key is at 2 s.
const char kSkeleton[] = R"({
  "bones": [
    {"name": "root", "x": 5, "y": -3, "rotation": 10, "scaleX": 1.5, "scaleY": 0.5},
    {"name": "upper", "parent": "root", "length": 20, "x": 12, "y": 4, "rotation": 30},
    {"name": "lower", "parent": "upper", "x": 20, "y": -2, "rotation": -45, "scaleX": 0.8, "scaleY": 1.2}
  ],
  "slots": [
    {"name": "body", "bone": "upper", "attachment": "body", "color": "ff8040c0", "dark": "102030", "blend": 1},
    {"name": "arm", "bone": "lower", "attachment": "cloth"},
    {"name": "hitbox", "bone": "root", "attachment": "hit"},
    {"name": "mask", "bone": "root"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"x": 3, "y": 1, "rotation": 20, "width": 16, "height": 8}},
      "arm": {"cloth": {"type": "mesh", "vertices": [0, 0, 10, 0, 10, 6, 0, 6], "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                        "triangles": [0, 1, 2, 2, 3, 0]}},
      "hitbox": {"hit": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
      "mask": {"clip": {"type": "clipping", "end": "arm", "vertices": [0, 0, 4, 0, 4, 4, 0, 4]}}
    }},
    {"name": "red", "attachments": {"body": {"body": {"path": "arm", "color": "ff0000ff"}, "spare": {"path": "arm"}}}}
  ],
  "events": {"step": {"int": 7, "float": 0.25, "string": "left"}},
  "animations": {
    "walk": {
      "bones": {
        "root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 40}]},
        "upper": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 8, "y": -4}],
                  "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 2, "x": 2, "y": 0.5}]},
        "lower": {"rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 0.5, "angle": 90}]}
      },
      "slots": {"body": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 2, "color": "00000000"}]}},
      "events": [{"time": 0.5, "name": "step"}, {"time": 1.25, "name": "step", "int": 3, "string": "right"}]
    },
    "idle": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 90}]}},
             "slots": {"body": {"attachment": [{"time": 0, "name": null}]}}}
  }
})";

// Owns one atlas, its reader and the data read from it, all made with the path prefix "art/"; the
// destructor disposes them in reverse order.
struct Loaded {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    Loaded(const char* atlasText, const char* skeletonText)
    {
        atlas = spAtlas_create(atlasText, static_cast<int>(std::strlen(atlasText)), "art/", nullptr);
        json = spSkeletonJson_create(atlas);
        // When the atlas is refused, data stays null, which the tests' asserts catch.
        if (atlas != nullptr) data = spSkeletonJson_readSkeletonData(json, skeletonText);
    }
    ~Loaded()
    {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
};

// Filled by the page-load hook in the first test.
std::vector<std::string> g_pagePaths;

TEST(SkeletonRuntime, AtlasPagesRegionsAndPageHooks)
{
    g_pagePaths.clear();
    // The load hook records each page path and marks the page; the unload hook clears the mark.
    // The hooks are unset right after creation so later atlases load without them.
    spSetPageHooks([](spAtlasPage* page, const char* path) { g_pagePaths.push_back(path), page->rendererObject = page; },
                   [](spAtlasPage* page) { page->rendererObject = nullptr; });
    spAtlas* atlas = spAtlas_create(kAtlas, static_cast<int>(std::strlen(kAtlas)), "art/", nullptr);
    spSetPageHooks(nullptr, nullptr);
    ASSERT_NE(atlas, nullptr);
    // Each path is the prefix "art/" joined to the page name, in file order.
    EXPECT_EQ(g_pagePaths, (std::vector<std::string>{"art/hero.png", "art/extra.png"}));
    EXPECT_EQ(spAtlas_pageCount(atlas), 2);
    const spAtlasRegion* arm = spAtlas_findRegion(atlas, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->rotate);
    // Turned regions cover height × width page pixels.
    EXPECT_FLOAT_EQ(arm->u, 16.0f / 64);
    EXPECT_FLOAT_EQ(arm->u2, 20.0f / 64);
    EXPECT_FLOAT_EQ(arm->v2, 8.0f / 32);
    const spAtlasRegion* cloth = spAtlas_findRegion(atlas, "cloth");
    // cloth follows the second page line, so it belongs to the second page.
    EXPECT_EQ(cloth->page, atlas->pages->next);
    EXPECT_EQ(cloth->originalWidth, 40);
    EXPECT_FLOAT_EQ(cloth->offsetY, 3);
    spAtlas_dispose(atlas);
}

TEST(SkeletonRuntime, BadAtlasesAreRefused)
{
    // Each text must be refused outright.
    const char* cases[] = {
        "",                                        // no page
        "region a 0 0 1 1 0 0 0 0 0\npage p 4 4",  // region before its page
        "page p 4\n",                              // truncated page
        "page p 0 4\n",                            // empty page
        "page p 4 4\nregion a 0 0 1\n",            // truncated region
        "page p 4 4\nregion a 0 0 1 1 2 0 0 0 0",  // rotation not 0 or 1
        "page p 99999999999 4\n",                  // absurd size
        "page p 4 4\nframe a\n",                   // unknown entry
        "page p four 4\n",                         // wrong type
    };
    for (const char* text : cases) {
        // Each refusal adds exactly one to the error count.
        const int before = g_totalSpineErrors;
        EXPECT_EQ(spAtlas_create(text, static_cast<int>(std::strlen(text)), "", nullptr), nullptr) << text;
        EXPECT_EQ(g_totalSpineErrors, before + 1) << text;
    }
}

TEST(SkeletonRuntime, LongErrorReportsAreCutToTheLastErrorText)
{
    // 5000 characters are cut to the capacity less one, leaving room for the terminator.
    const std::string longText(5000, 'x');
    ReportSpineError(longText.c_str());
    EXPECT_EQ(std::strlen(g_lastSpineError), kSpineErrorCapacity - 1);
}

TEST(SkeletonRuntime, ReadsBonesSlotsSkinsEventsAndAnimations)
{
    Loaded l(kAtlas, kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.json->error;
    const spSkeletonData* d = l.data;
    ASSERT_EQ(d->bones.size(), 3u);
    // lower's parent is upper.
    EXPECT_EQ(d->bones[2]->parent, d->bones[1].get());
    const spSlotData* body = spSkeletonData_findSlot(d, "body");
    EXPECT_EQ(body->blendMode, 1);
    EXPECT_TRUE(body->hasDarkColor);
    // c0 is 192, so alpha is 192 / 255.
    EXPECT_NEAR(body->color.a, 0xc0 / 255.0, 1e-6);
    EXPECT_NEAR(body->darkColor.b, 0x30 / 255.0, 1e-6);
    EXPECT_EQ(d->defaultSkin, spSkeletonData_findSkin(d, "default"));
    const spAnimation* walk = spSkeletonData_findAnimation(d, "walk");
    ASSERT_NE(walk, nullptr);
    // The latest key, upper's scale at 2 s, sets walk's duration.
    EXPECT_FLOAT_EQ(walk->duration, 2.0f);
    // The events' timeline is walk's last timeline.
    const spTimeline& events = walk->timelines.back();
    ASSERT_EQ(events.type, SP_TIMELINE_EVENT);
    ASSERT_EQ(events.events.size(), 2u);
    // Keys take the event's defaults unless they give their own values.
    EXPECT_EQ(events.events[0].intValue, 7);
    EXPECT_EQ(events.events[0].stringValue, "left");
    EXPECT_EQ(events.events[1].intValue, 3);
    EXPECT_EQ(events.events[1].stringValue, "right");
    // Slot index 1 is arm.
    auto* mesh = dynamic_cast<spMeshAttachment*>(spSkin_getAttachment(d->defaultSkin, 1, "cloth"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->triangles.size(), 6u);
    // cloth fills its 32 × 32 page, so the second vertex's u is 1.
    EXPECT_FLOAT_EQ(mesh->uvs[2], 1.0f);  // the whole of the second page
    auto* clip = dynamic_cast<spClippingAttachment*>(spSkin_getAttachment(d->defaultSkin, 3, "clip"));
    ASSERT_NE(clip, nullptr);
    // The clip's "end" name resolves to the arm slot's data.
    EXPECT_EQ(clip->endSlot, spSkeletonData_findSlot(d, "arm"));
}

TEST(SkeletonRuntime, BadSkeletonsGiveAnErrorText)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each case pairs a skeleton the reader must refuse with text that must appear in its error.
    const Case cases[] = {
        {R"({"bones": [{"name": "root"})", "Invalid JSON"},
        {R"([1, 2])", "not a JSON object"},
        {R"({"bones": []})", "no bones"},
        {R"({"bones": [{"name": "root", "x": "1"}]})", "not a number"},
        {R"({"bones": [{"name": 5}]})", "not a string"},
        {R"({"bones": {"name": "root"}})", "wrong type"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
         "not an earlier bone"},
        {R"({"bones": [{"name": "root"}, {"name": "a"}]})", "only the first bone"},
        {R"({"bones": [{"name": "root", "x": 1e300}]})", "out of range"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}]})", "unknown bone"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "blend": 4}]})", "blend mode"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "fff"}]})", "hex digits"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "ghost"}]})",
         "no skin has"},
        {R"({"bones": [{"name": "root"}], "skins": [{"name": "default", "attachments": {"nope": {}}}]})",
         "unknown slot"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": [{"name": "default", "attachments": {"s": {"a": {"path": "missing"}}}}]})",
         "Region not found"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "body",
               "vertices": [0, 0, 1, 0, 1, 1], "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}}]})",
         "missing vertex"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertices": [0, 0, 1]}}}}]})",
         "odd number"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "sphere"}}}}]})",
         "unknown attachment type"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"ghost": {}}}}})", "unknown bone"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "backwards"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"spin": []}}}}})", "unknown bone timeline"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "animations": {"a": {"slots": {"s": {"attachment": [{"time": 0, "name": "ghost"}]}}}}})",
         "unknown attachment"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"events": [{"time": 0, "name": "ghost"}]}}})",
         "unknown event"},
    };
    // One atlas and one reader serve every case.
    spAtlas* atlas = spAtlas_create(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    for (const Case& c : cases) {
        EXPECT_EQ(spSkeletonJson_readSkeletonData(json, c.json), nullptr) << c.json;
        EXPECT_NE(json->error.find(c.error), std::string::npos) << c.json << " -> " << json->error;
    }
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}

// The posed skeleton against an independent computation of the same pose.
const char kPoseOracle[] = R"(
import sys, json, numpy as np
inp = json.load(sys.stdin)
t, sk = inp["time"], inp["skeleton"]
def lerp(keys, t, name):
    if t <= keys[0]["time"]: return keys[0][name]
    for a, b in zip(keys, keys[1:]):
        if a["time"] <= t < b["time"]:
            if a.get("curve") == "stepped": return a[name]
            f = (t - a["time"]) / (b["time"] - a["time"])
            return a[name] + (b[name] - a[name]) * f
    return keys[-1][name]
anim = sk["animations"]["walk"]["bones"]
world = {}
out = {"bones": [], "vertices": {}}
def mat(rot, sx, sy):
    r = np.radians(rot)
    return np.array([[np.cos(r) * sx, -np.sin(r) * sy], [np.sin(r) * sx, np.cos(r) * sy]])
for b in sk["bones"]:
    tl = anim.get(b["name"], {})
    rot = b.get("rotation", 0) + (lerp(tl["rotate"], t, "angle") if "rotate" in tl else 0)
    x = b.get("x", 0) + (lerp(tl["translate"], t, "x") if "translate" in tl else 0)
    y = b.get("y", 0) + (lerp(tl["translate"], t, "y") if "translate" in tl else 0)
    sx = b.get("scaleX", 1) * (lerp(tl["scale"], t, "x") if "scale" in tl else 1)
    sy = b.get("scaleY", 1) * (lerp(tl["scale"], t, "y") if "scale" in tl else 1)
    local = mat(rot, sx, sy)
    if "parent" not in b:
        flip = np.diag([inp["scaleX"], -inp["scaleY"]])
        m = flip @ local
        pos = flip @ np.array([x, y]) + np.array([inp["x"], inp["y"]])
    else:
        pm, pp = world[b["parent"]]
        m = pm @ local
        pos = pm @ np.array([x, y]) + pp
    world[b["name"]] = (m, pos)
    out["bones"].append([m[0, 0], m[0, 1], m[1, 0], m[1, 1], pos[0], pos[1]])
def place(bone, pts):
    m, p = world[bone]
    return [float(v) for q in pts for v in (m @ np.array(q) + p)]
r = np.radians(20)
rot = np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])
corners = [rot @ np.array(c) + np.array([3, 1]) for c in ([-8, -4], [-8, 4], [8, 4], [8, -4])]
out["vertices"]["body"] = place("upper", corners)
out["vertices"]["cloth"] = place("lower", [[0, 0], [10, 0], [10, 6], [0, 6]])
print(" ".join(repr(float(v)) for v in sum(out["bones"], []) + out["vertices"]["body"] + out["vertices"]["cloth"]))
)";

TEST(SkeletonRuntime, WorldTransformsMatchAnIndependentComputation)
{
    Loaded l(kAtlas, kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.json->error;
    // y grows downward, matching the oracle's -scaleY flip of the root.
    spBone_setYDown(1);
    spSkeleton* sk = spSkeleton_create(l.data);
    // The same position and scale go to the oracle below.
    sk->x = 100;
    sk->y = 50;
    sk->scaleX = 2;
    sk->scaleY = 1.5f;
    spAnimationStateData* sd = spAnimationStateData_create(l.data);
    spAnimationState* state = spAnimationState_create(sd);
    spAnimationState_setAnimationByName(state, 0, "walk", 1);
    // The two updates add up to 0.3 + 0.4 = 0.7 s, the time given to the oracle.
    spAnimationState_update(state, 0.3f);
    spAnimationState_apply(state, sk);
    spAnimationState_update(state, 0.4f);  // 0.7 s: past the stepped key of "lower"
    spAnimationState_apply(state, sk);
    spSkeleton_updateWorldTransform(sk);

    // The oracle reads the time, the placement and the whole skeleton JSON from one object.
    const std::string input = R"({"time": 0.7, "x": 100, "y": 50, "scaleX": 2, "scaleY": 1.5, "skeleton": )" +
                              std::string(kSkeleton) + "}";
    testsupport::TempDir dir;
    testsupport::WriteText(dir.Path() + "/oracle.py", kPoseOracle);
    testsupport::WriteText(dir.Path() + "/input", input);
    std::istringstream numbers(
        testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/oracle.py' < '" + dir.Path() + "/input'"));
    std::vector<double> expected;
    // Reads numbers until the output ends.
    for (double v; numbers >> v;) expected.push_back(v);
    std::vector<double> actual;
    // Six numbers per bone, in the oracle's order: a, b, c, d, worldX, worldY.
    for (const auto& b : sk->bones) actual.insert(actual.end(), {b->a, b->b, b->c, b->d, b->worldX, b->worldY});
    float body[8], cloth[8];
    auto* region = static_cast<spRegionAttachment*>(sk->slots[0]->attachment);
    // The body region's four corners and the cloth mesh's four vertices, 8 floats each.
    spRegionAttachment_computeWorldVertices(region, sk->slots[0].get(), body, 0, 2);
    auto* mesh = static_cast<spMeshAttachment*>(sk->slots[1]->attachment);
    spVertexAttachment_computeWorldVertices(mesh, sk->slots[1].get(), 0, 8, cloth, 0, 2);
    actual.insert(actual.end(), body, body + 8);
    actual.insert(actual.end(), cloth, cloth + 8);
    // 3 bones × 6 + 8 + 8 = 34 numbers on each side.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;

    spAnimationState_dispose(state);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(sk);
    // Puts y back to pointing up for later tests.
    spBone_setYDown(0);
}

struct Heard {
    std::vector<std::pair<int, std::string>> notices;  // type, animation or event name
};

// Finds the Heard through the state's rendererObject and records the event's name and int for
// events, or the animation's name otherwise.
void Listen(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event)
{
    auto* heard = static_cast<Heard*>(state->rendererObject);
    heard->notices.emplace_back(type, event != nullptr ? event->data->name + ":" + std::to_string(event->intValue)
                                                       : entry->animation->name);
}

TEST(SkeletonRuntime, AnimationStateRaisesEventsAndCompletions)
{
    Loaded l(kAtlas, kSkeleton);
    spSkeleton* sk = spSkeleton_create(l.data);
    spAnimationStateData* sd = spAnimationStateData_create(l.data);
    spAnimationState* state = spAnimationState_create(sd);
    Heard heard;
    state->rendererObject = &heard;
    state->listener = Listen;
    spAnimationState_setAnimationByName(state, 0, "walk", 1);
    // 0 to 0.6 crosses 0.5 (step:7); 0.6 to 1.2 crosses nothing; 1.2 to 2.2 crosses 1.25 (step:3)
    // and the end at 2.
    const float steps[] = {0.0f, 0.6f, 0.6f, 1.0f};  // 0, 0.6, 1.2, 2.2: keys at 0.5 and 1.25, wrapping at 2
    for (float dt : steps) {
        spAnimationState_update(state, dt);
        spAnimationState_apply(state, sk);
    }
    const std::vector<std::pair<int, std::string>> expected = {{SP_ANIMATION_START, "walk"},
                                                               {SP_ANIMATION_EVENT, "step:7"},
                                                               {SP_ANIMATION_EVENT, "step:3"},
                                                               {SP_ANIMATION_COMPLETE, "walk"}};
    EXPECT_EQ(heard.notices, expected);
    // A backwards step raises nothing.
    heard.notices.clear();
    // Setting the time back to 0.1 and stepping by 0 must raise nothing.
    spAnimationState_getCurrent(state, 0)->trackTime = 0.1f;
    spAnimationState_update(state, 0);
    spAnimationState_apply(state, sk);
    EXPECT_TRUE(heard.notices.empty());
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(sk);
}

TEST(SkeletonRuntime, MixingBlendsFromTheOldAnimationAndDropsItWhenDone)
{
    Loaded l(kAtlas, kSkeleton);
    spSkeleton* sk = spSkeleton_create(l.data);
    spAnimationStateData* sd = spAnimationStateData_create(l.data);
    // Setting a mix to an unknown animation answers false.
    ASSERT_TRUE(spAnimationStateData_setMixByName(sd, "walk", "idle", 0.5f));
    EXPECT_FALSE(spAnimationStateData_setMixByName(sd, "walk", "ghost", 0.5f));
    spAnimationState* state = spAnimationState_create(sd);
    spAnimationState_setAnimationByName(state, 0, "walk", 1);
    spAnimationState_update(state, 0);
    spAnimationState_apply(state, sk);
    spBone* upper = spSkeleton_findBone(sk, "upper");
    // walk does not rotate upper, so upper keeps its setup rotation of 30.
    EXPECT_FLOAT_EQ(upper->rotation, 30);
    spTrackEntry* idle = spAnimationState_setAnimationByName(state, 0, "idle", 1);
    // The new entry takes the 0.5 s mix and keeps walk as the entry it mixes from.
    EXPECT_FLOAT_EQ(idle->mixDuration, 0.5f);
    ASSERT_NE(idle->mixingFrom, nullptr);
    spAnimationState_update(state, 0.25f);
    spAnimationState_apply(state, sk);
    // 0.25 of 0.5 s is half the mix: 30 + 0.5 × 90 = 75.
    EXPECT_NEAR(upper->rotation, 30 + 45, 1e-4);  // halfway to +90
    spAnimationState_update(state, 0.25f);
    spAnimationState_apply(state, sk);
    // 0.51 s is past the 0.5 s mix, so this update drops walk.
    spAnimationState_update(state, 0.01f);
    EXPECT_EQ(idle->mixingFrom, nullptr);
    spAnimationState_apply(state, sk);
    // idle's full +90 over the setup's 30 gives 120.
    EXPECT_NEAR(upper->rotation, 120, 1e-4);
    EXPECT_EQ(sk->slots[0]->attachment, nullptr);  // idle keys no attachment on "body"

    // The empty animation, track time scale and clearing.
    spTrackEntry* empty = spAnimationState_setEmptyAnimation(state, 0, 0);
    EXPECT_EQ(empty->animation, spAnimation_empty());
    // Using track 2 grows the track count to 3.
    EXPECT_EQ(spAnimationState_setAnimationByName(state, 2, "walk", 0)->trackIndex, 2);
    EXPECT_EQ(state->tracksCount, 3);
    spTrackEntry* two = spAnimationState_getCurrent(state, 2);
    two->timeScale = 2;
    // A time scale of 2 turns 0.5 s into a track time of 1.0.
    spAnimationState_update(state, 0.5f);
    EXPECT_FLOAT_EQ(two->trackTime, 1.0f);
    spAnimationState_clearTrack(state, 2);
    EXPECT_EQ(spAnimationState_getCurrent(state, 2), nullptr);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(sk);
}

TEST(SkeletonRuntime, SkinsShowTheirAttachmentsBySlot)
{
    Loaded l(kAtlas, kSkeleton);
    spSkeleton* sk = spSkeleton_create(l.data);
    // The default skin's body attachment on slot 0.
    spAttachment* plain = sk->slots[0]->attachment;
    ASSERT_NE(plain, nullptr);
    // "red" is applied; "blue" is unknown and answers false.
    ASSERT_TRUE(spSkeleton_setSkinByName(sk, "red"));
    EXPECT_FALSE(spSkeleton_setSkinByName(sk, "blue"));
    auto* red = dynamic_cast<spRegionAttachment*>(sk->slots[0]->attachment);
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red, plain);
    // Colour ff0000ff has no green.
    EXPECT_FLOAT_EQ(red->color.g, 0);
    // The path "arm" picks the atlas region arm, not the region named body.
    EXPECT_EQ(red->region, spAtlas_findRegion(l.atlas, "arm"));
    // The skin falls back on the default skin for what it lacks.
    EXPECT_NE(spSkeleton_getAttachmentForSlotIndex(sk, 1, "cloth"), nullptr);
    // Copying default and then red gives default's four attachments plus red's "spare", with red's
    // "body" replacing default's.
    spSkin* both = spSkin_create("both");
    spSkin_copySkin(both, spSkeletonData_findSkin(l.data, "default"));
    spSkin_copySkin(both, spSkeletonData_findSkin(l.data, "red"));
    const auto entries = spSkin_getAttachments(both);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "body");
    EXPECT_EQ(entries[0].attachment, red);  // the later skin's wins
    EXPECT_EQ(entries[1].name, "spare");
    spSkin_dispose(both);
    spSkeleton_dispose(sk);
}

TEST(SkeletonRuntime, RotatedAndTrimmedRegionsMapTheirCorners)
{
    Loaded l(kAtlas, kSkeleton);
    // red's body shows the turned arm region.
    auto* red = dynamic_cast<spRegionAttachment*>(spSkin_getAttachment(spSkeletonData_findSkin(l.data, "red"), 0, "body"));
    ASSERT_NE(red, nullptr);
    // The image's upper left corner (corner 1) lies at the turned rectangle's upper right.
    EXPECT_FLOAT_EQ(red->uvs[2], red->region->u2);
    EXPECT_FLOAT_EQ(red->uvs[3], red->region->v);
    // A 32 × 32 trim inside a 40 × 40 original, offset by (2, 3).
    spAtlasRegion trimmed;
    trimmed.width = 32;
    trimmed.height = 32;
    trimmed.originalWidth = 40;
    trimmed.originalHeight = 40;
    trimmed.offsetX = 2;
    trimmed.offsetY = 3;
    spRegionAttachment a;
    a.region = &trimmed;
    a.width = 40;
    a.height = 40;
    spRegionAttachment_updateOffset(&a);
    // The 40 × 40 attachment spans -20 to 20, scale 40 / 40 = 1. x runs from -20 + 2 = -18 to -18
    // + 32 = 14, and y from -20 + 3 = -17 to -17 + 32 = 15.
    const float expected[8] = {-18, -17, -18, 15, 14, 15, 14, -17};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(a.offset[i], expected[i]) << i;
}

TEST(SkeletonRuntime, PolygonsAnswerPointsAndSegments)
{
    Loaded l(kAtlas, kSkeleton);
    spSkeleton* sk = spSkeleton_create(l.data);
    spSkeleton_updateWorldTransform(sk);
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    spSkeletonBounds_update(bounds, sk, 1);
    // Only hitbox holds a bounding box.
    ASSERT_EQ(bounds->count, 1);
    // The root's transform: rotation 10, scale 1.5 × 0.5, at (5, -3).
    const spBone* root = sk->bones[0].get();
    // Maps a root-local point to world space with the root's matrix and world position.
    auto world = [&](float x, float y) {
        return std::pair<float, float>{x * root->a + y * root->b + root->worldX, x * root->c + y * root->d + root->worldY};
    };
    const auto [cx, cy] = world(0, 0);
    const auto [ox, oy] = world(30, 0);
    const auto [ix, iy] = world(5, 5);
    struct Case {
        float x1, y1, x2, y2;
        bool point, segment;
    };
    const Case cases[] = {
        {cx, cy, ix, iy, true, false},  // wholly inside: holds the point, crosses no edge
        {cx, cy, ox, oy, true, true},   // from inside to outside
        {ox, oy, ox + 5, oy, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, c.x1, c.y1) != nullptr, c.point);
        EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, c.x1, c.y1, c.x2, c.y2) != nullptr, c.segment);
    }
    // The polygon's extent surrounds the root's world origin.
    EXPECT_LT(bounds->minX, cx);
    EXPECT_GT(bounds->maxY, cy);
    spSkeletonBounds_dispose(bounds);
    spSkeleton_dispose(sk);
}

TEST(SkeletonRuntime, ClippingCutsTrianglesToTheClipPolygon)
{
    Loaded l(kAtlas, kSkeleton);
    spSkeleton* sk = spSkeleton_create(l.data);
    spSkeleton_updateWorldTransform(sk);
    // A slot on an identity bone, so the clip polygon is used in its own coordinates.
    spSlot plain;
    spBone identity;
    plain.bone = &identity;
    auto* clip = dynamic_cast<spClippingAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 3, "clip"));
    spSkeletonClipping* clipping = spSkeletonClipping_create();
    // Starting the clip answers 4 and turns clipping on.
    EXPECT_EQ(spSkeletonClipping_clipStart(clipping, &plain, clip), 4);
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipping));
    // A triangle that holds the whole 4 × 4 clip square.
    const float vertices[] = {0, 0, 8, 0, 0, 8};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const unsigned short tri[] = {0, 1, 2};
    spSkeletonClipping_clipTriangles(clipping, vertices, 6, tri, 3, uvs, 2);
    float area = 0;
    const auto& v = clipping->clippedVertices;
    const auto& t = clipping->clippedTriangles;
    // Sums the clipped triangles' areas, each half the absolute cross product of two edges.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* a = &v[2 * t[i]];
        const float* b = &v[2 * t[i + 1]];
        const float* c = &v[2 * t[i + 2]];
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_NEAR(area, 16, 1e-4);  // the square's part of the triangle: 4 × 4
    for (size_t i = 0; i < v.size(); i += 2) {
        // The triangle's UVs are its positions divided by 8, so each clipped vertex's u must be
        // its x / 8.
        EXPECT_NEAR(clipping->clippedUVs[i], v[i] / 8, 1e-6);  // UVs follow the cut
        // No vertex lies past the clip square's right edge at x 4.
        EXPECT_LE(v[i], 4 + 1e-5);
    }
    // Ends at its end slot only.
    spSkeletonClipping_clipEnd(clipping, sk->slots[0].get());
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipping));
    // Slot 1, arm, is the clip's end slot.
    spSkeletonClipping_clipEnd(clipping, sk->slots[1].get());
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipping));
    spSkeletonClipping_dispose(clipping);
    spSkeleton_dispose(sk);
}

}  // namespace
