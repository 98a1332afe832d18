/*
 * Loads skeleton sprites and supplies the atlas texture hooks. The constructors fill the
 * file-level pending-texture arrays and reset g_CurrSpineTexture; then Build or LoadFromFile
 * creates the atlas, whose page hook _spAtlasPage_createTexture consumes those arrays one page at
 * a time. The arrays must therefore be filled before the atlas is created, in the atlas's page
 * order. If the atlas carries a recording object, the hook only queues its pages for a background
 * load; with no pending textures, it reads and decodes the page file itself.
 * SkeletonSprite_LoadBlock checks a data-file block's header and picks a constructor by its
 * version, and the rest answers queries on the loaded data.
 */
#include "sprite/skeleton/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include "buffer/load_save.h"
#include "ds/ds_list.h"
#include "ds/ds_services.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "sprite/skeleton/scramble.h"
#include "sprite/sprite.h"
#include "sprite/sprite_async.h"
#include "value/ref_string.h"

// Pending state shared by the constructors and the create hook: g_NumSpineTextures prepared
// entries (zero means none), g_CurrSpineTexture the next one to use, g_MaxSpineTextures the
// arrays' capacity.
int g_NumSpineTextures = 0, g_CurrSpineTexture = 0, g_MaxSpineTextures = 0;
VXTPageEntry** g_SpineTPageEntries = nullptr;
int32_t *g_SpineTextureWidth = nullptr, *g_SpineTextureHeight = nullptr, *g_SpineTextureSize = nullptr;
const uint8_t** g_pSpineTextureData = nullptr;
// The dispose hook frees page textures only while this is set, which ~CSkeletonSprite does around
// its own atlas disposal on this thread.
thread_local bool g_bFreeingSpineSprite = false;
CInstance* CSkeletonSprite::ms_drawInstance = nullptr;

namespace {

constexpr int kRgba8 = 6;

// Grows the pending page arrays to hold n textures; they never shrink.
void ReservePendingTextures(int n)
{
    if (n <= g_MaxSpineTextures) return;
    auto grow = [n](auto*& array) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(array)>>;
        // The new array is zero-initialised and the old contents are not copied, so callers must
        // fill every index they use after growing.
        T* bigger = new T[static_cast<size_t>(n)]();
        delete[] array;
        array = bigger;
    };
    grow(g_SpineTPageEntries);
    grow(g_SpineTextureWidth);
    grow(g_SpineTextureHeight);
    grow(g_SpineTextureSize);
    grow(g_pSpineTextureData);
    g_MaxSpineTextures = n;
}

uint8_t* ReadGameFile(const std::string& path, int* length)
{
    *length = 0;
    uint8_t* data = nullptr;
    // A save file of the name is read in preference to the bundled one.
    if (LoadSave::SaveFileExists(path.c_str())) data = LoadSave::ReadSaveFile(path.c_str(), length);
    else if (LoadSave::BundleFileExists(path.c_str())) data = LoadSave::ReadBundleFile(path.c_str(), length);
    // An empty file counts as missing, and its block is freed.
    if (data != nullptr && *length <= 0) {
        MemoryManager::Free(data);
        data = nullptr;
    }
    return data;
}

