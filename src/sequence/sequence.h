// Sequences: assets that animate things over time. A sequence owns a tree of tracks, each track a
// keyframe store, each keyframe one key-data object per channel. Every object here is a collected
// script object with a change index, so that caches built from them know when to rebuild.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>
#include "platform/hash_map.h"
#include "value/gc.h"
#include "value/object_base.h"

struct GCContext;
class CAnimCurve;
class CSequenceBaseTrack;
class CSequenceInstance;

// ---- Change tracking ----

extern int32_t g_CurrSeqObjChangeIndex;  // starts at 1, only ever incremented
extern int32_t g_CurrTrackID;            // next track id
// Moves on whenever a track joins a list or changes its tags: what was walked may differ now.
extern uint32_t g_SeqTrackTreeStamp;
int32_t GetCurrSeqObjChangeIndex();
int32_t GetNextSeqObjChangeIndex();
int32_t GetTrackID();

class CSequenceBaseClass : public VXObjectBase {
public:
    // Takes a collector slot; both indices get the counter, which advances.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override = default;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Raises this object's change index to its parts' newer ones.
    virtual void UpdateDirtiness() {}
    // Whether the object changed after since (its parts pulled up once per counter value).
    virtual bool IsDirty(int32_t since);
    // The object changes now; answers the counter value it took.
    virtual int32_t SignalChange();

    int32_t m_changeIndex = 0;
    int32_t m_lastDirtyCheck = 0;
};

// Deletes obj now when collection is off; with it on, the collector frees it once unreachable.
void SeqObject_Release(CSequenceBaseClass* obj);

// ---- Animation curves ----

class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();
    float m_x = 0.0f;
    float m_value = 0.0f;
    float m_inX = 0.0f, m_inY = 0.0f;    // incoming handle, relative to the point
    float m_outX = 0.0f, m_outY = 0.0f;  // outgoing handle
};

struct CCachedCurvePoint {
    float x;
    float value;
};

enum AnimCurveType : int32_t { eAnimCurveLinear = 0, eAnimCurveCatmullRom = 1, eAnimCurveBezier = 2 };

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    // With collection off the channel's points go with it.
    ~CAnimCurveChannel() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void UpdateDirtiness() override;

    // The value at position x (clamped to 0..1), from the cached points, rebuilt first if a
    // point changed.
    float Evaluate(float x);
    const CCachedCurvePoint* GetCachedPoints(int& count);
    CCachedCurvePoint* AllocNewCachedPoint();
    void ScrubCachedPoints() { m_cached.clear(); }
    // Empties and refills the cache from the points.
    void UpdateCachedPoints(bool first, bool keepXMonotonic, bool normalise);
    bool NeedsRegen();
    void ComputeCatmullRom(bool first, bool keepXMonotonic, bool normalise);
    void ComputeBezier();
    // Rebuilds the cache when it is empty or a point changed since the channel did.
    void ApplyRebuildRule();
    void SetName(const char* name);

    char* m_pName = nullptr;
    int32_t m_curveType = eAnimCurveLinear;
    int32_t m_iterations = 16;
    std::vector<CCurvePoint*> m_points;
    std::vector<CCachedCurvePoint> m_cached;
};

double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float power);
// The shared Catmull-Rom scratch buffer: claimed for n pairs, it only grows.
extern CCachedCurvePoint* g_ScratchPoints;
extern int32_t g_MaxScratchPoints;
extern int32_t g_NumScratchPoints;
void _AllocScratchPoints(int32_t n);

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    // Leaves the curve table when still in it; with collection off the channels go with it.
    ~CAnimCurve() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void PreFree() override;
    void UpdateDirtiness() override;
    void SetName(const char* name);

    int32_t m_id = -1;
    char* m_pName = nullptr;
    std::vector<CAnimCurveChannel*> m_channels;
    int32_t m_fromWAD = 0;
};

class CAnimCurveManager {
public:
    ~CAnimCurveManager() { Clean(); }
    // A new empty curve in the first free slot (the table doubles from 1 when full); id = slot.
    CAnimCurve* GetNewCurve();
    CAnimCurve* GetCurveFromID(int id) const;
    CAnimCurve* GetCurveFromName(const char* name) const;
    bool IsLiveCurve(const CAnimCurve* curve) const;
    // Takes the curve out of its slot (if any) and releases it.
    void FreeCurve(CAnimCurve* curve);
    // Empties the slot that holds the curve without releasing it; false when none does.
    bool RemoveCurve(const CAnimCurve* curve);
    // Releases every curve and frees the table.
    void Clean();

