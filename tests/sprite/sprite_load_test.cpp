// Sprite records read from written data files: both record forms, the three kinds, masks, the
// name map, and damaged chunks refused with a load error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "gfx/tpage_entry.h"
#include "runner/data_load.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "sequence/sequence.h"
#include "draw/table_native.h"
#include "sequence_writer.h"
#include "skeleton_writer.h"
#include "sprite_writer.h"
#include "vector_writer.h"
#include "value/gc_collect.h"
#include "value/object_base.h"
#include "value/variable_names.h"

namespace {

using vxdf::SpriteRecord;

// The file offset of the SPRT chunk's data.
size_t SprtChunk(const std::vector<uint8_t>& img)
{
    // The walk starts past the image's first 8 bytes; each chunk is a 4-byte tag, a 4-byte length,
    // then that many bytes of data, and the returned offset is that data's start.
    size_t at = 8;
    while (at + 8 <= img.size()) {
        if (std::memcmp(img.data() + at, "SPRT", 4) == 0) return at + 8;
        // Steps over the 8-byte chunk head and its data: a chunk at 8 whose length word is 12
        // moves the walk to 28.
        at += 8 + WadU32(img.data() + at + 4);
    }
    // ADD_FAILURE is non-fatal, so the caller still receives an offset and goes on; 0 stands for
    // no SPRT chunk.
    ADD_FAILURE() << "no SPRT chunk";
    return 0;
}

// The file offset of the chunk's first record offset.
size_t SprtTable(const std::vector<uint8_t>& img)
{
    // The record-offset table begins one 4-byte word into the chunk data; the damage cases read
    // the first record's offset from here and can overwrite it.
    return SprtChunk(img) + 4;
}

// The image's SPRT chunk read as the full load reads it (the image recorded, the chunk to the
// reader of its row); false with a load error for a damaged chunk.
bool ReadSprites(std::vector<uint8_t>& img)
{
    // Cleared first so that an error left by an earlier load does not make this read report
    // failure.
    LoadError_Clear();
    // The reader checks every pointer it follows against these two bounds, so they must cover
    // exactly this image; the "lies outside" damage cases depend on them.
    g_pWADBaseAddress = img.data();
    g_pWADEndAddress = img.data() + img.size();
    const size_t at = SprtChunk(img);
    // The handler comes from the same chunk table the full load uses, so the reader under test is
    // the production one.
    const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag("SPRT"));
    if (row == nullptr || row->read == nullptr) {
        ADD_FAILURE() << "SPRT has no reader";
        return false;
    }
    // Resets the sprite table before reading, so each read starts from an empty table.
    Sprite_Init();
    // The chunk length is the word just before the data; success needs both a true return and no
    // load error recorded on the way.
    return row->read(img.data() + at, WadU32(img.data() + at - 4), img.data()) && !LoadError_Occurred();
}

