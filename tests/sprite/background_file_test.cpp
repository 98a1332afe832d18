// Backgrounds made at run time from image files that an outside library (PIL) wrote into the save
// area or the bundle, read back as drawn pixels: formats, background removal, kept alpha,
// replacement, assignment, undecodable data and images past the largest texture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include "buffer/load_save.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/http_client.h"
#include "value/ref_string.h"
#include "draw/draw_fixture.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/bitmap32.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "sprite/background.h"
#include "support/temp_dirs.h"
#include "sprite/http_delivery.h"

namespace {

// Colours as At reads them back: red in the low byte, then green, then blue, with alpha in the top
// byte. Every colour here is opaque, so pixels that nothing drew read exactly kBlack.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// Where LoadSave looks for a name in the save area (save) or the bundle.
std::string MappedPath(const char* name, bool save)
{
    char path[LoadSave::kPathSize];
    // LoadSave maps the name itself, so the test writes each file to exactly the place
    // Background_Add later looks when given only the bare name.
    if (save) LoadSave::_GetSaveFileName(path, sizeof(path), name);
    else LoadSave::_GetBundleFileName(path, sizeof(path), name);
    return path;
}

// Runs a PIL program; its standard output.
std::string Pil(const std::string& program)
{
    // The script sits in a temporary directory that goes when this function returns. Standard
    // error is merged into the result, so a failing import or save shows up as text in the
    // caller's assertion message.
    testsupport::TempDir dir;
    testsupport::WriteText(dir.Path() + "/pil.py", program);
    return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/pil.py' 2>&1");
}

// 16 x 8: the left half red, the right half blue, and (PNG only) the top-right quarter half
// transparent blue.
void WriteImage(const char* name, bool save, const char* format)
{
    const std::string to = MappedPath(name, save);
    // The save-area or bundle directory may not exist yet inside the sandbox, so it is created
    // before the script saves into it.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    // Formats other than PNG are converted to RGB, so only the PNG keeps the half-transparent
    // quarter. JPEG is saved at quality 100 so the loose colour thresholds in the format test
    // still hold. The script prints ok only after saving.
    const std::string out = Pil(
        "from PIL import Image\n"
        "im = Image.new('RGBA', (16, 8), (255, 0, 0, 255))\n"
        "im.paste((0, 0, 255, 255), (8, 0, 16, 8))\n"
        "im.paste((0, 0, 255, 128), (12, 0, 16, 4))\n"
        "fmt = '" + std::string(format) + "'\n"
        "if fmt != 'PNG': im = im.convert('RGB')\n"
        "im.save('" + to + "', fmt, **({'quality': 100} if fmt == 'JPEG' else {}))\nprint('ok')\n");
    // The output must be exactly ok; any traceback text fails here and carries the image name.
    ASSERT_EQ(out, "ok\n") << name;
}

// Draw fixture that also starts and finalises the background table around each test. It keeps
// save-area files inside a sandbox, and clears the target to opaque black so undrawn probes read
// kBlack.
class BackgroundFile : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        // When the base set-up failed or was skipped, this returns before the background table is
        // initialised or the target is cleared.
        if (HasFatalFailure() || IsSkipped()) return;
        Background_Init();
        // The opaque black clear is the 'over black' that the half-transparent pixels blend onto,
        // giving a blue byte near 128.
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    }
    void TearDown() override
    {
        FINALIZE_Background();
        DrawTarget::TearDown();
    }
    void Expect(const char* png, std::initializer_list<std::tuple<int, int, uint32_t>> probes)
    {
        Show(png);
        // Each failed probe names the PNG that Show wrote and the coordinate, so a mismatch can be
        // looked up in the saved image.
        for (const auto& [x, y, colour] : probes) EXPECT_EQ(At(x, y), colour) << png << " at " << x << "," << y;
    }
    // Held as a member so its lifetime covers SetUp to TearDown; every file written through
    // MappedPath with save true lands inside it.
    testsupport::SandboxedSaveArea area;
};

