/*
 * Keeps the texture table as a never-freed vector of heap entries; after each growth or clear,
 * Publish mirrors its pointer and length into tex_textures and tex_numb. Creation functions take a
 * slot with TakeSlot and fill it through Adopt or SetSizes. Access goes through GR_Texture_Get,
 * which asks GR_Texture_Exists (which may start loads through g_pTexLoadMan) and otherwise lends
 * the texture of a placeholder sprite's page or of the fallback page. A borrower never frees a
 * lent texture, and freeing an owned texture takes back every loan of it. Script values become ids
 * either directly or through texture-page handles numbered from kTPageHandleBase.
 */
#include "gfx/texture_table.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "gfx/gl_context.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"

// Mirror of g_entries for code that reads the table directly; it stays valid only because Publish
// rewrites it whenever the vector grows or empties.
TextureTableArray tex_textures;
int tex_numb = 0;
bool g_createsurfacedepthbuffers = true;
TextureTableHooks g_TextureTableHooks;

namespace {

// Never destroyed, so that entries are still reachable (and usable) while the program exits.
std::vector<TextureTableEntry*>& g_entries = *new std::vector<TextureTableEntry*>;

// Must follow every push_back or clear of g_entries, since push_back can reallocate and leave
// items pointing at freed storage.
void Publish()
{
    tex_numb = static_cast<int>(g_entries.size());
    tex_textures.length = tex_numb;
    tex_textures.items = g_entries.empty() ? nullptr : g_entries.data();
}

// The first entry not in use, cleared; the table grows by one when all are.
int TakeSlot()
{
    // Linear scan for the lowest free id. Example: entries 0 and 1 in use and 2 free gives 2; with
    // all three in use, a fourth entry is pushed and 3 is returned.
    int id = 0;
    while (id < static_cast<int>(g_entries.size()) && g_entries[static_cast<size_t>(id)]->inUse) ++id;
    if (id == static_cast<int>(g_entries.size())) {
        // Ids stay below kTPageHandleBase, so no id can also be a handle.
        if (id >= kTPageHandleBase) return -1;
        g_entries.push_back(new TextureTableEntry{});
        Publish();
    }
    *g_entries[static_cast<size_t>(id)] = TextureTableEntry{};
    return id;
}

TextureTableEntry* Slot(int id)
{
    if (id < 0 || id >= static_cast<int>(g_entries.size())) return nullptr;
    return g_entries[static_cast<size_t>(id)];
}

float Reciprocal(int size)
{
    // A zero or negative size gives 1.0 rather than a division by zero.
    return size > 0 ? 1.0f / static_cast<float>(size) : 1.0f;
}

// Image size as given; texel and texture sizes from the backend texture (or the image size).
void SetSizes(TextureTableEntry* entry, int width, int height, const Texture* texture)
{
    // Without a backend texture, the texture size equals the image size, so a 1x1 entry gets texel
    // reciprocals of 1.0.
    const int textureWidth = texture != nullptr ? texture->width : width;
    const int textureHeight = texture != nullptr ? texture->height : height;
    // The sizes are stored as int16_t, which holds at most 32767.
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    entry->texelWidth = Reciprocal(textureWidth);
    entry->texelHeight = Reciprocal(textureHeight);
    entry->textureWidth = static_cast<int16_t>(textureWidth);
    entry->textureHeight = static_cast<int16_t>(textureHeight);
}

// Puts a new backend texture into a taken slot; -1 (the slot given back) without one.
int Adopt(int id, Texture* texture, int width, int height)
{
    TextureTableEntry* entry = Slot(id);
    // On a null texture the slot's inUse is still 0 from TakeSlot, so the next TakeSlot finds it
    // again.
    if (texture == nullptr) return -1;
    texture->tableId = id;
    entry->texture = texture;
    entry->inUse = 1;
    SetSizes(entry, width, height, texture);
    return id;
}

// A page image kind that no decoder of this runner reads, or null when one does.
const char* UndecodableKind(const uint8_t* data, int size)
{
    // starts is true only when size covers the whole magic, so short data is never read past its
    // end.
    auto starts = [&](const char* magic, int n) { return size >= n && std::memcmp(data, magic, static_cast<size_t>(n)) == 0; };
    // Data beginning with any of these byte sequences goes to a decoder.
    if (starts("\x89PNG", 4) || starts("fioq", 4) || starts("2zoq", 4) || starts("GIF8", 4) ||
        starts("\xFF\xD8\xFF", 3) || starts("RAW ", 4))
        return nullptr;
    // The tag is looked for at byte 44; data shorter than 48 bytes, or with no match, is reported
    // as "unknown".
    if (size >= 48 && std::memcmp(data + 44, "PVR!", 4) == 0) return "PVR";
    return "unknown";
}

// Gives a page its own texture from its image in the data file, or from its page file.
bool LoadPageNow(int id, TextureTableEntry* entry)
{
    // A page without an image in the data file goes to the load manager; a page marked undecodable
    // never gets a texture.
    if (entry->fileImage == nullptr) return g_pTexLoadMan->LoadPage(id);
    if (entry->undecodable) return false;
    ImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(const_cast<uint8_t*>(entry->fileImage), entry->fileImageSize,
                                                       &info, eTextureFormat_A8R8G8B8, false);
    if (texture == nullptr) return false;
    // GR_Texture_TakePageTexture ends any loan, clears loadFailed and refreshes the group state.
    GR_Texture_TakePageTexture(id, texture, info.width, info.height);
    return true;
}

// Entries that borrowed a texture being freed give it back, so none keeps a dangling pointer.
void TakeBackLoans(const Texture* texture)
{
    // Only entries that are lent and point at this texture are cleared; owners and other borrowers
    // are left alone.
    for (TextureTableEntry* entry : g_entries) {
        if (!entry->lent || entry->texture != texture) continue;
        entry->texture = nullptr;
        entry->lent = 0;
    }
}

void FreeOwnedTexture(TextureTableEntry* entry)
{
    // A lent texture belongs to another entry, so a borrower is never the one to free it.
    if (entry->texture == nullptr || entry->lent) return;
    Texture* texture = entry->texture;
    entry->texture = nullptr;
    Graphics::FreeTexture(texture);
    // The freed pointer is only compared here, to find the borrowers.
    TakeBackLoans(texture);
}

bool Ready(const TextureTableEntry* entry)
{
    // Only an owned texture counts; an entry showing a borrowed placeholder is not ready.
    return entry->texture != nullptr && !entry->lent;
}

void Lend(TextureTableEntry* entry, Texture* texture)
{
    entry->texture = texture;
    entry->lent = 1;
}

// The page entry of a substitute, if it can lend its texture now.
TextureTableEntry* Lender(int page, bool mayLoad, int borrower)
{
    // A page never lends to itself. The Exists call may start the substitute's load, but the
    // checks below accept only a source that owns a texture now.
    if (page == borrower || !GR_Texture_Exists(page, !mayLoad, true, false, false)) return nullptr;
    TextureTableEntry* source = GR_Texture_Get_NoLoad(page);
    if (source == nullptr || source->lent || source->texture == nullptr) return nullptr;
    return source;
}

// Kept in step with g_entryOfHandle: each issued handle is in both maps, and revoking erases it
// from both.
std::unordered_map<const VXTPageEntry*, int64_t> g_handleOfEntry;
std::unordered_map<int64_t, VXTPageEntry*> g_entryOfHandle;
// Handles only increase: the first entry gets 0x40000000 and the next 0x40000001.
int64_t g_nextHandle = kTPageHandleBase;

}  // namespace

