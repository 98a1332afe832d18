/*
 * Runs a networked session in which every player is reached through one relay, while spectators
 * connect directly. The relay first reports the room in OnRoomKnown, which sizes Sync and creates
 * one UdpProtocol endpoint per remote player. DoPoll drains relay and endpoint events: status
 * changes become listener events, remote inputs go into Sync queues, and joins, drops and state
 * transfers reset queues. _local_connect_status and _first_valid are passed to each endpoint at
 * Init. They hold, per player, the last frame this side has and whether it is disconnected.
 * TotalConfirmedFrame combines them with peer reports to fix the confirmed frame, which feeds
 * Sync, spectators and checksum reports. Play is blocked while _synchronizing is set, until
 * CheckInitialSync finds everything ready.
 */
#include "rollback/p2p_backend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <arpa/inet.h>

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {
// Marks a status that has no generation yet. Stored generations are masked to the same 31 bits.
constexpr uint32_t NO_GENERATION = 0x7FFFFFFF;
// A decompressed state larger than this is refused rather than loaded.
constexpr unsigned MAX_DECOMPRESSED_STATE = 16u << 20;

void ResetStatus(ConnectStatus& status) {
    status.disconnected = 0;
    status.generation = NO_GENERATION;
    status.last_frame = -1;
}
}  // namespace

// Registered in _poll, so every Pump also polls each remote endpoint and each spectator.
bool Peer2PeerBackend::EndpointPump::OnLoopPoll() {
    for (auto& endpoint : owner->_endpoints)
        if (endpoint) endpoint->OnLoopPoll();
    for (auto& endpoint : owner->_spectators)
        if (endpoint) endpoint->OnLoopPoll();
    return true;
}

Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, int input_size, uint32_t session, const char* relay_address,
                                   uint16_t relay_port, uint64_t user, bool manual_start, bool use_prefs)
    : _listener(listener), _input_size(input_size), _manual_start(manual_start), _use_prefs(use_prefs),
      _session(session), _relay_port(relay_port) {
    _endpoint_pump.owner = this;
    _udp.InitSocket(0, _poll, this);
    // A missing or unreadable relay address leaves the relay IP at 0. The players stay unknown
    // until the relay reports the room.
    if (!relay_address || !ParseAddress(relay_address, _relay_ip)) {
        Log("Failed to parse relay address %s\n", relay_address ? relay_address : "");
        _relay_ip = 0;
    }
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, session, _relay_ip, relay_port, user, use_prefs);
    _poll.RegisterLoop(_relay.get());
    _poll.RegisterLoop(&_endpoint_pump);
    for (auto& status : _local_connect_status) ResetStatus(status);
    _stats_time = RollbackPlatform::GetCurrentTimeMS();
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

uint16_t Peer2PeerBackend::LocalPort() const {
    // The port is 0 when the socket backend is not a UdpSocket.
    auto* socket = dynamic_cast<UdpSocket*>(_udp.Backend());
    return socket ? socket->BoundPort() : 0;
}

int Peer2PeerBackend::LocalFrameDelay() const {
    // The delay is 0 until the room is known and a local handle exists.
    return _local_handle >= 0 && _initialised ? _sync.GetFrameDelay(_local_handle) : 0;
}

const UdpProtocol* Peer2PeerBackend::Endpoint(int player) const {
    return player >= 0 && player < int(_endpoints.size()) ? _endpoints[size_t(player)].get() : nullptr;
}

// Applies the current timeout, notify and latency settings, so an endpoint created after those
// calls still gets them. Synchronisation starts at once.
std::unique_ptr<UdpProtocol> Peer2PeerBackend::MakeEndpoint(int queue, uint32_t ip, uint16_t port, uint32_t session,
                                                            int input_size) {
    auto endpoint = std::make_unique<UdpProtocol>();
    endpoint->Init(&_udp, _unpumped, queue, ip, port, _local_connect_status, _first_valid, session);
    endpoint->SetDisconnectTimeout(_disconnect_timeout);
    endpoint->SetDisconnectNotifyStart(_disconnect_notify_start);
    endpoint->SetExpectedInputSize(input_size);
    if (_extra_latency > 0) endpoint->SetSimulatedLatency(_extra_latency);
    endpoint->Synchronize();
    return endpoint;
}

void Peer2PeerBackend::RaisePlayer(int32_t code, int player) {
    Event e;
    e.code = code;
    e.u.connected.player = player;
    Raise(e);
}

int Peer2PeerBackend::AddPlayer(Player& player, int& handle) {
    // Spectator handles start at 1000 and are allowed only while synchronising. A spectator
    // receives all players' inputs together, so its input size is the players' combined size, with
    // at least one player counted.
    if (player.type == Player::SPECTATOR) {
        if (_num_spectators == MAX_SPECTATORS) return TOO_MANY_SPECTATORS;
        if (!_synchronizing) return INVALID_REQUEST;
        const int index = _num_spectators++;
        // Spectators connect straight to this player, not through the relay.
        _spectators[index] = MakeEndpoint(1000 + index, player.ip_address, player.port, 0,
                                          std::max(_num_players, 1) * _input_size);
        handle = 1000 + index;
        return OK;
    }
    if (player.player_num < 1 || player.player_num > _num_players) return PLAYER_OUT_OF_RANGE;
    handle = player.player_num - 1;
    // The local player needs no endpoint, so any endpoint already in that slot is dropped.
    if (player.type == Player::LOCAL) {
        _local_handle = handle;
        if (_endpoints[size_t(handle)]) _endpoints[size_t(handle)].reset();
        return OK;
    }
    // A repeated add of the same remote player is a no-op. A new one sends the session back into
    // synchronising.
    if (handle != _local_handle && !_endpoints[size_t(handle)]) {
        _endpoints[size_t(handle)] = MakeEndpoint(handle, _relay_ip, _relay_port, _session, _input_size);
        _synchronizing = true;
    }
    return OK;
}

