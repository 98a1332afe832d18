/*
 * Starts and ends rooms and carries persistent instances from one room to the next. EndRoom runs
 * the end events and copies each persistent instance, with the name of its non-dynamic layer, into
 * the persinst and persinstlayernames arrays. It then either strips a persistent room so
 * Run_Room_List can keep it, or deletes the room. StartRoom reuses the kept room or builds one
 * from its data, builds layer run-time data, takes in the carried instances and runs the creation
 * and start events. Because these calls share the carry arrays, Run_Room and New_Room, EndRoom
 * must run before StartRoom, as SwitchRoom does.
 */
#include "room/room_lifecycle.h"

#include <algorithm>
#include <cstdio>
#include "audio/audio_engine.h"
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "gfx/render_state.h"
#include "input/io_main.h"
#include "input/virtual_keys.h"
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/mem_log.h"
#include "platform/memory_manager.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/layer_particles.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/profiler.h"
#include "value/variable_names.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "room/effects.h"

// Index of a room change that is waiting to happen, or -1 when there is none; EndRoom clears it
// while its events run and restores it afterwards.
int32_t New_Room = -1;
int32_t Current_Room = 0;
int32_t Transition_Kind = 0;
bool g_GameStarted = false;
char* Load_GameName = nullptr;
// One slot per room index. A slot holds the room kept from an earlier visit, or nullptr when the
// room must be built afresh.
std::vector<CRoom*> Run_Room_List;

// Carried instances, their layer names (owned copies, or nullptr), and the number of slots in use.
CInstance** persinst = nullptr;
char** persinstlayernames = nullptr;
int32_t persnumb = 0;

namespace {

// Slots of both carry arrays.
int32_t g_persCapacity = 0;

// Grows or shrinks both carry arrays to capacity slots and sets only the slots past the old
// capacity to nullptr; for example, going from 5 to 10 clears slots 5 to 9.
void ResizeCarry(int32_t capacity)
{
    const size_t count = static_cast<size_t>(capacity);
    persinst = static_cast<CInstance**>(VX_MM_REALLOC(persinst, sizeof(CInstance*) * count));
    persinstlayernames = static_cast<char**>(VX_MM_REALLOC(persinstlayernames, sizeof(char*) * count));
    for (int32_t i = g_persCapacity; i < capacity; ++i) {
        persinst[i] = nullptr;
        persinstlayernames[i] = nullptr;
    }
    g_persCapacity = capacity;
}

// Frees every layer-name copy across the full capacity, not just the first persnumb, and leaves
// those slots null; the arrays themselves stay allocated.
void FreeLayerNames()
{
    for (int32_t i = 0; i < g_persCapacity; ++i) {
        MemoryManager::Free(persinstlayernames[i]);
        persinstlayernames[i] = nullptr;
    }
}

void FreeCarry()
{
    FreeLayerNames();
    MemoryManager::Free(persinst);
    MemoryManager::Free(persinstlayernames);
    persinst = nullptr;
    persinstlayernames = nullptr;
    g_persCapacity = 0;
    persnumb = 0;
}

// Carried instances that no room will take in are let go to the collector, which frees them.
// They kept their object link for the next room; a sweep after the objects are gone must not
// follow it.
void ReleaseCarried()
{
    // Walks the whole capacity. Slots already taken in by a room were set to nullptr and are
    // skipped.
    for (int32_t i = 0; i < g_persCapacity; ++i) {
        if (persinst[i] == nullptr) continue;
        persinst[i]->DisconnectFromLists();
        RemoveGlobalObject(persinst[i]);
        persinst[i] = nullptr;
    }
}

void Carry(CInstance* instance, const char* layerName)
{
    // The arrays grow by five slots when full. The layer name is duplicated so that it outlives
    // the room whose layer it names.
    if (persnumb >= g_persCapacity) ResizeCarry(persnumb + 5);
    persinst[persnumb] = instance;
    persinstlayernames[persnumb] = layerName != nullptr ? VXStrDup(layerName) : nullptr;
    ++persnumb;
}

// The step after every stage of a room's start and end.
void UpdateAndRemoveMarked()
{
    UpdateActiveLists();
    if (Run_Room != nullptr) Run_Room->RemoveMarked(false);
}

void EventAllThenUpdate(int type, int number)
{
    Perform_Event_All(type, number);
    UpdateAndRemoveMarked();
}

// A persistent room kept from an earlier visit takes its instances back into the game's maps.
void ReenterKeptRoom(CRoom* room)
{
    // Each active instance rejoins its object, the physics world when there is one, the id map and
    // the collision tree. The tree flag is cleared first so that CollisionInsert treats the
    // instance as absent from the tree.
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        if (i->m_pObject != nullptr) i->m_pObject->AddInstance(i);
        if (room->m_pPhysicsWorld != nullptr && g_RoomPhysicsHooks.createBody != nullptr)
            g_RoomPhysicsHooks.createBody(room, i);
        g_ID2Instance.Insert(i->i_id, i);
        i->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        CollisionInsert(i);
    }
    // Deactivated instances stay out of the maps but lose the tree flag, and then the tree is
    // rebuilt.
    for (CInstance* i = room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext)
        i->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    RebuildTree(true);
}

