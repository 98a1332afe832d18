// The session's events as the runner handles them, and the listener's state compression.
#include "buffer/buffer.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "instance/collision_tree.h"
#include "instance/managed_guard.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/random_generator.h"
#include "platform/timing.h"
#include "rollback/input_definition.h"
#include "rollback/rollback_runner.h"
#include "value/object_base.h"
#include "value/ref_string.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Rollback {

namespace {

// Handles from this value up are spectators; on_event gives them no entry in player_instances.
constexpr int kFirstSpectatorHandle = 1000;

// A zlib operation of a temporary buffer over the bytes, its result in a new array.
template <typename Op>
void ThroughBuffer(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size, Op op)
{
    // Outputs are cleared first, so a failed operation leaves the caller with a null array and
    // zero size.
    out = nullptr;
    out_size = 0;
    // The buffer is sized exactly to the input and filled with one write, so op sees the whole
    // input.
    IBuffer buffer(int(size), eBuffer_Format_Fixed, 1);
    buffer.Write(in, 1, size);
    unsigned int n = 0;
    // op returns a block it allocated and sets n to its length; the block is freed below with
    // MemoryManager::Free once copied.
    uint8_t* block = op(buffer, n);
    if (block == nullptr) return;
    // A non-null but empty result gives no array, yet the block is still freed.
    if (n > 0) {
        // The caller owns this array and must free it with delete[].
        out = new unsigned char[n];
        std::memcpy(out, block, n);
        out_size = n;
    }
    MemoryManager::Free(block);
}

// Starts play on the running event: clears player instance slots, prepares input buffers where the
// session type needs it, and sets the rollback frame.
void Running()
{
    MultiplayerVars& v = multiplayerVars;
    // A late joiner keeps its own existing slot; otherwise the local player's slot is reset to -1.
    if (!v.late_join) v.player_instances[v.player_id] = -1;
    if (v.session_type == SESSION_SYNCTEST)
        for (int i = 0; i < v.num_players; ++i) v.player_instances[i] = -1;
    // Networked sessions already got their input buffers in PlayerAssigned; only single and
    // synctest sessions set them up here.
    if (v.session_type == SESSION_SINGLE || v.session_type == SESSION_SYNCTEST) InitInputBuffers(v.num_players);
    v.game_running = true;
    // For a late joiner current_frame holds the assigned start frame, so the rollback clock starts
    // there instead of at 0.
    SetCurrentRollbackFrame(v.current_frame);
    // A late joiner returns before reseeding the random generator and starting managed instances.
    if (v.late_join) return;
    InitRandom(v.random_seed);
    StartManagedInstances();
}

// Destroys the player's instance if one is mapped and still exists, then drops the mapping; the
// status becomes disconnected even when there was no mapping.
void Disconnected(int player)
{
    MultiplayerVars& v = multiplayerVars;
    const auto it = v.player_instances.find(player);
    if (it != v.player_instances.end()) {
        if (it->second != -1) {
            CInstance* instance = g_ID2Instance.Find(it->second);
            if (instance != nullptr) DoInstanceDestroy(instance, instance, it->second, true, false);
        }
        v.player_instances.erase(player);
    }
    Set_Player_Status(player, status_disconnected);
}

// A start_frame of 0 or more marks a late join at that frame: start_frame 120 gives current_frame
// 120 and late_join true, while -1 leaves current_frame at 0.
void PlayerAssigned(const Event& e, VXObjectBase* s)
{
    MultiplayerVars& v = multiplayerVars;
    InitRandom(v.random_seed);
    s->Add("player_id", double(e.u.player_assigned.index));
    s->Add("num_players", double(e.u.player_assigned.num_players));
    v.current_frame = 0;
    if (e.u.player_assigned.start_frame >= 0) {
        v.late_join = true;
        v.current_frame = e.u.player_assigned.start_frame;
    }
    v.player_id = e.u.player_assigned.index;
    v.num_players = e.u.player_assigned.num_players;
    v.assigned = true;
    // Delay, latency and prefs are pushed only when the multiplayer object exists; otherwise these
    // settings are skipped.
    if (multiplayer != nullptr) {
        multiplayer->set_frame_delay(v.frame_delay);
        multiplayer->set_extra_network_latency(v.extra_network_latency);
        if (v.use_player_prefs && v.local_prefs.is_set)
            multiplayer->set_player_prefs(reinterpret_cast<char*>(v.local_prefs.data), v.local_prefs.size);
    }
    InitInputBuffers(v.num_players);
}

void GameEnded()
{
    g_enableManagedObjects = false;
    Runner_EndRollbackMultiplayerGame();
    should_leave_game();
}

// Event text fields may fill their whole array with no terminator; strnlen stops at capacity, so a
// 64-byte field holding 64 characters yields a 64-character string.
std::string Bounded(const char* text, size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

}  // namespace

void QSSessionListener::compress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size)
{
    // Compresses the whole input, from offset 0 over all size bytes.
    ThroughBuffer(in, size, out, out_size, [&](IBuffer& b, unsigned int& n) { return b.Compress(0, int(size), n); });
}

void QSSessionListener::decompress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size)
{
    ThroughBuffer(in, size, out, out_size, [](IBuffer& b, unsigned int& n) { return b.Decompress(n); });
}