std::vector<bool> Peer2PeerBackend::ActivePlayers(int frame) const {
    std::vector<bool> active(size_t(_num_players), false);
    for (int i = 0; i < _num_players; ++i)
        active[size_t(i)] = i == _local_handle || (EndpointRunning(i) && _endpoint_start[size_t(i)] < frame);
    return active;
}

bool Peer2PeerBackend::EndpointRunning(int player) const {
    const UdpProtocol* endpoint = Endpoint(player);
    return endpoint && endpoint->IsInitialized() && endpoint->IsRunning();
}

uint32_t Peer2PeerBackend::ConnectedPeers() const {
    uint32_t mask = 0;
    for (int i = 0; i < _num_players; ++i)
        if (i == _local_handle || EndpointRunning(i)) mask |= 1u << i;
    return mask;
}

int Peer2PeerBackend::AddLocalInput(int handle, void* bits, int size) {
    if (_sync.InRollback()) return IN_ROLLBACK;
    if (_synchronizing) return NOT_RUNNING;
    if (handle != _local_handle) return PLAYER_OUT_OF_RANGE;
    if (size < 1 || size > GAMEINPUT_BYTES) return INVALID_REQUEST;
    GameInput input;
    input.init(bits, size);
    std::vector<GameInput> stored;
    // stored may hold padding frames added by the frame delay. All of them are sent, so peers see
    // consecutive frames.
    const int result = _sync.AddLocalInput(handle, input, ActivePlayers(_sync.GetFrameCount()), &stored);
    if (result != OK) return result;
    if (!stored.empty()) {
        ConnectStatus& status = _local_connect_status[handle];
        // The local status takes the last frame really stored, which is ahead of the user frame by
        // the delay.
        status.generation = uint32_t(stored.back().generation) & NO_GENERATION;
        status.last_frame = stored.back().frame;
        Log("setting local connect status for local queue %d to (%d, %d).\n", handle, stored.back().generation,
            stored.back().frame);
        for (GameInput& in : stored)
            for (int i = 0; i < _num_players; ++i)
                if (EndpointRunning(i)) _endpoints[size_t(i)]->SendInput(in);
    }
    // Every 60th frame, the newest stored frame is reported to the relay.
    if (_sync.GetFrameCount() % 60 == 0 && !stored.empty()) _relay->SendFrameReport(stored.back().frame);
    return OK;
}

int Peer2PeerBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (_synchronizing) return NOT_RUNNING;
    // The caller's buffer must hold every player's input.
    if (size < _num_players * _input_size) return INVALID_REQUEST;
    // If the next frame is a join frame, a same-generation sync runs first, and its failure, such
    // as SYNC_NOT_READY, is passed to the caller.
    if (_join_frames.count(_sync.GetFrameCount() + 1)) {
        const int result = SyncOnFrame(false);
        if (result != OK) return result;
    }
    disconnect_flags = _sync.SynchronizeInputs(values, size);
    return OK;
}

int Peer2PeerBackend::IncrementFrame() {
    Log("End of frame (%d)...\n", _sync.GetFrameCount());
    const int next = _sync.GetFrameCount() + 1;
    if (_join_frames.count(next)) {
        for (int p = 0; p < _num_players; ++p) {
            // PLAYER_JOINED is raised for each remote player whose first valid frame is the next
            // frame. The join frame is then forgotten.
            if (p == _local_handle || _first_valid[p] != next) continue;
            Event e;
            e.code = EVENT_PLAYER_JOINED;
            e.u.player_joined.player = p;
            e.u.player_joined.frame = next;
            Raise(e);
        }
        _join_frames.erase(next);
    }
    _sync.IncrementFrame();
    DoPoll();
    return OK;
}

int Peer2PeerBackend::SyncOnFrame(bool new_generation) {
    if (!_initialised) return SYNC_NOT_READY;
    if (!_sync.SyncOnFrame(new_generation, ActivePlayers(_sync.GetFrameCount()))) return SYNC_NOT_READY;
    if (new_generation) {
        const int generation = _sync.GetCurrentGeneration();
        for (int i = 0; i < _num_players; ++i) {
            if (!EndpointRunning(i)) continue;
            // A running player whose status is still of another generation has its last frame
            // moved to the current frame. Checksums restart at the generation value, which is also
            // the first frame number InputQueue gives a new generation.
            if (int(_local_connect_status[i].generation) != generation)
                _local_connect_status[i].last_frame = _sync.GetFrameCount();
            _endpoints[size_t(i)]->OnNewGeneration(generation);
        }
        _next_checksum_frame = generation;
    }
    return OK;
}

