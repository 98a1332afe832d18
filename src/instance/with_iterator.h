// A walk over what an instance-routine target names: self, other, every instance of the room, the
// global scope, one instance by id, or every instance of an object and its descendants, including
// those that changed into it or were activated during this step. It walks the live lists and
// skips nothing: callers test the instance flags.
#pragma once

#include "instance/object.h"
#include "script/targets.h"

class CInstance;
class VXObjectBase;

class WithObjIterator {
public:
    WithObjIterator(int target, CInstance* self, CInstance* other, bool includeDeactivated);
    // What the walk stands on (an instance, or the global object for -5); null at the end.
    VXObjectBase* operator*();
    CInstance* Instance() { return reinterpret_cast<CInstance*>(**this); }
    void Next();

private:
    enum Kind { kNothing, kSingle, kRoom, kObject };
    // Moves the array phases forward to the next matching entry (or the end).
    void SeekMatch();

    Kind m_kind = kNothing;
    SLinkedListNode* m_pNode = nullptr;     // phase 1
    CInstance* m_pRoomCursor = nullptr;     // target -3
    VXObjectBase* m_pSingle = nullptr;
    int m_target;
    int m_phase = 1;
    int m_index = 0;
    bool m_includeDeactivated;
};

// Whether the instance's object, or one of its ancestors, has the index.
bool InstanceIsOf(const CInstance* instance, int objectIndex);
