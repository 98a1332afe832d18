// Time sources in the running frame loop, on an installed clock at 60 frames per second: when
// sources fire, repetitions, pause and resume down the tree, destruction from inside a callback,
// call_later, the console messages and errors of the built-ins, and the collector keeping a live
// source's callback and arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "buffer/buffer_manager.h"
#include "datafile/header.h"
#include "ds/ds_call.h"
#include "platform/timing.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "runner/fake_clock.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/step.h"
#include "runner/time_source.h"
#include "runner/time_source_builtins.h"
#include "value/gc_heap.h"

using namespace gctest;
using dstest::Call;
using dstest::Num;
using dstest::Val;

namespace {

// One record per callback run; tests compare the list of steps recorded for a tag rather than
// counting calls.
struct Fired {
    int tag;   // the callback's first argument, -1 without one
    int step;  // the frame it fired in
};
// Cleared in SetUp and appended to by every native callback below, so each test sees only its own
// firings.
std::vector<Fired> g_fired;
// Incremented by Frames before each MainLoop_Process, so the first frame after SetUp records step
// 1.
int g_step = 0;

// Reads args[0] as a number when there is one; callbacks made without arguments, such as the
// call_later ones, record tag -1.
void F_Record(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_fired.push_back({argc > 0 ? static_cast<int>(args[0].val) : -1, g_step});
}

// Destroys the source whose id is its first argument, noting whether that source still exists.
bool g_existedAfterDestroy = true;
// Records the id as its tag before destroying, so StepsOf(id) shows the step the destroyer ran in
// even when the source it names is gone.
void F_DestroySource(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = static_cast<int>(args[0].val);
    g_fired.push_back({id, g_step});
    TimeSource_Destroy(id);
    g_existedAfterDestroy = TimeSource_Exists(id);
}

// Goes through the script-facing builtin with the values as given, so its argument-count and type
// checks run; the direct TimeSource_Create path skips them.
Val CreateWith(const std::vector<Val>& args)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    return dstest::CallRaw(F_TimeSourceCreate, raw);
}

// Destroys the game source's whole tree, itself included.
void F_DestroyGameTree(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Tag -2 marks this callback's runs in g_fired.
    g_fired.push_back({-2, g_step});
    TimeSource_DestroyTree(1);
}

// Returns everything printed while f runs; tests compare it whole, so any extra line fails the
// check.
template <typename F> std::string Console(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Installs a fake clock and a 60-steps-per-second room so frame and second counts are predictable,
// and turns frame-end collection off.
class TimeSources : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        // The previous clock is kept so TearDown can put it back; Timing_Init then runs against
        // whichever clock is installed.
        m_previous = Timing_SetClock(&clock);
        Timing_Init();
        Buffer_CreateMutexes();
        g_isOstrel = false;
        g_SleepMargin = 0;
        g_UseSleepTiming = true;
        m_room.m_speed = 60;
        Run_Room = &m_room;
        Run_Paused = false;
        New_Room = -1;
        // All frame timestamps start at the fake clock's now, so the first frame does not see a
        // large delta.
        g_curtime = g_lasttime = g_lastfpstime = g_QSL_LastTime = Timing_Time();
        // Frames end with a collection step; the tests collect when they mean to.
        g_fDoGC = false;
        g_fired.clear();
        g_step = 0;
        // Whatever an earlier frame left pending on the roots is not this test's time.
        TimeSources_Step(0);
    }
    void TearDown() override
    {
        // Sources are cleared before the room and clock are taken away, and the sleep settings go
        // back to a margin of 10 with sleep timing off.
        TimeSources_Clear();
        Run_Room = nullptr;
        Timing_SetClock(m_previous);
        Timing_Init();
        g_SleepMargin = 10;
        g_UseSleepTiming = false;
        Heap::TearDown();
    }

    // The step counter is bumped before the frame runs so callbacks firing inside it record that
    // frame's number.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            ++g_step;
            MainLoop_Process();
        }
    }

    // Wraps a native function as a method value that time sources accept as a callback.
    Val Method(JSNativeFunction fn) { return Val(ObjectValue(NewMethod(fn))); }
    // Builds an array value holding the given values at indices 0 to n-1.
    Val Array(std::initializer_list<RValue> values)
    {
        RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
        int i = 0;
        for (const RValue& v : values) SetElement(a, i++, v);
        return Val(ArrayValue(a));
    }
    // A started source under parent; tag is its callback's argument.
    int Started(int parent, double period, int units, int tag, int64_t reps = 1)
    {
        const Val args = Array({Real(tag)});
        const Val method = Method(F_Record);
        const int id = TimeSource_Create(parent, period, units, &method.v, &args.v, reps, 1);
        TimeSource_Start(id);
        return id;
    }
    std::vector<int> StepsOf(int tag) const
    {
        std::vector<int> steps;
        for (const Fired& f : g_fired)
            if (f.tag == tag) steps.push_back(f.step);
        return steps;
    }
    // Runs every generation from 0 to 4 with collection enabled only for the call, then disables
    // it again so later frames do not collect.
    static void CollectAll()
    {
        g_fDoGC = true;
        for (int gen = 0; gen <= 4; ++gen) DoGenerationalGC(gen);
        g_fDoGC = false;
    }

    // The fake clock that SetUp installs in place of the real one.
    FakeClock clock;
    CRoom m_room;