    int32_t m_numCurves = 0;  // live curves
    int32_t m_maxCurves = 0;  // slots
    CAnimCurve** m_curves = nullptr;
};
extern CAnimCurveManager g_AnimCurveManager;
extern int32_t g_CurrAnimCurveID;

bool AnimCurve_Exists(int id);
const char* AnimCurve_Name(int id);
int AnimCurve_Find(const char* name);

// ---- Keyframe data ----

enum eTrackType : int32_t {
    eSTT_None = 0,
    eSTT_Graphic = 1,
    eSTT_Audio = 2,
    eSTT_Real = 3,
    eSTT_Color = 4,
    eSTT_Bool = 5,
    eSTT_String = 6,
    eSTT_Sequence = 7,
    eSTT_ClipMask = 8,
    eSTT_ClipMask_Mask = 9,
    eSTT_ClipMask_Subject = 10,
    eSTT_Group = 11,
    eSTT_SpriteFrames = 13,
    eSTT_Instance = 14,
    eSTT_Message = 15,
    eSTT_Moment = 16,
    eSTT_Text = 17,
    eSTT_Particle = 18,
};

class CTrackKeyBase : public CSequenceBaseClass {
public:
    CTrackKeyBase();
    // The kind's class name and shared prototype with its properties.
    virtual void SetupObject();
    int32_t m_channel = -1;
};

#define VX_TRACK_KEY(Name)                \
    class Name : public CTrackKeyBase {   \
    public:                               \
        Name() { Name::SetupObject(); }   \
        void SetupObject() override;

VX_TRACK_KEY(CGraphicTrackKey)
    int32_t m_spriteIndex = -1;
};
VX_TRACK_KEY(CAudioTrackKey)
    int32_t m_soundIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_playbackMode = 0;
};
VX_TRACK_KEY(CSequenceTrackKey)
    int32_t m_sequenceID = -1;
};
VX_TRACK_KEY(CSpriteFramesTrackKey)
    int32_t m_imageIndex = 0;
};
VX_TRACK_KEY(CInstanceTrackKey)
    int32_t m_objectIndex = -1;
};
VX_TRACK_KEY(CParticleTrackKey)
    int32_t m_particleSystemIndex = -1;
};
VX_TRACK_KEY(CBoolTrackKey)
    bool m_value = false;
};
VX_TRACK_KEY(CStringTrackKey)
    ~CStringTrackKey() override;
    char* m_pString = nullptr;
};
VX_TRACK_KEY(CTextTrackKey)
    ~CTextTrackKey() override;
    char* m_pText = nullptr;
    bool m_wrap = false;
    int32_t m_alignment = 0;  // horizontal in the low byte, vertical in the next
    int32_t m_fontIndex = -1;
};
// Real and colour keys: a plain value, a curve of the curve table by id, or a curve of their own.
VX_TRACK_KEY(CRealTrackKey)
    ~CRealTrackKey() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    float m_value = 0.0f;
    int32_t m_hasEmbeddedCurve = 0;
    int32_t m_curveID = -1;
    CAnimCurve* m_pEmbeddedCurve = nullptr;
};
VX_TRACK_KEY(CColorTrackKey)
    ~CColorTrackKey() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    uint32_t m_colour = 0xFFFFFFFFu;  // red in the low byte, alpha in the high one
    int32_t m_hasEmbeddedCurve = 0;
    int32_t m_curveID = -1;
    CAnimCurve* m_pEmbeddedCurve = nullptr;
};
VX_TRACK_KEY(CMessageEventKey)
    ~CMessageEventKey() override;
    std::vector<char*> m_events;  // owned texts; null for an absent one
};
#undef VX_TRACK_KEY

// A moment: the function it names until the sequence is prepared, then its "event" variable.
class CMomentEventKey : public CTrackKeyBase {
public:
    CMomentEventKey() { CTrackKeyBase::SetupObject(); }
    ~CMomentEventKey() override;
    char* m_pFunctionName = nullptr;
};

// ---- Keyframes and stores ----

