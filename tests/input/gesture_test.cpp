// Touch gestures: device states written step by step with an explicit clock turn into tap,
// double-tap, drag, flick, pinch and rotate events with their maps; the room side is a stand-in
// that puts one instance id under every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "input/gesture.h"
#include "input/input_fixture.h"
#include "value/ref_string.h"

using inputtest::InputTest;

namespace {

// Each Step adds this to the clock, so ten steps come to 166670 microseconds, just over 0.16 s,
// and the first Step reports a time of 1016667.
constexpr int64_t kStep = 16667;  // one step at 60 per second, in microseconds

// One dispatched event as the tests see it: its number, every entry of its map read as a double
// under the key's text, and the instance ids it carried.
struct Seen {
    int number;
    std::map<std::string, double> values;
    std::vector<int32_t> instances;
};

// One entry for each dispatch call, in order. The tests expect a call on every step, even with no
// events, so a step index here matches a Step call. Tests clear it between phases.
std::vector<std::vector<Seen>> g_steps;
bool g_anyObject = true;

// Copies the maps at dispatch time so later checks can look values up by name. An event whose map
// handle DS_GetMap does not resolve keeps an empty value map.
void Record(const std::vector<CGestureEvent>& events)
{
    std::vector<Seen> step;
    for (const CGestureEvent& e : events) {
        Seen s{e.number, {}, e.instances};
        if (CDS_Map* m = DS_GetMap(e.map))
            m->ForEach([&](MapStore* entry) { s.values[StringText(&entry->m_key)] = entry->m_value.val; });
        step.push_back(s);
    }
    g_steps.push_back(step);
}

class Gestures : public InputTest {
protected:
    // The real world hooks are saved first so TearDown can put them back. g_anyObject is reset
    // before ResetGestureUse, and the test that turns the flag off calls ResetGestureUse again
    // after doing so.
    void SetUp() override
    {
        InputTest::SetUp();
        m_saved = g_GestureWorld;
        g_GestureWorld.objectsWithEvent = [](int) { return g_anyObject ? 1 : 0; };
        // Adds 100000 plus the number it is given, skipping one already listed. A tap (event 0)
        // thus carries {100000}, and a flick after a drag collects 100002 to 100005.
        g_GestureWorld.instancesAt = [](int number, int, int, std::vector<int32_t>& ids) {
            if (std::find(ids.begin(), ids.end(), 100000 + number) == ids.end()) ids.push_back(100000 + number);
        };
        g_GestureWorld.viewAt = [](int, int) { return -1; };
        // Room coordinates are raw ones halved: raw 100 becomes 50, as the tap test checks with
        // rawposX and posX.
        g_GestureWorld.rawToRoom = [](int x, int y, int, int& rx, int& ry) {
            rx = x / 2;
            ry = y / 2;
        };
        g_GestureWorld.dispatch = &Record;
        g_anyObject = true;
        ResetGestureUse();
        g_steps.clear();
    }
    void TearDown() override
    {
        CleanGestures();
        g_GestureWorld = m_saved;
        ResetGestureUse();
        InputTest::TearDown();
    }

    // One step: the devices held at their points ({device, x, y}), then the recognisers.
    struct Touch {
        int device, x, y;
    };
    // Device 0 is the mouse: its button and position are set before IO_Start_Step. Devices above 0
    // are written into IO_ButtonDown after it, at the first button of each device. Every such
    // device is cleared first, so any touch left out of `held` counts as lifted this step. The
    // clock moves before HandleGestures sees it.
    void Step(std::vector<Touch> held)
    {
        g_DoMouseButton = 0;
        for (const Touch& t : held)
            if (t.device == 0) {
                g_DoMouseButton = 1;
                g_MouseX = t.x;
                g_MouseY = t.y;
            }
        IO_Start_Step();
        for (int d = 1; d < IO_MOUSE_DEVICES; ++d) IO_ButtonDown[d * IO_MOUSE_BUTTONS] = false;
        for (const Touch& t : held) {
            if (t.device == 0) continue;
            IO_ButtonDown[t.device * IO_MOUSE_BUTTONS] = true;
            g_MousePosX[t.device] = t.x;
            g_MousePosY[t.device] = t.y;
        }
        m_time += kStep;
        HandleGestures(m_time);
    }
    // Holds device 0 at one point, by default (100, 100), for `steps` steps.
    void Hold(int steps, int x = 100, int y = 100)
    {
        for (int i = 0; i < steps; ++i) Step({{0, x, y}});
    }
    // Steps with nothing held: device 0 off and every other device cleared.
    void Release(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) Step({});
    }
    // The event numbers of every step so far, one string per step ("0 1" and so on).
    std::vector<std::string> Numbers() const
    {
        std::vector<std::string> out;
        for (const auto& step : g_steps) {
            std::string s;
            for (const Seen& e : step) s += (s.empty() ? "" : " ") + std::to_string(e.number);
            out.push_back(s);
        }
        return out;
    }
    // Every event of every step, flattened in step order.
    std::vector<Seen> All() const
    {
        std::vector<Seen> out;
        for (const auto& step : g_steps) out.insert(out.end(), step.begin(), step.end());
        return out;
    }

