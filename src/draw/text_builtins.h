// The script's font and text built-ins, the direct entry points compiled code calls, and their
// argument helpers.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// A real clamped to the 32-bit range and rounded to the nearest integer, halves away from zero.
int32_t ToInt32Capped(double x);
// The text form of any value in a new memory-manager block (room for size bytes at first, then
// shrunk to the text); the caller frees *out.
void GetTextFromArg(const RValue* value, int size, char** out);

// ---- Entry points of compiled code ----
void VXQSL_draw_set_font(int font);
void VXQSL_draw_set_halign(int value);
void VXQSL_draw_set_valign(int value);
void VXQSL_draw_text(float x, float y, const char* text);
void VXQSL_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle);
void VXQSL_draw_text_color(float x, float y, const char* text, int c1, int c2, int c3, int c4, float alpha);
void VXQSL_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       int c1, int c2, int c3, int c4, float alpha);
void VXQSL_draw_text_ext_color(float x, float y, const char* text, int separation, int width, int c1, int c2, int c3,
                               int c4, float alpha);
void VXQSL_draw_text_ext_transformed_color(float x, float y, const char* text, int separation, int width,
                                           float xscale, float yscale, float angle, int c1, int c2, int c3, int c4,
                                           float alpha);

#define VX_TEXT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Current font and alignment.
VX_TEXT_BUILTIN(F_DrawSetFont);
VX_TEXT_BUILTIN(F_DrawGetFont);
VX_TEXT_BUILTIN(F_DrawSetHAlign);
VX_TEXT_BUILTIN(F_DrawGetHAlign);
VX_TEXT_BUILTIN(F_DrawSetVAlign);
VX_TEXT_BUILTIN(F_DrawGetVAlign);
// Measuring.
VX_TEXT_BUILTIN(F_StringWidth);
VX_TEXT_BUILTIN(F_StringHeight);
VX_TEXT_BUILTIN(F_StringWidthExt);
VX_TEXT_BUILTIN(F_StringHeightExt);
// Drawing.
VX_TEXT_BUILTIN(F_DrawText);
VX_TEXT_BUILTIN(F_DrawTextExt);
VX_TEXT_BUILTIN(F_DrawTextTransformed);
VX_TEXT_BUILTIN(F_DrawTextExtTransformed);
VX_TEXT_BUILTIN(F_DrawTextColour);
VX_TEXT_BUILTIN(F_DrawTextExtColour);
VX_TEXT_BUILTIN(F_DrawTextTransformedColour);
VX_TEXT_BUILTIN(F_DrawTextExtTransformedColour);
// Font properties.
VX_TEXT_BUILTIN(F_FontExists);
VX_TEXT_BUILTIN(F_FontGetName);
VX_TEXT_BUILTIN(F_FontGetFontName);
VX_TEXT_BUILTIN(F_FontGetSize);
VX_TEXT_BUILTIN(F_FontGetBold);
VX_TEXT_BUILTIN(F_FontGetItalic);
VX_TEXT_BUILTIN(F_FontGetFirst);
VX_TEXT_BUILTIN(F_FontGetLast);
VX_TEXT_BUILTIN(F_FontAddEnableAA);
VX_TEXT_BUILTIN(F_FontAddGetEnableAA);
VX_TEXT_BUILTIN(F_FontSetCacheSize);
// The font table.
VX_TEXT_BUILTIN(F_FontAdd);
VX_TEXT_BUILTIN(F_FontAddSprite);
VX_TEXT_BUILTIN(F_FontAddSpriteExt);
VX_TEXT_BUILTIN(F_FontReplaceSprite);
VX_TEXT_BUILTIN(F_FontReplaceSpriteExt);
VX_TEXT_BUILTIN(F_FontDelete);
// Glyphs, textures and SDF.
VX_TEXT_BUILTIN(F_FontGetUVs);
VX_TEXT_BUILTIN(F_FontGetTexture);
VX_TEXT_BUILTIN(F_FontCacheGlyph);
VX_TEXT_BUILTIN(F_FontGetInfo);
VX_TEXT_BUILTIN(F_FontEnableSDF);
VX_TEXT_BUILTIN(F_FontGetSDFEnabled);
VX_TEXT_BUILTIN(F_FontSDFSpread);
VX_TEXT_BUILTIN(F_FontGetSDFSpread);
#undef VX_TEXT_BUILTIN
