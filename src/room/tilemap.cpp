/*
 * Script built-ins that create, resize, read and write tilemap layer elements, query tilesets, and
 * pack or unpack 32-bit tile-data words. Each tilemap built-in resolves its element id in the
 * target room through Tilemap_Find, so unknown ids and non-tilemap elements behave alike, then
 * works on m_pTiles, a row-major block of m_mapWidth by m_mapHeight words. Tileset_Get copies a
 * background's tile layout into a Tileset, which the pixel lookups read for tile size and the
 * write checks read for tile count. A pixel position becomes a cell by subtracting the element's
 * position and its layer's offset. A stored word is checked against the tile count after the
 * global mask and the element's mask are applied, and most built-ins store a default result first,
 * so an early return leaves -1, 0 or false.
 */
#include "room/tilemap.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "datafile/data_file.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/background.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

// ---- Tilesets and cells ----

bool Tileset_Get(int index, Tileset* out)
{
    // Fails without touching out when the background is missing. On success, the frames table and
    // page entry in out point into the background's own data.
    if (!Background_Exists(index)) return false;
    const CBackground* bg = Background_Data(index);
    if (bg == nullptr) return false;
    out->width = bg->GetWidth();
    out->height = bg->GetHeight();
    out->tileWidth = bg->m_TileWidth;
    out->tileHeight = bg->m_TileHeight;
    out->hsep = bg->m_HSep;
    out->vsep = bg->m_VSep;
    out->columns = bg->m_TileColumns;
    out->tileCount = bg->m_TileCount;
    out->framesPerTile = bg->m_FramesPerTile;
    out->frameLengthUs = bg->m_FrameLength;
    out->frames = bg->m_pTileIds;
    out->entry = bg->m_pTPE;
    out->textureId = bg->m_TextureId;
    return true;
}

void CLayerTilemapElement::Resize(int width, int height)
{
    // The requested size is compared before it is clamped, so asking for 0 on a map that is
    // already 1 wide still reallocates a 1-wide buffer and copies into it.
    if (width == m_mapWidth && height == m_mapHeight) return;
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    auto* cells = static_cast<uint32_t*>(VX_MM_ALLOC(sizeof(uint32_t) * size_t(width) * size_t(height), true));
    if (m_pTiles != nullptr) {
        // The top-left overlap is copied row by row because the row stride changes. For example,
        // going from 4x3 to 2x5 gives rows = 3 and cols = 2, so each of the 3 old rows hands its
        // first 2 words to a row of stride 2, and new rows 3 and 4 get none of the old data.
        const int rows = m_mapHeight < height ? m_mapHeight : height;
        const int cols = m_mapWidth < width ? m_mapWidth : width;
        for (int y = 0; y < rows; ++y)
            std::memcpy(cells + size_t(y) * size_t(width), m_pTiles + size_t(y) * size_t(m_mapWidth),
                        sizeof(uint32_t) * size_t(cols));
        // The old block is released only when MemoryInWad reports false for it; otherwise it is
        // left in place.
        if (!MemoryInWad(m_pTiles)) MemoryManager::Free(m_pTiles);
    }
    m_pTiles = cells;
    m_mapWidth = width;
    m_mapHeight = height;
}

// Returns null both for an unknown id and for an element of another type, so callers can use the
// cast result without checking the type again.
CLayerTilemapElement* Tilemap_Find(CRoom* room, int id)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, id, nullptr);
    return e != nullptr && e->m_type == eLayerElementType_Tilemap ? static_cast<CLayerTilemapElement*>(e) : nullptr;
}

