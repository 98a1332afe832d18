// One player's inputs in the rollback core: a ring of 128 frames with frame delay, prediction of
// missing input and detection of the first mispredicted frame.
#pragma once

#include "rollback/game_input.h"

#include <vector>

namespace Rollback {

class InputQueue {
public:
    static constexpr int INPUT_QUEUE_LENGTH = 128;

    explicit InputQueue(int input_size = 4);
    void Init(int id, int input_size);

    // Stores the input (frame delay applied); returns the inputs really stored, padding included.
    std::vector<GameInput> AddInput(GameInput& input);
    // True with the confirmed input, false with a prediction.
    bool GetInput(int generation, int frame, GameInput* input);
    bool GetConfirmedInput(int frame, GameInput* input) const;
    int GetLastConfirmedFrame() const;
    int GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
    int GetFirstValidFrame() const { return _first_valid_frame; }
    int GetFrameDelay() const { return _frame_delay; }

    void SetFrameDelay(int frames);
    void AdjustFrameDelay(int frames);
    void ResetPredictionAfter(int frame);
    void DiscardFrames(int start_frame, int generation);
    void SetLastAddedFrame(int frame);
    void SetLastAddedGenerationForFrame(int generation, int frame);
    void WriteQueueToLog() const;

private:
    static int Index(int frame) { return ((frame % INPUT_QUEUE_LENGTH) + INPUT_QUEUE_LENGTH) % INPUT_QUEUE_LENGTH; }
    void AddDelayedInputToQueue(const GameInput& input, int frame_number);
    void StoreDelay(int frames);

    int _id = 0;
    bool _first_frame = true;
    int _first_valid_frame = -1;
    int _last_user_added_frame = GameInput::NullFrame;
    int _last_user_added_frame_generation = -1;
    int _last_added_frame = GameInput::NullFrame;
    int _last_added_frame_generation = -1;
    int _first_incorrect_frame = GameInput::NullFrame;
    int _last_frame_requested = GameInput::NullFrame;
    int _frame_delay = 0;
    GameInput _inputs[INPUT_QUEUE_LENGTH];
    GameInput _prediction;
};

}  // namespace Rollback
