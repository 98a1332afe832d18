// The script faces of sequences ("Sequence") and of the instances that play them
// ("SequenceInstance").
#include <iterator>
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "script/event_data.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc_collect.h"
#include "value/struct_builtins.h"

namespace {

// Passed by address to JS_SharedPrototypeObjectConstructor for every Sequence, so all sequences
// use this one slot; the instance slot below works the same way for SequenceInstance.
VXObjectBase* g_pSequencePrototype = nullptr;
VXObjectBase* g_pSequenceInstancePrototype = nullptr;

// Both casts return null when self is not of the matching object kind, and every accessor below
// then does nothing.
CSequence* AsSequence(CInstance* self)
{
    return SeqAs<CSequence, OBJECT_KIND_SEQUENCE>(self);
}
CSequenceInstance* AsInstance(CInstance* self)
{
    return SeqAs<CSequenceInstance, OBJECT_KIND_SEQUENCE_INSTANCE>(self);
}

// The value of a scalar write, or null when there is none or the write is indexed (raised).
const RValue* ScalarWrite(int argc, VXRValue** args)
{
    const RValue* value = SeqPropValue(argc, args);
    if (value == nullptr || SeqRefuseIndex(argc, args, 1)) return nullptr;
    return value;
}

// ---- Sequence ----

template <typename F, F CSequence::*Field>
VXRValue& GetSeqNumber(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The field is read through a member pointer chosen by the template, so one body serves every
    // numeric property in the table.
    if (CSequence* s = SeqScalarRead<CSequence, OBJECT_KIND_SEQUENCE>(self, argc, args))
        ResultReal(result, static_cast<double>(s->*Field));
    return result;
}

VXRValue& GetSeqName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    // Getters look for an index at argument 0; an indexed read raises and leaves result as it was.
    if (s != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultText(result, s->m_pName);
    return result;
}

VXRValue& SetSeqName(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    // Writes only when self is a sequence and the write is a plain, unindexed value.
    if (const RValue* v = ScalarWrite(argc, args); s != nullptr && v != nullptr) s->SetName(VXGetString(v, 0));
    return result;
}

// A mode outside 0..max (negatives too) is refused with a console line naming the property.
template <int32_t CSequence::*Field, uint32_t Max>
VXRValue& SetSeqMode(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    const RValue* v = ScalarWrite(argc, args);
    if (s == nullptr || v == nullptr) return result;
    const int32_t mode = INT32_RValue(v);
    // The unsigned cast sends negatives far above Max, so one comparison refuses both ends; -1
    // becomes 4294967295, above 2 for loopmode.
    if (static_cast<uint32_t>(mode) > Max) {
        // The property name is picked by comparing member pointers, so any field other than
        // m_loopmode is named playbackSpeedType.
        dbg_csol->Output("Trying to set %s property of sequence to out-of-bounds value %f\n",
                         Field == &CSequence::m_loopmode ? "loopmode" : "playbackSpeedType", REAL_RValue(v));
        return result;
    }
    s->*Field = mode;
    return result;
}

// ZeroBelow clamps only negatives and lets NaN through, while ZeroUnlessPositive also maps NaN and
// zero to 0, since !(f > 0) holds for both.
enum class Floor { None, ZeroBelow, ZeroUnlessPositive };

template <float CSequence::*Field, Floor Rule>
VXRValue& SetSeqFloat(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    const RValue* v = ScalarWrite(argc, args);
    if (s == nullptr || v == nullptr) return result;
    auto f = static_cast<float>(REAL_RValue(v));
    if (Rule == Floor::ZeroBelow && f < 0.0f) f = 0.0f;
    if (Rule == Floor::ZeroUnlessPositive && !(f > 0.0f)) f = 0.0f;
    s->*Field = f;
    return result;
}

template <typename Store, Store* CSequence::*Field>
VXRValue& GetSeqStore(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    // Always reads the whole list; an index is refused instead of being served.
    if (s != nullptr && !SeqRefuseIndex(argc, args, 0)) ReadKeyframes(result, s->*Field, ARRAY_INDEX_NO_INDEX);
    return result;
}

template <typename Store, Store* CSequence::*Field>
VXRValue& SetSeqStore(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequence* s = AsSequence(self);
    if (s == nullptr) return result;
    // The index check comes before the null-store check, so an indexed write reports the keyframes
    // message even on a sequence with no store.
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("Can't currently set an individual element of the keyframes property");
        return result;
    }
    if (s->*Field == nullptr) {
        VXErrorC("Sequence data is corrupted");
        return result;
    }
    // The sequence is passed as owner, so WriteKeyframes links it to the store after rebuilding.
    WriteKeyframes(s, s->*Field, argc, args);
    return result;
}

VXRValue& GetSeqTracks(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The track list is walked afresh on every read, so it always shows the current links.
    if (CSequence* s = AsSequence(self)) ResultObjectList(result, TrackListObjects(s->m_pTracksHead), SeqPropIndex(argc, args, 0));
    return result;
}

