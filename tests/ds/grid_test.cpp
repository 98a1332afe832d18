// Grids: sizes, cell operations, regions, disks, grid regions, statistics, searches, sort.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include "builtin/random.h"
#include "ds/ds_call.h"
#include "ds/ds_grid.h"
#include "support/random_state.h"
#include "value/ref_string.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Error text that every handle check raises when the handle names no structure.
const std::string kNoStructure = "Data structure with index does not exist.";

// An unmanaged real with flags cleared; it owns nothing, so it needs no release.
RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }
// Owns a string value for one scope and releases it on destruction, so tests can pass &s.v to grid
// calls.
struct Str {
    RValue v;
    explicit Str(const char* s) { SetUndefined(&v); VXCreateString(&v, s); }
    ~Str() { FREE_RValue(&v); }
};

// Writes values in row-major order: value i goes to x = i % width, y = i / width. For width 3, the
// fourth value lands at (0, 1).
void Fill(CDS_Grid& g, std::initializer_list<double> rowMajor)
{
    int i = 0;
    for (double d : rowMajor) {
        RValue v = Real(d);
        g.Set(i % g.Width(), i / g.Width(), &v);
        ++i;
    }
}

TEST(DsGrid, CreateSizes)
{
    // Cells of a new grid start as real zeros.
    CDS_Grid g(3, 2);
    EXPECT_EQ(g.Width(), 3);
    EXPECT_EQ(g.Height(), 2);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            ASSERT_NE(g.Get(x, y), nullptr);
            EXPECT_EQ(g.Get(x, y)->kind, VALUE_REAL);
            EXPECT_EQ(g.Get(x, y)->val, 0);
        }
    RValue five = Real(5);
    g.Set(2, 1, &five);
    // Storage is row-major: x + y × width = 2 + 1 × 3 = 5 entries from the first cell.
    EXPECT_EQ(g.Get(2, 1), g.Get(0, 0) + 5);  // cell (2, 1) is entry 5
    // A zero-width grid has no cells, so Get returns null even at the origin.
    CDS_Grid empty(0, 5);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 5);
    EXPECT_EQ(empty.Get(0, 0), nullptr);
}

TEST(DsGrid, AbsurdSizesRefused)
{
    // The cell count is computed in 64 bits: 65536 x 65536 would wrap a 32-bit product to 0.
    const struct { int w, h; } cases[] = {{65536, 65536}, {0x7FFFFFFF, 2}, {46341, 46341}, {1 << 20, 1 << 10}};
    // Each refused size must leave the existing 2×2 grid intact, and a grid constructed at that
    // size must have no cells.
    for (const auto& c : cases) {
        CDS_Grid g(2, 2);
        EXPECT_FALSE(g.SetSize(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_FALSE(g.Resize(c.w, c.h));
        EXPECT_EQ(g.Width(), 2);
        EXPECT_NE(g.Get(1, 1), nullptr);
        CDS_Grid made(c.w, c.h);
        EXPECT_EQ(made.Get(0, 0), nullptr);
    }
}

TEST(DsGrid, CellOperationsOutOfRangeChangeNothing)
{
    CDS_Grid g(3, 2);
    RValue v = Real(4);
    // Coordinates one past each edge, negative ones and the largest int are all ignored by the
    // cell operation.
    const int bad[][2] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}, {0x7FFFFFFF, 0}};
    for (const auto& b : bad) g.Cell_Operation(0, DS_GRID_OP_ADD, b[0], b[1], &v);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(g.Get(x, y)->val, 0);
    // Cell (1, 1) goes 0 + 4 = 4, then 4 × 4 = 16.
    g.Cell_Operation(0, DS_GRID_OP_ADD, 1, 1, &v);
    g.Cell_Operation(0, DS_GRID_OP_MULTIPLY, 1, 1, &v);
    EXPECT_EQ(g.Get(1, 1)->val, 16);
}

