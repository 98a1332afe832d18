/*
 * CFontQS keeps a font's glyph table, its texture or texture page entry, and its metrics. The
 * glyph table is an array of VXGlyph2 pointers sorted by character. The constructors fill the
 * table from a named face through CreateIt, a debug byte table, a sprite's frames or an embedded
 * font; LoadFromChunk fills it from the data file's records. GetGlyph binary-searches the table,
 * and for fonts with a glyph cache it fetches each glyph's image into a cache slot on first use
 * and remembers any refusals. The width functions sum scaled glyph advances. Three flags record
 * ownership of the glyph array, its records and the page entry; Clear releases what is owned and
 * resets the defaults.
 */
#include "draw/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/graphics_perf.h"
#include "datafile/header.h"
#include "datafile/wad_span.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "value/utf8.h"

// The default signed-distance spread of the font settings.
int32_t g_Font_SDF_Spread = 8;
bool g_FontAntialias = true;
// The side length of the font texture in the font settings.
int32_t g_nFontTextureSize = 1024;
// The sprite callbacks used by the sprite constructor; a missing callback leaves that font
// invalid.
FontSpriteHooks g_FontSpriteHooks;

namespace {
// The glyph that stands in for a character the font cannot show.
constexpr uint32_t kMissingGlyph = 0x25AF;

// The console line for a glyph whose image its font's glyph cache refused.
void ReportRefusal(const char* font, const VXFTRefusal& refusal, unsigned character)
{
    // A font with no name is reported with an empty one.
    if (font == nullptr) font = "";
    // Size refusals report the texel dimensions; the other refusals report the error code in hex
    // and decimal.
    if (refusal.tooLarge)
        rel_csol->Output("FreeType :: font %s: the image of character U+%04X would be %lld x %lld texels, too large "
                         "for its glyph cache: it is drawn as missing\n",
                         font, character, static_cast<long long>(refusal.width), static_cast<long long>(refusal.height));
    else
        rel_csol->Output("FreeType :: error = %08x(%d) :: font %s: character U+%04X cannot be rendered: it is drawn "
                         "as missing\n",
                         refusal.error, refusal.error, font, character);
}
}  // namespace

CFontQS::CFontQS()
{
    // Only resets to the defaults; the caller fills the font afterwards.
    Clear();
}

// Deletes through the class's own destructor, which runs Clear.
void CFontQS::Free(CFontQS* font) { delete font; }

VXGlyph2* CFontQS::GetGlyph(uint32_t character, bool /*flag*/)
{
    // A character the font cannot show shows as its U+25AF glyph, or as nothing.
    auto missing = [this, character] { return character == kMissingGlyph ? nullptr : GetGlyph(kMissingGlyph); };
    // The search compares only the low 16 bits; the check after the loop rejects characters above
    // 0xFFFF.
    const uint16_t code = static_cast<uint16_t>(character);
    int lo = 0;
    int hi = m_numGlyphs - 1;
    int found = -1;
    // Binary search that requires the table to be sorted by ch in ascending order.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint16_t c = m_ppGlyphs[mid]->ch;
        if (c == code) {
            found = mid;
            break;
        }
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0 || character > 0xFFFF) return missing();

    VXGlyph2* glyph = m_ppGlyphs[found];
    // Only glyph-cache fonts with a glyph of nonzero size take this path; a blank glyph such as a
    // space is returned as is.
    if (m_pGlyphSlots != nullptr && glyph->w > 0 && glyph->h > 0) {
        if (m_pGlyphRefused[found] != 0) return missing();
        // A glyph with x and y both -1 has no image in the cache yet, so it asks for a slot.
        if (glyph->x == -1 && glyph->y == -1) {
            VXFTRefusal refusal;
            m_pGlyphSlots[found] =
                m_glyphCache.GetLRUSlot(glyph, GraphicsPerf::ms_frameCount, m_antialias != 0, &refusal);
            if (refusal.Refused()) {
                // Decided once: a damaged outline would otherwise be tried again on every lookup.
                m_pGlyphRefused[found] = 1;
                ReportRefusal(m_pName, refusal, code);
                return missing();
            }
        }
        // Stamps the slot with the current frame count so the cache can tell how recently each
        // glyph was used.
        if (m_pGlyphSlots[found] != nullptr) m_pGlyphSlots[found]->lastUsedFrame = GraphicsPerf::ms_frameCount;
    }
    return glyph;
}