int64_t TPageEntry_Handle(VXTPageEntry* entry)
{
    if (entry == nullptr) return -1;
    const auto found = g_handleOfEntry.find(entry);
    if (found != g_handleOfEntry.end()) return found->second;
    // Only the first request for an entry issues a number; later requests find it in the map.
    const int64_t handle = g_nextHandle++;
    g_handleOfEntry.emplace(entry, handle);
    g_entryOfHandle.emplace(handle, entry);
    return handle;
}

VXTPageEntry* TPageEntry_FromHandle(int64_t value)
{
    const auto found = g_entryOfHandle.find(value);
    return found != g_entryOfHandle.end() ? found->second : nullptr;
}

void TPageEntry_Revoke(VXTPageEntry* entry)
{
    const auto found = g_handleOfEntry.find(entry);
    if (found == g_handleOfEntry.end()) return;
    g_entryOfHandle.erase(found->second);
    g_handleOfEntry.erase(found);
}

void TPageEntry_RevokeAll()
{
    // Handles are not reused: a number a script kept stays invalid.
    g_handleOfEntry.clear();
    g_entryOfHandle.clear();
}

int GR_Texture_IdOfValue(int64_t value)
{
    // An in-use id below tex_numb names itself. Example: with 10 entries, 5 returns 5 if entry 5
    // is in use.
    if (value >= 0 && value < tex_numb && g_entries[static_cast<size_t>(value)]->inUse) return static_cast<int>(value);
    // Values above tex_numb are tried as handles and give the entry's page id; -1 and any value
    // naming nothing give -1.
    if (value > tex_numb) {
        if (const VXTPageEntry* entry = TPageEntry_FromHandle(value)) return entry->tp;
    }
    return -1;
}

