/*
 * Keeps the current font and alignment in globals, splits UTF-8 text into lines of code points,
 * and measures or draws those lines. Every measuring or drawing call first runs SetFont, which
 * stores the chosen font in Graphics_Text::thefont. It then runs Split_TextBlock, which measures
 * with that same font, so the two must stay in that order. The split decodes the whole text into
 * one array owned by a TStringList and cuts lines in place by writing 0 terminators, each
 * TStringLine pointing into that array. Drawing then steps line by line from a start moved by the
 * vertical alignment, shifting each line by the horizontal alignment.
 */
#include "draw/text_layout.h"

#include <cmath>
#include <cstring>
#include <string>

#include "draw/builtin_fonts.h"
#include "draw/draw_color.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "datafile/header.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/stack_trace.h"
#include "value/utf8.h"

namespace Graphics_Text {
int32_t fontid = -1;
int32_t halign = 0;
int32_t valign = 0;
CFontQS* deffont = nullptr;
// Keeps pointing at the last font SetFont chose; Split_TextBlock calls SetFont itself only while
// this is null.
CFontQS* thefont = nullptr;
}  // namespace Graphics_Text

Texture* g_pDebugFont = nullptr;

namespace {

// The width that stands for no wrapping: Split_TextBlock maps any negative width to it and takes a
// separate loop for it.
constexpr int kNoWrap = 10000000;
constexpr uint32_t kLF = 10, kCR = 13, kSpace = 32;

bool IsLineBreak(uint32_t c) { return c == kLF || c == kCR; }

// The second half of a CR LF or LF CR pair completes the break before it.
bool CompletesBreak(uint32_t remembered, uint32_t c)
{
    return (remembered == kLF && c == kCR) || (remembered == kCR && c == kLF);
}

// Lists script frames from the current trace pointer (or s_pStart when there is none) back through
// pPrev, one per line. Lines print one higher, so a stored 0 shows as ":1", and a negative line
// prints the name alone.
std::string CallStackText()
{
    std::string out;
    const SVXStackTrace* frame = g_ppVXStackTrace != nullptr ? *g_ppVXStackTrace : SVXStackTrace::s_pStart;
    for (; frame != nullptr; frame = frame->pPrev) {
        out += frame->pName != nullptr ? frame->pName : "?";
        if (frame->line >= 0) out += ":" + std::to_string(frame->line + 1);
        out += "\n";
    }
    return out;
}

// The x offset of a line for the horizontal alignment, in whole pixels.
int AlignOffset(CFontQS* font, const uint32_t* line)
{
    if (Graphics_Text::halign == 0) return 0;
    const int w = font->TextWidth(line, 0.0f);
    // Integer halving: a 15-pixel line centred starts 7 pixels left of x.
    return Graphics_Text::halign == 1 ? -(w / 2) : -w;
}

struct Rotation {
    float s, c;
};

Rotation RotationOf(float angle)
{
    const float radians = 3.1415927f * angle / 180.0f;
    return {std::sin(radians), std::cos(radians)};
}

// Where the first line of a transformed block starts, and the step from line to line.
struct LineWalk {
    float x, y, dx, dy;
};

// Each line steps by separation * yscale along the turned down axis (sin, cos), so angle 0,
// separation 16 and yscale 2 step by (0, 32). Middle alignment backs the start up by half the line
// count of steps, bottom by the whole count.
LineWalk TransformedWalk(float x, float y, const Rotation& r, int separation, int lines, float yscale)
{
    LineWalk walk{x, y, separation * yscale * r.s, separation * yscale * r.c};
    const float back = Graphics_Text::valign == 1 ? lines * 0.5f : Graphics_Text::valign == 2 ? lines : 0.0f;
    walk.x -= walk.dx * back;
    walk.y -= walk.dy * back;
    return walk;
}

float TransformedAlign(CFontQS* font, const uint32_t* line, float xscale)
{
    if (Graphics_Text::halign == 0) return 0.0f;
    const float w = static_cast<float>(font->TextWidth(line, 0.0f)) * xscale;
    return Graphics_Text::halign == 1 ? w * -0.5f : -w;
}

}  // namespace

