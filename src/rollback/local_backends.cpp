/*
 * Implements the two backends that need no network, on top of LocalStart. LocalStart raises
 * EVENT_RUNNING from Poll once its start conditions hold, and sends chat and preferences straight
 * back to the listener as events. SinglePlayerBackend ORs local input into one buffer, returns it
 * from SyncInput and clears it on each frame. SyncTestBackend keeps each player's input per frame
 * and saves state through Sync. In IncrementFrame it reloads an earlier frame, runs the listener's
 * advance_frame again and compares frame number and checksum, reporting any difference on stderr.
 */
#include "rollback/local_backends.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Rollback {

void LocalStart::Poll() {
    if (_running) return;
    // Without manual start or preferences, the session runs on the first poll. Otherwise it waits
    // for Start, and EVENT_RUNNING is raised only once.
    if ((!_manual_start && !_use_prefs) || _game_started) {
        Event event;
        event.code = EVENT_RUNNING;
        _running = true;
        _listener->on_event(event);
    }
}

int LocalStart::Start() {
    // When preferences are required, Start is refused until Prefs has been called.
    if (_use_prefs && !_prefs_set) return INVALID_REQUEST;
    _game_started = true;
    return OK;
}

int LocalStart::Prefs(char* data, unsigned len, int player) {
    if (!_use_prefs || _running) return INVALID_REQUEST;
    // The length is checked before copying into the event's fixed preference buffer.
    if (len > unsigned(MAX_PLAYER_PREFS)) return PREFS_TOO_LARGE;
    Event event;
    event.code = EVENT_PLAYER_PREFS;
    event.u.player_prefs.player = player;
    event.u.player_prefs.length = int32_t(len);
    if (len) memcpy(event.u.player_prefs.data, data, len);
    _prefs_set = true;
    _listener->on_event(event);
    return OK;
}

int LocalStart::Chat(const char* text, int to) {
    Event event;
    event.code = EVENT_CHAT;
    event.u.chat.sender = 0;
    event.u.chat.receiver = to;
    if (text) strncpy(event.u.chat.text, text, MAX_CHAT_BYTES - 1);
    _listener->on_event(event);
    return OK;
}

int LocalBackend::DoPoll() {
    _start.Poll();
    return OK;
}

int SinglePlayerBackend::AddPlayer(Player& player, int& handle) {
    // Only player 1 is accepted, and it always gets handle 0.
    if (player.player_num != 1) return PLAYER_OUT_OF_RANGE;
    handle = 0;
    return OK;
}

int SinglePlayerBackend::AddLocalInput(int, void* bits, int size) {
    if (!_start.Running()) return NOT_RUNNING;
    const auto* in = static_cast<const uint8_t*>(bits);
    // Several calls in one frame are merged bitwise, and bytes past GAMEINPUT_BYTES are ignored.
    // The buffer is cleared in IncrementFrame.
    for (int i = 0; i < std::min(size, GAMEINPUT_BYTES); ++i) _input[i] |= in[i];
    return OK;
}

int SinglePlayerBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    // A negative size copies nothing, and a size above GAMEINPUT_BYTES copies just the buffer.
    memcpy(values, _input, size_t(std::clamp(size, 0, GAMEINPUT_BYTES)));
    disconnect_flags = 0;
    return OK;
}

int SinglePlayerBackend::IncrementFrame() {
    ++_frame;
    memset(_input, 0, sizeof _input);
    return OK;
}

SyncTestBackend::SyncTestBackend(SessionListener* listener, int num_players, int input_size, bool manual_start, bool use_prefs)
    : LocalBackend(listener, manual_start, use_prefs), _listener(listener), _sync(nullptr), _num_players(num_players),
      _input_size(input_size) {
    Sync::Config config;
    config.listener = listener;
    config.num_prediction_frames = 8;
    config.num_players = 0;
    config.input_size = input_size;
    _sync.Init(config);
    _current.resize(size_t(num_players));
    for (auto& input : _current) input.init(nullptr, input_size);
    _saved_inputs = _current;
}

