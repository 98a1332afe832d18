/*
 * Keeps a table of motion-planning grids, lets scripts block or free cells directly, by
 * rectangles, by instances or from data-structure grids, and finds paths across free cells. Grid
 * indices are table slots; a destroyed grid leaves a null slot that the next creation reuses.
 * FindPath runs a breadth-first search that writes distance marks into the free cells themselves:
 * 1 at the start and one more per step. It traces back along falling marks to build the path, then
 * resets every positive mark to 0, so marks never outlive a search. All searches share one
 * growable ring queue.
 */
#include "instance/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "draw/primitives.h"
#include "ds/ds_grid.h"
#include "ds/ds_pools.h"
#include "instance/instance.h"
#include "instance/path.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/method_call.h"
#include "value/ref_string.h"
#include "platform/slot_count.h"

namespace {
// Grids by index; null marks the slot of a destroyed grid.
std::vector<CGrid*> g_Grids;

// Null for a negative index, an index past the table or an empty slot, so every entry point treats
// all three as no grid.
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
        // A string frees the cell only when it has text that converts without failure to exactly
        // 0.
        const double d = text != nullptr ? ConvertStringToDouble(text, false, &failed) : 0.0;
        return text == nullptr || failed || d != 0.0 || std::isnan(d);
    }
    default: return true;
    }
}

// Cells with no width or height cover no room coordinates: such a grid rasterises and searches
// nothing rather than dividing by zero.
bool HasArea(const CGrid* grid)
{
    return grid->m_cellWidth != 0 && grid->m_cellHeight != 0 && grid->m_cellCount > 0;
}

// The column or row of a coordinate, by division truncating toward zero, in 64 bits so that
// far coordinates do not overflow.
int64_t CellOf(int64_t coordinate, int64_t origin, int64_t size)
{
    // Example: coordinate 100, origin 20 and size 32 give 80 / 32 = 2. Callers must pass a size
    // that is not 0, which HasArea ensures.
    return (coordinate - origin) / size;
}

// Fills the cells a rectangle touches with value.
void FillRectangle(int index, int x1, int y1, int x2, int y2, int32_t value)
{
    CGrid* grid = GridAt(index);
    if (grid == nullptr || !HasArea(grid)) return;
    // Corners may come in either order, and the column and row ranges are clamped to the grid so
    // only cells inside are written; a range whose start ends up above its end fills nothing.
    // Example: x from 70 to 0 with left 0 and width 32 covers columns 0 to 2.
    const int64_t c0 = std::max<int64_t>(CellOf(std::min(x1, x2), grid->m_left, grid->m_cellWidth), 0);
    const int64_t c1 = std::min<int64_t>(CellOf(std::max(x1, x2), grid->m_left, grid->m_cellWidth), grid->m_hcells - 1);
    const int64_t r0 = std::max<int64_t>(CellOf(std::min(y1, y2), grid->m_top, grid->m_cellHeight), 0);
    const int64_t r1 = std::min<int64_t>(CellOf(std::max(y1, y2), grid->m_top, grid->m_cellHeight), grid->m_vcells - 1);
    for (int64_t h = c0; h <= c1; ++h)
        for (int64_t v = r0; v <= r1; ++v) grid->m_pCells[h * grid->m_vcells + v] = value;
}

// The search queue every search shares: a ring of cell indices.
struct SearchQueue {
    // Cell indices (h x vcells + v) waiting to be expanded.
    std::vector<int32_t> cells;
    // head is where the next push writes, tail is where the next pop reads, and count is how many
    // cells are queued.
    size_t head = 0, tail = 0, count = 0;

    void Reset() { head = tail = count = 0; }
    void Push(int32_t cell)
    {
        // Grows on the first push and whenever this write would bring head round to tail, so head
        // meets tail only when the queue is empty.
        if (cells.empty() || (head + 1) % cells.size() == tail) CGrid::ReallocQueue();
        cells[head] = cell;
        head = (head + 1) % cells.size();
        ++count;
    }
    int32_t Pop()
    {
        // No emptiness check here: callers pop only while count is above 0.
        const int32_t cell = cells[tail];
        tail = (tail + 1) % cells.size();
        --count;
        return cell;
    }
};
// One queue for all grids, grown by CGrid::ReallocQueue and kept between searches.
SearchQueue g_Queue;

