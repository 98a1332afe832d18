// Reading sequences and curves from the data file. Every record is read twice: once to check
// every count, offset and text against the file, without making anything, then to build. A
// damaged record is thus refused whole, with nothing of it left behind.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "script/function_table.h"
#include "sequence/sequence.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"

namespace {

// Nested tracks deeper than this are damage, not design: the walk would exhaust the stack.
constexpr int kMaxTrackDepth = 64;

// Null stays null; any other text is duplicated with VXStrDup, so the copy no longer points into
// the data file.
char* CopyText(const char* text)
{
    return text != nullptr ? VXStrDup(text) : nullptr;
}

// A cursor over the data file used by both passes: with m_build false the loaders pass null
// objects and only read, with it true they build. Every read checks bounds first and records the
// first failure in m_error.
class SeqReader {
public:
    // The span is held by reference and must outlive the reader; position is an offset from the
    // span's base.
    SeqReader(const WadSpan& wad, uint64_t position, bool build) : m_wad(wad), m_pos(position), m_build(build) {}

    bool Build() const { return m_build; }
    // Bytes left after the cursor; 0 once the cursor sits at or past the end, so the subtraction
    // cannot wrap.
    uint64_t Remaining() const { return m_pos <= m_wad.length ? m_wad.length - m_pos : 0; }

