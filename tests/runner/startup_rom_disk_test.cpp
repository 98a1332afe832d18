// The built-in image store's table: entries by number, 128-byte aligned, nothing outside it.
#include "runner/rom_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <png.h>
#include <vector>

namespace {

TEST(StartupRomDisk, EntriesAreFoundByNumberAndNothingOutsideTheTable)
{
    const std::vector<std::vector<uint8_t>> entries = {{1, 2, 3}, std::vector<uint8_t>(200, 9), {}, {7}};
    const std::vector<uint8_t> table = RomDisk::Layout(entries);
    RomDisk::Init(table.data());
    EXPECT_EQ(RomDisk::TotalSize(), 204u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* entry = RomDisk::Load(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((entry - table.data()) % 128, 0);
        EXPECT_EQ(RomDisk::Size(i), entries[static_cast<size_t>(i)].size());
        EXPECT_LE(entry + RomDisk::Size(i), table.data() + table.size());
        const std::vector<uint8_t>& bytes = entries[static_cast<size_t>(i)];
        if (!bytes.empty()) EXPECT_EQ(std::memcmp(entry, bytes.data(), bytes.size()), 0);
    }
    for (int i : {-1, 4, 1000}) {
        EXPECT_EQ(RomDisk::Load(i), nullptr) << i;
        EXPECT_EQ(RomDisk::Size(i), 0u) << i;
    }
    RomDisk::Init(RomDisk::BuiltinTable());
}

}  // namespace

namespace {

struct RawHeader {
    char tag[4];
    uint32_t width, height, zero;
};

// Alpha of pixel (x, y) of a raw 64 x 64 entry.
uint8_t AlphaAt(const uint8_t* entry, int x, int y)
{
    return entry[16 + (static_cast<size_t>(y) * 64 + x) * 4 + 3];
}

TEST(StartupRomDisk, TheBuiltinTableHoldsWhiteAndTheFourteenParticleShapes)
{
    RomDisk::Init(RomDisk::BuiltinTable());
    for (int i = 0; i <= 14; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* entry = RomDisk::Load(i);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RomDisk::Size(i), 16u + 64 * 64 * 4);
        RawHeader h;
        std::memcpy(&h, entry, sizeof h);
        EXPECT_EQ(std::memcmp(h.tag, "RAW ", 4), 0);
        EXPECT_EQ(h.width, 64u);
        EXPECT_EQ(h.height, 64u);
        EXPECT_EQ(h.zero, 0u);
        int opaque = 0, clear = 0;
        for (int p = 0; p < 64 * 64; ++p) {
            EXPECT_EQ(entry[16 + p * 4], 0xFF);  // the colour is white; the shape is in the alpha
            opaque += entry[16 + p * 4 + 3] == 0xFF;
            clear += entry[16 + p * 4 + 3] == 0;
        }
        // White (entry 0) and the square (entry 3) cover the whole image; every other shape
        // shows somewhere and leaves its corners clear.
        if (i == 0 || i == 3) {
            EXPECT_EQ(opaque, 64 * 64);
        } else {
            EXPECT_LT(clear, 64 * 64);
            EXPECT_EQ(AlphaAt(entry, 0, 0), 0);
        }
    }
    EXPECT_EQ(AlphaAt(RomDisk::Load(2), 32, 32), 0xFF);
    EXPECT_EQ(AlphaAt(RomDisk::Load(2), 0, 0), 0);
    EXPECT_EQ(RomDisk::Load(17), nullptr);
}

// The default cursor (entry 16) is a 64 x 64 PNG: a white arrow edged in black whose tip, the
// hot spot, is the image's centre, since the cursor quad is drawn centred on the mouse.
TEST(StartupRomDisk, TheCursorEntryIsAPNGArrowWithItsTipAtTheCentre)
{
    RomDisk::Init(RomDisk::BuiltinTable());
    const uint8_t* entry = RomDisk::Load(16);
    ASSERT_NE(entry, nullptr);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, entry, RomDisk::Size(16))) << image.message;
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 64u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(64 * 64 * 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
    auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * 64 + x) * 4]; };
    // Nothing up or left of the tip; white inside the arrow below and right of it; a black edge.
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(20, 20)[3], 0);
    EXPECT_EQ(at(63, 63)[3], 0);
    EXPECT_EQ(at(33, 40)[0], 0xFF);
    EXPECT_EQ(at(33, 40)[3], 0xFF);
    EXPECT_EQ(at(31, 40)[0], 0x00);
    EXPECT_EQ(at(31, 40)[3], 0xFF);
    EXPECT_EQ(at(32, 32)[3], 0xFF);
    int white = 0, black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (at(x, y)[3] != 0xFF) continue;
            EXPECT_GE(x, 31);
            EXPECT_GE(y, 31);
            (at(x, y)[0] == 0xFF ? white : black)++;
        }
    EXPECT_GT(white, 80);
    EXPECT_GT(black, 40);
}

}  // namespace