uint32_t Word(const uint8_t* p)
{
    // Little-endian whatever the host: bytes 01 02 00 00 give 0x0201 = 513.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Decodes an image file by its first bytes into a new memory-manager block of RGBA pixels.
uint8_t* DecodePageImage(const uint8_t* data, int length, int* width, int* height)
{
    *width = *height = 0;
    // Fewer than four bytes cannot hold a signature.
    if (length < 4) return nullptr;
    uint8_t* pixels = nullptr;
    // Copies a decoder's output into a memory-manager block so every path returns memory for
    // MemoryManager::Free, releasing the decoder's buffer with its own function; non-positive
    // sizes are rejected.
    auto keep = [&](uint8_t* decoded, void (*release)(void*)) {
        if (decoded == nullptr || *width <= 0 || *height <= 0) {
            if (decoded != nullptr) release(decoded);
            return;
        }
        const size_t bytes = static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4;
        pixels = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
        if (pixels != nullptr) std::memcpy(pixels, decoded, bytes);
        release(decoded);
    };
    if (std::memcmp(data, "RAW ", 4) == 0) {
        // RAW layout: a 16-byte header with width at 4 and height at 8, then w·h·4 bytes of
        // texels. The product is taken in 64 bits, so a 2×3 image needs length ≥ 40 and huge sizes
        // cannot wrap.
        if (length < 16) return nullptr;
        const uint32_t w = Word(data + 4), h = Word(data + 8);
        if (w == 0 || h == 0 || w > 16384 || h > 16384 ||
            static_cast<uint64_t>(w) * h * 4 > static_cast<uint64_t>(length) - 16)
            return nullptr;
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        pixels = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
        if (pixels != nullptr) std::memcpy(pixels, data + 16, bytes);
    } else if (std::memcmp(data, "GIF8", 4) == 0) {
        keep(ReadGIFFile(data, length, width, height, false, true), FreeGIFFile);
    } else if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) {
        // FreePNGFile takes no argument, so a capture-free lambda adapts it to the release
        // signature.
        keep(ReadPNGFile(data, length, width, height, false), [](void*) { FreePNGFile(); });
    } else if (std::memcmp(data, "fioq", 4) == 0 || std::memcmp(data, "2zoq", 4) == 0) {
        keep(ReadQOIFFile(data, length, width, height, false), FreeQOIFFile);
    } else if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        keep(ReadJPEGFile(data, length, width, height, false), FreeJPEGFile);
    }
    // Null for an unknown signature, a failed decode or a failed allocation.
    return pixels;
}

void AppendString(CDS_List* list, const char* text)
{
    RValue v;
    VXCreateString(&v, text);
    list->Add(&v);
    FREE_RValue(&v);
}

void AppendNumber(CDS_List* list, double number)
{
    const RValue v = RealRValue(number);
    list->Add(&v);
}

}  // namespace

uint8_t* SkeletonSprite_DecodePageImage(const uint8_t* data, int length, int* width, int* height)
{
    return DecodePageImage(data, length, width, height);
}

void SkeletonSprite_InstallHooks()
{
    // Workers parse atlases with the hooks: they are written only when they change.
    if (spGetCreateTextureHook() != &_spAtlasPage_createTexture)
        spSetPageHooks(_spAtlasPage_createTexture, _spAtlasPage_disposeTexture);
}

// Three cases: prepared textures with no recorder take the next pending entry; a recorder queues
// the page; otherwise the page file at path is read and decoded here.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path)
{
    if (page == nullptr || page->atlas == nullptr) return;
    if (page->atlas->rendererObject == nullptr && g_NumSpineTextures > 0) {
        const int cur = g_CurrSpineTexture;
        auto* t = new SSpinePageTexture;
        // The page takes its size from the pending arrays, and its texture from the sprite's page
        // entry when there is one.
        t->entry = g_SpineTPageEntries != nullptr ? g_SpineTPageEntries[cur] : nullptr;
        page->width = g_SpineTextureWidth[cur];
        page->height = g_SpineTextureHeight[cur];
        if (t->entry == nullptr && g_pSpineTextureData != nullptr && g_pSpineTextureData[cur] != nullptr) {
            // An inline texture: raw texels or an image file.
            t->textureId = GR_Texture_Create_And_Fill(page->width, page->height,
                                                      const_cast<uint8_t*>(g_pSpineTextureData[cur]),
                                                      g_SpineTextureSize[cur], kRgba8);
        }
        page->rendererObject = t;
        // Pages beyond the prepared count share the last texture.
        if (g_CurrSpineTexture < g_NumSpineTextures - 1) ++g_CurrSpineTexture;
        return;
    }
    if (page->atlas->rendererObject != nullptr) {
        // A background load only records the page; its texture is made on the main thread.
        auto* recorded = static_cast<SSkeletonAsyncPages*>(page->atlas->rendererObject);
        SSkeletonAsyncPage p;
        p.path = path != nullptr ? path : "";
        p.page = page;
        recorded->pages.push_back(p);
        return;
    }
    // No pending textures and no recorder: the page file is loaded directly.
    int length = 0;
    uint8_t* file = ReadGameFile(path != nullptr ? path : "", &length);
    if (file == nullptr) return;
    int width = 0, height = 0;
    uint8_t* pixels = DecodePageImage(file, length, &width, &height);
    MemoryManager::Free(file);
    // On a read or decode failure the page is left without a rendererObject.
    if (pixels == nullptr) return;
    // The byte size is four per pixel, width × height × 4.
    const int id = GR_Texture_Create_And_Fill(width, height, pixels, width * height * 4, kRgba8);
    MemoryManager::Free(pixels);
    page->width = width;
    page->height = height;
    auto* t = new SSpinePageTexture;
    t->textureId = id;
    page->rendererObject = t;
}

