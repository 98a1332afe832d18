/*
 * Keeps each room's layers and the elements on them: layers sit in a per-room linked list sorted
 * by ascending depth, and three per-room hash maps find layers by id, elements by id and instance
 * elements by instance id. Layers and every element kind come from static object pools that Init
 * fills once and Close frees, and ReturnElement sends each element back to the pool for its type.
 * Instances join layers as instance elements. The element lists keep active instance elements
 * first, other elements in the middle, and deactivated instance elements at the tail.
 * AddElementToLayer, MergeLayers, UpdateInstanceActivation and SortDeactivatedInstances each keep
 * that order. Removal goes through RemoveElement or DropInstanceElement, which clear the lookups
 * and the one-element lookup cache before the element returns to its pool.
 */
#include "room/layer_manager.h"

#include <cmath>
#include <strings.h>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/instance_map.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/layer_builtins.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_table.h"
#include "script/function_table.h"
#include "value/conversions.h"
#include "value/ref_string.h"

// Guards Init and Close, so the pools are filled only once and FreeAll runs only after a Fill.
bool CLayerManager::m_bInitialised = false;
int CLayerManager::m_CurrentLayerID = 0;
// NewLayer starts the next id from the larger of this and m_CurrentLayerID, so new ids always land
// above the watermark.
int CLayerManager::m_LayerIDWatermark = 0;
// Element ids are handed out by post-increment, so the first element gets id 0.
int CLayerManager::m_CurrentElementID = 0;
// -1 means no target room is set, and GetTargetRoomObj then falls back to Run_Room.
int CLayerManager::m_nTargetRoom = -1;
// Init puts this value back on every call, even when the pools are already filled.
uint32_t CLayerManager::m_TiledataMask = 0x7FFFFFFF;
bool CLayerManager::m_ForceDepth = false;
// SetForcedDepth stores this only after clamping it to the range -16000 to 16000.
float CLayerManager::m_ForcedDepth = 0.0f;

// One pool per object kind; ReturnElement chooses among them by element type.
ObjectPool<CLayer> CLayerManager::m_LayerPool(32);
ObjectPool<CLayerBackgroundElement> CLayerManager::m_BackgroundElementPool(32);
ObjectPool<CLayerInstanceElement> CLayerManager::m_InstanceElementPool(256);
ObjectPool<CLayerOldTilemapElement> CLayerManager::m_OldTilemapElementPool(32);
ObjectPool<CLayerSpriteElement> CLayerManager::m_SpriteElementPool(64);
ObjectPool<CLayerTilemapElement> CLayerManager::m_TilemapElementPool(32);
ObjectPool<CLayerParticleElement> CLayerManager::m_ParticleElementPool(32);
ObjectPool<CLayerTileElement> CLayerManager::m_TileElementPool(1024);
ObjectPool<CLayerSequenceElement> CLayerManager::m_SequenceElementPool(32);
// Holds the slabs that old tilemap elements chain together; ReturnElement hands them back one by
// one.
ObjectPool<CTileSlab> CLayerManager::m_TilePool(32);

namespace {

// Instance flags the layer lists are ordered by.
constexpr uint32_t kDeactivated = INSTANCE_FLAG_DEACTIVATED;
// Marks instances kept in the deactivated list; MergeLayers and AddInstanceToLayer use it to place
// elements in the tail run.
constexpr uint32_t kInDeactivatedList = 0x80000;
// Set while an instance has an element on a layer; the add paths refuse instances that already
// carry it, and the removal paths clear it.
constexpr uint32_t kOnLayer = 0x400;

// Names and tile arrays may point into the loaded data file; those pointers are skipped, and only
// other non-null pointers are freed.
void FreeUnlessInWad(const void* p)
{
    if (p != nullptr && !MemoryInWad(p)) MemoryManager::Free(p);
}

// Returns null for non-instance elements, so callers can test the element and cast it in one step.
CInstance* InstanceOf(const CLayerElementBase* element)
{
    if (element == nullptr || element->m_type != eLayerElementType_Instance) return nullptr;
    return static_cast<const CLayerInstanceElement*>(element)->m_pInstance;
}

// An instance element whose instance is present and carries none of the flags.
bool InstanceWithout(const CLayerElementBase* element, uint32_t flags)
{
    // An empty instance slot counts as false here, just like a non-instance element, so list scans
    // stop at either one.
    const CInstance* instance = InstanceOf(element);
    return instance != nullptr && (instance->m_Instflags & flags) == 0;
}

bool InstanceWith(const CLayerElementBase* element, uint32_t flags)
{
    // Also false for non-instance elements, so "not InstanceWith" does not imply InstanceWithout.
    const CInstance* instance = InstanceOf(element);
    return instance != nullptr && (instance->m_Instflags & flags) != 0;
}

// A map whose element block was never allocated is treated as empty rather than probed; a miss
// returns null, so V must be a pointer type.
template <typename V>
V Lookup(CHashMap<int, V, 7>& map, int id)
{
    if (map.m_elements == nullptr) return nullptr;
    const int p = map.FindPositionCheckKey(id);
    return p >= 0 ? map.m_elements[p].v : nullptr;
}

// Deleting is skipped when the map has no element block, which makes removing an absent id
// harmless.
template <typename V>
void Forget(CHashMap<int, V, 7>& map, int id)
{
    if (map.m_elements != nullptr) map.DeleteCheckKey(id);
}

}  // namespace