bool Tilemap_CellAtPixel(const CLayerTilemapElement* tilemap, const Tileset& tileset, float x, float y, int* cx,
                         int* cy)
{
    const CLayer* layer = tilemap->m_pLayer;
    // The layer is needed for its offset, and a positive tile size is needed for the reciprocal
    // below.
    if (layer == nullptr || tileset.tileWidth <= 0 || tileset.tileHeight <= 0) return false;
    // Example: an element at m_x 100 on a layer with x offset 20, with 16-pixel tiles and a map 10
    // cells wide. x 150 gives px 30 and column 1. x 119 gives px -1 and fails. x 280 gives px 160,
    // one past the last column, and also fails.
    const float px = x - (tilemap->m_x + layer->m_xoffset);
    const float py = y - (tilemap->m_y + layer->m_yoffset);
    // The ranges are written negated so that a NaN coordinate, which fails every comparison, is
    // rejected too.
    if (!(px >= 0.0f && px < float(tileset.tileWidth) * float(tilemap->m_mapWidth))) return false;
    if (!(py >= 0.0f && py < float(tileset.tileHeight) * float(tilemap->m_mapHeight))) return false;
    int col = int(std::floor(px * (1.0f / float(tileset.tileWidth))));
    int row = int(std::floor(py * (1.0f / float(tileset.tileHeight))));
    // The reciprocal may round a point just inside the last cell up past it.
    if (col > tilemap->m_mapWidth - 1) col = tilemap->m_mapWidth - 1;
    if (row > tilemap->m_mapHeight - 1) row = tilemap->m_mapHeight - 1;
    *cx = col;
    *cy = row;
    return true;
}

float Tilemap_NextFrame(float frame, const Tileset& tileset, double fps)
{
    // One frame lasts frameLengthUs microseconds, so 1e6 / frameLengthUs frames pass per second,
    // and dividing by fps gives the advance per step. Example: 100000 us frames at 60 fps step by
    // 10 / 60, about 0.167. With 4 frames per tile, a frame of 3.9 wraps to about 0.067.
    const double step = 1000000.0 / double(tileset.frameLengthUs) / fps;
    return std::fmod(frame + float(step), float(tileset.framesPerTile));
}

// ---- Built-ins ----

