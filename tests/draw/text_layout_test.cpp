// Splitting text into lines, measuring it, and placing lines for the four drawing forms. Lines are
// placed through a sprite font whose frames the fake sprite layer records.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "draw/draw_color.h"
#include "draw/table_native.h"
#include "draw/text_box.h"
#include "draw/text_builtins.h"
#include "draw/text_fonts.h"
#include "draw/text_layout.h"

using dstest::Num;
using dstest::Val;

namespace {

// Each code point is narrowed to a char, so the result matches the line only for code points below
// 128; the tests' texts are all ASCII.
std::string Ascii(const uint32_t* text)
{
    std::string out;
    for (; *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

// Walks the split list from head through next, and checks that the list's own count agrees with
// the number of nodes walked. The tests pass width -1 where only explicit breaks should split.
std::vector<std::string> Lines(const char* text, int width)
{
    TStringList list;
    Split_TextBlock(text, width, &list);
    std::vector<std::string> out;
    for (TStringLine* line = list.head; line != nullptr; line = line->next) out.push_back(Ascii(line->text));
    EXPECT_EQ(static_cast<size_t>(list.count), out.size());
    return out;
}

// A frame the sprite layer was asked to draw.
struct Frame {
    // c1 and c4 are the first and fourth corner colours; the single-colour draw hook stores its
    // one colour in both.
    int frame;
    float x, y, xscale, yscale, angle;
    uint32_t c1, c4;
};
// Appended to by the fake hooks in drawing order; cleared in SetUp and by tests between draws so
// that indices start at 0.
std::vector<Frame> g_frames;

// Only sprite 0 exists, reported as 8 frames of 8 x 10 with its origin at 0, 0; both draw hooks
// record a Frame and draw nothing, and drawGeneral ignores its unnamed parameters.
FontSpriteHooks FakeSpriteLayer()
{
    FontSpriteHooks h;
    h.exists = [](int sprite) { return sprite == 0; };
    h.info = [](int, int* frames, int* w, int* hgt, int* xo, int* yo) {
        *frames = 8, *w = 8, *hgt = 10, *xo = 0, *yo = 0;
        return true;
    };
    h.draw = [](int, float frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float) {
        g_frames.push_back({static_cast<int>(frame), x, y, xs, ys, angle, colour, colour});
    };
    h.drawGeneral = [](int, int frame, float, float, float, float, float x, float y, float xs, float ys, float angle,
                       uint32_t c1, uint32_t, uint32_t, uint32_t c4, float) {
        g_frames.push_back({frame, x, y, xs, ys, angle, c1, c4});
    };
    return h;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous hooks are kept before the fake ones replace them, so TearDown can put them
        // back for later tests.
        saved = g_FontSpriteHooks;
        g_FontSpriteHooks = FakeSpriteLayer();
        g_frames.clear();
        font.Current();
        GR_Text_Set_HAlign(0);
        GR_Text_Set_VAlign(0);
    }
    void TearDown() override
    {
        g_FontSpriteHooks = saved;
        // Resets font, alignment, colour and alpha, undoing any alignment a test sets.
        GR_Text_ResetToDefault();
    }
    // Space, digits, W and a..z: advance 10 (W: 40).
    static std::vector<GlyphSpec> Glyphs()
    {
        // Listed in ascending character order, as HandFont needs: space (32), digits (48 to 57), W
        // (87), then a to z. Every advance is 10 except W's 40; a letter's image width is its
        // distance from a, so a's image is zero wide.
        std::vector<GlyphSpec> g = {{' ', 0, 0, 0, 10, 10, 0}};
        for (char c = '0'; c <= '9'; ++c) g.push_back({static_cast<uint32_t>(c), 0, 0, 1, 10, 10, 0});
        g.push_back({'W', 0, 0, 1, 10, 40, 0});
        for (char c = 'a'; c <= 'z'; ++c) g.push_back({static_cast<uint32_t>(c), 0, 0, c - 'a', 10, 10, 0});
        return g;
    }
    FontSpriteHooks saved;
    // Line height 12, used by every height and line step below.
    HandFont font{Glyphs(), 12};
};

TEST_F(TextLayout, ExplicitBreaksMakeLinesAndAPairCountsOnce)
{
    // A CR LF or LF CR pair is one break but two equal breaks are two; a trailing break adds no
    // line, a leading one adds an empty line, and spaces at line ends are kept.
    const struct { const char* text; std::vector<std::string> lines; } cases[] = {
        {"ab\ncd", {"ab", "cd"}},
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab\n\rcd", {"ab", "cd"}},
        {"ab\n\ncd", {"ab", "", "cd"}},
        {"ab\r\rcd", {"ab", "", "cd"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"ab\n", {"ab"}},
        {"\nab", {"", "ab"}},
        {"", {}},
        {"  ab  \n  cd", {"  ab  ", "  cd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text, -1), c.lines) << c.text;
}

TEST_F(TextLayout, WrappingBreaksAtSpacesAndKeepsLongWordsWhole)
{
    // With advance 10, "aaaa aaaaa" is 40 + 10 + 50 = 100 wide, so width 100 keeps one line and 99
    // splits; "hello   world" at 50 breaks at its first space and the other two start the next
    // line.
    const struct { const char* text; int width; std::vector<std::string> lines; } cases[] = {
        {"hello world foo", 60, {"hello", "world", "foo"}},
        {"hello   world", 50, {"hello", "  world"}},
        {"abcdefgh ij", 30, {"abcdefgh", "ij"}},
        {"ab cd\nef", 1000, {"ab cd", "ef"}},
        {"ab\r\ncd", 1000, {"ab", "cd"}},
        {"aaaa aaaaa", 100, {"aaaa aaaaa"}},
        {"aaaa aaaaa", 99, {"aaaa", "aaaaa"}},
        {"ab    cd", 40, {"ab", " cd"}},  // the split space is dropped, the next ones stay
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " @" << c.width;
}

TEST_F(TextLayout, ATooWideCharacterStopsTheSplitAndKeepsTheLinesBefore)
{
    testing::internal::CaptureStdout();
    // W's advance of 40 cannot fit in 30 on any line, so the split stops there: "ab" survives and
    // " cd" is never reached.
    EXPECT_EQ(Lines("ab W cd", 30), std::vector<std::string>({"ab"}));
    // The message goes to standard output, followed by a call stack whose content is not checked.
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("string \"ab W cd\" with width 30 - unable to fit\ncallstack - "), std::string::npos) << said;
}

TEST_F(TextLayout, BreakableCharacters)
{
    // Breakable: NUL, tab, LF, CR, space and a set of Unicode spaces and separators.
    for (uint32_t c : {0u, 9u, 10u, 13u, 32u, 0x85u, 0x1680u, 0x180Eu, 0x2000u, 0x2006u, 0x2008u, 0x200Du, 0x2028u,
                       0x2029u, 0x205Fu, 0x3000u})
        EXPECT_TRUE(IsBreakableCharacter(c)) << std::hex << c;
    // U+00A0 and U+2007 stay unbreakable, as do characters just beside the breakable ones (8, 14,
    // 0x200E, 0x3001).
    for (uint32_t c : {8u, 14u, 97u, 0xA0u, 0x2007u, 0x200Eu, 0x3001u}) EXPECT_FALSE(IsBreakableCharacter(c)) << std::hex << c;
}

TEST_F(TextLayout, MeasuresTheWidestLineAndTheBlockHeight)
{
    // The widest line, "abcd", is 4 x 10 = 40.
    EXPECT_EQ(GR_Text_Width("ab\nabcd\nc", -1, -1), 40);
    // Wrapping at 60 gives "hello" and "world", each 50.
    EXPECT_EQ(GR_Text_Width("hello world", -1, 60), 50);
    EXPECT_EQ(GR_Text_Width("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 0, -1), 12);  // separation 0: the line height alone
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 36);
    // Height is the line height plus the separation per further line: 12 + 2 x 5 = 22; separation
    // -1 takes the line height, 12 + 2 x 12 = 36.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 5, -1), 22);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    font.font->m_scaleX = 1.5f;
    font.font->m_scaleY = 0.5f;
    // Font scales multiply the measure: 20 x 1.5 = 30, and (12 + 12) x 0.5 = 12.
    EXPECT_EQ(GR_Text_Width("ab", -1, -1), 30);
    EXPECT_EQ(GR_Text_Height("a\nb", -1, -1), 12);
}

TEST_F(TextLayout, AlignmentStoresOnlyItsThreeValues)
{
    // Each pair is the value set and the value read back; 5 and -1 fall outside 0 to 2 and read
    // back as 0.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        GR_Text_Set_HAlign(c[0]);
        GR_Text_Set_VAlign(c[0]);
        EXPECT_EQ(GR_Text_Get_HAlign(), c[1]);
        EXPECT_EQ(GR_Text_Get_VAlign(), c[1]);
    }
}

// A laid-out text box: each line's text and its place, width, gap, word count and paragraph end.
struct BoxLine {
    std::string text;
    // gap is the extra width justification spreads over the line's spaces; in the justified case
    // below, a 70-wide box and a 50-wide line give 20.
    float x, y, width, gap;
    int words;
    bool end;
    // The defaulted comparison checks every field, floats exactly, which the whole-number layouts
    // here allow.
    bool operator==(const BoxLine&) const = default;
};
// Lets gtest print a mismatched line readably.
std::ostream& operator<<(std::ostream& o, const BoxLine& l)
{
    return o << "{\"" << l.text << "\" x" << l.x << " y" << l.y << " w" << l.width << " gap" << l.gap << " words" << l.words
             << (l.end ? " end}" : "}");
}

struct Box {
    std::vector<BoxLine> lines;
    // -1 marks a size the split did not write.
    float width = -1, height = -1;
};

// Glyph advance 10 (spaces too), line height 12.
Box Laid(const char* text, float boxWidth, float boxHeight, int alignment, bool wrap, float cs = 0, float ls = 0,
         float ps = 0)
{
    TStringList list;
    Box box;
    // The alignment's low byte is horizontal (0 left, 1 centre, 2 right, 3 justify) and the byte
    // from bit 8 vertical (1 middle, 2 bottom), as the cases below show.
    Split_TextBlock_IDEstyle(text, &list, boxWidth, boxHeight, alignment, wrap, cs, ls, ps, &box.width, &box.height);
    for (TStringLine* l = list.head; l != nullptr; l = l->next)
        box.lines.push_back({Ascii(l->text), l->x, l->y, l->width, l->gap, l->wordCount, l->paragraphEnd});
    return box;
}

TEST_F(TextLayout, TextBoxParagraphsWithoutWrapping)
{
    // Three line feeds are one break; the last paragraph alone takes the paragraph spacing.
    Box box = Laid("one\n\n\ntwo", 0, 0, 0, false, 0, 3, 5);
    // "two" sits at line height 12 plus line spacing 3 = 15; without wrapping the word counts and
    // gaps stay 0.
    EXPECT_EQ(box.lines, (std::vector<BoxLine>{{"one", 0, 0, 30, 0, 0, false}, {"two", 0, 15, 30, 0, 0, true}}));
    EXPECT_EQ(box.height, 27);
    // Vertical alignment does nothing; centring measures against the widest line.
    box = Laid("ab\nabcd", 500, 500, 1 | (2 << 8), false);
    // Centring "ab" against the widest line: (40 - 20) / 2 = 10.
    EXPECT_EQ(box.lines, (std::vector<BoxLine>{{"ab", 10, 0, 20, 0, 0, false}, {"abcd", 0, 12, 40, 0, 0, true}}));
    EXPECT_EQ(box.width, 40);
    // A text that starts with a break has an empty first paragraph.
    box = Laid("\nab", 0, 0, 0, false);
    ASSERT_EQ(box.lines.size(), 2u);
    EXPECT_EQ(box.lines[0].text, "");
    // The empty first line still takes one line height.
    EXPECT_EQ(box.lines[1].y, 12);
}

TEST_F(TextLayout, TextBoxWrapping)
{
    const struct {
        const char* text;
        float boxWidth;
        int alignment;
        std::vector<BoxLine> lines;
        float width, height;
    } cases[] = {
        // Two spaces between words are laid out (and drawn) as one.
        {"a  b", 100, 0, {{"a b", 0, 0, 30, 0, 2, true}}, 30, 12},
        // A word wider than the box is a line of its own at its full width.
        {"abcdefgh ij", 30, 0, {{"abcdefgh", 0, 0, 80, 0, 1, false}, {"ij", 0, 12, 20, 0, 1, true}}, 80, 24},
        // Justification spreads every line but a paragraph's last.
        {"aa bb cc dd", 70, 3, {{"aa bb", 0, 0, 50, 20, 2, false}, {"cc dd", 0, 12, 50, 0, 2, true}}, 50, 24},
        {"aa bb\ncc dd", 70, 3, {{"aa bb", 0, 0, 50, 0, 2, true}, {"cc dd", 0, 12, 50, 0, 2, true}}, 50, 24},
        // Centre and right measure against the box.
        {"ab", 70, 1, {{"ab", 25, 0, 20, 0, 1, true}}, 20, 12},
        {"ab", 70, 2, {{"ab", 50, 0, 20, 0, 1, true}}, 20, 12},
        {"ab", 70, 7, {{"ab", 0, 0, 20, 0, 1, true}}, 20, 12},
        // A blank paragraph is space (line height and both spacings), not a line.
        {"ab\n   \ncd", 70, 0, {{"ab", 0, 0, 20, 0, 1, true}, {"cd", 0, 24, 20, 0, 1, true}}, 20, 36},
    };
    for (const auto& c : cases) {
        // Every case wraps in a box 200 tall. Centre puts "ab" at (70 - 20) / 2 = 25 and right at
        // 70 - 20 = 50, while 7 falls back to left; after the blank paragraph "cd" is at 12 + 12 =
        // 24.
        const Box box = Laid(c.text, c.boxWidth, 200, c.alignment, true);
        EXPECT_EQ(box.lines, c.lines) << c.text;
        EXPECT_EQ(box.width, c.width) << c.text;
        EXPECT_EQ(box.height, c.height) << c.text;
    }
}

TEST_F(TextLayout, TextBoxSpacingAndVerticalAlignment)
{
    // A leading break with wrapping leaves line height, line and paragraph spacing of blank space.
    Box box = Laid("\nab", 100, 100, 0, true, 0, 2, 5);
    ASSERT_EQ(box.lines.size(), 1u);
    // 12 line height + 2 line spacing + 5 paragraph spacing = 19.
    EXPECT_EQ(box.lines[0].y, 19);
    EXPECT_EQ(box.height, 19 + 12);
    // Character spacing joins into each width: a word is measured with the spacing before the space
    // that ends it ("ab" 24), then the space and one spacing, then "cd" (22); a paragraph's last
    // line is measured whole.
    box = Laid("ab cd", 58, 100, 0, true, 2);
    ASSERT_EQ(box.lines.size(), 1u);
    // Five characters with four spacings between them: 50 + 8 = 58, so one pixel less splits the
    // line.
    EXPECT_EQ(box.lines[0].width, 5 * 10 + 4 * 2);
    EXPECT_EQ(Laid("ab cd", 57, 100, 0, true, 2).lines.size(), 2u);
    box = Laid("ab", 100, 100, 2 << 8, true);
    // Bottom: 100 - 12 = 88; middle: half of that, 44; 3 falls back to top.
    EXPECT_EQ(box.lines[0].y, 88);
    box = Laid("ab", 100, 100, 1 << 8, true);
    EXPECT_EQ(box.lines[0].y, 44);
    box = Laid("ab", 100, 100, 3 << 8, true);
    EXPECT_EQ(box.lines[0].y, 0);
    TStringList list;
    // A placeholder entry, so that a list the split left alone can be told from one it cleared.
    list.Add(nullptr);
    Split_TextBlock_IDEstyle(nullptr, &list, 100, 100, 0, true, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(list.count, 1);  // a null text leaves the list alone
}

class TextPlacement : public TextLayout {
protected:
    void SetUp() override
    {
        TextLayout::SetUp();
        // Sprite 0 is the only one the fake layer reports, so every glyph drawn is recorded as a
        // Frame.
        font.font->m_sprite = 0;
    }
    std::vector<float> Xs() const
    {
        std::vector<float> x;
        for (const Frame& f : g_frames) x.push_back(f.x);
        return x;
    }
    std::vector<float> Ys() const
    {
        std::vector<float> y;
        for (const Frame& f : g_frames) y.push_back(f.y);
        return y;
    }
};

TEST_F(TextPlacement, PlainLinesStepByTheSeparationOrTheLineHeight)
{
    GR_Text_Draw(100, 50, "ab\n\ncd", 0, -1);
    // Separation 0 steps by the line height, and the empty middle line still takes a step: 50 + 2
    // x 12 = 74.
    EXPECT_EQ(Ys(), (std::vector<float>{50, 50, 74, 74}));
    EXPECT_EQ(Xs(), (std::vector<float>{100, 110, 100, 110}));
    g_frames.clear();
    GR_Text_Draw(100, 50, "a\nb", 20, -1);
    EXPECT_EQ(Ys(), (std::vector<float>{50, 70}));
}

TEST_F(TextPlacement, TextBoxLinesDrawAtTheirPlaces)
{
    TStringList list;
    SetFont();
    Split_TextBlock_IDEstyle("\nab\ncd", &list, 100, 100, 2, false, 0, 0, 0, nullptr, nullptr);
    GR_StringList_Draw_IDEstyle(100, 50, &list, 0, 0, 0);
    // The empty first line draws nothing; the others are right-aligned to the widest, and each
    // line's top sits one line height (12) below its place.
    EXPECT_EQ(Xs(), (std::vector<float>{100, 110, 100, 110}));
    // "ab" is placed at 12 after the empty line, and its top one line height lower: 50 + 12 + 12 =
    // 74.
    EXPECT_EQ(Ys(), (std::vector<float>{74, 74, 86, 86}));
}

TEST_F(TextPlacement, AlignmentOffsetsOfThePlainAndColourForms)
{
    // Three lines of height 12, separation 7; the plain form aligns h + 2 * 7, the colour form 3 * 7.
    const struct { int halign, valign; float x, y, colourY; } cases[] = {
        {0, 0, 100, 50, 50},
        {1, 1, 100 - 10, 50 - (6 + 7), 50 - 10},
        {2, 2, 100 - 20, 50 - (12 + 14), 50 - 21},
    };
    for (const auto& c : cases) {
        GR_Text_Set_HAlign(c.halign);
        GR_Text_Set_VAlign(c.valign);
        g_frames.clear();
        GR_Text_Draw(100, 50, "ab\nab\nab", 7, -1);
        ASSERT_EQ(g_frames.size(), 6u);
        EXPECT_EQ(g_frames[0].x, c.x) << c.halign;
        EXPECT_EQ(g_frames[0].y, c.y) << c.valign;
        g_frames.clear();
        GR_Text_Draw_Color(100, 50, "ab\nab\nab", 7, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1);
        ASSERT_EQ(g_frames.size(), 6u);
        EXPECT_EQ(g_frames[0].x, c.x) << c.halign;
        // Half of the colour form's 21 moves the middle case by 10.
        EXPECT_EQ(g_frames[0].y, c.colourY) << c.valign;
    }
}

TEST_F(TextPlacement, CentringRoundsInWholePixelsButNotWhenTransformed)
{
    // An odd advance makes the half width 3.5: the plain form centres at 100 - 3 = 97, the
    // transformed form with x scale 2 at 100 - 7 = 93.
    font.font->GetGlyph('a')->shift = 7;
    GR_Text_Set_HAlign(1);
    GR_Text_Draw(100, 50, "a", -1, -1);
    GR_Text_Draw_Transformed(100, 50, "a", -1, -1, 2, 1, 0);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_frames[0].x, 97);
    EXPECT_EQ(g_frames[1].x, 93);
    EXPECT_EQ(g_frames[1].xscale, 2);
}

TEST_F(TextPlacement, TransformedLinesAdvanceAlongTheTurnedDownwardDirection)
{
    font.font->m_scaleX = 2;
    font.font->m_scaleY = 3;
    GR_Text_Set_VAlign(2);
    GR_Text_Draw_Transformed(100, 50, "a\nb", 10, -1, 1, 0.5f, 90);
    ASSERT_EQ(g_frames.size(), 2u);
    // Line step (10 * 0.5 * sin, 10 * 0.5 * cos) = (5, 0); bottom alignment moves back two steps.
    EXPECT_NEAR(g_frames[0].x, 90, 1e-4);
    EXPECT_NEAR(g_frames[0].y, 50, 1e-4);
    EXPECT_NEAR(g_frames[1].x, 95, 1e-4);
    // The font's scales multiply the call's: 2 x 1 and 3 x 0.5; the line step uses only the call's
    // 0.5.
    EXPECT_EQ(g_frames[0].xscale, 2);
    EXPECT_EQ(g_frames[0].yscale, 1.5f);
    EXPECT_EQ(g_frames[0].angle, 90);
}

TEST_F(TextPlacement, ADeletedCurrentFontFallsBackToTheDefaultFont)
{
    GR_Text_Set_Font(123456);
    // An index with no font behind it is not stored.
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    // Assigned directly to get past the check in GR_Text_Set_Font.
    Graphics_Text::fontid = 123456;  // a stale index: the next call draws with the default font
    GR_Text_Draw(0, 0, "a", -1, -1);
    EXPECT_EQ(Graphics_Text::thefont, font.font.get());
    EXPECT_EQ(g_frames.size(), 1u);
    // The fallback changes the font drawn with, not the stored index.
    EXPECT_EQ(GR_Text_Get_Font(), 123456);
}

TEST_F(TextPlacement, ResetRestoresFontAlignmentColourAndAlpha)
{
    GR_Text_Set_HAlign(2);
    GR_Text_Set_VAlign(1);
    Draw_Color = 0x12345678;
    Draw_Alpha = 3;
    Graphics_Text::fontid = 4;
    GR_Text_ResetToDefault();
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    EXPECT_EQ(GR_Text_Get_HAlign(), 0);
    EXPECT_EQ(GR_Text_Get_VAlign(), 0);
    EXPECT_EQ(Draw_Color, 0xFFFFFFFFu);
    EXPECT_EQ(Draw_Alpha, 255);
}

// ---- The built-ins ----

Val Script(const char* name, const std::vector<Val>& args) { return builtintest::CallArgs(TableNative(name), args); }

TEST_F(TextPlacement, MeasuringRoundsTheWrapWidthWhereDrawingTruncatesIt)
{
    // Measuring rounds 99.5 to 100, where "aaaa aaaaa" fits on one line of height 12.
    EXPECT_EQ(Num(Script("string_height_ext", {"aaaa aaaaa", -1, 99.5})), 12);
    EXPECT_EQ(Num(Script("string_width_ext", {"aaaa aaaaa", -1, 99.5})), 100);
    // 99.4 rounds to 99, which splits the text into lines of 40 and 50.
    EXPECT_EQ(Num(Script("string_width_ext", {"aaaa aaaaa", -1, 99.4})), 50);
    Script("draw_text_ext", {0, 0, "aaaa aaaaa", -1, 99.5});
    // Drawing truncates 99.5 to 99, giving "aaaa" and "aaaaa": nine glyphs, the split space
    // dropped, the last on the second line at y 12.
    ASSERT_EQ(g_frames.size(), 9u);
    EXPECT_EQ(g_frames.back().y, 12);
    // 12345 is measured as five digits: 5 x 10 = 50.
    EXPECT_EQ(Num(Script("string_width", {12345})), 50);  // any value is measured in its text form
    EXPECT_EQ(Num(Script("string_height", {"a\nb"})), 24);
}

TEST_F(TextPlacement, DrawingBuiltinsHandTheirArgumentsOn)
{
    Script("draw_set_halign", {2});
    EXPECT_EQ(Num(Script("draw_get_halign", {})), 2);
    Script("draw_set_halign", {0});
    Script("draw_set_valign", {7});
    // 7 is outside 0 to 2, so it reads back as 0.
    EXPECT_EQ(Num(Script("draw_get_valign", {})), 0);
    Script("draw_text_ext_transformed", {10, 20, "ab", -1, -1, 2, 3, 0});
    Script("draw_text_ext_transformed_colour", {10, 20, "a", -1, -1, 2, 3, 0, 0xFF, 0xFF00, 0xFF0000, 0xFF, 1});
    ASSERT_EQ(g_frames.size(), 3u);
    // The second glyph of "ab" at x 10 advances by 10 x scale 2, to 30.
    EXPECT_EQ(g_frames[1].x, 30);
    EXPECT_EQ(g_frames[1].xscale, 2);
    EXPECT_EQ(g_frames[1].yscale, 3);
    // The general draw hook records the first and fourth corner colours, both 0xFF here.
    EXPECT_EQ(g_frames[2].c1, 0xFFu);
    EXPECT_EQ(g_frames[2].c4, 0xFFu);
    EXPECT_EQ(Num(Script("draw_get_font", {})), -1);
}

TEST(TextBuiltins, CappedConversionRoundsHalvesAwayFromZeroAndClamps)
{
    const struct { double in; int32_t out; } cases[] = {
        {99.5, 100}, {99.4, 99}, {-2.5, -3}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {0.0 / 0.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(ToInt32Capped(c.in), c.out) << c.in;
}

TEST(TextBuiltins, MissingFontsGiveTheErrorOrTheFallback)
{
    const FontSpriteHooks saved = g_FontSpriteHooks;
    // Empty hooks report no sprite, so sprite 0 does not exist for the font_add calls.
    g_FontSpriteHooks = {};
    // An index with no font behind it.
    const double none = 99999;
    const struct { const char* name; std::vector<Val> args; const char* error; } errors[] = {
        {"font_add_sprite", {0, 32, 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext", {0, "abc", 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {none, 0, 32, 1, 0}, "Trying to replace non-existing font."},
        {"font_replace_sprite_ext", {none, 0, "ab", 1, 0}, "Trying to replace non-existing font."},
        {"font_delete", {none}, "Trying to delete non-existing font."},
        {"font_get_uvs", {none, 0}, "trying to get texture from non-existing font"},
        {"font_get_texture", {none}, "trying to get texture from non-existing font"},
        {"font_cache_glyph", {none, 65}, "trying to get texture from non-existing font"},
        {"font_enable_sdf", {none, 1}, "font_enable_sdf() - font not found"},
        {"font_get_sdf_enabled", {none}, "font_get_sdf_enabled() - font not found"},
        {"font_sdf_spread", {none, 8}, "font_sdf_spread() - font not found"},
        {"font_get_sdf_spread", {none}, "font_get_sdf_spread() - font not found"},
    };
    // Each call must raise exactly the listed message.
    for (const auto& c : errors)
        EXPECT_EQ(testsupport::ErrorOf([&] { Script(c.name, c.args); }), c.error) << c.name;

    const struct { const char* name; double real; const char* text; } fallbacks[] = {
        {"font_exists", 0, nullptr},   {"font_get_size", 0, nullptr},  {"font_get_bold", 0, nullptr},
        {"font_get_italic", 0, nullptr}, {"font_get_first", -1, nullptr}, {"font_get_last", -1, nullptr},
        {"font_get_name", 0, "<undefined>"}, {"font_get_fontname", 0, ""},
    };
    // These queries on a missing font return a value instead of raising an error.
    for (const auto& c : fallbacks) {
        const Val v = Script(c.name, {none});
        if (c.text != nullptr)
            EXPECT_EQ(dstest::Text(v), c.text) << c.name;
        else
            EXPECT_EQ(Num(v), c.real) << c.name;
    }
    EXPECT_TRUE(Script("font_get_info", {none}).IsUndefined());
    EXPECT_EQ(Num(Script("font_set_cache_size", {0, 10})), 0);
    // The anti-aliasing flag for fonts added later reads back as it was set.
    Script("font_add_enable_aa", {0});
    EXPECT_EQ(Num(Script("font_add_get_enable_aa", {})), 0);
    Script("font_add_enable_aa", {1});
    EXPECT_EQ(Num(Script("font_add_get_enable_aa", {})), 1);
    // Restored by hand since this plain TEST has no TearDown; only EXPECTs come before it, so it
    // is reached even when a check fails.
    g_FontSpriteHooks = saved;
}

}  // namespace
