/*
 * Implements the grid structure behind the ds_grid built-ins: a width by height block of script
 * values stored row after row (cell x,y at x + y*width), with whole-cell, rectangle, disk and
 * grid-to-grid operations, statistics, searches, sorting, shuffling and text serialisation.
 * Rectangles and disks are walked by ForRegion and ForDisk, which clamp to the grid, visit columns
 * outer and rows inner, and stop as soon as the callback returns false. Every write that may store
 * a collectable value first makes the collection proxy and holds a DS_ProxyContext, so the write
 * barrier sees the proxy as owner. The built-ins resolve handles through the grid pool and forward
 * to the members.
 */
#include "ds/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include "ds/ds_pools.h"
#include "ds/ds_proxy.h"
#include "ds/ds_text.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"
#include "script/arg_getters.h"
#include "script/debug_mode.h"
#include "value/compare.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace {

// Base number given to DS_CurrentHeader when writing and to DS_ValueVersion when reading, so a
// grid record is recognised by its header.
constexpr int32_t kGridBase = 600;

// Overwrites without releasing the old content; callers that may hold a string or object call
// FREE_RValue first.
void SetReal(RValue* v, double d) { v->val = d; v->flags = 0; v->kind = VALUE_REAL; }

bool IsString(const RValue* v) { return KIND_RValue(v) == VALUE_STRING; }
bool IsObject(const RValue* v) { return KIND_RValue(v) == VALUE_OBJECT; }
// Reals are read directly; every other kind goes through REAL_RValue_Ex.
double Number(const RValue* v) { return KIND_RValue(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

// Clamped inclusive bounds, or false when the selection is empty.
bool ClampRange(int a, int b, int size, int& lo, int& hi)
{
    // Corners may come in either order. Example: a=7, b=2, size=5 gives lo=2, hi=4; a=-3, b=-1
    // gives lo=0, hi=-1 and so false.
    lo = std::max(std::min(a, b), 0);
    hi = std::min(std::max(a, b), size - 1);
    return lo <= hi;
}

// Bounding box of a disk clamped to the grid, computed in doubles so that no centre or radius
// overflows an int.
bool DiskRange(double m, double r, int size, int& lo, int& hi)
{
    // Example: m=2.5, r=1, size=10 gives a=floor(1.5)=1 and b=ceil(3.5)=4. A NaN centre or radius
    // makes a NaN, and the negated comparison below then rejects it.
    const double a = std::max(std::floor(m - r), 0.0);
    const double b = std::min(std::ceil(m + r), double(size) - 1);
    if (!(a <= b)) return false;
    // Both bounds now lie in [0, size-1], so the conversions cannot overflow.
    lo = static_cast<int>(a);
    hi = static_cast<int>(b);
    return true;
}

}  // namespace

CDS_Grid::CDS_Grid(int width, int height)
{
    // Refused sizes leave an empty 0 by 0 grid with no cells rather than a half-built one.
    if (!SetSize(width, height)) SetSize(0, 0);
}

CDS_Grid::~CDS_Grid()
{
    // FreeCells needs the current sizes to count the cells it releases, so the sizes are reset
    // only afterwards.
    FreeCells();
    m_width = m_height = 0;
    DetachProxy();
}

void CDS_Grid::FreeCells()
{
    if (m_pCells) {
        const int64_t n = CellCount();
        for (int64_t i = 0; i < n; ++i) FREE_RValue(&m_pCells[i]);
        std::free(m_pCells);
        m_pCells = nullptr;
    }
}

bool CDS_Grid::SetSize(int width, int height)
{
    // A width or height below 1 gives no block, but the given sizes are still stored, so a grid
    // can report negative or zero sizes with m_pCells null.
    const bool cells = width >= 1 && height >= 1;
    const int64_t n = cells ? int64_t(width) * height : 0;
    // On refusal nothing has changed: the old cells and sizes stay.
    if (n > DS_GRID_MAX_CELLS) return false;
    RValue* grown = nullptr;
    if (cells) {
        // The new block is allocated before the old one is released, so an allocation failure also
        // leaves the grid intact.
        grown = static_cast<RValue*>(std::calloc(static_cast<size_t>(n), sizeof(RValue)));
        if (grown == nullptr) return false;
    }
    FreeCells();
    m_pCells = grown;  // calloc: every cell the real 0
    m_width = width;
    m_height = height;
    return true;
}

bool CDS_Grid::Resize(int width, int height)
{
    // The old block is detached first so that SetSize's FreeCells leaves it alone; on refusal it
    // is put back untouched.
    RValue* old = m_pCells;
    const int ow = m_width, oh = m_height;
    m_pCells = nullptr;
    if (!SetSize(width, height)) {
        m_pCells = old;
        return false;
    }
    if (old) {
        // Only the overlap survives. Example: 4x3 resized to 2x5 copies x 0..1, y 0..2; the other
        // new cells stay the real 0.
        const int cw = std::min(ow, width), ch = std::min(oh, height);
        for (int x = 0; x < cw; ++x)
            for (int y = 0; y < ch; ++y) Set(x, y, &old[x + int64_t(y) * ow]);
        const int64_t n = int64_t(ow) * oh;
        // Every old cell is released afterwards, including the copied ones, since Set made copies
        // of them.
        for (int64_t i = 0; i < n; ++i) FREE_RValue(&old[i]);
        std::free(old);
    }
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    // Copying onto itself or from null does nothing; a size refusal also leaves this grid as it
    // was.
    if (source == this || source == nullptr) return;
    if (!SetSize(source->m_width, source->m_height)) return;
    // Sizes below 1 leave no cells to copy.
    if (!m_pCells) return;
    CopyFrom(*source, m_pCells, source->m_pCells, CellCount());
}

void CDS_Grid::Clear(const RValue* value)
{
    // The proxy goes first; Set makes a new one if the fill value needs it, so a fill with plain
    // values leaves none.
    DetachProxy();
    if (!m_pCells) return;
    for (int x = 0; x < m_width; ++x)
        for (int y = 0; y < m_height; ++y) Set(x, y, value);
}

void CDS_Grid::Set(int x, int y, const RValue* value)
{
    Store(Cell(x, y), value);
}

// Callers must already hold the proxy context, because the cell is written directly with
// COPY_RValue. An unknown op leaves the cell unchanged.
void CDS_Grid::DoOperation(int op, RValue* cell, const RValue* operand)
{
    switch (op) {
    case DS_GRID_OP_SET:
        COPY_RValue(cell, operand);
        return;
    case DS_GRID_OP_ADD:
        // Two strings are joined into a 1024-byte buffer, so a longer result is cut to 1023
        // characters; missing text counts as empty.
        if (IsString(cell) && IsString(operand)) {
            char joined[1024];
            const char* a = StringText(cell);
            const char* b = StringText(operand);
            std::snprintf(joined, sizeof joined, "%s%s", a ? a : "", b ? b : "");
            // The cell is released and emptied first so VXCreateString writes into a value that
            // holds nothing.
            FREE_RValue(cell);
            SetUndefined(cell);
            VXCreateString(cell, joined);
            return;
        }
        // Any other pairing that involves a string or object acts as set: cell "a" add 5 leaves 5
        // in the cell.
        if (IsString(cell) || IsObject(cell) || IsString(operand) || IsObject(operand)) {
            COPY_RValue(cell, operand);
            return;
        }
        {
            // Two numbers add, each read through Number: 2 add 3 leaves the real 5.
            const double sum = Number(cell) + Number(operand);
            FREE_RValue(cell);
            SetReal(cell, sum);
        }
        return;
    case DS_GRID_OP_MULTIPLY:
        // A string on either side leaves the cell unchanged; objects are not excluded and are read
        // through Number.
        if (IsString(cell) || IsString(operand)) return;
        {
            const double product = Number(cell) * Number(operand);
            FREE_RValue(cell);
            SetReal(cell, product);
        }
        return;
    default:
        return;
    }
}

template <typename F>
void CDS_Grid::ForRegion(int x1, int y1, int x2, int y2, F&& f) const
{
    int x0, xe, y0, ye;
    // Nothing is visited when the grid has no cells or either clamped range is empty; corners may
    // be given in any order.
    if (!m_pCells || !ClampRange(x1, x2, m_width, x0, xe) || !ClampRange(y1, y2, m_height, y0, ye)) return;
    for (int x = x0; x <= xe; ++x)
        for (int y = y0; y <= ye; ++y)
            if (!f(x, y)) return;
}

template <typename F>
void CDS_Grid::ForDisk(double xm, double ym, double r, F&& f) const
{
    int xs, xe, ys, ye;
    if (!m_pCells || !DiskRange(xm, r, m_width, xs, xe) || !DiskRange(ym, r, m_height, ys, ye)) return;
    // A cell belongs to the disk when its integer position lies within r of the centre. Example:
    // xm=1, ym=1, r=1 visits five cells: the centre and its four neighbours.
    const double r2 = r * r;
    for (int x = xs; x <= xe; ++x)
        for (int y = ys; y <= ye; ++y) {
            const double dx = x - xm, dy = y - ym;
            if (dx * dx + dy * dy <= r2 && !f(x, y)) return;
        }
}

void CDS_Grid::Cell_Operation(int handle, int op, int x, int y, const RValue* value)
{
    // An out-of-range write is reported with the handle and sizes and otherwise ignored.
    if (!Inside(x, y)) {
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y, m_width, m_height);
        return;
    }
    // The proxy is made before the context is opened so the write barrier sees it as owner.
    if (NeedsCollectionProxy(value)) MakeProxy();
    DS_ProxyContext owner(m_pProxy);
    DoOperation(op, Cell(x, y), value);
}

