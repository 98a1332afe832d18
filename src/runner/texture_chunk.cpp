/*
 * Reads the texture-page list of the data file and checks every page record, every image range and
 * every remembered texture-page entry before any state changes. It then frees the previous pages'
 * textures, creates one texture-table entry per page, and rewrites each entry's page number into
 * that page's texture id. g_pages and g_pageIds hold the lists; the public globals point at their
 * storage, so they change at the next load or at Texture_Free. The texture groups are then
 * remapped to the new ids.
 */
#include "runner/texture_chunk.h"

#include <cstring>
#include <vector>
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"

VXTexturePage** g_ppVXTexturePages = nullptr;
int g_NumVXTextures = 0;
int* g_VXTextures = nullptr;

namespace {
std::vector<VXTexturePage*> g_pages;
std::vector<int> g_pageIds;
// A texture-page entry must have 22 bytes inside the file; its texture field is the 2 bytes at
// offset 20.
constexpr uint32_t kPageEntrySize = 22;
constexpr uint32_t kPageEntryTexture = 20;

// A texture-table entry for the page; its image, when inside the file, is decoded at first bind.
int CreatePageTexture(int number, const VXTexturePage& page)
{
    // An image reference of 0 means no image in the file, so the texture is created with a null
    // image.
    const bool inFile = page.image != 0;
    void* image = inFile ? g_pWADBaseAddress + page.image : nullptr;
    const int id = GR_Texture_Create(image, static_cast<int>(page.length), false, (page.flags & 1) != 0);
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    // When the table has no entry for the id, the page details are not recorded, but the id is
    // still returned.
    if (entry == nullptr) return id;
    entry->pageNumber = number;
    entry->pageIndexInGroup = static_cast<int32_t>(page.groupIndex);
    entry->mipLevels = static_cast<int32_t>(page.mipmaps);
    if (!inFile) {
        // Width and height are read as signed 16 bits, so a value above 32767 turns negative and
        // its texel size falls back to 1.0. A width of 256 gives a texel width of 0.00390625.
        const int width = static_cast<int16_t>(page.width), height = static_cast<int16_t>(page.height);
        entry->width = static_cast<int16_t>(width);
        entry->height = static_cast<int16_t>(height);
        entry->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
        entry->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    } else if (entry->texture != nullptr && page.mipmaps != 0) {
        entry->texture->flags |= eTF_WantMips;
        entry->texture->mipLevels = static_cast<int>(page.mipmaps);
    }
    return id;
}

// The pages' table entries go with the data file they point into.
void FreePageTextures()
{
    // Each entry created by a load got its index in g_pageIds as page number, so a mismatch means
    // the id now names some other texture.
    for (size_t i = 0; i < g_pageIds.size(); ++i) {
        const int id = g_pageIds[i];
        TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
        // The table may have been emptied since (the device started again): skip what is not ours.
        if (entry == nullptr || entry->pageNumber != static_cast<int>(i)) continue;
        entry->pageNumber = -1;
        entry->fileImage = nullptr;
        GR_Texture_Free(id);
    }
    g_pageIds.clear();
    // g_VXTextures pointed into g_pageIds, which is now empty.
    g_VXTextures = nullptr;
}
}  // namespace

bool Texture_Load(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    const WadSpan wad = Wad();
    // A count is read only from a chunk of at least 4 bytes, and it must fit in the references
    // that follow. For example, a 12-byte chunk holds 2 references, so a count of 3 fails. A
    // negative count passes the check and reads no page.
    const int32_t count = size >= 4 ? WadS32(data) : 0;
    if (size < 4 || (count > 0 && static_cast<uint64_t>(count) > (size - 4) / 4)) {
        LoadError("TXTR chunk lists %d texture pages but holds %u bytes", count, size);
        return false;
    }
    std::vector<VXTexturePage*> pages;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t ref = WadU32(data + 4 + 4 * static_cast<size_t>(i));
        // A page reference must be non-zero and a multiple of 4, and the whole record must lie
        // inside the file.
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
            // Entry references must be non-zero and even.
            uint8_t* entry = ref != 0 && (ref & 1) == 0 ? wad.At(ref, kPageEntrySize) : nullptr;
            if (entry == nullptr) {
                LoadError("texture-page entry %u lies outside the data file", i);
                return false;
            }
            entries.push_back(entry);
        }
    }

    // Every check comes before this point, so a failed load returns with the previous pages and
    // their textures untouched.
    FreePageTextures();
    g_pages.swap(pages);
    g_ppVXTexturePages = g_pages.data();
    g_NumVXTextures = static_cast<int>(g_pages.size());
    // g_VXTextures is taken only after every push, so growth of the vector cannot leave it
    // pointing at freed storage.
    for (int i = 0; i < g_NumVXTextures; ++i) g_pageIds.push_back(CreatePageTexture(i, *g_pages[static_cast<size_t>(i)]));
    g_VXTextures = g_pageIds.data();
    for (uint8_t* entry : entries) {
        int16_t t = 0;
        std::memcpy(&t, entry + kPageEntryTexture, 2);
        // A page number outside the list keeps its value.
        if (t < 0 || t >= g_NumVXTextures) {
            if (rel_csol) rel_csol->Output("what!!!!\n");
            continue;
        }
        // The texture id is stored back in the same 2-byte field, as a 16-bit value.
        const auto id = static_cast<int16_t>(g_VXTextures[t]);
        std::memcpy(entry + kPageEntryTexture, &id, 2);
    }
    // The texture groups' page indices are remapped through the same page-to-id table.
    TextureGroupInfo_RemapIndices(g_VXTextures, g_NumVXTextures);
    TextureGroupInfo_UpdateTextureGroupIDs();
    return true;
}

void Texture_Free()
{
    // The page textures go first, then the texture-page entries are revoked, and only then is the
    // page list dropped.
    FreePageTextures();
    TPageEntry_RevokeAll();
    g_pages.clear();
    g_ppVXTexturePages = nullptr;
    g_NumVXTextures = 0;
}