    GestureWorld m_saved;
    // Microseconds; each Step adds kStep before handing it to HandleGestures.
    int64_t m_time = 1000000;
};

TEST_F(Gestures, AClickOfTwoStepsGivesOneTapAfterTheRelease)
{
    Hold(2);
    Release(10);
    // Steps 0 and 1 hold the press. The tap comes in step 2, the first step with nothing held, and
    // the ten empty steps after it bring no double tap.
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"", "", "0", "", "", "", "", "", "", "", "", ""}));
    const Seen tap = All()[0];
    EXPECT_EQ(tap.values.at("tapcount"), 1);
    EXPECT_EQ(tap.values.size(), 21u);
    EXPECT_EQ(tap.values.at("rawposX"), 100);
    EXPECT_EQ(tap.values.at("posX"), 50);
    EXPECT_EQ(tap.values.at("touch"), 0);
    EXPECT_EQ(tap.instances, std::vector<int32_t>{100000});
    // After the release, nothing is left tracked: no touches and no recognisers.
    EXPECT_EQ(GestureTouchCount(), 0);
    EXPECT_EQ(GestureRecogniserCount(), 0);
}

TEST_F(Gestures, TwoQuickClicksCountTapsAndGiveADoubleTap)
{
    // The second press is 2 and 1 pixels away from the first. Steps: press, tap, press, then tap
    // and double tap together in step 3.
    Hold(1);
    Release(1);
    Hold(1, 102, 101);
    Release(5);
    std::vector<std::pair<int, double>> seen;
    for (const Seen& e : All()) seen.push_back({e.number, e.values.count("tapcount") ? e.values.at("tapcount") : -1});
    // Events without a tapcount key are recorded as -1 here. The second tap counts 2, and the
    // double tap that follows carries no tapcount.
    EXPECT_EQ(seen, (std::vector<std::pair<int, double>>{{0, 1}, {0, 2}, {1, -1}}));
    EXPECT_EQ(Numbers()[3], "0 1");

    // Without tap counting, a second press makes a double tap and no second tap.
    g_steps.clear();
    // A global flag, so it is set back to true before the checks below.
    g_GestureUseTapCount = false;
    Hold(1);
    Release(1);
    Hold(1);
    Release(5);
    g_GestureUseTapCount = true;
    std::string numbers;
    for (const Seen& e : All()) numbers += std::to_string(e.number) + " ";
    EXPECT_EQ(numbers, "1 ");
}

TEST_F(Gestures, HoldingStartsADragAndTheReleaseSpeedDecidesAFlick)
{
    // 0.16 s of holding is ten steps; the drag starts in the step after the hold exceeds it.
    Hold(11);
    EXPECT_EQ(Numbers().back(), "2");
    for (size_t i = 0; i + 1 < g_steps.size(); ++i) EXPECT_TRUE(g_steps[i].empty()) << i;
    // One pixel of movement on a started drag gives event 3. The release then ends it with event 4
    // and, at this speed, isflick 0.
    Hold(1, 101, 100);
    EXPECT_EQ(Numbers().back(), "3");
    Release();
    EXPECT_EQ(Numbers().back(), "4");
    EXPECT_EQ(All().back().values.at("isflick"), 0);

    g_steps.clear();
    Hold(11);
    Hold(1, 150, 100);  // 50 pixels in one step: about 31 inches a second at 96 dpi
    Release();
    // The drag end and the flick come in the same step, in that order. That is why the drag end,
    // second from last, is the event carrying isflick 1.
    EXPECT_EQ(Numbers().back(), "4 5");
    const std::vector<Seen> all = All();
    EXPECT_EQ(all[all.size() - 2].values.at("isflick"), 1);
    EXPECT_EQ(all.back().instances, (std::vector<int32_t>{100002, 100003, 100004, 100005}));
}