void CDS_Grid::Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value)
{
    // Without cells nothing will be written, so no proxy is made.
    if (m_pCells && NeedsCollectionProxy(value)) MakeProxy();
    DS_ProxyContext owner(m_pProxy);
    ForRegion(x1, y1, x2, y2, [&](int x, int y) { DoOperation(op, Cell(x, y), value); return true; });
}

void CDS_Grid::Disk_Operation(int op, double xm, double ym, double r, const RValue* value)
{
    if (m_pCells && NeedsCollectionProxy(value)) MakeProxy();
    DS_ProxyContext owner(m_pProxy);
    ForDisk(xm, ym, r, [&](int x, int y) { DoOperation(op, Cell(x, y), value); return true; });
}

void CDS_Grid::Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos)
{
    // Copies or combines the source rectangle so its top-left lands at (xpos, ypos) here. A
    // negative position skips source columns: x 0..3 at xpos=-2 gives sx0=2, ox=-2, so source 2..3
    // lands at 0..1. Overhang is clipped: x 0..9 at xpos=3 in a width-5 grid cuts sxe to 1, so
    // source 0..1 lands at 3..4.
    if (source == nullptr || !source->m_pCells || !m_pCells) return;
    // 64-bit arithmetic: corners and positions come from scripts and may be extreme.
    int64_t sx0 = std::max(std::min(x1, x2), 0) - int64_t(std::min(xpos, 0));
    int64_t sxe = std::min(std::max(x1, x2), source->m_width - 1);
    const int64_t dx0 = std::max(xpos, 0);
    if ((dx0 - sx0) + sxe >= m_width) sxe = m_width - 1 - dx0 + sx0;
    int64_t sy0 = std::max(std::min(y1, y2), 0) - int64_t(std::min(ypos, 0));
    int64_t sye = std::min(std::max(y1, y2), source->m_height - 1);
    const int64_t dy0 = std::max(ypos, 0);
    if ((dy0 - sy0) + sye >= m_height) sye = m_height - 1 - dy0 + sy0;
    if (sx0 > sxe || sy0 > sye) return;
    const int64_t ox = dx0 - sx0, oy = dy0 - sy0;
    // Like memmove: when the destination lies at or before the source, the walk runs upwards,
    // otherwise downwards, so a grid combined with itself reads every overlapping source cell
    // before it is overwritten.
    const bool colsUp = dx0 <= sx0, rowsUp = dy0 <= sy0;
    // The source's proxy says it may hold values that need one here too.
    if (source->m_pProxy != nullptr) MakeProxy();
    DS_ProxyContext owner(m_pProxy);
    for (int64_t i = 0; i <= sxe - sx0; ++i) {
        const int64_t sx = colsUp ? sx0 + i : sxe - i;
        for (int64_t j = 0; j <= sye - sy0; ++j) {
            const int64_t sy = rowsUp ? sy0 + j : sye - j;
            const int64_t dx = sx + ox, dy = sy + oy;
            // A second guard on the computed indices, so no read or write leaves either grid even
            // for extreme inputs.
            if (sx < 0 || sy < 0 || sx >= source->m_width || sy >= source->m_height) continue;
            if (dx < 0 || dy < 0 || dx >= m_width || dy >= m_height) continue;
            DoOperation(op, Cell(int(dx), int(dy)), source->Cell(int(sx), int(sy)));
        }
    }
}