VXRValue& SetSeqTracks(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // A null parent makes WriteTrackList act on the sequence's own track list.
    if (CSequence* s = AsSequence(self)) WriteTrackList(s, nullptr, argc, args);
    return result;
}

using MsgStore = CKeyFrameStore<CMessageEventKey*>;
using MomentStore = CKeyFrameStore<CMomentEventKey*>;

// Each entry gives a property name, its getter and its setter; loopmode accepts 0 to 2 and
// playbackSpeedType 0 to 1.
const PropListEntry kSequenceProps[] = {
    {"name", GetSeqName, SetSeqName},
    {"loopmode", GetSeqNumber<int32_t, &CSequence::m_loopmode>, SetSeqMode<&CSequence::m_loopmode, 2>},
    {"playbackSpeed", GetSeqNumber<float, &CSequence::m_playbackSpeed>,
     SetSeqFloat<&CSequence::m_playbackSpeed, Floor::None>},
    {"playbackSpeedType", GetSeqNumber<int32_t, &CSequence::m_playbackSpeedType>,
     SetSeqMode<&CSequence::m_playbackSpeedType, 1>},
    {"length", GetSeqNumber<float, &CSequence::m_length>, SetSeqFloat<&CSequence::m_length, Floor::ZeroBelow>},
    {"xorigin", GetSeqNumber<float, &CSequence::m_xorigin>, SetSeqFloat<&CSequence::m_xorigin, Floor::None>},
    {"yorigin", GetSeqNumber<float, &CSequence::m_yorigin>, SetSeqFloat<&CSequence::m_yorigin, Floor::None>},
    {"volume", GetSeqNumber<float, &CSequence::m_volume>, SetSeqFloat<&CSequence::m_volume, Floor::ZeroUnlessPositive>},
    {"messageEventKeyframes", GetSeqStore<MsgStore, &CSequence::m_pMessageEventKeyframes>,
     SetSeqStore<MsgStore, &CSequence::m_pMessageEventKeyframes>},
    {"momentKeyframes", GetSeqStore<MomentStore, &CSequence::m_pMomentsKeyframes>,
     SetSeqStore<MomentStore, &CSequence::m_pMomentsKeyframes>},
    {"tracks", GetSeqTracks, SetSeqTracks},
};

// Each of these names is added to every new sequence with the value -1 by
// JS_SequenceObjectConstructor.
constexpr const char* kEventVariables[] = {"event_create",     "event_destroy",  "event_clean_up",     "event_step",
                                           "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

// ---- Sequence instance ----

template <typename F, F CSequenceInstance::*Field>
VXRValue& GetInstNumber(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (auto* inst = SeqScalarRead<CSequenceInstance, OBJECT_KIND_SEQUENCE_INSTANCE>(self, argc, args))
        ResultReal(result, static_cast<double>(inst->*Field));
    return result;
}

VXRValue& GetInstSequence(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    if (inst == nullptr || SeqRefuseIndex(argc, args, 0)) return result;
    // When no sequence has the stored id, the stored index itself comes back as a number instead
    // of an object.
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(inst->m_sequenceIndex))
        ResultObjectOrNone(result, s);
    else
        ResultReal(result, inst->m_sequenceIndex);
    return result;
}

VXRValue& SetInstSequence(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    const RValue* v = ScalarWrite(argc, args);
    if (inst == nullptr || v == nullptr) return result;
    CSequence* sequence = nullptr;
    // An object value must be a sequence; any other value is taken as a numeric sequence id. Each
    // failure only writes a console line and leaves the instance unchanged.
    if (KIND_RValue(v) == VALUE_OBJECT) {
        if (v->pObj == nullptr) {
            dbg_csol->Write("sequence property - invalid sequence specified\n");
            return result;
        }
        if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
            dbg_csol->Write("sequence property - specified object is not a sequence\n");
            return result;
        }
        sequence = static_cast<CSequence*>(v->pObj);
    } else {
        sequence = g_SequenceManager.GetSequenceFromID(INT32_RValue(v));
        if (sequence == nullptr) {
            dbg_csol->Write("sequence property - specified sequence does not exist\n");
            return result;
        }
    }
    // Only the id is stored, so later reads look the sequence up again through g_SequenceManager.
    inst->m_sequenceIndex = sequence->m_id;
    DeterminePotentialRoot(inst, sequence);
    // An object has no integer form: its sequence's id stands for it.
    dbg_csol->Output("setting sequence ID %d!!!\n", KIND_RValue(v) == VALUE_OBJECT ? sequence->m_id : INT32_RValue(v));
    return result;
}

VXRValue& SetInstHead(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    const RValue* v = ScalarWrite(argc, args);
    if (inst == nullptr || v == nullptr) return result;
    // Clamped to 0 to the current sequence's length: with length 60, 75 becomes 60 and -3 becomes
    // 0. Without a sequence only the lower bound applies.
    auto head = static_cast<float>(REAL_RValue(v));
    if (head < 0.0f) head = 0.0f;
    if (const CSequence* s = g_SequenceManager.GetSequenceFromID(inst->m_sequenceIndex); s != nullptr && head > s->m_length)
        head = s->m_length;
    // Both positions get the same value, so the last head position matches the new one.
    inst->m_headPosition = inst->m_lastHeadPosition = head;
    return result;
}

