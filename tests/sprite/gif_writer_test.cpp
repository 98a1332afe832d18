// Animated GIFs recorded from surfaces, read back by PIL and by a byte-level reader of the file's
// blocks: slots, the fixed palette's background and window, every frame's loop block and delay,
// and the learned palette's pixels against the surface's.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "builtin/builtin_call.h"
#include "draw/draw_fixture.h"
#include "draw/surface.h"
#include "draw/tpage_quads.h"
#include "gfx/texture_table.h"
#include "sprite/gif_writer.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

namespace {

using namespace builtintest::names;

// Per frame "loop blocks:delay", after the background index; then PIL's size, frame count and
// the named frame's pixels as palette indices (fixed) or "r,g,b" (learned).
const char* const kReader = R"(
import struct, sys
from PIL import Image
path, frame, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
d = open(path, 'rb').read()
assert d[:6] == b'GIF89a', d[:6]
w, h, flags, bg = struct.unpack('<HHBB', d[6:12])
pos = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
frames, loops, delay = [], 0, -1
while True:
    b = d[pos]; pos += 1
    if b == 0x3B: break
    if b == 0x21:
        label = d[pos]; pos += 1; blocks = []
        while d[pos]:
            blocks.append(d[pos + 1:pos + 1 + d[pos]]); pos += 1 + d[pos]
        pos += 1
        if label == 0xFF and blocks[0] == b'NETSCAPE2.0' and blocks[1] == b'\x01\x00\x00': loops += 1
        if label == 0xF9: delay = struct.unpack('<H', blocks[0][1:3])[0]
    elif b == 0x2C:
        f = d[pos + 8]; pos += 9 + (3 * (2 << (f & 7)) if f & 0x80 else 0) + 1
        while d[pos]: pos += 1 + d[pos]
        pos += 1
        frames.append('%d:%d' % (loops, delay)); loops, delay = 0, -1
im = Image.open(path)
print(bg, ' '.join(frames))
print(im.size[0], im.size[1], getattr(im, 'n_frames', 1))
im.seek(frame)
if mode == 'rgb': print(' '.join('%d,%d,%d' % p for p in im.convert('RGB').getdata()))
else:
    # Later frames come out of PIL as colours: the fixed palette's colours name their entries.
    fixed = lambda p: p if isinstance(p, int) else (p[0] >> 5) * 32 + (p[1] >> 5) * 4 + (p[2] >> 6)
    print(' '.join(str(fixed(p)) for p in im.getdata()))
)";

// Records GIFs from drawn surfaces. Each surface and texture made is noted, so the teardown can
// free it. The files land in the sandboxed save area, where the Python reader finds them by name.
class GifWriter : public DrawTarget {
protected:
    void TearDown() override
    {
        // Surfaces are freed before the textures and before the base teardown runs.
        for (int s : surfaces) GR_Surface_Free(s, true);
        for (int t : textures) GR_Texture_Free(t);
        DrawTarget::TearDown();
    }
    // A surface holding the pixels (RGBA words, red in the low byte).
    int Surface(int width, int height, const std::vector<uint32_t>& pixels)
    {
        // The byte count is width * height * 4, one RGBA word per pixel. For the 8 x 4 surface
        // that is 128.
        const int texture = GR_Texture_Create_And_Fill(width, height, const_cast<uint32_t*>(pixels.data()),
                                                       width * height * 4, 6);
        textures.push_back(texture);
        // The texture is drawn once into a fresh surface of the same size, so the GIF writer reads
        // back the same pixels.
        const int surface = GR_Surface_Create(width, height, -1, 6);
        surfaces.push_back(surface);
        EXPECT_TRUE(VXQSL_surface_set_target_ext(0, surface));
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        GR_Texture_Draw_Simple(texture, 0.0f, 0.0f);
        // Flushing before the target is reset makes the queued draw land in the surface rather
        // than in the default target.
        Graphics::Flush();
        VXQSL_surface_reset_target();
        return surface;
    }
    std::string Read(const char* name, int frame, const char* mode)
    {
        char path[LoadSave::kPathSize];
        // The bare file name is turned into its path in the save area, which is where F_GifSave
        // wrote it.
        LoadSave::_GetSaveFileName(path, sizeof path, name);
        testsupport::TempDir dir;
        testsupport::WriteText(dir.Path() + "/read.py", kReader);
        // stderr is merged into the output, so a Python traceback shows up in the failed
        // comparison instead of being lost.
        return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/read.py' '" + path + "' " +
                                       std::to_string(frame) + " " + mode + " 2>&1");
    }
    std::vector<int> surfaces, textures;
    // Confines every file saved by the tests to a save area held for the fixture's lifetime.
    testsupport::SandboxedSaveArea area;
};