void CDS_Grid::Get_Sum(RValue& result, int x1, int y1, int x2, int y2) const
{
    // Every cell in the region is read through VXGetReal, unlike the mean and disk sum, which
    // count only real cells; an empty region gives 0.
    SetReal(&result, 0);
    double sum = 0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) { sum += VXGetReal(Cell(x, y), 0); return true; });
    result.val = sum;
}

void CDS_Grid::Get_Mean(RValue& result, int x1, int y1, int x2, int y2) const
{
    double sum = 0;
    int n = 0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        const RValue* c = Cell(x, y);
        // Only real cells count. Example: cells 2, "a", 4 give a mean of 3; no real cell gives 0.
        if (c->kind == VALUE_REAL) { sum += c->val; ++n; }
        return true;
    });
    SetReal(&result, n ? sum / n : 0);
}

void CDS_Grid::Get_Disk_Sum(RValue& result, double xm, double ym, double r) const
{
    double sum = 0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        const RValue* c = Cell(x, y);
        // Non-real cells are skipped; an empty disk gives 0.
        if (c->kind == VALUE_REAL) sum += c->val;
        return true;
    });
    SetReal(&result, sum);
}

void CDS_Grid::Get_Disk_Mean(RValue& result, double xm, double ym, double r) const
{
    double sum = 0;
    int n = 0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        const RValue* c = Cell(x, y);
        if (c->kind == VALUE_REAL) { sum += c->val; ++n; }
        return true;
    });
    SetReal(&result, n ? sum / n : 0);
}