void _spAtlasPage_disposeTexture(spAtlasPage* page)
{
    // Outside ~CSkeletonSprite this returns at once, and the page keeps its rendererObject.
    if (!g_bFreeingSpineSprite || page == nullptr || page->rendererObject == nullptr) return;
    auto* t = static_cast<SSpinePageTexture*>(page->rendererObject);
    // Borrowed textures and id -1 are not freed; the holder object is deleted in every case that
    // reaches here.
    if (t->textureId != -1 && !t->borrowed) GR_Texture_Free(t->textureId);
    delete t;
    page->rendererObject = nullptr;
}

// "data/hero.skel.json" gives folder "data/" and name "hero.skel"; a dot before the last slash is
// ignored, so "v1.2/hero" gives name "hero".
void SkeletonSprite_SplitPath(const char* path, std::string* folder, std::string* name)
{
    const std::string p = path != nullptr ? path : "";
    const size_t slash = p.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = p.find_last_of('.');
    const size_t end = dot != std::string::npos && dot >= start ? dot : p.size();
    *folder = p.substr(0, start);
    *name = p.substr(start, end - start);
}

void CSkeletonSprite::SimpleDecode(uint8_t* text, uint32_t length) { SkeletonScramble(text, length); }

// The atlas is read first, because the JSON reader is built on it; g_NumSpineTextures is reset
// once the atlas exists, so later atlases do not reuse this sprite's pending textures.
void CSkeletonSprite::Build(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength)
{
    // The texts are unscrambled in copies, so a data file read twice reads the same.
    std::string jsonText(reinterpret_cast<const char*>(json), jsonLength);
    std::string atlasText(reinterpret_cast<const char*>(atlas), atlasLength);
    SimpleDecode(reinterpret_cast<uint8_t*>(jsonText.data()), jsonLength);
    SimpleDecode(reinterpret_cast<uint8_t*>(atlasText.data()), atlasLength);
    // The atlas length passed is atlasLength, so the text needs no terminator.
    m_pAtlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasLength), "", nullptr);
    g_NumSpineTextures = 0;
    if (m_pAtlas == nullptr) return;
    m_pJson = spSkeletonJson_create(m_pAtlas);
    m_pSkeletonData = spSkeletonJson_readSkeletonData(m_pJson, jsonText.c_str());
    if (m_pSkeletonData == nullptr) dbg_csol->Output("Error: %s\n", m_pJson->error.c_str());
}

// Version-1 block: a single inline texture of textureSize bytes follows the JSON and atlas texts.
CSkeletonSprite::CSkeletonSprite(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t textureSize,
                                 uint32_t width, uint32_t height)
{
    SkeletonSprite_InstallHooks();
    ReservePendingTextures(1);
    g_SpineTPageEntries[0] = nullptr;
    // Points into the block, so the block must stay valid until Build has created the atlas.
    g_pSpineTextureData[0] = block + jsonLength + atlasLength;
    g_SpineTextureSize[0] = static_cast<int32_t>(textureSize);
    g_SpineTextureWidth[0] = static_cast<int32_t>(width);
    g_SpineTextureHeight[0] = static_cast<int32_t>(height);
    g_NumSpineTextures = 1;
    g_CurrSpineTexture = 0;
    Build(block, jsonLength, block + jsonLength, atlasLength);
}