int Peer2PeerBackend::DisconnectPlayer(int handle) {
    if (handle < 0 || handle >= _num_players) return PLAYER_OUT_OF_RANGE;
    // A second disconnect of the same player is refused with PLAYER_DISCONNECTED, so an endpoint's
    // Disconnected event and a user request do not both act.
    if (_local_connect_status[handle].disconnected) return PLAYER_DISCONNECTED;
    // Disconnecting the local player disconnects every initialised remote queue at the current
    // frame. A remote player is cut at the last frame received from it.
    if (handle == _local_handle) {
        Log("Disconnecting local player %d at frame %d by user request.\n", handle, _sync.GetFrameCount());
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[size_t(i)] && _endpoints[size_t(i)]->IsInitialized())
                DisconnectPlayerQueue(i, _sync.GetFrameCount());
    } else {
        Log("Disconnecting queue %d at frame %d by user request.\n", handle, _local_connect_status[handle].last_frame);
        DisconnectPlayerQueue(handle, _local_connect_status[handle].last_frame);
    }
    return OK;
}

void Peer2PeerBackend::DisconnectPlayerQueue(int player, int frame) {
    if (_endpoints[size_t(player)]) _endpoints[size_t(player)]->Disconnect();
    ConnectStatus& status = _local_connect_status[player];
    Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
        player, status.last_frame, frame, _sync.GetFrameCount());
    status.disconnected = 1;
    status.last_frame = frame;
    // Only a frame already simulated and still held in saved states can be replayed. Without one,
    // just the status changes.
    if (frame >= 0 && frame < _sync.GetFrameCount() && !_sync.InRollback()) {
        const Sync::SavedFrame* saved = _sync.GetSavedState(frame);
        if (saved && saved->state) {
            Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", player, frame);
            // Mispredictions already known are replayed first, so the reload starts clean.
            _sync.CheckSimulation();
            _sync.AdjustSimulation(frame);
            Log("finished adjusting simulation.\n");
        }
    }
    // CheckInitialSync runs afterwards because a start that waits on this endpoint may now go
    // ahead.
    RaisePlayer(EVENT_DISCONNECTED, player);
    CheckInitialSync();
}

// Unlike DisconnectPlayerQueue, this raises no event and leaves the simulation alone.
void Peer2PeerBackend::DisconnectEndpoint(int player) {
    Log("Disconnecting endpoint: %u.\n", unsigned(player));
    if (_endpoints[size_t(player)]) _endpoints[size_t(player)]->Disconnect();
    _local_connect_status[player].disconnected = 1;
}

int Peer2PeerBackend::GetNetworkStats(NetworkStats& stats, int handle) {
    stats = NetworkStats{};
    if (handle < 0 || handle >= _num_players) return PLAYER_OUT_OF_RANGE;
    if (_endpoints[size_t(handle)]) _endpoints[size_t(handle)]->GetNetworkStats(stats);
    return OK;
}

int Peer2PeerBackend::SetFrameDelay(int frames) {
    // A negative value selects adaptive delay. A fixed value is applied now if the room is known,
    // and otherwise in OnRoomKnown.
    _adaptive_delay = frames < 0;
    _fixed_delay = frames;
    if (!_adaptive_delay && _initialised && _local_handle >= 0) _sync.SetFrameDelay(_local_handle, frames);
    return OK;
}

int Peer2PeerBackend::SetDisconnectTimeout(int ms) {
    _disconnect_timeout = ms;
    for (auto& endpoint : _endpoints)
        if (endpoint && endpoint->IsInitialized()) endpoint->SetDisconnectTimeout(ms);
    return OK;
}

int Peer2PeerBackend::SetDisconnectNotifyStart(int ms) {
    _disconnect_notify_start = ms;
    for (auto& endpoint : _endpoints)
        if (endpoint && endpoint->IsInitialized()) endpoint->SetDisconnectNotifyStart(ms);
    return OK;
}

int Peer2PeerBackend::StartGame() {
    if (_synchronizing) _relay->SendStartGameRequest(ConnectedPeers());
    return OK;
}

int Peer2PeerBackend::SendChatMsg(const char* text, int to) {
    _relay->SendChatMsg(text, to);
    return OK;
}

int Peer2PeerBackend::SetPlayerPrefs(char* data, unsigned len) {
    if (!_use_prefs) return INVALID_REQUEST;
    // Preferences are sent only while synchronising. Afterwards the call returns OK without
    // sending anything.
    if (_synchronizing) {
        if (len > unsigned(MAX_PLAYER_PREFS)) return PREFS_TOO_LARGE;
        _relay->SetPlayerPrefs(reinterpret_cast<const uint8_t*>(data), int(len));
    }
    return OK;
}

int Peer2PeerBackend::SetExtraNetworkLatency(int ms) {
    _extra_latency = ms;
    for (auto& endpoint : _endpoints)
        if (endpoint && endpoint->IsRunning()) endpoint->SetSimulatedLatency(ms);
    _relay->SetExtraLatency(ms);
    return OK;
}

void Peer2PeerBackend::OnMsg(sockaddr_in& from, UdpMsg* msg, int length) {
    // Players speak through the relay; anything else that speaks the peer protocol is a spectator.
    const bool from_relay = from.sin_addr.s_addr == _relay_ip && ntohs(from.sin_port) == _relay_port;
    if (from_relay) {
        for (auto& endpoint : _endpoints)
            if (endpoint && endpoint->HandlesMsg(from, msg)) return endpoint->OnMsg(msg, length);
        return;
    }
    for (auto& endpoint : _spectators)
        if (endpoint && endpoint->HandlesMsg(from, msg)) return endpoint->OnMsg(msg, length);
}

void Peer2PeerBackend::OnRelayMsg(sockaddr_in& from, UdpRelayMsg* msg, int) {
    Log("Received relay msg: %u, type: %u.\n", msg->message_id, unsigned(msg->type));
    if (_relay->HandlesMsg(from)) _relay->OnMsg(*msg);
}

