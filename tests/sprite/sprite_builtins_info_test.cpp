// The sprite built-ins on sprites read from a written data file, called through their rows of the
// built-in table: queries and their missing-sprite answers, origin changes, playback speed,
// texture prefetch and flush, and the information and texture queries.
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "builtin/sprite_builtins.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "draw/table_native.h"
#include "gfx/texture.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "instance/instance.h"
#include "room/room.h"
#include "runner/data_load.h"
#include "sequence/sequence.h"
#include "value/gc_collect.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "sprite_writer.h"
#include "vector_writer.h"
#include "support/gl_context.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/variable_names.h"

namespace {

// No collector runs in these tests: a sequence made here, and what it owns, go with it.
struct CollectorOff {
    // Initialized before the constructor body runs, so it holds the flag's value from before it
    // was turned off; the destructor restores that value.
    bool saved = g_fGarbageCollection;
    CollectorOff() { g_fGarbageCollection = false; }
    ~CollectorOff() { g_fGarbageCollection = saved; }
};


using dstest::Val;
using vxdf::SpriteRecord;

// Runs a built-in through its table row, passing self as both self and other. The arguments are
// copied out of the Vals into a raw array, and the answer comes back as a Val.
Val Script(const char* name, const std::vector<Val>& args, CInstance* self = nullptr)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    Val result;
    TableNative(name)(result.v, self, self, static_cast<int>(raw.size()), raw.data());
    return result;
}

// Returns whatever f printed to stdout while it ran.
std::string Console(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Null for a non-object, a null object, or a name with no variable slot in that object.
const RValue* Member(const RValue& v, const char* name)
{
    if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr) return nullptr;
    const int id = Code_Variable_Find_Slot_From_Name(v.pObj, name);
    return id < 0 ? nullptr : v.pObj->InternalReadVXVar(id);
}

// A missing member fails the check here and yields NaN. NaN equals nothing, so the caller's
// comparison fails as well.
double Real(const RValue& v, const char* name)
{
    const RValue* m = Member(v, name);
    EXPECT_NE(m, nullptr) << name;
    return m != nullptr ? REAL_RValue_Ex(m) : NAN;
}

// No collector runs in tests: an info struct, its arrays and their structs are freed by hand.
void FreeInfo(Val& info)
{
    if (info.Kind() != VALUE_OBJECT) return;
    std::vector<VXObjectBase*> arrays, items;
    for (const char* list : {"frames", "frame_info"}) {
        const RValue* a = Member(info.v, list);
        if (a == nullptr || KIND_RValue(a) != VALUE_ARRAY) continue;
        arrays.push_back(a->pArray);
        for (int i = 0; i < a->pArray->length; ++i) items.push_back(a->pArray->m_Array[i].pObj);
    }
    VXObjectBase* obj = info.v.pObj;
    // Cleared so info no longer refers to the object freed next.
    SetUndefined(&info.v);
    // Holders before what they hold: releasing a cell must not touch a freed object.
    VXObjectBase::Free(obj, false);
    for (VXObjectBase* a : arrays) VXObjectBase::Free(a, false);
    for (VXObjectBase* i : items) VXObjectBase::Free(i, false);
}

std::vector<double> Reals(const Val& v)
{
    // Empty for anything that is not an array, which the callers' size checks then report.
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < v.v.pArray->length; ++i) out.push_back(REAL_RValue_Ex(&v.v.pArray->m_Array[i]));
    return out;
}