// Versions 2 and 3: after the texts come textureCount records of 12 bytes (width, height, size),
// and page i takes the sprite's page entry i.
CSkeletonSprite::CSkeletonSprite(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t textureCount,
                                 const CSprite* sprite)
{
    SkeletonSprite_InstallHooks();
    const int n = static_cast<int>(textureCount);
    ReservePendingTextures(n);
    const uint8_t* records = block + jsonLength + atlasLength;
    for (int i = 0; i < n; ++i) {
        g_SpineTextureWidth[i] = static_cast<int32_t>(Word(records + 12 * i));
        g_SpineTextureHeight[i] = static_cast<int32_t>(Word(records + 12 * i + 4));
        g_SpineTextureSize[i] = static_cast<int32_t>(Word(records + 12 * i + 8));
        g_pSpineTextureData[i] = nullptr;
        g_SpineTPageEntries[i] = sprite != nullptr && sprite->m_ppTPE != nullptr ? sprite->m_ppTPE[i] : nullptr;
    }
    g_NumSpineTextures = n;
    g_CurrSpineTexture = 0;
    Build(block, jsonLength, block + jsonLength, atlasLength);
}

CSkeletonSprite::CSkeletonSprite(const char* path, int requestId)
{
    SkeletonSprite_InstallHooks();
    std::string folder, name;
    SkeletonSprite_SplitPath(path, &folder, &name);
    g_NumSpineTextures = 0;
    // A non-negative requestId leaves loading to the asynchronous path; nothing is read here.
    if (requestId < 0) LoadFromFile(name.c_str(), folder.c_str());
}

bool CSkeletonSprite::LoadFromFile(const char* name, const char* folder)
{
    int atlasLength = 0, jsonLength = 0;
    // Folder "data/" and name "hero" give "data/hero.atlas" and "data/hero.json".
    uint8_t* atlas = ReadGameFile(std::string(folder) + name + ".atlas", &atlasLength);
    uint8_t* json = ReadGameFile(std::string(folder) + name + ".json", &jsonLength);
    if (atlas == nullptr || json == nullptr) {
        MemoryManager::Free(atlas);
        MemoryManager::Free(json);
        return false;
    }
    g_NumSpineTextures = 0;
    // Passing the folder lets page file names in the atlas resolve relative to it.
    m_pAtlas = spAtlas_create(reinterpret_cast<const char*>(atlas), atlasLength, folder, nullptr);
    if (m_pAtlas != nullptr) {
        if (m_pAtlas->regions != nullptr)
            dbg_csol->Output("First region name: %s, x: %d, y: %d\n", m_pAtlas->regions->name.c_str(),
                             m_pAtlas->regions->x, m_pAtlas->regions->y);
        dbg_csol->Output("First page name: %s, size: %d, %d\n", m_pAtlas->pages->name.c_str(), m_pAtlas->pages->width,
                         m_pAtlas->pages->height);
        m_pJson = spSkeletonJson_create(m_pAtlas);
        // The file reader leaves a zero byte after the text.
        m_pSkeletonData = spSkeletonJson_readSkeletonData(m_pJson, reinterpret_cast<const char*>(json));
        if (m_pSkeletonData != nullptr)
            dbg_csol->Output("Default skin name: %s\n",
                             m_pSkeletonData->defaultSkin != nullptr ? m_pSkeletonData->defaultSkin->name.c_str() : "");
        else
            dbg_csol->Output("Error: %s\n", m_pJson->error.c_str());
    }
    MemoryManager::Free(atlas);
    MemoryManager::Free(json);
    // Succeeds only when skeleton data was read, even if the atlas loaded.
    return m_pSkeletonData != nullptr;
}

CSkeletonSprite::~CSkeletonSprite()
{
    // Data and reader are released before the atlas, and the flag is raised only around
    // spAtlas_dispose so the hook frees just this atlas's page textures.
    spSkeletonData_dispose(m_pSkeletonData);
    spSkeletonJson_dispose(m_pJson);
    spSkeletonClipping_dispose(m_pClipping);
    g_bFreeingSpineSprite = true;
    spAtlas_dispose(m_pAtlas);
    g_bFreeingSpineSprite = false;
}

int CSkeletonSprite::GetNumAtlasTextures() const { return spAtlas_pageCount(m_pAtlas); }

