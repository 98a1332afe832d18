// The script faces of keyframe stores ("SequenceKeyframeStore"), keyframes ("SequenceKeyframe")
// and the keyframe data of each kind.
#include <algorithm>
#include <iterator>
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc_collect.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"

namespace {

// Prototype slot shared by every keyframe object: each CKeyframeBase constructor passes its
// address to JS_SharedPrototypeObjectConstructor, so all keyframes use this one slot.
VXObjectBase* g_pKeyframePrototype = nullptr;

// A null source stays null rather than becoming an empty copy; the caller owns the returned copy
// and releases it with FreeText.
char* CopyText(const char* text)
{
    return text != nullptr ? VXStrDup(text) : nullptr;
}

// Takes the pointer by reference and nulls it after freeing, so freeing the same field again does
// nothing; a null pointer is allowed.
void FreeText(char*& text)
{
    if (text != nullptr) VXStrFree(text);
    text = nullptr;
}

// ---- Keyframe store ----

VXRValue& GetStoreKeyframes(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // A self that is not a keyframe store leaves result untouched; argument 0 supplies the
    // optional index that ReadKeyframes uses to return either one keyframe or the whole list.
    if (auto* store = SeqAs<IKeyframeStore, OBJECT_KIND_KEYFRAME_STORE>(self))
        ReadKeyframes(result, store, SeqPropIndex(argc, args, 0));
    return result;
}

VXRValue& SetStoreKeyframes(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // A non-store self is ignored; all argument checking and the replacement of the list are left
    // to WriteKeyframes.
    if (auto* store = SeqAs<IKeyframeStore, OBJECT_KIND_KEYFRAME_STORE>(self)) WriteKeyframes(store, store, argc, args);
    return result;
}

// ---- Keyframe ----

CKeyframeBase* AsKeyframe(CInstance* self)
{
    // Null when self is not an object of the keyframe kind; every keyframe accessor below treats
    // null as "do nothing".
    return SeqAs<CKeyframeBase, OBJECT_KIND_KEYFRAME>(self);
}

// Reads the member named by the pointer-to-member and returns it as a real, so bool fields come
// out as 0 or 1; SeqRefuseIndex refuses any indexed read of these scalar properties.
template <typename F, F CKeyframeBase::*Field>
VXRValue& GetKeyframeField(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CKeyframeBase* k = AsKeyframe(self);
    if (k != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultReal(result, static_cast<double>(k->*Field));
    return result;
}

// Refreshes only a store whose list holds this exact keyframe pointer, found by a linear search; a
// null store is skipped.
void RefreshIfHeld(IKeyframeStore* store, const CKeyframeBase* keyframe)
{
    if (store != nullptr && std::find(store->m_keyframes.begin(), store->m_keyframes.end(), keyframe) != store->m_keyframes.end())
        store->RefreshKeys();
}

// The stores keep each keyframe's frame and length beside it for their searches.
void RefreshStoresHolding(const CKeyframeBase* keyframe)
{
    // A keyframe may sit in a track's store or in a sequence's message-event or moment store, and
    // nothing on the keyframe says which, so every live track map slot (non-zero hash, non-null
    // value) and every sequence slot is checked.
    const auto* map = g_SequenceManager.m_pTrackMap;
    for (int i = 0; map != nullptr && i < map->m_curSize; ++i)
        if (map->m_elements[i].hash != 0 && map->m_elements[i].v != nullptr)
            RefreshIfHeld(map->m_elements[i].v->getKeyframeStore(), keyframe);
    for (int i = 0; i < g_SequenceManager.m_maxSequences; ++i)
        if (CSequence* s = g_SequenceManager.m_sequences[i]) {
            RefreshIfHeld(s->m_pMessageEventKeyframes, keyframe);
            RefreshIfHeld(s->m_pMomentsKeyframes, keyframe);
        }
}

// Used for frame and length; after the write every store holding the keyframe is refreshed, since
// stores keep those two values beside each keyframe for their searches. The index check looks at
// argument 1 because argument 0 is the value.
template <float CKeyframeBase::*Field>
VXRValue& SetKeyframeFloat(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CKeyframeBase* k = AsKeyframe(self);
    const RValue* v = SeqPropValue(argc, args);
    if (k == nullptr || v == nullptr || SeqRefuseIndex(argc, args, 1)) return result;
    k->*Field = static_cast<float>(REAL_RValue(v));
    RefreshStoresHolding(k);
    return result;
}

// Flags are not among the values that stores keep beside keyframes, so unlike SetKeyframeFloat no
// store refresh follows the write.
template <bool CKeyframeBase::*Field>
VXRValue& SetKeyframeFlag(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CKeyframeBase* k = AsKeyframe(self);
    const RValue* v = SeqPropValue(argc, args);
    if (k != nullptr && v != nullptr && !SeqRefuseIndex(argc, args, 1)) k->*Field = BOOL_RValue(v);
    return result;
}

// Stable sort by m_channel keeps entries with equal channels in the order ChannelData produced
// them; for example channels 2, 0, 2 come out as 0, 2, 2 with the two 2s in their first order.
std::vector<VXObjectBase*> ChannelsInOrder(const CKeyframeBase* k)
{
    std::vector<CTrackKeyBase*> data;
    k->ChannelData(data);
    std::stable_sort(data.begin(), data.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
    return {data.begin(), data.end()};
}

VXRValue& GetChannels(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // Argument 0 lets a script read one channel by index or the whole sorted list.
    if (CKeyframeBase* k = AsKeyframe(self)) ResultObjectList(result, ChannelsInOrder(k), SeqPropIndex(argc, args, 0));
    return result;
}

VXRValue& SetChannels(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CKeyframeBase* k = AsKeyframe(self);
    if (k == nullptr) return result;
    std::vector<VXObjectBase*> fresh;
    // One message serves two checks: TakeObjectArray uses it for entries of the wrong object kind,
    // and the loop below for data of the wrong keyframe kind.
    const char* entry = "Entry %d in array passed to channels property is not an keyframe channel";
    // Only the ListWrite::Take outcome goes on; any other outcome, such as an indexed write or an
    // invalid array, returns with the channels unchanged.
    if (TakeObjectArray(argc, args, OBJECT_KIND_TRACK_KEY, "Can't currently set an individual element of the channels property",
                        "Invalid array passed to channels property", entry, fresh) != ListWrite::Take)
        return result;
    std::vector<CTrackKeyBase*> data;
    // Every entry is checked before ReplaceChannels runs, so one bad entry leaves the old channels
    // in place.
    for (size_t i = 0; i < fresh.size(); ++i) {
        auto* d = static_cast<CTrackKeyBase*>(fresh[i]);
        // Data of another kind would be read as this keyframe's kind by the player.
        if (!k->IsDataOfKind(d)) {
            VXError(entry, static_cast<int>(i));
            return result;
        }
        data.push_back(d);
    }
    k->ReplaceChannels(data);
    return result;
}

// Frame and length use the refreshing float setter, stretch and disabled the plain flag setter.
const PropListEntry kKeyframeProps[] = {
    {"frame", GetKeyframeField<float, &CKeyframeBase::m_key>, SetKeyframeFloat<&CKeyframeBase::m_key>},
    {"length", GetKeyframeField<float, &CKeyframeBase::m_length>, SetKeyframeFloat<&CKeyframeBase::m_length>},
    {"stretch", GetKeyframeField<bool, &CKeyframeBase::m_stretch>, SetKeyframeFlag<&CKeyframeBase::m_stretch>},
    {"disabled", GetKeyframeField<bool, &CKeyframeBase::m_disabled>, SetKeyframeFlag<&CKeyframeBase::m_disabled>},
    {"channels", GetChannels, SetChannels},
};

// ---- Keyframe data ----

template <typename C> C* AsKey(CInstance* self)
{
    // dynamic_cast narrows a track key to the requested class, so using an accessor of one data
    // kind on another kind yields null and the accessor does nothing.
    return dynamic_cast<C*>(SeqAs<CTrackKeyBase, OBJECT_KIND_TRACK_KEY>(self));
}

// Getter prelude: null when self is of another class or argument 0 carries an index.
template <typename C> C* KeyRead(CInstance* self, int argc, VXRValue** args)
{
    C* key = AsKey<C>(self);
    return key != nullptr && !SeqRefuseIndex(argc, args, 0) ? key : nullptr;
}

// Setter prelude: value is filled from the arguments even on failure; the key is returned only
// when a value exists and argument 1 carries no index.
template <typename C> C* KeyWrite(CInstance* self, int argc, VXRValue** args, const RValue*& value)
{
    C* key = AsKey<C>(self);
    value = SeqPropValue(argc, args);
    return key != nullptr && value != nullptr && !SeqRefuseIndex(argc, args, 1) ? key : nullptr;
}

// Numbers and flags: reals out; 32-bit integers, bools or floats in.
template <typename C, typename F, F C::*Field>
VXRValue& GetKeyField(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (C* key = KeyRead<C>(self, argc, args)) ResultReal(result, static_cast<double>(key->*Field));
    return result;
}

// The real and colour keys' plain values drop their curve.
template <typename C> void DropCurve(C* key)
{
    // Only real and colour keys have curve fields, so for other classes this compiles to nothing.
    // Clearing the flag, the pointer and the ID together stops both branches of GetKeyCurve from
    // finding the old curve through these fields.
    if constexpr (std::is_same_v<C, CRealTrackKey> || std::is_same_v<C, CColorTrackKey>) {
        key->m_hasEmbeddedCurve = 0;
        key->m_curveID = -1;
        key->m_pEmbeddedCurve = nullptr;
    }
}

// The conversion is picked from the field type at compile time: bool through BOOL_RValue, float
// through REAL_RValue, any other type through INT32_RValue.
template <typename C, typename F, F C::*Field>
VXRValue& SetKeyField(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    C* key = KeyWrite<C>(self, argc, args, v);
    if (key == nullptr) return result;
    if constexpr (std::is_same_v<F, bool>)
        key->*Field = BOOL_RValue(v);
    else if constexpr (std::is_same_v<F, float>)
        key->*Field = static_cast<float>(REAL_RValue(v));
    else
        key->*Field = INT32_RValue(v);
    // For a real key this means that setting "value" detaches any curve; for the other classes it
    // has no effect.
    DropCurve(key);
    return result;
}

// Expands to the getter and setter pair, so a table entry names the field only once; decltype
// supplies the field type.
#define VX_FIELD(C, member)                                                                                 \
    GetKeyField<C, decltype(C::member), &C::member>, SetKeyField<C, decltype(C::member), &C::member>

template <typename C, char* C::*Field>
VXRValue& GetKeyText(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (C* key = KeyRead<C>(self, argc, args)) ResultText(result, key->*Field);
    return result;
}

template <typename C, char* C::*Field>
VXRValue& SetKeyText(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    if (C* key = KeyWrite<C>(self, argc, args, v)) {
        // The new copy is made before the old text is freed; the field then owns the copy.
        char* text = CopyText(VXGetString(v, 0));
        FreeText(key->*Field);
        key->*Field = text;
    }
    return result;
}

VXRValue& GetAlignV(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // m_alignment keeps the horizontal value in the low byte and the vertical value above it; for
    // example 0x0201 reads as vertical 2 and horizontal 1.
    if (auto* key = KeyRead<CTextTrackKey>(self, argc, args)) ResultReal(result, key->m_alignment >> 8);
    return result;
}

VXRValue& GetAlignH(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (auto* key = KeyRead<CTextTrackKey>(self, argc, args)) ResultReal(result, key->m_alignment & 0xFF);
    return result;
}

VXRValue& SetAlignV(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    if (auto* key = KeyWrite<CTextTrackKey>(self, argc, args, v))
        key->m_alignment = ((INT32_RValue(v) & 0xFF) << 8) + (key->m_alignment & 0xFF);
    return result;
}

VXRValue& SetAlignH(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    if (auto* key = KeyWrite<CTextTrackKey>(self, argc, args, v))
        key->m_alignment = (key->m_alignment & ~0xFF) | (INT32_RValue(v) & 0xFF);
    return result;
}

// ---- Colour ----

constexpr int kColourShift[4] = {24, 0, 8, 16};  // array element to bit position: alpha, red, green, blue

// Shifts channel i down using kColourShift and scales it to 0..1; for example i = 1 on 0x000000FF
// gives red 1.0. i must be 0..3.
double ColourElement(uint32_t colour, int i)
{
    return static_cast<double>((colour >> kColourShift[i]) & 0xFFu) / 255.0;
}

VXRValue& GetColour(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    auto* key = AsKey<CColorTrackKey>(self);
    if (key == nullptr) return result;
    const int64_t index = SeqPropIndex(argc, args, 0);
    // Without an index, result is freed and replaced by a new 4-element array in alpha, red,
    // green, blue order.
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        CreateArray(&result, 4, ColourElement(key->m_colour, 0), ColourElement(key->m_colour, 1),
                    ColourElement(key->m_colour, 2), ColourElement(key->m_colour, 3));
        return result;
    }
    // An index outside 0..3 raises an error and leaves result as it was.
    if (index < 0 || index > 3) {
        VXError("trying to access index %d from an array with 4 elements", static_cast<int>(index));
        return result;
    }
    ResultReal(result, ColourElement(key->m_colour, static_cast<int>(index)));
    return result;
}

VXRValue& SetColour(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    auto* key = KeyWrite<CColorTrackKey>(self, argc, args, v);
    if (key == nullptr) return result;
    uint32_t colour = 0;
    // An array must hold exactly 4 values in alpha, red, green, blue order. Each is multiplied by
    // 255, truncated and masked to 8 bits, so [1, 0.5, 0, 0] gives alpha 255 and red 127 (0.5 ×
    // 255 = 127.5 truncated), which is 0xFF00007F.
    if (KIND_RValue(v) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = v->pArray;
        if (array == nullptr || array->length != 4 || array->m_Array == nullptr) {
            VXErrorC("Invalid array passed to color property");
            return result;
        }
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<uint32_t>(static_cast<int64_t>(REAL_RValue(&array->m_Array[i]) * 255.0)) & 0xFFu;
            colour |= byte << kColourShift[i];
        }
    } else {
        // Any non-array value is taken as the packed 32-bit colour itself.
        colour = static_cast<uint32_t>(INT32_RValue(v));
    }
    key->m_colour = colour;
    // As with the numeric setters, a plain colour detaches the curve.
    DropCurve(key);
    return result;
}

// ---- Curves of real and colour keys ----

template <typename C> VXRValue& GetKeyCurve(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    C* key = KeyRead<C>(self, argc, args);
    if (key == nullptr) return result;
    // The embedded curve is used only when both the flag is set and the pointer is non-null;
    // otherwise the ID is looked up, and ResultObjectOrNone receives the result of that lookup.
    if (key->m_hasEmbeddedCurve != 0 && key->m_pEmbeddedCurve != nullptr)
        ResultObjectOrNone(result, key->m_pEmbeddedCurve);
    else
        ResultObjectOrNone(result, g_AnimCurveManager.GetCurveFromID(key->m_curveID));
    return result;
}

template <typename C> VXRValue& SetKeyCurve(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    C* key = KeyWrite<C>(self, argc, args, v);
    if (key == nullptr) return result;
    CAnimCurve* curve = nullptr;
    // A curve object is taken directly. Any other object kind is refused without an ID lookup. A
    // non-object value is read as a curve ID.
    if (KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ANIMCURVE) {
        curve = static_cast<CAnimCurve*>(v->pObj);
    } else {
        curve = KIND_RValue(v) == VALUE_OBJECT ? nullptr : g_AnimCurveManager.GetCurveFromID(INT32_RValue(v));
        if (curve == nullptr) {
            VXErrorC("Invalid curve passed to curve property of keyframe channel");
            return result;
        }
    }
    // A curve whose id is -1 is embedded, so it is kept by pointer with the flag set. A curve with
    // a real ID is kept by ID alone, with the pointer cleared.
    const bool embed = curve->m_id == -1;
    key->m_hasEmbeddedCurve = embed ? 1 : 0;
    key->m_pEmbeddedCurve = embed ? curve : nullptr;
    key->m_curveID = curve->m_id;
    DeterminePotentialRoot(key, curve);
    return result;
}

// ---- Sequence keys ----

VXRValue& GetKeySequence(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (auto* key = KeyRead<CSequenceTrackKey>(self, argc, args))
        ResultObjectOrNone(result, g_SequenceManager.GetSequenceFromID(key->m_sequenceID));
    return result;
}

VXRValue& SetKeySequence(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    auto* key = KeyWrite<CSequenceTrackKey>(self, argc, args, v);
    if (key == nullptr) return result;
    CSequence* sequence = nullptr;
    // An object must be a sequence, and any other object is refused; a non-object value is read as
    // a sequence ID. Both paths meet at the same null check.
    if (KIND_RValue(v) == VALUE_OBJECT)
        sequence = v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(v->pObj) : nullptr;
    else
        sequence = g_SequenceManager.GetSequenceFromID(INT32_RValue(v));
    if (sequence == nullptr) {
        VXErrorC("Invalid sequence passed to sequence property of keyframe channel");
        return result;
    }
    // Only the ID is stored, matching how GetKeySequence resolves it.
    key->m_sequenceID = sequence->m_id;
    DeterminePotentialRoot(key, sequence);
    return result;
}

// ---- Broadcast messages ----

VXRValue& GetEvents(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    auto* key = AsKey<CMessageEventKey>(self);
    if (key == nullptr) return result;
    const int64_t index = SeqPropIndex(argc, args, 0);
    const auto count = static_cast<int64_t>(key->m_events.size());
    // An indexed read returns that one string. An index outside 0..count-1 raises an error and
    // leaves result unchanged.
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (index < 0 || index >= count)
            VXError("Trying to access entry %d in an array with %d elements", static_cast<int>(index), static_cast<int>(count));
        else
            ResultText(result, key->m_events[static_cast<size_t>(index)]);
        return result;
    }
    FREE_RValue(&result);
    CreateArray(&result, 0);
    for (const char* text : key->m_events) {
        RValue v;
        SetUndefined(&v);
        // A null entry comes out as an empty string, so the array gets one element per entry of
        // m_events. The temporary v is released after each add.
        VXCreateString(&v, text != nullptr ? text : "");
        AddRValueToArray(&result, &v);
        FREE_RValue(&v);
    }
    return result;
}

