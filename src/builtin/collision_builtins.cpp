/*
 * Implements the collision and instance query built-ins and the pure geometry test built-ins.
 * Single-answer queries pass the found instance through SetFound, giving a reference value or
 * TARGET_NOONE. List variants resolve their ds_list argument first, run the same Command_ search
 * into a temporary list, append the hits to the caller's list as references, and answer with the
 * hit count. position_meeting walks the collision tree with a callback that reads its target from
 * the file-level s_point, so that state is written just before the search and read just after it.
 * The geometry tests read every argument as a float and answer 0, 1 or 2.
 */
#include "builtin/collision_builtins.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "ds/ds_list.h"
#include "instance/collision_queries.h"
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/with_iterator.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "script/targets.h"

namespace {

constexpr int64_t kRefTag = int64_t(0x7FF80000) << 32;

// A null search result becomes TARGET_NOONE, and any instance becomes a reference to its id.
void SetFound(RValue& result, const CInstance* found)
{
    if (found != nullptr) SetInstanceRefResult(result, found->i_id);
    else SetResultReal(result, TARGET_NOONE);
}

// Builds the same reference value as SetInstanceRefResult, but as a standalone RValue for list
// insertion. The id is cast to uint32_t so a negative id cannot set bits in kRefTag's upper half.
RValue RefValue(int id)
{
    RValue v;
    v.v64 = kRefTag | static_cast<uint32_t>(id);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
}

// Counts only instance objects that are not flagged INSTANCE_FLAGS_NOT_WALKED. Instance search and
// position_meeting both use it to skip the rest.
bool Active(const CInstance* i)
{
    return IsInstanceObject(i) && (i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0;
}

// The found instances as references, in search order or nearest first from (refX, refY).
void AppendCollisionResults(const CDS_List* found, CDS_List* destination, float refX, float refY, bool ordered)
{
    // An empty search appends nothing and leaves the destination list untouched.
    const int n = found->Size();
    if (n == 0) return;
    struct Record {
        int id;
        float key;
    };
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const auto* i = static_cast<const CInstance*>(found->GetValue(k)->ptr);
        const float dx = i->i_x - refX, dy = i->i_y - refY;
        // The sort key is the squared distance, which orders the same as the true distance without
        // a sqrt. For example, an instance at (3,4) from reference (0,0) gets key 25.
        records.push_back({i->i_id, dx * dx + dy * dy});
    }
    // std::sort is not stable, so instances at equal distance may come out in any relative order.
    // When ordered is false, the search order is kept.
    if (ordered) std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    for (const Record& r : records) {
        const RValue v = RefValue(r.id);
        destination->Add(&v);
    }
}

// The list argument is looked up before anything else is read; the search then fills a
// temporary list whose size is the answer.
template <typename Search>
void ListQuery(RValue& result, CDS_List* destination, bool ordered, float refX, float refY, Search search)
{
    // The search writes into a fresh list, so the count returned is the number of hits from this
    // call alone. The destination is appended to, never cleared.
    auto found = std::make_unique<CDS_List>();
    search(found.get());
    const int n = found->Size();
    AppendCollisionResults(found.get(), destination, refX, refY, ordered);
    // The result is the hit count even when ordered is true, because sorting changes only the
    // order of the appended references.
    SetResultReal(result, n);
}

// The shape queries read (a, b, c, d, obj, prec, notme) from the start of their arguments.
struct ShapeArgs {
    float a, b, c, d;
    int obj;
    bool prec, notme;
};

// Arguments 0 to 3 are the two corners, or the two line end points. Argument 4 is the object or
// target, 5 is precise and 6 is notme.
ShapeArgs ReadShape(const RValue* args)
{
    return {VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
            VXGetInt32(args, 4), VXGetBool(args, 5), VXGetBool(args, 6)};
}

}  // namespace

// Stores the id in the low 32 bits under kRefTag with kind VALUE_REF.
void SetInstanceRefResult(RValue& result, int id)
{
    SetResult(result, VALUE_REF, kRefTag | static_cast<uint32_t>(id));
}

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    // The final nullptr asks the command for a single instance rather than filling a list.
    SetFound(result, Command_CollisionPoint(self, x, y, VXGetInt32(args, 2), VXGetBool(args, 3), VXGetBool(args, 4), nullptr));
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // If the list id at argument 5 does not resolve, the function returns before reading anything
    // else, and the result keeps whatever value it had on entry.
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 5));
    if (list == nullptr) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int obj = VXGetInt32(args, 2);
    const bool prec = VXGetBool(args, 3), notme = VXGetBool(args, 4), ordered = VXGetBool(args, 6);
    ListQuery(result, list, ordered, x, y,
              [&](CDS_List* l) { Command_CollisionPoint(self, x, y, obj, prec, notme, l); });
}

