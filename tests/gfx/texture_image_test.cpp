/*
 * Texture pages made from image files held in memory are checked from header to GPU. Creating a
 * page reads only the file's header, the first bind decodes and uploads it, and a flush sends it
 * back to that state. Damaged, unknown and PVRTC files print a line at each bind and never upload.
 * PNGClaiming and Prefix build the damaged inputs, FromFile keeps each page so that TearDown frees
 * it, and ReadLevel reads what reached the GPU. RAW texels, size clamping in
 * CreateTextureFromData, image-store bytes, CPU-side data, ScaleTexture and every format the
 * data-file writer makes are checked the same way.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gfx/gl_context.h"
#include "image/image_readers.h"
#include "support/gl_recorder.h"
#include "texture_fixture.h"
#include "page_formats.h"

using namespace texturetest;

using TexturePages = TextureFixture;

namespace {

// A PNG whose header claims another size (CRC kept valid, so only the size is wrong).
std::vector<uint8_t> PNGClaiming(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> bytes = PNGBytes(Gradient(2, 2), 2, 2);
    // PNG stores its integers big-endian, so the highest byte goes first.
    const auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // The header chunk's data starts at 16: 8 signature bytes, 4 of length and 4 of type; the
    // width is at 16 and the height at 20.
    be32(16, w);
    be32(20, h);
    // The CRC covers the 4 type bytes and 13 data bytes, 17 bytes from offset 12, and sits right
    // after them at 29.
    be32(29, static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17)));
    return bytes;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t size)
{
    // Sizes are always smaller here, so this truncates the file.
    bytes.resize(size);
    return bytes;
}

}  // namespace

TEST_F(TexturePages, APNGPageIsDecodedOnlyAtItsFirstBindAndAgainAfterAFlush)
{
    const std::vector<uint8_t> rgba = Gradient(4, 2);
    ImageInfo info;
    testsupport::GLRecorder rec;
    Texture* page = FromFile(PNGBytes(rgba, 4, 2), &info);
    // The recorder counts uploads; creation must make none.
    EXPECT_EQ(rec.Count(VXGL_TexImage2D), 0) << "creation reads the header only";
    // A textureName of -1 means no GL texture exists yet.
    EXPECT_EQ(page->textureName, -1);
    EXPECT_EQ(page->flags & eTF_Ready, 0u);
    EXPECT_EQ((std::vector<int>{info.width, info.height, info.bitsPerTexel, info.format}),
              (std::vector<int>{4, 2, 32, eTextureFormat_A8R8G8B8}));

    Graphics::SetTexture(0, page);
    ASSERT_NE(page->textureName, -1);
    EXPECT_NE(page->flags & eTF_Ready, 0u);
    EXPECT_EQ(ReadLevel(page, 0), rgba);

    // Flushing drops the GL copy and clears eTF_Ready, so the next bind decodes the file again.
    Graphics::FlushTexture(page);
    EXPECT_EQ(page->textureName, -1);
    EXPECT_EQ(page->flags & eTF_Ready, 0u);
    rec.Clear();
    Graphics::SetTexture(0, page);
    EXPECT_GE(rec.Count(VXGL_TexImage2D), 1) << "decoded and uploaded again";
    EXPECT_EQ(ReadLevel(page, 0), rgba);
}

TEST_F(TexturePages, DamagedImagesGetAClearErrorAtEachBindAndNoUpload)
{
    const std::vector<uint8_t> png = PNGBytes(Gradient(4, 4), 4, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* atCreation;  // a line printed when the header is read
        const char* atBind;      // a line printed at every bind
        // Only the PNG cut inside its data keeps an intact header, so it is the only page believed
        // to be 4 wide; all the others stay at 0.
        int width = 0;           // believed from the header
    };
    const Case cases[] = {
        {"PNG cut inside its header", Prefix(png, 20), "getTextureInfo :: a PNG error occured\n",
         "LoadTextureFromPNG :: a PNG error occured\n"},
        {"PNG cut inside its data", Prefix(png, png.size() - 20), "", "LoadTextureFromPNG :: a PNG error occured\n", 4},
        {"PNG claiming a zero width", PNGClaiming(0, 2), "getTextureInfo :: a PNG error occured\n",
         "LoadTextureFromPNG :: a PNG error occured\n"},
        {"PNG claiming an absurd size", PNGClaiming(0x7FFFFFFF, 0x7FFFFFFF), "getTextureInfo :: a PNG error occured\n",
         "LoadTextureFromPNG :: a PNG error occured\n"},
        {"RAW claiming more than it holds", RawBytes(64, 64, 0, 100),
         "RAW image: its header claims 64 x 64 texels (16384 bytes) but it holds 100 bytes of texels\n",
         "RAW image: its header claims 64 x 64 texels (16384 bytes) but it holds 100 bytes of texels\n"},
        {"RAW 4-4-4-4 claiming gigabytes", RawBytes(30000, 30000, 1, 8),
         "RAW image: its header claims 30000 x 30000 texels (1800000000 bytes) but it holds 8 bytes of texels\n", "RAW"},
        {"RAW of zero width", RawBytes(0, 4, 0, 64), "RAW image: its header gives the size 0 x 4\n", "RAW"},
        {"RAW of negative height", RawBytes(4, -1, 0, 64), "RAW image: its header gives the size 4 x -1\n", "RAW"},
        {"RAW cut inside its header", Prefix(RawBytes(2, 2, 0, 16), 10),
         "RAW image: 10 bytes cannot hold its 16-byte header\n", "RAW"},
        {"PVR cut inside its header", Prefix(PVRBytes(8, 8), 49), "PVR image: 49 bytes cannot hold its 52-byte header\n",
         "PVR"},
        {"unknown kind", {'a', 'b', 'c', 'd', 'e', 'f'}, "", "FAILED: Unknown texture format. 64636261\n"},
        {"empty block", {0}, "", "FAILED: Unknown texture format. 00000000\n"},
    };
    Graphics::SetTexture(0, nullptr);  // the blank texture's copy, which binds of the pages lean on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        Texture* page = FromFile(c.bytes);
        const std::string created = testing::internal::GetCapturedStdout();
        EXPECT_NE(created.find(c.atCreation), std::string::npos) << created;
        EXPECT_EQ(page->width, c.width);
        // A failed decode is retried and fails again at every bind, and eTF_Ready is set even
        // though nothing was uploaded.
        for (int attempt = 0; attempt < 2; ++attempt) {
            testsupport::GLRecorder rec;
            testing::internal::CaptureStdout();
            Graphics::SetTexture(0, page);
            const std::string bound = testing::internal::GetCapturedStdout();
            EXPECT_NE(bound.find(c.atBind), std::string::npos) << bound;
            EXPECT_EQ(rec.Count(VXGL_TexImage2D), 0);
            EXPECT_EQ(page->textureName, -1);
            EXPECT_NE(page->flags & eTF_Ready, 0u) << "an attempt counts";
        }
    }
}

TEST_F(TexturePages, APVRPageIsSizedFromItsHeaderButNeverUploaded)
{
    ImageInfo info;
    Texture* page = FromFile(PVRBytes(32, 16), &info);
    // PVRBytes puts the height at offset 4 and the width at 8; the header gives 32 x 16 and format
    // 6.
    EXPECT_EQ((std::vector<int>{info.width, info.height, info.format}), (std::vector<int>{32, 16, 6}));
    testing::internal::CaptureStdout();
    Graphics::SetTexture(0, page);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PVR image (32 x 16): PVRTC pages cannot be decoded on this platform; it is not drawn\n");
    EXPECT_EQ(page->textureName, -1);
}

TEST_F(TexturePages, RawPagesUploadTheirTexelsAsTheirHeaderSays)
{
    std::vector<uint8_t> rgba8 = RawBytes(2, 2, 0, 16);
    // Texels 0, 10, ..., 150 are distinct, so an upload that reorders them would show in the
    // readback.
    for (int i = 0; i < 16; ++i) rgba8[16 + i] = static_cast<uint8_t>(i * 10);
    ImageInfo info;
    Texture* page = FromFile(rgba8, &info);
    EXPECT_EQ((std::vector<int>{info.width, info.height, info.bitsPerTexel, info.format}),
              (std::vector<int>{2, 2, 32, eTextureFormat_A8R8G8B8}));
    Graphics::SetTexture(0, page);
    EXPECT_EQ(ReadLevel(page, 0), std::vector<uint8_t>(rgba8.begin() + 16, rgba8.end()));
    EXPECT_NE(page->flags & eTF_RGBA8Full, 0u);

    // Kind 1 is read as 16-bit 4-4-4-4 texels, 2 bytes each, so a 2 x 1 page holds 4 bytes.
    Texture* small = FromFile(RawBytes(2, 1, 1, 4), &info);
    EXPECT_EQ((std::vector<int>{info.bitsPerTexel, info.format}), (std::vector<int>{16, eTextureFormat_A4R4G4B4}));
    Graphics::SetTexture(0, small);
    // Each texel is the 16-bit word 0x8080: red 8, green 0, blue 8, alpha 0.
    EXPECT_EQ(ReadLevel(small, 0), (std::vector<uint8_t>{0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0}));
    // eTF_RGBA8Full is only set for 32-bit pages.
    EXPECT_EQ(small->flags & eTF_RGBA8Full, 0u);
}

TEST_F(TexturePages, CreatingFromDataClampsTheSizeOnlyWithoutNonPowerOfTwoSupport)
{
    // The two globals changed below are saved here and restored after the loop so that later tests
    // see their own values.
    const bool npot = g_SupportNPOT;
    const int maxSize = MAX_TEXTURE_SIZE;
    MAX_TEXTURE_SIZE = 2048;
    const std::vector<uint8_t> texels(4096 * 4, 0x40);
    for (bool support : {false, true}) {
        g_SupportNPOT = support;
        ImageInfo info;
        Texture* texture = Keep(Graphics::CreateTextureFromData(texels.data(), static_cast<int>(texels.size()), 4096, 1,
                                                                &info, eTextureFormat_A8R8G8B8));
        EXPECT_EQ(info.width, support ? 4096 : 2048);
        EXPECT_EQ(texture->width, info.width);
        // The last byte of the first row, at width x 4 - 1, must hold source data whether or not
        // the width was clamped.
        EXPECT_EQ(texture->pixels[info.width * 4 - 1], 0x40);
    }
    g_SupportNPOT = npot;
    MAX_TEXTURE_SIZE = maxSize;

    ImageInfo info;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    Keep(Graphics::CreateTextureFromData(bytes, 4, 2, 2, &info, 7));
    EXPECT_EQ(info.bitsPerTexel, 8) << "formats outside the table count one byte";
}

TEST_F(TexturePages, AnImageInTheImageStoreIsNotFreedWithItsTexture)
{
    static std::vector<uint8_t> store = RawBytes(1, 1, 0, 4);
    // The store is static so that this capture-free lambda can name it; the hook is cleared
    // afterwards so later tests free their blocks as usual.
    g_pMemoryInImageStore = [](const void* p) { return p == store.data(); };
    Texture* page = Graphics::CreateTextureFromFile(store.data(), static_cast<int>(store.size()), nullptr, 6, true);
    Graphics::SetTexture(0, page);
    Graphics::FreeTexture(page);  // freeing the store's bytes would be caught by the sanitizer
    g_pMemoryInImageStore = nullptr;
    EXPECT_EQ(std::memcmp(store.data(), "RAW ", 4), 0);
}

TEST_F(TexturePages, CPUSideDataOfEachKind)
{
    const std::vector<uint8_t> rgba = Gradient(3, 2);
    Texture* png = FromFile(PNGBytes(rgba, 3, 2));
    Texture* raw = FromFile(RawBytes(1, 1, 0, 4));
    Texture* raw4444 = FromFile(RawBytes(1, 1, 1, 2));
    Texture* unknown = FromFile({'?', '?', '?', '?'});
    bool flags[4] = {};
    int w = 0, h = 0;
    // For a PNG the decoded pixels come back and the first flag is set; the remaining flags and
    // the size are set as checked below.
    uint8_t* pixels = _GetCPUSideTextureData(png, &flags[0], &flags[1], &flags[2], &flags[3], &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + rgba.size()), rgba);
    EXPECT_EQ((std::vector<int>{w, h, flags[0], flags[1], flags[2], flags[3]}), (std::vector<int>{3, 2, 1, 0, 0, 0}));
    FreePNGFile();

    // RAW texels are returned in place, 16 bytes past the start of the file, just after its
    // header.
    EXPECT_EQ(_GetCPUSideTextureData(raw, &flags[0], &flags[1], &flags[2], &flags[3]), raw->imageFile + 16);
    EXPECT_FALSE(flags[0] || flags[1] || flags[2] || flags[3]) << "RAW texels are not freed";
    // 4-4-4-4 RAW data gives no CPU-side pixels.
    EXPECT_EQ(_GetCPUSideTextureData(raw4444, &flags[0], &flags[1], &flags[2], &flags[3]), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(_GetCPUSideTextureData(unknown, &flags[0], &flags[1], &flags[2], &flags[3]), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FAILED\n");
}

TEST(ScaleTexture, NearestNeighbourInFixedPointSteps)
{
    const uint32_t row[4] = {1, 2, 3, 4};
    uint32_t halved[2] = {};
    testing::internal::CaptureStdout();
    // The arguments are destination width, height and pixels, then the source's; halving 4 texels
    // picks source positions 0 and 2.
    ScaleTexture(2, 1, halved, 4, 1, row);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ScaleTexture( 2, 1, 0x", 0), 0u);
    EXPECT_EQ((std::vector<uint32_t>(halved, halved + 2)), (std::vector<uint32_t>{1, 3}));

    const uint32_t square[4] = {1, 2, 3, 4};  // 2 x 2
    uint32_t grown[3 * 3] = {};
    testing::internal::CaptureStdout();
    ScaleTexture(3, 3, grown, 2, 2, square);
    testing::internal::GetCapturedStdout();
    // step 2/3 in 16.16: positions 0, 0.67, 1.33 pick source 0, 0, 1
    EXPECT_EQ((std::vector<uint32_t>(grown, grown + 9)), (std::vector<uint32_t>{1, 1, 2, 1, 1, 2, 3, 3, 4}));
}

namespace {

struct PageFormat {
    const char* name;
    // Encodes RGBA pixels of the given size into the bytes of one page file.
    std::vector<uint8_t> (*encode)(const uint8_t* rgba, int w, int h);
    int tolerance;  // per channel; JPEG is lossy
    bool opaque;    // the format drops alpha
};

// Adapts the encoder to the three-argument form of PageFormat::encode, passing 100 as its last
// argument.
std::vector<uint8_t> JPEGPage(const uint8_t* rgba, int w, int h)
{
    return vxdf::EncodeJPEGPage(rgba, w, h, 100);
}

std::vector<uint8_t> RAWPage(const uint8_t* rgba, int w, int h)
{
    return vxdf::EncodeRAWPage(rgba, w, h);
}

}  // namespace

// Every page format the data-file writer makes decodes at first bind to the pixels it was made of.
TEST_F(TexturePages, EveryWrittenPageFormatDecodesToItsPixelsAtFirstBind)
{
    const int w = 16, h = 8;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red steps by 16 across x, green by 32 down y (at most 224 at y = 7), blue is fixed,
            // and column 0 is fully transparent so that alpha is checked too.
            uint8_t* p = &rgba[(y * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 32);
            p[2] = 128;
            p[3] = static_cast<uint8_t>(x == 0 ? 0 : 255);
        }
    }
    const PageFormat formats[] = {
        {"PNG", &vxdf::EncodePNGPage, 0, false},
        {"QOI", &vxdf::EncodeQOIPage, 0, false},
        {"QOI bzip2", &vxdf::EncodeQOIBz2Page, 0, false},
        {"GIF", &vxdf::EncodeGIFPage, 0, false},
        {"JPEG", &JPEGPage, 16, true},
        {"RAW", &RAWPage, 0, false},
    };
    for (const PageFormat& f : formats) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> bytes = f.encode(rgba.data(), w, h);
        ASSERT_FALSE(bytes.empty());
        Texture* page = FromFile(bytes);
        ASSERT_EQ(page->textureName, -1) << "nothing is decoded before the first bind";
        Graphics::SetTexture(0, page);
        ASSERT_NE(page->textureName, -1);
        int gw = 0, gh = 0;
        const std::vector<uint8_t> got = ReadLevel(page, 0, &gw, &gh);
        ASSERT_EQ(gw, w);
        ASSERT_EQ(gh, h);
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // For a format that drops alpha, alpha must read back as 255 and is left out of the
            // worst difference.
            if (f.opaque && i % 4 == 3) {
                EXPECT_EQ(got[i], 255);
                continue;
            }
            // A fully transparent GIF pixel keeps no colour.
            if (std::string(f.name) == "GIF" && rgba[i - i % 4 + 3] == 0 && i % 4 != 3) continue;
            // Tracks the largest difference on any channel; only JPEG is allowed any, up to 16.
            worst = std::max(worst, std::abs(got[i] - rgba[i]));
        }
        EXPECT_LE(worst, f.tolerance);
        // Stage 0 goes back to the blank texture before the next format's page is bound.
        Graphics::SetTexture(0, nullptr);
    }
}
