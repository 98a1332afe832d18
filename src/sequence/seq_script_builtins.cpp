/*
 * Script built-ins for sequences, tracks, keyframes and animation curves, all sharing one
 * signature. Most first set the result to a fallback real (usually -1, sometimes 0), then check
 * the exact argument count, and only then resolve arguments. A resolved argument is either an
 * object of the right kind or a numeric id looked up through g_SequenceManager or
 * g_AnimCurveManager. Lists come back as new arrays of numeric ids, and a keyframe description
 * comes back as the index of a new ds_map. Creators return objects, while destroyers free through
 * the managers and refuse anything loaded with the game data.
 */
#include "sequence/seq_script_builtins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "ds/ds_services.h"
#include "platform/error_raise.h"
#include "room/layer_builtin_args.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sequence/seq_layer_builtins.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"

namespace {

// The count check of the built-ins whose text names the function's own way.
bool CountIs(int argc, int count, const char* text)
{
    // argc must equal count exactly; text is the whole message for a wrong count.
    return layerargs::CountOk(argc == count, text);
}

bool ArgsAre(int argc, int count, const char* name)
{
    // Unlike the local CountIs, this passes only the built-in's name to layerargs::CountIs.
    return layerargs::CountIs(argc, count, name);
}

void ObjectResult(RValue& result, VXObjectBase* obj)
{
    SetResult(result, VALUE_OBJECT, 0);
    result.pObj = obj;
}

void TextResult(RValue& result, const char* text)
{
    FREE_RValue(&result);
    // The old payload is released first, and a null text becomes an empty string.
    VXCreateString(&result, text != nullptr ? text : "");
}

bool IsObjectOfKind(const RValue* v, int32_t kind)
{
    // True only for a non-null object whose m_kind matches; any non-object gives false.
    return KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == kind;
}

CSequenceBaseTrack* TrackArg(const RValue* args, int i)
{
    // An object argument never falls back to an id lookup: a wrong-kind object yields null. Any
    // other value is read as an int32 track id, so 7 looks up track 7 in m_pTrackMap.
    const RValue* v = &args[i];
    if (KIND_RValue(v) == VALUE_OBJECT)
        return IsObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK) ? static_cast<CSequenceBaseTrack*>(v->pObj) : nullptr;
    auto* found = g_SequenceManager.m_pTrackMap->Find(VXGetInt32(args, i));
    return found != nullptr ? found->v : nullptr;
}

CAnimCurve* CurveArg(const RValue* args, int i)
{
    // Same rule as TrackArg, with ids resolved by GetCurveFromID.
    const RValue* v = &args[i];
    if (KIND_RValue(v) == VALUE_OBJECT)
        return IsObjectOfKind(v, OBJECT_KIND_ANIMCURVE) ? static_cast<CAnimCurve*>(v->pObj) : nullptr;
    return g_AnimCurveManager.GetCurveFromID(VXGetInt32(args, i));
}

bool IsLiveSequence(const CSequence* sequence)
{
    // A linear scan over every slot up to m_maxSequences. A null pointer never counts as live,
    // even when it matches an empty slot.
    for (int i = 0; i < g_SequenceManager.m_maxSequences; ++i)
        if (g_SequenceManager.m_sequences[i] == sequence) return sequence != nullptr;
    return false;
}

void ArrayOfNumbers(RValue& result, const std::vector<double>& numbers)
{
    // The result is freed and rebuilt as a new array with one real per number, kept in order; an
    // empty vector gives an empty array.
    FREE_RValue(&result);
    CreateArray(&result, 0);
    for (double d : numbers) {
        RValue v{};
        v.val = d;
        v.kind = VALUE_REAL;
        AddRValueToArray(&result, &v);
    }
}

std::vector<double> TrackIds(const CSequenceBaseTrack* head)
{
    std::vector<double> ids;
    // Ids follow the m_pNext chain from head, so a null head gives no ids.
    for (const CSequenceBaseTrack* t = head; t != nullptr; t = t->m_pNext) ids.push_back(t->m_trackID);
    return ids;
}

