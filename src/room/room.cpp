/*
 * Builds rooms and tears them down. LoadFromChunk fills a room from its record in the loaded data
 * file: it turns file offsets into record pointers and makes its own copies of the instance
 * records. Assign copies one room into another and either shares or duplicates the record lists,
 * depending on m_ownsRecords. A room made at run time gets a fresh record through
 * CreateWADStorage; AddInstanceToStorage and AddTileToStorage then grow its lists by copying them
 * one record longer. Clear and the destructor return a room to its defaults. Physics worlds are
 * made and destroyed only through g_RoomPhysicsHooks.
 */
#include "room/room.h"

#include <cstring>
#include <vector>
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "instance/collision_tree.h"
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/layer_sequences.h"
#include "room/room_table.h"
#include "datafile/header.h"
#include "room/room_lifecycle.h"
#include "script/code.h"
#include "value/ref_string.h"

// Clear and the destructor compare rooms against this pointer to decide whether the collision tree
// is theirs to rebuild.
CRoom* Run_Room = nullptr;
RoomPhysicsHooks g_RoomPhysicsHooks;

namespace {

// Allocates a list header with pointer slots for count records but no storage for the records
// themselves. A negative count gets no slots, and the block is never smaller than
// RoomRecordList<T>, so a count of 0 still has a whole header. For example, a count of 3 on a
// 64-bit build takes 8 + 24 = 32 bytes.
template <typename T>
RoomRecordList<T>* NewRecordList(int64_t count)
{
    const size_t bytes = sizeof(int64_t) + sizeof(T*) * static_cast<size_t>(count > 0 ? count : 0);
    auto* list = static_cast<RoomRecordList<T>*>(VX_MM_ALLOC(bytes < sizeof(RoomRecordList<T>) ? sizeof(RoomRecordList<T>) : bytes, true));
    list->count = count;
    return list;
}

// The records of a counted list of file offsets.
template <typename T>
RoomRecordList<T>* RecordsAt(uint8_t* base, uint32_t offset)
{
    // The count and every entry are read with memcpy because a 4-byte value inside the image need
    // not be aligned for int32_t.
    int32_t count = 0;
    std::memcpy(&count, base + offset, 4);
    RoomRecordList<T>* list = NewRecordList<T>(count);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        std::memcpy(&record, base + offset + 4 + 4 * static_cast<size_t>(i), 4);
        // Each entry is an offset from the start of the file, so the list points into the image
        // itself and does not copy it. Freeing the list leaves the records where they are.
        list->records[i] = reinterpret_cast<T*>(base + record);
    }
    return list;
}

// An owned copy of a record list with room for `extra` more records after the copied ones: the
// pointers and the records in one block. Dropped (null) records stay null. `added` receives the
// first extra record (zeroed).
template <typename T>
RoomRecordList<T>* CopyRecords(const RoomRecordList<T>* source, int64_t extra = 0, T** added = nullptr)
{
    const int64_t copied = source != nullptr && source->count > 0 ? source->count : 0;
    const int64_t count = copied + extra;
    // The header keeps at least one pointer slot even when count is 0, and the records follow
    // right after it. For example, 2 copied plus 1 extra on a 64-bit build gives a header of 8 +
    // 24 = 32 bytes, followed by three records.
    const size_t head = sizeof(int64_t) + sizeof(T*) * static_cast<size_t>(count > 0 ? count : 1);
    auto* list = static_cast<RoomRecordList<T>*>(VX_MM_ALLOC(head + sizeof(T) * static_cast<size_t>(count), true));
    list->count = count;
    T* records = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(list) + head);
    for (int64_t i = 0; i < count; ++i) {
        if (i < copied && source->records[i] == nullptr) continue;
        if (i < copied) records[i] = *source->records[i];
        list->records[i] = &records[i];
    }
    // The first extra record sits at index `copied`, right after the copied ones.
    if (added != nullptr) *added = extra > 0 ? &records[copied] : nullptr;
    return list;
}

// Frees an owned text and stores a copy of another (none for null).
void ReplaceText(char*& slot, const char* text)
{
    MemoryManager::Free(slot);
    slot = text != nullptr ? VXStrDup(text) : nullptr;
}

// Frees the id buffer and resets count and capacity to zero, so the list can be filled again or
// dropped.
void FreeIdList(CRoomIdList& list)
{
    MemoryManager::Free(list.m_pData);
    list = CRoomIdList{};
}

}  // namespace