    bool U32(uint32_t& out, const char* what)
    {
        // The cursor moves only on success; a failed read leaves it where it was.
        if (!m_wad.Contains(m_pos, 4)) return Fail("its %s lies past the end of the data file", what);
        out = WadU32(m_wad.base + m_pos);
        m_pos += 4;
        return true;
    }
    bool S32(int32_t& out, const char* what)
    {
        uint32_t v = 0;
        if (!U32(v, what)) return false;
        // The same four bytes are reinterpreted, so 0xFFFFFFFF reads as -1.
        out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(float& out, const char* what)
    {
        uint32_t v = 0;
        if (!U32(v, what)) return false;
        // memcpy copies the bit pattern into the float without the aliasing problems of a pointer
        // cast.
        std::memcpy(&out, &v, sizeof out);
        return true;
    }
    // A string reference: 0 gives no text; one that does not end inside the file is damage.
    bool Text(const char*& out, const char* what)
    {
        uint32_t ref = 0;
        if (!U32(ref, what)) return false;
        // out is set to null before any later failure, so a caller never sees a stale pointer.
        out = nullptr;
        if (ref == 0) return true;
        out = m_wad.Text(ref);
        if (out == nullptr) return Fail("its %s (offset %u) lies outside the data file", what, ref);
        return true;
    }
    // A count of items of at least `each` bytes that must fit in what is left of the file.
    bool Count(int32_t& out, uint64_t each, const char* what)
    {
        if (!S32(out, what)) return false;
        if (out < 0) return Fail("it has a negative %s (%d)", what, out);
        // each is a lower bound on an item's size, so counts that cannot fit are refused before
        // anything is reserved: 10 channels at 16 bytes need 160 bytes left, and with 100 left
        // this fails. The product is 64-bit, so 2147483647 items of 32 bytes cannot overflow.
        if (static_cast<uint64_t>(out) * each > Remaining())
            return Fail("its %s (%d) runs past the end of the data file", what, out);
        return true;
    }
    // Rounds the cursor up to a multiple of four: 13 becomes 16, 16 stays 16.
    void Align4() { m_pos = (m_pos + 3) & ~uint64_t{3}; }
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Only the first message is kept, so the report describes the first problem found; it is
        // cut to 255 characters. Always returning false lets callers return Fail directly.
        if (m_error.empty()) {
            char text[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            m_error = text;
        }
        return false;
    }
    const std::string& Error() const { return m_error; }

private:
    const WadSpan& m_wad;
    uint64_t m_pos;
    bool m_build;
    std::string m_error;
};

// ---- Curves ----

bool ReadChannels(SeqReader& r, CAnimCurve* curve)
{
    // Each channel takes at least 16 bytes: name reference, curve type, iterations and point
    // count.
    int32_t count = 0;
    if (!r.Count(count, 16, "channel count")) return false;
    // curve is null in the check pass, so every allocation below is skipped and only the reads and
    // their checks run.
    if (curve != nullptr) {
        curve->m_channels.reserve(static_cast<size_t>(count));
        curve->SignalChange();
    }
    for (int32_t c = 0; c < count; ++c) {
        const char* name = nullptr;
        int32_t type = 0, iterations = 0, points = 0;
        if (!r.Text(name, "channel name") || !r.S32(type, "curve type") || !r.S32(iterations, "iterations") ||
            !r.Count(points, 24, "point count"))
            return false;
        CAnimCurveChannel* channel = nullptr;
        if (curve != nullptr) {
            channel = new CAnimCurveChannel();
            channel->SetName(name);
            channel->m_curveType = type;
            channel->m_iterations = iterations;
            channel->m_points.reserve(static_cast<size_t>(points));
            channel->SignalChange();
        }
        // Each point is six floats, 24 bytes, the size the point count was checked against.
        for (int32_t p = 0; p < points; ++p) {
            float v[6];
            for (float& f : v)
                if (!r.F32(f, "curve point")) return false;
            if (channel != nullptr) {
                auto* point = new CCurvePoint();
                point->m_x = v[0];
                point->m_value = v[1];
                point->m_inX = v[2];
                point->m_inY = v[3];
                point->m_outX = v[4];
                point->m_outY = v[5];
                point->SignalChange();
                channel->m_points.push_back(point);
                // DeterminePotentialRoot is called for each child as it is attached, point to
                // channel here and channel to curve below.
                DeterminePotentialRoot(channel, point);
            }
        }
        if (curve != nullptr) {
            curve->m_channels.push_back(channel);
            DeterminePotentialRoot(curve, channel);
        }
    }
    return true;
}

// An embedded curve record; registered ones take a slot of the curve table.
bool SequenceRealCurve_Load(SeqReader& r, bool registerCurve, CAnimCurve*& out)
{
    // out stays null in the check pass, so ReadChannels gets null and builds nothing.
    out = nullptr;
    int32_t unused = 0;
    // The record's first word is read and dropped.
    if (!r.S32(unused, "curve record")) return false;
    // Unregistered curves are plain allocations reachable only through out.
    if (r.Build()) out = registerCurve ? g_AnimCurveManager.GetNewCurve() : new CAnimCurve();
    return ReadChannels(r, out);
}

// ---- Keyframes ----

struct KeyHead {
    // The five fields take 20 bytes, the per-keyframe minimum that the keyframe counts are checked
    // against.
    float key = 0, length = 0;
    int32_t stretch = 0, disabled = 0, channels = 0;
};

bool ReadKeyHead(SeqReader& r, KeyHead& h, uint64_t channelBytes)
{
    // channelBytes is the least size of one channel entry, its channel number plus its payload: 4
    // + 4 = 8 for a graphic key, 4 + 12 = 16 for an audio key.
    return r.F32(h.key, "keyframe key") && r.F32(h.length, "keyframe length") && r.S32(h.stretch, "keyframe flags") &&
           r.S32(h.disabled, "keyframe flags") && r.Count(h.channels, channelBytes, "channel count");
}

// Adds the keyframe, or, when the store has one at that key, discards the channels.
template <typename K>
void AddKey(CKeyFrameStore<K*>* store, const KeyHead& h, float key, float length, CKeyChannelMap<K*>* channels)
{
    // Releasing here frees the entries of a refused key, since the store did not take them.
    if (!store->AddKeyframe(key, length, h.stretch != 0, h.disabled != 0, channels))
        Keyframe<K*>::ReleaseChannels(channels);
}

template <typename K> void Put(CKeyChannelMap<K*>* channels, int32_t channel, K* data)
{
    // The entry is stamped with its channel before insertion; the value Insert gives back goes to
    // SeqObject_Release.
    data->m_channel = channel;
    SeqObject_Release(channels->Insert(channel, data));
}

// A track's keyframes: into the store at the end of its link chain, when that track keeps the
// same kind of keys; otherwise into its own.
template <typename K, typename Track, typename ReadEntry>
bool ReadTrackKeys(SeqReader& r, Track* track, CKeyFrameStore<K*>* own,
                   uint64_t entryBytes, ReadEntry readEntry)
{
    // In the check pass track and own are both null, so store stays null; nothing is stored then,
    // because channels is null too.
    CKeyFrameStore<K*>* store = own;
    if (track != nullptr) {
        CSequenceBaseTrack* end = track->getLinkChainEnd();
        if (end->m_type == track->m_type) store = static_cast<CKeyFrameStore<K*>*>(end->getKeyframeStore());
        if (store == nullptr) store = own;
    }
    int32_t count = 0;
    // 20 bytes per keyframe: the head that ReadKeyHead reads.
    if (!r.Count(count, 20, "keyframe count")) return false;
    for (int32_t k = 0; k < count; ++k) {
        KeyHead h;
        if (!ReadKeyHead(r, h, entryBytes)) return false;
        CKeyChannelMap<K*>* channels = r.Build() ? new CKeyChannelMap<K*>() : nullptr;
        for (int32_t c = 0; c < h.channels; ++c) {
            int32_t channel = 0;
            K* data = r.Build() ? new K() : nullptr;
            // The entry is inserted even when its read failed, so the release below frees it with
            // the keyframe's other channels.
            const bool ok = r.S32(channel, "channel") && readEntry(r, data);
            if (data != nullptr) Put(channels, channel, data);
            if (!ok) {
                if (channels != nullptr) Keyframe<K*>::ReleaseChannels(channels);
                return false;
            }
        }
        // The key is stored as read, unlike message and moment keys, which are snapped to the
        // sequence length.
        if (channels != nullptr) AddKey(store, h, h.key, h.length, channels);
    }
    return true;
}

template <typename Track, typename ReadEntry>
bool ReadKeyed(SeqReader& r, CSequenceBaseTrack* base, uint64_t entryBytes, ReadEntry readEntry)
{
    auto* track = static_cast<Track*>(base);
    // The track's Keyframes store is the fallback; a null base, as in the check pass, gives a null
    // store.
    return ReadTrackKeys(r, track, track != nullptr ? track->Keyframes() : nullptr, entryBytes, readEntry);
}

// Real and colour keys: a value, then a curve of their own or of the table.
template <typename K> bool ReadCurveRef(SeqReader& r, K* data)
{
    // curveID defaults to -1; only when the flag is non-zero does a full embedded curve record
    // follow the two fields.
    int32_t embedded = 0, curveID = -1;
    if (!r.S32(embedded, "embedded-curve flag") || !r.S32(curveID, "curve id")) return false;
    CAnimCurve* curve = nullptr;
    // The embedded curve is not registered in the curve table; on failure whatever was built of it
    // is released before returning.
    if (embedded != 0 && !SequenceRealCurve_Load(r, false, curve)) {
        SeqObject_Release(curve);
        return false;
    }
    if (data != nullptr) {
        data->m_hasEmbeddedCurve = embedded;
        data->m_curveID = curveID;
        data->m_pEmbeddedCurve = curve;
        if (curve != nullptr) DeterminePotentialRoot(data, curve);
    }
    return true;
}

bool ReadKeyframeData(SeqReader& r, CSequenceBaseTrack* track, int32_t type)
{
    // Types outside the range from eSTT_ClipMask to eSTT_Group first align the cursor to four
    // bytes; types inside it skip the alignment.
    if (type < eSTT_ClipMask || type > eSTT_Group) r.Align4();
    switch (type) {
    case eSTT_Graphic:
        // Entry sizes below are channel number plus payload: 8 for one int, 16 for audio's three
        // ints, 20 for text's reference and three ints.
        return ReadKeyed<CSequenceGraphicTrack>(r, track, 8, [](SeqReader& in, CGraphicTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "sprite index")) return false;
            if (d != nullptr) d->m_spriteIndex = v;
            return true;
        });
    case eSTT_Instance:
        return ReadKeyed<CSequenceInstanceTrack>(r, track, 8, [](SeqReader& in, CInstanceTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "object index")) return false;
            if (d != nullptr) d->m_objectIndex = v;
            return true;
        });
    case eSTT_Particle:
        return ReadKeyed<CSequenceParticleTrack>(r, track, 8, [](SeqReader& in, CParticleTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "particle system index")) return false;
            if (d != nullptr) d->m_particleSystemIndex = v;
            return true;
        });
    case eSTT_Sequence:
        return ReadKeyed<CSequenceSequenceTrack>(r, track, 8, [](SeqReader& in, CSequenceTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "sequence id")) return false;
            if (d != nullptr) d->m_sequenceID = v;
            return true;
        });
    case eSTT_SpriteFrames:
        return ReadKeyed<CSequenceSpriteFramesTrack>(r, track, 8, [](SeqReader& in, CSpriteFramesTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "image index")) return false;
            if (d != nullptr) d->m_imageIndex = v;
            return true;
        });
    case eSTT_Bool:
        return ReadKeyed<CSequenceBoolTrack>(r, track, 8, [](SeqReader& in, CBoolTrackKey* d) {
            int32_t v = 0;
            if (!in.S32(v, "bool value")) return false;
            // Only the low byte decides: 0x100 reads as false.
            if (d != nullptr) d->m_value = (v & 0xFF) != 0;
            return true;
        });
    case eSTT_String:
        return ReadKeyed<CSequenceStringTrack>(r, track, 8, [](SeqReader& in, CStringTrackKey* d) {
            const char* text = nullptr;
            if (!in.Text(text, "string value")) return false;
            // The text is copied out of the file; a zero reference leaves the key with a null
            // string.
            if (d != nullptr) d->m_pString = CopyText(text);
            return true;
        });
    case eSTT_Audio:
        return ReadKeyed<CSequenceAudioTrack>(r, track, 16, [](SeqReader& in, CAudioTrackKey* d) {
            int32_t sound = 0, emitter = 0, mode = 0;
            if (!in.S32(sound, "sound index") || !in.S32(emitter, "emitter index") || !in.S32(mode, "playback mode"))
                return false;
            if (d != nullptr) {
                d->m_soundIndex = sound;
                d->m_emitterIndex = emitter;
                d->m_playbackMode = mode;
            }
            return true;
        });
    case eSTT_Text:
        return ReadKeyed<CSequenceTextTrack>(r, track, 20, [](SeqReader& in, CTextTrackKey* d) {
            const char* text = nullptr;
            int32_t wrap = 0, alignment = 0, font = 0;
            if (!in.Text(text, "text") || !in.S32(wrap, "wrap") || !in.S32(alignment, "alignment") ||
                !in.S32(font, "font index"))
                return false;
            if (d != nullptr) {
                d->m_pText = CopyText(text);
                // Only a wrap of exactly 1 turns wrapping on; 2 gives false.
                d->m_wrap = wrap == 1;
                d->m_alignment = alignment;
                d->m_fontIndex = font;
            }
            return true;
        });
    case eSTT_Real:
    case eSTT_Color: {
        // Real and colour tracks carry an interpolation word before their keys, stored on the
        // parameter track when building.
        int32_t interpolation = 0;
        if (!r.S32(interpolation, "interpolation")) return false;
        if (track != nullptr) static_cast<CSequenceParameterTrack*>(track)->m_interpolation = interpolation;
        if (type == eSTT_Real)
            return ReadKeyed<CSequenceRealTrack>(r, track, 16, [](SeqReader& in, CRealTrackKey* d) {
                float v = 0;
                if (!in.F32(v, "real value")) return false;
                if (d != nullptr) d->m_value = v;
                return ReadCurveRef(in, d);
            });
        return ReadKeyed<CSequenceColorTrack>(r, track, 16, [](SeqReader& in, CColorTrackKey* d) {
            uint32_t v = 0;
            if (!in.U32(v, "colour")) return false;
            if (d != nullptr) d->m_colour = v;
            return ReadCurveRef(in, d);
        });
    }
    // Any other type, groups and clip masks among them, has no keyframe data and reads nothing.
    default:
        return true;
    }
}