// A 32 x 16 texture holds the page; slot 0 is a three-frame bitmap sprite on it (its last frame
// trimmed), 1 is empty, 2 a vector sprite, 3 a skeleton sprite, 4 a bitmap sprite without frames.
class SpriteInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        g_isOstrel = true;
        // A fully opaque white 32 x 16 page that all three frame entries point into.
        std::vector<uint8_t> texels(32 * 16 * 4, 0xFF);
        texture = GR_Texture_Create_And_Fill(32, 16, texels.data(), static_cast<int>(texels.size()), 6);
        ASSERT_GE(texture, 0);
        // The page entries take the texture id as a 16-bit value.
        const int16_t t = static_cast<int16_t>(texture);

        vxdf::Writer w;
        std::vector<vxdf::Label> entries;
        // Frame 0 is 8 x 8 at (0, 0) with offset (1, 2); frame 1 is 8 x 8 at (8, 0); frame 2 is
        // the trimmed 6 x 4 at (16, 8) with offset (3, 5). All three belong to an untrimmed 10 x
        // 12 image.
        vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 1, 2, 8, 8, 10, 12, t}, {8, 0, 8, 8, 0, 0, 8, 8, 10, 12, t},
                                          {16, 8, 6, 4, 3, 5, 6, 4, 10, 12, t}},
                                      &entries);
        SpriteRecord bitmap;
        bitmap.name = "spr_three";
        bitmap.width = 10, bitmap.height = 12, bitmap.xOrigin = 3, bitmap.yOrigin = 4;
        bitmap.bboxLeft = 1, bitmap.bboxTop = 2, bitmap.bboxRight = 8, bitmap.bboxBottom = 9;
        bitmap.bboxMode = 2, bitmap.collisionCheck = 1;
        bitmap.transparent = false, bitmap.smooth = true, bitmap.preload = false;
        bitmap.playbackSpeed = 12.5f, bitmap.playbackSpeedType = 1;
        bitmap.frames = entries;
        // Three masks, one per frame, which sprite_get_info reports as num_masks 3.
        bitmap.masks.assign(3, std::vector<uint8_t>(2 * 12, 0xFF));
        // The vector and skeleton records copy the bitmap's fields and change only their kind and
        // tail, so their differing answers come from the kind alone.
        SpriteRecord vector = bitmap;
        vector.name = "spr_vec", vector.kind = 1, vector.masks.clear();
        vxdf::VectorBlock shapes;
        shapes.items = {vxdf::RectShape(1, vxdf::VecFill{}, {{0, 0, 200, 240}})};
        shapes.frames = {vxdf::VecFrame{{0, 200, 0, 240}, {vxdf::PlaceItem(0)}}};
        vector.tail = vxdf::WriteVectorBlock(shapes);
        SpriteRecord skeleton = vector;
        skeleton.name = "spr_skel", skeleton.kind = 2, skeleton.tail = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no texts: no skeleton
        SpriteRecord empty;
        empty.name = "spr_empty";
        // std::nullopt leaves slot 1 empty; the default record in slot 4 has no frames.
        vxdf::WriteSprites(w, {bitmap, std::nullopt, vector, skeleton, empty});
        image = w.Finish();

        LoadError_Clear();
        // Points the loader's data-file window at the written image, so the chunk reader treats it
        // as the loaded file.
        g_pWADBaseAddress = image.data();
        g_pWADEndAddress = image.data() + image.size();
        Sprite_Init();
        ASSERT_TRUE(ReadChunk("SPRT")) << LoadError_Text();
        // Script errors now throw, which ErrorOf relies on to catch the message.
        testsupport::ScriptErrorsThrow();
    }
    void TearDown() override
    {
        delete self;
        Run_Room = nullptr;
        FINALIZE_Sprite_Main();
        if (texture >= 0) GR_Texture_Free(texture);
        TPageEntry_RevokeAll();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        g_isOstrel = false;
    }
    bool ReadChunk(const char* tag)
    {
        // Skips the first 8 bytes; each chunk then has a 4-byte tag and a 4-byte size before its
        // body, so the walk steps 8 + size.
        size_t at = 8;
        while (at + 8 <= image.size()) {
            const uint32_t size = WadU32(image.data() + at + 4);
            if (std::memcmp(image.data() + at, tag, 4) == 0) {
                const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag(tag));
                // Succeeds only if a handler exists for the tag, its read succeeds and no load
                // error was recorded. A tag that is never found also answers false.
                return row != nullptr && row->read(image.data() + at + 8, size, image.data()) && !LoadError_Occurred();
            }
            at += 8 + size;
        }
        return false;
    }
    CInstance* Self(float imageIndex)
    {
        // One instance is made on first use and reused; each call only changes its image index.
        // TearDown deletes it.
        if (self == nullptr) self = new CInstance(0, 0, 100042, 0, false);
        self->i_imageindex = imageIndex;
        return self;
    }

    int texture = -1;
    std::vector<uint8_t> image;
    CInstance* self = nullptr;
};

