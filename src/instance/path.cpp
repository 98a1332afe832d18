/*
 * Keeps editable paths, the curve each one derives from its points, and the table that holds them
 * by index. Every editing method of CPath changes m_points or a setting and then calls
 * ComputeInternal. ComputeInternal rebuilds m_curve either as the points themselves (any kind but
 * 1) or as a subdivided quadratic curve (kind 1), then fills each curve point's cumulative length
 * and m_length. Position queries and drawing read only m_curve, so they reflect the last edit.
 * Path_Load checks the whole PATH chunk before it replaces the table. The other Path_ functions
 * add, copy, empty and assign slots, and a slot keeps its index once made.
 */
#include "instance/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "draw/shape_vertices.h"
#include "platform/error_raise.h"
#include "platform/slot_count.h"

// Fixed 20-byte header of a path record in the data file; count points follow it, 12 bytes each.
struct VXPath {
    uint32_t name;
    int32_t kind;
    int32_t closed;
    int32_t precision;
    int32_t count;
};
static_assert(sizeof(VXPath) == 20);

namespace {

// Each point in a record is x, y and speed as three 4-byte floats.
constexpr size_t kRecordPointSize = 12;
constexpr float kPi = 3.1415927f;

// GetPoint returns a reference to this one constant for any index out of range.
const PathPoint g_wayPoint{0.0f, 0.0f, 1.0f, 0.0f};

// Each level of precision can double a smooth piece's points; loaded and script-set values alike
// stay within this.
int ClampPrecision(int precision) { return std::clamp(precision, 0, 8); }

// Midpoint of two points in position and speed; length is left 0 for ComputeLength to fill.
PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

// Squared distance, compared with 16 in HandlePiece, so a control leg of length 4 or less is not
// split again.
float SquaredLeg(const PathPoint& a, const PathPoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---- CPath ----

bool CPath::LoadFromChunk(const VXPath* record, const uint8_t*)
{
    // The kind is taken as read; ComputeInternal treats any value but 1 as straight segments.
    m_kind = record->kind;
    m_closed = record->closed != 0;
    m_precision = ClampPrecision(record->precision);
    // The points start right after the 20-byte header.
    const auto* p = reinterpret_cast<const uint8_t*>(record) + sizeof(VXPath);
    m_points.resize(static_cast<size_t>(record->count));
    for (auto& point : m_points) {
        float v[3];
        // memcpy reads the three floats without relying on their alignment.
        std::memcpy(v, p, sizeof v);
        p += kRecordPointSize;
        point = {v[0], v[1], v[2], 0.0f};
    }
    ComputeInternal();
    return true;
}

void CPath::Assign(const CPath* source)
{
    // A null source leaves this path unchanged, and so does assigning a path to itself.
    if (source == nullptr || source == this) return;
    m_kind = source->m_kind;
    m_closed = source->m_closed;
    m_precision = source->m_precision;
    m_points = source->m_points;
    ComputeInternal();
}

// Only the points, curve and length are reset; kind, closed and precision keep their values.
void CPath::Clear()
{
    m_points.clear();
    m_curve.clear();
    m_length = 0.0f;
}

void CPath::Free(CPath* path)
{
    if (path == nullptr) return;
    path->Clear();
    delete path;
}

void CPath::SetKind(int kind)
{
    // Any kind but 0 or 1 becomes 0, straight segments.
    m_kind = kind == 0 || kind == 1 ? kind : 0;
    ComputeInternal();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    ComputeInternal();
}

void CPath::SetPrecision(int precision)
{
    m_precision = ClampPrecision(precision);
    ComputeInternal();
}

int CPath::AddPoint(float x, float y, float speed)
{
    // The new point goes at the end, so its index is the old count.
    const int index = GetCount();
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::InsertPoint(int i, float x, float y, float speed)
{
    // i may equal the count, which inserts after the last point; anything outside 0..count is
    // ignored.
    if (i < 0 || i > GetCount()) return;
    m_points.insert(m_points.begin() + i, PathPoint{x, y, speed, 0.0f});
    ComputeInternal();
}

void CPath::ChangePoint(int i, float x, float y, float speed)
{
    if (i < 0 || i >= GetCount()) return;
    m_points[static_cast<size_t>(i)] = {x, y, speed, 0.0f};
    ComputeInternal();
}

void CPath::DeletePoint(int i)
{
    if (i < 0 || i >= GetCount()) return;
    m_points.erase(m_points.begin() + i);
    ComputeInternal();
}

const PathPoint& CPath::GetPoint(int i) const
{
    return i >= 0 && i < GetCount() ? m_points[static_cast<size_t>(i)] : g_wayPoint;
}

void CPath::GetPosition(float t, float& x, float& y, float& speed) const
{
    // These are the results for a path with no curve points, as after Clear or for a closed curve
    // of precision 0.
    x = 0.0f, y = 0.0f, speed = 100.0f;
    const int count = GetCurveCount();
    if (count == 0) return;
    const PathPoint* c = m_curve.data();
    auto take = [&](const PathPoint& p) { x = p.x, y = p.y, speed = p.speed; };
    // A single curve point, or a curve whose points all coincide, has no length to divide, so
    // every t gives the first point.
    if (count == 1 || m_length == 0.0f) return take(c[0]);
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0.0f) return take(c[0]);
    if (t == 1.0f) return take(c[count - 1]);
    // d is the distance from the start; for example, t = 0.5 on a curve of length 30 gives 15.
    const float d = t * m_length;
    // The scan stops at the first segment whose end lies beyond d, and never goes past the last
    // segment. With curve lengths 0, 10 and 30 and d = 15, j becomes 1, the segment is 20 long,
    // and f = (15 - 10) / 20 = 0.25 of the way from point 1 to point 2.
    int j = 0;
    while (j < count - 2 && !(d < c[j + 1].length)) ++j;
    const float segment = c[j + 1].length - c[j].length;
    // Two equal consecutive curve points make a zero-length segment; its first point is returned
    // instead of dividing by zero.
    if (segment == 0.0f) return take(c[j]);
    const float f = (d - c[j].length) / segment;
    x = c[j].x + (c[j + 1].x - c[j].x) * f;
    y = c[j].y + (c[j + 1].y - c[j].y) * f;
    speed = c[j].speed + (c[j + 1].speed - c[j].speed) * f;
}

float CPath::XPosition(float t) const
{
    float x, y, s;
    GetPosition(t, x, y, s);
    return x;
}

float CPath::YPosition(float t) const
{
    float x, y, s;
    GetPosition(t, x, y, s);
    return y;
}

float CPath::Speed(float t) const
{
    float x, y, s;
    GetPosition(t, x, y, s);
    return s;
}

void CPath::Center(float& x, float& y) const
{
    if (m_points.empty()) {
        x = y = 0.0f;
        return;
    }
    // The bounds start at plus or minus 1e8, so the first point replaces them.
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    x = (minX + maxX) / 2.0f;
    y = (minY + maxY) / 2.0f;
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) p.x += dx, p.y += dy;
    ComputeInternal();
}

void CPath::Mirror()
{
    float cx, cy;
    // Reflects each x across the vertical line through the bounding-box centre; with centre x 10,
    // a point at x 4 moves to 16.
    Center(cx, cy);
    for (PathPoint& p : m_points) p.x = 2.0f * cx - p.x;
    ComputeInternal();
}

void CPath::Flip()
{
    float cx, cy;
    Center(cx, cy);
    for (PathPoint& p : m_points) p.y = 2.0f * cy - p.y;
    ComputeInternal();
}

void CPath::Rotate(float degrees)
{
    float cx, cy;
    Center(cx, cy);
    // Degrees to radians. At 90 degrees s = 1 and c is near 0, so a point 1 below the centre moves
    // to 1 right of it, and one 1 right moves to 1 above (y smaller).
    const float a = degrees * kPi / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    for (PathPoint& p : m_points) {
        const float x = p.x - cx, y = p.y - cy;
        p.x = cx + (c * x + s * y);
        p.y = cy + (c * y - s * x);
    }
    ComputeInternal();
}

void CPath::Scale(float sx, float sy)
{
    float cx, cy;
    Center(cx, cy);
    for (PathPoint& p : m_points) {
        // Distances from the centre are multiplied; a negative factor also reflects the points.
        p.x = cx + (p.x - cx) * sx;
        p.y = cy + (p.y - cy) * sy;
    }
    ComputeInternal();
}

void CPath::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
    ComputeInternal();
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_points.empty()) return;
    // A copy first: appending a path to itself doubles it.
    const std::vector<PathPoint> points = other->m_points;
    m_points.insert(m_points.end(), points.begin(), points.end());
    ComputeInternal();
}

