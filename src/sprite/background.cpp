/*
 * Keeps the table of background images and draws them. A background either points at a
 * texture-page entry inside the data file, which it does not own, or owns a bitmap, a texture id
 * and a page entry that InitLocalTPE builds for that texture. Every draw call passes the entry
 * when there is one, otherwise the texture id. The table holds parallel slot and name arrays that
 * Resize grows together and Background_Init frees. Run-time images come from save or bundle files,
 * or from HTTP downloads whose callback fills the slot later and reports the result as a map.
 */
#include "sprite/background.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/draw_color.h"
#include "draw/tpage_quads.h"
#include "buffer/load_save.h"
#include "ds/ds_services.h"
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

namespace {

// Draw and DrawGeneral take angles in degrees; multiplying by this converts them to radians for
// the texture calls.
constexpr float kDegToRad = 3.1415927f / 180.0f;
// Words before the tileset fields, which newer files add from record version 2 on.
constexpr size_t kOldRecordSize = 20;
// A record whose version word is below this ends at that word. From this version on, the full
// VXBackground follows, and the tile ids come after it.
constexpr int32_t kTilesetVersion = 2;

// slots and names both hold count entries. A slot can be null, after a deletion or a zero offset
// in the chunk, and its name is then null too. A live slot can also have a null name when
// Background_Assign or SlotBackground fills an empty slot.
struct SBackgroundTable {
    int32_t count = 0;
    CBackground** slots = nullptr;
    char** names = nullptr;
} g_Backgrounds;

// The length includes the terminator, so the copy is a complete C string. text must not be null.
// The copy is released by FreeNames or Background_Delete.
char* CopyText(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    return copy;
}

// Deleting each background runs its destructor, which frees its bitmap, owned entry and texture.
// count is left as it is because FreeNames still needs it to walk the names.
void FreeSlots()
{
    for (int i = 0; i < g_Backgrounds.count; ++i) {
        delete g_Backgrounds.slots[i];
        g_Backgrounds.slots[i] = nullptr;
    }
    MemoryManager::Free(g_Backgrounds.slots);
    g_Backgrounds.slots = nullptr;
}

// names can still be null if no slot was ever allocated.
void FreeNames()
{
    if (g_Backgrounds.names == nullptr) return;
    for (int i = 0; i < g_Backgrounds.count; ++i) MemoryManager::Free(g_Backgrounds.names[i]);
    MemoryManager::Free(g_Backgrounds.names);
    g_Backgrounds.names = nullptr;
}

// Both arrays are reallocated to the same length, and only entries past the old count are nulled.
// For example, going from 3 to 4 nulls index 3 and keeps 0 to 2.
void Resize(int count)
{
    const size_t n = static_cast<size_t>(count);
    g_Backgrounds.slots = static_cast<CBackground**>(
        MemoryManager::ReAlloc(g_Backgrounds.slots, sizeof(CBackground*) * n, __FILE__, __LINE__, true));
    g_Backgrounds.names =
        static_cast<char**>(MemoryManager::ReAlloc(g_Backgrounds.names, sizeof(char*) * n, __FILE__, __LINE__, true));
    for (int i = g_Backgrounds.count; i < count; ++i) {
        g_Backgrounds.slots[i] = nullptr;
        g_Backgrounds.names[i] = nullptr;
    }
    g_Backgrounds.count = count;
}

// Appends a slot holding `background`, named after its index.
int Append(CBackground* background)
{
    // The new index is the old count. With 5 slots, the new background lands at index 5 and is
    // named "__newbackground5".
    const int index = g_Backgrounds.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    g_Backgrounds.slots[index] = background;
    g_Backgrounds.names[index] = CopyText(name);
    return index;
}

// Any detail longer than the 256-byte buffer is truncated. Returning false lets callers write
// `return Damaged(...)`.
template <typename... A> bool Damaged(const char* name, const char* format, A... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    LoadError("background %s is damaged: %s", name, text);
    return false;
}

}  // namespace

