// Bounding boxes by mode and scale, image boxes, and masks read from written data files: lookup by
// frame, bit order, and masks that a damaged box would read past.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "gfx/tpage_entry.h"
#include "instance/instance.h"
#include "platform/memory_manager.h"
#include "runner/data_load.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "sprite_writer.h"
#include "draw/table_native.h"
#include "ds/ds_call.h"
#include "image/bitmap32.h"
#include "support/script_error.h"

namespace {

using vxdf::SpriteRecord;

class MaskLoad : public ::testing::Test {
protected:
    void SetUp() override { g_isOstrel = true; }
    void TearDown() override
    {
        FINALIZE_Sprite_Main();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        g_isOstrel = false;
    }
    // Writes one page entry and the sprites and reads the SPRT chunk; true when it loads.
    bool Load(const std::vector<std::optional<SpriteRecord>>& sprites)
    {
        vxdf::Writer w;
        std::vector<vxdf::Label> entries;
        vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}}, &entries);
        entry = entries[0];
        vxdf::WriteSprites(w, sprites);
        image = w.Finish();
        LoadError_Clear();
        g_pWADBaseAddress = image.data();
        g_pWADEndAddress = image.data() + image.size();
        size_t at = 8;
        while (std::memcmp(image.data() + at, "SPRT", 4) != 0) at += 8 + WadU32(image.data() + at + 4);
        Sprite_Init();
        const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag("SPRT"));
        return row->read(image.data() + at + 8, WadU32(image.data() + at + 4), image.data()) &&
               !LoadError_Occurred();
    }
    SpriteRecord Record(int width, int height, int frames) const
    {
        SpriteRecord r;
        r.name = "spr";
        r.width = width, r.height = height;
        r.bboxRight = width - 1, r.bboxBottom = height - 1;
        r.collisionCheck = 1;
        r.frames.assign(static_cast<size_t>(frames), entry);
        return r;
    }
    // The solid pixels of a frame's mask as rows of '#' and '.'.
    static std::vector<std::string> Rows(const CSprite& s, int frame)
    {
        std::vector<std::string> rows;
        const uint8_t* mask = s.GetMaskData(frame);
        for (int y = 0; y < s.m_height; ++y) {
            std::string row;
            for (int x = 0; x < s.m_width; ++x) row += s.ColMaskSet(x, y, mask) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    vxdf::Label entry;
    std::vector<uint8_t> image;
};

const std::vector<std::string> kCross = {"..#.......", "..#.......", "#########.", "..#......#"};
const std::vector<std::string> kDot = {"..........", "....#.....", "..........", "........##"};

TEST_F(MaskLoad, FramesFindTheirOwnMaskOrShareTheFirst)
{
    // 10 pixels a row: two bytes, the last six bits of each row's second byte unused.
    SpriteRecord separate = Record(10, 4, 3);
    separate.masks = {vxdf::MaskFromRows(10, kCross), vxdf::MaskFromRows(10, kDot), vxdf::MaskFromRows(10, kCross)};
    SpriteRecord shared = Record(10, 4, 3);
    shared.masks = {vxdf::MaskFromRows(10, kDot)};
    SpriteRecord none = Record(10, 4, 2);
    ASSERT_TRUE(Load({separate, shared, none})) << LoadError_Text();

    const CSprite& s = *Sprite_Data(0);
    EXPECT_EQ(Rows(s, 0), kCross);
    EXPECT_EQ(Rows(s, 1), kDot);
    EXPECT_EQ(Rows(s, 4), kDot);   // frames wrap by the mask count
    EXPECT_EQ(Rows(s, -2), kDot);  // and negative ones from the end
    EXPECT_EQ(s.GetMaskData(1), s.m_pMaskBase + 8);
    const CSprite& t = *Sprite_Data(1);
    EXPECT_EQ(Rows(t, 2), kDot);
    EXPECT_EQ(t.GetMaskData(2), t.m_pMaskBase);
    // No mask: every pixel is solid.
    const CSprite& u = *Sprite_Data(2);
    EXPECT_EQ(u.GetMaskData(0), nullptr);
    EXPECT_TRUE(u.ColMaskSet(9, 3, nullptr));
}

TEST_F(MaskLoad, RuntimeMasksComeBeforeTheDataFilesOnes)
{
    SpriteRecord r = Record(10, 4, 2);
    r.masks = {vxdf::MaskFromRows(10, kCross), vxdf::MaskFromRows(10, kCross)};
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    CSprite& s = *Sprite_Data(0);
    const int size = 2 * 4;
    s.m_pMasks = static_cast<CMask*>(MemoryManager::Alloc(3 * sizeof(CMask), __FILE__, __LINE__, true));
    for (int i = 0; i < 3; ++i) {
        s.m_pMasks[i].m_size = size;
        s.m_pMasks[i].m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    }
    s.m_numMasks = 3;
    s.m_runtimeMasksBuilt = true;
    // Bits past the mask's size are dropped, not written.
    CSprite::SetColMaskBit(4, 1, 2, s.m_pMasks[2].m_pMaskData, size);
    CSprite::SetColMaskBit(0, 4, 2, s.m_pMasks[2].m_pMaskData, size);
    EXPECT_EQ(Rows(s, -1), (std::vector<std::string>{"..........", "....#.....", "..........", ".........."}));
    EXPECT_EQ(s.GetMaskData(-1), s.m_pMasks[2].m_pMaskData);
    s.m_sepMasks = false;
    EXPECT_EQ(s.GetMaskData(2), s.m_pMasks[0].m_pMaskData);
    s.FreeMask();
    EXPECT_EQ(s.m_numMasks, 0);
    EXPECT_FALSE(s.m_runtimeMasksBuilt);
    s.m_sepMasks = true;
    EXPECT_EQ(Rows(s, 1), kCross);
}

// A damaged record whose box reaches past its image, or whose mask count does not match the
// frames, must never read outside the masks (masks that run past the file are refused at load).
TEST_F(MaskLoad, DamagedBoxesAndMaskCountsStayInsideTheMasks)
{
    SpriteRecord wide = Record(10, 4, 3);
    wide.collisionCheck = 0;  // the box is not limited to the image
    wide.bboxLeft = -40, wide.bboxTop = -40, wide.bboxRight = 900, wide.bboxBottom = 900;
    wide.masks = {vxdf::MaskFromRows(10, kDot), vxdf::MaskFromRows(10, kDot)};
    ASSERT_TRUE(Load({wide})) << LoadError_Text();
    CSprite& s = *Sprite_Data(0);
    EXPECT_FALSE(s.ColMaskSet(10, 0, s.GetMaskData(0)));
    EXPECT_FALSE(s.ColMaskSet(-1, 3, s.GetMaskData(0)));
    EXPECT_FALSE(s.ColMaskSet(0, 4, s.GetMaskData(0)));
    EXPECT_EQ(s.GetMaskData(2), s.GetMaskData(0));  // two masks for three frames wrap
    // A solid-everywhere box against the wide one: only the mask's own pixels can meet it.
    CSprite block;
    block.m_width = block.m_height = 1000, block.m_numb = 1, block.m_colcheck = 0;
    block.m_bbox[2] = block.m_bbox[3] = 999;
    const float boxA[4] = {-40, -40, 900, 900}, boxB[4] = {-100, -100, 899, 899};
    EXPECT_TRUE(s.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &block, 0, boxB, -100, -100, 1, 1, 0));
    const float onlyEmpty[4] = {100, 100, 899, 899};
    EXPECT_FALSE(s.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &block, 0, onlyEmpty, -100, -100, 1, 1, 0));
}

