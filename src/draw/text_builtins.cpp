/*
 * Binds the script's text and font built-ins to the graphics text and font table routines. Each F_
 * function reads its arguments by position through small helpers, turns text arguments into owned
 * strings with ArgText, calls one GR_Text_ or Font_ routine and stores the answer in the result;
 * the VXQSL_ functions make the same calls with plain C arguments. Sprite font additions and
 * replacements share checks that the sprite exists and has frames before anything is built. The
 * glyph and texture queries turn a font's glyph records and texture page entry into script structs
 * and arrays, and failed lookups either return a neutral value or leave the result untouched.
 */
#include "draw/text_builtins.h"

#include <cmath>
#include <cstring>

#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "draw/text_layout.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/utf8.h"

// The fixed parameter list of every built-in in this file; the two instance parameters are
// unnamed, since none of these built-ins reads them.
#define VX_ARGS RValue& result, CInstance*, CInstance*, int argc, RValue* args

int32_t ToInt32Capped(double x)
{
    // NaN maps to 0, and values at or beyond the limits clamp before rounding, so the cast never
    // sees an out-of-range value; e.g. 3e9 gives INT32_MAX and -2.5 gives -3.
    if (std::isnan(x)) return 0;
    if (x <= -2147483648.0) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(std::round(x));
}

void GetTextFromArg(const RValue* value, int size, char** out)
{
    // A non-positive size still allocates one byte, so an empty string fits.
    int capacity = size > 0 ? size : 1;
    char* block = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(capacity), false));
    block[0] = '\0';
    char* cursor = block;
    // The cursor, block and capacity are passed by address, so the length is taken from where the
    // cursor ends, relative to the block as it stands after the call.
    STRING_RValue(&cursor, &block, &capacity, value);
    const size_t length = static_cast<size_t>(cursor - block);
    block[length] = '\0';
    *out = static_cast<char*>(VX_MM_REALLOC(block, length + 1));
}

void VXQSL_draw_set_font(int font) { GR_Text_Set_Font(font); }
void VXQSL_draw_set_halign(int value) { GR_Text_Set_HAlign(value); }
void VXQSL_draw_set_valign(int value) { GR_Text_Set_VAlign(value); }
// The non-ext entry points pass -1 for separation and width, the same pair the non-ext built-ins
// pass.
void VXQSL_draw_text(float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); }

void VXQSL_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle)
{
    GR_Text_Draw_Transformed(x, y, text, -1, -1, xscale, yscale, angle);
}

void VXQSL_draw_text_color(float x, float y, const char* text, int c1, int c2, int c3, int c4, float alpha)
{
    GR_Text_Draw_Color(x, y, text, -1, -1, c1, c2, c3, c4, alpha);
}