// ---- CBackground ----

CBackground::~CBackground()
{
    // Clear frees the bitmap, an owned entry and the texture.
    Clear();
}

// -1 marks "no texture", so a second call frees nothing.
void CBackground::FreeTexture()
{
    if (m_TextureId >= 0) GR_Texture_Free(m_TextureId);
    m_TextureId = -1;
}

// The page entry is freed only when InitLocalTPE allocated it; an entry inside the data file is
// only dropped. m_pTileIds points into the record and is never freed. m_pName is left as it is.
void CBackground::Clear()
{
    delete m_pBitmap;
    m_pBitmap = nullptr;
    if (m_OwnsTPE) MemoryManager::Free(m_pTPE);
    m_pTPE = nullptr;
    m_OwnsTPE = false;
    FreeTexture();
    m_Width = m_Height = 0;
    m_Transparent = m_Smooth = m_Preload = false;
    m_TileWidth = m_TileHeight = m_HSep = m_VSep = m_TileColumns = m_FramesPerTile = m_TileCount = 0;
    m_FrameLength = 0;
    m_pTileIds = nullptr;
}

// The first kOldRecordSize bytes are always read. The version word and tileset fields are read
// only when g_isOstrel is set, and each read is checked against the data file's bounds first. Any
// failure reports through Damaged and returns false.
bool CBackground::LoadFromChunk(const uint8_t* record, const char* name)
{
    Clear();
    m_pName = name;
    const WadSpan wad = Wad();
    // The record's offset within the data file, used for all bounds checks below.
    const uint64_t at = wad.OffsetOf(record);
    if (!wad.Contains(at, kOldRecordSize)) return Damaged(name, "its record runs past the end of the data file");
    VXBackground r{};
    // Only the old fields are copied; the rest of r stays zero from the value-initialisation.
    std::memcpy(&r, record, kOldRecordSize);
    if (r.m_tpe != 0) {
        // At returns null when the entry would not fit inside the file.
        uint8_t* entry = wad.At(r.m_tpe, sizeof(VXTPageEntry));
        if (entry == nullptr)
            return Damaged(name, "its texture-page entry (offset %u) lies outside the data file", r.m_tpe);
        // Entries are read in place as 16-bit fields.
        if ((r.m_tpe & 1) != 0)
            return Damaged(name, "its texture-page entry (offset %u) is not 2-byte aligned", r.m_tpe);
        m_pTPE = reinterpret_cast<VXTPageEntry*>(entry);
        // The size comes from the entry's ow and oh fields; with no entry it stays 0 from Clear.
        m_Width = m_pTPE->ow;
        m_Height = m_pTPE->oh;
    }
    m_Transparent = r.m_transparent != 0;
    m_Smooth = r.m_smooth != 0;
    m_Preload = r.m_preload != 0;
    // Without g_isOstrel the record has no version word, so the tileset fields stay zero.
    if (!g_isOstrel) return true;
    if (!wad.Contains(at, kOldRecordSize + 4)) return Damaged(name, "its version runs past the end of the data file");
    std::memcpy(&r.m_version, record + kOldRecordSize, 4);
    // An older record has no tileset, so the tile fields keep the zeros Clear set.
    if (r.m_version < kTilesetVersion) return true;
    if (!wad.Contains(at, sizeof r)) return Damaged(name, "its tileset fields run past the end of the data file");
    // The whole record is copied again now that it is known to fit.
    std::memcpy(&r, record, sizeof r);
    if (r.m_tileCount < 0 || r.m_framesPerTile < 0)
        return Damaged(name, "it has a negative tile count (%d) or frames per tile (%d)", r.m_tileCount,
                       r.m_framesPerTile);
    // The product is taken in 64 bits. Both counts are non-negative 32-bit values, so even times 4
    // it stays below 2^64. For example, 3 tiles of 2 frames need 24 bytes after the struct.
    const uint64_t ids = static_cast<uint64_t>(r.m_tileCount) * static_cast<uint64_t>(r.m_framesPerTile);
    if (!wad.Contains(at + sizeof r, ids * 4))
        return Damaged(name, "its %d tiles of %d frames run past the end of the data file", r.m_tileCount,
                       r.m_framesPerTile);
    m_TileWidth = r.m_tileWidth;
    m_TileHeight = r.m_tileHeight;
    m_HSep = r.m_hsep;
    m_VSep = r.m_vsep;
    m_TileColumns = r.m_tileColumns;
    m_FramesPerTile = r.m_framesPerTile;
    m_TileCount = r.m_tileCount;
    m_FrameLength = r.m_frameLength;
    // The ids are read in place, not copied, so they live only as long as the data file's memory.
    m_pTileIds = reinterpret_cast<const uint32_t*>(record + sizeof r);
    return true;
}

