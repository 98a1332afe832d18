// Animation curves: the cached points of each curve type, the evaluation over them, the rebuild on
// change, the script faces, and an independent Python sampling of Catmull-Rom and Bezier channels.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include "seq_fixture.h"
#include "script/exception.h"
#include "script/variable_access.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"
#include "value/array.h"
#include "value/variable_names.h"

namespace {

// Fixture with nothing of its own; every test here runs under seqtest::CollectorMode's setup and
// teardown.
class AnimCurve : public seqtest::CollectorMode {};

// Control point spec for NewChannel. The tangent offsets default to 0, so linear and Catmull-Rom
// cases list only {x, value}, while Bezier cases give all six in the order NewChannel copies them.
struct P {
    float x, value, inX = 0, inY = 0, outX = 0, outY = 0;
};

// Builds a channel of the given type and iteration count, with one new CCurvePoint per spec pushed
// into m_points in list order. Points are not sorted here, so the specs must already be in x
// order. The caller owns the returned channel; the tests hold it in a unique_ptr.
CAnimCurveChannel* NewChannel(int type, int iterations, const std::vector<P>& points)
{
    auto* channel = new CAnimCurveChannel();
    channel->m_curveType = type;
    channel->m_iterations = iterations;
    for (const P& p : points) {
        auto* point = new CCurvePoint();
        point->m_x = p.x;
        point->m_value = p.value;
        point->m_inX = p.inX;
        point->m_inY = p.inY;
        point->m_outX = p.outX;
        point->m_outY = p.outY;
        channel->m_points.push_back(point);
    }
    return channel;
}

// Writes through the script variable slot found by name, with no array index, so the value takes
// the same path a script assignment does. That path empties caches and checks types below, which
// direct member writes do not.
void SetProperty(VXObjectBase* obj, const char* name, RValue value)
{
    Variable_SetValue_Direct(obj, Code_Variable_Find_Slot_From_Name(obj, name), ARRAY_INDEX_NO_INDEX, &value);
}

TEST_F(AnimCurve, LinearChannelsInterpolateAndClamp)
{
    std::unique_ptr<CAnimCurveChannel> c(NewChannel(eAnimCurveLinear, 16, {{0, 0}, {1, 10}}));
    // The x range is [0,1] and values run 0 to 10, so 0.25 gives 2.5; below 0 and above 1 the
    // result clamps to the end values 0 and 10.
    EXPECT_FLOAT_EQ(c->Evaluate(0.25f), 2.5f);
    EXPECT_FLOAT_EQ(c->Evaluate(-3), 0.0f);
    EXPECT_FLOAT_EQ(c->Evaluate(7), 10.0f);

    // Two points at one x leave a zero-width span; the expected result there is the first point's
    // value, 3, not 8.
    std::unique_ptr<CAnimCurveChannel> same(NewChannel(eAnimCurveLinear, 16, {{0.5f, 3}, {0.5f, 8}}));
    EXPECT_FLOAT_EQ(same->Evaluate(0.5f), 3.0f);
    // Fewer than two cached points: the one point's value, or 0.
    std::unique_ptr<CAnimCurveChannel> one(NewChannel(eAnimCurveLinear, 16, {{0.2f, 4}}));
    EXPECT_FLOAT_EQ(one->Evaluate(0.9f), 4.0f);
    // An empty Catmull-Rom channel also gives 0, so the fallback does not depend on the curve
    // type.
    std::unique_ptr<CAnimCurveChannel> none(NewChannel(eAnimCurveCatmullRom, 16, {}));
    EXPECT_FLOAT_EQ(none->Evaluate(0.5f), 0.0f);
}

TEST_F(AnimCurve, CachesOneSamplePerIterationAndTheLastPoint)
{
    // Three control points make two segments: 2 × 4 iterations + the last point = 9 cached
    // samples. The first sample lands on the first point within rounding; the last is the last
    // control point exactly.
    std::unique_ptr<CAnimCurveChannel> cr(NewChannel(eAnimCurveCatmullRom, 4, {{0, 1}, {0.4f, 5}, {1, 2}}));
    int count = 0;
    const CCachedCurvePoint* points = cr->GetCachedPoints(count);
    ASSERT_EQ(count, 9);
    EXPECT_NEAR(points[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(points[0].value, 1.0f, 1e-5);
    EXPECT_EQ(points[8].x, 1.0f);
    EXPECT_EQ(points[8].value, 2.0f);

    // Bezier takes two samples per iteration per segment: one segment at 16 iterations gives 2 ×
    // 16 + 1 = 33, matching m = 2 * iterations in the Python sampler.
    std::unique_ptr<CAnimCurveChannel> bezier(NewChannel(eAnimCurveBezier, 16, {{0, 0, 0, 0, 0.2f, 4}, {1, 1, -0.2f, 0}}));
    bezier->GetCachedPoints(count);
    EXPECT_EQ(count, 33);
}

TEST_F(AnimCurve, TypeAndIterationWritesEmptyTheCache)
{
    std::unique_ptr<CAnimCurveChannel> c(NewChannel(eAnimCurveLinear, 4, {{0, 0}, {0.5f, 2}, {1, 1}}));
    c->Evaluate(0.5f);
    // A linear channel caches just its three control points.
    EXPECT_EQ(c->m_cached.size(), 3u);
    // The property write empties m_cached at once; the rebuild waits for the next Evaluate. After
    // this write it holds 2 segments × 4 + 1 = 9 entries.
    SetProperty(c.get(), "type", RealRValue(1));
    EXPECT_TRUE(c->m_cached.empty());
    c->Evaluate(0.5f);
    EXPECT_EQ(c->m_cached.size(), 9u);
    // With iterations 2 the rebuild holds 2 × 2 + 1 = 5 entries.
    SetProperty(c.get(), "iterations", RealRValue(2));
    EXPECT_TRUE(c->m_cached.empty());
    c->Evaluate(0.5f);
    EXPECT_EQ(c->m_cached.size(), 5u);
}

TEST_F(AnimCurve, AMovedPointRebuildsTheCacheOnce)
{
    std::unique_ptr<CAnimCurveChannel> c(NewChannel(eAnimCurveLinear, 16, {{0, 0}, {1, 10}}));
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5.0f);
    // Unsignalled, the change is not seen: the cache stands until a point says it changed.
    c->m_points[1]->m_value = 20;
    // The cache still holds value 10 for the second point, so the midpoint still reads 5.
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5.0f);
    // A script write makes the point signal its change; the next Evaluate rebuilds, and the
    // midpoint of 0 and 30 reads 15.
    SetProperty(c->m_points[1], "value", RealRValue(30));
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 15.0f);
    // One scan per counter value: a change made behind the channel's back stays unseen.
    c->m_points[1]->m_value = 40;
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 15.0f);
}