TEST_F(SpriteInfo, QueriesAnswerTheSpriteAndMinusOneWhenMissing)
{
    struct Case {
        const char* name;
        double present, missing;
    } cases[] = {
        {"sprite_exists", 1, 0},        {"sprite_get_number", 3, -1},     {"sprite_get_width", 10, -1},
        {"sprite_get_height", 12, -1},  {"sprite_get_xoffset", 3, -1},    {"sprite_get_yoffset", 4, -1},
        {"sprite_get_bbox_mode", 2, -1}, {"sprite_get_bbox_left", 1, -1}, {"sprite_get_bbox_top", 2, -1},
        {"sprite_get_bbox_right", 8, -1}, {"sprite_get_bbox_bottom", 9, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dstest::Num(Script(c.name, {0})), c.present) << c.name;
        // 1 is an empty slot, 5 lies past the five slots, and -1 is negative; each answers the
        // missing value.
        for (int missing : {1, 5, -1}) EXPECT_EQ(dstest::Num(Script(c.name, {missing})), c.missing) << c.name << " " << missing;
    }
    EXPECT_EQ(dstest::Text(Script("sprite_get_name", {0})), "spr_three");
    EXPECT_EQ(dstest::Text(Script("sprite_get_name", {1})), "<undefined>");
    EXPECT_EQ(dstest::Text(Script("sprite_get_name", {99})), "<undefined>");
    // These answer 0 whatever they are given.
    for (const char* stub : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "sprite_get_tpe"})
        EXPECT_EQ(dstest::Num(Script(stub, {0, 1, 2})), 0) << stub;
}