// An entry inside the data file is left untouched. Otherwise an entry is allocated once and
// refilled on each call: the whole image at the origin, sized from the bitmap if there is one,
// else from m_Width and m_Height, and drawing from m_TextureId.
void CBackground::InitLocalTPE()
{
    if (m_pTPE != nullptr && !m_OwnsTPE) return;
    if (m_pTPE == nullptr)
        m_pTPE = static_cast<VXTPageEntry*>(MemoryManager::Alloc(sizeof(VXTPageEntry), __FILE__, __LINE__, true));
    const auto w = static_cast<int16_t>(m_pBitmap != nullptr ? m_pBitmap->GetWidth() : m_Width);
    const auto h = static_cast<int16_t>(m_pBitmap != nullptr ? m_pBitmap->GetHeight() : m_Height);
    *m_pTPE = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_TextureId)};
    m_OwnsTPE = true;
}

// Makes a deep copy. The source's bitmap is duplicated and given a new texture, and the display
// flags are copied. The tileset fields and the name are not copied.
void CBackground::Assign(const CBackground* source)
{
    Clear();
    if (source == nullptr) return;
    m_Width = source->m_Width;
    m_Height = source->m_Height;
    m_Transparent = source->m_Transparent;
    m_Smooth = source->m_Smooth;
    m_Preload = source->m_Preload;
    if (source->m_pBitmap != nullptr) {
        m_pBitmap = new CBitmap32(source->m_pBitmap);
        InitTexture();
    }
    // A data-file entry is shared, not owned, so Clear on either background never frees it.
    if (source->m_pTPE != nullptr && !source->m_OwnsTPE) m_pTPE = source->m_pTPE;
    // A source with an entry of its own draws from its texture; an empty source stays empty.
    else if (source->m_pTPE != nullptr || m_pBitmap != nullptr) InitLocalTPE();
}

// Freeing first keeps a re-created texture from leaking the old id. Preloading is requested only
// when creation returned a valid id.
void CBackground::InitTexture()
{
    FreeTexture();
    m_TextureId = GR_Texture_Create_Direct(m_pBitmap);
    if (m_Preload && m_TextureId >= 0) GR_Texture_Preload(m_TextureId);
}

// Always returns true for a non-null bitmap, even when the size is clamped.
bool CBackground::CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    // A data-file entry is dropped too: the new image draws from its own texture.
    Clear();
    if (bitmap == nullptr) return false;
    m_Transparent = transparent, m_Smooth = smooth, m_Preload = preload;
    m_Width = bitmap->GetWidth();
    m_Height = bitmap->GetHeight();
    const int limit = Graphics::GetMaxTextureSize();
    // Above the limit the source pixels are dropped. For example, with a limit of 4096, a 5000×300
    // image becomes a plain 4096×300 bitmap filled with one fixed colour.
    if (limit > 0 && (m_Width > limit || m_Height > limit)) {
        dbg_csol->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
        m_Width = std::min(m_Width, limit);
        m_Height = std::min(m_Height, limit);
        m_pBitmap = new CBitmap32(m_Width, m_Height, 0x0000FFu);
    } else {
        m_pBitmap = new CBitmap32(bitmap, transparent, smooth, keepAlpha);
    }
    InitTexture();
    InitLocalTPE();
    return true;
}

