// A font: a sorted glyph table, the metrics text layout needs, and the image the glyphs are cut
// from (a texture-page rectangle, a texture of the font's own, or the frames of a sprite).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/tpage_entry.h"

struct FT_FaceRec_;
struct Texture;

#pragma pack(push, 1)
// One kerning pair stored on a glyph: when `other` is drawn just before the glyph, the glyph
// moves by `amount`.
struct VXKerningPair {
    int16_t other;
    int16_t amount;
};

// One glyph; also the layout of the data file's glyph records (little-endian, read in place),
// followed by `kerningCount` pairs sorted by their other character.
struct VXGlyph2 {
    uint16_t ch;
    int16_t x, y;   // image position, relative to the page entry (or the own texture); -1 while uncached
    int16_t w, h;   // image size; for a sprite font w is the frame showing the character
    int16_t shift;  // pen advance
    int16_t offset; // pen to the image's left edge
    int16_t kerningCount;

    VXKerningPair* Kerning() { return reinterpret_cast<VXKerningPair*>(this + 1); }
    const VXKerningPair* Kerning() const { return reinterpret_cast<const VXKerningPair*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(VXGlyph2) == 16, "a glyph header is sixteen bytes");

// A glyph of a font compiled into the program: the 16-byte header and its kerning pairs.
struct VXEmbeddedGlyph {
    VXGlyph2 glyph;
    const VXKerningPair* kerning;
};

// A font compiled into the program (the default font of the newer data-file generation).
struct VXEmbeddedFont {
    const char* resourceName;
    const char* fontName;
    int32_t size;
    int32_t bold;
    int32_t italic;
    uint32_t packedFirst;  // bits 0-15 first, 16-23 character set, 24-31 antialiasing + 1 (0: not given)
    int32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const VXEmbeddedGlyph* glyphs;
    int32_t kerningTotal;
    int32_t pngSize;
    const uint8_t* png;
};

struct VXFTGlyphSlot {
    VXFTGlyphSlot* next = nullptr;
    VXFTGlyphSlot* prev = nullptr;
    VXGlyph2* glyph = nullptr;  // the glyph whose image is in the cell, or null
    int32_t x = 0, y = 0;       // top-left texel of the cell's glyph area
    uint32_t lastUsedFrame = 0;
};

// Why GetLRUSlot gave a glyph no cell: FreeType could not load or render it, or its image (the
// cell it would need, in texels) is larger than the cache's texture takes or than any glyph of the
// face's size can be, as a damaged outline is.
struct VXFTRefusal {
    bool tooLarge = false;
    int error = 0;  // FreeType's
    int64_t width = 0, height = 0;
    bool Refused() const { return tooLarge || error != 0; }
};

// The glyph image cache of a font rasterised at run time: one texture of cells, reused in the order
// they were assigned.
struct VXFTGlyphCache {
    VXFTGlyphSlot* head = nullptr;
    VXFTGlyphSlot* tail = nullptr;
    Texture* backendTexture = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t textureId = -1;
    int32_t slotCount = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t marginX = 2, marginY = 2;
    bool sdf = false;
    int32_t sdfSpread = 0;

    void Init(int width, int height, int ignored, FT_FaceRec_* face, int count, int spread);
    void BuildGlyphSlotList();
    // Rasterises the glyph into the cell assigned longest ago; null when it gets none. A glyph too
    // large for the cache is refused from its outline's box before it is rendered; refusal says why
    // a glyph was refused.
    VXFTGlyphSlot* GetLRUSlot(VXGlyph2* glyph, uint32_t frame, bool antialias, VXFTRefusal* refusal = nullptr);
    // Frees the slot records (the font's destructor).
    void FreeSlots();
    // Closes the face and forgets the cache texture's id (the font's Clear frees the texture).
    void Close();
};

extern int32_t g_Font_SDF_Spread;  // the spread currently set in the rasteriser

class CFontQS {
public:
    CFontQS();
    CFontQS(const char* name, float size, bool bold, bool italic, int first, int last);
    CFontQS(const uint8_t* table, int first, int last, int texture);
    CFontQS(int sprite, const char* characters, bool proportional, int separation);
    explicit CFontQS(const VXEmbeddedFont* embedded);
    virtual ~CFontQS();
    CFontQS(const CFontQS&) = delete;
    CFontQS& operator=(const CFontQS&) = delete;

    // Glyphs and metrics. A character the font lacks, or whose image its glyph cache refused,
    // answers the U+25AF glyph, or null.
    VXGlyph2* GetGlyph(uint32_t character, bool flag = false);
    const VXKerningPair* GetKerning(uint32_t previous, const VXGlyph2* glyph) const;
    int GetShift(uint32_t character);
    int TextWidth(const uint32_t* text, float spacing);
    float TextWidthN(const uint32_t* text, int n, float spacing);
    int TextHeight(const uint32_t* text = nullptr) const;

