/*
 * Recognises touch gestures from the pointer devices once per step and queues them as events that
 * carry data maps. HandleGestures drives it all: it samples each held device into a CTouchAction
 * history, updates every recogniser in g_Gestures, hands the queued events to the dispatch hook,
 * drops recognisers whose state is -1, then starts new ones. Single-finger recognisers read the
 * device directly and hand over to each other: unknown becomes tap or drag, tap becomes double tap
 * or drag, drag ends with a possible flick. Pinch and rotate recognisers follow two touch uids and
 * are started from the touches' histories. The hooks in g_GestureWorld supply instances, views and
 * room coordinates, and the tunables below set the thresholds.
 */
#include "input/gesture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include "ds/ds_services.h"
#include "input/io_main.h"
#include "platform/dialogs.h"
#include "script/arg_getters.h"
#include "script/result.h"

GestureWorld g_GestureWorld;

// Times are microseconds of the runner clock, so 160000 is 0.16 s. Distances are inches, got by
// dividing pixels by the DPI. Angles are degrees and are turned into radians through kDegrees.
int64_t g_GestureDragTriggerTime = 160000;
float g_GestureDragTriggerDistance = 0.1f;
float g_GestureFlickTriggerSpeed = 2.0f;
int64_t g_GestureDoubleTapTriggerTime = 100000;
float g_GestureDoubleTapTriggerDistance = 0.1f;
float g_GesturePinchTriggerDistance = 0.1f;
float g_GesturePinchPointAngleTowardsThreshold = 45.0f;
float g_GesturePinchPointAngleAwayThreshold = 45.0f;
float g_GesturePinchVelAngleAwayThreshold = 45.0f;
int64_t g_GestureRotateTriggerTime = 160000;
float g_GestureRotateTriggerAngle = 5.0f;
// When true, a tap recogniser keeps counting and queues a tap with tapcount on each release. When
// false, a tap is queued once with tapcount 1, either after the double-tap window passes or when a
// far second press arrives.
bool g_GestureUseTapCount = true;

namespace {

// Slots in each touch's ring. One slot is always left free, so a touch keeps at most 63 samples.
constexpr int kHistory = 64;
// Degrees per radian: radians times this give degrees, and degrees divided by it give radians.
constexpr float kDegrees = 57.2957763671875f;
constexpr double kPi = 3.14159265358979323846;

// Cached count of objects with any gesture event; -1 means not yet counted.
int g_countUsesGestures = -1;
// Counters for touch uids and recogniser ids. They only grow; CleanGestures leaves them as they
// are.
int32_t g_TouchUID = 0;
int32_t g_GestureID = 0;

float DpiX()
{
    return GetDPIX();
}

float DpiY()
{
    return GetDPIY();
}

// Example: at 160 DPI on both axes, (96, 128) pixels is (0.6, 0.8) inches, which is 1.0 inch long.
float CalcDistInches(float dx, float dy)
{
    const float x = dx / DpiX(), y = dy / DpiY();
    return std::sqrt(x * x + y * y);
}

// A device counts as a touch while button 1 of it is down.
bool Held(int device)
{
    return IO_Button_Down(1, device);
}

// ---- Touches ----

struct Sample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    // Position in inches: raw pixels divided by the DPI of each axis.
    float ix = 0, iy = 0;
    // Velocity in inches per second against the previous sample. It is 0 for the first sample, or
    // when both samples share a timestamp.
    float vx = 0, vy = 0;
};

// One held device from press to release, with its first sample kept in start and its recent
// samples in a ring.
struct CTouchAction {
    int32_t device = -1;
    // Taken from the global counter at construction, so each press gets a distinct uid even when
    // the same device is pressed again.
    int32_t uid = g_TouchUID++;
    Sample start;
    Sample ring[kHistory];
    // head is the next slot to write and tail is the oldest sample. head == tail means empty, and
    // the newest sample sits just before head.
    int32_t head = 0;
    int32_t tail = 0;
    // Set by UpdateTouchActions on the first step the device is not held. The touch is removed on
    // the following step, so for one step two-finger recognisers see it as no longer live.
    bool released = false;
    int64_t releaseTime = -1;

    bool Empty() const { return head == tail; }
    // Only meaningful when not Empty; on an empty ring it returns a default or stale slot.
    const Sample& Newest() const { return ring[(head + kHistory - 1) % kHistory]; }
    // The sample before the newest, or null.
    const Sample* Previous() const
    {
        const int newest = (head + kHistory - 1) % kHistory;
        return newest == tail ? nullptr : &ring[(newest + kHistory - 1) % kHistory];
    }

    void AddRecord(int64_t time, int x, int y)
    {
        const bool hadSample = !Empty();
        const Sample prev = hadSample ? Newest() : Sample{};
        Sample& s = ring[head];
        s.time = time;
        s.x = x;
        s.y = y;
        s.ix = static_cast<float>(x) / DpiX();
        s.iy = static_cast<float>(y) / DpiY();
        s.vx = s.vy = 0.0f;
        // Example: a previous sample at 1,000,000 µs with ix 1.0 and this one at 1,016,000 µs with
        // ix 1.16 give dt 0.016 s and vx 10 inches per second.
        if (hadSample && time != prev.time) {
            const float dt = static_cast<float>(time - prev.time) / 1e6f;
            s.vx = (s.ix - prev.ix) / dt;
            s.vy = (s.iy - prev.iy) / dt;
        }
        head = (head + 1) % kHistory;
        // When head catches tail, tail advances and drops the oldest sample, so the ring keeps the
        // last 63.
        if (head == tail) tail = (tail + 1) % kHistory;
    }
};

