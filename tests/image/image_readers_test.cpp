// The readers against an outside decoder (PIL) on fixtures it writes, the QOI variant against an
// independent Python encoder and decoder, the PNG writer against pngcheck, and damaged images.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "image/image_oracle.h"
#include "image/image_readers.h"
#include "page_formats.h"
#include "platform/job_manager.h"
#include "platform/memory_manager.h"
#include "support/file_size_limit.h"
#include "support/temp_dirs.h"

namespace {

using imagetest::Image;
using imagetest::ReadBytes;
using imagetest::ReadRGBA;

// The four decoders the tests drive; QOI covers both the plain fioq page and the bzip2-packed 2zoq
// page.
enum class Format { PNG, JPEG, GIF, QOI };

// Chosen by suffix; any other name, such as py.fioq or ours.2zoq, is read as QOI.
Format FormatOf(const std::string& name)
{
    if (name.ends_with(".png")) return Format::PNG;
    if (name.ends_with(".jpg")) return Format::JPEG;
    if (name.ends_with(".gif")) return Format::GIF;
    return Format::QOI;
}

// Decodes with the format's synchronous reader and releases the reader's block.
Image Decode(Format format, const std::vector<uint8_t>& data, bool fill = false)
{
    // Starts at -1 by -1, so a reader that fails before writing a size leaves that mark.
    Image image;
    const int length = static_cast<int>(data.size());
    uint8_t* pixels = nullptr;
    // fill reaches only the GIF reader.
    switch (format) {
    case Format::PNG: pixels = ReadPNGFile(data.data(), length, &image.width, &image.height, false); break;
    case Format::JPEG: pixels = ReadJPEGFile(data.data(), length, &image.width, &image.height, false); break;
    case Format::GIF: pixels = ReadGIFFile(data.data(), length, &image.width, &image.height, false, fill); break;
    case Format::QOI: pixels = ReadQOIFFile(data.data(), length, &image.width, &image.height, false); break;
    }
    // Pixels are copied only on success, so a failed decode gives an empty vector, which the
    // damaged-image cases check.
    if (pixels != nullptr) image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
    // The PNG reader keeps its current decode until FreePNGFile, as
    // CurrentDecodeIsReturnedUntilFreed shows; the other readers return a block for
    // MemoryManager::Free.
    if (format == Format::PNG)
        FreePNGFile();
    else
        MemoryManager::Free(pixels);
    return image;
}

// Largest channel difference, or -1 when the sizes differ. Colour channels of pixels that are
// transparent in the expectation are not compared (decoders differ in what they keep there).
int MaxDifference(const Image& got, const Image& want)
{
    // Checked first so the loop below never indexes past either buffer.
    if (got.width != want.width || got.height != want.height || got.pixels.size() != want.pixels.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < want.pixels.size(); i += 4)
        for (size_t c = 0; c < 4; ++c) {
            // A transparent expected pixel has only its alpha compared.
            if (c < 3 && want.pixels[i + 3] == 0) continue;
            // The uint8_t operands promote to int, so the difference can go negative before abs.
            worst = std::max(worst, std::abs(got.pixels[i + c] - want.pixels[i + c]));
        }
    return worst;
}

class OracleFixtures : public ::testing::Test {
protected:
    // The oracle runs once for the whole suite and writes every fixture into one shared directory;
    // without its closing "done" the setup fails.
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        ASSERT_NE(imagetest::RunOracle("fixtures '" + dir_->Path() + "'").find("done"), std::string::npos);
    }
    // Frees the shared directory object after the suite's last test.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Path(const std::string& name) { return dir_->Path() + "/" + name; }
    static testsupport::TempDir* dir_;
};
testsupport::TempDir* OracleFixtures::dir_ = nullptr;

