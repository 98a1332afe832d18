/*
 * Holds one player's inputs in a 128-slot ring indexed by frame modulo the length. Each slot
 * carries its own generation and frame, so a slot left over from another frame or generation can
 * be told apart. AddInput shifts each incoming frame by the frame delay, pads any gap, and hands
 * every frame to AddDelayedInputToQueue, which checks it against the running prediction and
 * records the first mismatch. GetInput returns a stored input when its slot matches, or else
 * starts or continues a prediction copied from the last added input. Because GetInput asserts that
 * no mismatch is pending, ResetPredictionAfter must clear a found mismatch before the next
 * request.
 */
#include "rollback/input_queue.h"

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Rollback {

InputQueue::InputQueue(int input_size) { Init(0, input_size); }

// Returns every tracker to its empty value and sizes each slot and the prediction to input_size,
// passing no caller data. Any generation or frame from earlier play is forgotten.
void InputQueue::Init(int id, int input_size) {
    _id = id;
    _first_frame = true;
    _first_valid_frame = -1;
    _last_user_added_frame = GameInput::NullFrame;
    _last_user_added_frame_generation = -1;
    _last_added_frame = GameInput::NullFrame;
    _last_added_frame_generation = -1;
    _first_incorrect_frame = GameInput::NullFrame;
    _last_frame_requested = GameInput::NullFrame;
    _frame_delay = 0;
    for (auto& input : _inputs) input.init(nullptr, input_size);
    _prediction.init(nullptr, input_size);
}

int InputQueue::GetLastConfirmedFrame() const {
    Log("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

void InputQueue::StoreDelay(int frames) {
    // StoreDelay maps the request into the range 1..20: a negative request gives 5, zero gives 1,
    // and 30 is capped to 20. Because zero becomes 1, the delay stored here is never 0, although
    // Init starts it at 0.
    int d = frames < 0 ? 5 : frames == 0 ? 1 : std::min(frames, 20);
    _frame_delay = d;
    Log("frame delay set to %d.\n", d);
}

void InputQueue::SetFrameDelay(int frames) {
    // The check compares the raw request, not the mapped value. With a current delay of 1,
    // SetFrameDelay(0) still calls StoreDelay, which stores 1 again.
    if (frames == _frame_delay) return;
    StoreDelay(frames);
}

void InputQueue::AdjustFrameDelay(int frames) {
    if (frames == _frame_delay) return;
    // One adjustment moves the delay by at most 5 frames, and a change smaller than 3 is ignored.
    // From a delay of 4, a request of 12 clamps to 9 and is stored. A request of 6 differs by only
    // 2 and is dropped. A request of 0 differs by 4 and reaches StoreDelay, which stores 1.
    int d = std::clamp(frames, _frame_delay - 5, _frame_delay + 5);
    if (std::abs(d - _frame_delay) >= 3) StoreDelay(d);
}

std::vector<GameInput> InputQueue::AddInput(GameInput& input) {
    Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    // User frames must arrive in order without gaps; a repeat of an earlier frame still passes
    // this check.
    ROLLBACK_ASSERT(input.frame <= _last_user_added_frame + 1);
    _last_user_added_frame = input.frame;
    _last_user_added_frame_generation = input.generation;

    std::vector<GameInput> stored;
    const bool newGeneration = input.generation != _last_added_frame_generation;
    // The first frame of a new generation is numbered with the generation value itself. Within a
    // generation, the next frame follows the last one added.
    int expected = newGeneration ? input.generation : _last_added_frame + 1;
    const int target = input.frame + _frame_delay;
    // If the delay has shrunk, the delayed target can fall behind frames already stored, and such
    // input is dropped. With the last added frame at 12 and a delay of 1, user frame 10 targets
    // 11, which is below the expected 13.
    if (target < expected) {
        Log("Dropping input frame %d (expected next frame to be %d).\n", input.frame, expected);
        return stored;
    }
    // If the delay has grown, the frames between are filled first, so the queue stays consecutive.
    // With the last added frame at 12, a delay of 4 and user frame 11, the target is 15. Frames 13
    // and 14 become copies of the input before each of them, and the input itself lands on 15. In
    // a new generation the padding is a blank input of that generation instead.
    while (expected < target) {
        GameInput padding;
        if (newGeneration) {
            padding.init(nullptr, input.size);
            padding.generation = input.generation;
        } else {
            padding = _inputs[Index(expected - 1)];
        }
        Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", padding.generation, expected, int(newGeneration));
        AddDelayedInputToQueue(padding, expected);
        // AddDelayedInputToQueue sets the frame only on the slot it writes. The returned copy is
        // set here so the caller sees the frame each input really occupies.
        padding.frame = expected;
        stored.push_back(padding);
        ++expected;
    }
    AddDelayedInputToQueue(input, target);
    GameInput placed = input;
    placed.frame = target;
    stored.push_back(placed);
    return stored;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int frame_number) {
    ROLLBACK_ASSERT(input.size == _prediction.size);
    // Within one generation, frames must follow one another. The slot before must also hold the
    // previous frame, unless it belongs to another generation or this is frame 0.
    ROLLBACK_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    const GameInput& before = _inputs[Index(frame_number - 1)];
    ROLLBACK_ASSERT(frame_number == 0 || before.generation != input.generation || before.frame == frame_number - 1);

    GameInput& slot = _inputs[Index(frame_number)];
    slot = input;
    slot.frame = frame_number;
    _first_frame = false;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    // A confirmed input is checked only while a prediction for the same generation is running.
    if (_prediction.generation == input.generation && _prediction.frame != GameInput::NullFrame) {
        ROLLBACK_ASSERT(frame_number <= _prediction.frame);
        // Only the first mismatch is kept. Later frames cannot correct it, and GetInput refuses to
        // run until ResetPredictionAfter clears it.
        if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.equal(input, true)) {
            Log("frame %d does not match prediction.  marking error.\n", frame_number);
            _first_incorrect_frame = frame_number;
        }
        // The prediction follows the first unconfirmed frame. With the prediction at 10 and the
        // last request at 12, matching inputs for 10 and 11 move it to 11 and then 12. A matching
        // input for 12 ends prediction, because every requested frame is now confirmed.
        if (_prediction.frame == _last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
            Log("prediction is correct!  dumping out of prediction mode.\n");
            _prediction.frame = GameInput::NullFrame;
        } else if (frame_number == _prediction.frame) {
            _prediction.frame = frame_number + 1;
        }
    }
}

bool InputQueue::GetInput(int generation, int frame, GameInput* input) {
    Log("requesting input frame (%d, %d).\n", generation, frame);
    ROLLBACK_ASSERT(_first_valid_frame < 0 || frame >= _first_valid_frame);
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    _last_frame_requested = frame;

    // Outside prediction mode, the stored slot is used only when both its generation and its frame
    // match the request. Otherwise a new prediction starts. Once prediction is running, every
    // request returns the predicted bits until ResetPredictionAfter clears it, even for frames
    // whose input has since arrived.
    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& slot = _inputs[Index(frame)];
        if (slot.generation == generation && slot.frame == frame) {
            *input = slot;
            Log("returning confirmed frame number (%d, %d).\n", generation, frame);
            return true;
        }
        // Index takes negative frames into range through the double modulo, so this lookup is
        // valid before the NullFrame test runs.
        const GameInput& last = _inputs[Index(_last_added_frame)];
        if (_last_added_frame != GameInput::NullFrame && last.generation == generation) {
            Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n",
                Index(_last_added_frame), last.generation, last.frame);
            _prediction = last;
        } else {
            Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n", generation);
            _prediction.init(nullptr, _prediction.size);
            _prediction.generation = generation;
        }
        _prediction.frame = frame;
    }
    ROLLBACK_ASSERT(_prediction.frame >= 0);
    *input = _prediction;
    // The prediction keeps its own frame as the first unconfirmed one; only the returned copy
    // takes the requested frame.
    input->frame = frame;
    Log("returning prediction frame number %d (%d, %d).\n", frame, _prediction.generation, _prediction.frame);
    return false;
}

