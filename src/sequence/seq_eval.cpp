// Evaluating tracks: parameter sub-tracks read through per-channel caches of points, which are
// rebuilt only when the keys they came from changed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/console.h"
#include "sequence/seq_player.h"

namespace {

// A key's span ends here; a stretched last key never ends.
float SpanEnd(const IKeyframeStore* store, int i)
{
    // The span is half-open, so a key at 10 with length 5 and no stretch ends at 15. A stretched
    // key runs up to the next key's start, read from m_keys at i + 1.
    const CKeyframeBase* k = store->KeyframeAt(i);
    if (!k->m_stretch) return k->m_key + k->m_length;
    const int n = static_cast<int>(store->m_keyframes.size());
    return i + 1 < n ? store->m_keys[static_cast<size_t>(i) + 1] : std::numeric_limits<float>::max();
}

// A head exactly on a span's end is not covered. With a key at 10 of length 5, t = 15 is outside
// it and belongs to the following key, if that key starts there.
bool Covers(const IKeyframeStore* store, int i, float t)
{
    return store->m_keys[static_cast<size_t>(i)] <= t && t < SpanEnd(store, i);
}

// The key of a keyframe for channel: its own entry, else the first one when `curvesOnly` lets
// only a curve key stand in.
template <typename K> K* KeyForChannel(CKeyframeBase* keyframe, int channel)
{
    // When the keyframe has no entry for the channel, this falls back to the map's first entry
    // whatever that entry holds. The real-track branch of UpdateCachedPoints does its own curve
    // check before using a borrowed key.
    auto* map = static_cast<Keyframe<K*>*>(keyframe)->m_pChannels;
    if (K* own = map->Find(channel)) return own;
    return map->First();
}

// An embedded curve wins over a curve ID. named can be true while the result is nullptr, when the
// ID lookup finds nothing; UpdateCachedPoints logs that case and skips the key.
template <typename K> CAnimCurve* CurveOf(const K* key, bool* named)
{
    *named = key->m_hasEmbeddedCurve != 0 || key->m_curveID != -1;
    if (!*named) return nullptr;
    if (key->m_hasEmbeddedCurve != 0) return key->m_pEmbeddedCurve;
    return g_AnimCurveManager.GetCurveFromID(key->m_curveID);
}

// Appends the points of a curve's channel (or its last) to a track channel over [start, start + span).
void SampleCurve(CSequenceParameterTrack* track, CAnimCurve* curve, int channel, float start, float span, float scale)
{
    if (curve->m_channels.empty()) return;
    // The channel is clamped into the curve's channel range. Channel 5 on a curve with three
    // channels reads channel 2, and a negative channel reads channel 0.
    const size_t c = std::min(static_cast<size_t>(std::max(channel, 0)), curve->m_channels.size() - 1);
    CAnimCurveChannel* source = curve->m_channels[c];
    if (source == nullptr) return;
    int n = 0;
    const CCachedCurvePoint* points = source->GetCachedPoints(n);
    for (int i = 0; i < n; ++i) {
        // Each point's x is mapped into the key's span as x * span + start. With span 20 and start
        // 10, a point at 0.5 lands at 20. The returned pointer is written at once, before the next
        // push_back can reallocate the vector.
        CCachedCurvePoint* p = track->AllocNewCachedPoint(channel);
        p->x = points[i].x * span + start;
        p->value = points[i].value * scale;
    }
}

float ColourChannel(uint32_t colour, int channel)
{
    // Channel 0 reads the top byte. For 0x80FF0000, channel 0 gives 0x80 / 255 ≈ 0.502, channel 3
    // reads bits 16–23 and gives 1.0, and channel 1 reads the low byte and gives 0.
    static constexpr int kShift[4] = {24, 0, 8, 16};  // alpha, red, green, blue
    if (channel < 0 || channel > 3) return 0.0f;
    return static_cast<float>((colour >> kShift[channel]) & 0xFFu) / 255.0f;
}

uint32_t ColourByte(float v)
{
    // A product of -1 or less reads as a huge unsigned number and so becomes 255, as the data
    // authored against this rule expects; one between -1 and 0 truncates to 0.
    const auto u = static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f));
    // The result is clamped at 255. An input of 1.2 gives 306, which becomes 255. An input of 0.5
    // gives 127.5, which truncates to 127.
    return u >= 255u ? 255u : u;
}

}  // namespace