// A whole-number truncation of a float coordinate ratio, kept inside the int range.
int64_t Truncated(float v)
{
    // NaN gives -1 instead of a conversion with no defined result.
    if (std::isnan(v)) return -1;
    // 2147483520 is the largest float below 2^31, so the clamped value always converts within the
    // int range.
    return static_cast<int64_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// A script number as an index, truncated toward zero; -1 for what no index can be.
int TruncatedIndex(double d)
{
    // NaN fails both comparisons and gives -1; 3.9 gives 3 and -0.5 gives 0.
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int>(d) : -1;
}
}  // namespace

// The cell count is 0 when either count is 0 or less; then no array is allocated, and HasArea
// makes the rasterising and search calls do nothing.
CGrid::CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells), m_vcells(vcells),
      m_pCells(nullptr), m_cellCount(hcells > 0 && vcells > 0 ? hcells * vcells : 0)
{
    // The () zero-initialises every cell, so a new grid starts with every cell free.
    if (m_cellCount > 0) m_pCells = new int32_t[static_cast<size_t>(m_cellCount)]();
}

CGrid::~CGrid() { delete[] m_pCells; }

int Motion_Grid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
{
    // The product is taken in 64 bits so it cannot overflow, and refusing more than 2^28 cells
    // keeps hcells x vcells in the constructor within int32. Counts of 0 or less pass and make a
    // grid with no cells.
    if (hcells > 0 && vcells > 0 && int64_t(hcells) * vcells > MOTION_GRID_MAX_CELLS) return -1;
    auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    // The first null slot is reused, so the index of a destroyed grid may name a later grid.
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
        // The slot is emptied before deletion, so GridAt never returns the freed grid.
        g_Grids[static_cast<size_t>(index)] = nullptr;
        delete grid;
    }
}

int Motion_Grid_GetCell(int index, int h, int v)
{
    const CGrid* grid = GridAt(index);
    // Each axis is checked separately, so a column past the last cannot wrap onto the next
    // column's cells. A blocked cell and a bad request both give -1.
    if (grid == nullptr || h < 0 || v < 0 || h >= grid->m_hcells || v >= grid->m_vcells) return -1;
    return grid->m_pCells[h * grid->m_vcells + v];
}

