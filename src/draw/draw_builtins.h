// The draw-state and untextured-shape built-ins: each reads its arguments with the argument
// getters and calls one drawing routine. Getters answer reals.
#pragma once

// Forward declarations are enough because the signatures use only a reference and pointers.
struct RValue;
class CInstance;

// Every built-in gets the same signature: a result out-parameter, the self and other instances, an
// argument count and an argument array. The macro is undefined after use so that it stays local to
// this header.
#define VX_DRAW_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_DRAW_BUILTIN(F_DrawSetColour);
VX_DRAW_BUILTIN(F_DrawSetAlpha);
// The getters store reals in the result; the other built-ins leave it untouched.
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
VX_DRAW_BUILTIN(F_DrawRoundrect);
VX_DRAW_BUILTIN(F_DrawRoundrectExt);
VX_DRAW_BUILTIN(F_DrawRoundrectColour);
VX_DRAW_BUILTIN(F_DrawRoundrectColourExt);
VX_DRAW_BUILTIN(F_DrawCircle);
VX_DRAW_BUILTIN(F_DrawCircleColour);
VX_DRAW_BUILTIN(F_DrawEllipse);
VX_DRAW_BUILTIN(F_DrawEllipseColour);
VX_DRAW_BUILTIN(F_DrawGetCirclePrecision);
VX_DRAW_BUILTIN(F_DrawSetCirclePrecision);
// Vertices between a begin and the end call build one primitive; the texture variant also takes a
// texture.
VX_DRAW_BUILTIN(F_DrawPrimitiveBegin);
VX_DRAW_BUILTIN(F_DrawPrimitiveBeginTexture);
VX_DRAW_BUILTIN(F_DrawPrimitiveEnd);
VX_DRAW_BUILTIN(F_DrawVertex);
VX_DRAW_BUILTIN(F_DrawVertexColour);
VX_DRAW_BUILTIN(F_DrawVertexTexture);
VX_DRAW_BUILTIN(F_DrawVertexTextureColour);
#undef VX_DRAW_BUILTIN
