// Sprites made at run time from image files that PIL wrote, from delivered downloads, and as
// copies, merges and alpha edits of other sprites; saved frames checked with pngcheck and PIL.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "buffer/load_save.h"
#include "builtin/builtin_call.h"
#include "builtin/sprite_edit_builtins.h"
#include "draw/draw_color.h"
#include "draw/draw_fixture.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/bitmap32.h"
#include "platform/console.h"
#include "sprite/http_delivery.h"
#include "sprite/save_area_pil.h"
#include "sprite/sprite.h"
#include "sprite/sprite_runtime.h"
#include "sprite/sprite_table.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

namespace {

using namespace builtintest::names;

// Colours as 0xAABBGGRR words: red sits in the low byte, blue in bits 16..23, matching how At() is
// read below.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// Each test gets a draw target cleared to black and an empty sprite table; textures made by
// DataFileSprite are freed after the sprites.
class SpriteRuntime : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        // Stops here when the draw target could not be set up, so the sprite table is not touched.
        if (HasFatalFailure() || IsSkipped()) return;
        Sprite_Init();
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    }
    void TearDown() override
    {
        FINALIZE_Sprite_Main();
        for (int t : textures) GR_Texture_Free(t);
        DrawTarget::TearDown();
    }
    // A sprite as the data file gives it: `frames` 8 x 8 frames red, green, blue on one shared page.
    int DataFileSprite(int frames)
    {
        // A 24 x 8 page in three 8-column bands: red, green, blue.
        std::vector<uint32_t> texels(24 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 24; ++x) texels[y * 24 + x] = x < 8 ? kRed : x < 16 ? kGreen : kBlue;
        const int page = GR_Texture_Create_And_Fill(24, 8, texels.data(), 24 * 8 * 4, 6);
        textures.push_back(page);
        for (int i = 0; i < frames; ++i) {
            // Frame i reads the 8 x 8 square at x = 8i of the page.
            entries[i] = {static_cast<int16_t>(8 * i), 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
            pointers[i] = &entries[i];
        }
        auto* sprite = new CSprite();
        sprite->m_numb = frames;
        sprite->m_width = sprite->m_height = 8;
        // The sprite points at the fixture's arrays rather than owning them, which is why TearDown
        // frees sprites before anything else goes.
        sprite->m_ppTPE = pointers;
        // Marks it as a data-file sprite; sprite_merge and sprite_set_alpha_from_sprite refuse
        // such a destination below.
        sprite->m_fromDataFile = true;
        sprite->ComputeCullRadius();
        const int index = Sprite_AppendSlot(sprite);
        // Entering the name lets Sprite_Find and Sprite_Name work on the new slot.
        Sprite_EnterName(index);
        return index;
    }
    std::vector<int> textures;
    VXTPageEntry entries[3] = {};
    VXTPageEntry* pointers[3] = {};
    testsupport::SandboxedSaveArea area;
};

