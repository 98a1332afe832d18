// The rollback game as the runner's compiled game. By default its controller starts a two-player
// sync test from its create event through the runner's function table and ends the game once 600
// rollback frames have run, saying what rollback_current_frame reads then.
//
// For the networked tests the environment picks another start (scripts cannot start online play,
// so this test program does it with the runner's own listener and step function):
//   VX_TEST_RELAY_PORT      play through the relay on 127.0.0.1 at this port;
//   VX_TEST_SPECTATE        "<local port>:<player port>": follow a player as a spectator;
//   VX_TEST_SPECTATOR_PORT  a player lets a spectator at this local port follow it;
//   VX_TEST_FRAMES          the frame that ends the game (the relay's end-game ends it sooner);
//   VX_TEST_THINGS          managed things placed at random when play starts.
// It then writes "hash <frame> <hash> <players>" for every confirmed frame in order, a timed line
// for every session event, and the traffic and rollback figures at the end.
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include "input/io_main.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "platform/random_generator.h"
#include "rollback/input_definition.h"
#include "rollback/p2p_backend.h"
#include "rollback/rollback_game.h"
#include "rollback/rollback_runner.h"
#include "room/room.h"
#include "runner/game_lifecycle.h"
#include "script/builtin_variables.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

using Rollback::multiplayer;
using Rollback::multiplayerVars;

// The native the runner registered under the name.
rbgame::Native Registered(const char* name)
{
    int id = -1;
    return Code_Function_Find(name, &id) ? the_functions[id].function : nullptr;
}

long EnvInt(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

long long NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

enum class Mode { SyncTest, Player, Spectator };

struct NetRun {
    Mode mode = Mode::SyncTest;
    long lastFrame = 600;
    // frame -> player instance id -> position after the frame (re-simulation overwrites)
    std::map<int64_t, std::map<int, std::pair<float, float>>> positions;
    int64_t emitted = -1;
    int64_t highest = -1;  // the highest frame simulated so far
    int64_t previous = -1;
    int rollbacks = 0, resimulated = 0, largest = 0, run = 0;
    long long runningAt = 0;
    bool ending = false;
} g_run;

Rollback::Peer2PeerBackend* Player()
{
    return g_run.mode == Mode::Player && multiplayer != nullptr
               ? dynamic_cast<Rollback::Peer2PeerBackend*>(multiplayer->backend())
               : nullptr;
}

uint32_t Hash(const std::map<int, std::pair<float, float>>& players)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 16777619u;
    };
    for (const auto& [id, xy] : players) {
        mix(&id, sizeof id);
        mix(&xy.first, sizeof xy.first);
        mix(&xy.second, sizeof xy.second);
    }
    return h;
}

// Confirmed frames that were simulated, in order; a spectator's frames are all confirmed.
void EmitConfirmed()
{
    int64_t limit = multiplayerVars.current_frame - 1;
    if (g_run.mode == Mode::Player) limit = std::min<int64_t>(limit, multiplayer != nullptr ? multiplayer->get_last_confirmed_frame() : -1);
    for (auto it = g_run.positions.upper_bound(g_run.emitted); it != g_run.positions.end() && it->first <= limit; ++it) {
        std::printf("hash %lld %u %zu\n", static_cast<long long>(it->first), Hash(it->second), it->second.size());
        g_run.emitted = it->first;
    }
    std::fflush(stdout);
}

void Finish(const char* why)
{
    if (g_run.ending) return;
    g_run.ending = true;
    EmitConfirmed();
    const double seconds = double(NowMs() - g_run.runningAt) / 1000.0;
    if (Rollback::Peer2PeerBackend* p = Player())
        std::printf("traffic sent=%u received=%u seconds=%.3f\n", p->Transport().bytes_sent, p->Transport().bytes_received,
                    seconds);
    std::printf("rollbacks count=%d resimulated=%d largest=%d core=%d\n", g_run.rollbacks, g_run.resimulated,
                g_run.largest, Player() != nullptr ? Player()->Core().TotalRollbackFrames() : 0);
    std::printf("%s at frame %lld\n", why, static_cast<long long>(multiplayerVars.current_frame));
    std::fflush(stdout);
    // Leaving first: inside a frame the game's end is a room change that needs a sync point, which
    // a spectator cannot make.
    Rollback::should_leave_game();
    Command_EndGame();
}

// Held keys that change every few frames, differently for each player, so the peers mispredict.
void HoldKeysAfter(int64_t frame)
{
    const uint32_t bits = uint32_t((frame / 7 + 1) * 2654435761u) >> (7 + 3 * std::max(multiplayerVars.player_id, 0));
    const int keys[] = {37, 38, 39, 40, 90};
    for (int i = 0; i < 5; ++i) g_mac_keysDown[keys[i]] = IO_KeyDown[keys[i]] = ((bits >> i) & 1) != 0;
}

// A frame simulated, first or again: counts re-simulations and their runs.
void OnControllerStep()
{
    const int64_t frame = multiplayerVars.current_frame;
    if (frame <= g_run.highest) {
        if (frame <= g_run.previous) {
            ++g_run.rollbacks;
            g_run.run = 0;
        }
        ++g_run.resimulated;
        g_run.largest = std::max(g_run.largest, ++g_run.run);
    }
    g_run.highest = std::max(g_run.highest, frame);
    g_run.previous = frame;
    HoldKeysAfter(frame);
    EmitConfirmed();
    if (frame >= g_run.lastFrame) Finish("Rollback frame limit reached");
}

