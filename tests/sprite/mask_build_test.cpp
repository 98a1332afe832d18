// Masks and boxes built at run time from frame bitmaps: the mask kinds, the alpha tolerance of the
// automatic box, masks per frame against masks that include frame 0, and the precise masks of
// CreateMask.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "image/bitmap32.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"

namespace {

// A transparent frame with the given pixels set to the given alpha.
CBitmap32* Frame(int width, int height, const std::vector<std::pair<int, int>>& pixels, uint32_t alpha = 255)
{
    // Every pixel starts as fully transparent black. Only the listed pixels become white at the
    // given alpha, in the top byte.
    auto* b = new CBitmap32(width, height, 0u);
    int length = 0;
    uint32_t* words = b->GetData(&length);
    std::fill(words, words + width * height, 0u);
    for (auto [x, y] : pixels) words[y * width + x] = alpha << 24 | 0x00FFFFFFu;
    return b;
}

// A run-time bitmap sprite of the frames (owned by the sprite).
void Give(CSprite& s, int width, int height, std::vector<CBitmap32*> frames)
{
    // The frame count and the bitmap count are both the vector's size. The sprite now owns the
    // pointer array and the bitmaps it holds.
    s.m_width = width, s.m_height = height;
    s.m_numb = static_cast<int>(frames.size());
    s.m_numBitmaps = s.m_numb;
    s.m_ppBitmaps = static_cast<CBitmap32**>(
        MemoryManager::Alloc(sizeof(CBitmap32*) * frames.size(), __FILE__, __LINE__, true));
    std::copy(frames.begin(), frames.end(), s.m_ppBitmaps);
}

std::vector<std::string> Rows(const CSprite& s, int frame)
{
    std::vector<std::string> rows;
    const uint8_t* mask = s.GetMaskData(frame);
    for (int y = 0; y < s.m_height; ++y) {
        std::string row;
        // A missing mask prints as all '.' here, whereas ColMaskSet on a null mask counts every
        // pixel as solid.
        for (int x = 0; x < s.m_width; ++x) row += mask != nullptr && s.ColMaskSet(x, y, mask) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::vector<float> Box(const CSprite& s)
{
    return {s.m_bbox[0], s.m_bbox[1], s.m_bbox[2], s.m_bbox[3]};
}

TEST(MaskBuild, KindsShapeTheMaskInsideTheBox)
{
    // The box spans pixels 0 to 3 of a 5 x 5 frame. Column 4 and row 4 lie outside it.
    const float box[4] = {0, 0, 3, 3};
    struct Case {
        const char* name;
        int kind;
        std::vector<std::string> rows;
    } cases[] = {
        // Centre 1.5, radius 2: the corners give 1.125, not below 1.
        {"ellipse", 2, {".##..", "####.", "####.", ".##..", "....."}},
        {"diamond", 3, {".....", ".##..", ".##..", ".....", "....."}},  // the edges sum to exactly 1
        {"precise", 0, {".....", ".#...", ".....", "....#", "....."}},
        {"unknown kind is empty", 7, {".....", ".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSprite s;
        Give(s, 5, 5, {Frame(5, 5, {{1, 1}, {4, 3}})});
        // The arguments are separate masks per frame, box mode 2 with the given box, the mask
        // kind, and an alpha tolerance of 0.
        s.ComputeMask(true, 2, box, c.kind, 0);
        EXPECT_EQ(Rows(s, 0), c.rows);
        EXPECT_TRUE(s.m_runtimeMasksBuilt);
    }
    // The diamond's corners fall out on a wider box: |u| + |v| reaches 1 where the ellipse does not.
    CSprite wide;
    Give(wide, 7, 7, {Frame(7, 7, {})});
    const float big[4] = {0, 0, 6, 6};
    wide.ComputeMask(true, 2, big, 3, 0);
    EXPECT_EQ(Rows(wide, 0), (std::vector<std::string>{"...#...", "..###..", ".#####.", "#######", ".#####.",
                                                        "..###..", "...#..."}));
    wide.ComputeMask(true, 2, big, 2, 0);
    EXPECT_EQ(Rows(wide, 0)[1], ".#####.");

    CSprite rect;
    Give(rect, 5, 5, {Frame(5, 5, {{1, 1}})});
    rect.ComputeMask(true, 2, box, 1, 0);
    EXPECT_EQ(rect.GetMaskData(0), nullptr) << "a rectangle has no mask; the box is solid";
    EXPECT_FALSE(rect.m_runtimeMasksBuilt);
}

TEST(MaskBuild, BoxByModeAndTheAlphaTolerance)
{
    CSprite s;
    Give(s, 10, 10, {Frame(10, 10, {{2, 3}, {5, 7}})});
    const float none[4] = {0, 0, 0, 0};
    s.ComputeMask(true, 0, none, 1, 0);
    // In mode 0 the box is the span of the visible pixels: columns 2 to 5 and rows 3 to 7.
    EXPECT_EQ(Box(s), (std::vector<float>{2, 3, 5, 7}));

    // Alpha 128 is at a tolerance of 128: not above it, so it widens nothing; 129 does.
    CSprite t;
    CBitmap32* f = Frame(10, 10, {{1, 1}}, 128);
    int length = 0;
    // Word 8 * 10 + 6 is pixel (6, 8). It is black but has alpha 129.
    f->GetData(&length)[8 * 10 + 6] = 129u << 24;
    Give(t, 10, 10, {f});
    t.ComputeMask(true, 0, none, 0, 128u << 24);
    EXPECT_EQ(Box(t), (std::vector<float>{6, 8, 6, 8}));
    EXPECT_TRUE(t.ColMaskSet(1, 1, t.GetMaskData(0))) << "the precise mask keeps every visible pixel";
    EXPECT_TRUE(t.ColMaskSet(6, 8, t.GetMaskData(0)));
    t.ComputeMask(true, 0, none, 0, 129u << 24);
    EXPECT_EQ(Box(t), (std::vector<float>{0, 0, 0, 0})) << "nothing above the tolerance";

    const float outside[4] = {-5, -5, 500, 500};
    // Mode 2 with a box reaching past the image is clamped to the image, giving 0 to 9 on each
    // axis.
    s.ComputeMask(true, 2, outside, 1, 0);
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 9, 9}));
    EXPECT_EQ(s.m_bboxmode, 2);
    // Mode 1 always gives the full image, whatever box is passed.
    s.ComputeMask(true, 1, none, 1, 0);
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 9, 9}));
}

