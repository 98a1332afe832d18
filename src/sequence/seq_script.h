// What the script faces of sequence objects share: the element index of an access, results,
// object lists read whole or by index, and the checked replacement of lists from script arrays.
#pragma once

#include <cstdint>
#include <vector>
#include "value/object_base.h"
#include "value/vx_rvalue.h"

class VXObjectBase;
class IKeyframeStore;
class CSequenceBaseTrack;
class CSequence;
class CSequenceInstance;
class TrackEvalNode;

// result becomes the real d, its old payload released.
inline void ResultReal(VXRValue& result, double d)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.val = d;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

// result becomes the object, or the real -1 without one.
void ResultObjectOrNone(VXRValue& result, VXObjectBase* obj);
// result becomes a new string of text ("" for null).
void ResultText(VXRValue& result, const char* text);

// The element index of an access: a getter's argument 0, a setter's argument 1 (read whatever the
// count says); ARRAY_INDEX_NO_INDEX when the property is accessed whole.
int64_t SeqPropIndex(int argc, VXRValue** args, int position);
// The value a setter was given, or null.
inline const RValue* SeqPropValue(int argc, VXRValue** args)
{
    return argc >= 1 && args != nullptr ? args[0] : nullptr;
}
// Raises "trying to index a property which is not an array" for an indexed access; true then.
bool SeqRefuseIndex(int argc, VXRValue** args, int position);

// The object a property accessor runs on when it is of the kind, else null.
template <typename C, int32_t Kind> C* SeqAs(CInstance* self)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    return obj != nullptr && obj->m_kind == Kind ? static_cast<C*>(obj) : nullptr;
}
// The same for a scalar read or write: null too when there is nothing to do (an indexed access
// raised its error; a write without a value).
template <typename C, int32_t Kind> C* SeqScalarRead(CInstance* self, int argc, VXRValue** args)
{
    C* obj = SeqAs<C, Kind>(self);
    return obj != nullptr && !SeqRefuseIndex(argc, args, 0) ? obj : nullptr;
}
template <typename C, int32_t Kind> C* SeqScalarWrite(CInstance* self, int argc, VXRValue** args, const RValue*& value)
{
    C* obj = SeqAs<C, Kind>(self);
    value = SeqPropValue(argc, args);
    return obj != nullptr && value != nullptr && !SeqRefuseIndex(argc, args, 1) ? obj : nullptr;
}

// A list of objects read whole (a new array) or at index, with "trying to access index %d from an
// array with %d elements" outside it.
void ResultObjectList(VXRValue& result, const std::vector<VXObjectBase*>& items, int64_t index);

// The objects of a script array written to a list property, every one of the kind.
enum class ListWrite { Ignored, Refused, Take };
// Ignored: not an array; Refused: an error was raised (indexed write, no element storage, an
// element of another kind). wholeMsg, storageMsg and entryMsg (with the entry's index) are the
// property's texts; a null storageMsg skips that check and a entryMsg without "%d" is used as is.
ListWrite TakeObjectArray(int argc, VXRValue** args, int32_t kind, const char* wholeMsg, const char* storageMsg,
                          const char* entryMsg, std::vector<VXObjectBase*>& out);

// The keyframes property of a store, a track or a sequence: read whole or by index.
void ReadKeyframes(VXRValue& result, const IKeyframeStore* store, int64_t index);
// Replaces the store's keyframes by the array's; with the collector off, those it drops go now.
void WriteKeyframes(VXObjectBase* owner, IKeyframeStore* store, int argc, VXRValue** args);

// The tracks of a list from its newest, in walk order.
std::vector<VXObjectBase*> TrackListObjects(CSequenceBaseTrack* head);
// Replaces a sequence's (parent null) or a track's sub-tracks by the array's, walked in array
// order. A track named twice, or already in another list, is refused: its links would loop.
void WriteTrackList(CSequence* sequence, CSequenceBaseTrack* parent, int argc, VXRValue** args);

// Class names, prototypes and property tables, installed as each object is constructed.
void JS_SequenceObjectConstructor(CSequence* sequence);
void JS_SequenceInstanceObjectConstructor(CSequenceInstance* instance);
void JS_TrackObjectConstructor(CSequenceBaseTrack* track);
void JS_KeyframeStoreObjectConstructor(IKeyframeStore* store);
void JS_EvalNodeObjectConstructor(TrackEvalNode* node);