// Both scripts start as the real value -1, and the effect starts as undefined. All three must be
// valid RValues because the destructor releases them with FREE_RValue.
CLayer::CLayer()
{
    m_beginScript.val = -1.0;
    m_beginScript.flags = 0;
    m_beginScript.kind = VALUE_REAL;
    m_endScript = m_beginScript;
    m_effect.v64 = 0;
    m_effect.flags = 0;
    m_effect.kind = VALUE_UNDEFINED;
}

// The proxy is detached before the fields are released. The name is freed only when it does not
// point into the data file.
CLayer::~CLayer()
{
    if (m_pProxy != nullptr) m_pProxy->Detach();
    FreeUnlessInWad(m_pName);
    delete m_pInitialEffectInfo;
    FREE_RValue(&m_beginScript);
    FREE_RValue(&m_endScript);
    FREE_RValue(&m_effect);
}

// Owns its name and the parameter array. Each parameter owns its value array and its name, and a
// sampler parameter also owns each string in its value array.
CLayerEffectInfo::~CLayerEffectInfo()
{
    MemoryManager::Free(m_pName);
    for (int i = 0; i < m_numParams; ++i) {
        LayerEffectParam& p = m_pParams[i];
        if (p.m_type == FAE_PARAM_SAMPLER) {
            for (int j = 0; j < p.m_elements; ++j) MemoryManager::Free(static_cast<char**>(p.m_pValues)[j]);
        }
        MemoryManager::Free(p.m_pValues);
        MemoryManager::Free(p.m_pName);
    }
    MemoryManager::Free(m_pParams);
}

// Calling this again does not refill the pools, but it always resets the tiledata mask.
void CLayerManager::Init()
{
    if (!m_bInitialised) {
        m_LayerPool.Fill();
        m_BackgroundElementPool.Fill();
        m_InstanceElementPool.Fill();
        m_OldTilemapElementPool.Fill();
        m_SpriteElementPool.Fill();
        m_TilemapElementPool.Fill();
        m_ParticleElementPool.Fill();
        m_TileElementPool.Fill();
        m_SequenceElementPool.Fill();
        m_TilePool.Fill();
        m_bInitialised = true;
    }
    m_TiledataMask = 0x7FFFFFFF;
}

// Does nothing before Init. After it runs, the next Init fills the pools again.
void CLayerManager::Close()
{
    if (!m_bInitialised) return;
    m_LayerPool.FreeAll();
    m_BackgroundElementPool.FreeAll();
    m_InstanceElementPool.FreeAll();
    m_OldTilemapElementPool.FreeAll();
    m_SpriteElementPool.FreeAll();
    m_TilemapElementPool.FreeAll();
    m_ParticleElementPool.FreeAll();
    m_TileElementPool.FreeAll();
    m_SequenceElementPool.FreeAll();
    m_TilePool.FreeAll();
    m_bInitialised = false;
}

// ---- Layers ----

void CLayerManager::LinkLayer(CRoom* room, CLayer* layer)
{
    // Stops at the first layer that is strictly deeper, so a new layer goes after all layers of
    // equal depth. For depths 0,100,100,200, a new 100 lands before 200.
    CLayer* at = room->m_Layers.m_pFirst;
    while (at != nullptr && at->m_depth <= layer->m_depth) at = at->m_pNext;
    room->m_Layers.InsertBefore(at, layer);
    // Registers the layer in the id map, which GetLayerFromID and RemoveLayer rely on.
    room->m_LayerLookup.Insert(layer->m_id, layer);
}

