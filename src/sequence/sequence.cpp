/*
 * Keeps the runtime tables of sequences, animation curves and tracks, and the global counters that
 * tell caches when sequence objects changed. Each sequence object takes a value of the change
 * counter when built and again on SignalChange; IsDirty pulls newer values up from an object's
 * parts at most once per counter value, so a caller compares a remembered index against it.
 * Sequences and curves sit in slot tables whose slot number is the id, while tracks are entered in
 * a map by track id that link tags resolve through. Teardown takes one of two paths: with garbage
 * collection off each owner deletes what it holds, and with it on Mark4GC reports references and
 * the collector frees whatever is unreachable. Keyframe stores keep keys and lengths in parallel
 * arrays so the range searches can find which keyframes a moving playhead crossed.
 */
#include "sequence/sequence.h"

#include <cstring>
#include <strings.h>
#include "platform/memory_manager.h"
#include "sequence/seq_script.h"
#include "value/gc_collect.h"
#include "value/array.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

int32_t g_CurrSeqObjChangeIndex = 1;
int32_t g_CurrTrackID = 0;
CSequenceManager g_SequenceManager;
CAnimCurveManager g_AnimCurveManager;
CSeqStack g_SeqStack;
int32_t g_CurrSequenceID = 0;
int32_t g_CurrAnimCurveID = 0;

// Only ever incremented, and only by AddTag, SetFlagTag, AddSubTrack and AddTrack, so a walker
// that saved it can tell the tree may have changed.
uint32_t g_SeqTrackTreeStamp = 0;

int32_t GetCurrSeqObjChangeIndex()
{
    return g_CurrSeqObjChangeIndex;
}

// Answers the value before the increment: starting at 5, two calls answer 5 and 6 and leave the
// counter at 7.
int32_t GetNextSeqObjChangeIndex()
{
    return g_CurrSeqObjChangeIndex++;
}

// Track ids count up from 0 and are never reused here; the constructor of CSequenceBaseTrack
// enters each one in the global track map.
int32_t GetTrackID()
{
    return g_CurrTrackID++;
}

namespace {

char* CopyText(const char* text)
{
    // Null stays null, so a cleared name copies as no name rather than an empty string.
    return text != nullptr ? VXStrDup(text) : nullptr;
}

void FreeText(char*& text)
{
    // The pointer is nulled through the reference, so calling this again on the same field does
    // nothing.
    if (text != nullptr) VXStrFree(text);
    text = nullptr;
}

// Grows a slot table to twice its size (1 when empty), the new slots empty; answers the first
// empty slot.
template <typename T> int TakeSlot(T**& slots, int32_t& count, int32_t& capacity)
{
    // count holds live entries, so while it is below capacity at least one slot is null and the
    // scan below finds it. Example: capacity 4, all full, grows to 8 and answers 4; after slot 1
    // is emptied the next call answers 1, because the scan starts at 0. The caller fills the slot
    // and raises count itself.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        auto** bigger = static_cast<T**>(VX_MM_ALLOC(sizeof(T*) * static_cast<size_t>(grown), true));
        for (int32_t i = 0; i < capacity; ++i) bigger[i] = slots[i];
        if (slots != nullptr) MemoryManager::Free(slots);
        slots = bigger;
        capacity = grown;
    }
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i] == nullptr) return i;
    return -1;
}

