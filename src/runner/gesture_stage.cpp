/*
 * Connects the gesture recognisers to the room. GestureStage_InstallHooks fills g_GestureWorld
 * with functions that count the objects having a gesture event, find instances under a window
 * point, convert window points to room coordinates and deliver finished events. Each delivery and
 * each instance walk takes a fresh stamp from the instance creation counter.
 */
#include "runner/gesture_stage.h"

#include <algorithm>
#include "input/gesture.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "room/window_views.h"
#include "runner/event_walk.h"
#include "script/event_data.h"

namespace {

uint64_t TakeCounter()
{
    // Post-increment: each call returns a new stamp and advances the counter that instance
    // creation also uses.
    return CInstance::ms_CurrentCreateCounter++;
}

int ObjectsWithEvent(int number)
{
    // A subtype outside the event list counts as zero objects rather than indexing past the table.
    return number >= 0 && number < kEventListSubtypes ? obj_numb_event[EVENT_GESTURE][number] : 0;
}

void InstancesAt(int number, int x, int y, std::vector<int32_t>& ids)
{
    int rx = 0, ry = 0;
    // The point is converted through all views, then tested against each instance that has this
    // gesture event. An id is kept only once, even if it is visited twice.
    GR_Window_Views_Convert(x, y, rx, ry);
    WalkEventInstances(EVENT_GESTURE, number, TakeCounter(), [&](CInstance* inst) {
        if (!inst->Collision_Point(static_cast<float>(rx), static_cast<float>(ry), true)) return;
        if (std::find(ids.begin(), ids.end(), inst->i_id) == ids.end()) ids.push_back(inst->i_id);
    });
}

void RawToRoom(int x, int y, int view, int& rx, int& ry)
{
    // A given view is used when it converts the point; otherwise the all-views conversion decides.
    if (view < 0 || !GR_Window_View_Convert(view, x, y, rx, ry)) GR_Window_Views_Convert(x, y, rx, ry);
}

}  // namespace

void ProcessGestureEvents(const std::vector<CGestureEvent>& events)
{
    for (const CGestureEvent& e : events) {
        // One stamp covers both the instances listed in the event and the global walk that
        // follows.
        const uint64_t stamp = TakeCounter();
        EventDataScope data(e.map);
        for (int32_t id : e.instances) {
            // Negative ids, ids no longer mapped, and instances whose object lacks this event (its
            // own or an inherited one) get nothing.
            if (id < 0) continue;
            CInstance* inst = g_ID2Instance.Find(id);
            if (inst == nullptr || !StageVisits(inst, stamp)) continue;
            const CObjectQS* object = Instance_Object(inst);
            if (object == nullptr || !object->HasEventRecursive(EVENT_GESTURE, e.number)) continue;
            Perform_Event(inst, inst, EVENT_GESTURE, e.number);
        }
        // The global variant's number is derived from the event's number, and every instance
        // walked for it receives that event.
        const int global = ConvertGestureEventToQSEvent(e.number, true);
        WalkEventInstances(EVENT_GESTURE, global, stamp,
                           [&](CInstance* inst) { Perform_Event(inst, inst, EVENT_GESTURE, global); });
    }
}

void GestureStage_InstallHooks()
{
    g_GestureWorld.objectsWithEvent = &ObjectsWithEvent;
    g_GestureWorld.instancesAt = &InstancesAt;
    g_GestureWorld.viewAt = &GR_Window_Views_Get_ID;
    g_GestureWorld.rawToRoom = &RawToRoom;
    g_GestureWorld.dispatch = &ProcessGestureEvents;
}