TEST_F(AnimCurve, APointsArrayWithANonPointIsRefusedWhole)
{
    // Script errors are raised as VXQSLException here, so the refusal can be caught and its text
    // compared.
    testsupport::ScriptErrorsThrow();
    std::unique_ptr<CAnimCurveChannel> c(NewChannel(eAnimCurveLinear, 16, {{0, 0}, {1, 10}}));
    // Copy of the pointer list, to show the refused write leaves the old points in place rather
    // than half-replacing them.
    const std::vector<CCurvePoint*> old = c->m_points;
    auto* point = new CCurvePoint();
    RValue array;
    CreateArray(&array, 0);
    // Entry 0 is a valid point and entry 1 a plain number. The error names entry 1, and entry 0 is
    // not taken either.
    RValue element = ObjectRValue(point);
    AddRValueToArray(&array, &element);
    RValue number = RealRValue(3);
    AddRValueToArray(&array, &number);
    std::string error;
    try {
        SetProperty(c.get(), "points", array);
    } catch (const VXQSLException& e) {
        error = testsupport::ErrorText(e);
        // The error object carried by the exception is freed by the test.
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    EXPECT_EQ(error, "Entry 1 in array passed to points property is not a point");
    EXPECT_EQ(c->m_points, old);
    // No collector runs here: the array goes by hand.
    VXObjectBase* arrayObject = array.pArray;
    FREE_RValue(&array);
    VXObjectBase::Free(arrayObject, false);
    // The channel kept its old points, so it never took this one and the test deletes it.
    delete point;
}

// The same samples computed in Python from the control points, in doubles, with the rounding to
// single precision at the same places.
const char* kPythonCurves = R"PY(
import struct, sys, math
def f32(v): return struct.unpack('<f', struct.pack('<f', v))[0]
def catmull(points, iterations):
    a = len(points)
    lo = min([3.4028235e38] + [v for _, v in points])
    hi = max([1.1754944e-38] + [v for _, v in points])
    rng = max(f32(hi - lo), 1.0)
    scale = f32(1.0 / rng)
    s = [(x, f32(f32(v - lo) * scale)) for x, v in points]
    s = [s[0]] + s + [s[-1]]
    out = []
    def knot(t, p, q):
        dx = f32(q[0] - p[0]); dy = f32(q[1] - p[1])
        d = f32(f32(dx * dx) + f32(dy * dy))
        if d == 0.0: d = f32(0.0001)
        return t + math.sqrt(d) ** 0.5
    def mix(wa, pa, wb, pb):
        return (f32(wa * pa[0] + wb * pb[0]), f32(wa * pa[1] + wb * pb[1]))
    for j in range(a - 1):
        p0, p1, p2, p3 = s[j], s[j + 1], s[j + 2], s[j + 3]
        t1 = knot(0.0, p0, p1); t2 = knot(t1, p1, p2); t3 = knot(t2, p2, p3)
        prev = p1[0]
        for k in range(iterations):
            t = t1 + k * (t2 - t1) / iterations
            a1 = mix((t1 - t) / t1, p0, t / t1, p1)
            a2 = mix((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2)
            a3 = mix((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3)
            b1 = mix((t2 - t) / t2, a1, t / t2, a2)
            b2 = mix((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3)
            c = mix((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2)
            x = min(max(c[0], prev), p2[0])
            prev = x
            out.append((x, c[1] * rng + lo))
    out.append(points[-1])
    return out
def bezier(points, iterations):
    out = []
    m = 2 * iterations
    for i in range(len(points) - 1):
        x0, v0, _, _, ox, oy = points[i]
        x3, v3, ix, iy, _, _ = points[i + 1]
        c1 = (x0 + ox, v0 + oy); c2 = (x3 + ix, v3 + iy)
        for j in range(m):
            t = j / m; u = 1 - t
            w = (u ** 3, 3 * u * u * t, 3 * u * t * t, t ** 3)
            out.append((w[0] * x0 + w[1] * c1[0] + w[2] * c2[0] + w[3] * x3,
                        w[0] * v0 + w[1] * c1[1] + w[2] * c2[1] + w[3] * v3))
    out.append(points[-1][:2])
    return out
for line in sys.stdin:
    f = line.split()
    kind, iterations, n = f[0], int(f[1]), int(f[2])
    vals = [float(v) for v in f[3:]]
    if kind == 'C':
        pts = [(f32(vals[2 * i]), f32(vals[2 * i + 1])) for i in range(n)]
        res = catmull(pts, iterations)
    else:
        pts = [tuple(f32(v) for v in vals[6 * i:6 * i + 6]) for i in range(n)]
        res = bezier(pts, iterations)
    print(' '.join('%.9g %.9g' % p for p in res))
)PY";

// Each channel's cached samples are compared with a Python sampler fed the same control points.
// The sampler rounds to single precision where the C++ does, so the tolerances can stay tight.
TEST_F(AnimCurve, CatmullRomAndBezierAgreeWithAnIndependentSampling)
{
    struct Case {
        int type, iterations;
        std::vector<P> points;
    };
    const std::vector<Case> cases = {
        {eAnimCurveCatmullRom, 4, {{0, 1}, {0.4f, 5}, {1, 2}}},
        {eAnimCurveCatmullRom, 16, {{0, 0}, {0.1f, 40}, {0.3f, -12}, {0.7f, 3}, {1, 100}}},
        {eAnimCurveCatmullRom, 8, {{0, -5}, {0.5f, -3}, {1, -4}}},   // all negative: max stays the tiny float
        {eAnimCurveCatmullRom, 8, {{0, -0.5f}, {0.6f, -0.2f}, {1, -0.4f}}},  // range below 1
        {eAnimCurveCatmullRom, 5, {{0, 2}, {0, 2}, {1, 3}}},          // a zero step
        {eAnimCurveBezier, 16, {{0, 0, 0, 0, 0.2f, 4}, {1, 1, -0.2f, 0, 0, 0}}},
        {eAnimCurveBezier, 3, {{0, 0, 0, 0, 0.1f, 1}, {0.5f, 2, -0.1f, 0.5f, 0.2f, -1}, {1, 0, -0.3f, 0, 0, 0}}},
    };
    // One input line per case: C or B, iterations, point count, then x and value for each point,
    // plus the four tangent offsets for Bezier. Nine significant digits let each float survive the
    // trip into the script's f32.
    std::ostringstream input;
    input.precision(9);
    for (const Case& c : cases) {
        input << (c.type == eAnimCurveCatmullRom ? 'C' : 'B') << ' ' << c.iterations << ' ' << c.points.size();
        for (const P& p : c.points) {
            input << ' ' << p.x << ' ' << p.value;
            if (c.type == eAnimCurveBezier) input << ' ' << p.inX << ' ' << p.inY << ' ' << p.outX << ' ' << p.outY;
        }
        input << '\n';
    }
    // Python runs once for all cases and prints one line per case, in case order. The loop below
    // builds the channels in the same order and reads one line each.
    std::istringstream expected(testsupport::Python(kPythonCurves, input.str()));
    for (const Case& c : cases) {
        std::unique_ptr<CAnimCurveChannel> channel(NewChannel(c.type, c.iterations, c.points));
        int count = 0;
        const CCachedCurvePoint* ours = channel->GetCachedPoints(count);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line)) << "python gave no line";
        std::istringstream values(line);
        std::vector<float> theirs;
        for (float v; values >> v;) theirs.push_back(v);
        // Each sample prints as an x and a value, so a line holds 2 × count numbers. A count
        // mismatch stops the case before any indexing past the end.
        ASSERT_EQ(theirs.size(), static_cast<size_t>(2 * count)) << line;
        for (int i = 0; i < count; ++i) {
            // The value tolerance grows with size above 1: an expected 100 allows 1e-3. x stays
            // absolute at 1e-5 because every case's x lies in [0,1].
            const float scale = std::max(1.0f, std::fabs(theirs[2 * i + 1]));
            EXPECT_NEAR(ours[i].x, theirs[2 * i], 1e-5) << "point " << i;
            EXPECT_NEAR(ours[i].value, theirs[2 * i + 1], 1e-5 * scale) << "point " << i;
        }
    }
}

TEST_F(AnimCurve, TheCurveTableHandsOutFirstFreeSlots)
{
    CAnimCurve* a = g_AnimCurveManager.GetNewCurve();
    CAnimCurve* b = g_AnimCurveManager.GetNewCurve();
    CAnimCurve* c = g_AnimCurveManager.GetNewCurve();
    // Three allocations take ids 0, 1 and 2, while the table's capacity reads 4.
    EXPECT_EQ(g_AnimCurveManager.m_maxCurves, 4);
    EXPECT_EQ(c->m_id, 2);
    g_AnimCurveManager.FreeCurve(b);
    // Freeing the same curve twice drops the count only once, from 3 to 2.
    g_AnimCurveManager.FreeCurve(b);
    EXPECT_EQ(g_AnimCurveManager.m_numCurves, 2);
    CAnimCurve* d = g_AnimCurveManager.GetNewCurve();
    // The freed slot 1 is handed out again before the unused slot 3.
    EXPECT_EQ(d->m_id, 1);
    a->SetName("wobble");
    // Name lookup returns the curve's id, here 0, and -1 for a name no curve has.
    EXPECT_EQ(AnimCurve_Find("wobble"), 0);
    EXPECT_EQ(AnimCurve_Find("other"), -1);
    EXPECT_FALSE(AnimCurve_Exists(-1));
    // Finalization empties the table completely: capacity 0 and no slot array.
    FINALIZE_Sequence_Main();
    EXPECT_EQ(g_AnimCurveManager.m_maxCurves, 0);
    EXPECT_EQ(g_AnimCurveManager.m_curves, nullptr);
}

}  // namespace
