/*
 * Provides the script built-ins for place tests, moves, direct motion, distances, paths and motion
 * planning. Each one reads its arguments with the VXGet getters, and most forward them to
 * Command_, Motion_ or CInstance routines, writing a real or a 0/1 boolean into result. Built-ins
 * that change motion fields first check through SelfInstance that self is a real instance.
 * move_and_collide keeps its per-call state in CollideMove, which clamps candidate positions to a
 * window around the start and records each instance met once in the result array. Built-ins that
 * walk several instances use WithObjIterator and skip non-instances and instances flagged as not
 * walked.
 */
#include "builtin/motion_builtins.h"

#include <algorithm>
#include <cmath>
#include "instance/instance.h"
#include "instance/motion_commands.h"
#include "instance/motion_grid.h"
#include "instance/mp_planners.h"
#include "instance/path.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/vx_rvalue.h"

namespace {

// The target that place_empty and the planners' non-object forms use when the script supplies
// none.
constexpr int kAllInstances = -3;
// With this target, place_meeting returns false and move_and_collide returns an empty array, both
// without testing anything.
constexpr int kNoOne = -4;
// The result distance_to_object gives when no instance qualifies, and the starting value of its
// minimum.
constexpr double kFarAway = 1000000.0;

void SetBool(RValue& result, bool value)
{
    SetResultReal(result, value ? 1.0 : 0.0);
}

// Built-ins that change the caller's motion fields need a real instance: a struct as self has
// none of them.
CInstance* SelfInstance(CInstance* self)
{
    if (IsInstanceObject(self)) return self;
    VXErrorC("current self is not an instance");
    return nullptr;
}

bool IsUndefined(const RValue& v)
{
    return KIND_RValue(&v) == VALUE_UNDEFINED;
}

// -1 and -2 name self's and other's instance when they are instances.
int ResolveSelfOther(int target, CInstance* self, CInstance* other)
{
    // -1 and -2 are replaced only when the matching argument is an instance; otherwise the target
    // passes through unchanged.
    if (target == -1 && IsInstanceObject(self)) return self->i_id;
    if (target == -2 && IsInstanceObject(other)) return other->i_id;
    return target;
}

bool Inactive(const CInstance* inst)
{
    // Instances with this flag are skipped by distance_to_object and by mp_grid_add_instances.
    return (inst->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0;
}

}  // namespace

// ---- Place tests ----

bool VXQSL_place_free(CInstance* self, float x, float y)
{
    return Command_IsFree(self, x, y);
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetBool(result, VXQSL_place_free(self, VXGetFloat(args, 0), VXGetFloat(args, 1)));
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The third argument is read only when exactly three are given.
    const int target = argc == 3 ? VXGetInt32(args, 2) : kAllInstances;
    SetBool(result, Command_IsEmpty(self, target, VXGetFloat(args, 0), VXGetFloat(args, 1)));
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int target = ResolveSelfOther(VXGetInt32(args, 2), self, other);
    // kNoOne short-circuits the test, so Command_IsMeeting is never called with it.
    SetBool(result, target != kNoOne && Command_IsMeeting(self, target, x, y));
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // Result is set to 0 first, so a self that is not an instance gives false.
    SetResultReal(result, 0.0);
    CInstance* inst = SelfInstance(self);
    if (inst == nullptr) return;
    const double hsnap = VXGetReal(args, 0), vsnap = VXGetReal(args, 1);
    // A snap of 0 or less skips its axis, so nothing divides by it.
    auto onGrid = [](double v, double snap) {
        if (!(snap > 0.0)) return true;
        const double k = std::nearbyint(v / snap);
        // Worked example with snap 16: v = 32.0005 gives k = 2 and a difference of 0.0005, which
        // is on the grid; v = 33 gives a difference of 1, which is not.
        return std::fabs(v - k * snap) < 0.001;
    };
    SetBool(result, onGrid(inst->i_x, hsnap) && onGrid(inst->i_y, vsnap));
}

// ---- Moves ----

void VXQSL_move_snap(CInstance* self, float hsnap, float vsnap)
{
    Command_Snap(self, hsnap, vsnap);
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    VXQSL_move_snap(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int hsnap = VXGetInt32(args, 0), vsnap = VXGetInt32(args, 1);
    CRoom* room = Run_Room;
    CInstance* inst = SelfInstance(self);
    if (room == nullptr || inst == nullptr) return;
    // Without a collision shape, the candidate range is the whole room.
    int64_t lowX = 0, lowY = 0, highX = room->m_width, highY = room->m_height;
    if (inst->HasCollisionShape()) {
        // The low end places the box's left edge at 0 and the high end places its right edge at
        // the room width. For example, x 100 with a box from 90 to 120 in a 640-wide room gives a
        // range from 10 to 620. The ±2e9 clamp keeps the conversion within int64.
        inst->Maybe_Compute_BoundingBox(true);
        auto whole = [](float v) { return static_cast<int64_t>(std::clamp(std::nearbyint(v), -2e9f, 2e9f)); };
        lowX = whole(inst->i_x - inst->i_bbox[0]);
        highX = whole(static_cast<float>(room->m_width) + inst->i_x - inst->i_bbox[2]);
        lowY = whole(inst->i_y - inst->i_bbox[1]);
        highY = whole(static_cast<float>(room->m_height) + inst->i_y - inst->i_bbox[3]);
    }
    // A span of 0 (a box as wide as the room) draws 0: the one place on that axis.
    const auto spanX = static_cast<int>(std::clamp<int64_t>(highX - lowX, INT32_MIN + 1, INT32_MAX));
    const auto spanY = static_cast<int>(std::clamp<int64_t>(highY - lowY, INT32_MIN + 1, INT32_MAX));
    // At most 100 places are tried, and if none is free the instance does not move.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int64_t cx = lowX + VXRandom(spanX);
        int64_t cy = lowY + VXRandom(spanY);
        // Snapping rounds down to a multiple, so cx 37 with hsnap 16 gives floor(2.3125) * 16 =
        // 32. A snap below 1 leaves the coordinate as drawn.
        if (hsnap >= 1) cx = static_cast<int64_t>(std::floor(static_cast<float>(cx) / static_cast<float>(hsnap))) * hsnap;
        if (vsnap >= 1) cy = static_cast<int64_t>(std::floor(static_cast<float>(cy) / static_cast<float>(vsnap))) * vsnap;
        if (Command_IsFree(inst, static_cast<float>(cx), static_cast<float>(cy))) {
            inst->SetPosition(static_cast<float>(cx), static_cast<float>(cy));
            return;
        }
    }
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), speed = VXGetFloat(args, 2);
    if (CInstance* inst = SelfInstance(self)) Command_MoveTowards(inst, x, y, speed);
}

