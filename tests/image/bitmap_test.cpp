/*
 * Checks the plain bitmap and its loader: the stride each pixel format gives a 10-pixel row, what
 * LockBits returns before and after a size is set or grown, and the copies made by FromBitmap and
 * by loader frames. Pixel blocks start with a 52-byte header, so block lengths and the loader's
 * header position are counted from it. The last case has SetDIB refuse a header whose pixels
 * cannot fit in the block it is given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "image/bitmap.h"
#include "platform/memory_manager.h"

namespace {

TEST(Bitmap, StrideFollowsWidthAndFormat)
{
    const struct {
        TPixelFormat format;
        int stride;
    } cases[] = {{ePixelFormat_1bpp, 1}, {ePixelFormat_4bpp, 5}, {ePixelFormat_8bpp, 10}, {ePixelFormat_15bpp, 20},
                 {ePixelFormat_16bpp, 20}, {ePixelFormat_24bpp, 30}, {ePixelFormat_32bpp, 40}};
    // Width 10: bits per pixel times 10 over 8, rounded down, so 1 bpp gives 1; rows are not
    // padded to four bytes, so 24 bpp gives 30.
    for (const auto& c : cases) {
        std::unique_ptr<IBitmap> bitmap(IBitmap::Create());
        bitmap->SetWidth(10);
        bitmap->SetPixelFormat(c.format);
        int stride = -1;
        bitmap->LockBits(0, nullptr, &stride);
        EXPECT_EQ(stride, c.stride) << c.format;
    }
    EXPECT_EQ(GetTPixelFormat(24), ePixelFormat_24bpp);
    EXPECT_EQ(GetTPixelFormat(32), ePixelFormat_32bpp);
    // A depth with no format of its own, such as 2, falls back to 32 bpp.
    EXPECT_EQ(GetTPixelFormat(2), ePixelFormat_32bpp);
}

TEST(Bitmap, LockWithoutSizeGivesAHeaderOnlyBlock)
{
    TBitmap bitmap;
    int stride = -1;
    void* row = nullptr;
    // With no size set the block is only the 52-byte header: stride 0, and the row pointer at the
    // pixel start.
    void* pixels = bitmap.LockBits(0, &row, &stride);
    EXPECT_EQ(stride, 0);
    EXPECT_EQ(row, pixels);
    EXPECT_EQ(bitmap.GetLength(), 52);
    EXPECT_EQ(bitmap.GetNative(), nullptr);
}

TEST(Bitmap, ProducerRowsLandAtTheStride)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(ePixelFormat_32bpp);
    bitmap.SetWidth(3);
    bitmap.SetHeight(2);
    void* row = nullptr;
    int stride = 0;
    auto* base = static_cast<uint8_t*>(bitmap.LockBits(1, &row, &stride));
    // Row 1 starts one 12-byte stride (3 pixels of 4 bytes) past the base.
    EXPECT_EQ(static_cast<uint8_t*>(row), base + 12);
    std::memset(row, 7, 12);
    // A size grown after the first lock gets a block that holds it.
    bitmap.SetHeight(50);
    base = static_cast<uint8_t*>(bitmap.LockBits(49, &row, &stride));
    // 52 header bytes plus 50 rows of 12.
    EXPECT_GE(bitmap.GetLength(), 52 + 12 * 50);
    std::memset(row, 1, 12);

    TBitmap copy;
    copy.FromBitmap(&bitmap);
    // Width and height packed as 3 * 100 + 50.
    EXPECT_EQ(copy.GetWidth() * 100 + copy.GetHeight(), 350);
    EXPECT_EQ(copy.GetStride(), 12);
    auto* copied = static_cast<uint8_t*>(copy.LockBits(49, &row, nullptr));
    // The copy has its own block, yet its row 49 holds the byte written to the source.
    EXPECT_NE(copied, base);
    EXPECT_EQ(static_cast<uint8_t*>(row)[11], 1);
}

TEST(BitmapLoader, FramesAreIndependentCopies)
{
    uint8_t pixels[2 * 2 * 4];
    for (int i = 0; i < 16; ++i) pixels[i] = static_cast<uint8_t>(i);
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(pixels, 2, 2));
    // One still frame, so any index other than 0 gives null.
    EXPECT_FALSE(loader->Animated());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->Create(1), nullptr);
    EXPECT_EQ(loader->Create(-1), nullptr);
    // Two frames of the same index, each its own copy, as the write to a shows.
    std::unique_ptr<IBitmap> a(loader->Create(0)), b(loader->Create(0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetWidth() * 10 + a->GetHeight(), 22);
    EXPECT_EQ(a->GetPixelFormat(), ePixelFormat_32bpp);
    int stride = 0;
    auto* pa = static_cast<uint8_t*>(a->LockBits(0, nullptr, &stride));
    auto* pb = static_cast<uint8_t*>(b->LockBits(0, nullptr, nullptr));
    // Two pixels of four bytes.
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(std::memcmp(pa, pixels, 16), 0);
    pa[0] = 99;
    EXPECT_EQ(pb[0], 0);
    // The loader's header is a BMP information header.
    auto* header = reinterpret_cast<SDIB*>(pa - 52);
    EXPECT_EQ(header->offset, 52u);
    EXPECT_EQ(header->infoSize, 40u);
    EXPECT_EQ(header->planes, 1);
    EXPECT_EQ(header->bitCount, 32);

    // Both of these loaders report no frames and make no bitmap.
    for (IBitmapLoader* empty : {IBitmapLoader::Create("file.png"), IBitmapLoader::Create(pixels, 16)}) {
        EXPECT_EQ(empty->GetFrameCount(), 0);
        EXPECT_EQ(empty->Create(0), nullptr);
        delete empty;
    }
}

TEST(Bitmap, SetDIBRefusesAHeaderLargerThanItsBlock)
{
    // Only 16 pixel bytes after the header, far short of the 100 x 100 the header claims.
    auto* block = static_cast<SDIB*>(VX_MM_ALLOC(52 + 16, true));
    block->offset = 52;
    block->width = 100;
    block->height = 100;
    TBitmap bitmap;
    testing::internal::CaptureStdout();
    bitmap.SetDIB(block, 52 + 16);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("does not fit"), std::string::npos);
    // The refused header leaves the bitmap unsized.
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetStride(), 0);
}

}  // namespace