namespace {

// Raises "<name>() - wrong number of arguments" (with the suffix) unless argc is the count.
bool ArgsOk(int argc, int count, const char* name, const char* suffix = "")
{
    // The suffix lets a caller end the message, as tilemap_set does with a newline. The text is
    // cut to fit 128 bytes.
    if (argc == count) return true;
    char text[128];
    std::snprintf(text, sizeof text, "%s() - wrong number of arguments%s", name, suffix);
    VXErrorC(text);
    return false;
}

// Writes to the debug console and raises nothing. The built-ins below use it for most not-found
// cases and use VXErrorC for missing cells or tilesets.
void Console(const char* text)
{
    dbg_csol->Write(text);
}

// Cells come from one allocation; a script asking for more than this gets an error, not an abort.
constexpr int64_t kMaxTilemapCells = int64_t(1) << 26;

bool TilemapSizeOk(const char* name, int64_t width, int64_t height)
{
    // Width and height arrive as int64, so the product cannot overflow: 100000 by 100000 gives
    // 10,000,000,000, which is above the 67,108,864 limit and is refused. A negative side gives a
    // negative product and passes.
    if (width * height <= kMaxTilemapCells) return true;
    char text[160];
    std::snprintf(text, sizeof text, "%s() - tilemap of %lld by %lld cells is too large", name, (long long)width,
                  (long long)height);
    VXErrorC(text);
    return false;
}

CLayerTilemapElement* TilemapArg(const RValue* args, int i)
{
    // The first argument is an element id in the target room, which is not always the running
    // room.
    return Tilemap_Find(CLayerManager::GetTargetRoomObj(), VXGetInt32(args, i));
}

// A layer by name (case-insensitive) when the argument is a text, else by id.
CLayer* LayerArg(CRoom* room, const RValue* args, int i)
{
    if (KIND_RValue(&args[i]) == VALUE_STRING)
        return CLayerManager::GetLayerFromName(room, VXGetString(args, i));
    return CLayerManager::GetLayerFromID(room, VXGetInt32(args, i));
}

bool Storable(const Tileset& tileset, const CLayerTilemapElement* tilemap, uint32_t data)
{
    // The two masks and kTileIndexMask are applied only for this check, and callers still store
    // the unmasked word. With 64 tiles, a word whose masked index is 10 passes and one whose
    // masked index is 70 fails. A mask of 0 reduces every word to index 0, which passes whenever
    // the tileset has any tiles.
    const uint32_t masked = CLayerManager::m_TiledataMask & tilemap->m_tiledataMask & data & kTileIndexMask;
    return masked < uint32_t(tileset.tileCount);
}

uint32_t& Cell(CLayerTilemapElement* tilemap, int cx, int cy)
{
    // There is no bounds check. The index is cx + cy * m_mapWidth, so (3, 2) in a 10-wide map is
    // word 23. Callers confirm the cell first with InGrid or Tilemap_CellAtPixel.
    return tilemap->m_pTiles[size_t(cx) + size_t(cy) * size_t(tilemap->m_mapWidth)];
}

bool InGrid(const CLayerTilemapElement* tilemap, int cx, int cy)
{
    return cx >= 0 && cy >= 0 && cx < tilemap->m_mapWidth && cy < tilemap->m_mapHeight;
}

// The checks the three pixel getters share: found with a layer, cells, tileset. Reports and
// returns null when one fails.
CLayerTilemapElement* PixelGetterTilemap(const RValue* args, const char* name, Tileset* tileset)
{
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    char text[128];
    // The layer is required because Tilemap_CellAtPixel reads its offset. A missing tilemap is
    // only logged, while missing cells or a missing tileset raise an error.
    if (tilemap == nullptr || tilemap->m_pLayer == nullptr) {
        std::snprintf(text, sizeof text, "%s() - couldn't find specified tilemap\n", name);
        Console(text);
        return nullptr;
    }
    if (tilemap->m_pTiles == nullptr) {
        std::snprintf(text, sizeof text, "%s() - tilemap element corrupted", name);
        VXErrorC(text);
        return nullptr;
    }
    if (!Tileset_Get(tilemap->m_backgroundIndex, tileset)) {
        std::snprintf(text, sizeof text, "%s() - could not find tileset for this map", name);
        VXErrorC(text);
        return nullptr;
    }
    return tilemap;
}

// For the three pixel getters: the cell under the point, or false.
bool PixelCell(const RValue* args, const char* name, CLayerTilemapElement** tilemap, int* cx, int* cy)
{
    // The Tileset stays local and only the element and the cell leave this function. *tilemap is
    // null when the shared checks failed.
    Tileset tileset;
    *tilemap = PixelGetterTilemap(args, name, &tileset);
    return *tilemap != nullptr &&
           Tilemap_CellAtPixel(*tilemap, tileset, VXGetFloat(args, 1), VXGetFloat(args, 2), cx, cy);
}

}  // namespace