// Generates four built-ins that differ only in the command called and the all flag passed to it.
#define VX_MOVE_BUILTIN(native, command, all)                                   \
    void native(RValue&, CInstance* self, CInstance*, int, RValue* args)        \
    {                                                                           \
        command(self, all, VXGetFloat(args, 0), VXGetFloat(args, 1));           \
    }
VX_MOVE_BUILTIN(F_MoveContactSolid, Command_MoveContact, false)
VX_MOVE_BUILTIN(F_MoveContactAll, Command_MoveContact, true)
VX_MOVE_BUILTIN(F_MoveOutsideSolid, Command_MoveOutside, false)
VX_MOVE_BUILTIN(F_MoveOutsideAll, Command_MoveOutside, true)
#undef VX_MOVE_BUILTIN

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Bounce(self, VXGetBool(args, 0), false);
}

void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Bounce(self, VXGetBool(args, 0), true);
}

namespace {

// The state of one move_and_collide call.
class CollideMove {
public:
    // result is held by reference, and Record appends met instances to it directly.
    CollideMove(CInstance* self, RValue& result, int target) : m_self(self), m_result(result), m_target(target) {}

    // Clamp window per axis: [start - max, start + max] when max >= 0.
    void SetWindow(float maxX, float maxY)
    {
        // The start is captured at this call, so later clamps measure from here and not from the
        // moving position.
        m_maxX = maxX, m_maxY = maxY;
        m_startX = m_self->i_x, m_startY = m_self->i_y;
    }

