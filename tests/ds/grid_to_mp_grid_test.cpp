// ds_grid_to_mp_grid: a data-structure grid copied into a motion-planning grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "ds/ds_call.h"
#include "ds/ds_grid.h"
#include "instance/motion_grid.h"
#include "value/object_base.h"
#include "value/script_ref.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Records each call to the method as "value@x,y/argc", in call order.
std::vector<std::string> g_seen;
// Test method: it blocks a cell when its value, truncated to int, is odd, and returns the answer
// as a bool.
void BlockOddValues(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_seen.push_back(std::to_string(static_cast<int>(args[0].val)) + "@" + std::to_string(static_cast<int>(args[1].val)) +
                     "," + std::to_string(static_cast<int>(args[2].val)) + "/" + std::to_string(argc));
    result.val = static_cast<int>(args[0].val) % 2 != 0 ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}

class DsGridToMpGrid : public DsTest {
protected:
    // Motion grids are finalized first, then the base frees the data structures.
    void TearDown() override
    {
        FINALIZE_Motion_Grid();
        DsTest::TearDown();
    }
    // Cells of the motion grid, row by row.
    static std::string Cells(int mp, int w, int h)
    {
        std::string out;
        for (int v = 0; v < h; ++v) {
            for (int x = 0; x < w; ++x) out += Motion_Grid_GetCell(mp, x, v) == -1 ? '#' : '.';
            out += '/';
        }
        return out;
    }
};

TEST_F(DsGridToMpGrid, CellsThatAreNotZeroBlock)
{
    Val g = Call(F_DsGridCreate, {4, 2});
    Val nan(std::nan(""));
    Val i32(testsupport::RawInt32(0));
    // Row 0 holds 0, 1, "0" and "x"; row 1 holds NaN, int32 0, undefined and −2.
    const Val values[] = {0, 1, "0", "x", nan, i32, Val(), -2};
    for (int i = 0; i < 8; ++i) Call(F_DsGridSet_debug, {g, i % 4, i / 4, values[i]});
    // The motion grid has the same 4×2 cell count as the data grid; the sizes must match.
    const int mp = Motion_Grid_Create(0, 0, 4, 2, 32, 32);
    Call(F_DsGridToMpGrid, {g, mp});
    // 0, the text 0 and int32 0 are free; 1, the text x, NaN, undefined and -2 block.
    EXPECT_EQ(Cells(mp, 4, 2), ".#.#/#.##/");
}

TEST_F(DsGridToMpGrid, AMethodDecidesRowByRow)
{
    Val g = Call(F_DsGridCreate, {2, 2});
    for (int i = 0; i < 4; ++i) Call(F_DsGridSet_debug, {g, i % 2, i / 2, i + 1});
    const int mp = Motion_Grid_Create(0, 0, 2, 2, 16, 16);
    RValue fn;
    SetUndefined(&fn);
    VXSetScriptRef(&fn);
    // Gives the script reference BlockOddValues as its C++ body, so the conversion calls it for
    // each cell.
    static_cast<CScriptRef*>(fn.pObj)->m_callCpp = BlockOddValues;
    g_seen.clear();
    Call(F_DsGridToMpGrid, {g, mp, Val(fn)});
    // The method gets three arguments (value, x, y) in row-major order. The odd values 1 and 3 sit
    // at x 0, so that column blocks.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"1@0,0/3", "2@1,0/3", "3@0,1/3", "4@1,1/3"}));
    EXPECT_EQ(Cells(mp, 2, 2), "#./#./");
    Val notCallable("no method");
    EXPECT_NE(ErrorOf([&] { Call(F_DsGridToMpGrid, {g, mp, notCallable}); }).find("is neither a method or a function"),
              std::string::npos);
    // The script reference is not owned by any Val, so it is freed by hand.
    VXObjectBase::Free(fn.pObj, false);
}

TEST_F(DsGridToMpGrid, BadGridsAndSizesRaise)
{
    Val g = Call(F_DsGridCreate, {3, 2});
    const int mp = Motion_Grid_Create(0, 0, 3, 2, 8, 8);
    // other is 2×3, the transpose of the data grid, so its cell counts per axis differ.
    const int other = Motion_Grid_Create(0, 0, 2, 3, 8, 8);
    const std::string invalid = "ds_grid_to_mp_grid :: Invalid source or destination grid";
    struct Case {
        Val grid, motion;
        std::string error;
    } const cases[] = {
        {g, mp + 5, invalid},
        {g, -1, invalid},
        {Num(g) + 1, mp, invalid},
        {std::nan(""), mp, invalid},
        {1e300, mp, invalid},
        {g, other, "ds_grid_to_mp_grid :: Error, grid sizes do not match"},
        {Val(Num(g) + 0.9), mp, "<no error>"},  // indices are truncated toward zero
    };
    // ErrorOf gives "<no error>" when nothing was raised. So the last case shows that g + 0.9
    // still names g.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(F_DsGridToMpGrid, {c.grid, c.motion}); }), c.error);
    Motion_Grid_Destroy(other);
    EXPECT_EQ(ErrorOf([&] { Call(F_DsGridToMpGrid, {g, other}); }), invalid) << "a destroyed motion grid";
    // After Motion_Grid_Destroy, the next create reuses the freed index.
    EXPECT_EQ(Motion_Grid_Create(0, 0, 1, 1, 8, 8), other) << "its slot is used again";
}

}  // namespace
