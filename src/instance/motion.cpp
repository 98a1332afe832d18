/*
 * Keeps an instance's two velocity forms, speed with direction and hspeed with vspeed, in step,
 * and moves instances along paths. Each setter changes one form and rebuilds the other through
 * Compute_Speed1 (from components) or Compute_Speed2 (from speed and direction), snapping results
 * so round trips do not drift. Every change of position, velocity, mask or image transform marks
 * the bounding box dirty and tells the collision structure. Adapt_Speed applies friction and
 * gravity, and Adapt_Path sets the velocity to the next path step and moves there; Adapt_Path does
 * nothing until path state exists and names a followable path.
 */
#include "instance/motion.h"

#include <algorithm>
#include <cmath>
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "instance/path.h"

float Motion_Snap(float v)
{
    const float r = std::nearbyint(v);
    // Beyond the 32-bit range no whole number is near enough to matter; NaN stays NaN.
    if (!(r > -2147483648.0f && r < 2147483648.0f)) return v;
    // The range check keeps this cast defined; for example v = 2.99995 gives r = 3, which is
    // within 0.0001, so 3 is returned.
    const auto whole = static_cast<float>(static_cast<int32_t>(r));
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

float Motion_DirectionOf(float dx, float dy)
{
    // A NaN dx takes this branch, so the result is NaN rather than being read as a vertical
    // direction.
    if (dx != 0.0f || std::isnan(dx)) {
        const float a = std::atan2(dy, dx) * 180.0f / kMotionPi;
        // atan2 measures with y down, so its sign is flipped: (1, -1) gives -45, returned as 45,
        // and (1, 1) gives 45, returned as 315.
        return a <= 0.0f ? -a : 360.0f - a;
    }
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
}

namespace {

float Radians(float degrees)
{
    return degrees * kMotionPi / 180.0f;
}

// Both the flag and the collision structure must learn that the bounds changed.
void MarkDirty(CInstance* inst)
{
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(inst);
}

bool HasSkeleton(const CInstance* inst)
{
    return inst->m_pSkeletonAnimation != nullptr;
}

// A path the instance can follow: it exists and has a length.
CPath* FollowablePath(int index)
{
    // A missing path or one of zero length counts as not followable.
    CPath* path = Path_Data(index);
    return path != nullptr && path->GetPathLength() > 0.0f ? path : nullptr;
}

// The path's offset from its start at position t, turned by theta and scaled.
void PathOffset(const CPath* path, float t, float theta, float scale, float& ox, float& oy)
{
    float x0, y0, s0, px, py, sp;
    path->GetPosition(0.0f, x0, y0, s0);
    path->GetPosition(t, px, py, sp);
    // The offset is rotated by theta in the y-down frame and then scaled; with theta at 90
    // degrees, an offset of (10, 0) becomes about (0, -10), which points up.
    const float dx = px - x0, dy = py - y0;
    const float s = std::sin(theta), c = std::cos(theta);
    ox = (s * dy + c * dx) * scale;
    oy = (dy * c - s * dx) * scale;
}

}  // namespace

void CInstance::Compute_Speed1()
{
    // The direction is snapped, then wrapped, so a direction that snaps to 360 becomes 0.
    i_direction = std::fmod(Motion_Snap(Motion_DirectionOf(i_hspeed, i_vspeed)), 360.0f);
    i_speed = Motion_Snap(std::sqrt(i_vspeed * i_vspeed + i_hspeed * i_hspeed));
    MarkDirty(this);
}

void CInstance::Compute_Speed2()
{
    const float a = Radians(i_direction);
    // vspeed negates the sine because y grows down; direction 90 with speed 4 gives a tiny cosine
    // that snaps to hspeed 0, and vspeed -4.
    i_hspeed = Motion_Snap(std::cos(a) * i_speed);
    i_vspeed = Motion_Snap(-i_speed * std::sin(a));
    MarkDirty(this);
}

void CInstance::SetDirection(float d)
{
    // fmod keeps the sign of d, so -90 stays -90 until 360 is added, giving 270.
    float dir = std::fmod(d, 360.0f);
    if (dir < 0.0f) dir += 360.0f;
    i_direction = dir;
    Compute_Speed2();
}

void CInstance::SetSpeed(float s)
{
    // An equal value returns early and skips the recompute and the dirty mark; NaN never compares
    // equal, so it always recomputes.
    if (s == i_speed) return;
    i_speed = s;
    Compute_Speed2();
}

void CInstance::SetHspeed(float h)
{
    if (h == i_hspeed) return;
    i_hspeed = h;
    Compute_Speed1();
}

void CInstance::SetVspeed(float v)
{
    if (v == i_vspeed) return;
    i_vspeed = v;
    Compute_Speed1();
}

void CInstance::AddTo_Speed(float dir, float amount)
{
    const float a = Radians(dir);
    // Adds the push as components, then rebuilds speed and direction from them.
    i_hspeed += std::cos(a) * amount;
    i_vspeed -= std::sin(a) * amount;
    Compute_Speed1();
}

void CInstance::Adapt_Speed()
{
    const float f = i_friction;
    // Friction moves speed toward zero by f, and a step that would cross zero stops at 0: speed 3
    // with friction 5 gives n = -2, so speed becomes 0. A speed already at 0 stays at 0.
    if (f != 0.0f) {
        const float s = i_speed;
        const float n = s + (s > 0.0f ? -f : f);
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            i_speed = 0.0f;
            Compute_Speed2();
        } else if (s != 0.0f && n != s) {
            i_speed = n;
            Compute_Speed2();
        }
    }
    // Gravity is applied after friction, as a push of i_gravity in i_gravitydir.
    if (i_gravity != 0.0f) AddTo_Speed(i_gravitydir, i_gravity);
}

