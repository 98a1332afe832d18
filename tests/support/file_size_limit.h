// A full disk for real, without root: work runs in a forked child whose files may not grow past a
// limit (RLIMIT_FSIZE). With SIGXFSZ ignored a write past the limit fails with EFBIG, as one on a
// full disk fails with ENOSPC; with its default action the signal ends the child mid-write, as a
// process killed while saving ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

struct LimitedRun {
    bool exited = false;  // ended by _exit: status is work's result; otherwise status is the signal
    int status = -1;
    std::string out;      // what the child printed on standard output
};

inline LimitedRun RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& work, bool killAtLimit = false)
{
    LimitedRun run;
    int pipe[2];
    if (::pipe(pipe) != 0) return run;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        ::dup2(pipe[1], 1);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, killAtLimit ? SIG_DFL : SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        const int code = work();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(pipe[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pipe[0], chunk, sizeof chunk)) > 0) run.out.append(chunk, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return run;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return run;
}

}  // namespace testsupport