// Each test builds a data image with a writer, then reads its SPRT chunk; Entry(i) lets a test
// compare the sprite's page pointers with addresses inside that image.
class SpriteLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set for every test; OlderGenerationExtendedBitmapsHaveNoFrames clears it, and TearDown
        // restores false.
        g_isOstrel = true;
        // The entries' labels are the same in every file, where the page entries come first.
        vxdf::Writer w;
        // Filling `entries` here lets a test call Bitmap before its first Load.
        WriteEntries(w);
    }
    void WriteEntries(vxdf::Writer& w)
    {
        // Each writer gives new labels, so the old ones are dropped before the page entries are
        // written again.
        entries.clear();
        // Three 8 x 8 page entries; Bitmap assigns them to frames in turn, and only the first has
        // different later fields.
        vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 1, 2, 8, 8, 10, 12, 0}, {8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0},
                                          {0, 8, 8, 8, 0, 0, 8, 8, 8, 8, 0}},
                                      &entries);
    }
    void TearDown() override
    {
        // Frees the sprites read by the test so the next test starts with an empty table.
        FINALIZE_Sprite_Main();
        // The image these pointed into belongs to this fixture and goes with it, so the bounds are
        // cleared rather than left pointing at freed memory.
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        g_isOstrel = false;
    }
    // Writes three page entries, then the sprites; true when the load succeeds.
    bool Load(const std::vector<std::optional<SpriteRecord>>& sprites, bool newer = true)
    {
        vxdf::Writer w;
        WriteEntries(w);
        // `newer` picks which record layout the writer uses;
        // OlderGenerationExtendedBitmapsHaveNoFrames passes false.
        vxdf::WriteSprites(w, sprites, newer);
        // Kept in the fixture because Entry() and the damage cases read the image after the load.
        image = w.Finish();
        entryOffsets.clear();
        // Offsets can be resolved only after Finish has placed every label; they become the
        // absolute positions Entry() uses.
        for (const vxdf::Label& l : entries) entryOffsets.push_back(w.OffsetOf(l));
        return ReadSprites(image);
    }
    const VXTPageEntry* Entry(int i) const
    {
        // Points into the image itself, so an equality test against a sprite's entry shows the
        // sprite uses the data file's entry rather than a copy.
        return reinterpret_cast<const VXTPageEntry*>(image.data() + entryOffsets[static_cast<size_t>(i)]);
    }
    SpriteRecord Bitmap(const std::string& name, int frames) const
    {
        SpriteRecord r;
        r.name = name;
        // Frames cycle through the three entries: 4 frames use entries 0, 1, 2, 0.
        for (int i = 0; i < frames; ++i) r.frames.push_back(entries[static_cast<size_t>(i % 3)]);
        return r;
    }
    std::vector<vxdf::Label> entries;
    std::vector<uint32_t> entryOffsets;
    std::vector<uint8_t> image;
};

TEST_F(SpriteLoad, RecordsFillTheTableAndEmptySlotsStayEmpty)
{
    SpriteRecord a = Bitmap("spr_a", 4);
    a.width = 32, a.height = 40, a.xOrigin = 3, a.yOrigin = 4;
    a.bboxLeft = 1, a.bboxRight = 30, a.bboxBottom = 40, a.bboxTop = 2;
    a.collisionCheck = 2, a.bboxMode = 2, a.smooth = true, a.transparent = false, a.preload = false;
    a.playbackSpeed = 12.5f, a.playbackSpeedType = 1;
    // The empty middle slot becomes index 1, so spr_c is index 2.
    ASSERT_TRUE(Load({a, std::nullopt, Bitmap("spr_c", 1)})) << LoadError_Text();

    // The count includes the empty slot.
    EXPECT_EQ(Sprite_Number(), 3);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Data(1), nullptr);
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    // An index past the end gets the same "<undefined>" name as an empty slot.
    EXPECT_STREQ(Sprite_Name(3), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_c"), 2);
    EXPECT_EQ(Sprite_Find("spr_a"), 0);
    // A name with no sprite gives -1.
    EXPECT_EQ(Sprite_Find("spr_b"), -1);

    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_pName, "spr_a");
    EXPECT_EQ(s->m_index, 0);
    EXPECT_TRUE(s->m_fromDataFile);
    EXPECT_EQ(s->m_numb, 4);
    EXPECT_EQ(s->m_width, 32);
    EXPECT_EQ(s->m_height, 40);
    // Stored left, right, bottom, top.
    EXPECT_EQ(s->m_bbox[0], 1);
    // m_bbox holds left, top, right, bottom: bboxTop 2 lands at index 1 and bboxBottom 40 at index
    // 3.
    EXPECT_EQ(s->m_bbox[1], 2);
    EXPECT_EQ(s->m_bbox[2], 30);
    EXPECT_EQ(s->m_bbox[3], 40);
    EXPECT_EQ(s->m_colcheck, 2);
    EXPECT_EQ(s->m_bboxmode, 2);
    EXPECT_TRUE(s->m_smooth);
    EXPECT_FALSE(s->m_transparent);
    EXPECT_FALSE(s->m_preload);
    EXPECT_FLOAT_EQ(s->m_playbackspeed, 12.5f);
    EXPECT_EQ(s->m_playbackspeedtype, 1);
    // Farthest corner (32 - 3, 40 - 4): sqrt(29² + 36²) = 46.2, rounded up.
    EXPECT_EQ(s->m_cullRadius, 47);
    // The entries are the data file's own; -1 is the last frame.
    EXPECT_EQ(s->GetTexture(0), reinterpret_cast<intptr_t>(Entry(0)));
    EXPECT_EQ(s->GetTexture(-1), reinterpret_cast<intptr_t>(Entry(0)));  // frame 3 uses entry 0 again
    // Frame numbers wrap by the frame count: 5 mod 4 is frame 1, which Bitmap gave entry 1.
    EXPECT_EQ(s->GetTexture(5), reinterpret_cast<intptr_t>(Entry(1)));
    // The page entry lies inside the bounds ReadSprites set, so it points into the loaded image.
    EXPECT_TRUE(MemoryInWad(s->m_ppTPE[2]));
}