private:
    ITimingClock* m_previous = nullptr;
};

TEST_F(TimeSources, ASecondsSourceFiresInTheStepItsElapsedTimeReachesThePeriod)
{
    // Under the global source real time since the last frame counts; under the game source the
    // step's delta time.
    for (const int parent : {0, 1}) {
        SCOPED_TRACE(parent);
        g_fired.clear();
        // Units 0: a two-second period, with tag 7 as the callback's argument.
        const int id = Started(parent, 2.0, 0, 7);
        int64_t elapsed = 0;
        int expected = -1;
        // At most 200 frames; the loop stops at the first firing.
        for (int i = 0; i < 200 && g_fired.empty(); ++i) {
            const int64_t before = g_curtime;
            Frames(1);
            // Time is in microseconds: under the global source the clock's advance counts, under
            // the game source the step's delta time.
            elapsed += parent == 0 ? g_curtime - before : g_QSL_DeltaTime;
            // The first step where accumulated time reaches 2,000,000 µs; at 60 steps per second
            // each step is about 16,667 µs, so this lands near step 120, which is why it must
            // exceed 100.
            if (expected < 0 && elapsed >= 2000000) expected = g_step;
            if (g_fired.empty()) {
                EXPECT_GT(TimeSource_GetTimeRemaining(id), 0.0);
            }
        }
        EXPECT_GT(expected, 100);
        EXPECT_EQ(StepsOf(7), std::vector<int>{expected});
        // With one repetition the source stops after firing and reports no time remaining.
        EXPECT_EQ(TimeSource_GetState(id), TIME_SOURCE_STATE_STOPPED);
        EXPECT_EQ(TimeSource_GetTimeRemaining(id), 0.0);
        // Destroyed so the next parent's pass starts without it.
        TimeSource_Destroy(id);
    }
}

TEST_F(TimeSources, AFramesSourceFiresInTheStepThatEndsItsPeriod)
{
    // Three frames first, so a firing at start + 30 shows the period counts from the start call,
    // not from step 0.
    Frames(3);
    const int start = g_step;
    Started(1, 30, 1, 1);
    Frames(40);
    EXPECT_EQ(StepsOf(1), std::vector<int>{start + 30});
}

