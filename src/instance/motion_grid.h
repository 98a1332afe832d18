// Motion-planning grids: a lattice of cells over the room, each free (0) or blocked (-1),
// addressed by index in one table. Cell (h, v) is element h x vcells + v (column-major).
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;

class CGrid {
public:
    CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_hcells;
    int32_t m_vcells;
    int32_t* m_pCells;
    int32_t m_cellCount;
};

// Most cells a grid may have; larger grids are refused rather than allocated.
constexpr int64_t MOTION_GRID_MAX_CELLS = int64_t(1) << 28;

// A new grid with every cell free in the first empty slot of the table (a slot appended when
// none is empty); its index, or -1 when the grid would be too large.
int Motion_Grid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
// Empties the slot; a bad index does nothing.
void Motion_Grid_Destroy(int index);
// The cell's value; -1 for a bad grid or a cell outside it.
int Motion_Grid_GetCell(int index, int h, int v);
// Copies a data-structure grid of the same size into the motion grid: without func a cell is
// blocked where the grid cell is not 0 as a number (NaN and values that are no number block);
// with func, called as func(value, h, v) row by row, where its result is true.
void Motion_Grid_from_dsGrid(int index, int dsGrid, RValue* func);
// "ds_grid_to_mp_grid"(grid, motion grid[, func]): Motion_Grid_from_dsGrid with both indices
// truncated toward zero; a func that is no method or function raises its error.
void F_DsGridToMpGrid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Shut-down: destroys every grid and frees the table.
void FINALIZE_Motion_Grid();
