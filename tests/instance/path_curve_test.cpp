// Path curves and positions along them (straight and smooth, open and closed), the shape edits,
// the path table, and the PATH chunk read from written data files, damaged ones included.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "instance/error_capture.h"
#include "instance/path.h"
#include "path_writer.h"
#include "runner/data_load.h"

namespace {

struct Pt {
    float x, y;
};

// Settings go in before the points, and every point gets speed factor 100. That is why the
// position checks expect s near 100.
CPath MakePath(int kind, bool closed, int precision, const std::vector<Pt>& points)
{
    CPath p;
    p.SetKind(kind);
    p.SetClosed(closed);
    p.SetPrecision(precision);
    for (const Pt& q : points) p.AddPoint(q.x, q.y, 100.0f);
    return p;
}

// Copies the computed curve points, not the control points, as x/y pairs. Speed is dropped.
std::vector<Pt> Curve(const CPath& p)
{
    std::vector<Pt> out;
    for (int i = 0; i < p.GetCurveCount(); ++i) out.push_back({p.CurvePoint(i).x, p.CurvePoint(i).y});
    return out;
}

// Sizes are asserted first so that a shorter curve stops before the loop indexes past its end.
void ExpectCurve(const CPath& p, const std::vector<Pt>& expected)
{
    const std::vector<Pt> got = Curve(p);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << "curve point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << "curve point " << i;
    }
}

// Two legs of 100 (right, then down). Closing the path adds the diagonal of 141.42.
const std::vector<Pt> kCorner = {{0, 0}, {100, 0}, {100, 100}};

TEST(PathCurve, NewPathIsAnEmptyClosedStraightPath)
{
    CPath p;
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetPathLength(), 0.0f);
    // The outputs are primed with 1 so that the checks show an empty path writing (0,0) and speed
    // 100.
    float x = 1, y = 1, s = 1;
    p.GetPosition(0.3f, x, y, s);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(s, 100.0f);
}

TEST(PathCurve, PositionsAndLengthsAlongStraightAndSmoothPaths)
{
    struct Case {
        const char* what;
        int kind;
        bool closed;
        int precision;
        float length;
        float t, x, y;
    };
    const float diagonal = 141.42136f;
    // With precision 1, the open smooth path's curve is (0,0), (87.5,12.5), (100,100). The second
    // leg, with dx 12.5 and dy 87.5, has the same length as the first, so t 0.5 lands on the
    // middle point.
    const float leg = 88.38835f;  // (0,0) to (87.5,12.5)
    // Worked case: closed, the length is 341.42 and half of it is 170.71. That is the first side
    // of 100 plus 70.71 down the second side, giving (100, 70.71). Open at 0.75, 150 of 200 gives
    // (100,50).
    const Case cases[] = {
        {"straight closed, middle on the second side", 0, true, 4, 200.0f + diagonal, 0.5f, 100.0f, 70.71068f},
        {"straight closed, end back at the start", 0, true, 4, 200.0f + diagonal, 1.0f, 0.0f, 0.0f},
        {"straight open, middle on the corner", 0, false, 4, 200.0f, 0.5f, 100.0f, 0.0f},
        {"straight open, three quarters", 0, false, 4, 200.0f, 0.75f, 100.0f, 50.0f},
        {"straight open, t beyond 1 clamps", 0, false, 4, 200.0f, 7.0f, 100.0f, 100.0f},
        {"straight open, negative t clamps", 0, false, 4, 200.0f, -1.0f, 0.0f, 0.0f},
        {"smooth open, one subdivision, middle", 1, false, 1, 2.0f * leg, 0.5f, 87.5f, 12.5f},
        {"smooth open, ends on its last point", 1, false, 1, 2.0f * leg, 1.0f, 100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPath p = MakePath(c.kind, c.closed, c.precision, kCorner);
        EXPECT_NEAR(p.GetPathLength(), c.length, 1e-3);
        float x, y, s;
        p.GetPosition(c.t, x, y, s);
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);
        EXPECT_NEAR(s, 100.0f, 1e-4);
    }
}

