// Copies of a room's layers for a room copy: names in the data file are shared, everything else
// the copy owns.
#include <cstring>
#include "datafile/data_file.h"
#include "platform/memory_manager.h"
#include "room/effects.h"
#include "room/layer_manager.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "value/ref_string.h"

namespace {

// A name that lies inside the loaded data file (MemoryInWad) is handed on as the same pointer, any
// other name is duplicated so that the copy holds its own string. A null name stays null.
const char* SharedName(const char* name)
{
    return name != nullptr && !MemoryInWad(name) ? VXStrDup(name) : name;
}

// Bytes per element of an effect parameter's value array: a sampler holds a string pointer, a bool
// one byte, and any other type four bytes. A float parameter of 3 elements therefore needs 12
// bytes.
size_t ElementBytes(int type)
{
    switch (type) {
    case FAE_PARAM_SAMPLER:
        return sizeof(char*);
    case FAE_PARAM_BOOL:
        return 1;
    default:
        return 4;
    }
}

// Takes a fresh element from the pool and copies the whole source over it. It then puts back the
// fresh element's CLayerElementBase part, because that part holds the list links (m_pNext,
// m_pPrev), and the copy would otherwise point into the source room's lists. Only the id and the
// name pointer are then taken from the source, so the name is shared and not duplicated.
template <typename T>
T* Copy(T* (*take)(), const T& source)
{
    T* copy = take();
    CLayerElementBase head = *copy;
    *copy = source;
    static_cast<CLayerElementBase&>(*copy) = head;
    copy->m_id = source.m_id;
    copy->m_pName = source.m_pName;
    return copy;
}

// A copy of one element, or null for a kind that is not copied.
CLayerElementBase* CopyElement(const CLayerElementBase* element)
{
    // Each kind is copied through its own pool. A kind with no case here yields null, and
    // DuplicateRoomLayers then leaves it out of the copy.
    switch (element->m_type) {
    case eLayerElementType_Background: {
        const auto& s = *static_cast<const CLayerBackgroundElement*>(element);
        // A background element with no background data is not copied at all.
        if (s.m_pBackground == nullptr) return nullptr;
        CLayerBackgroundElement* e = Copy(&CLayerManager::GetNewBackgroundElement, s);
        // The background data gets its own allocation filled by value, so later changes in one
        // room do not show in the other.
        e->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
        *e->m_pBackground = *s.m_pBackground;
        return e;
    }
    case eLayerElementType_Instance: {
        // The instance element keeps only its id and m_instanceID; the instance pointer and the
        // other fields are not carried over.
        CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
        e->m_id = element->m_id;
        e->m_instanceID = static_cast<const CLayerInstanceElement*>(element)->m_instanceID;
        return e;
    }
    case eLayerElementType_Sprite: {
        CLayerSpriteElement* e = Copy(&CLayerManager::GetNewSpriteElement, *static_cast<const CLayerSpriteElement*>(element));
        // The copy's sequence playback starts again from its current image index and runs forward.
        e->m_sequencePos = e->m_imageIndex;
        e->m_sequenceDir = 1.0f;
        return e;
    }
    case eLayerElementType_Tilemap: {
        const auto& s = *static_cast<const CLayerTilemapElement*>(element);
        CLayerTilemapElement* e = Copy(&CLayerManager::GetNewTilemapElement, s);
        // The copy's tile data mask is reset to this value and not taken from the source.
        e->m_tiledataMask = 0x7FFFFFFF;
        e->m_pTiles = nullptr;
        // Negative sizes count as zero, and the product is taken in size_t so that large maps do
        // not overflow int. A 100×50 map gives 5000 cells and a 20000-byte copy.
        const size_t cells = static_cast<size_t>(s.m_mapWidth > 0 ? s.m_mapWidth : 0) *
                             static_cast<size_t>(s.m_mapHeight > 0 ? s.m_mapHeight : 0);
        if (s.m_pTiles != nullptr && cells > 0) {
            // The copy owns its tile words, 4 bytes per cell. An empty or tileless source leaves
            // m_pTiles null.
            e->m_pTiles = static_cast<uint32_t*>(VX_MM_ALLOC(cells * 4, false));
            std::memcpy(e->m_pTiles, s.m_pTiles, cells * 4);
        }
        return e;
    }
    case eLayerElementType_ParticleSystem:
        return Copy(&CLayerManager::GetNewParticleElement, *static_cast<const CLayerParticleElement*>(element));
    case eLayerElementType_Tile:
        return Copy(&CLayerManager::GetNewTileElement, *static_cast<const CLayerTileElement*>(element));
    case eLayerElementType_Sequence:
        return Copy(&CLayerManager::GetNewSequenceElement, *static_cast<const CLayerSequenceElement*>(element));
    default:
        // Old tilemaps are copied once legacy tile layers are built.
        return nullptr;
    }
}

}  // namespace