namespace {

using ShapeCommand = CInstance* (*)(CInstance*, float, float, float, float, int, bool, bool, CDS_List*);

// (x1, y1, x2, y2, obj, prec, notme): the instance found, or -4.
void ShapeSingle(RValue& result, CInstance* self, const RValue* args, ShapeCommand command)
{
    const ShapeArgs s = ReadShape(args);
    SetFound(result, command(self, s.a, s.b, s.c, s.d, s.obj, s.prec, s.notme, nullptr));
}

// (x1, y1, x2, y2, obj, prec, notme, list, ordered), ordered from the centre or the first point.
void ShapeList(RValue& result, CInstance* self, const RValue* args, ShapeCommand command, bool fromFirstPoint)
{
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 7));
    if (list == nullptr) return;
    const ShapeArgs s = ReadShape(args);
    // Rectangles and ellipses sort from their centre, and lines from their first point. For
    // example, corners (0,0) and (10,20) give a centre of (5,10).
    const float refX = fromFirstPoint ? s.a : (s.a + s.c) / 2, refY = fromFirstPoint ? s.b : (s.b + s.d) / 2;
    ListQuery(result, list, VXGetBool(args, 8), refX, refY,
              [&](CDS_List* l) { command(self, s.a, s.b, s.c, s.d, s.obj, s.prec, s.notme, l); });
}

}  // namespace

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeSingle(result, self, args, Command_CollisionRectangle);
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeList(result, self, args, Command_CollisionRectangle, false);
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), r = VXGetFloat(args, 2);
    // A circle is searched as the ellipse bounded by its square box. For example, x=10 and r=3
    // span 7 to 13.
    SetFound(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, VXGetInt32(args, 3), VXGetBool(args, 4),
                                              VXGetBool(args, 5), nullptr));
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 6));
    if (list == nullptr) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), r = VXGetFloat(args, 2);
    const int obj = VXGetInt32(args, 3);
    const bool prec = VXGetBool(args, 4), notme = VXGetBool(args, 5);
    // Circle hits sort by distance from the circle's centre.
    ListQuery(result, list, VXGetBool(args, 7), x, y,
              [&](CDS_List* l) { Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, obj, prec, notme, l); });
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeSingle(result, self, args, Command_CollisionEllipse);
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeList(result, self, args, Command_CollisionEllipse, false);
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeSingle(result, self, args, Command_CollisionLine);
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    ShapeList(result, self, args, Command_CollisionLine, true);
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int obj = VXGetInt32(args, 0), n = VXGetInt32(args, 1);
    SetResultReal(result, TARGET_NOONE);
    // A negative index finds nothing. Otherwise, n counts from zero over active instances only, so
    // n=2 answers the third active match in iteration order.
    if (n < 0) return;
    int count = 0;
    for (WithObjIterator it(obj, self, other, false); *it != nullptr; it.Next()) {
        CInstance* i = it.Instance();
        if (!Active(i)) continue;
        if (count++ == n) {
            SetInstanceRefResult(result, i->i_id);
            return;
        }
    }
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const uint32_t kind = KIND_RValue(&args[0]);
    // Arrays and undefined answer 0 without being converted to an id.
    if (kind == VALUE_ARRAY || kind == VALUE_UNDEFINED) {
        SetResultReal(result, 0);
        return;
    }
    SetResultReal(result, VXQSL_instance_exists(self, other, VXGetInt32(args, 0)) ? 1 : 0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultReal(result, VXQSL_instance_number(self, other, VXGetInt32(args, 0)));
}

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFound(result, Command_InstancePosition(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetInt32(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 3));
    if (list == nullptr) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int obj = VXGetInt32(args, 2);
    // Registered with four arguments: a call that passes no fifth keeps the search order.
    const bool ordered = argc > 4 && VXGetBool(args, 4);
    ListQuery(result, list, ordered, x, y, [&](CDS_List* l) { Command_InstancePosition(x, y, obj, l); });
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFound(result, Command_InstanceNearest(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetInt32(args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFound(result, Command_InstanceFurthest(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetInt32(args, 2)));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetFound(result, Command_InstancePlace(self, VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetInt32(args, 2), nullptr));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 3));
    if (list == nullptr) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int obj = VXGetInt32(args, 2);
    // Unlike the position list, this reads its ordered flag at argument 4 whatever argc is.
    ListQuery(result, list, VXGetBool(args, 4), x, y, [&](CDS_List* l) { Command_InstancePlace(self, x, y, obj, l); });
}

namespace {

// Carries the search target, the point and the hit flag into collisionResultPM, whose only context
// parameter receives nullptr.
struct PointSearch {
    int target;
    float x, y;
    bool hit;
};
PointSearch s_point;

// Returns true to keep searching and false once a hit is recorded. Inactive instances and
// non-matching instances are passed over.
bool collisionResultPM(CInstance* i, void*)
{
    if (!Active(i)) return true;
    const int t = s_point.target;
    // Targets at or above TARGET_FIRST_INSTANCE_ID match one instance by id. Smaller values go to
    // InstanceIsOf, except TARGET_ALL, which matches everything.
    const bool matches = t == TARGET_ALL || (t >= TARGET_FIRST_INSTANCE_ID ? i->i_id == t : InstanceIsOf(i, t));
    if (!matches || !i->Collision_Point(s_point.x, s_point.y, true)) return true;
    s_point.hit = true;
    return false;
}

}  // namespace

bool VXQSL_position_meeting(CInstance* self, CInstance* other, int obj, float x, float y)
{
    // Self and other become concrete instance ids before the search path is chosen. If the
    // matching instance pointer is null, the special target value is left unchanged.
    if (obj == TARGET_SELF && self != nullptr) obj = self->i_id;
    else if (obj == TARGET_OTHER && other != nullptr) obj = other->i_id;
    // A result of 2 answers with Command_ObjectAt. A result of 1 searches the collision tree. Any
    // other value answers false.
    const int way = ShouldUseFastCollision(obj, nullptr);
    if (way == 2) return Command_ObjectAt(x, y, obj);
    if (way != 1) return false;
    UpdateTree();
    // In compatibility mode, only the tree search rectangle uses the truncated coordinates. The
    // point test inside the callback uses the x and y stored in s_point.
    const float px = g_Collision_Compatibility_Mode ? std::trunc(x) : x;
    const float py = g_Collision_Compatibility_Mode ? std::trunc(y) : y;
    // The hit flag is reset before every search, so it reflects only this call.
    s_point = PointSearch{obj, x, y, false};
    int count = 0;
    // The search rectangle has zero size, covering just the point, and the tree is updated right
    // before it is searched.
    g_tree->Search(g_tree->Root(), CCollisionTree::Rect{{px, py}, {px, py}}, count, collisionResultPM, nullptr);
    return s_point.hit;
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetResultBool(result, false);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    SetResultBool(result, VXQSL_position_meeting(self, other, VXGetInt32(args, 2), x, y));
}

// ---- Geometry ----

namespace {

struct Pt {
    float x, y;
};

// Solves for barycentric weights u (toward v3) and v (toward v2). Points on the edges from v1
// count as inside, but points on the edge between v2 and v3 do not, because u+v must stay below 1.
bool InTriangle(Pt p, Pt v1, Pt v2, Pt v3)
{
    const float ax = v3.x - v1.x, ay = v3.y - v1.y;
    const float bx = v2.x - v1.x, by = v2.y - v1.y;
    const float cx = p.x - v1.x, cy = p.y - v1.y;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ac = ax * cx + ay * cy;
    const float bb = bx * bx + by * by, bc = bx * cx + by * cy;
    const float det = aa * bb - ab * ab;
    // A triangle of no area holds no point.
    if (det == 0.0f) return false;
    const float inv = 1.0f / det;
    const float u = (bb * ac - ab * bc) * inv;
    const float v = (aa * bc - ab * ac) * inv;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

// Expects count to be at least 1, since the first point seeds both bounds.
void project_pts(const Pt* points, int count, Pt axis, float* min, float* max)
{
    *min = *max = points[0].x * axis.x + points[0].y * axis.y;
    for (int k = 1; k < count; ++k) {
        const float d = points[k].x * axis.x + points[k].y * axis.y;
        if (d < *min) *min = d;
        else if (d > *max) *max = d;
    }
}

Pt get_axis(Pt a, Pt b)
{
    // Returns the edge direction rotated a quarter turn. It is not normalised, because the
    // separation test compares only intervals on the same axis.
    return {-(b.y - a.y), b.x - a.x};
}

bool Within(float v, float lo, float hi)
{
    return lo <= v && v <= hi;
}

}  // namespace

void F_Point_In_Rectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float px = VXGetFloat(args, 0), py = VXGetFloat(args, 1);
    const float x1 = VXGetFloat(args, 2), y1 = VXGetFloat(args, 3), x2 = VXGetFloat(args, 4), y2 = VXGetFloat(args, 5);
    // The bounds are inclusive and are not reordered, so with x1 > x2 no point is inside.
    SetResultReal(result, Within(px, x1, x2) && Within(py, y1, y2) ? 1 : 0);
}

void F_Point_In_Triangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = VXGetFloat(args, k);
    SetResultReal(result, InTriangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}) ? 1 : 0);
}