void F_LayerTilemapGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "layer_tilemap_get_id")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Console("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The tilemap looked up is the element named like its layer, so an unnamed layer, or a layer
    // with no tilemap of that name, gives -1.
    if (layer->m_pName == nullptr) return;
    CLayerElementBase* e = CLayerManager::GetElementFromName(layer, layer->m_pName);
    if (e != nullptr && e->m_type == eLayerElementType_Tilemap) SetResultReal(result, e->m_id);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 2, "layer_tilemap_exists")) return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer == nullptr) {
        Console("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // Looks in the given layer only, and the id must name a tilemap there to give 1.
    CLayerElementBase* e = CLayerManager::GetElementFromID(layer, VXGetInt32(args, 1));
    if (e != nullptr && e->m_type == eLayerElementType_Tilemap) SetResultReal(result, 1.0);
}

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        VXErrorC("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // A negative size makes an empty tilemap: the cell loops take width and height as counts.
    const int width = VXGetInt32(args, 4) > 0 ? VXGetInt32(args, 4) : 0;
    const int height = VXGetInt32(args, 5) > 0 ? VXGetInt32(args, 5) : 0;
    // This check must come before the allocation. It caps width times height at 2^26, so the int
    // product below cannot overflow.
    if (!TilemapSizeOk("layer_tilemap_create", width, height)) return;
    CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
    // The arguments are layer, x, y, tileset, width and height. The tileset index is stored
    // without checking that it exists.
    e->m_backgroundIndex = VXGetInt32(args, 3);
    e->m_x = VXGetFloat(args, 1);
    e->m_y = VXGetFloat(args, 2);
    e->m_mapWidth = width;
    e->m_mapHeight = height;
    // A side of 0 leaves m_pTiles null. tilemap_set reports that as 0 by 0, and the other cell
    // built-ins treat it as corrupted.
    e->m_pTiles = width * height > 0
                      ? static_cast<uint32_t*>(VX_MM_ALLOC(sizeof(uint32_t) * size_t(width) * size_t(height), true))
                      : nullptr;
    e->m_animationFrame = 0.0f;
    e->m_tiledataMask = kTiledataMaskDefault;
    e->m_pName = nullptr;
    // The id is read from the layer manager's running counter, which is then incremented for the
    // next element.
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
    // Runtime data is built only when the element goes into the room that is running.
    if (room == Run_Room) CLayerManager::BuildElementRuntimeData(room, layer, e);
    SetResultReal(result, e->m_id);
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "layer_tilemap_destroy")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // Checking the type first stops the destroy from removing a non-tilemap element that has this
    // id. The result stays -1 either way.
    if (Tilemap_Find(room, VXGetInt32(args, 0)) == nullptr) return;
    CLayerManager::RemoveElement(room, VXGetInt32(args, 0), true, false);
}

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_tileset")) return;
    // Unknown ids are ignored without a message, and the new index is not checked against the
    // existing backgrounds.
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) t->m_backgroundIndex = VXGetInt32(args, 1);
}

void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_x")) return;
    // Sets the element's own position. The layer offset is added only when pixels are mapped to
    // cells.
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) t->m_x = VXGetFloat(args, 1);
}

