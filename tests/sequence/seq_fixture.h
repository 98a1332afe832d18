// Sequence objects are built with the collector off unless a test says otherwise: owners then
// delete what they own, and the sanitizers see every release.
#pragma once

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "value/gc_collect.h"

namespace seqtest {

class CollectorMode : public ::testing::Test {
protected:
    explicit CollectorMode(bool collect = false) : m_saved(g_fGarbageCollection) { g_fGarbageCollection = collect; }
    // No collector runs in tests: what a test built goes as it would with collection off.
    ~CollectorMode() override
    {
        g_fGarbageCollection = false;
        FINALIZE_Sequence_Main();
        g_fGarbageCollection = m_saved;
    }

private:
    bool m_saved;
};

// A channel map with one key-data object per channel number given.
template <typename K> CKeyChannelMap<K*>* Channels(std::initializer_list<int> channels)
{
    auto* map = new CKeyChannelMap<K*>();
    for (int c : channels) {
        auto* data = new K();
        data->m_channel = c;
        map->Insert(c, data);
    }
    return map;
}

}  // namespace seqtest