TEST(SpriteBox, ModesFullManualAndAutomatic)
{
    CSprite s;
    s.m_width = 32, s.m_height = 20, s.m_numb = 2, s.m_transparent = true;
    s.m_bboxmode = 0;
    const float automatic[4] = {3, 4, 20, 15};
    std::copy(automatic, automatic + 4, s.m_bbox);
    const float manual[4] = {-5, 1, 40, 7};
    s.SetBoundingBox(manual);  // mode 0: no change
    EXPECT_EQ(std::vector<float>(s.m_bbox, s.m_bbox + 4), std::vector<float>(automatic, automatic + 4));
    s.SetBoundingBoxMode(3);
    EXPECT_EQ(s.m_bboxmode, 0);
    s.SetBoundingBoxMode(1);
    EXPECT_EQ(std::vector<float>(s.m_bbox, s.m_bbox + 4), (std::vector<float>{0, 0, 31, 19}));
    s.SetBoundingBox(manual);  // mode 1: no change
    EXPECT_EQ(s.m_bbox[2], 31);
    s.SetBoundingBoxMode(2);
    EXPECT_EQ(s.m_bbox[2], 31);  // manual keeps the box until one is set
    s.SetBoundingBox(manual);
    EXPECT_EQ(std::vector<float>(s.m_bbox, s.m_bbox + 4), std::vector<float>(manual, manual + 4));
    s.m_xorigin = 16, s.m_yorigin = 10;
    s.ComputeBoundingBox();
    EXPECT_EQ(s.m_bbox[0], -5);
    EXPECT_EQ(s.m_cullRadius, 19);  // sqrt(16² + 10²) rounded up
    // An opaque sprite's automatic box is its image; a sprite without frames has none.
    s.m_bboxmode = 0, s.m_transparent = false;
    s.ComputeBoundingBox();
    EXPECT_EQ(std::vector<float>(s.m_bbox, s.m_bbox + 4), (std::vector<float>{0, 0, 31, 19}));
    s.m_numb = 0;
    s.ComputeBoundingBox();
    EXPECT_EQ(std::vector<float>(s.m_bbox, s.m_bbox + 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST(SpriteBox, ScaledBoxesFollowTheOriginAndMirrorNegativeScales)
{
    CSprite s;
    s.m_width = s.m_height = 10, s.m_numb = 1;
    s.m_bbox[2] = s.m_bbox[3] = 9;
    s.m_xorigin = s.m_yorigin = 5;
    struct Case {
        float sx, sy;
        std::vector<float> box;
    } cases[] = {
        {-2, 2, {-10, -10, 10, 10}},
        {2, 1, {-10, -5, 10, 5}},
        {1, -0.5f, {-5, -2.5f, 5, 2.5f}},
    };
    for (const Case& c : cases) {
        float out[4];
        s.GetScaledBoundingBox(c.sx, c.sy, out);
        EXPECT_EQ(std::vector<float>(out, out + 4), c.box) << c.sx << " x " << c.sy;
    }
    // A box off the origin mirrors around it.
    s.m_bbox[0] = 6, s.m_bbox[1] = 0, s.m_bbox[2] = 9, s.m_bbox[3] = 1;
    float out[4];
    s.GetScaledBoundingBox(-1, -3, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{-5, 9, -1, 15}));
}

TEST(SpriteBox, ImageBoxesComeFromThePageEntries)
{
    VXTPageEntry trimmed{0, 0, 6, 5, 4, 3, 6, 5, 16, 16, 0};
    VXTPageEntry* frames[] = {&trimmed, nullptr};
    CSprite s;
    s.m_width = s.m_height = 16, s.m_numb = 2;
    s.m_ppTPE = frames;
    struct Case {
        int frame;
        std::vector<float> box;
    } cases[] = {{0, {4, 3, 10, 8}}, {1, {0, 0, 0, 0}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        float* box = s.GetBoundingBoxImg(c.frame);
        EXPECT_EQ(std::vector<float>(box, box + 4), c.box) << "frame " << c.frame;
        MemoryManager::Free(box);
    }
    s.m_ppTPE = nullptr;
}

}  // namespace

namespace {

TEST_F(MaskLoad, CollisionMaskBuiltinSetsTheCheckAndRebuildsRunTimeMasks)
{
    ASSERT_TRUE(Load({Record(4, 4, 1)})) << LoadError_Text();
    CSprite& s = *Sprite_Data(0);
    auto call = [](int kind, int tolerance) {
        dstest::Call(TableNative("sprite_collision_mask"), {0, 1, 2, 0, 0, 3, 3, kind, tolerance});
    };
    call(1, 0);
    EXPECT_EQ(s.m_colcheck, SPRITE_COLLISION_BOX);
    call(2, 0);
    EXPECT_EQ(s.m_colcheck, SPRITE_COLLISION_PRECISE);
    EXPECT_EQ(s.m_numMasks, 0) << "entries shared with the data file keep the file's masks";
    EXPECT_EQ(s.m_bboxmode, 0);

    // Entries of its own and a frame image: the mask is rebuilt.
    VXTPageEntry** entries = s.m_ppTPE;
    s.m_ppTPE = nullptr;
    auto* frame = new CBitmap32(4, 4, 0u);
    s.m_ppBitmaps = static_cast<CBitmap32**>(MemoryManager::Alloc(sizeof(CBitmap32*), __FILE__, __LINE__, true));
    s.m_ppBitmaps[0] = frame;
    s.m_numBitmaps = 1;
    call(2, 0);
    EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{".##.", "####", "####", ".##."}));
    EXPECT_EQ(s.m_bboxmode, 2);
    s.m_ppTPE = entries;

    s.m_kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(testsupport::ErrorOf([&] { call(2, 0); }), "sprite_collision_mask: not supported for vector sprites");
    s.m_kind = SPRITE_KIND_BITMAP;
}

}  // namespace