// Channel number to key data, in insertion order.
template <typename T> class CKeyChannelMap {
public:
    T Find(int32_t channel) const
    {
        for (const auto& e : m_entries)
            if (e.first == channel) return e.second;
        return nullptr;
    }
    // Stores data under channel; answers the data it replaced, or null.
    T Insert(int32_t channel, T data)
    {
        for (auto& e : m_entries)
            if (e.first == channel) return std::exchange(e.second, data);
        m_entries.emplace_back(channel, data);
        return nullptr;
    }
    T First() const
    {
        for (const auto& e : m_entries)
            if (e.second != nullptr) return e.second;
        return nullptr;
    }
    std::vector<std::pair<int32_t, T>> m_entries;
};

class CKeyframeBase : public CSequenceBaseClass {
public:
    // Script class "SequenceKeyframe".
    CKeyframeBase();
    // The key data of the channel map, in entry order.
    virtual void ChannelData(std::vector<CTrackKeyBase*>& out) const = 0;
    // Whether data is of the kind this keyframe's channels hold.
    virtual bool IsDataOfKind(const CTrackKeyBase* data) const = 0;
    // The channel map becomes data, each under its own channel (a later one replacing an earlier);
    // with collection off, data the map held and data does not go now. All must be of the kind.
    virtual void ReplaceChannels(const std::vector<CTrackKeyBase*>& data) = 0;
    float m_key = 0.0f;
    float m_length = 0.0f;
    bool m_stretch = false;
    bool m_disabled = false;
};

template <typename T> class Keyframe : public CKeyframeBase {
public:
    Keyframe() : m_pChannels(new CKeyChannelMap<T>()) {}
    // With collection off the key data goes with the keyframe: it belongs to no one else.
    ~Keyframe() override
    {
        if (m_pChannels != nullptr) ReleaseChannels(m_pChannels);
    }
    bool Mark4GC(uint32_t* bitmap, int bitCount) override
    {
        const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
        if (marked)
            for (auto& e : m_pChannels->m_entries)
                if (e.second != nullptr) AddGCRefObj(e.second, false, this);
        return marked;
    }
    void UpdateDirtiness() override;
    void ChannelData(std::vector<CTrackKeyBase*>& out) const override
    {
        for (const auto& e : m_pChannels->m_entries)
            if (e.second != nullptr) out.push_back(e.second);
    }
    bool IsDataOfKind(const CTrackKeyBase* data) const override
    {
        return dynamic_cast<const std::remove_pointer_t<T>*>(data) != nullptr;
    }
    void ReplaceChannels(const std::vector<CTrackKeyBase*>& data) override
    {
        auto* fresh = new CKeyChannelMap<T>();
        for (CTrackKeyBase* d : data) fresh->Insert(d->m_channel, static_cast<T>(d));
        for (auto& e : m_pChannels->m_entries) {
            bool kept = false;
            for (CTrackKeyBase* d : data) kept |= d == e.second;
            if (!kept) SeqObject_Release(e.second);
        }
        delete m_pChannels;
        m_pChannels = fresh;
        ResolveChannelLinkage();
    }
    void ResolveChannelLinkage()
    {
        for (auto& e : m_pChannels->m_entries)
            if (e.second != nullptr) DeterminePotentialRoot(this, e.second);
    }
    // Frees a channel map and, with collection off, its key data.
    static void ReleaseChannels(CKeyChannelMap<T>* channels)
    {
        for (auto& e : channels->m_entries) SeqObject_Release(e.second);
        delete channels;
    }

    CKeyChannelMap<T>* m_pChannels;
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    // With collection off the keyframes go with the store.
    ~IKeyframeStore() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void UpdateDirtiness() override;

    virtual int getKeyframeCount() { return static_cast<int>(m_keyframes.size()); }
    // Whether the keyframe's channels are of the kind this store's keyframes hold.
    virtual bool AcceptsKeyframe(const CKeyframeBase*) const { return false; }
    // Up to two index ranges of keyframes the head crossed from `from` to `to`; -1, -1 for an
    // unused range.
    virtual bool GetKeyframeIndexRanges(int mode, float invStep, float length, float from, float to, float direction,
                                        int32_t fromIndices[2], int32_t toIndices[2], bool closeEnds, bool wrapped);
    bool GetKeyframeIndexRange(float from, float to, int32_t& fromIndex, int32_t& toIndex, float direction,
                               bool closeEnds, float length);
    CKeyframeBase* KeyframeAt(int i) const { return m_keyframes[static_cast<size_t>(i)]; }
    // Takes the keys and lengths again from the keyframes; whoever changes one calls it.
    void RefreshKeys();

protected:
    // The index at which a keyframe at key goes; -1 when one is there already.
    int InsertionIndex(float key) const;

public:
    std::vector<CKeyframeBase*> m_keyframes;  // ascending keys, all different
    // The keyframes' keys and lengths side by side: the range searches read them without touching
    // a keyframe, which in a large store is a cache miss each.
    std::vector<float> m_keys;
    std::vector<float> m_lengths;
};

