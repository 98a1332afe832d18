// A sequence as sprites that carry their own sequence use it: its playback speed and its
// sprite-frames track. Tracks of other kinds, playback modes and message events come with the
// sequences' own work.
#pragma once

#include <cstdint>
#include <vector>

enum SequencePlaybackSpeedType : int32_t {
    SEQUENCE_SPEED_PER_SECOND = 0,
    SEQUENCE_SPEED_PER_GAME_FRAME = 1,
};

// One keyframe of the sprite-frames track: from key for length, the frame shown.
struct CSpriteFramesKey {
    float m_key = 0.0f;
    float m_length = 1.0f;
    int32_t m_imageIndex = 0;
};

class CSequenceSpriteFramesTrack {
public:
    int getKeyframeCount() const { return static_cast<int>(m_keys.size()); }
    // The frame shown at a position: that of the last keyframe starting at or before it (the
    // first keyframe's before it); 0 without keyframes.
    float getValue(float position) const;

    std::vector<CSpriteFramesKey> m_keys;  // ordered by key
};

class CSequence {
public:
    float m_playbackSpeed = 60.0f;
    int32_t m_playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
    CSequenceSpriteFramesTrack* m_pSpriteFramesTrack = nullptr;  // not owned
};
