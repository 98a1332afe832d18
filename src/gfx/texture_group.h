// Texture groups as the texture table sees them: which group a page belongs to, where a group's
// external page files live, and the group's loaded, fetched and failed flags. The group table
// itself comes from the data file's group chunk; the embedded images (among them the fallback
// image whose texture is lent to pages not loaded yet) from its embedded-image chunk.
#pragma once

#include <cstdint>

struct VXTPageEntry;

struct TextureGroupInfo {
    const char* name = nullptr;
    const char* directory = nullptr;   // of its external page files; null or empty for none
    const char* extension = nullptr;   // appended unchanged after the page index
    int32_t loadMode = 0;              // 0 pages inside the data file, 1 pages in external files
    uint8_t loaded = 0;                // every page has an owned texture
    uint8_t fetched = 0;               // and every page's GPU copy is ready
    uint8_t failed = 0;                // some page's external file failed to load
    int32_t numTextures = 0;
    int32_t* textureIDs = nullptr;     // page numbers until the texture chunk turns them into ids
    // Indices of the sprites, fonts and tilesets drawn from the group's pages (into the data file).
    int32_t numSprites = 0, numFonts = 0, numTilesets = 0;
    const uint8_t* sprites = nullptr;  // little-endian 32-bit words
    const uint8_t* fonts = nullptr;
    const uint8_t* tilesets = nullptr;
};

extern TextureGroupInfo* g_TextureGroupInfo;
extern int g_NumTextureGroupInfo;

struct EmbeddedImage {
    const char* name = nullptr;
    VXTPageEntry* tpe = nullptr;
};
extern EmbeddedImage* g_EmbeddedImages;
extern int g_NumEmbeddedImages;
// The embedded image whose texture is lent to pages that cannot be drawn yet; null for none.
extern EmbeddedImage* g_pFallbackTexture;

// Group status numbers.
enum {
    eTextureGroup_Unknown = -1,
    eTextureGroup_Unloaded = 0,
    eTextureGroup_Loading = 1,
    eTextureGroup_Loaded = 2,
    eTextureGroup_Fetched = 3,
};

// The "TGIN" chunk: the group table. False, with a load error and no groups, for a version above
// 1 or when a count, record, list or text lies outside the chunk (texts: the data file).
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// The "EMBI" chunk: the embedded images. False, with a load error and none, for a version other
// than 1 or when a record, name or page entry lies outside the chunk or the data file.
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// Frees both tables.
void TextureGroupInfo_Free();
// The first embedded image whose name contains "fallbacktexture".
void SetupFallbackTexture();
// With partial, the first embedded image whose name contains name; else the first named exactly.
EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
// The first group of exactly that name, its index stored in *index; null for none.
TextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index);
// The first group whose page list holds the texture id; null for none.
TextureGroupInfo* TextureGroupInfo_FindTex(int id);
// The status number of a group: -1 out of range, 3 fetched, 2 loaded, 1 a group request pending,
// else 0.
int TextureGroupInfo_GetStatus(int index);
// The n-th entry of a group's sprite, font or tileset list.
inline int32_t TextureGroupInfo_ListItem(const uint8_t* list, int n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(list[4 * n]) | static_cast<uint32_t>(list[4 * n + 1]) << 8 |
                                static_cast<uint32_t>(list[4 * n + 2]) << 16 | static_cast<uint32_t>(list[4 * n + 3]) << 24);
}

// The group of an index, or null.
TextureGroupInfo* TextureGroupInfo_GetFromIndex(int index);
// Page numbers within the page count become the texture ids the texture chunk gave the pages.
void TextureGroupInfo_RemapIndices(const int* pageIds, int pageCount);
// Every listed texture-table entry learns its group (the later group wins) and whether the group
// is internal (its name begins "__VX__").
void TextureGroupInfo_UpdateTextureGroupIDs();
// Recomputes loaded, fetched and failed from the group's pages.
void TextureGroupInfo_RefreshTextureState(int index);
