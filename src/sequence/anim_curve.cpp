/*
 * Implements animation-curve points, channels and curves as script-visible objects with property
 * getters and setters. It also turns a channel's points into a cache of sampled (x, value) pairs
 * that Evaluate interpolates. Setters write their field and then signal a change; channel setters
 * also scrub or rebuild the sample cache. Reads go through ApplyRebuildRule, which rebuilds the
 * cache when it is empty or when a point reports itself dirty, scanning at most once per global
 * change index. With garbage collection off, owners delete their children themselves; with it on,
 * Mark4GC reports them to the collector.
 */
#include <cmath>
#include <cstring>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

// One process-wide buffer of end-padded points that every Catmull-Rom sampling overwrites.
CCachedCurvePoint* g_ScratchPoints = nullptr;
int32_t g_MaxScratchPoints = 0;
int32_t g_NumScratchPoints = 0;

void _AllocScratchPoints(int32_t n)
{
    // The count resets on every call. The buffer is replaced only when it is too small, and its
    // old contents are not carried over, so callers refill it. With a capacity of 8, n = 5 keeps
    // the buffer and n = 12 allocates 12 entries.
    g_NumScratchPoints = 0;
    if (g_MaxScratchPoints >= n) return;
    auto* bigger = static_cast<CCachedCurvePoint*>(VX_MM_ALLOC(sizeof(CCachedCurvePoint) * static_cast<size_t>(n), true));
    if (g_ScratchPoints != nullptr) MemoryManager::Free(g_ScratchPoints);
    g_ScratchPoints = bigger;
    g_MaxScratchPoints = n;
}

double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float power)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    float squared = dx * dx + dy * dy;
    // A zero distance becomes 0.0001, so with power 0.5 the step is 0.1 rather than 0. The sampler
    // divides by t1, t2, t2 - t1, t3 - t1 and t3 - t2, which therefore stay positive.
    if (squared == 0.0f) squared = 0.0001f;
    // Returns t plus distance raised to power. For (0,0) to (3,4) the distance is 5, and with
    // power 0.5 the step is about 2.236.
    return t + std::pow(std::sqrt(static_cast<double>(squared)), static_cast<double>(power));
}

namespace {

VXObjectBase* g_pPointPrototype = nullptr;
VXObjectBase* g_pChannelPrototype = nullptr;
VXObjectBase* g_pCurvePrototype = nullptr;

template <typename C> C* As(CInstance* self, int32_t kind)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    // The kind is checked before the cast; a null or mismatched self yields null, so every
    // accessor returns result unchanged.
    return obj != nullptr && obj->m_kind == kind ? static_cast<C*>(obj) : nullptr;
}

bool HasIndex(int argc, VXRValue** args, int position)
{
    // Setters ask at position 1 because args[0] is the value being written; getters ask at
    // position 0.
    return SeqPropIndex(argc, args, position) != ARRAY_INDEX_NO_INDEX;
}

int64_t IndexOf(int argc, VXRValue** args, int position)
{
    return SeqPropIndex(argc, args, position);
}

// ---- Point ----

template <float CCurvePoint::*Field> VXRValue& GetPointField(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    if (auto* p = As<CCurvePoint>(self, OBJECT_KIND_ANIMCURVE_POINT)) ResultReal(result, p->*Field);
    return result;
}

template <float CCurvePoint::*Field>
VXRValue& SetPointField(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    auto* p = As<CCurvePoint>(self, OBJECT_KIND_ANIMCURVE_POINT);
    if (p == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    if (HasIndex(argc, args, 1)) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    // The index is rejected before the value is converted to float and stored.
    p->*Field = static_cast<float>(REAL_RValue(args[0]));
    p->SignalChange();
    return result;
}

// Name, getter and setter for each property of the shared point prototype.
const PropListEntry kPointProps[] = {
    {"posx", GetPointField<&CCurvePoint::m_x>, SetPointField<&CCurvePoint::m_x>},
    {"value", GetPointField<&CCurvePoint::m_value>, SetPointField<&CCurvePoint::m_value>},
};

// ---- Names of channels and curves ----

template <typename C, int32_t Kind> VXRValue& GetName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    C* c = As<C>(self, Kind);
    if (c == nullptr) return result;
    if (HasIndex(argc, args, 0)) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    FREE_RValue(&result);
    // A null name reads back as the empty string.
    VXCreateString(&result, c->m_pName != nullptr ? c->m_pName : "");
    return result;
}

