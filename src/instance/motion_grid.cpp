#include "instance/motion_grid.h"

#include <cmath>
#include <cstring>
#include <vector>
#include "ds/ds_grid.h"
#include "ds/ds_pools.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/method_call.h"
#include "value/ref_string.h"

namespace {
std::vector<CGrid*> g_Grids;

CGrid* GridAt(int index)
{
    return (index >= 0 && static_cast<size_t>(index) < g_Grids.size()) ? g_Grids[static_cast<size_t>(index)] : nullptr;
}

// Whether a data-structure cell blocks: anything that is not the number 0.
bool Blocks(const RValue* value)
{
    switch (KIND_RValue(value)) {
    case VALUE_REAL: return value->val != 0.0 || std::isnan(value->val);
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return REAL_RValue(value) != 0.0;
    case VALUE_STRING: {
        bool failed = false;
        const char* text = StringText(value);
        const double d = text != nullptr ? ConvertStringToDouble(text, false, &failed) : 0.0;
        return text == nullptr || failed || d != 0.0 || std::isnan(d);
    }
    default: return true;
    }
}

// A script number as an index, truncated toward zero; -1 for what no index can be.
int TruncatedIndex(double d)
{
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int>(d) : -1;
}
}  // namespace

CGrid::CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells), m_vcells(vcells),
      m_pCells(nullptr), m_cellCount(hcells > 0 && vcells > 0 ? hcells * vcells : 0)
{
    if (m_cellCount > 0) m_pCells = new int32_t[static_cast<size_t>(m_cellCount)]();
}

CGrid::~CGrid() { delete[] m_pCells; }

int Motion_Grid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
{
    if (hcells > 0 && vcells > 0 && int64_t(hcells) * vcells > MOTION_GRID_MAX_CELLS) return -1;
    auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (g_Grids[i] == nullptr) {
            g_Grids[i] = grid;
            return static_cast<int>(i);
        }
    }
    g_Grids.push_back(grid);
    return static_cast<int>(g_Grids.size() - 1);
}

void Motion_Grid_Destroy(int index)
{
    if (CGrid* grid = GridAt(index)) {
        g_Grids[static_cast<size_t>(index)] = nullptr;
        delete grid;
    }
}

int Motion_Grid_GetCell(int index, int h, int v)
{
    const CGrid* grid = GridAt(index);
    if (grid == nullptr || h < 0 || v < 0 || h >= grid->m_hcells || v >= grid->m_vcells) return -1;
    return grid->m_pCells[h * grid->m_vcells + v];
}

void Motion_Grid_from_dsGrid(int index, int dsGrid, RValue* func)
{
    CGrid* grid = GridAt(index);
    int count = 0;
    CDS_Grid** grids = GetTheGrids(count);
    CDS_Grid* ds = (dsGrid >= 0 && dsGrid < count) ? grids[dsGrid] : nullptr;
    if (grid == nullptr || ds == nullptr) {
        VXErrorC("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (grid->m_hcells != ds->Width() || grid->m_vcells != ds->Height()) {
        VXErrorC("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    for (int v = 0; v < grid->m_vcells; ++v) {
        for (int h = 0; h < grid->m_hcells; ++h) {
            // A called method may destroy or resize either grid: both are looked up again for
            // every cell, and the copy ends when either is gone or the cell is.
            grids = GetTheGrids(count);
            ds = dsGrid < count ? grids[dsGrid] : nullptr;
            if (GridAt(index) != grid || ds == nullptr || !ds->Inside(h, v)) return;
            bool blocked;
            if (func != nullptr) {
                HeldRValue cell;
                COPY_RValue(&cell.value, ds->Cell(h, v));
                RValue args[3] = {cell.value, RealRValue(h), RealRValue(v)};
                HeldRValue result;
                Call_RValue(nullptr, &result.value, func, 3, args);
                blocked = BOOL_RValue(&result.value);
            } else {
                blocked = Blocks(ds->Cell(h, v));
            }
            grid->m_pCells[h * grid->m_vcells + v] = blocked ? -1 : 0;
        }
    }
}

void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int grid = TruncatedIndex(VXGetReal(args, 0));
    const int motionGrid = TruncatedIndex(VXGetReal(args, 1));
    RValue* func = argc > 2 ? VXGetMethod(args, 2, self, other) : nullptr;
    if (argc > 2 && func == nullptr) return;
    Motion_Grid_from_dsGrid(motionGrid, grid, func);
}

void FINALIZE_Motion_Grid()
{
    for (CGrid* grid : g_Grids) delete grid;
    g_Grids.clear();
    g_Grids.shrink_to_fit();
}