// The sequence of a setter's or getter's first argument, after the count check.
CSequence* SequenceFor(RValue& result, double fallback, int argc, RValue* args, int count, const char* name)
{
    // The fallback is written before the count check, so every early return leaves it as the
    // result. Null comes back for a wrong count or an unresolved first argument.
    SetResultReal(result, fallback);
    if (!ArgsAre(argc, count, name)) return nullptr;
    return GetSequenceFromRValue(&args[0]);
}

CSequenceBaseTrack* TrackFor(RValue& result, double fallback, int argc, RValue* args, int count, const char* name)
{
    SetResultReal(result, fallback);
    if (!ArgsAre(argc, count, name)) return nullptr;
    return TrackArg(args, 0);
}

}  // namespace

// ---- Sequence settings ----

void F_SequenceLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Negative lengths clamp to 0, e.g. -3 stores 0.0f. The setters leave the result at -1.
    if (CSequence* s = SequenceFor(result, -1, argc, args, 2, "sequence_length"))
        s->m_length = static_cast<float>(std::max(0, VXGetInt32(args, 1)));
}

void F_SequenceFPS(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A negative rate clamps to 0.
    if (CSequence* s = SequenceFor(result, -1, argc, args, 2, "sequence_fps"))
        s->m_playbackSpeed = std::max(0.0f, VXGetFloat(args, 1));
}

void F_SequenceLoopMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The mode is stored as given, with no range check.
    if (CSequence* s = SequenceFor(result, -1, argc, args, 2, "sequence_loopmode")) s->m_loopmode = VXGetInt32(args, 1);
}

void F_SequenceName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequence* s = SequenceFor(result, -1, argc, args, 2, "sequence_name")) s->SetName(VXGetString(args, 1));
}

void F_SequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequence* s = SequenceFor(result, -1, argc, args, 1, "sequence_get_length")) SetResultReal(result, s->m_length);
}

void F_SequenceGetFPS(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequence* s = SequenceFor(result, -1, argc, args, 1, "sequence_get_fps")) SetResultReal(result, s->m_playbackSpeed);
}

void F_SequenceGetLoopMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequence* s = SequenceFor(result, -1, argc, args, 1, "sequence_get_loopmode")) SetResultReal(result, s->m_loopmode);
}

void F_SequenceGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A null name reads as "".
    if (CSequence* s = SequenceFor(result, -1, argc, args, 1, "sequence_get_name")) TextResult(result, s->m_pName);
}

void F_SequenceGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequence* s = SequenceFor(result, -1, argc, args, 1, "sequence_get_tracks"))
        ArrayOfNumbers(result, TrackIds(s->m_pTracksHead));
}

// ---- Tracks ----

void F_SequenceTrackGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceBaseTrack* t = TrackFor(result, -1, argc, args, 1, "sequence_track_get_name")) TextResult(result, t->m_pName);
}

void F_SequenceTrackGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceBaseTrack* t = TrackFor(result, -1, argc, args, 1, "sequence_track_get_type")) SetResultReal(result, t->m_type);
}

void F_SequenceTrackGetAnimCurves(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // One id per owned resource, in order, with -1 for an empty entry.
    CSequenceBaseTrack* t = TrackFor(result, -1, argc, args, 1, "sequence_track_get_animcurves");
    if (t == nullptr) return;
    std::vector<double> ids;
    for (const CAnimCurve* c : t->m_ownedResources) ids.push_back(c != nullptr ? c->m_id : -1);
    ArrayOfNumbers(result, ids);
}

void F_SequenceTrackGetNumKeyframes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback here is 0, so a missing track reads as having no keyframes.
    if (CSequenceBaseTrack* t = TrackFor(result, 0, argc, args, 1, "sequence_track_get_numkeyframes"))
        SetResultReal(result, t->getKeyframeCount());
}

