// Backgrounds: image assets that double as tilesets. The data file's "BGND" chunk gives each a
// texture-page entry and, in the newer generation, a tile grid and tile animation; the table holds
// them by index for the life of the game (deleting empties a slot, indices never come back).
#pragma once

#include <cstdint>

class CBitmap32;
class IBitmap;
struct VXTPageEntry;

// The BGND record as stored (little-endian; offsets count from the start of the data file).
// Words from m_version on are read only from newer-generation files with version 2 or later.
struct VXBackground {
    uint32_t m_name;
    uint32_t m_transparent;
    uint32_t m_smooth;
    uint32_t m_preload;
    uint32_t m_tpe;  // 0: no entry
    int32_t m_version;
    int32_t m_tileWidth;
    int32_t m_tileHeight;
    int32_t m_hsep;
    int32_t m_vsep;
    int32_t m_tileColumns;
    int32_t m_framesPerTile;
    int32_t m_tileCount;
    int32_t m_unused;
    int64_t m_frameLength;  // microseconds
    // then tile count x frames per tile u32 tile ids
};
static_assert(sizeof(VXBackground) == 64, "the BGND record has 64 bytes before its tile ids");

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Fills the background from its record. False, with a load error naming the background, when
    // the record, its entry or its tile ids do not lie inside the data file or its counts are bad.
    bool LoadFromChunk(const uint8_t* record, const char* name);

    // ---- Run-time images (keepAlpha: the image's own alpha, else every pixel opaque) ----
    // Reads the file from the save area, else the bundle, and decodes it; the old texture goes
    // either way. True whether or not the file was found or decoded.
    bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // JPEG, GIF or PNG picked by the first bytes; false (with a console line for data of no known
    // kind, or JPEG and GIF that fail) when nothing was decoded.
    bool LoadFromFileData(const char* path, const uint8_t* data, int length, bool transparent, bool smooth,
                          bool preload, bool keepAlpha);
    bool LoadFromJPEGData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload, bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload, bool keepAlpha);
    bool LoadFromPNGData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // Width x height 32-bit pixels.
    bool LoadFromData(const uint8_t* pixels, int width, int height, bool transparent, bool smooth, bool preload,
                      bool keepAlpha);
    // Replaces the image (and any entry) with the bitmap: a bitmap past the device's largest texture
    // becomes a solid red one of the largest size, with a console line.
    bool CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // A new texture from the bitmap (-1 without one), preloaded when asked.
    void InitTexture();
    // Gives a page-entry background a bitmap of its own, copied out of its page at the size the
    // page stores it, with a local entry that draws it at full size. A script error (false) when
    // the page is missing, not loaded or not rgba8; true when it already has a bitmap.
    bool GenerateBitmapData();

    // Frees the bitmap, the owned entry and the texture; zeroes size, flags and tileset fields.
    void Clear();
    // Copies size and flags; shares the source's entry unless the source owns it, in which case a
    // local entry over this background's texture is made. Tileset fields are not copied.
    void Assign(const CBackground* source);
    // Without an entry, or with one of its own, a new local entry over the whole texture.
    void InitLocalTPE();
    void FreeTexture();
    // The page entry when there is one, else the texture id, as a pointer-sized value.
    intptr_t GetTexture() const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool GetTransparent() const { return m_Transparent; }
    bool Smooth() const { return m_Smooth; }
    bool GetPreload() const { return m_Preload; }

    // Drawing at origin (0, 0), through the page entry when there is one, else the whole texture.
    // Angles are degrees. Each prints a console line when the texture is missing.
    void DrawSimple(float x, float y);
    void Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // Nothing when the size asked or the background's own size is below 1.
    void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // Repeated across the area (left, top, right, bottom).
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left, float top,
                   float right, float bottom, uint32_t colour, float alpha);

    int32_t m_Width = 0, m_Height = 0;
    bool m_Transparent = false, m_Smooth = false, m_Preload = false;
    int32_t m_TextureId = -1;
    CBitmap32* m_pBitmap = nullptr;  // owned; null for data-file backgrounds
    VXTPageEntry* m_pTPE = nullptr;  // in the data file unless m_OwnsTPE
    bool m_OwnsTPE = false;
    // Tileset; all zero for a plain background.
    int32_t m_TileWidth = 0, m_TileHeight = 0;
    int32_t m_HSep = 0, m_VSep = 0;
    int32_t m_TileColumns = 0;
    int32_t m_FramesPerTile = 0;
    int32_t m_TileCount = 0;
    int64_t m_FrameLength = 0;              // microseconds
    const uint32_t* m_pTileIds = nullptr;   // tile count x frames per tile, in the data file

private:
    void DrawFailed() const;
    const char* m_pName = "<undefined>";
};

// ---- The table ----
// Frees every background, name and both arrays; count 0.
void Background_Init();
// Reads the "BGND" chunk. False, with a load error, when the count, an offset or anything a record
// refers to does not lie inside the data file; the table is then left empty.
bool Background_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// After the device exists: a local entry for every background that has no data-file entry.
void Background_InitTextures();
void Background_FreeTextures();
// Frees every background and the table.
void Background_Free();
// At program end: names, backgrounds and the table.
void FINALIZE_Background();

// Slots, empty ones included.
int Background_Number();
bool Background_Exists(int index);
// The slot's background (possibly null) inside the table, else null.
CBackground* Background_Data(int index);
// The name, or "<undefined>" outside the table or for an empty slot.
const char* Background_Name(int index);
// The lowest index holding a background of exactly this name, or -1.
int Background_Find(const char* name);

// ---- Run-time slots, named "__newbackground<index>" ----
// Appends a slot with an empty background; its index.
int Background_AddEmpty();
int Background_CreateNew();
// A file (save area, then bundle) or an "http://" / "https://" URL, loaded into a new slot; its
// index, or -1 for a null name or a file found nowhere. A URL answers at once; the image follows
// through asynchronous event 60 ("filename", "id", "http_status", "status").
int Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
// As Background_Add into an existing index (an empty slot gets a background). True when a file was
// loaded; false outside the table, for a null name or a missing file, and for a URL.
bool Background_Replace(int index, const char* name, bool removeBackground, bool smooth, bool preload);
// Files only, with the bottom-left colour removed and the image's own alpha kept.
int Background_Add_Alpha(const char* name, bool preload);
bool Background_Replace_Alpha(int index, const char* name, bool preload);
// A new slot assigned from the background at index, with a bitmap of its own; -1 outside the
// table or for an empty slot.
int Background_Duplicate(int index);
// False outside the table or for an empty slot; else frees the background and its name.
bool Background_Delete(int index);
// False unless the source holds a background and the destination lies inside the table; an empty
// destination slot gets a new background.
bool Background_Assign(int destination, int source);