namespace {
// Running maximum (sign +1) or minimum (sign -1): a later cell wins only when strictly beyond.
struct Extreme {
    // Visited in walk order, so the first extreme cell by column then row is kept; comparisons use
    // VXCompareVal with theprec.
    int sign;
    const RValue* best = nullptr;
    bool operator()(const RValue* c)
    {
        if (best == nullptr) best = c;
        else {
            const int cmp = VXCompareVal(*best, *c, theprec, false);
            if ((sign > 0 && cmp < 0) || (sign < 0 && cmp > 0)) best = c;
        }
        return true;
    }
    // An empty region or disk leaves result untouched.
    void Into(RValue& result) const { if (best) COPY_RValue(&result, best); }
};
}  // namespace

void CDS_Grid::Get_Max(RValue& result, int x1, int y1, int x2, int y2) const
{
    Extreme e{1};
    ForRegion(x1, y1, x2, y2, [&](int x, int y) { return e(Cell(x, y)); });
    e.Into(result);
}

void CDS_Grid::Get_Min(RValue& result, int x1, int y1, int x2, int y2) const
{
    Extreme e{-1};
    ForRegion(x1, y1, x2, y2, [&](int x, int y) { return e(Cell(x, y)); });
    e.Into(result);
}

void CDS_Grid::Get_Disk_Max(RValue& result, double xm, double ym, double r) const
{
    Extreme e{1};
    ForDisk(xm, ym, r, [&](int x, int y) { return e(Cell(x, y)); });
    e.Into(result);
}

void CDS_Grid::Get_Disk_Min(RValue& result, double xm, double ym, double r) const
{
    Extreme e{-1};
    ForDisk(xm, ym, r, [&](int x, int y) { return e(Cell(x, y)); });
    e.Into(result);
}