std::vector<std::unique_ptr<CTouchAction>> g_TouchActions;
std::vector<CGestureEvent> g_Gesture_Events;

// Linear search by uid; returns null once the touch has been removed.
CTouchAction* TouchFromUID(int uid)
{
    for (auto& t : g_TouchActions)
        if (t->uid == uid) return t.get();
    return nullptr;
}

bool TouchInUse(int device)
{
    for (auto& t : g_TouchActions)
        if (t->device == device) return true;
    return false;
}

void UpdateTouchActions(int64_t time)
{
    // Runs first each step, so recognisers read fresh samples.
    std::vector<CTouchAction*> remove;
    for (auto& t : g_TouchActions) {
        // A touch flagged on an earlier step is removed now. A held touch gets a new sample. A
        // touch newly let go is only flagged, which keeps it for one more step.
        if (t->released) remove.push_back(t.get());
        else if (Held(t->device)) t->AddRecord(time, GetRawMouseX(t->device), GetRawMouseY(t->device));
        else {
            t->released = true;
            t->releaseTime = time;
        }
    }
    // Removal is deferred to here so the loop above walks an unchanged vector.
    std::erase_if(g_TouchActions, [&](const std::unique_ptr<CTouchAction>& t) {
        for (CTouchAction* r : remove)
            if (r == t.get()) return true;
        return false;
    });
    // Each held device without a touch gets a new one. A device whose touch was flagged released
    // this step still counts as in use, so a quick re-press starts its touch on the next step.
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        if (!Held(d) || TouchInUse(d)) continue;
        auto t = std::make_unique<CTouchAction>();
        t->device = d;
        t->AddRecord(time, GetRawMouseX(d), GetRawMouseY(d));
        // start keeps the press sample after the ring has overwritten it; the pinch test measures
        // displacement from it.
        t->start = t->Newest();
        g_TouchActions.push_back(std::move(t));
    }
}

// ---- Events and maps ----

void RoomOf(int x, int y, int view, float& rx, float& ry)
{
    int ix = x, iy = y;
    // Without the hook, room coordinates equal raw coordinates.
    if (g_GestureWorld.rawToRoom != nullptr) g_GestureWorld.rawToRoom(x, y, view, ix, iy);
    rx = static_cast<float>(ix);
    ry = static_cast<float>(iy);
}

void Add(int map, const char* key, double value)
{
    F_DsMapAdd_Internal(map, key, value);
}

void InstancesAt(std::initializer_list<int> numbers, int x, int y, std::vector<int32_t>& ids)
{
    // Each event number adds its instances in turn. With no hook, the list is left as it is.
    if (g_GestureWorld.instancesAt == nullptr) return;
    for (int n : numbers) g_GestureWorld.instancesAt(n, x, y, ids);
}

void Queue(int number, int map, std::vector<int32_t> instances)
{
    // The event takes ownership of the map, which ClearEvents destroys on the next step.
    g_Gesture_Events.push_back({number, map, std::move(instances)});
}

void ClearEvents()
{
    // Maps are destroyed here, so a map handed to dispatch stays valid only until the next
    // HandleGestures or CleanGestures.
    for (CGestureEvent& e : g_Gesture_Events)
        if (e.map >= 0) DestroyDsMap(e.map);
    g_Gesture_Events.clear();
}

// ---- Recognisers ----

enum Kind { kUnknown = 0, kTap = 1, kDoubleTap = 2, kDrag = 3, kPinch = 4, kRotate = 5 };

// Base of every recogniser. Update is called once per step while lastUpdateTime still holds the
// previous step's time. state 0 means not started, and -1 marks the recogniser for removal after
// dispatch.
class CGesture {
public:
    explicit CGesture(int kind, int64_t time) : id(g_GestureID++), kind(kind), startTime(time), lastUpdateTime(time) {}
    virtual ~CGesture() = default;
    virtual void Update(int64_t time) = 0;
    virtual bool IsUsingTouch(int device) const = 0;
    virtual bool IsUsingTouchUID(int uid) const = 0;
    virtual int NumUsedTouches() const = 0;

    int32_t id;
    int32_t kind;
    // Instances found at the start and reused for the rest of a drag, pinch or rotate.
    std::vector<int32_t> instances;
    int32_t state = 0;
    int64_t startTime;
    int64_t lastUpdateTime;
};

std::vector<std::unique_ptr<CGesture>> g_Gestures;

