/*
 * Implements the placement and movement commands that probe positions for collisions. Each
 * free-space test stands the instance at a trial point, walks the candidates of a target, and puts
 * the instance back. A target is every active instance, one instance id, or an object's recursive
 * instance list. Contact and outside moves step one unit at a time along a direction using these
 * tests, and bounces pick a new velocity from probes around the position. When self is not an
 * instance, a command reports an error and returns early.
 */
#include "instance/motion_commands.h"

#include <cmath>
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/motion.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "platform/error_raise.h"

namespace {

// -3 as a target selects every active instance.
constexpr int kAllInstances = -3;

bool CheckInstance(CInstance* instance)
{
    if (IsInstanceObject(instance)) return true;
    VXErrorC("current self is not an instance");
    return false;
}

bool Skipped(const CInstance* candidate)
{
    // Instances carrying any not-walked flag are never offered as candidates.
    return (candidate->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0;
}

// Runs test with the instance standing at (x, y), then puts it back where it was.
template <typename Test>
bool AtPosition(CInstance* instance, float x, float y, Test test)
{
    // SetPosition marks the bounds dirty both times, so collision data follows both the trial and
    // the restore.
    const float ox = instance->i_x, oy = instance->i_y;
    instance->SetPosition(x, y);
    const bool result = test();
    instance->SetPosition(ox, oy);
    return result;
}

// Visits the target's candidates until visit answers true; whether it did. No running room, an
// unknown object or id visits nothing.
template <typename Visit>
bool AnyCandidate(int target, Visit visit)
{
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return false;
    if (target == kAllInstances) {
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
            // next is read before the visit, so the walk does not depend on i's links afterwards.
            CInstance* next = i->m_pNext;
            if (!Skipped(i) && visit(i)) return true;
            i = next;
        }
        return false;
    }
    // Targets of 100000 and up are looked up as instance ids; all others go to Object_Data as
    // object indices.
    if (target >= 100000) {
        CInstance* i = g_ID2Instance.Find(target);
        return i != nullptr && !Skipped(i) && visit(i);
    }
    const CObjectQS* object = Object_Data(target);
    if (object == nullptr) return false;
    // The walk also stops at a node with no object.
    for (const SLinkedListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr && n->m_pObj != nullptr;) {
        const SLinkedListNode* next = n->m_pNext;
        if (!Skipped(n->m_pObj) && visit(n->m_pObj)) return true;
        n = next;
    }
    return false;
}

float StepX(float direction)
{
    return std::cos(direction * kMotionPi / 180.0f);
}

float StepY(float direction)
{
    // The sine is negated because y grows down.
    return -std::sin(direction * kMotionPi / 180.0f);
}

int StepLimit(float maximum)
{
    // A non-positive maximum allows up to 1000 steps; other values are rounded and capped at
    // INT_MAX, so 12.5 gives 12.
    if (maximum <= 0.0f) return 1000;
    const float r = std::nearbyint(maximum);
    return r < 2147483647.0f ? static_cast<int>(r) : 2147483647;
}

}  // namespace

bool Command_IsEmpty(CInstance* instance, int target, float x, float y)
{
    // Without a valid self or a running room, the position counts as empty.
    if (!CheckInstance(instance)) return true;
    if (RunningRoom() == nullptr) return true;
    return !AtPosition(instance, x, y, [&] {
        return AnyCandidate(target, [&](CInstance* c) { return c->Collision_Instance(instance, true); });
    });
}

bool Command_IsFree(CInstance* instance, float x, float y)
{
    if (!CheckInstance(instance)) return true;
    if (RunningRoom() == nullptr) return true;
    return !AtPosition(instance, x, y, [&] {
        return AnyCandidate(kAllInstances, [&](CInstance* c) {
            // Only solid instances other than the caller block a free test.
            return c != instance && (c->m_Instflags & INSTANCE_FLAG_SOLID) != 0 && c->Collision_Instance(instance, true);
        });
    });
}

bool Command_IsMeeting(CInstance* instance, int target, float x, float y)
{
    if (!CheckInstance(instance)) return false;
    return Command_InstancePlace(instance, x, y, target, nullptr) != nullptr;
}

bool Contact_TestFree(CInstance* instance, bool all, float x, float y)
{
    // all tests against every instance; otherwise only solid instances block.
    return all ? Command_IsEmpty(instance, kAllInstances, x, y) : Command_IsFree(instance, x, y);
}

