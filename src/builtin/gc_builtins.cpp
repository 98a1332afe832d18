/*
 * Script controls for the garbage collector that act only through shared globals: an enable flag,
 * a one-shot forced-collection request with the generation to collect, and a clamped target frame
 * time. gc_get_stats builds a struct from the last collected generation's counters, the collector
 * thread's execution time, the frame counter and a per-generation array of live object counts.
 */
#include "builtin/gc_builtins.h"

#include <algorithm>
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

void F_GCEnable(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* args)
{
    g_fDoGC = VXGetBool(args, 0);
}

void F_GCIsEnabled(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    result.kind = VALUE_REAL;
    result.flags = 0;
    result.val = g_fDoGC ? 1.0 : 0.0;
}

void F_GCCollect(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    // Only sets a request and returns; nothing is collected during this call.
    g_fForceSingleGC = true;
    g_GenToCollect = 3;
}

void F_GCGetStats(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    // When g_fDidGC is false, the touched, freed and traversal figures of this generation are
    // reported as 0 instead of its stored counters.
    const CGCGeneration& G = g_GCGens[g_LastGenCollected];
    const bool did = g_fDidGC;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
    VXSetInstance(&result);
    VXObjectBase* stats = result.pObj;
    stats->Add("objects_touched", did ? static_cast<double>(G.m_touched) : 0.0);
    stats->Add("objects_collected", did ? static_cast<double>(G.m_freed) : 0.0);
    stats->Add("traversal_time", did ? static_cast<double>(G.m_collectionTime) : 0.0);
    // The thread time is an atomic read with relaxed ordering, enough for a single statistic with
    // no other data tied to it.
    stats->Add("collection_time", static_cast<double>(g_GCThreadExecutionTime.load(std::memory_order_relaxed)));
    stats->Add("gc_frame", static_cast<double>(g_GCframe));
    stats->Add("generation_collected", static_cast<double>(g_LastGenCollected));
    stats->Add("num_generations", static_cast<double>(kNumGCGenerations));
    int counts[kNumGCGenerations];
    // counts has one slot per generation, and CreateArray is given counts[0] through counts[4], so
    // this code keeps kNumGCGenerations equal to 5.
    GCCountObjectsInGenerations(counts);
    RValue array;
    // array starts as undefined with a zeroed payload before CreateArray fills it.
    array.flags = 0;
    array.kind = VALUE_UNDEFINED;
    array.v64 = 0;
    CreateArray(&array, kNumGCGenerations, static_cast<double>(counts[0]), static_cast<double>(counts[1]),
                static_cast<double>(counts[2]), static_cast<double>(counts[3]), static_cast<double>(counts[4]));
    stats->Add("num_objects_in_generation", array);
    FREE_RValue(&array);
}

void F_GCTargetFrameTime(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* args)
{
    // Negative values are clamped, so -5 stores 0.
    g_GC_opt_targetframeexectime = std::max<int64_t>(0, VXGetInt64(args, 0));
}

void F_GCGetTargetFrameTime(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    result.kind = VALUE_INT64;
    result.flags = 0;
    // Returned as an int64 value, not a real.
    result.v64 = g_GC_opt_targetframeexectime;
}