TEST_F(BackgroundFile, EachFormatLoadsFromTheSaveAreaOrTheBundle)
{
    struct Case {
        const char* name;
        bool save;
        const char* format;
    } cases[] = {{"bg.png", true, "PNG"}, {"bg.jpg", false, "JPEG"}, {"bg.gif", true, "GIF"}};
    // Each background is drawn 10 pixels below the previous one. The images are 8 high, so a
    // 2-pixel black gap separates the rows.
    int y = 0;
    for (const Case& c : cases) {
        WriteImage(c.name, c.save, c.format);
        const int index = Background_Add(c.name, false, false, true);
        ASSERT_GE(index, 0) << c.name;
        const CBackground* b = Background_Data(index);
        EXPECT_EQ(b->GetWidth(), 16) << c.name;
        EXPECT_EQ(b->GetHeight(), 8) << c.name;
        EXPECT_GE(b->m_TextureId, 0) << c.name;
        // A run-time background owns its page entry. That entry's untrimmed width ow matches the
        // image, and its page tp is the background's own texture.
        EXPECT_TRUE(b->m_OwnsTPE) << c.name;
        EXPECT_EQ(b->m_pTPE->ow, 16) << c.name;
        EXPECT_EQ(b->m_pTPE->tp, b->m_TextureId) << c.name;
        Background_Data(index)->DrawSimple(0, static_cast<float>(y));
        y += 10;
    }
    EXPECT_EQ(Background_Number(), 3);
    // Run-time slots are named after their index, so the third one added is __newbackground2.
    EXPECT_STREQ(Background_Name(2), "__newbackground2");
    Show("/tmp/vx_background_formats.png");
    // Rows 2, 12 and 22 fall inside each drawn image. Column 2 lies in the red half, and (10, row
    // + 5) lies in the opaque blue half. Thresholds stand in for equality so that JPEG's lossy
    // colours still pass.
    for (int row : {2, 12, 22}) {
        const uint32_t left = At(2, row), right = At(10, row + 5);
        EXPECT_GT(left & 0xFF, 240u) << row;
        EXPECT_LT(left >> 16 & 0xFF, 16u) << row;
        EXPECT_GT(right >> 16 & 0xFF, 240u) << row;
        EXPECT_LT(right & 0xFF, 16u) << row;
    }
}

TEST_F(BackgroundFile, RemovingTheBackgroundDropsAlphaUnlessTheAlphaFormsAreUsed)
{
    WriteImage("bg.png", true, "PNG");
    const int kept = Background_Add("bg.png", false, false, false);     // the file's alpha kept
    const int removed = Background_Add("bg.png", true, false, false);   // red gone, every alpha 255
    const int alpha = Background_Add_Alpha("bg.png", false);            // red gone, alpha kept
    ASSERT_GE(alpha, 0);
    Background_Data(kept)->DrawSimple(0, 0);
    Background_Data(removed)->DrawSimple(0, 10);
    Background_Data(alpha)->DrawSimple(0, 20);
    // (14, 12) lies in the PNG's half-transparent quarter, yet it reads solid blue because removal
    // makes every alpha 255. The alpha form keeps that quarter translucent, and (14, 22) is
    // checked for that below.
    Expect("/tmp/vx_background_alpha.png", {{2, 2, kRed}, {10, 2, kBlue}, {2, 12, kBlack}, {10, 12, kBlue},
                                            {14, 12, kBlue}, {2, 22, kBlack}, {10, 22, kBlue}});
    // The half transparent quarter over black.
    EXPECT_NEAR(static_cast<int>(At(14, 2) >> 16 & 0xFF), 128, 3);
    EXPECT_NEAR(static_cast<int>(At(14, 22) >> 16 & 0xFF), 128, 3);
}

TEST_F(BackgroundFile, MissingAndUndecodableFiles)
{
    // The file exists but holds text. Loading therefore gets past the missing-file case and fails
    // only at decoding.
    testsupport::WriteText(MappedPath("note.png", true), "not an image at all");
    // A null name, an absent file and the alpha form on an absent file each return -1. The count
    // check shows that none of them claims a slot.
    EXPECT_EQ(Background_Add(nullptr, false, false, false), -1);
    EXPECT_EQ(Background_Add("absent.png", false, false, false), -1);
    EXPECT_EQ(Background_Add_Alpha("absent.png", false), -1);
    EXPECT_EQ(Background_Number(), 0);
    testing::internal::CaptureStdout();
    // Undecodable data still takes slot 0. The result is an empty background with zero width and
    // no texture, and a message goes to stdout.
    const int index = Background_Add("note.png", false, false, false);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Background_Data(index)->GetWidth(), 0);
    EXPECT_EQ(Background_Data(index)->m_TextureId, -1);
    EXPECT_NE(said.find("Failed to decode background data in note.png"), std::string::npos) << said;
}

