// The script faces of tracks: "SequenceTrack" for most kinds, with clip-mask, real and colour
// tracks adding their own properties.
#include <iterator>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc_collect.h"
#include "value/struct_builtins.h"

namespace {

// One prototype slot per script face; the real and colour faces share one property table but keep
// separate prototypes.
VXObjectBase* g_pTrackPrototype = nullptr;
VXObjectBase* g_pClipMaskTrackPrototype = nullptr;
VXObjectBase* g_pRealTrackPrototype = nullptr;
VXObjectBase* g_pColourTrackPrototype = nullptr;

CSequenceBaseTrack* AsTrack(CInstance* self)
{
    return SeqAs<CSequenceBaseTrack, OBJECT_KIND_SEQUENCE_TRACK>(self);
}
CSequenceBaseTrack* ScalarRead(CInstance* self, int argc, VXRValue** args)
{
    return SeqScalarRead<CSequenceBaseTrack, OBJECT_KIND_SEQUENCE_TRACK>(self, argc, args);
}
// On success value is set through the reference, so callers read it only when a track comes back.
CSequenceBaseTrack* ScalarWrite(CInstance* self, int argc, VXRValue** args, const RValue*& value)
{
    return SeqScalarWrite<CSequenceBaseTrack, OBJECT_KIND_SEQUENCE_TRACK>(self, argc, args, value);
}

template <int32_t CSequenceBaseTrack::*Field>
VXRValue& GetInt(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The int32 field is read through a member pointer and returned as a real.
    if (CSequenceBaseTrack* t = ScalarRead(self, argc, args)) ResultReal(result, t->*Field);
    return result;
}

VXRValue& SetTraits(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    // Any integer is stored as traits; no range is checked.
    if (CSequenceBaseTrack* t = ScalarWrite(self, argc, args, v)) t->m_traits = INT32_RValue(v);
    return result;
}

VXRValue& GetName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (CSequenceBaseTrack* t = ScalarRead(self, argc, args)) ResultText(result, t->m_pName);
    return result;
}

VXRValue& SetName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    if (CSequenceBaseTrack* t = ScalarWrite(self, argc, args, v)) {
        t->SetName(VXGetString(v, 0));
        // AssignBuiltinTrackName is given the name as SetName stored it, not the raw script
        // string.
        t->AssignBuiltinTrackName(t->m_pName);
    }
    return result;
}

VXRValue& GetTracks(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (CSequenceBaseTrack* t = AsTrack(self))
        ResultObjectList(result, TrackListObjects(t->m_pSubTracksHead), SeqPropIndex(argc, args, 0));
    return result;
}

VXRValue& SetTracks(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // Passing the track as parent makes WriteTrackList refuse entries whose sub-track tree holds
    // this track.
    if (CSequenceBaseTrack* t = AsTrack(self)) WriteTrackList(nullptr, t, argc, args);
    return result;
}

template <bool (CSequenceBaseTrack::*Query)() const>
VXRValue& GetFlag(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The member function is chosen by the template and its answer is returned as 1 or 0.
    if (CSequenceBaseTrack* t = ScalarRead(self, argc, args)) ResultReal(result, (t->*Query)() ? 1.0 : 0.0);
    return result;
}

template <void (CSequenceBaseTrack::*Change)(bool)>
VXRValue& SetFlag(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    // The value is passed through BOOL_RValue before the member setter is called.
    if (CSequenceBaseTrack* t = ScalarWrite(self, argc, args, v)) (t->*Change)(BOOL_RValue(v));
    return result;
}

VXRValue& GetLinked(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // A track reads as linked exactly when getLinkedTrack returns a track.
    if (CSequenceBaseTrack* t = ScalarRead(self, argc, args)) ResultReal(result, t->getLinkedTrack() != nullptr ? 1.0 : 0.0);
    return result;
}

VXRValue& GetLinkedTrack(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (CSequenceBaseTrack* t = ScalarRead(self, argc, args)) ResultObjectOrNone(result, t->getLinkedTrack());
    return result;
}

VXRValue& GetKeyframes(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // Keyframes are read from the end of the link chain, not from this track, so tracks in one
    // chain show that end's keyframes; an index returns a single keyframe.
    if (CSequenceBaseTrack* t = AsTrack(self))
        ReadKeyframes(result, t->getLinkChainEnd()->getKeyframeStore(), SeqPropIndex(argc, args, 0));
    return result;
}

VXRValue& SetKeyframes(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceBaseTrack* t = AsTrack(self);
    if (t == nullptr) return result;
    // An indexed write is refused before the store is looked up, as in the sequence setter.
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("Can't currently set an individual element of the keyframes property");
        return result;
    }
    CSequenceBaseTrack* end = t->getLinkChainEnd();
    IKeyframeStore* store = end->getKeyframeStore();
    if (store == nullptr) {
        VXErrorC("Track data is corrupted");
        return result;
    }
    // The chain end, not this track, is passed as owner, so it is what gets linked to the
    // rewritten store.
    WriteKeyframes(end, store, argc, args);
    return result;
}