// The store comes from the end of the track's link chain, not from the track itself. The result is
// nullptr when the track or the chain end is missing.
IKeyframeStore* TrackStore(CSequenceBaseTrack* track)
{
    if (track == nullptr) return nullptr;
    CSequenceBaseTrack* end = track->getLinkChainEnd();
    return end != nullptr ? end->getKeyframeStore() : nullptr;
}

// This is a binary search over key starts. It returns the index whose span covers t, or -1. With
// plain keys of length 10 at 0, 10 and 20, t = 25 first probes index 1, then moves lo to 1 and
// tests index 2, which covers 25.
int FindKeyAt(const IKeyframeStore* store, float t, float length)
{
    const int n = store != nullptr ? static_cast<int>(store->m_keyframes.size()) : 0;
    if (n == 0) return -1;
    int lo = 0;
    if (n > 1) {
        int hi = n;
        int mid = n / 2;
        for (;;) {
            if (Covers(store, mid, t)) return mid;
            if (t < store->m_keys[static_cast<size_t>(mid)]) {
                hi = mid;
                mid = (lo + mid) / 2;
            } else {
                lo = mid;
                mid = (mid + hi) / 2;
            }
            // The loop stops once the window can no longer narrow. The last candidate lo is tested
            // below.
            if (mid == lo) break;
        }
    }
    if (Covers(store, lo, t)) return lo;
    // This is the end rule. A head sitting exactly on the sequence length still maps to the last
    // key when that key ends exactly there. With a length of 30 and the last key spanning [20,
    // 30), t = 30 returns the last index.
    if (lo == n - 1 && t == length && SpanEnd(store, lo) == length) return lo;
    return -1;
}

// ---- Parameter caches ----

CCachedCurvePoint* CSequenceParameterTrack::AllocNewCachedPoint(int channel)
{
    // There is no bounds check here. The channel's vectors must already have been sized by
    // UpdateCachedPoints. The point count is kept in step with the vector.
    auto& points = m_cachedPoints[static_cast<size_t>(channel)];
    points.push_back({0.0f, 0.0f});
    ++m_cachedCounts[static_cast<size_t>(channel)];
    return &points.back();
}