TEST_F(BackgroundFile, ReplaceAssignAndDeleteRunTimeBackgrounds)
{
    WriteImage("bg.png", true, "PNG");
    WriteImage("bg.gif", false, "GIF");
    const int a = Background_Add("bg.png", false, false, false);
    const int b = Background_AddEmpty();
    // Only slots 0 and 1 exist, so slot 7 is refused before the GIF is read. The next three calls
    // fail on a missing file, a null name and a negative index.
    EXPECT_FALSE(Background_Replace(7, "bg.gif", false, false, false));
    EXPECT_FALSE(Background_Replace(b, "absent.gif", false, false, false));
    EXPECT_FALSE(Background_Replace(b, nullptr, false, false, false));
    EXPECT_FALSE(Background_Replace_Alpha(-1, "bg.gif", false));
    // Deleting b first shows that replace also refills an emptied slot.
    ASSERT_TRUE(Background_Delete(b));
    // An emptied slot gets a new background.
    EXPECT_TRUE(Background_Replace(b, "bg.gif", true, false, false));
    ASSERT_TRUE(Background_Exists(b));
    EXPECT_EQ(Background_Data(b)->GetWidth(), 16);
    // Replacing does not give the slot a name back; it reads <undefined>, not __newbackground1.
    EXPECT_STREQ(Background_Name(b), "<undefined>");

    // The copy owns its own bitmap, texture and entry.
    const int c = Background_AddEmpty();
    ASSERT_TRUE(Background_Assign(c, a));
    const CBackground* copy = Background_Data(c);
    EXPECT_EQ(copy->GetWidth(), 16);
    EXPECT_NE(copy->m_pBitmap, Background_Data(a)->m_pBitmap);
    EXPECT_GE(copy->m_TextureId, 0);
    EXPECT_NE(copy->m_TextureId, Background_Data(a)->m_TextureId);
    EXPECT_TRUE(copy->m_OwnsTPE);
    // The source is deleted before drawing, which shows that the copy depends on neither a's
    // bitmap nor a's texture.
    EXPECT_TRUE(Background_Delete(a));
    Background_Data(b)->DrawSimple(0, 0);   // red removed
    // At scale 2 the 16 x 8 copy covers (0, 10) - (32, 26): red left of x 16 and blue to the
    // right, with (33, 14) just outside. The replaced b at (0, 0) shows black where its red was
    // removed.
    Background_Data(c)->Draw(0, 10, 2, 2, 0, 0xFFFFFF, 1);
    Expect("/tmp/vx_background_replace_assign.png",
           {{2, 2, kBlack}, {10, 2, kBlue}, {4, 14, kRed}, {20, 14, kBlue}, {30, 24, kBlue}, {33, 14, kBlack}});
}

TEST_F(BackgroundFile, ImagesPastTheLargestTextureBecomeSolidRed)
{
    // The image is one pixel wider than the largest texture the graphics layer reports, which
    // forces the oversize path.
    const int limit = Graphics::GetMaxTextureSize();
    ASSERT_GT(limit, 0);
    const std::string to = MappedPath("wide.png", true);
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    ASSERT_EQ(Pil("from PIL import Image\nImage.new('RGB', (" + std::to_string(limit + 1) + ", 2), (0, 0, 255)).save('" +
                  to + "')\nprint('ok')\n"),
              "ok\n");
    testing::internal::CaptureStdout();
    const int index = Background_Add("wide.png", false, false, false);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    const CBackground* b = Background_Data(index);
    // The width is clamped to the limit, the height is kept, and the bitmap is filled solid red
    // instead of the file's blue.
    EXPECT_EQ(b->GetWidth(), limit);
    EXPECT_EQ(b->GetHeight(), 2);
    EXPECT_NE(said.find("exceeds maximum texture size of " + std::to_string(limit)), std::string::npos) << said;
    int length = 0;
    ASSERT_NE(b->m_pBitmap, nullptr);
    const uint32_t* pixels = b->m_pBitmap->GetData(&length);
    // GetData reports the length in bytes: limit x 2 pixels of 4 bytes each.
    EXPECT_EQ(length, limit * 2 * 4);
    EXPECT_EQ(pixels[0], kRed);
    // limit * 2 - 1 is the last pixel of the two rows, so red runs from the first pixel to the
    // last.
    EXPECT_EQ(pixels[limit * 2 - 1], kRed);
}