void PlaceThings(CInstance* self)
{
    const long count = EnvInt("VX_TEST_THINGS", 0);
    const RValue* late = multiplayerVars.event_param != nullptr ? multiplayerVars.event_param->FindValue("late_join") : nullptr;
    if (late != nullptr && BOOL_RValue(late)) return;
    for (long i = 0; i < count; ++i) {
        const double x = VXRandom(100000) / 100.0, y = VXRandom(100000) / 100.0;
        rbgame::CallBuiltin(Registered("instance_create_layer"),
                            {RealRValue(x), RealRValue(y), [] {
                                 RValue name;
                                 SetUndefined(&name);
                                 VXCreateString(&name, "Instances");
                                 return name;
                             }(),
                             RealRValue(rbgame::kThing)},
                            self);
    }
}

void OnSessionEvent(uint64_t code)
{
    std::printf("event %llu at %lld ms frame %lld\n", static_cast<unsigned long long>(code), NowMs(),
                static_cast<long long>(multiplayerVars.current_frame));
    if (code == Rollback::EVENT_PLAYER_ASSIGNED) {
        if (Rollback::Peer2PeerBackend* p = Player()) {
            std::printf("local port %u\n", unsigned(p->LocalPort()));
            if (const long port = EnvInt("VX_TEST_SPECTATOR_PORT", 0); port > 0) {
                Rollback::Player spectator;
                spectator.type = Rollback::Player::SPECTATOR;
                spectator.ip_address = htonl(INADDR_LOOPBACK);
                spectator.port = uint16_t(port);
                int handle = 0;
                std::printf("spectator added: %d\n", multiplayer->add_player(spectator, handle));
            }
        }
    }
    std::fflush(stdout);
    if (code == Rollback::EVENT_GAME_ENDED) Finish("Relay ended the game");
}

// Replaces the sync-test session the built-in made with the networked one of the mode.
void StartNetworked()
{
    const long relay_port = EnvInt("VX_TEST_RELAY_PORT", 0);
    const char* spectate = std::getenv("VX_TEST_SPECTATE");
    const char* colon = spectate != nullptr ? std::strchr(spectate, ':') : nullptr;
    if (relay_port <= 0 && colon == nullptr) return;
    Rollback::MultiplayerVars& v = multiplayerVars;
    v.session_type = Rollback::SESSION_ONLINE;
    // The records the online service would give, with avatars that count as downloaded.
    for (int i = 0; i < 4; ++i) {
        Rollback::PlayerInfo& info = v.player_infos[i];
        info.name = "player " + std::to_string(i);
        info.status = "JOINED";
        auto* avatar = new CSprite();
        avatar->m_width = avatar->m_height = 64;
        info.avatar_sprite = Sprite_AppendSlot(avatar);
    }
    Rollback::SessionListener* listener = Rollback::multiplayerGetSessionListener();
    if (relay_port > 0) {
        g_run.mode = Mode::Player;
        v.player_id = -1;
        v.num_players = 0;
        const std::string user = std::to_string(getpid());
        multiplayer->start_relay(listener, "game", Rollback::GetInputSize(), 1, "127.0.0.1", uint16_t(relay_port),
                                 std::strtoull(user.c_str(), nullptr, 10), "01234567-89ab-cdef-0123-456789abcdef",
                                 false, false);
        multiplayer->set_report_checksum(true);
        return;
    }
    // "<local port>:<player port>"
    g_run.mode = Mode::Spectator;
    v.player_id = 0;
    v.num_players = 2;
    v.player_instances[1] = -1;
    Rollback::InitInputBuffers(2);
    multiplayer->start_spectating(listener, "game", 2, Rollback::GetInputSize(), uint16_t(std::atoi(spectate)), "127.0.0.1",
                                  uint16_t(std::atoi(colon + 1)));
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    rbgame::HandOver(vars);
    g_run.lastFrame = EnvInt("VX_TEST_FRAMES", 600);
    rbgame::g_hook = [](const std::string& event, CInstance* self) {
        if (self == nullptr) return;
        if (g_run.mode != Mode::SyncTest && self->i_objectindex == rbgame::kPlayer && event == "step") {
            g_run.positions[multiplayerVars.current_frame][self->i_id] = {self->i_x, self->i_y};
            return;
        }
        if (self->i_objectindex != rbgame::kController) return;
        if (event == "create") {
            rbgame::CallBuiltin(Registered("rollback_define_player"), {RealRValue(rbgame::kPlayer)}, self);
            rbgame::CallBuiltin(Registered("rollback_create_game"), {RealRValue(2)}, self);
            StartNetworked();
            return;
        }
        if (g_run.mode != Mode::SyncTest) {
            if (event == "rollback start") {
                if (g_run.runningAt == 0) g_run.runningAt = NowMs();
                PlaceThings(self);
            }
            if (event == "rollback event") OnSessionEvent(multiplayerVars.event_id);
            if (event == "step" && multiplayer != nullptr && multiplayerVars.game_running) OnControllerStep();
            return;
        }
        if (event == "step" && multiplayerVars.current_frame >= 600) {
            RValue frame;
            SetUndefined(&frame);
            Variable_GetBuiltIn_Direct(self, Variable_BuiltIn_Find("rollback_current_frame"), ARRAY_INDEX_NO_INDEX, &frame);
            std::printf("Rollback frame %lld reached\n", static_cast<long long>(INT64_RValue(&frame)));
            std::fflush(stdout);
            Command_EndGame();
        }
    };
}
