// Motion-planning grids: rasterising rectangles and instances, searching paths with and without
// diagonals against a breadth-first search of the test's own, copying to and from data-structure
// grids, and the grid built-ins on grids and paths that do not exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/motion_builtins.h"
#include "ds/ds_grid.h"
#include "instance/error_capture.h"
#include "instance/motion_grid.h"
#include "instance/motion_world.h"
#include "instance/path.h"

using namespace motiontest;

namespace {

// Cell width and height in pixels for the grids whose coordinates the tests compute by hand.
constexpr int kCell = 10;

class Grids : public MotionWorld {
protected:
    // Grids and paths are freed before the base teardown so that no grid or path slot carries into
    // the next test.
    void TearDown() override
    {
        FINALIZE_Motion_Grid();
        Path_Quit();
        MotionWorld::TearDown();
    }
    // Reads cell values with the column h outer and the row v inner, so a cell's place in the
    // result is h times the row count plus its row; for a 3 by 2 grid the order is (0,0), (0,1),
    // (1,0), (1,1), (2,0), (2,1).
    static std::vector<int> Cells(int grid, int h, int v)
    {
        std::vector<int> out;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < v; ++j) out.push_back(Motion_Grid_GetCell(grid, i, j));
        return out;
    }
};

// Shortest number of moves between two cells over free cells, or -1: orthogonal moves, plus
// (with diagonals) diagonal ones between two cells that are not blocked.
int BreadthFirst(const std::vector<std::vector<bool>>& blocked, int sh, int sv, int gh, int gv, bool diagonal)
{
    const int H = static_cast<int>(blocked.size()), V = static_cast<int>(blocked[0].size());
    // -1 marks a cell not reached yet; the start itself is never checked for being blocked, so
    // callers ask only about free starts.
    std::vector<std::vector<int>> dist(H, std::vector<int>(V, -1));
    std::deque<std::pair<int, int>> queue{{sh, sv}};
    dist[sh][sv] = 0;
    auto open = [&](int h, int v) { return h >= 0 && v >= 0 && h < H && v < V && !blocked[h][v]; };
    while (!queue.empty()) {
        const auto [h, v] = queue.front();
        queue.pop_front();
        for (int dh = -1; dh <= 1; ++dh) {
            for (int dv = -1; dv <= 1; ++dv) {
                if ((dh == 0 && dv == 0) || (!diagonal && dh != 0 && dv != 0)) continue;
                const int nh = h + dh, nv = v + dv;
                if (!open(nh, nv) || dist[nh][nv] >= 0) continue;
                // A diagonal move is skipped unless both orthogonal cells beside it are open; this
                // is the corner rule the grid's search is checked against.
                if (dh != 0 && dv != 0 && (!open(h + dh, v) || !open(h, v + dv))) continue;
                dist[nh][nv] = dist[h][v] + 1;
                queue.emplace_back(nh, nv);
            }
        }
    }
    // The goal's distance: 0 when goal and start share a cell, -1 when the goal is unreached.
    return dist[gh][gv];
}

TEST_F(Grids, RectanglesCoverTheCellsTheyTouch)
{
    // Three columns and two rows of 32 pixels, at the origin.
    const int g = Motion_Grid_Create(0, 0, 3, 2, 32, 32);
    Motion_Grid_AddRectangle(g, -5, 5, -1, 6);  // truncation puts -5 / 32 in column 0
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{-1, 0, 0, 0, 0, 0}));
    Motion_Grid_AddRectangle(g, -40, 0, -33, 0);  // last column -1: before the first
    Motion_Grid_AddRectangle(g, 500, 500, 700, 700);
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{-1, 0, 0, 0, 0, 0}));
    // With the corners sorted to x 33..90 and y 40..63, this covers columns 33/32 = 1 to 90/32 = 2
    // in row 1, so cells (1,1) and (2,1), at places 3 and 5.
    Motion_Grid_AddRectangle(g, 90, 40, 33, 63);  // corners in any order
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{-1, 0, 0, -1, 0, -1}));
    // x and y from 0 to 40 give columns and rows 0 and 1, clearing (0,0) and (1,1) but not (2,1).
    Motion_Grid_ClearRectangle(g, 0, 0, 40, 40);
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{0, 0, 0, 0, 0, -1}));
    Motion_Grid_AddCell(g, 0, 1);
    Motion_Grid_ClearCell(g, 2, 1);
    Motion_Grid_AddCell(g, 3, 0);  // outside: nothing
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{0, -1, 0, 0, 0, 0}));
    // Reading outside the grid gives -1, the same value as a blocked cell.
    EXPECT_EQ(Motion_Grid_GetCell(g, 3, 0), -1);
    Motion_Grid_ClearAll(g);
    EXPECT_EQ(Cells(g, 3, 2), std::vector<int>(6, 0));
}

