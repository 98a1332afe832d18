/*
 * Keeps the bounds of the data-file image and the chunk pointers that readers record. Offers
 * checked helpers over them: a chunk's leading counted list, a tag read as a little-endian word,
 * the image as a span, and a test for whether an address lies in the image.
 */
#include "datafile/data_file.h"

#include "datafile/load_error.h"

uint8_t* g_pWADBaseAddress = nullptr;
uint8_t* g_pWADEndAddress = nullptr;
uint8_t* g_pTexturePageChunk = nullptr;
uint32_t g_TexturePageChunkSize = 0;
uint32_t* g_ppVXString = nullptr;
int g_VXStringCount = 0;

bool DataFile_CountedList(const uint8_t* data, uint32_t size, const char* tag, const char* items, uint32_t& count)
{
    count = size >= 4 ? WadU32(data) : 0;
    // (size - 4) / 4 words fit after the count, so size 12 allows 2. Dividing the size, rather
    // than multiplying the count, keeps a huge count from overflowing.
    if (size >= 4 && count <= (size - 4) / 4) return true;
    LoadError("%s chunk lists %u %s but holds %u bytes", tag, count, items, size);
    return false;
}

uint32_t DataFile_Tag(const char text[4])
{
    return WadU32(reinterpret_cast<const uint8_t*>(text));
}

WadSpan Wad()
{
    return WadSpan{g_pWADBaseAddress, static_cast<size_t>(g_pWADEndAddress - g_pWADBaseAddress)};
}

bool MemoryInWad(const void* address)
{
    const auto* p = static_cast<const uint8_t*>(address);
    return g_pWADBaseAddress != nullptr && p >= g_pWADBaseAddress && p <= g_pWADEndAddress;
}