CRoom::CRoom()
    : m_lastTile(-1),
      m_pCaption(nullptr),
      m_pCreationCodeText(nullptr),
      m_pNewInstanceIds(nullptr),
      m_numNewInstanceIds(0),
      m_pWADRoom(nullptr),
      m_numTiles(0),
      m_TilesCapacity(0),
      m_pTiles(nullptr),
      m_pTileRecords(nullptr),
      m_pInstanceRecords(nullptr),
      m_ownsRecords(false),
      m_pLastElementLookedUp(nullptr)
{
    // The eight backgrounds and views are allocated once here and live until the destructor. Clear
    // and Assign only overwrite what they hold, so pointers to them stay valid across reloads.
    for (int i = 0; i < 8; ++i) {
        m_pBackgrounds[i] = new CBackQS();
        m_pViews[i] = new CViewQS();
    }
    Clear();
}

void CRoom::Clear()
{
    Clear(Run_Room == nullptr || Run_Room == this);
}

void CRoom::Clear(bool rebuildCollisionTree)
{
    // The record, caption and text pointers are dropped here without being freed. Only the
    // destructor frees them, after checking m_fromChunk and m_ownsRecords and before it calls
    // Clear.
    m_pWADRoom = nullptr;
    m_pCaption = nullptr;
    m_pTileRecords = nullptr;
    m_pInstanceRecords = nullptr;
    m_pCreationCodeText = nullptr;
    m_width = 640;
    m_height = 480;
    m_speed = 30;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    m_physicsWorld = false;
    for (int i = 0; i < 8; ++i) {
        *m_pBackgrounds[i] = CBackQS();
        CViewQS& view = *m_pViews[i];
        // The surface id always survives the reset. The camera id also survives unless g_isOstrel
        // is set, in which case it goes back to -1, the CViewQS default.
        const int32_t surface = view.surfaceId;
        const int32_t camera = view.camera;
        view = CViewQS();
        view.surfaceId = surface;
        if (!g_isOstrel) view.camera = camera;
    }
    m_enableViews = false;
    m_clearViewBackground = false;
    m_clearDisplayBuffer = false;
    ClearInstances();
    ClearDeactiveInstances();
    MemoryManager::Free(m_pNewInstanceIds);
    m_pNewInstanceIds = nullptr;
    m_numNewInstanceIds = 0;
    MemoryManager::Free(m_pTiles);
    m_pTiles = nullptr;
    m_TilesCapacity = 0;
    m_numTiles = 0;
    m_lastTile = -1;
    CLayerManager::CleanRoomLayers(this);
    // The maps keep an empty block, so a room made at run time can take layers at once.
    m_LayerLookup.Clear();
    m_ElementLookup.Clear();
    m_InstanceElementLookup.Clear();
    m_pLastElementLookedUp = nullptr;
    m_SeqInstances.m_Count = 0;
    // The collision tree holds the running room's instances: clearing a room that is not running
    // (one read from a save and dropped, a persistent room kept aside) leaves it alone.
    if (rebuildCollisionTree) {
        RebuildTree(true);
        g_fast_collision_add_all_objects = false;
    }
}