TEST_F(Grids, InstancesBlockTheCellsOfTheirBox)
{
    const int g = Motion_Grid_Create(0, 0, 6, 6, 32, 32);
    CInstance* wall = Add(kWall, 100, 100);    // box 100..116: cell (3, 3) only
    CInstance* across = Add(kWall, 120, 20);   // 120..136 x 20..36: columns 3, 4 and rows 0, 1
    // The last argument is false for wall and true for across; here both mark exactly the cells
    // their boxes cover.
    Motion_Grid_AddInstance(g, wall, false);
    Motion_Grid_AddInstance(g, across, true);
    std::vector<int> expected(36, 0);
    // Expected places use the same h * 6 + v order as Cells.
    for (auto [h, v] : {std::pair{3, 3}, {3, 0}, {4, 0}, {3, 1}, {4, 1}}) expected[h * 6 + v] = -1;
    EXPECT_EQ(Cells(g, 6, 6), expected);
}

TEST_F(Grids, PathsMatchABreadthFirstSearch)
{
    // The seed is fixed, so every run draws the same 30 grids and point pairs and any failure
    // repeats.
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        // Sides run from 3 to 10 cells; the origin (5, -3) keeps pixel and cell coordinates apart.
        const int H = 3 + static_cast<int>(random() % 8), V = 3 + static_cast<int>(random() % 8);
        const int g = Motion_Grid_Create(5, -3, H, V, kCell, kCell);
        std::vector<std::vector<bool>> blocked(H, std::vector<bool>(V, false));
        for (int h = 0; h < H; ++h)
            for (int v = 0; v < V; ++v)
                if (random() % 10 < 3) blocked[h][v] = true, Motion_Grid_AddCell(g, h, v);
        for (int pair = 0; pair < 10; ++pair) {
            const int sh = static_cast<int>(random() % H), sv = static_cast<int>(random() % V);
            const int gh = static_cast<int>(random() % H), gv = static_cast<int>(random() % V);
            // The offsets inside the cell keep the start in cell (sh, sv); the goal's y lies on
            // the top edge of row gv, which must still count as row gv.
            const int sx = 5 + sh * kCell + 3, sy = -3 + sv * kCell + 7;
            const int gx = 5 + gh * kCell + 9, gy = -3 + gv * kCell;
            for (bool diagonal : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " pair " << pair << " diagonal " << diagonal);
                CPath path;
                const bool found = Motion_Grid_Path(g, &path, sx, sy, gx, gy, diagonal);
                // Whether a path exists depends only on the orthogonal search, even with
                // diagonals: a diagonal step needs both orthogonal cells beside it to be free, so
                // it never joins two regions that orthogonal steps cannot.
                const bool free = !blocked[sh][sv] && !blocked[gh][gv];
                const int straight = free ? BreadthFirst(blocked, sh, sv, gh, gv, false) : -1;
                ASSERT_EQ(found, straight >= 0);
                if (!found) {
                    // A fresh path stays empty when the search fails.
                    EXPECT_EQ(path.GetCount(), 0);
                    continue;
                }
                ASSERT_GE(path.GetCount(), 2);
                EXPECT_EQ(path.GetPoint(0).x, sx);
                EXPECT_EQ(path.GetPoint(path.GetCount() - 1).y, gy);
                EXPECT_FALSE(path.GetClosed());
                // Start and goal in one cell still give two points, but no move.
                const int moves = (sh == gh && sv == gv) ? 0 : path.GetCount() - 1;
                if (!diagonal) {
                    EXPECT_EQ(moves, straight);
                } else {
                    // With diagonals the search need not be the shortest: its move count must lie
                    // between the diagonal and the orthogonal breadth-first counts.
                    EXPECT_LE(moves, straight);
                    EXPECT_GE(moves, BreadthFirst(blocked, sh, sv, gh, gv, true));
                }
                // Every step goes to a neighbouring free cell and no diagonal cuts a blocked corner.
                int ph = sh, pv = sv;
                for (int i = 1; i < path.GetCount(); ++i) {
                    // Maps each point back to its cell with floor, undoing the (5, -3) origin.
                    const int h = static_cast<int>(std::floor((path.GetPoint(i).x - 5) / kCell));
                    const int v = static_cast<int>(std::floor((path.GetPoint(i).y + 3) / kCell));
                    ASSERT_FALSE(blocked[h][v]);
                    ASSERT_LE(std::abs(h - ph) + std::abs(v - pv), diagonal ? 2 : 1);
                    ASSERT_LE(std::abs(h - ph), 1);
                    ASSERT_LE(std::abs(v - pv), 1);
                    // A diagonal step must not pass a blocked orthogonal cell.
                    if (h != ph && v != pv) ASSERT_FALSE(blocked[h][pv] || blocked[ph][v]);
                    ph = h, pv = v;
                }
                // The search leaves only the free and blocked marks.
                for (int h = 0; h < H; ++h)
                    for (int v = 0; v < V; ++v) ASSERT_EQ(Motion_Grid_GetCell(g, h, v), blocked[h][v] ? -1 : 0);
            }
        }
        // Each round destroys its grid, so the next round works on a newly created one.
        Motion_Grid_Destroy(g);
    }
}