const VXKerningPair* CFontQS::GetKerning(uint32_t previous, const VXGlyph2* glyph) const
{
    // A glyph's pairs are sorted by other, which the binary search below relies on.
    if (glyph == nullptr || glyph->kerningCount <= 0) return nullptr;
    const VXKerningPair* pairs = glyph->Kerning();
    // The previous character is cut to int16 and compared as signed.
    const int16_t other = static_cast<int16_t>(previous);
    int lo = 0;
    int hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (pairs[mid].other == other) return &pairs[mid];
        if (pairs[mid].other < other)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

int CFontQS::GetShift(uint32_t character)
{
    const VXGlyph2* glyph = GetGlyph(character);
    return glyph != nullptr ? glyph->shift : 0;
}

// Whole-pixel steps, so that layout and drawing agree to the pixel.
int CFontQS::TextWidth(const uint32_t* text, float spacing)
{
    if (text == nullptr || text[0] == 0) return 0;
    float r = 0.0f;
    int w = 0;
    for (const uint32_t* c = text; *c != 0; ++c) {
        // w is the right edge: the scaled advance added to the whole-pixel start r. E.g. with
        // scale 1, spacing 0.5 and advances 7 and 8, the first character gives w 7 and r
        // trunc(7.5) = 7, and the second gives 15.
        w = static_cast<int>(static_cast<float>(GetShift(*c)) * m_scaleX + r);
        // No spacing follows the last character.
        if (c[1] != 0) r = std::trunc(static_cast<float>(w) + spacing);
    }
    return w;
}

float CFontQS::TextWidthN(const uint32_t* text, int n, float spacing)
{
    if (text == nullptr || n < 1) return 0.0f;
    float sum = 0.0f;
    // Unlike TextWidth, nothing is truncated; advances 7 and 8 with spacing 0.5 give 15.5.
    for (int i = 0; i < n && text[i] != 0; ++i) {
        sum += static_cast<float>(GetShift(text[i])) * m_scaleX;
        // The spacing follows each character whose successor in the string is not the terminator,
        // even when that successor lies past n.
        if (text[i + 1] != 0) sum += spacing;
    }
    return sum;
}

int CFontQS::TextHeight(const uint32_t* /*text*/) const
{
    // One line's height, scaled, whatever the text.
    return static_cast<int>(static_cast<float>(m_lineHeight) * m_scaleY);
}

intptr_t CFontQS::GetTexture() const
{
    // A page entry takes precedence over the font's own texture.
    if (m_pTPE != nullptr) return static_cast<intptr_t>(TPageEntry_Handle(const_cast<VXTPageEntry*>(m_pTPE)));
    return m_texture;
}

int CFontQS::GetTextureId() const { return m_pTPE != nullptr ? m_pTPE->tp : m_texture; }

// ---- Construction ----

namespace {

char* CopyText(const char* text)
{
    // Null stays null; the copy belongs to the font, and Clear frees it.
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

// One block: the pointer array, then the records it points at (each `recordBytes(i)` long).
template <typename Size> VXGlyph2** AllocGlyphBlock(int count, Size recordBytes)
{
    // Sizes the whole block: the pointer array plus each record. An empty table still requests 1
    // byte.
    size_t total = sizeof(VXGlyph2*) * static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) total += recordBytes(i);
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(total == 0 ? 1 : total, true));
    auto** pointers = reinterpret_cast<VXGlyph2**>(block);
    uint8_t* at = block + sizeof(VXGlyph2*) * static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) {
        pointers[i] = reinterpret_cast<VXGlyph2*>(at);
        at += recordBytes(i);
    }
    return pointers;
}

int LargestHeight(VXGlyph2* const* glyphs, int count)
{
    int height = 0;
    for (int i = 0; i < count; ++i) height = std::max(height, static_cast<int>(glyphs[i]->h));
    return height;
}

VXTPageEntry* WholeTextureEntry(int width, int height, int texture)
{
    auto* entry = static_cast<VXTPageEntry*>(VX_MM_ALLOC(sizeof(VXTPageEntry), true));
    const auto w = static_cast<int16_t>(width);
    const auto h = static_cast<int16_t>(height);
    *entry = VXTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
    return entry;
}

// Bits 0-15 first character, 16-23 character set, 24-31 antialiasing + 1; zero bits are "not given".
void UnpackFirst(CFontQS& font, uint32_t packed)
{
    // Zero fields leave the current charset and antialiasing unchanged. E.g. 0x04010020 sets first
    // 32, charset 1 and antialias 4 - 1 = 3.
    if (((packed >> 16) & 0xFF) != 0) font.m_charset = static_cast<int32_t>((packed >> 16) & 0xFF);
    if ((packed >> 24) != 0) font.m_antialias = static_cast<int32_t>(packed >> 24) - 1;
    font.m_first = static_cast<int32_t>(packed & 0xFFFF);
}