void CLayerManager::UnlinkLayer(CRoom* room, CLayer* layer)
{
    room->m_Layers.Remove(layer);
    // Drops the id from the lookup as well, so a freed layer cannot be found by id.
    Forget(room->m_LayerLookup, layer->m_id);
}

void CLayerManager::FreeLayer(CLayer* layer)
{
    m_LayerPool.ReturnToPool(layer);
}

// Takes a layer from the pool, gives it a fresh id, and links it into the room's sorted list when
// a room is given.
CLayer* CLayerManager::NewLayer(CRoom* room, int depth, const char* name, bool dynamic)
{
    CLayer* layer = m_LayerPool.GetFromPool();
    // For example, with current 3 and watermark 10, the new id is 11 and m_CurrentLayerID becomes
    // 11.
    m_CurrentLayerID = (m_CurrentLayerID > m_LayerIDWatermark ? m_CurrentLayerID : m_LayerIDWatermark) + 1;
    layer->m_id = m_CurrentLayerID;
    layer->m_depth = depth;
    layer->m_dynamic = dynamic;
    // The name is duplicated, so the caller keeps ownership of its string.
    layer->m_pName = name != nullptr ? VXStrDup(name) : nullptr;
    // With a null room the layer stays unlinked; InsertLayerIntoActiveList can link it later.
    if (room != nullptr) LinkLayer(room, layer);
    return layer;
}

void CLayerManager::SetLayerScript(CLayer* layer, LayerScript which, const RValue* script)
{
    // A null layer or a null script leaves both script slots unchanged.
    if (layer == nullptr || script == nullptr) return;
    const bool begin = which == LayerScript::Begin;
    // The error returns only while errors are suppressed; the value is kept then all the same.
    ValidateValidScriptValue(script, begin ? "layer_script_begin" : "layer_script_end");
    // Layer_StoreValue writes into the begin or the end slot, chosen by which.
    Layer_StoreValue(layer, begin ? &layer->m_beginScript : &layer->m_endScript, script);
}

CLayer* CLayerManager::AddLayer(CRoom* room, int depth, const char* name)
{
    return NewLayer(room, depth, name, false);
}

CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int depth)
{
    return NewLayer(room, depth, nullptr, true);
}

void CLayerManager::InsertLayerIntoActiveList(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr) return;
    LinkLayer(room, layer);
}

void CLayerManager::RenameLayer(CLayer* layer, const char* name)
{
    if (layer == nullptr) return;
    // The old name is released first. A null name then leaves the layer unnamed, which
    // GetLayerFromName skips.
    FreeUnlessInWad(layer->m_pName);
    layer->m_pName = name != nullptr ? VXStrDup(name) : nullptr;
}

// Removes every element, destroying instances, then unlinks the layer and returns it to the pool.
// An unknown id or a null room does nothing.
void CLayerManager::RemoveLayer(CRoom* room, int id, bool /*flag*/)
{
    CLayer* layer = room != nullptr ? Lookup(room->m_LayerLookup, id) : nullptr;
    // m_deleting makes a nested call for the same layer return at once. Such a call can come from
    // a destroy event run while the layer's elements are being removed.
    if (layer == nullptr || layer->m_deleting) return;
    layer->m_deleting = true;
    while (CLayerElementBase* element = layer->m_elements.m_pFirst) RemoveElement(room, layer, element, true);
    UnlinkLayer(room, layer);
    FreeLayer(layer);
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int id)
{
    return room != nullptr ? Lookup(room->m_LayerLookup, id) : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    // The match is case-insensitive, and the first match in depth order wins.
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        if (layer->m_pName != nullptr && strcasecmp(layer->m_pName, name) == 0) return layer;
    return nullptr;
}

int CLayerManager::GetLayerDepth(CRoom* room, int id)
{
    CLayer* layer = GetLayerFromID(room, id);
    // Returns -1 when the room is null or the id is unknown.
    return layer != nullptr ? layer->m_depth : -1;
}

CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int depth, bool dynamicOnly)
{
    if (room == nullptr) return nullptr;
    // The list is sorted, so the scan stops once depths pass the target. With dynamicOnly,
    // non-dynamic layers of that depth are passed over.
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr && layer->m_depth <= depth; layer = layer->m_pNext)
        if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
    return nullptr;
}

int CLayerManager::GetNumLayersInRoom(CRoom* room)
{
    // Reads the list's own count, so no walk is needed.
    return room != nullptr ? room->m_Layers.m_Count : 0;
}