std::string g_raised;
// Stands in for the error handler. It keeps only the last raised message, so each failure case can
// compare it, and it ignores both flags.
void Record(const char* message, bool, bool)
{
    g_raised = message;
}

// A page made from a PNG file in memory (16 x 16: red, green / blue, white quadrants), as data-file
// pages are; backgrounds in table slots that refer to entries on it as data-file ones do.
TEST_F(BackgroundFile, DuplicatesOfPageBackgroundsOwnABitmapDrawnAtFullSize)
{
    testsupport::TempDir dir;
    const std::string file = dir.Path() + "/page.png";
    ASSERT_EQ(Pil("from PIL import Image\nim = Image.new('RGBA', (16, 16), (255, 0, 0, 255))\n"
                  "im.paste((0, 255, 0, 255), (8, 0, 16, 8))\nim.paste((0, 0, 255, 255), (0, 8, 8, 16))\n"
                  "im.paste((255, 255, 255, 255), (8, 8, 16, 16))\nim.save('" + file + "')\nprint('ok')\n"),
              "ok\n");
    const std::string bytes = testsupport::ReadText(file);
    // The page is built from bytes in memory rather than from a path. The file's contents are
    // therefore copied into a MemoryManager block first.
    void* image = MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false);
    std::memcpy(image, bytes.data(), bytes.size());
    const int page = GR_Texture_Create_From_File(image, static_cast<int>(bytes.size()));
    ASSERT_GE(page, 0);
    const auto t = static_cast<int16_t>(page);
    // The green quadrant trimmed into a 12 x 12 frame at (2, 2); and the same quadrant stored at
    // half size for a 24 x 24 frame at (4, 4).
    VXTPageEntry plain{8, 0, 8, 8, 2, 2, 8, 8, 12, 12, t}, reduced{8, 0, 8, 8, 4, 4, 16, 16, 24, 24, t};
    // Texture id 4000 names no texture this test created. Duplicating through this entry raises
    // the 'texture not found' message below.
    VXTPageEntry missing{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 4000};
    // An 8 x 8 texture whose format is not RGBA; per the message below, bitmap generation refuses
    // it.
    const int r8 = GR_Texture_Create_Empty(8, 8, false, false, 12);
    VXTPageEntry oneChannel{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(r8)};
    // Sets up a slot the way a data-file background is: it points at a page entry it does not own
    // and takes the entry's untrimmed frame size.
    auto onPage = [](VXTPageEntry* entry) {
        const int i = Background_AddEmpty();
        Background_Data(i)->m_pTPE = entry;
        Background_Data(i)->m_Width = entry->ow;
        Background_Data(i)->m_Height = entry->oh;
        return i;
    };
    const int a = onPage(&plain), b = onPage(&reduced);
    // Duplicating a page background reads its pixels off the page into a bitmap of the copy's own.
    const int ca = Background_Duplicate(a), cb = Background_Duplicate(b);
    ASSERT_GE(cb, 0);
    // 99 is past the end of the table, so no duplicate is made.
    EXPECT_EQ(Background_Duplicate(99), -1);
    const CBackground* copy = Background_Data(cb);
    ASSERT_NE(copy->m_pBitmap, nullptr);
    // The copy's bitmap is 12 wide, yet its entry spans a 24-wide frame, so it draws at full size.
    // At (20, 20) the green covers about (24, 24) - (40, 40), which is what the probes at 25, 38,
    // 21 and 41 bracket.
    EXPECT_EQ(copy->m_pBitmap->GetWidth(), 12);
    EXPECT_TRUE(copy->m_OwnsTPE);
    EXPECT_EQ(copy->m_pTPE->w, 12);
    EXPECT_EQ(copy->m_pTPE->CropWidth, 24);
    EXPECT_EQ(copy->m_pTPE->ow, 24);
    EXPECT_EQ(copy->GetWidth(), 24);
    // The original keeps its page entry.
    EXPECT_EQ(Background_Data(b)->m_pTPE, &reduced);
    // The plain copy at (0, 0) puts green from 2 to 10, so probes 3 and 9 read green and probes 1
    // and 11 read black.
    Background_Data(ca)->DrawSimple(0, 0);
    Background_Data(cb)->DrawSimple(20, 20);
    Expect("/tmp/vx_background_duplicate.png", {{1, 1, kBlack}, {3, 3, kGreen}, {9, 9, kGreen}, {11, 11, kBlack},
                                                {21, 21, kBlack}, {25, 25, kGreen}, {38, 38, kGreen},
                                                {41, 41, kBlack}});

    struct Case {
        VXTPageEntry* entry;
        const char* raised;
    } failures[] = {{&missing, "GenerateBitmapData() - texture not found"},
                    {&oneChannel, "GenerateBitmapData() - can't use texture with format surface_r8unorm, must be "
                                  "surface_rgba8unorm"}};
    // Raised errors go to Record for these two cases, and the previous handler is restored after
    // the loop.
    const ErrorActionHandler old = ErrorRaise_SetHandler(Record);
    for (const Case& c : failures) {
        g_raised.clear();
        // A failing duplicate still returns a slot, but that slot has no bitmap.
        const int i = Background_Duplicate(onPage(c.entry));
        EXPECT_EQ(g_raised, c.raised);
        EXPECT_EQ(Background_Data(i)->m_pBitmap, nullptr);
    }
    ErrorRaise_SetHandler(old);
    // Backgrounds are finalised first, so none remains that points at the page or the r8 texture
    // when those are freed.
    FINALIZE_Background();
    GR_Texture_Free(r8);
    GR_Texture_Free(page);
}