// The carried persistent instances join the room that starts, each on the layer of the name it
// left on (made at its depth when the room has none) or by its depth.
void TakeInCarried(CRoom* room)
{
    for (int32_t i = 0; i < persnumb; ++i) {
        CInstance* instance = persinst[i];
        if (instance == nullptr) continue;
        int layerId = -1;
        // A carried instance with no name, because its layer was dynamic, keeps layer id -1 and is
        // placed by its depth.
        if (const char* name = persinstlayernames[i]) {
            CLayer* layer = CLayerManager::GetLayerFromName(room, name);
            if (layer == nullptr) layer = CLayerManager::AddLayer(room, static_cast<int>(instance->i_depth), name);
            if (layer != nullptr) layerId = layer->m_id;
        }
        if (instance->m_pObject != nullptr) instance->m_pObject->AddInstance(instance);
        instance->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(instance);
        // An element the room data made for this id would hold a second copy of the instance.
        if (auto* found = room->m_InstanceElementLookup.Find(instance->i_id))
            if (found->v != nullptr) CLayerManager::RemoveElement(room, found->v->m_id, true, false);
        if (room->m_pPhysicsWorld != nullptr && g_RoomPhysicsHooks.createBody != nullptr)
            g_RoomPhysicsHooks.createBody(room, instance);
        room->m_Active.Append(instance);
        g_ID2Instance.Insert(instance->i_id, instance);
        // The target layer id is set and the on-layer flag cleared before AddInstance, so the
        // instance is placed on that layer anew.
        instance->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
        instance->m_nLayerID = layerId;
        CLayerManager::AddInstance(room, instance);
        instance->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        // INSTANCE_FLAG_CARRIED_IN tells CreateNewInstances to skip this instance's create events
        // once, since it was created in an earlier room.
        instance->m_Instflags |= INSTANCE_FLAG_CARRIED_IN;
        room->MarkCollisionIndexed(instance);
        persinst[i] = nullptr;
    }
    // Every slot has now been taken, so the carry arrays are freed; EndRoom makes them again.
    FreeCarry();
}

