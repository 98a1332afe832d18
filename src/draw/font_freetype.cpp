#include "draw/font_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "buffer/load_save.h"
#include "draw/font.h"
#include "gfx/render_state.h"
#include "gfx/shader_resource.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

FT_Library g_FreeTypeLibrary = nullptr;

namespace {
constexpr uint32_t kEmptyTexel = 0x00FFFFFFu;  // white, alpha 0 (bytes FF FF FF 00)
constexpr uint32_t kLastCharacter = 0xFFFF;

Shader* s_sdfShader = nullptr;
bool s_sdfActive = false;
unsigned s_savedMagFilter = 0, s_savedMinFilter = 0;
int s_savedStage = 0;

// The widest a glyph's cell may be on either side, in ems of the face's size: the DejaVu families'
// glyphs stay under 2 em, while a damaged outline spans thousands of texels, and a distance field
// costs about a microsecond a texel.
constexpr int64_t kMaxGlyphEms = 4;

// Whole texels from 26.6 values; damaged fonts reach any value, so both clamp.
int Ceil64(FT_Pos value)
{
    const int64_t texels = value >= 0 ? (static_cast<int64_t>(value) + 63) / 64 : -(-static_cast<int64_t>(value) / 64);
    return static_cast<int>(std::clamp<int64_t>(texels, INT32_MIN, INT32_MAX));
}
int16_t Clamp16(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }

FT_Face Face(FT_FaceRec_* face) { return face; }

uint32_t* Texels(Texture* texture) { return texture != nullptr ? reinterpret_cast<uint32_t*>(texture->pixels) : nullptr; }

// Fills a rectangle, clipped to the texture, with empty texels.
void ClearRect(Texture* texture, int x, int y, int width, int height)
{
    uint32_t* texels = Texels(texture);
    if (texels == nullptr) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, texture->width), y1 = std::min(y + height, texture->height);
    for (int row = y0; row < y1; ++row)
        std::fill(texels + static_cast<size_t>(row) * texture->width + x0,
                  texels + static_cast<size_t>(row) * texture->width + x1, kEmptyTexel);
}

bool SetSpread(int spread)
{
    FT_Int value = spread;
    return FT_Property_Set(g_FreeTypeLibrary, "bsdf", "spread", &value) == 0;
}
}  // namespace