// A recogniser on one device, read directly through the raw mouse position rather than through a
// CTouchAction.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int kind, int64_t time, int touch, int x, int y) : CGesture(kind, time), touch(touch)
    {
        curX = prevX = startX = x;
        curY = prevY = startY = y;
    }
    bool IsUsingTouch(int device) const override { return device == touch; }
    // Always false, so PairTaken ignores single-finger recognisers.
    bool IsUsingTouchUID(int) const override { return false; }
    int NumUsedTouches() const override { return 1; }

    void CommonUpdate(int64_t time)
    {
        // After release, the positions and the last move stay as they were on the last held step,
        // so end events report where the finger was lifted.
        if (!Held(touch)) return;
        prevX = curX;
        prevY = curY;
        curX = GetRawMouseX(touch);
        curY = GetRawMouseY(touch);
        moveX = curX - prevX;
        moveY = curY - prevY;
        // Speed is the last move in inches over the time since the previous update. It keeps its
        // old value when no time has passed.
        if (time > lastUpdateTime)
            speed = CalcDistInches(static_cast<float>(moveX), static_cast<float>(moveY)) /
                    (static_cast<float>(time - lastUpdateTime) / 1e6f);
        // The view is fixed on the first update that has a viewAt hook, at the position seen then.
        if (view == -1 && g_GestureWorld.viewAt != nullptr) view = g_GestureWorld.viewAt(curX, curY);
    }

    // Builds the map for point (x, y): room, raw and GUI positions, the difference from the
    // reference point in each space, and the start point. The gesture id and touch device go to
    // CreateDsMap as its first entries.
    int GenerateMap(int x, int y, int refX, int refY) const
    {
        float rx, ry, refRx, refRy, srx, sry, gx, gy, grx, gry, gsx, gsy;
        RoomOf(x, y, view, rx, ry);
        RoomOf(refX, refY, view, refRx, refRy);
        RoomOf(startX, startY, view, srx, sry);
        ConvertRawToGUI(static_cast<float>(x), static_cast<float>(y), gx, gy);
        ConvertRawToGUI(static_cast<float>(refX), static_cast<float>(refY), grx, gry);
        ConvertRawToGUI(static_cast<float>(startX), static_cast<float>(startY), gsx, gsy);
        const int map = CreateDsMap(2, "gesture", static_cast<double>(id), nullptr, "touch", static_cast<double>(touch), nullptr);
        Add(map, "posX", rx);
        Add(map, "posY", ry);
        Add(map, "rawposX", x);
        Add(map, "rawposY", y);
        Add(map, "guiposX", gx);
        Add(map, "guiposY", gy);
        Add(map, "diffX", rx - refRx);
        Add(map, "diffY", ry - refRy);
        Add(map, "rawdiffX", x - refX);
        Add(map, "rawdiffY", y - refY);
        Add(map, "guidiffX", gx - grx);
        Add(map, "guidiffY", gy - gry);
        Add(map, "rawstartposX", startX);
        Add(map, "rawstartposY", startY);
        Add(map, "guistartposX", gsx);
        Add(map, "guistartposY", gsy);
        Add(map, "viewstartposX", srx);
        Add(map, "viewstartposY", sry);
        return map;
    }

    // Compares only the last step's move, not the distance from the start. At 160 DPI a 17-pixel
    // step (about 0.106 inch) passes 0.1, but a slow drag of 5 pixels per step never does and
    // waits for TimedOut.
    bool Moved() const { return CalcDistInches(static_cast<float>(moveX), static_cast<float>(moveY)) > g_GestureDragTriggerDistance; }
    // Measured from startTime, which the tap recogniser resets at each press.
    bool TimedOut(int64_t time) const { return time - startTime > g_GestureDragTriggerTime; }

    void QueueTap(int x, int y, int refX, int refY)
    {
        const int map = GenerateMap(x, y, refX, refY);
        Add(map, "tapcount", tapCount);
        std::vector<int32_t> ids;
        InstancesAt({kGesture_Tap}, x, y, ids);
        Queue(kGesture_Tap, map, std::move(ids));
    }

    int32_t touch;
    int32_t view = -1;
    int32_t curX, curY, prevX, prevY, startX, startY;
    int32_t moveX = 0, moveY = 0;
    float speed = 0.0f;
    int32_t tapCount = 0;
};

// Recognisers are held by unique_ptr, so a pointer to the recogniser whose Update calls this stays
// valid if the vector reallocates.
void Append(std::unique_ptr<CGesture> g)
{
    g_Gestures.push_back(std::move(g));
}

// Reports a drag from its start point. It queues DragStart on the first update, Dragging on each
// held step that moved, then DragEnd and possibly Flick on release.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int64_t time, int touch, int x, int y) : CSingleFingerGesture(kDrag, time, touch, x, y) {}
    void Update(int64_t time) override
    {
        CommonUpdate(time);
        if (state == 0) {
            const int map = GenerateMap(startX, startY, startX, startY);
            // Instances under the start point for all four drag events are collected once and used
            // by every later event of this drag.
            InstancesAt({kGesture_DragStart, kGesture_Dragging, kGesture_DragEnd, kGesture_Flick}, startX, startY, instances);
            Queue(kGesture_DragStart, map, instances);
            state = 1;
            return;
        }
        if (Held(touch)) {
            // The map's diff is this step's move, measured from the previous position.
            if (curX != prevX || curY != prevY) Queue(kGesture_Dragging, GenerateMap(curX, curY, prevX, prevY), instances);
            return;
        }
        // Release velocity is the last held step's move over the time since the last update, in
        // inches per second. Example: 30 pixels at 160 DPI over 0.05 s gives 3.75, above the
        // default 2, so it is a flick.
        float vx = 0.0f, vy = 0.0f;
        if (time != lastUpdateTime) {
            const float dt = static_cast<float>(time - lastUpdateTime) / 1e6f;
            vx = static_cast<float>(curX - prevX) / dt / DpiX();
            vy = static_cast<float>(curY - prevY) / dt / DpiY();
        }
        const bool flick = std::sqrt(vx * vx + vy * vy) > g_GestureFlickTriggerSpeed;
        const int map = GenerateMap(curX, curY, prevX, prevY);
        Add(map, "isflick", flick ? 1.0 : 0.0);
        Queue(kGesture_DragEnd, map, instances);
        if (flick) {
            // Flick targets are the drag's instances plus those under the release point that have
            // a flick event. Flick gets a fresh map because each map is destroyed with its own
            // event.
            std::vector<int32_t> ids = instances;
            InstancesAt({kGesture_Flick}, curX, curY, ids);
            Queue(kGesture_Flick, GenerateMap(curX, curY, prevX, prevY), std::move(ids));
        }
        state = -1;
    }
};