int Peer2PeerBackend::DoPoll() {
    // Until the relay is connected, only the pump and relay events run. During a rollback nothing
    // is pumped, so no input arrives in the middle of a replay.
    if (_relay->CurrentState() != UdpRelayProtocol::Connected) {
        _poll.Pump();
        UdpRelayProtocol::Event e;
        while (_relay->GetEvent(e)) OnRelayEvent(e);
        return OK;
    }
    if (_sync.InRollback()) return OK;
    _poll.Pump();
    UdpRelayProtocol::Event re;
    while (_relay->GetEvent(re)) OnRelayEvent(re);
    for (int i = 0; i < int(_endpoints.size()); ++i) {
        UdpProtocol::Event e;
        while (_endpoints[size_t(i)] && _endpoints[size_t(i)]->GetEvent(e)) OnEndpointEvent(e, i, false);
    }
    for (int i = 0; i < _num_spectators; ++i) {
        UdpProtocol::Event e;
        while (_spectators[i]->GetEvent(e)) OnEndpointEvent(e, i, true);
    }
    // Nothing below runs until the initial sync completes.
    if (_synchronizing) {
        CheckInitialSync();
        if (_synchronizing) return OK;
    }
    const int frame = _sync.GetFrameCount();
    // The adaptive delay is re-evaluated once per 60th frame; _last_delay_frame stops a second run
    // on the same frame.
    if (_adaptive_delay && frame > 0 && frame % 60 == 0 && frame != _last_delay_frame) AdaptFrameDelay();
    _sync.CheckSimulation();
    SendRequestedStates();
    SampleFrameRate();
    for (auto& endpoint : _endpoints)
        if (endpoint && endpoint->IsInitialized()) endpoint->SetLocalFrameDelay(_sync.GetFrameCount(), LocalFrameDelay());
    const int confirmed = TotalConfirmedFrame();
    if (_report_checksum) ReportChecksums(confirmed);
    // NO_LIMIT_FRAME means no player constrains the confirmed frame, and in that case nothing is
    // confirmed.
    if (confirmed >= 0 && confirmed != NO_LIMIT_FRAME) {
        Log("last confirmed frame in p2p backend is %d.\n", confirmed);
        PushToSpectators(confirmed);
        Log("setting confirmed frame in sync to %d.\n", confirmed);
        _sync.SetLastConfirmedFrame(confirmed);
    }
    CheckTimeSync();
    return OK;
}

void Peer2PeerBackend::OnRelayEvent(UdpRelayProtocol::Event& e) {
    Event out;
    // Cases that only set fields fall through to the single Raise at the end; the cases that act
    // return early.
    switch (e.type) {
    case UdpRelayProtocol::Event::kConnected: OnRoomKnown(e); return;
    case UdpRelayProtocol::Event::kConnectionRejected: out.code = EVENT_CLIENT_VERSION_UNSUPPORTED; break;
    case UdpRelayProtocol::Event::kGameFull: out.code = EVENT_GAME_FULL; break;
    case UdpRelayProtocol::Event::kHighLatency: out.code = EVENT_LATENCY_TOO_HIGH; break;
    case UdpRelayProtocol::Event::kEndGame:
        out.code = EVENT_GAME_ENDED;
        strncpy(out.u.game_ended.text, e.text.c_str(), sizeof(out.u.game_ended.text) - 1);
        break;
    case UdpRelayProtocol::Event::kNotSupportedProtocolVersion:
        out.code = EVENT_PROTOCOL_UNSUPPORTED;
        out.u.protocol_unsupported.reason = e.reason;
        strncpy(out.u.protocol_unsupported.text, e.text.c_str(), sizeof(out.u.protocol_unsupported.text) - 1);
        break;
    case UdpRelayProtocol::Event::kChatMsg:
        out.code = EVENT_CHAT;
        out.u.chat.sender = e.source;
        out.u.chat.receiver = e.destination;
        strncpy(out.u.chat.text, e.text.c_str(), MAX_CHAT_BYTES - 1);
        break;
    case UdpRelayProtocol::Event::kPlayerPrefs:
        out.code = EVENT_PLAYER_PREFS;
        out.u.player_prefs.player = e.player;
        out.u.player_prefs.length = int32_t(std::min<size_t>(e.data.size(), MAX_PLAYER_PREFS));
        memcpy(out.u.player_prefs.data, e.data.data(), size_t(out.u.player_prefs.length));
        break;
    case UdpRelayProtocol::Event::kStartGame:
        // Peers missing from the start mask are disconnected before the start check runs.
        if (!_synchronizing || !_initialised) return;
        _game_started = true;
        for (int i = 0; i < _num_players; ++i)
            if (i != _local_handle && !(e.peers & (1u << i))) DisconnectEndpoint(i);
        CheckInitialSync();
        return;
    case UdpRelayProtocol::Event::kDropPlayer:
        // Drops are honoured only while synchronising. The player's queue and endpoint are
        // rebuilt, and the relay is told.
        if (!_synchronizing || e.player < 0 || e.player >= _num_players || e.player == _local_handle) return;
        ResetPlayer(e.player);
        _relay->SendPlayerDropped(e.player);
        return;
    // A join is taken only for a remote slot whose endpoint is not yet initialised or is
    // disconnected, and only for a future frame. With the frame count at 250 and a join at 300,
    // the queue's last added frame becomes 299 and its first valid frame 300. SyncInput on frame
    // 299 then runs a sync, and IncrementFrame raises PLAYER_JOINED for 300.
    case UdpRelayProtocol::Event::kJoinPlayer: {
        const int p = e.player;
        if (p < 0 || p >= _num_players || p == _local_handle || !_endpoints[size_t(p)]) return;
        const UdpProtocol& endpoint = *_endpoints[size_t(p)];
        if (endpoint.IsInitialized() && endpoint.CurrentState() != UdpProtocol::Disconnected) return;
        if (e.frame <= _sync.GetFrameCount()) return;
        _synchronizing = true;
        ResetPlayer(p);
        _local_connect_status[p].last_frame = e.frame - 1;
        _first_valid[p] = e.frame;
        _join_frames.insert(e.frame);
        _sync.SetLastAddedFrame(p, e.frame - 1);
        _sync.SetLastAddedGenerationForFrame(p, _sync.GetCurrentGeneration(), e.frame - 1);
        _endpoints[size_t(p)]->SetStartState(e.frame);
        _endpoint_start[size_t(p)] = e.frame;
        return;
    }
    case UdpRelayProtocol::Event::kStateRequest: {
        // A negative frame asks for the last confirmed frame. Requests more than MAX_REQUEST_AHEAD
        // frames ahead are ignored, and kept ones are served by SendRequestedStates once saved.
        const int frame = e.frame < 0 ? _sync.GetLastConfirmedFrame() : e.frame;
        if (frame >= 0 && frame <= _sync.GetFrameCount() + MAX_REQUEST_AHEAD) _state_requests.insert(frame);
        return;
    }
    case UdpRelayProtocol::Event::kGameState: OnGameState(e); return;
    default: return;
    }
    Raise(out);
}