bool Font_BitmapRowToTexels(const uint8_t* row, int pixelMode, int count, uint8_t* texels)
{
    auto alphaOf = [row, pixelMode](int i) -> int {
        switch (pixelMode) {
        case eFontPixel_Mono: return (row[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
        case eFontPixel_Gray2: return ((row[i >> 2] >> (6 - 2 * (i & 3))) & 3) * 85;
        case eFontPixel_Gray4: return ((row[i >> 1] >> (4 - 4 * (i & 1))) & 15) * 17;
        default: return row[i];
        }
    };
    switch (pixelMode) {
    case eFontPixel_Mono: case eFontPixel_Gray: case eFontPixel_Gray2: case eFontPixel_Gray4:
    case eFontPixel_LCD: case eFontPixel_LCD_V: break;
    default: return false;
    }
    for (int i = 0; i < count; ++i) {
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 255;
        texels[4 * i + 3] = static_cast<uint8_t>(alphaOf(i));
    }
    return true;
}

// ---- The glyph cache ----

void VXFTGlyphCache::Init(int width, int height, int /*ignored*/, FT_FaceRec_* newFace, int /*count*/, int spread)
{
    FreeSlots();
    face = newFace;
    sdfSpread = spread;
    marginX = marginY = 2;
    textureId = GR_Texture_Create_Empty(width, height, false, false, eTextureFormat_A8R8G8B8);
    TextureTableEntry* entry = textureId >= 0 ? GR_Texture_Get_NoLoad(textureId) : nullptr;
    backendTexture = entry != nullptr ? entry->texture : nullptr;
    textureWidth = backendTexture != nullptr ? backendTexture->width : 0;
    textureHeight = backendTexture != nullptr ? backendTexture->height : 0;
    cellWidth = cellHeight = -1;
    ClearRect(backendTexture, 0, 0, textureWidth, textureHeight);
}

void VXFTGlyphCache::BuildGlyphSlotList()
{
    // Quads already batched read the images about to move.
    Graphics::Flush();
    FreeSlots();
    if (cellWidth < 1 || cellHeight < 1) return;
    const int px = cellWidth + 2 * marginX, py = cellHeight + 2 * marginY;
    slotCount = std::max(1, (textureWidth / px) * (textureHeight / py));
    int x = marginX, y = marginY;
    for (int i = 0; i < slotCount; ++i) {
        auto* slot = new VXFTGlyphSlot;
        slot->x = x;
        slot->y = y;
        slot->prev = tail;
        if (tail != nullptr) tail->next = slot;
        else head = slot;
        tail = slot;
        x += px;
        // Wrap once the next cell's right margin would leave the texture, so that the layout
        // matches the count and no cell reaches outside.
        if (x + cellWidth + marginX > textureWidth) {
            x = marginX;
            y += py;
        }
    }
}

namespace {

// The cell (width, and height from the line's top) the glyph loaded in the face's slot needs once
// rendered: for an outline, its control box rounded out to whole texels as the renderer does
// (grown by the spread for a distance field); an image FreeType already has, as it is.
VXFTRefusal CellOfLoadedGlyph(FT_Face f, bool sdf)
{
    const FT_GlyphSlot g = f->glyph;
    int64_t width = 0, rows = 0, top = 0;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&g->outline, &box);
        const int64_t left = box.xMin >> 6, right = (static_cast<int64_t>(box.xMax) + 63) >> 6;
        const int64_t bottom = box.yMin >> 6, above = (static_cast<int64_t>(box.yMax) + 63) >> 6;
        const int64_t pad = sdf ? g_Font_SDF_Spread : 0;
        width = right - left + 2 * pad;
        rows = above - bottom + 2 * pad;
        top = above + pad;
    } else if (g->format == FT_GLYPH_FORMAT_BITMAP) {
        width = g->bitmap.width;
        rows = g->bitmap.rows;
        top = g->bitmap_top;
    }
    const int64_t fromLineTop = std::max<int64_t>(0, Ceil64(f->size->metrics.ascender - top * 64));
    return {false, 0, width, fromLineTop + rows};
}

// Marks a cell too large when it does not fit the cache's texture with its margins, or spans more
// ems than any sound glyph of the face's size.
bool Refuses(const VXFTGlyphCache& cache, FT_Face f, VXFTRefusal& cell)
{
    const int64_t em = std::max(f->size->metrics.x_ppem, f->size->metrics.y_ppem);
    // Renderers round the box out by a texel on each side at most.
    const int64_t limit = kMaxGlyphEms * em + 2 + (cache.sdf ? 2 * int64_t{g_Font_SDF_Spread} : 0);
    cell.tooLarge = cell.width > limit || cell.height > limit || cell.width + 2 * cache.marginX > cache.textureWidth ||
                    cell.height + 2 * cache.marginY > cache.textureHeight;
    return cell.tooLarge;
}

}  // namespace