// Created when a press is released. x, y is the release point and sx, sy is the press point, which
// replaces startX, startY so that later presses are compared with the first press.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int64_t time, int touch, int x, int y, int sx, int sy, int kind = kTap)
        : CSingleFingerGesture(kind, time, touch, x, y)
    {
        startX = sx;
        startY = sy;
    }
    void Update(int64_t time) override
    {
        CommonUpdate(time);
        if (!g_GestureUseTapCount) {
            UpdateSingle(time);
            return;
        }
        switch (state) {
        // First update, in the same pass that created it. The tap is queued with a diff of 0, and
        // the double-tap window starts from now.
        case 0:
            tapCount = 1;
            QueueTap(curX, curY, prevX, prevY);
            startTime = time;
            state = 1;
            break;
        case 1:
            // A new press within the window and within the double-tap distance of the first press
            // moves on. A far press, or the window running out, ends the counting.
            if (time - startTime > g_GestureDoubleTapTriggerTime) {
                state = -1;
            } else if (Held(touch)) {
                if (CalcDistInches(static_cast<float>(curX - startX), static_cast<float>(curY - startY)) <
                    g_GestureDoubleTapTriggerDistance) {
                    startTime = time;
                    state = 2;
                    // Only the second press starts a double-tap recogniser; later presses only
                    // raise tapcount.
                    if (tapCount == 1) AppendDoubleTap(time);
                } else {
                    state = -1;
                }
            }
            break;
        case 2:
            if (Held(touch)) {
                // A press held too long, or one that moves, becomes a drag from the first press
                // point and ends the taps.
                if (TimedOut(time) || Moved()) {
                    Append(std::make_unique<CGestureDrag>(time, touch, startX, startY));
                    state = -1;
                }
            } else {
                // Each further release queues another tap with the new count and reopens the
                // window.
                ++tapCount;
                QueueTap(curX, curY, prevX, prevY);
                startTime = time;
                state = 1;
            }
            break;
        default: break;
        }
    }

private:
    // One-tap mode holds the tap back until one of three things happens. If the window passes, the
    // tap is queued. If a far press arrives, the tap is queued and the new press is left for a new
    // recogniser. If a near press arrives, it hands over to a double-tap recogniser with no tap
    // queued.
    void UpdateSingle(int64_t time)
    {
        tapCount = 1;
        if (time - startTime > g_GestureDoubleTapTriggerTime) {
            QueueTap(curX, curY, prevX, prevY);
            state = -1;
        } else if (Held(touch)) {
            if (CalcDistInches(static_cast<float>(curX - startX), static_cast<float>(curY - startY)) <
                g_GestureDoubleTapTriggerDistance) {
                AppendDoubleTap(time);
            } else {
                QueueTap(curX, curY, prevX, prevY);
            }
            state = -1;
        }
    }
    void AppendDoubleTap(int64_t time);
};

// Follows the second press of a tap and, on release, queues a DoubleTap event at the release
// point.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int64_t time, int touch, int x, int y) : CGestureTap(time, touch, x, y, x, y, kDoubleTap) {}
    void Update(int64_t time) override
    {
        CommonUpdate(time);
        if (Held(touch)) {
            // Held too long or moved: in counting mode this one just ends, leaving any drag to the
            // tap recogniser on the same press. In one-tap mode it makes the drag itself and also
            // queues the held-back first tap with tapcount 1.
            if (!(TimedOut(time) || Moved())) return;
            if (!g_GestureUseTapCount) {
                Append(std::make_unique<CGestureDrag>(time, touch, startX, startY));
                tapCount = 1;
                QueueTap(startX, startY, prevX, prevY);
            }
            state = -1;
            return;
        }
        const int map = GenerateMap(curX, curY, prevX, prevY);
        std::vector<int32_t> ids;
        InstancesAt({kGesture_DoubleTap}, curX, curY, ids);
        Queue(kGesture_DoubleTap, map, std::move(ids));
        state = -1;
    }
};

void CGestureTap::AppendDoubleTap(int64_t time)
{
    Append(std::make_unique<CGestureDoubleTap>(time, touch, curX, curY));
}

// The first recogniser of each press. Held past the drag time or moved, it becomes a drag; let go
// earlier, it becomes a tap.
class CGestureUnknown : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Update(int64_t time) override
    {
        CommonUpdate(time);
        if (Held(touch)) {
            if (TimedOut(time) || Moved()) {
                Append(std::make_unique<CGestureDrag>(time, touch, startX, startY));
                state = -1;
            }
            return;
        }
        // The replacement is updated in this same pass, so the tap event goes out on the release
        // step.
        Append(std::make_unique<CGestureTap>(time, touch, curX, curY, startX, startY));
        state = -1;
    }
};

