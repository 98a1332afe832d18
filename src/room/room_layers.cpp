// Layers built from the room data, and the run-time data of their elements. Names and tilemap
// cells stay in the data file and are referred to in place.
#include <cstring>
#include <string>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/memory_manager.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "room/layer_particles.h"
#include "room/layer_sequences.h"
#include "room/room.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

// Flag bit in an instance's m_Instflags that BuildElementRuntimeData sets when it puts the
// instance on a layer and CleanElementRuntimeData clears; it is read together with m_nLayerID.
constexpr uint32_t kOnLayer = 0x400;

// Copies a T out of the data file with memcpy, so a record at any alignment can be read without
// casting the byte pointer to T.
template <typename T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Turns a file offset into a pointer into the loaded data file. Offset 0 stands for no text and
// gives nullptr, so callers can store names in place instead of copying them.
const char* TextAt(uint32_t offset)
{
    return offset != 0 ? reinterpret_cast<const char*>(g_pWADBaseAddress + offset) : nullptr;
}

// Takes the top byte of a packed colour as an alpha from 0 to 1; for example 0x80FFFFFF gives 128
// / 255, about 0.502. Each caller keeps the low 24 bits separately as the blend colour.
float Alpha(uint32_t colour)
{
    return static_cast<float>(colour >> 24) / 255.0f;
}

// The placement that sprite and sequence records share: name, position, scale, colour and angle.
template <typename Element, typename Record>
void Place(Element& e, const Record& r)
{
    e.m_pName = TextAt(r.name);
    e.m_x = static_cast<float>(r.x);
    e.m_y = static_cast<float>(r.y);
    e.m_imageScaleX = r.xscale;
    e.m_imageScaleY = r.yscale;
    e.m_imageBlend = r.colour & 0xFFFFFF;
    e.m_imageAlpha = Alpha(r.colour);
    e.m_imageAngle = r.angle;
}

// Calls visit(record) for each record of a counted list of file offsets; 0 or a count of 0 or
// less visits nothing.
template <typename T, typename Visit>
void EachRecord(uint32_t list, Visit visit)
{
    if (list == 0) return;
    const uint8_t* p = g_pWADBaseAddress + list;
    const int32_t count = Read<int32_t>(p);
    for (int32_t i = 0; i < count; ++i) {
        // The list is an int32 count followed by count 32-bit offsets, each pointing to a record
        // elsewhere in the file; the offset of record i sits 4 + 4 * i bytes into the list.
        const uint32_t record = Read<uint32_t>(p + 4 + 4 * static_cast<size_t>(i));
        visit(Read<T>(g_pWADBaseAddress + record));
    }
}

// A parameter with no value text, or whose text contains ".png" or ".jpg", is left out of the
// effect info. BuildEffectInfo applies this test both when it counts entries and when it fills
// them.
bool SkippedParam(const VXRoomEffectParam& p)
{
    if (p.value == 0) return true;
    const char* value = TextAt(p.value);
    return std::strstr(value, ".png") != nullptr || std::strstr(value, ".jpg") != nullptr;
}