// Rebuilds one channel's point list from the keys. A count of -1 marks a channel never built.
// After a rebuild the count is the number of points, which may be 0.
void CSequenceParameterTrack::UpdateCachedPoints(int channel, float length)
{
    if (channel < 0) return;
    if (static_cast<size_t>(channel) >= m_cachedCounts.size()) {
        m_cachedCounts.resize(static_cast<size_t>(channel) + 1, -1);
        m_cachedPoints.resize(static_cast<size_t>(channel) + 1);
        m_cachedHints.resize(static_cast<size_t>(channel) + 1, -1);
        m_lastReads.resize(static_cast<size_t>(channel) + 1);
    }
    // The hint and the last read point into the old list, so they are reset before the list is
    // cleared.
    m_cachedHints[static_cast<size_t>(channel)] = -1;
    m_lastReads[static_cast<size_t>(channel)].valid = false;
    m_cachedCounts[static_cast<size_t>(channel)] = 0;
    m_cachedPoints[static_cast<size_t>(channel)].clear();
    IKeyframeStore* store = getKeyframeStore();
    if (store == nullptr) return;
    const bool colour = m_type == eSTT_Color;
    // A colour track is counted through its link chain but read from its own store: the reads
    // stay within the store actually read.
    int n = static_cast<int>(store->m_keyframes.size());
    if (colour) {
        const IKeyframeStore* linked = TrackStore(this);
        n = std::min(n, linked != nullptr ? static_cast<int>(linked->m_keyframes.size()) : 0);
    }
    // A stretched last key reaches one frame past the length. With a length of 60 and a key at 50,
    // its curve span is trunc(61 - 50) = 11.
    const float end = length + 1.0f;
    for (int i = 0; i < n; ++i) {
        CKeyframeBase* k = store->KeyframeAt(i);
        const bool last = i == n - 1;
        // next is only read for keys that are not last. The 0 given to the last key is never used.
        const float next = last ? 0.0f : store->m_keys[static_cast<size_t>(i) + 1];
        bool named = false;
        CAnimCurve* curve = nullptr;
        float plain = 0.0f;
        if (colour) {
            const CColorTrackKey* key = KeyForChannel<CColorTrackKey>(k, channel);
            if (key == nullptr) continue;
            curve = CurveOf(key, &named);
            plain = ColourChannel(key->m_colour, channel);
        } else {
            auto* map = static_cast<Keyframe<CRealTrackKey*>*>(k)->m_pChannels;
            const CRealTrackKey* key = map->Find(channel);
            // A real channel without its own entry borrows another channel's key only when that
            // key carries a curve. A borrowed plain value is skipped.
            if (key == nullptr) {
                key = map->First();
                if (key == nullptr || (key->m_hasEmbeddedCurve == 0 && key->m_curveID == -1)) continue;
            }
            curve = CurveOf(key, &named);
            plain = key->m_value;
        }
        if (named) {
            // Spans are truncated to whole frames. A plain key of length 7.6 samples its curve
            // over 7.
            float span = 0.0f;
            if (k->m_stretch && last) {
                // end <= 0 means the length is -1 or less, so the stretched last key gets no
                // points.
                if (end <= 0.0f) continue;
                span = std::trunc(end - k->m_key);
            } else if (k->m_stretch) {
                // When the next key does not start after this one, the key's own length is used
                // instead.
                span = std::trunc(next > k->m_key ? next - k->m_key : k->m_length);
            } else {
                span = std::trunc(k->m_length);
            }
            if (curve == nullptr) {
                dbg_csol->Write("Could not find anim curve.\n");
                continue;
            }
            // The colour scale is 1/255. Curve values in byte range become 0..1, the range that
            // ColourChannel gives plain colour keys.
            SampleCurve(this, curve, channel, k->m_key, span, colour ? 0.003921569f : 1.0f);
            continue;
        }
        // A plain key gets a point at its start. A second point at the hold time keeps the value
        // flat, so interpolation only ramps between a hold point and the next key's start.
        CCachedCurvePoint* p = AllocNewCachedPoint(channel);
        *p = {k->m_key, plain};
        // A plain colour key holds flat to one frame before its end; a real key to its end.
        const float inset = colour ? 1.0f : 0.0f;
        // Worked cases for a plain key at 10. With length 5, a real key gets points at 10 and 15
        // and a colour key at 10 and 14. Stretched toward a next key at 20, the hold is 20 for a
        // real key or 19 for a colour key. No hold point is added when the next key starts within
        // one frame.
        float hold = -1.0f;
        if (k->m_stretch && !last) {
            if (next > k->m_key + 1.0f) hold = next - inset;
        } else if (k->m_stretch) {
            if (end - k->m_key > 1.0f) hold = colour ? end : end;
        } else if (k->m_length > 1.0f) {
            hold = k->m_key + k->m_length - inset;
        }
        if (hold >= 0.0f) *AllocNewCachedPoint(channel) = {hold, plain};
    }
}