void Peer2PeerBackend::OnRoomKnown(const UdpRelayProtocol::Event& e) {
    const int n = e.room_size;
    // Runs once, and only for a room size and local index in range.
    if (_initialised || n < 1 || n > UDP_MSG_MAX_PLAYERS || e.player_index < 0 || e.player_index >= n) return;
    Log("Delayed Init num_players: %u, local_player: %u.\n", unsigned(n), unsigned(e.player_index));
    _num_players = n;
    _local_handle = e.player_index;
    Sync::Config config;
    config.listener = _listener;
    config.num_prediction_frames = PREDICTION_FRAMES;
    config.num_players = n;
    config.input_size = _input_size;
    _sync.Init(config);
    _sync.SetFrameDelay(_local_handle, -1);
    if (!_adaptive_delay && _fixed_delay >= 0) _sync.SetFrameDelay(_local_handle, _fixed_delay);
    _endpoints.clear();
    _endpoints.resize(size_t(n));
    _endpoint_start.assign(size_t(n), -1);
    for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
        ResetStatus(_local_connect_status[i]);
        _first_valid[i] = 0;
    }
    // Each remote player is added through AddPlayer, which creates its relay endpoint and sets
    // synchronising.
    for (int i = 0; i < n; ++i) {
        if (i == _local_handle) continue;
        Player player;
        player.type = Player::REMOTE;
        player.player_num = i + 1;
        player.ip_address = _relay_ip;
        player.port = _relay_port;
        int handle = 0;
        AddPlayer(player, handle);
    }
    const uint32_t playing = e.players_playing;
    // A players_playing mask of zero disconnects no one.
    if (playing)
        for (int i = 0; i < n; ++i)
            if (i != _local_handle && !(playing & (1u << i))) DisconnectEndpoint(i);
    _initialised = true;
    const int start = e.start_frame;
    // A non-negative start frame means joining a game in progress. The state must come from the
    // relay first, so _has_game_state is cleared. Each playing queue is positioned just before the
    // start, checksums begin after it, and spectators begin at it.
    if (start >= 0) {
        _game_started = true;
        _has_game_state = false;
        _sync.SetStartFrame(start);
        _first_valid[_local_handle] = start;
        _join_frames.insert(start);
        for (int p = 0; p < n; ++p) {
            if (p != _local_handle && !(playing & (1u << p))) continue;
            _local_connect_status[p].last_frame = start - 1;
            _sync.SetLastAddedFrame(p, start - 1);
            _sync.SetLastAddedGenerationForFrame(p, _sync.GetCurrentGeneration(), start - 1);
            if (_endpoints[size_t(p)]) _endpoints[size_t(p)]->SetStartState(start);
            _endpoint_start[size_t(p)] = start;
        }
        _next_checksum_frame = start + 1;
        _next_spectator_frame = start;
    }
    Event assigned;
    assigned.code = EVENT_PLAYER_ASSIGNED;
    // start_frame in the event is negative for a fresh game.
    assigned.u.player_assigned.index = _local_handle;
    assigned.u.player_assigned.num_players = n;
    assigned.u.player_assigned.start_frame = start;
    Raise(assigned);
}

