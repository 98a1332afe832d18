// Text laid out in a box for sequence text: paragraphs, optional word wrapping to the box width,
// character, line and paragraph spacing, and horizontal (with justification) and vertical alignment.
// Measures and draws with Graphics_Text::thefont, which the caller sets. Main thread only.
#pragma once

struct TStringList;

// Bits 0-7 of the alignment are horizontal (0 left, 1 centre, 2 right, 3 justify); the value
// shifted right by 8 is vertical (0 top, 1 middle, 2 bottom, only applied when wrapping).
// Fills the list; writes the widest line's width and the block's height where not null. A null
// text leaves the list as it was.
void Split_TextBlock_IDEstyle(const char* text, TStringList* list, float boxWidth, float boxHeight, int alignment,
                              bool wrap, float characterSpacing, float lineSpacing, float paragraphSpacing,
                              float* outWidth, float* outHeight);

// Draws every line that has text at its place relative to (x, y), in the draw colour and alpha,
// spreading each line's gap over its spaces.
void GR_StringList_Draw_IDEstyle(float x, float y, TStringList* list, float characterSpacing, float lineSpacing,
                                 float paragraphSpacing);