// Returns the channel's value at head from the cached points, rebuilding them first if they are
// stale. It returns false, leaving out untouched, when there is no output, the channel is
// negative, or the list is empty.
bool CSequenceParameterTrack::getCachedChannelVal(int channel, float head, float length, float* out)
{
    if (out == nullptr || channel < 0) return false;
    const int count = static_cast<int>(m_cachedCounts.size());
    bool fresh = false;
    if (channel < count && m_cachedCounts[static_cast<size_t>(channel)] != 0 &&
        m_cachedCounts[static_cast<size_t>(channel)] != -1) {
        // If no sequence object changed since this track last checked, the cache is taken as fresh
        // without asking the keyframes.
        if (m_cacheLastCheck >= g_CurrSeqObjChangeIndex) {
            fresh = true;
        } else {
            // Otherwise the keyframes are compared with the change index the cache was built from,
            // and the check time is recorded.
            fresh = !AreKeyframesDirty(m_cacheChangeIndex);
            m_cacheLastCheck = g_CurrSeqObjChangeIndex;
        }
    }
    if (!fresh) {
        // Every channel built before is rebuilt, along with any channel up to the requested one.
        // One m_cacheChangeIndex covers all channels, so they must be refreshed together.
        const int top = std::max(count, channel + 1);
        for (int i = 0; i < top; ++i)
            if (i >= count || m_cachedCounts[static_cast<size_t>(i)] != -1 || i == channel) UpdateCachedPoints(i, length);
        // Taking the max keeps the recorded index from moving backwards.
        m_cacheChangeIndex = std::max(m_cacheChangeIndex, GetKeyframeChangeIndex());
    }
    const std::vector<CCachedCurvePoint>& pts = m_cachedPoints[static_cast<size_t>(channel)];
    const int n = static_cast<int>(pts.size());
    if (n == 0) return false;
    // Elements playing one sequence in step ask the same track the same question in a row.
    LastRead& last = m_lastReads[static_cast<size_t>(channel)];
    // A repeated read at the very same head returns the remembered value without searching.
    if (last.valid && last.head == head) {
        *out = last.value;
        return true;
    }
    // Heads outside the points clamp to the first or last value.
    if (head < pts.front().x) {
        *out = pts.front().value;
        return true;
    }
    if (head > pts.back().x) {
        *out = pts.back().value;
        return true;
    }
    // Heads move little between frames: the segment found last time is tried first.
    int& hint = m_cachedHints[static_cast<size_t>(channel)];
    int lo = 0;
    // The hint is used only when head lies in [x of hint, x of hint + 1).
    if (hint >= 0 && hint + 1 < n && pts[static_cast<size_t>(hint)].x <= head && head < pts[static_cast<size_t>(hint) + 1].x) {
        lo = hint;
    } else {
        // The search ends with lo on the last point whose x is at most head. For x values 0, 10,
        // 20, 30 and head 15, it probes 2 and then 1, leaving lo = 1.
        int hi = n, probe = n / 2;
        while (n > 1) {
            if (pts[static_cast<size_t>(probe)].x > head) hi = probe;
            else lo = probe;
            probe = (lo + hi) / 2;
            if (probe == lo) break;
        }
        hint = lo;
    }
    const CCachedCurvePoint& a = pts[static_cast<size_t>(lo)];
    // Any non-zero interpolation blends linearly toward the next point. Between (10, 0) and (20,
    // 1), head 15 gives u = 0.5 and a value of 0.5. Points sharing an x give u = 0 and so a's
    // value.
    if (m_interpolation != 0 && lo + 1 < n) {
        const CCachedCurvePoint& b = pts[static_cast<size_t>(lo) + 1];
        const float u = b.x - a.x > 0.0f ? (head - a.x) / (b.x - a.x) : 0.0f;
        *out = (1.0f - u) * a.value + u * b.value;
    } else {
        *out = a.value;
    }
    last = {head, *out, true};
    return true;
}

// Returning false leaves out untouched, so the caller keeps its default.
bool CSequenceParameterTrack::GetRealValue(int channel, float head, float length, float* out)
{
    const IKeyframeStore* store = getKeyframeStore();
    if (store == nullptr || store->m_keyframes.empty() || !enabled()) return false;
    return getCachedChannelVal(channel, head, length, out);
}