void CPath::Draw(float x, float y, bool absolute) const
{
    float ox = x, oy = y;
    if (!absolute) {
        float sx, sy, s;
        // For a relative path the curve's start is subtracted, so the drawing begins exactly at
        // (x, y).
        GetPosition(0.0f, sx, sy, s);
        ox -= sx, oy -= sy;
    }
    // One vertex per 4 units of curve length, rounded; a length of 40 gives 10, and a very short
    // path gives 0 and draws nothing.
    const int segments = static_cast<int>(std::nearbyint(m_length * 0.25f));
    if (segments <= 0) return;
    // A closed path gets one more vertex. t steps by 1 / count from 0, so an open path of length
    // 40 samples t = 0, 0.1, ..., 0.9.
    const int count = segments + (m_closed ? 1 : 0);
    using namespace shape_vertices;
    // Space for count line-strip vertices, which the loop fills in order.
    Vertex_PosColour* v = Alloc16(ePrim_LineStrip, count);
    const uint32_t colour = WithAlpha(static_cast<int>(Draw_Color));
    const float step = 1.0f / static_cast<float>(count);
    float t = 0.0f;
    for (int k = 0; k < count; ++k, t += step) {
        float px, py, s;
        GetPosition(t, px, py, s);
        Put(v[k], px + ox, py + oy, colour);
    }
}

