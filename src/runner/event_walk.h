// The walk most event stages share: the own instances of every object that has an event.
#pragma once

#include <cstdint>

#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"

// Whether a stage that took `stamp` visits the instance: not removed, deactivated or deferred,
// and not created during the stage.
inline bool StageVisits(const CInstance* inst, uint64_t stamp)
{
    return (inst->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0 && inst->m_CreateCounter <= stamp;
}

// Visits the own instances of every object with the event (type, subtype) that the stage that
// took `stamp` may see, each with the object it is listed under. Counts and successors are read
// afresh, since handlers create and destroy.
template <typename Visit>
void WalkListedInstances(int type, int subtype, uint64_t stamp, Visit&& visit)
{
    if (type < 0 || type >= kEventListTypes || subtype < 0 || subtype >= kEventListSubtypes) return;
    for (int k = 0; k < obj_numb_event[type][subtype]; ++k) {
        const CObjectQS* object = Object_Data(obj_has_event[type][subtype].m_pIndices[k]);
        if (object == nullptr) continue;
        for (const SLinkedListNode* node = object->m_Instances.m_pFirst; node != nullptr && node->m_pObj != nullptr;) {
            const SLinkedListNode* next = node->m_pNext;
            CInstance* inst = node->m_pObj;
            if (StageVisits(inst, stamp)) visit(inst, object);
            node = next;
        }
    }
}

template <typename Visit>
void WalkEventInstances(int type, int subtype, uint64_t stamp, Visit&& visit)
{
    WalkListedInstances(type, subtype, stamp, [&](CInstance* inst, const CObjectQS*) { visit(inst); });
}