// Releases a global root: the collector frees it once unreachable, or it goes now.
void ReleaseRoot(VXObjectBase* obj)
{
    // Sequences and curves are entered as global objects when collection is on (GetNewSequence,
    // GetNewCurve), so removing that entry is what lets the collector reach them.
    if (g_fGarbageCollection)
        RemoveGlobalObject(obj);
    else
        delete obj;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Base class

CSequenceBaseClass::CSequenceBaseClass() : VXObjectBase(0, VALUE_UNSET)
{
    // Both indices take the same counter value, so IsDirty does not call UpdateDirtiness until
    // some later change moves the counter on.
    GCRegisterNewObject(this);
    m_changeIndex = g_CurrSeqObjChangeIndex;
    m_lastDirtyCheck = g_CurrSeqObjChangeIndex;
    ++g_CurrSeqObjChangeIndex;
    m_kind = OBJECT_KIND_STRUCT;
}

void CSequenceBaseClass::Free(bool keepMap)
{
    // Free and ThreadFree differ only in the collector context handed to FreeVars; both end the
    // object's life.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

bool CSequenceBaseClass::IsDirty(int32_t since)
{
    // UpdateDirtiness runs at most once per counter value. Example: counter 7, last check 5, so
    // the parts are pulled up and the check becomes 7; a second call while the counter is still 7
    // skips the walk.
    if (m_lastDirtyCheck < g_CurrSeqObjChangeIndex) {
        UpdateDirtiness();
        m_lastDirtyCheck = g_CurrSeqObjChangeIndex;
    }
    // Strictly after: an object whose change index is 9 is dirty for a caller that remembered 8,
    // and clean for one that remembered 9.
    return since < m_changeIndex;
}

int32_t CSequenceBaseClass::SignalChange()
{
    // The object takes the current value and the counter moves past it, so any later change
    // anywhere gets a larger index.
    m_changeIndex = g_CurrSeqObjChangeIndex;
    return g_CurrSeqObjChangeIndex++;
}

void SeqObject_Release(CSequenceBaseClass* obj)
{
    if (obj != nullptr && !g_fGarbageCollection) delete obj;
}

// ---------------------------------------------------------------------------------------------
// Keyframes and stores

IKeyframeStore::IKeyframeStore()
{
    m_kind = OBJECT_KIND_KEYFRAME_STORE;
    JS_KeyframeStoreObjectConstructor(this);
}

IKeyframeStore::~IKeyframeStore()
{
    // With collection on, the keyframes and the property object are left for the collector, which
    // reaches the keyframes through Mark4GC below.
    if (!g_fGarbageCollection) {
        for (CKeyframeBase* keyframe : m_keyframes) delete keyframe;
        // The store's own "keyframes" property object belongs to it alone.
        RValue* property = FindValue("keyframes");
        // Only a value that is an object of the property kind is freed; any other value under
        // "keyframes" is left as it is.
        if (property != nullptr && KIND_RValue(property) == VALUE_OBJECT && property->pObj != nullptr &&
            property->pObj->m_kind == OBJECT_KIND_PROPERTY) {
            VXObjectBase::Free(property->pObj, false);
            SetUndefined(property);
        }
    }
    // The three vectors are cleared on both paths so the store never reports keyframes it no
    // longer owns.
    m_keyframes.clear();
    m_keys.clear();
    m_lengths.clear();
}

bool IKeyframeStore::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked)
        for (CKeyframeBase* keyframe : m_keyframes) AddGCRefObj(keyframe, false, this);
    return marked;
}

void IKeyframeStore::UpdateDirtiness()
{
    // since is taken before the loop, so every keyframe is tested against the store's index as it
    // stood at the start, while the store keeps the newest index it sees.
    const int32_t since = m_changeIndex;
    for (CKeyframeBase* keyframe : m_keyframes)
        if (keyframe->IsDirty(since) && keyframe->m_changeIndex > m_changeIndex) m_changeIndex = keyframe->m_changeIndex;
}

int IKeyframeStore::InsertionIndex(float key) const
{
    // Keys are sorted and unique: the first key above the new one is where it goes, and the
    // one before it is the only one that can equal it.
    size_t lo = 0, hi = m_keys.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // Equal keys move lo past themselves, so lo ends at the first key above key. Example: keys
        // 0, 10, 20 and key 15 give 2; key 10 also ends at 2, but keys[1] equals it, so -1 is
        // answered.
        if (m_keys[mid] <= key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && m_keys[lo - 1] == key) return -1;
    return static_cast<int>(lo);
}

void IKeyframeStore::RefreshKeys()
{
    // Resizing to the keyframe count drops stale tail entries when keyframes were removed; every
    // kept entry is then rewritten from its keyframe.
    m_keys.resize(m_keyframes.size());
    m_lengths.resize(m_keyframes.size());
    for (size_t i = 0; i < m_keyframes.size(); ++i) {
        m_keys[i] = m_keyframes[i]->m_key;
        m_lengths[i] = m_keyframes[i]->m_length;
    }
}

namespace {

// The largest i with key(i) <= limit (or < limit when not inclusive); 0 when none. The halving
// is written without branches on the keys: which way a probe goes is a coin toss to the branch
// predictor, and a miss costs more than the comparison.
int LastKeyAtOrBefore(const std::vector<float>& keys, float limit, bool inclusive)
{
    const float* k = keys.data();
    size_t lo = 0, hi = keys.size();
    if (inclusive) {
        // Each probe is above lo, so keys[0] is never compared: when every key is above the limit
        // the answer is still 0, and callers check the first key themselves.
        while (hi - lo > 1) {
            const size_t probe = (lo + hi) / 2;
            // Example: keys 0, 10, 20 with limit 15: probe 1 holds 10, which passes, so lo becomes
            // 1; probe 2 holds 20, which fails, so hi becomes 2; the answer is 1.
            const bool at = k[probe] <= limit;
            lo = at ? probe : lo;
            hi = at ? hi : probe;
        }
    } else {
        while (hi - lo > 1) {
            const size_t probe = (lo + hi) / 2;
            const bool at = k[probe] < limit;
            lo = at ? probe : lo;
            hi = at ? hi : probe;
        }
    }
    return static_cast<int>(lo);
}

}  // namespace