void F_SequenceTrackGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Sub-tracks are listed like sequence_get_tracks lists top tracks, but with fallback 0.
    if (CSequenceBaseTrack* t = TrackFor(result, 0, argc, args, 1, "sequence_track_get_tracks"))
        ArrayOfNumbers(result, TrackIds(t->m_pSubTracksHead));
}

namespace {

template <typename K> K* FirstData(IKeyframeStore* store, int index)
{
    // The cast assumes the keyframe at index holds K data. Callers must make sure the store's
    // track kind matches K.
    return static_cast<Keyframe<K*>*>(store->KeyframeAt(index))->m_pChannels->First();
}

void AddNumber(int map, const char* key, double d)
{
    F_DsMapAdd_Internal(map, key, d);
}

// The kind's keys of one keyframe's first data; false when it has none.
bool DescribeData(int map, CSequenceBaseTrack* track, IKeyframeStore* store, int index)
{
    // Only the first channel's data is described; other channels are ignored.
    switch (track->m_type) {
    case eSTT_Graphic: {
        auto* d = FirstData<CGraphicTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "sprite_index", d->m_spriteIndex);
        return true;
    }
    case eSTT_Audio: {
        auto* d = FirstData<CAudioTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "sound_index", d->m_soundIndex);
        AddNumber(map, "emitter_index", d->m_emitterIndex);
        AddNumber(map, "mode", d->m_playbackMode);
        return true;
    }
    case eSTT_Real: {
        auto* d = FirstData<CRealTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "value", d->m_value);
        const CAnimCurve* curve = nullptr;
        // An embedded curve is looked up on the track itself, any other curve in the global
        // manager. curve_index is the found curve's own id, or -1 when m_curveID is -1 or nothing
        // is found.
        if (d->m_curveID != -1)
            curve = d->m_hasEmbeddedCurve != 0 ? track->GetCurve(d->m_curveID) : g_AnimCurveManager.GetCurveFromID(d->m_curveID);
        AddNumber(map, "curve_index", curve != nullptr ? curve->m_id : -1);
        return true;
    }
    case eSTT_Color: {
        auto* d = FirstData<CColorTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "value", d->m_colour);
        return true;
    }
    case eSTT_Bool: {
        auto* d = FirstData<CBoolTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "value", d->m_value ? 1 : 0);
        return true;
    }
    case eSTT_String: {
        auto* d = FirstData<CStringTrackKey>(store, index);
        if (d == nullptr) return false;
        // A null string is stored as the number 0 instead of as a string.
        if (d->m_pString != nullptr)
            F_DsMapAdd_Internal(map, "value", static_cast<const char*>(d->m_pString));
        else
            AddNumber(map, "value", 0);
        return true;
    }
    case eSTT_Sequence: {
        auto* d = FirstData<CSequenceTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "sequence_index", d->m_sequenceID);
        return true;
    }
    case eSTT_Instance: {
        auto* d = FirstData<CInstanceTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "object_index", d->m_objectIndex);
        return true;
    }
    case eSTT_Text: {
        auto* d = FirstData<CTextTrackKey>(store, index);
        if (d == nullptr) return false;
        if (d->m_pText != nullptr)
            F_DsMapAdd_Internal(map, "text", static_cast<const char*>(d->m_pText));
        else
            AddNumber(map, "text", 0);
        AddNumber(map, "wrap", d->m_wrap ? 1 : 0);
        // The alignment packs the vertical value in bits 8–15 and the horizontal value in bits
        // 0–7, so 0x0102 gives alignmentV 1 and alignmentH 2.
        AddNumber(map, "alignmentV", (d->m_alignment >> 8) & 0xFF);
        AddNumber(map, "alignmentH", d->m_alignment & 0xFF);
        AddNumber(map, "font_index", d->m_fontIndex);
        return true;
    }
    case eSTT_Particle: {
        auto* d = FirstData<CParticleTrackKey>(store, index);
        if (d == nullptr) return false;
        AddNumber(map, "particle_index", d->m_particleSystemIndex);
        return true;
    }
    // Any other kind adds no keys.
    default: return false;
    }
}

