// Layers of a room and the elements they hold. Every element kind starts with the same head;
// layers and elements come from the layer manager's pools and go back to them.
#pragma once

#include <cstdint>
#include "room/room.h"
#include "value/rvalue.h"

class CInstance;
class CLayer;
class CLayerGCProxy;

enum LayerElementType : int32_t {
    eLayerElementType_Undefined = 0,
    eLayerElementType_Background = 1,
    eLayerElementType_Instance = 2,
    eLayerElementType_OldTilemap = 3,
    eLayerElementType_Sprite = 4,
    eLayerElementType_Tilemap = 5,
    eLayerElementType_ParticleSystem = 6,
    eLayerElementType_Tile = 7,
    eLayerElementType_Sequence = 8,
};

// Effect parameter types.
enum EffectParamType : int32_t {
    FAE_PARAM_FLOAT = 1,
    FAE_PARAM_INT = 2,
    FAE_PARAM_BOOL = 3,
    FAE_PARAM_SAMPLER = 4,
};

struct LayerEffectParam {
    char* m_pName;
    int32_t m_type;
    int32_t m_elements;
    // Reals (floats) for the number types, owned texts for samplers.
    void* m_pValues;
};

// The effect that the room data gives a layer.
struct CLayerEffectInfo {
    CLayerEffectInfo() = default;
    ~CLayerEffectInfo();
    // A deep copy: names, values and sampler texts.
    CLayerEffectInfo(const CLayerEffectInfo& other);
    CLayerEffectInfo& operator=(const CLayerEffectInfo&) = delete;

    char* m_pName = nullptr;
    int32_t m_numParams = 0;
    LayerEffectParam* m_pParams = nullptr;
    // True: the effect applies to this layer alone; false: to everything drawn below it.
    bool m_bSingleLayerOnly = false;
};

class CLayerElementBase {
public:
    explicit CLayerElementBase(int32_t type) : m_type(type) {}

    int32_t m_type;
    int32_t m_id = -1;
    bool m_bRuntimeDataInitialised = false;
    const char* m_pName = nullptr;
    CLayer* m_pLayer = nullptr;
    CLayerElementBase* m_pNext = nullptr;
    CLayerElementBase* m_pPrev = nullptr;
};

// The record of a background element.
struct CBackQS2 {
    bool visible;
    bool foreground;
    int32_t index;
    bool htiled;
    bool vtiled;
    float xscale;
    float yscale;
    bool stretch;
    uint32_t blend;
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t playbackSpeedType;  // 1 frames per step, else frames per second
};

// 32 legacy tiles.
struct CTileSlab {
    static constexpr int kTiles = 32;
    RTile m_tiles[kTiles] = {};
    int32_t m_count = 0;
    CTileSlab* m_pNext = nullptr;
    CTileSlab* m_pPrev = nullptr;
};

class CLayerBackgroundElement : public CLayerElementBase {
public:
    CLayerBackgroundElement() : CLayerElementBase(eLayerElementType_Background) {}
    CBackQS2* m_pBackground = nullptr;
};

class CLayerInstanceElement : public CLayerElementBase {
public:
    CLayerInstanceElement() : CLayerElementBase(eLayerElementType_Instance) {}
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;
};

class CLayerOldTilemapElement : public CLayerElementBase {
public:
    CLayerOldTilemapElement() : CLayerElementBase(eLayerElementType_OldTilemap) {}
    RoomRecordList<VXRoomTile>* m_pTiles = nullptr;
    int32_t m_numTiles = 0;
    LinkedList<CTileSlab> m_Slabs;
};

class CLayerSpriteElement : public CLayerElementBase {
public:
    CLayerSpriteElement() : CLayerElementBase(eLayerElementType_Sprite) {}
    int32_t m_spriteIndex = -1;
    float m_sequencePos = 0.0f;
    float m_sequenceDir = 1.0f;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    int32_t m_playbackspeedtype = 0;
    float m_imageScaleX = 1.0f, m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
};