bool IKeyframeStore::GetKeyframeIndexRange(float from, float to, int32_t& fromIndex, int32_t& toIndex,
                                           float direction, bool closeEnds, float length)
{
    const int n = static_cast<int>(m_keyframes.size());
    if (n == 0) return false;
    // The search runs on the ordered pair lo..hi; from and to are used again only at the end, to
    // hand back the indices in travel order.
    const float lo = from < to ? from : to;
    const float hi = from < to ? to : from;
    bool ruleH, ruleL;
    // ruleL and ruleH say whether a keyframe that exactly touches the low or high end counts. The
    // end the head starts from always counts, and the end it arrives at counts only with closeEnds
    // when that end is a sequence bound (length going forward, 0 going back).
    if (direction > 0.0f) {
        ruleL = true;
        ruleH = closeEnds && hi == length;
    } else {
        ruleH = true;
        ruleL = closeEnds && lo == 0.0f;
    }
    const float first = m_keys[0];
    // Every keyframe starts at or after hi, or after it when touching counts, so the head crossed
    // none.
    if (ruleH ? first > hi : first >= hi) return false;
    const CKeyframeBase* last = m_keyframes[static_cast<size_t>(n - 1)];
    // A stretch keyframe is treated as lasting past any position, so only a non-stretch last
    // keyframe can end before lo.
    if (!last->m_stretch) {
        const float end = last->m_key + last->m_length;
        if (lo > end || (lo == end && !ruleL)) return false;
    }
    // Example: keys 0, 10, 20, lengths 5 each, from 3 to 15 going forward. Here s is 0 and
    // keyframe 0 runs to 5, so it is kept; t, the last key below 15, is 1, giving 0..1. From 7
    // instead, keyframe 0 ended at 5, so s moves to 1 and the range is 1..1.
    int s = LastKeyAtOrBefore(m_keys, lo, true);
    const float startEnd = m_keys[static_cast<size_t>(s)] + m_lengths[static_cast<size_t>(s)];
    if (lo > startEnd || (lo == startEnd && !ruleL)) ++s;
    const int t = LastKeyAtOrBefore(m_keys, hi, ruleH);
    // The head passed through a gap between keyframes: it entered no keyframe and left no
    // keyframe.
    if (t < s) return false;
    if (from > to) {
        fromIndex = t;
        toIndex = s;
    } else {
        fromIndex = s;
        toIndex = t;
    }
    return true;
}

bool IKeyframeStore::GetKeyframeIndexRanges(int mode, float invStep, float length, float from, float to,
                                            float direction, int32_t fromIndices[2], int32_t toIndices[2],
                                            bool closeEnds, bool wrapped)
{
    // An unused range stays at -1, -1, and found becomes true when either range holds anything.
    fromIndices[0] = fromIndices[1] = toIndices[0] = toIndices[1] = -1;
    bool found = false;
    auto range = [&](int k, float a, float b, float d, bool c, float len) {
        found |= GetKeyframeIndexRange(a, b, fromIndices[k], toIndices[k], d, c, len);
    };
    const bool forward = direction > 0.0f;
    switch (mode) {
    // Mode 0 plays once: a single straight range.
    case 0:
        range(0, from, to, direction, closeEnds, length);
        break;
    case 1:
        // Looping: a forward move that did not wrap is one range; otherwise it is split into
        // from..length and then 0..to. The first half is skipped with closeEnds when the head
        // already sat on the end, since touching that end was counted on the earlier step.
        if (forward && !wrapped && from <= to) {
            range(0, from, to, direction, closeEnds, length);
        } else if (forward) {
            if (!(closeEnds && from == length)) range(0, from, length, direction, closeEnds, length);
            range(1, 0.0f, to, direction, closeEnds, length);
        } else if (!wrapped && to <= from) {
            range(0, from, to, direction, closeEnds, length);
        } else {
            if (!(closeEnds && from == 0.0f)) range(0, from, 0.0f, direction, closeEnds, length);
            range(1, length, to, direction, closeEnds, length);
        }
        break;
    // Ping-pong, where a reflection reverses the direction of the first half.
    case 2: {
        // A move in the current direction shorter than most of a step's advance means the head
        // reflected at an end during the step.
        const float bounce = invStep > 0.0f ? 0.99f / invStep : 0.0f;
        if (forward && !wrapped && from <= to && to - from >= bounce) {
            // Passing -1 as the length with closeEnds false means neither end of a straight
            // ping-pong move gets the sequence-bound rule.
            range(0, from, to, direction, false, -1.0f);
        } else if (forward) {
            if (!(closeEnds && from <= 0.0f)) range(0, from, 0.0f, -direction, false, -1.0f);
            range(1, 0.0f, to, direction, closeEnds, length);
        } else if (!wrapped && to <= from && from - to >= bounce) {
            range(0, from, to, direction, false, -1.0f);
        } else {
            if (!(closeEnds && from >= length)) range(0, from, length, -direction, false, -1.0f);
            range(1, length, to, direction, closeEnds, length);
        }
        break;
    }
    default:
        return false;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Keyframe data

CTrackKeyBase::CTrackKeyBase()
{
    m_kind = OBJECT_KIND_TRACK_KEY;
}

CStringTrackKey::~CStringTrackKey()
{
    FreeText(m_pString);
}

CTextTrackKey::~CTextTrackKey()
{
    FreeText(m_pText);
}

CMessageEventKey::~CMessageEventKey()
{
    for (char*& text : m_events) FreeText(text);
}

CMomentEventKey::~CMomentEventKey()
{
    FreeText(m_pFunctionName);
}

CRealTrackKey::~CRealTrackKey()
{
    // Only an embedded curve belongs to the key; a curve named by m_curveID belongs to the curve
    // table and is left alone.
    if (m_hasEmbeddedCurve != 0) SeqObject_Release(m_pEmbeddedCurve);
}

bool CRealTrackKey::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    // The embedded curve is reported whenever it is set, whatever m_hasEmbeddedCurve holds, so the
    // collector can reach it through the key.
    if (marked && m_pEmbeddedCurve != nullptr) AddGCRefObj(m_pEmbeddedCurve, false, this);
    return marked;
}

CColorTrackKey::~CColorTrackKey()
{
    if (m_hasEmbeddedCurve != 0) SeqObject_Release(m_pEmbeddedCurve);
}

bool CColorTrackKey::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked && m_pEmbeddedCurve != nullptr) AddGCRefObj(m_pEmbeddedCurve, false, this);
    return marked;
}

