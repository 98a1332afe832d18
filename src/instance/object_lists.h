// Inheritance of handlers (copied into each object's event map at load), collision handlers
// expanded to the descendants of their other objects, the per-event object lists the event stages
// walk, and the set of object pairs that have a collision handler.
#pragma once

#include <cstdint>
#include "platform/hash_map.h"

constexpr int kEventListTypes = 15;
constexpr int kEventListSubtypes = 256;

struct SObjectIndexArray {
    int32_t m_Capacity = 0;  // grows by 5 when full
    int32_t* m_pIndices = nullptr;
};

// Per (type, subtype): how many objects have a handler, and which, in increasing index order.
extern int32_t obj_numb_event[kEventListTypes][kEventListSubtypes];
extern SObjectIndexArray obj_has_event[kEventListTypes][kEventListSubtypes];

// Keys (larger index << 32) | smaller index of object pairs with a collision handler.
using CCollisionPairSet = CHashMap<unsigned long long, int, 6>;
extern CCollisionPairSet* g_col_pairs;
// Whether the pair set holds the pair of the two object indices (either order).
bool CollisionPairExists(int a, int b);

// The function-classification bit of the header that asks for collision pairs.
constexpr int kCollisionPairsClassificationBit = 57;

// After the object chunk: parent links, inherited handlers, expanded collision handlers.
void PatchParents();
// Rebuilds every per-event list, then the collision pairs.
void Create_Object_Lists();
// Rebuilds the lists of one type for subtypes 0..last.
void CreateList(int type, int last);
// Sets the collision participation flags and adds to the pair set.
void CreateColPairs();
// Frees the per-event arrays and empties the pair set.
void FINALIZE_Object_Lists();