TEST(DsGrid, AddAndMultiplyKinds)
{
    CDS_Grid g(1, 1);
    Str ab("ab"), cd("cd"), x("x");
    g.Set(0, 0, &ab.v);
    // Adding text to a text cell joins the two.
    g.Cell_Operation(0, DS_GRID_OP_ADD, 0, 0, &cd.v);
    EXPECT_STREQ(StringText(g.Get(0, 0)), "abcd");
    RValue five = Real(5);
    // Multiplying a text cell by a number leaves the text as it was.
    g.Cell_Operation(0, DS_GRID_OP_MULTIPLY, 0, 0, &five);
    EXPECT_STREQ(StringText(g.Get(0, 0)), "abcd");
    // Adding a number to a text cell replaces the text with the number; there is no conversion or
    // join.
    g.Cell_Operation(0, DS_GRID_OP_ADD, 0, 0, &five);
    EXPECT_EQ(g.Get(0, 0)->kind, VALUE_REAL);
    EXPECT_EQ(g.Get(0, 0)->val, 5);
    // Adding text to a number cell likewise replaces the number with the text.
    g.Cell_Operation(0, DS_GRID_OP_ADD, 0, 0, &x.v);
    EXPECT_STREQ(StringText(g.Get(0, 0)), "x");
    // Joined texts are cut at 1023 bytes.
    std::string big(800, 'q');
    Str b(big.c_str());
    g.Set(0, 0, &b.v);
    // 800 + 800 = 1600 joined bytes, cut to 1023.
    g.Cell_Operation(0, DS_GRID_OP_ADD, 0, 0, &b.v);
    EXPECT_EQ(std::strlen(StringText(g.Get(0, 0))), 1023u);
}

TEST(DsGrid, AddToUndefinedRaisesConversionError)
{
    CDS_Grid g(1, 1);
    RValue u;
    SetUndefined(&u);
    g.Set(0, 0, &u);
    RValue one = Real(1);
    // ErrorOf returns the text of the script error raised inside the lambda; here it comes from
    // converting the undefined cell to a real.
    const std::string err = testsupport::ErrorOf([&] { g.Cell_Operation(0, DS_GRID_OP_ADD, 0, 0, &one); });
    EXPECT_NE(err.find("REAL argument incorrect type"), std::string::npos) << err;
    EXPECT_NE(err.find("undefined"), std::string::npos) << err;
}

TEST(DsGrid, RegionCornersAnyOrderAndClamped)
{
    CDS_Grid g(4, 3);
    RValue one = Real(1);
    // The corners (5, 1) and (2, −7) are put in order as x 2..5, y −7..1, then clamped to x 2..3,
    // y 0..1. That sets four cells.
    g.Region_Operation(DS_GRID_OP_SET, 5, 1, 2, -7, &one);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_EQ(g.Get(x, y)->val, (x >= 2 && y <= 1) ? 1 : 0) << x << "," << y;
    RValue sum;
    // The whole 4×3 grid sums to the four cells that were set.
    g.Get_Sum(sum, 0, 0, 3, 2);
    EXPECT_EQ(sum.val, 4);
}

TEST(DsGrid, DiskOfRadiusOne)
{
    CDS_Grid g(5, 5);
    RValue one = Real(1);
    // Radius 1 around (2, 2) covers the centre and its four neighbours; the diagonals, at distance
    // √2, lie outside.
    g.Disk_Operation(DS_GRID_OP_SET, 2, 2, 1, &one);
    std::vector<std::pair<int, int>> set;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            if (g.Get(x, y)->val == 1) set.emplace_back(x, y);
    const std::vector<std::pair<int, int>> expected = {{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}};
    EXPECT_EQ(set, expected);
    // Huge centres and radii touch only the clamped box.
    g.Disk_Operation(DS_GRID_OP_ADD, 1e300, -1e300, 1e10, &one);
    RValue sum;
    g.Get_Disk_Sum(sum, 2, 2, 1);
    EXPECT_EQ(sum.val, 5);
}

