// Writes the runner's built-in fonts as a C++ source: the embedded default font (glyph table and
// PNG page) and the debug font (glyph table and its 256 x 128 PNG), rasterised from DejaVu Sans
// Mono. Usage: fontgen <output.cpp> <regular.ttf> <bold.ttf> [folder for the two PNGs]
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An alpha-only canvas; Set ignores writes outside it, so callers may draw partly off the image.
struct Image {
    int width, height;
    std::vector<uint8_t> alpha;
    Image(int w, int h) : width(w), height(h), alpha(static_cast<size_t>(w) * h, 0) {}
    void Set(int x, int y, uint8_t a)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) alpha[static_cast<size_t>(y) * width + x] = a;
    }
};

// One glyph's place on its page in pixels, with shift the advance width and offset a horizontal
// bearing (0 in the debug font).
struct Cell {
    int ch, x, y, w, h, shift, offset;
};

// Every error ends the program with status 1, so no caller cleans up after it.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fontgen: %s\n", what.c_str());
    std::exit(1);
}

int Ceil64(FT_Pos v) { return static_cast<int>(std::ceil(static_cast<double>(v) / 64.0)); }

// White texels whose alpha is the coverage, as a PNG file in memory.
std::vector<uint8_t> EncodePNG(const Image& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    // libpng reports errors by longjmp back here; Fail exits, so nothing after it needs to run.
    if (setjmp(png_jmpbuf(png))) Fail("PNG encoding failed");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // Appends each block libpng emits to out, so the PNG builds up in memory.
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    // 8-bit RGBA: each row's colour channels are set to 255 and alpha is copied from the coverage.
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
            row[4 * x + 3] = image.alpha[static_cast<size_t>(y) * image.width + x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Renders ch and copies its bitmap into the cell whose top-left is (x, y), the cell's top being the
// line's top and its left the pen (atPen) or the bitmap's left edge; clipped to the cell.
void DrawGlyph(FT_Face face, int ch, Image& image, int x, int y, int w, int h, bool atPen)
{
    // A character the face lacks shows its missing-glyph box.
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        Fail("cannot render character " + std::to_string(ch));
    const FT_Bitmap& bm = face->glyph->bitmap;
    // top places the bitmap so the baseline lies ascender rows below the cell top, e.g. ascender
    // 11 and bitmap_top 8 start the glyph at row 3.
    const int ascender = Ceil64(face->size->metrics.ascender);
    const int top = ascender - face->glyph->bitmap_top;
    // Only a positive bearing shifts the glyph right at the pen; a negative one is clamped to the
    // cell's left edge.
    const int left = atPen ? std::max(0, face->glyph->bitmap_left) : 0;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            const int cx = left + static_cast<int>(c), cy = top + static_cast<int>(r);
            // Rows above or below the cell and columns past its width are dropped; no left check
            // is needed since left and c are never negative.
            if (cx < w && cy >= 0 && cy < h) image.Set(x + cx, y + cy, bm.buffer[r * bm.pitch + c]);
        }
}

// The line height, or more when a glyph of first..last reaches below it (the underscore does).
int CellHeight(FT_Face face, int first, int last)
{
    // Grows the line height to the lowest bitmap row of any glyph, e.g. ascender 11, bitmap_top -2
    // and 2 rows reach 15; glyphs that fail to load are skipped here.
    const int ascender = Ceil64(face->size->metrics.ascender);
    int height = Ceil64(face->size->metrics.height);
    for (int ch = first; ch <= last; ++ch)
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
            height = std::max(height, ascender - face->glyph->bitmap_top + static_cast<int>(face->glyph->bitmap.rows));
    return height;
}

FT_Face OpenFace(FT_Library library, const char* path)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) Fail(std::string("cannot open ") + path);
    return face;
}

void ByteArray(std::ostringstream& out, const char* name, const std::vector<uint8_t>& bytes)
{
    out << "const uint8_t " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) out << (i % 24 == 0 ? "\n    " : "") << static_cast<int>(bytes[i]) << ",";
    out << "\n};\n";
}