TEST_F(BackgroundFile, UrlsAnswerAtOnceAndTheImageFollowsAsEventSixty)
{
    WriteImage("bg.png", true, "PNG");
    const std::string png = testsupport::ReadText(MappedPath("bg.png", true));
    // Nothing listens there: the client's own answer never comes, the test delivers instead.
    const std::string url = "http://127.0.0.1:9/bg.png", bad = "https://127.0.0.1:9/bad.png";
    // A URL answers at once with slot 0 holding an empty background. The image arrives only when a
    // response is delivered.
    const int index = Background_Add(url.c_str(), true, false, false);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Background_Data(index)->GetWidth(), 0);
    EXPECT_FALSE(Background_Replace(index, bad.c_str(), false, false, false));

    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
    // Deliver returns the event number raised, here 60, and fills the two maps with the event's
    // string and number fields.
    EXPECT_EQ(Deliver(url, 200, png, text, number), 60);
    EXPECT_EQ(text["filename"], url);
    EXPECT_EQ(number["id"], 0);
    EXPECT_EQ(number["http_status"], 200);
    EXPECT_EQ(number["status"], 0);
    const CBackground* b = Background_Data(index);
    EXPECT_EQ(b->GetWidth(), 16);
    ASSERT_GE(b->m_TextureId, 0);
    b = nullptr;
    Background_Data(index)->DrawSimple(0, 0);  // removed red: only blue, alpha dropped
    Expect("/tmp/vx_background_url.png", {{2, 2, kBlack}, {10, 2, kBlue}, {14, 2, kBlue}});

    // Undecodable data says so; a failed transfer reports status -1.
    text.clear(), number.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Deliver(bad, 200, "not an image", text, number), 60);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Failed to decode data in Sprite_Add " + bad), std::string::npos) << said;
    // A decode failure still reports status 0; only the failed transfer below reports -1.
    EXPECT_EQ(number["status"], 0);
    // A second request for the same URL takes a new slot, and the 404 delivery carries that slot's
    // id.
    const int gone = Background_Add(url.c_str(), false, false, false);
    text.clear(), number.clear();
    EXPECT_EQ(Deliver(url, 404, "", text, number), 60);
    EXPECT_EQ(number["id"], gone);
    EXPECT_EQ(number["http_status"], 404);
    EXPECT_EQ(number["status"], -1);
    // After the 404 the slot stays empty.
    EXPECT_EQ(Background_Data(gone)->GetWidth(), 0);
    // Shuts down the HTTP client that the URL requests started.
    HttpClient_Shutdown();
}

}  // namespace