// Pre-Create, pre-create code, Create and creation code of each instance the room's records made.
void CreateNewInstances(CRoom* room)
{
    // Ids with no live instance, carried-in instances and instances already marked or waiting on a
    // deferred destroy get no events. The id list is freed afterwards, so this runs only once for
    // a fresh room.
    for (int32_t k = 0; k < room->m_numNewInstanceIds; ++k) {
        CInstance* instance = g_ID2Instance.Find(room->m_pNewInstanceIds[k]);
        if (instance == nullptr) continue;
        if ((instance->m_Instflags & INSTANCE_FLAG_CARRIED_IN) != 0) {
            instance->m_Instflags &= ~INSTANCE_FLAG_CARRIED_IN;
            continue;
        }
        if ((instance->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED)) != 0) continue;
        Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_PRE_CREATE, 0);
        // One result value is reused across the code runs and freed after each one.
        RValue result;
        SetUndefined(&result);
        if (instance->m_pPreCreateCode != nullptr) Code_Execute(instance, instance, instance->m_pPreCreateCode, &result, 0);
        FREE_RValue(&result);
        Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_CREATE, 0);
        if (instance->m_pCreationCode != nullptr) Code_Execute(instance, instance, instance->m_pCreationCode, &result, 0);
        FREE_RValue(&result);
        instance->m_Instflags |= INSTANCE_FLAG_CREATED;
    }
    MemoryManager::Free(room->m_pNewInstanceIds);
    room->m_pNewInstanceIds = nullptr;
    room->m_numNewInstanceIds = 0;
}

// The room's creation code runs with a fresh bare object as self, outside any object's event.
void RunRoomCreationCode(CRoom* room)
{
    EventContextScope context(-1, EVENT_ROOM_CREATION, -1);
    // The bare object gets as many variable slots as the larger of the instance and global
    // variable counts, and never fewer than zero.
    const int slots = std::max(std::max(g_nInstanceVariables, g_nGlobalVariables), 0);
    auto* self = reinterpret_cast<CInstance*>(VXObjectBase::Alloc(static_cast<uint32_t>(slots), VALUE_UNSET, 0, false));
    RValue result;
    SetUndefined(&result);
    Code_Execute(self, self, room->m_pCreationCode, &result, 0);
    FREE_RValue(&result);
}

void DeleteRoomSlots(size_t from)
{
    // Deletes every room from index from onward, clearing Run_Room first when it is one of them,
    // so Run_Room never points at a deleted room.
    for (size_t i = from; i < Run_Room_List.size(); ++i) {
        CRoom* room = Run_Room_List[i];
        Run_Room_List[i] = nullptr;
        if (room == Run_Room) Run_Room = nullptr;
        delete room;
    }
}

}  // namespace

void Run_Room_Set(CRoom* room)
{
    Run_Room = room;
}

// Applies what instances asked for during the step: pending activations, object changes (each
// instance is relinked and its flag cleared), depth changes for instances and particle systems,
// and then an audio tick.
void UpdateActiveLists()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_UpdateActiveLists);
    if (g_InstanceActivateDeactive.m_Count > 0) {
        if (Run_Room != nullptr) Run_Room->UpdateActive();
        g_InstanceActivateDeactive.Clear();
    }
    for (int32_t i = 0; i < g_InstanceChangeArray.m_Count; ++i) {
        CInstance* instance = g_InstanceChangeArray.m_pArray[i];
        instance->RelinkObjectTypes();
        instance->m_Instflags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
    }
    g_InstanceChangeArray.Clear();
    ChangeInstanceDepths();
    if (g_LayerParticleHooks.changeDepths != nullptr) g_LayerParticleHooks.changeDepths();
    Audio_SubTick();
}

