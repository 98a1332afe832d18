// Paths: lists of points with speed factors that instances follow and the planners fill, each with
// its curve (straight segments or a smooth quadratic curve) and cumulative lengths along it; and
// the table of paths by index that the PATH chunk fills and scripts edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A point of a path or of its curve; `length` is the cumulative distance along the curve (curve
// points only).
struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
    float length = 0.0f;
};

// The record of one path in the PATH chunk: name offset, kind, closed, precision, point count,
// then the points (x, y, speed as floats).
struct VXPath;

class CPath {
public:
    CPath() = default;

    // Kind, closed, precision (clamped to 0..8 as SetPrecision clamps) and points from a checked
    // record (the caller checked that the points lie inside the chunk); recomputes.
    bool LoadFromChunk(const VXPath* record, const uint8_t* base);
    void Assign(const CPath* source);
    void Clear();
    // Clear, then delete; null is ignored.
    static void Free(CPath* path);

    void SetKind(int kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int precision);
    int AddPoint(float x, float y, float speed);
    void InsertPoint(int i, float x, float y, float speed);
    void ChangePoint(int i, float x, float y, float speed);
    void DeletePoint(int i);
    // Point i; for an index out of range a shared point (0, 0, speed 1).
    const PathPoint& GetPoint(int i) const;

    // The point at fraction t (clamped to 0..1) of the curve's length, interpolated on its
    // segment; (0, 0, speed 100) for a path without curve.
    void GetPosition(float t, float& x, float& y, float& speed) const;
    float XPosition(float t) const;
    float YPosition(float t) const;
    float Speed(float t) const;

    float GetPathLength() const { return m_length; }
    int GetCount() const { return static_cast<int>(m_points.size()); }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int GetPrecision() const { return m_precision; }
    int GetCurveCount() const { return static_cast<int>(m_curve.size()); }
    const PathPoint& CurvePoint(int i) const { return m_curve[static_cast<size_t>(i)]; }

    // Centre of the points' bounding box ((0, 0) without points).
    void Center(float& x, float& y) const;
    void Shift(float dx, float dy);
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Scale(float sx, float sy);
    void Reverse();
    // Appends the other path's points; kind, closed and precision stay.
    void Append(const CPath* other);
    // Draws the curve as a line strip in the draw colour; absolute paths at their own place offset
    // by (x, y), relative ones with their start on (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    void ComputeInternal();
    void ComputeLinear();
    void ComputeCurved();
    void HandlePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    void ComputeLength();

    std::vector<PathPoint> m_points;
    std::vector<PathPoint> m_curve;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
};

// ---- The path table ----
// Frees every path and empties the table (before loading and at shutdown).
void Path_Init();
void Path_Quit();
// Reads the PATH chunk: a count and one file offset per slot (0 for an empty slot). Every offset,
// name and point count is checked against the file, and no two records may share bytes; a damaged
// chunk is a load error and false.
bool Path_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
int Path_Number();
bool Path_Exists(int index);
// Path slots in use.
int CountPaths();
CPath* Path_Data(int index);
// The slot's name, or "<undefined>" for a slot without a path.
const char* Path_Name(int index);
// The first slot holding a path with exactly this name, or -1.
int Path_Find(const char* name);
// A new empty path named "__newpath<index>" at the end of the table; its index.
int Path_Add();
// A copy of path i at the end of the table, or -1 when i holds no path.
int Path_Duplicate(int index);
// Frees path i and its name, leaving the slot empty; false when it holds no path.
bool Path_Delete(int index);
// Copies path s into slot d (making a path there when empty); false when s holds no path or d is
// outside the table; assigning a path to itself raises a script error.
bool Path_Assign(int destination, int source);