TEST_F(SpriteLoad, MasksCountPerFrameOnlyWhenThereIsOneForEachFrame)
{
    // Each 16-pixel row has its first and last pixels set; packed with the most significant bit
    // first, byte 0 is 0x80 and byte 1 is 0x01.
    const std::vector<uint8_t> mask = vxdf::MaskFromRows(16, std::vector<std::string>(16, "#..............#"));
    struct Case {
        int frames, masks;
        bool separate;
    } cases[] = {{4, 1, false}, {4, 4, true}, {4, 0, true}};
    for (const Case& c : cases) {
        SpriteRecord r = Bitmap("spr", c.frames);
        r.masks.assign(static_cast<size_t>(c.masks), mask);
        // Each Load writes a new image and reads it into a freshly initialised table, so cases do
        // not see each other's sprites.
        ASSERT_TRUE(Load({r})) << LoadError_Text();
        const CSprite* s = Sprite_Data(0);
        EXPECT_EQ(s->m_maskCount, c.masks);
        EXPECT_EQ(s->m_sepMasks, c.separate) << c.masks << " masks";
        if (c.masks == 0) {
            EXPECT_EQ(s->m_pMaskBase, nullptr);
        } else {
            ASSERT_NE(s->m_pMaskBase, nullptr);
            EXPECT_EQ(s->m_pMaskBase[0], 0x80);
            EXPECT_EQ(s->m_pMaskBase[1], 0x01);
        }
    }
}

TEST_F(SpriteLoad, TheOldFormAndEveryExtendedVersionFindTheirFrames)
{
    SpriteRecord old = Bitmap("old", 2);
    old.extended = false;
    SpriteRecord zero = Bitmap("zero", 3);
    // The old form with the writer's zeroFrameWord option must still yield all three frames.
    zero.extended = false, zero.zeroFrameWord = true;
    SpriteRecord v1 = Bitmap("v1", 2), v2 = Bitmap("v2", 2), v3 = Bitmap("v3", 2);
    v1.version = 1, v2.version = 2, v3.version = 3;
    v1.playbackSpeed = 7, v2.playbackSpeed = 8, v3.playbackSpeed = 9;
    ASSERT_TRUE(Load({old, zero, v1, v2, v3})) << LoadError_Text();
    EXPECT_EQ(Sprite_Data(0)->m_numb, 2);
    EXPECT_EQ(Sprite_Data(1)->m_numb, 3);
    // Frame 2 of the three-frame record uses entry 2 (2 mod 3).
    EXPECT_EQ(Sprite_Data(1)->GetTexture(2), reinterpret_cast<intptr_t>(Entry(2)));
    for (int i = 2; i < 5; ++i) {
        const CSprite* s = Sprite_Data(i);
        EXPECT_EQ(s->m_numb, 2) << s->m_pName;
        // Records 2, 3 and 4 were given speeds 7, 8 and 9, which is 5 + i.
        EXPECT_FLOAT_EQ(s->m_playbackspeed, static_cast<float>(5 + i)) << s->m_pName;
        EXPECT_EQ(s->GetTexture(1), reinterpret_cast<intptr_t>(Entry(1))) << s->m_pName;
    }
}

