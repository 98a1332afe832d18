// A runner program started on a data file without a window, with a save area of its own and the
// dummy audio device, and stopped `linger` after it enters its main loop (a game need not end by
// itself): its output, and the milliseconds from its start to the first line that begins as each
// of `marks`. The game's tests and its load benchmark share it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct HeadlessRun {
    static constexpr const char* kMainLoop = "Entering main loop.";
    std::string output;
    std::map<std::string, double> at;  // mark -> milliseconds
    bool Looped() const { return at.contains(kMainLoop); }
};

inline HeadlessRun RunHeadless(const std::string& runner, const std::string& game, std::vector<std::string> marks = {},
                               std::chrono::milliseconds linger = std::chrono::milliseconds(0))
{
    using Clock = std::chrono::steady_clock;
    marks.push_back(HeadlessRun::kMainLoop);
    HeadlessRun run;
    int pipe[2];
    if (::pipe(pipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    const std::string data =
        (std::filesystem::temp_directory_path() / ("vx_headless_" + std::to_string(::getpid()))).string();
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
            env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = runner, flag = "-game", file = game, headless = "-headless";
    char* argv[] = {program.data(), flag.data(), file.data(), headless.data(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Clock::time_point stopAt = start + std::chrono::seconds(120);
    bool stopped = false;
    size_t scanned = 0;
    while (started) {
        pollfd p{pipe[0], POLLIN, 0};
        ::poll(&p, 1, 50);
        char chunk[4096];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(pipe[0], chunk, sizeof chunk) : -1;
        if (n == 0) break;
        if (n > 0) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            run.output.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = run.output.find('\n', scanned)) != std::string::npos; scanned = end + 1)
                for (const std::string& mark : marks)
                    if (run.output.compare(scanned, mark.size(), mark) == 0 && !run.at.contains(mark)) {
                        run.at[mark] = ms;
                        if (mark == HeadlessRun::kMainLoop) stopAt = Clock::now() + linger;
                    }
        }
        if (!stopped && Clock::now() >= stopAt) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
    }
    ::close(pipe[0]);
    if (started) ::waitpid(pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return run;
}

}  // namespace testsupport