TEST_F(SpriteRuntime, FilesDecodeByTheirBytesAndCutIntoStrips)
{
    // A 96 x 32 red strip, a JPEG saved under a .png name and a PNG under a .JSON name: the
    // decoder must go by content, not extension.
    ASSERT_EQ(Pil("Image.new('RGBA', (96, 32), (255, 0, 0, 255)).save(SAVE + 'strip.png')\n"
                  "Image.new('RGB', (16, 8), (0, 0, 255)).save(SAVE + 'photo.png', 'JPEG')\n"
                  "Image.new('RGBA', (12, 6), (0, 255, 0, 255)).save(SAVE + 'image.JSON', 'PNG')\n"
                  "print('ok')\n"),
              "ok\n");
    struct Case {
        const char* file;
        int frames, number, width, height;
    } const cases[] = {
        {"strip.png", 3, 3, 32, 32}, {"strip.png", 0, 1, 96, 32}, {"strip.png", 5, 5, 19, 32},
        {"photo.png", 1, 1, 16, 8},  {"image.JSON", 1, 1, 12, 6},
    };
    for (const Case& c : cases) {
        const int index = Sprite_Add(c.file, c.frames, false, false, false, false, 0, 0, false);
        ASSERT_GE(index, 0) << c.file << " " << c.frames;
        const CSprite* s = Sprite_Data(index);
        EXPECT_EQ(s->m_numb, c.number) << c.file << " " << c.frames;
        EXPECT_EQ(s->m_width, c.width) << c.file << " " << c.frames;
        EXPECT_EQ(s->m_height, c.height) << c.file;
        EXPECT_EQ(s->m_numTextures, c.number) << c.file;
        EXPECT_EQ(s->m_numLocalTPE, c.number) << c.file;
        EXPECT_EQ(Sprite_Find(Sprite_Name(index)), index) << c.file;
    }
    // The JPEG behind a PNG name draws blue.
    Sprite_Data(3)->DrawSimple(0.0f, 0.0f, 0.0f);
    Show("/tmp/vx_sprite_runtime_jpeg.png");
    // At() returns 0xAABBGGRR, so bits 16..23 are blue.
    EXPECT_GT(At(4, 4) >> 16 & 0xFF, 240u);
    EXPECT_LT(At(4, 4) & 0xFF, 16u);

    // Missing files, vector files and strips of more frames than columns give the slot back.
    const int count = Sprite_Number();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, false, 0, 0, false), -1);
    // 97 frames cannot be cut from 96 columns.
    EXPECT_EQ(Sprite_Add("strip.png", 97, false, false, false, false, 0, 0, false), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("97 frames"), std::string::npos) << said;
    // Failed adds leave the count unchanged, and the next add takes index `count`.
    EXPECT_EQ(Sprite_Number(), count);
    EXPECT_EQ(Sprite_Add("strip.png", 1, false, false, false, false, 0, 0, false), count);
}

TEST_F(SpriteRuntime, DamagedImagesGiveMinusOneAndNeverCrash)
{
    // For each format: the first half of a valid file, its first 8 bytes only, and its first 4
    // bytes followed by 768 bytes that are not image data.
    ASSERT_EQ(Pil("import io\n"
                  "for fmt, ext in (('PNG', 'png'), ('GIF', 'gif'), ('JPEG', 'jpg')):\n"
                  "    b = io.BytesIO(); Image.new('RGB', (40, 30), (9, 99, 199)).save(b, fmt); d = b.getvalue()\n"
                  "    open(SAVE + 'cut.' + ext, 'wb').write(d[:len(d) // 2])\n"
                  "    open(SAVE + 'head.' + ext, 'wb').write(d[:8])\n"
                  "    open(SAVE + 'junk.' + ext, 'wb').write(d[:4] + bytes(range(256)) * 3)\n"
                  "print('ok')\n"),
              "ok\n");
    for (const char* kind : {"cut", "head", "junk"})
        for (const char* ext : {"png", "gif", "jpg"}) {
            const std::string name = std::string(kind) + "." + ext;
            const int index = Sprite_Add(name.c_str(), 1, false, false, false, false, 0, 0, false);
            // A half file may still decode (the readers fill what is missing); it is whole then.
            if (index >= 0) EXPECT_EQ(Sprite_Data(index)->m_width, 40) << name;
        }
    for (const char* ext : {"png", "gif", "jpg"}) {
        const std::string head = std::string("head.") + ext, junk = std::string("junk.") + ext;
        // Eight bytes and junk after the signature are refused with -1.
        EXPECT_EQ(Sprite_Add(head.c_str(), 1, false, false, false, false, 0, 0, false), -1) << head;
        EXPECT_EQ(Sprite_Add(junk.c_str(), 1, false, false, false, false, 0, 0, false), -1) << junk;
    }
}