VXRValue& SetInstDirection(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    const RValue* v = ScalarWrite(argc, args);
    if (inst == nullptr || v == nullptr) return result;
    // Only the sign counts: 5 stores 1 and -0.2 stores -1, while 0 or NaN leaves the direction
    // unchanged.
    const double d = REAL_RValue(v);
    if (d > 0.0) inst->m_headDirection = 1.0f;
    if (d < 0.0) inst->m_headDirection = -1.0f;
    return result;
}

template <float CSequenceInstance::*Field, bool FloorAtZero>
VXRValue& SetInstFloat(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    const RValue* v = ScalarWrite(argc, args);
    if (inst == nullptr || v == nullptr) return result;
    const auto f = static_cast<float>(REAL_RValue(v));
    // With FloorAtZero, zero, negatives and NaN become 0; volume uses it, speedScale does not, so
    // speedScale accepts negatives.
    inst->*Field = FloorAtZero && !(f > 0.0f) ? 0.0f : f;
    return result;
}

VXRValue& GetInstActiveTracks(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    if (inst == nullptr) return result;
    std::vector<VXObjectBase*> nodes;
    // The active-track chain is copied on every read; an index returns only that node.
    for (TrackEvalNode* n = inst->m_pActiveTracks; n != nullptr; n = n->m_pNext) nodes.push_back(n);
    ResultObjectList(result, nodes, SeqPropIndex(argc, args, 0));
    return result;
}

// Matches a layer element of sequence type whose instance index equals this instance's id.
bool PlaysInstance(const CLayerElementBase* e, const CSequenceInstance* inst)
{
    return e != nullptr && e->m_type == eLayerElementType_Sequence &&
           static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == inst->m_id;
}

// m_elementID acts as a cache: it is reused while it still names an element playing this instance,
// and otherwise rebuilt by scanning every element of every layer in Run_Room, with -1 stored when
// nothing matches or no room is running.
int32_t FindElementID(CSequenceInstance* inst)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return inst->m_elementID = -1;
    if (inst->m_elementID != -1 && PlaysInstance(CLayerManager::GetElementFromID(room, inst->m_elementID, nullptr), inst))
        return inst->m_elementID;
    for (const CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (PlaysInstance(e, inst)) return inst->m_elementID = e->m_id;
    return inst->m_elementID = -1;
}

VXRValue& GetInstElementID(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CSequenceInstance* inst = AsInstance(self);
    if (inst != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultReal(result, FindElementID(inst));
    return result;
}

// The template argument is the address of a global, so the read returns that global's value at
// call time; self only has to be a sequence instance.
template <int32_t* Map> VXRValue& GetMapId(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (AsInstance(self) != nullptr && !SeqRefuseIndex(argc, args, 0)) ResultReal(result, *Map);
    return result;
}

// Entries with a null setter are read-only from script.
const PropListEntry kInstanceProps[] = {
    {"sequence", GetInstSequence, SetInstSequence},
    {"headPosition", GetInstNumber<float, &CSequenceInstance::m_headPosition>, SetInstHead},
    {"headDirection", GetInstNumber<float, &CSequenceInstance::m_headDirection>, SetInstDirection},
    {"speedScale", GetInstNumber<float, &CSequenceInstance::m_speedScale>,
     SetInstFloat<&CSequenceInstance::m_speedScale, false>},
    {"volume", GetInstNumber<float, &CSequenceInstance::m_volume>, SetInstFloat<&CSequenceInstance::m_volume, true>},
    {"paused", GetInstNumber<bool, &CSequenceInstance::m_paused>, nullptr},
    {"finished", GetInstNumber<bool, &CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", GetInstActiveTracks, nullptr},
    {"elementID", GetInstElementID, nullptr},
    {"async_load", GetMapId<&g_HTTP_AsyncLoad>, nullptr},
    {"event_data", GetMapId<&g_Generic_EventData>, nullptr},
};

}  // namespace

void JS_SequenceObjectConstructor(CSequence* sequence)
{
    JS_SharedPrototypeObjectConstructor(sequence, &g_pSequencePrototype, "Sequence", "SequencePrototype", kSequenceProps,
                                        static_cast<int>(std::size(kSequenceProps)));
    // The event names are added after the prototype is attached, so each sequence carries them as
    // its own values.
    for (const char* name : kEventVariables) sequence->Add(name, -1.0);
}

void JS_SequenceInstanceObjectConstructor(CSequenceInstance* instance)
{
    JS_SharedPrototypeObjectConstructor(instance, &g_pSequenceInstancePrototype, "SequenceInstance",
                                        "SequenceInstancePrototype", kInstanceProps,
                                        static_cast<int>(std::size(kInstanceProps)));
}
