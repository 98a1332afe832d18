// Skeleton sprites read from an atlas and JSON file pair and the page image files beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include "skeleton_writer.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "support/temp_dirs.h"

namespace {

const char kJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
  "skins": [{"name": "default", "attachments": {"s": {"r": {}}}}]})";

std::string RawImage(uint32_t w, uint32_t h)
{
    std::string bytes = "RAW ";
    for (uint32_t v : {w, h, 0u})
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    for (uint32_t i = 0; i < w * h * 4; ++i) bytes += static_cast<char>(i * 7);
    return bytes;
}

TEST(SkeletonFiles, PagesReadTheirImageFilesBesideTheAtlas)
{
    testsupport::SandboxedSaveArea areas;
    const std::string folder = areas.Bundle() + "/art/";
    std::filesystem::create_directories(folder);
    // The atlas declares 8 × 8; the image file says 2 × 3, and its 24 texels start at byte 16.
    testsupport::WriteText(folder + "one.raw", RawImage(2, 3));
    testsupport::WriteText(folder + "two.raw", "RAW \x09");  // cut short: no texture
    ASSERT_TRUE(vxdf::WriteSkeletonFiles(folder, "hero", "page one.raw 8 8\nregion r 0 0 2 3 0 0 0 0 0\npage two.raw 4 4\n",
                                         kJson));
    CSkeletonSprite sprite("art/hero.json", -1);
    ASSERT_TRUE(sprite.HasData());
    const spAtlasPage* first = sprite.m_pAtlas->pages;
    EXPECT_EQ(first->width, 2);
    EXPECT_EQ(first->height, 3);
    EXPECT_EQ(sprite.GetNumAtlasTextures(), 2);
    EXPECT_EQ(first->next->rendererObject, nullptr);
    const int texture = sprite.GetAtlasTextureID(0);
    EXPECT_NE(texture, -1);
    // Pages past the last, and pages 0 or below, answer the first page's texture.
    for (int page : {-3, 0, 2, 5}) EXPECT_EQ(sprite.GetAtlasTextureID(page), texture) << page;
    EXPECT_EQ(sprite.GetAtlasTextureID(1), -1);
}

TEST(SkeletonFiles, AMissingFileBuildsNothing)
{
    testsupport::SandboxedSaveArea areas;
    std::filesystem::create_directories(areas.Bundle());
    testsupport::WriteText(areas.Bundle() + "/lone.json", kJson);
    CSkeletonSprite sprite("lone.json", -1);
    EXPECT_FALSE(sprite.HasData());
    EXPECT_EQ(sprite.GetAtlasTextureID(0), -1);
    EXPECT_EQ(sprite.GetNumAtlasTextures(), 0);
}

}  // namespace
