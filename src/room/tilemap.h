// Tilemaps: the tile-data word, the tileset a tilemap draws from, cells under room pixels, and the
// tilemap and tile-data built-ins. Cells are row after row: (cx, cy) is word cx + cy * width.
#pragma once

#include <cstdint>

class CInstance;
class CLayerTilemapElement;
class CRoom;
struct RValue;
struct VXTPageEntry;

// The tile-data word.
constexpr uint32_t kTileIndexMask = 0x7FFFF;  // 0 is the empty tile
constexpr uint32_t kTileMirrorBit = 0x10000000;
constexpr uint32_t kTileFlipBit = 0x20000000;
constexpr uint32_t kTileRotateBit = 0x40000000;
constexpr uint32_t kTiledataMaskDefault = 0x7FFFFFFF;

constexpr uint32_t TileData_Index(uint32_t data) { return data & kTileIndexMask; }
constexpr bool TileData_Empty(uint32_t data) { return TileData_Index(data) == 0; }
constexpr uint32_t TileData_SetEmpty(uint32_t data) { return data & ~kTileIndexMask; }
// The new index is not masked: bits above 18 combine with the old word's.
constexpr uint32_t TileData_SetIndex(uint32_t data, uint32_t index) { return index | (data & 0xFFF80000u); }
constexpr uint32_t TileData_SetBit(uint32_t data, uint32_t bit, bool on) { return on ? data | bit : data & ~bit; }

// What tilemaps read of a tileset (a background with tile geometry), copied out of the asset.
struct Tileset {
    int width = 0, height = 0;  // the tileset image
    int tileWidth = 0, tileHeight = 0;
    int hsep = 0, vsep = 0;
    int columns = 0;
    int tileCount = 0;
    int framesPerTile = 0;
    int64_t frameLengthUs = 0;
    const uint32_t* frames = nullptr;  // tileCount rows of framesPerTile tile indices
    const VXTPageEntry* entry = nullptr;
    int textureId = -1;
};

// The tileset at a background index; false when there is none.
bool Tileset_Get(int index, Tileset* out);

// The tilemap with that element id in the room; null when missing or of another kind.
CLayerTilemapElement* Tilemap_Find(CRoom* room, int id);
// The cell under a room point, when the tilemap is on a layer and the point inside its grid.
bool Tilemap_CellAtPixel(const CLayerTilemapElement* tilemap, const Tileset& tileset, float x, float y, int* cx,
                         int* cy);
// The next animation frame of a tilemap over this tileset at fps frames per second.
float Tilemap_NextFrame(float frame, const Tileset& tileset, double fps);

// Built-ins.
#define VX_TILEMAP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_TILEMAP_BUILTIN(F_LayerTilemapGetID);
VX_TILEMAP_BUILTIN(F_LayerTilemapExists);
VX_TILEMAP_BUILTIN(F_LayerTilemapCreate);
VX_TILEMAP_BUILTIN(F_LayerTilemapDestroy);
VX_TILEMAP_BUILTIN(F_TilemapTileset);
VX_TILEMAP_BUILTIN(F_TilemapX);
VX_TILEMAP_BUILTIN(F_TilemapY);
VX_TILEMAP_BUILTIN(F_TilemapSet);
VX_TILEMAP_BUILTIN(F_TilemapSetAtPixel);
VX_TILEMAP_BUILTIN(F_TilesetGetTexture);
VX_TILEMAP_BUILTIN(F_TilesetGetBaseUV);
VX_TILEMAP_BUILTIN(F_TilesetGetName);
VX_TILEMAP_BUILTIN(F_TilesetGetInfo);
VX_TILEMAP_BUILTIN(F_TilemapGetTileset);
VX_TILEMAP_BUILTIN(F_TilemapGetTileWidth);
VX_TILEMAP_BUILTIN(F_TilemapGetTileHeight);
VX_TILEMAP_BUILTIN(F_TilemapGetWidth);
VX_TILEMAP_BUILTIN(F_TilemapGetHeight);
VX_TILEMAP_BUILTIN(F_TilemapSetWidth);
VX_TILEMAP_BUILTIN(F_TilemapSetHeight);
VX_TILEMAP_BUILTIN(F_TilemapGetX);
VX_TILEMAP_BUILTIN(F_TilemapGetY);
VX_TILEMAP_BUILTIN(F_TilemapGet);
VX_TILEMAP_BUILTIN(F_TilemapGetAtPixel);
VX_TILEMAP_BUILTIN(F_TilemapGetCellXAtPixel);
VX_TILEMAP_BUILTIN(F_TilemapGetCellYAtPixel);
VX_TILEMAP_BUILTIN(F_TilemapClear);
VX_TILEMAP_BUILTIN(F_TilemapSetGlobalMask);
VX_TILEMAP_BUILTIN(F_TilemapGetGlobalMask);
VX_TILEMAP_BUILTIN(F_TilemapSetMask);
VX_TILEMAP_BUILTIN(F_TilemapGetMask);
VX_TILEMAP_BUILTIN(F_TilemapGetFrame);
VX_TILEMAP_BUILTIN(F_TileSetEmpty);
VX_TILEMAP_BUILTIN(F_TileSetIndex);
VX_TILEMAP_BUILTIN(F_TileSetFlip);
VX_TILEMAP_BUILTIN(F_TileSetMirror);
VX_TILEMAP_BUILTIN(F_TileSetRotate);
VX_TILEMAP_BUILTIN(F_TilemapTileGetEmpty);
VX_TILEMAP_BUILTIN(F_TilemapTileGetIndex);
VX_TILEMAP_BUILTIN(F_TilemapTileGetFlip);
VX_TILEMAP_BUILTIN(F_TilemapTileGetMirror);
VX_TILEMAP_BUILTIN(F_TilemapTileGetRotate);
#undef VX_TILEMAP_BUILTIN