TEST(DsGrid, GridRegionOverlapAndPlacement)
{
    CDS_Grid g(4, 1);
    Fill(g, {1, 2, 3, 4});
    // Copying x 0..2 onto x 1..3 of the same grid reads the source cells as they were before any
    // write. The copy gives 1, 1, 2, 3 rather than the 1, 1, 1, 1 of a forward overwrite.
    g.Grid_Operation(DS_GRID_OP_SET, &g, 0, 0, 2, 0, 1, 0);
    const double expect[] = {1, 1, 2, 3};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g.Get(x, 0)->val, expect[x]);

    CDS_Grid src(4, 1), dst(4, 1);
    Fill(src, {1, 2, 3, 4});
    g.Grid_Operation(DS_GRID_OP_SET, &src, 0, 0, 3, 0, -2, 0);
    // Placed at x −2, only source cells 2 and 3 fit; they land at x 0 and 1, and x 2 keeps its 0.
    dst.Grid_Operation(DS_GRID_OP_SET, &src, 0, 0, 3, 0, -2, 0);
    EXPECT_EQ(dst.Get(0, 0)->val, 3);
    EXPECT_EQ(dst.Get(1, 0)->val, 4);
    EXPECT_EQ(dst.Get(2, 0)->val, 0);

    CDS_Grid wide(20, 5), row(20, 1);
    RValue seven = Real(7);
    row.Region_Operation(DS_GRID_OP_SET, 0, 0, 19, 0, &seven);
    // Placed at x 10, the 20-cell row fits only at x 10..19, so 10 × 7 = 70 and x 9 stays 0.
    wide.Grid_Operation(DS_GRID_OP_SET, &row, 0, 0, 19, 0, 10, 0);
    RValue sum;
    wide.Get_Sum(sum, 0, 0, 19, 4);
    EXPECT_EQ(sum.val, 70);
    EXPECT_EQ(wide.Get(9, 0)->val, 0);
    EXPECT_EQ(wide.Get(19, 0)->val, 7);
    // Extreme positions neither overflow nor write outside.
    wide.Grid_Operation(DS_GRID_OP_ADD, &row, 0, 0, 19, 0, 0x7FFFFFFF, 0x7FFFFFFF);
    wide.Grid_Operation(DS_GRID_OP_ADD, &row, 0x80000000, 0, 0x7FFFFFFF, 0, -0x7FFFFFFF - 1, 0);
    wide.Get_Sum(sum, 0, 0, 19, 4);
    EXPECT_EQ(sum.val, 70);
}

TEST(DsGrid, StatisticsAndSearches)
{
    CDS_Grid g(3, 1);
    Str five("5");
    RValue one = Real(1), three = Real(3);
    g.Set(0, 0, &one);
    g.Set(1, 0, &three);
    g.Set(2, 0, &five.v);
    RValue r;
    // The mean of 2 is (1 + 3) / 2, leaving out the text "5"; the sum of 9 counts that text as 5.
    g.Get_Mean(r, 0, 0, 2, 0);
    EXPECT_EQ(r.val, 2);
    g.Get_Sum(r, 0, 0, 2, 0);
    EXPECT_EQ(r.val, 9);

    CDS_Grid m(2, 2);
    // Rows are (4, 1) and (4, 0).
    Fill(m, {4, 1, 4, 0});
    RValue best;
    SetUndefined(&best);
    m.Get_Max(best, 0, 0, 1, 1);
    EXPECT_EQ(best.val, 4);
    RValue v4 = Real(4), v9 = Real(9);
    // 4 is at (0, 0) and (0, 1), and both searches report 0. A value that is absent gives x −1
    // from Value_X and 0 from Value_Exists.
    m.Value_X(r, 0, 0, 1, 1, &v4);
    EXPECT_EQ(r.val, 0);
    m.Value_Y(r, 0, 0, 1, 1, &v4);
    EXPECT_EQ(r.val, 0);
    m.Value_X(r, 0, 0, 1, 1, &v9);
    EXPECT_EQ(r.val, -1);
    m.Value_Exists(r, 0, 0, 1, 1, &v9);
    EXPECT_EQ(r.val, 0);
    RValue z = Real(0);
    // A radius of 5 from the origin covers the whole grid, and the only 0 is at x 1.
    m.Value_Disk_X(r, 0, 0, 5, &z);
    EXPECT_EQ(r.val, 1);
    // Corners given in reverse order still select the whole grid.
    m.Get_Min(best, 1, 1, 0, 0);
    EXPECT_EQ(best.val, 0);
    // An empty selection leaves the result as it was.
    SetUndefined(&best);
    m.Get_Max(best, 5, 5, 9, 9);
    EXPECT_EQ(best.kind, VALUE_UNDEFINED);
}