TEST_F(Gestures, PinchesStartOnTouchesMovingTowardsEachOther)
{
    // Devices 1 and 2 start 400 pixels apart on y 300. Each step moves both 10 pixels inward, so
    // the raw midpoint stays at x 300.
    Step({{1, 100, 300}, {2, 500, 300}});
    for (int i = 1; i <= 4; ++i) Step({{1, 100 + 10 * i, 300}, {2, 500 - 10 * i, 300}});
    std::vector<Seen> pinches;
    for (const Seen& e : All())
        if (e.number >= kGesture_PinchStart && e.number <= kGesture_PinchEnd) pinches.push_back(e);
    ASSERT_GE(pinches.size(), 2u);
    EXPECT_EQ(pinches[0].number, kGesture_PinchStart);
    EXPECT_EQ(pinches[0].values.at("relativescale"), 1);
    EXPECT_EQ(pinches[0].values.size(), 23u);
    EXPECT_EQ(pinches[1].number, kGesture_PinchIn);
    EXPECT_LT(pinches[1].values.at("relativescale"), 1);
    const double start = pinches[0].values.at("rawposX2") - pinches[0].values.at("rawposX1");
    const double now = pinches[1].values.at("rawposX2") - pinches[1].values.at("rawposX1");
    // Absolute scale is the current spread over the spread at the start event. For example, if the
    // start saw 110 and 490 (380 apart) and the next event 120 and 480 (360 apart), it would be
    // 360/380, about 0.947.
    EXPECT_NEAR(pinches[1].values.at("absolutescale"), now / start, 1e-5);
    EXPECT_EQ(pinches[1].values.at("rawmidpointX"), 300);

    // Lifting one touch ends it with both scales 1.
    g_steps.clear();
    // Only device 1 is listed, so device 2 is lifted this step.
    Step({{1, 150, 300}});
    Step({{1, 150, 300}});
    bool ended = false;
    for (const Seen& e : All())
        if (e.number == kGesture_PinchEnd) {
            ended = true;
            EXPECT_EQ(e.values.at("relativescale"), 1);
            EXPECT_EQ(e.values.at("absolutescale"), 1);
            // Released this step, not gone yet.
            EXPECT_EQ(e.values.at("touch2"), 2);
        }
    EXPECT_TRUE(ended);
}

TEST_F(Gestures, TouchesMovingTheSameWayStartNoPinch)
{
    // Both touches move +10 each step, so their spread stays 400 and no pinch should begin.
    Step({{1, 100, 300}, {2, 500, 300}});
    for (int i = 1; i <= 6; ++i) Step({{1, 100 + 10 * i, 300}, {2, 500 + 10 * i, 300}});
    for (const Seen& e : All()) EXPECT_TRUE(e.number < kGesture_PinchStart || e.number > kGesture_PinchEnd) << e.number;
}

// Two touches 200 pixels either side of (400, 300), turned by `degrees` over `steps` steps from
// the angle `from`.
void Turn(Gestures* t, double from, double degrees, int steps, std::vector<std::vector<int>>& points)
{
    for (int i = 0; i <= steps; ++i) {
        // Degrees to radians. For from 30 and i 0: dx = 100 and dy = round(173.2) = 173, giving
        // (300, 127) and (500, 473). The loop yields steps + 1 points, both ends included.
        const double a = (from + degrees * i / steps) / 57.29577951308232;
        const int dx = static_cast<int>(std::lround(200 * std::sin(a))), dy = static_cast<int>(std::lround(200 * std::cos(a)));
        points.push_back({400 - dx, 300 - dy, 400 + dx, 300 + dy});
    }
}

