// Nine-slice settings: four borders cut a bitmap sprite's frame into corners, edges and a centre,
// so the frame draws at any size with its corners unscaled; each edge and the centre fills its
// space by a tile mode. A collected script object ("NineSlice") with six properties. Settings
// other than stretch-only are triangulated once per size, sprite and frame into a cache.
#pragma once

#include <cstdint>
#include "value/collection_proxy.h"
#include "value/object_base.h"

class CSprite;

enum NineSliceTileMode : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_BLANK = 3,  // and any other stored value
    NINESLICE_HIDE = 4,
};
// Tile mode slots: the left, top, right and bottom edges, then the centre.
constexpr int kNineSliceModes = 5;

// The triangles last built: positions relative to the drawn rectangle's top-left corner with the
// flip signs applied, three vertices a triangle.
class CNineSliceCacheData {
public:
    CNineSliceCacheData() = default;
    ~CNineSliceCacheData();
    CNineSliceCacheData(const CNineSliceCacheData&) = delete;
    CNineSliceCacheData& operator=(const CNineSliceCacheData&) = delete;

    // Stores the key, empties the vertices and marks the cache valid.
    void Reset(float width, float height, int spriteIndex, int imageIndex);
    void AddVert(float x, float y, float u, float v);

    bool m_invalid = true;
    float m_width = 0.0f, m_height = 0.0f;
    int32_t m_spriteIndex = -1, m_imageIndex = -1;
    float m_originX = 0.0f, m_originY = 0.0f;
    int32_t m_capacity = 0, m_count = 0;
    float* m_pPositions = nullptr;  // x, y pairs
    float* m_pUVs = nullptr;        // u, v pairs
};

class CNineSliceData : public VXObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override = default;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // The frame drawn into a width x height rectangle (negative sizes flip) placed by the sprite's
    // origin (or its top-left corner with ignoreOrigin) at x, y and turned by angle degrees about
    // that point. Stretch-only settings go straight into the batch; others through the cache.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int image,
              CSprite* sprite, bool ignoreOrigin);
    // Through the cache whatever the modes.
    void DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                     int image, CSprite* sprite, bool ignoreOrigin);
    void GenerateCacheData(float width, float height, int image, CSprite* sprite);
    void DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite, bool ignoreOrigin);

    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    bool m_enabled = false;
    int32_t m_tileMode[kNineSliceModes] = {};
    CNineSliceCacheData m_cache;
};

// Keeps a sprite's nine-slice object reachable for the collector.
class Sprite_GCProxy : public VXCollectionProxy {
public:
    explicit Sprite_GCProxy(CSprite* sprite) : m_pSprite(sprite) {}
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    // Forgets the sprite and leaves the global container.
    void Detach();
    CSprite* m_pSprite;
};

// Attaches the object to the sprite (null detaches), keeping it reachable through the proxy.
void Sprite_SetNineSliceData(CSprite* sprite, CNineSliceData* data);
// A new object with the settings of a ten-word record: borders, enabled, five tile modes.
CNineSliceData* NineSlice_FromRecord(const int32_t words[10]);
// A new object with the other's borders, flag and modes, its cache to be built.
CNineSliceData* NineSlice_Copy(const CNineSliceData* other);
