/*
 * Lays out decoded text as a TStringList of positioned lines, then draws those lines.
 * Split_TextBlock_IDEstyle decodes the text into the list's code-point buffer and cuts it into
 * paragraphs by zeroing line breaks. A Layout then appends lines for each paragraph, either whole
 * or word-wrapped to the box width, while it advances a running y and tracks the widest line.
 * Wrapping edits the buffer in place: it collapses runs of spaces and zeroes the space where a
 * line breaks, so each line's text ends at its own terminator. Alignment then offsets x and y or
 * sets justification gaps, and GR_StringList_Draw_IDEstyle draws each line at its stored place.
 */
#include "draw/text_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/draw_color.h"
#include "draw/font.h"
#include "draw/text_layout.h"

namespace {

constexpr uint32_t kLF = 10, kCR = 13, kSpace = 32;

struct Paragraph {
    int start;
    int length;
};

// Splits the code points at runs of CR and LF (each run one break, its characters zeroed). Only
// a text that begins with a break yields an empty paragraph, its first.
std::vector<Paragraph> Paragraphs(uint32_t* c, int n)
{
    std::vector<Paragraph> out;
    int start = 0;
    // Example: "ab\r\n\ncd" gives {0,2} and {5,2}; the three break characters count as one break
    // and are zeroed, so "ab" ends in a terminator.
    for (int i = 0; i < n;) {
        if (c[i] != kCR && c[i] != kLF) {
            ++i;
            continue;
        }
        out.push_back({start, i - start});
        while (i < n && (c[i] == kCR || c[i] == kLF)) c[i++] = 0;
        start = i;
    }
    // A trailing break leaves start equal to n, so no empty last paragraph is added; empty text
    // gives no paragraphs at all.
    if (start < n) out.push_back({start, n - start});
    return out;
}

// Appends lines one paragraph at a time; y is the top of the next line and grows by line height
// plus line spacing for each line. m_L is the font's line height and m_S is the shift of a space,
// the width that one collapsed gap adds between words.
class Layout {
public:
    Layout(TStringList* list, CFontQS* font, float boxWidth, float characterSpacing, float lineSpacing)
        : m_list(list), m_font(font), m_boxWidth(boxWidth), m_cs(characterSpacing), m_ls(lineSpacing),
          m_L(static_cast<float>(font->m_lineHeight)), m_S(static_cast<float>(font->GetShift(kSpace)))
    {
    }

    void Unwrapped(uint32_t* text, bool last, float paragraphSpacing)
    {
        // The whole paragraph becomes one line with word count 0, so justification never spreads
        // it.
        AddLine(text, static_cast<float>(m_font->TextWidth(text, m_cs)), 0);
        if (last) m_list->tail->paragraphEnd = true;
        y += m_L + m_ls;
        // Paragraph spacing is added only after the last unwrapped line, and the caller's height
        // subtracts it again, so unwrapped paragraphs are separated by line spacing alone.
        if (last) y += paragraphSpacing;
    }

    void Wrapped(uint32_t* p, int len, float paragraphSpacing)
    {
        int first = 0;
        while (first < len && p[first] == kSpace) ++first;
        // An empty or all-space paragraph adds no line but still takes one line's height plus the
        // paragraph spacing.
        if (first == len) {
            y += m_L + m_ls + paragraphSpacing;
            return;
        }
        int lineStart = first, lastEnd = first, words = 0;
        float E = 0;
        for (int o = first; o < len;) {
            int h = o;
            while (h < len && p[h] != kSpace) ++h;
            const float D = m_font->TextWidthN(p + o, h - o, m_cs);
            // One space's shift plus the character spacing separates a word from the line so far;
            // e.g. E 50, m_S 6, m_cs 1 and D 30 give 87, which fits a box of 90.
            const float joined = words > 0 ? E + m_S + m_cs + D : E + D;
            if (joined <= m_boxWidth) {
                // A line's first word starts it, so no collapsed space leads a line.
                if (words == 0) lineStart = o;
                E = joined;
                ++words;
                lastEnd = h;
            } else if (words == 0) {
                // A word wider than the box is a line of its own, at its full width.
                AddLine(p + o, D, 1);
                // Zeroing the space after the word ends this line's text, and the increment steps
                // past that space; with words still 0, the next word starts a fresh line.
                if (h < len) p[h] = 0;
                ++h;
                lineStart = lastEnd = h;
                E = 0;
                y += m_L + m_ls;
            } else {
                // lastEnd is the space after the last word that fitted; zeroing it ends the
                // finished line there, and the current word begins the next line at its width D.
                p[lastEnd] = 0;
                AddLine(p + lineStart, E, words);
                lineStart = o;
                E = D;
                words = 1;
                lastEnd = h;
                y += m_L + m_ls;
            }
            o = h;
            // Collapsing each run to one space keeps E, which counts one m_S per gap, in step with
            // the text, and keeps a line's gaps at its word count minus one; the tail moves left,
            // the freed slots are zeroed and len shrinks.
            if (h < len && p[h] == kSpace) {
                int run = 1;
                while (h + run < len && p[h + run] == kSpace) ++run;
                if (run > 1) {
                    std::memmove(p + h + 1, p + h + run, sizeof(uint32_t) * static_cast<size_t>(len - h - run));
                    std::fill(p + len - (run - 1), p + len, 0u);
                    len -= run - 1;
                }
                o = h + 1;
            }
        }
        if (lineStart < len) {
            AddLine(p + lineStart, m_font->TextWidthN(p + lineStart, len - lineStart, m_cs), words);
            y += m_L + m_ls;
        }
        // Only a paragraph that added lines marks its last line, and that mark keeps justification
        // off that line.
        if (m_list->tail != nullptr && m_list->count > m_linesBefore) m_list->tail->paragraphEnd = true;
        m_linesBefore = m_list->count;
        y += paragraphSpacing;
    }

