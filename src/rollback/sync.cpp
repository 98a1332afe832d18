/*
 * Drives the rollback timeline: states are saved through the listener into a ring indexed by frame
 * modulo MAX_PREDICTION_FRAMES, inputs go into one queue per player stamped with the current
 * generation, and local input stops at the prediction barrier. CheckSimulation picks the earliest
 * mispredicted or unsynchronised frame, and AdjustSimulation loads it and replays forward through
 * the listener's advance_frame.
 */
#include "rollback/sync.h"

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

#include <climits>
#include <cstring>

namespace Rollback {

// Sums are folded back to about 16 bits every 360 words so the int32 accumulators stay bounded;
// both start at 0xffff, so an empty buffer gives 0xffffffff.
uint32_t fletcher32_checksum(const uint8_t* data, size_t length) {
    auto reduce = [](int32_t s) { return (s & 0xffff) + (s >> 16); };
    int32_t sum1 = 0xffff, sum2 = 0xffff;
    size_t words = length / 2;
    const uint8_t* p = data;
    while (words) {
        size_t block = words > 360 ? 360 : words;
        words -= block;
        for (; block; --block, p += 2) {
            // Bytes pair little-endian into a word read as signed, so bytes 0xff 0xff add -1
            // rather than 65535.
            sum1 += int16_t(uint16_t(p[0] | p[1] << 8));
            sum2 += sum1;
        }
        sum1 = reduce(sum1);
        sum2 = reduce(sum2);
    }
    if (length & 1) {
        sum1 += *p;
        sum2 += sum1;
    }
    sum1 = reduce(sum1);
    sum2 = reduce(sum2);
    return uint32_t(sum2 & 0xffff) << 16 | uint32_t(sum1);
}

Sync::Sync(ConnectStatus* connect_status) : _local_connect_status(connect_status) {}

Sync::~Sync() {
    for (auto& entry : _saved) FreeFrame(entry);
}

void Sync::FreeFrame(SavedFrame& entry) {
    if (_listener) {
        if (entry.state) _listener->free_buffer(entry.state);
        if (entry.extra) _listener->free_buffer(entry.extra);
    }
    entry.state = entry.extra = nullptr;
    entry.size = entry.extra_size = 0;
}

void Sync::Init(const Config& config) {
    _config = config;
    _listener = config.listener;
    _framecount = 0;
    _rollingback = false;
    _rollback_frames_total = 0;
    _barrier_refusals = 0;
    _queues.clear();
    // Queues are rebuilt from scratch; the generation, saved ring and rerun frame are left as they
    // were.
    for (int i = 0; i < _config.num_players; ++i) {
        _queues.push_back(std::make_unique<InputQueue>(4));
        _queues.back()->Init(i, _config.input_size);
    }
}

void Sync::ResetQueue(int player) { _queues[size_t(player)]->Init(player, _config.input_size); }

int Sync::GetMinFrameWithAllInputs(const std::vector<bool>& active) const {
    int min = INT_MAX;
    for (size_t i = 0; i < _queues.size(); ++i) {
        // Players past the end of active count as active. With no player counted the result is -1;
        // confirmed frames 10 and 7 give 7.
        if (i < active.size() && !active[i]) continue;
        int frame = _queues[i]->GetLastConfirmedFrame();
        Log("considering last confirmed frame %d reported by queue %d.\n", frame, int(i));
        if (frame < min) min = frame;
    }
    return min == INT_MAX ? -1 : min;
}

int Sync::AddLocalInput(int player, GameInput& input, const std::vector<bool>& active, std::vector<GameInput>* stored) {
    ROLLBACK_ASSERT(active.size() == (size_t)_config.num_players);
    int min = GetMinFrameWithAllInputs(active);
    // Prediction barrier: with 8 prediction frames, at frame 20 with inputs confirmed only to 12,
    // 20-12=8 refuses the input. With no active player min is -1, so refusal starts at frame 8.
    if (_framecount >= _config.num_prediction_frames && _framecount - min >= _config.num_prediction_frames) {
        ++_barrier_refusals;
        Log("Rejecting input from emulator: reached prediction barrier.\n");
        if (stored) stored->clear();
        return PREDICTION_BARRIER;
    }
    // Frame 0 is saved before its first input so a rollback to the start has a state to load.
    if (_framecount == 0) SaveCurrentFrame();
    input.generation = _current_generation;
    input.frame = _framecount;
    std::vector<GameInput> added = _queues[size_t(player)]->AddInput(input);
    if (stored) *stored = std::move(added);
    return OK;
}

void Sync::AddRemoteInput(int player, GameInput& input) {
    if (input.generation < _current_generation) {
        Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    _queues[size_t(player)]->AddInput(input);
}

int Sync::SynchronizeInputs(void* values, int size) {
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    auto* out = static_cast<uint8_t*>(values);
    // Bytes for skipped players stay zero; player i's input occupies bytes i*input_size onward.
    memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        InputQueue& queue = *_queues[size_t(i)];
        // Bit i marks a player disconnected before this frame (last_frame 40 at frame 41) or a
        // frame before the queue's first valid one.
        const bool gone = _local_connect_status && _local_connect_status[i].disconnected &&
                          _local_connect_status[i].last_frame < _framecount;
        if (gone || _framecount < queue.GetFirstValidFrame()) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        queue.GetInput(_current_generation, _framecount, &input);
        memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
    }
    return flags;
}

int Sync::GetConfirmedInputs(void* values, int size, int frame) {
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    auto* out = static_cast<uint8_t*>(values);
    memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        if (_local_connect_status && _local_connect_status[i].disconnected && _local_connect_status[i].last_frame < frame) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        // When the queue has no confirmed input for the frame the slot stays zero and no flag bit
        // is set.
        if (_queues[size_t(i)]->GetConfirmedInput(frame, &input))
            memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
    }
    return flags;
}