CLayer* CLayerManager::GetNthLayerInRoom(CRoom* room, int n)
{
    if (room == nullptr || n < 0) return nullptr;
    CLayer* layer = room->m_Layers.m_pFirst;
    // An n at or past the end yields null.
    for (; layer != nullptr && n > 0; --n) layer = layer->m_pNext;
    return layer;
}

void CLayerManager::ChangeLayerDepth(CRoom* room, int id, int depth, bool mergeDynamic)
{
    ChangeLayerDepth(room, GetLayerFromID(room, id), depth, mergeDynamic);
}

// Sets the new depth first, then walks forward when moving deeper and backward when moving
// shallower. It stops at the first layer beyond the new depth and relinks there.
void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int depth, bool mergeDynamic)
{
    if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
    const bool deeper = depth > layer->m_depth;
    layer->m_depth = depth;
    // Merging happens only when the moving layer is dynamic and the caller allows it.
    const bool merge = layer->m_dynamic && mergeDynamic;
    LinkedList<CLayer>& list = room->m_Layers;
    if (deeper) {
        CLayer* at = layer->m_pNext;
        for (; at != nullptr && at->m_depth <= depth; at = at->m_pNext) {
            if (merge && at->m_dynamic && at->m_depth == depth) {
                // For example, with A=0, B=100 dynamic and C=200 dynamic, moving B to 200 meets C
                // and merges B into C. B is freed there, which is why the code returns at once.
                MergeLayers(room, layer, at);
                return;
            }
        }
        // No layer was passed, so the layer already sits in the right place.
        if (at == layer->m_pNext) return;
        list.Remove(layer);
        // When moving deeper, the layer ends up after all layers of the same depth.
        list.InsertBefore(at, layer);
    } else {
        CLayer* at = layer->m_pPrev;
        for (; at != nullptr && at->m_depth >= depth; at = at->m_pPrev) {
            if (merge && at->m_dynamic && at->m_depth == depth) {
                MergeLayers(room, layer, at);
                return;
            }
        }
        // No layer was passed, so the layer already sits in the right place.
        if (at == layer->m_pPrev) return;
        list.Remove(layer);
        // When moving shallower, the layer ends up before all layers of the same depth, the
        // reverse of the deeper case.
        list.InsertAfter(at, layer);
    }
}

// Moves every element of from into into, keeps the three-run order, then unlinks and frees from.
void CLayerManager::MergeLayers(CRoom* room, CLayer* from, CLayer* into)
{
    CLayerElementList& target = into->m_elements;
    // Where each run of the target ends: its active instance elements, then the rest, then the
    // instance elements of the deactivated list.
    CLayerElementBase* lastActive = nullptr;
    // Only the leading run counts: the scan stops at the first element that is not an instance
    // without the deactivated-list flag.
    for (CLayerElementBase* e = target.m_pFirst; e != nullptr && InstanceWithout(e, kInDeactivatedList); e = e->m_pNext)
        lastActive = e;
    // Scans the whole list for the first instance that carries the flag. It stays null when there
    // is none.
    CLayerElementBase* firstDeactivated = target.m_pFirst;
    while (firstDeactivated != nullptr && !InstanceWith(firstDeactivated, kInDeactivatedList))
        firstDeactivated = firstDeactivated->m_pNext;
    CLayerElementBase* formerFirst = target.m_pFirst;

    // The run only moves forward as from's elements are taken in order. Once an element leaves the
    // leading run, later active instances still go in the middle run.
    enum { kLeading, kMiddle, kTrailing } run = kLeading;
    CLayerElementBase* leadingAt = formerFirst;
    while (CLayerElementBase* e = from->m_elements.m_pFirst) {
        from->m_elements.Remove(e);
        e->m_pLayer = into;
        // The instance's layer id has to follow its element to the new layer.
        if (CInstance* instance = InstanceOf(e)) instance->m_nLayerID = into->m_id;
        if (run == kLeading && !InstanceWithout(e, kInDeactivatedList)) run = kMiddle;
        if (run != kTrailing && InstanceWith(e, kInDeactivatedList)) run = kTrailing;
        switch (run) {
        case kLeading:
            // Leading elements go in front of the target's former head, in their original order.
            target.InsertBefore(leadingAt, e);
            break;
        case kMiddle:
            if (lastActive != nullptr) target.InsertAfter(lastActive, e);
            else target.InsertBefore(formerFirst, e);
            // Each middle element becomes the new anchor, so the middle elements keep their order.
            // For example, from=[i1,s1,d1] and target=[i2,t2,d2] give [i1,i2,s1,t2,d1,d2].
            lastActive = e;
            break;
        case kTrailing:
            // Trailing elements go ahead of the target's own deactivated run.
            target.InsertBefore(firstDeactivated, e);
            break;
        }
    }
    UnlinkLayer(room, from);
    FreeLayer(from);
}