void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_y")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) t->m_y = VXGetFloat(args, 1);
}

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, false);
    if (!ArgsOk(argc, 4, "tilemap_set", "\n")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) {
        Console("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (t->m_pTiles == nullptr) {
        Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t data = VXGetUint32(args, 1);
    const int cx = VXGetInt32(args, 2), cy = VXGetInt32(args, 3);
    // A cell outside the grid returns false without a message.
    if (!InGrid(t, cx, cy)) return;
    Tileset tileset;
    // The tile count is checked only when the tileset is found, so with a missing tileset any word
    // is stored.
    if (Tileset_Get(t->m_backgroundIndex, &tileset) && !Storable(tileset, t, data)) {
        Console("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The full word is stored, flag bits included, not the masked index.
    Cell(t, cx, cy) = data;
    SetResultBool(result, true);
}

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, false);
    if (!ArgsOk(argc, 4, "tilemap_set_at_pixel")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr || t->m_pLayer == nullptr) {
        Console("tilemap_set_at_pixel() - couldn't find specified tilemap\n");
        return;
    }
    if (t->m_pTiles == nullptr) {
        VXErrorC("tilemap_set_at_pixel() - tilemap element corrupted\n");
        return;
    }
    Tileset tileset;
    // Unlike tilemap_set, a missing tileset is an error here, because the tile size is needed to
    // find the cell.
    if (!Tileset_Get(t->m_backgroundIndex, &tileset)) {
        VXErrorC("tilemap_set_at_pixel() - could not find tileset for this map\n");
        return;
    }
    int cx = 0, cy = 0;
    if (!Tilemap_CellAtPixel(t, tileset, VXGetFloat(args, 2), VXGetFloat(args, 3), &cx, &cy)) return;
    const uint32_t data = VXGetUint32(args, 1);
    if (!Storable(tileset, t, data)) {
        Console("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    Cell(t, cx, cy) = data;
    SetResultBool(result, true);
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Reads only the first argument; argc is not checked.
    SetResultReal(result, -1.0);
    Tileset tileset;
    if (!Tileset_Get(VXGetInt32(args, 0), &tileset)) {
        VXErrorC("Trying to get texture from non-existing background.");
        return;
    }
    // Scripts hold an issued handle for a page entry, never its address.
    const int64_t value = tileset.entry != nullptr ? TPageEntry_Handle(const_cast<VXTPageEntry*>(tileset.entry))
                                                   : int64_t(tileset.textureId);
    SetResult(result, VALUE_PTR, value);
}

void F_TilesetGetBaseUV(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    Tileset tileset;
    if (!Tileset_Get(VXGetInt32(args, 0), &tileset)) {
        VXErrorC("Trying to get texture from non-existing background.");
        return;
    }
    // These defaults are used when there is no page entry, no page or no texel size: full 0 to 1
    // coordinates, no offset and a scale of 1.
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const VXTPageEntry* e = tileset.entry;
    TextureTableEntry* page = e != nullptr ? GR_Texture_Get_NoLoad(e->tp) : nullptr;
    // Texel sizes turn page pixels into coordinates: with texelWidth 1/1024, an entry at x 256
    // with crop width 128 gives u from 0.25 to 0.375. The order is left, top, right, bottom, x
    // offset, y offset, then width and height over their originals, where a zero original gives 1.
    if (page != nullptr && page->texelWidth > 0.0f && page->texelHeight > 0.0f) {
        const double tw = page->texelWidth, th = page->texelHeight;
        uv[0] = e->x * tw;
        uv[1] = e->y * th;
        uv[2] = (e->x + e->CropWidth) * tw;
        uv[3] = (e->y + e->CropHeight) * th;
        uv[4] = e->XOffset;
        uv[5] = e->YOffset;
        uv[6] = e->ow != 0 ? double(e->w) / e->ow : 1.0;
        uv[7] = e->oh != 0 ? double(e->h) / e->oh : 1.0;
    }
    // Releases whatever result held before it is turned into the array.
    FREE_RValue(&result);
    CreateArray(&result, 8, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6], uv[7]);
}

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // There are no checks here either; the index goes straight to Background_Name.
    FREE_RValue(&result);
    VXCreateString(&result, Background_Name(VXGetInt32(args, 0)));
}

namespace {

// Tile i animates when its row, before any 0, holds a tile other than i; the array lists the row
// up to its first 0.
void AddAnimatedTiles(VXObjectBase* frames, const Tileset& tileset)
{
    if (tileset.frames == nullptr || tileset.framesPerTile <= 0) return;
    // Example with 4 frames per tile: tile 5 with row {5, 6, 7, 0} has length 3 and holds tiles
    // other than 5, so key "5" gets [5, 6, 7]. The row {5, 5, 5, 5} is not animated. A row
    // starting with 0 has length 0 and is skipped.
    for (int i = 0; i < tileset.tileCount; ++i) {
        const uint32_t* row = tileset.frames + size_t(i) * size_t(tileset.framesPerTile);
        int length = 0;
        bool animated = false;
        while (length < tileset.framesPerTile && row[length] != 0) {
            if (row[length] != uint32_t(i)) animated = true;
            ++length;
        }
        if (!animated) continue;
        RValue list;
        // Gives list a defined kind before CreateArray turns it into an empty array.
        list.kind = VALUE_UNDEFINED;
        CreateArray(&list, 0);
        for (int k = 0; k < length; ++k) {
            RValue v;
            v.kind = VALUE_REAL;
            v.flags = 0;
            v.val = row[k];
            AddRValueToArray(&list, &v);
        }
        char name[16];
        // Keys are the tile index as decimal text, because Add takes a name.
        std::snprintf(name, sizeof name, "%d", i);
        frames->Add(name, list);
        FREE_RValue(&list);
    }
}

}  // namespace

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Tileset tileset;
    // An unknown tileset returns with result untouched, unlike most built-ins here, which store a
    // default first.
    if (!Tileset_Get(VXGetInt32(args, 0), &tileset)) return;
    FREE_RValue(&result);
    result.flags = 0;
    VXSetInstance(&result);
    VXObjectBase* info = result.pObj;
    info->Add("width", tileset.width);
    info->Add("height", tileset.height);
    // Gives the page index, while tileset_get_texture gives an issued handle for the same entry.
    info->Add("texture", tileset.entry != nullptr ? int(tileset.entry->tp) : tileset.textureId);
    info->Add("tile_width", tileset.tileWidth);
    info->Add("tile_height", tileset.tileHeight);
    info->Add("tile_horizontal_separator", tileset.hsep);
    info->Add("tile_vertical_separator", tileset.vsep);
    info->Add("tile_columns", tileset.columns);
    info->Add("tile_count", tileset.tileCount);
    info->Add("frame_count", tileset.framesPerTile);
    // Converts microseconds to milliseconds, so 100000 is reported as 100.
    info->Add("frame_length_ms", double(tileset.frameLengthUs) / 1000.0);
    RValue frames;
    frames.flags = 0;
    VXSetInstance(&frames);
    AddAnimatedTiles(frames.pObj, tileset);
    info->Add("frames", frames);
    FREE_RValue(&frames);
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_tileset")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetResultReal(result, t->m_backgroundIndex);
}