    float y = 0;
    float widest = 0;

private:
    void AddLine(uint32_t* text, float width, int words)
    {
        m_list->Add(text);
        TStringLine* line = m_list->tail;
        line->x = 0;
        line->y = y;
        line->gap = 0;
        line->width = width;
        line->wordCount = words;
        widest = std::max(widest, width);
    }

    TStringList* m_list;
    CFontQS* m_font;
    float m_boxWidth, m_cs, m_ls, m_L, m_S;
    int m_linesBefore = 0;
};

}  // namespace

void Split_TextBlock_IDEstyle(const char* text, TStringList* list, float boxWidth, float boxHeight, int alignment,
                              bool wrap, float characterSpacing, float lineSpacing, float paragraphSpacing,
                              float* outWidth, float* outHeight)
{
    // A null text or list returns before decoding; a missing font returns after decoding, with no
    // lines added.
    if (text == nullptr || list == nullptr) return;
    const int n = list->Decode(text);
    uint32_t* c = list->chars;
    CFontQS* font = Graphics_Text::thefont != nullptr ? Graphics_Text::thefont : SetFont();
    if (font == nullptr) return;

    const std::vector<Paragraph> paragraphs = Paragraphs(c, n);
    Layout layout(list, font, boxWidth, characterSpacing, lineSpacing);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        uint32_t* p = c + paragraphs[i].start;
        if (wrap)
            layout.Wrapped(p, paragraphs[i].length, paragraphSpacing);
        else
            layout.Unwrapped(p, i + 1 == paragraphs.size(), paragraphSpacing);
    }
    // The loop leaves line spacing and paragraph spacing after the last line, so both are removed;
    // e.g. two wrapped lines of height 20 with line spacing 4 and paragraph spacing 10 give y 58
    // and height 44.
    const float height = layout.y - lineSpacing - paragraphSpacing;

    // Example: alignment 0x0201 is vertical 2 (bottom) and horizontal 1 (centre).
    const int vertical = alignment >> 8;
    if (wrap && (vertical == 1 || vertical == 2)) {
        // Middle shifts the lines by half the spare height; e.g. box height 100 and block height
        // 44 give 28.
        const float shift = vertical == 2 ? boxHeight - height : (boxHeight - height) * 0.5f;
        for (TStringLine* line = list->head; line != nullptr; line = line->next) line->y += shift;
    }
    const int horizontal = alignment & 0xFF;
    if (horizontal >= 1 && horizontal <= 3) {
        const float reference = wrap ? boxWidth : layout.widest;
        // Justify leaves x at 0 and spreads the spare width over the gaps: reference 200, width
        // 170 and 4 words give a gap of 10. Paragraph-ending lines and one-word lines keep gap 0,
        // and unwrapped lines align against the widest line instead of the box.
        for (TStringLine* line = list->head; line != nullptr; line = line->next) {
            if (horizontal == 1)
                line->x = (reference - line->width) * 0.5f;
            else if (horizontal == 2)
                line->x = reference - line->width;
            else if (!line->paragraphEnd && line->wordCount > 1)
                line->gap = (reference - line->width) / static_cast<float>(line->wordCount - 1);
        }
    }
    if (outWidth != nullptr) *outWidth = layout.widest;
    if (outHeight != nullptr) *outHeight = height;
}

void GR_StringList_Draw_IDEstyle(float x, float y, TStringList* list, float characterSpacing, float lineSpacing,
                                 float paragraphSpacing)
{
    CFontQS* font = Graphics_Text::thefont;
    if (list == nullptr || font == nullptr) return;
    for (TStringLine* line = list->head; line != nullptr; line = line->next) {
        // Lines whose text begins with a terminator, such as an empty first paragraph, are
        // skipped.
        if (line->text == nullptr || line->text[0] == 0) continue;
        font->Draw_String_IDEstyle(line->x + x, line->y + y, line->text, GR_Draw_Get_Color(), GR_Draw_Get_Alpha(),
                                   characterSpacing, line->gap, lineSpacing, paragraphSpacing);
    }
}