// Rebuilds a CPU-side bitmap from the texture page the entry points at. The entry's rectangle is
// copied into a blank image of the original size, at the entry's offset, and the background then
// switches to its own texture and entry. If a bitmap already exists, it returns true at once.
bool CBackground::GenerateBitmapData()
{
    if (m_pBitmap != nullptr) return true;
    if (m_pTPE == nullptr) return false;
    TextureTableEntry* page = GR_Texture_Get_NoLoad(m_pTPE->tp);
    if (page == nullptr) {
        VXErrorC("GenerateBitmapData() - texture not found");
        return false;
    }
    if (page->texture == nullptr) {
        VXErrorC("GenerateBitmapData() - texture not loaded");
        return false;
    }
    if (page->texture->format != eTextureFormat_A8R8G8B8) {
        VXError("GenerateBitmapData() - can't use texture with format %s, must be %s",
                GetSurfaceFormatName(page->texture->format), GetSurfaceFormatName(eTextureFormat_A8R8G8B8));
        return false;
    }
    bool freePNG = false, freeQOI = false, freeGIF = false, freeJPEG = false;
    int texWidth = 0, texHeight = 0;
    uint8_t* texels = _GetCPUSideTextureData(page->texture, &freePNG, &freeQOI, &freeGIF, &freeJPEG, &texWidth,
                                             &texHeight);
    // The entry is copied because m_pTPE is replaced further down.
    const VXTPageEntry e = *m_pTPE;
    // Entries come from the data file: a rectangle off the page, or a scale below 1, copies nothing.
    const bool fits = texels != nullptr && e.x >= 0 && e.y >= 0 && e.w > 0 && e.h > 0 && e.x + e.w <= texWidth &&
                      e.y + e.h <= texHeight && e.CropWidth >= e.w;
    // s is the page's downscale. For example, w 50 with CropWidth 100 gives s = 2; ow 200 then
    // gives a 100-pixel-wide bitmap, and an XOffset of 20 gives left 10.
    const int s = fits ? e.CropWidth / e.w : 1;
    const int width = e.ow / s, height = e.oh / s;
    const int left = e.XOffset / s, top = e.YOffset / s;
    // This checks that every copied row fits inside the new image, so the memcpy stays in bounds.
    const bool inside = fits && left >= 0 && top >= 0 && left + e.w <= width && top + e.h <= height;
    if (inside) {
        auto* pixels = static_cast<uint8_t*>(
            MemoryManager::Alloc(static_cast<size_t>(width) * height * 4, __FILE__, __LINE__, true));
        for (int row = 0; row < e.h; ++row)
            std::memcpy(pixels + (static_cast<size_t>(top + row) * width + left) * 4,
                        texels + (static_cast<size_t>(e.y + row) * texWidth + e.x) * 4, static_cast<size_t>(e.w) * 4);
        IBitmapLoader* loader = IBitmapLoader::Create(pixels, width, height);
        IBitmap* bitmap = loader->Create(0);
        m_pBitmap = new CBitmap32(bitmap, false, false, true);
        delete bitmap;
        delete loader;
        MemoryManager::Free(pixels);
    }
    // The decoder buffers are freed whether or not a copy was made.
    if (freePNG) FreePNGFile();
    if (freeQOI) FreeQOIFFile(texels);
    if (freeGIF) FreeGIFFile(texels);
    if (freeJPEG) FreeJPEGFile(texels);
    // On failure the background keeps its old entry and no bitmap.
    if (!inside) return false;
    // A data-file entry is dropped without being freed, so InitLocalTPE allocates an owned one; an
    // owned entry is reused.
    if (!m_OwnsTPE) m_pTPE = nullptr;
    InitTexture();
    InitLocalTPE();
    // Scaling by s makes the downscaled bitmap report its original size again.
    m_pTPE->CropWidth = m_pTPE->ow = static_cast<int16_t>(m_pTPE->CropWidth * s);
    m_pTPE->CropHeight = m_pTPE->oh = static_cast<int16_t>(m_pTPE->CropHeight * s);
    return true;
}