bool CRoom::LoadFromChunk(VXRoom* record, uint8_t* base)
{
    // Clear runs first, so every setting the record does not carry keeps its default and the maps
    // can be initialised afresh.
    Clear();
    m_LayerLookup.Init();
    m_ElementLookup.Init();
    m_InstanceElementLookup.Init();

    m_pWADRoom = record;
    // This flag makes the destructor free the instance and tile record lists and the creation code
    // that this load creates.
    m_fromChunk = true;
    ReplaceText(m_pName, reinterpret_cast<const char*>(base + record->name));
    m_pCaption = record->caption != 0 ? VXStrDup(reinterpret_cast<const char*>(base + record->caption)) : nullptr;
    m_width = record->width;
    m_height = record->height;
    m_speed = record->speed;
    m_persistent = record->persistent != 0;
    m_colour = record->colour;
    m_showColour = record->showColour != 0;

    // A room from the file always has an empty creation-code text. Its code is a CCode built from
    // the record's entry, and -1 means there is none.
    m_pCreationCodeText = VXStrDup("");
    if (record->creationCode != -1) m_pCreationCode = new CCode(record->creationCode, false);

    // Bit 0 enables views and bit 1 clears view backgrounds. Bit 2, when set, turns clearing of
    // the display buffer off. For example, flags 5 enables views and leaves m_clearDisplayBuffer
    // false.
    m_enableViews = (record->flags & 1) != 0;
    m_clearViewBackground = (record->flags & 2) != 0;
    m_clearDisplayBuffer = (record->flags & 4) == 0;

    m_physicsWorld = false;
    // Only data files of version 6 or later carry the physics fields; for older files physics
    // stays off.
    if (g_wadVersion >= 6) {
        m_physicsWorld = record->physicsWorld != 0;
        m_physicsGravityX = static_cast<int32_t>(record->physicsGravityX);
        m_physicsGravityY = static_cast<int32_t>(record->physicsGravityY);
        m_physicsPixToMeters = record->physicsPixToMeters;
    }
    // A world is made only when the room has none yet and the create hook is installed. With
    // g_isOstrel, the update speed comes from g_WadGameSpeed instead of the room's speed.
    if (m_physicsWorld && g_RoomPhysicsHooks.create != nullptr && m_pPhysicsWorld == nullptr) {
        const int speed = g_isOstrel ? static_cast<int>(g_WadGameSpeed) : m_speed;
        m_pPhysicsWorld = g_RoomPhysicsHooks.create(m_physicsPixToMeters, speed, static_cast<float>(m_physicsGravityX),
                                                    static_cast<float>(m_physicsGravityY));
    }

    // Entry i of the list fills preallocated slot i. The list header is freed after the loop,
    // while the records stay in the image.
    RoomRecordList<VXRoomBackground>* backgrounds = RecordsAt<VXRoomBackground>(base, record->backgrounds);
    for (int64_t i = 0; i < backgrounds->count; ++i) {
        const VXRoomBackground& b = *backgrounds->records[i];
        CBackQS& back = *m_pBackgrounds[i];
        back.visible = b.visible != 0;
        back.foreground = b.foreground != 0;
        back.index = b.index;
        back.x = static_cast<float>(b.x);
        back.y = static_cast<float>(b.y);
        back.htiled = b.htiled != 0;
        back.vtiled = b.vtiled != 0;
        back.hspeed = static_cast<float>(b.hspeed);
        back.vspeed = static_cast<float>(b.vspeed);
        // The record carries no blend or alpha, so every background starts white and fully opaque.
        back.blend = 0xFFFFFF;
        back.alpha = 1.0f;
        // Stretching scales to the background asset's size once backgrounds are loaded; without
        // the asset both scales stay 1.
    }
    MemoryManager::Free(backgrounds);

    RoomRecordList<VXRoomView>* views = RecordsAt<VXRoomView>(base, record->views);
    for (int64_t i = 0; i < views->count; ++i) {
        const VXRoomView& v = *views->records[i];
        CViewQS& view = *m_pViews[i];
        view.visible = v.visible != 0;
        view.xview = static_cast<float>(v.xview);
        view.yview = static_cast<float>(v.yview);
        view.wview = static_cast<float>(v.wview);
        view.hview = static_cast<float>(v.hview);
        view.xport = v.xport;
        view.yport = v.yport;
        view.wport = v.wport;
        view.hport = v.hport;
        view.angle = 0.0f;
        view.hborder = v.hborder;
        view.vborder = v.vborder;
        view.hspeed = v.hspeed;
        view.vspeed = v.vspeed;
        view.object = v.object;
        // With g_isOstrel, each view gets a new camera built from its view rectangle, speeds,
        // borders and followed object, and the view keeps only the camera's id.
        if (g_isOstrel) {
            const CameraViewRecord source = {v.xview,   v.yview,   v.wview,   v.hview, v.hspeed,
                                             v.vspeed, v.hborder, v.vborder, v.object};
            view.camera = g_CM.CreateCameraFromView(&source)->GetID();
        }
    }
    MemoryManager::Free(views);

    // The tile records stay as pointers into the image, and m_numTiles takes their count.
    m_pTileRecords = RecordsAt<VXRoomTile>(base, record->tiles);
    m_numTiles = static_cast<int32_t>(m_pTileRecords->count);

    // Layers are built only when the flags value, compared as a signed number, reaches
    // ROOM_FLAGS_LAYERS and the record has a layer block.
    if (static_cast<int32_t>(record->flags) >= ROOM_FLAGS_LAYERS && record->layers != 0)
        CLayerManager::BuildRoomLayers(this, reinterpret_cast<VXRoomLayers*>(base + record->layers));

    int32_t instances = 0;
    // An offset of 0 means there is no list. An empty list is also written back into the record as
    // offset 0, so later code sees no instances either way.
    if (record->instances != 0) std::memcpy(&instances, base + record->instances, 4);
    if (instances == 0) {
        record->instances = 0;
    } else {
        // The room's own copies take the code entries: rewriting the records inside the image
        // could change what a damaged file lets them overlap (texts, other rooms' lists).
        RoomRecordList<VXRoomInstance>* inFile = RecordsAt<VXRoomInstance>(base, record->instances);
        m_pInstanceRecords = CopyRecords(inFile);
        MemoryManager::Free(inFile);
        for (int64_t i = 0; i < m_pInstanceRecords->count; ++i) {
            VXRoomInstance& inst = *m_pInstanceRecords->records[i];
            // After this loop, the two code fields hold what Code_CreateEntry returned for each
            // stored value, not the values read from the file.
            inst.creationCode = Code_CreateEntry(static_cast<unsigned>(inst.creationCode), false);
            inst.preCreateCode = Code_CreateEntry(static_cast<unsigned>(inst.preCreateCode), false);
        }
    }
    // Sequence indices are only stored here and become sequences in BuildPendingSequences. A count
    // of 0 or less leaves the list empty.
    m_pendingSequences.clear();
    if (static_cast<int32_t>(record->flags) >= ROOM_FLAGS_SEQUENCES && record->sequences != 0) {
        int32_t count = 0;
        std::memcpy(&count, base + record->sequences, 4);
        if (count > 0) {
            m_pendingSequences.resize(static_cast<size_t>(count));
            std::memcpy(m_pendingSequences.data(), base + record->sequences + 4, m_pendingSequences.size() * 4);
        }
    }
    return true;
}