void GR_Texture_TakePageTexture(int id, Texture* texture, int width, int height)
{
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr || texture == nullptr) return;
    texture->tableId = id;
    entry->texture = texture;
    // Clearing lent ends a loan; the borrowed pointer is simply overwritten, never freed.
    entry->lent = 0;
    entry->loadFailed = 0;
    SetSizes(entry, width, height, texture);
    // Recomputed because the page now holds its own texture.
    GR_Refresh_Texture_Status(id);
}

// ---- Creation ----

int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool ignored, int format)
{
    // Each creation function starts by taking a slot and returns -1 once the table would reach
    // kTPageHandleBase entries.
    const int id = TakeSlot();
    if (id < 0) return -1;
    int flags = 0;
    // A render target gets 2, plus 4 while depth buffers are on (6 in all); the ignored argument
    // adds 8.
    if (renderTarget) flags = 2 | (g_createsurfacedepthbuffers ? 4 : 0);
    if (ignored) flags |= 8;
    Texture* texture = Graphics::CreateTexture(width, height, 0, flags, format);
    return Adopt(id, texture, width, height);
}

int GR_Texture_Create_From_File(void* data, int size)
{
    const int id = TakeSlot();
    if (id < 0) return -1;
    ImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(data, size, &info, eTextureFormat_A8R8G8B8, false);
    // The entry takes the decoded image's size from info.
    return Adopt(id, texture, info.width, info.height);
}

int GR_Texture_Add(Texture* texture, int width, int height)
{
    const int id = TakeSlot();
    if (id < 0) return -1;
    const int result = Adopt(id, texture, width, height);
    if (result < 0) return -1;
    TextureTableEntry* entry = Slot(id);
    // Overwrites the backend sizes Adopt set with the caller's, so the reciprocals follow them: a
    // width of 100 gives 0.01.
    entry->textureWidth = static_cast<int16_t>(width);
    entry->textureHeight = static_cast<int16_t>(height);
    entry->texelWidth = Reciprocal(width);
    entry->texelHeight = Reciprocal(height);
    return id;
}

int GR_Texture_Create_And_Fill(int width, int height, void* data, int size, int format)
{
    const int id = TakeSlot();
    if (id < 0) return -1;
    ImageInfo info;
    // Computed in 64 bits so large sizes cannot overflow. Example: 4x4 at 4 bytes per texel is 64,
    // so a size of 64 means raw texels and anything else an image file.
    const int64_t rawSize = static_cast<int64_t>(width) * height * TextureBytesPerTexel(format);
    Texture* texture = width > 0 && height > 0 && rawSize == size
                           ? Graphics::CreateTextureFromData(data, size, width, height, &info, format)
                           : Graphics::CreateTextureFromFile(data, size, &info, eTextureFormat_A8R8G8B8, false);
    // The entry's sizes come from the arguments on both paths, not from info.
    return Adopt(id, texture, width, height);
}

int GR_Texture_Create(void* data, int size, bool /*ignored*/, bool scalable)
{
    const int id = TakeSlot();
    if (id < 0) return -1;
    TextureTableEntry* entry = Slot(id);
    // GR_Texture_Free releases the slot only while pageNumber stays -1.
    entry->pageNumber = -1;
    entry->inUse = 1;
    // Placeholder 1x1 sizes keep the texel reciprocals at 1.0 until a texture arrives.
    SetSizes(entry, 1, 1, nullptr);
    if (data == nullptr) return id;

    // Only the pointer is kept, so the data must outlive the entry: LoadPageNow decodes it again
    // after a free.
    entry->fileImage = static_cast<const uint8_t*>(data);
    entry->fileImageSize = size;
    if (const char* kind = UndecodableKind(entry->fileImage, size)) {
        if (rel_csol)
            rel_csol->Output("Texture %d: its image (%s) cannot be decoded by this runner; it is not drawn\n", id, kind);
        entry->undecodable = 1;
        entry->loadFailed = -1;
        return id;
    }
    ImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(data, size, &info, eTextureFormat_A8R8G8B8, scalable);
    // A failed decode leaves the entry in use with no texture; GR_Texture_Exists tries again
    // through LoadPageNow.
    if (texture == nullptr) return id;
    texture->tableId = id;
    entry->texture = texture;
    SetSizes(entry, info.width, info.height, texture);
    return id;
}