VXRValue& SetEvents(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    auto* key = AsKey<CMessageEventKey>(self);
    const RValue* v = SeqPropValue(argc, args);
    if (key == nullptr || v == nullptr) return result;
    // The index sits in argument 1 because argument 0 is the value.
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("Can't currently set an individual element of the events property");
        return result;
    }
    // A non-array value, or an array with no storage, is ignored without raising an error.
    if (KIND_RValue(v) != VALUE_ARRAY || v->pArray == nullptr) return result;
    const RefDynamicArrayOfRValue* array = v->pArray;
    if (array->length > 0 && array->m_Array == nullptr) {
        VXErrorC("Invalid array passed to events property");
        return result;
    }
    // The first pass checks every entry, so an array with any non-string leaves the old events
    // untouched; only then are the old strings replaced.
    for (int i = 0; i < array->length; ++i) {
        const RValue* e = &array->m_Array[i];
        if (KIND_RValue(e) != VALUE_STRING || StringText(e) == nullptr) {
            VXError("Entry %d in array passed to events property is not a string", i);
            return result;
        }
    }
    // m_events owns its strings, so each one is freed before the vector is cleared and refilled
    // with fresh copies.
    for (char*& text : key->m_events) FreeText(text);
    key->m_events.clear();
    for (int i = 0; i < array->length; ++i) key->m_events.push_back(CopyText(StringText(&array->m_Array[i])));
    return result;
}

