/*
 * Runs the event stages of one step: keyboard, mouse, alarms, step, the "other" events (outside
 * room, boundary and views), timelines and time sources. Each stage takes a fresh stamp from the
 * shared create counter. It walks the instances listed under objects that have the event, tests
 * that instance's condition and passes matches to event dispatch. HandleMouse must set
 * g_StageMouseX/Y before HandleButton and HandleEnter read them. The three step walks keep their
 * visit orders in g_stepOrders for prefetching.
 */
#include "runner/event_stages.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "input/gesture.h"
#include "input/io_main.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/window_views.h"
#include "runner/event_walk.h"
#include "runner/step.h"
#include "runner/time_source.h"
#include "datafile/header.h"
#include "platform/timing.h"
#include "script/profiler.h"
#include "sequence/timeline.h"

namespace {

// Event subtypes: the first three go with EVENT_MOUSE, the rest with EVENT_OTHER. The view ones
// are offset by the view number, so view 3 uses 43 for outside and 53 for boundary.
constexpr int kMouseEnter = 10;
constexpr int kMouseLeave = 11;
constexpr int kMouseNoButton = 3;
constexpr int kOutsideRoom = 0;
constexpr int kIntersectBoundary = 1;
constexpr int kOutsideView = 40;
constexpr int kBoundaryView = 50;

// The mouse point of the current mouse stage, in room coordinates.
float g_StageMouseX = 0.0f;
float g_StageMouseY = 0.0f;

// Returns the counter and then increments it, so each stage gets a distinct stamp; StageVisits
// skips instances whose create counter is above it.
uint64_t TakeCounter()
{
    return CInstance::ms_CurrentCreateCounter++;
}

// The begin, normal and end step walks visit every instance each frame.
ListedWalkOrder g_stepOrders[3];

// The plain stage: every instance of the listed objects gets the event.
void PerformForListed(int type, int subtype)
{
    // Only the begin, normal and end step walks (subtypes 0 to 2) keep an order; every other event
    // walks without prefetching.
    ListedWalkOrder* order = type == EVENT_STEP && subtype >= 0 && subtype < 3 ? &g_stepOrders[subtype] : nullptr;
    // The handler is looked up again only for the next object, or when a handler changed the maps.
    const CObjectQS* last = nullptr;
    // Starting with last null forces a lookup for the first instance; after that a lookup happens
    // only when the object or g_EventMapsVersion changes.
    uint32_t version = 0;
    CEvent* handler = nullptr;
    WalkListedInstances(type, subtype, TakeCounter(), [&](CInstance* inst, const CObjectQS* object) {
        if (object != last || version != g_EventMapsVersion) {
            last = object;
            version = g_EventMapsVersion;
            handler = object->GetEventRecursive(type, subtype);
        }
        // The room and the pending change the dispatch would ask its hooks about, read directly.
        if (Run_Room != nullptr && New_Room == -1) Perform_Event_Listed(inst, object, handler, type, subtype);
        else Perform_Event(inst, inst, type, subtype);
    }, order);
}

// An instance's bounding box, copied from i_bbox in the order left, top, right, bottom.
struct Box {
    float left, top, right, bottom;
};

// An instance with a shape is judged by its box, any other by its position.
bool ShapeBox(CInstance* inst, Box* box)
{
    if (!inst->HasCollisionShape()) return false;
    // Refreshes the bounding box before it is copied, so a moved instance is not judged by a stale
    // box.
    inst->Maybe_Compute_BoundingBox(true);
    *box = {inst->i_bbox[0], inst->i_bbox[1], inst->i_bbox[2], inst->i_bbox[3]};
    return true;
}

struct Point {
    float x, y;
};

// The part of the room a view shows: its bounds and, for rotated views, the quadrilateral
// q0..q3 whose interior lies on the positive side of each edge.
struct ViewArea {
    // The bounds are ints and always set; q and the edge test are used only when precise is true,
    // which happens only for a rotated view.
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    Point q[4] = {};
    bool precise = false;
};

// 2D cross product of edge q[edge]→q[edge+1] with q[edge]→p, which is positive on the inner side.
// Example: q0=(0,0), q1=(10,0), p=(5,3) gives 10·3 − 0·5 = 30, so p is inside.
float Cross(const ViewArea& area, int edge, Point p)
{
    const Point a = area.q[edge];
    const Point b = area.q[(edge + 1) % 4];
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The casts truncate toward zero, so a corner at 12.9 gives a bound of 12.
void BoundsOfCorners(ViewArea* area)
{
    float minX = area->q[0].x, maxX = minX, minY = area->q[0].y, maxY = minY;
    for (const Point& p : area->q) {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    area->minX = static_cast<int>(minX);
    area->minY = static_cast<int>(minY);
    area->maxX = static_cast<int>(maxX);
    area->maxY = static_cast<int>(maxY);
}

// Corners go clockwise on screen (top-left, top-right, bottom-right, bottom-left). A rotation
// keeps that orientation, so the inside stays on the positive side of each edge after turning.
ViewArea AreaOfView(const CViewQS& view)
{
    ViewArea area;
    // Camera views take their area from the camera's inverse view-projection; the camera
    // manager holds no cameras yet, so such a view has the empty area and no edge test.
    if (g_isOstrel) return area;
    const float x = view.xview, y = view.yview, w = view.wview, h = view.hview;
    area.q[0] = {x, y};
    area.q[1] = {x + w, y};
    area.q[2] = {x + w, y + h};
    area.q[3] = {x, y + h};
    // A view turned either way needs the edge test, not only one turned counter-clockwise.
    if (std::fabs(view.angle) <= 0.0001f) {
        area.minX = static_cast<int>(std::lround(x));
        area.minY = static_cast<int>(std::lround(y));
        area.maxX = static_cast<int>(std::lround(x + w));
        area.maxY = static_cast<int>(std::lround(y + h));
        return area;
    }
    // Each corner turns by -angle degrees about the view's centre. The bounds then come from the
    // turned corners.
    const float a = -view.angle * (3.1415927f / 180.0f);
    const float c = std::cos(a), s = std::sin(a);
    const float cx = x + w / 2.0f, cy = y + h / 2.0f;
    for (Point& p : area.q) {
        const float dx = p.x - cx, dy = p.y - cy;
        p = {cx + c * dx - s * dy, cy + s * dx + c * dy};
    }
    BoundsOfCorners(&area);
    area.precise = true;
    return area;
}

// Strict comparisons: a box that only touches a bound is not beyond it.
bool BoxBeyondBounds(const ViewArea& area, const Box& b)
{
    return b.right < static_cast<float>(area.minX) || b.left > static_cast<float>(area.maxX) ||
           b.bottom < static_cast<float>(area.minY) || b.top > static_cast<float>(area.maxY);
}

// Whether all four corners of the box lie on or beyond the outer side of one edge.
bool BoxBeyondAnEdge(const ViewArea& area, const Box& b)
{
    const Point corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (int e = 0; e < 4; ++e) {
        bool all = true;
        for (const Point& p : corners) all = all && Cross(area, e, p) <= 0.0f;
        if (all) return true;
    }
    return false;
}

// All four corners on the inner side of all four edges means the box lies wholly inside the convex
// quad.
bool BoxInsideEveryEdge(const ViewArea& area, const Box& b)
{
    const Point corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (int e = 0; e < 4; ++e)
        for (const Point& p : corners)
            if (Cross(area, e, p) < 0.0f) return false;
    return true;
}

// A shaped instance is outside when some axis separates its box from the view. A point is outside
// when it falls past the bounds or, for a rotated view, on the outer side of any edge.
bool OutsideView(const ViewArea& area, CInstance* inst)
{
    Box b;
    if (ShapeBox(inst, &b)) return BoxBeyondBounds(area, b) || (area.precise && BoxBeyondAnEdge(area, b));
    const float x = inst->i_x, y = inst->i_y;
    if (x < static_cast<float>(area.minX) || x > static_cast<float>(area.maxX) || y < static_cast<float>(area.minY) ||
        y > static_cast<float>(area.maxY))
        return true;
    if (!area.precise) return false;
    for (int e = 0; e < 4; ++e)
        if (Cross(area, e, {x, y}) < 0.0f) return true;
    return false;
}

// Only instances with a shape can cross a boundary. For a rotated view the box must be neither
// separated from the quad nor wholly inside it. For an unrotated view, a box touching or passing
// any bound counts; with bounds 0..100 and left = 0, the box is crossing.
bool CrossesViewBoundary(const ViewArea& area, CInstance* inst)
{
    Box b;
    if (!ShapeBox(inst, &b) || BoxBeyondBounds(area, b)) return false;
    if (area.precise) return !BoxBeyondAnEdge(area, b) && !BoxInsideEveryEdge(area, b);
    return b.right >= static_cast<float>(area.maxX) || b.left <= static_cast<float>(area.minX) ||
           b.bottom >= static_cast<float>(area.maxY) || b.top <= static_cast<float>(area.minY);
}

// A point exactly on 0, the width or the height counts as inside.
bool PositionOutsideRoom(const CInstance* inst, float width, float height)
{
    return inst->i_x < 0.0f || inst->i_x > width || inst->i_y < 0.0f || inst->i_y > height;
}

// Each shown view's area is computed once. Every outside-view event is performed before any
// boundary-view event, and each of the two passes shares one stamp over all eight views.
void HandleViews(const CRoom& room)
{
    ViewArea areas[8];
    bool shown[8];
    for (int v = 0; v < 8; ++v) {
        const CViewQS* view = room.m_pViews[v];
        shown[v] = view != nullptr && view->visible;
        if (shown[v]) areas[v] = AreaOfView(*view);
    }
    const uint64_t outsideStamp = TakeCounter();
    for (int v = 0; v < 8; ++v) {
        if (!shown[v]) continue;
        WalkEventInstances(EVENT_OTHER, kOutsideView + v, outsideStamp, [&](CInstance* inst) {
            if (OutsideView(areas[v], inst)) Perform_Event(inst, inst, EVENT_OTHER, kOutsideView + v);
        });
    }
    const uint64_t boundaryStamp = TakeCounter();
    for (int v = 0; v < 8; ++v) {
        if (!shown[v]) continue;
        WalkEventInstances(EVENT_OTHER, kBoundaryView + v, boundaryStamp, [&](CInstance* inst) {
            if (CrossesViewBoundary(areas[v], inst)) Perform_Event(inst, inst, EVENT_OTHER, kBoundaryView + v);
        });
    }
}

// Moments [first, last] of the timeline, ascending or descending.
void PerformMoments(CInstance* inst, int timeline, int first, int last, int direction)
{
    for (int m = first; direction > 0 ? m <= last : m >= last; m += direction)
        Perform_Event_TimeLine(inst, inst, timeline, m);
}

// The caller guarantees m_pPath is non-null. The previous, current and next positions (p and n = p
// + s) choose which moment indices run, through FindLarger or FindSmaller.
void AdvanceTimeLine(CInstance* inst)
{
    CInstancePathState* state = inst->m_pPath;
    const int index = state->i_timelineindex;
    const CTimeLine* line = TimeLine_Data(index);
    if (line == nullptr || line->GetCount() == 0) return;
    const float p = state->i_timelineposition;
    const float s = state->i_timelinespeed;
    const float n = p + s;
    // At zero speed the moments run are those from FindLarger(prev position) up to one below
    // FindLarger(p), so a position set since the last step still triggers what it passed.
    if (s == 0.0f) PerformMoments(inst, index, line->FindLarger(state->i_timelineprevposition), line->FindLarger(p) - 1, 1);
    else if (s > 0.0f) PerformMoments(inst, index, line->FindLarger(p), line->FindLarger(n) - 1, 1);
    // Backwards the moments passed are those with n < step <= p; every one of them runs.
    else PerformMoments(inst, index, line->FindSmaller(p), line->FindSmaller(n) + 1, -1);
    // A moment may have moved the timeline (or the instance may have lost it): re-read.
    state = inst->m_pPath;
    line = TimeLine_Data(index);
    if (state == nullptr) return;
    // A position a moment set is kept; only an untouched position moves on to n.
    if (state->i_timelineposition == p) state->i_timelineposition = n;
    state->i_timelineprevposition = p;
    if ((inst->m_Instflags & INSTANCE_FLAG_TIMELINE_LOOPS) == 0 || line == nullptr || line->GetCount() == 0) return;
    const float last = static_cast<float>(line->GetStep(line->GetCount() - 1));
    // Looping wraps only past the ends. Going forward with last step 30, a position of 31 becomes
    // 0. Going backward, a position below 0 becomes 30.
    if (s >= 0.0f && state->i_timelineposition > last) state->i_timelineposition = 0.0f;
    else if (s < 0.0f && state->i_timelineposition < 0.0f) state->i_timelineposition = last;
}

// Buttons are numbered from 1 while the state arrays start at 0.
bool MouseButtonAt(const bool* states, int button)
{
    return states[button - 1];  // device 0
}

}  // namespace

void HandleKey(int key)
{
    PerformForListed(EVENT_KEYBOARD, key);
}

void HandleKeyPress(int key)
{
    PerformForListed(EVENT_KEYPRESS, key);
}

void HandleKeyRelease(int key)
{
    PerformForListed(EVENT_KEYRELEASE, key);
}

// Keys below 8 are not walked; the special-key flags seed the "any" results instead. Per key the
// order is held, pressed, released, and a key pressed this step also counts as held.
void HandleKeyboard()
{
    bool anyDown = IO_AnySpecialKeysDown || IO_AnySpecialKeysPressed;
    bool anyPressed = IO_AnySpecialKeysPressed;
    bool anyReleased = IO_AnySpecialKeysReleased;
    for (int k = 8; k < IO_KEY_COUNT; ++k) {
        if (IO_KeyDown[k] || IO_KeyPressed[k]) {
            HandleKey(k);
            anyDown = true;
        }
        if (IO_KeyPressed[k]) {
            HandleKeyPress(k);
            anyPressed = true;
        }
        if (IO_KeyReleased[k]) {
            HandleKeyRelease(k);
            anyReleased = true;
        }
    }
    // Subtype 0 is "no key", 1 "any key".
    HandleKey(anyDown ? 1 : 0);
    HandleKeyPress(anyPressed ? 1 : 0);
    HandleKeyRelease(anyReleased ? 1 : 0);
}

void HandleMouseGlobal(int subtype)
{
    PerformForListed(EVENT_MOUSE, subtype);
}

// Reads the mouse point set by HandleMouse in this step.
void HandleButton(int subtype)
{
    WalkEventInstances(EVENT_MOUSE, subtype, TakeCounter(), [&](CInstance* inst) {
        if (inst->Collision_Point(g_StageMouseX, g_StageMouseY, true)) Perform_Event(inst, inst, EVENT_MOUSE, subtype);
    });
}

// The first pass walks the enter and leave lists with one stamp c1. Writing c1 into
// m_CreateCounter makes an instance listed under both lists update only once. The next two walks
// take newer stamps, so those instances are visited again.
void HandleEnter()
{
    const uint64_t c1 = TakeCounter();
    for (int subtype : {kMouseEnter, kMouseLeave}) {
        WalkEventInstances(EVENT_MOUSE, subtype, c1, [&](CInstance* inst) {
            // Taking the stamp marks the instance as updated for the second list.
            if (inst->m_CreateCounter >= c1) return;
            inst->m_CreateCounter = c1;
            const int old = inst->m_nMouseOver & 3;
            const int now = inst->Collision_Point(g_StageMouseX, g_StageMouseY, true) ? 1 : 2;
            // The low two bits hold the state (1 over, 2 not over) and bits 2–3 hold old XOR now.
            // Example: old 2, now 1 gives 1 + 4·3 = 13 (binary 1101), which matches enter's 0x5
            // but not leave's 0xA.
            inst->m_nMouseOver = static_cast<int16_t>(now + 4 * (old ^ now));
        });
    }
    WalkEventInstances(EVENT_MOUSE, kMouseEnter, TakeCounter(), [&](CInstance* inst) {
        if ((inst->m_nMouseOver & 0x5) == 0x5) Perform_Event(inst, inst, EVENT_MOUSE, kMouseEnter);
    });
    WalkEventInstances(EVENT_MOUSE, kMouseLeave, TakeCounter(), [&](CInstance* inst) {
        if ((inst->m_nMouseOver & 0xA) == 0xA) Perform_Event(inst, inst, EVENT_MOUSE, kMouseLeave);
    });
}

// Does nothing while g_Visible is false. The mouse point comes from view 0 in room coordinates.
void HandleMouse()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleMouse);
    if (!g_Visible) return;
    if (g_isOstrel) HandleGestures(Timing_Time());
    g_StageMouseX = static_cast<float>(GR_Window_Views_Mouse_Get_X(0));
    g_StageMouseY = static_cast<float>(GR_Window_Views_Mouse_Get_Y(0));
    // Button b held gives HandleButton(b−1) and global subtype 49+b, so button 1 gives 0 and 50.
    // When no button is held, subtype 3 goes to the instances under the point.
    auto held = [] {
        bool any = false;
        for (int b = 1; b <= 3; ++b) {
            if (MouseButtonAt(IO_ButtonDown, b) || MouseButtonAt(IO_ButtonPressed, b)) {
                HandleButton(b - 1);
                HandleMouseGlobal(50 + b - 1);
                any = true;
            }
        }
        if (!any) HandleButton(kMouseNoButton);
    };
    // Button b pressed gives HandleButton(3+b), global 12 and global 52+b. Global 12 runs once per
    // pressed button.
    auto pressed = [] {
        for (int b = 1; b <= 3; ++b) {
            if (!MouseButtonAt(IO_ButtonPressed, b)) continue;
            HandleButton(3 + b);
            HandleMouseGlobal(12);
            HandleMouseGlobal(52 + b);
        }
    };
    // With g_isOstrel the press events come before the held events; otherwise after.
    if (g_isOstrel) {
        pressed();
        held();
    } else {
        held();
        pressed();
    }
    // Button b released gives HandleButton(6+b), global 13 and global 55+b.
    for (int b = 1; b <= 3; ++b) {
        if (!MouseButtonAt(IO_ButtonReleased, b)) continue;
        HandleButton(6 + b);
        HandleMouseGlobal(13);
        HandleMouseGlobal(55 + b);
    }
    HandleEnter();
    if (IO_WheelUp[0]) HandleMouseGlobal(60);
    if (IO_WheelDown[0]) HandleMouseGlobal(61);
}

