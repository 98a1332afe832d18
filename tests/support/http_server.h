// Servers the network tests start as child processes: the Python HTTP server of
// support/http_server.py on 127.0.0.1 and a free port, and any program that listens on a port
// the test chose (openssl s_server).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

// A port nothing listens on right now.
inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
    ::close(s);
    return ntohs(addr.sin_port);
}

inline bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// A child process, ended (SIGTERM) and reaped with the object.
class ChildServer {
public:
    // Starts the program; with port > 0, waits (up to 10 s) until it accepts connections there.
    // With port 0 the child's first output line is its port.
    ChildServer(std::vector<std::string> argv, int port)
    {
        int out[2] = {-1, -1};
        if (port == 0 && ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (port == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (port == 0) {
            ::close(out[1]);
            std::string line;
            char c = 0;
            while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
            ::close(out[0]);
            m_port = std::atoi(line.c_str());
            return;
        }
        m_port = port;
        for (int i = 0; i < 200 && !Accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ChildServer()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    int Port() const { return m_port; }
    bool Running() const { return m_pid > 0 && m_port > 0; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// The Python test server; zip ("-" for none) is served as /GameAssetsMac.zip after failFirst
// answers 500. With a request log, each request's method and path are appended to it as a line.
inline std::vector<std::string> HttpServerCommand(const std::string& zip = "-", int failFirst = 0,
                                                  const std::string& requestLog = "")
{
    std::vector<std::string> command{"/usr/bin/python3", VX_TEST_SUPPORT_DIR "/http_server.py", zip,
                                     std::to_string(failFirst)};
    if (!requestLog.empty()) command.push_back(requestLog);
    return command;
}

}  // namespace testsupport