void SavePNG(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The embedded default font: bold, 11 points at 96 dpi, characters 32..127, each image a column
// of the full line height on a 256-wide page.
std::vector<Cell> BuiltinFont(FT_Face face, std::vector<uint8_t>& png)
{
    // 11 * 64 is 11 points in FreeType's 26.6 units, at 96 dpi both ways.
    if (FT_Set_Char_Size(face, 0, 11 * 64, 96, 96) != 0) Fail("cannot size the bold face");
    const int lineHeight = CellHeight(face, 32, 127);
    std::vector<Cell> cells;
    int x = 1, y = 1;
    for (int ch = 32; ch <= 127; ++ch) {
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            Fail("cannot render character " + std::to_string(ch));
        const FT_GlyphSlot g = face->glyph;
        // At least one pixel wide, so glyphs with an empty bitmap such as the space still get a
        // cell.
        const int w = std::max(1, static_cast<int>(g->bitmap.width));
        // Cells sit one pixel from the edge with two pixels between them and wrap when the right
        // margin would pass 256: at x = 250 a 5-wide glyph fits, a 6-wide one wraps.
        if (x + w + 1 > 256) x = 1, y += lineHeight + 2;
        // shift is the advance rounded up and offset the bitmap's left bearing, since the cell
        // holds the bitmap rather than the pen position.
        cells.push_back({ch, x, y, w, lineHeight, Ceil64(g->advance.x), g->bitmap_left});
        x += w + 2;
    }
    int height = 1;
    while (height < y + lineHeight + 1) height *= 2;
    Image page(256, height);
    // Drawing waits until the height is known, so each glyph is rendered a second time; atPen
    // false puts the bitmap at the cell's left edge.
    for (const Cell& c : cells) DrawGlyph(face, c.ch, page, c.x, c.y, c.w, c.h, false);
    png = EncodePNG(page);
    return cells;
}

// The debug font: characters 32..136 in cells of the advance width and the line height on a
// 256 x 128 image.
std::vector<Cell> DebugFont(FT_Face face, std::vector<uint8_t>& png)
{
    if (FT_Set_Pixel_Sizes(face, 0, 11) != 0) Fail("cannot size the regular face");
    const int lineHeight = CellHeight(face, 32, 136);
    // Every cell is the face's widest advance wide, so the cells form a fixed grid.
    const int advance = Ceil64(face->size->metrics.max_advance);
    Image image(256, 128);
    std::vector<Cell> cells;
    int x = 1, y = 1;
    for (int ch = 32; ch <= 136; ++ch) {
        if (x + advance + 1 > 256) x = 1, y += lineHeight + 2;
        // All 105 characters must fit the 256 x 128 image; a cell that would pass its bottom stops
        // the program.
        if (y + lineHeight > 128) Fail("the debug font does not fit its image");
        cells.push_back({ch, x, y, advance, lineHeight, advance, 0});
        DrawGlyph(face, ch, image, x, y, advance, lineHeight, true);
        x += advance + 2;
    }
    png = EncodePNG(image);
    return cells;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) Fail("usage: fontgen <output.cpp> <regular.ttf> <bold.ttf> [png folder]");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
    FT_Face regular = OpenFace(library, argv[2]);
    FT_Face bold = OpenFace(library, argv[3]);

    std::vector<uint8_t> builtinPng, debugPng;
    const std::vector<Cell> builtin = BuiltinFont(bold, builtinPng);
    const std::vector<Cell> debug = DebugFont(regular, debugPng);
    if (argc > 4) {
        SavePNG(std::string(argv[4]) + "/builtin_font.png", builtinPng);
        SavePNG(std::string(argv[4]) + "/debug_font.png", debugPng);
    }

    std::ostringstream out;
    out << "// Generated by fontgen from DejaVu Sans Mono at build time.\n"
           "#include \"draw/builtin_fonts.h\"\n#include \"draw/font.h\"\n\nnamespace {\n";
    ByteArray(out, "kBuiltinPNG", builtinPng);
    out << "const VXEmbeddedGlyph kBuiltinGlyphs[] = {\n";
    for (const Cell& c : builtin)
        out << "    {{" << c.ch << ", " << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ", " << c.shift << ", "
            << c.offset << ", 0}, nullptr},\n";
    out << "};\n}  // namespace\n\n";
    // Same packing as the font chunk's first field: first character 32, character set 1,
    // antialiasing 2 stored plus one, which gives 50397216.
    const uint32_t packedFirst = 32u | (1u << 16) | ((2u + 1u) << 24);
    out << "const VXEmbeddedFont Font_builtin = {\"builtin\", \"Roboto Mono\", 11, 1, 0, " << packedFirst << "u, 127, 1.0f, 1.0f, "
        << builtin.size() << ", kBuiltinGlyphs, 0, static_cast<int32_t>(sizeof(kBuiltinPNG)), kBuiltinPNG};\n\n";
    // Four bytes per debug character (x, y, width, height), six characters a line; 105 matches the
    // characters 32 to 136.
    out << "const uint8_t GeneralFontTable[105 * 4] = {";
    for (size_t i = 0; i < debug.size(); ++i)
        out << (i % 6 == 0 ? "\n   " : "") << " " << debug[i].x << ", " << debug[i].y << ", " << debug[i].w << ", "
            << debug[i].h << ",";
    out << "\n};\n\n";
    ByteArray(out, "g_DebugFontPNG", debugPng);
    out << "const int32_t g_DebugFontPNGSize = static_cast<int32_t>(sizeof(g_DebugFontPNG));\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    FT_Done_Face(regular);
    FT_Done_Face(bold);
    FT_Done_FreeType(library);
    // 1 when the generated source could not be opened or written.
    return file ? 0 : 1;
}
