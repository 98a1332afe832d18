/*
 * Takes straight-line and potential-field steps that bring an instance towards a goal, and records
 * whole plans as paths. A step tests candidate positions with the instance's collision queries,
 * against one target, every instance or solid instances. When a position is free, the step moves
 * and turns the instance. The path builders repeat steps from the instance's position, add each
 * position reached as a path point, and put back the instance's position and direction when they
 * return. The potential planner's limits are shared settings changed through
 * Motion_Potential_Settings.
 */
#include "instance/mp_planners.h"

#include <algorithm>
#include <cmath>
#include "instance/instance.h"
#include "instance/motion.h"
#include "instance/motion_commands.h"
#include "instance/path.h"

namespace Motion_Potential {
// The largest change, in degrees, that a potential step may make from the current heading.
float Pot_Maxrot = 30.0f;
// The angle in degrees between successive directions a potential step tries.
float Pot_Step = 10.0f;
// How many step lengths ahead a direction must also be free.
float Pot_Ahead = 3.0f;
bool Pot_OnSpot = true;
}  // namespace Motion_Potential

using namespace Motion_Potential;

namespace {

constexpr int kAllInstances = -3;
constexpr int kStallLimit = 100;

bool TestFree(CInstance* inst, float x, float y, int object, bool checkAll)
{
    // For any target but all instances, free means not meeting that target. For all instances,
    // checkAll tests against every instance; otherwise only solid instances count.
    if (object != kAllInstances) return !Command_IsMeeting(inst, object, x, y);
    return checkAll ? Command_IsEmpty(inst, kAllInstances, x, y) : Command_IsFree(inst, x, y);
}

float Distance(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

float ComputeDir(float x1, float y1, float x2, float y2)
{
    return Motion_DirectionOf(x2 - x1, y2 - y1);
}

// Into [0, 360); huge or infinite angles go through the remainder so the loops end.
float Normalised(float a)
{
    if (!(std::fabs(a) < 1e6f)) a = std::fmod(a, 360.0f);
    while (a <= 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    return a;
}

float DiffDir(float a, float b)
{
    // Takes the shorter way round: 350 and 10 differ by 340, which is reported as 20.
    const float d = std::fabs(Normalised(b) - Normalised(a));
    return d > 180.0f ? 360.0f - d : d;
}

bool TryDir(float dir, CInstance* inst, float speed, int object, bool checkAll)
{
    if (DiffDir(dir, inst->i_direction) > Pot_Maxrot) return false;
    const float a = dir * kMotionPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // y takes the sine away, so 90 degrees moves towards smaller y. The look-ahead point is tested
    // before the step point.
    if (!TestFree(inst, inst->i_x + c * Pot_Ahead * speed, inst->i_y - s * Pot_Ahead * speed, object, checkAll))
        return false;
    const float x = inst->i_x + c * speed, y = inst->i_y - s * speed;
    if (!TestFree(inst, x, y, object, checkAll)) return false;
    inst->SetDirection(dir);
    inst->SetPosition(x, y);
    return true;
}

// Position and direction kept over a simulation and put back at its end.
class Restore {
public:
    explicit Restore(CInstance* inst) : m_inst(inst), m_x(inst->i_x), m_y(inst->i_y), m_dir(inst->i_direction) {}
    ~Restore()
    {
        // Runs on every return from the path builders, so planning never leaves the instance moved
        // or turned.
        m_inst->SetPosition(m_x, m_y);
        m_inst->SetDirection(m_dir);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    CInstance* m_inst;
    float m_x, m_y, m_dir;
};

void StartPath(CPath* path, const CInstance* inst)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(inst->i_x, inst->i_y, 100.0f);
}

}  // namespace

bool Motion_Linear_Step(CInstance* inst, float gx, float gy, float stepSize, int object, bool checkAll)
{
    const float x = inst->i_x, y = inst->i_y;
    if (x == gx && y == gy) return true;
    const float dist = Distance(x, y, gx, gy);
    const bool reaches = stepSize >= dist;
    const float cx = reaches ? gx : x + (gx - x) * stepSize / dist;
    const float cy = reaches ? gy : y + (gy - y) * stepSize / dist;
    // A blocked candidate leaves the instance where it is, yet the result is still true when the
    // goal lay within one step. Example: from (0, 0) towards (30, 40) with step 10, the distance
    // is 50 and the candidate is (6, 8).
    if (!TestFree(inst, cx, cy, object, checkAll)) return reaches;
    inst->SetDirection(ComputeDir(x, y, cx, cy));
    inst->SetPosition(cx, cy);
    return reaches;
}

bool Motion_Linear_Path(CInstance* inst, CPath* path, float gx, float gy, float stepSize, int object, bool checkAll)
{
    // A step size of 0 or less, or NaN, fails at once.
    if (path == nullptr || !(stepSize > 0.0f)) return false;
    Restore restore(inst);
    StartPath(path, inst);
    float left = Distance(inst->i_x, inst->i_y, gx, gy);
    for (;;) {
        const float x = inst->i_x, y = inst->i_y;
        if (Motion_Linear_Step(inst, gx, gy, stepSize, object, checkAll)) {
            path->AddPoint(gx, gy, 100.0f);
            return true;
        }
        // No movement means the way is blocked.
        if (inst->i_x == x && inst->i_y == y) return false;
        path->AddPoint(inst->i_x, inst->i_y, 100.0f);
        // Every straight step comes closer; one that does not (a goal that is no number) ends it.
        const float now = Distance(inst->i_x, inst->i_y, gx, gy);
        if (!(now < left)) return false;
        left = now;
    }
}

void Motion_Potential_Settings(float maxRot, float rotStep, float ahead, bool onSpot)
{
    // Each number is raised to at least 1.
    Pot_Maxrot = std::max(maxRot, 1.0f);
    Pot_Step = std::max(rotStep, 1.0f);
    Pot_Ahead = std::max(ahead, 1.0f);
    Pot_OnSpot = onSpot;
}

bool Motion_Potential_Step(CInstance* inst, float gx, float gy, float stepSize, int object, bool checkAll)
{
    const float x = inst->i_x, y = inst->i_y;
    if (x == gx && y == gy) return true;
    // Within one step, the instance moves onto the goal if it is free; the result is true either
    // way.
    if (stepSize >= Distance(x, y, gx, gy)) {
        if (TestFree(inst, gx, gy, object, checkAll)) {
            inst->SetDirection(ComputeDir(x, y, gx, gy));
            inst->SetPosition(gx, gy);
        }
        return true;
    }
    const float d = ComputeDir(x, y, gx, gy);
    // Tries d, then d - k before d + k, for k rising by Pot_Step while below 180. TryDir refuses
    // any direction beyond Pot_Maxrot of the heading: with Pot_Step 10, Pot_Maxrot 30 and the
    // heading at d, only d, d ± 10, d ± 20 and d ± 30 can pass.
    for (float k = 0.0f; k < 180.0f; k += Pot_Step) {
        if (TryDir(d - k, inst, stepSize, object, checkAll) || TryDir(d + k, inst, stepSize, object, checkAll))
            return false;
    }
    // When every direction is blocked, turning in place lets later steps reach directions further
    // round.
    if (Pot_OnSpot) inst->SetDirection(inst->i_direction + Pot_Maxrot);
    return false;
}

bool Motion_Potential_Path(CInstance* inst, CPath* path, float gx, float gy, float stepSize, float factor, int object,
                           bool checkAll)
{
    if (path == nullptr || factor < 1.0f || !(stepSize > 0.0f)) return false;
    Restore restore(inst);
    StartPath(path, inst);
    if (Motion_Potential_Step(inst, gx, gy, stepSize, object, checkAll)) {
        path->AddPoint(gx, gy, 100.0f);
        return true;
    }
    // Example: a straight distance of 50 and a factor of 2 give a limit of 100.
    const float limit = Distance(path->GetPoint(0).x, path->GetPoint(0).y, gx, gy) * factor;
    float previous = -1.0f;
    int stalls = 0;
    for (;;) {
        // A point is added on every pass, even when the last step only turned the instance and the
        // length did not change.
        path->AddPoint(inst->i_x, inst->i_y, 100.0f);
        const float length = path->GetPathLength();
        // A length that is no number never compares above the limit: it counts as a stall.
        if (length > limit) return false;
        if (length == previous || std::isnan(length)) {
            if (++stalls > kStallLimit) return false;
        } else {
            stalls = 0;
        }
        previous = length;
        if (Motion_Potential_Step(inst, gx, gy, stepSize, object, checkAll)) {
            path->AddPoint(gx, gy, 100.0f);
            return true;
        }
    }
}