TEST_F(SpriteLoad, OlderGenerationExtendedBitmapsHaveNoFrames)
{
    // With the flag cleared and the older layout written, the extended record reads no frames.
    g_isOstrel = false;
    SpriteRecord r = Bitmap("spr", 2);
    SpriteRecord next = Bitmap("next", 1);
    next.extended = false;
    ASSERT_TRUE(Load({r, next}, false)) << LoadError_Text();
    EXPECT_EQ(Sprite_Data(0)->m_numb, 0);
    // A sprite with no frames answers -1 for any frame.
    EXPECT_EQ(Sprite_Data(0)->GetTexture(0), -1);
    // The old-form record after it still gets its one frame, so the reader found the next record
    // correctly.
    EXPECT_EQ(Sprite_Data(1)->m_numb, 1);
}

TEST_F(SpriteLoad, VectorAndSkeletonRecordsKeepTheirPages)
{
    SpriteRecord vector = Bitmap("vec", 2);
    vector.kind = 1;
    // An empty vector block, written with the writer's defaults.
    vector.tail = vxdf::WriteVectorBlock({});
    SpriteRecord oldVector = Bitmap("vec7", 2);
    // A version-7 vector block; this sprite keeps no page entries (checked below).
    oldVector.kind = 1, oldVector.vectorVersion = 7;
    vxdf::VectorBlock seven;
    seven.version = 7;
    oldVector.tail = vxdf::WriteVectorBlock(seven);
    SpriteRecord skeleton = Bitmap("skel", 3);
    skeleton.kind = 2;
    skeleton.tail = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no texts: no skeleton
    ASSERT_TRUE(Load({vector, oldVector, skeleton})) << LoadError_Text();
    const CSprite* v = Sprite_Data(0);
    EXPECT_EQ(v->m_kind, SPRITE_KIND_VECTOR);
    ASSERT_NE(v->m_ppTPE, nullptr);
    // A vector sprite keeps its page entries even though no frame answers a texture.
    EXPECT_EQ(v->m_ppTPE[1], Entry(1));
    EXPECT_EQ(v->GetTexture(0), -1);
    EXPECT_EQ(Sprite_Data(1)->m_ppTPE, nullptr);
    const CSprite* k = Sprite_Data(2);
    EXPECT_EQ(k->m_kind, SPRITE_KIND_SKELETON);
    // A skeleton sprite reports 2147483647 (the largest 32-bit int) frames rather than its three
    // entries.
    EXPECT_EQ(k->m_numb, 2147483647);
    EXPECT_EQ(k->m_ppTPE[2], Entry(2));
    // Its three entries are atlas pages, not frames: no frame answers one.
    for (int frame : {0, 2, 3, 1000, -1}) EXPECT_EQ(k->GetTexture(frame), -1) << frame;
}

// A vector record's block is read with the record: frames from its timeline, the box and origin
// of the record (collision kind 0), masks from its streams (precise); a block that does not hold
// together refuses the file.
TEST_F(SpriteLoad, VectorRecordsReadTheirDataBlocks)
{
    vxdf::VectorBlock block;
    // One rectangle 200 x 100 in the block's units; the three timeline frames set m_numb to 3.
    block.items = {vxdf::RectShape(1, vxdf::VecFill{}, {{0, 0, 200, 100}})};
    block.frames.resize(3);
    // Bounds of 200 and 100 match the rectangle; the precise sprite's box comes from them.
    block.bounds[1] = 200, block.bounds[3] = 100;
    SpriteRecord box = Bitmap("vec_box", 1);
    box.kind = 1;
    box.collisionCheck = 0, box.xOrigin = 2, box.yOrigin = 3;
    box.tail = vxdf::WriteVectorBlock(block);
    SpriteRecord precise = box;
    precise.name = "vec_precise";
    precise.collisionCheck = 1;
    // Only the precise copy's block has these mask sizes and two mask streams, since box.tail was
    // written before them.
    block.maskWidth = 10, block.maskHeight = 5;
    block.masks = {{0xFF}, {0x00}};
    precise.tail = vxdf::WriteVectorBlock(block);
    ASSERT_TRUE(Load({box, precise})) << LoadError_Text();
    const CSprite* a = Sprite_Data(0);
    EXPECT_TRUE(a->HasSWFData());
    EXPECT_EQ(a->m_numb, 3);
    EXPECT_EQ(a->m_numSWFTPE, 1);
    EXPECT_EQ(a->m_ppTPE[0], Entry(0));
    EXPECT_EQ(a->m_width, 10);
    EXPECT_EQ(a->m_height, 5);
    // With collision kind 0 the box is the record's own, not the timeline's.
    EXPECT_FLOAT_EQ(a->m_bbox[2], box.bboxRight);
    EXPECT_EQ(a->m_xorigin, 2);
    EXPECT_EQ(a->m_numMasks, 0);
    const CSprite* b = Sprite_Data(1);
    EXPECT_EQ(b->m_colcheck, 1);
    EXPECT_EQ(b->m_width, 10);
    EXPECT_EQ(b->m_height, 5);
    // Two mask streams give two masks when the collision kind is precise.
    EXPECT_EQ(b->m_numMasks, 2);
    EXPECT_FLOAT_EQ(b->m_bbox[2], 10);  // the timeline's max x, 200 twips
    EXPECT_EQ(b->m_xorigin, 2);

    SpriteRecord damaged = box;
    // An item count that would reach past the end of the file.
    const uint32_t items = 0x00FFFFFFu;
    // Bytes 8..11 of the block hold the item count; 0x00FFFFFF items cannot fit in the file, so
    // the block must be refused.
    std::memcpy(damaged.tail.data() + 8, &items, 4);
    EXPECT_FALSE(Load({damaged}));
    EXPECT_NE(std::string(LoadError_Text()).find("vector data is damaged"), std::string::npos) << LoadError_Text();
}