namespace {

void TileSize(RValue& result, int argc, RValue* args, const char* name, bool width)
{
    // Shared by the two tile-size built-ins. An unknown tilemap quietly gives -1, and a missing
    // tileset raises an error.
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, name)) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) return;
    Tileset tileset;
    if (!Tileset_Get(t->m_backgroundIndex, &tileset)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s() - could not find tileset for this map", name);
        VXErrorC(text);
        return;
    }
    SetResultReal(result, width ? tileset.tileWidth : tileset.tileHeight);
}

}  // namespace

void F_TilemapGetTileWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, argc, args, "tilemap_get_tile_width", true);
}

void F_TilemapGetTileHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, argc, args, "tilemap_get_tile_height", false);
}

void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_width")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetResultReal(result, t->m_mapWidth);
}

void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_height")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetResultReal(result, t->m_mapHeight);
}

void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_set_width")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    // The size is checked against the current height before resizing. A negative width gives a
    // negative product and passes, and Resize then makes it 1, so -5 on a 10-high map gives a 1 by
    // 10 map.
    if (t != nullptr && TilemapSizeOk("tilemap_set_width", VXGetInt32(args, 1), t->m_mapHeight))
        t->Resize(VXGetInt32(args, 1), t->m_mapHeight);
}

void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_set_height")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    // Follows the same order as tilemap_set_width, with the two sides swapped.
    if (t != nullptr && TilemapSizeOk("tilemap_set_height", t->m_mapWidth, VXGetInt32(args, 1)))
        t->Resize(t->m_mapWidth, VXGetInt32(args, 1));
}

void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_x")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetResultReal(result, t->m_x);
}

