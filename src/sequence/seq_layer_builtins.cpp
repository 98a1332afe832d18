// Sequence elements on layers: placing, moving and playing them from scripts.
#include <algorithm>
#include <cmath>

#include "room/layer_builtin_args.h"
#include "script/result.h"
#include "sequence/seq_layer_builtins.h"
#include "sequence/seq_player.h"
#include "value/vx_rvalue.h"

using namespace layerargs;

namespace {

// Change bits that the setters below OR into an element's m_dirtyflags; x and y share
// kChangedPosition, and the two scale setters share kChangedScale.
constexpr uint32_t kChangedPosition = 0x4000;
constexpr uint32_t kChangedAngle = 0x100;
constexpr uint32_t kChangedScale = 0x8000;
constexpr uint32_t kChangedHead = 0x4000000;

// Reads args[0] as an element of the target room through ElementOf, asking for
// eLayerElementType_Sequence; every caller treats a null return as no usable element.
CLayerSequenceElement* SequenceElement(const RValue* args)
{
    return ElementOf<CLayerSequenceElement>(CLayerManager::GetTargetRoomObj(), args, 0, eLayerElementType_Sequence);
}

// Null in, null out; otherwise the instance is looked up by the element's m_instanceIndex, and
// that lookup can itself give null, so callers test the instance rather than the element.
CSequenceInstance* InstanceOf(const CLayerSequenceElement* e)
{
    return e != nullptr ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

// The kind is set before pObj is stored, so the result carries the object under VALUE_OBJECT.
void ObjectResult(RValue& result, VXObjectBase* object)
{
    SetResult(result, VALUE_OBJECT, 0);
    result.pObj = object;
}

// A transform setter: the field and its change bit, or a console line for a wrong element.
template <float CLayerSequenceElement::*Field, uint32_t Bit>
void TransformSetter(RValue& result, int argc, RValue* args, const char* name, const char* complaint)
{
    // The result stays -1 on success too: these setters never report the value they wrote.
    SetResultReal(result, -1.0);
    // Two arguments are needed, the element id and the new value; with any other count nothing is
    // read.
    if (!CountIs(argc, 2, name)) return;
    CLayerSequenceElement* e = SequenceElement(args);
    if (e == nullptr) {
        Console(complaint);
        return;
    }
    // The value goes through the member pointer of the instantiation, so one body serves x, y,
    // angle and both scales.
    e->*Field = VXGetFloat(args, 1);
    // ORing keeps bits already pending on the element, so setting x and then the angle leaves both
    // kChangedPosition and kChangedAngle set.
    e->m_dirtyflags |= Bit;
}

// A getter's element and instance: the default result stays unless they exist.
CLayerSequenceElement* GetterElement(RValue& result, double fallback, int argc, RValue* args, const char* name)
{
    // A wrong argument count leaves -1 whatever the fallback; only after the count passes does the
    // result become the fallback, which the getter then overwrites if the element exists.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, name)) return nullptr;
    SetResultReal(result, fallback);
    return SequenceElement(args);
}

// Shared head of the playback built-ins: result -1, argument count checked, then the element and
// its instance. The element is written to *element whenever the count passes, even when the
// instance comes back null.
CSequenceInstance* PlaybackInstance(RValue& result, int argc, RValue* args, int count, const char* name,
                                    CLayerSequenceElement** element = nullptr)
{
    SetResultReal(result, -1.0);
    if (!CountIs(argc, count, name)) return nullptr;
    CLayerSequenceElement* e = SequenceElement(args);
    if (element != nullptr) *element = e;
    return InstanceOf(e);
}

}  // namespace

// Strings are looked up by name; objects count only when their kind is OBJECT_KIND_SEQUENCE; any
// other kind, reals included, is converted to an int32 and looked up as a sequence id.
CSequence* GetSequenceFromRValue(const RValue* value)
{
    if (value == nullptr) return nullptr;
    switch (KIND_RValue(value)) {
    case VALUE_STRING: return g_SequenceManager.GetSequenceFromName(VXGetString(value, 0));
    case VALUE_OBJECT:
        if (value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_SEQUENCE) return static_cast<CSequence*>(value->pObj);
        return nullptr;
    default: return g_SequenceManager.GetSequenceFromID(VXGetInt32(value, 0));
    }
}

// Arguments are layer, x, y and sequence. Both lookups happen before an element is taken from the
// layer manager, so a bad layer or sequence allocates nothing and leaves -1.
void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 4, "layer_sequence_create")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        VXErrorC("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CSequence* sequence = GetSequenceFromRValue(&args[3]);
    if (sequence == nullptr) {
        VXErrorC("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_x = static_cast<float>(VXGetReal(args, 1));
    e->m_y = static_cast<float>(VXGetReal(args, 2));
    e->m_sequenceIndex = sequence->m_id;
    // The result is whatever PlaceNewElement returns for the placed element.
    SetResultReal(result, PlaceNewElement(room, layer, e));
}

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays 0 unless the id names an element on that very layer and of sequence type; an id naming
    // another kind of element also gives 0.
    SetResultReal(result, 0.0);
    if (!CountIs(argc, 2, "layer_sequence_exists")) return;
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer == nullptr) return;
    const CLayerElementBase* e = CLayerManager::GetElementFromID(layer, VXGetInt32(args, 1));
    if (e != nullptr && e->m_type == eLayerElementType_Sequence) SetResultReal(result, 1.0);
}