void CRoom::BuildPendingSequences()
{
    // The indices are dropped even when the hook is missing, so a second call never builds them
    // twice. shrink_to_fit releases their storage, which is not needed again.
    if (!m_pendingSequences.empty() && g_LayerSequenceHooks.buildRoomSequences != nullptr)
        g_LayerSequenceHooks.buildRoomSequences(this, m_pendingSequences.data(), static_cast<int>(m_pendingSequences.size()));
    m_pendingSequences.clear();
    m_pendingSequences.shrink_to_fit();
}

void CRoom::Assign(CRoom* source, bool clearFirst, bool instantiate)
{
    // Without clearFirst, any field the source does not overwrite keeps its value. Assigning a
    // room to itself or from null does nothing beyond the optional clear.
    if (clearFirst) Clear();
    if (source == nullptr || source == this) return;
    ReplaceText(m_pCaption, source->m_pCaption);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    ReplaceText(m_pCreationCodeText, source->m_pCreationCodeText);
    // The creation code pointer is shared, not copied, and only a room with m_fromChunk deletes
    // it.
    m_pCreationCode = source->m_pCreationCode;
    m_physicsWorld = source->m_physicsWorld;
    m_physicsGravityX = source->m_physicsGravityX;
    m_physicsGravityY = source->m_physicsGravityY;
    m_physicsPixToMeters = source->m_physicsPixToMeters;
    // The world is copied through the hook only when the target has none yet.
    if (source->m_pPhysicsWorld != nullptr && g_RoomPhysicsHooks.copy != nullptr && m_pPhysicsWorld == nullptr)
        m_pPhysicsWorld = g_RoomPhysicsHooks.copy(source->m_pPhysicsWorld);
    for (int i = 0; i < 8; ++i) {
        *m_pBackgrounds[i] = *source->m_pBackgrounds[i];
        CViewQS& view = *m_pViews[i];
        const int32_t surface = view.surfaceId;
        const int32_t camera = view.camera;
        view = *source->m_pViews[i];
        view.surfaceId = surface;
        // With g_isOstrel, each view gets a clone of the source view's camera, or -1 when no clone
        // comes back. Otherwise the target keeps its own camera id, as Clear does.
        if (g_isOstrel) {
            const CCamera* clone = g_CM.CloneCamera(source->m_pViews[i]->camera);
            view.camera = clone != nullptr ? clone->GetID() : -1;
        } else {
            view.camera = camera;
        }
    }
    m_enableViews = source->m_enableViews;
    m_clearViewBackground = source->m_clearViewBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    CLayerManager::DuplicateRoomLayers(this, source);

    // An owning room gets a new record carrying only the source's speed, plus private copies of
    // the source's lists. A non-owning room shares the source's record and lists, so it must never
    // free them.
    if (m_ownsRecords) {
        if (source->m_pWADRoom != nullptr) {
            m_pWADRoom = static_cast<VXRoom*>(VX_MM_ALLOC(sizeof(VXRoom), true));
            m_pWADRoom->speed = source->m_pWADRoom->speed;
            if (source->m_pInstanceRecords != nullptr) m_pInstanceRecords = CopyRecords(source->m_pInstanceRecords);
            if (source->m_pTileRecords != nullptr) {
                m_pTileRecords = CopyRecords(source->m_pTileRecords);
                m_numTiles = static_cast<int32_t>(m_pTileRecords->count);
            }
        }
    } else {
        m_pWADRoom = source->m_pWADRoom;
        m_pInstanceRecords = source->m_pInstanceRecords;
        m_pTileRecords = source->m_pTileRecords;
    }
    // With instantiate, tiles and instances are built from the source's records. Otherwise a
    // non-owning target copies the source's built tiles, with capacity equal to the count.
    if (instantiate && source->m_pWADRoom != nullptr) {
        Instantiate(source);
    } else if (!m_ownsRecords) {
        MemoryManager::Free(m_pTiles);
        m_pTiles = nullptr;
        m_TilesCapacity = 0;
        m_numTiles = source->m_numTiles;
        if (source->m_pTiles != nullptr && source->m_numTiles > 0) {
            const size_t bytes = sizeof(RTile) * static_cast<size_t>(source->m_numTiles);
            m_pTiles = static_cast<RTile*>(VX_MM_ALLOC(bytes, false));
            std::memcpy(m_pTiles, source->m_pTiles, bytes);
            m_TilesCapacity = source->m_numTiles;
        }
    }
    // Live instances are copied in every case, after the records and tiles.
    CopyLiveInstances(source);
}

