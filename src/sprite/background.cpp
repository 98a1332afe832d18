#include "sprite/background.h"

#include <cstdio>
#include <cstring>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/draw_color.h"
#include "draw/tpage_quads.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
// Words before the tileset fields, which newer files add from record version 2 on.
constexpr size_t kOldRecordSize = 20;
constexpr int32_t kTilesetVersion = 2;

struct SBackgroundTable {
    int32_t count = 0;
    CBackground** slots = nullptr;
    char** names = nullptr;
} g_Backgrounds;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    return copy;
}

void FreeSlots()
{
    for (int i = 0; i < g_Backgrounds.count; ++i) {
        delete g_Backgrounds.slots[i];
        g_Backgrounds.slots[i] = nullptr;
    }
    MemoryManager::Free(g_Backgrounds.slots);
    g_Backgrounds.slots = nullptr;
}

void FreeNames()
{
    if (g_Backgrounds.names == nullptr) return;
    for (int i = 0; i < g_Backgrounds.count; ++i) MemoryManager::Free(g_Backgrounds.names[i]);
    MemoryManager::Free(g_Backgrounds.names);
    g_Backgrounds.names = nullptr;
}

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
    const int index = g_Backgrounds.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    g_Backgrounds.slots[index] = background;
    g_Backgrounds.names[index] = CopyText(name);
    return index;
}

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
    Clear();
}

void CBackground::FreeTexture()
{
    if (m_TextureId >= 0) GR_Texture_Free(m_TextureId);
    m_TextureId = -1;
}

void CBackground::Clear()
{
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

bool CBackground::LoadFromChunk(const uint8_t* record, const char* name)
{
    Clear();
    m_pName = name;
    const WadSpan wad = Wad();
    const uint64_t at = wad.OffsetOf(record);
    if (!wad.Contains(at, kOldRecordSize)) return Damaged(name, "its record runs past the end of the data file");
    VXBackground r{};
    std::memcpy(&r, record, kOldRecordSize);
    if (r.m_tpe != 0) {
        uint8_t* entry = wad.At(r.m_tpe, sizeof(VXTPageEntry));
        if (entry == nullptr)
            return Damaged(name, "its texture-page entry (offset %u) lies outside the data file", r.m_tpe);
        m_pTPE = reinterpret_cast<VXTPageEntry*>(entry);
        m_Width = m_pTPE->ow;
        m_Height = m_pTPE->oh;
    }
    m_Transparent = r.m_transparent != 0;
    m_Smooth = r.m_smooth != 0;
    m_Preload = r.m_preload != 0;
    if (!g_isOstrel) return true;
    if (!wad.Contains(at, kOldRecordSize + 4)) return Damaged(name, "its version runs past the end of the data file");
    std::memcpy(&r.m_version, record + kOldRecordSize, 4);
    if (r.m_version < kTilesetVersion) return true;
    if (!wad.Contains(at, sizeof r)) return Damaged(name, "its tileset fields run past the end of the data file");
    std::memcpy(&r, record, sizeof r);
    if (r.m_tileCount < 0 || r.m_framesPerTile < 0)
        return Damaged(name, "it has a negative tile count (%d) or frames per tile (%d)", r.m_tileCount,
                       r.m_framesPerTile);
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
    m_pTileIds = reinterpret_cast<const uint32_t*>(record + sizeof r);
    return true;
}

void CBackground::InitLocalTPE()
{
    if (m_pTPE != nullptr && !m_OwnsTPE) return;
    if (m_pTPE == nullptr)
        m_pTPE = static_cast<VXTPageEntry*>(MemoryManager::Alloc(sizeof(VXTPageEntry), __FILE__, __LINE__, true));
    const auto w = static_cast<int16_t>(m_Width), h = static_cast<int16_t>(m_Height);
    *m_pTPE = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_TextureId)};
    m_OwnsTPE = true;
}

void CBackground::Assign(const CBackground* source)
{
    Clear();
    if (source == nullptr) return;
    m_Width = source->m_Width;
    m_Height = source->m_Height;
    m_Transparent = source->m_Transparent;
    m_Smooth = source->m_Smooth;
    m_Preload = source->m_Preload;
    if (source->m_pTPE != nullptr && !source->m_OwnsTPE) m_pTPE = source->m_pTPE;
    // A source with an entry of its own draws from its texture; an empty source stays empty.
    else if (source->m_pTPE != nullptr) InitLocalTPE();
}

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
    return entry != nullptr ? draw(entry) : draw(id);
}

}  // namespace

void CBackground::DrawSimple(float x, float y)
{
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
    if (!DrawEither(m_pTPE, m_TextureId, [&](auto tex) {
            return GR_Texture_Draw_Tiled(tex, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top,
                                         right - left, bottom - top, colour, alpha);
        }))
        DrawFailed();
}

// ---- The table ----

void Background_Init()
{
    FreeSlots();
    FreeNames();
    g_Backgrounds.count = 0;
}

bool Background_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    Background_Init();
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "BGND", "backgrounds", count)) return false;
    const WadSpan wad = Wad();
    Resize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        const uint8_t* record = wad.At(offset, kOldRecordSize);
        const char* name = record != nullptr ? wad.Text(WadU32(record)) : nullptr;
        if (record == nullptr || name == nullptr) {
            LoadError("background %u's %s lies outside the data file", i, record == nullptr ? "record" : "name");
            Background_Init();
            return false;
        }
        auto* background = new CBackground();
        g_Backgrounds.slots[i] = background;
        g_Backgrounds.names[i] = CopyText(name);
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

CBackground* Background_Data(int index)
{
    if (index < 0 || index >= g_Backgrounds.count) return nullptr;
    return g_Backgrounds.slots[index];
}

bool Background_Exists(int index)
{
    return Background_Data(index) != nullptr;
}

const char* Background_Name(int index)
{
    const char* name = Background_Exists(index) ? g_Backgrounds.names[index] : nullptr;
    return name != nullptr ? name : "<undefined>";
}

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

int Background_AddEmpty()
{
    return Background_CreateNew();
}

bool Background_Delete(int index)
{
    if (!Background_Exists(index)) return false;
    delete g_Backgrounds.slots[index];
    g_Backgrounds.slots[index] = nullptr;
    MemoryManager::Free(g_Backgrounds.names[index]);
    g_Backgrounds.names[index] = nullptr;
    return true;
}

bool Background_Assign(int destination, int source)
{
    const CBackground* from = Background_Data(source);
    if (from == nullptr || destination < 0 || destination >= g_Backgrounds.count) return false;
    if (g_Backgrounds.slots[destination] == nullptr) g_Backgrounds.slots[destination] = new CBackground();
    if (destination != source) g_Backgrounds.slots[destination]->Assign(from);
    return true;
}