void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, "layer_sequence_destroy")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    // The instance is found and passed to HandleInstanceEvent while the element still exists,
    // before RemoveElement takes it out by the same id.
    if (CSequenceInstance* instance = InstanceOf(SequenceElement(args))) HandleInstanceEvent(instance, 1, 0);
    CLayerManager::RemoveElement(room, VXGetInt32(args, 0), true, false);
}

// Each of these five wrappers picks only the field, its change bit and the text of its messages;
// all the work is done in TransformSetter.
void F_LayerSequenceX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TransformSetter<&CLayerSequenceElement::m_x, kChangedPosition>(
        r, argc, args, "layer_sequence_x", "layer_sequence_x() - invalid sequence element specified");
}
void F_LayerSequenceY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TransformSetter<&CLayerSequenceElement::m_y, kChangedPosition>(
        r, argc, args, "layer_sequence_y", "layer_sequence_y() - invalid sequence element specified");
}
void F_LayerSequenceAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TransformSetter<&CLayerSequenceElement::m_imageAngle, kChangedAngle>(
        r, argc, args, "layer_sequence_angle", "layer_sequence_angle() - invalid sequence element specified");
}
void F_LayerSequenceXScale(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TransformSetter<&CLayerSequenceElement::m_imageScaleX, kChangedScale>(
        r, argc, args, "layer_sequence_xscale", "layer_sequence_xscale() - invalid sequence element specified");
}
void F_LayerSequenceYScale(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TransformSetter<&CLayerSequenceElement::m_imageScaleY, kChangedScale>(
        r, argc, args, "layer_sequence_yscale", "layer_sequence_yscale() - invalid sequence element specified");
}

void F_LayerSequenceHeadPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerSequenceElement* e = nullptr;
    // PlaybackInstance fills e, and e cannot be null once an instance came back, since the
    // instance was found through it.
    CSequenceInstance* instance = PlaybackInstance(result, argc, args, 2, "layer_sequence_headpos", &e);
    if (instance == nullptr) return;
    const CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    float position = VXGetFloat(args, 1);
    // NaN and negatives become 0, then the sequence length caps the value: with a length of 60, 75
    // becomes 60 and -3 becomes 0. Without a known sequence only the lower bound applies.
    position = std::isnan(position) ? 0.0f : std::max(position, 0.0f);
    if (sequence != nullptr) position = std::min(position, sequence->m_length);
    // Nothing is marked when both head fields already hold the value, so repeating the same
    // position does not raise kChangedHead again.
    if (instance->m_headPosition == position && instance->m_lastHeadPosition == position) return;
    instance->m_headPosition = instance->m_lastHeadPosition = position;
    // Evaluated at the new place even while paused or finished.
    e->m_dirtyflags |= kChangedHead;
}

void F_LayerSequenceHeadDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* instance = PlaybackInstance(result, argc, args, 2, "layer_sequence_headdir");
    if (instance == nullptr) return;
    const float d = VXGetFloat(args, 1);
    // Only the sign is kept: 0.25 gives 1, -3 gives -1, and 0 or NaN leave the direction as it
    // was.
    if (d > 0.0f) instance->m_headDirection = 1.0f;
    else if (d < 0.0f) instance->m_headDirection = -1.0f;
}

void F_LayerSequenceSpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The scale is stored as given, with no clamp; zero and negative values pass through.
    if (CSequenceInstance* instance = PlaybackInstance(result, argc, args, 2, "layer_sequence_speedscale"))
        instance->m_speedScale = VXGetFloat(args, 1);
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* instance = PlaybackInstance(result, argc, args, 1, "layer_sequence_pause")) instance->Pause();
}

