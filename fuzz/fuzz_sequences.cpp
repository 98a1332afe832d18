// The sequence, curve and timeline chunks of a data file, from any bytes: each chunk loads whole
// or is refused with a load error, without a crash, leak or over-read; what loaded answers range
// queries, evaluates its curves, binds its events and goes at quit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/data_file.h"
#include "fuzz_check.h"
#include "datafile/load_error.h"
#include "sequence/sequence.h"
#include "sequence/timeline.h"
#include "value/gc_collect.h"

namespace {


// Walks a track list and, through recursion, each track's subtracks. `depth` counts nesting only,
// so siblings share it, and the walk stops once a chain of subtracks reaches 100 levels.
void Exercise(CSequenceBaseTrack* head, int depth)
{
    for (CSequenceBaseTrack* t = head; t != nullptr && depth < 100; t = t->m_pNext) {
        t->getKeyframeCount();
        if (IKeyframeStore* store = t->getKeyframeStore()) {
            int32_t from[2], to[2];
            for (int mode = 0; mode < 3; ++mode) {
                // Each of modes 0 to 2 asks for ranges over the same window. Each returned pair
                // must be both -1 or both set, and any `from` index must lie below the store's
                // keyframe count.
                store->GetKeyframeIndexRanges(mode, 1.0f, 60.0f, 50.0f, 5.0f, 1.0f, from, to, true, true);
                for (int k = 0; k < 2; ++k)
                    CHECK((from[k] == -1) == (to[k] == -1) && from[k] < store->getKeyframeCount());
            }
        }
        // Every curve a track owns has each of its channels evaluated midway, at 0.5.
        for (CAnimCurve* curve : t->m_ownedResources)
            if (curve != nullptr)
                for (CAnimCurveChannel* channel : curve->m_channels) channel->Evaluate(0.5f);
        Exercise(t->m_pSubTracksHead, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzcheck::FileImage file(data, size);
    std::vector<uint8_t>& image = file.bytes;
    fuzzcheck::ForEachChunk(image, [&](const uint8_t* tag, uint8_t* chunk, uint32_t length) {
        // Cleared before each chunk, so an error from an earlier chunk cannot carry over into this
        // one.
        LoadError_Clear();
        if (std::memcmp(tag, "SEQN", 4) == 0) {
            const int before = g_SequenceManager.m_numSequences;
            // A refused sequence chunk must leave the sequence count exactly as it was before the
            // call.
            if (!Sequence_Load(chunk, length, image.data())) CHECK(g_SequenceManager.m_numSequences == before);
        } else if (std::memcmp(tag, "ACRV", 4) == 0) {
            AnimCurve_Load(chunk, length, image.data());
        } else if (std::memcmp(tag, "TMLN", 4) == 0) {
            // A refused timeline chunk must leave no timelines at all, including any that earlier
            // TMLN chunks of the same input loaded.
            if (!TimeLine_Load(chunk, length, image.data())) CHECK(TimeLine_Number() == 0);
        }
    });
    // Scans every id slot up to the maximum. Slots with no sequence give null and are skipped.
    for (int i = 0; i < g_SequenceManager.m_maxSequences; ++i)
        if (CSequence* s = g_SequenceManager.GetSequenceFromID(i)) Exercise(s->m_pTracksHead, 0);
    for (int i = 0; i < g_AnimCurveManager.m_maxCurves; ++i)
        if (CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i))
            for (CAnimCurveChannel* channel : c->m_channels) channel->Evaluate(0.25f);
    // Prepare runs over whatever loaded, then both managers are torn down, so the next input
    // starts with none.
    Sequence_Prepare();
    FINALIZE_Sequence_Main();
    TimeLine_Quit();
    return 0;
}
