#include "sequence/sequence.h"

float CSequenceSpriteFramesTrack::getValue(float position) const
{
    if (m_keys.empty()) return 0.0f;
    const CSpriteFramesKey* shown = &m_keys.front();
    for (const CSpriteFramesKey& key : m_keys) {
        if (key.m_key > position) break;
        shown = &key;
    }
    return static_cast<float>(shown->m_imageIndex);
}