// ---- Two touches ----

// The angle of the vector (dx, dy): acos(dy / length), mirrored for negative dx.
double VectorAngle(double dx, double dy)
{
    // Example: (1, 0) gives pi/2, (0, -1) gives pi and (-1, 0) gives 3pi/2. The result lies in [0,
    // 2pi), and the clamp keeps rounding from pushing acos outside its domain.
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0) return 0.0;
    double a = std::acos(std::clamp(dy / len, -1.0, 1.0));
    if (dx < 0) a = 2 * kPi - a;
    return a;
}

double ShortestDiff(double to, double from)
{
    // Wraps to minus from into [-pi, pi]. Example: to 0.1 and from 6.2 give -6.1, which wraps to
    // 0.183, a small turn across zero.
    double d = to - from;
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    return d;
}

// A recogniser on two touches named by uid. It ends once either touch is released or removed.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int kind, int64_t time, int uidA, int uidB) : CGesture(kind, time), uidA(uidA), uidB(uidB) {}
    bool IsUsingTouch(int device) const override
    {
        // A touch still waiting for removal after release counts as using its device.
        const CTouchAction* a = TouchFromUID(uidA);
        const CTouchAction* b = TouchFromUID(uidB);
        return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
    }
    bool IsUsingTouchUID(int uid) const override { return uid == uidA || uid == uidB; }
    int NumUsedTouches() const override { return 2; }

    // Both touches live, unreleased and sampled.
    bool Live(const CTouchAction*& a, const CTouchAction*& b) const
    {
        a = TouchFromUID(uidA);
        b = TouchFromUID(uidB);
        return a != nullptr && b != nullptr && !a->released && !b->released && !a->Empty() && !b->Empty();
    }
    static bool Still(const CTouchAction* t)
    {
        // True when the last two samples share a raw position; a touch with only one sample is
        // never still.
        const Sample* p = t->Previous();
        return p != nullptr && p->x == t->Newest().x && p->y == t->Newest().y;
    }

    // The 23-entry map with the centre's keys named by centre ("midpoint" or "pivot").
    int MakeMap(const char* centre, const char* valueKeys[2], double v0, double v1) const
    {
        // A missing touch reports device -1 and zero positions. A touch without samples keeps its
        // device but reports zero positions.
        const CTouchAction* touches[2] = {TouchFromUID(uidA), TouchFromUID(uidB)};
        const int map = CreateDsMap(1, "gesture", static_cast<double>(id), nullptr);
        for (int i = 0; i < 2; ++i) {
            const CTouchAction* t = touches[i];
            const bool live = t != nullptr && !t->Empty();
            const int x = live ? t->Newest().x : 0, y = live ? t->Newest().y : 0;
            float rx = 0, ry = 0, gx = 0, gy = 0;
            if (live) {
                RoomOf(x, y, view, rx, ry);
                ConvertRawToGUI(static_cast<float>(x), static_cast<float>(y), gx, gy);
            }
            const std::string n = std::to_string(i + 1);
            Add(map, ("touch" + n).c_str(), t != nullptr ? t->device : -1);
            Add(map, ("posX" + n).c_str(), rx);
            Add(map, ("posY" + n).c_str(), ry);
            Add(map, ("rawposX" + n).c_str(), x);
            Add(map, ("rawposY" + n).c_str(), y);
            Add(map, ("guiposX" + n).c_str(), gx);
            Add(map, ("guiposY" + n).c_str(), gy);
        }
        // The centre is the one fixed by Begin, not the touches' current midpoint.
        float rx, ry, gx, gy;
        RoomOf(static_cast<int>(cx), static_cast<int>(cy), view, rx, ry);
        ConvertRawToGUI(cx, cy, gx, gy);
        const std::string c = centre;
        Add(map, (c + "X").c_str(), rx);
        Add(map, (c + "Y").c_str(), ry);
        Add(map, ("raw" + c + "X").c_str(), cx);
        Add(map, ("raw" + c + "Y").c_str(), cy);
        Add(map, ("gui" + c + "X").c_str(), gx);
        Add(map, ("gui" + c + "Y").c_str(), gy);
        Add(map, valueKeys[0], v0);
        Add(map, valueKeys[1], v1);
        return map;
    }

    // Fixes the centre, the view and the instance list at the start.
    bool Begin(std::initializer_list<int> numbers)
    {
        const CTouchAction* a = TouchFromUID(uidA);
        const CTouchAction* b = TouchFromUID(uidB);
        if (a == nullptr || b == nullptr || a->Empty() || b->Empty()) return false;
        // Raw midpoint. Example: (100, 200) and (301, 400) give (200.5, 300), and instances and
        // view are looked up at (200, 300).
        cx = (a->Newest().x + b->Newest().x) / 2.0f;
        cy = (a->Newest().y + b->Newest().y) / 2.0f;
        InstancesAt(numbers, static_cast<int>(cx), static_cast<int>(cy), instances);
        if (g_GestureWorld.viewAt != nullptr) view = g_GestureWorld.viewAt(static_cast<int>(cx), static_cast<int>(cy));
        return true;
    }

    int32_t uidA, uidB;
    float cx = 0, cy = 0;
    int32_t view = -1;
};

float InchDistance(const CTouchAction* a, const CTouchAction* b)
{
    // Distance between the newest samples in inches; both touches must have samples.
    const float dx = b->Newest().ix - a->Newest().ix, dy = b->Newest().iy - a->Newest().iy;
    return std::sqrt(dx * dx + dy * dy);
}