// The pixels are wrapped in a temporary loader and bitmap. CreateFromBitmap makes its own copy, so
// both temporaries can be deleted straight away.
bool CBackground::LoadFromData(const uint8_t* pixels, int width, int height, bool transparent, bool smooth,
                               bool preload, bool keepAlpha)
{
    if (pixels == nullptr) return false;
    IBitmapLoader* loader = IBitmapLoader::Create(const_cast<uint8_t*>(pixels), width, height);
    IBitmap* bitmap = loader->Create(0);
    const bool made = bitmap != nullptr && CreateFromBitmap(bitmap, transparent, smooth, preload, keepAlpha);
    delete bitmap;
    delete loader;
    return made;
}


// The JPEG, GIF and PNG loaders each decode to raw pixels, build the background through
// LoadFromData, and then free the pixels with the matching decoder's free call.
bool CBackground::LoadFromJPEGData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload,
                                   bool keepAlpha)
{
    int width = 0, height = 0;
    uint8_t* pixels = ReadJPEGFile(data, length, &width, &height, false);
    if (pixels == nullptr) return false;
    const bool made = LoadFromData(pixels, width, height, transparent, smooth, preload, keepAlpha);
    FreeJPEGFile(pixels);
    return made;
}

bool CBackground::LoadFromGIFData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload,
                                  bool keepAlpha)
{
    int width = 0, height = 0;
    uint8_t* pixels = ReadGIFFile(data, length, &width, &height, false, false);
    if (pixels == nullptr) return false;
    const bool made = LoadFromData(pixels, width, height, transparent, smooth, preload, keepAlpha);
    FreeGIFFile(pixels);
    return made;
}

bool CBackground::LoadFromPNGData(const uint8_t* data, int length, bool transparent, bool smooth, bool preload,
                                  bool keepAlpha)
{
    int width = 0, height = 0;
    uint8_t* pixels = ReadPNGFile(data, length, &width, &height, false);
    if (pixels == nullptr) return false;
    const bool made = LoadFromData(pixels, width, height, transparent, smooth, preload, keepAlpha);
    FreePNGFile();
    return made;
}

// The image kind is chosen by sniffing the bytes. A PNG that fails to decode returns false with no
// console message; JPEG, GIF and unknown data fall through to the message.
bool CBackground::LoadFromFileData(const char* path, const uint8_t* data, int length, bool transparent, bool smooth,
                                   bool preload, bool keepAlpha)
{
    switch (SniffImage(data, length)) {
    case ImageKind::PNG: return LoadFromPNGData(data, length, transparent, smooth, preload, keepAlpha);
    case ImageKind::JPEG:
        if (LoadFromJPEGData(data, length, transparent, smooth, preload, keepAlpha)) return true;
        break;
    case ImageKind::GIF:
        if (LoadFromGIFData(data, length, transparent, smooth, preload, keepAlpha)) return true;
        break;
    case ImageKind::None: break;
    }
    dbg_csol->Output("Failed to decode background data in %s\n", path != nullptr ? path : "");
    return false;
}

// The save area is tried first, then the bundle. Whether the file was found or decoded, this
// returns true.
bool CBackground::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    int length = 0;
    uint8_t* data = LoadSave::ReadSaveFile(path, &length);
    if (data == nullptr) data = LoadSave::ReadBundleFile(path, &length);
    FreeTexture();
    if (data != nullptr) {
        LoadFromFileData(path, data, length, transparent, smooth, preload, keepAlpha);
        MemoryManager::Free(data);
    }
    return true;
}

