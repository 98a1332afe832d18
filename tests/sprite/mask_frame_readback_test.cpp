// A sprite frame read back from its texture page into a bitmap of the whole frame: the trimmed
// image lands at its offset, the rest of the frame is clear, and the mask and box follow it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "draw/draw_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/bitmap32.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "support/temp_dirs.h"

namespace {

class FrameReadBack : public DrawTarget {};

TEST_F(FrameReadBack, ATrimmedFrameComesBackAtItsOffsetInAClearFrame)
{
    testsupport::TempDir dir;
    const std::string file = dir.Path() + "/page.png";
    // A 16 x 16 page: red, with a green 8 x 8 quadrant at its top right.
    ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                                      "im = Image.new('RGBA', (16, 16), (255, 0, 0, 255))\n"
                                      "im.paste((0, 255, 0, 255), (8, 0, 16, 8))\nim.save('" + file +
                                      "')\nprint('ok')\""),
              "ok\n");
    const std::string bytes = testsupport::ReadText(file);
    void* image = MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false);
    std::memcpy(image, bytes.data(), bytes.size());
    const int page = GR_Texture_Create_From_File(image, static_cast<int>(bytes.size()));
    ASSERT_GE(page, 0);
    // The green quadrant, trimmed into a 12 x 12 frame at (2, 3).
    VXTPageEntry entry{8, 0, 8, 8, 2, 3, 8, 8, 12, 12, static_cast<int16_t>(page)};
    VXTPageEntry* frames[1] = {&entry};

    CSprite sprite;
    sprite.m_kind = SPRITE_KIND_BITMAP;
    sprite.m_numb = 1;
    sprite.m_width = sprite.m_height = 12;
    sprite.m_ppTPE = frames;

    CBitmap32* frame = sprite.GenerateBitmapDataForFrame(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetWidth(), 12);
    ASSERT_EQ(frame->GetHeight(), 12);
    int length = 0;
    const uint32_t* pixels = frame->GetData(&length);
    ASSERT_EQ(length, 12 * 12 * 4);
    int green = 0, clear = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = pixels[y * 12 + x];
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 11;
            if (inside) {
                EXPECT_EQ(p >> 24, 0xFFu) << x << "," << y;
                green += (p & 0x00FFFFFFu) == 0x0000FF00u;
            } else {
                clear += (p >> 24) == 0;
            }
        }
    EXPECT_EQ(green, 64) << "every texel of the trimmed image, none of the red around it on the page";
    EXPECT_EQ(clear, 144 - 64);
    float* box = frame->BoundingBox();
    EXPECT_EQ(box[0], 2.0f);
    EXPECT_EQ(box[1], 3.0f);
    EXPECT_EQ(box[2], 9.0f);
    EXPECT_EQ(box[3], 10.0f);
    MemoryManager::Free(box);
    delete frame;
    sprite.m_ppTPE = nullptr;
    GR_Texture_Free(page);
}

}  // namespace