void CInstance::SetPosition(float x, float y)
{
    // An instance with a skeleton always takes the write and the dirty mark, even at an unchanged
    // position.
    if (!HasSkeleton(this) && x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    MarkDirty(this);
}

void CInstance::Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction)
{
    CInstancePathState* state = PathState();
    // The index is stored first, so a negative path just ends following; an unfollowable path or a
    // negative scale also leaves the index at -1.
    state->i_pathindex = path;
    if (path < 0) return;
    const CPath* p = FollowablePath(path);
    if (p == nullptr) {
        state->i_pathindex = -1;
        return;
    }
    state->i_pathspeed = speed;
    // A negative or NaN speed starts at the end, so the path runs backwards.
    const float start = (speed < 0.0f || std::isnan(speed)) ? 1.0f : 0.0f;
    state->i_pathposition = state->i_pathpositionprevious = start;
    state->i_pathscale = scale;
    if (scale < 0.0f) {
        state->i_pathindex = -1;
        return;
    }
    state->i_pathorientation = orientation;
    state->i_pathend = endAction;
    // A relative path starts where the instance stands. Otherwise the instance is placed at the
    // path point for start, and the origin is the path's own first point.
    if (relative) {
        state->i_pathxstart = i_x;
        state->i_pathystart = i_y;
        return;
    }
    float x, y, s;
    p->GetPosition(start, x, y, s);
    SetPosition(x, y);
    p->GetPosition(0.0f, state->i_pathxstart, state->i_pathystart, s);
}