void Peer2PeerBackend::OnGameState(UdpRelayProtocol::Event& e) {
    // Only the first state, and only one for the current frame, is taken.
    if (!_initialised || _has_game_state || e.frame != _sync.GetFrameCount())
        return;
    unsigned char* data = e.data.data();
    unsigned size = unsigned(e.data.size());
    unsigned char* unpacked = nullptr;
    if (e.compressed) {
        // size is passed in as the packed length and comes back as the unpacked length.
        _listener->decompress_game_state(data, size, unpacked, size);
        // An empty result or one above MAX_DECOMPRESSED_STATE is refused, and any buffer the
        // listener returned is freed.
        if (!unpacked || size == 0 || size > MAX_DECOMPRESSED_STATE) {
            printf("Rollback: refused the game state of frame %d: it did not decompress within %u bytes.\n", e.frame,
                   MAX_DECOMPRESSED_STATE);
            if (unpacked) _listener->free_buffer(unpacked);
            return;
        }
        data = unpacked;
    }
    if (size == 0) return;
    _sync.SetSavedState(e.generation, e.frame, data, int(size));
    if (unpacked) _listener->free_buffer(unpacked);
    _has_game_state = true;
    _sync.SetStartGeneration(e.generation);
    // Loads the received state as the current frame.
    _sync.AdjustSimulation(e.frame);
    // Both the frame and the one before are retagged with the received generation, covering a
    // queue whose last added frame is either.
    for (int p = 0; p < _num_players; ++p) {
        _sync.SetLastAddedGenerationForFrame(p, e.generation, e.frame);
        _sync.SetLastAddedGenerationForFrame(p, e.generation, e.frame - 1);
    }
    CheckInitialSync();
}

void Peer2PeerBackend::ResetPlayer(int player) {
    _sync.ResetQueue(player);
    ResetStatus(_local_connect_status[player]);
    const int first = _first_valid[player];
    bool shared = false;
    // The join frame is erased only when no other player still joins on it.
    for (int i = 0; i < _num_players; ++i) shared |= i != player && _first_valid[i] == first;
    if (!shared) _join_frames.erase(first);
    _first_valid[player] = 0;
    // Every peer's view of this player is reset, and a fresh endpoint replaces the old one. A
    // start of -1 keeps the player out of ActivePlayers.
    for (auto& endpoint : _endpoints)
        if (endpoint) endpoint->ResetPeerConnectStatus(player);
    _endpoints[size_t(player)] = MakeEndpoint(player, _relay_ip, _relay_port, _session, _input_size);
    _endpoint_start[size_t(player)] = -1;
}

void Peer2PeerBackend::OnEndpointEvent(UdpProtocol::Event& e, int index, bool spectator) {
    // Spectator events are reported with handles from 1000, matching AddPlayer.
    const int player = spectator ? 1000 + index : index;
    Event out;
    switch (e.type) {
    case UdpProtocol::Event::Connected: RaisePlayer(EVENT_CONNECTED, player); return;
    case UdpProtocol::Event::Synchronizing:
        out.code = EVENT_SYNCHRONIZING;
        out.u.synchronizing.player = player;
        out.u.synchronizing.count = e.synchronizing.count;
        out.u.synchronizing.total = e.synchronizing.total;
        Raise(out);
        return;
    case UdpProtocol::Event::Synchronized:
        RaisePlayer(EVENT_SYNCHRONIZED, player);
        CheckInitialSync();
        return;
    case UdpProtocol::Event::NetworkInterrupted:
        out.code = EVENT_CONNECTION_INTERRUPTED;
        out.u.connection_interrupted.player = player;
        out.u.connection_interrupted.disconnect_timeout = e.network_interrupted.disconnect_timeout;
        Raise(out);
        return;
    case UdpProtocol::Event::NetworkResumed: RaisePlayer(EVENT_CONNECTION_RESUMED, player); return;
    case UdpProtocol::Event::Disconnected:
        if (spectator) {
            _spectators[index]->Disconnect();
            RaisePlayer(EVENT_DISCONNECTED, player);
        } else {
            DisconnectPlayer(index);
        }
        return;
    case UdpProtocol::Event::Input:
        if (!spectator) OnRemoteInput(index, e.input);
        return;
    default: return;
    }
}

void Peer2PeerBackend::OnRemoteInput(int player, GameInput& input) {
    ConnectStatus& status = _local_connect_status[player];
    if (status.disconnected) return;
    // Input of an older generation is refused unless it is exactly the next frame.
    if (status.generation != NO_GENERATION && input.generation < int(status.generation) &&
        input.frame != status.last_frame + 1)
        return;
    // The queue takes inputs in frame order only; a peer that skips ahead is not followed.
    if (input.frame > _sync.Queue(player).GetLastConfirmedFrame() + 1 || input.size != _input_size) {
        Log("Dropping input (%d, %d) of queue %d out of order.\n", input.generation, input.frame, player);
        return;
    }
    _sync.AddRemoteInput(player, input);
    Log("setting remote connect status for queue %d to %d\n", player, input.frame);
    // The status records only what was passed to Sync, and TotalConfirmedFrame reads it.
    status.generation = uint32_t(input.generation) & NO_GENERATION;
    status.last_frame = input.frame;
}

void Peer2PeerBackend::CheckInitialSync() {
    if (!_synchronizing || !_initialised) return;
    // The checks run in order: game start, when required; the received state; every live endpoint
    // and spectator running; and the listener ready.
    if ((_manual_start || _use_prefs) && !_game_started) return;
    if (!_has_game_state) return;
    for (auto& endpoint : _endpoints)
        if (endpoint && endpoint->IsInitialized() && !endpoint->IsRunning() &&
            endpoint->CurrentState() != UdpProtocol::Disconnected)
            return;
    for (int i = 0; i < _num_spectators; ++i)
        if (_spectators[i]->IsInitialized() && !_spectators[i]->IsRunning()) return;
    if (!_listener->is_ready_to_start()) return;
    if (!_game_started) {
        // Once: the relay answers with start-game, and every request takes a sequence number.
        if (!_start_requested) _relay->SendStartGameRequest(ConnectedPeers());
        _start_requested = true;
        return;
    }
    // EVENT_RUNNING is raised once per backend; later re-syncs after joins only clear
    // _synchronizing.
    if (!_running_sent) {
        Event e;
        e.code = EVENT_RUNNING;
        _running_sent = true;
        Raise(e);
    }
    _synchronizing = false;
}