VXFTGlyphSlot* VXFTGlyphCache::GetLRUSlot(VXGlyph2* glyph, uint32_t frame, bool antialias, VXFTRefusal* refusal)
{
    FT_Face f = Face(face);
    VXFTRefusal cell;
    FT_Error error = f != nullptr ? FT_Load_Glyph(f, FT_Get_Char_Index(f, glyph->ch), FT_LOAD_DEFAULT)
                                  : FT_Err_Invalid_Face_Handle;
    if (error == 0) {
        // Judged before rendering: a huge distance field alone takes seconds.
        cell = CellOfLoadedGlyph(f, sdf);
        if (!Refuses(*this, f, cell)) {
            error = FT_Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
            // The distance field is made from the rendered bitmap, at the spread set in FreeType.
            if (error == 0 && sdf) error = FT_Render_Glyph(f->glyph, FT_RENDER_MODE_SDF);
        }
    }
    int width = 0, top = 0, rows = 0;
    if (error == 0 && !cell.tooLarge) {
        const FT_GlyphSlot g = f->glyph;
        width = static_cast<int>(g->bitmap.width);
        rows = static_cast<int>(g->bitmap.rows);
        // The bitmap's own top: a distance field reaches spread texels beyond the outline.
        top = std::max(0, Ceil64(f->size->metrics.ascender - static_cast<FT_Pos>(g->bitmap_top) * 64));
        cell = {false, 0, width, int64_t{top} + rows};
        Refuses(*this, f, cell);
    }
    // A glyph without an image of its own gets no cell: its metrics do not describe one.
    if (error != 0 || cell.tooLarge) {
        cell.error = error;
        if (refusal != nullptr) *refusal = cell;
        return nullptr;
    }
    if (width > cellWidth || top + rows > cellHeight) {
        cellWidth = std::max(cellWidth, width);
        cellHeight = std::max(cellHeight, top + rows);
        BuildGlyphSlotList();
    }

    VXFTGlyphSlot* slot = tail;
    if (slot == nullptr) return nullptr;
    // A cell that does not fit inside the texture holds nothing.
    if (slot->x + cellWidth + marginX > textureWidth || slot->y + cellHeight + marginY > textureHeight) return nullptr;
    if (slot != head) {
        tail = slot->prev;
        tail->next = nullptr;
        slot->prev = nullptr;
        slot->next = head;
        head->prev = slot;
        head = slot;
    }
    if (slot->glyph != nullptr) {
        // Quads of this frame still read the old image.
        if (slot->lastUsedFrame == frame) Graphics::Flush();
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);

    const int left = slot->x - marginX, above = slot->y - marginY;
    const int spanX = cellWidth + 2 * marginX, spanY = cellHeight + 2 * marginY;
    ClearRect(backendTexture, left, above, spanX, spanY);

    const FT_GlyphSlot g = f->glyph;
    glyph->w = Clamp16(width);
    glyph->shift = Clamp16(Ceil64(g->advance.x));
    glyph->offset = Clamp16(g->bitmap_left);
    glyph->h = Clamp16(int64_t{top} + rows);
    uint8_t* pixels = backendTexture != nullptr ? backendTexture->pixels : nullptr;
    const int copyRows = std::min(rows, cellHeight - top);
    for (int r = 0; pixels != nullptr && r < copyRows; ++r) {
        const uint8_t* src = g->bitmap.buffer + static_cast<ptrdiff_t>(r) * g->bitmap.pitch;
        if (g->bitmap.pitch < 0) src = g->bitmap.buffer + static_cast<ptrdiff_t>(rows - 1 - r) * -g->bitmap.pitch;
        uint8_t* dst = pixels + (static_cast<size_t>(slot->y + top + r) * backendTexture->width + slot->x) * 4;
        Font_BitmapRowToTexels(src, g->bitmap.pixel_mode, width, dst);
    }
    Graphics::UpdateRegion(backendTexture, left, above, spanX, spanY);
    return slot;
}

void VXFTGlyphCache::FreeSlots()
{
    for (VXFTGlyphSlot* slot = head; slot != nullptr;) {
        VXFTGlyphSlot* next = slot->next;
        if (slot->glyph != nullptr) slot->glyph->x = slot->glyph->y = -1;
        delete slot;
        slot = next;
    }
    head = tail = nullptr;
    slotCount = 0;
}

void VXFTGlyphCache::Close()
{
    if (face != nullptr) FT_Done_Face(Face(face));
    face = nullptr;
    // The glyph records go with the face; the slots must not reach them any more.
    for (VXFTGlyphSlot* slot = head; slot != nullptr; slot = slot->next) slot->glyph = nullptr;
    textureId = -1;
    backendTexture = nullptr;
}

// ---- Fonts made from a font file ----

