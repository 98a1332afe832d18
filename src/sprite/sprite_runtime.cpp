// Sprites made while the game runs: loaded from image files and downloads, copied, merged and
// edited. Their frames are bitmaps of their own, each drawn from a texture through a local entry.
#include "sprite/sprite_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>
#include "buffer/load_save.h"
#include "draw/shapes.h"
#include "draw/surface.h"
#include "ds/ds_services.h"
#include "gfx/pixel_transfer.h"
#include "gfx/texture.h"
#include "gfx/texture_direct.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/bitmap.h"
#include "image/bitmap32.h"
#include "image/image_readers.h"
#include "image/image_sniff.h"
#include "net/async_request.h"
#include "net/http_builtins.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "sprite/nine_slice.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

// Hook that Sprite_SetInstancesDirtyHook installs; while it is null, marking a sprite dirty does
// nothing.
SpriteInstancesDirty g_markDirty = nullptr;

// Called after a table slot's sprite has been reloaded or replaced, so whatever the hook keeps for
// that index can be refreshed.
void MarkDirty(int index)
{
    if (g_markDirty != nullptr) g_markDirty(index);
}

// Case-insensitive suffix test that needs the path to be strictly longer than the suffix. For
// example, "a.PNG" against ".png" gives n=5 and m=4, compares ".PNG" and matches, while ".png"
// alone does not match.
bool EndsWith(const char* path, const char* suffix)
{
    const size_t n = std::strlen(path), m = std::strlen(suffix);
    return n > m && strcasecmp(path + n - m, suffix) == 0;
}

bool IsURL(const char* path)
{
    return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0;
}