int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes)
{
    if (width <= 0 || height <= 0 || bytes == nullptr) return -1;
    const int id = GR_Texture_Create_Empty(width, height, false, false, eTextureFormat_A8R8G8B8);
    if (id < 0) return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> texels(count);
    // Each byte becomes the alpha over white: 0x80 gives 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i) texels[i] = 0x00FFFFFFu | static_cast<uint32_t>(bytes[i]) << 24;
    TextureTableEntry* entry = GR_Texture_Get(id, false, false, false, true);
    // A lent texture is refused, so the bytes are never copied into a placeholder.
    if (entry == nullptr || entry->lent ||
        !Graphics::CopySurface(entry->texture, 0, width, height, texels.data(), static_cast<int>(count * 4),
                               eTextureFormat_A8R8G8B8)) {
        // The slot came from TakeSlot with pageNumber -1, so this free gives it back.
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

// ---- Access ----

bool GR_Texture_Exists(int id, bool noLend, bool force, bool sync, bool group)
{
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr) return false;
    // Loading is allowed when forced, for internal groups, or while implicit loading is on.
    const bool mayLoad = force || entry->internalGroup || g_pTexLoadMan->m_implicitLoading;
    // When loading is not allowed, noLend makes an unloaded texture count as existing.
    if (!mayLoad) return Ready(entry) || noLend;

    const bool background = !sync && g_pTexLoadMan->m_asynchronous;
    TextureGroupInfo* info = group ? TextureGroupInfo_GetFromIndex(entry->groupIndex) : nullptr;
    // A group with loadMode 1 loads as a whole; a loaded group answers true even if this entry has
    // no texture, and a group request already in progress is not repeated.
    if (info != nullptr && info->loadMode == 1) {
        if (info->loaded) return true;
        if (g_pTexLoadMan->GetTextureGroupLoadRequestInProgress(entry->groupIndex, true) < 0)
            g_pTexLoadMan->LoadGroup(entry->groupIndex, true, background);
        return Ready(entry) || noLend;
    }
    if (Ready(entry)) return true;
    // A page whose image lies in the data file costs no read: its texture is made here.
    if (entry->fileImage != nullptr) {
        LoadPageNow(id, entry);
        return Ready(entry) || noLend;
    }
    // A pending request answers noLend without asking a second time.
    if (g_pTexLoadMan->GetTextureLoadRequestInProgress(id, true) >= 0) return noLend;
    g_pTexLoadMan->LoadTexture(id, true, background);
    return Ready(entry) || noLend;
}

TextureTableEntry* GR_Texture_Get(int id, bool noLend, bool force, bool sync, bool group)
{
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr) return nullptr;
    if (GR_Texture_Exists(id, noLend, force, sync, group)) return entry;
    if (Ready(entry)) {
        dbg_csol->Output("State error for texture %d\n", id);
        return entry;
    }
    // Substitutes in order: the placeholder sprite's first page, which is not loaded for this,
    // then the fallback texture's page, which may be. The loan lasts until the page's own texture
    // arrives or the lender's texture is freed.
    const int sprite = g_pTexLoadMan->m_placeholderSprite;
    if (sprite >= 0 && g_TextureTableHooks.spriteFirstPage != nullptr) {
        if (TextureTableEntry* source = Lender(g_TextureTableHooks.spriteFirstPage(sprite), false, id)) {
            Lend(entry, source->texture);
            return entry;
        }
    }
    if (g_pFallbackTexture != nullptr && g_pFallbackTexture->tpe != nullptr) {
        if (TextureTableEntry* source = Lender(g_pFallbackTexture->tpe->tp, true, id)) {
            Lend(entry, source->texture);
            return entry;
        }
    }
    return nullptr;
}

TextureTableEntry* GR_Texture_Get_NoLoad(int id)
{
    TextureTableEntry* entry = Slot(id);
    return entry != nullptr && entry->inUse ? entry : nullptr;
}

