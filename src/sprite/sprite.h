// A sprite asset: frames of one size, an origin, a collision box and playback settings. Only
// what instances read so far is here; frames, masks and loading come with the sprite records.
#pragma once

#include <cstdint>

class CSequence;

enum SpritePlaybackSpeedType : int32_t {
    SPRITE_SPEED_PER_SECOND = 0,
    SPRITE_SPEED_PER_GAME_FRAME = 1,
};

enum SpriteCollisionKind : int32_t {
    SPRITE_COLLISION_BOX = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED_RECT = 2,
    SPRITE_COLLISION_SKELETON = 3,
};

class CSprite {
public:
    virtual ~CSprite() = default;

    CSequence* m_sequence = nullptr;    // embedded sequence that drives the frames, or null
    int32_t m_bboxmode = 0;             // 0 automatic, 1 full image, 2 manual
    float m_bbox[4] = {0, 0, 0, 0};     // left, top, right, bottom in sprite pixels, inclusive
    int32_t m_numb = 0;                 // frame count
    int32_t m_width = 0, m_height = 0;
    int32_t m_xorigin = 0, m_yorigin = 0;
    int32_t m_index = -1;
    float m_playbackspeed = 30.0f;
    int32_t m_playbackspeedtype = SPRITE_SPEED_PER_SECOND;
    int32_t m_kind = 0;                 // 0 bitmap, 1 vector, 2 skeleton
    int32_t m_colcheck = SPRITE_COLLISION_BOX;
};