TEST_F(Grids, SearchesThatCannotStartTouchNothing)
{
    // Four by four cells of 10 pixels, with (2,2) blocked.
    const int g = Motion_Grid_Create(0, 0, 4, 4, kCell, kCell);
    Motion_Grid_AddCell(g, 2, 2);
    CPath path;
    // One point placed beforehand shows that a search which cannot start leaves the path as it
    // was.
    path.AddPoint(1, 2, 3);
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
    };
    // Start (25,25) and goal (21,29) both fall in cell (2,2); x -15 lies left of column 0, and y
    // 45 is row 4 of a grid whose rows run 0 to 3.
    const Case cases[] = {
        {"start blocked", 25, 25, 5, 5},
        {"goal blocked", 5, 5, 21, 29},
        {"start left of the grid", -15, 5, 5, 5},
        {"goal below the last row, where its index would wrap into the next column", 5, 5, 5, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Motion_Grid_Path(g, &path, c.x1, c.y1, c.x2, c.y2, true));
        EXPECT_EQ(path.GetCount(), 1);
    }
    // Start and goal in one cell: the two points.
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 1, 1, 8, 9, false));
    ASSERT_EQ(path.GetCount(), 2);
    EXPECT_EQ(path.GetPoint(1).x, 8.0f);
    // No cells, or no cell size: nothing to search.
    EXPECT_FALSE(Motion_Grid_Path(Motion_Grid_Create(0, 0, 0, 5, kCell, kCell), &path, 1, 1, 1, 1, false));
    // A grid with a cell width of 0 accepts the rectangle but still finds no path.
    const int flat = Motion_Grid_Create(0, 0, 3, 3, 0, kCell);
    Motion_Grid_AddRectangle(flat, 0, 0, 10, 10);
    EXPECT_FALSE(Motion_Grid_Path(flat, &path, 0, 0, 0, 0, false));
}

TEST_F(Grids, DiagonalsGoAroundABlockedCorner)
{
    // . #
    // # .   only the two orthogonal cells of the corner are blocked: no way through.
    const int g = Motion_Grid_Create(0, 0, 2, 2, kCell, kCell);
    // Cells (1,0) and (0,1) are the two orthogonal neighbours between (0,0) and (1,1).
    Motion_Grid_AddCell(g, 1, 0);
    Motion_Grid_AddCell(g, 0, 1);
    CPath path;
    EXPECT_FALSE(Motion_Grid_Path(g, &path, 5, 5, 15, 15, true));
    Motion_Grid_ClearCell(g, 0, 1);
    // With (0,1) free, the path runs (0,0), (0,1), (1,1), and its middle point is the centre of
    // cell (0,1), (5, 15).
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 5, 5, 15, 15, true));
    EXPECT_EQ(path.GetCount(), 3);  // around, by (0, 1)
    EXPECT_EQ(path.GetPoint(1).x, 5.0f);
    EXPECT_EQ(path.GetPoint(1).y, 15.0f);
}

