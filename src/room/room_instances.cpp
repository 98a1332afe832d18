// How instances enter and leave a room.
#include <initializer_list>
#include "datafile/header.h"
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "script/code.h"
#include "value/gc_containers.h"


// Allocates with the next room id (room_maxid is pre-incremented) and enters the instance into the
// global, active and id lists. It is then added to a layer, marked and inserted for collisions.
// This overload does not check the managed guard.
CInstance* CRoom::AddInstance(float x, float y, int object)
{
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    Enter(instance);
    CLayerManager::AddInstance(this, instance);
    MarkCollisionIndexed(instance);
    CollisionInsert(instance);
    return instance;
}

namespace {

// Managed instances may not be made while the rollback guard is up; the instance is still made
// when the error returns. Checked before the instance exists, so an error that ends the script
// leaves nothing half made.
void CheckManagedGuard(int objectIndex)
{
    const CObjectQS* object = Object_Data(objectIndex);
    if (object != nullptr && (object->m_Flags & OBJECT_DEF_MANAGED) != 0 && g_nManagedObjectGuard != 0) {
        VXError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                g_managedObjectGuardError);
    }
}

}  // namespace

CInstance* CRoom::AddInstance(float x, float y, int depth, int object)
{
    CheckManagedGuard(object);
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    // The depth is set before the layer manager places the instance.
    instance->i_depth = static_cast<float>(depth);
    Enter(instance);
    CLayerManager::AddInstance(this, instance);
    MarkCollisionIndexed(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, CLayer* layer, int object)
{
    // An unknown layer, such as an id or name from the OnLayer forms that finds nothing, makes no
    // instance and returns null before the guard check.
    if (layer == nullptr) return nullptr;
    CheckManagedGuard(object);
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    // The instance takes the layer's depth.
    instance->i_depth = static_cast<float>(layer->m_depth);
    Enter(instance);
    CLayerManager::AddInstanceToLayer(this, layer, instance);
    MarkCollisionIndexed(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, int layerId, int object)
{
    return AddInstance(x, y, CLayerManager::GetLayerFromID(this, layerId), object);
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, const char* layerName, int object)
{
    return AddInstance(x, y, CLayerManager::GetLayerFromName(this, layerName), object);
}

// For an instance allocated elsewhere: its id is used as it stands and room_maxid is left
// untouched.
void CRoom::AddInstance(CInstance* instance)
{
    Enter(instance);
    CLayerManager::AddInstance(this, instance);
    MarkCollisionIndexed(instance);
    CollisionInsert(instance);
}

void CRoom::Enter(CInstance* instance)
{
    // Order: global object list, end of the active list, id map, then a physics body only when the
    // room has a physics world and the body hook is set.
    AddGlobalObject(instance);
    m_Active.Append(instance);
    g_ID2Instance.Insert(instance->i_id, instance);
    if (m_pPhysicsWorld != nullptr && g_RoomPhysicsHooks.createBody != nullptr) g_RoomPhysicsHooks.createBody(this, instance);
}

void CRoom::MarkCollisionIndexed(CInstance* instance)
{
    // An object that takes part in no collisions inherits being indexed from the nearest ancestor
    // that does.
    CObjectQS* object = instance->m_pObject;
    const uint32_t collides = OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED;
    if (object != nullptr && (object->m_Flags & collides) == 0) {
        int steps = 0;
        // Example: object C has no collision flags and its grandparent has collision events, so C
        // gets COLLISION_INDEXED. The flag is written on the object definition, so later instances
        // of C skip the walk. The step count bounds the walk at g_ObjectNumber + 1 parents.
        for (CObjectQS* p = object->m_pParent; p != nullptr && steps <= g_ObjectNumber; p = p->m_pParent, ++steps) {
            if ((p->m_Flags & collides) != 0) {
                object->m_Flags |= OBJECT_DEF_COLLISION_INDEXED;
                break;
            }
        }
    }
}

namespace {

// Off its layer, out of the id map and its object's lists and the given room list; with release
// the collector may free it. Keeping the object link lets it join the object's lists again in
// the next room. Only its own id entry goes: a room read from a save and dropped holds instances
// with the ids of running ones.
void TakeOut(CRoom* room, CInstance* instance, LinkedList<CInstance>& list, bool release, bool keepObject = false)
{
    CLayerManager::RemoveInstance(room, instance);
    g_ID2Instance.Delete(instance->i_id, instance);
    if (!keepObject) {
        // Without keepObject every list link goes. With it, only the active lists and the object's
        // instance list are left, and m_pObject stays set.
        instance->DisconnectFromLists();
    } else {
        RemoveFromActiveLists(instance);
        if (instance->m_pObject != nullptr) instance->m_pObject->RemoveInstance(instance);
    }
    // Only with release does it leave the global object list.
    if (release) RemoveGlobalObject(instance);
    // Finally it is unlinked from the list passed in, which the caller picks to match where the
    // instance lives.
    list.Remove(instance);
}

LinkedList<CInstance>& ListOf(CRoom* room, const CInstance* instance)
{
    // The deactive-list flag decides, not the deactivated flag, because an instance can be flagged
    // deactivated before UpdateActive has moved it.
    return (instance->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0 ? room->m_Deactive : room->m_Active;
}

}  // namespace

void CRoom::DeleteInstance(CInstance* instance, bool release)
{
    TakeOut(this, instance, ListOf(this, instance), release);
}

void CRoom::RemovePersistentInstance(CInstance* instance)
{
    // Release is false, so the instance stays on the global object list.
    TakeOut(this, instance, ListOf(this, instance), false, true);
}

void CRoom::CleanPersistent()
{
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        // next is read before each event, so the walk does not depend on the instance's links
        // afterwards. Only persistent instances on the active list get CleanUp here.
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0) Perform_Event(i, i, EVENT_CLEAN_UP, 0);
        i = next;
    }
}

void CRoom::Debug()
{
    dbg_csol->Output("Dump active list\n");
    int lines = 0;
    // The dump is capped at 1000 instances.
    for (CInstance* i = m_Active.m_pFirst; i != nullptr && lines < 1000; i = i->m_pNext, ++lines) {
        const char* name = i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr ? i->m_pObject->m_pName : "";
        dbg_csol->Output("0x%p\t%f\t%s\n", static_cast<void*>(i), static_cast<double>(i->i_depth), name);
    }
}

void CRoom::UpdateActive()
{
    // The first pass brings back reactivated instances: they move to m_Active, lose the list flag,
    // rejoin their object's list and are passed to the layer manager. Instances moved here have
    // the deactivated flag clear, so the second pass, which moves newly deactivated ones the other
    // way, skips them.
    for (CInstance* i = m_Deactive.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTANCE_FLAG_DEACTIVATED) == 0) {
            m_Deactive.Remove(i);
            m_Active.Append(i);
            i->m_Instflags &= ~INSTANCE_FLAG_IN_DEACTIVE_LIST;
            if (i->m_pObject != nullptr) i->m_pObject->AddInstance(i);
            CLayerManager::UpdateInstanceActivation(Run_Room, i);
        }
        i = next;
    }
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) {
            m_Active.Remove(i);
            m_Deactive.Append(i);
            if (i->m_pObject != nullptr) i->m_pObject->RemoveInstance(i);
            i->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
            CLayerManager::UpdateInstanceActivation(Run_Room, i);
        }
        i = next;
    }
}

