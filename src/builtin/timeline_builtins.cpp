/*
 * Script built-ins over timeline resources. Each one reads integer arguments, finds the timeline
 * with TimeLine_Exists or TimeLine_Data, and hands the work to the timeline's own methods. When
 * the timeline is missing, edits do nothing and size queries answer -1.
 */
#include "builtin/timeline_builtins.h"

#include "builtin/method.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sequence/timeline.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, TimeLine_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = TimeLine_Name(VXGetInt32(args, 0));
    // The result is set to undefined before VXCreateString writes the name into it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, name);
}

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, TimeLine_Add());
}

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0);
    // The result is set to 0 first, so the error path for a missing timeline answers 0.
    SetResultReal(result, 0.0);
    if (!TimeLine_Exists(index)) {
        VXError("Trying to delete non-existing timeline.");
        return;
    }
    SetResultReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CTimeLine* line = TimeLine_Data(VXGetInt32(args, 0))) line->DeleteMoment(VXGetInt32(args, 1));
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CTimeLine* line = TimeLine_Data(VXGetInt32(args, 0))) line->Clear();
}

void F_TimelineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Only prints a notice; no moment is added.
    dbg_csol->Output("%s", "timeline_moment_add :: deprecated function\n");
}

void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CTimeLine* line = TimeLine_Data(VXGetInt32(args, 0));
    if (line == nullptr) return;
    const int step = VXGetInt32(args, 1);
    // A method value is turned into its index with MethodGetIndex; any other value is read as a
    // number.
    const int script = JS_IsMethodValue(&args[2]) ? MethodGetIndex(args[2]) : VXGetInt32(args, 2);
    // When Find answers -1, no moment exists at that step and a new one is added; otherwise the
    // existing moment's script is replaced.
    if (line->Find(step) == -1)
        line->AddMomentScript(step, script);
    else
        line->MakeMomentScript(step, script);
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTimeLine* line = TimeLine_Data(VXGetInt32(args, 0));
    // The count of moments, or -1 when there is no such timeline.
    SetResultReal(result, line != nullptr ? line->GetCount() : -1.0);
}

void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTimeLine* line = TimeLine_Data(VXGetInt32(args, 0));
    if (line == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    // The step of the moment with the highest index: with 3 moments, that is the step of moment 2.
    // A timeline with no moments answers 0.
    SetResultReal(result, line->GetCount() > 0 ? line->GetStep(line->GetCount() - 1) : 0.0);
}