void FreeGlyphTable(CFontQS& font, bool rasterised)
{
    // Nothing is freed unless this font owns the array.
    if (font.m_ppGlyphs != nullptr && font.m_ownsGlyphArray) {
        // Glyphs made by the rasteriser are one block each; the other fonts' records share the
        // array's block or belong to the data file.
        if (rasterised)
            for (int i = 0; i < font.m_numGlyphs; ++i) VX_MM_FREE(font.m_ppGlyphs[i]);
        VX_MM_FREE(font.m_ppGlyphs);
    }
    font.m_ppGlyphs = nullptr;
    // Resets the flags to their defaults: the font owns its array but not separate records.
    font.m_ownsGlyphArray = true;
    font.m_ownsGlyphRecords = false;
    font.m_numGlyphs = 0;
}

}  // namespace

CFontQS::CFontQS(const char* name, float size, bool bold, bool italic, int first, int last)
{
    Clear();
    m_pName = CopyText(name);
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    // The range is clamped to 0..255; e.g. first -5 and last 300 become 0..255.
    m_first = std::max(first, 0);
    m_last = std::min(last, 255);
    m_charset = 0;
    m_antialias = g_FontAntialias ? 3 : 0;
    CreateIt();
    // A texture is made from the alpha bytes only when CreateIt left none and the font has a name.
    if (m_texture == -1 && m_pName != nullptr && m_pName[0] != '\0')
        m_texture = GR_Texture_Create_Bytes(m_textureWidth, m_textureHeight, m_pAlphaBytes);
}

// Each character from first to last reads a 4-byte cell (x, y, w, h) from the table, and its
// advance equals its width.
CFontQS::CFontQS(const uint8_t* table, int first, int last, int texture)
{
    m_pName = CopyText("debug");
    m_size = 10.0f;
    m_first = first;
    m_last = last;
    m_antialias = 3;
    // Samples half a texel inside each cell.
    m_texelInset = 0.5f;
    m_numGlyphs = std::max(last - first + 1, 0);
    m_ppGlyphs = AllocGlyphBlock(m_numGlyphs, [](int) { return sizeof(VXGlyph2); });
    m_ownsGlyphRecords = true;
    for (int i = 0; i < m_numGlyphs; ++i) {
        const uint8_t* cell = table + 4 * i;
        VXGlyph2& g = *m_ppGlyphs[i];
        g.ch = static_cast<uint16_t>(first + i);
        g.x = cell[0];
        g.y = cell[1];
        g.w = cell[2];
        g.h = cell[3];
        g.shift = g.w;
    }
    m_lineHeight = LargestHeight(m_ppGlyphs, m_numGlyphs);
    // The page entry spans the debug image's 256 x 128 texels.
    m_pTPE = WholeTextureEntry(256, 128, texture);
    m_ownsTPE = true;
}