class CGesturePinch : public CTwoFingerGesture {
public:
    using CTwoFingerGesture::CTwoFingerGesture;
    // If Begin fails, the pinch ends with no event. Otherwise it queues PinchStart, then PinchIn
    // or PinchOut on each step where the distance changed, and PinchEnd when a touch goes.
    void Update(int64_t) override
    {
        static const char* keys[2] = {"relativescale", "absolutescale"};
        const CTouchAction *a, *b;
        if (state == 0) {
            if (!Begin({kGesture_PinchIn, kGesture_PinchOut, kGesture_PinchStart, kGesture_PinchEnd})) {
                state = -1;
                return;
            }
            a = TouchFromUID(uidA);
            b = TouchFromUID(uidB);
            startDistance = lastDistance = InchDistance(a, b);
            Queue(kGesture_PinchStart, MakeMap("midpoint", keys, 1, 1), instances);
            state = 1;
            return;
        }
        if (!Live(a, b)) {
            // The end event always reports scales of 1, not the last values.
            Queue(kGesture_PinchEnd, MakeMap("midpoint", keys, 1, 1), instances);
            state = -1;
            return;
        }
        if (Still(a) && Still(b)) return;
        const float distance = InchDistance(a, b);
        const float absolute = startDistance != 0.0f ? distance / startDistance : 1.0f;
        // With a zero start distance, lastDistance stays 0, so this pinch queues only its start
        // and end.
        if (lastDistance <= 0.0f) return;
        // Example: lastDistance 2.0 and distance 2.2 give relative 1.1, which is PinchOut; with
        // startDistance 1.5, absolute is about 1.47. An equal distance queues nothing.
        const float relative = distance / lastDistance;
        lastDistance = distance;
        if (relative > 1.0f) Queue(kGesture_PinchOut, MakeMap("midpoint", keys, relative, absolute), instances);
        else if (relative < 1.0f) Queue(kGesture_PinchIn, MakeMap("midpoint", keys, relative, absolute), instances);
    }
    float startDistance = 0, lastDistance = 0;
};

double TouchAngle(const CTouchAction* a, const CTouchAction* b)
{
    return VectorAngle(b->Newest().ix - a->Newest().ix, b->Newest().iy - a->Newest().iy);
}

class CGestureRotate : public CTwoFingerGesture {
public:
    using CTwoFingerGesture::CTwoFingerGesture;
    // Queues RotateStart, then Rotating on each step the angle between the touches changes, then
    // RotateEnd with the total turn when a touch goes.
    void Update(int64_t) override
    {
        static const char* keys[2] = {"relativeangle", "absoluteangle"};
        const CTouchAction *a, *b;
        if (state == 0) {
            if (!Begin({kGesture_Rotating, kGesture_RotateStart, kGesture_RotateEnd})) {
                state = -1;
                return;
            }
            a = TouchFromUID(uidA);
            b = TouchFromUID(uidB);
            // Coincident touches have no angle, so lastAngle stays 0 in that case.
            if (a->Newest().x != b->Newest().x || a->Newest().y != b->Newest().y) startAngle = lastAngle = TouchAngle(a, b);
            Queue(kGesture_RotateStart, MakeMap("pivot", keys, 0, total * kDegrees), instances);
            state = 1;
            return;
        }
        if (!Live(a, b)) {
            Queue(kGesture_RotateEnd, MakeMap("pivot", keys, 0, total * kDegrees), instances);
            state = -1;
            return;
        }
        // Skips steps where the angle is undefined or unchanged, leaving lastAngle as it was.
        if (a->Newest().x == b->Newest().x && a->Newest().y == b->Newest().y) return;
        const double angle = TouchAngle(a, b);
        if (angle == lastAngle) return;
        // Example: lastAngle 6.2 rad and angle 0.1 rad give a change of about 0.183 rad, reported
        // as 10.5 degrees rather than -349.5. total keeps adding and can pass 360 degrees.
        const double change = ShortestDiff(angle, lastAngle);
        total += change;
        lastAngle = angle;
        Queue(kGesture_Rotating, MakeMap("pivot", keys, change * kDegrees, total * kDegrees), instances);
    }
    // Angles are held in radians and converted to degrees only in the maps.
    double startAngle = 0, lastAngle = 0, total = 0;
};

// Whether a pair is taken: a recogniser of that kind uses both, or a two-touch one uses exactly one.
bool PairTaken(int kind, int uidA, int uidB)
{
    for (auto& g : g_Gestures) {
        // Single-finger recognisers are skipped. A pinch and a rotate may share one pair, since a
        // recogniser of another kind that uses both touches does not block it.
        if (g->NumUsedTouches() != 2) continue;
        const bool ua = g->IsUsingTouchUID(uidA), ub = g->IsUsingTouchUID(uidB);
        if ((g->kind == kind && ua && ub) || (ua != ub)) return true;
    }
    return false;
}

template <typename Test> void ForEachPair(Test&& test)
{
    // Visits each unordered pair once, so three touches give three pairs. The test may append
    // recognisers but not touches, so the indices stay valid.
    for (size_t i = 0; i < g_TouchActions.size(); ++i) {
        for (size_t j = i + 1; j < g_TouchActions.size(); ++j) {
            CTouchAction* a = g_TouchActions[i].get();
            CTouchAction* b = g_TouchActions[j].get();
            if (a->released || b->released) continue;
            test(a, b);
        }
    }
}