TEST(MaskBuild, SeparateMasksOrEveryFrameIncludesFrameZero)
{
    const float none[4] = {0, 0, 0, 0};
    auto make = [](CSprite& s) {
        Give(s, 4, 1, {Frame(4, 1, {{0, 0}}), Frame(4, 1, {{1, 0}}), Frame(4, 1, {{3, 0}})});
    };
    CSprite separate, shared;
    make(separate), make(shared);
    separate.ComputeMask(true, 0, none, 0, 0);
    // Without separate masks, frame f's mask is the union of its own pixels and frame 0's pixels.
    // Frame 0 itself is unchanged.
    shared.ComputeMask(false, 0, none, 0, 0);
    const std::vector<std::string> own[] = {{"#..."}, {".#.."}, {"...#"}};
    const std::vector<std::string> withZero[] = {{"#..."}, {"##.."}, {"#..#"}};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Rows(separate, f), own[f]);
        EXPECT_EQ(Rows(shared, f), withZero[f]);
    }
    EXPECT_TRUE(shared.m_sepMasks) << "the per-frame flag is left as it was";
    EXPECT_EQ(Rows(separate, -1), own[2]) << "frames wrap";
    EXPECT_EQ(Box(separate), (std::vector<float>{0, 0, 3, 0})) << "the box is the union of the frames";
}

TEST(MaskBuild, CreateMaskOnlyForPreciseTransparentSpritesWithEveryFrameImage)
{
    CSprite s;
    // Alpha 1 is enough for a pixel to count in the precise mask.
    Give(s, 9, 2, {Frame(9, 2, {{8, 1}, {0, 0}}, 1)});
    s.m_colcheck = SPRITE_COLLISION_PRECISE;
    s.CreateMask();
    ASSERT_TRUE(s.m_runtimeMasksBuilt);
    // A width of 9 needs two bytes a row, and two rows make 4 bytes.
    EXPECT_EQ(s.m_pMasks[0].m_size, 4) << "rows padded to whole bytes";
    EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"#........", "........#"}));

    s.m_colcheck = SPRITE_COLLISION_BOX;
    // Switching to box collision and creating the mask again drops the built masks entirely.
    s.CreateMask();
    EXPECT_FALSE(s.m_runtimeMasksBuilt);
    EXPECT_EQ(s.m_pMasks, nullptr);

    CSprite missing;
    Give(missing, 2, 2, {Frame(2, 2, {{0, 0}}), nullptr});
    missing.CreateMask();
    EXPECT_FALSE(missing.m_runtimeMasksBuilt) << "a frame without an image leaves the sprite unmasked";
}

TEST(MaskBuild, AutomaticBoxWidensOverTheFrameBitmaps)
{
    CSprite s;
    Give(s, 10, 10, {Frame(10, 10, {{4, 2}}), Frame(10, 10, {{1, 6}})});
    s.m_bboxmode = 2;
    // Returning to automatic mode from manual recomputes the box over both bitmaps: (4, 2) and (1,
    // 6) give 1, 2, 4, 6.
    s.SetBoundingBoxMode(0);
    EXPECT_EQ(Box(s), (std::vector<float>{1, 2, 4, 6}));
    // A single frame's box comes from that bitmap alone. The caller owns the returned array and
    // frees it with MemoryManager::Free.
    float* image = s.GetBoundingBoxImg(1);
    EXPECT_EQ(std::vector<float>(image, image + 4), (std::vector<float>{1, 6, 1, 6}));
    MemoryManager::Free(image);
    // Freeing the bitmap data also resets the count and the pointer array, so the sprite holds no
    // bitmaps afterwards.
    s.FreeBitmapData();
    EXPECT_EQ(s.m_numBitmaps, 0);
    EXPECT_EQ(s.m_ppBitmaps, nullptr);
}

}  // namespace