namespace {

// Above this many removals at once the collision tree is rebuilt instead of updated per removal.
constexpr int kMarkedRebuildThreshold = 250;

}  // namespace

void CRoom::RemoveMarked(bool upToCurrent)
{
    // The limit is exclusive. With upToCurrent, a current frame of 10 gives a limit of 11, so
    // frame 10 qualifies; otherwise only frames before the confirmed frame qualify.
    const int64_t limit = upToCurrent ? GetCurrentRollbackFrame() + 1 : GetConfirmedRollbackFrame();
    // The deferred pass runs only while some instance is provisionally dead.
    if (CInstance::ms_provisionallyDeadCount > 0) {
        for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            if ((i->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) != 0 && i->m_rollbackDestroyFrame < limit) {
                // Deferred instances flagged to run Destroy go through Command_Destroy. The others
                // get only CleanUp and are marked here for the removal below.
                if ((i->m_Instflags & INSTANCE_FLAG_DEFERRED_RUNS_DESTROY) != 0) {
                    Command_Destroy(i);
                } else {
                    Perform_Event(i, i, EVENT_CLEAN_UP, 0);
                    i->m_Instflags |= INSTANCE_FLAG_MARKED;
                    ++CInstance::ms_markedCount;
                }
                --CInstance::ms_provisionallyDeadCount;
            }
            i = next;
        }
    }
    // Many removals at once: one rebuild costs less than as many tree updates.
    const bool rebuild = CInstance::ms_markedCount > kMarkedRebuildThreshold;
    // The tree is dropped before the removals and rebuilt once after them.
    if (rebuild) DeleteCollisionTree();
    for (LinkedList<CInstance>* list : {&m_Active, &m_Deactive}) {
        // Each walk stops once the marked count reaches zero, so a small batch need not scan a
        // whole list.
        for (CInstance* i = list->m_pFirst; i != nullptr && CInstance::ms_markedCount > 0;) {
            CInstance* next = i->m_pNext;
            if ((i->m_Instflags & INSTANCE_FLAG_MARKED) != 0) {
                // The instance also leaves the pending depth-change list before it is deleted.
                g_InstanceChangeDepth.Remove(i);
                DeleteInstance(i, true);
                --CInstance::ms_markedCount;
            }
            i = next;
        }
    }
    // Reset to 0 whatever remains, so a count that found no matching instances does not carry into
    // the next call.
    CInstance::ms_markedCount = 0;
    if (rebuild) RebuildTree(false);
}