int SyncTestBackend::AddPlayer(Player& player, int& handle) {
    if (player.player_num < 1 || player.player_num > _num_players) return PLAYER_OUT_OF_RANGE;
    handle = player.player_num - 1;
    return OK;
}

int SyncTestBackend::AddLocalInput(int handle, void* bits, int size) {
    if (!_start.Running()) return NOT_RUNNING;
    if (handle < 0 || handle >= _num_players) return PLAYER_OUT_OF_RANGE;
    const auto* in = static_cast<const uint8_t*>(bits);
    GameInput& input = _current[size_t(handle)];
    for (int i = 0; i < std::min(size, _input_size); ++i) input.bits[i] |= in[i];
    return OK;
}

int SyncTestBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    // During a replay the inputs recorded before the rollback are served again, so the rerun sees
    // the same inputs. On the first frame, state is saved before any input is taken. Random bytes
    // replace the input of every player but the first when random input is on.
    if (_rollingback) {
        _current = _saved_inputs;
    } else {
        if (_sync.GetFrameCount() == 0) _sync.SaveCurrentFrame();
        if (_random_input && _num_players >= 2)
            for (int p = 1; p < _num_players; ++p)
                for (int i = 0; i < _input_size; ++i) _current[size_t(p)].bits[i] = uint8_t(rand() & 0xff);
        _saved_inputs = _current;
    }
    auto* out = static_cast<uint8_t*>(values);
    // The output is zeroed, then each player's block is copied only if it fits whole at p *
    // _input_size. With 2 players, 4-byte inputs and size 6, player 0 fills bytes 0..3 and player
    // 1 is left zero.
    memset(out, 0, size_t(std::max(size, 0)));
    for (int p = 0; p < _num_players; ++p) {
        const int at = p * _input_size;
        if (at + _input_size <= size) memcpy(out + at, _current[size_t(p)].bits, size_t(_input_size));
    }
    disconnect_flags = 0;
    return OK;
}

int SyncTestBackend::IncrementFrame() {
    const int before = _sync.GetFrameCount();
    _sync.IncrementFrame();
    // Inputs are cleared for the next frame on every call, including during a replay.
    for (auto& input : _current) input.clear();
    // While _rollingback is set, a nested call from advance_frame stops here, so the rerun ends
    // without starting another check.
    if (_rollingback) return OK;

    // The state, checksum and frame number are kept now, because loading an earlier frame changes
    // the last saved frame.
    const int frame = _sync.GetFrameCount();
    const Sync::SavedFrame& saved = _sync.GetLastSavedFrame();
    _saved_frame = frame;
    _saved_checksum = saved.checksum;
    _saved_state.assign(saved.state, saved.state + (saved.state ? saved.size : 0));

    // Leaving the frame recorded by SyncOnFrame, or the one after it, is accepted without a
    // replay.
    if (before == _sync_on_frame || before == _sync_on_frame + 1) {
        _last_verified = frame;
        return OK;
    }
    if (_last_verified >= frame) return OK;

    // The state of the last verified frame is loaded and the game is run again through
    // advance_frame. The frame number and checksum it reaches are then compared with those kept
    // above. On a checksum mismatch both states and their difference go to the listener's logs.
    _sync.LoadFrame(_last_verified);
    _rollingback = true;
    _listener->advance_frame();

    if (_sync.GetFrameCount() != _saved_frame)
        fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.GetFrameCount(), _saved_frame);
    const Sync::SavedFrame& replay = _sync.GetLastSavedFrame();
    if (replay.checksum != _saved_checksum) {
        _listener->log_game_state("state-original.log", _saved_state.data(), int(_saved_state.size()));
        _listener->log_game_state("state-rollback.log", replay.state, replay.size);
        _listener->log_game_state_diff(_saved_state.data(), int(_saved_state.size()), replay.state, replay.size);
        fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", frame, replay.checksum, _saved_checksum);
    }
    _last_verified = frame;
    _rollingback = false;
    return OK;
}

int SyncTestBackend::GetLastConfirmedFrame() {
    // The confirmed frame is one behind the frame count, except during a replay, and never below
    // 0.
    return std::max(0, _sync.GetFrameCount() - (_rollingback ? 0 : 1));
}

}  // namespace Rollback
