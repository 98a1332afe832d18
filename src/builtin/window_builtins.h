// The display and window built-ins: what scripts ask of the display and the game window.
#pragma once

// Forward declarations are enough because the signature only takes a reference and pointers.
struct RValue;
class CInstance;

// Expands each name into the common built-in signature, so every declaration below matches the
// definitions that use VX_ARGS; the macro is undefined right after the list so it cannot leak into
// files that include this header.
#define VX_WINDOW_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_WINDOW_BUILTIN(F_DisplayGetWidth);
VX_WINDOW_BUILTIN(F_DisplayGetHeight);
VX_WINDOW_BUILTIN(F_DisplayGetFrequency);
VX_WINDOW_BUILTIN(F_DisplayGetOrientation);
VX_WINDOW_BUILTIN(F_DisplayReset);
VX_WINDOW_BUILTIN(F_DisplayMouseGetX);
VX_WINDOW_BUILTIN(F_DisplayMouseGetY);
VX_WINDOW_BUILTIN(F_DisplayMouseSet);
VX_WINDOW_BUILTIN(F_ReturnZero);
VX_WINDOW_BUILTIN(F_ReturnOne);
VX_WINDOW_BUILTIN(F_NoEffect);
VX_WINDOW_BUILTIN(F_DisplaySetTimingMethod);
VX_WINDOW_BUILTIN(F_DisplayGetTimingMethod);
VX_WINDOW_BUILTIN(F_DisplaySetSleepMargin);
VX_WINDOW_BUILTIN(F_DisplayGetSleepMargin);
VX_WINDOW_BUILTIN(F_WindowSetFullscreen);
VX_WINDOW_BUILTIN(F_WindowGetFullscreen);
VX_WINDOW_BUILTIN(F_WindowSetShowborder);
VX_WINDOW_BUILTIN(F_WindowSetCaption);
VX_WINDOW_BUILTIN(F_WindowGetCaption);
VX_WINDOW_BUILTIN(F_WindowSetCursor);
VX_WINDOW_BUILTIN(F_WindowGetCursor);
VX_WINDOW_BUILTIN(F_WindowSetColour);
VX_WINDOW_BUILTIN(F_WindowGetColour);
VX_WINDOW_BUILTIN(F_WindowSetMinWidth);
VX_WINDOW_BUILTIN(F_WindowSetMaxWidth);
VX_WINDOW_BUILTIN(F_WindowSetMinHeight);
VX_WINDOW_BUILTIN(F_WindowSetMaxHeight);
VX_WINDOW_BUILTIN(F_WindowSetPosition);
VX_WINDOW_BUILTIN(F_WindowSetSize);
VX_WINDOW_BUILTIN(F_WindowSetRectangle);
VX_WINDOW_BUILTIN(F_WindowCenter);
VX_WINDOW_BUILTIN(F_WindowGetX);
VX_WINDOW_BUILTIN(F_WindowGetY);
VX_WINDOW_BUILTIN(F_WindowGetWidth);
VX_WINDOW_BUILTIN(F_WindowGetHeight);
VX_WINDOW_BUILTIN(F_WindowGetVisibleRects);
VX_WINDOW_BUILTIN(F_WindowMouseGetX);
VX_WINDOW_BUILTIN(F_WindowMouseGetY);
VX_WINDOW_BUILTIN(F_WindowMouseSet);
VX_WINDOW_BUILTIN(F_WindowViewMouseGetX);
VX_WINDOW_BUILTIN(F_WindowViewMouseGetY);
VX_WINDOW_BUILTIN(F_WindowViewsMouseGetX);
VX_WINDOW_BUILTIN(F_WindowViewsMouseGetY);
VX_WINDOW_BUILTIN(F_WindowHandle);
VX_WINDOW_BUILTIN(F_WindowDevice);
#undef VX_WINDOW_BUILTIN