// ---- Elements ----

int CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime)
{
    // Returns -1 on any null argument, and no id is used up in that case.
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->m_id = m_CurrentElementID++;
    AddElementToLayer(room, layer, element, false);
    // Runtime data is built only after the element is on the layer and in the lookups.
    if (buildRuntime) BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

// When no layer matches, a dynamic layer is created only if dynamicOnly is set; otherwise the call
// returns -1. Without dynamicOnly, any layer at that depth is accepted.
int CLayerManager::AddNewElementAtDepth(CRoom* room, int depth, CLayerElementBase* element, bool buildRuntime,
                                        bool dynamicOnly)
{
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = GetLayerWithDepth(room, depth, dynamicOnly);
    if (layer == nullptr) {
        if (!dynamicOnly) return -1;
        layer = AddDynamicLayer(room, depth);
    }
    return AddNewElement(room, layer, element, buildRuntime);
}

void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atTail)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    CLayerElementList& list = layer->m_elements;
    if (atTail) {
        list.Append(element);
    } else if (element->m_type == eLayerElementType_Instance) {
        // Instance elements added this way always join the head run.
        list.Prepend(element);
    } else {
        CLayerElementBase* last = nullptr;
        // Other elements go after the leading run of instance elements that lack the deactivated
        // flag. This scan checks kDeactivated, not the deactivated-list flag.
        for (CLayerElementBase* e = list.m_pFirst; e != nullptr && InstanceWithout(e, kDeactivated); e = e->m_pNext)
            last = e;
        list.InsertAfter(last, element);
    }
    element->m_pLayer = layer;
    // Every element is registered by id, and instance elements are also registered by instance id.
    room->m_ElementLookup.Insert(element->m_id, element);
    if (element->m_type == eLayerElementType_Instance) {
        auto* inst = static_cast<CLayerInstanceElement*>(element);
        room->m_InstanceElementLookup.Insert(inst->m_instanceID, inst);
    }
}

// Frees what each element type owns, then returns the element to its type's pool. An unknown type
// is returned to no pool.
void CLayerManager::ReturnElement(CLayerElementBase* element)
{
    switch (element->m_type) {
    case eLayerElementType_Background: {
        auto* e = static_cast<CLayerBackgroundElement*>(element);
        // The background data is freed unconditionally. Tilemap tiles, by contrast, are freed only
        // when they lie outside the data file.
        MemoryManager::Free(e->m_pBackground);
        m_BackgroundElementPool.ReturnToPool(e);
        break;
    }
    case eLayerElementType_Instance:
        m_InstanceElementPool.ReturnToPool(static_cast<CLayerInstanceElement*>(element));
        break;
    case eLayerElementType_OldTilemap: {
        auto* e = static_cast<CLayerOldTilemapElement*>(element);
        MemoryManager::Free(e->m_pTiles);
        while (CTileSlab* slab = e->m_Slabs.m_pFirst) {
            e->m_Slabs.Remove(slab);
            m_TilePool.ReturnToPool(slab);
        }
        m_OldTilemapElementPool.ReturnToPool(e);
        break;
    }
    case eLayerElementType_Sprite:
        m_SpriteElementPool.ReturnToPool(static_cast<CLayerSpriteElement*>(element));
        break;
    case eLayerElementType_Tilemap: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        FreeUnlessInWad(e->m_pTiles);
        m_TilemapElementPool.ReturnToPool(e);
        break;
    }
    case eLayerElementType_ParticleSystem:
        m_ParticleElementPool.ReturnToPool(static_cast<CLayerParticleElement*>(element));
        break;
    case eLayerElementType_Tile:
        m_TileElementPool.ReturnToPool(static_cast<CLayerTileElement*>(element));
        break;
    case eLayerElementType_Sequence:
        m_SequenceElementPool.ReturnToPool(static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

void CLayerManager::RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    Forget(room->m_ElementLookup, element->m_id);
    // Clears the one-element cache, so GetElementFromID cannot hand back an element that has gone
    // back to its pool.
    if (room->m_pLastElementLookedUp == element) room->m_pLastElementLookedUp = nullptr;
    CleanElementRuntimeData(room, element);
    // -1 means no destroy is needed.
    int destroyId = -1;
    if (element->m_type == eLayerElementType_Instance) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        Forget(room->m_InstanceElementLookup, e->m_instanceID);
        if (e->m_pInstance != nullptr) {
            // The instance is detached but kept alive unless destroyInstance names it.
            e->m_pInstance->m_Instflags &= ~kOnLayer;
            e->m_pInstance->m_nLayerID = -1;
        }
        // -14 never names an instance to destroy.
        if (destroyInstance && e->m_instanceID != -14) destroyId = e->m_instanceID;
    }
    layer->m_elements.Remove(element);
    ReturnElement(element);
    // Last, so a destroy event that touches this layer finds the element gone.
    if (destroyId != -1) {
        // An id that no longer maps to an instance is simply skipped.
        if (CInstance* instance = g_ID2Instance.Find(destroyId)) Command_Destroy(instance);
    }
}