void HandleJoy(int subtype)
{
    PerformForListed(EVENT_MOUSE, subtype);
}

void HandleJoystick()
{
    // Joystick mouse events (subtypes 16 to 43) are not raised on this platform.
}

// One stamp covers all twelve alarm walks, so an instance created by an alarm handler is not
// counted down later in the same stage.
void HandleAlarm()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleAlarm);
    const uint64_t stamp = TakeCounter();
    for (int i = 0; i < 12; ++i) {
        WalkEventInstances(EVENT_ALARM, i, stamp, [&](CInstance* inst) {
            // A timer of 1 drops to 0 and fires, 0 drops to -1 without firing, and negative timers
            // stay put.
            const int t = inst->i_timer[i];
            if (t >= 0) inst->i_timer[i] = t - 1;
            if (inst->i_timer[i] == 0) Perform_Event(inst, inst, EVENT_ALARM, i);
        });
    }
}

void HandleStep(int subtype)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleStep);
    PerformForListed(EVENT_STEP, subtype);
}

void HandleOther()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleOther);
    const CRoom* room = Run_Room;
    if (room == nullptr) return;
    const float width = static_cast<float>(room->m_width);
    const float height = static_cast<float>(room->m_height);
    // Outside-room fires only when an instance first goes out. The flag remembers the state until
    // the instance comes back in.
    WalkEventInstances(EVENT_OTHER, kOutsideRoom, TakeCounter(), [&](CInstance* inst) {
        Box b;
        // A shaped instance is outside only when its whole box is past an edge; touching 0 or the
        // width still counts as inside.
        const bool outside = ShapeBox(inst, &b)
                                 ? b.right < 0.0f || b.left > width || b.bottom < 0.0f || b.top > height
                                 : PositionOutsideRoom(inst, width, height);
        if (outside && (inst->m_Instflags & INSTANCE_FLAG_OUTSIDE_ROOM) == 0)
            Perform_Event(inst, inst, EVENT_OTHER, kOutsideRoom);
        if (outside) inst->m_Instflags |= INSTANCE_FLAG_OUTSIDE_ROOM;
        else inst->m_Instflags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
    });
    WalkEventInstances(EVENT_OTHER, kIntersectBoundary, TakeCounter(), [&](CInstance* inst) {
        Box b;
        // Fires every step while the box passes any edge, including when it is wholly outside.
        // Without a shape, being outside the room is the crossing test.
        const bool crossing = ShapeBox(inst, &b)
                                  ? b.left < 0.0f || b.right > width || b.top < 0.0f || b.bottom > height
                                  : PositionOutsideRoom(inst, width, height);
        if (crossing) Perform_Event(inst, inst, EVENT_OTHER, kIntersectBoundary);
    });
    if (room->m_enableViews) HandleViews(*room);
}

// Walks the room's active list rather than the event lists, checking each instance's timeline flag
// and state.
void HandleTimeLine()
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    const uint64_t stamp = TakeCounter();
    for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr;) {
        // The successor is read before the moments run, so the walk goes on from it whatever those
        // moments do to this instance.
        CInstance* next = inst->m_pNext;
        if (StageVisits(inst, stamp) && (inst->m_Instflags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0 &&
            inst->m_pPath != nullptr && inst->m_pPath->i_timelineindex >= 0)
            AdvanceTimeLine(inst);
        inst = next;
    }
}

void HandleTimeSources()
{
    TimeSources_Step(g_QSL_DeltaTime);
}