TEST_F(GifWriter, SlotsAreReusedAndBadRequestsRefused)
{
    // Slots are handed out from the lowest free one. Saving slot 0 frees it, so the third open
    // gets 0 again while slot 1 is still open.
    EXPECT_EQ(Num(Call(F_GifOpen, {8, 8})), 0);
    EXPECT_EQ(Num(Call(F_GifOpen, {8, 8})), 1);
    EXPECT_EQ(Num(Call(F_GifSave, {0, "first.gif"})), 0);
    EXPECT_EQ(Num(Call(F_GifOpen, {8, 8})), 0);
    // Slot 1 is written to a buffer rather than a file. The buffer starts with the GIF signature,
    // and the test frees it.
    const int buffer = static_cast<int>(Num(Call(F_GifSaveBuffer, {1})));
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetIBuffer(buffer)->m_pData), 4), "GIF8");
    FreeIBuffer(buffer);
    struct Refusal {
        builtintest::Native call;
        std::vector<Val> args;
    } const refusals[] = {
        {F_GifSaveBuffer, {1}}, {F_GifSave, {1, "again.gif"}}, {F_GifSaveBuffer, {-1}}, {F_GifSaveBuffer, {9}},
        {F_GifAddSurface, {0, 12345, 5}},
    };
    // Each refusal returns -1 rather than raising. The cases are a slot already saved, slots out
    // of range, and a surface id that does not exist.
    for (const Refusal& r : refusals) EXPECT_EQ(Num(builtintest::CallArgs(r.call, r.args)), -1);
    // Sizes are bounded before anything is made.
    testing::internal::CaptureStdout();
    // A zero width or a width of 16385 returns -1. The oversized request also prints its size to
    // stdout.
    EXPECT_EQ(Num(Call(F_GifOpen, {0, 8})), -1);
    EXPECT_EQ(Num(Call(F_GifOpen, {16385, 8})), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("16385 x 8"), std::string::npos);
    // With only one dimension the call raises a script error instead of returning -1.
    EXPECT_EQ(ErrorOf([] { Call(F_GifOpen, {8}); }), "gif_open: must specify dimensions for gif");
    // Saving slot 0, which was reopened above, leaves no writer open after the test.
    Call(F_GifSave, {0, "done.gif"});
}

TEST_F(GifWriter, FixedPaletteFramesCarryLoopAndDelayAndFillOutsideWithTheBackground)
{
    // Red left half, blue right half.
    std::vector<uint32_t> pixels(8 * 4);
    // Words use red in the low byte. 0xFF0000FF is opaque red and goes in columns 0 to 3;
    // 0xFFFF0000 is opaque blue and goes in columns 4 to 7.
    for (int i = 0; i < 32; ++i) pixels[i] = i % 8 < 4 ? 0xFF0000FFu : 0xFFFF0000u;
    const int surface = Surface(8, 4, pixels);
    struct Background {
        int colour, index;
    } const backgrounds[] = {{0xFFFFFF, 255}, {0x0000FF, 224}};
    for (const Background& b : backgrounds) {
        const int gif = static_cast<int>(Num(Call(F_GifOpen, {8, 4, b.colour})));
        // The arguments after the surface are the delay, then the window's offsets. A window at
        // 0,0 copies the surface as it stands.
        EXPECT_EQ(Num(Call(F_GifAddSurface, {gif, surface, 7, 0, 0, 0})), 0);
        // The window half off the surface: its right half is outside.
        EXPECT_EQ(Num(Call(F_GifAddSurface, {gif, surface, 12, 4, 0, 0})), 0);
        Call(F_GifSave, {gif, "fixed.gif"});
        // Blue's index comes from the writer's own mapping. The red pixels and the background are
        // checked against fixed numbers.
        const std::string blue = std::to_string(GifFixedPaletteIndex(0, 0, 255)), bg = std::to_string(b.index);
        std::string row = "224 224 224 224 " + blue + " " + blue + " " + blue + " " + blue;
        std::string second = blue + " " + blue + " " + blue + " " + blue + " " + bg + " " + bg + " " + bg + " " + bg;
        std::string first, shifted;
        for (int y = 0; y < 4; ++y) first += (y ? " " : "") + row, shifted += (y ? " " : "") + second;
        // The expected text comes in three lines. First is the background index followed by one
        // NETSCAPE loop block and delay per frame (7 and 12). Next are PIL's width, height and
        // frame count. Last is the chosen frame's indices, row by row.
        EXPECT_EQ(Read("fixed.gif", 0, "index"), bg + " 1:7 1:12\n8 4 2\n" + first + "\n") << b.colour;
        // Shifted 4 columns right, frame 1 shows the blue half in columns 0 to 3. Columns 4 to 7
        // fall outside the surface and take the background index.
        EXPECT_EQ(Read("fixed.gif", 1, "index"), bg + " 1:7 1:12\n8 4 2\n" + shifted + "\n") << b.colour;
    }
}

