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
};

extern TextureGroupInfo* g_TextureGroupInfo;
extern int g_NumTextureGroupInfo;

struct EmbeddedImage {
    const char* name = nullptr;
    VXTPageEntry* tpe = nullptr;
};
// The embedded image whose texture is lent to pages that cannot be drawn yet; null for none.
extern EmbeddedImage* g_pFallbackTexture;

// The group of an index, or null.
TextureGroupInfo* TextureGroupInfo_GetFromIndex(int index);
// Page numbers within the page count become the texture ids the texture chunk gave the pages.
void TextureGroupInfo_RemapIndices(const int* pageIds, int pageCount);
// Every listed texture-table entry learns its group (the later group wins) and whether the group
// is internal (its name begins "__VX__").
void TextureGroupInfo_UpdateTextureGroupIDs();
// Recomputes loaded, fetched and failed from the group's pages.
void TextureGroupInfo_RefreshTextureState(int index);