// Each piece runs from the midpoint of one leg, past the corner, to the midpoint of the next. For
// example, (50,0), (100,0), (100,50) has its middle at 0.25·50+0.5·100+0.25·100 = 87.5 and y 12.5.
TEST(PathCurve, SmoothCurvesFollowTheMidpointsOfTheirPieces)
{
    // Closed: one point per piece, each the quadratic's middle, and the first repeated.
    ExpectCurve(MakePath(1, true, 1, kCorner), {{87.5f, 12.5f}, {87.5f, 75.0f}, {25.0f, 12.5f}, {87.5f, 12.5f}});
    // Precision 0 joins the open path's first and last points.
    ExpectCurve(MakePath(1, false, 0, {{0, 0}, {10, 5}, {20, 0}, {30, 9}}), {{0, 0}, {30, 9}});
    // Legs of exactly 4 pixels are not split further, longer ones are, down to 4 pixels.
    ExpectCurve(MakePath(1, false, 8, {{0, 0}, {8, 0}, {8, 8}}), {{0, 0}, {7, 1}, {8, 8}});
    // Here the piece's legs are 5, longer than 4, so each half is split once more. Both ends plus
    // three split points give 5.
    EXPECT_EQ(MakePath(1, false, 8, {{0, 0}, {10, 0}, {10, 10}}).GetCurveCount(), 5);
    // One and two points: the curve runs from the first to the last.
    ExpectCurve(MakePath(1, false, 4, {{3, 4}}), {{3, 4}, {3, 4}});
    // With two points there is no corner to round, so the curve is just the two ends.
    ExpectCurve(MakePath(1, false, 4, {{3, 4}, {9, 4}}), {{3, 4}, {9, 4}});
}

TEST(PathCurve, SmoothClosedCurveKeepsItsPointsAndOrder)
{
    // Legs of unequal length, so the pieces split to different depths; the points are the ones the
    // recursive split produced, first half before the middle before the second half.
    CPath p;
    // Speeds differ from point to point, so the speed check below shows speed is split together
    // with position.
    p.SetKind(1);
    p.SetClosed(true);
    p.SetPrecision(3);
    p.AddPoint(0, 0, 100);
    p.AddPoint(30, 0, 50);
    p.AddPoint(30, 20, 100);
    p.AddPoint(5, 12, 80);
    const PathPoint expected[] = {
        {18.515625f, 0.15625f, 69.53125f},   {21.5625f, 0.625f, 65.625f},      {24.140625f, 1.40625f, 63.28125f},
        {26.25f, 2.5f, 62.5f},               {27.890625f, 3.90625f, 63.28125f}, {29.0625f, 5.625f, 65.625f},
        {29.765625f, 7.65625f, 69.53125f},   {29.8046875f, 12.28125f, 80.703125f}, {29.21875f, 14.125f, 85.3125f},
        {26.875f, 16.5f, 91.25f},            {22.96875f, 17.125f, 92.8125f},   {20.4296875f, 16.78125f, 91.953125f},
        {14.53125f, 14.96875f, 87.8125f},    {11.875f, 13.875f, 86.25f},       {9.53125f, 12.71875f, 85.3125f},
        {7.5f, 11.5f, 85.0f},                {5.78125f, 10.21875f, 85.3125f},  {4.375f, 8.875f, 86.25f},
        {2.34375f, 3.375f, 92.8125f},        {4.375f, 1.5f, 91.25f},           {8.59375f, 0.375f, 85.3125f},
        {11.5234375f, 0.09375f, 80.703125f}, {18.515625f, 0.15625f, 69.53125f},
    };
    // Exact equality holds because every expected value has a power-of-two denominator. The 23
    // points are the 22 produced ones plus the first point repeated to close the curve.
    ASSERT_EQ(p.GetCurveCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < p.GetCurveCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.CurvePoint(i).x, expected[i].x);
        EXPECT_EQ(p.CurvePoint(i).y, expected[i].y);
        EXPECT_EQ(p.CurvePoint(i).speed, expected[i].speed);
    }
}

TEST(PathCurve, SpeedFactorsAreInterpolatedLikePositions)
{
    // Built empty so that the two points can carry different speeds. At t 0.25 on this open line
    // of 100, x is 25 and speed is 50 + 0.25·100 = 75.
    CPath p = MakePath(0, false, 4, {});
    p.AddPoint(0, 0, 50);
    p.AddPoint(100, 0, 150);
    EXPECT_NEAR(p.Speed(0.25f), 75.0f, 1e-4);
    EXPECT_NEAR(p.XPosition(0.25f), 25.0f, 1e-4);
}