// Writes one value at element index at of entry.m_pValues, read according to the file type: 2
// stores a duplicated string, 1 stores a colour as four floats, and any other type stores one
// float parsed from the text.
void StoreParamValue(LayerEffectParam& entry, int fileType, int at, const char* text)
{
    switch (fileType) {
    case 2:
        static_cast<char**>(entry.m_pValues)[at] = VXStrDup(text);
        break;
    case 1: {
        float* values = static_cast<float*>(entry.m_pValues) + at;
        // A colour without a leading '#' keeps the zeros that BuildEffectInfo wrote into its four
        // slots.
        if (text[0] != '#') break;
        bool failed = false;
        // "#FF8000" becomes "0xFF8000" and parses to 0xFF8000. The lines below then give 0 for the
        // low byte 0x00, about 0.502 for 0x80, 1 for 0xFF and 0 for the top byte, so the first
        // float holds the lowest byte.
        const std::string hex = std::string("0x") + (text + 1);
        const double d = ConvertStringToDouble(hex.c_str(), false, &failed);
        // Only the low 32 bits count; a value outside what a 64-bit word holds gives 0.
        const auto c = d >= 0.0 && d < 9.2e18 ? static_cast<uint32_t>(static_cast<uint64_t>(d)) : 0u;
        values[0] = static_cast<float>(c & 0xFF) / 255.0f;
        values[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
        values[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
        values[3] = static_cast<float>(c >> 24) / 255.0f;
        break;
    }
    default: {
        bool failed = false;
        // The parsed value is stored even when failed is set, and it is narrowed from double to
        // float.
        static_cast<float*>(entry.m_pValues)[at] = static_cast<float>(ConvertStringToDouble(text, false, &failed));
        break;
    }
    }
}

// One entry per distinct parameter name. A name that comes back after another adds to the entry
// already opened for it, so the entries never outnumber the distinct names counted.
CLayerEffectInfo* BuildEffectInfo(const VXRoomLayer& layer, const uint8_t* paramsAt)
{
    auto* info = new CLayerEffectInfo();
    info->m_pName = VXStrDup(TextAt(layer.effectType));
    info->m_bSingleLayerOnly = true;
    const int32_t count = layer.effectParamCount;
    // The parameter records lie one after another from paramsAt, effectParamCount of them. Each
    // one is read again by index whenever it is needed rather than kept.
    auto param = [paramsAt](int32_t i) { return Read<VXRoomEffectParam>(paramsAt + sizeof(VXRoomEffectParam) * static_cast<size_t>(i)); };

    // The first pass counts each name whose first occurrence is not skipped. A repeat is found by
    // comparing name offsets with every earlier record, so the pass reads records on the order of
    // count squared times.
    int entries = 0;
    for (int32_t i = 0; i < count; ++i) {
        const VXRoomEffectParam p = param(i);
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) seen = param(j).name == p.name;
        if (!seen && !SkippedParam(p)) ++entries;
    }
    // At least one slot is allocated even when no name counts, so m_pParams is never a zero-size
    // block.
    info->m_pParams = static_cast<LayerEffectParam*>(VX_MM_ALLOC(sizeof(LayerEffectParam) * static_cast<size_t>(entries > 0 ? entries : 1), true));

    // names[e] holds the name offset of m_pParams[e], so the search below finds a parameter's
    // entry by offset, in the order entries were opened.
    std::vector<uint32_t> names;  // name offset of each opened entry
    for (int32_t i = 0; i < count; ++i) {
        const VXRoomEffectParam p = param(i);
        if (SkippedParam(p)) continue;
        int size = 0, step = 0;
        const int type = ConvertFileEffectParamType(p.type, &size, &step);
        // File types other than 0, 1 and 2 give -1, and those parameters are dropped.
        if (type < 0) continue;
        size_t e = 0;
        while (e < names.size() && names[e] != p.name) ++e;
        if (e == names.size()) {
            // Once every counted slot is open, a further new name is dropped, which keeps writes
            // inside the block allocated above. This happens when a name's first occurrence was
            // skipped but a later occurrence was not.
            if (static_cast<int>(e) == entries) continue;
            names.push_back(p.name);
            LayerEffectParam& fresh = info->m_pParams[e];
            fresh.m_pName = p.name != 0 ? VXStrDup(TextAt(p.name)) : nullptr;
            fresh.m_type = type;
            info->m_numParams = static_cast<int32_t>(names.size());
        }
        LayerEffectParam& entry = info->m_pParams[e];
        // A name reused with another type keeps the entry's first type.
        if (entry.m_type != type) continue;
        // Each value grows the entry by step elements of size bytes. For example, two colour
        // parameters with one name take m_elements to 4 and then 8 and reallocate to 32 bytes; the
        // new 16 bytes are zeroed and the second value is stored from element 4.
        const int at = entry.m_elements;
        entry.m_elements += step;
        entry.m_pValues = MemoryManager::ReAlloc(entry.m_pValues, static_cast<size_t>(entry.m_elements) * static_cast<size_t>(size), __FILE__, __LINE__, true);
        std::memset(static_cast<uint8_t*>(entry.m_pValues) + static_cast<size_t>(at) * static_cast<size_t>(size), 0, static_cast<size_t>(step) * static_cast<size_t>(size));
        StoreParamValue(entry, p.type, at, TextAt(p.value));
    }
    return info;
}

}  // namespace

// Maps a file parameter type to its effect parameter type and reports the byte size of one element
// and the element count per value. The sizes are written only when both out pointers are given; an
// unknown type returns -1 and reports 0 and 0.
int ConvertFileEffectParamType(int fileType, int* size, int* count)
{
    int type = -1, bytes = 0, elements = 0;
    switch (fileType) {
    case 0:
        type = FAE_PARAM_FLOAT, bytes = 4, elements = 1;
        break;
    case 1:
        type = FAE_PARAM_FLOAT, bytes = 4, elements = 4;
        break;
    case 2:
        type = FAE_PARAM_SAMPLER, bytes = static_cast<int>(sizeof(char*)), elements = 1;
        break;
    default:
        break;
    }
    if (size != nullptr && count != nullptr) {
        *size = bytes;
        *count = elements;
    }
    return type;
}

