// Grids: two-dimensional arrays of script values addressed by column x and row y.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_cells.h"
#include "ds/ds_native.h"
#include "value/rvalue.h"

class VXRValue;

// Operation codes of the cell, region, disk and grid operations.
enum : int { DS_GRID_OP_SET = 1, DS_GRID_OP_ADD = 2, DS_GRID_OP_MULTIPLY = 3 };

// Most cells a grid may have; larger sizes are refused rather than allocated.
constexpr int64_t DS_GRID_MAX_CELLS = int64_t(1) << 28;

class CDS_Grid : public DS_CellHolder<CDS_Grid, DS_KIND_GRID> {
public:
    CDS_Grid(int width, int height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Every cell released, then width x height cells of real 0 (none when either is below 1).
    // False, grid unchanged, when width x height (in 64 bits) exceeds DS_GRID_MAX_CELLS.
    bool SetSize(int width, int height);
    bool Resize(int width, int height);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue* value);
    // Stores a copy without a bounds check (callers check).
    void Set(int x, int y, const RValue* value);
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height && m_pCells; }
    RValue* Cell(int x, int y) const { return &m_pCells[x + int64_t(y) * m_width]; }
    // The cell or null outside the grid.
    RValue* Get(int x, int y) const { return Inside(x, y) ? Cell(x, y) : nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The cells that exist: none when either size is below 1, however large the other.
    int64_t CellCount() const { return m_pCells ? int64_t(m_width) * m_height : 0; }

    // Out of range: prints the writing message naming handle and changes nothing.
    void Cell_Operation(int handle, int op, int x, int y, const RValue* value);
    void Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value);
    void Disk_Operation(int op, double xm, double ym, double r, const RValue* value);
    void Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos);
    static void DoOperation(int op, RValue* cell, const RValue* operand);

    void Get_Sum(RValue& result, int x1, int y1, int x2, int y2) const;
    void Get_Max(RValue& result, int x1, int y1, int x2, int y2) const;
    void Get_Min(RValue& result, int x1, int y1, int x2, int y2) const;
    void Get_Mean(RValue& result, int x1, int y1, int x2, int y2) const;
    void Get_Disk_Sum(RValue& result, double xm, double ym, double r) const;
    void Get_Disk_Max(RValue& result, double xm, double ym, double r) const;
    void Get_Disk_Min(RValue& result, double xm, double ym, double r) const;
    void Get_Disk_Mean(RValue& result, double xm, double ym, double r) const;
    void Value_Exists(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const;
    void Value_X(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const;
    void Value_Y(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const;
    void Value_Disk_Exists(RValue& result, double xm, double ym, double r, const RValue* value) const;
    void Value_Disk_X(RValue& result, double xm, double ym, double r, const RValue* value) const;
    void Value_Disk_Y(RValue& result, double xm, double ym, double r, const RValue* value) const;

    // Reorders whole rows by the values of one column; direction +1 or -1.
    void Sort(int column, int direction);
    // width x height x 8 swaps of two cells drawn from the runner's generator (repeatable by seed).
    void Shuffle();
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);
    // Calls f(cells, count) on the cells, which lie row by row (the collector hooks' walk).
    template <typename F> void ForLiveCells(F&& f) const { f(m_pCells, CellCount()); }
private:
    template <typename F> void ForRegion(int x1, int y1, int x2, int y2, F&& f) const;
    template <typename F> void ForDisk(double xm, double ym, double r, F&& f) const;
    void FreeCells();
    RValue* m_pCells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Entries for compiled game code. create: the handle, or -1 after the error for a size too
// large. set and get check the handle (the handle error) and the cell on every call; the
// out-of-range messages are printed in debug mode only. get returns its result argument,
// undefined outside the grid.
int VXQSL_ds_grid_create(int width, int height);
void VXQSL_ds_grid_set(int grid, int x, int y, const VXRValue& value);
VXRValue& VXQSL_ds_grid_get(VXRValue& result, int grid, int x, int y);
DS_NATIVE(F_DsGridCreate);
DS_NATIVE(F_DsGridDestroy);
DS_NATIVE(F_DsGridCopy);
DS_NATIVE(F_DsGridResize);
DS_NATIVE(F_DsGridWidth);
DS_NATIVE(F_DsGridHeight);
DS_NATIVE(F_DsGridClear);
// ds_grid_set and ds_grid_get: the debug forms print a console message for a cell outside the
// grid; the release forms check the same (handle and cell) silently.
DS_NATIVE(F_DsGridSet_debug);
DS_NATIVE(F_DsGridGet_debug);
DS_NATIVE(F_DsGridSet_release);
DS_NATIVE(F_DsGridGet_release);
DS_NATIVE(F_DsGridSetPre);
DS_NATIVE(F_DsGridSetPost);
DS_NATIVE(F_DsGridAdd);
DS_NATIVE(F_DsGridMultiply);
DS_NATIVE(F_DsGridSetRegion);
DS_NATIVE(F_DsGridAddRegion);
DS_NATIVE(F_DsGridMultiplyRegion);
DS_NATIVE(F_DsGridSetDisk);
DS_NATIVE(F_DsGridAddDisk);
DS_NATIVE(F_DsGridMultiplyDisk);
DS_NATIVE(F_DsGridSetGridRegion);
DS_NATIVE(F_DsGridAddGridRegion);
DS_NATIVE(F_DsGridMultiplyGridRegion);
DS_NATIVE(F_DsGridGetSum);
DS_NATIVE(F_DsGridGetMax);
DS_NATIVE(F_DsGridGetMin);
DS_NATIVE(F_DsGridGetMean);
DS_NATIVE(F_DsGridGetDiskSum);
DS_NATIVE(F_DsGridGetDiskMax);
DS_NATIVE(F_DsGridGetDiskMin);
DS_NATIVE(F_DsGridGetDiskMean);
DS_NATIVE(F_DsGridValueExists);
DS_NATIVE(F_DsGridValueX);
DS_NATIVE(F_DsGridValueY);
DS_NATIVE(F_DsGridValueDiskExists);
DS_NATIVE(F_DsGridValueDiskX);
DS_NATIVE(F_DsGridValueDiskY);
DS_NATIVE(F_DsGridSort);
DS_NATIVE(F_DsGridShuffle);
DS_NATIVE(F_DsGridWrite);
DS_NATIVE(F_DsGridRead);