TEST_F(TimeSources, RepetitionsForeverAndThreeTimesOver)
{
    // Period 3 frames forever fires at 3, 6, 9, 12; period 2 with three repetitions fires at 2, 4,
    // 6 and then stops.
    const int forever = Started(0, 3, 1, 1, -1);
    const int three = Started(1, 2, 1, 2, 3);
    Frames(12);
    EXPECT_EQ(StepsOf(1), (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(StepsOf(2), (std::vector<int>{2, 4, 6}));
    // A source repeating forever has no remaining count, so scripts read undefined.
    EXPECT_TRUE(Call(F_TimeSourceGetRepsRemaining, {forever}).IsUndefined());
    EXPECT_EQ(Num(Call(F_TimeSourceGetRepsCompleted, {forever})), 4);

    EXPECT_EQ(TimeSource_GetState(three), TIME_SOURCE_STATE_STOPPED);
    EXPECT_EQ(TimeSource_GetTimeRemaining(three), 0.0);
    EXPECT_EQ(TimeSource_GetRepsRemaining(three), 0);
    EXPECT_EQ(TimeSource_GetRepsCompleted(three), 3);
    // Started again it runs its three repetitions afresh; the completed count goes on.
    TimeSource_Start(three);
    Frames(8);
    EXPECT_EQ(StepsOf(2), (std::vector<int>{2, 4, 6, 14, 16, 18}));
    EXPECT_EQ(TimeSource_GetRepsCompleted(three), 6);
}

TEST_F(TimeSources, PausingTheGameSourcePausesItsTreeAndResumingResumesOnlyThePaused)
{
    const int active = Started(1, 4, 1, 1);
    const int child = Started(active, 6, 1, 2);
    const Val method = Method(F_Record);
    // Never started, so pausing and resuming the tree leaves it in the initial state.
    const int initial = TimeSource_Create(1, 1, 1, &method.v, nullptr, 1, 1);
    // After 2 frames the 4-frame source has 2 left and the 6-frame child has 4; ten paused frames
    // change neither, so after resuming at step 12 they fire at 14 and 16.
    Frames(2);
    TimeSource_Pause(1);
    for (const int id : {1, active, child}) EXPECT_EQ(TimeSource_GetState(id), TIME_SOURCE_STATE_PAUSED) << id;
    EXPECT_EQ(TimeSource_GetState(initial), TIME_SOURCE_STATE_INITIAL);
    Frames(10);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(TimeSource_GetTimeRemaining(active), 2);
    TimeSource_Resume(1);
    for (const int id : {1, active, child}) EXPECT_EQ(TimeSource_GetState(id), TIME_SOURCE_STATE_ACTIVE) << id;
    EXPECT_EQ(TimeSource_GetState(initial), TIME_SOURCE_STATE_INITIAL);
    Frames(4);
    EXPECT_EQ(StepsOf(1), std::vector<int>{14});
    EXPECT_EQ(StepsOf(2), std::vector<int>{16});
}

TEST_F(TimeSources, ACallbackThatDestroysItsOwnSourceRemovesItAfterTheCallback)
{
    // idCtr holds the id the next created source will get, which the assertion below confirms.
    const int next = CTimeSource::idCtr;
    const Val args = Array({Real(next)});
    const Val method = Method(F_DestroySource);
    // Repeating forever, so only the destroy inside the callback ends it; it fires once, at step
    // 2.
    ASSERT_EQ(TimeSource_Create(0, 2, 1, &method.v, &args.v, -1, 1), next);
    TimeSource_Start(next);
    Frames(5);
    ASSERT_EQ(StepsOf(next), std::vector<int>{2});
    EXPECT_FALSE(g_existedAfterDestroy);
    // The global source no longer lists it among its children.
    EXPECT_EQ(g_GlobalTimeSource.FindSourceWithId(next), nullptr);
    EXPECT_EQ(g_GlobalTimeSource.GetNumChildren(), 0);
}

TEST_F(TimeSources, ATreeDestroyedFromACallbackInsideItGoesAfterThePass)
{
    const Val method = Method(F_DestroyGameTree);
    // The parent (10 frames) and the sibling (2 frames) sit under the game source; the destroyer
    // (2 frames) sits under the parent.
    const int parent = Started(1, 10, 1, 1);
    const int destroyer = TimeSource_Create(parent, 2, 1, &method.v, nullptr, -1, 1);
    TimeSource_Start(destroyer);
    const int sibling = Started(1, 2, 1, 3);
    Frames(2);
    // The sibling was due in the same pass but was marked before its turn.
    EXPECT_EQ(StepsOf(-2), std::vector<int>{2});
    EXPECT_TRUE(StepsOf(3).empty());
    EXPECT_EQ(g_GameTimeSource.GetNumChildren(), 0);
    for (const int id : {parent, destroyer, sibling}) EXPECT_FALSE(TimeSource_Exists(id)) << id;
    // The game source itself survives the tree destroy.
    EXPECT_TRUE(TimeSource_Exists(1));
}

TEST_F(TimeSources, ACallbackMayDestroyASourceDueLaterInTheSamePass)
{
    // The destroyer takes idCtr, so the source created after it gets idCtr + 1.
    const int victim = CTimeSource::idCtr + 1;
    const Val args = Array({Real(victim)});
    const Val destroyer = Method(F_DestroySource);
    // Both sources have period 3, so both are due at step 3; the destroyer runs first and removes
    // the victim before its turn.
    const int first = TimeSource_Create(0, 3, 1, &destroyer.v, &args.v, 1, 1);
    TimeSource_Start(first);
    ASSERT_EQ(Started(0, 3, 1, 9), victim);
    Frames(6);
    EXPECT_EQ(StepsOf(victim), std::vector<int>{3});  // the destroyer's record
    EXPECT_TRUE(StepsOf(9).empty());
    EXPECT_FALSE(TimeSource_Exists(victim));
    EXPECT_TRUE(TimeSource_Exists(first));
}

TEST_F(TimeSources, IdsComeFromOneCounterAndAreNeverReused)
{
    const Val method = Method(F_Record);
    const int a = TimeSource_Create(0, 1, 0, &method.v, nullptr, 1, 1);
    // call_later draws its id from the same counter as time_source_create.
    const int b = CallLater(1, 0, &method.v, false);
    TimeSource_Destroy(a);
    CallCancel(b);
    const int c = TimeSource_Create(1, 1, 0, &method.v, nullptr, 1, 1);
    EXPECT_GE(a, 3);
    EXPECT_EQ(b, a + 1);
    // a and b were destroyed, yet c takes the next unused value rather than reusing either.
    EXPECT_EQ(c, a + 2);
}

TEST_F(TimeSources, CallLaterFiresOnceOrEveryPeriodUntilCancelled)
{
    const Val method = Method(F_Record);
    // Looping every 2 frames, it fires at 2, 4 and 6.
    const int loop = static_cast<int>(Num(Call(F_CallLater, {2, 1, method, true})));
    // Fires once, at step 3; with no arguments both callbacks record tag -1.
    const int once = static_cast<int>(Num(Call(F_CallLater, {3, 1, method})));
    Frames(6);
    EXPECT_EQ(StepsOf(-1), (std::vector<int>{2, 3, 4, 6}));
    // The single one went after its call; the other goes on until cancelled.
    EXPECT_EQ(g_SDTimeSourceParent.GetNumChildren(), 1);
    // The spent one-shot is already gone, so cancelling it prints an error.
    EXPECT_EQ(Console([&] { CallCancel(once); }),
              "Error: Index " + std::to_string(once) + " does not correspond to an existing time source\n");
    CallCancel(loop);
    Frames(4);
    // No new firings in the four frames after cancelling the loop.
    EXPECT_EQ(g_fired.size(), 4u);
    EXPECT_EQ(g_SDTimeSourceParent.GetNumChildren(), 0);
    // Scripts' time-source calls do not find call_later sources, and call_cancel finds no others.
    const int later = CallLater(2, 1, &method.v, true);
    const int made = TimeSource_Create(0, 1, 0, &method.v, nullptr, 1, 1);
    EXPECT_FALSE(TimeSource_Exists(later));
    EXPECT_EQ(Console([&] { CallCancel(made); }),
              "Error: Index " + std::to_string(made) + " does not correspond to an existing time source\n");
    EXPECT_EQ(Console([&] { CallCancel(2); }), "Error: Cannot destroy a built-in time source\n");
}

TEST_F(TimeSources, ArgumentsAreCopiedWhenTheSourceIsMade)
{
    const Val args = Array({Real(5)});
    const Val method = Method(F_Record);
    const int id = TimeSource_Create(0, 1, 1, &method.v, &args.v, 1, 1);
    TimeSource_Start(id);
    // Changing the caller's array after creation does not reach the source, which fires with 5.
    args.v.pArray->m_Array[0].val = 6;
    Frames(1);
    EXPECT_EQ(StepsOf(5), std::vector<int>{1});
    EXPECT_TRUE(StepsOf(6).empty());
}

TEST_F(TimeSources, TheCollectorKeepsALiveSourcesMethodAndArguments)
{
    CScriptRef* method = NewMethod(F_Record);
    VXObjectBase* held = NewStructObj();
    // The weak references show whether the method and the struct survive a collection; each reads
    // nullptr once its target is collected.
    CWeakRef* weakMethod = NewWeakRef(method);
    CWeakRef* weakHeld = NewWeakRef(held);
    AddGlobalObject(weakMethod);
    AddGlobalObject(weakHeld);
    RefDynamicArrayOfRValue* array = NewArrayObj();
    SetElement(array, 0, ObjectValue(held));
    const RValue methodValue = ObjectValue(method);
    const RValue arrayValue = ArrayValue(array);
    const int id = TimeSource_Create(0, 1, 1, &methodValue, &arrayValue, 1, 1);
    // Nothing but the source holds either now.
    CollectAll();
    CollectAll();
    EXPECT_EQ(weakMethod->m_pWeakRef, method);
    EXPECT_EQ(weakHeld->m_pWeakRef, held);
    TimeSource_Start(id);
    Frames(1);
    EXPECT_EQ(g_fired.size(), 1u);

    // Once the source is destroyed nothing holds either object, so the collections clear both weak
    // references.
    TimeSource_Destroy(id);
    CollectAll();
    CollectAll();
    EXPECT_EQ(weakMethod->m_pWeakRef, nullptr);
    EXPECT_EQ(weakHeld->m_pWeakRef, nullptr);
}

TEST_F(TimeSources, AFractionalFramePeriodWarnsAndIsCut)
{
    const Val method = Method(F_Record);
    int id = -1;
    // A frame period of 2.5 is truncated to 2; below, 0.5 frames is raised to the minimum of 1,
    // and 0 seconds to 1e-6.
    EXPECT_EQ(Console([&] { id = TimeSource_Create(0, 2.5, 1, &method.v, nullptr, 1, 1); }),
              "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    EXPECT_EQ(TimeSource_GetPeriod(id), 2);
    EXPECT_EQ(Console([&] { TimeSource_Reconfigure(id, 0.5, 1, &method.v, nullptr, 1, 1); }),
              "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    EXPECT_EQ(TimeSource_GetPeriod(id), 1);
    EXPECT_EQ(Console([&] { TimeSource_Reconfigure(id, 0, 0, &method.v, nullptr, 1, 1); }),
              "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    EXPECT_EQ(TimeSource_GetPeriod(id), 0.000001);
}

TEST_F(TimeSources, MisusedIdsAreReportedOnTheConsole)
{
    const Val method = Method(F_Record);
    const int id = Started(1, 5, 1, 1);
    const int child = Started(id, 5, 1, 2);
    const std::string missing = "Error: Index 99999 does not correspond to an existing time source\n";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string console;
    };
    // Each case must print exactly its message; an empty one means the call stays silent, as for
    // GetPeriod(1), which returns -1.
    const Case cases[] = {
        {"create under the hidden parent", [&] { TimeSource_Create(2, 1, 0, &method.v, nullptr, 1, 1); },
         "Error: Index 2 does not correspond to an existing time source\n"},
        {"destroy 0", [] { TimeSource_Destroy(0); }, "Error: Cannot destroy a built-in time source\n"},
        {"destroy 1", [] { TimeSource_Destroy(1); }, "Error: Cannot destroy a built-in time source\n"},
        {"destroy a parent", [&] { TimeSource_Destroy(id); },
         "Error: Cannot destroy the time source (index " + std::to_string(id) +
             ") until its children have been destroyed\n"},
        {"pause 0", [] { TimeSource_Pause(0); },
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"start 0", [] { TimeSource_Start(0); },
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"stop 1", [] { TimeSource_Stop(1); }, "Error: Cannot stop a built-in time source\n"},
        {"reset 1", [] { TimeSource_Reset(1); }, "Error: Cannot reset a built-in time source\n"},
        {"reconfigure 0", [&] { TimeSource_Reconfigure(0, 1, 0, &method.v, nullptr, 1, 1); },
         "Error: Cannot reset a built-in time source\n"},
        {"missing start", [] { TimeSource_Start(99999); }, missing},
        {"missing units", [] { EXPECT_EQ(TimeSource_GetUnits(99999), -1); }, missing},
        {"root period", [] { EXPECT_EQ(TimeSource_GetPeriod(1), -1); }, ""},
        {"exists", [] { EXPECT_FALSE(TimeSource_Exists(99999)); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Console(c.call), c.console) << c.what;
    // None of the refused calls disturbed the tree; the child is still running.
    EXPECT_EQ(TimeSource_GetState(child), TIME_SOURCE_STATE_ACTIVE);

    // What scripts read for a missing id.
    Val units, parent;
    Console([&] {
        units = Call(F_TimeSourceGetUnits, {99999});
        parent = Call(F_TimeSourceGetParent, {99999});
    });
    // Scripts read 4294967295 (2^32 − 1) where the native getter returns -1 for a missing id.
    EXPECT_EQ(Num(units), 4294967295.0);
    EXPECT_TRUE(parent.IsUndefined());
    EXPECT_EQ(Num(Call(F_TimeSourceGetParent, {child})), id);
    // Only the direct child is listed; the grandchild lives under id.
    const Val children = Call(F_TimeSourceGetChildren, {1});
    ASSERT_EQ(children.Kind(), VALUE_ARRAY);
    ASSERT_EQ(children.v.pArray->length, 1);
    EXPECT_EQ(children.v.pArray->m_Array[0].val, id);

    // The whole tree under the game source goes; the game source stays.
    Call(F_TimeSourceDestroy, {1, true});
    EXPECT_EQ(g_GameTimeSource.GetNumChildren(), 0);
    EXPECT_TRUE(TimeSource_Exists(1));
    EXPECT_FALSE(TimeSource_Exists(child));
}

TEST_F(TimeSources, BadArgumentsRaiseTheValidationErrors)
{
    const Val method = Method(F_Record);
    const Val none;
    struct Case {
        std::vector<Val> args;
        const char* error;
    };
    // Counts of 3 and 8 lie outside 4–7; repetitions 0 and -2 are illegal (only -1 means forever);
    // units and expiry 2 are out of range; the callback and its arguments must be a method and an
    // array.
    const std::vector<Case> cases = {
        {{0, 1, 0}, "time_source_create: 4-7 arguments are required"},
        {{0, 1, 0, method, none, 1, 1, 1}, "time_source_create: 4-7 arguments are required"},
        {{0, 1, 0, method, Array({}), 0}, "Illegal time source repetition value: 0"},
        {{0, 1, 0, method, Array({}), -2}, "Illegal time source repetition value: -2"},
        {{0, 1, 2, method}, "Illegal time source unit type: 2"},
        {{0, 1, 0, method, Array({}), 1, 2}, "Illegal time source expiry type: 2"},
        {{0, 1, 0, 123456789}, "Time source callback must be a method or function"},
        {{0, 1, 0, method, 5}, "Time source callback arguments must be an array"},
    };
    // Taken before the cases so the final check shows that no failed call added a source.
    const int children = g_GlobalTimeSource.GetNumChildren();
    for (const Case& c : cases) {
        EXPECT_EQ(testsupport::ErrorOf([&] { CreateWith(c.args); }), c.error);
        // Where errors do not throw the result is -1 and nothing is made.
        g_fSuppressErrors = true;
        Val result;
        Console([&] { result = CreateWith(c.args); });
        g_fSuppressErrors = false;
        EXPECT_EQ(Num(result), -1) << c.error;
    }
    EXPECT_EQ(g_GlobalTimeSource.GetNumChildren(), children);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_TimeSourceReconfigure, {0, 1, 0}); }),
              "time_source_reconfigure: 4-7 arguments are required");
}

TEST_F(TimeSources, BeatsPerMinute)
{
    // Beats per minute are 60 divided by seconds: 0.5 s gives 120 and 120 gives 0.5 s; zero BPM
    // and a negative duration both yield infinity.
    EXPECT_EQ(Num(Call(F_TimeSecondsToBPM, {0.5})), 120);
    EXPECT_EQ(Num(Call(F_TimeBPMToSeconds, {120})), 0.5);
    EXPECT_EQ(Num(Call(F_TimeBPMToSeconds, {0})), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Num(Call(F_TimeSecondsToBPM, {-1})), std::numeric_limits<double>::infinity());
}

}  // namespace