TEST_F(Gestures, RotatesStartPastTheirAngleAndTotalThroughZero)
{
    // Plays the turn, repeats its last points holdAfter more times, then releases. It keeps only
    // the events numbered from kGesture_RotateStart up and clears g_steps for the next run.
    auto run = [&](double from, double degrees, int steps, int holdAfter) {
        std::vector<std::vector<int>> points;
        Turn(this, from, degrees, steps, points);
        for (int i = 0; i < holdAfter; ++i) points.push_back(points.back());
        for (const auto& p : points) Step({{1, p[0], p[1]}, {2, p[2], p[3]}});
        Release(2);
        std::vector<Seen> rotates;
        for (const Seen& e : All())
            if (e.number >= kGesture_RotateStart) rotates.push_back(e);
        g_steps.clear();
        return rotates;
    };
    // 3 degrees within the trigger time: none.
    EXPECT_TRUE(run(30, 3, 10, 2).empty());
    // 6 degrees: one, and the total runs on.
    std::vector<Seen> r = run(30, 6, 10, 2);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].number, kGesture_RotateStart);
    EXPECT_EQ(r.back().number, kGesture_RotateEnd);
    EXPECT_EQ(r[0].values.size(), 23u);

    // A turn through the zero direction, started and then carried on over it both ways.
    for (double sense : {1.0, -1.0}) {
        std::vector<std::vector<int>> points;
        Turn(this, -10 * sense, 20 * sense, 20, points);
        for (const auto& p : points) Step({{1, p[0], p[1]}, {2, p[2], p[3]}});
        double last = 0;
        int rotating = 0;
        for (const Seen& e : All())
            if (e.number == kGesture_Rotating) {
                ++rotating;
                EXPECT_NEAR(e.values.at("relativeangle"), 1.0 * sense, 0.3);
                last = e.values.at("absoluteangle");
            }
        EXPECT_GT(rotating, 5);
        EXPECT_GT(std::fabs(last), 5.0);
        EXPECT_EQ(last > 0, sense > 0);
        Release(2);
        // Release and CleanGestures make the second sense start with nothing carried over.
        CleanGestures();
        g_steps.clear();
    }
}

TEST_F(Gestures, NothingIsTrackedWithoutGestureEvents)
{
    g_anyObject = false;
    ResetGestureUse();
    Hold(3);
    EXPECT_FALSE(UsesGestures());
    EXPECT_EQ(GestureTouchCount(), 0);
    EXPECT_EQ(GestureRecogniserCount(), 0);
    EXPECT_TRUE(g_steps.empty());
}

TEST_F(Gestures, SettersStoreWhatTheGettersAnswer)
{
    // The setter gets one real argument. The getter gets none and its result's val is read.
    auto set = [](auto f, double v) {
        RValue arg{};
        arg.val = v;
        arg.kind = VALUE_REAL;
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        f(result, nullptr, nullptr, 1, &arg);
    };
    auto get = [](auto f) {
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        f(result, nullptr, nullptr, 0, nullptr);
        return result.val;
    };
    struct Pair {
        void (*set)(RValue&, CInstance*, CInstance*, int, RValue*);
        void (*get)(RValue&, CInstance*, CInstance*, int, RValue*);
        double value;
    };
    const Pair pairs[] = {
        {F_GestureDragTime, F_GestureGetDragTime, 0.5},
        {F_GestureDragDistance, F_GestureGetDragDistance, 0.25},
        {F_GestureFlickSpeed, F_GestureGetFlickSpeed, 3},
        {F_GestureDoubleTapTime, F_GestureGetDoubleTapTime, 0.25},
        {F_GestureDoubleTapDistance, F_GestureGetDoubleTapDistance, 0.5},
        {F_GesturePinchDistance, F_GestureGetPinchDistance, 0.5},
        {F_GesturePinchAngleTowards, F_GestureGetPinchAngleTowards, 30},
        {F_GesturePinchAngleAway, F_GestureGetPinchAngleAway, 60},
        {F_GestureRotateTime, F_GestureGetRotateTime, 0.25},
        {F_GestureRotateAngle, F_GestureGetRotateAngle, 10},
        {F_GestureTapCount, F_GestureGetTapCount, 0},
    };
    // Each value is read, set, checked and then put back, so later tests see the values that were
    // there before.
    for (const Pair& p : pairs) {
        const double old = get(p.get);
        set(p.set, p.value);
        EXPECT_EQ(get(p.get), p.value);
        set(p.set, old);
    }
    // Event 12 with true must map to 76, and event 13 with false must give -1.
    EXPECT_EQ(ConvertGestureEventToQSEvent(12, true), 76);
    EXPECT_EQ(ConvertGestureEventToQSEvent(13, false), -1);
}

}  // namespace