void Motion_Grid_from_dsGrid(int index, int dsGrid, RValue* func)
{
    CGrid* grid = GridAt(index);
    int count = 0;
    CDS_Grid** grids = GetTheGrids(count);
    // A bad data-structure index, negative ones included, becomes null and is reported as invalid.
    CDS_Grid* ds = (dsGrid >= 0 && dsGrid < count) ? grids[dsGrid] : nullptr;
    if (grid == nullptr || ds == nullptr) {
        VXErrorC("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (grid->m_hcells != ds->Width() || grid->m_vcells != ds->Height()) {
        VXErrorC("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    // Rows are outer and columns inner, so func sees the cells row by row.
    for (int v = 0; v < grid->m_vcells; ++v) {
        for (int h = 0; h < grid->m_hcells; ++h) {
            // A called method may destroy or resize either grid: both are looked up again for
            // every cell, and the copy ends when either is gone or the cell is.
            grids = GetTheGrids(count);
            // dsGrid was checked to be 0 or more above, so only the upper bound can have changed.
            ds = dsGrid < count ? grids[dsGrid] : nullptr;
            if (GridAt(index) != grid || ds == nullptr || !ds->Inside(h, v)) return;
            bool blocked;
            if (func != nullptr) {
                HeldRValue cell;
                COPY_RValue(&cell.value, ds->Cell(h, v));
                RValue args[3] = {cell.value, RealRValue(h), RealRValue(v)};
                HeldRValue result;
                Call_RValue(nullptr, &result.value, func, 3, args);
                // The cell blocks when func's result reads as true.
                blocked = BOOL_RValue(&result.value);
            } else {
                blocked = Blocks(ds->Cell(h, v));
            }
            // Every cell is overwritten with -1 or 0, replacing any earlier marks.
            grid->m_pCells[h * grid->m_vcells + v] = blocked ? -1 : 0;
        }
    }
}

void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Argument 0 is the data-structure grid and argument 1 the motion grid; the call below passes
    // the motion grid first, in Motion_Grid_from_dsGrid's order. A number outside the int range
    // becomes -1, which that function reports as an invalid grid.
    const int grid = TruncatedIndex(VXGetReal(args, 0));
    const int motionGrid = TruncatedIndex(VXGetReal(args, 1));
    RValue* func = argc > 2 ? VXGetMethod(args, 2, self, other) : nullptr;
    // A third argument that is no method stops here without copying anything.
    if (argc > 2 && func == nullptr) return;
    Motion_Grid_from_dsGrid(motionGrid, grid, func);
}

void FINALIZE_Motion_Grid()
{
    // Deleting a null slot does nothing; shrink_to_fit also gives up the table's storage.
    for (CGrid* grid : g_Grids) delete grid;
    g_Grids.clear();
    g_Grids.shrink_to_fit();
}

void CGrid::ReallocQueue()
{
    SearchQueue& q = g_Queue;
    // The queue starts at 4096 entries and doubles each time after that.
    const size_t capacity = q.cells.empty() ? 4096 : q.cells.size() * 2;
    std::vector<int32_t> grown(capacity);
    // Queued cells are unrolled from tail into the front of the new storage, in order. Example:
    // with size 4, tail 3 and count 3, positions 3, 0 and 1 are copied to 0, 1 and 2, leaving tail
    // 0 and head 3.
    for (size_t i = 0; i < q.count; ++i) grown[i] = q.cells[(q.tail + i) % q.cells.size()];
    q.cells.swap(grown);
    q.tail = 0;
    q.head = q.count;
}

void CGrid::AddInstance(CInstance* inst, bool precise)
{
    if (!HasArea(this)) return;
    // A small inset keeps a box edge that lies exactly on a cell boundary from claiming the next
    // cell. With left 0, width 32 and a right edge of 64, (64 - 0.0001) / 32 is just under 2, so
    // the last column is 1. Compatibility mode uses no inset.
    const float a = g_Collision_Compatibility_Mode ? 0.0f : 0.0001f;
    // The box is brought up to date before i_bbox is read.
    inst->Maybe_Compute_BoundingBox(true);
    const auto cw = static_cast<float>(m_cellWidth), ch = static_cast<float>(m_cellHeight);
    const int64_t c0 = std::max<int64_t>(Truncated((inst->i_bbox[0] + a - static_cast<float>(m_left)) / cw), 0);
    const int64_t c1 = std::min<int64_t>(Truncated((inst->i_bbox[2] - a - static_cast<float>(m_left)) / cw), m_hcells - 1);
    const int64_t r0 = std::max<int64_t>(Truncated((inst->i_bbox[1] + a - static_cast<float>(m_top)) / ch), 0);
    const int64_t r1 = std::min<int64_t>(Truncated((inst->i_bbox[3] - a - static_cast<float>(m_top)) / ch), m_vcells - 1);
    // Only the column range is checked here; an empty row range simply leaves the inner loop
    // empty.
    if (c1 < c0) return;
    bool outright = false;
    if (!precise) {
        const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
        // A non-precise add blocks the whole box at once when the instance has a mask, has no
        // sprite data, or its sprite's collision kind is not a rotated rectangle. Otherwise, and
        // always when precise, each cell is tested against the instance's shape.
        outright = inst->i_maskindex >= 0 || sprite == nullptr || sprite->m_colcheck != SPRITE_COLLISION_ROTATED_RECT;
    }
    for (int64_t h = c0; h <= c1; ++h) {
        for (int64_t v = r0; v <= r1; ++v) {
            int32_t& cell = m_pCells[h * m_vcells + v];
            if (outright) {
                cell = -1;
                continue;
            }
            // A cell that is already blocked needs no collision test.
            if (cell == -1) continue;
            const auto x = static_cast<float>(h * m_cellWidth + m_left), y = static_cast<float>(v * m_cellHeight + m_top);
            // Cell bounds are inclusive: with left 0 and width 32, column 1 spans 32 to 63.
            const auto x2 = static_cast<float>((h + 1) * m_cellWidth + m_left - 1);
            const auto y2 = static_cast<float>((v + 1) * m_cellHeight + m_top - 1);
            if (inst->Collision_Rectangle(x, y, x2, y2, true)) cell = -1;
        }
    }
}

namespace {

// Walks back from the goal along falling distance marks, adding each cell's centre; false only
// if the marks break off (they cannot after a search that reached the goal).
bool TraceBack(const CGrid& g, CPath* path, int32_t start, int32_t goal, bool allowDiagonal)
{
    const int32_t* c = g.m_pCells;
    const int32_t vc = g.m_vcells;
    int32_t cur = goal;
    while (cur != start) {
        // t is the mark of a cell one step nearer the start. Orthogonal neighbours are tried
        // before diagonal ones in a fixed order, so the same marks always give the same path.
        const int32_t h = cur / vc, v = cur % vc, t = c[cur] - 1;
        const bool l = h > 0, r = h < g.m_hcells - 1, u = v > 0, d = v < vc - 1;
        int32_t next = -1;
        if (l && c[cur - vc] == t) next = cur - vc;
        else if (r && c[cur + vc] == t) next = cur + vc;
        else if (u && c[cur - 1] == t) next = cur - 1;
        else if (d && c[cur + 1] == t) next = cur + 1;
        else if (allowDiagonal) {
            // A diagonal step only between two cells that are not blocked.
            auto diagonal = [&](bool ok, int32_t cell, int32_t side1, int32_t side2) {
                // The >= 0 test also accepts cells the search has marked, which are free.
                return ok && c[cell] == t && c[side1] >= 0 && c[side2] >= 0;
            };
            if (diagonal(l && d, cur - vc + 1, cur - vc, cur + 1)) next = cur - vc + 1;
            else if (diagonal(r && d, cur + vc + 1, cur + vc, cur + 1)) next = cur + vc + 1;
            else if (diagonal(l && u, cur - vc - 1, cur - vc, cur - 1)) next = cur - vc - 1;
            else if (diagonal(r && u, cur + vc - 1, cur + vc, cur - 1)) next = cur + vc - 1;
        }
        if (next < 0) return false;
        cur = next;
        // Neither the start nor the goal is added here; FindPath adds the exact end coordinates
        // itself.
        if (cur != start) {
            // A cell's centre: column 2 with left 0 and width 32 gives 64 + 16 = 80.
            const float x = static_cast<float>(int64_t(cur / vc) * g.m_cellWidth + g.m_left) + static_cast<float>(g.m_cellWidth) * 0.5f;
            const float y = static_cast<float>(int64_t(cur % vc) * g.m_cellHeight + g.m_top) + static_cast<float>(g.m_cellHeight) * 0.5f;
            path->AddPoint(x, y, 100.0f);
        }
    }
    return true;
}

}  // namespace

bool CGrid::FindPath(CPath* path, int x1, int y1, int x2, int y2, bool allowDiagonal)
{
    if (path == nullptr || !HasArea(this)) return false;
    // A search that stopped on reaching the goal leaves cells queued, so the queue is emptied
    // first.
    g_Queue.Reset();
    // A coordinate outside the columns or rows is outside the grid, even where its index
    // would land on another column's cell.
    const int64_t sh = CellOf(x1, m_left, m_cellWidth), sv = CellOf(y1, m_top, m_cellHeight);
    const int64_t gh = CellOf(x2, m_left, m_cellWidth), gv = CellOf(y2, m_top, m_cellHeight);
    auto inside = [&](int64_t h, int64_t v) { return h >= 0 && v >= 0 && h < m_hcells && v < m_vcells; };
    if (!inside(sh, sv) || !inside(gh, gv)) return false;
    // These indices fit in int32 because a grid has at most 2^28 cells.
    const auto s = static_cast<int32_t>(sh * m_vcells + sv), g = static_cast<int32_t>(gh * m_vcells + gv);
    int32_t* c = m_pCells;
    // A blocked start or goal fails before any cell is marked.
    if (c[s] < 0 || c[g] < 0) return false;
    const int32_t vc = m_vcells;
    bool found = false;
    // The start is marked 1, not 0, so 0 keeps meaning free and unvisited; blocked cells stay -1.
    c[s] = 1;
    g_Queue.Push(s);
    while (g_Queue.count > 0) {
        const int32_t m = g_Queue.Pop();
        if (m == g) {
            found = true;
            break;
        }
        const int32_t h = m / vc, v = m % vc;
        // A neighbour qualifies only while it is 0, that is, free and not yet reached.
        const bool left = h > 0 && c[m - vc] == 0, right = h < m_hcells - 1 && c[m + vc] == 0;
        const bool up = v > 0 && c[m - 1] == 0, down = v < vc - 1 && c[m + 1] == 0;
        bool upLeft = false, upRight = false, downLeft = false, downRight = false;
        if (allowDiagonal) {
            // A diagonal also needs both orthogonal cells beside it to qualify, so no move passes
            // a blocked corner.
            upLeft = up && left && c[m - vc - 1] == 0;
            upRight = up && right && c[m + vc - 1] == 0;
            downLeft = left && down && c[m - vc + 1] == 0;
            downRight = down && right && c[m + vc + 1] == 0;
        }
        const int32_t w = c[m] + 1;
        const std::pair<bool, int32_t> next[] = {{left, m - vc},         {right, m + vc},       {up, m - 1},
                                                 {down, m + 1},          {downLeft, m - vc + 1}, {upLeft, m - vc - 1},
                                                 {downRight, m + vc + 1}, {upRight, m + vc - 1}};
        for (const auto& [free, cell] : next) {
            if (!free) continue;
            // Marking a cell as it is pushed lets each cell enter the queue at most once, so the
            // queue never holds more entries than there are cells.
            c[cell] = w;
            g_Queue.Push(cell);
        }
    }
    bool result = false;
    if (found) {
        // The path changes only once the goal is reached; a failed search leaves it as it was.
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // The path is built backwards (goal, cell centres, start) and then reversed. When start
        // and goal share a cell, the path is just the two given points.
        path->AddPoint(static_cast<float>(x2), static_cast<float>(y2), 100.0f);
        if (TraceBack(*this, path, s, g, allowDiagonal)) {
            path->AddPoint(static_cast<float>(x1), static_cast<float>(y1), 100.0f);
            path->Reverse();
            result = true;
        }
    }
    // Every positive mark returns to 0 whether or not a path was found, leaving only the blocked
    // -1 cells.
    for (int32_t i = 0; i < m_cellCount; ++i)
        if (c[i] > 0) c[i] = 0;
    return result;
}

void Motion_Grid_ClearAll(int index)
{
    if (CGrid* grid = GridAt(index)) std::fill(grid->m_pCells, grid->m_pCells + grid->m_cellCount, 0);
}

namespace {
void SetCell(int index, int h, int v, int32_t value)
{
    CGrid* grid = GridAt(index);
    if (grid == nullptr || h < 0 || v < 0 || h >= grid->m_hcells || v >= grid->m_vcells) return;
    // The index is formed in 64 bits before the multiply.
    grid->m_pCells[int64_t(h) * grid->m_vcells + v] = value;
}
}  // namespace

void Motion_Grid_ClearCell(int index, int h, int v) { SetCell(index, h, v, 0); }
void Motion_Grid_AddCell(int index, int h, int v) { SetCell(index, h, v, -1); }
void Motion_Grid_AddRectangle(int index, int x1, int y1, int x2, int y2) { FillRectangle(index, x1, y1, x2, y2, -1); }
void Motion_Grid_ClearRectangle(int index, int x1, int y1, int x2, int y2) { FillRectangle(index, x1, y1, x2, y2, 0); }

void Motion_Grid_AddInstance(int index, CInstance* inst, bool precise)
{
    if (CGrid* grid = GridAt(index)) grid->AddInstance(inst, precise);
}

bool Motion_Grid_Path(int index, CPath* path, int x1, int y1, int x2, int y2, bool allowDiagonal)
{
    CGrid* grid = GridAt(index);
    return grid != nullptr && grid->FindPath(path, x1, y1, x2, y2, allowDiagonal);
}

void Motion_Grid_Draw(int index)
{
    const CGrid* grid = GridAt(index);
    if (grid == nullptr) return;
    for (int64_t h = 0; h < grid->m_hcells; ++h) {
        for (int64_t v = 0; v < grid->m_vcells; ++v) {
            // Only -1 is drawn as blocked; any other value is drawn as free.
            const int colour = grid->m_pCells[h * grid->m_vcells + v] == -1 ? 0x0000FF : 0x008000;
            const auto x1 = static_cast<float>(grid->m_left + h * grid->m_cellWidth);
            const auto y1 = static_cast<float>(grid->m_top + v * grid->m_cellHeight);
            // Each rectangle reaches the first coordinate of the next cell.
            const auto x2 = static_cast<float>(grid->m_left + (h + 1) * grid->m_cellWidth);
            const auto y2 = static_cast<float>(grid->m_top + (v + 1) * grid->m_cellHeight);
            GR_Draw_Rectangle_Ext(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
    }
}

void Motion_Grid_to_dsGrid(int index, int dsGrid)
{
    const CGrid* grid = GridAt(index);
    int count = 0;
    CDS_Grid** grids = GetTheGrids(count);
    CDS_Grid* ds = (dsGrid >= 0 && dsGrid < count) ? grids[dsGrid] : nullptr;
    if (grid == nullptr || ds == nullptr) {
        VXErrorC("Invalid source or destination grid");
        return;
    }
    if (grid->m_hcells != ds->Width() || grid->m_vcells != ds->Height()) {
        VXErrorC("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int h = 0; h < grid->m_hcells; ++h) {
        for (int v = 0; v < grid->m_vcells; ++v) {
            // Each cell is written as a real number, -1 or 0, column by column.
            const RValue value = RealRValue(grid->m_pCells[int64_t(h) * grid->m_vcells + v]);
            ds->Set(h, v, &value);
        }
    }
}

int CountMpGridEntries(int* maxIndex, int* allocated)
{
    // A slot counts as in use when it holds a grid.
    return CountLiveSlots(static_cast<int>(g_Grids.size()), [](int i) { return g_Grids[static_cast<size_t>(i)] != nullptr; },
                          maxIndex, allocated);
}