bool InputQueue::GetConfirmedInput(int frame, GameInput* input) const {
    const GameInput& slot = _inputs[Index(frame)];
    // Only the slot's frame is compared, not its generation, so a slot refilled in a later
    // generation at the same frame counts as confirmed.
    if (frame < 0 || slot.frame != frame) return false;
    *input = slot;
    return true;
}

void InputQueue::ResetPredictionAfter(int frame) {
    // The caller may reset only from a frame no later than the first mismatch.
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    Log("resetting all prediction errors back to frame %d.\n", frame);
    // A prediction that still starts before the given frame is kept; otherwise prediction,
    // mismatch and last request are all cleared together.
    if (_prediction.frame == GameInput::NullFrame || _prediction.frame >= frame) {
        _prediction.frame = GameInput::NullFrame;
        _first_incorrect_frame = GameInput::NullFrame;
        _last_frame_requested = GameInput::NullFrame;
    }
}

// Walks at most one full ring forward from start_frame. The first _frame_delay frames will receive
// no delayed input, so they become blank inputs of the new generation. With a delay of 2 and a
// start of 100, slots 100 and 101 are filled, and 102 onward are cleared while they still hold
// their own frame from another generation. The walk stops at the first slot that does not.
void InputQueue::DiscardFrames(int start_frame, int generation) {
    Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _id, start_frame, generation);
    for (int i = 0; i < INPUT_QUEUE_LENGTH; ++i) {
        const int f = start_frame + i;
        GameInput& slot = _inputs[Index(f)];
        if (f < start_frame + _frame_delay) {
            slot.init(nullptr, _prediction.size);
            slot.frame = f;
            slot.generation = generation;
            Log("Reset input before frame_delay offset in queue: %d, %d.\n", _id, f);
            continue;
        }
        if (slot.frame != f || slot.generation == generation) break;
        char text[512];
        slot.desc(text, sizeof text);
        Log("Discarding input in queue: %d, %s.\n", _id, text);
        slot.clear();
        slot.frame = GameInput::NullFrame;
    }
}