// The layers block is a uint32 count followed by that many file offsets, one per layer record.
// Each layer is built in turn, and the manager is initialised first if it has not been already.
void CLayerManager::BuildRoomLayers(CRoom* room, VXRoomLayers* layers)
{
    if (room == nullptr || layers == nullptr) return;
    if (!m_bInitialised) Init();
    const auto* p = reinterpret_cast<const uint8_t*>(layers);
    const uint32_t count = Read<uint32_t>(p);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(p + 4 + 4 * static_cast<size_t>(i));
        BuildLayer(room, reinterpret_cast<const VXRoomLayer*>(g_pWADBaseAddress + at));
    }
}

// A layer record is followed by its effectParamCount effect parameters and then by data whose
// shape depends on record.kind. The layer comes from the pool, refers to its name in the file in
// place, gets elements according to its kind and is linked into the room.
void CLayerManager::BuildLayer(CRoom* room, const VXRoomLayer* at)
{
    const auto* base = reinterpret_cast<const uint8_t*>(at);
    const VXRoomLayer record = Read<VXRoomLayer>(base);
    CLayer* layer = m_LayerPool.GetFromPool();
    layer->m_pName = TextAt(record.name);
    layer->m_id = record.id;
    layer->m_depth = record.depth;
    layer->m_xoffset = record.xoffset;
    layer->m_yoffset = record.yoffset;
    layer->m_hspeed = record.hspeed;
    layer->m_vspeed = record.vspeed;
    layer->m_visible = record.visible != 0;
    layer->m_effectEnabled = record.effectEnabled != 0;
    layer->m_effectToBeEnabled = layer->m_effectEnabled;
    const uint8_t* params = base + sizeof(VXRoomLayer);
    // The effect info is built before the switch so that an effect layer can clear
    // m_bSingleLayerOnly on it below.
    if (record.effectType != 0) layer->m_pInitialEffectInfo = BuildEffectInfo(record, params);
    const uint8_t* data = params + sizeof(VXRoomEffectParam) * static_cast<size_t>(record.effectParamCount);

    // Each element takes the next id from m_CurrentElementID just before it is added, so ids
    // follow the order in which records are read.
    auto add = [room, layer](CLayerElementBase* element) {
        element->m_id = m_CurrentElementID++;
        AddElementToLayer(room, layer, element, false);
    };
    switch (record.kind) {
    case ROOM_LAYER_BACKGROUND: {
        const auto b = Read<VXRoomLayerBackground>(data);
        CLayerBackgroundElement* e = GetNewBackgroundElement();
        e->m_pName = layer->m_pName;
        // The background's settings live in a separately allocated block that the element holds,
        // and its scale always starts at 1.
        auto* back = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
        back->visible = b.visible != 0;
        back->foreground = b.foreground != 0;
        back->index = b.spriteIndex;
        back->htiled = b.htiled != 0;
        back->vtiled = b.vtiled != 0;
        back->stretch = b.stretch != 0;
        back->blend = b.colour & 0xFFFFFF;
        back->alpha = Alpha(b.colour);
        back->imageIndex = b.imageIndex;
        back->imageSpeed = b.imageSpeed;
        back->playbackSpeedType = b.speedType;
        back->xscale = 1.0f;
        back->yscale = 1.0f;
        e->m_pBackground = back;
        add(e);
        break;
    }
    case ROOM_LAYER_INSTANCES: {
        // Instance data is an int32 count followed by that many instance ids. Only the ids are
        // stored here; BuildElementRuntimeData looks up the instances later.
        const int32_t n = Read<int32_t>(data);
        for (int32_t i = 0; i < n; ++i) {
            CLayerInstanceElement* e = GetNewInstanceElement();
            e->m_instanceID = Read<int32_t>(data + 4 + 4 * static_cast<size_t>(i));
            add(e);
        }
        break;
    }
    case ROOM_LAYER_ASSETS: {
        const auto lists = Read<VXRoomLayerAssets>(data);
        // Tiles are added first, then sprites, then sequences, then particle systems, so element
        // ids on an asset layer follow that order.
        EachRecord<VXRoomTile>(lists.tiles, [&](const VXRoomTile& t) {
            CLayerTileElement* e = GetNewTileElement();
            e->m_index = t.index;
            e->m_x = static_cast<float>(t.x);
            e->m_y = static_cast<float>(t.y);
            e->m_xo = t.xo;
            e->m_yo = t.yo;
            e->m_w = t.w;
            e->m_h = t.h;
            e->m_xscale = t.xscale;
            e->m_yscale = t.yscale;
            e->m_blend = t.colour & 0xFFFFFF;
            e->m_alpha = Alpha(t.colour);
            e->m_spare = 0.0f;
            e->m_visible = true;
            add(e);
        });
        EachRecord<VXRoomLayerSprite>(lists.sprites, [&](const VXRoomLayerSprite& s) {
            CLayerSpriteElement* e = GetNewSpriteElement();
            Place(*e, s);
            e->m_spriteIndex = s.index;
            e->m_imageSpeed = s.imageSpeed;
            e->m_playbackspeedtype = s.speedType;
            e->m_imageIndex = s.imageIndex;
            // The sprite's playback position starts at the stored image index.
            e->m_sequencePos = s.imageIndex;
            add(e);
        });
        EachRecord<VXRoomLayerSequence>(lists.sequences, [&](const VXRoomLayerSequence& s) {
            CLayerSequenceElement* e = GetNewSequenceElement();
            Place(*e, s);
            e->m_sequenceIndex = s.index;
            e->m_speedScale = s.speedScale;
            e->m_playbackSpeedType = s.speedType;
            e->m_headPosition = s.headPosition;
            add(e);
        });
        EachRecord<VXRoomLayerParticle>(lists.particles, [&](const VXRoomLayerParticle& s) {
            CLayerParticleElement* e = GetNewParticleElement();
            e->m_pName = TextAt(s.name);
            e->m_ps = s.index;
            e->m_x = static_cast<float>(s.x);
            e->m_y = static_cast<float>(s.y);
            e->m_xscale = s.xscale;
            e->m_yscale = s.yscale;
            e->m_blend = s.colour & 0xFFFFFF;
            e->m_alpha = Alpha(s.colour);
            e->m_angle = s.angle;
            // A value of -1 means no particle system has been made yet; making it is left to the
            // particle hook in BuildElementRuntimeData.
            e->m_systemID = -1;
            add(e);
        });
        break;
    }
    case ROOM_LAYER_TILEMAP: {
        const auto map = Read<VXRoomLayerTilemap>(data);
        // A negative tileset gives a tilemap layer with no element.
        if (map.tileset < 0) break;
        CLayerTilemapElement* e = GetNewTilemapElement();
        e->m_pName = layer->m_pName;
        e->m_backgroundIndex = map.tileset;
        e->m_mapWidth = map.width;
        e->m_mapHeight = map.height;
        e->m_x = 0.0f;
        e->m_y = 0.0f;
        e->m_tiledataMask = 0x7FFFFFFF;
        // The cells are not copied: m_pTiles points into the data file just past the tilemap
        // header, so it shares the lifetime of the loaded file data.
        e->m_pTiles = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(data) + sizeof map);
        add(e);
        break;
    }
    case ROOM_LAYER_EFFECT:
        if (layer->m_pInitialEffectInfo != nullptr) layer->m_pInitialEffectInfo->m_bSingleLayerOnly = false;
        break;
    default:
        break;
    }
    LinkLayer(room, layer);
    // m_LayerIDWatermark keeps the highest layer id read so far.
    if (layer->m_id > m_LayerIDWatermark) m_LayerIDWatermark = layer->m_id;
}