TEST_F(SpriteRuntime, DownloadsAnswerAtOnceAndTheFramesFollowAsEventSixty)
{
    ASSERT_EQ(Pil("Image.new('RGBA', (24, 8), (0, 255, 0, 255)).save(SAVE + 'three.png')\nprint('ok')\n"), "ok\n");
    const std::string png = testsupport::ReadText(SavePath("three.png"));
    // Nothing listens there: the test delivers the answers.
    const std::string url = "http://127.0.0.1:9/three.png", missing = "https://127.0.0.1:9/none.png";
    // The add returns index 0 at once; the sprite exists with no frames until the answer is
    // delivered.
    const int index = Sprite_Add(url.c_str(), 3, false, false, false, false, 0, 0, false);
    ASSERT_EQ(index, 0);
    EXPECT_TRUE(Sprite_Exists(index));
    EXPECT_EQ(Sprite_Data(index)->m_numb, 0);
    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
    // Delivering the answer fires event 60 with the URL, the sprite id and the HTTP status.
    EXPECT_EQ(Deliver(url, 200, png, text, number), 60);
    EXPECT_EQ(text["filename"], url);
    EXPECT_EQ(number["id"], index);
    EXPECT_EQ(number["http_status"], 200);
    EXPECT_EQ(number["status"], 0);
    EXPECT_EQ(Sprite_Data(index)->m_numb, 3);
    // The 24-wide image cut into 3 frames gives 8-wide frames.
    EXPECT_EQ(Sprite_Data(index)->m_width, 8);

    struct Failure {
        int status;
        const char* body;
        double reported;
    } const failures[] = {{404, "Not Found", 0.0}, {404, "", -1.0}, {200, "garbage", 0.0}};
    for (const Failure& f : failures) {
        const int gone = Sprite_Add(missing.c_str(), 1, false, false, false, false, 0, 0, false);
        text.clear(), number.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Deliver(missing, f.status, f.body, text, number), 60);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(number["http_status"], f.status) << f.body;
        EXPECT_EQ(number["status"], f.reported) << f.body;
        EXPECT_EQ(Sprite_Data(gone)->m_numb, 0) << f.body;
        // The decode failure is printed only when the status was 200.
        EXPECT_EQ(said.find("Failed to decode") != std::string::npos, f.status == 200) << said;
    }

    // The placeholder variant: a failed download leaves a 64 x 64 disc in the draw colour.
    Draw_Color = 0xFF00FFFFu;
    // The last argument asks for a placeholder when the download fails.
    const int disc = Sprite_Add(missing.c_str(), 1, false, false, false, false, 0, 0, true);
    int handle = -1;
    for (HTTP_REQ_CONTEXT* q = g_pHttpHead; q != nullptr; q = q->m_pNext)
        if (q->m_pURL != nullptr && missing == q->m_pURL) httpResult("", 404, "", q->m_ID, 0, nullptr, true);
    // The queued request is taken and its process callback run directly; it returns event 60 and
    // leaves the handle at -1.
    HTTP_REQ_CONTEXT* r = TakeQueued(missing);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &handle), 60);
    EXPECT_EQ(handle, -1);
    // The request was taken off the queue, so the test runs its cleanup and deletes it.
    r->m_pCleanup(r);
    delete r;
    const CSprite* s = Sprite_Data(disc);
    ASSERT_EQ(s->m_numb, 1);
    EXPECT_EQ(s->m_width, 64);
    EXPECT_EQ(s->m_height, 64);
    PrepareTarget();
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    Sprite_Data(disc)->DrawSimple(0.0f, 0.0f, 0.0f);
    Show("/tmp/vx_sprite_runtime_placeholder.png");
    // The disc has radius 32 about (32, 32): (32, 2) lies inside it, while (2, 2) and (61, 61) are
    // about 42 and 41 from the centre and stay black.
    EXPECT_EQ(At(32, 32), 0xFF00FFFFu);
    EXPECT_EQ(At(32, 2), 0xFF00FFFFu);
    EXPECT_EQ(At(2, 2), kBlack);
    EXPECT_EQ(At(61, 61), kBlack);
    HttpClient_Shutdown();
}