void F_Point_In_Circle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = VXGetFloat(args, 0) - VXGetFloat(args, 2), dy = VXGetFloat(args, 1) - VXGetFloat(args, 3);
    // The test is inclusive: a point exactly r away answers 1.
    SetResultReal(result, std::sqrt(dx * dx + dy * dy) <= VXGetFloat(args, 4) ? 1 : 0);
}

void F_Rectangle_In_Rectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = VXGetFloat(args, k);
    // Both rectangles are normalised so the corners may be given in any order.
    const float sL = std::min(v[0], v[2]), sR = std::max(v[0], v[2]), sT = std::min(v[1], v[3]), sB = std::max(v[1], v[3]);
    const float dL = std::min(v[4], v[6]), dR = std::max(v[4], v[6]), dT = std::min(v[5], v[7]), dB = std::max(v[5], v[7]);
    auto inD = [&](float x, float y) { return Within(x, dL, dR) && Within(y, dT, dB); };
    auto inS = [&](float x, float y) { return Within(x, sL, sR) && Within(y, sT, sB); };
    // Each bit marks one source corner inside the destination. For example, 1 is top-left and 4 is
    // bottom-right, and 15 means all four are inside.
    const int mask = (inD(sL, sT) ? 1 : 0) | (inD(sR, sT) ? 2 : 0) | (inD(sR, sB) ? 4 : 0) | (inD(sL, sB) ? 8 : 0);
    if (mask == 15) {
        SetResultReal(result, 1);
        return;
    }
    if (mask != 0) {
        SetResultReal(result, 2);
        return;
    }
    const bool cornerOfD = inS(dL, dT) || inS(dR, dT) || inS(dR, dB) || inS(dL, dB);
    // These two tests catch crossing overlaps where no corner lies inside the other rectangle. For
    // example, source (0,0)-(10,10) and destination (-5,3)-(15,7): sL=0 lies in [-5,15] and dT=3
    // lies in [0,10], so the answer is 2.
    const bool sCrossesD = (Within(sL, dL, dR) || Within(sR, dL, dR)) && (Within(dT, sT, sB) || Within(dB, sT, sB));
    const bool dCrossesS = (Within(dL, sL, sR) || Within(dR, sL, sR)) && (Within(sT, dT, dB) || Within(sB, dT, dB));
    SetResultReal(result, cornerOfD || sCrossesD || dCrossesS ? 2 : 0);
}