// Takes one slab for each started group of 32 tiles: a count of 33 gives (33 + 31) / 32 = 2 slabs,
// and a count of 0 gives none.
LinkedList<CTileSlab> CLayerManager::GetTilesFromPool(int count)
{
    LinkedList<CTileSlab> slabs;
    for (int i = 0; i < (count + 31) / 32; ++i) slabs.Append(m_TilePool.GetFromPool());
    return slabs;
}

// Builds what an element needs at run time, once. Cases that return early leave
// m_bRuntimeDataInitialised false so the next call tries again; cases that break set it at the
// end.
void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->m_bRuntimeDataInitialised) return;
    switch (element->m_type) {
    case eLayerElementType_Instance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = e->m_instanceID >= 0 ? g_ID2Instance.Find(e->m_instanceID) : nullptr;
        // An id with no live instance leaves the element unbuilt.
        if (instance == nullptr) return;
        if ((instance->m_Instflags & kOnLayer) != 0 && instance->m_nLayerID != -1) {
            // The instance leaves the element that held it on another layer of this room.
            if (CLayer* other = GetLayerFromID(room, instance->m_nLayerID)) {
                for (CLayerElementBase* o = other->m_elements.m_pFirst; o != nullptr; o = o->m_pNext) {
                    // The test o != e stops the element from removing itself when the instance's
                    // recorded layer is this same layer.
                    if (o != e && o->m_type == eLayerElementType_Instance &&
                        static_cast<CLayerInstanceElement*>(o)->m_pInstance == instance) {
                        // The old element is unlinked from its layer, dropped from the room's
                        // element lookup and from the last-looked-up cache, and then returned to
                        // the pool.
                        other->m_elements.Remove(o);
                        if (room->m_ElementLookup.m_elements != nullptr) room->m_ElementLookup.DeleteCheckKey(o->m_id);
                        if (room->m_pLastElementLookedUp == o) room->m_pLastElementLookedUp = nullptr;
                        m_InstanceElementPool.ReturnToPool(static_cast<CLayerInstanceElement*>(o));
                        break;
                    }
                }
            }
        }
        e->m_pInstance = instance;
        instance->m_nLayerID = layer->m_id;
        instance->m_Instflags |= kOnLayer;
        // The map may still name the element just returned to its pool.
        room->m_InstanceElementLookup.Insert(e->m_instanceID, e);
        break;
    }
    case eLayerElementType_OldTilemap: {
        auto* e = static_cast<CLayerOldTilemapElement*>(element);
        // Tiles are copied from the file records into pooled slabs, filling each slab up to kTiles
        // before moving to the next. A null tile list gives a count of 0 and no slabs.
        const int count = e->m_pTiles != nullptr ? static_cast<int>(e->m_pTiles->count) : 0;
        e->m_numTiles = count;
        e->m_Slabs = GetTilesFromPool(count);
        CTileSlab* slab = e->m_Slabs.m_pFirst;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && i % CTileSlab::kTiles == 0) slab = slab->m_pNext;
            const VXRoomTile& t = *e->m_pTiles->records[i];
            slab->m_tiles[i % CTileSlab::kTiles] = RTile_FromRecord(t);
            ++slab->m_count;
        }
        break;
    }
    case eLayerElementType_Background:
    case eLayerElementType_Sprite:
    case eLayerElementType_Tilemap:
    case eLayerElementType_Tile:
        break;
    case eLayerElementType_ParticleSystem:
        // Without a particle hook the element stays unbuilt and is tried again at the next build.
        if (g_LayerParticleHooks.buildElement == nullptr) return;
        g_LayerParticleHooks.buildElement(static_cast<CLayerParticleElement*>(element));
        break;
    case eLayerElementType_Sequence:
        // Without a player the element stays unbuilt and is retried at the next build.
        if (g_LayerSequenceHooks.buildElement == nullptr ||
            !g_LayerSequenceHooks.buildElement(room, static_cast<CLayerSequenceElement*>(element)))
            return;
        break;
    default:
        return;
    }
    element->m_bRuntimeDataInitialised = true;
}