CFontQS::CFontQS(int sprite, const char* characters, bool proportional, int separation)
{
    Clear();
    const FontSpriteHooks& hooks = g_FontSpriteHooks;
    int frames = 0, width = 0, height = 0, xorigin = 0, yorigin = 0;
    // If a hook is missing, the sprite is unknown, the info call fails or there are no frames, the
    // font is marked invalid and has no glyphs.
    if (hooks.exists == nullptr || hooks.info == nullptr || !hooks.exists(sprite) ||
        !hooks.info(sprite, &frames, &width, &height, &xorigin, &yorigin) || frames < 1) {
        m_valid = false;
        return;
    }
    m_pName = CopyText(hooks.name != nullptr ? hooks.name(sprite) : nullptr);
    m_sprite = sprite;

    std::vector<uint32_t> codes;
    const char* cursor = characters != nullptr ? characters : "";
    for (uint32_t c = utf8_extract_char(&cursor); c != 0; c = utf8_extract_char(&cursor)) codes.push_back(c);
    // Characters and frames pair off one to one, and any extras are dropped; e.g. 10 frames and
    // "ABC" give 3 glyphs.
    const int n = std::min(frames, static_cast<int>(codes.size()));
    // A space glyph is added only when the string lacks one.
    const bool addSpace = std::find(codes.begin(), codes.end(), 32u) == codes.end();
    m_numGlyphs = n + (addSpace ? 1 : 0);
    m_ppGlyphs = AllocGlyphBlock(m_numGlyphs, [](int) { return sizeof(VXGlyph2); });
    m_ownsGlyphRecords = true;

    for (int i = 0; i < m_numGlyphs; ++i) {
        VXGlyph2& g = *m_ppGlyphs[i];
        g.ch = static_cast<uint16_t>(i < n ? codes[static_cast<size_t>(i)] : 32u);
        // w holds the glyph's frame index, fixed before the sort so the pairing survives it.
        g.w = static_cast<int16_t>(i);
        g.h = static_cast<int16_t>(height);
        float left = 0.0f, right = static_cast<float>(width);
        // Proportional fonts use the frame's visible extent; the others use the full sprite width.
        if (i < frames && proportional && hooks.frameExtent != nullptr) hooks.frameExtent(sprite, i, &left, &right);
        // E.g. width 16, left 2, right 12 and separation 1 give an advance of 11 and an offset of
        // -2.
        g.shift = static_cast<int16_t>(static_cast<int>(right - left + static_cast<float>(separation)));
        g.offset = static_cast<int16_t>(static_cast<int>(-left));
    }
    m_lineHeight = LargestHeight(m_ppGlyphs, m_numGlyphs);
    if (addSpace) {
        // The added space takes the widest advance among the glyphs; with no characters at all it
        // keeps -999.
        int widest = -999;
        for (int i = 0; i < n; ++i)
            if (m_ppGlyphs[i]->ch != 32) widest = std::max(widest, static_cast<int>(m_ppGlyphs[i]->shift));
        m_ppGlyphs[n]->shift = static_cast<int16_t>(widest);
    }
    // The stable sort puts the table in the order GetGlyph's binary search needs.
    std::stable_sort(m_ppGlyphs, m_ppGlyphs + m_numGlyphs, [](const VXGlyph2* a, const VXGlyph2* b) { return a->ch < b->ch; });
    if (m_numGlyphs > 0) m_first = m_ppGlyphs[0]->ch;
    // m_last is first plus the glyph count, not the highest character code.
    m_last = m_first + m_numGlyphs;
}

CFontQS::CFontQS(const VXEmbeddedFont* embedded)
{
    Clear();
    // At least one byte is allocated, so an empty image still gets a block.
    auto* png = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(std::max(embedded->pngSize, 1)), false));
    if (embedded->pngSize > 0) std::memcpy(png, embedded->png, static_cast<size_t>(embedded->pngSize));
    // The texture takes the block; the font owns the texture.
    m_texture = GR_Texture_Create_From_File(png, embedded->pngSize);
    if (m_texture < 0) VX_MM_FREE(png);
    const TextureTableEntry* entry = m_texture >= 0 ? GR_Texture_Get(m_texture) : nullptr;
    m_textureWidth = entry != nullptr ? entry->width : 0;
    m_textureHeight = entry != nullptr ? entry->height : 0;
    // The size is read back from the texture table and is 0 when creation failed.
    m_pTPE = WholeTextureEntry(m_textureWidth, m_textureHeight, m_texture);
    m_ownsTPE = true;

    m_size = static_cast<float>(embedded->size);
    m_bold = embedded->bold != 0;
    m_italic = embedded->italic != 0;
    UnpackFirst(*this, embedded->packedFirst);
    m_last = embedded->last;
    m_scaleX = embedded->scaleX;
    m_scaleY = embedded->scaleY;
    m_numGlyphs = std::max(embedded->glyphCount, 0);
    const VXEmbeddedGlyph* source = embedded->glyphs;
    // Pairs are counted only when the source has a pair array; negative counts become 0.
    auto pairs = [source](int i) {
        return static_cast<size_t>(source[i].kerning != nullptr ? std::max<int>(source[i].glyph.kerningCount, 0) : 0);
    };
    // Each record gets room for its own kerning pairs right after it in the block.
    m_ppGlyphs = AllocGlyphBlock(m_numGlyphs, [&](int i) { return sizeof(VXGlyph2) + sizeof(VXKerningPair) * pairs(i); });
    m_ownsGlyphRecords = true;
    for (int i = 0; i < m_numGlyphs; ++i) {
        VXGlyph2* g = m_ppGlyphs[i];
        *g = source[i].glyph;
        // Overrides the copied count so that it matches the pairs actually copied.
        g->kerningCount = static_cast<int16_t>(pairs(i));
        if (g->kerningCount > 0) std::memcpy(g->Kerning(), source[i].kerning, sizeof(VXKerningPair) * pairs(i));
    }
    m_pName = CopyText(embedded->fontName);
    m_lineHeight = LargestHeight(m_ppGlyphs, m_numGlyphs);
}