void TestForNewPinches(int64_t time)
{
    ForEachPair([&](CTouchAction* a, CTouchAction* b) {
        if (PairTaken(kPinch, a->uid, b->uid)) return;
        // Displacement of each touch in inches since its press sample.
        const float gax = a->Empty() ? 0 : a->Newest().ix - a->start.ix, gay = a->Empty() ? 0 : a->Newest().iy - a->start.iy;
        const float gbx = b->Empty() ? 0 : b->Newest().ix - b->start.ix, gby = b->Empty() ? 0 : b->Newest().iy - b->start.iy;
        const float la = std::sqrt(gax * gax + gay * gay), lb = std::sqrt(gbx * gbx + gby * gby);
        // At least one touch must have moved past the pinch distance.
        if (!(la > g_GesturePinchTriggerDistance || lb > g_GesturePinchTriggerDistance)) return;
        float tx = b->Newest().ix - a->Newest().ix, ty = b->Newest().iy - a->Newest().iy;
        const float tl = std::sqrt(tx * tx + ty * ty);
        tx = tl > 0 ? tx / tl : 0;
        ty = tl > 0 ? ty / tl : 0;
        // cosA is the cosine between a's displacement and the direction from a to b; cosB is the
        // same for b towards a. Both are positive for motion towards the other touch.
        const float cosA = la > 0 ? (gax * tx + gay * ty) / la : 0;
        const float cosB = lb > 0 ? -(gbx * tx + gby * ty) / lb : 0;
        const float T = std::cos(g_GesturePinchPointAngleTowardsThreshold / kDegrees);
        const float W = std::cos(g_GesturePinchPointAngleAwayThreshold / kDegrees);
        const float V = std::cos(g_GesturePinchVelAngleAwayThreshold / kDegrees);
        // With both thresholds at 45 degrees, T and W are about 0.707. A touch points when it
        // moves within 45 degrees of straight towards the other touch, or within 45 degrees of
        // straight away.
        auto pointing = [&](float c) { return c > T || c < -W; };
        bool pinch;
        // When one touch has barely moved, only the other's direction decides. Otherwise the two
        // displacements must be more than 135 degrees apart at the default, and at least one must
        // point. Example: a moves (0.2, 0) and b moves (-0.2, 0) towards each other; both cosines
        // are 1 and the moves are opposite, so a pinch starts.
        if (la < 0.001f || lb < 0.001f) pinch = lb < 0.001f ? pointing(cosA) : pointing(cosB);
        else pinch = (gax * gbx + gay * gby) / (la * lb) < -V && (pointing(cosA) || pointing(cosB));
        if (pinch) Append(std::make_unique<CGesturePinch>(kPinch, time, a->uid, b->uid));
    });
}

void TestForNewRotates(int64_t time)
{
    ForEachPair([&](CTouchAction* a, CTouchAction* b) {
        if (PairTaken(kRotate, a->uid, b->uid) || a->Empty() || b->Empty()) return;
        // The walk goes back through both histories merged by time, adding the change in the
        // pair's angle between successive pairs of samples.
        const int64_t limit = time - g_GestureRotateTriggerTime;
        int ia = (a->head + kHistory - 1) % kHistory, ib = (b->head + kHistory - 1) % kHistory;
        double sum = 0, prev = 0;
        bool first = true;
        int64_t oldest = time;
        while (true) {
            const Sample& sa = a->ring[ia];
            const Sample& sb = b->ring[ib];
            oldest = std::min({oldest, sa.time, sb.time});
            const double angle = VectorAngle(sb.ix - sa.ix, sb.iy - sa.iy);
            if (first) {
                first = false;
            } else {
                // prev is the newer angle, so a turn towards increasing angle adds a positive
                // amount.
                const double next = sum + ShortestDiff(prev, angle);
                // A change of direction ends the walk before the reversing step is added.
                if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
                sum = next;
            }
            prev = angle;
            if (sa.time < limit && sb.time < limit) break;
            // Steps back whichever touch has the newer sample, or both on a tie. The walk stops
            // when that touch has no older sample.
            const bool stepA = sa.time >= sb.time, stepB = sb.time >= sa.time;
            if ((stepA && ia == a->tail) || (stepB && ib == b->tail)) break;
            if (stepA) ia = (ia + kHistory - 1) % kHistory;
            if (stepB) ib = (ib + kHistory - 1) % kHistory;
        }
        // A rotation starts only if the histories reach back at least the rotate time and the
        // one-way turn exceeds the angle. Example: at time 1,000,000 with 0.16 s the limit is
        // 840,000, so touches that began at 900,000 cannot start one yet. The default 5 degrees is
        // about 0.087 rad.
        if (oldest <= limit && std::fabs(sum) > g_GestureRotateTriggerAngle / kDegrees)
            Append(std::make_unique<CGestureRotate>(kRotate, time, a->uid, b->uid));
    });
}

void AddSingleFingerGestures(int64_t time)
{
    // Each held device that no recogniser uses gets an unknown recogniser at its current position.
    // A device inside a pinch or rotate counts as used.
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        if (!Held(d)) continue;
        bool used = false;
        for (auto& g : g_Gestures) used = used || g->IsUsingTouch(d);
        if (!used) Append(std::make_unique<CGestureUnknown>(kUnknown, time, d, GetRawMouseX(d), GetRawMouseY(d)));
    }
}

}  // namespace