// Packs either the entry's address or the texture id into one intptr_t.
intptr_t CBackground::GetTexture() const
{
    if (m_pTPE != nullptr) return reinterpret_cast<intptr_t>(m_pTPE);
    return m_TextureId;
}

// ---- Drawing ----

void CBackground::DrawFailed() const
{
    if (dbg_csol != nullptr) dbg_csol->Output("Error attempting to draw background %s\n", m_pName);
}

namespace {

// The entry when there is one, else the texture id, to `draw`.
template <typename Draw> bool DrawEither(VXTPageEntry* entry, int id, Draw&& draw)
{
    // draw is called with either the entry pointer or the int id, so its body must compile for
    // both argument types.
    return entry != nullptr ? draw(entry) : draw(id);
}

}  // namespace

void CBackground::DrawSimple(float x, float y)
{
    // A false result from the texture call is reported through DrawFailed.
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) { return GR_Texture_Draw_Simple(tex, x, y); })) DrawFailed();
}

void CBackground::Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) {
            return GR_Texture_Draw(tex, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
        }))
        DrawFailed();
}

void CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha)
{
    // Returns early so the divisions below never divide by zero. For example, an m_Width of 64
    // drawn 128 wide gives xscale 2.
    if (width <= 0.0f || height <= 0.0f || m_Width < 1 || m_Height < 1) return;
    const float xscale = width / static_cast<float>(m_Width), yscale = height / static_cast<float>(m_Height);
    Draw(x, y, xscale, yscale, 0.0f, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha)
{
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) {
            return GR_Texture_Draw_Part(tex, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
        }))
        DrawFailed();
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha)
{
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) {
            return GR_Texture_Draw_Part_Color(tex, left, top, width, height, x, y, xscale, yscale,
                                              angle * kDegToRad, c1, c2, c3, c4, alpha);
        }))
        DrawFailed();
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                            float top, float right, float bottom, uint32_t colour, float alpha)
{
    // right and bottom are turned into a width and height for the tiled draw.
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) {
            return GR_Texture_Draw_Tiled(tex, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top,
                                         right - left, bottom - top, colour, alpha);
        }))
        DrawFailed();
}

// ---- The table ----

void Background_Init()
{
    // FreeNames walks count entries, so count is reset only after both arrays are freed.
    FreeSlots();
    FreeNames();
    g_Backgrounds.count = 0;
}

// The chunk holds a word count followed by one 32-bit record offset per background. Any damaged
// record empties the whole table through Background_Init.
bool Background_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    Background_Init();
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "BGND", "backgrounds", count)) return false;
    const WadSpan wad = Wad();
    Resize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        // A zero offset leaves the slot and its name empty.
        if (offset == 0) continue;
        // The tile ids are read in place as 32-bit words.
        if ((offset & 3) != 0) {
            LoadError("background %u's record (offset %u) is not 4-byte aligned", i, offset);
            Background_Init();
            return false;
        }
        const uint8_t* record = wad.At(offset, kOldRecordSize);
        // The record's first word is the offset of its name text.
        const char* name = record != nullptr ? wad.Text(WadU32(record)) : nullptr;
        if (record == nullptr || name == nullptr) {
            LoadError("background %u's %s lies outside the data file", i, record == nullptr ? "record" : "name");
            Background_Init();
            return false;
        }
        // The slot is filled before loading so that, on failure, Background_Init deletes this
        // background as well.
        auto* background = new CBackground();
        g_Backgrounds.slots[i] = background;
        g_Backgrounds.names[i] = CopyText(name);
        // The background keeps a pointer to the table's copy of its name, which Background_Delete
        // frees together with it.
        if (!background->LoadFromChunk(record, g_Backgrounds.names[i])) {
            Background_Init();
            return false;
        }
    }
    return true;
}