// The names outlive the sprites that Sprite_Free deletes, and the next load frees them all.
TEST_F(SpriteLoad, NamesKeptByFreeGoWithTheNextLoad)
{
    ASSERT_TRUE(Load({Bitmap("spr_a", 1), Bitmap("spr_b", 2), Bitmap("spr_c", 1)})) << LoadError_Text();
    // Deletes the sprites but keeps the name map, so spr_b is still found at its old index 1.
    Sprite_Free();
    EXPECT_EQ(Sprite_Number(), 0);
    EXPECT_EQ(Sprite_Find("spr_b"), 1);
    // This load frees the names kept from the first one, so spr_b is gone and spr_x is index 0.
    ASSERT_TRUE(Load({Bitmap("spr_x", 1)})) << LoadError_Text();
    EXPECT_EQ(Sprite_Find("spr_b"), -1);
    EXPECT_EQ(Sprite_Find("spr_x"), 0);
    EXPECT_STREQ(Sprite_Name(0), "spr_x");
}

TEST_F(SpriteLoad, ClearReturnsTheEmptySprite)
{
    CSprite s;
    s.m_width = 9, s.m_numb = 3, s.m_colcheck = 0, s.m_preload = false, s.m_kind = 1, s.m_playbackspeed = 3;
    // Clear resets size, frames, collision kind, preload, transparency and kind, but leaves the
    // playback speed as it was.
    s.Clear();
    EXPECT_EQ(s.m_width, 1);
    EXPECT_EQ(s.m_height, 1);
    EXPECT_EQ(s.m_numb, 0);
    // Clearing returns the precise collision kind, not the 0 set above.
    EXPECT_EQ(s.m_colcheck, SPRITE_COLLISION_PRECISE);
    EXPECT_TRUE(s.m_preload);
    EXPECT_TRUE(s.m_transparent);
    EXPECT_EQ(s.m_kind, 0);
    EXPECT_FLOAT_EQ(s.m_playbackspeed, 3);  // kept
}

