// A room as the instances in it see it: its two instance lists, whether it keeps them between
// visits, and making an instance in it. Rooms (room/room.h) stand on a floor above and do the
// making with their layers; instance code reaches the running room through RunningRoom(), whose
// source the runner installs at start-up.
#pragma once

#include "instance/linked_list.h"

class CInstance;

class CRoomInstances {
public:
    virtual ~CRoomInstances() = default;

    // A new instance of the object at (x, y), at a depth, or on the layer of an id or a name, with
    // the next instance id, entered into the active list, the id map and the collector's set of
    // live objects. The depth and layer forms refuse rollback-managed objects while the
    // managed-object guard is up (the instance is still made); the layer forms make nothing and
    // return null when the room has no such layer.
    virtual CInstance* AddInstance(float x, float y, int object) = 0;
    virtual CInstance* AddInstance(float x, float y, int depth, int object) = 0;
    virtual CInstance* AddInstanceOnLayer(float x, float y, int layerId, int object) = 0;
    virtual CInstance* AddInstanceOnLayer(float x, float y, const char* layerName, int object) = 0;
    // Moves instances between the two lists by their deactivated flag.
    virtual void UpdateActive() = 0;
    // Unlinks it from whichever list holds it and lets the collector free it.
    void RemoveDeadInstance(CInstance* instance);

    LinkedList<CInstance> m_Active;    // active instances, in the order they were added
    LinkedList<CInstance> m_Deactive;  // deactivated instances
    // The room keeps its instances between visits.
    bool m_persistent = false;
};

// Where the running room comes from: the room itself (null before the first room and between
// rooms) and whether a room change waits for the end of the step.
struct RunningRoomSource {
    CRoomInstances* (*room)();
    bool (*changePending)();
};
// Installs the source; until then there is no running room and no change pending.
void RunningRoom_SetSource(const RunningRoomSource& source);
CRoomInstances* RunningRoom();
bool RoomChangePending();
