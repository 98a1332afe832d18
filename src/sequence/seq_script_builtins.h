// The sequence and animation-curve built-ins: settings and listings of sequences and tracks,
// keyframe descriptions, curve and channel lookups, and making free-standing sequence objects for
// scripts to assemble.
#pragma once

#include "value/rvalue.h"

// A forward declaration is enough, because the declarations below use only pointers.
class CInstance;

// Gives every built-in one signature: result, the self and other instances, argc and args. The
// definitions must match it exactly, and the macro is undefined after the list.
#define VX_SEQ_SCRIPT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// The declarations follow the definition file's groups: sequence settings, tracks, curves and
// channels, creation and destruction, and running instances.
VX_SEQ_SCRIPT_BUILTIN(F_SequenceLength);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceFPS);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceLoopMode);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceName);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetLength);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetFPS);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetLoopMode);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetName);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetTracks);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetName);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetType);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetAnimCurves);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetNumKeyframes);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetKeyframe);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackGetTracks);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveGet);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveGetChannel);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveGetChannelIndex);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveChannelEvaluate);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceCreate);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceDestroy);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGet);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceExists);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveCreate);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveDestroy);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveExists);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurveChannelNew);
VX_SEQ_SCRIPT_BUILTIN(F_AnimCurvePointNew);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceKeyframeNew);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceKeyframeDataNew);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceTrackNew);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceGetObjects);
VX_SEQ_SCRIPT_BUILTIN(F_SequenceInstanceOverrideObject);
#undef VX_SEQ_SCRIPT_BUILTIN