void Command_Snap(CInstance* instance, float hsnap, float vsnap)
{
    if (!CheckInstance(instance)) return;
    // Rounds to the nearest grid multiple: x 37 with hsnap 16 gives round(2.3125) = 2, so x
    // becomes 32. A non-positive snap leaves that axis alone.
    const float x = hsnap > 0.0f ? std::nearbyint(instance->i_x / hsnap) * hsnap : instance->i_x;
    const float y = vsnap > 0.0f ? std::nearbyint(instance->i_y / vsnap) * vsnap : instance->i_y;
    instance->SetPosition(x, y);
}

void Command_MoveTowards(CInstance* instance, float x, float y, float speed)
{
    // Setting the components gives the direction to (x, y), and SetSpeed then rescales along it. A
    // target at the current position yields direction 0.
    instance->SetHspeed(x - instance->i_x);
    instance->SetVspeed(y - instance->i_y);
    instance->SetSpeed(speed);
}

void Command_MoveContact(CInstance* instance, bool all, float direction, float maximum)
{
    if (!CheckInstance(instance)) return;
    const float dx = StepX(direction), dy = StepY(direction);
    const int n = StepLimit(maximum);
    // Already being in contact at the start means no move at all.
    if (!Contact_TestFree(instance, all, instance->i_x, instance->i_y)) return;
    // Each step moves one unit and stops before the first blocked position, so the instance ends
    // up touching.
    for (int i = 0; i < n; ++i) {
        const float nx = instance->i_x + dx, ny = instance->i_y + dy;
        if (!Contact_TestFree(instance, all, nx, ny)) return;
        instance->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* instance, bool all, float direction, float maximum)
{
    if (!CheckInstance(instance)) return;
    const float dx = StepX(direction), dy = StepY(direction);
    const int n = StepLimit(maximum);
    // Steps until the position is free or the limit is reached; the start position is tested
    // first.
    for (int i = 0; i < n && !Contact_TestFree(instance, all, instance->i_x, instance->i_y); ++i)
        instance->SetPosition(instance->i_x + dx, instance->i_y + dy);
}

namespace {

void SimpleBounce(CInstance* instance, bool all, float x0, float y0)
{
    const float hs = instance->i_hspeed, vs = instance->i_vspeed;
    // Three probes: the horizontal move alone, the vertical move alone, and both together.
    const bool h = Contact_TestFree(instance, all, x0 + hs, y0);
    const bool v = Contact_TestFree(instance, all, instance->i_x, instance->i_y + vs);
    const bool d = Contact_TestFree(instance, all, instance->i_x + hs, instance->i_y + vs);
    if (h && v && d) return;
    if (!h) instance->SetHspeed(-hs);
    // A blocked vertical move, or a block on the diagonal only, flips vspeed; in the diagonal-only
    // case the next line also flips hspeed, reversing both.
    if (!v || (h && !d)) instance->SetVspeed(-vs);
    if (h && v && !d) instance->SetHspeed(-hs);
}

void AdvancedBounce(CInstance* instance, bool all, float x0, float y0, bool hit)
{
    // The current direction is rounded to a multiple of 10 degrees.
    const float base = std::nearbyint(instance->i_direction / 10.0f) * 10.0f;
    const float speed = instance->i_speed;
    auto probe = [&](float a) { return Contact_TestFree(instance, all, x0 + StepX(a) * speed, y0 + StepY(a) * speed); };
    float a1 = base;
    // Scans clockwise in 10-degree steps, at most 35 of them, for the first free direction; each
    // blocked probe counts as a hit.
    for (int i = 0; i < 35; ++i) {
        a1 -= 10.0f;
        if (probe(a1)) break;
        hit = true;
    }
    float a2 = base;
    for (int i = 0; i < 35; ++i) {
        a2 += 10.0f;
        if (probe(a2)) {
            // With no blocked probe and no earlier overlap, the direction is kept.
            if (!hit) return;
            break;
        }
        hit = true;
    }
    // Mirrors base about the middle of the free directions: base 90 with a1 = 60 and a2 = 120
    // gives 60 + 120 + 180 - 90 = 270.
    instance->SetDirection(a1 + a2 + 180.0f - base);
}

}  // namespace

void Command_Bounce(CInstance* instance, bool advanced, bool all)
{
    if (!CheckInstance(instance)) return;
    bool hit = false;
    // An instance that starts inside something goes back to its previous position, and the bounce
    // counts as a hit.
    if (!Contact_TestFree(instance, all, instance->i_x, instance->i_y)) {
        instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
        hit = true;
    }
    const float x0 = instance->i_x, y0 = instance->i_y;
    if (advanced) AdvancedBounce(instance, all, x0, y0, hit);
    else SimpleBounce(instance, all, x0, y0);
}