bool Describable(int32_t type)
{
    // This lists the same ten kinds that DescribeData handles, and the two must stay in step.
    switch (type) {
    case eSTT_Graphic: case eSTT_Audio: case eSTT_Real: case eSTT_Color: case eSTT_Bool: case eSTT_String:
    case eSTT_Sequence: case eSTT_Instance: case eSTT_Text: case eSTT_Particle: return true;
    default: return false;
    }
}

}  // namespace

// Result is -1 on any failure, with no error raised; otherwise it is the index of a new ds_map.
// The map holds key, length, stretch and disabled, plus the kind's keys when the first data
// exists.
void F_SequenceTrackGetKeyframe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!ArgsAre(argc, 2, "sequence_track_get_keyframe")) return;
    const int index = VXGetInt32(args, 1);
    // A negative index returns -1 before the track is even resolved.
    if (index < 0) return;
    CSequenceBaseTrack* track = TrackArg(args, 0);
    if (track == nullptr || !Describable(track->m_type)) return;
    // Keys come from the end of the link chain; that track's kind says how to read them.
    CSequenceBaseTrack* source = track->getLinkChainEnd();
    IKeyframeStore* store = source->getKeyframeStore();
    // The type check guards the cast in FirstData, and an index at or past the count returns -1.
    if (store == nullptr || source->m_type != track->m_type || index >= store->getKeyframeCount()) return;
    CKeyframeBase* keyframe = store->KeyframeAt(index);
    if (keyframe == nullptr) return;
    std::vector<CTrackKeyBase*> data;
    keyframe->ChannelData(data);
    // The map is created only after every check has passed, so a failed call leaves no map behind.
    if (data.empty()) return;
    const int map = CreateDsMap(0);
    AddNumber(map, "key", keyframe->m_key);
    AddNumber(map, "length", keyframe->m_length);
    AddNumber(map, "stretch", keyframe->m_stretch ? 1 : 0);
    AddNumber(map, "disabled", keyframe->m_disabled ? 1 : 0);
    // The return value is ignored: a keyframe with no first data still yields a map with the four
    // common keys.
    DescribeData(map, track, store, index);
    SetResultReal(result, map);
}

// ---- Curves and channels ----

void F_AnimCurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "animcurve_get() - requires a curve ID")) return;
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        VXErrorC("animcurve_get() - specified curve not valid");
        return;
    }
    ObjectResult(result, curve);
}