// ---- Tracks ----

struct ModelName {
    const char* name;
    int32_t type;
};
// Compared in this order.
constexpr ModelName kModelNames[] = {
    {"RealTrack", eSTT_Real},         {"GraphicTrack", eSTT_Graphic},
    {"InstanceTrack", eSTT_Instance}, {"ParticleTrack", eSTT_Particle},
    {"ColourTrack", eSTT_Color},      {"SpriteFramesTrack", eSTT_SpriteFrames},
    {"SequenceTrack", eSTT_Sequence}, {"AudioTrack", eSTT_Audio},
    {"TextTrack", eSTT_Text},         {"GroupTrack", eSTT_Group},
    {"ClipMaskTrack", eSTT_ClipMask}, {"ClipMask_Mask", eSTT_ClipMask_Mask},
    {"ClipMask_Subject", eSTT_ClipMask_Subject}, {"StringTrack", eSTT_String},
    {"BoolTrack", eSTT_Bool},
};

int32_t TrackTypeOfModel(const char* model)
{
    // The first two characters of the model are skipped before matching, so a model shorter than
    // two characters is eSTT_None; the rest must equal a table name exactly, case included.
    if (model == nullptr || model[0] == '\0' || model[1] == '\0') return eSTT_None;
    for (const ModelName& m : kModelNames)
        if (std::strcmp(model + 2, m.name) == 0) return m.type;
    return eSTT_None;
}