// Resizes an array of pointers to count elements, not count bytes; passing nullptr makes a new
// array.
template <typename T> T** GrowArray(T** array, int count)
{
    return static_cast<T**>(
        MemoryManager::ReAlloc(array, sizeof(T*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
}

// Each local entry gets its own heap block, and the sprite keeps an array of pointers to these
// blocks.
VXTPageEntry* NewEntry(const VXTPageEntry& e)
{
    auto* entry = static_cast<VXTPageEntry*>(MemoryManager::Alloc(sizeof(VXTPageEntry), __FILE__, __LINE__, true));
    *entry = e;
    return entry;
}

// A new texture holding a copy of the texture's pixels; -1 when it cannot be read back.
int CopyTexture(int id)
{
    // Negative ids, empty entries and lent textures are refused before any read-back.
    TextureTableEntry* entry = id >= 0 ? GR_Texture_Get(id) : nullptr;
    if (entry == nullptr || entry->texture == nullptr || entry->lent) return -1;
    const int w = entry->width, h = entry->height;
    void* pixels = Graphics::Texture_GrabRect(entry->texture, 0, 0, w, h);
    if (pixels == nullptr) return -1;
    // The byte count w*h*4 matches the four bytes per pixel of A8R8G8B8; the grabbed block is
    // freed once the new texture is filled.
    const int copy = GR_Texture_Create_And_Fill(w, h, pixels, w * h * 4, eTextureFormat_A8R8G8B8);
    MemoryManager::Free(pixels);
    return copy;
}

}  // namespace

// Returns the stored bitmap with *owned false, which the caller must not delete, or a freshly
// generated one with *owned true, which the caller deletes. Callers also handle a null result.
CBitmap32* CSprite::FrameBitmapOrReadBack(int frame, bool* owned) const
{
    *owned = false;
    if (m_ppBitmaps != nullptr && frame < m_numBitmaps && m_ppBitmaps[frame] != nullptr) return m_ppBitmaps[frame];
    *owned = true;
    return GenerateBitmapDataForFrame(frame);
}

void Sprite_SetInstancesDirtyHook(SpriteInstancesDirty hook)
{
    g_markDirty = hook;
}

void Sprite_MarkInstancesDirty(int sprite)
{
    MarkDirty(sprite);
}

// ---- Textures and entries ----

void CSprite::InitTexture()
{
    // Old textures go first. Sprites that share data-file entries keep no textures of their own.
    // Texture i is made from bitmap i, and a failed creation stores its negative id as is and
    // skips the preload.
    FreeTexture();
    if (SharesEntries()) return;
    MemoryManager::Free(m_pTextures);
    m_pTextures = nullptr;
    m_numTextures = 0;
    if (m_numBitmaps <= 0) return;
    m_pTextures = static_cast<int32_t*>(
        MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(m_numBitmaps), __FILE__, __LINE__, true));
    m_numTextures = m_numBitmaps;
    for (int i = 0; i < m_numBitmaps; ++i) {
        m_pTextures[i] = GR_Texture_Create_Direct(m_ppBitmaps[i]);
        if (m_preload && m_pTextures[i] >= 0) GR_Texture_Preload(m_pTextures[i]);
    }
}

void CSprite::InitLocalTPE()
{
    // Sprites that share entries are left as they are, because their entries belong to the data
    // file.
    if (SharesEntries()) return;
    FreeLocalTPE();
    m_ppTPE = nullptr;
    m_numLocalTPE = 0;
    if (m_numBitmaps <= 0) return;
    // Each entry covers its whole bitmap from (0,0) and names texture i, or -1 when there are
    // fewer textures than bitmaps. This is why InitTexture must run first. A null bitmap gets a
    // 0x0 entry.
    m_ppTPE = GrowArray<VXTPageEntry>(nullptr, m_numBitmaps);
    for (int i = 0; i < m_numBitmaps; ++i) {
        const CBitmap32* b = m_ppBitmaps[i];
        const auto w = static_cast<int16_t>(b != nullptr ? b->GetWidth() : 0);
        const auto h = static_cast<int16_t>(b != nullptr ? b->GetHeight() : 0);
        const auto tex = static_cast<int16_t>(i < m_numTextures ? m_pTextures[i] : -1);
        m_ppTPE[i] = NewEntry({0, 0, w, h, 0, 0, w, h, w, h, tex});
    }
    // Marks the entries as the sprite's own, as opposed to shared data-file entries.
    m_localTPE = true;
    m_numLocalTPE = m_numBitmaps;
}

void CSprite::RebuildFromBitmaps()
{
    // Order matters: textures are made from the bitmaps, entries refer to those textures, and the
    // box and mask are computed last from the bitmaps.
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

// ---- Loaders ----

void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool keepAlpha)
{
    // Only the loader's first image is used, and the whole strip is sliced from it.
    IBitmap* image = loader->Create(0);
    Clear();
    m_transparent = removeBackground;
    m_smooth = smooth;
    // Clamping to at least one frame keeps the width division below from dividing by zero.
    m_numb = std::max(frames, 1);
    if (image == nullptr) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        // On failure the sprite is left cleared, with no frames and no bitmaps.
        m_numb = 0;
        return;
    }
    // Integer division drops leftover columns. A 100-pixel image in 3 frames gives three 33-pixel
    // frames, and column 99 is unused.
    const int frameWidth = image->GetWidth() / m_numb;
    m_width = frameWidth;
    m_height = image->GetHeight();
    // With keepAlpha the image's alpha is kept, and removeBackground and smooth are not applied.
    auto* whole = keepAlpha ? new CBitmap32(image, false, false, true)
                            : new CBitmap32(image, removeBackground, smooth, false);
    m_ppBitmaps = GrowArray<CBitmap32>(nullptr, m_numb);
    // Frame i is the column range starting at i*frameWidth, taken at full height from the combined
    // bitmap, which is deleted after slicing.
    for (int i = 0; i < m_numb; ++i) m_ppBitmaps[i] = new CBitmap32(whole, i * frameWidth, 0, frameWidth, m_height);
    m_numBitmaps = m_numb;
    delete whole;
    delete image;
}