void Peer2PeerBackend::AdaptFrameDelay() {
    _last_delay_frame = _sync.GetFrameCount();
    // The round trip is the smaller of twice the relay ping and each running peer's own round
    // trip.
    int rtt = int(std::lround(_relay->AveragePing() * 2));
    for (int i = 0; i < _num_players; ++i)
        if (EndpointRunning(i)) rtt = std::min(rtt, _endpoints[size_t(i)]->RoundTripTime());
    // Converts half the round trip in ms to frames at 60 per second. A 100 ms round trip gives 50
    // * 60 / 1000 = 3 frames.
    const int latency = rtt / 2 * 60 / 1000;
    int shortfall = 0;
    for (int i = 0; i < _num_players; ++i)
        if (EndpointRunning(i)) shortfall = std::max(shortfall, latency - _endpoints[size_t(i)]->PeerFrameDelay());
    _sync.AdjustFrameDelay(_local_handle, latency + shortfall);
}

void Peer2PeerBackend::SendRequestedStates() {
    while (!_state_requests.empty()) {
        const int frame = *_state_requests.begin();
        const Sync::SavedFrame* saved = _sync.GetSavedState(frame);
        // Requests are served in frame order. A frame not yet saved holds the queue, while one
        // more than MAX_PREDICTION_FRAMES behind can no longer be served and is dropped.
        if (!saved || !saved->state || frame > _sync.GetLastSavedFrameNumber()) {
            // Gone from the ring of saved frames: the request cannot be served.
            if (frame <= _sync.GetFrameCount() - Sync::MAX_PREDICTION_FRAMES) {
                _state_requests.erase(_state_requests.begin());
                continue;
            }
            return;
        }
        unsigned char* packed = nullptr;
        unsigned packed_size = 0;
        _listener->compress_game_state(saved->state, unsigned(saved->size), packed, packed_size);
        // If the listener does not compress, the raw state is sent.
        const bool compressed = packed != nullptr;
        const uint8_t* data = compressed ? packed : saved->state;
        const int length = compressed ? int(packed_size) : saved->size;
        // A state that is too large or fails to send is logged and dropped, not retried.
        if (length > MAX_STATE_BYTES || !_relay->SendGameState(frame, saved->generation, data, length, compressed))
            Log("Game state of frame %d is too large to send (%d bytes).\n", frame, length);
        if (packed) _listener->free_buffer(packed);
        _state_requests.erase(_state_requests.begin());
    }
}

void Peer2PeerBackend::SampleFrameRate() {
    const int frame = _sync.GetFrameCount();
    // Sampled every 30th frame, once per frame number.
    if (frame % 30 != 0 || frame == _rate_last_frame) return;
    const uint32_t now = RollbackPlatform::GetCurrentTimeMS();
    if (_rate_last_frame >= 0 && now != _rate_last_time) {
        // Frames per second over the interval: 30 frames in 500 ms gives 60. The reported rate
        // averages the ring of 10 samples.
        const double sample = double(frame - _rate_last_frame) * 1000.0 / double(now - _rate_last_time);
        _rate_samples[_rate_samples_taken++ % 10] = int(std::lround(sample));
        int sum = 0;
        for (int s : _rate_samples) sum += s;
        _frame_rate = int(std::lround(sum / 10.0));
        for (auto& endpoint : _endpoints)
            if (endpoint) endpoint->SetLocalFrameRate(_frame_rate);
    }
    _rate_last_frame = frame;
    _rate_last_time = now;
}

int Peer2PeerBackend::TotalConfirmedFrame() {
    int total = NO_LIMIT_FRAME;
    // With two players or fewer, the confirmed frame is the lowest last frame among connected
    // players. A running endpoint that reports player i as not connected has that player
    // disconnected at this total.
    if (_num_players <= 2) {
        for (int i = 0; i < _num_players; ++i)
            if (!_local_connect_status[i].disconnected) total = std::min(total, int(_local_connect_status[i].last_frame));
        for (int i = 0; i < _num_players; ++i) {
            int frame = 0;
            if (EndpointRunning(i) && !_local_connect_status[i].disconnected &&
                !_endpoints[size_t(i)]->GetPeerConnectStatus(i, &frame)) {
                Log("disconnecting i %d by remote request.\n", i);
                DisconnectPlayerQueue(i, total);
            }
        }
        return total;
    }
    // With more players, each player's frame is the lowest reported by the running endpoints
    // together with its own status. A player counts toward the total only if every report says it
    // is connected. Otherwise it is disconnected at that frame, unless it is already disconnected
    // at or before it.
    for (int i = 0; i < _num_players; ++i) {
        bool connected = true;
        int min_frame = INT_MAX;
        for (int j = 0; j < _num_players; ++j) {
            if (!EndpointRunning(j)) continue;
            int frame = -1;
            const bool reported = _endpoints[size_t(j)]->GetPeerConnectStatus(i, &frame);
            // Reports from before the player's latest join speak of an earlier player.
            if (frame < _first_valid[i] - 1) continue;
            connected = connected && reported;
            min_frame = std::min(min_frame, frame);
        }
        const ConnectStatus& status = _local_connect_status[i];
        if (!status.disconnected) min_frame = std::min(min_frame, int(status.last_frame));
        // No report and no local status for this player means it does not limit the total.
        if (min_frame == INT_MAX) continue;
        if (connected) {
            total = std::min(total, min_frame);
        } else if (!status.disconnected || status.last_frame > min_frame) {
            Log("disconnecting queue %d by remote request.\n", i);
            DisconnectPlayerQueue(i, min_frame);
        }
    }
    return total;
}

