/*
 * Keeps one R-tree of instance boxes and two intrusive queues over instances, and runs the
 * collision stage that reads them. A change to what a box depends on puts the instance on the
 * dirty list. UpdateTree then recomputes those boxes in one batch, and CollisionUpdate takes each
 * leaf out under its old box and inserts it under the new one. HandleCollision refreshes the tree
 * first and searches around every instance on the test list, recording candidate pairs whose
 * objects handle each other. Only after all searches does it perform contacts and events, and only
 * for pairs whose shapes really meet. Rollback-managed objects skip the tree and are paired from
 * the global pair set last.
 */
#include "instance/collision_tree.h"

#include <cstddef>
#include <cstring>
#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "instance/collision.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/room_instances.h"
#include "platform/display.h"
#include "script/profiler.h"
#include "sprite/sprite.h"

// Created lazily by CollisionIndex, CollisionInsert or CollisionUpdate, so each of those checks
// for null first.
CCollisionTree* g_tree = nullptr;
bool g_fast_collision_add_all_objects = false;
// RebuildTree tests active instances against these flags before computing their boxes at once.
uint32_t g_CollisionTestFlags =
    INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_DESTROY_DEFERRED;

namespace {

using Rect = CCollisionTree::Rect;

// An intrusive list through one of the instance's link members; the head's next is the first
// element and its previous the last, and an empty list's head points at itself.
template <CInstanceLink CInstance::*Member>
class InstanceList {
public:
    // The head links to itself and records this list. Holds therefore treats the head as a member,
    // but Next and Prev stop on reaching it, so it is never returned.
    InstanceList() { m_head.m_pNext = m_head.m_pPrev = &m_head, m_head.m_pList = this; }
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;

    bool Empty() const { return m_head.m_pNext == &m_head; }
    CInstance* First() const { return Empty() ? nullptr : Owner(m_head.m_pNext); }
    // The element after instance, null at the end.
    CInstance* Next(CInstance* instance) const
    {
        CInstanceLink* next = (instance->*Member).m_pNext;
        return next == &m_head ? nullptr : Owner(next);
    }
    CInstance* Last() const { return Empty() ? nullptr : Owner(m_head.m_pPrev); }
    CInstance* Prev(CInstance* instance) const
    {
        CInstanceLink* prev = (instance->*Member).m_pPrev;
        return prev == &m_head ? nullptr : Owner(prev);
    }
    // An instance off every list has a null list pointer, so this answers false for it.
    bool Holds(const CInstance* instance) const { return (instance->*Member).m_pList == this; }
    void PushFront(CInstance* instance)
    {
        // Unlinking first means that pushing an instance already on a list of this link kind moves
        // it here. It is never on two such lists, or on one list twice.
        Unlink(instance);
        CInstanceLink& link = instance->*Member;
        // Every push records the link's offset so that Owner can step back from a link to its
        // instance. There is one value per link member, shared by all lists of that kind.
        s_offset = reinterpret_cast<char*>(&link) - reinterpret_cast<char*>(instance);
        link.m_pNext = m_head.m_pNext;
        link.m_pPrev = &m_head;
        m_head.m_pNext->m_pPrev = &link;
        m_head.m_pNext = &link;
        link.m_pList = this;
        ++m_count;
    }
    // Off whichever list of this kind holds it.
    static void Unlink(CInstance* instance)
    {
        CInstanceLink& link = instance->*Member;
        if (link.m_pList == nullptr) return;
        // The count fixed is the one on the list recorded in the link, so a static Unlink always
        // decrements the right list.
        link.m_pPrev->m_pNext = link.m_pNext;
        link.m_pNext->m_pPrev = link.m_pPrev;
        --static_cast<InstanceList*>(link.m_pList)->m_count;
        // A detached link points at itself with no list, the same state Unlink's early return
        // tests for.
        link.m_pNext = link.m_pPrev = &link;
        link.m_pList = nullptr;
    }
    void Clear()
    {
        while (CInstance* i = First()) Unlink(i);
    }
    int Count() const { return m_count; }

private:
    static CInstance* Owner(CInstanceLink* link)
    {
        return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - s_offset);
    }

    // Where the link sits in an instance, taken from the instances put on the list.
    static inline std::ptrdiff_t s_offset = 0;
    CInstanceLink m_head;
    int m_count = 0;
};