template <typename T> class CKeyFrameStore : public IKeyframeStore {
public:
    Keyframe<T>* GetKeyframe(int i) const { return static_cast<Keyframe<T>*>(KeyframeAt(i)); }
    bool AcceptsKeyframe(const CKeyframeBase* keyframe) const override
    {
        return dynamic_cast<const Keyframe<T>*>(keyframe) != nullptr;
    }
    // Adds a keyframe owning channels; false, leaving channels the caller's, when one starts at key.
    bool AddKeyframeCommon(float key, float length, bool stretch, bool disabled, CKeyChannelMap<T>* channels)
    {
        const int at = InsertionIndex(key);
        if (at < 0) return false;
        auto* keyframe = new Keyframe<T>();
        keyframe->m_key = key;
        keyframe->m_length = length;
        keyframe->m_stretch = stretch;
        keyframe->m_disabled = disabled;
        delete keyframe->m_pChannels;
        keyframe->m_pChannels = channels;
        keyframe->ResolveChannelLinkage();
        m_keyframes.insert(m_keyframes.begin() + at, keyframe);
        m_keys.insert(m_keys.begin() + at, key);
        m_lengths.insert(m_lengths.begin() + at, length);
        DeterminePotentialRoot(this, keyframe);
        keyframe->SignalChange();
        SignalChange();
        return true;
    }
    // Real stores also root the library curves their keys name.
    bool AddKeyframe(float key, float length, bool stretch, bool disabled, CKeyChannelMap<T>* channels);
};

// ---- Tracks ----

enum eBuiltinTrack : int32_t {
    eT_None = 0,
    eT_Gain = 5,
    eT_Pitch = 6,
    eT_Falloff = 7,
    eT_Rotation = 8,
    eT_BlendAdd = 9,
    eT_BlendMultiply = 10,
    eT_Mask = 12,
    eT_Subject = 13,
    eT_Position = 14,
    eT_Scale = 15,
    eT_Origin = 16,
    eT_ImageSpeed = 17,
    eT_ImageIndex = 18,
    eT_FrameSize = 20,
    eT_CharacterSpacing = 21,
    eT_LineSpacing = 22,
    eT_ParagraphSpacing = 23,
};

enum eTrackTagKind : int32_t { eTag_Link = 0, eTag_Invisible = 1, eTag_Disable = 2 };

struct TrackTag {
    explicit TrackTag(int32_t kind) : m_kind(kind) {}
    virtual ~TrackTag() = default;
    int32_t m_kind;
};
struct TagLink : TrackTag {
    explicit TagLink(int32_t id) : TrackTag(eTag_Link), m_linkedTrackID(id) {}
    int32_t m_linkedTrackID;
    CSequenceBaseTrack* m_pLinkedTrack = nullptr;  // cached once resolved
};
struct TagInvisible : TrackTag {
    TagInvisible() : TrackTag(eTag_Invisible) {}
};
struct TagDisable : TrackTag {
    TagDisable() : TrackTag(eTag_Disable) {}
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // A new track id, entered in the global track map.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void PreFree() override;

    virtual void SetupObject();
    virtual IKeyframeStore** getKeyframeStoreRef() { return nullptr; }
    virtual IKeyframeStore* getKeyframeStore() { return nullptr; }