void StartRoom(int index, bool first)
{
    // 1.
    New_Room = -1;
    if (first) IO_Clear();
    if (g_LayerParticleHooks.clearEffects != nullptr) g_LayerParticleHooks.clearEffects();
    // 2.
    if (index < 0) index = 0;
    // A negative index starts room 0, and the list grows with null slots until it can hold the
    // index.
    if (static_cast<size_t>(index) >= Run_Room_List.size()) Run_Room_List.resize(static_cast<size_t>(index) + 1, nullptr);
    // 3.
    CLayerManager::OnRoomStart();
    Current_Room = index;
    CRoom* room = Run_Room_List[static_cast<size_t>(index)];
    Run_Room = room;
    // 4.
    const bool fresh = room == nullptr;
    // A kept room is re-entered as it was left. Otherwise a new room is made from the room data
    // and stored in its slot so a later visit can find it.
    if (!fresh) {
        ReenterKeptRoom(room);
    } else {
        room = new CRoom();
        Run_Room_List[static_cast<size_t>(index)] = room;
        room->Assign(Room_Data(index), false, true);
        Run_Room = room;
    }
    // 5.
    if (g_tree == nullptr) RebuildTree(false);
    Draw_Room_SetSize();
    if (g_isOstrel) g_CM.StartRoom();
    CLayerManager::BuildRoomLayerRuntimeData(room);
    if (g_LayerParticleHooks.addAllToLayers != nullptr) g_LayerParticleHooks.addAllToLayers();
    // 6, 7.
    TakeInCarried(room);
    // 8.
    if (fresh) CreateNewInstances(room);
    // 9.
    UpdateAndRemoveMarked();
    // 10.
    if (first) EventAllThenUpdate(EVENT_OTHER, EVENT_OTHER_GAME_START);
    // 11.
    if (fresh && room->m_pCreationCode != nullptr) RunRoomCreationCode(room);
    // 12.
    EventAllThenUpdate(EVENT_OTHER, EVENT_OTHER_ROOM_START);
    // Room start effect events run after the instances' room start events.
    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", room, false);
    g_GameStarted = true;
}

void EndRoom(bool gameEnd)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    // 1. A persistent room's view cameras outlive its end.
    for (CViewQS* view : room->m_pViews) {
        if (view->camera == -1) continue;
        // Each view camera is kept after the room ends only when the room is persistent.
        if (CCamera* camera = g_CM.GetCamera(view->camera)) camera->m_keep = room->m_persistent;
    }
    if (g_isOstrel) g_CM.EndRoom();
    // 2.
    UpdateActiveLists();
    // Instances marked for removal are removed before any end event runs.
    room->RemoveMarked(true);
    // 3. Events run only while no room change is pending.
    const int32_t pending = New_Room;
    New_Room = -1;
    g_EffectsManager.ExecuteEffectEventsForRoom("room_end", room, false);
    EventAllThenUpdate(EVENT_OTHER, EVENT_OTHER_ROOM_END);
    // At game end, the game end event also runs and CleanPersistent is called before marked
    // instances are removed.
    if (gameEnd) {
        Perform_Event_All(EVENT_OTHER, EVENT_OTHER_GAME_END);
        room->CleanPersistent();
        UpdateAndRemoveMarked();
    }
    New_Room = pending;
    // 4.
    if (g_LayerParticleHooks.removeAllFromLayers != nullptr) g_LayerParticleHooks.removeAllFromLayers();
    DeleteAllVirtualKeys();
    room->UpdateActive();
    g_InstanceActivateDeactive.Clear();
    // 5.
    FreeCarry();
    // The carry arrays start empty with ten null slots before this room's persistent instances are
    // collected.
    ResizeCarry(10);
    // 6.
    const uint32_t kept = INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAGS_NOT_WALKED;
    // Every active instance loses its physics body. An instance is carried only when it has the
    // persistent flag and none of the INSTANCE_FLAGS_NOT_WALKED bits: the persistent flag alone
    // passes, but the persistent flag plus any not-walked bit does not. Its layer name goes with
    // it unless the layer is dynamic.
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        if (g_RoomPhysicsHooks.deleteBody != nullptr) g_RoomPhysicsHooks.deleteBody(i);
        if ((i->m_Instflags & kept) != INSTANCE_FLAG_PERSISTENT) continue;
        const CLayer* layer = CLayerManager::GetLayerFromID(room, i->m_nLayerID);
        Carry(i, layer != nullptr && !layer->m_dynamic ? layer->m_pName : nullptr);
    }
    // 7.
    if (room->m_persistent)
        for (int32_t i = 0; i < persnumb; ++i) room->RemovePersistentInstance(persinst[i]);
    // 8.
    UpdateAndRemoveMarked();
    MarkInstanceListsDirty();
    // 9.
    if (room->m_persistent) {
        // Instances with none of the kept bits leave their object, their layer and the id map but
        // stay in the room's active list, so ReenterKeptRoom can put them back on the next visit.
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            if ((i->m_Instflags & kept) != 0) continue;
            if (i->m_pObject != nullptr) i->m_pObject->RemoveInstance(i);
            const int32_t layerId = i->m_nLayerID;
            CLayerManager::RemoveInstance(room, i);
            // RemoveInstance may change m_nLayerID, so the saved id is written back for the next
            // visit.
            i->m_nLayerID = layerId;
            g_ID2Instance.Delete(i->i_id);
        }
        CLayerManager::CleanRoomLayerRuntimeData(room);
        CleanCollisions();
    } else {
        // A room that is not persistent is removed from every slot that names it and then deleted,
        // so the next visit builds it afresh.
        CLayerManager::CleanRoomLayerRuntimeData(room);
        for (CRoom*& slot : Run_Room_List)
            if (slot == room) slot = nullptr;
        delete room;
        Run_Room = nullptr;
    }
    // 10.
    g_InstanceActivateDeactive.Clear();
}