// JPEG decoders may round the colour conversion and upsampling differently: within 1 of 255.
TEST_F(OracleFixtures, ReadersDecodeAsPILDoes)
{
    const struct {
        const char* name;
        int tolerance;
    } cases[] = {
        {"grey.png", 0},       {"grey_alpha.png", 0}, {"rgb.png", 0},         {"palette_trns.png", 0},
        {"rgba16.png", 0},     {"interlaced.png", 0}, {"grey.jpg", 1},        {"colour.jpg", 1},
        {"opaque.gif", 0},     {"transparent.gif", 0}, {"local_table.gif", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image want = ReadRGBA(Path(c.name) + ".rgba");
        // A width of -1 means the oracle wrote no expectation for this fixture.
        ASSERT_GT(want.width, 0);
        const Image got = Decode(FormatOf(c.name), ReadBytes(Path(c.name)));
        const int difference = MaxDifference(got, want);
        // -1 from MaxDifference means the sizes disagree; the decoded size is printed to show how.
        EXPECT_GE(difference, 0) << got.width << "x" << got.height;
        EXPECT_LE(difference, c.tolerance);
    }
}

TEST_F(OracleFixtures, HeaderReadersReportTheSize)
{
    int w = 0, h = 0;
    const auto png = ReadBytes(Path("interlaced.png"));
    EXPECT_TRUE(ReadPNGFileHeader(png.data(), static_cast<int>(png.size()), &w, &h, false));
    // Width and height packed as w * 1000 + h, 13011 for the 13 x 11 interlaced image.
    EXPECT_EQ(w * 1000 + h, 13 * 1000 + 11);
    const auto jpg = ReadBytes(Path("colour.jpg"));
    EXPECT_TRUE(ReadJPEGFileHeader(jpg.data(), static_cast<int>(jpg.size()), &w, &h, false));
    EXPECT_EQ(w * 1000 + h, 32 * 1000 + 24);
    const auto gif = ReadBytes(Path("opaque.gif"));
    EXPECT_TRUE(ReadGIFFileHeader(gif.data(), static_cast<int>(gif.size()), &w, &h, false));
    EXPECT_EQ(w * 1000 + h, 23 * 1000 + 17);
    testing::internal::CaptureStdout();
    // A JPEG given to the PNG header reader prints "Not a PNG" and sets the width to -1.
    EXPECT_FALSE(ReadPNGFileHeader(jpg.data(), static_cast<int>(jpg.size()), &w, &h, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a PNG\n");
    EXPECT_EQ(w, -1);
}

TEST_F(OracleFixtures, GIFWithoutControlExtensionIsOpaque)
{
    const Image got = Decode(Format::GIF, ReadBytes(Path("opaque.gif")));
    ASSERT_FALSE(got.pixels.empty());
    // Alpha bytes start at index 3 and come every fourth byte.
    for (size_t i = 3; i < got.pixels.size(); i += 4) ASSERT_EQ(got.pixels[i], 255) << i;
}

// A GIF of one opaque red, one transparent and one opaque blue pixel, made by the page writer.
std::vector<uint8_t> RedGapBlue()
{
    // The middle pixel is fully transparent, its colour zeroed.
    const uint8_t rgba[] = {200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 100, 255};
    return vxdf::EncodeGIFPage(rgba, 3, 1);
}

TEST(GIFReader, FillGivesTransparentPixelsTheirNeighboursColour)
{
    const Image plain = Decode(Format::GIF, RedGapBlue());
    const Image filled = Decode(Format::GIF, RedGapBlue(), true);
    ASSERT_EQ(plain.pixels.size(), 12u);
    ASSERT_EQ(filled.pixels.size(), 12u);
    // Index 7 is the middle pixel's alpha.
    EXPECT_EQ(plain.pixels[7], 0);
    const std::vector<uint8_t> middle(filled.pixels.begin() + 4, filled.pixels.begin() + 8);
    // The middle takes the average of red (200, 0, 0) and blue (0, 0, 100), which is (100, 0, 50),
    // and stays transparent.
    EXPECT_EQ(middle, (std::vector<uint8_t>{100, 0, 50, 0}));
}

TEST(GIFReader, NoColourTableGivesTransparentBlack)
{
    std::vector<uint8_t> gif = RedGapBlue();
    // Byte 10 holds the screen flags: bit 0x80 says a global table follows, and the table is 3 <<
    // (low three bits + 1) bytes.
    ASSERT_TRUE(gif[10] & 0x80);
    const size_t table = 3u << ((gif[10] & 7) + 1);
    // Keeps only the colour-resolution bits, dropping the table flag, sort flag and size; the
    // table itself is then cut out after the 13 bytes of header and screen.
    gif[10] &= 0x70;
    gif.erase(gif.begin() + 13, gif.begin() + 13 + static_cast<long>(table));
    const Image got = Decode(Format::GIF, gif);
    // With no table every pixel, opaque or not, decodes as transparent black.
    EXPECT_EQ(got.pixels, std::vector<uint8_t>(12, 0));
}

TEST(GIFReader, FirstImageSmallerThanTheScreenStaysInsideIt)
{
    // Screen 3 x 1, the only image 1 x 1 at x = 2 (a screen of 4 would put it past the edge).
    std::vector<uint8_t> gif = RedGapBlue();
    const uint8_t one[] = {0, 0, 100, 255};
    // A 1 x 1 page of opaque blue whose screen is then widened to 3.
    const std::vector<uint8_t> small = vxdf::EncodeGIFPage(one, 1, 1);
    gif = small;
    gif[6] = 3;  // screen width
    // Image descriptor: after header, screen, table and the control extension.
    const size_t at = 13 + (3u << ((gif[10] & 7) + 1)) + 8;
    ASSERT_EQ(gif[at], 0x2C);
    // Byte at + 1 is the low byte of the image's left edge; left 2 on a screen 3 wide fills only
    // the last pixel.
    gif[at + 1] = 2;  // left
    const Image got = Decode(Format::GIF, gif);
    ASSERT_EQ(got.width, 3);
    EXPECT_EQ(got.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 255}));
    // A 1-pixel image at left 7 covers no screen pixel, so all 12 bytes stay zero.
    gif[at + 1] = 7;  // wholly off the screen
    EXPECT_EQ(Decode(Format::GIF, gif).pixels, std::vector<uint8_t>(12, 0));
}

// --- The QOI variant ---

class QOIOracle : public ::testing::Test {
protected:
    // A fresh directory for each test.
    testsupport::TempDir dir;
};

TEST_F(QOIOracle, PythonPagesOfEveryChunkKindDecode)
{
    const std::string used = imagetest::RunOracle("qoi-make '" + dir.Path() + "'");
    // The oracle prints the chunk kinds it used, sorted and space-separated; all seven must appear
    // so the reader has met each.
    EXPECT_NE(used.find("colour diff diff4 index long run luma run"), std::string::npos) << used;
    const Image want = ReadRGBA(dir.Path() + "/py.rgba");
    ASSERT_GT(want.width, 0);
    for (const char* name : {"py.fioq", "py.2zoq"}) {
        SCOPED_TRACE(name);
        const Image got = Decode(Format::QOI, ReadBytes(dir.Path() + "/" + name));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // Both pages must reproduce the oracle's pixels byte for byte.
        EXPECT_TRUE(got.pixels == want.pixels);
    }
}

TEST_F(QOIOracle, OurPagesDecodeInPythonAndHere)
{
    // Only the oracle's source image, py.rgba, is used here.
    imagetest::RunOracle("qoi-make '" + dir.Path() + "'");
    const Image source = ReadRGBA(dir.Path() + "/py.rgba");
    ASSERT_GT(source.width, 0);
    // Our encoders' pages go to the Python decoder and to our reader, and both must give back the
    // source exactly.
    const auto plain = vxdf::EncodeQOIPage(source.pixels.data(), source.width, source.height);
    const auto packed = vxdf::EncodeQOIBz2Page(source.pixels.data(), source.width, source.height);
    testsupport::WriteText(dir.Path() + "/ours.fioq", std::string(plain.begin(), plain.end()));
    testsupport::WriteText(dir.Path() + "/ours.2zoq", std::string(packed.begin(), packed.end()));
    imagetest::RunOracle("qoi-decode '" + dir.Path() + "/ours.fioq' '" + dir.Path() + "/ours.2zoq'");
    for (const char* name : {"ours.fioq", "ours.2zoq"}) {
        SCOPED_TRACE(name);
        const Image python = ReadRGBA(dir.Path() + "/" + name + ".rgba");
        EXPECT_TRUE(python.pixels == source.pixels);
        EXPECT_TRUE(Decode(Format::QOI, ReadBytes(dir.Path() + "/" + name)).pixels == source.pixels);
    }
}

// A 12-byte header: four magic bytes, width and height as 16-bit little-endian values and a zero
// 32-bit size field, then the chunks as given.
std::vector<uint8_t> QOIPage(const char* magic, int width, int height, std::vector<uint8_t> chunks)
{
    std::vector<uint8_t> page(magic, magic + 4);
    page.insert(page.end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                             static_cast<uint8_t>(height >> 8), 0, 0, 0, 0});
    page.insert(page.end(), chunks.begin(), chunks.end());
    return page;
}