// Makes one bitmap per loader frame. The frames argument and keepAlpha play no part here.
void CSprite::LoadFromAnimation(IBitmapLoader* loader, bool removeBackground, bool smooth)
{
    Clear();
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_numb = loader->GetFrameCount();
    // At least one slot is allocated, so a loader with zero frames still leaves an array.
    m_ppBitmaps = GrowArray<CBitmap32>(nullptr, std::max(m_numb, 1));
    for (int i = 0; i < m_numb; ++i) {
        IBitmap* image = loader->Create(i);
        // A frame that fails to decode is skipped, yet it still counts in m_numBitmaps below. The
        // sprite's size comes from frame 0 only.
        if (image == nullptr) continue;
        if (i == 0) m_width = image->GetWidth(), m_height = image->GetHeight();
        m_ppBitmaps[i] = new CBitmap32(image, removeBackground, smooth, false);
        delete image;
    }
    m_numBitmaps = m_numb;
}

bool CSprite::LoadFromData(const uint8_t* pixels, int width, int height, int frames, bool precise,
                           bool removeBackground, bool smooth, int xorig, int yorig, bool keepAlpha)
{
    // Refuses a missing pixel block or any dimension that is zero or less.
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // A strip of more frames than columns would be frames of no width, as many as the script asks.
    if (frames > width) {
        dbg_csol->Output("Sprite strip of %d frames is wider than its image (%d pixels)\n", frames, width);
        return false;
    }
    // The loader decides between the animated path and the strip path. Both paths call Clear, so
    // the settings below must come after loading.
    IBitmapLoader* loader = IBitmapLoader::Create(const_cast<uint8_t*>(pixels), width, height);
    if (loader->Animated()) LoadFromAnimation(loader, removeBackground, smooth);
    else LoadStrip(loader, removeBackground, smooth, frames, keepAlpha);
    delete loader;
    m_bboxmode = 0;
    // Always preloads here; the preload flag that LoadFromFile receives does not reach this point.
    m_preload = true;
    m_colcheck = precise ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
    m_xorigin = xorig;
    m_yorigin = yorig;
    RebuildFromBitmaps();
    return true;
}

namespace {

// Decodes with the reader, loads the pixels into the sprite and lets the reader's block go.
template <typename Read, typename Release>
bool LoadDecoded(CSprite* sprite, Read&& read, Release&& release, int frames, bool precise, bool removeBackground,
                 bool smooth, int xorig, int yorig, bool keepAlpha)
{
    int width = 0, height = 0;
    // The decoded block has to stay alive until LoadFromData has turned it into bitmaps. release
    // runs only when read succeeded.
    uint8_t* pixels = read(&width, &height);
    if (pixels == nullptr) return false;
    const bool made = sprite->LoadFromData(pixels, width, height, frames, precise, removeBackground, smooth, xorig,
                                           yorig, keepAlpha);
    release(pixels);
    return made;
}

}  // namespace

