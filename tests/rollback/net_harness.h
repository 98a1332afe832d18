// Networked sessions for tests: the Python relay as a child process, and players and spectators
// whose game is the fake listener's, stepped by hand in one thread.
#pragma once


#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fake_listener.h"
#include "rollback/p2p_backend.h"
#include "rollback/session.h"
#include "rollback/spectator_backend.h"

namespace rollbacktest {

inline std::filesystem::path RollbackScript(const char* name) {
    return std::filesystem::path(VX_TEST_SUPPORT_DIR).parent_path() / "rollback" / name;
}

// A Python helper of tests/rollback that prints "<port> <pid>" first; stopped with SIGTERM.
class PythonChild {
public:
    PythonChild(const char* script, const std::string& args) {
        _pipe = popen(("exec python3 '" + RollbackScript(script).string() + "' " + args).c_str(), "r");
        if (_pipe && fscanf(_pipe, "%d %d", &port, &pid) != 2) port = pid = 0;
    }
    ~PythonChild() { Stop(); }
    // Ends the child and returns the rest of its output.
    std::string Stop() {
        std::string rest;
        if (!_pipe) return rest;
        if (pid > 0) kill(pid, SIGTERM);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, _pipe)) > 0) rest.append(buffer, n);
        pclose(_pipe);
        _pipe = nullptr;
        return rest;
    }
    int port = 0;
    int pid = 0;

private:
    FILE* _pipe = nullptr;
};

// The relay with its JSON report read back after it stopped.
class Relay {
public:
    explicit Relay(const std::string& args)
        : _report(std::filesystem::temp_directory_path() / ("relay_" + std::to_string(getpid()) + "_" +
                                                            std::to_string(counter()++) + ".json")),
          _child("relay.py", args + " --report '" + _report.string() + "'") {}
    ~Relay() { std::filesystem::remove(_report); }
    int port() const { return _child.port; }
    // Stops the relay; the report as text (parsed by Python in the tests that need fields).
    std::string Report() {
        _child.Stop();
        std::ifstream in(_report);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const std::filesystem::path& ReportPath() const { return _report; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path _report;
    PythonChild _child;
};

// Runs a Python expression over the relay report bound to `r`; its printed result.
inline std::string QueryReport(const std::filesystem::path& report, const std::string& expression) {
    const std::string command = "python3 -c \"import json; r = json.load(open('" + report.string() +
                                "')); print(" + expression + ")\"";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// One player of a relay game. The game's state is the fake listener's (frame, running hash) padded
// to `state_ints` so that it travels in several slices.
class NetPlayer {
public:
    explicit NetPlayer(int relay_port, int state_ints = 2, uint32_t session = 1) {
        game.state.assign(size_t(state_ints), 0);
        game.onAdvance = [this] { Step(); };
        result = session_.start_relay(&game, "game", 1, session, "127.0.0.1", uint16_t(relay_port), 7,
                                      "01234567-89ab-cdef-0123-456789abcdef",
                                      false, false);
    }
    Rollback::Session& session() { return session_; }
    Rollback::Peer2PeerBackend& backend() { return *static_cast<Rollback::Peer2PeerBackend*>(session_.backend()); }
    int Frame() { return backend().FrameCount(); }

    // The input of a frame: changes every few frames, so the other side mispredicts.
    uint8_t InputFor(int frame) const { return uint8_t((frame / 7) * 31 + backend_handle * 17); }

    // One pass of the host's loop: idle, then at most one frame.
    void Tick() {
        session_.idle();
        for (; seen < game.events.size(); ++seen) {
            const auto& e = game.events[seen];
            if (e.code == Rollback::EVENT_PLAYER_ASSIGNED) {
                backend_handle = e.u.player_assigned.index;
                start_frame = e.u.player_assigned.start_frame;
            }
            if (e.code == Rollback::EVENT_RUNNING) running = true;
            if (e.code == Rollback::EVENT_PLAYER_JOINED) start_frame_seen = e.u.player_joined.frame;
            if (onEvent) onEvent(e);
        }
        if (!running || stopped) return;
        if (beforeFrame) beforeFrame();
        uint8_t in = InputFor(Frame());
        last_add = session_.add_local_input(backend_handle, &in, 1);
        if (last_add != Rollback::OK) return;
        Step();
    }
    // Synchronises and simulates one frame (also the listener's re-simulation).
    bool Step() {
        uint8_t values[30] = {};
        int flags = 0;
        const int n = backend().NumPlayers();
        last_sync = session_.synchronize_input(values, 30, flags);
        if (onSync) onSync(last_sync);
        if (last_sync != Rollback::OK) return false;
        disconnect_flags = flags;
        game.Simulate(values, n);
        hashes[game.state[0]] = game.state[1];
        if (afterSimulate) afterSimulate();
        session_.advance_frame();
        return true;
    }
    int Count(int32_t code) const {
        int n = 0;
        for (const auto& e : game.events) n += e.code == code;
        return n;
    }

    FakeListener game;
    int result = 0;
    int backend_handle = -1;
    int start_frame = -2;
    int start_frame_seen = -2;  // the last join frame announced
    bool running = false;
    bool stopped = false;
    int last_add = -100;
    int last_sync = -100;
    int disconnect_flags = 0;
    std::map<int, int> hashes;  // frame count after a simulated frame -> hash
    std::function<void(const Rollback::Event&)> onEvent;
    std::function<void()> beforeFrame;
    std::function<void(int)> onSync;
    std::function<void()> afterSimulate;  // between the frame's simulation and advance_frame

private:
    Rollback::Session session_;
    size_t seen = 0;
};

// A free local UDP port (bound and released at once).
inline uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A spectator of a player: plays each frame whose inputs have arrived, in order.
class NetSpectator {
public:
    NetSpectator(uint16_t local_port, int num_players, uint16_t host_port) : players(num_players) {
        game.state.assign(2, 0);
        session.start_spectating(&game, "game", num_players, 1, local_port, "127.0.0.1", host_port);
    }
    // The port it listens on (0 asks the system for a free one).
    uint16_t Port() const { return static_cast<Rollback::SpectatorBackend*>(session.backend())->LocalPort(); }
    void Tick() {
        session.idle();
        uint8_t values[30] = {};
        int flags = 0;
        for (;;) {
            last_sync = session.synchronize_input(values, 30, flags);
            if (last_sync != Rollback::OK) return;
            frames.push_back(game.state[0]);
            game.Simulate(values, players);
            hashes[game.state[0]] = game.state[1];
            session.advance_frame();
        }
    }
    FakeListener game;
    Rollback::Session session;
    int players;
    int last_sync = -100;
    std::vector<int> frames;  // frames played, in order
    std::map<int, int> hashes;
};

// Ticks the players (and any extra step) until `done` or the time runs out; false on time-out.
inline bool RunUntil(const std::vector<NetPlayer*>& players, const std::function<bool()>& done, double seconds,
                     const std::function<void()>& extra = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (NetPlayer* p : players) p->Tick();
        if (extra) extra();
        if (done()) return true;
        usleep(500);
    }
    return false;
}

// Frames both players simulated, up to `last`, whose hashes differ: empty when they agree.
inline std::vector<int> HashMismatches(const NetPlayer& a, const NetPlayer& b, int first, int last) {
    std::vector<int> bad;
    for (int f = first; f <= last; ++f) {
        auto x = a.hashes.find(f), y = b.hashes.find(f);
        if (x == a.hashes.end() || y == b.hashes.end() || x->second != y->second) bad.push_back(f);
    }
    return bad;
}

}  // namespace rollbacktest