bool CFontQS::CreateIt()
{
    const char* name = m_pName != nullptr ? m_pName : "";
    int length = 0;
    uint8_t* file = nullptr;
    if (LoadSave::SaveFileExists(name))
        file = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name))
        file = LoadSave::ReadBundleFile(name, &length);
    if (file == nullptr) {
        rel_csol->Output("FreeType :: unable to find font file %s\n", name);
        m_valid = false;
        return false;
    }
    m_pFontFile = file;
    m_fileSize = static_cast<uint32_t>(length);

    FT_Face face = nullptr;
    FT_Error error = g_FreeTypeLibrary != nullptr ? FT_New_Memory_Face(g_FreeTypeLibrary, file, length, 0, &face)
                                                  : FT_Err_Invalid_Library_Handle;
    if (error != 0) {
        rel_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        m_valid = false;
        return false;
    }
    m_glyphCache.face = face;  // closed by Clear from here on
    // A script's size may be any number; one that is no 26.6 value is refused as FreeType refuses sizes.
    const double size = std::trunc(static_cast<double>(m_size) * 64.0);
    error = std::fabs(size) <= INT32_MAX ? FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size), 96, 96)
                                         : FT_Err_Invalid_Pixel_Size;
    if (error != 0) {
        rel_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        m_valid = false;
        return false;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        rel_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error, error);
        m_valid = false;
        return false;
    }

    struct MapEntry {
        uint32_t ch;
        FT_UInt index;
    };
    std::vector<MapEntry> map;
    int mapCount = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        ++mapCount;
        if (c <= kLastCharacter) map.push_back({static_cast<uint32_t>(c), index});
    }

    m_numGlyphs = 1 + static_cast<int>(map.size());
    m_ppGlyphs = static_cast<VXGlyph2**>(VX_MM_ALLOC(sizeof(VXGlyph2*) * m_numGlyphs, true));

    // A space of the font's advance, whatever the map holds.
    auto* space = static_cast<VXGlyph2*>(VX_MM_ALLOC(sizeof(VXGlyph2), true));
    space->ch = 32;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        space->shift = Clamp16(Ceil64(face->glyph->advance.x));
    m_ppGlyphs[0] = space;

    std::vector<MapEntry> kernRange;
    if (FT_HAS_KERNING(face))
        for (const MapEntry& e : map)
            if (static_cast<int>(e.ch) >= m_first && static_cast<int>(e.ch) <= m_last) kernRange.push_back(e);
    std::vector<VXKerningPair> pairs;
    pairs.reserve(128);

    const FT_Pos ascender = face->size->metrics.ascender;
    for (size_t i = 0; i < map.size(); ++i) {
        const MapEntry& e = map[i];
        pairs.clear();
        if (!kernRange.empty() && static_cast<int>(e.ch) >= m_first && static_cast<int>(e.ch) <= m_last) {
            for (const MapEntry& p : kernRange) {
                FT_Vector k;
                if (FT_Get_Kerning(face, p.index, e.index, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back({static_cast<int16_t>(p.ch), Clamp16(Ceil64(k.x))});
            }
        }
        auto* glyph = static_cast<VXGlyph2*>(
            VX_MM_ALLOC(sizeof(VXGlyph2) + sizeof(VXKerningPair) * pairs.size(), true));
        glyph->ch = static_cast<uint16_t>(e.ch);
        glyph->x = glyph->y = -1;
        if (FT_Load_Glyph(face, e.index, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            // Saturated, so that a huge damaged glyph still has an image to be judged at its lookup.
            glyph->w = Clamp16(Ceil64(m.width));
            glyph->h = Clamp16((static_cast<int64_t>(m.height) + ascender + 63 - m.horiBearingY) >> 6);
            glyph->shift = Clamp16(Ceil64(face->glyph->advance.x));
            glyph->offset = Clamp16(Ceil64(m.horiBearingX));
        }
        glyph->kerningCount = static_cast<int16_t>(pairs.size());
        if (!pairs.empty()) std::memcpy(glyph->Kerning(), pairs.data(), sizeof(VXKerningPair) * pairs.size());
        m_ppGlyphs[i + 1] = glyph;
    }
    // The made-up space stays ahead of the map's own.
    std::stable_sort(m_ppGlyphs, m_ppGlyphs + m_numGlyphs,
                     [](const VXGlyph2* a, const VXGlyph2* b) { return a->ch < b->ch; });

    m_lineHeight = Ceil64(face->size->metrics.height);
    const long long cellArea =
        std::max(1LL, static_cast<long long>(Ceil64(face->size->metrics.max_advance) + 4) * (m_lineHeight + 4));
    long long side = g_nFontTextureSize;
    while (side > 1 && side * side / cellArea > 4LL * (mapCount + 1)) side /= 2;
    m_glyphCache.Init(static_cast<int>(side), static_cast<int>(side), 16, face, mapCount + 1, m_sdfSpread);
    m_pGlyphSlots = static_cast<VXFTGlyphSlot**>(VX_MM_ALLOC(sizeof(VXFTGlyphSlot*) * m_numGlyphs, true));
    m_pGlyphRefused = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(m_numGlyphs), true));
    m_texture = m_glyphCache.textureId;
    m_textureWidth = m_glyphCache.textureWidth;
    m_textureHeight = m_glyphCache.textureHeight;
    m_texelInset = 0.0f;
    return true;
}

