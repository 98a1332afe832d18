#include "room/room.h"

#include <cstring>
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "runner/header.h"
#include "script/code.h"
#include "value/ref_string.h"

CRoom* Run_Room = nullptr;

namespace {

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
    int32_t count = 0;
    std::memcpy(&count, base + offset, 4);
    RoomRecordList<T>* list = NewRecordList<T>(count);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        std::memcpy(&record, base + offset + 4 + 4 * static_cast<size_t>(i), 4);
        list->records[i] = reinterpret_cast<T*>(base + record);
    }
    return list;
}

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
    for (int i = 0; i < 8; ++i) {
        m_pBackgrounds[i] = new CBackQS();
        m_pViews[i] = new CViewQS();
    }
    Clear();
}

void CRoom::Clear()
{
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
        const int32_t surface = view.surfaceId;
        const int32_t camera = view.camera;
        view = CViewQS();
        view.surfaceId = surface;
        if (!g_isOstrel) view.camera = camera;
    }
    m_enableViews = false;
    m_clearViewBackground = false;
    m_clearDisplayBuffer = false;
    m_Active = LinkedList<CInstance>();
    m_Deactive = LinkedList<CInstance>();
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
}

bool CRoom::LoadFromChunk(VXRoom* record, uint8_t* base)
{
    Clear();
    m_LayerLookup.Init();
    m_ElementLookup.Init();
    m_InstanceElementLookup.Init();

    m_pWADRoom = record;
    m_fromChunk = true;
    MemoryManager::Free(m_pName);
    m_pName = VXStrDup(reinterpret_cast<const char*>(base + record->name));
    m_pCaption = record->caption != 0 ? VXStrDup(reinterpret_cast<const char*>(base + record->caption)) : nullptr;
    m_width = record->width;
    m_height = record->height;
    m_speed = record->speed;
    m_persistent = record->persistent != 0;
    m_colour = record->colour;
    m_showColour = record->showColour != 0;

    m_pCreationCodeText = VXStrDup("");
    if (record->creationCode != -1) m_pCreationCode = new CCode(record->creationCode, false);

    m_enableViews = (record->flags & 1) != 0;
    m_clearViewBackground = (record->flags & 2) != 0;
    m_clearDisplayBuffer = (record->flags & 4) == 0;

    // The physics world itself is made once the physics subsystem exists; the room keeps what
    // the record asks of it.
    m_physicsWorld = false;
    if (g_wadVersion >= 6) {
        m_physicsWorld = record->physicsWorld != 0;
        m_physicsGravityX = static_cast<int32_t>(record->physicsGravityX);
        m_physicsGravityY = static_cast<int32_t>(record->physicsGravityY);
        m_physicsPixToMeters = record->physicsPixToMeters;
    }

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
    }
    MemoryManager::Free(views);

    int32_t instances = 0;
    if (record->instances != 0) std::memcpy(&instances, base + record->instances, 4);
    if (instances == 0) {
        record->instances = 0;
    } else {
        m_pInstanceRecords = RecordsAt<VXRoomInstance>(base, record->instances);
        for (int64_t i = 0; i < m_pInstanceRecords->count; ++i) {
            VXRoomInstance& inst = *m_pInstanceRecords->records[i];
            inst.creationCode = Code_CreateEntry(static_cast<unsigned>(inst.creationCode), false);
            inst.preCreateCode = Code_CreateEntry(static_cast<unsigned>(inst.preCreateCode), false);
        }
    }

    m_pTileRecords = RecordsAt<VXRoomTile>(base, record->tiles);
    m_numTiles = static_cast<int32_t>(m_pTileRecords->count);

    if (static_cast<int32_t>(record->flags) >= ROOM_FLAGS_LAYERS && record->layers != 0)
        CLayerManager::BuildRoomLayers(this, reinterpret_cast<VXRoomLayers*>(base + record->layers));
    // Rooms with flags of 0x30000 and up also carry a sequence block; its sequences are built
    // once the sequence player exists.
    return true;
}

void CRoom::CreateWADStorage()
{
    m_pWADRoom = static_cast<VXRoom*>(VX_MM_ALLOC(sizeof(VXRoom), true));
    m_pWADRoom->speed = 30;
    m_pTileRecords = NewRecordList<VXRoomTile>(0);
    m_ownsRecords = true;
}

void CRoom::SetPhysicsWorld(CPhysicsWorld* world)
{
    m_pPhysicsWorld = world;
}

CRoom::~CRoom()
{
    CRoom* previous = Run_Room;
    Run_Room = this;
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
    Clear();
    // The layer maps' blocks go with the maps themselves.
    for (int i = 0; i < 8; ++i) {
        delete m_pBackgrounds[i];
        delete m_pViews[i];
    }
    MemoryManager::Free(m_pName);
    FreeIdList(m_SeqInstances);
    FreeIdList(m_EffectLayerIDs);
    Run_Room = previous;
}
