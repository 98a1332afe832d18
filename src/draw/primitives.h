// Untextured shapes in the draw state: points, lines, wide lines, triangles, rectangles, arrows,
// buttons, health bars, and clearing the target. Each writes straight into the vertex batch with
// the solid-white texture; colour arguments are script colours combined with the draw alpha.
#pragma once

#include <cstdint>

void VXQSL_draw_point(float x, float y);
void VXQSL_draw_point_ext(float x, float y, int colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, int c1, int c2);
// A quad of width w centred on the line, without end caps; nothing for a zero-length line.
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float w);
void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float w, int c1, int c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, int c1, int c2, int c3,
                          bool outline);
void VXQSL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corners c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, int c1, int c2, int c3, int c4, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 grows right, 1 left, 2 down, 3 up.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int backColour, int minColour,
                       int midColour, int maxColour, int direction, bool showBack, bool showBorder);
// Flushes the batch and clears colour, depth (1.0) and stencil (0) of the current target.
void GR_Draw_Clear(uint32_t packed);
void GR_Draw_Clear_Alpha(uint32_t colour, double alpha);
