// Motion-planning grids: a lattice of cells over the room, each free (0) or blocked (-1),
// addressed by index in one table. Cell (h, v) is element h x vcells + v (column-major).
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class CPath;

class CGrid {
public:
    CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Blocks the cells the instance's box covers (precise: only those its shape touches).
    void AddInstance(CInstance* inst, bool precise);
    // Breadth-first search from the cell of (x1, y1) to that of (x2, y2), with diagonal moves
    // that never cut a blocked corner when allowed; on success the path holds the start, the
    // centres of the cells between and the goal. The grid keeps only its free and blocked marks.
    bool FindPath(CPath* path, int x1, int y1, int x2, int y2, bool allowDiagonal);
    // Grows the search queue shared by every search.
    static void ReallocQueue();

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
void Motion_Grid_ClearAll(int index);
void Motion_Grid_ClearCell(int index, int h, int v);
void Motion_Grid_AddCell(int index, int h, int v);
// Block or free every cell a rectangle in room coordinates touches (corners in any order).
void Motion_Grid_AddRectangle(int index, int x1, int y1, int x2, int y2);
void Motion_Grid_ClearRectangle(int index, int x1, int y1, int x2, int y2);
void Motion_Grid_AddInstance(int index, CInstance* inst, bool precise);
bool Motion_Grid_Path(int index, CPath* path, int x1, int y1, int x2, int y2, bool allowDiagonal);
// Each cell as a filled rectangle: red when blocked, green when free.
void Motion_Grid_Draw(int index);
// Copies the cells (-1 or 0) into a data-structure grid of the same size; a bad grid or a size
// that differs is a script error.
void Motion_Grid_to_dsGrid(int index, int dsGrid);
// Copies a data-structure grid of the same size into the motion grid: without func a cell is
// blocked where the grid cell is not 0 as a number (NaN and values that are no number block);
// with func, called as func(value, h, v) row by row, where its result is true.
void Motion_Grid_from_dsGrid(int index, int dsGrid, RValue* func);
// "ds_grid_to_mp_grid"(grid, motion grid[, func]): Motion_Grid_from_dsGrid with both indices
// truncated toward zero; a func that is no method or function raises its error.
void F_DsGridToMpGrid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Shut-down: destroys every grid and frees the table.
void FINALIZE_Motion_Grid();

// Motion grids in use, the highest such index (-1 when none) and the table's length.
int CountMpGridEntries(int* maxIndex, int* allocated);