TEST(DsGrid, ResizeCopySort)
{
    CDS_Grid g(3, 2);
    Fill(g, {1, 2, 3, 4, 5, 6});
    // Resizing 3×2 to 2×3 keeps each cell at its coordinates: (1, 1) is still 5, the new row y 2
    // is zero and column x 2 is gone.
    ASSERT_TRUE(g.Resize(2, 3));
    EXPECT_EQ(g.Get(0, 0)->val, 1);
    EXPECT_EQ(g.Get(1, 1)->val, 5);
    EXPECT_EQ(g.Get(0, 2)->val, 0);
    EXPECT_EQ(g.Get(2, 0), nullptr);
    // Assigning a grid to itself leaves its cells as they were.
    g.Assign(&g);
    EXPECT_EQ(g.Get(1, 1)->val, 5);

    CDS_Grid s(2, 3);
    // A 2-wide, 3-high grid with rows (3, 30), (1, 10) and (2, 20).
    Fill(s, {3, 30, 1, 10, 2, 20});
    // Columns −1 and 2 are out of range, so neither sort moves a row.
    s.Sort(-1, 1);
    s.Sort(2, 1);
    EXPECT_EQ(s.Get(0, 0)->val, 3);
    // Sorting on column 0 ascending moves whole rows, giving (1, 10), (2, 20), (3, 30).
    s.Sort(0, 1);
    EXPECT_EQ(s.Get(0, 0)->val, 1);
    EXPECT_EQ(s.Get(1, 0)->val, 10);
    EXPECT_EQ(s.Get(1, 2)->val, 30);
    // A negative order sorts descending, putting (3, 30) first.
    s.Sort(0, -1);
    EXPECT_EQ(s.Get(1, 0)->val, 30);

    CDS_Grid c(1, 1);
    Str str("shared");
    s.Set(0, 0, &str.v);
    // Assign takes the source's size as well as its cells, here taking c from 1 wide to 2 wide.
    c.Assign(&s);
    EXPECT_EQ(c.Width(), 2);
    EXPECT_STREQ(StringText(c.Get(0, 0)), "shared");
}

TEST(DsGrid, ShuffleRepeatsFromItsSeed)
{
    // width x height x 8 rounds drawing x1, x2, y1, y2; a cell drawn twice stays.
    const auto shuffled = [](uint32_t seed) {
        // Each call rebuilds the same grid and reseeds before shuffling, so results depend only on
        // the seed.
        CDS_Grid g(3, 2);
        Fill(g, {1, 2, 3, 4, 5, 6});
        InitRandom(seed);
        g.Shuffle();
        std::vector<double> rowMajor;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) rowMajor.push_back(g.Get(x, y)->val);
        return rowMajor;
    };
    EXPECT_EQ(shuffled(1), (std::vector<double>{4, 5, 1, 6, 3, 2}));
    // 3 × 2 × 8 rounds × 4 draws = 192 draws are expected to have been taken from seed 1.
    EXPECT_TRUE(testsupport::RandomStandsAfter(1, 3 * 2 * 8 * 4));
    EXPECT_EQ(shuffled(77), shuffled(77));
}

TEST(DsGrid, ShuffleOfOneCellOrNoCells)
{
    CDS_Grid one(1, 1);
    Str s("only");
    one.Set(0, 0, &s.v);
    InitRandom(4);
    one.Shuffle();
    EXPECT_STREQ(StringText(one.Get(0, 0)), "only");
    // A single cell still takes 1 × 1 × 8 × 4 = 32 draws, even though nothing can move.
    EXPECT_TRUE(testsupport::RandomStandsAfter(4, 32));

    // Both sizes negative: a positive product but no cells to swap.
    for (const auto& size : {std::pair{0, 5}, std::pair{-2, -3}}) {
        CDS_Grid none(size.first, size.second);
        InitRandom(4);
        none.Shuffle();
        // With no cells no draws are taken, so the generator stands where seed 4 left it.
        EXPECT_TRUE(testsupport::RandomStandsAfter(4, 0));
    }
}