void CPath::ComputeInternal()
{
    // The curve is rebuilt from scratch after every edit: each builder appends to the emptied
    // vector, and ComputeLength then fills the lengths.
    m_curve.clear();
    if (m_kind == 1) ComputeCurved();
    else ComputeLinear();
    ComputeLength();
}

void CPath::ComputeLinear()
{
    if (m_points.empty()) return;
    m_curve = m_points;
    // Closing repeats the first point at the end, so the closing leg is drawn, walked and counted
    // in the length.
    if (m_closed) m_curve.push_back(m_points.front());
}

void CPath::ComputeCurved()
{
    const int n = GetCount();
    if (n < 1) return;
    // Indices wrap modulo n, so the last pieces of a closed curve reuse the first points.
    const auto point = [&](int i) -> const PathPoint& { return m_points[static_cast<size_t>(i % n)]; };
    // An open curve starts and ends exactly at its first and last points. Between them, each piece
    // runs from the midpoint of p0-p1, with p1 as control point, to the midpoint of p1-p2.
    if (!m_closed) m_curve.push_back(m_points.front());
    // An open curve has one piece per interior point, so 1 or 2 points give none and leave a
    // straight line between the ends; a closed curve has one piece per point. For example, 4 open
    // points give 2 pieces, centred on points 1 and 2.
    const int pieces = m_closed ? n : n - 2;
    for (int i = 0; i < pieces; ++i) {
        const PathPoint& p0 = point(i);
        const PathPoint& p1 = point(i + 1);
        const PathPoint& p2 = point(i + 2);
        HandlePiece(m_precision, Mid(p0, p1), p1, Mid(p1, p2));
    }
    if (!m_closed) m_curve.push_back(m_points.back());
    // A closed curve of precision 0 has no first point to repeat: it stays empty.
    else if (!m_curve.empty()) m_curve.push_back(m_curve.front());
}

