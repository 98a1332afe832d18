// The built-in fonts generated at build time: the embedded default font and the debug font.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "draw/builtin_fonts.h"
#include "draw/font.h"
#include "gfx/texture_table.h"
#include "runner/rom_disk.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace {

// PIL's reading of a PNG: "width height mode" and, per rectangle x y w h given, its largest alpha.
std::string ReadWithPIL(const uint8_t* png, int size, const std::string& rects)
{
    // Writes the PNG, the rectangle list and a Python script to a temporary directory and returns
    // the script's printed line: width, height, mode, the largest alpha in each rectangle, then
    // white or coloured.
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/font.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    testsupport::WriteText(dir.Path() + "/rects", rects);
    testsupport::WriteText(dir.Path() + "/read.py",
        "import sys\nfrom PIL import Image\nim = Image.open('" + path +
            "')\nim.load()\nout = [str(im.size[0]), str(im.size[1]), im.mode]\n"
            "a = im.getchannel('A')\nfor line in sys.stdin.read().split(';'):\n"
            "    if line.strip():\n        x, y, w, h = map(int, line.split())\n"
            "        out.append(str(a.crop((x, y, x + w, y + h)).getextrema()[1]))\n"
            "rgb = set(im.getchannel(c).getextrema() for c in 'RGB')\nout.append('white' if rgb == {(255, 255)} else 'coloured')\n"
            "print(' '.join(out))\n");
    return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/read.py' < '" + dir.Path() + "/rects'");
}

// Each rectangle ends with a semicolon because the script splits its input on that character.
std::string Rect(int x, int y, int w, int h)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + ";";
}

}  // namespace

TEST(BuiltinFonts, DefaultFontRecordDescribesItsGlyphPage)
{
    const VXEmbeddedFont& f = Font_builtin;
    EXPECT_STREQ(f.resourceName, "builtin");
    EXPECT_STREQ(f.fontName, "Roboto Mono");
    EXPECT_EQ(f.size, 11);
    EXPECT_EQ(f.bold, 1);
    EXPECT_EQ(f.italic, 0);
    EXPECT_EQ(f.packedFirst & 0xFFFF, 32u);
    EXPECT_EQ((f.packedFirst >> 16) & 0xFF, 1u);
    EXPECT_EQ(f.packedFirst >> 24, 3u);  // antialiasing 2
    EXPECT_EQ(f.last, 127);
    EXPECT_EQ(f.scaleX, 1.0f);
    EXPECT_EQ(f.scaleY, 1.0f);
    // One glyph for each character from 32 to 127 inclusive.
    ASSERT_EQ(f.glyphCount, 96);
    EXPECT_EQ(f.kerningTotal, 0);

    std::string rects;
    for (int i = 0; i < f.glyphCount; ++i) {
        const VXGlyph2& g = f.glyphs[i].glyph;
        EXPECT_EQ(g.ch, 32 + i);
        EXPECT_EQ(g.kerningCount, 0);
        EXPECT_EQ(f.glyphs[i].kerning, nullptr);
        EXPECT_EQ(g.shift, f.glyphs[0].glyph.shift);  // monospaced
        EXPECT_GE(g.offset, 0);
        // Ink may reach at most one texel past the glyph's advance.
        EXPECT_LE(g.offset + g.w, g.shift + 1);
        rects += Rect(g.x, g.y, g.w, g.h);
    }
    // Every glyph lies inside the page; every one but the space has ink; the page is white.
    std::istringstream read(ReadWithPIL(f.png, f.pngSize, rects));
    int width = 0, height = 0;
    std::string mode;
    // The header tokens come first; one maximum alpha per glyph follows in the same order.
    read >> width >> height >> mode;
    EXPECT_EQ(mode, "RGBA");
    for (int i = 0; i < f.glyphCount; ++i) {
        const VXGlyph2& g = f.glyphs[i].glyph;
        EXPECT_LE(g.x + g.w, width);
        EXPECT_LE(g.y + g.h, height);
        int ink = -1;
        read >> ink;
        // Only the space may be blank.
        EXPECT_EQ(ink > 0, g.ch != ' ') << g.ch;
    }
    std::string colour;
    read >> colour;
    EXPECT_EQ(colour, "white");
}

TEST(BuiltinFonts, DebugFontTableCutsInkedCellsFromTheImageStoresEntry15)
{
    std::string rects;
    // 105 four-byte entries, one for each character from 32 on.
    for (int i = 0; i < 105; ++i) {
        const uint8_t* e = &GeneralFontTable[4 * i];
        EXPECT_LE(e[0] + e[2], 256) << i;
        EXPECT_LE(e[1] + e[3], 128) << i;
        EXPECT_EQ(e[2], GeneralFontTable[2]);  // monospaced
        // Every cell is at least 12 texels tall.
        EXPECT_GE(e[3], 12);
        rects += Rect(e[0], e[1], e[2], e[3]);
    }
    std::istringstream read(ReadWithPIL(g_DebugFontPNG, g_DebugFontPNGSize, rects));
    int width = 0, height = 0;
    std::string mode;
    read >> width >> height >> mode;
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    for (int i = 0; i < 105; ++i) {
        int ink = -1;
        read >> ink;
        // Only entry 0, character 32, may be blank.
        EXPECT_EQ(ink > 0, i != 0) << 32 + i;
    }

    const uint8_t* table = RomDisk::BuiltinTable();
    // The disk is set up from its built-in table before entry 15 is measured and read.
    RomDisk::Init(table);
    ASSERT_EQ(RomDisk::Size(15), static_cast<uint32_t>(g_DebugFontPNGSize));
    EXPECT_EQ(std::memcmp(RomDisk::Load(15), g_DebugFontPNG, g_DebugFontPNGSize), 0);
}

TEST(BuiltinFonts, DefaultFontLoadsAsAFont)
{
    VX_REQUIRE_GL();
    CFontQS font(&Font_builtin);
    ASSERT_TRUE(font.m_valid);
    EXPECT_STREQ(font.GetName(), "Roboto Mono");
    EXPECT_EQ(font.GetFirst(), 32);
    EXPECT_EQ(font.GetLast(), 127);
    EXPECT_EQ(font.m_numGlyphs, 96);
    EXPECT_EQ(font.m_charset, 1);
    EXPECT_EQ(font.m_antialias, 2);
    const VXGlyph2* a = font.GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->w, 4);
    // The text height is the height of 'A'.
    EXPECT_EQ(font.TextHeight(), a->h);
    const uint32_t ab[] = {65, 66, 0};
    // Monospaced, so two characters are twice one shift wide.
    EXPECT_EQ(font.TextWidth(ab, 0), 2 * a->shift);
    EXPECT_FALSE(font.IsUsingFreetype());
}
