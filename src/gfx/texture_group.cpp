/*
 * Builds the texture-group and embedded-image tables from two data-file chunks and answers lookups
 * on them. Each loader frees the old table first, then checks every count, offset and text against
 * the chunk or the data file. It builds into owned temporaries and publishes to the globals only
 * once every record passes, so a failure leaves an empty table. Group page lists are copied so
 * that TextureGroupInfo_RemapIndices can rewrite them in place, while sprite, font and tileset
 * lists and image page entries keep pointing into the data file.
 * TextureGroupInfo_RefreshTextureState recomputes a group's flags from the texture table.
 */
#include "gfx/texture_group.h"

#include <cstring>
#include <memory>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "gfx/texture.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "platform/console.h"

// Owned here: the array and each group's textureIDs array, released by FreeGroups.
TextureGroupInfo* g_TextureGroupInfo = nullptr;
int g_NumTextureGroupInfo = 0;
EmbeddedImage* g_EmbeddedImages = nullptr;
int g_NumEmbeddedImages = 0;
// Points into g_EmbeddedImages, so it is cleared whenever that array is freed.
EmbeddedImage* g_pFallbackTexture = nullptr;

namespace {

// More groups or images than any game has pages: a count beyond it is damage.
constexpr uint32_t kMaxEntries = 1u << 20;
// Eight 32-bit words: name, directory and extension references, the load mode, then references to
// the page, sprite, font and tileset lists.
constexpr uint32_t kGroupRecordBytes = 32;
constexpr uint32_t kPageEntryBytes = 22;  // eleven 16-bit fields

// Each group's own textureIDs array must be deleted before the array holding the pointers to them.
void FreeGroups()
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) delete[] g_TextureGroupInfo[g].textureIDs;
    delete[] g_TextureGroupInfo;
    g_TextureGroupInfo = nullptr;
    g_NumTextureGroupInfo = 0;
}

// The fallback pointer is cleared with the array because it points into it.
void FreeImages()
{
    delete[] g_EmbeddedImages;
    g_EmbeddedImages = nullptr;
    g_NumEmbeddedImages = 0;
    g_pFallbackTexture = nullptr;
}

// A text reference: 0 is none; otherwise the text must end inside the data file.
bool TextRef(const WadSpan& wad, uint32_t ref, const char** out)
{
    *out = ref != 0 ? wad.Text(ref) : nullptr;
    // A zero reference counts as valid with a null text; a non-zero one fails only when Text finds
    // no terminated text.
    return ref == 0 || *out != nullptr;
}

// A counted list of 32-bit words at a file offset, wholly inside the chunk.
bool ListAt(const WadSpan& wad, uint64_t chunkStart, uint64_t chunkEnd, uint32_t ref, int32_t* count,
            const uint8_t** words)
{
    // Checking ref against chunkEnd first keeps chunkEnd - ref from wrapping; four bytes are
    // needed for the count word.
    if (ref < chunkStart || ref > chunkEnd || chunkEnd - ref < 4) return false;
    const int32_t n = WadS32(wad.base + ref);
    // Dividing the room rather than multiplying n cannot overflow: with 20 bytes left after ref,
    // at most (20 - 4) / 4 = 4 words fit, so a count of 5 is refused.
    if (n < 0 || static_cast<uint64_t>(n) > (chunkEnd - ref - 4) / 4) return false;
    *count = n;
    *words = wad.base + ref + 4;
    return true;
}

}  // namespace

bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    // Cleared before any check, so every failing return leaves no groups.
    FreeGroups();
    if (size < 8) {
        LoadError("TGIN chunk holds %u bytes, less than its 8-byte header", size);
        return false;
    }
    const int32_t version = WadS32(chunk);
    // Any version up to 1 is read, including 0.
    if (version > 1) {
        rel_csol->Output("TGIN chunk has version %d; this runner reads version 1\n", version);
        return false;
    }
    const int32_t count = WadS32(chunk + 4);
    // A zero or negative count is an empty table, and succeeds.
    if (count <= 0) return true;
    // The header is followed by one 32-bit record offset per group: a 16-byte chunk has room for
    // at most (16 - 8) / 4 = 2.
    if (static_cast<uint32_t>(count) > kMaxEntries || static_cast<uint64_t>(count) > (size - 8) / 4) {
        LoadError("TGIN chunk lists %d texture groups but holds %u bytes", count, size);
        return false;
    }
    const WadSpan wad = Wad();
    // Record and list references are data-file offsets, so the chunk's bounds are taken as offsets
    // too.
    const uint64_t chunkStart = wad.OffsetOf(chunk), chunkEnd = chunkStart + size;
    // Group records and copied page lists stay in owners until the end; TextureGroupInfo has no
    // destructor, so a page array stored in a record before a failure would not be freed.
    auto groups = std::make_unique<TextureGroupInfo[]>(static_cast<size_t>(count));
    std::vector<std::unique_ptr<int32_t[]>> pages;
    for (int32_t g = 0; g < count; ++g) {
        const uint32_t ref = WadU32(chunk + 8 + 4 * static_cast<size_t>(g));
        // The whole 32-byte record must lie inside the chunk.
        if (ref < chunkStart || ref > chunkEnd || chunkEnd - ref < kGroupRecordBytes) {
            LoadError("texture group %d's record (offset %u) lies outside the TGIN chunk", g, ref);
            return false;
        }
        const uint8_t* r = wad.base + ref;
        TextureGroupInfo& info = groups[static_cast<size_t>(g)];
        if (!TextRef(wad, WadU32(r), &info.name) || !TextRef(wad, WadU32(r + 4), &info.directory) ||
            !TextRef(wad, WadU32(r + 8), &info.extension)) {
            LoadError("texture group %d names a text outside the data file", g);
            return false;
        }
        info.loadMode = WadS32(r + 12);
        // Pages of load mode 0 come with the data file, so such a group counts as loaded from the
        // start.
        info.loaded = info.loadMode == 0 ? 1 : 0;
        const uint8_t* pageWords = nullptr;
        // Sprite, font and tileset lists are kept as pointers into the chunk; only the page list
        // is copied.
        if (!ListAt(wad, chunkStart, chunkEnd, WadU32(r + 16), &info.numTextures, &pageWords) ||
            !ListAt(wad, chunkStart, chunkEnd, WadU32(r + 20), &info.numSprites, &info.sprites) ||
            !ListAt(wad, chunkStart, chunkEnd, WadU32(r + 24), &info.numFonts, &info.fonts) ||
            !ListAt(wad, chunkStart, chunkEnd, WadU32(r + 28), &info.numTilesets, &info.tilesets)) {
            LoadError("a list of texture group %d lies outside the TGIN chunk", g);
            return false;
        }
        // A group without pages still gets a one-element array, so textureIDs is never null after
        // loading.
        pages.emplace_back(new int32_t[info.numTextures > 0 ? info.numTextures : 1]);
        for (int32_t i = 0; i < info.numTextures; ++i) pages.back()[i] = WadS32(pageWords + 4 * static_cast<size_t>(i));
    }
    // Ownership moves into the records only after every group has passed.
    for (int32_t g = 0; g < count; ++g) groups[static_cast<size_t>(g)].textureIDs = pages[static_cast<size_t>(g)].release();
    g_TextureGroupInfo = groups.release();
    g_NumTextureGroupInfo = count;
    return true;
}

bool EmbeddedImages_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    FreeImages();
    if (size < 8) {
        LoadError("EMBI chunk holds %u bytes, less than its 8-byte header", size);
        return false;
    }
    const int32_t version = WadS32(chunk);
    // Unlike the group chunk, only version 1 is accepted.
    if (version != 1) {
        rel_csol->Output("EMBI chunk has version %d; this runner reads version 1\n", version);
        return false;
    }
    const int32_t count = WadS32(chunk + 4);
    // Each image has an 8-byte record: a name reference, then the data-file offset of its page
    // entry.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxEntries || static_cast<uint64_t>(count) > (size - 8) / 8) {
        LoadError("EMBI chunk lists %d embedded images but holds %u bytes", count, size);
        return false;
    }
    const WadSpan wad = Wad();
    // At least one element is allocated even for a count of zero.
    auto images = std::make_unique<EmbeddedImage[]>(count > 0 ? static_cast<size_t>(count) : 1);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = chunk + 8 + 8 * static_cast<size_t>(i);
        const uint32_t entry = WadU32(r + 4);
        EmbeddedImage& image = images[static_cast<size_t>(i)];
        // The page entry must be non-zero, even (its eleven fields are 16-bit) and lie wholly
        // inside the data file.
        if (!TextRef(wad, WadU32(r), &image.name) || entry == 0 || (entry & 1) != 0 || !wad.Contains(entry, kPageEntryBytes)) {
            LoadError("embedded image %d's name or page entry lies outside the data file", i);
            return false;
        }
        // The entry is used in place in the data file; nothing is copied.
        image.tpe = reinterpret_cast<VXTPageEntry*>(wad.base + entry);
    }
    g_EmbeddedImages = images.release();
    g_NumEmbeddedImages = count;
    return true;
}