void CPath::HandlePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    // Depth-first on an explicit stack, in the order of the recursive split: the first half's
    // points, the middle, then the second half's. Each split pushes at most three entries and
    // uses up one level, so the stack stays within 2 x depth + 1 entries.
    struct Pending {
        bool emit;  // `a` is the next curve point
        int depth;
        PathPoint a, b, c;
    };
    std::vector<Pending> stack;
    stack.push_back({false, depth, a, b, c});
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        if (p.emit) {
            m_curve.push_back(p.a);
            continue;
        }
        // Depth 0 adds nothing, so only split midpoints reach the curve. A piece contributes at
        // most 2^depth - 1 points (255 at precision 8), and never its own end points.
        if (p.depth <= 0) continue;
        // m is the point halfway along the quadratic curve a-b-c, (a + 2b + c) / 4; for example, a
        // = (0, 0), b = (8, 0), c = (8, 8) give m = (6, 2).
        const PathPoint m{(p.a.x + 2.0f * p.b.x + p.c.x) / 4.0f, (p.a.y + 2.0f * p.b.y + p.c.y) / 4.0f,
                          (p.a.speed + 2.0f * p.b.speed + p.c.speed) / 4.0f, 0.0f};
        // The halves are (m, mid(b, c), c) and (a, mid(a, b), m), each again a quadratic piece. A
        // half whose control leg is 4 units or shorter is not split again.
        if (SquaredLeg(p.b, p.c) > 16.0f) stack.push_back({false, p.depth - 1, m, Mid(p.b, p.c), p.c});
        // The second half is pushed first and the first half last, so popping yields the first
        // half's points, then m, then the second half's, in curve order.
        stack.push_back({true, 0, m, {}, {}});
        if (SquaredLeg(p.a, p.b) > 16.0f) stack.push_back({false, p.depth - 1, p.a, Mid(p.a, p.b), m});
    }
}

void CPath::ComputeLength()
{
    // For example, curve points (0, 0), (3, 4) and (3, 10) get lengths 0, 5 and 11, and m_length
    // becomes 11.
    m_length = 0.0f;
    if (m_curve.empty()) return;
    m_curve[0].length = 0.0f;
    for (size_t i = 1; i < m_curve.size(); ++i) {
        const float dx = m_curve[i].x - m_curve[i - 1].x, dy = m_curve[i].y - m_curve[i - 1].y;
        m_curve[i].length = m_curve[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    m_length = m_curve.size() < 2 ? 0.0f : m_curve.back().length;
}

// ---- The path table ----

namespace Path_Main {
// Slot i of paths and names belong together; a null path marks an empty slot.
std::vector<CPath*> paths;
std::vector<std::string> names;
// number mirrors the table size, and Path_Exists and Path_Find bound their indices by it.
int number = 0;
}  // namespace Path_Main

namespace {

using Path_Main::names;
using Path_Main::number;
using Path_Main::paths;

std::string NewPathName(int index)
{
    char text[256];
    // For example, index 3 gives "__newpath3".
    std::snprintf(text, sizeof text, "__newpath%d", index);
    return text;
}

// Adds a slot at the end and returns its index, number - 1.
int Append(CPath* path, std::string name)
{
    paths.push_back(path);
    names.push_back(std::move(name));
    number = static_cast<int>(paths.size());
    return number - 1;
}

}  // namespace

void Path_Init()
{
    // Free ignores the null entries of empty slots.
    for (CPath* path : paths) CPath::Free(path);
    paths.clear();
    names.clear();
    number = 0;
}

void Path_Quit() { Path_Init(); }

bool Path_Load(uint8_t* chunk, uint32_t size, uint8_t* base)
{
    uint32_t count = 0;
    // count is the number of slots; their offsets follow at chunk + 4, one 32-bit value each.
    if (!DataFile_CountedList(chunk, size, "PATH", "paths", count)) return false;
    const WadSpan wad = Wad();
    // The offsets in the list are from the start of the data file, so the chunk's bounds are taken
    // in the same terms.
    const uint64_t chunkStart = wad.OffsetOf(chunk), chunkEnd = chunkStart + size;
    // The whole chunk is checked before the table changes, so a damaged one leaves it as it was.
    std::vector<const VXPath*> records(count, nullptr);
    std::vector<const char*> texts(count, nullptr);
    struct Span {
        uint64_t start, end;
        uint32_t slot;
        bool operator<(const Span& o) const { return start < o.start || (start == o.start && slot < o.slot); }
    };
    std::vector<Span> spans;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        // The header must fit between the offset and the chunk's end; the subtraction runs only
        // once offset <= chunkEnd holds.
        if (offset < chunkStart || offset > chunkEnd || chunkEnd - offset < sizeof(VXPath)) {
            LoadError("path %u's record (offset %u) lies outside the PATH chunk", i, offset);
            return false;
        }
        VXPath record;
        std::memcpy(&record, wad.base + offset, sizeof record);
        // Computed in 64 bits so a huge point count cannot wrap the sum; offset 100 with 3 points
        // ends at 100 + 20 + 36 = 156.
        const uint64_t pointsEnd = offset + sizeof(VXPath) + uint64_t(uint32_t(record.count)) * kRecordPointSize;
        // A negative count is refused here, so later code can use it as a size.
        if (record.count < 0 || pointsEnd > chunkEnd) {
            LoadError("path %u lists %d points, past the end of the PATH chunk", i, record.count);
            return false;
        }
        texts[i] = wad.Text(record.name);
        if (texts[i] == nullptr) {
            LoadError("path %u's name lies outside the data file", i);
            return false;
        }
        records[i] = reinterpret_cast<const VXPath*>(wad.base + offset);
        spans.push_back({offset, pointsEnd, i});
    }
    // Every path computes its own curve, up to 257 points per point read: records that share their
    // bytes (thousands of slots naming one record) would multiply that without end.
    std::sort(spans.begin(), spans.end());
    // After sorting by start, any overlap shows between neighbours; spans 100..156 and 150..190
    // overlap because 150 < 156.
    for (size_t k = 1; k < spans.size(); ++k)
        if (spans[k].start < spans[k - 1].end) {
            LoadError("path %u's record (offset %u) overlaps path %u's", spans[k].slot,
                      static_cast<uint32_t>(spans[k].start), spans[k - 1].slot);
            return false;
        }
    // Only from here on is the table changed: the old paths are freed, and every slot, empty or
    // not, is created.
    Path_Init();
    paths.assign(count, nullptr);
    names.assign(count, std::string());
    number = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i] == nullptr) continue;
        // The record may sit at any alignment in the image: it is read through a copy.
        VXPath header;
        std::memcpy(&header, records[i], sizeof header);
        // Header and points are copied into a fresh buffer, so CPath reads them from a block of
        // known size.
        std::vector<uint8_t> copy(sizeof(VXPath) + size_t(header.count) * kRecordPointSize);
        std::memcpy(copy.data(), records[i], copy.size());
        auto* path = new CPath();
        path->LoadFromChunk(reinterpret_cast<const VXPath*>(copy.data()), base);
        paths[i] = path;
        names[i] = texts[i];
    }
    return true;
}

