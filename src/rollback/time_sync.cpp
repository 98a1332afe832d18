/*
 * Recommends how many frames the local side should wait, from a ring of recent frame advantages
 * and recent inputs indexed by frame.
 */
#include "rollback/time_sync.h"

#include <algorithm>
#include <cmath>

#include "rollback/rollback_log.h"

namespace Rollback {

namespace {
// Non-negative slot even for negative frames: Slot(-1, 8) is 7.
int Slot(int frame, int size) { return ((frame % size) + size) % size; }
}  // namespace

void TimeSync::add_local_frames_ahead(const GameInput& input, int advantage) {
    _last_inputs[Slot(input.frame, MIN_UNIQUE_FRAMES)] = input;
    _local[Slot(input.frame, FRAME_WINDOW_SIZE)] = advantage;
}

int TimeSync::recommend_frame_wait_duration(bool require_idle_input) {
    ++_iteration;
    long sum = 0;
    for (int advantage : _local) sum += advantage;
    const int average = int(std::lround(double(sum) / FRAME_WINDOW_SIZE));
    if (average < MIN_FRAME_ADVANTAGE) return 0;
    if (require_idle_input) {
        for (int i = 1; i < MIN_UNIQUE_FRAMES; ++i) {
            // Waiting is only advised when the recent inputs all match the first.
            if (!_last_inputs[i].equal(_last_inputs[0], true)) {
                Log("iteration %d:  rejecting due to input stuff at position %d...!!!\n", _iteration, i);
                return 0;
            }
        }
    }
    return std::min(average, MAX_FRAME_ADVANTAGE);
}

}  // namespace Rollback