bool CInstance::Adapt_Path()
{
    if (m_pPath == nullptr) return false;
    CInstancePathState& st = *m_pPath;
    const CPath* path = FollowablePath(st.i_pathindex);
    if (path == nullptr) return false;

    const float theta = Radians(st.i_pathorientation);
    // The position advances by pathspeed × Speed(position) / (scale × 100) / length; speed 4,
    // Speed 100, scale 1 and length 200 advance it by 0.02 per step.
    const float factor = path->Speed(st.i_pathposition) / (st.i_pathscale * 100.0f);
    const float p = std::clamp(factor * st.i_pathspeed / path->GetPathLength() + st.i_pathposition, 0.0f, 1.0f);
    st.i_pathposition = p;

    bool ended = false;
    if (p >= 1.0f || p <= 0.0f) {
        const float s = st.i_pathspeed;
        // An end reached at zero speed is not reported as ended.
        ended = s != 0.0f;
        const bool atStartBackwards = p == 0.0f && s < 0.0f;
        const bool atEndForwards = p == 1.0f && s > 0.0f;
        switch (st.i_pathend) {
        // Stops at the end reached and clears the index.
        case 0:
            if (atStartBackwards) st.i_pathindex = -1, st.i_pathposition = 0.0f;
            else if (atEndForwards) st.i_pathindex = -1, st.i_pathposition = 1.0f;
            break;
        // Wraps around to the opposite end.
        case 1:
            if (atStartBackwards) st.i_pathposition = 1.0f;
            else if (atEndForwards) st.i_pathposition = 0.0f;
            break;
        // Continues the path by shifting its origin by the full turned, scaled offset of the path,
        // then restarts it from the opposite end.
        case 2: {
            float a, b;
            PathOffset(path, 1.0f, theta, st.i_pathscale, a, b);
            if (atStartBackwards) {
                st.i_pathxstart -= a, st.i_pathystart -= b;
                st.i_pathposition = 1.0f;
            } else if (atEndForwards) {
                st.i_pathxstart += a, st.i_pathystart += b;
                st.i_pathposition = 0.0f;
            }
            break;
        }
        // Reverses the speed and stays at the end; with p equal to 1, 2 - p is 1.
        case 3:
            if (atStartBackwards) st.i_pathposition = -0.0f, st.i_pathspeed = std::fabs(s);
            else if (atEndForwards) st.i_pathposition = 2.0f - p, st.i_pathspeed = -std::fabs(s);
            break;
        // Any other end action stops following at position 1.
        default:
            st.i_pathindex = -1;
            st.i_pathposition = 1.0f;
            break;
        }
    }

    float ox, oy;
    PathOffset(path, st.i_pathposition, theta, st.i_pathscale, ox, oy);
    const float tx = ox + st.i_pathxstart, ty = oy + st.i_pathystart;
    // The velocity becomes the displacement to the target, so the direction follows the path
    // movement; each changed component rebuilds speed and direction.
    if (tx - i_x != i_hspeed) {
        i_hspeed = tx - i_x;
        Compute_Speed1();
    }
    if (ty - i_y != i_vspeed) {
        i_vspeed = ty - i_y;
        Compute_Speed1();
    }
    // The instance keeps the direction of its path movement but does not move by speed.
    if (i_speed != 0.0f) {
        i_speed = 0.0f;
        Compute_Speed2();
    }
    SetPosition(tx, ty);
    return ended;
}

void CInstance::SetPathPosition(float p)
{
    // Clamps the position to [0, 1].
    PathState()->i_pathposition = std::min(std::max(p, 0.0f), 1.0f);
}

void CInstance::SetPathPositionPrevious(float p)
{
    PathState()->i_pathpositionprevious = std::min(std::max(p, 0.0f), 1.0f);
}

namespace {

void RecomputeUntransformed(CInstance* inst)
{
    // The untransformed flag holds only at scale 1, angle 0, blend 0xFFFFFF and alpha 1; any other
    // value clears it.
    const bool plain = inst->i_imagescalex == 1.0f && inst->i_imagescaley == 1.0f && inst->i_imageangle == 0.0f &&
                       inst->i_imageblend == 0xFFFFFFu && inst->i_imagealpha == 1.0f;
    if (plain) inst->m_Instflags |= INSTANCE_FLAG_UNTRANSFORMED;
    else inst->m_Instflags &= ~INSTANCE_FLAG_UNTRANSFORMED;
}

void SetTransform(CInstance* inst, float CInstance::*field, float v)
{
    // The member pointer lets the three image setters share one early-out, flag update and dirty
    // mark.
    if (inst->*field == v) return;
    inst->*field = v;
    RecomputeUntransformed(inst);
    MarkDirty(inst);
}

}  // namespace

void CInstance::Set_MaskIndex(int mask)
{
    if (mask == i_maskindex) return;
    i_maskindex = mask;
    MarkDirty(this);
}

void CInstance::SetImageScaleX(float v) { SetTransform(this, &CInstance::i_imagescalex, v); }
void CInstance::SetImageScaleY(float v) { SetTransform(this, &CInstance::i_imagescaley, v); }
void CInstance::SetImageAngle(float v) { SetTransform(this, &CInstance::i_imageangle, v); }