// Channels 0–3 are read in the order ColourChannel decodes them and are packed back into the same
// layout: channel 0 at bits 24–31 and channel 1 in the low byte. If any channel fails, out is
// untouched.
bool CSequenceParameterTrack::GetColourValue(float head, float length, uint32_t* out)
{
    if (!enabled()) return false;
    IKeyframeStore* store = getKeyframeStore();
    if (store == nullptr || store->m_keyframes.empty()) return false;
    float v[4];
    for (int c = 0; c < 4; ++c)
        if (!getCachedChannelVal(c, head, length, &v[c])) return false;
    *out = ColourByte(v[0]) << 24 | ColourByte(v[3]) << 16 | ColourByte(v[2]) << 8 | ColourByte(v[1]);
    return true;
}

// Integrates the channel's value from `from` to `to` over the points already cached. The points
// are not rebuilt here. Before the first point the first value holds, and after the last point the
// last value holds. Only interpolation mode 1 integrates as linear; other modes integrate as
// steps. A negative total becomes 0.
bool CSequenceParameterTrack::calculateAnimDistance(int channel, float* out, float from, float to)
{
    if (out == nullptr || !enabled() || getKeyframeCount() == 0) return false;
    if (channel < 0 || static_cast<size_t>(channel) >= m_cachedPoints.size()) return false;
    const std::vector<CCachedCurvePoint>& p = m_cachedPoints[static_cast<size_t>(channel)];
    const int n = static_cast<int>(p.size());
    if (n == 0) return false;
    float d = 0.0f;
    if (to - from > 0.0f) {
        // With a single point, the value is constant. A value of 2 over from 0 to 5 gives 10.
        if (n == 1) {
            d = (to - from) * p[0].value;
        } else {
            float f = std::min(p[0].x, to) - from > 0.0f ? (std::min(p[0].x, to) - from) * p[0].value : 0.0f;
            float e = p[0].x;
            int s = 0;
            for (int j = 1; j < n && e < to; ++j) {
                const float g = p[static_cast<size_t>(j)].x;
                float h = std::min(g, to) - e;
                if (from < g && h > 0.0f) {
                    const float l = p[static_cast<size_t>(s)].value;
                    // k is how far `from` lies inside the segment. That part is cut from the width
                    // h, and for linear mode the start value becomes the value at `from`.
                    const float k = from - e;
                    if (m_interpolation == 1) {
                        if (k > 0.0f) h -= k;
                        const float m = (p[static_cast<size_t>(j)].value - l) / (g - e);
                        // A linear segment adds a trapezoid. For points (0, 1) and (10, 3), from 0
                        // and to 10, the slope m is 0.2 and the segment adds 0.2 * 0.5 * 100 + 1 *
                        // 10 = 20.
                        f += m * 0.5f * h * h + (k > 0.0f ? l + k * m : l) * h;
                    } else {
                        f += (k > 0.0f ? h - k : h) * l;
                    }
                }
                s = j;
                e = g;
            }
            // Time past the last point counts at the last point's value.
            if (to - p[static_cast<size_t>(s)].x > 0.0f) f += (to - p[static_cast<size_t>(s)].x) * p[static_cast<size_t>(s)].value;
            d = f > 0.0f ? f : 0.0f;
        }
    }
    *out = d;
    return true;
}

// ---- Evaluating a track ----