// The outer width and height are set apart from the inner page's, so a case can make them
// disagree.
std::vector<uint8_t> Bz2Page(const std::vector<uint8_t>& inner, int width, int height)
{
    std::vector<uint8_t> page = QOIPage("2zoq", width, height, {});
    const uint32_t size = static_cast<uint32_t>(inner.size());
    // Bytes 8 to 11 hold the inner page's length, as the oracle's decoder asserts.
    std::memcpy(page.data() + 8, &size, 4);
    // The bzip2 output buffer gets 600 bytes of headroom, and the call shrinks packedLength to the
    // bytes it wrote.
    unsigned packedLength = static_cast<unsigned>(inner.size() + 600);
    std::vector<uint8_t> packed(packedLength);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedLength,
                             const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                             static_cast<unsigned>(inner.size()), 9, 0, 0);
    page.insert(page.end(), packed.begin(), packed.begin() + packedLength);
    return page;
}

TEST(QOIReader, EdgeCases)
{
    // 1111 1110: red, green, blue bytes; then a run of 0 writes the pixel once more.
    const auto runZero = QOIPage("fioq", 2, 1, {0xFE, 9, 8, 7, 0x40});
    EXPECT_EQ(Decode(Format::QOI, runZero).pixels, (std::vector<uint8_t>{9, 8, 7, 255, 9, 8, 7, 255}));
    // A run past the last pixel stops there.
    const auto longRun = QOIPage("fioq", 2, 1, {0x7F, 0xFF});
    EXPECT_EQ(Decode(Format::QOI, longRun).pixels, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));

    int w = 5, h = 5;
    // Eleven bytes, one short of the header.
    const std::vector<uint8_t> eleven(runZero.begin(), runZero.begin() + 11);
    EXPECT_EQ(ReadQOIFFile(eleven.data(), 11, &w, &h, false), nullptr);
    auto otherMagic = runZero;
    otherMagic[0] = 'x';
    EXPECT_EQ(ReadQOIFFile(otherMagic.data(), static_cast<int>(otherMagic.size()), &w, &h, false), nullptr);
    // A failed read leaves w and h at 5 and 5.
    EXPECT_EQ(w * 10 + h, 55);  // untouched
    // With no preallocated block the read gives null.
    EXPECT_EQ(ReadQOIFFilePreallocated(runZero.data(), static_cast<int>(runZero.size()), &w, &h, nullptr, false), nullptr);

    const uint8_t any[8] = {1, 2, 3, 4, 0x34, 0x12, 0x02, 0x01};
    // The header reader takes any magic and reads the two little-endian sizes from bytes 4 to 7.
    EXPECT_TRUE(ReadQOIFFileHeader(any, 8, &w, &h, false));
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(h, 0x0102);

    // The same chunks wrapped in a 2zoq page decode to the same pixels.
    EXPECT_EQ(Decode(Format::QOI, Bz2Page(runZero, 2, 1)).pixels, (std::vector<uint8_t>{9, 8, 7, 255, 9, 8, 7, 255}));
    auto notPlain = runZero;
    // The inner magic becomes "fxoq", which is no plain page.
    notPlain[1] = 'x';
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Decode(Format::QOI, Bz2Page(notPlain, 2, 1)).pixels.empty());
    // The inner page is larger than the block sized from the outer header.
    EXPECT_TRUE(Decode(Format::QOI, Bz2Page(QOIPage("fioq", 4, 4, {0x40 | 15}), 2, 1)).pixels.empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("holds no plain page"), std::string::npos) << out;
    EXPECT_NE(out.find("size differs"), std::string::npos) << out;
}