// Releases a track that was never handed to an owner.
void DropTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr) return;
    if (g_fGarbageCollection) {
        // Unreachable now: the collector frees it; its id and curves leave the tables at once.
        track->PreFree();
        return;
    }
    // Without the collector the track is deleted at once.
    delete track;
}

bool SequenceBaseTrack_Load(SeqReader& r, CSequenceBaseTrack*& out, int depth)
{
    out = nullptr;
    // depth is 0 for a sequence's own tracks and rises by one per nesting, so the 65th level down
    // is refused before any of it is read.
    if (depth > kMaxTrackDepth) return r.Fail("its tracks nest deeper than %d levels", kMaxTrackDepth);
    const char* model = nullptr;
    const char* name = nullptr;
    int32_t builtin = 0, traits = 0, once = 0, tags = 0, resources = 0, subTracks = 0;
    // Track head: two text references and six words, 32 bytes, which is also the least size of
    // each sub-track counted here.
    if (!r.Text(model, "track model name") || !r.Text(name, "track name") || !r.S32(builtin, "built-in parameter") ||
        !r.S32(traits, "traits") || !r.S32(once, "once-only flag") || !r.Count(tags, 4, "tag count") ||
        !r.Count(resources, 4, "owned-resource count") || !r.Count(subTracks, 32, "sub-track count"))
        return false;
    const int32_t type = TrackTypeOfModel(model);
    // An unknown model refuses the whole record already in the check pass, before any track is
    // made.
    if (type == eSTT_None) return r.Fail("a track has the unknown model \"%s\"", model != nullptr ? model : "");
    CSequenceBaseTrack* track = r.Build() ? NewTrackOfType(type) : nullptr;
    // Every later failure goes through fail, which releases the partly built track, since out is
    // not set on failure.
    auto fail = [&] {
        DropTrack(track);
        return false;
    };
    if (track != nullptr) {
        track->SetName(name);
        track->m_builtinName = builtin;
        track->m_traits = traits;
        track->m_isCreationTrack = once != 0;
    }
    for (int32_t t = 0; t < tags; ++t) {
        int32_t kind = 0;
        if (!r.S32(kind, "tag kind")) return fail();
        // Link tags carry one extra word, the linked id; invisible and disable tags carry none,
        // and any other kind is read as a bare word and ignored.
        if (kind == eTag_Link) {
            int32_t linked = 0;
            if (!r.S32(linked, "linked track id")) return fail();
            if (track != nullptr) track->AddTag(new TagLink(linked));
        } else if (kind == eTag_Invisible || kind == eTag_Disable) {
            if (track != nullptr) track->AddTag(kind == eTag_Invisible ? static_cast<TrackTag*>(new TagInvisible())
                                                                       : static_cast<TrackTag*>(new TagDisable()));
        }
    }
    for (int32_t i = 0; i < resources; ++i) {
        const char* typeName = nullptr;
        if (!r.Text(typeName, "owned-resource type")) return fail();
        // Only owned resources typed "QSAnimCurve" have a body; a missing or different type name
        // is skipped with nothing more read.
        if (typeName == nullptr || std::strcmp(typeName, "QSAnimCurve") != 0) continue;
        CAnimCurve* curve = nullptr;
        // These curves are registered in the curve table. The curve is attached before ok is
        // tested, so on failure it is already held by the track being dropped.
        const bool ok = SequenceRealCurve_Load(r, true, curve);
        if (track != nullptr && curve != nullptr) {
            track->m_ownedResources.push_back(curve);
            DeterminePotentialRoot(track, curve);
        }
        if (!ok) return fail();
    }
    for (int32_t s = 0; s < subTracks; ++s) {
        CSequenceBaseTrack* sub = nullptr;
        // Sub-tracks are read depth first, each before its next sibling; a failure deep down fails
        // every level up to the sequence.
        if (!SequenceBaseTrack_Load(r, sub, depth + 1)) return fail();
        if (track != nullptr && sub != nullptr) track->AddSubTrack(sub);
    }
    // Keyframes follow the sub-tracks in the record, so they are read last.
    if (!ReadKeyframeData(r, track, type)) return fail();
    // out is set only here; on every failure it stays null.
    out = track;
    return true;
}

