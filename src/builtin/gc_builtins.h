// Script control of the collector: gc_enable, gc_is_enabled, gc_collect, gc_get_stats,
// gc_target_frame_time, gc_get_target_frame_time.
#pragma once

#include "value/rvalue.h"

class CInstance;

void F_GCEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCCollect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetStats(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// InitMiscFunctions registers them, for a data file of the newer generation.
