#include "runner/texture_chunk.h"

#include <vector>
#include "platform/console.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"

VXTexturePage** g_ppVXTexturePages = nullptr;
int g_NumVXTextures = 0;

namespace {
std::vector<VXTexturePage*> g_pages;
constexpr uint32_t kPageEntrySize = 22;
constexpr uint32_t kPageEntryTexture = 20;
}  // namespace

bool Texture_Load(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    const WadSpan wad = Wad();
    const int32_t count = size >= 4 ? WadS32(data) : 0;
    if (size < 4 || (count > 0 && static_cast<uint64_t>(count) > (size - 4) / 4)) {
        LoadError("TXTR chunk lists %d texture pages but holds %u bytes", count, size);
        return false;
    }
    std::vector<VXTexturePage*> pages;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t ref = WadU32(data + 4 + 4 * static_cast<size_t>(i));
        uint8_t* record = ref != 0 && (ref & 3) == 0 ? wad.At(ref, sizeof(VXTexturePage)) : nullptr;
        if (record == nullptr) {
            LoadError("texture page %d lies outside the data file", i);
            return false;
        }
        auto* page = reinterpret_cast<VXTexturePage*>(record);
        if (page->image != 0 && !wad.Contains(page->image, page->length)) {
            LoadError("the image of texture page %d lies outside the data file", i);
            return false;
        }
        pages.push_back(page);
    }

    // The remembered entries: each must lie inside the file before its texture field is read.
    std::vector<uint8_t*> entries;
    if (g_pTexturePageChunk != nullptr) {
        uint32_t n = 0;
        if (!DataFile_CountedList(g_pTexturePageChunk, g_TexturePageChunkSize, "TPAG", "entries", n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t ref = WadU32(g_pTexturePageChunk + 4 + 4 * static_cast<size_t>(i));
            uint8_t* entry = ref != 0 && (ref & 1) == 0 ? wad.At(ref, kPageEntrySize) : nullptr;
            if (entry == nullptr) {
                LoadError("texture-page entry %u lies outside the data file", i);
                return false;
            }
            entries.push_back(entry);
        }
    }

    g_pages.swap(pages);
    g_ppVXTexturePages = g_pages.data();
    g_NumVXTextures = static_cast<int>(g_pages.size());
    for (uint8_t* entry : entries) {
        int16_t t = 0;
        std::memcpy(&t, entry + kPageEntryTexture, 2);
        if (t < 0 || t >= g_NumVXTextures) {
            if (rel_csol) rel_csol->Output("what!!!!\n");
        }
        // In range, the field is rewritten to the page's texture id once the graphics device
        // creates the pages' textures.
    }
    return true;
}

void Texture_Free()
{
    g_pages.clear();
    g_ppVXTexturePages = nullptr;
    g_NumVXTextures = 0;
}