// Damage inside the SPRT chunk: each is refused with a load error naming what is wrong.
TEST_F(SpriteLoad, DamagedRecordsAreRefusedWithALoadError)
{
    struct Case {
        const char* name;
        // Patches the finished image: (image, record offset, offset of the frame-count word).
        std::function<void(std::vector<uint8_t>&, uint32_t record)> damage;
        const char* expected;
    };
    // Writes one 4-byte word in host order at an absolute image offset.
    auto put = [](std::vector<uint8_t>& img, size_t at, uint32_t v) { std::memcpy(img.data() + at, &v, 4); };
    // Record words these cases patch: 0 name, 1 width, 2 height, 3 box, 20 nine-slice, 21 frame
    // count, 22 first page entry, and 24 the mask count after the two entries; 0xFFFFFFFE reads as
    // -2 and 0x80000000 as the lowest int.
    const Case cases[] = {
        {"record offset past the end",
         [&](std::vector<uint8_t>& img, uint32_t) { put(img, SprtTable(img), 0x7FFFFFF0u); }, "lies outside"},
        {"frame count running past",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 21, 0x10000000u); }, "run past"},
        {"negative frame count",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 21, 0xFFFFFFFEu); }, "negative"},
        {"page entry outside",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 22, static_cast<uint32_t>(img.size() - 4)); },
         "lies outside"},
        {"size past what a texture page holds",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4, 40000); }, "not one a texture page can hold"},
        {"negative size", [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 8, 0xFFFFFFFFu); },
         "not one a texture page can hold"},
        {"box far outside the image",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 12, 0x80000000u); }, "far outside"},
        {"page entry at an odd offset",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 22, WadU32(img.data() + rec + 4 * 22) + 1); },
         "not 2-byte aligned"},
        {"mask count running past",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 24, 1000); }, "masks run past"},
        {"name outside",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec, static_cast<uint32_t>(img.size() + 8)); },
         "name lies outside"},
        {"nine-slice record outside",
         [&](std::vector<uint8_t>& img, uint32_t rec) { put(img, rec + 4 * 20, static_cast<uint32_t>(img.size() - 8)); },
         "nine-slice"},
    };
    // Each case loads an undamaged image first, then damages a copy, so each damage is tested
    // alone.
    for (const Case& c : cases) {
        ASSERT_TRUE(Load({Bitmap("spr_damaged", 2)})) << LoadError_Text();
        std::vector<uint8_t> img = image;
        // The first record's offset, read from the table before it is patched.
        const uint32_t rec = WadU32(img.data() + SprtTable(img));
        c.damage(img, rec);
        // The reader prints as it refuses; capturing stdout keeps that out of the test log.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadSprites(img)) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string(LoadError_Text()).find(c.expected), std::string::npos)
            << c.name << ": " << LoadError_Text();
        // Frees whatever the refused read left in the table before the next case.
        FINALIZE_Sprite_Main();
    }
}

}  // namespace

namespace {

// A sprite that carries its own sequence takes its origin from it; a damaged one is refused.
TEST_F(SpriteLoad, ASpriteReadsItsOwnSequence)
{
    // Garbage collection is turned off for the test and restored at its end.
    const bool collecting = g_fGarbageCollection;
    g_fGarbageCollection = false;
    vxdf::SequenceRecord own;
    own.name = "spr_walk";
    // The sprite's origin is truncated to an int, so 7.9 gives 7.
    own.xOrigin = 7.9f;
    own.yOrigin = 3;
    vxdf::TrackRecord frames;
    frames.model = "QSSpriteFramesTrack";
    frames.name = "frames";
    // Two keys of length 1 at times 0 and 1 with values 1 and 0; at time 0.5 the first key's
    // value, 1, holds.
    for (int i = 0; i < 2; ++i) frames.keys.push_back({float(i), 1, 0, 0, {{0, {vxdf::KeyWord::I(1 - i)}}}});
    own.tracks = {frames};
    // Writes the page entries, the sequence, then a sprite that refers to the sequence, and
    // returns the sequence's offset.
    auto write = [&](std::vector<vxdf::Label>& labels) {
        vxdf::Writer w;
        WriteEntries(w);
        vxdf::WriteSequences(w, {}, {own}, &labels);
        SpriteRecord r = Bitmap("spr_walk", 2);
        r.sequence = labels[0];
        vxdf::WriteSprites(w, {r});
        image = w.Finish();
        return w.OffsetOf(labels[0]);
    };
    std::vector<vxdf::Label> labels;
    write(labels);
    // Only the SPRT chunk is read; the sequence is reached through the sprite record's reference.
    ASSERT_TRUE(ReadSprites(image)) << LoadError_Text();
    CSprite* sprite = Sprite_Data(0);
    ASSERT_NE(sprite->m_sequence, nullptr);
    EXPECT_EQ(sprite->m_xorigin, 7);
    EXPECT_EQ(sprite->m_yorigin, 3);
    CSequenceSpriteFramesTrack* track = sprite->m_sequence->GetSpriteFramesTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getValue(0.5f), 1.0f);
    // Frees the first sprite before the image is rebuilt for the damaged case.
    FINALIZE_Sprite_Main();

