// A texture-page entry: where one image lies on a texture page, with its trim. Entries are read in
// place from the data file (22 bytes, little-endian) or allocated in the same layout at run time.
#pragma once

#include <cstdint>

struct VXTPageEntry {
    int16_t x, y;                     // the stored image's rectangle on its page, in texels
    int16_t w, h;
    int16_t XOffset, YOffset;         // where the stored image starts inside the full frame
    int16_t CropWidth, CropHeight;    // the stored image's size in frame pixels
    int16_t ow, oh;                   // the full (untrimmed) frame
    int16_t tp;                       // the page's texture id
};
static_assert(sizeof(VXTPageEntry) == 22, "a texture-page entry is eleven 16-bit fields");
