// The rollback core: the frame counter, the ring of saved states with their checksums, one input
// queue per player, generations, and re-simulation after a misprediction.
#pragma once

#include "rollback/input_queue.h"
#include "rollback/session_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Rollback {

// Fletcher-32 over 16-bit signed little-endian words (an odd last byte added unsigned).
uint32_t fletcher32_checksum(const uint8_t* data, size_t length);

// One entry of the local connect-status table: word 0 bit 0 disconnected, bits 1-31 generation;
// word 1 the last frame known.
struct ConnectStatus {
    uint32_t disconnected : 1;
    uint32_t generation : 31;
    int32_t last_frame;
};

class Sync {
public:
    struct Config {
        SessionListener* listener = nullptr;
        int num_prediction_frames = 8;
        int num_players = 1;
        int input_size = 1;
    };
    struct SavedFrame {
        unsigned char* state = nullptr;
        int size = 0;
        unsigned char* extra = nullptr;
        int extra_size = 0;
        int frame = 0;
        int generation = 0;
        uint32_t checksum = 0;
    };
    static constexpr int MAX_PREDICTION_FRAMES = 22;

    explicit Sync(ConnectStatus* connect_status);
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(const Config& config);
    void ResetQueue(int player);
    void SetLastAddedFrame(int player, int frame) { _queues[size_t(player)]->SetLastAddedFrame(frame); }
    void SetLastAddedGenerationForFrame(int player, int generation, int frame) {
        _queues[size_t(player)]->SetLastAddedGenerationForFrame(generation, frame);
    }
    void SetStartFrame(int frame) { _framecount = frame; }
    void SetStartGeneration(int generation) { _current_generation = generation; }
    void SetLastConfirmedFrame(int frame) { _last_confirmed_frame = frame; }
    int GetLastConfirmedFrame() const { return _last_confirmed_frame; }
    int GetFrameCount() const { return _framecount; }
    int GetCurrentGeneration() const { return _current_generation; }
    bool InRollback() const { return _rollingback; }

    // Result code and the inputs the queue really stored.
    int AddLocalInput(int player, GameInput& input, const std::vector<bool>& player_is_active,
                      std::vector<GameInput>* stored = nullptr);
    void AddRemoteInput(int player, GameInput& input);
    int SynchronizeInputs(void* values, int size);
    int GetConfirmedInputs(void* values, int size, int frame);
    void IncrementFrame();
    void CheckSimulation();
    bool SyncOnFrame(bool new_generation, const std::vector<bool>& player_is_active);

    void LoadFrame(int frame);
    void SaveCurrentFrame();
    const SavedFrame* GetSavedState(int frame) const;
    void SetSavedState(int generation, int frame, const unsigned char* data, int length);
    const SavedFrame& GetLastSavedFrame() const;
    int GetLastSavedFrameNumber() const { return _last_saved_frame; }
    bool TryGetChecksum(int frame, int& checksum) const;

    void SetFrameDelay(int player, int frames) { _queues[size_t(player)]->SetFrameDelay(frames); }
    void AdjustFrameDelay(int player, int frames) { _queues[size_t(player)]->AdjustFrameDelay(frames); }
    int GetFrameDelay(int player) const { return _queues[size_t(player)]->GetFrameDelay(); }
    void ResetPredictionAfter(int frame);
    int GetMinFrameWithAllInputs(const std::vector<bool>& player_is_active) const;

    int TotalRollbackFrames() const { return _rollback_frames_total; }
    int PredictionBarrierRefusals() const { return _barrier_refusals; }
    const InputQueue& Queue(int player) const { return *_queues[size_t(player)]; }
    // Loads `seek_to` and re-simulates up to the current frame (the frame must still be saved).
    void AdjustSimulation(int seek_to);

private:
    void FreeFrame(SavedFrame& entry);

    SessionListener* _listener = nullptr;
    SavedFrame _saved[MAX_PREDICTION_FRAMES];
    int _last_saved_frame = -1;
    Config _config;
    bool _rollingback = false;
    int _last_confirmed_frame = -1;
    int _current_generation = 0;
    int _reset_on_frame = -1;
    int _rerun_frame = -1;
    int _framecount = 0;
    int _rollback_frames_total = 0;
    int _barrier_refusals = 0;
    std::vector<std::unique_ptr<InputQueue>> _queues;
    ConnectStatus* _local_connect_status;
};

}  // namespace Rollback
