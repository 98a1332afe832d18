// 32-bit bitmaps: conversions from platform bitmaps, background removal with boundary repair,
// edge smoothing, stretching, boxes and rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "image/bitmap.h"
#include "image/bitmap32.h"
#include "platform/memory_manager.h"

namespace {

// A platform bitmap of 32-bit words (0xAABBGGRR), rows from the top.
IBitmap* Platform(int width, int height, const std::vector<uint32_t>& words)
{
    // The caller owns the bitmap and deletes it; rows are copied one by one at the stride LockBits
    // reports, top row first.
    IBitmap* b = IBitmap::Create();
    b->SetPixelFormat(ePixelFormat_32bpp);
    b->SetWidth(width);
    b->SetHeight(height);
    int stride = 0;
    auto* rows = static_cast<uint8_t*>(b->LockBits(0, nullptr, &stride));
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + y * stride, words.data() + y * width, static_cast<size_t>(width) * 4);
    return b;
}

std::vector<uint32_t> Words(const CBitmap32& b)
{
    int length = 0;
    // GetData reports its length in bytes, four per word.
    const uint32_t* p = b.GetData(&length);
    return std::vector<uint32_t>(p, p + length / 4);
}

// Words in the 0xAABBGGRR layout, so red sits in the low byte.
constexpr uint32_t kMagenta = 0xFFFF00FFu, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

TEST(Bitmap32, RemovingTheBackgroundColoursHolesFromTheirFirstVisibleNeighbour)
{
    // Top row: magenta, red; bottom row: magenta (the key), green.
    IBitmap* source = Platform(2, 2, {kMagenta, kRed, kMagenta, kGreen});
    CBitmap32 opaque(source, true, false);
    // Top-left takes red (its right), bottom-left takes green (its right), both transparent.
    EXPECT_EQ(Words(opaque), (std::vector<uint32_t>{0x000000FFu, kRed, 0x0000FF00u, kGreen}));
    // With these flags the four-argument form keeps every pixel as read, the key included.
    CBitmap32 kept(source, false, false, true);
    EXPECT_EQ(Words(kept), (std::vector<uint32_t>{kMagenta, kRed, kMagenta, kGreen}));
    delete source;

    // The opaque form drops a source alpha; the alpha-keeping form compares colours without it.
    IBitmap* faint = Platform(2, 1, {0x10FF00FFu, 0x80FF00FFu});
    // Source alphas 0x10 and 0x80 both come out as 0xFF, and nothing is keyed out.
    CBitmap32 opaqueFaint(faint, false, false);
    EXPECT_EQ(Words(opaqueFaint), (std::vector<uint32_t>{kMagenta, kMagenta}));
    CBitmap32 keptFaint(faint, true, false, 0);
    // Both match the key, and with no visible neighbour to borrow from they keep magenta at alpha
    // 0.
    EXPECT_EQ(Words(keptFaint), (std::vector<uint32_t>{0x00FF00FFu, 0x00FF00FFu}));
    delete faint;
}

TEST(Bitmap32, SmoothingTakesThirtyTwoOfAlphaPerTransparentNeighbour)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> in, out;
    } cases[] = {
        {"row", {0x00000000u, 0xFF000000u, 0xFF000000u}, {0x00000000u, 0xDF000000u, 0xFF000000u}},
        {"alpha 31 kept, 32 emptied", {0x1F000000u, 0x00000000u, 0x20000000u}, {0x1F000000u, 0x00000000u, 0x00000000u}},
    };
    // Each case is a 3 x 1 row: in "row" the middle pixel has one transparent neighbour, 0xFF -
    // 0x20 = 0xDF, while the right pixel borders only the opaque middle; the second case leaves
    // alpha 31 as it was but drops 32 by 32 to 0.
    for (const Case& c : cases) {
        IBitmap* source = Platform(3, 1, c.in);
        CBitmap32 b(source, false, true, true);
        EXPECT_EQ(Words(b), c.out) << c.name;
        delete source;
    }
}