    labels.clear();
    // The patch below is addressed relative to a point 4 bytes past the sequence's label.
    const uint32_t record = write(labels) + 4;
    // The message keyframe count, far past the file.
    std::memcpy(image.data() + record + 32, "\xff\xff\xff\x0f", 4);
    EXPECT_FALSE(ReadSprites(image));
    EXPECT_NE(std::string(LoadError_Text()).find("spr_walk is damaged"), std::string::npos) << LoadError_Text();
    FINALIZE_Sprite_Main();
    g_fGarbageCollection = collecting;
}

}  // namespace

namespace {

// Four pages with one region, 10 x 6, on the first; the loads below give fewer texture records
// than pages.
const char kFourPageAtlas[] =
    "page a.png 16 16\nregion body 0 0 10 6 0 0 0 0 0\n"
    "page b.png 16 16\npage c.png 16 16\npage d.png 16 16\n";
// The alt skin adds an "extra" attachment to the body slot, so the slot lists attachments from
// both skins.
const char kSmallSkeleton[] = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {"body": {"body": {"x": 0.3}}}},
            {"name": "alt", "attachments": {"body": {"body": {"y": 2}, "extra": {"path": "body"}}}}],
  "animations": {"idle": {}}})";

// Sprites with a skeleton block of the given version and texture records.
struct SkeletonLoad : SpriteLoad {
    SpriteRecord Skeleton(std::vector<uint8_t> tail, int pages = 3) const
    {
        // Bitmap supplies `pages` frame entries, cycling through the three written ones; a
        // skeleton uses them as atlas pages.
        SpriteRecord r = Bitmap("skel", pages);
        r.kind = 2;
        r.tail = std::move(tail);
        return r;
    }
};

TEST_F(SkeletonLoad, PagesTakeTheFramesInOrderAndShareTheLast)
{
    // Three texture records of different heights, so each page's height shows which record it
    // took.
    const std::vector<vxdf::SkeletonTexture> records = {{16, 16, {}, 100}, {16, 8, {}, 100}, {8, 16, {}, 100}};
    ASSERT_TRUE(Load({Skeleton(vxdf::WriteSkeletonBlock(2, kSmallSkeleton, kFourPageAtlas, records))}))
        << LoadError_Text();
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s->m_pSkeletonSprite, nullptr);
    EXPECT_EQ(s->m_pSkeletonSprite->GetNumAtlasTextures(), 4);
    // Pages take entries in order, and the fourth page, having no entry of its own, shares the
    // last (2).
    const int expectedEntry[] = {0, 1, 2, 2};
    int i = 0;
    for (const spAtlasPage* p = s->m_pSkeletonSprite->m_pAtlas->pages; p != nullptr; p = p->next, ++i) {
        const auto* t = static_cast<const SSpinePageTexture*>(p->rendererObject);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->entry, Entry(expectedEntry[i])) << i;
        // Record 1 is 16 x 8, so page 1 reports height 8.
        EXPECT_EQ(p->height, records[static_cast<size_t>(expectedEntry[i])].height) << i;
    }
    // The region spans -4.7 .. 5.3 and -3 .. 3; each edge is cut toward zero before the extent.
    EXPECT_EQ(s->m_width, 9);
    EXPECT_EQ(s->m_height, 6);
    // Slot attachments from both skins, in order, with no duplicate of "body".
    EXPECT_EQ(s->m_pSkeletonSprite->GetAttachmentsForSlot("body"), (std::vector<std::string>{"body", "extra"}));
    EXPECT_TRUE(s->m_pSkeletonSprite->GetAttachmentsForSlot("nope").empty());
}