void InputQueue::SetLastAddedFrame(int frame) {
    // Allowed only before any input has been added. The next input then continues at frame + 1,
    // and GetInput asserts that no earlier frame is requested.
    ROLLBACK_ASSERT(_first_frame);
    _last_user_added_frame = frame;
    _last_added_frame = frame;
    _inputs[Index(frame)].frame = frame;
    _first_valid_frame = frame + 1;
}

void InputQueue::SetLastAddedGenerationForFrame(int generation, int frame) {
    // Only the newest added frame is retagged. The next AddInput in that generation then continues
    // after it instead of starting a new generation.
    if (frame != _last_added_frame) return;
    _last_user_added_frame_generation = generation;
    _last_added_frame_generation = generation;
    _inputs[Index(frame)].generation = generation;
}

void InputQueue::WriteQueueToLog() const {
    Log("------------------\n");
    Log("InputQueue content id: %d.\n", _id);
    for (int i = 0; i < INPUT_QUEUE_LENGTH; ++i) {
        char text[512];
        _inputs[i].desc(text, sizeof text);
        const int f = _inputs[i].frame;
        std::string line = text;
        // The markers are: + for the last added frame, u for the last user frame, x for the first
        // mispredicted frame, and -> for the last requested frame.
        if (f != GameInput::NullFrame && f == _last_added_frame) line += " +";
        if (f != GameInput::NullFrame && f == _last_user_added_frame) line += " u";
        if (f != GameInput::NullFrame && f == _first_incorrect_frame) line += " x";
        if (f != GameInput::NullFrame && f == _last_frame_requested) line += " ->";
        Log("%3d: %s\n", i, line.c_str());
    }
    char text[512];
    _prediction.desc(text, sizeof text);
    Log("prediction: %s\n", text);
    Log("------------------\n");
}

}  // namespace Rollback