VXRValue& GetChannel(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The cast to CTrackKeyBase succeeds for a track key of any data kind, so every kind shares
    // this accessor.
    if (auto* key = KeyRead<CTrackKeyBase>(self, argc, args)) ResultReal(result, key->m_channel);
    return result;
}

VXRValue& SetChannel(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    // Changing the channel does not reorder anything stored; ChannelsInOrder sorts again on every
    // read.
    if (auto* key = KeyWrite<CTrackKeyBase>(self, argc, args, v)) key->m_channel = INT32_RValue(v);
    return result;
}

}  // namespace

// For each data class, defines its prototype slot and a property table that always starts with
// "channel". It also defines that class's SetupObject, which registers the table under the script
// name and, by string-literal concatenation, the name plus "Prototype".
#define VX_KEY_FACE(Class, ClassName, ...)                                                               \
    namespace {                                                                                          \
    VXObjectBase* g_p##Class##Prototype = nullptr;                                                       \
    const PropListEntry k##Class##Props[] = {{"channel", GetChannel, SetChannel}, __VA_ARGS__};          \
    }                                                                                                    \
    void Class::SetupObject()                                                                            \
    {                                                                                                    \
        JS_SharedPrototypeObjectConstructor(this, &g_p##Class##Prototype, ClassName, ClassName "Prototype", \
                                            k##Class##Props, static_cast<int>(std::size(k##Class##Props))); \
    }

// Each use yields one script class. The colour kind lists both the "color" and "colour" spellings
// on the same accessors, and the real and colour kinds add "curve".
VX_KEY_FACE(CGraphicTrackKey, "SequenceGraphicKeyframeData", {"spriteIndex", VX_FIELD(CGraphicTrackKey, m_spriteIndex)})
VX_KEY_FACE(CAudioTrackKey, "SequenceAudioKeyframeData", {"soundIndex", VX_FIELD(CAudioTrackKey, m_soundIndex)},
            {"emitterIndex", VX_FIELD(CAudioTrackKey, m_emitterIndex)},
            {"playbackMode", VX_FIELD(CAudioTrackKey, m_playbackMode)})
VX_KEY_FACE(CRealTrackKey, "SequenceRealKeyframeData", {"value", VX_FIELD(CRealTrackKey, m_value)},
            {"curve", GetKeyCurve<CRealTrackKey>, SetKeyCurve<CRealTrackKey>})
VX_KEY_FACE(CColorTrackKey, "SequenceColourKeyframeData", {"color", GetColour, SetColour},
            {"colour", GetColour, SetColour}, {"curve", GetKeyCurve<CColorTrackKey>, SetKeyCurve<CColorTrackKey>})
VX_KEY_FACE(CBoolTrackKey, "SequenceBoolKeyframeData", {"value", VX_FIELD(CBoolTrackKey, m_value)})
VX_KEY_FACE(CStringTrackKey, "SequenceStringKeyframeData",
            {"value", GetKeyText<CStringTrackKey, &CStringTrackKey::m_pString>,
             SetKeyText<CStringTrackKey, &CStringTrackKey::m_pString>})
VX_KEY_FACE(CSequenceTrackKey, "SequenceSequenceKeyframeData", {"sequence", GetKeySequence, SetKeySequence})
VX_KEY_FACE(CSpriteFramesTrackKey, "SequenceSpriteFramesKeyframeData",
            {"imageIndex", VX_FIELD(CSpriteFramesTrackKey, m_imageIndex)})
VX_KEY_FACE(CInstanceTrackKey, "SequenceInstanceKeyframeData", {"objectIndex", VX_FIELD(CInstanceTrackKey, m_objectIndex)})
VX_KEY_FACE(CMessageEventKey, "SequenceMessageEventKeyframeData", {"events", GetEvents, SetEvents})
VX_KEY_FACE(CTextTrackKey, "SequenceTextKeyframeData",
            {"text", GetKeyText<CTextTrackKey, &CTextTrackKey::m_pText>, SetKeyText<CTextTrackKey, &CTextTrackKey::m_pText>},
            {"wrap", VX_FIELD(CTextTrackKey, m_wrap)}, {"alignmentV", GetAlignV, SetAlignV},
            {"alignmentH", GetAlignH, SetAlignH}, {"fontIndex", VX_FIELD(CTextTrackKey, m_fontIndex)})
VX_KEY_FACE(CParticleTrackKey, "SequenceParticleKeyframeData",
            {"particleSystemIndex", VX_FIELD(CParticleTrackKey, m_particleSystemIndex)})
#undef VX_KEY_FACE
#undef VX_FIELD

namespace {
// The base class gets its own prototype slot and a table holding only "channel".
VXObjectBase* g_pTrackKeyBasePrototype = nullptr;
const PropListEntry kTrackKeyBaseProps[] = {{"channel", GetChannel, SetChannel}};
}  // namespace

// Only the moment kind uses the base class's face; the function it calls goes in "event".
void CTrackKeyBase::SetupObject()
{
    JS_SharedPrototypeObjectConstructor(this, &g_pTrackKeyBasePrototype, "SequenceKeyframeData",
                                        "SequenceKeyframeDataPrototype", kTrackKeyBaseProps,
                                        static_cast<int>(std::size(kTrackKeyBaseProps)));
    // "event" is added on each object itself with a starting value of -1, outside the shared
    // property table.
    Add("event", -1.0);
}

CKeyframeBase::CKeyframeBase()
{
    // This kind is what AsKeyframe checks through SeqAs before any keyframe property accessor does
    // its work.
    m_kind = OBJECT_KIND_KEYFRAME;
    JS_SharedPrototypeObjectConstructor(this, &g_pKeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                                        kKeyframeProps, static_cast<int>(std::size(kKeyframeProps)));
}

void JS_KeyframeStoreObjectConstructor(IKeyframeStore* store)
{
    // Stores get a generic object rather than a shared prototype; afterwards they receive their
    // class name and a single "keyframes" property with its getter and setter.
    RValue self = ObjectRValue(store);
    JS_GenericObjectConstructor(self, nullptr, nullptr, 0, nullptr);
    store->m_class = "SequenceKeyframeStore";
    store->SetProperty("keyframes", false, GetStoreKeyframes, SetStoreKeyframes, 0);
}