void TStringList::Clear()
{
    for (TStringLine* line = head; line != nullptr;) {
        TStringLine* next = line->next;
        delete line;
        line = next;
    }
    head = tail = nullptr;
    count = 0;
    // Freeing chars leaves no line with valid text, so the lines go first and the list is left
    // empty and reusable.
    delete[] chars;
    chars = nullptr;
}

int TStringList::Decode(const char* text)
{
    Clear();
    const int n = utf8_strlen(text);
    // One slot more than the count: the trailing 0 ends the last line and stops the scans in
    // Split_TextBlock that read c[n].
    chars = new uint32_t[static_cast<size_t>(n) + 1];
    const char* cursor = text;
    for (int i = 0; i < n; ++i) chars[i] = utf8_extract_char(&cursor);
    chars[n] = 0;
    return n;
}

void TStringList::Add(uint32_t* text)
{
    auto* line = new TStringLine;
    line->text = text;
    if (tail != nullptr)
        tail->next = line;
    else
        head = line;
    tail = line;
    ++count;
}

bool IsBreakableCharacter(uint32_t c)
{
    // True for 0 and for Unicode white-space code points; 0x2007 lies outside both ranges and does
    // not count.
    return c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void Split_TextBlock(const char* text, int width, TStringList* list)
{
    if (text == nullptr || list == nullptr) return;
    const int n = list->Decode(text);
    uint32_t* c = list->chars;
    // An empty text leaves the list as Decode emptied it, with count 0.
    if (n == 0) return;

    CFontQS* font = Graphics_Text::thefont != nullptr ? Graphics_Text::thefont : SetFont();
    const int W = width < 0 ? kNoWrap : width;
    // After each line, remembered holds the break character that ended it. CompletesBreak is true
    // only when the next scan stops at once on the other break character, so in "a\r\nb" the CR
    // ends "a" and the LF is skipped, while "a\n\nb" gives an empty middle line.
    uint32_t remembered = c[0];
    int start = 0, e = 0;
    while (start < n) {
        if (W == kNoWrap) {
            int s = e;
            while (s < n && !IsLineBreak(c[s])) remembered = c[++s];
            if (CompletesBreak(remembered, c[s])) {
                remembered = 0;
                start = e = s + 1;
                continue;
            }
            remembered = c[s];
            c[s] = 0;
            list->Add(c + start);
            start = e = s + 1;
            continue;
        }

        int p = e;
        while (p < n && c[p] == kSpace) ++p;
        int sum = 0;
        // Adds glyph advances until the sum reaches W, leaving p one past the character that
        // reached it. With 10-pixel glyphs and W 50 on "ab cdef", p stops at 5 with sum 50.
        if (p < n && W > 0) {
            while (p < n && !IsLineBreak(c[p])) {
                sum += font != nullptr ? font->GetShift(c[p]) : 0;
                remembered = c[++p];
                if (sum >= W) break;
            }
        }
        if (CompletesBreak(remembered, c[p])) {
            remembered = 0;
            start = e = p + 1;
            continue;
        }
        // Only a sum past W gives the last character back; a sum exactly W keeps it.
        if (sum > W) --p;
        if (IsLineBreak(c[p])) {
            c[p] = 0;
            list->Add(c + start);
            start = e = p + 1;
            continue;
        }
        // Nothing fits, for instance W 0 with no leading spaces, or a first glyph wider than W.
        // The text, width and script call stack are logged, and the lines added so far are kept.
        if (p == start) {
            rel_csol->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W,
                             CallStackText().c_str());
            return;
        }
        int q = p;
        // Inside a word, the cut goes to the last space after start, so "ab cdef" cuts at index 2,
        // giving "ab". With no such space the cut moves forward to the next breakable character,
        // letting one long word overflow; the 0 at c[n] ends that scan.
        if (p != n && !IsBreakableCharacter(c[p])) {
            q = -1;
            for (int i = p - 1; i > start; --i) {
                if (c[i] == kSpace) {
                    q = i;
                    break;
                }
            }
            if (q < 0) {
                q = p + 1;
                while (!IsBreakableCharacter(c[q])) ++q;
            }
        }
        int t = q;
        while (t - 1 >= start && IsBreakableCharacter(c[t - 1])) --t;
        c[t] = 0;
        c[q] = 0;
        list->Add(c + start);
        start = e = q + 1;
    }
}