void CRoom::ClearInstances()
{
    // Takes the head each time; TakeOut unlinks it from m_Active, so the loop advances until the
    // list is empty.
    while (CInstance* i = m_Active.m_pFirst) {
        RemoveFromActiveLists(i);
        TakeOut(this, i, m_Active, true);
    }
}

// Frees every deactivated instance, without the RemoveFromActiveLists call the active-list clear
// makes.
void CRoom::ClearDeactiveInstances()
{
    while (CInstance* i = m_Deactive.m_pFirst) TakeOut(this, i, m_Deactive, true);
}

void CRoom::ClearManagedInstances()
{
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTANCE_FLAG_MANAGED) != 0) {
            // Persistence is cleared first, then the instance is freed as ClearInstances does.
            i->m_Instflags &= ~INSTANCE_FLAG_PERSISTENT;
            RemoveFromActiveLists(i);
            TakeOut(this, i, m_Active, true);
        }
        i = next;
    }
}

void CRoom::CleanUpLiveInstances()
{
    // Persistent instances go on to the next room; marked ones have had their CleanUp already.
    for (LinkedList<CInstance>* list : {&m_Active, &m_Deactive}) {
        // On the active list, deactivated instances are skipped as well; on the deactive list they
        // do get CleanUp. Each instance cleaned is flagged DESTROYING first.
        const uint32_t skip = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_PERSISTENT | (list == &m_Active ? INSTANCE_FLAG_DEACTIVATED : 0u);
        for (CInstance* i = list->m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            if ((i->m_Instflags & skip) == 0) {
                i->m_Instflags |= INSTANCE_FLAG_DESTROYING;
                Perform_Event(i, i, EVENT_CLEAN_UP, 0);
            }
            i = next;
        }
    }
}

void CRoom::CopyLiveInstances(CRoom* source)
{
    // Deactivated copies stay out of their object's lists, as their originals are.
    for (LinkedList<CInstance>* list : {&source->m_Active, &source->m_Deactive}) {
        const bool active = list == &source->m_Active;
        for (CInstance* from = list->m_pFirst; from != nullptr; from = from->m_pNext) {
            // Copies keep the original's id and start on the dummy object; Assign fills the rest
            // and is told whether the original is active.
            CInstance* copy = CInstance::Alloc(0.0f, 0.0f, from->i_id, g_DummyObjectIndex, false);
            copy->Assign(from, active);
            AddGlobalObject(copy);
            if (active) {
                m_Active.Append(copy);
            } else {
                m_Deactive.Append(copy);
                copy->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
            }
            // No layer or collision step is taken here, unlike AddInstance.
            g_ID2Instance.Insert(copy->i_id, copy);
        }
    }
}