    CSequenceBaseTrack* getLinkedTrack();
    // The end of the link chain (this track when it is unlinked); a chain that comes back to a
    // track it passed ends there.
    CSequenceBaseTrack* getLinkChainEnd();
    bool visible() const { return !HasTag(eTag_Invisible); }
    bool enabled() const { return !HasTag(eTag_Disable); }
    void setVisible(bool on) { SetFlagTag(eTag_Invisible, !on); }
    void setEnabled(bool on) { SetFlagTag(eTag_Disable, !on); }
    // Takes ownership of tag, replacing one of its kind.
    void AddTag(TrackTag* tag);
    bool HasTag(int32_t kind) const;
    int getKeyframeCount();
    CAnimCurve* GetCurve(int id) const;
    CSequenceBaseTrack* GetRemappedParameter(int builtin, int& channel);
    void AssignBuiltinTrackName(const char* name);
    // sub becomes the newest sub-track.
    void AddSubTrack(CSequenceBaseTrack* sub);
    void SetName(const char* name);

    int32_t m_trackID;
    int32_t m_type = eSTT_None;
    char* m_pName = nullptr;
    int32_t m_builtinName = eT_None;
    int32_t m_traits = 0;
    bool m_isCreationTrack = false;  // once-only
    std::vector<CAnimCurve*> m_ownedResources;
    CSequenceBaseTrack* m_pParent = nullptr;
    CSequenceBaseTrack* m_pSubTracksHead = nullptr;  // newest
    CSequenceBaseTrack* m_pSubTracksTail = nullptr;  // oldest
    CSequenceBaseTrack* m_pNext = nullptr;           // towards older tracks
    CSequenceBaseTrack* m_pPrev = nullptr;
    CHashMap<int, TrackTag*, 3>* m_pTags = nullptr;

private:
    void SetFlagTag(int32_t kind, bool present);
    void ReleaseOwnedCurves();
};

// eBuiltinTrack of a track name, without regard to case; eT_None when it names none.
int32_t BuiltinTrackFromName(const char* name);
void GetTrackRemap(int& builtin, int& channel);

// A track with its own keyframe store of key-data class K.
template <typename K, typename Base = CSequenceBaseTrack> class CSequenceKeyedTrack : public Base {
public:
    using Store = CKeyFrameStore<K*>;
    explicit CSequenceKeyedTrack(int32_t type) : m_pKeyframeStore(new Store())
    {
        this->m_type = type;
        DeterminePotentialRoot(this, m_pKeyframeStore);
    }
    ~CSequenceKeyedTrack() override { SeqObject_Release(m_pKeyframeStore); }
    IKeyframeStore** getKeyframeStoreRef() override { return reinterpret_cast<IKeyframeStore**>(&m_pKeyframeStore); }
    IKeyframeStore* getKeyframeStore() override { return m_pKeyframeStore; }
    Store* Keyframes() const { return m_pKeyframeStore; }

    Store* m_pKeyframeStore;
};

class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    bool AreKeyframesDirty(int32_t since);
    int32_t GetKeyframeChangeIndex();
    // The value of channel at head, from the points cached per channel (rebuilt when the keys
    // changed); false, out untouched, when the channel has no points.
    bool getCachedChannelVal(int channel, float head, float length, float* out);
    // Refills one channel's points from the keyframes: real keys as they are, colour keys as
    // fractions of 255.
    void UpdateCachedPoints(int channel, float length);
    CCachedCurvePoint* AllocNewCachedPoint(int channel);
    // A real track's value of channel at head; false when it is disabled or has no keys.
    bool GetRealValue(int channel, float head, float length, float* out);
    // A colour track's packed colour at head; false when it is disabled or has no keys.
    bool GetColourValue(float head, float length, uint32_t* out);
    // The integral of channel's values from `from` to `to`; false when there is nothing to sum.
    bool calculateAnimDistance(int channel, float* out, float from, float to);

    int32_t m_interpolation = 0;  // 0 step, 1 linear
    // Per channel: -1 until built, then its points in the order they were made.
    std::vector<int32_t> m_cachedCounts;
    std::vector<std::vector<CCachedCurvePoint>> m_cachedPoints;
    std::vector<int32_t> m_cachedHints;  // per channel, the point last read from
    struct LastRead {
        float head = 0.0f;
        float value = 0.0f;
        bool valid = false;
    };
    std::vector<LastRead> m_lastReads;  // per channel, the last answer between the points
    int32_t m_cacheChangeIndex = -1;
    int32_t m_cacheLastCheck = 0;
};

#define VX_TRACK(Name, Key, Type, Base)                                       \
    class Name : public CSequenceKeyedTrack<Key, Base> {                      \
    public:                                                                   \
        Name() : CSequenceKeyedTrack<Key, Base>(Type) { this->SetupObject(); } \
    };