// --- PNG: the current decode, texture scale, halving ---

std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Deterministic bytes, i * 37 + (i / 4) * 11 kept to the low 8 bits, so neighbouring channels
    // and pixels differ.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 4 * 11);
    return pixels;
}

std::vector<uint8_t> PNGPage(int width, int height)
{
    const auto pixels = Pattern(width, height);
    return vxdf::EncodePNGPage(pixels.data(), width, height);
}

TEST(PNGReader, CurrentDecodeIsReturnedUntilFreed)
{
    const auto first = PNGPage(5, 4), second = PNGPage(7, 2);
    int w = 0, h = 0;
    uint8_t* a = ReadPNGFile(first.data(), static_cast<int>(first.size()), &w, &h, false);
    ASSERT_NE(a, nullptr);
    // 5 x 4 x 4 = 80 bytes, the pattern exactly.
    EXPECT_EQ(std::vector<uint8_t>(a, a + 80), Pattern(5, 4));
    uint8_t* b = ReadPNGFile(second.data(), static_cast<int>(second.size()), &w, &h, false);
    // Before FreePNGFile a second read returns the first decode unchanged, its size included (5 x
    // 4, packed as 54).
    EXPECT_EQ(b, a);
    EXPECT_EQ(w * 10 + h, 54);
    FreePNGFile();
    b = ReadPNGFile(second.data(), static_cast<int>(second.size()), &w, &h, false);
    // After freeing, the second page is decoded: 7 x 2.
    EXPECT_EQ(w * 10 + h, 72);
    FreePNGFile();
}