void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* instance = PlaybackInstance(result, argc, args, 1, "layer_sequence_play");
    if (instance == nullptr) return;
    instance->Play();
    // Replaying a finished instance rewinds it to the end it starts from: forward to 0, backward
    // to length minus one, so a reversed sequence of length 60 restarts at 59. Unfinished
    // instances keep their head.
    if (!instance->m_finished) return;
    if (instance->m_headDirection < 0.0f) {
        // If the sequence cannot be found the head stays put, but m_finished is still cleared
        // below.
        if (const CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex))
            instance->m_headPosition = instance->m_lastHeadPosition = sequence->m_length - 1.0f;
    } else {
        instance->m_headPosition = instance->m_lastHeadPosition = 0.0f;
    }
    instance->m_finished = false;
}

// Element getters report -1 for a wrong count or a missing element, else the field as a real.
#define VX_SEQ_ELEMENT_GETTER(native, name, field)                                                  \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                     \
    {                                                                                              \
        if (const CLayerSequenceElement* e = GetterElement(result, -1.0, argc, args, name))        \
            SetResultReal(result, e->field);                                                        \
    }
// Instance getters: fallback is the result when the element or instance is missing, -1 still
// covers a wrong count; value is an expression on i, evaluated only when the instance exists.
#define VX_SEQ_INSTANCE_GETTER(native, name, fallback, value)                                         \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                       \
    {                                                                                                \
        if (const CSequenceInstance* i = InstanceOf(GetterElement(result, fallback, argc, args, name))) \
            SetResultReal(result, value);                                                             \
    }

// The head-direction getter falls back to 1.0 rather than -1 when no instance is found, so a
// missing instance reports the forward value.
VX_SEQ_ELEMENT_GETTER(F_LayerSequenceGetX, "layer_sequence_get_x", m_x)
VX_SEQ_ELEMENT_GETTER(F_LayerSequenceGetY, "layer_sequence_get_y", m_y)
VX_SEQ_ELEMENT_GETTER(F_LayerSequenceGetAngle, "layer_sequence_get_angle", m_imageAngle)
VX_SEQ_ELEMENT_GETTER(F_LayerSequenceGetXScale, "layer_sequence_get_xscale", m_imageScaleX)
VX_SEQ_ELEMENT_GETTER(F_LayerSequenceGetYScale, "layer_sequence_get_yscale", m_imageScaleY)
VX_SEQ_INSTANCE_GETTER(F_LayerSequenceGetHeadPos, "layer_sequence_get_headpos", -1.0, i->m_headPosition)
VX_SEQ_INSTANCE_GETTER(F_LayerSequenceGetHeadDir, "layer_sequence_get_headdir", 1.0, i->m_headDirection)
VX_SEQ_INSTANCE_GETTER(F_LayerSequenceGetSpeedScale, "layer_sequence_get_speedscale", -1.0, i->m_speedScale)
VX_SEQ_INSTANCE_GETTER(F_LayerSequenceIsPaused, "layer_sequence_is_paused", -1.0, i->m_paused ? 1.0 : 0.0)
VX_SEQ_INSTANCE_GETTER(F_LayerSequenceIsFinished, "layer_sequence_is_finished", -1.0, i->m_finished ? 1.0 : 0.0)

#undef VX_SEQ_ELEMENT_GETTER
#undef VX_SEQ_INSTANCE_GETTER

void F_LayerSequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // -1 unless element, instance and its sequence all resolve; then the sequence's m_length.
    const CSequenceInstance* i = InstanceOf(GetterElement(result, -1.0, argc, args, "layer_sequence_get_length"));
    if (const CSequence* s = i != nullptr ? g_SequenceManager.GetSequenceFromID(i->m_sequenceIndex) : nullptr)
        SetResultReal(result, s->m_length);
}

void F_LayerSequenceGetSequence(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSequenceInstance* i = InstanceOf(GetterElement(result, -1.0, argc, args, "layer_sequence_get_sequence"));
    // The sequence object itself is returned through ObjectResult, not its id.
    if (CSequence* s = i != nullptr ? g_SequenceManager.GetSequenceFromID(i->m_sequenceIndex) : nullptr)
        ObjectResult(result, s);
}

void F_LayerSequenceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // -1 when nothing is found; otherwise the instance as an object value.
    if (CSequenceInstance* i = InstanceOf(GetterElement(result, -1.0, argc, args, "layer_sequence_get_instance")))
        ObjectResult(result, i);
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // False for a wrong argument count or when there is no target room.
    SetResultBool(result, false);
    if (!CountIs(argc, 1, "sequence_instance_exists")) return;
    const int index = VXGetInt32(args, 0);
    const CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    // Every layer and every element on it are walked in list order; the first sequence element
    // whose m_sequenceIndex equals the argument ends the search with true.
    for (const CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_type == eLayerElementType_Sequence &&
                static_cast<const CLayerSequenceElement*>(e)->m_sequenceIndex == index) {
                SetResultBool(result, true);
                return;
            }
}