void CFontQS::EnableSDFRendering(bool on)
{
    if (!IsUsingFreetype()) return;
    m_sdfEnabled = on;
    if (m_glyphCache.sdf != on) {
        m_glyphCache.sdf = on;
        m_glyphCache.BuildGlyphSlotList();
    }
}

void CFontQS::SetSDFSpread(int spread)
{
    if (!IsUsingFreetype()) return;
    m_sdfSpread = spread;
    if (m_glyphCache.sdfSpread != spread) {
        m_glyphCache.sdfSpread = spread;
        if (m_glyphCache.sdf) m_glyphCache.BuildGlyphSlotList();
    }
}

// ---- Process-wide ----

void Font_InitFreeType()
{
    // The library outlives every face; a second start keeps the first library.
    if (g_FreeTypeLibrary == nullptr) {
        const FT_Error error = FT_Init_FreeType(&g_FreeTypeLibrary);
        if (error != 0) {
            g_FreeTypeLibrary = nullptr;
            rel_csol->Output("Error while initialising FreeType %d\n", error);
            return;
        }
    }
    FT_Int spread = 0;
    const FT_Error error = FT_Property_Get(g_FreeTypeLibrary, "bsdf", "spread", &spread);
    if (error != 0)
        rel_csol->Output("Couldn't get SDF spread value from FreeType %d\n", error);
    else
        g_Font_SDF_Spread = spread;
}

void Font_Setup_SDF_Shader()
{
    s_sdfShader = GetShader(Shader_Find("__vx_sdf_shader"));
}

bool Font_SDF_Rendering_Active() { return s_sdfActive; }

void Font_Start_Rendering_SDF(CFontQS* font)
{
    if (font != nullptr && font->IsUsingFreetype() && font->GetSDFSpread() != g_Font_SDF_Spread) {
        if (g_FreeTypeLibrary != nullptr && SetSpread(font->GetSDFSpread()))
            g_Font_SDF_Spread = font->GetSDFSpread();
        else
            rel_csol->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->GetSDFSpread(),
                             font->GetName() != nullptr ? font->GetName() : "unknown");
    }
    // A game shader in force draws the text itself.
    if (g_ActiveUserShader != nullptr) return;
    if (s_sdfShader == nullptr || s_sdfActive) return;
    Shader_Set(s_sdfShader);
    FlushShader();
    s_savedStage = std::clamp(s_sdfShader->baseTextureStage, 0, kTextureStages - 1);
    s_savedMagFilter = g_States.GetSamplerState(s_savedStage, eSS_MagFilter);
    s_savedMinFilter = g_States.GetSamplerState(s_savedStage, eSS_MinFilter);
    g_States.SetSamplerState(s_savedStage, eSS_MagFilter, 1);
    g_States.SetSamplerState(s_savedStage, eSS_MinFilter, 1);
    s_sdfActive = true;
}

void Font_End_Rendering_SDF()
{
    if (!s_sdfActive) return;
    Shader_Set(nullptr);
    FlushShader();
    g_States.SetSamplerState(s_savedStage, eSS_MagFilter, s_savedMagFilter);
    g_States.SetSamplerState(s_savedStage, eSS_MinFilter, s_savedMinFilter);
    s_sdfActive = false;
}

int FindFaceIndex(const uint8_t* data, int size, int style)
{
    if (g_FreeTypeLibrary == nullptr || data == nullptr || size <= 0) return -1;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(g_FreeTypeLibrary, data, size, -1, &face) != 0) return -1;
    const FT_Long faces = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < faces; ++i) {
        if (FT_New_Memory_Face(g_FreeTypeLibrary, data, size, i, &face) != 0) continue;
        const bool match = static_cast<int>(face->style_flags & 3) == style;
        FT_Done_Face(face);
        if (match) return static_cast<int>(i);
    }
    return -1;
}