TEST(PathCurve, SettingsAndPointEditsKeepTheCurveCurrent)
{
    CPath p = MakePath(0, false, 4, kCorner);
    // Kind 2 is rejected and the kind stays 0. The precision checks that follow show values are
    // clamped to 0..8.
    p.SetKind(2);
    EXPECT_EQ(p.GetKind(), 0);
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);

    // (50,0) lies on the first leg, so the length stays 200.
    p.InsertPoint(1, 50, 0, 100);
    p.InsertPoint(9, 1, 1, 1);  // beyond the end: ignored
    EXPECT_EQ(p.GetCount(), 4);
    EXPECT_NEAR(p.GetPathLength(), 200.0f, 1e-3);
    // Point 3 moves from (100,100) to (100,50), so the path is 100 + 50 = 150 long.
    p.ChangePoint(3, 100, 50, 100);
    EXPECT_NEAR(p.GetPathLength(), 150.0f, 1e-3);
    // Removing (0,0) leaves (50,0), (100,0), (100,50), which is 50 + 50 = 100. Index -1 is
    // ignored, so the count stays 3.
    p.DeletePoint(0);
    p.DeletePoint(-1);
    EXPECT_EQ(p.GetCount(), 3);
    EXPECT_NEAR(p.GetPathLength(), 100.0f, 1e-3);

    // An out-of-range index gives a point at the origin with speed 1, not the 100 the stored
    // points carry.
    const PathPoint& none = p.GetPoint(-1);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.speed, 1.0f);
}

TEST(PathCurve, ShapeEditsWorkAboutTheCentreOfThePoints)
{
    CPath p = MakePath(0, false, 4, {{0, 0}, {10, 0}});
    // The centre is (5,0). (0,0) lies 5 left of it and ends 5 below it at (5,5); (10,0) ends at
    // (5,-5).
    p.Rotate(90);
    EXPECT_NEAR(p.GetPoint(0).x, 5.0f, 1e-4);
    EXPECT_NEAR(p.GetPoint(0).y, 5.0f, 1e-4);
    EXPECT_NEAR(p.GetPoint(1).x, 5.0f, 1e-4);
    EXPECT_NEAR(p.GetPoint(1).y, -5.0f, 1e-4);

    CPath q = MakePath(0, false, 4, {{0, 0}, {10, 20}});
    // The centre is (5,10). Mirror swaps x to give (10,0),(0,20), then Flip swaps y to give
    // (10,20),(0,0). Scale about the centre sends (10,20) to (5+2·5, 10+0.5·10) = (15,15) and
    // (0,0) to (-5,5).
    q.Mirror();
    EXPECT_EQ(q.GetPoint(0).x, 10.0f);
    q.Flip();
    EXPECT_EQ(q.GetPoint(0).y, 20.0f);
    q.Scale(2, 0.5f);
    EXPECT_EQ(q.GetPoint(0).x, 15.0f);  // centre (5, 10)
    EXPECT_EQ(q.GetPoint(0).y, 15.0f);
    // (-5,5) becomes (-4,4), which Reverse then moves to index 0.
    q.Shift(1, -1);
    EXPECT_EQ(q.GetPoint(1).x, -4.0f);
    q.Reverse();
    EXPECT_EQ(q.GetPoint(0).x, -4.0f);
    // Appending the path to itself goes from 2 to 4 points. Point 2 is the first point again.
    q.Append(&q);
    EXPECT_EQ(q.GetCount(), 4);
    EXPECT_EQ(q.GetPoint(2).x, -4.0f);
}

class PathTable : public ::testing::Test {
protected:
    // Empties the table and clears the global image bounds so that a later test never reads a
    // freed image.
    void TearDown() override
    {
        Path_Quit();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    }
    // Reads the PATH chunk of a written file; true when it loads without an error.
    bool Load(const std::vector<std::optional<vxdf::PathRecord>>& paths)
    {
        vxdf::Writer w;
        vxdf::Chunk& c = vxdf::WritePaths(w, paths);
        m_image = w.Finish();
        // The globals bound the whole image and are set before the read. The reader gets only the
        // chunk, its size and the image base.
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        LoadError_Clear();
        uint8_t* chunk = m_image.data() + w.OffsetOf(vxdf::Label{c.Index(), 0});
        // Goes through the handler table's entry for the PATH tag rather than calling Path_Load
        // directly.
        const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag("PATH"));
        // Success needs both a true return and no recorded load error.
        return row->read(chunk, static_cast<uint32_t>(c.Data().size()), m_image.data()) && !LoadError_Occurred();
    }
    std::vector<uint8_t> m_image;
};