void TextureGroupInfo_Free()
{
    FreeGroups();
    FreeImages();
}

// Must run after EmbeddedImages_Load; with no matching image the fallback stays null.
void SetupFallbackTexture()
{
    g_pFallbackTexture = EmbeddedImage_Find("fallbacktexture", true);
}

// Linear search in table order; images without a name are skipped, and a null name finds nothing.
EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial)
{
    if (name == nullptr) return nullptr;
    for (int i = 0; i < g_NumEmbeddedImages; ++i) {
        const char* n = g_EmbeddedImages[i].name;
        if (n == nullptr) continue;
        if (partial ? std::strstr(n, name) != nullptr : std::strcmp(n, name) == 0) return &g_EmbeddedImages[i];
    }
    return nullptr;
}

TextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index)
{
    if (name == nullptr) return nullptr;
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        // Groups without a name never match.
        if (g_TextureGroupInfo[g].name == nullptr || std::strcmp(g_TextureGroupInfo[g].name, name) != 0) continue;
        if (index != nullptr) *index = g;
        return &g_TextureGroupInfo[g];
    }
    return nullptr;
}

// Every page of every group is searched; the first group holding the id wins, whereas
// TextureGroupInfo_UpdateTextureGroupIDs lets the later one win.
TextureGroupInfo* TextureGroupInfo_FindTex(int id)
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g)
        for (int i = 0; i < g_TextureGroupInfo[g].numTextures; ++i)
            if (g_TextureGroupInfo[g].textureIDs[i] == id) return &g_TextureGroupInfo[g];
    return nullptr;
}

// The checks run in order of precedence: a fetched group reports 3 even while a request for it is
// still pending.
int TextureGroupInfo_GetStatus(int index)
{
    const TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(index);
    if (info == nullptr) return eTextureGroup_Unknown;
    if (info->fetched) return eTextureGroup_Fetched;
    if (info->loaded) return eTextureGroup_Loaded;
    // Any pending group request counts, prefetching or not.
    return g_pTexLoadMan->GetTextureGroupLoadRequestInProgress(index, false) >= 0 ? eTextureGroup_Loading
                                                                                : eTextureGroup_Unloaded;
}

TextureGroupInfo* TextureGroupInfo_GetFromIndex(int index)
{
    if (g_TextureGroupInfo == nullptr || index < 0 || index >= g_NumTextureGroupInfo) return nullptr;
    return &g_TextureGroupInfo[index];
}

// A page number outside 0..pageCount-1 is left as it is: with pageIds {7, 3}, page 1 becomes 3
// while page 5 stays 5.
void TextureGroupInfo_RemapIndices(const int* pageIds, int pageCount)
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        TextureGroupInfo& info = g_TextureGroupInfo[g];
        for (int i = 0; i < info.numTextures; ++i) {
            const int page = info.textureIDs[i];
            if (page >= 0 && page < pageCount) info.textureIDs[i] = pageIds[page];
        }
    }
}

void TextureGroupInfo_UpdateTextureGroupIDs()
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        const TextureGroupInfo& info = g_TextureGroupInfo[g];
        // Only the first six characters are compared, so any name starting "__VX__" is internal.
        const bool internal = info.name != nullptr && std::strncmp(info.name, "__VX__", 6) == 0;
        for (int i = 0; i < info.numTextures; ++i) {
            const int id = info.textureIDs[i];
            // Ids outside the texture table are skipped.
            if (id < 0 || id >= tex_numb) continue;
            tex_textures.items[id]->groupIndex = g;
            tex_textures.items[id]->internalGroup = internal ? 1 : 0;
        }
    }
}

// Starts from loaded and fetched and clears them; a group without pages stays loaded and fetched.
void TextureGroupInfo_RefreshTextureState(int index)
{
    TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(index);
    if (info == nullptr) return;
    info->loaded = 1;
    info->fetched = 1;
    info->failed = 0;
    // The walk stops at the first page without an owned texture, so failed reflects only the pages
    // examined up to there.
    for (int i = 0; i < info->numTextures; ++i) {
        const TextureTableEntry* entry = GR_Texture_Get_NoLoad(info->textureIDs[i]);
        if (entry != nullptr && entry->loadFailed != 0) info->failed = 1;
        // A lent texture, such as the fallback image's, counts as missing.
        if (entry == nullptr || entry->texture == nullptr || entry->lent) {
            info->loaded = 0;
            info->fetched = 0;
            break;
        }
        if ((entry->texture->flags & eTF_Ready) == 0) info->fetched = 0;
    }
}