int Path_Number() { return number; }

bool Path_Exists(int index)
{
    // A slot in range whose path was deleted or never loaded does not exist.
    return index >= 0 && index < number && paths[static_cast<size_t>(index)] != nullptr;
}

CPath* Path_Data(int index)
{
    return Path_Exists(index) ? paths[static_cast<size_t>(index)] : nullptr;
}

const char* Path_Name(int index)
{
    return Path_Exists(index) ? names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

int Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < number; ++i)
        if (paths[static_cast<size_t>(i)] != nullptr && names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

int Path_Add()
{
    const int index = number;
    return Append(new CPath(), NewPathName(index));
}

int Path_Duplicate(int index)
{
    if (!Path_Exists(index)) return -1;
    auto* copy = new CPath();
    copy->Assign(paths[static_cast<size_t>(index)]);
    // number is read before Append runs, so the name carries the new slot's index.
    return Append(copy, NewPathName(number));
}

bool Path_Delete(int index)
{
    if (!Path_Exists(index)) return false;
    CPath::Free(paths[static_cast<size_t>(index)]);
    paths[static_cast<size_t>(index)] = nullptr;
    // The slot stays in the table, so later indices keep their meaning and number does not shrink.
    names[static_cast<size_t>(index)].clear();
    return true;
}

bool Path_Assign(int destination, int source)
{
    if (!Path_Exists(source) || destination < 0 || destination >= number) return false;
    if (destination == source) {
        VXErrorC("ERROR: Can not assign a path to itself!");
        return false;
    }
    CPath*& slot = paths[static_cast<size_t>(destination)];
    // A path made in an empty slot keeps that slot's empty name.
    if (slot == nullptr) slot = new CPath();
    slot->Assign(paths[static_cast<size_t>(source)]);
    return true;
}

int CountPaths()
{
    // Path_Exists decides which slots count.
    return CountLiveSlots(Path_Number(), [](int i) { return Path_Exists(i); });
}