void F_Rectangle_In_Triangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[10];
    for (int k = 0; k < 10; ++k) v[k] = VXGetFloat(args, k);
    const Pt rect[4] = {{v[0], v[1]}, {v[2], v[1]}, {v[0], v[3]}, {v[2], v[3]}};
    const Pt tri[3] = {{v[4], v[5]}, {v[6], v[7]}, {v[8], v[9]}};
    int inside = 0;
    // Four corners inside the triangle answer 1, and some but not all answer 2.
    for (const Pt& c : rect) inside += InTriangle(c, tri[0], tri[1], tri[2]) ? 1 : 0;
    if (inside > 0) {
        SetResultReal(result, inside == 4 ? 1 : 2);
        return;
    }
    // Separating axis test using the rectangle's two axes and one normal per triangle edge. An
    // axis whose projections do not overlap means the shapes are apart.
    const Pt axes[5] = {{0, 1}, {1, 0}, get_axis(tri[0], tri[1]), get_axis(tri[1], tri[2]), get_axis(tri[2], tri[0])};
    for (const Pt& axis : axes) {
        float tMin, tMax, rMin, rMax;
        project_pts(tri, 3, axis, &tMin, &tMax);
        project_pts(rect, 4, axis, &rMin, &rMax);
        // Projections that only touch count as apart.
        if (tMin >= rMax || rMin >= tMax) {
            SetResultReal(result, 0);
            return;
        }
    }
    SetResultReal(result, 2);
}

void F_Rectangle_In_Circle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = VXGetFloat(args, 0), y1 = VXGetFloat(args, 1), x2 = VXGetFloat(args, 2), y2 = VXGetFloat(args, 3);
    const float cx = VXGetFloat(args, 4), cy = VXGetFloat(args, 5), r = VXGetFloat(args, 6);
    const float r2 = r * r;
    auto dist2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // Clamps the centre into the rectangle to find the nearest rectangle point, assuming x1 <= x2
    // and y1 <= y2. For example, a box from (0,0) to (10,10) and a centre at (15,5) give (10,5).
    const float nx = std::min(x2, std::max(x1, cx)), ny = std::min(y2, std::max(y1, cy));
    if (dist2(nx, ny) > r2) {
        SetResultReal(result, 0);
        return;
    }
    // The rectangle is wholly inside only when all four corners lie within r.
    const bool all = dist2(x1, y1) <= r2 && dist2(x2, y1) <= r2 && dist2(x2, y2) <= r2 && dist2(x1, y2) <= r2;
    SetResultReal(result, all ? 1 : 2);
}