CSequenceClipMaskTrack* AsClipMask(CInstance* self)
{
    CSequenceBaseTrack* t = AsTrack(self);
    // Clip-mask properties answer only on tracks of type eSTT_ClipMask; any other track leaves
    // result untouched.
    return t != nullptr && t->m_type == eSTT_ClipMask ? static_cast<CSequenceClipMaskTrack*>(t) : nullptr;
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field>
VXRValue& GetMaskPart(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceClipMaskTrack* t = AsClipMask(self);
    if (t != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultObjectOrNone(result, t->*Field);
    return result;
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field, int32_t Type>
VXRValue& SetMaskPart(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceClipMaskTrack* t = AsClipMask(self);
    const RValue* v = SeqPropValue(argc, args);
    if (t == nullptr || v == nullptr || SeqRefuseIndex(argc, args, 1)) return result;
    // The value must be a track object of exactly the template's Type, so a mask slot takes only
    // eSTT_ClipMask_Mask tracks and a subject slot only eSTT_ClipMask_Subject tracks.
    if (KIND_RValue(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_SEQUENCE_TRACK ||
        static_cast<CSequenceBaseTrack*>(v->pObj)->m_type != Type) {
        VXErrorC(Type == eSTT_ClipMask_Mask ? "Attempting to set mask track to an invalid value"
                                            : "Attempting to set subject track to an invalid value");
        return result;
    }
    // The pointer is stored directly and then passed with this track to DeterminePotentialRoot.
    t->*Field = static_cast<CSequenceBaseTrack*>(v->pObj);
    DeterminePotentialRoot(t, v->pObj);
    return result;
}

CSequenceParameterTrack* AsParameter(CInstance* self)
{
    CSequenceBaseTrack* t = AsTrack(self);
    // Only real and colour tracks count as parameter tracks.
    return t != nullptr && (t->m_type == eSTT_Real || t->m_type == eSTT_Color) ? static_cast<CSequenceParameterTrack*>(t)
                                                                               : nullptr;
}

VXRValue& GetInterpolation(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceParameterTrack* t = AsParameter(self);
    if (t != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultReal(result, t->m_interpolation);
    return result;
}

VXRValue& SetInterpolation(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceParameterTrack* t = AsParameter(self);
    const RValue* v = SeqPropValue(argc, args);
    if (t == nullptr || v == nullptr || SeqRefuseIndex(argc, args, 1)) return result;
    const int32_t mode = INT32_RValue(v);
    // The unsigned cast refuses negatives along with values above 1, so only 0 and 1 are stored.
    if (static_cast<uint32_t>(mode) > 1) {
        dbg_csol->Output("Trying to set interpolation property of track to out-of-bounds value %f\n", REAL_RValue(v));
        return result;
    }
    t->m_interpolation = mode;
    return result;
}

// The shared head of all three property tables, so each track face starts with the same ten
// properties.
#define VX_TRACK_COMMON_PROPS                                                                              \
    {"type", GetInt<&CSequenceBaseTrack::m_type>, nullptr}, {"name", GetName, SetName},                    \
        {"subType", GetInt<&CSequenceBaseTrack::m_builtinName>, nullptr},                                  \
        {"traits", GetInt<&CSequenceBaseTrack::m_traits>, SetTraits}, {"tracks", GetTracks, SetTracks},    \
        {"visible", GetFlag<&CSequenceBaseTrack::visible>, SetFlag<&CSequenceBaseTrack::setVisible>},      \
        {"enabled", GetFlag<&CSequenceBaseTrack::enabled>, SetFlag<&CSequenceBaseTrack::setEnabled>},      \
        {"linked", GetLinked, nullptr}, {"linkedTrack", GetLinkedTrack, nullptr},                          \
        {"keyframes", GetKeyframes, SetKeyframes}

const PropListEntry kTrackProps[] = {VX_TRACK_COMMON_PROPS};
const PropListEntry kClipMaskTrackProps[] = {
    VX_TRACK_COMMON_PROPS,
    {"mask", GetMaskPart<&CSequenceClipMaskTrack::m_pMaskTrack>,
     SetMaskPart<&CSequenceClipMaskTrack::m_pMaskTrack, eSTT_ClipMask_Mask>},
    {"subject", GetMaskPart<&CSequenceClipMaskTrack::m_pSubjectTrack>,
     SetMaskPart<&CSequenceClipMaskTrack::m_pSubjectTrack, eSTT_ClipMask_Subject>},
};
const PropListEntry kParameterTrackProps[] = {VX_TRACK_COMMON_PROPS, {"interpolation", GetInterpolation, SetInterpolation}};
#undef VX_TRACK_COMMON_PROPS

}  // namespace

void JS_TrackObjectConstructor(CSequenceBaseTrack* track)
{
    // Every type other than eSTT_ClipMask, eSTT_Real and eSTT_Color, including eSTT_ClipMask_Mask
    // and eSTT_ClipMask_Subject, gets the plain SequenceTrack face.
    switch (track->m_type) {
    case eSTT_ClipMask:
        JS_SharedPrototypeObjectConstructor(track, &g_pClipMaskTrackPrototype, "SequenceClipMaskTrack",
                                            "SequenceClipMaskTrackPrototype", kClipMaskTrackProps,
                                            static_cast<int>(std::size(kClipMaskTrackProps)));
        break;
    case eSTT_Real:
        JS_SharedPrototypeObjectConstructor(track, &g_pRealTrackPrototype, "SequenceRealTrack",
                                            "SequenceRealTrackPrototype", kParameterTrackProps,
                                            static_cast<int>(std::size(kParameterTrackProps)));
        break;
    case eSTT_Color:
        JS_SharedPrototypeObjectConstructor(track, &g_pColourTrackPrototype, "SequenceColourTrack",
                                            "SequenceColourPrototype", kParameterTrackProps,
                                            static_cast<int>(std::size(kParameterTrackProps)));
        break;
    default:
        JS_SharedPrototypeObjectConstructor(track, &g_pTrackPrototype, "SequenceTrack", "SequenceTrackPrototype",
                                            kTrackProps, static_cast<int>(std::size(kTrackProps)));
        break;
    }
}