    // The data-file record (newer layout; hands over to the older one up to version 16).
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base);
    bool LoadFromChunk_Prev(const uint8_t* record, const uint8_t* base);

    // Upkeep.
    void Clear();
    void InitTexture();
    void FreeTexture();
    void Assign(CFontQS* other);
    static void Free(CFontQS* font);

    // Fonts rasterised at run time.
    bool CreateIt();
    void EnableSDFRendering(bool on);
    void SetSDFSpread(int spread);

    // Drawing one decoded line (a zero-terminated array of code points).
    void Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void Draw_String_Color(float x, float y, const uint32_t* text, int c1, int c2, int c3, int c4, float alpha);
    void Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t colour, float alpha);
    void Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                       float angle, int c1, int c2, int c3, int c4, float alpha);
    void Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                              float characterSpacing, float wordSpacing, float lineSpacing, float paragraphSpacing);

    // Accessors.
    const char* GetName() const { return m_pName; }
    float GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    int GetSDFSpread() const { return m_sdfSpread; }
    bool IsSDFRenderingEnabled() const { return m_sdfEnabled; }
    bool IsUsingFreetype() const { return m_pGlyphSlots != nullptr; }
    // The page entry as a pointer-sized value when there is one, else the own texture id.
    intptr_t GetTexture() const;
    // The texture id the glyph quads sample: the page entry's page, else the own texture.
    int GetTextureId() const;

    char* m_pName = nullptr;
    VXTPageEntry* m_pTPE = nullptr;
    bool m_ownsTPE = false;            // the entry was made by a constructor, not read from the data file
    int32_t m_alphaLength = 0;
    uint8_t* m_pAlphaBytes = nullptr;
    VXGlyph2** m_ppGlyphs = nullptr;
    bool m_ownsGlyphRecords = false;   // one block with the pointer array (debug, sprite, embedded fonts)
    uint8_t* m_pFontFile = nullptr;
    VXFTGlyphCache m_glyphCache;
    VXFTGlyphSlot** m_pGlyphSlots = nullptr;
    // Per glyph: the cache refused its image (too large, or not to be rendered), so it is drawn as a
    // missing character without being tried again.
    uint8_t* m_pGlyphRefused = nullptr;
    uint32_t m_fileSize = 0;
    // Every constructor starts from these empty values (Clear then sets its own).
    float m_size = 0.0f;
    int32_t m_ascenderOffset = 0;
    int32_t m_ascender = 0;
    int32_t m_sdfSpread = g_Font_SDF_Spread;
    int32_t m_charset = 0;
    int32_t m_antialias = 0;
    int32_t m_first = 0, m_last = 0;
    int32_t m_sprite = -1;
    int32_t m_textureWidth = 0, m_textureHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_texture = -1;
    int32_t m_numGlyphs = 0;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_texelInset = 0.5f;
    bool m_bold = false, m_italic = false;
    bool m_valid = true;
    bool m_sdfEnabled = false;
    // Whether the glyph-pointer array is this font's to free (Assign hands it over).
    bool m_ownsGlyphArray = true;
};

// What fonts need of sprites, which stand on a higher floor: installed at start-up by the sprite
// layer. A null member behaves as "no such sprite".
struct FontSpriteHooks {
    bool (*exists)(int sprite) = nullptr;
    const char* (*name)(int sprite) = nullptr;
    // Frame count, frame size and origin; false when the sprite has no frames.
    bool (*info)(int sprite, int* frames, int* width, int* height, int* xorigin, int* yorigin) = nullptr;
    // Left and right of frame's image inside the frame: from its page entry (x offset, x offset +
    // cropped width) for bitmap sprites with entries, else the frame's image bounding box.
    bool (*frameExtent)(int sprite, int frame, float* left, float* right) = nullptr;
    // CSprite::Draw: the frame's origin lands on (x, y).
    void (*draw)(int sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha) = nullptr;
    // CSprite::DrawGeneral: the part's top-left lands on (x, y); four corner colours.
    void (*drawGeneral)(int sprite, int frame, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha) = nullptr;
};
extern FontSpriteHooks g_FontSpriteHooks;

// Process-wide font settings.
extern bool g_FontAntialias;       // fonts added from now on are antialiased
extern int32_t g_nFontTextureSize; // largest glyph-cache texture side

// The built-in fonts (generated at build time): the embedded default font and the debug-font
// glyph table {x, y, width, height} for characters 32..136 on its 256 x 128 image.
extern const VXEmbeddedFont Font_builtin;
extern const uint8_t GeneralFontTable[105 * 4];
