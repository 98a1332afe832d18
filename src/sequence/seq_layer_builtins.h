// The layer built-ins of sequence elements.
#pragma once

#include "value/rvalue.h"

// Forward declarations are enough, since this header uses these classes only through pointers.
class CInstance;
class CSequence;

// The sequence a name, a sequence object or an index names; null for none.
CSequence* GetSequenceFromRValue(const RValue* value);

// Every built-in gets one signature: the result slot, the self and other instances, the argument
// count and the argument array; the macro is undefined at the end so the name stays inside this
// header.
#define VX_SEQ_LAYER_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// The implementations ignore self and other; everything they use comes through argc and args.
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceCreate);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceDestroy);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceExists);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceX);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceY);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceAngle);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceXScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceYScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceHeadPos);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceHeadDir);
VX_SEQ_LAYER_BUILTIN(F_LayerSequencePause);
VX_SEQ_LAYER_BUILTIN(F_LayerSequencePlay);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceSpeedScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetX);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetY);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetAngle);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetXScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetYScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetHeadPos);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetHeadDir);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetSequence);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetInstance);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceIsPaused);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceIsFinished);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetSpeedScale);
VX_SEQ_LAYER_BUILTIN(F_LayerSequenceGetLength);
VX_SEQ_LAYER_BUILTIN(F_SequenceInstanceExists);
#undef VX_SEQ_LAYER_BUILTIN