int CSkeletonSprite::GetAtlasTextureID(int index) const
{
    if (m_pAtlas == nullptr || m_pAtlas->pages == nullptr) return -1;
    const spAtlasPage* page = m_pAtlas->pages;
    // A negative or zero index gives the first page.
    if (index > 0) {
        const spAtlasPage* p = page;
        for (int i = 0; i < index && p != nullptr; ++i) p = p->next;
        // Past the last page: the first.
        if (p != nullptr) page = p;
    }
    const auto* t = static_cast<const SSpinePageTexture*>(page->rendererObject);
    if (t == nullptr) return -1;
    // A page backed by a texture page answers with that entry's tp, otherwise with its own texture
    // id.
    return t->entry != nullptr ? t->entry->tp : t->textureId;
}

namespace {

template <class Items>
void AppendNames(CDS_List* list, const Items& items)
{
    if (list == nullptr) return;
    for (const auto& item : items) AppendString(list, item->name.c_str());
}

}  // namespace

void CSkeletonSprite::GetAnimationList(CDS_List* list) const
{
    if (m_pSkeletonData != nullptr) AppendNames(list, m_pSkeletonData->animations);
}
void CSkeletonSprite::GetSkinList(CDS_List* list) const
{
    if (m_pSkeletonData != nullptr) AppendNames(list, m_pSkeletonData->skins);
}
void CSkeletonSprite::GetBoneList(CDS_List* list) const
{
    if (m_pSkeletonData != nullptr) AppendNames(list, m_pSkeletonData->bones);
}
void CSkeletonSprite::GetSlotList(CDS_List* list) const
{
    if (m_pSkeletonData != nullptr) AppendNames(list, m_pSkeletonData->slots);
}

// Each slot becomes a new map whose id is appended as a number; "(none)" stands for a slot with no
// setup attachment.
void CSkeletonSprite::GetSlotData(CDS_List* list) const
{
    if (m_pSkeletonData == nullptr || list == nullptr) return;
    for (const auto& slot : m_pSkeletonData->slots) {
        const int map = dsMapCreate();
        dsMapAddString(map, "name", slot->name.c_str());
        dsMapAddString(map, "bone", slot->boneData->name.c_str());
        dsMapAddString(map, "attachment", slot->attachmentName.empty() ? "(none)" : slot->attachmentName.c_str());
        AppendNumber(list, map);
    }
}

std::vector<std::string> CSkeletonSprite::GetAttachmentsForSlot(const char* slotName) const
{
    std::set<std::string> names;  // byte order, each once
    // An unknown slot or missing data gives an empty result.
    const spSlotData* slot = m_pSkeletonData != nullptr ? spSkeletonData_findSlot(m_pSkeletonData, slotName) : nullptr;
    if (slot != nullptr)
        for (const auto& skin : m_pSkeletonData->skins)
            for (const spSkinEntry& e : spSkin_getAttachments(skin.get()))
                if (e.slotIndex == slot->index) names.insert(e.name);
    return {names.begin(), names.end()};
}

bool SkeletonSprite_GetBounds(spSkeleton* skeleton, float* left, float* top, float* right, float* bottom)
{
    // Sentinels at ±2^31 are replaced by any real vertex; only region and mesh attachments add
    // vertices, and false leaves the sentinels in the outputs.
    float l = 2147483648.0f, t = 2147483648.0f, r = -2147483648.0f, b = -2147483648.0f;
    bool any = false;
    std::vector<float> world;
    for (const spSlot* slot : skeleton->drawOrder) {
        int count = 0;
        if (auto* region = dynamic_cast<spRegionAttachment*>(slot->attachment)) {
            world.resize(8);
            spRegionAttachment_computeWorldVertices(region, slot, world.data(), 0, 2);
            count = 8;
        } else if (auto* mesh = dynamic_cast<spMeshAttachment*>(slot->attachment)) {
            count = mesh->worldVerticesLength;
            world.resize(static_cast<size_t>(count));
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, count, world.data(), 0, 2);
        }
        for (int i = 0; i + 1 < count; i += 2) {
            // Whole numbers toward zero after each step.
            l = std::trunc(std::min(l, world[static_cast<size_t>(i)]));
            r = std::trunc(std::max(r, world[static_cast<size_t>(i)]));
            t = std::trunc(std::min(t, world[static_cast<size_t>(i) + 1]));
            b = std::trunc(std::max(b, world[static_cast<size_t>(i) + 1]));
            any = true;
        }
    }
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return any;
}