TEST(PNGReader, TextureScaleHalvesUntilASideIsBelowTwo)
{
    const struct {
        int width, height, scale;
        bool flag;
        int wantWidth, wantHeight;
    } cases[] = {
        {100, 60, 4, true, 25, 15}, {3, 1, 4, true, 3, 1}, {100, 60, 4, false, 100, 60},
        {100, 60, 2, true, 50, 30}, {6, 2, 8, true, 3, 1},
    };
    // With the flag set, a scale of 4 halves twice and 2 once, so 100 x 60 becomes 25 x 15;
    // halving stops once a side is below 2, so 6 x 2 at scale 8 stops at 3 x 1 and 3 x 1 is never
    // halved; without the flag the size stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " scale " << c.scale);
        g_TextureScale = c.scale;
        const auto page = PNGPage(c.width, c.height);
        int w = 0, h = 0;
        ASSERT_NE(ReadPNGFile(page.data(), static_cast<int>(page.size()), &w, &h, c.flag), nullptr);
        FreePNGFile();
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
        // The reader with its own context must give the same sizes, and it is released with
        // FreePNG.
        vxPNGFile file;
        ASSERT_NE(ReadPNGFileCustomContext(&file, page.data(), static_cast<int>(page.size()), &w, &h, c.flag), nullptr);
        FreePNG(&file, true);
        EXPECT_EQ(w * 1000 + h, c.wantWidth * 1000 + c.wantHeight);
    }
    // Scale back to 1 for later tests.
    g_TextureScale = 1;
}

TEST(Halving, AveragesTheFourSourcePixelsInPlace)
{
    // 4 x 2 RGBA: each target pixel averages a 2 x 2 block, truncated.
    std::vector<uint8_t> px = {0, 10, 20, 255, 1, 11, 21, 255, 100, 0, 0, 0, 101, 0, 0, 0,
                               2, 12, 22, 255, 3, 13, 23, 254, 102, 0, 0, 0, 103, 0, 0, 3};
    // Source 4 x 2 halved in place to 2 x 1: the first pixel averages red 0..3 to 1, green 10..13
    // to 11, blue 20..23 to 21 and alphas 255, 255, 255, 254 to 1019 / 4 = 254; the second gets
    // red 100..103 to 101 and alpha 3 / 4 = 0.
    HalfTextureRGBA(2, 1, px.data(), 4, 2, px.data());
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 8), (std::vector<uint8_t>{1, 11, 21, 254, 101, 0, 0, 0}));
    std::vector<uint8_t> rgb = {0, 0, 0, 4, 4, 4, 0, 0, 0, 4, 4, 5};
    testing::internal::CaptureStdout();
    // 2 x 2 RGB to 1 x 1: (0 + 4 + 0 + 4) / 4 = 2 and (0 + 4 + 0 + 5) / 4 = 2; the function also
    // prints a line that starts with its name and arguments.
    HalfTextureRGB(1, 1, rgb.data(), 2, 2, rgb.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("HalfTextureRGB( 1, 1, 0x", 0), 0u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{2, 2, 2}));
}

// --- The PNG writer ---

TEST(PNGWriter, WritesAFilePngcheckAndPILAccept)
{
    // Names given to WritePNG32 are taken inside the save area this object sets up, and the file
    // appears under its shots directory.
    testsupport::SandboxedSaveArea area;
    const auto pixels = Pattern(19, 7);
    ASSERT_TRUE(WritePNG32("shots/a.png", pixels.data(), 19, 7));
    const std::string path = area.SaveArea() + "/shots/a.png";
    ASSERT_TRUE(std::filesystem::exists(path));
    // pngcheck -q exits with 0 only for a file it finds valid.
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
    const std::string out = imagetest::RunOracle("png-pixels '" + path + "'");
    std::string hex;
    for (uint8_t b : pixels) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    // PIL must open it as RGBA, 19 x 7, with exactly the bytes written, followed by the oracle's
    // "done".
    EXPECT_EQ(out, "RGBA 19 7 " + hex + "\ndone\n");
}