void CDS_Grid::Value_Exists(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const
{
    // Released and set to 0 first; the first equal cell sets 1 and stops the walk.
    FREE_RValue(&result);
    SetReal(&result, 0);
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = 1;
        return false;
    });
}

void CDS_Grid::Value_X(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const
{
    FREE_RValue(&result);
    // -1 when no cell equals value; otherwise the x of the first match in column-then-row order.
    SetReal(&result, -1);
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = x;
        return false;
    });
}

void CDS_Grid::Value_Y(RValue& result, int x1, int y1, int x2, int y2, const RValue* value) const
{
    FREE_RValue(&result);
    // -1 when no cell equals value; otherwise the y of the first match, so the same cell as
    // Value_X reports.
    SetReal(&result, -1);
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = y;
        return false;
    });
}

void CDS_Grid::Value_Disk_Exists(RValue& result, double xm, double ym, double r, const RValue* value) const
{
    FREE_RValue(&result);
    // Same as Value_Exists, over the cells of the disk.
    SetReal(&result, 0);
    ForDisk(xm, ym, r, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = 1;
        return false;
    });
}

void CDS_Grid::Value_Disk_X(RValue& result, double xm, double ym, double r, const RValue* value) const
{
    FREE_RValue(&result);
    // -1 when no cell of the disk matches; otherwise x of the first match in walk order.
    SetReal(&result, -1);
    ForDisk(xm, ym, r, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = x;
        return false;
    });
}

void CDS_Grid::Value_Disk_Y(RValue& result, double xm, double ym, double r, const RValue* value) const
{
    FREE_RValue(&result);
    // -1 when no cell of the disk matches; otherwise y of the first match in walk order.
    SetReal(&result, -1);
    ForDisk(xm, ym, r, [&](int x, int y) {
        if (VXCompareVal(*Cell(x, y), *value, theprec, false) != 0) return true;
        result.val = y;
        return false;
    });
}

void CDS_Grid::Sort(int column, int direction)
{
    // Rows are reordered by the values in one column; direction 1 sorts ascending, -1 descending
    // by flipping the comparison's sign. std::sort is not stable, so rows with equal keys may
    // change order.
    if (!m_pCells || column < 0 || column >= m_width) return;
    std::vector<int> rows(static_cast<size_t>(m_height));
    for (int i = 0; i < m_height; ++i) rows[i] = i;
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        return VXCompareVal(*Cell(column, a), *Cell(column, b), theprec, false) * direction < 0;
    });
    // Rows move bitwise through one copy of the cells; no value is copied or released.
    const size_t rowBytes = static_cast<size_t>(m_width) * sizeof(RValue);
    std::vector<RValue> old(m_pCells, m_pCells + int64_t(m_width) * m_height);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(&m_pCells[int64_t(y) * m_width], &old[int64_t(rows[y]) * m_width], rowBytes);
}

