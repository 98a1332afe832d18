/*
 * Implements the script's collision and instance queries over the running room. Rectangle, segment
 * and placement queries ask ShouldUseFastCollision whether to search the collision tree, walk the
 * target's instances or find nothing; point, ellipse and distance queries always walk. A tree
 * search stores its inputs in the single s_search through StartSearch, the tree calls the
 * command_*_callback functions, and each filters through Visit and then either appends to the list
 * or records the first hit in s_search.found and stops. Walk applies the exclusion, notme and list
 * rules directly to the candidates of the target.
 */
#include "instance/collision_queries.h"

#include <algorithm>
#include <cfloat>
#include "ds/ds_list.h"
#include "instance/collision.h"
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "platform/error_raise.h"
#include "script/targets.h"
#include "sprite/sprite_table.h"
#include "value/rvalue.h"

namespace {

using Rect = CCollisionTree::Rect;

bool Excluded(const CInstance* i)
{
    // INSTANCE_FLAGS_NOT_WALKED gathers the states that hide an instance from every query here,
    // the distance queries included.
    return (i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0;
}

void Append(CDS_List* list, CInstance* instance)
{
    // Hits go into the list as pointer values with flags cleared.
    RValue v;
    v.kind = VALUE_PTR;
    v.flags = 0;
    v.ptr = instance;
    list->Add(&v);
}

// Indexes the instance for queries: its box as it stands, without the tree update.
void IndexForQuery(CInstance* i)
{
    // Only a dirty box is recomputed, with false, before CollisionIndex takes the instance.
    if ((i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) i->Compute_BoundingBox(false);
    CollisionIndex(i);
}

bool MayIndex(const CInstance* i)
{
    // Any flag of g_CollisionTestFlags keeps the instance out of the index.
    return (i->m_Instflags & g_CollisionTestFlags) == 0;
}

bool MatchesTarget(const CInstance* i, int target)
{
    // TARGET_ALL matches anything, 100000 and above is compared with the instance id, and smaller
    // values match the object or any descendant; e.g. target 7 matches an instance of an object
    // descended from object 7.
    if (target == TARGET_ALL) return true;
    if (target >= 100000) return i->i_id == target;
    return i->i_objectindex == target || (i->m_pObject != nullptr && i->m_pObject->IsDecendentOf(target));
}

// The state of the running tree search.
struct Search {
    CInstance* self;
    int target;
    bool prec;
    bool notme;
    CDS_List* list;
    float x1, y1, x2, y2;
    CInstance* found;
};
// One shared search state: StartSearch overwrites it for each query, the callbacks read it, and
// found stays null unless a callback stops the search.
Search s_search;

// Common filter of the tree callbacks; then the query's own test decides.
template <typename Test>
bool Visit(CInstance* i, Test test)
{
    // Returning true tells the tree to keep searching, so a rejected candidate never stops it.
    if (!IsInstanceObject(i) || Excluded(i) || !MatchesTarget(i, s_search.target)) return true;
    if (s_search.notme && i == s_search.self) return true;
    if (!test(i)) return true;
    // With a list every hit is appended and the search goes on, leaving found null; without one,
    // the first hit is kept and false stops the search.
    if (s_search.list != nullptr) {
        Append(s_search.list, i);
        return true;
    }
    s_search.found = i;
    return false;
}

// Walks the candidates of the target and returns the first hit (or collects every hit).
template <typename Test>
CInstance* Walk(CInstance* self, int target, bool notme, CDS_List* list, Test test)
{
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return nullptr;
    // consider returns true only for the first hit of a query without a list; in list mode it
    // appends and returns false so every candidate is visited.
    auto consider = [&](CInstance* i) {
        if (Excluded(i) || (notme && i == self) || !test(i)) return false;
        if (list == nullptr) return true;
        Append(list, i);
        return false;
    };
    if (target == TARGET_ALL) {
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            if (consider(i)) return i;
            i = next;
        }
        return nullptr;
    }
    if (target >= 100000) {
        // An id target naming self with notme set finds nothing without a lookup.
        if (notme && self != nullptr && IsInstanceObject(self) && self->i_id == target) return nullptr;
        CInstance* i = g_ID2Instance.Find(target);
        return i != nullptr && consider(i) ? i : nullptr;
    }
    const CObjectQS* object = Object_Data(target);
    if (object == nullptr) return nullptr;
    // The walk ends at the first node whose object is null as well as at the end of the list.
    for (SLinkedListNode* node = object->m_InstancesRecursive.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
        SLinkedListNode* next = node->m_pNext;
        if (consider(node->m_pObj)) return node->m_pObj;
        node = next;
    }
    return nullptr;
}

Rect NormalisedRect(float x1, float y1, float x2, float y2)
{
    // Corners in any order become min and max: (10,5) and (2,8) give (2,5)-(10,8).
    return Rect{{std::min(x1, x2), std::min(y1, y2)}, {std::max(x1, x2), std::max(y1, y2)}};
}

void StartSearch(CInstance* self, int target, bool prec, bool notme, CDS_List* list, float x1, float y1, float x2,
                 float y2)
{
    // found is reset to null so a search with no hit returns null.
    s_search = Search{self, target, prec, notme, list, x1, y1, x2, y2, nullptr};
}

}  // namespace

bool command_collision_rectangle_callback(CInstance* i, void*)
{
    return Visit(i, [](CInstance* c) {
        return c->Collision_Rectangle(s_search.x1, s_search.y1, s_search.x2, s_search.y2, s_search.prec);
    });
}

bool command_collision_line_callback(CInstance* i, void*, const Rect&)
{
    return Visit(i, [](CInstance* c) {
        return c->Collision_Line(s_search.x1, s_search.y1, s_search.x2, s_search.y2, s_search.prec);
    });
}

bool command_instance_place_callback(CInstance* i, void*)
{
    // The placement search starts with notme false, so self is skipped here before the shared
    // filter.
    if (i == s_search.self) return true;
    return Visit(i, [](CInstance* c) { return c->Collision_Instance(s_search.self, false); });
}

int ShouldUseFastCollision(int target, CObjectQS** out)
{
    // out is cleared first so every early return leaves it null; only the object path sets it, to
    // null when the object is missing.
    if (out != nullptr) *out = nullptr;
    // A managed object is always walked while managed objects are enabled, as is any instance id.
    if (target >= 0 && target <= 99999 && g_enableManagedObjects) {
        const CObjectQS* o = Object_Data(target);
        if (o != nullptr && (o->m_Flags & OBJECT_DEF_MANAGED) != 0) return 2;
    }
    if (target > 99999) return 2;
    // The tree is created on first need and kept.
    if (g_tree == nullptr) g_tree = new CCollisionTree();
    if (target == TARGET_ALL) {
        // The first TARGET_ALL query indexes, once, the instances of every object not yet flagged
        // for collision events or indexing, skipping instances without a collision sprite; the
        // global flag then makes later calls return 1 at once.
        if (g_fast_collision_add_all_objects) return 1;
        g_fast_collision_add_all_objects = true;
        if (g_ObjectHash == nullptr) return 1;
        g_ObjectHash->ForEach([](int, CObjectQS* object) {
            if ((object->m_Flags & (OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED)) != 0) return;
            object->m_Flags |= OBJECT_DEF_COLLISION_INDEXED;
            for (SLinkedListNode* n = object->m_Instances.m_pFirst; n != nullptr && n->m_pObj != nullptr; n = n->m_pNext) {
                CInstance* i = n->m_pObj;
                if (MayIndex(i) && CollisionSprite(i) != nullptr) IndexForQuery(i);
            }
        });
        return 1;
    }
    // Negative targets other than TARGET_ALL find nothing.
    if (target < 0) return -1;
    CObjectQS* object = Object_Data(target);
    if (out != nullptr) *out = object;
    // A missing object, or one without instances, returns -1 with out already set.
    if (object == nullptr || object->m_InstancesRecursive.m_Count == 0) return -1;
    // Small targets are walked: with a root m_level of 4, an object with 3 instances returns 2.
    if (object->m_InstancesRecursive.m_Count < g_tree->Root()->m_level) return 2;
    // Objects already flagged, or every object once TARGET_ALL has been indexed, need no indexing
    // here.
    if ((object->m_Flags & (OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED)) != 0 ||
        g_fast_collision_add_all_objects)
        return 1;
    object->SetInCollisionRecursive();
    // Unlike the TARGET_ALL path, instances here are indexed without checking for a collision
    // sprite.
    for (SLinkedListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr && n->m_pObj != nullptr; n = n->m_pNext) {
        if (MayIndex(n->m_pObj)) IndexForQuery(n->m_pObj);
    }
    return 1;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool prec, bool notme, CDS_List* list)
{
    // Point queries always walk the candidates, never the tree.
    return Walk(self, target, notme, list, [&](CInstance* i) { return i->Collision_Point(x, y, prec); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                    bool notme, CDS_List* list)
{
    return Walk(self, target, notme, list, [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, prec); });
}

namespace {

// The tree search when the target's instances are indexed, else the walk with the shape test.
template <typename TreeSearch, typename Test>
CInstance* ShapeQuery(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec, bool notme,
                      CDS_List* list, TreeSearch search, Test test)
{
    // -1 finds nothing, 2 walks with the shape test, and 1 brings the tree up to date with
    // UpdateTree before searching it.
    if (RunningRoom() == nullptr) return nullptr;
    const int way = ShouldUseFastCollision(target, nullptr);
    if (way == -1) return nullptr;
    if (way == 2) return Walk(self, target, notme, list, test);
    UpdateTree();
    StartSearch(self, target, prec, notme, list, x1, y1, x2, y2);
    int count = 0;
    search(count);
    return s_search.found;
}

}  // namespace

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                      bool notme, CDS_List* list)
{
    return ShapeQuery(
        self, x1, y1, x2, y2, target, prec, notme, list,
        [&](int& count) {
            // The tree searches the normalised rectangle, while each accepted leaf is tested with
            // the corners as given.
            g_tree->Search(g_tree->Root(), NormalisedRect(x1, y1, x2, y2), count, command_collision_rectangle_callback, nullptr);
        },
        [&](CInstance* i) { return i->Collision_Rectangle(x1, y1, x2, y2, prec); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                 bool notme, CDS_List* list)
{
    // Searched left to right; tested with the ends in the caller's order.
    const CCollisionTree::Line line = x1 < x2 ? CCollisionTree::Line{x1, y1, x2 - x1, y2 - y1}
                                              : CCollisionTree::Line{x2, y2, x1 - x2, y1 - y2};
    // E.g. (10,0) to (2,4) is searched as origin (2,4) with delta (8,-4), while Collision_Line
    // still receives (10,0) first.
    return ShapeQuery(
        self, x1, y1, x2, y2, target, prec, notme, list,
        [&](int& count) { g_tree->SearchLine(g_tree->Root(), line, count, command_collision_line_callback, nullptr); },
        [&](CInstance* i) { return i->Collision_Line(x1, y1, x2, y2, prec); });
}

CInstance* Command_InstancePosition(float x, float y, int target, CDS_List* list)
{
    // A null self with notme false leaves no instance out, and the exact test is always asked for.
    return Command_CollisionPoint(nullptr, x, y, target, true, false, list);
}

bool Command_ObjectAt(float x, float y, int target)
{
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target, CDS_List* list)
{
    if (RunningRoom() == nullptr) return nullptr;
    // The self check follows the room check, so with no running room the answer is null without an
    // error.
    if (!IsInstanceObject(self)) {
        VXError("current self is not an instance");
        return nullptr;
    }
    const int way = ShouldUseFastCollision(target, nullptr);
    if (way == -1) return nullptr;
    // On the tree path the tree and self's box are refreshed at the old position before self
    // moves.
    if (way == 1) {
        UpdateTree();
        self->Maybe_Compute_BoundingBox(true);
    }
    // Self goes back exactly as it stood, box included.
    const float sx = self->i_x, sy = self->i_y;
    float box[4];
    std::copy(self->i_bbox, self->i_bbox + 4, box);
    // Only the dirty bit is saved, so the restore puts back exactly that bit and keeps the other
    // flags as the search left them.
    const uint32_t dirty = self->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY;
    self->SetPosition(x, y);
    CInstance* found;
    if (way == 1) {
        // The leaf keeps the box self has where it stands.
        self->Maybe_Compute_BoundingBox(false);
        StartSearch(self, target, false, false, list, 0, 0, 0, 0);
        int count = 0;
        g_tree->Search(g_tree->Root(), NormalisedRect(self->i_bbox[0], self->i_bbox[1], self->i_bbox[2], self->i_bbox[3]),
                       count, command_instance_place_callback, nullptr);
        found = s_search.found;
    } else {
        // notme is false here; Collision_Instance itself refuses other == self, and refresh true
        // recomputes both boxes with self at the trial position.
        found = Walk(self, target, false, list, [&](CInstance* i) { return i->Collision_Instance(self, true); });
    }
    // Restored in order: position, then the saved box over whatever SetPosition produced, then the
    // dirty bit.
    self->SetPosition(sx, sy);
    std::copy(box, box + 4, self->i_bbox);
    self->m_Instflags = (self->m_Instflags & ~INSTANCE_FLAG_BBOX_DIRTY) | dirty;
    return found;
}

namespace {

// The instance whose squared distance beats every earlier one by better(d, best).
template <typename Better>
CInstance* Extreme(float x, float y, int target, float start, Better better)
{
    // Distance is measured between origins, squared, with no collision test; only Excluded
    // instances are skipped, self included as a candidate.
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return nullptr;
    CInstance* best = nullptr;
    float bestD = start;
    auto consider = [&](CInstance* i) {
        if (Excluded(i)) return;
        const float dx = i->i_x - x, dy = i->i_y - y;
        const float d = dx * dx + dy * dy;
        // Strict comparison keeps the earlier instance on a tie.
        if (better(d, bestD)) best = i, bestD = d;
    };
    if (target == TARGET_ALL) {
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) consider(i);
        return best;
    }
    // Instance ids and other negative targets find nothing.
    if (target < 0 || target > 99999) return nullptr;
    const CObjectQS* object = Object_Data(target);
    if (object == nullptr) return nullptr;
    for (SLinkedListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr && n->m_pObj != nullptr; n = n->m_pNext)
        consider(n->m_pObj);
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int target)
{
    // Starting at FLT_MAX lets the first instance at a finite distance win.
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int target)
{
    // Starting at -1 lets any instance, even one at distance 0, become the first answer.
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}