TEST(PNGWriter, AFullDiskKeepsTheOldPicture)
{
    testsupport::SandboxedSaveArea area;
    const auto small = Pattern(3, 3);
    ASSERT_TRUE(WritePNG32("shots/a.png", small.data(), 3, 3));
    const std::string path = area.SaveArea() + "/shots/a.png";
    const std::string old = testsupport::ReadText(path);
    const auto large = Pattern(64, 64);
    // The write runs under a file-size limit equal to the old file's length, so a 64 x 64 picture
    // cannot fit; a status of 0 means WritePNG32 returned false.
    const auto run = testsupport::RunWithFileSizeLimit(old.size(), [&] { return WritePNG32("shots/a.png", large.data(), 64, 64) ? 1 : 0; });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << "reported success";
    // The old bytes survive, and no second file is left beside a.png.
    EXPECT_TRUE(testsupport::ReadText(path) == old) << "the old picture changed";
    EXPECT_EQ(testsupport::FileNames(area.SaveArea() + "/shots"), std::vector<std::string>{"a.png"});
    // run.out starts with the writer's error prefix.
    EXPECT_EQ(run.out.rfind("[write_png_file] Error during ", 0), 0u) << run.out;
}

TEST(PNGWriter, UnopenableNameFailsSilently)
{
    testsupport::SandboxedSaveArea area;
    // A directory already has the name, so the file cannot be opened.
    std::filesystem::create_directories(area.SaveArea() + "/taken");
    const auto pixels = Pattern(2, 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePNG32("taken", pixels.data(), 2, 2));
    // This failure prints nothing on either stream.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- Damaged images ---

void PutBE32(std::vector<uint8_t>& data, size_t at, uint32_t v)
{
    // Most significant byte first, as PNG stores its integers.
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, its checksum made right so only the size is wrong.
std::vector<uint8_t> PNGClaiming(uint32_t width, uint32_t height)
{
    // Offsets in the page: an 8-byte signature, IHDR's length at 8, its type at 12, width at 16,
    // height at 20, its 13 data bytes ending at 28, and the CRC at 29 over the 17 bytes of type
    // and data.
    auto png = PNGPage(8, 8);
    PutBE32(png, 16, width);
    PutBE32(png, 20, height);
    PutBE32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// A JPEG whose frame header claims another size.
std::vector<uint8_t> JPEGClaiming(uint16_t width, uint16_t height)
{
    const auto pixels = Pattern(16, 16);
    auto jpg = vxdf::EncodeJPEGPage(pixels.data(), 16, 16);
    // Finds the first baseline frame marker FF C0; after it come the segment length (2 bytes) and
    // precision (1), then height at i + 5 and width at i + 7, each 2 bytes big-endian.
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpg[i + 6] = static_cast<uint8_t>(height);
            jpg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    return jpg;
}

std::vector<uint8_t> GIFScreen(uint16_t width, uint16_t height)
{
    auto gif = RedGapBlue();
    // Logical screen width and height, 16-bit little-endian, at bytes 6 to 9.
    gif[6] = static_cast<uint8_t>(width);
    gif[7] = static_cast<uint8_t>(width >> 8);
    gif[8] = static_cast<uint8_t>(height);
    gif[9] = static_cast<uint8_t>(height >> 8);
    return gif;
}

// The first image descriptor of a page-writer GIF claims another size (screen unchanged).
std::vector<uint8_t> GIFImageClaiming(uint16_t width, uint16_t height)
{
    // The screen is made large so that only the image's own claim is wrong.
    auto gif = GIFScreen(4000, 4000);
    const size_t at = 13 + (3u << ((gif[10] & 7) + 1)) + 8;
    // After the 0x2C come left, top, width (at + 5) and height (at + 7), each 16-bit
    // little-endian.
    gif[at + 5] = static_cast<uint8_t>(width);
    gif[at + 6] = static_cast<uint8_t>(width >> 8);
    gif[at + 7] = static_cast<uint8_t>(height);
    gif[at + 8] = static_cast<uint8_t>(height >> 8);
    return gif;
}

std::vector<uint8_t> QOIWithSizeField(uint32_t size)
{
    const auto pixels = Pattern(4, 4);
    auto page = vxdf::EncodeQOIBz2Page(pixels.data(), 4, 4);
    // Overwrites the 2zoq size field with a host-order copy of size.
    std::memcpy(page.data() + 8, &size, 4);
    return page;
}

TEST(DamagedImages, ClaimedSizesAreCheckedBeforeAnyAllocation)
{
    const auto pixels = Pattern(8, 8);
    const struct {
        const char* what;
        Format format;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"PNG larger than its data", Format::PNG, PNGClaiming(16000, 16000), "more than the data can hold"},
        {"PNG beyond 2^28 pixels", Format::PNG, PNGClaiming(1u << 15, 1u << 15), "too large"},
        {"QOI beyond 2^28 pixels", Format::QOI, QOIPage("fioq", 65535, 65535, {0x40}), "too large"},
        {"PNG zero width", Format::PNG, PNGClaiming(0, 8), "a PNG error occured"},
        {"PNG absurd width", Format::PNG, PNGClaiming(0x7FFFFFFF, 0x7FFFFFFF), "a PNG error occured"},
        {"JPEG larger than its data", Format::JPEG, JPEGClaiming(16000, 16000), "more than the data can hold"},
        {"JPEG zero height", Format::JPEG, JPEGClaiming(16, 0), "ReadJPEG"},
        {"GIF screen larger than its data", Format::GIF, GIFScreen(16000, 16000), "more than the data can hold"},
        {"GIF zero screen", Format::GIF, GIFScreen(0, 1), "is empty"},
        {"GIF image larger than its data", Format::GIF, GIFImageClaiming(4000, 4000), "more than the data can hold"},
        {"QOI larger than its data", Format::QOI, QOIPage("fioq", 16000, 16000, {0x40}), "more than the data can hold"},
        {"QOI zero width", Format::QOI, QOIPage("fioq", 0, 4, {0x40}), "is empty"},
        {"QOI stream ends early", Format::QOI, QOIPage("fioq", 4, 4, {0x40, 0xFF}), "ends early"},
        {"2zoq size field too large", Format::QOI, QOIWithSizeField(0x7FFFFFFF), "size field"},
        {"2zoq size field too small", Format::QOI, QOIWithSizeField(20), "does not decompress"},
    };
    // 16000 x 16000 is 256,000,000 pixels, under 2^28 = 268,435,456, so the cap lets it through
    // and the data-length check refuses it; 32768 x 32768 and 65535 x 65535 are over the cap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        // Standard output is captured around each decode so its message can be matched.
        const Image got = Decode(c.format, c.data);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(got.pixels.empty());
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    int w = 0, h = 0;
    const auto bigPNG = PNGClaiming(30000, 30000);
    testing::internal::CaptureStdout();
    // The header readers refuse large sizes too: 30000 x 30000 is 900,000,000 pixels, over 2^28.
    EXPECT_FALSE(ReadPNGFileHeader(bigPNG.data(), static_cast<int>(bigPNG.size()), &w, &h, false));
    const auto bigJPEG = JPEGClaiming(60000, 60000);
    EXPECT_FALSE(ReadJPEGFileHeader(bigJPEG.data(), static_cast<int>(bigJPEG.size()), &w, &h, false));
    const auto bigGIF = GIFScreen(65535, 65535);
    EXPECT_FALSE(ReadGIFFileHeader(bigGIF.data(), static_cast<int>(bigGIF.size()), &w, &h, false));
    // The captured output is dropped; only the return values matter here.
    testing::internal::GetCapturedStdout();
}

// Every cut of a valid page of each format is refused with a message, never read past (the
// sanitizer watches every decode).
TEST(DamagedImages, EveryTruncationFailsCleanly)
{
    const auto pixels = Pattern(12, 10);
    const struct {
        const char* what;
        Format format;
        std::vector<uint8_t> page;
    } cases[] = {
        {"PNG", Format::PNG, vxdf::EncodePNGPage(pixels.data(), 12, 10)},
        {"JPEG", Format::JPEG, vxdf::EncodeJPEGPage(pixels.data(), 12, 10)},
        {"GIF", Format::GIF, vxdf::EncodeGIFPage(pixels.data(), 12, 10)},
        {"QOI", Format::QOI, vxdf::EncodeQOIPage(pixels.data(), 12, 10)},
        {"2zoq", Format::QOI, vxdf::EncodeQOIBz2Page(pixels.data(), 12, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.page.empty());
        // The whole page must decode first, so each failure below comes from the cut.
        EXPECT_EQ(Decode(c.format, c.page).width, 12);
        for (size_t cut = 0; cut < c.page.size(); ++cut) {
            // Heap copies of exactly the cut length, so a read past the end is caught.
            std::vector<uint8_t> part(c.page.begin(), c.page.begin() + static_cast<long>(cut));
            part.shrink_to_fit();
            testing::internal::CaptureStdout();
            const Image got = Decode(c.format, part);
            const std::string out = testing::internal::GetCapturedStdout();
            // A GIF's trailer and a JPEG's end marker may go without losing pixels; the rest fails.
            if (!got.pixels.empty()) {
                // Pixels from a cut page are allowed only when at most the last two bytes are
                // gone.
                EXPECT_GE(cut + 2, c.page.size()) << "cut at " << cut;
                continue;
            }
            // Once a cut keeps 12 bytes or more, each failure must print a message, GIF excepted;
            // shorter cuts may fail silently.
            if (cut > 11 && c.format != Format::GIF) EXPECT_FALSE(out.empty()) << "cut at " << cut;
        }
    }
}

// --- Asynchronous readers ---

struct Received {
    // Atomics, since the callback runs on a job thread while the test thread polls.
    std::atomic<int> calls{0};
    std::atomic<int> width{0}, height{0};
    std::atomic<bool> pixels{false};
};

void OnRead(uint8_t* pixels, int width, int height, uint64_t user)
{
    // user carries the pointer to the Received record the test passed.
    auto* r = reinterpret_cast<Received*>(user);
    r->width = width;
    r->height = height;
    r->pixels = pixels != nullptr;
    // The callback owns the pixels and frees them.
    MemoryManager::Free(pixels);
    // Counted last, so a poller that sees the call also sees the sizes stored before it.
    r->calls.fetch_add(1);
}

TEST(AsyncReaders, CallBackWithPixelsOrMinusOneSizes)
{
    JobManager jobs;
    // A private job manager of two threads replaces the global one for this test, and the texture
    // scale is set to 2.
    jobs.Init(2);
    jobs.Start();
    JobManager* previous = g_pJobMan;
    g_pJobMan = &jobs;
    g_TextureScale = 2;

    const auto pixels = Pattern(6, 4);
    const auto png = vxdf::EncodePNGPage(pixels.data(), 6, 4);
    const auto jpg = vxdf::EncodeJPEGPage(pixels.data(), 6, 4);
    const auto gif = vxdf::EncodeGIFPage(pixels.data(), 6, 4);
    const auto qoi = vxdf::EncodeQOIBz2Page(pixels.data(), 6, 4);
    // 40 bytes of 0x55 that no reader accepts.
    const std::vector<uint8_t> junk(40, 0x55);
    using Reader = bool (*)(const void*, int, ImageReadCallback, uint64_t, int32_t, bool);
    const struct {
        Reader read;
        const std::vector<uint8_t>* data;
        int width, height;
    } cases[] = {
        {ReadPNGFileAsync, &png, 3, 2},  // halved by the texture scale
        {ReadJPEGFileAsync, &jpg, 6, 4}, {ReadGIFFileAsync, &gif, 6, 4}, {ReadQOIFFileAsync, &qoi, 6, 4},
        {ReadPNGFileAsync, &junk, -1, -1}, {ReadJPEGFileAsync, &junk, -1, -1}, {ReadGIFFileAsync, &junk, -1, -1},
        {ReadQOIFFileAsync, &junk, -1, -1},
    };
    // One record per case, each passed as that case's user value.
    Received received[std::size(cases)];
    testing::internal::CaptureStdout();
    // Each reader must accept the job; its result arrives later through OnRead.
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(cases[i].read(cases[i].data->data(), static_cast<int>(cases[i].data->size()), OnRead,
                                  reinterpret_cast<uint64_t>(&received[i]), -1, true));
    // Polls each record every millisecond until its call arrives or 20 seconds have passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& r : received)
        while (r.calls == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Exactly one call each; junk gives -1 sizes and no pixels.
        EXPECT_EQ(received[i].calls, 1);
        EXPECT_EQ(received[i].width, cases[i].width);
        EXPECT_EQ(received[i].height, cases[i].height);
        EXPECT_EQ(received[i].pixels, cases[i].width > 0);
    }
    // Null data, a zero length or a null callback makes the reader return false.
    EXPECT_FALSE(ReadPNGFileAsync(nullptr, 10, OnRead, 0, -1, false));
    EXPECT_FALSE(ReadJPEGFileAsync(jpg.data(), 0, OnRead, 0, -1, false));
    EXPECT_FALSE(ReadGIFFileAsync(gif.data(), static_cast<int>(gif.size()), nullptr, 0, -1, false));

    // The globals are restored once the jobs have stopped.
    g_TextureScale = 1;
    jobs.Terminate();
    g_pJobMan = previous;
}

}  // namespace
