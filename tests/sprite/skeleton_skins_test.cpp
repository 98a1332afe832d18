// Skin objects, attachments from the skins and made at run time from sprite frames, bones through
// maps, and copies of skeleton instances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "builtin/console_capture.h"
#include "draw/table_native.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/gl_context.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/ref_string.h"

namespace {

using dstest::Val;

const char kAtlas[] = "page p.png 8 8\nregion r 0 0 8 8 0 0 0 0 0\n";
// Slot "body" shows "a" in every skin but "blue", which has only "blue_only" there.
const char kJson[] = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 5}],
  "slots": [{"name": "body", "bone": "root", "attachment": "a"}, {"name": "hand", "bone": "arm", "attachment": "h"}],
  "skins": [
    {"name": "default", "attachments": {"body": {"a": {"path": "r"}}, "hand": {"h": {"path": "r"}}}},
    {"name": "red", "attachments": {"body": {"a": {"path": "r", "x": 1}}}},
    {"name": "blue", "attachments": {"hand": {"h": {"path": "r", "x": 2}}, "body": {"blue_only": {"path": "r"}}}}]})";

// Builds a script array by appending each item in order; the const_cast is needed only because
// AddRValueToArray takes a non-const pointer.
Val ArrayOf(const std::vector<Val>& items)
{
    Val array;
    CreateArray(&array.v, 0);
    for (const Val& item : items) AddRValueToArray(&array.v, const_cast<RValue*>(&item.v));
    return array;
}

// Gives every test a skeleton sprite parsed from kAtlas and kJson, an instance `self` that has a
// skeleton instance of that sprite, and an instance `plain` that has none, so each script function
// can be checked both with and without a skeleton.
class SkeletonSkins : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        // The sprite is constructed from an empty buffer, and its atlas, JSON reader and skeleton
        // data are then filled in by hand from the in-memory strings.
        sprite = new CSkeletonSprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
        // sizeof counts the terminating NUL, so one is subtracted to pass only the text length.
        sprite->m_pAtlas = spAtlas_create(kAtlas, sizeof(kAtlas) - 1, "", nullptr);
        sprite->m_pJson = spSkeletonJson_create(sprite->m_pAtlas);
        sprite->m_pSkeletonData = spSkeletonJson_readSkeletonData(sprite->m_pJson, kJson);
        // An ASSERT in SetUp ends the test here, and the reader's error text is streamed out to
        // explain why the data failed to load.
        ASSERT_TRUE(sprite->HasData()) << sprite->m_pJson->error;
        data = sprite->m_pSkeletonData;
        self = new CInstance(0, 0, 100052, 0, false);
        plain = new CInstance(0, 0, 100053, 0, false);
        // `skeleton` aliases self's skeleton instance, so tests can inspect the same object the
        // script functions act on.
        self->m_pSkeletonAnimation = new CSkeletonInstance(sprite);
        skeleton = self->m_pSkeletonAnimation;
    }
    // The instances are deleted before the sprite their skeleton was built from; then any ds maps
    // made by a test are freed and a full collection runs.
    void TearDown() override
    {
        delete self;
        delete plain;
        delete sprite;
        FreeAllDataStructures();
        DoFullGC();
    }
    // Looks up the native script function by name and calls it on `on`, or on `self` when `on` is
    // null, passing copies of the argument RValues; the function's result is returned in a Val.
    Val Call(const char* name, const std::vector<Val>& args, CInstance* on = nullptr)
    {
        std::vector<RValue> raw;
        for (const Val& a : args) raw.push_back(a.v);
        Val result;
        TableNative(name)(result.v, on != nullptr ? on : self, nullptr, static_cast<int>(raw.size()), raw.data());
        return result;
    }
    // Returns the attachment that the live skeleton currently shows in the named slot; the slot
    // must exist, because findSlot's result is dereferenced.
    spAttachment* Shown(const char* slot) { return spSkeleton_findSlot(skeleton->m_pSpineSkeleton, slot)->attachment; }
    // Reads an attachment straight from a skin in the setup data; slot 0 is "body" and slot 1 is
    // "hand", following their order in kJson.
    spAttachment* InSkin(const char* skin, int slot, const char* name)
    {
        return spSkin_getAttachment(spSkeletonData_findSkin(data, skin), slot, name);
    }
    CSkeletonSprite* sprite = nullptr;
    spSkeletonData* data = nullptr;
    CInstance* self = nullptr;
    CInstance* plain = nullptr;
    CSkeletonInstance* skeleton = nullptr;
};