void Peer2PeerBackend::ReportChecksums(int confirmed) {
    while (confirmed >= _next_checksum_frame && _sync.GetLastSavedFrameNumber() >= _next_checksum_frame) {
        int checksum = 0;
        // An unavailable checksum ends this pass; the same frame is tried again on the next poll.
        if (!_sync.TryGetChecksum(_next_checksum_frame, checksum)) return;
        Log("Report checksum of confirmed frame: %i, checksum: %i.\n", _next_checksum_frame, checksum);
        _relay->SendChecksumReport(_next_checksum_frame, checksum);
        // Every frame is reported for the first ten frames of a generation, and then only
        // multiples of 60. For generation 0 that is frames 0 to 10, then 60, 120, and so on.
        if (_next_checksum_frame < _sync.GetCurrentGeneration() + 10)
            ++_next_checksum_frame;
        else
            _next_checksum_frame = (_next_checksum_frame / 60 + 1) * 60;
    }
}

void Peer2PeerBackend::PushToSpectators(int confirmed) {
    const int size = _num_players * _input_size;
    // With no spectators, or with inputs too large to combine, the cursor still advances so a
    // later spectator does not start far behind.
    if (_num_spectators == 0 || size > GAMEINPUT_BYTES) {
        _next_spectator_frame = std::max(_next_spectator_frame, confirmed + 1);
        return;
    }
    // Never past the inputs the local queue holds.
    confirmed = std::min(confirmed, _sync.GetFrameCount() + 20);
    for (; _next_spectator_frame <= confirmed; ++_next_spectator_frame) {
        Log("pushing frame %d to spectators.\n", _next_spectator_frame);
        GameInput input;
        input.init(nullptr, size);
        _sync.GetConfirmedInputs(input.bits, size, _next_spectator_frame);
        // Spectator inputs carry generation -1.
        input.generation = -1;
        input.frame = _next_spectator_frame;
        for (int i = 0; i < _num_spectators; ++i)
            if (_spectators[i]->IsRunning()) _spectators[i]->SendInput(input);
    }
}

void Peer2PeerBackend::CheckTimeSync() {
    // Checked once every 240 frames. The largest wait any running peer recommends is raised as
    // EVENT_TIMESYNC and added to the frames-waited statistic.
    if (_sync.GetFrameCount() <= _next_timesync_frame) return;
    _next_timesync_frame = _sync.GetFrameCount() + 240;
    int wait = 0;
    for (int i = 0; i < _num_players; ++i)
        if (EndpointRunning(i)) wait = std::max(wait, _endpoints[size_t(i)]->RecommendFrameDelay());
    if (wait <= 0) return;
    Event e;
    e.code = EVENT_TIMESYNC;
    e.u.timesync.frames_ahead = wait;
    _frames_waited += wait;
    Raise(e);
}

void Peer2PeerBackend::UpdateStats(Stats& stats) {
    if (_num_players == 0) return;
    const uint32_t now = RollbackPlatform::GetCurrentTimeMS();
    const uint32_t elapsed = now - _stats_time;
    // Rates are recomputed only after at least 500 ms, so short intervals do not give noisy
    // values.
    if (elapsed < 500) return;
    auto per = [&](uint32_t now_count, uint32_t& last, int scale) {
        // The counter change is scaled and divided by the elapsed ms. For bytes, 8 gives kilobits
        // per second: 25,000 bytes in 1000 ms gives 200. For datagrams, 1000 gives packets per
        // second. Unsigned subtraction keeps the change correct when a counter wraps.
        const int value = int(uint64_t(now_count - last) * uint64_t(scale) / elapsed);
        last = now_count;
        return value;
    };
    stats.fields[STAT_KBPS_SENT] = per(_udp.bytes_sent, _stats_bytes_sent, 8);
    stats.fields[STAT_KBPS_RECEIVED] = per(_udp.bytes_received, _stats_bytes_received, 8);
    stats.fields[STAT_PPS_SENT] = per(_udp.datagrams_sent, _stats_packets_sent, 1000);
    stats.fields[STAT_PPS_RECEIVED] = per(_udp.datagrams_received, _stats_packets_received, 1000);
    stats.fields[STAT_FRAME_RATE] = _frame_rate;
    stats.fields[STAT_FRAMES_RESIMULATED] = _sync.TotalRollbackFrames();
    stats.fields[STAT_LOCAL_FRAME_DELAY] = LocalFrameDelay();
    stats.fields[STAT_FRAMES_WAITED] = _frames_waited;
    stats.fields[STAT_INPUTS_REFUSED] = _sync.PredictionBarrierRefusals();
    stats.fields[STAT_RELAY_PING] = int(_relay->AveragePing());
    stats.fields[STAT_LOCAL_HANDLE] = _local_handle;
    stats.fields[STAT_NUM_PEERS] = _num_players - 1;
    _stats_time = now;
}

}  // namespace Rollback