namespace {

// Reads a sub-track through its link chain's end. A colour end gives the packed colour converted
// to float. Other track types return false with out untouched.
bool ParamValue(CSequenceBaseTrack* sub, int channel, float head, float length, float* out)
{
    CSequenceBaseTrack* end = sub->getLinkChainEnd();
    if (end == nullptr) return false;
    if (end->m_type == eSTT_Real) return static_cast<CSequenceParameterTrack*>(end)->GetRealValue(channel, head, length, out);
    if (end->m_type == eSTT_Color) {
        uint32_t c = 0;
        if (!static_cast<CSequenceParameterTrack*>(end)->GetColourValue(head, length, &c)) return false;
        *out = static_cast<float>(c);
        return true;
    }
    return false;
}

// A real end gives channel 0 truncated to an integer and used as packed colour bits.
bool ParamColour(CSequenceBaseTrack* sub, float head, float length, uint32_t* out)
{
    CSequenceBaseTrack* end = sub->getLinkChainEnd();
    if (end == nullptr) return false;
    if (end->m_type == eSTT_Color) return static_cast<CSequenceParameterTrack*>(end)->GetColourValue(head, length, out);
    float v = 0.0f;
    if (end->m_type != eSTT_Real || !static_cast<CSequenceParameterTrack*>(end)->GetRealValue(0, head, length, &v))
        return false;
    *out = static_cast<uint32_t>(static_cast<int64_t>(v));
    return true;
}

// rgba[i] takes byte i counting from the low end. 0xFF000080 gives rgba[0] ≈ 0.502 and rgba[3] =
// 1.0.
void SplitColour(uint32_t c, float* rgba)
{
    for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(static_cast<double>((c >> (8 * i)) & 0xFFu) / 255.0);
}

}  // namespace

// Evaluates the sub-tracks that have a name into eval. The origin, presentMask and overrides are
// reset on each call. Other fields keep earlier values unless a sub-track writes them.
void EvaluateTrack(CSequenceBaseTrack* track, float head, float length, TrackEval* eval, uint32_t allowed)
{
    // The origin bit is removed from allowed, so it never survives into onceMask. A creation track
    // for the origin is therefore applied on every call.
    allowed &= ~Bit(eT_Origin);
    eval->xorigin = eval->yorigin = 0.0f;
    eval->presentMask = 0;
    eval->overrides = 0;
    // working carries onceMask between calls. A creation track whose bit is already set is
    // skipped. A non-creation track with the same name clears the bit, letting creation tracks
    // apply again.
    uint32_t working = eval->onceMask & allowed;
    for (CSequenceBaseTrack* sub = track->m_pSubTracksHead; sub != nullptr; sub = sub->m_pNext) {
        if (sub->m_type < eSTT_Real || sub->m_type > eSTT_String || !sub->enabled()) continue;
        const int n = sub->m_builtinName;
        // Names outside 0–31 do not fit the 32-bit masks.
        if (n < 0 || n > 31) continue;
        const uint32_t b = Bit(n);
        if (sub->m_isCreationTrack) {
            if ((working & b) != 0) continue;
            if ((eval->presentMask & b) == 0) working |= b;
        } else {
            working &= ~b;
        }
        // A creation track never overrides a name that another sub-track already set in this call.
        if (sub->m_isCreationTrack && (eval->presentMask & b) != 0) continue;
        const bool real = sub->m_type == eSTT_Real;
        const bool param = real || sub->m_type == eSTT_Color;
        if (!param) continue;
        switch (n) {
        // Gain, pitch and falloff accept only real tracks. A colour track takes `continue` and
        // leaves the name unmarked.
        case eT_Gain: if (real) ParamValue(sub, 0, head, length, &eval->gain); else continue; break;
        case eT_Pitch: if (real) ParamValue(sub, 0, head, length, &eval->pitch); else continue; break;
        case eT_Falloff: if (real) ParamValue(sub, 0, head, length, &eval->falloff); else continue; break;
        case eT_Rotation: ParamValue(sub, 0, head, length, &eval->rotation); break;
        case eT_BlendAdd:
        case eT_BlendMultiply: {
            // These defaults stay when ParamColour fails: 0 for the additive colour, and all bytes
            // 255 for the multiplier.
            uint32_t c = n == eT_BlendAdd ? 0u : 0xFFFFFFFFu;
            ParamColour(sub, head, length, &c);
            SplitColour(c, n == eT_BlendAdd ? eval->colourAdd : eval->colourMultiply);
            break;
        }
        case eT_Position:
            ParamValue(sub, 0, head, length, &eval->x);
            ParamValue(sub, 1, head, length, &eval->y);
            break;
        case eT_Scale:
            ParamValue(sub, 0, head, length, &eval->scalex);
            ParamValue(sub, 1, head, length, &eval->scaley);
            break;
        case eT_Origin:
            ParamValue(sub, 0, head, length, &eval->xorigin);
            ParamValue(sub, 1, head, length, &eval->yorigin);
            break;
        case eT_ImageSpeed: {
            if (!real) continue;
            ParamValue(sub, 0, head, length, &eval->imageSpeed);
            eval->overrides |= kEvalOverrideImageSpeed;
            // -1 means no distance. A distance is written only when the parent is a graphic or
            // instance track with a key covering head; it runs from that key's start to head.
            eval->animDistance = -1.0f;
            if (track->m_type == eSTT_Graphic || track->m_type == eSTT_Instance) {
                const IKeyframeStore* store = TrackStore(track);
                const int k = FindKeyAt(store, head, length);
                CSequenceBaseTrack* end = sub->getLinkChainEnd();
                if (k >= 0 && end != nullptr && end->m_type == eSTT_Real)
                    static_cast<CSequenceParameterTrack*>(end)->calculateAnimDistance(
                        0, &eval->animDistance, store->m_keys[static_cast<size_t>(k)], head);
            }
            break;
        }
        case eT_ImageIndex:
            if (!real) continue;
            ParamValue(sub, 0, head, length, &eval->imageIndex);
            eval->overrides |= kEvalOverrideImageIndex;
            break;
        case eT_FrameSize:
            if (!real) continue;
            ParamValue(sub, 0, head, length, &eval->frameWidth);
            ParamValue(sub, 1, head, length, &eval->frameHeight);
            break;
        case eT_CharacterSpacing: if (real) ParamValue(sub, 0, head, length, &eval->characterSpacing); else continue; break;
        case eT_LineSpacing: if (real) ParamValue(sub, 0, head, length, &eval->lineSpacing); else continue; break;
        case eT_ParagraphSpacing: if (real) ParamValue(sub, 0, head, length, &eval->paragraphSpacing); else continue; break;
        default: continue;
        }
        // The name is marked present even when the read failed.
        eval->presentMask |= b;
    }
    eval->onceMask = working & allowed;
}

