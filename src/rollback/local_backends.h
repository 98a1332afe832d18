// The play modes that need no network: one local player, and the sync test that simulates every
// frame twice to check that the game is deterministic.
#pragma once

#include "rollback/game_input.h"
#include "rollback/session_types.h"
#include "rollback/sync.h"

#include <vector>

namespace Rollback {

// Start gating and chat shared by the local backends.
class LocalStart {
public:
    LocalStart(SessionListener* listener, bool manual_start, bool use_prefs)
        : _listener(listener), _manual_start(manual_start), _use_prefs(use_prefs) {}
    bool Running() const { return _running; }
    // Raises `running` once the start conditions hold.
    void Poll();
    // Refused with INVALID_REQUEST while preferences are required but none have been sent.
    int Start();
    // Accepted only when preferences are in use and the session is not yet running. They are
    // echoed to the listener as EVENT_PLAYER_PREFS.
    int Prefs(char* data, unsigned len, int player);
    int Chat(const char* text, int to);

private:
    SessionListener* _listener;
    bool _manual_start;
    bool _use_prefs;
    // Set once by Poll, and never cleared.
    bool _running = false;
    bool _prefs_set = false;
    // Set by Start, and lets Poll raise running under manual start or preferences.
    bool _game_started = false;
};

// What both local backends answer alike: start gating, chat, preferences, statistics.
class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, bool manual_start, bool use_prefs) : _start(listener, manual_start, use_prefs) {}
    int DoPoll() override;
    int GetNetworkStats(NetworkStats&, int) override { return OK; }
    int StartGame() override { return _start.Start(); }
    int SendChatMsg(const char* text, int to) override { return _start.Chat(text, to); }
    // Here preferences are always reported for player 0; SyncTestBackend adds an overload that
    // takes the player.
    int SetPlayerPrefs(char* data, unsigned len) override { return _start.Prefs(data, len, 0); }

protected:
    LocalStart _start;
};

class SinglePlayerBackend : public LocalBackend {
public:
    using LocalBackend::LocalBackend;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* bits, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int SyncOnFrame(bool) override { return OK; }
    // Stays at -1 until the first IncrementFrame.
    int GetLastConfirmedFrame() override { return _frame; }

private:
    int _frame = -1;
    // Local input merged for the current frame and cleared by IncrementFrame.
    uint8_t _input[GAMEINPUT_BYTES] = {};
};

class SyncTestBackend : public LocalBackend {
public:
    SyncTestBackend(SessionListener* listener, int num_players, int input_size, bool manual_start, bool use_prefs);
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* bits, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int UseRandomInput(bool on) override { _random_input = on; return OK; }
    // Records the current frame; IncrementFrame skips the replay when leaving this frame or the
    // next.
    int SyncOnFrame(bool) override { _sync_on_frame = _sync.GetFrameCount(); return OK; }
    using LocalBackend::SetPlayerPrefs;
    int SetPlayerPrefs(char* data, unsigned len, unsigned player) override { return _start.Prefs(data, len, int(player)); }
    int GetLastConfirmedFrame() override;

private:
    SessionListener* _listener;
    Sync _sync;
    int _num_players;
    int _input_size;
    // The frame that each replay loads; it moves up after every check.
    int _last_verified = 0;
    int _sync_on_frame = -1;
    bool _rollingback = false;
    // Random input is on by default, so every player but the first gets random bytes unless this
    // is turned off.
    bool _random_input = true;
    std::vector<GameInput> _current;
    // Each frame's inputs as first taken, served again during a replay.
    std::vector<GameInput> _saved_inputs;
    int _saved_frame = -1;
    uint32_t _saved_checksum = 0;
    // State of the newest frame saved before the replay, compared and logged when the checksums
    // differ.
    std::vector<unsigned char> _saved_state;
};

}  // namespace Rollback