// ---- Sequences ----

// Keys just short of the end belong at the end.
float SnapToLength(float key, float length)
{
    // With length 60: 59.9999 becomes 60, while 59.9 and 60 stay as they are.
    return length - 0.0002f < key && key < length ? length : key;
}

bool ReadMessageKeys(SeqReader& r, CSequence* sequence, float length)
{
    int32_t count = 0;
    // Each channel entry of a message key is at least 8 bytes, its channel and message count; each
    // message is one 4-byte reference.
    if (!r.Count(count, 20, "message keyframe count")) return false;
    for (int32_t k = 0; k < count; ++k) {
        KeyHead h;
        if (!ReadKeyHead(r, h, 8)) return false;
        auto* channels = sequence != nullptr ? new CKeyChannelMap<CMessageEventKey*>() : nullptr;
        for (int32_t c = 0; c < h.channels; ++c) {
            int32_t channel = 0, messages = 0;
            bool ok = r.S32(channel, "channel") && r.Count(messages, 4, "message count");
            CMessageEventKey* data = channels != nullptr ? new CMessageEventKey() : nullptr;
            // The loop stops at the first failed read, and the entry is still inserted so the
            // release below frees it.
            for (int32_t m = 0; ok && m < messages; ++m) {
                const char* text = nullptr;
                ok = r.Text(text, "message");
                if (ok && data != nullptr) data->m_events.push_back(CopyText(text));
            }
            if (data != nullptr) Put(channels, channel, data);
            if (!ok) {
                if (channels != nullptr) Keyframe<CMessageEventKey*>::ReleaseChannels(channels);
                return false;
            }
        }
        // Message keys are snapped to the length and stored with zero length.
        if (channels != nullptr) AddKey(sequence->m_pMessageEventKeyframes, h, SnapToLength(h.key, length), 0.0f, channels);
    }
    return true;
}