namespace {

// A persistent instance carried in from the previous room keeps its id; the record of that id
// makes no second instance.
bool IsCarried(int id)
{
    // A linear scan of persinst up to persnumb that skips null entries.
    for (int i = 0; i < persnumb; ++i)
        if (persinst[i] != nullptr && persinst[i]->i_id == id) return true;
    return false;
}

}  // namespace

void CRoom::Instantiate(CRoom* source)
{
    const VXRoom* record = source->m_pWADRoom;
    const RoomRecordList<VXRoomTile>* tiles = source->m_pTileRecords;
    // The old tile array is freed and the counters zeroed before rebuilding, so a room without
    // tiles ends with none.
    MemoryManager::Free(m_pTiles);
    m_pTiles = nullptr;
    m_numTiles = 0;
    m_TilesCapacity = 0;
    // Null tile records are skipped, so m_numTiles can fall short of the capacity: 5 records with
    // one null give 4 tiles and capacity 5.
    if (record->tiles != 0 && tiles != nullptr && tiles->count > 0) {
        m_pTiles = static_cast<RTile*>(VX_MM_ALLOC(sizeof(RTile) * static_cast<size_t>(tiles->count), true));
        for (int64_t i = 0; i < tiles->count; ++i) {
            const VXRoomTile* t = tiles->records[i];
            if (t == nullptr) continue;
            m_pTiles[m_numTiles++] = RTile_FromRecord(*t);
        }
        m_TilesCapacity = static_cast<int32_t>(tiles->count);
    }

    const RoomRecordList<VXRoomInstance>* records = source->m_pInstanceRecords;
    // Without instance records the method returns here, leaving the previous new-id array in
    // place.
    if (records == nullptr) return;
    MemoryManager::Free(m_pNewInstanceIds);
    // Room is made for at least one id, so the allocation size is never zero.
    m_pNewInstanceIds = static_cast<int32_t*>(VX_MM_ALLOC(sizeof(int32_t) * static_cast<size_t>(records->count > 0 ? records->count : 1), true));
    m_numNewInstanceIds = 0;
    for (int64_t i = 0; i < records->count; ++i) {
        const VXRoomInstance* r = records->records[i];
        // Records with no object, or whose id belongs to a carried persistent instance, are
        // skipped.
        if (r == nullptr || r->objectIndex < 0 || IsCarried(r->id)) continue;
        CInstance* instance = CInstance::Alloc(static_cast<float>(r->x), static_cast<float>(r->y), r->id, r->objectIndex, true);
        instance->m_pCreationCode = Code_GetEntry(r->creationCode);
        instance->m_pPreCreateCode = Code_GetEntry(r->preCreateCode);
        instance->i_imagespeed = r->imageSpeed;
        instance->i_imageindex = static_cast<float>(r->imageIndex);
        instance->i_sequencePos = instance->i_imageindex;
        instance->i_lastSequencePos = instance->i_imageindex;
        instance->i_imageblend = r->colour & 0xFFFFFF;
        // The record's colour holds the blend in its low 24 bits and the alpha in its top byte:
        // 0x40FFFFFF gives white at 64/255, about 0.251.
        instance->i_imagealpha = static_cast<float>(r->colour >> 24) / 255.0f;
        // Through the setters, so the untransformed flag follows the record's transform.
        instance->SetImageScaleX(r->xscale);
        instance->SetImageScaleY(r->yscale);
        instance->SetImageAngle(r->angle);
        // Current_Object is set to the record's object before the layer and Enter steps.
        Current_Object = r->objectIndex;
        // The layer is the one the room's layer data assigns to this id. The instance is placed on
        // it before Enter, and no collision-index marking is done.
        CLayerManager::AddInstanceToLayer(this, CLayerManager::GetLayerFromID(this, CLayerManager::GetLayerIDForInstance(this, instance->i_id)), instance);
        Enter(instance);
        CollisionInsert(instance);
        // Ids are appended in record order, one at most per record, so the count stays within the
        // allocation.
        m_pNewInstanceIds[m_numNewInstanceIds++] = instance->i_id;
    }
}
