// The walk most event stages share: the own instances of every object that has an event.
#pragma once

#include <cstdint>

#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/walk_prefetch.h"

// Last time's order of a listed walk: its list nodes, and the instances they held.
struct ListedWalkOrder {
    WalkPrefetch nodes;
    WalkPrefetch instances;
};

// Whether a stage that took `stamp` visits the instance: not removed, deactivated or deferred,
// and not created during the stage.
inline bool StageVisits(const CInstance* inst, uint64_t stamp)
{
    return (inst->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0 && inst->m_CreateCounter <= stamp;
}

// Calls visit for every object with the event (type, subtype); the count is read afresh, since
// handlers may add objects' events.
template <typename Visit>
void WalkListedObjects(int type, int subtype, Visit&& visit)
{
    for (int k = 0; k < obj_numb_event[type][subtype]; ++k)
        if (const CObjectQS* object = Object_Data(obj_has_event[type][subtype].m_pIndices[k])) visit(object);
}

// Visits the own instances of every object with the event (type, subtype) that the stage that
// took `stamp` may see, each with the object it is listed under. Counts and successors are read
// afresh, since handlers create and destroy. With an order, the walk prefetches along the order
// it met last time: the nodes, and the lines of their instances the stage and a handler read.
template <typename Visit>
void WalkListedInstances(int type, int subtype, uint64_t stamp, Visit&& visit, ListedWalkOrder* order = nullptr)
{
    if (type < 0 || type >= kEventListTypes || subtype < 0 || subtype >= kEventListSubtypes) return;
    if (order == nullptr) {
        WalkListedObjects(type, subtype, [&](const CObjectQS* object) {
            for (const SLinkedListNode* node = object->m_Instances.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
                const SLinkedListNode* next = node->m_pNext;
                if (StageVisits(node->m_pObj, stamp)) visit(node->m_pObj, object);
                node = next;
            }
        });
        return;
    }
    WalkCursor nodes(order->nodes), instances(order->instances);
    size_t n = 0;
    WalkListedObjects(type, subtype, [&](const CObjectQS* object) {
        for (const SLinkedListNode* node = object->m_Instances.m_pFirst; node != nullptr && node->m_pObj != nullptr; ++n) {
            const SLinkedListNode* next = node->m_pNext;
            CInstance* inst = node->m_pObj;
            nodes.Prefetch(n, node, node);
            nodes.Record(n, node);
            instances.Prefetch(n, inst, &inst->i_x);
            instances.Prefetch(n, inst, &inst->m_Instflags);
            instances.Record(n, inst);
            if (StageVisits(inst, stamp)) visit(inst, object);
            node = next;
        }
    });
    nodes.End(n);
    instances.End(n);
}

template <typename Visit>
void WalkEventInstances(int type, int subtype, uint64_t stamp, Visit&& visit)
{
    WalkListedInstances(type, subtype, stamp, [&](CInstance* inst, const CObjectQS*) { visit(inst); });
}