// Finds the element and its layer through the cached lookup. With the flag set, a dynamic layer
// left empty is removed too.
void CLayerManager::RemoveElement(CRoom* room, int id, bool removeEmptyDynamicLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElementBase* element = GetElementFromID(room, id, &layer);
    if (element == nullptr || layer == nullptr) return;
    RemoveElement(room, layer, element, destroyInstance);
    if (removeEmptyDynamicLayer && layer->m_dynamic && layer->m_elements.m_Count == 0)
        RemoveLayer(room, layer->m_id, false);
}

// Each room caches the last element found, so repeated lookups of the same id skip the hash map. A
// miss on both leaves the cache unchanged.
CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int id, CLayer** outLayer)
{
    if (outLayer != nullptr) *outLayer = nullptr;
    if (room == nullptr) return nullptr;
    CLayerElementBase* element = room->m_pLastElementLookedUp;
    if (element == nullptr || element->m_id != id) {
        element = Lookup(room->m_ElementLookup, id);
        if (element == nullptr) return nullptr;
        room->m_pLastElementLookedUp = element;
    }
    if (outLayer != nullptr) *outLayer = element->m_pLayer;
    return element;
}

// A linear scan of one layer; it neither uses nor updates the room cache.
CLayerElementBase* CLayerManager::GetElementFromID(CLayer* layer, int id)
{
    if (layer == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) return e;
    return nullptr;
}

CLayerElementBase* CLayerManager::GetElementFromName(CLayer* layer, const char* name)
{
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) return e;
    return nullptr;
}

// Searches layers in depth order and reports the first layer holding a case-insensitive match.
CLayerElementBase* CLayerManager::GetElementFromName(CRoom* room, const char* name, CLayer** outLayer)
{
    if (outLayer != nullptr) *outLayer = nullptr;
    if (room == nullptr) return nullptr;
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
        if (CLayerElementBase* e = GetElementFromName(layer, name)) {
            if (outLayer != nullptr) *outLayer = layer;
            return e;
        }
    }
    return nullptr;
}

void CLayerManager::MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer)
{
    // Moving an element onto the layer it is already on does nothing.
    if (room == nullptr || element == nullptr || layer == nullptr || element->m_pLayer == layer) return;
    if (element->m_pLayer != nullptr) element->m_pLayer->m_elements.Remove(element);
    if (CInstance* instance = InstanceOf(element)) {
        instance->m_nLayerID = layer->m_id;
        // The layer id and the on-layer flag are set before the add, so UpdateInstanceActivation
        // can find the new layer.
        instance->m_Instflags |= kOnLayer;
    }
    AddElementToLayer(room, layer, element, false);
    // AddElementToLayer always prepends instance elements, so a deactivated instance is moved to
    // the tail here.
    if (CInstance* instance = InstanceOf(element)) UpdateInstanceActivation(room, instance);
}

CRoom* CLayerManager::GetTargetRoomObj()
{
    // A target room id that Room_Data cannot resolve also falls back to Run_Room.
    if (m_nTargetRoom != -1) {
        if (CRoom* room = Room_Data(m_nTargetRoom)) return room;
    }
    return Run_Room;
}