bool ReadMomentKeys(SeqReader& r, CSequence* sequence, float length)
{
    int32_t count = 0;
    if (!r.Count(count, 20, "moment keyframe count")) return false;
    for (int32_t k = 0; k < count; ++k) {
        KeyHead h;
        if (!ReadKeyHead(r, h, 8)) return false;
        auto* channels = sequence != nullptr ? new CKeyChannelMap<CMomentEventKey*>() : nullptr;
        for (int32_t c = 0; c < h.channels; ++c) {
            int32_t channel = 0, names = 0;
            const char* name = nullptr;
            bool ok = r.S32(channel, "channel") && r.S32(names, "function-name count");
            // A function name follows only when the count is positive; otherwise the key keeps a
            // null name.
            if (ok && names > 0) ok = r.Text(name, "function name");
            // The key is made before ok is checked, so a failed channel is still released with the
            // others.
            if (channels != nullptr) {
                auto* data = new CMomentEventKey();
                data->m_pFunctionName = CopyText(name);
                Put(channels, channel, data);
            }
            if (!ok) {
                if (channels != nullptr) Keyframe<CMomentEventKey*>::ReleaseChannels(channels);
                return false;
            }
        }
        if (channels != nullptr) AddKey(sequence->m_pMomentsKeyframes, h, SnapToLength(h.key, length), 0.0f, channels);
    }
    return true;
}

bool ReadSequence(SeqReader& r, CSequence* sequence)
{
    const char* name = nullptr;
    int32_t loop = 0, speedType = 0;
    float speed = 0, length = 0, xorigin = 0, yorigin = 0, volume = 0;
    // Field order in the record: name, loop mode, speed, speed type, length, x and y origin,
    // volume.
    if (!r.Text(name, "name") || !r.S32(loop, "loop mode") || !r.F32(speed, "playback speed") ||
        !r.S32(speedType, "playback speed type") || !r.F32(length, "length") || !r.F32(xorigin, "origin") ||
        !r.F32(yorigin, "origin") || !r.F32(volume, "volume"))
        return false;
    if (sequence != nullptr) {
        sequence->SetName(name);
        sequence->m_loopmode = loop;
        sequence->m_playbackSpeed = speed;
        sequence->m_playbackSpeedType = speedType;
        sequence->m_length = length;
        sequence->m_xorigin = xorigin;
        sequence->m_yorigin = yorigin;
        sequence->m_volume = volume;
    }
    // Message keys come before the tracks and moment keys come last; the length read above snaps
    // both kinds of key.
    if (!ReadMessageKeys(r, sequence, length)) return false;
    int32_t tracks = 0;
    if (!r.Count(tracks, 32, "track count")) return false;
    for (int32_t t = 0; t < tracks; ++t) {
        CSequenceBaseTrack* track = nullptr;
        if (!SequenceBaseTrack_Load(r, track, 0)) return false;
        if (sequence != nullptr && track != nullptr) sequence->AddTrack(track);
    }
    int32_t pairs = 0;
    if (!r.Count(pairs, 8, "event-pair count")) return false;
    // m_numEventPairs counts only pairs with a non-empty function name, not every pair in the
    // record.
    if (sequence != nullptr) sequence->m_numEventPairs = 0;
    for (int32_t p = 0; p < pairs; ++p) {
        int32_t event = 0;
        const char* function = nullptr;
        if (!r.S32(event, "event number") || !r.Text(function, "event function name")) return false;
        // A pair with no or an empty function name is read past but not kept; in the check pass
        // every pair is passed over.
        if (sequence == nullptr || function == nullptr || function[0] == '\0') continue;
        ++sequence->m_numEventPairs;
        sequence->AddEventToFunctionPair(event, function);
    }
    return ReadMomentKeys(r, sequence, length);
}