TEST_F(SpriteInfo, SetOffsetMovesTheOriginAndMarksOnlyTheSpritesInstances)
{
    CRoom room;
    Run_Room = &room;
    CInstance* users[3] = {new CInstance(0, 0, 100001, 0, false), new CInstance(0, 0, 100002, 0, false),
                           new CInstance(0, 0, 100003, 0, false)};
    // Users 0 and 2 show sprite 0 and user 1 shows sprite 2. User 2 sits in the deactivated list,
    // so only the shown sprite decides the marking, not whether the instance is active.
    users[0]->i_spriteindex = 0, users[1]->i_spriteindex = 2, users[2]->i_spriteindex = 0;
    room.m_Active.Append(users[0]);
    room.m_Active.Append(users[1]);
    room.m_Deactive.Append(users[2]);
    // All flags start clear, so any dirty flag seen later was set by sprite_set_offset.
    for (CInstance* i : users) i->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;

    Script("sprite_set_offset", {0, 7.6, -2});
    const CSprite* s = Sprite_Data(0);
    // 7.6 is truncated to 7, not rounded.
    EXPECT_EQ(s->m_xorigin, 7);
    EXPECT_EQ(s->m_yorigin, -2);
    // Farthest corner (0, 12) from (7, -2): sqrt(7^2 + 14^2) rounded up.
    EXPECT_EQ(s->m_cullRadius, 16);
    EXPECT_TRUE(users[0]->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_FALSE(users[1]->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_TRUE(users[2]->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
    Script("sprite_set_offset", {1, 5, 5});  // missing: nothing

    // The lists are emptied by hand before the instances are deleted, so the room no longer points
    // at them when it leaves scope.
    room.m_Active.m_pFirst = room.m_Active.m_pLast = nullptr;
    room.m_Deactive.m_pFirst = room.m_Deactive.m_pLast = nullptr;
    for (CInstance* i : users) delete i;
}

TEST_F(SpriteInfo, BoxModeAndManualBoxMarkTheInstancesAndStoreOnlyWhatTheModeAllows)
{
    CRoom room;
    Run_Room = &room;
    CInstance* user = new CInstance(0, 0, 100001, 0, false);
    user->i_spriteindex = 0;
    room.m_Active.Append(user);
    CSprite* s = Sprite_Data(0);
    Script("sprite_set_bbox_mode", {0, 1});
    const int mode = s->m_bboxmode;
    ASSERT_EQ(mode, 1);
    // Mode 1 sets the box to the whole image: from 0 to width - 1, that is 9.
    EXPECT_EQ(s->m_bbox[0], 0.0f) << "full image";
    EXPECT_EQ(s->m_bbox[2], static_cast<float>(s->m_width - 1));
    const float before[4] = {s->m_bbox[0], s->m_bbox[1], s->m_bbox[2], s->m_bbox[3]};

    user->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    Script("sprite_set_bbox", {0, 1, 2, 3, 4});
    // In any mode but 2 the instances are still marked, but the box keeps its values.
    EXPECT_TRUE(user->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) << "marked even when nothing is stored";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->m_bbox[i], before[i]) << "not manual: the box stays";

    Script("sprite_set_bbox_mode", {0, 3});
    // An out-of-range mode is ignored, leaving mode 1 in place.
    EXPECT_EQ(s->m_bboxmode, mode) << "modes are 0 to 2";
    Script("sprite_set_bbox_mode", {0, 2});
    EXPECT_EQ(s->m_bboxmode, 2);
    user->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    Script("sprite_set_bbox", {0, 1.5, 2, 3, 4});
    EXPECT_TRUE(user->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
    // In manual mode 2 the values are stored as given, without rounding.
    EXPECT_EQ(s->m_bbox[0], 1.5f);
    EXPECT_EQ(s->m_bbox[3], 4.0f);
    Script("sprite_set_bbox", {1, 0, 0, 0, 0});  // missing: nothing

    room.m_Active.m_pFirst = room.m_Active.m_pLast = nullptr;
    delete user;
}

TEST_F(SpriteInfo, SpeedGoesToTheSequenceWhenTheSpriteHasOne)
{
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed", {0})), 12.5);
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed_type", {0})), 1);
    // Without a sequence, the speed and its type are stored on the sprite.
    Script("sprite_set_speed", {0, 4.25, 0});
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed", {0})), 4.25);
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed_type", {0})), 0);

    CollectorOff off;
    CSequence sequence;
    sequence.m_playbackSpeed = 24, sequence.m_playbackSpeedType = 1;
    CSprite* s = Sprite_Data(0);
    // The sequence lives on this stack frame, so it is detached again right after the calls that
    // need it.
    s->m_sequence = &sequence;
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed", {0})), 24);
    EXPECT_EQ(dstest::Num(Script("sprite_get_speed_type", {0})), 1);
    Script("sprite_set_speed", {0, 9, 0});
    s->m_sequence = nullptr;
    // Setting the speed through a sprite with a sequence writes both the sequence and the sprite's
    // own speed.
    EXPECT_EQ(sequence.m_playbackSpeed, 9);
    EXPECT_EQ(sequence.m_playbackSpeedType, 0);
    EXPECT_EQ(s->m_playbackspeed, 9);
    s->m_sequence = nullptr;

    // A missing sprite prints its id and answers -1 for the getters.
    EXPECT_EQ(Console([] { EXPECT_EQ(dstest::Num(Script("sprite_get_speed", {1})), -1); }), "Sprite id 1 not found\n");
    EXPECT_EQ(Console([] { EXPECT_EQ(dstest::Num(Script("sprite_get_speed_type", {7})), -1); }),
              "Sprite id 7 not found\n");
    EXPECT_EQ(Console([] { Script("sprite_set_speed", {1, 3, 0}); }), "Sprite id 1 not found\n");
}

TEST_F(SpriteInfo, UVsDescribeTheFramesPageEntry)
{
    // Frame 2: x 16 y 8, cropped 6 x 4, offset (3, 5), stored 6 x 4 of an untrimmed 10 x 12.
    const std::vector<double> trimmed = {16.0 / 32, 8.0 / 16, 22.0 / 32, 12.0 / 16, 3, 5, 0.6, 4.0 / 12};
    const std::vector<double> first = {0, 0, 8.0 / 32, 8.0 / 16, 1, 2, 0.8, 8.0 / 12};
    struct Case {
        int frame;
        float imageIndex;
        const std::vector<double>& uvs;
    } cases[] = {{2, 0, trimmed}, {5, 0, trimmed}, {-1, 2.9f, trimmed}, {-4, 0.5f, first}, {3, 0, first}};
    for (const Case& c : cases) {
        Val uvs = Script("sprite_get_uvs", {0, c.frame}, Self(c.imageIndex));
        const std::vector<double> got = Reals(uvs);
        ASSERT_EQ(got.size(), 8u) << c.frame;
        for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], c.uvs[i], 1e-9) << "frame " << c.frame << " value " << i;
        dstest::FreeArrays({&uvs});
    }
    // A sprite without frames, and a page that is not there, answer the whole texture.
    Val none = Script("sprite_get_uvs", {4, 0});
    EXPECT_EQ(Reals(none), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    GR_Texture_Free(texture);
    texture = -1;
    Val gone = Script("sprite_get_uvs", {0, 1});
    EXPECT_EQ(Reals(gone), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    dstest::FreeArrays({&none, &gone});
}

TEST_F(SpriteInfo, UVAndTextureQueriesRefuseMissingAndOtherKinds)
{
    struct Case {
        const char* name;
        int sprite;
        const char* error;
        bool minusOne;
    } cases[] = {
        {"sprite_get_uvs", 1, "Trying to get texture from non-existing sprite.", false},
        {"sprite_get_uvs", 2, "sprite_get_uvs: not supported for vector sprites", false},
        {"sprite_get_uvs", 3, "sprite_get_uvs: not supported for vector sprites", false},
        {"sprite_get_texture", 9, "Trying to get texture from non-existing sprite.", false},
        {"sprite_get_texture", 2, "sprite_get_texture: not supported for vector sprites", true},
        {"sprite_get_texture", 3, "sprite_get_texture: not supported for skeleton based sprites", true},
    };
    for (const Case& c : cases) {
        Val result;
        // Raw reals are passed straight to the table row, not through Script.
        const std::vector<RValue> args = {testsupport::RawReal(c.sprite), testsupport::RawReal(0)};
        std::vector<RValue> raw = args;
        EXPECT_EQ(testsupport::ErrorOf([&] { TableNative(c.name)(result.v, nullptr, nullptr, 2, raw.data()); }), c.error)
            << c.name << " " << c.sprite;
        // Vector and skeleton sprites answer -1 from sprite_get_texture; every other refusal
        // leaves the result undefined.
        if (c.minusOne)
            EXPECT_EQ(result.Kind() == VALUE_REAL ? result.v.val : 0.0, -1.0) << c.name;
        else
            EXPECT_TRUE(result.IsUndefined()) << c.name;
    }
}

TEST_F(SpriteInfo, TextureIsTheFramesEntryHandle)
{
    const CSprite* s = Sprite_Data(0);
    for (int frame : {0, 2, 4, -1}) {
        Val t = Script("sprite_get_texture", {0, frame}, Self(1.5f));
        ASSERT_EQ(t.Kind(), VALUE_PTR);
        // With image index 1.5, frame -1 picks frame 1; 4 % 3 also picks frame 1.
        const int expect = frame == -1 ? 1 : frame % 3;
        const int64_t handle = reinterpret_cast<intptr_t>(t.v.ptr);
        EXPECT_EQ(TPageEntry_FromHandle(handle), s->m_ppTPE[expect]) << frame;
        // The answer is a page-entry handle, not a texture id: it is at least kTPageHandleBase,
        // and it maps back both to the frame's entry and to the page's texture.
        EXPECT_GE(handle, kTPageHandleBase);
        EXPECT_EQ(GR_Texture_IdOfValue(handle), texture);
    }
    // Without page entries the frame's own texture id goes out.
    CSprite made;
    int ids[2] = {texture, -1};
    made.m_numb = 2, made.m_numTextures = 2, made.m_pTextures = ids;
    // A stack sprite is put into the empty slot 1 for these two calls only.
    CSprite** slot = &g_SpriteTable.m_pSlots[1];
    *slot = &made;
    EXPECT_EQ(reinterpret_cast<intptr_t>(Script("sprite_get_texture", {1, 0}).v.ptr), texture);
    EXPECT_EQ(reinterpret_cast<intptr_t>(Script("sprite_get_texture", {1, 1}).v.ptr), -1);
    // Detached before made leaves scope, so neither made nor the table is left pointing at stack
    // storage.
    made.m_pTextures = nullptr, made.m_numTextures = 0;
    *slot = nullptr;
}

TEST_F(SpriteInfo, InfoOfABitmapSpriteHasItsFieldsAndFrames)
{
    Val info = Script("sprite_get_info", {0});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const RValue& v = info.v;
    struct Key {
        const char* name;
        double value;
    } keys[] = {{"width", 10},     {"height", 12},   {"xoffset", 3},      {"yoffset", 4},         {"type", 0},
                {"bbox_left", 1},  {"bbox_top", 2},  {"bbox_right", 8},   {"bbox_bottom", 9},     {"num_subimages", 3},
                {"frame_speed", 1}, {"frame_type", -1}, {"num_masks", 3}};
    for (const Key& k : keys) EXPECT_EQ(Real(v, k.name), k.value) << k.name;
    struct Flag {
        const char* name;
        bool value;
    } flags[] = {{"transparent", false}, {"smooth", true},          {"preload", false},
                 {"use_mask", true},     {"rotated_bounds", false}};
    for (const Flag& f : flags) {
        const RValue* m = Member(v, f.name);
        ASSERT_NE(m, nullptr) << f.name;
        EXPECT_EQ(KIND_RValue(m), static_cast<uint32_t>(VALUE_BOOL)) << f.name;
        EXPECT_EQ(m->val != 0, f.value) << f.name;
    }
    const RValue* name = Member(v, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(StringText(name), "spr_three");
    // These keys are present but undefined for a bitmap sprite without a sequence.
    for (const char* undefinedKey : {"nineslice", "messages", "frame_info"}) {
        const RValue* m = Member(v, undefinedKey);
        ASSERT_NE(m, nullptr) << undefinedKey;
        EXPECT_EQ(KIND_RValue(m), static_cast<uint32_t>(VALUE_UNDEFINED)) << undefinedKey;
    }

    const RValue* frames = Member(v, "frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(KIND_RValue(frames), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(frames->pArray->length, 3);
    // The trimmed frame 2 reports the same fields its page entry was written with, and its texture
    // is the page's id.
    const RValue& last = frames->pArray->m_Array[2];
    Key frameKeys[] = {{"x", 16},         {"y", 8},          {"w", 6},           {"h", 4},
                       {"x_offset", 3},   {"y_offset", 5},   {"crop_width", 6},  {"crop_height", 4},
                       {"original_width", 10}, {"original_height", 12}, {"texture", static_cast<double>(texture)}};
    for (const Key& k : frameKeys) EXPECT_EQ(Real(last, k.name), k.value) << k.name;
    EXPECT_EQ(Real(frames->pArray->m_Array[1], "x"), 8);
    FreeInfo(info);
}

TEST_F(SpriteInfo, InfoOfOtherKindsAndOfASequenceDrivenSprite)
{
    Val vector = Script("sprite_get_info", {2});
    EXPECT_EQ(Real(vector.v, "type"), 1);
    // Vector and skeleton sprites have no "frames" member at all, not even an undefined one.
    EXPECT_EQ(Member(vector.v, "frames"), nullptr);
    Val skeleton = Script("sprite_get_info", {3});
    EXPECT_EQ(Real(skeleton.v, "type"), 2);
    EXPECT_EQ(Member(skeleton.v, "frames"), nullptr);
    EXPECT_TRUE(Script("sprite_get_info", {1}).IsUndefined());

    CollectorOff off;
    CSequence sequence;
    auto* track = new CSequenceSpriteFramesTrack();
    // Two keyframes: at 0 lasting 2 showing image 1, and at 2 lasting 0.5 showing image 0.
    for (auto [key, length, image] : {std::tuple{0.0f, 2.0f, 1}, std::tuple{2.0f, 0.5f, 0}}) {
        auto* channels = new CKeyChannelMap<CSpriteFramesTrackKey*>();
        auto* frame = new CSpriteFramesTrackKey();
        frame->m_imageIndex = image;
        channels->Insert(0, frame);
        track->Keyframes()->AddKeyframeCommon(key, length, false, false, channels);
    }
    sequence.m_playbackSpeed = 15, sequence.m_playbackSpeedType = 1;
    sequence.AddTrack(track);
    CSprite* s = Sprite_Data(0);
    s->m_sequence = &sequence;
    Val info = Script("sprite_get_info", {0});
    // Detached at once because the sequence lives on the stack; the info struct already holds what
    // it read.
    s->m_sequence = nullptr;
    EXPECT_EQ(Real(info.v, "frame_speed"), 15);
    EXPECT_EQ(Real(info.v, "frame_type"), 1);
    const RValue* keys = Member(info.v, "frame_info");
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(KIND_RValue(keys), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(keys->pArray->length, 2);
    const RValue& second = keys->pArray->m_Array[1];
    EXPECT_EQ(Real(second, "frame"), 2);
    EXPECT_EQ(Real(second, "duration"), 0.5);
    EXPECT_EQ(Real(second, "image_index"), 0);
    FreeInfo(info);
    FreeInfo(vector);
    FreeInfo(skeleton);
}

TEST_F(SpriteInfo, PrefetchAndFlushMakeAndDropTheGPUCopy)
{
    Texture* gpu = GR_Texture_Get_NoLoad(texture)->texture;
    ASSERT_NE(gpu, nullptr);
    // Flushing a page that was never uploaded prints nothing and still answers 0.
    EXPECT_EQ(Console([] { EXPECT_EQ(dstest::Num(Script("sprite_flush", {0})), 0); }), "");
    // A negative texture name means no GPU copy; prefetch creates one and flush drops it.
    EXPECT_LT(gpu->textureName, 0);
    EXPECT_EQ(dstest::Num(Script("sprite_prefetch", {0})), 0);
    EXPECT_GE(gpu->textureName, 0);
    EXPECT_EQ(dstest::Num(Script("sprite_flush", {0})), 0);
    EXPECT_LT(gpu->textureName, 0);

    struct Case {
        const char* name;
        int sprite;
        double result;
        const char* console;
    } cases[] = {
        {"sprite_prefetch", 1, 0, "sprite_prefetch: Sprite id 1 not found\n"},
        {"sprite_prefetch", 2, -1, "sprite_prefetch: not supported for vector sprites (sprite id 2)\n"},
        {"sprite_prefetch", 3, -1, "sprite_prefetch: spine sprite does not have skeleton (sprite id 3)\n"},
        {"sprite_flush", 8, 0, "sprite_flush: Sprite id 8 not found\n"},
        {"sprite_flush", 2, -1, "sprite_flush: not supported for vector sprites (sprite id 2)\n"},
        {"sprite_flush", 3, -1, "sprite_flush: spine sprite does not have skeleton (sprite id 3)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Console([&] { EXPECT_EQ(dstest::Num(Script(c.name, {c.sprite})), c.result) << c.name; }), c.console)
            << c.name << " " << c.sprite;
}

TEST_F(SpriteInfo, MultiFormsGoOnPastMissingAndStopAtOtherKinds)
{
    Texture* gpu = GR_Texture_Get_NoLoad(texture)->texture;
    auto list = [](std::vector<double> ids) {
        Val a;
        CreateArray(&a.v, 0);
        for (double id : ids) {
            RValue r = testsupport::RawReal(id);
            AddRValueToArray(&a.v, &r);
        }
        return a;
    };
    struct Case {
        const char* name;
        std::vector<double> ids;
        double result;
        const char* console;
        bool resident;
    } cases[] = {
        {"sprite_prefetch_multi", {1, 0}, 0, "sprite_prefetch_multi: Sprite id 1 not found\n", true},
        {"sprite_flush_multi", {0, 2, 7}, -1, "sprite_flush_multi: not supported for vector sprites (sprite id 2)\n", false},
        {"sprite_prefetch_multi", {3, 0}, -1,
         "sprite_prefetch_multi: spine sprite does not have skeleton (sprite id 3)\n", false},
        {"sprite_prefetch_multi", {2, 0}, -1, "sprite_prefetch_multi: not supported for vector sprites (sprite id 2)\n",
         false},
        {"sprite_flush_multi", {9}, 0, "sprite_flush_multi: Sprite id 9 not found\n", false},
    };
    for (const Case& c : cases) {
        Val ids = list(c.ids);
        EXPECT_EQ(Console([&] { EXPECT_EQ(dstest::Num(Script(c.name, {ids})), c.result) << c.name; }), c.console)
            << c.name;
        // The resident flag carries over from the case before, since the cases run in order on the
        // same page.
        EXPECT_EQ(gpu->textureName >= 0, c.resident) << c.name;
        dstest::FreeArrays({&ids});
    }
    // Anything but an array, even a valid number or text, answers -1 with the same message.
    EXPECT_EQ(Console([] { EXPECT_EQ(dstest::Num(Script("sprite_prefetch_multi", {0})), -1); }),
              "sprite_prefetch_multi: parameter should be array of sprite indices\n");
    EXPECT_EQ(Console([] { EXPECT_EQ(dstest::Num(Script("sprite_flush_multi", {"0"})), -1); }),
              "sprite_flush_multi: parameter should be array of sprite indices\n");
}

}  // namespace

namespace {

TEST(SpriteArrays, ValOrStringTakesTheTextWhereThereIsOne)
{
    Val a;
    // Each element is given as a real and a text. A non-null text wins even when empty, so 7.0 is
    // dropped for ""; a null text leaves the real 1.5.
    CreateArrayValOrString(&a.v, 3, 1.5, static_cast<const char*>(nullptr), 0.0, "walk", 7.0, "");
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    ASSERT_EQ(a.v.pArray->length, 3);
    const RValue* e = a.v.pArray->m_Array;
    EXPECT_EQ(KIND_RValue(&e[0]), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(e[0].val, 1.5);
    ASSERT_EQ(KIND_RValue(&e[1]), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(StringText(&e[1]), "walk");
    ASSERT_EQ(KIND_RValue(&e[2]), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(StringText(&e[2]), "");
    dstest::FreeArrays({&a});
}

}  // namespace