void Background_InitTextures()
{
    // Data-file backgrounds keep their page entry; only run-time ones draw from a texture of their own.
    for (int i = 0; i < g_Backgrounds.count; ++i)
        if (CBackground* b = g_Backgrounds.slots[i]) b->InitLocalTPE();
}

// Only texture ids are freed; entries and bitmaps stay in place.
void Background_FreeTextures()
{
    for (int i = 0; i < g_Backgrounds.count; ++i)
        if (CBackground* b = g_Backgrounds.slots[i]) b->FreeTexture();
}

void Background_Free()
{
    Background_FreeTextures();
    Background_Init();
}

void FINALIZE_Background()
{
    Background_Free();
}

int Background_Number()
{
    return g_Backgrounds.count;
}

// Null both for an index outside the table and for an empty slot.
CBackground* Background_Data(int index)
{
    if (index < 0 || index >= g_Backgrounds.count) return nullptr;
    return g_Backgrounds.slots[index];
}

bool Background_Exists(int index)
{
    return Background_Data(index) != nullptr;
}

// An empty slot, or a live slot without a name, gives "<undefined>".
const char* Background_Name(int index)
{
    const char* name = Background_Exists(index) ? g_Backgrounds.names[index] : nullptr;
    return name != nullptr ? name : "<undefined>";
}

// Returns the first exact, case-sensitive match; empty and unnamed slots are skipped.
int Background_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_Backgrounds.count; ++i)
        if (g_Backgrounds.slots[i] != nullptr && g_Backgrounds.names[i] != nullptr &&
            std::strcmp(g_Backgrounds.names[i], name) == 0)
            return i;
    return -1;
}

int Background_CreateNew()
{
    return Append(new CBackground());
}

// The source is held as an object pointer, not a slot, so growing the arrays in CreateNew does not
// invalidate it. GenerateBitmapData gives a copy of a data-file background its own bitmap; its
// result is ignored, so on failure the copy keeps sharing the entry.
int Background_Duplicate(int index)
{
    const CBackground* source = Background_Data(index);
    if (source == nullptr) return -1;
    const int copy = Background_CreateNew();
    g_Backgrounds.slots[copy]->Assign(source);
    g_Backgrounds.slots[copy]->GenerateBitmapData();
    return copy;
}

int Background_AddEmpty()
{
    return Background_CreateNew();
}

// count stays the same, so later backgrounds keep their indices and this index stays empty.
bool Background_Delete(int index)
{
    if (!Background_Exists(index)) return false;
    delete g_Backgrounds.slots[index];
    g_Backgrounds.slots[index] = nullptr;
    MemoryManager::Free(g_Backgrounds.names[index]);
    g_Backgrounds.names[index] = nullptr;
    return true;
}

// An empty destination slot gets a new background. Self-assignment is skipped because Assign
// clears first, which would wipe the source before it is read.
bool Background_Assign(int destination, int source)
{
    const CBackground* from = Background_Data(source);
    if (from == nullptr || destination < 0 || destination >= g_Backgrounds.count) return false;
    if (g_Backgrounds.slots[destination] == nullptr) g_Backgrounds.slots[destination] = new CBackground();
    if (destination != source) g_Backgrounds.slots[destination]->Assign(from);
    return true;
}

// ---- Run-time images ----

