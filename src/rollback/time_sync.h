// Recommends how many frames the local side should wait so that a slower peer catches up, from
// the recent local frame advantages.
#pragma once

#include "rollback/game_input.h"

namespace Rollback {

class TimeSync {
public:
    static constexpr int FRAME_WINDOW_SIZE = 40;
    static constexpr int MIN_UNIQUE_FRAMES = 10;
    static constexpr int MAX_FRAME_ADVANTAGE = 9;
    static constexpr int MIN_FRAME_ADVANTAGE = 3;

    void add_local_frames_ahead(const GameInput& input, int advantage);
    // With `require_idle_input`, 0 unless the last ten local inputs were all the same.
    int recommend_frame_wait_duration(bool require_idle_input);

private:
    int _local[FRAME_WINDOW_SIZE] = {};
    GameInput _last_inputs[MIN_UNIQUE_FRAMES];
    int _iteration = 0;
};

}  // namespace Rollback