    // The instance met at (x, y), recorded once in the result; null when the place is free.
    CInstance* Meet(float x, float y)
    {
        // Every probe that hits something adds the instance it met, whether or not the move is
        // then taken.
        CInstance* met = Command_InstancePlace(m_self, x, y, m_target, nullptr);
        if (met != nullptr) Record(met);
        return met;
    }

    void Clamp(float& x, float& y) const
    {
        if (m_maxX >= 0.0f) x = ClampAxis(x, m_startX - m_maxX, m_startX + m_maxX);
        if (m_maxY >= 0.0f) y = ClampAxis(y, m_startY - m_maxY, m_startY + m_maxY);
    }

private:
    static float ClampAxis(float v, float low, float high) { return v < low ? low : std::min(v, high); }

    void Record(CInstance* met)
    {
        // The value has fixed upper 32 bits with the instance id in the lower 32 bits. Comparing
        // the whole v64 therefore tells ids apart, so each id is recorded once.
        const int64_t payload = static_cast<int64_t>((uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(met->i_id));
        const RefDynamicArrayOfRValue* array = m_result.pArray;
        for (int i = 0; array != nullptr && i < array->length; ++i)
            if (KIND_RValue(&array->m_Array[i]) == VALUE_REF && array->m_Array[i].v64 == payload) return;
        RValue ref;
        ref.v64 = payload;
        ref.flags = 0;
        ref.kind = VALUE_REF;
        AddRValueToArray(&m_result, &ref);
    }

    CInstance* m_self;
    RValue& m_result;
    int m_target;
    float m_maxX = -1.0f, m_maxY = -1.0f, m_startX = 0.0f, m_startY = 0.0f;
};

}  // namespace

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!IsInstanceObject(self)) {
        VXErrorC("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // From this point every exit leaves an array in result, empty if nothing was met. A
    // non-instance self returns earlier and leaves result untouched.
    SetResult(result, VALUE_UNDEFINED, 0);
    CreateArray(&result, 0);
    const float dx = VXGetFloat(args, 0), dy = VXGetFloat(args, 1);
    int target = VXGetInt32(args, 2);
    int iterations = 4;
    float xoff = 0.0f, yoff = 0.0f, maxX = -1.0f, maxY = -1.0f;
    // An undefined optional argument keeps its default. The offsets are read only when at least 6
    // arguments are given, and the limits only when at least 8 are given.
    if (argc >= 4 && !IsUndefined(args[3])) iterations = VXGetInt32(args, 3);
    if (argc >= 6) {
        if (!IsUndefined(args[4])) xoff = VXGetFloat(args, 4);
        if (!IsUndefined(args[5])) yoff = VXGetFloat(args, 5);
    }
    if (argc >= 8) {
        if (!IsUndefined(args[6])) maxX = VXGetFloat(args, 6);
        if (!IsUndefined(args[7])) maxY = VXGetFloat(args, 7);
    }
    target = ResolveSelfOther(target, self, other);
    if (target == kNoOne) return;
    CollideMove move(self, result, target);
    // If self already collides where it stands, nothing moves and the array stays empty.
    if (Command_InstancePlace(self, self->i_x, self->i_y, target, nullptr) != nullptr) return;
    // A move shorter than the epsilon on both axes does nothing.
    if (std::fabs(static_cast<double>(dx)) < g_QSLMathEpsilon && std::fabs(static_cast<double>(dy)) < g_QSLMathEpsilon)
        return;
    // A zero offset means sliding, which tries both perpendiculars. Any other offset is normalised
    // and used as the only side direction.
    const bool sliding = xoff == 0.0f && yoff == 0.0f;
    float px = 0.0f, py = 0.0f;
    if (!sliding) {
        const float l = std::sqrt(xoff * xoff + yoff * yoff);
        px = xoff / l, py = yoff / l;
    }
    // This return comes before len is divided by iterations, so zero or fewer iterations never
    // divide.
    if (iterations < 1) return;
    move.SetWindow(maxX, maxY);
    const float len = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / len, uy = dy / len;
    // For example, dx 10, dy 0 and 4 iterations give len 10 and four steps of 2.5.
    const float step = len / static_cast<float>(iterations);
    float remaining = len;
    constexpr float kHalfRoot = 0.70710677f;
    for (int moves = 0; moves < iterations;) {
        float s = step;
        // The last step is cut down to what remains, and once nothing remains the move stops.
        if (step > remaining) {
            if (remaining <= 0.0f) return;
            s = remaining;
        }
        float cx = self->i_x + s * ux, cy = self->i_y + s * uy;
        move.Clamp(cx, cy);
        if (move.Meet(cx, cy) == nullptr) {
            self->SetPosition(cx, cy);
            remaining -= s;
            ++moves;
            continue;
        }
        bool slid = false;
        // j is capped by the moves still allowed. A slide at j uses up s * j of the distance but
        // counts as a single move.
        for (int j = 1; j <= iterations - moves && !slid; ++j) {
            const auto fj = static_cast<float>(j);
            // Turned 45 degrees either way for j = 1, further to the side and further out beyond.
            const float sides[2][2] = {{uy, -ux}, {-uy, ux}};
            const int count = sliding ? 2 : 1;
            for (int k = 0; k < count && !slid; ++k) {
                const float sx = sliding ? sides[k][0] : px, sy = sliding ? sides[k][1] : py;
                // With a direction of (1, 0), s 2.5 and j 1, the sides give offsets of about
                // (1.77, -1.77) and (1.77, 1.77). j 2 leans twice as far to the side.
                float x = self->i_x + s * kHalfRoot * (ux + fj * sx);
                float y = self->i_y + s * kHalfRoot * (uy + fj * sy);
                move.Clamp(x, y);
                if (move.Meet(x, y) != nullptr) continue;
                self->SetPosition(x, y);
                remaining -= s * fj;
                ++moves;
                slid = true;
            }
        }
        // If no side place is free, the instance stays where the last move left it.
        if (!slid) return;
    }
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const bool hor = VXGetBool(args, 0), vert = VXGetBool(args, 1);
    const float m = VXGetFloat(args, 2);
    CRoom* room = Run_Room;
    CInstance* inst = SelfInstance(self);
    if (room == nullptr || inst == nullptr) return;
    const auto w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
    if (hor) {
        // Each side is checked once per call. With a width of 640 and m 16, x -20 becomes -20 +
        // 672 = 652.
        if (inst->i_x < -m) inst->SetPosition(inst->i_x + w + 2.0f * m, inst->i_y);
        if (inst->i_x > w + m) inst->SetPosition(inst->i_x - w - 2.0f * m, inst->i_y);
    }
    if (vert) {
        if (inst->i_y < -m) inst->SetPosition(inst->i_x, inst->i_y + h + 2.0f * m);
        if (inst->i_y > h + m) inst->SetPosition(inst->i_x, inst->i_y - h - 2.0f * m);
    }
}

void Command_Wrap(CInstance* instance, bool horizontal, bool vertical)
{
    if (!IsInstanceObject(instance)) {
        VXErrorC("current self is not an instance");
        return;
    }
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    float mx = 0.0f, my = 0.0f;
    // The margin is the sprite size times the image scale; with no sprite it is 0.
    if (const CSprite* sprite = Sprite_Exists(instance->i_spriteindex) ? Sprite_Data(instance->i_spriteindex) : nullptr) {
        mx = static_cast<float>(sprite->m_width) * instance->i_imagescalex;
        my = static_cast<float>(sprite->m_height) * instance->i_imagescaley;
    }
    const auto w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
    if (horizontal) {
        // An axis wraps only when moving towards the edge it crossed. For example, with w 640 and
        // mx 32, a rightward x of 650 becomes 650 - 672 = -22.
        if (instance->i_hspeed < 0.0f && instance->i_x < 0.0f) instance->SetPosition(instance->i_x + w + mx, instance->i_y);
        if (instance->i_hspeed > 0.0f && instance->i_x >= w) instance->SetPosition(instance->i_x - (w + mx), instance->i_y);
    }
    if (vertical) {
        if (instance->i_vspeed < 0.0f && instance->i_y < 0.0f) instance->SetPosition(instance->i_x, instance->i_y + h + my);
        if (instance->i_vspeed > 0.0f && instance->i_y >= h) instance->SetPosition(instance->i_x, instance->i_y - (h + my));
    }
}

// ---- Direct motion ----

void VXQSL_motion_set(CInstance* self, float dir, float speed)
{
    CInstance* inst = SelfInstance(self);
    if (inst == nullptr) return;
    inst->SetDirection(dir);
    inst->SetSpeed(speed);
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    VXQSL_motion_set(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float dir = VXGetFloat(args, 0), speed = VXGetFloat(args, 1);
    if (CInstance* inst = SelfInstance(self)) inst->AddTo_Speed(dir, speed);
}

// ---- Distances ----

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const double x = VXGetReal(args, 0), y = VXGetReal(args, 1);
    CInstance* inst = SelfInstance(self);
    if (inst == nullptr) return;
    // The bounding box is updated first. Each axis distance is 0 when the point lies within the
    // box's span, so box [0, 0, 10, 10] and point (13, 14) give 3 and 4, a distance of 5.
    inst->Maybe_Compute_BoundingBox(true);
    const float* b = inst->i_bbox;
    const double dx = x < b[0] ? x - b[0] : (x > b[2] ? x - b[2] : 0.0);
    const double dy = y < b[1] ? y - b[1] : (y > b[3] ? y - b[3] : 0.0);
    SetResultReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int target = VXGetInt32(args, 0);
    SetResultReal(result, kFarAway);
    CInstance* inst = SelfInstance(self);
    if (inst == nullptr) return;
    double best = kFarAway;
    for (WithObjIterator it(target, self, other, false); *it != nullptr; it.Next()) {
        CInstance* o = it.Instance();
        if (!IsInstanceObject(o) || Inactive(o)) continue;
        double d = kFarAway;
        // Self keeps kFarAway as its distance, so it never lowers the minimum.
        if (o != inst) {
            o->Maybe_Compute_BoundingBox(true);
            inst->Maybe_Compute_BoundingBox(true);
            const float* a = inst->i_bbox;
            const float* b = o->i_bbox;
            // Per-axis gap between the two boxes, which is 0 where their spans overlap.
            const float gx = b[2] < a[0] ? b[2] - a[0] : (a[2] < b[0] ? b[0] - a[2] : 0.0f);
            const float gy = b[3] < a[1] ? b[3] - a[1] : (a[3] < b[1] ? b[1] - a[3] : 0.0f);
            d = std::sqrt(gx * gx + gy * gy);
        }
        if (!(d > best)) best = d;
    }
    SetResultReal(result, best);
}

// ---- Paths ----

void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int path = VXGetInt32(args, 0);
    const float speed = VXGetFloat(args, 1);
    const int endAction = VXGetInt32(args, 2);
    const bool absolute = VXGetBool(args, 3);
    // The scale and orientation are passed as 1 and 0, and the absolute flag is passed negated.
    if (CInstance* inst = SelfInstance(self)) inst->Assign_Path(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // Index -1 with speed 0 is what ends the current path.
    if (CInstance* inst = SelfInstance(self)) inst->Assign_Path(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// ---- Motion planning ----

namespace {

// The path a planner writes into; a missing one is a script error.
CPath* TargetPath(int index)
{
    // The error is raised here, and callers stop when the path comes back null.
    CPath* path = Path_Data(index);
    if (path == nullptr) VXErrorC("Trying to assign to a non-existing path.");
    return path;
}

using StepPlanner = bool (*)(CInstance*, float, float, float, int, bool);

void PlanStep(RValue& result, CInstance* self, RValue* args, StepPlanner planner, bool objectForm)
{
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), step = VXGetFloat(args, 2);
    // Object forms read argument 3 as the object and always check all. Plain forms read it as the
    // check-all flag and test against kAllInstances.
    const int object = objectForm ? VXGetInt32(args, 3) : kAllInstances;
    const bool checkAll = objectForm || VXGetBool(args, 3);
    CInstance* inst = SelfInstance(self);
    if (inst == nullptr) return;
    SetBool(result, planner(inst, x, y, step, object, checkAll));
}

}  // namespace

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanStep(result, self, args, Motion_Linear_Step, false);
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanStep(result, self, args, Motion_Linear_Step, true);
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanStep(result, self, args, Motion_Potential_Step, false);
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanStep(result, self, args, Motion_Potential_Step, true);
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Potential_Settings(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetBool(args, 3));
}

namespace {

void PlanLinearPath(RValue& result, CInstance* self, RValue* args, bool objectForm)
{
    const int pathIndex = VXGetInt32(args, 0);
    const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2), step = VXGetFloat(args, 3);
    const int object = objectForm ? VXGetInt32(args, 4) : kAllInstances;
    const bool checkAll = objectForm || VXGetBool(args, 4);
    CPath* path = TargetPath(pathIndex);
    // The path is checked first, so a missing path never also raises the not-an-instance error.
    CInstance* inst = path != nullptr ? SelfInstance(self) : nullptr;
    if (inst == nullptr) return;
    SetBool(result, Motion_Linear_Path(inst, path, x, y, step, object, checkAll));
}

void PlanPotentialPath(RValue& result, CInstance* self, RValue* args, bool objectForm)
{
    const int pathIndex = VXGetInt32(args, 0);
    const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2), step = VXGetFloat(args, 3);
    const float factor = VXGetFloat(args, 4);
    const int object = objectForm ? VXGetInt32(args, 5) : kAllInstances;
    const bool checkAll = objectForm || VXGetBool(args, 5);
    CPath* path = TargetPath(pathIndex);
    CInstance* inst = path != nullptr ? SelfInstance(self) : nullptr;
    if (inst == nullptr) return;
    SetBool(result, Motion_Potential_Path(inst, path, x, y, step, factor, object, checkAll));
}

}  // namespace

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanLinearPath(result, self, args, false);
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanLinearPath(result, self, args, true);
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanPotentialPath(result, self, args, false);
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PlanPotentialPath(result, self, args, true);
}

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Motion_Grid_Create(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2),
                                             VXGetInt32(args, 3), VXGetInt32(args, 4), VXGetInt32(args, 5)));
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_Destroy(VXGetInt32(args, 0));
}

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_ClearAll(VXGetInt32(args, 0));
}

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_ClearCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_AddCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Motion_Grid_GetCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_ClearRectangle(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                               VXGetInt32(args, 4));
}

void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_AddRectangle(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                             VXGetInt32(args, 4));
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const int grid = VXGetInt32(args, 0), target = VXGetInt32(args, 1);
    const bool precise = VXGetBool(args, 2);
    // Non-instances and instances not walked are left out of the grid.
    for (WithObjIterator it(target, self, other, false); *it != nullptr; it.Next()) {
        CInstance* inst = it.Instance();
        if (IsInstanceObject(inst) && !Inactive(inst)) Motion_Grid_AddInstance(grid, inst, precise);
    }
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int grid = VXGetInt32(args, 0), pathIndex = VXGetInt32(args, 1);
    const int x1 = VXGetInt32(args, 2), y1 = VXGetInt32(args, 3), x2 = VXGetInt32(args, 4), y2 = VXGetInt32(args, 5);
    const bool diagonal = VXGetBool(args, 6);
    // A missing path leaves result unset.
    CPath* path = TargetPath(pathIndex);
    if (path == nullptr) return;
    SetBool(result, Motion_Grid_Path(grid, path, x1, y1, x2, y2, diagonal));
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_Draw(VXGetInt32(args, 0));
}

void F_MpGrid_to_DSGrid(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_to_dsGrid(VXGetInt32(args, 0), VXGetInt32(args, 1));
}
