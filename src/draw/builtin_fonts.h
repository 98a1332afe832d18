// The debug font's 256 x 128 image, generated at build time with the built-in fonts (Font_builtin
// and GeneralFontTable are in draw/font.h); the built-in image store serves it.
#pragma once

#include <cstdint>

extern const uint8_t g_DebugFontPNG[];
extern const int32_t g_DebugFontPNGSize;
