/*
 * Session owns at most one backend at a time. Each start_* method destroys the current backend and
 * builds one for the chosen mode, so a session can be restarted without calling close. Every other
 * call is forwarded to the backend and answers NO_SESSION when none is installed. idle also copies
 * the backend's statistics into the session's own Stats after polling. The unnamed game string
 * taken by the start methods is ignored.
 */
#include "rollback/session.h"

#include "rollback/local_backends.h"
#include "rollback/p2p_backend.h"
#include "rollback/spectator_backend.h"

namespace Rollback {

int Session::start_singleplayer(SessionListener* listener, bool manual_start, bool use_prefs) {
    // The reset runs first, so the old backend is destroyed before its replacement is constructed.
    // A plain assignment would build the new one while the old one still exists.
    _backend.reset();
    _backend = std::make_unique<SinglePlayerBackend>(listener, manual_start, use_prefs);
    return OK;
}

int Session::start_synctest(SessionListener* listener, const char*, int num_players, int input_size, bool manual_start,
                            bool use_prefs) {
    _backend.reset();
    _backend = std::make_unique<SyncTestBackend>(listener, num_players, input_size, manual_start, use_prefs);
    return OK;
}

int Session::start_relay(SessionListener* listener, const char*, int input_size, uint32_t session,
                         const char* relay_address, uint16_t relay_port, uint64_t user, const char* token,
                         bool manual_start, bool use_prefs) {
    _backend.reset();
    _backend = std::make_unique<Peer2PeerBackend>(listener, input_size, session, relay_address, relay_port, user,
                                                  manual_start, use_prefs);
    // start_relay answers whatever the backend returns for the token, not OK. The backend stays
    // installed even when that call fails.
    return _backend->SetPlayerToken(token);
}

int Session::start_spectating(SessionListener* listener, const char*, int num_players, int input_size,
                              uint16_t local_port, const char* host_address, uint16_t host_port) {
    _backend.reset();
    _backend = std::make_unique<SpectatorBackend>(listener, local_port, num_players, input_size, host_address,
                                                  host_port);
    return OK;
}

// FORWARD expands to a whole return statement: the backend's result when one exists, otherwise
// NO_SESSION. The int(...) gives both branches of the conditional the same type.
#define FORWARD(call) return _backend ? _backend->call : int(NO_SESSION)

int Session::add_player(Player& player, int& handle) { FORWARD(AddPlayer(player, handle)); }
int Session::add_local_input(int handle, void* bits, int size) { FORWARD(AddLocalInput(handle, bits, size)); }
int Session::synchronize_input(void* values, int size, int& flags) { FORWARD(SyncInput(values, size, flags)); }
int Session::advance_frame() { FORWARD(IncrementFrame()); }
int Session::disconnect_player(int handle) { FORWARD(DisconnectPlayer(handle)); }
// The backend takes the stats before the handle, the reverse of this method's order.
int Session::get_network_stats(int handle, NetworkStats& stats) { FORWARD(GetNetworkStats(stats, handle)); }
int Session::set_frame_delay(int frames) { FORWARD(SetFrameDelay(frames)); }
int Session::set_disconnect_timeout(int ms) { FORWARD(SetDisconnectTimeout(ms)); }
int Session::set_disconnect_notify_start(int ms) { FORWARD(SetDisconnectNotifyStart(ms)); }
int Session::set_report_checksum(bool on) { FORWARD(SetReportChecksum(on)); }
int Session::use_random_input(bool on) { FORWARD(UseRandomInput(on)); }
int Session::sync_on_frame(bool new_generation) { FORWARD(SyncOnFrame(new_generation)); }
int Session::start_game() { FORWARD(StartGame()); }
int Session::send_chat_message(const char* text, int to) { FORWARD(SendChatMsg(text, to)); }
int Session::set_player_prefs(char* data, unsigned len) { FORWARD(SetPlayerPrefs(data, len)); }
int Session::set_player_prefs(char* data, unsigned len, unsigned player) { FORWARD(SetPlayerPrefs(data, len, player)); }
int Session::set_extra_network_latency(int ms) { FORWARD(SetExtraNetworkLatency(ms)); }

#undef FORWARD

// With no backend this answers -1, a frame value, rather than NO_SESSION. That matches Backend's
// default GetLastConfirmedFrame.
int Session::get_last_confirmed_frame() { return _backend ? _backend->GetLastConfirmedFrame() : -1; }

int Session::idle() {
    if (!_backend) return NO_SESSION;
    // UpdateStats runs after the poll, so _stats reflects it, and the poll's result is what idle
    // returns. A backend that doesn't override UpdateStats leaves _stats unchanged.
    int result = _backend->DoPoll();
    _backend->UpdateStats(_stats);
    return result;
}

int Session::close() {
    if (!_backend) return NO_SESSION;
    // After close every forwarded call answers NO_SESSION until a start method or set_backend
    // installs a backend. _stats keeps its last values.
    _backend.reset();
    return OK;
}

}  // namespace Rollback