void CRoom::CreateWADStorage()
{
    m_pWADRoom = static_cast<VXRoom*>(VX_MM_ALLOC(sizeof(VXRoom), true));
    m_pWADRoom->speed = 30;
    // Non-zero offsets only say that the lists exist.
    m_pWADRoom->instances = 1;
    m_pWADRoom->tiles = 1;
    // An empty tile list lets AddTileToStorage work at once. The instance records stay null until
    // the first AddInstanceToStorage, because CopyRecords accepts a null source.
    m_pTileRecords = NewRecordList<VXRoomTile>(0);
    m_ownsRecords = true;
}

int CRoom::AddInstanceToStorage(float x, float y, int object)
{
    VXRoomInstance* record = nullptr;
    // The list is rebuilt one record longer, copying every existing record into a new block. The
    // old list is freed only when the room owns it, since a running copy shares its definition's
    // list.
    RoomRecordList<VXRoomInstance>* list = CopyRecords(m_pInstanceRecords, 1, &record);
    if (OwnsRecordLists()) MemoryManager::Free(m_pInstanceRecords);
    m_pInstanceRecords = list;
    record->x = static_cast<int32_t>(x);
    record->y = static_cast<int32_t>(y);
    record->objectIndex = object;
    // room_maxid is raised before it is read, so the record takes the next unused instance id. For
    // example, a room_maxid of 41 gives the record id 42.
    record->id = ++room_maxid;
    // Code-entry positions; -1 is no entry.
    record->creationCode = -1;
    record->preCreateCode = -1;
    record->xscale = 1.0f;
    record->yscale = 1.0f;
    record->imageSpeed = 1.0f;
    record->imageIndex = 0;
    record->colour = 0xFFFFFFFFu;
    record->angle = 0.0f;
    return record->id;
}