void GR_Text_Set_Font(int font)
{
    // An unknown index falls back to -1 and makes sure the default font exists.
    if (Font_Exists(font)) {
        Graphics_Text::fontid = font;
        return;
    }
    MakeDefaultFont();
    Graphics_Text::fontid = -1;
}

int GR_Text_Get_Font() { return Graphics_Text::fontid; }

namespace {
int32_t AlignValue(int value) { return value == 2 ? 2 : value == 1 ? 1 : 0; }
}  // namespace

void GR_Text_Set_HAlign(int value) { Graphics_Text::halign = AlignValue(value); }
int GR_Text_Get_HAlign() { return Graphics_Text::halign; }
void GR_Text_Set_VAlign(int value) { Graphics_Text::valign = AlignValue(value); }
int GR_Text_Get_VAlign() { return Graphics_Text::valign; }

Texture* DebugFontTexture()
{
    // Made once and then cached in g_pDebugFont.
    if (g_pDebugFont == nullptr) {
        // The texture takes the block it is given.
        auto* png = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(g_DebugFontPNGSize), false));
        std::memcpy(png, g_DebugFontPNG, static_cast<size_t>(g_DebugFontPNGSize));
        g_pDebugFont = Graphics::CreateTextureFromFile(png, g_DebugFontPNGSize, nullptr, 6, false);
    }
    return g_pDebugFont;
}

void MakeDefaultFont()
{
    if (Graphics_Text::deffont != nullptr) return;
    // With g_isOstrel the default font uses the built-in font table and needs no texture.
    if (g_isOstrel) {
        Graphics_Text::deffont = new CFontQS(&Font_builtin);
        return;
    }
    // The overlay makes the debug-font image when it starts; text may need it first.
    const int texture = GR_Texture_Add(DebugFontTexture(), 256, 128);
    Graphics_Text::deffont = new CFontQS(GeneralFontTable, 32, 136, texture);
}

CFontQS* SetFont()
{
    CFontQS* font = Font_Data(Graphics_Text::fontid);
    // When Font_Data gives null, the default font is made if needed and used instead.
    if (font == nullptr) {
        MakeDefaultFont();
        font = Graphics_Text::deffont;
    }
    Graphics_Text::thefont = font;
    return font;
}

// The widest line's TextWidth after wrapping, or 0 for an empty or null text.
int GR_Text_Width(const char* text, int /*separation*/, int width)
{
    CFontQS* font = SetFont();
    TStringList list;
    Split_TextBlock(text, width, &list);
    int widest = 0;
    for (TStringLine* line = list.head; line != nullptr; line = line->next) {
        const int w = font->TextWidth(line->text, 0.0f);
        if (w > widest) widest = w;
    }
    return widest;
}