using TestList = InstanceList<&CInstance::m_collisionTestLink>;
using DirtyList = InstanceList<&CInstance::m_collisionDirtyLink>;
// The test list and the retest list share the test link. An instance is on at most one of them,
// and pushing it onto one takes it off the other.
TestList s_test_list;
DirtyList s_dirty_list;
// Instances the stage found animating by their shape, tested again in the next stage.
TestList s_retest_list;

// Stamped onto each instance searched in a stage, and bumped once per stage.
int32_t s_collisionPass = 0;

// The pairs of one stage, kept between stages so that a warm stage allocates nothing.
struct PairArray {
    SCollision* items = nullptr;
    int count = 0;
    int capacity = 0;
    // Grows to 64 at the first push, then doubles when full: 64, 128, 256. The storage is never
    // shrunk; HandleCollision resets count to reuse it.
    void push_back(const SCollision& pair)
    {
        if (count == capacity) {
            const int grown = capacity <= 32 ? 64 : capacity * 2;
            auto* bigger = new SCollision[static_cast<size_t>(grown)];
            if (count > 0) std::memcpy(bigger, items, sizeof(SCollision) * static_cast<size_t>(count));
            delete[] items;
            items = bigger;
            capacity = grown;
        }
        items[count++] = pair;
    }
};
PairArray s_pairs;

// Boxes are read as x1, y1, x2, y2 with the corners in either order. For example, {10, 5, 2, 8}
// gives min (2, 5) and max (10, 8).
Rect Normalised(const float box[4])
{
    Rect r;
    r.m_min[0] = box[0] < box[2] ? box[0] : box[2];
    r.m_max[0] = box[0] < box[2] ? box[2] : box[0];
    r.m_min[1] = box[1] < box[3] ? box[1] : box[3];
    r.m_max[1] = box[1] < box[3] ? box[3] : box[1];
    return r;
}

// Out of the tree under the box; when the box changed without an update, under the whole tree.
void RemoveLeaf(CInstance* instance, const float box[4])
{
    // Remove answers true when it did not find the instance. A hit under the given box therefore
    // ends here, and only a miss falls through to a search under the root's cover.
    if (!g_tree->Remove(Normalised(box), instance)) return;
    const auto* root = g_tree->Root();
    // An empty root has no cover, so the second attempt is skipped.
    if (root->m_count > 0) g_tree->Remove(CCollisionTree::NodeCover(root), instance);
}

bool HasFlag(const CObjectQS* object, uint32_t flags)
{
    return object != nullptr && (object->m_Flags & flags) != 0;
}

bool Gone(const CInstance* instance)
{
    return (instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0;
}

void MoveBack(CInstance* instance)
{
    // The path position is rolled back only when the instance follows a path, that is, when its
    // path index is non-negative.
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    CInstancePathState* path = instance->m_pPath;
    if (path != nullptr && path->i_pathindex >= 0) path->i_pathposition = path->i_pathpositionprevious;
}

// The solid behaviour and the events of a pair in contact.
void PerformContact(CInstance* a, CInstance* b)
{
    const uint32_t solid = INSTANCE_FLAG_SOLID;
    // If either instance is solid, both return to their previous places before any event runs.
    if (((a->m_Instflags | b->m_Instflags) & solid) != 0) {
        MoveBack(a);
        MoveBack(b);
    }
    if (a->m_pObject != nullptr && a->m_pObject->HasEventRecursive(EVENT_COLLISION, b->i_objectindex))
        Perform_Event(a, b, EVENT_COLLISION, b->i_objectindex);
    if (b->m_pObject != nullptr && b->m_pObject->HasEventRecursive(EVENT_COLLISION, a->i_objectindex))
        Perform_Event(b, a, EVENT_COLLISION, a->i_objectindex);
    // The flags are read again after the events, so an event that changes solidity decides whether
    // the step below happens.
    if (((a->m_Instflags | b->m_Instflags) & solid) == 0) return;
    a->Adapt_Path();
    b->Adapt_Path();
    // Both are stepped forward by their speeds after Adapt_Path. If they still overlap, both go
    // back once more and stay there.
    a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
    b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
    if (a->Collision_Instance(b, false)) {
        MoveBack(a);
        MoveBack(b);
    }
}

bool SearchCallback(CInstance* hit, void* tester)
{
    // Never stops the search, because collisionResult always answers true.
    return collisionResult(hit, tester);
}

// Collisions of rollback-managed objects come from the pair set rather than the tree.
void HandleManagedCollisions()
{
    if (!g_enableManagedObjects || g_col_pairs == nullptr) return;
    const CCollisionPairSet& set = *g_col_pairs;
    for (int p = 0; p < set.m_curSize; ++p) {
        // Elements are skipped when the element array is null or their hash is zero.
        if (set.m_elements == nullptr || set.m_elements[p].hash == 0) continue;
        const unsigned long long key = set.m_elements[p].k;
        // The key holds one object index in its low 32 bits and the other in its high 32 bits.
        CObjectQS* A = Object_Data(static_cast<int>(key & 0xFFFFFFFFu));
        CObjectQS* B = Object_Data(static_cast<int>(key >> 32));
        // A pair is taken only when at least one of the two objects is managed.
        if (A == nullptr || B == nullptr || !(HasFlag(A, OBJECT_DEF_MANAGED) || HasFlag(B, OBJECT_DEF_MANAGED))) continue;
        for (SLinkedListNode* na = A->m_Instances.m_pFirst; na != nullptr && na->m_pObj != nullptr;) {
            // The next node is read before the contact runs, so the walk continues from a node
            // fetched before any event ran.
            SLinkedListNode* nextA = na->m_pNext;
            CInstance* a = na->m_pObj;
            if (!Gone(a)) {
                for (SLinkedListNode* nb = B->m_Instances.m_pFirst; nb != nullptr && nb->m_pObj != nullptr;) {
                    SLinkedListNode* nextB = nb->m_pNext;
                    CInstance* b = nb->m_pObj;
                    if (!Gone(b) && a->Collision_Instance(b, true)) PerformContact(a, b);
                    nb = nextB;
                }
            }
            na = nextA;
        }
    }
}

}  // namespace