namespace {

// The prefix test is case-sensitive.
bool IsURL(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

bool FileExists(const char* name)
{
    return LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name);
}

// The request's index and flags: remove background + 2 x smooth + 4 x preload.
struct SBackgroundRequest {
    // The slot that the finished download fills.
    int32_t index;
    int32_t flags;
};

// Returned to the HTTP layer as the event number for the result map.
constexpr int kImageLoadedEvent = 60;

// The data is decoded only on status 200, with received bytes, and while the slot still holds a
// background; a slot deleted meanwhile is skipped. keepAlpha is the opposite of remove. The map is
// built in every case, and its "status" reports whether data arrived, not whether it decoded.
int BackgroundLoaded(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    const auto* r = static_cast<const SBackgroundRequest*>(userData);
    const bool arrived = !request->m_Failed && request->m_pBuffer != nullptr && request->m_Received > 0;
    const char* url = request->m_pURL != nullptr ? request->m_pURL : "";
    CBackground* background = Background_Data(r->index);
    if (request->m_HttpStatus == 200 && arrived && background != nullptr) {
        const bool remove = (r->flags & 1) != 0, smooth = (r->flags & 2) != 0, preload = (r->flags & 4) != 0;
        const uint8_t* data = request->m_pBuffer;
        const int length = request->m_Received;
        bool decoded = false;
        switch (SniffImage(data, length)) {
        case ImageKind::JPEG: decoded = background->LoadFromJPEGData(data, length, remove, smooth, preload, !remove); break;
        case ImageKind::GIF: decoded = background->LoadFromGIFData(data, length, remove, smooth, preload, !remove); break;
        case ImageKind::PNG: decoded = background->LoadFromPNGData(data, length, remove, smooth, preload, !remove); break;
        case ImageKind::None: break;
        }
        if (!decoded) dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", url);
    }
    *mapOut = CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(r->index), nullptr, "http_status",
                          static_cast<double>(request->m_HttpStatus), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
    return kImageLoadedEvent;
}

// Frees the flags struct allocated in StartDownload and clears the pointer.
void BackgroundRequestDone(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SBackgroundRequest*>(request->m_pUserData);
    request->m_pUserData = nullptr;
}

void StartDownload(const char* url, int index, bool removeBackground, bool smooth, bool preload)
{
    // For example, remove true, smooth false and preload true give 1 + 0 + 4 = 5.
    auto* r = new SBackgroundRequest{index, int32_t(removeBackground) + 2 * int32_t(smooth) + 4 * int32_t(preload)};
    LoadSave::HTTP_Get(url, 0, BackgroundLoaded, BackgroundRequestDone, r);
}

// The slot's background, made when the slot is empty.
CBackground* SlotBackground(int index)
{
    if (g_Backgrounds.slots[index] == nullptr) g_Backgrounds.slots[index] = new CBackground();
    return g_Backgrounds.slots[index];
}

}  // namespace

// For a URL, an empty slot is returned at once and filled when the download finishes. A missing
// file returns -1 and creates no slot.
int Background_Add(const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (name == nullptr) return -1;
    if (IsURL(name)) {
        const int index = Background_CreateNew();
        StartDownload(name, index, removeBackground, smooth, preload);
        return index;
    }
    if (!FileExists(name)) return -1;
    const int index = Background_CreateNew();
    g_Backgrounds.slots[index]->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground);
    return index;
}

// A URL returns false even though the download has started and will fill this slot later.
bool Background_Replace(int index, const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (index < 0 || index >= g_Backgrounds.count || name == nullptr) return false;
    if (IsURL(name)) {
        SlotBackground(index);
        StartDownload(name, index, removeBackground, smooth, preload);
        return false;
    }
    if (!FileExists(name)) return false;
    SlotBackground(index)->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground);
    return true;
}

// The alpha variants always pass transparent and keepAlpha as true and smooth as false.
int Background_Add_Alpha(const char* name, bool preload)
{
    if (name == nullptr || !FileExists(name)) return -1;
    const int index = Background_CreateNew();
    g_Backgrounds.slots[index]->LoadFromFile(name, true, false, preload, true);
    return index;
}

bool Background_Replace_Alpha(int index, const char* name, bool preload)
{
    if (index < 0 || index >= g_Backgrounds.count || name == nullptr || !FileExists(name)) return false;
    SlotBackground(index)->LoadFromFile(name, true, false, preload, true);
    return true;
}