void CDS_Grid::Shuffle()
{
    // A grid made with two negative sizes has a positive product but no cells.
    if (m_pCells == nullptr || m_width < 1 || m_height < 1) return;
    // Eight random swaps per cell: a 4x3 grid gets 96; pairs that pick the same cell are skipped.
    const int64_t rounds = int64_t(m_width) * m_height * 8;
    for (int64_t k = 0; k < rounds; ++k) {
        const int x1 = VXRandom(m_width);
        const int x2 = VXRandom(m_width);
        const int y1 = VXRandom(m_height);
        const int y2 = VXRandom(m_height);
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

void CDS_Grid::WriteToString(std::string& out) const
{
    DS_Record r;
    // Layout: header, width, height, then every cell column by column; a grid without cells writes
    // only the sizes.
    r.WriteInt(DS_CurrentHeader(kGridBase));
    r.WriteInt(m_width);
    r.WriteInt(m_height);
    if (m_pCells)
        for (int x = 0; x < m_width; ++x)
            for (int y = 0; y < m_height; ++y) WriteValue(r, *Cell(x, y));
    out = r.ToString();
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    DS_Record r = DS_Record::FromString(text);
    // A negative version means the header is not a grid's; the grid is left as it was.
    const int version = DS_ValueVersion(r.ReadInt(), kGridBase, legacy);
    if (version < 0) return false;
    const int32_t w = r.ReadInt();
    const int32_t h = r.ReadInt();
    // Sizes below 1 mean no cells are read.
    const int64_t n = (w >= 1 && h >= 1) ? int64_t(w) * h : 0;
    // On refusal nothing is allocated and the grid is unchanged.
    if (!DS_CountPlausible(n, r)) return false;
    std::vector<RValue> read(static_cast<size_t>(n));
    // Every value is read before the grid is touched, so a failed read keeps the old contents.
    if (!DS_ReadValues(read, r, version)) return false;
    // Values already read are released when the sizes are refused.
    if (!SetSize(w, h)) {
        for (auto& v : read) DS_FreeReadValue(&v);
        return false;
    }
    int64_t i = 0;
    for (int x = 0; x < w && n; ++x)
        for (int y = 0; y < h; ++y) {
            // Values are stored in the order WriteToString wrote them, moved in rather than
            // copied, with the proxy made for each one that needs it.
            if (NeedsCollectionProxy(&read[i])) MakeProxy();
            DS_StoreReadValue(Cell(x, y), &read[i++]);
        }
    return true;
}

// ---- Built-ins ----

using namespace Function_Data_Structures;
using namespace ds_builtin;

namespace {

// Resolves args[i] as a grid handle; callers treat null as nothing to do.
CDS_Grid* GridArg(const RValue* args, int i) { return Arg(thegrids, gridnumb, args, i); }

void TooLarge(int w, int h)
{
    // Raised with the requested sizes when creation or resizing is refused.
    VXError("Grid of %d x %d cells is too large", w, h);
}

// Set with the cell checked; the message only when asked for.
void CheckedSet(RValue* args, bool message)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
    // The out-of-bounds message shows the handle as passed in args[0].
    if (g->Inside(x, y)) g->Set(x, y, &args[3]);
    else if (message)
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", VXGetInt32(args, 0), x, y, g->Width(), g->Height());
}

void CheckedGet(RValue& result, RValue* args, bool message)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
    // Get gives null outside the grid, so result is then left untouched.
    if (RValue* c = g->Get(x, y)) SetCopy(result, c);
    else if (message)
        rel_csol->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", VXGetInt32(args, 0), x, y, g->Width(), g->Height());
}

void CellOp(RValue* args, int op)
{
    // The handle is passed along only for the out-of-bounds message.
    if (CDS_Grid* g = GridArg(args, 0)) g->Cell_Operation(VXGetInt32(args, 0), op, VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3]);
}

void RegionOp(RValue* args, int op)
{
    if (CDS_Grid* g = GridArg(args, 0))
        g->Region_Operation(op, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4), &args[5]);
}

void DiskOp(RValue* args, int op)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Disk_Operation(op, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3), &args[4]);
}

void GridOp(RValue* args, int op)
{
    CDS_Grid* d = GridArg(args, 0);
    if (d == nullptr) return;
    CDS_Grid* s = GridArg(args, 1);
    if (s == nullptr) return;
    d->Grid_Operation(op, s, VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4), VXGetInt32(args, 5),
                      VXGetInt32(args, 6), VXGetInt32(args, 7));
}

using RegionStat = void (CDS_Grid::*)(RValue&, int, int, int, int) const;
using DiskStat = void (CDS_Grid::*)(RValue&, double, double, double) const;
using RegionFind = void (CDS_Grid::*)(RValue&, int, int, int, int, const RValue*) const;
using DiskFind = void (CDS_Grid::*)(RValue&, double, double, double, const RValue*) const;

// The overloads are chosen by the member-pointer type: region members take four int corners, disk
// members a real centre and radius.
void Stat(RValue& result, RValue* args, RegionStat f)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*f)(result, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4));
}

void Stat(RValue& result, RValue* args, DiskStat f)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*f)(result, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3));
}

void Find(RValue& result, RValue* args, RegionFind f)
{
    if (CDS_Grid* g = GridArg(args, 0))
        (g->*f)(result, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4), &args[5]);
}

