// With-blocks of compiled code: a snapshot of the instances a target names, visited last-selected
// first, with self and other set for each visit and put back at the end.
#pragma once

class CInstance;
class CObjectQS;
class VXObjectBase;
class VXRValue;

struct SWithIterator {
    VXObjectBase* pOriginalSelf;
    VXObjectBase* pOriginalOther;
    VXObjectBase** pBuffer;   // entry 0 null; owned
    VXObjectBase** pCurrent;  // one past the next entry to visit
};

// Sets the block up and its first visit. Above 0: the number of visits (*self is the first);
// 0 or -1: no visit, self and other unchanged.
int VXQSL_NewWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, const VXRValue& target);
int VXQSL_NewWithIteratorEx(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int objectIndex);
// The next visit into *self; false at the end.
bool VXQSL_WithIteratorNext(SWithIterator* it, VXObjectBase** self, VXObjectBase** other);
// Frees the snapshot and puts self and other back.
void VXQSL_DeleteWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other);

// The selection passes of an object target, each appending to the selection.
void AddActiveInstances(CObjectQS* object);
void AddChangingInstances(CObjectQS* object);
void AddDeactivatingInstances(CObjectQS* object);