// A deep copy: the name, each parameter's name and each value array are newly allocated. The
// parameter array gets room for at least one entry, so an info with no parameters still gets an
// allocation.
CLayerEffectInfo::CLayerEffectInfo(const CLayerEffectInfo& other)
    : m_pName(other.m_pName != nullptr ? VXStrDup(other.m_pName) : nullptr),
      m_numParams(other.m_numParams),
      m_bSingleLayerOnly(other.m_bSingleLayerOnly)
{
    m_pParams = static_cast<LayerEffectParam*>(
        VX_MM_ALLOC(sizeof(LayerEffectParam) * static_cast<size_t>(m_numParams > 0 ? m_numParams : 1), true));
    for (int i = 0; i < m_numParams; ++i) {
        const LayerEffectParam& s = other.m_pParams[i];
        LayerEffectParam& d = m_pParams[i];
        d.m_pName = s.m_pName != nullptr ? VXStrDup(s.m_pName) : nullptr;
        d.m_type = s.m_type;
        d.m_elements = s.m_elements;
        const size_t bytes = ElementBytes(s.m_type) * static_cast<size_t>(s.m_elements);
        // A parameter with no elements or no source values gets no value array of its own.
        if (bytes == 0 || s.m_pValues == nullptr) continue;
        d.m_pValues = VX_MM_ALLOC(bytes, true);
        // Sampler values are string pointers, so each string is duplicated one by one; a plain
        // memcpy would share the source's strings.
        if (s.m_type == FAE_PARAM_SAMPLER) {
            for (int j = 0; j < s.m_elements; ++j) {
                const char* text = static_cast<char**>(s.m_pValues)[j];
                static_cast<char**>(d.m_pValues)[j] = text != nullptr ? VXStrDup(text) : nullptr;
            }
        } else {
            std::memcpy(d.m_pValues, s.m_pValues, bytes);
        }
    }
}

// Rebuilds the target room's layers from the source. It first clears the target's layers and its
// list of effect layer ids, then builds each layer in source order, appends it and indexes it by
// id. The elements are copied in order, and the kinds CopyElement skips are left out. Nothing
// happens if either room is null.
void CLayerManager::DuplicateRoomLayers(CRoom* target, CRoom* source)
{
    if (target == nullptr || source == nullptr) return;
    CleanRoomLayers(target);
    target->m_EffectLayerIDs.m_Count = 0;
    for (const CLayer* s = source->m_Layers.m_pFirst; s != nullptr; s = s->m_pNext) {
        CLayer* layer = m_LayerPool.GetFromPool();
        layer->m_id = s->m_id;
        layer->m_depth = s->m_depth;
        layer->m_xoffset = s->m_xoffset;
        layer->m_yoffset = s->m_yoffset;
        layer->m_hspeed = s->m_hspeed;
        layer->m_vspeed = s->m_vspeed;
        layer->m_visible = s->m_visible;
        // A method or effect object the copy shares is kept alive by the copy's own proxy too.
        Layer_StoreValue(layer, &layer->m_beginScript, &s->m_beginScript);
        Layer_StoreValue(layer, &layer->m_endScript, &s->m_endScript);
        layer->m_effectEnabled = s->m_effectEnabled;
        layer->m_effectToBeEnabled = s->m_effectToBeEnabled;
        Layer_StoreValue(layer, &layer->m_effect, &s->m_effect);
        // Only layers whose stored effect value really is an effect are listed in the target's
        // effect layer ids.
        if (EffectsManager::IsRValueAnEffect(&layer->m_effect)) target->AddEffectLayerID(layer->m_id);
        layer->m_shaderID = s->m_shaderID;
        if (s->m_pInitialEffectInfo != nullptr) layer->m_pInitialEffectInfo = new CLayerEffectInfo(*s->m_pInitialEffectInfo);
        layer->m_pName = SharedName(s->m_pName);
        for (const CLayerElementBase* e = s->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            // Elements are added before the layer joins the room, passing false to
            // AddElementToLayer.
            if (CLayerElementBase* copy = CopyElement(e)) AddElementToLayer(target, layer, copy, false);
        }
        target->m_Layers.Append(layer);
        target->m_LayerLookup.Insert(layer->m_id, layer);
    }
}