void Sync::IncrementFrame() {
    // The save happens after the increment, so the slot for frame n holds the state at the start
    // of frame n.
    ++_framecount;
    SaveCurrentFrame();
}

void Sync::SaveCurrentFrame() {
    // Frame 45 lands in slot 1 and frees the state of frame 23.
    SavedFrame& entry = _saved[_framecount % MAX_PREDICTION_FRAMES];
    FreeFrame(entry);
    entry.frame = _framecount;
    entry.generation = _current_generation;
    _listener->save_game_state(entry.state, entry.size, entry.extra, entry.extra_size);
    // Only the main state is checksummed; extra is saved and loaded but not covered.
    entry.checksum = fletcher32_checksum(entry.state, size_t(entry.state ? entry.size : 0));
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", entry.frame, entry.size, entry.checksum);
    _last_saved_frame = _framecount;
}

void Sync::LoadFrame(int frame) {
    SavedFrame& entry = _saved[frame % MAX_PREDICTION_FRAMES];
    ROLLBACK_ASSERT(entry.frame == frame);
    ROLLBACK_ASSERT(entry.state && entry.size);
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, entry.size, entry.checksum);
    _listener->load_game_state(entry.state, entry.size, entry.extra, entry.extra_size);
    _framecount = frame;
    _last_saved_frame = frame;
}

const Sync::SavedFrame* Sync::GetSavedState(int frame) const {
    if (frame < 0) return nullptr;
    const SavedFrame& entry = _saved[frame % MAX_PREDICTION_FRAMES];
    // Null for negative or overwritten frames: after frame 23 is saved, frame 1 shares its slot
    // and is gone.
    return entry.frame == frame ? &entry : nullptr;
}

const Sync::SavedFrame& Sync::GetLastSavedFrame() const {
    int frame = _last_saved_frame < 0 ? 0 : _last_saved_frame;
    return _saved[frame % MAX_PREDICTION_FRAMES];
}

void Sync::SetSavedState(int generation, int frame, const unsigned char* data, int length) {
    SavedFrame& entry = _saved[frame % MAX_PREDICTION_FRAMES];
    FreeFrame(entry);
    entry.state = _listener->allocate_buffer(unsigned(length));
    if (length > 0) memcpy(entry.state, data, size_t(length));
    entry.size = length;
    entry.frame = frame;
    entry.generation = generation;
    entry.checksum = fletcher32_checksum(entry.state, size_t(length));
}

bool Sync::TryGetChecksum(int frame, int& checksum) const {
    const SavedFrame* entry = GetSavedState(frame);
    if (!entry) return false;
    checksum = int(entry->checksum);
    return true;
}

void Sync::ResetPredictionAfter(int frame) {
    for (auto& queue : _queues) queue->ResetPredictionAfter(frame);
}

void Sync::CheckSimulation() {
    int first = -1;
    for (size_t i = 0; i < _queues.size(); ++i) {
        int incorrect = _queues[i]->GetFirstIncorrectFrame();
        Log("considering incorrect frame %d reported by queue %d.\n", incorrect, int(i));
        if (incorrect != GameInput::NullFrame && (first == -1 || incorrect < first)) first = incorrect;
    }
    int seek_to;
    if (first != -1) {
        // A rerun frame left by a failed SyncOnFrame joins the choice; rerun 12 and incorrect 15
        // seek to 12.
        seek_to = _rerun_frame != -1 && _rerun_frame < first ? _rerun_frame : first;
    } else if (_rerun_frame != -1) {
        seek_to = _rerun_frame;
    } else {
        Log("prediction ok.  proceeding.\n");
        return;
    }
    // Cleared before the replay, so a SyncOnFrame that fails during it can set a new one.
    _rerun_frame = -1;
    AdjustSimulation(seek_to);
}

void Sync::AdjustSimulation(int seek_to) {
    int count = _framecount - seek_to;
    Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", _framecount, seek_to);
    _rollback_frames_total += count;
    _rollingback = true;
    LoadFrame(seek_to);
    ROLLBACK_ASSERT(_framecount == seek_to);
    ResetPredictionAfter(seek_to);
    // Cleared so only a reset made during this replay can stop it.
    _reset_on_frame = -1;
    while (count > 0) {
        _listener->advance_frame();
        --count;
        // A new generation started inside advance_frame sets _reset_on_frame; the replay stops
        // there, one frame behind the counter as asserted.
        if (_reset_on_frame != -1) {
            ROLLBACK_ASSERT(_reset_on_frame == _framecount - 1);
            break;
        }
    }
    _rollingback = false;
    Log("---\n");
}

bool Sync::SyncOnFrame(bool new_generation, const std::vector<bool>& active) {
    int min = GetMinFrameWithAllInputs(active);
    Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, min);
    // Succeeds only when every active player is confirmed through the current frame.
    if (min >= _framecount) {
        Log("SyncOnFrame sync succeeded!.\n");
        if (new_generation) {
            // A new generation starts at the next frame; queued frames are discarded and any
            // running replay halts.
            _reset_on_frame = _last_confirmed_frame = _framecount;
            _current_generation = _framecount + 1;
            for (auto& queue : _queues) {
                queue->DiscardFrames(_current_generation, _current_generation);
                queue->ResetPredictionAfter(_framecount);
            }
        }
        return true;
    }
    // Only the first failure records its frame, so the next CheckSimulation replays from the
    // earliest unsynchronised frame.
    if (_rerun_frame == -1) _rerun_frame = _framecount;
    return false;
}

}  // namespace Rollback