void ReportDamage(const SeqReader& r, const char* what)
{
    LoadError("%s is damaged: %s", what, r.Error().c_str());
}

// Checks, then builds; false, with the load error raised and nothing built, on damage.
bool ReadSequenceRecord(const WadSpan& wad, uint64_t record, CSequence* sequence, const char* what)
{
    // The check pass builds nothing and raises the load error on damage; the build pass then
    // starts from the same offset and its result is returned as given.
    SeqReader check(wad, record, false);
    if (!ReadSequence(check, nullptr)) {
        ReportDamage(check, what);
        return false;
    }
    SeqReader build(wad, record, true);
    return ReadSequence(build, sequence);
}

// The record offsets at the start of a chunk: u32 unused, i32 count, count offsets.
bool ChunkOffsets(const uint8_t* data, uint32_t size, const char* tag, const char* items, int32_t& count)
{
    if (size < 8) {
        LoadError("%s chunk holds %u bytes, less than its 8-byte head", tag, size);
        return false;
    }
    count = WadS32(data + 4);
    // A 20-byte chunk can list at most 3 offsets, since 8 + 4*3 = 20; a count of 4 needs 24 and is
    // refused. The sum is 64-bit, so a huge count cannot wrap.
    if (count < 0 || 8 + 4 * static_cast<uint64_t>(count) > size) {
        LoadError("%s chunk lists %d %s but holds %u bytes", tag, count, items, size);
        return false;
    }
    return true;
}

// Set through Sequence_SetMethodMaker; while it is null, MakeMethod gives an undefined value.
SequenceMethodMaker g_MakeMethod = nullptr;

// A method value of the function (no self); an undefined value when none can be made.
RValue MakeMethod(int functionID)
{
    RValue result;
    // The caller owns the result and must free it with FREE_RValue, as Sequence_Prepare does.
    SetUndefined(&result);
    if (g_MakeMethod == nullptr) return result;
    RValue args[2];
    // The maker gets two arguments: a null object for self and the function id as a real.
    args[0] = ObjectRValue(nullptr);
    args[1].v64 = 0;
    args[1].val = functionID;
    args[1].flags = 0;
    args[1].kind = VALUE_REAL;
    g_MakeMethod(result, nullptr, nullptr, 2, args);
    return result;
}

// Indexed by event number: event 0 names event_create and 6 names event_async_system;
// Sequence_Prepare skips any event outside 0 to 6.
constexpr const char* kEventVariables[] = {"event_create",     "event_destroy",   "event_clean_up",    "event_step",
                                           "event_step_begin", "event_step_end", "event_async_system"};

}  // namespace

void CSequence::AddEventToFunctionPair(int32_t event, const char* functionName)
{
    int id = -1;
    // Event -1, a null name and a name not found in the function table are all ignored.
    if (event == -1 || functionName == nullptr || !Code_Function_Find(functionName, &id)) return;
    // A second pair for the same event overwrites the first, so the last pair read wins.
    if (auto* found = m_pEventToFunc->Find(event))
        found->v = id;
    else
        m_pEventToFunc->Insert(event, id);
}

bool LoadSequence(CSequence* sequence, uint8_t* record, uint8_t* fileStart)
{
    if (sequence == nullptr || record == nullptr || fileStart == nullptr) return false;
    WadSpan wad = Wad();
    // fileStart must be the data file's base and record must lie within it; the offset is then
    // taken from that base.
    if (wad.base != fileStart || record < wad.base || record > wad.base + wad.length) {
        LoadError("a sequence record lies outside the data file");
        return false;
    }
    return ReadSequenceRecord(wad, wad.OffsetOf(record), sequence, "a sequence");
}

CSequence* Sequence_LoadEmbedded(uint32_t recordOffset, const char* what)
{
    // The embedded sequence is allocated here rather than taken from g_SequenceManager; under
    // garbage collection it is also added as a global object.
    const WadSpan wad = Wad();
    SeqReader check(wad, recordOffset, false);
    if (!ReadSequence(check, nullptr)) {
        ReportDamage(check, what);
        return nullptr;
    }
    auto* sequence = new CSequence();
    SeqReader build(wad, recordOffset, true);
    ReadSequence(build, sequence);
    sequence->m_fromWAD = true;
    if (g_fGarbageCollection) AddGlobalObject(sequence);
    return sequence;
}