vxdf::PathRecord Record(const char* name, int kind, bool closed, std::vector<vxdf::PathPointRecord> points)
{
    vxdf::PathRecord r;
    r.name = name;
    r.kind = kind;
    r.closed = closed;
    r.points = std::move(points);
    return r;
}

TEST_F(PathTable, LoadsNamedPathsAndEmptySlots)
{
    ASSERT_TRUE(Load({Record("pthSquare", 0, true, {{0, 0, 100}, {10, 0, 50}, {10, 10, 100}, {0, 10, 100}}), std::nullopt,
                      Record("pthCurve", 1, false, {{0, 0, 100}, {50, 50, 100}, {100, 0, 100}})}));
    // Three slots, including the empty middle one, which reports as missing and is named
    // "<undefined>".
    EXPECT_EQ(Path_Number(), 3);
    EXPECT_TRUE(Path_Exists(0));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(0), "pthSquare");
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_EQ(Path_Find("pthCurve"), 2);
    // Lookup is case-sensitive.
    EXPECT_EQ(Path_Find("pthcurve"), -1);
    // Side 10, closed, so four sides make 40.
    EXPECT_NEAR(Path_Data(0)->GetPathLength(), 40.0f, 1e-4);
    EXPECT_EQ(Path_Data(0)->GetPoint(1).speed, 50.0f);
    EXPECT_EQ(Path_Data(2)->GetKind(), 1);
    EXPECT_FALSE(Path_Data(2)->GetClosed());
}

TEST_F(PathTable, LoadedPrecisionIsClampedAsTheBuiltInClampsIt)
{
    // Legs long enough that precision 8 still splits at its last level, so any deeper split
    // would add points.
    const std::vector<vxdf::PathPointRecord> points = {{0, 0, 100}, {4000, 0, 100}, {4000, 4000, 100}};
    // 1000000 and 28 must act as 8. 0, -1 and the int32 minimum must act as 0, the record at index
    // 3.
    const int32_t precisions[] = {8, 1000000, 28, 0, -1, std::numeric_limits<int32_t>::min()};
    std::vector<std::optional<vxdf::PathRecord>> records;
    for (const int32_t precision : precisions) {
        vxdf::PathRecord r = Record("smooth", 1, false, points);
        r.precision = precision;
        records.push_back(r);
    }
    ASSERT_TRUE(Load(records));
    const CPath* eight = Path_Data(0);
    // 257 = 2 ends + 255 split points.
    ASSERT_EQ(eight->GetCurveCount(), 257);  // both ends and 2^8 - 1 split points
    for (size_t i = 1; i < std::size(precisions); ++i) {
        SCOPED_TRACE(precisions[i]);
        const CPath* p = Path_Data(static_cast<int>(i));
        const CPath* same = precisions[i] > 8 ? eight : Path_Data(3);
        EXPECT_EQ(p->GetPrecision(), same->GetPrecision());
        ASSERT_EQ(p->GetCurveCount(), same->GetCurveCount());
        for (int k = 0; k < p->GetCurveCount(); ++k) {
            EXPECT_EQ(p->CurvePoint(k).x, same->CurvePoint(k).x) << "curve point " << k;
            EXPECT_EQ(p->CurvePoint(k).y, same->CurvePoint(k).y) << "curve point " << k;
        }
    }
    // Precision 0 leaves only the two ends.
    EXPECT_EQ(Path_Data(3)->GetCurveCount(), 2);
}