TEST_F(SpriteRuntime, CopiesOwnTheirFramesAndEditsFollowTheSource)
{
    const int source = DataFileSprite(3);
    // A copy of a data-file sprite owns its frames: three bitmaps, three textures and three local
    // page entries.
    const int copy = Sprite_Duplicate(source);
    ASSERT_GE(copy, 0);
    const CSprite* c = Sprite_Data(copy);
    EXPECT_EQ(c->m_numBitmaps, 3);
    EXPECT_EQ(c->m_numTextures, 3);
    EXPECT_EQ(c->m_numLocalTPE, 3);
    EXPECT_TRUE(c->m_localTPE);

    // Deleting: true once, then false; the name is gone and the copy still draws.
    struct Deletion {
        int index;
        bool result;
    } const deletions[] = {{source, true}, {source, false}, {Sprite_Number(), false}};
    const std::string name = Sprite_Name(source);
    for (const Deletion& d : deletions) EXPECT_EQ(Sprite_Delete(d.index), d.result) << d.index;
    EXPECT_EQ(Sprite_Find(name.c_str()), -1);
    EXPECT_STREQ(Sprite_Name(source), "<undefined>");
    // Frame f is drawn at x = 10f, so red covers 0..7, green 10..17 and blue 20..27; the checks
    // sample 4, 14 and 24.
    for (int f = 0; f < 3; ++f) Sprite_Data(copy)->DrawSimple(static_cast<float>(f), 10.0f * f, 0.0f);
    Show("/tmp/vx_sprite_runtime_duplicate.png");
    EXPECT_EQ(At(4, 4), kRed);
    EXPECT_EQ(At(14, 4), kGreen);
    EXPECT_EQ(At(24, 4), kBlue);

    // Merging into a data-file sprite is refused; a 64 x 64 sprite merged into a 32 x 32 one is halved.
    const int shared = DataFileSprite(1);
    // Script errors now throw, so ErrorOf can return the message.
    testsupport::ScriptErrorsThrow();
    EXPECT_EQ(ErrorOf([&] { Call(F_SpriteMerge, {shared, copy}); }),
              "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
    // A 64 x 64 image red on its left half and blue on its right.
    ASSERT_EQ(Pil("im = Image.new('RGBA', (64, 64), (0, 0, 255, 255)); im.paste((255, 0, 0, 255), (0, 0, 32, 64))\n"
                  "im.save(SAVE + 'big.png')\n"
                  "Image.new('RGBA', (32, 32), (0, 255, 0, 255)).save(SAVE + 'small.png')\nprint('ok')\n"),
              "ok\n");
    const int big = Sprite_Add("big.png", 1, false, false, false, false, 0, 0, false);
    const int small = Sprite_Add("small.png", 1, false, false, false, false, 0, 0, false);
    // The 64 x 64 frame is scaled to the destination's 32 x 32, so its red half ends at x 15.
    Call(F_SpriteMerge, {small, big});
    const CSprite* merged = Sprite_Data(small);
    ASSERT_EQ(merged->m_numb, 2);
    EXPECT_EQ(merged->m_ppBitmaps[1]->GetWidth(), 32);
    PrepareTarget();
    Sprite_Data(small)->DrawSimple(1.0f, 0.0f, 0.0f);
    Show("/tmp/vx_sprite_runtime_merge.png");
    // Frame 1 drawn at the origin: red up to 15, blue from 16, and nothing past the 32-pixel
    // width.
    EXPECT_EQ(At(14, 16), kRed);
    EXPECT_EQ(At(17, 16), kBlue);
    EXPECT_EQ(At(33, 16), kBlack);

    // Alpha from a 2-frame sprite onto 3 frames takes frames 0, 1, 0.
    ASSERT_EQ(Pil("im = Image.new('RGBA', (8, 4), (255, 255, 255, 255)); im.paste((0, 0, 0, 255), (4, 0, 8, 4))\n"
                  "im.save(SAVE + 'alpha.png')\nprint('ok')\n"),
              "ok\n");
    // Two 4 x 4 frames from the 8 x 4 image: frame 0 white, frame 1 black.
    const int alpha = Sprite_Add("alpha.png", 2, false, false, false, false, 0, 0, false);
    Call(F_SpriteSetAlphaFromSprite, {copy, alpha});
    const CSprite* edited = Sprite_Data(copy);
    const uint8_t expected[] = {255, 0, 255};
    // Frames 0, 1, 2 of the copy take alpha from source frames 0, 1, 0, so the first pixel's alpha
    // is 255, 0, 255.
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(edited->m_ppBitmaps[f]->GetData(nullptr)[0] >> 24, expected[f]) << f;
    EXPECT_EQ(ErrorOf([&] { Call(F_SpriteSetAlphaFromSprite, {shared, alpha}); }),
              "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");

    // Assigning copies; to or from a missing sprite is refused.
    EXPECT_EQ(ErrorOf([&] { Call(F_SpriteAssign, {copy, Sprite_Number()}); }),
              "Cannot assign to or from non-existing sprite");
    // Assigning from an index equal to the count fails.
    EXPECT_FALSE(Sprite_Assign(copy, Sprite_Number()));
    // Assigning into the deleted source slot succeeds; it takes big's 64-pixel width and its
    // single texture.
    EXPECT_TRUE(Sprite_Assign(source, big));
    EXPECT_EQ(Sprite_Data(source)->m_width, 64);
    EXPECT_EQ(Sprite_Data(source)->m_numTextures, 1);
}

// pngcheck's verdict and PIL's pixels of a saved file, one "r,g,b,a" per pixel.
std::string CheckedPixels(const char* name)
{
    const std::string path = SavePath(name);
    // With -q pngcheck prints nothing on success, so "valid" appears only when the check exits
    // with 0.
    const std::string check = testsupport::RunCommand("pngcheck -q '" + path + "' && echo valid");
    testsupport::TempDir dir;
    // PIL prints the width, the height and each pixel as r,g,b,a in row order on one line.
    testsupport::WriteText(dir.Path() + "/read.py",
                           "from PIL import Image\nim = Image.open('" + path + "').convert('RGBA')\n"
                           "print(im.size[0], im.size[1], ' '.join('%d,%d,%d,%d' % p for p in im.getdata()))\n");
    return check + testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/read.py'");
}

TEST_F(SpriteRuntime, SavedFramesAreValidPngsOfTheFramePixels)
{
    // A 4 x 2 image with one half-transparent pixel at (1, 0) and one distinct pixel at (2, 1);
    // cut in two it gives 2 x 2 frames.
    ASSERT_EQ(Pil("im = Image.new('RGBA', (4, 2), (10, 20, 30, 255)); im.putpixel((1, 0), (200, 100, 50, 128))\n"
                  "im.putpixel((2, 1), (1, 2, 3, 255)); im.save(SAVE + 'two.png')\nprint('ok')\n"),
              "ok\n");
    const int index = Sprite_Add("two.png", 2, false, false, false, false, 0, 0, false);
    ASSERT_GE(index, 0);
    // Frame 1 holds columns 2..3, so its pixels in row order are 10,20,30 twice, then 1,2,3 and
    // 10,20,30.
    Call(F_SpriteSave, {index, 1, "frame.png"});
    // The strip puts both frames side by side, giving back the 4 x 2 source with its
    // half-transparent pixel; the path makes a subfolder.
    Call(F_SpriteSaveStrip, {index, "dir/strip.png"});
    EXPECT_EQ(CheckedPixels("frame.png"), "valid\n2 2 10,20,30,255 10,20,30,255 1,2,3,255 10,20,30,255\n");
    EXPECT_EQ(CheckedPixels("dir/strip.png"),
              "valid\n4 2 10,20,30,255 200,100,50,128 10,20,30,255 10,20,30,255 "
              "10,20,30,255 10,20,30,255 1,2,3,255 10,20,30,255\n");

    // A sprite whose frames live only on a page has no bitmaps to put in a strip.
    const int shared = DataFileSprite(2);
    testing::internal::CaptureStdout();
    // The data-file sprite's frames exist only on a texture page, so there is nothing to save.
    Call(F_SpriteSaveStrip, {shared, "nothing.png"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sprite_save_strip() failed - Missing bitmap data\n");
    // The refused save writes no file.
    EXPECT_FALSE(std::filesystem::exists(SavePath("nothing.png")));
}

}  // namespace