void CollisionIndex(CInstance* instance)
{
    if (g_tree == nullptr) g_tree = new CCollisionTree();
    // Inserts without removing anything first, so the instance must not already be a leaf;
    // CollisionUpdate removes the old leaf before calling this.
    g_tree->Insert(Normalised(instance->i_bbox), instance);
    instance->m_Instflags |= INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CollisionInsert(CInstance* instance)
{
    if (g_tree == nullptr) g_tree = new CCollisionTree();
    // The box is refreshed before queuing, so the next stage searches with the current box.
    instance->Compute_BoundingBox(true);
    CollisionMarkTest(instance);
}

void CollisionUpdate(CInstance* instance, const float oldBox[4])
{
    const uint32_t flags = instance->m_Instflags;
    const CObjectQS* object = instance->m_pObject;
    const bool inTree = (flags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0;
    // An instance not yet in the tree is left out while any not-walked flag is set. One already in
    // the tree is still re-indexed.
    if (!inTree && (flags & INSTANCE_FLAGS_NOT_WALKED) != 0) return;
    if (!HasFlag(object, OBJECT_DEF_TREE_ELIGIBLE)) return;
    // Unless every object is indexed, an instance qualifies only when its object has collision
    // events or was indexed by a query, or when the instance itself is solid.
    if (!g_fast_collision_add_all_objects && !HasFlag(object, OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED) &&
        (flags & INSTANCE_FLAG_SOLID) == 0)
        return;
    // During a rollback game, managed instances stay out of the tree; HandleManagedCollisions
    // pairs them instead.
    if ((flags & INSTANCE_FLAG_MANAGED) != 0 && g_enableManagedObjects) return;
    if (g_tree == nullptr) g_tree = new CCollisionTree();
    // The leaf was filed under the old box, so removal searches there rather than under the new
    // box.
    if (inTree) RemoveLeaf(instance, oldBox);
    CollisionIndex(instance);
}

void CollisionRemove(CInstance* instance)
{
    if (g_tree != nullptr && (instance->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0) {
        RemoveLeaf(instance, instance->i_bbox);
        // Clearing the flag stops a later CollisionUpdate from removing a leaf that is already
        // gone.
        instance->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
    // Unlink does nothing for an instance on neither list.
    DirtyList::Unlink(instance);
    TestList::Unlink(instance);
}

void CollisionMarkDirty(CInstance* instance)
{
    const CObjectQS* object = instance->m_pObject;
    if (object == nullptr) return;
    // An instance that could neither raise a collision event nor act as solid is not queued at
    // all.
    if (!HasFlag(object, OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED) &&
        (instance->m_Instflags & INSTANCE_FLAG_SOLID) == 0)
        return;
    // Re-marking an instance that is already queued only moves it to the front.
    s_dirty_list.PushFront(instance);
    if (HasFlag(object, OBJECT_DEF_COLLISION_EVENTS)) s_test_list.PushFront(instance);
}

void CollisionMarkTest(CInstance* instance)
{
    if (HasFlag(instance->m_pObject, OBJECT_DEF_COLLISION_EVENTS)) s_test_list.PushFront(instance);
}

bool CollisionIsRemoved(CInstance*)
{
    return false;
}

void UpdateTree()
{
    while (CInstance* i = s_dirty_list.First()) {
        // Gone instances are dropped without a refresh. Each instance is unlinked, so the loop
        // reaches the end of the list.
        if (!Gone(i)) i->Compute_BoundingBox(true);
        DirtyList::Unlink(i);
    }
}

void DeleteCollisionTree()
{
    delete g_tree;
    g_tree = nullptr;
}

void RebuildTree(bool clearQueryMarks)
{
    DeleteCollisionTree();
    g_tree = new CCollisionTree();
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return;
    // Objects that had been marked as indexed for queries lose that mark.
    if (clearQueryMarks && g_ObjectHash != nullptr)
        g_ObjectHash->ForEach([](int, CObjectQS* object) { object->m_Flags &= ~OBJECT_DEF_COLLISION_INDEXED; });
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        // The in-tree flag is cleared first, so CollisionUpdate inserts into the new, empty tree
        // without trying a removal.
        i->m_Instflags = (i->m_Instflags & ~INSTANCE_FLAG_IN_COLLISION_TREE) | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(i);
        // Eligible instances free of the test flags are boxed and indexed now; the rest stay on
        // the dirty list.
        if ((i->m_Instflags & g_CollisionTestFlags) == 0 && HasFlag(i->m_pObject, OBJECT_DEF_TREE_ELIGIBLE))
            i->Compute_BoundingBox(true);
        i = next;
    }
    // Deactivated instances are not indexed here, and none of them keeps claiming membership of
    // the deleted tree.
    for (CInstance* i = room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext)
        i->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CleanCollisions()
{
    DeleteCollisionTree();
    g_tree = new CCollisionTree();
    // The retest list is left alone here; HandleCollision clears it at its start.
    s_dirty_list.Clear();
    s_test_list.Clear();
}

void Runner_StartRollbackMultiplayerGame()
{
    // The managed flag keeps managed instances out of RebuildTree's immediate indexing.
    g_CollisionTestFlags |= INSTANCE_FLAG_MANAGED;
    RebuildTree(true);
}

void Runner_EndRollbackMultiplayerGame()
{
    g_CollisionTestFlags &= ~INSTANCE_FLAG_MANAGED;
    RebuildTree(true);
}

bool collisionResult(CInstance* hit, void* context)
{
    auto* tester = static_cast<CInstance*>(context);
    // A hit already searched as a tester this stage has recorded the pair itself. With A and B
    // both queued, A's search records {A, B}, and B's later search skips A.
    if (hit == tester || hit->m_collisionPass == s_collisionPass) return true;
    const CObjectQS* t = tester->m_pObject;
    const CObjectQS* h = hit->m_pObject;
    if (t == nullptr || h == nullptr) return true;
    // Either direction is enough: only one of the two objects needs a collision event for the
    // other's index.
    if (!t->HasEventRecursive(EVENT_COLLISION, h->m_Index) && !h->HasEventRecursive(EVENT_COLLISION, t->m_Index))
        return true;
    s_pairs.push_back({tester, hit});
    return true;
}

void processCollision(const SCollision& pair)
{
    CInstance* a = pair.tester;
    CInstance* b = pair.hit;
    // The tree compares boxes only; Collision_Instance decides whether the shapes really meet.
    if (!a->Collision_Instance(b, false)) return;
    if (((a->m_Instflags | b->m_Instflags) & INSTANCE_FLAG_DEACTIVATED) != 0) return;
    // The hit is queued, so the next stage also searches around it when its object has collision
    // events.
    if (HasFlag(b->m_pObject, OBJECT_DEF_COLLISION_EVENTS)) s_test_list.PushFront(b);
    PerformContact(a, b);
}

void HandleCollision()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleCollision);
    // Resetting the count reuses the pair storage.
    s_pairs.count = 0;
    s_retest_list.Clear();
    if (g_tree != nullptr) {
        // Boxes are refreshed before any search, so searches see current positions.
        UpdateTree();
        for (CInstance* i = s_test_list.First(); i != nullptr;) {
            // Next is read first, because the instance is unlinked below.
            CInstance* next = s_test_list.Next(i);
            if (Gone(i)) {
                TestList::Unlink(i);
                i = next;
                continue;
            }
            int count = 0;
            // Each search starts at the root with the instance's normalised box. The local count
            // is not used afterwards.
            g_tree->Search(g_tree->Root(), Normalised(i->i_bbox), count, SearchCallback, i);
            TestList::Unlink(i);
            const CSprite* s = CollisionSprite(i);
            // An instance is kept for the next stage when it has the shape-test flag and a
            // collision sprite whose m_numb is at least 2.
            if ((i->m_Instflags & INSTANCE_FLAG_SHAPE_TEST) != 0 && s != nullptr && s->m_numb >= 2)
                s_retest_list.PushFront(i);
            i->m_collisionPass = s_collisionPass;
            i = next;
        }
    }
    // Bumping after the searches means that stamps from this stage never match in the next one.
    ++s_collisionPass;
    s_test_list.Clear();
    // Back to front, so the next stage tests them in the order they were found.
    for (CInstance* i = s_retest_list.Last(); i != nullptr;) {
        // Prev is read before pushing, because PushFront takes the instance off the retest list
        // through the shared link.
        CInstance* prev = s_retest_list.Prev(i);
        s_test_list.PushFront(i);
        i = prev;
    }
    // Pairs are processed after the test list is rebuilt, so instances queued by processCollision
    // land on the next stage's list.
    const int count = s_pairs.count;
    for (int k = 0; k < count; ++k) processCollision(s_pairs.items[k]);
    HandleManagedCollisions();
}

namespace {

// Colours are indexed by node level; levels past 11 reuse the first colour.
constexpr uint32_t kLevelColours[12] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
                                        0xFF000088, 0xFF008800, 0xFF880000, 0xFF888800, 0xFF008888, 0xFF880088};

void DrawRect(const Rect& r, uint32_t colour, float grow)
{
    Draw_Color = colour;
    // Grow pushes the outline out on all four sides. Inner branches pass their node level, so
    // higher levels are drawn outside lower ones.
    const float l = r.m_min[0] - grow, t = r.m_min[1] - grow, rr = r.m_max[0] + grow, b = r.m_max[1] + grow;
    GR_Draw_Line(l, t, rr, t);
    GR_Draw_Line(rr, t, rr, b);
    GR_Draw_Line(rr, b, l, b);
    GR_Draw_Line(l, b, l, t);
}

void DrawNode(const CCollisionTree::Node* node, const Rect& view)
{
    for (int k = 0; k < node->m_count; ++k) {
        const auto& branch = node->m_branch[k];
        // A branch that misses the view skips its whole subtree.
        if (!CCollisionTree::Overlap(view, branch.m_rect)) continue;
        if (node->IsLeaf()) {
            DrawRect(branch.m_rect, 0xFFFFFFFF, 0.0f);
            continue;
        }
        const int level = node->m_level;
        DrawRect(branch.m_rect, level < 12 ? kLevelColours[level] : kLevelColours[0], static_cast<float>(level));
        DrawNode(branch.m_child, view);
    }
}

}  // namespace

void DrawCollisionTree()
{
    if (g_tree == nullptr) return;
    // Draw_Color is global state, so it is saved here and restored after drawing.
    const uint32_t saved = Draw_Color;
    // The view covers the device area, starting at the origin.
    const Rect view{{0.0f, 0.0f}, {static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight)}};
    DrawNode(g_tree->Root(), view);
    Draw_Color = saved;
}

int CollisionPairCount()
{
    return s_pairs.count;
}

const SCollision* CollisionPairs()
{
    // The pointer stays valid until the storage next grows.
    return s_pairs.items;
}

int32_t CollisionPassStamp()
{
    return s_collisionPass;
}

int CollisionDirtyCount()
{
    return s_dirty_list.Count();
}

int CollisionTestCount()
{
    return s_test_list.Count();
}

bool CollisionOnTestList(const CInstance* instance)
{
    return s_test_list.Holds(instance);
}