// Builds a generic object with each event's fields, applies its side effects, then passes the
// object to the game by event code unless raise was cleared.
void QSSessionListener::on_event(const Event& e)
{
    MultiplayerVars& v = multiplayerVars;
    VXObjectBase* s = AllocateGenericObject();
    bool raise = true;
    switch (e.code) {
    case EVENT_CONNECTED:
        rel_csol->Output("Connected to player %d.\n", e.u.connected.player);
        s->Add("player_id", double(e.u.connected.player));
        // Spectators (handles from 1000) follow the game without a player object of their own.
        if (e.u.connected.player < kFirstSpectatorHandle) v.player_instances[e.u.connected.player] = -1;
        break;
    case EVENT_SYNCHRONIZING: {
        const auto& p = e.u.synchronizing;
        if (p.count == 1)
            rel_csol->Output("Synchronizing with player %d, progress: %d%%\n", p.player, p.total != 0 ? 100 / p.total : 0);
        s->Add("player_id", double(p.player));
        s->Add("count", double(p.count));
        s->Add("total", double(p.total));
        break;
    }
    case EVENT_SYNCHRONIZED:
        rel_csol->Output("Synchronized with player %d.\n", e.u.synchronized.player);
        s->Add("player_id", double(e.u.synchronized.player));
        break;
    case EVENT_RUNNING:
        rel_csol->Output("Game is running! You are player %u.\n", unsigned(v.player_id));
        Running();
        // Running and timesync are handled internally and never reach the game as events.
        raise = false;
        break;
    case EVENT_DISCONNECTED:
        rel_csol->Output("Disconnected from player %u.\n", unsigned(e.u.disconnected.player));
        s->Add("player_id", double(e.u.disconnected.player));
        Disconnected(e.u.disconnected.player);
        break;
    case EVENT_TIMESYNC: {
        // The multiply is done unsigned so it cannot hit signed overflow; frames_ahead 2 gives
        // 2000000.
        const int32_t micros = int32_t(uint32_t(e.u.timesync.frames_ahead) * 1000000u);
        // That figure divided by the game speed is the delay added to the current time: 2000000 at
        // 60 fps gives about 33333.
        timesync_sleep_until = Timing_Time() + int64_t(double(micros) / g_GameTimer.GetFPS());
        raise = false;
        break;
    }
    case EVENT_CONNECTION_INTERRUPTED:
        rel_csol->Output("Connection to player %u interrupted, timeout: %d\n",
                         unsigned(e.u.connection_interrupted.player), e.u.connection_interrupted.disconnect_timeout);
        s->Add("player_id", double(e.u.connection_interrupted.player));
        s->Add("timeout", double(e.u.connection_interrupted.disconnect_timeout));
        Set_Player_Status(e.u.connection_interrupted.player, status_interrupted);
        break;
    case EVENT_CONNECTION_RESUMED:
        rel_csol->Output("Connection to player %u resumed.\n", unsigned(e.u.connection_resumed.player));
        s->Add("player_id", double(e.u.connection_resumed.player));
        Set_Player_Status(e.u.connection_resumed.player, status_resumed);
        break;
    case EVENT_GAME_FULL:
        rel_csol->Output("Game is full!\n");
        should_leave_game();
        break;
    case EVENT_PLAYER_ASSIGNED:
        rel_csol->Output("Server says you are player %d of total %d players.\n", e.u.player_assigned.index,
                         e.u.player_assigned.num_players);
        PlayerAssigned(e, s);
        break;
    case EVENT_CLIENT_VERSION_UNSUPPORTED:
        rel_csol->Output("Client version unsupported\n");
        should_leave_game();
        break;
    case EVENT_PROTOCOL_UNSUPPORTED:
        rel_csol->Output("Unsupported protocol version. Error: %s\n",
                         Bounded(e.u.protocol_unsupported.text, sizeof e.u.protocol_unsupported.text).c_str());
        should_leave_game();
        break;
    case EVENT_GAME_ENDED:
        rel_csol->Output("The game has ended. Error: %s\n", Bounded(e.u.game_ended.text, sizeof e.u.game_ended.text).c_str());
        GameEnded();
        break;
    case EVENT_CHAT: {
        const auto& c = e.u.chat;
        const std::string text = Bounded(c.text, sizeof c.text);
        // A receiver of -1 means the message went to everyone.
        if (c.receiver == -1)
            rel_csol->Output("Received chat message from player %d to everyone: \"%s\".\n", c.sender, text.c_str());
        else
            rel_csol->Output("Received chat message from player %d to %d: \"%s\".\n", c.sender, c.receiver, text.c_str());
        s->Add("message", text.c_str());
        s->Add("from", double(c.sender));
        s->Add("to", double(c.receiver));
        break;
    }
    case EVENT_PLAYER_PREFS: {
        const auto& p = e.u.player_prefs;
        rel_csol->Output("Preferences set for player %d.\n", p.player);
        PlayerPref pref;
        // A negative length copies nothing and a longer one is cut to MAX_PLAYER_PREFS, bounding
        // the memcpy.
        pref.size = uint32_t(std::clamp(p.length, 0, MAX_PLAYER_PREFS));
        pref.is_set = true;
        std::memcpy(pref.data, p.data, pref.size);
        // Replaces any earlier prefs stored for this player.
        v.prefs_by_player[p.player] = pref;
        RValue value = pref.ToRValue();
        s->Add("preferences", value);
        FREE_RValue(&value);
        s->Add("player_id", double(p.player));
        break;
    }
    case EVENT_LATENCY_TOO_HIGH:
        rel_csol->Output("Latency too high, not allowed to join game.\n");
        should_leave_game();
        break;
    case EVENT_PLAYER_JOINED:
        rel_csol->Output("Player %d joined the game.\n", e.u.player_joined.player);
        // Builds the game-side player for someone who joined after the start.
        Create_Player(e.u.player_joined.player);
        break;
    default:
        break;
    }
    if (raise) Multiplayer_Call_Event(uint64_t(e.code), s);
}

}  // namespace Rollback
