/*
 * Script functions for time sources: each resolves an id to a source in the trees, checks that the
 * source is of a kind the call allows, and forwards to the source's methods, while the natives
 * read script arguments and turn the handle functions' results into script values. Find searches
 * only the global and game trees and treats a source marked for destruction as gone, so call_later
 * sources are reached only through CallCancel. Removal always goes through RemoveSource, which
 * leaves a source whose callback is running to the check pass. Getters answer -1 for a missing or
 * built-in source, which the natives show as undefined or as an unsigned number.
 */
#include "runner/time_source_builtins.h"

#include <limits>

#include "platform/console.h"
#include "platform/error_raise.h"
#include "runner/time_source.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"

namespace {

// Shared by Find and CallCancel for an id that no reachable source has.
void ReportMissing(int32_t id)
{
    dbg_csol->Output("Error: Index %d does not correspond to an existing time source\n", id);
}

// A source reachable by scripts: under the global source or the game source and not marked for
// destruction; null (and the index message when report) otherwise.
CTimeSource* Find(int32_t id, bool report = true)
{
    // The hidden call_later parent is never searched here, so its sources look missing to every
    // caller of Find.
    CTimeSource* source = g_GlobalTimeSource.FindSourceWithId(id);
    if (source == nullptr) source = g_GameTimeSource.FindSourceWithId(id);
    // While a source is marked, scripts see it as already destroyed, even though the check pass
    // has not yet removed it.
    if (source != nullptr && source->GetDestroyingSource() != nullptr) source = nullptr;
    if (source == nullptr && report) ReportMissing(id);
    return source;
}

bool IsScriptSource(const CTimeSource* s)
{
    // The roots are plain or stateful; only AddChild makes configurable and self-destructing
    // sources, so this comparison selects both kinds.
    return s->GetType() >= TIME_SOURCE_TYPE_CONFIGURABLE;
}

// The configurable source of id for the calls only script sources allow: null after the index
// message for a missing one, or after refusal (when given) for a root.
CConfigurableTimeSource* FindConfigurable(int32_t id, const char* refusal)
{
    CTimeSource* source = Find(id);
    if (source == nullptr) return nullptr;
    // Every caller in this file passes a refusal, so a root always gets a message; a missing id
    // was already reported by Find.
    if (!IsScriptSource(source)) {
        if (refusal != nullptr) dbg_csol->Output("%s", refusal);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

// The stateful source of id for start, pause and resume (the game source and script sources).
CStatefulTimeSource* FindStateful(int32_t id)
{
    CTimeSource* source = Find(id);
    if (source == nullptr) return nullptr;
    // Of the searched roots, only the global source (id 0) is plain; the game source is stateful
    // and passes.
    if (source->GetType() == TIME_SOURCE_TYPE_PLAIN) {
        dbg_csol->Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// A script source's value by getter, or -1 for anything else, without a message for a root.
template <typename T, typename Get> T ScriptSourceValue(int32_t id, Get get)
{
    CTimeSource* source = Find(id);
    // A root yields -1 silently, but a missing id has still printed the index message inside Find.
    if (source == nullptr || !IsScriptSource(source)) return T(-1);
    return get(*static_cast<CConfigurableTimeSource*>(source));
}

// Removes a source: one whose callback runs is only marked, the check pass removes it after.
void RemoveSource(CConfigurableTimeSource* source)
{
    // Deleting a locked source would free it while its own callback runs; the non-recursive mark
    // makes the check pass remove it after the callback returns. A configurable source always has
    // a parent, so GetParent is not null here.
    if (source->IsLocked()) source->MarkForDestruction(false);
    else source->GetParent()->RemoveChild(source);
}

void SetUndefinedResult(RValue& result)
{
    SetResult(result, VALUE_UNDEFINED, 0);
}

// -1 reads as undefined.
void SetRealOrUndefined(RValue& result, double value)
{
    // The getters' error value -1 becomes undefined; any other value is returned as a real.
    if (value == -1.0) SetUndefinedResult(result);
    else SetResultReal(result, value);
}

// -1 reads as 4294967295, the error value as an unsigned 32-bit number.
void SetUnsignedResult(RValue& result, int32_t value)
{
    // For example, frame units (1) give 1, while the error value -1 gives 4294967295.
    SetResultReal(result, static_cast<double>(static_cast<uint32_t>(value)));
}

// The optional arguments of create and reconfigure: the argument array, repetitions and expiry.
struct OptionalArgs {
    // These defaults match the source's own member defaults: no argument array, one repetition,
    // and expiry after the period.
    const RValue* array = nullptr;
    int64_t repetitions = 1;
    int32_t expiry = TIME_SOURCE_EXPIRY_AFTER;
};

// Arguments 0 to 3 are required; with argc 5 only the array is read, and the repetitions and
// expiry keep their defaults. The array pointer aliases args and is valid only during the call.
OptionalArgs ReadOptional(int argc, RValue* args)
{
    OptionalArgs o;
    if (argc >= 5) o.array = &args[4];
    if (argc >= 6) o.repetitions = VXGetInt64(args, 5);
    if (argc >= 7) o.expiry = VXGetInt32(args, 6);
    return o;
}

}  // namespace

// ---- Handle functions ----

int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiry)
{
    // The parent must be reachable by Find, so the call_later parent or a marked source gives -1
    // after the index message.
    CTimeSource* owner = Find(parent);
    if (owner == nullptr) return -1;
    // A null result means Validate rejected the arguments and has already raised its error; this
    // second message only adds context.
    CTimeSource* source = owner->AddChild(period, units, callback, args, repetitions, expiry);
    if (source == nullptr) {
        dbg_csol->Output("Error: Failed to create the time source\n");
        return -1;
    }
    return source->GetId();
}

void TimeSource_Destroy(int32_t id)
{
    CTimeSource* source = Find(id);
    if (source == nullptr) return;
    if (!IsScriptSource(source)) {
        dbg_csol->Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // Only a leaf can be removed this way; a whole subtree needs TimeSource_DestroyTree.
    if (source->GetNumChildren() > 0) {
        dbg_csol->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                         id);
        return;
    }
    RemoveSource(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_DestroyTree(int32_t id)
{
    CTimeSource* source = Find(id);
    if (source == nullptr) return;
    // If any source in the subtree is running its callback, everything is marked for the check
    // pass to remove, since roots cannot be marked. Otherwise a root's Destroy on itself deletes
    // all its children and keeps the root, and a script source is removed with its subtree by its
    // parent.
    if (source->FindLockedSource() != nullptr) source->MarkForDestruction(true);
    else if (!IsScriptSource(source)) source->Destroy(source);
    else static_cast<CConfigurableTimeSource*>(source)->GetParent()->Destroy(source);
}

void TimeSource_Start(int32_t id)
{
    // The game root is also accepted, which starts its whole subtree.
    if (CStatefulTimeSource* source = FindStateful(id)) source->Start();
}

void TimeSource_Pause(int32_t id)
{
    if (CStatefulTimeSource* source = FindStateful(id)) source->Pause();
}

void TimeSource_Resume(int32_t id)
{
    if (CStatefulTimeSource* source = FindStateful(id)) source->Resume();
}

void TimeSource_Stop(int32_t id)
{
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot stop a built-in time source\n"))
        source->Stop();
}

void TimeSource_Reset(int32_t id)
{
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot reset a built-in time source\n"))
        source->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiry)
{
    // Invalid arguments leave the source unchanged; Validate has raised the error, so the false
    // return is ignored.
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot reset a built-in time source\n"))
        source->Reconfigure(period, units, callback, args, repetitions, expiry);
}

double TimeSource_GetPeriod(int32_t id)
{
    // The period is in seconds or in frames, according to the source's units.
    return ScriptSourceValue<double>(id, [](const CConfigurableTimeSource& s) { return s.GetPeriod(); });
}

int64_t TimeSource_GetRepsCompleted(int32_t id)
{
    return ScriptSourceValue<int64_t>(id, [](const CConfigurableTimeSource& s) { return s.GetRepsCompleted(); });
}

int64_t TimeSource_GetRepsRemaining(int32_t id)
{
    return ScriptSourceValue<int64_t>(id, [](const CConfigurableTimeSource& s) { return s.GetRepsRemaining(); });
}

int32_t TimeSource_GetUnits(int32_t id)
{
    return ScriptSourceValue<int32_t>(id, [](const CConfigurableTimeSource& s) { return s.GetUnits(); });
}

double TimeSource_GetTimeRemaining(int32_t id)
{
    return ScriptSourceValue<double>(id, [](const CConfigurableTimeSource& s) { return s.GetTimeRemaining(); });
}

int32_t TimeSource_GetState(int32_t id)
{
    CTimeSource* source = Find(id);
    // Unlike the script-source getters, this one lets the game root report its own state; the
    // plain global root gives -1.
    if (source == nullptr || source->GetType() == TIME_SOURCE_TYPE_PLAIN) return -1;
    return static_cast<CStatefulTimeSource*>(source)->GetState();
}

int32_t TimeSource_GetParent(int32_t id)
{
    // A script source always has a parent, which may be a root (id 0 or 1).
    return ScriptSourceValue<int32_t>(id, [](const CConfigurableTimeSource& s) { return s.GetParent()->GetId(); });
}

bool TimeSource_GetChildren(int32_t id, RValue& result)
{
    CTimeSource* source = Find(id);
    if (source == nullptr) return false;
    // The children's ids are copied in order. For a missing id, the function returns false before
    // this point and leaves result untouched.
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    Array_SetLength(array, source->GetNumChildren());
    for (int i = 0; i < source->GetNumChildren(); ++i)
        array->m_Array[i] = RealRValue(static_cast<double>(source->GetChildren()[static_cast<size_t>(i)]->GetId()));
    // SetResult sets only the kind, so the array pointer is stored afterwards.
    SetResult(result, VALUE_ARRAY, 0);
    result.pArray = array;
    return true;
}

bool TimeSource_Exists(int32_t id)
{
    // report is false, so a check for a missing source prints nothing.
    return Find(id, false) != nullptr;
}

int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop)
{
    // The new source is active at once and is deleted by the check pass after its last expiry,
    // unless it loops.
    CTimeSource* source = g_SDTimeSourceParent.AddChild(period, units, callback, loop);
    if (source == nullptr) {
        dbg_csol->Output("Error: Failed to create the time source\n");
        return -1;
    }
    return source->GetId();
}

void CallCancel(int32_t id)
{
    // Unlike Find, this does not skip marked sources. The parent's own id (2) is found here, but
    // it is plain and is refused below.
    CTimeSource* source = g_SDTimeSourceParent.FindSourceWithId(id);
    if (source == nullptr) {
        ReportMissing(id);
        return;
    }
    if (!IsScriptSource(source)) {
        dbg_csol->Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    RemoveSource(static_cast<CConfigurableTimeSource*>(source));
}

double Time_SecondsToBPM(double seconds)
{
    // For example, 0.5 seconds gives 120 BPM; zero or a negative value gives infinity.
    return seconds > 0.0 ? 60.0 / seconds : std::numeric_limits<double>::infinity();
}

double Time_BPMToSeconds(double bpm)
{
    // The inverse: 120 BPM gives 0.5 seconds, and a BPM that is not positive gives infinity.
    return bpm > 0.0 ? 60.0 / bpm : std::numeric_limits<double>::infinity();
}

// ---- Natives ----

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Preset so that an argument count error still returns -1.
    SetResultReal(result, -1);
    if (argc < 4 || argc > 7) {
        VXError("time_source_create: 4-7 arguments are required");
        return;
    }
    const OptionalArgs o = ReadOptional(argc, args);
    // The callback is passed by address; validating it is left to AddChild.
    SetResultReal(result, TimeSource_Create(VXGetInt32(args, 0), VXGetReal(args, 1), VXGetInt32(args, 2), &args[3],
                                            o.array, o.repetitions, o.expiry));
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = VXGetInt32(args, 0);
    // A true second argument destroys the whole subtree; an absent or false one removes only a
    // leaf.
    if (argc >= 2 && VXGetBool(args, 1)) TimeSource_DestroyTree(id);
    else TimeSource_Destroy(id);
}

void F_TimeSourceStart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_Start(VXGetInt32(args, 0));
}

void F_TimeSourceStop(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_Stop(VXGetInt32(args, 0));
}

void F_TimeSourcePause(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_Pause(VXGetInt32(args, 0));
}

void F_TimeSourceResume(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_Resume(VXGetInt32(args, 0));
}

void F_TimeSourceReset(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_Reset(VXGetInt32(args, 0));
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 4 || argc > 7) {
        VXError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    const OptionalArgs o = ReadOptional(argc, args);
    TimeSource_Reconfigure(VXGetInt32(args, 0), VXGetReal(args, 1), VXGetInt32(args, 2), &args[3], o.array,
                           o.repetitions, o.expiry);
}

void F_TimeSourceGetPeriod(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealOrUndefined(result, TimeSource_GetPeriod(VXGetInt32(args, 0)));
}

void F_TimeSourceGetRepsCompleted(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The 64-bit counts become doubles, so very large values lose precision.
    SetRealOrUndefined(result, static_cast<double>(TimeSource_GetRepsCompleted(VXGetInt32(args, 0))));
}

void F_TimeSourceGetRepsRemaining(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealOrUndefined(result, static_cast<double>(TimeSource_GetRepsRemaining(VXGetInt32(args, 0))));
}

void F_TimeSourceGetUnits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Units, unlike the real-valued getters, turn the error value into 4294967295 instead of
    // undefined.
    SetUnsignedResult(result, TimeSource_GetUnits(VXGetInt32(args, 0)));
}

void F_TimeSourceGetTimeRemaining(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealOrUndefined(result, TimeSource_GetTimeRemaining(VXGetInt32(args, 0)));
}

void F_TimeSourceGetState(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Valid states are 0 to 3; the error value -1 shows as 4294967295.
    SetUnsignedResult(result, TimeSource_GetState(VXGetInt32(args, 0)));
}

void F_TimeSourceGetParent(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A parent id is never -1, so undefined means only a missing or built-in source.
    SetRealOrUndefined(result, TimeSource_GetParent(VXGetInt32(args, 0)));
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TimeSource_GetChildren(VXGetInt32(args, 0), result);
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // No index message is printed for a missing id.
    SetResultBool(result, TimeSource_Exists(VXGetInt32(args, 0)));
}

void F_TimeSecondsToBPM(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Time_SecondsToBPM(VXGetReal(args, 0)));
}

void F_TimeBPMToSeconds(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Time_BPMToSeconds(VXGetReal(args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    // Looping is optional and defaults to off.
    const bool loop = argc >= 4 && VXGetBool(args, 3);
    // A missing callback is the validation's error.
    SetResultReal(result, CallLater(VXGetReal(args, 0), VXGetInt32(args, 1), argc >= 3 ? &args[2] : nullptr, loop));
}

void F_CallCancel(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Only call_later sources can be cancelled; time_source ids under other roots are reported as
    // missing.
    CallCancel(VXGetInt32(args, 0));
}