// Undoes BuildElementRuntimeData for a built element: sequences are passed to their hook, slabs go
// back to the tile pool, and an instance loses its layer flag and layer id. Every built element
// ends up marked unbuilt.
void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element)
{
    if (element == nullptr || !element->m_bRuntimeDataInitialised) return;
    switch (element->m_type) {
    case eLayerElementType_Sequence:
        if (g_LayerSequenceHooks.cleanElement != nullptr)
            g_LayerSequenceHooks.cleanElement(room, static_cast<CLayerSequenceElement*>(element));
        break;
    case eLayerElementType_OldTilemap: {
        auto* e = static_cast<CLayerOldTilemapElement*>(element);
        while (CTileSlab* slab = e->m_Slabs.m_pFirst) {
            e->m_Slabs.Remove(slab);
            m_TilePool.ReturnToPool(slab);
        }
        break;
    }
    case eLayerElementType_Instance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = e->m_instanceID >= 0 ? g_ID2Instance.Find(e->m_instanceID) : nullptr;
        if (instance != nullptr) {
            instance->m_Instflags &= ~kOnLayer;
            instance->m_nLayerID = -1;
        }
        e->m_pInstance = nullptr;
        break;
    }
    default:
        break;
    }
    element->m_bRuntimeDataInitialised = false;
}

// Does nothing unless g_isOstrel is set. Elements are built first, then every instance in the id
// map is added to the room's layers, then each layer's deactivated instances are sorted, starting
// with the last layer.
void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room)
{
    if (!g_isOstrel || room == nullptr) return;
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) BuildElementRuntimeData(room, layer, e);
    g_ID2Instance.ForEach([room](int, CInstance* instance) {
        if (instance != nullptr) AddInstance(room, instance);
    });
    for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev) SortDeactivatedInstances(layer);
}

// The layer script instance is freed before any element is cleaned.
void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room)
{
    if (room == nullptr) return;
    FreeLayerScriptInstance();
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) CleanElementRuntimeData(room, e);
}