TEST_F(SkeletonLoad, DamagedBlocksAreRefusedAndUnreadableTextsLeaveNoSkeleton)
{
    std::vector<uint8_t> good = vxdf::WriteSkeletonBlock(3, kSmallSkeleton, kFourPageAtlas, {{16, 16, {}, 1}});
    std::vector<uint8_t> v4 = good;
    // The first byte is the block version; 4 is not accepted, unlike 2 and 3.
    v4[0] = 4;
    std::vector<uint8_t> longJson = good;
    longJson[10] = 0x7F;  // a JSON length past the end
    // An empty atlas has no pages, so four texture records exceed them.
    std::vector<uint8_t> tooManyTextures = vxdf::WriteSkeletonBlock(2, "{}", "", std::vector<vxdf::SkeletonTexture>(4));
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        bool loads, skeleton;
    };
    // The first five cases decide whether the file loads; the last three load but leave no
    // skeleton because the JSON or atlas text cannot be read.
    const Case cases[] = {
        {"good", good, true, true},
        {"version 4", v4, false, false},
        {"lengths past the end", longJson, false, false},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12), false, false},
        {"more textures than pages", tooManyTextures, false, false},
        {"truncated JSON", vxdf::WriteSkeletonBlock(2, std::string(kSmallSkeleton).substr(0, 40), kFourPageAtlas, {}),
         true, false},
        {"unknown bone", vxdf::WriteSkeletonBlock(2, R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "x"}]})",
                                                  kFourPageAtlas, {}),
         true, false},
        {"bad atlas", vxdf::WriteSkeletonBlock(2, kSmallSkeleton, "page a.png 16\n", {}), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load({Skeleton(c.tail)}), c.loads) << c.what;
        if (c.loads) EXPECT_EQ(Sprite_Data(0)->m_pSkeletonSprite != nullptr, c.skeleton) << c.what;
        // Frees the sprite before the next case loads into the same table.
        FINALIZE_Sprite_Main();
    }
}

TEST_F(SkeletonLoad, InfoDescribesPagesBonesAndSlots)
{
    ASSERT_TRUE(Load({Skeleton(vxdf::WriteSkeletonBlock(2, kSmallSkeleton, kFourPageAtlas, {{16, 16, {}, 1}}))}))
        << LoadError_Text();
    RValue arg = RealRValue(0);
    HeldRValue info;
    // Calls the script function sprite_get_info with sprite 0 as its one argument; the result is
    // written to info.value.
    TableNative("sprite_get_info")(info.value, nullptr, nullptr, 1, &arg);
    ASSERT_EQ(KIND_RValue(&info.value), static_cast<uint32_t>(VALUE_OBJECT));
    // Finds a member by name; a slot id below 0 means the object has no such member.
    auto member = [&](VXObjectBase* o, const char* name) {
        const int id = Code_Variable_Find_Slot_From_Name(o, name);
        return id < 0 ? nullptr : o->InternalReadVXVar(id);
    };
    const RValue* pages = member(info.value.pObj, "num_atlas");
    ASSERT_NE(pages, nullptr);
    // num_atlas counts the four atlas pages, not the one texture record.
    EXPECT_EQ(pages->val, 4);
    const RValue* slots = member(info.value.pObj, "slots");
    ASSERT_NE(slots, nullptr);
    ASSERT_EQ(KIND_RValue(slots), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_NE(member(info.value.pObj, "bones"), nullptr);
    EXPECT_NE(member(info.value.pObj, "premultiplied"), nullptr);
}

TEST(SkeletonPaths, SplitIntoFolderAndName)
{
    // The folder keeps its trailing separator and the name loses its extension; a dot in a folder
    // ("b.c", "x.y") is not taken as one, and a path ending in a separator gives an empty name.
    const char* cases[][3] = {
        {"a/b.c/hero.json", "a/b.c/", "hero"},
        {"a\\hero", "a\\", "hero"},
        {"sprites/hero.json", "sprites/", "hero"},
        {"hero", "", "hero"},
        {"x.y/", "x.y/", ""},
    };
    for (const auto& c : cases) {
        std::string folder, name;
        SkeletonSprite_SplitPath(c[0], &folder, &name);
        EXPECT_EQ(folder, c[1]) << c[0];
        EXPECT_EQ(name, c[2]) << c[0];
    }
}

}  // namespace
