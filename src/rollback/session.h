// The rollback library's facade: one session per game, forwarding to the backend of the play
// mode started. Every operation answers a result code (1 without a backend).
#pragma once

#include "rollback/session_types.h"

#include <memory>

namespace Rollback {

class Session {
public:
    int start_singleplayer(SessionListener* listener, bool manual_start, bool use_prefs);
    int start_synctest(SessionListener* listener, const char* game, int num_players, int input_size,
                       bool manual_start, bool use_prefs);
    // Networked play through the relay; answers the result of setting the player token.
    int start_relay(SessionListener* listener, const char* game, int input_size, uint32_t session,
                    const char* relay_address, uint16_t relay_port, uint64_t user, const char* token,
                    bool manual_start, bool use_prefs);
    int start_spectating(SessionListener* listener, const char* game, int num_players, int input_size,
                         uint16_t local_port, const char* host_address, uint16_t host_port);
    // Installs a backend made elsewhere (the networked modes); replaces any previous one.
    void set_backend(std::unique_ptr<Backend> backend) { _backend = std::move(backend); }
    Backend* backend() const { return _backend.get(); }

    int add_player(Player& player, int& handle);
    int add_local_input(int handle, void* bits, int size);
    int synchronize_input(void* values, int size, int& disconnect_flags);
    int advance_frame();
    // DoPoll, then the statistics refresh.
    int idle();
    int disconnect_player(int handle);
    int get_network_stats(int handle, NetworkStats& stats);
    int close();
    int set_frame_delay(int frames);
    int set_disconnect_timeout(int ms);
    int set_disconnect_notify_start(int ms);
    int set_report_checksum(bool on);
    int use_random_input(bool on);
    int sync_on_frame(bool new_generation);
    int get_last_confirmed_frame();
    int start_game();
    int send_chat_message(const char* text, int to);
    int set_player_prefs(char* data, unsigned len);
    int set_player_prefs(char* data, unsigned len, unsigned player);
    int set_extra_network_latency(int ms);
    const Stats& stats() const { return _stats; }

private:
    std::unique_ptr<Backend> _backend;
    Stats _stats;
};

}  // namespace Rollback