TEST_F(SkeletonSkins, SkinObjectsAreCombinedWornAndDropped)
{
    ConsoleCapture console;
    // "nope" is not a skin in kJson, so creation prints one message for it and goes on to combine
    // "red" and "blue".
    const Val names = ArrayOf({"red", "nope", "blue"});
    const Val skin = Call("skeleton_skin_create", {"mix", names});
    ASSERT_EQ(skin.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(skin.v.pObj->m_kind, OBJECT_KIND_SKELETON_SKIN);
    EXPECT_EQ(console.Printed(), "Skin nope not found in skeleton\n");
    auto* object = static_cast<CSkeletonSkin*>(skin.v.pObj);
    // Later skins add to the earlier ones: red's "a" and both of blue's.
    EXPECT_EQ(spSkin_getAttachment(object->m_pSkin, 0, "a"), InSkin("red", 0, "a"));
    EXPECT_EQ(spSkin_getAttachment(object->m_pSkin, 1, "h"), InSkin("blue", 1, "h"));
    EXPECT_EQ(spSkin_getAttachment(object->m_pSkin, 0, "blue_only"), InSkin("blue", 0, "blue_only"));
    // A newly created skin object holds no references until an instance wears it.
    EXPECT_EQ(object->m_globalRefcount, 0);

    // Worn, the result stays -1; the slots show the skin's setup attachments.
    EXPECT_EQ(dstest::Num(Call("skeleton_skin_set", {skin})), -1);
    EXPECT_EQ(dstest::Text(Call("skeleton_skin_get", {})), "mix");
    EXPECT_EQ(Shown("body"), InSkin("red", 0, "a"));
    EXPECT_EQ(Shown("hand"), InSkin("blue", 1, "h"));
    // Wearing the object takes one reference.
    EXPECT_EQ(object->m_globalRefcount, 1);
    // Setting the same object again does not take a second reference.
    Call("skeleton_skin_set", {skin});
    EXPECT_EQ(object->m_globalRefcount, 1);

    {
        // A copy shares the worn skin object.
        CSkeletonInstance copy(skeleton);
        // The copy's destructor releases its reference when the block ends, so the count drops
        // back to 1 below.
        EXPECT_EQ(copy.m_pSkin, object);
        EXPECT_EQ(object->m_globalRefcount, 2);
    }
    EXPECT_EQ(object->m_globalRefcount, 1);
    {
        // So does a copied instance's.
        CInstance* twin = new CInstance(0, 0, 100054, 0, false);
        // Assign gives the twin its own skeleton instance rather than sharing `skeleton`, yet the
        // worn skin object is still shared.
        twin->Assign(self, false);
        ASSERT_NE(twin->m_pSkeletonAnimation, nullptr);
        EXPECT_NE(twin->m_pSkeletonAnimation, skeleton);
        EXPECT_EQ(twin->m_pSkeletonAnimation->m_pSkin, object);
        EXPECT_EQ(object->m_globalRefcount, 2);
        // Deleting the twin releases its reference.
        delete twin;
    }
    EXPECT_EQ(object->m_globalRefcount, 1);

    // A name drops the object again.
    EXPECT_EQ(dstest::Num(Call("skeleton_skin_set", {"default"})), 1);
    // Selecting a skin by name releases the object and clears m_pSkin, and the slots go back to
    // the named skin's setup attachments.
    EXPECT_EQ(object->m_globalRefcount, 0);
    EXPECT_EQ(skeleton->m_pSkin, nullptr);
    EXPECT_EQ(Shown("body"), InSkin("default", 0, "a"));
}

TEST_F(SkeletonSkins, SkinCreationChecksItsArgumentsAndNeedsASkeleton)
{
    // Element 1 is a number, which gives the "[array element 1]" error below.
    const Val mixed = ArrayOf({"red", 3});
    struct Case {
        Val names;
        std::string error;
    };
    const Case cases[] = {
        {Val(5), "skeleton_skin_create argument 2 incorrect type (number) expecting an Array"},
        {mixed, "skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::ErrorOf([&] { Call("skeleton_skin_create", {"x", c.names}); }), c.error);
    // On an instance without a skeleton the call returns undefined, even with the mixed array that
    // raises an error on `self`, so the skeleton check comes before the elements are checked.
    EXPECT_TRUE(Call("skeleton_skin_create", {"x", mixed}, plain).IsUndefined());
    // Setting a skin on an instance without a skeleton returns -1.
    EXPECT_EQ(dstest::Num(Call("skeleton_skin_set", {"red"}, plain)), -1);
}

TEST_F(SkeletonSkins, SlotsTakeAttachmentsFromAnySkinButRunTimeOnesNeedMaking)
{
    ConsoleCapture console;
    // Only the unworn blue skin has it.
    EXPECT_EQ(dstest::Num(Call("skeleton_attachment_set", {"body", "blue_only"})), 1);
    EXPECT_EQ(Shown("body"), InSkin("blue", 0, "blue_only"));
    // Unknown names change nothing; a missing sprite index shows nothing.
    Call("skeleton_attachment_set", {"body", "unknown"});
    EXPECT_EQ(Shown("body"), InSkin("blue", 0, "blue_only"));
    // A number is taken as a sprite index; 9999 names no sprite, so the slot is cleared instead of
    // left unchanged.
    Call("skeleton_attachment_set", {"body", 9999});
    EXPECT_EQ(Shown("body"), nullptr);
    // Skins are not searched by exists; nothing run-time has the name.
    const Val exists = Call("skeleton_attachment_exists", {"a"});
    EXPECT_EQ(exists.Kind(), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_FALSE(dstest::Truth(exists));
    // Without a skeleton the result is undefined rather than false.
    EXPECT_TRUE(Call("skeleton_attachment_exists", {"a"}, plain).IsUndefined());
    // Skin attachments cannot be destroyed; the call only prints a message.
    Call("skeleton_attachment_destroy", {"a"});
    EXPECT_EQ(console.Printed(), "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'a'\n");
}

TEST_F(SkeletonSkins, AttachmentsNeedAWornSkinAndSkinsTheirOwnSkeleton)
{
    ConsoleCapture console;
    // Removing the skin through the spine API gives the instance no skin, which SetAttachment then
    // refuses.
    spSkeleton_setSkin(skeleton->m_pSpineSkeleton, nullptr);
    spAttachment* before = Shown("body");
    skeleton->SetAttachment("body", "blue_only", false);
    EXPECT_EQ(Shown("body"), before);
    EXPECT_EQ(console.Printed(),
              "Skeleton instance has no skin set so cannot set attachment \"blue_only\" on slot \"body\"\n");
    // A default-constructed skeleton instance has no skeleton, and a null attachment name is
    // printed as an empty string.
    CSkeletonInstance empty;
    // Output from the earlier call is dropped so only the new message is compared.
    console.writes.clear();
    empty.SetAttachment("body", nullptr, false);
    EXPECT_EQ(console.Printed(), "Skeleton instance invalid - attempting to set attachment \"\" on slot \"body\"\n");

    // A skin combined from another skeleton's data is not worn.
    spSkeletonData other;
    // `other` is never filled in; it only gives the skin a data pointer that differs from the
    // sprite's.
    auto* foreign = new CSkeletonSkin(spSkin_create("foreign"), true, &other);
    // Selecting "default" first gives a known skin that the rejected foreign skin must leave in
    // place.
    skeleton->SelectSkin("default");
    skeleton->SelectSkin(foreign);
    // The foreign skin is refused: no skin object is worn, the named skin stays, and no reference
    // is taken.
    EXPECT_EQ(skeleton->m_pSkin, nullptr);
    EXPECT_STREQ(skeleton->GetSkin(), "default");
    EXPECT_EQ(foreign->m_globalRefcount, 0);
}

TEST_F(SkeletonSkins, BonesAreReadAndWrittenThroughMaps)
{
    // Updates world transforms so bone_state_get has world values to report; with these arguments,
    // arm's worldX equals its setup x of 10.
    skeleton->SetAnimationTransform(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    const int map = dsMapCreate();
    // Finds a key in the map; the temporary string key is freed after the lookup, and the returned
    // entry points into the map's own storage.
    auto get = [&](const char* key) {
        RValue k;
        VXCreateString(&k, key);
        const MapStore* e = GetDsMap(map)->Find(&k);
        FREE_RValue(&k);
        return e;
    };
    // A missing key yields -12345, a value no check expects, so a missing key fails the check
    // visibly.
    auto number = [&](const char* key) { return get(key) != nullptr ? REAL_RValue(&get(key)->m_value) : -12345.0; };
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_data_get", {"arm", map})), 1);
    EXPECT_EQ(number("x"), 10);
    EXPECT_EQ(number("length"), 5);
    EXPECT_STREQ(StringText(&get("parent")->m_value), "root");
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_data_get", {"root", map})), 1);
    // Bone data reports a root bone's parent as an empty string.
    EXPECT_STREQ(StringText(&get("parent")->m_value), "");

    EXPECT_EQ(dstest::Num(Call("skeleton_bone_state_get", {"arm", map})), 1);
    EXPECT_EQ(number("worldX"), 10);
    EXPECT_NE(get("appliedAngle"), nullptr);
    EXPECT_STREQ(StringText(&get("parent")->m_value), "root");
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_state_get", {"root", map})), 1);
    // Bone state leaves out "parent" for the root, and the "root" value written by the arm's call
    // above is gone.
    EXPECT_EQ(get("parent"), nullptr);

    // Under 0.01 away the world position is ignored and x, y are taken; further, x, y follow it.
    spBone* arm = spSkeleton_findBone(skeleton->m_pSpineSkeleton, "arm");
    struct Case {
        double worldX, x, wantX, wantY;
    };
    // 10.005 is 0.005 from the current worldX of 10, under 0.01, so the map's x 3 and y 7 are
    // used; 14 is 4 away, so x follows the world position to 14 and y follows worldY to 0.
    const Case cases[] = {{10.005, 3, 3, 7}, {14, 3, 14, 0}};
    for (const Case& c : cases) {
        // Clearing the map keeps keys from the previous case out of this one.
        dsMapClear(map);
        dsMapAddDouble(map, "worldX", c.worldX);
        dsMapAddDouble(map, "worldY", 0);
        dsMapAddDouble(map, "x", c.x);
        dsMapAddDouble(map, "y", 7);
        dsMapAddDouble(map, "angle", 30);
        EXPECT_EQ(dstest::Num(Call("skeleton_bone_state_set", {"arm", map})), 1);
        EXPECT_FLOAT_EQ(arm->x, static_cast<float>(c.wantX)) << c.worldX;
        EXPECT_FLOAT_EQ(arm->y, static_cast<float>(c.wantY)) << c.worldX;
        // The angle is applied in both cases.
        EXPECT_FLOAT_EQ(arm->rotation, 30);
    }

    // Setup data is shared with every instance of the sprite.
    dsMapClear(map);
    // Only "length" is given; x stays at its setup value of 10, so data_set writes only the keys
    // that are present.
    dsMapAddDouble(map, "length", 9);
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_data_set", {"arm", map})), 1);
    // The change is read from the sprite's shared skeleton data, not from the instance.
    EXPECT_EQ(spSkeletonData_findBone(data, "arm")->length, 9);
    EXPECT_EQ(spSkeletonData_findBone(data, "arm")->x, 10);

    // An unknown bone returns 0, and so does a map id with no map; on an instance without a
    // skeleton the result is -1.
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_state_get", {"missing", map})), 0);
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_data_get", {"arm", map + 1000})), 0);
    EXPECT_EQ(dstest::Num(Call("skeleton_bone_data_get", {"arm", map}, plain)), -1);
}

TEST_F(SkeletonSkins, InstanceDrawingNamesInstancesItCannotDraw)
{
    ConsoleCapture console;
    // The draw call finds instances by id, so `plain` is registered here and removed again before
    // TearDown deletes it.
    g_ID2Instance.Insert(plain->i_id, plain);
    struct Case {
        int id;
        std::string printed;
    };
    const Case cases[] = {
        {999999, "skeleton_draw_instance: could not find specified instance 999999\n"},
        {plain->i_id, "skeleton_draw_instance: specified instance " + std::to_string(plain->i_id) +
                          " does not have skeleton data\n"},
    };
    for (const Case& c : cases) {
        console.writes.clear();
        // Both cases return -1, so only the printed message tells them apart.
        EXPECT_EQ(dstest::Num(Call("draw_skeleton_instance", {c.id, "", "", 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1})), -1);
        EXPECT_EQ(console.Printed(), c.printed);
    }
    g_ID2Instance.Delete(plain->i_id, plain);
}

// Run-time attachments need a texture page and bitmap sprites on it.
class SkeletonAttachments : public SkeletonSkins {
protected:
    void SetUp() override
    {
        SkeletonSkins::SetUp();
        // If the base SetUp failed an assertion there is no skeleton data to build on, so setup
        // stops here.
        if (HasFatalFailure()) return;
        // Creating the texture below needs a GL context.
        VX_REQUIRE_GL();
        // A 32 x 16 page of four-byte texels, all set to 0xFF.
        std::vector<uint8_t> texels(32 * 16 * 4, 0xFF);
        texture = GR_Texture_Create_And_Fill(32, 16, texels.data(), static_cast<int>(texels.size()), 6);
        ASSERT_GE(texture, 0);
        // Frame 0 is the uncropped 8 x 4 area at (8, 4); frame 1 is cropped, and the replace case
        // relies on that.
        entries[0] = {8, 4, 8, 4, 0, 0, 8, 4, 8, 4, static_cast<int16_t>(texture)};
        entries[1] = {16, 0, 4, 4, 1, 2, 4, 4, 6, 6, static_cast<int16_t>(texture)};
        // The sprite reads its frames through these pointers into fixture storage, so TearDown
        // detaches them before the sprites are finalized.
        table = {&entries[0], &entries[1]};
        Sprite_Init();
        bitmap = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(bitmap);
        s->m_numb = 2;
        s->m_ppTPE = table.data();
        // This origin is where an attachment made from the sprite index is placed.
        s->m_xorigin = 3;
        s->m_yorigin = 1;
        vector = Sprite_AddEmpty();
        // A second, vector sprite exists only to be rejected as an attachment source.
        Sprite_Data(vector)->m_kind = SPRITE_KIND_VECTOR;
        // The name is copied because the expected messages are built from it.
        name = Sprite_Data(bitmap)->m_pName;
    }
    void TearDown() override
    {
        // The base TearDown deletes the instances and their run-time attachments while the sprites
        // and texture still exist.
        SkeletonSkins::TearDown();
        if (bitmap >= 0) Sprite_Data(bitmap)->m_ppTPE = nullptr;
        FINALIZE_Sprite_Main();
        if (texture >= 0) GR_Texture_Free(texture);
    }
    // Finds the first run-time attachment whose name matches and returns it as a region, or null
    // when nothing matches.
    spRegionAttachment* Runtime(CSkeletonInstance* s, const char* attachment)
    {
        for (spAttachment* a : s->m_pAttachments)
            if (a->name == attachment) return dynamic_cast<spRegionAttachment*>(a);
        return nullptr;
    }
    int texture = -1, bitmap = -1, vector = -1;
    VXTPageEntry entries[2] = {};
    std::vector<VXTPageEntry*> table;
    std::string name;
};

TEST_F(SkeletonAttachments, SpriteFramesBecomeRegionsThatSlotsShowAndCopiesKeep)
{
    ConsoleCapture console;
    // The colour 0x0000FF yields red 1 and blue 0 below, so the low byte is red; alpha 0.5 becomes
    // color.a.
    EXPECT_EQ(dstest::Num(Call("skeleton_attachment_create_colour", {"patch", bitmap, 0, 5, 6, 2, 1, 90, 0x0000FF, 0.5})), 1);
    spRegionAttachment* patch = Runtime(skeleton, "patch");
    ASSERT_NE(patch, nullptr);
    // Frame 0 covers (8, 4)-(16, 8) of the 32 x 16 page.
    const float uvs[8] = {0.25f, 0.5f, 0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(patch->uvs[i], uvs[i]) << i;
    // The width is the frame's width in pixels, 8.
    EXPECT_EQ(patch->width, 8);
    EXPECT_EQ(patch->x, 5);
    EXPECT_EQ(patch->scaleX, 2);
    EXPECT_EQ(patch->rotation, 90);
    EXPECT_FLOAT_EQ(patch->color.r, 1);
    EXPECT_FLOAT_EQ(patch->color.b, 0);
    EXPECT_FLOAT_EQ(patch->color.a, 0.5f);
    EXPECT_TRUE(dstest::Truth(Call("skeleton_attachment_exists", {"patch"})));
    Call("skeleton_attachment_set", {"body", "patch"});
    // The same run-time attachment is now shown in two slots at once.
    Call("skeleton_attachment_set", {"hand", "patch"});
    EXPECT_EQ(Shown("body"), patch);

    // Frame 3 wraps to frame 1, trimmed: the warning, and the origin less its offset.
    EXPECT_EQ(dstest::Num(Call("skeleton_attachment_replace", {"patch", bitmap, 3, 5, 6, 1, 1, 0})), 1);
    EXPECT_EQ(console.Printed(), "WARNING: Sprite '" + name + "' is cropped, sprites used by Spine must be uncropped\n");
    spRegionAttachment* replaced = Runtime(skeleton, "patch");
    ASSERT_NE(replaced, nullptr);
    // Replace keeps a single entry and moves every slot that showed the old object onto the new
    // one.
    EXPECT_EQ(skeleton->m_pAttachments.size(), 1u);
    EXPECT_EQ(Shown("body"), replaced);
    EXPECT_EQ(Shown("hand"), replaced);
    // The given position of (5, 6) less the frame's offset gives (4, 4).
    EXPECT_EQ(replaced->x, 4);
    EXPECT_EQ(replaced->y, 4);
    // Replace without a colour gives blue 1, where the previous colour had 0.
    EXPECT_FLOAT_EQ(replaced->color.b, 1);

    // Made again without replace: a script error.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("skeleton_attachment_create", {"patch", bitmap, 0, 0, 0, 1, 1, 0}); }),
              "Custom attachment with name 'patch' already exists");

    // A sprite index makes an attachment named after the sprite, at its origin.
    EXPECT_EQ(dstest::Num(Call("skeleton_attachment_set", {"hand", bitmap})), 1);
    spRegionAttachment* named = Runtime(skeleton, name.c_str());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Shown("hand"), named);
    EXPECT_EQ(named->x, 3);
    EXPECT_EQ(named->y, 1);

    {
        // Copies remake every run-time attachment and show what the source shows.
        CSkeletonInstance copy(skeleton);
        // Copying remakes both run-time attachments as new objects with equal UVs and position,
        // and points each slot at the copy's own clone.
        ASSERT_EQ(copy.m_pAttachments.size(), 2u);
        spRegionAttachment* cloned = Runtime(&copy, "patch");
        ASSERT_NE(cloned, nullptr);
        EXPECT_NE(cloned, replaced);
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(cloned->uvs[i], replaced->uvs[i]) << i;
        EXPECT_EQ(cloned->x, replaced->x);
        EXPECT_EQ(spSkeleton_findSlot(copy.m_pSpineSkeleton, "body")->attachment, cloned);
        EXPECT_EQ(spSkeleton_findSlot(copy.m_pSpineSkeleton, "hand")->attachment, Runtime(&copy, name.c_str()));
    }

    // Destroying an attachment clears the slots that showed it and removes it from the list,
    // leaving only the sprite-named one.
    Call("skeleton_attachment_destroy", {"patch"});
    EXPECT_EQ(Shown("body"), nullptr);
    EXPECT_FALSE(dstest::Truth(Call("skeleton_attachment_exists", {"patch"})));
    EXPECT_EQ(skeleton->m_pAttachments.size(), 1u);
}

TEST_F(SkeletonAttachments, OnlyBitmapFramesMakeAttachments)
{
    ConsoleCapture console;
    struct Case {
        const char* what;
        int sprite, frame;
        double result;
        std::string printed;
    };
    // A missing sprite and a negative frame fail silently with -1; a vector sprite also returns -1
    // but prints an error.
    const Case cases[] = {
        {"missing sprite", 9999, 0, -1, ""},
        {"frame below 0", bitmap, -1, -1, ""},
        {"vector sprite", vector, 0, -1,
         "ERROR: Sprite '" + std::string(Sprite_Data(vector)->m_pName) +
             "' is not valid for use as an attachment (must be a bitmap)\n"},
    };
    for (const Case& c : cases) {
        console.writes.clear();
        EXPECT_EQ(dstest::Num(Call("skeleton_attachment_create", {"x", c.sprite, c.frame, 0, 0, 1, 1, 0})), c.result)
            << c.what;
        EXPECT_EQ(console.Printed(), c.printed) << c.what;
    }
    // No failed case leaves an attachment behind.
    EXPECT_TRUE(skeleton->m_pAttachments.empty());
}

}  // namespace