void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_y")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetResultReal(result, t->m_y);
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 3, "tilemap_get")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) {
        Console("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    // Only the cell store is checked here, not the tileset.
    if (t->m_pTiles == nullptr) {
        VXErrorC("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int cx = VXGetInt32(args, 1), cy = VXGetInt32(args, 2);
    // A cell outside the grid leaves -1. A found cell gives its whole word as a real, flag bits
    // included.
    if (InGrid(t, cx, cy)) SetResultReal(result, Cell(t, cx, cy));
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 3, "tilemap_get_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int cx = 0, cy = 0;
    // A point outside the map, as judged by PixelCell, leaves -1 with no message.
    if (PixelCell(args, "tilemap_get_at_pixel", &t, &cx, &cy)) SetResultReal(result, Cell(t, cx, cy));
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 3, "tilemap_get_cell_x_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int cx = 0, cy = 0;
    if (PixelCell(args, "tilemap_get_cell_x_at_pixel", &t, &cx, &cy)) SetResultReal(result, cx);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 3, "tilemap_get_cell_y_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int cx = 0, cy = 0;
    if (PixelCell(args, "tilemap_get_cell_y_at_pixel", &t, &cx, &cy)) SetResultReal(result, cy);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) return;
    if (t->m_pTiles == nullptr) {
        VXErrorC("tilemap_clear() - tilemap element corrupted");
        return;
    }
    // Every cell gets the same word, with no tileset or mask check, unlike tilemap_set. The result
    // stays -1.
    const uint32_t data = VXGetUint32(args, 1);
    const size_t count = size_t(t->m_mapWidth) * size_t(t->m_mapHeight);
    for (size_t i = 0; i < count; ++i) t->m_pTiles[i] = data;
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_set_global_mask")) return;
    // There is one mask for all tilemaps, and Storable ANDs it with each element's own mask.
    CLayerManager::m_TiledataMask = VXGetUint32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_TiledataMask);
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 2, "tilemap_set_mask")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) {
        Console("tilemap_set_mask() - couldn't find specified tilemap\n");
        return;
    }
    t->m_tiledataMask = VXGetUint32(args, 1);
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_mask")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) {
        Console("tilemap_get_mask() - couldn't find specified tilemap\n");
        return;
    }
    SetResultReal(result, t->m_tiledataMask);
}

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgsOk(argc, 1, "tilemap_get_frame")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (t == nullptr) {
        Console("tilemap_get_frame() - couldn't find specified tilemap\n");
        return;
    }
    // Returns the stored frame, which is 0 for a tilemap made by layer_tilemap_create.
    SetResultReal(result, t->m_animationFrame);
}

// ---- Tile-data words ----

namespace {

// A tile-data word the built-in reads as a 32-bit integer.
uint32_t Word(const RValue* args, int i)
{
    // Reads a signed int32 and keeps its bits, so -1 becomes 4294967295.
    return uint32_t(VXGetInt32(args, i));
}

void WordResult(RValue& result, uint32_t word)
{
    // Any 32-bit word is exact as a double, so the bits come back unchanged.
    SetResultReal(result, word);
}

void SetFlag(RValue& result, int argc, RValue* args, const char* name, uint32_t bit)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 2, name)) return;
    // The flag is on when the second argument is above 0.5, so 0.5 clears it and 0.6 sets it.
    WordResult(result, TileData_SetBit(Word(args, 0), bit, VXGetReal(args, 1) > 0.5));
}

void GetFlag(RValue& result, int argc, RValue* args, const char* name, uint32_t bit)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 1, name)) return;
    // Tests the bit directly on the word; no tileset or mask is involved.
    SetResultReal(result, (Word(args, 0) & bit) != 0 ? 1.0 : 0.0);
}

}  // namespace

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 1, "tile_set_empty")) return;
    WordResult(result, TileData_SetEmpty(Word(args, 0)));
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 2, "tile_set_index")) return;
    // Both the word and the new index are read through Word, so negative indices keep their bits.
    WordResult(result, TileData_SetIndex(Word(args, 0), Word(args, 1)));
}

void F_TileSetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(result, argc, args, "tile_set_flip", kTileFlipBit);
}

void F_TileSetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(result, argc, args, "tile_set_mirror", kTileMirrorBit);
}

void F_TileSetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(result, argc, args, "tile_set_rotate", kTileRotateBit);
}

void F_TilemapTileGetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 1, "tilemap_tile_get_empty")) return;
    SetResultReal(result, TileData_Empty(Word(args, 0)) ? 1.0 : 0.0);
}

void F_TilemapTileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!ArgsOk(argc, 1, "tilemap_tile_get_index")) return;
    SetResultReal(result, TileData_Index(Word(args, 0)));
}

void F_TilemapTileGetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlag(result, argc, args, "tilemap_tile_get_flip", kTileFlipBit);
}

void F_TilemapTileGetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlag(result, argc, args, "tilemap_tile_get_mirror", kTileMirrorBit);
}

void F_TilemapTileGetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlag(result, argc, args, "tilemap_tile_get_rotate", kTileRotateBit);
}
