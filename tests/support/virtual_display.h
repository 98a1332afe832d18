// A virtual X display for one test (Xvfb on the first free number), programs started on it with
// an environment of its own, and windows as xwininfo sees them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts the program with its output in out (standard error in out + ".err") and extraEnv
// before an environment without DISPLAY and SDL_VIDEODRIVER; -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv, const std::string& out)
{
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A virtual display of its own for one test: the first free number from a per-process start.
struct VirtualDisplay {
    int number = -1;
    pid_t pid = -1;
    // size as Xvfb takes it: width x height x depth.
    explicit VirtualDisplay(const std::string& log, const std::string& size = "1024x768x24")
    {
        for (int n = 200 + getpid() % 500; n < 1200 && pid < 0; n += 7) {
            struct stat st;
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (::stat(lock.c_str(), &st) == 0) continue;
            const pid_t p = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", size, "-nolisten", "tcp"},
                                  {}, log);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < until;) {
                if (::stat(socket.c_str(), &st) == 0) break;
                int status = 0;
                if (::waitpid(p, &status, WNOHANG) == p) break;  // that number was taken
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (::stat(socket.c_str(), &st) == 0 && ::waitpid(p, nullptr, WNOHANG) == 0) {
                number = n;
                pid = p;
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string Name() const { return ":" + std::to_string(number); }
};

inline std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// The window of that name as xwininfo sees it; -1s when there is none.
inline Geometry WindowInfo(const VirtualDisplay& display, const std::string& name)
{
    const std::string text = Run("xwininfo -display " + display.Name() + " -name '" + name + "' 2>/dev/null");
    Geometry g;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &g.x);
        std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &g.y);
        std::sscanf(line.c_str(), "  Width: %d", &g.width);
        std::sscanf(line.c_str(), "  Height: %d", &g.height);
    }
    return g;
}

// Polls until the window of that name has the size.
inline Geometry WaitForWindow(const VirtualDisplay& display, const std::string& name, int width, int height)
{
    Geometry g;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < until;) {
        g = WindowInfo(display, name);
        if (g.width == width && g.height == height) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return g;
}

}  // namespace testsupport