void CLayerManager::SetForcedDepth(float depth)
{
    // For example, 20000 is stored as 16000, -20000 as -16000, and -5 as -5.
    m_ForcedDepth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

// Frees every layer, dynamic or not, without destroying any instances and without the m_deleting
// check.
void CLayerManager::CleanRoomLayers(CRoom* room)
{
    if (room == nullptr) return;
    while (CLayer* layer = room->m_Layers.m_pFirst) {
        while (CLayerElementBase* element = layer->m_elements.m_pFirst) RemoveElement(room, layer, element, false);
        UnlinkLayer(room, layer);
        FreeLayer(layer);
    }
    // The maps keep an empty block, so the room can take layers again at once.
    room->m_LayerLookup.Clear();
    room->m_ElementLookup.Clear();
    room->m_InstanceElementLookup.Clear();
    room->m_pLastElementLookedUp = nullptr;
}

// Floyd's cycle check: slow moves one step and fast moves two, and they can meet only inside a
// loop. An empty or one-element list returns false.
bool CLayerManager::ElementsHaveLoop(const LinkedList<CLayerElementBase>& list)
{
    const CLayerElementBase* slow = list.m_pFirst;
    const CLayerElementBase* fast = list.m_pFirst;
    while (fast != nullptr && fast->m_pNext != nullptr) {
        slow = slow->m_pNext;
        fast = fast->m_pNext->m_pNext;
        if (slow == fast) return true;
    }
    return false;
}

bool CLayerManager::IsLayerListInOrder(CRoom* room)
{
    // Checks that depths never decrease from head to tail. A null room counts as ordered.
    if (room == nullptr) return true;
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr && layer->m_pNext != nullptr; layer = layer->m_pNext)
        if (layer->m_pNext->m_depth < layer->m_depth) return false;
    return true;
}

// ---- Instances on layers ----

void CLayerManager::DropInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    Forget(room->m_ElementLookup, element->m_id);
    Forget(room->m_InstanceElementLookup, element->m_instanceID);
    if (room->m_pLastElementLookedUp == element) room->m_pLastElementLookedUp = nullptr;
    layer->m_elements.Remove(element);
    m_InstanceElementPool.ReturnToPool(element);
}

void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    // Does nothing unless g_isOstrel is set, or when the instance is already on a layer.
    if (!g_isOstrel || room == nullptr || instance == nullptr || (instance->m_Instflags & kOnLayer) != 0) return;
    if (instance->m_nLayerID != -1) {
        // A layer id that still resolves wins over depth.
        if (CLayer* layer = GetLayerFromID(room, instance->m_nLayerID)) {
            AddInstanceToLayer(room, layer, instance);
            return;
        }
    }
    // The cast truncates toward zero, so i_depth 99.7 uses depth 99.
    const int depth = static_cast<int>(instance->i_depth);
    CLayer* layer = GetLayerWithDepth(room, depth, true);
    // Adding uses only a dynamic layer of that depth; a non-dynamic layer at the same depth is not
    // used.
    if (layer == nullptr) layer = AddDynamicLayer(room, depth);
    AddInstanceToLayer(room, layer, instance);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->m_Instflags & kOnLayer) != 0) return;
    // An element may already be registered under this instance id with no instance attached; it is
    // reused instead of allocating a new one.
    CLayerInstanceElement* element = Lookup(room->m_InstanceElementLookup, instance->i_id);
    const bool reused = element != nullptr;
    if (reused) {
        if (element->m_pInstance != nullptr) {
            // A registered element that already holds an instance is reported, and the call is
            // ignored.
            dbg_csol->Output("Attempting to add instance %d multiple times to a layer\n", instance->i_id);
            return;
        }
        // The element made from the room data stays on its own layer, so the instance's layer id
        // names the layer that really holds it.
        if (element->m_pLayer != nullptr) layer = element->m_pLayer;
    } else {
        element = m_InstanceElementPool.GetFromPool();
        element->m_id = m_CurrentElementID++;
        element->m_instanceID = instance->i_id;
    }
    // An instance in the deactivated list is appended, which places it in the tail run.
    const bool atTail = (instance->m_Instflags & kInDeactivatedList) != 0;
    element->m_pInstance = instance;
    instance->m_nLayerID = layer->m_id;
    instance->m_Instflags |= kOnLayer;
    // The instance's depth snaps to the layer's integer depth.
    instance->i_depth = static_cast<float>(layer->m_depth);
    element->m_bRuntimeDataInitialised = true;
    // New elements, and reused ones not yet on a layer, are linked in. A reused element already on
    // a layer is only relinked when the instance is deactivated.
    if (!reused || element->m_pLayer == nullptr) AddElementToLayer(room, layer, element, atTail);
    else if ((instance->m_Instflags & kDeactivated) != 0) UpdateInstanceActivation(room, instance);
}