// Adds DsTest's per-test setup and freeing of structures to the handle-based grid tests.
class DsGridBuiltins : public DsTest {};

// Both the debug and the release accessors keep the handle and cell checks.
TEST_F(DsGridBuiltins, AccessorsCheckInBothModes)
{
    Val g = Call(F_DsGridCreate, {3, 2});
    const struct { Native set, get; } forms[] = {{F_DsGridSet_debug, F_DsGridGet_debug}, {F_DsGridSet_release, F_DsGridGet_release}};
    for (const auto& f : forms) {
        // Sets at x 3, x −1 and y 2 fall outside the 3×2 grid and change nothing; the sum of 7
        // below confirms it.
        Call(f.set, {g, 3, 0, 9});
        Call(f.set, {g, -1, 0, 9});
        Call(f.set, {g, 0, 2, 9});
        EXPECT_TRUE(Call(f.get, {g, 3, 0}).IsUndefined());
        EXPECT_TRUE(Call(f.get, {g, -1, -1}).IsUndefined());
        Call(f.set, {g, 2, 1, 7});
        EXPECT_EQ(Num(Call(f.get, {g, 2, 1})), 7);
        // A handle naming no grid raises the same error in both forms, for a get and for a set.
        EXPECT_EQ(ErrorOf([&] { Call(f.get, {9999, 0, 0}); }), kNoStructure);
        EXPECT_EQ(ErrorOf([&] { Call(f.set, {-1, 0, 0, 1}); }), kNoStructure);
    }
    EXPECT_EQ(Num(Call(F_DsGridGetSum, {g, 0, 0, 2, 1})), 7);
    // SetPost stores 8 and returns the previous 7; SetPre stores 9 and returns the new value.
    // Outside the grid it returns undefined.
    EXPECT_EQ(Num(Call(F_DsGridSetPost, {g, 2, 1, 8})), 7);
    EXPECT_EQ(Num(Call(F_DsGridSetPre, {g, 2, 1, 9})), 9);
    EXPECT_TRUE(Call(F_DsGridSetPre, {g, 5, 1, 9}).IsUndefined());
    Call(F_DsGridDestroy, {g});
    // The destroyed handle is refused like any unknown one.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsGridWidth, {g}); }), kNoStructure);
}

TEST_F(DsGridBuiltins, ShuffleByHandle)
{
    Val g = Call(F_DsGridCreate, {3, 2});
    // Sets column x 0 of both rows to 1; every other cell stays 0.
    Call(F_DsGridSetRegion, {g, 0, 0, 0, 1, 1});
    InitRandom(1);
    Call(F_DsGridShuffle, {g});
    // Seed 1 moves (0, 0) to (2, 0) and (0, 1) to (0, 0).
    EXPECT_EQ(Num(Call(F_DsGridGet_debug, {g, 2, 0})), 1);
    EXPECT_EQ(Num(Call(F_DsGridGet_debug, {g, 0, 0})), 1);
    EXPECT_EQ(Num(Call(F_DsGridGetSum, {g, 0, 0, 2, 1})), 2);
    Call(F_DsGridDestroy, {g});
    EXPECT_EQ(ErrorOf([&] { Call(F_DsGridShuffle, {g}); }), kNoStructure);
}

TEST_F(DsGridBuiltins, AbsurdCreateAndResizeRaiseErrors)
{
    // Creating a too-large grid raises an error naming the size. A too-large resize raises some
    // error and keeps the old width.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsGridCreate, {65536, 65536}); }), "Grid of 65536 x 65536 cells is too large");
    Val g = Call(F_DsGridCreate, {2, 2});
    EXPECT_NE(ErrorOf([&] { Call(F_DsGridResize, {g, 1e9, 1e9}); }), "<no error>");
    EXPECT_EQ(Num(Call(F_DsGridWidth, {g})), 2);
    Call(F_DsGridDestroy, {g});
}

}  // namespace