void VXQSL_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       int c1, int c2, int c3, int c4, float alpha)
{
    GR_Text_Draw_Transformed_Color(x, y, text, -1, -1, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

void VXQSL_draw_text_ext_color(float x, float y, const char* text, int separation, int width, int c1, int c2, int c3,
                               int c4, float alpha)
{
    GR_Text_Draw_Color(x, y, text, separation, width, c1, c2, c3, c4, alpha);
}

void VXQSL_draw_text_ext_transformed_color(float x, float y, const char* text, int separation, int width,
                                           float xscale, float yscale, float angle, int c1, int c2, int c3, int c4,
                                           float alpha)
{
    GR_Text_Draw_Transformed_Color(x, y, text, separation, width, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

namespace {

// Positional argument readers: a float, a 32-bit integer, and a real clamped and rounded by
// ToInt32Capped, which the measuring ext forms use for separation and width.
float F(const RValue* args, int i) { return VXGetFloat(args, i); }
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
int Capped(const RValue* args, int i) { return ToInt32Capped(VXGetReal(args, i)); }

// The text form of argument i, owned for the call.
class ArgText {
public:
    // A missing argument raises the error and leaves m_text null, so get() yields an empty string
    // and the built-in goes on with it.
    ArgText(const RValue* args, int argc, int i)
    {
        if (i < argc)
            GetTextFromArg(&args[i], 64, &m_text);
        else
            VXError("argument %d is missing", i + 1);
    }
    // Frees the block at scope end; copying is deleted so that no block is freed twice.
    ~ArgText() { MemoryManager::Free(m_text); }
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    const char* get() const { return m_text != nullptr ? m_text : ""; }

private:
    char* m_text = nullptr;
};

void SetResultString(RValue& result, const char* text)
{
    // Releases whatever the result held before it becomes the new string.
    FREE_RValue(&result);
    SetUndefined(&result);
    VXCreateString(&result, text);
}

}  // namespace

// ---- Current font and alignment ----
void F_DrawSetFont(VX_ARGS) { GR_Text_Set_Font(I(args, 0)); }
void F_DrawGetFont(VX_ARGS) { SetResultReal(result, GR_Text_Get_Font()); }
void F_DrawSetHAlign(VX_ARGS) { GR_Text_Set_HAlign(I(args, 0)); }
void F_DrawGetHAlign(VX_ARGS) { SetResultReal(result, GR_Text_Get_HAlign()); }
void F_DrawSetVAlign(VX_ARGS) { GR_Text_Set_VAlign(I(args, 0)); }
void F_DrawGetVAlign(VX_ARGS) { SetResultReal(result, GR_Text_Get_VAlign()); }

// ---- Measuring ----
void F_StringWidth(VX_ARGS)
{
    const ArgText text(args, argc, 0);
    SetResultReal(result, GR_Text_Width(text.get(), -1, -1));
}

void F_StringHeight(VX_ARGS)
{
    const ArgText text(args, argc, 0);
    SetResultReal(result, GR_Text_Height(text.get(), -1, -1));
}

// The measuring ext forms read separation and width as capped reals, while the drawing ext forms
// read them with VXGetInt32.
void F_StringWidthExt(VX_ARGS)
{
    const ArgText text(args, argc, 0);
    SetResultReal(result, GR_Text_Width(text.get(), Capped(args, 1), Capped(args, 2)));
}

void F_StringHeightExt(VX_ARGS)
{
    const ArgText text(args, argc, 0);
    SetResultReal(result, GR_Text_Height(text.get(), Capped(args, 1), Capped(args, 2)));
}

// ---- Drawing ----
void F_DrawText(VX_ARGS)
{
    // Each draw built-in takes x and y as arguments 0 and 1 and the text as argument 2. Ext forms
    // add separation and width at 3 and 4, transformed forms add x scale, y scale and angle after
    // those, and colour forms end with four colours and an alpha.
    const ArgText text(args, argc, 2);
    GR_Text_Draw(F(args, 0), F(args, 1), text.get(), -1, -1);
}

void F_DrawTextExt(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw(F(args, 0), F(args, 1), text.get(), I(args, 3), I(args, 4));
}

void F_DrawTextTransformed(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Transformed(F(args, 0), F(args, 1), text.get(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}

void F_DrawTextExtTransformed(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Transformed(F(args, 0), F(args, 1), text.get(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                             F(args, 7));
}

void F_DrawTextColour(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Color(F(args, 0), F(args, 1), text.get(), -1, -1, I(args, 3), I(args, 4), I(args, 5), I(args, 6),
                       F(args, 7));
}

void F_DrawTextExtColour(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Color(F(args, 0), F(args, 1), text.get(), I(args, 3), I(args, 4), I(args, 5), I(args, 6),
                       I(args, 7), I(args, 8), F(args, 9));
}

void F_DrawTextTransformedColour(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Transformed_Color(F(args, 0), F(args, 1), text.get(), -1, -1, F(args, 3), F(args, 4), F(args, 5),
                                   I(args, 6), I(args, 7), I(args, 8), I(args, 9), F(args, 10));
}

void F_DrawTextExtTransformedColour(VX_ARGS)
{
    const ArgText text(args, argc, 2);
    GR_Text_Draw_Transformed_Color(F(args, 0), F(args, 1), text.get(), I(args, 3), I(args, 4), F(args, 5),
                                   F(args, 6), F(args, 7), I(args, 8), I(args, 9), I(args, 10), I(args, 11),
                                   F(args, 12));
}

// ---- Font properties ----
namespace {
CFontQS* FontArg(const RValue* args) { return Font_Data(I(args, 0)); }
}  // namespace

void F_FontExists(VX_ARGS) { SetResultReal(result, Font_Exists(I(args, 0)) ? 1.0 : 0.0); }
void F_FontGetName(VX_ARGS) { SetResultString(result, Font_Name(I(args, 0))); }

void F_FontGetFontName(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    // A missing font and a font without a name both give an empty string.
    SetResultString(result, font != nullptr && font->GetName() != nullptr ? font->GetName() : "");
}

void F_FontGetSize(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    // A missing font reads as size 0 here, and as neither bold nor italic in the next two queries.
    SetResultReal(result, font != nullptr ? font->GetSize() : 0.0);
}

void F_FontGetBold(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    SetResultReal(result, font != nullptr && font->GetBold() ? 1.0 : 0.0);
}

void F_FontGetItalic(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    SetResultReal(result, font != nullptr && font->GetItalic() ? 1.0 : 0.0);
}

void F_FontGetFirst(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    // -1 stands for a missing font in both the first-character and last-character queries.
    SetResultReal(result, font != nullptr ? font->GetFirst() : -1.0);
}

void F_FontGetLast(VX_ARGS)
{
    const CFontQS* font = FontArg(args);
    SetResultReal(result, font != nullptr ? font->GetLast() : -1.0);
}

// Stores the script's flag in g_FontAntialias, which the getter below reports as 1 or 0.
void F_FontAddEnableAA(VX_ARGS) { g_FontAntialias = VXGetBool(args, 0); }
void F_FontAddGetEnableAA(VX_ARGS) { SetResultReal(result, g_FontAntialias ? 1.0 : 0.0); }
// Ignores its arguments and always returns 0.
void F_FontSetCacheSize(VX_ARGS) { SetResultReal(result, 0.0); }

// ---- The font table ----
namespace {

// With no exists hook installed, every sprite counts as missing.
bool SpriteExists(int sprite) { return g_FontSpriteHooks.exists != nullptr && g_FontSpriteHooks.exists(sprite); }

// A sprite whose frames are no images on texture pages (a skeleton, or no frames at all) makes
// no font: raises the error with the sprite's name and returns false.
bool SpriteHasFontFrames(int sprite, const char* doing)
{
    const FontSpriteHooks& h = g_FontSpriteHooks;
    int frames = 0, width = 0, height = 0, xorigin = 0, yorigin = 0;
    // Success needs the info hook, a true return from it, and at least one frame.
    if (h.info != nullptr && h.info(sprite, &frames, &width, &height, &xorigin, &yorigin) && frames > 0) return true;
    const char* name = h.name != nullptr ? h.name(sprite) : nullptr;
    VXError("Trying to %s font from sprite %s, which has no frames on texture pages.", doing,
            name != nullptr ? name : "<undefined>");
    return false;
}

// A sprite font addition: the new index, or -1 with an error for a missing or frameless sprite.
template <typename Add>
void AddSpriteFont(RValue& result, int sprite, Add&& add)
{
    // Both checks run before add(), so the lambda reads its own arguments and allocates only for a
    // usable sprite; any failure returns -1.
    if (!SpriteExists(sprite)) {
        VXError("Trying to create font from non-existing sprite.");
        SetResultReal(result, -1.0);
        return;
    }
    if (!SpriteHasFontFrames(sprite, "create")) {
        SetResultReal(result, -1.0);
        return;
    }
    SetResultReal(result, add());
}

template <typename Replace>
void ReplaceSpriteFont(RValue& result, int font, int sprite, Replace&& replace)
{
    if (!Font_Exists(font)) VXError("Trying to replace non-existing font.");
    // A missing or frameless sprite returns 0 without calling replace(), whose success is returned
    // as 1 or 0.
    if (!SpriteExists(sprite)) {
        VXError("Trying to replace font from non-existing sprite.");
        SetResultReal(result, 0.0);
        return;
    }
    if (!SpriteHasFontFrames(sprite, "replace")) {
        SetResultReal(result, 0.0);
        return;
    }
    SetResultReal(result, replace() ? 1.0 : 0.0);
}

}  // namespace

void F_FontAdd(VX_ARGS)
{
    const ArgText name(args, argc, 0);
    // The name and the next five arguments (a float, two booleans and two integers) go to Font_Add
    // in order, and its return value becomes the result.
    SetResultReal(result, Font_Add(name.get(), F(args, 1), VXGetBool(args, 2), VXGetBool(args, 3), I(args, 4),
                                   I(args, 5)));
}

void F_FontAddSprite(VX_ARGS)
{
    const int sprite = I(args, 0);
    AddSpriteFont(result, sprite,
                  [&] { return Font_AddSprite(sprite, I(args, 1), VXGetBool(args, 2), I(args, 3)); });
}

void F_FontAddSpriteExt(VX_ARGS)
{
    const int sprite = I(args, 0);
    AddSpriteFont(result, sprite, [&] {
        // The characters string is read inside the lambda, so it exists only once the sprite
        // checks pass and is freed after Font_AddSpriteExt returns.
        const ArgText characters(args, argc, 1);
        return Font_AddSpriteExt(sprite, characters.get(), VXGetBool(args, 2), I(args, 3));
    });
}

void F_FontReplaceSprite(VX_ARGS)
{
    const int font = I(args, 0), sprite = I(args, 1);
    ReplaceSpriteFont(result, font, sprite,
                      [&] { return Font_ReplaceSprite(font, sprite, I(args, 2), VXGetBool(args, 3), I(args, 4)); });
}

void F_FontReplaceSpriteExt(VX_ARGS)
{
    const int font = I(args, 0), sprite = I(args, 1);
    ReplaceSpriteFont(result, font, sprite, [&] {
        const ArgText characters(args, argc, 2);
        return Font_ReplaceSpriteExt(font, sprite, characters.get(), VXGetBool(args, 3), I(args, 4));
    });
}

void F_FontDelete(VX_ARGS)
{
    const int font = I(args, 0);
    // Deleting a missing font raises the error and returns 0 without calling Font_Delete.
    if (!Font_Exists(font)) {
        VXError("Trying to delete non-existing font.");
        SetResultReal(result, 0.0);
        return;
    }
    SetResultReal(result, Font_Delete(font) ? 1.0 : 0.0);
}

// ---- Glyphs, textures and SDF ----
namespace {

constexpr const char* kNoTextureFont = "trying to get texture from non-existing font";

// The page entry behind a font's texture value, when the value is an entry reference.
VXTPageEntry* PageEntryOf(const CFontQS& font)
{
    // A texture value of -1, or one no greater than tex_numb, is not taken as an entry handle and
    // yields null; only larger values are converted.
    const intptr_t value = font.GetTexture();
    if (value == -1 || value <= tex_numb) return nullptr;
    return TPageEntry_FromHandle(value);
}

CFontQS* FontOrError(const RValue* args, const char* message)
{
    CFontQS* font = FontArg(args);
    // Raises the error but still returns null, so every caller checks before using the font.
    if (font == nullptr) VXErrorC(message);
    return font;
}

void NewStruct(RValue& v)
{
    // Releases the old contents before making v a new struct, so pObj is valid afterwards.
    FREE_RValue(&v);
    SetUndefined(&v);
    VXSetInstance(&v);
}

void AddGlyph(VXObjectBase* glyphs, const VXGlyph2& g, bool spriteFont, int pageX, int pageY)
{
    HeldRValue entry;
    NewStruct(entry.value);
    VXObjectBase* s = entry.value.pObj;
    // Sprite fonts get only the char property; other fonts also get a page-space rectangle, shift,
    // offset, and a kerning array when they have kerning pairs.
    if (spriteFont) {
        s->Add("char", static_cast<double>(g.w));
    } else {
        s->Add("char", static_cast<double>(g.ch));
        // Glyph positions are offset by the page entry's origin so that they address the texture
        // page; e.g. glyph x 10 in an entry at x 256 gives 266.
        s->Add("x", static_cast<double>(g.x + pageX));
        s->Add("y", static_cast<double>(g.y + pageY));
        s->Add("w", static_cast<double>(g.w));
        s->Add("h", static_cast<double>(g.h));
        s->Add("shift", static_cast<double>(g.shift));
        s->Add("offset", static_cast<double>(g.offset));
        if (g.kerningCount > 0) {
            HeldRValue kerning;
            CreateArray(&kerning.value, 0);
            const VXKerningPair* pairs = g.Kerning();
            // The kerning array is flat, each other character followed by its amount, so two pairs
            // give four elements.
            for (int i = 0; i < g.kerningCount; ++i) {
                RValue other = RealRValue(pairs[i].other), amount = RealRValue(pairs[i].amount);
                AddRValueToArray(&kerning.value, &other);
                AddRValueToArray(&kerning.value, &amount);
            }
            s->Add("kerning", kerning.value);
        }
    }
    // Five zeroed bytes hold the UTF-8 form of one code point, at most four bytes, plus the
    // terminator; that string is the glyph's property name.
    char name[5] = {};
    utf8_set_char(name, g.ch);
    glyphs->Add(name, entry.value);
}

}  // namespace

void F_FontGetUVs(VX_ARGS)
{
    const CFontQS* font = FontOrError(args, kNoTextureFont);
    // Without a font, page entry or texture page, the whole texture is reported, from 0,0 to 1,1.
    double uvs[4] = {0, 0, 1, 1};
    const VXTPageEntry* entry = font != nullptr ? PageEntryOf(*font) : nullptr;
    const TextureTableEntry* page = entry != nullptr ? GR_Texture_Get(entry->tp) : nullptr;
    if (page != nullptr) {
        const float iw = page->texelWidth, ih = page->texelHeight;
        // Pixel edges times texel size give normalised coordinates: entry x 64, crop width 128 and
        // texel width 1/512 give u from 0.125 to 0.375.
        uvs[0] = entry->x * iw;
        uvs[1] = entry->y * ih;
        uvs[2] = (entry->x + entry->CropWidth) * iw;
        uvs[3] = (entry->y + entry->CropHeight) * ih;
    }
    FREE_RValue(&result);
    SetUndefined(&result);
    CreateArray(&result, 4, uvs[0], uvs[1], uvs[2], uvs[3]);
}

void F_FontGetTexture(VX_ARGS)
{
    const CFontQS* font = FontOrError(args, kNoTextureFont);
    if (font == nullptr) return;
    // The font's raw texture value is returned as a pointer value; a missing font leaves the
    // result unchanged.
    SetResult(result, VALUE_PTR, 0);
    result.ptr = reinterpret_cast<void*>(font->GetTexture());
}

void F_FontCacheGlyph(VX_ARGS)
{
    CFontQS* font = FontOrError(args, kNoTextureFont);
    if (font == nullptr) return;
    // Argument 1 is the character code; an unknown glyph leaves the result unchanged.
    const VXGlyph2* g = font->GetGlyph(static_cast<uint32_t>(I(args, 1)));
    if (g == nullptr) return;
    const VXTPageEntry* entry = PageEntryOf(*font);
    NewStruct(result);
    // Coordinates are page-relative when the font has a page entry and glyph-relative otherwise.
    result.pObj->Add("x", static_cast<double>(g->x + (entry != nullptr ? entry->x : 0)));
    result.pObj->Add("y", static_cast<double>(g->y + (entry != nullptr ? entry->y : 0)));
}

void F_FontGetInfo(VX_ARGS)
{
    CFontQS* font = FontArg(args);
    // A missing font raises no error here and leaves the result unchanged.
    if (font == nullptr) return;
    const VXTPageEntry* entry = PageEntryOf(*font);
    // A sprite index of 0 or more marks a sprite font, whose glyphs are added in the sprite form.
    const bool spriteFont = font->m_sprite >= 0;
    NewStruct(result);
    VXObjectBase* info = result.pObj;
    info->Add("ascenderOffset", static_cast<double>(font->m_ascenderOffset));
    info->Add("ascender", static_cast<double>(font->m_ascender));
    info->Add("size", static_cast<double>(font->GetSize()));
    info->Add("spriteIndex", static_cast<double>(font->m_sprite));
    info->Add("texture", static_cast<double>(font->GetTextureId()));
    info->Add("name", font->GetName() != nullptr ? font->GetName() : "");
    info->Add("bold", font->GetBold());
    info->Add("italic", font->GetItalic());
    info->Add("freetype", font->IsUsingFreetype());
    info->Add("sdfSpread", static_cast<double>(font->GetSDFSpread()));
    info->Add("sdfEnabled", font->IsSDFRenderingEnabled());
    HeldRValue glyphs;
    NewStruct(glyphs.value);
    // A character with two records (a font file's space) is one property: the later record wins,
    // as if it were written over the earlier, without leaving the earlier's struct behind.
    for (int i = 0; i < font->m_numGlyphs; ++i)
        if (font->m_ppGlyphs[i] != nullptr &&
            !(i + 1 < font->m_numGlyphs && font->m_ppGlyphs[i + 1] != nullptr &&
              font->m_ppGlyphs[i + 1]->ch == font->m_ppGlyphs[i]->ch))
            AddGlyph(glyphs.value.pObj, *font->m_ppGlyphs[i], spriteFont, entry != nullptr ? entry->x : 0,
                     entry != nullptr ? entry->y : 0);
    info->Add("glyphs", glyphs.value);
}

void F_FontEnableSDF(VX_ARGS)
{
    CFontQS* font = FontArg(args);
    if (font == nullptr) {
        VXErrorC("font_enable_sdf() - font not found");
        return;
    }
    // Only fonts that use FreeType can switch SDF rendering; any other font raises the error and
    // stays as it was.
    if (!font->IsUsingFreetype()) {
        VXErrorC("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype "
                 "fonts added using font_add()");
        return;
    }
    font->EnableSDFRendering(VXGetBool(args, 1));
}

void F_FontGetSDFEnabled(VX_ARGS)
{
    const CFontQS* font = FontOrError(args, "font_get_sdf_enabled() - font not found");
    // A missing font raises the error and leaves the result unchanged.
    if (font != nullptr) SetResultReal(result, font->IsSDFRenderingEnabled() ? 1.0 : 0.0);
}

void F_FontSDFSpread(VX_ARGS)
{
    constexpr int kMinSpread = 2, kMaxSpread = 32;
    CFontQS* font = FontArg(args);
    if (font == nullptr) {
        VXErrorC("font_sdf_spread() - font not found");
        return;
    }
    if (!font->IsUsingFreetype()) {
        VXErrorC("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using "
                 "font_add()");
        return;
    }
    const int spread = I(args, 1);
    // Spreads outside 2 to 32 inclusive are only written to the console, not raised, and the
    // spread is left unchanged; e.g. 40 is reported and ignored.
    if (spread < kMinSpread || spread > kMaxSpread) {
        rel_csol->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                         spread, kMinSpread, kMaxSpread);
        return;
    }
    font->SetSDFSpread(spread);
}

void F_FontGetSDFSpread(VX_ARGS)
{
    const CFontQS* font = FontOrError(args, "font_get_sdf_spread() - font not found");
    // Reports the spread as a real; a missing font raises the error and leaves the result
    // unchanged.
    if (font != nullptr) SetResultReal(result, font->GetSDFSpread());
}