// ---------------------------------------------------------------------------------------------
// Tracks

namespace {

struct BuiltinName {
    const char* name;
    int32_t value;
};
constexpr BuiltinName kBuiltinNames[] = {
    {"gain", eT_Gain},
    {"pitch", eT_Pitch},
    {"falloff", eT_Falloff},
    {"rotation", eT_Rotation},
    {"image_angle", eT_Rotation},
    {"blend_add", eT_BlendAdd},
    {"blend_multiply", eT_BlendMultiply},
    {"image_blend", eT_BlendMultiply},
    {"mask", eT_Mask},
    {"subject", eT_Subject},
    {"position", eT_Position},
    {"scale", eT_Scale},
    {"origin", eT_Origin},
    {"image_speed", eT_ImageSpeed},
    {"image_index", eT_ImageIndex},
    {"frameSize", eT_FrameSize},
    {"frame_size", eT_FrameSize},
    {"characterSpacing", eT_CharacterSpacing},
    {"character_spacing", eT_CharacterSpacing},
    {"lineSpacing", eT_LineSpacing},
    {"line_spacing", eT_LineSpacing},
    {"paragraphSpacing", eT_ParagraphSpacing},
    {"paragraph_spacing", eT_ParagraphSpacing},
};

}  // namespace

int32_t BuiltinTrackFromName(const char* name)
{
    // Matching ignores case and scans the table in order; several spellings share one value, so
    // "image_angle" and "rotation" both give eT_Rotation.
    if (name == nullptr) return eT_None;
    for (const BuiltinName& b : kBuiltinNames)
        if (strcasecmp(b.name, name) == 0) return b.value;
    return eT_None;
}

void GetTrackRemap(int&, int&) {}

CSequenceBaseTrack::CSequenceBaseTrack() : m_trackID(GetTrackID())
{
    m_kind = OBJECT_KIND_SEQUENCE_TRACK;
    // Entering the track by id is what lets link tags elsewhere find it through getLinkedTrack.
    g_SequenceManager.m_pTrackMap->Insert(m_trackID, this);
}

void CSequenceBaseTrack::SetupObject()
{
    JS_TrackObjectConstructor(this);
}

void CSequenceBaseTrack::ReleaseOwnedCurves()
{
    for (CAnimCurve*& curve : m_ownedResources) {
        // A curve is released only if it was still in the curve table; its slot here is then
        // nulled, so a second call releases nothing twice.
        if (curve != nullptr && g_AnimCurveManager.RemoveCurve(curve)) {
            ReleaseRoot(curve);
            curve = nullptr;
        }
    }
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    if (!g_fGarbageCollection) {
        // With collection on, the owned curves and sub-tracks are left for the collector, which
        // reaches them through Mark4GC.
        ReleaseOwnedCurves();
    }
    m_ownedResources.clear();
    if (m_pTags != nullptr) {
        for (int i = 0; i < m_pTags->m_curSize; ++i)
            if (m_pTags->m_elements[i].hash != 0) delete m_pTags->m_elements[i].v;
        delete m_pTags;
        m_pTags = nullptr;
    }
    if (!g_fGarbageCollection) {
        for (CSequenceBaseTrack* sub = m_pSubTracksHead; sub != nullptr;) {
            CSequenceBaseTrack* next = sub->m_pNext;
            delete sub;
            sub = next;
        }
    }
    if (g_SequenceManager.m_pTrackMap != nullptr) {
        auto* found = g_SequenceManager.m_pTrackMap->Find(m_trackID);
        // The entry is removed only when it still points at this track, so an entry under the same
        // id that refers to another track stays.
        if (found != nullptr && found->v == this) g_SequenceManager.m_pTrackMap->Delete(m_trackID);
    }
    FreeText(m_pName);
}

