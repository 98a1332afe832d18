// The collision tree: one R-tree of the boxes of the instances that collision events or fast
// queries need, kept up to date through a dirty list in one batch before each use; the test list
// of instances to search around in the next collision stage; and the collision stage itself,
// which gathers the pairs whose objects have a collision handler and performs their events.
#pragma once

#include <cstdint>
#include "instance/collision_tree_rtree.h"

class CInstance;

using CCollisionTree = RTree<CInstance*, float, float, 6, 2>;
// The tree; null before the first room and while a mass removal rebuilds it.
extern CCollisionTree* g_tree;
// Every object's instances are indexed (set by the first query over all instances).
extern bool g_fast_collision_add_all_objects;
// Instances with any of these flags are skipped by a rebuild and by the lazy indexing of queries:
// marked, deactivated, in the tree, deferred destroy (and managed during a rollback game).
extern uint32_t g_CollisionTestFlags;

// ---- Membership ----
// Makes the tree if there is none, refreshes the box (which indexes the instance when it may be),
// and queues it for the next collision stage when its object has collision events.
void CollisionInsert(CInstance* instance);
// Re-indexes the instance after its box changed from oldBox (Compute_BoundingBox calls it).
void CollisionUpdate(CInstance* instance, const float oldBox[4]);
// Out of the tree and off both lists.
void CollisionRemove(CInstance* instance);
// For every change of what the box depends on: queued for the batched refresh (and for the next
// collision stage when its object has collision events).
void CollisionMarkDirty(CInstance* instance);
void CollisionMarkTest(CInstance* instance);
bool CollisionIsRemoved(CInstance* instance);
// Inserts a leaf with the instance's normalised box and sets its in-tree flag.
void CollisionIndex(CInstance* instance);

// ---- Whole tree ----
// Refreshes every instance of the dirty list; cost is the list's length.
void UpdateTree();
// A new tree with the running room re-indexed; clearQueryMarks forgets which objects queries
// indexed.
void RebuildTree(bool clearQueryMarks);
// An empty tree and empty lists; instances keep their flags.
void CleanCollisions();
// Destroys the tree and leaves none.
void DeleteCollisionTree();
// Rollback games keep managed instances out of the tree.
void Runner_StartRollbackMultiplayerGame();
void Runner_EndRollbackMultiplayerGame();

// ---- The collision stage ----
struct SCollision {
    CInstance* tester;
    CInstance* hit;
};
void HandleCollision();
// The stage's search callback: records {tester, hit} when either object handles the other.
bool collisionResult(CInstance* hit, void* tester);
void processCollision(const SCollision& pair);

// Debug drawing of every branch of the tree that lies in the window.
void DrawCollisionTree();

// For tests: the pairs the last stage gathered, the pass stamp, list lengths and membership.
int CollisionPairCount();
const SCollision* CollisionPairs();
int32_t CollisionPassStamp();
int CollisionDirtyCount();
int CollisionTestCount();
bool CollisionOnTestList(const CInstance* instance);