// Gives a fractional image index at position. With a following key, the index blends between the
// two keys: index 0 at key 0 and index 8 at key 16 give 2 at position 4. Without one, the index
// advances one step per key length, so position 5 on a key of length 10 adds 0.5. The result is -1
// when nothing applies.
float SpriteFramesValue(CSequenceSpriteFramesTrack* track, float position)
{
    const IKeyframeStore* store = track != nullptr ? track->getKeyframeStore() : nullptr;
    const int n = store != nullptr ? static_cast<int>(store->m_keyframes.size()) : 0;
    if (n == 0) return -1.0f;
    // The covering key by the same search as everywhere, without the end rule.
    int k1 = FindKeyAt(store, position, std::numeric_limits<float>::quiet_NaN());
    const int k2 = k1 >= 0 && k1 + 1 < n ? k1 + 1 : -1;
    const CSpriteFramesTrackKey* a = FirstKey<CSpriteFramesTrackKey>(store, k1);
    const CSpriteFramesTrackKey* b = FirstKey<CSpriteFramesTrackKey>(store, k2);
    if (a != nullptr && b != nullptr) {
        const float ka = store->m_keys[static_cast<size_t>(k1)], kb = store->m_keys[static_cast<size_t>(k2)];
        return static_cast<float>(a->m_imageIndex) +
               static_cast<float>(b->m_imageIndex - a->m_imageIndex) * (position - ka) / (kb - ka);
    }
    if (a != nullptr) {
        const CKeyframeBase* k = store->KeyframeAt(k1);
        const float d = k->m_length != 0.0f ? k->m_length : 1.0f;
        return static_cast<float>(a->m_imageIndex) + (position - k->m_key) / d;
    }
    if (b != nullptr) return static_cast<float>(b->m_imageIndex);
    return -1.0f;
}