void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    // Does nothing unless g_isOstrel is set and the instance is on a layer.
    if (!g_isOstrel || room == nullptr || instance == nullptr || (instance->m_Instflags & kOnLayer) == 0) return;
    CLayer* layer = GetLayerFromID(room, instance->m_nLayerID);
    CLayerInstanceElement* element = Lookup(room->m_InstanceElementLookup, instance->i_id);
    if (layer == nullptr || element == nullptr || element->m_pLayer == nullptr) return;
    // Relinked within the list that really holds it.
    CLayerElementList& list = element->m_pLayer->m_elements;
    list.Remove(element);
    // A deactivated instance goes to the tail and an active one to the head.
    if ((instance->m_Instflags & kDeactivated) != 0) list.Append(element);
    else list.Prepend(element);
}

void CLayerManager::SortDeactivatedInstances(CLayer* layer)
{
    if (layer == nullptr) return;
    CLayerElementList& list = layer->m_elements;
    // Walks from the tail and saves prev before moving, so appended elements are not visited
    // again. Moved elements end up at the tail in reverse of their former order; for [a,b,x] with
    // a and b deactivated, the result is [x,b,a].
    for (CLayerElementBase* e = list.m_pLast; e != nullptr;) {
        CLayerElementBase* prev = e->m_pPrev;
        if (InstanceWith(e, kDeactivated)) {
            list.Remove(e);
            list.Append(e);
        }
        e = prev;
    }
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || (instance->m_Instflags & kOnLayer) == 0) return;
    // When the layer id no longer resolves, only the instance's flag and id are cleared.
    if (CLayer* layer = GetLayerFromID(room, instance->m_nLayerID)) {
        RemoveInstanceFromLayer(room, layer, instance);
        return;
    }
    instance->m_Instflags &= ~kOnLayer;
    instance->m_nLayerID = -1;
}

namespace {

// The instance element of an instance id when it is on `layer`; with a mismatch the console says
// so and there is none.
CLayerInstanceElement* ElementOnLayer(CRoom* room, CLayer* layer, int instanceId)
{
    // An element with no layer gives null without any message.
    CLayerInstanceElement* element = Lookup(room->m_InstanceElementLookup, instanceId);
    if (element == nullptr || element->m_pLayer == nullptr) return nullptr;
    if (element->m_pLayer != layer) {
        dbg_csol->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
        return nullptr;
    }
    return element;
}

}  // namespace

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->m_Instflags & kOnLayer) == 0) return;
    CLayerInstanceElement* element = ElementOnLayer(room, layer, instance->i_id);
    if (element == nullptr) return;
    DropInstanceElement(room, layer, element);
    instance->m_Instflags &= ~kOnLayer;
    instance->m_nLayerID = -1;
    // A dynamic layer left empty is removed with it.
    if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id, false);
}

// Works from an instance id alone and leaves any instance untouched. An id of -1 is rejected.
void CLayerManager::RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int instanceId)
{
    if (room == nullptr || layer == nullptr || instanceId == -1) return;
    CLayerInstanceElement* element = ElementOnLayer(room, layer, instanceId);
    if (element == nullptr) return;
    DropInstanceElement(room, layer, element);
    if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id, false);
}

void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->m_Instflags & kOnLayer) == 0) return;
    CLayer* layer = GetLayerFromID(room, instance->m_nLayerID);
    if (layer == nullptr) return;
    // The depth is truncated before the comparison, so i_depth 100.5 on a layer at 100 changes
    // nothing.
    const int depth = static_cast<int>(instance->i_depth);
    if (depth == layer->m_depth) return;
    // For example, a dynamic layer at 100 holding only this instance moves to 110 when i_depth is
    // 110, because the gap of 10 is under 20. At 130 the instance leaves, and its emptied dynamic
    // layer is removed.
    if (std::fabs(static_cast<double>(instance->i_depth) - layer->m_depth) < 20.0 && layer->m_dynamic &&
        layer->m_elements.m_Count == 1) {
        // A dynamic layer of its own moves with it instead.
        if (layer->m_elements.m_pFirst == Lookup(room->m_InstanceElementLookup, instance->i_id))
            ChangeLayerDepth(room, layer, depth, true);
        // Inside the 20 band with one element that is not this instance, nothing changes.
        return;
    }
    RemoveInstanceFromLayer(room, layer, instance);
    // With no layer id, AddInstance chooses a dynamic layer by the new depth.
    instance->m_nLayerID = -1;
    AddInstance(room, instance);
}

int CLayerManager::GetLayerIDForInstance(CRoom* room, int instanceId)
{
    if (room == nullptr) return -1;
    CLayerInstanceElement* element = Lookup(room->m_InstanceElementLookup, instanceId);
    // Returns -1 when the room is null, the instance has no element, or its element is on no
    // layer.
    return element != nullptr && element->m_pLayer != nullptr ? element->m_pLayer->m_id : -1;
}