void CSequenceBaseTrack::Free(bool keepMap)
{
    // Unlike the destructor, the explicit Free releases owned curves even when collection is on.
    ReleaseOwnedCurves();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseTrack::PreFree()
{
    // On the collector path the curves leave the table and the track leaves the track map before
    // the object goes, so neither lookup can answer a freed object.
    ReleaseOwnedCurves();
    if (g_SequenceManager.m_pTrackMap != nullptr) {
        auto* found = g_SequenceManager.m_pTrackMap->Find(m_trackID);
        if (found != nullptr && found->v == this) g_SequenceManager.m_pTrackMap->Delete(m_trackID);
    }
    VXObjectBase::PreFree();
}

bool CSequenceBaseTrack::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    // Without a fresh mark nothing is reported, which stops repeated walks through the parent and
    // sibling links, which point both ways.
    if (!marked) return false;
    for (CAnimCurve* curve : m_ownedResources)
        if (curve != nullptr) AddGCRefObj(curve, false, this);
    if (m_pParent != nullptr) AddGCRefObj(m_pParent, false, this);
    for (CSequenceBaseTrack* sub = m_pSubTracksHead; sub != nullptr; sub = sub->m_pNext) AddGCRefObj(sub, false, this);
    // The tracks after this one in its sibling list are reported too, so anything reaching the
    // head of a list reaches the whole list.
    for (CSequenceBaseTrack* next = m_pNext; next != nullptr; next = next->m_pNext) AddGCRefObj(next, false, this);
    // The store reported is the one at the end of the link chain, the store this track actually
    // plays from.
    if (IKeyframeStore* store = getLinkChainEnd()->getKeyframeStore()) AddGCRefObj(store, false, this);
    if (CSequenceBaseTrack* linked = getLinkedTrack()) AddGCRefObj(linked, false, this);
    return true;
}

bool CSequenceBaseTrack::HasTag(int32_t kind) const
{
    return m_pTags != nullptr && m_pTags->Find(kind) != nullptr;
}

void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    ++g_SeqTrackTreeStamp;
    // The tag map is made on first use; a tag of a kind already present replaces the old one,
    // which is deleted.
    if (m_pTags == nullptr) m_pTags = new CHashMap<int, TrackTag*, 3>();
    if (auto* found = m_pTags->Find(tag->m_kind)) {
        delete found->v;
        found->v = tag;
    } else {
        m_pTags->Insert(tag->m_kind, tag);
    }
}

void CSequenceBaseTrack::SetFlagTag(int32_t kind, bool present)
{
    ++g_SeqTrackTreeStamp;
    if (present) {
        // Any kind other than eTag_Invisible gets a TagDisable. An existing tag is kept, so
        // repeating the call does not replace it.
        if (!HasTag(kind)) AddTag(kind == eTag_Invisible ? static_cast<TrackTag*>(new TagInvisible())
                                                          : static_cast<TrackTag*>(new TagDisable()));
        return;
    }
    if (m_pTags == nullptr) m_pTags = new CHashMap<int, TrackTag*, 3>();
    // Clearing deletes the tag and its entry; clearing a kind that is absent leaves the map
    // unchanged.
    if (auto* found = m_pTags->Find(kind)) {
        delete found->v;
        m_pTags->Delete(kind);
    }
}

CSequenceBaseTrack* CSequenceBaseTrack::getLinkedTrack()
{
    if (m_pTags == nullptr) return nullptr;
    auto* found = m_pTags->Find(eTag_Link);
    if (found == nullptr) return nullptr;
    auto* link = static_cast<TagLink*>(found->v);
    // The linked pointer is resolved from the id on first use and cached; while the id is not in
    // the track map the answer is null and the lookup is tried again on the next call.
    if (link->m_pLinkedTrack == nullptr) {
        if (auto* track = g_SequenceManager.m_pTrackMap->Find(link->m_linkedTrackID)) link->m_pLinkedTrack = track->v;
    }
    return link->m_pLinkedTrack;
}

CSequenceBaseTrack* CSequenceBaseTrack::getLinkChainEnd()
{
    // Most tracks are linked to nothing; they are asked every evaluation.
    if (getLinkedTrack() == nullptr) return this;
    // A chain that loops would never end: it stops at the first track met twice.
    CSequenceBaseTrack* end = this;
    std::vector<CSequenceBaseTrack*> seen{this};
    // Example: A links to B and B links back to A. seen starts as {A}; B is new, so end becomes B;
    // B's link is A, already seen, so the answer is B.
    while (CSequenceBaseTrack* next = end->getLinkedTrack()) {
        for (CSequenceBaseTrack* t : seen)
            if (t == next) return end;
        seen.push_back(next);
        end = next;
    }
    return end;
}

