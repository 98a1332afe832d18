// The room: a definition read from the data file or made at run time, and the running copy made
// from it when it starts. It holds its settings, eight legacy backgrounds and views, its
// instances, its instance and tile records, and its layers with the id maps that find them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>
#include "instance/linked_list.h"
#include "instance/room_instances.h"
#include "platform/hash_map.h"
#include "room/room_records.h"

class CCode;
class CInstance;
class CLayer;
class CLayerElementBase;
class CLayerInstanceElement;
class CPhysicsWorld;
class IBuffer;
class SaveReader;

// One legacy background.
struct CBackQS {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool htiled = true, vtiled = true;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

// One legacy view.
struct CViewQS {
    bool visible = false;
    float xview = 0.0f, yview = 0.0f, wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t camera = -1;
};

// One legacy tile.
struct RTile {
    float x, y;
    int32_t index;
    int32_t xo, yo, w, h;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
};

// A legacy tile as its room record describes it (visible).
RTile RTile_FromRecord(const VXRoomTile& record);

// A growing array of ids.
struct CRoomIdList {
    int32_t* m_pData = nullptr;
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
};

class CRoom : public CRoomInstances {
public:
    CRoom();
    ~CRoom() override;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the settings of a new room; instances, tiles, layers and records are let go. The
    // collision tree, which holds the running room's instances, is rebuilt only when this room
    // runs or none does.
    void Clear();
    // Fills a freshly made room from its record (checked by Room_CheckRecord first).
    bool LoadFromChunk(VXRoom* record, uint8_t* base);
    // Adds the record's own sequences (kept by LoadFromChunk) on their "Sequence" layer.
    void BuildPendingSequences();
    void SetPhysicsWorld(CPhysicsWorld* world);
    // Makes this room a copy of the source: its settings, backgrounds, views and layers, and
    // (when this room owns its records) its own copies of the source's instance and tile records.
    void Assign(CRoom* source, bool clearFirst, bool instantiate);
    // Gives a room made at run time its own empty record (speed 30, no instance or tile records).
    void CreateWADStorage();

    // Appends an instance record (x and y truncated) under the next instance id, from which the
    // instance is made when the room next starts; returns the id.
    int AddInstanceToStorage(float x, float y, int object);
    // Appends a tile record under the next tile id; -1 when the room has no tile-record list.
    int AddTileToStorage(int background, int left, int top, int width, int height, int x, int y, int depth,
                         float xscale, float yscale, uint32_t colour);
    // The room is left without instance records.
    void ClearStorageInstances();
    // The room is left with an empty tile-record list.
    void ClearStorageTiles();
    // A definition frees the record lists it holds; a running copy shares its definition's.
    bool OwnsRecordLists() const { return m_fromChunk || m_ownsRecords; }

    // New instances (CRoomInstances), placed on a layer of their depth or on the layer named.
    CInstance* AddInstance(float x, float y, int object) override;
    CInstance* AddInstance(float x, float y, int depth, int object) override;
    CInstance* AddInstanceOnLayer(float x, float y, int layerId, int object) override;
    CInstance* AddInstanceOnLayer(float x, float y, const char* layerName, int object) override;
    // A new instance on the layer (none without a layer), as the depth form.
    CInstance* AddInstance(float x, float y, CLayer* layer, int object);
    // Enters an existing instance into the active list, the id map and the live set.
    void AddInstance(CInstance* instance);
    // Takes an instance out of the room: id map, object lists, its list; with release the
    // collector may free it.
    void DeleteInstance(CInstance* instance, bool release);
    // Takes a persistent instance out of the room, alive, keeping its object for the next room.
    void RemovePersistentInstance(CInstance* instance);
    // The CleanUp event of every active persistent instance.
    void CleanPersistent();
    // Dumps the active list to the debug console.
    void Debug();
    // An object in no collisions becomes indexed for collision queries when an ancestor is.
    void MarkCollisionIndexed(CInstance* instance);
    void UpdateActive() override;
    // Carries out due deferred destroys, then takes out the instances marked for removal.
    void RemoveMarked(bool upToCurrent);

    // Removes every active instance (also from the step's pending arrays) / every deactivated one.
    void ClearInstances();
    void ClearDeactiveInstances();
    // Removes every active rollback-managed instance, persistent or not.
    void ClearManagedInstances();

    // Layer movement and element animation, once per step (newer data files only).
    void UpdateLayers();
    // The eight legacy backgrounds move by their speeds, once per drawn frame.
    void ScrollBackground();

    // Legacy tiles. Depths compare exactly; a tile covers [x, x + w * xscale) by [y, y + h * yscale)
    // with each axis ordered, so negative scales work.
    int AddTile(const RTile* tile);
    int FindTile(int id);
    void DeleteTile(int index);
    void ClearTiles();
    // By decreasing depth; equal depths keep their order.
    void SortTiles();
    void HideTilesDepth(float depth);
    void ShowTilesDepth(float depth);
    void DeleteTilesDepth(float depth);
    void ShiftTilesDepth(float depth, float dx, float dy);
    // Of the tiles of that depth under the point, the one whose centre is nearest; -1 for none.
    int FindTileAtDepth(float depth, float x, float y);
    void DeleteTilesAtDepth(float depth, float x, float y);
    void ChangeTilesDepth(float from, float to);