bool CSprite::LoadFromPNGData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                              bool smooth, int xorig, int yorig, bool keepAlpha)
{
    // The PNG release ignores the pointer because FreePNGFile takes no argument.
    return LoadDecoded(
        this, [&](int* w, int* h) { return ReadPNGFile(data, length, w, h, false); }, [](uint8_t*) { FreePNGFile(); },
        frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
}

bool CSprite::LoadFromGIFData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                              bool smooth, int xorig, int yorig, bool keepAlpha)
{
    return LoadDecoded(
        this, [&](int* w, int* h) { return ReadGIFFile(data, length, w, h, false, false); },
        [](uint8_t* p) { FreeGIFFile(p); }, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
}

bool CSprite::LoadFromJPEGData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                               bool smooth, int xorig, int yorig, bool keepAlpha)
{
    return LoadDecoded(
        this, [&](int* w, int* h) { return ReadJPEGFile(data, length, w, h, false); },
        [](uint8_t* p) { FreeJPEGFile(p); }, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
}

namespace {

// Decodes encoded image bytes into the sprite by their first bytes; false for anything else.
bool LoadEncoded(CSprite* sprite, const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                 bool smooth, int xorig, int yorig, bool keepAlpha)
{
    // The decoder is chosen from the data's leading bytes; the file name's extension is not
    // consulted.
    switch (SniffImage(data, length)) {
    case ImageKind::PNG:
        return sprite->LoadFromPNGData(data, length, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    case ImageKind::GIF:
        return sprite->LoadFromGIFData(data, length, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    case ImageKind::JPEG:
        return sprite->LoadFromJPEGData(data, length, frames, precise, removeBackground, smooth, xorig, yorig,
                                        keepAlpha);
    case ImageKind::None: break;
    }
    return false;
}

}  // namespace

bool CSprite::LoadSkeleton(const char* path, int xorig, int yorig)
{
    // The skeleton is built before Clear, so a failed load leaves the sprite's current contents
    // untouched.
    auto* skeleton = new CSkeletonSprite(path, -1);
    if (!skeleton->HasData()) {
        delete skeleton;
        return false;
    }
    Clear();
    m_kind = SPRITE_KIND_SKELETON;
    // A skeleton sprite has a fixed frame count and no bitmaps or textures. Its size is set only
    // when the skeleton reports one.
    m_numb = kSkeletonFrameCount;
    m_pSkeletonSprite = skeleton;
    int width = 0, height = 0;
    if (skeleton->GetSkeletonSpriteSize(&width, &height)) m_width = width, m_height = height;
    m_xorigin = xorig;
    m_yorigin = yorig;
    return true;
}

bool CSprite::LoadFromFile(const char* path, int frames, bool precise, bool removeBackground, bool smooth,
                           bool /*preload*/, int xorig, int yorig, bool keepAlpha)
{
    if (path == nullptr) return false;
    // A ".json" path is tried as a skeleton first. If that fails, the same file falls through to
    // image decoding below.
    if (std::strlen(path) > 4 && EndsWith(path, ".json") && LoadSkeleton(path, xorig, yorig)) return true;
    int length = 0;
    // The save area is searched before the bundle. The read block is freed whether or not decoding
    // succeeds.
    uint8_t* data = LoadSave::ReadSaveFile(path, &length);
    if (data == nullptr) data = LoadSave::ReadBundleFile(path, &length);
    if (data == nullptr) return false;
    const bool made = LoadEncoded(this, data, length, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    MemoryManager::Free(data);
    return made;
}

// ---- Copies and edits ----

bool CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                               int xorig, int yorig, bool keepAlpha)
{
    if (bitmap == nullptr) return false;
    // The name and index are saved around Clear and put back afterwards, so the table slot keeps
    // its identity.
    const char* name = m_pName;
    const int index = m_index;
    Clear();
    m_pName = name;
    m_index = index;
    m_numb = 1;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    m_bboxmode = 0;
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_preload = preload;
    m_colcheck = precise ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
    m_xorigin = xorig;
    m_yorigin = yorig;
    m_ppBitmaps = GrowArray<CBitmap32>(nullptr, 1);
    // The result is a single frame that is the bitmap's own size.
    m_ppBitmaps[0] = new CBitmap32(bitmap, removeBackground, smooth, keepAlpha);
    m_numBitmaps = 1;
    RebuildFromBitmaps();
    return true;
}

void CSprite::AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha)
{
    if (bitmap == nullptr) return;
    // The first frame added to an empty sprite sets the size, and every later frame is stretched
    // to that size.
    if (m_numb <= 0) m_width = bitmap->GetWidth(), m_height = bitmap->GetHeight();
    m_ppBitmaps = GrowArray(m_ppBitmaps, m_numBitmaps + 1);
    m_ppBitmaps[m_numBitmaps] = new CBitmap32(bitmap, removeBackground, smooth, keepAlpha);
    // The stretch uses the new slot before the post-increment moves the count past it.
    m_ppBitmaps[m_numBitmaps++]->Stretch(m_width, m_height);
    m_numb = m_numBitmaps;
    RebuildFromBitmaps();
}

void CSprite::AddFromSprite(CSprite* source)
{
    if (source == nullptr) return;
    // An empty destination takes the source's size, and the added frames are stretched to it.
    if (m_numb <= 0) m_width = source->m_width, m_height = source->m_height;
    if (SharesEntries()) {
        VXErrorC("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return;
    }
    // A destination whose frames live only in its textures gets bitmaps first, so that every frame
    // is handled the one way.
    if (m_numBitmaps < m_numb && !GenerateBitmapData()) {
        dbg_csol->Output("CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n", source->m_index);
        return;
    }
    // Each source frame becomes a bitmap of the destination's own. A null read-back becomes a
    // blank bitmap filled with 0, an owned read-back is taken over directly, and a stored bitmap
    // is copied so the source keeps its own.
    const int added = source->m_numb;
    // std::max keeps a negative source count from shrinking the array.
    m_ppBitmaps = GrowArray(m_ppBitmaps, m_numBitmaps + std::max(added, 0));
    for (int i = 0; i < added; ++i) {
        bool owned = false;
        CBitmap32* b = source->FrameBitmapOrReadBack(i, &owned);
        CBitmap32* frame = b == nullptr ? new CBitmap32(m_width, m_height, 0u) : owned ? b : new CBitmap32(b);
        frame->Stretch(m_width, m_height);
        m_ppBitmaps[m_numBitmaps++] = frame;
    }
    m_numb = m_numBitmaps;
    RebuildFromBitmaps();
}

void CSprite::SetAlphaFromSprite(CSprite* source)
{
    // A source with no frames has no alpha to give, so nothing changes.
    if (source == nullptr || source->m_numb <= 0) return;
    if (SharesEntries()) {
        VXErrorC("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->SharesEntries()) {
        VXErrorC("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    // Frames that live only in textures are read back; a frame that cannot be read is left alone.
    if (m_numBitmaps < m_numb) GenerateBitmapData();
    for (int i = 0; i < m_numBitmaps; ++i) {
        bool owned = false;
        // Source frames repeat in a cycle. A 5-frame destination and a 2-frame source use source
        // frames 0, 1, 0, 1, 0. Owned read-backs are deleted on each pass.
        CBitmap32* alpha = source->FrameBitmapOrReadBack(i % source->m_numb, &owned);
        if (m_ppBitmaps[i] != nullptr) m_ppBitmaps[i]->SetAlphaFromBitmap(alpha);
        if (owned) delete alpha;
    }
    // Textures and entries are rebuilt from the changed bitmaps, but the bounding box and mask are
    // not recomputed.
    InitTexture();
    InitLocalTPE();
}

void CSprite::Assign(const CSprite* source)
{
    // Only bitmap sprites are copied, so a skeleton source leaves the destination unchanged. The
    // name and index survive Clear as in CreateFromBitmap.
    if (source == nullptr || source->m_kind != SPRITE_KIND_BITMAP) return;
    const char* name = m_pName;
    const int index = m_index;
    Clear();
    m_pName = name;
    m_index = index;
    m_width = source->m_width;
    m_height = source->m_height;
    // The bounding box is copied rather than recomputed, because the texture-only and shared cases
    // have no bitmaps to measure.
    std::copy(std::begin(source->m_bbox), std::end(source->m_bbox), m_bbox);
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxmode = source->m_bboxmode;
    m_colcheck = source->m_colcheck;
    m_xorigin = source->m_xorigin;
    m_yorigin = source->m_yorigin;
    m_numb = source->m_numb;
    m_cullRadius = source->m_cullRadius;
    m_fromDataFile = source->m_fromDataFile;
    if (source->SharesEntries()) {
        // The entries stay in the data file; the array of pointers to them is the copy's own, so
        // deleting the source leaves the copy drawable.
        m_ppTPE = GrowArray<VXTPageEntry>(nullptr, std::max(m_numb, 1));
        std::copy(source->m_ppTPE, source->m_ppTPE + m_numb, m_ppTPE);
        m_ownsTPEArray = true;
        // The masks are the data file's masks, referred to by pointer rather than copied.
        m_pMaskBase = source->m_pMaskBase;
        m_maskCount = source->m_maskCount;
        m_sepMasks = source->m_sepMasks;
    } else if (source->m_localTPE && source->m_numBitmaps == 0) {
        m_numTextures = source->m_numTextures;
        m_pTextures = static_cast<int32_t*>(MemoryManager::Alloc(
            sizeof(int32_t) * static_cast<size_t>(std::max(m_numTextures, 1)), __FILE__, __LINE__, true));
        for (int i = 0; i < m_numTextures; ++i) m_pTextures[i] = CopyTexture(source->m_pTextures[i]);
        m_ppTPE = GrowArray<VXTPageEntry>(nullptr, std::max(source->m_numLocalTPE, 1));
        for (int i = 0; i < source->m_numLocalTPE; ++i) {
            VXTPageEntry e = *source->m_ppTPE[i];
            // For example, source textures {7, 9} copied as {12, 13} turn an entry that names 9
            // into one that names 13. An entry whose texture is not in the source's list gets -1
            // and a message.
            const int* at = std::find(source->m_pTextures, source->m_pTextures + source->m_numTextures, e.tp);
            if (at == source->m_pTextures + source->m_numTextures) {
                dbg_csol->Output("CSprite::Assign() Error duplicating TPE data for sprite %d\n", source->m_index);
                e.tp = -1;
            } else {
                e.tp = static_cast<int16_t>(m_pTextures[at - source->m_pTextures]);
            }
            m_ppTPE[i] = NewEntry(e);
        }
        m_numLocalTPE = source->m_numLocalTPE;
        m_localTPE = true;
    } else {
        // Bitmaps are deep-copied, and null slots stay null. Textures and entries are then made
        // from the copies.
        if (source->m_numBitmaps > 0) {
            m_ppBitmaps = GrowArray<CBitmap32>(nullptr, source->m_numBitmaps);
            for (int i = 0; i < source->m_numBitmaps; ++i)
                m_ppBitmaps[i] = source->m_ppBitmaps[i] != nullptr ? new CBitmap32(source->m_ppBitmaps[i]) : nullptr;
            m_numBitmaps = source->m_numBitmaps;
        }
        InitTexture();
        InitLocalTPE();
    }
    CreateMask();
    // The nine-slice data is copied, so the two sprites do not share it.
    if (source->m_pNineSlice != nullptr) Sprite_SetNineSliceData(this, NineSlice_Copy(source->m_pNineSlice));
}

// ---- The table ----

namespace {

// The value every download handler in this file returns, on success and on failure alike.
constexpr int kImageLoadedEvent = 60;
// Side of the square placeholder image. The circle drawn in it is centred at half this side, with
// a radius of half the side.
constexpr int kPlaceholderSize = 64;

// What a download was asked to become: option bits 1 precise, 2 remove background, 4 smooth, 8 preload.
struct SSpriteURLRequest {
    // Filled in by StartDownload or CreateSpriteAsync and read back by the handlers through the
    // request's user data.
    int32_t index, frames, xorig, yorig, options;
};

int SpriteDownloaded(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    return ASYNCFunc_SpriteAdd(request, userData, mapOut);
}

// The request data is made here and deleted by ASYNCFunc_SpriteCleanup, which is passed as the
// cleanup. placeholder picks the handler that runs when the download ends.
void StartDownload(const char* url, int index, int frames, int xorig, int yorig, int options, bool placeholder)
{
    auto* r = new SSpriteURLRequest{index, frames, xorig, yorig, options};
    LoadSave::HTTP_Get(url, 0, placeholder ? ASYNCFunc_SpriteAddOrCreatePlaceholder : SpriteDownloaded,
             ASYNCFunc_SpriteCleanup, r);
}

// For example, precise and smooth alone give 1 | 4 = 5.
int Options(bool precise, bool removeBackground, bool smooth, bool preload)
{
    return int(precise) | 2 * int(removeBackground) | 4 * int(smooth) | 8 * int(preload);
}

// A path counts as found in either the save area or the bundle, the same two places LoadFromFile
// reads from.
bool FileFound(const char* path)
{
    return LoadSave::SaveFileExists(path) || LoadSave::BundleFileExists(path);
}

}  // namespace

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    const auto* r = static_cast<const SSpriteURLRequest*>(userData);
    const bool arrived = !request->m_Failed && request->m_pBuffer != nullptr && request->m_Received > 0;
    const char* url = request->m_pURL != nullptr ? request->m_pURL : "";
    *mapOut = CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(r->index), nullptr, "http_status",
                          static_cast<double>(request->m_HttpStatus), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
    CSprite* sprite = Sprite_Data(r->index);
    // The sprite is loaded only for status 200 with a non-empty buffer and an existing slot.
    if (request->m_HttpStatus != 200 || !arrived || sprite == nullptr) return kImageLoadedEvent;
    const bool remove = (r->options & 2) != 0;
    // keepAlpha is the inverse of remove background, as in Sprite_Add.
    if (!LoadEncoded(sprite, request->m_pBuffer, request->m_Received, r->frames, (r->options & 1) != 0, remove,
                     (r->options & 4) != 0, r->xorig, r->yorig, !remove))
        dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", url);
    // Even when decoding fails, the slot's index and name are set again and the slot is marked
    // dirty.
    sprite->m_index = r->index;
    sprite->m_pName = g_SpriteTable.m_pNames[r->index];
    MarkDirty(r->index);
    return kImageLoadedEvent;
}

void* CreateSpriteAsync(int* index, int xorig, int yorig, int frames, int options)
{
    // Reserves an empty slot and returns request data of the same type the download handlers read.
    const int slot = Sprite_AddEmpty();
    if (index != nullptr) *index = slot;
    return new SSpriteURLRequest{slot, frames, xorig, yorig, options};
}

int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    // Any status other than 200 gets a placeholder, including failed requests. A 200 with no data
    // goes through ASYNCFunc_SpriteAdd, which then loads nothing.
    if (request->m_HttpStatus == 200) return ASYNCFunc_SpriteAdd(request, userData, mapOut);
    Sprite_CreatePlaceholder(static_cast<const SSpriteURLRequest*>(userData)->index);
    return kImageLoadedEvent;
}

void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SSpriteURLRequest*>(request->m_pUserData);
    // Clearing the pointer means a second cleanup of the same request deletes nothing.
    request->m_pUserData = nullptr;
}

int Sprite_CreatePlaceholder(int index)
{
    const int surface = GR_Surface_Create(kPlaceholderSize, kPlaceholderSize, -1, 6);
    if (surface < 0) return -1;
    // If the surface cannot become the draw target, it is freed and no placeholder is made.
    if (!VXQSL_surface_set_target_ext(0, surface)) {
        GR_Surface_Free(surface, false);
        return -1;
    }
    GR_Draw_Circle(32.0f, 32.0f, 32.0f, false);
    // The image is taken while the surface is still the target. The target is reset and the
    // surface freed afterwards, whatever the result.
    IBitmap* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, kPlaceholderSize, kPlaceholderSize);
    if (bitmap != nullptr) {
        // The placeholder is precise, has its background removed and is smoothed, with no preload
        // and its origin at (0, 0).
        if (CSprite* sprite = Sprite_Data(index)) sprite->CreateFromBitmap(bitmap, true, true, true, false, 0, 0, false);
        delete bitmap;
    }
    VXQSL_surface_reset_target();
    GR_Surface_Free(surface, false);
    // Returns the index even when the screenshot failed and the sprite was left unchanged.
    return index;
}

int Sprite_Add(const char* path, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xorig, int yorig, bool placeholder)
{
    if (path == nullptr) return -1;
    if (IsURL(path)) {
        // For a URL, the slot is appended and returned at once, before the download completes; the
        // handler fills it in later.
        const int index = Sprite_AppendSlot(nullptr);
        StartDownload(path, index, frames, xorig, yorig, Options(precise, removeBackground, smooth, preload),
                      placeholder);
        Sprite_EnterName(index);
        return index;
    }
    // Existence is checked before a slot is appended, so a missing file uses up no slot.
    if (!FileFound(path)) return -1;
    const int index = Sprite_AppendSlot(nullptr);
    CSprite* sprite = Sprite_Data(index);
    // ".vxs" files have their own loader. Other files keep alpha unless the background is removed.
    const bool loaded = EndsWith(path, ".vxs") ? sprite->LoadFromVXSFile(path, xorig, yorig)
                                               : sprite->LoadFromFile(path, frames, precise, removeBackground, smooth,
                                                                      preload, xorig, yorig, !removeBackground);
    if (!loaded) {
        // A failed load gives the just-appended slot back.
        Sprite_GiveBackLastSlot();
        return -1;
    }
    sprite->m_index = index;
    sprite->m_pName = g_SpriteTable.m_pNames[index];
    Sprite_EnterName(index);
    return index;
}

bool Sprite_Replace(int index, const char* path, int frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int xorig, int yorig)
{
    if (index < 0 || index >= Sprite_Number() || path == nullptr) return false;
    if (IsURL(path)) {
        // For a URL, false is returned at once, although the download may still fill the slot
        // later.
        Sprite_SlotSprite(index);
        StartDownload(path, index, frames, xorig, yorig, Options(precise, removeBackground, smooth, preload), false);
        return false;
    }
    if (!FileFound(path)) return false;
    CSprite* sprite = Sprite_SlotSprite(index);
    const bool loaded =
        sprite->LoadFromFile(path, frames, precise, removeBackground, smooth, preload, xorig, yorig, !removeBackground);
    // The index and name are set again and the slot is marked dirty even when loading failed; the
    // load's result is what gets returned.
    sprite->m_index = index;
    sprite->m_pName = g_SpriteTable.m_pNames[index];
    Sprite_EnterName(index);
    MarkDirty(index);
    return loaded;
}

int Sprite_Duplicate(int index)
{
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    const int copy = Sprite_AppendSlot(nullptr);
    Sprite_EnterName(copy);
    CSprite* sprite = Sprite_Data(copy);
    sprite->Assign(source);
    // A copy whose frames live only in textures or shared entries gets bitmaps of its own and
    // local textures. If the read-back fails, the copy keeps what Assign gave it.
    if (sprite->m_numBitmaps == 0 && sprite->m_numb > 0 && sprite->GenerateBitmapData()) {
        // Data-file frames may be stored smaller than they draw: the new entries keep that scale.
        std::vector<VXTPageEntry> kept;
        if (sprite->m_ppTPE != nullptr)
            for (int f = 0; f < sprite->m_numb; ++f)
                kept.push_back(sprite->m_ppTPE[f] != nullptr ? *sprite->m_ppTPE[f] : VXTPageEntry{});
        if (sprite->SharesEntries()) {
            // Only an array the copy owns is freed; the shared entries themselves are left alone.
            if (sprite->m_ownsTPEArray) MemoryManager::Free(sprite->m_ppTPE);
            sprite->m_ppTPE = nullptr;
            sprite->m_ownsTPEArray = false;
        }
        sprite->InitTexture();
        sprite->InitLocalTPE();
        for (int f = 0; f < static_cast<int>(kept.size()) && f < sprite->m_numLocalTPE; ++f) {
            // The scale is the whole-number ratio of the old crop width to the stored width, at
            // least 1. For example, w 32 and CropWidth 64 give k 2, so a new 32-pixel entry draws
            // 64 wide.
            const int k = kept[f].w > 0 ? std::max(kept[f].CropWidth / kept[f].w, 1) : 1;
            VXTPageEntry* e = sprite->m_ppTPE[f];
            e->CropWidth = static_cast<int16_t>(e->CropWidth * k);
            e->CropHeight = static_cast<int16_t>(e->CropHeight * k);
            e->ow = e->CropWidth;
            e->oh = e->CropHeight;
        }
        // The data-file masks are no longer referred to, and the sprite counts as no longer coming
        // from the data file.
        sprite->m_pMaskBase = nullptr;
        sprite->m_maskCount = 0;
        sprite->m_fromDataFile = false;
    }
    sprite->m_index = copy;
    sprite->m_pName = g_SpriteTable.m_pNames[copy];
    return copy;
}

bool Sprite_Assign(int destination, int source)
{
    const CSprite* from = Sprite_Data(source);
    if (from == nullptr || destination < 0 || destination >= Sprite_Number()) return false;
    CSprite* to = Sprite_SlotSprite(destination);
    // Assign starts by clearing the destination, so assigning a sprite to itself would wipe the
    // source. That case is skipped.
    if (to != from) to->Assign(from);
    to->m_index = destination;
    to->m_pName = g_SpriteTable.m_pNames[destination];
    return true;
}
