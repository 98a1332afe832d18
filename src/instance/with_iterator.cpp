/*
 * Walks the instances a with-target names. The constructor picks one of four kinds: a single
 * object (self, other, global or an instance id), the running room's active list, an object's
 * recursive instance list, or nothing. An object walk runs in phases: 1 is the object's node list,
 * 2 the instance-change array, 3 the activate/deactivate array's entries flagged as in the
 * deactive list, and 4 the room's deactivated list when deactivated instances are asked for; phase
 * 5 is the end. Both operator* and Next call SeekMatch first, so the array phases advance lazily
 * to the next instance whose object or an ancestor matches.
 */
#include "instance/with_iterator.h"

#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/room_instances.h"
#include "script/globals.h"

bool InstanceIsOf(const CInstance* instance, int objectIndex)
{
    // The step bound stops the climb after g_ObjectNumber + 1 objects, so parent links that loop
    // cannot hang it.
    int steps = 0;
    for (const CObjectQS* o = instance->m_pObject; o != nullptr && steps <= g_ObjectNumber; o = o->m_pParent, ++steps) {
        if (o->m_Index == objectIndex) return true;
    }
    return false;
}

WithObjIterator::WithObjIterator(int target, CInstance* self, CInstance* other, bool includeDeactivated)
    : m_target(target), m_includeDeactivated(includeDeactivated)
{
    switch (target) {
    case TARGET_SELF: m_kind = kSingle; m_pSingle = self; return;
    case TARGET_OTHER: m_kind = kSingle; m_pSingle = other; return;
    case TARGET_GLOBAL: m_kind = kSingle; m_pSingle = g_pGlobal; return;
    case TARGET_ALL: {
        m_kind = kRoom;
        const CRoomInstances* room = RunningRoom();
        m_pRoomCursor = room != nullptr ? room->m_Active.m_pFirst : nullptr;
        return;
    }
    default: break;
    }
    // Instance ids start at 100000; if Find returns null the single walk is empty.
    if (target >= 100000) {
        m_kind = kSingle;
        m_pSingle = g_ID2Instance.Find(target);
        return;
    }
    // Negative targets other than the named ones keep kNothing, an empty walk.
    if (target < 0) return;
    CObjectQS* object = Object_Data(target);
    if (object == nullptr) return;
    m_kind = kObject;
    m_pNode = object->m_InstancesRecursive.m_pFirst;
    // An empty list, or a first node with no instance, starts in phase 2 at index 0.
    if (m_pNode == nullptr || m_pNode->m_pObj == nullptr) m_phase = 2;
}

void WithObjIterator::SeekMatch()
{
    // Each phase resumes at m_index; a phase with no further match moves on with m_index reset to
    // 0. A return leaves m_index on the match, which operator* then reads.
    while (m_phase >= 2 && m_phase <= 4) {
        if (m_phase == 2) {
            for (; m_index < g_InstanceChangeArray.m_Count; ++m_index) {
                if (InstanceIsOf(g_InstanceChangeArray.m_pArray[m_index], m_target)) return;
            }
        } else if (m_phase == 3) {
            for (; m_index < g_InstanceActivateDeactive.m_Count; ++m_index) {
                CInstance* i = g_InstanceActivateDeactive.m_pArray[m_index];
                if ((i->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0 && InstanceIsOf(i, m_target)) return;
            }
        } else if (const CRoomInstances* room = m_includeDeactivated ? RunningRoom() : nullptr) {
            // The deactivated list is walked by position, so it is counted from its head.
            int n = 0;
            // Since m_index is a position here, each call rescans from the head, so stepping
            // through n deactivated instances costs on the order of n squared link steps.
            for (CInstance* i = room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext, ++n) {
                if (n >= m_index && InstanceIsOf(i, m_target)) {
                    m_index = n;
                    return;
                }
            }
        }
        ++m_phase;
        m_index = 0;
    }
}

VXObjectBase* WithObjIterator::operator*()
{
    switch (m_kind) {
    case kSingle: return m_pSingle;
    case kRoom: return m_pRoomCursor;
    case kObject:
        if (m_phase == 1) return m_pNode != nullptr ? m_pNode->m_pObj : nullptr;
        SeekMatch();
        // SeekMatch has left m_index on a match in phases 2 to 4; past phase 4 the walk has ended.
        if (m_phase == 2) return g_InstanceChangeArray.m_pArray[m_index];
        if (m_phase == 3) return g_InstanceActivateDeactive.m_pArray[m_index];
        if (m_phase == 4) {
            int n = 0;
            // The room is found here: phase 4 stops on a match only when RunningRoom returned one.
            for (CInstance* i = RunningRoom()->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext, ++n) {
                if (n == m_index) return i;
            }
        }
        return nullptr;
    default: return nullptr;
    }
}

void WithObjIterator::Next()
{
    switch (m_kind) {
    case kSingle: m_pSingle = nullptr; return;
    case kRoom:
        if (m_pRoomCursor != nullptr) m_pRoomCursor = m_pRoomCursor->m_pNext;
        return;
    case kObject:
        if (m_phase == 1) {
            m_pNode = m_pNode != nullptr ? m_pNode->m_pNext : nullptr;
            // The end of the node list, or a node with no instance, ends phase 1.
            if (m_pNode == nullptr || m_pNode->m_pObj == nullptr) {
                m_phase = 2;
                m_index = 0;
            }
            return;
        }
        SeekMatch();
        // Steps past the current match; the next SeekMatch finds the one after it. Phase 5 stays
        // put.
        if (m_phase <= 4) ++m_index;
        return;
    default: return;
    }
}