int CSequenceBaseTrack::getKeyframeCount()
{
    // A linked track reports the keyframe count of the track at the end of its chain, not of its
    // own store.
    IKeyframeStore* store = getLinkChainEnd()->getKeyframeStore();
    return store != nullptr ? store->getKeyframeCount() : 0;
}

CAnimCurve* CSequenceBaseTrack::GetCurve(int id) const
{
    for (CAnimCurve* curve : m_ownedResources)
        if (curve != nullptr && curve->m_id == id) return curve;
    return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetRemappedParameter(int builtin, int&)
{
    // The first sub-track, newest first, whose builtin name matches is answered; the channel is
    // left unchanged.
    for (CSequenceBaseTrack* sub = m_pSubTracksHead; sub != nullptr; sub = sub->m_pNext)
        if (sub->m_builtinName == builtin) return sub;
    return nullptr;
}

void CSequenceBaseTrack::AssignBuiltinTrackName(const char* name)
{
    m_builtinName = BuiltinTrackFromName(name);
}

void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* sub)
{
    ++g_SeqTrackTreeStamp;
    // The sub-track is pushed at the head of the list; the tail is set only when the list was
    // empty, so it stays the oldest sub-track.
    sub->m_pParent = this;
    sub->m_pPrev = nullptr;
    sub->m_pNext = m_pSubTracksHead;
    if (m_pSubTracksHead != nullptr) m_pSubTracksHead->m_pPrev = sub;
    m_pSubTracksHead = sub;
    if (m_pSubTracksTail == nullptr) m_pSubTracksTail = sub;
    DeterminePotentialRoot(this, sub);
}

void CSequenceBaseTrack::SetName(const char* name)
{
    FreeText(m_pName);
    m_pName = CopyText(name);
}

bool CSequenceParameterTrack::AreKeyframesDirty(int32_t since)
{
    IKeyframeStore* store = getKeyframeStore();
    return store != nullptr && store->IsDirty(since);
}

int32_t CSequenceParameterTrack::GetKeyframeChangeIndex()
{
    IKeyframeStore* store = getKeyframeStore();
    // -1 lies below every index the counter hands out, which starts at 1, so a track without a
    // store never looks newer.
    return store != nullptr ? store->m_changeIndex : -1;
}

float CSequenceSpriteFramesTrack::getValue(float position)
{
    const Store* store = Keyframes();
    const int n = store != nullptr ? static_cast<int>(store->m_keyframes.size()) : 0;
    if (n == 0) return 0.0f;
    int shown = 0;
    // A linear scan through ascending keys. Example: keys 0, 4 and 8 with position 5 show keyframe
    // 1; position -1 stops at once and shows keyframe 0.
    for (int i = 0; i < n && store->KeyframeAt(i)->m_key <= position; ++i) shown = i;
    const CSpriteFramesTrackKey* key = store->GetKeyframe(shown)->m_pChannels->First();
    // The first channel holding data supplies the frame; a keyframe with no data shows frame 0.
    return key != nullptr ? static_cast<float>(key->m_imageIndex) : 0.0f;
}

bool CSequenceClipMaskTrack::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!CSequenceBaseTrack::Mark4GC(bitmap, bitCount)) return false;
    // A linked clip mask is left to its chain; only an unlinked one reports its mask and subject
    // tracks.
    if (getLinkedTrack() == nullptr) {
        if (m_pMaskTrack != nullptr) AddGCRefObj(m_pMaskTrack, false, this);
        if (m_pSubjectTrack != nullptr) AddGCRefObj(m_pSubjectTrack, false, this);
    }
    return true;
}