TEST(Bitmap32, StretchBoxesRectanglesAndFills)
{
    // A zero width and a negative height still give a valid 1 x 1 bitmap, and the fill comes back
    // with alpha 0xFF.
    CBitmap32 filled(0, -3, 0x00FF0000u);  // engine blue
    EXPECT_TRUE(filled.IsValid());
    EXPECT_EQ(Words(filled), (std::vector<uint32_t>{kBlue}));

    IBitmap* source = Platform(2, 2, {kRed, kGreen, kBlue, kMagenta});
    CBitmap32 b(source, false, false, true);
    delete source;
    // Stretching to the current size changes nothing.
    b.Stretch(2, 2);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{kRed, kGreen, kBlue, kMagenta}));
    // 2 x 2 to 4 x 4 repeats each pixel into a 2 x 2 block.
    b.Stretch(4, 4);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen, kBlue, kBlue,
                                               kMagenta, kMagenta, kBlue, kBlue, kMagenta, kMagenta}));

    // x 2, y 1, two wide and three high: the right half of rows 1 to 3.
    CBitmap32 part(&b, 2, 1, 2, 3);
    EXPECT_EQ(Words(part), (std::vector<uint32_t>{kGreen, kGreen, kMagenta, kMagenta, kMagenta, kMagenta}));
    struct Rect {
        int x, y, w, h;
    } bad[] = {{3, 0, 2, 1}, {0, 2, 1, 3}, {-1, 0, 2, 2}, {0, -1, 2, 2}};
    // Each rectangle reaches past the 4 x 4 source or starts at a negative coordinate, and each
    // gives an invalid, zero-width bitmap.
    for (const Rect& r : bad) {
        CBitmap32 outside(&b, r.x, r.y, r.w, r.h);
        EXPECT_FALSE(outside.IsValid()) << r.x << "," << r.y;
        EXPECT_EQ(outside.GetWidth(), 0);
    }

    std::vector<uint32_t> clear(50, 0x00FFFFFFu);
    IBitmap* empty = Platform(10, 5, clear);
    CBitmap32 transparent(empty, false, false, true);
    // With no pixel of non-zero alpha the box keeps its start values, {width - 1, height - 1, 0,
    // 0} = {9, 4, 0, 0}; the caller frees it with MemoryManager::Free.
    float* box = transparent.BoundingBox();
    EXPECT_EQ((std::vector<float>(box, box + 4)), (std::vector<float>{9, 4, 0, 0}));
    MemoryManager::Free(box);
    // Any non-zero alpha counts: alpha 1 at (3, 2) and 255 at (6, 4) give the box {3, 2, 6, 4}.
    clear[2 * 10 + 3] = 0x01000000u;
    clear[4 * 10 + 6] = 0xFF000000u;
    IBitmap* dots = Platform(10, 5, clear);
    CBitmap32 two(dots, false, false, true);
    box = two.BoundingBox();
    EXPECT_EQ((std::vector<float>(box, box + 4)), (std::vector<float>{3, 2, 6, 4}));
    MemoryManager::Free(box);

    // A round trip through a new platform bitmap keeps every word.
    IBitmap* back = two.CreateBitmap32();
    CBitmap32 again(back, false, false, true);
    EXPECT_EQ(Words(again), Words(two));
    delete back;
    delete dots;
    delete empty;

    // Other formats: the alpha-keeping form refuses them.
    IBitmap* rgb = IBitmap::Create();
    rgb->SetPixelFormat(ePixelFormat_24bpp);
    CBitmap32 refused(rgb, false, false, 0);
    EXPECT_FALSE(refused.IsValid());
    // An invalid bitmap makes no platform bitmap.
    EXPECT_EQ(refused.CreateBitmap32(), nullptr);
    delete rgb;
}

TEST(Bitmap32, ThreeByteRowsBecomeOpaqueAndAlphaFollowsAnotherImagesBrightness)
{
    IBitmap* rgb = IBitmap::Create();
    rgb->SetPixelFormat(ePixelFormat_24bpp);
    rgb->SetWidth(3);
    rgb->SetHeight(2);
    int stride = 0;
    auto* rows = static_cast<uint8_t*>(rgb->LockBits(0, nullptr, &stride));
    // Bytes in red, green, blue order: the first row is pure red, green and blue, and (30, 60, 90)
    // becomes 0xFF5A3C1E.
    const uint8_t bytes[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {30, 60, 90, 255, 255, 255, 0, 0, 0}};
    for (int y = 0; y < 2; ++y) std::memcpy(rows + y * stride, bytes[y], 9);
    rgb->FromBitmap(rgb);  // a refresh from itself keeps the pixels
    CBitmap32 opaque(rgb, false, false);
    delete rgb;
    EXPECT_EQ(Words(opaque), (std::vector<uint32_t>{kRed, kGreen, kBlue, 0xFF5A3C1Eu, 0xFFFFFFFFu, 0xFF000000u}));

    // Brightness (the average of the three colour bytes) caps the alpha; the overlap is 2 x 1.
    IBitmap* mask = Platform(2, 1, {0xFF303030u, 0xFFFFFFFFu});
    CBitmap32 alpha(mask, false, false, true);
    delete mask;
    // A copy, so the alpha change below leaves the original alone.
    CBitmap32 copy(&opaque);
    // The mask's first pixel has brightness 0x30, which caps red's alpha at 0x30; its white second
    // pixel leaves green opaque, and pixels outside the 2 x 1 overlap keep their alpha.
    copy.SetAlphaFromBitmap(&alpha);
    EXPECT_EQ(Words(copy), (std::vector<uint32_t>{0x300000FFu, kGreen, kBlue, 0xFF5A3C1Eu, 0xFFFFFFFFu, 0xFF000000u}));
    EXPECT_EQ(Words(opaque)[0], kRed) << "the copy owns its pixels";
    // A null mask changes nothing.
    copy.SetAlphaFromBitmap(nullptr);
    EXPECT_EQ(Words(copy)[0], 0x300000FFu);
}

}  // namespace
