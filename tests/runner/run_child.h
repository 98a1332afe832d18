// Starting a runner program as a child process on a data file written into a temporary folder,
// with the runner's own save area under that folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/temp_dirs.h"

extern char** environ;

namespace loadtest {

// Every line of expected appears in text, in this order.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& expected)
{
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"\n--- output:\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// How many times what occurs in text.
inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A runner program started as a child process with the arguments, its standard output and error
// going to files in dir and its own save area under dir.
class ChildRunner {
public:
    ChildRunner(const TempDir& dir, const std::vector<std::string>& arguments, std::string program = VX_TEST_GAME_RUNNER)
        : m_outPath(dir.Path() + "/stdout"), m_errPath(dir.Path() + "/stderr")
    {
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.Path() + "/data"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv = {program.data()};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildRunner()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    pid_t Pid() const { return m_pid; }
    // What the runner wrote to standard output so far.
    std::string Out() const { return ReadText(m_outPath); }
    // Waits for the end; a run not over within the seconds is killed (status 128 + 9).
    RunResult Wait(int seconds = 600)
    {
        RunResult r;
        if (m_pid > 0) {
            int status = 0;
            for (int waited = 0; ::waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
                if (waited == seconds * 100) ::kill(m_pid, SIGKILL);
                ::usleep(10000);
            }
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = 0;
        }
        r.out = ReadText(m_outPath);
        r.err = ReadText(m_errPath);
        return r;
    }

private:
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = 0;
};

// Runs the test game's runner with the arguments; its own save area lies under dir.
inline RunResult RunRunner(const TempDir& dir, const std::vector<std::string>& arguments,
                           std::string program = VX_TEST_GAME_RUNNER)
{
    return ChildRunner(dir, arguments, std::move(program)).Wait();
}

// Sets an environment variable for the children of one test.
struct ScopedEnv {
    std::string name;
    ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

inline std::string WriteGame(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& name = "game.ios")
{
    const std::string path = dir.Path() + "/res/" + name;
    WriteText(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// A game package made by the outside zip tool: the data file as "assets/game.ios" in the archive
// at zip (staged under dir); options go to the tool ("-0" stores the entries uncompressed).
inline void ZipGamePackage(const TempDir& dir, const std::vector<uint8_t>& game, const std::string& zip,
                           const std::string& options = "")
{
    const std::string stage = dir.Path() + "/stage";
    WriteText(stage + "/assets/game.ios", std::string(game.begin(), game.end()));
    testsupport::RunCommand("cd '" + stage + "' && zip -qr " + options + " '" + zip + "' assets");
}

inline bool SanitizerSpoke(const RunResult& r)
{
    return r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos;
}

}  // namespace loadtest