bool Sequence_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    int32_t count = 0;
    if (!ChunkOffsets(data, size, "SEQN", "sequences", count)) return false;
    const WadSpan wad = Wad();
    char what[48];
    // Every record is checked before any is built, so one damaged record refuses the whole chunk
    // and none of its sequences is made.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(data + 8 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        std::snprintf(what, sizeof what, "sequence %d", i);
        SeqReader check(wad, offset, false);
        if (!ReadSequence(check, nullptr)) {
            ReportDamage(check, what);
            return false;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(data + 8 + 4 * static_cast<size_t>(i));
        CSequence* sequence = g_SequenceManager.GetNewSequence();
        // A zero offset still gets a new, empty sequence, so sequence ids keep matching their
        // indices in the chunk.
        if (offset != 0) {
            SeqReader build(wad, offset, true);
            ReadSequence(build, sequence);
        }
        sequence->m_id = i;
        sequence->m_fromWAD = true;
    }
    // The next sequence id continues right after the chunk's last index.
    g_CurrSequenceID = count;
    return true;
}

bool AnimCurve_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    int32_t count = 0;
    if (!ChunkOffsets(data, size, "ACRV", "curves", count)) return false;
    const WadSpan wad = Wad();
    // Pass 0 checks every curve and pass 1 builds them; the reader's build flag follows the pass.
    for (int pass = 0; pass < 2; ++pass) {
        const bool build = pass == 1;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t offset = WadU32(data + 8 + 4 * static_cast<size_t>(i));
            // Unlike sequences, a curve with a zero offset is damage.
            if (offset == 0) {
                LoadError("curve %d has no record", i);
                return false;
            }
            SeqReader r(wad, offset, build);
            const char* name = nullptr;
            int32_t unused = 0;
            CAnimCurve* curve = build ? g_AnimCurveManager.GetNewCurve() : nullptr;
            // A curve record is a name reference, an unused word and the channels.
            if (!r.Text(name, "name") || !r.S32(unused, "curve record") || !ReadChannels(r, curve)) {
                char what[32];
                std::snprintf(what, sizeof what, "curve %d", i);
                ReportDamage(r, what);
                return false;
            }
            if (curve != nullptr) {
                curve->SetName(name);
                curve->m_id = i;
                curve->m_fromWAD = 1;
            }
        }
    }
    g_CurrAnimCurveID = count;
    return true;
}

SequenceMethodMaker Sequence_SetMethodMaker(SequenceMethodMaker maker)
{
    // The previous maker is returned so a caller can restore it.
    const SequenceMethodMaker old = g_MakeMethod;
    g_MakeMethod = maker;
    return old;
}

bool Sequence_Prepare()
{
    // Runs over every sequence slot after loading; empty slots are skipped.
    for (int s = 0; s < g_SequenceManager.m_maxSequences; ++s) {
        CSequence* sequence = g_SequenceManager.m_sequences[s];
        if (sequence == nullptr) continue;
        CHashMap<int, int, 7>* events = sequence->m_pEventToFunc;
        for (int i = 0; i < events->m_curSize; ++i) {
            const auto& e = events->m_elements[i];
            // Slots whose hash is 0 are passed over, as are events outside the table of event
            // variables.
            if (e.hash == 0 || e.k < 0 || e.k >= static_cast<int>(std::size(kEventVariables))) continue;
            RValue method = MakeMethod(e.v);
            // Only an object result is stored under the event variable; the RValue is freed either
            // way.
            if (KIND_RValue(&method) == VALUE_OBJECT && method.pObj != nullptr)
                sequence->Add(kEventVariables[e.k], method.pObj);
            FREE_RValue(&method);
        }
        CKeyFrameStore<CMomentEventKey*>* moments = sequence->m_pMomentsKeyframes;
        for (int k = 0; k < moments->getKeyframeCount(); ++k) {
            // Only the first channel's key of each moment keyframe is resolved.
            CMomentEventKey* key = moments->GetKeyframe(k)->m_pChannels->First();
            if (key == nullptr || key->m_pFunctionName == nullptr) continue;
            int id = -1;
            if (Code_Function_Find(key->m_pFunctionName, &id)) {
                RValue method = MakeMethod(id);
                if (KIND_RValue(&method) == VALUE_OBJECT && method.pObj != nullptr) {
                    key->Add("event", method.pObj);
                    DeterminePotentialRoot(key, method.pObj);
                }
                FREE_RValue(&method);
            }
            // The name is freed whether or not the function was found, so a second call finds null
            // names and skips every key.
            VXStrFree(key->m_pFunctionName);
            key->m_pFunctionName = nullptr;
        }
    }
    return true;
}