VX_TRACK(CSequenceGraphicTrack, CGraphicTrackKey, eSTT_Graphic, CSequenceBaseTrack)
VX_TRACK(CSequenceAudioTrack, CAudioTrackKey, eSTT_Audio, CSequenceBaseTrack)
VX_TRACK(CSequenceRealTrack, CRealTrackKey, eSTT_Real, CSequenceParameterTrack)
VX_TRACK(CSequenceColorTrack, CColorTrackKey, eSTT_Color, CSequenceParameterTrack)
VX_TRACK(CSequenceBoolTrack, CBoolTrackKey, eSTT_Bool, CSequenceBaseTrack)
VX_TRACK(CSequenceStringTrack, CStringTrackKey, eSTT_String, CSequenceBaseTrack)
VX_TRACK(CSequenceSequenceTrack, CSequenceTrackKey, eSTT_Sequence, CSequenceBaseTrack)
VX_TRACK(CSequenceInstanceTrack, CInstanceTrackKey, eSTT_Instance, CSequenceBaseTrack)
VX_TRACK(CSequenceTextTrack, CTextTrackKey, eSTT_Text, CSequenceBaseTrack)
VX_TRACK(CSequenceParticleTrack, CParticleTrackKey, eSTT_Particle, CSequenceBaseTrack)
#undef VX_TRACK

class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey> {
public:
    CSequenceSpriteFramesTrack() : CSequenceKeyedTrack(eSTT_SpriteFrames) { SetupObject(); }
    // The frame of the last keyframe starting at or before position (the first keyframe's before
    // it); 0 without keyframes.
    float getValue(float position);
};

class CSequenceUnkeyedTrack : public CSequenceBaseTrack {
public:
    explicit CSequenceUnkeyedTrack(int32_t type)
    {
        m_type = type;
        SetupObject();
    }
};
class CSequenceGroupTrack : public CSequenceUnkeyedTrack {
public:
    CSequenceGroupTrack() : CSequenceUnkeyedTrack(eSTT_Group) {}
};
class CSequenceClipMask_MaskTrack : public CSequenceUnkeyedTrack {
public:
    CSequenceClipMask_MaskTrack() : CSequenceUnkeyedTrack(eSTT_ClipMask_Mask) {}
};
class CSequenceClipMask_SubjectTrack : public CSequenceUnkeyedTrack {
public:
    CSequenceClipMask_SubjectTrack() : CSequenceUnkeyedTrack(eSTT_ClipMask_Subject) {}
};
class CSequenceClipMaskTrack : public CSequenceUnkeyedTrack {
public:
    CSequenceClipMaskTrack() : CSequenceUnkeyedTrack(eSTT_ClipMask) {}
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    CSequenceBaseTrack* m_pMaskTrack = nullptr;
    CSequenceBaseTrack* m_pSubjectTrack = nullptr;
};

// A new track of the type, or null for a type no class has.
CSequenceBaseTrack* NewTrackOfType(int32_t type);

// ---- Sequences ----

enum SequencePlaybackSpeedType : int32_t {
    SEQUENCE_SPEED_PER_SECOND = 0,
    SEQUENCE_SPEED_PER_GAME_FRAME = 1,
};

class CSequence : public CSequenceBaseClass {
public:
    CSequence();
    ~CSequence() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;

    // track becomes the newest top-level track.
    void AddTrack(CSequenceBaseTrack* track);
    // The first sprite-frames track in walk order, top level first; null when there is none.
    CSequenceSpriteFramesTrack* GetSpriteFramesTrack() const;
    // The distinct objects its instance keys name, nested sequences included, in first-seen order.
    std::vector<int32_t> GetObjectIDs() const;
    void AddEventToFunctionPair(int32_t event, const char* functionName);
    void SetName(const char* name);

    int32_t m_id = -1;
    char* m_pName = nullptr;
    int32_t m_loopmode = 0;  // 0 once, 1 loop, 2 ping-pong
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
    float m_length = 0.0f;
    float m_xorigin = 0.0f, m_yorigin = 0.0f;
    float m_volume = 1.0f;
    CKeyFrameStore<CMessageEventKey*>* m_pMessageEventKeyframes;
    CKeyFrameStore<CMomentEventKey*>* m_pMomentsKeyframes;
    CSequenceBaseTrack* m_pTracksHead = nullptr;  // newest
    CSequenceBaseTrack* m_pTracksTail = nullptr;  // oldest
    CHashMap<int, int, 7>* m_pEventToFunc;        // event number to script function id
    int32_t m_numEventPairs = 0;
    bool m_fromWAD = false;
};

