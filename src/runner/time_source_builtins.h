// The script face of the time sources: handle functions that find a source by id, check that the
// call suits its type and report misuse on the console, and the 21 natives over them.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class RefDynamicArrayOfRValue;

// ---- Handle functions (ids are looked up under the global source, then the game source) ----
// The new source's id, or -1.
int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiry);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiry);
// The getters answer -1 for a missing source or one of a type without the value.
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetState(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
// Writes a new array of the direct children's ids into result; false (nothing written) when the
// source is missing.
bool TimeSource_GetChildren(int32_t id, RValue& result);
bool TimeSource_Exists(int32_t id);
// A source under the hidden parent, firing once or (loop) forever; its id or -1.
int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop);
void CallCancel(int32_t id);
// 60 / x for x above 0, else positive infinity.
double Time_SecondsToBPM(double seconds);
double Time_BPMToSeconds(double bpm);

// ---- Natives ----
void F_TimeSourceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceStop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourcePause(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceResume(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceReset(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceReconfigure(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetPeriod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetRepsCompleted(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetRepsRemaining(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetUnits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetTimeRemaining(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetState(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetParent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceGetChildren(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSourceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeSecondsToBPM(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TimeBPMToSeconds(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CallLater(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CallCancel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