TEST_F(GifWriter, LearnedPalettesFollowTheSurfaceDownToTheSmallestFrame)
{
    // Six flat bands over a grey ramp, 64 x 32.
    const uint32_t bands[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFF336699u};
    std::vector<uint32_t> pixels(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t grey = static_cast<uint32_t>(x * 4);
            // Rows 0 to 23 hold six bands, one to about each 11 columns. Band x * 6 / 64 is 0 for
            // x = 10 and 1 for x = 11. Rows 24 to 31 hold a grey ramp of 4 per column, rising to
            // 252 at x = 63.
            pixels[y * 64 + x] = y < 24 ? bands[x * 6 / 64] : 0xFF000000u | grey | grey << 8 | grey << 16;
        }
    const int surface = Surface(64, 32, pixels);
    const int gif = static_cast<int>(Num(Call(F_GifOpen, {64, 32})));
    // With no background or window arguments the frame gets a learned palette. The reader reports
    // background index 0.
    EXPECT_EQ(Num(Call(F_GifAddSurface, {gif, surface, 3})), 0);
    Call(F_GifSave, {gif, "learned.gif"});
    const std::string out = Read("learned.gif", 0, "rgb");
    // The output ends in a newline, so searching back from the second-to-last character finds the
    // break before the pixel line. Everything before that break is compared whole.
    const size_t last = out.rfind('\n', out.size() - 2);
    ASSERT_EQ(out.substr(0, last + 1), "0 1:3\n64 32 1\n") << out;
    std::istringstream in(out.substr(last + 1));
    int worst = 0, i = 0;
    double total = 0;
    for (std::string p; in >> p; ++i) {
        int r = 0, g = 0, b = 0;
        ASSERT_EQ(std::sscanf(p.c_str(), "%d,%d,%d", &r, &g, &b), 3);
        const uint32_t want = pixels[i];
        // The error is the sum of the absolute differences over red, green and blue. The wanted
        // channels are taken from the surface words, red in the low byte.
        const int error = std::abs(r - int(want & 0xFF)) + std::abs(g - int(want >> 8 & 0xFF)) +
                          std::abs(b - int(want >> 16 & 0xFF));
        worst = std::max(worst, error);
        total += error;
    }
    ASSERT_EQ(i, 64 * 32);
    // Learned from one pixel in 30, the palette still holds the flat colours and the ramp closely:
    // under 6 on average over the three channels, no pixel 60 or more off.
    EXPECT_LT(total / i, 6.0);
    EXPECT_LT(worst, 60);

    // 502 pixels cannot be learned; 503 can, although the schedule's step would be 0 there.
    const int tooSmall = static_cast<int>(Num(Call(F_GifOpen, {2, 251})));
    EXPECT_EQ(ErrorOf([&] { Call(F_GifAddSurface, {tooSmall, surface, 1}); }), "Gif too small");
    // The six-argument form, used by the fixed-palette test, does accept the frame at this size.
    EXPECT_EQ(Num(Call(F_GifAddSurface, {tooSmall, surface, 1, 0, 0, 0})), 0);
    Call(F_GifSave, {tooSmall, "small.gif"});
    const int smallest = static_cast<int>(Num(Call(F_GifOpen, {1, 503})));
    EXPECT_EQ(Num(Call(F_GifAddSurface, {smallest, surface, 1})), 0);
    Call(F_GifSave, {smallest, "smallest.gif"});
    // The first 14 characters cover the background index, one loop block with delay 1, the 1 x 503
    // size and the single frame.
    EXPECT_EQ(Read("smallest.gif", 0, "index").substr(0, 14), "0 1:1\n1 503 1\n");
}

}  // namespace