TEST_F(Grids, CopiesToAndFromDataStructureGrids)
{
    // Cells (2,0) and (0,1) are blocked; ds is a matching 3 by 2 data-structure grid and other a
    // mismatched 2 by 2.
    const int g = Motion_Grid_Create(0, 0, 3, 2, kCell, kCell);
    Motion_Grid_AddCell(g, 2, 0);
    Motion_Grid_AddCell(g, 0, 1);
    const dstest::Val ds = dstest::Call(F_DsGridCreate, {3, 2});
    const dstest::Val other = dstest::Call(F_DsGridCreate, {2, 2});
    builtintest::CallArgs(F_MpGrid_to_DSGrid, {g, ds});
    int count = 0;
    // The data-structure grid is found by the handle's value; blocked cells arrive as -1 and free
    // ones as 0.
    CDS_Grid* cells = GetTheGrids(count)[static_cast<int>(ds.v.val)];
    EXPECT_EQ(cells->Cell(2, 0)->val, -1.0);
    EXPECT_EQ(cells->Cell(0, 1)->val, -1.0);
    EXPECT_EQ(cells->Cell(1, 1)->val, 0.0);

    Motion_Grid_ClearAll(g);
    // Copying back restores the two blocked cells, at places 1 and 4 of Cells.
    Motion_Grid_from_dsGrid(g, static_cast<int>(ds.v.val), nullptr);
    EXPECT_EQ(Cells(g, 3, 2), (std::vector<int>{0, -1, 0, 0, -1, 0}));

    ErrorCapture errors;
    // A size mismatch, and a grid handle past the created ones, each raise their own message,
    // which errors captures in order.
    builtintest::CallArgs(F_MpGrid_to_DSGrid, {g, other});
    builtintest::CallArgs(F_MpGrid_to_DSGrid, {g + 5, ds});
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                                           "Invalid source or destination grid"}));
    // Frees the two data-structure grids so no handles carry into later tests.
    FreeAllDataStructures();
}

TEST_F(Grids, BuiltInsOnMissingGridsAndPaths)
{
    // Handles count from 0, and destroying 0 frees its slot for the next create.
    const dstest::Val first = builtintest::CallArgs(F_MpGridCreate, {0, 0, 2, 2, 8, 8});
    const dstest::Val second = builtintest::CallArgs(F_MpGridCreate, {0, 0, 2, 2, 8, 8});
    EXPECT_EQ(first.v.val, 0.0);
    EXPECT_EQ(second.v.val, 1.0);
    builtintest::CallArgs(F_MpGridDestroy, {0});
    EXPECT_EQ(builtintest::CallArgs(F_MpGridCreate, {0, 0, 2, 2, 8, 8}).v.val, 0.0);  // the freed slot
    // On grid 7, which was never created, adding a cell does nothing and reading gives -1.
    builtintest::CallArgs(F_MpGridAddCell, {7, 0, 0});
    EXPECT_EQ(builtintest::CallArgs(F_MpGridGetCell, {7, 0, 0}).v.val, -1.0);
    // Column 2 lies past a two-column grid and reads -1; cell (1,1) is free.
    EXPECT_EQ(builtintest::CallArgs(F_MpGridGetCell, {1, 2, 0}).v.val, -1.0);
    EXPECT_EQ(builtintest::CallArgs(F_MpGridGetCell, {1, 1, 1}).v.val, 0.0);

    const int path = Path_Add();
    // With 8-pixel cells, (1,1) and (12,12) fall in the free cells (0,0) and (1,1) of grid 1, so a
    // path is found; grid 9 does not exist, and that call gives 0.
    EXPECT_EQ(builtintest::CallArgs(F_MpGridPath, {1, path, 1, 1, 12, 12, true}).v.val, 1.0);
    EXPECT_EQ(builtintest::CallArgs(F_MpGridPath, {9, path, 1, 1, 12, 12, true}).v.val, 0.0);
    ErrorCapture errors;
    // A path index with no path behind it gives undefined and raises one error.
    EXPECT_TRUE(builtintest::CallArgs(F_MpGridPath, {1, path + 1, 1, 1, 12, 12, true}).IsUndefined());
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Trying to assign to a non-existing path."});
}

}  // namespace