class CSequenceManager {
public:
    CSequenceManager();
    ~CSequenceManager();
    CSequence* GetNewSequence();
    CSequence* GetSequenceFromID(int id) const;
    CSequence* GetSequenceFromName(const char* name) const;
    // Releases every sequence; the table is left empty.
    void Clean();
    // Empties the slot that holds the sequence without releasing it.
    void RemoveSequence(const CSequence* sequence);

    CSequence** m_sequences = nullptr;
    int32_t m_numSequences = 0;
    int32_t m_maxSequences = 0;
    CHashMap<int, CSequenceBaseTrack*, 7>* m_pTrackMap;

    // Running instances, by slot (seq_player.cpp).
    CSequenceInstance* GetNewInstance();
    void FreeInstance(CSequenceInstance* instance);
    CSequenceInstance* GetInstanceFromID(int id) const
    {
        return id < 0 || id >= m_maxInstances ? nullptr : m_instances[id];
    }
    void CleanInstances();
    CSequenceInstance** m_instances = nullptr;
    int32_t m_numInstances = 0;
    int32_t m_maxInstances = 0;
};
extern CSequenceManager g_SequenceManager;
extern int32_t g_CurrSequenceID;

bool Sequence_Exists(int id);
const char* Sequence_Name(int id);
int Sequence_Find(const char* name);

// The track path while nested sequences are walked.
class CSeqStack {
public:
    ~CSeqStack();
    void Push(VXObjectBase* obj);
    void Pop()
    {
        if (m_count > 0) --m_count;
    }
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    VXObjectBase** m_pStack = nullptr;
};
extern CSeqStack g_SeqStack;

// ---- Reading and preparing ----

// Reads chunk "SEQN". Damage is a load error and leaves no sequence of the chunk behind.
bool Sequence_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Reads chunk "ACRV", the same way.
bool AnimCurve_Load(uint8_t* data, uint32_t size, uint8_t* base);
// A new sequence read from the record at recordOffset, outside the sequence table (a sprite's
// own); null, with a load error naming what, when the record is damaged.
CSequence* Sequence_LoadEmbedded(uint32_t recordOffset, const char* what);
// Fills sequence from the record; false, with nothing added, when the record is damaged.
bool LoadSequence(CSequence* sequence, uint8_t* record, uint8_t* fileStart);

// Makes a method value from (self, function id) as the "method" built-in does; installed at
// start-up, since that built-in stands above the sequences.
using SequenceMethodMaker = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
SequenceMethodMaker Sequence_SetMethodMaker(SequenceMethodMaker maker);
// Binds each sequence's event functions and each moment's function; frees the moment names.
bool Sequence_Prepare();
// Releases the sequences and curves at program end.
void FINALIZE_Sequence_Main();

// ---- Template definitions that need the curve table ----

template <typename T> void Keyframe<T>::UpdateDirtiness()
{
    const int32_t since = m_changeIndex;
    for (auto& e : m_pChannels->m_entries) {
        if (e.second == nullptr) continue;
        if constexpr (std::is_same_v<T, CRealTrackKey*>) {
            // A real key follows the library curve it names, not its own data.
            CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(e.second->m_curveID);
            if (curve != nullptr && curve->IsDirty(since) && curve->m_changeIndex > m_changeIndex)
                m_changeIndex = curve->m_changeIndex;
        } else {
            if (e.second->IsDirty(since) && e.second->m_changeIndex > m_changeIndex)
                m_changeIndex = e.second->m_changeIndex;
        }
    }
}

template <typename T>
bool CKeyFrameStore<T>::AddKeyframe(float key, float length, bool stretch, bool disabled, CKeyChannelMap<T>* channels)
{
    if (!AddKeyframeCommon(key, length, stretch, disabled, channels)) return false;
    if constexpr (std::is_same_v<T, CRealTrackKey*>) {
        for (auto& e : channels->m_entries)
            if (e.second != nullptr)
                if (CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(e.second->m_curveID))
                    DeterminePotentialRoot(this, curve);
    }
    return true;
}
