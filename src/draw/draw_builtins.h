// The draw-state and untextured-shape built-ins: each reads its arguments with the argument
// getters and calls one drawing routine. Getters answer reals.
#pragma once

struct RValue;
class CInstance;

#define VX_DRAW_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_DRAW_BUILTIN(F_DrawSetColour);
VX_DRAW_BUILTIN(F_DrawSetAlpha);
VX_DRAW_BUILTIN(F_DrawGetColour);
VX_DRAW_BUILTIN(F_DrawGetAlpha);
VX_DRAW_BUILTIN(F_DrawClear);
VX_DRAW_BUILTIN(F_DrawClearAlpha);
VX_DRAW_BUILTIN(F_DrawPoint);
VX_DRAW_BUILTIN(F_DrawPointColour);
VX_DRAW_BUILTIN(F_DrawLine);
VX_DRAW_BUILTIN(F_DrawLineWidth);
VX_DRAW_BUILTIN(F_DrawLineColour);
VX_DRAW_BUILTIN(F_DrawLineWidthColour);
VX_DRAW_BUILTIN(F_DrawRectangle);
VX_DRAW_BUILTIN(F_DrawRectangleColour);
VX_DRAW_BUILTIN(F_DrawTriangle);
VX_DRAW_BUILTIN(F_DrawTriangleColour);
VX_DRAW_BUILTIN(F_DrawArrow);
VX_DRAW_BUILTIN(F_DrawButton);
VX_DRAW_BUILTIN(F_DrawHealthbar);
#undef VX_DRAW_BUILTIN