    // Sequence instances playing in the room and layers carrying an effect. Removal swaps the
    // last entry in.
    // The room's game-state save record (room_save.cpp). Reading fills a new room and registers
    // nothing: the game load enters the running room's instances once the whole save has read.
    void Serialise(IBuffer* buffer);
    bool DeSerialise(SaveReader& reader);

    void AddSeqInstance(int id);
    void RemoveSeqInstance(int id);
    void AddEffectLayerID(int id);
    void RemoveEffectLayerID(int id);
    void ClearEffectLayerIDs();

    int32_t m_lastTile;
    char* m_pCaption;
    int32_t m_speed;
    int32_t m_width, m_height;
    uint32_t m_colour;
    bool m_showColour;
    CBackQS* m_pBackgrounds[8];
    bool m_enableViews;
    bool m_clearViewBackground;
    bool m_clearDisplayBuffer;
    CViewQS* m_pViews[8];
    char* m_pCreationCodeText;
    CCode* m_pCreationCode = nullptr;
    bool m_physicsWorld;
    int32_t m_physicsGravityX = 0, m_physicsGravityY = 0;
    float m_physicsPixToMeters = 0.0f;
    int32_t* m_pNewInstanceIds;
    int32_t m_numNewInstanceIds;
    VXRoom* m_pWADRoom;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;
    int32_t m_numTiles;
    int32_t m_TilesCapacity;
    RTile* m_pTiles;
    RoomRecordList<VXRoomTile>* m_pTileRecords;
    RoomRecordList<VXRoomInstance>* m_pInstanceRecords;
    // The record's sequence indices, kept from the load until the sequences exist (the
    // sequence chunk comes after the rooms).
    std::vector<int32_t> m_pendingSequences;
    char* m_pName = nullptr;
    bool m_ownsRecords;
    LinkedList<CLayer> m_Layers;
    CHashMap<int, CLayer*, 7> m_LayerLookup;
    CHashMap<int, CLayerElementBase*, 7> m_ElementLookup;
    CLayerElementBase* m_pLastElementLookedUp;
    CHashMap<int, CLayerInstanceElement*, 7> m_InstanceElementLookup;
    CRoomIdList m_SeqInstances;
    CRoomIdList m_EffectLayerIDs;
    // Loaded from the data file: the room made its record lists and creation code and frees them
    // (a running copy shares them and does not).
    bool m_fromChunk = false;

private:
    void Clear(bool rebuildCollisionTree);
    // Into the collector's live set, the active list and the id map.
    void Enter(CInstance* instance);
    // The source's tile records become tiles and its instance records instances of this room.
    void Instantiate(CRoom* source);
    // Copies of the source's active and deactivated instances, into the same lists.
    void CopyLiveInstances(CRoom* source);
    // The CleanUp event of every instance the room's end takes with it.
    void CleanUpLiveInstances();
};

// The frame count a layer element wraps its image index by: 0 for a missing sprite, 1 for a
// skeleton sprite (its animation's count once skeletons exist).
int _GetSpriteFrames(int index);
// Moves every instance queued for a depth change to a layer of its new depth; empties the queue.
void ChangeInstanceDepths();

// The running room, or null before the first room.
extern CRoom* Run_Room;

// The physics floor's part in rooms, installed at start-up: a room whose record enables physics
// gets a world, a copied room a copy of it, and instances of physics objects their bodies.
struct RoomPhysicsHooks {
    CPhysicsWorld* (*create)(float scale, int updateSpeed, float gravityX, float gravityY) = nullptr;
    CPhysicsWorld* (*copy)(CPhysicsWorld* source) = nullptr;
    void (*destroy)(CPhysicsWorld* world) = nullptr;
    // An instance entering the room (made, or carried in) gets the body its object asks for.
    void (*createBody)(CRoom* room, CInstance* instance) = nullptr;
    void (*deleteBody)(CInstance* instance) = nullptr;
};
extern RoomPhysicsHooks g_RoomPhysicsHooks;

// The blocks of the ROOM chunk that the rooms' checks visited. No two may share a byte: each room
// copies and builds what its blocks hold, so blocks named again and again (thousands of slots
// naming one room, lists naming one table) would multiply the work and memory of the load.
class RoomBlocks {
public:
    // Adds [start, end) of the room; false, reported through LoadError naming both, when it
    // overlaps a block added before.
    bool Add(uint64_t start, uint64_t end, int room, const char* what);

private:
    struct Block {
        uint64_t end;
        int room;
        const char* what;
    };
    std::map<uint64_t, Block> m_blocks;  // by start
};
// Checks a room record at `offset` of the file against the chunk [chunkStart, chunkEnd): its
// name and caption, its four lists, its layer block and every record they lead to must lie
// inside. False, reported through LoadError, when anything does not fit. With `blocks`, every
// block the check visits (the record, list tables, records, layer data) must also lie apart from
// those added before, and is added.
bool Room_CheckRecord(int index, uint32_t offset, uint64_t chunkStart, uint64_t chunkEnd,
                      RoomBlocks* blocks = nullptr);
