// Text layout: the current font and alignment, the default font, splitting a UTF-8 text into
// lines (explicit breaks and wrapping to a width), measuring, and placing each line for the four
// drawing forms. Main thread only.
#pragma once

#include <cstdint>

class CFontQS;
struct Texture;

namespace Graphics_Text {
extern int32_t fontid;     // current font index; -1 is the default font
extern int32_t halign;     // 0 left, 1 centre, 2 right
extern int32_t valign;     // 0 top, 1 middle, 2 bottom
extern CFontQS* deffont;   // made on first need
extern CFontQS* thefont;   // font of the measuring or drawing call in progress
}  // namespace Graphics_Text

// The debug-font image (256 x 128) the performance overlay loads from the built-in resources; the
// default font of older data files is cut from it.
extern Texture* g_pDebugFont;
// The debug-font texture, made from the built-in image on first need.
Texture* DebugFontTexture();

// One line of a split text; the last six fields are for the sequence text boxes.
struct TStringLine {
    TStringLine* next = nullptr;
    uint32_t* text = nullptr;  // into the list's character array, zero-terminated
    float x = 0, y = 0, gap = 0, width = 0;
    bool paragraphEnd = false;
    int32_t wordCount = 0;
};

// The lines of a split text and the code points they point into.
struct TStringList {
    TStringLine* head = nullptr;
    TStringLine* tail = nullptr;
    int32_t count = 0;
    uint32_t* chars = nullptr;  // owned, ends in 0

    TStringList() = default;
    ~TStringList() { Clear(); }
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    void Clear();
    void Add(uint32_t* text);
    // Empties the list and takes the code points of the UTF-8 text as its own; their count.
    int Decode(const char* text);
};

bool IsBreakableCharacter(uint32_t character);
// Splits UTF-8 text into lines, measuring with Graphics_Text::thefont; width < 0 does not wrap.
// A null text leaves the list as it was.
void Split_TextBlock(const char* text, int width, TStringList* list);

// ---- Current font and alignment ----
void GR_Text_Set_Font(int font);
int GR_Text_Get_Font();
void GR_Text_Set_HAlign(int value);
int GR_Text_Get_HAlign();
void GR_Text_Set_VAlign(int value);
int GR_Text_Get_VAlign();
void MakeDefaultFont();
// The current font when it exists, else the default font; becomes Graphics_Text::thefont.
CFontQS* SetFont();

// ---- Measuring (separation is unused by the width) ----
int GR_Text_Width(const char* text, int separation, int width);
int GR_Text_Height(const char* text, int separation, int width);

// ---- Drawing: one glyph-string call per line ----
void GR_Text_Draw(float x, float y, const char* text, int separation, int width);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int width, float xscale,
                              float yscale, float angle);
void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int width, int c1, int c2, int c3,
                        int c4, float alpha);
void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int width, float xscale,
                                    float yscale, float angle, int c1, int c2, int c3, int c4, float alpha);

// Game end: default font and alignments, white opaque drawing.
void GR_Text_ResetToDefault();
// Program end: also deletes the default font.
void FINALIZE_Graphics_Text();