class CLayerTilemapElement : public CLayerElementBase {
public:
    CLayerTilemapElement() : CLayerElementBase(eLayerElementType_Tilemap) {}
    // New size in cells (0 or less becomes 1); the overlapping cells keep their words, new ones are 0.
    void Resize(int width, int height);
    int32_t m_backgroundIndex = -1;
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_mapWidth = 0, m_mapHeight = 0;
    float m_animationFrame = 0.0f;
    uint32_t* m_pTiles = nullptr;
    uint32_t m_tiledataMask = 0x7FFFFFFF;
};

class CLayerParticleElement : public CLayerElementBase {
public:
    CLayerParticleElement() : CLayerElementBase(eLayerElementType_ParticleSystem) {}
    int32_t m_systemID = -1;
    int32_t m_ps = -1;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
};

class CLayerTileElement : public CLayerElementBase {
public:
    CLayerTileElement() : CLayerElementBase(eLayerElementType_Tile) {}
    bool m_visible = false;
    int32_t m_index = -1;
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_w = 0, m_h = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_spare = 0.0f;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    int32_t m_xo = 0, m_yo = 0;
};

class CLayerSequenceElement : public CLayerElementBase {
public:
    CLayerSequenceElement() : CLayerElementBase(eLayerElementType_Sequence) {}
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceIndex = -1;
    float m_speedScale = 1.0f;
    int32_t m_playbackSpeedType = 0;
    float m_imageScaleX = 1.0f, m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
    float m_headPosition = 0.0f;
    uint32_t m_dirtyflags = 0;
};

// A layer's elements, counting those the step animates (backgrounds, sprites, tilemaps): a layer
// of instances alone is not walked each step.
struct CLayerElementList : LinkedList<CLayerElementBase> {
    using Base = LinkedList<CLayerElementBase>;
    int32_t m_animatedCount = 0;

    static bool Animated(const CLayerElementBase* e)
    {
        return e->m_type == eLayerElementType_Background || e->m_type == eLayerElementType_Sprite ||
               e->m_type == eLayerElementType_Tilemap;
    }
    void Append(CLayerElementBase* e) { InsertAfter(m_pLast, e); }
    void Prepend(CLayerElementBase* e) { InsertBefore(m_pFirst, e); }
    void InsertBefore(CLayerElementBase* at, CLayerElementBase* e)
    {
        Base::InsertBefore(at, e);
        m_animatedCount += Animated(e) ? 1 : 0;
    }
    void InsertAfter(CLayerElementBase* at, CLayerElementBase* e)
    {
        Base::InsertAfter(at, e);
        m_animatedCount += Animated(e) ? 1 : 0;
    }
    // An element of no list is left alone, as the base does.
    void Remove(CLayerElementBase* e)
    {
        const int32_t before = m_Count;
        Base::Remove(e);
        if (m_Count != before) m_animatedCount -= Animated(e) ? 1 : 0;
    }
};

class CLayer {
public:
    CLayer();
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;
    // The layer's game-state save record (room_save.cpp).
    void Serialize(IBuffer* buffer);
    // Stores a copy of an effect instance, or undefined, as the layer's effect (effects.cpp).
    void SetEffect(const RValue* value);

    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0.0f, m_yoffset = 0.0f;
    float m_hspeed = 0.0f, m_vspeed = 0.0f;
    bool m_visible = true;
    bool m_deleting = false;
    bool m_dynamic = false;
    // Points into the data file (never freed) or is an owned copy.
    const char* m_pName = nullptr;
    // Script or function ids, or methods; -1 for none. Stored through Layer_StoreValue.
    RValue m_beginScript;
    RValue m_endScript;
    bool m_effectEnabled = true;
    bool m_effectToBeEnabled = true;
    RValue m_effect;
    // Keeps the collected values above alive; made when the first one is stored.
    CLayerGCProxy* m_pProxy = nullptr;
    CLayerEffectInfo* m_pInitialEffectInfo = nullptr;
    int32_t m_shaderID = -1;
    CLayerElementList m_elements;
    CLayer* m_pNext = nullptr;
    CLayer* m_pPrev = nullptr;
};