void Find(RValue& result, RValue* args, DiskFind f)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*f)(result, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3), &args[4]);
}

}  // namespace

int VXQSL_ds_grid_create(int w, int h)
{
    // The grid starts empty so a refused size can be reported without taking a slot; -1 then means
    // no grid.
    auto* g = new CDS_Grid(0, 0);
    if (!g->SetSize(w, h)) {
        delete g;
        TooLarge(w, h);
        return -1;
    }
    // Only taking the slot and storing the grid are under the lock.
    DS_AutoMutex lock;
    const int slot = DS_TakeSlot(thegrids, gridnumb);
    thegrids.m_pEntries[slot] = g;
    return slot;
}

// Release mode keeps the handle and cell checks too, silently; only the messages go.
void VXQSL_ds_grid_set(int grid, int x, int y, const VXRValue& value)
{
    auto* g = static_cast<CDS_Grid*>(LookupHandle(reinterpret_cast<void**>(thegrids.m_pEntries), gridnumb, grid));
    if (g == nullptr) return;
    if (g->Inside(x, y))
        g->Set(x, y, &value);
    else if (g_DebugMode)
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", grid, x, y, g->Width(), g->Height());
}

VXRValue& VXQSL_ds_grid_get(VXRValue& result, int grid, int x, int y)
{
    // Undefined is returned for a bad handle or an out-of-range cell.
    FREE_RValue(&result);
    SetUndefined(&result);
    auto* g = static_cast<CDS_Grid*>(LookupHandle(reinterpret_cast<void**>(thegrids.m_pEntries), gridnumb, grid));
    if (g == nullptr) return result;
    if (RValue* c = g->Get(x, y)) SetCopy(result, c);
    else if (g_DebugMode)
        rel_csol->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", grid, x, y, g->Width(), g->Height());
    return result;
}

DS_NATIVE(F_DsGridCreate)
{
    const int slot = VXQSL_ds_grid_create(VXGetInt32(args, 0), VXGetInt32(args, 1));
    // A refusal has already raised the error, so result is left as it was.
    if (slot >= 0) SetReal(result, slot);
}

DS_NATIVE(F_DsGridDestroy)
{
    if (CDS_Grid* g = GridArg(args, 0)) {
        // The slot is cleared before the grid is deleted.
        thegrids.m_pEntries[VXGetInt32(args, 0)] = nullptr;
        delete g;
    }
}

DS_NATIVE(F_DsGridCopy)
{
    CDS_Grid* d = GridArg(args, 0);
    if (d == nullptr) return;
    if (CDS_Grid* s = GridArg(args, 1)) d->Assign(s);
}

DS_NATIVE(F_DsGridResize)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int w = VXGetInt32(args, 1), h = VXGetInt32(args, 2);
    // A refused resize leaves the grid as it was and raises the error.
    if (!g->Resize(w, h)) TooLarge(w, h);
}

DS_NATIVE(F_DsGridWidth)
{
    // 0 for a bad handle; a grid made with sizes below 1 reports them as given.
    SetReal(result, 0);
    if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->Width());
}

DS_NATIVE(F_DsGridHeight)
{
    SetReal(result, 0);
    if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->Height());
}

DS_NATIVE(F_DsGridClear)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Clear(&args[1]);
}

DS_NATIVE(F_DsGridSet_debug) { CheckedSet(args, true); }
DS_NATIVE(F_DsGridGet_debug) { CheckedGet(result, args, true); }
DS_NATIVE(F_DsGridSet_release) { CheckedSet(args, false); }
DS_NATIVE(F_DsGridGet_release) { CheckedGet(result, args, false); }

DS_NATIVE(F_DsGridSetPre)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    // Checked before the write, so result gets the new value only when it was stored.
    const bool inside = g->Inside(VXGetInt32(args, 1), VXGetInt32(args, 2));
    CheckedSet(args, true);
    if (inside) COPY_RValue(&result, &args[3]);
}

DS_NATIVE(F_DsGridSetPost)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    // The old value is copied into result before the write replaces it.
    if (RValue* c = g->Get(VXGetInt32(args, 1), VXGetInt32(args, 2))) SetCopy(result, c);
    CheckedSet(args, true);
}

