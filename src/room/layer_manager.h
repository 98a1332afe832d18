// The layer manager: pools of layers, elements and tile slabs, the layer and element ids, and the
// functions that add, find, move and remove a room's layers and elements. A room keeps its layers
// in ascending depth order; smaller depths draw later.
#pragma once

#include <cstdint>
#include "room/layer.h"
#include "room/object_pool.h"

class CInstance;
class CRoom;
class SaveReader;
struct RValue;
struct VXRoomLayer;
struct VXRoomLayers;

// The two scripts a layer runs around its drawing.
enum class LayerScript { Begin, End };

class CLayerManager {
public:
    // Registers the 184 layer built-ins; defined with the other registrars (builtin/registration.cpp).
    static void InitLayerFunctions();

    static void Init();
    static void Close();
    static void OnRoomStart() {}
    static void SetLayerIndexWatermark(int watermark) { m_LayerIDWatermark = watermark; }

    static CLayerBackgroundElement* GetNewBackgroundElement() { return m_BackgroundElementPool.GetFromPool(); }
    static CLayerInstanceElement* GetNewInstanceElement() { return m_InstanceElementPool.GetFromPool(); }
    static CLayerOldTilemapElement* GetNewOldTilemapElement() { return m_OldTilemapElementPool.GetFromPool(); }
    static CLayerSpriteElement* GetNewSpriteElement() { return m_SpriteElementPool.GetFromPool(); }
    static CLayerTilemapElement* GetNewTilemapElement() { return m_TilemapElementPool.GetFromPool(); }
    static CLayerParticleElement* GetNewParticleElement() { return m_ParticleElementPool.GetFromPool(); }
    static CLayerTileElement* GetNewTileElement() { return m_TileElementPool.GetFromPool(); }
    static CLayerSequenceElement* GetNewSequenceElement() { return m_SequenceElementPool.GetFromPool(); }

    static CLayer* AddLayer(CRoom* room, int depth, const char* name);
    static CLayer* AddDynamicLayer(CRoom* room, int depth);
    static void InsertLayerIntoActiveList(CRoom* room, CLayer* layer);
    static void RenameLayer(CLayer* layer, const char* name);
    // Stores the layer's begin or end script: a number (script index, -1 for none) or a callable
    // object. Anything else is a script error, after which the script is left as it was.
    static void SetLayerScript(CLayer* layer, LayerScript which, const RValue* script);
    static void RemoveLayer(CRoom* room, int id, bool flag);

    static CLayer* GetLayerFromID(CRoom* room, int id);
    // First in list order whose name matches without regard to case.
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    static int GetLayerDepth(CRoom* room, int id);
    static CLayer* GetLayerWithDepth(CRoom* room, int depth, bool dynamicOnly);
    static int GetNumLayersInRoom(CRoom* room);
    static CLayer* GetNthLayerInRoom(CRoom* room, int n);

    static void ChangeLayerDepth(CRoom* room, CLayer* layer, int depth, bool mergeDynamic);
    static void ChangeLayerDepth(CRoom* room, int id, int depth, bool mergeDynamic);

    static int AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime);
    static int AddNewElementAtDepth(CRoom* room, int depth, CLayerElementBase* element, bool buildRuntime,
                                    bool dynamicOnly);
    static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atTail);

    static void RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
    static void RemoveElement(CRoom* room, int id, bool removeEmptyDynamicLayer, bool destroyInstance);

    static CLayerElementBase* GetElementFromID(CRoom* room, int id, CLayer** outLayer);
    static CLayerElementBase* GetElementFromID(CLayer* layer, int id);
    static CLayerElementBase* GetElementFromName(CRoom* room, const char* name, CLayer** outLayer);
    static CLayerElementBase* GetElementFromName(CLayer* layer, const char* name);
    static void MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer);

    // Instances on layers. An instance is on at most one layer: its on-layer flag, its layer id
    // and the room's instance-element entry for its id agree.
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
    // Deactivated instances' elements go to the tail, where drawing stops; active ones to the head.
    static void UpdateInstanceActivation(CRoom* room, CInstance* instance);
    static void SortDeactivatedInstances(CLayer* layer);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int instanceId);
    // After the instance's depth changed: to a layer of the new depth.
    static void ChangeInstanceDepth(CRoom* room, CInstance* instance);
    static int GetLayerIDForInstance(CRoom* room, int instanceId);

    static CRoom* GetTargetRoomObj();
    static void SetForcedDepth(float depth);
    static void CleanRoomLayers(CRoom* room);
    // Replaces the target's layers with copies of the source's; the copies keep the source's
    // layer and element ids and carry no instances yet.
    static void DuplicateRoomLayers(CRoom* target, CRoom* source);
    // Reads one layer record into a new layer of the room; false on a damaged record.
    static bool DeSerializeLayer(CRoom* room, SaveReader& reader);

    // Building from the room data and the run-time data of elements.
    static void BuildRoomLayers(CRoom* room, VXRoomLayers* layers);
    // At room start: every element's run-time data, then every live instance onto its layer.
    static void BuildRoomLayerRuntimeData(CRoom* room);
    static void CleanRoomLayerRuntimeData(CRoom* room);
    static void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static LinkedList<CTileSlab> GetTilesFromPool(int count);

    // List invariants, for checks.
    static bool ElementsHaveLoop(const LinkedList<CLayerElementBase>& list);
    static bool IsLayerListInOrder(CRoom* room);

    static bool m_bInitialised;
    static int m_CurrentLayerID;
    static int m_LayerIDWatermark;
    static int m_CurrentElementID;
    static int m_nTargetRoom;
    static uint32_t m_TiledataMask;
    static bool m_ForceDepth;
    static float m_ForcedDepth;
    // Self of layer scripts given as script ids: made on first need, dropped when a room's
    // layer run-time data is cleaned.
    static CInstance* m_pScriptInstance;

    static ObjectPool<CLayer> m_LayerPool;
    static ObjectPool<CLayerBackgroundElement> m_BackgroundElementPool;
    static ObjectPool<CLayerInstanceElement> m_InstanceElementPool;
    static ObjectPool<CLayerOldTilemapElement> m_OldTilemapElementPool;
    static ObjectPool<CLayerSpriteElement> m_SpriteElementPool;
    static ObjectPool<CLayerTilemapElement> m_TilemapElementPool;
    static ObjectPool<CLayerParticleElement> m_ParticleElementPool;
    static ObjectPool<CLayerTileElement> m_TileElementPool;
    static ObjectPool<CLayerSequenceElement> m_SequenceElementPool;
    static ObjectPool<CTileSlab> m_TilePool;

private:
    static CLayer* NewLayer(CRoom* room, int depth, const char* name, bool dynamic);
    static void LinkLayer(CRoom* room, CLayer* layer);
    static void UnlinkLayer(CRoom* room, CLayer* layer);
    static void FreeLayer(CLayer* layer);
    static void ReturnElement(CLayerElementBase* element);
    // Takes an element out of its room's maps and layer and back to its pool.
    static void DropInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
    static void MergeLayers(CRoom* room, CLayer* from, CLayer* into);
    static void BuildLayer(CRoom* room, const VXRoomLayer* record);
};

// The effect parameter type of a room-data parameter type; `size` gets the bytes of one element
// and `count` the elements one parameter adds, when both are given.
int ConvertFileEffectParamType(int fileType, int* size, int* count);