void SwitchRoom(int index)
{
    // Tags the debugger when its hook is set and logs the switch, then ends the current room and
    // starts the new one with first set to false, so input is not cleared and no game start event
    // runs.
    if (g_DebuggerHooks.addTag != nullptr) {
        char tag[512];
        std::snprintf(tag, sizeof tag, "Room switch from %s to %s", Room_Name(Current_Room), Room_Name(index));
        g_DebuggerHooks.addTag(2, tag);
    }
    memLogEvent("SwitchRoom to %s", Room_Name(index));
    EndRoom(false);
    StartRoom(index, false);
}

void ResetRunningRooms()
{
    // Rooms past the current room count are deleted, and the list is resized to that count with
    // any new slots set to null.
    const size_t rooms = static_cast<size_t>(std::max(Room_Number(), 0));
    if (Run_Room_List.size() > rooms) DeleteRoomSlots(rooms);
    Run_Room_List.resize(rooms, nullptr);
    // A restart leaves the carried instances (their CleanUp has run) to the collector.
    if (persnumb > 0) {
        rel_csol->Output("Doing Persistent Instances\n");
        ReleaseCarried();
        rel_csol->Output("Done Persistent Instances\n");
    }
    // The carry arrays keep their capacity; only the names are freed and the count zeroed.
    FreeLayerNames();
    persnumb = 0;
}

void (*g_pEndGameBuiltins)() = nullptr;
bool (*g_pExtensionFinalize)() = nullptr;

void Run_EndGame()
{
    // Ends the room as a game end, deletes every room and then runs the end-game builtins. When
    // the extension finalise hook returns false, the effects cleanup, state reset and collection
    // below are skipped. Any VXQSLException thrown here is handed to VXCatchQSLException.
    try {
        EndRoom(true);
        DeleteRoomSlots(0);
        Run_Room_List.clear();
        Run_Room = nullptr;
        if (g_pEndGameBuiltins != nullptr) g_pEndGameBuiltins();
        // When native extensions finalise, the cursor, sounds, text drawing and collision tree are
        // reset with their subsystems, and garbage is collected up to generation 4.
        if (g_pExtensionFinalize != nullptr && !g_pExtensionFinalize()) return;
        g_EffectsManager.Clean();
        g_States.Reset();
        DoGenerationalGC(4);
    } catch (const VXQSLException& e) {
        VXCatchQSLException(e);
    }
}

void FINALIZE_Run_Main()
{
    // The carried instances go to the collector before the arrays are freed.
    ReleaseCarried();
    FreeCarry();
}