// A channel brings its cache up to date, a curve its change index; both then signal a change.
template <typename C, int32_t Kind> VXRValue& SetName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    C* c = As<C>(self, Kind);
    if (c == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    if (HasIndex(argc, args, 1)) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    // A value that is not a string clears the name to null, which reads back as "".
    c->SetName(KIND_RValue(args[0]) == VALUE_STRING ? StringText(args[0]) : nullptr);
    if constexpr (std::is_same_v<C, CAnimCurveChannel>)
        c->ApplyRebuildRule();
    else
        c->IsDirty(c->m_changeIndex);
    c->SignalChange();
    return result;
}

// ---- Channel ----

CAnimCurveChannel* AsChannel(CInstance* self)
{
    return As<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL);
}

template <int32_t CAnimCurveChannel::*Field>
VXRValue& GetChannelInt(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurveChannel* c = AsChannel(self);
    if (c == nullptr) return result;
    if (HasIndex(argc, args, 0)) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    // The int field is returned as a real.
    ResultReal(result, c->*Field);
    return result;
}

template <int32_t CAnimCurveChannel::*Field>
VXRValue& SetChannelInt(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurveChannel* c = AsChannel(self);
    if (c == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    if (HasIndex(argc, args, 1)) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    // Type and iterations decide how the points are sampled, so the cache is scrubbed before the
    // change is signalled.
    c->*Field = INT32_RValue(args[0]);
    c->ScrubCachedPoints();
    c->SignalChange();
    return result;
}

template <typename Item, typename Owner>
VXRValue& GetList(const std::vector<Item*>& items, VXRValue& result, int argc, VXRValue** args)
{
    const int64_t index = IndexOf(argc, args, 0);
    FREE_RValue(&result);
    // With no index, the result is a new array with one object value per list entry, in list
    // order.
    if (index == ARRAY_INDEX_NO_INDEX) {
        CreateArray(&result, 0);
        for (Item* item : items) {
            RValue v = ObjectRValue(item);
            AddRValueToArray(&result, &v);
        }
        return result;
    }
    // An out-of-range index raises an error and leaves result freed; index 3 of a 3-item list
    // fails this way.
    if (index < 0 || index >= static_cast<int64_t>(items.size())) {
        VXError("Trying to access entry %d in an array with %d elements", static_cast<int>(index),
                static_cast<int>(items.size()));
        return result;
    }
    static_cast<RValue&>(result) = ObjectRValue(items[static_cast<size_t>(index)]);
    return result;
}

// The objects of the array value, all of kind; false (with the error raised) when one is not.
template <typename Item>
bool TakeList(VXRValue** args, int argc, int32_t kind, const char* whole, const char* invalid, const char* entry,
              std::vector<Item*>& out, bool& ignored)
{
    ignored = false;
    if (HasIndex(argc, args, 1)) {
        VXError("%s", whole);
        return false;
    }
    const RValue* value = args[0];
    // A value that is not an array raises no error: ignored is set, and the setter returns without
    // changing anything.
    if (KIND_RValue(value) != VALUE_ARRAY || value->pArray == nullptr) {
        ignored = true;
        return false;
    }
    const RefDynamicArrayOfRValue* array = value->pArray;
    // A non-empty array with no element storage is an error.
    if (array->length > 0 && array->m_Array == nullptr) {
        VXError("%s", invalid);
        return false;
    }
    for (int i = 0; i < array->length; ++i) {
        const RValue* e = &array->m_Array[i];
        // Every entry must be a non-null object of the given kind. The first entry that is not
        // raises the entry message with its position, for example "Entry 2 ...". Entries already
        // pushed are dropped with the caller's local vector.
        if (KIND_RValue(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != kind) {
            VXError(entry, i);
            return false;
        }
        out.push_back(static_cast<Item*>(e->pObj));
    }
    return true;
}

// With collection off, old items the new list does not hold go now.
template <typename Item> void ReplaceList(VXObjectBase* owner, std::vector<Item*>& list, std::vector<Item*>& fresh)
{
    // Only with collection off is each old item that the new list lacks deleted here; with
    // collection on, nothing is deleted in this function.
    if (!g_fGarbageCollection) {
        for (Item* old : list) {
            bool kept = false;
            // Items are compared by pointer, so an item passed again in the new list survives.
            for (Item* n : fresh) kept |= n == old;
            if (!kept) delete old;
        }
    }
    list = std::move(fresh);
    // After the move, each new item is reported with the owner as a potential root.
    for (Item* item : list) DeterminePotentialRoot(owner, item);
}

VXRValue& GetPoints(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurveChannel* c = AsChannel(self);
    return c != nullptr ? GetList<CCurvePoint, CAnimCurveChannel>(c->m_points, result, argc, args) : result;
}

VXRValue& SetPoints(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurveChannel* c = AsChannel(self);
    if (c == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    std::vector<CCurvePoint*> fresh;
    bool ignored = false;
    if (!TakeList(args, argc, OBJECT_KIND_ANIMCURVE_POINT, "Can't currently set an individual element of the points property",
                  "Invalid array passed to points property", "Entry %d in array passed to points property is not a point",
                  fresh, ignored))
        return result;
    ReplaceList(c, c->m_points, fresh);
    // The point list changed, so the cached samples are scrubbed before the change is signalled.
    c->ScrubCachedPoints();
    c->SignalChange();
    return result;
}

const PropListEntry kChannelProps[] = {
    {"name", GetName<CAnimCurveChannel, OBJECT_KIND_ANIMCURVE_CHANNEL>, SetName<CAnimCurveChannel, OBJECT_KIND_ANIMCURVE_CHANNEL>},
    {"type", GetChannelInt<&CAnimCurveChannel::m_curveType>, SetChannelInt<&CAnimCurveChannel::m_curveType>},
    {"iterations", GetChannelInt<&CAnimCurveChannel::m_iterations>, SetChannelInt<&CAnimCurveChannel::m_iterations>},
    {"points", GetPoints, SetPoints},
};

// ---- Curve ----

CAnimCurve* AsCurve(CInstance* self)
{
    return As<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE);
}

VXRValue& GetChannels(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurve* c = AsCurve(self);
    return c != nullptr ? GetList<CAnimCurveChannel, CAnimCurve>(c->m_channels, result, argc, args) : result;
}

VXRValue& SetChannels(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CAnimCurve* c = AsCurve(self);
    if (c == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    std::vector<CAnimCurveChannel*> fresh;
    bool ignored = false;
    if (!TakeList(args, argc, OBJECT_KIND_ANIMCURVE_CHANNEL,
                  "Can't currently set an individual element of the channels property",
                  "Invalid array passed to channels property",
                  "Entry %d in array passed to channels property is not an animation curve channel", fresh, ignored))
        return result;
    ReplaceList(c, c->m_channels, fresh);
    // The curve's change index is brought up to date before the change is signalled, as SetName
    // does for a curve.
    c->IsDirty(c->m_changeIndex);
    c->SignalChange();
    return result;
}

const PropListEntry kCurveProps[] = {
    {"name", GetName<CAnimCurve, OBJECT_KIND_ANIMCURVE>, SetName<CAnimCurve, OBJECT_KIND_ANIMCURVE>},
    {"channels", GetChannels, SetChannels},
};

char* CopyText(const char* text)
{
    // Returns a duplicated string, or null for null text.
    return text != nullptr ? VXStrDup(text) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CCurvePoint::CCurvePoint()
{
    // The kind is set first, because As<> relies on it to accept this object in accessor calls.
    m_kind = OBJECT_KIND_ANIMCURVE_POINT;
    // Every point shares g_pPointPrototype, whose properties come from kPointProps.
    JS_SharedPrototypeObjectConstructor(this, &g_pPointPrototype, "CurvePoint", "CurvePointPrototype", kPointProps,
                                        static_cast<int>(std::size(kPointProps)));
}

CAnimCurveChannel::CAnimCurveChannel()
{
    m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    JS_SharedPrototypeObjectConstructor(this, &g_pChannelPrototype, "AnimationCurveChannel",
                                        "AnimationCurveChannelPrototype", kChannelProps,
                                        static_cast<int>(std::size(kChannelProps)));
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    // The name is always freed; the points are deleted only when collection is off.
    if (m_pName != nullptr) VXStrFree(m_pName);
    if (!g_fGarbageCollection)
        for (CCurvePoint* point : m_points) delete point;
}

void CAnimCurveChannel::SetName(const char* name)
{
    if (m_pName != nullptr) VXStrFree(m_pName);
    m_pName = CopyText(name);
}

bool CAnimCurveChannel::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Points are reported only when the base marking returns true, each with this channel as the
    // referrer.
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked)
        for (CCurvePoint* point : m_points)
            if (point != nullptr) AddGCRefObj(point, false, this);
    return marked;
}

void CAnimCurveChannel::UpdateDirtiness()
{
    // Rebuilds on the first dirty point without taking a new change index, unlike
    // ApplyRebuildRule.
    for (CCurvePoint* point : m_points) {
        if (point != nullptr && point->IsDirty(m_changeIndex)) {
            UpdateCachedPoints(false, true, true);
            return;
        }
    }
}

bool CAnimCurveChannel::NeedsRegen()
{
    // An empty cache always needs a rebuild, whatever the change indexes say.
    if (m_cached.empty()) return true;
    // At most one point scan per global change index: a second call at the same
    // g_CurrSeqObjChangeIndex answers false without scanning.
    if (m_lastDirtyCheck >= g_CurrSeqObjChangeIndex) return false;
    m_lastDirtyCheck = g_CurrSeqObjChangeIndex;
    for (CCurvePoint* point : m_points)
        if (point != nullptr && point->IsDirty(m_changeIndex)) return true;
    return false;
}

void CAnimCurveChannel::ApplyRebuildRule()
{
    // A rebuild takes a change index of its own: a point that changes next takes a later one, and
    // is seen.
    if (m_cached.empty()) {
        UpdateCachedPoints(false, true, true);
        m_changeIndex = GetNextSeqObjChangeIndex();
        return;
    }
    // The same once-per-global-index throttle as NeedsRegen, applied after the empty-cache case.
    if (m_lastDirtyCheck >= g_CurrSeqObjChangeIndex) return;
    m_lastDirtyCheck = g_CurrSeqObjChangeIndex;
    for (CCurvePoint* point : m_points) {
        if (point != nullptr && point->IsDirty(m_changeIndex)) {
            UpdateCachedPoints(false, true, true);
            m_changeIndex = GetNextSeqObjChangeIndex();
            return;
        }
    }
}

CCachedCurvePoint* CAnimCurveChannel::AllocNewCachedPoint()
{
    // Capacity doubles from 1, as the cache always grew.
    if (m_cached.size() == m_cached.capacity()) m_cached.reserve(m_cached.empty() ? 1 : m_cached.capacity() * 2);
    m_cached.push_back({0.0f, 0.0f});
    // The pointer points into m_cached and stays valid only until a later growth or a rebuild
    // clears the cache.
    return &m_cached.back();
}

const CCachedCurvePoint* CAnimCurveChannel::GetCachedPoints(int& count)
{
    // The cache is brought up to date before its storage is handed out.
    ApplyRebuildRule();
    count = static_cast<int>(m_cached.size());
    // The pointer and count hold only until the next rebuild.
    return m_cached.data();
}

void CAnimCurveChannel::UpdateCachedPoints(bool first, bool keepXMonotonic, bool normalise)
{
    m_cached.clear();
    if (m_curveType == eAnimCurveCatmullRom) {
        ComputeCatmullRom(first, keepXMonotonic, normalise);
    } else if (m_curveType == eAnimCurveBezier) {
        ComputeBezier();
    } else {
        // Curve types other than Catmull-Rom and Bezier copy each non-null point as a sample,
        // unchanged.
        for (CCurvePoint* point : m_points) {
            if (point == nullptr) continue;
            *AllocNewCachedPoint() = {point->m_x, point->m_value};
        }
    }
    // The channel's change index rises to the largest point change index. For example, points at 4
    // and 9 with the channel at 6 give 9.
    for (CCurvePoint* point : m_points)
        if (point != nullptr && point->m_changeIndex > m_changeIndex) m_changeIndex = point->m_changeIndex;
}

float CAnimCurveChannel::Evaluate(float x)
{
    ApplyRebuildRule();
    // Inputs outside 0 to 1 are clamped, so -2 reads as 0 and 5 reads as 1.
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const int n = static_cast<int>(m_cached.size());
    // The segment search needs two points: one answers its own value, none answers 0.
    if (n == 0) return 0.0f;
    if (n == 1) return m_cached[0].value;
    int i = 0;
    // A binary search finds the last sample whose x is not above the input. With xs 0, 0.3, 0.6, 1
    // and x = 0.5: probe 1 sets lo to 1, probe 2 sets hi to 2, and next equals lo, so i is 1. With
    // exactly two samples the search is skipped and i is 0.
    if (n > 2) {
        int lo = 0, hi = n - 1;
        int probe = (n - 1) >> 1;
        for (;;) {
            if (m_cached[static_cast<size_t>(probe)].x > x)
                hi = probe;
            else
                lo = probe;
            const int next = (lo + hi) >> 1;
            // The loop ends once lo and hi are adjacent, which leaves lo at most n - 2, so i + 1
            // is a valid index.
            if (next == lo) break;
            probe = next;
        }
        i = lo;
    }
    const CCachedCurvePoint& a = m_cached[static_cast<size_t>(i)];
    const CCachedCurvePoint& b = m_cached[static_cast<size_t>(i + 1)];
    // Linear interpolation: samples (0.3, 10) and (0.6, 16) at x = 0.5 give 10 + 6 × (0.2 / 0.3) =
    // 14.
    if (a.x != b.x) return a.value + (b.value - a.value) * ((x - a.x) / (b.x - a.x));
    // Two samples with equal x answer the first one's value instead of dividing by zero.
    return a.value;
}

void CAnimCurveChannel::ComputeCatmullRom(bool, bool keepXMonotonic, bool normalise)
{
    std::vector<CCurvePoint*> points;
    for (CCurvePoint* p : m_points)
        if (p != nullptr) points.push_back(p);
    const int a = static_cast<int>(points.size());
    // With fewer than two non-null points the cache stays empty, and Evaluate answers 0.
    if (a <= 1) {
        if (dbg_csol) dbg_csol->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    // a + 2 entries: the points plus one pad at each end.
    _AllocScratchPoints(a + 2);
    float minValue = 0.0f, range = 1.0f;
    if (normalise) {
        // lo starts at the largest float and hi at the smallest positive normal float.
        float lo = 3.4028235e38f;
        float hi = 1.1754944e-38f;
        for (const CCurvePoint* p : points) {
            if (p->m_value < lo) lo = p->m_value;
            if (p->m_value > hi) hi = p->m_value;
        }
        minValue = lo;
        range = hi - lo;
        // The range is at least 1, so values spanning less than 1 are only shifted: values 2 to
        // 2.5 map to 0 to 0.5, not 0 to 1.
        if (range < 1.0f) range = 1.0f;
    }
    const float scale = 1.0f / range;
    for (int i = 0; i < a; ++i) {
        const CCurvePoint* p = points[static_cast<size_t>(i)];
        g_ScratchPoints[i + 1] = {p->m_x, normalise ? (p->m_value - minValue) * scale : p->m_value};
    }
    // The end points are duplicated so that the first and last segments have neighbours on both
    // sides.
    g_ScratchPoints[0] = g_ScratchPoints[1];
    g_ScratchPoints[a + 1] = g_ScratchPoints[a];
    g_NumScratchPoints = a + 2;
    const int iterations = m_iterations;
    // Each of the a - 1 segments, from point j to point j + 1, gives iterations samples. When
    // iterations is 0 or less, only the final point is stored.
    for (int j = 0; j + 1 < a && iterations > 0; ++j) {
        const CCachedCurvePoint p0 = g_ScratchPoints[j], p1 = g_ScratchPoints[j + 1];
        const CCachedCurvePoint p2 = g_ScratchPoints[j + 2], p3 = g_ScratchPoints[j + 3];
        const double t0 = 0.0;
        const double t1 = CatmullRomTime(t0, p0.x, p0.value, p1.x, p1.value, 0.5f);
        const double t2 = CatmullRomTime(t1, p1.x, p1.value, p2.x, p2.value, 0.5f);
        const double t3 = CatmullRomTime(t2, p2.x, p2.value, p3.x, p3.value, 0.5f);
        float previousX = p1.x;
        for (int k = 0; k < iterations; ++k) {
            // t runs from t1 up to but not including t2. Iterations 4 gives t1 plus 0, 1/4, 1/2
            // and 3/4 of the step.
            const double t = t1 + static_cast<double>(k) * (t2 - t1) / static_cast<double>(iterations);
            auto mix = [](double wa, CCachedCurvePoint pa, double wb, CCachedCurvePoint pb) {
                return CCachedCurvePoint{static_cast<float>(wa * pa.x + wb * pb.x),
                                         static_cast<float>(wa * pa.value + wb * pb.value)};
            };
            // Three levels of linear blends reduce the four points to the curve point at t.
            const CCachedCurvePoint a1 = mix((t1 - t) / t1, p0, t / t1, p1);
            const CCachedCurvePoint a2 = mix((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
            const CCachedCurvePoint a3 = mix((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
            const CCachedCurvePoint b1 = mix((t2 - t) / t2, a1, t / t2, a2);
            const CCachedCurvePoint b2 = mix((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const CCachedCurvePoint c = mix((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // c.value is in the normalised scale and is mapped back with range and minValue when
            // stored.
            float x = c.x;
            // Clamping keeps a segment's xs from going back or past the next point, so the cached
            // xs rise as Evaluate's search needs.
            if (keepXMonotonic) {
                if (x < previousX) x = previousX;
                if (x > p2.x) x = p2.x;
            }
            previousX = x;
            *AllocNewCachedPoint() = {x, c.value * range + minValue};
        }
    }
    // The last point is appended as it is, so the sample count is (a - 1) × iterations + 1; three
    // points with 4 iterations give 9.
    const CCurvePoint* last = points.back();
    *AllocNewCachedPoint() = {last->m_x, last->m_value};
}

void CAnimCurveChannel::ComputeBezier()
{
    std::vector<CCurvePoint*> points;
    for (CCurvePoint* p : m_points)
        if (p != nullptr) points.push_back(p);
    const int a = static_cast<int>(points.size());
    if (a <= 1) {
        if (dbg_csol) dbg_csol->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    if (m_iterations >= 1) {
        // Each segment gets 2 × m_iterations samples at t = j/m, excluding t = 1, which the next
        // segment's start or the final point supplies. Iterations 2 gives t = 0, 0.25, 0.5 and
        // 0.75.
        const int m = 2 * m_iterations;
        const float step = 1.0f / static_cast<float>(m);
        for (int i = 0; i + 1 < a; ++i) {
            const CCurvePoint* p0 = points[static_cast<size_t>(i)];
            const CCurvePoint* p3 = points[static_cast<size_t>(i + 1)];
            // The inner control points are the segment's end points offset by their out and in
            // handles.
            const float c1x = p0->m_x + p0->m_outX, c1y = p0->m_value + p0->m_outY;
            const float c2x = p3->m_x + p3->m_inX, c2y = p3->m_value + p3->m_inY;
            for (int j = 0; j < m; ++j) {
                const float t = static_cast<float>(j) * step;
                const float u = 1.0f - t;
                // Cubic Bernstein weights; they sum to 1 for every t.
                const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
                *AllocNewCachedPoint() = {w0 * p0->m_x + w1 * c1x + w2 * c2x + w3 * p3->m_x,
                                          w0 * p0->m_value + w1 * c1y + w2 * c2y + w3 * p3->m_value};
            }
        }
    }
    // The last point closes the curve, for (a - 1) × m + 1 samples in all; with iterations below
    // 1, only this point is stored.
    const CCurvePoint* last = points.back();
    *AllocNewCachedPoint() = {last->m_x, last->m_value};
}

// ---------------------------------------------------------------------------------------------

CAnimCurve::CAnimCurve()
{
    m_kind = OBJECT_KIND_ANIMCURVE;
    JS_SharedPrototypeObjectConstructor(this, &g_pCurvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                                        kCurveProps, static_cast<int>(std::size(kCurveProps)));
}

CAnimCurve::~CAnimCurve()
{
    // With collection off, the curve leaves the manager and deletes its channels; the name is
    // freed either way.
    if (!g_fGarbageCollection) {
        g_AnimCurveManager.RemoveCurve(this);
        for (CAnimCurveChannel* channel : m_channels) delete channel;
    }
    if (m_pName != nullptr) VXStrFree(m_pName);
}

void CAnimCurve::SetName(const char* name)
{
    if (m_pName != nullptr) VXStrFree(m_pName);
    m_pName = CopyText(name);
}

bool CAnimCurve::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked)
        for (CAnimCurveChannel* channel : m_channels)
            if (channel != nullptr) AddGCRefObj(channel, false, this);
    return marked;
}

void CAnimCurve::Free(bool keepMap)
{
    // The global object is removed only when the manager held this curve and collection is on.
    if (g_AnimCurveManager.RemoveCurve(this) && g_fGarbageCollection) RemoveGlobalObject(this);
    FreeVars(this, keepMap, nullptr);
    // The object is deleted here, so the caller must not touch it afterwards.
    delete this;
}

void CAnimCurve::PreFree()
{
    // Does the same manager and global removal as Free before the base PreFree.
    if (g_AnimCurveManager.RemoveCurve(this) && g_fGarbageCollection) RemoveGlobalObject(this);
    VXObjectBase::PreFree();
}

void CAnimCurve::UpdateDirtiness()
{
    // All channels are tested against the index from before the loop, while m_changeIndex rises to
    // the newest dirty channel's. Starting at 5, dirty channels at 7 and 9 leave it at 9.
    const int32_t since = m_changeIndex;
    for (CAnimCurveChannel* channel : m_channels)
        if (channel != nullptr && channel->IsDirty(since) && channel->m_changeIndex > m_changeIndex)
            m_changeIndex = channel->m_changeIndex;
}