TEST_F(PathTable, DamagedChunksAreRefusedAndLeaveTheTable)
{
    // "kept" loads first, and each damaged load below must leave it in place.
    ASSERT_TRUE(Load({Record("kept", 0, false, {{0, 0, 100}, {5, 0, 100}})}));
    struct Case {
        const char* what;
        int32_t count;
        const char* message;
    };
    const Case cases[] = {
        {"points past the chunk", 3, "past the end of the PATH chunk"},
        {"a negative point count", -1, "past the end of the PATH chunk"},
        {"a count that wraps the size", 0x40000000, "past the end of the PATH chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxdf::PathRecord bad = Record("bad", 0, false, {{0, 0, 100}});
        // Writes a point count that disagrees with the one stored point. 0x40000000 is large
        // enough that a byte count computed in 32 bits would wrap.
        bad.countOverride = c.count;
        EXPECT_FALSE(Load({bad}));
        EXPECT_NE(std::strstr(LoadError_Text(), c.message), nullptr) << LoadError_Text();
        // The earlier table stays as it was: the damage is found before anything changes.
        EXPECT_STREQ(Path_Name(0), "kept");
    }
}

TEST_F(PathTable, RecordOffsetsOutsideTheChunkAreRefused)
{
    vxdf::Writer w;
    vxdf::Chunk& c = vxdf::WritePaths(w, {Record("p", 0, false, {{1, 2, 100}})});
    m_image = w.Finish();
    uint8_t* chunk = m_image.data() + w.OffsetOf(vxdf::Label{c.Index(), 0});
    const uint32_t far = static_cast<uint32_t>(m_image.size()) + 100;
    // chunk+4 holds the first slot's record offset, just after the 4-byte slot count. It is
    // pointed 100 bytes past the end of the whole image.
    std::memcpy(chunk + 4, &far, 4);
    g_pWADBaseAddress = m_image.data();
    g_pWADEndAddress = m_image.data() + m_image.size();
    LoadError_Clear();
    EXPECT_FALSE(Path_Load(chunk, static_cast<uint32_t>(c.Data().size()), m_image.data()));
    EXPECT_NE(std::strstr(LoadError_Text(), "lies outside the PATH chunk"), nullptr) << LoadError_Text();
}

// Slots that name one record, or records that share bytes, would each compute a curve of their
// own from the same points: refused, naming both paths.
TEST_F(PathTable, RecordsThatShareBytesAreRefused)
{
    const auto path = Record("p", 1, true, {{0, 0, 100}, {500, 0, 100}, {500, 500, 100}});
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        vxdf::Writer w;
        vxdf::Chunk& c = vxdf::WritePaths(w, {path, path});
        m_image = w.Finish();
        uint8_t* chunk = m_image.data() + w.OffsetOf(vxdf::Label{c.Index(), 0});
        // The second slot names the first record; records side by side are fine.
        if (shared) std::memcpy(chunk + 8, chunk + 4, 4);
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        LoadError_Clear();
        EXPECT_EQ(Path_Load(chunk, static_cast<uint32_t>(c.Data().size()), m_image.data()), !shared);
        if (shared) EXPECT_NE(std::strstr(LoadError_Text(), "path 1's record"), nullptr) << LoadError_Text();
    }
}

TEST_F(PathTable, AddDuplicateDeleteAndAssign)
{
    // Path_Quit in the last TearDown emptied the table, so the first new path gets index 0 and the
    // name __newpath0.
    const int a = Path_Add();
    EXPECT_EQ(a, 0);
    EXPECT_STREQ(Path_Name(a), "__newpath0");
    Path_Data(a)->AddPoint(0, 0, 100);
    Path_Data(a)->AddPoint(30, 40, 100);
    const int b = Path_Duplicate(a);
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(Path_Name(b), "__newpath1");
    // A new path is closed, so 50 out to (30,40) plus 50 back.
    EXPECT_NEAR(Path_Data(b)->GetPathLength(), 50.0f + 50.0f, 1e-4);  // closed: back to the start
    // Index 7 does not exist, so -1 comes back.
    EXPECT_EQ(Path_Duplicate(7), -1);

    EXPECT_TRUE(Path_Delete(a));
    EXPECT_FALSE(Path_Delete(a));
    EXPECT_FALSE(Path_Exists(a));
    // An emptied slot can be filled again by assignment.
    EXPECT_TRUE(Path_Assign(a, b));
    EXPECT_EQ(Path_Data(a)->GetCount(), 2);
    // Slot 5 lies outside the table, so assignment fails.
    EXPECT_FALSE(Path_Assign(5, b));

    // Collects the error a self-assignment reports, and the path is checked afterwards to be
    // unchanged.
    motiontest::ErrorCapture errors;
    EXPECT_FALSE(Path_Assign(b, b));
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "ERROR: Can not assign a path to itself!");
    EXPECT_EQ(Path_Data(b)->GetCount(), 2);
}

}  // namespace