int ConvertGestureEventToQSEvent(int n, bool global)
{
    if (n < 0 || n > kGesture_RotateEnd) return -1;
    return global ? n + kGestureGlobalOffset : n;
}

bool UsesGestures()
{
    // Counted once from the objectsWithEvent hook over each local and global event number. Without
    // the hook the cached count is 0, and gestures stay off until ResetGestureUse.
    if (g_countUsesGestures < 0) {
        g_countUsesGestures = 0;
        if (g_GestureWorld.objectsWithEvent != nullptr)
            for (int n = 0; n <= kGesture_RotateEnd; ++n)
                g_countUsesGestures += g_GestureWorld.objectsWithEvent(n) + g_GestureWorld.objectsWithEvent(n + kGestureGlobalOffset);
    }
    return g_countUsesGestures > 0;
}

void ResetGestureUse()
{
    g_countUsesGestures = -1;
}

void HandleGestures(int64_t time)
{
    // Returning here also leaves the previous events and their maps in place.
    if (!UsesGestures()) return;
    // The order matters. Last step's maps go first, and touches are sampled before recognisers
    // read them. Events are dispatched before finished recognisers are erased, and new recognisers
    // come last, so their first update is on the next step.
    ClearEvents();
    UpdateTouchActions(time);
    // Recognisers appended during the pass are updated in it too, as a walk to the list's end.
    for (size_t i = 0; i < g_Gestures.size(); ++i) {
        CGesture* g = g_Gestures[i].get();
        g->Update(time);
        // Set after Update, so during Update it holds the previous step's time.
        g->lastUpdateTime = time;
    }
    if (g_GestureWorld.dispatch != nullptr) g_GestureWorld.dispatch(g_Gesture_Events);
    std::erase_if(g_Gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });
    AddSingleFingerGestures(time);
    TestForNewPinches(time);
    TestForNewRotates(time);
}

void CleanGestures()
{
    // Only the lists and maps are emptied; the id counters and the cached use count stay.
    g_Gestures.clear();
    g_TouchActions.clear();
    ClearEvents();
}

int GestureTouchCount()
{
    return static_cast<int>(g_TouchActions.size());
}

int GestureRecogniserCount()
{
    return static_cast<int>(g_Gestures.size());
}

const std::vector<CGestureEvent>& GestureEvents()
{
    return g_Gesture_Events;
}

// ---- Built-ins ----

void F_GestureDragTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Setters take times in seconds and store them as whole microseconds, so 0.16 becomes 160000.
    // Distances are inches and angles are degrees, both stored as given.
    g_GestureDragTriggerTime = static_cast<int64_t>(VXGetReal(args, 0) * 1000000.0);
}
void F_GestureDragDistance(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureDragTriggerDistance = static_cast<float>(VXGetReal(args, 0));
}
void F_GestureFlickSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureFlickTriggerSpeed = static_cast<float>(VXGetReal(args, 0));
}
void F_GestureDoubleTapTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureDoubleTapTriggerTime = static_cast<int64_t>(VXGetReal(args, 0) * 1000000.0);
}
void F_GestureDoubleTapDistance(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureDoubleTapTriggerDistance = static_cast<float>(VXGetReal(args, 0));
}
void F_GesturePinchDistance(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GesturePinchTriggerDistance = static_cast<float>(VXGetReal(args, 0));
}
void F_GesturePinchAngleTowards(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GesturePinchPointAngleTowardsThreshold = static_cast<float>(VXGetReal(args, 0));
}
void F_GesturePinchAngleAway(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GesturePinchPointAngleAwayThreshold = static_cast<float>(VXGetReal(args, 0));
}
void F_GestureRotateTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureRotateTriggerTime = static_cast<int64_t>(VXGetReal(args, 0) * 1000000.0);
}
void F_GestureRotateAngle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureRotateTriggerAngle = static_cast<float>(VXGetReal(args, 0));
}
void F_GestureTapCount(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_GestureUseTapCount = VXGetBool(args, 0);
}
void F_GestureGetDragTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Getters turn the stored microseconds back into seconds.
    SetResultReal(result, static_cast<double>(g_GestureDragTriggerTime) / 1e6);
}
void F_GestureGetDragDistance(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GestureDragTriggerDistance);
}
void F_GestureGetFlickSpeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GestureFlickTriggerSpeed);
}
void F_GestureGetDoubleTapTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, static_cast<double>(g_GestureDoubleTapTriggerTime) / 1e6);
}
void F_GestureGetDoubleTapDistance(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GestureDoubleTapTriggerDistance);
}
void F_GestureGetPinchDistance(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GesturePinchTriggerDistance);
}
void F_GestureGetPinchAngleTowards(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GesturePinchPointAngleTowardsThreshold);
}
void F_GestureGetPinchAngleAway(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GesturePinchPointAngleAwayThreshold);
}
void F_GestureGetRotateTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, static_cast<double>(g_GestureRotateTriggerTime) / 1e6);
}
void F_GestureGetRotateAngle(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_GestureRotateTriggerAngle);
}
void F_GestureGetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The flag is returned as 1 or 0.
    SetResultReal(result, g_GestureUseTapCount ? 1.0 : 0.0);
}