int GR_Text_Height(const char* text, int separation, int width)
{
    CFontQS* font = SetFont();
    TStringList list;
    Split_TextBlock(text, width, &list);
    if (list.count == 0) return 0;
    const int h = font->TextHeight();
    // One glyph height plus one separation per further line: 3 lines, h 16 and separation 20 give
    // 56. A negative separation means the font height; 0 stays 0.
    if (separation < 0) separation = h;
    return h + separation * (list.count - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int separation, int width)
{
    CFontQS* font = SetFont();
    TStringList list;
    Split_TextBlock(text, width, &list);
    const int h = font->TextHeight();
    // Here 0 also means the font height.
    if (separation <= 0) separation = h;
    const int n = list.count;
    // Middle alignment lifts by half the block in integers: h 16, 3 lines and separation 20 lift
    // by 8 + 20 = 28. Bottom lifts by the full 56, putting the last line's bottom at y. Empty
    // lines draw nothing but still advance y.
    if (Graphics_Text::valign == 1)
        y -= static_cast<float>(h / 2 + (n - 1) * separation / 2);
    else if (Graphics_Text::valign == 2)
        y -= static_cast<float>(h + (n - 1) * separation);
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    for (TStringLine* line = list.head; line != nullptr; line = line->next) {
        if (line->text[0] != 0)
            font->Draw_String(x + static_cast<float>(AlignOffset(font, line->text)), y, line->text, colour, alpha);
        y += static_cast<float>(separation);
    }
}

void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int width, int c1, int c2, int c3,
                        int c4, float alpha)
{
    CFontQS* font = SetFont();
    TStringList list;
    Split_TextBlock(text, width, &list);
    if (separation < 0) separation = font->TextHeight();
    const int n = list.count;
    // This form lifts by whole separations per line: 3 lines of 20 lift by 30 for middle and 60
    // for bottom.
    if (Graphics_Text::valign == 1)
        y -= static_cast<float>(n * separation / 2);
    else if (Graphics_Text::valign == 2)
        y -= static_cast<float>(n * separation);
    for (TStringLine* line = list.head; line != nullptr; line = line->next) {
        if (line->text[0] != 0)
            font->Draw_String_Color(x + static_cast<float>(AlignOffset(font, line->text)), y, line->text, c1, c2,
                                    c3, c4, alpha);
        y += static_cast<float>(separation);
    }
}

namespace {

// Walks the lines of a transformed block, handing each non-empty line's start to draw.
template <typename DrawLine>
void DrawTransformedLines(float x, float y, const char* text, int separation, int width, float xscale,
                          float yscale, float angle, DrawLine&& draw)
{
    CFontQS* font = SetFont();
    TStringList list;
    Split_TextBlock(text, width, &list);
    const Rotation r = RotationOf(angle);
    if (separation < 0) separation = font->TextHeight();
    LineWalk walk = TransformedWalk(x, y, r, separation, list.count, yscale);
    for (TStringLine* line = list.head; line != nullptr; line = line->next) {
        if (line->text[0] != 0) {
            // The alignment shift runs along the turned x axis (cos, -sin), and the font's own
            // scale multiplies the caller's.
            const float o = TransformedAlign(font, line->text, xscale);
            draw(font, walk.x + r.c * o, walk.y - r.s * o, line->text, xscale * font->m_scaleX,
                 yscale * font->m_scaleY);
        }
        walk.x += walk.dx;
        walk.y += walk.dy;
    }
}

}  // namespace

void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int width, float xscale,
                              float yscale, float angle)
{
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontQS* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                             font->Draw_String_Transformed(lx, ly, line, xs, ys, angle, colour, alpha);
                         });
}

void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int width, float xscale,
                                    float yscale, float angle, int c1, int c2, int c3, int c4, float alpha)
{
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontQS* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                             font->Draw_String_Transformed_Color(lx, ly, line, xs, ys, angle, c1, c2, c3, c4,
                                                                 alpha);
                         });
}

void GR_Text_ResetToDefault()
{
    Graphics_Text::fontid = -1;
    Graphics_Text::halign = 0;
    Graphics_Text::valign = 0;
    Draw_Color = g_InitialDrawColor;
    Draw_Alpha = 255;
}

void FINALIZE_Graphics_Text()
{
    // Only the pointer is cleared, so a later DebugFontTexture call builds a new texture. The
    // default font is freed and thefont cleared before the alignments and colour are reset.
    g_pDebugFont = nullptr;
    CFontQS::Free(Graphics_Text::deffont);
    Graphics_Text::deffont = nullptr;
    Graphics_Text::thefont = nullptr;
    GR_Text_ResetToDefault();
}