void F_AnimCurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!ArgsAre(argc, 2, "animcurve_get_channel")) return;
    // Only an object of the wrong kind raises an error here. A number that resolves to no curve
    // returns -1 silently.
    if (KIND_RValue(&args[0]) == VALUE_OBJECT && !IsObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE)) {
        VXErrorC("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) return;
    // A name argument picks the first channel whose name matches exactly (strcmp, case-sensitive).
    // No match leaves -1 without an error.
    if (KIND_RValue(&args[1]) == VALUE_STRING) {
        const char* name = VXGetString(args, 1);
        for (CAnimCurveChannel* c : curve->m_channels)
            if (c != nullptr && c->m_pName != nullptr && std::strcmp(c->m_pName, name) == 0) {
                ObjectResult(result, c);
                return;
            }
        return;
    }
    const int index = VXGetInt32(args, 1);
    // Example: with 3 channels, index 3 or -1 raises the range error.
    if (index < 0 || index >= static_cast<int>(curve->m_channels.size())) {
        VXErrorC("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->m_channels[static_cast<size_t>(index)];
    if (channel == nullptr) {
        VXErrorC("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    ObjectResult(result, channel);
}

void F_AnimCurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!ArgsAre(argc, 2, "animcurve_get_channel_index")) return;
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        VXErrorC("animcurve_get() - specified curve not valid");
        return;
    }
    if (KIND_RValue(&args[1]) != VALUE_STRING) {
        VXErrorC("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    const char* name = VXGetString(args, 1);
    // Gives the position of the first channel with that exact name, or leaves -1 when none
    // matches.
    for (size_t i = 0; i < curve->m_channels.size(); ++i) {
        const CAnimCurveChannel* c = curve->m_channels[i];
        if (c != nullptr && c->m_pName != nullptr && std::strcmp(c->m_pName, name) == 0) {
            SetResultReal(result, static_cast<double>(i));
            return;
        }
    }
}

void F_AnimCurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is 0. Only a channel object is accepted, with no id form.
    SetResultReal(result, 0);
    if (!CountIs(argc, 2, "animcurvechannel_evaluate() - wrong number of arguments")) return;
    if (!IsObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL)) {
        VXErrorC("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    SetResultReal(result, static_cast<CAnimCurveChannel*>(args[0].pObj)->Evaluate(VXGetFloat(args, 1)));
}

// ---- Creation and destruction ----

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, -1);
    // Any arguments are ignored.
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    if (sequence == nullptr) {
        VXErrorC("sequence_create() - could not create new sequence");
        return;
    }
    ObjectResult(result, sequence);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* sequence = GetSequenceFromRValue(&args[0]);
    // A sequence object whose slot was emptied before is not freed again.
    if (sequence == nullptr || !IsLiveSequence(sequence)) {
        VXErrorC("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences loaded with the game data are refused, so only script-made ones are destroyed.
    if (sequence->m_fromWAD) {
        VXErrorC("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    // The sequence is removed from the manager first. With garbage collection on it is then passed
    // to RemoveGlobalObject, otherwise it is deleted at once.
    g_SequenceManager.RemoveSequence(sequence);
    if (g_fGarbageCollection)
        RemoveGlobalObject(sequence);
    else
        delete sequence;
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get() - requires a sequence ID")) return;
    // Both an id and a sequence object are resolved by GetSequenceFromRValue.
    CSequence* sequence = GetSequenceFromRValue(&args[0]);
    if (sequence == nullptr) {
        VXErrorC("sequence_get() - specified sequence not valid");
        return;
    }
    ObjectResult(result, sequence);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    bool exists = false;
    // An object must be of the sequence kind and still in a slot. A number must resolve through
    // GetSequenceFromID. The result is 1 or 0, or -1 after a count error.
    if (KIND_RValue(&args[0]) == VALUE_OBJECT)
        exists = IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE) && IsLiveSequence(static_cast<CSequence*>(args[0].pObj));
    else
        exists = g_SequenceManager.GetSequenceFromID(VXGetInt32(args, 0)) != nullptr;
    SetResultReal(result, exists ? 1 : 0);
}

void F_AnimCurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, -1);
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    if (curve == nullptr) {
        VXErrorC("animcurve_create() - could not create new curve");
        return;
    }
    ObjectResult(result, curve);
}

void F_AnimCurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "animcurve_destroy() - requires a curve ID or object")) return;
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        VXErrorC("animcurve_destroy() - specified curve not valid");
        return;
    }
    // As with sequences, curves from the game data are refused.
    if (curve->m_fromWAD != 0) {
        VXErrorC("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    g_AnimCurveManager.FreeCurve(curve);
}

void F_AnimCurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
    bool exists = false;
    if (KIND_RValue(&args[0]) == VALUE_OBJECT)
        exists = IsObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE) &&
                 g_AnimCurveManager.IsLiveCurve(static_cast<CAnimCurve*>(args[0].pObj));
    else
        exists = g_AnimCurveManager.GetCurveFromID(VXGetInt32(args, 0)) != nullptr;
    SetResultReal(result, exists ? 1 : 0);
}

void F_AnimCurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Any arguments are ignored; the channel is created directly and not registered with
    // g_AnimCurveManager here.
    ObjectResult(result, new CAnimCurveChannel());
}

void F_AnimCurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ObjectResult(result, new CCurvePoint());
}