DS_NATIVE(F_DsGridAdd) { CellOp(args, DS_GRID_OP_ADD); }
DS_NATIVE(F_DsGridMultiply) { CellOp(args, DS_GRID_OP_MULTIPLY); }
DS_NATIVE(F_DsGridSetRegion) { RegionOp(args, DS_GRID_OP_SET); }
DS_NATIVE(F_DsGridAddRegion) { RegionOp(args, DS_GRID_OP_ADD); }
DS_NATIVE(F_DsGridMultiplyRegion) { RegionOp(args, DS_GRID_OP_MULTIPLY); }
DS_NATIVE(F_DsGridSetDisk) { DiskOp(args, DS_GRID_OP_SET); }
DS_NATIVE(F_DsGridAddDisk) { DiskOp(args, DS_GRID_OP_ADD); }
DS_NATIVE(F_DsGridMultiplyDisk) { DiskOp(args, DS_GRID_OP_MULTIPLY); }
DS_NATIVE(F_DsGridSetGridRegion) { GridOp(args, DS_GRID_OP_SET); }
DS_NATIVE(F_DsGridAddGridRegion) { GridOp(args, DS_GRID_OP_ADD); }
DS_NATIVE(F_DsGridMultiplyGridRegion) { GridOp(args, DS_GRID_OP_MULTIPLY); }
DS_NATIVE(F_DsGridGetSum) { Stat(result, args, &CDS_Grid::Get_Sum); }
DS_NATIVE(F_DsGridGetMax) { Stat(result, args, &CDS_Grid::Get_Max); }
DS_NATIVE(F_DsGridGetMin) { Stat(result, args, &CDS_Grid::Get_Min); }
DS_NATIVE(F_DsGridGetMean) { Stat(result, args, &CDS_Grid::Get_Mean); }
DS_NATIVE(F_DsGridGetDiskSum) { Stat(result, args, &CDS_Grid::Get_Disk_Sum); }
DS_NATIVE(F_DsGridGetDiskMax) { Stat(result, args, &CDS_Grid::Get_Disk_Max); }
DS_NATIVE(F_DsGridGetDiskMin) { Stat(result, args, &CDS_Grid::Get_Disk_Min); }
DS_NATIVE(F_DsGridGetDiskMean) { Stat(result, args, &CDS_Grid::Get_Disk_Mean); }
DS_NATIVE(F_DsGridValueExists) { Find(result, args, &CDS_Grid::Value_Exists); }
DS_NATIVE(F_DsGridValueX) { Find(result, args, &CDS_Grid::Value_X); }
DS_NATIVE(F_DsGridValueY) { Find(result, args, &CDS_Grid::Value_Y); }
DS_NATIVE(F_DsGridValueDiskExists) { Find(result, args, &CDS_Grid::Value_Disk_Exists); }
DS_NATIVE(F_DsGridValueDiskX) { Find(result, args, &CDS_Grid::Value_Disk_X); }
DS_NATIVE(F_DsGridValueDiskY) { Find(result, args, &CDS_Grid::Value_Disk_Y); }

DS_NATIVE(F_DsGridSort)
{
    // A true third argument sorts ascending.
    if (CDS_Grid* g = GridArg(args, 0)) g->Sort(VXGetInt32(args, 1), VXGetBool(args, 2) ? 1 : -1);
}

DS_NATIVE(F_DsGridShuffle)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Shuffle();
}

DS_NATIVE(F_DsGridWrite)
{
    if (CDS_Grid* g = GridArg(args, 0)) {
        std::string text;
        g->WriteToString(text);
        SetString(result, text);
    }
}

DS_NATIVE(F_DsGridRead)
{
    CDS_Grid* g = GridArg(args, 0);
    // Needs a string second argument; a third argument above 0 selects legacy reading.
    if (g == nullptr || argc < 2 || KIND_RValue(&args[1]) != VALUE_STRING) return;
    // A failed read leaves the grid as it was and result unset.
    g->ReadFromString(StringText(&args[1]), argc > 2 && VXGetInt32(args, 2) > 0);
}
