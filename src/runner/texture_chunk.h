// The texture chunk ("TXTR"): the texture-page records of the data file, page i being texture
// page i, and the rewrite of the texture-page entries ("TPAG") that refer to them.
#pragma once

#include <cstdint>

// Texture-page record (28 bytes, in the image).
struct VXTexturePage {
    uint32_t flags;       // bit 0 goes to texture creation
    uint32_t mipmaps;     // mipmap levels stored with the page
    uint32_t length;      // bytes of image data
    uint32_t width;       // read as 16 bits
    uint32_t height;
    uint32_t groupIndex;  // index within its texture group
    uint32_t image;       // reference to the image data; 0: not in the data file
};

// The page records of the file, in order.
extern VXTexturePage** g_ppVXTexturePages;
extern int g_NumVXTextures;
// The texture id of each page, in file order (g_NumVXTextures of them).
extern int* g_VXTextures;

// Reads the page list and checks every page's image and every remembered texture-page entry; then
// each page becomes a texture-table entry (its image decoded at first bind) and each entry's
// texture field, a page number, becomes that page's texture id. An entry whose texture field
// names no page writes "what!!!!" and keeps its value.
bool Texture_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Texture_Free();
