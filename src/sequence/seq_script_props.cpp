/*
 * Shared helpers behind the sequence and track script properties: they write results into a
 * VXRValue, read the optional array index a property call carries, and read or replace whole lists
 * of keyframes and tracks. Getters pass argument 0 as the index position and setters pass argument
 * 1, and an index other than ARRAY_INDEX_NO_INDEX is either served from a list or refused with a
 * raised error. List writes first pass through TakeObjectArray, which checks every entry into a
 * local vector. WriteKeyframes or WriteTrackList then run their own checks before rebuilding the
 * owner's list, deleting dropped objects only when g_fGarbageCollection is off.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "platform/error_raise.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/ref_string.h"

// A null object is reported to script as the number -1 rather than as an object value, so callers
// can hand over a possibly missing pointer directly.
void ResultObjectOrNone(VXRValue& result, VXObjectBase* obj)
{
    if (obj == nullptr) {
        ResultReal(result, -1.0);
        return;
    }
    // The old contents are released before the raw RValue part is overwritten, so any string or
    // array it held is not leaked.
    FREE_RValue(&result);
    static_cast<RValue&>(result) = ObjectRValue(obj);
}

// A null text gives an empty string rather than failing, so a track or sequence without a name
// still reads as a string.
void ResultText(VXRValue& result, const char* text)
{
    FREE_RValue(&result);
    VXCreateString(&result, text != nullptr ? text : "");
}

int64_t SeqPropIndex(int, VXRValue** args, int position)
{
    // Setters are called with a count of 1 and the index after the value.
    if (args == nullptr || args[position] == nullptr) return ARRAY_INDEX_NO_INDEX;
    const RValue* v = args[position];
    const uint32_t kind = v->kind & KIND_MASK;
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return ARRAY_INDEX_NO_INDEX;
    // Integer indices are taken as they are; any other kind goes through REAL_RValue and is
    // truncated toward zero, so an index of 2.7 reads as 2.
    return kind == VALUE_INT64 ? v->v64 : static_cast<int64_t>(REAL_RValue(v));
}

// Returns true only after raising the error, so callers simply return when it answers true and
// leave result untouched.
bool SeqRefuseIndex(int argc, VXRValue** args, int position)
{
    if (SeqPropIndex(argc, args, position) == ARRAY_INDEX_NO_INDEX) return false;
    VXErrorC("trying to index a property which is not an array");
    return true;
}

// With no index the whole list comes back as a new script array in list order; with an index only
// that one entry comes back.
void ResultObjectList(VXRValue& result, const std::vector<VXObjectBase*>& items, int64_t index)
{
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        CreateArray(&result, 0);
        for (VXObjectBase* item : items) {
            RValue v = ObjectRValue(item);
            AddRValueToArray(&result, &v);
        }
        return;
    }
    // An out-of-range index raises and leaves result as it was; with 3 items, index 3 reports
    // "trying to access index 3 from an array with 3 elements".
    if (index < 0 || index >= static_cast<int64_t>(items.size())) {
        VXError("trying to access index %d from an array with %d elements", static_cast<int>(index),
                static_cast<int>(items.size()));
        return;
    }
    ResultObjectOrNone(result, items[static_cast<size_t>(index)]);
}

// Returns Refused after raising wholeMsg, storageMsg or entryMsg, Ignored without any error when
// the value is not an array, and Take only when every entry is an object of the given kind, in
// which case out holds them in array order.
ListWrite TakeObjectArray(int argc, VXRValue** args, int32_t kind, const char* wholeMsg, const char* storageMsg,
                          const char* entryMsg, std::vector<VXObjectBase*>& out)
{
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC(wholeMsg);
        return ListWrite::Refused;
    }
    const RValue* value = SeqPropValue(argc, args);
    // A non-array value is silently skipped, so writing a number or string to a list property
    // changes nothing and raises nothing.
    if (value == nullptr || KIND_RValue(value) != VALUE_ARRAY || value->pArray == nullptr) return ListWrite::Ignored;
    const RefDynamicArrayOfRValue* array = value->pArray;
    // With storageMsg null, a non-empty array without storage is not refused here but fails on
    // entry 0 with entryMsg instead.
    if (storageMsg != nullptr && array->length > 0 && array->m_Array == nullptr) {
        VXErrorC(storageMsg);
        return ListWrite::Refused;
    }
    // out is cleared only after the whole-value checks pass, and may be left partly filled when a
    // later entry is refused.
    out.clear();
    for (int i = 0; i < array->length; ++i) {
        const RValue* e = array->m_Array != nullptr ? &array->m_Array[i] : nullptr;
        if (e == nullptr || KIND_RValue(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != kind) {
            // When entryMsg holds %d it is formatted with the failing position, e.g. entry 2 gives
            // "Entry 2 in array ..."; the 200-byte buffer truncates longer text.
            if (std::strstr(entryMsg, "%d") != nullptr) {
                char text[200];
                std::snprintf(text, sizeof text, entryMsg, i);
                VXErrorC(text);
            } else {
                VXErrorC(entryMsg);
            }
            return ListWrite::Refused;
        }
        out.push_back(e->pObj);
    }
    return ListWrite::Take;
}

namespace {

// Linear search, used to tell which old objects the new list keeps.
bool Holds(const std::vector<VXObjectBase*>& items, const VXObjectBase* obj)
{
    return std::find(items.begin(), items.end(), obj) != items.end();
}

}  // namespace

// A null store reads as -1, matching ResultObjectOrNone for a missing object.
void ReadKeyframes(VXRValue& result, const IKeyframeStore* store, int64_t index)
{
    if (store == nullptr) {
        ResultReal(result, -1.0);
        return;
    }
    // The store's keyframe pointers are copied into a base-pointer vector so ResultObjectList can
    // serve them.
    std::vector<VXObjectBase*> items(store->m_keyframes.begin(), store->m_keyframes.end());
    ResultObjectList(result, items, index);
}

// Every check runs before the store is touched, so a refused write leaves the old keyframes in
// place.
void WriteKeyframes(VXObjectBase* owner, IKeyframeStore* store, int argc, VXRValue** args)
{
    std::vector<VXObjectBase*> fresh;
    if (TakeObjectArray(argc, args, OBJECT_KIND_KEYFRAME, "Can't currently set an individual element of the keyframes property",
                        nullptr, "Invalid value found in keyframe array passed to keyframes property",
                        fresh) != ListWrite::Take)
        return;
    // Keyframes of another data kind would be read as this store's kind by the player.
    for (VXObjectBase* k : fresh)
        if (!store->AcceptsKeyframe(static_cast<CKeyframeBase*>(k))) {
            VXErrorC("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
    // Without garbage collection, old keyframes missing from the new array are deleted here; ones
    // that reappear are kept so the rebuilt list does not point at freed memory.
    if (!g_fGarbageCollection)
        for (CKeyframeBase* old : store->m_keyframes)
            if (!Holds(fresh, old)) delete old;
    // The list is rebuilt in array order and each keyframe is passed to DeterminePotentialRoot
    // with the store.
    store->m_keyframes.clear();
    for (VXObjectBase* k : fresh) {
        store->m_keyframes.push_back(static_cast<CKeyframeBase*>(k));
        DeterminePotentialRoot(store, k);
    }
    // RefreshKeys runs only after the whole list is in place.
    store->RefreshKeys();
    // Skipped when the owner is the store itself or absent, so a store is never passed as its own
    // owner.
    if (owner != nullptr && owner != store) DeterminePotentialRoot(owner, store);
}

// Walks m_pNext from head; an empty list (null head) gives an empty vector.
std::vector<VXObjectBase*> TrackListObjects(CSequenceBaseTrack* head)
{
    std::vector<VXObjectBase*> items;
    for (CSequenceBaseTrack* t = head; t != nullptr; t = t->m_pNext) items.push_back(t);
    return items;
}

namespace {

// Whether some list other than the one from head holds the track.
bool InAnotherList(const CSequenceBaseTrack* track, const std::vector<VXObjectBase*>& current)
{
    // Tracks already in the list being replaced are never counted as taken by another list.
    if (Holds(current, track)) return false;
    // Any next or previous link means the track sits in some list, and since it is not in current,
    // that list is a different one.
    if (track->m_pNext != nullptr || track->m_pPrev != nullptr) return true;
    // A lone track has no links, so the heads of every sub-track list in the track map, skipping
    // slots whose hash is 0, and of every sequence's track list are checked as well.
    const auto* map = g_SequenceManager.m_pTrackMap;
    for (int i = 0; map != nullptr && i < map->m_curSize; ++i)
        if (map->m_elements[i].hash != 0 && map->m_elements[i].v != nullptr &&
            map->m_elements[i].v->m_pSubTracksHead == track)
            return true;
    for (int i = 0; i < g_SequenceManager.m_maxSequences; ++i)
        if (const CSequence* s = g_SequenceManager.m_sequences[i]; s != nullptr && s->m_pTracksHead == track) return true;
    return false;
}

// Whether target is track or lies in the sub-track tree below it.
bool TreeHolds(const CSequenceBaseTrack* track, const CSequenceBaseTrack* target)
{
    // Depth-first walk with an explicit stack; seen stops a track reached twice from being
    // expanded again, so a looped sub-track structure still ends.
    std::vector<const CSequenceBaseTrack*> pending{track};
    std::vector<const CSequenceBaseTrack*> seen;
    while (!pending.empty()) {
        const CSequenceBaseTrack* t = pending.back();
        pending.pop_back();
        if (t == target) return true;
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        for (const CSequenceBaseTrack* sub = t->m_pSubTracksHead; sub != nullptr; sub = sub->m_pNext) pending.push_back(sub);
    }
    return false;
}

}  // namespace

// Replaces a sequence's track list when parent is null, otherwise parent's sub-track list.
void WriteTrackList(CSequence* sequence, CSequenceBaseTrack* parent, int argc, VXRValue** args)
{
    std::vector<VXObjectBase*> fresh;
    if (TakeObjectArray(argc, args, OBJECT_KIND_SEQUENCE_TRACK,
                        "Can't currently set an individual element of the tracks property",
                        "Invalid array passed to tracks property",
                        "Entry %d in array passed to tracks property is not a track", fresh) != ListWrite::Take)
        return;
    // head and tail are references, so clearing and re-adding below acts on the chosen list
    // directly.
    CSequenceBaseTrack*& head = parent != nullptr ? parent->m_pSubTracksHead : sequence->m_pTracksHead;
    CSequenceBaseTrack*& tail = parent != nullptr ? parent->m_pSubTracksTail : sequence->m_pTracksTail;
    // The old list is captured before any change, for the membership checks and for unlinking.
    const std::vector<VXObjectBase*> current = TrackListObjects(head);
    // All entries are validated before any link changes, so a refused write leaves both lists as
    // they were.
    for (size_t i = 0; i < fresh.size(); ++i) {
        auto* track = static_cast<CSequenceBaseTrack*>(fresh[i]);
        // A track appearing twice is refused at its second position, e.g. array [a, b, a] reports
        // entry 2.
        if (std::find(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(i), track) !=
            fresh.begin() + static_cast<std::ptrdiff_t>(i)) {
            VXError("Entry %d in array passed to tracks property repeats an earlier entry", static_cast<int>(i));
            return;
        }
        // Refuses a track that is the parent itself or that has the parent somewhere in its own
        // sub-track tree.
        if (parent != nullptr && TreeHolds(track, parent)) {
            VXError("Entry %d in array passed to tracks property holds the track it is written to", static_cast<int>(i));
            return;
        }
        if (InAnotherList(track, current)) {
            VXError("Entry %d in array passed to tracks property already belongs to another track list",
                    static_cast<int>(i));
            return;
        }
    }
    // Old tracks are unlinked first so the adds below start from detached tracks.
    for (VXObjectBase* obj : current) {
        auto* old = static_cast<CSequenceBaseTrack*>(obj);
        old->m_pNext = old->m_pPrev = nullptr;
    }
    head = tail = nullptr;
    // Without garbage collection, old tracks not in the new array are deleted; kept ones survive
    // to be re-added.
    if (!g_fGarbageCollection)
        for (VXObjectBase* old : current)
            if (!Holds(fresh, old)) delete old;
    // Entries are added from last to first.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        auto* track = static_cast<CSequenceBaseTrack*>(*it);
        if (parent != nullptr) {
            parent->AddSubTrack(track);
            continue;
        }
        // A sequence's tracks keep their parent links.
        CSequenceBaseTrack* parentLink = track->m_pParent;
        // Whatever AddTrack does to m_pParent is undone on the next line.
        sequence->AddTrack(track);
        track->m_pParent = parentLink;
    }
}