Texture* GR_Texture_Get_Surface(int id)
{
    const TextureTableEntry* entry = GR_Texture_Get(id, false, false, false, true);
    // Lent textures are withheld, so callers never write into a placeholder.
    return entry != nullptr && !entry->lent ? entry->texture : nullptr;
}

namespace {
const TextureTableEntry* EntryOfValue(int64_t value)
{
    const int id = GR_Texture_IdOfValue(value);
    // noLend is true, so an unloaded page still yields its entry and sizes.
    if (!GR_Texture_Exists(id, true, false, false, true)) return nullptr;
    return GR_Texture_Get(id, true, false, false, true);
}
}  // namespace

float GR_Texture_Get_Width(int64_t value)
{
    const TextureTableEntry* entry = value == -1 ? nullptr : EntryOfValue(value);
    // Example: an image 100 wide on a 128-texel texture gives 100 * (1/128) = 0.78125.
    return entry != nullptr ? static_cast<float>(entry->width) * entry->texelWidth : 1.0f;
}

float GR_Texture_Get_Height(int64_t value)
{
    const TextureTableEntry* entry = value == -1 ? nullptr : EntryOfValue(value);
    return entry != nullptr ? static_cast<float>(entry->height) * entry->texelHeight : 1.0f;
}

void GR_Texture_Preload(int id)
{
    // Loading the page is the useful part: the back end has no preload of its own.
    if (GR_Texture_Exists(id, false, false, false, true)) GR_Texture_Get(id, false, true, false, true);
}

void GR_Texture_Set_Priority(int /*id*/, float /*priority*/)
{
    // Texture priorities mean nothing to this back end.
}

void GR_Texture_Set(int id)
{
    // A negative stage means there is nothing to bind.
    if (g_DefaultTextureStage < 0) return;
    const TextureTableEntry* entry = GR_Texture_Get(id, false, false, false, true);
    Graphics::SetTexture(g_DefaultTextureStage, entry != nullptr ? entry->texture : nullptr);
}

bool GR_Texture_Fill(int id, const void* words, int size, int format)
{
    const TextureTableEntry* entry = GR_Texture_Get(id, false, false, false, true);
    if (entry == nullptr || !Ready(entry)) return false;
    // Copies at the image's width and height, not the backend texture's.
    return Graphics::CopySurface(entry->texture, 0, entry->width, entry->height, words, size, format);
}

bool GR_Texture_Is_Format_Supported(int format)
{
    return Graphics::IsTextureFormatSupported(format);
}

void GR_Texture_Free(int id)
{
    // Slot ignores inUse, so an entry already marked unused can still be freed.
    TextureTableEntry* entry = Slot(id);
    if (entry == nullptr) return;
    FreeOwnedTexture(entry);
    if (TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(entry->groupIndex)) info->loaded = 0;
    // Data-file pages keep their slot and inUse so they can load again; only run-time textures
    // release it.
    if (entry->pageNumber == -1) {
        entry->inUse = 0;
        entry->texture = nullptr;
        entry->lent = 0;
    }
}

void GR_Refresh_Texture_Status(int id)
{
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr || TextureGroupInfo_GetFromIndex(entry->groupIndex) == nullptr) return;
    TextureGroupInfo_RefreshTextureState(entry->groupIndex);
}

namespace {
void DeleteEntries()
{
    // Entries are deleted here; Publish then leaves tex_textures empty with null items.
    for (TextureTableEntry* entry : g_entries) delete entry;
    g_entries.clear();
    Publish();
}
}  // namespace

void GR_Texture_Init()
{
    // A device started again must not leave the textures of the last start behind.
    for (TextureTableEntry* entry : g_entries) FreeOwnedTexture(entry);
    DeleteEntries();
}

void GR_Texture_End()
{
    for (TextureTableEntry* entry : g_entries) {
        FreeOwnedTexture(entry);
        if (TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(entry->groupIndex)) info->loaded = 0;
        if (entry->pageNumber == -1) entry->inUse = 0;
    }
    DeleteEntries();
    // Once the table is gone the surface table is emptied, and any surfaces left in it are
    // reported through the assert function.
    if (g_TextureTableHooks.clearSurfaceTable != nullptr && g_TextureTableHooks.clearSurfaceTable() != 0 &&
        g_pAssertFunc != nullptr)
        g_pAssertFunc("m_Count == 0", "Hash", 262);
}

void FINALIZE_Graphics_Texture()
{
    // Runs the same teardown as GR_Texture_End.
    GR_Texture_End();
}