namespace {

template <typename K> VXObjectBase* MakeKeyframeOrData(bool keyframe)
{
    // A keyframe wraps K* channel data, while data alone is a bare K.
    if (keyframe) return new Keyframe<K*>();
    return new K();
}

// The keyframe (or data) of a kind; null for a kind without keys.
VXObjectBase* NewKeyed(int32_t kind, bool keyframe)
{
    // More kinds are creatable here than Describable accepts, since sprite frames, message and
    // moment are added. An unknown kind gives null.
    switch (kind) {
    case eSTT_Graphic: return MakeKeyframeOrData<CGraphicTrackKey>(keyframe);
    case eSTT_Audio: return MakeKeyframeOrData<CAudioTrackKey>(keyframe);
    case eSTT_Real: return MakeKeyframeOrData<CRealTrackKey>(keyframe);
    case eSTT_Color: return MakeKeyframeOrData<CColorTrackKey>(keyframe);
    case eSTT_Bool: return MakeKeyframeOrData<CBoolTrackKey>(keyframe);
    case eSTT_String: return MakeKeyframeOrData<CStringTrackKey>(keyframe);
    case eSTT_Sequence: return MakeKeyframeOrData<CSequenceTrackKey>(keyframe);
    case eSTT_SpriteFrames: return MakeKeyframeOrData<CSpriteFramesTrackKey>(keyframe);
    case eSTT_Instance: return MakeKeyframeOrData<CInstanceTrackKey>(keyframe);
    case eSTT_Message: return MakeKeyframeOrData<CMessageEventKey>(keyframe);
    case eSTT_Moment: return MakeKeyframeOrData<CMomentEventKey>(keyframe);
    case eSTT_Text: return MakeKeyframeOrData<CTextTrackKey>(keyframe);
    case eSTT_Particle: return MakeKeyframeOrData<CParticleTrackKey>(keyframe);
    default: return nullptr;
    }
}

void NewOfKind(RValue& result, int argc, RValue* args, const char* countText, bool keyframe)
{
    // Shared by both keyframe creators; only the count message and the keyframe flag differ.
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, countText)) return;
    VXObjectBase* obj = NewKeyed(VXGetInt32(args, 0), keyframe);
    if (obj == nullptr) {
        VXErrorC("Unsupported keyframe type");
        return;
    }
    ObjectResult(result, obj);
}

}  // namespace

void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfKind(result, argc, args, "sequencekeyframe_new() - requires a type parameter", true);
}

void F_SequenceKeyframeDataNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfKind(result, argc, args, "sequencekeyframedata_new() - requires a type parameter", false);
}

void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!CountIs(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
    // An unknown type raises an error and leaves -1.
    CSequenceBaseTrack* track = NewTrackOfType(VXGetInt32(args, 0));
    if (track == nullptr) {
        VXErrorC("Unsupported track type");
        return;
    }
    ObjectResult(result, track);
}

// ---- Running instances ----

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequence* sequence = SequenceFor(result, -1, argc, args, 1, "sequence_get_objects");
    if (sequence == nullptr) return;
    // Object ids are converted to reals for the result array.
    const std::vector<int32_t> ids = sequence->GetObjectIDs();
    ArrayOfNumbers(result, std::vector<double>(ids.begin(), ids.end()));
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (!ArgsAre(argc, 3, "sequence_instance_override_object")) return;
    // Only an instance object is accepted, with no numeric id form.
    if (!IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE_INSTANCE)) {
        VXErrorC("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(args[0].pObj);
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    // An instance whose sequence no longer resolves leaves -1 without an error.
    if (sequence == nullptr) return;
    const int object = VXGetInt32(args, 1);
    const int replacement = VXGetInt32(args, 2);
    // The sequence stays on g_SeqStack only for the SetupInstances call. The destructor pops it on
    // every exit, including stack unwinding.
    struct StackScope {
        explicit StackScope(CSequence* s) { g_SeqStack.Push(s); }
        ~StackScope() { g_SeqStack.Pop(); }
    } scope(sequence);
    instance->SetupInstances(sequence->m_pTracksHead, object, replacement, -1);
}