int CRoom::AddTileToStorage(int background, int left, int top, int width, int height, int x, int y, int depth,
                            float xscale, float yscale, uint32_t colour)
{
    // When the tile-record list is null, as after Clear, nothing is added and the call returns -1.
    if (m_pTileRecords == nullptr) return -1;
    VXRoomTile* record = nullptr;
    RoomRecordList<VXRoomTile>* list = CopyRecords(m_pTileRecords, 1, &record);
    if (OwnsRecordLists()) MemoryManager::Free(m_pTileRecords);
    m_pTileRecords = list;
    record->x = x;
    record->y = y;
    record->index = background;
    record->xo = left;
    record->yo = top;
    record->w = width;
    record->h = height;
    record->depth = depth;
    // Tile ids come from the global maximum, which is advanced to the new id. For example, a
    // maximum of 42 gives this tile 43, and the next tile gets 44.
    record->id = Room_Get_maxtileid() + 1;
    Room_Set_maxtileid(record->id);
    record->xscale = xscale;
    record->yscale = yscale;
    record->colour = colour;
    return record->id;
}

void CRoom::ClearStorageInstances()
{
    // Instance records go back to null, which AddInstanceToStorage accepts.
    if (OwnsRecordLists()) MemoryManager::Free(m_pInstanceRecords);
    m_pInstanceRecords = nullptr;
}

void CRoom::ClearStorageTiles()
{
    if (OwnsRecordLists()) MemoryManager::Free(m_pTileRecords);
    // Tile records become an empty list rather than null, so AddTileToStorage keeps working after
    // a clear.
    m_pTileRecords = NewRecordList<VXRoomTile>(0);
}

void CRoom::SetPhysicsWorld(CPhysicsWorld* world)
{
    m_pPhysicsWorld = world;
}

CRoom::~CRoom()
{
    // Run_Room points at this room for the whole teardown, so the clean-up events, the removal of
    // persistent instances and the physics destroy all act on it. The previous value is put back
    // at the end.
    CRoom* previous = Run_Room;
    Run_Room = this;
    if (g_isOstrel) CleanUpLiveInstances();
    // Carried instances live on into the next room: the room lets go of them before it clears.
    for (int i = 0; i < persnumb; ++i) {
        if (persinst[i] != nullptr) RemovePersistentInstance(persinst[i]);
    }
    // A loaded room frees its lists and creation code but not m_pWADRoom, which points into the
    // image. A room with its own storage also frees the record it allocated. A room that has
    // neither only shares its lists and frees none of them.
    if (m_fromChunk) {
        MemoryManager::Free(m_pInstanceRecords);
        MemoryManager::Free(m_pTileRecords);
        delete m_pCreationCode;
        m_pCreationCode = nullptr;
    } else if (m_ownsRecords) {
        MemoryManager::Free(m_pInstanceRecords);
        MemoryManager::Free(m_pTileRecords);
        if (m_pWADRoom != nullptr) MemoryManager::Free(m_pWADRoom);
        m_pInstanceRecords = nullptr;
        m_pTileRecords = nullptr;
        m_pWADRoom = nullptr;
    }
    MemoryManager::Free(m_pCaption);
    MemoryManager::Free(m_pCreationCodeText);
    // The room stands in as the running one while it goes; the tree is the real running room's.
    Clear(previous == nullptr || previous == this);
    // The layer maps' blocks go with the maps themselves.
    for (int i = 0; i < 8; ++i) {
        delete m_pBackgrounds[i];
        delete m_pViews[i];
    }
    MemoryManager::Free(m_pName);
    FreeIdList(m_SeqInstances);
    FreeIdList(m_EffectLayerIDs);
    // The world goes while the room still stands in as the running one, so its joints go with it.
    if (m_pPhysicsWorld != nullptr && g_RoomPhysicsHooks.destroy != nullptr) g_RoomPhysicsHooks.destroy(m_pPhysicsWorld);
    m_pPhysicsWorld = nullptr;
    Run_Room = previous;
}

// The low 24 bits of the record's colour become the blend, and the top byte becomes the alpha
// scaled to 0..1. For example, 0x80FF0000 gives blend 0xFF0000 and alpha 128/255 ≈ 0.502.
RTile RTile_FromRecord(const VXRoomTile& t)
{
    return RTile{static_cast<float>(t.x), static_cast<float>(t.y), t.index, t.xo, t.yo, t.w, t.h,
                 static_cast<float>(t.depth), t.id, t.xscale, t.yscale, static_cast<int32_t>(t.colour & 0xFFFFFF),
                 static_cast<float>(t.colour >> 24) / 255.0f, true};
}