CFontQS::~CFontQS()
{
    // Clear closes the face first, and the cache slots are released after it.
    Clear();
    m_glyphCache.FreeSlots();
}

// ---- Upkeep ----

void CFontQS::Clear()
{
    VX_MM_FREE(m_pName);
    m_pName = nullptr;
    m_scaleX = m_scaleY = 1.0f;
    m_size = 12.0f;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_texelInset = 0.0f;
    m_valid = true;
    m_sprite = -1;

    // The face reads from the font file's memory: it closes first.
    const bool rasterised = m_glyphCache.face != nullptr;
    if (rasterised) m_glyphCache.Close();
    VX_MM_FREE(m_pFontFile);
    m_pFontFile = nullptr;
    m_fileSize = 0;
    // The rasterised flag decides whether each record is freed on its own.
    FreeGlyphTable(*this, rasterised);

    VX_MM_FREE(m_pGlyphSlots);
    m_pGlyphSlots = nullptr;
    VX_MM_FREE(m_pGlyphRefused);
    m_pGlyphRefused = nullptr;
    FreeTexture();
    VX_MM_FREE(m_pAlphaBytes);
    m_pAlphaBytes = nullptr;
    m_alphaLength = 0;
    m_lineHeight = 0;
    // Only entries made here are freed; entries that point into the data file are just dropped.
    if (m_ownsTPE) {
        TPageEntry_Revoke(m_pTPE);
        VX_MM_FREE(m_pTPE);
    }
    m_pTPE = nullptr;
    m_ownsTPE = false;
}

void CFontQS::InitTexture()
{
    FreeTexture();
    // Sprite fonts and fonts without a name get no texture from alpha bytes.
    if (m_sprite < 0 && m_pName != nullptr && m_pName[0] != '\0')
        m_texture = GR_Texture_Create_Bytes(m_textureWidth, m_textureHeight, m_pAlphaBytes);
}

void CFontQS::FreeTexture()
{
    if (m_texture >= 0) GR_Texture_Free(m_texture);
    m_texture = -1;
}

void CFontQS::Assign(CFontQS* other)
{
    Clear();
    // Clear has already run, so a null argument leaves this font empty.
    if (other == nullptr || other == this) return;
    m_pName = CopyText(other->m_pName);
    m_size = other->m_size;
    m_ascenderOffset = other->m_ascenderOffset;
    m_ascender = other->m_ascender;
    m_bold = other->m_bold;
    m_italic = other->m_italic;
    m_sprite = other->m_sprite;
    m_charset = other->m_charset;
    m_antialias = other->m_antialias;
    m_first = other->m_first;
    m_last = other->m_last;
    m_lineHeight = other->m_lineHeight;
    m_numGlyphs = other->m_numGlyphs;
    // A font with a face owns its records one by one, so they are copied instead of shared.
    if (other->m_glyphCache.face != nullptr) {
        // The rasteriser's records are one block each and its font frees them with its face: this
        // font takes a copy in one block of its own.
        auto bytes = [other](int i) {
            return sizeof(VXGlyph2) + sizeof(VXKerningPair) * static_cast<size_t>(std::max<int>(other->m_ppGlyphs[i]->kerningCount, 0));
        };
        m_ppGlyphs = AllocGlyphBlock(m_numGlyphs, bytes);
        for (int i = 0; i < m_numGlyphs; ++i) std::memcpy(m_ppGlyphs[i], other->m_ppGlyphs[i], bytes(i));
        m_ownsGlyphRecords = true;
    } else {
        // One table, one owner: this font releases it from now on.
        m_ppGlyphs = other->m_ppGlyphs;
        m_ownsGlyphArray = other->m_ownsGlyphArray;
        m_ownsGlyphRecords = other->m_ownsGlyphRecords;
        // The other font stops freeing the array, though it still points at it.
        other->m_ownsGlyphArray = false;
    }
    // Sprite fonts draw from their sprite, so only other fonts copy the texture size and the alpha
    // bytes.
    if (m_sprite < 0) {
        m_textureWidth = other->m_textureWidth;
        m_textureHeight = other->m_textureHeight;
        m_alphaLength = other->m_alphaLength;
        if (m_alphaLength > 0 && other->m_pAlphaBytes != nullptr) {
            m_pAlphaBytes = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(m_alphaLength), false));
            std::memcpy(m_pAlphaBytes, other->m_pAlphaBytes, static_cast<size_t>(m_alphaLength));
        } else {
            m_alphaLength = 0;
        }
    }
    // Builds this font's own texture from the copied alpha bytes.
    InitTexture();
}