// Poses a temporary skeleton in its setup pose with the default skin; if that yields no vertices,
// each skin in turn is tried until one does.
bool CSkeletonSprite::GetSkeletonSpriteSize(int* width, int* height) const
{
    if (!HasData()) return false;
    spSkeleton* sk = spSkeleton_create(m_pSkeletonData);
    spSkeleton_setSkin(sk, m_pSkeletonData->defaultSkin);
    spSkeleton_setSlotsToSetupPose(sk);
    float l, t, r, b;
    spSkeleton_updateWorldTransform(sk);
    bool found = SkeletonSprite_GetBounds(sk, &l, &t, &r, &b);
    for (size_t i = 0; !found && i < m_pSkeletonData->skins.size(); ++i) {
        spSkeleton_setSkin(sk, m_pSkeletonData->skins[i].get());
        spSkeleton_updateWorldTransform(sk);
        found = SkeletonSprite_GetBounds(sk, &l, &t, &r, &b);
    }
    spSkeleton_dispose(sk);
    if (!found) return false;
    *width = static_cast<int>(r - l + 0.5f);
    *height = static_cast<int>(b - t + 0.5f);
    return true;
}

// Header: word 0 is the version (1 to 3), words at 8 and 12 are the JSON and atlas lengths.
// Version 1 adds texture size, width and height at 16, 20 and 24, with the texts from 28; versions
// 2 and 3 add a texture count at 16, with the texts from 20. False, with error set, only for a bad
// header.
bool SkeletonSprite_LoadBlock(CSprite* sprite, const uint8_t* block, size_t length, int entryCount, std::string* error)
{
    auto fail = [&](const char* why) {
        *error = why;
        return false;
    };
    if (block == nullptr || length < 20) return fail("its skeleton block is cut short");
    const uint32_t version = Word(block);
    if (version < 1 || version > 3) return fail("its skeleton block has an unknown version");
    const uint64_t json = Word(block + 8), atlas = Word(block + 12);
    CSkeletonSprite* made = nullptr;
    if (version == 1) {
        if (length < 28) return fail("its skeleton block is cut short");
        const uint64_t size = Word(block + 16), w = Word(block + 20), h = Word(block + 24);
        // Sums are 64-bit, so json 100, atlas 50 and size 400 need length ≥ 578 and cannot wrap.
        if (28 + json + atlas + size > length) return fail("its skeleton texts run past the end of the data file");
        if (w == 0 || h == 0 || w > 16384 || h > 16384) return fail("its skeleton texture has an absurd size");
        made = new CSkeletonSprite(block + 28, static_cast<uint32_t>(json), static_cast<uint32_t>(atlas),
                                   static_cast<uint32_t>(size), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    } else {
        const uint64_t n = Word(block + 16);
        // A negative entryCount counts as zero, so every texture needs a page entry of the same
        // index.
        if (n > static_cast<uint64_t>(std::max(entryCount, 0))) return fail("it has more skeleton textures than pages");
        if (20 + json + atlas + 12 * n > length) return fail("its skeleton texts run past the end of the data file");
        made = new CSkeletonSprite(block + 20, static_cast<uint32_t>(json), static_cast<uint32_t>(atlas),
                                   static_cast<uint32_t>(n), sprite);
    }
    // Texts that do not read leave the sprite without a skeleton; the reader has said why.
    if (!made->HasData()) {
        // When the atlas itself failed, its reader's last error is printed.
        if (made->m_pAtlas == nullptr) dbg_csol->Output("Error: %s\n", g_lastSpineError);
        delete made;
        return true;
    }
    // The previous skeleton sprite is replaced only once the new one has data.
    delete sprite->m_pSkeletonSprite;
    sprite->m_pSkeletonSprite = made;
    int width = 0, height = 0;
    // Without found bounds the sprite keeps its old size.
    if (made->GetSkeletonSpriteSize(&width, &height)) {
        sprite->m_width = width;
        sprite->m_height = height;
    }
    return true;
}
