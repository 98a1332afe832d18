// The timeline built-ins: queries of a timeline resource, adding and deleting timelines, and
// editing their moments. Edits of a missing timeline do nothing; queries answer -1.
#pragma once

struct RValue;
class CInstance;

#define VX_TIMELINE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_TIMELINE_BUILTIN(F_TimelineExists);
VX_TIMELINE_BUILTIN(F_TimelineGetName);
VX_TIMELINE_BUILTIN(F_TimelineAdd);
VX_TIMELINE_BUILTIN(F_TimelineDelete);
VX_TIMELINE_BUILTIN(F_TimelineMomentClear);
VX_TIMELINE_BUILTIN(F_TimelineClear);
VX_TIMELINE_BUILTIN(F_TimelineMomentAdd);
VX_TIMELINE_BUILTIN(F_TimelineMomentAddScript);
VX_TIMELINE_BUILTIN(F_TimelineSize);
VX_TIMELINE_BUILTIN(F_TimelineMaxMoment);
#undef VX_TIMELINE_BUILTIN