// ---- The data file's records (checked by Font_Load before they are read) ----

namespace {

// Fields the two record layouts share, at the same offsets.
constexpr size_t kFontFamily = 4, kFontSize = 8, kFontBold = 12, kFontItalic = 16, kFontFirst = 20, kFontLast = 24,
                 kFontPageEntry = 28, kFontScaleX = 32, kFontScaleY = 36;

float WadF32(const uint8_t* p)
{
    float v;
    // Copying the bytes reads a float that may be unaligned without breaking aliasing rules.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The fields both layouts share, and the glyph table that follows at `glyphList`.
void ReadCommon(CFontQS& font, const uint8_t* record, const uint8_t* base, size_t glyphList)
{
    const uint32_t entry = WadU32(record + kFontPageEntry);
    // Offsets are relative to base, and 0 means the font has no page entry.
    font.m_pTPE = entry != 0 ? reinterpret_cast<VXTPageEntry*>(const_cast<uint8_t*>(base) + entry) : nullptr;
    font.m_bold = WadU32(record + kFontBold) != 0;
    font.m_italic = WadU32(record + kFontItalic) != 0;
    UnpackFirst(font, WadU32(record + kFontFirst));
    font.m_last = WadS32(record + kFontLast);
    font.m_textureWidth = font.m_pTPE != nullptr ? font.m_pTPE->w : 0;
    font.m_textureHeight = font.m_pTPE != nullptr ? font.m_pTPE->h : 0;
    font.m_scaleX = WadF32(record + kFontScaleX);
    font.m_scaleY = WadF32(record + kFontScaleY);
    // The glyph list holds a count followed by one 4-byte offset per glyph; the records stay in
    // the data file.
    font.m_numGlyphs = WadS32(record + glyphList);
    font.m_ppGlyphs = static_cast<VXGlyph2**>(
        VX_MM_ALLOC(sizeof(VXGlyph2*) * static_cast<size_t>(std::max(font.m_numGlyphs, 1)), true));
    for (int i = 0; i < font.m_numGlyphs; ++i)
        font.m_ppGlyphs[i] = reinterpret_cast<VXGlyph2*>(const_cast<uint8_t*>(base) +
                                                         WadU32(record + glyphList + 4 + 4 * static_cast<size_t>(i)));
    const uint32_t family = WadU32(record + kFontFamily);
    // A zero family offset gives an empty name.
    font.m_pName = CopyText(family != 0 ? reinterpret_cast<const char*>(base + family) : "");
}

}  // namespace

bool CFontQS::LoadFromChunk(const uint8_t* record, const uint8_t* base)
{
    // Data files of version 16 and below use the older, shorter layout.
    if (g_wadVersion <= 16) return LoadFromChunk_Prev(record, base);
    Clear();
    // Newer records store the size as a float and may store it negative; the absolute value is
    // kept.
    m_size = std::fabs(WadF32(record + kFontSize));
    m_ascenderOffset = WadS32(record + 40);
    m_ascender = WadS32(record + 44);
    m_sdfSpread = WadS32(record + 48);
    // Signed-distance drawing is on only for a positive spread.
    m_sdfEnabled = m_sdfSpread > 0;
    // The glyph list begins at offset 56 here and at 40 in the older layout.
    ReadCommon(*this, record, base, 56);
    m_lineHeight = WadS32(record + 52);
    // A stored line height of 0 falls back to the tallest glyph.
    if (m_lineHeight == 0) m_lineHeight = LargestHeight(m_ppGlyphs, m_numGlyphs);
    return true;
}

bool CFontQS::LoadFromChunk_Prev(const uint8_t* record, const uint8_t* base)
{
    Clear();
    // The older layout stores the size as an integer and has no ascender fields.
    m_size = static_cast<float>(WadS32(record + kFontSize));
    m_ascenderOffset = 0;
    m_ascender = 0;
    ReadCommon(*this, record, base, 40);
    // Older records carry no line height, so it is always the tallest glyph.
    m_lineHeight = LargestHeight(m_ppGlyphs, m_numGlyphs);
    return true;
}