CSequenceBaseTrack* NewTrackOfType(int32_t type)
{
    switch (type) {
    case eSTT_Graphic: return new CSequenceGraphicTrack();
    case eSTT_Audio: return new CSequenceAudioTrack();
    case eSTT_Real: return new CSequenceRealTrack();
    case eSTT_Color: return new CSequenceColorTrack();
    case eSTT_Bool: return new CSequenceBoolTrack();
    case eSTT_String: return new CSequenceStringTrack();
    case eSTT_Sequence: return new CSequenceSequenceTrack();
    case eSTT_ClipMask: return new CSequenceClipMaskTrack();
    case eSTT_ClipMask_Mask: return new CSequenceClipMask_MaskTrack();
    case eSTT_ClipMask_Subject: return new CSequenceClipMask_SubjectTrack();
    case eSTT_Group: return new CSequenceGroupTrack();
    case eSTT_SpriteFrames: return new CSequenceSpriteFramesTrack();
    case eSTT_Instance: return new CSequenceInstanceTrack();
    case eSTT_Text: return new CSequenceTextTrack();
    case eSTT_Particle: return new CSequenceParticleTrack();
    // Types without a class here, such as eSTT_None, eSTT_Message and eSTT_Moment, get null.
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Sequences and the sequence table

CSequence::CSequence()
    : m_pMessageEventKeyframes(new CKeyFrameStore<CMessageEventKey*>()),
      m_pMomentsKeyframes(new CKeyFrameStore<CMomentEventKey*>()),
      m_pEventToFunc(new CHashMap<int, int, 7>())
{
    m_kind = OBJECT_KIND_SEQUENCE;
    JS_SequenceObjectConstructor(this);
    DeterminePotentialRoot(this, m_pMessageEventKeyframes);
    DeterminePotentialRoot(this, m_pMomentsKeyframes);
}

CSequence::~CSequence()
{
    // With collection on, the tracks and the two stores are left for the collector, which reaches
    // them through Mark4GC; the event map and the name are freed on both paths.
    if (!g_fGarbageCollection) {
        for (CSequenceBaseTrack* track = m_pTracksHead; track != nullptr;) {
            CSequenceBaseTrack* next = track->m_pNext;
            delete track;
            track = next;
        }
        delete m_pMessageEventKeyframes;
        delete m_pMomentsKeyframes;
    }
    m_pTracksHead = m_pTracksTail = nullptr;
    delete m_pEventToFunc;
    FreeText(m_pName);
}

bool CSequence::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (!marked) return false;
    AddGCRefObj(m_pMessageEventKeyframes, false, this);
    AddGCRefObj(m_pMomentsKeyframes, false, this);
    for (CSequenceBaseTrack* track = m_pTracksHead; track != nullptr; track = track->m_pNext)
        AddGCRefObj(track, false, this);
    return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track)
{
    ++g_SeqTrackTreeStamp;
    // Clearing m_pParent marks a top-level track; it is pushed at the head, and the tail is set
    // only when the list was empty.
    track->m_pParent = nullptr;
    track->m_pPrev = nullptr;
    track->m_pNext = m_pTracksHead;
    if (m_pTracksHead != nullptr) m_pTracksHead->m_pPrev = track;
    m_pTracksHead = track;
    if (m_pTracksTail == nullptr) m_pTracksTail = track;
    DeterminePotentialRoot(this, track);
}

CSequenceSpriteFramesTrack* CSequence::GetSpriteFramesTrack() const
{
    // Only the top-level list is walked, newest track first.
    for (CSequenceBaseTrack* track = m_pTracksHead; track != nullptr; track = track->m_pNext)
        if (track->m_type == eSTT_SpriteFrames) return static_cast<CSequenceSpriteFramesTrack*>(track);
    return nullptr;
}

void CSequence::SetName(const char* name)
{
    FreeText(m_pName);
    m_pName = CopyText(name);
}

CSequenceManager::CSequenceManager() : m_pTrackMap(new CHashMap<int, CSequenceBaseTrack*, 7>()) {}

CSequenceManager::~CSequenceManager()
{
    // Clean runs before the track map is deleted, because track destructors look themselves up in
    // that map.
    Clean();
    delete m_pTrackMap;
    m_pTrackMap = nullptr;
}

CSequence* CSequenceManager::GetNewSequence()
{
    const int slot = TakeSlot(m_sequences, m_numSequences, m_maxSequences);
    auto* sequence = new CSequence();
    // The id is the slot, so GetSequenceFromID can index the table directly.
    sequence->m_id = slot;
    m_sequences[slot] = sequence;
    ++m_numSequences;
    if (g_fGarbageCollection) AddGlobalObject(sequence);
    return sequence;
}

CSequence* CSequenceManager::GetSequenceFromID(int id) const
{
    // Out-of-range ids, negative ones included, give null, and so does an emptied slot.
    if (id < 0 || id >= m_maxSequences) return nullptr;
    return m_sequences[id];
}

CSequence* CSequenceManager::GetSequenceFromName(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (int i = 0; i < m_maxSequences; ++i)
        if (m_sequences[i] != nullptr && m_sequences[i]->m_pName != nullptr &&
            std::strcmp(m_sequences[i]->m_pName, name) == 0)
            return m_sequences[i];
    return nullptr;
}

void CSequenceManager::RemoveSequence(const CSequence* sequence)
{
    for (int i = 0; i < m_maxSequences; ++i) {
        if (m_sequences[i] == sequence) {
            m_sequences[i] = nullptr;
            // The count drops only when the sequence is found, so removing one twice or removing
            // an unknown one leaves it right.
            --m_numSequences;
            return;
        }
    }
}

void CSequenceManager::Clean()
{
    // Running instances go before the sequences.
    CleanInstances();
    for (int i = 0; i < m_maxSequences; ++i) {
        CSequence* sequence = m_sequences[i];
        // Each slot is emptied before its sequence is released, so nothing released this way can
        // still be found through the table.
        m_sequences[i] = nullptr;
        if (sequence != nullptr) ReleaseRoot(sequence);
    }
    if (m_sequences != nullptr) MemoryManager::Free(m_sequences);
    m_sequences = nullptr;
    m_numSequences = m_maxSequences = 0;
}

bool Sequence_Exists(int id)
{
    return g_SequenceManager.GetSequenceFromID(id) != nullptr;
}

const char* Sequence_Name(int id)
{
    const CSequence* sequence = g_SequenceManager.GetSequenceFromID(id);
    return sequence != nullptr ? sequence->m_pName : nullptr;
}

int Sequence_Find(const char* name)
{
    const CSequence* sequence = g_SequenceManager.GetSequenceFromName(name);
    // -1 when no sequence has the name or name is null.
    return sequence != nullptr ? sequence->m_id : -1;
}

CSeqStack::~CSeqStack()
{
    if (m_pStack != nullptr) MemoryManager::Free(m_pStack);
    m_pStack = nullptr;
}

void CSeqStack::Push(VXObjectBase* obj)
{
    // The stack doubles as it grows (1, 2, 4, ...), with the entries copied in order; Pop only
    // lowers the count and keeps the storage.
    if (m_count == m_capacity) {
        const int32_t grown = m_capacity == 0 ? 1 : m_capacity * 2;
        auto** bigger = static_cast<VXObjectBase**>(VX_MM_ALLOC(sizeof(VXObjectBase*) * static_cast<size_t>(grown), true));
        for (int32_t i = 0; i < m_count; ++i) bigger[i] = m_pStack[i];
        if (m_pStack != nullptr) MemoryManager::Free(m_pStack);
        m_pStack = bigger;
        m_capacity = grown;
    }
    m_pStack[m_count++] = obj;
}

// ---------------------------------------------------------------------------------------------
// The curve table

CAnimCurve* CAnimCurveManager::GetNewCurve()
{
    const int slot = TakeSlot(m_curves, m_numCurves, m_maxCurves);
    auto* curve = new CAnimCurve();
    curve->m_id = slot;
    m_curves[slot] = curve;
    ++m_numCurves;
    if (g_fGarbageCollection) AddGlobalObject(curve);
    return curve;
}

CAnimCurve* CAnimCurveManager::GetCurveFromID(int id) const
{
    if (id < 0 || id >= m_maxCurves) return nullptr;
    return m_curves[id];
}

CAnimCurve* CAnimCurveManager::GetCurveFromName(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (int i = 0; i < m_maxCurves; ++i)
        if (m_curves[i] != nullptr && m_curves[i]->m_pName != nullptr && std::strcmp(m_curves[i]->m_pName, name) == 0)
            return m_curves[i];
    return nullptr;
}

bool CAnimCurveManager::IsLiveCurve(const CAnimCurve* curve) const
{
    for (int i = 0; i < m_maxCurves; ++i)
        if (m_curves[i] == curve) return curve != nullptr;
    return false;
}

bool CAnimCurveManager::RemoveCurve(const CAnimCurve* curve)
{
    if (curve == nullptr) return false;
    for (int i = 0; i < m_maxCurves; ++i) {
        if (m_curves[i] == curve) {
            m_curves[i] = nullptr;
            --m_numCurves;
            return true;
        }
    }
    return false;
}

void CAnimCurveManager::FreeCurve(CAnimCurve* curve)
{
    // A curve found in no slot is not released, so an unknown curve or one already removed is left
    // alone.
    if (RemoveCurve(curve)) ReleaseRoot(curve);
}

void CAnimCurveManager::Clean()
{
    for (int i = 0; i < m_maxCurves; ++i) {
        CAnimCurve* curve = m_curves[i];
        m_curves[i] = nullptr;
        if (curve != nullptr) ReleaseRoot(curve);
    }
    if (m_curves != nullptr) MemoryManager::Free(m_curves);
    m_curves = nullptr;
    m_numCurves = m_maxCurves = 0;
}

bool AnimCurve_Exists(int id)
{
    return g_AnimCurveManager.GetCurveFromID(id) != nullptr;
}

const char* AnimCurve_Name(int id)
{
    const CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(id);
    return curve != nullptr ? curve->m_pName : nullptr;
}

int AnimCurve_Find(const char* name)
{
    const CAnimCurve* curve = g_AnimCurveManager.GetCurveFromName(name);
    // -1 when no curve has the name or name is null.
    return curve != nullptr ? curve->m_id : -1;
}

void FINALIZE_Sequence_Main()
{
    // Sequences go first: with collection off, their tracks take their owned curves out of the
    // curve table, and the curve Clean then releases only the curves that are left.
    g_SequenceManager.Clean();
    g_AnimCurveManager.Clean();
}
