// Touch gestures: every held pointer device is a touch sampled into a history; recognisers turn
// the touches into tap, double-tap, drag, flick, pinch and rotate events that the step delivers as
// gesture events (type 13) with their data in a map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include "value/rvalue.h"

class CInstance;

// Event numbers; the global variant of n is n + 64.
enum : int32_t {
    kGesture_Tap = 0,
    kGesture_DoubleTap = 1,
    kGesture_DragStart = 2,
    kGesture_Dragging = 3,
    kGesture_DragEnd = 4,
    kGesture_Flick = 5,
    kGesture_PinchStart = 6,
    kGesture_PinchIn = 7,
    kGesture_PinchOut = 8,
    kGesture_PinchEnd = 9,
    kGesture_RotateStart = 10,
    kGesture_Rotating = 11,
    kGesture_RotateEnd = 12,
    kGestureGlobalOffset = 64,
};

// n, or n + 64 for the global variant; -1 for n outside 0..12.
int ConvertGestureEventToQSEvent(int n, bool global);

// One queued event: its number, its map (destroyed with the event) and the instances under it.
struct CGestureEvent {
    int32_t number = -1;
    int32_t map = -1;
    std::vector<int32_t> instances;
};

// What the recognisers need of the room and its instances, installed by the runner.
struct GestureWorld {
    // The number of objects with gesture event `number`.
    int (*objectsWithEvent)(int number) = nullptr;
    // Adds, once each, the ids of the active instances under the raw point whose object has
    // gesture event `number`.
    void (*instancesAt)(int number, int x, int y, std::vector<int32_t>& ids) = nullptr;
    // The window view under a raw point, or -1.
    int (*viewAt)(int x, int y) = nullptr;
    // A raw point in room coordinates through that view, or through all views for -1.
    void (*rawToRoom)(int x, int y, int view, int& roomX, int& roomY) = nullptr;
    // Delivers the queued events (ProcessGestureEvents).
    void (*dispatch)(const std::vector<CGestureEvent>& events) = nullptr;
};
extern GestureWorld g_GestureWorld;

// Tunables.
extern int64_t g_GestureDragTriggerTime;
extern float g_GestureDragTriggerDistance;
extern float g_GestureFlickTriggerSpeed;
extern int64_t g_GestureDoubleTapTriggerTime;
extern float g_GestureDoubleTapTriggerDistance;
extern float g_GesturePinchTriggerDistance;
extern float g_GesturePinchPointAngleTowardsThreshold;
extern float g_GesturePinchPointAngleAwayThreshold;
extern float g_GesturePinchVelAngleAwayThreshold;
extern int64_t g_GestureRotateTriggerTime;
extern float g_GestureRotateTriggerAngle;
extern bool g_GestureUseTapCount;

// The per-step entry at the mouse stage, with the runner clock in microseconds; does nothing
// unless some object has a gesture event.
void HandleGestures(int64_t time);
// True when any object has a gesture event; computed once (ResetGestureUse forgets it).
bool UsesGestures();
void ResetGestureUse();
// Destroys every touch and recogniser and empties the event queue.
void CleanGestures();
// Live touches and recognisers, for inspection.
int GestureTouchCount();
int GestureRecogniserCount();
// The events of the last HandleGestures, until the next one.
const std::vector<CGestureEvent>& GestureEvents();

#define GESTURE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
GESTURE_BUILTIN(F_GestureDragTime);
GESTURE_BUILTIN(F_GestureDragDistance);
GESTURE_BUILTIN(F_GestureFlickSpeed);
GESTURE_BUILTIN(F_GestureDoubleTapTime);
GESTURE_BUILTIN(F_GestureDoubleTapDistance);
GESTURE_BUILTIN(F_GesturePinchDistance);
GESTURE_BUILTIN(F_GesturePinchAngleTowards);
GESTURE_BUILTIN(F_GesturePinchAngleAway);
GESTURE_BUILTIN(F_GestureRotateTime);
GESTURE_BUILTIN(F_GestureRotateAngle);
GESTURE_BUILTIN(F_GestureTapCount);
GESTURE_BUILTIN(F_GestureGetDragTime);
GESTURE_BUILTIN(F_GestureGetDragDistance);
GESTURE_BUILTIN(F_GestureGetFlickSpeed);
GESTURE_BUILTIN(F_GestureGetDoubleTapTime);
GESTURE_BUILTIN(F_GestureGetDoubleTapDistance);
GESTURE_BUILTIN(F_GestureGetPinchDistance);
GESTURE_BUILTIN(F_GestureGetPinchAngleTowards);
GESTURE_BUILTIN(F_GestureGetPinchAngleAway);
GESTURE_BUILTIN(F_GestureGetRotateTime);
GESTURE_BUILTIN(F_GestureGetRotateAngle);
GESTURE_BUILTIN(F_GestureGetTapCount);
